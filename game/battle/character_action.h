#pragma once
// The character's action component: its action tables, the two action
// slots of the running action and the requests and words the action code
// reads.
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
struct ActionRecord;
struct MotionEntry;
struct ActionTransition;

// One of the two slots of the running action.
struct ActionSlot {
  const ActionRecord* record = nullptr;             // the running action
  const ActionRecord* nextRecord = nullptr;         // what the execution step switches to
  const ActionTransition* pendingTransition = nullptr;  // matched, waiting for its window
  f32 blendTime = 0.0f;
  u16 blendFlag = 0;
  u16 restartFlag = 0;  // 1: follow-up blends out of the running motion; 2: that blend runs
};

// The character's action component.
class CCharaAction {
 public:
  // The placement request.
  orgl::S_FLOAT_VECTOR4 placementPoint{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 placementDirection{0.0f, 0.0f, 0.0f, 0.0f};

  // The action asked for next.
  void RequestAction(const ActionRecord* record, u16 id, u16 option) {
    requestedRecord = record;
    previousPendingId = pendingId;
    pendingId = id;
    optionWord = option;
  }
  const ActionRecord* requestedRecord = nullptr;
  u16 pendingId = 65535;
  u16 previousPendingId = 65535;
  u16 optionWord = 0;
  // Where the lock or engaged target stands, seen from the character.
  orgl::S_FLOAT_VECTOR4 targetDirection{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 targetPosition{0.0f, 0.0f, 0.0f, 1.0f};

  // Action records and motion entries of the character (action tables).
  const ActionRecord* actionTable = nullptr;  // ids 0-899
  u32 actionCount = 0;
  const ActionRecord* actionTableAlt = nullptr;  // borrowed, while state A bit 36
  u32 actionCountAlt = 0;
  const ActionRecord* actionTable900 = nullptr;  // ids 900-999
  u32 actionCount900 = 0;
  const MotionEntry* motionTable = nullptr;
  u32 motionCount = 0;
  const MotionEntry* motionTable900 = nullptr;
  u32 motionCount900 = 0;
  const MotionEntry* motionTableAlt = nullptr;
  u32 motionCountAlt = 0;
  const void* actionTableOwner = nullptr;  // character whose tables are borrowed
  // The record picked this frame, installed by the execution step.
  const ActionRecord* nextAction = nullptr;
  const ActionTransition* nextTransition = nullptr;
  const ActionTransition* matchedTransition = nullptr;  // the transition test's pick
  ActionSlot actionSlots[2];
  u32 currentActionSlot = 0;  // always 0
  f32 actionSpeed = 1.0f;
  f32 actionFreezeTimer = 0.0f;  // while > 0 action time stands still
  u16 nextActionOverride = 0;    // replaces follow-ups; 10000 = latched
  u16 forcedActionId = 65535;
  u32 actionControlFlags = 0;  // bit 10: starts refused while no forced action
  // What the conditional id lists test.
  u16 variantId = 0;
  u16 bonusLevel = 0;
  u16 bonusLevel2 = 0;
  u16 characterType = 0;
  // Charges: thresholds (first L1, L2, second L1, L2, first L3, second L3),
  // the two current charges and the buttons feeding each.
  f32 chargeLevels[6] = {};
  f32 chargeAmount[2] = {};
  u16 chargeButtons[2] = {};
  // Words transitions compare against.
  u16 actionWordA = 65535;
  u16 actionWordB = 65535;
  u16 actionBits = 0;
  CCharacter* actionTarget = nullptr;  // the grab or duel target
  u8 mountNumber = 15;                 // 15: not mounted
  i32 motionLoopStart[2] = {};  // loop counts of channels 0 and 1 at the frame's start
  // The running action.
  const ActionRecord* CurrentAction() const { return actionSlots[currentActionSlot].record; }
};
