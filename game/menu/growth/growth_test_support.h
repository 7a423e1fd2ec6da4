#pragma once
// Base of the chara upgrade screen's tests: the equipment screen's menu
// set-up (texts "m<list>.<entry>", pads, sounds, prompts, the campaign
// fixture with E(L) = 100 L^2) with the growth gates and prices the screen
// reads, the formats of list 5 as "P<entry> %s %d" (prompts and messages
// show the name and the number; the shared level's "P<entry> %d") and the global pop-up panel, every upgrade
// pop-up seen unless a test clears it.
#include <string>

#include "game/data/chara_upgrades.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/menu/equip/equip_test_support.h"
#include "game/menu/growth/upgrade_rules.h"
#include "game/ui/menu/popup_panel.h"

namespace talv::testing {

class CharaUpgradeTest : public EquipScreenTest {
 protected:
  static constexpr u32 kCharaFile = 7480;

  void SetUp() override {
    EquipScreenTest::SetUp();
    if (HasFatalFailure()) return;
    Put8(28070, 20);  // stage B: 1 below 20, 2 below 40, else 3
    Put8(28074, 40);
    for (u32 k = 0; k < 5; ++k) Put8(28098 + 4 * k, static_cast<u8>(10 * (k + 1)));  // stage C
    for (u32 k = 0; k < 10; ++k) Put8(28030 + 4 * k, static_cast<u8>(5 * (k + 1)));  // stage A
    for (u32 k = 1; k <= 10; ++k) Put16(28024 + 4 * k, static_cast<u16>(10 * k));   // stage A prices
    for (u32 k = 1; k <= 5; ++k) Put16(28092 + 4 * k, static_cast<u16>(100 * k));   // stage C prices
    for (u32 k = 1; k <= 6; ++k) Put16(28544 + 4 * k, static_cast<u16>(1000 + k));  // level-cap prices
    Put16(28060 + 8, 200);  // stage B 2
    Put16(28060 + 12, 300);  // stage B 3
    Put16(28116 + 8, 500);   // shared level 1
    Put16(28116 + 16, 900);  // shared level 2
    // Stage records 1-6 open the shared steps at chapters 0-5.
    for (u32 k = 1; k <= 6; ++k) File(kCharaFile)[28119 + 8 * k] = static_cast<u8>(k - 1);
    menuText = [](u32 list, u32 entry) {
      if (list == 5 && (entry == 139 || entry == 140)) return "P" + std::to_string(entry) + " %d";
      if (list == 5) return "P" + std::to_string(entry) + " %s %d";
      return "m" + std::to_string(list) + "." + std::to_string(entry);
    };
    ReloadTextBanks();
    ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
    for (u32 id = 74; id <= 79; ++id) SetGameFlag(CPopupPanel::kSeenFlag + id);
    for (u32 bit = 80; bit <= 85; ++bit) g_ProgressData.SetBit(bit, false);
    g_ProgressData.m_chapter = 0;
    g_RosterData.m_selectedValue = 0;
    g_RosterData.m_selectedLimit = 2;
  }
  void ReleaseMenuObjects() override {
    EquipScreenTest::ReleaseMenuObjects();
    CPopupPanel::Destroy(&mainHeap);
  }

  void Put8(u32 offset, u8 value) { File(kCharaFile)[offset] = value; }
  void Put16(u32 offset, u16 value) { PutField<u16>(File(kCharaFile), offset, value); }

  // E(L): the experience that ends level L.
  static u32 LevelExp(u32 level) { return 100 * level * level; }
  // Chara c joined at the level (its experience at the level's start), the
  // level-cap stage and stages A, B and C.
  static CCharaGrowth& Make(u32 c, u32 level, u32 capStage = 1, u8 a = 0, u8 b = 0, u8 cStage = 0) {
    CCharaGrowth& g = g_RosterData.m_growth[c];
    g.m_charaId = c;
    g.m_level = level;
    g.m_experience = level > 1 ? LevelExp(level - 1) : 0;
    g.m_capStage = static_cast<u8>(capStage);
    g.m_growthStep = a;
    g.m_rankA = b;
    g.m_rankB = cStage;
    Join(c);
    return g;
  }
  static void SetStock(u32 n) { g_RosterData.m_secondCounter = n; }

  // Steps until `done` holds, at most `steps` times; whether it held.
  template <class F>
  bool StepUntil(CMenuObject* object, F done, int steps = 60) {
    for (int i = 0; i < steps && !done(); ++i) (void)object->Step(1.0f);
    return done();
  }
};

}  // namespace talv::testing
