#pragma once

#include "MessageThreadQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Service/PresetManager.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** One learned binding of a parameter to a MIDI controller or note. */
struct MidiMapping
{
    static constexpr int ccContinuous = 0; // controller value / 127
    static constexpr int ccSwitch = 1; // on at controller value 64 and above
    static constexpr int noteToggle = 2; // each note-on flips the parameter
    static constexpr int noteGate = 3; // note-on sets, note-off clears

    static constexpr int anyChannel = -1;

    int type = ccContinuous;
    int number = 0;
    int channel = anyChannel;
};

/** The direction of a preset step requested through "nextPreset" / "prevPreset". */
enum class PresetStep
{
    next,
    previous
};

/** The plug-in's processing object: one per plug-in instance. */
class HalvoraAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int maxBusChannels = 64;
    static constexpr float levelFloorDb = -100.0f;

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

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static BusesProperties createBusLayout();
    juce::AudioProcessorValueTreeState::ParameterLayout createParameters();

    int getNumStrings() const;
    int getNumRows() const;
    int getNumBufferChannels() const;
    float getInputLevel (int channelIndex) const;
    float getOutputLevel (int channel) const;
    Service::PresetManager& getPresetManager();

    static constexpr int spectrumSize = 2048;

    void setSpectrumEnabled (bool shouldBeEnabled);
    void pushSpectrumData (const juce::AudioBuffer<float>& source, int numSamples);
    bool pullSpectrumData (juce::AudioBuffer<float>& destination, double& sampleRateOut);

    void beginMidiLearn (const juce::String& paramID);
    bool hasMidiMapping (const juce::String& paramID) const;
    void removeMidiMapping (const juce::String& paramID);
    juce::ValueTree getMidiMappingTree();

    std::atomic<bool> isEditorOpen { false };

    /** Called on the message thread after every preset step carried out. */
    std::function<void (PresetStep)> onPresetStep;

private:
    /** A meter's ballistics (audio thread only) beside the value the editor polls. */
    struct LevelEntry
    {
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
        std::atomic<float> published { levelFloorDb };
    };

    void resetLevels (std::array<LevelEntry, maxBusChannels>& levels, double rate);

    void clearSpectrum();
    void feedSpectrum (const juce::AudioBuffer<float>& buffer, int activeChannelCount);
    bool copySpectrumSnapshot (juce::AudioBuffer<float>& destination, int channels) const;

    using MidiMappingTable = std::map<juce::String, MidiMapping>;

    /** Work that the audio thread hands to the message thread. */
    struct MessageThreadRequest
    {
        static constexpr size_t maxParamIDBytes = 32;

        enum class Kind
        {
            presetStep,
            storeMapping
        };

        Kind kind = Kind::presetStep;
        PresetStep step = PresetStep::next;
        MidiMapping mapping;
        std::array<char, maxParamIDBytes> paramID {}; // UTF-8, so the audio thread copies no String
    };

    static constexpr int maxPendingRequests = 32;

    void handleMidiPlayback (const juce::MidiBuffer& midiMessages);
    void applyMidiMappings (const juce::MidiMessage& message);
    void requestPresetStepsOnRisingEdges();
    void captureMidiLearn (const juce::MidiBuffer& midiMessages);
    void storeLearnedMapping (const MidiMapping& learned);
    void requestPresetStep (PresetStep step);
    void requestStoreMapping (const MidiMapping& learned);
    void carryOut (const MessageThreadRequest& request);
    void carryOutPresetStep (PresetStep step);
    void appendMappingChild (const juce::String& paramID, const MidiMapping& mapping);
    void rebuildMidiMappings();

    int totalNumInputChannels = 0;
    int totalNumOutputChannels = 0;

    std::atomic<bool> isLearning { false };
    juce::AudioParameterBool* prevPresetParam = nullptr;
    juce::AudioParameterBool* nextPresetParam = nullptr;

    float sampleRate = 0.0f;
    int stringCount = 8;
    int rowCount = 8;
    int numOutputChannels = 2;
    std::atomic<int> numBufferChannels { maxBusChannels };

    std::array<LevelEntry, maxBusChannels> inputLevels;
    std::array<LevelEntry, maxBusChannels> outputLevels;

    // The rings are read by the message thread while the audio thread appends,
    // so every sample and position is a relaxed atomic; spectrumSequence tells
    // the reader whether its copy overlapped an append.
    juce::AudioBuffer<float> spectrumScratch;
    std::array<std::array<std::atomic<float>, spectrumSize>, maxBusChannels> spectrumFifo;
    std::array<std::atomic<int>, maxBusChannels> spectrumWritePos;
    std::atomic<bool> spectrumReady { false };
    std::atomic<bool> spectrumEnabled { false };
    std::atomic<unsigned int> spectrumSequence { 0 };

    MidiMappingTable midiMappings;
    juce::String learnParamID;
    mutable std::mutex midiMappingsLock;
    // A table node keyed by learnParamID, made on the message thread, so that a
    // capture can add a new binding without allocating on the audio thread.
    MidiMappingTable::node_type spareMappingNode;
    // Set while a restore replaces the parameters: their change is no rising edge.
    std::atomic<bool> presetStepsOnHold { false };
    MessageThreadQueue<MessageThreadRequest, maxPendingRequests> messageThreadRequests {
        [this] (const MessageThreadRequest& request)
        { carryOut (request); }
    };

    bool lastNextPreset = false;
    bool lastPrevPreset = false;

    std::unique_ptr<Service::PresetManager> presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvoraAudioProcessor)

public:
    juce::AudioProcessorValueTreeState apvts;
};
