/*
 * Reads and writes the chunked shader container and computes its checksum, a variant of MD5. The
 * same block compression serves the checksum and plain MD5, which differ only in how they build
 * the last block or two. The reader checks the header, then the checksum if asked, then each
 * chunk's offset and size before handing the chunk out. The writer lays out the offset table and
 * chunks first and stamps the checksum last, since it covers both.
 */
#include "platform/dxbc/container.h"

#include <cmath>
#include <cstring>

namespace plat::dxbc {

namespace {

// n must be 1 to 31, because a shift by 32 is undefined; the shifts in kShift run from 4 to 23.
u32 Rotl(u32 x, u32 n) { return (x << n) | (x >> (32 - n)); }

struct Md5Tables {
  u32 k[64];
  Md5Tables() {
    // MD5 defines its constants as floor(|sin(i + 1)| * 2^32) with the angle in radians, so k[0]
    // is 0xD76AA478.
    for (int i = 0; i < 64; ++i) k[i] = static_cast<u32>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
  }
};

const Md5Tables& Tables() {
  static const Md5Tables tables;
  return tables;
}

constexpr u32 kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

struct Md5State {
  u32 a = 0x67452301, b = 0xEFCDAB89, c = 0x98BADCFE, d = 0x10325476;

  void Block(const u8* p) {
    u32 m[16];
    // The top byte is widened to u32 first: as a promoted int, a value of 0x80 or more shifted by
    // 24 would reach the sign bit.
    for (int i = 0; i < 16; ++i) m[i] = p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | static_cast<u32>(p[4 * i + 3]) << 24;
    const u32* k = Tables().k;
    u32 A = a, B = b, C = c, D = d;
    for (int i = 0; i < 64; ++i) {
      u32 f;
      int g;
      if (i < 16) {
        f = (B & C) | (~B & D);
        g = i;
      } else if (i < 32) {
        f = (D & B) | (~D & C);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = B ^ C ^ D;
        g = (3 * i + 5) % 16;
      } else {
        f = C ^ (B | ~D);
        g = (7 * i) % 16;
      }
      u32 t = D;
      D = C;
      C = B;
      B = B + Rotl(A + f + k[i] + m[g], kShift[i]);
      A = t;
    }
    // The block's result is added to the running state, so blocks must be fed in message order.
    a += A;
    b += B;
    c += C;
    d += D;
  }
};

void PutU32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

u32 GetU32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// The container's variant of MD5: full 64-byte blocks as usual; the message
// length in bits goes into the first word of the final block (or of an extra
// block when fewer than 8 bytes are left after the 0x80 marker) and the last
// word of that block holds (bits >> 2) | 1. The digest is the raw state.
void ComputeChecksum(const u8* container, size_t size, u32 out[4]) {
  const u8* data = container + 20;
  // The first 20 bytes, magic and checksum, stay outside the sum, so stamping it does not change
  // it.
  size_t len = size > 20 ? size - 20 : 0;
  u32 bits = static_cast<u32>(len * 8);
  Md5State s;
  size_t full = len & ~size_t{63};
  for (size_t i = 0; i < full; i += 64) s.Block(data + i);
  size_t rest = len - full;
  u8 block[64] = {};
  if (rest >= 56) {
    std::memcpy(block, data + full, rest);
    block[rest] = 0x80;
    s.Block(block);
    std::memset(block, 0, sizeof block);
    PutU32(block, bits);
    PutU32(block + 60, (bits >> 2) | 1);
    s.Block(block);
  } else {
    // With the length word in front, the marker lands at byte 59 at the latest (rest 55), clear of
    // the last word at 60. A 100-byte container gives len 80, rest 16, bits 640, the marker at
    // byte 20 and a last word of 161.
    PutU32(block, bits);
    std::memcpy(block + 4, data + full, rest);
    block[4 + rest] = 0x80;
    PutU32(block + 60, (bits >> 2) | 1);
    s.Block(block);
  }
  out[0] = s.a;
  out[1] = s.b;
  out[2] = s.c;
  out[3] = s.d;
}

// The chunks' spans point into data, which must outlive them. After a failure the list may still
// hold the chunks accepted before the bad one.
bool ReadContainer(const void* data, size_t size, bool verifyChecksum, std::vector<Chunk>* chunks,
                   std::string* error) {
  chunks->clear();
  const u8* p = static_cast<const u8*>(data);
  if (!p || size < kHeaderSize) return Fail(error, "too short for a container header");
  if (GetU32(p) != kContainerMagic) return Fail(error, "not a shader container");
  if (GetU32(p + 20) != 1) return Fail(error, "unknown container version");
  u32 total = GetU32(p + 24);
  u32 count = GetU32(p + 28);
  if (total < kHeaderSize || total > size) return Fail(error, "container size out of bounds");
  // Dividing the room left, instead of multiplying count by 4, cannot overflow and keeps the whole
  // offset table inside total.
  if (count > (total - kHeaderSize) / 4) return Fail(error, "chunk table out of bounds");
  if (verifyChecksum) {
    u32 sum[4];
    ComputeChecksum(p, total, sum);
    for (int i = 0; i < 4; ++i)
      if (GetU32(p + 4 + 4 * i) != sum[i]) return Fail(error, "container checksum mismatch");
  }
  u64 tableEnd = kHeaderSize + u64{count} * 4;
  for (u32 i = 0; i < count; ++i) {
    u32 off = GetU32(p + kHeaderSize + 4 * i);
    // The sums are made in 64 bits so that an offset near 2^32 cannot wrap round and pass.
    if (off < tableEnd || u64{off} + 8 > total) return Fail(error, "chunk offset out of bounds");
    u32 len = GetU32(p + off + 4);
    if (u64{off} + 8 + len > total) return Fail(error, "chunk size out of bounds");
    chunks->push_back({GetU32(p + off), std::span<const u8>(p + off + 8, len)});
  }
  return true;
}

std::vector<u8> WriteContainer(const std::vector<std::pair<u32, std::vector<u8>>>& chunks) {
  size_t total = kHeaderSize + 4 * chunks.size();
  // Chunks are padded to four bytes but their size field keeps the true length: 5 bytes of data
  // take 8 + 8 and record 5.
  for (const auto& c : chunks) total += 8 + ((c.second.size() + 3) & ~size_t{3});
  std::vector<u8> out(total, 0);
  PutU32(out.data(), kContainerMagic);
  PutU32(out.data() + 20, 1);
  PutU32(out.data() + 24, static_cast<u32>(total));
  PutU32(out.data() + 28, static_cast<u32>(chunks.size()));
  size_t at = kHeaderSize + 4 * chunks.size();
  for (size_t i = 0; i < chunks.size(); ++i) {
    PutU32(out.data() + kHeaderSize + 4 * i, static_cast<u32>(at));
    PutU32(out.data() + at, chunks[i].first);
    PutU32(out.data() + at + 4, static_cast<u32>(chunks[i].second.size()));
    if (!chunks[i].second.empty()) std::memcpy(out.data() + at + 8, chunks[i].second.data(), chunks[i].second.size());
    at += 8 + ((chunks[i].second.size() + 3) & ~size_t{3});
  }
  u32 sum[4];
  ComputeChecksum(out.data(), out.size(), sum);
  for (int i = 0; i < 4; ++i) PutU32(out.data() + 4 + 4 * i, sum[i]);
  return out;
}

namespace detail {
void Md5(const u8* data, size_t size, u8 digest[16]) {
  Md5State s;
  size_t full = size & ~size_t{63};
  for (size_t i = 0; i < full; i += 64) s.Block(data + i);
  u8 block[128] = {};
  size_t rest = size - full;
  if (rest) std::memcpy(block, data + full, rest);
  block[rest] = 0x80;
  // The marker and the 8-byte length need 9 bytes, so a rest of 55 still fits one block and 56
  // takes two.
  size_t blocks = rest >= 56 ? 2 : 1;
  u64 bits = u64{size} * 8;
  for (int i = 0; i < 8; ++i) block[blocks * 64 - 8 + i] = static_cast<u8>(bits >> (8 * i));
  for (size_t i = 0; i < blocks; ++i) s.Block(block + 64 * i);
  PutU32(digest, s.a);
  PutU32(digest + 4, s.b);
  PutU32(digest + 8, s.c);
  PutU32(digest + 12, s.d);
}
}  // namespace detail

}  // namespace plat::dxbc
