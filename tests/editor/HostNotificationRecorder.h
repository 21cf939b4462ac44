#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace EditorTest
{
/** Listens to a processor as a host does and counts what the plug-in tells it about one
    parameter: every change, and the changes made outside a gesture. */
class HostNotificationRecorder : private juce::AudioProcessorListener
{
public:
    HostNotificationRecorder (juce::AudioProcessor& processorToWatch, juce::AudioProcessorParameter& parameterToWatch)
        : processor (processorToWatch),
          parameterIndex (parameterToWatch.getParameterIndex())
    {
        processor.addListener (this);
    }

    ~HostNotificationRecorder() override { processor.removeListener (this); }

    int changes = 0;
    int changesOutsideAGesture = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index != parameterIndex)
            return;

        ++changes;
        changesOutsideAGesture += gestureOpen ? 0 : 1;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestureOpen = gestureOpen || index == parameterIndex;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestureOpen = gestureOpen && index != parameterIndex;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    int parameterIndex;
    bool gestureOpen = false;
};
/** A click on a control bound to the parameter reaches the host only inside a gesture, and a
    change made elsewhere (by the host, a preset or a binding) is not written back to it. */
inline void expectNoEchoToTheHost (juce::AudioProcessor& processor,
                                   juce::AudioProcessorParameter& parameter,
                                   const std::function<void()>& click,
                                   const std::function<void()>& changeElsewhere)
{
    const HostNotificationRecorder host (processor, parameter);

    click();
    EXPECT_GE (host.changes, 1);
    EXPECT_EQ (host.changesOutsideAGesture, 0);

    const auto before = host.changes;
    changeElsewhere();
    EXPECT_EQ (host.changes, before + 1);
}
} // namespace EditorTest
