#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Processing
{
/** The state chunk: the parameter state's tree as XML in JUCE's binary wrapper, and the
    checks a restored or loaded tree goes through before it replaces the parameter state. */
class StateChunk
{
public:
    explicit StateChunk (juce::AudioProcessorValueTreeState& state);

    /** The current state, as the host stores it. */
    void write (juce::MemoryBlock& destination) const;

    /** The tree a chunk holds; an invalid tree when the data is unreadable. */
    juce::ValueTree read (const void* data, int sizeInBytes) const;

    /** Makes a tree fit to replace the parameter state: parameters it leaves out keep their
        values, and values that are not finite numbers go, so that they give the defaults. */
    void completeValues (juce::ValueTree& newState) const;

private:
    void keepValuesTheStateLeavesOut (juce::ValueTree& newState) const;
    static void dropNonFiniteParameterValues (juce::ValueTree& newState);

    juce::AudioProcessorValueTreeState& parameters;
};
} // namespace Processing
