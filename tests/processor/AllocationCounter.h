#pragma once

#include <cstddef>

/** Counts the global operator new calls made on the calling thread; the test binary replaces
    the global allocation functions to feed it. */
namespace AllocationCounter
{
std::size_t allocationsOnThisThread() noexcept;
}
