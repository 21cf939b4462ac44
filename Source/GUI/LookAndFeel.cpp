/*
 * Draws the editor's look-and-feel overrides using small helpers in the anonymous namespace, which
 * work out colours, arrow shapes and label settings that the class methods then paint with. Button
 * faces and combo bodies are fixed greys, brightened or darkened according to the control's state.
 * Combo boxes get a small downward triangle sized from the box height, and the narrow variants
 * lower the minimum horizontal scale of the labels the base classes create. None of the classes
 * holds state of its own, so each call depends only on its arguments and the palette.
 */
#include "LookAndFeel.h"

namespace GUI
{
namespace
{
// Shared by the button faces, the combo body and the pop-up body, so all their corners match.
constexpr float cornerRadius = 5.0f;

// One pixel rounder than the background, so the button's own colour shows only in the corners.
constexpr float menuButtonFaceRadius = 6.0f;
// menuButtonFace applies these in order, brightening first, so a pressed button under the mouse
// ends up between the hovered and the pressed shade.
constexpr float hoverBrightening = 0.25f;
constexpr float pressDarkening = 0.2f;

// Translated by minus this value, so the text box moves 10 pixels up.
constexpr int compactTextBoxLift = 10;

const juce::Colour comboBodyColour = juce::Colour::fromRGB (70, 70, 70);
constexpr float disabledComboDarkening = 0.4f;
constexpr float pressedComboDarkening = 0.2f;
constexpr float hoveredComboBrightening = 0.2f;

constexpr float arrowWidthPerHeight = 0.25f;
constexpr float arrowHeightPerHeight = 0.18f;
constexpr float enabledArrowAlpha = 1.0f;
constexpr float disabledArrowAlpha = 0.4f;

const juce::Colour popupCornerColour = juce::Colour::fromRGB (15, 15, 15);
const juce::Colour popupBodyColour = juce::Colour::fromRGB (50, 50, 50);

// The framework's default of 0.7 cuts "20000 Hz" off in a 52-pixel column, and "10" beside the
// arrow of a 52-pixel combo box; text that fits is drawn unsqueezed all the same.
constexpr float narrowBoxMinimumHorizontalScale = 0.5f;

// Dereferences the label without checking it, so the base class's creation call must return one;
// the same pointer goes back to the caller.
juce::Label* lettingTextSqueezeFurther (juce::Label* label)
{
    label->setMinimumHorizontalScale (narrowBoxMinimumHorizontalScale);
    return label;
}

juce::Colour menuButtonFace (bool highlighted, bool down)
{
    auto face = MyColours::buttonColour;

    if (highlighted)
        face = face.brighter (hoverBrightening);

    if (down)
        face = face.darker (pressDarkening);

    return face;
}

// Checks disabled first, then pressed, then hover, so a disabled box never shows press or hover
// shading.
juce::Colour comboBodyFor (juce::ComboBox& box, bool isButtonDown)
{
    if (! box.isEnabled())
        return comboBodyColour.darker (disabledComboDarkening);

    if (isButtonDown)
        return comboBodyColour.darker (pressedComboDarkening);

    if (box.isMouseOver (false))
        return comboBodyColour.brighter (hoveredComboBrightening);

    return comboBodyColour;
}

// Scales with the box height, and the arrow is centred half a height in from the right edge: a
// 24-pixel-high box gets an arrow 6 wide and about 4.3 tall, centred 12 pixels from the right and
// 12 from the top.
juce::Path comboArrow (float width, float height)
{
    const auto arrowWidth = arrowWidthPerHeight * height;
    const auto arrowHeight = arrowHeightPerHeight * height;
    const auto centreX = width - 0.5f * height;
    const auto centreY = 0.5f * height;

    juce::Path arrow;
    arrow.addTriangle (centreX - arrowWidth / 2.0f,
                       centreY - arrowHeight / 2.0f,
                       centreX + arrowWidth / 2.0f,
                       centreY - arrowHeight / 2.0f,
                       centreX,
                       centreY + arrowHeight / 2.0f);
    return arrow;
}
} // namespace

// The colours are set on the slider itself, so they take precedence over anything its
// look-and-feel would supply for these IDs.
void colourRotary (juce::Slider& slider)
{
    slider.setColour (juce::Slider::rotarySliderFillColourId, MyColours::sliderBGColour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, MyColours::sliderOutlineColour);
    slider.setColour (juce::Slider::thumbColourId, MyColours::sliderHandColour);
}

// Starts from LookAndFeel_V2's layout, which V4 inherits, and shifts only the text box; the knob's
// bounds stay where the base put them.
juce::Slider::SliderLayout CompactRotaryLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);
    layout.textBoxBounds.translate (0, -compactTextBoxLift);
    return layout;
}

// Ignores the highlight and down flags, so any hover or press feedback has to come from the colour
// the button passes.
void ButtonLAF::drawButtonBackground (juce::Graphics& g,
                                      juce::Button& button,
                                      const juce::Colour& backgroundColour,
                                      bool,
                                      bool)
{
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), cornerRadius);
}

// Only the face reacts to the highlight and down flags; the passed colour stays fixed.
void MenuButtonLAF::drawButtonBackground (juce::Graphics& g,
                                          juce::Button& button,
                                          const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds, cornerRadius);

    g.setColour (menuButtonFace (shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (bounds, menuButtonFaceRadius);
}

// Filling everything dark first means the pixels outside the rounded body, at its four corners,
// are painted opaque instead of being left untouched.
void DropDownLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (popupCornerColour);

    g.setColour (popupBodyColour);
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), cornerRadius);
}

// Ignores the button rectangle passed in and places the arrow from the full width and height.
void DropDownLAF::drawComboBox (juce::Graphics& g,
                                int width,
                                int height,
                                bool isButtonDown,
                                int,
                                int,
                                int,
                                int,
                                juce::ComboBox& box)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();

    g.setColour (comboBodyFor (box, isButtonDown));
    g.fillRoundedRectangle (bounds, cornerRadius);

    // The box's own arrow colour, never a parent's.
    const auto arrowAlpha = box.isEnabled() ? enabledArrowAlpha : disabledArrowAlpha;
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (arrowAlpha));
    g.fillPath (comboArrow (bounds.getWidth(), bounds.getHeight()));
}

// The label keeps every setting V4 gives it; only its minimum horizontal scale changes.
juce::Label* NarrowValueBoxLAF::createSliderTextBox (juce::Slider& slider)
{
    return lettingTextSqueezeFurther (LookAndFeel_V4::createSliderTextBox (slider));
}

// DropDownLAF does not override this, so the call reaches V4's version and the label otherwise
// matches a plain DropDownLAF box.
juce::Label* NarrowDropDownLAF::createComboBoxTextBox (juce::ComboBox& box)
{
    return lettingTextSqueezeFurther (DropDownLAF::createComboBoxTextBox (box));
}
} // namespace GUI
