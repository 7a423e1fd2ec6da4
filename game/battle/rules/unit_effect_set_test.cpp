// Unit effect sets: grades, timed slots by frame steps, folding and the
// stored image.
#include "game/battle/rules/unit_effect_set.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"

namespace {

// Patches known effect records and skill curves into minimal game data, so the factors the tests
// expect can be worked out from the numbers in SetUp. The records go into the fake source first;
// the tables are loaded and set up from it last.
class UnitEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    AddMinimalGameData(env.source);
    std::vector<u8>& items = env.source.Get(7485);
    // Effect writes at fixed offsets inside this buffer, so it is grown before the first record
    // goes in.
    if (items.size() < CItemTable::kRandomSetOffset) items.resize(CItemTable::kRandomSetOffset);
    // id: value, duration, kind
    Effect(10, 20, 20, 2);
    Effect(11, 50, 30, 2);
    Effect(12, 30, 10, 3);
    Effect(13, 300, 10, 5);
    Effect(14, 2, 10, 6);
    Effect(15, -40, 10, 11);
    Effect(16, 15, 10, 4);
    // Fourteen effects with a kind each, from id 20 with kind 0 to id 33 with kind 13. That is one
    // more than the 13 slots, and no two of them can merge by kind.
    for (u32 id = 20; id < 34; ++id) Effect(id, 1, 5, static_cast<u8>(id - 20));  // kinds 0-13
    // Skill values: kind 24 from 10 (level 1) to 30 (level 20), kind 26 from 5 to 24.
    SkillCurve(24, 10, 30);
    SkillCurve(26, 5, 24);
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
  }
  // Records are 12 bytes apart, so id 10 starts 120 bytes past the description offset. Bytes other
  // than value, duration and kind stay as they were.
  void Effect(u32 id, i16 value, i16 duration, u8 kind) {
    std::vector<u8>& items = env.source.Get(7485);
    const u64 at = CItemTable::kDescriptionOffset + 12 * id;
    ::PutField<i16>(items, at, value);
    ::PutField<i16>(items, at + 2, duration);
    ::PutField<u8>(items, at + 8, kind);
  }
  // Curves are 8 bytes apart: kind 24 lands at 13164 + 192 = 13356 and kind 26 at 13372.
  void SkillCurve(u32 kind, u16 first, u16 top) {
    std::vector<u8>& charas = env.source.Get(7480);
    const u64 at = 13164 + 8 * kind;
    ::PutField<u16>(charas, at, first);
    ::PutField<u16>(charas, at + 2, top);
    ::PutField<u8>(charas, at + 4, 1);  // top level 20
  }
  CGameDataTestEnvironment env;
};

// The same word starts at 1 in a grade record, where it is the default grade, and at 0 in a timed
// set, where it is a mask of pending slots.
TEST_F(UnitEffects, ConstructionAndReset) {
  CUnitEffectBase grade;
  EXPECT_EQ(grade.wordA, 1u);
  EXPECT_EQ(grade.wordB, 0);
  CUnitEffectSet set;
  EXPECT_EQ(set.wordA, 0u);
  for (u32 i = 0; i < kUnitEffectSlots; ++i) EXPECT_FALSE(set.IsSlotActive(i));
  EXPECT_EQ(GetMaxSlotValueOfKind(&set, 2), 0);
}

// Effects 10 and 11 share kind 2, so the second add raises slot 0 from 20 to 30 seconds and takes
// no new slot. The id stays 10, hence a factor of 1 + 20/100 and not 1.5.
TEST_F(UnitEffects, SameKindLengthensTheSlotAndKeepsItsEffect) {
  CUnitEffectSet set;
  AddUnitEffectByTable(&set, 10, 0, false);
  AddUnitEffectByTable(&set, 11, 0, false);
  EXPECT_EQ(set.ids[0], 10);
  EXPECT_EQ(set.timers[0], 30.0f);
  EXPECT_FALSE(set.IsSlotActive(1));
  // A step of 0 seconds folds the changed set without using up time.
  UpdateUnitEffectSet(&set, 0.0f);
  EXPECT_FLOAT_EQ(set.rateA, 1.2f) << "effect 10's value still counts";
  // 5 + 2 = 7 seconds is below the 30 left, so the timer keeps its value.
  AddUnitEffect(&set, 10, 5, 2, false);
  EXPECT_EQ(set.timers[0], 30.0f) << "a shorter time never shortens";
}

TEST_F(UnitEffects, SlotsRunOutByFrameSteps) {
  CUnitEffectSet set;
  AddUnitEffect(&set, 12, 0, 0, false);
  // The timer is set by hand to a multiple of the step. 0.5 and 0.25 are exact in binary, so two
  // steps land on exactly 0 and the third goes below it.
  set.timers[0] = 0.5f;
  UpdateUnitEffectSet(&set, 0.25f);
  UpdateUnitEffectSet(&set, 0.25f);
  EXPECT_TRUE(set.IsSlotActive(0)) << "a timer at exactly 0 lasts one more update";
  EXPECT_FLOAT_EQ(set.rateB, 1.3f);
  UpdateUnitEffectSet(&set, 0.25f);
  EXPECT_FALSE(set.IsSlotActive(0));
  EXPECT_EQ(set.rateB, 1.0f);
  EXPECT_EQ(set.wordB, 0);
  EXPECT_EQ(set.dirty, 0);
}

// The four effects take slots 0 to 3 in the order added, which is why the pending bit is bit 1 and
// effect 16's time of 10 + 3 seconds is in timer 2.
TEST_F(UnitEffects, FoldingOfFactorsLevelFlagsAndMask) {
  CUnitEffectSet set;
  AddUnitEffectByTable(&set, 13, 0, false);
  AddUnitEffectByTable(&set, 14, 0, true);
  AddUnitEffectByTable(&set, 16, 3, false);
  AddUnitEffectByTable(&set, 15, 0, false);
  EXPECT_EQ(set.wordA, 1u << 1) << "only the pending add marks its slot";
  EXPECT_EQ(set.timers[2], 13.0f);
  UpdateUnitEffectSet(&set, 1.0f);
  EXPECT_EQ(set.levelValue, 255) << "value 300 is capped";
  // Effect 14 has value 2, and the flag bit is value + 1, so bit 3 is set.
  EXPECT_EQ(set.flagBits, 1u << 3);
  EXPECT_FLOAT_EQ(set.rateC, 1.15f);
  EXPECT_EQ(set.wordB, (1 << 5) | (1 << 6) | (1 << 4) | (1 << 11));
  EXPECT_EQ(GetMaxSlotValueOfKind(&set, 11), 0) << "negative values never beat 0";
  // This query reads the effect's own value, so it gives 300 where the folded level value stops at
  // 255.
  EXPECT_EQ(GetMaxSlotValueOfKind(&set, 5), 300);
  EXPECT_EQ(set.wordA, 1u << 1) << "the update leaves the pending bits";
}

TEST_F(UnitEffects, AFourteenthEffectFindsNoSlot) {
  CUnitEffectSet set;
  for (u32 id = 20; id < 33; ++id) AddUnitEffectByTable(&set, id, 0, false);
  for (u32 i = 0; i < kUnitEffectSlots; ++i) EXPECT_EQ(set.ids[i], 20 + i);
  // Kind 13 matches no held slot and none is free, so the add is dropped whole: its pending flag
  // must not reach the mask either.
  AddUnitEffectByTable(&set, 33, 0, true);
  AddUnitEffect(&set, 57, 10, 0, true);  // no such effect
  EXPECT_EQ(set.wordA, 0u);
  for (u32 i = 0; i < kUnitEffectSlots; ++i) EXPECT_NE(set.ids[i], 33);
  // No update runs in this test, so the adds themselves must have set the kind bits.
  EXPECT_EQ(set.wordB, (1 << 13) - 1) << "kind 13 never came in";
}

// At grade 3 only the priority flag differs between two cases, and the bonus goes from 4 to 8.
// Grade 12 is past the tables: it is stored, the factors turn neutral and the bonus keeps its old
// value.
TEST_F(UnitEffects, GradeFactorsAndBonus) {
  struct Case {
    u32 grade;
    bool priority;
    f32 weight;
    f32 a, b;
    i32 bonus;
  };
  const Case cases[] = {
      {0, false, 1.0f, 0.7f, 0.7f, -2}, {3, true, 1.0f, 1.5f, 2.0f, 4},  {3, false, 1.0f, 1.5f, 2.0f, 8},
      {9, false, 2.0f, 9.0f, 14.0f, 24}, {12, false, 2.0f, 1.0f, 1.0f, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grade);
    CUnitEffectBase grade;
    // Values no valid case expects: 99 must survive only for grade 12, and the third rate must
    // return to 1 for each grade.
    grade.wordB = 99;
    grade.rateC = 5.0f;
    SetUnitGradeFactors(&grade, c.grade, c.priority, c.weight);
    EXPECT_EQ(grade.wordA, c.grade);
    EXPECT_FLOAT_EQ(grade.rateA, c.a);
    EXPECT_FLOAT_EQ(grade.rateB, c.b);
    EXPECT_EQ(grade.rateC, 1.0f);
    EXPECT_EQ(grade.wordB, c.bonus);
    ResetUnitGrade(&grade);
    EXPECT_EQ(grade.wordA, 1u);
    EXPECT_EQ(grade.rateA, 1.0f);
  }
}

TEST_F(UnitEffects, StoredImageRoundTripsAndRefusesForeignIds) {
  CUnitEffectSet set;
  AddUnitEffectByTable(&set, 12, 0, true);
  AddUnitEffectByTable(&set, 13, 0, false);
  UpdateUnitEffectSet(&set, 1.0f);
  u8 stored[96];
  // The filler makes the header check mean something: byte 0 reads 0 only if the store wrote it,
  // as it would otherwise still be 0xEE.
  std::fill(std::begin(stored), std::end(stored), 0xEE);
  StoreUnitEffectSet(&set, stored);
  EXPECT_EQ(stored[0], 0) << "no header is stored";
  EXPECT_EQ(stored[80], 12);
  CUnitEffectSet back;
  LoadUnitEffectSet(&back, stored);
  EXPECT_EQ(back.wordA, set.wordA);
  EXPECT_EQ(back.wordB, set.wordB);
  EXPECT_EQ(back.rateB, set.rateB);
  EXPECT_EQ(back.timers[1], set.timers[1]);
  EXPECT_EQ(back.levelValue, set.levelValue);
  // Byte 80 is slot 0's id, so byte 82 is slot 2's. An id of 200 is past the table and must load
  // as an empty slot.
  stored[82] = 200;
  LoadUnitEffectSet(&back, stored);
  EXPECT_FALSE(back.IsSlotActive(2));
}

// SetUnitGrade clears the character's skill block and gives skills 24 and
// 26 by enemy level and grade, with the tier the table names.
TEST_F(UnitEffects, GradeSkillsByEnemyLevel) {
  struct Case {
    u32 enemyLevel, grade;
    u32 capacity, crisis;  // skill values given (0: none)
    u8 tier;               // 9: kept
  };
  const Case cases[] = {
      {65, 3, 10, 0, 1}, {45, 3, 10, 0, 9}, {85, 4, 12, 6, 4}, {20, 1, 0, 0, 9}, {25, 7, 11, 0, 1},
      {12, 12, 0, 0, 9},
  };
  // The enemy level is global state, so it is put back at the end. The loop uses EXPECT, which
  // carries on after a failure; an ASSERT would return before the restore.
  const SBattleGlobals saved = g_BattleGlobals;
  for (const Case& c : cases) {
    // Level and grade share one number in the trace: level 65 with grade 3 shows as 6503.
    SCOPED_TRACE(c.enemyLevel * 100 + c.grade);
    g_BattleGlobals.enemyLevel = c.enemyLevel;
    auto character = std::make_unique<CCharacter>();
    // Skill 40 and tier 9 are markers: the skill must go in every case, while the tier must stay
    // where the table names none.
    character->AddAbility(40, 7);
    character->m_hits.abilities.tier = 9;
    CUnitEffectBase grade;
    grade.wordB = 99;
    SetUnitGrade(&grade, c.grade, false, character.get(), 1.0f);
    const SAbilitySet& skills = character->m_hits.abilities;
    EXPECT_FALSE(skills.Has(40)) << "the block was cleared";
    EXPECT_EQ(skills.Has(24), c.capacity != 0);
    EXPECT_EQ(skills.Level(24), c.capacity);
    EXPECT_EQ(skills.Level(26), c.crisis);
    EXPECT_EQ(skills.tier, c.tier);
    EXPECT_EQ(grade.wordA, c.grade);
    if (c.grade > 9) {
      EXPECT_EQ(grade.wordB, 99) << "the bonus stays";
      EXPECT_EQ(grade.rateA, 1.0f);
      EXPECT_EQ(grade.rateB, 1.0f);
    }
  }
  g_BattleGlobals = saved;
}

// A troop record's stored set starts empty with neutral factors.
TEST_F(UnitEffects, AFreshTroopCarriesANeutralSet) {
  const CTroop troop;
  CUnitEffectSet set;
  // Zeroed first, so that a rate of 1 can only come from the troop's stored bytes and not from the
  // set's constructor.
  set.rateA = 0.0f;
  LoadUnitEffectSet(&set, troop.effectSet);
  EXPECT_EQ(set.rateA, 1.0f);
  EXPECT_EQ(set.rateB, 1.0f);
  EXPECT_EQ(set.rateC, 1.0f);
  for (u32 i = 0; i < kUnitEffectSlots; ++i) EXPECT_FALSE(set.IsSlotActive(i)) << i;
}

}  // namespace
