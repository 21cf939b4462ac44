#include "PluginProcessor.h"
#include "PluginEditor.h"

#include "FastLogarithm.h"
#include "WideLanes.h"

#include <limits>
#include <optional>
#include "Service/XmlTextChecks.h"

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

// An append writes at most one block, so a pull that keeps overlapping appends
// gives up after a few attempts and leaves the data flagged for the next pull.
constexpr int spectrumPullAttempts = 4;

int nextRingIndex (int index)
{
    return (index + 1) % HalvoraAudioProcessor::spectrumSize;
}

//==============================================================================
// MIDI mapping helpers
const juce::Identifier midiMappingsType { "MidiMappings" };
const juce::Identifier mappingType { "Mapping" };
const juce::Identifier paramIDProperty { "paramID" };
const juce::Identifier typeProperty { "type" };
const juce::Identifier numberProperty { "number" };
const juce::Identifier channelProperty { "channel" };

// A parameter's child of the state tree
const juce::Identifier parameterValueType { "PARAM" };
const juce::Identifier paramIDOfValue { "id" };
const juce::Identifier valueProperty { "value" };

constexpr int maxMidiValue = 127;
constexpr int controllerSwitchThreshold = 64;

// A controller or note event is at most three bytes. Anything longer (sysex) can
// neither drive nor teach a binding, and copying it into a MidiMessage would allocate.
constexpr int maxControllerOrNoteBytes = 3;

bool mayBeControllerOrNote (const juce::MidiMessageMetadata& metadata)
{
    return metadata.numBytes <= maxControllerOrNoteBytes;
}

bool listensToChannel (const MidiMapping& mapping, int channel)
{
    return mapping.channel == MidiMapping::anyChannel || mapping.channel == channel;
}

float onOff (bool on)
{
    return on ? 1.0f : 0.0f;
}

/** The normalised value that a binding's rule gives the parameter for this event, if any. */
std::optional<float> valueFromRule (const MidiMapping& mapping,
                                    const juce::MidiMessage& message,
                                    const juce::RangedAudioParameter& parameter)
{
    if (message.isController() && message.getControllerNumber() == mapping.number)
    {
        const auto value = message.getControllerValue();

        if (mapping.type == MidiMapping::ccContinuous)
            return static_cast<float> (value) / static_cast<float> (maxMidiValue);

        if (mapping.type == MidiMapping::ccSwitch)
            return onOff (value >= controllerSwitchThreshold);

        return std::nullopt;
    }

    if (message.isNoteOn (false) && message.getNoteNumber() == mapping.number)
    {
        if (mapping.type == MidiMapping::noteGate)
            return 1.0f;

        if (mapping.type == MidiMapping::noteToggle)
            return onOff (parameter.getValue() < 0.5f);

        return std::nullopt;
    }

    if (message.isNoteOff (true) && mapping.type == MidiMapping::noteGate && message.getNoteNumber() == mapping.number)
        return 0.0f;

    return std::nullopt;
}

/** The binding that the first controller or note-on of the block teaches, if any. */
std::optional<MidiMapping> findLearnableEvent (const juce::MidiBuffer& midiMessages)
{
    for (const auto metadata : midiMessages)
    {
        if (! mayBeControllerOrNote (metadata))
            continue;

        const auto message = metadata.getMessage();

        if (message.isController())
            return MidiMapping { MidiMapping::ccContinuous, message.getControllerNumber(), message.getChannel() };

        if (message.isNoteOn (false))
            return MidiMapping { MidiMapping::noteToggle, message.getNoteNumber(), message.getChannel() };
    }

    return std::nullopt;
}

std::map<juce::String, MidiMapping> readMidiMappings (const juce::ValueTree& mappingTree)
{
    std::map<juce::String, MidiMapping> mappings;

    // Later children win, so a relearned binding replaces the earlier one.
    for (const auto& child : mappingTree)
        mappings[child[paramIDProperty].toString()] = MidiMapping { static_cast<int> (child[typeProperty]),
                                                                    static_cast<int> (child[numberProperty]),
                                                                    static_cast<int> (child[channelProperty]) };

    return mappings;
}

/** A table node for the given ID, to be linked into a table later without allocating. */
std::map<juce::String, MidiMapping>::node_type makeMappingNode (const juce::String& paramID)
{
    std::map<juce::String, MidiMapping> scratch;
    scratch.emplace (paramID, MidiMapping {});
    return scratch.extract (scratch.begin());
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

// Far enough below half the rate that the bilinear formulas stay well conditioned.
constexpr double maxCutoffFraction = 0.49;

// Groups of lanes run side by side, so that the recursions of one group do not stall the
// next: the filters are limited by arithmetic, the noise reduction by its recursions' latency.
constexpr int filterRunsPerBatch = 2;
constexpr int wideFilterRunsPerBatch = WideLanes::maxGroups;
constexpr int noiseRunsPerBatch = 4;
constexpr int maxRunsPerBatch = std::max (filterRunsPerBatch, noiseRunsPerBatch);
constexpr int laneWidth = static_cast<int> (ChannelLanes::width);
constexpr int mixChannelsPerBatch = noiseRunsPerBatch * laneWidth;

int groupsFor (int numChannels)
{
    return (numChannels + laneWidth - 1) / laneWidth;
}

// Added to the envelope before it is taken to decibels, so that silence has a level.
constexpr float levelOffset = 0.000001f;

bool isUsableFilterValue (float value)
{
    return std::isfinite (value) && value > 0.0f;
}

float rootMeanSquare (const float* samples, int numSamples)
{
    if (numSamples <= 0)
        return 0.0f;

    // Partial sums in lanes: one running sum would serialise every addition.
    using ChannelLanes::Lanes;
    constexpr int numSums = 4;
    constexpr int step = numSums * laneWidth;
    std::array<Lanes, numSums> sums {};
    int n = 0;

    for (; n + step <= numSamples; n += step)
    {
        ChannelLanes::forEachIndex<numSums> ([&] (auto k) {
            const auto x = ChannelLanes::loadUnaligned (samples + n + static_cast<int> (k) * laneWidth);
            sums[k] += x * x;
        });
    }

    auto sum = static_cast<double> (((sums[0] + sums[1]) + (sums[2] + sums[3])).sum());

    for (; n < numSamples; ++n)
        sum += static_cast<double> (samples[n] * samples[n]);

    return static_cast<float> (std::sqrt (sum / numSamples));
}

constexpr float log10OfE = 0.434294481903251828f;

/** The levels in dB of blocks of numSamples samples with the given sums of squares, as
    juce::Decibels::gainToDecibels gives them for their RMS, without a library call each. */
void decibelsOfSumsOfSquares (const float* sumsOfSquares, int count, int numSamples, float* decibels)
{
    // Mean squares at or below the floor's, and NaN, read as the floor; with the overflow
    // kept apart, the logarithm's argument is a normal float.
    constexpr auto floorDb = HalvoraAudioProcessor::levelFloorDb;
    constexpr auto decibelsPerPowerDecade = 10.0f;
    constexpr auto largest = std::numeric_limits<float>::max();
    const auto floorGain = juce::Decibels::decibelsToGain (floorDb, floorDb - 1.0f);
    const auto floorMeanSquare = floorGain * floorGain;
    const auto perSample = numSamples > 0 ? 1.0f / static_cast<float> (numSamples) : 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto meanSquare = std::max (floorMeanSquare, sumsOfSquares[i] * perSample);
        const auto level = (FastLogarithm::naturalLog (std::min (meanSquare, largest)) * log10OfE) * decibelsPerPowerDecade;
        decibels[i] = meanSquare > largest ? std::numeric_limits<float>::infinity() : std::max (level, floorDb);
    }
}

// A value from a chunk or a preset is text, which JUCE reads as a number only where its
// parser can.
bool isFiniteNumber (const juce::var& value)
{
    if (value.isString() && ! Service::hasReadableExponents (value.toString().toRawUTF8(), value.toString().getNumBytesAsUTF8()))
        return false;

    return std::isfinite (static_cast<double> (value));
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

    // Looked up here rather than at preparation: a host may restore a state, which
    // reads them, before it first prepares.
    prevPresetParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("prevPreset"));
    nextPresetParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("nextPreset"));
    jassert (prevPresetParam != nullptr && nextPresetParam != nullptr);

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

float HalvoraAudioProcessor::getInputLevel (int channelIndex) const
{
    return inputLevels[static_cast<size_t> (channelIndex)].published.load (std::memory_order_relaxed);
}

float HalvoraAudioProcessor::getOutputLevel (int channel) const
{
    return outputLevels[static_cast<size_t> (channel)].published.load (std::memory_order_relaxed);
}

Service::PresetManager& HalvoraAudioProcessor::getPresetManager() { return *presetManager; }

//==============================================================================
void HalvoraAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    wideLanes = WideLanes::isAvailable();
    sampleRate = static_cast<float> (newSampleRate);
    totalNumInputChannels = getTotalNumInputChannels();
    totalNumOutputChannels = getTotalNumOutputChannels();

    resetLevels (inputLevels, newSampleRate);
    resetLevels (outputLevels, newSampleRate);
    cacheParameterPointers();
    resetDelayLines (newSampleRate);
    prepareFilterBanks (newSampleRate, samplesPerBlock);
    clearSpectrum();
    resetNoiseReduction();
    sizeBlockStorage (samplesPerBlock);
    sizeSpectrumScratch (samplesPerBlock);
}

void HalvoraAudioProcessor::resetLevels (std::array<LevelEntry, maxBusChannels>& levels, double rate)
{
    for (auto& entry : levels)
    {
        entry.smoother.reset (rate, levelRampSeconds);
        entry.smoother.setCurrentAndTargetValue (levelFloorDb);
        entry.published.store (levelFloorDb);
    }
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

void HalvoraAudioProcessor::prepareFilterBanks (double rate, int samplesPerBlock)
{
    // With the full capacity reserved here, the audio thread's resizes never move the banks.
    highPassFilters.reserve (maxBusChannels);
    lowPassFilters.reserve (maxBusChannels);
    filterLaneStates.resize (static_cast<size_t> (groupsFor (maxBusChannels)));

    const auto bankSize = static_cast<size_t> (totalNumInputChannels);
    highPassFilters.resize (bankSize);
    lowPassFilters.resize (bankSize);

    refreshAllCoefficients (rate);
    resetFilterStates (rate, samplesPerBlock);
}

void HalvoraAudioProcessor::resetNoiseReduction()
{
    const auto numChannels = static_cast<size_t> (totalNumInputChannels);
    maWindow.assign (numChannels, {});
    maSum.assign (numChannels, 0.0f);
    maIndex.assign (numChannels, 0);
    envelope.assign (numChannels, 0.0f);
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
    laneScratch.assign (static_cast<size_t> (maxRunsPerBatch) * capacity, {});
    silentLane.assign (capacity, 0.0f);
    discardedLane.assign (capacity, 0.0f);
}

//==============================================================================
juce::String HalvoraAudioProcessor::indexedParameterID (const char* prefix, int index)
{
    return juce::String (prefix) + juce::String (index);
}

float HalvoraAudioProcessor::limitCutoff (float frequency, double rate)
{
    return juce::jmin (frequency, static_cast<float> (rate * maxCutoffFraction));
}

void HalvoraAudioProcessor::updateFilters()
{
    const auto hp = hpFreqParam->load();
    const auto lp = lpFreqParam->load();
    const auto q = qValueParam->load();
    const auto rate = getSampleRate();

    if (! juce::exactlyEqual (hp, lastHpFreq) && updateHighPassValues (rate, hp))
        assignToBank (highPassFilters, highPassValues, highPassLaneCoefficients);

    if ((! juce::exactlyEqual (lp, lastLpFreq) || ! juce::exactlyEqual (q, lastQ)) && updateLowPassValues (rate, lp, q))
        assignToBank (lowPassFilters, lowPassValues, lowPassLaneCoefficients);

    lastHpFreq = hp;
    lastLpFreq = lp;
    lastQ = q;
}

void HalvoraAudioProcessor::updateFilterCount (int count)
{
    const auto bankSize = static_cast<size_t> (count);

    if (highPassFilters.size() == bankSize)
        return;

    highPassFilters.resize (bankSize);
    lowPassFilters.resize (bankSize);
    refreshAllCoefficients (getSampleRate());
    resetFilterStates (getSampleRate(), getBlockSize());
}

// After the coefficients, so that each filter sizes its state for their order once.
void HalvoraAudioProcessor::resetFilterStates (double rate, int samplesPerBlock)
{
    const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (std::max (0, samplesPerBlock)), 1 };

    for (auto* bank : { &highPassFilters, &lowPassFilters })
        for (auto& filter : *bank)
            filter.prepare (spec);

    for (auto& state : filterLaneStates)
        state = {};
}

void HalvoraAudioProcessor::refreshAllCoefficients (double rate)
{
    const auto hp = hpFreqParam->load();
    const auto lp = lpFreqParam->load();
    const auto q = qValueParam->load();

    updateHighPassValues (rate, hp);
    updateLowPassValues (rate, lp, q);
    assignToBank (highPassFilters, highPassValues, highPassLaneCoefficients);
    assignToBank (lowPassFilters, lowPassValues, lowPassLaneCoefficients);

    lastHpFreq = hp;
    lastLpFreq = lp;
    lastQ = q;
}

// A state chunk can carry non-finite values; then the last good coefficients stay, since a
// single non-finite coefficient would poison every filter state for good.
bool HalvoraAudioProcessor::updateHighPassValues (double rate, float frequency)
{
    if (! isUsableFilterValue (frequency) || ! (rate > 0.0))
        return false;

    highPassValues = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, limitCutoff (frequency, rate));
    return true;
}

bool HalvoraAudioProcessor::updateLowPassValues (double rate, float frequency, float q)
{
    if (! isUsableFilterValue (frequency) || ! isUsableFilterValue (q) || ! (rate > 0.0))
        return false;

    lowPassValues = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, limitCutoff (frequency, rate), q);
    return true;
}

void HalvoraAudioProcessor::assignToBank (std::vector<juce::dsp::IIR::Filter<float>>& bank,
                                          const std::array<float, 6>& values,
                                          ChannelLanes::BiquadCoefficients& laneCoefficients)
{
    // Assigning values into each filter's own coefficient object allocates nothing.
    for (auto& filter : bank)
        *filter.coefficients = values;

    laneCoefficients = ChannelLanes::BiquadCoefficients::from (values);
}

//==============================================================================
void HalvoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    handleMidiPlayback (midiMessages);
    auto block = readCounts (buffer);
    updateFilterCount (block.activeChannelCount);
    updateFilters();
    readOutputMode (block);
    readModes (block);
    feedSpectrum (buffer, block.activeChannelCount);
    filterActiveChannels (buffer, block);
    connectAndMeterInputs (buffer, block);
    updateVolumeCompensation (block);

    // Both leave the channels from the returned one up to the active count silent.
    const auto firstSilentOutput = block.outputMuted ? muteOutput (buffer) : mixChannels (buffer, block);

    meterOutputs (buffer, block, firstSilentOutput);
    captureMidiLearn (midiMessages);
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

void HalvoraAudioProcessor::filterActiveChannels (juce::AudioBuffer<float>& buffer, const BlockValues& block)
{
    auto* const* channels = buffer.getArrayOfWritePointers();
    inputSumsOfSquares.fill ({});

    // Lanes without a channel read and write blockCapacity samples of their own, so a longer
    // block goes through in slices.
    for (int start = 0; start < block.numSamples; start += blockCapacity)
    {
        const auto length = std::min (blockCapacity, block.numSamples - start);

        const auto channelsPerBatch = (wideLanes ? wideFilterRunsPerBatch : filterRunsPerBatch) * laneWidth;

        for (int first = 0; first < block.activeChannelCount; first += channelsPerBatch)
            filterLaneBatch (channels + first, first, std::min (channelsPerBatch, block.activeChannelCount - first), start, length);
    }

    for (int group = 0; group < groupsFor (block.activeChannelCount); ++group)
    {
        auto& state = filterLaneStates[static_cast<size_t> (group)];

        if (! ChannelLanes::allOf (state.finiteLanes()))
            silenceNonFiniteFilterLanes (channels, group, block);

        state.first.snapToZero();
        state.second.snapToZero();
    }
}

// A NaN or infinity from the host would stay in a filter's state for good: the channel starts
// again from silence, and its block keeps only its finite samples.
void HalvoraAudioProcessor::silenceNonFiniteFilterLanes (float* const* channels, int group, const BlockValues& block)
{
    auto& state = filterLaneStates[static_cast<size_t> (group)];
    auto& sumOfSquares = inputSumsOfSquares[static_cast<size_t> (group)];
    const auto finite = state.finiteLanes();

    for (size_t lane = 0; lane < ChannelLanes::width; ++lane)
    {
        const auto channel = group * laneWidth + static_cast<int> (lane);

        if (finite.get (lane) != 0 || channel >= block.activeChannelCount)
            continue;

        state.resetLane (lane);
        sumOfSquares.set (lane, silenceNonFiniteSamples (channels[channel], block.numSamples));
    }
}

float HalvoraAudioProcessor::silenceNonFiniteSamples (float* samples, int numSamples)
{
    auto sumOfSquares = 0.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        if (! std::isfinite (samples[n]))
            samples[n] = 0.0f;

        sumOfSquares += samples[n] * samples[n];
    }

    return sumOfSquares;
}

void HalvoraAudioProcessor::filterLaneBatch (float* const* channels, int firstChannel, int numChannels, int startSample, int numSamples)
{
    std::array<ChannelLanes::LaneChannels, std::max (filterRunsPerBatch, wideFilterRunsPerBatch)> runs;
    const auto numRuns = groupsFor (numChannels);

    for (int r = 0; r < numRuns; ++r)
        runs[static_cast<size_t> (r)] = laneChannels (channels + r * laneWidth, std::min (laneWidth, numChannels - r * laneWidth), startSample);

    const auto firstGroup = static_cast<size_t> (firstChannel / laneWidth);
    auto* states = filterLaneStates.data() + firstGroup;
    auto* sumsOfSquares = inputSumsOfSquares.data() + firstGroup;
    const auto& hp = highPassLaneCoefficients;
    const auto& lp = lowPassLaneCoefficients;

    if (wideLanes)
    {
        // The wide vectors take groups in pairs: an odd one out pairs with a silent group, whose
        // state and sum (of a group past the active ones) stay zero.
        const auto numWideRuns = numRuns + numRuns % 2;

        if (numWideRuns > numRuns)
            runs[static_cast<size_t> (numRuns)] = laneChannels (nullptr, 0, startSample);

        WideLanes::processCascade (runs.data(), numWideRuns, numSamples, states, hp, lp, sumsOfSquares);
        return;
    }

    ChannelLanes::withRunCount<filterRunsPerBatch> (static_cast<size_t> (numRuns), [&] (auto runCount) {
        constexpr auto count = decltype (runCount)::value;

        if (hp.equalOuterTaps && lp.equalOuterTaps)
            ChannelLanes::processCascade<count, true> (runs.data(), numSamples, states, hp, lp, sumsOfSquares);
        else
            ChannelLanes::processCascade<count, false> (runs.data(), numSamples, states, hp, lp, sumsOfSquares);
    });
}

ChannelLanes::LaneChannels HalvoraAudioProcessor::laneChannels (float* const* channels, int numChannels, int startSample)
{
    ChannelLanes::LaneChannels lanes;

    for (size_t l = 0; l < ChannelLanes::width; ++l)
    {
        const auto hasChannel = static_cast<int> (l) < numChannels;
        lanes.inputs[l] = hasChannel ? channels[l] + startSample : silentLane.data();
        lanes.outputs[l] = hasChannel ? channels[l] + startSample : discardedLane.data();
    }

    return lanes;
}

void HalvoraAudioProcessor::connectAndMeterInputs (juce::AudioBuffer<float>& buffer, const BlockValues& block)
{
    std::array<float, maxBusChannels> levels;
    decibelsOfSumsOfSquares (reinterpret_cast<const float*> (inputSumsOfSquares.data()), block.activeChannelCount, block.numSamples, levels.data());

    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        const auto row = i / stringCount;
        const auto string = i % stringCount;
        const auto busChannel = string * rowCount + row;
        auto& pointer = channelPtrs[static_cast<size_t> (i)];

        if (busChannel < buffer.getNumChannels())
        {
            pointer = buffer.getWritePointer (busChannel);
            updateLevel (inputLevels[static_cast<size_t> (i)], levels[static_cast<size_t> (busChannel)], block.numSamples);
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

void HalvoraAudioProcessor::meterOutputs (const juce::AudioBuffer<float>& buffer, const BlockValues& block, int firstSilentOutput)
{
    // A channel known to be silent has an RMS of 0 without reading it.
    for (int o = 0; o < block.activeChannelCount; ++o)
        updateLevel (outputLevels[static_cast<size_t> (o)],
                     o < firstSilentOutput ? juce::Decibels::gainToDecibels (rootMeanSquare (buffer.getReadPointer (o), block.numSamples), levelFloorDb)
                                           : levelFloorDb,
                     block.numSamples);
}

void HalvoraAudioProcessor::updateLevel (LevelEntry& entry, float measured, int numSamples)
{
    entry.smoother.skip (numSamples);

    // A rise shows at once; a fall ramps down linearly.
    if (measured < entry.smoother.getCurrentValue())
        entry.smoother.setTargetValue (measured);
    else
        entry.smoother.setCurrentAndTargetValue (measured);

    // Each meter value stands alone, so the editor needs no ordering with anything else; a
    // sequentially consistent store would fence the audio thread once per meter.
    entry.published.store (entry.smoother.getCurrentValue(), std::memory_order_relaxed);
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
            reduceNoiseInLanes (channels, samples.data(), count, numSamples);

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
    static_assert (maxRunsPerBatch * laneWidth >= mixChannelsPerBatch);
    return reinterpret_cast<float*> (laneScratch.data()) + index * blockCapacity;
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
        reduceNoiseInLanes (rowChannels.data() + first,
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
float HalvoraAudioProcessor::processMovingAverage (int channel, float x)
{
    const auto index = static_cast<size_t> (channel);
    auto& slot = maIndex[index];
    auto& window = maWindow[index];

    maSum[index] -= window[static_cast<size_t> (slot)];
    window[static_cast<size_t> (slot)] = x;
    maSum[index] += x;
    slot = (slot + 1) % maLength;

    return maSum[index] / static_cast<float> (maLength);
}

float HalvoraAudioProcessor::updateEnvelope (int channel, float x)
{
    auto& level = envelope[static_cast<size_t> (channel)];
    const auto magnitude = std::abs (x);
    const auto coefficient = magnitude > level ? envAttack : envRelease;

    level = level + coefficient * (magnitude - level);
    return level;
}

float HalvoraAudioProcessor::computeMix (float level) const
{
    const auto levelDb = juce::Decibels::gainToDecibels (level + levelOffset, levelFloorDb);
    return juce::jlimit (0.0f, 1.0f, juce::jmap (levelDb, gateLowDb, gateHighDb, 0.0f, 1.0f));
}

float HalvoraAudioProcessor::computeMixFast (float level) const
{
    const auto shifted = level + levelOffset;

    if (shifted >= fullWeightLevel)
        return 1.0f;

    if (shifted <= zeroWeightLevel)
        return 0.0f;

    return computeMix (level);
}

float HalvoraAudioProcessor::reduceNoise (int channel, float x)
{
    const auto average = processMovingAverage (channel, x);
    const auto level = updateEnvelope (channel, x);
    const auto mix = computeMixFast (level);

    return mix * x + (1.0f - mix) * average;
}

void HalvoraAudioProcessor::reduceNoiseInLanes (const int* channels, float* const* samples, int numChannels, int numSamples)
{
    std::array<ChannelLanes::Lanes*, noiseRunsPerBatch> runs {};
    std::array<NoiseLaneState, noiseRunsPerBatch> states;
    const auto numRuns = groupsFor (numChannels);

    for (int r = 0; r < numRuns; ++r)
    {
        const auto first = r * laneWidth;
        const auto runChannels = std::min (laneWidth, numChannels - first);
        auto& run = runs[static_cast<size_t> (r)];

        run = laneScratch.data() + r * blockCapacity;
        ChannelLanes::interleave (samples + first, static_cast<size_t> (runChannels), numSamples, run);
        loadNoiseLanes (channels + first, runChannels, states[static_cast<size_t> (r)]);
    }

    auto changed = false;

    ChannelLanes::withRunCount<noiseRunsPerBatch> (static_cast<size_t> (numRuns), [&] (auto runCount) {
        changed = reduceNoiseInRuns<decltype (runCount)::value> (runs.data(), states.data(), numSamples);
    });

    for (int r = 0; r < numRuns; ++r)
    {
        const auto first = r * laneWidth;
        const auto runChannels = std::min (laneWidth, numChannels - first);
        const auto& state = states[static_cast<size_t> (r)];

        if (changed)
            ChannelLanes::deinterleave (runs[static_cast<size_t> (r)], numSamples, samples + first, static_cast<size_t> (runChannels));

        storeNoiseLanes (channels + first, runChannels, state, numSamples);

        if (const auto finite = ChannelLanes::finiteLanes (state.sum, state.level); ! ChannelLanes::allOf (finite))
            silenceNonFiniteNoiseLanes (channels + first, samples + first, runChannels, finite, numSamples);
    }
}

// An overflowing or non-finite sample would stay in the running sum or the envelope for good:
// the channel's noise reduction starts again from silence, and its slice keeps only its finite
// samples.
void HalvoraAudioProcessor::silenceNonFiniteNoiseLanes (const int* channels,
                                                        float* const* samples,
                                                        int numChannels,
                                                        ChannelLanes::Lanes::vMaskType finite,
                                                        int numSamples)
{
    for (int l = 0; l < numChannels; ++l)
    {
        if (finite.get (static_cast<size_t> (l)) != 0)
            continue;

        const auto channel = static_cast<size_t> (channels[l]);
        maWindow[channel].fill (0.0f);
        maSum[channel] = 0.0f;
        envelope[channel] = 0.0f;
        silenceNonFiniteSamples (samples[l], numSamples);
    }
}

void HalvoraAudioProcessor::loadNoiseLanes (const int* channels, int numChannels, NoiseLaneState& state) const
{
    std::array<float, ChannelLanes::width> sums {}, levels {};
    std::array<std::array<float, maLength>, ChannelLanes::width> windows;
    std::array<const float*, ChannelLanes::width> rotated {};

    for (int l = 0; l < numChannels; ++l)
    {
        const auto lane = static_cast<size_t> (l);
        const auto channel = static_cast<size_t> (channels[l]);
        const auto& source = maWindow[channel];
        const auto oldest = source.begin() + maIndex[channel];

        sums[lane] = maSum[channel];
        levels[lane] = envelope[channel];
        std::rotate_copy (source.begin(), oldest, source.begin() + maLength, windows[lane].begin());
        rotated[lane] = windows[lane].data();
    }

    ChannelLanes::interleave (rotated.data(), static_cast<size_t> (numChannels), maLength, state.window.data());
    state.sum = ChannelLanes::fromArray (sums);
    state.level = ChannelLanes::fromArray (levels);
}

void HalvoraAudioProcessor::storeNoiseLanes (const int* channels, int numChannels, const NoiseLaneState& state, int numSamples)
{
    const auto sums = ChannelLanes::toArray (state.sum);
    const auto levels = ChannelLanes::toArray (state.level);
    std::array<std::array<float, maLength>, ChannelLanes::width> windows;
    std::array<float*, ChannelLanes::width> rotated {};

    for (size_t lane = 0; lane < ChannelLanes::width; ++lane)
        rotated[lane] = windows[lane].data();

    ChannelLanes::deinterleave (state.window.data(), maLength, rotated.data(), static_cast<size_t> (numChannels));

    for (int l = 0; l < numChannels; ++l)
    {
        const auto lane = static_cast<size_t> (l);
        const auto channel = static_cast<size_t> (channels[l]);
        auto& destination = maWindow[channel];

        maSum[channel] = sums[lane];
        envelope[channel] = levels[lane];

        // The lanes' slot 0 is the channel's slot maIndex.
        const auto& window = windows[lane];
        std::rotate_copy (window.begin(), window.begin() + (maLength - maIndex[channel]), window.end(), destination.begin());
        maIndex[channel] = (maIndex[channel] + numSamples) % maLength;
    }
}

template <size_t numRuns>
bool HalvoraAudioProcessor::reduceNoiseInRuns (ChannelLanes::Lanes* const* runs, NoiseLaneState* states, int numSamples) const
{
    // The running values stay in registers; through the pointers every store into a run could
    // change them as far as the compiler knows.
    std::array<ChannelLanes::Lanes, numRuns> sum, level;

    for (size_t r = 0; r < numRuns; ++r)
    {
        sum[r] = states[r].sum;
        level[r] = states[r].level;
    }

    // The recursions go sample by sample; the weights and the crossfade then go over a whole
    // chunk at once. A chunk of maLength samples starts at slot 0 of the rotated windows.
    NoiseChunk<numRuns> chunk;
    auto changed = false;

    for (int start = 0; start < numSamples; start += maLength)
    {
        const auto length = std::min (maLength, numSamples - start);
        runNoiseRecursions<numRuns> (runs, states, sum, level, start, length, chunk);
        changed = crossfadeChunk<numRuns> (runs, chunk, start, length) || changed;
    }

    for (size_t r = 0; r < numRuns; ++r)
    {
        states[r].sum = sum[r];
        states[r].level = level[r];
    }

    return changed;
}

template <size_t numRuns>
void HalvoraAudioProcessor::runNoiseRecursions (const ChannelLanes::Lanes* const* runs,
                                                NoiseLaneState* states,
                                                std::array<ChannelLanes::Lanes, numRuns>& sum,
                                                std::array<ChannelLanes::Lanes, numRuns>& level,
                                                int start,
                                                int length,
                                                NoiseChunk<numRuns>& chunk)
{
    using ChannelLanes::Lanes;
    const auto attack = Lanes::expand (envAttack);
    const auto release = Lanes::expand (envRelease);

    // Local copies stay in registers; through the references every store into the chunk or a
    // window could change them as far as the compiler knows.
    auto runningSum = sum;
    auto runningLevel = level;
    auto lowest = level[0];
    auto highest = level[0];

    for (size_t k = 0; k < static_cast<size_t> (length); ++k)
    {
        ChannelLanes::forEachIndex<numRuns> ([&] (auto r) {
            const auto x = runs[r][static_cast<size_t> (start) + k];

            // As processMovingAverage and updateEnvelope, operation for operation.
            auto& slot = states[r].window[k];
            auto& total = runningSum[r];
            total = (total - slot) + x;
            slot = x;
            chunk.sums[r][k] = total;

            auto& envelopeLevel = runningLevel[r];
            const auto magnitude = ChannelLanes::abs (x);
            const auto coefficient = ChannelLanes::select (Lanes::greaterThan (magnitude, envelopeLevel), attack, release);
            envelopeLevel = envelopeLevel + coefficient * (magnitude - envelopeLevel);
            chunk.levels[r][k] = envelopeLevel;
        });

        // A tree over the runs, so that the extremes add one step per sample to their chains.
        lowest = Lanes::min (lowest, ChannelLanes::reduce<numRuns> (runningLevel, [] (auto a, auto b) { return Lanes::min (a, b); }));
        highest = Lanes::max (highest, ChannelLanes::reduce<numRuns> (runningLevel, [] (auto a, auto b) { return Lanes::max (a, b); }));
    }

    sum = runningSum;
    level = runningLevel;
    chunk.lowestLevel = lowest;
    chunk.highestLevel = highest;
}

template <size_t numRuns>
bool HalvoraAudioProcessor::crossfadeChunk (ChannelLanes::Lanes* const* runs, NoiseChunk<numRuns>& chunk, int start, int length)
{
    using ChannelLanes::Lanes;
    const auto offset = Lanes::expand (levelOffset);

    // With every weight 1 each sample stays as it is (but for the sign of a zero).
    if (ChannelLanes::allOf (Lanes::greaterThanOrEqual (chunk.lowestLevel + offset, Lanes::expand (fullWeightLevel))))
        return false;

    // The weights take the place of the levels.
    auto& weights = chunk.levels;
    const auto allZero = ChannelLanes::allOf (Lanes::lessThanOrEqual (chunk.highestLevel + offset, Lanes::expand (zeroWeightLevel)));

    for (size_t r = 0; r < numRuns; ++r)
    {
        auto* values = reinterpret_cast<float*> (weights[r].data());
        const auto count = length * laneWidth;

        if (allZero)
            std::fill (values, values + count, 0.0f);
        else
            computeMixes (values, values, count);
    }

    // Dividing by a power of two and multiplying by its inverse round alike.
    static_assert ((maLength & (maLength - 1)) == 0);
    const auto inverseLength = Lanes::expand (1.0f / static_cast<float> (maLength));
    const auto one = Lanes::expand (1.0f);

    for (size_t r = 0; r < numRuns; ++r)
    {
        auto* samples = runs[r] + start;

        for (size_t k = 0; k < static_cast<size_t> (length); ++k)
        {
            const auto mix = weights[r][k];
            const auto average = chunk.sums[r][k] * inverseLength;
            samples[k] = mix * samples[k] + (one - mix) * average;
        }
    }

    return true;
}

void HalvoraAudioProcessor::computeMixes (const float* levels, float* weights, int count)
{
    // Outside the band the weight is 0 or 1 whatever the rounding of the logarithm, so the
    // levels are held within it, where the logarithm's argument is a normal float.
    const auto lowest = zeroWeightLevel;
    const auto highest = fullWeightLevel;
    constexpr auto decibelsPerDecade = 20.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto shifted = std::min (std::max (levels[i] + levelOffset, lowest), highest);
        const auto levelDb = (FastLogarithm::naturalLog (shifted) * log10OfE) * decibelsPerDecade;
        const auto mix = (levelDb - gateLowDb) / (gateHighDb - gateLowDb);
        weights[i] = std::min (std::max (mix, 0.0f), 1.0f);
    }
}

//==============================================================================
void HalvoraAudioProcessor::sizeSpectrumScratch (int samplesPerBlock)
{
    spectrumScratch.setSize (maxChannels(), samplesPerBlock, false, true, false);
    spectrumScratch.clear();
}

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

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    replaceParameterState (juce::ValueTree::fromXml (*xml));
    rebuildMidiMappings();
}

void HalvoraAudioProcessor::replaceParameterState (juce::ValueTree newState)
{
    keepValuesTheStateLeavesOut (newState);
    dropNonFiniteParameterValues (newState);

    presetStepsOnHold.store (true);
    apvts.replaceState (newState);

    // Reopening a project or loading a preset must not step on to another preset, so the
    // stored values become the edge detector's "previous block".
    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    lastNextPreset = nextPresetParam->get();
    lastPrevPreset = prevPresetParam->get();
    presetStepsOnHold.store (false);
}

// A state or preset written before a parameter existed must not reset that parameter, as the
// parameter state would, adding its child without a value: the next preset saved would then
// reset it when loaded as well.
void HalvoraAudioProcessor::keepValuesTheStateLeavesOut (juce::ValueTree& state) const
{
    const auto& parameters = getParameters();
    std::vector<bool> present (static_cast<size_t> (parameters.size()), false);

    for (const auto& child : state)
        if (auto* parameter = apvts.getParameter (child[paramIDOfValue].toString()))
            present[static_cast<size_t> (parameter->getParameterIndex())] = true;

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || present[static_cast<size_t> (ranged->getParameterIndex())])
            continue;

        state.appendChild (juce::ValueTree (parameterValueType, { { paramIDOfValue, ranged->getParameterID() },
                                                                  { valueProperty, ranged->convertFrom0to1 (ranged->getValue()) } }),
                           nullptr);
    }
}

// The parameter state finds a parameter's child by its "id" alone, whatever the child's type,
// and would hand a NaN on to the parameter, so every child's value is checked; XML may repeat
// an attribute, and the first "value" left is the one read.
void HalvoraAudioProcessor::dropNonFiniteParameterValues (juce::ValueTree& state)
{
    for (auto child : state)
        while (child.hasProperty (valueProperty) && ! isFiniteNumber (child[valueProperty]))
            child.removeProperty (valueProperty, nullptr);
}

void HalvoraAudioProcessor::rebuildMidiMappings()
{
    auto rebuilt = readMidiMappings (getMidiMappingTree()); // after the swap: the old table, freed off the lock

    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    midiMappings.swap (rebuilt);

    // A learned binding still on its way belongs to the state that was replaced.
    ++mappingGeneration;
}

//==============================================================================
// MIDI playback and learning
void HalvoraAudioProcessor::handleMidiPlayback (const juce::MidiBuffer& midiMessages)
{
    const std::lock_guard<std::mutex> lock (midiMappingsLock);

    for (const auto metadata : midiMessages)
        if (mayBeControllerOrNote (metadata))
            applyMidiMappings (metadata.getMessage());

    requestPresetStepsOnRisingEdges();
}

void HalvoraAudioProcessor::applyMidiMappings (const juce::MidiMessage& message)
{
    for (const auto& [paramID, mapping] : midiMappings)
    {
        auto* parameter = apvts.getParameter (paramID);

        if (parameter == nullptr || ! listensToChannel (mapping, message.getChannel()))
            continue;

        if (const auto value = valueFromRule (mapping, message, *parameter))
            parameter->setValueNotifyingHost (*value);
    }
}

void HalvoraAudioProcessor::requestPresetStepsOnRisingEdges()
{
    const bool onHold = presetStepsOnHold.load();
    lastNextPreset = valueAfterStepRequest (nextPresetParam->get(), lastNextPreset, onHold, PresetStep::next);
    lastPrevPreset = valueAfterStepRequest (prevPresetParam->get(), lastPrevPreset, onHold, PresetStep::previous);
}

// A rising edge whose step the message thread could not take yet stays unseen, so the next
// block asks again.
bool HalvoraAudioProcessor::valueAfterStepRequest (bool now, bool last, bool onHold, PresetStep step)
{
    if (now && ! last && ! onHold)
        return requestPresetStep (step);

    return now;
}

void HalvoraAudioProcessor::captureMidiLearn (const juce::MidiBuffer& midiMessages)
{
    if (! isLearning.load())
        return;

    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    const auto learned = findLearnableEvent (midiMessages);

    // A binding goes into the table only once its state child is on its way: with the
    // message thread behind, learning stays armed for the next block.
    if (learned && canStoreLearnedMapping() && requestStoreMapping (*learned))
    {
        storeLearnedMapping (*learned);
        isLearning.store (false);
    }
}

bool HalvoraAudioProcessor::canStoreLearnedMapping() const
{
    return ! spareMappingNode.empty() || midiMappings.find (learnParamID) != midiMappings.end();
}

void HalvoraAudioProcessor::storeLearnedMapping (const MidiMapping& learned)
{
    if (const auto existing = midiMappings.find (learnParamID); existing != midiMappings.end())
    {
        existing->second = learned;
        return;
    }

    spareMappingNode.mapped() = learned;
    midiMappings.insert (std::move (spareMappingNode));
}

bool HalvoraAudioProcessor::requestPresetStep (PresetStep step)
{
    MessageThreadRequest request;
    request.kind = MessageThreadRequest::Kind::presetStep;
    request.step = step;
    return messageThreadRequests.post (request);
}

bool HalvoraAudioProcessor::requestStoreMapping (const MidiMapping& learned)
{
    MessageThreadRequest request;
    request.kind = MessageThreadRequest::Kind::storeMapping;
    request.mapping = learned;
    request.mappingGeneration = mappingGeneration;
    learnParamID.copyToUTF8 (request.paramID.data(), request.paramID.size());
    return messageThreadRequests.post (request);
}

//==============================================================================
// MIDI work handed to the message thread
void HalvoraAudioProcessor::carryOut (const MessageThreadRequest& request)
{
    switch (request.kind)
    {
        case MessageThreadRequest::Kind::presetStep:
            carryOutPresetStep (request.step);
            break;

        case MessageThreadRequest::Kind::storeMapping:
            storeMappingChild (juce::String::fromUTF8 (request.paramID.data()), request);
            break;
    }
}

void HalvoraAudioProcessor::storeMappingChild (const juce::String& paramID, const MessageThreadRequest& request)
{
    // A binding removed, or dropped by a restore, since it was learned stays out of the state,
    // as it is out of the table.
    {
        const std::lock_guard<std::mutex> lock (midiMappingsLock);

        if (request.mappingGeneration != mappingGeneration || midiMappings.find (paramID) == midiMappings.end())
            return;
    }

    appendMappingChild (paramID, request.mapping);
}

void HalvoraAudioProcessor::carryOutPresetStep (PresetStep step)
{
    if (step == PresetStep::next)
        presetManager->loadNextPreset();
    else
        presetManager->loadPreviousPreset();

    if (onPresetStep)
        onPresetStep (step);
}

void HalvoraAudioProcessor::appendMappingChild (const juce::String& paramID, const MidiMapping& mapping)
{
    juce::ValueTree child (mappingType);
    child.setProperty (paramIDProperty, paramID, nullptr);
    child.setProperty (typeProperty, mapping.type, nullptr);
    child.setProperty (numberProperty, mapping.number, nullptr);
    child.setProperty (channelProperty, mapping.channel, nullptr);
    getMidiMappingTree().addChild (child, -1, nullptr);
}

//==============================================================================
// MIDI mapping operations of the message thread
void HalvoraAudioProcessor::beginMidiLearn (const juce::String& paramID)
{
    jassert (paramID.getNumBytesAsUTF8() < MessageThreadRequest::maxParamIDBytes);

    auto node = makeMappingNode (paramID); // after the swap: the previous spare, freed off the lock

    // Armed under the lock: a capture between the new ID and the arming would disarm learning
    // only for it to be armed again, and the next event would rebind the parameter.
    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    learnParamID = paramID;
    spareMappingNode.swap (node);
    isLearning.store (true);
}

bool HalvoraAudioProcessor::hasMidiMapping (const juce::String& paramID) const
{
    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    return midiMappings.find (paramID) != midiMappings.end();
}

void HalvoraAudioProcessor::removeMidiMapping (const juce::String& paramID)
{
    MidiMappingTable::node_type removed; // freed after the lock is released

    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    removed = midiMappings.extract (paramID);

    auto mappingTree = getMidiMappingTree();

    for (int i = mappingTree.getNumChildren(); --i >= 0;)
        if (mappingTree.getChild (i)[paramIDProperty].toString() == paramID)
            mappingTree.removeChild (i, nullptr);
}

juce::ValueTree HalvoraAudioProcessor::getMidiMappingTree()
{
    auto mappingTree = apvts.state.getChildWithName (midiMappingsType);

    if (! mappingTree.isValid())
    {
        mappingTree = juce::ValueTree (midiMappingsType);
        apvts.state.addChild (mappingTree, -1, nullptr);
    }

    return mappingTree;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvoraAudioProcessor();
}
