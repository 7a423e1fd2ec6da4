/*
 * Passes a stage's transition calls on to whichever battle world exists at the time of the call,
 * and only tallies its countdown requests, all through one shared object.
 */
#include "game/session/adapters/stage_world.h"

#include "game/battle/state/battle_state.h"
#include "game/stage/stage_timeline_target.h"

namespace {

class CStageWorldAdapter final : public IStageWorldTarget {
 public:
  void SetListCountdown(bool on) override {
    ++m_countdowns.requests;
    m_countdowns.on = on;
  }
  void StartTransition(u32 a, u32 b, u32 c) override {
    // Without a battle world the start is dropped, not kept for a later one.
    if (g_pBattleWorld) g_pBattleWorld->m_transition.Start(a, b, c);
  }
  void SetTransitionVectors(u32 group, const orgl::S_FLOAT_VECTOR4 (&vectors)[4]) override {
    if (g_pBattleWorld) g_pBattleWorld->m_transition.SetVectors(group, vectors);
  }

  adapters::SStageWorldCountdowns m_countdowns;
};

CStageWorldAdapter g_stageWorld;

}  // namespace

namespace adapters {

IStageWorldTarget* StageWorld() { return &g_stageWorld; }
// Hands out a copy, so later requests show only when asked again.
SStageWorldCountdowns StageWorldCountdowns() { return g_stageWorld.m_countdowns; }

}  // namespace adapters
