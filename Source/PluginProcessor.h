#pragma once

#include "MessageThreadQueue.h"
#include "ChannelLanes.h"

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
    static constexpr int maxStrings = 10;
    static constexpr int maxRows = 8;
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

    static constexpr int spectrumSize = 2048;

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

    /** A meter's ballistics (audio thread only) beside the value the editor polls. */
    struct LevelEntry
    {
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
        std::atomic<float> published { levelFloorDb };
    };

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

    // Noise-reduction constants
    static constexpr int maLength = 32;
    static constexpr float envAttack = 0.01f;
    static constexpr float envRelease = 0.001f;
    static constexpr float gateLowDb = -55.0f;
    static constexpr float gateHighDb = -32.0f;

    // Levels beyond which the crossfade weight is 0 or 1 whatever the rounding of the
    // logarithm: 0.01 dB outside the gate's edges.
    static constexpr float logSkipMarginDb = 0.01f;
    static inline const float zeroWeightLevel = juce::Decibels::decibelsToGain (gateLowDb - logSkipMarginDb);
    static inline const float fullWeightLevel = juce::Decibels::decibelsToGain (gateHighDb + logSkipMarginDb);

    /** Noise-reduction state of one group of lanes while a block runs through them; each
        lane's window is rotated so that the lanes share one slot index. */
    struct NoiseLaneState
    {
        ChannelLanes::Lanes sum {}, level {};
        std::array<ChannelLanes::Lanes, maLength> window {};
    };

    // Preparation
    void resetLevels (std::array<LevelEntry, maxBusChannels>& levels, double rate);
    int maxChannels() const;
    void cacheParameterPointers();
    void resetDelayLines (double rate);
    void prepareFilterBanks (double rate, int samplesPerBlock);
    void resetNoiseReduction();
    void sizeBlockStorage (int samplesPerBlock);

    // Filter bank: a high-pass and a low-pass per active bus channel, all filters of a bank
    // carrying the same coefficients.
    void updateFilters();
    void updateFilterCount (int count);
    void resetFilterStates (double rate, int samplesPerBlock);
    void refreshAllCoefficients (double rate);
    bool updateHighPassValues (double rate, float frequency);
    bool updateLowPassValues (double rate, float frequency, float q);
    static void assignToBank (std::vector<juce::dsp::IIR::Filter<float>>& bank,
                              const std::array<float, 6>& values,
                              ChannelLanes::BiquadCoefficients& laneCoefficients);

    // Block steps
    BlockValues readCounts (const juce::AudioBuffer<float>& buffer);
    void readOutputMode (BlockValues& block);
    void readModes (BlockValues& block) const;
    void filterActiveChannels (juce::AudioBuffer<float>& buffer, const BlockValues& block);
    void filterLaneBatch (float* const* channels, int firstChannel, int numChannels, int startSample, int numSamples);
    void silenceNonFiniteFilterLanes (float* const* channels, int group, const BlockValues& block);

    /** Replaces every sample that is not a finite number by 0; returns the sum of squares. */
    static float silenceNonFiniteSamples (float* samples, int numSamples);
    ChannelLanes::LaneChannels laneChannels (float* const* channels, int numChannels, int startSample);
    void connectAndMeterInputs (juce::AudioBuffer<float>& buffer, const BlockValues& block);
    void updateVolumeCompensation (const BlockValues& block);

    /** Both return the first channel of those up to the active count that they left silent. */
    int mixChannels (juce::AudioBuffer<float>& buffer, const BlockValues& block);
    static int muteOutput (juce::AudioBuffer<float>& buffer);

    void meterOutputs (const juce::AudioBuffer<float>& buffer, const BlockValues& block, int firstSilentOutput);

    /** Meters a block of the given level in dB. */
    static void updateLevel (LevelEntry& entry, float measured, int numSamples);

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

    // Noise reduction; both mixes share the state of an internal channel. The three steps are
    // the readable form that the faster ones are tested against.
    float processMovingAverage (int channel, float x);
    float updateEnvelope (int channel, float x);
    float computeMix (float level) const;

    /** computeMix's result, without the logarithm where the weight is 0 or 1. */
    float computeMixFast (float level) const;

    /** The noise-reduced value of one sample, for a mix that goes sample by sample. */
    float reduceNoise (int channel, float x);

    /** The noise-reduced values of a slice of several channels at once, in place. */
    void reduceNoiseInLanes (const int* channels, float* const* samples, int numChannels, int numSamples);
    void loadNoiseLanes (const int* channels, int numChannels, NoiseLaneState& state) const;
    void storeNoiseLanes (const int* channels, int numChannels, const NoiseLaneState& state, int numSamples);
    void silenceNonFiniteNoiseLanes (const int* channels, float* const* samples, int numChannels, ChannelLanes::Lanes::vMaskType finite, int numSamples);
    /** Returns whether any sample of the runs changed: a loud stretch passes unchanged. */
    template <size_t numRuns>
    bool reduceNoiseInRuns (ChannelLanes::Lanes* const* runs, NoiseLaneState* states, int numSamples) const;

    /** Running sums and levels of up to maLength samples of some runs, with the extremes of the
        levels, for the crossfade that follows the recursions. */
    template <size_t numRuns>
    struct NoiseChunk
    {
        std::array<std::array<ChannelLanes::Lanes, maLength>, numRuns> sums, levels;
        ChannelLanes::Lanes lowestLevel, highestLevel;
    };

    template <size_t numRuns>
    static void runNoiseRecursions (const ChannelLanes::Lanes* const* runs,
                                    NoiseLaneState* states,
                                    std::array<ChannelLanes::Lanes, numRuns>& sum,
                                    std::array<ChannelLanes::Lanes, numRuns>& level,
                                    int start,
                                    int length,
                                    NoiseChunk<numRuns>& chunk);
    template <size_t numRuns>
    static bool crossfadeChunk (ChannelLanes::Lanes* const* runs, NoiseChunk<numRuns>& chunk, int start, int length);

    /** computeMix of count levels at once, with a logarithm that the compiler vectorises; each
        weight lies within 1e-6 of computeMix's. */
    static void computeMixes (const float* levels, float* weights, int count);

    void clearSpectrum();
    void sizeSpectrumScratch (int samplesPerBlock);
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
        unsigned int mappingGeneration = 0; // of the table the binding was learned into
        std::array<char, maxParamIDBytes> paramID {}; // UTF-8, so the audio thread copies no String
    };

    static constexpr int maxPendingRequests = 32;

    void handleMidiPlayback (const juce::MidiBuffer& midiMessages);
    void applyMidiMappings (const juce::MidiMessage& message);
    void requestPresetStepsOnRisingEdges();
    bool valueAfterStepRequest (bool now, bool last, bool onHold, PresetStep step);
    void captureMidiLearn (const juce::MidiBuffer& midiMessages);
    bool canStoreLearnedMapping() const;
    void storeLearnedMapping (const MidiMapping& learned);

    /** Both return whether the request is on its way: false while the message thread is
        maxPendingRequests behind. */
    bool requestPresetStep (PresetStep step);
    bool requestStoreMapping (const MidiMapping& learned);

    void carryOut (const MessageThreadRequest& request);
    void carryOutPresetStep (PresetStep step);
    void storeMappingChild (const juce::String& paramID, const MessageThreadRequest& request);
    void appendMappingChild (const juce::String& paramID, const MidiMapping& mapping);
    void rebuildMidiMappings();
    void keepValuesTheStateLeavesOut (juce::ValueTree& state) const;
    static void dropNonFiniteParameterValues (juce::ValueTree& state);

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
    float lastLpFreq = 20000.0f;
    float lastHpFreq = 20.0f;
    float lastQ = 1.0f;
    std::atomic<float>* outVolParam = nullptr;
    std::atomic<float>* outMuteParam = nullptr;

    std::vector<std::vector<float>> delayLines;
    std::vector<int> delayWritePos;
    int delayLineLength = 0;

    std::vector<std::array<float, 64>> maWindow;
    std::vector<float> maSum;
    std::vector<int> maIndex;
    std::vector<float> envelope;

    std::array<LevelEntry, maxBusChannels> inputLevels;
    std::array<LevelEntry, maxBusChannels> outputLevels;

    // The banks hold the coefficients, one object per filter. The samples run through lanes
    // with the same coefficients, which keep the filter state per group of channels.
    std::vector<juce::dsp::IIR::Filter<float>> highPassFilters, lowPassFilters;
    std::array<float, 6> highPassValues { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    std::array<float, 6> lowPassValues { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
    ChannelLanes::BiquadCoefficients highPassLaneCoefficients, lowPassLaneCoefficients;
    std::vector<ChannelLanes::CascadeState> filterLaneStates;
    // Whether the filters run two groups of lanes per vector.
    bool wideLanes = false;
    // Filled by the filters: per bus channel, the sum of squares of its filtered block.
    std::array<ChannelLanes::Lanes, (maxBusChannels + ChannelLanes::width - 1) / ChannelLanes::width> inputSumsOfSquares {};
    std::vector<ChannelLanes::Lanes> laneScratch;
    // What the lanes of a group without a channel read, and where they write.
    std::vector<float> silentLane, discardedLane;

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
    // Counts the table's rebuilds by state restores, guarded by the lock.
    unsigned int mappingGeneration = 0;
    // Set while a restore or a preset load replaces the parameters: their change is no rising edge.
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
