#pragma once
// Counts every allocation of a test program through the global allocation
// functions, for tests that a path allocates nothing per element. Include it
// in one source file of a test program only: it replaces operator new.
#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> g_allocations{0};
// Allocations of at least this many bytes fail as an exhausted memory does;
// 0: none fail.
inline std::atomic<std::size_t> g_failFromSize{0};

void* operator new(std::size_t n) {
  ++g_allocations;
  if (g_failFromSize != 0 && n >= g_failFromSize) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// Arrays (the memory streams' blocks) through the same counting and failing.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
