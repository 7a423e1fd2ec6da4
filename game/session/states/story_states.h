#pragma once
// The story's routing between battles: the story dispatcher (flow state 54)
// advances the story step, has its scenes played by the story-scenes state
// (53) and then routes to the pre-battle state (14), the battle-entry
// driver (50) or the ending (5).
#include "game/session/flow_state.h"

namespace story {
// The highest war number and selection parameter taken from saved data.
constexpr u32 kWarLast = 12;
constexpr u32 kParameterLast = 68;
}  // namespace story

class CStoryDispatchState final : public CFlowState {
 public:
  static constexpr u32 kNone = 0xFFFFFFFFu;
  static constexpr u32 kPendingNone = 4;

  bool Enter(u32 skipSave, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;

  bool IsTargetSet() const { return m_targetSet != 0; }
  bool WasStepPlayed() const { return m_stepPlayed != 0; }
  u32 GetKind() const { return m_kind; }
  u32 GetValue() const { return m_value; }

 private:
  void PlayStep();
  void RouteTarget();
  void RoutePending();
  // The current sequence of a chapter: its unlock value and parameter, then
  // the battle prepared for it and the change to 14.
  void EnterChapter(u32 category, u32 parameter, bool compareChapterBytes);
  void EnterWar(u32 war, u32 p2, u32 p3, u32 p4);

  u32 m_targetSet = 0;
  u32 m_stepPlayed = 0;
  u32 m_kind = kNone;
  u32 m_value = kNone;
  u32 m_skipSave = 0;
};

// Plays the current story step's up to four scene entries one after the
// other (each pushes its scene state), then pops.
class CStoryScenesState final : public CFlowState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;

  i32 GetNextEntry() const { return m_nextEntry; }

 private:
  i32 m_nextEntry = 0;
};
