// The battle HUD's adapters: the set pieces' lock-on indicator reaches the
// unit labels as the character's AI command, and the item queue reads as the
// player panel's pouch.
#include "app/adapters/hud.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/ai/ai_command.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/battle_hud.h"

namespace hud_adapter_test {
namespace {

TEST(HudSetPieceCameras, TheLockOnIndicatorMarksTheCharactersCommandWhileTheHudExists) {
  auto table = std::make_unique<CAiCommandTable>();
  int a = 0, b = 0;
  CCharacter* chara = reinterpret_cast<CCharacter*>(&a);
  CCharacter* stranger = reinterpret_cast<CCharacter*>(&b);
  table->commands[5].character = chara;
  CAiCommandTable* const savedTable = g_pAiCommandTable;
  CBattleMain* const savedMain = g_pBattleMain;
  g_pAiCommandTable = table.get();
  CBattleMain main;
  CHudUnitLabels labels;
  adapters::CHudSetPieceCameras cameras;
  g_pBattleMain = &main;
  // No HUD yet: nothing to mark.
  cameras.SetLockOnIndicatorTarget(chara, 1);
  EXPECT_EQ(labels.lockOnTarget[1], nullptr);
  {
    CBattleHud hud;
    hud.unitLabels = &labels;
    main.m_battleHud = &hud;
    cameras.SetLockOnIndicatorTarget(chara, 1);
    EXPECT_EQ(labels.lockOnTarget[1], &table->commands[5]);
    EXPECT_EQ(labels.lockOnTarget[0], nullptr);
    // A character without a command, or none, clears the marker.
    cameras.SetLockOnIndicatorTarget(stranger, 1);
    EXPECT_EQ(labels.lockOnTarget[1], nullptr);
    cameras.SetLockOnIndicatorTarget(chara, 0);
    cameras.SetLockOnIndicatorTarget(nullptr, 0);
    EXPECT_EQ(labels.lockOnTarget[0], nullptr);
    hud.unitLabels = nullptr;
    main.m_battleHud = nullptr;
  }
  g_pBattleMain = savedMain;
  g_pAiCommandTable = savedTable;
}

TEST(HudPouch, TheItemQueueIsThePouch) {
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.pouch, nullptr);
  const SBattleGlobals saved = g_BattleGlobals;
  g_BattleGlobals.itemCount = 2;
  g_BattleGlobals.itemQueue[0] = 12;
  g_BattleGlobals.itemQueue[1] = kBattleItemFree;
  g_BattleGlobals.itemCursor = 0;
  EXPECT_EQ(h.pouch->GetSlotCount(), 2u);
  EXPECT_EQ(h.pouch->GetSlotItem(0), 12u);
  EXPECT_EQ(h.pouch->GetSlotItem(1), kHudNoItem);
  EXPECT_EQ(h.pouch->GetSlotItem(4), kHudNoItem);
  h.pouch->SetCurrentSlot(1);
  EXPECT_EQ(h.pouch->GetCurrentSlot(), 1u);
  // Without the effect manager nothing plays.
  SHudEffect e;
  const f32 at[3] = {100, 200, 675};
  h.effects->PlayOnScreen(1254, 3, at, 0.75f, &e);
  EXPECT_FALSE(h.effects->IsAlive(e));
  g_BattleGlobals = saved;
}

}  // namespace
}  // namespace hud_adapter_test
