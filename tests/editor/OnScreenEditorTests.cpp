#include "EditorTestSupport.h"

#include "OnScreenSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A window on the desktop holding the editor without owning it, as a host's plug-in window. */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::Component& editor)
        : DocumentWindow ("Halvora Studio", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};

/** A chord on the instrument: each string a tone with overtones, each row of pickups hearing it
    at its own strength, so the meters and the spectra have something to show. */
class ChordPlayer
{
public:
    explicit ChordPlayer (MidiTestSupport::PreparedProcessor& rigToUse) : rig (rigToUse) {}

    void playFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
        {
            fillBlock();
            rig.processBlock ({});
            TestSupport::runMessageLoop (5);
        }
    }

private:
    void fillBlock()
    {
        constexpr float fundamentals[] = { 82.4f, 110.0f, 146.8f, 196.0f, 246.9f, 329.6f, 440.0f, 587.3f, 784.0f, 987.8f };
        const auto rows = rig.processor.getNumRows();
        const auto twoPi = juce::MathConstants<double>::twoPi;

        for (int c = 0; c < rig.buffer.getNumChannels(); ++c)
        {
            const auto string = juce::jmin (c / rows, 9);
            const auto row = c % rows;
            auto* samples = rig.buffer.getWritePointer (c);

            for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            {
                const auto t = static_cast<double> (sampleIndex + i) / MidiTestSupport::PreparedProcessor::sampleRate;
                double value = 0.0;

                for (int harmonic = 1; harmonic <= 12; ++harmonic)
                    value += std::sin (twoPi * fundamentals[string] * harmonic * t) / (harmonic * (1.0 + row * 0.3));

                samples[i] = static_cast<float> (0.02 * value) + 0.0005f * (noise.nextFloat() - 0.5f);
            }
        }

        sampleIndex += rig.buffer.getNumSamples();
    }

    MidiTestSupport::PreparedProcessor& rig;
    juce::Random noise { 3 };
    juce::int64 sampleIndex = 0;
};

void writeScreenshot (juce::Component& editor, const juce::String& name)
{
    const auto folder = juce::File (HALVORA_SCREENSHOT_DIR);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), stream));
}

/** For the picture: the analyser shows row A of every string rather than all rows of one. */
void showFirstRowOfEachString (juce::Component& spectrumTab)
{
    constexpr int rows = 8;
    int channel = 0;

    for (auto* child : spectrumTab.getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
            if (toggle->getToggleState() != (channel++ % rows == 0))
                TestSupport::clickOnScreen (*toggle);
}

int numModalComponents() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }
} // namespace

TEST (OnScreenEditor, OpensInAHostWindowClicksThroughItsTabsAndItsLearnMenuAndLeavesScreenshots)
{
    if (! TestSupport::desktopIsAvailable())
        GTEST_SKIP() << "no display to put a window on";

    TestSupport::tolerateXErrors();
    MidiTestSupport::PreparedProcessor rig;

    // Every pickup sounding, for the picture.
    for (int c = 0; c < HalvoraAudioProcessor::maxBusChannels; ++c)
        rig.setNormalised (HalvoraAudioProcessor::indexedParameterID ("muted", c), 0.0f);

    ChordPlayer chord (rig);
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor.createEditorIfNeeded());
    auto& ours = dynamic_cast<HalvoraAudioProcessorEditor&> (*editor);
    const EditorTest::EditorParts parts (ours);
    auto window = std::make_unique<HostWindow> (*editor);

    chord.playFor (300);
    ASSERT_TRUE (editor->isShowing());
    EXPECT_EQ (editor->getBounds().getWidth(), 1350);

    auto& tabBar = parts.tabs().getTabbedButtonBar();
    const char* screenshots[] = { "manual-control", "virtual-pickups", "spectrum-visualizer" };

    for (int tab = 0; tab < 3; ++tab)
    {
        TestSupport::clickOnScreen (*tabBar.getTabButton (tab));

        if (tab == 2)
            showFirstRowOfEachString (*parts.tabs().getTabContentComponent (tab));

        chord.playFor (400);
        EXPECT_EQ (parts.tabs().getCurrentTabIndex(), tab);
        EXPECT_EQ (rig.processor.apvts.state.getProperty ("selectedTab"), juce::var (tab));
        writeScreenshot (*editor, screenshots[tab]);
    }

    // On screen, the spectrum tab pulls what the blocks fed: nothing is left for another pull.
    TestSupport::runMessageLoop (150);
    juce::AudioBuffer<float> pulled;
    double rate = 0.0;
    EXPECT_FALSE (rig.processor.pullSpectrumData (pulled, rate));

    auto& mute = dynamic_cast<MidiLearnTextButton&> (*parts.sidebar().getChildComponent (6));
    ASSERT_EQ (mute.midiLearnID, "outMute");
    ASSERT_EQ (numModalComponents(), 0);

    TestSupport::clickOnScreen (mute, juce::ModifierKeys::rightButtonModifier);
    TestSupport::runMessageLoop (200);
    EXPECT_GT (numModalComponents(), 0) << "the learn menu is open";
    EXPECT_FALSE (mute.getToggleState()) << "a right click does not mute";

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    TestSupport::runMessageLoop (200);
    EXPECT_EQ (numModalComponents(), 0);
    EXPECT_FLOAT_EQ (rig.rawValue ("outMute"), 0.0f);

    window.reset();
    editor.reset();
    TestSupport::runMessageLoop (50);
    EXPECT_FALSE (rig.processor.isEditorOpen);
}
