#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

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
} // namespace EditorTest
