#pragma once
// What the exploration result states 48 and 49 call beside the battle and
// field roads: the six UI groups of the result screen, the result root and
// the two text boxes, the exploration's commits in the battle rules and the
// campaign data. Filled by the composition root into
// g_FlowServices.explorationResult; without one the states' Load fails
// naming the screen.
#include "platform/types.h"

class IExplorationResultHost {
 public:
  // Which screen a call is for.
  enum : u32 { kScreenExploration = 48, kScreenGoal = 49 };
  // The progress notice byte's bits.
  static constexpr u8 kNoticeAllWarsDue = 4, kNoticeAllWarsBlocked = 8, kNoticeAllWarsShown = 16;

  virtual ~IExplorationResultHost() = default;

  // ---- the UI groups (Load on the loader thread, the check at Enter)
  // Starts the six groups for `mode` (1 or 3); false when one cannot start.
  [[nodiscard]] virtual bool LoadGroups(u32 mode) = 0;
  // Finishes the six groups; false when one failed.
  [[nodiscard]] virtual bool PollGroups() = 0;
  virtual void UnloadGroups() = 0;

  // ---- the root and the boxes
  // The prompt box, the message box (screen 48 only) and the screen's root;
  // false when one cannot be made.
  [[nodiscard]] virtual bool CreateScreen(u32 screen) = 0;
  // Destroys whatever CreateScreen made.
  virtual void DestroyScreen() = 0;
  // 48: SetUp(war, war entry, first clear, valid); 49: SetUp(goal row, -1,
  // valid). Then the root opens with 0.
  virtual void OpenRoot(u32 firstClear, u32 valid) = 0;
  // Steps the root; 1 once it closed.
  virtual u32 StepRoot(f32 factor) = 0;
  virtual void DrawRoot(u32 layer) = 0;
  virtual void UpdateBoxes(f32 factor) = 0;
  virtual void DrawBoxes(u32 layer) = 0;
  // The message box shows notice `kind` (the all-wars notice: 0).
  virtual void OpenNotice(u32 kind) = 0;
  // The message box is answered or closed (or none is open).
  virtual bool IsNoticeDone() = 0;
  // The prompt box asks the save question; the answer (0 save, 1 not) once
  // given, the prompt closed, -1 while it waits.
  virtual void OpenSaveQuestion() = 0;
  virtual i32 TakeSaveAnswer() = 0;

  // ---- the battle's view of the result
  // Flag bit value 64 of byte 108 of the current war entry's record.
  virtual bool IsSpecialWarRecord() = 0;
  virtual bool HasStageResultEvent() = 0;
  // The current war entry (0-61) and the war entry of the current scenario.
  virtual u32 GetCurrentWarEntry() = 0;
  virtual u32 GetScenarioWarEntry() = 0;
  // The goal exploration's row and sub-row.
  virtual u32 GetGoalSubRow() = 0;
  virtual bool IsAchievementLockedChapter() = 0;
  virtual void UnlockAchievement(u32 id) = 0;

  // ---- the commits
  virtual void RateStageResult() = 0;
  virtual void TallyExplorationFinds() = 0;
  virtual void GrantPartyWeaponFlags() = 0;
  // The mission list's game flags (exploration_result::CollectMissionFlags).
  virtual void SetMissionFlags() = 0;
  // The war records' first-clear bookkeeping
  // (exploration_result::ApplyFirstClear); true on a first clear.
  virtual bool ApplyFirstClear() = 0;
  virtual void CommitExplorationGains() = 0;
  virtual void CommitWarTallies() = 0;
  // Roster flag bit value 0x20 for the current war entry's characters below 70.
  virtual void MarkWarEntryCharacters() = 0;
  virtual void CommitPartyRecords() = 0;
  // CRosterData::UpdateJoinFlags for the current war entry's characters.
  virtual void UpdateJoinFlags() = 0;
  virtual void ClearNewFlags() = 0;
  // exploration_result::RefreshFieldPoints over the field-point table.
  virtual void RefreshFieldPoints() = 0;
  virtual void CommitWarResult() = 0;
  virtual void RefreshRosterNoticeFlags() = 0;
  virtual u8 GetProgressNotice() = 0;
  virtual void SetProgressNoticeBits(u8 bits) = 0;
};
