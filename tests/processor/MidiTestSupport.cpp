/*
 * Provides the helpers behind the MIDI tests: message builders, a processor prepared with a fixed
 * sample rate and block size, and restores that go through the binary chunk a host passes to
 * setStateInformation. Bindings are seeded by building a MidiMappings tree, swapping it into a
 * copy of the processor's own state and restoring that copy. Tests therefore reach the table only
 * through the same restore path a host uses.
 */
#include "MidiTestSupport.h"

namespace MidiTestSupport
{
juce::MidiMessage longSysEx()
{
    const juce::uint8 payload[] = { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // createSysExMessage wraps this payload in the sysex start and end bytes.
    return juce::MidiMessage::createSysExMessage (payload, static_cast<int> (sizeof (payload)));
}

std::vector<juce::MidiMessage> eventsThatTeachNothing()
{
    // None of these is a controller or a note-on with velocity above 0, so none of them can end
    // learning or drive a binding.
    return { juce::MidiMessage::pitchWheel (1, 9000),
             juce::MidiMessage::programChange (1, 5),
             noteOn (60, 0),
             noteOff (61),
             juce::MidiMessage::aftertouchChange (1, 60, 50),
             juce::MidiMessage::channelPressureChange (1, 40),
             longSysEx() };
}

PreparedProcessor::PreparedProcessor()
{
    processor.prepareToPlay (sampleRate, blockSize);
    // Clears the buffer once, before any block writes into it.
    buffer.clear();
}

void PreparedProcessor::processBlock (const std::vector<juce::MidiMessage>& events)
{
    auto midiMessages = makeMidiBuffer (events);
    processBlock (midiMessages);
}

void PreparedProcessor::processBlock (juce::MidiBuffer& midiMessages)
{
    processor.processBlock (buffer, midiMessages);
}

void PreparedProcessor::recordPresetSteps()
{
    processor.onPresetStep = [this] (PresetStep step)
    { presetSteps.push_back (step); };
}

float PreparedProcessor::rawValue (const juce::String& paramID) const
{
    return processor.apvts.getRawParameterValue (paramID)->load();
}

void PreparedProcessor::setNormalised (const juce::String& paramID, float value)
{
    processor.apvts.getParameter (paramID)->setValueNotifyingHost (value);
}

juce::MidiBuffer makeMidiBuffer (const std::vector<juce::MidiMessage>& events)
{
    juce::MidiBuffer midiMessages;
    int samplePosition = 0;

    // Gives each event its own ascending sample position, so the buffer keeps the events in list
    // order.
    for (const auto& event : events)
        midiMessages.addEvent (event, samplePosition++);

    return midiMessages;
}

juce::MemoryBlock stateChunkOf (HalvoraAudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

void restoreChunk (HalvoraAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
}

void restoreTree (HalvoraAudioProcessor& processor, const juce::ValueTree& state)
{
    juce::MemoryBlock chunk;
    // Turns the tree into XML and then into the binary chunk form, so the restore runs through
    // setStateInformation like a host chunk.
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), chunk);
    restoreChunk (processor, chunk);
}

juce::ValueTree makeMappingTree (const std::vector<Binding>& bindings)
{
    juce::ValueTree mappingTree ("MidiMappings");

    for (const auto& binding : bindings)
    {
        juce::ValueTree child ("Mapping");
        child.setProperty ("paramID", binding.paramID, nullptr);
        // type, number and channel are stored as integer properties, in the same order a learned
        // child uses.
        child.setProperty ("type", binding.type, nullptr);
        child.setProperty ("number", binding.number, nullptr);
        child.setProperty ("channel", binding.channel, nullptr);
        mappingTree.appendChild (child, nullptr);
    }

    return mappingTree;
}

void restoreWithMappingTree (HalvoraAudioProcessor& processor, const juce::ValueTree& mappingTree)
{
    auto state = processor.apvts.copyState();
    // When the state has no MidiMappings child, getChildWithName gives an invalid tree and this
    // removal does nothing. The new tree is then appended as the last child.
    state.removeChild (state.getChildWithName ("MidiMappings"), nullptr);
    state.appendChild (mappingTree, nullptr);
    restoreTree (processor, state);
}

void restoreWithBindings (HalvoraAudioProcessor& processor, const std::vector<Binding>& bindings)
{
    restoreWithMappingTree (processor, makeMappingTree (bindings));
}
} // namespace MidiTestSupport
