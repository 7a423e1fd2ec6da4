#pragma once
// Reads a fuzz input front to back; bytes past its end read as 0.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/types.h"

namespace talv {

class FuzzReader {
 public:
  FuzzReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  u8 Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  template <class T>
  T Value() {
    T v{};
    if (m_at + sizeof v <= m_size) std::memcpy(&v, m_data + m_at, sizeof v);
    m_at += sizeof v;
    return v;
  }
  f32 Float() { return Value<f32>(); }
  // Whether `bytes` more bytes remain.
  bool Has(std::size_t bytes) const { return m_at + bytes <= m_size; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

}  // namespace talv
