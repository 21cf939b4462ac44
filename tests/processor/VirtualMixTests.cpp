/*
 * Tests Virtual Position mode, in which each string's output blends two neighbouring rows of its
 * filtered pickups, picked by the string's position parameter, then scales the blend by the
 * string's volume and pans it. VirtualHost sets the grid and switches off denoise and row
 * compensation, so an expected output can be rebuilt from reference filters alone and compared
 * sample by sample with what the processor writes. The tests cover the row blend, grids larger
 * than the 64-channel bus, strings without parameters, manual mutes, each output mode, pan, row
 * compensation and how often noise reduction runs when both rows are the same.
 */
#include "ProcessorTestAccess.h"
#include "ProcessorTestHelpers.h"

#include <cmath>

using namespace TestHelpers;

namespace
{
constexpr int blockSize = 256;

// Channel c carries a 0.5-amplitude sine at 300 + 53c Hz at 48 kHz, from 300 Hz on channel 0 to
// 3639 Hz on channel 63, so a sample taken from the wrong channel shows up.
float sineFor (int busChannel, int n)
{
    const auto frequency = 300.0 + 53.0 * busChannel;
    return static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * n / 48000.0));
}

juce::AudioBuffer<float> distinctSines() { return makeBuffer (blockSize, sineFor); }

/** A processor in "Virtual Position" mode with nothing but the mix itself switched on. */
struct VirtualHost : Host
{
    // The base Host prepares at 48 kHz for 512-sample blocks; these tests process 256-sample
    // blocks.
    VirtualHost (int strings, int rows, float outputMode)
    {
        setGrid (strings, rows);
        set ("controlMode", 1.0f);
        set ("outputMode", outputMode);
        set ("denoise", 0.0f);
        set ("volumeComp", 0.0f);
    }

    // Sets one string's position, volume and pan, as in setPickup (1, 0.56f) for string 1 at
    // position 0.56.
    void setPickup (int string, float position, float volume = 1.0f, float pan = 0.0f)
    {
        set ("position" + juce::String (string), position);
        set ("vpVolume" + juce::String (string), volume);
        set ("vpPan" + juce::String (string), pan);
    }

    /** The input after the processor's own filters: what the mix blends. */
    juce::AudioBuffer<float> filtered (const juce::AudioBuffer<float>& input, int activeChannels)
    {
        auto copy = input;
        // Fresh filters with their own state, one per active bus channel, matching a processor on
        // its first block.
        auto filters = referenceFiltersFor (processor, activeChannels);
        for (int j = 0; j < activeChannels; ++j)
            filters[static_cast<size_t> (j)].process (copy.getWritePointer (j), copy.getNumSamples());
        return copy;
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input)
    {
        // processBlock works in place, so run keeps the caller's input intact.
        auto buffer = input;
        process (buffer);
        return buffer;
    }
};

void expectChannelNear (const juce::AudioBuffer<float>& actual, int channel, const std::function<float (int)>& expected, const char* what)
{
    for (int n = 0; n < actual.getNumSamples(); ++n)
        ASSERT_NEAR (actual.getSample (channel, n), expected (n), 1.0e-5f) << what << ", sample " << n;
}
} // namespace

// Positions move in steps of 0.01, so the blends are checked at positions the parameter takes.
TEST (VirtualMix, PositionPicksAndBlendsRows)
{
    constexpr int strings = 4, string = 1;

    struct Case { const char* what; int rows; float position; int lowerRow; int upperRow; float upperWeight; };
    // The blend takes p = position * rows, lower row floor(p) - 1 clamped to the grid, and weight
    // p minus one more than that row. Examples: 0.56 * 8 = 4.48 gives row D with weight 0.48 on E;
    // 0 * 8 gives row A with weight -1 on B, hence 2A - B; 0.5 * 5 = 2.5 gives half B and half C.
    const Case cases[] = {
        { "8 rows, 0.5 is row D", 8, 0.5f, 3, 4, 0.0f },
        { "8 rows, 0.56 is 0.52 D + 0.48 E", 8, 0.56f, 3, 4, 0.48f },
        { "8 rows, 1 is row H", 8, 1.0f, 7, 7, 0.0f },
        { "8 rows, 0 is 2A - B", 8, 0.0f, 0, 1, -1.0f },
        { "5 rows, 0.5 is half B, half C", 5, 0.5f, 1, 2, 0.5f },
        { "4 rows, 0.25 is row A", 4, 0.25f, 0, 1, 0.0f },
    };

    for (const auto& c : cases)
    {
        VirtualHost host (strings, c.rows, Host::oneChannelPerString);
        host.setPickup (string, c.position);
        const auto input = distinctSines();
        const auto f = host.filtered (input, strings * c.rows);
        const auto out = host.run (input);
        // busChannelOf places internal channel r * strings + string on bus channel string * rows +
        // r, so each string's rows lie next to each other on the bus.
        auto row = [&] (int r, int n) { return f.getSample (busChannelOf (r * strings + string, strings, c.rows), n); };

        // In one-channel-per-string mode, output channel s carries string s.
        expectChannelNear (out, string, [&] (int n) { return (1.0f - c.upperWeight) * row (c.lowerRow, n) + c.upperWeight * row (c.upperRow, n); }, c.what);
    }
}

TEST (VirtualMix, OneRowGivesRowAAtEveryPosition)
{
    for (float position : { 0.0f, 0.37f, 1.0f })
    {
        // With one row the blend has no second row, so every position gives row A.
        VirtualHost host (3, 1, Host::oneChannelPerString);
        host.setPickup (2, position);
        const auto input = distinctSines();
        const auto f = host.filtered (input, 3);
        const auto out = host.run (input);

        expectChannelNear (out, 2, [&] (int n) { return f.getSample (2, n); }, "one row");
    }
}

TEST (VirtualMix, StringsWithoutParametersSitOnRowA)
{
    // 10 strings by 6 rows: all 60 pickups exist; strings 9 and 10 have no parameters.
    VirtualHost host (10, 6, Host::oneChannelPerString);
    const auto input = distinctSines();
    const auto f = host.filtered (input, 60);
    const auto out = host.run (input);

    // Strings 8 and 9 have neither position nor volume parameters, so they sit on row A, bus
    // channel string * 6, at volume 1.
    for (int string : { 8, 9 })
        expectChannelNear (out, string, [&] (int n) { return f.getSample (string * 6, n); }, "row A, volume 1");
}

TEST (VirtualMix, NinthStringOfA9By8GridIsSilent)
{
    VirtualHost host (9, 8, Host::oneChannelPerString);
    const auto out = host.run (distinctSines());

    // Nine strings of eight rows need 72 channels; string 8's rows map to bus channels 64 to 71,
    // past the bus, while string 7's rows on 56 to 63 still carry signal.
    EXPECT_EQ (peakOf (out.getReadPointer (8), blockSize), 0.0f);
    EXPECT_GT (peakOf (out.getReadPointer (7), blockSize), 0.0f);
}

TEST (VirtualMix, RowsWithoutInputKeepTheirNoiseReductionStill)
{
    // The ninth string of nine by eight sits between rows A and B, internal channels 8 and 17,
    // whose bus channels lie beyond the bus. String 1's rows A and B are channels 0 and 9.
    VirtualHost host (9, 8, Host::oneChannelPerString);
    host.set ("denoise", 1.0f);
    const auto& noiseReduction = ProcessorTestAccess::noiseReduction (host.processor);
    // Snapshots the reducer state of two channels with no input and of one that has input, to
    // compare after a block.
    const Processing::NoiseReduction::ChannelState before[] = { noiseReduction.state (8), noiseReduction.state (17), noiseReduction.state (0) };
    host.run (distinctSines());

    EXPECT_TRUE (noiseReduction.state (8) == before[0]);
    EXPECT_TRUE (noiseReduction.state (17) == before[1]);
    EXPECT_FALSE (noiseReduction.state (0) == before[2]) << "a row with input advances";
}

TEST (VirtualMix, ManualMutesDoNotSilenceIt)
{
    VirtualHost host (8, 8, Host::stereo); // every "muted" parameter is on by default
    host.setPickup (0, 0.5f);
    const auto out = host.run (distinctSines());

    // With every manual mute on by default, signal above 0.01 on both stereo channels shows the
    // mix ignores them.
    EXPECT_GT (peakOf (out.getReadPointer (0), blockSize), 0.01f);
    EXPECT_GT (peakOf (out.getReadPointer (1), blockSize), 0.01f);
}

TEST (VirtualMix, OutputModesWriteClearAndKeepTheirChannels)
{
    struct Case { const char* what; int strings; int rows; float mode; int written; };
    // written is how many output channels must carry signal. Channels from written up to strings *
    // rows must be silent, and channels beyond that must pass the input through unchanged: Stereo
    // at 6 x 8 writes 0 and 1, clears 2 to 47 and keeps 48 to 63.
    const Case cases[] = {
        { "One CH per String at 6 x 8", 6, 8, Host::oneChannelPerString, 6 },
        { "Like Input at 6 x 8", 6, 8, Host::likeInput, 6 },
        { "Stereo at 6 x 8", 6, 8, Host::stereo, 2 },
        { "Stereo at 8 x 8", 8, 8, Host::stereo, 2 },
    };

    for (const auto& c : cases)
    {
        VirtualHost host (c.strings, c.rows, c.mode);
        for (int s = 0; s < c.strings; ++s)
            host.setPickup (s, 0.5f);

        const auto input = distinctSines();
        const auto out = host.run (input);
        const int active = c.strings * c.rows;

        for (int ch = 0; ch < c.written; ++ch)
            EXPECT_GT (peakOf (out.getReadPointer (ch), blockSize), 0.0f) << c.what << ", channel " << ch;
        for (int ch = c.written; ch < active; ++ch)
            EXPECT_EQ (peakOf (out.getReadPointer (ch), blockSize), 0.0f) << c.what << ", channel " << ch;
        for (int ch = active; ch < numBusChannels; ++ch)
            expectChannelNear (out, ch, [&] (int n) { return input.getSample (ch, n); }, c.what);
    }
}

TEST (VirtualMix, PanFullyLeftReachesOnlyTheLeftChannel)
{
    VirtualHost host (4, 4, Host::stereo);
    for (int s = 0; s < 4; ++s)
        host.setPickup (s, 0.5f, 1.0f, -1.0f);

    const auto out = host.run (distinctSines());

    EXPECT_GT (peakOf (out.getReadPointer (0), blockSize), 0.01f);
    // A pan of -1 gives the right channel a weight of exactly zero, so its peak must be exactly 0.
    EXPECT_EQ (peakOf (out.getReadPointer (1), blockSize), 0.0f);
}

// Writing the output into the input buffer must give what a separate output buffer would.
TEST (VirtualMix, InPlaceOutputEqualsAnOutOfPlaceReference)
{
    constexpr int strings = 8, rows = 8;
    const float positions[] = { 0.0f, 0.1f, 0.3f, 0.56f, 0.7f, 0.9f, 1.0f, 0.42f };

    for (float mode : { Host::stereo, Host::oneChannelPerString })
    {
        VirtualHost host (strings, rows, mode);
        // outVol is in decibels; 6 dB is a gain of about 1.995, applied after the mix.
        host.set ("outVol", 6.0f);
        for (int s = 0; s < strings; ++s)
            host.setPickup (s, positions[s], 0.2f + 0.1f * static_cast<float> (s), -0.8f + 0.2f * static_cast<float> (s));

        const auto input = distinctSines();
        const auto f = host.filtered (input, strings * rows);
        const auto out = host.run (input);
        const auto gain = juce::Decibels::decibelsToGain (6.0f);

        std::vector<float> left (blockSize), right (blockSize);
        for (int s = 0; s < strings; ++s)
        {
            // Example: 0.42 * 8 = 3.36 gives lo 2 (row C), hi 3 and frac 0.36.
            const auto p = positions[s] * rows;
            const auto lo = juce::jlimit (0, rows - 1, static_cast<int> (std::floor (p)) - 1);
            const auto hi = juce::jlimit (0, rows - 1, lo + 1);
            const auto frac = p - static_cast<float> (lo + 1);
            const auto volume = 0.2f + 0.1f * static_cast<float> (s);
            // Maps pan -0.8 + 0.2s into 0 to 1 as (pan + 1) / 2; string 0 gets 0.1, so 0.9 of it
            // goes left and 0.1 right.
            const auto pan01 = (0.2f + 0.2f * static_cast<float> (s)) * 0.5f;

            for (int n = 0; n < blockSize; ++n)
            {
                // s * rows + row is the bus channel busChannelOf gives for that string and row.
                const auto v = ((1.0f - frac) * f.getSample (s * rows + lo, n) + frac * f.getSample (s * rows + hi, n)) * volume;
                if (juce::exactlyEqual (mode, Host::stereo))
                {
                    left[static_cast<size_t> (n)] += v * (1.0f - pan01);
                    right[static_cast<size_t> (n)] += v * pan01;
                }
                else
                {
                    ASSERT_NEAR (out.getSample (s, n), v * gain, 1.0e-5f) << "string " << s << ", sample " << n;
                }
            }
        }

        // Stereo output can only be checked once every string's share has been summed.
        if (juce::exactlyEqual (mode, Host::stereo))
        {
            expectChannelNear (out, 0, [&] (int n) { return left[static_cast<size_t> (n)] * gain; }, "left");
            expectChannelNear (out, 1, [&] (int n) { return right[static_cast<size_t> (n)] * gain; }, "right");
        }
    }
}

TEST (VirtualMix, RowCompensationScalesEachRowSample)
{
    VirtualHost host (2, 4, Host::oneChannelPerString);
    host.set ("volumeComp", 1.0f);
    host.setPickup (0, 0.25f); // row A of four, gain 1.3
    const auto input = distinctSines();
    const auto f = host.filtered (input, 8);
    const auto out = host.run (input);

    expectChannelNear (out, 0, [&] (int n) { return 1.3f * f.getSample (0, n); }, "row A compensated");
}

TEST (VirtualMix, NoiseReductionRunsOncePerSampleWhenBothRowsAreOne)
{
    VirtualHost host (2, 8, Host::oneChannelPerString);
    host.set ("denoise", 1.0f);
    host.setPickup (1, 1.0f); // row H for both rows: internal channel 7 * 2 + 1
    // Scales every sine to a peak of 0.001.
    const auto input = makeBuffer (blockSize, [] (int c, int n) { return 0.002f * sineFor (c, n); });
    const auto f = host.filtered (input, 16);
    const auto out = host.run (input);

    // A fresh reducer prepared like the processor's; feeding it each filtered sample once
    // reproduces the output only if the processor also ran it once per sample, since a second call
    // would advance its state again.
    Processing::NoiseReduction reference;
    reference.prepare (numBusChannels, blockSize);
    // Internal channel 15 lies on bus channel (15 % 2) * 8 + 15 / 2 = 15.
    const int channel = 7 * 2 + 1;
    expectChannelNear (out, 1, [&] (int n) { return reference.reduceNoise (channel, f.getSample (busChannelOf (channel, 2, 8), n)); }, "denoised once");
}
