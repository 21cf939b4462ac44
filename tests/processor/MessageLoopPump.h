#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop for a while, delivering whatever was posted. */
inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds; false if it never did. The limit is
    generous: a sanitizer on a loaded machine can be slow to deliver. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        pumpMessages (5);
    }

    return true;
}
