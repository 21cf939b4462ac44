#pragma once

#include "GUI/ChCtrl.h"

#include <memory>
#include <vector>

namespace GUI
{
/** The grid of channel strips: strings in columns from the left, rows stacked from the bottom
    (row A) up. Every layout reads the grid again, adds or removes strips at the end and places
    them all anew. */
class ManualControlTab : public juce::Component
{
public:
    explicit ManualControlTab (HalvoraAudioProcessor& processorToUse);
    ~ManualControlTab() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Grows or shrinks the strip list to stripCount; strip k always shows channel k. */
    void updateChannelControls();

private:
    void readGrid();

    HalvoraAudioProcessor& processor;
    int stringCount;
    int rowCount;
    int stripCount;
    std::vector<std::unique_ptr<ChCtrl>> channelControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualControlTab)
};
} // namespace GUI
