#include "DelayRings.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace Processing
{
namespace
{
constexpr double maxDelaySeconds = 0.1;
}

void DelayRings::prepare (double rate, int numChannels)
{
    delayLineLength = static_cast<int> (std::ceil (maxDelaySeconds * rate));

    const auto numRings = static_cast<size_t> (numChannels);
    rings.resize (numRings);

    for (auto& ring : rings)
        ring.assign (static_cast<size_t> (delayLineLength + 1), 0.0f);

    writePositions.assign (numRings, 0);
}

int DelayRings::delaySamplesFor (float milliseconds, double rate) const
{
    const auto samples = std::round (static_cast<double> (milliseconds) * 0.001 * rate);

    // A non-finite delay from a state chunk must not become an index outside the ring.
    if (std::isnan (samples))
        return 0;

    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (delayLineLength), samples));
}

const float* DelayRings::delayed (int channel, int delay, const float* samples, int numSamples, float* scratch) const
{
    if (delay == 0)
        return samples;

    // The first `delay` outputs were written to the ring before this slice, the rest are the
    // slice's own samples.
    const auto index = static_cast<size_t> (channel);
    const auto* ring = rings[index].data();
    const auto ringSize = static_cast<int> (rings[index].size());
    auto readPos = writePositions[index] - delay;

    if (readPos < 0)
        readPos += ringSize;

    const auto fromRing = std::min (delay, numSamples);
    const auto untilWrap = std::min (fromRing, ringSize - readPos);

    if (untilWrap == numSamples)
        return ring + readPos;

    std::copy (ring + readPos, ring + readPos + untilWrap, scratch);
    std::copy (ring, ring + (fromRing - untilWrap), scratch + untilWrap);
    std::copy (samples, samples + (numSamples - fromRing), scratch + fromRing);
    return scratch;
}

void DelayRings::write (int channel, const float* samples, int numSamples)
{
    auto& ring = rings[static_cast<size_t> (channel)];
    auto& writePos = writePositions[static_cast<size_t> (channel)];
    const auto ringSize = static_cast<int> (ring.size());

    // Of a slice longer than the ring only its last ring-full survives.
    const auto skipped = std::max (0, numSamples - ringSize);
    writePos = (writePos + skipped) % ringSize;
    samples += skipped;
    numSamples -= skipped;

    const auto untilWrap = std::min (numSamples, ringSize - writePos);
    std::copy (samples, samples + untilWrap, ring.begin() + writePos);
    std::copy (samples + untilWrap, samples + numSamples, ring.begin());
    writePos = (writePos + numSamples) % ringSize;
}
} // namespace Processing
