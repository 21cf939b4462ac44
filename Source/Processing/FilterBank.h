#pragma once

#include "ProcessingLimits.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace Processing
{
/** The filter values of a block: the high-pass cutoff, the low-pass cutoff and its quality. */
struct FilterValues
{
    float highPassFrequency = 20.0f;
    float lowPassFrequency = 20000.0f;
    float q = 1.0f;
};

/** The filter bank: a high-pass then a low-pass per active bus channel, all filters of a bank
    with the same coefficients, run in SIMD lanes that keep the filter state per group of
    channels; and the input meters' measurement, the level of each filtered channel's block. */
class FilterBank
{
public:
    using Bank = std::vector<juce::dsp::IIR::Filter<float>>;

    /** Sizes the banks for numChannels bus channels, clears every filter and computes the
        coefficients for the values at this rate. */
    void prepare (double rate, int samplesPerBlock, int numChannels, const FilterValues& values);

    /** Brings the banks to count filters, restarting every filter when the count changes, and
        their coefficients to the values; computes only what changed. Audio thread. */
    void follow (int count, const FilterValues& values, double rate, int blockSize);

    /** Filters the first activeChannelCount channels in place and measures them. */
    void process (juce::AudioBuffer<float>& buffer, int activeChannelCount, int numSamples);

    /** The level in dB of each of the first count channels' last filtered block. */
    void inputLevels (int count, int numSamples, float* decibels) const;

    /** The cutoff the filters use for a requested one: the coefficient formulas need it below
        half the sample rate, which the highest cutoffs pass at rates under 40 kHz. */
    static float limitCutoff (float frequency, double rate);

    /** The banks hold the coefficients, one object per filter. */
    const Bank& highPassBank() const { return highPassFilters; }
    const Bank& lowPassBank() const { return lowPassFilters; }

    /** Whether the lanes run two groups per vector; preparation chooses what the processor has. */
    void useWideLanes (bool use) { wideLanes = use; }

private:
    void updateCoefficients (const FilterValues& values, double rate);
    void resetFilterStates (double rate, int samplesPerBlock);
    void refreshAllCoefficients (const FilterValues& values, double rate);
    bool updateHighPassValues (double rate, float frequency);
    bool updateLowPassValues (double rate, float frequency, float q);
    static void assignToBank (Bank& bank, const std::array<float, 6>& values, ChannelLanes::BiquadCoefficients& laneCoefficients);

    void filterLaneBatch (float* const* channels, int firstChannel, int numChannels, int startSample, int numSamples);
    void silenceNonFiniteFilterLanes (float* const* channels, int group, int activeChannelCount, int numSamples);
    ChannelLanes::LaneChannels laneChannels (float* const* channels, int numChannels, int startSample);

    Bank highPassFilters, lowPassFilters;
    FilterValues last { 20.0f, 20000.0f, 1.0f };
    std::array<float, 6> highPassValues { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    std::array<float, 6> lowPassValues { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    ChannelLanes::BiquadCoefficients highPassLaneCoefficients, lowPassLaneCoefficients;
    std::vector<ChannelLanes::CascadeState> filterLaneStates;
    bool wideLanes = false;

    // A longer block is filtered in slices of blockCapacity samples.
    int blockCapacity = 1;

    // Filled by the filters: per bus channel, the sum of squares of its filtered block.
    std::array<ChannelLanes::Lanes, (maxBusChannels + ChannelLanes::width - 1) / ChannelLanes::width> inputSumsOfSquares {};

    // What the lanes of a group without a channel read, and where they write.
    std::vector<float> silentLane, discardedLane;
};
} // namespace Processing
