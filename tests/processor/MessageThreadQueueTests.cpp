/*
 * Exercises MessageThreadQueue. Numbered values are posted from the test thread or a producer
 * thread, and the Receiver callback must get them only while the JUCE message loop is pumped, in
 * posting order and on the message thread. post returns false when the fixed capacity is full, and
 * postCountingUp answers by yielding and retrying. Other tests check that nothing arrives after
 * the queue is destroyed and that posting while a delivery is already pending does no heap
 * allocation.
 */
#include "AllocationCounter.h"
#include "MessageLoopPump.h"
#include "MessageThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace
{
struct Numbered
{
    int value;
};

/** Collects what a queue delivers, noting whether it all came on the message thread. */
struct Receiver
{
    void operator() (const Numbered& request)
    {
        values.push_back (request.value);
        allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    std::vector<int> values;
    bool allOnMessageThread = true;
};

template <int capacity>
using NumberedQueue = MessageThreadQueue<Numbered, capacity>;

/** Posts 0 to count - 1, waiting whenever the queue is full. */
template <typename Queue>
void postCountingUp (Queue& queue, int count, const std::atomic<bool>& stop)
{
    for (int i = 0; i < count && ! stop.load();)
    {
        if (queue.post ({ i }))
            ++i;
        else
            std::this_thread::yield();
    }
}

std::vector<int> countingUpTo (int count)
{
    std::vector<int> values (static_cast<size_t> (count));
    std::iota (values.begin(), values.end(), 0);
    return values;
}
} // namespace

TEST (MessageThreadQueue, DeliversRequestsOfAnotherThreadInOrderOnTheMessageThread)
{
    constexpr int count = 5000;
    Receiver receiver;
    // std::ref makes deliveries land in this receiver rather than in a copy the test cannot see.
    NumberedQueue<16> queue (std::ref (receiver));
    std::atomic<bool> stop { false };

    // The small ring makes the producer run into a full queue and wrap around many times.
    std::thread producer (postCountingUp<NumberedQueue<16>>, std::ref (queue), count, std::cref (stop));

    // Only this thread pumps the loop and reads receiver.values, so the size check does not race
    // with deliveries.
    const bool allArrived = pumpMessagesUntil ([&receiver]
                                               { return receiver.values.size() == count; },
                                               10000);
    // Setting stop lets the producer give up if the wait timed out with posts still refused, so
    // join cannot hang.
    stop.store (true);
    producer.join();

    ASSERT_TRUE (allArrived) << receiver.values.size() << " of " << count;
    EXPECT_EQ (receiver.values, countingUpTo (count));
    EXPECT_TRUE (receiver.allOnMessageThread);
}

TEST (MessageThreadQueue, DeliversOnlyWhenTheMessageLoopRunsAndRefusesWhenFull)
{
    Receiver receiver;
    NumberedQueue<4> queue (std::ref (receiver));

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (queue.post ({ i })) << i;

    // A fifth post fails because all four slots are held, and nothing has been delivered before
    // the loop runs.
    EXPECT_FALSE (queue.post ({ 4 }));
    EXPECT_TRUE (receiver.values.empty());

    pumpMessages();
    EXPECT_EQ (receiver.values, countingUpTo (4));

    // Once the loop drains the queue, there is room again.
    EXPECT_TRUE (queue.post ({ 4 }));
    pumpMessages();
    EXPECT_EQ (receiver.values, countingUpTo (5));
}

TEST (MessageThreadQueue, DeliversNothingOnceDestroyed)
{
    Receiver receiver;
    auto queue = std::make_unique<NumberedQueue<4>> (std::ref (receiver));

    queue->post ({ 0 });
    queue->post ({ 1 });
    // Destroying the queue with two values still pending must drop them.
    queue.reset();

    pumpMessages();
    EXPECT_TRUE (receiver.values.empty());
}

TEST (MessageThreadQueue, PostWhileAWakeUpIsPendingDoesNotAllocate)
{
    Receiver receiver;
    NumberedQueue<8> queue (std::ref (receiver));
    // The first post happens before counting starts, so the seven that follow run with a delivery
    // already pending.
    queue.post ({ 0 });

    const AllocationCounter allocations;

    for (int i = 1; i < 8; ++i)
        queue.post ({ i });

    EXPECT_EQ (allocations.getCount(), 0u);

    pumpMessages();
    EXPECT_EQ (receiver.values, countingUpTo (8));
}
