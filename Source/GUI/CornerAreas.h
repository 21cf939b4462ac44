#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace GUI
{
/** The four rectangles in the corners of an area that hold what a rounded rectangle filling
    the area with this corner size draws there: top left, top right, bottom left, bottom right.
    As the framework does, the corner's width is limited to half the area's width and its height
    to half its height; everything outside the four is covered fully. */
inline std::array<juce::Rectangle<int>, 4> cornerAreas (juce::Rectangle<int> area, int cornerSize)
{
    const auto width = juce::jmin (cornerSize, (area.getWidth() + 1) / 2);
    const auto height = juce::jmin (cornerSize, (area.getHeight() + 1) / 2);
    const juce::Rectangle<int> corner { width, height };

    return { corner.withPosition (area.getTopLeft()),
             corner.withPosition (area.getRight() - width, area.getY()),
             corner.withPosition (area.getX(), area.getBottom() - height),
             corner.withPosition (area.getRight() - width, area.getBottom() - height) };
}
} // namespace GUI
