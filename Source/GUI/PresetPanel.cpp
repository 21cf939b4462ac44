/*
 * Builds the preset panel: a bold label, a row of previous, next, save and delete buttons, and a
 * combo box listing the preset manager's presets. Button clicks and combo changes go straight to
 * the preset manager. Saving runs an asynchronous file chooser and deleting runs an asynchronous
 * confirmation, and each refreshes the list once answered. The panel also listens to the
 * processor's state tree and rebuilds the list whenever that tree is redirected.
 */
#include "GUI/PresetPanel.h"

#include "GUI/LookAndFeel.h"

namespace GUI
{
// This file's own instances: they outlive every panel, so no panel detaches them.
static MenuButtonLAF btnLnf;
static DropDownLAF dropLnf;

namespace
{
const juce::String noPresetText { "No Preset Selected" };
const juce::String saveDialogTitle { "Enter the name of the preset to save" };
const juce::String deleteTitle { "Delete Preset" };
const juce::String deleteQuestion { "Are you sure you want to delete the preset:\n\n" };
// The answer that counts as a confirmed deletion; any other result leaves the preset in place.
constexpr int deleteAnswer = 1;

constexpr float labelFontHeight = 18.0f;

constexpr int outerInset = 4;
constexpr int rowHeight = 35;
constexpr int labelWidth = 100;
constexpr int buttonSlotWidth = 60;
constexpr int controlInset = 2;
} // namespace

// The MIDI learn context is created before the buttons are configured because the previous and
// next buttons take its pointer during configuration.
PresetPanel::PresetPanel (HalvoraAudioProcessor& processorToUse, Service::PresetManager& presetManagerToUse)
    : presetManager (presetManagerToUse),
      processor (processorToUse)
{
    processor.apvts.state.addListener (this);
    midiLearnContext = std::make_unique<MidiLearnContext> (processor);

    configureButton (saveButton, "Save");
    configureButton (deleteButton, "Delete");
    configureButton (previousPresetButton, "<", "prevPreset");
    configureButton (nextPresetButton, ">", "nextPreset");

    configurePresetList();
    updatePresetList();
    configurePresetLabel();
}

// Unregisters from the tree and the buttons so that neither calls back into a destroyed panel.
PresetPanel::~PresetPanel()
{
    processor.apvts.state.removeListener (this);

    for (auto* button : std::initializer_list<juce::Button*> { &saveButton, &deleteButton, &previousPresetButton, &nextPresetButton })
        button->removeListener (this);
}

// Every button, plain or learnable, ends up here: the panel listens to it and it draws with the
// file's shared MenuButtonLAF.
void PresetPanel::configureButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.addListener (this);
    button.setLookAndFeel (&btnLnf);
    addAndMakeVisible (button);
}

// Sets the learn context and ID first; the cast then selects the plain TextButton overload instead
// of recursing into this one.
void PresetPanel::configureButton (MidiLearnTextButton& button, const juce::String& text, const juce::String& midiLearnID)
{
    button.setMidiLearnContext (midiLearnContext.get(), midiLearnID);
    configureButton (static_cast<juce::TextButton&> (button), text);
}

void PresetPanel::configurePresetList()
{
    presetList.setTextWhenNothingSelected (noPresetText);
    presetList.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    presetList.setLookAndFeel (&dropLnf);
    addAndMakeVisible (presetList);
    presetList.addListener (this);
}

void PresetPanel::configurePresetLabel()
{
    presetLabel.setJustificationType (juce::Justification::centredLeft);
    presetLabel.setFont (juce::FontOptions().withHeight (labelFontHeight).withStyle ("Bold"));
    addAndMakeVisible (presetLabel);
}

void PresetPanel::updatePresetList()
{
    // Both clearing and reselecting skip notification, so a rebuild never reaches comboBoxChanged
    // and never reloads a preset.
    presetList.clear (juce::dontSendNotification);

    const auto names = presetManager.getPresetList();
    const auto current = presetManager.getCurrentPreset();

    // Item IDs start at 1 because a ComboBox reserves 0 for no item; if the current name is
    // absent, indexOf gives -1 and the box shows noPresetText.
    presetList.addItemList (names, 1);
    presetList.setSelectedItemIndex (names.indexOf (current), juce::dontSendNotification);
}

// For a 260-pixel-wide panel the inset leaves 252 pixels: the label takes 100 of the first
// 35-pixel row, the four buttons take 60-pixel slots of the second row, each inset by 2, leaving
// 12 pixels unused, and the combo box fills the third row.
void PresetPanel::resized()
{
    auto area = getLocalBounds().reduced (outerInset);

    presetLabel.setBounds (area.removeFromTop (rowHeight).removeFromLeft (labelWidth));

    auto buttonRow = area.removeFromTop (rowHeight);

    for (auto* button : std::initializer_list<juce::Button*> { &previousPresetButton, &nextPresetButton, &saveButton, &deleteButton })
        button->setBounds (buttonRow.removeFromLeft (buttonSlotWidth).reduced (controlInset));

    presetList.setBounds (area.removeFromTop (rowHeight).reduced (controlInset));
}

void PresetPanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        startSave();
    else if (button == &deleteButton)
        startDelete();
    else if (button == &previousPresetButton)
        presetManager.loadPreviousPreset();
    else if (button == &nextPresetButton)
        presetManager.loadNextPreset();
}

// Opens the native dialog in the preset manager's default folder, filtered to the preset
// extension.
void PresetPanel::startSave()
{
    // Replacing the chooser ends a dialog that is still open, without its answer.
    fileChooser = std::make_unique<juce::FileChooser> (saveDialogTitle,
                                                       Service::PresetManager::defaultPresetDirectory,
                                                       "*" + Service::PresetManager::presetFileExtension,
                                                       true,
                                                       false,
                                                       nullptr);
    launchSaveDialog (*fileChooser);
}

void PresetPanel::launchSaveDialog (juce::FileChooser& chooser)
{
    // The chooser belongs to the panel and never answers once destroyed, so this stays valid.
    chooser.launchAsync (saveDialogFlags, [this] (const juce::FileChooser& answered)
                         { saveChosenFile (answered.getResult()); });
}

// A chosen file named Bass followed by the extension gives Bass; a name returned without the
// extension is kept whole, dots included.
juce::String PresetPanel::presetNameFor (const juce::File& chosenFile)
{
    const auto& extension = Service::PresetManager::presetFileExtension;
    const auto fileName = chosenFile.getFileName();

    // A name typed with dots of its own ("Live.v2") may come back without the extension.
    if (fileName.endsWithIgnoreCase (extension))
        return fileName.dropLastCharacters (extension.length());

    return fileName;
}

// Refreshing picks up the new name and selects whichever preset the manager now reports as
// current.
void PresetPanel::saveChosenFile (const juce::File& chosenFile)
{
    presetManager.savePreset (presetNameFor (chosenFile));
    updatePresetList();
}

// Returns when the manager reports no current preset, so the dialog never names an empty preset.
void PresetPanel::startDelete()
{
    const auto name = presetManager.getCurrentPreset();

    if (name.isEmpty())
        return;

    showDeleteConfirmation (deleteConfirmationOptions (name), deleteConfirmationAnswer (name));
}

juce::MessageBoxOptions PresetPanel::deleteConfirmationOptions (const juce::String& presetName)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle (deleteTitle)
        .withMessage (deleteQuestion + presetName + "?")
        .withButton ("Delete")
        .withButton ("Cancel");
}

// Captures the name by value and the panel through a SafePointer, so a late answer deletes the
// preset that was shown and touches no destroyed panel.
std::function<void (int)> PresetPanel::deleteConfirmationAnswer (const juce::String& presetName)
{
    return [safePanel = juce::Component::SafePointer<PresetPanel> (this), presetName] (int result)
    {
        if (safePanel == nullptr || result != deleteAnswer)
            return;

        safePanel->presetManager.deletePreset (presetName);
        safePanel->updatePresetList();
    };
}

// Returns at once; the answer arrives later through onAnswer.
void PresetPanel::showDeleteConfirmation (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer)
{
    juce::AlertWindow::showAsync (options, std::move (onAnswer));
}

// Only user changes reach this, because updatePresetList selects without notification.
void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &presetList)
        presetManager.loadPreset (presetList.getItemText (presetList.getSelectedItemIndex()));
}

// A redirect replaces the whole state tree, so the list and its selection are rebuilt from the
// manager.
void PresetPanel::valueTreeRedirected (juce::ValueTree&)
{
    updatePresetList();
}
} // namespace GUI
