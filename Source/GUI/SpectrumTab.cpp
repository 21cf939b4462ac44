#include "GUI/SpectrumTab.h"
#include "GUI/LayoutRoom.h"

namespace GUI
{
namespace
{
constexpr int timerHz = 30;
constexpr int initiallyShown = 8;

constexpr float labelFontHeight = 20.0f;
constexpr int visualizerInset = 8;
constexpr int togglesInset = 10;
constexpr int labelTop = 10;
constexpr int labelHeight = 30;
constexpr int toggleWidth = 90;
constexpr int toggleHeight = 25;
constexpr int toggleLinePitch = 25;
constexpr int gridFloorPerRow = 30;

/** How far below the toggles' area the lowest line of toggles lies: 30 per row, and with one or
    two rows low enough that the highest line stays clear of the label. */
int lowestLineOffset (int rows)
{
    const auto clearOfLabel = labelTop + labelHeight + toggleLinePitch * (rows - 1);
    return juce::jmax (gridFloorPerRow * rows, clearOfLabel);
}
} // namespace

SpectrumTab::SpectrumTab (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse),
      visualizer (processor)
{
    // Every toggle is ready from the start, so a grid that grows while the window is open can
    // show its new channels; the layout shows those of the grid.
    for (int i = 0; i < numToggles; ++i)
    {
        auto& toggle = channelToggles[static_cast<size_t> (i)];
        toggle.setToggleState (i < initiallyShown, juce::dontSendNotification);
        toggle.setButtonText ("Ch " + juce::String (i + 1));
        toggle.onClick = [this, i]
        { showChannel (i); };
        addChildComponent (toggle);
    }

    for (int i = 0; i < numGridChannels(); ++i)
        showChannel (i);

    selectLabel.setText ("Select Channels to show:", juce::dontSendNotification);
    selectLabel.setFont (juce::FontOptions {}.withHeight (labelFontHeight));
    selectLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (selectLabel);

    visualizer.setChannelMask (&channelMask);
    addAndMakeVisible (visualizer);

    startTimerHz (timerHz);
}

SpectrumTab::~SpectrumTab()
{
    stopTimer();
    visualizer.shutdown();

    for (auto& toggle : channelToggles)
        toggle.onClick = nullptr;

    removeChildComponent (&visualizer);
}

int SpectrumTab::numGridChannels() const
{
    return juce::jmin (processor.getNumStrings() * processor.getNumRows(), numToggles);
}

void SpectrumTab::showChannel (int channel)
{
    const auto index = static_cast<size_t> (channel);
    channelMask[index] = channel < numGridChannels() && channelToggles[index].getToggleState();
}

void SpectrumTab::paint (juce::Graphics& g) { g.fillAll (MyColours::backgroundColourVeryDark); }

// The analyser above, the label and the toggles below, each half of the tab at least as large as
// its contents need.
juce::Point<int> SpectrumTab::roomNeeded() const
{
    const auto strings = processor.getNumStrings();
    const auto analyser = SpectrumVisualizer::minimumSize (initiallyShown) + juce::Point<int> { 2 * visualizerInset, 2 * visualizerInset };
    const juce::Point<int> toggles { toggleWidth * strings + 2 * togglesInset,
                                     lowestLineOffset (processor.getNumRows()) + toggleHeight + 2 * togglesInset };

    return { juce::jmax (analyser.x, toggles.x), 2 * juce::jmax (analyser.y, toggles.y) };
}

void SpectrumTab::resized()
{
    // Below the room its parts need, the whole tab is drawn smaller.
    const auto room = LayoutRoom::forBounds (getLocalBounds(), roomNeeded());
    auto bounds = room.area;
    visualizer.setBounds (bounds.removeFromTop (room.area.getHeight() / 2).reduced (visualizerInset));

    const auto rest = bounds.reduced (togglesInset);
    selectLabel.setBounds (rest.getX(), rest.getY() + labelTop, rest.getWidth(), labelHeight);
    layOutToggles (rest, room.area.getWidth());
    room.applyTo (*this);
}

// Lines of one toggle per string, the first string's line lowest, centred on the tab.
void SpectrumTab::layOutToggles (juce::Rectangle<int> area, int width)
{
    const auto strings = processor.getNumStrings();
    const auto rows = processor.getNumRows();
    const auto offset = width / 2 - (toggleWidth * strings) / 2;
    const auto shown = numGridChannels();

    for (int c = 0; c < numToggles; ++c)
    {
        auto& toggle = channelToggles[static_cast<size_t> (c)];
        const auto isInGrid = c < shown;

        if (isInGrid)
            toggle.setBounds (area.getX() + offset + toggleWidth * (c % strings),
                              area.getY() + lowestLineOffset (rows) - toggleLinePitch * (c / strings),
                              toggleWidth,
                              toggleHeight);

        toggle.setVisible (isInGrid);
        showChannel (c);
    }
}

void SpectrumTab::timerCallback()
{
    if (! (visualizer.isShowing() && isShowing()))
        return;

    if (processor.pullSpectrumData (pulledBuffer, sampleRate))
        visualizer.pushAudioBlock (pulledBuffer, sampleRate);
}
} // namespace GUI
