#pragma once

#include "Processing/BlockParameters.h"
#include "Processing/FilterBank.h"
#include "Processing/LevelMeters.h"
#include "Processing/ManualMix.h"
#include "Processing/MidiMappingTable.h"
#include "Processing/NoiseReduction.h"
#include "Processing/SpectrumFeed.h"
#include "Processing/StateChunk.h"
#include "Processing/VirtualPickupMix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "Service/PresetManager.h"

#include <atomic>
#include <functional>
#include <memory>

/** The plug-in's processing object: one per plug-in instance. */
class HalvoraAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxBusChannels = Processing::maxBusChannels;
    static constexpr int maxStrings = Processing::maxStrings;
    static constexpr int maxRows = Processing::maxRows;
    static constexpr float levelFloorDb = Processing::levelFloorDb;

    HalvoraAudioProcessor();
    ~HalvoraAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Replaces the parameter state with a restored or loaded tree. Parameters the tree leaves
        out keep their values, values that are not finite numbers give the defaults, and the
        values it holds for "nextPreset" and "prevPreset" start no preset step. Message thread. */
    void replaceParameterState (juce::ValueTree newState);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static BusesProperties createBusLayout();
    juce::AudioProcessorValueTreeState::ParameterLayout createParameters();

    int getNumStrings() const;
    int getNumRows() const;
    int getNumBufferChannels() const;
    float getInputLevel (int channelIndex) const;
    float getOutputLevel (int channel) const;
    Service::PresetManager& getPresetManager();

    static constexpr int spectrumSize = Processing::SpectrumFeed::ringSize;

    void setSpectrumEnabled (bool shouldBeEnabled);
    void pushSpectrumData (const juce::AudioBuffer<float>& source, int numSamples);
    bool pullSpectrumData (juce::AudioBuffer<float>& destination, double& sampleRateOut);

    void beginMidiLearn (const juce::String& paramID);
    bool hasMidiMapping (const juce::String& paramID) const;
    void removeMidiMapping (const juce::String& paramID);
    juce::ValueTree getMidiMappingTree();

    /** The cutoff the filters use for a requested one: the coefficient formulas need it below
        half the sample rate, which the highest cutoffs pass at rates under 40 kHz. */
    static float limitCutoff (float frequency, double sampleRate);

    /** The ID of a per-channel or per-string parameter: the prefix and the index in decimal,
        as "volume17". */
    static juce::String indexedParameterID (const char* prefix, int index);

    std::atomic<bool> isEditorOpen { false };

    /** Called on the message thread after every preset step carried out. */
    std::function<void (PresetStep)> onPresetStep;

private:
    friend struct ProcessorTestAccess;

    // Block steps that are the processor's own: which bus channel feeds which internal
    // channel, and the choice between the mixes.
    void connectAndMeterInputs (juce::AudioBuffer<float>& buffer, const Processing::BlockValues& block);
    void updateRowCompensation (const Processing::BlockValues& block);

    /** Both return the first channel of those up to the active count that they left silent. */
    int mixChannels (juce::AudioBuffer<float>& buffer, const Processing::BlockValues& block);
    static int muteOutput (juce::AudioBuffer<float>& buffer);

    void carryOutPresetStep (PresetStep step);

    std::atomic<int> numBufferChannels { maxBusChannels };

    // The stages of the audio path, in the order a block meets them.
    Processing::BlockParameters parameters;
    Processing::SpectrumFeed spectrumFeed { isEditorOpen };
    Processing::FilterBank filterBank;
    Processing::LevelMeters inputMeters;
    Processing::MixInputs mixInputs;
    Processing::NoiseReduction noiseReduction;
    Processing::ManualMix manualMix;
    Processing::ManualMix::ChannelTable channelValues;
    Processing::VirtualPickupMix virtualMix;
    Processing::VirtualPickupMix::StringTable stringValues;
    Processing::LevelMeters outputMeters;

    std::unique_ptr<Service::PresetManager> presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvoraAudioProcessor)

public:
    juce::AudioProcessorValueTreeState apvts;

private:
    // Made after apvts, which they keep a reference to, and gone before it.
    Processing::MidiMappingTable midiMappings { apvts, [this] (PresetStep step) { carryOutPresetStep (step); } };
    Processing::StateChunk stateChunk { apvts };
};
