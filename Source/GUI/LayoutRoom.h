#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace GUI
{
/** Where a component lays out its children when their layout needs a minimum room. Bounds that
    hold the minimum are the room itself. Smaller bounds are grown uniformly until they hold it,
    and the children are drawn scaled down by the same factor into the bounds: the whole layout
    shows, smaller, instead of being cut off at the edges. */
struct LayoutRoom
{
    juce::Rectangle<int> area; // where the children are laid out
    float scale = 1.0f;        // what the area is drawn scaled by, to fill the bounds

    /** The room for a component's local bounds and the smallest room its layout needs. Bounds
        smaller than that are grown until they hold grownTo: the minimum, or more where the
        layout keeps margins when it is drawn smaller. */
    static LayoutRoom forBounds (juce::Rectangle<int> bounds, juce::Point<int> minimum, juce::Point<int> grownTo)
    {
        // Empty bounds show nothing at any scale, and would give none to draw at.
        if (bounds.isEmpty() || (bounds.getWidth() >= minimum.x && bounds.getHeight() >= minimum.y))
            return { bounds, 1.0f };

        const auto ratio = [] (int size, int needed)
        { return static_cast<float> (size) / static_cast<float> (needed); };

        auto scale = juce::jmin (ratio (bounds.getWidth(), grownTo.x), ratio (bounds.getHeight(), grownTo.y));
        const juce::Point<int> grown { juce::jmax (grownTo.x, static_cast<int> (static_cast<float> (bounds.getWidth()) / scale)),
                                       juce::jmax (grownTo.y, static_cast<int> (static_cast<float> (bounds.getHeight()) / scale)) };

        // Rounding may leave the scaled area a hair past the bounds: it must lie inside them.
        while (static_cast<float> (grown.x) * scale > static_cast<float> (bounds.getWidth())
               || static_cast<float> (grown.y) * scale > static_cast<float> (bounds.getHeight()))
            scale = std::nextafter (scale, 0.0f);

        return { bounds.withSize (grown.x, grown.y), scale };
    }

    static LayoutRoom forBounds (juce::Rectangle<int> bounds, juce::Point<int> minimum)
    {
        return forBounds (bounds, minimum, minimum);
    }

    juce::AffineTransform transform() const { return juce::AffineTransform::scale (scale); }

    /** Draws every child of the component at this room's scale. */
    void applyTo (juce::Component& component) const
    {
        for (auto* child : component.getChildren())
            child->setTransform (transform());
    }
};
} // namespace GUI
