#pragma once
// Single-bit tests of the engine's and game's flag words.
#include "platform/types.h"

// Whether bit n of word is set; bits past 63 read as clear.
[[nodiscard]] constexpr bool HasBit(u64 word, u32 n) { return n < 64 && ((word >> n) & 1u) != 0; }

// Clears bit n of word (n below 64) and says whether it was set.
inline bool TakeBit(u64* word, u32 n) {
  const bool set = HasBit(*word, n);
  *word &= ~(u64{1} << n);
  return set;
}

// Whether any bit of mask is set in word.
[[nodiscard]] constexpr bool HasFlag(u64 word, u64 mask) { return (word & mask) != 0; }

// Clears the bits of mask in word and says whether any was set.
inline bool TakeFlag(u64* word, u64 mask) {
  const bool set = HasFlag(*word, mask);
  *word &= ~mask;
  return set;
}

// Sets or clears the bits of mask in word.
inline void SetFlag(u64* word, u64 mask, bool on) {
  if (on) {
    *word |= mask;
  } else {
    *word &= ~mask;
  }
}
