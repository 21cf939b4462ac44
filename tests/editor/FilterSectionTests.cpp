/*
 * Tests the editor's filter section, GUI::FilterControl, built on a prepared processor: its eight
 * children in stacking order, how each of its four sliders is bound to a parameter, their ranges,
 * skews, colours and text, the reset gestures, the four-column layout, and that it paints nothing
 * itself. The fixture owns the processor rig, the section and a FilterSectionParts view of it.
 * Each test reaches a slider or label by its child index, so changing the order in which the
 * section adds children fails here first. Parameters are changed through set() to stand for
 * changes made away from the slider, and are read back through valueOf().
 */
#include "ChildAccess.h"
#include "GUI/FilterControl.h"
#include "MouseEventHelpers.h"
#include "PaintTestHelpers.h"
#include "ParameterTestSupport.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

using EditorTest::pressOn;

namespace
{
// Square size the fixture gives the section; the layout test also uses it as the height that the
// slider columns fill below their labels.
constexpr int sectionSize = 210;

/** The section's children, reached through their stacking order, so that reaching them checks
    the order too: a child of another type there throws. */
struct FilterSectionParts : EditorTest::PartsOf<GUI::FilterControl>
{
    using PartsOf::PartsOf;

    // Children alternate slider then label in LP, HP, Q, Vol order, which differs from the
    // left-to-right layout order HP, LP, Q, Vol.
    MidiLearnSlider& lpSlider() const { return child<MidiLearnSlider> (0); }
    juce::Label& lpLabel() const { return child<juce::Label> (1); }
    MidiLearnSlider& hpSlider() const { return child<MidiLearnSlider> (2); }
    juce::Label& hpLabel() const { return child<juce::Label> (3); }
    MidiLearnSlider& qSlider() const { return child<MidiLearnSlider> (4); }
    juce::Label& qLabel() const { return child<juce::Label> (5); }
    MidiLearnSlider& outVolSlider() const { return child<MidiLearnSlider> (6); }
    juce::Label& outVolLabel() const { return child<juce::Label> (7); }

    // Matches the eight accessors; the first test asserts that the section has exactly this many
    // children.
    static constexpr int numChildren = 8;
};

/** The slider's own text box. */
juce::Label& textBoxOf (juce::Slider& slider) { return EditorTest::textLabelOf (slider); }

class FilterSection : public ::testing::Test
{
protected:
    // Gives the section a size before any test reads its children's bounds or text-box widths.
    FilterSection() { section.setBounds (0, 0, sectionSize, sectionSize); }

    /** Sets a parameter to a value in its own range. */
    void set (const juce::String& paramID, float value)
    {
        // Goes through the processor's parameter rather than the slider, so the slider must pick
        // up the change by itself.
        setParameterValue (rig.processor, paramID, value);
    }

    // Reads the parameter's plain value, not the slider's, to check what a slider move wrote.
    float valueOf (const juce::String& paramID) const { return rig.rawValue (paramID); }

    // Text the parameter itself gives for a plain value, converted to the 0 to 1 range first
    // because getText takes a normalised value; used where the slider is expected to show the
    // parameter's own text, as for Q.
    juce::String parametersOwnText (const juce::String& paramID, float value) const
    {
        auto* parameter = rig.processor.apvts.getParameter (paramID);
        return parameter->getText (parameter->convertTo0to1 (value), 0);
    }

    // Declared before section and parts because members are built in declaration order: the
    // section needs the processor, and parts needs the section.
    MidiTestSupport::PreparedProcessor rig;
    GUI::FilterControl section { rig.processor };
    FilterSectionParts parts { section };
};
} // namespace

// Checks each label's component name, text and centring; reaching them through the accessors
// already checks the types and order of all eight children.
TEST_F (FilterSection, StacksItsSlidersEachUnderItsNamedLabel)
{
    ASSERT_EQ (section.getNumChildComponents(), FilterSectionParts::numChildren);

    const std::pair<juce::Label&, std::pair<const char*, const char*>> labels[] = {
        { parts.lpLabel(), { "lpLabel", "LP" } },
        { parts.hpLabel(), { "hpLabel", "HP" } },
        { parts.qLabel(), { "qLabel", "Q" } },
        { parts.outVolLabel(), { "outVolLabel", "Vol" } },
    };

    for (const auto& [label, nameAndText] : labels)
    {
        SCOPED_TRACE (nameAndText.first);
        EXPECT_EQ (label.getName(), nameAndText.first);
        EXPECT_EQ (label.getText(), nameAndText.second);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    }

    for (auto* child : section.getChildren())
        EXPECT_TRUE (child->isVisible());
}

TEST_F (FilterSection, EachSliderDrivesAndFollowsItsParameterAndLearnsUnderItsID)
{
    struct Case
    {
        MidiLearnSlider& slider;
        const char* paramID;
        float setElsewhere, dragged;
    };

    const Case cases[] = {
        { parts.lpSlider(), "lpFreq", 5000.0f, 800.0f },
        { parts.hpSlider(), "hpFreq", 150.0f, 2500.0f },
        { parts.qSlider(), "qValue", 2.5f, 0.9f },
        { parts.outVolSlider(), "outVol", -12.5f, 6.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        // The learn ID must be the parameter ID, and all four sliders share the first slider's
        // context.
        EXPECT_EQ (c.slider.midiLearnID, c.paramID);
        ASSERT_NE (c.slider.midiLearnContext, nullptr);
        EXPECT_EQ (c.slider.midiLearnContext, cases[0].slider.midiLearnContext) << "one context serves the section";

        // A change from elsewhere first: the slider must follow it within 1e-4, and then a direct
        // slider move with synchronous notification must reach the parameter.
        set (c.paramID, c.setElsewhere);
        EXPECT_NEAR (c.slider.getValue(), static_cast<double> (c.setElsewhere), 1.0e-4);

        c.slider.setValue (static_cast<double> (c.dragged), juce::sendNotificationSync);
        EXPECT_NEAR (valueOf (c.paramID), c.dragged, 1.0e-4f);
    }
}

TEST_F (FilterSection, SetsUpEachSliderAsAVerticalSliderOfItsOwnRangeAndColours)
{
    using GUI::MyColours::sliderBGColour;
    using GUI::MyColours::sliderOutlineColour;

    struct Case
    {
        const char* name;
        juce::Slider& slider;
        juce::Colour track, background;
        double minimum, maximum, step, skew;
    };

    // The skews put the geometric mean of the cut-off range, and a Q of 0.71, at mid-travel.
    const Case cases[] = {
        { "LP", parts.lpSlider(), sliderOutlineColour, sliderBGColour, 20.0, 20000.0, 1.0, 0.1989 },
        { "HP", parts.hpSlider(), sliderBGColour, sliderOutlineColour, 20.0, 20000.0, 1.0, 0.1989 },
        { "Q", parts.qSlider(), sliderBGColour, sliderOutlineColour, 0.10000000149011612, 5.0, 0.009999999776482582, 0.3327 },
        { "Vol", parts.outVolSlider(), sliderBGColour, sliderOutlineColour, -40.0, 20.0, 0.10000000149011612, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.slider.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (c.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_FALSE (c.slider.isTextBoxEditable());
        EXPECT_EQ (c.slider.getTextBoxWidth(), 90);
        EXPECT_EQ (c.slider.getTextBoxHeight(), 20);

        EXPECT_EQ (c.slider.findColour (juce::Slider::textBoxOutlineColourId), GUI::MyColours::backgroundColourVeryDark);
        EXPECT_EQ (c.slider.findColour (juce::Slider::textBoxTextColourId), juce::Colours::lightgrey);
        EXPECT_EQ (c.slider.findColour (juce::Slider::thumbColourId), GUI::MyColours::sliderHandColour);
        EXPECT_EQ (c.slider.findColour (juce::Slider::trackColourId), c.track);
        EXPECT_EQ (c.slider.findColour (juce::Slider::backgroundColourId), c.background);

        // Exact comparison works because the expected Q bounds and step are written as the doubles
        // that the floats 0.1 and 0.01 widen to.
        EXPECT_DOUBLE_EQ (c.slider.getMinimum(), c.minimum);
        EXPECT_DOUBLE_EQ (c.slider.getMaximum(), c.maximum);
        EXPECT_DOUBLE_EQ (c.slider.getInterval(), c.step);
        // Compared within 1e-4 because the expected skews are rounded to four places.
        EXPECT_NEAR (c.slider.getSkewFactor(), c.skew, 1.0e-4);
    }
}

// With skew s, a proportion p of travel maps to min + (max − min) × p^(1/s). For the cut-offs,
// half travel gives 20 + 19980 × 0.5^(1/0.1989) ≈ 632.4, which the step of 1 snaps to 632. For Q,
// 0.1 + 4.9 × 0.5^(1/0.3327) ≈ 0.71 after the 0.01 step. Volume has skew 1, so halfway from −40 to
// 20 is −10.
TEST_F (FilterSection, MiddleOfTheTravelIsTheGeometricMeanOnTheCutOffsAndLinearOnTheVolume)
{
    struct Case
    {
        juce::Slider& slider;
        const char* paramID;
        double middle;
    };

    const Case cases[] = {
        { parts.lpSlider(), "lpFreq", 632.0 },
        { parts.hpSlider(), "hpFreq", 632.0 },
        { parts.qSlider(), "qValue", 0.71 },
        { parts.outVolSlider(), "outVol", -10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        // proportionOfLengthToValue applies the skew, and setValue then snaps to the interval,
        // which the 1e-6 tolerance below relies on.
        c.slider.setValue (c.slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
        EXPECT_NEAR (c.slider.getValue(), c.middle, 1.0e-6) << "snapped to the step";
        EXPECT_NEAR (valueOf (c.paramID), static_cast<float> (c.middle), 1.0e-4f);
    }
}

TEST_F (FilterSection, CutOffsShowWholeHertzVolumeOneDecimalAndQItsParametersText)
{
    struct Case
    {
        juce::Slider& slider;
        const char* paramID;
        float value;
        juce::String text;
    };

    // Cut-off text is whole hertz with a space before Hz, and volume keeps one decimal with no
    // space; Q's expected text is taken from the parameter, so this test does not pin its format.
    const Case cases[] = {
        { parts.lpSlider(), "lpFreq", 20.0f, "20 Hz" },
        { parts.lpSlider(), "lpFreq", 20000.0f, "20000 Hz" },
        { parts.hpSlider(), "hpFreq", 20.0f, "20 Hz" },
        { parts.hpSlider(), "hpFreq", 20000.0f, "20000 Hz" },
        { parts.hpSlider(), "hpFreq", 632.0f, "632 Hz" },
        { parts.outVolSlider(), "outVol", -40.0f, "-40.0dB" },
        { parts.outVolSlider(), "outVol", 20.0f, "20.0dB" },
        { parts.outVolSlider(), "outVol", -3.5f, "-3.5dB" },
        { parts.outVolSlider(), "outVol", 0.0f, "0.0dB" },
        { parts.qSlider(), "qValue", 0.71f, parametersOwnText ("qValue", 0.71f) },
        { parts.qSlider(), "qValue", 3.2f, parametersOwnText ("qValue", 3.2f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.paramID) + " at " + juce::String (c.value));
        set (c.paramID, c.value);
        // set() alone must refresh the text box; no slider move happens in between.
        EXPECT_EQ (textBoxOf (c.slider).getText(), c.text);
    }
}

TEST_F (FilterSection, QAboveTheSlidersRangeShowsItsTopAndLeavesTheParameter)
{
    // The Q parameter accepts 8, above the slider's top of 5: the slider clamps and shows the text
    // for 5, but must not write the clamped value back.
    set ("qValue", 8.0f);

    EXPECT_DOUBLE_EQ (parts.qSlider().getValue(), parts.qSlider().getMaximum());
    EXPECT_EQ (textBoxOf (parts.qSlider()).getText(), parametersOwnText ("qValue", 5.0f));
    EXPECT_FLOAT_EQ (valueOf ("qValue"), 8.0f);

    parts.qSlider().setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (valueOf ("qValue"), 4.0f) << "moving the slider takes the parameter back in range";
}

TEST_F (FilterSection, DoubleClickAndAltClickReturnEachSliderToItsParametersDefault)
{
    struct Case
    {
        juce::Slider& slider;
        const char* paramID;
        float moved, defaultValue;
    };

    const Case cases[] = {
        { parts.hpSlider(), "hpFreq", 1000.0f, 20.0f },
        { parts.lpSlider(), "lpFreq", 1000.0f, 20000.0f },
        { parts.qSlider(), "qValue", 3.0f, 0.71f },
        { parts.outVolSlider(), "outVol", -20.0f, 0.0f },
    };

    // Each gesture goes straight to the slider's mouse handler with an event built by pressOn; the
    // alt click carries the left button as well.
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
            // Moving away first makes each reset visible, since every default differs from its
            // moved value.
            set (c.paramID, c.moved);
            gesture (c.slider);
            EXPECT_FLOAT_EQ (valueOf (c.paramID), c.defaultValue);
        }
    }
}

TEST_F (FilterSection, LaysOutFourEqualColumnsInTheOrderHpLpQVolUnderTheirLabels)
{
    struct Case
    {
        // columnWidth is the width divided by four and rounded down: 210 gives 52 with 2 pixels
        // spare, and 203 gives 50 with 3 spare.
        int width, columnWidth;
    };

    // A width that four doesn't divide leaves its remainder empty at the right.
    for (const auto& c : { Case { 210, 52 }, Case { 203, 50 } })
    {
        SCOPED_TRACE (c.width);
        section.setBounds (0, 0, c.width, sectionSize);

        // Left-to-right order, not the children's stacking order.
        const std::pair<juce::Slider&, juce::Label&> columns[] = {
            { parts.hpSlider(), parts.hpLabel() },
            { parts.lpSlider(), parts.lpLabel() },
            { parts.qSlider(), parts.qLabel() },
            { parts.outVolSlider(), parts.outVolLabel() },
        };

        auto x = 0;

        for (const auto& [slider, label] : columns)
        {
            SCOPED_TRACE (label.getText());
            // Labels take a 20-pixel row starting 5 down, and each slider fills from 25 to the
            // bottom, so at height 210 a slider is 185 tall.
            EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (x, 25, c.columnWidth, sectionSize - 25));
            EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (x, 5, c.columnWidth, 20));
            EXPECT_EQ (textBoxOf (slider).getWidth(), c.columnWidth) << "the text box narrows to the column";
            x += c.columnWidth;
        }
    }
}

TEST_F (FilterSection, PaintsNothingOfItsOwn)
{
    // Calls only the section's own paint() into a transparent image, so children are not drawn;
    // every seventh pixel, 30 by 30 samples at size 210, must stay transparent.
    const auto image = EditorTest::paintedImage (sectionSize, sectionSize, juce::Colours::transparentBlack, [this] (juce::Graphics& g)
                                                 { section.paint (g); });

    for (int y = 0; y < sectionSize; y += 7)
        for (int x = 0; x < sectionSize; x += 7)
            ASSERT_TRUE (EditorTest::pixelIs (image, x, y, juce::Colours::transparentBlack));
}

TEST_F (FilterSection, EachTextBoxShowsItsWholeValueAtTheEndsOfItsRange)
{
    // Q's text is the parameter's own: its widest within the slider's range, as the box's font
    // draws it.
    auto& q = parts.qSlider();
    // The font the look-and-feel gives the text box, so widths are measured as the box would draw
    // them.
    const auto font = textBoxOf (q).getLookAndFeel().getLabelFont (textBoxOf (q));
    // Number of intervals across the range: 4.9 / 0.01 rounds to 490, so 491 values from 0.1 to
    // 5.0 are measured.
    const auto numSteps = juce::roundToInt ((q.getMaximum() - q.getMinimum()) / q.getInterval());
    auto widestQ = q.getMinimum();
    auto widestWidth = 0.0f;

    for (int step = 0; step <= numSteps; ++step)
    {
        // Snapping removes the drift that adding multiples of 0.01 leaves, so each measured value
        // is one the slider can hold.
        const auto value = q.snapValue (q.getMinimum() + step * q.getInterval(), juce::Slider::notDragging);
        const auto width = juce::GlyphArrangement::getStringWidth (font, q.getTextFromValue (value));

        // Strictly greater keeps the first of equally wide texts.
        if (width > widestWidth)
        {
            widestQ = value;
            widestWidth = width;
        }
    }

    struct Case
    {
        juce::Slider& slider;
        double value;
    };

    // The other sliders are checked only at the two ends of their ranges.
    const Case cases[] = {
        { parts.hpSlider(), 20.0 },
        { parts.hpSlider(), 20000.0 },
        { parts.lpSlider(), 20.0 },
        { parts.lpSlider(), 20000.0 },
        { parts.outVolSlider(), -40.0 },
        { parts.outVolSlider(), 20.0 },
        { q, widestQ },
    };

    for (const auto& c : cases)
    {
        c.slider.setValue (c.value, juce::sendNotificationSync);
        auto& box = textBoxOf (c.slider);
        SCOPED_TRACE (box.getText());

        EXPECT_TRUE (EditorTest::showsItsWholeText (box));
        EXPECT_TRUE (EditorTest::paintedTextEndsInMoreThanADot (box));
    }
}
