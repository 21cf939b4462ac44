/*
 * Declares the settings panel, whose controls and attachments are plain members built and bound by
 * its constructor, with a layout fixed in resized.
 */
#pragma once

#include "MIDI/MidiLearnControls.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace GUI
{
/** The sidebar's global settings: the pickup grid, the control and output modes and three
    switches, each bound to its parameter, above a logo strip. */
class SettingsPanel : public juce::Component
{
public:
    explicit SettingsPanel (HalvoraAudioProcessor& processorToUse);
    ~SettingsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void setUpHeading();
    void setUpComboBox (juce::ComboBox& box, const juce::StringArray& items, int initialID);
    void setUpToggle (juce::ToggleButton& toggle, const juce::String& text);
    void attachControls();

    HalvoraAudioProcessor& processor;
    // Owned here and lent to the MIDI-learn toggles; declared before them, so it is destroyed
    // after them.
    std::unique_ptr<MidiLearnContext> midiLearnContext;

    juce::Label settingsLabel { "settingsLabel", "Settings" };
    juce::Label numStringsLabel { "numStringsLabel", "Number of Strings:" };
    juce::ComboBox numStringsBox;
    juce::Label numRowsLabel { "numRowsLabel", "Number of Pickup Rows:" };
    juce::ComboBox numRowsBox;
    juce::Label controlModeLabel { "controlModeLabel", "Control Mode:" };
    juce::ComboBox controlModeBox;
    juce::Label outputModeLabel { "outputModeLabel", "Output Mode:" };
    juce::ComboBox outputModeBox;
    MidiLearnToggleButton blendModeToggle;
    MidiLearnToggleButton volumeCompToggle;
    MidiLearnToggleButton denoiseToggle;
    // Loaded once from the embedded data and drawn by paint.
    juce::Image logo;

    // Declared after every control, so the attachments are destroyed first, while the boxes and
    // toggles they refer to still exist.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> numStringsAttachment, numRowsAttachment,
        controlModeAttachment, outputModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> blendModeAttachment, volumeCompAttachment,
        denoiseAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
} // namespace GUI
