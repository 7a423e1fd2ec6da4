#pragma once
// The chunked container around compiled shaders:
//   "DXBC", 16-byte checksum, u32 1, u32 total size, u32 chunk count,
//   chunk count x u32 chunk offset; each chunk: fourcc, u32 size, data.
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::dxbc {

constexpr u32 FourCC(char a, char b, char c, char d) {
  return static_cast<u32>(static_cast<u8>(a)) | static_cast<u32>(static_cast<u8>(b)) << 8 |
         static_cast<u32>(static_cast<u8>(c)) << 16 | static_cast<u32>(static_cast<u8>(d)) << 24;
}

constexpr u32 kContainerMagic = FourCC('D', 'X', 'B', 'C');
constexpr u32 kHeaderSize = 32;  // up to the chunk count, without offsets

struct Chunk {
  u32 fourcc = 0;
  std::span<const u8> data;
};

// Checksum of a container: an MD5 compression over the bytes from offset 20
// to the end, with its own final block (see container.cpp). Four words.
void ComputeChecksum(const u8* container, size_t size, u32 out[4]);

// Splits a container into chunks after checking the header, every chunk
// offset and size, and (unless told not to) the checksum.
bool ReadContainer(const void* data, size_t size, bool verifyChecksum, std::vector<Chunk>* chunks,
                   std::string* error);

// Builds a container from chunks and stamps its checksum.
std::vector<u8> WriteContainer(const std::vector<std::pair<u32, std::vector<u8>>>& chunks);

namespace detail {
// Plain MD5 of a message (RFC 1321 padding); for tests of the compression.
void Md5(const u8* data, size_t size, u8 digest[16]);
}  // namespace detail

}  // namespace plat::dxbc
