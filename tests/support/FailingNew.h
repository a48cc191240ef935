// Replaces the global allocation functions of one test program so that a
// test can fail the next allocation of one size (g_failSize, then 0 again).
// Include it in exactly one source file of a program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_failSize{0};

void* Allocate(size_t size) {
    size_t want = g_failSize.load();
    if (want != 0 && size == want && g_failSize.compare_exchange_strong(want, 0)) return nullptr;
    return malloc(size ? size : 1);
}
}  // namespace

// Every plain and nothrow form goes through Allocate, and every matching
// delete through free, so the pairs stay consistent under the sanitizers.
void* operator new(size_t size) {
    void* p = Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) {
    void* p = Allocate(size);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
#pragma GCC diagnostic pop
