#pragma once

#include "BlockValues.h"
#include "FilterBank.h"
#include "ManualMix.h"
#include "VirtualPickupMix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace Processing
{
/** The parameters' raw values that the processor reads for a block, through pointers found
    once at preparation, and turns into what the stages take. */
class BlockParameters
{
public:
    /** Finds the raw values; numChannels channels have per-channel ones. Message thread. */
    void cache (juce::AudioProcessorValueTreeState& state, int numChannels);

    /** The counts, the output mode and the modes, for a block of this buffer at the host's
        rate and block size. */
    BlockValues readBlock (const juce::AudioBuffer<float>& buffer, double sampleRate, int blockSize) const;

    FilterValues readFilterValues() const;

    /** The values of the active channels, for the manual mix. */
    void readChannels (const BlockValues& block, ManualMix::ChannelTable& values) const;

    /** The values of the block's strings that have them, for the virtual pickup mix. */
    void readStrings (const BlockValues& block, VirtualPickupMix::StringTable& values) const;

private:
    using RawValue = std::atomic<float>*;

    std::array<RawValue, maxBusChannels> volumeParams {}, delayParams {}, mutedParams {}, panParams {}, invParams {};
    std::array<RawValue, numStringParameterSets> vpVolumeParams {}, vpPanParams {}, positionParams {};
    RawValue numStringsParam = nullptr;
    RawValue numRowsParam = nullptr;
    RawValue blendModeParam = nullptr;
    RawValue outputModeParam = nullptr;
    RawValue controlModeParam = nullptr;
    RawValue volumeCompParam = nullptr;
    RawValue denoiseParam = nullptr;
    RawValue lpFreqParam = nullptr;
    RawValue hpFreqParam = nullptr;
    RawValue qValueParam = nullptr;
    RawValue outVolParam = nullptr;
    RawValue outMuteParam = nullptr;
};
} // namespace Processing
