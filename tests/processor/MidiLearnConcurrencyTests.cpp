#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace MidiTestSupport;

// The message thread arms learning, removes bindings and restores states while the audio
// thread captures in every block: each arming teaches at most one binding, and the table and
// the state end up holding the same ones.
TEST (MidiLearnConcurrency, ArmingRemovingAndRestoringWhileBlocksCaptureKeepTableAndStateAlike)
{
    constexpr int rounds = 300;
    PreparedProcessor rig;
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (HalvoraAudioProcessor::maxBusChannels, 1);
        auto midi = makeMidiBuffer ({ controller (7, 1) });

        while (! stop.load())
            rig.processor.processBlock (buffer, midi);
    });

    const auto idOf = [] (int round, const char* suffix) { return "learn" + juce::String (round) + suffix; };
    const auto restoredState = rig.processor.apvts.copyState();

    for (int round = 0; round < rounds; ++round)
    {
        // Two armings in a row: the second may meet a capture of the first.
        rig.processor.beginMidiLearn (idOf (round, "a"));
        rig.processor.beginMidiLearn (idOf (round, "b"));

        if (round % 3 == 1)
            rig.processor.removeMidiMapping (idOf (round - 1, "b"));

        if (round % 10 == 9)
            restoreTree (rig.processor, restoredState);

        pumpMessages (1);
    }

    stop = true;
    audio.join();
    pumpMessages();

    std::map<juce::String, int> children;

    for (const auto& child : rig.processor.getMidiMappingTree())
        ++children[child["paramID"].toString()];

    for (const auto& [paramID, count] : children)
    {
        EXPECT_EQ (count, 1) << paramID;
        EXPECT_TRUE (rig.processor.hasMidiMapping (paramID)) << paramID;
    }

    for (int round = 0; round < rounds; ++round)
        for (const auto* suffix : { "a", "b" })
            EXPECT_EQ (rig.processor.hasMidiMapping (idOf (round, suffix)), children.count (idOf (round, suffix)) == 1) << idOf (round, suffix);
}
