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

namespace detail
{
inline void sendMouseEvent (juce::ComponentPeer& peer, juce::Point<float> globalPosition, juce::ModifierKeys mods, juce::int64 time)
{
    juce::ModifierKeys::currentModifiers = mods;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                           peer.globalToLocal (globalPosition),
                           mods,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation,
                           time);
}

inline juce::ModifierKeys withButton (juce::ModifierKeys button)
{
    return juce::ModifierKeys().withFlags (button.getRawFlags());
}
} // namespace detail

/** A press and release of a mouse button at the centre of a component on screen, delivered
    through its window as the windowing system delivers them. */
inline void clickOnScreen (juce::Component& target, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
{
    auto* peer = target.getPeer();

    if (peer == nullptr)
        return;

    const auto centre = target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat());
    const auto now = juce::Time::currentTimeMillis();

    detail::sendMouseEvent (*peer, centre, {}, now);
    detail::sendMouseEvent (*peer, centre, detail::withButton (button), now + 1);
    detail::sendMouseEvent (*peer, centre, {}, now + 2);
}

/** Mouse gestures on a component on screen whose events go through its window, with the pointer
    itself moved to where each event happens: the framework asks the windowing system where the
    pointer is when it decides whether a component is under it (a button, for one, counts as
    pressed during a drag only while the pointer is over it). */
class PointerOnScreen
{
public:
    /** Gestures at a point of the target, in its own coordinates: its centre by default. */
    explicit PointerOnScreen (juce::Component& targetToUse)
        : PointerOnScreen (targetToUse, targetToUse.getLocalBounds().getCentre())
    {
    }

    PointerOnScreen (juce::Component& targetToUse, juce::Point<int> pointToUse)
        : target (targetToUse), point (pointToUse)
    {
    }

    /** A press of a button at the point, a drag by the given distance and the release there; a
        drag of no distance is a click. */
    void pressDragAndRelease (juce::ModifierKeys button, juce::Point<float> distance = {})
    {
        const auto start = globalPoint();
        send (start, {});
        send (start, detail::withButton (button));
        send (start + distance, detail::withButton (button));
        send (start + distance, {});
    }

    /** Two clicks of a button at the point, quick enough to make a double click. */
    void doubleClick (juce::ModifierKeys button)
    {
        const auto at = globalPoint();
        send (at, {});

        for (int click = 0; click < 2; ++click)
        {
            send (at, detail::withButton (button));
            send (at, {});
        }
    }

    /** Whether a gesture at the point reaches the target itself, not a component on top of it
        or a child of it. */
    bool hitsTarget() const
    {
        auto* peer = target.getPeer();

        if (peer == nullptr)
            return false;

        auto& window = peer->getComponent();
        return window.getComponentAt (window.getLocalPoint (&target, point)) == &target;
    }

private:
    juce::Point<float> globalPoint() const { return target.localPointToGlobal (point.toFloat()); }

    void send (juce::Point<float> globalPosition, juce::ModifierKeys mods)
    {
        if (auto* peer = target.getPeer())
        {
            juce::Desktop::setMousePosition (globalPosition.roundToInt());
            detail::sendMouseEvent (*peer, globalPosition, mods, time++);
        }
    }

    juce::Component& target;
    juce::Point<int> point;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** Runs the message loop for a while. */
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds, for at most the given time; tells whether
    it came to hold. */
template <typename Condition>
bool runMessageLoopUntil (Condition&& condition, int maxMilliseconds = 2000)
{
    constexpr int slice = 10;

    for (int waited = 0; ! condition(); waited += slice)
    {
        if (waited >= maxMilliseconds)
            return false;

        runMessageLoop (slice);
    }

    return true;
}
} // namespace TestSupport
