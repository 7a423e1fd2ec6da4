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

class ByteStore {
 public:
  ByteStore() = default;
  // n zero bytes.
  explicit ByteStore(std::size_t n) : data_(n ? static_cast<u8*>(std::calloc(n, 1)) : nullptr), size_(n) {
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
  ~ByteStore() { std::free(data_); }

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
