#include "FuzzHarness.h"
#include "PluginProcessor.h"
#include "StressHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::String stateTextWithValue (const juce::String& tag, const juce::String& id, const juce::String& value)
{
    return "<Parameters><" + tag + " id=\"" + id + "\" value=\"" + value + "\"/></Parameters>";
}

juce::MemoryBlock chunkWithValue (const juce::String& tag, const juce::String& id, const juce::String& value)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (stateTextWithValue (tag, id, value)), chunk);
    return chunk;
}

juce::File presetFileWithValue (const juce::String& tag, const juce::String& id, const juce::String& value)
{
    const auto file = Service::PresetManager::defaultPresetDirectory.getChildFile ("odd.preset");
    file.replaceWithText (stateTextWithValue (tag, id, value));
    return file;
}

void setNormalised (HalvoraAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (value);
}
} // namespace

// A damaged chunk or preset may hold any text as a value. JUCE reads "nan" as a
// NaN and hands it on to the parameter, which then poisons every block and the
// next save; a value that is not a finite number counts as missing instead. The
// parameter state finds a parameter's child by "id" alone, so the tag varies too.
TEST (ProcessorRobustness, NonFiniteValuesInAStateOrPresetRestoreAsDefaults)
{
    const char* ids[] = { "volume0", "numStrings", "outVol", "muted5" };
    // The last one repeats the attribute, as XML from elsewhere may.
    const char* values[] = { "nan", "-nan", "NaN", "inf", "-inf", "nan\" value=\"-nan" };
    ASSERT_TRUE (Fuzz::Harness::presetFolderIsInTemporaryHome());

    for (const auto* id : ids)
    {
        for (const auto* value : values)
        {
            for (auto [tag, viaPreset] : { std::pair ("PARAM", false), std::pair ("PARAM", true), std::pair ("Other", false), std::pair ("Other", true) })
            {
                SCOPED_TRACE (juce::String (tag) + " " + id + "=" + value + (viaPreset ? " in a preset" : " in a chunk"));
                HalvoraAudioProcessor processor;
                auto* parameter = processor.apvts.getParameter (id);
                ASSERT_NE (parameter, nullptr);
                parameter->setValueNotifyingHost (0.25f);

                if (viaPreset)
                {
                    ASSERT_TRUE (presetFileWithValue (tag, id, value).existsAsFile());
                    processor.getPresetManager().loadPreset ("odd");
                }
                else
                {
                    const auto chunk = chunkWithValue (tag, id, value);
                    processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
                }

                EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
                EXPECT_TRUE (std::isfinite (processor.apvts.getRawParameterValue (id)->load()));

                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                EXPECT_FALSE (saved.toString().containsIgnoreCase ("nan"));
            }
        }
    }
}

// Hosts promise never to exceed the prepared block size, and JUCE's VST3 client
// overflows its own buffers before the processor sees such a block, so this runs
// on the processor directly: whatever sizes its per-block state must cope.
TEST (ProcessorRobustness, BlocksLargerThanPreparedInEveryModeGiveFiniteNormalOutput)
{
    constexpr int preparedSize = 64;
    constexpr int hostBlockSize = 64 * preparedSize + 3;
    HalvoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, preparedSize);
    processor.isEditorOpen = true;
    processor.setSpectrumEnabled (true);

    juce::AudioBuffer<float> buffer (TestSupport::busChannels, hostBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (5);

    for (float control : { 0.0f, 1.0f })
    {
        for (float output : { 0.0f, 0.5f, 1.0f })
        {
            setNormalised (processor, "controlMode", control);
            setNormalised (processor, "outputMode", output);
            TestSupport::fillWithNoise (buffer, random);
            processor.processBlock (buffer, midi);

            EXPECT_EQ (TestSupport::firstBadSample (buffer), juce::String()) << "control " << control << ", output " << output;
        }
    }
}

// The thread-sanitizer build runs this: the processor's own code and JUCE's
// parameter state are instrumented here, unlike behind the VST3 bundle.
TEST (ProcessorConcurrency, ProcessesWhileParametersAndStateChangeOnOtherThreads)
{
    constexpr int blockSize = 64;
    HalvoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    const auto run = TestSupport::processWhileParametersAndStateChange (processor, blockSize, std::chrono::milliseconds (1000));

    EXPECT_GT (run.blocks, 0);
    EXPECT_GT (run.parameterRounds, 0);
    EXPECT_GT (run.stateRounds, 0);
    EXPECT_EQ (run.firstBadSample, juce::String());
}
