#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HalvoraAudioProcessor;

namespace Service
{
/** Keeps presets as files in the preset folder and the current preset's name in the state. */
class PresetManager : private juce::ValueTree::Listener
{
public:
    static const juce::File defaultPresetDirectory;
    static const juce::String presetFileExtension;
    static const juce::Identifier presetNameProperty;

    PresetManager (juce::AudioProcessorValueTreeState& apvts, HalvoraAudioProcessor& processor);
    ~PresetManager() override;

    void savePreset (const juce::String& presetName);
    void loadPreset (const juce::String& presetName);
    void deletePreset (const juce::String& presetName);

    /** Both return the list index that was asked for, or -1 when there are no presets. */
    int loadNextPreset();
    int loadPreviousPreset();

    juce::StringArray getPresetList() const;
    juce::String getCurrentPreset() const;

private:
    void valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged) override;

    void bindCurrentPresetTo (juce::ValueTree& tree);
    bool writePreset (const juce::String& presetName, const juce::File& file);
    int loadPresetAt (const juce::StringArray& presets, int index);

    juce::AudioProcessorValueTreeState& valueTreeState;
    HalvoraAudioProcessor& processor;
    juce::Value currentPreset;
};
} // namespace Service
