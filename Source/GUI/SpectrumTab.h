#pragma once

#include "GUI/SpectrumVisualizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct SpectrumTabTestAccess;

namespace GUI
{
/** The analyser over a grid of channel toggles, one per input bus channel of the pickup grid,
    which choose the channels it shows; feeds the analyser from the processor while on screen. */
class SpectrumTab : public juce::Component, private juce::Timer
{
public:
    explicit SpectrumTab (HalvoraAudioProcessor& processorToUse);
    ~SpectrumTab() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct ::SpectrumTabTestAccess;

    static constexpr int numToggles = HalvoraAudioProcessor::maxBusChannels;

    void timerCallback() override;
    int numGridChannels() const;
    void showChannel (int channel);
    juce::Point<int> roomNeeded() const;
    void layOutToggles (juce::Rectangle<int> area, int width);

    juce::AudioBuffer<float> pulledBuffer;
    double sampleRate = 0.0;
    // Entry i: the analyser shows bus channel i. Only a channel whose toggle is laid out can
    // be shown, so the mask follows the grid.
    SpectrumVisualizer::ChannelMask channelMask {};
    std::array<juce::ToggleButton, numToggles> channelToggles;
    juce::Label selectLabel;
    HalvoraAudioProcessor& processor;
    SpectrumVisualizer visualizer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumTab)
};
} // namespace GUI
