#pragma once

#include "GUI/LayoutRoom.h"
#include "GUI/VirtualCtrl.h"

#include <memory>
#include <vector>

namespace GUI
{
/** One virtual pickup column per string, side by side, and a Link button. While linked, the
    positions of strings 2 to n follow string 1: the tab copies the first column's position into
    the others, whose attachments then set their parameters. */
class VirtualPickupTab : public juce::Component, public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit VirtualPickupTab (HalvoraAudioProcessor& processorToUse);
    ~VirtualPickupTab() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Adds or removes columns at the end until there is one per string. */
    void updateStringControls();

    /** Enables or disables and colours columns 2 to n, and names the button after the step it
        offers. */
    void updateUIFromLink (bool linked);

private:
    void setUpLinkButton (juce::LookAndFeel& buttonLookAndFeel);
    void onLinkButtonClicked();
    void syncLinkedPositions();
    int numUsableColumns() const;
    juce::Slider& firstPositionSlider() const;

    bool isLinked = false;
    bool isSyncing = false;
    HalvoraAudioProcessor& processor;
    std::unique_ptr<MidiLearnContext> midiLearnContext;
    int stringCount;
    std::vector<std::unique_ptr<VirtualCtrl>> stringControls;
    juce::Label titleLabel { "titleLabel", "Virtual Pickup Position Control" };
    MidiLearnTextButton linkButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> linkAttachment;
    // Made on the message thread before the listener is registered: the listener runs on any
    // thread, where the component's first weak reference must not be created.
    juce::Component::SafePointer<VirtualPickupTab> safeThis;
    // Where the last layout placed the children, and the scale they are drawn at.
    LayoutRoom room;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualPickupTab)
};
} // namespace GUI
