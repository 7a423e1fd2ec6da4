// Texture-coordinate animation on shaders made from shader-set fixtures.
#include "engine/shader/texanim_accessories.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/shader/accessory_kinds_test_support.h"

namespace {

using orgl::CShader;
using orgl::CTexAnimationAccessoryBase;
using talv::testing::Described;

// Rows with an all-zero q scroll only; the others also choose a flipbook cell. Both components are
// checked, so an effect leaking into the other axis shows too.
TEST(TexAnimationOffsetTest, ScrollAndFlipbook) {
  constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
  // p[0] and p[1] are the scroll rates of u and v, and p[3] is a constant added to v. q holds the
  // columns, the rows, the time per frame and the first frame. t is laid out like the scene's
  // timer.
  struct Case {
    f32 p[4], q[4], t[3];
    f32 u, v;
  };
  // In the first row 0.5 x 2.5 = 1.25 leaves 0.25. In the second, time 1 at 0.25 per frame is
  // frame 4; with 4 columns and 2 rows that is column 0 of row 1, so the offset is (0, 1/2).
  const Case cases[] = {
      {{0.5f, 0, 0, 0}, {}, {2.5f, 1, 0}, 0.25f, 0},
      {{0, 0, 0, 0}, {4, 2, 0.25f, 0}, {1, 1, 0}, 0, 0.5f},
      {{0, 0, 0, 0}, {4, 2, 0.25f, 1}, {1, 1, 0}, 0.25f, 0.5f},  // frame 5
      {{-0.3f, 0, 0, 0}, {}, {1, 1, 0}, -0.3f, 0},                 // the sign stays
      {{0, 0.25f, 0, 0.25f}, {}, {1, 2, 0.5f}, 0, 0.75f},          // frac(0.25 + frac(0.125) 2 + 0.25)
      // Fewer than one column or cell: no flipbook step (it would divide by zero).
      {{0.5f, 0, 0, 0}, {0.5f, 4, 1, 0}, {1, 1, 0}, 0.5f, 0},
      {{0.5f, 0, 0, 0}, {4, 0.1f, 1, 0}, {1, 1, 0}, 0.5f, 0},
      // Out-of-range frames clamp before the integer step.
      {{0, 0, 0, 0}, {2, 2, 1e-4f, 0}, {1e30f, 1, 0}, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    f32 uv[2];
    CTexAnimationAccessoryBase::ComputeOffset(c.p, c.q, c.t, uv);
    EXPECT_NEAR(uv[0], c.u, 1e-6f) << c.p[0] << " " << c.q[0];
    EXPECT_NEAR(uv[1], c.v, 1e-6f) << c.p[1] << " " << c.q[1];
  }
  // Every ordered comparison with NaN is false, so a guard of the form "columns < 1" would let it
  // through to the integer step. The offsets are not compared; the call only has to return.
  const f32 p[4] = {}, q[4] = {kNaN, 2, 1, 0}, t[3] = {1, 1, 0};
  f32 uv[2];
  CTexAnimationAccessoryBase::ComputeOffset(p, q, t, uv);  // no trap on NaN
}

// Prepares a scene whose timer and UV offsets are known, so that a test can predict all four
// floats of an offset constant. One constant serves two UV sets: the even one in x and y, the odd
// one in z and w.
class TexAnimationAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the rest
    // would run on a half-built scene.
    if (HasFatalFailure()) return;
    orgl::CTextureAnimationAccessoryCreator::Register();
    orgl::CGeneralTextureAnimationAccessoryCreator::Register();
    // With these values a rate r gives frac(2.5 r): 0.5 becomes 0.25 and 0.2 becomes 0.5. Because
    // the offsets start at zero, a half that was not written still reads 0.
    const f32 timer[4] = {2.5f, 1, 0, 0}, zero[4] = {};
    Scene().SetShaderConstantVector(orgl::eSS_TIMER, timer);
    for (u32 s = orgl::eSS_TRS01; s <= orgl::eSS_TRS67; ++s) Scene().SetShaderConstantVector(s, zero);
  }
  // Reads the offsets of UV sets 0-7.
  void UseOffsets() { Scene().m_active |= u64{15} << orgl::eSS_TRS01; }
  std::vector<f32> Offsets(u32 slot) {
    const f32* v = Scene().Slot(slot).value.floats;
    return {v, v + 4};
  }
  static void SetScroll(CShader* shader, const char* name, f32 u, f32 v) {
    const f32 p[4] = {u, v, 0, 0};
    shader->m_ownTable->SetShaderConstantVector(SlotOf(shader, name), p);
  }
  // The pass's texture records {code A, code B, sampler, coordinate set}.
  static talv::fixtures::ShaderFileSpec Textured(std::vector<talv::fixtures::ShaderFileAccessory> accessories,
                                                 std::vector<std::array<i16, 4>> records) {
    talv::fixtures::ShaderFileSpec spec = Spec(std::move(accessories));
    for (const auto& r : records) spec.textureLists[0].textures.push_back({r[0], r[1], r[2], r[3], "tex"});
    return spec;
  }
};

TEST_F(TexAnimationAccessoryTest, UvSetsTwoAndThreeShareOneParameterIndependently) {
  CShader* shader = Make(Spec({Described("TexAnimationColor2"), Described("TexAnimationColor3")}));
  ASSERT_NE(shader, nullptr);
  SetScroll(shader, "txC2", 0.5f, 0);
  SetScroll(shader, "txC3", 0, 0.2f);
  Draw(shader);
  // Not read by the pass: nothing written.
  Scene().m_dirty = 0;
  CommitOnly(shader, "TexAnimationColor2");
  EXPECT_EQ(Offsets(orgl::eSS_TRS23), (std::vector<f32>{0, 0, 0, 0}));
  EXPECT_FALSE(CTexAnimationAccessoryBase::AnimateTexCoord(shader, SlotOf(shader, "txC2"), 2));
  UseOffsets();
  CommitOnly(shader, "TexAnimationColor2");
  EXPECT_EQ(Offsets(orgl::eSS_TRS23), (std::vector<f32>{0.25f, 0, 0, 0}));
  EXPECT_TRUE(Scene().m_dirty >> orgl::eSS_TRS23 & 1);
  // 0.2 x 2.5 = 0.5 lands in w, while the 0.25 that set 2 left in x has to survive.
  CommitOnly(shader, "TexAnimationColor3");
  EXPECT_EQ(Offsets(orgl::eSS_TRS23), (std::vector<f32>{0.25f, 0, 0, 0.5f}));
  // The same offset again marks nothing.
  Scene().m_dirty = 0;
  CommitOnly(shader, "TexAnimationColor2");
  EXPECT_FALSE(Scene().m_dirty >> orgl::eSS_TRS23 & 1);
  // No offset beyond set 7: set 8 would be the next scene constant.
  EXPECT_FALSE(CTexAnimationAccessoryBase::AnimateTexCoord(shader, SlotOf(shader, "txC2"), 8));
  EXPECT_FALSE(CTexAnimationAccessoryBase::AnimateTexCoord(shader, SlotOf(shader, "txC2"), -1));
  Finish(shader);
}

TEST_F(TexAnimationAccessoryTest, ShaderTexturesTakeTheirPassCoordinateSet) {
  using Occlusion = orgl::CShaderTexAnimationAccTemplate<5>;
  using Glossiness = orgl::CShaderTexAnimationAccTemplate<25>;
  // For occlusion the record with code A 11 (set 3) has to win although the record with code B 5
  // (set 1) comes first. Glossiness is found through code B 25, which gives set 6.
  CShader* alias = Make(Textured({Described("TexAnimationOcclusionMap"), Described("TexAnimationGlossinessMap")},
                                 {{9, 5, 2, 1}, {11, 0, 3, 3}, {4, 25, 4, 6}}));
  CShader* codeB = Make(Textured({Described("TexAnimationOcclusionMap")}, {{9, 5, 2, 1}}));
  ASSERT_NE(alias, nullptr);
  ASSERT_NE(codeB, nullptr);
  auto* occlusion = dynamic_cast<Occlusion*>(alias->FindAccessory("TexAnimationOcclusionMap"));
  ASSERT_NE(occlusion, nullptr);
  EXPECT_EQ(Occlusion().GetUvSet(), 0);  // before the first pass
  Draw(alias);
  EXPECT_EQ(occlusion->GetUvSet(), 3);
  EXPECT_EQ(dynamic_cast<Glossiness*>(alias->FindAccessory("TexAnimationGlossinessMap"))->GetUvSet(), 6);
  Finish(alias);
  // Here only the record with code B 5 is present. It does not count for occlusion, so the set is
  // 0 and not the record's 1.
  Draw(codeB);
  EXPECT_EQ(dynamic_cast<Occlusion*>(codeB->FindAccessory("TexAnimationOcclusionMap"))->GetUvSet(), 0);
  Finish(codeB);
}

TEST_F(TexAnimationAccessoryTest, AllKindsFindTheirSetsAndTheLowerIndexWins) {
  CShader* shader = Make(Textured({Described("TexAnimationAll")},
                                  {{3, 0, 2, 5}, {19, 0, 3, 5}, {47, 0, 4, 4}, {130, 0, 5, 7}, {6, 25, 6, 1}}));
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->m_ownTable->m_slotCount, 26u);
  Draw(shader);
  auto* all = dynamic_cast<orgl::CGeneralTexAnimationAccessory*>(shader->FindAccessory("TexAnimationAll"));
  ASSERT_NE(all, nullptr);
  const i32* sets = all->GetUvSets();
  const u32 stages = shader->m_samplerCounts[CShader::eSC_STAGES];
  // An index below the shader's stage count takes the set of its own number and the others stay
  // -1, so the check holds for whatever count the fixture yields.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(sets[i], i < stages ? i32(i) : -1) << i;
  EXPECT_EQ(sets[4], 5);   // normal map
  EXPECT_EQ(sets[7], 7);   // shader texture 2
  EXPECT_EQ(sets[9], 5);   // emissive map
  EXPECT_EQ(sets[10], 1);  // glossiness by code B
  EXPECT_EQ(sets[11], -1);
  EXPECT_EQ(sets[12], 4);  // dirt mask
  SetScroll(shader, "txNm", 0.5f, 0);    // index 4, set 5
  SetScroll(shader, "txEm", 0.25f, 0);   // index 9, set 5
  SetScroll(shader, "txDm", 0, 0.5f);    // index 12, set 4
  UseOffsets();
  CommitOnly(shader, "TexAnimationAll");
  // Set 4 gets v = frac(0.5 x 2.5) = 0.25 in y. Indices 4 and 9 both aim at set 5: index 4 gives
  // 0.25 and index 9 would give 0.625, so the 0.25 in z shows that the lower index won.
  EXPECT_EQ(Offsets(orgl::eSS_TRS45), (std::vector<f32>{0, 0.25f, 0.25f, 0}));
  Finish(shader);
}

}  // namespace
