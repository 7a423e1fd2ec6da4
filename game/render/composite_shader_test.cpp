// The composite shader: its inputs held and bound, the inverse camera
// matrices kept up to date and flagged for upload, technique matching on
// word 0.
#include "game/render/composite_shader.h"

#include <gtest/gtest.h>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/scene_environment.h"
#include "tools/fixtures/game_shader_files.h"

namespace composite_shader_test {
namespace {

constexpr u32 kCompositeId = 21;

class CompositeShaderTest : public ::talv::testing::AccessoryKindTest {
 protected:
  // techniqueSize counts bytes: 12 goes with the three u32 words of the matching test, and the
  // default 8 makes two words.
  CCompositeShader* MakeComposite(u32 techniqueSize = 8) {
    return static_cast<CCompositeShader*>(
        Make<CCompositeShader>(::talv::fixtures::GameShaderFileSpec(kCompositeId, techniqueSize, false)));
  }
  orgl::CDX11Texture* Texture() {
    orgl::CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    // A null texture fails the expectation above but is still returned, so the tests assert on the
    // pointers before using them.
    if (t) resources.push_back(t);
    return t;
  }
  // The manager is handed the address of the fixture's environment, which points at the fixture's
  // camera. Both are members so that they outlive the commits that read them.
  void UseCamera(const orgl::S_FLOAT_MATRIX44& viewProjection, const orgl::S_FLOAT_MATRIX44& view) {
    camera.viewProjection = viewProjection;
    camera.view = view;
    environment.camera = &camera;
    manager->SetEnvironment(&environment);
  }
  // Takes the environment away from the manager, whose pointer would otherwise refer to a member
  // of a finished fixture.
  void ReleaseMore() override {
    if (manager) manager->SetEnvironment(nullptr);
  }
  // The inverse of a diagonal matrix holds the reciprocal of each entry, so expected values can be
  // read straight from the arguments; a zero entry makes the matrix singular.
  static orgl::S_FLOAT_MATRIX44 Diagonal(f32 a, f32 b, f32 c, f32 d) {
    return {{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}}};
  }

  orgl::S_CAMERA camera{};
  orgl::S_SCENE_ENVIRONMENT environment{};
};

TEST_F(CompositeShaderTest, CameraInversesAreFlaggedAtCommit) {
  CCompositeShader* shader = MakeComposite();
  ASSERT_NE(shader, nullptr);
  const orgl::S_FLOAT_MATRIX44 identity = Diagonal(1, 1, 1, 1);
  EXPECT_TRUE(MatrixEquals(&shader->m_inverseViewProjection, &identity));
  EXPECT_EQ(Param(shader, "mP2W").valueState, orgl::eSVS_STORAGE);
  EXPECT_EQ(SlotOf(shader, "mP2W"), 0u);
  EXPECT_EQ(SlotOf(shader, "mV2W"), 1u);

  // Outside a pass the base uploads nothing, so the flags stay to be seen.
  // The identity camera keeps the identity.
  UseCamera(identity, identity);
  // Cleared so that the flags checked below can come only from the commit.
  shader->m_ownTable->m_dirty = 0;
  shader->CommitChanges();
  EXPECT_TRUE(MatrixEquals(&shader->m_inverseViewProjection, &identity));
  EXPECT_TRUE(MatrixEquals(&shader->m_inverseView, &identity));
  // Both matrices are flagged even though their values are still the identity they started with.
  EXPECT_TRUE(Dirty(shader, "mP2W"));
  EXPECT_TRUE(Dirty(shader, "mV2W"));
  shader->m_ownTable->m_dirty = 0;
  UseCamera(Diagonal(2, 4, 1, 1), Diagonal(1, 1, 0.5f, 1));
  shader->CommitChanges();
  EXPECT_TRUE(Dirty(shader, "mP2W"));
  EXPECT_TRUE(Dirty(shader, "mV2W"));
  // The entry 4 in the view projection inverts to 0.25, and the entry 0.5 in the view to 2.
  EXPECT_EQ(shader->m_inverseViewProjection.m[1][1], 0.25f);
  EXPECT_EQ(shader->m_inverseView.m[2][2], 2.0f);

  // A singular camera keeps the last inverse.
  UseCamera(Diagonal(1, 0, 1, 1), Diagonal(0, 0, 0, 0));
  // Both matrices have determinant 0 and so no inverse; 0.25 and 2 from the commit before must
  // survive.
  shader->CommitChanges();
  EXPECT_EQ(shader->m_inverseViewProjection.m[1][1], 0.25f);
  EXPECT_EQ(shader->m_inverseView.m[2][2], 2.0f);
}

TEST_F(CompositeShaderTest, InputsAreHeldOnceAndBound) {
  CCompositeShader* shader = MakeComposite();
  ASSERT_NE(shader, nullptr);
  orgl::CDX11Texture* a = Texture();
  orgl::CDX11Texture* b = Texture();
  ASSERT_TRUE(a && b);
  // One count serves for both textures, as they are created by the same call with the same
  // arguments.
  const u32 before = a->GetRefCount();
  shader->SetInputs(a, b);
  shader->SetInputs(a, b);
  EXPECT_EQ(a->GetRefCount(), before + 1);
  EXPECT_EQ(b->GetRefCount(), before + 1);
  Draw(shader);
  // The slot points at the texture's own binding, so the addresses are compared and not the
  // contents.
  EXPECT_EQ(shader->m_textureSlots[0], &a->m_binding);
  EXPECT_EQ(shader->m_textureSlots[1], &b->m_binding);
  // Swapped: each still held once.
  shader->SetInputs(b, a);
  EXPECT_EQ(a->GetRefCount(), before + 1);
  // SetInputs changes just the held textures; the slots follow at the next commit.
  shader->CommitChanges();
  EXPECT_EQ(shader->m_textureSlots[0], &b->m_binding);
  Finish(shader);
  shader->SetInputs(nullptr, nullptr);
  // Back at the starting count, which shows that the repeated and swapped calls left no extra
  // reference behind.
  EXPECT_EQ(a->GetRefCount(), before);
  EXPECT_EQ(b->GetRefCount(), before);
}

TEST_F(CompositeShaderTest, TechniquesMatchOnWordZero) {
  CCompositeShader* shader = MakeComposite(12);
  ASSERT_NE(shader, nullptr);
  // b differs from a in words 1 and 2, c in word 0 alone, so the two checks separate the compared
  // word from the ignored ones.
  const u32 a[3] = {1, 2, 3}, b[3] = {1, 9, 9}, c[3] = {2, 2, 3};
  EXPECT_TRUE(shader->IsTechniqueCompatible(a, b));
  EXPECT_FALSE(shader->IsTechniqueCompatible(a, c));
}

}  // namespace
}  // namespace composite_shader_test
