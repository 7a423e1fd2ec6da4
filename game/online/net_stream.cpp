/*
 * Reads and writes packet fields over a fixed-length buffer, with multi-byte numbers in network
 * byte order. The reads and writes go through Take, which checks the mode and the bytes left. One
 * failure switches the stream to kNetStreamFailed, so the rest of a chain does nothing and the
 * mode can be checked once at the end.
 */
#include "game/online/net_stream.h"

#include <bit>
#include <cstring>

#include "game/online/net_alloc.h"
#include "platform/bytes.h"

NetStream::NetStream(i32 streamMode, i32 streamLength, u8* bytes)
    : buffer(bytes), mode(streamMode), length(streamLength < 0 ? 0 : streamLength) {
  if (!buffer && length > 0) {
    buffer = static_cast<u8*>(NetAlloc(16, static_cast<u64>(length)));
    ownsBuffer = buffer ? 1 : 0;
  }
  // Covers a failed allocation too: with length 0 any later access of one byte or more fails in
  // Take.
  if (!buffer) length = 0;
}

// Null bytes give length 0, which also keeps the constructor from allocating a buffer.
NetStream NetStream::ForReading(const u8* bytes, i32 streamLength) {
  // A read stream never writes through its buffer.
  return NetStream(kNetStreamRead, bytes ? streamLength : 0, const_cast<u8*>(bytes));
}

NetStream::NetStream(NetStream&& other) noexcept
    : buffer(other.buffer), mode(other.mode), length(other.length), position(other.position),
      ownsBuffer(other.ownsBuffer) {
  // The source gives up ownership, so the buffer is freed only once.
  other.buffer = nullptr;
  other.ownsBuffer = 0;
  other.length = 0;
  other.position = 0;
  other.mode = kNetStreamFailed;
}

NetStream::~NetStream() { Release(); }

void NetStream::Release() {
  // A borrowed buffer is left alone, and its stream stays usable.
  if (ownsBuffer) {
    NetFree(buffer);
    buffer = nullptr;
    ownsBuffer = 0;
    length = 0;
    position = 0;
    mode = kNetStreamFailed;
  }
}

u8* NetStream::Take(i32 wanted, u32 n) {
  // The bytes left are compared with n instead of adding n to the position, so a huge n cannot
  // overflow. With length 10 and position 8, a request for 4 fails because only 2 remain.
  if (mode != wanted || static_cast<u32>(length - position) < n) {
    mode = kNetStreamFailed;
    return nullptr;
  }
  u8* p = buffer + position;
  position += static_cast<i32>(n);
  return p;
}

NetStream& NetStream::ReadU8(u8* out) {
  if (const u8* p = Take(kNetStreamRead, 1)) *out = *p;
  return *this;
}

NetStream& NetStream::ReadU16(u16* out) {
  if (const u8* p = Take(kNetStreamRead, 2)) {
    u16 v;
    // Copied because p may not be aligned for a u16.
    std::memcpy(&v, p, 2);
    *out = plat::ntohs(v);
  }
  return *this;
}

NetStream& NetStream::ReadU32(u32* out) {
  if (const u8* p = Take(kNetStreamRead, 4)) {
    u32 v;
    std::memcpy(&v, p, 4);
    *out = plat::ntohl(v);
  }
  return *this;
}

NetStream& NetStream::ReadBlock(void* out, u32 n) {
  if (const u8* p = Take(kNetStreamRead, n)) std::memcpy(out, p, n);
  return *this;
}

NetStream& NetStream::WriteU8(u8 value) {
  if (u8* p = Take(kNetStreamWrite, 1)) *p = value;
  return *this;
}

NetStream& NetStream::WriteU16(u16 value) {
  if (u8* p = Take(kNetStreamWrite, 2)) {
    const u16 v = plat::htons(value);
    std::memcpy(p, &v, 2);
  }
  return *this;
}

NetStream& NetStream::WriteU32(u32 value) {
  if (u8* p = Take(kNetStreamWrite, 4)) {
    const u32 v = plat::htonl(value);
    std::memcpy(p, &v, 4);
  }
  return *this;
}

NetStream& NetStream::WriteF32(f32 value) { return WriteU32(std::bit_cast<u32>(value)); }

NetStream& NetStream::WriteBlock(const void* in, u32 n) {
  if (u8* p = Take(kNetStreamWrite, n)) std::memcpy(p, in, n);
  return *this;
}

// u starts out as v, so v keeps its value whenever the unsigned Field leaves u alone.
NetStream& NetStream::Field(i8& v) {
  u8 u = static_cast<u8>(v);
  Field(u);
  v = static_cast<i8>(u);
  return *this;
}

NetStream& NetStream::Field(i32& v) {
  u32 u = static_cast<u32>(v);
  Field(u);
  v = static_cast<i32>(u);
  return *this;
}

NetStream& NetStream::Field(f32& v) {
  u32 u = std::bit_cast<u32>(v);
  Field(u);
  v = std::bit_cast<f32>(u);
  return *this;
}
