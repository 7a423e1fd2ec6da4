#include "game/data/save_file_format.h"
#include "engine/core/byte_order.h"

#include <cstring>

namespace {

// Three keystream steps as one: state x M^3 + I(M^2 + M + 1).
constexpr u32 kTripleMultiplier = kScrambleMultiplier * kScrambleMultiplier * kScrambleMultiplier;
constexpr u32 kTripleIncrement =
    kScrambleIncrement * (kScrambleMultiplier * kScrambleMultiplier + kScrambleMultiplier + 1);

bool IsSaveFileSize(u64 size) { return size == kSaveFileSize || size == kSystemFileSize; }

void WriteU16(u8* at, u16 value) { std::memcpy(at, &value, sizeof(value)); }

}  // namespace

u16 SaveChecksum16(const u8* data, u64 length) {
  // Four words at a time; only the sum's low 16 bits count, so it may wrap.
  u64 sum = 0;
  u64 i = 0;
  for (; i + 8 <= length; i += 8) {
    u64 words;
    std::memcpy(&words, data + i, sizeof(words));
    sum += (words & 0xFFFF) + (words >> 16 & 0xFFFF) + (words >> 32 & 0xFFFF) + (words >> 48);
  }
  for (; i + 1 < length; i += 2) sum += orgl::LoadLe16(data + i);
  return static_cast<u16>(sum);
}

void ScrambleSaveBytes(u8* data, u64 length, u16 seed) {
  // Four interleaved chains, each four words apart, so that the steps need
  // not wait on one another; the words go two to a u64 (little-endian).
  constexpr u32 kQuadMultiplier = kTripleMultiplier * kTripleMultiplier * kTripleMultiplier * kTripleMultiplier;
  constexpr u32 kQuadIncrement = kTripleIncrement * (kTripleMultiplier * kTripleMultiplier * kTripleMultiplier +
                                                     kTripleMultiplier * kTripleMultiplier + kTripleMultiplier + 1);
  u32 a = seed * kTripleMultiplier + kTripleIncrement;  // the states of words 0-3
  u32 b = a * kTripleMultiplier + kTripleIncrement;
  u32 c = b * kTripleMultiplier + kTripleIncrement;
  u32 d = c * kTripleMultiplier + kTripleIncrement;
  const u64 words = length / 4;
  u32 last = seed;  // the state of the last whole word
  u64 k = 0;
  for (; k + 4 <= words; k += 4) {
    u64 pair[2];
    std::memcpy(pair, data + 4 * k, sizeof(pair));
    pair[0] ^= u64{a} | u64{b} << 32;
    pair[1] ^= u64{c} | u64{d} << 32;
    std::memcpy(data + 4 * k, pair, sizeof(pair));
    last = d;
    a = a * kQuadMultiplier + kQuadIncrement;
    b = b * kQuadMultiplier + kQuadIncrement;
    c = c * kQuadMultiplier + kQuadIncrement;
    d = d * kQuadMultiplier + kQuadIncrement;
  }
  const u32 rest[3] = {a, b, c};
  for (u32 lane = 0; k < words; ++k, ++lane) {
    u32 word;
    std::memcpy(&word, data + 4 * k, sizeof(word));
    word ^= rest[lane];
    std::memcpy(data + 4 * k, &word, sizeof(word));
    last = rest[lane];
  }
  for (u64 i = 4 * words; i < length; ++i) data[i] ^= static_cast<u8>(last);
}

u32 EncodeSaveData(u8* image, u64 size, u16 seed) {
  if (!image || !IsSaveFileSize(size)) return 0;
  u8* payload = image + kSaveFileHeaderSize;
  const u64 length = size - kSaveFileHeaderSize;
  WriteU16(image, SaveChecksum16(payload, length));
  WriteU16(image + 2, seed);
  ScrambleSaveBytes(payload, length, seed);
  return 1;
}

bool DecodeSaveData(u8* image, u64 size) {
  if (!image || !IsSaveFileSize(size)) return false;
  u8* payload = image + kSaveFileHeaderSize;
  const u64 length = size - kSaveFileHeaderSize;
  ScrambleSaveBytes(payload, length, orgl::LoadLe16(image + 2));
  return SaveChecksum16(payload, length) == orgl::LoadLe16(image);
}
