// The manager's start-up on the CPU device: the four effect shader sets
// load into the controller's slots and the coordinators are made; a set of
// another magic or older than "5300" fails the start-up.
#include <gtest/gtest.h>

#include "engine/effect/effect_test_support.h"
#include "engine/gfx/stream_test_support.h"
#include "game/effect/effect_draw_passes.h"
#include "game/effect/effect_manager_test_support.h"
#include "game/effect/game_effect_shader.h"
#include "tools/fixtures/effect_files.h"
#include "tools/fixtures/effect_shader_set.h"

namespace game_effect_shader_mt_test {
namespace {

using Files = std::vector<std::pair<u32, std::vector<u8>>>;

// Builds a whole effect manager on the test device, with one simple effect in it, so that the
// tests see the real start-up path.
class EffectManagerShadersTest : public talv::testing::OneListStreamTest {
 protected:
  // Each pair in files is an archive number and the bytes to serve for it; with none given the
  // start-up is expected to succeed.
  void Start(const Files& files = {}) {
    std::vector<talv::fixtures::EffectRecordFixture> records(1);
    records[0].number = 1;
    fixture = std::make_unique<::test::CEffectManagerFixture>(
        std::vector<::test::EffectFixtureEffect>{{1, talv::fixtures::SimpleEffectObjectFile(1)}},
        std::vector<u32>(1400, 0u), records, device, 64u << 20, std::vector<u32>{}, files);
  }
  // The manager holds shaders made on the device, so it is dropped here with the other list
  // objects.
  void ReleaseListObjects() override { fixture.reset(); }

  ::orgl::test::CScopedTestEffectLoader loader;
  std::unique_ptr<::test::CEffectManagerFixture> fixture;
};

TEST_F(EffectManagerShadersTest, TheFourShadersAndTheCoordinatorsComeWithTheManager) {
  Start();
  ASSERT_NE(fixture->manager, nullptr);
  CEffectController* c = fixture->controller;
  for (u32 n = 0; n < kEffectShaderCount; ++n) {
    orgl::CORGLPhysicallyBasedEffectShader* s = c->GetShader(n);
    ASSERT_NE(s, nullptr) << n;
    // Shows that the slots were filled through LoadGameEffectShader, which switches this flag on.
    EXPECT_NE(s->m_shaderFlags & orgl::CORGLEffectShaderBase::kDirectStageMode, 0u);
  }
  EXPECT_EQ(c->DrawState().device, device);
  EXPECT_NE(c->DrawState().lists[8], nullptr);
  CEffectSceneCoordinator* first = GetEffectCoordinator(fixture->manager, 0);
  CEffectSceneCoordinator* second = GetEffectCoordinator(fixture->manager, 1);
  CEffectSceneCoordinator* third = GetEffectCoordinator(fixture->manager, 2);
  // The index order is C, A, B, not alphabetical; callers that pick a coordinator by number depend
  // on it.
  EXPECT_NE(dynamic_cast<CEffectCoordinatorC*>(first), nullptr);
  EXPECT_NE(dynamic_cast<CEffectCoordinatorA*>(second), nullptr);
  EXPECT_NE(dynamic_cast<CEffectCoordinatorB*>(third), nullptr);
  EXPECT_EQ(GetEffectCoordinator(fixture->manager, 3), nullptr) << "D is not handed out";
  // A frame, then the waiting hooks over the live manager: nothing to draw
  // without shadow inputs, and the worker is idle afterwards.
  fixture->manager->SetupEffectView(1.0f / 60, 1.0f / 60);
  // The hook takes the coordinator as a plain address, hence the cast.
  CallCoordinatorSlot2(nullptr, reinterpret_cast<u64>(second));
  third->Draw(nullptr);
  fixture->manager->ReleaseShaders();
  // Releasing the shaders has to empty the slots as well, so no pointer to a released shader stays
  // in the controller.
  for (u32 n = 0; n < kEffectShaderCount; ++n) EXPECT_EQ(c->GetShader(n), nullptr);
}

TEST_F(EffectManagerShadersTest, AShaderSetOfAnotherMagicOrOlderThan5300FailsTheStartUp) {
  talv::fixtures::EffectShaderSetOptions old;
  // Five characters: the four digits and the terminating zero.
  std::copy_n("5200", 5, old.version);
  talv::fixtures::ShaderFileSpec other = talv::fixtures::EffectShaderSetSpec();
  other.layout = talv::fixtures::ShaderFileLayout::LHSV7110;
  // Each case spoils one file and leaves the other three good: 10806 has the old version, 10808
  // the other layout and 10807 only three bytes. As they sit in slots 1, 3 and 2, the failure also
  // comes after earlier slots have been filled.
  const Files cases[] = {
      {{10806, talv::fixtures::WriteEffectShaderSet(old)}},
      {{10808, talv::fixtures::WriteShaderFile(other)}},
      {{10807, {1, 2, 3}}},
  };
  for (const Files& files : cases) {
    Start(files);
    EXPECT_EQ(fixture->manager, nullptr) << files[0].first;
    // A failed start-up must not leave a half-made manager behind the global pointer.
    EXPECT_EQ(CEffectManager::Get(), nullptr);
    // Start builds the new fixture before the assignment destroys the old one, so without this
    // reset two would exist at once in the next turn.
    fixture.reset();
  }
}

}  // namespace
}  // namespace game_effect_shader_mt_test
