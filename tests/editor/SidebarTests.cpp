/*
 * Tests for the sidebar component, each built fresh at 250 pixels wide on a prepared processor
 * rig. SidebarParts reaches each child by its index in the child list, so each accessor also
 * checks the stacking order. The tests check text, fonts, colours, bounds and the settings
 * viewport's scrolling against fixed numbers. The meter test drives the rig with a tone, calls the
 * sidebar's timer callback by hand and reads pixels from a snapshot. The mute tests change outMute
 * from a click or from another thread, then pump messages until the button catches up.
 */
#include "ChildAccess.h"
#include "GUI/SidebarComponent.h"
#include "MouseEventHelpers.h"
#include "PaintTestHelpers.h"
#include "ParameterTestSupport.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using EditorTest::pixelIs;
using EditorTest::snapshotOf;

namespace
{
// Every x position and width in the layout test depends on this width: the mute button at 145, the
// meters at 220 and 235, the viewed settings panel at 240.
constexpr int sidebarWidth = 250;

/** The sidebar's children, reached through their stacking order, so that reaching them checks
    the order too. */
struct SidebarParts : EditorTest::PartsOf<GUI::SidebarComponent>
{
    using PartsOf::PartsOf;

    // child<T> (i) is indexed by stacking order, so adding a child to the sidebar shifts every
    // later index here, and numChildren must change with it.
    GUI::PresetPanel& presetPanel() const { return child<GUI::PresetPanel> (0); }
    juce::Label& filterLabel() const { return child<juce::Label> (1); }
    GUI::LevelMeter& rightMeter() const { return child<GUI::LevelMeter> (2); }
    GUI::LevelMeter& leftMeter() const { return child<GUI::LevelMeter> (3); }
    juce::Viewport& settingsViewport() const { return child<juce::Viewport> (4); }
    GUI::FilterControl& filterControl() const { return child<GUI::FilterControl> (5); }
    MidiLearnTextButton& outMuteButton() const { return child<MidiLearnTextButton> (6); }
    juce::Label& aboutLabel() const { return child<juce::Label> (7); }

    // Must equal the sidebar's child count. The first test asserts this before touching any part,
    // so an added or removed child fails there first.
    static constexpr int numChildren = 8;
};

class Sidebar : public ::testing::Test
{
protected:
    // The default height of 750 is the smallest layout case: the settings viewport is then 180
    // high and scrolls.
    std::unique_ptr<GUI::SidebarComponent> makeSidebar (int height = 750)
    {
        auto sidebar = std::make_unique<GUI::SidebarComponent> (rig.processor);
        sidebar->setSize (sidebarWidth, height);
        return sidebar;
    }

    MidiTestSupport::PreparedProcessor rig;
};
} // namespace

TEST_F (Sidebar, HoldsItsPartsInOrderWithTheVersionHeadingAndMuteButton)
{
    auto sidebar = makeSidebar();
    const SidebarParts parts (*sidebar);

    // ASSERT rather than EXPECT, because the accessors below index children 0 to 7 and must not
    // run if fewer exist.
    ASSERT_EQ (sidebar->getNumChildComponents(), SidebarParts::numChildren);
    EXPECT_EQ (parts.aboutLabel().getText(), "Plugin Version: 1.1.4");
    EXPECT_EQ (parts.aboutLabel().getName(), "aboutLabel");
    EXPECT_EQ (parts.aboutLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (parts.filterLabel().getText(), "Filter");
    EXPECT_EQ (parts.filterLabel().getName(), "filterLabel");
    EXPECT_EQ (parts.filterLabel().getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ (parts.filterLabel().getFont().getHeight(), 18.0f);
    EXPECT_TRUE (parts.filterLabel().getFont().isBold());
    // This counts the children of the component the viewport shows, not the viewport's own
    // children.
    EXPECT_EQ (parts.settingsViewport().getViewedComponent()->getNumChildComponents(), 12) << "the settings panel";

    auto& mute = parts.outMuteButton();
    EXPECT_EQ (mute.midiLearnID, "outMute");
    EXPECT_NE (mute.midiLearnContext, nullptr);
    EXPECT_TRUE (mute.getClickingTogglesState());
    EXPECT_NE (dynamic_cast<GUI::ButtonLAF*> (&mute.getLookAndFeel()), nullptr);
    EXPECT_EQ (mute.findColour (juce::TextButton::buttonOnColourId), juce::Colours::darkred);
    EXPECT_EQ (mute.findColour (juce::TextButton::buttonColourId), juce::Colour::fromRGB (50, 50, 50));
    EXPECT_EQ (mute.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Every part, both meters included, must be visible as soon as the sidebar is built, before
    // any timer tick.
    for (int i = 0; i < SidebarParts::numChildren; ++i)
        EXPECT_TRUE (sidebar->getChildComponent (i)->isVisible()) << i;
}

TEST_F (Sidebar, LaysOutFromTheTopAndTheFootAndScrollsTheSettingsOnlyWhenTheyDoNotFit)
{
    struct Case
    {
        int height;
        int viewportHeight;
        bool scrolls;
    };

    // The viewport runs from y 300 to 270 above the foot, so its height is h - 570, and the
    // settings panel it shows is 390 high. At 959 the viewport is 389 and scrolls; at 960 it is
    // exactly 390 and the bar stays hidden.
    for (const auto& c : { Case { 750, 180, true }, Case { 959, 389, true }, Case { 960, 390, false }, Case { 1400, 830, false } })
    {
        auto sidebar = makeSidebar (c.height);
        const SidebarParts parts (*sidebar);
        const auto h = c.height;

        // The top parts keep the same y at every height; only the viewport's height changes.
        EXPECT_EQ (parts.aboutLabel().getBounds(), juce::Rectangle<int> (0, 170, 250, 20)) << h;
        EXPECT_EQ (parts.presetPanel().getBounds(), juce::Rectangle<int> (0, 185, 250, 150)) << h;
        EXPECT_EQ (parts.settingsViewport().getBounds(), juce::Rectangle<int> (0, 300, 250, c.viewportHeight)) << h;
        EXPECT_EQ (parts.settingsViewport().getViewedComponent()->getBounds().getWidth(), 240) << h;
        EXPECT_EQ (parts.settingsViewport().getViewedComponent()->getBounds().getHeight(), 390) << h;
        // The bottom parts hang from the foot. The filter control ends at h - 225 + 210 = h - 15,
        // and both meters end there too (h - 215 + 200). At h = 750 the filter label starts at y
        // 490.
        EXPECT_EQ (parts.filterLabel().getBounds(), juce::Rectangle<int> (0, h - 260, 150, 25)) << h;
        EXPECT_EQ (parts.outMuteButton().getBounds(), juce::Rectangle<int> (145, h - 260, 100, 30)) << h;
        EXPECT_EQ (parts.filterControl().getBounds(), juce::Rectangle<int> (0, h - 225, 210, 210)) << h;
        EXPECT_EQ (parts.leftMeter().getBounds(), juce::Rectangle<int> (220, h - 215, 10, 200)) << h;
        EXPECT_EQ (parts.rightMeter().getBounds(), juce::Rectangle<int> (235, h - 215, 10, 200)) << h;

        auto& viewport = parts.settingsViewport();
        // The viewport's flag and the bar's own visibility must both match the case, so a bar that
        // is flagged but hidden also fails.
        EXPECT_EQ (viewport.isVerticalScrollBarShown() && viewport.getVerticalScrollBar().isVisible(), c.scrolls) << h;
        EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible()) << h;
        EXPECT_EQ (viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), juce::Colours::grey) << h;
    }
}

// meterColourFor is static, so the bands are checked without building a sidebar. The cases sit on
// each side of the edges at 0, -3 and -6: 0 is red, -0.01 orange, -3 yellow and -6 white. Each
// band therefore includes its lower edge.
TEST (SidebarMeterColour, NamesTheLevelsBand)
{
    struct Case
    {
        float level;
        juce::Colour colour;
    };

    for (const auto& c : { Case { 6.0f, juce::Colours::red },
                           Case { 0.0f, juce::Colours::red },
                           Case { -0.01f, juce::Colours::orange },
                           Case { -2.99f, juce::Colours::orange },
                           Case { -3.0f, juce::Colours::yellow },
                           Case { -5.99f, juce::Colours::yellow },
                           Case { -6.0f, juce::Colours::white },
                           Case { -100.0f, juce::Colours::white } })
        EXPECT_EQ (GUI::SidebarComponent::meterColourFor (c.level), c.colour) << c.level;
}

TEST_F (Sidebar, EachTickShowsTheOutputLevelsOfChannels0And1InTheirColours)
{
    auto sidebar = makeSidebar();
    const SidebarParts parts (*sidebar);

    // A tone on one unmuted pickup, mixed to stereo.
    setParameterValue (rig.processor, "muted0", 0.0f);
    // phase counts samples across blocks instead of restarting in each one, so the 1000 Hz tone at
    // 48000 samples per second runs on without a jump at block edges.
    int phase = 0;

    for (int block = 0; block < 100; ++block)
    {
        rig.buffer.clear();

        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            rig.buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * static_cast<float> (phase++) / 48000.0f));

        rig.processBlock ({});
    }

    const auto left = rig.processor.getOutputLevel (0);
    const auto right = rig.processor.getOutputLevel (1);
    // Fails early if the tone never reached the left output, so the colour checks below run on a
    // real level.
    ASSERT_GT (left, -60.0f);
    // Called directly instead of waiting for the timer, so the meters take the levels read above
    // in one tick.
    sidebar->timerCallback();
    const auto image = snapshotOf (*sidebar);

    for (const auto& [meter, level] : { std::pair { &parts.leftMeter(), left }, std::pair { &parts.rightMeter(), right } })
    {
        const auto bar = meter->getBounds();
        // A point 6 pixels above the bar's bottom must show the colour of the band of the level
        // just read.
        EXPECT_TRUE (pixelIs (image, bar.getCentreX(), bar.getBottom() - 6, GUI::SidebarComponent::meterColourFor (level))) << level;
        // Only below -6 is the level low enough that the fill surely stops short of 6 pixels under
        // the bar's top, so that point must show the unfilled grey.
        if (level < -6.0f)
        {
            EXPECT_TRUE (pixelIs (image, bar.getCentreX(), bar.getY() + 6, juce::Colours::grey)) << level;
        }
    }
}

TEST_F (Sidebar, PaintsTheLogoCentredInItsBandOnAVeryDarkGround)
{
    auto sidebar = makeSidebar();
    const auto image = snapshotOf (*sidebar);
    const auto ground = juce::Colour::fromRGB (15, 15, 15);

    EXPECT_TRUE (pixelIs (image, 2, 100, ground));
    EXPECT_TRUE (pixelIs (image, 125, 5, ground));

    int differing = 0;

    // Samples every third pixel of the band, y 15 to 164 and x 5 to 244: 50 rows by 80 columns, or
    // 4000 points. More than 100 of them must differ from the ground.
    for (int y = 15; y < 165; y += 3)
        for (int x = 5; x < 245; x += 3)
            differing += image.getPixelAt (x, y) != ground ? 1 : 0;

    EXPECT_GT (differing, 100) << "the logo is drawn in its band";
}

TEST_F (Sidebar, MuteButtonFollowsOutMuteAndNamesTheStepAClickTakes)
{
    // Set before the sidebar is built, so the button must take its first state from the parameter
    // itself.
    setParameterValue (rig.processor, "outMute", 1.0f);
    auto sidebar = makeSidebar();
    auto& mute = SidebarParts (*sidebar).outMuteButton();

    EXPECT_TRUE (mute.getToggleState());
    EXPECT_EQ (mute.getButtonText(), "Unmute");

    // The click reaches the parameter and the button asynchronously, so the test pumps messages
    // until the toggle drops instead of checking at once.
    mute.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! mute.getToggleState(); }));
    EXPECT_FLOAT_EQ (rig.rawValue ("outMute"), 0.0f);
    EXPECT_EQ (mute.getButtonText(), "Mute Output");

    // As a host automates it, from a thread of its own.
    auto* outMute = rig.processor.apvts.getParameter ("outMute");
    // The parameter is set from a thread other than the message thread. After join the button may
    // still be stale; only pumping messages lets it follow.
    std::thread host ([outMute]
                      { outMute->setValueNotifyingHost (1.0f); });
    host.join();

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return mute.getToggleState(); }));
    EXPECT_EQ (mute.getButtonText(), "Unmute");
}

TEST_F (Sidebar, ARightPressOnTheMuteButtonLeavesTheMuteAlone)
{
    auto sidebar = makeSidebar();
    auto& mute = SidebarParts (*sidebar).outMuteButton();

    // Without a context the press opens no menu (none can show here); it must not toggle either.
    mute.setMidiLearnContext (nullptr, mute.midiLearnID);
    mute.mouseDown (EditorTest::pressOn (mute, juce::ModifierKeys::rightButtonModifier));
    pumpMessages();

    EXPECT_FALSE (mute.getToggleState());
    EXPECT_FLOAT_EQ (rig.rawValue ("outMute"), 0.0f);
}
