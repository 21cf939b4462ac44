#include "MidiTestSupport.h"
#include "MutexReleaseHook.h"

#include <gtest/gtest.h>

#include <thread>

using namespace MidiTestSupport;

// Arming for a new parameter while a capture for the last one is about to happen: whatever the
// order, one event binds one parameter once, and learning ends with it.
TEST (MidiLearnArming, ACaptureRightAfterTheNewIDIsSetLeavesLearningDisarmed)
{
    PreparedProcessor rig;
    rig.processor.beginMidiLearn ("volume0");

    // The audio thread's block with a controller falls just after the arming's lock is free.
    MutexReleaseHook::runAfterNextRelease ([&rig]
                                           {
                                               std::thread audio ([&rig]
                                                                  { rig.processBlock ({ controller (20, 64) }); });
                                               audio.join(); });
    rig.processor.beginMidiLearn ("volume1");

    // A later controller must find learning over, not armed again.
    rig.processBlock ({ controller (21, 100) });
    pumpMessages();

    const auto tree = rig.processor.getMidiMappingTree();
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getProperty ("paramID").toString(), "volume1");
    EXPECT_EQ (static_cast<int> (tree.getChild (0).getProperty ("number")), 20);
    EXPECT_FALSE (rig.processor.hasMidiMapping ("volume0"));

    rig.processBlock ({ controller (20, 64) });
    EXPECT_NEAR (rig.rawValue ("volume1"), 64.0f / 127.0f, 0.01f) << "the controller that taught it plays it (in steps of 0.01)";
}
