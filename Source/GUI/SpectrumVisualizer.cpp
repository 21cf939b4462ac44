#include "GUI/SpectrumVisualizer.h"

#include <cmath>
#include <utility>

namespace GUI
{
// The pause button's look, shared by every analyser and kept until the module unloads.
static MenuButtonLAF btnLnf;

namespace
{
constexpr int timerHz = 30;
constexpr int numColours = 16;
const juce::String pauseText { "Pause" };
const juce::String resumeText { "Resume" };

// Plot margins inside the analyser's bounds.
constexpr float plotMarginX = 50.0f;
constexpr float plotMarginY = 20.0f;
constexpr float plotFootRoom = 60.0f;
constexpr float plotRightRoom = 10.0f;

constexpr float panelCornerSize = 10.0f;
constexpr float spectrumLineWidth = 1.5f;
constexpr float spectrumLineAlpha = 0.8f;

constexpr float filterCurveWidth = 2.0f;
constexpr float filterCurveAlpha = 0.7f;

constexpr std::array<int, 10> frequencyTicks { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
constexpr std::array<int, 6> levelTicks { -100, -80, -60, -40, -20, 0 };
constexpr float tickLength = 5.0f;
constexpr float frequencyLabelGap = 6.0f;
constexpr float levelTickLength = 4.0f;
constexpr int frequencyLabelWidth = 40;
constexpr int tickLabelHeight = 16;
constexpr int levelLabelX = 2;
constexpr int levelLabelWidth = 44;

constexpr float titleFontHeight = 14.0f;
constexpr float frequencyTitleGap = 25.0f;
constexpr int titleHeight = 20;
constexpr float legendGap = 50.0f;
constexpr float legendPitch = 65.0f;
constexpr float swatchInset = 3.0f;
constexpr float swatchSize = 14.0f;
constexpr float swatchCornerSize = 3.0f;
constexpr float legendTextOffset = 20.0f;
constexpr int legendTextWidth = 45;
constexpr float levelTitleOffset = 35.0f;
constexpr float levelTitleWidth = 80.0f;

const juce::Rectangle<int> pauseButtonSize { 70, 30 };
constexpr int pauseButtonMargin = 10;

const float decades = std::log10 (SpectrumScale::highestFrequency / SpectrumScale::lowestFrequency);

bool isShown (const SpectrumVisualizer::ChannelMask& mask, size_t channel) { return mask[channel].load(); }

int countShown (const SpectrumVisualizer::ChannelMask& mask)
{
    int count = 0;

    for (size_t c = 0; c < mask.size(); ++c)
        count += isShown (mask, c) ? 1 : 0;

    return count;
}

juce::String channelLabel (size_t channel) { return "Ch " + juce::String (static_cast<int> (channel) + 1); }
} // namespace

//==============================================================================
namespace SpectrumScale
{
juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds)
{
    return bounds.reduced (plotMarginX, plotMarginY).withTrimmedBottom (plotFootRoom).withTrimmedRight (plotRightRoom);
}

float xForFrequency (float frequency, juce::Rectangle<float> plot)
{
    return plot.getX() + std::log10 (frequency / lowestFrequency) / decades * plot.getWidth();
}

float yForLevel (float levelDb, juce::Rectangle<float> plot)
{
    return plot.getY() + juce::jmap (levelDb, floorDb, topDb, 1.0f, 0.0f) * plot.getHeight();
}

float yForCurveLevel (float levelDb, juce::Rectangle<float> area)
{
    return area.getY() + juce::jmap (levelDb, floorDb, curveTopDb, area.getHeight(), 0.0f);
}

int binGroupSize (float frequency)
{
    constexpr float hertzPerExtraBin = 500.0f;
    constexpr int largestGroup = 8;
    return juce::jlimit (1, largestGroup, static_cast<int> (frequency / hertzPerExtraBin));
}

juce::String frequencyLabel (int frequency)
{
    constexpr int kilo = 1000;

    if (frequency >= kilo)
        return juce::String (static_cast<double> (frequency) / kilo, 1) + "k";

    return juce::String (frequency);
}

FilterResponse::FilterResponse (float highPassFrequency, float lowPassFrequency, float q, double sampleRate)
    : rate (sampleRate),
      highPass (juce::dsp::IIR::Coefficients<float>::makeHighPass (
          sampleRate,
          HalvoraAudioProcessor::limitCutoff (highPassFrequency, sampleRate))),
      lowPass (juce::dsp::IIR::Coefficients<float>::makeLowPass (
          sampleRate,
          HalvoraAudioProcessor::limitCutoff (lowPassFrequency, sampleRate),
          q))
{
}

float FilterResponse::levelAt (double frequency) const
{
    const auto gain = highPass->getMagnitudeForFrequency (frequency, rate) * lowPass->getMagnitudeForFrequency (frequency, rate);
    return juce::Decibels::gainToDecibels (static_cast<float> (gain), floorDb);
}
} // namespace SpectrumScale

//==============================================================================
SpectrumVisualizer::SpectrumVisualizer (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse),
      pauseButton (pauseText)
{
    pauseButton.setClickingTogglesState (true);
    pauseButton.onClick = [this]
    { onPauseClicked(); };
    pauseButton.setLookAndFeel (&btnLnf);
    addAndMakeVisible (pauseButton);

    startTimerHz (timerHz);

    fftData.assign (numChannels, std::vector<float> (2 * fftSize, 0.0f));
}

SpectrumVisualizer::~SpectrumVisualizer()
{
    shuttingDown = true;
    stopTimer();
    pauseButton.setLookAndFeel (nullptr);
    pauseButton.onClick = nullptr;
}

void SpectrumVisualizer::setChannelMask (ChannelMask* mask) { channelMask = mask; }

void SpectrumVisualizer::pushAudioBlock (const juce::AudioBuffer<float>& buffer, double& newSampleRate)
{
    const juce::ScopedLock lock (fifoLock);

    const auto channels = juce::jmin (buffer.getNumChannels(), numChannels);
    const auto samples = buffer.getNumSamples();
    sampleRate = newSampleRate;

    for (int c = 0; c < channels; ++c)
    {
        const auto* source = buffer.getReadPointer (c);
        auto& channelFifo = fifo[static_cast<size_t> (c)];
        auto& index = fifoIndex[static_cast<size_t> (c)];

        for (int i = 0; i < samples; ++i)
        {
            channelFifo[static_cast<size_t> (index)] = source[i];

            if (++index == fftSize)
            {
                index = 0;
                nextBlockReady = true;
            }
        }
    }
}

void SpectrumVisualizer::shutdown()
{
    shuttingDown = true;
    stopTimer();
    setChannelMask (nullptr);
}

void SpectrumVisualizer::timerCallback()
{
    if (shuttingDown || ! nextBlockReady || paused)
        return;

    processFFT();
    nextBlockReady = false;
    repaint();
}

void SpectrumVisualizer::processFFT()
{
    const juce::ScopedLock lock (fifoLock);

    if (channelMask == nullptr)
        return;

    for (size_t c = 0; c < static_cast<size_t> (numChannels); ++c)
        if (isShown (*channelMask, c))
            analyseChannel (c);
}

void SpectrumVisualizer::analyseChannel (size_t channel)
{
    auto& data = fftData[channel];
    std::fill (data.begin(), data.end(), 0.0f);
    std::copy (fifo[channel].begin(), fifo[channel].end(), data.begin());

    window.multiplyWithWindowingTable (data.data(), static_cast<size_t> (fftSize));
    forwardFFT.performFrequencyOnlyForwardTransform (data.data(), false);

    auto& levels = magnitudesDb[channel];

    for (size_t j = 0; j < levels.size(); ++j)
        levels[j] = juce::Decibels::gainToDecibels (data[j] / static_cast<float> (fftSize), SpectrumScale::floorDb);
}

//==============================================================================
void SpectrumVisualizer::paint (juce::Graphics& g)
{
    const auto* mask = channelMask;

    if (! (sampleRate.load() > 0.0) || mask == nullptr)
        return;

    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (bounds, panelCornerSize);

    const auto plot = SpectrumScale::plotArea (bounds);

    if (plot.getWidth() <= 1.0f || plot.getHeight() <= 1.0f)
        return;

    drawFilterResponse (g, plot);
    drawSpectra (g, *mask, plot);

    g.setColour (juce::Colours::lightgrey);
    drawFrequencyScale (g, plot);
    drawLevelScale (g, plot);
    drawLegend (g, *mask, plot);
    drawLevelTitle (g, plot);
}

void SpectrumVisualizer::drawFilterResponse (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto rate = sampleRate.load();

    if (! (rate > 0.0))
        return;

    const auto valueOf = [this] (const char* paramID)
    { return processor.apvts.getRawParameterValue (paramID)->load(); };

    const SpectrumScale::FilterResponse response (valueOf ("hpFreq"), valueOf ("lpFreq"), valueOf ("qValue"), rate);
    juce::Path curve;
    bool first = true;

    SpectrumScale::forEachFilterCurveFrequency (rate,
                                                [&] (double frequency)
                                                {
                                                    const juce::Point<float> point { SpectrumScale::xForFrequency (static_cast<float> (frequency), area),
                                                                                     SpectrumScale::yForCurveLevel (response.levelAt (frequency), area) };

                                                    if (std::exchange (first, false))
                                                        curve.startNewSubPath (point);
                                                    else
                                                        curve.lineTo (point);
                                                });

    g.setColour (juce::Colours::grey.withAlpha (filterCurveAlpha));
    g.strokePath (curve, juce::PathStrokeType (filterCurveWidth));
}

void SpectrumVisualizer::drawSpectra (juce::Graphics& g, const ChannelMask& mask, juce::Rectangle<float> plot)
{
    const auto rate = sampleRate.load();
    int shown = 0;

    for (size_t c = 0; c < mask.size(); ++c)
    {
        if (! isShown (mask, c))
            continue;

        juce::Path line;
        bool first = true;

        SpectrumScale::forEachSpectrumPoint (magnitudesDb[c],
                                             rate,
                                             [&] (int, float frequency, float levelDb)
                                             {
                                                 const juce::Point<float> point { SpectrumScale::xForFrequency (frequency, plot),
                                                                                  SpectrumScale::yForLevel (levelDb, plot) };

                                                 if (std::exchange (first, false))
                                                     line.startNewSubPath (point);
                                                 else
                                                     line.lineTo (point);
                                             });

        g.setColour (channelColours[static_cast<size_t> (shown++ % numColours)].withAlpha (spectrumLineAlpha));
        g.strokePath (line, juce::PathStrokeType (spectrumLineWidth));
    }
}

void SpectrumVisualizer::drawFrequencyScale (juce::Graphics& g, juce::Rectangle<float> plot)
{
    for (const auto frequency : frequencyTicks)
    {
        const auto x = juce::jlimit (plot.getX(), plot.getRight(), SpectrumScale::xForFrequency (static_cast<float> (frequency), plot));
        g.drawVerticalLine (static_cast<int> (x), plot.getBottom(), plot.getBottom() + tickLength);
        g.drawText (SpectrumScale::frequencyLabel (frequency),
                    juce::Rectangle<int> (static_cast<int> (x - static_cast<float> (frequencyLabelWidth) / 2.0f),
                                          static_cast<int> (plot.getBottom() + frequencyLabelGap),
                                          frequencyLabelWidth,
                                          tickLabelHeight),
                    juce::Justification::centred,
                    true);
    }

    g.drawHorizontalLine (static_cast<int> (plot.getBottom()), plot.getX(), plot.getRight());
}

void SpectrumVisualizer::drawLevelScale (juce::Graphics& g, juce::Rectangle<float> plot)
{
    for (const auto level : levelTicks)
    {
        const auto y = juce::jlimit (plot.getY(), plot.getBottom(), SpectrumScale::yForLevel (static_cast<float> (level), plot));
        g.drawHorizontalLine (static_cast<int> (y), plot.getX() - levelTickLength, plot.getX());
        g.drawText (juce::String (level),
                    juce::Rectangle<int> (levelLabelX,
                                          static_cast<int> (y - static_cast<float> (tickLabelHeight) / 2.0f),
                                          levelLabelWidth,
                                          tickLabelHeight),
                    juce::Justification::centredRight,
                    true);
    }

    g.drawVerticalLine (static_cast<int> (plot.getX()), plot.getY(), plot.getBottom());
}

void SpectrumVisualizer::drawLegend (juce::Graphics& g, const ChannelMask& mask, juce::Rectangle<float> plot)
{
    const auto legendTop = plot.getBottom() + legendGap;
    const auto firstX = plot.getCentreX() - static_cast<float> (countShown (mask)) * legendPitch / 2.0f;

    g.setFont (g.getCurrentFont().withHeight (titleFontHeight));
    g.drawText ("Freq [Hz]",
                juce::Rectangle<int> (static_cast<int> (plot.getX()),
                                      static_cast<int> (plot.getBottom() + frequencyTitleGap),
                                      static_cast<int> (plot.getWidth()),
                                      titleHeight),
                juce::Justification::centred,
                true);

    int shown = 0;

    for (size_t c = 0; c < mask.size(); ++c)
    {
        if (! isShown (mask, c))
            continue;

        const auto x = firstX + legendPitch * static_cast<float> (shown);
        g.setColour (channelColours[static_cast<size_t> (shown++ % numColours)]);
        g.fillRoundedRectangle ({ x, legendTop + swatchInset, swatchSize, swatchSize }, swatchCornerSize);

        g.setColour (juce::Colours::lightgrey);
        g.drawText (channelLabel (c),
                    juce::Rectangle<int> (static_cast<int> (x + legendTextOffset), static_cast<int> (legendTop), legendTextWidth, titleHeight),
                    juce::Justification::centredLeft,
                    true);
    }
}

void SpectrumVisualizer::drawLevelTitle (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const juce::Graphics::ScopedSaveState savedState (g);
    const auto pivotX = plot.getX() - levelTitleOffset;

    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, pivotX, plot.getCentreY()));
    g.drawText ("Mag [dB]",
                juce::Rectangle<int> (static_cast<int> (plot.getX() - levelTitleWidth),
                                      static_cast<int> (plot.getCentreY() - static_cast<float> (titleHeight) / 2.0f),
                                      static_cast<int> (levelTitleWidth),
                                      titleHeight),
                juce::Justification::centred,
                true);
}

void SpectrumVisualizer::resized()
{
    pauseButton.setBounds (pauseButtonSize.withPosition (getWidth() - pauseButtonSize.getWidth() - pauseButtonMargin, pauseButtonMargin));
}

void SpectrumVisualizer::onPauseClicked()
{
    paused = pauseButton.getToggleState();
    pauseButton.setButtonText (paused ? resumeText : pauseText);
}
} // namespace GUI
