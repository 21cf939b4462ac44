#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace EditorTest
{
/** The software renderer, counting the drawing operations it is given. */
class CountingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    int operations() const { return count; }

    void fillRect (const juce::Rectangle<int>& r, bool replace) override { ++count; LowLevelGraphicsSoftwareRenderer::fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { ++count; LowLevelGraphicsSoftwareRenderer::fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& list) override { ++count; LowLevelGraphicsSoftwareRenderer::fillRectList (list); }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override { ++count; LowLevelGraphicsSoftwareRenderer::fillPath (path, t); }
    void drawImage (const juce::Image& image, const juce::AffineTransform& t) override { ++count; LowLevelGraphicsSoftwareRenderer::drawImage (image, t); }
    void drawLine (const juce::Line<float>& line) override { ++count; LowLevelGraphicsSoftwareRenderer::drawLine (line); }
    void drawGlyphs (juce::Span<const juce::uint16> glyphs, juce::Span<const juce::Point<float>> positions, const juce::AffineTransform& t) override
    {
        ++count;
        LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
    }

private:
    int count = 0;
};

/** How many drawing operations painting the component within the area takes. */
inline int drawingOperations (juce::Component& component, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    CountingRenderer context (image, {}, juce::RectangleList<int> (area));
    juce::Graphics g (context);
    component.paintEntireComponent (g, true);
    return context.operations();
}

/** Holds a component the way a window does and keeps the region that its repaints mark dirty,
    so that exactly that region can be painted afterwards, without a window or a display. */
class RepaintRecorder : public juce::Component
{
public:
    explicit RepaintRecorder (juce::Component& contentToHold) : content (contentToHold)
    {
        setCachedComponentImage (new DirtyRegion (*this, dirty));
        setBounds (content.getLocalBounds());
        addAndMakeVisible (content);
        setVisible (true);
    }

    ~RepaintRecorder() override { removeChildComponent (&content); }

    void childBoundsChanged (juce::Component*) override { setSize (content.getWidth(), content.getHeight()); }

    /** What the repaints since the last clear marked dirty, in the content's coordinates. */
    const juce::RectangleList<int>& dirtyRegion() const { return dirty; }

    void clear() { dirty.clear(); }

    /** Paints the content into the image (of the content's size) as a window would after the
        repaints: only inside the dirty region, which it forgets first, so that repaints asked
        for while painting are kept for the next paint. */
    void paintDirtyRegion (juce::Image& image)
    {
        paintDirtyRegion (image, [this] (juce::Graphics& g) { content.paintEntireComponent (g, true); });
    }

    /** The same with a painter of one's own for the content. */
    template <typename Painter>
    void paintDirtyRegion (juce::Image& image, Painter&& paint)
    {
        const auto region = dirty;
        clear();
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, region);
        juce::Graphics g (context);
        paint (g);
    }

private:
    // The framework hands a component's repaints to its cached image before its parent; this
    // one keeps them and stops them there.
    struct DirtyRegion : juce::CachedComponentImage
    {
        DirtyRegion (juce::Component& ownerToUse, juce::RectangleList<int>& regionToKeep)
            : owner (ownerToUse), region (regionToKeep)
        {
        }

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            region.add (area);
            return false;
        }
        void releaseResources() override {}

        juce::Component& owner;
        juce::RectangleList<int>& region;
    };

    juce::Component& content;
    juce::RectangleList<int> dirty;
};
} // namespace EditorTest
