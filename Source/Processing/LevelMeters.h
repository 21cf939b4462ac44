#pragma once

#include "ProcessingLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace Processing
{
/** The ballistics of 64 level meters, each a smoother that the audio thread advances beside
    the value in dB that the editor polls: a rise shows at once, a fall ramps down linearly. */
class LevelMeters
{
public:
    /** Every meter at the floor, with a ramp of half a second at this rate. */
    void reset (double rate);

    /** Meters a block of numSamples samples measured at the given level in dB. Audio thread. */
    void update (int index, float measuredDb, int numSamples);

    /** Meters the first count channels of the buffer; those from firstSilent on are known to be
        silent and are not read. */
    void meterChannels (const juce::AudioBuffer<float>& buffer, int count, int firstSilent, int numSamples);

    /** The published level in dB, from any thread. */
    float level (int index) const { return entries[static_cast<size_t> (index)].published.load (std::memory_order_relaxed); }

private:
    struct Entry
    {
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
        std::atomic<float> published { levelFloorDb };
    };

    std::array<Entry, maxBusChannels> entries;
};
} // namespace Processing
