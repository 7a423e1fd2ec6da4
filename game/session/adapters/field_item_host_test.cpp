// The battle field's items through the composition root's host.
#include "game/session/adapters/field_item_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/session/adapters/online_battle.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/unit_manager.h"
#include "game/online/net_battle.h"
#include "game/online/net_senders.h"
#include "game/online/net_session.h"
#include "game/online/net_test_support.h"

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

// In an online battle the partner hears of an item of a shared kind as the
// force command of that number (type 19: the item's tag as its key, its
// amount as the argument), once, after the local force took it; an item
// the partner does not share is not sent.
class FieldItemHostOnline : public net_test::NetLayerTest {};

TEST_F(FieldItemHostOnline, ASharedItemReachesThePartnerAsItsForceCommand) {
  CForceTable table;
  g_pForceTable = &table;
  g_pNetBattle = adapters::NetBattle();
  g_BattleGlobals.flags = eBF_ONLINE;
  ASSERT_NE(ConnectWithChannelA(), nullptr);
  static std::vector<std::vector<u8>> sent;
  sent.clear();
  SetNetSendCapture([](const u8* b, u32 n, void*) { sent.emplace_back(b, b + n); }, nullptr);
  CUnitManager units;
  ASSERT_TRUE(units.Init(0));
  CFieldItemField field;
  ASSERT_TRUE(field.Init(&units, adapters::FieldItemHost()));
  int commandStandIn = 0;
  CCharacter player;
  player.m_playerSlot = 0;
  player.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&commandStandIn);
  // Kind 3 stays with this side; kind 6 raises the first pick-up count on
  // both.
  for (u32 kind : {3u, 6u}) {
    ASSERT_TRUE(field.SpawnItem(kind, {}, 0x0102 + static_cast<i32>(kind), 2));
    ASSERT_TRUE(field.CollectItem(&player, units.GetFieldItemHead()));
  }
  EXPECT_EQ(table.Get(0)->pickupCountA, 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<u8>{19, 1, 0, 0, 0x01, 0x08, 0, 6, 0, 2}));
  SetNetSendCapture(nullptr, nullptr);
  g_BattleGlobals.flags = 0;
  g_pNetBattle = nullptr;
  g_pForceTable = nullptr;
}

TEST(FieldItemHostAdapter, TheStoryModePickUpWaitsForTheFieldEventManager) {
  IFieldItemHost* host = adapters::FieldItemHost();
  EXPECT_FALSE(host->CanPickUpNow());  // no manager
  EXPECT_TRUE(host->IsOnlineHost());   // no session layer: the first side
  EXPECT_TRUE(host->GetAreaBits().empty());
}

}  // namespace
