#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace EditorTest
{
/** An ARGB image of the given size, filled with fill, after paint has drawn into it. */
inline juce::Image paintedImage (int width,
                                 int height,
                                 juce::Colour fill,
                                 const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    paint (g);
    return image;
}

/** The component painted as it would appear on screen, without a window. */
inline juce::Image snapshotOf (juce::Component& component, juce::Colour fill = juce::Colours::transparentBlack)
{
    return paintedImage (component.getWidth(),
                         component.getHeight(),
                         fill,
                         [&component] (juce::Graphics& g)
                         { component.paintEntireComponent (g, true); });
}

inline juce::String describe (juce::Colour colour)
{
    return "ARGB(" + juce::String (colour.getAlpha()) + ", " + juce::String (colour.getRed()) + ", "
           + juce::String (colour.getGreen()) + ", " + juce::String (colour.getBlue()) + ")";
}

/** Checks every channel of the pixel at (x, y) against expected, within tolerance. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0)
{
    const auto actual = image.getPixelAt (x, y);
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b)
    { return std::abs (static_cast<int> (a) - static_cast<int> (b)) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual).toStdString()
                                         << ", expected " << describe (expected).toStdString();
}

/** How much of the pixel a shape in colour over covers, judged by the red channel against the
    colour under the shape. */
inline float coverage (const juce::Image& image, int x, int y, juce::Colour under, juce::Colour over)
{
    const auto red = static_cast<float> (image.getPixelAt (x, y).getRed());
    const auto underRed = static_cast<float> (under.getRed());
    const auto overRed = static_cast<float> (over.getRed());
    return (red - underRed) / (overRed - underRed);
}
/** How far two images of one size lie apart, in levels (0 to 255) of their colour channels. */
struct ImageDifference
{
    int largest = 0;               // the largest difference in any channel of any pixel
    double mean = 0.0;             // the mean difference over all channels of all pixels
    int pixelsBeyond = 0;          // pixels with a channel differing by more than the threshold
};

inline ImageDifference differenceOf (const juce::Image& a, const juce::Image& b, int threshold = 8)
{
    ImageDifference difference;
    double sum = 0.0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            const auto channels = { std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()),
                                    std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()) };
            const auto largest = std::max (channels);

            difference.largest = std::max (difference.largest, largest);
            difference.pixelsBeyond += largest > threshold ? 1 : 0;

            for (const auto d : channels)
                sum += d;
        }
    }

    difference.mean = sum / (4.0 * a.getWidth() * a.getHeight());
    return difference;
}
} // namespace EditorTest
