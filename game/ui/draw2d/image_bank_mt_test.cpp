// Resource group sets loading in the background read manager's thread, and
// the image bank's on-demand accessors with their one-load-at-a-time rule.
#include "game/ui/draw2d/image_bank.h"

#include "engine/core/back_read.h"
#include "game/data/campaign_services.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

class CFakeBattleHost final : public IBattleHost {
 public:
  S_BATTLE_SUMMARY GetSummary() override {
    S_BATTLE_SUMMARY s{};
    s.gameMode = gameMode;
    return s;
  }
  u8* CaptureBattleState(u8* at, u8*, bool) override { return at; }
  u8* CaptureBattleWideState(u8* at, u8*) override { return at; }
  u8* CaptureStageState(u8* at, u8*, bool) override { return at; }
  u8* CaptureBattleWorld(u8* at, u8*) override { return at; }
  bool SetupBattle(u32, u32, u8*, u32, u32, u32, u32, u32) override { return true; }
  void RefreshOfficerData() override {}
  u32 gameMode = 0;
  u32 GetGameMode() override { return GetSummary().gameMode; }
  bool IsTwoPlayer() override { return GetSummary().twoPlayer == 1; }
};

class BackgroundLoadMt : public talv::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(CBackReadMgr::Create(&mainHeap), nullptr);
    for (u32 id = 8627; id < 8640; ++id) files.Set(id, talv::fixtures::WriteSheetFile(1, true));
  }
  void ReleaseUiObjects() override {
    set.Release();
    bank.Term();
    CBackReadMgr::Destroy();
    g_CampaignServices.battle = nullptr;
  }
  // Frames of the manager until it holds no job (bounded).
  void RunJobs() {
    for (int frame = 0; frame < 100 && g_pBackReadMgr->HasJobs(); ++frame) g_pBackReadMgr->Update(true);
    ASSERT_FALSE(g_pBackReadMgr->HasJobs());
  }
  u32 JobsHeld() {
    u32 n = 0;
    for (u32 id : {8627u, 8628u, 8629u}) n += bank.Set(3).HasId(id) + bank.Set(4).HasId(id);
    return n;
  }

  CUiResourceGroupSet set;
  CImageBank bank;
};

TEST_F(BackgroundLoadMt, ALoadInTheBackgroundIsReadyOnlyAfterItsDoneCallback) {
  ASSERT_TRUE(set.Init(nullptr, 2));
  ASSERT_TRUE(set.Request(8627, true));
  EXPECT_TRUE(set.HasId(8627));
  EXPECT_FALSE(set.IsReady(8627));
  EXPECT_EQ(set.Find(8627), nullptr);
  EXPECT_TRUE(set.IsBusy());
  // One load at a time; the same id is already held.
  EXPECT_FALSE(set.Request(8628, true));
  EXPECT_TRUE(set.Request(8627, true));
  g_pBackReadMgr->Update(false);  // starts the job
  EXPECT_FALSE(set.IsReady(8627));
  g_pBackReadMgr->Update(true);  // waits for it; the callback frees the job
  EXPECT_TRUE(set.IsReady(8627));
  EXPECT_FALSE(set.IsBusy());
  const CUiResourceGroup* g = set.Find(8627);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetRecord(0)->width, 180.0f);

  // A failed background load frees its slot.
  ASSERT_TRUE(set.Request(4242, true));
  RunJobs();
  EXPECT_FALSE(set.HasId(4242));
  EXPECT_FALSE(set.IsBusy());
}

TEST_F(BackgroundLoadMt, UnloadAllWaitsForTheRunningLoad) {
  ASSERT_TRUE(set.Init(nullptr, 2));
  ASSERT_TRUE(set.Request(8628, true));
  g_pBackReadMgr->Update(false);  // running now, or already done
  set.UnloadAll();
  EXPECT_FALSE(set.IsBusy());
  EXPECT_FALSE(set.HasId(8628));
  EXPECT_FALSE(g_pBackReadMgr->HasJobs());
}

TEST_F(BackgroundLoadMt, TheBankLoadsOnePictureAtATime) {
  CFakeBattleHost battle;
  g_CampaignServices.battle = &battle;
  ASSERT_TRUE(bank.Set(3).Init(nullptr, 4));
  ASSERT_TRUE(bank.Set(4).Init(nullptr, 4));
  EXPECT_EQ(bank.GetSetSprite3(8627), nullptr);
  EXPECT_EQ(JobsHeld(), 1u);
  EXPECT_TRUE(bank.IsBusy());
  // Another set's request in the same frame starts nothing.
  EXPECT_EQ(bank.GetSetSprite4(8628), nullptr);
  EXPECT_EQ(JobsHeld(), 1u);
  RunJobs();
  const SUiSpriteRecord* first = bank.GetSetSprite3(8627);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->sheetId, 8627u);
  EXPECT_EQ(bank.GetSetSprite4(8628), nullptr);
  EXPECT_EQ(JobsHeld(), 2u);
  RunJobs();
  EXPECT_NE(bank.GetSetSprite4(8628), nullptr);

  // Game mode 0 loads on demand from S3; another mode reads G8 only.
  EXPECT_EQ(bank.GetModeSprite8(8629), nullptr);
  EXPECT_TRUE(bank.Set(3).HasId(8629));
  RunJobs();
  EXPECT_NE(bank.GetModeSprite8(8629), nullptr);
  battle.gameMode = 2;
  EXPECT_EQ(bank.GetModeSprite8(8630), nullptr);  // G8 is empty
  EXPECT_FALSE(bank.Set(3).HasId(8630));
  EXPECT_FALSE(g_pBackReadMgr->HasJobs());
  S_UI_GROUP_FILE file;
  file.fileId = 8630;
  file.spriteCount = 1;
  file.compressed = 1;
  ASSERT_TRUE(bank.Group(8).Load(&file, 1, nullptr));
  ASSERT_TRUE(bank.Group(8).Poll());
  const SUiSpriteRecord* fixed = bank.GetModeSprite8(8630);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->sheetId, 8630u);
  EXPECT_EQ(CImageBank::GetDefaultRect(2).right, 80.0f);

  // Term lets a running load finish, then empties everything.
  battle.gameMode = 0;
  EXPECT_EQ(bank.GetSetSprite3(8631), nullptr);
  g_pBackReadMgr->Update(false);
  bank.Term();
  EXPECT_FALSE(bank.IsBusy());
  EXPECT_TRUE(bank.Group(8).IsEmpty());
  EXPECT_FALSE(bank.Set(3).IsInitialized());
}

}  // namespace
