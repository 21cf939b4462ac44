#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
/** A vertical bar of a level in dB, from -60 dB (empty) to 0 dB (full). Its owner sets the
    level and colours and repaints it. */
class LevelMeter : public juce::Component
{
public:
    LevelMeter() = default;
    ~LevelMeter() override = default;

    void setLevel (float newLevel) { level = juce::jlimit (minimumLevel, maximumLevel, newLevel); }

    void setColors (juce::Colour newBackground, juce::Colour newForeground)
    {
        background = newBackground;
        foreground = newForeground;
    }

    void paint (juce::Graphics& g) override
    {
        auto bounds = getLocalBounds().toFloat();
        const auto radius = bounds.getWidth() / 2.0f;

        g.setColour (background);
        g.fillRoundedRectangle (bounds, radius);

        const auto barHeight = juce::jmap (level, minimumLevel, fullScaleLevel, 0.0f, bounds.getHeight());

        g.setColour (foreground);
        g.fillRoundedRectangle (bounds.removeFromBottom (barHeight), radius);
    }

private:
    static constexpr float minimumLevel = -60.0f;
    static constexpr float fullScaleLevel = 0.0f;
    static constexpr float maximumLevel = 6.0f;

    float level = minimumLevel;
    juce::Colour background = juce::Colours::grey;
    juce::Colour foreground = juce::Colours::white;
};
} // namespace GUI
