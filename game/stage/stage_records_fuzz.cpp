// The stage's data records from two files in one input: the first is read as
// an object section (rivers, volume grid, light lists, resource list), the
// second as the files loaded whole (info tables, effect placements, sway
// set, per-stage bytes). The control byte picks the stage, variant and grid.
#include <cstdlib>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_test_support.h"
#include "tools/fixtures/stage_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Build needs an object back from createRiver, and this one accepts the calls the set makes
// without doing any work.
struct RecordFuzzRiver final : IStageRiver {
  void SetLevel(f32) override {}
  void Update(f32) override {}
};
struct RecordFuzzSway final : IStageSwayObject {
  void Advance(f32, const orgl::S_FLOAT_VECTOR4&, f32) override {}
};

// Aborts directly rather than through assert, so the check also holds in builds with NDEBUG, and
// the fuzzer records the input as a crash.
void RecordFuzzCheck(bool condition) {
  if (!condition) std::abort();
}

void ReadObjectSection(const std::vector<u8>& bytes, u8 control, orgl::IMemoryAllocator* heap,
                       const IStageRecordServices& services) {
  stage_test::CVectorSTBSource source(bytes);
  CSTBSectionTable top(&source);
  // The result is not tested, so the loaders below also run on the table that a failed read leaves
  // behind.
  top.ReadInline(CSTBSectionTable::kNestedRoom);

  if (CStageRiverSet* rivers = CStageRiverSet::Create(heap, nullptr, heap)) {
    // The count comes first so that section 0 is requested only from a table that has one, and
    // Build runs only after Read succeeds. Destroy follows whichever step stopped the chain.
    if (top.GetCount() != 0 && rivers->Read(top.GetSectionRange(0)) && rivers->Build(services)) {
      rivers->SetTargetLevel(0, 5.0f, 1.0f);
      rivers->Update(1.0f);
      for (u32 i = 0; i < rivers->GetRiverCount(); ++i) {
        u32 count = 0;
        const orgl::S_FLOAT_VECTOR4* points = rivers->GetRiverPoints(i, &count);
        // A river without points may return null; only a nonzero count requires a pointer.
        RecordFuzzCheck(count == 0 || points != nullptr);
      }
    }
    CStageRiverSet::Destroy(rivers);
  }
  // Each half of the control byte plus one gives a grid side of 1 to 16: 0x23 gives 4 and 3.
  if (CStageVolumeGrid* grid = CStageVolumeGrid::Load(top, 1 + (control & 15), 1 + (control >> 4), heap, heap, nullptr)) {
    for (u32 c = 0; c < grid->GetCellCount(); ++c) {
      u32 n = 0;
      const u16* list = grid->GetCellVolumes(c, &n);
      for (u32 k = 0; k < n; ++k) RecordFuzzCheck(list[k] < grid->GetVolumeCount());
    }
    u32 n = 0;
    // Neither coordinate fits a 32-bit integer, so the lookup has to bound them before they become
    // a cell index. The result itself is not used.
    grid->GetVolumesAt(-1.0e30f, 1.0e30f, &n);
    CStageVolumeGrid::Destroy(grid);
  }
  bool failed = false;
  // The failed flag is ignored: bad light data may be refused, but whatever Load returned has to
  // be released.
  CStageLightLists::Destroy(CStageLightLists::Load(top, heap, &failed));
  if (CStageResourceList* list = CStageResourceList::Create(heap, control & 7)) {
    (void)list->CheckSection(top, 2, heap);
    CStageResourceList::Destroy(list);
  }
}

void ReadWholeFiles(const std::vector<u8>& bytes, u8 control, orgl::IMemoryAllocator* heap,
                    const IStageRecordServices& services) {
  CFakeFileSource files(heap);
  // Keeps the stage within 70 to 74, the range that has sway files: 0x23 is 35, which gives stage
  // 70.
  const u32 stage = 70 + control % 5;
  // One byte block is registered under each id, so a loader also meets data laid out for the other
  // formats.
  files.Set(kStageInfoTablesFileId, bytes);
  files.Set(kStageByteFileA, bytes);
  files.Set(GetStageEffectPlacementFileId(stage), bytes);
  files.Set(CStageSwaySet::GetFileId(stage), bytes);

  if (CStageInfoTables* tables = LoadStageInfoTables(heap, &files)) {
    i8 numbers[6];
    for (u32 s = 0; s < 4; ++s) {
      (void)tables->GetStageTimelines(s, numbers);
      (void)tables->GetStagePointCells(s);
      (void)tables->GetStageWorldRecord(s);
    }
    CStageInfoTables::Destroy(tables);
  }
  u32 value = 0;
  (void)LoadStageByteValue(kStageByteFileA, control, &value, &files);
  if (CStageEffectPlacements* placements = CStageEffectPlacements::Load(stage, control & 3, heap, &files)) {
    placements->Control(SStageEffectView{{0, 0, 0, 1}, (control & 8) != 0, false, false}, services);
    // Moves the viewer 9,000 along x with the handles of the first call still in place. An effect
    // started at the origin is now beyond the 8,000 stop distance.
    placements->Control(SStageEffectView{{9000, 0, 0, 1}, false, true, false}, services);
    CStageEffectPlacements::Destroy(placements);
  }
  if (CStageSwaySet* sway = CStageSwaySet::Load(stage, heap, services, &files)) {
    u8 indices[64];
    // The file decides how many indices it lists, so the length passed here is what keeps the
    // writes inside the array.
    sway->AssignSwayIndices(indices, 64);
    sway->Update(1.0f, 1.0f, {1, 0, 0, 0});
    CStageSwaySet::Destroy(sway);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  talv::FuzzFilePair pair;
  if (!talv::SplitFuzzFilePair(data + 1, size - 1, &pair)) return 0;
  IStageRecordServices services;
  services.createRiver = [](const SStageRiverCreate&) -> IStageRiver* { return new RecordFuzzRiver(); };
  services.createSwayObject = [](const f32*) -> IStageSwayObject* { return new RecordFuzzSway(); };
  u32 serial = 0;
  // The counter gives repeated plays of one record different handles. It is captured by reference,
  // which holds because both readers finish before this function returns.
  services.playEffect = [&serial](u32 record, u32, u32) { return SStageEffectHandle{record, serial++}; };
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  ReadObjectSection(pair.first, data[0], &heap, services);
  ReadWholeFiles(pair.second, data[0], &heap, services);
  // Both readers destroy what they create, so a used block here means that a loader or its Destroy
  // kept memory, possibly on a failure path.
  RecordFuzzCheck(heap.CountUsedBlocks() == 0);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<std::vector<std::uint8_t>> seeds;
  fx::StageRiverFixture river;
  river.points = {1, 2, 3, 4, 5, 6, 7, 8};
  fx::StageVolumeFixture volume;
  volume.centre[0] = 700;
  // The box spans x 100 to 1300, which crosses three 500-unit columns.
  volume.halfExtents[0] = 600;
  std::vector<fx::StageEffectPlacementFixture> placed(3);
  placed[1].effect = 186;
  placed[2].effect = 100;
  const std::vector<u8> table5 = fx::BuildStageInfoTable5(std::vector<u8>(4 * 48, 1), std::vector<u8>(4 * 152, 2),
                                                          std::vector<u8>(4 * 8, 3));
  const std::vector<u8> infoTables = fx::BuildStageInfoTables({{}, std::vector<u8>(32), {}, {}, table5});
  const std::vector<u8> objectSections[] = {
      fx::BuildSectionTable({fx::BuildStageRiverData({river, river}, 1), {}}),
      fx::BuildStageVolumeSection({volume, volume}),
      fx::BuildStageLightSection(2, 1),
      fx::BuildSectionTable({{}, {}, fx::BuildStageResourceList({4, 0, 8})}),
  };
  const std::vector<u8> wholeFiles[] = {infoTables, fx::BuildStageEffectPlacements(placed),
                                        fx::BuildStageSwayFile(3, {1, 2, 400}), infoTables};
  // Section i is paired with whole file i. The sway file gets control 0x25, which is 37 and so
  // selects stage 72.
  for (u32 i = 0; i < 4; ++i) {
    seeds.push_back(talv::JoinFuzzFilePair({static_cast<u8>(0x23 + i)}, objectSections[i], wholeFiles[i]));
  }
  return seeds;
}
