#pragma once
// The stage-result state of a chosen stage (chapter and war of the war table,
// the chosen characters) and, after its battle, the four grading criteria,
// the grade, its points reward and the item rewards. Also what the stage
// menus and the results flow do with it: grading, recording a clear in the
// war progress records, the chapter's periods and weather, the battle start
// of the chosen war and the collection of rewards into the reward points.
// One 112-byte record of the save block.
#include "game/data/campaign_services.h"
#include "platform/types.h"

struct S_WAR_RECORD;

constexpr u32 kStageResultSize = 112;
constexpr u32 kStageCriteria = 4;
constexpr u32 kStageItemRewards = 4;
constexpr u32 kStageCharacters = 4;
constexpr u32 kStageGradeNone = 5;  // also the class of a slot without a criterion
constexpr u32 kStageGradeCount = 5;
constexpr u32 kStageRewardPointsCap = 6000;

// flags
constexpr u64 kStageFlagHandedOver = 1u << 0;  // set by the battle-entry flow
constexpr u64 kStageFlagGameMode2 = 1u << 1;   // played in game mode 2 (else 1)
constexpr u64 kStageFlagMenuChoice = 1u << 2;  // a choice of the stage menu

struct SStageCriterion {
  u32 value;
  u32 value2;
  u32 grade;  // the class 0-4 (lower is better); 5: none
};

// In the order the save block stores it.
struct SStageResultState {
  u64 flags;
  u32 entryStep;  // 2 once the battle-entry flow handed over a stage
  i32 chapter;    // chapter list 0-12; -1 none
  i32 war;        // 0-61; -1 none
  u32 characters[kStageCharacters];  // 70: none
  u32 reserved;
  u32 grade;  // 0-4 (0 best); 5 not graded
  SStageCriterion criteria[kStageCriteria];
  u32 gradeReward;
  u32 itemRewards[kStageItemRewards];
};
static_assert(sizeof(SStageResultState) == kStageResultSize);

SStageResultState& GetStageResultState();

// Everything back to none; `entryStep` is kept.
void ResetStageResultState();
// The criteria, grade and rewards only.
void ResetStageCriteria();
// Reads the record from a save block: 112, or 0 (state unchanged) when
// `size` is shorter. Out-of-range values read as none: grades and classes
// above 5 as 5, a chapter outside 0-12 and a war outside 0-61 as -1.
[[nodiscard]] u32 LoadStageResultState(const u8* block, u64 size);
// 112, or 0 when `size` cannot hold the record.
[[nodiscard]] u32 SaveStageResultState(u8* block, u64 size);

// The war record of `war`; war record 0 while `war` is none. Null without
// the war table.
const S_WAR_RECORD* GetCurrentWarRecord();
// Whether the chosen war's record names a result scene: one of its four
// result-scene gallery entries (u16 at 100-106) is a gallery index. False
// while no war is chosen.
[[nodiscard]] bool HasStageResultEvent();
// The chapter list the menus show; its wars' weather and periods follow.
void SelectChapter(i32 chapter);
// Grades the battle just finished: each slot's criterion, the grade, its
// points reward and the item rewards. Answers the grade.
u32 RateStageResult();
// The kind of criterion slot k of the chosen war's record (0-7); 65535 for
// no criterion, no war or k past the slots.
u32 GetStageCriterionKind(u32 k);
// After a won battle (result 0 or 1): the war's clear, the campaign's
// completion, the period of the clear and the best grade.
void RecordStageClear();
// Prepares the battle of `war` with the chosen characters; false when the
// battle cannot be prepared (no war chosen, or the preparation failed).
[[nodiscard]] bool StartStageBattle();
[[nodiscard]] bool IsCurrentWarOpen();
// Adds the reward to the reward points (at most 6,000) and clears it.
void CollectItemReward(u32 k);
void CollectGradeReward();
// Whether the chosen war's item reward k is scaled by the battle's percentage.
bool IsStageRewardBoosted(u32 k);
// Each open war of the chosen chapter takes its scenario's weather.
void UpdateChapterWeather();
// Each open war of the chosen chapter takes its period of day: its
// scenario's, or one inherited along its chain of earlier wars.
void UpdateChapterPeriods();

// The save block's tail part over this state (the composition root hands it
// to g_CampaignServices.stageResult); its stage index is `war`.
IStageResultState* GetStageResultSavePart();
