// A stage's header block (object section 0) from arbitrary bytes: the
// header parts (route grid, map data, wall grid, object set-up) and the
// objects step run over it; everything made is freed at the shut-down.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/test_system.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage_jobs.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/route_data.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/stage_objects.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kHeaderFuzzStage = 72;  // no environment textures to load

// The harness is built once and shared by the inputs. system comes first among the members because
// files is constructed with its allocator, and it is destroyed last, after the destructor body has
// shut the job pool down.
struct HeaderFuzzHarness {
  HeaderFuzzHarness() : files(system.Get()->GetAllocator()) {
    std::vector<StageObjectClass> classes;
    for (u32 k = 0; k < kStageKindCount; ++k) classes.push_back({k, 100 + k, 0, 1, {}});
    const std::vector<StageDistanceClass> distances{{0, 100.0f, 200.0f, 1, {}}};
    const std::vector<StageMaskEntry> masks{{255, 0, 255, 0}};
    files.Set(kStageInfoTablesFileId, talv::fixtures::BuildStageInfoTables(
                                          {{}, talv::fixtures::RecordBytes(classes), talv::fixtures::RecordBytes(distances), talv::fixtures::RecordBytes(masks)}));
    SetGameDataFileSource(&files, system.Get()->GetAllocator());
    // The terrain file is an empty section table that does not depend on the input, so it is set
    // once here.
    entries.Set(GetStageTerrainFileId(kHeaderFuzzStage, 0),
                talv::fixtures::WriteStageFile(talv::fixtures::BuildSectionTable({})));
    // Every input's stage borrows one job pool: its three threads would
    // otherwise start and stop with each input.
    jobPool = CStageThreadPool::Create(system.Get()->GetAllocator(), system.Get());
    if (!jobPool) std::abort();
  }
  ~HeaderFuzzHarness() { jobPool->Shutdown(); }
  orgl::test::CTestSystem system{orgl::S_FILE_SYSTEM_CONFIG{}, u64{64} << 20};
  CFakeFileSource files;
  stage_test::CMemoryStageEntryReader entries;
  CStageThreadPool* jobPool = nullptr;
};

HeaderFuzzHarness& GetHeaderFuzzHarness() {
  static HeaderFuzzHarness harness;
  return harness;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sizes from 1 to 65536 bytes are run; an empty input or one of 65537 bytes is turned away
  // before anything is built.
  if (size == 0 || size > (1u << 16)) return 0;
  HeaderFuzzHarness& h = GetHeaderFuzzHarness();
  orgl::IMemoryAllocator* heap = h.system.Get()->GetAllocator();
  // The baseline is taken after the harness exists, so the harness's lasting allocations are not
  // mistaken for a leak.
  const u64 before = heap->GetUsedSize();
  namespace fx = talv::fixtures;
  static const std::vector<u8> section2 =
      fx::BuildSectionTable({{}, fx::BuildSectionTable({{}, {}, fx::BuildStageResourceList({8})})});
  // Stored, not deflated: the stage reads the same either way, and the
  // input's bytes are what is fuzzed, not the compressor.
  fx::StageFileOptions stored;
  stored.level = 0;
  // The input becomes section 0 unchanged, while section 1 is empty and section 2 is the fixed
  // table built above.
  h.entries.Set(GetStageFileId(kHeaderFuzzStage, 0),
                fx::WriteStageFile(fx::BuildSectionTable({std::vector<u8>(data, data + size), {}, section2}), stored));
  CStageMap* map = CreateSlotStageMap(heap);
  if (!map) std::abort();
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, heap, heap, kHeaderFuzzStage, 0, 0);
  CStage* stage = CreateStage(heap, record, nullptr);
  if (!stage) std::abort();
  // The reader, the map and the pool are borrowed: they are set before OpenFiles and Start run,
  // and the stage is destroyed while they still exist.
  stage->m_entryReader = &h.entries;
  stage->m_stageMap = map;
  stage->m_jobPool = h.jobPool;
  // A refused input skips this block but still reaches the clean-up and the heap check, so failed
  // loads are tested for leaks as well.
  if (stage->OpenFiles() && stage->Start(false)) {
    stage->m_loaded = 1;
    (void)stage->LoadObjects();
    u8 state[kStageSuspendBytes + kStageMapSnapshotBytes + 4096];
    // The buffer leaves 4096 bytes for object state beyond its two fixed parts, so a stage
    // reporting 4097 bytes or more is not saved.
    if (stage->GetObjectStateBytes() <= 4096) (void)stage->SaveStageState(state);
    (void)stage->GetTerrainHeight(1000.0f, 1000.0f);
  }
  DestroyStage(stage);
  DestroySlotStageMap(heap);
  if (heap->GetUsedSize() != before) std::abort();
  return 0;
}

int TalvFuzzRegressCost() { return 40; }

// The first seed fills the header's parts except the fourth, which is empty. The second has a
// smaller route grid, no map data and nothing after the third part, so mutation also starts from a
// shorter block.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  fx::ObjectSectionFixture s;
  s.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1200.0f, 0.0f, 2600.0f)});
  s.types = {::test::StageType(0, 0)};
  const f32 lo[3] = {-100, 0, -100}, hi[3] = {100, 50, 100};
  s.models = {::test::StageModel(0, 0, lo, hi)};
  return {fx::BuildStageHeaderBlock({fx::WriteRouteData(fx::OpenRouteGrid(2, 2)), fx::WriteStageCellMap(20, 20, {}),
                       fx::WriteCollisionCells(20, 20), {}, fx::WriteObjectSection(s)}),
          fx::BuildStageHeaderBlock({fx::WriteRouteData(fx::OpenRouteGrid(1, 1)), {}, fx::WriteCollisionCells(4, 4)})};
}
