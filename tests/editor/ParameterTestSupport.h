#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

/** Sets a parameter to a value in its own range (a choice index for choices), as a host would. */
inline void setParameterValue (HalvoraAudioProcessor& processor, const juce::String& paramID, float value)
{
    auto* parameter = processor.apvts.getParameter (paramID);
    ASSERT_NE (parameter, nullptr) << paramID;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
