/*
 * Tests the preset panel against the real preset service, on a panel that records save dialogs and
 * delete confirmations instead of showing them. Each test gets a fresh processor over an emptied
 * preset folder. Most tests save presets and set the current name before makePanel, so the panel
 * starts from that state. The panel's children are reached by stacking index. Buttons are clicked
 * with triggerClick plus a message pump, recorded confirmation callbacks are called directly with
 * an answer, and the list's items are compared with the service's own list.
 */
#include "ChildAccess.h"
#include "GUI/LookAndFeel.h"
#include "GUI/PresetPanel.h"
#include "MouseEventHelpers.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// The save dialog and the delete confirmation need a display: a recording panel takes their
// place, and the tests answer them through the panel's own answer handlers.

using Service::PresetManager;

namespace
{
// The layout test's rectangles follow from this width: the list starts at x 6 and is 238 wide,
// ending at 244, which leaves the same 6 px margin on the right.
constexpr int panelWidth = 250;
constexpr int panelHeight = 150;

const juce::File& presetFolder() { return PresetManager::defaultPresetDirectory; }

// For example "Alpha" gives the file Alpha plus the preset extension, directly inside the preset
// folder.
juce::File presetFile (const juce::String& name) { return presetFolder().getChildFile (name + PresetManager::presetFileExtension); }

// Every test writes and deletes presets: the folder must lie in the throw-away HOME that the
// test launcher made.
bool presetFolderIsInTestHome()
{
    // An unset HOME gives an empty path, which equals juce::File() and fails the first condition.
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));

    // All three must hold: HOME is set, HOME lies under the temporary directory, and the preset
    // folder lies under HOME. Otherwise SetUp would recursively delete a real folder.
    return home != juce::File()
           && home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory))
           && presetFolder().isAChildOf (home);
}

// The panel with its two display-bound steps overridden, so that tests can count and answer them
// without a window.
class RecordingPresetPanel : public GUI::PresetPanel
{
public:
    using GUI::PresetPanel::PresetPanel;

    // One delete confirmation as the panel asked for it: what the box would show, and the callback
    // that the box's answer would reach.
    struct Confirmation
    {
        juce::MessageBoxOptions options;
        // Tests call this with 1 to confirm and 0 to cancel, as the box would report it.
        std::function<void (int)> onAnswer;
    };

    int saveDialogsLaunched = 0;
    std::vector<Confirmation> confirmations;

protected:
    // Only counts the launch. The chooser is never shown, and tests feed a chosen file through
    // saveChosenFile themselves.
    void launchSaveDialog (juce::FileChooser&) override { ++saveDialogsLaunched; }

    void showDeleteConfirmation (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer) override
    {
        // The callback is moved into the record, so it outlives this call and can be invoked
        // later, even after the panel is gone.
        confirmations.push_back ({ options, std::move (onAnswer) });
    }
};

/** The panel's children, reached through their stacking order, so that reaching them checks
    the order too. */
struct PresetPanelParts : EditorTest::PartsOf<GUI::PresetPanel>
{
    using PartsOf::PartsOf;

    // Indices 0 to 5 are the stacking order the panel must keep. The first test also checks the
    // count, so an extra child shows up too.
    juce::TextButton& saveButton() const { return child<juce::TextButton> (0); }
    juce::TextButton& deleteButton() const { return child<juce::TextButton> (1); }
    MidiLearnTextButton& previousButton() const { return child<MidiLearnTextButton> (2); }
    MidiLearnTextButton& nextButton() const { return child<MidiLearnTextButton> (3); }
    juce::ComboBox& presetList() const { return child<juce::ComboBox> (4); }
    juce::Label& presetLabel() const { return child<juce::Label> (5); }

    static constexpr int numChildren = 6;
};

// Joins the item texts with commas, for example "Alpha,Beta", so the result compares directly with
// listed().
std::string itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;

    for (int i = 0; i < box.getNumItems(); ++i)
    {
        // Item ids must run 1, 2, 3, …, because a ComboBox uses id 0 for "nothing selected".
        EXPECT_EQ (box.getItemId (i), i + 1);
        items.add (box.getItemText (i));
    }

    return items.joinIntoString (",").toStdString();
}

class PresetPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Checked before anything is deleted: if the check fails, the recursive delete below never
        // runs.
        ASSERT_TRUE (presetFolderIsInTestHome()) << presetFolder().getFullPathName();

        // Tests may share one process (and so one HOME) when run outside ctest.
        presetFolder().deleteRecursively();
        // Created after the wipe, so the new processor's preset manager starts from an empty
        // folder.
        processor = std::make_unique<HalvoraAudioProcessor>();
    }

    PresetManager& presets() { return processor->getPresetManager(); }

    // Replaces any earlier panel, destroying it. Tests that loop over cases rely on this to build
    // a fresh panel each case. The recording type is returned so the counts can be read.
    RecordingPresetPanel& makePanel()
    {
        panel = std::make_unique<RecordingPresetPanel> (*processor, presets());
        panel->setBounds (0, 0, panelWidth, panelHeight);
        return *panel;
    }

    PresetPanelParts parts() { return PresetPanelParts (*panel); }

    /** The service's names in its own order, as the list must hold them. */
    std::string listed() { return presets().getPresetList().joinIntoString (",").toStdString(); }

    /** Saves presets under these names and leaves none current. */
    void savePresets (const juce::StringArray& names)
    {
        for (const auto& name : names)
            presets().savePreset (name);

        // Clears the name after saving, whatever saving made current, so tests start with no
        // current preset unless they load one.
        makeNoPresetCurrent();
    }

    // An empty preset name is how the state says no preset is current. The step test's position -1
    // sets it the same way.
    void makeNoPresetCurrent() { processor->apvts.state.setProperty (PresetManager::presetNameProperty, "", nullptr); }

    /** Clicks as the framework does, and delivers the click. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts the click, so the message pump is what actually runs the
        // button's handler before the test checks.
        button.triggerClick();
        pumpMessages();
    }

    /** What the list shows: its text, or the placeholder it draws while nothing is selected. */
    juce::String shownText()
    {
        auto& list = parts().presetList();
        // With selected id 0 the box draws its placeholder text rather than getText, so this
        // reports what a user would see.
        return list.getSelectedId() == 0 ? list.getTextWhenNothingSelected() : list.getText();
    }

    std::unique_ptr<HalvoraAudioProcessor> processor;
    std::unique_ptr<RecordingPresetPanel> panel;
};
} // namespace

TEST_F (PresetPanelTest, StacksItsChildrenInOrderWithTheirTextsAndLooks)
{
    makePanel();
    const auto p = parts();
    ASSERT_EQ (panel->getNumChildComponents(), PresetPanelParts::numChildren);

    juce::TextButton* buttons[] = { &p.saveButton(), &p.deleteButton(), &p.previousButton(), &p.nextButton() };
    const char* texts[] = { "Save", "Delete", "<", ">" };

    for (size_t i = 0; i < std::size (buttons); ++i)
    {
        SCOPED_TRACE (texts[i]);
        EXPECT_EQ (buttons[i]->getButtonText(), texts[i]);
        EXPECT_NE (dynamic_cast<GUI::MenuButtonLAF*> (&buttons[i]->getLookAndFeel()), nullptr);
        // The same look-and-feel object is expected on all four buttons, not four equal copies.
        EXPECT_EQ (&buttons[i]->getLookAndFeel(), &buttons[0]->getLookAndFeel()) << "one instance serves the panel";
        EXPECT_EQ (buttons[i]->getMouseCursor(), juce::MouseCursor::PointingHandCursor);
    }

    EXPECT_EQ (p.previousButton().midiLearnID, "prevPreset");
    EXPECT_EQ (p.nextButton().midiLearnID, "nextPreset");
    ASSERT_NE (p.previousButton().midiLearnContext, nullptr);
    EXPECT_EQ (p.previousButton().midiLearnContext, p.nextButton().midiLearnContext);

    auto& list = p.presetList();
    EXPECT_TRUE (list.getName().isEmpty());
    EXPECT_EQ (list.getTextWhenNothingSelected(), "No Preset Selected");
    EXPECT_EQ (list.getMouseCursor(), juce::MouseCursor::PointingHandCursor);
    EXPECT_NE (dynamic_cast<GUI::DropDownLAF*> (&list.getLookAndFeel()), nullptr);

    auto& label = p.presetLabel();
    EXPECT_EQ (label.getName(), "presetLabel");
    EXPECT_EQ (label.getText(), "Presets");
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 18.0f);
    EXPECT_TRUE (label.getFont().isBold());

    for (auto* child : panel->getChildren())
        EXPECT_TRUE (child->isVisible());
}

TEST_F (PresetPanelTest, LaysOutThreeRowsInTheSidebarsBounds)
{
    makePanel();
    const auto p = parts();

    // The step, save and delete buttons are each 56 wide with a 4 px gap between them, so they
    // start at x 6, 66, 126 and 186.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &p.presetLabel(), { 4, 4, 100, 35 } },
        { &p.previousButton(), { 6, 41, 56, 31 } },
        { &p.nextButton(), { 66, 41, 56, 31 } },
        { &p.saveButton(), { 126, 41, 56, 31 } },
        { &p.deleteButton(), { 186, 41, 56, 31 } },
        { &p.presetList(), { 6, 76, 238, 31 } },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (cases[i].first->getBounds(), cases[i].second) << "child " << i;
}

TEST_F (PresetPanelTest, ListsThePresetsAndSelectsOnlyAListedCurrentOne)
{
    struct Case
    {
        const char* name;
        juce::StringArray files;
        const char* current;
        const char* shown;
    };

    // Case matters: "beta" does not select "Beta". A current name with no file behind it also
    // leaves the placeholder shown.
    const Case cases[] = {
        { "no files", {}, "", "No Preset Selected" },
        { "none current", { "Alpha", "Beta" }, "", "No Preset Selected" },
        { "current listed", { "Alpha", "Beta" }, "Beta", "Beta" },
        { "case differs", { "Alpha", "Beta" }, "beta", "No Preset Selected" },
        { "file gone", { "Alpha" }, "Gone", "No Preset Selected" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty folder, so presets saved in earlier cases do not show up
        // in its list.
        presetFolder().deleteRecursively();
        presetFolder().createDirectory();
        savePresets (c.files);
        processor->apvts.state.setProperty (PresetManager::presetNameProperty, c.current, nullptr);

        makePanel();
        EXPECT_EQ (itemsOf (parts().presetList()), listed());
        EXPECT_EQ (parts().presetList().getNumItems(), c.files.size());
        EXPECT_EQ (shownText().toStdString(), c.shown);
    }
}

TEST_F (PresetPanelTest, StepButtonsWrapAroundAndTheListFollows)
{
    // Positions in the service's list; -1 for no current preset.
    struct Case
    {
        int current;
        bool next;
        int loaded;
    };

    // The wrap rule: with no current preset, "<" loads the last preset (2) and ">" loads the first
    // (0). From the ends, 0 "<" gives 2 and 2 ">" gives 0.
    const Case cases[] = {
        { -1, false, 2 },
        { -1, true, 0 },
        { 0, false, 2 },
        { 2, true, 0 },
        { 0, true, 1 },
        { 1, false, 0 },
    };

    savePresets ({ "Alpha", "Beta", "Gamma" });
    makePanel();
    const auto names = presets().getPresetList();
    ASSERT_EQ (names.size(), 3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + (c.next ? " >" : " <"));
        // The current name is written straight into the state, so each case starts at its own
        // position no matter what the previous click loaded.
        processor->apvts.state.setProperty (PresetManager::presetNameProperty, c.current < 0 ? juce::String() : names[c.current], nullptr);

        click (c.next ? parts().nextButton() : parts().previousButton());
        EXPECT_EQ (presets().getCurrentPreset(), names[c.loaded]);
        EXPECT_EQ (shownText(), names[c.loaded]);
    }
}

TEST_F (PresetPanelTest, StepButtonsWithoutPresetsChangeNothing)
{
    makePanel();

    // With an empty folder, both steps must leave the name empty and the list empty.
    for (auto* button : { &parts().previousButton(), &parts().nextButton() })
    {
        click (*button);
        EXPECT_TRUE (presets().getCurrentPreset().isEmpty());
        EXPECT_EQ (parts().presetList().getNumItems(), 0);
        EXPECT_EQ (shownText().toStdString(), "No Preset Selected");
    }
}

TEST_F (PresetPanelTest, ARightPressOnAStepButtonDoesNotStep)
{
    savePresets ({ "Alpha", "Beta" });
    makePanel();

    for (auto* button : { &parts().previousButton(), &parts().nextButton() })
    {
        // Without a context the press opens no menu (none can show here); it must not step either.
        button->setMidiLearnContext (nullptr, button->midiLearnID);
        // mouseDown is called directly with a framework-style right press, because no window
        // exists for a real one.
        button->mouseDown (EditorTest::pressOn (*button, juce::ModifierKeys::rightButtonModifier));
        pumpMessages();
        EXPECT_TRUE (presets().getCurrentPreset().isEmpty());
    }
}

TEST_F (PresetPanelTest, SaveOpensADialogEachClickAndItsAnswerSavesIntoThePresetFolder)
{
    savePresets ({ "Alpha" });
    auto& recording = makePanel();

    click (parts().saveButton());
    click (parts().saveButton());
    EXPECT_EQ (recording.saveDialogsLaunched, 2);

    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Elsewhere.preset");
    // A file chosen outside the preset folder is saved by name into the preset folder. Nothing is
    // written where the file was chosen.
    panel->saveChosenFile (elsewhere);

    EXPECT_TRUE (presetFile ("Elsewhere").existsAsFile());
    EXPECT_FALSE (elsewhere.exists());
    EXPECT_EQ (presets().getCurrentPreset(), "Elsewhere");
    EXPECT_EQ (presets().getPresetList().size(), 2);
    EXPECT_EQ (itemsOf (parts().presetList()), listed());
    EXPECT_EQ (shownText().toStdString(), "Elsewhere");
}

TEST_F (PresetPanelTest, ACancelledSaveDialogSavesNothing)
{
    savePresets ({ "Alpha" });
    makePanel();

    // An empty file is how a cancelled chooser reports itself, and the panel must not treat it as
    // a name.
    panel->saveChosenFile (juce::File());

    EXPECT_EQ (presets().getPresetList(), juce::StringArray ("Alpha"));
    EXPECT_EQ (itemsOf (parts().presetList()), "Alpha");
    EXPECT_EQ (shownText().toStdString(), "No Preset Selected");
}

TEST (PresetPanelSaveDialog, ListsTheFilesAndAsksBeforeOverwritingOne)
{
    using Browser = juce::FileBrowserComponent;
    constexpr auto flags = GUI::PresetPanel::saveDialogFlags;

    // The flags must ask for a save browser that warns before overwriting an existing file.
    EXPECT_NE (flags & Browser::saveMode, 0);
    EXPECT_NE (flags & Browser::warnAboutOverwriting, 0);
    // The framework's own browser needs something to select, and one file to save to.
    EXPECT_NE (flags & Browser::canSelectFiles, 0);
    EXPECT_EQ (flags & (Browser::openMode | Browser::canSelectDirectories | Browser::canSelectMultipleItems), 0);
}

TEST (PresetPanelSaveDialog, TakesTheNameAsTypedLessOnlyAPresetExtension)
{
    const auto folder = Service::PresetManager::defaultPresetDirectory;

    struct Case
    {
        const char* fileName;
        const char* presetName;
    };

    // Only a trailing ".preset" is removed, in any letter case. Other dots are part of the name,
    // so "Live.preset.txt" stays whole.
    for (const auto& c : { Case { "Live.preset", "Live" },
                           Case { "Live.v2", "Live.v2" },
                           Case { "Live.v2.preset", "Live.v2" },
                           Case { "Live.PRESET", "Live" },
                           Case { "Live.preset.txt", "Live.preset.txt" },
                           Case { "Live", "Live" } })
        EXPECT_EQ (GUI::PresetPanel::presetNameFor (folder.getChildFile (c.fileName)), c.presetName) << c.fileName;

    EXPECT_TRUE (GUI::PresetPanel::presetNameFor (juce::File()).isEmpty());
}

TEST_F (PresetPanelTest, ANameWithADotSavesBesideThePresetOfItsStem)
{
    savePresets ({ "Live" });
    const auto before = presetFile ("Live").loadFileAsString();
    makePanel();

    // The name "Live.v2" must not be reduced to "Live", which would overwrite the existing Live
    // preset.
    panel->saveChosenFile (Service::PresetManager::defaultPresetDirectory.getChildFile ("Live.v2"));

    EXPECT_TRUE (presetFile ("Live.v2").existsAsFile());
    EXPECT_EQ (presetFile ("Live").loadFileAsString(), before);
    EXPECT_EQ (presets().getCurrentPreset(), "Live.v2");
}

TEST_F (PresetPanelTest, DeleteWithoutACurrentPresetAsksNothing)
{
    savePresets ({ "Alpha" });
    auto& recording = makePanel();

    // With no current preset there is nothing to name in a confirmation, so none is asked for.
    click (parts().deleteButton());

    EXPECT_TRUE (recording.confirmations.empty());
    EXPECT_TRUE (presetFile ("Alpha").existsAsFile());
}

TEST_F (PresetPanelTest, DeleteAsksAboutTheCurrentPresetAndOnlyDeleteDeletesIt)
{
    savePresets ({ "Alpha", "Beta" });
    presets().loadPreset ("Beta");
    auto& recording = makePanel();

    click (parts().deleteButton());
    ASSERT_EQ (recording.confirmations.size(), 1u);

    const auto& options = recording.confirmations[0].options;
    EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (options.getTitle(), "Delete Preset");
    EXPECT_EQ (options.getMessage(), "Are you sure you want to delete the preset:\n\nBeta?");
    ASSERT_EQ (options.getNumButtons(), 2);
    EXPECT_EQ (options.getButtonText (0), "Delete");
    EXPECT_EQ (options.getButtonText (1), "Cancel");

    // The name is the one taken when the box opened, not whatever is current at the answer.
    presets().loadPreset ("Alpha");
    const auto& answer = recording.confirmations[0].onAnswer;

    // Answers follow JUCE's numbering for a two-button box: the first button (Delete) reports 1,
    // while the second button and closing the box report 0.
    answer (0);
    EXPECT_TRUE (presetFile ("Beta").existsAsFile()) << "Cancel or closing the box keeps the file";

    answer (1);
    EXPECT_FALSE (presetFile ("Beta").exists());
    EXPECT_EQ (itemsOf (parts().presetList()), "Alpha");
}

TEST_F (PresetPanelTest, ConfirmingTheCurrentPresetsDeletionLeavesNothingSelected)
{
    savePresets ({ "Alpha", "Beta" });
    presets().loadPreset ("Alpha");
    makePanel();

    // The returned answer handler is called at once with 1, as if Delete had been pressed, without
    // a box.
    panel->deleteConfirmationAnswer ("Alpha") (1);

    EXPECT_FALSE (presetFile ("Alpha").exists());
    EXPECT_EQ (itemsOf (parts().presetList()), "Beta");
    EXPECT_EQ (shownText().toStdString(), "No Preset Selected");
}

TEST_F (PresetPanelTest, AConfirmationAnsweredAfterThePanelIsGoneDoesNothing)
{
    savePresets ({ "Alpha" });
    makePanel();
    // The handler is taken while the panel exists and called after the panel is destroyed. It must
    // neither delete the file nor touch the gone panel.
    const auto answer = panel->deleteConfirmationAnswer ("Alpha");

    panel.reset();
    answer (1);

    EXPECT_TRUE (presetFile ("Alpha").existsAsFile());
}

TEST_F (PresetPanelTest, ChoosingAnEntryLoadsItAndAFailedLoadKeepsTheChoiceShown)
{
    savePresets ({ "Alpha", "Beta" });
    // A file with the preset extension but bad contents is listed, yet loading it fails.
    ASSERT_TRUE (presetFile ("Broken").replaceWithText ("not a preset"));
    presets().loadPreset ("Alpha");
    makePanel();
    auto& list = parts().presetList();
    ASSERT_EQ (itemsOf (list), listed());

    list.setSelectedItemIndex (presets().getPresetList().indexOf ("Beta"), juce::sendNotificationSync);
    EXPECT_EQ (presets().getCurrentPreset(), "Beta");
    EXPECT_EQ (shownText().toStdString(), "Beta");

    // The failed load leaves Beta current in the service while the list keeps showing the choice
    // the user made.
    list.setSelectedItemIndex (presets().getPresetList().indexOf ("Broken"), juce::sendNotificationSync);
    EXPECT_EQ (presets().getCurrentPreset(), "Beta");
    EXPECT_EQ (shownText().toStdString(), "Broken");
}

TEST_F (PresetPanelTest, AHostStateRestoreSelectsTheRestoredPreset)
{
    savePresets ({ "Alpha", "Beta" });
    makePanel();

    auto restored = processor->apvts.copyState();
    restored.setProperty (PresetManager::presetNameProperty, "Beta", nullptr);
    // The panel is built before the restore, so it must follow the restored state rather than only
    // the state it was created with.
    MidiTestSupport::restoreTree (*processor, restored);

    EXPECT_EQ (shownText().toStdString(), "Beta");
}
