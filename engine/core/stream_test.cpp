/*
 * Checks the byte-array streams at their limits, and the base-class loops through two small
 * streams that supply just the single-byte method. Each source byte equals its index plus one, so
 * an expected value shows which offset it came from.
 */
#include "engine/core/stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using orgl::CByteArrayInputStream;
using orgl::CByteArrayOutputStream;

const u8 kData[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TEST(ByteArrayInputStream, ReadAndSkipClampAtTheEnd) {
  CByteArrayInputStream s;
  u8 b = 99;
  EXPECT_EQ(s.ReadByte(&b), 0u);  // empty until opened
  ASSERT_TRUE(s.Open(kData, 2, 6));  // bytes 3..8
  u8 out[16] = {};
  EXPECT_EQ(s.Read(out, 1, 2), 2u);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 4);
  EXPECT_EQ(s.Skip(1), 1u);
  // Two bytes read and one skipped leave three of the six: 6, 7 and 8.
  EXPECT_EQ(s.Read(out, 0, 10), 3u);  // only the rest
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(out[2], 8);
  out[0] = 0;
  EXPECT_EQ(s.Read(out, 0, 4), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(s.Skip(5), 0u);
  EXPECT_EQ(s.ReadByte(&b), 0u);
  EXPECT_EQ(b, 99);

  ASSERT_TRUE(s.Open(kData, 0, 10));
  EXPECT_EQ(s.Skip(100), 10u);
  EXPECT_EQ(s.GetPosition(), 10u);
}

TEST(ByteArrayInputStream, OpenNullFailsAndChangesNothing) {
  CByteArrayInputStream s;
  ASSERT_TRUE(s.Open(kData, 0, 10));
  s.Skip(4);
  EXPECT_FALSE(s.Open(nullptr, 0, 5));
  EXPECT_EQ(s.GetPosition(), 4u);
  EXPECT_EQ(s.GetSize(), 10u);
  u8 b;
  // The failed Open kept position 4, so the next byte is kData[4], which is 5.
  EXPECT_EQ(s.ReadByte(&b), 1u);
  EXPECT_EQ(b, 5);
  s.Close();
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.ReadByte(&b), 0u);
}

// A stream that implements only ReadByte reads and skips through the defaults.
class ByteOnly : public orgl::IInputStream {
 public:
  // Yields n, n - 1 and so on down to 1, then reports the end.
  explicit ByteOnly(u32 n) : left_(n) {}
  u32 ReadByte(u8* out) override {
    if (left_ == 0) return 0;
    *out = static_cast<u8>(left_--);
    return 1;
  }

 private:
  u32 left_;
};

TEST(InputStreamDefaults, ReadAndSkipThroughReadByte) {
  ByteOnly s(5);
  u8 out[8] = {};
  EXPECT_EQ(s.Skip(2), 2u);
  // The skip dropped 5 and 4, so 3, 2 and 1 land in out[2] to out[4].
  EXPECT_EQ(s.Read(out, 2, 8), 3u);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[4], 1);
  EXPECT_EQ(s.Skip(3), 0u);
}

TEST(ByteArrayOutputStream, StopsAtCapacity) {
  CByteArrayOutputStream s;
  EXPECT_EQ(s.WriteByte(1), 0u);
  std::vector<u8> buffer(8, 0);
  EXPECT_FALSE(s.Open(nullptr, 0, 4));
  ASSERT_TRUE(s.Open(buffer.data(), 2, 5));
  EXPECT_EQ(s.WriteByte(0xAA), 1u);
  // One of the five places is taken, so four of the ten bytes fit; buffer[7] lies past the window
  // and stays 0.
  EXPECT_EQ(s.Write(kData, 0, 10), 4u);
  EXPECT_EQ(s.GetPosition(), 5u);
  EXPECT_EQ(s.WriteByte(1), 0u);
  EXPECT_EQ(buffer, (std::vector<u8>{0, 0, 0xAA, 1, 2, 3, 4, 0}));
  s.Close();
  EXPECT_EQ(s.GetPosition(), 0u);
}

// The default Write goes through WriteByte.
class CountingOutput : public orgl::IOutputStream {
 public:
  u32 WriteByte(u8 v) override {
    // Refusing the fourth byte makes the default Write stop early and return 3.
    if (bytes.size() >= 3) return 0;
    bytes.push_back(v);
    return 1;
  }
  std::vector<u8> bytes;
};

TEST(OutputStreamDefaults, WriteThroughWriteByte) {
  CountingOutput s;
  EXPECT_EQ(s.Write(kData, 1, 5), 3u);
  EXPECT_EQ(s.bytes, (std::vector<u8>{2, 3, 4}));
}

}  // namespace
