/*
 * Saves a running battle as one packed section and restores it in two stages.
 * ReadBattleGlobalsFrom checks and takes over the global state, then remembers where the table
 * images start; RestoreBattleManagers later reads officers, troops, forces and spawn groups from
 * there. Only a pointer is kept in between, so the section's memory has to stay valid until the
 * second stage. The writer and the reader share one visitor over the fields, which keeps both on
 * the same layout.
 */
#include "game/battle/rules/battle_section.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <span>

#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/side_gauges.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "platform/saturate.h"

namespace {

// Stored in place of a leader when there is none.
constexpr u32 kOfficerIndexNone = 0xFFFFFFFFu;
// The answer of PendingMusicTrack when no track is pending.
constexpr u32 kMusicTrackNone = 129;
// A group that does not name a track itself; the sound service's special track is asked for
// instead.
constexpr u32 kMusicGroupSpecial = 121;
constexpr u32 kMusicGroupTop = 128;
constexpr u32 kMusicDigitTop = 9;
constexpr u32 kLastScenario = 364;
constexpr u8 kLastItemId = 56;  // 56 ('8') is the free place

// The parts lie back to back and are copied as raw bytes, so a change in the size of one of these
// types must stop the build here rather than shift everything behind it.
static_assert(kBattleSectionWarAt == kBattleSectionRosterAt + sizeof(CRosterData));
static_assert(kBattleSectionProgressAt == kBattleSectionWarAt + sizeof(CWarRecordData));
static_assert(kBattleSectionTablesAt == kBattleSectionProgressAt + sizeof(CProgressData));
static_assert(sizeof(SBattleRewardList) == 84);

const SBattleRulesServices& SectionServices() { return g_BattleRulesServices; }

// Where the table images of the section last read begin, and the bytes
// readable from there.
const u8* g_tablesAt = nullptr;
u64 g_tablesSize = 0;
// The leader officer's index of the section last read.
u32 g_leaderIndex = kOfficerIndexNone;

// The packed layout, visited in order by the writer and the reader. Fields
// the record keeps narrower than the layout widen on the way out and narrow
// back on the way in (the online words).
struct SSectionWriter {
  u8* at;
  void Bytes(const void* p, u64 n) {
    std::memcpy(at, p, n);
    at += n;
  }
  // Copies the value's bytes as they are, so T must be a type that memcpy may copy. It takes a
  // plain reference although it only reads, so that VisitState can make the same call on the
  // writer and the reader.
  template <class T>
  void Value(T& v) {
    Bytes(&v, sizeof v);
  }
  template <class T, size_t N>
  void Values(T (&v)[N]) {
    Bytes(v, sizeof v);
  }
  // Takes 8 bytes in the section for a 4-byte field. The reader's version takes 8 bytes as well
  // and keeps the low 32 bits.
  void Wide(u32& v) {
    const u64 w = v;
    Bytes(&w, sizeof w);
  }
  void Zero16() {
    const u16 zero = 0;
    Bytes(&zero, sizeof zero);
  }
};

struct SSectionReader {
  const u8* at;
  void Bytes(void* p, u64 n) {
    std::memcpy(p, at, n);
    at += n;
  }
  template <class T>
  void Value(T& v) {
    Bytes(&v, sizeof v);
  }
  template <class T, size_t N>
  void Values(T (&v)[N]) {
    Bytes(v, sizeof v);
  }
  void Wide(u32& v) {
    u64 w;
    Bytes(&w, sizeof w);
    v = static_cast<u32>(w);
  }
  // Steps over the two bytes without looking at them.
  void Zero16() { at += 2; }
};

// The order of these calls is the saved format: a field moved, added or resized here changes every
// offset behind it. Nothing here checks for room, so both callers compare the section's size
// first.
template <class Io>
void VisitState(Io& io, SBattleGlobals& g, u32& leaderIndex, const u8* start) {
  auto mark = [&](u64 offset) {
    // Checks the position reached against the layout's offset, in builds with assertions on. A
    // field of the wrong size is caught at the next mark.
    assert(static_cast<u64>(io.at - start) == offset);
    (void)offset;
  };
  io.Value(g.result);
  io.Value(g.flags);
  io.Value(g.damageTallyA);
  io.Value(g.damageTallyB);
  io.Value(g.weather);
  io.Value(g.dayCount);
  io.Value(g.clockStart);
  io.Value(g.clock);
  io.Value(g.clockScale);
  io.Value(g.timeLimit);
  io.Value(g.elapsed);
  io.Value(g.slowTimer);
  io.Value(g.clockFrozen);
  io.Value(g.timerA);
  io.Value(g.timerB);
  mark(64);
  io.Values(g.sideTroopCountStart);
  io.Values(g.sideTroopCount);
  io.Value(g.sideZeroTroopShortfall);
  io.Value(g.troopAllowance);
  // The leader is stored as a table index, since a pointer would mean nothing after loading.
  io.Value(leaderIndex);
  // Two widened words and one plain one: 8 + 8 + 4 = 20 bytes.
  io.Wide(g.onlineWords[0]);
  io.Wide(g.onlineWords[1]);
  io.Value(g.onlineWords[2]);
  mark(112);
  io.Value(g.itemCursor);
  io.Values(g.itemQueue);
  io.Value(g.itemCount);
  io.Values(g.itemTimers);
  io.Values(g.sideGauge);
  io.Values(g.sideGaugeStart);
  mark(150);
  for (SBattleSideEvents& e : g.sideEvents) io.Values(e.words);
  for (SBattleSideGains& gains : g.sideGains) {
    io.Value(gains.bonusCounter);
    io.Value(gains.pendingFlatGain);
    io.Value(gains.pendingGain);
  }
  io.Values(g.objectiveDone);
  io.Values(g.gaugeLevel);
  io.Values(g.gaugeLevelStart);
  io.Values(g.sideGaugeMax);
  io.Values(g.sideGaugeBase);
  io.Value(g.periodicBonusTimer);
  // Two filler bytes that bring the layout to offset 320.
  io.Zero16();
  mark(320);
  io.Value(g.hudWordA);
  io.Value(g.hudRequestBits);
  io.Value(g.lightLevel);
  io.Value(g.difficulty);
  io.Value(g.enemyLevel);
  io.Value(g.levelFloor);
  io.Value(g.levelFloorCopy);
  io.Value(g.attackFactor);
  io.Value(g.defenceFactor);
  io.Value(g.gameMode);
  io.Value(g.playerMode);
  io.Value(g.viewCount);
  io.Value(g.scenarioId);
  io.Value(g.scenarioByte46);
  io.Value(g.scenarioByte47);
  io.Values(g.sideTally);
  io.Values(g.tallyRemainder);
  io.Values(g.sideCountA);
  io.Values(g.sideCountB);
  io.Values(g.sideCountC);
  mark(420);
  io.Value(g.stageId);
  io.Value(g.playerCount);
  io.Value(g.playerForceCount);
  io.Values(g.playerCharacterIds);
  io.Value(g.localPlayer);
  io.Value(g.requestId);
  io.Value(g.objectivesWonCount);
  io.Value(g.objectivesLostCount);
  io.Value(g.objectiveCount);
  io.Value(g.rewardTotal);
  io.Value(g.bonusTotal);
  io.Values(g.objectiveId);
  io.Values(g.objectiveState);
  io.Value(g.objectiveResultBits);
  mark(600);
  io.Value(g.bgmGroup);
  io.Value(g.bgmDigit);
  io.Value(g.bgmTrackA);
  io.Value(g.bgmTrackB);
  io.Value(g.bgmTrackBVariant);
  io.Values(g.forceOfPlayer);
  io.Value(g.suspendWord628);
  io.Value(g.routeGridHeader);
  io.Values(g.keyOfficerCount);
  io.Values(g.resetWords);
  mark(kBattleSectionStateSize);
  io.Values(g.forceUnitRecords);
  io.Values(g.spareRecords);
  // Written field by field, as the reader expects, and not as whole structures.
  for (SBattleRewardList& list : g.rewardLists) {
    io.Value(list.used);
    io.Values(list.kinds);
    io.Values(list.values);
  }
  mark(kBattleSectionHeadSize);
}

// Values of a section that would index the battle's tables, spin a loop or
// poison the clock refuse the resume.
bool IsStateSound(const SBattleGlobals& g, u32 leaderIndex) {
  // The limits are the last values allowed: scenario 364 passes, 365 refuses the section.
  if (g.gameMode > 3 || g.playerMode > 2 || g.scenarioId > kLastScenario) return false;
  // Every reader of the player count takes it from here: one or two.
  if (g.playerCount < 1 || g.playerCount > 2) return false;
  // The AI's tables by difficulty and the views' player pairs are indexed
  // with these (player modes 0 and 1 set the view count anew).
  if (g.difficulty > 3 || (g.playerMode == 2 && g.viewCount > 2)) return false;
  // kBattleForceNone itself is allowed, for a player without a force.
  for (u32 force : g.forceOfPlayer)
    if (force > kBattleForceNone) return false;
  if (g.itemCursor > kBattleItemCursorNone || g.itemCount > kBattleItemPlaces) return false;
  for (u8 item : g.itemQueue)
    if (item > kLastItemId) return false;
  if (leaderIndex != kOfficerIndexNone && leaderIndex >= kOfficerCount) return false;
  return std::isfinite(g.clock) && std::isfinite(g.clockScale) && IsPeriodicBonusTimerSound(g.periodicBonusTimer);
}

// The music words come from a save: a slot outside the tracks names none,
// a second word past the digits is 0, and a remembered key past the tracks
// is the record's "nothing" (0 and 0).
void BoundSectionMusic(SBattleGlobals* g) {
  // Track 128 stays as it is; 129 and -5 both become -1.
  const auto slot = [](i32 track) { return track >= 0 && static_cast<u32>(track) <= kMusicGroupTop ? track : -1; };
  g->bgmTrackA = slot(g->bgmTrackA);
  g->bgmTrackB = slot(g->bgmTrackB);
  if (g->bgmTrackBVariant > kMusicDigitTop) g->bgmTrackBVariant = 0;
  // Group and digit form one key, so a bad value in either clears both.
  if (g->bgmGroup > kMusicGroupTop || g->bgmDigit > kMusicDigitTop) g->bgmGroup = g->bgmDigit = 0;
}

// The state the battle section restores over the live one.
SBattleGlobals g_readState;

}  // namespace

// Stores the current music as a group and a digit in the live globals. When neither track slot is
// set, it asks the sound service: track 57 gives group 5 and digit 7. A pending track then
// replaces the group, and group 121 is resolved through the special track. With no music the group
// becomes 0xFFFFFFFF, which the last line turns into 0 and 0.
void RememberSectionMusic() {
  SBattleGlobals& g = g_BattleGlobals;
  const SBattleRulesServices& s = SectionServices();
  if (g.bgmTrackA < 0 && g.bgmTrackB < 0) {
    const i32 playing = s.sound ? s.sound->PlayingMusicTrack() : -1;
    g.bgmGroup = playing < 0 ? 0xFFFFFFFFu : static_cast<u32>(playing / 10);
    g.bgmDigit = playing < 0 ? 0xFFFFFFFFu : static_cast<u32>(playing % 10);
    const i32 pending = s.sound ? s.sound->PendingMusicTrack() : static_cast<i32>(kMusicTrackNone);
    if (pending != static_cast<i32>(kMusicTrackNone)) g.bgmGroup = static_cast<u32>(pending);
    if (g.bgmGroup == kMusicGroupSpecial) {
      const i32 special = s.sound ? s.sound->SpecialMusicTrack() : -1;
      g.bgmGroup = special == -1 ? 0xFFFFFFFFu : static_cast<u32>(special / 10);
      g.bgmDigit = special == -1 ? 0xFFFFFFFFu : static_cast<u32>(special % 10);
    }
  }
  if (g.bgmGroup > kMusicGroupTop) g.bgmGroup = g.bgmDigit = 0;
}

// The exact number of bytes WriteBattleSection needs: the fixed parts followed by the four images.
u64 GetBattleSectionSize() {
  return kBattleSectionTablesAt + kOfficerImageSize + GetTroopImageSize() + kForceImageSize +
         kBattleSectionSpawnImageSize;
}

// Returns the position behind the section, or null if the room, a table or the unit service is
// missing, or if one of the writers fails. After a failure in a later writer the buffer is already
// partly filled and must not be used.
u8* WriteBattleSection(u8* out, u64 size) {
  const SBattleRulesServices& s = SectionServices();
  if (!out || size < GetBattleSectionSize() || !g_pOfficerTable || !g_pTroopTable || !g_pForceTable ||
      !s.eventUnits)
    return nullptr;
  // Comes before VisitState because it changes fields that are about to be written.
  RememberSectionMusic();
  SBattleGlobals& g = g_BattleGlobals;
  u32 leaderIndex = g.leaderOfficer ? g_pOfficerTable->IndexOf(g.leaderOfficer) : kOfficerIndexNone;
  // A leader that is not found in the table is saved as none.
  if (leaderIndex >= kOfficerCount) leaderIndex = kOfficerIndexNone;
  SSectionWriter writer{out};
  VisitState(writer, g, leaderIndex, out);

  // These three parts are the copies belonging to the battle's start. ReadBattleGlobalsFrom sets
  // them again from the section, so a resumed battle can be saved once more with the same ones.
  std::memcpy(out + kBattleSectionRosterAt, GetBattleStartCopyBytes(eBSC_ROSTER), sizeof(CRosterData));
  std::memcpy(out + kBattleSectionWarAt, GetBattleStartCopyBytes(eBSC_WAR), sizeof(CWarRecordData));
  std::memcpy(out + kBattleSectionProgressAt, GetBattleStartCopyBytes(eBSC_PROGRESS), sizeof(CProgressData));

  u8* at = out + kBattleSectionTablesAt;
  u8* const end = out + size;
  const SOfficerTroopIndexer indexer = GetTroopIndexer(g_pTroopTable);
  // Each writer returns where the next image begins, or null on failure, so the rest is skipped
  // once one fails. RestoreBattleManagers must read in this same order.
  at = WriteOfficerTable(g_pOfficerTable, at, static_cast<u64>(end - at), &indexer);
  if (at) at = WriteTroopTable(g_pTroopTable, g_pOfficerTable, at, static_cast<u64>(end - at));
  if (at) at = WriteForceTable(g_pForceTable, g_pOfficerTable, g_pTroopTable, at, static_cast<u64>(end - at));
  if (!at || static_cast<u64>(end - at) < kBattleSectionSpawnImageSize) return nullptr;
  // The spawn records have gaps their writer skips: the section holds zeros there.
  std::memset(at, 0, kBattleSectionSpawnImageSize);
  return s.eventUnits->WriteSpawnGroups(at, static_cast<u64>(end - at));
}

// Takes over the state of a section, or returns false with the live globals unchanged. Everything
// is first read into g_readState and checked there; only a sound state is copied over the live
// one.
bool ReadBattleGlobalsFrom(const u8* section, u64 size) {
  g_tablesAt = nullptr;  // a refused section leaves no tables to read
  if (!section || size < kBattleSectionTablesAt) return false;
  SBattleGlobals& g = g_BattleGlobals;
  // Starts from the live state, so fields outside the layout, such as viewPlayers, keep their
  // present values.
  g_readState = g;
  u32 leaderIndex = kOfficerIndexNone;
  SSectionReader reader{section};
  VisitState(reader, g_readState, leaderIndex, section);
  if (!IsStateSound(g_readState, leaderIndex)) return false;
  BoundSectionMusic(&g_readState);

  // The leader officer comes back with the tables.
  g_readState.leaderOfficer = nullptr;
  g = g_readState;
  // Kept for RestoreBattleManagers, which can turn it into a pointer once the officers are read.
  g_leaderIndex = leaderIndex;
  SetBattleStartCopies(section + kBattleSectionRosterAt, section + kBattleSectionWarAt,
                       section + kBattleSectionProgressAt);
  g_tablesAt = section + kBattleSectionTablesAt;
  g_tablesSize = size - kBattleSectionTablesAt;

  // Not in the layout, so derived from the elapsed time at 60 frames a second: 2.5 gives 150.
  g.elapsedFrames = SaturateToInt<u32>(g.elapsed * 60.0f);
  g.localPlayer = 0;
  // Modes 0 and 1 have fixed views, set here over whatever the section held. Mode 2 keeps the
  // section's view count.
  if (g.playerMode == 0) {
    g.viewCount = 1;
    g.viewPlayers[0] = 0;
    g.viewPlayers[1] = 2;
  } else if (g.playerMode == 1) {
    g.viewCount = 2;
    g.viewPlayers[0] = 0;
    g.viewPlayers[1] = 1;
  }
  if (g.gameMode != 0) return true;

  // A story battle resumes with the sequence's character and, unless it
  // continues where it stood, the chapter's clock.
  const SBattleRulesServices& s = SectionServices();
  SetPlayerCharacter(0, s.story ? s.story->SequenceChara(0) : kBattleCharaNone, true);
  const bool resumeAnew = s.story && s.story->TakeContinueFlag();
  const u32 storedByte = s.story ? s.story->SequenceTimeByte() : 0;
  const u32 savedPeriod = SaturateToInt<u32>(g.clockStart / kClockPeriodSeconds, 0xFFFFFFFFu);
  // The saved clock stays only if no continue flag was set and its period equals the story's time
  // byte. Without a story service that byte counts as 0.
  if (resumeAnew || savedPeriod != storedByte) {
    SetClockFromProgress();
    (void)ResetTimeLimit();
  }
  return true;
}

// Gives the remembered group and digit as track and variant. If it returns false, neither output
// has been written.
bool GetSavedBattleTrack(u32* track, u32* variant) {
  const SBattleGlobals& g = g_BattleGlobals;
  // Group and digit 0 are what the writer stores when nothing played.
  if (g.bgmGroup > kMusicGroupTop || g.bgmDigit > kMusicDigitTop || (g.bgmGroup == 0 && g.bgmDigit == 0)) return false;
  *track = g.bgmGroup;
  *variant = g.bgmDigit;
  return true;
}

bool ReadBattleGlobals() {
  u32 available = 0;
  // The live game mode chooses the part, so it must be right before the section replaces the
  // globals. A null part ends in false.
  const u8* section = GetResumePart(g_BattleGlobals.gameMode, 1, &available);
  return ReadBattleGlobalsFrom(section, available);
}

// Second stage of a resume, to be called after ReadBattleGlobalsFrom has accepted a section. Once
// the three tables exist it empties all managers, even if no section is waiting, so a false result
// can leave them empty or partly filled. The placement lists matter in story battles only, and
// either one being empty skips the placement.
bool RestoreBattleManagers(std::span<const SPersonIndexPlacement> first, std::span<const SPersonIndexPlacement> second) {
  const SBattleRulesServices& s = SectionServices();
  if (!g_pOfficerTable || !g_pTroopTable || !g_pForceTable) return false;
  ResetOfficerTable(g_pOfficerTable);
  ResetTroopTable(g_pTroopTable);
  if (s.eventUnits) {
    s.eventUnits->ResetAiCommands();
    s.eventUnits->ResetSpawnGroups();
  }
  ResetForceTable(g_pForceTable);

  SBattleGlobals& g = g_BattleGlobals;
  g.leaderOfficer = nullptr;
  const u8* at = g_tablesAt;
  // The images are good for one restore: a second call without a new section returns false.
  g_tablesAt = nullptr;
  if (!at || !s.eventUnits) return false;
  const u8* const end = at + g_tablesSize;
  const SOfficerTroopIndexer indexer = GetTroopIndexer(g_pTroopTable);
  at = ReadOfficerTable(g_pOfficerTable, at, static_cast<u64>(end - at), &indexer);
  if (at) at = ReadTroopTable(g_pTroopTable, g_pOfficerTable, at, static_cast<u64>(end - at));
  if (at) at = ReadForceTable(g_pForceTable, g_pOfficerTable, g_pTroopTable, at, static_cast<u64>(end - at));
  if (at) at = s.eventUnits->ReadSpawnGroups(at, static_cast<u64>(end - at));
  if (!at) return false;
  // The index was checked against the officer count when the section was accepted.
  g.leaderOfficer = g_leaderIndex == kOfficerIndexNone ? nullptr : g_pOfficerTable->Get(g_leaderIndex);
  // The section holds force numbers, so the pointers are looked up again.
  for (u32 p = 0; p < 2; ++p) g_pForceTable->playerForces[p] = g_pForceTable->Get(g.forceOfPlayer[p]);

  if (g.gameMode != 0) return true;
  if (s.story) s.story->ClearSequenceRestoreFlag();
  if (first.empty() || second.empty()) return true;
  // One cursor over the first list but its last entry, then the second;
  // every troop checked takes the next entry.
  const u64 firstCount = first.size() - 1;
  u64 entry = 0;
  for (u32 i = 0; i < kTroopCount && entry < firstCount + second.size(); ++i) {
    CTroop* troop = g_pTroopTable->Get(i);
    // Free places and players' troops use up no entry.
    if (!troop->IsInUse() || troop->Has(kTroopPlayerBits)) continue;
    const SPersonIndexPlacement& place = entry < firstCount ? first[entry] : second[entry - firstCount];
    // Moves on before the person is compared, so a troop that does not match still uses its entry
    // and the later ones stay in step.
    ++entry;
    if (!troop->officer || g_PersonIndexTable.GetPersonId(place.record) != troop->officer->person) continue;
    // The stored number is read as signed 16 bits and scaled by 100, so 0xFFFF means -1 and gives
    // -100.
    const f32 x = static_cast<f32>(static_cast<i16>(place.x)) * 100.0f;
    const f32 z = static_cast<f32>(static_cast<i16>(place.z)) * 100.0f;
    WarpTroop(troop, x, z, troop->heading);
  }
  return true;
}
