#pragma once

#include "GUI/ChCtrl.h"

#include <memory>

namespace GUI
{
/** One column of the virtual pickup tab: position, volume and pan of one string, the position
    shown on a row scale from 1 to the row count, and the input meter of the lower of the two
    rows that the position blends. */
class VirtualCtrl : public juce::Component, public juce::Timer
{
public:
    VirtualCtrl (HalvoraAudioProcessor& processorToUse, int stringIndexToUse);
    ~VirtualCtrl() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Public because the tab links the columns' positions: it reads, sets, enables and
        colours it. */
    MidiLearnSlider positionSlider;

private:
    void setUpStringLabel();
    void setUpPositionSlider();
    void setUpVolumeSlider();
    void setUpPanSlider();
    void attachSliders();
    void showPositionOnRowScale();
    juce::String positionText (double position) const;
    double positionFromText (const juce::String& text) const;
    int meteredChannel() const;

    int stringIndex;
    int rowCount = 8;
    HalvoraAudioProcessor& processor;
    std::unique_ptr<MidiLearnContext> midiLearnContext;

    juce::Label stringLabel;
    juce::Label volumeLabel;
    MidiLearnSlider volumeSlider;
    juce::Label panLabel;
    MidiLearnSlider panSlider;
    LevelMeter meter;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment, positionAttachment, panAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualCtrl)
};
} // namespace GUI
