// The light propagation volume: its parameter object's setters, the shared
// block it writes and the accessory that binds the volume around draws.
#include "engine/shader/lpv_accessory.h"

#include <gtest/gtest.h>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"

namespace {

using namespace orgl;
using talv::testing::Described;

constexpr f32 kEpsilon = 1.1920929e-5f;

class LPVAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before going on.
    if (HasFatalFailure()) return;
    CLPVAccessoryCreator::Register();
  }
  // Users go before what they use: shaders keep raw pointers into the volume's binding, and the
  // parameter object holds the volume itself.
  void ReleaseMore() override {
    for (CShader* s : shaders) ReleaseOwnedResource(s);
    shaders.clear();
    CLPVAccessory::SetParameter(nullptr);
    if (volume) ReleaseResourceRef(volume);
  }
  // After the release here the current-parameter global keeps the object alive, so the returned
  // pointer is good until SetParameter is called with another object or null.
  CLPVParameter* MakeCurrent() {
    CLPVParameter* parameter = CLPVParameter::Create(nullptr);
    EXPECT_NE(parameter, nullptr);
    CLPVAccessory::SetParameter(parameter);
    ReleaseResourceRef(parameter);
    return parameter;
  }
  CDX11Texture* volume = nullptr;
};

TEST_F(LPVAccessoryTest, MergeLerpAndBlendRegionGuardTheirInputs) {
  CLPVParameter* p = MakeCurrent();
  const u32 levels = 3;
  // Equal bounds make the divisor the epsilon, and t of 0.25 leaves a weight of 0.75.
  p->SetMergeLerp(&levels, 2.0f, 2.0f, 0.25f);
  EXPECT_FLOAT_EQ(p->GetMergeLerp()[0], 2.0f * 0.75f / kEpsilon);
  EXPECT_FLOAT_EQ(p->GetMergeLerp()[1], 0.75f * 2.0f / kEpsilon - 0.25f);
  EXPECT_FLOAT_EQ(p->GetMergeLerp()[2], 2.9f);
  p->SetMergeLerp(&levels, 1.0f, 3.0f, 7.0f);  // t clamps to 1
  EXPECT_EQ(p->GetMergeLerp()[0], 0.0f);
  EXPECT_EQ(p->GetMergeLerp()[1], -1.0f);
  for (const auto& [in, out] : {std::pair{-1.0f, kEpsilon}, {0.0f, kEpsilon}, {0.5f, 0.5f}, {5.0f, 1.0f}}) {
    p->SetSHBlendRegion(&in);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(p->GetSHBlendRegion()[i], out) << in;
  }
}

TEST_F(LPVAccessoryTest, CommitWritesTheSharedBlockAndTheVolume) {
  EXPECT_EQ(Make(Spec({Described("LPV")})), nullptr);  // no current parameter object
  CLPVParameter* p = MakeCurrent();
  // The pair {40, 9} places the volume's id at texture slot 9, where the draw below must put it.
  CShader* shader = Make(Spec({Described("LPV", {{"ApplyType", 1}, {"AmbDifMerge", 2}})}, {{40, 9}}));
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(p->GetMergeMode(), 2u);
  CShaderParameterTable* block = CLPVParameter::PeekSharedBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(shader->m_extraTables[0], block);
  CShader* second = Make(Spec({Described("LPV")}));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->m_extraTables[0], block);  // one block for all

  volume = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_NE(volume, nullptr);
  volume->m_binding.samplerKey = 0xABCDu;
  p->SetVolumeTexture(volume);
  EXPECT_EQ(volume->m_binding.samplerKey, 0x9400u | 0x3CDu);
  p->SetVolumeSize(32, 16, 8);
  const f32 scale = 2.0f;
  p->SetDiffuseScale(&scale);
  // Index 4 equals kCascades and is the first one rejected.
  const u32 levels = 2, cascade = 1, outside = 4;
  // With t 0 the weight is 1, so the first value is 2 * 1 / 1 = 2; it reaches the block because
  // the shader's option set merge mode 2.
  p->SetMergeLerp(&levels, 0.0f, 1.0f, 0.0f);
  S_FLOAT_MATRIX44 m = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}};
  p->SetCascadeMatrices(&cascade, &m, &m);
  p->SetCascadeMatrices(&outside, &m, &m);  // ignored
  // Cleared so that the check for at least 4 after the draw tests Commit's own widening.
  block->Slot(CLPVParameter::eLPV_W2LPV).dirtyCount = 0;
  Draw(shader);
  EXPECT_EQ(shader->m_textureSlots[9], &volume->m_binding);
  EXPECT_EQ(block->Slot(CLPVParameter::eLPV_WIDTH).value.words[0], 32u);
  EXPECT_EQ(block->Slot(CLPVParameter::eLPV_DEPTH).value.words[0], 8u);
  EXPECT_FLOAT_EQ(block->Slot(CLPVParameter::eLPV_DIFFUSE_SCALE).value.floats[0], 2.0f * 0.31830987f);
  EXPECT_EQ(block->Slot(CLPVParameter::eLPV_MERGE_LERP).value.floats[0], 2.0f);
  EXPECT_EQ(block->Slot(CLPVParameter::eLPV_NORMAL_DIRECTION).value.floats[0], -1.0f);
  const S_SHADER_PARAM& w2lpv = block->Slot(CLPVParameter::eLPV_W2LPV);
  // A matrix is 16 floats, so 16 skips cascade 0 and 12 more reach the first element of the fourth
  // row.
  EXPECT_EQ(static_cast<const f32*>(w2lpv.value.storage)[16 + 12], 1.0f);  // cascade 1's translation
  EXPECT_GE(w2lpv.dirtyCount, 4u);
  Finish(shader);
}

TEST_F(LPVAccessoryTest, VolumeBindsAtTheVertexOrComputeStageFromTheFileLists) {
  CLPVParameter* p = MakeCurrent();
  talv::fixtures::ShaderFileSpec spec = Spec({Described("LPV", {{"ApplyType", 1}})});
  spec.textureLists.push_back({0, {{40, 0, 5, 0, "texLpv"}}});
  // Both stages are given the same list, so id 40 resolves to slot 5 for either.
  spec.extraTextureList = 1;
  spec.computeTextureList = 1;
  CShader* shader = Make(spec);
  ASSERT_NE(shader, nullptr);
  volume = device->CreateTexture(4, 4, 1, 0, 0, 0);
  p->SetVolumeTexture(volume);
  std::vector<std::string> log = Record([&] { Draw(shader); });
  // The log gives the stage, then the slot: stage 0 is vertex and stage 5 is compute.
  EXPECT_TRUE(Has(log, "SetTextureSampler 0 5 "));
  log = Record([&] { Finish(shader); });
  EXPECT_TRUE(Has(log, "SetTextureSampler 0 5 ")) << "unbound at the end";
  p->SetComputeMode(1);
  log = Record([&] {
    Draw(shader);
    Finish(shader);
  });
  // One call binds and one unbinds. The shader still has ApplyType 1, so the zero count below
  // shows that compute mode overrides it.
  EXPECT_EQ(Count(log, "SetTextureSampler 5 5 "), 2u);
  EXPECT_EQ(Count(log, "SetTextureSampler 0 5 "), 0u);
}

}  // namespace
