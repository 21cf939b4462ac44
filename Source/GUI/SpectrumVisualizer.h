#pragma once

#include "GUI/LookAndFeel.h"
#include "GUI/PowerSpectrum.h"
#include "GUI/StrokeRaster.h"
#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

struct SpectrumVisualizerTestAccess;

namespace GUI
{
/** The analyser's scales: where a frequency, a level or a group of bins lands on the plot. */
namespace SpectrumScale
{
constexpr int fftOrder = PowerSpectrum::order;
constexpr int fftSize = PowerSpectrum::size;
constexpr int numBins = fftSize / 2;

constexpr float lowestFrequency = 20.0f;
constexpr float highestFrequency = 20000.0f;
constexpr float floorDb = -100.0f;
constexpr float topDb = 0.0f;
constexpr float curveTopDb = 6.0f;

/** The plot inside the analyser's bounds, leaving room for the scales, titles and legend. */
juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds);

/** Where the legend of a number of shown channels lies: centred under the plot, one entry of
    swatch and label after the other. */
juce::Rectangle<float> legendArea (juce::Rectangle<float> plot, int numShown);

/** x of a frequency on the logarithmic axis from 20 Hz (left edge) to 20 kHz (right edge),
    not clamped. */
float xForFrequency (float frequency, juce::Rectangle<float> plot);

/** y of a spectrum level: 0 dB on the top edge, -100 dB on the bottom edge, not clamped. */
float yForLevel (float levelDb, juce::Rectangle<float> plot);

/** y of a filter-curve level, on its own scale: +6 dB on the top edge, -100 dB on the bottom. */
float yForCurveLevel (float levelDb, juce::Rectangle<float> area);

/** How many bins one point of the spectrum stands for at this frequency: 1 below 1 kHz, one
    more per 500 Hz above, at most 8. */
int binGroupSize (float frequency);

/** A frequency tick's label: "500" below 1 kHz, "1.0k" from there on. */
juce::String frequencyLabel (int frequency);

/** Calls visit (firstBin, frequency, meanLevelDb) for every point of a spectrum's line, in
    order: one per group of bins from 20 Hz up to 20 kHz, at the frequency of the group's
    first bin, with the mean level of the group's bins. */
template <typename Visitor>
void forEachSpectrumPoint (const std::array<float, numBins>& levelsDb, double sampleRate, Visitor&& visit)
{
    const auto rate = static_cast<float> (sampleRate);
    int bin = 1; // bin 0 is the DC level, below the axis

    while (bin < numBins)
    {
        const auto frequency = static_cast<float> (bin) * rate / static_cast<float> (fftSize);

        if (frequency < lowestFrequency)
        {
            ++bin;
            continue;
        }

        if (frequency > highestFrequency)
            break;

        const auto step = binGroupSize (frequency);
        const auto end = juce::jmin (bin + step, numBins);
        float sum = 0.0f;

        for (int j = bin; j < end; ++j)
            sum += levelsDb[static_cast<size_t> (j)];

        visit (bin, frequency, sum / static_cast<float> (end - bin));
        bin += step;
    }
}

constexpr int filterCurvePoints = 400;

/** Calls visit (frequency) for the frequencies the filter curve is drawn through, ascending and
    evenly spaced on the axis from 20 Hz: filterCurvePoints of them up to 20 kHz, or fewer when
    half the sample rate comes first, which then ends the curve. */
template <typename Visitor>
void forEachFilterCurveFrequency (double sampleRate, Visitor&& visit)
{
    const auto top = juce::jmin (static_cast<double> (highestFrequency), sampleRate / 2.0);
    const auto span = static_cast<double> (highestFrequency / lowestFrequency);

    for (int i = 0; i < filterCurvePoints; ++i)
    {
        const auto t = static_cast<double> (i) / static_cast<double> (filterCurvePoints - 1);
        const auto frequency = static_cast<double> (lowestFrequency) * std::pow (span, t);

        if (frequency >= top)
        {
            visit (top);
            return;
        }

        visit (frequency);
    }
}

/** The combined response of the processor's high-pass and low-pass at given settings, built
    from the cutoffs the filters would use. */
class FilterResponse
{
public:
    FilterResponse (float highPassFrequency, float lowPassFrequency, float q, double sampleRate);

    /** The level in dB at a frequency, with -100 dB as its floor. */
    float levelAt (double frequency) const;

private:
    double rate;
    juce::dsp::IIR::Coefficients<float>::Ptr highPass, lowPass;
};
} // namespace SpectrumScale

/** Analyses the newest 2048 samples of each shown channel and draws their spectra over the
    current filter curve, with scales, legend and a button that freezes the display. */
class SpectrumVisualizer : public juce::Component, private juce::Timer
{
public:
    using ChannelMask = std::array<std::atomic<bool>, HalvoraAudioProcessor::maxBusChannels>;

    explicit SpectrumVisualizer (HalvoraAudioProcessor& processorToUse);
    ~SpectrumVisualizer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The mask of the channels to show; null detaches it. */
    void setChannelMask (ChannelMask* mask);

    /** Keeps the newest samples of up to 64 channels of the buffer, oldest first. */
    void pushAudioBlock (const juce::AudioBuffer<float>& buffer, double& newSampleRate);

    /** Stops all further work before the owner goes. */
    void shutdown();

    /** The smallest size whose plot keeps its scales' labels apart and whose panel holds the
        legend of a number of shown channels. */
    static juce::Point<int> minimumSize (int legendEntries);

private:
    friend struct ::SpectrumVisualizerTestAccess;

    static constexpr int numChannels = HalvoraAudioProcessor::maxBusChannels;
    static constexpr int fftSize = SpectrumScale::fftSize;
    static constexpr int numBins = SpectrumScale::numBins;

    /** What the picture's fixed parts show: they are drawn again only when it changes. */
    struct FixedParts
    {
        int width = 0, height = 0;
        float scale = 1.0f;
        juce::uint64 shownChannels = 0;
        double sampleRate = 0.0;
        float highPassFrequency = 0.0f, lowPassFrequency = 0.0f, q = 0.0f;

        bool operator== (const FixedParts& other) const;
    };

    /** A pixel of the scales and legend inside the area the spectra may reach. */
    struct ScalePixel
    {
        int x, y;
        juce::PixelARGB colour;
    };

    void timerCallback() override;
    void processFFT();
    void repaintSpectra();
    void analyseChannel (size_t channel);
    FixedParts fixedPartsNow (const ChannelMask& mask, float scale) const;
    void drawFixedParts (const ChannelMask& mask, juce::Rectangle<float> plot, float scale);
    void keepScalePixels (const juce::Image& scales);
    void drawScales (juce::Graphics& g, const ChannelMask& mask, juce::Rectangle<float> plot);
    void drawSpectraIntoPicture (const ChannelMask& mask, juce::Rectangle<float> plot);
    juce::Rectangle<int> spectraBounds (const ChannelMask& mask, juce::Rectangle<float> plot) const;
    void copyBackground (juce::Rectangle<int> area);
    void drawScalePixels (juce::Rectangle<int> area);
    void paintPicture (juce::Graphics& g);
    int pixelsInPicture (int componentPixels) const;
    int spectrumLine (size_t channel, juce::Rectangle<float> plot, std::array<juce::Point<float>, numBins>& points) const;
    int collectLines (const ChannelMask& mask, juce::Rectangle<float> plot);
    void drawFilterResponse (juce::Graphics& g, juce::Rectangle<float> area);
    void drawFrequencyScale (juce::Graphics& g, juce::Rectangle<float> plot);
    void drawLevelScale (juce::Graphics& g, juce::Rectangle<float> plot);
    void drawLegend (juce::Graphics& g, const ChannelMask& mask, juce::Rectangle<float> plot);
    static void drawLevelTitle (juce::Graphics& g, juce::Rectangle<float> plot);
    void onPauseClicked();

    HalvoraAudioProcessor& processor;
    ChannelMask* channelMask = nullptr;
    juce::dsp::WindowingFunction<float> window { static_cast<size_t> (fftSize),
                                                 juce::dsp::WindowingFunction<float>::hann,
                                                 true,
                                                 0.0f };
    juce::TextButton pauseButton;
    std::atomic<bool> paused { false };
    std::array<std::array<float, fftSize>, numChannels> fifo {};
    std::array<int, numChannels> fifoIndex {};
    std::array<std::array<float, numBins>, numChannels> magnitudesDb {};
    std::atomic<bool> shuttingDown { false };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<bool> nextBlockReady { false };
    juce::CriticalSection fifoLock;
    std::array<juce::Colour, numChannels> channelColours {
        juce::Colours::red,
        juce::Colours::green,
        juce::Colours::blue,
        juce::Colours::yellow,
        juce::Colours::cyan,
        juce::Colours::magenta,
        juce::Colours::orange,
        juce::Colours::white,
        juce::Colours::lightgreen,
        juce::Colours::pink,
        juce::Colours::turquoise,
        juce::Colours::lavender,
        juce::Colours::gold,
        juce::Colours::salmon,
        juce::Colours::plum,
        juce::Colours::beige
    };

    // The picture, kept between paints: the spectra are drawn again after each analysis, the
    // panel, curve, scales and legend only when what they show changes.
    juce::uint32 analysisCount = 0, drawnAnalysis = 0;
    FixedParts drawnFixedParts;
    // The picture is kept at the pixel density it is shown at (a scaled window, a high-density
    // screen), so that it is never resampled; its coordinates are the component's times scale.
    float pictureScale = 1.0f;
    juce::Image picture;                     // RGB: what the panel shows inside its corners
    juce::Image panel, scaleLayer;           // ARGB: the layers the picture is made of, drawn into again
    juce::Image background;                  // RGB: panel and filter curve where the spectra may reach
    juce::Rectangle<int> spectraArea;        // that area
    std::array<juce::Image, 4> corners;      // ARGB: the panel's rounded corners
    std::vector<ScalePixel> scalePixels;     // scales and legend inside spectraArea, row by row
    juce::Rectangle<int> drawnSpectraBounds; // where the spectra of the picture lie

    // The lines of the shown channels, in the order they are drawn, and their colours.
    std::array<std::array<juce::Point<float>, numBins>, numChannels> lines {};
    std::array<int, numChannels> lineLengths {};
    std::array<juce::Colour, numChannels> lineColours {};

    // What the analysis and the drawing of the lines work with, kept between frames.
    PowerSpectrum transform;
    std::array<float, fftSize> windowed {};
    std::array<float, PowerSpectrum::numBins> power {};
    StrokeRaster raster;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumVisualizer)
};
} // namespace GUI
