#include "ProcessorTestAccess.h"
#include "ProcessorTestHelpers.h"

#include <cstring>
#include <numeric>

using namespace TestHelpers;
using Processing::NoiseReduction;

namespace
{
/** The noise reduction of the bus's 64 channels, all at rest. */
NoiseReduction preparedNoiseReduction (int samplesPerBlock = 512)
{
    NoiseReduction noiseReduction;
    noiseReduction.prepare (numBusChannels, samplesPerBlock);
    return noiseReduction;
}

uint32_t bitsOf (float value)
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float levelOfDecibels (float decibels)
{
    return juce::Decibels::decibelsToGain (decibels, -200.0f);
}

/** The noise-reduced value of x in the readable form: average, envelope, weight, crossfade. */
float referenceReduction (NoiseReduction& noiseReduction, int channel, float x)
{
    const auto average = noiseReduction.processMovingAverage (channel, x);
    const auto level = noiseReduction.updateEnvelope (channel, x);
    const auto mix = noiseReduction.computeMix (level);
    return mix * x + (1.0f - mix) * average;
}

/** Levels across the whole range, densest around the gate's edges, with the floats right
    next to every edge. */
std::vector<float> levelsToProbe()
{
    std::vector<float> levels { 0.0f, 1.0e-9f, 1.0f, 2.0f };

    for (int i = 0; i <= 20000; ++i)
        levels.push_back (levelOfDecibels (-130.0f + 0.0065f * static_cast<float> (i)));

    for (const auto edgeDb : { -55.0f, -32.0f, -55.01f, -31.99f })
    {
        auto up = levelOfDecibels (edgeDb) - 0.000001f;
        auto down = up;

        for (int i = 0; i < 200; ++i)
        {
            levels.push_back (up);
            levels.push_back (down);
            up = std::nextafter (up, 1.0f);
            down = std::nextafter (down, 0.0f);
        }
    }

    return levels;
}
} // namespace

TEST (NoiseReduction, WeightRisesLinearlyInDecibelsAcrossTheGate)
{
    const auto noiseReduction = preparedNoiseReduction();
    struct Case { float level; float weight; float tolerance; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { levelOfDecibels (-60.0f), 0.0f, 0.0f },
        { levelOfDecibels (-55.0f) - 0.000001f, 0.0f, 1.0e-5f },
        { levelOfDecibels (-43.5f), 0.5f, 1.0e-3f },
        { levelOfDecibels (-32.0f), 1.0f, 0.0f },
        { 0.5f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (noiseReduction.computeMix (c.level), c.weight, c.tolerance) << c.level;
}

TEST (NoiseReduction, WeightWithoutTheLogarithmIsIdentical)
{
    const auto noiseReduction = preparedNoiseReduction();

    for (const auto level : levelsToProbe())
    {
        const auto reference = noiseReduction.computeMix (level);
        const auto fast = noiseReduction.computeMixFast (level);
        ASSERT_EQ (bitsOf (fast), bitsOf (reference)) << "level " << level;
    }
}

TEST (NoiseReduction, VectorisedWeightFollowsTheReadableOne)
{
    // A float logarithm is off by a unit or two in its last place, a few 1e-7 of the weight
    // once taken to decibels and across the 23 dB band: 1e-6 still tells a wrong constant or
    // a slip in the range reduction, which miss by 1e-4 and more.
    constexpr float weightTolerance = 1.0e-6f;

    auto levels = levelsToProbe();

    // Every binade through and around the band, including values that are denormal, tiny,
    // the offset itself, loud and huge.
    for (const auto extra : { 1.0e-40f, 1.0e-30f, 1.0e-7f, 1.0e-6f, 2.0e-6f, 1.0e3f, 1.0e30f, std::numeric_limits<float>::max() })
        levels.push_back (extra);

    for (auto level = levelOfDecibels (-80.0f); level < levelOfDecibels (-20.0f); level = std::nextafter (level * 1.0001f, 1.0f))
        levels.push_back (level);

    const auto noiseReduction = preparedNoiseReduction();
    std::vector<float> weights (levels.size());
    NoiseReduction::computeMixes (levels.data(), weights.data(), static_cast<int> (levels.size()));

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto reference = noiseReduction.computeMix (levels[i]);
        ASSERT_NEAR (weights[i], reference, weightTolerance) << "level " << levels[i];

        // Clear of the band's edges the weight is exactly 0 or 1, as the crossfade's
        // shortcuts take it to be.
        const auto shifted = levels[i] + 0.000001f;

        if (shifted <= levelOfDecibels (-55.02f) || shifted >= levelOfDecibels (-31.98f))
        {
            ASSERT_EQ (bitsOf (weights[i]), bitsOf (reference)) << "level " << levels[i];
        }
    }
}

TEST (NoiseReduction, OneChannelFormMatchesTheReadableSteps)
{
    auto fast = preparedNoiseReduction();
    auto reference = preparedNoiseReduction();
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    // Loud, gated, silent and in-between stretches, so that the weight takes every branch.
    for (const auto amplitude : { 0.5f, 0.0f, 0.003f, 0.02f, 0.0005f, 0.8f })
    {
        for (int n = 0; n < 3000; ++n)
        {
            const auto x = amplitude * noise (generator);
            ASSERT_EQ (fast.reduceNoise (3, x), referenceReduction (reference, 3, x));
        }
    }
}

TEST (NoiseReduction, SteadyHalfAmplitudePassesUnchanged)
{
    auto noiseReduction = preparedNoiseReduction();

    for (int n = 0; n < 2000; ++n)
    {
        const auto out = noiseReduction.reduceNoise (0, 0.5f);

        if (n >= 200)
        {
            ASSERT_EQ (out, 0.5f) << n;
        }
    }

    EXPECT_NEAR (noiseReduction.state (0).envelope, 0.5f, 1.0e-5f);
}

TEST (NoiseReduction, QuietSignalBecomesItsMovingAverageAndSilenceDecaysWithinTheWindow)
{
    auto noiseReduction = preparedNoiseReduction();
    std::vector<float> recent;

    // Alternating ±0.001 (-60 dB): averaged over an even window it is nearly nothing.
    for (int n = 0; n < 4000; ++n)
    {
        const auto x = (n % 2 == 0) ? 0.001f : -0.001f;
        recent.push_back (x);
        const auto out = noiseReduction.reduceNoise (0, x);

        if (n >= 32)
        {
            const auto average = std::accumulate (recent.end() - 32, recent.end(), 0.0f) / 32.0f;
            ASSERT_NEAR (out, average, 1.0e-9f) << n;
        }
    }

    auto fresh = preparedNoiseReduction();

    for (int n = 0; n < 32; ++n)
        fresh.reduceNoise (1, 0.001f);

    for (int n = 0; n < 32; ++n)
    {
        const auto out = fresh.reduceNoise (1, 0.0f);
        EXPECT_NEAR (out, 0.001f * static_cast<float> (31 - n) / 32.0f, 1.0e-9f) << n;
    }
}

TEST (NoiseReduction, LaneFormMatchesTheReadableStepsForAnyChannelsAndSliceLengths)
{
    // Channels in any order and number, as the virtual mix hands them over, and slices that end
    // inside the averaging window; levels from loud to below the gate to silent.
    const std::vector<std::vector<int>> channelSets { { 0 },
                                                      { 5, 17, 3 },
                                                      { 63, 0, 31, 32, 1 },
                                                      { 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 40 } };
    constexpr int capacity = 300;

    for (const auto& channels : channelSets)
    {
        auto lanes = preparedNoiseReduction (capacity);
        auto reference = preparedNoiseReduction (capacity);
        std::mt19937 generator (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        int slice = 0;

        for (const auto length : { 300, 1, 31, 33, 7, 300, 64 })
        {
            const auto count = static_cast<int> (channels.size());
            std::vector<std::vector<float>> samples;

            for (int c = 0; c < count; ++c)
            {
                const auto amplitude = (slice + c) % 5 == 4 ? 0.0f : 0.5f * std::pow (10.0f, -static_cast<float> ((slice + c) % 5));
                auto& channel = samples.emplace_back();

                for (int n = 0; n < length; ++n)
                    channel.push_back (amplitude * noise (generator));
            }

            auto expected = samples;
            std::vector<float*> pointers;

            for (auto& channel : samples)
                pointers.push_back (channel.data());

            lanes.reduceNoiseInLanes (channels.data(), pointers.data(), count, length);

            for (int c = 0; c < count; ++c)
            {
                for (auto& x : expected[static_cast<size_t> (c)])
                    x = referenceReduction (reference, channels[static_cast<size_t> (c)], x);

                ASSERT_TRUE (samplesMatch (samples[static_cast<size_t> (c)].data(), expected[static_cast<size_t> (c)].data(), length, 1.0e-5f))
                    << count << " channels, channel " << channels[static_cast<size_t> (c)] << ", slice " << slice;
                EXPECT_EQ (lanes.state (channels[static_cast<size_t> (c)]).index, reference.state (channels[static_cast<size_t> (c)]).index);
            }

            ++slice;
        }
    }
}

TEST (NoiseReduction, LanesMatchTheOneChannelReferenceOnEveryChannel)
{
    // Levels per channel from the gate or below it up to loud, with onsets inside blocks: either
    // staggered, so that some lanes are in the gate while others are not, or in step on every
    // channel, so that whole stretches are loud or silent in all lanes at once.
    struct Case { int numUnmuted; int stagger; float quietFactor; };
    const Case cases[] = { { 64, 37, 0.01f }, { 13, 37, 0.01f }, { 3, 37, 0.01f }, { 64, 0, 0.0005f } };

    for (const auto& c : cases)
    {
        const auto numUnmuted = c.numUnmuted;
        const auto amplitudeOf = [&c] (int channel, int sample) {
            const auto base = std::pow (10.0f, -0.1f * static_cast<float> (channel % 13));
            return (sample + c.stagger * channel) % 900 < 450 ? base * c.quietFactor : base;
        };

        Host host (48000.0, 300);
        auto reference = preparedNoiseReduction (300);
        host.setTransparentMix();
        host.set ("denoise", 1.0f);
        host.setForChannels ("muted", numUnmuted, numBusChannels - numUnmuted, 1.0f);
        auto filters = referenceFiltersFor (host.processor, numBusChannels);
        std::mt19937 generator (6);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int b = 0; b < 6; ++b)
        {
            auto buffer = makeBuffer (300, [&] (int ch, int n) { return amplitudeOf (ch, b * 300 + n) * noise (generator); });
            auto expected = buffer;
            host.process (buffer);

            for (int i = 0; i < numUnmuted; ++i)
            {
                // 8 by 8: internal channel i reads bus channel i % 8 * 8 + i / 8.
                const auto bus = busChannelOf (i, 8, 8);
                auto* samples = expected.getWritePointer (bus);
                filters[static_cast<size_t> (bus)].process (samples, 300);

                for (int n = 0; n < 300; ++n)
                    samples[n] = referenceReduction (reference, i, samples[n]);

                ASSERT_TRUE (samplesMatch (buffer.getReadPointer (i), samples, 300, 1.0e-5f))
                    << numUnmuted << " unmuted, stagger " << c.stagger << ", block " << b << ", internal channel " << i;
            }
        }
    }
}

TEST (NoiseReduction, StateStandsStillWhileNotApplied)
{
    struct Case { const char* situation; const char* id; float value; bool advances; };
    const Case cases[] = {
        { "channel muted", "muted0", 1.0f, false },
        { "denoise off", "denoise", 0.0f, false },
        { "output muted", "outMute", 1.0f, false },
        { "applied", "denoise", 1.0f, true },
    };

    for (const auto& c : cases)
    {
        Host host (48000.0, 100);
        host.setTransparentMix();
        host.set ("denoise", 1.0f);
        auto buffer = noiseBuffer (100, 0.3f, 8);
        host.process (buffer);

        host.set (c.id, c.value);
        const auto& noiseReduction = ProcessorTestAccess::noiseReduction (host.processor);
        const auto before = noiseReduction.state (0);
        buffer = noiseBuffer (100, 0.3f, 9);
        host.process (buffer);

        EXPECT_EQ (! (noiseReduction.state (0) == before), c.advances) << c.situation;
    }
}
