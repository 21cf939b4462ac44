#include "LevelMeters.h"

namespace Processing
{
namespace
{
constexpr double levelRampSeconds = 0.5;

float rootMeanSquare (const float* samples, int numSamples)
{
    if (numSamples <= 0)
        return 0.0f;

    // Partial sums in lanes: one running sum would serialise every addition.
    using ChannelLanes::Lanes;
    constexpr int numSums = 4;
    constexpr int step = numSums * laneWidth;
    std::array<Lanes, numSums> sums {};
    int n = 0;

    for (; n + step <= numSamples; n += step)
    {
        ChannelLanes::forEachIndex<numSums> ([&] (auto k) {
            const auto x = ChannelLanes::loadUnaligned (samples + n + static_cast<int> (k) * laneWidth);
            sums[k] += x * x;
        });
    }

    auto sum = static_cast<double> (((sums[0] + sums[1]) + (sums[2] + sums[3])).sum());

    for (; n < numSamples; ++n)
        sum += static_cast<double> (samples[n] * samples[n]);

    return static_cast<float> (std::sqrt (sum / numSamples));
}
} // namespace

void LevelMeters::reset (double rate)
{
    for (auto& entry : entries)
    {
        entry.smoother.reset (rate, levelRampSeconds);
        entry.smoother.setCurrentAndTargetValue (levelFloorDb);
        entry.published.store (levelFloorDb);
    }
}

void LevelMeters::update (int index, float measuredDb, int numSamples)
{
    auto& entry = entries[static_cast<size_t> (index)];
    entry.smoother.skip (numSamples);

    if (measuredDb < entry.smoother.getCurrentValue())
        entry.smoother.setTargetValue (measuredDb);
    else
        entry.smoother.setCurrentAndTargetValue (measuredDb);

    // Each meter value stands alone, so the editor needs no ordering with anything else; a
    // sequentially consistent store would fence the audio thread once per meter.
    entry.published.store (entry.smoother.getCurrentValue(), std::memory_order_relaxed);
}

void LevelMeters::meterChannels (const juce::AudioBuffer<float>& buffer, int count, int firstSilent, int numSamples)
{
    // A channel known to be silent has an RMS of 0 without reading it.
    for (int o = 0; o < count; ++o)
        update (o,
                o < firstSilent ? juce::Decibels::gainToDecibels (rootMeanSquare (buffer.getReadPointer (o), numSamples), levelFloorDb)
                                : levelFloorDb,
                numSamples);
}
} // namespace Processing
