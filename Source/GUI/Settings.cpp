/*
 * Builds the sidebar's settings panel: four drop-down boxes and three toggles, each bound through
 * an attachment to a parameter of the processor's state, stacked in fixed rows above a logo that
 * paint draws near the foot. The constructor fills every box before attachControls runs, so each
 * attachment finds its items at once. The MIDI-learn context must exist before the toggles are
 * handed it. All boxes share one drop-down look, and resized recomputes every row from the top on
 * each call.
 */
#include "GUI/Settings.h"

#include "GUI/LookAndFeel.h"

#include <BinaryData.h>

namespace GUI
{
// This file's own instance, alive while the module is loaded, so it outlives every box using it.
// The count boxes are narrower than "10" unsqueezed; the mode boxes' items fit as they are.
static NarrowDropDownLAF dropLnf;

namespace
{
constexpr float headingHeight = 18.0f;

// Item texts "1" to count; a count of zero or less gives an empty list. Added with first ID 1,
// item ID n shows the number n, so the initial ID 8 selects "8".
juce::StringArray numbersUpTo (int count)
{
    juce::StringArray numbers;

    for (int number = 1; number <= count; ++number)
        numbers.add (juce::String (number));

    return numbers;
}

// The boxes show the parameters' defaults until their attachments show the actual values.
constexpr int initialStringsID = 8;
constexpr int initialRowsID = 8;
constexpr int initialControlModeID = 1;
constexpr int initialOutputModeID = 1;

// Rows of the layout, each a step down from the one above.
constexpr int headingStep = 30;
constexpr int countRowStep = 30;
constexpr int modeLabelStep = 25;
constexpr int beforeModeLabelStep = 33;
constexpr int toggleStep = 27;

constexpr int rowHeight = 25;
constexpr int modeLabelHeight = 20;
constexpr int headingWidth = 100;
constexpr int countLabelWidth = 180;
constexpr int countBoxX = 184;
constexpr int countBoxRightMargin = 4;
constexpr int modeLabelWidth = 150;
constexpr int modeBoxInset = 4;
constexpr int toggleWidth = 200;

// The logo strip sits near the foot, but never higher than below the toggles.
constexpr int logoBottomMargin = 80;
constexpr int logoMinimumTop = 300;
constexpr int logoRightMargin = 20;
constexpr int logoHeight = 70;
} // namespace

SettingsPanel::SettingsPanel (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse)
{
    // The context is owned here and only lent to the toggles; it is declared before them, so it is
    // destroyed after them.
    midiLearnContext = std::make_unique<MidiLearnContext> (processor);
    volumeCompToggle.setMidiLearnContext (midiLearnContext.get(), "volumeComp");
    denoiseToggle.setMidiLearnContext (midiLearnContext.get(), "denoise");

    setUpHeading();
    addAndMakeVisible (numStringsLabel);

    // The order of adding is the order of the rows, except that string normalisation comes
    // straight after the control mode.
    setUpComboBox (numStringsBox, numbersUpTo (HalvoraAudioProcessor::maxStrings), initialStringsID);
    addAndMakeVisible (numRowsLabel);
    setUpComboBox (numRowsBox, numbersUpTo (HalvoraAudioProcessor::maxRows), initialRowsID);
    addAndMakeVisible (controlModeLabel);
    // The attachments pick an item by its position in the list, so each list must run in the order
    // of its parameter's values.
    setUpComboBox (controlModeBox, { "Manual", "Virtual Position" }, initialControlModeID);
    setUpToggle (blendModeToggle, "Normalize Vol per String");
    addAndMakeVisible (outputModeLabel);
    setUpComboBox (outputModeBox, { "Stereo", "One CH per String", "Like Input" }, initialOutputModeID);

    setUpToggle (volumeCompToggle, "Volume Compensation");
    setUpToggle (denoiseToggle, "Noise Reduction");

    attachControls();

    logo = juce::ImageCache::getFromMemory (BinaryData::logos_png, BinaryData::logos_pngSize);
}

SettingsPanel::~SettingsPanel() = default;

void SettingsPanel::setUpHeading()
{
    settingsLabel.setJustificationType (juce::Justification::centredLeft);
    settingsLabel.setFont (juce::FontOptions {}.withHeight (headingHeight).withStyle ("Bold"));
    addAndMakeVisible (settingsLabel);
}

void SettingsPanel::setUpComboBox (juce::ComboBox& box, const juce::StringArray& items, int initialID)
{
    // IDs count from 1, as an ID of 0 means no selection in a ComboBox.
    box.addItemList (items, 1);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Set quietly: the box has no listener yet, and its attachment replaces this with the
    // parameter's value when it is made.
    box.setSelectedId (initialID, juce::dontSendNotification);
    box.setLookAndFeel (&dropLnf);
    addAndMakeVisible (box);
}

void SettingsPanel::setUpToggle (juce::ToggleButton& toggle, const juce::String& text)
{
    toggle.setButtonText (text);
    addAndMakeVisible (toggle);
}

void SettingsPanel::attachControls()
{
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    auto& state = processor.apvts;

    // Each attachment shows its parameter's current value at once and from then on writes the
    // control's changes back; each ID must name a parameter of the state.
    numStringsAttachment = std::make_unique<ComboBoxAttachment> (state, "numStrings", numStringsBox);
    numRowsAttachment = std::make_unique<ComboBoxAttachment> (state, "numRows", numRowsBox);
    outputModeAttachment = std::make_unique<ComboBoxAttachment> (state, "outputMode", outputModeBox);
    controlModeAttachment = std::make_unique<ComboBoxAttachment> (state, "controlMode", controlModeBox);

    blendModeAttachment = std::make_unique<ButtonAttachment> (state, "blendMode", blendModeToggle);
    volumeCompAttachment = std::make_unique<ButtonAttachment> (state, "volumeComp", volumeCompToggle);
    denoiseAttachment = std::make_unique<ButtonAttachment> (state, "denoise", denoiseToggle);
}

void SettingsPanel::paint (juce::Graphics& g)
{
    // A height of 500 puts the logo's top at 420; below 380 the top stays at 300, just past the
    // last toggle row, which ends at 290.
    const auto logoTop = juce::jmax (getHeight() - logoBottomMargin, logoMinimumTop);

    // The image is fitted, centred and in proportion, into a strip as wide as the panel less 20
    // and 70 high; false draws the image's own colours rather than filling its alpha with the
    // current brush.
    g.drawImageWithin (logo,
                       0,
                       logoTop,
                       getWidth() - logoRightMargin,
                       logoHeight,
                       juce::RectanglePlacement::centred,
                       false);
}

void SettingsPanel::resized()
{
    const auto width = getWidth();
    int top = 0;

    // Rows from the top: heading at 0, strings at 30, rows at 60, control label at 93 and box at
    // 118, output label at 151 and box at 176, toggles at 209, 236 and 263.
    settingsLabel.setBounds (0, top, headingWidth, rowHeight);
    top += headingStep;

    numStringsLabel.setBounds (0, top, countLabelWidth, rowHeight);
    // The count boxes fill what lies right of x 184, less 4: in a panel 240 wide, 52.
    numStringsBox.setBounds (countBoxX, top, width - countBoxX - countBoxRightMargin, rowHeight);
    top += countRowStep;

    numRowsLabel.setBounds (0, top, countLabelWidth, rowHeight);
    numRowsBox.setBounds (countBoxX, top, width - countBoxX - countBoxRightMargin, rowHeight);
    top += beforeModeLabelStep;

    controlModeLabel.setBounds (0, top, modeLabelWidth, modeLabelHeight);
    top += modeLabelStep;
    // Mode boxes span the panel less 4 on each side: 232 in a panel 240 wide.
    controlModeBox.setBounds (modeBoxInset, top, width - 2 * modeBoxInset, rowHeight);
    top += beforeModeLabelStep;

    outputModeLabel.setBounds (0, top, modeLabelWidth, modeLabelHeight);
    top += modeLabelStep;
    outputModeBox.setBounds (modeBoxInset, top, width - 2 * modeBoxInset, rowHeight);
    top += beforeModeLabelStep;

    // Laid out as volume compensation, then normalisation, then noise reduction, each 27 below the
    // last.
    for (auto* toggle : { &volumeCompToggle, &blendModeToggle, &denoiseToggle })
    {
        toggle->setBounds (0, top, toggleWidth, rowHeight);
        top += toggleStep;
    }
}
} // namespace GUI
