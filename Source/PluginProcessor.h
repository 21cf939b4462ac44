#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Service/PresetManager.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

    //==============================================================================
    // MIDI-mapping storage
    /** The state's "MidiMappings" child, appended empty when the state has none. */
    juce::ValueTree getMidiMappingTree();
    //==============================================================================

    static constexpr int spectrumSize = 2048;

    void setSpectrumEnabled (bool shouldBeEnabled);
    void pushSpectrumData (const juce::AudioBuffer<float>& source, int numSamples);
    bool pullSpectrumData (juce::AudioBuffer<float>& destination, double& sampleRateOut);

    std::atomic<bool> isEditorOpen { false };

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

    bool lastNextPreset = false;
    bool lastPrevPreset = false;

    std::unique_ptr<Service::PresetManager> presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvoraAudioProcessor)

public:
    juce::AudioProcessorValueTreeState apvts;
};
