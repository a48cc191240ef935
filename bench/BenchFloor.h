// The floor of the reader benchmarks and their stopwatch: every TLV of an
// answer and of its groups (2-byte tags) read once, nothing stored.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "ZepFuntions.h"

namespace benchfloor {

inline size_t SingleWalk(const uint8_t* p, size_t n, int depth = 0) {
    size_t pos = 0, count = 0;
    while (pos < n) {
        ZepTlvItem t{};
        if (!ZepReadTlvBounded(p + pos, n - pos, &t)) break;
        ++count;
        if (depth == 0 && t.tagSize == 2) count += SingleWalk(t.value, t.length, 1);
        pos += static_cast<size_t>(t.headerSize) + t.length;
    }
    return count;
}

// Nanoseconds f takes.
template <typename F>
double Timed(F&& f) {
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    f();
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

}  // namespace benchfloor
