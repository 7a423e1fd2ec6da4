// Arbitrary bytes as a screen-burst set file: the table is checked and the
// model bytes inside go through the model loader; a loaded set then runs a
// burst through its first frames.
#include "engine/core/system.h"
#include "game/data/fake_file_source.h"
#include "game/effect/screen_burst.h"
#include "tools/fixtures/burst_set.h"
#include "tools/fixtures/model_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

orgl::CDX11GraphicsDevice* Device() { return talv::FuzzGraphicsDevice(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)Device();
  g_ScreenBurstSeams = {};
  g_ScreenBurstSeams.device = &Device;
  // The system's bounded block: a model claiming gigabytes fails to allocate.
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetAllocator();
  const u64 used = heap->GetUsedSize();
  CTestHeap fileHeap;
  CFakeFileSource source(&fileHeap);
  SetGameDataFileSource(&source, heap);
  const std::vector<u8> file(data, data + size);
  source.Set(kScreenBurstSetFile[0], file);
  {
    CScreenBurst burst;
    if (burst.Load(true, false, heap)) {
      SBurstSetEntry entries[kScreenBurstModels];
      u32 count = 0;
      Check(ParseScreenBurstSet(file.data(), static_cast<u32>(file.size()), entries, &count));
      Check(burst.ModelCount(0) == count);
      burst.Start(0);
      for (u32 frame = 0; frame < 3; ++frame) {
        burst.Update(0, 1.0f / 60.0f);
        burst.BuildDrawList();
      }
      burst.Unload();
    }
  }
  SetGameDataFileSource(nullptr, nullptr);
  Check(heap->GetUsedSize() == used && fileHeap.GetUsedSize() == 0);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  McFile model = McMeshModel({});
  McComputeFileInfo(model);
  const std::vector<u8> bytes = WriteModelFile(model);
  return {WriteBurstSet({bytes, {}, bytes}), WriteBurstSet({}), WriteBurstSet({{1, 2, 3}})};
}
