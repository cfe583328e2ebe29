#pragma once
// Bytes the heap holds for the program right now, for tests that bound what a
// step keeps in memory (never how long it takes). Under AddressSanitizer its
// allocator answers; otherwise glibc's.
#include <malloc.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

inline std::size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
#endif
}
