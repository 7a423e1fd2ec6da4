#pragma once
// What the battle result screen reads of a finished battle and asks the
// battle rules to add: the entry `battleResults` of g_MenuServices, filled
// by the composition root over the stage-result state. Main thread only.
#include "platform/types.h"

class CCharaGrowth;  // game/data/roster_data.h

// One skill the battle obtained: its id (below 30 on the gain page) and level.
struct SMenuObtainedSkill {
  u32 skill = 0;
  u32 level = 0;
};

// One grading criterion row: its kind (0-7; 65535 no criterion), the two
// values the kind formats and the rank letter (0-4; above 4 none).
struct SMenuGradeRow {
  u16 kind = 65535;
  u32 value = 0;
  u32 value2 = 0;
  u32 rank = 5;
};

struct SMenuGradeResult {
  static constexpr u16 kNoCriterion = 65535;
  SMenuGradeRow rows[4];
  u32 grade = 5;  // 0 best; above 4 no letter
  u32 bonus = 0;
};

// One slot of the battle's mission tables. Values are as the battle left
// them; the pages bound them (numbers below 15, states 1-6, kinds 0-1,
// characters below 69) and read the texts only inside their bytes.
struct SMenuMission {
  static constexpr u32 kTitleBytes = 64, kDescriptionBytes = 384, kCharaWords = 6;
  u32 number = 0;
  u32 state = 0;  // 1 accomplished, 2 failed, 3 and 4 marked by events, 5 not shown, 6 hidden
  u8 kind = 0;    // 0 ordinary, 1 special
  i32 listingClass = 0;  // 3 and -1 are listed
  u32 charaKind = 0;     // 1 or 2
  u32 charas[kCharaWords] = {};
  char title[kTitleBytes] = {};
  char description[kDescriptionBytes] = {};
};

struct SMenuMissionTables {
  static constexpr u32 kSlots = 15;
  u32 count = 0;  // the stage's mission count
  SMenuMission slots[kSlots];
};

class IMenuBattleResults {
 public:
  virtual ~IMenuBattleResults() = default;
  // Missions of the current scenario (0: no mission page).
  virtual u32 ScenarioMissionCount() = 0;
  // The battle obtained skills: its obtained-skill count or extra-skill byte is above 0.
  virtual bool ObtainedSkills() = 0;
  // Some material count rose between the battle's start and its end.
  virtual bool MaterialGained() = 0;
  // The stage's criteria (kinds from its war record) and its grade, as rated.
  virtual SMenuGradeResult GradeResult() = 0;
  // The grade bonus into the reward total (capped at 6000), once.
  virtual void AddGradeBonus() = 0;
  // Counts a best grade (grade 0) of `stage` towards the achievements.
  virtual void CountBestGradeAchievements(i32 /*stage*/, u32 /*grade*/) = 0;
  // The reward total the header shows.
  virtual u32 RewardTotal() = 0;
  // The mission tables of the battle (count 0: none).
  virtual void MissionTables(SMenuMissionTables& out) = 0;
  // Whether reward slot k's value was scaled by the battle's percentage.
  virtual bool RewardBoosted(u32 /*slot*/) = 0;
  // Adds reward slot k's value to the reward total (capped at 6000) and clears it.
  virtual void AddStageReward(u32 /*slot*/) = 0;
  // The character of player slot 0 or 1 (70 or more: none).
  virtual u32 PlayerCharacter(u32 /*slot*/) = 0;

  // ---- growth, skills and gains
  static constexpr u32 kObtainedSkills = 16;
  static constexpr u32 kPartyPositions = 4;
  // The battle's growth record of party position 0-3; false: none.
  virtual bool GrowthRecord(u32 /*position*/, CCharaGrowth& /*out*/) = 0;
  // The roster's record of `chara` as it was before the battle's gains were
  // written; false: the roster's own record is read.
  virtual bool RosterRecordBefore(u32 /*chara*/, CCharaGrowth& /*out*/) = 0;
  // The obtained-skill list into `out`: its count as the battle kept it
  // (readers cut it at 16).
  virtual u32 ObtainedSkillList(SMenuObtainedSkill (&/*out*/)[kObtainedSkills]) = 0;
  // Game mode 3's extra skill (the extra-skill byte above 0): the current
  // entry's skill with its default level; false: none.
  virtual bool ExtraSkill(SMenuObtainedSkill& /*out*/) = 0;
  // The battle's money gain and what skills that brought nothing new paid.
  virtual u32 MoneyGain() = 0;
  virtual u32 SkillCompensation() = 0;

  // ---- exploration results
  // The level goal `goal` of goal row `row` had when the battle began (the
  // battle-start copy of the progress data); -1 without a copy.
  virtual i32 StartGoalLevel(u32 /*row*/, u32 /*goal*/) = 0;
  // The battle result code (8 undecided); codes 2-4 show the exploration
  // result screen's first page only.
  virtual u32 ResultCode() = 0;
};
