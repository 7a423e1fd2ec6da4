// The device's Reset, swap chain, refresh rate, Present, sRGB switch and the
// refusal to record or present after a failed Reset.
#include <memory>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using talv::testing::Drop;
namespace dxgi = plat::dxgi;

// Adds access to the swap chain's present log, in which each entry holds the interval, the flags
// and whether the frame was shown.
class PresentTest : public talv::testing::StreamTest {
 protected:
  std::vector<dxgi::PresentRecord> Presents() { return plat::test::TakePresentLog(device->GetSwapChain()); }
};

TEST_F(PresentTest, CreateAgainGivesTheSameDeviceWithOneMoreReference) {
  EXPECT_EQ(CDX11GraphicsDevice::Create(nullptr, nullptr), device);
  EXPECT_EQ(device->GetRefCount(), 2u);
  // Gives back the reference that Create added, leaving the fixture's own.
  ReleaseResourceRef(device);
}

TEST_F(PresentTest, TheSwapChainIsDescribedFromThePresentation) {
  S_PRESENTATION_DESC present = Presentation();
  // These three settings are changed before a second Reset, to show that they reach the existing
  // swap chain and the getters. The null window keeps the fixture's window block.
  present.bufferCount = 3;
  present.srgb = 0;
  present.syncInterval = 0;
  ASSERT_TRUE(device->Reset(present, nullptr));
  dxgi::SwapChainDesc desc;
  ASSERT_EQ(device->GetSwapChain()->GetDesc(&desc), plat::S_OK);
  EXPECT_EQ(desc.BufferDesc.Width, kWidth);
  EXPECT_EQ(desc.BufferDesc.Height, kHeight);
  // The first Reset made the swap chain; later ones resize its buffers.
  EXPECT_EQ(desc.BufferDesc.RefreshRate, (dxgi::Rational{60, 1}));
  // With srgb 0, format code 1 resolves to its plain view; the resize carries that format into the
  // existing chain.
  EXPECT_EQ(desc.BufferDesc.Format, plat::gpu::Format::B8G8R8A8_UNORM);
  EXPECT_EQ(desc.BufferDesc.ScanlineOrdering, dxgi::SCANLINE_ORDER_UNSPECIFIED);
  EXPECT_EQ(desc.SampleDesc.Count, 1u);
  EXPECT_EQ(desc.BufferUsage, dxgi::USAGE_RENDER_TARGET_OUTPUT | dxgi::USAGE_SHADER_INPUT);
  EXPECT_EQ(desc.BufferCount, 3u);
  EXPECT_EQ(desc.OutputWindow, Window());
  EXPECT_EQ(desc.Windowed, 1);
  EXPECT_EQ(desc.SwapEffect, dxgi::SWAP_EFFECT_DISCARD);
  EXPECT_EQ(desc.Flags, 0u);
  EXPECT_EQ(device->GetBufferCount(), 3u);
  EXPECT_EQ(device->GetSyncInterval(), 0u);
  EXPECT_FALSE(device->IsSrgb());
  EXPECT_FALSE(device->GetBackBufferSurface()->m_srgb);
  EXPECT_EQ(device->GetRefreshRate(), 60.0f);
}

TEST_F(PresentTest, PresentExecutesResetsAndPresentsWithTheSyncInterval) {
  ASSERT_TRUE(device->BeginFrame(0x3F, 0xFF0000FFu, 1.0f, 0));
  device->EndFrame(0);
  // EndFrame leaves one list waiting. Present runs it and resets the recording, so the count falls
  // to 0 and the write pointer returns to the start of the buffer.
  EXPECT_EQ(device->GetExecutionCount(), 1u);
  device->Present();
  EXPECT_EQ(device->GetExecutionCount(), 0u);
  EXPECT_EQ(device->GetWritePointer(), device->GetBufferStart());
  // Negative intervals are clamped to 0 and apply from the next Present, which here has no
  // recorded frame and still reaches the swap chain.
  device->SetSyncInterval(-1);
  EXPECT_EQ(device->GetSyncInterval(), 0u);
  device->Present();
  const u8 test = 1;
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  device->EndFrame(0);
  // The pointer overrides the description's setting for this one call.
  device->Present(&test);
  // The test present shows nothing, yet executes and resets the lists.
  EXPECT_EQ(device->GetExecutionCount(), 0u);
  const std::vector<dxgi::PresentRecord> log = Presents();
  ASSERT_EQ(log.size(), 3u);
  // The three records follow the calls above: interval 1 as set by the fixture, then the clamped
  // 0, then the test present.
  EXPECT_EQ(log[0].syncInterval, 1u);
  EXPECT_EQ(log[0].flags, 0u);
  EXPECT_TRUE(log[0].shown);
  EXPECT_EQ(log[1].syncInterval, 0u);
  EXPECT_EQ(log[2].flags, dxgi::PRESENT_TEST);
  EXPECT_FALSE(log[2].shown);
}

TEST_F(PresentTest, TheClearedBackBufferReachesThePresentHook) {
  std::vector<u32> pixels;
  dxgi::SetPresentHook([&](const dxgi::PresentedFrame& frame) {
    // Copies four 32-bit pixels while the hook runs, so the check below does not depend on the
    // frame's memory staying valid.
    pixels.assign(reinterpret_cast<const u32*>(frame.pixels), reinterpret_cast<const u32*>(frame.pixels) + 4);
  });
  // Red in the colour word's low byte; the back buffer holds blue, green,
  // red, alpha.
  ASSERT_TRUE(device->BeginFrame(0x3F, 0xFF0000FFu, 1.0f, 0));
  device->EndFrame(0);
  device->Present();
  // The hook captures the local vector by reference, so it must be removed before this test
  // returns.
  dxgi::SetPresentHook(nullptr);
  // The clear colour 0xFF0000FF has alpha FF, blue 00, green 00 and red FF. Stored as the bytes 00
  // 00 FF FF in blue, green, red, alpha order and read as a little-endian word, it becomes
  // 0xFFFF0000.
  EXPECT_EQ(pixels, std::vector<u32>(4, 0xFFFF0000u));
}

TEST_F(PresentTest, TopologyCodes5To7DrawNothing) {
  const std::vector<u8> vsCode = talv::fixtures::MinimalShaderBytes(plat::dxbc::ProgramType::Vertex);
  const std::vector<u8> psCode = talv::fixtures::MinimalShaderBytes(plat::dxbc::ProgramType::Pixel);
  CDX11HLVertexShader* vs = device->CreateVertexShader(vsCode.data(), static_cast<u32>(vsCode.size()));
  CDX11HLPixelShader* ps = device->CreatePixelShader(psCode.data(), static_cast<u32>(psCode.size()));
  const S_VERTEX_ELEMENT position{0, 0, 3, 0, 0, 0};
  CDX11VertexDeclaration* declaration = device->CreateVertexDeclaration(&position, 1);
  // 128 bytes at a stride of 16 hold 8 vertices, enough for the 3 that each draw asks for.
  CDX11VertexStream* stream = device->CreateVertexStream(nullptr, 16 * 8, 0);
  ASSERT_TRUE(vs && ps && declaration && stream);
  // Empties the draw records, so that the count below covers this frame alone.
  plat::test::TakeDrawRecords(device->GetD3DDevice());
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  device->SetVertexShader(vs);
  device->SetPixelShader(ps);
  device->SetVertexDeclaration(declaration);
  device->SetVertexStream(0, stream, 16, 0);
  // Code 3 comes last on purpose: it shows that the ignored codes before it do not stop a valid
  // draw. Of four calls, only this triangle list may be recorded.
  for (u32 kind : {5u, 6u, 7u, 3u}) device->Draw(kind, 0, 3);
  device->EndFrame(0);
  device->Present();
  const std::vector<plat::gpu::DrawRecord> draws = plat::test::TakeDrawRecords(device->GetD3DDevice());
  ASSERT_EQ(draws.size(), 1u);
  // The draw was recorded into a command list and reached the device when Present executed the
  // lists.
  EXPECT_TRUE(draws[0].fromCommandList);
  EXPECT_EQ(draws[0].state.topology, plat::gpu::PrimitiveTopology::TriangleList);
  Drop(vs);
  Drop(ps);
  Drop(declaration);
  Drop(stream);
}

TEST_F(PresentTest, SurfacesSwitchBetweenTheirSrgbAndPlainViews) {
  CDX11Texture* target = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
  ASSERT_NE(target, nullptr);
  CDX11Surface* surface = target->GetSurface(0);
  // Each switch replaces the surface's target view, so the format is read again from the new view
  // every time.
  ASSERT_TRUE(device->SwitchSurfaceSrgb(surface, true));
  EXPECT_TRUE(surface->m_srgb);
  EXPECT_EQ(surface->m_targetView->GetViewFormat(), plat::gpu::Format::B8G8R8A8_UNORM_SRGB);
  ASSERT_TRUE(device->SwitchSurfaceSrgb(surface, false));
  EXPECT_EQ(surface->m_targetView->GetViewFormat(), plat::gpu::Format::B8G8R8A8_UNORM);
  Drop(target);
  // The swap chain's buffer is made in its sRGB format, which this device
  // views in that format only: the back buffer keeps its view and flag.
  CDX11Surface* back = device->GetBackBufferSurface();
  plat::gpu::RenderTargetView* view = back->m_targetView.get();
  // The new view is created before the old one is touched, so a refusal changes nothing: the flag,
  // the surface and the view pointer must all be as before.
  EXPECT_FALSE(device->SetBackBufferSrgb(false));
  EXPECT_TRUE(device->IsSrgb());
  EXPECT_TRUE(back->m_srgb);
  EXPECT_EQ(back->m_targetView.get(), view);
  EXPECT_TRUE(device->SetBackBufferSrgb(true));  // the state it is in
  // A whole frame after the refused switch shows that the back buffer can still be drawn to and
  // presented.
  ASSERT_TRUE(device->BeginFrame(0x3F, 0, 1.0f, 0));
  device->EndFrame(0);
  device->Present();
}

TEST_F(PresentTest, ADepthTextureServesAsTheDepthBuffer) {
  S_PRESENTATION_DESC present = Presentation();
  // Takes the branch of CreateFrameSurfaces that makes a texture and borrows its surface, instead
  // of a plain depth surface.
  present.depthAsTexture = 1;
  ASSERT_TRUE(device->Reset(present, nullptr));
  CDX11Surface* depth = device->GetDepthSurface();
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(depth->m_depthTexture);
  ASSERT_TRUE(device->BeginFrame(0x30, 0, 0.5f, 0));
  device->EndFrame(kPopCopyDepth);
  device->Present();
}

TEST_F(PresentTest, AFailedResetRefusesToRecordOrPresentUntilAGoodOne) {
  // Every creation of a Reset fails in turn.
  const u64 before = plat::test::GpuCreationCount();
  ASSERT_TRUE(device->Reset(Presentation(), nullptr));
  const u64 creations = plat::test::GpuCreationCount() - before;
  // Guards the loop: with a count near zero it would pass while testing next to nothing.
  ASSERT_GT(creations, 10u);
  // Clears the log, so that any entry found after the loop came from a device that was not ready.
  Presents();
  for (u64 n = 1; n <= creations; ++n) {
    // Makes the n-th creation fail; 0 turns the failure off again before the next calls.
    plat::test::FailGpuCreation(n);
    EXPECT_FALSE(device->Reset(Presentation(), nullptr)) << "creation " << n;
    plat::test::FailGpuCreation(0);
    EXPECT_FALSE(device->IsReady());
    // With no frame resources, recording calls must be harmless: BeginFrame refuses, the write
    // pointer stays null and the fence is 0. A time stamp query counts as done, so a caller that
    // waits for it does not hang.
    EXPECT_FALSE(device->BeginFrame(0, 0, 1.0f, 0));
    device->SetDepthFunc(2);
    device->Draw(3, 0, 3);
    EXPECT_EQ(device->GetWritePointer(), nullptr);
    EXPECT_EQ(device->IssueFence(), 0u);
    EXPECT_TRUE(device->IsGpuFenceDone(device->IssueTimeStampQuery()));
    device->Present();
  }
  EXPECT_TRUE(Presents().empty());
  // The failures leave no lasting damage: one good Reset is enough to record and present again,
  // giving exactly one log entry.
  ASSERT_TRUE(device->Reset(Presentation(), nullptr));
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  device->EndFrame(0);
  device->Present();
  EXPECT_EQ(Presents().size(), 1u);
}

TEST_F(PresentTest, ImmediateExecutionNeedsMultithreadProtection) {
  S_WINDOW_BLOCK window = device->GetWindowBlock();
  // The fixture's device is made without multithread protection, so Reset refuses before it
  // resizes anything. The same block with the setting cleared is accepted.
  window.settings.immediateExecution = 1;
  EXPECT_FALSE(device->Reset(Presentation(), &window));
  window.settings.immediateExecution = 0;
  EXPECT_TRUE(device->Reset(Presentation(), &window));
}

// ---- devices of their own ------------------------------------------------------------------

class FreshDevice : public ::testing::Test {
 protected:
  // Stops short of calling Reset, so each test decides on the display configuration before the
  // swap chain exists.
  void SetUp() override {
    m_block.reset(new u8[kBlockSize]);
    m_system = CDX11System::Create(m_block.get(), kBlockSize, nullptr);
    ASSERT_NE(m_system, nullptr);
    S_GRAPHICS_DEVICE_DESC desc;
    // The address of a member stands for a window handle, giving each fixture a distinct non-null
    // value.
    desc.window.presentationWindow = reinterpret_cast<plat::HWND>(&m_window);
    device = CDX11GraphicsDevice::Create(&desc, nullptr);
    ASSERT_NE(device, nullptr);
    // The baseline is taken after the device exists; TearDown expects the heap to return to
    // exactly this size once the frame resources are gone.
    m_used = m_system->GetAllocator()->GetUsedSize();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion in SetUp failed, so both pointers may still
    // be null.
    if (device) {
      device->ReleaseFrameResources();
      EXPECT_EQ(m_system->GetAllocator()->GetUsedSize(), m_used);
      ReleaseResourceRef(device);
    }
    // The system goes after the device, which holds a reference on it and uses its allocator. The
    // count of live GPU objects is checked last, when nothing should remain.
    if (m_system) ReleaseResourceRef(m_system);
    talv::fixtures::ResetGpuHooks();
    EXPECT_EQ(plat::test::LiveGpuObjects(), 0u);
  }
  // Sets just the size; the other fields keep the defaults of the description.
  S_PRESENTATION_DESC Small() const {
    S_PRESENTATION_DESC present;
    present.width = 32;
    present.height = 16;
    return present;
  }

  CDX11GraphicsDevice* device = nullptr;

 private:
  // 16 << 20 is 16,777,216 bytes, the whole heap for the system and its device.
  static constexpr u64 kBlockSize = 16u << 20;
  std::unique_ptr<u8[]> m_block;
  CDX11System* m_system = nullptr;
  u64 m_used = 0;
  int m_window = 0;
};

// The getters report these defaults until a Reset succeeds, while the device already refuses to
// begin a frame.
TEST_F(FreshDevice, ValuesBeforeTheFirstReset) {
  EXPECT_EQ(device->GetWidth(), 640u);
  EXPECT_EQ(device->GetHeight(), 480u);
  EXPECT_EQ(device->GetBufferCount(), 2u);
  EXPECT_EQ(device->GetDepthFormat(), 5u);
  EXPECT_EQ(device->GetSyncInterval(), 1u);
  EXPECT_TRUE(device->IsWindowed());
  EXPECT_TRUE(device->IsSrgb());
  EXPECT_FALSE(device->IsReady());
  EXPECT_FALSE(device->BeginFrame(0, 0, 1.0f, 0));
  device->Present();  // nothing to present to
}

TEST_F(FreshDevice, AMissingOutputFailsResetCleanly) {
  dxgi::DisplayConfig config = dxgi::DefaultDisplayConfig();
  // With no output, CreateSwapChain fails after the Direct3D device was made. Reset must then drop
  // that device, and succeed once an output is back.
  config.outputs.clear();
  dxgi::SetDisplayConfig(config);
  EXPECT_FALSE(device->Reset(Small(), nullptr));
  EXPECT_EQ(device->GetD3DDevice(), nullptr);  // made again by the next Reset
  plat::test::ResetDisplayConfig();
  EXPECT_TRUE(device->Reset(Small(), nullptr));
}

// One display setup and the rate it should give. The composed rate counts only when composition is
// true; otherwise the monitor's frequency and its mode list decide.
struct S_RATE_CASE {
  const char* what;
  bool composition;
  dxgi::Rational composed;
  u32 monitorFrequency;
  bool modes;
  f32 expected;
};

// Needs a fresh device for each case, because the rate is chosen when the swap chain is created
// and a later Reset keeps it.
class RefreshRate : public FreshDevice, public ::testing::WithParamInterface<S_RATE_CASE> {};

TEST_P(RefreshRate, ComesFromTheCompositorElseTheClosestModeElse60) {
  const S_RATE_CASE& c = GetParam();
  dxgi::DisplayConfig config = dxgi::DefaultDisplayConfig();
  config.compositionRate = c.composition;
  config.refreshRate = c.composed;
  config.outputs[0].currentFrequency = c.monitorFrequency;
  if (!c.modes) config.outputs[0].modes.clear();
  dxgi::SetDisplayConfig(config);
  ASSERT_TRUE(device->Reset(Small(), nullptr));
  EXPECT_FLOAT_EQ(device->GetRefreshRate(), c.expected);
  dxgi::SwapChainDesc desc;
  device->GetSwapChain()->GetDesc(&desc);
  // The rate must reach the swap chain's description as well as the getter, so the fraction is
  // divided out and compared too.
  EXPECT_FLOAT_EQ(static_cast<f32>(desc.BufferDesc.RefreshRate.Numerator) /
                      static_cast<f32>(desc.BufferDesc.RefreshRate.Denominator),
                  c.expected);
}

// 75/1 from the compositor wins over the monitor's 60. Without the compositor, 120 finds a 120 Hz
// mode. A frequency of 1 is below 2, so no rate is requested and 60 results. With the mode list
// emptied nothing matches 120, and the 60/1 fallback applies.
INSTANTIATE_TEST_SUITE_P(Chain, RefreshRate,
                         ::testing::Values(S_RATE_CASE{"Compositor", true, {75, 1}, 60, true, 75.0f},
                                           S_RATE_CASE{"ClosestMode", false, {75, 1}, 120, true, 120.0f},
                                           S_RATE_CASE{"MonitorWithoutFrequency", false, {75, 1}, 1, true, 60.0f},
                                           S_RATE_CASE{"NoModes", false, {75, 1}, 120, false, 60.0f}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
