/*
 * Checks the menu that MidiLearnContext builds for a control and parameter ID. It tests which
 * items the menu offers, that building it changes no binding, and what its MIDI Learn and Remove
 * MIDI actions do to the processor's MIDI mappings. Controller messages go through a prepared
 * processor, and items are picked by running their actions, as the framework does.
 * numStoredBindings pumps pending messages before counting the mapping tree's children.
 */
#include "MIDI/MidiLearnContext.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

using namespace MidiTestSupport;

namespace
{
// The controller that restored bindings use, and a second one that only a fresh learn can bind.
constexpr int boundController = 10;
constexpr int otherController = 21;

std::vector<juce::PopupMenu::Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem());

    return items;
}

/** Picks the item as the framework does when the user chooses it: by running its action. */
void pick (const juce::PopupMenu& menu, const juce::String& text)
{
    // The first item with the text wins; FAIL marks the test failed if there is none.
    for (const auto& item : itemsOf (menu))
        if (item.text == text)
            return item.action();

    FAIL() << "no item " << text;
}

class MidiLearnMenu : public ::testing::Test
{
protected:
    void restoreBindings (std::vector<Binding> bindings) { restoreWithBindings (rig.processor, bindings); }

    void sendController (int number, int value = 64) { rig.processBlock ({ controller (number, value) }); }

    // The parameter's normalised value, 0 to 1.
    float normalisedValue (const juce::String& paramID) { return rig.processor.apvts.getParameter (paramID)->getValue(); }

    int numStoredBindings()
    {
        pumpMessages();
        return rig.processor.getMidiMappingTree().getNumChildren();
    }

    PreparedProcessor rig;
    MidiLearnContext context { rig.processor };
    juce::Component control;
};
} // namespace

TEST_F (MidiLearnMenu, OffersRemoveMidiOnlyWhileTheParameterIsBound)
{
    struct Case
    {
        std::vector<Binding> bindings;
        juce::StringArray expectedItems;
    };

    // A binding on another parameter does not count. A note-gate binding on channel 5 counts as
    // much as a controller binding.
    const Case cases[] = {
        { {}, { "MIDI Learn" } },
        { { { "pan0", MidiMapping::ccContinuous, boundController, MidiMapping::anyChannel } }, { "MIDI Learn" } },
        { { { "volume3", MidiMapping::ccContinuous, boundController, MidiMapping::anyChannel } }, { "MIDI Learn", "Remove MIDI" } },
        { { { "volume3", MidiMapping::noteGate, 60, 5 } }, { "MIDI Learn", "Remove MIDI" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedItems.joinIntoString (", ") + " with " + juce::String (static_cast<int> (c.bindings.size())) + " bindings");
        restoreBindings (c.bindings);

        juce::StringArray texts;

        for (const auto& item : itemsOf (context.createMenu (&control, "volume3")))
        {
            texts.add (item.text);
            // Every item offered is enabled, unticked and has an action.
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
            EXPECT_TRUE (item.action != nullptr);
        }

        EXPECT_EQ (texts.joinIntoString (" | "), c.expectedItems.joinIntoString (" | "));
    }
}

// Builds menus for a bound and an unbound parameter without picking anything; the later controller
// shows that no learn was armed.
TEST_F (MidiLearnMenu, BuildingOrDismissingTheMenuChangesNothing)
{
    restoreBindings ({ { "volume3", MidiMapping::ccContinuous, boundController, MidiMapping::anyChannel } });

    context.createMenu (&control, "volume3");
    context.createMenu (&control, "pan0");
    sendController (otherController);

    EXPECT_TRUE (rig.processor.hasMidiMapping ("volume3"));
    EXPECT_FALSE (rig.processor.hasMidiMapping ("pan0"));
    EXPECT_EQ (numStoredBindings(), 1);
}

TEST_F (MidiLearnMenu, MidiLearnArmsLearningForTheIDTheMenuWasOpenedWith)
{
    juce::String paramID ("inv2");
    const auto menu = context.createMenu (&control, paramID);
    // Changing the caller's string afterwards must not move the learn, because the menu keeps its
    // own ID.
    paramID = "pan0";

    pick (menu, "MIDI Learn");
    EXPECT_FALSE (rig.processor.hasMidiMapping ("inv2")) << "learning binds on the next controller, not at once";

    sendController (otherController);

    EXPECT_TRUE (rig.processor.hasMidiMapping ("inv2"));
    EXPECT_FALSE (rig.processor.hasMidiMapping ("pan0"));
}

TEST_F (MidiLearnMenu, MidiLearnOnABoundParameterReplacesItsBinding)
{
    restoreBindings ({ { "volume3", MidiMapping::ccContinuous, boundController, MidiMapping::anyChannel } });

    // After learning otherController, the bound controller at 127 leaves the value at 0.25 and
    // otherController at 127 sets it to 1.
    pick (context.createMenu (&control, "volume3"), "MIDI Learn");
    sendController (otherController);
    rig.setNormalised ("volume3", 0.25f);

    sendController (boundController, 127);
    EXPECT_FLOAT_EQ (normalisedValue ("volume3"), 0.25f) << "the old controller still drives the parameter";

    sendController (otherController, 127);
    EXPECT_FLOAT_EQ (normalisedValue ("volume3"), 1.0f);
}

TEST_F (MidiLearnMenu, RemoveMidiUnbindsOnlyItsParameter)
{
    restoreBindings ({ { "volume3", MidiMapping::ccContinuous, boundController, MidiMapping::anyChannel },
                       { "pan0", MidiMapping::ccContinuous, otherController, MidiMapping::anyChannel } });

    // pan0 stays, and the one stored binding left is pan0's.
    pick (context.createMenu (&control, "volume3"), "Remove MIDI");

    EXPECT_FALSE (rig.processor.hasMidiMapping ("volume3"));
    EXPECT_TRUE (rig.processor.hasMidiMapping ("pan0"));
    ASSERT_EQ (numStoredBindings(), 1);
    EXPECT_EQ (rig.processor.getMidiMappingTree().getChild (0)["paramID"].toString(), "pan0");
}

// Once the control is destroyed, picking either item does nothing. The next controller is not
// learned, and volume3 keeps controller 10.
TEST_F (MidiLearnMenu, ItemsDoNothingOnceTheControlIsGone)
{
    restoreBindings ({ { "volume3", MidiMapping::ccContinuous, boundController, MidiMapping::anyChannel } });

    auto doomedControl = std::make_unique<juce::Component>();
    const auto menu = context.createMenu (doomedControl.get(), "volume3");
    doomedControl.reset();

    pick (menu, "MIDI Learn");
    pick (menu, "Remove MIDI");
    sendController (otherController);

    EXPECT_TRUE (rig.processor.hasMidiMapping ("volume3"));
    ASSERT_EQ (numStoredBindings(), 1) << "a learn was armed and took the controller";
    EXPECT_EQ (static_cast<int> (rig.processor.getMidiMappingTree().getChild (0)["number"]), boundController);
}
