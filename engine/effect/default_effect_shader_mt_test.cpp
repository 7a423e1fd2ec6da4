// The default effect shader's programs released on a thread that does not
// record (an effect system whose start failed on the loader thread): the
// recording thread's bindings are its own, so the release records nothing.
#include <gtest/gtest.h>

#include <thread>

#include "engine/effect/default_effect_shader.h"
#include "engine/gfx/stream_test_support.h"

namespace orgl {
namespace {

class DefaultEffectShaderThreads : public talv::testing::StreamTest {
 protected:
  void ReleaseStreamObjects() override { m_shader.ReleaseDefaultEffectShaders(device); }
  CDX11DefaultEffectShader m_shader;
};

TEST_F(DefaultEffectShaderThreads, AReleaseOffTheRecordingThreadLeavesItsBindingsAlone) {
  S_EFFECT_FOG_RECORD fog = {};
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  ASSERT_TRUE(m_shader.BeginDraw(device, kIdentityMatrix, fog, 0));
  m_shader.SetPass(device, 6);
  ASSERT_TRUE(device->IsRecordingThread());
  ASSERT_EQ(device->GetMirroredShader(kStageVertex), m_shader.GetVertexShader());
  const u32* from = device->GetWritePointer();
  std::thread([&] { m_shader.ReleaseDefaultEffectShaders(device); }).join();
  EXPECT_TRUE(LogSince(from).empty());
  EXPECT_EQ(m_shader.GetVertexShader(), nullptr);
  EXPECT_EQ(m_shader.GetPixelShader(0), nullptr);
  EXPECT_EQ(m_shader.GetPixelShader(1), nullptr);
}

}  // namespace
}  // namespace orgl
