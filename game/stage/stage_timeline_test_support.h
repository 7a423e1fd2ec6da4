#pragma once
// A timeline target that records what the actions asked of it.
#include <string>
#include <vector>

#include "game/stage/stage_timelines.h"

namespace test {

struct FakeTimelineTarget final : IStageTimelineTarget {
  std::vector<std::string> calls;
  std::vector<StageGroupBox> boxes;  // what ListGroupBoxes answers
  bool animating = false;
  u16 groupObject = 0;

  void Log(const char* what, i32 a, i32 b) { calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b)); }
  void SetGroupDrawn(u8 g, u32 v) override { Log("drawn", g, static_cast<i32>(v)); }
  void SetGroupRecordBit1(u8 g, u32 v) override { Log("bit1", g, static_cast<i32>(v)); }
  void SetGroupShown(u8 g, u32 v) override { Log("shown", g, static_cast<i32>(v)); }
  void OffsetGroupHeight(u8 g, f32 offset) override { Log("height", g, static_cast<i32>(offset)); }
  void SetPointPassage(i16 value, u8 match, u8 side, u32 state) override {
    Log("passage", value, static_cast<i32>(match * 100 + side * 10 + state));
  }
  void AnimateGroup(u8 g, bool reverse) override { Log("animate", g, reverse); }
  void SetPointFlag(i16 value, u8 match, u8 side, u32 flag) override {
    Log("pointflag", value, static_cast<i32>(match * 100 + side * 10 + flag));
  }
  void SetStageFlag(u32 n, u32 v) override { Log("flag", static_cast<i32>(n), static_cast<i32>(v)); }
  void SetWorldCountdowns(u32 v) override { Log("countdown", static_cast<i32>(v), 0); }
  u32 ListGroupBoxes(u8, StageGroupBox* out, u32 capacity) override {
    u32 n = 0;
    for (; n < boxes.size() && n < capacity; ++n) out[n] = boxes[n];
    return n;
  }
  bool IsGroupAnimating(u8) override { return animating; }
  u16 FindGroupObject(u8) override { return groupObject; }
};

}  // namespace test
