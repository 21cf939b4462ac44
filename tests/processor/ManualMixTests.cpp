/*
 * Checks the processor's manual mix against expectations computed by hand. Each test sets up a
 * Host through parameter IDs, runs a buffer through it, and compares bus channels with the input
 * passed through a ReferenceFilters built from the same processor, then scaled, shifted or summed
 * the way the test's formula says. The helpers in the anonymous namespace build one-channel inputs
 * and their filtered expectations. soloFirstChannel applies setTransparentMix before muting, so
 * later sets change only what a test measures. The last test drives ManualMix and NoiseReduction
 * directly to inspect ring positions and saved state.
 */
#include "ProcessorTestHelpers.h"

using namespace TestHelpers;

namespace
{
/** Input on bus channel 0 only, of the given samples; the rest silent. */
juce::AudioBuffer<float> onFirstChannel (const std::vector<float>& samples)
{
    // The lambda reads samples by reference and by index, which stays in range because the
    // buffer's length is the vector's own size.
    return makeBuffer (static_cast<int> (samples.size()), [&] (int ch, int n) { return ch == 0 ? samples[static_cast<size_t> (n)] : 0.0f; });
}

/** The filtered version of a signal on bus channel 0, through one-channel reference filters. */
std::vector<float> filteredFirstChannel (const Host& host, std::vector<float> samples)
{
    // A new ReferenceFilters on each call computes every expectation from its own starting state,
    // independent of any earlier call or of the host's processing.
    ReferenceFilters filters (host.processor);
    filters.process (samples.data(), static_cast<int> (samples.size()));
    return samples;
}

// Copies channel 0 of a noiseBuffer, so a given seed yields the same samples that buffer's first
// channel would carry.
std::vector<float> noiseSamples (int numSamples, unsigned int seed)
{
    const auto buffer = noiseBuffer (numSamples, 0.5f, seed);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
}

std::vector<float> scaled (std::vector<float> samples, float gain)
{
    for (auto& s : samples)
        s *= gain;

    return samples;
}

/** Internal channel 0 alone sounding, on a host with the transparent settings otherwise. */
void soloFirstChannel (Host& host)
{
    host.setTransparentMix();
    // Starting at channel 1 with a count of numBusChannels - 1 reaches the last bus channel, which
    // leaves channel 0 as the only unmuted one.
    host.setForChannels ("muted", 1, numBusChannels - 1, 1.0f);
}
} // namespace

// Even with noise on every channel, the parameters as constructed must give exact silence on the
// whole bus.
TEST (ManualMix, DefaultParametersAreSilent)
{
    Host host;
    auto buffer = noiseBuffer (512, 0.5f, 1);
    host.process (buffer);

    for (int ch = 0; ch < numBusChannels; ++ch)
        EXPECT_EQ (peakOf (buffer.getReadPointer (ch), 512), 0.0f) << ch;
}

TEST (ManualMix, DelayLinesHoldOneHundredMilliseconds)
{
    struct Case { double rate; int length; };

    // At each rate, 100 ms gives the expected length, e.g. 44100 * 0.1 = 4410. Each ring is one
    // sample longer than that, 4411 floats here, and starts zeroed with its write position at 0.
    for (const auto& c : { Case { 44100.0, 4410 }, Case { 48000.0, 4800 }, Case { 96000.0, 9600 } })
    {
        Processing::DelayRings rings;
        rings.prepare (c.rate, numBusChannels);
        EXPECT_EQ (rings.maxDelaySamples(), c.length) << c.rate;
        ASSERT_EQ (rings.numRings(), numBusChannels);

        for (int channel = 0; channel < numBusChannels; ++channel)
        {
            ASSERT_EQ (rings.ring (channel), std::vector<float> (static_cast<size_t> (c.length + 1), 0.0f)) << c.rate;
            ASSERT_EQ (rings.writePosition (channel), 0);
        }
    }
}

TEST (ManualMix, DelayShiftsByTheRoundedSampleCount)
{
    struct Case { double rate; float milliseconds; int samples; };
    // The delay is rounded, not truncated. At 48 kHz, 0.01 ms is 0.48 samples and becomes 0, while
    // 0.02 ms is 0.96 and becomes 1. At 44.1 kHz, 50 ms is exactly 2205.
    const Case cases[] = {
        { 48000.0, 100.0f, 4800 },
        { 44100.0, 50.0f, 2205 },
        { 44100.0, 100.0f, 4410 },
        { 48000.0, 0.0f, 0 },
        { 48000.0, 0.01f, 0 },
        { 48000.0, 0.02f, 1 },
    };

    for (const auto& c : cases)
    {
        Host host (c.rate, 512);
        soloFirstChannel (host);
        host.setGrid (1, 1);
        host.set ("delay0", c.milliseconds);

        // Ten blocks of 512 hold the longest case, 4800 samples, with 320 samples of response
        // after it.
        constexpr int total = 5120;
        std::vector<float> impulse (total, 0.0f);
        impulse[0] = 1.0f;
        const auto response = filteredFirstChannel (host, impulse);
        std::vector<float> output;

        // Feeding 512-sample blocks makes the delay span several process calls, so the ring must
        // carry the signal from block to block.
        for (int start = 0; start < total; start += 512)
        {
            auto buffer = onFirstChannel ({ impulse.begin() + start, impulse.begin() + start + 512 });
            host.process (buffer);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }

        std::vector<float> expected (total, 0.0f);
        // The expectation is the filtered response shifted right by the delay, with zeros before
        // it and its tail past total dropped. For 4800 samples, expected[4800..5119] is
        // response[0..319].
        std::copy (response.begin(), response.end() - c.samples, expected.begin() + c.samples);
        EXPECT_TRUE (samplesMatch (output.data(), expected.data(), total, 1.0e-6f)) << c.milliseconds << " ms at " << c.rate;
        // Exact equality at the shifted index checks that the response's first sample arrives
        // unchanged on that very sample.
        EXPECT_EQ (output[static_cast<size_t> (c.samples)], response[0]) << c.milliseconds << " ms at " << c.rate;
    }
}

TEST (ManualMix, PanSplitsLinearly)
{
    struct Case { float pan; float left; float right; };
    // The pan is linear. With pan01 = (pan + 1) / 2, left is 1 - pan01 and right is pan01, so 0.5
    // gives 0.25 and 0.75, and the centre gives 0.5 on each side.
    const Case cases[] = { { -1.0f, 1.0f, 0.0f }, { 0.0f, 0.5f, 0.5f }, { 1.0f, 0.0f, 1.0f }, { 0.5f, 0.25f, 0.75f } };

    for (const auto& c : cases)
    {
        Host host;
        soloFirstChannel (host);
        host.set ("outputMode", Host::stereo);
        host.set ("pan0", c.pan);

        const auto input = noiseSamples (512, 2);
        auto buffer = onFirstChannel (input);
        host.process (buffer);
        const auto filtered = filteredFirstChannel (host, input);

        EXPECT_TRUE (samplesMatch (buffer.getReadPointer (0), scaled (filtered, c.left).data(), 512, 1.0e-6f)) << "pan " << c.pan;
        EXPECT_TRUE (samplesMatch (buffer.getReadPointer (1), scaled (filtered, c.right).data(), 512, 1.0e-6f)) << "pan " << c.pan;
    }
}

TEST (ManualMix, InvertFlipsThePolarity)
{
    Host host;
    soloFirstChannel (host);
    host.set ("inv0", 1.0f);

    const auto input = noiseSamples (256, 3);
    auto buffer = onFirstChannel (input);
    host.process (buffer);

    // The output must be the filtered input with every sample negated.
    EXPECT_TRUE (samplesMatch (buffer.getReadPointer (0), scaled (filteredFirstChannel (host, input), -1.0f).data(), 256, 1.0e-6f));
}

TEST (ManualMix, StringNormalisationDividesByTheRootOfUnmutedRows)
{
    struct Case { bool blend; int unmutedRows; float factor; };
    // With blend on, the factor is 1 / sqrt(unmuted rows): 4 rows give 0.5 and 2 rows give about
    // 0.707. With blend off, it stays 1 whatever the row count.
    const Case cases[] = { { true, 4, 0.5f }, { true, 1, 1.0f }, { true, 2, 1.0f / std::sqrt (2.0f) }, { false, 4, 1.0f } };

    for (const auto& c : cases)
    {
        Host host;
        host.setTransparentMix();
        host.setForChannels ("muted", 0, numBusChannels, 1.0f);
        host.set ("blendMode", c.blend ? 1.0f : 0.0f);

        for (int r = 0; r < c.unmutedRows; ++r)
            host.set ("muted" + juce::String (r * 8), 0.0f);

        // String 1's rows arrive on bus channels 0 to 7.
        const auto input = noiseSamples (256, 4);
        auto buffer = makeBuffer (256, [&] (int ch, int n) { return ch < 8 ? input[static_cast<size_t> (n)] : 0.0f; });
        host.process (buffer);
        const auto expected = scaled (filteredFirstChannel (host, input), c.factor);

        // Each unmuted row is read on channel r * 8 and must equal the filtered noise times the
        // case's factor.
        for (int r = 0; r < c.unmutedRows; ++r)
            EXPECT_TRUE (samplesMatch (buffer.getReadPointer (r * 8), expected.data(), 256, 1.0e-6f))
                << c.unmutedRows << " rows, blend " << c.blend << ", row " << r;
    }
}

TEST (ManualMix, StereoSumFollowsTheFormulaSampleBySample)
{
    // 4 strings by 3 rows, each channel with its own volume, pan and delay, one muted; the
    // string normalisation, the row compensation and the output gain on; blocks that the
    // delays reach across.
    constexpr int strings = 4, rows = 3, active = strings * rows, blockSize = 128, numBlocks = 4;
    // Channel 5 is string 1 (5 % 4), row 1 (5 / 4), so only string 1 is left with two unmuted
    // rows.
    constexpr int mutedChannel = 5;
    Host host (48000.0, blockSize);
    host.setTransparentMix();
    host.setGrid (strings, rows);
    host.set ("outputMode", Host::stereo);
    host.set ("blendMode", 1.0f);
    host.set ("volumeComp", 1.0f);
    host.set ("outVol", -6.0f);
    host.set ("muted" + juce::String (mutedChannel), 1.0f);

    for (int i = 0; i < active; ++i)
    {
        // Volumes run from 0.2 to 0.75 and pans from -1 to about 0.83. Delays run from 0 to 5.5
        // ms, which is up to 264 samples at 48 kHz, more than two blocks of 128.
        host.set ("volume" + juce::String (i), 0.2f + 0.05f * static_cast<float> (i));
        host.set ("pan" + juce::String (i), -1.0f + static_cast<float> (i) / 6.0f);
        host.set ("delay" + juce::String (i), 0.5f * static_cast<float> (i));
    }

    // Reads back the values the parameters store, so the formula uses what the processor sees
    // after any range or step limits, not the numbers passed to set.
    const auto raw = [&host] (const juce::String& id) { return host.processor.apvts.getRawParameterValue (id)->load(); };
    const auto inputs = noiseBuffer (blockSize * numBlocks, 0.5f, 12);
    std::vector<std::vector<float>> filtered;

    for (int j = 0; j < active; ++j)
    {
        filtered.emplace_back (inputs.getReadPointer (j), inputs.getReadPointer (j) + blockSize * numBlocks);
        ReferenceFilters (host.processor).process (filtered.back().data(), blockSize * numBlocks);
    }

    // The formula, sample by sample.
    const auto outputGain = juce::Decibels::decibelsToGain (raw ("outVol"));
    std::vector<float> left (blockSize * numBlocks, 0.0f), right (blockSize * numBlocks, 0.0f);

    for (int i = 0; i < active; ++i)
    {
        if (i == mutedChannel)
            continue;

        const auto string = i % strings, row = i / strings;
        // String 1's channels divide by sqrt(2) and every other string's by sqrt(3).
        const auto unmutedRows = (string == mutedChannel % strings) ? rows - 1 : rows;
        // The row factor is 1.2 for row 0, 1.1 for row 1 and 1.0 for row 2. Channel 6 (string 2,
        // row 1, volume 0.5) gets 0.5 / sqrt(3) * 1.1, about 0.318.
        const auto gain = raw ("volume" + juce::String (i)) / std::sqrt (static_cast<float> (unmutedRows))
                          * (1.0f + 0.1f * static_cast<float> (rows - 1 - row));
        const auto pan01 = (raw ("pan" + juce::String (i)) + 1.0f) / 2.0f;
        // Channel 3 at 1.5 ms gives 1.5 * 0.001 * 48000 = 72 samples.
        const auto delay = static_cast<int> (std::round (raw ("delay" + juce::String (i)) * 0.001 * 48000.0));
        const auto& x = filtered[static_cast<size_t> (busChannelOf (i, strings, rows))];

        // Starting at n = delay leaves the first delay samples at zero, matching rings that start
        // empty.
        for (int n = delay; n < blockSize * numBlocks; ++n)
        {
            left[static_cast<size_t> (n)] += x[static_cast<size_t> (n - delay)] * gain * (1.0f - pan01);
            right[static_cast<size_t> (n)] += x[static_cast<size_t> (n - delay)] * gain * pan01;
        }
    }

    for (int b = 0; b < numBlocks; ++b)
    {
        // Each block is a new buffer holding that block's slice of every input channel, so only
        // the processor's own state links one block to the next.
        auto buffer = makeBuffer (blockSize, [&] (int ch, int n) { return inputs.getSample (ch, b * blockSize + n); });
        host.process (buffer);

        for (int side = 0; side < 2; ++side)
        {
            const auto& sum = side == 0 ? left : right;
            std::vector<float> expected (blockSize);

            for (int n = 0; n < blockSize; ++n)
                expected[static_cast<size_t> (n)] = sum[static_cast<size_t> (b * blockSize + n)] * outputGain;

            // The tolerance is looser than the single-channel tests because up to eleven scaled
            // terms are summed per sample.
            EXPECT_TRUE (samplesMatch (buffer.getReadPointer (side), expected.data(), blockSize, 1.0e-5f)) << "block " << b << ", side " << side;
        }
    }
}

TEST (ManualMix, OneChannelPerStringWritesStringsClearsTheRestOfTheGridAndKeepsTheRest)
{
    Host host;
    host.setTransparentMix();
    host.setGrid (6, 8);
    host.set ("outputMode", Host::oneChannelPerString);

    // A per-channel constant and a per-channel frequency keep every input distinct, so a channel
    // routed to the wrong place cannot match by chance.
    const auto input = makeBuffer (128, [] (int ch, int n) { return distinctConstant (ch) * std::cos (0.05f * static_cast<float> (n * (ch + 1))); });
    auto buffer = input;
    host.process (buffer);

    for (int s = 0; s < 6; ++s)
    {
        std::vector<float> expected (128, 0.0f);

        for (int r = 0; r < 8; ++r)
        {
            // Rows of string s arrive on bus channels s * 8 to s * 8 + 7, and their filtered sum
            // is expected on output channel s.
            const auto bus = s * 8 + r;
            std::vector<float> row (input.getReadPointer (bus), input.getReadPointer (bus) + 128);
            ReferenceFilters filters (host.processor);
            filters.process (row.data(), 128);

            for (size_t n = 0; n < 128; ++n)
                expected[n] += row[n];
        }

        EXPECT_TRUE (samplesMatch (buffer.getReadPointer (s), expected.data(), 128, 1.0e-5f)) << "string " << s;
    }

    // The rest of the 48 grid channels must be cleared, while channels 48 and up must pass through
    // bit for bit, hence the zero tolerance.
    for (int ch = 6; ch < 48; ++ch)
        EXPECT_EQ (peakOf (buffer.getReadPointer (ch), 128), 0.0f) << ch;

    for (int ch = 48; ch < numBusChannels; ++ch)
        EXPECT_TRUE (samplesMatch (buffer.getReadPointer (ch), input.getReadPointer (ch), 128, 0.0f)) << ch;
}

TEST (ManualMix, StereoWithOnePickupWritesBothSidesAndClearsNothing)
{
    Host host;
    soloFirstChannel (host);
    host.setGrid (1, 1);
    host.set ("outputMode", Host::stereo);

    const auto input = makeBuffer (128, [] (int ch, int n) { return distinctConstant (ch) * std::sin (0.1f * static_cast<float> (n)); });
    auto buffer = input;
    host.process (buffer);

    std::vector<float> channel0 (input.getReadPointer (0), input.getReadPointer (0) + 128);
    // A centred pan puts half the filtered channel on each side, and channels from 2 upward must
    // come out exactly as they went in.
    const auto half = scaled (filteredFirstChannel (host, channel0), 0.5f);
    EXPECT_TRUE (samplesMatch (buffer.getReadPointer (0), half.data(), 128, 1.0e-6f));
    EXPECT_TRUE (samplesMatch (buffer.getReadPointer (1), half.data(), 128, 1.0e-6f));

    for (int ch = 2; ch < numBusChannels; ++ch)
        EXPECT_TRUE (samplesMatch (buffer.getReadPointer (ch), input.getReadPointer (ch), 128, 0.0f)) << ch;
}

TEST (ManualMix, MutedChannelKeepsItsDelayLineUntilUnmuted)
{
    // 10 ms is 480 samples: an impulse that enters 256 samples before the mute is due 224
    // samples after the unmute, however long the mute lasts.
    Host host (48000.0, 256);
    soloFirstChannel (host);
    host.setGrid (1, 1);
    host.set ("delay0", 10.0f);

    std::vector<float> impulse (256, 0.0f);
    impulse[0] = 1.0f;
    auto buffer = onFirstChannel (impulse);
    host.process (buffer);
    host.set ("muted0", 1.0f);

    for (int b = 0; b < 5; ++b)
    {
        // Noise on every channel during the mute must not reach channel 0's ring, or it would
        // appear in the block after the unmute.
        buffer = noiseBuffer (256, 0.5f, static_cast<unsigned int> (b));
        host.process (buffer);
    }

    host.set ("muted0", 0.0f);
    buffer = onFirstChannel (std::vector<float> (256, 0.0f));
    host.process (buffer);

    const auto response = filteredFirstChannel (host, impulse);
    // 480 - 256 = 224, so the first 224 samples of the block after the unmute stay silent, and the
    // remaining 32 carry the response's start.
    EXPECT_EQ (peakOf (buffer.getReadPointer (0), 224), 0.0f);
    EXPECT_TRUE (samplesMatch (buffer.getReadPointer (0) + 224, response.data(), 32, 1.0e-6f));
}

TEST (ManualMix, AMutedChannelsRingAndNoiseReductionStandStill)
{
    // The stage alone: 1 string by 2 rows, both channels denoised and delayed by 10 ms.
    constexpr int blockSize = 256;
    Processing::ManualMix mix;
    mix.prepare (48000.0, blockSize, numBusChannels);
    Processing::NoiseReduction noiseReduction;
    noiseReduction.prepare (numBusChannels, blockSize);

    Processing::BlockValues block;
    block.numSamples = blockSize;
    block.stringCount = 1;
    block.rowCount = 2;
    block.activeChannelCount = 2;
    block.numOutputChannels = 2;
    block.denoise = true;
    block.sampleRate = 48000.0;

    Processing::ManualMix::ChannelTable values;
    // Both channels get the same settings, 10 ms among them, as the comment above states.
    values[0] = { false, 1.0f, 0.0f, 10.0f, false };
    values[1] = values[0];

    auto buffer = noiseBuffer (blockSize, 0.5f, 3);
    Processing::MixInputs inputs;
    inputs.rowGains.fill (1.0f);

    const auto processBlock = [&] {
        // Each call processes a copy of the same noise, and inputs.channels are pointed into that
        // copy again because every copy is new.
        auto copy = buffer;
        for (int c = 0; c < block.activeChannelCount; ++c)
            inputs.channels[static_cast<size_t> (c)] = copy.getWritePointer (c);
        mix.process (copy, block, inputs, values, noiseReduction);
    };

    processBlock();
    // One block advances the ring to 256, short of the 481-sample length, so it has not wrapped.
    EXPECT_EQ (mix.delayRings().writePosition (0), blockSize);

    values[0].muted = true;
    // The snapshots are taken right after muting and before any muted block runs.
    const auto mutedState = noiseReduction.state (0);
    const auto mutedRing = mix.delayRings().ring (0);

    for (int b = 0; b < 5; ++b)
        processBlock();

    EXPECT_EQ (mix.delayRings().writePosition (0), blockSize);
    EXPECT_EQ (mix.delayRings().ring (0), mutedRing);
    EXPECT_TRUE (noiseReduction.state (0) == mutedState);
    // The unmuted ring has taken six blocks: 1536 % 481 = 93.
    EXPECT_EQ (mix.delayRings().writePosition (1), 6 * blockSize % (mix.delayRings().maxDelaySamples() + 1)) << "the unmuted one goes on";
}
