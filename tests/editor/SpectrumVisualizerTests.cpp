/*
 * Tests the spectrum analyser through a fixture that builds a visualizer for a fresh processor and
 * hands it a mask the fixture owns. Each push sends one block of fftSize samples, and Access::tick
 * runs the timer that analyses it. The tests cover, in turn, the analysed levels, the pause,
 * shutdown and button behaviour, the SpectrumScale mapping and bin grouping, the filter response
 * curve, and the painted pixels. Pixel tests read a snapshot through EditorTest::pixelIs.
 */
#include "GUI/SpectrumVisualizer.h"
#include "PaintTestHelpers.h"
#include "ParameterTestSupport.h"
#include "SpectrumVisualizerTestAccess.h"

#include "../processor/MessageLoopPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Access = SpectrumVisualizerTestAccess;
using EditorTest::pixelIs;
using EditorTest::snapshotOf;
using namespace GUI::SpectrumScale;

constexpr double defaultRate = 48000.0;
constexpr int analyserWidth = 600;
constexpr int analyserHeight = 300;
// Equals plotArea of the 600 by 300 analyser, as the geometry test below asserts.
const juce::Rectangle<float> analyserPlot { 50.0f, 20.0f, 490.0f, 200.0f };

using SampleFunction = std::function<float (int channel, int index)>;

/** A sine of the given amplitude whose frequency lies on the centre of bin. */
SampleFunction binCentreSine (int bin, float amplitude)
{
    return [bin, amplitude] (int, int index)
    {
        // The phase puts exactly bin cycles into one block of fftSize samples, so all energy falls
        // on the bin's centre; at 48 kHz, bin 20 is 20 x 48000 / 2048 = 468.75 Hz.
        const auto phase = juce::MathConstants<double>::twoPi * bin * index / fftSize;
        return amplitude * static_cast<float> (std::sin (phase));
    };
}

// Used where only the panel and curve matter; the push still sets the sample rate that painting
// waits for.
float silence (int, int) { return 0.0f; }

class SpectrumAnalyser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new visualizer per test; the mask starts all false, so no channel is analysed or drawn
        // until show is called.
        visualizer = std::make_unique<GUI::SpectrumVisualizer> (processor);
        visualizer->setBounds (0, 0, analyserWidth, analyserHeight);
        visualizer->setChannelMask (&mask);
    }

    void show (std::initializer_list<int> channels, bool shown = true)
    {
        for (const auto c : channels)
            mask[static_cast<size_t> (c)] = shown;
    }

    // Every channel in the buffer gets sample (c, i) for exactly fftSize samples; by default the
    // buffer has as many channels as the bus's maximum.
    void push (const SampleFunction& sample, int channels = HalvoraAudioProcessor::maxBusChannels, double rate = defaultRate)
    {
        juce::AudioBuffer<float> buffer (channels, fftSize);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < fftSize; ++i)
                buffer.setSample (c, i, sample (c, i));

        visualizer->pushAudioBlock (buffer, rate);
    }

    void pushAndAnalyse (const SampleFunction& sample, int channels = HalvoraAudioProcessor::maxBusChannels)
    {
        push (sample, channels);
        // One push followed by one timer step analyses exactly that block.
        Access::tick (*visualizer);
    }

    float levelOf (int channel, int bin) const { return Access::levelOf (*visualizer, channel, bin); }

    void setParameter (const juce::String& paramID, float value)
    {
        setParameterValue (processor, paramID, value);
    }

    static void click (juce::Button& button)
    {
        const auto before = button.getToggleState();
        // The toggle flips only once the click's message is handled, so messages are pumped until
        // the state changes; the expectation fails if it never does.
        button.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        { return button.getToggleState() != before; }));
    }

    HalvoraAudioProcessor processor;
    GUI::SpectrumVisualizer::ChannelMask mask {};
    std::unique_ptr<GUI::SpectrumVisualizer> visualizer;
};

//==============================================================================
struct ToneCase
{
    int bin;
    float amplitude;
    float expectedDb; // at the bin itself
};

// The window sums to 2048 and the magnitude is divided by 2048: a sine of amplitude A on a bin
// centre reads 20 log10 (A / 2), each neighbour half that, and a constant reads its own level.
TEST_F (SpectrumAnalyser, AToneOnABinCentreReadsItsLevelThereAndHalfOfItBeside)
{
    // Expected levels follow 20 log10 (A / 2): amplitude 0.1 gives -26.02 dB and 0.5 gives -12.04
    // dB.
    const ToneCase cases[] = {
        { 20, 1.0f, -6.0206f },
        { 64, 1.0f, -6.0206f },
        { 300, 0.1f, -26.0206f },
        { 1000, 0.5f, -12.0412f },
    };

    show ({ 0 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bin);
        pushAndAnalyse (binCentreSine (c.bin, c.amplitude));

        EXPECT_NEAR (levelOf (0, c.bin), c.expectedDb, 0.02f);
        // A neighbour at half the amplitude reads 6.02 dB lower; the looser tolerance allows for
        // the spread of the window.
        EXPECT_NEAR (levelOf (0, c.bin - 1), c.expectedDb - 6.0206f, 0.1f);
        EXPECT_NEAR (levelOf (0, c.bin + 1), c.expectedDb - 6.0206f, 0.1f);
        // A bin half as far up the spectrum must lie more than 60 dB below the tone.
        EXPECT_LT (levelOf (0, c.bin / 2), c.expectedDb - 60.0f);
    }
}

TEST_F (SpectrumAnalyser, AConstantReadsItsLevelInTheFirstBinAndSilenceReadsTheFloor)
{
    show ({ 0, 1 });
    // Only two channels are pushed: channel 0 holds a constant 0.5, which reads 20 log10 (0.5) =
    // -6.02 dB in bin 0, and channel 1 is silent, so each of its bins sits at floorDb.
    pushAndAnalyse ([] (int channel, int)
                    { return channel == 0 ? 0.5f : 0.0f; },
                    2);

    EXPECT_NEAR (levelOf (0, 0), -6.0206f, 0.01f);

    for (const auto bin : { 0, 1, 511, 1023 })
        EXPECT_FLOAT_EQ (levelOf (1, bin), floorDb) << bin;
}

TEST_F (SpectrumAnalyser, OnlyShownChannelsAreAnalysedAndHiddenOnesKeepTheirLevels)
{
    show ({ 0, 1 });
    pushAndAnalyse (binCentreSine (64, 1.0f));
    // Hiding channel 1 after the first analysis means the second analysis updates channel 0 alone.
    show ({ 1 }, false);
    pushAndAnalyse (binCentreSine (128, 1.0f));

    EXPECT_NEAR (levelOf (0, 128), -6.02f, 0.02f);
    EXPECT_NEAR (levelOf (1, 64), -6.02f, 0.02f) << "kept from the analysis before it was hidden";
    // Channel 2 was never shown, so it still holds its starting 0 dB.
    EXPECT_FLOAT_EQ (levelOf (2, 64), 0.0f) << "never analysed";
}

TEST_F (SpectrumAnalyser, ChannelsBeyondAPushedBufferKeepTheirSamplesAndOnlyTheFirst64Count)
{
    show ({ 0, 1, 63 });
    // Two pushes before one tick: the second, one-channel buffer replaces channel 0's samples,
    // while channel 1 keeps the bin 64 tone from the first.
    push (binCentreSine (64, 1.0f), 2);
    push (binCentreSine (128, 1.0f), 1);
    Access::tick (*visualizer);

    EXPECT_NEAR (levelOf (0, 128), -6.02f, 0.02f);
    EXPECT_NEAR (levelOf (1, 64), -6.02f, 0.02f);

    // A 70-channel buffer: channel 63 must still take its samples and be analysed, while the
    // channels after it do not count.
    push ([] (int channel, int index)
          { return channel == 63 ? binCentreSine (32, 1.0f) (channel, index) : 0.0f; },
          70);
    Access::tick (*visualizer);
    EXPECT_NEAR (levelOf (63, 32), -6.02f, 0.02f);
}

TEST_F (SpectrumAnalyser, AnalysisWaitsForABlockAndStopsWhilePausedOrShutDown)
{
    show ({ 0 });
    // A tick with nothing pushed leaves the levels at their starting 0 dB.
    Access::tick (*visualizer);
    EXPECT_FLOAT_EQ (levelOf (0, 64), 0.0f) << "nothing pushed yet";

    push (binCentreSine (64, 1.0f));
    EXPECT_TRUE (Access::blockWaiting (*visualizer));
    Access::tick (*visualizer);
    EXPECT_FALSE (Access::blockWaiting (*visualizer));

    auto& pauseButton = Access::pauseButton (*visualizer);
    // While paused, a pushed block stays waiting and the levels keep the earlier bin 64 tone.
    click (pauseButton);
    push (binCentreSine (128, 1.0f));
    Access::tick (*visualizer);
    EXPECT_TRUE (Access::blockWaiting (*visualizer)) << "a paused analyser leaves the block waiting";
    EXPECT_NEAR (levelOf (0, 64), -6.02f, 0.02f);

    click (pauseButton);
    // Resuming needs no new push: the next tick analyses the bin 128 block that waited through the
    // pause.
    Access::tick (*visualizer);
    EXPECT_NEAR (levelOf (0, 128), -6.02f, 0.02f) << "resumed with the newest block";

    // After shutdown, neither a push nor a tick changes the levels.
    visualizer->shutdown();
    push (binCentreSine (64, 1.0f));
    Access::tick (*visualizer);
    EXPECT_NEAR (levelOf (0, 128), -6.02f, 0.02f) << "no analysis after shutdown";
}

TEST_F (SpectrumAnalyser, PauseButtonReadsResumeWhilePressedAndSitsInTheTopRightCorner)
{
    auto& pauseButton = Access::pauseButton (*visualizer);
    EXPECT_EQ (pauseButton.getButtonText(), "Pause");
    // A 70 by 30 button, 10 px in from the top and the right: x = 600 - 80 = 520, so its right
    // edge is 590.
    EXPECT_EQ (pauseButton.getBounds(), juce::Rectangle<int> (analyserWidth - 80, 10, 70, 30));
    EXPECT_NE (dynamic_cast<GUI::MenuButtonLAF*> (&pauseButton.getLookAndFeel()), nullptr);
    EXPECT_EQ (visualizer->getChildComponent (0), &pauseButton);

    click (pauseButton);
    EXPECT_EQ (pauseButton.getButtonText(), "Resume");
    click (pauseButton);
    EXPECT_EQ (pauseButton.getButtonText(), "Pause");
}

//==============================================================================
TEST (SpectrumScaleGeometry, PlotAreaLeavesRoomForScalesTitlesAndLegend)
{
    // At 600 by 300 the plot keeps 50 px on the left, 60 on the right, 20 above and 80 below; 111
    // by 101 therefore leaves just 1 by 1.
    EXPECT_EQ (plotArea ({ 0.0f, 0.0f, 600.0f, 300.0f }), analyserPlot);
    EXPECT_EQ (plotArea ({ 0.0f, 0.0f, 111.0f, 101.0f }), juce::Rectangle<float> (50.0f, 20.0f, 1.0f, 1.0f));
}

TEST (SpectrumScaleGeometry, FrequenciesAndLevelsMapOntoThePlot)
{
    struct Case
    {
        float value, expected;
    };

    const auto& plot = analyserPlot;
    const auto right = plot.getRight();

    // A log axis with three decades over 490 px: 200 Hz sits a third of the way across, 632.4555
    // Hz (the geometric mean of 20 Hz and 20 kHz) sits at the centre, and frequencies outside the
    // range run past the edges unclamped.
    for (const auto& c : { Case { 20.0f, 50.0f }, Case { 200.0f, 50.0f + 490.0f / 3.0f }, Case { 632.4555f, plot.getCentreX() }, Case { 20000.0f, right }, Case { 40000.0f, right + 490.0f * std::log10 (2.0f) / 3.0f }, Case { 10.0f, 50.0f - 490.0f * std::log10 (2.0f) / 3.0f } })
        EXPECT_NEAR (xForFrequency (c.value, plot), c.expected, 0.01f) << c.value << " Hz";

    // 0 dB maps to the top and -100 dB to the bottom, 2 px per dB, unclamped, so +10 dB gives y 0
    // and -110 dB gives y 240.
    for (const auto& c : { Case { 0.0f, 20.0f }, Case { -100.0f, 220.0f }, Case { -50.0f, 120.0f }, Case { 10.0f, 0.0f }, Case { -110.0f, 240.0f } })
        EXPECT_NEAR (yForLevel (c.value, plot), c.expected, 0.001f) << c.value << " dB";

    // The curve's scale spans +6 dB to -100 dB, 106 dB over 200 px, so 0 dB lies 200 x 6 / 106 px
    // below the top.
    for (const auto& c : { Case { 6.0f, 20.0f }, Case { -100.0f, 220.0f }, Case { 0.0f, 20.0f + 200.0f * 6.0f / 106.0f }, Case { 12.0f, 20.0f - 200.0f * 6.0f / 106.0f } })
        EXPECT_NEAR (yForCurveLevel (c.value, plot), c.expected, 0.001f) << c.value << " dB on the curve's scale";
}

TEST (SpectrumScaleGeometry, BinGroupsGrowBy500HzUpTo8AndTickLabelsShortenKilohertz)
{
    // The group size is max (1, floor (f / 500)), capped at 8: 999 Hz gives 1, 3999 Hz gives 7,
    // and 4000 Hz and above give 8.
    for (const auto& [frequency, group] : std::vector<std::pair<float, int>> { { 20.0f, 1 }, { 999.0f, 1 }, { 1000.0f, 2 }, { 1499.0f, 2 }, { 1500.0f, 3 }, { 3999.0f, 7 }, { 4000.0f, 8 }, { 20000.0f, 8 } })
        EXPECT_EQ (binGroupSize (frequency), group) << frequency;

    // Below 1 kHz a label is whole hertz; from 1 kHz up it is kilohertz with one decimal and a
    // "k".
    for (const auto& [frequency, label] : std::vector<std::pair<int, juce::String>> { { 20, "20" }, { 500, "500" }, { 1000, "1.0k" }, { 2000, "2.0k" }, { 10000, "10.0k" }, { 20000, "20.0k" } })
        EXPECT_EQ (frequencyLabel (frequency), label) << frequency;
}

TEST (SpectrumScaleGeometry, ASpectrumLineSpansTheBinsFrom20HzTo20kHzInGroups)
{
    struct Case
    {
        double rate;
        int points, firstBin, lastBin;
    };

    std::array<float, numBins> levels {};

    // Each bin holds its own index, so a group's mean shows which bins it averaged.
    for (size_t j = 0; j < levels.size(); ++j)
        levels[j] = static_cast<float> (j);

    // At 48 kHz a bin is 23.4375 Hz wide, so bin 1 is the first at or above 20 Hz; at 22050 Hz bin
    // 1 is 10.77 Hz, so the line starts at bin 2; there the line ends at bin 1016, whose group of
    // 8 would next start at bin 1024, half the rate.
    for (const auto& c : { Case { 48000.0, 162, 1, 847 }, Case { 44100.0, 177, 1, 925 }, Case { 22050.0, 247, 2, 1016 } })
    {
        SCOPED_TRACE (c.rate);
        int points = 0, firstBin = -1, lastBin = -1, expectedBin = -1;
        float lastMean = 0.0f;

        forEachSpectrumPoint (levels,
                              c.rate,
                              [&] (int bin, float frequency, float mean)
                              {
                                  if (points++ == 0)
                                      firstBin = expectedBin = bin;

                                  EXPECT_EQ (bin, expectedBin);
                                  // A point's frequency is its first bin times rate / 2048.
                                  EXPECT_FLOAT_EQ (frequency, static_cast<float> (bin) * static_cast<float> (c.rate) / 2048.0f);
                                  // The next point starts right after this group, with the size
                                  // taken from this point's frequency.
                                  expectedBin = bin + binGroupSize (frequency);
                                  lastBin = bin;
                                  lastMean = mean;
                              });

        EXPECT_EQ (points, c.points);

        EXPECT_EQ (firstBin, c.firstBin);
        EXPECT_EQ (lastBin, c.lastBin);
        // The last group at 48 kHz covers bins 847 to 854, whose mean is 850.5.
        EXPECT_FLOAT_EQ (lastMean, static_cast<float> (c.lastBin) + 3.5f) << "the mean of a group of 8 bins";
    }
}

//==============================================================================
TEST (FilterCurve, FollowsTheCutoffsAndResonanceOfTheProcessorsFilters)
{
    // Arguments run high-pass cutoff, low-pass cutoff, resonance and rate; at their extremes, 1
    // kHz reads flat.
    const FilterResponse defaults (20.0f, 20000.0f, 0.71f, defaultRate);
    EXPECT_NEAR (defaults.levelAt (1000.0), 0.0f, 0.01f);

    const FilterResponse highPass (1000.0f, 20000.0f, 0.71f, defaultRate);
    // Resonance 0.71 gives -3 dB at the cutoff, and a decade below it the level is already under
    // -39 dB.
    EXPECT_NEAR (highPass.levelAt (1000.0), -3.01f, 0.05f);
    EXPECT_LT (highPass.levelAt (100.0), -39.0f);

    const FilterResponse resonant (20.0f, 1000.0f, 10.0f, defaultRate);
    // Resonance 10 at the low-pass cutoff peaks at 20 log10 (10) = 20 dB, above the curve's +6 dB
    // top.
    EXPECT_NEAR (resonant.levelAt (1000.0), 20.0f, 0.1f) << "peaks above the curve's top";

    const FilterResponse deep (20000.0f, 20.0f, 0.71f, defaultRate);
    // With the high-pass above the low-pass, nothing passes, and the level clamps at floorDb.
    EXPECT_FLOAT_EQ (deep.levelAt (1000.0), floorDb);
}

TEST (FilterCurve, LimitsCutoffsAboveTheSampleRatesReachAsTheFiltersDo)
{
    constexpr double rate = 32000.0;
    // At 32 kHz, a 20 kHz cutoff lies above half the rate; the drawn curve must match one computed
    // from limitCutoff and stay finite.
    const FilterResponse requested (20.0f, 20000.0f, 0.71f, rate);
    const FilterResponse used (20.0f, HalvoraAudioProcessor::limitCutoff (20000.0f, rate), 0.71f, rate);

    for (const auto frequency : { 100.0, 5000.0, 15000.0 })
    {
        EXPECT_TRUE (std::isfinite (requested.levelAt (frequency)));
        EXPECT_FLOAT_EQ (requested.levelAt (frequency), used.levelAt (frequency)) << frequency;
    }

    EXPECT_NEAR (requested.levelAt (1000.0), 0.0f, 0.05f);
}

TEST (FilterCurve, EndsAtHalfTheSampleRateWhereThatComesBefore20kHz)
{
    // Rates on both sides of 40 kHz, where half the rate crosses 20 kHz.
    for (const auto rate : { 22050.0, 32000.0, 39999.0, 40000.0, 44100.0, 48000.0, 96000.0 })
    {
        std::vector<double> frequencies;
        GUI::SpectrumScale::forEachFilterCurveFrequency (rate, [&] (double f)
                                                         { frequencies.push_back (f); });

        ASSERT_FALSE (frequencies.empty()) << rate;
        EXPECT_DOUBLE_EQ (frequencies.front(), 20.0) << rate;
        // The curve ends at min (20 kHz, rate / 2), so at 32 kHz it ends at 16 kHz.
        EXPECT_DOUBLE_EQ (frequencies.back(), std::min (20000.0, rate / 2.0)) << rate;
        EXPECT_LE (frequencies.size(), static_cast<size_t> (GUI::SpectrumScale::filterCurvePoints)) << rate;
        EXPECT_TRUE (std::is_sorted (frequencies.begin(), frequencies.end())) << rate;

        // The magnitude formula is only defined up to half the rate.
        for (const auto f : frequencies)
            EXPECT_LE (f, rate / 2.0) << rate;
    }
}

//==============================================================================
const juce::Colour transparent = juce::Colours::transparentBlack;

TEST_F (SpectrumAnalyser, DrawsNothingBeforeTheFirstPushOrWithoutAMask)
{
    const auto isBlank = [this]
    {
        // Probes three spots: one inside the panel's top-left, the centre, and one low in the
        // middle.
        const auto image = snapshotOf (*visualizer);

        for (const auto& spot : { juce::Point<int> { 20, 20 }, { 300, 150 }, { 300, 280 } })
            if (! pixelIs (image, spot.x, spot.y, transparent))
                return false;

        return true;
    };

    EXPECT_TRUE (isBlank()) << "before the first push";

    push (silence);
    // The push makes the rate known, so any blankness now comes from the missing mask; setting the
    // mask again shows that painting resumes.
    visualizer->setChannelMask (nullptr);
    EXPECT_TRUE (isBlank()) << "without a mask";

    visualizer->setChannelMask (&mask);
    EXPECT_FALSE (isBlank());
}

TEST_F (SpectrumAnalyser, PaintsARoundedBlackPanelAndOnlyThatWhenThePlotHasNoRoom)
{
    push (silence);
    auto image = snapshotOf (*visualizer);
    // The corner pixel lies outside the 10 px rounding and stays transparent.
    EXPECT_TRUE (pixelIs (image, 0, 0, transparent)) << "rounded corner";
    EXPECT_TRUE (pixelIs (image, 45, 250, juce::Colours::black));

    // A width of 111 leaves a plot 1 px wide, so only the panel paints; the probed grid keeps
    // clear of the rounded corners.
    visualizer->setBounds (0, 0, 111, 200);
    image = snapshotOf (*visualizer);

    for (int x = 5; x < 106; x += 10)
        for (int y = 45; y < 195; y += 10)
            ASSERT_TRUE (pixelIs (image, x, y, juce::Colours::black));
}

/** The brightest red across the rows around y in column x. */
int brightestRedAround (const juce::Image& image, int x, float y)
{
    int brightest = 0;

    // Three rows around the truncated y allow for antialiasing and rounding of the line's
    // position.
    for (int row = static_cast<int> (y) - 1; row <= static_cast<int> (y) + 1; ++row)
        brightest = juce::jmax (brightest, static_cast<int> (image.getPixelAt (x, row).getRed()));

    return brightest;
}

TEST_F (SpectrumAnalyser, TheDefaultFilterCurveRunsLevelSixOf106BelowTheTop)
{
    push (silence);
    const auto image = snapshotOf (*visualizer);
    // The default curve reads 0 dB, about 31.3 px down at 20 + 200 x 6 / 106.
    const auto curveY = analyserPlot.getY() + analyserPlot.getHeight() * 6.0f / 106.0f;

    for (const auto frequency : { 200.0f, 1000.0f, 5000.0f })
    {
        const auto x = static_cast<int> (xForFrequency (frequency, analyserPlot));
        EXPECT_GT (brightestRedAround (image, x, curveY), 60) << frequency;
        // Ten pixels below the curve the panel is still black, so the curve is drawn as a line.
        EXPECT_TRUE (pixelIs (image, x, static_cast<int> (curveY) + 10, juce::Colours::black)) << frequency;
    }
}

TEST_F (SpectrumAnalyser, AShownChannelsLinePassesThroughItsLevelAtItsFrequency)
{
    show ({ 0 });
    pushAndAnalyse (binCentreSine (20, 0.1f));
    const auto image = snapshotOf (*visualizer);

    // Bin 20 at 48 kHz is 468.75 Hz, and amplitude 0.1 reads -26.02 dB, which puts the line at y =
    // 20 + 2 x 26.02, about 72.
    const auto x = static_cast<int> (xForFrequency (20.0f * 48000.0f / 2048.0f, analyserPlot));
    const auto y = yForLevel (-26.02f, analyserPlot);
    int reddest = 0;

    // Searches a 3 by 3 patch, since the 1.5 px antialiased stroke may not centre on one pixel;
    // the first shown channel draws in red.
    for (int dx = -1; dx <= 1; ++dx)
        reddest = juce::jmax (reddest, brightestRedAround (image, x + dx, y));

    EXPECT_GT (reddest, 100);
}

TEST_F (SpectrumAnalyser, LegendSwatchesCountColoursAmongShownChannelsAndRepeatAfter16)
{
    constexpr int wideWidth = 1300;
    // Wide enough to hold 17 legend entries.
    visualizer->setBounds (0, 0, wideWidth, analyserHeight);

    for (int c = 10; c < 27; ++c)
        show ({ c });

    push (silence);
    const auto image = snapshotOf (*visualizer);

    const auto plot = plotArea ({ 0.0f, 0.0f, static_cast<float> (wideWidth), static_cast<float> (analyserHeight) });
    // Entries are 65 px apart and centred on the plot; swatches sit 60 px below the plot's bottom,
    // probed 7 px into each entry.
    const auto firstX = plot.getCentreX() - 17.0f * 65.0f / 2.0f;
    const auto swatchCentreY = static_cast<int> (plot.getBottom() + 50.0f + 10.0f);

    const std::pair<int, juce::Colour> swatches[] = {
        { 0, juce::Colours::red }, { 1, juce::Colours::green }, { 7, juce::Colours::white }, { 15, juce::Colours::beige }, { 16, juce::Colours::red }
    };

    for (const auto& [k, colour] : swatches)
        EXPECT_TRUE (pixelIs (image, static_cast<int> (firstX + 65.0f * static_cast<float> (k)) + 7, swatchCentreY, colour)) << k;
}
} // namespace
