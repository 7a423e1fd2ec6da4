#pragma once
// The bases of every flow state: CFlowState with the default of each hook,
// and CSteppedFlowState for states that run numbered steps behind fades.
#include <cstddef>

#include "platform/types.h"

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

  u32 m_stateWord = 0;  // left to the derived state
  i32 m_currentStep = kNoStep;
  i32 m_nextStep = kNoStep;
  u32 m_stepWaitsForFade = 0;
  u32 m_exitRequested = 0;
  u32 m_exitWaitsForFade = 0;
};
