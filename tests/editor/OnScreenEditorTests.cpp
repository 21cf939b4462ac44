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

    // Looked for at once: the menu opens as the button is pressed, and a display without a
    // window manager may leave no window focused, on which the menu closes itself unless the
    // pointer is over it.
    TestSupport::clickOnScreen (mute, juce::ModifierKeys::rightButtonModifier);
    EXPECT_GT (numModalComponents(), 0) << "the learn menu is open";
    EXPECT_FALSE (mute.getToggleState()) << "a right click does not mute";

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([]
                                                   { return numModalComponents() == 0; }));
    EXPECT_FLOAT_EQ (rig.rawValue ("outMute"), 0.0f);

    window.reset();
    editor.reset();
    TestSupport::runMessageLoop (50);
    EXPECT_FALSE (rig.processor.isEditorOpen);
}

namespace
{
/** Calls act with the control as the kind of learnable control it is. */
template <typename Act>
void asLearnable (juce::Component& control, Act&& act)
{
    if (auto* button = dynamic_cast<MidiLearnTextButton*> (&control))
        act (*button);
    else if (auto* toggle = dynamic_cast<MidiLearnToggleButton*> (&control))
        act (*toggle);
    else if (auto* slider = dynamic_cast<MidiLearnSlider*> (&control))
        act (*slider);
}

/** The learnable control under root that stands for the parameter or, a button, shows this text. */
juce::Component* findLearnable (juce::Component& root, const juce::String& paramIDOrText)
{
    auto isNamed = false;
    asLearnable (root, [&] (auto& control)
                 { isNamed = control.midiLearnID == paramIDOrText; });

    if (auto* button = dynamic_cast<juce::Button*> (&root); button != nullptr && button->getButtonText() == paramIDOrText)
        isNamed = true;

    if (isNamed)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findLearnable (*child, paramIDOrText))
            return found;

    return nullptr;
}

/** While it lives, a learnable control keeps its own context or, as a control without one would
    be, has none. */
class ContextChoice
{
public:
    ContextChoice (juce::Component& controlToUse, bool keepContext) : control (controlToUse)
    {
        asLearnable (control, [this, keepContext] (auto& learnable)
                     {
                         ownContext = learnable.midiLearnContext;
                         learnable.setMidiLearnContext (keepContext ? ownContext : nullptr, learnable.midiLearnID);
                         hasContext = keepContext && ownContext != nullptr; });
    }

    ~ContextChoice()
    {
        asLearnable (control, [this] (auto& learnable)
                     { learnable.setMidiLearnContext (ownContext, learnable.midiLearnID); });
    }

    const char* describe() const { return hasContext ? "with a context" : "without a context"; }

    juce::Component& control;
    MidiLearnContext* ownContext = nullptr;
    bool hasContext = false;
};

juce::AccessibilityHandler* findAccessibleTitled (juce::Component& root, const juce::String& title)
{
    if (auto* handler = root.getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
        return handler;

    for (auto* child : root.getChildren())
        if (auto* found = findAccessibleTitled (*child, title))
            return found;

    return nullptr;
}

/** Picks an item of the open menu as a user would, by pressing it. */
bool pickFromOpenMenu (const juce::String& itemText)
{
    if (numModalComponents() == 0)
        return false;

    auto* item = findAccessibleTitled (*juce::ModalComponentManager::getInstance()->getModalComponent (0), itemText);
    return item != nullptr && item->getActions().invoke (juce::AccessibilityActionType::press);
}

bool dismissOpenMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    return TestSupport::runMessageLoopUntil ([]
                                             { return numModalComponents() == 0; });
}

/** Counts the clicks a button reports while it is watched. */
struct ClickCounter : juce::Button::Listener
{
    explicit ClickCounter (juce::Button& buttonToWatch) : button (buttonToWatch) { button.addListener (this); }
    ~ClickCounter() override { button.removeListener (this); }

    void buttonClicked (juce::Button*) override { ++clicks; }

    juce::Button& button;
    int clicks = 0;
};

constexpr int learnedController = 14;

/** The editor in a window on the desktop, for gestures that must go the whole way from the
    window to a control: which component takes a press, and whether the pointer is over it,
    the framework decides there. */
class OnScreenControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! TestSupport::desktopIsAvailable())
            GTEST_SKIP() << "no display to put a window on";

        TestSupport::tolerateXErrors();

        // Presets to step through, so that a step would show.
        for (const auto& name : presetNames)
            rig.processor.getPresetManager().savePreset (name);

        editor.reset (rig.processor.createEditorIfNeeded());
        window = std::make_unique<HostWindow> (*editor);
        ASSERT_TRUE (TestSupport::runMessageLoopUntil ([this]
                                                       { return editor->isShowing(); }));
    }

    void TearDown() override
    {
        dismissOpenMenus();
        window.reset();
        editor.reset();

        for (const auto& name : presetNames)
            rig.processor.getPresetManager().deletePreset (name);
    }

    /** The learnable control, on show: the tab that holds it is selected (tab -1: the sidebar's). */
    template <typename Control>
    Control* showControl (int tab, const juce::String& paramIDOrText)
    {
        auto& tabs = EditorTest::EditorParts (dynamic_cast<HalvoraAudioProcessorEditor&> (*editor)).tabs();

        if (tab >= 0 && tabs.getCurrentTabIndex() != tab)
            TestSupport::clickOnScreen (*tabs.getTabbedButtonBar().getTabButton (tab));

        auto* found = findLearnable (*editor, paramIDOrText);
        return found != nullptr && found->isShowing() ? dynamic_cast<Control*> (found) : nullptr;
    }

    juce::String currentPreset() { return rig.processor.getPresetManager().getCurrentPreset(); }

    const juce::StringArray presetNames { "Alpha", "Beta" };
    MidiTestSupport::PreparedProcessor rig;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};
} // namespace

TEST_F (OnScreenControls, ARightPressDragAndReleaseNeverClicksAButton)
{
    struct Case
    {
        int tab;
        const char* paramIDOrText;
        const char* paramID;
    };

    const Case cases[] = {
        { 0, "muted0", "muted0" },
        { 0, "inv0", "inv0" },
        { 1, "puLink", "puLink" },
        { -1, "outMute", "outMute" },
        { -1, "volumeComp", "volumeComp" },
        { -1, "denoise", "denoise" },
        { -1, "Normalize Vol per String", "blendMode" },
        { -1, "prevPreset", "prevPreset" },
        { -1, "nextPreset", "nextPreset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramIDOrText);
        auto* button = showControl<juce::Button> (c.tab, c.paramIDOrText);
        ASSERT_NE (button, nullptr);
        TestSupport::PointerOnScreen pointer (*button);
        ASSERT_TRUE (pointer.hitsTarget());
        ClickCounter counter (*button);

        for (const bool keepContext : { true, false })
        {
            const ContextChoice context (*button, keepContext);
            SCOPED_TRACE (context.describe());
            const auto wasOn = button->getToggleState();
            const auto value = rig.rawValue (c.paramID);
            const auto preset = currentPreset();

            pointer.pressDragAndRelease (juce::ModifierKeys::rightButtonModifier, { 1.0f, 0.0f });
            EXPECT_EQ (numModalComponents() > 0, context.hasContext) << "the menu opens";
            ASSERT_TRUE (dismissOpenMenus());

            EXPECT_EQ (counter.clicks, 0);
            EXPECT_EQ (button->getToggleState(), wasOn);
            EXPECT_FLOAT_EQ (rig.rawValue (c.paramID), value);
            EXPECT_EQ (currentPreset(), preset) << "no step";
        }

        pointer.pressDragAndRelease (juce::ModifierKeys::leftButtonModifier, { 1.0f, 0.0f });
        EXPECT_EQ (counter.clicks, 1) << "the same gesture with the left button clicks it";
    }
}

TEST_F (OnScreenControls, ARightDragOrDoubleClickNeverMovesASlider)
{
    struct Case
    {
        int tab;
        const char* paramID;
    };

    const Case cases[] = { { 0, "volume0" }, { 0, "pan0" }, { 1, "position0" }, { -1, "lpFreq" }, { -1, "outVol" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        auto* parameter = rig.processor.apvts.getParameter (c.paramID);
        // Off the default, so that a return to it would show.
        parameter->setValueNotifyingHost (0.3f);

        auto* slider = showControl<juce::Slider> (c.tab, c.paramID);
        ASSERT_NE (slider, nullptr);
        // On the slider's own area: its value box is a child of its own.
        TestSupport::PointerOnScreen pointer (*slider, slider->getLookAndFeel().getSliderLayout (*slider).sliderBounds.getCentre());
        ASSERT_TRUE (pointer.hitsTarget());

        // The left button's drag, which leaves the slider's drag state behind, moves it; so
        // would the right button's, were it let through.
        const auto before = parameter->getValue();
        pointer.pressDragAndRelease (juce::ModifierKeys::leftButtonModifier, { -12.0f, 12.0f });
        EXPECT_NE (parameter->getValue(), before);

        for (const bool keepContext : { true, false })
        {
            const ContextChoice context (*slider, keepContext);
            SCOPED_TRACE (context.describe());
            const auto value = parameter->getValue();

            pointer.pressDragAndRelease (juce::ModifierKeys::rightButtonModifier, { 15.0f, -15.0f });
            EXPECT_EQ (numModalComponents() > 0, context.hasContext) << "the menu opens";
            ASSERT_TRUE (dismissOpenMenus());
            EXPECT_FLOAT_EQ (parameter->getValue(), value);

            // With a context, the first click's menu would take the second.
            if (! context.hasContext)
            {
                pointer.doubleClick (juce::ModifierKeys::rightButtonModifier);
                EXPECT_FLOAT_EQ (parameter->getValue(), value) << "no return to the default";
            }
        }

        pointer.doubleClick (juce::ModifierKeys::leftButtonModifier);
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << "a left double click returns it to its default";
    }
}

TEST_F (OnScreenControls, ARightClickOnAValueBoxOpensItsSlidersMenuAndALeftClickNothing)
{
    struct Case
    {
        int tab;
        const char* paramID;
    };

    const Case cases[] = {
        { 0, "volume0" },
        { 1, "position0" },
        { 1, "vpPan0" },
        { -1, "hpFreq" },
        { -1, "lpFreq" },
        { -1, "qValue" },
        { -1, "outVol" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        auto* slider = showControl<juce::Slider> (c.tab, c.paramID);
        ASSERT_NE (slider, nullptr);
        auto* box = EditorTest::findTextLabel (*slider);
        ASSERT_NE (box, nullptr);
        TestSupport::PointerOnScreen pointer (*box);
        ASSERT_TRUE (pointer.hitsTarget()) << "the box takes the press";
        const auto value = rig.rawValue (c.paramID);

        pointer.pressDragAndRelease (juce::ModifierKeys::leftButtonModifier);
        EXPECT_EQ (numModalComponents(), 0) << "a left click opens no menu";

        pointer.pressDragAndRelease (juce::ModifierKeys::rightButtonModifier);
        EXPECT_FALSE (box->isBeingEdited());
        EXPECT_FLOAT_EQ (rig.rawValue (c.paramID), value);

        // The menu is the slider's: what it learns is the slider's parameter.
        const auto picked = pickFromOpenMenu ("MIDI Learn");
        EXPECT_TRUE (picked) << "the right click opens a menu";

        if (picked)
        {
            EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&]
                                                           {
                                                               rig.processBlock ({ MidiTestSupport::controller (learnedController, 64) });
                                                               return rig.processor.hasMidiMapping (c.paramID); }));
            rig.processor.removeMidiMapping (c.paramID);
        }
    }
}
