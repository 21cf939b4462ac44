/*
 * Checks the editor's look-and-feel classes by painting real components, or calling their draw
 * methods directly, into images and reading pixels back. The tests cover the fixed palette, the
 * flat and menu button faces, the drop-down combo box and its popup list background, and the
 * compact rotary slider layout. Each fixture attaches its look and feel in the constructor and
 * detaches it in the destructor. The PaintTestHelpers functions turn a component or a paint
 * callback into an image, and pixelIs and coverage compare pixels within a tolerance. The button
 * tests run one table of six toggle and mouse states through every check.
 */
#include "GUI/LookAndFeel.h"
#include "PaintTestHelpers.h"

#include <gtest/gtest.h>

using EditorTest::coverage;
using EditorTest::paintedImage;
using EditorTest::pixelIs;
using EditorTest::snapshotOf;

namespace
{
// Background of every painted image, so a pixel the look and feel leaves unpainted, such as a
// rounded-off corner, reads as this.
const juce::Colour transparent = juce::Colours::transparentBlack;

// Equality with an (r, g, b) colour also proves full opacity, because that constructor makes alpha
// 255.
TEST (Palette, HoldsSevenOpaqueColours)
{
    struct Expected
    {
        const char* name;
        // A reference, so each check reads the palette global itself rather than a copy made when
        // the table was built.
        const juce::Colour& colour;
        juce::uint8 red, green, blue;
    };

    const Expected palette[] = {
        { "backgroundColour", GUI::MyColours::backgroundColour, 50, 50, 50 },
        { "backgroundColourDark", GUI::MyColours::backgroundColourDark, 30, 30, 30 },
        { "backgroundColourVeryDark", GUI::MyColours::backgroundColourVeryDark, 15, 15, 15 },
        { "sliderHandColour", GUI::MyColours::sliderHandColour, 232, 61, 5 },
        { "sliderOutlineColour", GUI::MyColours::sliderOutlineColour, 30, 30, 30 },
        { "sliderBGColour", GUI::MyColours::sliderBGColour, 94, 24, 1 },
        { "buttonColour", GUI::MyColours::buttonColour, 70, 70, 70 },
    };

    for (const auto& entry : palette)
        EXPECT_EQ (entry.colour, juce::Colour (entry.red, entry.green, entry.blue)) << entry.name;
}

//==============================================================================
struct ButtonCase
{
    const char* name;
    bool toggledOn;
    juce::Button::ButtonState state;
};

// Every pairing of the two toggle states with the three mouse states, six in all.
const ButtonCase buttonCases[] = {
    { "off, at rest", false, juce::Button::buttonNormal },
    { "off, under the mouse", false, juce::Button::buttonOver },
    { "off, pressed", false, juce::Button::buttonDown },
    { "on, at rest", true, juce::Button::buttonNormal },
    { "on, under the mouse", true, juce::Button::buttonOver },
    { "on, pressed", true, juce::Button::buttonDown },
};

/** A text button without text, so that only its background is painted. */
template <typename LookAndFeelType>
class ButtonFace : public ::testing::Test
{
protected:
    // With 80 by 30, the centre pixel is (40, 15), and (40, 0) is the middle of the top edge.
    static constexpr int width = 80;
    static constexpr int height = 30;

    ButtonFace()
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, width, height);
        // Red and blue differ in every channel, so a face that shows the wrong toggle colour fails
        // the pixel check.
        setButtonColours (juce::Colours::red, juce::Colours::blue);
    }

    // A component must drop its look and feel before that look and feel is destroyed.
    ~ButtonFace() override { button.setLookAndFeel (nullptr); }

    void setButtonColours (juce::Colour off, juce::Colour on)
    {
        button.setColour (juce::TextButton::buttonColourId, off);
        button.setColour (juce::TextButton::buttonOnColourId, on);
    }

    // Forces the toggle and mouse state without listeners or a real mouse, then renders the button
    // with its current colours.
    juce::Image paintIn (const ButtonCase& c)
    {
        button.setToggleState (c.toggledOn, juce::dontSendNotification);
        button.setState (c.state);
        return snapshotOf (button);
    }

    // Looked up from the button each time, so it follows later setButtonColours calls.
    juce::Colour colourPassedFor (const ButtonCase& c) const
    {
        return button.findColour (c.toggledOn ? juce::TextButton::buttonOnColourId
                                              : juce::TextButton::buttonColourId);
    }

    LookAndFeelType lookAndFeel;
    juce::TextButton button;
};

using FlatButtonFace = ButtonFace<GUI::ButtonLAF>;
using MenuButtonFace = ButtonFace<GUI::MenuButtonLAF>;

// The flat face ignores the mouse state: centre and top edge must show the toggle colour exactly
// in all six cases, while (0, 0) stays transparent.
TEST_F (FlatButtonFace, ShowsExactlyItsToggleColourInEveryMouseState)
{
    for (const auto& c : buttonCases)
    {
        const auto image = paintIn (c);

        EXPECT_TRUE (pixelIs (image, width / 2, height / 2, colourPassedFor (c))) << c.name;
        EXPECT_TRUE (pixelIs (image, width / 2, 0, colourPassedFor (c))) << c.name << ": the face fills the whole button";
        EXPECT_TRUE (pixelIs (image, 0, 0, transparent)) << c.name << ": corners are rounded";
    }
}

// The menu face ignores the button's red and blue and picks a grey from the mouse state alone. The
// pressed shade is derived from the hover shade, not from rest.
TEST_F (MenuButtonFace, ShowsTheGreyShadeOfItsMouseStateWhateverItsToggleState)
{
    const auto rest = juce::Colour (70, 70, 70);
    const auto hover = rest.brighter (0.25f);
    const auto pressed = hover.darker (0.2f);

    for (const auto& c : buttonCases)
    {
        const auto expected = c.state == juce::Button::buttonNormal ? rest
                              : c.state == juce::Button::buttonOver ? hover
                                                                    : pressed;
        const auto image = paintIn (c);

        EXPECT_TRUE (pixelIs (image, width / 2, height / 2, expected)) << c.name;
        EXPECT_TRUE (pixelIs (image, 0, height / 2, expected)) << c.name << ": the face reaches the edges";
    }
}

// Paints each state twice, all red and then all lime, and compares the red channels. Lime has no
// red, so the difference at a pixel is how much of the button's own colour shows there. Outside
// the four 6 by 6 corner squares the two images must match; inside, each corner's summed
// difference must come to about 4.5.
TEST_F (MenuButtonFace, OwnColoursShowOnlyInCrescentsAtTheFourCorners)
{
    constexpr int cornerExtent = 6;
    constexpr int edgeRoundingTolerance = 2; // the outermost column is a shade short of full coverage

    // The radius-6 face leaves about 2.4 pixels of the radius-5 background per corner uncovered,
    // besides what smoothing shows along the curve: measured 4.5, against 1.7 for equal radii.
    constexpr float expectedCornerExposure = 4.5f;
    constexpr float exposureTolerance = 1.0f;

    for (const auto& c : buttonCases)
    {
        setButtonColours (juce::Colours::red, juce::Colours::red);
        const auto inRed = paintIn (c);
        setButtonColours (juce::Colours::lime, juce::Colours::lime);
        const auto inGreen = paintIn (c);

        // Indexed [right][bottom], so [0][0] is top left and [1][1] is bottom right.
        float cornerExposure[2][2] = {};

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const bool nearRight = x >= width - cornerExtent, nearBottom = y >= height - cornerExtent;
                // For example, (3, 27) has x < 6 and y >= 24, so it is counted in the bottom-left
                // corner, [0][1].
                const bool inCorner = (x < cornerExtent || nearRight) && (y < cornerExtent || nearBottom);

                if (inCorner)
                {
                    // A pixel fully covered by the button colour adds 1; a smoothed edge pixel
                    // adds its fraction of coverage.
                    const auto redShown = inRed.getPixelAt (x, y).getFloatRed() - inGreen.getPixelAt (x, y).getFloatRed();
                    cornerExposure[nearRight ? 1 : 0][nearBottom ? 1 : 0] += redShown;
                }
                else
                {
                    // ASSERT leaves the whole test at the first mismatch, so one wrong area does
                    // not report thousands of pixels and the remaining cases are skipped.
                    ASSERT_TRUE (pixelIs (inRed, x, y, inGreen.getPixelAt (x, y), edgeRoundingTolerance))
                        << c.name << ": the button's colour shows outside the corners";
                }
            }
        }

        // Checks all four corners separately, so a face shifted towards one side fails even if the
        // total were right.
        for (const auto& column : cornerExposure)
            for (const auto exposure : column)
                EXPECT_NEAR (exposure, expectedCornerExposure, exposureTolerance) << c.name;
    }
}

//==============================================================================
class ComboBoxLook : public ::testing::Test
{
protected:
    static constexpr int width = 200;
    static constexpr int height = 30;

    ComboBoxLook()
    {
        box.setLookAndFeel (&lookAndFeel);
        box.setBounds (0, 0, width, height);
    }

    ~ComboBoxLook() override { box.setLookAndFeel (nullptr); }

    // Calls drawComboBox directly, with the arrow button area (width - height, 0, height, height)
    // = (170, 0, 30, 30), the square at the right end.
    juce::Image paintBox (bool isButtonDown)
    {
        return paintedImage (width,
                             height,
                             transparent,
                             [this, isButtonDown] (juce::Graphics& g)
                             { lookAndFeel.drawComboBox (g, width, height, isButtonDown, width - height, 0, height, height, box); });
    }

    GUI::DropDownLAF lookAndFeel;
    juce::ComboBox box;
};

// The body is grey 70, darkened by 0.2 when pressed and by 0.4 when disabled, whether or not the
// button is down. The arrow is drawn at full alpha when enabled and at 0.4 when disabled.
TEST_F (ComboBoxLook, BodyShadeAndArrowAlphaFollowEnabledAndPressedStates)
{
    const auto body = juce::Colour (70, 70, 70);
    const auto arrow = juce::Colours::yellow;

    struct Case
    {
        const char* name;
        bool enabled, buttonDown;
        juce::Colour expectedBody;
        float arrowAlpha;
    };

    const Case cases[] = {
        { "at rest", true, false, body, 1.0f },
        { "pressed", true, true, body.darker (0.2f), 1.0f },
        { "disabled", false, false, body.darker (0.4f), 0.4f },
        { "disabled while the button is down", false, true, body.darker (0.4f), 0.4f },
    };

    // Neither the box's own background and outline nor its arrow colour's alpha take part.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::red);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::blue);
    // The 0.5 alpha must be dropped: the expectations use 1.0 or 0.4.
    box.setColour (juce::ComboBox::arrowColourId, arrow.withAlpha (0.5f));

    for (const auto& c : cases)
    {
        box.setEnabled (c.enabled);
        const auto image = paintBox (c.buttonDown);

        // (20, 15) lies left of the arrow area, so it shows only the body.
        EXPECT_TRUE (pixelIs (image, 20, height / 2, c.expectedBody)) << c.name;
        EXPECT_TRUE (pixelIs (image, width / 2, 0, c.expectedBody)) << c.name << ": no outline";
        EXPECT_TRUE (pixelIs (image, 0, 0, transparent)) << c.name << ": corners are rounded";
        // (185, 14) lies inside the triangle. The expected colour is the arrow at the case's alpha
        // over the body; for the disabled cases that is yellow at 0.4 over grey 70 darkened by
        // 0.4.
        EXPECT_TRUE (pixelIs (image, 185, 14, c.expectedBody.overlaidWith (arrow.withAlpha (c.arrowAlpha)), 1)) << c.name;
    }
}

TEST_F (ComboBoxLook, ArrowIsASmallDownwardTriangleNearTheRightEnd)
{
    // a = 0.25 h = 7.5 wide, b = 0.18 h = 5.4 high, centred at (w - h / 2, h / 2) = (185, 15).
    const auto body = juce::Colour (70, 70, 70);
    const auto arrow = juce::Colours::white;
    box.setColour (juce::ComboBox::arrowColourId, arrow);

    const auto image = paintBox (false);

    // Area and first moments, from which the centroid is taken as sumX / area and sumY / area.
    float area = 0.0f, sumX = 0.0f, sumY = 0.0f;
    juce::Rectangle<int> touched;

    // The window 170 to 195 by 5 to 24 holds the triangle with several pixels of margin on each
    // side.
    for (int y = 5; y < 25; ++y)
    {
        for (int x = 170; x < 196; ++x)
        {
            const auto covered = coverage (image, x, y, body, arrow);
            area += covered;
            // Adds 0.5 so each pixel is weighed at its centre.
            sumX += covered * (static_cast<float> (x) + 0.5f);
            sumY += covered * (static_cast<float> (y) + 0.5f);

            // The 0.02 threshold keeps faint smoothing from widening the touched rectangle.
            if (covered > 0.02f)
                touched = touched.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                            : touched.getUnion ({ x, y, 1, 1 });
        }
    }

    // Half of 7.5 times 5.4 is 20.25 square pixels.
    EXPECT_NEAR (area, 0.5f * 7.5f * 5.4f, 0.3f);
    EXPECT_NEAR (sumX / area, 185.0f, 0.1f);
    // The flat top edge lies at 15 - 2.7 = 12.3, and the centroid lies one third of the height
    // below it, 12.3 + 1.8 = 14.1, which is 15 - 5.4 / 6.
    EXPECT_NEAR (sumY / area, 15.0f - 5.4f / 6.0f, 0.1f) << "a downward triangle has its centroid above its centre";
    // x from 185 - 3.75 = 181.25 to 188.75 touches columns 181 to 188; y from 12.3 to 17.7 touches
    // rows 12 to 17.
    EXPECT_EQ (touched, juce::Rectangle<int> (181, 12, 8, 6));
}

TEST_F (ComboBoxLook, ArrowColourIsNotInheritedFromTheParent)
{
    // The box takes the look and feel from its parent, which sets an arrow colour of its own.
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    parent.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
    // Without its own look and feel, the box uses the one it finds through its parent.
    box.setLookAndFeel (nullptr);
    parent.addChildComponent (box);

    const auto image = paintBox (false);

    // Expects the look and feel's own arrow colour, made opaque, rather than the parent's red.
    EXPECT_TRUE (pixelIs (image, 185, 14, lookAndFeel.findColour (juce::ComboBox::arrowColourId).withAlpha (1.0f)));
    // Undoes the parenting and the parent's look and feel before the local parent goes out of
    // scope.
    parent.removeChildComponent (&box);
    parent.setLookAndFeel (nullptr);
}

// Corner squares of 5 pixels may show the very dark grey; every other pixel must be the body grey,
// and no pixel may be transparent.
TEST (PopupListLook, ShowsVeryDarkGreyOnlyInItsRoundedOffCorners)
{
    constexpr int width = 120, height = 80, cornerExtent = 5;
    constexpr int edgeRoundingTolerance = 1; // the outermost column is a shade short of full coverage
    const auto cornerColour = juce::Colour (15, 15, 15);
    const auto bodyColour = juce::Colour (50, 50, 50);

    GUI::DropDownLAF lookAndFeel;
    const auto image = paintedImage (width,
                                     height,
                                     transparent,
                                     [&] (juce::Graphics& g)
                                     { lookAndFeel.drawPopupMenuBackground (g, width, height); });

    // The four extreme pixels lie outside the rounded body, so they show the very dark grey.
    for (const auto& corner : { juce::Point<int> (0, 0), { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 } })
        EXPECT_TRUE (pixelIs (image, corner.x, corner.y, cornerColour));

    // The centre and the middle of each edge, which the body must reach up to the outermost row or
    // column.
    for (const auto& inside : { juce::Point<int> (width / 2, height / 2), { width / 2, 0 }, { 0, height / 2 }, { width - 1, height / 2 }, { width / 2, height - 1 } })
        EXPECT_TRUE (pixelIs (image, inside.x, inside.y, bodyColour, edgeRoundingTolerance));

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // An opaque pixel everywhere means the corners are filled rather than left
            // transparent.
            ASSERT_TRUE (pixel.isOpaque()) << "(" << x << ", " << y << ")";

            const bool inCorner = (x < cornerExtent || x >= width - cornerExtent)
                                  && (y < cornerExtent || y >= height - cornerExtent);

            if (! inCorner)
            {
                ASSERT_TRUE (pixelIs (image, x, y, bodyColour, edgeRoundingTolerance));
            }
        }
    }
}

//==============================================================================
TEST (CompactRotaryLayout, MovesTheDefaultTextBoxTenPixelsUp)
{
    // Compares each layout with LookAndFeel_V4's: the slider bounds must match, and the text box
    // must sit exactly 10 pixels higher.
    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition textBox;
        int width, height, textBoxWidth, textBoxHeight;
    };

    // Includes a text box wider than its slider and a linear slider with the text box on the left;
    // the linear case expects the same 10-pixel shift.
    const Case cases[] = {
        { "rotary, text box below", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 60, 80, 50, 20 },
        { "rotary, text box above", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxAbove, 60, 80, 50, 20 },
        { "rotary, text box wider than the slider", juce::Slider::Rotary, juce::Slider::TextBoxBelow, 40, 70, 90, 20 },
        { "linear, text box left", juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft, 150, 30, 40, 20 },
    };

    // The framework's default: V4 lays sliders out with V2's function, using its own thumb size.
    GUI::CompactRotaryLookAndFeel compact;
    juce::LookAndFeel_V4 reference;

    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, c.textBox);
        slider.setTextBoxStyle (c.textBox, false, c.textBoxWidth, c.textBoxHeight);
        slider.setBounds (0, 0, c.width, c.height);

        const auto expected = reference.getSliderLayout (slider);
        const auto actual = compact.getSliderLayout (slider);

        EXPECT_EQ (actual.sliderBounds, expected.sliderBounds) << c.name;
        // Guards against an empty reference box, which would make the translated comparison prove
        // nothing.
        EXPECT_FALSE (expected.textBoxBounds.isEmpty()) << c.name;
        EXPECT_EQ (actual.textBoxBounds, expected.textBoxBounds.translated (0, -10)) << c.name;
    }
}

// With no text box, only the slider bounds can differ, and they must match the reference.
TEST (CompactRotaryLayout, WithoutTextBoxMatchesTheDefault)
{
    // The framework's default: V4 lays sliders out with V2's function, using its own thumb size.
    GUI::CompactRotaryLookAndFeel compact;
    juce::LookAndFeel_V4 reference;

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 60, 80);

    const auto actual = compact.getSliderLayout (slider);

    EXPECT_EQ (actual.sliderBounds, reference.getSliderLayout (slider).sliderBounds);
    EXPECT_TRUE (actual.textBoxBounds.isEmpty());
}
} // namespace
