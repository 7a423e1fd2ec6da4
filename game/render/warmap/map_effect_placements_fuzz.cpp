// The effect placement reader on arbitrary bytes: a wrong magic or a file
// cut short places nothing past its end and never reads out of bounds.
#include <cstring>

#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_render_settings.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* env = new CGameDataTestEnvironment();
  static bool settings = CMapRenderSettings::Create();
  (void)env;
  (void)settings;
  g_pMapRenderSettings->effectFlag = size & 1;
  static auto* effects = new CMapEffectSystem();
  if (!effects->IsReady() && effects->Initialize() != 0) __builtin_trap();
  for (u32 i = 0; i < kMapEffectInstances; ++i) effects->Kill(effects->GetInstance(i), true);
  for (u32 i = 0; i < kMapPersistentInstances; ++i) effects->Kill(effects->GetPersistent(i), true);
  // The reader sees exactly the input: a copy of its own size.
  std::vector<u8> copy(data, data + size);
  const i32 placed = effects->LoadPlacements(copy.data(), copy.size());
  if (placed && (size < 4 || std::memcmp(data, "SEFF", 4) != 0)) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::uint8_t> file(kMapPlacementHeader + 2 * kMapPlacementRecord, 0);
  std::memcpy(file.data(), "SEFF", 4);
  const i32 count = 2;
  std::memcpy(file.data() + 16, &count, 4);
  const u32 type = 6;
  std::memcpy(file.data() + kMapPlacementHeader + kMapPlacementRecord, &type, 4);
  std::vector<std::uint8_t> cut(file.begin(), file.end() - 8);
  return {file, cut};
}
