/*
 * Gives each host test a VST3 instance of the bundle, scanned afresh in SetUp, and helpers that
 * create further instances from the same description, find a parameter by its display name and
 * fill a buffer with each channel's number plus one. SetUp stops the test when the bundle is
 * missing or the scan finds anything but exactly one plug-in type.
 */
#pragma once

#include "StressHelpers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

/** The bundle under test: the one built alongside, unless HALVORA_VST3_BUNDLE names
    another (an instrumented build runs this host on its own bundle). */
inline juce::File bundle()
{
    /* The environment variable wins over the path built into the tests. */
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HALVORA_VST3_BUNDLE", HALVORA_VST3_BUNDLE));
}

class HostedPlugin : public ::testing::Test
{
public:
    static constexpr double testSampleRate = 48000.0;
    static constexpr int testBlockSize = 512;

protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        description = *found[0];

        instance = createInstance();
        ASSERT_NE (instance, nullptr);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto created = format.createInstanceFromDescription (description, testSampleRate, testBlockSize, error);
        /* EXPECT rather than ASSERT, since gtest's ASSERT works only in functions returning void;
           callers check the result for null. */
        EXPECT_TRUE (error.isEmpty()) << error;
        return created;
    }

    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (256) == name)
                return parameter;
        /* Null when no name matches; some callers dereference the result without checking. */
        return nullptr;
    }

    static void fillWithChannelNumbers (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), static_cast<float> (c + 1), buffer.getNumSamples());
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
