// The stage's environment files are archive data: any cloud texture file,
// river surface, sky model or sky texture file must load or be refused, and
// a player's sky over what loaded must set up, take a frame and draw.
#include <cstring>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage_environment.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/sky_sprite_file.h"
#include "tools/fixtures/texture_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Draws nothing; every mesh of the sky model still goes through the loop.
class QuietSkyShaders final : public IStageEnvironmentShaders {
 public:
  void DrawSky(const orgl::S_CAMERA&, const orgl::S_FLOAT_MATRIX44&, f32, f32, const void*) override {}
  // True lets DrawSurface go on through its state changes and its loop over the entries; false
  // would end it before either.
  bool BeginSurface(const orgl::S_CAMERA*, orgl::S_SKY_SPRITE_LAYER*) override { return true; }
  void DrawSurfaceEntry(const SStageSurfaceEntry&) override {}
  void EndSurface() override {}
  // MakeCloudPlaneMap and MakeCloudCircleMap return at once on a null shader, so this stub would
  // keep them from drawing to their targets.
  orgl::CShader* GetCloudPlaneShader() override { return nullptr; }
  orgl::CShader* GetCloudCircleShader() override { return nullptr; }
  void SetFillInputs(orgl::CShader*, u32, u32, const void*) override {}
  void DrawFill(orgl::CShader*) override {}
  void SetCloudNoise(orgl::CShader*, f32, const orgl::S_FLOAT_VECTOR4&) override {}
  void SetCloudPlaneCounts(orgl::CShader*, u32, u32, u32) override {}
  void SetCloudPlaneProjection(orgl::CShader*, const orgl::S_FLOAT_MATRIX44&) override {}
  void DrawCloudPlaneInstances(orgl::CCloudPlane*, const u32*) override {}
  void DrawCloudCircleMap(orgl::CCloudCircle*, f32, f32) override {}
  void DrawClouds(orgl::CCloudPlane*, orgl::CCloudCircle*, orgl::CCloudDisplayList*, bool) override {}
  void SetWorldTransform(orgl::CModelData*, const orgl::S_FLOAT_MATRIX44&) override {}
  void SetModelParameters(const orgl::S_MODEL_MESH*) override {}
  void DrawMesh(orgl::CShader*, const orgl::S_MODEL_MESH*) override {}
  void ApplyPostEffectParameters(const orgl::S_MODEL_MESH*) override {}
  void DrawSkinnedMesh(orgl::CShader*, const orgl::S_MODEL_MESH*) override {}
};

// Members are initialised in the order they are declared, and two depend on that: manager is built
// from device, and source takes the address of fileHeap. Keep each below what it uses.
struct FuzzWorld {
  orgl::CDX11GraphicsDevice* device = talv::FuzzRecordingDevice();
  orgl::CShaderStateManager* manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
  // Bounded, so a file claiming more than it holds fails to allocate.
  orgl::IMemoryAllocator* heap = &talv::FuzzHeap();
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
};

// The position in this table is the selector value. It has to agree with the comparisons in the
// load calls and with the numbers given to Input in the seeds.
constexpr u32 kFiles[4] = {kStageCloudFile, kStageRiverSurfaceFile, kStageSkyModelFile, kStageSkyTextureFile};

// Input: byte 0 picks the file the rest is (0-3), the others are absent
// (ids of none for the last three).
std::vector<u8> Input(u8 which, const std::vector<u8>& bytes) {
  std::vector<u8> out = {which};
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for all later ones, so whatever a run changes in it must be
  // undone before the run ends.
  static FuzzWorld world;
  if (size < 1) return 0;
  // Masking makes every first byte usable: 6 picks file 2, just as 2 does. An input of one byte
  // gives an empty file.
  const u32 which = data[0] & 3;
  world.source.Set(kFiles[which], std::vector<u8>(data + 1, data + size));
  SStageEnvironmentLoad load;
  load.device = world.device;
  load.source = &world.source;
  // Counted before the stage exists, as the level the heap must return to at the end of the run.
  const u32 used = world.heap->CountUsedBlocks();
  CStageEnvironment* stage = CStageEnvironment::Create(world.heap);
  if (!stage) return 0;
  // The chain stops at the first load that is refused and the later ones are not tried. The
  // half-loaded stage still goes to Destroy, so giving back its memory is tested as well.
  bool ok = stage->LoadClouds(which == 0 ? kStageCloudFile : kStageNoFile, load);
  ok = ok && stage->LoadRiverSurface(which == 1 ? kStageRiverSurfaceFile : kStageNoFile, load);
  ok = ok && stage->LoadSkyModel(which == 2 ? kStageSkyModelFile : kStageNoFile, load);
  ok = ok && stage->LoadSkyTextures(which == 3 ? kStageSkyTextureFile : kStageNoFile, load);
  // Taken out before the result is looked at, so a refused file and a loaded one both leave the
  // source, which the next input shares.
  world.source.Remove(kFiles[which]);
  if (ok) {
    if (CStagePlayerEnvironment* player = CStagePlayerEnvironment::Create(world.heap, stage, world.device)) {
      player->m_params.skyModelScale = 1.0f;
      orgl::CCamera camera;
      // The first two points differ only along z and the up vector lies along y, at right angles
      // to that, so the view has a proper basis.
      camera.SetupAndUpdate({0, 10, 0, 1}, {0, 10, 100, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 20000.0f, 1.5f, 1.0f);
      player->SetFrame(stage, camera);
      QuietSkyShaders shaders;
      SStageEnvironmentPass pass;
      // DrawSecondForm asserts that context, manager and shaders are all set, so these three must
      // be filled in before the call.
      pass.context = world.device;
      pass.manager = world.manager;
      pass.shaders = &shaders;
      SStageEnvironmentRecord record;
      player->DrawSecondForm(pass, record);
      // The player was created from the stage, so it goes first, while the stage still exists.
      CStagePlayerEnvironment::Destroy(player);
    }
  }
  CStageEnvironment::Destroy(stage);
  // The device outlives the run, so its list is reset here for the next input.
  world.device->ResetList();
  // A different block count means this input leaked or freed too much. The trap stops the process,
  // which the fuzzer reports as a crash on that input, for refused files as well as loaded ones.
  if (world.heap->CountUsedBlocks() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  fx::GtFile texture;
  texture.textures.push_back(fx::GtPlain(2, 2, 1));
  fx::SkySpriteFileSpec surface;
  surface.sprites = {{0, 1, 0, 2, 0}, {1, 0, 0, 2, 0}};
  fx::McMeshSpec mesh;
  mesh.submeshes = 2;
  const std::vector<u8> model = fx::WriteModelFile(fx::McMeshModel(mesh));
  // One valid file per selector gives the fuzzer a starting point behind each loader. Selectors 0
  // and 3 share the same texture file, and the first byte alone sends it to a different load call.
  return {Input(0, fx::WriteTextureFile(texture)), Input(1, fx::WriteSkySpriteFile(surface)),
          Input(2, std::vector<u8>(model.begin(), model.end())), Input(3, fx::WriteTextureFile(texture))};
}
