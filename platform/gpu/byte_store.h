#pragma once
// A subresource's bytes. A new store is zero without having been written:
// its storage comes from calloc, whose large blocks are fresh pages, so a
// big target or buffer costs no page until something is drawn into it (a
// test's 1080p back and depth buffers, made for every test, went from most
// of a UI test's time to nothing).
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/types.h"

namespace plat::gpu {

#if defined(__SANITIZE_THREAD__)
#define TALV_BYTE_STORE_PAGES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALV_BYTE_STORE_PAGES 1
#endif
#endif

#if TALV_BYTE_STORE_PAGES
// ThreadSanitizer's calloc clears every byte of a block and its free walks
// the block's metadata: a whole-program run's targets, made and dropped
// with each stage, cost a fifth of the run. Large stores take fresh pages
// of their own instead.
u8* AllocateZeroBytes(std::size_t n);
void FreeBytes(u8* bytes, std::size_t n);
#else
inline u8* AllocateZeroBytes(std::size_t n) { return static_cast<u8*>(std::calloc(n, 1)); }
inline void FreeBytes(u8* bytes, std::size_t) { std::free(bytes); }
#endif

class ByteStore {
 public:
  ByteStore() = default;
  // n zero bytes.
  explicit ByteStore(std::size_t n) : data_(n ? AllocateZeroBytes(n) : nullptr), size_(n) {
    if (n && !data_) throw std::bad_alloc();
  }
  ByteStore(const ByteStore& other) : ByteStore(other.size_) {
    if (size_) std::memcpy(data_, other.data_, size_);
  }
  ByteStore(ByteStore&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ByteStore& operator=(ByteStore other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~ByteStore() { FreeBytes(data_, size_); }

  u8* data() { return data_; }
  const u8* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  u8& operator[](std::size_t i) { return data_[i]; }
  const u8& operator[](std::size_t i) const { return data_[i]; }
  u8* begin() { return data_; }
  u8* end() { return data_ + size_; }
  const u8* begin() const { return data_; }
  const u8* end() const { return data_ + size_; }

 private:
  u8* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace plat::gpu
