// The custom character's portrait renderer over a recording scene: the
// textures per slot, the pose motion by the descriptor's byte 112, the
// camera on the head joint, and the refusals that leave nothing held.
#include "game/menu/viewer/chara_portrait_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/motion_data.h"
#include "game/data/fake_file_source.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "tools/fixtures/motion_file.h"

namespace test::chara_portrait_renderer_tests {

using talv::fixtures::kPortraitPoseFile;
using talv::fixtures::kPortraitVariantPoseFile;

// Hands out numbered handles and records what was done with them.
class CRecordingScene final : public IMenuPortraitScene {
 public:
  void* CreateRenderTexture(u32 size) override {
    // Recorded before the refusal check, so refused attempts are listed too.
    sizes.push_back(size);
    if (refuseTexture) return nullptr;
    return Handle(textures);
  }
  void ReleaseRenderTexture(void* texture) override { Drop(textures, texture); }
  void* CreateLightSet(const SPortraitLight* l, u32 count, const f32 a[4]) override {
    if (refuseLights) return nullptr;
    lightCount = count;
    firstLight = l[0];
    for (u32 i = 0; i < 4; ++i) ambient[i] = a[i];
    return Handle(lightSets);
  }
  void ReleaseLightSet(void* lights) override { Drop(lightSets, lights); }
  bool RequestCharacter(std::span<const u8>) override {
    if (refuseRequest) return false;
    // A balance, not a total: each drop subtracts one, so a drop without a granted request shows
    // as -1 and fails RenderLeftNothing.
    ++requests;
    return true;
  }
  void DropCharacterRequests() override { --requests; }
  void* CreateVisual(std::span<const u8>) override { return noModel ? nullptr : Handle(visuals); }
  void PoseVisual(void*, const orgl::CMotionData2* motion, f32 seconds) override {
    // -1 stands for a null motion, which lets a test tell the rest pose from a loaded pose by its
    // frame count.
    posedFrames = motion ? static_cast<i32>(motion->GetFrameCount()) : -1;
    poseTime = seconds;
  }
  bool GetJointPosition(void*, u32 joint, orgl::S_FLOAT_VECTOR4* out) override {
    askedJoint = joint;
    // The output stays untouched on refusal, as the interface promises; the renderer relies on
    // this for its fallback aim.
    if (!hasJoint) return false;
    *out = head;
    return true;
  }
  bool DrawVisual(void*, void* lights, const CSceneCamera& camera, void* texture) override {
    // Returns before anything is recorded, so an empty drawnInto proves that no draw was
    // completed.
    if (refuseDraw) return false;
    drawnInto.push_back(texture);
    drawnWithLights = lights != nullptr;
    // The values are copied because the renderer reuses its one camera for the next render.
    eye = camera.eye;
    target = camera.target;
    fieldOfView = camera.fieldOfView;
    aspect = camera.aspect;
    return true;
  }
  void ReleaseVisual(void* visual) override { Drop(visuals, visual); }

  // Nothing of a render is held.
  bool RenderLeftNothing() const { return lightSets == 0 && visuals == 0 && requests == 0; }

  bool refuseTexture = false, refuseLights = false, refuseRequest = false, noModel = false, refuseDraw = false,
       hasJoint = true;
  std::vector<u32> sizes;
  i32 textures = 0, lightSets = 0, visuals = 0, requests = 0;
  u32 lightCount = 0;
  SPortraitLight firstLight{};
  f32 ambient[4] = {};
  i32 posedFrames = 0;
  f32 poseTime = 0.0f;
  u32 askedJoint = 0;
  orgl::S_FLOAT_VECTOR4 head{10.0f, 150.0f, -4.0f, 1.0f};
  std::vector<void*> drawnInto;
  bool drawnWithLights = false;
  orgl::S_FLOAT_VECTOR4 eye{}, target{};
  f32 fieldOfView = 0.0f, aspect = 0.0f;

 private:
  // Handles run 0x10, 0x20, 0x30 and so on across all kinds, so they are never null and never
  // repeat within a scene. They are only compared, never dereferenced.
  void* Handle(i32& count) {
    ++count;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(++m_next) << 4);
  }
  // Only the count is kept, not which handle came back: a double release appears as a count one
  // too low, and a leak as one too high.
  static void Drop(i32& count, void* handle) {
    EXPECT_NE(handle, nullptr);
    --count;
  }
  uintptr_t m_next = 0;
};

// Scene takes no arguments, so it reaches the running test's fixture through this pointer.
CRecordingScene* s_scene = nullptr;
IMenuPortraitScene* Scene() { return s_scene; }

class CharaPortraitRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_scene = &scene;
    g_MenuServices = {};
    test::UseMenuFakes().scenes.portraitScene = Scene;
    // The flag picks the fixture motion: false writes the 12-frame pose, true the 24-frame
    // variant, so the frame count tells which file was loaded.
    env.source.Set(kPortraitPoseFile, talv::fixtures::WritePortraitPoseMotion(false));
    env.source.Set(kPortraitVariantPoseFile, talv::fixtures::WritePortraitPoseMotion(true));
    // All zero, so byte 112 selects the plain pose and the plain ambient unless a test changes it.
    descriptor.assign(680, 0);
  }
  void TearDown() override {
    // Release must come before the counts are checked and before s_scene is cleared, since it
    // looks the scene up to return the textures. The renderer's destructor then finds nothing left
    // to give back.
    renderer.Release();
    EXPECT_EQ(scene.textures, 0);
    EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u) << "a pose file image was kept";
    EXPECT_EQ(env.mainHeap.GetUsedSize(), 0u) << "a pose motion was kept";
    g_MenuServices = {};
    s_scene = nullptr;
  }

  CGameDataTestEnvironment env;
  CRecordingScene scene;
  std::vector<u8> descriptor;
  // Declared last and so destroyed first, while the scene and the heaps it uses still exist.
  CCharaPortraitRenderer renderer;
};

TEST_F(CharaPortraitRendererTest, InitMakesTwoSquareTexturesAndSlotsDrawApart) {
  ASSERT_TRUE(renderer.Init());
  EXPECT_EQ(scene.sizes, (std::vector<u32>{190, 190}));
  EXPECT_EQ(scene.textures, 2);
  void* slot0 = renderer.GetTexture(0);
  void* slot1 = renderer.GetTexture(1);
  ASSERT_NE(slot0, nullptr);
  ASSERT_NE(slot1, slot0);

  // Drawing the second slot first shows that neither the texture choice nor the drawn flag depends
  // on slot 0.
  ASSERT_TRUE(renderer.Render(descriptor, 1));
  EXPECT_EQ(scene.drawnInto, (std::vector<void*>{slot1})) << "slot 0's texture is untouched";
  EXPECT_FALSE(renderer.IsDrawn(0));
  EXPECT_TRUE(renderer.IsDrawn(1));
  EXPECT_TRUE(scene.RenderLeftNothing());
  EXPECT_EQ(renderer.GetMotion(), nullptr) << "the pose is held only while drawing";

  // Four lights and the plain ambient; the camera 200 along z from the head
  // joint raised by 5, 8 degrees, square.
  EXPECT_EQ(scene.lightCount, 4u);
  EXPECT_FLOAT_EQ(scene.firstLight.direction[0], 0.6963642f);
  EXPECT_FLOAT_EQ(scene.ambient[0], 0.7f);
  EXPECT_EQ(scene.askedJoint, 12u);
  EXPECT_FLOAT_EQ(scene.target.x, 10.0f);
  EXPECT_FLOAT_EQ(scene.target.y, 155.0f);
  EXPECT_FLOAT_EQ(scene.target.z, -4.0f);
  // The joint's z of -4 plus the eye distance of 200; y is 155 for eye and target alike, so the
  // view is level.
  EXPECT_FLOAT_EQ(scene.eye.z, 196.0f);
  EXPECT_FLOAT_EQ(scene.eye.y, 155.0f);
  EXPECT_FLOAT_EQ(scene.fieldOfView, 0.13962634f);
  EXPECT_FLOAT_EQ(scene.aspect, 1.0f);
  EXPECT_FLOAT_EQ(scene.poseTime, 0.016f);

  // Release clears the drawn flag along with the texture, so a slot cannot report a portrait it no
  // longer holds.
  renderer.Release();
  EXPECT_EQ(scene.textures, 0);
  EXPECT_EQ(renderer.GetTexture(0), nullptr);
  EXPECT_FALSE(renderer.IsDrawn(1));
}

TEST_F(CharaPortraitRendererTest, ByteOneHundredTwelvePicksThePoseAndTheAmbient) {
  ASSERT_TRUE(renderer.Init());
  struct Case {
    u8 byte;
    u32 file;
    i32 frames;
    // 2 and 255 separate the two rules: the pose file changes only for 1, the ambient for every
    // nonzero byte.
    f32 ambient;
  } const cases[] = {{0, 9586, 12, 0.7f}, {1, 9587, 24, 0.9f}, {2, 9586, 12, 0.9f}, {255, 9586, 12, 0.9f}};
  for (const Case& c : cases) {
    descriptor[112] = c.byte;
    EXPECT_EQ(CCharaPortraitRenderer::PoseMotionFile(descriptor), c.file) << int(c.byte);
    (void)env.source.TakeReads();
    ASSERT_TRUE(renderer.Render(descriptor, 0)) << int(c.byte);
    // Exactly one read for each render: the chosen pose file is loaded once and the other is not
    // touched.
    EXPECT_EQ(env.source.TakeReads(), (std::vector<u32>{c.file})) << int(c.byte);
    EXPECT_EQ(scene.posedFrames, c.frames) << int(c.byte);
    EXPECT_FLOAT_EQ(scene.ambient[0], c.ambient) << int(c.byte);
  }
  // A descriptor too short for byte 112 reads it as 0.
  EXPECT_EQ(CCharaPortraitRenderer::PoseMotionFile(std::span<const u8>(descriptor.data(), 112)), 9586u);
}

TEST_F(CharaPortraitRendererTest, RefusalsEndTheRenderWithNothingHeld) {
  ASSERT_TRUE(renderer.Init());
  // Each case gets one step further than the one before: first nothing is held, then the light
  // set, then the requests as well, and for the draw also the visual and the motion.
  for (const std::string what : {"lights", "request", "model", "draw"}) {
    scene.refuseLights = what == "lights";
    scene.refuseRequest = what == "request";
    scene.noModel = what == "model";
    scene.refuseDraw = what == "draw";
    // Emptied for each case so that a draw recorded earlier cannot hide behind the check below.
    scene.drawnInto.clear();
    EXPECT_FALSE(renderer.Render(descriptor, 0)) << what;
    EXPECT_TRUE(scene.RenderLeftNothing()) << what;
    EXPECT_TRUE(scene.drawnInto.empty()) << what;
    // Holds over the whole loop because no render in this test succeeds.
    EXPECT_FALSE(renderer.IsDrawn(0)) << what;
    EXPECT_EQ(renderer.GetMotion(), nullptr) << what;
  }
  // Out of range slots and a renderer without textures draw nothing.
  scene.refuseLights = scene.refuseRequest = scene.noModel = scene.refuseDraw = false;
  // With the scene willing again, the missing texture is the only reason left for Render to
  // refuse.
  renderer.Release();
  EXPECT_FALSE(renderer.Render(descriptor, 0));
  EXPECT_TRUE(scene.drawnInto.empty());
}

TEST_F(CharaPortraitRendererTest, TexturesThatCannotBeHadLeaveNoneAndNoSceneMakesNothing) {
  scene.refuseTexture = true;
  // The very first texture is refused, so this covers a failure with nothing yet to hand back.
  EXPECT_FALSE(renderer.Init());
  EXPECT_EQ(scene.textures, 0);
  EXPECT_EQ(renderer.GetTexture(0), nullptr);
  scene.refuseTexture = false;
  // A null getter stands for a menu without the service: Init fails before asking for textures,
  // and Render fails before asking for lights.
  test::UseMenuFakes().scenes.portraitScene = nullptr;
  EXPECT_FALSE(renderer.Init());
  EXPECT_FALSE(renderer.Render(descriptor, 0));
  test::UseMenuFakes().scenes.portraitScene = Scene;
}

TEST_F(CharaPortraitRendererTest, AMissingOrBrokenPoseKeepsTheRestPoseAndStillDraws) {
  ASSERT_TRUE(renderer.Init());
  for (const std::string what : {"missing", "broken", "truncated"}) {
    // The cases build on one another: the file removed here is put back with bad contents by the
    // next two.
    if (what == "missing") env.source.Remove(kPortraitPoseFile);
    if (what == "broken") env.source.Set(kPortraitPoseFile, std::vector<u8>(64, 0xAB));
    if (what == "truncated") {
      std::vector<u8> bytes = talv::fixtures::WritePortraitPoseMotion(false);
      // The first half is genuine data, so the loader has to notice the missing end rather than a
      // wrong beginning.
      bytes.resize(bytes.size() / 2);
      env.source.Set(kPortraitPoseFile, bytes);
    }
    // LoadMotion is called directly to see the failure itself, which Render deliberately ignores.
    EXPECT_FALSE(renderer.LoadMotion(descriptor)) << what;
    EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u) << what;
    scene.drawnInto.clear();
    ASSERT_TRUE(renderer.Render(descriptor, 0)) << what;
    EXPECT_EQ(scene.posedFrames, -1) << what << ": the rest pose";
    EXPECT_EQ(scene.drawnInto.size(), 1u) << what;
  }
  // Without the head joint the camera aims at the origin raised by 5.
  scene.hasJoint = false;
  // The origin is the starting target here, so the eye lands at z = 0 + 200. The pose file is
  // still the truncated one, which does not affect the aim.
  ASSERT_TRUE(renderer.Render(descriptor, 0));
  EXPECT_FLOAT_EQ(scene.target.y, 5.0f);
  EXPECT_FLOAT_EQ(scene.eye.z, 200.0f);
}

TEST_F(CharaPortraitRendererTest, LoadMotionKeepsTheMotionUntilReleased) {
  descriptor[112] = 1;
  // No Init comes first: loading a motion needs neither textures nor the scene service.
  ASSERT_TRUE(renderer.LoadMotion(descriptor));
  ASSERT_NE(renderer.GetMotion(), nullptr);
  EXPECT_EQ(renderer.GetMotion()->GetFrameCount(), 24u);
  EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u) << "the file image is freed once read";
  // The renderer's allocator is null here, so the motion is taken from the game data's main heap.
  EXPECT_GT(env.mainHeap.GetUsedSize(), 0u);
  // Also the path for a renderer that holds a motion but no textures, where the scene is not
  // looked up at all.
  renderer.Release();
  EXPECT_EQ(renderer.GetMotion(), nullptr);
}

}  // namespace test::chara_portrait_renderer_tests
