/*
 * Holds the parameter tree and runs the per-block signal chain: per-channel mix parameters for
 * each bus channel, position, volume and pan for each string set, and global settings. Each block
 * applies MIDI mappings, reads a snapshot of block values, and filters the input. It then maps the
 * pickup grid onto mix inputs with row gains, mixes in manual or virtual-position mode (or mutes),
 * meters the outputs, and captures MIDI learn last. Meters, the spectrum feed and the channel
 * count are read from the editor through accessors. State is saved and restored through
 * stateChunk, and the preset manager and MIDI mappings wrap the tree replacement.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "Processing/ParameterValues.h"

namespace
{
using Processing::numStringParameterSets;
const juce::Identifier versionPropertyId { "version" };
const juce::String pluginVersion { JucePlugin_VersionString };
// A pointer to the shared ID builder, so every parameter ID below is formed as the processing code
// expects to read it.
constexpr auto indexed = &Processing::indexedParameterID;

// The sidebar's left and right output meters read outputs 0 and 1.
constexpr int sidebarOutputMeterCount = Processing::stereoChannelCount;

template <typename Param, typename... Args>
void addToLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                   const juce::String& id,
                   const juce::String& name,
                   Args&&... args)
{
    // Every parameter gets version hint 0 in its ParameterID.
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

// Example: numberedChoices (3) gives "1", "2", "3", so choice index 0 stands for one.
juce::StringArray numberedChoices (int count)
{
    juce::StringArray choices;
    for (int i = 1; i <= count; ++i)
        choices.add (juce::String (i));
    return choices;
}

} // namespace

//==============================================================================
HalvoraAudioProcessor::HalvoraAudioProcessor()
    : juce::AudioProcessor (createBusLayout()),
      apvts (*this, nullptr, "Parameters", createParameters())
{
    apvts.state.setProperty (Service::PresetManager::presetNameProperty, juce::String(), nullptr);
    apvts.state.setProperty (versionPropertyId, pluginVersion, nullptr);

    // Made last, because it is given apvts and the processor and the state properties above
    // already exist.
    presetManager = std::make_unique<Service::PresetManager> (apvts, *this);
}

HalvoraAudioProcessor::~HalvoraAudioProcessor()
{
    // The service leaves the state tree's listeners, so it has to go while apvts exists.
    presetManager.reset();
}

juce::AudioProcessor::BusesProperties HalvoraAudioProcessor::createBusLayout()
{
    // Both buses are enabled with exactly maxBusChannels discrete channels, the only layout
    // isBusesLayoutSupported accepts.
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::discreteChannels (maxBusChannels), true)
        .withOutput ("Output", juce::AudioChannelSet::discreteChannels (maxBusChannels), true);
}

juce::AudioProcessorValueTreeState::ParameterLayout HalvoraAudioProcessor::createParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // One set per bus channel. Muted defaults to true, so every channel starts silent until it is
    // unmuted.
    for (int i = 0; i < maxBusChannels; ++i)
    {
        addFloat (layout, indexed ("volume", i), indexed ("Volume ", i), 0.0f, 1.0f, 1.0f);
        addFloat (layout, indexed ("pan", i), indexed ("Pan ", i), -1.0f, 1.0f, 0.0f);
        addBool (layout, indexed ("muted", i), indexed ("Muted ", i), true);
        addBool (layout, indexed ("inv", i), indexed ("Inv ", i), false);
        addFloat (layout, indexed ("delay", i), indexed ("Delay ", i), 0.0f, 100.0f, 0.0f);
    }

    // One position, volume and pan per string set; every position starts at 0.
    for (int j = 0; j < numStringParameterSets; ++j)
    {
        addFloat (layout, indexed ("position", j), indexed ("Pickup Position ", j), 0.0f, 1.0f, 0.0f);
        addFloat (layout, indexed ("vpVolume", j), indexed ("Virtual Pickup Volume ", j), 0.0f, 1.0f, 1.0f);
        addFloat (layout, indexed ("vpPan", j), indexed ("Virtual Pickup Pan ", j), -1.0f, 1.0f, 0.0f);
    }

    addBool (layout, "prevPreset", "Previous Preset", false);
    addBool (layout, "nextPreset", "Next Preset", false);
    // Default index 7 is the choice "8".
    addChoice (layout, "numStrings", "Number of Strings", numberedChoices (10), 7);
    // Default index 7 is "8", the last of the eight choices.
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
// MIDI input is needed: processBlock plays the MIDI mappings from the incoming messages and
// captures learn from them.
bool HalvoraAudioProcessor::acceptsMidi() const { return true; }
bool HalvoraAudioProcessor::producesMidi() const { return false; }
bool HalvoraAudioProcessor::isMidiEffect() const { return false; }
double HalvoraAudioProcessor::getTailLengthSeconds() const { return 0.0; }

// A single empty program; presets go through the preset manager instead.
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
    // Input and output must both have exactly maxBusChannels channels, or the layout is refused.
    if (layouts.getMainInputChannelSet().size() != maxBusChannels)
        return false;

    return layouts.getMainOutputChannelSet().size() == maxBusChannels;
}

//==============================================================================
int HalvoraAudioProcessor::getNumStrings() const
{
    // Reads the parameter's atomic raw value, so the message thread can call this while audio
    // runs.
    return Processing::countFromChoiceIndex (apvts.getRawParameterValue ("numStrings"));
}

int HalvoraAudioProcessor::getNumRows() const
{
    return Processing::countFromChoiceIndex (apvts.getRawParameterValue ("numRows"));
}

// Stored on every processBlock; the value is the buffer's channel count from the last block.
int HalvoraAudioProcessor::getNumBufferChannels() const { return numBufferChannels.load(); }

float HalvoraAudioProcessor::getInputLevel (int channelIndex) const { return inputMeters.level (channelIndex); }
float HalvoraAudioProcessor::getOutputLevel (int channel) const { return outputMeters.level (channel); }

Service::PresetManager& HalvoraAudioProcessor::getPresetManager() { return *presetManager; }

//==============================================================================
void HalvoraAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    const auto numInputChannels = getTotalNumInputChannels();
    const auto maxChannels = std::max (numInputChannels, getTotalNumOutputChannels());

    inputMeters.reset (newSampleRate);
    outputMeters.reset (newSampleRate);
    // The cache comes before filterBank.prepare, which takes its starting values from the cached
    // parameters.
    parameters.cache (apvts, numInputChannels);
    manualMix.prepare (newSampleRate, samplesPerBlock, numInputChannels);
    filterBank.prepare (newSampleRate, samplesPerBlock, numInputChannels, parameters.readFilterValues());
    noiseReduction.prepare (numInputChannels, samplesPerBlock);
    virtualMix.prepare (samplesPerBlock);
    // maxChannels, the larger of the input and output counts, is the channel count passed to the
    // spectrum feed alongside the input count.
    spectrumFeed.prepare (newSampleRate, numInputChannels, maxChannels, samplesPerBlock);
}

juce::String HalvoraAudioProcessor::indexedParameterID (const char* prefix, int index)
{
    return Processing::indexedParameterID (prefix, index);
}

float HalvoraAudioProcessor::limitCutoff (float frequency, double rate)
{
    return Processing::FilterBank::limitCutoff (frequency, rate);
}

//==============================================================================
void HalvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    // This runs before readBlock, so any parameter the mappings set is included in this block's
    // snapshot.
    midiMappings.play (midiMessages);
    const auto block = parameters.readBlock (buffer, getSampleRate(), getBlockSize());
    numBufferChannels.store (buffer.getNumChannels());
    filterBank.follow (block.activeChannelCount, parameters.readFilterValues(), block.sampleRate, block.blockSize);
    // The feed takes the buffer before filterBank.process, so the analyser sees the unfiltered
    // input.
    spectrumFeed.feed (buffer, block.activeChannelCount);
    filterBank.process (buffer, block.activeChannelCount, block.numSamples);
    connectAndMeterInputs (buffer, block);
    updateRowCompensation (block);

    // Both leave the channels from the returned one up to the active count silent.
    const auto firstSilentOutput = block.outputMuted ? muteOutput (buffer) : mixChannels (buffer, block);

    // A mix may write more outputs than the grid has channels (1 by 1 in "Stereo"), and the sidebar
    // shows a pair whatever the mix writes: each of them is metered, in a muted block too, so that
    // none keeps a level it no longer carries.
    const auto meteredOutputs = std::min (std::max ({ block.activeChannelCount, block.numMixOutputChannels(), sidebarOutputMeterCount }),
                                          buffer.getNumChannels());
    // Example: 6 active channels, 2 mix outputs and 2 sidebar meters give max 6, limited to the
    // buffer's channel count.
    outputMeters.meterChannels (buffer, meteredOutputs, firstSilentOutput, block.numSamples);
    // Learn is captured after the mix, from the same MIDI messages the mappings played at the
    // start of the block.
    midiMappings.captureLearn (midiMessages);
}

void HalvoraAudioProcessor::connectAndMeterInputs (juce::AudioBuffer<float>& buffer, const Processing::BlockValues& block)
{
    std::array<float, maxBusChannels> levels;
    filterBank.inputLevels (block.activeChannelCount, block.numSamples, levels.data());

    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        // Mix inputs are row-major and bus channels string-major. Example: 3 strings and 2 rows, i
        // = 4 is row 1, string 1, so bus channel 1 * 2 + 1 = 3.
        const auto row = i / block.stringCount;
        const auto string = i % block.stringCount;
        const auto busChannel = string * block.rowCount + row;
        auto& pointer = mixInputs.channels[static_cast<size_t> (i)];

        if (busChannel < buffer.getNumChannels())
        {
            pointer = buffer.getWritePointer (busChannel);
            // The meter at mix index i shows the input level of the bus channel it was connected
            // to.
            inputMeters.update (i, levels[static_cast<size_t> (busChannel)], block.numSamples);
        }
        else
        {
            // No pickup: the meter falls as a silent channel's, rather than keep the level of
            // the pickup that last had this index.
            pointer = nullptr;
            inputMeters.update (i, levelFloorDb, block.numSamples);
        }
    }
}

void HalvoraAudioProcessor::updateRowCompensation (const Processing::BlockValues& block)
{
    constexpr float volumeCompStepPerRow = 0.1f;

    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        // Row 0 gets the largest gain and the last row 1.0. Example: 4 rows and 3 strings give i =
        // 0 a gain of 1.3 and i = 9 a gain of 1.0.
        const auto rowsAbove = block.rowCount - 1 - i / block.stringCount;
        mixInputs.rowGains[static_cast<size_t> (i)] = block.volumeComp ? 1.0f + volumeCompStepPerRow * static_cast<float> (rowsAbove)
                                                                       : 1.0f;
    }
}

int HalvoraAudioProcessor::mixChannels (juce::AudioBuffer<float>& buffer, const Processing::BlockValues& block)
{
    // Manual mode mixes per channel with channelValues, and the other mode mixes per string with
    // stringValues; both return the first silent output.
    if (block.isManual)
    {
        parameters.readChannels (block, channelValues);
        return manualMix.process (buffer, block, mixInputs, channelValues, noiseReduction);
    }

    parameters.readStrings (block, stringValues);
    return virtualMix.process (buffer, block, mixInputs, stringValues, noiseReduction);
}

int HalvoraAudioProcessor::muteOutput (juce::AudioBuffer<float>& buffer)
{
    // Every channel is cleared, so silence starts at output 0.
    buffer.clear();
    return 0;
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
    // Unreadable data leaves the current state and mappings as they are.
    auto state = stateChunk.read (data, sizeInBytes);

    if (! state.isValid())
        return;

    replaceParameterState (state);
    // Rebuilt after the replacement, so the mappings follow the new state tree.
    midiMappings.rebuildFromState();
}

void HalvoraAudioProcessor::replaceParameterState (juce::ValueTree newState)
{
    // Values are completed before the tree is handed to apvts, and the replacement runs inside the
    // mapping service's call.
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
    // Any step other than next loads the previous preset.
    if (step == PresetStep::next)
        presetManager->loadNextPreset();
    else
        presetManager->loadPreviousPreset();

    // The callback is optional and runs only after the preset has loaded.
    if (onPresetStep)
        onPresetStep (step);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The host's entry point; each call makes a new processor instance.
    return new HalvoraAudioProcessor();
}
