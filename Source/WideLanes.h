#pragma once

#include "ChannelLanes.h"

/** The filter cascade of ChannelLanes, run over two groups of lanes per vector where the
    processor has vectors twice as wide. The recursions are latency-bound, so twice the channels
    per instruction take about half the time; the operations and their order are those of
    ChannelLanes::processCascade, so every channel's output is the same to the bit.
*/
namespace WideLanes
{
/** Whether this build and this processor can run processCascade. Reads the processor's
    features the first time: call it away from the audio thread. */
bool isAvailable();

/** Most groups processCascade takes at once. */
constexpr int maxGroups = 4;

/** As ChannelLanes::processCascade for numGroups groups, an even number from 2 to maxGroups,
    each with its state and sum of squares. Only call it when isAvailable(). */
void processCascade (const ChannelLanes::LaneChannels* groups,
                     int numGroups,
                     int numSamples,
                     ChannelLanes::CascadeState* states,
                     const ChannelLanes::BiquadCoefficients& first,
                     const ChannelLanes::BiquadCoefficients& second,
                     ChannelLanes::Lanes* sumsOfSquares) noexcept;
} // namespace WideLanes
