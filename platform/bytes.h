#pragma once
// Network byte order (big-endian) conversions, the Winsock calls' shape.
#include <bit>

#include "platform/types.h"

namespace plat {

constexpr u16 htons(u16 value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return static_cast<u16>(value << 8 | value >> 8);
}
constexpr u32 htonl(u32 value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return __builtin_bswap32(value);
}
constexpr u16 ntohs(u16 value) { return htons(value); }
constexpr u32 ntohl(u32 value) { return htonl(value); }

}  // namespace plat
