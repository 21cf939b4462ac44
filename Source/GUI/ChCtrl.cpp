#include "GUI/ChCtrl.h"

#include "GUI/PictureCache.h"

namespace GUI
{
namespace
{
const juce::Colour mutedStripColour = juce::Colour::fromRGB (50, 50, 50);
const juce::Colour activeStripColour = juce::Colours::darkgrey;
const juce::Colour mutedFaceColour = juce::Colour::fromRGB (30, 30, 30);
const juce::Colour activeFaceColour = juce::Colour::fromRGB (161, 44, 5);
const juce::String mutedSuffix { " muted" };

constexpr int timerHz = 30;
constexpr auto indexed = &HalvoraAudioProcessor::indexedParameterID;
constexpr float cornerSize = 5.0f;
// The strip's face covers every pixel but its rounded corners.
const juce::Rectangle<int> opaqueStripArea { 0, 5, 120, 135 };

struct SliderSetup
{
    juce::Slider::SliderStyle style;
    int textBoxWidth;
    double minimum, maximum, interval, doubleClickValue;
};

const SliderSetup volumeSetup { juce::Slider::Rotary, 35, 0.0, 1.0, 0.01, 1.0 };
const SliderSetup delaySetup { juce::Slider::Rotary, 70, 0.0, 100.0, 1.0, 0.0 };
const SliderSetup panSetup { juce::Slider::LinearHorizontal, 50, -1.0, 1.0, 0.01, 0.0 };
constexpr int textBoxHeight = 20;

void applySetup (juce::Slider& slider, const SliderSetup& setup)
{
    slider.setSliderStyle (setup.style);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, setup.textBoxWidth, textBoxHeight);
    slider.setRange (setup.minimum, setup.maximum, setup.interval);
    slider.setDoubleClickReturnValue (true, setup.doubleClickValue);
}
} // namespace

ChCtrl::ChCtrl (HalvoraAudioProcessor& processorToUse, int channelIndexToUse)
    : channelIndex (channelIndexToUse),
      processor (processorToUse),
      volumeLabel (indexed ("volumeLabel", channelIndexToUse), "Vol"),
      delayLabel (indexed ("delayLabel", channelIndexToUse), "Delay"),
      panLabelL (indexed ("panLabelL", channelIndexToUse), "l"),
      panLabelR (indexed ("panLabelR", channelIndexToUse), "r"),
      invLabel (indexed ("invLabel", channelIndexToUse), "Inv")
{
    // Shared by every strip, created with the first and kept until the module unloads, so they
    // outlive every control that uses them.
    static CompactRotaryLookAndFeel compactRotaryLnf;
    static ButtonLAF btnLnf;

    midiLearnContext = std::make_unique<MidiLearnContext> (processor);
    volumeSlider.setMidiLearnContext (midiLearnContext.get(), indexed ("volume", channelIndex));
    delaySlider.setMidiLearnContext (midiLearnContext.get(), indexed ("delay", channelIndex));
    panSlider.setMidiLearnContext (midiLearnContext.get(), indexed ("pan", channelIndex));
    muteButton.setMidiLearnContext (midiLearnContext.get(), indexed ("muted", channelIndex));
    invertButton.setMidiLearnContext (midiLearnContext.get(), indexed ("inv", channelIndex));

    // The attachments first hand each slider its parameter's range and text; the setups below
    // then replace what the strip shows differently.
    attachControls();
    setUpSliders (compactRotaryLnf);
    setUpLabels();
    setUpMuteButton (btnLnf);
    addChildren();

    // A full repaint of the tab then costs a copy of the picture per strip, and a meter's
    // repaint the meter alone.
    setCachedComponentImage (new PictureCache (*this, &meter, opaqueStripArea));

    startTimerHz (timerHz);

    const auto* muted = processor.apvts.getRawParameterValue (indexed ("muted", channelIndex));
    updateUIFromMute (muted != nullptr && muted->load() > 0.5f);
}

ChCtrl::~ChCtrl()
{
    stopTimer();
    muteButton.onClick = nullptr;
}

void ChCtrl::attachControls()
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    auto& state = processor.apvts;

    volumeAttachment = std::make_unique<SliderAttachment> (state, volumeSlider.midiLearnID, volumeSlider);
    delayAttachment = std::make_unique<SliderAttachment> (state, delaySlider.midiLearnID, delaySlider);
    panAttachment = std::make_unique<SliderAttachment> (state, panSlider.midiLearnID, panSlider);
    muteAttachment = std::make_unique<ButtonAttachment> (state, muteButton.midiLearnID, muteButton);
    invertAttachment = std::make_unique<ButtonAttachment> (state, invertButton.midiLearnID, invertButton);
}

void ChCtrl::setUpSliders (juce::LookAndFeel& rotaryLookAndFeel)
{
    applySetup (volumeSlider, volumeSetup);
    colourRotary (volumeSlider);
    volumeSlider.setLookAndFeel (&rotaryLookAndFeel);

    applySetup (delaySlider, delaySetup);
    delaySlider.textFromValueFunction = [] (double milliseconds)
    { return juce::String (juce::roundToInt (milliseconds)) + " ms"; };
    delaySlider.updateText();
    colourRotary (delaySlider);
    delaySlider.setLookAndFeel (&rotaryLookAndFeel);

    applySetup (panSlider, panSetup);
    panSlider.setColour (juce::Slider::backgroundColourId, MyColours::sliderOutlineColour);
    panSlider.setColour (juce::Slider::trackColourId, MyColours::sliderOutlineColour);
    panSlider.setColour (juce::Slider::thumbColourId, MyColours::sliderHandColour);
}

void ChCtrl::setUpLabels()
{
    volumeLabel.setJustificationType (juce::Justification::centred);
    delayLabel.setJustificationType (juce::Justification::centred);
    invLabel.setJustificationType (juce::Justification::centred);
    panLabelL.setJustificationType (juce::Justification::left);
    panLabelR.setJustificationType (juce::Justification::right);
}

void ChCtrl::setUpMuteButton (juce::LookAndFeel& buttonLookAndFeel)
{
    muteButton.setLookAndFeel (&buttonLookAndFeel);
    muteButton.setClickingTogglesState (true);
    muteButton.setColour (juce::TextButton::buttonOnColourId, mutedFaceColour);
    muteButton.setColour (juce::TextButton::buttonColourId, activeFaceColour);
    muteButton.onClick = [this]
    { onMuteButtonClicked(); };
}

void ChCtrl::addChildren()
{
    // The order is the stacking order: the layout lets neighbours overlap.
    for (auto* child : std::initializer_list<juce::Component*> { &volumeSlider,
                                                                 &volumeLabel,
                                                                 &delaySlider,
                                                                 &delayLabel,
                                                                 &panSlider,
                                                                 &panLabelL,
                                                                 &panLabelR,
                                                                 &muteButton,
                                                                 &invertButton,
                                                                 &invLabel,
                                                                 &meter })
        addAndMakeVisible (child);
}

// Runs after every click, once the attachment has written the new state, and whenever the
// attachment sets the state because the parameter changed elsewhere: that keeps the look in
// step with the parameter.
// Runs after a click, once the attachment has written the parameter, and whenever the
// attachment follows a change made elsewhere: writing here would echo that change to the host.
void ChCtrl::onMuteButtonClicked() { updateUIFromMute (muteButton.getToggleState()); }

juce::String ChCtrl::channelName() const
{
    const auto row = static_cast<size_t> (channelIndex / stringCount);

    // A strip whose channel has left the grid shows no name until the tab removes it.
    if (row >= rowNames.size())
        return {};

    return rowNames[row] + juce::String (channelIndex % stringCount + 1);
}

juce::String ChCtrl::muteButtonText (bool muted) const
{
    const auto name = channelName();

    if (! muted)
        return name;

    return name.isEmpty() ? mutedSuffix.trimStart() : name + mutedSuffix;
}

void ChCtrl::updateUIFromMute (bool muted)
{
    stringCount = processor.getNumStrings();
    stripColour = muted ? mutedStripColour : activeStripColour;
    muteButton.setButtonText (muteButtonText (muted));

    const auto textColour = muted ? juce::Colours::grey : juce::Colours::white;

    for (auto* slider : { &volumeSlider, &delaySlider, &panSlider })
    {
        slider->setColour (juce::Slider::textBoxTextColourId, textColour);
        slider->setColour (juce::Slider::textBoxOutlineColourId, stripColour);
    }

    for (auto* label : { &volumeLabel, &delayLabel, &panLabelL, &panLabelR, &invLabel })
        label->setColour (juce::Label::textColourId, textColour);

    muteButton.setToggleState (muted, juce::dontSendNotification);

    if (muted)
        meter.setColors (juce::Colours::darkgrey, juce::Colours::grey);
    else
        meter.setColors (juce::Colours::grey, juce::Colours::white);

    // Only the strip's own face lies under the meter (the delay's text-box outline there has
    // the strip's colour too).
    meter.setBackdrop (stripColour);

    repaint();
}

void ChCtrl::paint (juce::Graphics& g)
{
    g.setColour (stripColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
}

void ChCtrl::resized()
{
    stringCount = processor.getNumStrings();
    muteButton.setButtonText (muteButtonText (muteButton.getToggleState()));

    muteButton.setBounds (0, 0, 120, 22);
    volumeSlider.setBounds (-3, 20, 60, 80);
    volumeLabel.setBounds (-3, 85, 60, 20);
    delaySlider.setBounds (50, 20, 60, 80);
    delayLabel.setBounds (50, 85, 60, 20);
    panSlider.setBounds (10, 109, 80, 32);
    panLabelL.setBounds (2, 105, 18, 20);
    panLabelR.setBounds (80, 105, 20, 20);
    meter.setBounds (108, 30, 6, 85);
    invertButton.setBounds (96, 123, 20, 18);
    invLabel.setBounds (71, 123, 30, 18);
}

void ChCtrl::timerCallback()
{
    meter.setLevel (processor.getInputLevel (channelIndex));
    repaint (meter.getBounds());
}
} // namespace GUI
