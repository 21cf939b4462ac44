#include "GUI/VirtualPickupTab.h"

#include "GUI/CornerAreas.h"

namespace GUI
{
namespace
{
const juce::String linkParamID { "puLink" };

constexpr int columnWidth = 80;
constexpr int columnHeight = 700;
constexpr int columnPitch = 90;
constexpr int titleHeight = 30;
constexpr int contentHeight = titleHeight + columnHeight;
constexpr int linkButtonWidth = 80;
constexpr int linkButtonHeight = 40;
constexpr float panelInset = 10.0f;
constexpr float cornerSize = 10.0f;

struct PositionLook
{
    bool enabled;
    juce::Colour track, background, thumb;
};

// Made on use: the palette lives in another file, whose constants may not be set yet while
// this file's statics are.
PositionLook positionLookFor (bool linked)
{
    if (linked)
        return { false, juce::Colours::darkgrey, juce::Colours::darkgrey, juce::Colours::grey };

    return { true, juce::Colours::grey, juce::Colours::grey, MyColours::sliderHandColour };
}

// The title over the columns, centred with the Link button's pitch free on either side.
juce::Point<int> roomNeededFor (int strings) { return { columnPitch * (strings + 2), contentHeight }; }

// Drawn smaller, the tab keeps everything inside its panel, as it does at its natural size.
juce::Point<int> roomWithPanelFor (int strings)
{
    const auto margins = static_cast<int> (2.0f * panelInset);
    return roomNeededFor (strings) + juce::Point<int> { margins, margins };
}

void showLinkState (juce::Slider& slider, bool linked)
{
    const auto look = positionLookFor (linked);
    slider.setEnabled (look.enabled);
    slider.setColour (juce::Slider::trackColourId, look.track);
    slider.setColour (juce::Slider::backgroundColourId, look.background);
    slider.setColour (juce::Slider::thumbColourId, look.thumb);
}
} // namespace

VirtualPickupTab::VirtualPickupTab (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse),
      stringCount (processor.getNumStrings())
{
    // Shared by every tab, created with the first and kept until the module unloads, so it
    // outlives every button that uses it.
    static MenuButtonLAF btnLnf;

    midiLearnContext = std::make_unique<MidiLearnContext> (processor);
    linkButton.setMidiLearnContext (midiLearnContext.get(), linkParamID);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (juce::FontOptions {}.withHeight (20.0f).withStyle ("Bold"));
    addAndMakeVisible (titleLabel);

    stringCount = processor.getNumStrings();
    updateStringControls();
    firstPositionSlider().onValueChange = [this]
    { syncLinkedPositions(); };

    setUpLinkButton (btnLnf);
    updateUIFromLink (isLinked);

    // Sets the button from the parameter with a click notification, so a tab opened while
    // linked runs the click handler here and opens linked.
    linkAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, linkParamID, linkButton);
    safeThis = this;
    processor.apvts.addParameterListener (linkParamID, this);
}

VirtualPickupTab::~VirtualPickupTab()
{
    linkButton.onClick = nullptr;
    firstPositionSlider().onValueChange = nullptr;
    processor.apvts.removeParameterListener (linkParamID, this);
}

void VirtualPickupTab::setUpLinkButton (juce::LookAndFeel& buttonLookAndFeel)
{
    linkButton.setButtonText ("Link");
    linkButton.setLookAndFeel (&buttonLookAndFeel);
    linkButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    linkButton.setClickingTogglesState (true);
    linkButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::grey);
    linkButton.setColour (juce::TextButton::buttonColourId, MyColours::backgroundColour);
    linkButton.onClick = [this]
    { onLinkButtonClicked(); };
    addAndMakeVisible (linkButton);
}

juce::Slider& VirtualPickupTab::firstPositionSlider() const { return stringControls.front()->positionSlider; }

// Columns 2 to n as far as both the string count and the columns held reach: the count can
// change before the next layout brings the columns to it.
int VirtualPickupTab::numUsableColumns() const
{
    return std::min (stringCount, static_cast<int> (stringControls.size()));
}

// Runs after every click, once the attachment has written the new state, and whenever the
// attachment sets the state because "puLink" changed elsewhere: writing here would echo that
// change to the host.
void VirtualPickupTab::onLinkButtonClicked()
{
    isLinked = linkButton.getToggleState();
    updateUIFromLink (isLinked);
}

void VirtualPickupTab::syncLinkedPositions()
{
    if (! isLinked || isSyncing)
        return;

    const juce::ScopedValueSetter<bool> syncing (isSyncing, true);
    const auto position = firstPositionSlider().getValue();

    for (int i = 1; i < numUsableColumns(); ++i)
        stringControls[static_cast<size_t> (i)]->positionSlider.setValue (position, juce::sendNotification);
}

void VirtualPickupTab::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID != linkParamID)
        return;

    juce::MessageManager::callAsync ([safeTab = safeThis]
                                     {
                                         if (safeTab != nullptr)
                                             safeTab->syncLinkedPositions(); });
}

void VirtualPickupTab::updateUIFromLink (bool linked)
{
    stringCount = processor.getNumStrings();

    for (int i = 1; i < numUsableColumns(); ++i)
        showLinkState (stringControls[static_cast<size_t> (i)]->positionSlider, linked);

    linkButton.setButtonText (linked ? "Unlink" : "Link");
    linkButton.repaint();
}

void VirtualPickupTab::updateStringControls()
{
    const auto strings = processor.getNumStrings();

    while (static_cast<int> (stringControls.size()) < strings)
    {
        auto column = std::make_unique<VirtualCtrl> (processor, static_cast<int> (stringControls.size()));
        addAndMakeVisible (*column);

        // The new string's parameter keeps its value until the first column next moves or the
        // link next changes.
        if (isLinked)
        {
            column->positionSlider.setValue (firstPositionSlider().getValue(), juce::dontSendNotification);
            showLinkState (column->positionSlider, true);
        }

        stringControls.push_back (std::move (column));
    }

    while (static_cast<int> (stringControls.size()) > strings)
    {
        removeChildComponent (stringControls.back().get());
        stringControls.pop_back();
    }
}

// The panel over the ground, each pixel filled once: only the panel's rounded corners need the
// ground beneath them. Whole-pixel rectangles, one by one, take the renderer's quickest fill.
void VirtualPickupTab::paint (juce::Graphics& g)
{
    if (room.scale < 1.0f)
    {
        g.fillAll (MyColours::backgroundColourVeryDark);
        g.addTransform (room.transform());
    }

    const auto bounds = room.area;
    const auto panel = bounds.reduced (static_cast<int> (panelInset));
    juce::RectangleList<int> corners;

    for (const auto& square : cornerAreas (panel, static_cast<int> (cornerSize)))
        corners.addWithoutMerging (square);

    const auto fill = [&g] (const juce::RectangleList<int>& area, juce::Colour colour)
    {
        g.setColour (colour);

        for (const auto& rectangle : area)
            g.fillRect (rectangle);
    };

    juce::RectangleList<int> ground (bounds);
    ground.subtract (panel);
    ground.add (corners);
    fill (ground, MyColours::backgroundColourVeryDark);

    juce::RectangleList<int> face (panel);
    face.subtract (corners);
    fill (face, MyColours::backgroundColourDark);

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (corners);
    g.fillRoundedRectangle (panel.toFloat(), cornerSize);
}

void VirtualPickupTab::resized()
{
    stringCount = processor.getNumStrings();
    updateStringControls();

    room = LayoutRoom::forBounds (getLocalBounds(), roomNeededFor (stringCount), roomWithPanelFor (stringCount));
    const auto width = room.area.getWidth();
    const auto height = room.area.getHeight();
    const auto x0 = (width - stringCount * columnPitch) / 2;
    const auto top = (height - contentHeight) / 2;

    titleLabel.setBounds (0, top, width, titleHeight);
    linkButton.setBounds (x0 - columnPitch, height / 2 - linkButtonHeight / 2, linkButtonWidth, linkButtonHeight);

    for (int i = 0; i < numUsableColumns(); ++i)
    {
        auto& column = *stringControls[static_cast<size_t> (i)];
        column.setBounds (x0 + columnPitch * i, top + titleHeight, columnWidth, columnHeight);
        column.resized();
    }

    room.applyTo (*this);
}
} // namespace GUI
