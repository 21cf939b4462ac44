#pragma once

#include "BlockValues.h"
#include "DelayRings.h"
#include "NoiseReduction.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Processing
{
/** The manual mix: each internal channel with its own volume, pan, mute, polarity and delay,
    optionally normalised per string, summed into the outputs of the output mode. Owns the
    channels' delay rings, the block's channel settings and the mix sums. */
class ManualMix
{
public:
    /** A channel's parameter values, as the processor reads them for a block. */
    struct ChannelValues
    {
        bool muted = true;
        float volume = 0.0f;
        float pan = 0.0f;
        float delayMilliseconds = 0.0f;
        bool inverted = false;
    };

    using ChannelTable = std::array<ChannelValues, maxBusChannels>;

    /** Clears the delay rings of numChannels channels for this rate and sizes the sums for
        slices of samplesPerBlock samples. */
    void prepare (double rate, int samplesPerBlock, int numChannels);

    /** Mixes the active channels into the buffer's first outputs and clears the others up to the
        active count; returns the first of those it left silent. */
    int process (juce::AudioBuffer<float>& buffer,
                 const BlockValues& block,
                 const MixInputs& inputs,
                 const ChannelTable& values,
                 NoiseReduction& noiseReduction);

    const DelayRings& delayRings() const { return delays; }

private:
    void readChannelSettings (const BlockValues& block, const MixInputs& inputs, const ChannelTable& values);
    void updateStringNormalization (const BlockValues& block);
    void clearAccumulators (int numOutputChannels, int numSamples);
    void accumulateSoundingChannels (int startSample, int numSamples, const BlockValues& block, const MixInputs& inputs, NoiseReduction& noiseReduction);
    float* sliceScratch (int index);
    float channelFactor (int channel, const BlockValues& block, const MixInputs& inputs) const;
    void accumulate (const int* channels, const float* const* samples, int numChannels, int numSamples, const BlockValues& block, const MixInputs& inputs);
    void accumulatePair (const float* const* samples,
                         const ChannelLanes::Lanes* leftGains,
                         const ChannelLanes::Lanes* rightGains,
                         int numChannels,
                         int numSamples);
    void writeOutputs (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const BlockValues& block);

    DelayRings delays;

    // Per internal channel, this block.
    std::array<float, maxBusChannels> channelGain {};
    std::array<float, maxBusChannels> channelPan01 {};
    std::array<bool, maxBusChannels> channelMuted {};
    std::array<bool, maxBusChannels> channelInverted {};
    std::array<int, maxBusChannels> channelDelaySamples {};
    std::array<float, maxStrings> stringNormalization {};
    std::array<int, maxBusChannels> soundingChannels {};
    int numSoundingChannels = 0;

    // A longer block is mixed in slices of blockCapacity samples.
    int blockCapacity = 1;
    std::vector<std::vector<float>> outputAccumulators;
    // Where a slice's delayed samples are put together: one stretch per channel of a batch.
    std::vector<float> delayedScratch;
};
} // namespace Processing
