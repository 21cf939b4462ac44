/*
 * Tests the spectrum handoff from the audio side to the editor. pushSpectrumData appends one block
 * of 64 channels to a ring of spectrumSize samples per channel, and pullSpectrumData copies the
 * ring out oldest first together with the sample rate, returning true only once for each new push.
 * The fixture prepares at 48 kHz and marks the editor open, since a push without an editor stores
 * nothing. Every sample is encoded from its block, channel and index, so a test can tell exactly
 * which sample landed where, and the concurrency test uses that to catch a pull that mixed two
 * writes.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr int ringSize = HalvoraAudioProcessor::spectrumSize;

// Sample n of channel c in block b carries a value unique to all three.
float encodedSample (int block, int channel, int n) { return static_cast<float> (1 + (block * 64 + channel) * 4096 + n); }

// Example: block 1, channel 5, sample 0 encodes as 1 + 69 * 4096 = 282625. Samples below 4096 keep
// codes distinct, and the largest code used here is 786432, well below 2^24, so a float holds each
// one exactly.
juce::AudioBuffer<float> encodedBlock (int block, int numSamples)
{
    juce::AudioBuffer<float> buffer (64, numSamples);
    for (int c = 0; c < 64; ++c)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (c, n, encodedSample (block, c, n));
    return buffer;
}

class SpectrumFeed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Preparation sets the rate that a pull reports and empties the rings.
        processor.prepareToPlay (48000.0, 512);
        // A test can set isEditorOpen directly to stand in for an open editor.
        processor.isEditorOpen = true;
    }

    // Returns whether fresh data was waiting and, when it was, fills pulled and pulledRate.
    bool pull() { return processor.pullSpectrumData (pulled, pulledRate); }

    HalvoraAudioProcessor processor;
    juce::AudioBuffer<float> pulled;
    double pulledRate = 0.0;
};
} // namespace

TEST_F (SpectrumFeed, StoresNothingWithoutAnEditor)
{
    processor.isEditorOpen = false;
    processor.pushSpectrumData (encodedBlock (0, 512), 512);
    EXPECT_FALSE (pull());

    processor.isEditorOpen = true;
    // Reopening the editor without a new push must still find nothing, which shows the earlier
    // push left no trace at all.
    EXPECT_FALSE (pull()) << "the push without an editor must not have raised the flag";
}

TEST_F (SpectrumFeed, PullsOnceAfterPreparationAndOnlyAfterABlock)
{
    // A freshly prepared processor has nothing to pull until a block arrives.
    EXPECT_FALSE (pull());

    processor.pushSpectrumData (encodedBlock (0, 512), 512);
    EXPECT_TRUE (pull());
    // The first pull consumed the new-data flag, so a second pull without another push fails.
    EXPECT_FALSE (pull());

    EXPECT_EQ (pulled.getNumChannels(), 64);
    EXPECT_EQ (pulled.getNumSamples(), ringSize);
    EXPECT_EQ (pulledRate, 48000.0);
}

TEST_F (SpectrumFeed, OneBlockFollowsZerosOldestFirst)
{
    processor.pushSpectrumData (encodedBlock (0, 512), 512);
    ASSERT_TRUE (pull());

    for (int c : { 0, 17, 63 })
    {
        // The ring starts out zeroed, so one 512-sample block sits at the newest end and
        // everything older is zero.
        for (int i = 0; i < ringSize - 512; ++i)
            ASSERT_EQ (pulled.getSample (c, i), 0.0f) << c << " " << i;
        for (int n = 0; n < 512; ++n)
            ASSERT_EQ (pulled.getSample (c, ringSize - 512 + n), encodedSample (0, c, n)) << c << " " << n;
    }
}

TEST_F (SpectrumFeed, ShortAndLongBlocksAppendExactlyTheirSamples)
{
    processor.pushSpectrumData (encodedBlock (0, 100), 100);
    processor.pushSpectrumData (encodedBlock (1, 4096), 4096);
    processor.pushSpectrumData (encodedBlock (2, 100), 100);
    ASSERT_TRUE (pull());

    // The 4096-sample block wrapped the ring twice, so it left the write
    // position where it was; the last 100 samples follow its newest 1948.
    for (int i = 0; i < ringSize - 100; ++i)
        ASSERT_EQ (pulled.getSample (5, i), encodedSample (1, 5, 4096 - (ringSize - 100) + i)) << i;
    // The newest 100 samples come from block 2, in their original order.
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (pulled.getSample (5, ringSize - 100 + n), encodedSample (2, 5, n)) << n;
}

TEST_F (SpectrumFeed, PreparationEmptiesTheRings)
{
    processor.pushSpectrumData (encodedBlock (0, 512), 512);
    // Re-preparing at another rate must throw away the block pushed before it.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_FALSE (pull());

    processor.pushSpectrumData (encodedBlock (0, 1), 1);
    ASSERT_TRUE (pull());
    EXPECT_EQ (pulledRate, 44100.0);
    // A zero just before the newest sample shows the old 512-sample block was cleared, not merely
    // marked as read.
    EXPECT_EQ (pulled.getSample (3, ringSize - 2), 0.0f);
    EXPECT_EQ (pulled.getSample (3, ringSize - 1), encodedSample (0, 3, 0));
}

TEST_F (SpectrumFeed, BlocksFeedOnlyWhileEnabled)
{
    juce::MidiBuffer midi;
    auto block = encodedBlock (0, 512);
    // processBlock feeds the rings only after setSpectrumEnabled(true), even with the editor open.
    processor.processBlock (block, midi);
    EXPECT_FALSE (pull());

    processor.setSpectrumEnabled (true);
    block = encodedBlock (1, 512);
    processor.processBlock (block, midi);
    ASSERT_TRUE (pull());
    // The newest sample in the ring is the last sample of the block processed while enabled.
    EXPECT_EQ (pulled.getSample (0, ringSize - 1), encodedSample (1, 0, 511));

    processor.setSpectrumEnabled (false);
    block = encodedBlock (2, 512);
    processor.processBlock (block, midi);
    // After disabling, a processed block raises no new-data flag.
    EXPECT_FALSE (pull());
}

TEST_F (SpectrumFeed, BlockLongerThanPreparedIsFedWhole)
{
    processor.setSpectrumEnabled (true);
    juce::MidiBuffer midi;
    auto block = encodedBlock (0, 1500);
    // A 1500-sample block on a processor prepared for 512 must be copied in full rather than cut
    // to the prepared size.
    processor.processBlock (block, midi);

    ASSERT_TRUE (pull());
    for (int n = 0; n < 1500; ++n)
        ASSERT_EQ (pulled.getSample (9, ringSize - 1500 + n), encodedSample (0, 9, n)) << n;
}

TEST (SpectrumFeedConcurrency, PullsNeverShowATornPicture)
{
    constexpr int blockSize = 256;
    // Example: the largest code is 1 + (999 * 64 + 63) * 256 + 255 = 16384000, still below 2^24.
    constexpr int blockNumbers = 1000; // keeps every code exact in a float
    auto code = [] (int block, int channel, int n) {
        return static_cast<float> (1 + ((block % blockNumbers) * 64 + channel) * blockSize + n);
    };
    HalvoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    processor.isEditorOpen = true;

    // running falls when the writer finishes, and readerStopped lets the reader stop the writer
    // once it has found a tear.
    std::atomic<bool> running { true };
    std::atomic<int> blocksPushed { 0 };
    std::atomic<int> goodPulls { 0 };
    std::atomic<bool> readerStopped { false };

    // Bursts of blocks far faster than real time, so that pulls overlap appends, with
    // pauses between them in which a whole pull fits. A pull can take longer than a burst
    // under a thread sanitizer: a pause doubles until pulls get through.
    std::thread audio ([&] {
        using Clock = std::chrono::steady_clock;
        constexpr int blocksPerBurst = 4;
        constexpr int wantedGoodPulls = 10;
        const auto start = Clock::now();
        const auto giveUp = start + std::chrono::seconds (20);
        auto pause = std::chrono::milliseconds (1);
        juce::AudioBuffer<float> block (64, blockSize);

        // The writer stops at the 20-second limit, when the reader stops, or once enough pulls
        // have succeeded.
        for (int b = 0; Clock::now() < giveUp && ! readerStopped; ++b)
        {
            for (int c = 0; c < 64; ++c)
                for (int n = 0; n < blockSize; ++n)
                    block.setSample (c, n, code (b, c, n));
            processor.pushSpectrumData (block, blockSize);
            blocksPushed = b + 1;

            // Inside a burst, blocks follow each other 50 microseconds apart; after every fourth
            // block comes a longer pause.
            if ((b + 1) % blocksPerBurst != 0)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (50));
                continue;
            }

            // Stops only after at least 400 ms and ten complete pulls, so the two threads have
            // really overlapped.
            if (Clock::now() - start > std::chrono::milliseconds (400) && goodPulls >= wantedGoodPulls)
                break;

            const auto pullsBefore = goodPulls.load();
            std::this_thread::sleep_for (pause);

            // The pause runs 1, 2, 4 and so on up to a cap of 64 ms.
            if (goodPulls == pullsBefore)
                pause = std::min (pause * 2, std::chrono::milliseconds (64));
        }
        running = false;
    });

    // Every channel must end on the same block and read back as a run of
    // consecutive whole blocks, after leading zeros while the ring fills.
    auto firstTear = [&] (const juce::AudioBuffer<float>& picture) -> juce::String {
        const auto newest = picture.getSample (0, ringSize - 1);
        // The newest channel-0 sample is code (b, 0, 255) = 1 + (b mod 1000) * 16384 + 255, so
        // subtracting 256 and dividing by 256 and then by 64 recovers b mod 1000. Adding 1000
        // keeps newestBlock - age / blockSize non-negative, so the modulo in code still wraps
        // correctly.
        const int newestBlock = static_cast<int> (newest - 1.0f - (blockSize - 1)) / blockSize / 64 + blockNumbers;

        for (int c = 0; c < 64; ++c)
        {
            for (int i = 0; i < ringSize; ++i)
            {
                // Age 0 is the newest sample at the end of the ring.
                const int age = ringSize - 1 - i;
                const auto value = picture.getSample (c, i);

                // Codes start at 1, so a zero can only be unfilled ring; it is accepted anywhere
                // except inside the newest block.
                if (juce::exactlyEqual (value, 0.0f) && i < ringSize - blockSize)
                    continue;
                // Example: age 300 falls in block newestBlock - 1 at sample 255 - 44 = 211.
                if (! juce::exactlyEqual (value, code (newestBlock - age / blockSize, c, blockSize - 1 - age % blockSize)))
                    return "channel " + juce::String (c) + " index " + juce::String (i);
            }
        }
        return {};
    };

    juce::AudioBuffer<float> pulled;
    double rate = 0.0;
    juce::String tear;

    // The reader pulls as fast as it can until the writer finishes or a tear turns up.
    while (running && tear.isEmpty())
    {
        if (processor.pullSpectrumData (pulled, rate))
        {
            ++goodPulls;
            tear = firstTear (pulled);
        }
    }

    // Stops the writer even when a tear ends the loop early, so join returns promptly.
    readerStopped = true;
    audio.join();
    EXPECT_TRUE (tear.isEmpty()) << tear;
    // Guards against a pass in which nothing was pushed or no pull ever succeeded.
    EXPECT_GT (blocksPushed.load(), 0);
    EXPECT_GT (goodPulls.load(), 0);
}
