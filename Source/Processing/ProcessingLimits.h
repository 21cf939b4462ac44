#pragma once

#include "ChannelLanes.h"

#include <algorithm>
#include <cmath>

/** The stages of the audio path, which the processor composes and calls in order. */
namespace Processing
{
constexpr int maxBusChannels = 64;
constexpr int maxStrings = 10;
constexpr int maxRows = 8;

/** Strings 9 and 10 have no per-string parameters. */
constexpr int numStringParameterSets = 8;

constexpr int stereoChannelCount = 2;
constexpr float levelFloorDb = -100.0f;

constexpr int laneWidth = static_cast<int> (ChannelLanes::width);

/** The groups of lanes that hold numChannels channels. */
inline int groupsFor (int numChannels)
{
    return (numChannels + laneWidth - 1) / laneWidth;
}

/** Replaces every sample that is not a finite number by 0; returns the sum of squares. */
inline float silenceNonFiniteSamples (float* samples, int numSamples)
{
    auto sumOfSquares = 0.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        if (! std::isfinite (samples[n]))
            samples[n] = 0.0f;

        sumOfSquares += samples[n] * samples[n];
    }

    return sumOfSquares;
}

// log10 (e), to take the natural logarithm to decibels.
constexpr float log10OfE = 0.434294481903251828f;
} // namespace Processing
