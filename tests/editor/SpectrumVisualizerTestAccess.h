/*
 * Gives tests direct access to the private state of GUI::SpectrumVisualizer. Tests can run its
 * timer, read and overwrite its per-channel dB levels, read the waiting-block flag and reach the
 * pause button. paintReference draws the panel, the filter curve, one stroked path per shown
 * channel and the scales in a single pass. ReferenceAnalysis redoes the analysis from the
 * visualizer's own fifo, window and magnitude array.
 */
#pragma once

#include "GUI/SpectrumVisualizer.h"

#include <utility>
#include <vector>

/** Reaches into the analyser, and draws and analyses as it did before its picture was kept
    between paints: every paint strokes a path per channel and draws the panel, curve, scales
    and legend anew, and every analysis takes JUCE's transform of all 2048 bins. The tests hold
    the analyser's picture to this reference; the benchmarks time both. */
struct SpectrumVisualizerTestAccess
{
    /* Runs one timer step, which is where the visualizer analyses a waiting block. */
    static void tick (GUI::SpectrumVisualizer& visualizer) { visualizer.timerCallback(); }

    static float levelOf (const GUI::SpectrumVisualizer& visualizer, int channel, int bin)
    {
        return visualizer.magnitudesDb[static_cast<size_t> (channel)][static_cast<size_t> (bin)];
    }

    /* Overwrites one channel's levels directly, skipping any analysis. */
    static void setLevels (GUI::SpectrumVisualizer& visualizer, int channel, const std::array<float, GUI::SpectrumScale::numBins>& levels)
    {
        visualizer.magnitudesDb[static_cast<size_t> (channel)] = levels;
        /* Increments analysisCount just as ReferenceAnalysis::analyse does after each analysis, so
           the injected levels count as one analysis. */
        ++visualizer.analysisCount;
    }

    static bool blockWaiting (const GUI::SpectrumVisualizer& visualizer) { return visualizer.nextBlockReady; }
    static juce::TextButton& pauseButton (GUI::SpectrumVisualizer& visualizer) { return visualizer.pauseButton; }

    static void paintReference (GUI::SpectrumVisualizer& visualizer, juce::Graphics& g)
    {
        const auto* mask = visualizer.channelMask;

        /* Nothing is drawn until a positive sample rate is known and a mask is set; the negated
           comparison also returns for a NaN rate. */
        if (! (visualizer.sampleRate.load() > 0.0) || mask == nullptr)
            return;

        const auto bounds = visualizer.getLocalBounds().toFloat();
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (bounds, 10.0f);

        const auto plot = GUI::SpectrumScale::plotArea (bounds);

        /* With a plot of one pixel or less in either direction, only the black rounded panel is
           left, as at 111 by 101, where plotArea gives 1 by 1. */
        if (plot.getWidth() <= 1.0f || plot.getHeight() <= 1.0f)
            return;

        /* Order sets the stacking: the curve lies under the spectra, and the scales and legend lie
           over both. */
        visualizer.drawFilterResponse (g, plot);
        strokeSpectra (visualizer, g, *mask, plot);
        visualizer.drawScales (g, *mask, plot);
    }

    /** The analyser with its pause button, painted the reference way. */
    static void paintEntireReference (GUI::SpectrumVisualizer& visualizer, juce::Graphics& g)
    {
        paintReference (visualizer, g);

        /* The saved state restores the origin after the button is painted at its own position, so
           later drawing on g is not shifted. */
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (visualizer.pauseButton.getPosition());
        visualizer.pauseButton.paintEntireComponent (g, true);
    }

    /** The analysis of the shown channels as JUCE's frequency-only transform of all bins gives it. */
    class ReferenceAnalysis
    {
    public:
        void analyse (GUI::SpectrumVisualizer& visualizer)
        {
            /* fifoLock is held across the reading of every channel's fifo, so one analysis reads
               all channels under a single lock. */
            const juce::ScopedLock lock (visualizer.fifoLock);

            for (size_t c = 0; c < visualizer.fifo.size(); ++c)
            {
                /* Hidden channels are skipped and keep their last levels; with a null mask no
                   channel is analysed, yet analysisCount still rises. */
                if (visualizer.channelMask == nullptr || ! (*visualizer.channelMask)[c].load())
                    continue;

                /* The frequency-only transform works on a buffer of twice the FFT size; zeroing it
                   clears what the previous channel left before the copy fills its front. */
                std::fill (work.begin(), work.end(), 0.0f);
                std::copy (visualizer.fifo[c].begin(), visualizer.fifo[c].end(), work.begin());
                visualizer.window.multiplyWithWindowingTable (work.data(), static_cast<size_t> (fftSize));
                fft.performFrequencyOnlyForwardTransform (work.data(), false);

                auto& levels = visualizer.magnitudesDb[c];

                /* Only the first levels.size() magnitudes are kept, each divided by fftSize and
                   clamped below at floorDb; a bin-centred sine of amplitude 1 reads about -6.02
                   dB. */
                for (size_t j = 0; j < levels.size(); ++j)
                    levels[j] = juce::Decibels::gainToDecibels (work[j] / static_cast<float> (fftSize), GUI::SpectrumScale::floorDb);
            }

            ++visualizer.analysisCount;
        }

    private:
        static constexpr int fftSize = GUI::SpectrumScale::fftSize;
        juce::dsp::FFT fft { GUI::SpectrumScale::fftOrder };
        /* Twice fftSize floats, the size the frequency-only transform writes into. */
        std::vector<float> work = std::vector<float> (2 * fftSize, 0.0f);
    };

private:
    static void strokeSpectra (GUI::SpectrumVisualizer& visualizer, juce::Graphics& g, const GUI::SpectrumVisualizer::ChannelMask& mask, juce::Rectangle<float> plot)
    {
        const auto rate = visualizer.sampleRate.load();
        int shown = 0;

        for (size_t c = 0; c < mask.size(); ++c)
        {
            if (! mask[c].load())
                continue;

            juce::Path line;
            bool first = true;

            GUI::SpectrumScale::forEachSpectrumPoint (visualizer.magnitudesDb[c],
                                                      rate,
                                                      [&] (int, float frequency, float levelDb)
                                                      {
                                                          const juce::Point<float> point { GUI::SpectrumScale::xForFrequency (frequency, plot),
                                                                                           GUI::SpectrumScale::yForLevel (levelDb, plot) };

                                                          /* std::exchange returns the old flag and clears it,
                                                             so only the first point of each channel starts the
                                                             sub-path. */
                                                          if (std::exchange (first, false))
                                                              line.startNewSubPath (point);
                                                          else
                                                              line.lineTo (point);
                                                      });

            /* The colour index counts shown channels rather than channel numbers and wraps after
               16, so the 17th shown channel repeats the first colour. */
            g.setColour (visualizer.channelColours[static_cast<size_t> (shown++ % 16)].withAlpha (0.8f));
            g.strokePath (line, juce::PathStrokeType (1.5f));
        }
    }
};
