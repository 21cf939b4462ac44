#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace GUI
{
/** Draws open polylines as strokes straight into an RGB image's pixels.

    The outline is the one juce::PathStrokeType makes for a path of straight lines (mitred
    joints, bevelled where the mitre would reach more than three thicknesses past a line's end,
    butt ends) and it is filled by the non-zero rule with area-exact antialiasing and JUCE's own
    pixel blending, so a stroke looks as juce::Graphics::strokePath draws it. What differs is the
    cost: the coverage is summed down each pixel column over only the rows the outline reaches,
    without a path, an edge table or any allocation, so a long, ragged line costs about its own
    length in pixels. */
class StrokeRaster
{
public:
    /** Makes room for strokes in these columns of an area of the given height; what lies
        outside is cut off. Rasters for neighbouring columns of one area can work side by side. */
    void setArea (juce::Range<int> columns, int height);

    /** Blends the stroke of the polyline through the points (at most maxPoints of them, in the
        area's coordinates) into the pixels of the set columns; the pixels are the whole area,
        an RGB image. */
    void strokePolyline (const juce::Point<float>* points,
                         int numPoints,
                         float thickness,
                         juce::Colour colour,
                         const juce::Image::BitmapData& pixels);

    static constexpr int maxPoints = 1024;

private:
    void buildOutline (const juce::Point<float>* points, int numPoints, float halfWidth);
    void addJoint (juce::Point<float> end1, juce::Point<float> start1, juce::Point<float> start2, juce::Point<float> end2);
    void addEdge (juce::Point<float> from, juce::Point<float> to);
    void addColumnSpan (int column, float fromY, float toY, float weight);
    void fillColumns (juce::Colour colour, const juce::Image::BitmapData& pixels);

    int columnBegin = 0, numColumns = 0, height = 0, columnStride = 0;
    // Per column (counted from columnBegin), the coverage changes from one row to the next;
    // summed down the column they give each pixel's coverage. Kept at zero between strokes.
    std::vector<float> deltas;
    std::vector<int> firstRow, lastRow;
    int firstColumn = 0, lastColumn = -1;
    std::vector<juce::Point<float>> outline;
    float maxMitreSquared = 0.0f;
};
} // namespace GUI
