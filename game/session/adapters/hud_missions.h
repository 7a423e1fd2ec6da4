#pragma once
// The battle HUD's mission panel reads its missions from the battle event
// system's objective table: the 22 objectives are the panel's 22 missions.
#include "game/battle/rules/objective_table.h"
#include "game/hud/hud_mission_panel.h"

namespace adapters {

// The panel's view of one objective. The record's lists are the
// objective's own, in order: display officers and stage points, the
// officer list, the large and small stage point lists (the panel's "map
// troops" and "further troops", each read through its own point lookup)
// and the two cell lists. The tail follows the objective record too: a
// decided objective (success or failure bit) shows its result byte (the
// reward kind) as its stamp; one with an owner timer (value B set) blinks
// its warning over its own event timer; the time limit is the linked timer.
[[nodiscard]] SHudMissionRecord MissionRecordOf(const CObjectiveTable* table, u32 objective);

class CHudMissions final : public IHudMissionSource {
 public:
  using TableSource = CObjectiveTable* (*)();
  // `table`: where the objectives are read (the battle event system's).
  explicit CHudMissions(TableSource table);

  const SHudMissionRecord* GetMission(u32 index) override;
  i32 GetProgress(u32 index, bool briefingTime) override;
  u32 GetCounterVariant(u32 index) override;
  bool HasTimeLimit(u32 index) override;
  f32 GetTimeLimit(u32 index, bool briefingTime) override;
  // The event HUD state's timer `slot` while it runs; -1 otherwise.
  f32 GetWarningTime(u32 slot) override;
  // The panel draws its own target rows; nothing else shows targets.
  void SetTargets(const u8*, u8, u32) override {}
  void UpdateTargets(f32) override {}
  void DrawTargets(u32) override {}
  // A running objective that applies to the force: its first display
  // officer in battle (that officer's troop), else its first cell's centre.
  bool ResolveForceGoal(u32 index, u32 force, f32* x, f32* z) override;
  i64 RealSecondsSince(const Stopwatch& watch) override;
  // The battle state's mission-list flag is a resumed battle: its running
  // objectives are listed again, each under its objective text.
  bool HasMissionList() override;
  const char* GetMissionName(u32 index) override;

 private:
  TableSource m_table;
  // One view per objective, so that a record handed out stays as it was
  // while the panel reads another.
  SHudMissionRecord m_records[kObjectiveCount];
  char m_name[512] = {};  // the last name asked for
};

// The event system's: the one the battle HUD is made with.
[[nodiscard]] CHudMissions* BattleHudMissions();

}  // namespace adapters
