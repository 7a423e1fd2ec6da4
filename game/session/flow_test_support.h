/*
 * Lets tests drive the real g_FlowStateManager with replaced surroundings and compare what
 * happened as one ordered list of strings. A test fills g_scripts after SetUp; a state copies its
 * script when it is built, so later edits reach only states built afterwards. The scripted states
 * and the fakes write to g_log as the manager calls them, and TakeLog hands the list over and
 * empties it. FlowFixture sets up the clock, system, heap, manager, states and services in that
 * order and takes them down again.
 */
#pragma once
// Test doubles for the flow tests: scripted states, fake frame services that
// write one shared event log, and a fixture with a manual clock, a system
// object and a heap for the flow block.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game/session/flow_state_manager.h"
#include "game/session/flow_state_table.h"
#include "game/session/frame_services.h"
#include "app/game_loop.h"
#include "engine/core/system.h"
#include "platform/time.h"
#include "tools/testing/test_block.h"

namespace flowtest {

// Held by both Log and TakeLog, so entries may come from more than one thread. Code that touches
// g_log directly has to take it too.
inline std::mutex g_logMutex;
inline std::vector<std::string> g_log;

inline void Log(const std::string& entry) {
  std::lock_guard lock(g_logMutex);
  g_log.push_back(entry);
}

inline std::vector<std::string> TakeLog() {
  std::lock_guard lock(g_logMutex);
  std::vector<std::string> out;
  // Swapping under the lock empties the log in the same step, so no entry is lost or returned
  // twice.
  out.swap(g_log);
  return out;
}

// The log without each frame's own entries (updates, draws, the frame's
// wait, render and flush) and, unless asked to keep them, without fades:
// the states and calls a road test compares.
inline std::vector<std::string> TakeRoadLog(bool keepFades) {
  std::vector<std::string> out;
  // rfind with position 0 tests for a prefix: "Update:3" and "Draw:1" go, "Enter:2" stays. The
  // frame's own entries are compared whole. A new entry beginning with "Update", "Draw" or "Fade"
  // would be filtered as well.
  for (const std::string& entry : TakeLog())
    if (entry.rfind("Update", 0) != 0 && entry.rfind("Draw", 0) != 0 && entry != "Wait" && entry != "Render" &&
        entry != "Flush" && (keepFades || entry.rfind("Fade", 0) != 0))
      out.push_back(entry);
  return out;
}

inline std::string Params(u32 p1, u32 p2, u32 p3, u32 p4) {
  return "(" + std::to_string(p1) + "," + std::to_string(p2) + "," + std::to_string(p3) + "," + std::to_string(p4) +
         ")";
}

// Needed because StateScript names the class in its callbacks while the class holds a StateScript
// by value.
class ScriptedState;

// What a scripted state does; one script per state id.
struct StateScript {
  bool async = false;
  bool loadResult = true;
  bool enterResult = true;
  bool resumeResult = true;
  // Answers both RaisesHoldCount and LowersHoldCount, so a state that raises the count also lowers
  // it.
  bool raisesHold = false;
  bool showsLoadingScreen = true;
  i32 loadingDelay = 0;
  // Adds the parameters to the "Enter" entry only; "Resume" entries carry them regardless.
  bool logParams = false;
  // Called with the state and the number of earlier updates of this state.
  std::function<void(ScriptedState&, int)> onUpdate;
  std::function<void(ScriptedState&, int)> onUpdateWhileLoading;
  // When set, its result replaces loadResult.
  std::function<bool()> onLoad;
  std::function<void()> onResume;
};

inline std::map<u32, StateScript> g_scripts;

class ScriptedState : public CFlowState {
 public:
  // Looking up an id without a script inserts a default one, so such a state loads, enters and
  // resumes successfully and does nothing else.
  explicit ScriptedState(u32 id) : id_(id), script_(g_scripts[id]) {}
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log(Tag("Enter") + (script_.logParams ? Params(p1, p2, p3, p4) : ""));
    return script_.enterResult;
  }
  void Leave() override { Log(Tag("Leave")); }
  void Update(f32) override {
    Log(Tag("Update"));
    // The count is passed before it is raised, so the first update sees 0. The state must still
    // exist when the callback returns, as its counter is changed afterwards.
    if (script_.onUpdate) script_.onUpdate(*this, updates_);
    ++updates_;
  }
  void Draw() override { Log(Tag("Draw")); }
  bool NeedsAsyncLoad() override { return script_.async; }
  bool ShowsLoadingScreen() override { return script_.showsLoadingScreen; }
  bool RaisesHoldCount() override { return script_.raisesHold; }
  bool LowersHoldCount() override { return script_.raisesHold; }
  i32 LoadingScreenDelay() override { return script_.loadingDelay; }
  bool Load(u32, u32, u32, u32) override {
    Log(Tag("Load"));
    bool ok = script_.onLoad ? script_.onLoad() : script_.loadResult;
    // Logged after the callback, so entries between "Load" and "LoadEnd" show what ran during the
    // load. It appears for a failed load too.
    Log(Tag("LoadEnd"));
    return ok;
  }
  void UpdateWhileLoading(f32 factor) override {
    // The base version runs first, so the script sees its effects.
    CFlowState::UpdateWhileLoading(factor);
    if (script_.onUpdateWhileLoading) script_.onUpdateWhileLoading(*this, loadingUpdates_);
    ++loadingUpdates_;
  }
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log(Tag("Resume") + Params(p1, p2, p3, p4));
    if (script_.onResume) script_.onResume();
    return script_.resumeResult;
  }
  void Suspend() override { Log(Tag("Suspend")); }

  std::string Tag(const char* what) const { return std::string(what) + ":" + std::to_string(id_); }
  u32 id() const { return id_; }

 private:
  u32 id_;
  StateScript script_;
  int updates_ = 0;
  int loadingUpdates_ = 0;
};

// A creator takes no arguments, so the id is a template argument and each id gets its own
// function.
template <u32 Id>
CFlowState* MakeScripted() {
  return new ScriptedState(Id);
}

// Registers scripted states for the ids used by the tests.
inline void InstallScriptedStates() {
  test::SetFlowStateCreator(1, MakeScripted<1>);
  test::SetFlowStateCreator(2, MakeScripted<2>);
  test::SetFlowStateCreator(3, MakeScripted<3>);
  test::SetFlowStateCreator(4, MakeScripted<4>);
  test::SetFlowStateCreator(5, MakeScripted<5>);
}

inline void RemoveScriptedStates() {
  // Goes over the whole id range, not just 1 to 5, so it also clears creators that a test set for
  // other ids. Null gives the id back to the class in its row.
  for (u32 id = kFirstFlowStateId; id <= kLastFlowStateId; ++id) test::SetFlowStateCreator(id, nullptr);
}

// Records frames as "Render" and keeps a mirror of the eight 2-D states.
class FakeRecorder : public IFrameRecorder {
 public:
  bool BeginFrame(u32, u32, f32, u32) override {
    // Logged before the result is returned, so a refused frame still shows up as "Render".
    Log("Render");
    return beginFrameResult;
  }
  void EndFrame(u32) override {}
  bool Begin2D() override { return true; }
  void End2D() override {}
  // Returns the state built up by the commands recorded so far, so a test can see whether saved
  // states were put back.
  void ReadRenderStates(S_SAVED_RENDER_STATES* out) override { *out = mirror; }
  void RecordStateCommand(u32 header) override {
    commands.push_back(header);
    // The low 16 bits name the command and the high 16 bits carry its value. Some values are
    // packed further: for kCmdAlphaFunc, 0x8005 gives function 5 and reference 0x80, and for
    // kCmdBlendEnable, 0x0100 gives 1.
    const u32 s = header >> 16;
    switch (header & 0xFFFF) {
      case kCmdDepthWrite: mirror.depthWrite = s; break;
      case kCmdDepthTest: mirror.depthTest = s; break;
      case kCmdDepthFunc: mirror.depthFunc = s & 7; break;
      case kCmdBlendEnable: mirror.blendEnable0 = s >> 8; break;
      case kCmdAlphaTest: mirror.alphaTest = s; break;
      case kCmdAlphaFunc:
        mirror.alphaFunc = s & 0xFF;
        mirror.alphaRef = s >> 8;
        break;
      case kCmdScissorEnable: mirror.scissorEnable = s; break;
      // Fails the test but lets it go on, with the mirror unchanged.
      default: ADD_FAILURE() << "unexpected command " << header;
    }
  }
  bool BeginRenderTargetWithDepth(FlowRenderTarget, u32 mask, u32, f32, u32) override {
    Log("BeginTarget:" + std::to_string(mask));
    return true;
  }
  void EndRenderTarget() override { Log("EndTarget"); }
  void SetTargetTexture(u32 stage, u32 slot, FlowRenderTarget) override {
    Log("Texture:" + std::to_string(stage) + "," + std::to_string(slot));
  }
  void Set2DVertexShaderOverride(void*) override {}
  void Set2DPixelShader(u32 variant) override { Log("PixelShader2D:" + std::to_string(variant)); }
  void SetPictureTexture(u32 stage, u32 slot, const orgl::S_TEXTURE_BINDING*) override {
    Log("Picture:" + std::to_string(stage) + "," + std::to_string(slot));
  }
  void DrawRect2D(f32 l, f32 t, f32 r, f32 b, f32, f32, f32, f32, u32 colour, f32 depth) override {
    // Keeps the edges of every rectangle, but the colour and depth of the last one only.
    rects.push_back({l, t, r, b});
    rectColour = colour;
    rectDepth = depth;
  }
  void UnbindAll() override { Log("UnbindAll"); }

  bool beginFrameResult = true;
  S_SAVED_RENDER_STATES mirror{};
  std::vector<u32> commands;
  std::vector<S_LETTERBOX> rects;
  u32 rectColour = 0;
  f32 rectDepth = 0;
};

class FakeEngine : public IEngineFrame {
 public:
  void EndEngineFrame() override { Log("Wait"); }
  void FlushGraphics() override { Log("Flush"); }
};

// A screen fade that reads black `fadeFrames` UI updates after a fade-out,
// and a loading indicator that sets the skip countdown as the real one does.
class FakeUi : public IFlowUiHooks {
 public:
  void Update(f32) override {
    // The counter falls only during a fade-out. With the default of 3 it goes 2, 1, 0 and the
    // third update reads black; 0 frames turns black on the first update.
    if (fadeState == kFadeOut && --framesLeft <= 0) fadeState = kFadeBlack;
  }
  void Draw2DResetState() override {}
  void Draw() override {}
  void FadeOut(f32 seconds) override {
    Log("FadeOut:" + std::to_string(seconds));
    fadeState = kFadeOut;
    framesLeft = fadeFrames;
  }
  void FadeIn(f32 seconds) override {
    Log("FadeIn:" + std::to_string(seconds));
    // Nothing here moves the state on to clear, so it reads as fading in until the next fade-out.
    fadeState = kFadeIn;
  }
  u32 GetFadeState() override { return fadeState; }
  bool HasLoadingIndicator() override { return hasIndicator; }
  void StepLoadingIndicator(f32) override {
    Log("IndicatorStep");
    // Writes to the real manager, so stepping the indicator changes the manager under test as well
    // as the log.
    g_FlowStateManager.SetSkipCountdown(2);
  }
  void RenderLoadingIndicator(u32 layer) override { Log("IndicatorDraw:" + std::to_string(layer)); }
  bool IsPopupPanelVisible() override { return popupVisible; }
  void StepPopupPanel(f32 factor) override { Log("PopupStep:" + std::to_string(factor)); }

  int fadeFrames = 3;
  int framesLeft = 0;
  u32 fadeState = kFadeClear;
  bool hasIndicator = true;
  bool popupVisible = false;
};

class FakeGameData : public IFlowGameData {
 public:
  // Raising and lowering must balance; after matching calls the level is back at 0.
  void RaiseResourceReleaseLevel() override { ++holdLevel; }
  void LowerResourceReleaseLevel() override { --holdLevel; }
  void ResourceManagerDraw2D() override {}
  void AddPlayTimeIfOn(u32 frameMode) override { playTime += frameMode; }
  bool GetGalleryEntry(u32 index, u16* kind, u16* parameter) override {
    // Uses find so that an unknown index adds no entry; the outputs are then left untouched.
    auto it = gallery.find(index);
    if (it == gallery.end()) return false;
    *kind = it->second.first;
    *parameter = it->second.second;
    return true;
  }
  int holdLevel = 0;
  u32 playTime = 0;
  std::map<u32, std::pair<u16, u16>> gallery;
};

// Manual clock, a system object, a heap for the flow block, the game's
// manager initialised, scripted states 1-5 and the fakes installed.
class FlowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first, so that everything below, the frame clock included, starts on the manual clock.
    plat::test::UseManualClock(true);
    system_ = orgl::CDX11System::Create(systemBlock_.data(), systemBlock_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
    heap_.Initialize(heapBlock_.data(), heapBlock_.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                     orgl::kHeapClassCount);
    // The manager is a global, so what an earlier test left in it must go before Init gives it
    // this test's heap.
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
    g_scripts.clear();
    InstallScriptedStates();
    // Clears every service first. Those not set below stay null, and a derived fixture has to add
    // its own after this call.
    g_FrameServices = {};
    g_FrameServices.recorder = &recorder_;
    g_FrameServices.engine = &engine_;
    g_FrameServices.ui = &ui_;
    g_FrameServices.gameData = &gameData_;
    // Drops whatever setup logged, so a test starts with an empty log.
    TakeLog();
  }
  void TearDown() override {
    // Must come first: the manager has to return its block while the heap is alive, and states are
    // destroyed while the fakes they may call are still installed.
    g_FlowStateManager.DestroyFlowStates();
    EXPECT_EQ(heap_.GetUsedSize(), 0u) << "the flow block was not given back";
    RemoveScriptedStates();
    g_FrameServices = {};
    g_scripts.clear();
    orgl::ReleaseResourceRef(system_);
    plat::test::UseManualClock(false);
  }

  // Runs the loop to its end; every test script quits.
  u32 Run() { return g_FlowStateManager.RunGameLoop(); }

  // Each block is 4 MiB. Both are declared before the system pointer and the heap that use them,
  // so they are destroyed after them.
  talv::testing::CTestBlock systemBlock_{4 << 20};
  talv::testing::CTestBlock heapBlock_{4 << 20};
  orgl::CDX11System* system_ = nullptr;
  orgl::CSafeMemoryAllocator heap_;
  FakeRecorder recorder_;
  FakeEngine engine_;
  FakeUi ui_;
  FakeGameData gameData_;
};

// Quits on the given update.
inline std::function<void(ScriptedState&, int)> QuitOnUpdate(int n) {
  // Counts from 0, so QuitOnUpdate(0) quits on the state's first update. If the state never gets
  // that far, this script does not end the loop.
  return [n](ScriptedState&, int update) {
    if (update == n) RequestQuit();
  };
}

}  // namespace flowtest
