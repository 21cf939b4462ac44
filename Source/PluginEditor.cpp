/*
 * Builds the plug-in window: three tabs on the right-hand tab bar, the sidebar, and a drag corner,
 * with the window sized from the string and row counts. The tab content lays itself out at its
 * natural size and is drawn through one uniform scale transform, so a larger window enlarges it
 * instead of spreading it out. A change to any of the three grid parameters can arrive on any
 * thread, so it is posted to the message thread, where relayout resizes the window and every
 * child. A 10 Hz timer switches the spectrum feed on only while the spectrum tab is showing, and
 * writes the selected tab into the state whenever it changes.
 */
#include "PluginEditor.h"

#include "GUI/LookAndFeel.h"
#include "GUI/ManualControlTab.h"
#include "GUI/SpectrumTab.h"
#include "GUI/VirtualPickupTab.h"

namespace
{
const juce::Identifier selectedTabProperty { "selectedTab" };
const std::array<const char*, 3> relayoutParameters { "numStrings", "numRows", "outputMode" };

constexpr int timerHz = 10;
constexpr int gap = 10;
constexpr int resizerSize = 18;

// The tab content of one string is a strip or column wide, of one row a strip high.
constexpr int contentWidthPerString = 130;
constexpr int contentWidthMargin = 40;
constexpr int contentHeightPerRow = 155;
constexpr int contentHeightMargin = 10;
} // namespace

HalvoraAudioProcessorEditor::HalvoraAudioProcessorEditor (HalvoraAudioProcessor& processorToUse)
    : AudioProcessorEditor (processorToUse),
      audioProcessor (processorToUse),
      sidebar (processorToUse),
      resizer (this, getConstrainer())
{
    safeThis = this;

    for (const auto* paramID : relayoutParameters)
        audioProcessor.apvts.addParameterListener (paramID, this);

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtRight);
    addTabs();

    addAndMakeVisible (*tabs);
    addAndMakeVisible (resizer);

    startTimerHz (timerHz);
    audioProcessor.isEditorOpen.store (true);

    addAndMakeVisible (sidebar);

    // Example: 8 strings and 8 rows give natural content of 1080 by 1250, so the window is
    // max(900, 1080 + 250 + 20) = 1350 wide and max(750, 1250) = 1250 high.
    const auto size = formulaSize (audioProcessor.getNumStrings(), audioProcessor.getNumRows());
    setSize (size.getWidth(), size.getHeight());

    // The window has its own drag corner; the framework's would be a second one.
    setResizable (true, false);
    // The limits are set after the first setSize and bound later drags of the corner; 10 strings
    // and 8 rows give 1610 by 1250, which fits inside them.
    getConstrainer()->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    // Restores the tab saved in the state, tab 0 when there is none; the timer writes later
    // changes back.
    tabs->setCurrentTabIndex (static_cast<int> (audioProcessor.apvts.state.getProperty (selectedTabProperty, 0)), true);
}

HalvoraAudioProcessorEditor::~HalvoraAudioProcessorEditor()
{
    for (const auto* paramID : relayoutParameters)
        audioProcessor.apvts.removeParameterListener (paramID, this);

    audioProcessor.isEditorOpen.store (false);
    // The timer dies with the editor, so the feed is switched off here; otherwise it would stay on
    // after the window closes.
    audioProcessor.setSpectrumEnabled (false);
}

void HalvoraAudioProcessorEditor::addTabs()
{
    const auto addTab = [this] (const char* name, juce::Component* content)
    { tabs->addTab (name, GUI::MyColours::buttonColour, content, true, -1); };

    addTab ("Manual Control", new GUI::ManualControlTab (audioProcessor));
    addTab ("Virtual Pickups", new GUI::VirtualPickupTab (audioProcessor));
    addTab ("Spectrum Visualizer", new GUI::SpectrumTab (audioProcessor));
}

juce::Rectangle<float> HalvoraAudioProcessorEditor::naturalContentSize (int strings, int rows)
{
    return { static_cast<float> (contentWidthPerString * strings + contentWidthMargin),
             static_cast<float> (contentHeightPerRow * rows + contentHeightMargin) };
}

juce::Rectangle<int> HalvoraAudioProcessorEditor::formulaSize (int strings, int rows)
{
    const auto content = naturalContentSize (strings, rows).toNearestInt();
    return { juce::jmax (minimumWidth, content.getWidth() + sidebarWidth + 2 * gap),
             juce::jmax (minimumHeight, content.getHeight()) };
}

void HalvoraAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (GUI::MyColours::backgroundColourVeryDark); }

void HalvoraAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto natural = naturalContentSize (audioProcessor.getNumStrings(), audioProcessor.getNumRows());

    // Example: natural content 1080 by 1250 in a 1620 by 1250 window gives a horizontal scale of
    // 1.25 and a vertical scale of 1.0, so the scale is 1.0 and the tabs get 1350 of width
    // instead.
    const auto horizontalScale = static_cast<float> (width - sidebarWidth - 2 * gap) / natural.getWidth();
    const auto verticalScale = static_cast<float> (height) / natural.getHeight();
    const auto scale = juce::jmin (horizontalScale, verticalScale);

    // The content lays itself out unscaled, at its natural size in the limiting dimension.
    tabs->setBounds (0,
                     0,
                     static_cast<int> (static_cast<float> (width - sidebarWidth - 2 * gap) / scale),
                     static_cast<int> (static_cast<float> (height) / scale));
    // The bounds above are divided by the scale, so after this transform the tabs exactly fill the
    // area left of the sidebar.
    tabs->setTransform (juce::AffineTransform::scale (scale));

    resizer.setBounds (width - resizerSize, height - resizerSize, resizerSize, resizerSize);
    sidebar.setBounds (width - sidebarWidth - gap, 0, sidebarWidth, height);
}

void HalvoraAudioProcessorEditor::timerCallback()
{
    const auto index = tabs->getCurrentTabIndex();
    audioProcessor.setSpectrumEnabled (index == spectrumTabIndex);

    // lastTabIndex starts at -1, so the first tick always stores the index.
    if (index == lastTabIndex)
        return;

    lastTabIndex = index;
    audioProcessor.apvts.state.setProperty (selectedTabProperty, index, nullptr);
}

void HalvoraAudioProcessorEditor::parameterChanged (const juce::String&, float)
{
    // Each change posts its own call; safeThis drops a call that arrives after the editor has been
    // destroyed.
    juce::MessageManager::callAsync ([editor = safeThis]
                                     {
                                         if (editor != nullptr)
                                             editor->relayout(); });
}

void HalvoraAudioProcessorEditor::relayout()
{
    const auto size = formulaSize (audioProcessor.getNumStrings(), audioProcessor.getNumRows());
    setSize (size.getWidth(), size.getHeight());

    // setSize only calls resized when the size actually changes. Example: 1 string and 1 row give
    // 900 by 750, and so do 2 strings, so the new scale and layout come only from these explicit
    // calls.
    resized();
    sidebar.resized();
    tabs->resized();

    // The spectrum tab too, though its bounds may not have changed: its toggles follow the grid.
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        if (auto* content = tabs->getTabContentComponent (i))
            content->resized();

    repaint();
}
