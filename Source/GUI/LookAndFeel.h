#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
/** The editor's palette; every colour is opaque. */
namespace MyColours
{
extern const juce::Colour backgroundColour;
extern const juce::Colour backgroundColourDark;
extern const juce::Colour backgroundColourVeryDark;
extern const juce::Colour sliderHandColour;
extern const juce::Colour sliderOutlineColour;
extern const juce::Colour sliderBGColour;
extern const juce::Colour buttonColour;
} // namespace MyColours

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
} // namespace GUI
