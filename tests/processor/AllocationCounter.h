#pragma once

#include <cstddef>

/**
    Counts the heap allocations that the constructing thread makes while this
    object lives. Linking AllocationCounter.cpp into a test program puts counting
    allocation functions in place for the whole program.

    With glibc every malloc-family call counts, so JUCE's own containers (which
    use malloc) are seen as well as operator new. Elsewhere, and under
    AddressSanitizer, which owns malloc, only operator new counts.
*/
class AllocationCounter
{
public:
    AllocationCounter();

    std::size_t getCount() const;

private:
    std::size_t countAtStart;
};
