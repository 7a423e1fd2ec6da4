/*
 * Checks the play-time cap, the single-bit writes and the new-game defaults. The first two tests
 * work on local CGameFlags objects, while the last patches the person file, loads it and resets
 * the global g_GameFlags.
 */
#include "game/data/game_flags.h"

#include "game/data/campaign_test_support.h"

namespace {

using GameFlags = CampaignTest;

TEST_F(GameFlags, PlayTimeStopsAtTheCap) {
  CGameFlags flags = {};
  flags.m_playTime = CGameFlags::kMaxPlayTime - 1;
  flags.AddPlayTime(2);
  EXPECT_EQ(flags.m_playTime, 215999999u);
  flags.AddPlayTime(2);
  // A u32 sum would wrap here to 215999998, which is under the cap and would pass as a valid time.
  flags.AddPlayTime(0xFFFFFFFFu);
  EXPECT_EQ(flags.m_playTime, 215999999u);
  flags.m_playTime = 10;
  flags.AddPlayTime(1);
  EXPECT_EQ(flags.m_playTime, 11u);
}

TEST_F(GameFlags, SetFlagTouchesOnlyItsBit) {
  CGameFlags flags = {};
  std::memset(flags.m_bits, 0xFF, sizeof(flags.m_bits));
  flags.SetFlag(9, 0);
  EXPECT_EQ(flags.m_bits[1], 0xFD) << "flag 9 is bit 1 of byte 4 + 1";
  EXPECT_EQ(flags.m_bits[0], 0xFF);
  flags.SetFlag(9, 7);
  flags.SetFlag(9, 1);
  EXPECT_EQ(flags.m_bits[1], 0xFF);
  flags.SetFlagFrom307(2, 0);
  EXPECT_FALSE(flags.IsSet(309));
  EXPECT_TRUE(flags.IsSet(308));

  const CGameFlags before = flags;
  flags.SetFlag(CGameFlags::kFlagCount, 0);
  flags.SetFlag(0xFFFFFFFFu, 0);
  EXPECT_EQ(std::memcmp(&before, &flags, sizeof(flags)), 0) << "numbers past the flag area are ignored";
  EXPECT_FALSE(flags.IsSet(CGameFlags::kFlagCount));
}

TEST_F(GameFlags, NewGameDefaults) {
  PutField<u8>(File(7479), CPersonTable::kCollectionOffset + 8 * 5, 1);
  // Entries are 8 bytes apart. The 2 shows that a value other than 1 also turns the flag on; entry
  // 4 is left unpatched as the negative case.
  PutField<u8>(File(7479), CPersonTable::kCollectionOffset + 8 * 128, 2);
  LoadAndSetUp();
  g_GameFlags.m_playTime = 99;
  g_GameFlags.Reset();
  EXPECT_EQ(g_GameFlags.m_playTime, 0u);
  EXPECT_TRUE(g_GameFlags.IsSet(6958));
  EXPECT_TRUE(g_GameFlags.IsSet(7320));
  EXPECT_FALSE(g_GameFlags.IsSet(7321));
  // Each run is set whole and nothing past it.
  const u32 runs[][2] = {{6569, 6594}, {5363, 5418}, {6284, 6413}, {5701, 5750}, {9145, 10144},
                         {5519, 5574}, {5950, 6079}, {6497, 6542}, {129, 257},   {553, 798}};
  // The run from 6958 to 7320 is not in this list because the three checks above cover it.
  for (const auto& run : runs) {
    EXPECT_TRUE(g_GameFlags.IsSet(run[0]) && g_GameFlags.IsSet(run[1])) << run[0];
    EXPECT_FALSE(g_GameFlags.IsSet(run[1] + 1)) << run[1];
  }
  EXPECT_TRUE(g_GameFlags.IsSet(5));
  EXPECT_TRUE(g_GameFlags.IsSet(128));
  EXPECT_FALSE(g_GameFlags.IsSet(4));
}

}  // namespace
