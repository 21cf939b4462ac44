#pragma once

#include "GUI/LookAndFeel.h"
#include "MIDI/MidiLearnControls.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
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

    /** Paints this colour over the meter's whole rectangle before the capsule and marks the meter
        opaque, so that its repaints leave the components beneath alone. Give it the colour that
        shows beneath the meter; a transparent colour makes the meter see-through again. */
    void setBackdrop (juce::Colour newBackdrop)
    {
        backdrop = newBackdrop;
        setOpaque (backdrop.isOpaque());
    }

    void paint (juce::Graphics& g) override
    {
        if (isOpaque())
            g.fillAll (backdrop);

        auto bounds = getLocalBounds().toFloat();
        const auto radius = bounds.getWidth() / 2.0f;

        g.setColour (background);
        fillRoundedColumn (g, bounds, radius);

        const auto barHeight = juce::jmap (level, minimumLevel, fullScaleLevel, 0.0f, bounds.getHeight());

        g.setColour (foreground);
        fillRoundedColumn (g, bounds.removeFromBottom (barHeight), radius);
    }

private:
    /** Fills a rounded rectangle whose sides lie on whole pixels, as fillRoundedRectangle does:
        only its rounded ends go through a path, the rows between them are a plain rectangle. */
    static void fillRoundedColumn (juce::Graphics& g, juce::Rectangle<float> area, float radius)
    {
        const auto ends = juce::jmin (radius, area.getHeight() / 2.0f);
        const auto plainTop = static_cast<int> (std::ceil (area.getY() + ends));
        const auto plainBottom = static_cast<int> (std::floor (area.getBottom() - ends));
        const auto columns = area.getSmallestIntegerContainer();

        if (plainBottom <= plainTop)
        {
            g.fillRoundedRectangle (area, radius);
            return;
        }

        g.fillRect (columns.withTop (plainTop).withBottom (plainBottom));

        for (const auto end : { columns.withBottom (plainTop), columns.withTop (plainBottom) })
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (end);
            g.fillRoundedRectangle (area, radius);
        }
    }

    static constexpr float minimumLevel = -60.0f;
    static constexpr float fullScaleLevel = 0.0f;
    static constexpr float maximumLevel = 6.0f;

    float level = minimumLevel;
    juce::Colour background = juce::Colours::grey;
    juce::Colour foreground = juce::Colours::white;
    juce::Colour backdrop;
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
