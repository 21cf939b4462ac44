#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <type_traits>

/**
    Carries small requests from one producer thread (typically the audio thread)
    to the message thread, in order.

    Requests are copied into a fixed ring, so posting never allocates a request.
    The message thread is woken through one AsyncUpdater made at construction,
    which has at most one wake-up in flight: only the post that finds none
    pending reaches JUCE's message queue, which briefly takes its own lock and,
    when it was empty, grows its storage again.

    Whatever is still queued when the queue is destroyed is dropped, and no
    wake-up already posted can reach the handler after that.
*/
template <typename Request, int capacity>
class MessageThreadQueue : private juce::AsyncUpdater
{
public:
    static_assert (std::is_trivially_copyable_v<Request>, "requests are copied as plain bytes between threads");
    static_assert (capacity > 0);

    using Handler = std::function<void (const Request&)>;

    /** The handler runs on the message thread, once per request, oldest first. */
    explicit MessageThreadQueue (Handler handlerToUse)
        : handler (std::move (handlerToUse))
    {
    }

    ~MessageThreadQueue() override
    {
        cancelPendingUpdate();
    }

    /** Producer side, one thread at a time. Returns false, dropping the request,
        when the message thread has fallen `capacity` requests behind. */
    bool post (const Request& request) noexcept
    {
        {
            const auto scope = fifo.write (1);

            if (scope.blockSize1 != 1)
                return false;

            slots[static_cast<size_t> (scope.startIndex1)] = request;
        }

        triggerAsyncUpdate();
        return true;
    }

    /** Message thread: carries out what is queued now, rather than at the message loop's next
        turn. */
    void deliverPending()
    {
        handleUpdateNowIfNeeded();
    }

private:
    void handleAsyncUpdate() override
    {
        while (fifo.getNumReady() > 0)
        {
            const auto request = takeOldest();
            handler (request);
        }
    }

    Request takeOldest() noexcept
    {
        const auto scope = fifo.read (1);
        return slots[static_cast<size_t> (scope.startIndex1)];
    }

    // AbstractFifo keeps one slot free to tell full from empty.
    static constexpr int numSlots = capacity + 1;

    std::array<Request, static_cast<size_t> (numSlots)> slots {};
    juce::AbstractFifo fifo { numSlots };
    Handler handler;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadQueue)
};
