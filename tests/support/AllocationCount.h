#pragma once
// Counts every allocation of a test program through the global allocation
// functions, for tests that a path allocates nothing per element. Include it
// in one source file of a test program only: it replaces operator new.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<long> g_allocations{0};
// The bytes held through these functions (as the allocator counts a
// block), and the most held at once since g_peakBytes was last set.
inline std::atomic<int64_t> g_liveBytes{0};
inline std::atomic<int64_t> g_peakBytes{0};

inline void CountHeld(void* p, int64_t sign) {
  const int64_t bytes = sign * static_cast<int64_t>(malloc_usable_size(p));
  const int64_t now = g_liveBytes.fetch_add(bytes) + bytes;
  int64_t peak = g_peakBytes.load();
  while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now)) {
  }
}
// Allocations of at least this many bytes fail as an exhausted memory does;
// 0: none fail.
inline std::atomic<std::size_t> g_failFromSize{0};

void* operator new(std::size_t n) {
  ++g_allocations;
  if (g_failFromSize != 0 && n >= g_failFromSize) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) {
    CountHeld(p, 1);
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) CountHeld(p, -1);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// Arrays (the memory streams' blocks) through the same counting and failing.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
