#include "GUI/ManualControlTab.h"

namespace GUI
{
namespace
{
constexpr int stripWidth = 120;
constexpr int stripHeight = 145;
constexpr int minimumGap = 10;

/** The space left beside count items of this size, shared evenly among the count + 1 gaps;
    the remainder stays at the far edge. */
int gapFor (int available, int count, int itemSize)
{
    return std::max (minimumGap, (available - count * itemSize) / (count + 1));
}
} // namespace

ManualControlTab::ManualControlTab (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse),
      stringCount (processor.getNumStrings()),
      rowCount (processor.getNumRows()),
      stripCount (stringCount * rowCount)
{
}

ManualControlTab::~ManualControlTab() = default;

void ManualControlTab::readGrid()
{
    stringCount = processor.getNumStrings();
    rowCount = processor.getNumRows();
    stripCount = std::min (stringCount * rowCount, processor.getNumBufferChannels());
}

void ManualControlTab::updateChannelControls()
{
    while (static_cast<int> (channelControls.size()) < stripCount)
    {
        auto strip = std::make_unique<ChCtrl> (processor, static_cast<int> (channelControls.size()));
        addAndMakeVisible (*strip);
        channelControls.push_back (std::move (strip));
    }

    while (static_cast<int> (channelControls.size()) > stripCount)
    {
        removeChildComponent (channelControls.back().get());
        channelControls.pop_back();
    }
}

void ManualControlTab::paint (juce::Graphics& g) { g.fillAll (MyColours::backgroundColourVeryDark); }

void ManualControlTab::resized()
{
    readGrid();
    updateChannelControls();

    const auto verticalGap = gapFor (getHeight(), rowCount, stripHeight);
    const auto horizontalGap = gapFor (getWidth(), stringCount, stripWidth);

    for (int k = 0; k < stripCount; ++k)
    {
        const auto column = k % stringCount;
        const auto row = k / stringCount;
        const auto x = column * (stripWidth + horizontalGap) + horizontalGap;
        const auto y = (rowCount - 1 - row) * (stripHeight + verticalGap) + verticalGap;

        auto& strip = *channelControls[static_cast<size_t> (k)];
        strip.setBounds (x, y, stripWidth, stripHeight);

        // A strip's size never changes after its first placement, so the framework would not
        // lay it out again; it must, to name its channel after a change of the string count.
        strip.resized();
    }
}
} // namespace GUI
