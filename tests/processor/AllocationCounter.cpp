#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// AddressSanitizer owns malloc, so under it only operator new is counted.
// ThreadSanitizer owns operator new as well: its build counts nothing (it runs
// only the concurrency tests; the normal build runs the allocation tests).
#if defined(__SANITIZE_ADDRESS__)
#define HALVORA_SANITIZER_OWNS_MALLOC 1
#elif defined(__SANITIZE_THREAD__)
#define HALVORA_SANITIZER_OWNS_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVORA_SANITIZER_OWNS_MALLOC 1
#elif __has_feature(thread_sanitizer)
#define HALVORA_SANITIZER_OWNS_ALLOCATION 1
#endif
#endif

namespace
{
// Per thread, so that JUCE's own threads (timers) never disturb a count.
thread_local std::size_t allocationsOnThisThread = 0;
} // namespace

AllocationCounter::AllocationCounter()
    : countAtStart (allocationsOnThisThread)
{
}

std::size_t AllocationCounter::getCount() const
{
    return allocationsOnThisThread - countAtStart;
}

#if defined(HALVORA_SANITIZER_OWNS_ALLOCATION)

#elif defined(__GLIBC__) && ! defined(HALVORA_SANITIZER_OWNS_MALLOC)

// glibc lets a program supply the malloc family itself; these count and hand
// over to glibc's own allocator, which operator new reaches through them too.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    // clang-format off
    void* malloc (std::size_t size)                       { ++allocationsOnThisThread; return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size)    { ++allocationsOnThisThread; return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size)             { ++allocationsOnThisThread; return __libc_realloc (p, size); }
    void* memalign (std::size_t align, std::size_t size)  { ++allocationsOnThisThread; return __libc_memalign (align, size); }
    void* aligned_alloc (std::size_t align, std::size_t size) { return memalign (align, size); }
    void free (void* p)                                   { __libc_free (p); }
    // clang-format on

    int posix_memalign (void** result, std::size_t align, std::size_t size)
    {
        *result = memalign (align, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}

#else

namespace
{
void* allocate (std::size_t size) noexcept
{
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    ++allocationsOnThisThread;
    const auto align = static_cast<std::size_t> (alignment);
    const auto roundedSize = (size + align - 1) / align * align;
    return std::aligned_alloc (align, roundedSize == 0 ? align : roundedSize);
}

template <typename Allocation>
void* orThrow (Allocation&& allocation)
{
    if (auto* p = allocation())
        return p;

    throw std::bad_alloc();
}
} // namespace

// <new> declares the sized forms only where sized deallocation is on, which Clang before 19
// leaves off; code built with it on still calls them.
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;

// clang-format off
void* operator new (std::size_t size)                                               { return orThrow ([=] { return allocate (size); }); }
void* operator new[] (std::size_t size)                                             { return orThrow ([=] { return allocate (size); }); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept               { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept             { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t al)                          { return orThrow ([=] { return allocateAligned (size, al); }); }
void* operator new[] (std::size_t size, std::align_val_t al)                        { return orThrow ([=] { return allocateAligned (size, al); }); }
void* operator new (std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept   { return allocateAligned (size, al); }
void* operator new[] (std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept { return allocateAligned (size, al); }

void operator delete (void* p) noexcept                                             { std::free (p); }
void operator delete[] (void* p) noexcept                                           { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                                { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                              { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept                      { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept                    { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                           { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                         { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept              { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept            { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept    { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept  { std::free (p); }
// clang-format on

#endif
