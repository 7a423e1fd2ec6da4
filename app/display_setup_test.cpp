/*
 * Tests the display set-up, the device descriptions and the shared 2-D shaders against a fake
 * device that notes the calls it receives. The fixture creates the window and puts the fake into
 * g_pDisplayDevice, so the functions under test run without CreateGraphicsSystem. The tests then
 * change settings, desktop modes or the number of failing calls, and compare the fake's records
 * and the settings left behind.
 */
#include "app/display_setup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/testing/fake_startup.h"

namespace {

using talv::testing::FakeDisplayDevice;

class DisplaySetup : public talv::testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_TRUE(g_AppWindow.Create(nullptr));
    g_pDisplayDevice = &device_;
  }
  FakeDisplayDevice device_;
};

TEST_F(DisplaySetup, AttemptsRunInTheirOrderUntilOneSucceeds) {
  // With n failing resets, n + 1 attempts are expected: 0 stops after the value 9, while 9 uses
  // the whole list and succeeds on the last value, 1.
  for (int failing : {0, 3, 8, 9}) {
    device_.attempts.clear();
    device_.failingResets = failing;
    EXPECT_TRUE(SetupDisplay()) << failing;
    const std::vector<u32> all = {9, 8, 7, 6, 5, 4, 3, 2, 0, 1};
    EXPECT_EQ(device_.attempts, std::vector<u32>(all.begin(), all.begin() + failing + 1));
  }
  device_.attempts.clear();
  // Here -1 makes every reset fail, so all ten attempts are used up.
  device_.failingResets = -1;
  EXPECT_FALSE(SetupDisplay());
  EXPECT_EQ(device_.attempts.size(), 10u);
}

TEST_F(DisplaySetup, PresentationDescriptionFollowsTheSettings) {
  SetConfigValue(eCONFIG_RESOLUTION, 7);
  SetConfigValue(eCONFIG_VSYNC, 0);
  ASSERT_TRUE(SetupDisplay());
  const S_PRESENT_DESC& p = device_.presents.back();
  // The description is compared as twelve consecutive u32 words, so adding or moving a field in
  // S_PRESENT_DESC breaks this. The seventh word is the attempt, 9 because the first reset
  // succeeds.
  const u32 words[12] = {1600, 900, 3, 9, 108, 0, 9, 0, 1600, 900, 0, 1};
  EXPECT_EQ(std::memcmp(&p, words, sizeof words), 0);
  SetConfigValue(eCONFIG_VSYNC, 2);
  SetConfigValue(eCONFIG_RESOLUTION, 10);
  g_AppWindow.m_fullScreen = 1;  // the display height is rendered in full screen
  ASSERT_TRUE(SetupDisplay());
  // A vertical sync setting of 2 still gives an interval of 1.
  EXPECT_EQ(device_.presents.back().syncInterval, 1u);
  EXPECT_EQ(device_.presents.back().height, 1200u);
  // The window block follows the window mode setting, not m_fullScreen, so it still says windowed.
  EXPECT_EQ(g_DeviceDescription.window.windowed, 1);
}

TEST_F(DisplaySetup, SwapChainFollowsWindowModeAndUnavailableRowsFallBack) {
  SetConfigValue(eCONFIG_WINDOW_MODE, 0);
  ASSERT_TRUE(SetupDisplay());
  EXPECT_EQ(device_.log.front(), "fullscreen");
  EXPECT_EQ(g_AppWindow.IsWindowed(), 0u);
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 9u);

  // The first row from the top whose mode exists replaces a missing one.
  SetDesktop(1920, 1080, {{1920, 1080, 60, 1}, {1280, 768, 60, 1}, {1024, 768, 60, 1}});
  // Row 7 is 1600x900, which the desktop no longer offers. The search starts again at row 0, and
  // row 2 is the first that fits; the window mode stays full screen.
  SetConfigValue(eCONFIG_RESOLUTION, 7);
  ASSERT_TRUE(SetupDisplay());
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 2u);
  EXPECT_EQ(GetConfigValue(eCONFIG_WINDOW_MODE), 0u);

  // No usable row at all: row 0, windowed, and the swap chain leaves full screen.
  SetDesktop(1920, 1080, {{1920, 1200, 60, 1}});
  device_.log.clear();
  ASSERT_TRUE(SetupDisplay());
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 0u);
  EXPECT_EQ(GetConfigValue(eCONFIG_WINDOW_MODE), 1u);
  // The full-screen setting is applied first, and only the failed search then switches the swap
  // chain to a window.
  EXPECT_EQ(device_.log, (std::vector<std::string>{"fullscreen", "windowed"}));
  EXPECT_EQ(g_AppWindow.IsWindowed(), 1u);
}

TEST_F(DisplaySetup, GameDescriptionDiffersFromTheDefaultsWhereTheGameSaysSo) {
  S_GRAPHICS_DEVICE_DESC defaults, game;
  InitDeviceDescription(&defaults);
  InitGameDeviceDescription(&game);
  EXPECT_EQ(defaults.capacities[1], 100u);
  EXPECT_EQ(defaults.window.frameSets, 4u);
  EXPECT_EQ(defaults.window.contextSettings[8], 8u);
  EXPECT_EQ(game.window.contextSettings[8], 16u);
  EXPECT_EQ(game.loadAllocator, &g_FileHeap);
  EXPECT_EQ(game.hookedWindow, g_AppWindow.m_window);
  EXPECT_EQ(game.window.presentationWindow, g_AppWindow.m_window);
  // Undoes the four members the game changes; the byte comparison then shows that nothing else
  // differs from the defaults.
  game.loadAllocator = nullptr;
  game.hookedWindow = game.window.presentationWindow = nullptr;
  game.window.contextSettings[8] = 8;
  EXPECT_EQ(std::memcmp(&game, &defaults, sizeof game), 0);
}

// How many more calls of LoadFile succeed. With 1, the first call returns a file and the second
// returns null.
int g_loads = 0;

void* LoadFile(u32 id, orgl::IMemoryAllocator* allocator, u64* size) {
  if (g_loads-- <= 0) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // The file's content is its own id in digits, so the device log can tell which file each shader
  // was made from.
  const std::string text = std::to_string(id);
  void* bytes = allocator->Alloc(text.size(), &info);
  std::memcpy(bytes, text.data(), text.size());
  *size = text.size();
  return bytes;
}

TEST_F(DisplaySetup, SharedShadersLoadBindOnceAndRelease) {
  // Backing memory for the file heap, which has to outlive its use by the loads below.
  std::vector<u8> block(1 << 20);
  g_FileHeap.Initialize(block.data(), block.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                        orgl::kHeapClassCount);
  g_StartupHooks.loadArchiveFile = LoadFile;
  g_loads = 3;
  ASSERT_TRUE(LoadShared2DPixelShaders());
  EXPECT_EQ(device_.log, (std::vector<std::string>{"shader 7397", "shader 7399", "shader 7401"}));
  EXPECT_EQ(g_FileHeap.CountUsedBlocks(), 0u) << "file buffers kept";

  BindShared2DPixelShader(1);
  BindShared2DPixelShader(1);
  BindShared2DPixelShader(3);
  // Three binds give one command: the second repeats the shader already recorded, and index 3 is
  // out of range.
  ASSERT_EQ(device_.recorded2D.size(), 1u);
  EXPECT_EQ(device_.recorded2D[0].first, 5u);
  EXPECT_EQ(device_.recorded2D[0].second, g_pShared2DPixelShaders[1]);
  // Binding 2 replaces the recorded shader, so going back to 1 needs a new command, which makes
  // three in all.
  BindShared2DPixelShader(2);
  BindShared2DPixelShader(1);
  EXPECT_EQ(device_.recorded2D.size(), 3u);

  ReleaseShared2DPixelShaders();
  EXPECT_EQ(device_.shadersDestroyed, 3);
  // The slot is empty after the release, so this bind records nothing.
  BindShared2DPixelShader(0);
  EXPECT_EQ(device_.recorded2D.size(), 3u);

  // The second file missing: false, the first shader stays until released.
  device_.log.clear();
  g_loads = 1;
  EXPECT_FALSE(LoadShared2DPixelShaders());
  EXPECT_NE(g_pShared2DPixelShaders[0], nullptr);
  EXPECT_EQ(g_pShared2DPixelShaders[1], nullptr);
  ReleaseShared2DPixelShaders();
  // Three shaders from the full load and one from the broken one; the empty slots add nothing.
  EXPECT_EQ(device_.shadersDestroyed, 4);
  // Ends the heap while its backing block, a local of this test, still exists.
  g_FileHeap.Terminate();
}

}  // namespace
