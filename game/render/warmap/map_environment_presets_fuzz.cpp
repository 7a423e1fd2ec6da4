// The preset file reader on arbitrary bytes: short files are refused and
// leave the table alone; whole ones land run by run.
#include <cstring>
#include <memory>

#include "game/render/warmap/map_environment_presets.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* table = new CMapEnvironmentPresets();
  std::memset(table->sceneBlocks, 0xA5, sizeof table->sceneBlocks);
  const bool loaded = table->LoadFromMemory(data, size);
  if (loaded != (size >= kMapPresetFileSize)) __builtin_trap();
  const u8* last = reinterpret_cast<const u8*>(&table->sceneBlocks[kMapPresetCount - 1]) + 95;
  if (loaded ? *last != data[117024 + 6143] : *last != 0xA5) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::uint8_t> whole(kMapPresetFileSize);
  for (u32 offset = 0; offset + 4 <= kMapPresetFileSize; offset += 4) std::memcpy(whole.data() + offset, &offset, 4);
  std::vector<std::uint8_t> shortFile(whole.begin(), whole.begin() + 4096);
  return {whole, shortFile};
}
