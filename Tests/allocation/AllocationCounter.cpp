/*
 * Counts one thread's heap calls while a ScopedAllocationCounter is running on that thread. A
 * thread-local flag and thread-local tallies are the shared state: the constructor zeroes the
 * tallies and raises the flag, and stop() lowers it and returns a copy. The linker-wrapped C
 * allocator functions and the replaced global operator new and delete each bump their tally only
 * while the flag is up, then pass the call to the C library. Because the constructor zeroes the
 * one shared tally, a second scope on the same thread would wipe the first's counts.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Plain thread-locals: reading them must not allocate, or the counter would recurse.
thread_local bool counting = false;
thread_local AllocationCounts counts;

// Only calls made while a scope runs on this thread are counted.
void countNew() noexcept
{
    if (counting)
        ++counts.news;
}

// Deleting a null pointer frees nothing, so it is not counted as traffic.
void countDelete(void* pointer) noexcept
{
    if (counting && pointer != nullptr)
        ++counts.deletes;
}
} // namespace

AllocationCounts& AllocationCounts::operator+=(const AllocationCounts& other) noexcept
{
    news += other.news;
    deletes += other.deletes;
    mallocs += other.mallocs;
    frees += other.frees;
    return *this;
}

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    // Zeroing before raising the flag means the scope starts from an empty tally, whatever an
    // earlier scope left behind.
    counts = {};
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept { stop(); }

// Clearing running makes the destructor's later call a no-op after an explicit stop(); each call
// returns the tally by value.
AllocationCounts ScopedAllocationCounter::stop() noexcept
{
    if (running)
    {
        counting = false;
        running = false;
    }
    return counts;
}

// The linker sends every malloc, calloc, realloc and free of this executable's objects and of the
// static plugin library here (-Wl,--wrap=...); __real_* are the C library's.
extern "C"
{
    void* __real_malloc(std::size_t size);
    void* __real_calloc(std::size_t count, std::size_t size);
    void* __real_realloc(void* pointer, std::size_t size);
    void __real_free(void* pointer);

    void* __wrap_malloc(std::size_t size)
    {
        if (counting)
            ++counts.mallocs;
        return __real_malloc(size);
    }

    void* __wrap_calloc(std::size_t count, std::size_t size)
    {
        if (counting)
            ++counts.mallocs;
        return __real_calloc(count, size);
    }

    void* __wrap_realloc(void* pointer, std::size_t size)
    {
        // realloc is tallied as one malloc whatever it does. For example, HeapBlock(64) and then
        // realloc(128) give 2 mallocs and, once the block is destroyed, 1 free.
        if (counting)
            ++counts.mallocs;
        return __real_realloc(pointer, size);
    }

    void __wrap_free(void* pointer)
    {
        if (counting && pointer != nullptr)
            ++counts.frees;
        __real_free(pointer);
    }
}

// Global operator new and delete, replaced for the whole process. They go to the C library
// directly so that one new is not counted twice.
namespace
{
void* allocate(std::size_t size)
{
    countNew();
    // Size 0 is raised to 1 so that a zero-size new still gets its own non-null block. A failed
    // malloc becomes bad_alloc, as the throwing form requires.
    if (auto* pointer = __real_malloc(size == 0 ? 1 : size))
        return pointer;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    countNew();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment. Size 40 with alignment 32
    // gives (40 + 31) / 32 * 32 = 64, and size 0 is sent as one alignment unit.
    const auto rounded = (size + align - 1) / align * align;
    if (auto* pointer = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return pointer;
    throw std::bad_alloc();
}

void release(void* pointer) noexcept
{
    countDelete(pointer);
    // Blocks from aligned_alloc are also released here, since free accepts them. A delete is
    // counted only as a delete, never as a free.
    __real_free(pointer);
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form turns bad_alloc into a null return.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}

// Every delete form ignores its size and alignment arguments, because free needs neither.
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
