/*
 * Builds the records, motions and context that the execution-step tests act on, with the fixture
 * owning all the storage. SetUp fills the two record vectors and hands raw pointers into them to
 * the character's action and the tables, so neither vector may be resized afterwards. A test then
 * edits records through Rec and picks the action with Running.
 */
#pragma once
// A small action table and a live character with a model set, for the tests
// of the execution step, the action start and the gauge-2 upkeep.
#include <gtest/gtest.h>

#include <vector>

#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_execution.h"
#include "game/battle/model/chara_model_set.h"

namespace exec_test {

class ExecutionFixture : public ::testing::Test {
 protected:
  static constexpr u32 kOwnCount = 300;
  static constexpr u32 kSharedCount = 20;  // ids 1000-1019
  static constexpr f32 kDt = 1.0f / 60.0f;

  void SetUp() override {
    own.assign(kOwnCount, ActionRecord{});
    shared.assign(kSharedCount, ActionRecord{});
    for (u16 i = 0; i < kOwnCount; ++i) InitRecord(own[i], i);
    for (u16 i = 0; i < kSharedCount; ++i) InitRecord(shared[i], static_cast<u16>(1000 + i));
    // Lengths come out as 1, 2, 3 and 4, so a length tells which entry was read.
    for (u32 i = 0; i < 4; ++i) motions[i].length = 1.0f + static_cast<f32>(i);
    CCharaAction& a = c.m_action;
    a.actionTable = own.data();
    a.actionCount = kOwnCount;
    a.motionTable = motions;
    a.motionCount = 4;
    tables.sharedActionRecords = shared.data();
    tables.sharedActionCount = kSharedCount;
    tables.sharedMotionEntries = motions;
    tables.sharedMotionCount = 4;
    tables.stepSeconds = kDt;
    c.m_bodyVisual.modelSet = &set;
    c.m_stateA |= kCharaStateAVisible | kCharaStateAActive;
    c.m_movement.rootMotion = &root;
    ctx.tables = &tables;
    ctx.dt = kDt;
  }
  // The set is a fixture member, so the character lets go of it before either is destroyed.
  void TearDown() override { c.m_bodyVisual.modelSet = nullptr; }

  static void InitRecord(ActionRecord& r, u16 id) {
    r.id = id;
    r.nextActionId = 65535;
    r.playSpeed = 1.0f;
    r.turnRate = 3.0f;
    r.turnEndFrame = 100.0f;
    r.gravityScale = 1.0f;
    r.cameraEntryIndex = 65535;
  }
  // Rec(1003) gives shared[3]. There is no bounds check: ids 300-999 and those above 1019 have no
  // record.
  ActionRecord& Rec(u16 id) { return id >= 1000 ? shared[id - 1000] : own[id]; }

  // The running action is `current`; `next` (or none) is what the choice picked.
  void Running(u16 current, const ActionRecord* next = nullptr) {
    c.m_action.actionSlots[0].record = &Rec(current);
    c.m_action.nextAction = next;
    // A test that needs these three to differ must overwrite them after this call.
    ctx.currentAction = ctx.frameStartAction = ctx.phaseSourceAction = &Rec(current);
  }

  std::vector<ActionRecord> own;
  std::vector<ActionRecord> shared;
  MotionEntry motions[4] = {};
  ActionContext tables;
  CCharaModelSet set;
  CCharacter c;
  orgl::S_FLOAT_VECTOR4 root{0.0f, 0.0f, 0.0f, 0.0f};
  SActionExecContext ctx;
};

}  // namespace exec_test
