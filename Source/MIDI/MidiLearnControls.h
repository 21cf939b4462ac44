#pragma once

#include "MidiLearnContext.h"

/** The press handling the learnable controls share. A right-button press opens the control's
    MIDI-learn menu when it has a context, and never reaches the control's own press handling,
    so a right click can't move a slider or press a button. Ctrl with the left button is a left
    click. Every other press goes to baseMouseDown. */
template <typename Control, typename BaseMouseDown>
void handleMidiLearnPress (Control& control, const juce::MouseEvent& event, BaseMouseDown&& baseMouseDown)
{
    if (! event.mods.isRightButtonDown())
    {
        baseMouseDown();
        return;
    }

    if (control.midiLearnContext != nullptr)
        control.midiLearnContext->showMenu (&control, control.midiLearnID);
}

/** A framework control whose parameter a right click can bind to MIDI: its single public base
    is the control itself, and everything but the press handling is the control's own. */
template <typename Control>
class MidiLearnControl : public Control
{
public:
    MidiLearnControl() = default;
    ~MidiLearnControl() override = default;

    void setMidiLearnContext (MidiLearnContext* context, juce::String paramID)
    {
        midiLearnContext = context;
        midiLearnID = std::move (paramID);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        handleMidiLearnPress (*this, event, [&]
                              { Control::mouseDown (event); });
    }

    MidiLearnContext* midiLearnContext = nullptr;
    juce::String midiLearnID;
};

using MidiLearnSlider = MidiLearnControl<juce::Slider>;
using MidiLearnTextButton = MidiLearnControl<juce::TextButton>;
using MidiLearnToggleButton = MidiLearnControl<juce::ToggleButton>;
