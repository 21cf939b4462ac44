/*
 * Keeps, for each input channel, a ring of its newest samples, which the audio thread appends to
 * through push (or through feed, which slices the block into the scratch) and the message thread
 * copies out through pull. The counter sequence works as a seqlock: clear and push make it odd
 * before writing and even again after, and copySnapshot discards any copy during which it was odd
 * or changed. The flag ready marks new data; pull consumes it and raises it again when every
 * attempt overlapped an append. prepare sizes the scratch, so feed does nothing until it has run.
 */
#include "SpectrumFeed.h"

namespace Processing
{
namespace
{
// An append writes at most one block, so a pull that keeps overlapping appends
// gives up after a few attempts and leaves the data flagged for the next pull.
constexpr int pullAttempts = 4;

int nextRingIndex (int index)
{
    // Wraps to slot 0 after the last slot, as 2047 becomes 0.
    return (index + 1) % SpectrumFeed::ringSize;
}
} // namespace

SpectrumFeed::SpectrumFeed (const std::atomic<bool>& editorOpenFlag)
    : editorOpen (editorOpenFlag)
{
    clear();
}

void SpectrumFeed::prepare (double rate, int numInputChannels, int numScratchChannels, int samplesPerBlock)
{
    sampleRate = static_cast<float> (rate);
    // Held to the number of rings, so a pull never reads a channel that has no ring.
    numChannelsToPull = std::min (numInputChannels, maxBusChannels);
    clear();
    scratch.setSize (numScratchChannels, samplesPerBlock, false, true, false);
    scratch.clear();
}

void SpectrumFeed::setEnabled (bool shouldBeEnabled)
{
    enabled.store (shouldBeEnabled, std::memory_order_release);
}

void SpectrumFeed::clear()
{
    // An odd count marks a write in progress; the release fence keeps this increment ahead of the
    // stores below.
    sequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (size_t c = 0; c < rings.size(); ++c)
    {
        writePositions[c].store (0, std::memory_order_relaxed);
        for (auto& sample : rings[c])
            sample.store (0.0f, std::memory_order_relaxed);
    }

    // Even again; the release orders the stores before it for a reader that acquires the count.
    sequence.fetch_add (1, std::memory_order_release);
    ready.store (false);
}

// Copies the unfiltered active channels through the prepared scratch buffer. A host block
// longer than prepared goes through in scratch-sized slices, so the scratch is never written
// past its end.
void SpectrumFeed::feed (const juce::AudioBuffer<float>& buffer, int activeChannelCount)
{
    if (! enabled.load())
        return;

    const int capacity = scratch.getNumSamples();
    const int channels = std::min (activeChannelCount, scratch.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    // With no capacity the length would stay 0 and start would never advance.
    if (capacity == 0)
        return;

    int start = 0;
    do
    {
        const int length = std::min (capacity, numSamples - start);
        for (int c = 0; c < channels; ++c)
            scratch.copyFrom (c, 0, buffer, c, start, length);

        push (scratch, length);
        start += length;
    } while (start < numSamples);
}

void SpectrumFeed::push (const juce::AudioBuffer<float>& source, int numSamples)
{
    if (! editorOpen.load (std::memory_order_acquire))
        return;

    const int channels = std::min (source.getNumChannels(), maxBusChannels);

    sequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int c = 0; c < channels; ++c)
    {
        auto& ring = rings[static_cast<size_t> (c)];
        auto& writePos = writePositions[static_cast<size_t> (c)];
        const auto* samples = source.getReadPointer (c);
        // The position carries over between appends: from 2040, sixteen samples end at slot 8.
        int k = writePos.load (std::memory_order_relaxed);

        for (int n = 0; n < numSamples; ++n)
        {
            ring[static_cast<size_t> (k)].store (samples[n], std::memory_order_relaxed);
            k = nextRingIndex (k);
        }

        writePos.store (k, std::memory_order_relaxed);
    }

    sequence.fetch_add (1, std::memory_order_release);
    ready.store (true, std::memory_order_release);
}

bool SpectrumFeed::copySnapshot (juce::AudioBuffer<float>& destination, int channels) const
{
    const auto before = sequence.load (std::memory_order_acquire);
    // An odd count means an append or clear is under way, so any copy would be torn.
    if ((before & 1u) != 0)
        return false;

    for (int c = 0; c < channels; ++c)
    {
        const auto& ring = rings[static_cast<size_t> (c)];
        auto* out = destination.getWritePointer (c);
        // The write position holds the oldest sample, so reading ringSize slots from it gives
        // oldest first.
        int k = writePositions[static_cast<size_t> (c)].load (std::memory_order_relaxed);

        for (int i = 0; i < ringSize; ++i)
        {
            out[i] = ring[static_cast<size_t> (k)].load (std::memory_order_relaxed);
            k = nextRingIndex (k);
        }
    }

    // The fence keeps the relaxed loads ahead of the re-check; an unchanged count means no write
    // overlapped the copy.
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (std::memory_order_relaxed) == before;
}

bool SpectrumFeed::pull (juce::AudioBuffer<float>& destination, double& sampleRateOut)
{
    if (! editorOpen.load (std::memory_order_acquire))
        return false;

    // Consuming the flag makes a second pull without new data return false.
    if (! ready.exchange (false, std::memory_order_acq_rel))
        return false;

    destination.setSize (numChannelsToPull, ringSize, false, false, true);
    sampleRateOut = static_cast<double> (sampleRate);

    for (int attempt = 0; attempt < pullAttempts; ++attempt)
        if (copySnapshot (destination, numChannelsToPull))
            return true;

    // Raised again so that the next pull retries the copy.
    ready.store (true, std::memory_order_release);
    return false;
}
} // namespace Processing
