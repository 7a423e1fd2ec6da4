// The HUD layout and support objects: made into the battle main object,
// given back to their heap, and the layout's busy word as the battle reads it.
#include "game/hud/hud_layout.h"

#include <gtest/gtest.h>

#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/ui/ui_test_support.h"

namespace {

TEST(HudLayout, BothObjectsLiveInTheBattleMainObjectAndGoBackToTheirHeap) {
  CTestHeap base;
  talv::testing::CWatchedHeap heap{&base};
  CBattleMain main;
  heap.refusedSize = sizeof(CHudLayout);
  EXPECT_FALSE(CreateHudLayout(&heap, &main.m_hudLayoutObject));
  EXPECT_EQ(main.m_hudLayoutObject, nullptr);
  heap.refusedSize = 0;
  ASSERT_TRUE(CreateHudLayout(&heap, &main.m_hudLayoutObject));
  ASSERT_TRUE(CreateHudSupport(&heap, &main.m_hudSupportObject));
  EXPECT_FALSE(main.IsEmpty());
  DestroyHudLayout(&heap, &main.m_hudLayoutObject);
  DestroyHudSupport(&heap, &main.m_hudSupportObject);
  EXPECT_TRUE(main.IsEmpty());
  EXPECT_EQ(base.CountUsedBlocks(), 0u);
  DestroyHudLayout(&heap, &main.m_hudLayoutObject);  // nothing without one
}

TEST(HudLayout, TheBusyWordIsTheRunningBattlesLayouts) {
  EXPECT_EQ(GetHudLayout(), nullptr);
  EXPECT_FALSE(IsHudLayoutBusy()) << "no battle";
  CBattleMain main;
  g_pBattleMain = &main;
  EXPECT_FALSE(IsHudLayoutBusy()) << "no layout object";
  CHudLayout layout;
  main.m_hudLayoutObject = &layout;
  EXPECT_EQ(GetHudLayout(), &layout);
  EXPECT_FALSE(IsHudLayoutBusy());
  layout.SetBusy(true);
  EXPECT_TRUE(IsHudLayoutBusy());
  layout.SetBusy(false);
  EXPECT_FALSE(IsHudLayoutBusy());
  main.m_hudLayoutObject = nullptr;
  g_pBattleMain = nullptr;
}

}  // namespace
