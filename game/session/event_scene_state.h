#pragma once
// Flow state 34 (CEventSceneState): one story event on the event scene,
// loaded on the loader thread and run at 30 frames a second. The road
// through the scene is the event subsystem's (g_FlowServices).
#include "game/session/flow_state.h"

class CEventSceneState final : public CFlowState {
 public:
  bool Enter(u32 event, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  bool RaisesHoldCount() override { return true; }
  bool LowersHoldCount() override { return true; }
  [[nodiscard]] bool Load(u32 event, u32 p2, u32 p3, u32 p4) override;

 private:
  u32 m_previousState = 0;
};

// Flow state 35 (CEventPlayerState): one talk on the talk scene, loaded on
// the loader thread and run at 30 frames a second; the road through the
// scene is the event subsystem's talk driver (g_FlowServices). Without it
// the state pops at once.
class CEventPlayerState final : public CFlowState {
 public:
  bool Enter(u32 talk, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  bool RaisesHoldCount() override { return true; }
  bool LowersHoldCount() override { return true; }
  [[nodiscard]] bool Load(u32 talk, u32 p2, u32 p3, u32 p4) override;

 private:
  u32 m_previousState = 0;
};
