#pragma once
// Numbered bits in a byte array: bit n is bit n mod 8 of byte n / 8. Callers
// check n against their array's size.
#include "platform/types.h"

inline bool TestBit(const u8* bits, u32 n) { return (bits[n / 8] >> (n % 8) & 1) != 0; }

inline void WriteBit(u8* bits, u32 n, bool on) {
  const u8 bit = static_cast<u8>(1u << (n % 8));
  if (on) {
    bits[n / 8] |= bit;
  } else {
    bits[n / 8] &= static_cast<u8>(~bit);
  }
}
