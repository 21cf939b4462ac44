#include "NoiseReduction.h"

#include "FastLogarithm.h"

namespace Processing
{
namespace
{
constexpr float envAttack = 0.01f;
constexpr float envRelease = 0.001f;
constexpr float gateLowDb = -55.0f;
constexpr float gateHighDb = -32.0f;

// Added to the envelope before it is taken to decibels, so that silence has a level.
constexpr float levelOffset = 0.000001f;

// Levels beyond which the crossfade weight is 0 or 1 whatever the rounding of the logarithm:
// 0.01 dB outside the gate's edges.
constexpr float logSkipMarginDb = 0.01f;
const float zeroWeightLevel = juce::Decibels::decibelsToGain (gateLowDb - logSkipMarginDb);
const float fullWeightLevel = juce::Decibels::decibelsToGain (gateHighDb + logSkipMarginDb);

// Groups of lanes run side by side: the noise reduction is limited by its recursions' latency.
constexpr int noiseRunsPerBatch = NoiseReduction::maxChannelsAtOnce / laneWidth;
} // namespace

void NoiseReduction::prepare (int numChannels, int samplesPerBlock)
{
    const auto count = static_cast<size_t> (numChannels);
    maWindow.assign (count, {});
    maSum.assign (count, 0.0f);
    maIndex.assign (count, 0);
    envelope.assign (count, 0.0f);

    blockCapacity = std::max (1, samplesPerBlock);
    laneScratch.assign (static_cast<size_t> (noiseRunsPerBatch * blockCapacity), {});
}

NoiseReduction::ChannelState NoiseReduction::state (int channel) const
{
    const auto c = static_cast<size_t> (channel);
    return { maWindow[c], maSum[c], maIndex[c], envelope[c] };
}

float NoiseReduction::processMovingAverage (int channel, float x)
{
    const auto index = static_cast<size_t> (channel);
    auto& slot = maIndex[index];
    auto& window = maWindow[index];

    maSum[index] -= window[static_cast<size_t> (slot)];
    window[static_cast<size_t> (slot)] = x;
    maSum[index] += x;
    slot = (slot + 1) % maLength;

    return maSum[index] / static_cast<float> (maLength);
}

float NoiseReduction::updateEnvelope (int channel, float x)
{
    auto& level = envelope[static_cast<size_t> (channel)];
    const auto magnitude = std::abs (x);
    const auto coefficient = magnitude > level ? envAttack : envRelease;

    level = level + coefficient * (magnitude - level);
    return level;
}

float NoiseReduction::computeMix (float level) const
{
    const auto levelDb = juce::Decibels::gainToDecibels (level + levelOffset, levelFloorDb);
    return juce::jlimit (0.0f, 1.0f, juce::jmap (levelDb, gateLowDb, gateHighDb, 0.0f, 1.0f));
}

float NoiseReduction::computeMixFast (float level) const
{
    const auto shifted = level + levelOffset;

    if (shifted >= fullWeightLevel)
        return 1.0f;

    if (shifted <= zeroWeightLevel)
        return 0.0f;

    return computeMix (level);
}

float NoiseReduction::reduceNoise (int channel, float x)
{
    const auto average = processMovingAverage (channel, x);
    const auto level = updateEnvelope (channel, x);
    const auto mix = computeMixFast (level);

    return mix * x + (1.0f - mix) * average;
}

void NoiseReduction::reduceNoiseInLanes (const int* channels, float* const* samples, int numChannels, int numSamples)
{
    std::array<ChannelLanes::Lanes*, noiseRunsPerBatch> runs {};
    std::array<LaneState, noiseRunsPerBatch> states;
    const auto numRuns = groupsFor (numChannels);

    for (int r = 0; r < numRuns; ++r)
    {
        const auto first = r * laneWidth;
        const auto runChannels = std::min (laneWidth, numChannels - first);
        auto& run = runs[static_cast<size_t> (r)];

        run = laneScratch.data() + r * blockCapacity;
        ChannelLanes::interleave (samples + first, static_cast<size_t> (runChannels), numSamples, run);
        loadLanes (channels + first, runChannels, states[static_cast<size_t> (r)]);
    }

    auto changed = false;

    ChannelLanes::withRunCount<noiseRunsPerBatch> (static_cast<size_t> (numRuns), [&] (auto runCount) {
        changed = reduceNoiseInRuns<decltype (runCount)::value> (runs.data(), states.data(), numSamples);
    });

    for (int r = 0; r < numRuns; ++r)
    {
        const auto first = r * laneWidth;
        const auto runChannels = std::min (laneWidth, numChannels - first);
        const auto& laneState = states[static_cast<size_t> (r)];

        if (changed)
            ChannelLanes::deinterleave (runs[static_cast<size_t> (r)], numSamples, samples + first, static_cast<size_t> (runChannels));

        storeLanes (channels + first, runChannels, laneState, numSamples);

        if (const auto finite = ChannelLanes::finiteLanes (laneState.sum, laneState.level); ! ChannelLanes::allOf (finite))
            silenceNonFiniteLanes (channels + first, samples + first, runChannels, finite, numSamples);
    }
}

// An overflowing or non-finite sample would stay in the running sum or the envelope for good:
// the channel's noise reduction starts again from silence, and its slice keeps only its finite
// samples.
void NoiseReduction::silenceNonFiniteLanes (const int* channels,
                                            float* const* samples,
                                            int numChannels,
                                            ChannelLanes::Lanes::vMaskType finite,
                                            int numSamples)
{
    for (int l = 0; l < numChannels; ++l)
    {
        if (finite.get (static_cast<size_t> (l)) != 0)
            continue;

        const auto channel = static_cast<size_t> (channels[l]);
        maWindow[channel].fill (0.0f);
        maSum[channel] = 0.0f;
        envelope[channel] = 0.0f;
        silenceNonFiniteSamples (samples[l], numSamples);
    }
}

void NoiseReduction::loadLanes (const int* channels, int numChannels, LaneState& laneState) const
{
    std::array<float, ChannelLanes::width> sums {}, levels {};
    std::array<std::array<float, maLength>, ChannelLanes::width> windows;
    std::array<const float*, ChannelLanes::width> rotated {};

    for (int l = 0; l < numChannels; ++l)
    {
        const auto lane = static_cast<size_t> (l);
        const auto channel = static_cast<size_t> (channels[l]);
        const auto& source = maWindow[channel];
        const auto oldest = source.begin() + maIndex[channel];

        sums[lane] = maSum[channel];
        levels[lane] = envelope[channel];
        std::rotate_copy (source.begin(), oldest, source.begin() + maLength, windows[lane].begin());
        rotated[lane] = windows[lane].data();
    }

    ChannelLanes::interleave (rotated.data(), static_cast<size_t> (numChannels), maLength, laneState.window.data());
    laneState.sum = ChannelLanes::fromArray (sums);
    laneState.level = ChannelLanes::fromArray (levels);
}

void NoiseReduction::storeLanes (const int* channels, int numChannels, const LaneState& laneState, int numSamples)
{
    const auto sums = ChannelLanes::toArray (laneState.sum);
    const auto levels = ChannelLanes::toArray (laneState.level);
    std::array<std::array<float, maLength>, ChannelLanes::width> windows;
    std::array<float*, ChannelLanes::width> rotated {};

    for (size_t lane = 0; lane < ChannelLanes::width; ++lane)
        rotated[lane] = windows[lane].data();

    ChannelLanes::deinterleave (laneState.window.data(), maLength, rotated.data(), static_cast<size_t> (numChannels));

    for (int l = 0; l < numChannels; ++l)
    {
        const auto lane = static_cast<size_t> (l);
        const auto channel = static_cast<size_t> (channels[l]);
        auto& destination = maWindow[channel];

        maSum[channel] = sums[lane];
        envelope[channel] = levels[lane];

        // The lanes' slot 0 is the channel's slot maIndex.
        const auto& window = windows[lane];
        std::rotate_copy (window.begin(), window.begin() + (maLength - maIndex[channel]), window.end(), destination.begin());
        maIndex[channel] = (maIndex[channel] + numSamples) % maLength;
    }
}

template <size_t numRuns>
bool NoiseReduction::reduceNoiseInRuns (ChannelLanes::Lanes* const* runs, LaneState* states, int numSamples) const
{
    // The running values stay in registers; through the pointers every store into a run could
    // change them as far as the compiler knows.
    std::array<ChannelLanes::Lanes, numRuns> sum, level;

    for (size_t r = 0; r < numRuns; ++r)
    {
        sum[r] = states[r].sum;
        level[r] = states[r].level;
    }

    // The recursions go sample by sample; the weights and the crossfade then go over a whole
    // chunk at once. A chunk of maLength samples starts at slot 0 of the rotated windows.
    Chunk<numRuns> chunk;
    auto changed = false;

    for (int start = 0; start < numSamples; start += maLength)
    {
        const auto length = std::min (maLength, numSamples - start);
        runRecursions<numRuns> (runs, states, sum, level, start, length, chunk);
        changed = crossfadeChunk<numRuns> (runs, chunk, start, length) || changed;
    }

    for (size_t r = 0; r < numRuns; ++r)
    {
        states[r].sum = sum[r];
        states[r].level = level[r];
    }

    return changed;
}

template <size_t numRuns>
void NoiseReduction::runRecursions (const ChannelLanes::Lanes* const* runs,
                                    LaneState* states,
                                    std::array<ChannelLanes::Lanes, numRuns>& sum,
                                    std::array<ChannelLanes::Lanes, numRuns>& level,
                                    int start,
                                    int length,
                                    Chunk<numRuns>& chunk)
{
    using ChannelLanes::Lanes;
    const auto attack = Lanes::expand (envAttack);
    const auto release = Lanes::expand (envRelease);

    // Local copies stay in registers; through the references every store into the chunk or a
    // window could change them as far as the compiler knows.
    auto runningSum = sum;
    auto runningLevel = level;
    auto lowest = level[0];
    auto highest = level[0];

    for (size_t k = 0; k < static_cast<size_t> (length); ++k)
    {
        ChannelLanes::forEachIndex<numRuns> ([&] (auto r) {
            const auto x = runs[r][static_cast<size_t> (start) + k];

            // As processMovingAverage and updateEnvelope, operation for operation.
            auto& slot = states[r].window[k];
            auto& total = runningSum[r];
            total = (total - slot) + x;
            slot = x;
            chunk.sums[r][k] = total;

            auto& envelopeLevel = runningLevel[r];
            const auto magnitude = ChannelLanes::abs (x);
            const auto coefficient = ChannelLanes::select (Lanes::greaterThan (magnitude, envelopeLevel), attack, release);
            envelopeLevel = envelopeLevel + coefficient * (magnitude - envelopeLevel);
            chunk.levels[r][k] = envelopeLevel;
        });

        // A tree over the runs, so that the extremes add one step per sample to their chains.
        lowest = Lanes::min (lowest, ChannelLanes::reduce<numRuns> (runningLevel, [] (auto a, auto b) { return Lanes::min (a, b); }));
        highest = Lanes::max (highest, ChannelLanes::reduce<numRuns> (runningLevel, [] (auto a, auto b) { return Lanes::max (a, b); }));
    }

    sum = runningSum;
    level = runningLevel;
    chunk.lowestLevel = lowest;
    chunk.highestLevel = highest;
}

template <size_t numRuns>
bool NoiseReduction::crossfadeChunk (ChannelLanes::Lanes* const* runs, Chunk<numRuns>& chunk, int start, int length)
{
    using ChannelLanes::Lanes;
    const auto offset = Lanes::expand (levelOffset);

    // With every weight 1 each sample stays as it is (but for the sign of a zero).
    if (ChannelLanes::allOf (Lanes::greaterThanOrEqual (chunk.lowestLevel + offset, Lanes::expand (fullWeightLevel))))
        return false;

    // The weights take the place of the levels.
    auto& weights = chunk.levels;
    const auto allZero = ChannelLanes::allOf (Lanes::lessThanOrEqual (chunk.highestLevel + offset, Lanes::expand (zeroWeightLevel)));

    for (size_t r = 0; r < numRuns; ++r)
    {
        auto* values = reinterpret_cast<float*> (weights[r].data());
        const auto count = length * laneWidth;

        if (allZero)
            std::fill (values, values + count, 0.0f);
        else
            computeMixes (values, values, count);
    }

    // Dividing by a power of two and multiplying by its inverse round alike.
    static_assert ((maLength & (maLength - 1)) == 0);
    const auto inverseLength = Lanes::expand (1.0f / static_cast<float> (maLength));
    const auto one = Lanes::expand (1.0f);

    for (size_t r = 0; r < numRuns; ++r)
    {
        auto* samples = runs[r] + start;

        for (size_t k = 0; k < static_cast<size_t> (length); ++k)
        {
            const auto mix = weights[r][k];
            const auto average = chunk.sums[r][k] * inverseLength;
            samples[k] = mix * samples[k] + (one - mix) * average;
        }
    }

    return true;
}

void NoiseReduction::computeMixes (const float* levels, float* weights, int count)
{
    // Outside the band the weight is 0 or 1 whatever the rounding of the logarithm, so the
    // levels are held within it, where the logarithm's argument is a normal float.
    const auto lowest = zeroWeightLevel;
    const auto highest = fullWeightLevel;
    constexpr auto decibelsPerDecade = 20.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto shifted = std::min (std::max (levels[i] + levelOffset, lowest), highest);
        const auto levelDb = (FastLogarithm::naturalLog (shifted) * log10OfE) * decibelsPerDecade;
        const auto mix = (levelDb - gateLowDb) / (gateHighDb - gateLowDb);
        weights[i] = std::min (std::max (mix, 0.0f), 1.0f);
    }
}
} // namespace Processing
