/*
 * Tests GUI::SettingsPanel against a processor owned by the fixture: the order, names and texts of
 * its twelve children, each combo box's items and shared look, the state it shows on opening, the
 * two-way link between each control and its parameter, which toggles can be MIDI-learned, whether
 * count texts fit, the layout, and where the logo strip is painted. SettingsPanelParts reaches
 * every child by stacking index, so each access also checks the order. set writes parameters in
 * their own units through the host path, as a change made outside the panel would arrive, and
 * ChangeCounter records whether building a panel writes any parameter.
 */
#include "ChildAccess.h"
#include "GUI/LookAndFeel.h"
#include "GUI/Settings.h"
#include "MouseEventHelpers.h"
#include "PaintTestHelpers.h"

#include <gtest/gtest.h>

using EditorTest::pixelIs;
using EditorTest::pressOn;
using EditorTest::snapshotOf;

namespace
{
// The default panel size; the layout test also tries a width of 300 and the logo test other
// heights.
constexpr int panelWidth = 240;
constexpr int panelHeight = 390;

/** The panel's children, reached through their stacking order, so that reaching them checks the
    order too: a child of another type there throws. */
struct SettingsPanelParts : EditorTest::PartsOf<GUI::SettingsPanel>
{
    using PartsOf::PartsOf;

    juce::Label& settingsLabel() const { return child<juce::Label> (0); }
    juce::Label& numStringsLabel() const { return child<juce::Label> (1); }
    juce::ComboBox& numStringsBox() const { return child<juce::ComboBox> (2); }
    juce::Label& numRowsLabel() const { return child<juce::Label> (3); }
    juce::ComboBox& numRowsBox() const { return child<juce::ComboBox> (4); }
    juce::Label& controlModeLabel() const { return child<juce::Label> (5); }
    juce::ComboBox& controlModeBox() const { return child<juce::ComboBox> (6); }
    // The blend toggle sits between the control mode box and the output mode label in stacking
    // order, although the layout places it lowest of the three toggles, at 236.
    MidiLearnToggleButton& blendModeToggle() const { return child<MidiLearnToggleButton> (7); }
    juce::Label& outputModeLabel() const { return child<juce::Label> (8); }
    juce::ComboBox& outputModeBox() const { return child<juce::ComboBox> (9); }
    MidiLearnToggleButton& volumeCompToggle() const { return child<MidiLearnToggleButton> (10); }
    MidiLearnToggleButton& denoiseToggle() const { return child<MidiLearnToggleButton> (11); }

    // Used both for the child-count assertion and as the bound of the layout loop, so it must
    // match the number of accessors above.
    static constexpr int numChildren = 12;
};

// A pointer to an accessor lets one table of cases reach the same box in any panel's parts.
struct BoxCase
{
    const char* paramID;
    juce::ComboBox& (SettingsPanelParts::*box)() const;
    juce::StringArray items;
};

// Each item list must equal its choice parameter's choices in order, and item i must carry ID i +
// 1, so selecting ID 10 means the item "10".
const BoxCase boxCases[] = {
    { "numStrings", &SettingsPanelParts::numStringsBox, { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" } },
    { "numRows", &SettingsPanelParts::numRowsBox, { "1", "2", "3", "4", "5", "6", "7", "8" } },
    { "controlMode", &SettingsPanelParts::controlModeBox, { "Manual", "Virtual Position" } },
    { "outputMode", &SettingsPanelParts::outputModeBox, { "Stereo", "One CH per String", "Like Input" } },
};

struct ToggleCase
{
    const char* paramID;
    MidiLearnToggleButton& (SettingsPanelParts::*toggle)() const;
    const char* text;
    // False only for blendMode, whose toggle must have no learn context and an empty learn ID.
    bool learnable;
};

const ToggleCase toggleCases[] = {
    { "blendMode", &SettingsPanelParts::blendModeToggle, "Normalize Vol per String", false },
    { "volumeComp", &SettingsPanelParts::volumeCompToggle, "Volume Compensation", true },
    { "denoise", &SettingsPanelParts::denoiseToggle, "Noise Reduction", true },
};

/** Counts the changes that reach a parameter while it lives. */
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so a counter sees only changes made while it
    // exists.
    explicit ChangeCounter (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch)
    {
        parameter.addListener (this);
    }

    // In the opening-state test the counters live in the test body and the parameters belong to
    // the fixture's processor, which is destroyed later, so each listener is removed from a
    // parameter that still exists.
    ~ChangeCounter() override { parameter.removeListener (this); }

    // Every notification counts, whether or not the value differs from before.
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int changes = 0;
};

class SettingsPanelTest : public ::testing::Test
{
protected:
    std::unique_ptr<GUI::SettingsPanel> makePanel (int width = panelWidth, int height = panelHeight)
    {
        auto panel = std::make_unique<GUI::SettingsPanel> (processor);
        panel->setBounds (0, 0, width, height);
        return panel;
    }

    // Looks the ID up in the processor's parameter tree and records a failure that names the ID
    // when none is found.
    juce::RangedAudioParameter& parameter (const juce::String& paramID)
    {
        auto* found = processor.apvts.getParameter (paramID);
        EXPECT_NE (found, nullptr) << paramID;
        return *found;
    }

    /** Sets a parameter to a value in its own range: a choice index, or 0 / 1. */
    void set (const juce::String& paramID, float value)
    {
        auto& p = parameter (paramID);
        // The value is converted to the normalised range first: for numStrings with ten choices,
        // index 3 becomes 3 / 9, which the box shows as "4".
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The raw value is in the parameter's own units, a choice index or 0 / 1, so it compares
    // directly with box indices.
    float valueOf (const juce::String& paramID) { return processor.apvts.getRawParameterValue (paramID)->load(); }

    HalvoraAudioProcessor processor;
};
} // namespace

TEST_F (SettingsPanelTest, StacksItsTwelveVisibleChildrenInOrderWithNamesAndTexts)
{
    struct LabelCase
    {
        juce::Label& (SettingsPanelParts::*label)() const;
        const char* name;
        const char* text;
    };

    const LabelCase labelCases[] = {
        { &SettingsPanelParts::settingsLabel, "settingsLabel", "Settings" },
        { &SettingsPanelParts::numStringsLabel, "numStringsLabel", "Number of Strings:" },
        { &SettingsPanelParts::numRowsLabel, "numRowsLabel", "Number of Pickup Rows:" },
        { &SettingsPanelParts::controlModeLabel, "controlModeLabel", "Control Mode:" },
        { &SettingsPanelParts::outputModeLabel, "outputModeLabel", "Output Mode:" },
    };

    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);
    // Asserted rather than expected, so a short child list stops the test before the accessors
    // index past its end.
    ASSERT_EQ (panel->getNumChildComponents(), SettingsPanelParts::numChildren);

    for (auto* child : panel->getChildren())
        EXPECT_TRUE (child->isVisible()) << child->getName();

    for (const auto& c : labelCases)
    {
        SCOPED_TRACE (c.name);
        auto& label = (parts.*c.label)();
        EXPECT_EQ (label.getName(), c.name);
        EXPECT_EQ (label.getText(), c.text);
    }

    for (const auto& c : boxCases)
        EXPECT_TRUE ((parts.*c.box)().getName().isEmpty()) << c.paramID;

    for (const auto& c : toggleCases)
        EXPECT_EQ ((parts.*c.toggle)().getButtonText(), c.text);

    auto& heading = parts.settingsLabel();
    EXPECT_EQ (heading.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ (heading.getFont().getHeight(), 18.0f);
    EXPECT_EQ (heading.getFont().getTypefaceStyle(), "Bold");
}

TEST_F (SettingsPanelTest, EachBoxListsItsChoicesAsItemsFromIDOneAndDrawsWithTheDropDownLook)
{
    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);
    // The first box's look is the reference that every other box, in this panel and in a second
    // one, must be the same object as.
    const juce::LookAndFeel* sharedLook = &parts.numStringsBox().getLookAndFeel();

    for (const auto& c : boxCases)
    {
        SCOPED_TRACE (c.paramID);
        auto& box = (parts.*c.box)();
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (c.paramID));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, c.items) << "as many items as choices, in the same order";

        ASSERT_EQ (box.getNumItems(), c.items.size());
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            EXPECT_EQ (box.getItemText (i), c.items[i]);
            EXPECT_EQ (box.getItemId (i), i + 1);
        }

        EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        EXPECT_NE (dynamic_cast<const GUI::DropDownLAF*> (&box.getLookAndFeel()), nullptr);
        EXPECT_EQ (&box.getLookAndFeel(), sharedLook) << "one instance serves the four boxes";
    }

    auto otherPanel = makePanel();
    EXPECT_EQ (&SettingsPanelParts (*otherPanel).outputModeBox().getLookAndFeel(), sharedLook)
        << "and every panel";
}

TEST_F (SettingsPanelTest, OnAFreshStateShowsTheParametersDefaults)
{
    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);

    EXPECT_EQ (parts.numStringsBox().getText(), "8");
    EXPECT_EQ (parts.numRowsBox().getText(), "8");
    EXPECT_EQ (parts.controlModeBox().getText(), "Manual");
    EXPECT_EQ (parts.outputModeBox().getText(), "Stereo");

    EXPECT_FALSE (parts.blendModeToggle().getToggleState());
    EXPECT_TRUE (parts.volumeCompToggle().getToggleState());
    EXPECT_TRUE (parts.denoiseToggle().getToggleState());
}

TEST_F (SettingsPanelTest, OpensOnTheStateAsItStandsWithoutChangingAnyParameter)
{
    // Each value differs from the default shown in the previous test, so a panel that ignored the
    // current state would show other text.
    set ("numStrings", 3.0f);
    set ("numRows", 0.0f);
    set ("controlMode", 1.0f);
    set ("outputMode", 2.0f);
    set ("blendMode", 1.0f);
    set ("volumeComp", 0.0f);
    set ("denoise", 0.0f);

    // The counters are attached after the state is set and before the panel is built, so they
    // count only writes made by the panel's construction.
    std::vector<std::unique_ptr<ChangeCounter>> counters;
    for (const auto& c : boxCases)
        counters.push_back (std::make_unique<ChangeCounter> (parameter (c.paramID)));
    for (const auto& c : toggleCases)
        counters.push_back (std::make_unique<ChangeCounter> (parameter (c.paramID)));

    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);

    EXPECT_EQ (parts.numStringsBox().getText(), "4");
    EXPECT_EQ (parts.numRowsBox().getText(), "1");
    EXPECT_EQ (parts.controlModeBox().getText(), "Virtual Position");
    EXPECT_EQ (parts.outputModeBox().getText(), "Like Input");
    EXPECT_TRUE (parts.blendModeToggle().getToggleState());
    EXPECT_FALSE (parts.volumeCompToggle().getToggleState());
    EXPECT_FALSE (parts.denoiseToggle().getToggleState());

    for (const auto& counter : counters)
        EXPECT_EQ (counter->changes, 0) << counter->parameter.getName (100);
    // Index 3 of numStrings means four strings, the same count the box shows as "4".
    EXPECT_EQ (processor.getNumStrings(), 4);
}

TEST_F (SettingsPanelTest, EachControlSetsItsParameterAndFollowsChangesMadeElsewhere)
{
    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);

    for (const auto& c : boxCases)
    {
        SCOPED_TRACE (c.paramID);
        auto& box = (parts.*c.box)();
        const auto lastIndex = c.items.size() - 1;

        // A synchronous notification makes the box's listener write the parameter before the next
        // line reads it.
        box.setSelectedItemIndex (lastIndex, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (valueOf (c.paramID), static_cast<float> (lastIndex));

        // Setting the parameter back to index 0 from outside the panel must move the box, which
        // had been at its last item.
        set (c.paramID, 0.0f);
        EXPECT_EQ (box.getSelectedItemIndex(), 0);
    }

    for (const auto& c : toggleCases)
    {
        SCOPED_TRACE (c.paramID);
        auto& toggle = (parts.*c.toggle)();
        const auto wasOn = toggle.getToggleState();

        toggle.setToggleState (! wasOn, juce::sendNotificationSync);
        // Values above 0.5 read as on, so the parameter must now match the flipped toggle.
        EXPECT_EQ (valueOf (c.paramID) > 0.5f, ! wasOn);

        // Writing the original value through the parameter must move the toggle back, which also
        // restores the state for the next case.
        set (c.paramID, wasOn ? 1.0f : 0.0f);
        EXPECT_EQ (toggle.getToggleState(), wasOn);
    }
}

TEST_F (SettingsPanelTest, TenStringsWithEightRowsAskForMorePickupsThanTheBusCarries)
{
    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);

    // With IDs starting at 1, ID 10 is the item "10" and ID 8 is the item "8", the largest of each
    // box.
    parts.numStringsBox().setSelectedId (10, juce::sendNotificationSync);
    parts.numRowsBox().setSelectedId (8, juce::sendNotificationSync);

    EXPECT_EQ (processor.getNumStrings(), 10);
    EXPECT_EQ (processor.getNumRows(), 8);
}

TEST_F (SettingsPanelTest, OnlyTheCompensationAndNoiseReductionTogglesLearnUnderTheirIDs)
{
    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);
    auto& volumeComp = parts.volumeCompToggle();
    auto& denoise = parts.denoiseToggle();

    // Asserted so that the shared-context comparison below is not satisfied by two null pointers.
    ASSERT_NE (volumeComp.midiLearnContext, nullptr);
    EXPECT_EQ (denoise.midiLearnContext, volumeComp.midiLearnContext) << "the panel's one context";

    for (const auto& c : toggleCases)
    {
        SCOPED_TRACE (c.paramID);
        auto& toggle = (parts.*c.toggle)();
        EXPECT_EQ (toggle.midiLearnContext != nullptr, c.learnable);
        // A learnable toggle's ID equals its parameter ID; the blend toggle's is empty.
        EXPECT_EQ (toggle.midiLearnID, c.learnable ? c.paramID : "");
    }

    // Without a context a right press neither opens a menu nor presses the toggle.
    auto& blendMode = parts.blendModeToggle();
    // A right press made as from the mouse; with no context, neither the down state nor the toggle
    // state may change.
    blendMode.mouseDown (pressOn (blendMode, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (blendMode.isDown());
    EXPECT_FALSE (blendMode.getToggleState());
}

TEST_F (SettingsPanelTest, TheCountBoxesShowEveryCountWhole)
{
    auto panel = makePanel();
    const SettingsPanelParts parts (*panel);

    // Every item is tried, up to the two-digit "10" of the strings box, since the longest text is
    // the likeliest to be cut.
    for (auto* box : { &parts.numStringsBox(), &parts.numRowsBox() })
    {
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            box->setSelectedItemIndex (i, juce::sendNotificationSync);
            // The shown text is read from the label inside the box, and it must first match the
            // selected item before its fit is judged.
            auto& shown = EditorTest::textLabelOf (*box);
            SCOPED_TRACE (shown.getText());
            ASSERT_EQ (shown.getText(), box->getItemText (i));

            EXPECT_TRUE (EditorTest::showsItsWholeText (shown));
            EXPECT_TRUE (EditorTest::paintedTextEndsInMoreThanADot (shown));
        }
    }
}

TEST_F (SettingsPanelTest, LaysOutItsRowsDownFromTheTop)
{
    struct Expected
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };

    // Boxes beside labels start at 184 and span width - 188: 52 wide at 240, 112 at 300;
    // full-width boxes span width - 8, 232 at 240.
    for (const int width : { panelWidth, 300 })
    {
        SCOPED_TRACE (width);
        auto panel = makePanel (width);
        const SettingsPanelParts parts (*panel);

        // Listed in stacking order, not by height, so the blend toggle comes eighth although it
        // lies below both other toggles.
        const Expected expected[] = {
            { "settingsLabel", { 0, 0, 100, 25 } },
            { "numStringsLabel", { 0, 30, 180, 25 } },
            { "numStringsBox", { 184, 30, width - 188, 25 } },
            { "numRowsLabel", { 0, 60, 180, 25 } },
            { "numRowsBox", { 184, 60, width - 188, 25 } },
            { "controlModeLabel", { 0, 93, 150, 20 } },
            { "controlModeBox", { 4, 118, width - 8, 25 } },
            { "blendModeToggle", { 0, 236, 200, 25 } },
            { "outputModeLabel", { 0, 151, 150, 20 } },
            { "outputModeBox", { 4, 176, width - 8, 25 } },
            { "volumeCompToggle", { 0, 209, 200, 25 } },
            { "denoiseToggle", { 0, 263, 200, 25 } },
        };

        for (int i = 0; i < SettingsPanelParts::numChildren; ++i)
            EXPECT_EQ (panel->getChildComponent (i)->getBounds(), expected[i].bounds) << expected[i].name;
    }
}

TEST_F (SettingsPanelTest, DrawsTheLogoStripFittedAndCentredNearItsFootOnAClearGround)
{
    // The strip's picture, 777 by 329, fits a 70-pixel-high box by its height: scale 70 / 329,
    // 165 pixels wide, centred in the box's width. Its leftmost emblem has a solid disc centred
    // at (130, 164.5) of the picture, in the palette's red-brown.
    const juce::Colour discColour (161, 44, 5);
    // About 0.2128, which makes the 777-pixel picture about 165.3 wide.
    constexpr float scale = 70.0f / 329.0f;
    constexpr int discTolerance = 8;

    struct HeightCase
    {
        int height, stripTop;
    };

    // The first two heights place the strip 80 above the foot; at 340 the expected top is 300, not
    // 260.
    const HeightCase cases[] = { { panelHeight, 310 }, { 500, 420 }, { 340, 300 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        auto panel = makePanel (panelWidth, c.height);
        const auto image = snapshotOf (*panel);

        const auto stripWidth = static_cast<float> (panelWidth - 20);
        // At width 240 the strip is 220 wide, so the picture starts (220 - 165.3) / 2, about 27.3,
        // from the left.
        const auto pictureLeft = (stripWidth - 777.0f * scale) / 2.0f;
        const auto discX = juce::roundToInt (pictureLeft + 130.0f * scale);
        // Traced for height 390: 27.3 + 130 × 0.2128 rounds to 55, and 310 + 164.5 × 0.2128 is
        // exactly 345, the pixel that must show the disc colour.
        const auto discY = juce::roundToInt (static_cast<float> (c.stripTop) + 164.5f * scale);

        EXPECT_TRUE (pixelIs (image, discX, discY, discColour, discTolerance));
        // One row above the strip top must be fully clear, which pins the strip's top edge.
        EXPECT_TRUE (pixelIs (image, discX, c.stripTop - 1, juce::Colours::transparentBlack)) << "above the strip";
        EXPECT_TRUE (pixelIs (image, juce::roundToInt (pictureLeft) - 2, discY, juce::Colours::transparentBlack))
            << "left of the centred picture";
        EXPECT_TRUE (pixelIs (image, panelWidth - 5, discY, juce::Colours::transparentBlack)) << "right margin";
        // A pixel near the top right corner, far from the labels and the strip, shows that no
        // background is filled.
        EXPECT_TRUE (pixelIs (image, panelWidth - 5, 5, juce::Colours::transparentBlack)) << "no background";
    }
}
