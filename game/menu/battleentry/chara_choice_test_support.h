#pragma once
// Base of the character choice tests: the battle-entry set-up with charas
// that are their own persons, the chara byte file (partner keys; all 255,
// read as 111, until a test names some), wars and goal rows written into
// the fixture tables, a fake scene request and a voice player recorder
// (requested ids, starts, and whether a line is still playing).
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"

namespace talv::testing {

struct SVoiceRecorder {
  static inline std::vector<i32> requests;
  static inline u32 starts = 0;
  static inline bool busy = false;
  static void Install() {
    requests.clear();
    starts = 0;
    busy = false;
    test::UseMenuFakes().sound.requestVoice = [](i32 id) {
      requests.push_back(id);
      return true;
    };
    test::UseMenuFakes().sound.startVoice = [] { ++starts; };
    test::UseMenuFakes().sound.isVoiceBusy = [] { return busy; };
  }
};

class CharaChoiceTest : public BattleEntryTest {
 protected:
  static constexpr u32 kWarFile = 7489;
  static constexpr u32 kGoalFile = 7490;
  static constexpr u32 kCharaByteFile = 7494;

  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    for (u32 c = 0; c < kCharaRecordCount; ++c) PutField<u16>(File(7480), 44 * c, static_cast<u16>(c));
    for (u32 n = 0; n < 204; ++n)
      PutField<u16>(File(kPersonIndexFile), 48 * n + 2, static_cast<u16>(n < 69 ? n : 1934));
    for (u32 p = 0; p < kCharaRecordCount; ++p) PersonGroup(p) = 111;
    File(kCharaByteFile).assign(kCharaRecordCount * 12, 255);
    g_CampaignServices.sceneQueue = &queue;
    SVoiceRecorder::Install();
  }

  void ReleaseParts() override {
    BattleEntryTest::ReleaseParts();
    g_CharaByteTable.Unload();
    g_CampaignServices.sceneQueue = nullptr;
  }

  void Load() {
    LoadEntryData();
    ASSERT_TRUE(g_CharaByteTable.Load());
  }

  u8& PersonGroup(u32 person) { return File(kPersonFile)[44 * person + 26]; }
  u8& PartnerKey(u32 chara, u32 k) { return File(kCharaByteFile)[12 * chara + k]; }
  // Voice n (0 default, 1 + k pair voice k) of the chara.
  void SetVoice(u32 chara, u32 n, u16 voice) {
    PutField<u16>(File(7480), CCharaParamTable::kCharaVoiceOffset + 2 * (13 * chara + n), voice);
  }
  void SetWar(u32 war, std::vector<u16> charas, u16 flags, u16 leader = 70, u16 secondLeader = 70) {
    const u32 at = CWarTable::kWarOffset + 112 * war;
    for (u32 i = 0; i < 14; ++i) PutField<u16>(File(kWarFile), at + 8 + 2 * i, i < charas.size() ? charas[i] : 70);
    PutField<u16>(File(kWarFile), at + 36, leader);
    PutField<u16>(File(kWarFile), at + 38, secondLeader);
    PutField<u16>(File(kWarFile), at + 108, flags);
  }
  // A fixed-pair goal row.
  void SetFixedGoal(u32 row, u16 setup, u16 first, u16 second) {
    PutField<u16>(File(kGoalFile), 20 * row + 2, setup);
    PutField<u16>(File(kGoalFile), CGoalTable::kSetupOffset + 12 * setup + 4, first);
    PutField<u16>(File(kGoalFile), CGoalTable::kSetupOffset + 12 * setup + 6, second);
    File(kGoalFile)[CGoalTable::kSetupOffset + 12 * setup + 8] = 0x01;
  }
  void Recruit(u32 chara) {
    File(7480)[44 * chara + 42] |= 0x01;
    recruited.push_back(chara);
  }
  // After Load: the recruited charas joined.
  void JoinRecruits() {
    for (u32 c : recruited) g_RosterData.m_growth[c].m_flags462 |= eGROWTH_JOINED;
  }

  CFakeSceneQueue queue;
  std::vector<u32> recruited;
};

}  // namespace talv::testing
