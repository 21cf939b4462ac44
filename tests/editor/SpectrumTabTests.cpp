/*
 * These tests cover the spectrum tab at 1050 by 1250. It has a toggle per channel, laid out in
 * lines that follow the grid set through the processor's numStrings and numRows parameters, with
 * the analyser in the top half and a label between them. SpectrumTabTestAccess reads the tab's
 * private toggles, channel mask and visualizer and runs its timer callback, so the tests check
 * which channels are shown without painting. After changing the grid, the tests call resized()
 * themselves.
 */
#include "GUI/SpectrumTab.h"
#include "PaintTestHelpers.h"
#include "ParameterTestSupport.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

// Reaches the tab's private members by name; channelMask entries are atomics and are read with
// load().
struct SpectrumTabTestAccess
{
    // The channel is cast to size_t without a check, so callers keep it within 0 to 63.
    static juce::ToggleButton& toggle (GUI::SpectrumTab& tab, int channel) { return tab.channelToggles[static_cast<size_t> (channel)]; }
    static bool isMasked (const GUI::SpectrumTab& tab, int channel) { return tab.channelMask[static_cast<size_t> (channel)].load(); }
    static GUI::SpectrumVisualizer& visualizer (GUI::SpectrumTab& tab) { return tab.visualizer; }
    static void tick (GUI::SpectrumTab& tab) { tab.timerCallback(); }
};

namespace
{
using Access = SpectrumTabTestAccess;

constexpr int tabWidth = 1050;
constexpr int tabHeight = 1250;
constexpr int numToggles = 64;

class SpectrumTabTest : public ::testing::Test
{
protected:
    // Both parameters hold the count minus one: 8 strings are stored as 7.
    void setGrid (int strings, int rows)
    {
        setParameterValue (rig.processor, "numStrings", static_cast<float> (strings - 1));
        setParameterValue (rig.processor, "numRows", static_cast<float> (rows - 1));
    }

    std::unique_ptr<GUI::SpectrumTab> makeTab()
    {
        auto tab = std::make_unique<GUI::SpectrumTab> (rig.processor);
        tab->setSize (tabWidth, tabHeight);
        return tab;
    }

    // Collects channels whose mask entry is on, in ascending order, so comparisons with whole
    // vectors are exact.
    static std::vector<int> shownChannels (GUI::SpectrumTab& tab)
    {
        std::vector<int> shown;

        for (int c = 0; c < numToggles; ++c)
            if (Access::isMasked (tab, c))
                shown.push_back (c);

        return shown;
    }

    static int visibleToggles (GUI::SpectrumTab& tab)
    {
        int visible = 0;

        for (int c = 0; c < numToggles; ++c)
            visible += Access::toggle (tab, c).isVisible() ? 1 : 0;

        return visible;
    }

    MidiTestSupport::PreparedProcessor rig;
};

std::vector<int> channelsUpTo (int count)
{
    std::vector<int> channels;

    for (int c = 0; c < count; ++c)
        channels.push_back (c);

    return channels;
}
} // namespace

TEST_F (SpectrumTabTest, LaysOutAToggleLinePerRowOfTheGridWithTheFirstEightChannelsShown)
{
    // The toggles' area starts 10 below the tab's middle; the first line is the lowest, 30 per
    // row below the area's top, or with one or two rows as low as keeps the highest line clear
    // of the label (10 to 40 below the area's top).
    constexpr int restX = 10;
    // 1250 / 2 + 10 gives y 635 as the top of the toggles' area.
    constexpr int restY = tabHeight / 2 + 10;

    struct Case
    {
        int strings, rows;
        int toggles;
        std::vector<int> shown;
        int highestLineChannel; // the first toggle of the highest line shown
        int lowestLine;         // below the area's top
    };

    // The toggle count is strings × rows, capped at 64. With 10 × 8 = 80, 64 toggles fill lines of
    // 10, so the highest line is row 6, starts at channel 60, and sits 240 - 150 = 90 below the
    // area's top. With 3 × 3 the highest line lies 90 - 50 = 40 below it, exactly at the label's
    // limit.
    for (const auto& c : { Case { 8, 8, 64, channelsUpTo (8), 56, 240 },
                           Case { 3, 3, 9, channelsUpTo (8), 6, 90 },
                           Case { 3, 2, 6, channelsUpTo (6), 3, 65 },
                           Case { 10, 8, 64, channelsUpTo (8), 60, 240 },
                           Case { 1, 1, 1, channelsUpTo (1), 0, 40 } })
    {
        setGrid (c.strings, c.rows);
        auto tab = makeTab();
        const auto label = std::to_string (c.strings) + " x " + std::to_string (c.rows);
        // Centres the lines: for 8 strings the offset is 525 - 360 = 165, so Ch 1 sits at x 175.
        const auto offset = tabWidth / 2 - (90 * c.strings) / 2;

        EXPECT_EQ (visibleToggles (*tab), c.toggles) << label;
        EXPECT_EQ (shownChannels (*tab), c.shown) << label;

        for (int t = 0; t < c.toggles; ++t)
        {
            auto& toggle = Access::toggle (*tab, t);
            const juce::Rectangle<int> expected { restX + offset + 90 * (t % c.strings),
                                                  restY + c.lowestLine - 25 * (t / c.strings),
                                                  90,
                                                  25 };
            EXPECT_EQ (toggle.getBounds(), expected) << label << " Ch " << t + 1;
            EXPECT_EQ (toggle.getButtonText(), "Ch " + juce::String (t + 1)) << label;
            // The first eight channels start on, but only as far as toggles exist: a 3 × 2 grid
            // shows six and a 1 × 1 grid shows one.
            EXPECT_EQ (toggle.getToggleState(), t < 8) << label << " Ch " << t + 1;
        }

        // For 8 × 8 this gives 635 + 240 - 25 × 7 = 700.
        const auto highestLineY = restY + c.lowestLine - 25 * ((c.toggles - 1) / c.strings);
        EXPECT_GE (highestLineY, restY + 40) << label << ": the highest line overlaps the label";
        EXPECT_EQ (Access::toggle (*tab, c.highestLineChannel).getY(), highestLineY) << label;
        EXPECT_EQ (Access::toggle (*tab, c.toggles - 1).getY(), highestLineY) << label;
    }
}

TEST_F (SpectrumTabTest, LaysOutTheAnalyserAboveTheLabel)
{
    auto tab = makeTab();
    auto& visualizer = Access::visualizer (*tab);

    // An 8-pixel margin around the top half leaves the analyser 1034 by 609.
    EXPECT_EQ (visualizer.getBounds(), juce::Rectangle<int> (8, 8, tabWidth - 16, tabHeight / 2 - 16));
    EXPECT_TRUE (visualizer.isVisible());

    // The label comes right after the 64 toggles in the child list, at index 64.
    const auto* label = dynamic_cast<juce::Label*> (tab->getChildComponent (numToggles));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Select Channels to show:");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, tabHeight / 2 + 20, tabWidth - 20, 30));
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 20.0f);
}

TEST_F (SpectrumTabTest, ATogglesClickShowsOrHidesItsChannel)
{
    auto tab = makeTab();

    // Channel 2 starts shown, so its click hides it; channel 40 starts hidden, so its click shows
    // it.
    Access::toggle (*tab, 2).triggerClick();
    Access::toggle (*tab, 40).triggerClick();
    pumpMessages();

    EXPECT_EQ (shownChannels (*tab), (std::vector<int> { 0, 1, 3, 4, 5, 6, 7, 40 }));
}

TEST_F (SpectrumTabTest, TheShownChannelsFollowTheGridWhileTheWindowIsOpen)
{
    auto tab = makeTab();
    Access::toggle (*tab, 40).triggerClick();
    pumpMessages();

    // A channel that left the grid is no longer shown, nor can its hidden toggle be reached.
    setGrid (3, 2);
    tab->resized();
    EXPECT_EQ (visibleToggles (*tab), 6);
    EXPECT_EQ (shownChannels (*tab), channelsUpTo (6));

    // One that joined can be chosen at once; those that come back keep their choice.
    setGrid (8, 8);
    tab->resized();
    EXPECT_EQ (visibleToggles (*tab), 64);
    EXPECT_EQ (shownChannels (*tab), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 40 }));

    Access::toggle (*tab, 63).triggerClick();
    pumpMessages();
    EXPECT_TRUE (Access::isMasked (*tab, 63));
}

TEST_F (SpectrumTabTest, PullsNothingWhileNotOnScreen)
{
    // Both flags must be on for processBlock to feed spectrum data to the editor side.
    rig.processor.isEditorOpen = true;
    rig.processor.setSpectrumEnabled (true);
    rig.processBlock ({});

    auto tab = makeTab();
    ASSERT_FALSE (tab->isShowing());
    // The tab is not showing, so this tick must leave the fed data unpulled.
    Access::tick (*tab);

    // What the block fed is still there for the next pull.
    juce::AudioBuffer<float> pulled;
    double rate = 0.0;
    EXPECT_TRUE (rig.processor.pullSpectrumData (pulled, rate));
    // Restores the flag before the rig is destroyed; it still runs if the EXPECT above failed.
    rig.processor.isEditorOpen = false;
}

TEST_F (SpectrumTabTest, PaintsAVeryDarkGround)
{
    auto tab = makeTab();
    const auto image = EditorTest::snapshotOf (*tab);

    // Checks opposite corners, 2 pixels in from each edge.
    EXPECT_TRUE (EditorTest::pixelIs (image, 2, 2, GUI::MyColours::backgroundColourVeryDark));
    EXPECT_TRUE (EditorTest::pixelIs (image, tabWidth - 3, tabHeight - 3, GUI::MyColours::backgroundColourVeryDark));
}
