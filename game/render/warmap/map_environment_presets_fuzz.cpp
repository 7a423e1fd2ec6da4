// The preset file reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/render/warmap/map_environment_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* table = new CMapEnvironmentPresets();
  if (table->LoadFromMemory(data, size)) {
    volatile f32 sink = table->sceneBlocks[kMapPresetCount - 1].values[23];
    (void)sink;
  }
  return 0;
}
