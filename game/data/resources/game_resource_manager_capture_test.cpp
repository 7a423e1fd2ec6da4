/*
 * Checks the screen capture by comparing the commands the device records with expected text lines.
 * The fixture installs a 200 x 100 screen-size service, makes a manager and opens a frame; each
 * fixture test then notes the write pointer, calls the manager and reads what was logged since.
 * The cases cover the copy, the release, the draw states, the edge passes and the tint. One test
 * runs without the fixture to cover the path with no graphics device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/stream_test_support.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_services.h"

namespace {

// This size makes the edge insets come out as short decimals in the log: 10 texels are 0.05 across
// and 0.1 down.
class CCaptureScreenSize final : public IResourceScreenSize {
 public:
  u32 GetResolutionWidth() override { return 200; }
  u32 GetRenderHeight() override { return 100; }
};

// The log prints this colour in decimal, as 2164228160.
constexpr u32 kCaptureTestColour = 0x80FF8040;

// The services are global, so the fixture saves them before putting in its own screen size and
// restores them when the list objects are released.
class ResourceCaptureTest : public talv::testing::OneListStreamTest {
 protected:
  void SetUp() override {
    OneListStreamTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so the check here stops the
    // rest from using a device that may not exist.
    if (HasFatalFailure()) return;
    m_saved = g_ResourceServices;
    g_ResourceServices.screenSize = &m_screen;
    manager = std::make_unique<CGameResourceManager>();
    ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  }
  // The texture goes back before the manager is destroyed, and the services are restored because
  // m_screen lives only as long as the fixture. The null test covers a SetUp that stopped before
  // making the manager.
  void ReleaseListObjects() override {
    if (manager) manager->ReleaseCaptureTexture();
    manager.reset();
    g_ResourceServices = m_saved;
  }

  // A captured picture in the test colour with `strength`.
  void Capture(f32 strength) {
    ASSERT_TRUE(manager->CreateCaptureTexture());
    manager->CaptureScreen();
    manager->SetCaptureStyle(kCaptureTestColour, strength);
  }
  // Keeps only the lines that start with the draw command, in their recorded order, so a test can
  // compare pictures without the states around them.
  std::vector<std::string> Draws(const std::vector<std::string>& log) const {
    std::vector<std::string> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [](const std::string& line) { return line.rfind("DrawRect2D ", 0) == 0; });
    return out;
  }

  std::unique_ptr<CGameResourceManager> manager;

 private:
  CCaptureScreenSize m_screen;
  S_RESOURCE_SERVICES m_saved;
};

TEST_F(ResourceCaptureTest, TheTextureHasTheSettingsSizeAndTheCaptureCopiesTheBackBufferIntoIt) {
  ASSERT_TRUE(manager->CreateCaptureTexture());
  orgl::CDX11Texture* texture = manager->GetCaptureTexture();
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(manager->CreateCaptureTexture());
  EXPECT_EQ(manager->GetCaptureTexture(), texture) << "made once";
  orgl::CDX11Surface* surface = texture->GetSurface(0);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->m_width, 200u);
  EXPECT_EQ(surface->m_height, 100u);
  EXPECT_FALSE(manager->IsCaptured());

  // Taken after the texture is made, so the log holds the copy alone.
  const u32* from = device->GetWritePointer();
  manager->CaptureScreen();
  const std::string copy =
      "CopyTargetRect 0 0 0 200 100 " + talv::testing::CLogTarget::Str(static_cast<const void*>(surface)) + " 0 0 200 100";
  EXPECT_EQ(LogSince(from), std::vector<std::string>{copy});
  EXPECT_TRUE(manager->IsCaptured());
  EXPECT_TRUE(manager->IsCaptureShown());

  manager->ReleaseCaptureTexture();
  EXPECT_EQ(manager->GetCaptureTexture(), nullptr);
  EXPECT_FALSE(manager->IsCaptured());
  EXPECT_FALSE(manager->IsCaptureShown());
}

TEST_F(ResourceCaptureTest, NothingIsCopiedOrDrawnWithoutATextureOrWhileNotShown) {
  const u32* from = device->GetWritePointer();
  manager->CaptureScreen();
  manager->DrawCapture(false);
  EXPECT_FALSE(manager->IsCaptureShown());
  ASSERT_TRUE(manager->CreateCaptureTexture());
  manager->DrawCapture(false);  // made, not captured
  EXPECT_EQ(LogSince(from), std::vector<std::string>{});

  // The capture sets the shown flag, so the empty log afterwards proves that the release cleared
  // it.
  Capture(0.0f);
  manager->ReleaseCaptureTexture();
  from = device->GetWritePointer();
  manager->DrawCapture(true);
  EXPECT_EQ(LogSince(from), std::vector<std::string>{});
}

TEST_F(ResourceCaptureTest, ADrawSetsTheStatesBindsTheTextureAndDrawsTheWholePicture) {
  Capture(0.0f);
  // Both states are turned on first so that switching them off is a real change and shows up in
  // the log. States that already have the wanted value record nothing, as the second half of the
  // test shows.
  device->SetAlphaTest(true);
  device->SetDepthWrite(true);
  const u32* from = device->GetWritePointer();
  manager->DrawCapture(false);
  const std::vector<std::string> log = LogSince(from);
  // Begin2D, four states, the shader, the binding, one picture, the unbinding and End2D make ten.
  ASSERT_EQ(log.size(), 10u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "Begin2D");
  EXPECT_EQ(log[1], "SetBlendEnable 0 1");
  EXPECT_EQ(log[2], "SetBlendFunction 255 5587968");  // 0x554400
  EXPECT_EQ(log[3], "SetAlphaTest 0");
  EXPECT_EQ(log[4], "SetDepthWrite 0");
  EXPECT_EQ(log[5], "Set2DPixelShader 1 null");
  // Only the start of the line and the absence of a null are checked here. The immediate draw
  // below compares the whole line with this one.
  EXPECT_EQ(log[6].rfind("SetTextureSampler 4 0 ", 0), 0u);
  EXPECT_EQ(log[6].find(" null"), std::string::npos);
  EXPECT_EQ(log[7], "DrawRect2D 0 0 200 100 0 0 1 1 2164228160 0");
  EXPECT_EQ(log[8], "SetTextureSampler 4 0 18446744073709551615 null");
  EXPECT_EQ(log[9], "End2D");

  // The states are on now: an immediate draw (already in 2-D) records only
  // the binding and the picture.
  ASSERT_TRUE(device->Begin2D());
  // Taken after Begin2D, which would otherwise be a fourth line.
  from = device->GetWritePointer();
  manager->DrawCapture(true);
  const std::vector<std::string> again = LogSince(from);
  ASSERT_EQ(again.size(), 3u) << ::testing::PrintToString(again);
  EXPECT_EQ(again[0], log[6]);
  EXPECT_EQ(again[1], log[7]);
  EXPECT_EQ(again[2], log[8]);
  device->End2D();
}

TEST_F(ResourceCaptureTest, AStrengthAddsFiveInsetPassesWithItsAlpha) {
  struct S_CASE {
    f32 strength;
    u32 edgeColour;  // 0: no edge passes
  };
  // Alpha 32 x min(strength, 1) over the colour's own.
  const S_CASE cases[] = {{0.0f, 0}, {-1.0f, 0}, {0.5f, 0x10FF8040}, {1.0f, 0x20FF8040}, {2.0f, 0x20FF8040}};
  // Strength -1 fails the test for more than zero, so it draws no edge. Strength 2 is capped at 1
  // and gives alpha 32, or 0x20, the same as strength 1.
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.strength);
    Capture(c.strength);
    const u32* from = device->GetWritePointer();
    manager->DrawCapture(false);
    const std::vector<std::string> draws = Draws(LogSince(from));
    // The first picture keeps the colour's own alpha of 0x80 at every strength.
    std::vector<std::string> expected = {"DrawRect2D 0 0 200 100 0 0 1 1 2164228160 0"};
    if (c.edgeColour != 0) {
      // Insets of 50, 40, 30, 20 and 10 texels of the 200 x 100 texture.
      const std::string colour = " " + std::to_string(c.edgeColour) + " 0";
      // Each entry is u, v, 1 - u, 1 - v: an inset of 20 gives 20 / 200 = 0.1 and 20 / 100 = 0.2,
      // hence 0.8 as the lower edge.
      for (const char* uv : {"0.25 0.5 0.75 0.5", "0.2 0.4 0.8 0.6", "0.15 0.3 0.85 0.7", "0.1 0.2 0.9 0.8",
                             "0.05 0.1 0.95 0.9"})
        expected.push_back(std::string("DrawRect2D 0 0 200 100 ") + uv + colour);
    }
    EXPECT_EQ(draws, expected);
  }
}

TEST(ResourceCaptureNoDevice, NoTextureIsMadeWithoutAGraphicsDevice) {
  // The test means nothing if a device is still set, so this stops it at once.
  ASSERT_EQ(orgl::GetGraphicsDevice(), nullptr);
  auto manager = std::make_unique<CGameResourceManager>();
  EXPECT_FALSE(manager->CreateCaptureTexture());
  manager->CaptureScreen();
  manager->DrawCapture(false);
  EXPECT_FALSE(manager->IsCaptureShown());
}

TEST_F(ResourceCaptureTest, TheTintColoursThePictureAndANewSurfaceHoldsNoPictureYet) {
  ASSERT_TRUE(manager->CreateCaptureSurface());
  EXPECT_FALSE(manager->IsCaptured()) << "made, not yet valid";
  orgl::CDX11Texture* texture = manager->GetCaptureTexture();
  manager->CaptureScreen();
  // The second call finds the texture and returns before touching the flags, so the picture taken
  // above still counts as captured.
  ASSERT_TRUE(manager->CreateCaptureSurface());
  EXPECT_EQ(manager->GetCaptureTexture(), texture);
  EXPECT_TRUE(manager->IsCaptured()) << "an existing surface keeps its picture";

  // 191 is 0xBF and 64 is 0x40, so the packed colour is 0xBF404040 with the last byte on top.
  const u8 tint[4] = {64, 64, 64, 191};
  manager->SetCaptureTint(tint, 0.75f);
  EXPECT_EQ(manager->GetCaptureColour(), 0xBF404040u);
  EXPECT_FLOAT_EQ(manager->GetCaptureTintFactor(), 0.75f);
  const u32* from = device->GetWritePointer();
  manager->DrawCapture(false);
  const std::vector<std::string> draws = Draws(LogSince(from));
  // No strength was set in this test, so the single draw also shows that a new manager starts
  // without edge passes.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0], "DrawRect2D 0 0 200 100 0 0 1 1 " + std::to_string(0xBF404040u) + " 0");
}

}  // namespace
