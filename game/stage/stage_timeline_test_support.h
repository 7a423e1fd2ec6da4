/*
 * Lets a test describe timelines as fixture entries, run them on a real CStage and compare the
 * resulting target calls as plain strings. The harness registers its in-memory file source
 * globally; MakeTimelines stores the built file there first, because Create reads it at once.
 * Queries such as ListGroupBoxes are not logged but answer from fields the test sets.
 */
#pragma once
// A timeline target that records what the actions asked of it, and a stage
// whose event timelines are read from a fixture file.
#include <string>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stage_timelines.h"
#include "tools/fixtures/stage_file.h"

namespace test {

struct FakeTimelineTarget final : IStageTimelineTarget {
  std::vector<std::string> calls;
  std::vector<StageGroupBox> boxes;  // what ListGroupBoxes answers
  bool animating = false;
  u16 groupObject = 0;

  // Gives one string per call, such as "height 0 30". Float offsets are cut to whole numbers by
  // the callers.
  void Log(const char* what, i32 a, i32 b) { calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b)); }
  void SetGroupDrawn(u8 g, u32 v) override { Log("drawn", g, static_cast<i32>(v)); }
  void SetGroupRecordBit1(u8 g, u32 v) override { Log("bit1", g, static_cast<i32>(v)); }
  void SetGroupShown(u8 g, u32 v) override { Log("shown", g, static_cast<i32>(v)); }
  void OffsetGroupHeight(u8 g, f32 offset) override { Log("height", g, static_cast<i32>(offset)); }
  void SetPointPassage(i16 value, u8 match, u8 side, u32 state) override {
    // Packs three small numbers into decimal digits: match 2, side 1, state 1 reads 211.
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

// The default action 1 does nothing when fired, so a cue without an action affects only timing.
inline talv::fixtures::StageTimelineEntryFixture Cue(f32 time, u8 kind, u8 action = 1) {
  talv::fixtures::StageTimelineEntryFixture e;
  e.time = time;
  e.kind = kind;
  e.action = action;
  return e;
}

// The timelines file is served from memory while the harness lives.
class CStageTimelinesHarness {
 public:
  CStageTimelinesHarness() : m_files(&m_heap) { SetGameDataFileSource(&m_files, &m_heap); }
  // The stage's pointer is cleared first so that it never refers to destroyed timelines, and they
  // are freed while m_heap still exists.
  ~CStageTimelinesHarness() {
    m_stage.m_timelines = nullptr;
    CStageEventTimelines::Destroy(m_timelines);
    SetGameDataFileSource(nullptr, nullptr);
  }
  CStageEventTimelines* MakeTimelines(const std::vector<std::vector<talv::fixtures::StageTimelineEntryFixture>>& timelines) {
    m_files.Set(kStageTimelineFile, talv::fixtures::BuildStageTimelineFile(timelines));
    m_timelines = CStageEventTimelines::Create(&m_heap, &m_stage, &m_target);
    m_stage.m_timelines = m_timelines;
    return m_timelines;
  }

  // Declared first and so destroyed last: the file source and the timelines use this heap.
  CTestHeap m_heap;
  CFakeFileSource m_files;
  CStage m_stage;
  FakeTimelineTarget m_target;
  CStageEventTimelines* m_timelines = nullptr;
};

}  // namespace test
