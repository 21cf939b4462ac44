#include "FilterBank.h"

#include "FastLogarithm.h"
#include "WideLanes.h"

#include <limits>

namespace Processing
{
namespace
{
// Far enough below half the rate that the bilinear formulas stay well conditioned.
constexpr double maxCutoffFraction = 0.49;

// Groups of lanes run side by side, so that the recursions of one group do not stall the next.
constexpr int filterRunsPerBatch = 2;
constexpr int wideFilterRunsPerBatch = WideLanes::maxGroups;

bool isUsableFilterValue (float value)
{
    return std::isfinite (value) && value > 0.0f;
}

/** The levels in dB of blocks of numSamples samples with the given sums of squares, as
    juce::Decibels::gainToDecibels gives them for their RMS, without a library call each. */
void decibelsOfSumsOfSquares (const float* sumsOfSquares, int count, int numSamples, float* decibels)
{
    // Mean squares at or below the floor's, and NaN, read as the floor; with the overflow
    // kept apart, the logarithm's argument is a normal float.
    constexpr auto floorDb = levelFloorDb;
    constexpr auto decibelsPerPowerDecade = 10.0f;
    constexpr auto largest = std::numeric_limits<float>::max();
    const auto floorGain = juce::Decibels::decibelsToGain (floorDb, floorDb - 1.0f);
    const auto floorMeanSquare = floorGain * floorGain;
    const auto perSample = numSamples > 0 ? 1.0f / static_cast<float> (numSamples) : 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto meanSquare = std::max (floorMeanSquare, sumsOfSquares[i] * perSample);
        const auto level = (FastLogarithm::naturalLog (std::min (meanSquare, largest)) * log10OfE) * decibelsPerPowerDecade;
        decibels[i] = meanSquare > largest ? std::numeric_limits<float>::infinity() : std::max (level, floorDb);
    }
}
} // namespace

void FilterBank::prepare (double rate, int samplesPerBlock, int numChannels, const FilterValues& values)
{
    wideLanes = WideLanes::isAvailable();

    // With the full capacity reserved here, the audio thread's resizes never move the banks.
    highPassFilters.reserve (maxBusChannels);
    lowPassFilters.reserve (maxBusChannels);
    filterLaneStates.resize (static_cast<size_t> (groupsFor (maxBusChannels)));

    const auto bankSize = static_cast<size_t> (numChannels);
    highPassFilters.resize (bankSize);
    lowPassFilters.resize (bankSize);

    refreshAllCoefficients (values, rate);
    resetFilterStates (rate, samplesPerBlock);

    blockCapacity = std::max (1, samplesPerBlock);
    silentLane.assign (static_cast<size_t> (blockCapacity), 0.0f);
    discardedLane.assign (static_cast<size_t> (blockCapacity), 0.0f);
}

float FilterBank::limitCutoff (float frequency, double rate)
{
    return juce::jmin (frequency, static_cast<float> (rate * maxCutoffFraction));
}

void FilterBank::follow (int count, const FilterValues& values, double rate, int blockSize)
{
    const auto bankSize = static_cast<size_t> (count);

    if (highPassFilters.size() != bankSize)
    {
        highPassFilters.resize (bankSize);
        lowPassFilters.resize (bankSize);
        refreshAllCoefficients (values, rate);
        resetFilterStates (rate, blockSize);
    }

    updateCoefficients (values, rate);
}

void FilterBank::updateCoefficients (const FilterValues& values, double rate)
{
    const auto hp = values.highPassFrequency;
    const auto lp = values.lowPassFrequency;
    const auto q = values.q;

    if (! juce::exactlyEqual (hp, last.highPassFrequency) && updateHighPassValues (rate, hp))
        assignToBank (highPassFilters, highPassValues, highPassLaneCoefficients);

    if ((! juce::exactlyEqual (lp, last.lowPassFrequency) || ! juce::exactlyEqual (q, last.q)) && updateLowPassValues (rate, lp, q))
        assignToBank (lowPassFilters, lowPassValues, lowPassLaneCoefficients);

    last = values;
}

// After the coefficients, so that each filter sizes its state for their order once.
void FilterBank::resetFilterStates (double rate, int samplesPerBlock)
{
    const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (std::max (0, samplesPerBlock)), 1 };

    for (auto* bank : { &highPassFilters, &lowPassFilters })
        for (auto& filter : *bank)
            filter.prepare (spec);

    for (auto& state : filterLaneStates)
        state = {};
}

void FilterBank::refreshAllCoefficients (const FilterValues& values, double rate)
{
    updateHighPassValues (rate, values.highPassFrequency);
    updateLowPassValues (rate, values.lowPassFrequency, values.q);
    assignToBank (highPassFilters, highPassValues, highPassLaneCoefficients);
    assignToBank (lowPassFilters, lowPassValues, lowPassLaneCoefficients);
    last = values;
}

// A state chunk can carry non-finite values; then the last good coefficients stay, since a
// single non-finite coefficient would poison every filter state for good.
bool FilterBank::updateHighPassValues (double rate, float frequency)
{
    if (! isUsableFilterValue (frequency) || ! (rate > 0.0))
        return false;

    highPassValues = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, limitCutoff (frequency, rate));
    return true;
}

bool FilterBank::updateLowPassValues (double rate, float frequency, float q)
{
    if (! isUsableFilterValue (frequency) || ! isUsableFilterValue (q) || ! (rate > 0.0))
        return false;

    lowPassValues = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, limitCutoff (frequency, rate), q);
    return true;
}

void FilterBank::assignToBank (Bank& bank, const std::array<float, 6>& values, ChannelLanes::BiquadCoefficients& laneCoefficients)
{
    // Assigning values into each filter's own coefficient object allocates nothing.
    for (auto& filter : bank)
        *filter.coefficients = values;

    laneCoefficients = ChannelLanes::BiquadCoefficients::from (values);
}

void FilterBank::process (juce::AudioBuffer<float>& buffer, int activeChannelCount, int numSamples)
{
    auto* const* channels = buffer.getArrayOfWritePointers();
    inputSumsOfSquares.fill ({});

    // Lanes without a channel read and write blockCapacity samples of their own, so a longer
    // block goes through in slices.
    for (int start = 0; start < numSamples; start += blockCapacity)
    {
        const auto length = std::min (blockCapacity, numSamples - start);

        const auto channelsPerBatch = (wideLanes ? wideFilterRunsPerBatch : filterRunsPerBatch) * laneWidth;

        for (int first = 0; first < activeChannelCount; first += channelsPerBatch)
            filterLaneBatch (channels + first, first, std::min (channelsPerBatch, activeChannelCount - first), start, length);
    }

    for (int group = 0; group < groupsFor (activeChannelCount); ++group)
    {
        auto& state = filterLaneStates[static_cast<size_t> (group)];

        if (! ChannelLanes::allOf (state.finiteLanes()))
            silenceNonFiniteFilterLanes (channels, group, activeChannelCount, numSamples);

        state.first.snapToZero();
        state.second.snapToZero();
    }
}

// A NaN or infinity from the host would stay in a filter's state for good: the channel starts
// again from silence, and its block keeps only its finite samples.
void FilterBank::silenceNonFiniteFilterLanes (float* const* channels, int group, int activeChannelCount, int numSamples)
{
    auto& state = filterLaneStates[static_cast<size_t> (group)];
    auto& sumOfSquares = inputSumsOfSquares[static_cast<size_t> (group)];
    const auto finite = state.finiteLanes();

    for (size_t lane = 0; lane < ChannelLanes::width; ++lane)
    {
        const auto channel = group * laneWidth + static_cast<int> (lane);

        if (finite.get (lane) != 0 || channel >= activeChannelCount)
            continue;

        state.resetLane (lane);
        sumOfSquares.set (lane, silenceNonFiniteSamples (channels[channel], numSamples));
    }
}

void FilterBank::filterLaneBatch (float* const* channels, int firstChannel, int numChannels, int startSample, int numSamples)
{
    std::array<ChannelLanes::LaneChannels, std::max (filterRunsPerBatch, wideFilterRunsPerBatch)> runs;
    const auto numRuns = groupsFor (numChannels);

    for (int r = 0; r < numRuns; ++r)
        runs[static_cast<size_t> (r)] = laneChannels (channels + r * laneWidth, std::min (laneWidth, numChannels - r * laneWidth), startSample);

    const auto firstGroup = static_cast<size_t> (firstChannel / laneWidth);
    auto* states = filterLaneStates.data() + firstGroup;
    auto* sumsOfSquares = inputSumsOfSquares.data() + firstGroup;
    const auto& hp = highPassLaneCoefficients;
    const auto& lp = lowPassLaneCoefficients;

    if (wideLanes)
    {
        // The wide vectors take groups in pairs: an odd one out pairs with a silent group, whose
        // state and sum (of a group past the active ones) stay zero.
        const auto numWideRuns = numRuns + numRuns % 2;

        if (numWideRuns > numRuns)
            runs[static_cast<size_t> (numRuns)] = laneChannels (nullptr, 0, startSample);

        WideLanes::processCascade (runs.data(), numWideRuns, numSamples, states, hp, lp, sumsOfSquares);
        return;
    }

    ChannelLanes::withRunCount<filterRunsPerBatch> (static_cast<size_t> (numRuns), [&] (auto runCount) {
        constexpr auto count = decltype (runCount)::value;

        if (hp.equalOuterTaps && lp.equalOuterTaps)
            ChannelLanes::processCascade<count, true> (runs.data(), numSamples, states, hp, lp, sumsOfSquares);
        else
            ChannelLanes::processCascade<count, false> (runs.data(), numSamples, states, hp, lp, sumsOfSquares);
    });
}

ChannelLanes::LaneChannels FilterBank::laneChannels (float* const* channels, int numChannels, int startSample)
{
    ChannelLanes::LaneChannels lanes;

    for (size_t l = 0; l < ChannelLanes::width; ++l)
    {
        const auto hasChannel = static_cast<int> (l) < numChannels;
        lanes.inputs[l] = hasChannel ? channels[l] + startSample : silentLane.data();
        lanes.outputs[l] = hasChannel ? channels[l] + startSample : discardedLane.data();
    }

    return lanes;
}

void FilterBank::inputLevels (int count, int numSamples, float* decibels) const
{
    decibelsOfSumsOfSquares (reinterpret_cast<const float*> (inputSumsOfSquares.data()), count, numSamples, decibels);
}
} // namespace Processing
