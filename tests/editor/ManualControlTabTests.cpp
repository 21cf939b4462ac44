/*
 * Checks the manual-control tab, which makes one channel strip per channel when it is laid out and
 * arranges the strips in a grid set by the numStrings and numRows choice parameters. The fixture
 * owns a prepared processor and a tab built on it: setGrid writes the choices, layOut resizes and
 * lays out, and strips collects the children in order. A strip's name, read from its mute button
 * text, is a row letter followed by a string number; row A sits at the bottom. The tests cover
 * placement, reuse of strips when the grid shrinks and grows again, the cap set by the processor's
 * buffer channels, and the background.
 */
#include "GUI/ManualControlTab.h"

#include "ChannelStripParts.h"
#include "PaintTestHelpers.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

using EditorTest::ChannelStripParts;

namespace
{
// Eight strips of 120 by 145 with nine gaps of 10 each way: 1050 by 1250 pixels.
constexpr int gridWidthWithMinimumGaps = 8 * 120 + 9 * 10;
constexpr int gridHeightWithMinimumGaps = 8 * 145 + 9 * 10;

class ManualTab : public ::testing::Test
{
protected:
    // The choices are zero-based, so 8 strings is index 7.
    void setGrid (int strings, int rows)
    {
        setChoice ("numStrings", strings - 1);
        setChoice ("numRows", rows - 1);
    }

    void setChoice (const juce::String& paramID, int index)
    {
        auto* parameter = rig.processor.apvts.getParameter (paramID);
        // Notifying the host also reaches the parameter's listeners, as a change made in the
        // editor would.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    }

    /** Lays the tab out as the editor does after a change of the grid. */
    void layOut (int width = gridWidthWithMinimumGaps, int height = gridHeightWithMinimumGaps)
    {
        tab.setSize (width, height);
        // setSize calls resized only when the size changes, so this call lays the tab out again
        // after a grid change at the same size.
        tab.resized();
    }

    std::vector<GUI::ChCtrl*> strips() const
    {
        std::vector<GUI::ChCtrl*> result;

        for (auto* child : tab.getChildren())
            result.push_back (&dynamic_cast<GUI::ChCtrl&> (*child));

        return result;
    }

    static juce::String nameShownBy (GUI::ChCtrl& strip)
    {
        // The mute button's text is the strip name followed by " muted".
        return ChannelStripParts (strip).muteButton().getButtonText().upToFirstOccurrenceOf (" muted", false, false);
    }

    MidiTestSupport::PreparedProcessor rig;
    GUI::ManualControlTab tab { rig.processor };
};
} // namespace

TEST_F (ManualTab, BuildsNoStripBeforeItsFirstLayout)
{
    EXPECT_EQ (tab.getNumChildComponents(), 0);
}

TEST_F (ManualTab, PlacesEachChannelInItsStringsColumnAndRowsFromTheBottom)
{
    struct Placed
    {
        int strip;
        const char* name;
        int x, y;
    };

    struct Case
    {
        const char* name;
        int strings, rows, width, height;
        int expectedStrips;
        std::vector<Placed> placed;
    };

    // Strip k takes row k / strings and string k % strings + 1, with rows counted from the bottom.
    // For 8 by 8 at minimum gaps, A1 is at (10, 10 + 7 * 155) = (10, 1095) and H8 at (10 + 7 *
    // 130, 10) = (920, 10). A tab too small keeps the 10-pixel gaps, and 10 strings keep 130-pixel
    // steps even past the tab's width.
    const Case cases[] = {
        { "8 by 8 with minimum gaps",
          8,
          8,
          gridWidthWithMinimumGaps,
          gridHeightWithMinimumGaps,
          64,
          { { 0, "A1", 10, 1095 }, { 7, "A8", 920, 1095 }, { 56, "H1", 10, 10 }, { 63, "H8", 920, 10 } } },
        // 110 / 9 leaves 2 and 99 / 9 nothing beside the gaps of 12 and 11.
        { "8 by 8 spread",
          8,
          8,
          gridWidthWithMinimumGaps + 20,
          gridHeightWithMinimumGaps + 9,
          64,
          { { 0, "A1", 12, 7 * 156 + 11 }, { 63, "H8", 7 * 132 + 12, 11 } } },
        { "8 by 8 in a tab too small",
          8,
          8,
          300,
          200,
          64,
          { { 0, "A1", 10, 1095 }, { 63, "H8", 920, 10 } } },
        // 80 pickups: row G holds four strips and row H's space stays empty.
        { "10 by 8",
          10,
          8,
          gridWidthWithMinimumGaps,
          gridHeightWithMinimumGaps,
          64,
          { { 59, "F10", 9 * 130 + 10, 2 * 155 + 10 }, { 60, "G1", 10, 165 }, { 63, "G4", 3 * 130 + 10, 165 } } },
        { "9 by 8",
          9,
          8,
          gridWidthWithMinimumGaps,
          gridHeightWithMinimumGaps,
          64,
          { { 62, "G9", 8 * 130 + 10, 165 }, { 63, "H1", 10, 10 } } },
        { "1 by 1",
          1,
          1,
          gridWidthWithMinimumGaps,
          gridHeightWithMinimumGaps,
          1,
          { { 0, "A1", (gridWidthWithMinimumGaps - 120) / 2, (gridHeightWithMinimumGaps - 145) / 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setGrid (c.strings, c.rows);
        layOut (c.width, c.height);

        const auto shown = strips();
        // ASSERT, because the placement checks index into the strips.
        ASSERT_EQ (static_cast<int> (shown.size()), c.expectedStrips);

        for (size_t k = 0; k < shown.size(); ++k)
        {
            // Strip k is bound to the parameter volume k, whatever its grid position.
            EXPECT_EQ (ChannelStripParts (*shown[k]).volumeSlider().midiLearnID, "volume" + juce::String (k));
            EXPECT_EQ (shown[k]->getWidth(), 120);
            EXPECT_EQ (shown[k]->getHeight(), 145);
        }

        for (const auto& p : c.placed)
        {
            SCOPED_TRACE (p.name);
            auto& strip = *shown[static_cast<size_t> (p.strip)];
            EXPECT_EQ (nameShownBy (strip), p.name);
            EXPECT_EQ (strip.getPosition(), juce::Point<int> (p.x, p.y));
        }
    }
}

// Shrinking to 4 by 8 keeps the first 32 strip objects, and strip 8 moves from row B to row C.
// Growing back reuses those 32 and adds new strips bound to volume32 onward.
TEST_F (ManualTab, ShrinkingKeepsTheSurvivingStripsAndRenamesThem)
{
    layOut();
    const auto before = strips();
    ASSERT_EQ (before.size(), 64u);
    ASSERT_EQ (nameShownBy (*before[8]), "B1");

    setGrid (4, 8);
    layOut();

    const auto after = strips();
    ASSERT_EQ (after.size(), 32u);
    EXPECT_TRUE (std::equal (after.begin(), after.end(), before.begin()));
    EXPECT_EQ (nameShownBy (*after[8]), "C1");

    // Setting index 0 gives a normalised value of 0, and the slider following it shows that its
    // attachment survived the relayout.
    setChoice ("volume8", 0);
    EXPECT_DOUBLE_EQ (ChannelStripParts (*after[8]).volumeSlider().getValue(), 0.0) << "still attached";

    setGrid (8, 8);
    layOut();

    const auto regrown = strips();
    ASSERT_EQ (regrown.size(), 64u);
    EXPECT_TRUE (std::equal (after.begin(), after.end(), regrown.begin()));
    EXPECT_EQ (nameShownBy (*regrown[8]), "B1");
    EXPECT_EQ (nameShownBy (*regrown[32]), "E1");
    EXPECT_EQ (ChannelStripParts (*regrown[32]).volumeSlider().midiLearnID, "volume32");
}

TEST_F (ManualTab, BuildsNoStripsPastTheBufferChannels)
{
    // A block run with a 16-channel buffer lowers the processor's buffer channel count to 16,
    // which caps the strips. A block of the rig's own size brings it back to 64.
    juce::AudioBuffer<float> narrowBuffer (16, MidiTestSupport::PreparedProcessor::blockSize);
    narrowBuffer.clear();
    juce::MidiBuffer noMidi;
    rig.processor.processBlock (narrowBuffer, noMidi);
    ASSERT_EQ (rig.processor.getNumBufferChannels(), 16);

    layOut();
    EXPECT_EQ (strips().size(), 16u);

    rig.processBlock (std::vector<juce::MidiMessage> {});
    layOut();
    EXPECT_EQ (strips().size(), 64u);
}

TEST_F (ManualTab, PaintsVeryDarkBehindTheStrips)
{
    // One strip of 120 by 145 centred in 400 by 400 covers (200, 200), while (2, 2) shows only the
    // tab's background.
    setGrid (1, 1);
    layOut (400, 400);

    const auto image = EditorTest::snapshotOf (tab);
    EXPECT_TRUE (EditorTest::pixelIs (image, 2, 2, GUI::MyColours::backgroundColourVeryDark));
    EXPECT_FALSE (EditorTest::pixelIs (image, 200, 200, GUI::MyColours::backgroundColourVeryDark)) << "the strip covers the middle";
}
