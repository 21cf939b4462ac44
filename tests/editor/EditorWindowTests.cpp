/*
 * Tests the plugin's editor window against a prepared processor. It checks the window's size from
 * the string and row grid, the scale of the tabs beside the sidebar, the resize limits and the
 * tabs themselves. It also checks the open flag and the spectrum feed, the selected tab kept in
 * the processor state, and relayout when grid parameters change. Layout after a parameter change
 * is posted to the message loop, so tests pump messages before checking it, and timerCallback is
 * called directly wherever a tick decides a state. The last test opens the editor at all 80 grids
 * and checks that every visible part lies inside its tab and no two children of a tab overlap.
 */
#include "EditorTestSupport.h"
#include "PaintTestHelpers.h"

#include "GUI/ManualControlTab.h"
#include "GUI/SpectrumTab.h"
#include "GUI/VirtualPickupTab.h"

#include <gtest/gtest.h>

using EditorTest::EditorParts;

namespace
{
// The state property holding the selected tab's index.
const juce::Identifier selectedTab { "selectedTab" };

class EditorWindow : public ::testing::Test
{
protected:
    // createEditor hands over ownership. An editor of another type is deleted and null returned,
    // so a caller's null check fails instead of a cast.
    std::unique_ptr<HalvoraAudioProcessorEditor> openEditor()
    {
        auto* editor = rig.processor.createEditor();
        auto* ours = dynamic_cast<HalvoraAudioProcessorEditor*> (editor);

        if (ours == nullptr)
            delete editor;

        return std::unique_ptr<HalvoraAudioProcessorEditor> (ours);
    }

    void setGrid (int strings, int rows) { EditorTest::setGrid (rig.processor, strings, rows); }

    /** Counts the writes of "selectedTab" into the state. */
    struct TabWrites : juce::ValueTree::Listener
    {
        // The ValueTree copy shares the processor's state, so the listener sees the editor's
        // writes; it is removed in the destructor.
        explicit TabWrites (juce::ValueTree treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
        ~TabWrites() override { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            // Other properties are ignored, so only writes of selectedTab are counted.
            count += property == selectedTab ? 1 : 0;
        }

        juce::ValueTree tree;
        int count = 0;
    };

    MidiTestSupport::PreparedProcessor rig;
};
} // namespace

TEST_F (EditorWindow, SizesItselfFromTheGrid)
{
    // Widths stay at 900 up to four strings, then follow 130·strings + 310 (5 gives 960, 10 gives
    // 1610). Heights stay at 750 up to four rows, then follow 155·rows + 10 (5 gives 785, 8 gives
    // 1250).
    const int widths[] = { 900, 900, 900, 900, 960, 1090, 1220, 1350, 1480, 1610 };
    const int heights[] = { 750, 750, 750, 750, 785, 940, 1095, 1250 };

    for (int strings = 1; strings <= 10; ++strings)
        for (int rows = 1; rows <= 8; ++rows)
        {
            const auto size = HalvoraAudioProcessorEditor::formulaSize (strings, rows);
            EXPECT_EQ (size.getWidth(), widths[strings - 1]) << strings << " x " << rows;
            EXPECT_EQ (size.getHeight(), heights[rows - 1]) << strings << " x " << rows;
            EXPECT_LE (size.getWidth(), HalvoraAudioProcessorEditor::maximumWidth);
            EXPECT_LE (size.getHeight(), HalvoraAudioProcessorEditor::maximumHeight);
        }

    struct Case
    {
        int strings, rows, width, height;
    };

    // A real editor opened at each grid must come out at the same sizes.
    for (const auto& c : { Case { 8, 8, 1350, 1250 }, Case { 4, 4, 900, 750 }, Case { 10, 8, 1610, 1250 }, Case { 1, 1, 900, 750 } })
    {
        setGrid (c.strings, c.rows);
        const auto editor = openEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width) << c.strings << " x " << c.rows;
        EXPECT_EQ (editor->getHeight(), c.height) << c.strings << " x " << c.rows;
    }
}

TEST_F (EditorWindow, DrawsTheTabsAtOneScaleLeftOfTheSidebar)
{
    struct Case
    {
        int strings, rows;
        int width, height;
        float scale;
        int tabWidth, tabHeight;
    };

    // The cases fit scale = the smaller of (width - 270) / natural tab width and height / natural
    // tab height. The tabs are then sized to fill that area at the scale. At 900 by 750 with an 8
    // by 8 grid, 630 / 1080 = 0.5833333, and 750 / 0.5833333 gives a tab height of 1285.
    for (const auto& c : { Case { 8, 8, 1350, 1250, 1.0f, 1080, 1250 },
                           Case { 8, 8, 900, 750, 0.5833333f, 1080, 1285 },
                           Case { 8, 8, 1700, 1400, 1.12f, 1276, 1250 },
                           Case { 1, 1, 900, 750, 3.7058823f, 170, 202 },
                           Case { 3, 8, 900, 1250, 1.0f, 630, 1250 },
                           Case { 4, 8, 900, 1250, 1.0f, 630, 1250 } })
    {
        setGrid (c.strings, c.rows);
        const auto editor = openEditor();
        editor->setSize (c.width, c.height);
        const EditorParts parts (*editor);
        const auto label = std::to_string (c.width) + " x " + std::to_string (c.height);

        // Only a uniform scale is allowed, with no shear and no offset, so the tabs start at the
        // window's top left.
        const auto transform = parts.tabs().getTransform();
        EXPECT_NEAR (transform.mat00, c.scale, 1.0e-5f) << label;
        EXPECT_NEAR (transform.mat11, c.scale, 1.0e-5f) << label;
        EXPECT_FLOAT_EQ (transform.mat01, 0.0f);
        EXPECT_FLOAT_EQ (transform.mat02, 0.0f);
        EXPECT_FLOAT_EQ (transform.mat12, 0.0f);
        EXPECT_EQ (parts.tabs().getBounds(), juce::Rectangle<int> (0, 0, c.tabWidth, c.tabHeight)) << label;
        // The sidebar is 250 wide and ends 10 pixels short of the right edge; the drag corner
        // fills the last 18 by 18 pixels.
        EXPECT_EQ (parts.sidebar().getBounds(), juce::Rectangle<int> (c.width - 260, 0, 250, c.height)) << label;
        EXPECT_EQ (parts.resizer().getBounds(), juce::Rectangle<int> (c.width - 18, c.height - 18, 18, 18)) << label;
    }
}

TEST_F (EditorWindow, HasOneDragCornerAndTheHostMayResizeItWithinLimits)
{
    const auto editor = openEditor();
    int corners = 0;

    // Counts across all children rather than reading one index, so a second corner anywhere also
    // fails.
    for (auto* child : editor->getChildren())
        corners += dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr ? 1 : 0;

    EXPECT_EQ (corners, 1);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // These limits hold every formula size, up to 1610 by 1250.
    EXPECT_EQ (constrainer->getMinimumWidth(), 900);
    EXPECT_EQ (constrainer->getMinimumHeight(), 750);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1700);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1400);
}

TEST_F (EditorWindow, HoldsTheThreeTabsDownItsRightEdge)
{
    const auto editor = openEditor();
    auto& tabs = EditorParts (*editor).tabs();

    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtRight);
    EXPECT_EQ (tabs.getTabNames(), juce::StringArray ({ "Manual Control", "Virtual Pickups", "Spectrum Visualizer" }));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i), GUI::MyColours::buttonColour) << i;

    EXPECT_NE (dynamic_cast<GUI::ManualControlTab*> (tabs.getTabContentComponent (0)), nullptr);
    EXPECT_NE (dynamic_cast<GUI::VirtualPickupTab*> (tabs.getTabContentComponent (1)), nullptr);
    EXPECT_NE (dynamic_cast<GUI::SpectrumTab*> (tabs.getTabContentComponent (2)), nullptr);
    // With no tab stored in a fresh state, the first tab is selected.
    EXPECT_EQ (tabs.getCurrentTabIndex(), 0);
}

TEST_F (EditorWindow, IsOpenWhileItLivesAndFeedsTheAnalyserOnlyWhileItsTabIsSelected)
{
    EXPECT_FALSE (rig.processor.isEditorOpen);

    {
        const auto editor = openEditor();
        EXPECT_TRUE (rig.processor.isEditorOpen);
        auto& tabs = EditorParts (*editor).tabs();

        // The feed switches at the editor's tick, so every tab change is followed by a tick before
        // the feed is checked; the spectrum tab is index 2.
        editor->timerCallback();
        EXPECT_FALSE (EditorTest::spectrumFeedIsOn (rig));

        tabs.setCurrentTabIndex (2);
        editor->timerCallback();
        EXPECT_TRUE (EditorTest::spectrumFeedIsOn (rig));

        tabs.setCurrentTabIndex (1);
        editor->timerCallback();
        EXPECT_FALSE (EditorTest::spectrumFeedIsOn (rig));

        tabs.setCurrentTabIndex (2);
        editor->timerCallback();
        ASSERT_TRUE (EditorTest::spectrumFeedIsOn (rig));
    }

    EXPECT_FALSE (rig.processor.isEditorOpen);
    EXPECT_FALSE (EditorTest::spectrumFeedIsOn (rig)) << "closing switches the feed off at once";
}

TEST_F (EditorWindow, KeepsTheSelectedTabInTheStateAndReopensOnIt)
{
    // Watching starts before the editor opens, so any write from its constructor would be counted
    // too.
    const TabWrites writes (rig.processor.apvts.state);
    EXPECT_FALSE (rig.processor.apvts.state.hasProperty (selectedTab));

    {
        const auto editor = openEditor();
        EXPECT_EQ (writes.count, 0) << "not before the first tick";

        editor->timerCallback();
        // The first tick writes the index even though it is the default, because the state had no
        // such property.
        EXPECT_EQ (rig.processor.apvts.state.getProperty (selectedTab), juce::var (0));
        EXPECT_EQ (writes.count, 1);

        editor->timerCallback();
        editor->timerCallback();
        EXPECT_EQ (writes.count, 1) << "only a change is written";

        EditorParts (*editor).tabs().setCurrentTabIndex (1);
        editor->timerCallback();
        EXPECT_EQ (rig.processor.apvts.state.getProperty (selectedTab), juce::var (1));
        EXPECT_EQ (writes.count, 2);
    }

    const auto reopened = openEditor();
    // A new editor reads the stored 1 back.
    EXPECT_EQ (EditorParts (*reopened).tabs().getCurrentTabIndex(), 1);
}

TEST_F (EditorWindow, AStoredTabOutOfRangeSelectsNoneAndWritesNothingUntilTheUserPicksOne)
{
    // 5 lies past the three tabs.
    rig.processor.apvts.state.setProperty (selectedTab, 5, nullptr);
    const auto editor = openEditor();
    auto& tabs = EditorParts (*editor).tabs();

    EXPECT_EQ (tabs.getCurrentTabIndex(), -1);
    editor->timerCallback();
    // The stored 5 stays, and with no tab selected the feed stays off.
    EXPECT_EQ (rig.processor.apvts.state.getProperty (selectedTab), juce::var (5));
    EXPECT_FALSE (EditorTest::spectrumFeedIsOn (rig));

    tabs.setCurrentTabIndex (2);
    editor->timerCallback();
    EXPECT_EQ (rig.processor.apvts.state.getProperty (selectedTab), juce::var (2));
}

TEST_F (EditorWindow, EachChangeOfTheGridOrOutputModeSetsAHandResizedWindowBackToItsSize)
{
    const auto editor = openEditor();

    struct Case
    {
        const char* paramID;
        int index;
        int width, height;
    };

    // numStrings index 5 means six strings, 130·6 + 310 = 1090 wide, with the starting rows giving
    // 1250 high. numRows index 4 means five rows, 785 high. outputMode changes neither size but
    // must still undo the hand-set 1500 by 1300.
    for (const auto& c : { Case { "numStrings", 5, 1090, 1250 }, Case { "numRows", 4, 1090, 785 }, Case { "outputMode", 2, 1090, 785 } })
    {
        editor->setSize (1500, 1300);
        EditorTest::setChoice (rig.processor, c.paramID, c.index);
        EXPECT_EQ (editor->getWidth(), 1500) << "not before the message thread runs the layout";

        pumpMessages();
        EXPECT_EQ (editor->getWidth(), c.width) << c.paramID;
        EXPECT_EQ (editor->getHeight(), c.height) << c.paramID;
        // 820 is the window's 1090 less the 270 left for the sidebar's band.
        EXPECT_EQ (EditorParts (*editor).tabs().getWidth(), 130 * 6 + 40) << c.paramID;
    }
}

TEST_F (EditorWindow, AGridChangeReachesTheTabsThoughTheirBoundsStayTheSame)
{
    // With eight rows, three and four strings share the window's size and the tabs' bounds.
    setGrid (3, 8);
    const auto editor = openEditor();
    auto& tabs = EditorParts (*editor).tabs();
    auto& spectrum = *tabs.getTabContentComponent (2);

    const auto shownToggles = [&spectrum]
    {
        int shown = 0;

        for (auto* child : spectrum.getChildren())
            shown += dynamic_cast<juce::ToggleButton*> (child) != nullptr && child->isVisible() ? 1 : 0;

        return shown;
    };

    // One toggle per channel: 3·8 = 24 now and 4·8 = 32 after the change.
    ASSERT_EQ (shownToggles(), 24);
    const auto bounds = tabs.getBounds();

    setGrid (4, 8);
    pumpMessages();

    // Equal bounds mean no resize reaches the tabs, so the new grid has to arrive another way.
    EXPECT_EQ (tabs.getBounds(), bounds);
    EXPECT_EQ (shownToggles(), 32);
}

TEST_F (EditorWindow, ALayoutPostedBeforeTheWindowClosesDoesNothing)
{
    auto editor = openEditor();
    // Posts a layout for the open window, then closes it before that message runs.
    EditorTest::setChoice (rig.processor, "numStrings", 2);
    editor.reset();

    // Running the posted layout after the close must leave the open flag off.
    pumpMessages();
    EXPECT_FALSE (rig.processor.isEditorOpen);
}

TEST_F (EditorWindow, PaintsAVeryDarkGroundBetweenTheTabsAndTheSidebar)
{
    const auto editor = openEditor();
    const auto image = EditorTest::snapshotOf (*editor);

    for (const auto y : { 5, 600, 1240 })
        EXPECT_TRUE (EditorTest::pixelIs (image, 1350 - 265, y, juce::Colour::fromRGB (15, 15, 15))) << y;
}

namespace
{
/** Where a part of a tab lies in the tab's own coordinates, drawn as it is drawn. */
juce::Rectangle<float> areaInTab (const juce::Component& tab, const juce::Component& part)
{
    // getLocalArea converts through every transform between part and tab, so scaled parts are
    // measured as drawn.
    return tab.getLocalArea (&part, part.getLocalBounds().toFloat());
}

bool liesInside (juce::Rectangle<float> area, juce::Rectangle<float> bounds)
{
    // Absorbs rounding in scaled float coordinates, so a part flush with an edge still counts as
    // inside.
    constexpr float tolerance = 1.0e-3f;
    return bounds.expanded (tolerance).contains (area);
}

/** Every visible part of the tab, at any depth, that lies outside the tab's bounds. */
void findPartsOutside (const juce::Component& tab, const juce::Component& parent, juce::StringArray& outside)
{
    for (const auto* part : parent.getChildren())
    {
        // Hidden parts and everything below them are skipped.
        if (! part->isVisible())
            continue;

        if (! liesInside (areaInTab (tab, *part), tab.getLocalBounds().toFloat()))
            outside.add (typeid (*part).name() + juce::String (" ") + part->getName() + " at " + areaInTab (tab, *part).toString());

        // Recurses with the same tab, so parts at any depth are measured against the tab's own
        // bounds.
        findPartsOutside (tab, *part, outside);
    }
}

/** The pairs of visible children of the tab that overlap. */
juce::StringArray overlappingChildren (const juce::Component& tab)
{
    juce::StringArray overlaps;
    const auto& children = tab.getChildren();

    // Each pair is compared once and only among direct children, so parts nested inside one child
    // are not compared with each other.
    for (int i = 0; i < children.size(); ++i)
        for (int j = i + 1; j < children.size(); ++j)
            if (children[i]->isVisible() && children[j]->isVisible()
                && areaInTab (tab, *children[i]).intersects (areaInTab (tab, *children[j])))
                overlaps.add (juce::String (i) + " and " + juce::String (j));

    return overlaps;
}

/** The analyser's plot, its frequency labels and its legend, as it lays them out at its size. */
void expectTheAnalyserHoldsItsScalesAndLegend (const GUI::SpectrumVisualizer& analyser, int numShown)
{
    constexpr float frequencyLabelWidth = 40.0f;
    const auto bounds = analyser.getLocalBounds().toFloat();
    const auto plot = GUI::SpectrumScale::plotArea (bounds);

    EXPECT_GT (plot.getWidth(), 1.0f);
    EXPECT_GT (plot.getHeight(), 1.0f);
    EXPECT_TRUE (liesInside (GUI::SpectrumScale::legendArea (plot, numShown), bounds))
        << GUI::SpectrumScale::legendArea (plot, numShown).toString() << " in " << bounds.toString();

    // The closest ticks lie an octave apart.
    const auto octave = GUI::SpectrumScale::xForFrequency (2.0f * GUI::SpectrumScale::lowestFrequency, plot)
                        - GUI::SpectrumScale::xForFrequency (GUI::SpectrumScale::lowestFrequency, plot);
    // 40 is the width a frequency label is given here; a narrower octave means neighbouring labels
    // collide.
    EXPECT_GE (octave, frequencyLabelWidth) << "frequency labels overlap";
}

// Counts toggles that are both visible and on, which is the number of legend entries passed to the
// analyser check.
int shownChannelToggles (const juce::Component& spectrumTab)
{
    int shown = 0;

    for (const auto* child : spectrumTab.getChildren())
        if (const auto* toggle = dynamic_cast<const juce::ToggleButton*> (child))
            shown += toggle->isVisible() && toggle->getToggleState() ? 1 : 0;

    return shown;
}
} // namespace

TEST_F (EditorWindow, AtEveryGridEveryTabShowsAllItsPartsWhollyAndApart)
{
    // Tab names in tab order, used only in the trace.
    const char* tabNames[] = { "manual", "virtual", "spectrum" };
    int grids = 0;

    for (int strings = 1; strings <= 10; ++strings)
        for (int rows = 1; rows <= 8; ++rows)
        {
            setGrid (strings, rows);
            // A fresh editor per grid, so each is laid out by its constructor rather than by a
            // change.
            const auto editor = openEditor();
            auto& tabs = EditorParts (*editor).tabs();
            ++grids;

            for (int t = 0; t < tabs.getNumTabs(); ++t)
            {
                const auto& tab = *tabs.getTabContentComponent (t);
                SCOPED_TRACE (std::to_string (strings) + " x " + std::to_string (rows) + ", " + tabNames[t] + " tab "
                              + tab.getLocalBounds().toString().toStdString());

                juce::StringArray outside;
                findPartsOutside (tab, tab, outside);
                EXPECT_TRUE (outside.isEmpty()) << outside.joinIntoString ("; ");

                const auto overlaps = overlappingChildren (tab);
                EXPECT_TRUE (overlaps.isEmpty()) << overlaps.joinIntoString ("; ");
            }

            // Only the spectrum tab's analyser is checked further, with a legend sized for the
            // channels shown and on.
            const auto& spectrumTab = *tabs.getTabContentComponent (HalvoraAudioProcessorEditor::spectrumTabIndex);

            for (const auto* child : spectrumTab.getChildren())
                if (const auto* analyser = dynamic_cast<const GUI::SpectrumVisualizer*> (child))
                {
                    SCOPED_TRACE (std::to_string (strings) + " x " + std::to_string (rows));
                    expectTheAnalyserHoldsItsScalesAndLegend (*analyser, shownChannelToggles (spectrumTab));
                }
        }

    // 10 string counts times 8 row counts: confirms the loops reached every grid.
    EXPECT_EQ (grids, 80);
}
