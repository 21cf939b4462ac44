/*
 * Tests GUI::VirtualPickupTab against a fresh prepared processor rig per test: the fixture sets
 * parameters through the rig, builds tabs over its processor, and finds the columns and the link
 * button among the tab's children by their type. Linked positions reach the other strings'
 * parameters on later turns of the message loop, so checks of them wait with pumpMessagesUntil
 * rather than reading at once. The tests cover the children's order and looks, what the link does
 * to the other columns, string-count and row-count changes taking effect at layout, scaled layout,
 * painting, MIDI learn, and a queued step that outlives its tab.
 */
#include "GUI/VirtualPickupTab.h"
#include "ParameterTestSupport.h"

#include "HostNotificationRecorder.h"
#include "PaintTestHelpers.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using EditorTest::pixelIs;
using EditorTest::snapshotOf;

namespace
{
// Roomy enough that the layout cases show no scaling at this size.
constexpr int tabWidth = 1000;
constexpr int tabHeight = 1250;

// The state and three slider colours a position slider should show in one link state.
struct PositionLook
{
    bool enabled;
    juce::Colour track, background, thumb;
};

enum class Look
{
    unlinked,
    linked
};

// A linked column is disabled and all dark grey with a grey thumb; an unlinked one is enabled and
// grey with the palette's hand colour as thumb.
void expectLook (juce::Slider& slider, Look expected)
{
    // Made here: the palette's constants are set only once static initialisation is done.
    const auto look = expected == Look::linked
                          ? PositionLook { false, juce::Colours::darkgrey, juce::Colours::darkgrey, juce::Colours::grey }
                          : PositionLook { true, juce::Colours::grey, juce::Colours::grey, GUI::MyColours::sliderHandColour };
    EXPECT_EQ (slider.isEnabled(), look.enabled);
    EXPECT_EQ (slider.findColour (juce::Slider::trackColourId), look.track);
    EXPECT_EQ (slider.findColour (juce::Slider::backgroundColourId), look.background);
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), look.thumb);
}

class VirtualTab : public ::testing::Test
{
protected:
    void set (const juce::String& paramID, float value)
    {
        setParameterValue (rig.processor, paramID, value);
    }

    // The parameter is handed the count less one, so three strings writes 2.0.
    void setStringCount (int strings) { set ("numStrings", static_cast<float> (strings - 1)); }

    // Assigns in order from string 0; strings past the list keep their values.
    void setPositions (std::initializer_list<float> positions)
    {
        int string = 0;

        for (const auto position : positions)
            set (positionID (string++), position);
    }

    static juce::String positionID (int string) { return "position" + juce::String (string); }

    float valueOf (const juce::String& paramID) const { return rig.rawValue (paramID); }

    // Setting non-empty bounds lays the tab out; a tab left at 0 by 0 gets no layout call, so
    // tests that need one call resized themselves.
    std::unique_ptr<GUI::VirtualPickupTab> makeTab (int width = tabWidth, int height = tabHeight)
    {
        auto tab = std::make_unique<GUI::VirtualPickupTab> (rig.processor);
        tab->setBounds (0, 0, width, height);
        return tab;
    }

    // Keeps child order, so index i is string i, as the first test checks through each column's
    // midiLearnID.
    static std::vector<GUI::VirtualCtrl*> columnsOf (GUI::VirtualPickupTab& tab)
    {
        std::vector<GUI::VirtualCtrl*> columns;

        for (auto* child : tab.getChildren())
            if (auto* column = dynamic_cast<GUI::VirtualCtrl*> (child))
                columns.push_back (column);

        return columns;
    }

    // at throws on a column past the current count, so a wrong index fails the test instead of
    // reading past the vector.
    static juce::Slider& positionOf (GUI::VirtualPickupTab& tab, int column)
    {
        return columnsOf (tab).at (static_cast<size_t> (column))->positionSlider;
    }

    // Throws so that a tab without the button fails the test instead of handing back a bad
    // reference.
    static MidiLearnTextButton& linkButtonOf (GUI::VirtualPickupTab& tab)
    {
        for (auto* child : tab.getChildren())
            if (auto* button = dynamic_cast<MidiLearnTextButton*> (child))
                return *button;

        throw std::runtime_error ("no link button");
    }

    // Waits until the toggle state differs from before the click; the expectation fails if it
    // never flips.
    static void click (juce::Button& button)
    {
        const auto before = button.getToggleState();
        button.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return button.getToggleState() != before; }));
    }

    // True once every listed string's raw position is within 1e-6 of the target, e.g. strings 1
    // and 2 both at 0.2 after linking.
    bool positionsBecome (std::initializer_list<int> strings, float position)
    {
        return pumpMessagesUntil ([&]
                                  {
                                      for (const auto string : strings)
                                          if (std::abs (valueOf (positionID (string)) - position) > 1.0e-6f)
                                              return false;
                                      return true; });
    }

    MidiTestSupport::PreparedProcessor rig;
};
} // namespace

TEST_F (VirtualTab, HoldsATitleAColumnPerStringInStringOrderAndALinkButton)
{
    auto tab = makeTab();
    // Built only to compare its link button's look-and-feel with the first tab's.
    const auto other = makeTab();

    auto& title = dynamic_cast<juce::Label&> (*tab->getChildComponent (0));
    EXPECT_EQ (title.getName(), "titleLabel");
    EXPECT_EQ (title.getText(), "Virtual Pickup Position Control");
    EXPECT_EQ (title.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 20.0f);
    EXPECT_TRUE (title.getFont().isBold());

    const auto columns = columnsOf (*tab);
    // Eight columns for the string count the rig starts with; the children run title, then
    // columns, then the link button.
    ASSERT_EQ (columns.size(), 8u);

    for (size_t i = 0; i < columns.size(); ++i)
    {
        EXPECT_EQ (columns[i]->positionSlider.midiLearnID, "position" + juce::String (i));
        EXPECT_TRUE (columns[i]->isVisible());
    }

    auto& link = linkButtonOf (*tab);
    EXPECT_EQ (tab->getIndexOfChildComponent (&link), 9) << "after the title and the columns";
    EXPECT_TRUE (link.isVisible());
    EXPECT_EQ (link.getButtonText(), "Link");
    EXPECT_EQ (link.midiLearnID, "puLink");
    EXPECT_NE (link.midiLearnContext, nullptr);
    EXPECT_TRUE (link.getClickingTogglesState());
    EXPECT_EQ (link.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (link.findColour (juce::TextButton::buttonOnColourId), juce::Colours::grey);
    EXPECT_EQ (link.findColour (juce::TextButton::buttonColourId), GUI::MyColours::backgroundColour);
    EXPECT_NE (dynamic_cast<GUI::MenuButtonLAF*> (&link.getLookAndFeel()), nullptr);
    EXPECT_EQ (&link.getLookAndFeel(), &linkButtonOf (*other).getLookAndFeel()) << "shared by every tab";
}

TEST_F (VirtualTab, OpensShowingTheLinkStateWithoutMovingAnyPosition)
{
    struct Case
    {
        bool linked;
        const char* buttonText;
        Look look;
    };

    for (const auto& c : { Case { false, "Link", Look::unlinked }, Case { true, "Unlink", Look::linked } })
    {
        SCOPED_TRACE (c.buttonText);
        // Set before the tab exists, so the tab must read the link state when it opens rather than
        // hear of a change.
        set ("puLink", c.linked ? 1.0f : 0.0f);
        setPositions ({ 0.2f, 0.5f, 0.9f });
        auto tab = makeTab();
        // Gives any deferred work a turn, so the checks below would see a position copied on
        // opening.
        pumpMessages();

        auto& link = linkButtonOf (*tab);
        EXPECT_EQ (link.getToggleState(), c.linked);
        EXPECT_EQ (link.getButtonText(), c.buttonText);
        // Column 0 keeps the unlinked look even while linked: it is the one that carries the
        // others.
        expectLook (positionOf (*tab, 0), Look::unlinked);

        for (int column = 1; column < 8; ++column)
            expectLook (positionOf (*tab, column), c.look);

        // Opening linked does not copy position0's 0.2 onto the others.
        EXPECT_FLOAT_EQ (valueOf ("position1"), 0.5f);
        EXPECT_FLOAT_EQ (valueOf ("position2"), 0.9f);
        EXPECT_NEAR (positionOf (*tab, 2).getValue(), 0.9, 1.0e-6);
    }
}

TEST_F (VirtualTab, LinkClickNamesTheButtonAtOnceAndCarriesThePositionsOnTheNextTurns)
{
    setStringCount (3);
    setPositions ({ 0.2f, 0.5f, 0.9f });
    auto tab = makeTab();
    auto& link = linkButtonOf (*tab);

    click (link);
    // Text and parameter change with the click itself; position0 stays, and only the other strings
    // move later.
    EXPECT_EQ (link.getButtonText(), "Unlink");
    EXPECT_FLOAT_EQ (valueOf ("puLink"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf ("position0"), 0.2f);

    // With three strings, only strings 1 and 2 take position0's 0.2.
    ASSERT_TRUE (positionsBecome ({ 1, 2 }, 0.2f));
    EXPECT_NEAR (positionOf (*tab, 1).getValue(), 0.2, 1.0e-6);
    EXPECT_NEAR (positionOf (*tab, 2).getValue(), 0.2, 1.0e-6);
    EXPECT_FLOAT_EQ (valueOf ("position0"), 0.2f);
}

TEST_F (VirtualTab, LinkTellsTheHostOfAClickInAGestureAndEchoesNoChangeMadeElsewhere)
{
    auto tab = makeTab();
    auto& link = linkButtonOf (*tab);

    // The first action is the tab's own click, the second an outside write of puLink back to 0;
    // the text check after it shows the button followed that outside write.
    EditorTest::expectNoEchoToTheHost (
        rig.processor, *rig.processor.apvts.getParameter ("puLink"), [&]
        { click (link); },
        [&]
        { set ("puLink", 0.0f); });
    EXPECT_EQ (link.getButtonText(), "Link");
}

TEST_F (VirtualTab, WhileLinkedTheFirstColumnCarriesTheOthersHoweverItMoves)
{
    set ("puLink", 1.0f);
    setStringCount (4);
    auto tab = makeTab();

    for (int column = 1; column < 4; ++column)
        EXPECT_FALSE (positionOf (*tab, column).isEnabled()) << "only the first can be moved by hand";

    // Dragged.
    positionOf (*tab, 0).setValue (0.6, juce::sendNotificationSync);
    EXPECT_NEAR (positionOf (*tab, 3).getValue(), 0.6, 1.0e-6) << "the sliders follow at once";
    EXPECT_TRUE (positionsBecome ({ 1, 2, 3 }, 0.6f)) << "their parameters on the next turns";

    // Automated by the host while the editor is open, from a thread of its own.
    auto* firstPosition = rig.processor.apvts.getParameter ("position0");
    // A write to position0 from a thread other than the message thread must still reach the other
    // strings, so the tab follows the parameter, not only its slider.
    std::thread host ([firstPosition]
                      { firstPosition->setValueNotifyingHost (0.35f); });
    host.join();
    EXPECT_TRUE (positionsBecome ({ 1, 2, 3 }, 0.35f));
}

TEST_F (VirtualTab, UnlinkEnablesTheColumnsAgainAndLeavesEveryPosition)
{
    set ("puLink", 1.0f);
    setStringCount (3);
    auto tab = makeTab();
    positionOf (*tab, 0).setValue (0.4, juce::sendNotificationSync);
    ASSERT_TRUE (positionsBecome ({ 1, 2 }, 0.4f));

    auto& link = linkButtonOf (*tab);
    click (link);
    EXPECT_EQ (link.getButtonText(), "Link");
    EXPECT_FLOAT_EQ (valueOf ("puLink"), 0.0f);

    for (int column = 0; column < 3; ++column)
        expectLook (positionOf (*tab, column), Look::unlinked);

    // Unlinked, moving column 0 from 0.4 to 0.9 must leave strings 1 and 2 at 0.4.
    positionOf (*tab, 0).setValue (0.9, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_FLOAT_EQ (valueOf ("position1"), 0.4f) << "unlinked, the others stay";
    EXPECT_FLOAT_EQ (valueOf ("position2"), 0.4f);
}

TEST_F (VirtualTab, FollowsTheStringCountAtEachLayout)
{
    struct Case
    {
        const char* name;
        bool linked;
        int fromStrings, toStrings;
    };

    for (const auto& c : { Case { "linked, raised", true, 4, 6 }, Case { "unlinked, lowered", false, 8, 3 } })
    {
        SCOPED_TRACE (c.name);
        set ("puLink", c.linked ? 1.0f : 0.0f);
        setStringCount (c.fromStrings);
        // Column 0's position is 0.3, which any new column shows whatever its own string's value.
        setPositions ({ 0.3f, 0.1f, 0.2f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f });
        auto tab = makeTab();
        pumpMessages();
        const auto* firstColumn = columnsOf (*tab).front();

        setStringCount (c.toStrings);
        EXPECT_EQ (columnsOf (*tab).size(), static_cast<size_t> (c.fromStrings)) << "until the next layout";

        tab->resized();
        const auto columns = columnsOf (*tab);
        ASSERT_EQ (columns.size(), static_cast<size_t> (c.toStrings));
        EXPECT_EQ (columns.front(), firstColumn) << "the first column stays";

        // Runs only when raised; with 8 lowered to 3 there are no new columns.
        for (int i = c.fromStrings; i < c.toStrings; ++i)
        {
            SCOPED_TRACE (i);
            expectLook (positionOf (*tab, i), c.linked ? Look::linked : Look::unlinked);
            EXPECT_NEAR (positionOf (*tab, i).getValue(), 0.3, 1.0e-6) << "column 1's position";
        }

        pumpMessages();
        const float previous[] = { 0.3f, 0.1f, 0.2f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f };

        // Raised 4 to 6, strings 4 to 7 keep their values; lowered 8 to 3, strings 3 to 7 do: a
        // new column's 0.3 is shown on its slider but not written to its parameter.
        for (int string = std::min (c.fromStrings, c.toStrings); string < 8; ++string)
            EXPECT_FLOAT_EQ (valueOf (positionID (string)), previous[string]) << string;
    }
}

// With one string there is no column to carry, yet the link parameter and text still toggle both
// ways.
TEST_F (VirtualTab, WithOneStringTheButtonStillTogglesTheLink)
{
    setStringCount (1);
    auto tab = makeTab();
    auto& link = linkButtonOf (*tab);
    ASSERT_EQ (columnsOf (*tab).size(), 1u);

    click (link);
    EXPECT_FLOAT_EQ (valueOf ("puLink"), 1.0f);
    EXPECT_EQ (link.getButtonText(), "Unlink");
    pumpMessages();

    click (link);
    EXPECT_FLOAT_EQ (valueOf ("puLink"), 0.0f);
    EXPECT_EQ (link.getButtonText(), "Link");
}

TEST_F (VirtualTab, CentresTheColumnsAndTheTitleWithTheLinkButtonBeside)
{
    // A tab with less room than title, columns and the button beside them need lays them out in
    // its room grown to that size and the panel's margin around it, and draws them scaled down:
    // 700 / 750 in a 1071 by 750 room, and 600 / 740 in a 740 by 900 room.
    struct Case
    {
        int strings, width, height;
        juce::Rectangle<int> title, link, firstColumn, lastColumn;
        float scale;
    };

    // In the first case eight 90-wide slots take 720 of 1000, so the first column starts at (1000
    // - 720) / 2 = 140 and the last at 140 + 7 × 90 = 770, with the button 90 to its left at 50;
    // the 730-high block of title and columns is centred in 1250 from 260, and the button centred
    // on it at 260 + (730 - 40) / 2 = 605.
    const Case cases[] = {
        { 8, 1000, 1250, { 0, 260, 1000, 30 }, { 50, 605, 80, 40 }, { 140, 290, 80, 700 }, { 770, 290, 80, 700 }, 1.0f },
        { 8, 1000, 700, { 0, 10, 1071, 30 }, { 85, 355, 80, 40 }, { 175, 40, 80, 700 }, { 805, 40, 80, 700 }, 700.0f / 750.0f },
        { 6, 600, 730, { 0, 85, 740, 30 }, { 10, 430, 80, 40 }, { 100, 115, 80, 700 }, { 550, 115, 80, 700 }, 600.0f / 740.0f },
        { 3, 501, 731, { 0, 0, 501, 30 }, { 25, 345, 80, 40 }, { 115, 30, 80, 700 }, { 295, 30, 80, 700 }, 1.0f },
        // A host may show the window before it has a size: nothing to scale, so none is applied.
        { 8, 0, 0, { 0, -365, 0, 30 }, { -450, -20, 80, 40 }, { -360, -335, 80, 700 }, { 270, -335, 80, 700 }, 1.0f },
        { 8, 0, 500, { 0, -115, 0, 30 }, { -450, 230, 80, 40 }, { -360, -85, 80, 700 }, { 270, -85, 80, 700 }, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.strings) + " strings in " + juce::String (c.width) + " by " + juce::String (c.height));
        setStringCount (c.strings);
        auto tab = makeTab (c.width, c.height);
        tab->resized(); // bounds that stay empty get no call of their own

        EXPECT_EQ (tab->getChildComponent (0)->getBounds(), c.title);
        EXPECT_EQ (linkButtonOf (*tab).getBounds(), c.link);
        EXPECT_EQ (columnsOf (*tab).front()->getBounds(), c.firstColumn);
        EXPECT_EQ (columnsOf (*tab).back()->getBounds(), c.lastColumn);

        // Each child gets the same pure scale with no translation: positions come from bounds in
        // the grown room.
        for (auto* child : tab->getChildren())
        {
            EXPECT_NEAR (child->getTransform().mat00, c.scale, 1.0e-5f);
            EXPECT_NEAR (child->getTransform().mat11, c.scale, 1.0e-5f);
            EXPECT_FLOAT_EQ (child->getTransform().mat02, 0.0f);
            EXPECT_FLOAT_EQ (child->getTransform().mat12, 0.0f);
        }
    }
}

TEST_F (VirtualTab, LayoutHandsTheRowCountToEveryColumn)
{
    set ("position5", 1.0f);
    auto tab = makeTab();
    // The text for a full-scale value depends on the row count the column holds, so it is read
    // before and after the count changes.
    ASSERT_EQ (positionOf (*tab, 5).getTextFromValue (1.0), "8.0");

    set ("numRows", 3.0f);
    tab->resized(); // bounds unchanged: the columns get no layout call of their own
    EXPECT_EQ (positionOf (*tab, 5).getTextFromValue (1.0), "4.0");
}

TEST_F (VirtualTab, PaintsARoundedDarkPanelOnAVeryDarkGround)
{
    auto tab = makeTab();
    const auto image = snapshotOf (*tab);

    // Inside the margin the ground shows; at 11, 11 the panel's rounded corner leaves the ground
    // too, while 20 in from each edge is panel.
    EXPECT_TRUE (pixelIs (image, 5, 600, GUI::MyColours::backgroundColourVeryDark));
    EXPECT_TRUE (pixelIs (image, 11, 11, GUI::MyColours::backgroundColourVeryDark)) << "corners are rounded";
    EXPECT_TRUE (pixelIs (image, 20, 600, GUI::MyColours::backgroundColourDark));
    EXPECT_TRUE (pixelIs (image, tabWidth - 20, tabHeight - 20, GUI::MyColours::backgroundColourDark));
}

TEST_F (VirtualTab, ALearnedNoteTogglesTheLink)
{
    auto tab = makeTab();
    auto& link = linkButtonOf (*tab);

    // The first note after learning begins becomes the binding, not a toggle: only the second note
    // turns the link on.
    rig.processor.beginMidiLearn (link.midiLearnID);
    rig.processBlock ({ MidiTestSupport::noteOn (60) });
    ASSERT_TRUE (rig.processor.hasMidiMapping ("puLink"));

    // The note is handled in the audio block; its effect reaches the button only through the
    // message loop, hence the wait.
    rig.processBlock ({ MidiTestSupport::noteOn (60) });
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return link.getToggleState(); }));
    EXPECT_EQ (link.getButtonText(), "Unlink");

    rig.processBlock ({ MidiTestSupport::noteOn (60) });
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return ! link.getToggleState(); }));
    EXPECT_EQ (link.getButtonText(), "Link");
}

TEST_F (VirtualTab, AStepPendingWhenTheTabGoesDoesNothing)
{
    set ("puLink", 1.0f);
    setStringCount (2);
    setPositions ({ 0.7f, 0.1f });
    auto tab = makeTab();

    // Called directly, as the parameter's listener would be, to leave a step queued; destroying
    // the tab before the loop turns must drop it, so string 1 keeps 0.1 instead of taking
    // position0's 0.7.
    tab->parameterChanged ("puLink", 1.0f);
    tab.reset();
    pumpMessages();

    EXPECT_FLOAT_EQ (valueOf ("position1"), 0.1f);
}
