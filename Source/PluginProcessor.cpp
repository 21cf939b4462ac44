#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "FastLogarithm.h"

namespace
{
constexpr int numStringParameterSets = 8;
const juce::Identifier versionPropertyId { "version" };
const juce::String pluginVersion { JucePlugin_VersionString };
constexpr auto indexed = &HalvoraAudioProcessor::indexedParameterID;

template <typename Param, typename... Args>
void addToLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                   const juce::String& id,
                   const juce::String& name,
                   Args&&... args)
{
    layout.add (std::make_unique<Param> (juce::ParameterID { id, 0 }, name, std::forward<Args> (args)...));
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
               const juce::String& id,
               const juce::String& name,
               float minimum,
               float maximum,
               float defaultValue)
{
    addToLayout<juce::AudioParameterFloat> (layout, id, name, minimum, maximum, defaultValue);
}

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
              const juce::String& id,
              const juce::String& name,
              bool defaultValue)
{
    addToLayout<juce::AudioParameterBool> (layout, id, name, defaultValue);
}

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                const juce::String& id,
                const juce::String& name,
                const juce::StringArray& choices,
                int defaultIndex)
{
    addToLayout<juce::AudioParameterChoice> (layout, id, name, choices, defaultIndex);
}

juce::StringArray numberedChoices (int count)
{
    juce::StringArray choices;
    for (int i = 1; i <= count; ++i)
        choices.add (juce::String (i));
    return choices;
}

int countFromChoiceIndex (const std::atomic<float>* rawValue)
{
    return static_cast<int> (rawValue->load()) + 1;
}

// A damaged state chunk or preset can leave "nan" in a float parameter's raw value; the
// mixes read such a value as the fallback, so one bad value cannot poison the output.
float finiteOr (const std::atomic<float>* rawValue, float fallback)
{
    const auto value = rawValue->load();
    return std::isfinite (value) ? value : fallback;
}

constexpr float silentGain = 0.0f;
constexpr float centrePan = 0.0f;
constexpr float unityGainDb = 0.0f;

bool isSet (const std::atomic<float>* rawValue)
{
    return rawValue->load() > 0.5f;
}

bool isStereo (float outputModeValue)
{
    return outputModeValue <= 0.5f;
}

bool isOneChannelPerString (float outputModeValue)
{
    return outputModeValue <= 1.5f;
}

constexpr int stereoChannelCount = 2;
constexpr double levelRampSeconds = 0.5;
constexpr double maxDelaySeconds = 0.1;
constexpr float volumeCompStepPerRow = 0.1f;

constexpr int mixChannelsPerBatch = Processing::NoiseReduction::maxChannelsAtOnce;
using Processing::laneWidth;

} // namespace

//==============================================================================
HalvoraAudioProcessor::HalvoraAudioProcessor()
    : juce::AudioProcessor (createBusLayout()),
      apvts (*this, nullptr, "Parameters", createParameters())
{
    apvts.state.setProperty (Service::PresetManager::presetNameProperty, juce::String(), nullptr);
    apvts.state.setProperty (versionPropertyId, pluginVersion, nullptr);

    presetManager = std::make_unique<Service::PresetManager> (apvts, *this);
}

HalvoraAudioProcessor::~HalvoraAudioProcessor()
{
    // The service leaves the state tree's listeners, so it has to go while apvts exists.
    presetManager.reset();
}

juce::AudioProcessor::BusesProperties HalvoraAudioProcessor::createBusLayout()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::discreteChannels (maxBusChannels), true)
        .withOutput ("Output", juce::AudioChannelSet::discreteChannels (maxBusChannels), true);
}

juce::AudioProcessorValueTreeState::ParameterLayout HalvoraAudioProcessor::createParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < maxBusChannels; ++i)
    {
        addFloat (layout, indexed ("volume", i), indexed ("Volume ", i), 0.0f, 1.0f, 1.0f);
        addFloat (layout, indexed ("pan", i), indexed ("Pan ", i), -1.0f, 1.0f, 0.0f);
        addBool (layout, indexed ("muted", i), indexed ("Muted ", i), true);
        addBool (layout, indexed ("inv", i), indexed ("Inv ", i), false);
        addFloat (layout, indexed ("delay", i), indexed ("Delay ", i), 0.0f, 100.0f, 0.0f);
    }

    for (int j = 0; j < numStringParameterSets; ++j)
    {
        addFloat (layout, indexed ("position", j), indexed ("Pickup Position ", j), 0.0f, 1.0f, 0.0f);
        addFloat (layout, indexed ("vpVolume", j), indexed ("Virtual Pickup Volume ", j), 0.0f, 1.0f, 1.0f);
        addFloat (layout, indexed ("vpPan", j), indexed ("Virtual Pickup Pan ", j), -1.0f, 1.0f, 0.0f);
    }

    addBool (layout, "prevPreset", "Previous Preset", false);
    addBool (layout, "nextPreset", "Next Preset", false);
    addChoice (layout, "numStrings", "Number of Strings", numberedChoices (10), 7);
    addChoice (layout, "numRows", "Number of Pickup Rows", numberedChoices (8), 7);
    addChoice (layout, "controlMode", "Control Mode", { "Manual", "Virtual Position" }, 0);
    addBool (layout, "blendMode", "Blend Mode", false);
    addChoice (layout, "outputMode", "Output Mode", { "Stereo", "One CH per String", "Like Input" }, 0);
    addBool (layout, "volumeComp", "Volume Comp", true);
    addBool (layout, "denoise", "Denoise", true);
    addFloat (layout, "hpFreq", "HP Freq", 20.0f, 20000.0f, 20.0f);
    addFloat (layout, "lpFreq", "LP Freq", 20.0f, 20000.0f, 20000.0f);
    addFloat (layout, "qValue", "Q Value", 0.1f, 10.0f, 0.71f);
    addFloat (layout, "outVol", "Output Volume", -40.0f, 20.0f, 0.0f);
    addBool (layout, "outMute", "Output Muted", false);
    addBool (layout, "puLink", "Pickup Pos Link ", false);
    addToLayout<juce::AudioParameterInt> (layout, "selectedTab", "Selected Tab", 0, 2, 0);

    return layout;
}

//==============================================================================
const juce::String HalvoraAudioProcessor::getName() const { return "Halvora Studio"; }
bool HalvoraAudioProcessor::acceptsMidi() const { return true; }
bool HalvoraAudioProcessor::producesMidi() const { return false; }
bool HalvoraAudioProcessor::isMidiEffect() const { return false; }
double HalvoraAudioProcessor::getTailLengthSeconds() const { return 0.0; }

int HalvoraAudioProcessor::getNumPrograms() { return 1; }
int HalvoraAudioProcessor::getCurrentProgram() { return 0; }
void HalvoraAudioProcessor::setCurrentProgram (int) {}
const juce::String HalvoraAudioProcessor::getProgramName (int) { return {}; }
void HalvoraAudioProcessor::changeProgramName (int, const juce::String&) {}

void HalvoraAudioProcessor::releaseResources() {}

bool HalvoraAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* HalvoraAudioProcessor::createEditor() { return new HalvoraAudioProcessorEditor (*this); }

bool HalvoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet().size() != maxBusChannels)
        return false;

    return layouts.getMainOutputChannelSet().size() == maxBusChannels;
}

//==============================================================================
int HalvoraAudioProcessor::getNumStrings() const
{
    return countFromChoiceIndex (apvts.getRawParameterValue ("numStrings"));
}

int HalvoraAudioProcessor::getNumRows() const
{
    return countFromChoiceIndex (apvts.getRawParameterValue ("numRows"));
}

int HalvoraAudioProcessor::getNumBufferChannels() const { return numBufferChannels.load(); }

float HalvoraAudioProcessor::getInputLevel (int channelIndex) const { return inputMeters.level (channelIndex); }
float HalvoraAudioProcessor::getOutputLevel (int channel) const { return outputMeters.level (channel); }

Service::PresetManager& HalvoraAudioProcessor::getPresetManager() { return *presetManager; }

//==============================================================================
void HalvoraAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = static_cast<float> (newSampleRate);
    totalNumInputChannels = getTotalNumInputChannels();
    totalNumOutputChannels = getTotalNumOutputChannels();

    inputMeters.reset (newSampleRate);
    outputMeters.reset (newSampleRate);
    cacheParameterPointers();
    resetDelayLines (newSampleRate);
    filterBank.prepare (newSampleRate, samplesPerBlock, totalNumInputChannels, filterValues());
    noiseReduction.prepare (totalNumInputChannels, samplesPerBlock);
    sizeBlockStorage (samplesPerBlock);
    spectrumFeed.prepare (newSampleRate, totalNumInputChannels, maxChannels(), samplesPerBlock);
}

int HalvoraAudioProcessor::maxChannels() const
{
    return std::max (totalNumInputChannels, totalNumOutputChannels);
}

void HalvoraAudioProcessor::cacheParameterPointers()
{
    const auto tableSize = static_cast<size_t> (maxChannels());

    for (auto* table : { &volumeParams, &delayParams, &mutedParams, &panParams, &invParams })
        table->resize (tableSize, nullptr);

    for (int i = 0; i < totalNumInputChannels; ++i)
    {
        const auto index = static_cast<size_t> (i);
        volumeParams[index] = apvts.getRawParameterValue (indexed ("volume", i));
        delayParams[index] = apvts.getRawParameterValue (indexed ("delay", i));
        mutedParams[index] = apvts.getRawParameterValue (indexed ("muted", i));
        panParams[index] = apvts.getRawParameterValue (indexed ("pan", i));
        invParams[index] = apvts.getRawParameterValue (indexed ("inv", i));
    }

    for (auto* table : { &vpVolumeParams, &vpPanParams, &positionParams })
        table->resize (numStringParameterSets, nullptr);

    for (int j = 0; j < numStringParameterSets; ++j)
    {
        const auto index = static_cast<size_t> (j);
        vpVolumeParams[index] = apvts.getRawParameterValue (indexed ("vpVolume", j));
        vpPanParams[index] = apvts.getRawParameterValue (indexed ("vpPan", j));
        positionParams[index] = apvts.getRawParameterValue (indexed ("position", j));
    }

    numStringsParam = apvts.getRawParameterValue ("numStrings");
    numRowsParam = apvts.getRawParameterValue ("numRows");
    blendModeParam = apvts.getRawParameterValue ("blendMode");
    outputModeParam = apvts.getRawParameterValue ("outputMode");
    controlModeParam = apvts.getRawParameterValue ("controlMode");
    volumeCompParam = apvts.getRawParameterValue ("volumeComp");
    denoiseParam = apvts.getRawParameterValue ("denoise");
    lpFreqParam = apvts.getRawParameterValue ("lpFreq");
    hpFreqParam = apvts.getRawParameterValue ("hpFreq");
    qValueParam = apvts.getRawParameterValue ("qValue");
    outVolParam = apvts.getRawParameterValue ("outVol");
    outMuteParam = apvts.getRawParameterValue ("outMute");
}

void HalvoraAudioProcessor::resetDelayLines (double rate)
{
    delayLineLength = static_cast<int> (std::ceil (maxDelaySeconds * rate));

    const auto numRings = static_cast<size_t> (totalNumInputChannels);
    delayLines.resize (numRings);

    for (auto& ring : delayLines)
        ring.assign (static_cast<size_t> (delayLineLength + 1), 0.0f);

    delayWritePos.assign (numRings, 0);
}

void HalvoraAudioProcessor::sizeBlockStorage (int samplesPerBlock)
{
    const auto tableSize = static_cast<size_t> (maxChannels());
    channelPtrs.resize (tableSize, nullptr);
    channelGain.resize (tableSize, 0.0f);
    channelPan01.resize (tableSize, 0.0f);
    channelMuted.resize (tableSize, false);
    channelInverted.resize (tableSize, false);
    channelDelaySamples.resize (tableSize, 0);

    blockCapacity = std::max (1, samplesPerBlock);
    const auto capacity = static_cast<size_t> (blockCapacity);

    outputAccumulators.resize (maxBusChannels);

    for (auto& accumulator : outputAccumulators)
        accumulator.assign (capacity, 0.0f);

    volumeCompensation.assign (maxBusChannels, 1.0f);
    stringNormalization.assign (maxStrings, 1.0f);
    delayedScratch.assign (static_cast<size_t> (mixChannelsPerBatch) * capacity, 0.0f);
}

//==============================================================================
juce::String HalvoraAudioProcessor::indexedParameterID (const char* prefix, int index)
{
    return juce::String (prefix) + juce::String (index);
}

float HalvoraAudioProcessor::limitCutoff (float frequency, double rate)
{
    return Processing::FilterBank::limitCutoff (frequency, rate);
}

Processing::FilterValues HalvoraAudioProcessor::filterValues() const
{
    return { hpFreqParam->load(), lpFreqParam->load(), qValueParam->load() };
}

//==============================================================================
void HalvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    midiMappings.play (midiMessages);
    auto block = readCounts (buffer);
    filterBank.follow (block.activeChannelCount, filterValues(), getSampleRate(), getBlockSize());
    readOutputMode (block);
    readModes (block);
    spectrumFeed.feed (buffer, block.activeChannelCount);
    filterBank.process (buffer, block.activeChannelCount, block.numSamples);
    connectAndMeterInputs (buffer, block);
    updateVolumeCompensation (block);

    // Both leave the channels from the returned one up to the active count silent.
    const auto firstSilentOutput = block.outputMuted ? muteOutput (buffer) : mixChannels (buffer, block);

    outputMeters.meterChannels (buffer, block.activeChannelCount, firstSilentOutput, block.numSamples);
    midiMappings.captureLearn (midiMessages);
}

HalvoraAudioProcessor::BlockValues HalvoraAudioProcessor::readCounts (const juce::AudioBuffer<float>& buffer)
{
    BlockValues block;
    block.numSamples = buffer.getNumSamples();
    stringCount = countFromChoiceIndex (numStringsParam);
    rowCount = countFromChoiceIndex (numRowsParam);
    block.activeChannelCount = std::min ({ stringCount * rowCount, buffer.getNumChannels(), maxBusChannels });
    numBufferChannels.store (buffer.getNumChannels());
    return block;
}

void HalvoraAudioProcessor::readOutputMode (BlockValues& block)
{
    block.outputModeValue = outputModeParam->load();

    if (isStereo (block.outputModeValue))
        numOutputChannels = stereoChannelCount;
    else if (isOneChannelPerString (block.outputModeValue))
        numOutputChannels = stringCount;
    else
        numOutputChannels = block.activeChannelCount;
}

void HalvoraAudioProcessor::readModes (BlockValues& block) const
{
    block.isManual = controlModeParam->load() < 0.5f;
    block.blendMode = isSet (blendModeParam);
    block.volumeComp = isSet (volumeCompParam);
    block.denoise = isSet (denoiseParam);
    block.outputGain = juce::Decibels::decibelsToGain (finiteOr (outVolParam, unityGainDb), levelFloorDb);
    block.outputMuted = isSet (outMuteParam);
}

void HalvoraAudioProcessor::connectAndMeterInputs (juce::AudioBuffer<float>& buffer, const BlockValues& block)
{
    std::array<float, maxBusChannels> levels;
    filterBank.inputLevels (block.activeChannelCount, block.numSamples, levels.data());

    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        const auto row = i / stringCount;
        const auto string = i % stringCount;
        const auto busChannel = string * rowCount + row;
        auto& pointer = channelPtrs[static_cast<size_t> (i)];

        if (busChannel < buffer.getNumChannels())
        {
            pointer = buffer.getWritePointer (busChannel);
            inputMeters.update (i, levels[static_cast<size_t> (busChannel)], block.numSamples);
        }
        else
        {
            pointer = nullptr;
        }
    }
}

void HalvoraAudioProcessor::updateVolumeCompensation (const BlockValues& block)
{
    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        const auto rowsAbove = rowCount - 1 - i / stringCount;
        volumeCompensation[static_cast<size_t> (i)] = block.volumeComp ? 1.0f + volumeCompStepPerRow * static_cast<float> (rowsAbove)
                                                                       : 1.0f;
    }
}

int HalvoraAudioProcessor::mixChannels (juce::AudioBuffer<float>& buffer, const BlockValues& block)
{
    return block.isManual ? mixManual (buffer, block) : mixVirtual (buffer, block);
}

int HalvoraAudioProcessor::muteOutput (juce::AudioBuffer<float>& buffer)
{
    buffer.clear();
    return 0;
}

//==============================================================================
int HalvoraAudioProcessor::mixManual (juce::AudioBuffer<float>& buffer, const BlockValues& block)
{
    readChannelSettings (block);
    updateStringNormalization (block);

    // The accumulators hold blockCapacity samples, so a longer block is mixed in slices.
    for (int start = 0; start < block.numSamples; start += blockCapacity)
    {
        const auto length = std::min (blockCapacity, block.numSamples - start);
        clearAccumulators (length);
        accumulateSoundingChannels (start, length, block);
        writeManualOutputs (buffer, start, length, block);
    }

    return std::min (numOutputChannels, buffer.getNumChannels());
}

void HalvoraAudioProcessor::readChannelSettings (const BlockValues& block)
{
    numSoundingChannels = 0;

    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto hasInput = channelPtrs[index] != nullptr;

        channelMuted[index] = isSet (mutedParams[index]) || ! hasInput;
        channelGain[index] = channelMuted[index] ? 0.0f : finiteOr (volumeParams[index], silentGain);
        channelPan01[index] = (finiteOr (panParams[index], centrePan) + 1.0f) / 2.0f;
        channelDelaySamples[index] = delaySamplesFor (delayParams[index]->load());
        channelInverted[index] = isSet (invParams[index]);

        if (! channelMuted[index])
            soundingChannels[static_cast<size_t> (numSoundingChannels++)] = i;
    }
}

int HalvoraAudioProcessor::delaySamplesFor (float milliseconds) const
{
    const auto samples = std::round (static_cast<double> (milliseconds) * 0.001 * getSampleRate());

    // A non-finite delay from a state chunk must not become an index outside the ring.
    if (std::isnan (samples))
        return 0;

    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (delayLineLength), samples));
}

void HalvoraAudioProcessor::updateStringNormalization (const BlockValues& block)
{
    const auto rowsPerString = block.activeChannelCount / stringCount;

    for (int s = 0; s < stringCount; ++s)
    {
        auto unmutedRows = 0;

        if (block.blendMode)
            for (int r = 0; r < rowsPerString; ++r)
                if (const auto channel = r * stringCount + s; channel < block.activeChannelCount && ! channelMuted[static_cast<size_t> (channel)])
                    ++unmutedRows;

        stringNormalization[static_cast<size_t> (s)] = unmutedRows >= 1 ? 1.0f / std::sqrt (static_cast<float> (unmutedRows))
                                                                        : 1.0f;
    }
}

void HalvoraAudioProcessor::clearAccumulators (int numSamples)
{
    for (int o = 0; o < numOutputChannels; ++o)
        juce::FloatVectorOperations::clear (outputAccumulators[static_cast<size_t> (o)].data(), numSamples);
}

void HalvoraAudioProcessor::accumulateSoundingChannels (int startSample, int numSamples, const BlockValues& block)
{
    std::array<float*, mixChannelsPerBatch> samples {};
    std::array<const float*, mixChannelsPerBatch> delayed {};

    for (int first = 0; first < numSoundingChannels; first += mixChannelsPerBatch)
    {
        const auto count = std::min (mixChannelsPerBatch, numSoundingChannels - first);
        const auto* channels = soundingChannels.data() + first;

        for (int c = 0; c < count; ++c)
            samples[static_cast<size_t> (c)] = channelPtrs[static_cast<size_t> (channels[c])] + startSample;

        // The noise reduction works in place on the bus channel, which only this channel reads.
        if (block.denoise)
            noiseReduction.reduceNoiseInLanes (channels, samples.data(), count, numSamples);

        for (int c = 0; c < count; ++c)
            delayed[static_cast<size_t> (c)] = delayedSamples (channels[c], samples[static_cast<size_t> (c)], numSamples, sliceScratch (c));

        accumulate (channels, delayed.data(), count, numSamples, block);

        // Only now: a long delay reads the part of the ring that this slice overwrites.
        for (int c = 0; c < count; ++c)
            writeToDelayLine (channels[c], samples[static_cast<size_t> (c)], numSamples);
    }
}

float* HalvoraAudioProcessor::sliceScratch (int index)
{
    return delayedScratch.data() + index * blockCapacity;
}

const float* HalvoraAudioProcessor::delayedSamples (int channel, const float* samples, int numSamples, float* scratch) const
{
    const auto index = static_cast<size_t> (channel);
    const auto delay = channelDelaySamples[index];

    if (delay == 0)
        return samples;

    // The first `delay` outputs were written to the ring before this slice, the rest are the
    // slice's own samples.
    const auto* ring = delayLines[index].data();
    const auto ringSize = static_cast<int> (delayLines[index].size());
    auto readPos = delayWritePos[index] - delay;

    if (readPos < 0)
        readPos += ringSize;

    const auto fromRing = std::min (delay, numSamples);
    const auto untilWrap = std::min (fromRing, ringSize - readPos);

    if (untilWrap == numSamples)
        return ring + readPos;

    std::copy (ring + readPos, ring + readPos + untilWrap, scratch);
    std::copy (ring, ring + (fromRing - untilWrap), scratch + untilWrap);
    std::copy (samples, samples + (numSamples - fromRing), scratch + fromRing);
    return scratch;
}

void HalvoraAudioProcessor::writeToDelayLine (int channel, const float* samples, int numSamples)
{
    auto& ring = delayLines[static_cast<size_t> (channel)];
    auto& writePos = delayWritePos[static_cast<size_t> (channel)];
    const auto ringSize = static_cast<int> (ring.size());

    // Of a slice longer than the ring only its last ring-full survives.
    const auto skipped = std::max (0, numSamples - ringSize);
    writePos = (writePos + skipped) % ringSize;
    samples += skipped;
    numSamples -= skipped;

    const auto untilWrap = std::min (numSamples, ringSize - writePos);
    std::copy (samples, samples + untilWrap, ring.begin() + writePos);
    std::copy (samples + untilWrap, samples + numSamples, ring.begin());
    writePos = (writePos + numSamples) % ringSize;
}

float HalvoraAudioProcessor::channelFactor (int channel) const
{
    // The polarity, gain, string normalisation and row compensation of a channel are the same
    // for all its samples, so they make one factor.
    const auto index = static_cast<size_t> (channel);
    const auto polarity = channelInverted[index] ? -1.0f : 1.0f;
    return polarity * channelGain[index] * stringNormalization[static_cast<size_t> (channel % stringCount)] * volumeCompensation[index];
}

void HalvoraAudioProcessor::accumulate (const int* channels, const float* const* samples, int numChannels, int numSamples, const BlockValues& block)
{
    if (isStereo (block.outputModeValue))
    {
        std::array<ChannelLanes::Lanes, mixChannelsPerBatch> leftGains, rightGains;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto gain = channelFactor (channels[c]);
            const auto pan01 = channelPan01[static_cast<size_t> (channels[c])];
            leftGains[static_cast<size_t> (c)] = ChannelLanes::Lanes::expand (gain * (1.0f - pan01));
            rightGains[static_cast<size_t> (c)] = ChannelLanes::Lanes::expand (gain * pan01);
        }

        accumulatePair (samples, leftGains.data(), rightGains.data(), numChannels, numSamples);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::addWithMultiply (outputAccumulators[static_cast<size_t> (channels[c] % numOutputChannels)].data(),
                                                      samples[c],
                                                      channelFactor (channels[c]),
                                                      numSamples);
}

void HalvoraAudioProcessor::accumulatePair (const float* const* samples,
                                            const ChannelLanes::Lanes* leftGains,
                                            const ChannelLanes::Lanes* rightGains,
                                            int numChannels,
                                            int numSamples)
{
    // Several vectors of samples at a time, every channel added into them while they are held;
    // each sample still sums the channels in ascending order.
    constexpr int vectorsAtOnce = 4;
    constexpr int step = vectorsAtOnce * laneWidth;
    auto* left = outputAccumulators[0].data();
    auto* right = outputAccumulators[1].data();
    int n = 0;

    for (; n + step <= numSamples; n += step)
    {
        std::array<ChannelLanes::Lanes, vectorsAtOnce> leftSums, rightSums;

        ChannelLanes::forEachIndex<vectorsAtOnce> ([&] (auto v) {
            leftSums[v] = ChannelLanes::loadUnaligned (left + n + static_cast<int> (v) * laneWidth);
            rightSums[v] = ChannelLanes::loadUnaligned (right + n + static_cast<int> (v) * laneWidth);
        });

        for (int c = 0; c < numChannels; ++c)
        {
            ChannelLanes::forEachIndex<vectorsAtOnce> ([&] (auto v) {
                const auto x = ChannelLanes::loadUnaligned (samples[c] + n + static_cast<int> (v) * laneWidth);
                leftSums[v] += x * leftGains[c];
                rightSums[v] += x * rightGains[c];
            });
        }

        ChannelLanes::forEachIndex<vectorsAtOnce> ([&] (auto v) {
            ChannelLanes::storeUnaligned (leftSums[v], left + n + static_cast<int> (v) * laneWidth);
            ChannelLanes::storeUnaligned (rightSums[v], right + n + static_cast<int> (v) * laneWidth);
        });
    }

    for (; n < numSamples; ++n)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            left[n] += samples[c][n] * leftGains[c].get (0);
            right[n] += samples[c][n] * rightGains[c].get (0);
        }
    }
}

void HalvoraAudioProcessor::writeManualOutputs (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const BlockValues& block)
{
    const auto writtenChannels = std::min (numOutputChannels, buffer.getNumChannels());

    for (int o = 0; o < writtenChannels; ++o)
        juce::FloatVectorOperations::copyWithMultiply (buffer.getWritePointer (o, startSample),
                                                       outputAccumulators[static_cast<size_t> (o)].data(),
                                                       block.outputGain,
                                                       numSamples);

    for (int o = writtenChannels; o < block.activeChannelCount; ++o)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (o, startSample), numSamples);
}

//==============================================================================
HalvoraAudioProcessor::VirtualPickup HalvoraAudioProcessor::virtualPickupFor (int string) const
{
    VirtualPickup pickup;

    // Strings without parameters of their own sit on row A, at full volume, centred.
    float rowCoordinate = 1.0f;

    if (string < static_cast<int> (positionParams.size()))
    {
        const auto index = static_cast<size_t> (string);
        rowCoordinate = finiteOr (positionParams[index], 0.0f) * static_cast<float> (rowCount);
        pickup.volume = finiteOr (vpVolumeParams[index], silentGain);
        pickup.pan01 = (finiteOr (vpPanParams[index], centrePan) + 1.0f) * 0.5f;
    }

    // Row r lies at r + 1; below row A the blend carries on along the line through rows A and B.
    const auto lastRow = rowCount - 1;
    const auto lowerRow = juce::jlimit (0, lastRow, static_cast<int> (std::floor (rowCoordinate)) - 1);
    pickup.lowerChannel = lowerRow * stringCount + string;
    pickup.upperChannel = juce::jlimit (0, lastRow, lowerRow + 1) * stringCount + string;
    pickup.upperWeight = rowCoordinate - static_cast<float> (lowerRow + 1);
    return pickup;
}

int HalvoraAudioProcessor::mixVirtual (juce::AudioBuffer<float>& buffer, const BlockValues& block)
{
    std::array<VirtualPickup, maxStrings> pickups;
    for (int s = 0; s < stringCount; ++s)
        pickups[static_cast<size_t> (s)] = virtualPickupFor (s);

    const bool stereo = isStereo (block.outputModeValue);
    const int firstUnwritten = stereo ? stereoChannelCount : stringCount;

    // Every row of a slice is read before any output of it is written, so the in-place
    // writes never meet a sample still to be read; each row's noise reduction is its own
    // channel's, so running it row by row over the slice equals running it sample by sample.
    for (int start = 0; start < block.numSamples; start += blockCapacity)
    {
        const auto length = std::min (blockCapacity, block.numSamples - start);
        gatherVirtualRows (pickups, start, length, block);

        if (stereo)
            writeVirtualStereo (buffer, pickups, start, length, block);
        else
            writeVirtualStrings (buffer, pickups, start, length, block);

        for (int c = firstUnwritten; c < block.activeChannelCount; ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c, start), length);
    }

    return firstUnwritten;
}

float* HalvoraAudioProcessor::virtualRowScratch (int slot)
{
    // The manual mix's accumulators are free in this mode.
    return outputAccumulators[static_cast<size_t> (slot)].data();
}

void HalvoraAudioProcessor::gatherVirtualRows (std::array<VirtualPickup, maxStrings>& pickups, int start, int length, const BlockValues& block)
{
    std::array<int, maxVirtualRows> rowChannels {};
    std::array<float*, maxVirtualRows> soundingRows {};
    int numSounding = 0;
    int nextSlot = 0;

    // A row that has no input gives silence and its noise-reduction state stands still.
    auto gatherRow = [&] (int channel) {
        const auto slot = nextSlot++;
        auto* row = virtualRowScratch (slot);
        const auto* input = channel < block.activeChannelCount ? channelPtrs[static_cast<size_t> (channel)] : nullptr;

        if (input == nullptr)
        {
            juce::FloatVectorOperations::clear (row, length);
            return slot;
        }

        juce::FloatVectorOperations::multiply (row, input + start, volumeCompensation[static_cast<size_t> (channel)], length);
        rowChannels[static_cast<size_t> (numSounding)] = channel;
        soundingRows[static_cast<size_t> (numSounding++)] = row;
        return slot;
    };

    for (int s = 0; s < stringCount; ++s)
    {
        auto& pickup = pickups[static_cast<size_t> (s)];
        pickup.lowerSlot = gatherRow (pickup.lowerChannel);
        pickup.upperSlot = pickup.upperChannel == pickup.lowerChannel ? pickup.lowerSlot : gatherRow (pickup.upperChannel);
    }

    if (! block.denoise)
        return;

    for (int first = 0; first < numSounding; first += mixChannelsPerBatch)
        noiseReduction.reduceNoiseInLanes (rowChannels.data() + first,
                            soundingRows.data() + first,
                            std::min (mixChannelsPerBatch, numSounding - first),
                            length);
}

void HalvoraAudioProcessor::blendVirtualRows (const VirtualPickup& pickup, float* destination, int length)
{
    const auto* lower = virtualRowScratch (pickup.lowerSlot);
    const auto* upper = virtualRowScratch (pickup.upperSlot);

    for (int n = 0; n < length; ++n)
        destination[n] = ((1.0f - pickup.upperWeight) * lower[n] + pickup.upperWeight * upper[n]) * pickup.volume;
}

void HalvoraAudioProcessor::writeVirtualStrings (juce::AudioBuffer<float>& buffer,
                                                 const std::array<VirtualPickup, maxStrings>& pickups,
                                                 int start,
                                                 int length,
                                                 const BlockValues& block)
{
    for (int s = 0; s < stringCount; ++s)
    {
        auto* output = buffer.getWritePointer (s, start);
        blendVirtualRows (pickups[static_cast<size_t> (s)], output, length);
        juce::FloatVectorOperations::multiply (output, block.outputGain, length);
    }
}

void HalvoraAudioProcessor::writeVirtualStereo (juce::AudioBuffer<float>& buffer,
                                                const std::array<VirtualPickup, maxStrings>& pickups,
                                                int start,
                                                int length,
                                                const BlockValues& block)
{
    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);
    auto* blended = virtualRowScratch (virtualBlendSlot);

    juce::FloatVectorOperations::clear (left, length);
    juce::FloatVectorOperations::clear (right, length);

    for (int s = 0; s < stringCount; ++s)
    {
        const auto& pickup = pickups[static_cast<size_t> (s)];
        blendVirtualRows (pickup, blended, length);
        juce::FloatVectorOperations::addWithMultiply (left, blended, 1.0f - pickup.pan01, length);
        juce::FloatVectorOperations::addWithMultiply (right, blended, pickup.pan01, length);
    }

    juce::FloatVectorOperations::multiply (left, block.outputGain, length);
    juce::FloatVectorOperations::multiply (right, block.outputGain, length);
}

//==============================================================================
void HalvoraAudioProcessor::setSpectrumEnabled (bool shouldBeEnabled) { spectrumFeed.setEnabled (shouldBeEnabled); }

void HalvoraAudioProcessor::pushSpectrumData (const juce::AudioBuffer<float>& source, int numSamples)
{
    spectrumFeed.push (source, numSamples);
}

bool HalvoraAudioProcessor::pullSpectrumData (juce::AudioBuffer<float>& destination, double& sampleRateOut)
{
    return spectrumFeed.pull (destination, sampleRateOut);
}

//==============================================================================
void HalvoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    stateChunk.write (destData);
}

void HalvoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = stateChunk.read (data, sizeInBytes);

    if (! state.isValid())
        return;

    replaceParameterState (state);
    midiMappings.rebuildFromState();
}

void HalvoraAudioProcessor::replaceParameterState (juce::ValueTree newState)
{
    stateChunk.completeValues (newState);
    midiMappings.replaceStateWithoutPresetSteps ([&] { apvts.replaceState (newState); });
}

//==============================================================================
void HalvoraAudioProcessor::beginMidiLearn (const juce::String& paramID) { midiMappings.beginLearn (paramID); }
bool HalvoraAudioProcessor::hasMidiMapping (const juce::String& paramID) const { return midiMappings.hasMapping (paramID); }
void HalvoraAudioProcessor::removeMidiMapping (const juce::String& paramID) { midiMappings.removeMapping (paramID); }
juce::ValueTree HalvoraAudioProcessor::getMidiMappingTree() { return midiMappings.mappingTree(); }

void HalvoraAudioProcessor::carryOutPresetStep (PresetStep step)
{
    if (step == PresetStep::next)
        presetManager->loadNextPreset();
    else
        presetManager->loadPreviousPreset();

    if (onPresetStep)
        onPresetStep (step);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvoraAudioProcessor();
}
