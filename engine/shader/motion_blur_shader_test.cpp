// Motion-blur shader: previous bones, the blend state it sets for its pass
// and restores, the texture unbinds and the source texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/motion_blur_shader.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::motion_blur_test {
namespace {

// Makes the shader and its textures, and spells out the log lines the tests expect.
class MotionBlurTest : public ::talv::testing::ShaderObjectTest {
 protected:
  CMotionBlurShader* MakeBlur() {
    CShader* s = Make<CMotionBlurShader>(::talv::testing::SimpleSpec());
    EXPECT_NE(s, nullptr);
    return static_cast<CMotionBlurShader*>(s);
  }
  CDX11Texture* Texture() {
    CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
    resources.push_back(t);
    return t;
  }
  // The log line of a pixel-stage bind, where 4 is the stage number. A null texture gives the line
  // of an unbind: the no-sampler key and a null view.
  static std::string Sampler(u32 slot, const CDX11Texture* t) {
    using Log = ::talv::testing::CLogTarget;
    return "SetTextureSampler 4 " + std::to_string(slot) + " " +
           (t ? Log::Str(t->m_binding.samplerKey) + " " + Log::Str(t->m_binding.SelectedView())
              : Log::Str(kNoSamplerKey) + " null");
  }
};

TEST_F(MotionBlurTest, PreviousBonesWidenTheDirtyRange) {
  CMotionBlurShader* s = MakeBlur();
  ASSERT_NE(s, nullptr);
  const S_SHADER_PARAM& slot = s->m_ownTable->Slot(CMotionBlurShader::eMB_PREV_L2W);
  // Before a caller's array is attached the storage is the shader's own: 128 bones of 3 vectors of
  // 16 bytes.
  EXPECT_EQ(slot.storageSize, 6144u);
  std::vector<S_FLOAT_VECTOR4> bones(3 * 40);
  s->SetPreviousBones(bones.data(), 40);
  EXPECT_EQ(slot.value.storage, bones.data());
  EXPECT_NE(s->m_ownTable->m_dirty & ::talv::testing::Bit(CMotionBlurShader::eMB_PREV_L2W), 0u);
  // 40 bones cover 120 registers. The range may be wider, since widening never shrinks what was
  // already dirty.
  EXPECT_GE(u32{slot.dirtyFirst} + slot.dirtyCount, 120u);
  EXPECT_EQ(slot.dirtyFirst, 0u);
}

TEST_F(MotionBlurTest, BlendStateBetweenResolveAndEndPass) {
  CMotionBlurShader* s = MakeBlur();
  ASSERT_NE(s, nullptr);
  CDX11Texture* bound = Texture();
  // Gives the unbinding loop one occupied slot to clear.
  device->SetTextureSampler(kStagePixel, 2, &bound->m_binding);

  // Blending on with the pass's word already: only the unbinds.
  device->SetBlendEnable(0, true);
  device->SetBlendFunction(CMotionBlurShader::kBlendWord);
  std::vector<std::string> log = Record([&] { EXPECT_EQ(s->ResolvePassCount(), 1u); });
  // Setting a state to the value it already has leaves no log line, so neither the empty slots nor
  // the two blend calls show up.
  EXPECT_EQ(log, (std::vector<std::string>{Sampler(2, nullptr)}));
  log = Record([&] { s->EndPass(); });
  EXPECT_TRUE(log.empty());

  // From blending off with another word: set for the pass, restored after.
  device->SetBlendEnable(0, false);
  device->SetBlendFunction(0x1100);
  // Slot 2 was emptied by the first round, so this time only the blend changes are logged.
  log = Record([&] { s->ResolvePassCount(); });
  EXPECT_EQ(log, (std::vector<std::string>{"SetBlendEnable 0 1", "SetBlendFunction 255 " +
                                                                     std::to_string(CMotionBlurShader::kBlendWord)}));
  log = Record([&] { s->EndPass(); });
  // 4352 is 0x1100, the word set before the pass.
  EXPECT_EQ(log, (std::vector<std::string>{"SetBlendEnable 0 0", "SetBlendFunction 255 4352"}));
  EXPECT_FALSE(device->GetBlendEnable(0));
  // The function is set with mask 255, all eight targets, so target 7 has the restored word as
  // well.
  EXPECT_EQ(device->GetBlendWord(7), 0x1100u);
}

TEST_F(MotionBlurTest, CommitBindsTheSourceAtSlot0) {
  CMotionBlurShader* s = MakeBlur();
  ASSERT_NE(s, nullptr);
  CDX11Texture* source = Texture();
  s->SetSourceTexture(source);
  ASSERT_TRUE(s->Begin());
  // This clears pixel slot 0 among the others, so the source has to be bound by the later commit.
  s->ResolvePassCount();
  ASSERT_TRUE(s->BeginPass(0));
  const std::vector<std::string> log = Record([&] { s->CommitChanges(); });
  EXPECT_TRUE(Has(log, Sampler(0, source)));
  s->EndPass();
  s->End();
  s->SetSourceTexture(nullptr);
}

}  // namespace
}  // namespace orgl::motion_blur_test
