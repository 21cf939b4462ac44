/*
 * Reads one audio block's parameter values through raw-value pointers that cache looks up by ID
 * once. readBlock then derives the channel counts, the output channel count and the mode flags,
 * and readChannels and readStrings fill the tables the two mixes take. cache has to run before any
 * read, since every pointer starts out null.
 */
#include "BlockParameters.h"

#include "ParameterValues.h"

namespace Processing
{
namespace
{
constexpr float silentGain = 0.0f;
constexpr float centrePan = 0.0f;
constexpr float unityGainDb = 0.0f;
} // namespace

void BlockParameters::cache (juce::AudioProcessorValueTreeState& state, int numChannels)
{
    const auto raw = [&state] (const juce::String& id) { return state.getRawParameterValue (id); };

    // Only the first numChannels entries are looked up; the entries past them keep the pointers
    // they already held, null at first.
    for (int i = 0; i < numChannels; ++i)
    {
        const auto index = static_cast<size_t> (i);
        volumeParams[index] = raw (indexedParameterID ("volume", i));
        delayParams[index] = raw (indexedParameterID ("delay", i));
        mutedParams[index] = raw (indexedParameterID ("muted", i));
        panParams[index] = raw (indexedParameterID ("pan", i));
        invParams[index] = raw (indexedParameterID ("inv", i));
    }

    for (int j = 0; j < numStringParameterSets; ++j)
    {
        const auto index = static_cast<size_t> (j);
        vpVolumeParams[index] = raw (indexedParameterID ("vpVolume", j));
        vpPanParams[index] = raw (indexedParameterID ("vpPan", j));
        positionParams[index] = raw (indexedParameterID ("position", j));
    }

    numStringsParam = raw ("numStrings");
    numRowsParam = raw ("numRows");
    blendModeParam = raw ("blendMode");
    outputModeParam = raw ("outputMode");
    controlModeParam = raw ("controlMode");
    volumeCompParam = raw ("volumeComp");
    denoiseParam = raw ("denoise");
    lpFreqParam = raw ("lpFreq");
    hpFreqParam = raw ("hpFreq");
    qValueParam = raw ("qValue");
    outVolParam = raw ("outVol");
    outMuteParam = raw ("outMute");
}

BlockValues BlockParameters::readBlock (const juce::AudioBuffer<float>& buffer, double sampleRate, int blockSize) const
{
    BlockValues block;
    block.numSamples = buffer.getNumSamples();
    block.sampleRate = sampleRate;
    block.blockSize = blockSize;
    block.stringCount = countFromChoiceIndex (numStringsParam);
    block.rowCount = countFromChoiceIndex (numRowsParam);
    // The active count is the grid size capped by the buffer and the bus limit. For example, 6
    // strings by 4 rows gives 24, and a 16-channel buffer cuts that to 16.
    block.activeChannelCount = std::min ({ block.stringCount * block.rowCount, buffer.getNumChannels(), maxBusChannels });

    block.outputModeValue = outputModeParam->load();

    // Stereo has to be tested first, because every stereo value (0.5 or less) also passes the
    // one-per-string test (1.5 or less).
    if (block.isStereo())
        block.numOutputChannels = stereoChannelCount;
    else if (block.isOneChannelPerString())
        block.numOutputChannels = block.stringCount;
    else
        block.numOutputChannels = block.activeChannelCount;

    // A control mode below 0.5 selects the manual mix; anything higher selects the virtual pickup
    // mix.
    block.isManual = controlModeParam->load() < 0.5f;
    block.blendMode = isSet (blendModeParam);
    block.volumeComp = isSet (volumeCompParam);
    block.denoise = isSet (denoiseParam);
    // For example, -6 dB gives a gain of about 0.5, and anything at or below levelFloorDb gives a
    // gain of 0.
    block.outputGain = juce::Decibels::decibelsToGain (finiteOr (outVolParam, unityGainDb), levelFloorDb);
    block.outputMuted = isSet (outMuteParam);
    return block;
}

FilterValues BlockParameters::readFilterValues() const
{
    // These values are passed on unchecked; FilterBank keeps its last usable coefficients when a
    // cutoff or q is not finite or not positive.
    return { hpFreqParam->load(), lpFreqParam->load(), qValueParam->load() };
}

void BlockParameters::readChannels (const BlockValues& block, ManualMix::ChannelTable& values) const
{
    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        const auto index = static_cast<size_t> (i);
        auto& channel = values[index];
        channel.muted = isSet (mutedParams[index]);
        channel.volume = finiteOr (volumeParams[index], silentGain);
        channel.pan = finiteOr (panParams[index], centrePan);
        // The delay is not checked here; DelayRings::delaySamplesFor turns a NaN into 0 and clamps
        // every other value to the ring.
        channel.delayMilliseconds = delayParams[index]->load();
        channel.inverted = isSet (invParams[index]);
    }
}

void BlockParameters::readStrings (const BlockValues& block, VirtualPickupMix::StringTable& values) const
{
    // Strings past numStringParameterSets keep whatever the table already held.
    for (int j = 0; j < std::min (block.stringCount, numStringParameterSets); ++j)
    {
        const auto index = static_cast<size_t> (j);
        values[index] = { finiteOr (positionParams[index], 0.0f), finiteOr (vpVolumeParams[index], silentGain), finiteOr (vpPanParams[index], centrePan) };
    }
}
} // namespace Processing
