#pragma once

// Shared by the tests that put real windows on a desktop: the unit tests' window test and the
// host test's editor test. Both run under a virtual display when one can be had.

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
/** Whether windows can be put on a desktop here. */
inline bool desktopIsAvailable()
{
#if JUCE_LINUX || JUCE_BSD
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;
#endif

    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** The framework installs an X error handler only in applications of its own; without one, an
    error the server reports (a display without a window manager lacks some atoms) ends the
    process. This one ignores them, as the framework's does. */
inline void tolerateXErrors()
{
#if JUCE_LINUX || JUCE_BSD
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    // Loaded as the framework loads it, so both use the one library in the process.
    static juce::DynamicLibrary x11 ("libX11.so.6");

    if (auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (x11.getFunction ("XSetErrorHandler")))
        setErrorHandler ([] (void*, void*)
                         { return 0; });
#endif
}

/** A press and release of a mouse button at the centre of a component on screen, delivered
    through its window as the windowing system delivers them. */
inline void clickOnScreen (juce::Component& target, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
{
    auto* peer = target.getPeer();

    if (peer == nullptr)
        return;

    const auto centre = target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat());
    const auto position = peer->globalToLocal (centre);
    const auto pressed = juce::ModifierKeys().withFlags (button.getRawFlags());
    const auto now = juce::Time::currentTimeMillis();

    const auto send = [&] (juce::ModifierKeys mods, juce::int64 time)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                position,
                                mods,
                                juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation,
                                time);
    };

    send ({}, now);
    send (pressed, now + 1);
    send ({}, now + 2);
}

/** Runs the message loop for a while. */
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace TestSupport
