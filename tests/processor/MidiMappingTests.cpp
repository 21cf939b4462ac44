/*
 * Tests how the processor plays back MIDI bindings, learns a binding from the first controller or
 * note-on after beginMidiLearn, removes bindings, turns rising edges of "nextPreset" and
 * "prevPreset" into preset steps, and hands learned bindings and step requests from the block to
 * the message thread. Each test builds a fresh PreparedProcessor. It seeds bindings either through
 * a restored state or by learning, runs blocks, and then pumps the message loop. Pumping is what
 * lets queued hand-overs reach the MidiMappings tree or onPresetStep. Results are read back as raw
 * parameter values, as the stored children, or as the recorded steps, so most checks depend on the
 * order: block first, pumping second.
 */
#include "AllocationCounter.h"
#include "FuzzHarness.h"
#include "MidiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>

using namespace MidiTestSupport;

namespace
{
// Absolute slack for EXPECT_NEAR on raw values, which pass through float normalisation and
// snapping.
constexpr float tolerance = 1.0e-5f;

/** Float parameters move in steps of 0.01. */
float snappedToStep (float value)
{
    // For controller value 64 the normalised value is 64 / 127 ≈ 0.50394, so 50.394 rounds to 50
    // and the expected value becomes 0.50, the value the parameter itself snaps to.
    return std::round (value * 100.0f) / 100.0f;
}

juce::ValueTree storedMappingTree (HalvoraAudioProcessor& processor)
{
    // getMidiMappingTree appends an empty MidiMappings child when the state has none, so even a
    // read here can add that child.
    return processor.getMidiMappingTree();
}

/** Arms learning for the ID, runs one block with the events and lets the binding reach the tree. */
void learn (PreparedProcessor& rig, const juce::String& paramID, const std::vector<juce::MidiMessage>& events)
{
    // The count is taken before arming, so the wait below also ends on a relearn, where a second
    // child for the same ID is appended rather than one being replaced.
    const auto childrenBefore = storedMappingTree (rig.processor).getNumChildren();
    rig.processor.beginMidiLearn (paramID);
    rig.processBlock (events);
    // ASSERT_TRUE returns only from this helper, not from the calling test, so a test goes on
    // after a failed wait with the failure already recorded.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return storedMappingTree (rig.processor).getNumChildren() > childrenBefore; }));
}
} // namespace

//==============================================================================
TEST (MidiPlayback, RuleTable)
{
    // One block's events and the raw, denormalised values expected once that block has run.
    struct Step
    {
        std::vector<juce::MidiMessage> events;
        std::vector<std::pair<const char*, float>> expectedRawValues;
    };

    // The bindings are restored into a fresh processor and the steps run in order, so a step sees
    // what earlier steps left, such as a toggled value.
    struct Case
    {
        const char* name;
        std::vector<Binding> bindings;
        std::vector<Step> steps;
    };

    // A binding on this channel reacts to a controller on any channel, as the channel case below
    // checks against a binding fixed to channel 5.
    constexpr int any = MidiMapping::anyChannel;

    // Traced cases: outVol goes from -40 at controller value 0 to 20 at 127, and pan goes from -1
    // to 1. noteToggle ignores note-off and velocity-0 note-on, and two note-ons in one block flip
    // the value twice, leaving it unchanged. noteGate treats velocity 0 as a note-off and keeps
    // the last event of the block. In the last case every parameter keeps the value it held before
    // the block.
    const Case cases[] = {
        { "ccContinuous scales the controller value by 1/127",
          { { "volume3", MidiMapping::ccContinuous, 7, any } },
          { { { controller (7, 0) }, { { "volume3", 0.0f } } },
            { { controller (7, 127) }, { { "volume3", 1.0f } } },
            { { controller (7, 64) }, { { "volume3", snappedToStep (64.0f / 127.0f) } } } } },
        { "ccContinuous covers the whole range of outVol",
          { { "outVol", MidiMapping::ccContinuous, 10, any } },
          { { { controller (10, 0) }, { { "outVol", -40.0f } } },
            { { controller (10, 127) }, { { "outVol", 20.0f } } } } },
        { "ccSwitch is on from 64",
          { { "outMute", MidiMapping::ccSwitch, 20, any } },
          { { { controller (20, 64) }, { { "outMute", 1.0f } } },
            { { controller (20, 63) }, { { "outMute", 0.0f } } },
            { { controller (20, 127) }, { { "outMute", 1.0f } } },
            { { controller (20, 0) }, { { "outMute", 0.0f } } } } },
        { "noteToggle flips on note-on only",
          { { "muted0", MidiMapping::noteToggle, 60, any } },
          { { { noteOn (60) }, { { "muted0", 0.0f } } },
            { { noteOff (60) }, { { "muted0", 0.0f } } },
            { { noteOn (60) }, { { "muted0", 1.0f } } },
            { { noteOn (60, 0) }, { { "muted0", 1.0f } } },
            { { noteOn (60), noteOn (60) }, { { "muted0", 1.0f } } },
            { { noteOn (61) }, { { "muted0", 1.0f } } } } },
        { "noteGate follows the note, velocity 0 included",
          { { "inv0", MidiMapping::noteGate, 62, any } },
          { { { noteOn (62) }, { { "inv0", 1.0f } } },
            { { noteOff (62) }, { { "inv0", 0.0f } } },
            { { noteOn (62) }, { { "inv0", 1.0f } } },
            { { noteOn (62, 0) }, { { "inv0", 0.0f } } },
            { { noteOn (62), noteOff (62) }, { { "inv0", 0.0f } } } } },
        { "channel -1 hears every channel, channel 5 ignores channel 6",
          { { "volume1", MidiMapping::ccContinuous, 7, any }, { "volume2", MidiMapping::ccContinuous, 7, 5 } },
          { { { controller (7, 0, 5) }, { { "volume1", 0.0f }, { "volume2", 0.0f } } },
            { { controller (7, 127, 6) }, { { "volume1", 1.0f }, { "volume2", 0.0f } } } } },
        { "two parameters on one controller both follow it",
          { { "pan0", MidiMapping::ccContinuous, 1, any }, { "vpPan0", MidiMapping::ccContinuous, 1, any } },
          { { { controller (1, 0) }, { { "pan0", -1.0f }, { "vpPan0", -1.0f } } },
            { { controller (1, 127) }, { { "pan0", 1.0f }, { "vpPan0", 1.0f } } } } },
        { "events of another kind or number do nothing",
          { { "muted0", MidiMapping::noteToggle, 7, any },
            { "volume3", MidiMapping::ccContinuous, 60, any },
            { "inv0", MidiMapping::noteGate, 64, any },
            { "outMute", MidiMapping::ccSwitch, 20, any } },
          { { { controller (7, 0), noteOn (60), controller (64, 127), controller (21, 127), noteOn (20) },
              { { "muted0", 1.0f }, { "volume3", 1.0f }, { "inv0", 0.0f }, { "outMute", 0.0f } } },
            { eventsThatTeachNothing(),
              { { "muted0", 1.0f }, { "volume3", 1.0f }, { "inv0", 0.0f }, { "outMute", 0.0f } } } } },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case keeps bindings and toggled values from leaking into the next
        // case.
        PreparedProcessor rig;
        // Bindings reach the table through a restored state, the way a host would load them, and
        // not through learning.
        restoreWithBindings (rig.processor, c.bindings);

        for (size_t stepIndex = 0; stepIndex < c.steps.size(); ++stepIndex)
        {
            const auto& step = c.steps[stepIndex];
            rig.processBlock (step.events);

            for (const auto& [paramID, expected] : step.expectedRawValues)
                EXPECT_NEAR (rig.rawValue (paramID), expected, tolerance) << c.name << ", block " << stepIndex << ", " << paramID;
        }
    }
}

// The bindings include a paramID with no parameter behind it and a switch limited to channel 1,
// and the events include a long sysex; none of these may make a block allocate.
TEST (MidiPlayback, BlocksWithMidiAndBoundParametersDoNotAllocate)
{
    PreparedProcessor rig;
    restoreWithBindings (rig.processor,
                         { { "volume3", MidiMapping::ccContinuous, 7, MidiMapping::anyChannel },
                           { "outMute", MidiMapping::ccSwitch, 20, 1 },
                           { "muted0", MidiMapping::noteToggle, 60, MidiMapping::anyChannel },
                           { "inv0", MidiMapping::noteGate, 61, MidiMapping::anyChannel },
                           { "noSuchParameter", MidiMapping::ccContinuous, 7, MidiMapping::anyChannel } });

    // Each event lands on its own sample position, and the note-on and note-off of note 61 close
    // the gate within the same block.
    auto boundEvents = makeMidiBuffer ({ controller (7, 30), controller (20, 100), noteOn (60), noteOn (61), noteOff (61), longSysEx() });
    auto eventsWhileLearning = makeMidiBuffer (eventsThatTeachNothing());

    // Counts allocations over 50 blocks that all reuse one MidiBuffer; the first block runs
    // outside the count.
    const auto countAllocations = [&rig] (juce::MidiBuffer& midiMessages)
    {
        rig.processBlock (midiMessages); // settles anything a first call sets up

        const AllocationCounter allocations;

        for (int i = 0; i < 50; ++i)
            rig.processBlock (midiMessages);

        return allocations.getCount();
    };

    EXPECT_EQ (countAllocations (boundEvents), 0u) << "playback";

    // The armed learn stays armed through all 50 blocks, because eventsThatTeachNothing holds no
    // event that can be captured. The capture path is therefore exercised in every counted block.
    rig.processor.beginMidiLearn ("volume9");
    EXPECT_EQ (countAllocations (eventsWhileLearning), 0u) << "playback and an armed learn capture";
}

//==============================================================================
TEST (MidiLearn, OnlyAControllerOrANoteOnEndsLearning)
{
    PreparedProcessor rig;
    rig.processor.beginMidiLearn ("volume5");

    // The events include a note-on with velocity 0 and a note-off, and neither counts as a note-on
    // for learning.
    rig.processBlock (eventsThatTeachNothing());
    pumpMessages();
    EXPECT_FALSE (rig.processor.hasMidiMapping ("volume5"));
    EXPECT_EQ (storedMappingTree (rig.processor).getNumChildren(), 0);

    // The pitch wheel is skipped. Controller 11 on channel 3 is the first event that can be
    // captured, so the binding becomes a continuous controller 11 on channel 3, and controller 12
    // in the same block is not learned.
    rig.processBlock ({ juce::MidiMessage::pitchWheel (3, 0), controller (11, 40, 3), controller (12, 50, 3) });
    // True right after the block, before any pumping, while the child reaches the tree only when
    // messages run.
    EXPECT_TRUE (rig.processor.hasMidiMapping ("volume5"));
    // Had controller 11 with value 40 driven volume5, the raw value would be about 40 / 127 ≈
    // 0.31; instead it stays at 1.0.
    EXPECT_NEAR (rig.rawValue ("volume5"), 1.0f, tolerance) << "the learned event must not drive its own block";

    rig.processBlock ({ controller (11, 0, 3) });
    EXPECT_NEAR (rig.rawValue ("volume5"), 0.0f, tolerance) << "the binding works from the next block";

    // Controller 11 on channel 4 and controller 12 on channel 3 both miss the learned binding, so
    // the value stays at 0.
    rig.processBlock ({ controller (11, 127, 4), controller (12, 127, 3) });
    EXPECT_NEAR (rig.rawValue ("volume5"), 0.0f, tolerance) << "bound to controller 11 on channel 3 only";

    // Learning was disarmed by the capture, so controller 13 teaches nothing. The pump lets the
    // first binding's child arrive before the count is taken.
    rig.processBlock ({ controller (13, 10, 1) });
    pumpMessages();
    EXPECT_EQ (storedMappingTree (rig.processor).getNumChildren(), 1) << "learning is disarmed after a capture";
}

TEST (MidiLearn, TheFirstControllerOrNoteOnOfTheBlockGivesTheBinding)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> events;
        int type;
        int number;
        int channel;
    };

    // A note-on with velocity 0 and a note-off are passed over. A captured note-on is stored as
    // noteToggle and a captured controller as ccContinuous. The channel 16 case shows that
    // controller number 0 with value 0 still teaches.
    const Case cases[] = {
        { "controller first", { noteOn (64, 0, 2), controller (21, 5, 2), noteOn (65, 90, 9) }, MidiMapping::ccContinuous, 21, 2 },
        { "note-on first", { noteOff (40, 1), noteOn (65, 90, 9), controller (21, 5, 2) }, MidiMapping::noteToggle, 65, 9 },
        { "on channel 16", { controller (0, 0, 16) }, MidiMapping::ccContinuous, 0, 16 },
    };

    for (const auto& c : cases)
    {
        PreparedProcessor rig;
        learn (rig, "muted7", c.events);

        // Child 0 is the learned binding, since each case starts from an empty tree and learn
        // waits for one child.
        const auto child = storedMappingTree (rig.processor).getChild (0);
        EXPECT_EQ (child["paramID"].toString(), "muted7") << c.name;
        EXPECT_EQ (static_cast<int> (child["type"]), c.type) << c.name;
        EXPECT_EQ (static_cast<int> (child["number"]), c.number) << c.name;
        EXPECT_EQ (static_cast<int> (child["channel"]), c.channel) << c.name;
    }
}

TEST (MidiLearn, ASecondBeginBeforeACaptureReplacesTheID)
{
    PreparedProcessor rig;
    // This arming is replaced by the one inside learn before any block runs, so only volume2 gets
    // a binding.
    rig.processor.beginMidiLearn ("volume1");
    learn (rig, "volume2", { controller (7, 1) });

    EXPECT_FALSE (rig.processor.hasMidiMapping ("volume1"));
    EXPECT_TRUE (rig.processor.hasMidiMapping ("volume2"));
}

TEST (MidiLearn, RelearningReplacesTheBindingAndAppendsASecondChild)
{
    PreparedProcessor rig;
    // After both learns the table holds only the later binding, while the tree holds both children
    // in the order they were learned.
    learn (rig, "volume5", { controller (11, 1) });
    learn (rig, "volume5", { controller (12, 1) });

    const auto children = storedMappingTree (rig.processor);
    ASSERT_EQ (children.getNumChildren(), 2);
    EXPECT_EQ (children.getChild (0)["number"].toString(), "11");
    EXPECT_EQ (children.getChild (1)["number"].toString(), "12");

    const auto expectBoundToController12 = [] (PreparedProcessor& p, const char* when)
    {
        // Controller 12 first sets volume5 to 0. Controller 11 at 127 would then raise it to 1.0
        // if that older binding still drove the parameter.
        p.processBlock ({ controller (12, 0) });
        p.processBlock ({ controller (11, 127) });
        EXPECT_NEAR (p.rawValue ("volume5"), 0.0f, tolerance) << when;
    };

    expectBoundToController12 (rig, "after relearning");

    PreparedProcessor restored;
    // The restored processor reads both children of volume5; passing the check means the later
    // child, for controller 12, wins.
    restoreChunk (restored.processor, stateChunkOf (rig.processor));
    expectBoundToController12 (restored, "after a restore");
}

//==============================================================================
TEST (MidiMappingRemoval, RemovesTheBindingAndEveryChildOfItsID)
{
    PreparedProcessor rig;
    learn (rig, "volume5", { controller (11, 1) });
    learn (rig, "pan2", { controller (12, 1) });
    learn (rig, "volume5", { controller (13, 1) });
    // Arms a learn before the removal to show that removing a different ID does not disarm it.
    rig.processor.beginMidiLearn ("inv3");

    // Removes both volume5 children from the tree, not just the first, and drops the binding from
    // the table.
    rig.processor.removeMidiMapping ("volume5");

    EXPECT_FALSE (rig.processor.hasMidiMapping ("volume5"));
    EXPECT_TRUE (rig.processor.hasMidiMapping ("pan2"));
    const auto children = storedMappingTree (rig.processor);
    ASSERT_EQ (children.getNumChildren(), 1);
    EXPECT_EQ (children.getChild (0)["paramID"].toString(), "pan2");

    // Controller 13 with value 0 would set volume5 to 0 if the binding were still there.
    rig.processBlock ({ controller (13, 0) });
    EXPECT_NEAR (rig.rawValue ("volume5"), 1.0f, tolerance) << "the removed binding still drives";
    // hasMidiMapping reports the armed ID even though nothing has been learned for it yet.
    EXPECT_TRUE (rig.processor.hasMidiMapping ("inv3")) << "learning armed before the removal stays armed";
}

TEST (MidiMappingRemoval, AnIDWithoutBindingRemovesNothingAndTheChildIsMadeWhenMissing)
{
    PreparedProcessor rig;
    EXPECT_FALSE (rig.processor.apvts.state.getChildWithName ("MidiMappings").isValid());

    // Removing an ID that has no binding still makes the tree create its empty MidiMappings child,
    // appended as the state's last child.
    rig.processor.removeMidiMapping ("volume0");

    const auto mappingTree = rig.processor.apvts.state.getChildWithName ("MidiMappings");
    ASSERT_TRUE (mappingTree.isValid());
    EXPECT_EQ (mappingTree.getNumChildren(), 0);
    EXPECT_EQ (rig.processor.apvts.state.indexOf (mappingTree), rig.processor.apvts.state.getNumChildren() - 1);

    learn (rig, "pan2", { controller (12, 1) });
    // The unknown ID matches no child, so the existing pan2 child survives.
    rig.processor.removeMidiMapping ("volume0");
    EXPECT_TRUE (rig.processor.hasMidiMapping ("pan2"));
    EXPECT_EQ (storedMappingTree (rig.processor).getNumChildren(), 1);
}

//==============================================================================
TEST (PresetSteps, NoteToggleOnNextPresetStepsOnTheFirstAndThirdNoteOn)
{
    PreparedProcessor rig;
    rig.recordPresetSteps();
    restoreWithBindings (rig.processor, { { "nextPreset", MidiMapping::noteToggle, 60, MidiMapping::anyChannel } });

    // The steps accumulate across blocks. The 1st note-on raises the toggled value and steps, the
    // 2nd lowers it without a step, and the 3rd raises it again and adds a second step.
    const std::vector<std::vector<PresetStep>> expectedAfterEachNoteOn = {
        { PresetStep::next },
        { PresetStep::next },
        { PresetStep::next, PresetStep::next },
    };

    for (const auto& expected : expectedAfterEachNoteOn)
    {
        // The note-off in each block is ignored by noteToggle, so only the note-on flips the
        // value.
        rig.processBlock ({ noteOn (60), noteOff (60) });
        // Steps reach onPresetStep only when the message loop runs.
        pumpMessages();
        EXPECT_EQ (rig.presetSteps, expected);
    }
}

TEST (PresetSteps, AGateOpenedAndClosedInOneBlockGivesNoStep)
{
    PreparedProcessor rig;
    rig.recordPresetSteps();
    restoreWithBindings (rig.processor, { { "nextPreset", MidiMapping::noteGate, 60, MidiMapping::anyChannel } });

    // The gate opens and closes within the block and ends it at 0, and no step follows.
    rig.processBlock ({ noteOn (60), noteOff (60) });
    pumpMessages();
    EXPECT_TRUE (rig.presetSteps.empty());
}

TEST (PresetSteps, BothRisingInOneBlockStepNextThenPrevious)
{
    PreparedProcessor rig;
    rig.recordPresetSteps();
    restoreWithBindings (rig.processor,
                         { { "nextPreset", MidiMapping::noteGate, 60, MidiMapping::anyChannel },
                           { "prevPreset", MidiMapping::noteGate, 61, MidiMapping::anyChannel } });

    // prevPreset's note comes first in the block, yet next is still reported before previous.
    rig.processBlock ({ noteOn (61), noteOn (60) });
    EXPECT_TRUE (rig.presetSteps.empty()) << "steps are carried out on the message thread";

    pumpMessages();
    EXPECT_EQ (rig.presetSteps, (std::vector<PresetStep> { PresetStep::next, PresetStep::previous }));
}

TEST (PresetSteps, ARestoreNeverStepsByItselfButALaterRisingEdgeDoes)
{
    PreparedProcessor source;
    source.setNormalised ("nextPreset", 1.0f);
    source.setNormalised ("prevPreset", 1.0f);
    const auto chunkWithBothOn = stateChunkOf (source.processor);

    PreparedProcessor rig;
    rig.recordPresetSteps();
    // This block lets the detection see both values at 0 before the restore sets them to 1, so any
    // step here would come from the restore alone.
    rig.processBlock ({});
    restoreChunk (rig.processor, chunkWithBothOn);
    rig.processBlock ({});
    rig.processBlock ({});
    pumpMessages();
    EXPECT_TRUE (rig.presetSteps.empty());

    // Host automation counts as well as MIDI.
    rig.setNormalised ("nextPreset", 0.0f);
    rig.processBlock ({});
    rig.setNormalised ("nextPreset", 1.0f);
    rig.processBlock ({});
    pumpMessages();
    EXPECT_EQ (rig.presetSteps, std::vector<PresetStep> { PresetStep::next });
}

//==============================================================================
TEST (MidiHandOver, TheLearnedChildIsStoredOnlyWhenTheMessageLoopRuns)
{
    PreparedProcessor rig;
    rig.processor.beginMidiLearn ("delay4");
    rig.processBlock ({ controller (74, 99, 12) });

    // The binding is already in the table, while its tree child is still queued for the message
    // thread.
    EXPECT_TRUE (rig.processor.hasMidiMapping ("delay4"));
    EXPECT_EQ (storedMappingTree (rig.processor).getNumChildren(), 0);

    ASSERT_TRUE (pumpMessagesUntil ([&rig]
                                    { return storedMappingTree (rig.processor).getNumChildren() == 1; }));

    const auto child = storedMappingTree (rig.processor).getChild (0);
    EXPECT_EQ (child.getType().toString(), "Mapping");
    // Exactly four properties in a fixed order. Since a captured controller is stored as
    // ccContinuous, that type appears here as 0.
    ASSERT_EQ (child.getNumProperties(), 4);

    const std::pair<const char*, const char*> expectedProperties[] = {
        { "paramID", "delay4" }, { "type", "0" }, { "number", "74" }, { "channel", "12" }
    };

    for (int i = 0; i < 4; ++i)
    {
        const auto& [name, value] = expectedProperties[i];
        // Compares names by index, so the order of the properties is checked as well as their
        // values.
        EXPECT_EQ (child.getPropertyName (i).toString(), name) << i;
        EXPECT_EQ (child[child.getPropertyName (i)].toString(), value) << name;
    }
}

TEST (MidiHandOver, RequestsAreCarriedOutInTheOrderTheyWereMade)
{
    PreparedProcessor rig;
    restoreWithBindings (rig.processor, { { "nextPreset", MidiMapping::noteGate, 60, MidiMapping::anyChannel } });

    const auto storedBefore = storedMappingTree (rig.processor).getNumChildren();
    std::vector<int> childrenSeenByEachStep;
    // Each step records how many children the tree held when the step ran, which shows whether the
    // learned child arrived before or after it.
    rig.processor.onPresetStep = [&] (PresetStep)
    { childrenSeenByEachStep.push_back (storedMappingTree (rig.processor).getNumChildren()); };

    // One block: playback asks for a step, then the capture hands over a binding.
    rig.processor.beginMidiLearn ("volume0");
    // This note-on both raises the gate on nextPreset, which asks for a step, and is captured for
    // volume0. The step request is queued first.
    rig.processBlock ({ noteOn (60) });
    rig.processBlock ({ noteOff (60) });
    // The second rising edge asks for a second step. Learning was disarmed by the first capture,
    // so this note-on teaches nothing.
    rig.processBlock ({ noteOn (60) });

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return childrenSeenByEachStep.size() == 2; }));
    EXPECT_EQ (childrenSeenByEachStep, (std::vector<int> { storedBefore, storedBefore + 1 }));
}

TEST (MidiHandOver, ADestroyedProcessorCarriesOutNothingStillQueued)
{
    std::vector<PresetStep> steps;
    auto rig = std::make_unique<PreparedProcessor>();
    // steps lives outside rig, so any step that ran after the reset would still be recorded here.
    rig->processor.onPresetStep = [&steps] (PresetStep step)
    { steps.push_back (step); };
    restoreWithBindings (rig->processor, { { "nextPreset", MidiMapping::noteGate, 60, MidiMapping::anyChannel } });

    rig->processor.beginMidiLearn ("volume0");
    rig->processBlock ({ noteOn (60) });
    // The processor is destroyed with a step request and a learned binding still queued, before
    // any pumping.
    rig.reset();

    pumpMessages (100);
    EXPECT_TRUE (steps.empty());
}

//==============================================================================
namespace
{
// The tests treat the hand-over queue as holding this many requests before it refuses another.
constexpr int queueCapacity = 32;

/** Rising edges of "nextPreset" from the host, one per pair of blocks, with the message loop
    not running: each asks the message thread for a step. */
void requestStepsWithoutDelivering (PreparedProcessor& rig, int count)
{
    // Each pass makes one rising edge from two blocks, 0 then 1. Nothing pumps, so the requests
    // pile up in the queue.
    for (int i = 0; i < count; ++i)
    {
        rig.setNormalised ("nextPreset", 0.0f);
        rig.processBlock ({});
        rig.setNormalised ("nextPreset", 1.0f);
        rig.processBlock ({});
    }
}

/** The stored children of the ID, in order, as their controller numbers. */
std::vector<int> storedNumbersOf (HalvoraAudioProcessor& processor, const juce::String& paramID)
{
    // Numbers are collected in stored order, so a relearned ID yields several entries.
    std::vector<int> numbers;

    for (const auto& child : processor.getMidiMappingTree())
        if (child["paramID"].toString() == paramID)
            numbers.push_back (static_cast<int> (child["number"]));

    return numbers;
}
} // namespace

TEST (MidiHandOver, ALearnThatFindsTheQueueFullStaysArmedAndStoresNothing)
{
    PreparedProcessor rig;
    rig.recordPresetSteps();
    // Fills the queue with step requests, so the capture in the next block finds no room.
    requestStepsWithoutDelivering (rig, queueCapacity);

    rig.processor.beginMidiLearn ("volume5");
    rig.processBlock ({ controller (11, 1) });
    // After the refused hand-over, hasMidiMapping is false for volume5.
    EXPECT_FALSE (rig.processor.hasMidiMapping ("volume5")) << "in the table but not on its way to the state";

    // Draining the queue delivers every step, but it adds no child for volume5.
    ASSERT_TRUE (pumpMessagesUntil ([&rig] { return rig.presetSteps.size() == queueCapacity; }));
    EXPECT_TRUE (storedNumbersOf (rig.processor, "volume5").empty());

    // With the queue empty, controller 12 is captured and handed over, and only 12 is stored.
    rig.processBlock ({ controller (12, 1) });
    ASSERT_TRUE (pumpMessagesUntil ([&rig] { return ! storedNumbersOf (rig.processor, "volume5").empty(); }));
    EXPECT_EQ (storedNumbersOf (rig.processor, "volume5"), std::vector<int> { 12 });

    // Controller 12 with value 0 drives volume5, which shows the binding learned after the refusal
    // is in use.
    rig.processBlock ({ controller (12, 0) });
    EXPECT_NEAR (rig.rawValue ("volume5"), 0.0f, tolerance) << "learning stayed armed for the next controller";
}

TEST (MidiHandOver, AStepThatFindsTheQueueFullIsAskedForAgain)
{
    // A preset that other tests left would set "nextPreset" as it loads.
    ASSERT_TRUE (Fuzz::Harness::presetFolderIsInTemporaryHome());
    // Removing every preset means a step has nothing to load that could set "nextPreset".
    Service::PresetManager::defaultPresetDirectory.deleteRecursively();

    PreparedProcessor rig;
    rig.recordPresetSteps();
    // One request more than the queue holds, so the last rising edge is refused.
    requestStepsWithoutDelivering (rig, queueCapacity + 1);

    ASSERT_TRUE (pumpMessagesUntil ([&rig] { return rig.presetSteps.size() == queueCapacity; }));
    // This block comes after the queue was drained and carries no new edge, yet it delivers the
    // refused step.
    rig.processBlock ({});
    pumpMessages();
    EXPECT_EQ (rig.presetSteps.size(), static_cast<size_t> (queueCapacity + 1));

    // A further block asks for nothing more, so one refused edge gives exactly one extra step.
    rig.processBlock ({});
    pumpMessages();
    EXPECT_EQ (rig.presetSteps.size(), static_cast<size_t> (queueCapacity + 1)) << "one edge, one step";
}

TEST (MidiHandOver, ABindingStillOnItsWayLandsOnlyWhereTheTableHoldsIt)
{
    struct Case
    {
        const char* name;
        std::function<void (PreparedProcessor&)> beforeDelivery;
        bool stored;
    };

    const Case cases[] = {
        { "nothing in between", [] (PreparedProcessor&) {}, true },
        { "binding removed", [] (PreparedProcessor& rig) { rig.processor.removeMidiMapping ("volume5"); }, false },
        { "state restored", [] (PreparedProcessor& rig) { restoreWithBindings (rig.processor, { { "pan1", MidiMapping::ccContinuous, 3, MidiMapping::anyChannel } }); }, false },
        { "preset loaded", [] (PreparedProcessor& rig) { rig.processor.getPresetManager().loadPreset ("Kept"); }, true },
    };

    for (const auto& c : cases)
    {
        PreparedProcessor rig;
        // Saves the preset before learning, so the preset loaded in the last case was made without
        // volume5 being learned.
        rig.processor.getPresetManager().savePreset ("Kept");
        rig.processor.beginMidiLearn ("volume5");
        rig.processBlock ({ controller (11, 1) });

        // Runs between the capture and its delivery. A removal or a restore drops the queued
        // binding, while loading a preset keeps it.
        c.beforeDelivery (rig);
        pumpMessages();

        EXPECT_EQ (rig.processor.hasMidiMapping ("volume5"), c.stored) << c.name;
        EXPECT_EQ (storedNumbersOf (rig.processor, "volume5"), c.stored ? std::vector<int> { 11 } : std::vector<int> {}) << c.name;

        // A preset left behind would be loaded by other tests' steps.
        rig.processor.getPresetManager().deletePreset ("Kept");
    }
}
