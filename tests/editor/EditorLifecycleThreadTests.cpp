#include "EditorTestSupport.h"

#include "StressHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
/** Processes blocks of noise and changes the parameters an open editor reacts to, as a host's
    audio thread does with automation and MIDI bindings, until told to stop. */
class AudioThreadStandIn
{
public:
    explicit AudioThreadStandIn (MidiTestSupport::PreparedProcessor& rigToUse)
        : rig (rigToUse),
          thread ([this]
                  { run(); })
    {
    }

    ~AudioThreadStandIn() { stop(); }

    void stop()
    {
        keepGoing = false;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::Random random (7);
        auto& apvts = rig.processor.apvts;
        juce::AudioProcessorParameter* changed[] = { apvts.getParameter ("numStrings"),
                                                     apvts.getParameter ("numRows"),
                                                     apvts.getParameter ("outputMode"),
                                                     apvts.getParameter ("puLink") };

        while (keepGoing)
        {
            TestSupport::fillWithNoise (rig.buffer, random);
            juce::MidiBuffer midi;
            rig.processor.processBlock (rig.buffer, midi);

            // Automation a few dozen times a second, each change a window layout later.
            if (++blocks % changeEveryBlocks == 0)
            {
                auto* parameter = changed[random.nextInt (4)];
                parameter->setValueNotifyingHost (TestSupport::randomValueFor (*parameter, random));
            }

            // About the pace of 64-sample blocks at 48 kHz.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    static constexpr int changeEveryBlocks = 20;

    MidiTestSupport::PreparedProcessor& rig;
    std::atomic<bool> keepGoing { true };
    std::thread thread;
};
} // namespace

TEST (EditorLifecycleThread, OpensAndClosesWhileAnotherThreadProcessesAndChangesTheGrid)
{
    MidiTestSupport::PreparedProcessor rig;

    {
        AudioThreadStandIn audio (rig);

        for (int round = 0; round < 12; ++round)
        {
            // As a host does: the processor keeps the editor it made until the window closes.
            std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor.createEditorIfNeeded());
            ASSERT_NE (dynamic_cast<HalvoraAudioProcessorEditor*> (editor.get()), nullptr);
            EXPECT_TRUE (rig.processor.isEditorOpen);

            auto& tabs = EditorTest::EditorParts (dynamic_cast<HalvoraAudioProcessorEditor&> (*editor)).tabs();
            tabs.setCurrentTabIndex (round % 3);
            pumpMessages (round % 4 == 0 ? 150 : 20);

            editor.reset();
            EXPECT_EQ (rig.processor.getActiveEditor(), nullptr);
            EXPECT_FALSE (rig.processor.isEditorOpen);

            // Layouts posted for the closed window arrive now and must do nothing.
            pumpMessages (10);
        }

        audio.stop();
        EXPECT_GT (audio.blocks.load(), 0);
    }

    // Nothing of the editors is left registered: the changes and a restored state reach
    // no listener of theirs, and the feed stays off.
    pumpMessages (50);
    EXPECT_FALSE (rig.processor.isEditorOpen);
    EXPECT_FALSE (EditorTest::spectrumFeedIsOn (rig));

    for (const auto* paramID : { "numStrings", "numRows", "outputMode", "puLink", "outMute", "hpFreq", "muted0" })
        rig.processor.apvts.getParameter (paramID)->setValueNotifyingHost (0.0f);

    MidiTestSupport::restoreChunk (rig.processor, MidiTestSupport::stateChunkOf (rig.processor));
    pumpMessages (50);
}
