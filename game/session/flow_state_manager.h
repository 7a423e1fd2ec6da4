#pragma once
// The game object of the main loop: the flow-state stack with its change,
// push and pop requests, the flow allocator, the loader thread, and the
// frame timing and pacing fields of the loop.
#include <atomic>

#include "game/session/flow_state.h"
#include "engine/core/memory.h"
#include "game/data/flow_state_ids.h"

class CThread;

// Request kinds, applied and prepared.
enum EFlowRequest : u32 { eFLOW_CHANGE = 0, eFLOW_PUSH = 1, eFLOW_POP = 2, eFLOW_NONE = 3 };

constexpr i32 kFlowStackSize = 10;
constexpr u64 kFlowBlockSize = 0x100000;
// Frame modes: 60 and 30 frames a second.
constexpr u32 kFrameMode60 = 1;
constexpr u32 kFrameMode30 = 2;
constexpr f32 kNominalStep60 = 1.0f / 60.0f;
constexpr f32 kNominalStep30 = 1.0f / 30.0f;
constexpr f32 kStepSnap = 0.0011920929f;  // a measured frame this close to nominal steps exactly nominal
constexpr f32 kMaxStepTime = 0.05f;
constexpr u32 kLoaderPriorityIndex = 2;
constexpr u64 kLoaderStackSize = 32768;

class CFlowStateManager;
namespace test {
// The stack depth the requests see, with state `belowId` under the top, for
// tests that drive one state by hand (a pop needs a state below).
void SetFlowStackDepth(i32 depth, u32 belowId = 6);
// The id of the state left last, as a pop's Resume reads it.
void SetFlowPreviousId(u32 id);
}  // namespace test

class CFlowStateManager {
 public:
  CFlowStateManager();
  ~CFlowStateManager();
  CFlowStateManager(const CFlowStateManager&) = delete;
  CFlowStateManager& operator=(const CFlowStateManager&) = delete;

  // InitFlowStateManager: boot state pending, the 1 MB flow block from
  // `heap` under the flow allocator. False when the block cannot be had.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* heap);
  // Deletes every stacked state and frees the flow block.
  void DestroyFlowStates();

  // ---- requests (each replaces the parameters) ----
  void ChangeFlowState(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
  // Ignored while a reserved request waits.
  void PushFlowState(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
  void PopFlowState(u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
  void ReserveChange(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
  void ReservePush(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
  void ReservePop(u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
  // Applies the reserved request. A pop of the bottom state, a push onto a
  // full stack or a change or push to "none" is refused and ends the game.
  void ApplyFlowStateRequest();
  void RequestQuit();
  // RequestQuit, with the reason kept and reported once.
  void RequestQuitWithError(const char* reason);

  // ---- loop entry points ----
  // Creates or resumes the pending state; false when none runs (after a
  // pending switch that failed, quit has been requested).
  bool SwitchFlowState();
  void UpdateFlowState(f32 factor);
  void DrawFlowState();
  void DrawFlowState2D();
  void EndFlowState(bool quit);

  // ---- main loop (game_loop.cpp) ----
  u32 RunGameLoop();
  void RenderFrame();
  void UpdateFrame();
  void UpdateFrameTiming();
  void WaitNextFrame();

  // ---- flow allocator ----
  void* AllocFlowState(u64 size);
  void FreeFlowState(void* memory);

  // ---- state ----
  CFlowState* GetCurrentState() const { return m_depth >= 0 ? m_states[m_depth] : nullptr; }
  // Stack entry `index` (0 the bottom); null for an empty or unknown entry.
  CFlowState* GetStateAt(i32 index) const {
    return index >= 0 && index < kFlowStackSize ? m_states[index] : nullptr;
  }
  u32 GetCurrentId() const { return m_currentId; }
  u32 GetPendingId() const { return m_pendingId; }
  u32 GetPreviousId() const { return m_previousId; }
  u32 GetRequestKind() const { return m_requestKind; }
  u32 GetPreparedKind() const { return m_preparedKind; }
  i32 GetDepth() const { return m_depth; }
  u32 GetParameter(u32 index) const { return index < 4 ? m_params[index] : 0; }
  bool IsLoading() const { return m_loaderThread != nullptr; }
  // Set when Load has returned (tests wait for the main thread to block on it).
  plat::HANDLE GetLoadDoneEvent() const { return m_loadDone; }

  // ---- timing and loop fields ----
  bool IsQuitRequested() const { return m_quitFlag != 0; }
  const char* GetQuitReason() const { return m_quitReason; }
  f32 GetStepTime() const { return m_stepTime; }
  f32 GetRealFrameTime() const { return m_realFrameTime; }
  f32 GetFrameFactor() const { return m_stepTime * 60.0f; }
  f32 GetNominalStep() const { return m_frameMode == kFrameMode30 ? kNominalStep30 : kNominalStep60; }
  u32 GetFrameMode() const { return m_frameMode; }
  void SetFrameMode(u32 mode) { m_frameMode = mode; }
  i32 GetFrameModeChangeWord() const { return m_frameModeChange; }
  void SetFrameModeChangeWord(i32 word) { m_frameModeChange = word; }
  // The scene states (34, 35, 36) run at 30 frames a second: the mode they
  // find goes to the change word unless it is already 30 (then the word is
  // left alone), and their Leave puts back what the word holds.
  void HoldSceneFrameMode();
  void RestoreSceneFrameMode();
  u32 GetVsyncOn() const { return m_vsyncOn; }
  void SetVsyncOn(u32 on) { m_vsyncOn = on; }
  i32 GetVsyncChangeWord() const { return m_vsyncChange; }
  void SetVsyncChangeWord(i32 word) { m_vsyncChange = word; }
  u32 GetClearColour() const { return m_clearColour; }
  void SetClearColour(u32 colour) { m_clearColour = colour; }
  u32 GetClearMask() const { return m_clearMask; }
  void SetClearMask(u32 mask) { m_clearMask = mask; }
  u32 GetSkipCountdown() const { return m_skipCountdown; }
  // The loading indicator sets 2 on each of its updates.
  void SetSkipCountdown(u32 frames) { m_skipCountdown = frames; }
  // Measures the next frame time from now (InitGame).
  void ResetFrameClock();

 private:
  friend void ::test::SetFlowStackDepth(i32 depth, u32 belowId);
  friend void ::test::SetFlowPreviousId(u32 id);
  static u32 LoaderThreadEntry(CThread* thread, void* self);
  void SetRequest(u32 kind, u32 id, u32 p1, u32 p2, u32 p3, u32 p4);
  void DeleteState(i32 depth);
  void FinishLoaderThread();

  u32 m_currentId = eSTATE_NONE;
  u32 m_pendingId = eSTATE_NONE;
  u32 m_previousId = eSTATE_NONE;
  u32 m_requestKind = eFLOW_NONE;
  u32 m_preparedKind = eFLOW_NONE;
  CFlowState* m_states[kFlowStackSize] = {};
  i32 m_depth = 0;
  u32 m_stackedIds[kFlowStackSize];
  u32 m_params[4] = {};
  orgl::CSafeMemoryAllocator m_flowAllocator;
  orgl::IMemoryAllocator* m_heap = nullptr;  // where the flow block came from
  void* m_flowBlock = nullptr;
  CThread* m_loaderThread = nullptr;
  plat::HANDLE m_loadDone = nullptr;  // manual-reset; set when Load has returned
  u32 m_loadParams[4] = {};
  u32 m_loadFailed = 0;
  const char* m_quitReason = nullptr;

  u32 m_clearColour = 0;
  u64 m_lastUpdateCounter = 0;
  f32 m_stepTime = kNominalStep60;
  f32 m_realFrameTime = kNominalStep60;
  u32 m_exitCode = 0;
  std::atomic<u32> m_quitFlag = 0;  // the archive manager's reads ask it from their threads
  u32 m_frameMode = kFrameMode60;
  i32 m_frameModeChange = -1;
  u32 m_vsyncOn = 0;
  i32 m_vsyncChange = -1;
  u32 m_clearMask = 63;
  u64 m_lastPacingCounter = 0;
  u32 m_skipCountdown = 0;
};

extern CFlowStateManager g_FlowStateManager;

// The requests on the game's manager, as the flow states make them.
void ChangeFlowState(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
void PushFlowState(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
void PopFlowState(u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
void ReserveChange(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
void ReservePush(u32 id, u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
void ReservePop(u32 p1 = 0, u32 p2 = 0, u32 p3 = 0, u32 p4 = 0);
void ApplyFlowStateRequest();
void RequestQuit();
// The frame mode every part reads: 1 = 60, 2 = 30 frames a second.
u32 GetFrameMode();

// Pushes the scene state of gallery row `index`: kind 0 -> 34 with
// (parameter, arg), kind 1 -> 35, kind 2 -> 70 with (parameter, arg),
// kind 5 -> 37; any other kind (or no such row) pushes nothing.
void PushEventEntry(u32 index, u32 arg);
// Whether the online session reports bit 1 of its status word.
bool IsOnlineStatusFlagSet();

// Prints the archive entry damage noted since the current start-up step or
// flow state began, once, as "talvaren: <archive> entry <n> (file <id>)
// <what was wrong>"; nothing when none was noted. Every failure that ends
// the game reports it just before its own line.
void ReportLinkDataDamage();

namespace test {
// Called with the id and p1 of every state a change or push creates, and at
// the start of every flow update (null: none); main thread.
using FlowSwitchObserver = void (*)(u32 id, u32 p1);
using FlowFrameObserver = void (*)();
void SetFlowSwitchObserver(FlowSwitchObserver observer);
void SetFlowFrameObserver(FlowFrameObserver observer);
// Every frame steps the nominal time, whatever the counter says: under a
// manual clock other threads' sleeps move the counter, and a run whose
// pictures must repeat cannot have its animations follow them. Each frame
// also waits for the running background read, so loads end on fixed frames.
void UseNominalFrameSteps(bool nominal);
// Puts the game's manager back to its constructed state (after
// DestroyFlowStates).
void ResetFlowStateManager();
}  // namespace test
