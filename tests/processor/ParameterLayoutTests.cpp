/*
 * Checks the processor's parameter list against a fixed layout. There are 360 parameters: five per
 * channel for 64 channels at indices 0 to 319, three per string for 8 strings at 320 to 343, and
 * 16 global ones at 344 to 359. Sample rows at the start and end of each run are checked for id,
 * name, JUCE class, range and default. The full runs are checked only through the index formula.
 * Further tests cover ids past the grid, raw starting values, snapping to hundredths and the
 * parameter children of the state tree.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Picks which JUCE parameter class a row must cast to, and so which range fields
// expectKindAndRange compares.
enum class Kind { floating, boolean, choice, integer };

struct ExpectedParameter
{
    int index;
    const char* id;
    const char* name;
    Kind kind;
    // For a choice, minimum is 0 and maximum is the last index, so the choice count is maximum +
    // 1. For a boolean, minimum and maximum are not compared.
    float minimum;
    float maximum;
    float defaultValue; // in the parameter's own units (choice: index)
};

// Rows sit at the edges of each run. For example, delay63 is 5 * 63 + 4 = 319, the last channel
// field, and vpPan7 is 320 + 3 * 7 + 2 = 343, the last string field.
const ExpectedParameter anchors[] = {
    { 0, "volume0", "Volume 0", Kind::floating, 0.0f, 1.0f, 1.0f },
    { 1, "pan0", "Pan 0", Kind::floating, -1.0f, 1.0f, 0.0f },
    { 2, "muted0", "Muted 0", Kind::boolean, 0.0f, 1.0f, 1.0f },
    { 3, "inv0", "Inv 0", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { 4, "delay0", "Delay 0", Kind::floating, 0.0f, 100.0f, 0.0f },
    { 5, "volume1", "Volume 1", Kind::floating, 0.0f, 1.0f, 1.0f },
    { 50, "volume10", "Volume 10", Kind::floating, 0.0f, 1.0f, 1.0f },
    { 317, "muted63", "Muted 63", Kind::boolean, 0.0f, 1.0f, 1.0f },
    { 319, "delay63", "Delay 63", Kind::floating, 0.0f, 100.0f, 0.0f },
    { 320, "position0", "Pickup Position 0", Kind::floating, 0.0f, 1.0f, 0.0f },
    { 321, "vpVolume0", "Virtual Pickup Volume 0", Kind::floating, 0.0f, 1.0f, 1.0f },
    { 322, "vpPan0", "Virtual Pickup Pan 0", Kind::floating, -1.0f, 1.0f, 0.0f },
    { 341, "position7", "Pickup Position 7", Kind::floating, 0.0f, 1.0f, 0.0f },
    { 343, "vpPan7", "Virtual Pickup Pan 7", Kind::floating, -1.0f, 1.0f, 0.0f },
    { 344, "prevPreset", "Previous Preset", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { 345, "nextPreset", "Next Preset", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { 346, "numStrings", "Number of Strings", Kind::choice, 0.0f, 9.0f, 7.0f },
    { 347, "numRows", "Number of Pickup Rows", Kind::choice, 0.0f, 7.0f, 7.0f },
    { 348, "controlMode", "Control Mode", Kind::choice, 0.0f, 1.0f, 0.0f },
    { 349, "blendMode", "Blend Mode", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { 350, "outputMode", "Output Mode", Kind::choice, 0.0f, 2.0f, 0.0f },
    { 351, "volumeComp", "Volume Comp", Kind::boolean, 0.0f, 1.0f, 1.0f },
    { 352, "denoise", "Denoise", Kind::boolean, 0.0f, 1.0f, 1.0f },
    { 353, "hpFreq", "HP Freq", Kind::floating, 20.0f, 20000.0f, 20.0f },
    { 354, "lpFreq", "LP Freq", Kind::floating, 20.0f, 20000.0f, 20000.0f },
    { 355, "qValue", "Q Value", Kind::floating, 0.1f, 10.0f, 0.71f },
    { 356, "outVol", "Output Volume", Kind::floating, -40.0f, 20.0f, 0.0f },
    { 357, "outMute", "Output Muted", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { 358, "puLink", "Pickup Pos Link ", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { 359, "selectedTab", "Selected Tab", Kind::integer, 0.0f, 2.0f, 0.0f },
};

// Returns an empty string for a parameter without an id, so a row with the wrong type fails the id
// comparison instead of dereferencing null.
juce::String idOf (juce::AudioProcessorParameter* parameter)
{
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}

// An ASSERT inside this void helper returns only from the helper. It skips the remaining checks
// for that row, and the loop in the test goes on to the next anchor.
void expectKindAndRange (juce::AudioProcessorParameter* parameter, const ExpectedParameter& e)
{
    switch (e.kind)
    {
        case Kind::floating:
        {
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_FLOAT_EQ (p->range.start, e.minimum);
            EXPECT_FLOAT_EQ (p->range.end, e.maximum);
            // An interval of 0.01 and a skew of 1 mean a linear range whose values snap to
            // hundredths.
            EXPECT_FLOAT_EQ (p->range.interval, 0.01f);
            EXPECT_FLOAT_EQ (p->range.skew, 1.0f);
            // The normalised default is converted back to the parameter's own units. For example,
            // hpFreq's default of normalised 0 becomes 20.
            EXPECT_FLOAT_EQ (p->convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue);
            break;
        }
        case Kind::boolean:
        {
            auto* p = dynamic_cast<juce::AudioParameterBool*> (parameter);
            ASSERT_NE (p, nullptr);
            // A boolean's normalised default is already 0 or 1, the same as its own units.
            EXPECT_EQ (parameter->getDefaultValue(), e.defaultValue);
            break;
        }
        case Kind::choice:
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (p, nullptr);
            // For example, numStrings with a maximum of 9 must offer 10 choices.
            EXPECT_EQ (p->choices.size(), static_cast<int> (e.maximum) + 1);
            // On a fresh processor the current index is the default, since nothing has set the
            // parameter yet.
            EXPECT_EQ (p->getIndex(), static_cast<int> (e.defaultValue));
            break;
        }
        case Kind::integer:
        {
            auto* p = dynamic_cast<juce::AudioParameterInt*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getRange().getStart(), static_cast<int> (e.minimum));
            EXPECT_EQ (p->getRange().getEnd(), static_cast<int> (e.maximum));
            // As with choices, the current value equals the default only because the processor is
            // fresh.
            EXPECT_EQ (p->get(), static_cast<int> (e.defaultValue));
            break;
        }
    }
}
} // namespace

TEST (ParameterLayout, HoldsExactly360Parameters)
{
    HalvoraAudioProcessor processor;
    // 64 channels times 5 is 320, plus 8 strings times 3 is 24, plus 16 global parameters, gives
    // 360.
    EXPECT_EQ (processor.getParameters().size(), 360);
}

TEST (ParameterLayout, AnchorRowsHaveTheirIdNameKindRangeAndDefault)
{
    HalvoraAudioProcessor processor;
    const auto& parameters = processor.getParameters();

    for (const auto& e : anchors)
    {
        SCOPED_TRACE (e.id);
        auto* parameter = parameters[e.index];
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (idOf (parameter), e.id);
        // A maximum length of 100 keeps names such as "Virtual Pickup Volume 0" whole, and the
        // expected names must match exactly, including the trailing space in "Pickup Pos Link ".
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getLabel(), juce::String());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->getVersionHint(), 0);
        expectKindAndRange (parameter, e);
    }
}

TEST (ParameterLayout, ChannelAndStringRunsFollowTheIndexFormula)
{
    HalvoraAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const char* channelPrefixes[] = { "volume", "pan", "muted", "inv", "delay" };
    const char* stringPrefixes[] = { "position", "vpVolume", "vpPan" };

    // For example, i = 10 and k = 0 give index 50, whose id must be "volume10".
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (idOf (parameters[5 * i + k]), juce::String (channelPrefixes[k]) + juce::String (i));

    // For example, j = 7 and k = 2 give index 343, "vpPan7".
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (idOf (parameters[320 + 3 * j + k]), juce::String (stringPrefixes[k]) + juce::String (j));
}

TEST (ParameterLayout, NoParametersBeyondTheGrid)
{
    HalvoraAudioProcessor processor;

    // Ids just past each run and zero-padded indices must not resolve. This shows the ids are
    // built from unpadded decimal numbers within the grid.
    for (const char* id : { "volume64", "delay64", "position8", "vpVolume9", "vpPan8", "volume00", "volume01" })
        EXPECT_EQ (processor.apvts.getParameter (id), nullptr) << id;
}

TEST (ParameterLayout, FreshStateRawValues)
{
    HalvoraAudioProcessor processor;
    // Reads the stored value in the parameter's own units, not normalised, so a choice reads as
    // its index.
    auto raw = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };

    // Every channel starts muted.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (raw (("muted" + juce::String (i)).toRawUTF8()), 1.0f);

    EXPECT_EQ (raw ("numStrings"), 7.0f);
    EXPECT_EQ (raw ("numRows"), 7.0f);
    // 0.71 has no exact float form, so this compares within float rounding.
    EXPECT_FLOAT_EQ (raw ("qValue"), 0.71f);
    EXPECT_EQ (raw ("volumeComp"), 1.0f);
    EXPECT_EQ (raw ("denoise"), 1.0f);
    EXPECT_EQ (raw ("selectedTab"), 0.0f);
}

TEST (ParameterLayout, FloatValuesSnapToHundredthsFromTheMinimum)
{
    HalvoraAudioProcessor processor;

    struct Case { const char* id; float requested; float expected; };
    // Snapping counts from the range's start. For qValue, whose minimum is 0.1, 0.716 goes to
    // 0.72. For outVol, -39.996 goes to -40.0.
    const Case cases[] = {
        { "qValue", 0.716f, 0.72f },
        { "qValue", 0.714f, 0.71f },
        { "delay5", 12.344f, 12.34f },
        { "outVol", -39.996f, -40.0f },
        { "pan2", 0.333f, 0.33f },
    };

    for (const auto& c : cases)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (c.id));
        ASSERT_NE (p, nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (c.requested));
        // The tolerance is needed because hundredths have no exact float form.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, 1.0e-4f)
            << c.id << " " << c.requested;
    }
}

// JUCE 8.0.6 orders the "PARAM" children by ID, not by layout index.
TEST (ParameterLayout, StateTreeKeepsExactlyOneParamChildPerParameter)
{
    HalvoraAudioProcessor processor;
    const auto& state = processor.apvts.state;

    // A child count of 360, together with exactly one match per parameter below, makes children
    // and parameters one to one, whatever their order.
    ASSERT_EQ (state.getNumChildren(), 360);
    for (auto* parameter : processor.getParameters())
    {
        const auto id = idOf (parameter);
        int matches = 0;
        // Scans every child for each parameter, which is 360 by 360 comparisons, so the test
        // relies on no ordering.
        for (const auto& child : state)
            if (child.hasType ("PARAM") && child["id"].toString() == id)
                ++matches;
        EXPECT_EQ (matches, 1) << id;
    }
}
