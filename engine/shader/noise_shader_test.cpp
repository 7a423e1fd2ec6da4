// Noise shader: the seeded permutation and its texture, the sampling
// ranges from the level exponents, the full-screen strip, and the
// technique words its setters write.
#include "engine/shader/noise_shader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::noise_test {
namespace {

using Log = ::talv::testing::CLogTarget;

// Fixture that builds noise shaders from an in-memory description and keeps the render targets its
// tests create.
class NoiseTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // Drops the references PushTarget collected. Clearing the list afterwards keeps a second call
  // from releasing them twice.
  void ReleaseMore() override {
    for (CResource* r : owned) ReleaseResourceRef(r);
    owned.clear();
  }
  CNoiseShader* MakeNoise(u32 techniqueSize = 20) {
    ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    spec.textureLists = {{0, {{128, 128, 2, 0, "sPermutation"}}}};
    spec.techniqueSize = techniqueSize;
    // Three technique records for the setter test to choose from: record 0 is all zero, record 1
    // has word 1 = 1, record 2 has word 0 = 7 and word 4 = 2. The default 20 bytes hold words 0 to
    // 4.
    spec.stateRecords[6] = {std::vector<u8>(techniqueSize, 0), ::talv::testing::TechniqueWords(techniqueSize, {{1, 1}}),
                            ::talv::testing::TechniqueWords(techniqueSize, {{0, 7}, {4, 2}})};
    spec.passes.assign(3, spec.passes[0]);
    CShader* s = Make<CNoiseShader>(spec);
    EXPECT_NE(s, nullptr);
    return static_cast<CNoiseShader*>(s);
  }
  // A 256 x 128 colour target pushed on the context.
  bool PushTarget() {
    CDX11Texture* target = device->CreateTargetTexture(256, 128, 1, 0, 0, 0, false, 1, false);
    if (!target) return false;
    // Recorded before the push, so the texture is released at teardown even when the push fails.
    owned.push_back(target);
    CDX11Surface* colour = target->GetSurface(0);
    return device->PushRenderTargets(&colour, nullptr, 1, true, 0, 0, 1.0f, 0);
  }
  std::vector<CResource*> owned;
};

// Rebuilds the seed 1 table independently and compares it with MakePermutation byte by byte.
TEST(NoisePermutation, SeedOneStartsBySwappingTheFirstTwo) {
  u8 p[256];
  CNoiseShader::MakePermutation(1, p);
  u8 sorted[256];
  std::copy(p, p + 256, sorted);
  std::sort(sorted, sorted + 256);
  // A sorted copy equal to 0..255 proves that each value occurs exactly once.
  for (u32 i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i);
  // Only the first step by hand: 1 x 69069 + 1 = 69070, (69070 >> 16) & 255 = 1.
  u8 q[256];
  std::iota(q, q + 256, 0);
  std::swap(q[0], q[1]);
  u32 s = 69070;
  for (u32 i = 1; i < 256; ++i) {
    // The u32 product wraps modulo 2^32, and the expected table depends on that. For i = 1, 69070
    // x 69069 + 1 wraps to 475628535, whose bits 16 to 23 give 89, so q[1] and q[89] are swapped.
    s = s * 69069u + 1u;
    std::swap(q[i], q[(s >> 16) & 255]);
  }
  EXPECT_TRUE(std::equal(p, p + 256, q));
}

// The seed reads 0 after creation and 1 after one RenderUniform, so the texture contents checked
// below come from that render.
TEST_F(NoiseTest, FirstRenderBuildsSeedOneIntoTheTexture) {
  CNoiseShader* s = MakeNoise();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->m_permutation, nullptr);
  EXPECT_EQ(s->m_currentSeed, 0u);
  EXPECT_EQ(s->m_permutation->m_binding.samplerKey & 0xFC0F, 5u);
  ASSERT_TRUE(PushTarget());
  ASSERT_TRUE(s->Begin());
  ASSERT_TRUE(s->BeginPass(0));
  S_NOISE_UNIFORM_DESCRIPTION d{};
  d.level = 1;
  s->RenderUniform(d);
  EXPECT_EQ(s->m_currentSeed, 1u);
  s->EndPass();
  s->End();

  u8 p[256];
  CNoiseShader::MakePermutation(1, p);
  S_LOCKED_TEXTURE locked;
  ASSERT_TRUE(s->m_permutation->LockLevel(0, kLockRead, &locked));
  const u8* texel = static_cast<const u8*>(locked.data);
  // Every texel repeats its table byte in all four channels: bytes 20 to 23 all hold p[5].
  for (u32 i = 0; i < 256; ++i)
    for (u32 c = 0; c < 4; ++c) ASSERT_EQ(texel[4 * i + c], p[i]) << "texel " << i << " channel " << c;
  s->m_permutation->UnlockLevel(0);
  device->EndRenderTarget(0);
}

TEST_F(NoiseTest, RenderSetsRangesAndDrawsTheStrip) {
  CNoiseShader* s = MakeNoise();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(PushTarget());
  // Cull mode and depth write start at values the strip must change, so the log shows both the
  // change and the restore. The three states switched off here add no line to the expected tail.
  device->SetCullMode(kCullFront);
  device->SetDepthWrite(true);
  device->SetDepthTest(false);
  device->SetAlphaTest(false);
  device->SetBlendEnable(0, false);
  ASSERT_TRUE(s->Begin());
  ASSERT_TRUE(s->BeginPass(0));

  const struct {
    i32 level;
    f32 cell;
  } cases[] = {{1, 1.0f}, {3, 4.0f}};
  // Each level above 1 doubles the cell: level 3 gives 2^2 = 4. On the 256 x 128 target, U is 256
  // x 1.0 / cell and V is 128 x 0.5 / cell, so level 1 expects 256 and 64, level 3 expects 64 and
  // 16.
  for (const auto& c : cases) {
    S_NOISE_UNIFORM_DESCRIPTION d{};
    d.level = c.level;
    d.scaleU = 1.0f;
    d.scaleV = 0.5f;
    d.persistence = 0.75f;
    d.offset[2] = 3.0f;
    const std::vector<std::string> log = Record([&] { s->RenderUniform(d); });
    const f32* u = s->m_ownTable->Slot(CNoiseShader::eNS_RANGE_U).value.floats;
    const f32* v = s->m_ownTable->Slot(CNoiseShader::eNS_RANGE_V).value.floats;
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(u[i], 256.0f / c.cell) << c.level;
      EXPECT_FLOAT_EQ(v[i], 64.0f / c.cell) << c.level;
      EXPECT_EQ(s->m_ownTable->Slot(CNoiseShader::eNS_PERSISTENCE).value.floats[i], 0.75f);
    }
    EXPECT_EQ(s->m_ownTable->Slot(CNoiseShader::eNS_OFFSET).value.floats[2], 3.0f);
    // The declaration and stream only while the mirror holds others.
    std::vector<std::string> expected = {"SetCullMode 1", "SetDepthWrite 0"};
    if (c.level == 1)
      expected.insert(expected.end(), {"SetVertexDeclaration " + Log::Str(s->m_quad.declaration),
                                       "SetVertexStream 0 " + Log::Str(s->m_quad.stream) + " 8 0 1"});
    expected.insert(expected.end(), {"Draw 4 0 4", "SetCullMode 3", "SetDepthWrite 1"});
    // Only the end of the log is compared, since parameter uploads may come first. The min keeps
    // the iterator in range for a short log, which then fails on its size.
    const std::vector<std::string> tail(log.end() - std::min(log.size(), expected.size()), log.end());
    EXPECT_EQ(tail, expected)
        << c.level;
  }
  s->EndPass();
  s->End();
  device->EndRenderTarget(0);
}

TEST_F(NoiseTest, SettersWriteTechniqueWordsOnlyWhenTheyChange) {
  CNoiseShader* s = MakeNoise();
  ASSERT_NE(s, nullptr);
  // Cleared by hand so that a set flag can only come from the setter under test.
  s->m_flags &= ~CShader::kFlagTechniquePending;
  s->SetNoiseOption(false);  // already 0
  EXPECT_EQ(s->m_flags & CShader::kFlagTechniquePending, 0u);
  s->SetNoiseOption(true);
  EXPECT_NE(s->m_flags & CShader::kFlagTechniquePending, 0u);
  EXPECT_EQ(s->ResolvePassCount(), 1u);
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 1u);
  // With the option back at 0, key 7 and mode 2 match record 2 alone.
  s->SetNoiseOption(false);
  s->SetTechniqueKey(7);
  s->SetNoiseMode(2);
  s->ResolvePassCount();
  EXPECT_EQ(s->m_indices[CShader::eSB_TECHNIQUE], 2u);

  // A 16-byte record has no word 4: the mode is not written.
  CNoiseShader* small = MakeNoise(16);
  ASSERT_NE(small, nullptr);
  small->m_flags &= ~CShader::kFlagTechniquePending;
  small->SetNoiseMode(2);
  EXPECT_EQ(small->m_flags & CShader::kFlagTechniquePending, 0u);
}

}  // namespace
}  // namespace orgl::noise_test
