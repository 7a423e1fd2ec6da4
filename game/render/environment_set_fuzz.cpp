// Arbitrary bytes as an environment preset file through both preset
// loaders, then every record a view could address read whole.
#include <cstring>

#include "game/data/fake_file_source.h"
#include "game/render/environment_set.h"
#include "game/render/scene_view.h"
#include "tools/fixtures/environment_preset.h"
#include "tools/testing/fuzz.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

f32 ReadAllRecords(const CEnvironmentSet& set) {
  f32 sum = 0.0f;
  for (u32 index = 0; index < kEnvironmentBlockRecords; ++index) {
    const f32* record = set.GetPresetRecord(index);
    Check(record != nullptr);
    for (u32 i = 0; i < kEnvironmentRecordFloats; ++i) sum += record[i];
  }
  return sum;
}

// A view over the block at one slot and variant the input names, with a
// transition of set and variant in flight; whatever the values, the view
// stays usable. (One pair an input: every pair of every input would cost
// sixty view updates a run for the same code.)
void UpdateViewAtSlot(const CEnvironmentSet& set, u32 slot, u32 variant) {
  static CSceneView* view = [] {
    auto* v = new CSceneView;
    Check(v->Init(0, 1280, 720, new CTestHeap));
    return v;
  }();
  view->SetIndexedModeParams(set.presets, set.presetCount, 0, slot, variant);
  view->StartVariantTransition((variant + 1) % kEnvironmentVariants, 1.0f);
  view->StartSetTransition(1, 1.0f);
  view->Update(0.5f);
  Check(view->GetSlotA() < kEnvironmentTimeSlots && view->GetSlotB() < kEnvironmentTimeSlots);
  view->SetIndexedModeParams(nullptr, 0, 0, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One data environment for the process: setting it up and tearing it
  // down (the text banks) would cost more than the input.
  static CGameDataTestEnvironment env;
  CTestHeap heap;
  env.source.Set(kEnvironmentPresetFile, std::vector<u8>(data, data + size));
  CEnvironmentSet* set = CreateEnvironmentSet(&heap);
  Check(set != nullptr);
  const bool whole = size >= kEnvironmentFileSize;
  // The header's first bytes (not read by the loaders) name the view's slot
  // and variant.
  const u32 slot = whole ? data[0] % kEnvironmentTimeSlots : 0;
  const u32 variant = whole ? data[1] % kEnvironmentVariants : 0;
  Check(set->LoadPresets(kEnvironmentPresetFile) == whole);
  if (whole) {
    (void)ReadAllRecords(*set);
    UpdateViewAtSlot(*set, slot, variant);
  }
  Check(set->LoadPresetsDirect(kEnvironmentPresetFile) == whole);
  if (whole) {
    (void)ReadAllRecords(*set);
    UpdateViewAtSlot(*set, slot, variant);
  }
  DestroyEnvironmentSet(set);
  Check(heap.CountUsedBlocks() == 0 && env.fileHeap.CountUsedBlocks() == 0);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<u8> whole = talv::fixtures::WriteEnvironmentPresetFile();
  std::vector<u8> night = whole;  // another slot and variant for the view
  night[0] = 13;
  night[1] = 2;
  std::vector<u8> longer = whole;
  longer.resize(longer.size() + 64, 0xFF);
  std::vector<u8> shorter(whole.begin(), whole.end() - 4);
  return {whole, night, longer, shorter, {}};
}
