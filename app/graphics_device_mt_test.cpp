// The graphics start with the engine's device behind the start-up hook: the
// display set-up, the frame services of the main loop, presents reaching the
// window, and the release.
#include <gtest/gtest.h>

#include "app/graphics_device.h"
#include "app/testing/fake_startup.h"
#include "engine/gfx/device.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/shaders.h"

namespace {

class GraphicsStart : public talv::testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_TRUE(g_AppWindow.Create(nullptr));
    ASSERT_TRUE(ReserveMemory());
    ASSERT_TRUE(CreateEngineSystem());
    ASSERT_TRUE(SetupHeaps());
  }
  void TearDown() override {
    ReleaseGraphicsSystem();
    ReleaseMemory();
    StartupTest::TearDown();
    EXPECT_EQ(plat::test::LiveGpuObjects(), 0u);
  }
};

TEST_F(GraphicsStart, TheEngineDeviceDrawsTheGamesFramesIntoTheWindow) {
  ASSERT_TRUE(StartupGraphics());
  ASSERT_NE(g_pDisplayDevice, nullptr);
  orgl::CDX11GraphicsDevice* device = GetEngineGraphicsDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsReady());
  EXPECT_EQ(g_pDisplayDevice->GetRefreshRate(), 60.0);
  // The game's description: the file heap loads textures, 16 GPU fences a set.
  EXPECT_EQ(device->GetLoadAllocator(), &g_FileHeap);
  EXPECT_EQ(device->GetSettings().fencesPerSet, 16u);
  EXPECT_EQ(device->GetWindowBlock().presentationWindow, g_AppWindow.m_window);
  EXPECT_EQ(g_AppWindow.m_swapChainDesc.width, device->GetWidth());
  EXPECT_EQ(g_AppWindow.m_swapChainDesc.window, g_AppWindow.m_window);
  EXPECT_EQ(device->GetDepthFormat(), 108u);
  // Start-up reset the render states the game draws with.
  EXPECT_TRUE(device->GetBlendEnable(0));
  EXPECT_EQ(device->GetCullMode(), 1u);

  IFrameRecorder* recorder = g_FrameServices.recorder;
  IEngineFrame* engine = g_FrameServices.engine;
  ASSERT_TRUE(recorder && engine);
  const u32 presents = plat::test::GetPresentCount(g_AppWindow.m_window);
  ASSERT_TRUE(recorder->BeginFrame(63, 0xFF00FF00u, 1.0f, 0));
  ASSERT_TRUE(recorder->Begin2D());
  S_SAVED_RENDER_STATES states;
  recorder->ReadRenderStates(&states);
  EXPECT_EQ(states.depthTest, 0u);  // 2-D mode
  EXPECT_EQ(states.alphaFunc, 4u);
  EXPECT_EQ(states.alphaRef, 100u);
  recorder->RecordStateCommand(6 | 0 << 16);
  recorder->ReadRenderStates(&states);
  EXPECT_EQ(states.depthWrite, 0u);
  recorder->Set2DPixelShader(0);
  recorder->DrawRect2D(0, 0, 16, 16, 0, 0, 1, 1, 0xFFFFFFFFu, 0.0f);
  recorder->End2D();
  recorder->EndFrame(1);
  engine->EndEngineFrame();
  EXPECT_EQ(plat::test::GetPresentCount(g_AppWindow.m_window), presents + 1);
  engine->FlushGraphics();

  // The shared 2-D pixel shaders are recorded once for each change.
  const std::vector<u8> code = talv::fixtures::MinimalShaderBytes(plat::dxbc::ProgramType::Pixel);
  g_pShared2DPixelShaders[1] = g_pDisplayDevice->CreatePixelShader(code.data(), code.size());
  ASSERT_NE(g_pShared2DPixelShaders[1], nullptr);
  const u32* before = device->GetWritePointer();
  BindShared2DPixelShader(1);
  const u32* after = device->GetWritePointer();
  BindShared2DPixelShader(1);
  EXPECT_EQ(after - before, 3);
  EXPECT_EQ(device->GetWritePointer(), after);
  EXPECT_EQ(device->Get2DVariant(), 5u);
  g_pDisplayDevice->UnbindAll();
  g_pDisplayDevice->Flush();
  ReleaseShared2DPixelShaders();

  // Full screen and back through the swap chain.
  EXPECT_TRUE(g_pDisplayDevice->SetFullscreenState(true));
  EXPECT_FALSE(device->IsWindowed());
  EXPECT_TRUE(g_pDisplayDevice->SetFullscreenState(false));
  EXPECT_TRUE(device->IsWindowed());

  ReleaseGraphicsSystem();
  EXPECT_EQ(g_pDisplayDevice, nullptr);
  EXPECT_EQ(GetEngineGraphicsDevice(), nullptr);
  // Without a device the loop records nothing and its end of frame is empty.
  const u32 presented = plat::test::GetPresentCount(g_AppWindow.m_window);
  EXPECT_FALSE(recorder->BeginFrame(63, 0, 1.0f, 0));
  engine->EndEngineFrame();
  engine->FlushGraphics();
  EXPECT_EQ(plat::test::GetPresentCount(g_AppWindow.m_window), presented);
}

}  // namespace
