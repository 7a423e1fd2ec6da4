/*
 * Checks the spawn queues, the collection rules and the area bits of CFieldItemField, first over a
 * bare unit manager and then inside a created battle world. FakeFieldHost answers the host's
 * questions from fixed values or members a test can set, and records what was applied, sent and
 * played. FieldItemTest calls the field directly with two characters at the origin. It passes its
 * own m_flags as the battle flag word, while CollectItem reads the online bit from
 * g_BattleGlobals, so a test of sending must set the global. FieldItemWorld installs the fake host
 * before it creates the world and removes it after the world is destroyed.
 */
#include "game/battle/field_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/unit_manager.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Shared by three lists: in sent the slot holds the item's tag, and in pickups the amount holds
// the value byte.
struct Applied {
  i32 slot;
  u32 kind;
  u32 amount;
};

class FakeFieldHost : public IFieldItemHost {
 public:
  void ApplyItem(i32 slot, u32 kind, u32 amount) override { items.push_back({slot, kind, amount}); }
  void ApplyPickup(i32 slot, u32 kind, u32 value, u32) override { pickups.push_back({slot, kind, value}); }
  bool IsSharedItemKind(u32 kind) const override { return kind == 5 || kind == 14; }
  void SendItemCollected(i32 tag, u32 kind, u32 amount) override { sent.push_back({tag, kind, amount}); }
  bool IsOnlineHost() const override { return host; }
  u32 GetGameMode() const override { return gameMode; }
  bool CanPickUpNow() const override { return canPickUp; }
  // With range 400 a pickup within about 133 units is in reach from any side; beyond that the 90
  // degree cone allows 45 degrees to either side.
  f32 GetPickupRange() const override { return 400.0f; }
  f32 GetPickupAngle() const override { return 90.0f; }
  bool IsPickupButtonPressed() const override { return button; }
  bool HudForbidsPickup() const override { return hudForbids; }
  void PlaySe(u32 id) override { sounds.push_back(id); }
  std::span<const u32> GetAreaBits() const override { return areaBits; }
  f32 GetPickupFarDistance() const override { return 6000.0f; }
  i32 GetPickupEffect(u32, u8) const override { return -1; }

  std::vector<Applied> items, pickups, sent;
  std::vector<u32> sounds;
  std::vector<u32> areaBits;
  bool host = true;
  // Starts in a mode that collects by contact; tests of button, angle and holding set it to 0.
  u32 gameMode = 1;
  bool canPickUp = true;
  bool button = false;
  bool hudForbids = false;
};

class FieldItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_units.Init(0));
    ASSERT_TRUE(m_field.Init(&m_units, &m_host));
    g_BattleGlobals.flags = 0;
    for (i16 i = 0; i < 2; ++i) {
      CCharacter& c = m_chars[i];
      c.m_playerSlot = i;
      // The collection code only compares this pointer with null, so the address of an int will
      // do; nothing that follows the pointer can run on this fixture.
      c.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&m_aiStandIn);
      c.m_bodyCentre = {0.0f, 100.0f, 0.0f, 1.0f};  // body spans heights 0 to 200
      c.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
      c.m_height = 200.0f;
      c.m_bodyRadius = 30.0f;
      c.m_kindFlags = kCharaKindPlayer | kCharaKindControlled;
    }
  }
  // The flags are global and would otherwise leak an online bit into the next test.
  void TearDown() override { g_BattleGlobals.flags = 0; }

  // Spawns with tag 7 and amount 3, then finds the new record by walking to the end of the list.
  CFieldItem* SpawnAged(u32 kind, S_FLOAT_VECTOR4 at, f32 age) {
    if (!m_field.SpawnItem(kind, at, 7, 3)) return nullptr;
    CFieldItem* item = m_units.GetFieldItemHead();
    while (item->next) item = item->next;
    // Written directly, so a test need not run passes to make an item collectable, due for
    // auto-collect or the oldest.
    item->age = age;
    return item;
  }
  // Always kind 2, value 9 and flag 1, which the collection tests look for afterwards.
  CFieldEffectItem* SpawnPickupAged(S_FLOAT_VECTOR4 at, f32 age) {
    if (!m_field.SpawnPickup(2, 9, at, 0, 1)) return nullptr;
    CFieldEffectItem* p = m_units.GetFieldEffectItemHead();
    while (p->next) p = p->next;
    p->age = age;
    return p;
  }

  CUnitManager m_units;
  FakeFieldHost m_host;
  CFieldItemField m_field;
  CCharacter m_chars[2];
  int m_aiStandIn = 0;
  u64 m_flags = 0;
};

TEST_F(FieldItemTest, QueuedItemSpawnsAfterItsDelayAndBusyOrFullQueuesRefuse) {
  ASSERT_TRUE(m_field.QueueItemSpawn(1, {0, 0, 0, 1}, 5, 1, 3, 0));
  // Three passes take the delay from 3 to 0 without spawning; the fourth pass spawns.
  for (int frame = 1; frame <= 3; ++frame) {
    m_field.UpdateItemQueue();
    EXPECT_EQ(m_units.GetFieldItemCount(), 0u) << "frame " << frame;
  }
  m_field.UpdateItemQueue();
  ASSERT_EQ(m_units.GetFieldItemCount(), 1u);
  EXPECT_EQ(m_units.GetFieldItemHead()->tag, 5);
  // The request's node is back in the pool after the spawn.
  EXPECT_EQ(m_field.GetItemQueueCount(), 0u);

  m_field.SetBusy(true);
  EXPECT_FALSE(m_field.QueueItemSpawn(1, {0, 0, 0, 1}, 5, 1, 0, 0));
  EXPECT_FALSE(m_field.QueuePickupSpawn(1, 1, {0, 0, 0, 1}, 0, 0, 0, 0));
  m_field.SetBusy(false);
  // No pass runs in between, so all 32 nodes stay taken and the next request finds none.
  for (u32 i = 0; i < CFieldItemField::kItemQueueCount; ++i) ASSERT_TRUE(m_field.QueueItemSpawn(1, {}, 0, 0, 9, 0));
  EXPECT_FALSE(m_field.QueueItemSpawn(1, {}, 0, 0, 9, 0));
}

// Kind 12 fails at the head on each of the five passes, so the valid request behind it is never
// looked at and both stay queued.
TEST_F(FieldItemTest, RefusedKindBlocksTheQueueBehindIt) {
  ASSERT_TRUE(m_field.QueueItemSpawn(12, {}, 0, 0, 0, 0));
  ASSERT_TRUE(m_field.QueueItemSpawn(1, {}, 0, 0, 0, 0));
  for (int i = 0; i < 5; ++i) m_field.UpdateItemQueue();
  EXPECT_EQ(m_units.GetFieldItemCount(), 0u);
  EXPECT_EQ(m_field.GetItemQueueCount(), 2u);
  for (u32 kind : {10u, 11u, 13u}) EXPECT_FALSE(m_field.SpawnItem(kind, {}, 0, 0)) << kind;
}

TEST_F(FieldItemTest, SpawnSetsAutoCollectForKindsFiveAndSevenOnly) {
  for (u32 kind = 0; kind < 18; ++kind) {
    // These kinds are refused by SpawnItem, so there is no record to look at.
    if (kind >= 10 && kind <= 13) continue;
    ASSERT_TRUE(m_field.SpawnItem(kind, {}, 1, 2));
    CFieldItem* item = m_units.GetFieldItemHead();
    while (item->next) item = item->next;
    EXPECT_EQ(item->autoCollect, (kind == 5 || kind == 7) ? 1 : 0) << kind;
    EXPECT_EQ(item->modelId, CFieldItem::kFirstModelId + static_cast<i32>(kind)) << kind;
  }
}

TEST_F(FieldItemTest, FullPoolEvictsTheOldestItem) {
  // The eighth item gets age 50 and all the others age 1, so there is exactly one candidate for
  // eviction.
  for (u32 i = 0; i < CUnitManager::kFieldItemCount; ++i) ASSERT_NE(SpawnAged(1, {}, i == 7 ? 50.0f : 1.0f), nullptr);
  CFieldItem* oldest = m_units.GetFieldItemHead();
  for (int i = 0; i < 7; ++i) oldest = oldest->next;
  ASSERT_TRUE(m_field.SpawnItem(2, {}, 99, 0));
  EXPECT_EQ(m_units.GetFieldItemCount(), CUnitManager::kFieldItemCount);
  for (CFieldItem* i = m_units.GetFieldItemHead(); i; i = i->next) EXPECT_LT(i->age, 50.0f);
  // Tag 99 at the old address shows that the evicted record itself was reused.
  EXPECT_EQ(oldest->tag, 99);  // the freed record was the one taken again
}

// The body's bottom is at 0 and the height reach is 100, so an item at -120 misses by 20, while
// the mounted bottom of -50 lets it in. Sideways the limit is 30 + 100 = 130 inclusive, so 131
// fails.
TEST_F(FieldItemTest, ItemReach) {
  struct Case {
    const char* name;
    f32 age, x, y;
    u64 stateA;
    bool collected;
  };
  const Case cases[] = {
      {"touching", 1.0f, 0.0f, 50.0f, 0, true},
      {"too young", 0.1f, 0.0f, 50.0f, 0, false},
      {"120 below the bottom", 1.0f, 0.0f, -120.0f, 0, false},
      {"80 below the bottom", 1.0f, 0.0f, -80.0f, 0, true},
      {"120 below, low reach", 1.0f, 0.0f, -120.0f, kCharaStateAMounted, true},
      {"at radius + 100", 1.0f, 130.0f, 50.0f, 0, true},
      {"beyond radius + 100", 1.0f, 131.0f, 50.0f, 0, false},
      {"defeated", 1.0f, 0.0f, 50.0f, kCharaStateADefeated, false},
  };
  for (const Case& c : cases) {
    CFieldItem* item = SpawnAged(3, {c.x, c.y, 0.0f, 1.0f}, c.age);
    ASSERT_NE(item, nullptr);
    m_chars[0].m_stateA = c.stateA;
    // Cleared for each case so the size below counts this attempt alone.
    m_host.items.clear();
    EXPECT_EQ(m_field.TryCollectItem(0, &m_chars[0], item), c.collected) << c.name;
    EXPECT_EQ(m_host.items.size(), c.collected ? 1u : 0u) << c.name;
    // A collected item is released by the field; one that was refused is released here so the next
    // case starts with an empty pool.
    if (!c.collected) m_units.ReleaseFieldItem(item);
    EXPECT_EQ(m_units.GetFieldItemCount(), 0u) << c.name;
  }
}

TEST_F(FieldItemTest, CollectionNeedsAnAiCommandAndReachesTheSlotsForce) {
  CFieldItem* item = SpawnAged(3, {}, 1.0f);
  m_chars[0].m_stats.aiCommand = nullptr;
  EXPECT_FALSE(m_field.CollectItem(&m_chars[0], item));
  // The refused item is still there, and the second character takes the same record next.
  EXPECT_EQ(m_units.GetFieldItemCount(), 1u);

  m_chars[1].m_playerSlot = 5;  // slots 2 and above share the third force
  EXPECT_TRUE(m_field.CollectItem(&m_chars[1], item));
  ASSERT_EQ(m_host.items.size(), 1u);
  EXPECT_EQ(m_host.items[0].slot, 2);
  EXPECT_EQ(m_host.items[0].kind, 3u);
  EXPECT_EQ(m_host.items[0].amount, 3u);
  EXPECT_TRUE(m_host.sent.empty());

  // Set in the global word because CollectItem takes no flags argument.
  g_BattleGlobals.flags = eBF_ONLINE;
  for (u32 kind : {4u, 5u, 14u}) {
    CFieldItem* shared = SpawnAged(kind, {}, 1.0f);
    // Tags 24, 25 and 34 and amounts 5, 6 and 15 differ per kind, so a mixed-up message would
    // show.
    shared->tag = static_cast<i32>(20 + kind);
    shared->amount = static_cast<u8>(kind + 1);
    ASSERT_TRUE(m_field.CollectItem(&m_chars[1], shared));
  }
  // Each shared kind once, after the local force took it; kind 4 is not
  // shared with the partner.
  ASSERT_EQ(m_host.items.size(), 4u);
  // Kinds 5 and 14 are shared by the fake host; kind 4 was applied but not sent.
  ASSERT_EQ(m_host.sent.size(), 2u);
  for (u32 i = 0; i < 2; ++i) {
    const u32 kind = i == 0 ? 5u : 14u;
    EXPECT_EQ(m_host.sent[i].slot, static_cast<i32>(20 + kind)) << "the item's tag";
    EXPECT_EQ(m_host.sent[i].kind, kind);
    EXPECT_EQ(m_host.sent[i].amount, kind + 1);
  }
}

TEST_F(FieldItemTest, OnlineOnlyTheLocalSideCollects) {
  // Each character stands on an item of its own, 5,000 units apart, so contact alone would let
  // both collect.
  m_chars[0].m_bodyCentre = {5000.0f, 100.0f, 0.0f, 1.0f};
  m_flags = eBF_ONLINE;
  m_host.host = false;  // player 1 is local
  SpawnAged(3, {5000.0f, 50.0f, 0.0f, 1.0f}, 1.0f);
  SpawnAged(3, {0.0f, 50.0f, 0.0f, 1.0f}, 1.0f);
  m_field.UpdateFieldItems(0.0f, &m_chars[0], &m_chars[1], false, &m_flags);
  ASSERT_EQ(m_host.items.size(), 1u);
  EXPECT_EQ(m_host.items[0].slot, 1);
  // The item at player 0 stays, since that side is the partner's to collect.
  EXPECT_EQ(m_units.GetFieldItemCount(), 1u);
}

TEST_F(FieldItemTest, AutoCollectGoesToTheNearerPlayerInSplitView) {
  // Player 1 is about 1,005 units from the items and player 0 about 18,000, both far outside the
  // contact reach of 130, so only auto-collect can act.
  m_chars[0].m_bodyCentre = {-10000.0f, 100.0f, 0.0f, 1.0f};
  m_chars[1].m_bodyCentre = {9000.0f, 100.0f, 0.0f, 1.0f};
  SpawnAged(5, {8000.0f, 0.0f, 0.0f, 1.0f}, 3.5f);
  SpawnAged(6, {8000.0f, 0.0f, 0.0f, 1.0f}, 3.5f);  // no auto-collect
  SpawnAged(7, {8000.0f, 0.0f, 0.0f, 1.0f}, 2.5f);  // not old enough yet
  m_flags = u64{1} << 2;
  m_field.UpdateFieldItems(0.0f, &m_chars[0], &m_chars[1], false, &m_flags);
  ASSERT_EQ(m_host.items.size(), 1u);
  // Without split view player 0 would be offered the item first, so slot 1 shows that distance
  // decided.
  EXPECT_EQ(m_host.items[0].slot, 1);
  // Kind 6 is not marked for auto-collect, and kind 7 at age 2.5 is below the limit of 3.
  EXPECT_EQ(m_units.GetFieldItemCount(), 2u);
}

TEST_F(FieldItemTest, AutoCollectOutsideSplitViewAppliesTheItemOnce) {
  m_chars[0].m_bodyCentre = {-10000.0f, 100.0f, 0.0f, 1.0f};
  m_chars[1].m_bodyCentre = {9000.0f, 100.0f, 0.0f, 1.0f};
  // Player 1 is the nearer one here, 9,000 units against 10,000, yet the order of players decides
  // outside split view.
  SpawnAged(5, {0.0f, 0.0f, 0.0f, 1.0f}, 3.5f);
  m_field.UpdateFieldItems(0.0f, &m_chars[0], &m_chars[1], false, &m_flags);
  ASSERT_EQ(m_host.items.size(), 1u);
  EXPECT_EQ(m_host.items[0].slot, 0);
  EXPECT_EQ(m_units.GetFieldItemCount(), 0u);

  // Player 0 cannot take it (no AI command): player 1 does.
  m_chars[0].m_stats.aiCommand = nullptr;
  SpawnAged(5, {0.0f, 0.0f, 0.0f, 1.0f}, 3.5f);
  m_field.UpdateFieldItems(0.0f, &m_chars[0], &m_chars[1], false, &m_flags);
  ASSERT_EQ(m_host.items.size(), 2u);
  // Player 1 is tried in the same pass, once CollectItem has refused player 0.
  EXPECT_EQ(m_host.items[1].slot, 1);
}

TEST_F(FieldItemTest, ItemPassReleasesCollectedItemsAndUpdateOnlyCollectsNothing) {
  m_chars[0].m_stats.flags = kCharaStatsItemTouch;
  SpawnAged(3, {0.0f, 50.0f, 0.0f, 1.0f}, 1.0f);
  // The item lies within reach and is old enough, so updateOnly alone keeps it from being
  // collected.
  m_field.UpdateFieldItems(0.1f, &m_chars[0], nullptr, true, &m_flags);
  EXPECT_EQ(m_chars[0].m_stats.flags & kCharaStatsItemTouch, 0u);
  EXPECT_TRUE(m_host.items.empty());
  ASSERT_EQ(m_units.GetFieldItemCount(), 1u);
  // The item still ages by the step, from 1.0 to 1.1.
  EXPECT_FLOAT_EQ(m_units.GetFieldItemHead()->age, 1.1f);

  // Tag -1 never matches, tag 7 with the wrong kind does not match, and tag 7 with kind 3 is the
  // spawned item.
  EXPECT_FALSE(m_field.SetItemCollected(-1, 3));
  EXPECT_FALSE(m_field.SetItemCollected(7, 4));
  EXPECT_TRUE(m_field.SetItemCollected(7, 3));
  // Releasing flagged items does not depend on updateOnly.
  m_field.UpdateFieldItems(0.1f, &m_chars[0], nullptr, true, &m_flags);
  EXPECT_EQ(m_units.GetFieldItemCount(), 0u);
  EXPECT_TRUE(m_host.items.empty());  // collected by the partner: not applied here
}

TEST_F(FieldItemTest, ItemsInClosedAreasAreMarkedCollected) {
  // Cell (column 1, row 2): first bit 2 x (2 x 32 + 1) = 130; second bit of cell (3, 0): 7.
  m_host.areaBits.assign(8, 0);
  // Bit 130 is bit 2 of word 4.
  m_host.areaBits[130 / 32] |= 1u << (130 % 32);
  m_host.areaBits[0] |= 1u << 7;
  // 7,000 and 12,000 scale to 1.4 and 2.4: column 1, row 2.
  CFieldItem* closedA = SpawnAged(1, {7000.0f, 0.0f, 12000.0f, 1.0f}, 1.0f);
  // 16,000 and 100 scale to 3.2 and 0.02: column 3, row 0, closed by its second bit alone.
  CFieldItem* closedB = SpawnAged(1, {16000.0f, 0.0f, 100.0f, 1.0f}, 1.0f);
  // Column 0 in row 2 has bits 128 and 129, right beside the set bit 130, so an index off by one
  // cell would close it.
  CFieldItem* open = SpawnAged(1, {2000.0f, 0.0f, 12000.0f, 1.0f}, 1.0f);
  EXPECT_TRUE(m_field.RemoveItemsInClosedAreas());
  EXPECT_EQ(closedA->collected, 1u);
  EXPECT_EQ(closedB->collected, 1u);
  EXPECT_EQ(open->collected, 0u);
  // Marking released nothing, so the same three items are judged again, now against clear bits.
  closedA->collected = closedB->collected = 0;
  m_host.areaBits.assign(8, 0);
  EXPECT_FALSE(m_field.RemoveItemsInClosedAreas());
}

TEST(AreaCellBitsTest, WhichBitOfACell) {
  // Cell 1 owns bits 2 and 3 of the first word; cell 16 owns bits 32 and 33, which start the
  // second word.
  const u32 bits[2] = {0b10u << 2 /* cell 1 second bit */, 1u << 0 /* cell 16 first bit */};
  struct Case {
    i32 column, row;
    u32 which;
    bool set;
  };
  // Column 5, row 9 starts at bit 586, far past the 64 bits given, and reads as clear. Columns -1
  // and 32 are refused before any index is formed, so they cannot spill into a neighbouring row.
  const Case cases[] = {{1, 0, 0, false}, {1, 0, 1, true}, {1, 0, 2, true}, {16, 0, 0, true}, {16, 0, 1, false},
                        {0, 0, 2, false}, {5, 9, 2, false} /* beyond the array */, {-1, 0, 2, false},
                        {32, 0, 2, false}};
  for (const Case& c : cases)
    EXPECT_EQ(TestAreaCellBits(bits, c.column, c.row, c.which), c.set) << c.column << "," << c.row << " " << c.which;
}

// The side cases lie 200 units out, beyond the free circle of about 133, so the 45 degree half
// angle decides: 40 passes and 50 fails. At 100 units behind, the angle is not asked. In height,
// -400 + 500 is above the bottom at 0, while -520 + 500 is not.
TEST_F(FieldItemTest, PickupReachInTheDefaultMode) {
  m_host.gameMode = 0;
  m_host.button = true;
  struct Case {
    const char* name;
    S_FLOAT_VECTOR4 at;
    bool collected;
  };
  // Facing +z; range 400, angle 90.
  const Case cases[] = {
      {"ahead at r/2", {0.0f, 0.0f, 200.0f, 1.0f}, true},
      {"behind at r/2", {0.0f, 0.0f, -200.0f, 1.0f}, false},
      {"behind at r/4", {0.0f, 0.0f, -100.0f, 1.0f}, true},
      {"ahead beyond r", {0.0f, 0.0f, 420.0f, 1.0f}, false},
      {"50 degrees aside at r/2", {200.0f * std::sin(0.8727f), 0.0f, 200.0f * std::cos(0.8727f), 1.0f}, false},
      {"40 degrees aside at r/2", {200.0f * std::sin(0.6981f), 0.0f, 200.0f * std::cos(0.6981f), 1.0f}, true},
      {"400 above its bottom", {0.0f, -400.0f, 50.0f, 1.0f}, true},
      {"520 below the bottom", {0.0f, -520.0f, 50.0f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    CFieldEffectItem* p = SpawnPickupAged(c.at, 1.0f);
    ASSERT_NE(p, nullptr);
    // A collection turns the character, so each case has to restore the facing.
    m_chars[0].m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
    // TryCollectPickup only ever sets the reach bit; clearing it is the caller's part, done in a
    // frame by UpdatePickups.
    m_flags = 0;
    EXPECT_EQ(m_field.TryCollectPickup(0, &m_chars[0], p, &m_flags), c.collected) << c.name;
    // With the button held and the HUD open, being in reach and being collected are the same
    // outcome.
    EXPECT_EQ((m_flags & eBF_PICKUP_IN_REACH) != 0, c.collected) << c.name;
    if (c.collected) {
      EXPECT_EQ(m_field.GetPickedPickup(), p) << c.name;
      // A collected pickup is held rather than released in mode 0, so it must be let go to empty
      // the pool.
      m_field.ReleasePickedPickup();
    } else {
      m_units.ReleaseFieldEffectItem(p);
    }
    EXPECT_EQ(m_units.GetFieldEffectItemCount(), 0u) << c.name;
  }
}

TEST_F(FieldItemTest, DefaultModePickupNeedsTheButtonAndAnOpenHud) {
  m_host.gameMode = 0;
  // At 300 units the pickup is outside the free circle but inside the range, and the facing set
  // next points straight at it.
  CFieldEffectItem* p = SpawnPickupAged({300.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
  m_chars[0].m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(m_field.TryCollectPickup(0, &m_chars[0], p, &m_flags));
  EXPECT_NE(m_flags & eBF_PICKUP_IN_REACH, 0u);  // prompt shown
  m_host.button = true;
  m_host.hudForbids = true;
  EXPECT_FALSE(m_field.TryCollectPickup(0, &m_chars[0], p, &m_flags));
  // The refusal sound needs reach and the button; the first attempt, without the button, played
  // nothing.
  EXPECT_EQ(m_host.sounds, std::vector<u32>{CFieldItemField::kSeRefused});
  m_host.hudForbids = false;
  m_host.canPickUp = false;
  EXPECT_FALSE(m_field.TryCollectPickup(0, &m_chars[0], p, &m_flags));
  m_host.canPickUp = true;
  // Everything else now allows the pickup, so its age alone refuses it.
  p->age = 0.1f;
  EXPECT_FALSE(m_field.TryCollectPickup(0, &m_chars[0], p, &m_flags));
  p->age = 1.0f;

  // Collected: applied, held, the character turns to it.
  m_chars[0].m_facing = {0.0f, 0.0f, -1.0f, 0.0f};
  // The distance is 100 and the facing points away from the pickup, so only the free circle lets
  // this succeed.
  m_chars[0].m_position = {300.0f, 0.0f, -100.0f, 1.0f};  // behind it, within r/3
  ASSERT_TRUE(m_field.TryCollectPickup(0, &m_chars[0], p, &m_flags));
  ASSERT_EQ(m_host.pickups.size(), 1u);
  EXPECT_EQ(m_host.pickups[0].kind, 2u);
  EXPECT_EQ(m_host.pickups[0].amount, 9u);  // the value byte
  // The offset to the pickup is (0, 100), which turns the facing from -z to +z.
  EXPECT_NEAR(m_chars[0].m_facing.z, 1.0f, 1e-6f);
  // The record stays in the pool while the pickup is held.
  EXPECT_EQ(m_units.GetFieldEffectItemCount(), 1u);

  // The held pickup is not collected again by the pickup pass.
  m_field.UpdatePickups(0.0f, &m_chars[0], &m_flags);
  EXPECT_EQ(m_host.pickups.size(), 1u);
  m_field.ReleasePickedPickup();
  EXPECT_EQ(m_units.GetFieldEffectItemCount(), 0u);
  EXPECT_EQ(m_host.sounds.back(), CFieldItemField::kSePickedReleased);
  EXPECT_EQ(m_field.GetPickedPickup(), nullptr);
}

TEST_F(FieldItemTest, OtherModesCollectPickupsByWalkingIntoThem) {
  m_host.gameMode = 2;
  // The reach is 30 + 100 = 130, so 120 is near enough and 140 is not. With no delay both spawn
  // inside the first UpdatePickups.
  ASSERT_TRUE(m_field.QueuePickupSpawn(4, 6, {120.0f, 0.0f, 0.0f, 1.0f}, 0, 1, 0, 0));
  ASSERT_TRUE(m_field.QueuePickupSpawn(4, 6, {140.0f, 0.0f, 0.0f, 1.0f}, 0, 1, 0, 0));
  m_field.UpdatePickups(0.1f, &m_chars[0], &m_flags);  // too young yet
  EXPECT_EQ(m_units.GetFieldEffectItemCount(), 2u);
  m_field.UpdatePickups(0.5f, &m_chars[0], &m_flags);  // only the near one
  EXPECT_EQ(m_host.pickups.size(), 1u);
  EXPECT_EQ(m_units.GetFieldEffectItemCount(), 1u);
  // Outside mode 0 a collected pickup is released at once and never held.
  EXPECT_EQ(m_field.GetPickedPickup(), nullptr);
}

TEST_F(FieldItemTest, FullPickupPoolKeepsTheHeldPickup) {
  m_host.gameMode = 0;
  m_host.button = true;
  // Age 100 makes the held pickup the oldest in the pool, so eviction would choose it if it were
  // not skipped.
  CFieldEffectItem* held = SpawnPickupAged({0.0f, 0.0f, 10.0f, 1.0f}, 100.0f);
  ASSERT_TRUE(m_field.TryCollectPickup(0, &m_chars[0], held, &m_flags));
  // Fills the rest of the pool with ages 2, 3, 4 and so on, each different, so the oldest loose
  // pickup is unambiguous.
  for (u32 i = 1; i < CUnitManager::kFieldEffectItemCount; ++i) ASSERT_NE(SpawnPickupAged({}, 1.0f + i), nullptr);
  ASSERT_TRUE(m_field.SpawnPickup(3, 0, {}, 0, 0));
  EXPECT_EQ(m_field.GetPickedPickup(), held);
  EXPECT_EQ(held->kind, 2u);  // not evicted although the oldest
  // The highest loose age equals the pool's record count, so 64.0 must change along with that
  // count.
  for (CFieldEffectItem* p = m_units.GetFieldEffectItemHead(); p; p = p->next) EXPECT_NE(p->age, 64.0f);
}

// A battle world made over the fake host, with its item field.
class FieldItemWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be in place before the world is created, which is when its item field is made.
    g_BattleWorldServices.fieldItems = &host;
    ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
    w = g_pBattleWorld;
    ASSERT_NE(w->m_fieldItemField, nullptr);
  }
  void TearDown() override {
    // The character is a local of the test body and is already gone by now, so the world must not
    // keep its address.
    if (w) w->m_playerCharacters[0] = nullptr;
    DestroyBattleWorld();
    g_BattleWorldServices.fieldItems = nullptr;
  }
  test::CNoSetPieceHost setPieceHost;
  FakeFieldHost host;
  orgl::test::CTestHeap heap{u64{32} << 20};
  CBattleWorld* w = nullptr;
};

TEST_F(FieldItemWorld, TheWorldFrameSpawnsAndCollectsThroughItsField) {
  int aiStandIn = 0;
  CCharacter player;
  player.m_playerSlot = 0;
  player.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&aiStandIn);
  player.m_bodyCentre = {0.0f, 100.0f, 0.0f, 1.0f};
  player.m_height = 200.0f;
  player.m_bodyRadius = 30.0f;
  // A delay of 1 spawns on the second item pass that actually runs.
  ASSERT_TRUE(w->m_fieldItemField->QueueItemSpawn(3, {0.0f, 0.0f, 0.0f, 1.0f}, 1, 4, 1, 0));

  // No player character: no item pass, the request waits.
  w->UpdateCharacters(0.1f, 0.1f);
  // A delay does not count down while the pass is not running.
  EXPECT_EQ(w->m_fieldItemField->GetItemQueueCount(), 1u);
  w->m_playerCharacters[0] = &player;
  // The first frame ends the delay, the second spawns the item, and the remaining ones let it grow
  // old enough to be taken at the character's feet.
  for (int frame = 0; frame < 4; ++frame) w->UpdateCharacters(0.1f, 0.1f);
  ASSERT_EQ(host.items.size(), 1u);
  EXPECT_EQ(host.items[0].kind, 3u);
  EXPECT_EQ(host.items[0].amount, 4u);
  EXPECT_EQ(g_pUnitManager->GetFieldItemCount(), 0u);

  // Props follow their matrix in the same pass.
  orgl::S_FLOAT_MATRIX44 follow = orgl::kIdentityMatrix;
  // Row 3 of the matrix holds the translation, so this moves the prop to height 42.
  follow.m[3][1] = 42.0f;
  CPropModel* prop = g_pUnitManager->TakePropModel();
  ASSERT_NE(prop, nullptr);
  prop->Setup(5, &follow, 0, 1.0f);
  w->UpdateCharacters(0.1f, 0.1f);
  EXPECT_EQ(prop->world.m[3][1], 42.0f);

}

// A fallen character's drop: a field item after its delay, its tag the
// troop and its amount the rank; requests the world cannot place are
// refused before the queue, so the drops behind them still appear.
TEST_F(FieldItemWorld, DropRequestsBecomeFieldItemsAfterTheirDelayAndBadOnesNeverReachTheQueue) {
  CFieldItemField* field = w->m_fieldItemField;
  const S_FLOAT_VECTOR4 at{500.0f, 0.0f, -300.0f, 1.0f};
  // These values are never equal to or between real field positions, so the request has to be
  // refused by a check for finite numbers.
  const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
  struct Case {
    const char* name;
    u32 kind;
    S_FLOAT_VECTOR4 position;
    u32 delay;
  };
  for (const Case& c : {Case{"kind 18", 18, at, 0}, Case{"kind 10", 10, at, 0}, Case{"kind 13", 13, at, 0},
                        Case{"x not a number", 3, {nan, 0.0f, 0.0f, 1.0f}, 0},
                        Case{"z infinite", 3, {0.0f, 0.0f, inf, 1.0f}, 0},
                        Case{"a delay past the bound", 3, at, CBattleWorld::kDropDelayMax + 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(w->QueueDropRequest(c.kind, c.position, 7, 2, c.delay, 0));
    // Checked per case: a refused request must leave no node behind to hold up later drops.
    EXPECT_EQ(field->GetItemQueueCount(), 0u);
  }
  // Kind 12 refused, kind 17 behind it after two frames of delay.
  EXPECT_FALSE(w->QueueDropRequest(12, at, 7, 2, 0, 0));
  // Accepted although the kind 12 request came just before it, because that one never entered the
  // queue.
  ASSERT_TRUE(w->QueueDropRequest(17, at, 9, 3, 2, 0));
  for (int frame = 0; frame < 2; ++frame) {
    field->UpdateItemQueue();
    EXPECT_EQ(g_pUnitManager->GetFieldItemCount(), 0u) << "frame " << frame;
  }
  // Two passes took the delay from 2 to 0; this third one spawns.
  field->UpdateItemQueue();
  const CFieldItem* item = g_pUnitManager->GetFieldItemHead();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->type, 17u);
  EXPECT_EQ(item->tag, 9);
  EXPECT_EQ(item->amount, 3u);
  EXPECT_EQ(item->position.x, 500.0f);
  EXPECT_EQ(field->GetItemQueueCount(), 0u) << "the node went back";
  // A queue being worked and a full one refuse.
  field->SetBusy(true);
  EXPECT_FALSE(w->QueueDropRequest(1, at, 0, 0, 0, 0)) << "being worked";
  field->SetBusy(false);
  // The delay of 100 is of no effect here, as no pass runs; 32 requests fill the queue.
  for (u32 i = 0; i < CFieldItemField::kItemQueueCount; ++i) ASSERT_TRUE(w->QueueDropRequest(1, at, 0, 0, 100, 0));
  EXPECT_FALSE(w->QueueDropRequest(1, at, 0, 0, 0, 0)) << "full";
}

TEST_F(FieldItemWorld, RestoredFieldItemsAreQueuedInTheWorldAndARefusedOneIsHandedBack) {
  for (u32 i = 0; i < 2; ++i) {
    CFieldItem* item = g_pUnitManager->TakeFieldItem();
    ASSERT_NE(item, nullptr);
    // Type 3 sits at x 0 and type 4 at x 10, so the position can be checked from the type after
    // the restore.
    item->type = 3 + i;
    item->position = {10.0f * static_cast<f32>(i), 1.0f, -2.0f, 1.0f};
    item->side = 1;
  }
  u8 bytes[256] = {};
  const size_t written = w->SaveBattleCounters(bytes);
  ASSERT_GT(written, 12u);
  while (CFieldItem* item = g_pUnitManager->GetFieldItemHead()) g_pUnitManager->ReleaseFieldItem(item);

  // Starts with one entry, so an empty list afterwards proves that the restore cleared it.
  std::vector<SFieldItemSnapshot> left{SFieldItemSnapshot{}};
  ASSERT_TRUE(w->RestoreBattleCounters(std::span<const u8>(bytes, written), &left));
  EXPECT_TRUE(left.empty()) << "both queued";
  // Restoring only queues the items; records appear with the next UpdateItemQueue.
  EXPECT_EQ(w->m_fieldItemField->GetItemQueueCount(), 2u);
  w->m_fieldItemField->UpdateItemQueue();
  std::vector<u32> types;
  for (CFieldItem* item = g_pUnitManager->GetFieldItemHead(); item; item = item->next) {
    types.push_back(item->type);
    EXPECT_EQ(item->position.x, 10.0f * static_cast<f32>(item->type - 3));
    // Restored items carry no tag, so SetItemCollected cannot match them.
    EXPECT_EQ(item->tag, -1);
  }
  // The order in the list is not part of what is checked, so the types are sorted before
  // comparing.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<u32>{3, 4}));

  // With one place left in the queue the second item comes back.
  for (u32 i = 0; i + 1 < CFieldItemField::kItemQueueCount; ++i)
    ASSERT_TRUE(w->QueueFieldItem(1, {0.0f, 0.0f, 0.0f, 1.0f}, 0, 0, 100, 0));
  // 31 of 32 places are taken, so of the two saved items one is queued and the other comes back in
  // left, with the restore still reporting success.
  ASSERT_TRUE(w->RestoreBattleCounters(std::span<const u8>(bytes, written), &left));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(w->m_fieldItemField->GetItemQueueCount(), CFieldItemField::kItemQueueCount);
  EXPECT_FALSE(w->QueueFieldItem(1, {0.0f, 0.0f, 0.0f, 1.0f}, 0, 0, 0, 0)) << "full";
}

}  // namespace
