/*
 * Measures what a level meter's timer tick costs in a tab held by a RepaintRecorder: the region
 * the tick marks dirty, and how many drawing operations repainting that region takes compared with
 * painting the meter alone. Other tests check that giving meters an opaque backdrop leaves their
 * look unchanged, that tabs painted through their children's cached pictures match direct painting
 * within a rounding tolerance, and that the virtual tab's ground is a rounded panel scaled to fit.
 * HeldTab lays a tab out, paints it once and clears the recorder, so each test sees only the
 * repaints its own action asks for.
 */
#include "GUI/ManualControlTab.h"
#include "GUI/SidebarComponent.h"
#include "GUI/VirtualPickupTab.h"

#include "ChannelStripParts.h"
#include "PaintTestHelpers.h"
#include "RepaintRecorder.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

using EditorTest::ChannelStripParts;
using EditorTest::differenceOf;
using EditorTest::drawingOperations;
using EditorTest::snapshotOf;

namespace
{
// Every HeldTab is laid out at this size, so the strip and column rectangles measured below are
// those of this layout.
constexpr int tabWidth = 1050;
constexpr int tabHeight = 1250;

// The meter is taken to be the topmost child; the cast to a reference throws std::bad_cast when
// that child is no LevelMeter, so a change in stacking order fails the test instead of measuring
// something else.
GUI::LevelMeter& meterOf (juce::Component& stripOrColumn)
{
    return dynamic_cast<GUI::LevelMeter&> (*stripOrColumn.getChildComponent (stripOrColumn.getNumChildComponents() - 1));
}

/** A tab at its size in the default window, held as a window holds it, painted once. */
template <typename Tab>
struct HeldTab
{
    explicit HeldTab (HalvoraAudioProcessor& processor) : tab (processor)
    {
        tab.setSize (tabWidth, tabHeight);
        // Laid out explicitly, so the children have their places even when setSize found the
        // bounds already at this size.
        tab.resized();
        // The first full paint lets the tab do whatever its first paint does, and the clear after
        // it drops every repaint marked so far.
        snapshotOf (window);
        window.clear();
    }

    juce::Component& child (int index) { return *tab.getChildComponent (index); }

    // Declared before the recorder: members are built in declaration order, so the recorder adopts
    // a tab that already exists, and it is destroyed first, removing the tab from itself while the
    // tab still lives.
    Tab tab;
    EditorTest::RepaintRecorder window { tab };
};

class RepaintCost : public ::testing::Test
{
protected:
    void unmuteChannel (int channel) { rig.setNormalised ("muted" + juce::String (channel), 0.0f); }

    MidiTestSupport::PreparedProcessor rig;
};

// What a meter's tick costs: its own rectangle is all it marks, and painting that rectangle runs
// the meter's own drawing and nothing of what lies beneath it.
TEST_F (RepaintCost, AMetersTickDirtiesItsRectangleAndRepaintsTheMeterAlone)
{
    HeldTab<GUI::ManualControlTab> manual (rig.processor);
    HeldTab<GUI::VirtualPickupTab> virtualTab (rig.processor);

    struct Case
    {
        const char* name;
        juce::Component& holder;
        EditorTest::RepaintRecorder& window;
    };

    // Strip 9 and the third column (the title and Link button come first).
    const Case cases[] = { { "strip", manual.child (9), manual.window }, { "column", virtualTab.child (4), virtualTab.window } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& meter = meterOf (c.holder);
        // The tick is run by calling the callback directly, with no timer running; the cast throws
        // if the holder is not a Timer.
        dynamic_cast<juce::Timer&> (c.holder).timerCallback();

        // Meter bounds are relative to the holder, so adding the holder's position gives the
        // rectangle in tab coordinates, where the recorder keeps the dirty region.
        const auto meterInTab = meter.getBounds() + c.holder.getPosition();
        EXPECT_EQ (c.window.dirtyRegion().getBounds(), meterInTab);
        EXPECT_EQ (c.window.dirtyRegion().getNumRectangles(), 1);
        EXPECT_TRUE (meter.isOpaque());

        const auto meterAlone = drawingOperations (meter, meter.getLocalBounds());
        EXPECT_LE (meterAlone, 7);
        // Painting only the dirty rectangle through the whole window must take exactly the meter's
        // own count, so any parent or sibling drawing there raises it.
        EXPECT_EQ (drawingOperations (c.window, meterInTab), meterAlone) << "nothing under the meter is drawn";
    }
}

TEST_F (RepaintCost, TheSidebarsTickRepaintsItsTwoMetersAlone)
{
    GUI::SidebarComponent sidebar (rig.processor);
    sidebar.setSize (250, 1250);
    EditorTest::RepaintRecorder window (sidebar);
    snapshotOf (window);
    window.clear();

    // Gives every meter in the sidebar a transparent backdrop and then paints the sidebar, so it
    // must run after the opaque snapshot is taken.
    const auto seeThrough = [&sidebar]
    {
        for (auto* child : sidebar.getChildren())
            if (auto* meter = dynamic_cast<GUI::LevelMeter*> (child))
                meter->setBackdrop (juce::Colours::transparentBlack);

        return snapshotOf (sidebar);
    };

    sidebar.timerCallback();
    // Where the two meters sit in a 250 by 1250 sidebar; their union, 220 to 245 across and 1035
    // to 1235 down, is what the tick must mark.
    const juce::Rectangle<int> left { 220, 1035, 10, 200 }, right { 235, 1035, 10, 200 };
    EXPECT_EQ (window.dirtyRegion().getBounds(), left.getUnion (right));
    // The meter found at the left rectangle's centre, painted in its own 10 by 200 bounds, sets
    // the count that painting the window within that rectangle must match.
    EXPECT_EQ (drawingOperations (window, left), drawingOperations (*sidebar.getComponentAt (left.getCentre()), { 0, 0, 10, 200 }))
        << "nothing under the meter is drawn";

    const auto opaque = snapshotOf (sidebar);
    EXPECT_LE (differenceOf (opaque, seeThrough()).largest, 1) << "and it looks as before, but for a level of rounding";
}

// The opaque meter paints over its rectangle what showed through it before.
TEST_F (RepaintCost, TheOpaqueMetersLookAsTheSeeThroughOnesDid)
{
    // Only channel 3 is unmuted, so strip 3 and strip 2 are drawn in different states.
    unmuteChannel (3);
    GUI::ChCtrl mutedStrip (rig.processor, 2);
    GUI::ChCtrl activeStrip (rig.processor, 3);
    GUI::VirtualCtrl column (rig.processor, 1);

    for (auto* holder : std::initializer_list<juce::Component*> { &mutedStrip, &activeStrip, &column })
    {
        holder->setSize (holder == &column ? 80 : 120, holder == &column ? 700 : 145);
        holder->resized();
        auto& meter = meterOf (*holder);
        // A level well inside the meter's range, so a bar is drawn over the backdrop.
        meter.setLevel (-21.5f);

        const auto opaque = snapshotOf (*holder);
        // Opacity is read before the backdrop is cleared, so it reports the meter as the opaque
        // snapshot showed it.
        const auto backdrop = meter.isOpaque();
        meter.setBackdrop (juce::Colours::transparentBlack);
        const auto seeThrough = snapshotOf (*holder);

        EXPECT_TRUE (backdrop);
        EXPECT_EQ (differenceOf (opaque, seeThrough).largest, 0);
    }
}

TEST_F (RepaintCost, StripsAndColumnsPaintedFromTheirPicturesLookAsPaintedDirectly)
{
    unmuteChannel (0);
    HeldTab<GUI::ManualControlTab> manual (rig.processor);
    HeldTab<GUI::VirtualPickupTab> virtualTab (rig.processor);

    // Every child's cached picture is dropped first, so each child paints itself straight into the
    // image.
    const auto directly = [] (juce::Component& tab, const juce::AffineTransform& transform = {})
    {
        juce::Image image (juce::Image::ARGB, tab.getWidth(), tab.getHeight(), true);

        for (auto* child : tab.getChildren())
            child->setCachedComponentImage (nullptr);

        juce::Graphics g (image);
        g.addTransform (transform);
        tab.paintEntireComponent (g, true);
        return image;
    };

    // Leaves the cached pictures in place, so children that have one are composited from it.
    const auto throughPictures = [] (juce::Component& tab, const juce::AffineTransform& transform = {})
    {
        juce::Image image (juce::Image::ARGB, tab.getWidth(), tab.getHeight(), true);
        juce::Graphics g (image);
        g.addTransform (transform);
        tab.paintEntireComponent (g, true);
        return image;
    };

    // A change inside a strip after its picture was made shows at the next paint.
    ChannelStripParts (dynamic_cast<GUI::ChCtrl&> (manual.child (0))).delaySlider().setValue (40.0);
    // Set after HeldTab's first paint made the pictures, so a picture that is not refreshed after
    // the change would differ from direct painting.
    dynamic_cast<GUI::VirtualCtrl&> (virtualTab.child (2)).positionSlider.setValue (0.8);

    for (juce::Component* tab : { static_cast<juce::Component*> (&manual.tab), static_cast<juce::Component*> (&virtualTab.tab) })
    {
        const auto cached = throughPictures (*tab);
        const auto scale = juce::AffineTransform::scale (0.83f);
        const auto scaledCached = throughPictures (*tab, scale);
        // Both cached images are made before the direct ones, because painting directly drops the
        // pictures that throughPictures composites.
        const auto direct = directly (*tab);
        const auto scaledDirect = directly (*tab, scale);

        // Compositing a picture made on a clear image rounds once more at the edges of what is
        // drawn: a few levels at a few pixels.
        const auto difference = differenceOf (cached, direct, 2);
        EXPECT_LE (difference.largest, 8);
        // Fewer than one pixel in 2000 may differ by more than 2 levels; at 1050 by 1250 that
        // means fewer than 656.
        EXPECT_LT (difference.pixelsBeyond, cached.getWidth() * cached.getHeight() / 2000);
        EXPECT_LT (difference.mean, 0.01);
        EXPECT_EQ (differenceOf (scaledCached, scaledDirect).largest, 0) << "scaled, nothing comes from a picture";
    }
}

TEST (VirtualTabGround, IsTheRoundedPanelOverTheVeryDarkGround)
{
    MidiTestSupport::PreparedProcessor rig;
    GUI::VirtualPickupTab tab (rig.processor);

    // Eight strings need 900 by 730; with less room the tab is drawn smaller, here at half the
    // size of that room and the panel's margin around it.
    struct Case
    {
        juce::Point<int> size;
        float scale;
    };

    // The last case traces as: 460 by 375 divided by 0.5 is 920 by 750, reduced by 10 gives 900 by
    // 730 at 10, 10, drawn halved as 450 by 365 at 5, 5.
    for (const auto& c : { Case { { 1000, 1250 }, 1.0f }, Case { { 901, 733 }, 1.0f }, Case { { 900, 731 }, 1.0f }, Case { { 460, 375 }, 0.5f } })
    {
        tab.setSize (c.size.x, c.size.y);
        // Only the tab's own paint runs here, so its children do not appear in either image.
        const auto painted = EditorTest::paintedImage (c.size.x, c.size.y, juce::Colours::transparentBlack, [&] (juce::Graphics& g) { tab.paint (g); });
        const auto expected = EditorTest::paintedImage (c.size.x, c.size.y, juce::Colours::transparentBlack, [&] (juce::Graphics& g)
                                                        {
            g.fillAll (GUI::MyColours::backgroundColourVeryDark);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.setColour (GUI::MyColours::backgroundColourDark);
            g.fillRoundedRectangle ((tab.getLocalBounds().toFloat() / c.scale).reduced (10.0f), 10.0f); });

        EXPECT_EQ (differenceOf (painted, expected).largest, 0) << c.size.x << " by " << c.size.y;
    }
}
} // namespace
