#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorTest
{
/** A press at the centre of target with these modifiers, as the framework would deliver it. */
inline juce::MouseEvent pressOn (juce::Component& target, juce::ModifierKeys mods)
{
    const auto position = target.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();

    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             now,
             position,
             now,
             1,
             false };
}
} // namespace EditorTest
