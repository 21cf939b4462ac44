#pragma once

#include <cstddef>
#include <vector>

namespace Processing
{
/** One delay ring per channel, long enough for the longest delay (100 ms), with its write
    position; the manual mix reads each channel's delayed samples from it. */
class DelayRings
{
public:
    /** numChannels rings of silence for this rate, each written from its start. */
    void prepare (double rate, int numChannels);

    /** The delay in samples for one in milliseconds at this rate, within 0 to maxDelaySamples. */
    int delaySamplesFor (float milliseconds, double rate) const;

    /** The samples of a slice delayed by delay samples: the ring's older samples, then the
        slice's own. Points into the ring or the slice where it can, else into scratch, which
        holds numSamples samples. The ring is written afterwards, by write. */
    const float* delayed (int channel, int delay, const float* samples, int numSamples, float* scratch) const;

    /** Appends a slice to the channel's ring. */
    void write (int channel, const float* samples, int numSamples);

    /** The longest delay in samples: a ring holds one sample more. */
    int maxDelaySamples() const { return delayLineLength; }

    int numRings() const { return static_cast<int> (rings.size()); }
    const std::vector<float>& ring (int channel) const { return rings[static_cast<size_t> (channel)]; }
    int writePosition (int channel) const { return writePositions[static_cast<size_t> (channel)]; }

private:
    std::vector<std::vector<float>> rings;
    std::vector<int> writePositions;
    int delayLineLength = 0;
};
} // namespace Processing
