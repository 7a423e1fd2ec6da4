// The UI system as the program wires it: the "UI system" step of InitGame
// and TerminateGame, and the loop's UI hooks, on the game's heaps and a
// headless graphics device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "game/session/flow_test_support.h"
#include "app/memory_blocks.h"
#include "app/startup.h"
#include "app/startup_hooks.h"
#include "app/testing/fake_startup.h"
#include "game/menu/ui_system.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/ui_text.h"

namespace {

using talv::testing::CWatchedHeap;

std::vector<std::string> g_made;

template <S_STARTUP_STEP S_STARTUP_HOOKS::*M>
void Stand(S_STARTUP_HOOKS& h) {
  (h.*M).create = [] {
    g_made.push_back((g_StartupHooks.*M).name);
    return true;
  };
  (h.*M).destroy = [] {};
}

class UiSystemStep : public talv::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    Draw2DTerm();  // the game has no ring before its UI system starts
    ASSERT_TRUE(ReserveMemory());
    SetupHeaps();
    ConnectServices();
    g_UiServices.mainHeap = &heap;
    SetGameDataFileSource(&files, &g_MainHeap);
    files.Set(kFontFileId, talv::fixtures::WriteFontFile());
    files.Set(kBootSheetId, talv::fixtures::WriteSheetFile(4, true));
    g_made.clear();
  }
  void ReleaseUiObjects() override {
    g_pDisplayDevice = nullptr;
    DisconnectServices();
    g_BlinkPulse = CBlinkPulse{};
    ReleaseMemory();
  }

  CWatchedHeap heap{&g_MainHeap};
};

// Every step before the UI system stands in; the UI system's is the build's.
S_STARTUP_HOOKS HooksAroundTheUiSystem() {
  S_STARTUP_HOOKS h = DefaultStartupHooks();
  Stand<&S_STARTUP_HOOKS::overlayListener>(h);
  Stand<&S_STARTUP_HOOKS::archiveManager>(h);
  Stand<&S_STARTUP_HOOKS::backReadManager>(h);
  Stand<&S_STARTUP_HOOKS::achievements>(h);
  Stand<&S_STARTUP_HOOKS::pads>(h);
  Stand<&S_STARTUP_HOOKS::inputMapper>(h);
  Stand<&S_STARTUP_HOOKS::progressData>(h);
  Stand<&S_STARTUP_HOOKS::flowStates>(h);
  Stand<&S_STARTUP_HOOKS::boneSetPool>(h);
  Stand<&S_STARTUP_HOOKS::gameSound>(h);
  h.loadArchiveFile = [](u32, orgl::IMemoryAllocator* allocator, u64* size) -> void* {
    const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
    void* bytes = allocator->Alloc(4, &info);
    std::memcpy(bytes, "code", 4);
    *size = 4;
    return bytes;
  };
  h.flushBackReads = nullptr;
  h.termGameData = nullptr;
  h.releaseDlcList = nullptr;
  h.resetOnlineDialog = nullptr;
  h.game = nullptr;
  return h;
}

TEST_F(UiSystemStep, AFailedStartEndsInitGameAtTheStepAndTerminationFreesIt) {
  talv::testing::FakeDisplayDevice display;
  g_pDisplayDevice = &display;
  struct Case {
    const char* what;
    u32 missingFile;
    u64 refusedSize;
  };
  const Case cases[] = {
      {"no font", kFontFileId, 0},
      {"no boot sheet", kBootSheetId, 0},
      {"no room for the loading screen", 0, sizeof(CLoadingScreen)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_StartupHooks = HooksAroundTheUiSystem();
    g_made.clear();
    const std::vector<u8> kept = files.Get(c.missingFile);
    if (c.missingFile) files.Remove(c.missingFile);
    heap.refusedSize = c.refusedSize;
    const u32 blocks = g_MainHeap.CountUsedBlocks();

    EXPECT_FALSE(InitGame(nullptr));
    EXPECT_STREQ(GetStartupFailure(), "UI system");
    EXPECT_NE(std::string(GetStartupFailureReason()), "");
    EXPECT_EQ(g_made.back(), "flow-state manager") << "nothing after the UI system was started";
    TerminateGame(nullptr);
    EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocks);
    EXPECT_EQ(g_pLoadingScreen, nullptr);
    EXPECT_EQ(g_pSavingIndicator, nullptr);
    EXPECT_FALSE(IsUiSystemUp());

    heap.refusedSize = 0;
    if (c.missingFile) files.Set(c.missingFile, kept);
  }
  // With its files the step starts, and the game goes on to the next steps.
  g_StartupHooks = HooksAroundTheUiSystem();
  g_made.clear();
  const u32 blocks = g_MainHeap.CountUsedBlocks();
  EXPECT_TRUE(InitGame(nullptr));
  EXPECT_EQ(g_made.back(), "game sound");
  EXPECT_TRUE(IsUiSystemUp());
  EXPECT_TRUE(g_FrameServices.ui->HasLoadingIndicator());
  EXPECT_EQ(g_FrameServices.ui->GetFadeState(), IFlowUiHooks::kFadeBlack);
  EXPECT_FALSE(g_FrameServices.ui->IsPopupPanelVisible()) << "no pop-up panel before the boot state";
  g_FrameServices.ui->StepPopupPanel(1.0f);
  // The boot state's shut-down stops the system first; the step's release
  // then destroys only what is left.
  UiSystemStop();
  TerminateGame(nullptr);
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocks);
}

// A recorder that also opens and closes the device's frame, so that the UI
// draws into it.
class DeviceRecorder : public flowtest::FakeRecorder {
 public:
  explicit DeviceRecorder(orgl::CDX11GraphicsDevice* device) : m_device(device) {}
  bool BeginFrame(u32 mask, u32 colour, f32 depth, u32 stencil) override {
    return FakeRecorder::BeginFrame(mask, colour, depth, stencil) && m_device->BeginFrame(0, 0, 1.0f, 0);
  }
  bool Begin2D() override { return m_device->Begin2D(); }
  void End2D() override { m_device->End2D(); }
  void EndFrame(u32) override {
    m_device->EndFrame(0);
    m_device->Present();
  }

 private:
  orgl::CDX11GraphicsDevice* m_device;
};

// Logs the pulse's time at each update and what its 2-D draw leaves queued.
class PulseReader : public CFlowState {
 public:
  bool Enter(u32, u32, u32, u32) override {
    g_BlinkPulse.Start();
    return true;
  }
  void Update(f32) override {
    flowtest::Log("Update:" + std::to_string(static_cast<int>(g_BlinkPulse.phaseTime * 60.0f + 0.5f)));
    if (++m_updates == 3) g_FlowStateManager.RequestQuit();
    plat::test::AdvanceClock(16667);  // the next frame comes one frame later
  }
  void Draw2D() override {
    CRect2D* rect = Draw2DNew<CRect2D>();
    rect->SetRect(0, 0, 16, 16);
    Draw2DAddToLayer(rect, 7);
    flowtest::Log("Draw2D:" + std::to_string(Draw2DCountLayer(7)));
  }

 private:
  int m_updates = 0;
};

TEST_F(UiSystemStep, TheLoopUpdatesTheUiBeforeTheStateAndDrawsItAfterTheStates2D) {
  plat::test::UseManualClock(true);
  ASSERT_TRUE(g_StartupHooks.uiSystem.create());
  IFlowUiHooks* ui = g_FrameServices.ui;
  ASSERT_NE(ui, nullptr);
  DeviceRecorder recorder(device);
  flowtest::FakeEngine engine;
  g_FrameServices = {};
  g_FrameServices.recorder = &recorder;
  g_FrameServices.engine = &engine;
  g_FrameServices.ui = ui;
  test::ResetFlowStateManager();
  ASSERT_TRUE(g_FlowStateManager.Init(&g_MainHeap));
  g_FlowStateManager.SetFrameMode(1);
  g_FlowStateManager.ResetFrameClock();
  plat::test::AdvanceClock(16667);
  test::SetFlowStateCreator(1, []() -> CFlowState* { return new PulseReader; });
  ui->FadeIn(1.0f);
  flowtest::TakeLog();

  g_FlowStateManager.RunGameLoop();
  // Each update sees the pulse already stepped for its frame; each frame's
  // rectangle is flushed by the UI's draw after the state's.
  const std::vector<std::string> log = flowtest::TakeLog();
  std::vector<std::string> expected = {"Update:1", "Wait", "Render", "Draw2D:1", "Update:2", "Wait",
                                       "Render", "Draw2D:1", "Update:3", "Wait"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(Draw2DCountLayer(7), 0u);
  // The fade stepped once in each of the two drawn frames.
  EXPECT_EQ(ui->GetFadeState(), IFlowUiHooks::kFadeIn);
  EXPECT_NEAR(g_ScreenFade.GetAlpha(), 255.0f - 2 * 255.0f / 60.0f, 1e-3f);

  g_FlowStateManager.DestroyFlowStates();
  test::SetFlowStateCreator(1, nullptr);
  g_StartupHooks.uiSystem.destroy();
  plat::test::UseManualClock(false);
}

}  // namespace
