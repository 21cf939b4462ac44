#pragma once

#include "GUI/SidebarComponent.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The plug-in's window: three tabs drawn at one uniform scale left of the sidebar, sized from
    the pickup grid; it feeds the analyser only while its tab is selected and keeps the selected
    tab in the state. */
class HalvoraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Timer,
                                    public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 750;
    static constexpr int maximumWidth = 1700;
    static constexpr int maximumHeight = 1400;
    static constexpr int sidebarWidth = 250;
    static constexpr int spectrumTabIndex = 2;

    explicit HalvoraAudioProcessorEditor (HalvoraAudioProcessor& processorToUse);
    ~HalvoraAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The window size the grid asks for: room for the tab content at its natural size, the
        sidebar and the gaps, at least the minimum size. */
    static juce::Rectangle<int> formulaSize (int strings, int rows);

    /** The size the tab content lays itself out at for a grid. */
    static juce::Rectangle<float> naturalContentSize (int strings, int rows);

private:
    void addTabs();
    void relayout();

    HalvoraAudioProcessor& audioProcessor;
    std::unique_ptr<juce::TabbedComponent> tabs;
    GUI::SidebarComponent sidebar;
    juce::ResizableCornerComponent resizer;
    int lastTabIndex = -1;
    // Made on the message thread before the listeners are registered: they run on any thread,
    // where the component's first weak reference must not be created.
    juce::Component::SafePointer<HalvoraAudioProcessorEditor> safeThis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvoraAudioProcessorEditor)
};
