// The message stream: byte order, bounds, modes and the failed state.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "game/online/net_stream.h"
#include "game/online/net_test_support.h"

namespace {

// WriteF32 stores the bit pattern of the float: 1.0f is 0x3F800000 in IEEE 754, so its bytes are
// 3F 80 00 00 and ReadU32 gets the same bits back. In the last group the single 0x5E lands at
// index 4, which shows that WriteU32 moved the position by four and handed the same stream on to
// the chained call.
TEST(NetStream, WritesBigEndianAndReadsBack) {
  u8 bytes[2] = {};
  NetStream w(kNetStreamWrite, 2, bytes);
  w.WriteU16(0x1234);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(w.position, 2);
  NetStream r = NetStream::ForReading(bytes, 2);
  u16 v = 0;
  r.ReadU16(&v);
  EXPECT_EQ(v, 0x1234);
  EXPECT_EQ(r.mode, kNetStreamRead);

  u8 f[4] = {};
  NetStream wf(kNetStreamWrite, 4, f);
  wf.WriteF32(1.0f);
  EXPECT_EQ(std::vector<u8>(f, f + 4), (std::vector<u8>{0x3F, 0x80, 0x00, 0x00}));
  u32 bits = 0;
  NetStream::ForReading(f, 4).ReadU32(&bits);
  EXPECT_EQ(bits, 0x3F800000u);

  u8 w32[5] = {};
  NetStream ws(kNetStreamWrite, 5, w32);
  ws.WriteU32(0xA1B2C3D4).WriteU8(0x5E);
  EXPECT_EQ(std::vector<u8>(w32, w32 + 5), (std::vector<u8>{0xA1, 0xB2, 0xC3, 0xD4, 0x5E}));
}

TEST(NetStream, ShortReadFailsAndEveryLaterReadFails) {
  const u8 bytes[4] = {1, 2, 3, 4};
  NetStream s = NetStream::ForReading(bytes, 4);
  u8 first = 0;
  s.ReadU8(&first);
  // The marker value shows that a failed read leaves its output alone. The position stays at 1 as
  // well, so the three remaining bytes are not partly consumed.
  u32 target = 0xCCCCCCCC;
  s.ReadU32(&target);  // 3 bytes left
  EXPECT_EQ(s.mode, kNetStreamFailed);
  EXPECT_EQ(target, 0xCCCCCCCCu);
  EXPECT_EQ(s.position, 1);
  // One byte would still fit here, so this read fails because of the mode and not the bounds.
  u8 b = 0x77;
  s.ReadU8(&b);
  EXPECT_EQ(b, 0x77);
  EXPECT_EQ(s.position, 1);
}

TEST(NetStream, WrongModeAndEmptyStreamsFail) {
  u8 bytes[8] = {};
  NetStream r = NetStream::ForReading(bytes, 8);
  r.WriteU8(1);
  EXPECT_EQ(r.mode, kNetStreamFailed);
  NetStream w(kNetStreamWrite, 8, bytes);
  u8 v = 0;
  w.ReadU8(&v);
  EXPECT_EQ(w.mode, kNetStreamFailed);
  w.mode = kNetStreamWrite;  // a failed stream never recovers on its own; forced here
  // Two u32 values fill the 8 bytes exactly and the ninth byte fails. The end position of 8 also
  // shows that the refused ReadU8 did not advance: from position 1 the second WriteU32 would not
  // have fitted.
  w.WriteU32(1).WriteU32(2).WriteU8(3);
  EXPECT_EQ(w.mode, kNetStreamFailed);
  EXPECT_EQ(w.position, 8);

  NetStream e(kNetStreamWrite, 0, bytes);
  e.WriteU8(1);
  EXPECT_EQ(e.mode, kNetStreamFailed);
  NetStream er = NetStream::ForReading(bytes, 0);
  er.ReadU8(&v);
  EXPECT_EQ(er.mode, kNetStreamFailed);
}

TEST(NetStream, BlocksAreCopiedAsTheyLie) {
  u8 record[24];
  // The bytes run 0, 3, 6 up to 69, all different, so a swapped or shifted byte would show.
  for (u32 i = 0; i < 24; ++i) record[i] = static_cast<u8>(i * 3);
  u8 bytes[24] = {};
  NetStream w(kNetStreamWrite, 24, bytes);
  w.WriteBlock24(record);
  EXPECT_EQ(std::vector<u8>(bytes, bytes + 24), std::vector<u8>(record, record + 24));
  u8 back[24] = {};
  NetStream::ForReading(bytes, 24).ReadBlock24(back);
  EXPECT_EQ(std::vector<u8>(back, back + 24), std::vector<u8>(record, record + 24));
  u8 big[468];
  NetStream r = NetStream::ForReading(bytes, 24);
  r.ReadBlock468(big);
  EXPECT_EQ(r.mode, kNetStreamFailed);
}

using NetStreamHeapTest = net_test::NetLayerTest;

TEST_F(NetStreamHeapTest, OwnedBufferComesFromTheLayersHeap) {
  NetStream none(kNetStreamWrite, 16, nullptr);  // no memory here
  EXPECT_EQ(none.buffer, nullptr);
  none.WriteU8(1);
  EXPECT_EQ(none.mode, kNetStreamFailed);

  GiveMemory();
  {
    // The inner scope makes the destructor run before the heap's used size is checked for zero.
    NetStream owned(kNetStreamWrite, 16, nullptr);
    ASSERT_NE(owned.buffer, nullptr);
    EXPECT_EQ(owned.ownsBuffer, 1u);
    owned.WriteU32(5);
    EXPECT_EQ(owned.position, 4);
    EXPECT_GT(g_NetAllocator.GetUsedSize(), 0u);
  }
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), 0u);
  // The size is checked while this stream still exists, so Release itself has to return the
  // memory.
  NetStream released(kNetStreamWrite, 16, nullptr);
  released.Release();
  EXPECT_EQ(g_NetAllocator.GetUsedSize(), 0u);
  EXPECT_EQ(released.mode, kNetStreamFailed);
}

}  // namespace
