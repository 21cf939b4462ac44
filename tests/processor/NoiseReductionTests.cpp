#include "ProcessorTestHelpers.h"

#include <cstring>
#include <numeric>

using namespace TestHelpers;

namespace
{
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
float referenceReduction (HalvoraAudioProcessor& processor, int channel, float x)
{
    const auto average = ProcessorTestAccess::processMovingAverage (processor, channel, x);
    const auto level = ProcessorTestAccess::updateEnvelope (processor, channel, x);
    const auto mix = ProcessorTestAccess::computeMix (processor, level);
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
    Host host;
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
        EXPECT_NEAR (ProcessorTestAccess::computeMix (host.processor, c.level), c.weight, c.tolerance) << c.level;
}

TEST (NoiseReduction, WeightWithoutTheLogarithmIsIdentical)
{
    Host host;

    for (const auto level : levelsToProbe())
    {
        const auto reference = ProcessorTestAccess::computeMix (host.processor, level);
        const auto fast = ProcessorTestAccess::computeMixFast (host.processor, level);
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

    Host host;
    const auto weights = ProcessorTestAccess::computeMixes (levels);

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto reference = ProcessorTestAccess::computeMix (host.processor, levels[i]);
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
    Host fast, reference;
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    // Loud, gated, silent and in-between stretches, so that the weight takes every branch.
    for (const auto amplitude : { 0.5f, 0.0f, 0.003f, 0.02f, 0.0005f, 0.8f })
    {
        for (int n = 0; n < 3000; ++n)
        {
            const auto x = amplitude * noise (generator);
            ASSERT_EQ (ProcessorTestAccess::reduceNoise (fast.processor, 3, x), referenceReduction (reference.processor, 3, x));
        }
    }
}

TEST (NoiseReduction, SteadyHalfAmplitudePassesUnchanged)
{
    Host host;

    for (int n = 0; n < 2000; ++n)
    {
        const auto out = ProcessorTestAccess::reduceNoise (host.processor, 0, 0.5f);

        if (n >= 200)
        {
            ASSERT_EQ (out, 0.5f) << n;
        }
    }

    EXPECT_NEAR (ProcessorTestAccess::noiseState (host.processor, 0).envelope, 0.5f, 1.0e-5f);
}

TEST (NoiseReduction, QuietSignalBecomesItsMovingAverageAndSilenceDecaysWithinTheWindow)
{
    Host host;
    std::vector<float> recent;

    // Alternating ±0.001 (-60 dB): averaged over an even window it is nearly nothing.
    for (int n = 0; n < 4000; ++n)
    {
        const auto x = (n % 2 == 0) ? 0.001f : -0.001f;
        recent.push_back (x);
        const auto out = ProcessorTestAccess::reduceNoise (host.processor, 0, x);

        if (n >= 32)
        {
            const auto average = std::accumulate (recent.end() - 32, recent.end(), 0.0f) / 32.0f;
            ASSERT_NEAR (out, average, 1.0e-9f) << n;
        }
    }

    Host fresh;

    for (int n = 0; n < 32; ++n)
        ProcessorTestAccess::reduceNoise (fresh.processor, 1, 0.001f);

    for (int n = 0; n < 32; ++n)
    {
        const auto out = ProcessorTestAccess::reduceNoise (fresh.processor, 1, 0.0f);
        EXPECT_NEAR (out, 0.001f * static_cast<float> (31 - n) / 32.0f, 1.0e-9f) << n;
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
        Host reference (48000.0, 300);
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
                    samples[n] = referenceReduction (reference.processor, i, samples[n]);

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
        const auto before = ProcessorTestAccess::noiseState (host.processor, 0);
        buffer = noiseBuffer (100, 0.3f, 9);
        host.process (buffer);

        EXPECT_EQ (! (ProcessorTestAccess::noiseState (host.processor, 0) == before), c.advances) << c.situation;
    }
}
