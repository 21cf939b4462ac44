/*
 * Checks what a newly built processor reports: its name, MIDI and editor flags, and its single
 * program. It also checks the string and row counts, which follow their choice parameters, the
 * only bus layout it accepts, the shape of its state tree, and level meters that read -100 both
 * before and after preparation.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Builds one discrete input bus and one discrete output bus of the given widths.
juce::AudioProcessor::BusesLayout layoutOf (int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (inputs));
    layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (outputs));
    return layout;
}

// Converts an index to normalised form through the parameter's own range, so index 9 on numStrings
// lands on its last choice. The ASSERT returns only from this helper.
void setChoiceIndex (HalvoraAudioProcessor& processor, const juce::String& id, int index)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}
} // namespace

TEST (ProcessorObject, FreshInstanceAnswers)
{
    HalvoraAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Halvora Studio");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.isEditorOpen.load());

    // 8 strings by 8 rows makes the 64 buffer channels.
    EXPECT_EQ (processor.getNumStrings(), 8);
    EXPECT_EQ (processor.getNumRows(), 8);
    EXPECT_EQ (processor.getNumBufferChannels(), 64);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (processor.getInputLevel (i), -100.0f) << i;
        EXPECT_EQ (processor.getOutputLevel (i), -100.0f) << i;
    }
}

TEST (ProcessorObject, HasOneUnnamedProgramThatStaysAtZero)
{
    HalvoraAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    // Out-of-range indices such as -1 and 5 also leave the current program at 0.
    for (int index : { 0, 1, -1, 5 })
    {
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), 0);
    }

    processor.changeProgramName (0, "anything");
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}

TEST (ProcessorObject, StringAndRowCountsFollowTheParametersAtOnce)
{
    HalvoraAudioProcessor processor;

    struct Case { const char* id; int index; int strings; int rows; };
    // The rows run in order on one processor, so each row keeps the other count from the row
    // before. Index i gives i + 1: for example, numStrings 9 gives 10 strings while rows stay at
    // 8.
    const Case cases[] = {
        { "numStrings", 9, 10, 8 },
        { "numRows", 0, 10, 1 },
        { "numStrings", 0, 1, 1 },
        { "numRows", 7, 1, 8 },
    };

    for (const auto& c : cases)
    {
        setChoiceIndex (processor, c.id, c.index);
        EXPECT_EQ (processor.getNumStrings(), c.strings) << c.id << " " << c.index;
        EXPECT_EQ (processor.getNumRows(), c.rows) << c.id << " " << c.index;
    }
}

TEST (ProcessorObject, AcceptsOnly64By64Channels)
{
    HalvoraAudioProcessor processor;

    struct Case { int inputs; int outputs; bool accepted; };
    const Case cases[] = {
        { 64, 64, true },
        { 2, 2, false },
        { 64, 2, false },
        { 2, 64, false },
        { 63, 64, false },
    };

    // Only 64 in and 64 out are accepted. Being one channel short on either side, or 2 channels,
    // is rejected.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.inputs, c.outputs)), c.accepted)
            << c.inputs << " in, " << c.outputs << " out";

    EXPECT_EQ (processor.getTotalNumInputChannels(), 64);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 64);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorObject, StateTreeAfterConstruction)
{
    HalvoraAudioProcessor processor;
    const auto& state = processor.apvts.state;

    EXPECT_EQ (state.getType().toString(), "Parameters");
    ASSERT_TRUE (state.hasProperty ("presetName"));
    EXPECT_EQ (state["presetName"].toString(), juce::String());
    EXPECT_EQ (state["version"].toString(), "1.1.4");
    EXPECT_FALSE (state.getChildWithName ("MidiMappings").isValid());

    int paramChildren = 0;
    for (const auto& child : state)
        if (child.hasType ("PARAM"))
            ++paramChildren;

    EXPECT_EQ (paramChildren, 360);
    // With the total child count equal to the PARAM count, the fresh tree holds no other kind of
    // child.
    EXPECT_EQ (state.getNumChildren(), 360);
}

TEST (ProcessorObject, LevelsReadFloorAfterPreparation)
{
    HalvoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (processor.getInputLevel (i), -100.0f);
        EXPECT_EQ (processor.getOutputLevel (i), -100.0f);
    }
}
