#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
/** The editor's palette; every colour is opaque. Inline, so that every file that includes this
    one has the colours set before any of its own constants that copy them. */
namespace MyColours
{
inline const juce::Colour backgroundColour = juce::Colour::fromRGB (50, 50, 50);
inline const juce::Colour backgroundColourDark = juce::Colour::fromRGB (30, 30, 30);
inline const juce::Colour backgroundColourVeryDark = juce::Colour::fromRGB (15, 15, 15);
inline const juce::Colour sliderHandColour = juce::Colour::fromRGB (232, 61, 5);
inline const juce::Colour sliderOutlineColour = juce::Colour::fromRGB (30, 30, 30);
inline const juce::Colour sliderBGColour = juce::Colour::fromRGB (94, 24, 1);
inline const juce::Colour buttonColour = juce::Colour::fromRGB (70, 70, 70);
} // namespace MyColours

/** Gives a rotary slider the palette's knob colours: fill, outline and thumb. */
void colourRotary (juce::Slider& slider);

/** Moves a rotary's text box up so that it overlaps the foot of the knob. */
class CompactRotaryLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~CompactRotaryLookAndFeel() override = default;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
};

/** A flat face in exactly the colour the button passes, without hover or press shading. */
class ButtonLAF : public juce::LookAndFeel_V4
{
public:
    ~ButtonLAF() override = default;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
};

/** A grey face that brightens under the mouse and darkens while pressed. */
class MenuButtonLAF : public juce::LookAndFeel_V4
{
public:
    ~MenuButtonLAF() override = default;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
};

/** A rounded grey combo box with a small arrow, and a rounded pop-up list. */
class DropDownLAF : public juce::LookAndFeel_V4
{
public:
    ~DropDownLAF() override = default;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    void drawComboBox (juce::Graphics& g,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox& box) override;
};

/** The value boxes of sliders narrower than their longest value: the text squeezes further than
    the framework's default before it is cut off. */
class NarrowValueBoxLAF : public juce::LookAndFeel_V4
{
public:
    ~NarrowValueBoxLAF() override = default;

    juce::Label* createSliderTextBox (juce::Slider& slider) override;
};

/** DropDownLAF for boxes narrower than their longest item: the text squeezes further than the
    framework's default before it is cut off. */
class NarrowDropDownLAF : public DropDownLAF
{
public:
    ~NarrowDropDownLAF() override = default;

    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
};
} // namespace GUI
