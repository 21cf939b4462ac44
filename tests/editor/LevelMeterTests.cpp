/*
 * Tests GUI::LevelMeter by painting it into images and reading pixels: an empty grey capsule by
 * default, a bar whose height is linear in decibels from −60 to 0 and clamped to the meter,
 * rounded ends on both capsule and bar, and the colour and backdrop setters. Bar heights are
 * measured by summing the bar colour's coverage over the capsule colour down one pixel column, so
 * antialiased edges count in part. Setters take effect at the next snapshot, and most cases build
 * a fresh meter.
 */
#include "GUI/ChCtrl.h"
#include "PaintTestHelpers.h"

#include <gtest/gtest.h>

using EditorTest::coverage;
using EditorTest::pixelIs;
using EditorTest::snapshotOf;

namespace
{
// Sidebar meter size; half the width gives the ends a radius of 5.
constexpr int meterWidth = 10;
constexpr int meterHeight = 200;

/** A meter the size of the sidebar's. */
struct SizedMeter : GUI::LevelMeter
{
    SizedMeter() { setBounds (0, 0, meterWidth, meterHeight); }
};

/** Bar height in one pixel column, summed from the bar's coverage over a background that
    matches the meter's capsule. */
float barHeightInColumn (const juce::Image& image, int x, juce::Colour background, juce::Colour foreground)
{
    float height = 0.0f;

    // Summing per row lets rows that antialiasing covers only partly count in part, as the
    // 10/3-pixel bar at −59 dB needs.
    for (int y = 0; y < image.getHeight(); ++y)
        height += coverage (image, x, y, background, foreground);

    return height;
}

TEST (LevelMeter, BeforeAnyLevelShowsAnEmptyGreyCapsule)
{
    SizedMeter meter;
    const auto image = snapshotOf (meter);
    const auto grey = juce::Colours::grey;

    // Sample points avoid the rounded ends: rows 2 and 197 in the middle column still lie inside
    // the capsule.
    EXPECT_TRUE (pixelIs (image, meterWidth / 2, meterHeight / 2, grey));
    EXPECT_TRUE (pixelIs (image, meterWidth / 2, 2, grey));
    EXPECT_TRUE (pixelIs (image, meterWidth / 2, meterHeight - 3, grey));
    EXPECT_TRUE (pixelIs (image, 0, meterHeight / 2, grey)) << "the capsule spans the whole width";

    for (const auto& corner : { juce::Point<int> (0, 0), { meterWidth - 1, 0 }, { 0, meterHeight - 1 }, { meterWidth - 1, meterHeight - 1 } })
        EXPECT_TRUE (pixelIs (image, corner.x, corner.y, juce::Colours::transparentBlack)) << "round ends";
}

TEST (LevelMeter, BarRisesLinearlyInDecibelsAndIsClampedToTheMeter)
{
    struct Case
    {
        float level, expectedBarHeight;
    };

    // Expected height is (level + 60) / 60 × 200 within 0.3 pixels: −59 gives 3.33, −30 gives 100,
    // and any level at or above 0 fills all 200.
    const Case cases[] = {
        { -100.0f, 0.0f }, // the processor's floor for silence
        { -60.0f, 0.0f },
        { -59.0f, meterHeight / 60.0f },
        { -30.0f, meterHeight / 2.0f },
        { 0.0f, meterHeight },
        { 6.0f, meterHeight },
        { 10.0f, meterHeight },
    };

    const auto background = juce::Colours::black;
    const auto foreground = juce::Colours::white;

    for (const auto& c : cases)
    {
        SizedMeter meter;
        meter.setColors (background, foreground);
        meter.setLevel (c.level);

        // Filling with the capsule's colour leaves only the bar to measure.
        const auto image = snapshotOf (meter, background);

        EXPECT_NEAR (barHeightInColumn (image, meterWidth / 2, background, foreground), c.expectedBarHeight, 0.3f)
            << "level " << c.level;
    }
}

TEST (LevelMeter, HalfLevelBarEndsAreRoundedLikeTheFullMeter)
{
    const auto edgeColumnHeightAt = [] (float level)
    {
        SizedMeter meter;
        meter.setColors (juce::Colours::black, juce::Colours::white);
        meter.setLevel (level);
        return barHeightInColumn (snapshotOf (meter, juce::Colours::black), 0, juce::Colours::black, juce::Colours::white);
    };

    const auto fullEdge = edgeColumnHeightAt (0.0f);
    const auto halfEdge = edgeColumnHeightAt (-30.0f);

    // Both bars have radius 5, so the outermost column loses the same to their rounded ends.
    EXPECT_LT (fullEdge, meterHeight - 4.0f) << "the full bar is a capsule";
    // The full bar at 0 dB covers the whole capsule. The half bar is 100 tall, and its edge column
    // loses to its own rounded ends what the full bar's edge column loses, so it is 100 shorter
    // there.
    EXPECT_NEAR (halfEdge, fullEdge - meterHeight / 2.0f, 0.2f);
}

TEST (LevelMeter, LowBarHasItsRoundingLimitedByItsOwnHeight)
{
    SizedMeter meter;
    meter.setColors (juce::Colours::black, juce::Colours::white);
    meter.setLevel (-59.0f);

    const auto image = snapshotOf (meter, juce::Colours::black);
    const auto centreHeight = barHeightInColumn (image, meterWidth / 2, juce::Colours::black, juce::Colours::white);
    const auto edgeHeight = barHeightInColumn (image, 0, juce::Colours::black, juce::Colours::white);

    // At −59 dB the bar is 200 / 60 = 3.33 tall; a corner size held to half of that keeps the edge
    // column above 0.5 pixel.
    EXPECT_NEAR (centreHeight, 10.0f / 3.0f, 0.1f);
    EXPECT_GT (edgeHeight, 0.5f) << "a radius of 5 would leave the edge column almost empty";
    EXPECT_LT (edgeHeight, centreHeight - 0.5f) << "the bar is still rounded";
}

TEST (LevelMeter, SetColorsTakesBackgroundThenBarAndShowsAtTheNextPaint)
{
    SizedMeter meter;
    meter.setLevel (-30.0f);
    const auto before = snapshotOf (meter);

    meter.setColors (juce::Colours::red, juce::Colours::lime);

    // At −30 dB the bar covers rows 100 to 200, so a quarter down shows the capsule colour and
    // three quarters down shows the bar; before setColors those are grey and white.
    EXPECT_TRUE (pixelIs (before, meterWidth / 2, meterHeight / 4, juce::Colours::grey));
    EXPECT_TRUE (pixelIs (before, meterWidth / 2, meterHeight * 3 / 4, juce::Colours::white));

    const auto after = snapshotOf (meter);

    EXPECT_TRUE (pixelIs (after, meterWidth / 2, meterHeight / 4, juce::Colours::red));
    EXPECT_TRUE (pixelIs (after, meterWidth / 2, meterHeight * 3 / 4, juce::Colours::lime));
}
// The meter fills only its rounded ends through a path: what it draws must be what two rounded
// rectangles draw, within a level of rounding, at the sizes the strips, columns and sidebar use.
TEST (LevelMeter, DrawsExactlyTheRoundedCapsuleAndBar)
{
    struct Case
    {
        int width, height;
        float level;
    };

    // Includes clamping at both ends (−100 and 3 dB), bars a few pixels tall, and fractional
    // heights on the narrower 6-pixel meter.
    const Case cases[] = { { 10, 200, -100.0f }, { 10, 200, -59.0f }, { 10, 200, -30.0f }, { 10, 200, -0.7f }, { 10, 200, 3.0f },
                           { 6, 85, -57.3f }, { 6, 85, -41.0f }, { 6, 85, -12.25f }, { 10, 100, -44.4f }, { 10, 100, -60.0f } };

    for (const auto& c : cases)
    {
        GUI::LevelMeter meter;
        meter.setBounds (0, 0, c.width, c.height);
        meter.setColors (juce::Colours::grey, juce::Colours::white);
        meter.setLevel (c.level);

        const auto drawn = snapshotOf (meter, juce::Colours::black);
        const auto expected = EditorTest::paintedImage (c.width, c.height, juce::Colours::black, [&] (juce::Graphics& g)
                                                        {
            auto bounds = juce::Rectangle<float> (static_cast<float> (c.width), static_cast<float> (c.height));
            const auto radius = bounds.getWidth() / 2.0f;
            g.setColour (juce::Colours::grey);
            g.fillRoundedRectangle (bounds, radius);
            g.setColour (juce::Colours::white);
            // The reference clamps at −60 and 6 dB and maps −60 to 0 onto the height; at 3 dB this
            // gives 210 on a height of 200, and removeFromBottom then takes the whole rectangle.
            g.fillRoundedRectangle (bounds.removeFromBottom (juce::jmap (juce::jlimit (-60.0f, 6.0f, c.level), -60.0f, 0.0f, 0.0f, bounds.getHeight())), radius); });

        // Every pixel is compared, with a tolerance of 1 passed to pixelIs.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_TRUE (pixelIs (drawn, x, y, expected.getPixelAt (x, y), 1)) << c.width << " by " << c.height << " at " << c.level << " dB";
    }
}

TEST (LevelMeter, ABackdropFillsTheCornersAndMakesTheMeterOpaque)
{
    SizedMeter meter;
    // Without a backdrop the meter leaves its rounded corners unpainted, so it must not report
    // itself opaque.
    EXPECT_FALSE (meter.isOpaque());

    meter.setBackdrop (juce::Colours::darkgrey);
    EXPECT_TRUE (meter.isOpaque());

    const auto image = snapshotOf (meter);

    for (const auto& corner : { juce::Point<int> (0, 0), { meterWidth - 1, 0 }, { 0, meterHeight - 1 }, { meterWidth - 1, meterHeight - 1 } })
        EXPECT_TRUE (pixelIs (image, corner.x, corner.y, juce::Colours::darkgrey)) << "the backdrop shows round the ends";

    EXPECT_TRUE (pixelIs (image, meterWidth / 2, meterHeight / 2, juce::Colours::grey)) << "the capsule lies over it";

    // A transparent backdrop returns the meter to non-opaque, with its corners left unpainted
    // again.
    meter.setBackdrop (juce::Colours::transparentBlack);
    EXPECT_FALSE (meter.isOpaque());
    EXPECT_TRUE (pixelIs (snapshotOf (meter), 0, 0, juce::Colours::transparentBlack));
}
} // namespace
