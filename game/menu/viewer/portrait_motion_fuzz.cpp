// The portrait's pose motions come from the archives: any bytes as data
// files 9586 and 9587 load or are refused without reading outside the file,
// the file image is freed either way, and a render goes on with the rest
// pose when the motion is refused.
#include <span>
#include <vector>

#include "engine/scene/motion_data.h"
#include "game/data/fake_file_source.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/viewer/chara_portrait_renderer.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/fuzz.h"

namespace {

// Every scene call succeeds with a dummy handle; the pose is touched.
class CPortraitFuzzScene final : public IMenuPortraitScene {
 public:
  void* CreateRenderTexture(u32) override { return this; }
  void ReleaseRenderTexture(void*) override {}
  void* CreateLightSet(const SPortraitLight*, u32, const f32[4]) override { return this; }
  void ReleaseLightSet(void*) override {}
  bool RequestCharacter(std::span<const u8>) override { return true; }
  void DropCharacterRequests() override {}
  void* CreateVisual(std::span<const u8>) override { return this; }
  void PoseVisual(void*, const orgl::CMotionData2* motion, f32 seconds) override {
    if (motion) frames += motion->GetFrameCount() + motion->FrameTime(seconds);
  }
  bool GetJointPosition(void*, u32, orgl::S_FLOAT_VECTOR4*) override { return false; }
  bool DrawVisual(void*, void*, const CSceneCamera&, void*) override { return true; }
  void ReleaseVisual(void*) override {}
  u64 frames = 0;
};

CPortraitFuzzScene s_scene;

struct PortraitFuzzEnvironment {
  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static PortraitFuzzEnvironment env;
  SetGameDataFileSource(&env.source, &env.mainHeap);
  g_MenuServices = {};
  test::UseMenuFakes().scenes.portraitScene = [] { return static_cast<IMenuPortraitScene*>(&s_scene); };
  const std::vector<u8> bytes(data, data + size);
  env.source.Set(talv::fixtures::kPortraitPoseFile, bytes);
  env.source.Set(talv::fixtures::kPortraitVariantPoseFile, bytes);
  std::vector<u8> descriptor(680, 0);
  {
    CCharaPortraitRenderer renderer;
    if (!renderer.Init()) __builtin_trap();
    for (const u8 variant : {0, 1}) {
      descriptor[CCharaPortraitRenderer::kVariantByte] = variant;
      (void)renderer.LoadMotion(descriptor);
      if (env.fileHeap.GetUsedSize() != 0) __builtin_trap();
      if (!renderer.Render(descriptor, variant)) __builtin_trap();
      if (renderer.GetMotion()) __builtin_trap();
    }
  }
  if (env.mainHeap.GetUsedSize() != 0 || env.fileHeap.GetUsedSize() != 0) __builtin_trap();
  g_MenuServices = {};
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  return {WritePortraitPoseMotion(false), WritePortraitPoseMotion(true), WriteA2g(A2gTwoBoneMotion())};
}
