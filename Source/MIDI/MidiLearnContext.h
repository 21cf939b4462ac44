#pragma once

#include "PluginProcessor.h"

/** Turns the MIDI-learn menu of a learnable control into the processor's mapping calls.
    Each component with learnable controls owns one and hands it to its controls. */
class MidiLearnContext
{
public:
    explicit MidiLearnContext (HalvoraAudioProcessor& processorToUse);

    /** Opens the menu for the control and returns at once; a picked item acts later. */
    void showMenu (juce::Component* control, const juce::String& paramID);

    /** The menu that showMenu opens: "MIDI Learn", and "Remove MIDI" while the parameter has a
        binding. Whether it has one is asked once, here. An item does nothing once the control
        is gone. */
    juce::PopupMenu createMenu (juce::Component* control, const juce::String& paramID);

private:
    HalvoraAudioProcessor& processor;
};
