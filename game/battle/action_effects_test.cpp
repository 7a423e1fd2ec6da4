/*
 * Exercises the effects that a character's action starts, by packing a few hand-written records
 * into a table, updating the character's effect set at chosen frames and then looking at its
 * slots, its fading list and the live effect instances. The fixture holds one character in a state
 * where effects do start, and each fixture test changes one or more of those conditions. Run sets
 * the action time outright rather than advancing it, so a test can jump between frames while slots
 * and handles carry over from one call to the next. The last test needs no manager and checks only
 * how weapon, element and character state change effect ids.
 */
#include "game/battle/action_effects.h"
#include "game/battle/action_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/battle/chara_effect.h"
#include "game/battle/character.h"
#include "game/effect/effect_manager_test_support.h"
#include "tools/fixtures/effect_archive.h"

namespace {

// Each record carries number 1, the number of the fixture's single object file, so ids such as 40
// or 508 need no effect data of their own.
std::vector<talv::fixtures::EffectRecordFixture> ActFxRecords() {
  std::vector<talv::fixtures::EffectRecordFixture> r(1000);
  for (auto& e : r) e.number = 1;
  return r;
}

// Zero in fadeFrames or translateY means the part is left out, so a part holding an explicit zero
// cannot be packed. A joint of -1 places the effect in the world instead of on a bone.
struct ActRecordSpec {
  u16 key;
  u16 effect;
  i16 joint;
  i16 start;
  i16 end;
  u32 flags = 0;
  u16 fadeFrames = 0;    // part 6 when non-zero
  f32 translateY = 0.0f;  // part 3 when non-zero
};

// Packs records the way the table loader does: the header, then the parts
// that differ from their defaults.
struct PackedActTable {
  explicit PackedActTable(const std::vector<ActRecordSpec>& records) {
    for (const ActRecordSpec& r : records) {
      // The index holds the position of the header among the entries, not the record's number:
      // when the first record carries part 3, the second record's header is at 2.
      index.push_back(static_cast<u16>(entries.size()));
      EffectParamHeader h{};
      h.presentMask = 1;
      if (r.translateY != 0.0f) h.presentMask |= 1u << 3;
      if (r.fadeFrames) h.presentMask |= 1u << 6;
      h.slotKey = r.key;
      h.effectId = r.effect;
      h.jointId = r.joint;
      h.startFrame = r.start;
      h.endFrame = r.end;
      h.flags = r.flags;
      entries.push_back(h);
      // Parts follow their header in ascending order, matching the mask bits set above; swapping
      // the two blocks would make part 6 be read as part 3.
      if (r.translateY != 0.0f) {
        const f32 part3[4] = {0.0f, r.translateY, 0.0f, -1.0f};
        entries.push_back(AsEntry(part3));
      }
      if (r.fadeFrames) {
        u8 part6[16];
        const f32 params[3] = {-1.0f, -1.0f, -1.0f};
        std::memcpy(part6, params, 12);
        const u16 spare = 0;
        std::memcpy(part6 + 12, &spare, 2);
        std::memcpy(part6 + 14, &r.fadeFrames, 2);
        entries.push_back(AsEntry(part6));
      }
    }
    // The pointers are taken after the last push_back, since growth moves the vectors' storage.
    // They point into this object's own vectors, so the table is valid only while this object
    // lives.
    table = {index.data(), static_cast<u32>(index.size()), entries.data(), static_cast<u32>(entries.size())};
  }
  // Reads a whole header's worth of bytes, so the part passed in must be at least that large.
  static EffectParamHeader AsEntry(const void* bytes) {
    EffectParamHeader e;
    std::memcpy(&e, bytes, sizeof e);
    return e;
  }
  std::vector<u16> index;
  std::vector<EffectParamHeader> entries;
  ActionEffectTable table;
};

class ActionEffectsTest : public ::testing::Test {
 protected:
  ActionEffectsTest() {
    for (u32 b = 0; b < CCharacter::kBoneCount; ++b) {
      bones[b] = orgl::kIdentityMatrix;
      // Each bone gets its own number as x translation, so no two matrices are equal.
      bones[b].m[3][0] = static_cast<f32>(b);
    }
    c.SetBoneBuffer(bones, CCharacter::kBoneCount);
    c.m_kindFlags = kCharaKindPlayer | kCharaKindControlled;
    action.id = 5;
    c.m_action.actionSlots[0].record = &action;
    inputs.gameMode = 1;
    // The globals outlive a single test, so flags left by an earlier one are cleared here.
    g_BattleGlobals.flags = 0;
  }
  void Run(const PackedActTable& t, f32 frame) {
    c.m_actionEffects.characterTable = &t.table;
    inputs.actionFirstEffectRecord = 0;
    inputs.actionEffectRecordCount = t.table.recordCount;
    // Frames become seconds at 60 per second: frame 10 is about 0.167 s. The step given to Update
    // stays one frame however far the time jumps.
    inputs.actionTime = frame / 60.0f;
    c.m_actionEffects.Update(&c, &state, 1.0f / 60, inputs);
  }
  bool Alive(EffectHandle h) { return IsEffectAlive(f.manager, h) != 0; }
  EffectInstance* Instance(EffectHandle h) { return f.controller->GetValidInstance(h); }
  // Counts only effects still held by a slot; one that has moved to the fading list is alive but
  // not counted.
  u32 LiveSlots() {
    u32 n = 0;
    for (const ActionEffectSlot& s : c.m_actionEffects.slots) n += Alive(s.main) ? 1 : 0;
    return n;
  }

  // Declared first, so the effect manager is built before the character and destroyed after it.
  test::CEffectManagerFixture f{{{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(1400, 0),
                                ActFxRecords()};
  orgl::S_FLOAT_MATRIX44 bones[CCharacter::kBoneCount];
  ActionRecord action{};
  CCharacter c;
  CCharaEffectState state;
  CharaEffectInputs inputs;
};

// The start frame is inclusive and the end frame exclusive: a range of 10 to 20 runs at 10 and is
// over at 20.
TEST_F(ActionEffectsTest, EffectRunsFromItsStartFrameToItsEndFrameAtItsJoint) {
  ASSERT_TRUE(f.ok);
  const PackedActTable t({{1, 40, 7, 10, 20, 0, 0, 5.0f}, {2, 41, 7, 10, 10}, {3, 42, 7, 12, 8}});
  Run(t, 9.0f);
  EXPECT_EQ(LiveSlots(), 0u);
  Run(t, 10.0f);
  ASSERT_EQ(LiveSlots(), 1u);  // the empty and the reversed ranges never start
  const ActionEffectSlot& s = c.m_actionEffects.slots[kActionEffectSlots - 1];  // the last free slot
  ASSERT_TRUE(Alive(s.main));
  EXPECT_EQ(s.key, 1u);
  EXPECT_EQ(Instance(s.main)->matrixSource, &bones[7]);
  EXPECT_FLOAT_EQ(Instance(s.main)->local.m[3][1], 5.0f);
  // The handle is copied because s refers to the slot itself, which the next Run empties.
  const EffectHandle h = s.main;
  Run(t, 20.0f);
  EXPECT_EQ(LiveSlots(), 0u);
  EXPECT_EQ(c.m_actionEffects.fading[0].serial, h.serial);  // ending through the fading list
  EXPECT_TRUE(Alive(h));
}

// At frame 6 both ranges are open, but the second record has to wait because the first holds the
// slot of key 4.
TEST_F(ActionEffectsTest, RecordsOfOneKeyShareTheirSlotOneAfterTheOther) {
  ASSERT_TRUE(f.ok);
  const PackedActTable t({{4, 40, 7, 0, 10}, {4, 41, 7, 5, 30}});
  Run(t, 6.0f);
  EXPECT_EQ(LiveSlots(), 1u);
  const EffectHandle first = c.m_actionEffects.slots[kActionEffectSlots - 1].main;
  Run(t, 10.0f);  // the first ends, then the second takes the slot
  ASSERT_EQ(LiveSlots(), 1u);
  EXPECT_NE(c.m_actionEffects.slots[kActionEffectSlots - 1].main.serial, first.serial);
  EXPECT_EQ(c.m_actionEffects.fading[0].serial, first.serial);
}

TEST_F(ActionEffectsTest, ActionChangeFadesReleasesOrLetsItEnd) {
  ASSERT_TRUE(f.ok);
  const PackedActTable t({{1, 40, 7, 0, 100}, {2, 41, 7, 0, 100, kActionEffectReleaseOnChange},
                          {3, 42, 7, 0, 100, 0, 30}});
  Run(t, 1.0f);
  ASSERT_EQ(LiveSlots(), 3u);
  EffectHandle byKey[4] = {};
  // Free slots carry key 65535, so the bound skips them and keeps the index inside byKey.
  for (const ActionEffectSlot& s : c.m_actionEffects.slots)
    if (s.key < 4) byKey[s.key] = s.main;
  ActionRecord other{};
  other.id = 6;
  c.m_action.actionSlots[0].record = &other;
  // The new action has no records, so nothing refills the slots. Update is called directly because
  // Run would restore the record count.
  inputs.actionEffectRecordCount = 0;
  inputs.actionTime = 0.0f;
  c.m_actionEffects.Update(&c, &state, 1.0f / 60, inputs);
  f.Frame();
  EXPECT_EQ(LiveSlots(), 0u);
  EXPECT_TRUE(Alive(byKey[1]));
  EXPECT_EQ(c.m_actionEffects.fading[0].serial, byKey[1].serial);
  EXPECT_FALSE(Alive(byKey[2]));  // released at once
  ASSERT_TRUE(Alive(byKey[3]));
  // 30 fade frames at 60 per second give 0.5 s. The fading effect has also let go of its bone,
  // hence the null matrix source.
  EXPECT_FLOAT_EQ(Instance(byKey[3])->fadeTime, 0.5f);
  EXPECT_EQ(Instance(byKey[3])->matrixSource, nullptr);
}

// Records claim slots in table order, so with 25 different keys it is the last one, key 24, that
// finds none. Key 0 is an ordinary key; 65535 marks a free slot.
TEST_F(ActionEffectsTest, NoSlotLeftStartsNothing) {
  ASSERT_TRUE(f.ok);
  std::vector<ActRecordSpec> records;
  for (u16 k = 0; k < 25; ++k) records.push_back({k, 40, 7, 0, 100});
  const PackedActTable t(records);
  Run(t, 1.0f);
  EXPECT_EQ(LiveSlots(), kActionEffectSlots);
  for (const ActionEffectSlot& s : c.m_actionEffects.slots) EXPECT_NE(s.key, 24u);
  c.m_actionEffects.StopAll();
  f.Frame();
  EXPECT_EQ(LiveSlots(), 0u);
  for (const ActionEffectSlot& s : c.m_actionEffects.slots) EXPECT_EQ(s.key, 65535u);
}

TEST_F(ActionEffectsTest, WorldPlacedEffectTakesTheModelsMatrix) {
  ASSERT_TRUE(f.ok);
  const PackedActTable t({{1, 40, -1, 0, 100, 0, 0, 5.0f}});
  // Set before the run, because the effect keeps no matrix source and takes its world matrix at
  // the start: y 5 comes from the record and z 30 from bone 0.
  bones[0].m[3][2] = 30.0f;
  Run(t, 1.0f);
  const ActionEffectSlot& s = c.m_actionEffects.slots[kActionEffectSlots - 1];
  ASSERT_TRUE(Alive(s.main));
  EXPECT_EQ(Instance(s.main)->matrixSource, nullptr);
  EXPECT_FLOAT_EQ(Instance(s.main)->world.m[3][1], 5.0f);
  EXPECT_FLOAT_EQ(Instance(s.main)->world.m[3][2], 30.0f);
}

// A refused update does not use the record up: the same record at the same frame starts once the
// conditions allow it.
TEST_F(ActionEffectsTest, NothingOutsideBattleModesOrForOtherPlayersOnline) {
  ASSERT_TRUE(f.ok);
  const PackedActTable t({{1, 40, 7, 0, 100}});
  inputs.gameMode = 0;
  Run(t, 1.0f);
  EXPECT_EQ(LiveSlots(), 0u);
  inputs.gameMode = 1;
  inputs.hasUnitRecord = true;
  inputs.unitFlagByte = 0;
  Run(t, 1.0f);
  EXPECT_EQ(LiveSlots(), 0u);
  inputs.unitFlagByte = 1;
  c.m_playerSlot = 0;
  Run(t, 1.0f);
  EXPECT_EQ(LiveSlots(), 1u);
}

TEST_F(ActionEffectsTest, WeaponIdWithoutABaseStartsNothing) {
  ASSERT_TRUE(f.ok);
  const PackedActTable t({{1, 508, 7, 0, 100}});
  inputs.weaponType = 3;
  Run(t, 1.0f);
  EXPECT_EQ(LiveSlots(), 0u);
  inputs.weaponType = 2;
  Run(t, 1.0f);
  EXPECT_EQ(LiveSlots(), 1u);
}

TEST_F(ActionEffectsTest, TheEffectComponentRunsTheSetForPlayersOnly) {
  ASSERT_TRUE(f.ok);
  CCharaModelSet model;
  model.flags = 1;
  // The component is given its joint matrices through the model's pose, so the model needs them
  // before the update.
  model.poseView.previousJointMatrices = bones;
  c.m_bodyVisual.modelSet = &model;
  c.m_stateA = kCharaStateAVisible | kCharaStateAActive;
  const PackedActTable t({{1, 40, 7, 0, 100}});
  c.m_actionEffects.Bind(&t.table, nullptr);
  inputs.actionEffectRecordCount = 1;
  inputs.actionTime = 1.0f / 60;
  UpdateEffectComponent(&c, &state, 1.0f / 60, inputs);
  EXPECT_EQ(LiveSlots(), 1u);
  // Empties the slots, so that the second count shows only what the update without player flags
  // starts.
  c.m_actionEffects.StopAll();
  c.m_kindFlags = 0;
  UpdateEffectComponent(&c, &state, 1.0f / 60, inputs);
  EXPECT_EQ(LiveSlots(), 0u);
}

TEST(ActionEffectIds, WeaponAndElementRemapping) {
  EXPECT_EQ(RemapWeaponEffectId(508, 3), 65535u);
  // An id from the weapon range keeps its offset from 500: with weapon type 4, 503 becomes 527 + 3
  // = 530, and 502 becomes 529 in the cases below. 509 lies past the range and stays as it is.
  EXPECT_EQ(RemapWeaponEffectId(503, 4), 530u);
  EXPECT_EQ(RemapWeaponEffectId(509, 4), 509u);
  EXPECT_EQ(RemapWeaponEffectId(500, 16), 500u);
  EXPECT_EQ(GetWeaponEffectId(12, 0), 558u);
  EXPECT_EQ(GetWeaponEffectId(8, 2), 538u);
  EXPECT_EQ(GetWeaponEffectId(7, 0), 65535u);
  EXPECT_EQ(GetWeaponEffectId(0, 9), 65535u);

  CCharacter c;
  CharaEffectInputs in;
  // The id is changed in place, while the return value is a second effect to start along with it,
  // or -1 for none. An expected id of -1 means that nothing starts.
  struct Case {
    i32 id;
    u8 element;
    u32 weapon;
    i32 expected;
    i32 second;
  };
  const Case cases[] = {
      {16, 1, 0, 23, 24}, {21, 4, 0, 29, 30}, {17, 5, 0, 32, -1}, {18, 6, 0, 31, -1}, {18, 0, 0, 18, -1},
      {33, 2, 0, 39, -1}, {56, 5, 0, 74, -1}, {54, 6, 0, 69, -1}, {508, 0, 3, -1, -1}, {502, 0, 4, 529, -1},
      {325, 0, 10, 328, -1}, {331, 0, 10, 333, -1}, {331, 0, 9, 331, -1},
  };
  for (const Case& k : cases) {
    in.weaponElement = k.element;
    in.weaponType = k.weapon;
    i32 id = k.id;
    EXPECT_EQ(RemapActionEffectId(&id, c, in), k.second) << k.id;
    EXPECT_EQ(id, k.expected) << k.id;
  }
  // Held combo: ids 16-21 become 22; a player without an open level gate loses its element.
  c.m_stats.flags = kCharaStatsLevelled;
  c.m_kindFlags = kCharaKindPlayer;
  in.weaponElement = 2;
  i32 id = 16;
  EXPECT_EQ(RemapActionEffectId(&id, c, in), -1);
  EXPECT_EQ(id, 22);
  id = 33;
  RemapActionEffectId(&id, c, in);
  EXPECT_EQ(id, 33);
  // id is still 33, as the closed gate left it, so the same input now takes element 2 and becomes
  // 39.
  in.levelGateOpen = true;
  RemapActionEffectId(&id, c, in);
  EXPECT_EQ(id, 39);
  c.m_spawnRecord.type = 30;
  id = 963;
  RemapActionEffectId(&id, c, in);
  EXPECT_EQ(id, -1);
}

}  // namespace
