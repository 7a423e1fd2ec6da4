// The effect draw passes over the recording device: what a list without a
// shadow input or a slot without a shader records, the depth and stencil
// state the passes leave, the frame inputs bound to a shader and taken back,
// and the coordinators' hooks.
#include "game/effect/effect_draw_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effect/effect_shader.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "engine/shader/pb_parameters.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/effect/effect_controller.h"
#include "game/effect/game_effect_shader.h"
#include "tools/fixtures/effect_shader_set.h"

namespace effect_draw_passes_test {
namespace {

using Shader = orgl::CORGLPhysicallyBasedEffectShader;

// The controller starts with a shader in every slot and a shadow input number bound to every list,
// but with the shadow inputs themselves empty. A test that wants its lists drawn calls SetShadows
// first.
class EffectDrawPassesTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so without this check the
    // code below would go on with a device that may not exist.
    if (HasFatalFailure()) return;
    controller = CEffectController::Create(&heap, &heap);
    ASSERT_NE(controller, nullptr);
    // Lists 0, 1, 6 and 7 use shadow input 0, 2 and 3 input 1, 4 and 5 input 2, 8 input 3.
    static constexpr u32 kShadow[kEffectDisplayListCount] = {0, 0, 1, 1, 2, 2, 0, 0, 3};
    // The last argument is the shadow input the list needs: list 5, for example, is bound to input
    // 2 and records nothing while that input is null.
    for (u32 n = 0; n < kEffectDisplayListCount; ++n) controller->SetDisplayListBinding(n, n & 1, 0, kShadow[n]);
    EffectDrawState& d = controller->DrawState();
    d.device = device;
    // Each slot gets a shader object of its own, so a test can empty one slot or read one shader's
    // bindings without touching the others.
    for (u32 n = 0; n < kEffectShaderCount; ++n) {
      Shader* s = MakeShader();
      ASSERT_NE(s, nullptr);
      controller->RegisterShader(n, s);
    }
  }
  // The controller was created on `heap`, a member of this fixture, so it has to be destroyed
  // before the fixture's members are.
  void ReleaseMore() override { CEffectController::Destroy(); }

  // Gives null when the shader file or the shader can't be made; SetUp's ASSERT then stops the
  // test. A shader that was made is also kept in `shaders`.
  Shader* MakeShader() {
    orgl::CShaderFile* file = LoadFile(talv::fixtures::EffectShaderSetSpec());
    Shader* s = file ? CreateGameEffectShader(device, file, 0, nullptr, nullptr, true) : nullptr;
    if (s) shaders.push_back(s);
    return s;
  }
  orgl::CDX11Texture* Texture(u32 w = 4, u32 h = 4) {
    orgl::CDX11Texture* t = device->CreateTexture(w, h, 1, 0, 0, 0);
    resources.push_back(t);
    return t;
  }
  // Every shadow input present.
  void SetShadows() {
    // All inputs share one zeroed light set, because these tests depend on an input being present
    // and not on what it holds.
    for (auto& s : controller->DrawState().inputs.shadows) s = &shadow;
  }

  CTestHeap heap;
  CEffectController* controller = nullptr;
  orgl::S_EFFECT_LIGHT_SET shadow{};
};

TEST_F(EffectDrawPassesTest, AListWithoutShadowInputRecordsNothing) {
  const auto log = Record([&] {
    DrawEffectLists01(controller);
    DrawEffectListsAll(controller);
    DrawEffectLists2345(controller);
  });
  // The streamed message is evaluated only when the expectation fails, so front() isn't reached on
  // an empty log.
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(controller->BeginDrawList(0, 0), 0u);
}

// BeginDrawList takes the shader slot first and the list second, and returns 0 when there is
// nothing to draw with. The depth state is still set in that case, which the checks after each
// call show.
TEST_F(EffectDrawPassesTest, AnEmptyShaderSlotSkipsItsListsAfterTheDepthState) {
  SetShadows();
  // Both values differ from the expected ones, so the checks can pass only if BeginDrawList itself
  // changed the state.
  device->SetDepthTest(false);
  device->SetDepthFunc(orgl::kCompareLess);
  controller->RegisterShader(2, nullptr);
  EXPECT_EQ(controller->BeginDrawList(2, 2), 0u);
  EXPECT_TRUE(device->GetDepthTest());
  EXPECT_EQ(device->GetDepthFunc(), orgl::kCompareLessEqual);
  // Reversed depth compares greater-or-equal.
  controller->DrawState().inputs.reversedDepth = true;
  EXPECT_EQ(controller->BeginDrawList(2, 3), 0u);
  EXPECT_EQ(device->GetDepthFunc(), orgl::kCompareGreaterEqual);
  EXPECT_EQ(controller->DrawState().names[2][0], kNoShaderName);
}

TEST_F(EffectDrawPassesTest, ListsFourAndFiveDrawOverEverythingAndPutTheDepthStateBack) {
  SetShadows();
  // Test on and write off is the state to come back to. The pass turns the write on while it
  // draws, so finding it off afterwards proves the restore.
  device->SetDepthTest(true);
  device->SetDepthWrite(false);
  const auto log = Record([&] { DrawEffectLists45(controller); });
  EXPECT_TRUE(Has(log, "SetDepthFunc 7")) << "comparison always while drawing";
  EXPECT_TRUE(Has(log, "SetDepthWrite 1"));
  EXPECT_TRUE(device->GetDepthTest());
  EXPECT_FALSE(device->GetDepthWrite());
  EXPECT_EQ(device->GetDepthFunc(), orgl::kCompareLessEqual);
}

TEST_F(EffectDrawPassesTest, StencilPassesLeaveTheTestOffAndTheWriteMaskFull) {
  SetShadows();
  // Both stencil passes must record the same stencil setup and leave the same state behind, so one
  // body checks the two.
  for (auto pass : {&DrawEffectListsStencil1, &DrawEffectListsStencil2}) {
    const auto log = Record([&] { pass(controller); });
    EXPECT_TRUE(Has(log, "SetStencilEnable 1"));
    // 7 is the comparison that always passes, as for the depth function of lists 4 and 5, and 32
    // is kEffectStencilReference.
    EXPECT_TRUE(Has(log, "SetStencilFunc 7 32 255"));
    EXPECT_TRUE(Has(log, "SetStencilOps 0 0 2"));
    EXPECT_FALSE(device->GetStencilEnable());
    EXPECT_EQ(device->GetStencilWriteMask(), 255u);
    // The 32 remains only in the stencil buffer; the device's own reference goes to 255 once the
    // pass is done.
    EXPECT_EQ(device->GetStencilRef(), 255u);
    EXPECT_TRUE(device->GetDepthWrite());
  }
}

TEST_F(EffectDrawPassesTest, TheFrameInputsAreBoundForTheDrawAndTakenBack) {
  SetShadows();
  EffectDrawState& d = controller->DrawState();
  d.inputs.lightScale = 0.5f;
  // Create hands the test one reference. The count must be back at 1 after EndDrawList, and the
  // test then releases that last one itself.
  orgl::CPhysicallyBasedShaderParameter* block = orgl::CPhysicallyBasedShaderParameter::Create(nullptr);
  ASSERT_NE(block, nullptr);
  EffectSceneParamBlock params;
  params.object = block;
  params.scalar = 3.0f;
  d.inputs.sceneParams = &params;
  orgl::CDX11Texture* a = Texture();
  orgl::CDX11Texture* b = Texture();
  orgl::CDX11Texture* pointer1 = Texture();
  // The size differs from the 4x4 default so that the 1/32 expected in m_ambient.w can come only
  // from this texture; pointer1 would give 1/4.
  orgl::CDX11Texture* pointer2 = Texture(32, 32);
  d.inputs.effectTextures[0] = a;
  d.inputs.effectTextures[1] = b;
  d.inputs.scenePointer1 = pointer1;
  d.inputs.scenePointer2 = pointer2;
  // The checks compare against this count, so they hold however many references the texture starts
  // with.
  const u32 before = pointer1->GetRefCount();


  // BeginDrawList is called here without one of the passes around it, so the test fills these two
  // members by hand. They arrive in the shader as m_sourceTexture and m_depthTexture.
  d.textureA = a;
  d.textureB = b;
  Shader* s = controller->GetShader(1);
  // An ASSERT, because the bindings checked below exist only when the list was really begun.
  ASSERT_EQ(controller->BeginDrawList(1, 1), 1u);
  EXPECT_EQ(s->m_colour.x, 0.5f);
  EXPECT_EQ(s->m_colour.y, 0.5f);
  EXPECT_EQ(s->m_colour.z, 0.5f);
  EXPECT_EQ(s->m_colour.w, 1.0f);
  EXPECT_EQ(s->m_sourceTexture, a);
  EXPECT_EQ(s->m_depthTexture, b);
  EXPECT_EQ(s->m_parameter, block);
  EXPECT_EQ(s->m_ambientMap, &pointer1->m_binding);
  EXPECT_EQ(s->m_ambient.x, 1.0f);
  EXPECT_EQ(s->m_specularMaps[0], &pointer2->m_binding);
  EXPECT_EQ(s->m_ambient.w, 1.0f / 32) << "the texture 0 slot brings its size";
  // Binding takes one reference on the texture, and EndDrawList has to give exactly that one back.
  EXPECT_EQ(pointer1->GetRefCount(), before + 1);

  controller->EndDrawList(1);
  EXPECT_EQ(s->m_sourceTexture, nullptr);
  EXPECT_EQ(s->m_depthTexture, nullptr);
  EXPECT_EQ(s->m_parameter, nullptr);
  EXPECT_EQ(s->m_ambientMap, nullptr);
  EXPECT_EQ(s->m_specularMaps[0], nullptr);
  EXPECT_EQ(pointer1->GetRefCount(), before);
  EXPECT_EQ(block->GetRefCount(), 1u);
  orgl::ReleaseResourceRef(block);
}

// A light scale of 0.5 reaches every shader a pass draws with.
TEST_F(EffectDrawPassesTest, LightScaleColoursEveryShader) {
  SetShadows();
  controller->DrawState().inputs.lightScale = 0.5f;
  for (u32 n = 0; n < kEffectShaderCount; ++n) {
    // Shader n is begun with list n, except shader 3, which goes with list 8. The scale reaches x,
    // y and z, while w stays 1.
    ASSERT_EQ(controller->BeginDrawList(n, n == 3 ? 8 : n), 1u) << n;
    const orgl::S_FLOAT_VECTOR4 c = controller->GetShader(n)->m_colour;
    EXPECT_EQ(c.x, 0.5f);
    EXPECT_EQ(c.y, 0.5f);
    EXPECT_EQ(c.z, 0.5f);
    EXPECT_EQ(c.w, 1.0f);
    controller->EndDrawList(n);
  }
}

// List 8 leaves the 2-D layer for its scene draw and comes back to it; with
// no scene to draw into, only the states and the bindings come and go.
TEST_F(EffectDrawPassesTest, ListEightLeavesTheTwoDLayerAndComesBack) {
  EffectDrawState& d = controller->DrawState();
  orgl::CDX11Texture* a = Texture();
  d.inputs.effectTextures[0] = a;
  // With the shadow input missing, the pass must return before it touches any state.
  EXPECT_TRUE(Record([&] { DrawEffectList8(controller); }).empty()) << "no shadow input";
  SetShadows();
  u32 resets = 0;
  // The lambda below captures nothing, so it reaches the local counter through this static
  // pointer.
  static u32* s_resets = nullptr;
  s_resets = &resets;
  d.inputs.reset2D = [] { ++*s_resets; };
  const auto log = Record([&] { DrawEffectList8(controller); });
  EXPECT_TRUE(Has(log, "SetDepthTest 0"));
  EXPECT_EQ(resets, 1u);
  Shader* s = controller->GetShader(1);
  EXPECT_EQ(s->m_sourceTexture, nullptr) << "unbound again";
  EXPECT_EQ(s->m_ambientMap, nullptr);
  // The callback writes through a pointer to a local of this test, so it must not stay in the draw
  // state after the test ends.
  d.inputs.reset2D = nullptr;
}

// Keeps the calls in the order they came, which lets a test check that the wait precedes the draw.
class CLoggingRunner final : public IEffectPassRunner {
 public:
  void WaitForWorker() override { calls.push_back("wait"); }
  void DrawLists01() override { calls.push_back("01"); }
  void DrawLists67() override { calls.push_back("67"); }
  void DrawStencil1() override { calls.push_back("stencil1"); }
  void DrawStencil2() override { calls.push_back("stencil2"); }
  // Swapping empties the log, so each hook is compared with its own calls alone.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  std::vector<std::string> calls;
};

TEST(EffectCoordinators, HooksAndWaits) {
  using V = std::vector<std::string>;
  CLoggingRunner runner;
  CEffectCoordinatorA a(&runner);
  CEffectCoordinatorB b(&runner);
  CEffectCoordinatorC c(&runner);
  CEffectSceneCoordinator d(&runner);
  // The expected calls for hooks 1 to 4 in order; an empty entry means that the hook must not
  // reach the runner.
  struct Case {
    CEffectSceneCoordinator* coordinator;
    V hooks[4];
  } cases[] = {
      {&a, {{"01"}, {"wait", "stencil1"}, {}, {"01"}}},
      {&b, {{"wait", "stencil2"}, {}, {}, {"stencil2"}}},
      {&c, {{"67"}, {}, {}, {}}},
      {&d, {{}, {}, {}, {}}},
  };
  for (const Case& k : cases) {
    // Draw forwards to DrawSlot1, so this is hook 1 as the renderer calls it. The scene can be
    // null because no hook here uses it.
    k.coordinator->Draw(nullptr);
    EXPECT_EQ(runner.Take(), k.hooks[0]);
    // The callback gets its coordinator as a plain u64, so the pointer is cast the way a pass
    // argument would carry it.
    CallCoordinatorSlot2(nullptr, reinterpret_cast<u64>(k.coordinator));
    EXPECT_EQ(runner.Take(), k.hooks[1]);
    k.coordinator->DrawSlot3(nullptr);
    EXPECT_EQ(runner.Take(), k.hooks[2]);
    CallEffectCoordinatorSlot4(nullptr, reinterpret_cast<u64>(k.coordinator));
    EXPECT_EQ(runner.Take(), k.hooks[3]);
    // The settings belong to the base class, so all four coordinators, D included, must show the
    // same values.
    EXPECT_EQ(k.coordinator->Settings().blendWord, 0x554400u);
    EXPECT_EQ(k.coordinator->Settings().words[9], 8u);
  }
}

// Stores the list pointers without reading through them, so the test below needs only distinct
// addresses and no real lists.
class CPassLog final : public IEffectListPass {
 public:
  void DrawEffectDisplayList(orgl::CDX11EffectDisplayList* list, u32 mode) override {
    lists.push_back(list);
    modes.push_back(mode);
  }
  std::vector<orgl::CDX11EffectDisplayList*> lists;
  std::vector<u32> modes;
};

TEST_F(EffectDrawPassesTest, ThePassDrawsListsZeroAndSixItself) {
  EffectDrawState& d = controller->DrawState();
  alignas(16) u8 stand[kEffectDisplayListCount][16] = {};
  for (u32 n = 0; n < kEffectDisplayListCount; ++n) d.lists[n] = reinterpret_cast<orgl::CDX11EffectDisplayList*>(stand[n]);
  CPassLog pass;
  const auto log = Record([&] { DrawEffectListsInPass(controller, &pass); });
  EXPECT_TRUE(log.empty()) << "no textures or states";
  EXPECT_EQ(pass.lists, (std::vector<orgl::CDX11EffectDisplayList*>{d.lists[0], d.lists[6]}));
  EXPECT_EQ(pass.modes, (std::vector<u32>{3, 3}));
  // The entries point into `stand`, which ends with this body, while the controller lives on until
  // the fixture is torn down.
  for (auto& l : d.lists) l = nullptr;
}

}  // namespace
}  // namespace effect_draw_passes_test
