#include "GUI/StrokeRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace GUI
{
namespace
{
using Point = juce::Point<float>;

constexpr int noRow = std::numeric_limits<int>::max();
// A mitre may reach this many stroke thicknesses past the end of a line's offset edge before
// the joint is bevelled instead, as in juce::PathStrokeType.
constexpr float mitreLimitInThicknesses = 3.0f;
// Most outline points per polyline point: the two sides, each joint adding up to two.
constexpr int outlinePointsPerPoint = 4;
constexpr int outlineEndPoints = 4;
constexpr float levelsPerCoverage = 255.0f;

bool nearlySame (Point a, Point b) { return juce::approximatelyEqual (a.x, b.x) && juce::approximatelyEqual (a.y, b.y); }

/** Where the lines through line 1 (a1 to a2) and line 2 (b1 to b2) cross, whether that is on
    both lines, and otherwise the signed square of its distance beyond a2 (negative when it
    lies before a2), as juce::PathStrokeType judges its joints. */
struct Crossing
{
    Point point;
    float distanceBeyondEndSquared;
    bool onBothLines;
};

Crossing crossingOf (Point a1, Point a2, Point b1, Point b2)
{
    if (nearlySame (a2, b1))
        return { a2, 0.0f, true };

    const auto d1 = a2 - a1;
    const auto d2 = b2 - b1;
    const auto divisor = d1.x * d2.y - d2.x * d1.y;

    // Parallel lines meet nowhere: the joint takes the bevel.
    if (juce::approximatelyEqual (divisor, 0.0f))
        return { (a2 + b1) * 0.5f, 0.0f, false };

    const auto along = ((a1.y - b1.y) * d2.x - (a1.x - b1.x) * d2.y) / divisor;
    const auto point = a1 + d1 * along;

    if (along >= 0.0f && along <= 1.0f)
    {
        const auto along2 = ((a1.y - b1.y) * d1.x - (a1.x - b1.x) * d1.y) / divisor;

        if (along2 >= 0.0f && along2 <= 1.0f)
            return { point, 0.0f, true };
    }

    const auto distance = (along - 1.0f) * (along - 1.0f) * (d1.x * d1.x + d1.y * d1.y);
    return { point, along < 1.0f ? -distance : distance, false };
}

/** A line's two edges at half the stroke's width: left runs with the line, right against it. */
struct OffsetEdges
{
    Point left1, left2, right1, right2;
};

OffsetEdges offsetEdgesOf (Point from, Point to, float halfWidth)
{
    auto d = to - from;
    const auto length = std::sqrt (d.x * d.x + d.y * d.y);
    d *= halfWidth / length;
    const Point normal { d.y, -d.x };
    return { from + normal, to + normal, to - normal, from - normal };
}
} // namespace

void StrokeRaster::setArea (juce::Range<int> columns, int newHeight)
{
    columnBegin = columns.getStart();
    numColumns = std::max (0, columns.getLength());
    height = std::max (0, newHeight);
    // Two rows below the area: a span's last change lands one row past its lowest pixel.
    columnStride = height + 2;
    deltas.assign (static_cast<size_t> (numColumns * columnStride), 0.0f);
    firstRow.assign (static_cast<size_t> (numColumns), noRow);
    lastRow.assign (static_cast<size_t> (numColumns), -1);
    firstColumn = numColumns;
    lastColumn = -1;
    outline.reserve (static_cast<size_t> (maxPoints * outlinePointsPerPoint + outlineEndPoints));
}

void StrokeRaster::strokePolyline (const Point* points, int numPoints, float thickness, juce::Colour colour, const juce::Image::BitmapData& pixels)
{
    numPoints = std::min (numPoints, maxPoints);

    if (numPoints < 2 || numColumns == 0 || height == 0 || ! (thickness > 0.0f))
        return;

    maxMitreSquared = juce::square (mitreLimitInThicknesses * thickness);
    buildOutline (points, numPoints, thickness * 0.5f);

    for (size_t i = 0; i < outline.size(); ++i)
        addEdge (outline[i], outline[(i + 1) % outline.size()]);

    fillColumns (colour, pixels);
}

// Along the left edges from the first point to the last, across the butt end, back along the
// right edges and across the first butt end, with the joints that juce::PathStrokeType makes.
void StrokeRaster::buildOutline (const Point* points, int numPoints, float halfWidth)
{
    outline.clear();

    // Points that coincide make no line to offset.
    std::array<int, maxPoints> used {};
    int numUsed = 0;

    for (int i = 0; i < numPoints; ++i)
        if (numUsed == 0 || points[i].getDistanceSquaredFrom (points[used[static_cast<size_t> (numUsed - 1)]]) > 0.0f)
            used[static_cast<size_t> (numUsed++)] = i;

    if (numUsed < 2)
        return;

    const auto edgesOf = [&] (int line)
    {
        return offsetEdgesOf (points[used[static_cast<size_t> (line)]], points[used[static_cast<size_t> (line + 1)]], halfWidth);
    };

    const auto numLines = numUsed - 1;
    const auto first = edgesOf (0);
    outline.push_back (first.right2);
    outline.push_back (first.left1);

    auto previous = first;

    for (int line = 1; line < numLines; ++line)
    {
        const auto next = edgesOf (line);
        addJoint (previous.left1, previous.left2, next.left1, next.left2);
        previous = next;
    }

    outline.push_back (previous.left2);
    outline.push_back (previous.right1);

    for (int line = numLines - 2; line >= 0; --line)
    {
        const auto next = edgesOf (line);
        addJoint (previous.right1, previous.right2, next.right1, next.right2);
        previous = next;
    }

    outline.push_back (previous.right2);
}

void StrokeRaster::addJoint (Point start1, Point end1, Point start2, Point end2)
{
    const auto crossing = crossingOf (start1, end1, start2, end2);

    if (crossing.onBothLines
        || (crossing.distanceBeyondEndSquared > 0.0f && crossing.distanceBeyondEndSquared < maxMitreSquared))
    {
        outline.push_back (crossing.point);
        return;
    }

    outline.push_back (end1);
    outline.push_back (start2);
}

// Each column the edge crosses gets the share of the edge inside it. Parts above the area are
// moved onto its top row and parts below onto its bottom, which keeps every pixel's winding.
void StrokeRaster::addEdge (Point from, Point to)
{
    if (! std::isfinite (from.x + to.x + from.y + to.y) || juce::exactlyEqual (from.x, to.x))
        return;

    auto weight = 1.0f;

    if (from.x > to.x)
    {
        std::swap (from, to);
        weight = -1.0f;
    }

    const auto slope = (to.y - from.y) / (to.x - from.x);
    const auto rowAt = [&] (float x)
    { return juce::jlimit (0.0f, static_cast<float> (height), from.y + (x - from.x) * slope); };

    const auto begin = std::max (columnBegin, static_cast<int> (std::floor (from.x)));
    const auto end = std::min (columnBegin + numColumns, static_cast<int> (std::ceil (to.x)));

    for (int column = begin; column < end; ++column)
    {
        const auto left = std::max (from.x, static_cast<float> (column));
        const auto right = std::min (to.x, static_cast<float> (column + 1));
        addColumnSpan (column - columnBegin, rowAt (left), rowAt (right), (right - left) * weight);
    }
}

// The part of an edge inside one column, from fromY to toY, covers each pixel below it by
// weight and the pixels it passes by the share of their area below it. The changes from row
// to row are added, so that the sum down the column gives the coverage.
void StrokeRaster::addColumnSpan (int column, float fromY, float toY, float weight)
{
    const auto top = std::min (fromY, toY);
    const auto bottom = std::max (fromY, toY);
    const auto firstCell = static_cast<int> (top);
    const auto endCell = std::max (firstCell + 1, static_cast<int> (std::ceil (bottom)));
    auto* cells = deltas.data() + column * columnStride;

    if (endCell == firstCell + 1)
    {
        const auto middle = 0.5f * (top + bottom) - static_cast<float> (firstCell);
        cells[firstCell] += weight * (1.0f - middle);
        cells[firstCell + 1] += weight * middle;
    }
    else
    {
        const auto perRow = 1.0f / (bottom - top);
        const auto topFraction = top - static_cast<float> (firstCell);
        const auto firstArea = 0.5f * perRow * (1.0f - topFraction) * (1.0f - topFraction);
        const auto bottomFraction = bottom - static_cast<float> (endCell - 1);
        const auto lastArea = 0.5f * perRow * bottomFraction * bottomFraction;

        cells[firstCell] += weight * firstArea;

        if (endCell == firstCell + 2)
        {
            cells[firstCell + 1] += weight * (1.0f - firstArea - lastArea);
        }
        else
        {
            const auto secondArea = perRow * (1.5f - topFraction);
            cells[firstCell + 1] += weight * (secondArea - firstArea);

            for (int row = firstCell + 2; row < endCell - 1; ++row)
                cells[row] += weight * perRow;

            const auto beforeLast = secondArea + static_cast<float> (endCell - firstCell - 3) * perRow;
            cells[endCell - 1] += weight * (1.0f - beforeLast - lastArea);
        }

        cells[endCell] += weight * lastArea;
    }

    auto& first = firstRow[static_cast<size_t> (column)];
    auto& last = lastRow[static_cast<size_t> (column)];
    first = std::min (first, firstCell);
    last = std::max (last, endCell);
    firstColumn = std::min (firstColumn, column);
    lastColumn = std::max (lastColumn, column);
}

// Sums each touched column down, blends the covered pixels as JUCE's solid fill does (a fully
// covered pixel takes the colour itself, the others a share of it), and leaves the sums at zero
// for the next stroke. Uncovered pixels go through the same blend, which leaves them as they
// are: that costs less than the branch.
void StrokeRaster::fillColumns (juce::Colour colour, const juce::Image::BitmapData& pixels)
{
    const auto source = colour.getPixelARGB();

    for (int column = firstColumn; column <= lastColumn; ++column)
    {
        auto& first = firstRow[static_cast<size_t> (column)];
        auto& last = lastRow[static_cast<size_t> (column)];

        if (first > last)
            continue;

        auto* cells = deltas.data() + column * columnStride;
        const auto lastPixelRow = std::min (last, height - 1);
        // The pixels' stores may alias anything, so what the loop reads is held in locals.
        const auto lineStride = pixels.lineStride;
        auto* pixel = pixels.getPixelPointer (columnBegin + column, std::max (0, first));
        auto coverage = 0.0f;
        auto row = first;

        for (; row <= lastPixelRow; ++row, pixel += lineStride)
        {
            coverage += cells[row];
            cells[row] = 0.0f;

            const auto level = static_cast<juce::uint32> (std::min (levelsPerCoverage, std::abs (coverage) * levelsPerCoverage + 0.5f));
            reinterpret_cast<juce::PixelRGB*> (pixel)->blend (source, level + ((level + 1) >> 8));
        }

        for (; row <= last; ++row)
            cells[row] = 0.0f;

        first = noRow;
        last = -1;
    }

    firstColumn = numColumns;
    lastColumn = -1;
}
} // namespace GUI
