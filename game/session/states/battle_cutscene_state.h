#pragma once
// Flow state 36: an in-engine cutscene inside the running battle, over the
// cutscene driver of g_FlowServices.battleCutscene. Enter starts the
// player's header on a black screen (the driver's Load, on the main thread
// since it lends the battle's view) and switches to 30 frames a second with a
// quarter-second fade-in; each update pops when the online session reports
// its status flag, kicks the loads, steps the battle world's cameras,
// models and characters, then the driver (skip, run, queued cutscenes
// chained in the same update); the update after the last one finished pops.
// The world's own characters are hidden while it runs, the battle's map
// suspended, the effect layers paused and the listener follows the
// cutscene's camera. Leave restores the frame mode, the battle's view, the
// map and the characters. Without a driver the state pops on its first
// update.
#include "game/session/flow_state.h"

class CCutsceneDriver;

class CBattleCutsceneState final : public CFlowState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  // The loader thread has nothing to do: the driver's start lends the
  // battle's view and stops its sounds, which belong to the main thread, so
  // Enter makes it.
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32, u32, u32, u32) override { return true; }

  bool IsRunning() const { return m_running != 0; }
  bool IsFinished() const { return m_finished != 0; }

 private:
  CCutsceneDriver* m_driver = nullptr;
  u32 m_running = 0;
  u32 m_finished = 0;
  u32 m_worldHidden = 0;
  u32 m_sceneBegun = 0;
};
