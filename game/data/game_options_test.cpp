/*
 * Checks the option defaults, the hand-over to the host, the narrow resets and the button labels.
 * A fake host stands in for the input mapper and records what ApplyOptions sends. Several tests
 * fill the block with 0xEE first, a value that no default uses, so a byte that a reset skips can
 * be told from one it writes.
 */
#include "game/data/game_options.h"

#include "game/data/campaign_test_support.h"

namespace {

using Options = CampaignTest;

TEST_F(Options, DefaultsAndKeyCapture) {
  CFakeOptionsHost host;
  g_CampaignServices.options = &host;
  SetOptionsChangedByte(1);
  CGameOptions options;
  std::memset(&options, 0xEE, sizeof(options));
  options.Reset();
  EXPECT_EQ(options.m_buttons[1][8], 0x200000u);
  EXPECT_EQ(options.m_buttons[0][15], 0x800u);
  EXPECT_THAT(options.m_volumes, ::testing::Each(15u));
  EXPECT_THAT(options.m_padSetting, ::testing::Each(1));
  EXPECT_THAT(options.m_player150, ::testing::Each(7));
  EXPECT_EQ(options.m_byte155, 0xEE) << "not set by the defaults";
  EXPECT_EQ(options.m_bytes161[1], 1);
  // The fake host's current key i is expected to be 0x40 + i, so the last of the 24 entries shows
  // that the whole array was copied.
  EXPECT_EQ(options.m_keys[23], 0x40 + 23);
  EXPECT_EQ(GetOptionsChangedByte(), 0);

  EXPECT_EQ(options.FindInRow16(0, 0x40), 4u);
  EXPECT_EQ(options.FindInRow16(1, 0x800), 15u);
  // 0x1 and 0x2 are both in the row, but 0x3 equals neither, so a test for shared bits would
  // wrongly match here.
  EXPECT_EQ(options.FindInRow16(0, 0x3), 32u) << "a mask that is not in the row";
  EXPECT_EQ(options.FindInRow16(2, 0x1), 32u);
  EXPECT_EQ(GetFixedTableValue(14), 15u);
  EXPECT_EQ(GetFixedTableValue(16), 0u);
}

TEST_F(Options, ApplyOptionsReachesEveryTarget) {
  CFakeOptionsHost host;
  g_CampaignServices.options = &host;
  CGameOptions options = {};
  options.Reset();
  options.m_padSetting[1] = 3;
  options.m_volumes[2] = 4;
  ApplyOptions(options);
  // Player 0 keeps the default 1 and player 1 has the 3 set above; the calls must come in player
  // order.
  EXPECT_THAT(host.padSettings, ::testing::ElementsAre(std::make_pair(0u, 1u), std::make_pair(1u, 3u)));
  EXPECT_THAT(host.volumes, ::testing::ElementsAre(15u, 15u, 4u, 15u));
  EXPECT_EQ(host.refreshes, 1u);
  EXPECT_EQ(host.keys.size(), kMappedKeyCount);
  g_CampaignServices.options = nullptr;
  ApplyOptions(options);  // nothing to reach
}

// The option screens' resets touch their bytes only, and only the named
// player's.
TEST_F(Options, TheScreensResetsTouchTheirBytesOnly) {
  CGameOptions options;
  std::memset(&options, 0xEE, sizeof(options));
  ResetGameOptionDefaults(options);
  ResetGameOptionByte163(options);
  const u8* b = reinterpret_cast<const u8*>(&options);
  // Byte 161 is missing from this list because its default is 0, and 163 is 1 only through the
  // second call.
  for (u32 at : {154u, 156u, 157u, 158u, 162u, 163u}) EXPECT_EQ(b[at], 1) << at;
  EXPECT_EQ(b[161], 0);
  // The full Reset clears 159 and 160, but the page's own reset must leave them as they were.
  for (u32 at : {155u, 159u, 160u}) EXPECT_EQ(b[at], 0xEE) << at;

  std::memset(&options, 0xEE, sizeof(options));
  ResetControlDefaults(options, 1);
  EXPECT_EQ(b[145], 0);
  EXPECT_EQ(b[147], 0);
  EXPECT_EQ(b[149], 1);
  EXPECT_EQ(b[151], 7);
  EXPECT_EQ(b[153], 1);
  for (u32 at : {144u, 146u, 148u, 150u, 152u}) EXPECT_EQ(b[at], 0xEE) << "player 0's byte " << at;
  EXPECT_EQ(options.m_buttons[1][0], 0xEEEEEEEEu) << "the pad table is a reset of its own";
  ResetPadTable(options, 1);
  EXPECT_EQ(GetPadTableEntry(options, 1, 8), 0x200000u);
  EXPECT_EQ(GetPadTableEntry(options, 0, 8), 0xEEEEEEEEu);
  EXPECT_EQ(GetPadTableEntry(options, 1, 16), 0u);

  // Player 2 is one past the last row. Without the range check m_player144[2] would land on byte
  // 146, which is player 0's m_player146.
  const CGameOptions before = options;
  ResetControlDefaults(options, 2);
  ResetPadTable(options, 2);
  EXPECT_EQ(std::memcmp(&before, &options, sizeof(options)), 0) << "player 2 is refused";
}

TEST_F(Options, KeyCodesResetToTheMappersDefaults) {
  CGameOptions options;
  std::memset(&options, 0xEE, sizeof(options));
  ResetKeyCodes(options);  // no host: nothing to read
  EXPECT_EQ(options.m_keys[0], 0xEE);
  CFakeOptionsHost host;
  g_CampaignServices.options = &host;
  ResetKeyCodes(options);
  g_CampaignServices.options = nullptr;
  for (u32 i = 0; i < kMappedKeyCount; ++i) EXPECT_EQ(options.m_keys[i], CFakeOptionsHost::kFirstDefaultKey + i) << i;
  // m_byte163 lies directly before m_keys at 164, so a copy that began one byte early would show
  // here.
  EXPECT_EQ(options.m_byte163, 0xEE) << "the keys only";
}

TEST_F(Options, PadButtonLabelsAreGlyphsNoneOrDummy) {
  EXPECT_STREQ(GetPadButtonLabel(0), "\xEE\x80\x83");
  EXPECT_STREQ(GetPadButtonLabel(3), "\xEE\x80\x80");
  EXPECT_STREQ(GetPadButtonLabel(12), "\xEE\x80\x99");
  EXPECT_STREQ(GetPadButtonLabel(15), "\xEE\x80\x8E");
  EXPECT_STREQ(GetPadButtonLabel(32), "None");
  // 16 is the first number past the glyph table; it must not be mistaken for kMaskAbsent, which is
  // 32.
  EXPECT_STREQ(GetPadButtonLabel(16), "dummy");
  EXPECT_STREQ(GetPadButtonLabel(0xFFFFFFFFu), "dummy");
}

}  // namespace
