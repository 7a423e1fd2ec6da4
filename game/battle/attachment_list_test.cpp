/*
 * Checks the visual object pool, the attachment lists that draw chains from it, the record readers
 * and the wheel functions. The pool and list tests run inside a ScopedAttachmentWorld, which
 * creates the one global pool and installs a fake model table for the length of a test. List tests
 * describe classes in that table, call SetUp on a list and end with ReleaseAll. The record and
 * wheel tests need no world: they pass bytes or plain values in and compare the results.
 */
#include "game/battle/attachment_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/battle/attachment_test_support.h"
#include "game/battle/character.h"

namespace attachment_list_test {

// Fields other than slot and joint keep the defaults of AttachmentEntry.
AttachmentEntry Entry(i8 slot, i16 joint = 0) {
  AttachmentEntry e;
  e.slot = slot;
  e.joint = joint;
  return e;
}

TEST(VisualObjectPoolTest, ChainsComeFromTheFreeListInOrder) {
  ::test::ScopedAttachmentWorld world;
  CVisualObjectPool* pool = g_pVisualObjectPool;
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(CVisualObjectPool::Create(), pool);  // one pool
  CVisualObject* head = pool->FreeHead();
  // Counts outside 1 to kCount are refused with null, and a refusal must leave the free head and
  // the free count as they were.
  EXPECT_EQ(pool->TakeChain(0), nullptr);
  EXPECT_EQ(pool->TakeChain(CVisualObjectPool::kCount + 1), nullptr);
  EXPECT_EQ(pool->FreeHead(), head);
  EXPECT_EQ(pool->FreeCount(), CVisualObjectPool::kCount);
  CVisualObject* a = pool->TakeChain(3);
  ASSERT_EQ(a, &pool->At(0));
  // The chain is cut from the front of the free list: objects 0, 1 and 2 stay linked, the third
  // ends with null, and object 3 becomes the new head.
  EXPECT_EQ(a->next, &pool->At(1));
  EXPECT_EQ(a->next->next->next, nullptr);
  EXPECT_EQ(pool->FreeHead(), &pool->At(3));
  CVisualObject* b = pool->TakeChain(CVisualObjectPool::kCount - 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pool->TakeChain(1), nullptr);
  // Giving back the head returns the whole chain. The other kCount - 3 objects are still out, so
  // exactly 3 are free, and taking 3 again yields the same head.
  pool->GiveBack(a);
  EXPECT_EQ(pool->FreeCount(), 3u);
  EXPECT_EQ(pool->TakeChain(3), a);
}

class AttachmentListTest : public ::testing::Test {
 protected:
  ::test::ScopedAttachmentWorld m_world;
  // Declared after m_world, so it is destroyed first, while the pool and the table still exist.
  CCharacter m_chara;
};

TEST_F(AttachmentListTest, SetUpTakesOneObjectPerEntryAndFindsSlots) {
  m_world.table.entries[30] = {Entry(2), Entry(-1), Entry(5)};
  m_world.table.modelIds[{30, 1, 4}] = -1;  // entry 1 has no model in variant 4
  CAttachmentList list;
  ASSERT_TRUE(list.SetUp(&m_chara, 30, 4, 0x1234));
  EXPECT_EQ(list.objectCount, 3);
  EXPECT_EQ(list.flags, CAttachmentList::kFlagSetUp | CAttachmentList::kFlagShown);
  EXPECT_EQ(list.owner, &m_chara);
  EXPECT_EQ(list.modelParam, 0x1234u);
  EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount - 3);
  CVisualObject* slot2 = list.FindBySlot(2);
  ASSERT_NE(slot2, nullptr);
  // The fake table's default id is 1000 + class * 10 + entry, here 1000 + 30 * 10 + 0.
  EXPECT_EQ(slot2->modelId, 1300);
  EXPECT_EQ(slot2->ownerList, &list);
  // The object without a model has no entry: the search ends there.
  EXPECT_EQ(list.FindBySlot(5), nullptr);
  EXPECT_EQ(list.FindBySlot(7), nullptr);
  list.ReleaseAll();
  EXPECT_EQ(list.flags, 0u);
  EXPECT_EQ(list.objects, nullptr);
  EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount);
  // A returned object must not keep pointing at a list that may be gone before the object is taken
  // again.
  EXPECT_EQ(g_pVisualObjectPool->At(0).ownerList, nullptr);
}

TEST_F(AttachmentListTest, ExtraObjectsOfTheMountClasses) {
  m_world.table.entries[106] = {Entry(0)};
  m_world.table.entries[27] = {Entry(1), Entry(2)};
  struct Case {
    u16 type;
    u16 count;
  };
  // Class 106 has one entry, so type 3 gets one object. Type 27 adds two, matching the two entries
  // of class 27, and type 57 adds one.
  for (const Case& c : {Case{27, 3}, Case{57, 2}, Case{3, 1}}) {
    SCOPED_TRACE(c.type);
    m_chara.m_shot.characterType = c.type;
    CAttachmentList list;
    ASSERT_TRUE(list.SetUp(&m_chara, 106, 9, 0));
    EXPECT_EQ(list.objectCount, c.count);
    // Object 0 is the class's own entry in variant 0.
    EXPECT_EQ(list.objects->modelId, 1000 + 1060);
    if (c.type == 27) {
      // Slot 2 belongs to entry 1 of class 27, so its model is 1271.
      EXPECT_EQ(list.FindBySlot(2)->modelId, 1000 + 270 + 1);
    }
    list.ReleaseAll();
  }
}

TEST_F(AttachmentListTest, EmptyClassOrExhaustedPool) {
  CAttachmentList list;
  EXPECT_TRUE(list.SetUp(&m_chara, 77, 0, 0));  // no entries: nothing set up
  EXPECT_EQ(list.flags, 0u);
  m_world.table.entries[31] = {Entry(0), Entry(1)};
  // One object stays free while class 31 needs two: SetUp must fail as a whole and keep no partial
  // chain.
  CVisualObject* all = g_pVisualObjectPool->TakeChain(CVisualObjectPool::kCount - 1);
  EXPECT_FALSE(list.SetUp(&m_chara, 31, 0, 0));
  EXPECT_EQ(list.objects, nullptr);
  g_pVisualObjectPool->GiveBack(all);
  // 1310 is the default id of class 31, entry 0 (1000 + 31 * 10 + 0), so the first of the two
  // objects is the one left without a model.
  m_world.table.unloaded.insert(1310);
  ASSERT_TRUE(list.SetUp(&m_chara, 31, 65533, 0, true));
  EXPECT_EQ(list.flags, CAttachmentList::kFlagSetUp | CAttachmentList::kFlagSpecialVariant);  // hidden when new
  EXPECT_EQ(list.objects->modelId, -1);  // not loaded: stays in the chain without a model
  EXPECT_EQ(list.objectCount, 2);
  list.ReleaseAll();
}

TEST_F(AttachmentListTest, ShowHideAndAfterimageChain) {
  m_world.table.entries[30] = {Entry(0), Entry(1)};
  CAttachmentList list;
  ASSERT_TRUE(list.SetUp(&m_chara, 30, 0, 0));
  CCharaModelSet shown[2];
  CCharaModelSet copies[2];
  u32 i = 0;
  for (CVisualObject* o = list.objects; o; o = o->next, ++i) {
    // The starting flags differ from the values expected below, so each check on them proves that
    // a call changed them.
    shown[i].flags = 0x801;
    o->modelSet = &shown[i];
  }
  // The test takes the afterimage chain itself and hands it to the list, so 4 objects are now out
  // of the pool.
  list.afterimageObjects = g_pVisualObjectPool->TakeChain(2);
  i = 0;
  for (CVisualObject* o = list.afterimageObjects; o; o = o->next, ++i) {
    copies[i].flags = 0x1;
    o->modelSet = &copies[i];
  }
  list.SetShown(0);
  EXPECT_EQ(list.flags & CAttachmentList::kFlagShown, 0u);
  EXPECT_EQ(shown[0].flags, 0u);
  EXPECT_EQ(copies[1].flags, 0x8000u);  // detached, not given back
  EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount - 4);
  list.SetShown(1);
  EXPECT_NE(list.flags & CAttachmentList::kFlagShown, 0u);
  // Unlike SetShown(0), this gives the two afterimage objects back, leaving only the list's own 2
  // out.
  list.DropAfterimage(1);
  EXPECT_EQ(list.afterimageObjects, nullptr);
  EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount - 2);
  list.HideAll();
  EXPECT_EQ(shown[1].flags, 0x8000u);
  // The model sets are locals declared after list and so destroyed before it; releasing here
  // happens while the objects' modelSet pointers are still valid.
  list.ReleaseAll();
  EXPECT_EQ(g_pVisualObjectPool->FreeCount(), CVisualObjectPool::kCount);
}

TEST(AttachmentRecordTest, JointsOfOtherSlots) {
  struct Case {
    i16 joint;
    i32 slot;
    i32 reduced;
  };
  // Joints below 64 are the body's own and report slot -1. Above that, each slot covers 64 joints:
  // 130 - 64 = 66 gives slot 66 / 64 = 1 and joint 66 % 64 = 2.
  for (const Case& c : {Case{6, -1, 6}, Case{63, -1, 63}, Case{64, 0, 0}, Case{70, 0, 6}, Case{130, 1, 2}}) {
    SCOPED_TRACE(c.joint);
    const AttachmentJoint j = ResolveAttachmentJoint(c.joint);
    EXPECT_EQ(j.slot, c.slot);
    EXPECT_EQ(j.joint, c.reduced);
  }
}

TEST(AttachmentRecordTest, EntryAndOverrideRecords) {
  u8 entry[32] = {};
  const u16 key = 0x0102;
  const i16 joint = 70;
  const f32 alpha = 0.5f;
  // memcpy places each field at its byte offset without relying on the buffer's alignment: key at
  // 0, joint at 4, alpha at 12.
  std::memcpy(entry, &key, 2);
  entry[2] = 3;
  entry[3] = 1;
  std::memcpy(entry + 4, &joint, 2);
  std::memcpy(entry + 12, &alpha, 4);
  entry[16] = AttachmentEntry::kFlagStandsInForBody;
  const auto e = ReadAttachmentEntry(entry);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->key, key);
  EXPECT_EQ(e->slot, 3);
  EXPECT_EQ(e->joint, 70);
  EXPECT_EQ(e->alpha, 0.5f);
  // A record is 32 bytes; one byte less gives no entry rather than a partly read one.
  EXPECT_FALSE(ReadAttachmentEntry(std::span<const u8>(entry, 31)).has_value());

  // A table claiming three overrides that holds two.
  std::vector<u8> table(16 + 2 * 16, 0);
  const u32 count = 3;
  std::memcpy(table.data(), &count, 4);
  // Records are 16 bytes each behind a 16-byte header: key at 0, state at 2, channel at 3, joint
  // at 6.
  auto put = [&](u32 i, u16 k, i8 state, u8 channel, u16 j) {
    u8* at = table.data() + 16 + 16 * i;
    std::memcpy(at, &k, 2);
    at[2] = static_cast<u8>(state);
    at[3] = channel;
    std::memcpy(at + 6, &j, 2);
  };
  put(0, key, 2, 1, 11);
  put(1, key, 3, 1, 12);
  // Both records share key and channel, so the state alone selects the second one.
  EXPECT_EQ(FindAttachmentOverride(table, key, 1, 3)->joint, 12);
  EXPECT_FALSE(FindAttachmentOverride(table, key, 0, 3).has_value());
  // Without a match the search must stop after the 48 bytes present, although the count announces
  // a third record.
  EXPECT_FALSE(FindAttachmentOverride(table, key, 1, 4).has_value());
  EXPECT_FALSE(FindAttachmentOverride(std::span<const u8>(table.data(), 8), key, 1, 3).has_value());
}


// The wheel turns with the player's speed (or its travel from the base
// position, at most its run speed), a driven wheel only in motion modes 35
// and 36 by its stat speed; never in action 0; it wraps to 0 at 360.
TEST(WheelSpinTest, TheWheelAngleFollowsTheTravelAndWrapsAtAFullTurn) {
  // Travel is divided by kC and multiplied by 360, so kC is the distance of one full turn.
  constexpr f32 kC = 31.415928f, t = 0.5f;
  struct SCase {
    const char* name;
    SWheelTravel travel;
    f32 start, expected;
  };
  SWheelTravel player;
  player.player = true;
  player.horizontalSpeed = 2.0f;
  SWheelTravel drifting = player;
  drifting.horizontalSpeed = 0.0f;
  drifting.distance = 4.0f;
  drifting.moveSpeed = 10.0f;
  SWheelTravel slow = drifting;
  slow.moveSpeed = 1.0f;
  // Keeps the player's speed of 2, so only the record with action 0 can hold the wheel still.
  SWheelTravel idle = player;
  idle.hasRecord = true;
  idle.actionId = 0;
  SWheelTravel driven;
  driven.hasRecord = true;
  driven.actionId = 7;
  driven.motionMode = 35;
  driven.statMoveSpeed = 0.1f;
  driven.statusSpeedFactor = 0.5f;
  SWheelTravel walking = driven;
  walking.motionMode = 1;
  // The travel cases use min(4, 10) = 4 and min(4, 1) = 1, giving about 22.9 and 5.7 degrees. The
  // last case adds about 17.2 to 350 and must land on 0, not on the excess of 7.2.
  const SCase cases[] = {
      {"player's speed", player, 10.0f, 10.0f + 2.0f * 360.0f * t / kC * 1.5f},
      {"travel from the base", drifting, 0.0f, 4.0f * t * 360.0f / kC},
      {"at most the run speed", slow, 0.0f, 1.0f * 360.0f * t / kC},
      {"action 0 stands", idle, 10.0f, 10.0f},
      {"driven in mode 35", driven, 0.0f, 0.1f * 0.5f * (t * 60.0f) * t * 360.0f / kC * 2.0f},
      {"driven in another mode", walking, 10.0f, 10.0f},
      {"a full turn wraps", player, 350.0f, 0.0f},
  };
  for (const SCase& k : cases) EXPECT_NEAR(SpinWheel(k.start, k.travel, t), k.expected, 1e-3f) << k.name;
}

// Rows 0 and 1 turn about the axis across the facing; row 2 stays.
TEST(WheelSpinTest, TheWheelsRowsTurnAboutTheAxleAcrossTheFacing) {
  orgl::S_FLOAT_MATRIX44 wheel = orgl::kIdentityMatrix;
  TurnWheelRows(&wheel, 90.0f, {0.0f, 0.0f, 1.0f, 0.0f});
  // Facing +z: the axle is x, so the y row turns into z.
  EXPECT_NEAR(wheel.m[0][0], 1.0f, 1e-5f);
  // fabs accepts either sense of rotation: the test fixes the axle, not the direction of the turn.
  EXPECT_NEAR(std::fabs(wheel.m[1][2]), 1.0f, 1e-5f);
  EXPECT_NEAR(wheel.m[1][1], 0.0f, 1e-5f);
  EXPECT_EQ(wheel.m[2][2], 1.0f) << "row 2 is not turned";
  orgl::S_FLOAT_MATRIX44 sideways = orgl::kIdentityMatrix;
  TurnWheelRows(&sideways, 90.0f, {1.0f, 0.0f, 0.0f, 0.0f});
  // Facing +x: the axle is z, so the x row turns into y.
  EXPECT_NEAR(std::fabs(sideways.m[0][1]), 1.0f, 1e-5f);
  EXPECT_NEAR(sideways.m[0][0], 0.0f, 1e-5f);
  orgl::S_FLOAT_MATRIX44 still = orgl::kIdentityMatrix;
  TurnWheelRows(&still, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(still.m[1][1], 1.0f, 1e-5f) << "no facing counts as +z, no angle no turn";
}

}  // namespace attachment_list_test
