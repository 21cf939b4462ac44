#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

namespace EditorTest
{
/** The child at a place in a component's stacking order, of the type expected there: reaching
    a part this way checks the order too, since a child of another type throws. */
template <typename Child>
Child& childAt (const juce::Component& parent, int index)
{
    return dynamic_cast<Child&> (*parent.getChildComponent (index));
}

/** The label a control shows its text in (a slider's value box, a combo box's text), or null. */
inline juce::Label* findTextLabel (const juce::Component& control)
{
    for (auto* child : control.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** The label a control shows its text in; a control without one throws. */
inline juce::Label& textLabelOf (const juce::Component& control)
{
    if (auto* label = findTextLabel (control))
        return *label;

    throw std::runtime_error ("no label for the control's text");
}

/** The base of a test's view of a component's parts: each part is named by its place. */
template <typename Parent>
struct PartsOf
{
    explicit PartsOf (Parent& parentToUse) : parent (parentToUse) {}

    template <typename Child>
    Child& child (int index) const
    {
        return childAt<Child> (parent, index);
    }

    Parent& parent;
};
} // namespace EditorTest
