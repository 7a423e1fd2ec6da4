/*
 * Checks the checksum, the scramble and the encode/decode pair on patterned buffers, the scramble
 * also against a second version written word by word from its definition. The grouped words of the
 * fast code thus have to give the same bytes as single steps.
 */
#include "game/data/save_file_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<u8> Pattern(u64 size) {
  std::vector<u8> bytes(size);
  // 37 is odd, so the 256 bytes of a run all differ; i / 256 shifts each next run, so byte 0 is 1
  // but byte 256 is 2.
  for (u64 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i * 37 + i / 256 + 1);
  return bytes;
}

TEST(SaveFileFormat, ChecksumAddsWholeWordsOnly) {
  const u8 words[] = {0x01, 0x02, 0xFF, 0xFF, 0x10, 0x00, 0x7E};
  EXPECT_EQ(SaveChecksum16(words, 6), static_cast<u16>(0x0201 + 0xFFFF + 0x0010));  // wraps at 16 bits
  EXPECT_EQ(SaveChecksum16(words, 7), SaveChecksum16(words, 6));  // the odd last byte is left out
  EXPECT_EQ(SaveChecksum16(words, 1), 0);
  EXPECT_EQ(SaveChecksum16(nullptr, 0), 0);
}

TEST(SaveFileFormat, ScrambleIsItsOwnInverseWithTheTailOnTheLastState) {
  for (u64 length : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 11u, 4096u, 4099u}) {
    const std::vector<u8> plain = Pattern(length);
    std::vector<u8> bytes = plain;
    ScrambleSaveBytes(bytes.data(), length, 0xBEEF);
    if (length >= 4) {
      EXPECT_NE(bytes, plain) << length;
    }
    ScrambleSaveBytes(bytes.data(), length, 0xBEEF);
    EXPECT_EQ(bytes, plain) << length;
  }
  // Against the plain definition: word k is XORed with the state after
  // 3(k + 1) single steps, tail bytes with the low byte of the last state (the
  // seed's when there is no whole word).
  for (u64 length = 0; length <= 41; ++length) {
    // Lengths up to 41 leave zero to three words after the groups of four, each with zero to three
    // tail bytes: 41 is two groups, two words and one byte.
    std::vector<u8> expected = Pattern(length);
    std::vector<u8> bytes = expected;
    u32 state = 0x1234;
    u64 i = 0;
    for (; i + 4 <= length; i += 4) {
      for (int step = 0; step < 3; ++step) state = state * kScrambleMultiplier + kScrambleIncrement;
      for (u64 b = 0; b < 4; ++b) expected[i + b] ^= static_cast<u8>(state >> (8 * b));
    }
    for (; i < length; ++i) expected[i] ^= static_cast<u8>(state);
    ScrambleSaveBytes(bytes.data(), length, 0x1234);
    EXPECT_EQ(bytes, expected) << length;
  }
}

TEST(SaveFileFormat, EncodedFilesDecodeAndAnyFlippedBitIsCaught) {
  for (u32 size : {kSystemFileSize, kSaveFileSize}) {
    std::vector<u8> image = Pattern(size);
    const std::vector<u8> plain = image;
    ASSERT_EQ(EncodeSaveData(image.data(), size, 0x5A5A), 1u);
    EXPECT_EQ(image[2] | image[3] << 8, 0x5A5A);
    EXPECT_EQ(image[0] | image[1] << 8, SaveChecksum16(plain.data() + 4, size - 4));
    const std::vector<u8> encoded = image;
    ASSERT_TRUE(DecodeSaveData(image.data(), size));
    // The first four bytes are left out: encoding replaced them with the checksum and the seed.
    EXPECT_TRUE(std::equal(image.begin() + 4, image.end(), plain.begin() + 4));

    // Scrambling is an XOR, so a flipped bit flips the same plain bit and moves the sum by a power
    // of two below 65536, which 16 bits cannot hide. The last entry is the top bit of the last
    // payload byte.
    for (u64 bit : {u64{0}, u64{17}, u64{size / 2} * 8 + 3, u64{size - 5} * 8 + 7}) {  // of the payload
      image = encoded;
      image[4 + bit / 8] ^= static_cast<u8>(1u << (bit % 8));
      EXPECT_FALSE(DecodeSaveData(image.data(), size)) << size << " bit " << bit;
    }
    image = encoded;
    image[0] ^= 1;  // the stored checksum
    EXPECT_FALSE(DecodeSaveData(image.data(), size));
  }
  std::vector<u8> other(kSystemFileSize + 1, 7);
  EXPECT_EQ(EncodeSaveData(other.data(), other.size(), 1), 0u);
  EXPECT_FALSE(DecodeSaveData(other.data(), other.size()));
  EXPECT_EQ(other, std::vector<u8>(kSystemFileSize + 1, 7));  // untouched
  EXPECT_FALSE(DecodeSaveData(nullptr, kSystemFileSize));
}

}  // namespace
