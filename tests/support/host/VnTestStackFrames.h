// Two frame records on the calling thread's stack, laid out as a frame-pointer
// walk reads them (the link to the next record, then the return address): the
// first links to the second, whose link leaves the stack for a heap word. And
// a check run on this thread and then on another, whose stack is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

struct VnTestStackFrames
{
    VnTestStackFrames()
    {
        frames[0] = reinterpret_cast<uintptr_t>(&frames[2]);
        frames[1] = 0x1234;
        frames[2] = reinterpret_cast<uintptr_t>(heap.get());
        frames[3] = 0x5678;
    }
    VnTestStackFrames(const VnTestStackFrames&) = delete;
    VnTestStackFrames& operator=(const VnTestStackFrames&) = delete;

    std::unique_ptr<uintptr_t> heap = std::make_unique<uintptr_t>(0);
    // A local of the thread that made it: [0] and [2] are the records, [1] and [3] their return addresses.
    alignas(16) uintptr_t frames[4];
};

inline void VnTestOnThisThreadAndAnother(const std::function<void()>& check)
{
    check();
    std::thread other(check);
    other.join();
}
