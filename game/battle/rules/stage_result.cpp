/*
 * Grades a finished battle against the chosen war's criteria, records the clear in the war
 * progress records and prepares the next battle, all around one shared state, g_stage. The usual
 * path picks a chapter, which refreshes its wars' weather and periods, then starts the battle,
 * which wipes the previous grading. Rating then fills the criteria, grade and rewards, and
 * recording the clear reads that grade. Collecting moves the rewards into the capped points
 * counter. Table records are read as raw bytes at fixed offsets, and campaign progress lives in
 * g_WarRecordData rather than in g_stage.
 */
#include "game/battle/rules/stage_result.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/core/maths.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/system_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kStageCharaNone = 70;
constexpr SStageCriterion kNoCriterion = {0xFFFFFFFFu, 0xFFFFFFFFu, kStageGradeNone};

// As a reset leaves it, until a new game or a save sets it.
SStageResultState g_stage = {0,
                             0,
                             -1,
                             -1,
                             {kStageCharaNone, kStageCharaNone, kStageCharaNone, kStageCharaNone},
                             0,
                             kStageGradeNone,
                             {kNoCriterion, kNoCriterion, kNoCriterion, kNoCriterion},
                             0,
                             {}};
constexpr u32 kStageChapters = 13;
constexpr u32 kStageWars = 62;
constexpr u32 kStagePeriods = 12;

// The war record's fields this state reads (u16 words by byte offset).
constexpr u32 kWarGradeRewards = 48;  // 5 x u16, grades 0-4
constexpr u32 kWarCriterionKinds = 58;  // 4 x u16
// Each reward takes four bytes, so reward 2 has its item id at byte 74 and its base amount at byte
// 76.
constexpr u32 kWarItemRewards = 66;   // 4 x {u16 item, u16 base amount}
constexpr u32 kWarInherited = 84;
constexpr u32 kWarFlags = 108;
constexpr u32 kWarCharacters = 8;  // 14 x u16
constexpr u32 kWarCharacterCount = 14;
constexpr u32 kItemRewardIdLimit = 170;
constexpr u16 kWarFlagOneCharacter = 1u << 0;
constexpr u16 kWarFlagClosesEntries = 1u << 5;
constexpr u16 kWarFlagCompletes = 1u << 6;
constexpr u16 kWarFlagCountsForCompletion = 1u << 15;

// The scenario record's bytes.
constexpr u32 kScenarioStartPeriod = 37;
constexpr u32 kScenarioMinutes = 44;
constexpr u32 kScenarioWeather = 58;
// Start periods below 62 are used as they stand; only from 62 on is the chain of inherited wars
// followed.
constexpr u8 kInheritedPeriod = 62;  // start periods from here on follow the war chain

// The war record's result scenes: gallery entries 4-7 of its eight.
constexpr u32 kResultSceneFirst = 4, kResultSceneCount = 4;
constexpr u32 kGalleryEntryCount = 246;

// The save data's completion byte (the system flag byte) and flags.
constexpr u8 kCompletionCleared = 0x01;
constexpr u8 kCompletionAllWars = 0x04;
constexpr u32 kFlagAllWarsCleared = 14152;
// Playable characters whose person row is flagged by a completing clear.
constexpr u8 kCharaCompletionBits = 0x89;  // bits 0, 3 and 7 of the flags byte
constexpr u32 kPersonRows = 204;

// The criteria's class thresholds.
constexpr u32 kGradeCutoffs[kStageGradeCount - 1] = {37, 28, 20, 13};  // total points at least
// Indexed by class, with class 5 (no criterion) worth nothing. Classes 0, 0, 0, 1 make 37 points
// and still reach grade 0; 0, 0, 1, 1 make 34 and give grade 1. A war with only three criteria can
// reach at most 30 points, so its best grade is 1.
constexpr u32 kClassPoints[kStageGradeNone + 1] = {10, 7, 5, 3, 1, 0};

// The offset counts bytes, not words. The record must not be null, so callers test it first.
u16 WarWord(const S_WAR_RECORD* record, u32 offset) {
  u16 value;
  std::memcpy(&value, reinterpret_cast<const u8*>(record) + offset, sizeof(value));
  return value;
}

// A missing scenario record reads as 0, which is also a valid period. A caller that must tell the
// two apart has to look up the record itself, as InheritedPeriod does.
u8 ScenarioByte(u32 scenario, u32 offset) {
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenario);
  return record ? reinterpret_cast<const u8*>(record)[offset] : 0;
}

bool IsWar(i32 war) { return war >= 0 && war < static_cast<i32>(kStageWars); }

// The war progress record's bytes: item reward flags 0-3 are the record's
// counter bytes; the clear's period, the shown period, the weather and the
// best grade follow the state.
u8* ItemFlags(S_WAR_PROGRESS& war) { return reinterpret_cast<u8*>(&war.counter); }
// A value of 12 or more counts as no recorded clear when InheritedPeriod reads this byte.
u8& ClearPeriod(S_WAR_PROGRESS& war) { return war.bytes9[0]; }
// Written by UpdateChapterPeriods and handed to PrepareBattle, so the battle gets the same period
// that was stored for the war.
u8& ShownPeriod(S_WAR_PROGRESS& war) { return war.bytes9[1]; }
u8& Weather(S_WAR_PROGRESS& war) { return war.byte11; }
u8& BestGrade(S_WAR_PROGRESS& war) { return war.byte16; }
// The bonus flags of the item rewards: bytes 4-7 of the war's flag record.
u8 BonusFlag(const S_WAR_PROGRESS& war, u32 k) { return reinterpret_cast<const u8*>(&war)[4 + k]; }

i64 Param(u32 n) { return g_BattleParamTable.GetWord(n); }
// The factor of criterion table row `first` for the difficulty (four
// entries, hardest first: entry first - d).
i64 DifficultyParam(u32 first) { return Param(first - std::min<u32>(g_BattleGlobals.difficulty, 3)); }

i64 Truncate(f32 x) { return SaturateToInt<i64>(x); }

// Classes by "at least" cut-offs (higher is better) and "at most" cut-offs.
u32 ClassAtLeast(i64 v, const i64 (&cuts)[4]) {
  // The cut-offs must run from highest to lowest, because the first one reached decides. Against
  // 1000, 800, 500, 201 a value of 850 gives class 1, and 200 falls through to class 4.
  for (u32 c = 0; c < 4; ++c)
    if (v >= cuts[c]) return c;
  return 4;
}
u32 ClassAtMost(i64 v, const i64 (&cuts)[4]) {
  // The cut-offs must rise here, and each limit is inclusive: against 10, 12, 15, 20 a value of 12
  // is class 1 and 21 is class 4.
  for (u32 c = 0; c < 4; ++c)
    if (v <= cuts[c]) return c;
  return 4;
}

// Capped at kForceCount so that loops over it stay inside the force table's array.
u32 PlayerForceCount() { return std::min(g_BattleGlobals.playerForceCount, kForceCount); }

// Returns the class and writes only the figures into the slot; the caller stores the class. value2
// is set by the objectives criterion alone, and an unknown kind leaves both figures as they were,
// which is why the criteria are reset before a battle.
u32 RateCriterion(u32 kind, SStageCriterion& out) {
  const SBattleGlobals& g = g_BattleGlobals;
  CForceTable* forces = g_pForceTable;
  switch (kind) {
    case 0: {  // time
      // The share of the time limit used, scaled by the parameter. With a parameter of 40,
      // finishing in a quarter of the limit gives 10, which is class 0.
      const i64 v = Truncate(static_cast<f32>(DifficultyParam(3)) * g.elapsed / g.timeLimit);
      out.value = static_cast<u32>(Truncate(g.elapsed));
      return ClassAtMost(v, {10, 12, 15, 20});
    }
    case 1: {  // KOs of the player forces' leaders
      u64 total = 0;
      // Without a force table the loop does not run, so the total stays 0 and the class is 4.
      for (u32 f = 0; forces && f < PlayerForceCount(); ++f) total += GetForceKoCount(&forces->forces[f], false, false);
      out.value = static_cast<u32>(std::min<u64>(total, 0xFFFFFFFFu));
      return ClassAtLeast(Truncate(static_cast<f32>(DifficultyParam(7)) * static_cast<f32>(total) / 10.0f),
                          {1000, 800, 500, 201});
    }
    case 2: {  // the player forces' tallies
      u64 total = 0;
      for (u32 f = 0; forces && f < PlayerForceCount(); ++f) total += forces->forces[f].totalSpecialKos;
      out.value = static_cast<u32>(std::min<u64>(total, 0xFFFFFFFFu));
      // The class is worked out from the capped total, and the product is taken in 64 bits so that
      // a large tally cannot wrap.
      return ClassAtLeast(DifficultyParam(11) * static_cast<i64>(out.value), {300, 250, 200, 101});
    }
    case 3: {  // objectives won
      const u32 count = g_StageCollectibleTable.CountEntries(g.scenarioId);
      out.value = g.objectivesWonCount;
      out.value2 = count;
      // The share of objectives won, scaled by the parameter. With a parameter of 15, winning 2 of
      // 3 gives 10, which is class 1.
      const f32 v = static_cast<f32>(DifficultyParam(15)) * static_cast<f32>(g.objectivesWonCount) /
                    static_cast<f32>(count);
      return ClassAtLeast(Truncate(v), {15, 10, 7, 4});
    }
    case 4:  // damage A
      // The stored figure is a tenth of the tally, while the class uses the full tally. With a
      // parameter of 1, a tally of 12000 stores 1200 and is class 1.
      out.value = static_cast<u32>(Truncate(static_cast<f32>(g.damageTallyA) * 0.1f));
      return ClassAtMost(DifficultyParam(31) * g.damageTallyA, {10000, 15000, 20000, 25000});
    case 5:  // damage B
      out.value = g.damageTallyB;
      return ClassAtMost(DifficultyParam(35) * g.damageTallyB, {5000, 7500, 10000, 12500});
    case 6:  // the players' side count
      // A lower count grades better, since the parameter is divided by the count plus one. The
      // added one keeps a count of 0 from dividing by zero. With a parameter of 100, a count of 2
      // gives 33, which is class 1.
      out.value = g.sideCountA[0];
      return ClassAtLeast(
          Truncate(static_cast<f32>(DifficultyParam(39)) / static_cast<f32>(u64{g.sideCountA[0]} + 1)),
          {50, 30, 20, 16});
    case 7: {  // the players' side gauge
      const u32 gauge = GetSideGauge(0);
      // Only a gauge of exactly 1000 is stored as 100 percent; the cap of 99 holds for every other
      // value.
      out.value = gauge == 1000 ? 100 : static_cast<u32>(std::min<u64>(u64{gauge} * 100 / 1000, 99));
      // A lower gauge grades better. With a parameter of 20, a gauge of 499 gives 1000 / 500 * 20
      // = 40, which is class 1.
      const f32 v = 1000.0f / static_cast<f32>(u64{gauge} + 1) * static_cast<f32>(DifficultyParam(43));
      return ClassAtLeast(Truncate(v), {50, 30, 20, 16});
    }
    default:
      return kStageGradeNone;
  }
}

void AddRewardPoints(u32 n) {
  // Summed in 64 bits before capping, so a large reward cannot wrap the counter. 5900 points plus
  // 250 end at 6000, and the excess is lost.
  const u64 total = u64{g_WarRecordData.m_warCounter} + n;
  g_WarRecordData.m_warCounter = static_cast<u32>(std::min<u64>(total, kStageRewardPointsCap));
}

// Whether any war that counts for completion is still to be cleared.
bool AnyWarLeftToClear() {
  for (u32 w = 0; w < kStageWars; ++w) {
    const S_WAR_RECORD* record = g_WarTable.GetRecord(w);
    // Wars without a usable scenario or chapter are skipped; counted as left to clear, they would
    // keep the campaign from ever being complete.
    if (!record || record->scenario >= kScenarioNone || record->chapter >= kStageChapters) continue;
    if ((WarWord(record, kWarFlags) & kWarFlagCountsForCompletion) && g_WarRecordData.GetWarState(w) < eWAR_WON)
      return true;
  }
  return false;
}

// The period a war of start period 62 or more shows: the first of its
// chain of inherited wars that was cleared or has a start period of its
// own. A chain that leaves the table, or runs longer than there are wars
// (a loop), gives a random period.
u8 InheritedPeriod(const S_WAR_RECORD* record) {
  u32 next = WarWord(record, kWarInherited);
  for (u32 step = 0; step < kStageWars && next < kStageWars; ++step) {
    S_WAR_PROGRESS& progress = g_WarRecordData.m_wars[next];
    // A recorded clear wins over the scenario's own start period, so the chain continues from when
    // that war was actually cleared.
    if (ClearPeriod(progress) < kStagePeriods) return ClearPeriod(progress);
    const u32 scenario = g_WarTable.GetScenarioId(next);
    const u8 start = ScenarioByte(scenario, kScenarioStartPeriod);
    // The record is looked up again because ScenarioByte answers 0 for a missing one, which would
    // pass as period 0. The result wraps within the 12 periods: a start of 10 with byte 44 at 6
    // gives (10 + 3) % 12 = 1.
    if (start < kStagePeriods && g_ScenarioTable.GetRecord(scenario))
      return static_cast<u8>((start + ScenarioByte(scenario, kScenarioMinutes) / 2) % kStagePeriods);
    const S_WAR_RECORD* inherited = g_WarTable.GetRecord(next);
    if (!inherited) break;
    next = WarWord(inherited, kWarInherited);
  }
  // Drawn anew on each call, so a war that ends up here can show a different period after each
  // update of its chapter.
  return static_cast<u8>(RandomBelow(kStagePeriods));
}

// The chosen chapter's wars that are not locked.
template <class Fn>
void ForEachOpenWarOfChapter(Fn fn) {
  const i32 chapter = g_stage.chapter;
  if (chapter < 0 || chapter >= static_cast<i32>(kStageChapters)) return;
  const u32 count = g_WarTable.GetChapterListCount(static_cast<u32>(chapter));
  for (u32 k = 0; k < count; ++k) {
    const i32 war = g_WarTable.GetWarInChapter(static_cast<u32>(chapter), k);
    if (!IsWar(war) || g_WarRecordData.GetWarState(static_cast<u32>(war)) == eWAR_LOCKED) continue;
    const S_WAR_RECORD* record = g_WarTable.GetRecord(static_cast<u32>(war));
    // The progress record is passed by reference, so the callback's writes go straight into the
    // war records.
    if (record) fn(static_cast<u32>(war), record, g_WarRecordData.m_wars[war]);
  }
}

// Holds no data of its own: each call forwards to the free functions over g_stage, so one shared
// instance is enough.
class CStageResultSavePart final : public IStageResultState {
 public:
  u32 Store(u8* destination, u64 size) override { return SaveStageResultState(destination, size); }
  u32 Restore(const u8* source, u64 size) override { return LoadStageResultState(source, size); }
  void Reset() override { ResetStageResultState(); }
  i32 GetCurrentStageIndex() override { return g_stage.war; }
};
CStageResultSavePart g_savePart;

}  // namespace

// Hands out the live state for writing. Values set through it are not range-checked, which is why
// the functions here test the war and chapter before using them as indexes.
SStageResultState& GetStageResultState() { return g_stage; }
IStageResultState* GetStageResultSavePart() { return &g_savePart; }

void ResetStageResultState() {
  g_stage.chapter = -1;
  g_stage.war = -1;
  std::fill(std::begin(g_stage.characters), std::end(g_stage.characters), kStageCharaNone);
  ResetStageCriteria();
  g_stage.reserved = 0;
  g_stage.flags = 0;
}

// Grade 5 also protects the records: RecordStageClear replaces a best grade only with a lower
// number, so an ungraded state cannot overwrite a grade of 0 to 4.
void ResetStageCriteria() {
  for (SStageCriterion& c : g_stage.criteria) c = kNoCriterion;
  g_stage.grade = kStageGradeNone;
  g_stage.gradeReward = 0;
  std::fill(std::begin(g_stage.itemRewards), std::end(g_stage.itemRewards), 0u);
}

u32 LoadStageResultState(const u8* block, u64 size) {
  if (!block || size < kStageResultSize) return 0;
  // Corrected in a local copy first, so g_stage is replaced in one step and never holds unchecked
  // grades, chapter or war.
  SStageResultState s;
  std::memcpy(&s, block, kStageResultSize);
  if (s.chapter < 0 || s.chapter >= static_cast<i32>(kStageChapters)) s.chapter = -1;
  if (!IsWar(s.war)) s.war = -1;
  s.grade = std::min(s.grade, kStageGradeNone);
  for (SStageCriterion& c : s.criteria) c.grade = std::min(c.grade, kStageGradeNone);
  g_stage = s;
  return kStageResultSize;
}

u32 SaveStageResultState(u8* block, u64 size) {
  if (!block || size < kStageResultSize) return 0;
  std::memcpy(block, &g_stage, kStageResultSize);
  return kStageResultSize;
}

// The fallback means a non-null answer does not prove that a war is chosen; callers that need one
// test g_stage.war as well.
const S_WAR_RECORD* GetCurrentWarRecord() {
  return g_WarTable.GetRecord(IsWar(g_stage.war) ? static_cast<u32>(g_stage.war) : 0);
}

bool HasStageResultEvent() {
  if (!IsWar(g_stage.war)) return false;
  const S_WAR_RECORD* record = g_WarTable.GetRecord(static_cast<u32>(g_stage.war));
  if (!record) return false;
  for (u32 k = kResultSceneFirst; k < kResultSceneFirst + kResultSceneCount; ++k)
    if (record->galleryEntries[k] < kGalleryEntryCount) return true;
  return false;
}

// The chapter is stored unchecked. Outside 0-12 both updates return without touching a war. The
// chapter must be set before them, as they read it from g_stage.
void SelectChapter(i32 chapter) {
  g_stage.chapter = chapter;
  UpdateChapterWeather();
  UpdateChapterPeriods();
}

// Turns each slot's class into points, grades their sum, then looks up the rewards for that grade.
// It must run before RecordStageClear, which takes its best grade from here. With no war chosen,
// the criteria and grade reward come from war record 0, but no item rewards are given.
u32 RateStageResult() {
  const S_WAR_RECORD* record = GetCurrentWarRecord();
  u32 points = 0;
  for (u32 k = 0; k < kStageCriteria; ++k) {
    const u32 kind = record ? WarWord(record, kWarCriterionKinds + 2 * k) : kStageGradeNone;
    SStageCriterion& slot = g_stage.criteria[k];
    const u32 grade = RateCriterion(kind, slot);
    assert(grade <= kStageGradeNone);
    slot.grade = grade;
    points += kClassPoints[grade];
  }
  // Starts at the worst grade, 4, which stands when the points stay below 13.
  u32 grade = kStageGradeCount - 1;
  for (u32 c = 0; c < kStageGradeCount - 1; ++c)
    if (points >= kGradeCutoffs[c]) {
      grade = c;
      break;
    }
  g_stage.grade = grade;
  g_stage.gradeReward = record ? WarWord(record, kWarGradeRewards + 2 * grade) : 0;
  S_WAR_PROGRESS* progress = IsWar(g_stage.war) ? g_WarRecordData.GetWar(static_cast<u32>(g_stage.war)) : nullptr;
  for (u32 k = 0; k < kStageItemRewards; ++k) {
    g_stage.itemRewards[k] = 0;
    // An item id of 170 or more marks an empty reward slot, whose amount stays 0.
    if (!record || !progress || WarWord(record, kWarItemRewards + 4 * k) >= kItemRewardIdLimit) continue;
    // The war's own flag byte decides whether this reward is given at all. The separate bonus flag
    // only scales the amount: with parameter 64 at 150, a base of 200 becomes 300.
    if (!ItemFlags(*progress)[k]) continue;
    const u32 base = WarWord(record, kWarItemRewards + 4 * k + 2);
    g_stage.itemRewards[k] =
        BonusFlag(*progress, k)
            ? static_cast<u32>(std::clamp<i64>(
                  Truncate(static_cast<f32>(Param(64)) / 100.0f * static_cast<f32>(base)), 0, 0xFFFFFFFF))
            : base;
  }
  return grade;
}

u32 GetStageCriterionKind(u32 k) {
  const S_WAR_RECORD* record = GetCurrentWarRecord();
  // Unlike the grading, this does not fall back to war record 0: without a chosen war the answer
  // is no criterion.
  if (!record || k >= kStageCriteria || !IsWar(g_stage.war)) return 0xFFFF;
  return WarWord(record, kWarCriterionKinds + 2 * k);
}

void RecordStageClear() {
  const u32 result = g_BattleGlobals.result;
  if ((result != 0 && result != 1) || !IsWar(g_stage.war)) return;
  const u32 war = static_cast<u32>(g_stage.war);
  S_WAR_PROGRESS& progress = g_WarRecordData.m_wars[war];
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  const u16 flags = record ? WarWord(record, kWarFlags) : 0;
  // Runs on the first clear only; a repeated win leaves the state and the entries alone.
  if (progress.state < eWAR_WON) {
    progress.state = eWAR_WON;
    if (flags & kWarFlagClosesEntries) {
      for (u32 e = 0; e < kEntryCount; ++e) {
        const S_ENTRY_CONDITION_RECORD* entry = g_EntryConditionTable.GetRecord(e);
        // Moves entries of kind 2 from state 2 to 3 before the unlocks are updated, so the update
        // works from the closed entries.
        if (entry && entry->kind == 2 && g_ProgressData.GetEntryState(e) == 2) g_ProgressData.SetEntryState(e, 3);
      }
      UpdateProgressUnlocks();
    }
    UpdateProgressUnlocks();
  }
  // Outside the first-clear block, so winning a completing war again sets the flags again.
  if (flags & kWarFlagCompletes) {
    SetSystemFlagBits(kCompletionCleared, true);
    SetGameFlag(eFLAG_POST_GAME);
    for (u32 chara = 0; chara < kRosterCharaCount; ++chara) {
      const S_CHARA_RECORD* c = g_CharaParamTable.GetRecord(chara);
      // All three bits must be set: flags of 0x89 pass, 0x81 does not.
      if (!c || (c->flags & kCharaCompletionBits) != kCharaCompletionBits) continue;
      const i32 row = g_PersonIndexTable.FindByChara(chara);
      if (row < 0 || row >= static_cast<i32>(kPersonRows)) continue;
      if (S_WORLD_PERSON* person = g_WorldStateData.GetPerson(static_cast<u32>(row)))
        person->flags |= eWORLD_PERSON_FRIEND;
    }
  }
  // Has to follow the state change above, or the war just won would still count as left. Once the
  // completion bit is set, the scan of the war table is skipped.
  if (!(GetSystemFlagByte() & kCompletionAllWars) && !AnyWarLeftToClear()) {
    SetGameFlag(kFlagAllWarsCleared);
    SetSystemFlagBits(kCompletionAllWars, true);
  }
  RefreshChapterCursors();
  // Stored before the chapter's periods are updated below, because wars that inherit from this one
  // read it there.
  ClearPeriod(progress) = static_cast<u8>(GetBattleTimePeriod());
  // Lower is better: a best grade of 2 is replaced by 1 but kept against 3.
  if (g_stage.grade < BestGrade(progress)) BestGrade(progress) = static_cast<u8>(g_stage.grade);
  UpdateChapterWeather();
  UpdateChapterPeriods();
}

// Uses the weather and period already stored in the war's progress record, so the chapter updates
// must have run beforehand.
bool StartStageBattle() {
  if (!IsWar(g_stage.war)) return false;
  const u32 war = static_cast<u32>(g_stage.war);
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  if (!record) return false;
  for (u32 i = 0; i < kWarCharacterCount; ++i) {
    const u16 chara = WarWord(record, kWarCharacters + 2 * i);
    // The war's characters are unlocked before the battle is prepared, and stay so even if the
    // preparation fails. Ids past the roster are skipped, as they would index outside the growth
    // records.
    if (chara < kRosterCharaCount) g_RosterData.m_growth[chara].SetUnlockedFlag();
  }
  if (g_stage.chapter >= 0 && g_stage.chapter < static_cast<i32>(kStageChapters))
    g_WarRecordData.m_cursors[g_stage.chapter].currentWar = static_cast<u8>(war);
  const bool oneCharacter = (WarWord(record, kWarFlags) & kWarFlagOneCharacter) != 0;
  // Clears the second character in the shared state itself, so the choice is gone after the battle
  // too.
  if (oneCharacter) g_stage.characters[1] = kStageCharaNone;
  const SBattleRulesServices& s = g_BattleRulesServices;
  const u32 mode = (g_stage.flags & kStageFlagGameMode2) ? 2 : 1;
  const S_WAR_PROGRESS& progress = g_WarRecordData.m_wars[war];
  const u32 difficulty = s.progress ? s.progress->OptionDifficulty() : 1;
  const bool prepared = PrepareBattle(g_WarTable.GetScenarioId(war), 1, static_cast<i32>(difficulty),
                                      static_cast<i32>(g_stage.characters[0]), static_cast<i32>(g_stage.characters[1]),
                                      mode, progress.byte11, progress.bytes9[1]);
  // Done whether or not the preparation succeeded, so an earlier battle's grade and uncollected
  // rewards do not carry over.
  ResetStageCriteria();
  g_stage.reserved = 0;
  if (s.progress) s.progress->StoreStageEntry(g_stage.chapter, mode, g_stage.war, !oneCharacter);
  return prepared;
}

bool IsCurrentWarOpen() {
  if (!IsWar(g_stage.war)) return false;
  const u32 war = static_cast<u32>(g_stage.war);
  const bool cleared = g_WarRecordData.GetWarState(war) >= eWAR_WON;
  // In game mode 2 a cleared war is open only with the menu choice flag set. In mode 1 it is open
  // again only if it completes the campaign.
  if (g_stage.flags & kStageFlagGameMode2) return cleared ? (g_stage.flags & kStageFlagMenuChoice) != 0 : true;
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  return !cleared || (record && (WarWord(record, kWarFlags) & kWarFlagCompletes));
}

bool IsStageRewardBoosted(u32 k) {
  if (!IsWar(g_stage.war) || k >= kStageItemRewards) return false;
  const S_WAR_PROGRESS* progress = g_WarRecordData.GetWar(static_cast<u32>(g_stage.war));
  return progress && BonusFlag(*progress, k) != 0;
}

// Adds the low 16 bits of the amount. Zeroing the slot afterwards makes a second call add nothing.
void CollectItemReward(u32 k) {
  if (k >= kStageItemRewards) return;
  AddRewardPoints(g_stage.itemRewards[k] & 0xFFFF);
  g_stage.itemRewards[k] = 0;
}

void CollectGradeReward() {
  AddRewardPoints(g_stage.gradeReward & 0xFFFF);
  g_stage.gradeReward = 0;
}

void UpdateChapterWeather() {
  // Covers cleared wars as well as uncleared ones, as only locked wars are left out. A war whose
  // scenario record is missing gets weather 0.
  ForEachOpenWarOfChapter([](u32, const S_WAR_RECORD* record, S_WAR_PROGRESS& progress) {
    Weather(progress) = ScenarioByte(record->scenario, kScenarioWeather);
  });
}

void UpdateChapterPeriods() {
  ForEachOpenWarOfChapter([](u32, const S_WAR_RECORD* record, S_WAR_PROGRESS& progress) {
    const u8 start = ScenarioByte(record->scenario, kScenarioStartPeriod);
    // A start period of 12 to 61 is stored unchanged, although InheritedPeriod accepts only values
    // below 12 from the wars along its chain.
    ShownPeriod(progress) = start < kInheritedPeriod ? start : InheritedPeriod(record);
  });
}
