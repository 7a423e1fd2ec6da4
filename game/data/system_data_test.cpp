/*
 * Checks the slot headers and the block copy of the system data under a fixed local clock, so that
 * the dates written into a header can be compared with constants. The header tests set the
 * progress record, play time, scene queue or suspend data, call WriteSaveSlotHeader and read the
 * header in g_SystemData. They write the same slot again after each change, so every write has to
 * replace the fields of the one before.
 */
#include "game/data/system_data.h"

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "platform/time.h"

namespace {

class SystemData : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // The third value is the day of the week, so 14 is the day and 5 the minute that the header
    // test expects.
    const plat::SYSTEMTIME now = {2031, 7, 0, 14, 21, 5, 9, 0};
    plat::test::SetLocalTime(&now);
  }
  void TearDown() override {
    plat::test::SetLocalTime(nullptr);
    CampaignTest::TearDown();
  }
};

TEST_F(SystemData, SlotUseAskedBySlotOrForAny) {
  CSystemData data;
  ResetSystemData(data);
  EXPECT_EQ(IsSaveSlotUsed(data, 4), 0u);
  data.headers[1].inUse = 1;
  EXPECT_EQ(IsSaveSlotUsed(data, 4), 1u) << "any slot in use";
  EXPECT_EQ(IsSaveSlotUsed(data, -1), 1u);
  EXPECT_EQ(IsSaveSlotUsed(data, 3), 0u) << "slot 3 only";
  EXPECT_EQ(IsSaveSlotUsed(data, 1), 1u);
  ClearSaveSlotHeader(data, 1);
  EXPECT_EQ(IsSaveSlotUsed(data, 4), 0u);
  // A header at index 4 would lie over the reserved word and most of the flag block, so the call
  // must write nothing.
  ClearSaveSlotHeader(data, 4);

  u8 block[kSystemDataSize + 1];
  g_SystemData.headers[2].inUse = 1;
  EXPECT_EQ(StoreSystemDataBlock(block, sizeof(block)), 1u);
  EXPECT_EQ(StoreSystemDataBlock(block, kSystemDataSize - 1), 0u);
  // Emptying the global first lets the short load show that it changes nothing and the full one
  // that it brings slot 2 back.
  ResetSystemData();
  EXPECT_EQ(LoadSystemDataBlock(block, kSystemDataSize - 1), 0u);
  EXPECT_EQ(IsSaveSlotUsed(g_SystemData, 2), 0u);
  EXPECT_EQ(LoadSystemDataBlock(block, kSystemDataSize), 1u);
  EXPECT_EQ(IsSaveSlotUsed(g_SystemData, 2), 1u);
}

TEST_F(SystemData, HeaderOfTheLongestPlayTime) {
  const u32 chapterAt = CPersonTable::kChapterStepOffset + 28 * 7;
  // Five different bytes in the 28-byte record of chapter 7 show which ones are taken: 0, 1 and 3,
  // with 0xA2 skipped.
  for (u32 i = 0; i < 5; ++i) File(7479)[chapterAt + i] = static_cast<u8>(0xA0 + i);
  LoadAndSetUp();
  g_ProgressData.m_chapter = 7;
  // One tick short of 1,000 hours: 999 h leave 215,999 ticks, 59 min leave 3,599, and those make
  // 59 s, so the cap is not reached.
  g_GameFlags.m_playTime = 215999999;
  g_GameFlags.SetFlag(eFLAG_POST_GAME, 1);
  WriteSaveSlotHeader(g_SystemData, 2);
  const CSaveSlotHeader& header = g_SystemData.headers[2];
  EXPECT_EQ(header.hours, 999u);
  EXPECT_EQ(header.minutes, 59u);
  EXPECT_EQ(header.seconds, 59u);
  EXPECT_EQ(header.chapterByte0, 0xA0u);
  EXPECT_EQ(header.chapterByte1, 0xA1u);
  EXPECT_EQ(header.chapterByte3, 0xA3u);
  EXPECT_EQ(header.chapter, 7);
  EXPECT_EQ(header.year, 2031u);
  EXPECT_EQ(header.day, 14u);
  EXPECT_EQ(header.minute, 5u);
  EXPECT_EQ(header.inUse, 1u);
  EXPECT_EQ(header.flagPostGame, 1);
  EXPECT_EQ(header.flag14152, 0);
  EXPECT_EQ(header.situation, eSITUATION_OTHER) << "the phase is 5 after a reset";
  EXPECT_EQ(header.situationValue, -1);

  // The last 61 ticks are one second and a tick that is dropped.
  g_GameFlags.m_playTime = 3 * 216000 + 2 * 3600 + 61;
  WriteSaveSlotHeader(g_SystemData, 2);
  EXPECT_EQ(header.hours, 3u);
  EXPECT_EQ(header.minutes, 2u);
  EXPECT_EQ(header.seconds, 1u);
}

TEST_F(SystemData, SituationFollowsTheSuspendedBattle) {
  LoadAndSetUp();
  CFakeSceneQueue queue;
  queue.firstChara = 8;
  queue.record = 5;
  g_CampaignServices.sceneQueue = &queue;
  // Needed for the sequence case: with the phase still at 5 the header would say eSITUATION_OTHER.
  g_ProgressData.m_phase = 0;
  WriteSaveSlotHeader(g_SystemData, 0);
  EXPECT_EQ(g_SystemData.headers[0].situation, eSITUATION_SEQUENCE);
  EXPECT_EQ(g_SystemData.headers[0].situationValue, 5);
  EXPECT_EQ(g_SystemData.headers[0].firstChara, 8u);
  EXPECT_EQ(g_SystemData.headers[0].secondChara, 70u);

  CFakeBattleHost battle;
  battle.summary.secondChara = 11;
  g_CampaignServices.battle = &battle;
  ASSERT_TRUE(WriteBattleSuspendData());
  // The phase is still 0 and the queue still at record 5, so this shows the suspended battle
  // taking precedence over the sequence.
  WriteSaveSlotHeader(g_SystemData, 0);
  EXPECT_EQ(g_SystemData.headers[0].situation, eSITUATION_SUSPENDED);
  EXPECT_EQ(g_SystemData.headers[0].situationValue, 12);
  EXPECT_EQ(g_SystemData.headers[0].firstChara, 3u);
  EXPECT_EQ(g_SystemData.headers[0].secondChara, 11u);

  ResetBattleSuspendData();
  WriteSaveSlotHeader(g_SystemData, 0);
  EXPECT_EQ(g_SystemData.headers[0].situation, eSITUATION_SEQUENCE) << "a reset suspend data is no battle";
}

}  // namespace
