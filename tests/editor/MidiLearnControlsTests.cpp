/*
 * Checks how MIDI-learn controls route mouse presses. With a context set, a right press, with or
 * without ctrl, goes to the context's showMenu and never reaches the control's own handling;
 * without a context it does nothing; other presses reach the framework control.
 * handleMidiLearnPress is driven through a recording control and context. The real slider, text
 * button and toggle button are checked by whether their base mouseDown ran, seen through
 * onDragStart or isDown.
 */
#include "MIDI/MidiLearnControls.h"
#include "MouseEventHelpers.h"

#include <gtest/gtest.h>

// Showing the menu needs a display, so no test here lets a real context open one: the
// dispatch to showMenu is checked through a recording stand-in for the context, and the
// real controls with presses that must not open a menu.

using EditorTest::pressOn;

namespace
{
struct Press
{
    const char* name;
    juce::ModifierKeys mods;
    bool opensMenu;
};

// opensMenu marks the right-button presses, alone or with ctrl.
const Press presses[] = {
    { "left", juce::ModifierKeys::leftButtonModifier, false },
    { "ctrl+left", juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier, false },
    { "middle", juce::ModifierKeys::middleButtonModifier, false },
    { "right", juce::ModifierKeys::rightButtonModifier, true },
    { "ctrl+right", juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier, true },
};

// Keeps the last control and ID given to showMenu and the number of calls.
struct RecordingContext
{
    void showMenu (juce::Component* control, const juce::String& paramID)
    {
        shownFor = control;
        shownID = paramID;
        ++numShown;
    }

    juce::Component* shownFor = nullptr;
    juce::String shownID;
    int numShown = 0;
};

struct RecordingControl : juce::Component
{
    // The callback counts the presses the handler passes on to base handling.
    void press (juce::ModifierKeys mods)
    {
        // The test expects showMenu to receive this control and its midiLearnID.
        handleMidiLearnPress (*this, pressOn (*this, mods), [this]
                              { ++numBasePresses; });
    }

    RecordingContext* midiLearnContext = nullptr;
    juce::String midiLearnID { "volume3" };
    int numBasePresses = 0;
};

template <typename Control>
std::unique_ptr<Control> makeShownControl()
{
    auto control = std::make_unique<Control>();
    control->setBounds (0, 0, 120, 30);
    control->setVisible (true);
    return control;
}

/** Whether the press reached the framework control's own press handling. */
bool reachesBase (MidiLearnSlider& slider, juce::ModifierKeys mods)
{
    // A drag start is the slider's sign that its own mouseDown ran.
    int dragStarts = 0;
    slider.onDragStart = [&dragStarts]
    { ++dragStarts; };
    slider.mouseDown (pressOn (slider, mods));
    // Cleared before returning, because the callback captures the local counter.
    slider.onDragStart = nullptr;
    return dragStarts > 0;
}

template <typename ButtonType>
bool reachesBase (ButtonType& button, juce::ModifierKeys mods)
{
    button.mouseDown (pressOn (button, mods));
    // isDown is true only if the button's own mouseDown handled the press.
    return button.isDown();
}

template <typename Control>
void expectPressesReachBaseUnlessRight (MidiLearnContext* context)
{
    for (const auto& press : presses)
    {
        // With a real context a right press would open a menu, so those presses are skipped here.
        if (press.opensMenu && context != nullptr)
            continue;

        SCOPED_TRACE (press.name);
        auto control = makeShownControl<Control>();
        control->setMidiLearnContext (context, "volume3");

        // Without a context, a right press must also stay away from the base.
        EXPECT_EQ (reachesBase (*control, press.mods), ! press.opensMenu);
    }
}
} // namespace

TEST (MidiLearnPress, RightPressOpensTheMenuOnlyWithAContextAndNeverReachesTheBase)
{
    for (const bool withContext : { false, true })
    {
        for (const auto& press : presses)
        {
            SCOPED_TRACE (juce::String (press.name) + (withContext ? " with context" : " without context"));
            RecordingContext context;
            RecordingControl control;
            control.midiLearnContext = withContext ? &context : nullptr;

            control.press (press.mods);

            EXPECT_EQ (control.numBasePresses, press.opensMenu ? 0 : 1);
            // The menu is shown only for a right press with a context, and then only once.
            EXPECT_EQ (context.numShown, press.opensMenu && withContext ? 1 : 0);

            if (context.numShown > 0)
            {
                EXPECT_EQ (context.shownFor, &control);
                EXPECT_EQ (context.shownID, "volume3");
            }
        }
    }
}

TEST (MidiLearnControls, WithoutAContextARightPressDoesNothingAndOtherPressesReachTheControl)
{
    {
        SCOPED_TRACE ("slider");
        expectPressesReachBaseUnlessRight<MidiLearnSlider> (nullptr);
    }
    {
        SCOPED_TRACE ("text button");
        expectPressesReachBaseUnlessRight<MidiLearnTextButton> (nullptr);
    }
    {
        SCOPED_TRACE ("toggle button");
        expectPressesReachBaseUnlessRight<MidiLearnToggleButton> (nullptr);
    }
}

TEST (MidiLearnControls, WithAContextLeftAndCtrlLeftPressesReachTheControl)
{
    // A real processor backs the context that the controls are given.
    HalvoraAudioProcessor processor;
    MidiLearnContext context (processor);

    {
        SCOPED_TRACE ("slider");
        expectPressesReachBaseUnlessRight<MidiLearnSlider> (&context);
    }
    {
        SCOPED_TRACE ("text button");
        expectPressesReachBaseUnlessRight<MidiLearnTextButton> (&context);
    }
    {
        SCOPED_TRACE ("toggle button");
        expectPressesReachBaseUnlessRight<MidiLearnToggleButton> (&context);
    }
}
