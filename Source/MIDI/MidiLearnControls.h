#pragma once

#include "MidiLearnContext.h"

/** Whether a press is the one that opens a control's MIDI-learn menu. Ctrl with the left button
    is a left click. */
inline bool isMidiLearnPress (const juce::MouseEvent& event)
{
    return event.mods.isRightButtonDown();
}

/** The press handling the learnable controls share. A right-button press opens the control's
    MIDI-learn menu when it has a context, and never reaches the control's own press handling,
    so a right click can't move a slider or press a button. Every other press goes to
    baseMouseDown. */
template <typename Control, typename BaseMouseDown>
void handleMidiLearnPress (Control& control, const juce::MouseEvent& event, BaseMouseDown&& baseMouseDown)
{
    if (! isMidiLearnPress (event))
    {
        baseMouseDown();
        return;
    }

    if (control.midiLearnContext != nullptr)
        control.midiLearnContext->showMenu (&control, control.midiLearnID);
}

/** A framework control whose parameter a right click can bind to MIDI: its single public base
    is the control itself, and everything but the right button's gestures is the control's own. */
template <typename Control>
class MidiLearnControl : public Control
{
public:
    MidiLearnControl() { Control::addMouseListener (&childPresses, true); }
    ~MidiLearnControl() override { Control::removeMouseListener (&childPresses); }

    void setMidiLearnContext (MidiLearnContext* context, juce::String paramID)
    {
        midiLearnContext = context;
        midiLearnID = std::move (paramID);
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        inRightButtonGesture = isMidiLearnPress (event);
        handleMidiLearnPress (*this, event, [&]
                              { Control::mouseDown (event); });
    }

    // The rest of a gesture that the right button began stays away from the control as its
    // press did: the framework would press a button once the pointer moves and click it on the
    // release, carry on a slider's last drag, or reset a slider on a double click.
    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (! inRightButtonGesture)
            Control::mouseDrag (event);
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        if (! inRightButtonGesture)
            Control::mouseUp (event);
    }

    void mouseDoubleClick (const juce::MouseEvent& event) override
    {
        if (! inRightButtonGesture)
            Control::mouseDoubleClick (event);
    }

    MidiLearnContext* midiLearnContext = nullptr;
    juce::String midiLearnID;

private:
    /** A child that takes presses of its own, a slider's value box, would keep the right press
        from the control: it opens the control's menu too. */
    struct ChildPresses : juce::MouseListener
    {
        explicit ChildPresses (MidiLearnControl& controlToServe) : control (controlToServe) {}

        void mouseDown (const juce::MouseEvent& event) override
        {
            if (event.eventComponent != &control)
                handleMidiLearnPress (control, event, [] {});
        }

        MidiLearnControl& control;
    };

    ChildPresses childPresses { *this };
    bool inRightButtonGesture = false;
};

using MidiLearnSlider = MidiLearnControl<juce::Slider>;
using MidiLearnTextButton = MidiLearnControl<juce::TextButton>;
using MidiLearnToggleButton = MidiLearnControl<juce::ToggleButton>;
