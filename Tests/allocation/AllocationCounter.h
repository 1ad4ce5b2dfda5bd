#pragma once

#include <cstdint>

// Heap traffic seen on one thread. The executable is linked with the C allocator's entry points
// wrapped (malloc, calloc, realloc, free) and replaces the global operator new and delete, so
// both JUCE's HeapBlock storage and C++ objects are seen, from the plugin library too.
struct AllocationCounts
{
    std::int64_t news = 0;
    std::int64_t deletes = 0;
    std::int64_t mallocs = 0; // malloc, calloc and realloc
    std::int64_t frees = 0;

    std::int64_t allocations() const noexcept { return news + mallocs; }
    std::int64_t total() const noexcept { return news + deletes + mallocs + frees; }

    AllocationCounts& operator+=(const AllocationCounts& other) noexcept;
    bool operator==(const AllocationCounts&) const = default;
};

// Counts the calling thread's heap traffic from construction until stop() or destruction.
// Scopes do not nest.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    AllocationCounts stop() noexcept;

private:
    bool running = true;
};
