/*
 * Tests GUI::VirtualCtrl, one string's column: a string label, a position slider, volume and pan
 * sliders with their labels, and a level meter. The fixture owns a prepared processor rig, and
 * columns are built at 80 by 700 for a chosen string index. ColumnParts reaches each child by
 * stacking index, so every access also checks the order. The tests cover the slider setup, the
 * binding of each slider to its parameter (string indices 8 and 9 have none), the position
 * slider's row-scale text, which internal channel the meter reads, and the layout and painted
 * background.
 */
#include "ChildAccess.h"
#include "GUI/VirtualCtrl.h"
#include "ParameterTestSupport.h"

#include "MouseEventHelpers.h"
#include "PaintTestHelpers.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

using EditorTest::pixelIs;
using EditorTest::pressOn;
using EditorTest::snapshotOf;

namespace
{
constexpr int columnWidth = 80;
constexpr int columnHeight = 700;

// Spots of the painted column where only one thing shows.
const juce::Point<int> backgroundSpot { 3, 300 };
const juce::Point<int> aboveBackgroundSpot { 40, 2 };
// The centre of the meter's bounds, 35 + 5 by 395 + 50.
const juce::Point<int> meterCentre { 40, 445 };

/** The column's children, reached through their stacking order, so that reaching them checks
    the order too: a child of another type there throws. */
struct ColumnParts : EditorTest::PartsOf<GUI::VirtualCtrl>
{
    using PartsOf::PartsOf;

    juce::Label& stringLabel() const { return child<juce::Label> (0); }
    MidiLearnSlider& positionSlider() const { return child<MidiLearnSlider> (1); }
    juce::Label& volumeLabel() const { return child<juce::Label> (2); }
    MidiLearnSlider& volumeSlider() const { return child<MidiLearnSlider> (3); }
    juce::Label& panLabel() const { return child<juce::Label> (4); }
    MidiLearnSlider& panSlider() const { return child<MidiLearnSlider> (5); }
    GUI::LevelMeter& meter() const { return child<GUI::LevelMeter> (6); }

    // The child count asserted before any child is reached.
    static constexpr int numChildren = 7;
};

std::unique_ptr<GUI::VirtualCtrl> makeColumnFor (HalvoraAudioProcessor& processor, int stringIndex)
{
    auto column = std::make_unique<GUI::VirtualCtrl> (processor, stringIndex);
    column->setBounds (0, 0, columnWidth, columnHeight);
    return column;
}

void setChoice (HalvoraAudioProcessor& processor, const juce::String& paramID, int index)
{
    auto* parameter = processor.apvts.getParameter (paramID);
    // Converts a choice index to the parameter's 0 to 1 value and notifies the host.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
}

void setGrid (HalvoraAudioProcessor& processor, int strings, int rows)
{
    // Choice indices are counts minus one, so index 0 means one string or one row.
    setChoice (processor, "numStrings", strings - 1);
    setChoice (processor, "numRows", rows - 1);
}

/** Runs a block with a loud sine on these bus channels and silence on the others. */
void feedLoudInputToBusChannels (MidiTestSupport::PreparedProcessor& rig, std::initializer_list<int> busChannels)
{
    // A 1 kHz full-scale sine; the buffer is cleared first, so every other bus channel stays
    // silent.
    const auto step = juce::MathConstants<float>::twoPi * 1000.0f / static_cast<float> (rig.sampleRate);
    rig.buffer.clear();

    for (const auto busChannel : busChannels)
        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            rig.buffer.setSample (busChannel, i, std::sin (step * static_cast<float> (i)));

    rig.processBlock (std::vector<juce::MidiMessage> {});
}

bool meterShowsALevel (GUI::VirtualCtrl& column)
{
    // A level counts as shown when the meter's centre pixel is white.
    return snapshotOf (column).getPixelAt (meterCentre.x, meterCentre.y) == juce::Colours::white;
}

class VirtualColumn : public ::testing::Test
{
protected:
    void set (const juce::String& paramID, float value)
    {
        setParameterValue (rig.processor, paramID, value);
    }

    float valueOf (const juce::String& paramID) const { return rig.rawValue (paramID); }

    std::unique_ptr<GUI::VirtualCtrl> makeColumn (int stringIndex) { return makeColumnFor (rig.processor, stringIndex); }

    MidiTestSupport::PreparedProcessor rig;
};

/** The text the slider's own text box shows. */
juce::String textBoxTextOf (juce::Slider& slider)
{
    // The slider's first Label child is its text box.
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box->getText();

    // Returns a text no slider shows, so a missing box fails the comparison instead of crashing.
    return "(no text box)";
}
} // namespace

TEST_F (VirtualColumn, StacksItsChildrenInOrderAndLearnsEachSliderUnderItsParameterID)
{
    // String index 4 is labelled "5", one-based, while learn IDs keep the zero-based index.
    auto column = makeColumn (4);
    const ColumnParts parts (*column);
    ASSERT_EQ (column->getNumChildComponents(), ColumnParts::numChildren);
    EXPECT_EQ (&parts.positionSlider(), &column->positionSlider);

    const std::pair<juce::Label&, const char*> labels[] = {
        { parts.stringLabel(), "5" },
        { parts.volumeLabel(), "Volume" },
        { parts.panLabel(), "Pan" },
    };

    for (const auto& [label, text] : labels)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (label.getText(), text);
        EXPECT_TRUE (label.getName().isEmpty());
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    }

    const auto font = parts.stringLabel().getFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 18.0f);
    EXPECT_TRUE (font.isBold());

    const std::pair<MidiLearnSlider&, const char*> sliders[] = {
        { parts.positionSlider(), "position4" },
        { parts.volumeSlider(), "vpVolume4" },
        { parts.panSlider(), "vpPan4" },
    };

    for (const auto& [slider, learnID] : sliders)
    {
        EXPECT_EQ (slider.midiLearnID, learnID);
        ASSERT_NE (slider.midiLearnContext, nullptr);
        EXPECT_EQ (slider.midiLearnContext, parts.positionSlider().midiLearnContext) << "one context serves the column";
    }

    for (auto* child : column->getChildren())
        EXPECT_TRUE (child->isVisible());

    EXPECT_TRUE (column->isTimerRunning());
    // The timer runs at 30 Hz: 1000 / 30 gives 33 ms in integer division.
    EXPECT_EQ (column->getTimerInterval(), 1000 / 30);
}

TEST_F (VirtualColumn, SetsUpItsSlidersAndKeepsThemOnStringsWithoutParameters)
{
    // The column of string 10 has no parameters, so what construction sets is what it shows.
    auto column = makeColumn (9);
    const ColumnParts parts (*column);

    struct Colours
    {
        int id;
        juce::Colour colour;
    };

    const std::vector<Colours> linearColours {
        { juce::Slider::trackColourId, juce::Colours::grey },
        { juce::Slider::backgroundColourId, juce::Colours::grey },
        { juce::Slider::thumbColourId, GUI::MyColours::sliderHandColour },
    };
    const std::vector<Colours> rotaryColours {
        { juce::Slider::rotarySliderFillColourId, GUI::MyColours::sliderBGColour },
        { juce::Slider::rotarySliderOutlineColourId, GUI::MyColours::sliderOutlineColour },
        { juce::Slider::thumbColourId, GUI::MyColours::sliderHandColour },
    };

    struct Case
    {
        const char* name;
        juce::Slider& slider;
        juce::Slider::SliderStyle style;
        int textBoxWidth;
        double minimum, maximum, value;
        bool resets;
        const std::vector<Colours>& colours;
    };

    // Only pan returns to its default on double-click, and its text box is wider, at 50.
    const Case cases[] = {
        { "position", parts.positionSlider(), juce::Slider::LinearVertical, 35, 0.0, 1.0, 0.0, false, linearColours },
        { "volume", parts.volumeSlider(), juce::Slider::Rotary, 35, 0.0, 1.0, 1.0, false, rotaryColours },
        { "pan", parts.panSlider(), juce::Slider::LinearHorizontal, 50, -1.0, 1.0, 0.0, true, linearColours },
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
        EXPECT_DOUBLE_EQ (c.slider.getInterval(), 0.01);
        EXPECT_DOUBLE_EQ (c.slider.getValue(), c.value);
        EXPECT_EQ (c.slider.isDoubleClickReturnEnabled(), c.resets);
        EXPECT_EQ (c.slider.findColour (juce::Slider::textBoxOutlineColourId), GUI::MyColours::backgroundColour);
        EXPECT_EQ (c.slider.findColour (juce::Slider::textBoxTextColourId), juce::Colours::lightgrey);

        for (const auto& colour : c.colours)
            EXPECT_EQ (c.slider.findColour (colour.id), colour.colour) << "colour id " << colour.id;
    }

    // Position 0 shows as row 1.0 on the row scale.
    EXPECT_EQ (textBoxTextOf (parts.positionSlider()), "1.0");

    parts.panSlider().setValue (0.6);
    // A double-click sends pan back from 0.6 to 0.
    parts.panSlider().mouseDoubleClick (pressOn (parts.panSlider(), juce::ModifierKeys::leftButtonModifier));
    EXPECT_DOUBLE_EQ (parts.panSlider().getValue(), 0.0);
}

TEST_F (VirtualColumn, SlidersOfStringsWithoutParametersChangeNoParameter)
{
    const auto allValues = [this]
    {
        std::vector<float> values;

        for (auto* parameter : rig.processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    };

    const auto before = allValues();

    // Indices 8 and 9 have no parameters; moving their sliders with synchronous notification and
    // pumping messages must leave every parameter value unchanged.
    for (const auto stringIndex : { 8, 9 })
    {
        SCOPED_TRACE (stringIndex);
        auto column = makeColumn (stringIndex);
        const ColumnParts parts (*column);

        parts.positionSlider().setValue (0.7, juce::sendNotificationSync);
        parts.volumeSlider().setValue (0.3, juce::sendNotificationSync);
        parts.panSlider().setValue (-0.4, juce::sendNotificationSync);
        pumpMessages();

        EXPECT_EQ (parts.positionSlider().midiLearnID, "position" + juce::String (stringIndex));
        // Position 0.7 at the default 8 rows shows 1 + 0.7 x 7 = 5.9.
        EXPECT_EQ (textBoxTextOf (parts.positionSlider()), "5.9");
    }

    EXPECT_EQ (allValues(), before);
}

TEST_F (VirtualColumn, SlidersShowTheirParametersCurrentValuesAndDriveThem)
{
    set ("position3", 0.4f);
    set ("vpVolume3", 0.3f);
    set ("vpPan3", -0.6f);

    auto column = makeColumn (3);
    const ColumnParts parts (*column);
    pumpMessages(); // the volume set during construction is announced later; it must change nothing

    struct Case
    {
        MidiLearnSlider& slider;
        const char* paramID;
        double shown, moved, defaultValue;
    };

    const Case cases[] = {
        { parts.positionSlider(), "position3", 0.4, 0.8, 0.0 },
        { parts.volumeSlider(), "vpVolume3", 0.3, 0.55, 1.0 },
        { parts.panSlider(), "vpPan3", -0.6, 0.25, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        EXPECT_NEAR (c.slider.getValue(), c.shown, 1.0e-6);
        EXPECT_NEAR (valueOf (c.paramID), c.shown, 1.0e-6);
        // Each slider's double-click value equals its parameter's default: 0 for position, 1 for
        // volume, 0 for pan.
        EXPECT_DOUBLE_EQ (c.slider.getDoubleClickReturnValue(), c.defaultValue) << "the parameter's default";

        c.slider.setValue (c.moved, juce::sendNotificationSync);
        EXPECT_NEAR (valueOf (c.paramID), c.moved, 1.0e-6);
    }
}

TEST_F (VirtualColumn, ShowsThePositionOnARowScaleFromOneToTheRowCount)
{
    struct Case
    {
        int rows;
        double position;
        const char* text;
    };

    // Text is 1 + position x (rows - 1) with one decimal: 0.3 at 8 rows gives 3.1, and with one
    // row every position reads 1.0.
    const Case cases[] = {
        { 8, 0.0, "1.0" },
        { 8, 0.5, "4.5" },
        { 8, 1.0, "8.0" },
        { 8, 0.3, "3.1" },
        { 4, 1.0, "4.0" },
        { 2, 0.5, "1.5" },
        { 1, 0.0, "1.0" },
        { 1, 1.0, "1.0" },
    };

    auto column = makeColumn (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.position) + " at " + juce::String (c.rows) + " rows");
        setChoice (rig.processor, "numRows", c.rows - 1);
        // The row count is taken up at layout, so resized must run after each change.
        column->resized();
        EXPECT_EQ (column->positionSlider.getTextFromValue (c.position), c.text);
    }
}

TEST_F (VirtualColumn, ReadsATextOnTheRowScaleBackAsAPosition)
{
    struct Case
    {
        int rows;
        const char* text;
        double position;
    };

    // The inverse, clamped to 0 to 1: "3" at 8 rows gives 2 / 7, "12" gives 1, "0" and non-numeric
    // text give 0, and with one row every text gives 0.
    const Case cases[] = {
        { 8, "3", 2.0 / 7.0 },
        { 8, "8.0", 1.0 },
        { 8, "1", 0.0 },
        { 8, "0", 0.0 },
        { 8, "12", 1.0 },
        { 8, "row", 0.0 },
        { 4, "2.5", 0.5 },
        { 1, "1", 0.0 },
        { 1, "5", 0.0 },
    };

    auto column = makeColumn (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + " at " + juce::String (c.rows) + " rows");
        setChoice (rig.processor, "numRows", c.rows - 1);
        column->resized();
        EXPECT_DOUBLE_EQ (column->positionSlider.valueFromTextFunction (c.text), c.position);
    }
}

TEST_F (VirtualColumn, PositionTextFollowsTheRowCountAtTheNextLayout)
{
    set ("position0", 1.0f);
    auto column = makeColumn (0);
    ASSERT_EQ (textBoxTextOf (column->positionSlider), "8.0");

    // Index 3 means 4 rows; the text box keeps "8.0" until the next layout.
    setChoice (rig.processor, "numRows", 3);
    EXPECT_EQ (textBoxTextOf (column->positionSlider), "8.0");

    column->resized();
    EXPECT_EQ (textBoxTextOf (column->positionSlider), "4.0");
}

TEST_F (VirtualColumn, MetersTheLowerOfTheTwoBlendedRows)
{
    struct Case
    {
        int strings, rows, stringIndex;
        double position;
        int channel; // internal channel; -1 where the column reads nothing
    };

    // Position 0.5 over 8 rows falls between rows 3 and 4, so string 2 reads the lower row: 3 x 8
    // + 2 = 26. With 10 strings, string index 9 reads nothing even with input on bus channels 0,
    // 7, 9 and 63.
    const Case cases[] = {
        { 8, 8, 2, 0.0, 2 },
        { 8, 8, 2, 0.5, 26 },
        { 8, 8, 2, 1.0, 58 },
        { 8, 8, 5, 0.3, 13 },
        { 4, 2, 1, 0.7, 1 },
        { 4, 2, 1, 1.0, 5 },
        { 3, 5, 0, 0.45, 3 },
        { 1, 1, 0, 1.0, 0 },
        { 10, 8, 9, 1.0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.strings) + " by " + juce::String (c.rows) + ", string index " + juce::String (c.stringIndex)
                      + " at " + juce::String (c.position));
        MidiTestSupport::PreparedProcessor fresh;
        setGrid (fresh.processor, c.strings, c.rows);
        auto column = makeColumnFor (fresh.processor, c.stringIndex);
        column->positionSlider.setValue (c.position, juce::dontSendNotification);

        if (c.channel < 0)
        {
            feedLoudInputToBusChannels (fresh, { 0, 7, 9, 63 });
            column->timerCallback();
            EXPECT_FALSE (meterShowsALevel (*column));
            continue;
        }

        // Internal channel row x strings + string arrives on bus channel string x rows + row.
        const auto row = c.channel / c.strings;
        const auto string = c.channel % c.strings;
        feedLoudInputToBusChannels (fresh, { string * c.rows + row });
        // Processing alone shows nothing on the meter; the level appears only after timerCallback.
        EXPECT_FALSE (meterShowsALevel (*column)) << "the timer brings the level";

        column->timerCallback();
        EXPECT_TRUE (meterShowsALevel (*column));
    }
}

TEST_F (VirtualColumn, LaysOutItsChildrenAtFixedPlacesOverARoundedBackground)
{
    auto column = makeColumn (0);
    const ColumnParts parts (*column);

    const std::pair<juce::Component&, juce::Rectangle<int>> cases[] = {
        { parts.stringLabel(), { 10, 20, 60, 30 } },
        { parts.positionSlider(), { 10, 55, 60, 320 } },
        { parts.meter(), { 35, 395, 10, 100 } },
        { parts.volumeLabel(), { 5, 510, 70, 20 } },
        { parts.volumeSlider(), { 5, 525, 70, 80 } },
        { parts.panLabel(), { 0, 620, 80, 20 } },
        { parts.panSlider(), { 0, 645, 80, 40 } },
    };

    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child.getBounds(), bounds) << column->getIndexOfChildComponent (&child);

    // A larger column leaves every child's bounds unchanged.
    column->setBounds (0, 0, 200, 900);

    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child.getBounds(), bounds) << "independent of the column's size";

    column->setBounds (0, 0, columnWidth, columnHeight);
    const auto image = snapshotOf (*column);
    EXPECT_TRUE (pixelIs (image, backgroundSpot.x, backgroundSpot.y, GUI::MyColours::backgroundColour));
    // The background reaches the bottom edge, so only its top corners are rounded.
    EXPECT_TRUE (pixelIs (image, columnWidth / 2, columnHeight - 1, GUI::MyColours::backgroundColour)) << "cut off below";
    // The top 2 px lie above the background and stay transparent.
    EXPECT_TRUE (pixelIs (image, aboveBackgroundSpot.x, aboveBackgroundSpot.y, juce::Colours::transparentBlack));
    EXPECT_TRUE (pixelIs (image, 0, 5, juce::Colours::transparentBlack)) << "corners are rounded";
}
