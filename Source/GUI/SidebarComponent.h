#pragma once

#include "GUI/ChCtrl.h"
#include "GUI/FilterControl.h"
#include "GUI/PresetPanel.h"
#include "GUI/Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace GUI
{
/** The column beside the tabs: logo, version, presets, the scrolling settings, and at its foot
    the filter section, the output mute and the meters of output channels 0 and 1. */
class SidebarComponent : public juce::Component, public juce::Timer
{
public:
    explicit SidebarComponent (HalvoraAudioProcessor& processorToUse);
    ~SidebarComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** A meter's bar colour for an output level in dB: red from 0 dB, orange above -3 dB,
        yellow above -6 dB, white below. */
    static juce::Colour meterColourFor (float levelDb);

private:
    void setUpSettingsViewport();
    void setUpMuteButton (juce::LookAndFeel& buttonLookAndFeel);
    void showMuteState();
    static void showLevel (LevelMeter& meter, float levelDb);

    HalvoraAudioProcessor& processor;
    std::unique_ptr<MidiLearnContext> midiLearnContext;
    PresetPanel presetPanel;
    SettingsPanel settingsPanel;
    juce::Viewport settingsViewport;
    juce::Label aboutLabel { "aboutLabel", "Plugin Version: 1.1.4" };
    juce::Image logo;
    juce::Label filterLabel { "filterLabel", "Filter" };
    FilterControl filterControl;
    MidiLearnTextButton outMuteButton;
    LevelMeter leftMeter;
    LevelMeter rightMeter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> outMuteAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarComponent)
};
} // namespace GUI
