/*
 * Builds one string's column of controls: a string number, a vertical position slider, an input
 * meter, and rotary volume and horizontal pan sliders with their labels. The constructor gives
 * each slider a per-string parameter ID, sets its local look and range, and then attaches it to
 * the processor's parameter state if that parameter exists. The position is shown and typed on a
 * scale from 1 to the row count, which is read again at each layout. A 30 Hz timer works out which
 * input channel the position meters, feeds its level to the meter and repaints only the meter's
 * bounds.
 */
#include "GUI/VirtualCtrl.h"

#include "GUI/PictureCache.h"

namespace GUI
{
namespace
{
constexpr int timerHz = 30;
// The processor's ID builder is called through this pointer with a parameter name and the string
// index, for each of the three sliders.
constexpr auto indexed = &HalvoraAudioProcessor::indexedParameterID;
constexpr int textBoxHeight = 20;
constexpr int narrowTextBoxWidth = 35;
constexpr int panTextBoxWidth = 50;
// All three sliders step by this much over their local ranges.
constexpr double sliderInterval = 0.01;

// The column's rounded face runs from row 5 to row 705 of the 80-pixel-wide column.
const juce::Rectangle<float> backgroundBounds { 0.0f, 5.0f, 80.0f, 700.0f };
constexpr float cornerSize = 10.0f;
// The column's face covers every pixel between its rounded ends.
const juce::Rectangle<int> opaqueColumnArea { 0, 15, 80, 680 };

// The text box is read-only, and its outline takes the face's colour so that it does not show.
void showTextBelow (juce::Slider& slider, juce::Slider::SliderStyle style, int textBoxWidth)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, textBoxWidth, textBoxHeight);
    slider.setColour (juce::Slider::textBoxOutlineColourId, MyColours::backgroundColour);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::lightgrey);
}

void colourLinear (juce::Slider& slider)
{
    slider.setColour (juce::Slider::trackColourId, juce::Colours::grey);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::grey);
    slider.setColour (juce::Slider::thumbColourId, MyColours::sliderHandColour);
}

void setUpCentredLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}
} // namespace

VirtualCtrl::VirtualCtrl (HalvoraAudioProcessor& processorToUse, int stringIndexToUse)
    : stringIndex (stringIndexToUse),
      processor (processorToUse)
{
    midiLearnContext = std::make_unique<MidiLearnContext> (processor);
    positionSlider.setMidiLearnContext (midiLearnContext.get(), indexed ("position", stringIndex));
    volumeSlider.setMidiLearnContext (midiLearnContext.get(), indexed ("vpVolume", stringIndex));
    panSlider.setMidiLearnContext (midiLearnContext.get(), indexed ("vpPan", stringIndex));

    setUpStringLabel();
    setUpPositionSlider();
    setUpCentredLabel (volumeLabel, "Volume");
    addAndMakeVisible (volumeLabel);
    setUpVolumeSlider();
    setUpCentredLabel (panLabel, "Pan");
    addAndMakeVisible (panLabel);
    setUpPanSlider();
    // Only the column's face lies under the meter.
    meter.setBackdrop (MyColours::backgroundColour);
    addAndMakeVisible (meter);

    // The attachments replace the ranges, values and resets set above; what was set shows only
    // on strings without parameters.
    attachSliders();

    // Set after the attachment, so that they replace the parameter's own text.
    positionSlider.textFromValueFunction = [this] (double position)
    { return positionText (position); };
    positionSlider.valueFromTextFunction = [this] (const juce::String& text)
    { return positionFromText (text); };
    // A full repaint of the tab then costs a copy of the picture per column, and a meter's
    // repaint the meter alone.
    setCachedComponentImage (new PictureCache (*this, &meter, opaqueColumnArea));

    showPositionOnRowScale();

    startTimerHz (timerHz);
}

VirtualCtrl::~VirtualCtrl() { stopTimer(); }

void VirtualCtrl::setUpStringLabel()
{
    // Strings are counted from 1 on screen but from 0 in stringIndex.
    stringLabel.setText (juce::String (stringIndex + 1), juce::dontSendNotification);
    stringLabel.setJustificationType (juce::Justification::centred);
    stringLabel.setFont (juce::FontOptions {}.withHeight (18.0f).withStyle ("Bold"));
    addAndMakeVisible (stringLabel);
}

void VirtualCtrl::setUpPositionSlider()
{
    showTextBelow (positionSlider, juce::Slider::LinearVertical, narrowTextBoxWidth);
    positionSlider.setRange (0.0, 1.0, sliderInterval);
    colourLinear (positionSlider);
    addAndMakeVisible (positionSlider);
}

void VirtualCtrl::setUpVolumeSlider()
{
    showTextBelow (volumeSlider, juce::Slider::Rotary, narrowTextBoxWidth);
    volumeSlider.setRange (0.0, 1.0, sliderInterval);
    colourRotary (volumeSlider);
    volumeSlider.setValue (1.0, juce::sendNotificationAsync);
    addAndMakeVisible (volumeSlider);
}

void VirtualCtrl::setUpPanSlider()
{
    showTextBelow (panSlider, juce::Slider::LinearHorizontal, panTextBoxWidth);
    panSlider.setRange (-1.0, 1.0, sliderInterval);
    // A double-click puts the pan back at the centre.
    panSlider.setDoubleClickReturnValue (true, 0.0);
    colourLinear (panSlider);
    addAndMakeVisible (panSlider);
}

void VirtualCtrl::attachSliders()
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    auto& state = processor.apvts;

    // Strings past the parameter layout's last have no parameters to attach to.
    const auto attach = [&state] (MidiLearnSlider& slider, std::unique_ptr<SliderAttachment>& attachment)
    {
        // Without a parameter the attachment stays null and the slider keeps its local range and
        // value.
        if (state.getParameter (slider.midiLearnID) != nullptr)
            attachment = std::make_unique<SliderAttachment> (state, slider.midiLearnID, slider);
    };

    attach (volumeSlider, volumeAttachment);
    attach (positionSlider, positionAttachment);
    attach (panSlider, panAttachment);
}

juce::String VirtualCtrl::positionText (double position) const
{
    // Maps 0 to 1 onto 1 to rowCount with one decimal: with 8 rows, 0.5 gives 0.5 * 7 + 1 = 4.5,
    // shown as "4.5".
    return juce::String (position * static_cast<double> (rowCount - 1) + 1.0, 1);
}

double VirtualCtrl::positionFromText (const juce::String& text) const
{
    // With one row the scale has no width, and dividing by rowCount - 1 would divide by zero.
    if (rowCount <= 1)
        return 0.0;

    // The inverse of positionText, clamped to 0 to 1: with 8 rows, "4.5" gives 3.5 / 7 = 0.5.
    return juce::jlimit (0.0, 1.0, (text.getDoubleValue() - 1.0) / static_cast<double> (rowCount - 1));
}

void VirtualCtrl::showPositionOnRowScale()
{
    // The cached count is what positionText and positionFromText use; updateText reformats the
    // shown value on the new scale.
    rowCount = processor.getNumRows();
    positionSlider.updateText();
}

// The lower of the two rows the virtual mix blends at this position, as the mix derives it.
int VirtualCtrl::meteredChannel() const
{
    const auto strings = processor.getNumStrings();
    const auto rows = processor.getNumRows();
    // With 8 rows, 0.5 gives 0.5 * 8 - 1 = 3 and so row 3, while 0 gives -1, clamped to row 0.
    // Channels run row by row, so with 6 strings, string 2 at row 3 meters channel 20.
    const auto row = juce::jlimit (0, rows - 1, static_cast<int> (positionSlider.getValue() * static_cast<double> (rows) - 1.0));

    return row * strings + stringIndex;
}

void VirtualCtrl::timerCallback()
{
    const auto channel = meteredChannel();
    // A channel past the bus's last shows the level floor instead of being read.
    meter.setLevel (channel < HalvoraAudioProcessor::maxBusChannels ? processor.getInputLevel (channel) : HalvoraAudioProcessor::levelFloorDb);
    repaint (meter.getBounds());
}

void VirtualCtrl::paint (juce::Graphics& g)
{
    // Only the rounded rectangle is filled; the rest of the component is left unpainted.
    g.setColour (MyColours::backgroundColour);
    g.fillRoundedRectangle (backgroundBounds, cornerSize);
}

void VirtualCtrl::resized()
{
    // Fixed positions inside the 80 by 700 column, one control under the next.
    stringLabel.setBounds (10, 20, 60, 30);
    positionSlider.setBounds (10, 55, 60, 320);
    meter.setBounds (35, 395, 10, 100);
    volumeLabel.setBounds (5, 510, 70, 20);
    volumeSlider.setBounds (5, 525, 70, 80);
    panLabel.setBounds (0, 620, 80, 20);
    panSlider.setBounds (0, 645, 80, 40);

    // A change in the processor's row count reaches the position's text at the next layout.
    showPositionOnRowScale();
}
} // namespace GUI
