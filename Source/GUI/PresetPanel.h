#pragma once

#include "MIDI/MidiLearnControls.h"
#include "PluginProcessor.h"
#include "Service/PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace GUI
{
/** The sidebar's preset row: a heading, step, save and delete buttons and the list of presets
    with the current one selected. Every action goes to the preset service; the list follows
    the state tree whenever it is replaced. */
class PresetPanel : public juce::Component,
                    private juce::Button::Listener,
                    private juce::ComboBox::Listener,
                    private juce::ValueTree::Listener
{
public:
    PresetPanel (HalvoraAudioProcessor& processorToUse, Service::PresetManager& presetManagerToUse);
    ~PresetPanel() override;

    void resized() override;

    /** Refills the list from the preset service and selects the current preset, without
        loading anything. */
    void updatePresetList();

    /** The save dialog: it lists the existing presets and asks before one is overwritten. */
    static constexpr int saveDialogFlags = juce::FileBrowserComponent::saveMode
                                           | juce::FileBrowserComponent::canSelectFiles
                                           | juce::FileBrowserComponent::warnAboutOverwriting;

    /** The preset name a chosen file stands for: its name as typed, less a trailing extension. */
    static juce::String presetNameFor (const juce::File& chosenFile);

    /** What the save dialog's answer does: saves under the chosen file's name, whatever
        folder was chosen, and refreshes the list. An empty file (a cancelled dialog) saves
        nothing. */
    void saveChosenFile (const juce::File& chosenFile);

    /** The delete confirmation for this preset, and what its answer does: 1 ("Delete") deletes
        the preset and refreshes the list, anything else nothing. The answer is ignored once the
        panel is gone. */
    static juce::MessageBoxOptions deleteConfirmationOptions (const juce::String& presetName);
    std::function<void (int)> deleteConfirmationAnswer (const juce::String& presetName);

protected:
    /** The two steps that show something to the user and answer later. */
    virtual void launchSaveDialog (juce::FileChooser& chooser);
    virtual void showDeleteConfirmation (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer);

private:
    void configureButton (juce::TextButton& button, const juce::String& text);
    void configureButton (MidiLearnTextButton& button, const juce::String& text, const juce::String& midiLearnID);
    void configurePresetList();
    void configurePresetLabel();

    void startSave();
    void startDelete();

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    Service::PresetManager& presetManager;
    HalvoraAudioProcessor& processor;
    std::unique_ptr<MidiLearnContext> midiLearnContext;

    juce::TextButton saveButton;
    juce::TextButton deleteButton;
    MidiLearnTextButton previousPresetButton;
    MidiLearnTextButton nextPresetButton;
    juce::ComboBox presetList;
    juce::Label presetLabel { "presetLabel", "Presets" };

    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace GUI
