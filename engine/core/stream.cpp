/*
 * Moves bytes through streams singly or in bulk. The base-class Read, Skip and Write loop over the
 * virtual ReadByte or WriteByte, so a derived stream needs just that one method; the byte-array
 * streams replace the loops with a clamped copy or position change. Both array streams borrow the
 * caller's memory, which must stay valid while they are open, and keep the position at or below
 * the size, so the remaining count cannot wrap below zero.
 */
#include "engine/core/stream.h"

#include <algorithm>
#include <cstring>

namespace orgl {

u64 IInputStream::Skip(u64 count) {
  u64 n = 0;
  u8 byte;
  while (n < count && ReadByte(&byte) == 1) ++n;
  return n;
}

u64 IInputStream::Read(void* buffer, u64 offset, u64 count) {
  u8* out = static_cast<u8*>(buffer) + offset;
  u64 n = 0;
  while (n < count && ReadByte(out + n) == 1) ++n;
  return n;
}

u64 IOutputStream::Write(const void* buffer, u64 offset, u64 count) {
  const u8* in = static_cast<const u8*>(buffer) + offset;
  u64 n = 0;
  while (n < count && WriteByte(in[n]) == 1) ++n;
  return n;
}

// The size counts from the offset: offset 2 and size 6 cover data[2] to data[7].
bool CByteArrayInputStream::Open(const void* data, u64 offset, u64 size) {
  if (!data) return false;
  m_data = static_cast<const u8*>(data) + offset;
  m_size = size;
  m_position = 0;
  return true;
}

void CByteArrayInputStream::Close() {
  m_data = nullptr;
  m_size = 0;
  m_position = 0;
}

u64 CByteArrayInputStream::Skip(u64 count) {
  const u64 k = std::min(count, m_size - m_position);
  m_position += k;
  return k;
}

u32 CByteArrayInputStream::ReadByte(u8* out) {
  if (m_position >= m_size) return 0;
  *out = m_data[m_position++];
  return 1;
}

u64 CByteArrayInputStream::Read(void* buffer, u64 offset, u64 count) {
  const u64 k = std::min(count, m_size - m_position);
  // An unopened or closed stream gives k = 0, and this test keeps its null pointer out of memcpy.
  if (k) std::memcpy(static_cast<u8*>(buffer) + offset, m_data + m_position, k);
  m_position += k;
  return k;
}

bool CByteArrayOutputStream::Open(void* buffer, u64 offset, u64 capacity) {
  if (!buffer) return false;
  m_buffer = static_cast<u8*>(buffer) + offset;
  m_capacity = capacity;
  m_position = 0;
  return true;
}

void CByteArrayOutputStream::Close() {
  m_buffer = nullptr;
  m_capacity = 0;
  m_position = 0;
}

u32 CByteArrayOutputStream::WriteByte(u8 value) {
  if (m_position >= m_capacity) return 0;
  m_buffer[m_position++] = value;
  return 1;
}

u64 CByteArrayOutputStream::Write(const void* buffer, u64 offset, u64 count) {
  // With capacity 5 and position 1, a request for 10 bytes writes 4.
  const u64 k = std::min(count, m_capacity - m_position);
  if (k) std::memcpy(m_buffer + m_position, static_cast<const u8*>(buffer) + offset, k);
  m_position += k;
  return k;
}

}  // namespace orgl
