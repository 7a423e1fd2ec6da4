// The field road adapter over the campaign data: the preparation menu's
// weapon icons (one per weapon class, bounded), the campaign sections' backup
// and restore, the war entry's first visit, the goal row's state, the field
// load and contents through the battle rules, and the pending battle record.
#include "game/session/adapters/field_road.h"

#include <gtest/gtest.h>

#include "game/session/battle_session.h"

#include <vector>

#include "game/session/flow_services.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/online/net_senders.h"
#include "game/online/net_test_support.h"

namespace {

constexpr u32 kCharaFile = 7480;

class FieldRoadAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCampaignState();
    chara.assign(CCharaParamTable::kMinSize, 0);
    adapters::FillFieldRoadFlowServices(&services);
    road = services.fieldRoad;
    ASSERT_NE(road, nullptr);
  }
  void TearDown() override {
    g_CharaParamTable.Unload();
    ClearCampaignState();
    ResetStageResultState();
  }
  void SetWeaponRecord(u32 weapon, u8 weaponClass, u16 icon) {
    const u32 at = CCharaParamTable::kWeaponOffset + 12 * weapon;
    PutField<u16>(chara, at + 8, icon);
    chara[at + 10] = weaponClass;
  }
  void LoadCharaTable() {
    g_CharaParamTable.Unload();
    data.source.Set(kCharaFile, chara);
    ASSERT_TRUE(g_CharaParamTable.Load());
  }

  CGameDataTestEnvironment data;
  std::vector<u8> chara;
  S_FLOW_SERVICES services{};
  IFlowFieldRoad* road = nullptr;
};

TEST_F(FieldRoadAdapter, WeaponIconsListOneFilePerClassOfThePartysWeapons) {
  SetWeaponRecord(10, 2, 5);
  SetWeaponRecord(11, 2, 6);  // the same class as weapon 10
  SetWeaponRecord(20, 7, 9);
  LoadCharaTable();
  for (u32 owner : {3u, 8u})
    for (CEquipItem& slot : g_RosterData.m_weapons[owner]) slot.weaponId = kWeaponEmpty;
  g_RosterData.m_weapons[3][0] = MakeWeapon(10);
  g_RosterData.m_weapons[3][4] = MakeWeapon(11);
  g_RosterData.m_weapons[8][19] = MakeWeapon(20);
  const u32 party[] = {3, 8, 69, 400};  // no weapons past the owners
  u32 out[16];
  EXPECT_EQ(adapters::CollectWeaponIconFiles(party, out), 2u);
  EXPECT_EQ(out[0], 16409u + 5);
  EXPECT_EQ(out[1], 16409u + 9);
  u32 one[1];
  EXPECT_EQ(adapters::CollectWeaponIconFiles(party, one), 1u) << "the list never passes its room";
}

// The result screen's rules: every weapon, the class's second slot weapon
// after each ordinary one without the duplicate test, an add-on weapon
// without its content as its class's first slot weapon.
TEST_F(FieldRoadAdapter, TheResultScreensWeaponIconsFollowTheirOwnRules) {
  SetWeaponRecord(10, 2, 5);
  SetWeaponRecord(11, 2, 6);
  SetWeaponRecord(4, 2, 41);   // class 2's first slot weapon (2 x 2 + 0)
  SetWeaponRecord(5, 2, 40);   // and its second (2 x 2 + 1)
  SetWeaponRecord(170, 2, 9);  // an add-on weapon whose content is absent
  LoadCharaTable();
  for (CEquipItem& slot : g_RosterData.m_weapons[3]) slot.weaponId = kWeaponEmpty;
  g_RosterData.m_weapons[3][0] = MakeWeapon(10);
  g_RosterData.m_weapons[3][1] = MakeWeapon(11);
  g_RosterData.m_weapons[3][2] = MakeWeapon(170);
  const u32 party[] = {3};
  u32 out[16];
  ASSERT_EQ(adapters::CollectWeaponIconFiles(party, out, true), 5u);
  const u32 expected[] = {5, 40, 6, 40, 41};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(out[i], 16409u + expected[i]) << i;
  u32 three[3];
  EXPECT_EQ(adapters::CollectWeaponIconFiles(party, three, true), 3u) << "never past its room";
  EXPECT_EQ(adapters::CollectWeaponIconFiles(party, out), 1u) << "the preparation menu's: one a class";
}

TEST_F(FieldRoadAdapter, CampaignSectionsComeBackAsTheyWereAtTheBackup) {
  g_RosterData.m_weapons[1][1] = MakeWeapon(12);
  g_ProgressData.m_chapter = 40;
  g_WarRecordData.GetWar(5)->state = 2;
  services.fieldCampaign->BackupCampaign();
  g_RosterData.m_weapons[1][1] = MakeWeapon(13);
  g_ProgressData.m_chapter = 41;
  g_WarRecordData.GetWar(5)->state = 4;
  services.fieldCampaign->RestoreCampaign();
  EXPECT_EQ(g_RosterData.m_weapons[1][1].weaponId, 12u);
  EXPECT_EQ(g_ProgressData.m_chapter, 40u);
  EXPECT_EQ(g_WarRecordData.GetWarState(5), 2u);
}

TEST_F(FieldRoadAdapter, TheWarEntryIsVisitedOnceAndTheGoalRowGetsUnderway) {
  GetStageResultState().war = 5;
  for (const u8 state : {u8{0}, u8{1}, u8{2}, u8{3}, u8{4}}) {
    g_WarRecordData.GetWar(5)->state = state;
    EXPECT_EQ(services.fieldCampaign->VisitWarEntry(), state);
    EXPECT_EQ(g_WarRecordData.GetWarState(5), state == 1 || state == 2 ? 3u : state);
  }
  GetStageResultState().war = -1;
  EXPECT_EQ(services.fieldCampaign->VisitWarEntry(), 0u) << "no war entry";

  g_ProgressData.m_selectedRow = 4;
  for (const u8 state : {u8{1}, u8{2}, u8{3}}) {
    g_ProgressData.GetRow(4)->opened = state;
    services.fieldCampaign->AdvanceGoalRow();
    EXPECT_EQ(g_ProgressData.GetRow(4)->opened, state == 2 ? 3u : state);
  }
  g_ProgressData.m_selectedRow = 65535;
  services.fieldCampaign->AdvanceGoalRow();  // no row: nothing
}

// Without a load host the rules' field load fails without the abandoned bit
// (39 then ends the game); a contents half that cannot be queued counts as a
// failed set-up.
TEST_F(FieldRoadAdapter, TheFieldLoadAndItsContentsGoThroughTheBattleRules) {
  CBattleMain main;
  CBattleMain* saved = g_pBattleMain;
  g_pBattleMain = &main;
  main.m_loadErrors = IFlowFieldRoad::kStatusAbandoned;
  EXPECT_FALSE(road->LoadField());
  EXPECT_EQ(road->GetStatus(), 0) << "the load starts with a clean status";
  EXPECT_FALSE(road->LoadContents());
  for (const u32 half : {1u, 0u}) {
    main.m_loadErrors = 0;
    road->QueueContentsJob(half);
    EXPECT_EQ(road->GetStatus(), IFlowFieldRoad::kStatusSetupFailed) << half;
  }
  EXPECT_FALSE(road->IsBackReadBusy());
  CBattleSession::End();  // the load began one over this test's battle main object
  g_pBattleMain = saved;
}

// The pending battle record is the progress data's kind byte (1-3, else
// none) and selected row; the saved war is the war records' (past 12: 13).
TEST_F(FieldRoadAdapter, ThePendingBattleRecordAndTheSavedWar) {
  struct Case {
    u8 phase;
    u8 kind;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 0}}) {
    g_ProgressData.m_phase = c.phase;
    EXPECT_EQ(services.fieldCampaign->GetPendingBattleKind(), c.kind) << int{c.phase};
  }
  g_ProgressData.m_selectedRow = 7;
  EXPECT_EQ(services.fieldCampaign->GetPendingBattleWar(), 7u);
  for (const i32 saved : {-1, 0, 12, 13, 200}) {
    g_WarRecordData.m_lastOpenedList = saved;
    EXPECT_EQ(services.fieldCampaign->GetSavedWar(), saved >= 0 && saved <= 12 ? static_cast<u32>(saved) : 13u)
        << saved;
  }
}

// The field entry's ready exchange is the room's: the local member reports
// the shared random state as its value, the host waits for every joined
// member's report, the other member for the go signal; the notices go out
// as the member seed and the go message.
class FieldRoadReadyExchange : public net_test::NetLayerTest {
 protected:
  void SetUp() override {
    NetLayerTest::SetUp();
    adapters::FillFieldRoadFlowServices(&services);
    road = services.fieldRoad;
    ASSERT_NE(road, nullptr);
    SetNetSendCapture([](const u8* bytes, u32 length, void* self) {
      static_cast<FieldRoadReadyExchange*>(self)->sent.emplace_back(bytes, bytes + length);
    }, this);
  }
  void TearDown() override {
    SetNetSendCapture(nullptr, nullptr);
    NetLayerTest::TearDown();
  }
  S_FLOW_SERVICES services{};
  IFlowFieldRoad* road = nullptr;
  std::vector<std::vector<u8>> sent;
};

TEST_F(FieldRoadReadyExchange, WithoutARoomNothingIsAwaitedAndNothingIsSent) {
  services.fieldOnline->SetLocalPlayerReady();
  EXPECT_TRUE(services.fieldOnline->IsPeerReady());
  EXPECT_TRUE(services.fieldOnline->AreNetPlayersReady());
  EXPECT_FALSE(services.fieldOnline->SendReady()) << "no connection: the state reports the online error";
  EXPECT_FALSE(services.fieldOnline->SendReadyMessage());
  EXPECT_TRUE(sent.empty());
}

// A finished online field marks the session's status (0x20000: only the
// session messages are handled from then on).
TEST_F(FieldRoadReadyExchange, TheOnlineStatusBitsGoToTheSessionsStatusFlags) {
  g_NetSharedState.NetStatusFlags = kNetStatusOnline;
  services.fieldOnline->SetOnlineStatusBits(IFlowFieldOnline::kOnlineFieldDone);
  EXPECT_EQ(g_NetSharedState.NetStatusFlags, kNetStatusOnline | kNetStatusRestrictedReceive);
}

TEST_F(FieldRoadReadyExchange, TheRoomsReportsAndGoSignalPaceTheEntry) {
  CNetRoom* room = OpenRoom();
  ASSERT_NE(room, nullptr);
  ConnectWithChannelA();
  const u32 local = room->GetLocalMemberIndex(), peer = local ^ 1u;
  room->SetMemberInfo(local, 1, 0, 0, 0);
  room->SetMemberInfo(peer, 2, 0, 0, 0);
  EXPECT_FALSE(services.fieldOnline->AreNetPlayersReady()) << "both joined, neither reported";
  EXPECT_FALSE(services.fieldOnline->IsPeerReady());

  g_sharedRandomState.store(0x89ABCDEF);
  services.fieldOnline->SetLocalPlayerReady();
  EXPECT_EQ(room->GetMemberValue(local), 0x89ABCDEFu);
  EXPECT_FALSE(services.fieldOnline->AreNetPlayersReady()) << "the peer has not reported";
  (void)services.fieldOnline->SendReady();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.back(), (std::vector<u8>{4, 1, 0x89, 0xAB, 0xCD, 0xEF})) << "the member seed";

  room->SetMemberValue(peer, 7);
  EXPECT_TRUE(services.fieldOnline->AreNetPlayersReady());
  (void)services.fieldOnline->SendReadyMessage();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back(), (std::vector<u8>{6, 1})) << "the go signal";

  room->SetGoFlag();
  EXPECT_TRUE(services.fieldOnline->IsPeerReady());
}

}  // namespace
