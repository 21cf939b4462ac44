#include "MidiTestSupport.h"
#include "ProcessorTestAccess.h"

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

// A restore that sets "nextPreset" while the audio thread detects the block's preset steps: a
// value that the restore wrote must never meet a hold that was read before the restore began.
TEST (PresetStepConcurrency, ARestoreBetweenTheReadsOfTheValuesAndOfTheHoldStartsNoStep)
{
    PreparedProcessor source;
    source.setNormalised ("nextPreset", 1.0f);
    const auto stateWithNextOn = source.processor.apvts.copyState();

    PreparedProcessor rig;
    rig.recordPresetSteps();
    rig.processBlock ({});
    const auto* nextPreset = rig.processor.apvts.getParameter ("nextPreset");
    std::atomic<bool> paused { false };

    // The detection waits between its reads until the restore has written the new value; the
    // restore then waits for the lock until the detection is over.
    std::thread audio ([&] {
        MidiMappingTableTestAccess::detectPresetStepsPausingBetweenReads (ProcessorTestAccess::midiMappings (rig.processor), [&] {
            paused = true;

            while (nextPreset->getValue() < 0.5f)
                std::this_thread::yield();
        });
    });

    while (! paused)
        std::this_thread::yield();

    restoreTree (rig.processor, stateWithNextOn);
    audio.join();

    rig.processBlock ({});
    pumpMessages();
    EXPECT_TRUE (rig.presetSteps.empty());
}
