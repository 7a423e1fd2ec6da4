// The benchmark binary's global operator new: malloc's, counted. Each
// thread counts on a line of its own, so threads that allocate at once do
// not fight over one counter.
#include "tools/testing/heap_calls.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr unsigned kLines = 16;
// 64-byte alignment also pads the struct to 64 bytes, so no two counters lie within the same
// 64-byte block.
struct alignas(64) Line {
  std::atomic<std::uint64_t> calls{0};
};
Line g_lines[kLines];
std::atomic<unsigned> g_threads{0};

void Count() {
  thread_local const unsigned line = g_threads.fetch_add(1, std::memory_order_relaxed) % kLines;
  g_lines[line].calls.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size, std::size_t align) {
  Count();
  // malloc(0) may return null, which would pass for a failure below; operator new must return a
  // real pointer.
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace talv::bench {

std::uint64_t HeapCalls() {
  std::uint64_t sum = 0;
  // The lines are read one after another, so calls other threads make meanwhile may or may not be
  // in the sum. Nothing resets the counters; only the difference of two readings means something.
  for (const Line& l : g_lines) sum += l.calls.load(std::memory_order_relaxed);
  return sum;
}

}  // namespace talv::bench

void* operator new(std::size_t size) { return Allocate(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return Allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
// Must return null on failure, and an exception leaving a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
// Memory from malloc and from aligned_alloc both goes back through free, so every form of delete
// can ignore size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
