#pragma once
// The bases of every flow state: CFlowState with the default of each hook,
// CSteppedFlowState for states that run numbered steps behind fades, and
// TTableSteppedFlowState for stepped states whose steps are a fixed table.
#include <array>
#include <cstddef>
#include <type_traits>

#include "platform/types.h"

class CMenuPromptBox;

// The per-frame update of a menu state's yes/no prompt box.
class IFlowPromptBox {
 public:
  virtual ~IFlowPromptBox() = default;
  virtual void Update(f32 factor) = 0;
};

// A UI prompt box as a flow state steps it (its StepBox); nothing while no
// box is attached.
class CMenuPromptBoxAdapter final : public IFlowPromptBox {
 public:
  explicit CMenuPromptBoxAdapter(CMenuPromptBox* box = nullptr) : m_box(box) {}
  void Attach(CMenuPromptBox* box) { m_box = box; }
  void Update(f32 factor) override;

 private:
  CMenuPromptBox* m_box;
};

// The number of players on screen (2 in split view) as the battle world
// counts them; 1 while no query is installed.
using PlayerCountQuery = u32 (*)();
void SetPlayerCountQuery(PlayerCountQuery query);
u32 GetFlowPlayerCount();

class CFlowState;

// The grey backdrop of a menu opened over another state: the game frame
// under a full-screen grey fill when `self` lies above the bottom of the
// stack with a state below it; in split view only when `splitToo`.
void DrawMenuBackdrop(const CFlowState* self, bool splitToo);

class CFlowState {
 public:
  CFlowState() = default;
  virtual ~CFlowState() = default;
  CFlowState(const CFlowState&) = delete;
  CFlowState& operator=(const CFlowState&) = delete;

  // States live in the flow allocator (AllocFlowState / FreeFlowState); a
  // full allocator makes `new` yield null without constructing.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* memory) noexcept;

  virtual bool Enter(u32 p1, u32 p2, u32 p3, u32 p4);
  virtual void Leave() {}
  virtual void Update(f32 /*factor*/) {}
  virtual void Draw() {}
  virtual void Draw2D() {}
  virtual bool NeedsAsyncLoad() { return false; }
  virtual bool ShowsLoadingScreen() { return true; }
  virtual bool RaisesHoldCount() { return false; }
  virtual bool LowersHoldCount() { return false; }
  virtual i32 LoadingScreenDelay() { return 0; }
  // Runs on the loader thread when NeedsAsyncLoad answers true.
  [[nodiscard]] virtual bool Load(u32 p1, u32 p2, u32 p3, u32 p4);
  // Loading hooks: the only calls the state gets while Load runs.
  virtual void UpdateWhileLoading(f32 factor);
  virtual void Draw2DWhileLoading();
  virtual void DrawWhileLoading() {}
  virtual bool Resume(u32 p1, u32 p2, u32 p3, u32 p4);
  virtual void Suspend() {}

 protected:
  u32 m_loadingFrames = 0;

 private:
  bool LoadingIndicatorDue();
};

class CSteppedFlowState : public CFlowState {
 public:
  static constexpr i32 kNoStep = 0x7FFFFFFF;
  static constexpr f32 kStepFadeInSeconds = 0.25f;

  void Update(f32 factor) override;
  void Draw() override { DrawStep(); }
  void Draw2D() override { Draw2DStep(); }

  virtual bool EnterStep() { return true; }  // the result is not used
  virtual void UpdateStep(f32 /*factor*/) {}
  virtual void Draw2DStep() {}
  virtual void DrawStep() {}
  virtual void LeaveStep() {}

  // Switches to `step` at the next update; with fade >= 0 only once a
  // fade-out of that many seconds has reached black.
  void RequestStep(i32 step, f32 fadeSeconds);
  // Applies the reserved flow request at the next update; with fade >= 0
  // only once a fade-out has reached black. Reserve the request first.
  void RequestExit(f32 fadeSeconds);

  i32 GetCurrentStep() const { return m_currentStep; }
  i32 GetNextStep() const { return m_nextStep; }

 protected:
  // False without an exit request; true while waiting for the fade or once
  // the reserved request was applied.
  bool ApplyExit();
  // Returns true while the step change waits for the fade.
  bool ApplyStepChange();

  // The Draw of menus stacked over another state: DrawStep, then, with one
  // player and a state below this one on the stack, the game frame under a
  // full-screen grey fill.
  void DrawBackdrop();
  // The Update of the in-field menus: while a goal menu's pop-up panel is up
  // only the panel steps; else the prompt box (when given), then a pending
  // exit or faded step change finishes first; a set online status flag pops
  // the state at once; otherwise UpdateStep.
  void UpdateInFieldMenu(f32 factor, bool goalMenu, IFlowPromptBox* prompt);

  u32 m_stateWord = 0;  // left to the derived state
  i32 m_currentStep = kNoStep;
  i32 m_nextStep = kNoStep;
  u32 m_stepWaitsForFade = 0;
  u32 m_exitRequested = 0;
  u32 m_exitWaitsForFade = 0;
};

// One step of a table state: its operations on entering, each frame, in the
// 2-D and 3-D draws and on leaving. An empty slot does nothing.
template <class TState>
struct FlowStepRecord {
  void (TState::*onEnter)() = nullptr;
  void (TState::*onUpdate)(f32 factor) = nullptr;
  void (TState::*onDraw2D)() = nullptr;
  void (TState::*onDraw)() = nullptr;
  void (TState::*onLeave)() = nullptr;
};

// A stepped state whose five step hooks dispatch into a table of N step
// records indexed by the current step; a step outside 0..N-1 does nothing.
// TState derives from it and hands its table to the constructor; the table
// never changes afterwards.
template <class TState, i32 N>
class TTableSteppedFlowState : public CSteppedFlowState {
  static_assert(N > 0, "a table state has at least one step");

 public:
  static constexpr i32 kStepCount = N;
  using Record = FlowStepRecord<TState>;
  using Steps = std::array<Record, static_cast<std::size_t>(N)>;

  // Step 0 is entered, without a fade, by the first update.
  bool Enter(u32, u32, u32, u32) override {
    RequestStep(0, -1.0f);
    return true;
  }

  bool EnterStep() final {
    Dispatch(&Record::onEnter);
    return true;
  }
  void UpdateStep(f32 factor) final { Dispatch(&Record::onUpdate, factor); }
  void Draw2DStep() final { Dispatch(&Record::onDraw2D); }
  void DrawStep() final { Dispatch(&Record::onDraw); }
  void LeaveStep() final { Dispatch(&Record::onLeave); }

 protected:
  explicit TTableSteppedFlowState(const Steps& steps) : m_steps(steps) {}

 private:
  template <class Slot, class... Args>
  void Dispatch(Slot Record::*slot, Args... args) {
    static_assert(std::is_base_of_v<TTableSteppedFlowState, TState>, "TState derives from its table base");
    if (m_currentStep < 0 || m_currentStep >= N) return;
    const Slot operation = m_steps[static_cast<std::size_t>(m_currentStep)].*slot;
    if (operation) (static_cast<TState*>(this)->*operation)(args...);
  }

  const Steps m_steps;
};
