#include "GUI/FilterControl.h"

#include <cmath>
#include <optional>

namespace GUI
{
// This file's own instance, alive while the module is loaded, so it outlives every slider using it.
static NarrowValueBoxLAF valueBoxLnf;

namespace
{
constexpr int labelStripHeight = 25;
constexpr int labelHeight = 20;
constexpr int numColumns = 4;
constexpr int textBoxWidth = 90;
constexpr int textBoxHeight = 20;

/** What a slider shows differently from its parameter. */
struct SliderSettings
{
    // The palette's own colours, which another file defines at start-up.
    const juce::Colour& trackColour;
    const juce::Colour& backgroundColour;
    double minimum, maximum, step;
    std::optional<double> skewMidPoint;
    // Without decimals the slider keeps the parameter's own value text.
    std::optional<int> decimals;
    juce::String suffix;
};

// Single-precision values, as the parameters hold them.
constexpr double qMinimum = static_cast<double> (0.1f);
constexpr double qStep = static_cast<double> (0.01f);
constexpr double qMidPoint = static_cast<double> (0.71f);
constexpr double outVolStep = static_cast<double> (0.1f);

// The geometric mean of the cut-off range puts each decade at about the same travel.
const double cutOffMidPoint = std::sqrt (20.0 * 20000.0);

const SliderSettings lpSettings { MyColours::sliderOutlineColour, MyColours::sliderBGColour, 20.0, 20000.0, 1.0, cutOffMidPoint, 0, " Hz" };
const SliderSettings hpSettings { MyColours::sliderBGColour, MyColours::sliderOutlineColour, 20.0, 20000.0, 1.0, cutOffMidPoint, 0, " Hz" };
const SliderSettings qSettings { MyColours::sliderBGColour, MyColours::sliderOutlineColour, qMinimum, 5.0, qStep, qMidPoint, std::nullopt, {} };
const SliderSettings outVolSettings { MyColours::sliderBGColour, MyColours::sliderOutlineColour, -40.0, 20.0, outVolStep, std::nullopt, 1, "dB" };

// Runs after the slider's attachment: the range replaces the parameter's, the double-click
// value stays the parameter's default.
void applySettings (juce::Slider& slider, const SliderSettings& settings)
{
    slider.setColour (juce::Slider::trackColourId, settings.trackColour);
    slider.setColour (juce::Slider::backgroundColourId, settings.backgroundColour);
    slider.setRange (settings.minimum, settings.maximum, settings.step);

    if (settings.decimals.has_value())
    {
        slider.textFromValueFunction = nullptr;
        slider.setNumDecimalPlacesToDisplay (*settings.decimals);
    }

    if (settings.skewMidPoint.has_value())
        slider.setSkewFactorFromMidPoint (*settings.skewMidPoint);

    if (settings.suffix.isNotEmpty())
        slider.setTextValueSuffix (settings.suffix);
}
} // namespace

FilterControl::FilterControl (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse),
      lpLabel ("lpLabel", "LP"),
      hpLabel ("hpLabel", "HP"),
      qLabel ("qLabel", "Q"),
      outVolLabel ("outVolLabel", "Vol")
{
    midiLearnContext = std::make_unique<MidiLearnContext> (processor);
    lpSlider.setMidiLearnContext (midiLearnContext.get(), "lpFreq");
    hpSlider.setMidiLearnContext (midiLearnContext.get(), "hpFreq");
    qSlider.setMidiLearnContext (midiLearnContext.get(), "qValue");
    outVolSlider.setMidiLearnContext (midiLearnContext.get(), "outVol");

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    auto& state = processor.apvts;
    lpAttachment = std::make_unique<SliderAttachment> (state, lpSlider.midiLearnID, lpSlider);
    hpAttachment = std::make_unique<SliderAttachment> (state, hpSlider.midiLearnID, hpSlider);
    qAttachment = std::make_unique<SliderAttachment> (state, qSlider.midiLearnID, qSlider);
    outVolAttachment = std::make_unique<SliderAttachment> (state, outVolSlider.midiLearnID, outVolSlider);

    setupSlider (lpSlider, lpLabel);
    setupSlider (hpSlider, hpLabel);
    setupSlider (qSlider, qLabel);
    setupSlider (outVolSlider, outVolLabel);

    applySettings (lpSlider, lpSettings);
    applySettings (hpSlider, hpSettings);
    applySettings (qSlider, qSettings);
    applySettings (outVolSlider, outVolSettings);
}

FilterControl::~FilterControl() = default;

void FilterControl::setupSlider (MidiLearnSlider& slider, juce::Label& label)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, textBoxWidth, textBoxHeight);
    slider.setLookAndFeel (&valueBoxLnf);
    slider.setColour (juce::Slider::textBoxOutlineColourId, MyColours::backgroundColourVeryDark);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::lightgrey);
    slider.setColour (juce::Slider::thumbColourId, MyColours::sliderHandColour);
    addAndMakeVisible (slider);

    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

void FilterControl::paint (juce::Graphics&)
{
    // The sidebar's background shows between the controls.
}

void FilterControl::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (labelStripHeight);
    const auto columnWidth = area.getWidth() / numColumns;

    // Shown in this order, left to right; the width left over stays empty at the right.
    const std::pair<juce::Slider*, juce::Label*> columns[] = {
        { &hpSlider, &hpLabel },
        { &lpSlider, &lpLabel },
        { &qSlider, &qLabel },
        { &outVolSlider, &outVolLabel },
    };

    for (const auto& [slider, label] : columns)
    {
        slider->setBounds (area.removeFromLeft (columnWidth));
        label->setBounds (slider->getX(), slider->getY() - labelHeight, slider->getWidth(), labelHeight);
    }
}
} // namespace GUI
