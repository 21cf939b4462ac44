#pragma once

#include "MessageLoopPump.h"
#include "PluginProcessor.h"

#include <functional>
#include <vector>

namespace MidiTestSupport
{
/** A binding as it is stored in the state. */
struct Binding
{
    const char* paramID;
    int type;
    int number;
    int channel;
};

inline juce::MidiMessage controller (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

inline juce::MidiMessage noteOn (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
}

inline juce::MidiMessage noteOff (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

/** A sysex message too long for MidiMessage's inline storage. */
juce::MidiMessage longSysEx();

/** Events that neither a controller nor a note binding reacts to, and that teach nothing. */
std::vector<juce::MidiMessage> eventsThatTeachNothing();

/** A processor prepared for blocks, with a 64-channel buffer of its own. */
struct PreparedProcessor
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 64;

    PreparedProcessor();

    /** Runs one block holding these events, at successive sample positions. */
    void processBlock (const std::vector<juce::MidiMessage>& events);
    void processBlock (juce::MidiBuffer& midiMessages);

    /** Records the preset steps that reach the processor, in order. */
    void recordPresetSteps();

    float rawValue (const juce::String& paramID) const;
    void setNormalised (const juce::String& paramID, float value);

    HalvoraAudioProcessor processor;
    juce::AudioBuffer<float> buffer { HalvoraAudioProcessor::maxBusChannels, blockSize };
    std::vector<PresetStep> presetSteps;
};

juce::MidiBuffer makeMidiBuffer (const std::vector<juce::MidiMessage>& events);

juce::MemoryBlock stateChunkOf (HalvoraAudioProcessor& processor);
void restoreChunk (HalvoraAudioProcessor& processor, const juce::MemoryBlock& chunk);

/** Restores the given tree, as a host would from a chunk holding it. */
void restoreTree (HalvoraAudioProcessor& processor, const juce::ValueTree& state);

juce::ValueTree makeMappingTree (const std::vector<Binding>& bindings);

/** Restores the processor's own state with these bindings in place of its own. */
void restoreWithMappingTree (HalvoraAudioProcessor& processor, const juce::ValueTree& mappingTree);
void restoreWithBindings (HalvoraAudioProcessor& processor, const std::vector<Binding>& bindings);
} // namespace MidiTestSupport
