#pragma once

#include "ChannelLanes.h"
#include "Processing/FilterBank.h"
#include "Processing/LevelMeters.h"
#include "Processing/NoiseReduction.h"
#include "Processing/MidiMappingTable.h"
#include "Processing/SpectrumFeed.h"
#include "Processing/StateChunk.h"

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

    /** What the steps of one block read once, at its start, and share with either mix. */
    struct BlockValues
    {
        int numSamples = 0;
        int activeChannelCount = 0;
        float outputModeValue = 0.0f;
        bool isManual = true;
        bool blendMode = false;
        bool volumeComp = false;
        bool denoise = false;
        float outputGain = 1.0f;
        bool outputMuted = false;
    };

    // Preparation
    int maxChannels() const;
    Processing::FilterValues filterValues() const;
    void cacheParameterPointers();
    void resetDelayLines (double rate);
    void sizeBlockStorage (int samplesPerBlock);

    // Block steps
    BlockValues readCounts (const juce::AudioBuffer<float>& buffer);
    void readOutputMode (BlockValues& block);
    void readModes (BlockValues& block) const;
    void connectAndMeterInputs (juce::AudioBuffer<float>& buffer, const BlockValues& block);
    void updateVolumeCompensation (const BlockValues& block);

    /** Both return the first channel of those up to the active count that they left silent. */
    int mixChannels (juce::AudioBuffer<float>& buffer, const BlockValues& block);
    static int muteOutput (juce::AudioBuffer<float>& buffer);


    // Manual mix
    int mixManual (juce::AudioBuffer<float>& buffer, const BlockValues& block);
    void readChannelSettings (const BlockValues& block);
    int delaySamplesFor (float milliseconds) const;
    void updateStringNormalization (const BlockValues& block);
    void clearAccumulators (int numSamples);
    void accumulateSoundingChannels (int startSample, int numSamples, const BlockValues& block);
    float* sliceScratch (int index);
    const float* delayedSamples (int channel, const float* samples, int numSamples, float* scratch) const;
    void writeToDelayLine (int channel, const float* samples, int numSamples);
    float channelFactor (int channel) const;
    void accumulate (const int* channels, const float* const* samples, int numChannels, int numSamples, const BlockValues& block);
    void accumulatePair (const float* const* samples,
                         const ChannelLanes::Lanes* leftGains,
                         const ChannelLanes::Lanes* rightGains,
                         int numChannels,
                         int numSamples);
    void writeManualOutputs (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const BlockValues& block);

    // Virtual pickup mix
    /** A string's virtual pickup for one block: the two rows it blends and how. */
    struct VirtualPickup
    {
        int lowerChannel = 0;
        int upperChannel = 0;
        float upperWeight = 0.0f;
        float volume = 1.0f;
        float pan01 = 0.5f;
        int lowerSlot = 0; // where a slice's row samples wait in the scratch
        int upperSlot = 0;
    };

    static constexpr int maxVirtualRows = 2 * maxStrings;
    static constexpr int virtualBlendSlot = maxVirtualRows;

    int mixVirtual (juce::AudioBuffer<float>& buffer, const BlockValues& block);
    VirtualPickup virtualPickupFor (int string) const;
    float* virtualRowScratch (int slot);
    void gatherVirtualRows (std::array<VirtualPickup, maxStrings>& pickups, int start, int length, const BlockValues& block);
    void blendVirtualRows (const VirtualPickup& pickup, float* destination, int length);
    void writeVirtualStrings (juce::AudioBuffer<float>& buffer, const std::array<VirtualPickup, maxStrings>& pickups, int start, int length, const BlockValues& block);
    void writeVirtualStereo (juce::AudioBuffer<float>& buffer, const std::array<VirtualPickup, maxStrings>& pickups, int start, int length, const BlockValues& block);

    int totalNumInputChannels = 0;
    int totalNumOutputChannels = 0;

    float sampleRate = 0.0f;
    int stringCount = 8;
    int rowCount = 8;
    int numOutputChannels = 2;
    std::atomic<int> numBufferChannels { maxBusChannels };

    std::vector<float*> channelPtrs;
    std::vector<float> channelGain;
    std::vector<float> channelPan01;
    std::vector<bool> channelMuted;
    std::vector<bool> channelInverted;
    std::vector<int> channelDelaySamples;

    // Per-block storage, sized by prepareToPlay; a longer block is mixed in slices of
    // blockCapacity samples.
    int blockCapacity = 1;
    std::vector<std::vector<float>> outputAccumulators;
    std::vector<float> volumeCompensation;
    std::vector<float> stringNormalization;
    std::array<int, maxBusChannels> soundingChannels {};
    int numSoundingChannels = 0;

    std::vector<std::atomic<float>*> volumeParams, delayParams, mutedParams, panParams, invParams;
    std::atomic<float>* numStringsParam = nullptr;
    std::atomic<float>* numRowsParam = nullptr;
    std::atomic<float>* blendModeParam = nullptr;
    std::atomic<float>* outputModeParam = nullptr;
    std::atomic<float>* controlModeParam = nullptr;
    std::atomic<float>* volumeCompParam = nullptr;
    std::atomic<float>* denoiseParam = nullptr;
    std::vector<std::atomic<float>*> vpVolumeParams, vpPanParams, positionParams;
    std::atomic<float>* lpFreqParam = nullptr;
    std::atomic<float>* hpFreqParam = nullptr;
    std::atomic<float>* qValueParam = nullptr;
    std::atomic<float>* outVolParam = nullptr;
    std::atomic<float>* outMuteParam = nullptr;

    std::vector<std::vector<float>> delayLines;
    std::vector<int> delayWritePos;
    int delayLineLength = 0;

    Processing::NoiseReduction noiseReduction;

    Processing::LevelMeters inputMeters, outputMeters;
    Processing::FilterBank filterBank;
    // Where a slice's delayed samples are put together: one stretch per channel of a batch.
    std::vector<float> delayedScratch;

    Processing::SpectrumFeed spectrumFeed { isEditorOpen };

    std::unique_ptr<Service::PresetManager> presetManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvoraAudioProcessor)

public:
    juce::AudioProcessorValueTreeState apvts;

private:
    void carryOutPresetStep (PresetStep step);

    // Made after apvts, which they keep a reference to, and gone before it.
    Processing::MidiMappingTable midiMappings { apvts, [this] (PresetStep step) { carryOutPresetStep (step); } };
    Processing::StateChunk stateChunk { apvts };
};
