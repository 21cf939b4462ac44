/*
 * Builds the sidebar column: the preset panel, a scrolling view of the settings panel, the filter
 * control, a MIDI-learnable output mute bound to "outMute", and two level meters that a 30 Hz
 * timer refreshes from the processor's output levels. The child panels are built in the
 * initialiser list from the same processor. The mute attachment is made before the button is set
 * up, so its first caption already matches the parameter. The upper parts sit at fixed positions
 * from the top and the foot at offsets up from the bottom edge.
 */
#include "GUI/SidebarComponent.h"

#include "GUI/LookAndFeel.h"

#include <BinaryData.h>

namespace GUI
{
namespace
{
const juce::String outMuteParamID { "outMute" };
const juce::String muteText { "Mute Output" };
const juce::String unmuteText { "Unmute" };

constexpr int timerHz = 30;
constexpr float headingFontHeight = 18.0f;
const juce::Colour& sidebarBackground = MyColours::backgroundColourVeryDark;
const juce::Colour& muteOffColour = MyColours::backgroundColour;

// Meter colours by level in dB.
constexpr float clipLevel = 0.0f;
constexpr float hotLevel = -3.0f;
constexpr float warmLevel = -6.0f;

// Layout, from the top down and from the foot up.
const juce::Rectangle<int> aboutBounds { 0, 170, 250, 20 };
const juce::Rectangle<int> presetBounds { 0, 185, 250, 150 };
constexpr int logoInset = 5;
constexpr int logoTop = 15;
constexpr int logoHeight = 150;
constexpr int settingsTop = 300;
constexpr int footHeight = 270;
constexpr int scrollBarRoom = 10;
constexpr int settingsHeight = 390;
constexpr int filterHeadingRise = 260;
constexpr int filterHeadingWidth = 150;
constexpr int filterHeadingHeight = 25;
constexpr int muteRightInset = 105;
const juce::Rectangle<int> muteSize { 100, 30 };
constexpr int filterRise = 225;
constexpr int filterSize = 210;
constexpr int meterRise = 215;
constexpr int leftMeterRightInset = 30;
constexpr int rightMeterRightInset = 15;
const juce::Rectangle<int> meterSize { 10, 200 };
} // namespace

SidebarComponent::SidebarComponent (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse),
      presetPanel (processor, processor.getPresetManager()),
      settingsPanel (processor),
      filterControl (processor)
{
    // Shared by every sidebar, created with the first and kept until the module unloads, so it
    // outlives every button that uses it.
    static ButtonLAF btnLnf;

    // Made before the button is given it; the button only holds the pointer, and the member order
    // keeps the context alive longer than the button.
    midiLearnContext = std::make_unique<MidiLearnContext> (processor);
    outMuteButton.setMidiLearnContext (midiLearnContext.get(), outMuteParamID);
    // Made before setUpMuteButton, whose first showMuteState reads the toggle state this
    // attachment has just set from the parameter.
    outMuteAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, outMuteParamID, outMuteButton);

    addAndMakeVisible (presetPanel);

    filterLabel.setJustificationType (juce::Justification::centredLeft);
    filterLabel.setFont (juce::FontOptions {}.withHeight (headingFontHeight).withStyle ("Bold"));
    addAndMakeVisible (filterLabel);

    // Only the sidebar's ground lies beneath the meters: opaque, a tick repaints them alone.
    for (auto* meter : { &rightMeter, &leftMeter })
    {
        meter->setBackdrop (sidebarBackground);
        addAndMakeVisible (*meter);
    }

    setUpSettingsViewport();
    addAndMakeVisible (filterControl);
    setUpMuteButton (btnLnf);

    aboutLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (aboutLabel);

    logo = juce::ImageCache::getFromMemory (BinaryData::HalvoraStudioLogo_png, BinaryData::HalvoraStudioLogo_pngSize);

    startTimerHz (timerHz);
}

SidebarComponent::~SidebarComponent()
{
    // Drops the lambda that captures this, so no click reaching the button while the sidebar's
    // members are torn down calls showMuteState.
    outMuteButton.onClick = nullptr;
}

void SidebarComponent::setUpSettingsViewport()
{
    addAndMakeVisible (settingsViewport);
    // false: the viewport does not delete the panel, which is a member of this sidebar.
    settingsViewport.setViewedComponent (&settingsPanel, false);
    // A vertical scroll bar when needed, no horizontal one, and no scrolling in either direction
    // without a bar.
    settingsViewport.setScrollBarsShown (true, false, false, false);
    settingsViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::grey);
}

void SidebarComponent::setUpMuteButton (juce::LookAndFeel& buttonLookAndFeel)
{
    showMuteState();
    outMuteButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    outMuteButton.setLookAndFeel (&buttonLookAndFeel);
    outMuteButton.setClickingTogglesState (true);
    outMuteButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::darkred);
    outMuteButton.setColour (juce::TextButton::buttonColourId, muteOffColour);
    // Runs after a click, once the attachment has written "outMute", and whenever the
    // attachment follows a change made elsewhere, so the text names what a click would do.
    outMuteButton.onClick = [this]
    { showMuteState(); };
    addAndMakeVisible (outMuteButton);
}

void SidebarComponent::showMuteState()
{
    // The caption names the action: while muted (toggle on) the button offers "Unmute".
    outMuteButton.setButtonText (outMuteButton.getToggleState() ? unmuteText : muteText);
}

void SidebarComponent::paint (juce::Graphics& g)
{
    g.fillAll (sidebarBackground);
    // The logo is fitted in proportion into a strip 150 high, 5 in from each side and 15 from the
    // top, above the about label at 170.
    g.drawImageWithin (logo,
                       logoInset,
                       logoTop,
                       getWidth() - 2 * logoInset,
                       logoHeight,
                       juce::RectanglePlacement::centred,
                       false);
}

void SidebarComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    aboutLabel.setBounds (aboutBounds);
    presetPanel.setBounds (presetBounds);
    // The settings area is what lies between y 300 and the 270-high foot: a sidebar 800 high gives
    // 230, while the panel inside is 390 high, so it scrolls.
    settingsViewport.setBounds (0, settingsTop, width, height - settingsTop - footHeight);
    // 10 narrower than the viewport, leaving room for the vertical bar.
    settingsPanel.setSize (settingsViewport.getWidth() - scrollBarRoom, settingsHeight);
    // The foot measures up from the bottom edge: heading and mute button 260 above it, the
    // 210-square filter 225 above, the 200-high meters 215 above.
    filterLabel.setBounds (0, height - filterHeadingRise, filterHeadingWidth, filterHeadingHeight);
    outMuteButton.setBounds (muteSize.withPosition (width - muteRightInset, height - filterHeadingRise));
    filterControl.setBounds (0, height - filterRise, filterSize, filterSize);
    // In a sidebar 250 wide the left meter sits at x 220 and the right at 235, each 10 wide.
    leftMeter.setBounds (meterSize.withPosition (width - leftMeterRightInset, height - meterRise));
    rightMeter.setBounds (meterSize.withPosition (width - rightMeterRightInset, height - meterRise));
}

juce::Colour SidebarComponent::meterColourFor (float levelDb)
{
    // Thresholds are checked from the loudest down: -2 dB is orange, exactly -3 dB falls to yellow
    // and exactly -6 dB to white. A NaN level fails every comparison and shows white.
    if (levelDb >= clipLevel)
        return juce::Colours::red;

    if (levelDb > hotLevel)
        return juce::Colours::orange;

    if (levelDb > warmLevel)
        return juce::Colours::yellow;

    return juce::Colours::white;
}

void SidebarComponent::showLevel (LevelMeter& meter, float levelDb)
{
    meter.setLevel (levelDb);
    meter.setColors (juce::Colours::grey, meterColourFor (levelDb));
}

void SidebarComponent::timerCallback()
{
    // Output channel 0 feeds the left meter and 1 the right.
    showLevel (leftMeter, processor.getOutputLevel (0));
    showLevel (rightMeter, processor.getOutputLevel (1));
    repaint (leftMeter.getBounds());
    repaint (rightMeter.getBounds());
}
} // namespace GUI
