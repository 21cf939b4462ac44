/*
 * Checks that getMidiMappingTree adds an empty MidiMappings child to a fresh processor's state
 * once only. Repeated calls return the same tree, that tree is the state's last child, and the
 * state ends with exactly one such child.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST (MidiMappingTree, IsAppendedOnceWhenMissing)
{
    HalvoraAudioProcessor processor;
    auto& state = processor.apvts.state;
    const juce::Identifier midiMappingsType { "MidiMappings" };
    ASSERT_FALSE (state.getChildWithName (midiMappingsType).isValid());

    const auto first = processor.getMidiMappingTree();
    const auto second = processor.getMidiMappingTree();

    EXPECT_TRUE (first.hasType (midiMappingsType));
    EXPECT_EQ (first.getNumChildren(), 0);
    EXPECT_EQ (first, second);
    EXPECT_EQ (first.getParent(), state);
    EXPECT_EQ (state.indexOf (first), state.getNumChildren() - 1);

    int mappingsChildren = 0;
    for (const auto& child : state)
        mappingsChildren += child.hasType (midiMappingsType) ? 1 : 0;
    EXPECT_EQ (mappingsChildren, 1);
}
