/*
 * Opens the hosted plug-in's editor in a desktop window three times while a second thread keeps
 * calling processBlock on noise. Each round checks that the editor shows at the size the test
 * expects, then that destroying the window and the editor leaves the instance with no active
 * editor. The audio thread runs until every round is done and is joined before releaseResources,
 * so processing never overlaps the release.
 */
#include "HostedPlugin.h"
#include "OnScreenSupport.h"

#include <atomic>
#include <thread>

namespace
{
/** A host's plug-in window: a window on the desktop holding the editor the host asked for. */
class PluginWindow : public juce::DocumentWindow
{
public:
    explicit PluginWindow (juce::AudioProcessorEditor& editor)
        : DocumentWindow ("Halvora Studio", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        // Not owned: the test keeps the editor in its own unique_ptr and destroys the window
        // first; true makes the window fit the editor's size.
        setContentNonOwned (&editor, true);
        setVisible (true);
    }

    // The window closes only when the test destroys it.
    void closeButtonPressed() override {}
};

class OnScreenHostedEditor : public HostedPlugin
{
};
} // namespace

TEST_F (OnScreenHostedEditor, OpensAndClosesInAWindowWhileTheAudioThreadRuns)
{
    if (! TestSupport::desktopIsAvailable())
        GTEST_SKIP() << "no display to put a window on";

    TestSupport::tolerateXErrors();
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (testSampleRate, testBlockSize);

    // Atomic because the audio thread reads it while the test thread clears it.
    std::atomic<bool> playing { true };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (TestSupport::busChannels, testBlockSize);
                           juce::Random random (5);
                           juce::MidiBuffer midi;

                           while (playing)
                           {
                               TestSupport::fillWithNoise (buffer, random);
                               instance->processBlock (buffer, midi);
                               std::this_thread::sleep_for (std::chrono::milliseconds (2));
                           } });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto window = std::make_unique<PluginWindow> (*editor);
        TestSupport::runMessageLoop (400);

        EXPECT_TRUE (editor->isShowing()) << round;
        EXPECT_EQ (editor->getWidth(), 1350) << round;
        EXPECT_EQ (editor->getHeight(), 1250) << round;

        // Window before editor, so the window never holds a deleted component.
        window.reset();
        editor.reset();
        TestSupport::runMessageLoop (50);
        // The instance must have forgotten the editor once it was deleted, or the next round's
        // createEditorIfNeeded would hand back a dangling one.
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    playing = false;
    audio.join();
    instance->releaseResources();
}
