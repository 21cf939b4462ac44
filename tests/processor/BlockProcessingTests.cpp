/*
 * Drives whole processBlock calls through Host and checks several things: which bus channel each
 * internal channel reads, what output mute stops, how the input and output meters rise and fall,
 * and the gain each control applies. It also checks that a block's length does not change its
 * samples, and that a non-finite sample spoils only its own channel. Gains are measured with
 * GainProbe, which divides a configured host's output by that of a plain transparent host fed the
 * same signal. Meter decay is captured by levelsOverTheRamp and judged by fallsLinearlyToTheFloor,
 * both of which assume 480-sample blocks at 48 kHz.
 */
#include "ProcessorTestAccess.h"
#include "ProcessorTestHelpers.h"
#include "StressHelpers.h"

using namespace TestHelpers;

namespace
{
/** One block of a distinct constant per bus channel, through the transparent mix. */
struct MappingRun
{
    // The whole run happens in the constructor: it sets the transparent mix, then the grid, then
    // processes one 64-sample block. The input is kept untouched and the output is a processed
    // copy.
    MappingRun (int stringsToUse, int rowsToUse)
        : strings (stringsToUse), rows (rowsToUse), input (makeBuffer (64, [] (int c, int) { return distinctConstant (c); }))
    {
        host.setTransparentMix();
        host.setGrid (strings, rows);
        output = input;
        host.process (output);
    }

    /** What internal channel i's output should be when it reads the given bus channel. */
    std::vector<float> filteredInputOf (int busChannel) const
    {
        // Copies the bus channel and filters it from a fresh state. This is valid only because
        // MappingRun processes a single block.
        std::vector<float> samples (input.getReadPointer (busChannel), input.getReadPointer (busChannel) + input.getNumSamples());
        ReferenceFilters filters (host.processor);
        filters.process (samples.data(), static_cast<int> (samples.size()));
        return samples;
    }

    // Grids larger than the bus are capped, so 9 by 8 (72 pickups) gives 64.
    int active() const { return std::min (strings * rows, numBusChannels); }

    int strings, rows;
    Host host;
    juce::AudioBuffer<float> input, output;
};

/** Runs a block of a full-scale 1 kHz sine, ten whole periods. */
juce::AudioBuffer<float> sineBlock()
{
    // One period is 48 samples, which is 1 kHz at 48 kHz, so 480 samples hold exactly ten periods
    // and every channel has an RMS of 1/sqrt(2).
    return makeBuffer (480, [] (int, int n) { return std::sin (2.0f * juce::MathConstants<float>::pi * static_cast<float> (n) / 48.0f); });
}

// 24000 samples is half a second at 48 kHz, which makes 50 blocks of 480 samples.
constexpr int blocksPerHalfSecond = 24000 / 480;

/** The levels of the given meters after each block of the next half second of blocks as long
    as sineBlock's, and after one more: one row per meter. */
std::vector<std::vector<float>> levelsOverTheRamp (Host& host,
                                                   const std::function<juce::AudioBuffer<float>()>& nextBlock,
                                                   const std::function<float (int)>& levelOf,
                                                   const std::vector<int>& meters)
{
    // The loop runs 51 blocks (b from 0 to 50), so each row holds the level after the first block
    // plus fifty more, one per step of the ramp.
    std::vector<std::vector<float>> levels (meters.size());

    for (int b = 0; b <= blocksPerHalfSecond; ++b)
    {
        auto buffer = nextBlock();
        host.process (buffer);

        for (size_t m = 0; m < meters.size(); ++m)
            levels[m].push_back (levelOf (meters[m]));
    }

    return levels;
}

/** The first silent block sets the ramp going; half a second of samples later it is done. */
::testing::AssertionResult fallsLinearlyToTheFloor (const std::vector<float>& levels)
{
    // With the first level at -3.01 dB, the step is 96.99 / 50, about 1.94 dB per block. The first
    // entry is still the loud level, because the ramp only starts there.
    const auto step = (levels.front() + 100.0f) / blocksPerHalfSecond;

    for (size_t b = 1; b < levels.size(); ++b)
        if (std::abs (levels[b - 1] - levels[b] - step) > 1.0e-3f)
            return ::testing::AssertionFailure() << "block " << b << " falls from " << levels[b - 1] << " to " << levels[b];

    // The first and next-to-last levels must still be above the floor, and the last must equal
    // -100 exactly. Otherwise the fall ended early or never reached the floor.
    if (levels.front() <= -100.0f || levels[levels.size() - 2] <= -100.0f || ! juce::exactlyEqual (levels.back(), -100.0f))
        return ::testing::AssertionFailure() << "from " << levels.front() << " to " << levels.back();

    return ::testing::AssertionSuccess();
}

/** Output o for identical noise on every bus channel, divided into what a transparent mix
    gives: the gain the processor applied to output o. */
struct GainProbe
{
    explicit GainProbe (const std::function<void (Host&)>& configure)
    {
        // One noise channel is copied onto every bus channel, so each output of the two hosts sees
        // the same input. Only the configuration differs between them.
        const auto signal = noiseBuffer (256, 0.3f, 7);
        const auto same = makeBuffer (256, [&] (int, int n) { return signal.getSample (0, n); });

        Host reference;
        reference.setTransparentMix();
        referenceOutput = same;
        reference.process (referenceOutput);

        Host probed;
        probed.setTransparentMix();
        configure (probed);
        output = same;
        probed.process (output);
    }

    ::testing::AssertionResult outputScaledBy (int channel, float gain) const
    {
        std::vector<float> expected (256);

        for (int n = 0; n < 256; ++n)
            expected[static_cast<size_t> (n)] = referenceOutput.getSample (channel, n) * gain;

        // Compares sample by sample with an absolute tolerance of 1e-6, against the transparent
        // output multiplied by the gain.
        return samplesMatch (output.getReadPointer (channel), expected.data(), 256, 1.0e-6f);
    }

    juce::AudioBuffer<float> referenceOutput, output;
};
} // namespace

TEST (BlockProcessing, EachInternalChannelReadsTheBusChannelOfItsPickup)
{
    struct Pair { int internal; int bus; };
    struct Case { int strings; int rows; std::vector<Pair> pairs; std::vector<int> withoutInput; };
    // The pairs follow internal = row × strings + string and bus = string × rows + row. At 3 by 2,
    // internal 3 is string 0 of row 1, so it reads bus 1. At 9 by 8, internal 8 is string 8 of row
    // 0, so bus 64 lies past the end.
    const Case cases[] = {
        { 8, 8, { { 1, 8 }, { 8, 1 }, { 0, 0 }, { 63, 63 } }, {} },
        { 3, 2, { { 0, 0 }, { 1, 2 }, { 2, 4 }, { 3, 1 }, { 4, 3 }, { 5, 5 } }, {} },
        { 1, 1, { { 0, 0 } }, {} },
        { 9, 8, { { 63, 7 }, { 9, 1 }, { 7, 56 } }, { 8, 17, 26, 35, 44, 53, 62 } },
        { 4, 4, { { 1, 4 }, { 4, 1 }, { 15, 15 } }, {} },
    };

    // With "Like Input", output o carries internal channel o: the mapping shows in row order.
    for (const auto& c : cases)
    {
        const MappingRun run (c.strings, c.rows);

        for (const auto& pair : c.pairs)
            ASSERT_EQ (busChannelOf (pair.internal, c.strings, c.rows), pair.bus);

        for (int i = 0; i < run.active(); ++i)
        {
            const auto bus = busChannelOf (i, c.strings, c.rows);
            const auto* actual = run.output.getReadPointer (i);
            const auto noInput = std::find (c.withoutInput.begin(), c.withoutInput.end(), i) != c.withoutInput.end();
            // A channel is expected to lack input exactly when its computed bus channel falls
            // outside the bus.
            ASSERT_EQ (noInput, bus >= numBusChannels) << "internal channel " << i;

            if (noInput)
            {
                EXPECT_EQ (peakOf (actual, 64), 0.0f) << c.strings << "x" << c.rows << " internal channel " << i;
            }
            else
            {
                EXPECT_TRUE (samplesMatch (actual, run.filteredInputOf (bus).data(), 64, 1.0e-5f))
                    << c.strings << "x" << c.rows << " internal channel " << i << " from bus channel " << bus;
            }
        }

        // Channels past the grid must come out as they went in, untouched by filters or mix.
        for (int ch = run.active(); ch < numBusChannels; ++ch)
            for (int n = 0; n < 64; ++n)
                ASSERT_EQ (run.output.getSample (ch, n), run.input.getSample (ch, n)) << c.strings << "x" << c.rows << " passes channel " << ch;
    }
}

TEST (BlockProcessing, OutputMuteSilencesAllChannelsAndStopsState)
{
    struct Case { int strings; int rows; };

    for (const auto& c : { Case { 4, 4 }, Case { 8, 8 } })
    {
        Host host;
        host.setTransparentMix();
        host.setGrid (c.strings, c.rows);
        host.set ("denoise", 1.0f);
        host.set ("delay0", 10.0f);
        host.set ("outMute", 1.0f);
        // The references are taken before the block, so the comparisons after it read the same
        // live objects.
        const auto& noiseReduction = ProcessorTestAccess::noiseReduction (host.processor);
        const auto& delayRings = ProcessorTestAccess::delayRings (host.processor);
        const auto noiseBefore = noiseReduction.state (0);
        const auto writeBefore = delayRings.writePosition (0);

        auto buffer = makeBuffer (64, [] (int ch, int) { return distinctConstant (ch); });
        host.process (buffer);

        for (int ch = 0; ch < numBusChannels; ++ch)
            EXPECT_EQ (peakOf (buffer.getReadPointer (ch), 64), 0.0f) << c.strings << "x" << c.rows << " channel " << ch;

        // While muted, neither channel 0's noise-reduction state nor its delay ring's write
        // position may move.
        EXPECT_EQ (noiseReduction.state (0), noiseBefore);
        EXPECT_EQ (delayRings.writePosition (0), writeBefore);
    }
}

TEST (BlockProcessing, MetersRiseAtOnceToAFullScaleSine)
{
    Host host (48000.0, 480);
    host.setTransparentMix();
    auto buffer = sineBlock();
    host.process (buffer);

    for (int i = 0; i < numBusChannels; ++i)
    {
        // A full-scale sine has an RMS of 1/sqrt(2), which is -3.01 dB, and both meters must show
        // it after one block.
        EXPECT_NEAR (host.processor.getInputLevel (i), -3.01f, 0.1f) << i;
        EXPECT_NEAR (host.processor.getOutputLevel (i), -3.01f, 0.1f) << i;
    }

    host.prepare (48000.0, 480);

    for (int i = 0; i < numBusChannels; ++i)
    {
        // Preparing again must drop every meter to the -100 floor, without a ramp.
        EXPECT_EQ (host.processor.getInputLevel (i), -100.0f) << "after preparing again, " << i;
        EXPECT_EQ (host.processor.getOutputLevel (i), -100.0f) << "after preparing again, " << i;
    }
}

TEST (BlockProcessing, OutputMetersReadTheLevelOfWhatEachOutputCarries)
{
    // 6 by 8 leaves outputs 48 to 63 out of the grid: they pass through, unmetered. 1 by 1 in
    // "Stereo" has one channel, yet its mix writes a pair, both metered (centred, alike).
    struct Case { const char* name; float controlMode; float outputMode; int strings; int rows; int metered; };
    const Case cases[] = {
        { "manual, Stereo", 0.0f, Host::stereo, 6, 8, 48 },
        { "manual, One CH per String", 0.0f, Host::oneChannelPerString, 6, 8, 48 },
        { "virtual, Stereo", 1.0f, Host::stereo, 6, 8, 48 },
        { "virtual, One CH per String", 1.0f, Host::oneChannelPerString, 6, 8, 48 },
        { "virtual, Like Input", 1.0f, Host::likeInput, 6, 8, 48 },
        { "manual, Stereo, 1 by 1", 0.0f, Host::stereo, 1, 1, 2 },
        { "virtual, Stereo, 1 by 1", 1.0f, Host::stereo, 1, 1, 2 },
        { "manual, One CH per String, 1 by 1", 0.0f, Host::oneChannelPerString, 1, 1, 1 },
    };

    for (const auto& c : cases)
    {
        Host host (48000.0, 256);
        host.setTransparentMix();
        host.setGrid (c.strings, c.rows);
        host.set ("controlMode", c.controlMode);
        host.set ("outputMode", c.outputMode);

        for (int s = 0; s < c.strings; ++s)
            host.set ("position" + juce::String (s), 0.15f * static_cast<float> (s + 1));

        auto buffer = noiseBuffer (256, 0.3f, 3);
        host.process (buffer);

        for (int o = 0; o < numBusChannels; ++o)
        {
            // The expected level is the RMS of what the processed output channel now holds.
            // Channels past the metered count must read the floor.
            const auto expected = o < c.metered ? juce::Decibels::gainToDecibels (buffer.getRMSLevel (o, 0, 256), -100.0f) : -100.0f;
            EXPECT_NEAR (host.processor.getOutputLevel (o), expected, 1.0e-3f) << c.name << ", output " << o;
        }
    }
}

TEST (BlockProcessing, EachChannelsVolumeScalesItsSignal)
{
    // Volumes cycle through 0 to 0.95 in steps of 0.05, so channel 23 gets 0.15.
    const auto volumeOf = [] (int channel) { return 0.05f * static_cast<float> (channel % 20); };
    float rawVolumes[numBusChannels] {};

    const GainProbe probe ([&] (Host& host) {
        for (int i = 0; i < numBusChannels; ++i)
        {
            host.set ("volume" + juce::String (i), volumeOf (i));
            // The stored parameter value is read back, so the gain check uses what the processor
            // actually holds, not the requested value.
            rawVolumes[i] = host.processor.apvts.getRawParameterValue ("volume" + juce::String (i))->load();
        }
    });

    for (int o = 0; o < numBusChannels; ++o)
    {
        // Checks that the stored value matches the requested volume within 1e-6 before it is used
        // as the expected gain.
        ASSERT_NEAR (rawVolumes[o], volumeOf (o), 1.0e-6f);
        EXPECT_TRUE (probe.outputScaledBy (o, rawVolumes[o])) << "output " << o;
    }
}

TEST (BlockProcessing, MeterFallsLinearlyAndReachesTheFloorHalfASecondAfterSilence)
{
    // The muted output is exact silence, without the filters' ringing.
    Host host (48000.0, 480);
    host.setTransparentMix();
    auto buffer = sineBlock();
    host.process (buffer);
    const auto loud = host.processor.getOutputLevel (0);

    host.set ("outMute", 1.0f);
    const auto levels = levelsOverTheRamp (host, sineBlock, [&] (int o) { return host.processor.getOutputLevel (o); }, { 0 })[0];
    // The first muted block starts the ramp but must still report the loud level unchanged.
    EXPECT_EQ (levels.front(), loud);
    EXPECT_TRUE (fallsLinearlyToTheFloor (levels));
}

TEST (BlockProcessing, AtOneByOneTheRightOutputMeterFallsOnceOutputTwoCarriesNoMix)
{
    // The sidebar's right meter shows output 1 at every grid. After a shrink to 1 by 1 in
    // "Stereo" the pair is the mix of bus channel 0, silent here. In the modes that write one
    // output at 1 by 1, output 1 passes bus channel 1 through, loud here, yet carries no mix.
    const auto sineBesideChannel0 = [] {
        auto buffer = sineBlock();
        // Bus channel 0 is silenced, so after the shrink to Stereo the mixed pair carries silence.
        buffer.clear (0, 0, buffer.getNumSamples());
        return buffer;
    };

    struct Case
    {
        const char* name;
        float controlMode;
        int strings, rows;
        float outputMode;
        bool muted;
        std::function<juce::AudioBuffer<float>()> nextBlock;
    };

    const Case cases[] = {
        { "manual, 8 x 8 to 1 x 1 Stereo, silence", 0.0f, 8, 8, Host::stereo, false, sineBesideChannel0 },
        { "manual, 8 x 8 to 1 x 1 Stereo, output muted", 0.0f, 8, 8, Host::stereo, true, sineBesideChannel0 },
        { "virtual, 8 x 8 to 1 x 1 Stereo, silence", 1.0f, 8, 8, Host::stereo, false, sineBesideChannel0 },
        { "manual, Stereo to One CH per String", 0.0f, 1, 1, Host::oneChannelPerString, false, sineBlock },
        { "manual, Stereo to Like Input", 0.0f, 1, 1, Host::likeInput, false, sineBlock },
        { "virtual, Stereo to One CH per String", 1.0f, 1, 1, Host::oneChannelPerString, false, sineBlock },
        { "virtual, Stereo to Like Input", 1.0f, 1, 1, Host::likeInput, false, sineBlock },
    };

    for (const auto& c : cases)
    {
        Host host (48000.0, 480);
        host.setTransparentMix();
        host.set ("controlMode", c.controlMode);
        host.set ("outputMode", Host::stereo);
        host.setGrid (c.strings, c.rows);
        auto buffer = c.nextBlock();
        host.process (buffer);
        // Before the shrink, output 1 must be loud, or the fall checked next would prove nothing.
        ASSERT_GT (host.processor.getOutputLevel (1), -50.0f) << c.name;

        host.setGrid (1, 1);
        host.set ("outputMode", c.outputMode);
        host.set ("outMute", c.muted ? 1.0f : 0.0f);
        const auto levels = levelsOverTheRamp (host, c.nextBlock, [&] (int o) { return host.processor.getOutputLevel (o); }, { 1 })[0];
        EXPECT_TRUE (fallsLinearlyToTheFloor (levels)) << c.name;
    }
}

TEST (BlockProcessing, TheInputMeterOfAChannelThatLosesItsBusChannelFalls)
{
    // From 9 by 7 to 9 by 8 the ninth string's pickups in rows A to G come to lie beyond the bus;
    // row H of string 1, internal channel 63, keeps one.
    const std::vector<int> withoutInput { 8, 17, 26, 35, 44, 53, 62 };
    // Internal 63 is pushed last into meters, so levels.back() is its row.
    constexpr int keepsInput = 63;
    Host host (48000.0, 480);
    host.setTransparentMix();
    host.setGrid (9, 7);
    auto buffer = sineBlock();
    host.process (buffer);

    host.setGrid (9, 8);
    auto meters = withoutInput;
    meters.push_back (keepsInput);
    const auto levels = levelsOverTheRamp (host, sineBlock, [&] (int i) { return host.processor.getInputLevel (i); }, meters);

    for (size_t k = 0; k < withoutInput.size(); ++k)
    {
        // Confirms that each listed channel's bus channel lies past the bus at 9 by 8.
        ASSERT_GE (busChannelOf (withoutInput[k], 9, 8), numBusChannels);
        EXPECT_NEAR (levels[k].front(), -3.01f, 0.1f) << "internal channel " << withoutInput[k];
        EXPECT_TRUE (fallsLinearlyToTheFloor (levels[k])) << "internal channel " << withoutInput[k];
    }

    // The last reading, taken after the ramp's half second, must still show the sine.
    EXPECT_NEAR (levels.back().back(), -3.01f, 0.1f) << "internal channel " << keepsInput;
}

TEST (BlockProcessing, EmptyBlockMetersTheFloor)
{
    Host host (48000.0, 480);
    host.setTransparentMix();
    juce::AudioBuffer<float> empty (numBusChannels, 0);
    host.process (empty);

    for (int i = 0; i < numBusChannels; ++i)
        EXPECT_EQ (host.processor.getOutputLevel (i), -100.0f);

    auto buffer = sineBlock();
    host.process (buffer);
    const auto loud = host.processor.getOutputLevel (0);

    // An empty block measures the floor: the fall starts there, yet no time passes in it.
    host.process (empty);
    // No samples pass in an empty block, so a loud meter does not fall.
    EXPECT_EQ (host.processor.getOutputLevel (0), loud);

    host.set ("outMute", 1.0f);
    buffer = sineBlock();
    host.process (buffer);
    // One muted 480-sample block falls by a fiftieth of the distance to the floor. From -3.01 dB
    // that is 96.99 × 0.02, about 1.94 dB, giving about -4.95 dB.
    EXPECT_NEAR (host.processor.getOutputLevel (0), loud - (loud + 100.0f) * 480.0f / 24000.0f, 1.0e-3f);
}

TEST (BlockProcessing, InputMetersMeasureTheFilteredSignal)
{
    Host host (48000.0, 301);
    host.setTransparentMix();
    host.set ("hpFreq", 2000.0f);

    // A 100 Hz sine is far below the high-pass; every other channel is noise of its own level.
    auto buffer = makeBuffer (301, [] (int ch, int n) {
        return ch == 0 ? std::sin (2.0f * juce::MathConstants<float>::pi * 100.0f * static_cast<float> (n) / 48000.0f)
                       : 0.01f * static_cast<float> (ch) * std::sin (0.37f * static_cast<float> (n * ch));
    });
    host.process (buffer);

    // A 100 Hz sine under a 2 kHz high-pass must read below -40 dB, which shows the meter measures
    // after the filter.
    EXPECT_LT (host.processor.getInputLevel (0), -40.0f);

    // Output o carries the filtered internal channel o, which is what its input meter measured.
    for (int i = 0; i < numBusChannels; ++i)
        EXPECT_NEAR (host.processor.getInputLevel (i), juce::Decibels::gainToDecibels (buffer.getRMSLevel (i, 0, 301), -100.0f), 1.0e-4f) << i;
}

TEST (BlockProcessing, InputMetersMeasureEveryFilteredChannelOfAnyGridAndBlockLength)
{
    // Grids that leave lanes of a group empty, and blocks that go through the filters in slices.
    struct Case { int strings, rows, preparedBlock, blockLength; };
    const Case cases[] = {
        { 1, 1, 256, 256 },
        { 5, 1, 128, 128 },
        { 3, 3, 64, 200 },
        { 7, 3, 512, 333 },
        { 8, 8, 100, 301 },
    };

    for (const auto wide : filterPaths())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (filterPathName (wide));
            Host host (48000.0, c.preparedBlock);
            ProcessorTestAccess::useWideLanes (host.processor, wide);
            host.setTransparentMix();
            host.setGrid (c.strings, c.rows);
            host.set ("hpFreq", 2000.0f);

            // Two blocks, the second louder so that its level shows at once: it must measure that
            // block alone.
            const auto blockAt = [&] (float scale) {
                // Each channel gets its own level and frequency, (ch + 1) × 0.01 × sin(0.37 × n ×
                // (ch + 1)), so a mix-up between channels would show.
                return makeBuffer (c.blockLength, [scale] (int ch, int n) {
                    return scale * 0.01f * static_cast<float> (ch + 1) * std::sin (0.37f * static_cast<float> (n * (ch + 1)));
                });
            };
            const juce::AudioBuffer<float> inputs[] = { blockAt (1.0f), blockAt (2.0f) };

            for (auto buffer : inputs)
                host.process (buffer);

            for (int i = 0; i < c.strings * c.rows; ++i)
            {
                const auto busChannel = busChannelOf (i, c.strings, c.rows);
                ReferenceFilters filters (host.processor);
                std::vector<float> filtered;

                // The reference filters run through both blocks to carry their state. filtered is
                // replaced each time, so only the second block's samples feed the RMS.
                for (const auto& input : inputs)
                {
                    filtered.assign (input.getReadPointer (busChannel), input.getReadPointer (busChannel) + c.blockLength);
                    filters.process (filtered.data(), c.blockLength);
                }

                double sumOfSquares = 0.0;
                for (auto x : filtered)
                    sumOfSquares += static_cast<double> (x) * static_cast<double> (x);

                // The RMS is summed in double over the block length, to compare with the meter in
                // dB within 1e-3.
                const auto rms = static_cast<float> (std::sqrt (sumOfSquares / c.blockLength));
                EXPECT_NEAR (host.processor.getInputLevel (i), juce::Decibels::gainToDecibels (rms, -100.0f), 1.0e-3f)
                    << c.strings << "x" << c.rows << ", block " << c.blockLength << " prepared for " << c.preparedBlock << ", channel " << i;
            }
        }
    }
}

TEST (BlockProcessing, InputMetersOfNonFiniteOrOverflowingSamples)
{
    // As the RMS in dB reads them: NaN as the floor, an overflowing sum of squares as infinity.
    struct Case { const char* name; float sample; float expectedDb; };
    const Case cases[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), -100.0f },
        { "overflow", 1.0e30f, std::numeric_limits<float>::infinity() },
        { "silence", 0.0f, -100.0f },
    };

    for (const auto& c : cases)
    {
        Host host (48000.0, 64);
        host.setTransparentMix();
        auto buffer = makeBuffer (64, [&] (int ch, int) { return ch == 0 ? c.sample : 0.0f; });
        host.process (buffer);

        EXPECT_EQ (host.processor.getInputLevel (0), c.expectedDb) << c.name;
        // Channel 1 carries silence in every case and must read the floor, so a bad sample on
        // channel 0 cannot reach another channel's meter.
        EXPECT_EQ (host.processor.getInputLevel (1), -100.0f) << c.name;
    }
}

TEST (BlockProcessing, VolumeCompensationRaisesLowerRows)
{
    struct Case { int rows; bool on; std::vector<float> rowGains; };
    // Rows above the last gain 0.1 each, so row A gets 1.7 at 8 rows and 1.3 at 4 rows. Without
    // compensation every row gets 1.0.
    const Case cases[] = {
        { 8, true, { 1.7f, 1.6f, 1.5f, 1.4f, 1.3f, 1.2f, 1.1f, 1.0f } },
        { 4, true, { 1.3f, 1.2f, 1.1f, 1.0f } },
        { 8, false, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        const GainProbe probe ([&] (Host& host) {
            host.setGrid (8, c.rows);
            host.set ("volumeComp", c.on ? 1.0f : 0.0f);
        });

        // With 8 strings, output o belongs to row o / 8. For example, output 19 is in row 2, which
        // gets 1.5 at 8 rows.
        for (int o = 0; o < 8 * c.rows; ++o)
            EXPECT_TRUE (probe.outputScaledBy (o, c.rowGains[static_cast<size_t> (o / 8)])) << c.rows << " rows, output " << o;
    }
}

TEST (BlockProcessing, OutputVolumeGivesItsGain)
{
    struct Case { float decibels; float gain; };

    // Each case follows gain = 10^(dB / 20): -40 dB gives 0.01, 20 dB gives 10, and 0 dB gives 1.
    for (const auto& c : { Case { -40.0f, 0.01f }, Case { 20.0f, 10.0f }, Case { 0.0f, 1.0f } })
    {
        const GainProbe probe ([&] (Host& host) { host.set ("outVol", c.decibels); });

        for (int o = 0; o < numBusChannels; ++o)
            EXPECT_TRUE (probe.outputScaledBy (o, c.gain)) << c.decibels << " dB, output " << o;
    }
}

TEST (BlockProcessing, BlocksLongerThanPreparedComeOutAsIfPreparedForThem)
{
    // Denoise and the row compensation are on by default.
    const auto configure = [] (Host& host) {
        host.setForChannels ("muted", 0, numBusChannels, 0.0f);

        for (int i = 0; i < numBusChannels; ++i)
        {
            host.set ("delay" + juce::String (i), static_cast<float> (i % 7) * 3.0f);
            host.set ("pan" + juce::String (i), static_cast<float> (i % 5) * 0.5f - 1.0f);
        }

        for (int s = 0; s < 8; ++s)
        {
            host.set ("position" + juce::String (s), 0.13f * static_cast<float> (s));
            host.set ("vpPan" + juce::String (s), 0.25f * static_cast<float> (s) - 1.0f);
        }
    };

    struct Case { float controlMode; float outputMode; };
    const Case cases[] = {
        { 0.0f, Host::stereo }, { 0.0f, Host::likeInput },
        { 1.0f, Host::stereo }, { 1.0f, Host::oneChannelPerString },
    };

    for (const auto& [controlMode, outputMode] : cases)
    {
        // Both hosts get 1000-sample blocks. One was prepared for 100 samples and the other for
        // 1000.
        Host small (48000.0, 100);
        Host large (48000.0, 1000);

        for (auto* host : { &small, &large })
        {
            configure (*host);
            host->set ("controlMode", controlMode);
            host->set ("outputMode", outputMode);
        }

        for (int b = 0; b < 3; ++b)
        {
            auto fromSmall = noiseBuffer (1000, 0.2f, static_cast<unsigned int> (20 + b));
            auto fromLarge = fromSmall;
            small.process (fromSmall);
            large.process (fromLarge);

            for (int ch = 0; ch < numBusChannels; ++ch)
            {
                // A tolerance of zero, over three blocks in a row, requires the carried state to
                // match exactly as well as the samples.
                ASSERT_TRUE (samplesMatch (fromSmall.getReadPointer (ch), fromLarge.getReadPointer (ch), 1000, 0.0f))
                    << "control " << controlMode << ", output " << outputMode << ", block " << b << ", channel " << ch;
                // The output meters must also be exactly equal, not just close.
                EXPECT_EQ (small.processor.getOutputLevel (ch), large.processor.getOutputLevel (ch));
            }
        }
    }
}

TEST (BlockProcessing, ANonFiniteInputSampleSilencesItsChannelOnlyUntilTheNextBlock)
{
    struct Mode { const char* name; float controlMode; float outputMode; bool denoise; };
    const Mode modes[] = {
        { "manual, denoise off", 0.0f, Host::likeInput, false },
        { "manual, denoise on", 0.0f, Host::likeInput, true },
        { "virtual, denoise on", 1.0f, Host::oneChannelPerString, true },
    };

    // An overflow of a huge finite sample turns the state non-finite as well.
    const float badSamples[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 3.0e38f };

    for (const auto& mode : modes)
    {
        for (const auto bad : badSamples)
        {
            SCOPED_TRACE (juce::String (mode.name) + ", sample " + juce::String (bad));
            const auto configure = [&mode] (Host& host) {
                host.setTransparentMix();
                host.set ("controlMode", mode.controlMode);
                host.set ("outputMode", mode.outputMode);
                host.set ("denoise", mode.denoise ? 1.0f : 0.0f);
                host.set ("position0", 0.13f); // near row A: 2A - B would overflow the huge sample
            };

            // Bus channel 0 feeds output 0 alone: the twin, given a 0 for the bad sample, shows
            // what every other output must be.
            Host poisoned, twin;
            configure (poisoned);
            configure (twin);
            const juce::AudioBuffer<float> inputs[] = { noiseBuffer (256, 0.3f, 1), noiseBuffer (256, 0.3f, 2) };

            for (int b = 0; b < 2; ++b)
            {
                auto buffer = inputs[b];
                auto twinBuffer = inputs[b];

                if (b == 0)
                {
                    // Only block 0, sample 100, of bus channel 0 is bad. The twin gets 0 in that
                    // place and is otherwise identical.
                    buffer.setSample (0, 100, bad);
                    twinBuffer.setSample (0, 100, 0.0f);
                }

                poisoned.process (buffer);
                twin.process (twinBuffer);
                // No output sample may be non-finite after either block.
                ASSERT_EQ (TestSupport::firstBadSample (buffer), juce::String()) << "block " << b;

                // Every channel but 0 must match the twin bit for bit.
                for (int ch = 1; ch < numBusChannels; ++ch)
                    ASSERT_TRUE (samplesMatch (buffer.getReadPointer (ch), twinBuffer.getReadPointer (ch), 256, 0.0f)) << "block " << b << ", channel " << ch;

                // The last branch is reached only with denoise off. There, block 1 of channel 0
                // must equal the second input filtered from a fresh state, which shows the state
                // was reset and not carried.
                if (b == 1 && mode.denoise)
                {
                    EXPECT_GT (peakOf (buffer.getReadPointer (0), 256), 0.01f) << "the channel sounds again";
                }
                else if (b == 1)
                {
                    // Its filters started again from silence.
                    ReferenceFilters fresh (poisoned.processor);
                    auto expected = inputs[1];
                    fresh.process (expected.getWritePointer (0), 256);
                    EXPECT_TRUE (samplesMatch (buffer.getReadPointer (0), expected.getReadPointer (0), 256, 1.0e-6f));
                }
            }
        }
    }
}
