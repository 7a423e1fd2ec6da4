// Arbitrary bytes as the timeline file (15861); then every timeline's state
// entries, runs of every timeline forward and reversed, and the finish,
// against a recording target and against the stage's own. The same bytes
// as the stage info tables (15860): the world table of the first stages
// and the object tables' data block.
#include <cstdlib>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_object_tables.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_timeline_target.h"
#include "game/stage/stage_timeline_test_support.h"
#include "game/stage/stage_timelines.h"
#include "tools/fixtures/stage_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Stands in for the world that a stage's table is applied to; it counts the vector groups and
// aborts on a group index outside 0 to 2.
struct FuzzWorld final : IStageWorldTarget {
  u32 groups = 0;
  u32 sum = 0;
  void SetListCountdown(bool on) override { sum += on; }
  void StartTransition(u32 a, u32 b, u32 c) override { sum += a + b + c; }
  void SetTransitionVectors(u32 group, const orgl::S_FLOAT_VECTOR4 (&)[4]) override {
    if (group >= 3) std::abort();
    ++groups;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The inner block ends the life of everything built on this heap before the used blocks are
  // counted at the end, so a block still in use there is a leak.
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  {
    CFakeFileSource files(&heap);
    files.Set(kStageTimelineFile, std::vector<u8>(data, data + size));
    SetGameDataFileSource(&files, &heap);
    ::test::FakeStageEffects effects;
    ::test::FakeStageSounds sounds;
    ::test::FakeTimelineTarget target;
    target.boxes.assign(12, StageGroupBox{1, 2, 0, 0, 1, 1});
    CStage stage;
    CStageEventTimelines* t = CStageEventTimelines::Create(&heap, &stage, &target);
    if (t) {
      // Runs from one below the first timeline to one past the last, so both out-of-range numbers
      // are tried as well.
      for (i16 n = -1; n <= static_cast<i16>(kStageTimelineCount); ++n) {
        t->FireStateEntries(n);
        (void)t->IsTimelineSettled(n);
        (void)t->GetTargetObject(n, n % 70);
      }
      // Starts one batch of kStageTimelineSlots timelines at a time, the odd ones reversed, and
      // finishes them all before the next batch needs the slots.
      for (u32 n = 0; n < kStageTimelineCount; n += kStageTimelineSlots) {
        for (u32 k = 0; k < kStageTimelineSlots; ++k) t->StartTimeline(static_cast<i16>(n + k), k & 1);
        // Three steps of 0.5 are followed by one huge step that carries the timelines past any
        // ordinary entry time.
        for (u32 frame = 0; frame < 4; ++frame) t->Update(frame == 3 ? 1e30f : 0.5f);
        t->FinishAll();
      }
      CStageEventTimelines::Destroy(t);
    }
    // The stage's own target over a stage without objects or map.
    CStageTimelineTarget own(&stage);
    if (CStageEventTimelines* u = CStageEventTimelines::Create(&heap, &stage, &own)) {
      for (i16 n = 0; n < static_cast<i16>(kStageTimelineCount); ++n) u->FireStateEntries(n);
      CStageEventTimelines::Destroy(u);
    }
    files.Set(kStageInfoTablesFileId, std::vector<u8>(data, data + size));
    FuzzWorld world;
    SetStageWorldTarget(&world);
    stage.m_infoTables = LoadStageInfoTables(&heap, &files);
    if (stage.m_infoTables) {
      // 59 is the last number that ApplyStageWorldTable accepts and 60 the first that it refuses.
      for (u32 number : {0u, 1u, 3u, 59u, 60u}) {
        stage.m_stageNumber = number;
        (void)stage.ApplyStageWorldTable();
      }
      const CStageObjectTables tables = MakeStageObjectTables(*stage.m_infoTables);
      for (u32 i = 0; i < tables.shotRecordCount; ++i) world.sum += tables.shotRecords[i].shotA;
      CStageInfoTables::Destroy(stage.m_infoTables);
      // The stage outlives the tables, so its pointer must not be left on the destroyed object.
      stage.m_infoTables = nullptr;
    }
    // The world is a local object and the target pointer is global, so it is cleared before the
    // block ends.
    SetStageWorldTarget(nullptr);
    // Five stage numbers with at most three groups each allow 15 calls.
    if (world.groups > 3 * 5) std::abort();
    SetGameDataFileSource(nullptr, nullptr);
  }
  if (heap.CountUsedBlocks() != 0) std::abort();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<fx::StageTimelineEntryFixture> entries;
  for (u8 action = 0; action < 16; ++action) {
    fx::StageTimelineEntryFixture e;
    // Times run from 0 to 3.75, so the entries for actions 13 to 15 lie after the end entry's 3.0.
    e.time = 0.25f * action;
    e.action = action;
    // The values run from -10 for action 0 to 35 for action 15, which covers both signs.
    e.value = static_cast<i16>(action * 3 - 10);
    e.flag = action & 1;
    entries.push_back(e);
  }
  fx::StageTimelineEntryFixture sound;
  sound.kind = 1;
  sound.effect = 1500;
  sound.sound = 211;
  entries.push_back(sound);
  fx::StageTimelineEntryFixture end;
  end.kind = 0;
  end.time = 3.0f;
  entries.push_back(end);
  std::vector<u8> worlds(4 * 152, 0);
  // Byte 1 of a world record is its group count. Record 3 gets all three groups, and stage 3 is
  // among the numbers applied above.
  worlds[3 * 152 + 1] = 3;
  const std::vector<u8> tables = fx::BuildStageInfoTables(
      {{}, {}, {}, {}, fx::BuildStageInfoTable5({}, worlds, {}, {{5, std::vector<u8>(24, 1)}})});
  return {fx::BuildStageTimelineFile({entries, {sound, end}, {}}), tables};
}
