#pragma once
// The road into a battle and out of it again, around the in-battle state:
//   14 CPreBattleState    offers a save (71), plays the scene sequence's
//                         pre-battle mode (33, 6) and changes to 15 with 16;
//   15 CBattleFrameState  loads the battle's common data, pushes 16, unloads
//                         the battle when 16 or 17 pops back and then routes
//                         the flow once by the sequence flags;
//   16 CBattleLoadState   loads the battle, runs its set-up steps 0-5 behind
//                         the loading indicator and changes itself into 17;
//   31 CPostBattleState   plays the post-battle mode (33, 7) and routes the
//                         flow to the title (6), the battle entry (50) or the
//                         story dispatch (54).
// The battle main object and everything around it are reached through
// g_FlowServices.battleRoad; without one 15 and 16 fail their Load (the
// game ends, as for any load that cannot be done).
#include "game/session/flow_state.h"

namespace battle_road {

constexpr u32 kSaveModePreBattle = 3;
constexpr u32 kSequenceModePreBattle = 6, kSequenceModePostBattle = 7;
constexpr u32 kNoGalleryEntry = 246;
constexpr u32 kNoBattleRequest = 246;
constexpr u32 kOnlineBattleError = 0x90000009;
constexpr u64 kOnlineBattleFlags = (1ull << 3) | (1ull << 4);
constexpr f32 kLoadFadeSeconds = 0.25f;
constexpr u32 kPromptMessage = 74, kPromptSe = 6, kConfirmSe = 1;
constexpr u32 kPromptLayer = 8, kLoadScreenLayer = 7;
constexpr u32 kStartButton = 0x800;

// The post-battle gallery entry of the sequence state (246: none): the
// in-battle state records a scene to play after the battle in it, the
// battle frame plays it and puts it back to none.
u32& PostBattleGalleryEntry();

}  // namespace battle_road

class CPreBattleState final : public CFlowState {
 public:
  static constexpr u32 kIdle = 3;

  // p1: 0 starts with the save offer, 1 skips it.
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  u32 GetStep() const { return m_step; }

 private:
  u32 m_step = kIdle;
  u32 m_nextStep = kIdle;
};

class CBattleFrameState final : public CFlowState {
 public:
  // Clears the screen fade at once and shows the loading indicator.
  CBattleFrameState();

  // p1: the state to push (16).
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  // The post-battle routing: runs only while 15 is on top, which is after
  // the state above it popped back.
  void Update(f32 factor) override;
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  // 16 or 17 popped back: the battle is unloaded.
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;
};

class CBattleLoadState final : public CFlowState {
 public:
  static constexpr u32 kStepCount = 6;

  // Resets the loading indicator and opens the load screen.
  CBattleLoadState();

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  // The set-up steps, at most one a frame.
  void Update(f32 factor) override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Draw2DWhileLoading() override;

  u32 GetStep() const { return m_step; }
  bool IsPromptShown() const { return m_promptShown != 0; }

 private:
  void RunStep();
  void SettleMusic();

  u32 m_step = 0;
  u32 m_promptShown = 0;
};

class CPostBattleState final : public CFlowState {
 public:
  static constexpr u32 kIdle = 2;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  u32 GetStep() const { return m_step; }

 private:
  // Step 1: where the flow goes after the battle's scenes.
  void RouteEpilogue();

  u32 m_step = 0;
  u32 m_nextStep = kIdle;
};
