#pragma once
// Flow state 33: plays up to four gallery entries one after the other. It
// collects them from a war entry record (modes 0, 3 and 10) or a goal row
// (mode 9), pushes each entry's scene state and goes on when that state pops
// back; it pops itself when nothing is left. Every other mode (the battle
// road's 6 and 7 among them) collects nothing and pops at once. An entry
// whose scene state this build lacks is passed over as already played.
#include "game/session/flow_state.h"

class CSceneSequenceState final : public CFlowState {
 public:
  static constexpr u32 kListSize = 4;
  static constexpr u16 kNone = 0xFFFF;
  static constexpr u32 kNoMode = 13;
  static constexpr u32 kLastWar = 61, kLastGoalRow = 42;
  static constexpr u32 kGalleryEntries = 246;
  // Event 25 ended without a skip is followed by entry 244.
  static constexpr u32 kFollowedEvent = 25, kFollowUpEntry = 244;

  enum : u32 { kStart = 0, kPushPending = 1, kPushed = 2 };

  struct SEntry {
    u16 kind;
    u16 index;
  };

  // p1 the mode, p2 the war or goal row.
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  bool IsDone() const { return m_done != 0; }
  u32 GetPhase() const { return m_phase; }
  u16 GetCurrentEntry() const { return m_currentEntry; }
  u16 GetPlayed() const { return m_played; }
  const SEntry& GetListEntry(u32 n) const { return m_list[n < kListSize ? n : 0]; }

 private:
  void Append(u16 index);
  // The first usable list entry from `position` on becomes current; done
  // when there is none.
  void SelectFrom(u32 position);
  // The current entry counts as played and the next one becomes current.
  void Advance();
  enum class EPush { kPushed, kNothing, kAbsent };
  // Pushes the state of gallery entry `index`: kNothing for an entry that
  // plays nothing, kAbsent when the build lacks its state.
  EPush PushEntry(u16 index, u32 arg);

  u32 m_phase = kStart;
  u32 m_mode = kNoMode;
  u16 m_position = 0;
  u16 m_currentKind = kNone;
  u16 m_currentEntry = kNone;
  SEntry m_list[kListSize] = {{kNone, kNone}, {kNone, kNone}, {kNone, kNone}, {kNone, kNone}};
  u16 m_played = 0;
  u32 m_done = 0;
};
