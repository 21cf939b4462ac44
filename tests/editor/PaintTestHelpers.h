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

/** Whether two arrangements hold the same glyphs, one maybe squeezed: a squeeze narrows a glyph
    but leaves its height, and an ellipsis in place of some is lower than any character. */
inline bool sameGlyphsOfSameHeight (const juce::GlyphArrangement& a, const juce::GlyphArrangement& b)
{
    const auto heightOf = [] (const juce::PositionedGlyph& glyph)
    {
        juce::Path path;
        glyph.createPath (path);
        return path.getBounds().getHeight();
    };

    return std::equal (a.begin(),
                       a.end(),
                       b.begin(),
                       b.end(),
                       [&heightOf] (const juce::PositionedGlyph& p, const juce::PositionedGlyph& q)
                       { return p.getCharacter() == q.getCharacter() && std::abs (heightOf (p) - heightOf (q)) < 0.5f; });
}

/** Whether the label shows the whole of its text: the glyphs that the framework fits into the
    label's text area, with the font, justification and squeeze that the label and its look and
    feel draw it with, are those of the text on one line, and stay inside the area. */
inline ::testing::AssertionResult showsItsWholeText (juce::Label& label)
{
    auto& lookAndFeel = label.getLookAndFeel();
    const auto font = lookAndFeel.getLabelFont (label);
    const auto area = lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
    const auto text = label.getText();
    const auto maxLines = juce::jmax (1, static_cast<int> (area.getHeight() / font.getHeight()));

    juce::GlyphArrangement fitted;
    fitted.addFittedText (font,
                          text,
                          area.getX(),
                          area.getY(),
                          area.getWidth(),
                          area.getHeight(),
                          label.getJustificationType(),
                          maxLines,
                          label.getMinimumHorizontalScale());

    juce::GlyphArrangement whole;
    whole.addLineOfText (font, text, 0.0f, 0.0f);

    if (sameGlyphsOfSameHeight (fitted, whole) && area.expanded (0.5f).contains (fitted.getBoundingBox (0, -1, false)))
        return ::testing::AssertionSuccess();

    const auto allowedSqueeze = juce::approximatelyEqual (label.getMinimumHorizontalScale(), 0.0f)
                                    ? juce::Font::getDefaultMinimumHorizontalScaleFactor()
                                    : label.getMinimumHorizontalScale();

    return ::testing::AssertionFailure() << '"' << text << "\" needs " << juce::GlyphArrangement::getStringWidth (font, text)
                                         << " px at " << font.getHeight() << " px high, squeezed at most to " << allowedSqueeze
                                         << ", in " << area.getWidth() << " px";
}

/** Where a label's text leaves ink: the label painted with its text against the label painted
    without it. */
class TextInk
{
public:
    explicit TextInk (juce::Label& label) : painted (snapshotOf (label, juce::Colours::black))
    {
        const auto text = label.getText();
        label.setText ({}, juce::dontSendNotification);
        blank = snapshotOf (label, juce::Colours::black);
        label.setText (text, juce::dontSendNotification);
    }

    bool at (int x, int y) const
    {
        constexpr float inkThreshold = 60.0f / 255.0f;
        return std::abs (painted.getPixelAt (x, y).getBrightness() - blank.getPixelAt (x, y).getBrightness()) > inkThreshold;
    }

    bool inColumn (int x) const
    {
        for (int y = 0; y < painted.getHeight(); ++y)
            if (at (x, y))
                return true;

        return false;
    }

    /** The height of the text's last mark: of the ink in the columns at the right end of the
        text, up to the first column without ink; 0 without ink. */
    int heightOfLastMark() const
    {
        auto right = painted.getWidth() - 1;

        while (right >= 0 && ! inColumn (right))
            --right;

        auto left = right;

        while (left > 0 && inColumn (left - 1))
            --left;

        auto top = painted.getHeight();
        auto bottom = -1;

        for (int x = std::max (left, 0); x <= right; ++x)
        {
            for (int y = 0; y < painted.getHeight(); ++y)
            {
                if (at (x, y))
                {
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
            }
        }

        return bottom < 0 ? 0 : bottom - top + 1;
    }

private:
    juce::Image painted, blank;
};

/** Whether the label, painted, ends its text in a mark taller than a dot: an ellipsis in place
    of the text's end leaves a dot last. */
inline ::testing::AssertionResult paintedTextEndsInMoreThanADot (juce::Label& label)
{
    // Of the font's height: a full stop's is about a tenth, a lower-case letter's about half.
    constexpr float dotHeightPerFontHeight = 0.25f;
    const auto markHeight = TextInk (label).heightOfLastMark();

    if (static_cast<float> (markHeight) > label.getLookAndFeel().getLabelFont (label).getHeight() * dotHeightPerFontHeight)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << '"' << label.getText() << "\" ends in a mark " << markHeight << " px high";
}
} // namespace EditorTest
