// Replaces the global allocation functions with ones that count their calls
// in `allocations` and the bytes they hold in `liveBytes`, with the most held
// at once in `peakBytes` (set it to liveBytes to start a new measurement) and
// every byte ever asked for in `allocatedBytes`.
// Include it in exactly one file of a program that runs on its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

inline std::atomic<long> allocations{0};
inline std::atomic<long long> liveBytes{0};
inline std::atomic<long long> peakBytes{0};
inline std::atomic<long long> allocatedBytes{0};

namespace counting_allocator {
// Each block starts with its size, in a header that keeps the alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= sizeof(std::size_t), "the header holds the size");
} // namespace counting_allocator

void* operator new(std::size_t size) {
    ++allocations;
    allocatedBytes += static_cast<long long>(size);
    char* block = static_cast<char*>(std::malloc(size + counting_allocator::kHeader));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    const long long now = liveBytes += static_cast<long long>(size);
    long long peak = peakBytes;
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block + counting_allocator::kHeader;
}
// Not inlined: where it is, the compiler takes the free() of the block's start
// for a free() of what operator new returned.
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (!p) return;
    char* block = static_cast<char*>(p) - counting_allocator::kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    liveBytes -= static_cast<long long>(size);
    std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
