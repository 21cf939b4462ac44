#pragma once

#include <functional>

/**
    Runs a function on the calling thread right after that thread next releases a mutex, with
    the mutex already free: the moment between a release and what the code does next, which a
    test otherwise cannot reach. Linking MutexReleaseHook.cpp puts a releasing function that
    checks for it in place for the whole program (Linux; not with a sanitizer, whose own
    releasing function it would stand in front of).
*/
namespace MutexReleaseHook
{
void runAfterNextRelease (std::function<void()> action);
}
