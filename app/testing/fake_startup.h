#pragma once
// Test doubles for start-up: a graphics device that records what it is
// asked, subsystem steps that log their creation and release, and a fixture
// that puts the platform, settings and hooks back between tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/composition_root.h"
#include "app/display_device.h"
#include "app/display_setup.h"
#include "app/memory_blocks.h"
#include "app/settings.h"
#include "app/startup_hooks.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "platform/window.h"

namespace talv::testing {

class FakeShader : public orgl::CResource {
 public:
  explicit FakeShader(int* destroyed) : destroyed_(destroyed) { m_refCount = 1; }
  void Destroy() override {
    ++*destroyed_;
    delete this;
  }

 private:
  int* destroyed_;
};

class FakeDisplayDevice : public IDisplayDevice {
 public:
  // Resets that fail before one succeeds; -1: every one fails.
  int failingResets = 0;
  bool fullscreenFails = false;
  f64 refreshRate = 60.0;

  std::vector<u32> attempts;
  std::vector<S_PRESENT_DESC> presents;
  std::vector<std::string> log;
  bool fullscreen = false;
  int shadersDestroyed = 0;
  std::vector<std::pair<u32, orgl::CResource*>> recorded2D;
  std::vector<u32> presentIntervals;

  void GetDescription(S_GRAPHICS_DEVICE_DESC* out) override { *out = description; }
  bool Reset(const S_PRESENT_DESC& present, const S_WINDOW_BLOCK*) override {
    attempts.push_back(present.attempt);
    presents.push_back(present);
    if (failingResets < 0) return false;
    if (failingResets > 0) {
      --failingResets;
      return false;
    }
    return true;
  }
  bool GetSwapChainDesc(S_SWAP_CHAIN_DESC* out) override {
    *out = S_SWAP_CHAIN_DESC{};
    out->windowed = !fullscreen;
    return true;
  }
  bool SetFullscreenState(bool on) override {
    log.push_back(on ? "fullscreen" : "windowed");
    if (fullscreenFails) return false;
    fullscreen = on;
    return true;
  }
  f64 GetRefreshRate() override { return refreshRate; }
  void SetPresentInterval(u32 interval) override { presentIntervals.push_back(interval); }
  void ResetRenderStates() override { log.push_back("reset render states"); }
  void RecordBlackFrame(u32 x, u32 y, u32 w, u32 h) override {
    log.push_back("black frame " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                  std::to_string(h));
  }
  void Flush() override { log.push_back("flush"); }
  void UnbindAll() override { log.push_back("unbind all"); }
  orgl::CResource* CreatePixelShader(const void* bytes, u64 size) override {
    log.push_back("shader " + std::string(static_cast<const char*>(bytes), size));
    return new FakeShader(&shadersDestroyed);
  }
  bool Is2DPixelShaderRecorded(u32 variant, const orgl::CResource* shader) override {
    return mirrorVariant == variant && mirrorShader == shader;
  }
  void Record2DPixelShader(u32 variant, orgl::CResource* shader) override {
    recorded2D.emplace_back(variant, shader);
    mirrorVariant = variant;
    mirrorShader = shader;
  }
  void Present() override { log.push_back("present"); }
  void Release() override { log.push_back("release"); }

  S_GRAPHICS_DEVICE_DESC description{};
  u32 mirrorVariant = ~0u;
  const orgl::CResource* mirrorShader = nullptr;
};

// Puts the shared state back around each test: an empty registry, default
// settings, a fresh emulated desktop (1920x1080 with the common modes), the
// build's wiring (hooks and services), no graphics device, no system object
// configuration.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::ResetWindows();
    plat::test::ResetRegistry();
    plat::test::UseManualClock(true);  // the window's 100 ms sleep on destroy
    LoadConfig(1);
    g_AppWindow = CAppWindow();
    g_FirstReady = 0;
    ConnectServices();
    g_pDisplayDevice = nullptr;
    TakeMissingSteps();
  }
  void TearDown() override {
    if (g_AppWindow.m_window || g_AppWindow.m_comInitialized) g_AppWindow.Release();
    g_pDisplayDevice = nullptr;
    DisconnectServices();
    test::UseSystemConfig(nullptr);
    test::FailBlockAllocation(0);
    plat::test::FailCoInitialize(false);
    plat::test::UseManualClock(false);
    plat::test::ResetWindows();
    plat::test::ResetRegistry();
    EXPECT_EQ(plat::test::GetCoInitializeCount(), 0u) << "COM left initialised";
  }

  static void SetDesktop(u32 width, u32 height, std::vector<plat::DisplayMode> modes) {
    plat::test::SetDesktopSize(width, height);
    plat::test::SetDisplayModes(modes);
  }
};

}  // namespace talv::testing
