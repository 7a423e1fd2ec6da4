#pragma once
// Base of the battle-entry tests: the menu parts' set-up with the HUD sheet
// 17221 (section headers, kind icons) in group 2, the campaign tables the
// war lists read (scenarios, wars with their rewards, goals, progress-entry
// conditions) and a clean battle-entry state.
#include <vector>

#include "game/data/campaign_data.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_test_support.h"

namespace talv::testing {

inline constexpr u32 kEntryHudSheet = 17221;

// A place table written as bytes, as the battle-entry state reads it.
inline const S_MAP_POINT_RECORD* PlaceRecords(const std::vector<u8>& bytes) {
  return reinterpret_cast<const S_MAP_POINT_RECORD*>(bytes.data());
}

class BattleEntryTest : public MenuPartsTest {
 protected:
  void SetUp() override {
    MenuPartsTest::SetUp();
    if (HasFatalFailure()) return;
    g_BattleEntryState = SBattleEntryState();
    LoadGroup(2, kEntryHudSheet, 40);
  }

  // War w in chapter c with scenario s (name text s, start period 12 unless
  // given), place 100 + w and the rewards.
  void PutWar(u32 war, u16 chapter, u16 scenario, u8 side, const u16 (&rewards)[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
              u8 period = 12) {
    PutWarEntryRecord(File(7489), war, chapter, scenario, static_cast<u16>(100 + war), 0, rewards);
    PutScenarioEntryBytes(File(kScenarioFile), scenario, scenario, side, period, 2, 3);
  }

  void LoadEntryData() {
    LoadGameData();
    for (CGameDataTable* table : EntryTables()) {
      ASSERT_TRUE(table->Load());
      ASSERT_TRUE(table->Setup());
    }
  }

  void ReleaseParts() override {
    MenuPartsTest::ReleaseParts();
    for (CGameDataTable* table : EntryTables()) table->Unload();
    g_BattleEntryState = SBattleEntryState();
  }

 private:
  static std::vector<CGameDataTable*> EntryTables() {
    return {&g_ScenarioTable, &g_WarTable, &g_GoalTable, &g_EntryConditionTable};
  }
};

}  // namespace talv::testing
