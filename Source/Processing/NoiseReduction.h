#pragma once

#include "ProcessingLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Processing
{
/** The level-dependent noise reduction of each internal channel, whose state both mixes share:
    a 32-sample moving average, an envelope follower and the crossfade between them. The
    readable one-sample steps stand beside the fast form that runs several channels in lanes,
    which is tested against them. */
class NoiseReduction
{
public:
    static constexpr int maLength = 32;

    /** The most channels reduceNoiseInLanes takes at once. */
    static constexpr int maxChannelsAtOnce = 4 * laneWidth;

    /** Clears the state of numChannels channels; slices may hold up to samplesPerBlock samples. */
    void prepare (int numChannels, int samplesPerBlock);

    // The readable form, one sample of one channel at a time.
    float processMovingAverage (int channel, float x);
    float updateEnvelope (int channel, float x);
    float computeMix (float level) const;

    /** computeMix's result, without the logarithm where the weight is 0 or 1. */
    float computeMixFast (float level) const;

    /** The noise-reduced value of one sample, for a mix that goes sample by sample. */
    float reduceNoise (int channel, float x);

    /** The noise-reduced values of a slice of up to maxChannelsAtOnce channels, in place. */
    void reduceNoiseInLanes (const int* channels, float* const* samples, int numChannels, int numSamples);

    /** computeMix of count levels at once, with a logarithm that the compiler vectorises; each
        weight lies within 1e-6 of computeMix's. */
    static void computeMixes (const float* levels, float* weights, int count);

    /** What a channel carries from sample to sample. */
    struct ChannelState
    {
        std::array<float, 64> window;
        float sum;
        int index;
        float envelope;

        bool operator== (const ChannelState& other) const
        {
            return window == other.window && juce::exactlyEqual (sum, other.sum) && index == other.index
                   && juce::exactlyEqual (envelope, other.envelope);
        }
    };

    ChannelState state (int channel) const;

private:
    /** State of one group of lanes while a slice runs through them; each lane's window is
        rotated so that the lanes share one slot index. */
    struct LaneState
    {
        ChannelLanes::Lanes sum {}, level {};
        std::array<ChannelLanes::Lanes, maLength> window {};
    };

    /** Running sums and levels of up to maLength samples of some runs, with the extremes of the
        levels, for the crossfade that follows the recursions. */
    template <size_t numRuns>
    struct Chunk
    {
        std::array<std::array<ChannelLanes::Lanes, maLength>, numRuns> sums, levels;
        ChannelLanes::Lanes lowestLevel, highestLevel;
    };

    void loadLanes (const int* channels, int numChannels, LaneState& laneState) const;
    void storeLanes (const int* channels, int numChannels, const LaneState& laneState, int numSamples);
    void silenceNonFiniteLanes (const int* channels, float* const* samples, int numChannels, ChannelLanes::Lanes::vMaskType finite, int numSamples);

    /** Returns whether any sample of the runs changed: a loud stretch passes unchanged. */
    template <size_t numRuns>
    bool reduceNoiseInRuns (ChannelLanes::Lanes* const* runs, LaneState* states, int numSamples) const;

    template <size_t numRuns>
    static void runRecursions (const ChannelLanes::Lanes* const* runs,
                               LaneState* states,
                               std::array<ChannelLanes::Lanes, numRuns>& sum,
                               std::array<ChannelLanes::Lanes, numRuns>& level,
                               int start,
                               int length,
                               Chunk<numRuns>& chunk);
    template <size_t numRuns>
    static bool crossfadeChunk (ChannelLanes::Lanes* const* runs, Chunk<numRuns>& chunk, int start, int length);

    std::vector<std::array<float, 64>> maWindow;
    std::vector<float> maSum;
    std::vector<int> maIndex;
    std::vector<float> envelope;

    // The lanes of a slice, interleaved: one run of blockCapacity vectors per group.
    int blockCapacity = 1;
    std::vector<ChannelLanes::Lanes> laneScratch;
};
} // namespace Processing
