/*
 * Tests saving and restoring the processor's state chunk: every parameter value, root properties
 * of the state tree, and the MIDI mapping tree together with the lookup table that processBlock
 * uses to apply bindings. Helpers from MidiTestSupport build prepared processors, restore bindings
 * or chunks and feed MIDI through processBlock, and each binding is judged by the raw value it
 * moves. Further tests cover unreadable chunks that must change nothing, a chunk without mappings
 * that clears the table, how loosely mapping children are read, unknown parameter IDs and MIDI
 * learn that stays armed over a restore.
 */
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace MidiTestSupport;

namespace
{
constexpr float tolerance = 1.0e-5f;

/** Every parameter's value as the state stores it (bool and choice values snapped). */
std::vector<float> allRawValues (HalvoraAudioProcessor& processor)
{
    // Skips parameters that are not RangedAudioParameter, since only those have an ID to look up.
    // The order follows getParameters, so the vectors of two processors compare element by
    // element.
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (processor.apvts.getRawParameterValue (ranged->getParameterID())->load());

    return values;
}

/** Moves every parameter away from its default, each to a different value. */
void moveEveryParameter (HalvoraAudioProcessor& processor)
{
    int index = 0;

    for (auto* parameter : processor.getParameters())
    {
        // Example: index 0 gives spread 0, index 1 gives 0.4 * 37 / 100 = 0.148 and index 3 gives
        // 0.4 * 11 / 100 = 0.044.
        const auto spread = 0.4f * static_cast<float> ((index++ * 37) % 100) / 100.0f;
        // A default below 0.5 moves to between 0.6 and 1.0, and any other default to between 0 and
        // 0.396, so no parameter can stay at its default.
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.6f + spread : spread);
    }
}

juce::String stateXml (HalvoraAudioProcessor& processor)
{
    return processor.apvts.copyState().toXmlString();
}

juce::String mappingXml (HalvoraAudioProcessor& processor)
{
    return processor.getMidiMappingTree().toXmlString();
}

// Accepts any child type and any set of properties, so tests can build malformed mapping entries.
juce::ValueTree mappingChild (const juce::Identifier& type, const std::vector<std::pair<const char*, juce::var>>& properties)
{
    juce::ValueTree child (type);

    for (const auto& [name, value] : properties)
        child.setProperty (name, value, nullptr);

    return child;
}

juce::ValueTree mappingTreeWith (const std::vector<juce::ValueTree>& children)
{
    juce::ValueTree mappingTree ("MidiMappings");

    for (const auto& child : children)
        mappingTree.appendChild (child, nullptr);

    return mappingTree;
}
} // namespace

TEST (StateChunk, RoundTripRestoresEveryParameterTheRootPropertiesAndEveryBinding)
{
    PreparedProcessor source;
    // Three bindings restored directly; together with the learned one below, the tree should hold
    // four children.
    restoreWithBindings (source.processor,
                         { { "volume3", MidiMapping::ccContinuous, 7, MidiMapping::anyChannel },
                           { "outMute", MidiMapping::ccSwitch, 20, 5 },
                           { "inv0", MidiMapping::noteGate, 62, 16 } });
    source.processor.beginMidiLearn ("muted1");
    source.processBlock ({ noteOn (48, 100, 2) });
    // The learned binding shows up in the tree only later, so the test pumps the message loop
    // until the fourth child appears.
    ASSERT_TRUE (pumpMessagesUntil ([&source]
                                    { return source.processor.getMidiMappingTree().getNumChildren() == 4; }));

    moveEveryParameter (source.processor);
    source.processor.apvts.state.setProperty ("presetName", "Warm strings", nullptr);
    source.processor.apvts.state.setProperty ("selectedTab", 2, nullptr);

    PreparedProcessor restored;
    restoreChunk (restored.processor, stateChunkOf (source.processor));
    // Note 48 on channel 2 is expected to flip muted1, so its restored value is kept for
    // comparison.
    const auto muted1Restored = restored.rawValue ("muted1");

    EXPECT_EQ (allRawValues (restored.processor), allRawValues (source.processor));

    const auto& root = restored.processor.apvts.state;
    EXPECT_EQ (root["presetName"].toString(), "Warm strings");
    EXPECT_EQ (root["version"].toString(), "1.1.4");
    EXPECT_EQ (root["selectedTab"].toString(), "2");

    EXPECT_EQ (mappingXml (restored.processor), mappingXml (source.processor));

    // The table is rebuilt too, not just the tree.
    restored.processBlock ({ controller (7, 0), controller (20, 127, 5), noteOn (62, 100, 16), noteOn (48, 100, 2) });
    // Controller 7 at 0 on any channel drives volume3 to 0, controller 20 at 127 on channel 5
    // switches outMute on, and note 62 on channel 16 gates inv0 on.
    EXPECT_NEAR (restored.rawValue ("volume3"), 0.0f, tolerance);
    EXPECT_NEAR (restored.rawValue ("outMute"), 1.0f, tolerance);
    EXPECT_NEAR (restored.rawValue ("inv0"), 1.0f, tolerance);
    EXPECT_NEAR (restored.rawValue ("muted1"), 1.0f - muted1Restored, tolerance);
}

TEST (StateChunk, UnreadableDataChangesNothing)
{
    PreparedProcessor rig;
    restoreWithBindings (rig.processor, { { "volume3", MidiMapping::ccContinuous, 7, MidiMapping::anyChannel } });
    rig.setNormalised ("pan5", 0.25f);
    const auto before = stateXml (rig.processor);

    juce::MemoryBlock randomBytes (512);
    // A fixed seed keeps the random bytes the same on every run.
    juce::Random (1234).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    // Well-formed XML without the binary wrapper that getStateInformation writes.
    const juce::String plainXml = "<Parameters presetName=\"foreign\"/>";
    juce::MemoryBlock plainXmlBytes (plainXml.toRawUTF8(), plainXml.getNumBytesAsUTF8());

    juce::MemoryBlock wrappedGarbage;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Parameters"), wrappedGarbage);
    // Keeps the eight header bytes that copyXmlToBinary puts before the text and puts non-XML text
    // after them.
    wrappedGarbage.removeSection (8, wrappedGarbage.getSize() - 8);
    wrappedGarbage.append ("<<< no xml >>>", 14);

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };

    // "empty data" passes a real pointer with size 0, apart from the null pointer of "no data".
    const Case cases[] = {
        { "no data", nullptr, 0 },
        { "empty data", plainXml.toRawUTF8(), 0 },
        { "random bytes", randomBytes.getData(), static_cast<int> (randomBytes.getSize()) },
        { "unwrapped XML", plainXmlBytes.getData(), static_cast<int> (plainXmlBytes.getSize()) },
        { "wrapper around text that is no XML", wrappedGarbage.getData(), static_cast<int> (wrappedGarbage.getSize()) },
    };

    for (const auto& c : cases)
    {
        rig.processor.setStateInformation (c.data, c.size);
        EXPECT_EQ (stateXml (rig.processor), before) << c.name;

        // Controller 7 at 127 and then 0 must leave volume3 at 0, which shows the binding table
        // survived the bad chunk.
        rig.processBlock ({ controller (7, 127) });
        rig.processBlock ({ controller (7, 0) });
        EXPECT_NEAR (rig.rawValue ("volume3"), 0.0f, tolerance) << c.name << ": the table must stay";
        // Puts volume3 back to 1, so the next case's state comparison against before still holds.
        rig.setNormalised ("volume3", 1.0f);
    }
}

TEST (StateChunk, ARestoreWithoutMappingsEmptiesTheTableAndSavesAnEmptyElement)
{
    PreparedProcessor untouched;
    // A processor that never had bindings saves a chunk with no MidiMappings child.
    const auto chunkWithoutMappings = stateChunkOf (untouched.processor);
    ASSERT_FALSE (untouched.processor.apvts.state.getChildWithName ("MidiMappings").isValid());

    PreparedProcessor rig;
    restoreWithBindings (rig.processor, { { "volume3", MidiMapping::ccContinuous, 7, MidiMapping::anyChannel } });
    restoreChunk (rig.processor, chunkWithoutMappings);

    EXPECT_FALSE (rig.processor.hasMidiMapping ("volume3"));
    rig.processBlock ({ controller (7, 0) });
    // With the binding gone, controller 7 leaves volume3 at the 1.0 the chunk restored.
    EXPECT_NEAR (rig.rawValue ("volume3"), 1.0f, tolerance);

    const auto chunk = stateChunkOf (rig.processor);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), static_cast<int> (chunk.getSize()));
    ASSERT_NE (saved, nullptr);
    const auto* mappingElement = saved->getChildByName ("MidiMappings");
    ASSERT_NE (mappingElement, nullptr);
    // A processor that restored such a chunk still writes a MidiMappings element, with no
    // children.
    EXPECT_EQ (mappingElement->getNumChildElements(), 0);
}

TEST (StateChunk, ChildrenAreReadWhateverTheirTypeAndTheLastOfAnIDWins)
{
    PreparedProcessor rig;
    // Two volume3 children on controllers 7 and 8, a child of another type for pan1 on 9, and a
    // volume4 child with no type and no number.
    restoreWithMappingTree (rig.processor,
                            mappingTreeWith ({ mappingChild ("Mapping", { { "paramID", "volume3" }, { "type", 0 }, { "number", 7 }, { "channel", -1 } }),
                                               mappingChild ("Mapping", { { "paramID", "volume3" }, { "type", 0 }, { "number", 8 }, { "channel", -1 } }),
                                               mappingChild ("SomethingElse", { { "paramID", "pan1" }, { "type", 0 }, { "number", 9 }, { "channel", -1 } }),
                                               mappingChild ("Mapping", { { "paramID", "volume4" }, { "channel", -1 } }) }));

    // Controller 0 at value 0 reaches volume4 only because its missing number reads as 0.
    rig.processBlock ({ controller (7, 0), controller (9, 0), controller (0, 0) });
    EXPECT_NEAR (rig.rawValue ("volume3"), 1.0f, tolerance) << "an earlier child of the same ID lost";
    EXPECT_NEAR (rig.rawValue ("pan1"), -1.0f, tolerance) << "a child of another type is a binding all the same";
    EXPECT_NEAR (rig.rawValue ("volume4"), 0.0f, tolerance) << "missing type and number read as 0";

    // Controller 8, from the later volume3 child, is the one that moves it.
    rig.processBlock ({ controller (8, 0) });
    EXPECT_NEAR (rig.rawValue ("volume3"), 0.0f, tolerance);
}

TEST (StateChunk, AMappingWithoutChannelNeverMatches)
{
    PreparedProcessor rig;
    restoreWithMappingTree (rig.processor,
                            mappingTreeWith ({ mappingChild ("Mapping", { { "paramID", "volume3" }, { "type", 0 }, { "number", 7 } }) }));
    // A child with no channel property still counts as a mapping for volume3.
    EXPECT_TRUE (rig.processor.hasMidiMapping ("volume3"));

    // Sends controller 7 on each of the 16 channels; none of them may move volume3.
    for (int channel = 1; channel <= 16; ++channel)
        rig.processBlock ({ controller (7, 0, channel) });

    EXPECT_NEAR (rig.rawValue ("volume3"), 1.0f, tolerance);
}

TEST (StateChunk, AnUnknownParameterIDStaysInTheTableAndDoesNothing)
{
    PreparedProcessor rig;
    restoreWithBindings (rig.processor, { { "noSuchParameter", MidiMapping::ccContinuous, 7, MidiMapping::anyChannel } });
    const auto before = allRawValues (rig.processor);

    // Controller 7 is sent at both extremes, so a binding that acted on any parameter would change
    // some value.
    rig.processBlock ({ controller (7, 0), controller (7, 127) });

    EXPECT_TRUE (rig.processor.hasMidiMapping ("noSuchParameter"));
    EXPECT_EQ (allRawValues (rig.processor), before);
    // The unknown entry is kept in the tree as well as the table.
    EXPECT_EQ (rig.processor.getMidiMappingTree().getNumChildren(), 1);
}

TEST (StateChunk, ArmedLearningStaysArmedOverARestore)
{
    PreparedProcessor rig;
    rig.processor.beginMidiLearn ("volume6");
    // The restore brings no bindings; learning for volume6 must still be armed afterwards.
    restoreWithBindings (rig.processor, {});

    // Any MIDI message after the restore should complete the pending learn.
    rig.processBlock ({ controller (30, 1) });
    EXPECT_TRUE (rig.processor.hasMidiMapping ("volume6"));
}
