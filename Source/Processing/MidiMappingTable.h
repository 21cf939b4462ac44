#pragma once

#include "MessageThreadQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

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

struct MidiMappingTableTestAccess;

namespace Processing
{
/** The MIDI-mapping table: the learned bindings by parameter ID and their "MidiMappings" child
    of the state tree, MIDI playback onto the bound parameters, the rising edges of "nextPreset"
    and "prevPreset", MIDI learning, and the hand-over of preset steps and learned bindings to
    the message thread. One lock guards the table in every use on either thread. */
class MidiMappingTable
{
public:
    /** Carries out a preset step on the message thread. */
    using PresetStepHandler = std::function<void (PresetStep)>;

    /** Binds to the parameter state, whose "prevPreset" and "nextPreset" it watches. Message
        thread. */
    MidiMappingTable (juce::AudioProcessorValueTreeState& state, PresetStepHandler handler);

    // Audio thread
    /** Applies the block's events to the bound parameters, then requests a preset step for each
        rising edge of "nextPreset" and "prevPreset". */
    void play (const juce::MidiBuffer& midiMessages);

    /** While learning is armed, binds the learned parameter to the block's first controller or
        note-on. */
    void captureLearn (const juce::MidiBuffer& midiMessages);

    // Message thread
    void beginLearn (const juce::String& paramID);
    bool hasMapping (const juce::String& paramID) const;
    void removeMapping (const juce::String& paramID);

    /** The "MidiMappings" child of the state, made when it is missing. */
    juce::ValueTree mappingTree();

    /** Takes the bindings from the state's "MidiMappings" child, the last of a parameter's
        winning; a binding still on its way to the state is dropped. */
    void rebuildFromState();

    /** Runs replace, which replaces the parameter values: their change starts no preset step. */
    void replaceStateWithoutPresetSteps (const std::function<void()>& replace);

    /** Carries out what the audio thread has handed over, now rather than at the message
        loop's next turn. */
    void deliverPending();

    /** Disarms learning, for a caller that starts afresh. */
    void stopLearning();

    size_t numMappings() const;

private:
    friend struct ::MidiMappingTableTestAccess;

    /** A binding with its parameter, found on the message thread (null when the ID names
        none). */
    struct Binding
    {
        MidiMapping mapping;
        juce::RangedAudioParameter* parameter = nullptr;
    };

    using Table = std::map<juce::String, Binding>;

    /** Work that the audio thread hands to the message thread. */
    struct Request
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

    Table readTable (const juce::ValueTree& tree) const;
    Table::node_type makeNode (const juce::String& paramID) const;

    void applyMappings (const juce::MidiMessage& message);
    /** Under the lock. betweenReads runs after the values are read and before the hold is: a
        test's interleaving, nothing in the plug-in. */
    template <typename BetweenReads>
    void requestPresetStepsOnRisingEdges (BetweenReads&& betweenReads);
    bool valueAfterStepRequest (bool now, bool last, bool onHold, PresetStep step);
    bool canStoreLearnedMapping() const;
    void storeLearnedMapping (const MidiMapping& learned);

    /** Both return whether the request is on its way: false while the message thread is
        maxPendingRequests behind. */
    bool requestPresetStep (PresetStep step);
    bool requestStoreMapping (const MidiMapping& learned);

    void carryOut (const Request& request);
    void storeMappingChild (const juce::String& paramID, const Request& request);
    void appendMappingChild (const juce::String& paramID, const MidiMapping& mapping);

    juce::AudioProcessorValueTreeState& parameters;
    PresetStepHandler carryOutPresetStep;
    juce::AudioParameterBool* prevPresetParam = nullptr;
    juce::AudioParameterBool* nextPresetParam = nullptr;

    std::atomic<bool> isLearning { false };
    Table midiMappings;
    juce::String learnParamID;
    mutable std::mutex midiMappingsLock;
    // A table node keyed by learnParamID, made on the message thread, so that a capture can
    // add a new binding without allocating on the audio thread.
    Table::node_type spareMappingNode;
    // Counts the table's rebuilds by state restores, guarded by the lock.
    unsigned int mappingGeneration = 0;
    // Set while a restore or a preset load replaces the parameters: their change is no rising edge.
    std::atomic<bool> presetStepsOnHold { false };
    bool lastNextPreset = false;
    bool lastPrevPreset = false;

    MessageThreadQueue<Request, maxPendingRequests> requests {
        [this] (const Request& request)
        { carryOut (request); }
    };
};

// The values first, then the hold. A replace sets the hold before it writes the values and
// clears it only under the lock held here, so a value that it wrote comes with the hold seen
// set (all these stores and loads are sequentially consistent). A hold read first would miss a
// replace that starts between the reads, and its value would count as a rising edge.
template <typename BetweenReads>
void MidiMappingTable::requestPresetStepsOnRisingEdges (BetweenReads&& betweenReads)
{
    const bool nextNow = nextPresetParam->get();
    const bool prevNow = prevPresetParam->get();
    betweenReads();
    const bool onHold = presetStepsOnHold.load();
    lastNextPreset = valueAfterStepRequest (nextNow, lastNextPreset, onHold, PresetStep::next);
    lastPrevPreset = valueAfterStepRequest (prevNow, lastPrevPreset, onHold, PresetStep::previous);
}
} // namespace Processing
