// The effect placement reader on arbitrary bytes: a wrong magic or a file
// cut short places nothing past its end and never reads out of bounds; what
// it placed then plays a frame (containers made from the fixture's kind
// resources, stepped and collected into the group lists).
#include <cstring>

#include "engine/effect/effect_test_support.h"
#include "engine/scene/camera.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_render_settings.h"
#include "tools/fixtures/map_effects.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

struct SPlacementFuzzState {
  SPlacementFuzzState() {
    (void)talv::FuzzGraphicsDevice();
    if (!CMapRenderSettings::Create()) __builtin_trap();
    for (auto& [id, bytes] : talv::fixtures::MapEffectFiles(talv::fixtures::TestEffectBodyWords(0)))
      env.source.Set(id, std::move(bytes));
    if (effects.Initialize() != 0) __builtin_trap();
    camera.SetupAndUpdate({0.0f, 50.0f, -100.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f,
                          1.0f, 1.0f, 1000.0f, 1.0f, 1.0f);
  }
  CGameDataTestEnvironment env;
  orgl::test::CScopedTestEffectLoader loader;
  CMapEffectSystem effects;
  orgl::CCamera camera;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto* state = new SPlacementFuzzState();
  CMapEffectSystem& effects = state->effects;
  g_pMapRenderSettings->effectFlag = size & 1;
  for (u32 i = 0; i < kMapEffectInstances; ++i) effects.Kill(effects.GetInstance(i), true);
  for (u32 i = 0; i < kMapPersistentInstances; ++i) effects.Kill(effects.GetPersistent(i), true);
  // The reader sees exactly the input: a copy of its own size.
  std::vector<u8> copy(data, data + size);
  const i32 placed = effects.LoadPlacements(copy.data(), copy.size());
  if (placed && (size < 4 || std::memcmp(data, "SEFF", 4) != 0)) __builtin_trap();
  effects.RestartAll();
  effects.Update(1, state->camera, 1.0f / 60.0f, 1);
  effects.Collect(state->camera, 1);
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
