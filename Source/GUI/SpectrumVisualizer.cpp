/*
 * Collects incoming audio per channel into fixed-size buffers, transforms the channels the mask
 * shows into dB levels on its own timer, and paints them as lines over a log-frequency plot with
 * the filter's response curve. pushAudioBlock and processFFT share fifoLock; nextBlockReady and
 * analysisCount tell the timer and paint when something is new. Painting keeps images at the
 * screen's physical pixel scale: fixed parts are redrawn only when the FixedParts key changes, and
 * each analysis redraws only the band covering the last and new spectra. shutdown must run before
 * the mask's owner goes away.
 */
#include "GUI/SpectrumVisualizer.h"

#include "GUI/CornerAreas.h"

#include "FastLogarithm.h"

#include <cmath>
#include <cstring>
#include <limits>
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

// The closest frequency ticks lie an octave apart; the level ticks are at least this far apart.
constexpr float closestTickRatio = 2.0f;
constexpr float smallestLevelTickPitch = 20.0f;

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

// How far a stroke reaches past its points: half its width, a mitre of up to three widths
// past its edge, and a pixel of antialiasing.
constexpr int strokeReach = 7;
constexpr int cornerSize = static_cast<int> (panelCornerSize);

// log10 of e: a natural logarithm times this is a base-10 logarithm.
constexpr float log10OfE = 0.434294481903251828f;
constexpr float decibelsPerPowerDecade = 10.0f;
// The power whose level is exactly floorDb. The minus-infinity argument lies one dB below the
// floor, so floorDb itself gives a non-zero gain instead of 0.
const float floorPower = juce::square (juce::Decibels::decibelsToGain (SpectrumScale::floorDb, SpectrumScale::floorDb - 1.0f));

const juce::Rectangle<int> pauseButtonSize { 70, 30 };
constexpr int pauseButtonMargin = 10;

// How many decades the frequency axis spans; a span of 1000 to 1 gives 3. Every x position and the
// minimum width scale by it.
const float decades = std::log10 (SpectrumScale::highestFrequency / SpectrumScale::lowestFrequency);

// Each entry is atomic and read with a load.
bool isShown (const SpectrumVisualizer::ChannelMask& mask, size_t channel) { return mask[channel].load(); }

int countShown (const SpectrumVisualizer::ChannelMask& mask)
{
    int count = 0;

    for (size_t c = 0; c < mask.size(); ++c)
        count += isShown (mask, c) ? 1 : 0;

    return count;
}

juce::String channelLabel (size_t channel) { return "Ch " + juce::String (static_cast<int> (channel) + 1); }

// Channel c sets bit c, so channels 0 and 2 shown give 5; FixedParts compares this number to
// notice a change in the shown set.
juce::uint64 bitsOf (const SpectrumVisualizer::ChannelMask& mask)
{
    juce::uint64 bits = 0;

    for (size_t c = 0; c < mask.size(); ++c)
        if (isShown (mask, c))
            bits |= juce::uint64 { 1 } << c;

    return bits;
}

/** Levels in dB, as juce::Decibels::gainToDecibels gives them for the magnitudes divided by the
    transform's size, from the bins' powers, without a library call each. */
template <size_t numLevels, size_t numPowers>
void decibelsOfPowers (const std::array<float, numPowers>& powers, std::array<float, numLevels>& levels)
{
    static_assert (numLevels <= numPowers);
    // A magnitude divided by N, squared, equals the power divided by N squared, so 20 log10 of the
    // one is 10 log10 of the other: a power of N squared gives 0 dB, a hundredth of it -20 dB.
    constexpr auto size = static_cast<float> (SpectrumScale::fftSize);
    constexpr auto perPower = 1.0f / (size * size);
    constexpr auto largest = std::numeric_limits<float>::max();

    for (size_t j = 0; j < numLevels; ++j)
    {
        // Powers at or below the floor's, and NaN, read as the floor, and powers beyond a float's
        // range as the largest float: the logarithm's argument stays a normal float.
        // Written as choices the compiler turns into vector minimum and maximum.
        const auto scaled = powers[j] * perPower;
        const auto aboveFloor = scaled > floorPower ? scaled : floorPower;
        const auto power = aboveFloor < largest ? aboveFloor : largest;
        const auto level = FastLogarithm::naturalLog (power) * log10OfE * decibelsPerPowerDecade;
        // So no level, even one from floorPower through the approximate logarithm, lies below
        // floorDb.
        levels[j] = level > SpectrumScale::floorDb ? level : SpectrumScale::floorDb;
    }
}

// While the size stays (a new curve or legend), the kept image is cleared instead of made anew:
// under automation that would be four large allocations a frame.
// The framework's own software images hold the pixel format asked for on every platform, which
// the spectra and scale pixels are written and read in directly; a platform's own "RGB" image
// may hold ARGB pixels (macOS).
void clearOrCreate (juce::Image& image, juce::Image::PixelFormat format, juce::Rectangle<int> size)
{
    // Images start at the origin, so only the size is compared; a new image is created already
    // cleared.
    if (image.isValid() && image.getBounds() == size.withZeroOrigin())
        image.clear (image.getBounds());
    else
        image = juce::Image (format, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
}
} // namespace

//==============================================================================
namespace SpectrumScale
{
juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds)
{
    // A 600 by 400 panel gives a plot at x 50, y 20, 490 wide and 300 high.
    return bounds.reduced (plotMarginX, plotMarginY).withTrimmedBottom (plotFootRoom).withTrimmedRight (plotRightRoom);
}

juce::Rectangle<float> legendArea (juce::Rectangle<float> plot, int numShown)
{
    // 65 per entry, centred under the plot and 50 below it: four entries give a strip 260 wide
    // starting 130 left of the plot's centre.
    const auto width = static_cast<float> (numShown) * legendPitch;
    return { plot.getCentreX() - width / 2.0f, plot.getBottom() + legendGap, width, static_cast<float> (titleHeight) };
}

float xForFrequency (float frequency, juce::Rectangle<float> plot)
{
    // lowestFrequency lands on the plot's left edge and highestFrequency on its right, each decade
    // taking an equal share of the width; frequencies outside that range map outside the plot.
    return plot.getX() + std::log10 (frequency / lowestFrequency) / decades * plot.getWidth();
}

float yForLevel (float levelDb, juce::Rectangle<float> plot)
{
    // floorDb maps to the plot's bottom and topDb to its top; jmap does not clamp, so louder or
    // quieter levels lie outside the plot.
    return plot.getY() + juce::jmap (levelDb, floorDb, topDb, 1.0f, 0.0f) * plot.getHeight();
}

float yForCurveLevel (float levelDb, juce::Rectangle<float> area)
{
    // As yForLevel, but with curveTopDb at the top, scaling the area's height directly.
    return area.getY() + juce::jmap (levelDb, floorDb, curveTopDb, area.getHeight(), 0.0f);
}

int binGroupSize (float frequency)
{
    constexpr float hertzPerExtraBin = 500.0f;
    constexpr int largestGroup = 8;
    // One bin per 500 Hz, truncated and kept between 1 and 8: 300 Hz gives 1, 1200 Hz gives 2, 10
    // kHz gives 8.
    return juce::jlimit (1, largestGroup, static_cast<int> (frequency / hertzPerExtraBin));
}

juce::String frequencyLabel (int frequency)
{
    constexpr int kilo = 1000;

    // From 1000 Hz on, thousands with one decimal, so 2000 gives "2.0k"; below that, the plain
    // number.
    if (frequency >= kilo)
        return juce::String (static_cast<double> (frequency) / kilo, 1) + "k";

    return juce::String (frequency);
}

// Both sets of coefficients are built once, with the cutoffs kept within what limitCutoff allows
// at this rate; the high-pass takes JUCE's default Q, and only the low-pass takes the given one.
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
    // The two filters run in series, so their magnitudes multiply; a gain of zero or one below the
    // floor reads as floorDb.
    const auto gain = highPass->getMagnitudeForFrequency (frequency, rate) * lowPass->getMagnitudeForFrequency (frequency, rate);
    return juce::Decibels::gainToDecibels (static_cast<float> (gain), floorDb);
}
} // namespace SpectrumScale

//==============================================================================
SpectrumVisualizer::SpectrumVisualizer (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse),
      pauseButton (pauseText)
{
    // The button toggles itself before onClick runs, so onPauseClicked reads the new state.
    pauseButton.setClickingTogglesState (true);
    pauseButton.onClick = [this]
    { onPauseClicked(); };
    pauseButton.setLookAndFeel (&btnLnf);
    addAndMakeVisible (pauseButton);

    startTimerHz (timerHz);
}

SpectrumVisualizer::~SpectrumVisualizer()
{
    // Set first, so timerCallback returns at once from here on.
    shuttingDown = true;
    stopTimer();
    pauseButton.setLookAndFeel (nullptr);
    pauseButton.onClick = nullptr;
}

void SpectrumVisualizer::setChannelMask (ChannelMask* mask) { channelMask = mask; }

void SpectrumVisualizer::pushAudioBlock (const juce::AudioBuffer<float>& buffer, double& newSampleRate)
{
    // The same lock as processFFT, so a buffer is never transformed while it is half rewritten.
    const juce::ScopedLock lock (fifoLock);

    // Channels beyond the analyser's numChannels are dropped.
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
            // Each channel writes at its own index and wraps at fftSize; any wrap marks a full
            // block for the timer.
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
    // After this the timer is stopped, and paint and processFFT find no mask and return; the tab
    // calls it before the mask it owns is destroyed.
    shuttingDown = true;
    stopTimer();
    setChannelMask (nullptr);
}

juce::Point<int> SpectrumVisualizer::minimumSize (int legendEntries)
{
    const auto marginsAcross = 2.0f * plotMarginX + plotRightRoom;
    const auto marginsDown = 2.0f * plotMarginY + plotFootRoom;
    // Neighbouring frequency labels are an octave apart at the closest, and an octave takes
    // log10(2)/decades of the plot's width, which must therefore be at least 40 for the labels not
    // to overlap.
    const auto labelsApart = static_cast<float> (frequencyLabelWidth) * decades / std::log10 (closestTickRatio) + marginsAcross;
    // The legend is centred under the plot, whose centre lies left of the panel's.
    const auto legendInside = static_cast<float> (legendEntries) * legendPitch + plotRightRoom;
    // Five gaps of 20 between the six level ticks, plus 100 of margins: 200 high.
    const auto levelsApart = smallestLevelTickPitch * static_cast<float> (levelTicks.size() - 1) + marginsDown;

    return { static_cast<int> (std::ceil (juce::jmax (labelsApart, legendInside))), static_cast<int> (std::ceil (levelsApart)) };
}

void SpectrumVisualizer::timerCallback()
{
    // While paused, pushAudioBlock still fills the buffers but nothing is analysed, so the picture
    // stays still.
    if (shuttingDown || ! nextBlockReady || paused)
        return;

    processFFT();
    nextBlockReady = false;
    // paint compares this count with drawnAnalysis to know that the spectra need redrawing.
    ++analysisCount;
    repaintSpectra();
}

// While the picture's fixed parts stay as they are, only where the last and the new spectra
// lie needs painting again.
void SpectrumVisualizer::repaintSpectra()
{
    const auto* mask = channelMask;

    // Without a mask, or when a fixed part has changed, the whole component is repainted and paint
    // rebuilds everything.
    if (mask == nullptr || ! (fixedPartsNow (*mask, pictureScale) == drawnFixedParts))
    {
        repaint();
        return;
    }

    const auto inPicture = drawnSpectraBounds.getUnion (spectraBounds (*mask, SpectrumScale::plotArea (getLocalBounds().toFloat())));
    // The bounds are in picture pixels; dividing by the scale turns them into component
    // coordinates, so at scale 2, picture rows 100 to 300 become 50 to 150.
    repaint ((inPicture.toFloat() / pictureScale).getSmallestIntegerContainer());
}

void SpectrumVisualizer::processFFT()
{
    const juce::ScopedLock lock (fifoLock);

    if (channelMask == nullptr)
        return;

    // Only shown channels are transformed; the others keep their last levels until they are shown
    // again.
    for (size_t c = 0; c < static_cast<size_t> (numChannels); ++c)
        if (isShown (*channelMask, c))
            analyseChannel (c);
}

void SpectrumVisualizer::analyseChannel (size_t channel)
{
    // Copied, so the window's multiplication leaves the buffer itself untouched.
    std::copy (fifo[channel].begin(), fifo[channel].end(), windowed.begin());
    window.multiplyWithWindowingTable (windowed.data(), static_cast<size_t> (fftSize));
    // decibelsOfPowers reads the transform's output as the bins' powers and writes the channel's
    // levels.
    transform.perform (windowed, power);
    decibelsOfPowers (power, magnitudesDb[channel]);
}

//==============================================================================
bool SpectrumVisualizer::FixedParts::operator== (const FixedParts& other) const
{
    const auto tie = [] (const FixedParts& parts)
    {
        return std::tie (parts.width, parts.height, parts.scale, parts.shownChannels, parts.sampleRate, parts.highPassFrequency, parts.lowPassFrequency, parts.q);
    };

    // Floats are compared exactly, so any change to a filter parameter, however small, redraws the
    // fixed parts.
    return tie (*this) == tie (other);
}

SpectrumVisualizer::FixedParts SpectrumVisualizer::fixedPartsNow (const ChannelMask& mask, float scale) const
{
    const auto valueOf = [this] (const char* paramID)
    { return processor.apvts.getRawParameterValue (paramID)->load(); };

    // The three filter values are read straight from the parameter state on each call.
    return { getWidth(), getHeight(), scale, bitsOf (mask), sampleRate.load(), valueOf ("hpFreq"), valueOf ("lpFreq"), valueOf ("qValue") };
}

void SpectrumVisualizer::paint (juce::Graphics& g)
{
    const auto* mask = channelMask;

    // Nothing is painted before a first block has brought a sample rate, or after shutdown has
    // cleared the mask.
    if (! (sampleRate.load() > 0.0) || mask == nullptr)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto plot = SpectrumScale::plotArea (bounds);

    // A plot one pixel or less in either direction gets just the empty black panel.
    if (plot.getWidth() <= 1.0f || plot.getHeight() <= 1.0f)
    {
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (bounds, panelCornerSize);
        return;
    }

    // The context's physical pixel scale, so one picture pixel is one screen pixel.
    const auto fixedParts = fixedPartsNow (*mask, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto fixedPartsChanged = ! (fixedParts == drawnFixedParts);

    if (fixedPartsChanged)
    {
        drawFixedParts (*mask, plot, fixedParts.scale);
        drawnFixedParts = fixedParts;

        // What changed since the repaint was asked for (a tick's band of spectra, a button's
        // hover) may lie anywhere: the whole new picture must reach the screen, not just the clip.
        if (! g.getClipBounds().contains (getLocalBounds()))
            repaint();
    }

    // Spectra are redrawn after new fixed parts, whose picture holds none yet, or after a new
    // analysis.
    if (fixedPartsChanged || drawnAnalysis != analysisCount)
    {
        drawSpectraIntoPicture (*mask, plot);
        drawnAnalysis = analysisCount;
    }

    paintPicture (g);
}

// The panel and the curve lie under the spectra, the scales and the legend over them; the
// spectra reach only the area above the frequency labels. That area keeps the panel and curve
// alone, to draw the next spectra on, and the pixels of the scales there, to draw over them.
void SpectrumVisualizer::drawFixedParts (const ChannelMask& mask, juce::Rectangle<float> plot, float scale)
{
    pictureScale = scale;
    // Every image below is in picture pixels: the component's bounds times the scale, rounded
    // outward.
    const auto bounds = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
    const auto toPicture = juce::AffineTransform::scale (scale);
    clearOrCreate (panel, juce::Image::ARGB, bounds);

    {
        juce::Graphics g (panel);
        g.addTransform (toPicture);
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), panelCornerSize);
        drawFilterResponse (g, plot);
    }

    // Spectra reach down to the plot's bottom plus a stroke's reach: a plot bottom of 320 at scale
    // 2, with a reach of 14, gives row 655.
    const auto spectraBottom = static_cast<int> (plot.getBottom() * scale) + pixelsInPicture (strokeReach) + 1;
    spectraArea = bounds.withBottom (juce::jmin (bounds.getBottom(), spectraBottom));
    clearOrCreate (background, juce::Image::RGB, spectraArea);
    // background holds only the panel and curve within that area, with its own origin at the
    // area's top-left.
    juce::Graphics (background).drawImageAt (panel, -spectraArea.getX(), -spectraArea.getY());

    clearOrCreate (scaleLayer, juce::Image::ARGB, bounds);

    {
        juce::Graphics g (scaleLayer);
        g.addTransform (toPicture);
        drawScales (g, mask, plot);
    }

    // The scale pixels are kept before the scales are merged into the panel, as a list to blend
    // over fresh spectra later.
    keepScalePixels (scaleLayer);
    juce::Graphics (panel).drawImageAt (scaleLayer, 0, 0);
    clearOrCreate (picture, juce::Image::RGB, bounds);
    juce::Graphics (picture).drawImageAt (panel, 0, 0);

    const auto squares = cornerAreas (bounds, pixelsInPicture (cornerSize));

    // The corners come from the ARGB panel, keeping the transparency outside its rounded edge.
    for (size_t i = 0; i < corners.size(); ++i)
        corners[i] = panel.getClippedImage (squares[i]).createCopy();

    // The new picture holds no spectra yet, so nothing earlier needs clearing; the rasteriser
    // works in the spectra area's own coordinates.
    drawnSpectraBounds = {};
    raster.setArea ({ 0, spectraArea.getWidth() }, spectraArea.getHeight());
}

int SpectrumVisualizer::pixelsInPicture (int componentPixels) const
{
    // Rounded up: 7 component pixels at scale 1.5 give 11.
    return static_cast<int> (std::ceil (static_cast<float> (componentPixels) * pictureScale));
}

void SpectrumVisualizer::keepScalePixels (const juce::Image& scales)
{
    scalePixels.clear();
    const juce::Image::BitmapData data (scales, juce::Image::BitmapData::readOnly);

    // Only pixels inside the spectra area are kept, in picture coordinates, since spectra are
    // never drawn anywhere else.
    for (int y = spectraArea.getY(); y < spectraArea.getBottom(); ++y)
        for (int x = spectraArea.getX(); x < spectraArea.getRight(); ++x)
            if (const auto colour = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y)); colour.getAlpha() > 0)
                scalePixels.push_back ({ x, y, colour });
}

void SpectrumVisualizer::drawScales (juce::Graphics& g, const ChannelMask& mask, juce::Rectangle<float> plot)
{
    g.setColour (juce::Colours::lightgrey);
    drawFrequencyScale (g, plot);
    drawLevelScale (g, plot);
    drawLegend (g, mask, plot);
    drawLevelTitle (g, plot);
}

// Only where the new or the last spectra lie is the picture drawn anew: panel and curve, the
// spectra in channel order, then the scales over them.
void SpectrumVisualizer::drawSpectraIntoPicture (const ChannelMask& mask, juce::Rectangle<float> plot)
{
    const auto now = spectraBounds (mask, plot);
    // Restoring the union wipes the last lines and makes room for the new ones.
    const auto redrawn = drawnSpectraBounds.getUnion (now);
    copyBackground (redrawn);

    // A view onto the spectra area only, so the lines' coordinates count from its top-left, as
    // spectrumLine produces them.
    const juce::Image::BitmapData pixels (picture,
                                          spectraArea.getX(),
                                          spectraArea.getY(),
                                          spectraArea.getWidth(),
                                          spectraArea.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    const auto numLines = collectLines (mask, plot);

    // Drawn in channel order, so a later channel's line lies over an earlier one's.
    for (size_t k = 0; k < static_cast<size_t> (numLines); ++k)
        raster.strokePolyline (lines[k].data(), lineLengths[k], spectrumLineWidth * pictureScale, lineColours[k], pixels);

    // The scales go back over the lines only where pixels were redrawn; everywhere else the
    // picture still holds them.
    drawScalePixels (redrawn);
    drawnSpectraBounds = now;
}

// From the highest to the lowest level of the shown channels, across the plot, with the
// reach of the strokes; within the area the spectra may reach, in the picture's pixels.
juce::Rectangle<int> SpectrumVisualizer::spectraBounds (const ChannelMask& mask, juce::Rectangle<float> plot) const
{
    auto lowest = std::numeric_limits<float>::max();
    auto highest = std::numeric_limits<float>::lowest();

    for (size_t c = 0; c < mask.size(); ++c)
    {
        if (! isShown (mask, c))
            continue;

        // Each channel's range leaves its first bin out.
        const auto [low, high] = std::minmax_element (magnitudesDb[c].begin() + 1, magnitudesDb[c].end());
        lowest = juce::jmin (lowest, *low);
        highest = juce::jmax (highest, *high);
    }

    // With no shown channel, lowest stays above highest and the bounds are empty.
    if (lowest > highest)
        return {};

    const auto area = spectraArea.toFloat();
    const auto reach = static_cast<float> (pixelsInPicture (strokeReach));
    const auto scaled = plot * pictureScale;
    const auto yOf = [&] (float level)
    { return juce::jlimit (area.getY(), area.getBottom(), SpectrumScale::yForLevel (level, scaled)); };

    // The band spans the plot's width and the shown levels' range, widened by the stroke's reach,
    // then trimmed to the spectra area.
    return juce::Rectangle<float>::leftTopRightBottom (scaled.getX() - reach, yOf (highest) - reach, scaled.getRight() + reach, yOf (lowest) + reach)
        .getSmallestIntegerContainer()
        .getIntersection (spectraArea);
}

void SpectrumVisualizer::copyBackground (juce::Rectangle<int> area)
{
    area = area.getIntersection (spectraArea);

    if (area.isEmpty())
        return;

    const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (picture, juce::Image::BitmapData::readWrite);
    // Both images are RGB software images with the same stride, so each row is one copy; the
    // background's rows count from the spectra area's origin.
    const auto rowBytes = static_cast<size_t> (area.getWidth() * to.pixelStride);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (to.getPixelPointer (area.getX(), y),
                     from.getPixelPointer (area.getX() - spectraArea.getX(), y - spectraArea.getY()),
                     rowBytes);
}

void SpectrumVisualizer::drawScalePixels (juce::Rectangle<int> area)
{
    const juce::Image::BitmapData to (picture, juce::Image::BitmapData::readWrite);

    // Blends each kept ARGB pixel over the opaque RGB picture, only inside the given area.
    for (const auto& pixel : scalePixels)
        if (area.contains (pixel.x, pixel.y))
            reinterpret_cast<juce::PixelRGB*> (to.getPixelPointer (pixel.x, pixel.y))->blend (pixel.colour);
}

// The picture is opaque but for the panel's rounded corners, which are drawn apart. Its pixels
// are the context's own, so it is drawn without resampling.
void SpectrumVisualizer::paintPicture (juce::Graphics& g)
{
    const auto squares = cornerAreas (picture.getBounds(), pixelsInPicture (cornerSize));
    const juce::Graphics::ScopedSaveState unscaled (g);
    // Undoing the picture's scale puts one picture pixel on each physical pixel.
    g.addTransform (juce::AffineTransform::scale (1.0f / pictureScale));

    {
        const juce::Graphics::ScopedSaveState state (g);

        // The corner squares are left out of the clip, since the RGB picture would cover them with
        // opaque pixels; the ARGB corner copies are drawn there instead.
        for (const auto& square : squares)
            g.excludeClipRegion (square);

        g.drawImageAt (picture, 0, 0);
    }

    for (size_t i = 0; i < corners.size(); ++i)
        g.drawImageAt (corners[i], squares[i].getX(), squares[i].getY());
}

/** The lines of the shown channels and their colours, in channel order; returns how many. */
int SpectrumVisualizer::collectLines (const ChannelMask& mask, juce::Rectangle<float> plot)
{
    int shown = 0;

    for (size_t c = 0; c < mask.size(); ++c)
    {
        if (! isShown (mask, c))
            continue;

        const auto k = static_cast<size_t> (shown);
        lineLengths[k] = spectrumLine (c, plot, lines[k]);
        // Colours go by position among the shown channels, not by channel number: shown channels 3
        // and 7 take colours 0 and 1, and the 17th shown wraps back to colour 0.
        lineColours[k] = channelColours[static_cast<size_t> (shown % numColours)].withAlpha (spectrumLineAlpha);
        ++shown;
    }

    return shown;
}

/** Fills points with the channel's line in the coordinates of the area the spectra reach, and
    returns how many points it has. */
int SpectrumVisualizer::spectrumLine (size_t channel, juce::Rectangle<float> plot, std::array<juce::Point<float>, numBins>& points) const
{
    const auto area = spectraArea.toFloat();
    const auto scaled = plot * pictureScale;
    // Far beyond the area a point only needs to stay finite: its line leaves the area anyway.
    const auto farAbove = area.getY() - area.getHeight();
    const auto farBelow = area.getBottom() + area.getHeight();
    int count = 0;

    SpectrumScale::forEachSpectrumPoint (magnitudesDb[channel],
                                         sampleRate.load(),
                                         [&] (int, float frequency, float levelDb)
                                         {
                                             const auto y = juce::jlimit (farAbove, farBelow, SpectrumScale::yForLevel (levelDb, scaled));
                                             // Both coordinates are shifted by the area's
                                             // top-left, so the points match the spectra area's
                                             // pixel view.
                                             points[static_cast<size_t> (count++)] = { SpectrumScale::xForFrequency (frequency, scaled) - area.getX(), y - area.getY() };
                                         });

    return count;
}

void SpectrumVisualizer::drawFilterResponse (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto rate = sampleRate.load();

    // Without a sample rate there are no coefficients to build, so no curve is drawn.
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

                                                    // The first point opens the path; each later one
                                                    // joins it with a straight line.
                                                    if (std::exchange (first, false))
                                                        curve.startNewSubPath (point);
                                                    else
                                                        curve.lineTo (point);
                                                });

    g.setColour (juce::Colours::grey.withAlpha (filterCurveAlpha));
    g.strokePath (curve, juce::PathStrokeType (filterCurveWidth));
}

void SpectrumVisualizer::drawFrequencyScale (juce::Graphics& g, juce::Rectangle<float> plot)
{
    for (const auto frequency : frequencyTicks)
    {
        // Clamped, so a tick beyond the axis's range sits at the plot's edge rather than outside
        // it.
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
        // The labels fill x 2 to 46, right-aligned, left of a plot that starts at x 50 or more.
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
    const auto legend = SpectrumScale::legendArea (plot, countShown (mask));
    const auto legendTop = legend.getY();
    const auto firstX = legend.getX();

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

        // Entries step 65 apart by position among the shown channels, matching the colours that
        // collectLines gives the lines.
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

    // Turned a quarter turn anticlockwise about a point 35 left of the plot, at its vertical
    // centre, so the title reads upward.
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
    // Top-right, 10 in from the right edge and from the top: a width of 600 puts it at x 520.
    pauseButton.setBounds (pauseButtonSize.withPosition (getWidth() - pauseButtonSize.getWidth() - pauseButtonMargin, pauseButtonMargin));
}

void SpectrumVisualizer::onPauseClicked()
{
    // Paused while the button is on; its caption then offers to resume.
    paused = pauseButton.getToggleState();
    pauseButton.setButtonText (paused ? resumeText : pauseText);
}
} // namespace GUI
