#pragma once

#include "GUI/LookAndFeel.h"
#include "MIDI/MidiLearnControls.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace GUI
{
/** A vertical bar of a level in dB, from -60 dB (empty) to 0 dB (full). Its owner sets the
    level and colours and repaints it. */
class LevelMeter : public juce::Component
{
public:
    LevelMeter() = default;
    ~LevelMeter() override = default;

    void setLevel (float newLevel) { level = juce::jlimit (minimumLevel, maximumLevel, newLevel); }

    void setColors (juce::Colour newBackground, juce::Colour newForeground)
    {
        background = newBackground;
        foreground = newForeground;
    }

    void paint (juce::Graphics& g) override
    {
        auto bounds = getLocalBounds().toFloat();
        const auto radius = bounds.getWidth() / 2.0f;

        g.setColour (background);
        g.fillRoundedRectangle (bounds, radius);

        const auto barHeight = juce::jmap (level, minimumLevel, fullScaleLevel, 0.0f, bounds.getHeight());

        g.setColour (foreground);
        g.fillRoundedRectangle (bounds.removeFromBottom (barHeight), radius);
    }

private:
    static constexpr float minimumLevel = -60.0f;
    static constexpr float fullScaleLevel = 0.0f;
    static constexpr float maximumLevel = 6.0f;

    float level = minimumLevel;
    juce::Colour background = juce::Colours::grey;
    juce::Colour foreground = juce::Colours::white;
};

/** One channel strip of the manual tab: volume, delay and pan of one internal channel, its mute
    button (which also names the channel), a polarity-invert toggle and the channel's input
    meter. The mute state decides the whole strip's look. */
class ChCtrl : public juce::Component, public juce::Timer
{
public:
    ChCtrl (HalvoraAudioProcessor& processorToUse, int channelIndexToUse);
    ~ChCtrl() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Applies the look of a muted or an active strip and the toggle state of its mute button,
        without telling the button's attachment. */
    void updateUIFromMute (bool muted);

private:
    juce::String channelName() const;
    juce::String muteButtonText (bool muted) const;
    void attachControls();
    void setUpSliders (juce::LookAndFeel& rotaryLookAndFeel);
    void setUpLabels();
    void setUpMuteButton (juce::LookAndFeel& buttonLookAndFeel);
    void addChildren();
    void onMuteButtonClicked();

    int channelIndex;
    std::array<juce::String, 8> rowNames { "A", "B", "C", "D", "E", "F", "G", "H" };
    int stringCount = 8;
    HalvoraAudioProcessor& processor;
    std::unique_ptr<MidiLearnContext> midiLearnContext;

    MidiLearnSlider volumeSlider;
    juce::Label volumeLabel;
    MidiLearnSlider delaySlider;
    juce::Label delayLabel;
    MidiLearnSlider panSlider;
    juce::Label panLabelL;
    juce::Label panLabelR;
    MidiLearnTextButton muteButton;
    MidiLearnToggleButton invertButton;
    juce::Label invLabel;
    juce::Colour stripColour = MyColours::backgroundColour;
    LevelMeter meter;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment, delayAttachment, panAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment, invertAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChCtrl)
};
} // namespace GUI
