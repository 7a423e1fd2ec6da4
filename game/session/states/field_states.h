#pragma once
// The road into an exploration and out of it again, around the in-field
// state 46:
//   39 CFieldLoadState      loads the field, pushes the preparation menu (40
//                           or 42) or the field reload (44), stays under the
//                           field and, once everything above it popped,
//                           routes the flow to the result screens (48, 49),
//                           the battle-entry driver (50) or the title (6);
//   45 CFieldEntryState     replaces the decided menu and runs the entry
//                           steps 0-7 behind the load screen, then changes
//                           to 46;
//   44 CFieldReloadState    reloads the field's contents, shows the field
//                           menu root once and changes to 46;
//   47 CBackgroundWaitState waits for the background reads, then changes to
//                           the state it was given (34, 36 or 70).
// The field is reached through g_FlowServices.fieldRoad, the set-up, load
// queue and load screen through g_FlowServices.battleRoad. Without a field
// road the load counts as abandoned and 39 goes back to the title.
#include "game/session/flow_state.h"

class CFieldPauseMenu;

namespace field_road {

constexpr u32 kGameModeWar = 1, kGameModeWarSecond = 2, kGameModeGoal = 3;
constexpr u32 kResultToTitle = 5;
constexpr u32 kLastWar = 12;
constexpr u32 kOnlineError = 0x90000009;
constexpr u32 kFieldMusic = 122, kPreparationMusic = 123;
constexpr f32 kFadeSeconds = 0.25f;
constexpr u32 kIndicatorLayer = 13, kLoadScreenLayer = 7, kCaptionLayer = 8, kRootLayer = 7;
constexpr u32 kCaptionMessage = 74, kPromptSe = 6, kConfirmSe = 1;
constexpr u32 kStartButton = 0x800;
constexpr u32 kEntryFreeWarBit = 1;  // battle-entry flag bit: a war entry of the second kind

}  // namespace field_road

class CFieldLoadState final : public CFlowState {
 public:
  // Clears the screen fade at once and shows the loading indicator.
  CFieldLoadState();

  // p1: the state to push (40, 42 or 44).
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  // The routing: runs only while 39 is on top, after what it pushed popped.
  void Update(f32 factor) override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  // The field is unloaded as a background job.
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

 private:
  void RouteAfterField();
  void RouteGivenUp();
};

class CFieldEntryState final : public CFlowState {
 public:
  static constexpr u32 kLastStep = 7;

  // Shows the loading indicator at 0 and opens the load screen.
  CFieldEntryState();

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  // The entry steps, at most one a frame.
  void Update(f32 factor) override;
  void Draw2D() override;

  u32 GetStep() const { return m_step; }
  bool IsCaptionShown() const { return m_captionShown != 0; }

 private:
  void RunStep(f32 factor);

  u32 m_step = 0;
  u32 m_captionShown = 0;
};

class CFieldReloadState final : public TTableSteppedFlowState<CFieldReloadState, 1> {
 public:
  CFieldReloadState();
  ~CFieldReloadState() override;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override { UpdateInFieldMenu(factor, false, nullptr); }
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;

  CFieldPauseMenu* GetRoot() const { return m_root; }

 private:
  void Release();
  void EnterRoot();
  void UpdateRoot(f32 factor);
  void DrawRoot();

  static const Steps kSteps;

  CFieldPauseMenu* m_root = nullptr;
  u32 m_soundPaused = 0;
};

class CBackgroundWaitState final : public CFlowState {
 public:
  // Shows the loading indicator.
  CBackgroundWaitState();

  // p1: the state to change to; p2-p4: its first three parameters.
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  void Draw2D() override;

 private:
  u32 m_target[4] = {};
};
