#include "MidiMappingTable.h"

#include <optional>

namespace Processing
{
namespace
{
const juce::Identifier midiMappingsType { "MidiMappings" };
const juce::Identifier mappingType { "Mapping" };
const juce::Identifier paramIDProperty { "paramID" };
const juce::Identifier typeProperty { "type" };
const juce::Identifier numberProperty { "number" };
const juce::Identifier channelProperty { "channel" };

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

juce::AudioParameterBool* boolParameter (juce::AudioProcessorValueTreeState& state, const juce::StringRef paramID)
{
    return dynamic_cast<juce::AudioParameterBool*> (state.getParameter (paramID));
}
} // namespace

MidiMappingTable::MidiMappingTable (juce::AudioProcessorValueTreeState& state, PresetStepHandler handler)
    : parameters (state),
      carryOutPresetStep (std::move (handler)),
      prevPresetParam (boolParameter (state, "prevPreset")),
      nextPresetParam (boolParameter (state, "nextPreset"))
{
    jassert (prevPresetParam != nullptr && nextPresetParam != nullptr);
}

MidiMappingTable::Table MidiMappingTable::readTable (const juce::ValueTree& tree) const
{
    Table table;

    // Later children win, so a relearned binding replaces the earlier one.
    for (const auto& child : tree)
    {
        const auto paramID = child[paramIDProperty].toString();
        table[paramID] = Binding { MidiMapping { static_cast<int> (child[typeProperty]),
                                                 static_cast<int> (child[numberProperty]),
                                                 static_cast<int> (child[channelProperty]) },
                                   parameters.getParameter (paramID) };
    }

    return table;
}

/** A table node for the given ID, to be linked into the table later without allocating. */
MidiMappingTable::Table::node_type MidiMappingTable::makeNode (const juce::String& paramID) const
{
    Table scratch;
    scratch.emplace (paramID, Binding { MidiMapping {}, parameters.getParameter (paramID) });
    return scratch.extract (scratch.begin());
}

//==============================================================================
// Audio thread
void MidiMappingTable::play (const juce::MidiBuffer& midiMessages)
{
    const std::lock_guard<std::mutex> lock (midiMappingsLock);

    for (const auto metadata : midiMessages)
        if (mayBeControllerOrNote (metadata))
            applyMappings (metadata.getMessage());

    requestPresetStepsOnRisingEdges ([] {});
}

void MidiMappingTable::applyMappings (const juce::MidiMessage& message)
{
    for (const auto& [paramID, binding] : midiMappings)
    {
        auto* parameter = binding.parameter;

        if (parameter == nullptr || ! listensToChannel (binding.mapping, message.getChannel()))
            continue;

        if (const auto value = valueFromRule (binding.mapping, message, *parameter))
            parameter->setValueNotifyingHost (*value);
    }
}

// A rising edge whose step the message thread could not take yet stays unseen, so the next
// block asks again.
bool MidiMappingTable::valueAfterStepRequest (bool now, bool last, bool onHold, PresetStep step)
{
    if (now && ! last && ! onHold)
        return requestPresetStep (step);

    return now;
}

void MidiMappingTable::captureLearn (const juce::MidiBuffer& midiMessages)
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

bool MidiMappingTable::canStoreLearnedMapping() const
{
    return ! spareMappingNode.empty() || midiMappings.find (learnParamID) != midiMappings.end();
}

void MidiMappingTable::storeLearnedMapping (const MidiMapping& learned)
{
    if (const auto existing = midiMappings.find (learnParamID); existing != midiMappings.end())
    {
        existing->second.mapping = learned;
        return;
    }

    spareMappingNode.mapped().mapping = learned;
    midiMappings.insert (std::move (spareMappingNode));
}

bool MidiMappingTable::requestPresetStep (PresetStep step)
{
    Request request;
    request.kind = Request::Kind::presetStep;
    request.step = step;
    return requests.post (request);
}

bool MidiMappingTable::requestStoreMapping (const MidiMapping& learned)
{
    Request request;
    request.kind = Request::Kind::storeMapping;
    request.mapping = learned;
    request.mappingGeneration = mappingGeneration;
    learnParamID.copyToUTF8 (request.paramID.data(), request.paramID.size());
    return requests.post (request);
}

//==============================================================================
// Work handed to the message thread
void MidiMappingTable::carryOut (const Request& request)
{
    switch (request.kind)
    {
        case Request::Kind::presetStep:
            carryOutPresetStep (request.step);
            break;

        case Request::Kind::storeMapping:
            storeMappingChild (juce::String::fromUTF8 (request.paramID.data()), request);
            break;
    }
}

void MidiMappingTable::storeMappingChild (const juce::String& paramID, const Request& request)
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

void MidiMappingTable::appendMappingChild (const juce::String& paramID, const MidiMapping& mapping)
{
    juce::ValueTree child (mappingType);
    child.setProperty (paramIDProperty, paramID, nullptr);
    child.setProperty (typeProperty, mapping.type, nullptr);
    child.setProperty (numberProperty, mapping.number, nullptr);
    child.setProperty (channelProperty, mapping.channel, nullptr);
    mappingTree().addChild (child, -1, nullptr);
}

void MidiMappingTable::deliverPending()
{
    requests.deliverPending();
}

//==============================================================================
// Message thread
void MidiMappingTable::beginLearn (const juce::String& paramID)
{
    jassert (paramID.getNumBytesAsUTF8() < Request::maxParamIDBytes);

    auto node = makeNode (paramID); // after the swap: the previous spare, freed off the lock

    // Armed under the lock: a capture between the new ID and the arming would disarm learning
    // only for it to be armed again, and the next event would rebind the parameter.
    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    learnParamID = paramID;
    spareMappingNode.swap (node);
    isLearning.store (true);
}

void MidiMappingTable::stopLearning()
{
    isLearning.store (false);
}

bool MidiMappingTable::hasMapping (const juce::String& paramID) const
{
    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    return midiMappings.find (paramID) != midiMappings.end();
}

size_t MidiMappingTable::numMappings() const
{
    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    return midiMappings.size();
}

void MidiMappingTable::removeMapping (const juce::String& paramID)
{
    Table::node_type removed; // freed after the lock is released

    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    removed = midiMappings.extract (paramID);

    auto tree = mappingTree();

    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i)[paramIDProperty].toString() == paramID)
            tree.removeChild (i, nullptr);
}

juce::ValueTree MidiMappingTable::mappingTree()
{
    auto tree = parameters.state.getChildWithName (midiMappingsType);

    if (! tree.isValid())
    {
        tree = juce::ValueTree (midiMappingsType);
        parameters.state.addChild (tree, -1, nullptr);
    }

    return tree;
}

void MidiMappingTable::rebuildFromState()
{
    auto rebuilt = readTable (mappingTree()); // after the swap: the old table, freed off the lock

    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    midiMappings.swap (rebuilt);

    // A learned binding still on its way belongs to the state that was replaced.
    ++mappingGeneration;
}

void MidiMappingTable::replaceStateWithoutPresetSteps (const std::function<void()>& replace)
{
    presetStepsOnHold.store (true);
    replace();

    // Reopening a project or loading a preset must not step on to another preset, so the
    // stored values become the edge detector's "previous block".
    const std::lock_guard<std::mutex> lock (midiMappingsLock);
    lastNextPreset = nextPresetParam->get();
    lastPrevPreset = prevPresetParam->get();
    presetStepsOnHold.store (false);
}
} // namespace Processing
