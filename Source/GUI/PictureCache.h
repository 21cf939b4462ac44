#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
/** Keeps a component's picture, with its children, in an image and paints from it, drawing
    into the image again only what repaints have marked since. Unlike the framework's own cache
    it never resamples: under a scaled context (a scaled window, a high-density screen) it lets
    the component paint itself, so what is drawn is the same either way.

    An opaque child on top of the others that repaints often (a meter) can be left live: its
    repaints keep the picture, and it paints itself over it each time. Where the component
    covers every pixel (inside its rounded corners), the picture is copied without blending.

    A component takes one with setCachedComponentImage (new PictureCache (*this, ...)). */
class PictureCache : public juce::CachedComponentImage
{
public:
    PictureCache (juce::Component& ownerToUse, juce::Component* liveChildToUse, juce::Rectangle<int> opaqueAreaToUse)
        : owner (ownerToUse), liveChild (liveChildToUse), opaqueArea (opaqueAreaToUse)
    {
    }

    void paint (juce::Graphics& g) override
    {
        if (! juce::approximatelyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
        {
            owner.paintEntireComponent (g, false);
            return;
        }

        const auto bounds = owner.getLocalBounds();

        // A meter's own repaint: the picture beneath it is hidden by it.
        if (valid.containsRectangle (bounds) && isLive (liveChild) && liveChild->getBounds().contains (g.getClipBounds()))
        {
            paintLiveChild (g);
            return;
        }

        if (image.getBounds() != bounds)
        {
            image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
            valid.clear();
        }

        if (! valid.containsRectangle (bounds))
        {
            juce::Graphics imageGraphics (image);
            auto& context = imageGraphics.getInternalContext();

            for (const auto& area : valid)
                context.excludeClipRectangle (area);

            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            owner.paintEntireComponent (imageGraphics, true);
            valid = bounds;
            copyOpaqueArea();
        }

        {
            const juce::Graphics::ScopedSaveState state (g);
            g.excludeClipRegion (opaqueArea);
            g.drawImageAt (image, 0, 0);
        }

        g.drawImageAt (opaquePart, opaqueArea.getX(), opaqueArea.getY());
        paintLiveChild (g);
    }

    bool invalidateAll() override
    {
        valid.clear();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        if (! coversLiveChildOnly (area))
            valid.subtract (area);

        return true;
    }

    void releaseResources() override
    {
        image = {};
        opaquePart = {};
        valid.clear();
    }

private:
    void copyOpaqueArea()
    {
        opaqueArea = opaqueArea.getIntersection (image.getBounds());

        if (opaquePart.getBounds() != opaqueArea.withZeroOrigin())
            opaquePart = juce::Image (juce::Image::RGB, juce::jmax (1, opaqueArea.getWidth()), juce::jmax (1, opaqueArea.getHeight()), false);

        juce::Graphics (opaquePart).drawImageAt (image, -opaqueArea.getX(), -opaqueArea.getY());
    }

    bool isLive (const juce::Component* child) const
    {
        return child != nullptr && child == liveChild && child->isVisible() && child->isOpaque()
               && owner.getChildComponent (owner.getNumChildComponents() - 1) == child;
    }

    bool coversLiveChildOnly (juce::Rectangle<int> area) const
    {
        return isLive (liveChild) && liveChild->getBounds().contains (area);
    }

    void paintLiveChild (juce::Graphics& g) const
    {
        if (! isLive (liveChild) || ! g.clipRegionIntersects (liveChild->getBounds()))
            return;

        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (liveChild->getPosition());
        g.reduceClipRegion (liveChild->getLocalBounds());
        liveChild->paintEntireComponent (g, false);
    }

    juce::Component& owner;
    juce::Component* liveChild;
    juce::Rectangle<int> opaqueArea;
    juce::Image image, opaquePart;
    juce::RectangleList<int> valid;
};
} // namespace GUI
