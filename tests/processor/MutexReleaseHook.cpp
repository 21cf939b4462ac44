/*
 * Interposes the mutex release: each call frees the mutex through the next definition found after
 * this one, then runs and deletes the calling thread's pending action, if one is set.
 */
#include "MutexReleaseHook.h"

#include <dlfcn.h>
#include <pthread.h>

#include <utility>

namespace
{
// A plain pointer, so the check costs other releases nothing but a load.
thread_local std::function<void()>* pendingAction = nullptr;

using ReleaseFunction = int (*) (pthread_mutex_t*);

ReleaseFunction libraryRelease()
{
    static const auto release = reinterpret_cast<ReleaseFunction> (dlsym (RTLD_NEXT, "pthread_mutex_unlock"));
    return release;
}
} // namespace

void MutexReleaseHook::runAfterNextRelease (std::function<void()> action)
{
    delete pendingAction;
    pendingAction = new std::function<void()> (std::move (action));
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    const auto result = libraryRelease() (mutex);

    // Clearing the pointer before the action runs means a release made inside the action does not
    // run it again.
    if (auto* action = std::exchange (pendingAction, nullptr))
    {
        (*action)();
        delete action;
    }

    return result;
}
