#pragma once

#include "ChildAccess.h"
#include "GUI/ChCtrl.h"

namespace EditorTest
{
/** A strip's children, reached through their stacking order, so that reaching them checks the
    order too: a child of another type there throws. */
struct ChannelStripParts : EditorTest::PartsOf<GUI::ChCtrl>
{
    using PartsOf::PartsOf;

    MidiLearnSlider& volumeSlider() const { return child<MidiLearnSlider> (0); }
    juce::Label& volumeLabel() const { return child<juce::Label> (1); }
    MidiLearnSlider& delaySlider() const { return child<MidiLearnSlider> (2); }
    juce::Label& delayLabel() const { return child<juce::Label> (3); }
    MidiLearnSlider& panSlider() const { return child<MidiLearnSlider> (4); }
    juce::Label& panLabelL() const { return child<juce::Label> (5); }
    juce::Label& panLabelR() const { return child<juce::Label> (6); }
    MidiLearnTextButton& muteButton() const { return child<MidiLearnTextButton> (7); }
    MidiLearnToggleButton& invertButton() const { return child<MidiLearnToggleButton> (8); }
    juce::Label& invLabel() const { return child<juce::Label> (9); }
    GUI::LevelMeter& meter() const { return child<GUI::LevelMeter> (10); }

    static constexpr int numChildren = 11;
};
} // namespace EditorTest
