// The battle field's items through the composition root's host.
#include "game/session/adapters/field_item_host.h"

#include <gtest/gtest.h>

#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/unit_manager.h"

namespace {

TEST(FieldItemHostAdapter, AnItemTouchedByPlayerZeroGoesToItsForceOnce) {
  CForceTable table;
  g_pForceTable = &table;
  g_BattleGlobals.flags = 0;
  CUnitManager units;
  ASSERT_TRUE(units.Init(0));
  CFieldItemField field;
  ASSERT_TRUE(field.Init(&units, adapters::FieldItemHost()));
  int commandStandIn = 0;
  CCharacter players[2];
  for (i16 i = 0; i < 2; ++i) {
    CCharacter& c = players[i];
    c.m_playerSlot = i;
    c.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&commandStandIn);
    c.m_bodyCentre = {i == 0 ? 0.0f : 9000.0f, 100.0f, 0.0f, 1.0f};
    c.m_height = 200.0f;
    c.m_bodyRadius = 30.0f;
    c.m_kindFlags = kCharaKindPlayer | kCharaKindControlled;
  }
  // Kind 6 raises the force's first pick-up count.
  ASSERT_TRUE(field.SpawnItem(6, {0.0f, 50.0f, 0.0f, 1.0f}, 7, 1));
  units.GetFieldItemHead()->age = 1.0f;
  u64 flags = 0;
  for (int frame = 0; frame < 3; ++frame) field.UpdateFieldItems(1.0f / 60, &players[0], &players[1], false, &flags);

  EXPECT_EQ(table.Get(0)->pickupCountA, 1u);
  EXPECT_EQ(table.Get(1)->pickupCountA, 0u);
  EXPECT_EQ(units.GetFieldItemCount(), 0u);
  g_pForceTable = nullptr;
}

// A pickup stands for a field box: its kind is the box's item and its value
// the box's index, and taking it opens the box for the taker's force (in the
// story mode the leader plays the box motion and the box timer starts).
TEST(FieldItemHostAdapter, TakingAPickupOpensTheBoxItStandsFor) {
  CForceTable table;
  g_pForceTable = &table;
  const u32 savedMode = g_BattleGlobals.gameMode;
  g_BattleGlobals.gameMode = 0;
  CCharacter leader;
  table.Get(1)->character = &leader;
  adapters::FieldItemHost()->ApplyPickup(1, 5, 3, 0);
  EXPECT_EQ(leader.m_requestedActionId, 1672u);
  EXPECT_EQ(table.Get(1)->boxTimer, 70.0f);
  EXPECT_EQ(table.Get(1)->pickupCountA + table.Get(1)->pickupCountB, 0u) << "not an item's effect";
  EXPECT_EQ(table.Get(0)->boxTimer, 0.0f);
  g_BattleGlobals.gameMode = savedMode;
  g_pForceTable = nullptr;
}

TEST(FieldItemHostAdapter, TheStoryModePickUpWaitsForTheFieldEventManager) {
  IFieldItemHost* host = adapters::FieldItemHost();
  EXPECT_FALSE(host->CanPickUpNow());  // no manager
  EXPECT_TRUE(host->IsOnlineHost());   // no session layer: the first side
  EXPECT_TRUE(host->GetAreaBits().empty());
}

}  // namespace
