#pragma once
// The campaign's road into a war: the battle-entry driver (flow state 50:
// the auto-save, a pending pre-battle event, the battle-entry sequence 51
// and the route its result asks for), the war entry (32: a stage-result
// event, then the field load) and the fade return (72).
#include "game/session/flow_state.h"

namespace story {
// The scene sequence's mode for a war entry's gallery entries at 92.
constexpr u32 kSceneSequenceWarIntro = 10;
// The last event with an event-seen game flag (258 + event).
constexpr u32 kLastIntroductionEvent = 48;
constexpr u32 kEventSeenFlagBase = 258;
}  // namespace story

class CBattleEntryDriverState final : public CFlowState {
 public:
  enum : u32 {
    kPhaseEvent = 0,
    kPhaseSequence = 1,
    kPhaseWarEntry = 2,
    kPhaseStoredSelection = 3,
    kPhaseTitle = 4,
    kPhaseBattle = 5,
    kPhaseAutoSave = 6,
    kResumeNone = 7,
  };

  bool Enter(u32 phase, u32 sequenceMode, u32 listOption, u32 skipEvents) override;
  void Update(f32 factor) override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool RaisesHoldCount() override { return true; }
  bool LowersHoldCount() override { return true; }

  u32 GetPhase() const { return m_phase; }
  u32 GetResumePhase() const { return m_resumePhase; }

 private:
  void RunPreBattleEvent();

  u32 m_phase = kPhaseSequence;
  u32 m_resumePhase = kResumeNone;
  u32 m_sequenceMode = 0;
  u32 m_listOption = 0;
  u32 m_skipEvents = 0;
};

class CWarEntryState final : public CFlowState {
 public:
  enum : u32 { kResumeNone = 2 };
  // The field load's menu state by game mode.
  static constexpr u32 kFieldMenuChosen = 40, kFieldMenuExploration = 42;

  bool Enter(u32 phase, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  u32 GetPhase() const { return m_phase; }

 private:
  u32 m_phase = 0;
  u32 m_resumePhase = kResumeNone;
};

// Fades in, then prepares a pop and restarts a fade-out every frame; the
// prepared pop waits for whoever applies flow requests once the screen is
// black. No request reaches it.
class CFadeReturnState final : public CFlowState {
 public:
  static constexpr f32 kFadeSeconds = 0.25f;

  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32, u32, u32, u32) override { return true; }
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
};
