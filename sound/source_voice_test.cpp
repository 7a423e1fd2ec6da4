// The gain and routing helpers of the source voices.
#include "sound/source_voice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr f32 kHalf = kOrslHalfPower;

// Collects one channel's gains over the slots; r is indexed by slot first, so a channel is not
// contiguous.
std::vector<f32> Column(const f32 r[kOrslSlots][kOrslMaxLayerChannels], u32 c) {
  std::vector<f32> out;
  for (u32 s = 0; s < kOrslSlots; ++s) out.push_back(r[s][c]);
  return out;
}

TEST(OrslSourceVoiceGains, EqualPowerAndThreeDimensionalPans) {
  f32 l, r;
  OrslEqualPowerPan(0.0f, &l, &r);
  EXPECT_NEAR(l, kHalf, 1e-6f);
  EXPECT_NEAR(r, kHalf, 1e-6f);
  OrslEqualPowerPan(-1.0f, &l, &r);
  EXPECT_NEAR(l, 1.0f, 1e-6f);
  EXPECT_NEAR(r, 0.0f, 1e-6f);

  struct Case {
    const char* name;
    f32 x, y, centre;
    std::vector<f32> main;
  };
  // The LFE level passed below is 0.5, so slot 3 holds 0.5 in every row whatever the pan. "middle"
  // is 0.7071 * 0.7071 = 0.5 in four slots, and "rear right" lands in slot 5, the side right one.
  const Case cases[] = {
      {"front centre", 0, -1, 0, {kHalf, kHalf, 0, 0.5f, 0, 0, 0, 0}},
      {"middle", 0, 0, 0, {0.5f, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 0}},
      {"rear right", 1, 1, 0, {0, 0, 0, 0.5f, 0, 1, 0, 0}},
      {"centre speaker", 0, -1, 1, {0, 0, 1, 0.5f, 0, 0, 0, 0}},
      {"centre speaker, half right", 0.5f, -1, 1, {0, kHalf, kHalf, 0.5f, 0, 0, 0, 0}},
      {"centre speaker, left", -1, -1, 1, {1, 0, 0, 0.5f, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    f32 main[kOrslSlots], stereo[2];
    OrslPan3dGains(c.x, c.y, c.centre, 0.5f, main, stereo);
    EXPECT_THAT(main, testing::Pointwise(testing::FloatNear(1e-6f), c.main)) << c.name;
    // The expected pair is built from x alone: neither y nor the centre speaker may change the
    // stereo send.
    OrslEqualPowerPan(c.x, &l, &r);
    EXPECT_NEAR(stereo[0], l, 1e-6f) << c.name;
    EXPECT_NEAR(stereo[1], r, 1e-6f) << c.name;
  }
}

TEST(OrslSourceVoiceGains, SpeakersAndMaskBits) {
  struct Case {
    u32 mask;
    u32 slot;
    f32 gain;
    f32 stereo[2];
  };
  // Run with an LFE level of 0.3, which only the 0x8 row may show. The back bits 0x10 and 0x20 go
  // to slots 6 and 7, the side bits 0x200 and 0x400 to slots 4 and 5.
  const Case cases[] = {
      {0x1, 0, 1, {1, 0}},  {0x2, 1, 1, {0, 1}},  {0x4, 2, 1, {kHalf, kHalf}}, {0x8, 3, 0.3f, {0, 0}},
      {0x10, 6, 1, {1, 0}}, {0x20, 7, 1, {0, 1}}, {0x200, 4, 1, {1, 0}},       {0x400, 5, 1, {0, 1}},
  };
  for (const Case& c : cases) {
    f32 main[kOrslSlots], stereo[2];
    ASSERT_TRUE(OrslSpeakerGains(c.mask, 0.3f, main, stereo)) << c.mask;
    std::vector<f32> expected(kOrslSlots, 0.0f);
    expected[c.slot] = c.gain;
    EXPECT_THAT(main, testing::Pointwise(testing::FloatEq(), expected)) << c.mask;
    EXPECT_FLOAT_EQ(stereo[0], c.stereo[0]) << c.mask;
    EXPECT_FLOAT_EQ(stereo[1], c.stereo[1]) << c.mask;
  }
  // The 9 is a marker: it must survive both refused calls.
  f32 main[kOrslSlots] = {9}, stereo[2] = {9, 9};
  // 0x3 has two bits, and 0x40 is a single bit that feeds two slots; neither names one speaker.
  EXPECT_FALSE(OrslSpeakerGains(0x3, 1.0f, main, stereo));
  EXPECT_FALSE(OrslSpeakerGains(0x40, 1.0f, main, stereo));
  EXPECT_EQ(main[0], 9.0f);

  f32 column[kOrslSlots];
  ASSERT_TRUE(OrslMaskBitGains(0x40, column));
  // The two halves go to front left and centre.
  EXPECT_THAT(column, testing::ElementsAre(kHalf, 0, kHalf, 0, 0, 0, 0, 0));
  ASSERT_TRUE(OrslMaskBitGains(0x100, column));
  EXPECT_THAT(column, testing::ElementsAre(0, 0, 0, 0, 0, 0, kHalf, kHalf));
  ASSERT_TRUE(OrslMaskBitGains(0x10, column));
  EXPECT_THAT(column, testing::ElementsAre(0, 0, 0, 0, 0, 0, 1, 0));
  // 0x800 lies just above 0x400, the highest bit with a slot.
  EXPECT_FALSE(OrslMaskBitGains(0x800, column));
}

TEST(OrslSourceVoiceGains, RoutingMatrices) {
  struct Case {
    const char* name;
    u32 channels, layers, mask;
    bool vorbis;
    std::vector<i32> slots;  // per channel of one layer; -1 silent, -2 the back pair at half power
  };
  // The rows cover each way to a routing: mask, count, layer table and Vorbis table. "3 by count"
  // uses mask 0xB, bits 1, 2 and 8, so its third channel is the LFE in slot 3. "7.1 by count" has
  // back and side bits together, so the back pair keeps slots 6 and 7 and comes before the sides.
  const Case cases[] = {
      {"5.1 by mask 0x60F", 6, 1, 0x60F, false, {0, 1, 2, 3, 4, 5}},
      {"5.1 with the back pair", 6, 1, 0x3F, false, {0, 1, 2, 3, 4, 5}},
      {"quad by mask 0x603", 4, 1, 0x603, false, {0, 1, 4, 5}},
      {"one back bit keeps its back slot", 3, 1, 0x23, false, {0, 1, 7}},
      {"stereo by count", 2, 1, 0, false, {0, 1}},
      {"3 by count", 3, 1, 0, false, {0, 1, 3}},
      {"7.1 by count", 8, 1, 0, false, {0, 1, 2, 3, 6, 7, 4, 5}},
      {"mask with too few bits", 3, 1, 0x3, false, {0, 1, -1}},
      {"two stereo layers", 4, 2, 0, false, {0, 1}},
      {"two quad layers", 8, 2, 0, false, {0, 1, 4, 5}},
      {"two 5.1 layers", 12, 2, 0, false, {0, 1, 2, 3, 4, 5}},
      {"Vorbis 3", 3, 1, 0, true, {0, 2, 1}},
      {"Vorbis 5.1", 6, 1, 0, true, {0, 2, 1, 4, 5, 3}},
      {"Vorbis 6.1", 7, 1, 0, true, {0, 2, 1, 4, 5, -2, 3}},
      {"Vorbis 7.1", 8, 1, 0, true, {0, 2, 1, 4, 5, 6, 7, 3}},
      {"Vorbis quad keeps the mask rule", 4, 1, 0x603, true, {0, 1, 4, 5}},
      {"three layers of 3", 9, 3, 0, false, {-1, -1, -1}},
      {"nine channels", 9, 1, 0, false, {}},
  };
  for (const Case& c : cases) {
    // Left unset on purpose to be filled by the call: the silent cases pass only if the function
    // clears the matrix itself.
    f32 r[kOrslSlots][kOrslMaxLayerChannels];
    OrslRoutingMatrix(c.channels, c.layers, c.mask, c.vorbis, r);
    // Checks all 8 columns, not just the channels in use. For two stereo layers, columns 2 to 7
    // must be silent, as only one layer is routed.
    for (u32 ch = 0; ch < kOrslMaxLayerChannels; ++ch) {
      std::vector<f32> expected(kOrslSlots, 0.0f);
      // Channels past the end of the list count as silent, so "nine channels" with its empty list
      // expects zeros everywhere.
      const i32 slot = ch < c.slots.size() ? c.slots[ch] : -1;
      if (slot >= 0) expected[slot] = 1.0f;
      if (slot == -2) expected[6] = expected[7] = kHalf;
      EXPECT_THAT(Column(r, ch), testing::Pointwise(testing::FloatEq(), expected)) << c.name << " channel " << ch;
    }
  }
}

TEST(OrslSourceVoiceGains, StereoFoldLeavesTheLfeOut) {
  f32 t[kOrslSlots][kOrslMaxLayerChannels];
  // Mask 0x60F puts channels 0 to 5 into slots 0 to 5, so each column of the fold below shows one
  // slot's share.
  OrslRoutingMatrix(6, 1, 0x60F, false, t);
  f32 s[2][kOrslMaxLayerChannels];
  OrslStereoFold(t, 6, s);
  // Read by channel: front left at 1, centre at half power, LFE at 0, side left at half power. The
  // right side mirrors this, sharing only the centre, and the two unused columns are 0.
  EXPECT_THAT(s[0], testing::ElementsAre(1, 0, kHalf, 0, kHalf, 0, 0, 0));
  EXPECT_THAT(s[1], testing::ElementsAre(0, 1, kHalf, 0, 0, kHalf, 0, 0));
}

}  // namespace
