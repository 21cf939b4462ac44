/*
 * These tests compare the spectrum visualizer's own paint with a reference drawing it can also
 * produce, on a 1032 by 608 analyser built on a prepared processor rig. Each analysis fills a
 * 64-channel buffer from a sample function, pushes it at 48000 samples per second and ticks the
 * visualizer once. The channel mask is a fixture member the visualizer reads through a pointer, so
 * show() changes what is drawn without calling the visualizer. lookAlike judges the two images by
 * the tolerances described below. The last test records what each tick marks dirty and checks that
 * repainting only that region reproduces a full paint.
 */
#include "GUI/SpectrumVisualizer.h"
#include "PaintTestHelpers.h"
#include "RepaintRecorder.h"
#include "SpectrumVisualizerTestAccess.h"

#include "../processor/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

// The analyser keeps its picture between paints and strokes its lines with its own rasteriser.
// It must show what the reference drawing (a stroked path per channel, everything drawn anew)
// shows, to within what the eye cannot tell: no pixel more than 80 levels of 255 apart in any
// colour channel (single pixels at the antialiased edges of steep joints), at most 1 pixel in
// 200 more than 8 levels apart, and a mean difference below a quarter of a level.
namespace
{
using Access = SpectrumVisualizerTestAccess;
using namespace GUI::SpectrumScale;

constexpr int analyserWidth = 1032;
constexpr int analyserHeight = 608;
constexpr int numChannels = 64;
constexpr int largestDifference = 80;
// At 1032 × 608 = 627456 pixels, this share lets up to 3137 pixels differ by more than 8 levels.
constexpr int pixelsPerDifferentPixel = 200;
constexpr double largestMeanDifference = 0.25;

using SampleFunction = std::function<float (int channel, int index)>;

// Below 1 kHz a line has a point per bin, so the sine's peak is drawn at its own level.
constexpr int sineBin = 20;

// The sine makes exactly bin whole cycles over fftSize samples, so the transform puts all of it in
// that one bin, with no leakage into its neighbours.
float binCentreSine (int bin, float amplitude, int index)
{
    return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * bin * index / fftSize));
}

struct PictureCase
{
    const char* name;
    int shownChannels;
    SampleFunction sample;
};

// Later tests pick cases by index (0 the sine, 2 silence, 4 the 64 sines), so reordering the table
// changes them. The square wave is the sign of a bin-40 sine, so its odd harmonics add peaks at
// bins 120, 200 and so on. In the 64-sine case channel c takes bin 8 + 13c at amplitude 1 / (1 + c
// mod 7); channel 9, for example, is bin 125 at 1/3.
const PictureCase pictureCases[] = {
    { "a bin-centred sine", 1, [] (int, int i) { return binCentreSine (sineBin, 1.0f, i); } },
    { "a bin-centred sine drawn in groups of bins", 1, [] (int, int i) { return binCentreSine (64, 1.0f, i); } },
    { "silence", 1, [] (int, int) { return 0.0f; } },
    { "a full-scale square wave", 1, [] (int, int i) { return binCentreSine (40, 1.0f, i) >= 0.0f ? 1.0f : -1.0f; } },
    { "64 bin-centred sines", numChannels, [] (int c, int i) { return binCentreSine (8 + 13 * c, 1.0f / static_cast<float> (1 + c % 7), i); } },
    { "64 channels of full-scale noise", numChannels, [] (int c, int i) { return std::sin (static_cast<float> (i * (2 * c + 3)) * 12.9898f) > 0.0f ? 1.0f : -1.0f; } },
};

class SpectrumPicture : public ::testing::Test
{
protected:
    // Points the visualizer at the fixture's mask before any analysis, so every tick reads the
    // mask the test sets.
    void SetUp() override
    {
        visualizer.setBounds (0, 0, analyserWidth, analyserHeight);
        visualizer.setChannelMask (&mask);
    }

    // Marks channels 0 to count - 1 as shown and every other channel as hidden; show (0) hides all
    // of them.
    void show (int count)
    {
        for (size_t c = 0; c < mask.size(); ++c)
            mask[c] = static_cast<int> (c) < count;
    }

    void analyse (const SampleFunction& sample)
    {
        // Every channel is filled even when only some are shown, so hidden channels carry data
        // that must stay off the picture.
        juce::AudioBuffer<float> buffer (numChannels, fftSize);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < fftSize; ++i)
                buffer.setSample (c, i, sample (c, i));

        auto rate = 48000.0;
        visualizer.pushAudioBlock (buffer, rate);
        // One tick per analysis turns the pushed block into what the next paint shows.
        Access::tick (visualizer);
    }

    juce::Image picture() { return EditorTest::snapshotOf (visualizer, ground); }

    juce::Image reference()
    {
        return EditorTest::paintedImage (analyserWidth, analyserHeight, ground, [this] (juce::Graphics& g)
                                         { Access::paintEntireReference (visualizer, g); });
    }

    // Returns an AssertionResult so that a failure reports all three measures, not just that the
    // images differ.
    static ::testing::AssertionResult lookAlike (const juce::Image& drawn, const juce::Image& expected)
    {
        const auto difference = EditorTest::differenceOf (drawn, expected);

        // The share of far-off pixels is written as a multiplication, so the limit of area / 200
        // is checked in integers without rounding.
        if (difference.largest <= largestDifference && difference.pixelsBeyond * pixelsPerDifferentPixel <= drawn.getWidth() * drawn.getHeight()
            && difference.mean < largestMeanDifference)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "largest difference " << difference.largest << ", " << difference.pixelsBeyond
                                             << " pixels beyond 8 levels, mean " << difference.mean;
    }

    /** The brightest red within a pixel of (x, y). */
    static int reddestAround (const juce::Image& image, float x, float y)
    {
        // x and y are truncated before the 3 × 3 search, so a point at x = 10.9 searches columns 9
        // to 11.
        int reddest = 0;

        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                reddest = juce::jmax (reddest, static_cast<int> (image.getPixelAt (static_cast<int> (x) + dx, static_cast<int> (y) + dy).getRed()));

        return reddest;
    }

    // Both images are drawn over this ground, so pixels away from the lines match and add nothing
    // to the difference.
    const juce::Colour ground = GUI::MyColours::backgroundColourVeryDark;
    // Computed once for the full analyser size; it is valid only while the visualizer keeps that
    // size.
    const juce::Rectangle<float> plot = plotArea ({ static_cast<float> (analyserWidth), static_cast<float> (analyserHeight) });
    // Members are built in declaration order, so rig.processor exists when visualizer is
    // constructed from it. The visualizer is also destroyed before the mask it points at.
    MidiTestSupport::PreparedProcessor rig;
    GUI::SpectrumVisualizer::ChannelMask mask {};
    GUI::SpectrumVisualizer visualizer { rig.processor };
};

TEST_F (SpectrumPicture, LooksLikeTheReferenceDrawing)
{
    for (const auto& c : pictureCases)
    {
        // All cases share one test, so the trace names the case behind any failure in this pass.
        SCOPED_TRACE (c.name);
        show (c.shownChannels);
        analyse (c.sample);
        EXPECT_TRUE (lookAlike (picture(), reference()));
    }
}

TEST_F (SpectrumPicture, FollowsEachAnalysisTheMaskAndTheFilterCurve)
{
    // Every step runs on one visualizer, so each comparison also checks that nothing from the
    // previous picture lingers.
    show (8);
    analyse (pictureCases[4].sample);
    EXPECT_TRUE (lookAlike (picture(), reference()));

    analyse (pictureCases[0].sample);
    EXPECT_TRUE (lookAlike (picture(), reference())) << "the last lines are gone";

    show (3);
    // No analysis runs here, only a mask change, so the next paint alone must show it.
    EXPECT_TRUE (lookAlike (picture(), reference())) << "a new mask shows at the next paint";

    rig.setNormalised ("lpFreq", 0.3f);
    rig.setNormalised ("qValue", 0.9f);
    EXPECT_TRUE (lookAlike (picture(), reference())) << "so does a new filter curve";

    visualizer.setSize (700, 400);
    // reference() is fixed at the full size, so the reference for the new size is painted here.
    EXPECT_TRUE (lookAlike (picture(), EditorTest::paintedImage (700, 400, ground, [this] (juce::Graphics& g)
                                                                 { Access::paintEntireReference (visualizer, g); })))
        << "and a new size";
}

TEST_F (SpectrumPicture, IsAsSharpAsTheReferenceInAScaledWindowOrOnADenseScreen)
{
    const auto paintedAt = [this] (float scale, const std::function<void (juce::Graphics&)>& paint)
    {
        // Sizes round up: at 1.12 the image is 1156 by 681, and at 0.5833333 it is 602 by 355.
        return EditorTest::paintedImage (static_cast<int> (std::ceil (analyserWidth * scale)),
                                         static_cast<int> (std::ceil (analyserHeight * scale)),
                                         ground,
                                         [&] (juce::Graphics& g)
                                         {
                                             // Both paths draw under the same transform, so the
                                             // comparison checks how each one draws when scaled,
                                             // not the scaling itself.
                                             g.addTransform (juce::AffineTransform::scale (scale));
                                             paint (g);
                                         });
    };

    for (const auto& c : { pictureCases[0], pictureCases[4] })
        for (const auto scale : { 2.0f, 1.12f, 0.5833333f, 1.0f })
        {
            SCOPED_TRACE (std::string (c.name) + " at scale " + std::to_string (scale));
            show (c.shownChannels);
            analyse (c.sample);

            const auto drawn = paintedAt (scale, [this] (juce::Graphics& g)
                                          { visualizer.paintEntireComponent (g, true); });
            const auto expected = paintedAt (scale, [this] (juce::Graphics& g)
                                             { Access::paintEntireReference (visualizer, g); });
            EXPECT_TRUE (lookAlike (drawn, expected));
        }
}

TEST_F (SpectrumPicture, ShowsTheSpectraWhereTheirLevelsLie)
{
    show (1);
    analyse (pictureCases[0].sample);
    auto image = picture();
    // The peak lies at the centre frequency of the sine's bin: sineBin × 48000 / fftSize.
    const auto peakX = xForFrequency (static_cast<float> (sineBin) * 48000.0f / fftSize, plot);
    // -6.02 is 20·log10(0.5), so the test expects a unit-amplitude sine to peak at half scale and
    // to leave nothing red 3 levels higher.
    EXPECT_GT (reddestAround (image, peakX, yForLevel (-6.02f, plot)), 150) << "the sine's peak";
    EXPECT_LT (reddestAround (image, peakX, yForLevel (-3.0f, plot)), 40) << "and nothing above it";

    analyse (pictureCases[2].sample);
    image = picture();
    EXPECT_GT (reddestAround (image, plot.getCentreX(), plot.getBottom() - 1.0f), 150) << "silence lies on the floor";
    // A remnant of the sine's line at the plot's centre would show red at -50, well above the
    // floor.
    EXPECT_LT (reddestAround (image, plot.getCentreX(), yForLevel (-50.0f, plot)), 40) << "and the sine is gone";
}

TEST_F (SpectrumPicture, ATickRepaintsOnlyWhereTheLastAndTheNewSpectraLie)
{
    // The recorder collects the regions the visualizer marks for repaint, as a window would, so
    // the test sees exactly what each tick asks to redraw.
    EditorTest::RepaintRecorder window (visualizer);
    juce::Image screen;

    // As a window paints what was marked dirty: the tab's ground under the analyser, then the
    // analyser.
    const auto paintDirty = [&]
    {
        window.paintDirtyRegion (screen, [&] (juce::Graphics& g)
                                 {
                                     g.fillAll (ground);
                                     visualizer.paintEntireComponent (g, true); });
    };

    // Again while painting asks for more, but never a third time.
    const auto paintScreen = [&]
    {
        // Stops after two paints, so a visualizer that keeps asking for repaints cannot loop the
        // test.
        for (int paints = 0; paints < 2 && ! window.dirtyRegion().isEmpty(); ++paints)
            paintDirty();

        EXPECT_TRUE (window.dirtyRegion().isEmpty()) << "a paint asks for at most one more";
    };

    show (8);
    analyse (pictureCases[4].sample);
    // The screen starts as a full paint. Clearing the recorder afterwards leaves only the next
    // tick's marks.
    screen = picture();
    window.clear();

    analyse (pictureCases[0].sample);
    // Going from eight lines to one, the dirty band must cover where both lay and end within 8
    // pixels under the plot.
    const auto dirty = window.dirtyRegion().getBounds();
    EXPECT_FALSE (dirty.isEmpty());
    EXPECT_LE (dirty.getBottom(), static_cast<int> (plot.getBottom()) + 8) << "the legend and the labels under the plot stay";

    // Only the dirty region is repainted over the old screen. An exact match with a fresh full
    // picture shows that the region covered every changed pixel.
    window.paintDirtyRegion (screen);
    EXPECT_EQ (EditorTest::differenceOf (screen, picture()).largest, 0) << "the repainted region completes the new picture";
    EXPECT_TRUE (window.dirtyRegion().isEmpty()) << "and its paint asks for no more";

    show (3);
    analyse (pictureCases[0].sample);
    EXPECT_EQ (window.dirtyRegion().getBounds(), visualizer.getLocalBounds()) << "a new mask changes the legend";
    paintDirty();
    EXPECT_TRUE (window.dirtyRegion().isEmpty()) << "a whole paint of a new picture asks for no more";

    // A change that comes after the tick but before the paint of the band it dirtied (a toggle
    // clicked, a knob moved by MIDI) still reaches the whole screen.
    struct Change
    {
        const char* name;
        std::function<void()> make;
    };

    const Change changes[] = {
        { "a channel more shown: the legend", [this] { show (4); } },
        { "a new low-pass cutoff: the filter curve", [this] { rig.setNormalised ("lpFreq", 0.3f); } },
    };

    // Analysing silence twice in a row gives the second tick the same spectra, so it dirties only
    // the band along the floor.
    const auto& silence = pictureCases[2].sample;

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        analyse (silence);
        visualizer.repaint(); // each case starts from a whole screen
        paintScreen();

        analyse (silence);
        // ASSERT, because if the tick had already dirtied the legend or the curve, the change
        // below would be repainted by accident and prove nothing.
        ASSERT_GT (window.dirtyRegion().getBounds().getY(), static_cast<int> (plot.getBottom()) - 10) << "only the spectra on the floor";
        change.make();
        paintScreen();
        // An exact match requires the change to mark its own area dirty; the partial paint would
        // otherwise leave stale pixels.
        EXPECT_EQ (EditorTest::differenceOf (screen, picture()).largest, 0) << "the screen shows what a full paint shows";
    }
}
} // namespace
