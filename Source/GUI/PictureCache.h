#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
/** Keeps a component's picture, with its children, in an image and paints from it, drawing
    into the image again only what repaints have marked since. Unlike the framework's own cache
    it never resamples: under a scaled context (a scaled window, a high-density screen) it lets
    the component paint itself, so what is drawn is the same either way.

    An opaque child on top of the others that repaints often (a meter) can be left live: its
    repaints keep the picture, and it paints itself over it each time.

    A component takes one with setCachedComponentImage (new PictureCache (*this, ...)). */
class PictureCache : public juce::CachedComponentImage
{
public:
    explicit PictureCache (juce::Component& ownerToUse, juce::Component* liveChildToUse = nullptr)
        : owner (ownerToUse), liveChild (liveChildToUse)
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
        }

        g.drawImageAt (image, 0, 0);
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
        valid.clear();
    }

private:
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
    juce::Image image;
    juce::RectangleList<int> valid;
};
} // namespace GUI
