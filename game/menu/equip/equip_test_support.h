#pragma once
// Base of the equipment screen's tests: the options tests' menu set-up
// (texts "m<list>.<entry>", pads, sounds, prompts) with a campaign the
// screen reads: an empty armoury, charas that join on request, weapons made
// ready, the stock table and the attribute unlock rows, and voice lines that
// show which speaker said what (the battle events' request log: kind is the
// situation + 1, person 100 + the speaker slot).
#include "game/data/chara_rules.h"
#include "game/data/equip_rules.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/rules_fakes.h"
#include "game/menu/options/options_test_support.h"

namespace talv::testing {

class EquipScreenTest : public OptionsTest {
 protected:
  static constexpr u32 kPersonIndex = 7487;

  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    for (u32 row = 0; row < equip_rules::kStockRows; ++row) {
      PutField<u16>(File(7480), equip_rules::kStockTableOffset + 8 * row, static_cast<u16>(100 * (row + 1)));
      File(7480)[equip_rules::kStockTableOffset + 8 * row + 3] = static_cast<u8>(row);
    }
    for (u32 slot = 0; slot < 19; ++slot) {
      SetPersonIndex(slot + 1, static_cast<u16>(100 + slot));
      for (u32 s = 0; s < 6; ++s) {
        const u32 voice = 6 * slot + s + 1;
        PutField<u16>(File(kPersonIndex), CPersonIndexTable::kVoiceLineSetOffset + 12 * slot + 2 * s,
                      static_cast<u16>(voice));
        PutField<u16>(File(kPersonIndex), CPersonIndexTable::kVoiceEntryOffset + 12 * voice, static_cast<u16>(voice));
        PutField<u16>(File(kPersonIndex), CPersonIndexTable::kVoiceEntryOffset + 12 * voice + 2,
                      static_cast<u16>(slot + 1));
        File(kPersonIndex)[CPersonIndexTable::kVoiceEntryOffset + 12 * voice + 5] = static_cast<u8>(s + 1);
      }
    }
    ReloadTextBanks();
    g_CampaignServices.battleEvents = &events;
    events.voiceNumber = -1;
    g_ProgressData.m_chapter = 3;  // stock limit 4
    for (auto& owner : g_RosterData.m_weapons)
      for (CEquipItem& w : owner) w = MakeEmptyWeapon();
    for (u32 w = 0; w < kWeaponIdCount; ++w) SetGameFlag(equip_rules::kFlagWeaponNew + w, 0);
    g_RosterData.m_money = 100000;
  }
  void ReleaseMenuObjects() override {
    OptionsTest::ReleaseMenuObjects();
    g_CampaignServices.battleEvents = nullptr;
    // ReloadTextBanks loaded every game data table.
    UnloadGameDataTables();
  }

  static void Join(u32 chara) { g_RosterData.m_growth[chara].m_flags464 |= kGrowthParty; }
  // Weapon k (0-4) of chara c's owner (charas own weapon owner c) made ready.
  static void Ready(u32 chara, u32 k) { SetGameFlag(equip_rules::kFlagWeaponReady + GetWeaponSlotIndex(chara, k)); }
  static void SetPrice(std::vector<u8>& charas, u32 weapon, u32 price) {
    PutField<u32>(charas, CCharaParamTable::kWeaponOffset + 12 * weapon, price);
  }
  // Speaker slot and situation of each voice line asked for, in order.
  std::vector<std::pair<u32, u32>> VoiceLines() {
    std::vector<std::pair<u32, u32>> out;
    for (const auto& r : events.requests) out.push_back({r[2] - 100, r[1] - 1});
    events.requests.clear();
    return out;
  }
  // Steps until the page reports something, at most `steps` times.
  u32 StepUntilResult(CMenuObject* object, int steps = 60) {
    for (int i = 0; i < steps; ++i)
      if (const u32 r = object->Step(1.0f)) return r;
    return 0;
  }

  CFakeBattleEvents events;
};

}  // namespace talv::testing
