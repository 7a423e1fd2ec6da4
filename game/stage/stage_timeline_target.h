#pragma once
// The stage's own target of its event timelines: the objects of the active
// object set (a group's objects are those whose group id is the entry's
// target byte), the battle's stage map points, the stage's flag words and,
// through the stage world target, the battle world's list.
#include "game/stage/stage_timelines.h"

class CStage;
class CStageObjectSet;

// What the stage sets in the battle world: the countdowns of the world's
// list (timeline action 13) and its three-phase transition with the vector
// slots of up to three groups (the stage's world table). The battle
// installs it; without it those do nothing.
class IStageWorldTarget {
 public:
  virtual ~IStageWorldTarget() = default;
  virtual void SetListCountdown(bool on) = 0;
  // Phase ends a, a + b, a + b + c frames.
  virtual void StartTransition(u32 a, u32 b, u32 c) = 0;
  virtual void SetTransitionVectors(u32 group, const orgl::S_FLOAT_VECTOR4 (&vectors)[4]) = 0;
};
void SetStageWorldTarget(IStageWorldTarget* target);
IStageWorldTarget* GetStageWorldTarget();

class CStageTimelineTarget final : public IStageTimelineTarget {
 public:
  explicit CStageTimelineTarget(CStage* stage) : m_stage(stage) {}

  void SetGroupDrawn(u8 group, u32 value) override;
  void SetGroupRecordBit1(u8 group, u32 value) override;
  void SetGroupShown(u8 group, u32 value) override;
  void OffsetGroupHeight(u8 group, f32 offset) override;
  void SetPointPassage(i16 value, u8 match, u8 side, u32 state) override;
  void AnimateGroup(u8 group, bool reverse) override;
  void SetPointFlag(i16 value, u8 match, u8 side, u32 flag) override;
  void SetStageFlag(u32 number, u32 value) override;
  void SetWorldCountdowns(u32 value) override;
  u32 ListGroupBoxes(u8 group, StageGroupBox* out, u32 capacity) override;
  bool IsGroupAnimating(u8 group) override;
  u16 FindGroupObject(u8 group) override;

 private:
  // Calls `visit(object)` for each object of the group in list order.
  template <typename Visit>
  void ForGroup(u8 group, Visit visit);
  CStageObjectSet* Set() const;

  CStage* m_stage;
};
