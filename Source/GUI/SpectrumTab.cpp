#include "GUI/SpectrumTab.h"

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

void SpectrumTab::resized()
{
    auto bounds = getLocalBounds();
    visualizer.setBounds (bounds.removeFromTop (getHeight() / 2).reduced (visualizerInset));

    const auto rest = bounds.reduced (togglesInset);
    selectLabel.setBounds (rest.getX(), rest.getY() + labelTop, rest.getWidth(), labelHeight);
    layOutToggles (rest);
}

// Lines of one toggle per string, the first string's line lowest, centred on the tab.
void SpectrumTab::layOutToggles (juce::Rectangle<int> area)
{
    const auto strings = processor.getNumStrings();
    const auto rows = processor.getNumRows();
    const auto offset = getWidth() / 2 - (toggleWidth * strings) / 2;
    const auto shown = numGridChannels();

    for (int c = 0; c < numToggles; ++c)
    {
        auto& toggle = channelToggles[static_cast<size_t> (c)];
        const auto isInGrid = c < shown;

        if (isInGrid)
            toggle.setBounds (area.getX() + offset + toggleWidth * (c % strings),
                              area.getY() + gridFloorPerRow * rows - toggleLinePitch * (c / strings),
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
