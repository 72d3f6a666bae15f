#include "failing_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_left{-1}; // allocations still let through; -1: no failure due
std::atomic<bool> g_failed{false};

bool FailsNow()
{
    long left = g_left.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (g_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            if (left != 0)
                return false;
            g_failed = true;
            return true;
        }
    }
    return false;
}

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow)
{
    void* p = FailsNow() ? nullptr
                         : alignment <= alignof(std::max_align_t)
                               ? std::malloc(size ? size : 1)
                               : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (!p && !nothrow)
        throw std::bad_alloc();
    return p;
}

} // namespace

namespace failing_allocator {

void FailAfter(long count)
{
    g_failed = false;
    g_left = count;
}

void Stop() { g_left = -1; }

bool Failed() { return g_failed; }

} // namespace failing_allocator

void* operator new(std::size_t size) { return Allocate(size, 0, false); }
void* operator new[](std::size_t size) { return Allocate(size, 0, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a), true);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
