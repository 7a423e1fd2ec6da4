// The game shader factory over any bytes: byte 0 picks the class id, byte 1
// the kind (bit 0) and whether the camera is singular (bit 1); the rest is
// the stream. A shader that comes out runs one frame (Begin, every pass
// with a commit, End) and is released with everything it took.
#include <cstring>

#include "engine/gfx/device.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/game_shader_factory.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_shader.h"

namespace {

struct S_FACTORY_WORLD {
  orgl::CDX11GraphicsDevice* device;
  orgl::CShaderStateManager* manager;
  orgl::CShadowMapper* mapper;
  orgl::IShadowMapPass* currentMapper;
  orgl::S_CAMERA camera;
  orgl::S_SCENE_ENVIRONMENT environment;
};

S_FACTORY_WORLD& FactoryWorld() {
  static S_FACTORY_WORLD world = [] {
    orgl::CDX11GraphicsDevice* d = talv::FuzzRecordingDevice();
    orgl::CShadowMaskAccessoryCreator::Register();
    S_FACTORY_WORLD w{d, orgl::CShaderStateManager::GetInstance(d, nullptr), orgl::CShadowMapper::Create(nullptr),
                      nullptr, {}, {}};
    if (!w.manager || !w.mapper) __builtin_trap();
    return w;
  }();
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  S_FACTORY_WORLD& w = FactoryWorld();
  const u32 id = data[0];
  const bool shadow = data[1] & 1;
  w.camera = {};
  for (u32 i = 0; i < 4; ++i) w.camera.view.m[i][i] = w.camera.viewProjection.m[i][i] = data[1] & 2 ? 0.0f : 1.0f;
  w.environment.camera = &w.camera;
  w.manager->SetEnvironment(&w.environment);
  w.mapper->m_currentMapper = &w.currentMapper;
  w.currentMapper = w.mapper;

  orgl::IMemoryAllocator* heap = w.device->GetAllocator();
  // The context keeps the constant-buffer shadows a shader made it grow:
  // the second round must end where the first did.
  u64 used = 0;
  for (u32 round = 0; round < 2; ++round) {
    used = heap->GetUsedSize();
    orgl::CByteArrayInputStream stream;
    stream.Open(data + 2, 0, size - 2);
    orgl::CShader* shader =
        shadow ? CreateShadowShaderById(nullptr, id, w.device, &stream, w.mapper, heap, nullptr)
               : CreateShaderById(nullptr, id, w.device, &stream, heap, nullptr);
    if (shader) {
      talv::RunShaderFrame(shader);
      orgl::ReleaseOwnedResource(shader);
    }
    w.device->ResetList();
  }
  w.manager->SetEnvironment(nullptr);
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  // Every kind-0 row with a class, and the two shadow casters.
  for (u32 id = 0; id <= kGameShaderMaxId + 1; ++id)
    for (u32 kind : {0u, 1u}) {
      if ((kind == 1) != (id == 7 || id == 8)) continue;
      const u32 size = talv::fixtures::kGameShaderTechniqueSizes[id % 4];
      std::vector<u8> seed = {u8(id), u8(kind | (id % 3 == 0 ? 2 : 0))};
      const std::vector<u8> file = talv::fixtures::WriteGameShaderFile(id, size, id % 2 == 1);
      seed.insert(seed.end(), file.begin(), file.end());
      seeds.push_back(seed);
    }
  return seeds;
}
