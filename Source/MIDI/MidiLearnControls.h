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

class MidiLearnSlider : public juce::Slider
{
public:
    MidiLearnSlider() = default;
    ~MidiLearnSlider() override = default;

    void setMidiLearnContext (MidiLearnContext* context, juce::String paramID)
    {
        midiLearnContext = context;
        midiLearnID = std::move (paramID);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        handleMidiLearnPress (*this, event, [&]
                              { juce::Slider::mouseDown (event); });
    }

    MidiLearnContext* midiLearnContext = nullptr;
    juce::String midiLearnID;
};

class MidiLearnTextButton : public juce::TextButton
{
public:
    MidiLearnTextButton() = default;
    ~MidiLearnTextButton() override = default;

    void setMidiLearnContext (MidiLearnContext* context, juce::String paramID)
    {
        midiLearnContext = context;
        midiLearnID = std::move (paramID);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        handleMidiLearnPress (*this, event, [&]
                              { juce::Button::mouseDown (event); });
    }

    MidiLearnContext* midiLearnContext = nullptr;
    juce::String midiLearnID;
};

class MidiLearnToggleButton : public juce::ToggleButton
{
public:
    MidiLearnToggleButton() = default;
    ~MidiLearnToggleButton() override = default;

    void setMidiLearnContext (MidiLearnContext* context, juce::String paramID)
    {
        midiLearnContext = context;
        midiLearnID = std::move (paramID);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        handleMidiLearnPress (*this, event, [&]
                              { juce::Button::mouseDown (event); });
    }

    MidiLearnContext* midiLearnContext = nullptr;
    juce::String midiLearnID;
};
