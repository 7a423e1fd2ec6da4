// The post-effect control: the manager and its controller over two setups
// served by a fake archive, the scene parameters, the gokui blur, the
// luminance reset and the game's depth-of-field merge.
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/posteffect/post_effect_dof.h"
#include "engine/posteffect/post_effect_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/effect/app_post_effect_functors.h"
#include "game/effect/post_effect_controller.h"
#include "tools/fixtures/burst_set.h"

namespace talv::testing {
namespace {

using fixtures::PfxFile;
using fixtures::PfxFloats;

// Answers the settings, size and flags from plain fields that the tests write. A setting index of
// 21 or more gives 0, so a query outside the array reads nothing.
class FakeGame final : public IPostEffectGameInputs {
 public:
  u32 GetConfigValue(u32 index) override { return index < 21 ? config[index] : 0; }
  u32 GetRenderWidth() override { return 64; }
  u32 GetRenderHeight() override { return 32; }
  u32 GetSceneFlags() override { return flags; }
  u32 config[21] = {};
  u32 flags = 0;
};

class FakeScene final : public IPostEffectSceneInputs {
 public:
  orgl::CDX11Texture* GetSharedTexture() override { return shared; }
  orgl::CDX11Texture* GetDepthTarget() override { return depth; }
  orgl::CDX11Texture* GetLightSceneTarget() override { return lightScene; }
  orgl::CDX11Texture* GetLightShaftsOffTarget() override { return lightOff; }
  void GetCamera(const CSceneView*, S_POST_EFFECT_CAMERA* out) override { *out = camera; }
  // The direction is written even when the answer is false, so a caller that ignored the result
  // would pick up a light that is not there.
  bool GetLightDirection(const CSceneView*, orgl::S_FLOAT_VECTOR4* out) override {
    *out = light;
    return hasLight;
  }
  void GetPostEffectValues(const CSceneView*, S_SCENE_POST_EFFECT_VALUES* out) override { *out = values; }
  const f32* GetEnvironmentBlock(const CSceneView*) override { return environment; }
  void SetBoundViewAperture(f32 value) override { apertures.push_back(value); }

  orgl::CDX11Texture *shared = nullptr, *depth = nullptr, *lightScene = nullptr, *lightOff = nullptr;
  S_POST_EFFECT_CAMERA camera{};
  orgl::S_FLOAT_VECTOR4 light{0, 0, 1, 0};
  bool hasLight = true;
  S_SCENE_POST_EFFECT_VALUES values{};
  f32 environment[kEnvironmentBlockFloats] = {};
  std::vector<f32> apertures;
};

// A view that the fakes never look into.
CSceneView* View() {
  // The address of a static int serves as a view. It is compared and passed on but must not be
  // read through, because no CSceneView stands behind it.
  static int view;
  return reinterpret_cast<CSceneView*>(&view);
}

// Five techniques of one pass each into "rt": the game's default, the
// game's merge, then the engine's default. Parameters bound by semantic,
// the scene and depth textures, the weight row and the adapted luminance.
PfxFile SetupFile() {
  // Builds the file that both setups load. Technique t runs one pass; renaming functors 0 and 1
  // puts the game's own functors behind techniques 0 and 1, which the merge test relies on when it
  // casts the functor of technique 1.
  PfxFile f = PostEffectTest::SimpleFile(5);
  f.techniques.clear();
  for (u16 t = 0; t < 5; ++t) f.techniques.push_back({"t" + std::to_string(t), 1, {}, {{1, 0, 0}}});
  f.functors[0].name = "PostEffectFunctorAppDefault";
  f.functors[1].name = "PostEffectFunctorAppDOFMerge";
  auto scalar = [](const char* semantic, f32 v) {
    return fixtures::PfxParam{semantic, semantic, 21, 1, 1, PfxFloats({v})};
  };
  std::vector<u8> zero4(4, 0);
  // The order matters: the merge test reaches the aperture by its index, 8, counted from the scene
  // id at 0. The blur weights take 16 floats, hence 64 bytes.
  f.params = {{"scene", "SCENE_ID", 42, 1, 1, zero4},
              {"branchShaft", "BRANCH_DISABLE_LIGHT_SHAFT", 42, 1, 1, zero4},
              {"branchFxaa", "BRANCH_DISABLE_FXAA", 42, 1, 1, zero4},
              scalar("TONE_MAP_INV_WHITE_POINT", 0),
              {"blur", "LIGHT_SHAFT_BLUR_WEIGHT", 21, 16, 1, std::vector<u8>(64, 0)},
              {"ougi", "OUGI_BLUR_COORD", 25, 1, 1, PfxFloats({0, 0, 0, 0})},
              scalar("CAMERA_PARAM_EYE_TO_AT_LENGTH", 0),
              scalar("CAMERA_PARAM_FOV", 0),
              scalar("CAMERA_PARAM_APERTURE", 0),
              scalar("CAMERA_PARAM_NEAR", 0),
              scalar("CAMERA_PARAM_FAR", 0)};
  f.samplers.push_back({"texDepth", "", 5});
  f.samplers.push_back({"texLightScene", "", 5});
  f.samplers.push_back({"texWeight", "", 5, 1});
  f.samplers.push_back({"texAdaptedLumCur", "", 4, 2});
  f.samplers.push_back({"texAdaptedLumLast", "", 4, 2});
  f.descriptions.push_back({24, 16, 1, 0.0f, 0.0f, {0, 1, 0}});
  f.descriptions.push_back({2, 2, 1, 0.0f, 0.0f, {1, 0, 0}});
  return f;
}

// Both setups are served the same bytes, so a difference between them comes from the controller
// and not from the files. The services are installed before a test body creates a manager, whose
// texture creator takes the shared texture from the scene.
class PostEffectControlTest : public OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    if (HasFatalFailure()) return;
    SetGameDataFileSource(&source, &mainHeap);
    const std::vector<u8> bytes = fixtures::WritePostEffectFile(SetupFile());
    source.Set(kPostEffectSetupFile[0], bytes);
    source.Set(kPostEffectSetupFile[1], bytes);
    scene.shared = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    scene.depth = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    scene.lightScene = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    scene.lightOff = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    target = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    g_PostEffectServices = {&game, &scene};
  }
  void ReleaseListObjects() override {
    // The manager goes first, while the file source and the services are still set and the scene
    // textures it refers to are alive. Textures may be null when SetUp stopped early. The heap
    // checks then catch what the manager failed to give back.
    DestroyPostEffectManager();
    for (orgl::CDX11Texture* t : {scene.shared, scene.depth, scene.lightScene, scene.lightOff, target})
      if (t) orgl::ReleaseResourceRef(t);
    g_PostEffectServices = {};
    SetGameDataFileSource(nullptr, nullptr);
    EXPECT_EQ(mainHeap.GetUsedSize(), 0u);
    EXPECT_EQ(fileHeap.GetUsedSize(), 0u);
  }

  // Only reports a failure and returns null, so a test that uses the pointer has to assert it
  // first.
  CPostEffectManager* MakeManager() {
    CPostEffectManager* manager = CreatePostEffectManager();
    EXPECT_NE(manager, nullptr);
    return manager;
  }
  CPostEffectController* Controller() { return CPostEffectController::Get(); }
  const void* Bound(u32 setup, const char* semantic, u32* size = nullptr) {
    return Controller()->GetSetup(setup).container->FindValueBySemantic(semantic, size, nullptr, nullptr);
  }
  template <class T>
  T BoundValue(u32 setup, const char* semantic) {
    T v{};
    std::memcpy(&v, Bound(setup, semantic), sizeof v);
    return v;
  }

  CTestHeap mainHeap, fileHeap;
  CFakeFileSource source{&fileHeap};
  FakeGame game;
  FakeScene scene;
  orgl::CDX11Texture* target = nullptr;
};

TEST_F(PostEffectControlTest, ManagerWithItsControllerAndSetups) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetTechnique(), 0u);
  manager->SetPostEffectMode(3);
  // Mode 5 is ignored and 3 stays; the file's techniques run from 0 to 4.
  manager->SetPostEffectMode(5);
  EXPECT_EQ(manager->GetTechnique(), 3u);
  // Only one manager and one controller can exist; a second creation answers null and leaves the
  // first in place, as the controller queries below show.
  EXPECT_EQ(CreatePostEffectManager(), nullptr);
  EXPECT_EQ(CPostEffectController::Create(), nullptr);
  for (u32 s = 0; s < 2; ++s) {
    EXPECT_EQ(Controller()->GetSetup(s).id, static_cast<i32>(s));
    ASSERT_NE(Controller()->GetSetup(s).container, nullptr);
  }
  // The game's creators follow the built-ins.
  EXPECT_GT(Controller()->GetSystem()->GetFunctorSizeByName("PostEffectFunctorAppDOFMerge"), 0u);
  EXPECT_EQ(Controller()->GetTextureCreator()->GetSlotTexture(0), scene.shared);
}

// Setup 0 is intact in both cases; the failure of setup 1 alone must undo the manager and the
// controller. The first case lacks the file, the second has one of only four bytes.
TEST_F(PostEffectControlTest, AFailedSetupFailsTheManager) {
  source.Remove(kPostEffectSetupFile[1]);
  EXPECT_EQ(CreatePostEffectManager(), nullptr);
  EXPECT_EQ(Controller(), nullptr);
  source.Set(kPostEffectSetupFile[1], {'_', 'S', 'P', 'V'});
  EXPECT_EQ(CreatePostEffectManager(), nullptr);
}

TEST_F(PostEffectControlTest, SubmissionSelectsTheSetupBySettings) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  struct Case {
    u32 lightShaft, antiAlias, setup;
  };
  // Setup 0 is chosen only when light shaft and anti-aliasing are both 0; either one set leads to
  // setup 1. A null target still selects the setup but records no command.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 1}, Case{0, 0, 0}, Case{1, 1, 1}}) {
    game.config[kSettingLightShaft] = c.lightShaft;
    game.config[kSettingAntiAlias] = c.antiAlias;
    const u32* from = device->GetWritePointer();
    manager->SubmitPostEffectView(0, nullptr);
    EXPECT_EQ(Controller()->GetSelectedSetup(), c.setup);
    EXPECT_TRUE(LogSince(from).empty());
  }
  // Only setup 1 receives the branch values.
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  // Anti-aliasing is still 1 from the last case, so both branch values must arrive as 1.
  game.config[kSettingLightShaft] = 1;
  manager->SubmitPostEffectView(0, target);
  EXPECT_EQ(BoundValue<u32>(1, "BRANCH_DISABLE_LIGHT_SHAFT"), 1u);
  EXPECT_EQ(BoundValue<u32>(1, "BRANCH_DISABLE_FXAA"), 1u);
  game.config[kSettingLightShaft] = game.config[kSettingAntiAlias] = 0;
  // Scene 1 now goes through setup 0: its scene id is written, the branch value stays at the
  // file's 0, and the target is not kept after the call.
  manager->SubmitPostEffectView(1, target);
  EXPECT_EQ(BoundValue<u32>(0, "BRANCH_DISABLE_LIGHT_SHAFT"), 0u);
  EXPECT_EQ(BoundValue<i32>(0, "SCENE_ID"), 1);
  EXPECT_EQ(manager->GetCurrentTarget(), nullptr);
}

TEST_F(PostEffectControlTest, RunRecordsOnlyStatesThatDiffer) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  // The run wants depth test off, alpha test off and the colour mask open. Only the depth state is
  // set differently here, so it alone of the three should appear in the log. The start pointer is
  // taken afterwards, to keep these three calls out of it.
  device->SetDepthTest(true);
  device->SetAlphaTest(false);
  device->SetColorWriteMask(0, true, true);
  const u32* from = device->GetWritePointer();
  Controller()->RunPostEffect(target, 2);
  const std::vector<std::string> log = LogSince(from);
  // Depth test off is recorded; alpha test and the colour mask were as asked.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "SetDepthTest 0");
  EXPECT_EQ(Count(log, "SetAlphaTest"), 0u);
  EXPECT_EQ(Count(log, "SetColorWriteMask 0"), 0u);
  EXPECT_EQ(Count(log, "Draw 4 0 4"), 1u);
  EXPECT_EQ(Controller()->GetSetup(0).effect->GetCurrentTechnique(), 2u);
}

TEST_F(PostEffectControlTest, SceneTexturesBoundAroundTheRun) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  CPostEffectController* c = Controller();
  orgl::CPostEffectParamContainer* container = c->GetSetup(0).container;
  auto bound = [&](const char* name) {
    orgl::S_TEXTURE_BINDING* b = nullptr;
    std::memcpy(&b, container->FindValueByName(name, nullptr, nullptr, nullptr), sizeof b);
    return b;
  };
  // Before an update the light-scene flag is clear: the target itself.
  c->BindSceneTextures(target);
  EXPECT_EQ(bound("texDepth"), &scene.depth->m_binding);
  EXPECT_EQ(bound("texLightScene"), &target->m_binding);
  // The update sets the light-scene flag, after which the scene's own target is bound; the light
  // shaft setting then switches to the other one. Binding again is needed after each change,
  // because the choice is made inside BindSceneTextures.
  manager->UpdateTimedPostEffects(0, View(), 1.0f / 60);
  c->BindSceneTextures(target);
  EXPECT_EQ(bound("texLightScene"), &scene.lightScene->m_binding);
  game.config[kSettingLightShaft] = 1;
  c->BindSceneTextures(target);
  EXPECT_EQ(bound("texLightScene"), &scene.lightOff->m_binding);
  c->UnbindSceneTextures();
  EXPECT_EQ(bound("texDepth"), nullptr);
  EXPECT_EQ(bound("texLightScene"), nullptr);
}

TEST_F(PostEffectControlTest, LuminanceResetWritesTheSceneTexel) {
  ASSERT_NE(MakeManager(), nullptr);
  // Reference colour of luminance 1: value = key / 0.18.
  scene.environment[0] = scene.environment[1] = scene.environment[2] = 1.0f;
  scene.environment[kEnvironmentAdaptMin] = 0.5f;
  scene.environment[kEnvironmentAdaptMax] = 4.0f;
  struct Case {
    f32 key, expected;
  };
  // 0.36 / 0.18 = 2 lies within the limits 0.5 to 4; 0.018 / 0.18 = 0.1 is raised to 0.5, and 9 /
  // 0.18 = 50 is cut to 4.
  for (const Case& c : {Case{0.36f, 2.0f}, Case{0.018f, 0.5f}, Case{9.0f, 4.0f}}) {
    scene.environment[kEnvironmentAdaptKey] = c.key;
    GetPostEffectManager()->ResetPostEffects(View());
    const orgl::CPostEffectParamContainer* container = Controller()->GetSetup(0).container;
    ASSERT_EQ(container->GetTextureSlotCount(), 2u);
    // Both texture slots must hold the new value, 8 bytes read as two floats.
    for (u32 i = 0; i < 2; ++i) {
      const std::vector<u8> texels = Bytes(container->GetTextureSlots()[i].texture->m_binding.resource.get(), 0);
      ASSERT_EQ(texels.size(), 8u);
      f32 value[2];
      std::memcpy(value, texels.data(), 8);
      EXPECT_NEAR(value[0], c.expected, 1e-5f) << c.key;
      EXPECT_NEAR(value[1], c.expected, 1e-5f) << c.key;
    }
  }
}

TEST_F(PostEffectControlTest, ParametersFromTheSceneView) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  S_POST_EFFECT_CAMERA& cam = scene.camera;
  cam.eye = {0, 0, 0, 1};
  cam.target = {0, 0, 10, 1};
  for (u32 i = 0; i < 4; ++i) cam.view.m[i][i] = cam.viewProjection.m[i][i] = 1.0f;
  cam.fov = 1.0f;
  cam.aspect = 2.0f;
  cam.nearClip = 1.0f;
  cam.farClip = 100.0f;
  scene.values.luminanceMax = 11.2f;
  // The view runs along +z, as does the light, so the first update keeps the full power of 0.5 in
  // x, with the scale of 2 carried in w. With the light turned to +x the two are at right angles
  // and x falls to 0.
  scene.values.lightShaftPowerColour[0] = 0.5f;
  scene.values.lightShaftPowerScale = 2.0f;
  scene.values.lightShaftDistance = 10.0f;
  manager->UpdateTimedPostEffects(0, View(), 1.0f / 60);
  const PostEffectSceneParams& p = Controller()->GetParams(0);
  EXPECT_NEAR(p.toneMapInvWhitePoint, 1.153f, 1e-3f);
  EXPECT_EQ(p.eyeToAtLength, 10.0f);
  EXPECT_EQ(p.starWeight, 0.8f);
  EXPECT_EQ(p.optionalExposureMob, 1.0f);
  // Camera along the light: the full colour; the light's point in front.
  EXPECT_FLOAT_EQ(p.lightShaftPower.x, 0.5f);
  EXPECT_FLOAT_EQ(p.lightShaftPower.w, 2.0f);
  // Across the light: no power. Reversed depth: 1 - z / q.
  scene.light = {1, 0, 0, 0};
  cam.flags = kCameraReversedDepth;
  // The eye's w becomes the divisor q = 2. The light point lies 10 against the light, at x = -10,
  // so x ends as -10 / 2 = -5 and z as 1 - 0 / 2 = 1.
  cam.eye.w = 2.0f;
  manager->UpdateTimedPostEffects(0, View(), 1.0f / 60);
  EXPECT_FLOAT_EQ(p.lightShaftPower.x, 0.0f);
  EXPECT_FLOAT_EQ(p.lightShaftLightPos.z, 1.0f - 0.0f / 2.0f);
  EXPECT_FLOAT_EQ(p.lightShaftLightPos.x, -10.0f / 2.0f);
  // Without a light the shafts keep their values.
  scene.hasLight = false;
  scene.values.lightShaftPowerScale = 7.0f;
  manager->UpdateTimedPostEffects(0, View(), 1.0f / 60);
  EXPECT_FLOAT_EQ(p.lightShaftPower.w, 2.0f);
  // Bound at the next submission.
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  manager->SubmitPostEffectView(0, target);
  EXPECT_NEAR(BoundValue<f32>(0, "TONE_MAP_INV_WHITE_POINT"), 1.153f, 1e-3f);
  EXPECT_EQ(BoundValue<f32>(0, "CAMERA_PARAM_FAR"), 100.0f);
}

TEST_F(PostEffectControlTest, AViewLetGoOfIsNotReadAgain) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  scene.camera.eye = {0, 0, 0, 1};
  scene.camera.target = {0, 0, 10, 1};
  manager->UpdateTimedPostEffects(0, View(), 1.0f / 60);
  EXPECT_EQ(Controller()->GetSceneView(), View());
  EXPECT_EQ(Controller()->GetParams(0).eyeToAtLength, 10.0f);
  // Another view's owner does not unbind this one.
  int other = 0;
  // The pointers are only compared, so the address of a local int will do. A release by a view
  // that is not bound must change nothing.
  manager->ReleaseSceneView(reinterpret_cast<CSceneView*>(&other));
  EXPECT_EQ(Controller()->GetSceneView(), View());
  manager->ReleaseSceneView(View());
  EXPECT_EQ(Controller()->GetSceneView(), nullptr);
  // An update without a view keeps the parameters the last view gave.
  scene.camera.target = {0, 0, 30, 1};
  // The new target would give a length of 30 if the released view were still read; the kept 10
  // proves that it is not.
  Controller()->UpdateParams(1.0f / 60);
  EXPECT_EQ(Controller()->GetParams(0).eyeToAtLength, 10.0f);
}

TEST(PostEffectSceneParams, BlurWeightsAndWhitePoint) {
  f32 w[16];
  LightShaftBlurWeights(w);
  EXPECT_NEAR(std::accumulate(w, w + 16, 0.0f), 1.0f, 1e-6f);
  // The expected weights follow exp(-i * i / 50), divided by the sum of the 16 terms, about 6.755:
  // the first is 1 / 6.755 = 0.1480 and the last 0.0111 / 6.755 = 0.0016.
  EXPECT_NEAR(w[0], 0.1480f, 5e-5f);
  EXPECT_NEAR(w[1], 0.1451f, 5e-5f);
  EXPECT_NEAR(w[2], 0.1367f, 5e-5f);
  EXPECT_NEAR(w[15], 0.0016f, 5e-5f);
  EXPECT_NEAR(ToneMapInverseWhitePoint(11.2f), 1.153f, 1e-3f);
  EXPECT_NEAR(ToneMapInverseWhitePoint(1.0f), 2.493f, 1e-3f);
  EXPECT_NEAR(ToneMapInverseWhitePoint(0.0f), 838.86f, 0.01f);
}

TEST(PostEffectSceneParams, Defaults) {
  PostEffectSceneParams p;
  InitParams(&p, 1920, 1080);
  EXPECT_EQ(p.v2w[2].z, 1.0f);
  EXPECT_EQ(p.hexScale, 1.0f);
  EXPECT_EQ(p.ougiBlurWeight, 12.0f);
  EXPECT_FLOAT_EQ(p.gokuiBlurCentreRatio, 120.0f / 1080);
  EXPECT_FLOAT_EQ(p.ougiBlurCoord.z, 1.0f / 1920);
  EXPECT_EQ(p.distantBlurThreshold, 8000.0f);
  EXPECT_EQ(p.texUvOffset.x, 1.0f);
}

// ---- gokui --------------------------------------------------------------------------------------

TEST(GokuiBlur, FadeInHoldAndFadeOutAtSixtyFrames) {
  GokuiBlurState g;
  g.Init(0, 1920, 1080);
  g.Reset();
  g.StartFadeIn();
  const f32 step = 1.0f / 60;
  f32 last = 0.0f;
  for (u32 frame = 0; frame < 29; ++frame) {
    g.Update(step, 0, 1080);
    // The scale climbs to 8 in half a second, so each frame adds 8 / 30, about 0.267. Comparing
    // differences rather than totals checks that the climb is linear.
    EXPECT_NEAR(g.blurScale - last, 8.0f * step / 0.5f, 1e-3f) << frame;
    last = g.blurScale;
  }
  // The end falls on the 30th update; one more is run because 30 rounded steps may add up to
  // slightly less than 0.5.
  for (u32 frame = 0; frame < 2; ++frame) g.Update(step, 0, 1080);
  EXPECT_EQ(g.state, GokuiBlurState::kHold);
  EXPECT_EQ(g.duration, 3.0f);
  EXPECT_FLOAT_EQ(g.saturation, 0.3f);
  EXPECT_FLOAT_EQ(g.blurScale, 8.0f);
  // A fade-in while holding changes nothing.
  g.StartFadeIn();
  EXPECT_EQ(g.state, GokuiBlurState::kHold);
  // A fade-out right away takes half a second.
  GokuiBlurState quick = g;
  // A copy is faded out, so `g` keeps holding for the later check. The limit of 100 keeps a fade
  // that does not end from hanging the test.
  quick.StartFadeOut();
  u32 frames = 0;
  while (quick.state != GokuiBlurState::kOff && frames < 100) {
    quick.Update(step, 0, 1080);
    ++frames;
  }
  EXPECT_NEAR(static_cast<f32>(frames), 30.0f, 1.0f);
  // Two seconds into the hold it ends at the next update.
  for (u32 frame = 0; frame < 120; ++frame) g.Update(step, 0, 1080);
  g.StartFadeOut();
  g.Update(step, 0, 1080);
  EXPECT_EQ(g.state, GokuiBlurState::kOff);
  EXPECT_EQ(g.saturation, 1.0f);
}

TEST(GokuiBlur, SceneFlagForcesTheAperture) {
  GokuiBlurState g;
  g.Init(0, 1920, 1080);
  g.Reset();
  g.Hold();
  g.aperture = 0.7f;
  // While the flag is set, the held effect gives its blur up: the scale drops to 0 and the caller
  // is told to write the aperture. The latch remembers this, so the first update after the flag
  // clears writes 0, asks for technique 4 and restores the scale of 8.
  GokuiBlurState::S_UPDATE u = g.Update(1.0f / 60, kSceneFlagGokuiAperture, 1080);
  EXPECT_EQ(g.blurScale, 0.0f);
  EXPECT_FLOAT_EQ(g.centreRatio, 180.0f / 1080);
  EXPECT_TRUE(u.writeAperture);
  EXPECT_EQ(u.apertureValue, 0.7f);
  EXPECT_EQ(g.flagLatch, 1u);
  u = g.Update(1.0f / 60, 0, 1080);
  EXPECT_TRUE(u.writeAperture);
  EXPECT_EQ(u.apertureValue, 0.0f);
  EXPECT_TRUE(u.requestTechnique4);
  EXPECT_EQ(g.flagLatch, 0u);
  EXPECT_FLOAT_EQ(g.blurScale, 8.0f);
  // Off: nothing asked.
  g.Reset();
  u = g.Update(1.0f / 60, kSceneFlagGokuiAperture, 1080);
  EXPECT_FALSE(u.writeAperture || u.requestTechnique4);
}

TEST_F(PostEffectControlTest, GokuiRequestsSetTheTechnique) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  manager->GokuiFadeIn(0);
  EXPECT_EQ(manager->GetTechnique(), 4u);
  // Mode 2 is set by hand so that the 4 after the update can only come from the gokui state.
  manager->SetPostEffectMode(2);
  game.flags = kSceneFlagGokuiAperture;
  manager->SetGokuiAperture(0, 0.25f);
  manager->UpdateTimedPostEffects(0, View(), 1.0f / 60);
  EXPECT_EQ(manager->GetTechnique(), 4u);
  EXPECT_EQ(scene.apertures, std::vector<f32>{0.25f});
  EXPECT_EQ(Controller()->GetParams(0).gokuiBlurScale, 0.0f);
  manager->GokuiFadeOut(0);
  EXPECT_EQ(manager->GetTechnique(), 2u);
  manager->SetOugiBlur(1, 0.25f, 0.75f, 12.0f);
  EXPECT_EQ(manager->GetTechnique(), 3u);
  EXPECT_EQ(Controller()->GetParams(1).ougiBlurCoord.y, 0.75f);
  manager->GokuiReset(7);  // no such scene: only the technique
  EXPECT_EQ(manager->GetTechnique(), 2u);
}

// ---- the game's depth-of-field merge ----------------------------------------------------------------

TEST(AppDofMerge, ApertureZeroKeepsEveryColumnSharp) {
  u8 row[32 * 4];
  // The first five values are in the order the next test binds them: eye-to-target length 10,
  // field of view 1, aperture 0, near 1, far 100. With aperture 0 each byte comes out as 127.
  orgl::FillDofWeights(row, 32, 4, {10.0f, 1.0f, 0.0f, 1.0f, 100.0f, 32.0f, 0.0f, 1.0f});
  for (u8 v : row) EXPECT_EQ(v, 127);
}

TEST_F(PostEffectControlTest, AppDofMergeAlternatesItsWeightTextures) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  CPostEffectController* c = Controller();
  orgl::CPostEffectParamContainer* container = c->GetSetup(0).container;
  for (auto [semantic, value] : {std::pair{"CAMERA_PARAM_EYE_TO_AT_LENGTH", 10.0f},
                                 {"CAMERA_PARAM_FOV", 1.0f},
                                 {"CAMERA_PARAM_APERTURE", 0.0f},
                                 {"CAMERA_PARAM_NEAR", 1.0f},
                                 {"CAMERA_PARAM_FAR", 100.0f}})
    ASSERT_TRUE(container->SetValueBySemantic(semantic, &value, 4));
  auto* merge = static_cast<CPostEffectFunctorAppDOFMerge*>(c->GetSetup(0).effect->GetTechnique(1)->GetFunctor(0));
  ASSERT_NE(merge->GetWeightTexture(1), nullptr);
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  // This mask, alpha only, differs from the one the pass sets and reads back as 8; finding 8 again
  // after the run shows that the pass restored it.
  device->SetColorWriteMask(0, false, true);
  // Run 0 draws with weight texture 0 and moves the index to 1; run 1 uses texture 1 and moves it
  // back to 0, so two runs in a row do not fill the same texture.
  for (u32 run = 0; run < 2; ++run) {
    const u32* from = device->GetWritePointer();
    ASSERT_EQ(c->GetSetup(0).effect->Run(target, 1, container), 1u);
    const std::vector<std::string> log = LogSince(from);
    orgl::S_TEXTURE_BINDING* weight = nullptr;
    std::memcpy(&weight, container->FindValueByName("texWeight", nullptr, nullptr, nullptr), sizeof weight);
    EXPECT_EQ(weight, &merge->GetWeightTexture(run)->m_binding);
    EXPECT_EQ(merge->GetCurrentWeight(), (run + 1) % 2);
    for (u8 v : Bytes(weight->resource.get(), 0)) EXPECT_EQ(v, 127);
    // All four channels during the pass, into the pass's own target.
    EXPECT_EQ(Count(log, "SetColorWriteMask 0 1 1 1 1"), 1u);
    EXPECT_EQ(device->GetColorWriteMask(0), 8u);
    EXPECT_EQ(Count(log, "PushRenderTargets"), 1u);
  }
  // A missing camera value: false before anything is drawn or masked.
  container->GetParamRecord(8)->type = 22;
  const u32* from = device->GetWritePointer();
  EXPECT_FALSE(merge->Run(container, device, c->GetSetup(0).effect->GetShader()));
  EXPECT_TRUE(LogSince(from).empty());
  // The two runs brought the index back to 0, and the failed one did not move it.
  EXPECT_EQ(merge->GetCurrentWeight(), 0u);
}

}  // namespace
}  // namespace talv::testing

namespace talv::testing {
namespace {

TEST_F(PostEffectControlTest, ScreenBurstsLoadOncePerSceneAndSurviveARestart) {
  CPostEffectManager* manager = MakeManager();
  ASSERT_NE(manager, nullptr);
  // Only set 0 gets a file, with three empty models that ModelCount can report later. The second
  // and third arguments of LoadScreenBursts ask for set 0 and set 1.
  source.Set(kScreenBurstSetFile[0], fixtures::WriteBurstSet({{}, {}, {}}));
  EXPECT_TRUE(manager->LoadScreenBursts(0, false, false)) << "nothing asked";
  EXPECT_FALSE(Controller()->AreScreenBurstsLoaded(0));
  EXPECT_FALSE(manager->LoadScreenBursts(1, false, true)) << "set 1's file is missing";
  EXPECT_FALSE(Controller()->AreScreenBurstsLoaded(1));
  ASSERT_TRUE(manager->LoadScreenBursts(0, true, false));
  EXPECT_FALSE(manager->LoadScreenBursts(0, true, false)) << "already loaded";
  CScreenBurst& burst = Controller()->GetScreenBurst(0);
  // Starting a set that is not loaded is ignored, in a loaded scene as well as in one with nothing
  // loaded.
  manager->StartScreenBurst(0, 1);
  EXPECT_FALSE(burst.IsActive()) << "set 1 was not loaded";
  manager->StartScreenBurst(1, 0);
  EXPECT_FALSE(Controller()->GetScreenBurst(1).IsActive());
  manager->StartScreenBurst(0, 0);
  EXPECT_TRUE(burst.IsActive());

  // The loaded sets must outlive a restart of the controller, and `burst` still refers to the same
  // object afterwards.
  Controller()->Terminate(false);
  ASSERT_TRUE(Controller()->Initialize());
  EXPECT_TRUE(Controller()->AreScreenBurstsLoaded(0));
  EXPECT_EQ(burst.ModelCount(0), 3u);
  // The controller's update advances the current scene's burst.
  Controller()->SetSceneIndex(0);
  Controller()->UpdateParams(1.0f / 60.0f);
  EXPECT_TRUE(burst.IsReady());

  manager->UnloadScreenBursts();
  EXPECT_FALSE(Controller()->AreScreenBurstsLoaded(0));
  EXPECT_FALSE(burst.IsLoaded());
  ASSERT_TRUE(manager->LoadScreenBursts(0, true, false)) << "loadable again";
  // Destroying the manager unloads them (the heaps are checked empty afterwards).
}

}  // namespace
}  // namespace talv::testing
