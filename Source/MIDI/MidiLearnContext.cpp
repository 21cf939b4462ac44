#include "MidiLearnContext.h"

namespace
{
// An item ID of 0 stands for "nothing picked", so the items need IDs of their own.
constexpr int midiLearnItemID = 1;
constexpr int removeMidiItemID = 2;

/** The menu may outlive the control (a strip removed by a new grid size, the editor closed),
    so the item checks the control is still there before it acts. */
juce::PopupMenu::Item itemActingWhileControlExists (int itemID,
                                                    const juce::String& text,
                                                    juce::Component* control,
                                                    std::function<void()> act)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemID;
    item.action = [safeControl = juce::Component::SafePointer<juce::Component> (control), action = std::move (act)]
    {
        if (safeControl != nullptr)
            action();
    };
    return item;
}
} // namespace

MidiLearnContext::MidiLearnContext (HalvoraAudioProcessor& processorToUse)
    : processor (processorToUse)
{
}

void MidiLearnContext::showMenu (juce::Component* control, const juce::String& paramID)
{
    createMenu (control, paramID).showMenuAsync (juce::PopupMenu::Options());
}

juce::PopupMenu MidiLearnContext::createMenu (juce::Component* control, const juce::String& paramID)
{
    const auto isBound = processor.hasMidiMapping (paramID);
    auto& target = processor;

    juce::PopupMenu menu;
    menu.addItem (itemActingWhileControlExists (midiLearnItemID, "MIDI Learn", control, [&target, paramID]
                                                { target.beginMidiLearn (paramID); }));

    if (isBound)
        menu.addItem (itemActingWhileControlExists (removeMidiItemID, "Remove MIDI", control, [&target, paramID]
                                                    { target.removeMidiMapping (paramID); }));

    return menu;
}
