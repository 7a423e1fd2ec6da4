// Sheet files come from the archives: any bytes, as a plain or a compressed
// sheet of the common sheet's rows or of loose textures, must load and poll
// into a group or fail cleanly, and the group's unload must give back every
// byte and every texture.
#include <cstdlib>
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "game/data/fake_file_source.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/object.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

constexpr u32 kSheet = 17217;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source(&fileHeap);
  source.Set(kSheet, std::vector<u8>(data, data + size));
  SetGameDataFileSource(&source, &mainHeap);
  g_UiServices.mainHeap = &mainHeap;
  const u64 deviceBytes = device->GetAllocator()->GetUsedSize();
  const u32 gpuObjects = plat::test::LiveGpuObjects();
  for (u32 compressed = 0; compressed < 2; ++compressed) {
    for (const bool loose : {false, true}) {
      S_UI_GROUP_FILE file;
      file.fileId = kSheet;
      file.spriteCount = loose ? 8 : 231;
      file.compressed = compressed;
      if (loose) {
        file.data = source.LoadLinkDataFile(kSheet, nullptr, &file.size, false);
        file.sheetId = kLooseTexturesSheetId;
        file.callerSupplied = 1;
        if (!file.data) continue;
      }
      CUiResourceGroup group;
      if (group.Load(&file, 1, nullptr) && group.Poll()) {
        for (u32 i = 0; i < group.GetRecordCount(); ++i) {
          const SUiSpriteRecord* r = group.GetRecord(i);
          if (!r || (r->texture && !r->texture->resource)) __builtin_trap();
        }
      }
      group.Unload();
      if (mainHeap.GetUsedSize() != 0 || fileHeap.GetUsedSize() != 0) __builtin_trap();
      if (device->GetAllocator()->GetUsedSize() != deviceBytes) __builtin_trap();
      if (plat::test::LiveGpuObjects() != gpuObjects) __builtin_trap();
    }
  }
  SetGameDataFileSource(nullptr, nullptr);
  g_UiServices = S_UI_SERVICES{};
  return 0;
}

// Every input starts two inflaters, each with its worker threads.
int TalvFuzzRegressCost() { return 8; }

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  talv::fixtures::SheetFileOptions options;
  options.textureCount = 4;
  std::vector<std::vector<u8>> seeds;
  seeds.push_back(talv::fixtures::WriteSheetFile(options));
  options.compressed = true;
  seeds.push_back(talv::fixtures::WriteSheetFile(options));
  options.textureCount = 2;
  options.log2Sizes = {{3, 1}, {0, 4}};
  seeds.push_back(talv::fixtures::WriteSheetFile(options));
  return seeds;
}
