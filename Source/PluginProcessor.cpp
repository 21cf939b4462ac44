#include "PluginProcessor.h"

#include "Service/XmlTextChecks.h"

namespace
{
constexpr int numStringParameterSets = 8;
const juce::Identifier versionPropertyId { "version" };
const juce::String pluginVersion { JucePlugin_VersionString };

juce::String indexed (const char* prefix, int index)
{
    return juce::String (prefix) + juce::String (index);
}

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

// An append writes at most one block, so a pull that keeps overlapping appends
// gives up after a few attempts and leaves the data flagged for the next pull.
constexpr int spectrumPullAttempts = 4;

int nextRingIndex (int index)
{
    return (index + 1) % HalvoraAudioProcessor::spectrumSize;
}

// Checks the text that getXmlFromBinary would parse: after an 8-byte header (magic
// and text length), up to that length.
bool chunkTextIsSafeToParse (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (sizeInBytes <= headerSize)
        return true;

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto length = std::min (static_cast<size_t> (sizeInBytes - headerSize), static_cast<size_t> (declaredLength));
    return Service::isSafeToParseAsXml (static_cast<const char*> (data) + headerSize, length);
}
} // namespace

//==============================================================================
HalvoraAudioProcessor::HalvoraAudioProcessor()
    : juce::AudioProcessor (createBusLayout()),
      apvts (*this, nullptr, "Parameters", createParameters())
{
    apvts.state.setProperty (Service::PresetManager::presetNameProperty, juce::String(), nullptr);
    apvts.state.setProperty (versionPropertyId, pluginVersion, nullptr);
    clearSpectrum();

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

juce::AudioProcessorEditor* HalvoraAudioProcessor::createEditor()
{
    // Stands in until the plug-in's own editor exists.
    return new juce::GenericAudioProcessorEditor (*this);
}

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

float HalvoraAudioProcessor::getInputLevel (int channelIndex) const
{
    return inputLevels[static_cast<size_t> (channelIndex)].published.load();
}

float HalvoraAudioProcessor::getOutputLevel (int channel) const
{
    return outputLevels[static_cast<size_t> (channel)].published.load();
}

Service::PresetManager& HalvoraAudioProcessor::getPresetManager() { return *presetManager; }

//==============================================================================
// MIDI-mapping storage
juce::ValueTree HalvoraAudioProcessor::getMidiMappingTree()
{
    static const juce::Identifier midiMappingsType { "MidiMappings" };

    auto mappings = apvts.state.getChildWithName (midiMappingsType);

    if (! mappings.isValid())
    {
        mappings = juce::ValueTree (midiMappingsType);
        apvts.state.addChild (mappings, -1, nullptr);
    }

    return mappings;
}
//==============================================================================

//==============================================================================
void HalvoraAudioProcessor::resetLevels (std::array<LevelEntry, maxBusChannels>& levels, double rate)
{
    for (auto& entry : levels)
    {
        entry.smoother.reset (rate, 0.5);
        entry.smoother.setCurrentAndTargetValue (levelFloorDb);
        entry.published.store (levelFloorDb);
    }
}

void HalvoraAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = static_cast<float> (newSampleRate);
    totalNumInputChannels = getTotalNumInputChannels();
    totalNumOutputChannels = getTotalNumOutputChannels();

    resetLevels (inputLevels, newSampleRate);
    resetLevels (outputLevels, newSampleRate);

    clearSpectrum();
    spectrumScratch.setSize (std::max (totalNumInputChannels, totalNumOutputChannels), samplesPerBlock, false, true, false);
    spectrumScratch.clear();
}

void HalvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    numBufferChannels.store (buffer.getNumChannels());

    const int activeChannelCount = std::min (getNumStrings() * getNumRows(), buffer.getNumChannels());
    feedSpectrum (buffer, activeChannelCount);
}

//==============================================================================
void HalvoraAudioProcessor::setSpectrumEnabled (bool shouldBeEnabled)
{
    spectrumEnabled.store (shouldBeEnabled, std::memory_order_release);
}

void HalvoraAudioProcessor::clearSpectrum()
{
    spectrumSequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (size_t c = 0; c < spectrumFifo.size(); ++c)
    {
        spectrumWritePos[c].store (0, std::memory_order_relaxed);
        for (auto& sample : spectrumFifo[c])
            sample.store (0.0f, std::memory_order_relaxed);
    }

    spectrumSequence.fetch_add (1, std::memory_order_release);
    spectrumReady.store (false);
}

// Copies the unfiltered active channels through the prepared scratch buffer. A
// host block longer than prepared goes through in scratch-sized slices, so the
// scratch is never written past its end.
void HalvoraAudioProcessor::feedSpectrum (const juce::AudioBuffer<float>& buffer, int activeChannelCount)
{
    if (! spectrumEnabled.load())
        return;

    const int capacity = spectrumScratch.getNumSamples();
    const int channels = std::min (activeChannelCount, spectrumScratch.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    if (capacity == 0)
        return;

    int start = 0;
    do
    {
        const int length = std::min (capacity, numSamples - start);
        for (int c = 0; c < channels; ++c)
            spectrumScratch.copyFrom (c, 0, buffer, c, start, length);

        pushSpectrumData (spectrumScratch, length);
        start += length;
    } while (start < numSamples);
}

void HalvoraAudioProcessor::pushSpectrumData (const juce::AudioBuffer<float>& source, int numSamples)
{
    if (! isEditorOpen.load (std::memory_order_acquire))
        return;

    const int channels = std::min (source.getNumChannels(), maxBusChannels);

    spectrumSequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int c = 0; c < channels; ++c)
    {
        auto& ring = spectrumFifo[static_cast<size_t> (c)];
        auto& writePos = spectrumWritePos[static_cast<size_t> (c)];
        const auto* samples = source.getReadPointer (c);
        int k = writePos.load (std::memory_order_relaxed);

        for (int n = 0; n < numSamples; ++n)
        {
            ring[static_cast<size_t> (k)].store (samples[n], std::memory_order_relaxed);
            k = nextRingIndex (k);
        }

        writePos.store (k, std::memory_order_relaxed);
    }

    spectrumSequence.fetch_add (1, std::memory_order_release);
    spectrumReady.store (true, std::memory_order_release);
}

bool HalvoraAudioProcessor::copySpectrumSnapshot (juce::AudioBuffer<float>& destination, int channels) const
{
    const auto before = spectrumSequence.load (std::memory_order_acquire);
    if ((before & 1u) != 0)
        return false;

    for (int c = 0; c < channels; ++c)
    {
        const auto& ring = spectrumFifo[static_cast<size_t> (c)];
        auto* out = destination.getWritePointer (c);
        int k = spectrumWritePos[static_cast<size_t> (c)].load (std::memory_order_relaxed);

        for (int i = 0; i < spectrumSize; ++i)
        {
            out[i] = ring[static_cast<size_t> (k)].load (std::memory_order_relaxed);
            k = nextRingIndex (k);
        }
    }

    std::atomic_thread_fence (std::memory_order_acquire);
    return spectrumSequence.load (std::memory_order_relaxed) == before;
}

bool HalvoraAudioProcessor::pullSpectrumData (juce::AudioBuffer<float>& destination, double& sampleRateOut)
{
    if (! isEditorOpen.load (std::memory_order_acquire))
        return false;

    if (! spectrumReady.exchange (false, std::memory_order_acq_rel))
        return false;

    const int channels = std::min (totalNumInputChannels, maxBusChannels);
    destination.setSize (channels, spectrumSize, false, false, true);
    sampleRateOut = static_cast<double> (sampleRate);

    for (int attempt = 0; attempt < spectrumPullAttempts; ++attempt)
        if (copySpectrumSnapshot (destination, channels))
            return true;

    spectrumReady.store (true, std::memory_order_release);
    return false;
}

//==============================================================================
void HalvoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void HalvoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! chunkTextIsSafeToParse (data, sizeInBytes))
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        auto state = juce::ValueTree::fromXml (*xml);
        Service::PresetManager::dropNonFiniteParameterValues (state);
        apvts.replaceState (state);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvoraAudioProcessor();
}
