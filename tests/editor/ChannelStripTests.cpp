/*
 * Tests the strip for one channel against a prepared processor. It checks the strip's children in
 * stacking order, with their names, ranges, colours, look and feel and bounds. It checks how each
 * control and its parameter follow each other, the naming by row letter and string number, and the
 * muted and active looks read from painted pixels. Strips come from makeStrip at a fixed 120 by
 * 145 size, so layout and painting repeat exactly, and their children are reached through
 * ChannelStripParts, so every access also checks the order. Effects that travel through the
 * message loop are awaited by pumping messages.
 */
#include "ChannelStripParts.h"
#include "HostNotificationRecorder.h"
#include "MouseEventHelpers.h"
#include "PaintTestHelpers.h"
#include "ParameterTestSupport.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using EditorTest::ChannelStripParts;
using EditorTest::pixelIs;
using EditorTest::pressOn;
using EditorTest::snapshotOf;

namespace
{
// The size every strip is laid out at; the bounds in LaysOutItsChildrenAtFixedPlaces and the pixel
// spots below hold only at this size.
constexpr int stripWidth = 120;
constexpr int stripHeight = 145;

// Spots of the painted strip where only one thing shows.
const juce::Point<int> backgroundSpot { 117, 60 };
const juce::Point<int> muteFaceSpot { 4, 11 };
// Lies inside the meter's bounds of 108, 30, 6 by 85, so this pixel shows either the meter's
// background or its bar.
const juce::Point<int> meterCentre { 111, 72 };

// setBounds makes JUCE run the strip's resized, so its children already have their places when
// this returns.
std::unique_ptr<GUI::ChCtrl> makeStripFor (HalvoraAudioProcessor& processor, int channel)
{
    auto strip = std::make_unique<GUI::ChCtrl> (processor, channel);
    strip->setBounds (0, 0, stripWidth, stripHeight);
    return strip;
}

/** Runs a block with a loud sine on the bus channel of internal channel 0. */
void feedLoudInputToChannelZero (MidiTestSupport::PreparedProcessor& rig)
{
    // Phase step of a 1 kHz sine; at a rate of 48000 Hz it is 2π·1000/48000, about 0.131 radians
    // per sample.
    const auto step = juce::MathConstants<float>::twoPi * 1000.0f / static_cast<float> (rig.sampleRate);

    // Only buffer channel 0 is written, at full scale, and every sample of the block is
    // overwritten.
    for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
        rig.buffer.setSample (0, i, std::sin (step * static_cast<float> (i)));

    // No MIDI goes with the block, so only the audio changes.
    rig.processBlock (std::vector<juce::MidiMessage> {});
}

// One prepared processor per test; the strips made by makeStrip read and write its parameters.
class ChannelStrip : public ::testing::Test
{
protected:
    /** Sets a parameter to a value in its own range (a choice index for choices). */
    void set (const juce::String& paramID, float value)
    {
        setParameterValue (rig.processor, paramID, value);
    }

    // numStrings is a choice indexed from zero, so 8 strings are index 7 and 1 string is index 0.
    void setStringCount (int strings) { set ("numStrings", static_cast<float> (strings - 1)); }

    float valueOf (const juce::String& paramID) const { return rig.rawValue (paramID); }

    std::unique_ptr<GUI::ChCtrl> makeStrip (int channel) { return makeStripFor (rig.processor, channel); }

    // JUCE's triggerClick posts the click to the message loop, so the toggle flips only once
    // messages are pumped. The expectation fails if it never flips.
    static void click (juce::Button& button)
    {
        const auto before = button.getToggleState();
        button.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return button.getToggleState() != before; }));
    }

    MidiTestSupport::PreparedProcessor rig;
};

// The colours of one state: strip background (also the slider outline), text, mute button face,
// and the meter's background and bar.
struct Look
{
    juce::Colour strip, text, face, meterBackground, meterBar;
};

// What a muted strip shows.
const Look mutedLook { juce::Colour::fromRGB (50, 50, 50),
                       juce::Colours::grey,
                       juce::Colour::fromRGB (30, 30, 30),
                       juce::Colours::darkgrey,
                       juce::Colours::grey };
// What a playing strip shows.
const Look activeLook { juce::Colour::fromRGB (85, 85, 85),
                        juce::Colours::white,
                        juce::Colour::fromRGB (161, 44, 5),
                        juce::Colours::grey,
                        juce::Colours::white };

// Checks a look two ways: through the colour ids the sliders and labels carry, and through pixels
// of a painted snapshot. Colour ids alone would miss what the strip paints itself, such as its
// background and rounded corners.
void expectLook (GUI::ChCtrl& strip, const Look& look)
{
    const ChannelStripParts parts (strip);

    for (auto* slider : { &parts.volumeSlider(), &parts.delaySlider(), &parts.panSlider() })
    {
        EXPECT_EQ (slider->findColour (juce::Slider::textBoxTextColourId), look.text);
        EXPECT_EQ (slider->findColour (juce::Slider::textBoxOutlineColourId), look.strip);
    }

    for (auto* label : { &parts.volumeLabel(), &parts.delayLabel(), &parts.panLabelL(), &parts.panLabelR(), &parts.invLabel() })
        EXPECT_EQ (label->findColour (juce::Label::textColourId), look.text) << label->getName();

    const auto image = snapshotOf (strip);
    EXPECT_TRUE (pixelIs (image, backgroundSpot.x, backgroundSpot.y, look.strip));
    EXPECT_TRUE (pixelIs (image, 0, 0, juce::Colours::transparentBlack)) << "corners are rounded";
    EXPECT_TRUE (pixelIs (image, muteFaceSpot.x, muteFaceSpot.y, look.face));
}

/** The text the slider's own text box shows. */
juce::String textBoxTextOf (juce::Slider& slider)
{
    const auto* box = EditorTest::findTextLabel (slider);
    // A missing box gives a text no expectation matches, so the test fails instead of reading
    // through null.
    return box != nullptr ? box->getText() : "(no text box)";
}

juce::Colour meterCentreColour (GUI::ChCtrl& strip)
{
    return snapshotOf (strip).getPixelAt (meterCentre.x, meterCentre.y);
}
} // namespace

// Channel 17 suffixes every label name, so only names made for this channel pass.
TEST_F (ChannelStrip, StacksItsChildrenInOrderWithNamesAndTextsOfItsChannel)
{
    struct LabelCase
    {
        juce::Label& label;
        const char* name;
        const char* text;
        juce::Justification justification;
    };

    auto strip = makeStrip (17);
    const ChannelStripParts parts (*strip);
    // Asserted first: with any other count every index below could name the wrong child.
    ASSERT_EQ (strip->getNumChildComponents(), ChannelStripParts::numChildren);

    const LabelCase labels[] = {
        { parts.volumeLabel(), "volumeLabel17", "Vol", juce::Justification::centred },
        { parts.delayLabel(), "delayLabel17", "Delay", juce::Justification::centred },
        { parts.panLabelL(), "panLabelL17", "l", juce::Justification::left },
        { parts.panLabelR(), "panLabelR17", "r", juce::Justification::right },
        { parts.invLabel(), "invLabel17", "Inv", juce::Justification::centred },
    };

    for (const auto& c : labels)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.label.getName(), c.name);
        EXPECT_EQ (c.label.getText(), c.text);
        EXPECT_EQ (c.label.getJustificationType(), c.justification);
    }

    EXPECT_TRUE (parts.invertButton().getButtonText().isEmpty());
    EXPECT_TRUE (parts.muteButton().getClickingTogglesState());

    for (auto* child : strip->getChildren())
        EXPECT_TRUE (child->isVisible());

    // The strip polls at 30 ticks a second; integer division makes the interval 33 ms.
    EXPECT_TRUE (strip->isTimerRunning());
    EXPECT_EQ (strip->getTimerInterval(), 1000 / 30);
}

TEST_F (ChannelStrip, EachControlDrivesAndFollowsItsChannelsParameterAndLearnsUnderItsID)
{
    auto strip = makeStrip (5);
    const ChannelStripParts parts (*strip);

    struct Case
    {
        juce::Component& control;
        const char* paramID;
        float value;
        // Reads the control as a double so sliders and buttons compare alike; a button reads 1.0
        // when on.
        std::function<double()> shown;
        MidiLearnContext* context;
        juce::String learnID;
    };

    // Each maker returns a reader that holds its control by reference; the controls live as long
    // as strip, which outlives cases.
    const auto sliderValue = [] (juce::Slider& s)
    { return [&s]
      { return s.getValue(); }; };
    const auto toggleValue = [] (juce::Button& b)
    { return [&b]
      { return b.getToggleState() ? 1.0 : 0.0; }; };

    // Mute is written 0.0 because a fresh processor starts muted, as the look test shows, so the
    // button has to move.
    const Case cases[] = {
        { parts.volumeSlider(), "volume5", 0.25f, sliderValue (parts.volumeSlider()), parts.volumeSlider().midiLearnContext, parts.volumeSlider().midiLearnID },
        { parts.delaySlider(), "delay5", 40.0f, sliderValue (parts.delaySlider()), parts.delaySlider().midiLearnContext, parts.delaySlider().midiLearnID },
        { parts.panSlider(), "pan5", -0.5f, sliderValue (parts.panSlider()), parts.panSlider().midiLearnContext, parts.panSlider().midiLearnID },
        { parts.muteButton(), "muted5", 0.0f, toggleValue (parts.muteButton()), parts.muteButton().midiLearnContext, parts.muteButton().midiLearnID },
        { parts.invertButton(), "inv5", 1.0f, toggleValue (parts.invertButton()), parts.invertButton().midiLearnContext, parts.invertButton().midiLearnID },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        EXPECT_EQ (c.learnID, c.paramID);
        ASSERT_NE (c.context, nullptr);
        EXPECT_EQ (c.context, cases[0].context) << "one context serves the strip";

        set (c.paramID, c.value);
        // Nothing pumps messages between the write and this read, so the control must follow its
        // parameter at once.
        EXPECT_DOUBLE_EQ (c.shown(), static_cast<double> (c.value));
    }

    // The other direction: a synchronous slider change must write the parameter.
    parts.volumeSlider().setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (valueOf ("volume5"), 0.75f);
}

TEST_F (ChannelStrip, SetsUpItsSlidersForTheStrip)
{
    auto strip = makeStrip (0);
    // A second strip exists so each look and feel can be compared across strips by address.
    auto other = makeStrip (1);
    const ChannelStripParts parts (*strip);

    struct Colours
    {
        int id;
        juce::Colour colour;
    };

    const std::vector<Colours> rotaryColours {
        { juce::Slider::rotarySliderFillColourId, GUI::MyColours::sliderBGColour },
        { juce::Slider::rotarySliderOutlineColourId, GUI::MyColours::sliderOutlineColour },
        { juce::Slider::thumbColourId, GUI::MyColours::sliderHandColour },
    };
    const std::vector<Colours> panColours {
        { juce::Slider::backgroundColourId, GUI::MyColours::sliderOutlineColour },
        { juce::Slider::trackColourId, GUI::MyColours::sliderOutlineColour },
        { juce::Slider::thumbColourId, GUI::MyColours::sliderHandColour },
    };

    struct Case
    {
        const char* name;
        juce::Slider& slider;
        juce::Slider& sameSliderOfOtherStrip;
        juce::Slider::SliderStyle style;
        int textBoxWidth;
        double minimum, maximum, interval, doubleClickValue;
        bool compactRotary;
        const std::vector<Colours>& colours;
    };

    const ChannelStripParts otherParts (*other);
    const Case cases[] = {
        { "volume", parts.volumeSlider(), otherParts.volumeSlider(), juce::Slider::Rotary, 35, 0.0, 1.0, 0.01, 1.0, true, rotaryColours },
        { "delay", parts.delaySlider(), otherParts.delaySlider(), juce::Slider::Rotary, 70, 0.0, 100.0, 1.0, 0.0, true, rotaryColours },
        { "pan", parts.panSlider(), otherParts.panSlider(), juce::Slider::LinearHorizontal, 50, -1.0, 1.0, 0.01, 0.0, false, panColours },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.slider.getSliderStyle(), c.style);
        EXPECT_EQ (c.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE (c.slider.isTextBoxEditable());
        EXPECT_EQ (c.slider.getTextBoxWidth(), c.textBoxWidth);
        EXPECT_EQ (c.slider.getTextBoxHeight(), 20);
        EXPECT_DOUBLE_EQ (c.slider.getMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (c.slider.getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (c.slider.getInterval(), c.interval);
        EXPECT_TRUE (c.slider.isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (c.slider.getDoubleClickReturnValue(), c.doubleClickValue);

        // Volume and delay must use the compact rotary look and feel; pan, a linear slider, must
        // not.
        const auto* lookAndFeel = dynamic_cast<GUI::CompactRotaryLookAndFeel*> (&c.slider.getLookAndFeel());
        EXPECT_EQ (lookAndFeel != nullptr, c.compactRotary);
        EXPECT_EQ (&c.slider.getLookAndFeel(), &c.sameSliderOfOtherStrip.getLookAndFeel()) << "shared by every strip";

        for (const auto& colour : c.colours)
            EXPECT_EQ (c.slider.findColour (colour.id), colour.colour) << "colour id " << colour.id;
    }

    // The mute button's look and feel is likewise one object shared by both strips.
    EXPECT_NE (dynamic_cast<GUI::ButtonLAF*> (&parts.muteButton().getLookAndFeel()), nullptr);
    EXPECT_EQ (&parts.muteButton().getLookAndFeel(), &otherParts.muteButton().getLookAndFeel());
}

TEST_F (ChannelStrip, DelayShowsWholeMillisecondsAndTheOthersTheirParametersText)
{
    auto strip = makeStrip (3);
    const ChannelStripParts parts (*strip);

    // Delay rounds to the nearest whole millisecond: 25.4 gives 25, 25.6 gives 26.
    EXPECT_EQ (parts.delaySlider().getTextFromValue (25.4), "25 ms");
    EXPECT_EQ (parts.delaySlider().getTextFromValue (25.6), "26 ms");
    EXPECT_EQ (parts.delaySlider().getTextFromValue (0.0), "0 ms");

    set ("delay3", 40.0f);
    EXPECT_EQ (textBoxTextOf (parts.delaySlider()), "40 ms") << "the box shows it too";

    struct Case
    {
        juce::Slider& slider;
        const char* paramID;
        double value;
    };

    for (const auto& c : { Case { parts.volumeSlider(), "volume3", 0.37 }, Case { parts.panSlider(), "pan3", -0.42 } })
    {
        SCOPED_TRACE (c.paramID);
        auto* parameter = rig.processor.apvts.getParameter (c.paramID);
        // The expected text goes through the parameter itself: the value is mapped to 0..1 and
        // formatted by the parameter, so the slider must show exactly what the parameter would.
        const auto expected = parameter->getText (parameter->convertTo0to1 (static_cast<float> (c.value)), 0);
        EXPECT_EQ (c.slider.getTextFromValue (c.value), expected);
    }
}

TEST_F (ChannelStrip, DoubleClickAndAltClickReturnEachSliderToItsValue)
{
    auto strip = makeStrip (2);
    const ChannelStripParts parts (*strip);

    struct Case
    {
        juce::Slider& slider;
        const char* paramID;
        float movedValue, returnValue;
    };

    // Each moved value differs from its return value, so a gesture that does nothing fails. Volume
    // returns to 1.0, delay and pan to 0.
    const Case cases[] = {
        { parts.volumeSlider(), "volume2", 0.2f, 1.0f },
        { parts.delaySlider(), "delay2", 60.0f, 0.0f },
        { parts.panSlider(), "pan2", 0.8f, 0.0f },
    };

    // Both gestures call the slider's mouse handlers directly. A JUCE slider treats an alt-click
    // as a return to its double-click value when double-click return is on.
    const std::pair<const char*, std::function<void (juce::Slider&)>> gestures[] = {
        { "double click", [] (juce::Slider& s)
          { s.mouseDoubleClick (pressOn (s, juce::ModifierKeys::leftButtonModifier)); } },
        { "alt click", [] (juce::Slider& s)
          { s.mouseDown (pressOn (s, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier)); } },
    };

    for (const auto& [gestureName, gesture] : gestures)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (gestureName) + " on " + c.paramID);
            // The value is moved before every gesture, so the second round has something to undo
            // even though the first round left each at its return value.
            set (c.paramID, c.movedValue);
            gesture (c.slider);
            EXPECT_FLOAT_EQ (valueOf (c.paramID), c.returnValue);
        }
    }
}

TEST_F (ChannelStrip, LaysOutItsChildrenAtFixedPlaces)
{
    auto strip = makeStrip (0);
    const ChannelStripParts parts (*strip);

    // Volume starts at x -3, just past the strip's left edge. The failure message names each child
    // by its stacking index.
    const std::pair<juce::Component&, juce::Rectangle<int>> cases[] = {
        { parts.muteButton(), { 0, 0, 120, 22 } },
        { parts.volumeSlider(), { -3, 20, 60, 80 } },
        { parts.volumeLabel(), { -3, 85, 60, 20 } },
        { parts.delaySlider(), { 50, 20, 60, 80 } },
        { parts.delayLabel(), { 50, 85, 60, 20 } },
        { parts.panSlider(), { 10, 109, 80, 32 } },
        { parts.panLabelL(), { 2, 105, 18, 20 } },
        { parts.panLabelR(), { 80, 105, 20, 20 } },
        { parts.meter(), { 108, 30, 6, 85 } },
        { parts.invertButton(), { 96, 123, 20, 18 } },
        { parts.invLabel(), { 71, 123, 30, 18 } },
    };

    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child.getBounds(), bounds) << strip->getIndexOfChildComponent (&child);
}

TEST_F (ChannelStrip, LooksMutedOrActiveAsItsParameterStandsAndItsMeterShowsTheInputLevel)
{
    struct Case
    {
        const char* name;
        bool muted;
        const Look& look;
    };

    // Each case gets its own fresh processor, so the first case sees the muted state a new
    // instance starts with.
    for (const auto& c : { Case { "fresh instance", true, mutedLook }, Case { "unmuted", false, activeLook } })
    {
        SCOPED_TRACE (c.name);
        MidiTestSupport::PreparedProcessor fresh;

        if (! c.muted)
            fresh.setNormalised ("muted0", 0.0f);

        auto strip = makeStripFor (fresh.processor, 0);
        const ChannelStripParts parts (*strip);

        EXPECT_EQ (parts.muteButton().getToggleState(), c.muted);
        EXPECT_EQ (parts.muteButton().getButtonText(), c.muted ? "A1 muted" : "A1");
        expectLook (*strip, c.look);
        EXPECT_EQ (meterCentreColour (*strip), c.look.meterBackground) << "no level yet";

        feedLoudInputToChannelZero (fresh);
        // The buffer alone must not move the meter until something reads the level.
        EXPECT_EQ (meterCentreColour (*strip), c.look.meterBackground) << "the timer brings the level";

        // The tick is what pulls in the level and repaints the bar. It is called directly so the
        // test does not wait for a 33 ms tick.
        strip->timerCallback();
        EXPECT_EQ (meterCentreColour (*strip), c.look.meterBar);
    }
}

TEST_F (ChannelStrip, NamesItsChannelByRowLetterAndStringNumber)
{
    struct Case
    {
        int channel, strings;
        bool muted;
        const char* text;
    };

    // The expected names fit row = channel / strings, shown as a letter from A, and number =
    // channel % strings + 1. Channel 8 of 3 strings is row 2 and number 3, so C3; channel 9 of 10
    // strings is row 0 and number 10, so A10.
    const Case cases[] = {
        { 0, 8, true, "A1 muted" },
        { 0, 8, false, "A1" },
        { 9, 8, true, "B2 muted" },
        { 63, 8, false, "H8" },
        { 8, 3, true, "C3 muted" },
        { 7, 3, false, "C2" },
        { 9, 10, true, "A10 muted" },
        // Rows past the letters: the strip shows no name while it waits for removal.
        { 8, 1, true, "muted" },
        { 8, 1, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + " of " + juce::String (c.strings) + " strings");
        // The string count goes in before the strip exists, so the strip's first layout already
        // uses it.
        setStringCount (c.strings);
        // The mute parameter decides whether " muted" follows the name.
        set ("muted" + juce::String (c.channel), c.muted ? 1.0f : 0.0f);

        auto strip = makeStrip (c.channel);
        EXPECT_EQ (ChannelStripParts (*strip).muteButton().getButtonText(), c.text);
    }
}

TEST_F (ChannelStrip, NamesFollowTheStringCountAtTheNextLayout)
{
    auto strip = makeStrip (9);
    const auto& muteButton = ChannelStripParts (*strip).muteButton();
    ASSERT_EQ (muteButton.getButtonText(), "B2 muted");

    setStringCount (3);
    // A new count alone leaves the text; the strip reads the count again only in resized.
    EXPECT_EQ (muteButton.getButtonText(), "B2 muted");

    strip->resized();
    // Channel 9 of 3 strings: row 9 / 3 = 3 gives D, and 9 % 3 + 1 = 1, so D1.
    EXPECT_EQ (muteButton.getButtonText(), "D1 muted");

    setStringCount (1);
    // With one string, channel 9 falls on row 9, which gets no letter, so only the mute word is
    // left.
    strip->resized();
    EXPECT_EQ (muteButton.getButtonText(), "muted");
}

TEST_F (ChannelStrip, MuteClicksWriteTheParameterAndTurnTheLook)
{
    // Starts unmuted, so the first click turns mute on.
    set ("muted4", 0.0f);
    auto strip = makeStrip (4);
    auto& muteButton = ChannelStripParts (*strip).muteButton();
    ASSERT_EQ (muteButton.getButtonText(), "A5");

    // Each click flips the parameter, the button text and the whole look together.
    click (muteButton);
    EXPECT_FLOAT_EQ (valueOf ("muted4"), 1.0f);
    EXPECT_EQ (muteButton.getButtonText(), "A5 muted");
    expectLook (*strip, mutedLook);

    click (muteButton);
    EXPECT_FLOAT_EQ (valueOf ("muted4"), 0.0f);
    EXPECT_EQ (muteButton.getButtonText(), "A5");
    expectLook (*strip, activeLook);
}

TEST_F (ChannelStrip, MuteTellsTheHostOfAClickInAGestureAndEchoesNoChangeMadeElsewhere)
{
    set ("muted4", 0.0f);
    auto strip = makeStrip (4);
    auto& muteButton = ChannelStripParts (*strip).muteButton();

    // The click stands for a change made in the strip, and the outside write of 0.0 for one made
    // elsewhere; the helper checks how each reaches the host.
    EditorTest::expectNoEchoToTheHost (
        rig.processor, *rig.processor.apvts.getParameter ("muted4"), [&]
        { click (muteButton); },
        [&]
        { set ("muted4", 0.0f); });
    // After the outside write the button has followed the parameter back off.
    EXPECT_FALSE (muteButton.getToggleState());
}

TEST_F (ChannelStrip, MuteChangesMadeElsewhereTurnTheLookWithoutAClick)
{
    auto strip = makeStrip (6);
    const auto& muteButton = ChannelStripParts (*strip).muteButton();
    auto* muted = rig.processor.apvts.getParameter ("muted6");

    // As a host automates it, from a thread of its own.
    std::thread host ([muted]
                      { muted->setValueNotifyingHost (0.0f); });
    // Joined before pumping, so the parameter has already changed when the message loop runs; the
    // strip catches up only through the messages pumped below.
    host.join();

    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! muteButton.getToggleState(); }));
    EXPECT_EQ (muteButton.getButtonText(), "A7");
    expectLook (*strip, activeLook);

    set ("muted6", 1.0f);
    // A write made on this thread shows at once, without pumping.
    EXPECT_TRUE (muteButton.getToggleState());
    EXPECT_EQ (muteButton.getButtonText(), "A7 muted");
    expectLook (*strip, mutedLook);
}
