#pragma once

#include "PluginProcessor.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Fuzz
{
/** The entry points that the fuzz targets and the regression replay share. One
    processor serves every input; each input starts from the default state, and
    after it the processor must still save its state and render a block of finite,
    normal samples. Each call returns a description of what went wrong, or an empty
    string. */
class Harness
{
public:
    Harness();

    /** The bytes as a host's state chunk. */
    juce::String restoreChunk (const uint8_t* data, size_t size);

    /** The bytes as the XML text inside a well-formed chunk wrapper, so that every
        input reaches the parser and the state tree. */
    juce::String restoreXmlText (const uint8_t* data, size_t size);

    /** The bytes as the content of a file in the preset folder, loaded by name. */
    juce::String loadPresetFile (const uint8_t* data, size_t size);

    /** The bytes as a script of MIDI events, parameter values, learn requests, blocks,
        hand-overs to the message thread and restores (see FuzzHarness.cpp). After it the
        table and the state must hold the same bindings, and the state chunk must come
        back through a restore as it was saved. */
    juce::String playMidiAndParameters (const uint8_t* data, size_t size);

    /** The preset folder must lie in a throw-away HOME: the harness writes into it. */
    static bool presetFolderIsInTemporaryHome();

private:
    juce::String replaceStateBy (const std::function<void()>& input);
    void resetParameterValues();
    void restoreDefaultState();
    juce::String saveAndProcessBlock();
    juce::String processBlock();
    juce::String bindingsInTableAndState();
    juce::String stateRoundTrip();

    HalvoraAudioProcessor processor;
    juce::ValueTree defaultState;
    bool stateIsDefault = true;
    juce::AudioBuffer<float> noise, buffer;
    juce::MidiBuffer midi;
};
} // namespace Fuzz
