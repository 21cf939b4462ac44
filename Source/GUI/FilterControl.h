#pragma once

#include "GUI/LookAndFeel.h"
#include "MIDI/MidiLearnControls.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace GUI
{
/** The sidebar's filter controls: vertical sliders for the high-pass and low-pass cut-offs, the
    low-pass Q and the output volume, each under a short label and learnable by MIDI. The
    values live only in the parameters. */
class FilterControl : public juce::Component
{
public:
    explicit FilterControl (HalvoraAudioProcessor& processorToUse);
    ~FilterControl() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void setupSlider (MidiLearnSlider& slider, juce::Label& label);

    HalvoraAudioProcessor& processor;
    std::unique_ptr<MidiLearnContext> midiLearnContext;

    MidiLearnSlider lpSlider;
    juce::Label lpLabel;
    MidiLearnSlider hpSlider;
    juce::Label hpLabel;
    MidiLearnSlider qSlider;
    juce::Label qLabel;
    MidiLearnSlider outVolSlider;
    juce::Label outVolLabel;

    // Declared after the sliders so that they let go of them first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lpAttachment, hpAttachment, qAttachment,
        outVolAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterControl)
};
} // namespace GUI
