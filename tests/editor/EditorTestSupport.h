#pragma once

#include "ChildAccess.h"
#include "PluginEditor.h"

#include "../processor/MidiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace EditorTest
{
/** The window's parts, reached through its stacking order, so that reaching them checks it. */
struct EditorParts : EditorTest::PartsOf<HalvoraAudioProcessorEditor>
{
    using PartsOf::PartsOf;

    juce::TabbedComponent& tabs() const { return child<juce::TabbedComponent> (0); }
    juce::ResizableCornerComponent& resizer() const { return child<juce::ResizableCornerComponent> (1); }
    GUI::SidebarComponent& sidebar() const { return child<GUI::SidebarComponent> (2); }
};

/** Whether the processor's spectrum feed is on: a block while an editor is open reaches a pull
    only then. Leaves the open flag and the feed's data as it found them. */
inline bool spectrumFeedIsOn (MidiTestSupport::PreparedProcessor& rig)
{
    const auto wasOpen = rig.processor.isEditorOpen.exchange (true);
    juce::AudioBuffer<float> pulled;
    double rate = 0.0;
    rig.processor.pullSpectrumData (pulled, rate);
    rig.processBlock ({});
    const auto fed = rig.processor.pullSpectrumData (pulled, rate);
    rig.processor.isEditorOpen = wasOpen;
    return fed;
}

inline void setChoice (HalvoraAudioProcessor& processor, const juce::String& paramID, int index)
{
    auto* parameter = processor.apvts.getParameter (paramID);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

inline void setGrid (HalvoraAudioProcessor& processor, int strings, int rows)
{
    setChoice (processor, "numStrings", strings - 1);
    setChoice (processor, "numRows", rows - 1);
}
} // namespace EditorTest
