/*
 * Fills the battle's officer records, changes them during the fight, and stores and restores them.
 * The placement fill sets the table's count, and the stronghold, ambusher and proxy fills append
 * behind it, so their order decides the officers' indexes. Each officer heads a list of troops
 * starting at firstTroop, its own troop, and most changes to an officer walk that list to carry
 * the change on. When a troop is lost, OnOfficerTroopLost decides on the announcement, the
 * hand-over of the remaining troops and the retreat. Changes to an officer's standing also reach
 * the map, through UpdateOfficerArea for area sides and RefreshStagePoints for stage points.
 */
#include "game/battle/rules/officer_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "engine/core/memory.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_data.h"
#include "game/data/person_data.h"
#include "game/data/world_sites.h"
#include "game/stage/area_map.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"

namespace {

constexpr u32 kOfficerTableTag = 45;
// The index of no officer or no troop, used in events and in stored links.
constexpr u32 kTableOfficerNone = 0xFFFFFFFFu;
constexpr u32 kAchievementKo1000 = 18;
constexpr u32 kAchievementTotalKo10000 = 19;
constexpr u32 kAchievementTotalKo100000 = 20;

// The person table's kind byte that selects an officer's state bits.
u32 OfficerPersonKind(u32 person) {
  // A person without a record counts as kind 0, which sets no state bits.
  const S_PERSON_RECORD* record = g_PersonTable.GetRecord(person);
  return record ? reinterpret_cast<const u8*>(record)[34] : 0;
}

// The first army of a side's five-army list in the current scenario record.
u32 FirstScenarioArmy(u32 side) {
  // Side 0 reads byte 48 and any other side byte 53, each the start of five one-byte armies. The
  // 48 returned without a record is an army value, not this offset.
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
  return record ? reinterpret_cast<const u8*>(record)[48 + 5 * (side != 0)] : 48;
}

// Both ends belong to the range.
bool InRange(u32 v, u32 lo, u32 hi) { return v >= lo && v <= hi; }

// Steps of 45 degrees in radians, starting at a quarter turn: direction 0 is pi/2, 2 is pi, 4 is
// -pi/2 and 6 is 0. A direction of 8 or more gives 0, the same angle as direction 6.
f32 OfficerDirectionAngle(u32 direction) {
  static constexpr f32 kAngles[8] = {1.5707964f,  2.3561945f,  3.1415927f, -2.3561945f,
                                     -1.5707964f, -0.7853982f, 0.0f,       0.7853982f};
  return direction < 8 ? kAngles[direction] : 0.0f;
}

// SetOfficerMoveMode passes this on to GetFormationPosition for each troop of the officer.
bool RefusesClosedCellsOf(const COfficer* o) { return o->person == 1382 || o->person == 1383; }

// The stage map's stronghold counts follow officer changes at a stage point.
void RefreshStagePoints(const COfficer* o) {
  // An index of kStageMapPoints or more names no point, so the officer cannot change a count.
  if (o->stagePoint >= kStageMapPoints) return;
  if (CStageMap* map = GetBattleStageMap()) map->UpdatePoints(true);
}

// Game mode 3 places officers through the field map: a map point becomes a
// world point, and an area turned by 90, 180 or 270 degrees turns the
// direction by two steps per quarter.
void ConvertFieldMapPlacement(COfficer* o) {
  if (g_BattleGlobals.gameMode != 3 || !g_pAreaMap) return;
  f32 x, z;
  // A negative result leaves the home position as it was. The area below is looked up from the
  // position after conversion, so this has to come first.
  if (g_pAreaMap->ConvertAreaMapToWorld(o->homeX, o->homeZ, &x, &z) >= 0) {
    o->homeX = x;
    o->homeZ = z;
  }
  const AreaMapArea* area = g_pAreaMap->GetAreaRecordAt(o->homeX, o->homeZ);
  // A direction outside 0 to 7 is not turned here; the placement set-up sets it to 0 afterwards.
  if (!area || o->direction >= 8) return;
  switch (area->angle) {
    // The remainder keeps the direction in range: 7 turned by 90 degrees becomes 9 and wraps to 1.
    case 90: o->direction = (o->direction + 2) % 8; break;
    case 180: o->direction = (o->direction + 4) % 8; break;
    case 270: o->direction = (o->direction + 6) % 8; break;
    default: break;
  }
}

void RequestKoAchievement(u32 id) {
  // Without a progress service, or while achievements are locked, the request is dropped.
  IBattleRulesProgress* progress = g_BattleRulesServices.progress;
  if (!progress || progress->AchievementsLocked()) return;
  progress->RequestAchievement(id);
}

// Pointer fields of a stored record: the index in the low four bytes.
void StorePointer(u8* record, size_t offset, u32 index) {
  // All eight bytes are written, with the upper four zero. ReadLink compares the whole word, so
  // leftover pointer bytes would turn a valid index into a refused one.
  const u64 v = index;
  std::memcpy(record + offset, &v, sizeof v);
}
u64 LoadWord(const u8* record, size_t offset) {
  u64 v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}
// A stored link: none, or an index below `limit`; false for anything else.
bool ReadLink(const u8* record, size_t offset, u32 limit, u32* index) {
  const u64 v = LoadWord(record, offset);
  // None is tested before the limit because its value is above every limit in use. A limit of 0
  // therefore still accepts none and refuses each real index.
  if (v == kTableOfficerNone) {
    *index = kTableOfficerNone;
    return true;
  }
  if (v >= limit) return false;
  *index = static_cast<u32>(v);
  return true;
}

}  // namespace

// Compares addresses one by one, so a pointer from outside the table gives none. The walk covers
// all kOfficerCount records, not just those below the count.
u32 COfficerTable::IndexOf(const COfficer* officer) const {
  if (!officer) return kTableOfficerNone;
  for (u32 i = 0; i < kOfficerCount; ++i)
    if (&m_officers[i] == officer) return i;
  return kTableOfficerNone;
}

// The allocator is also passed to the table itself, because DestroyOfficerTable asks the table for
// it when freeing.
COfficerTable* CreateOfficerTable(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  return orgl::NewObject<COfficerTable>(allocator, kOfficerTableTag, allocator);
}

void DestroyOfficerTable(COfficerTable* table) {
  if (table) orgl::DeleteObject(table->GetAllocator(), table);
}

// Clears all kOfficerCount records, including those past the count. Troops are not released, only
// unlinked, and values a set-up writes, such as person and army, stay until then.
void ResetOfficerTable(COfficerTable* table) {
  for (u32 i = 0; i < kOfficerCount; ++i) {
    COfficer& o = *table->Get(i);
    o.state = o.moreState = 0;
    o.tagBits = 0;
    o.destX = o.destZ = 0.0f;
    o.target = nullptr;
    o.firstTroop = nullptr;
    o.koCount = o.playerKoCount = 0;
    o.timeInBattle = 0.0f;
    o.defeatedBy = nullptr;
    o.forceIndex = kOfficerForceNone;
    o.approachState = o.approachFlag = 0;
    o.stagePoint = kOfficerStagePointNone;
    o.stageObject = kOfficerStageObjectNone;
    o.extraBits = 0;
    std::fill(std::begin(o.voiceLines), std::end(o.voiceLines), kOfficerVoiceNone);
    // Size and rates are factors, so their neutral value is 1 and not 0.
    o.sizeFactor = 1.0f;
    std::fill(std::begin(o.rates), std::end(o.rates), 1.0f);
    o.byte172 = 0;
    o.dirty = 0;
  }
  table->SetCount(0);
}

// Touches one record and no table, which lets WriteOfficerTable use it on a copy. Person, army and
// approachState keep their values.
void ResetOfficerRecord(COfficer* o) {
  o->state = o->moreState = o->extraBits = 0;
  o->destX = o->destZ = 0.0f;
  o->target = nullptr;
  o->stagePoint = kOfficerStagePointNone;
  o->firstTroop = nullptr;
  o->koCount = o->playerKoCount = 0;
  o->timeInBattle = 0.0f;
  o->defeatedBy = nullptr;
  o->approachFlag = 0;
  o->tagBits = 0;
  o->dirty = 0;
  o->forceIndex = kOfficerForceNone;
  o->stageObject = kOfficerStageObjectNone;
  std::fill(std::begin(o->voiceLines), std::end(o->voiceLines), kOfficerVoiceNone);
  o->sizeFactor = 1.0f;
  std::fill(std::begin(o->rates), std::end(o->rates), 1.0f);
  o->byte172 = 0;
}

// Looks from the count upwards, so an unused record below the count is not offered. The count is
// left alone; the caller has to raise it.
COfficer* FindFreeOfficer(COfficerTable* table) {
  for (u32 i = table->GetCount(); i < kOfficerCount; ++i)
    if (!table->Get(i)->IsInUse()) return table->Get(i);
  return nullptr;
}

// Takes a player-made id from 1929 to 1932, or an ordinary person id. For an ordinary id, a record
// holding a player-made person answers under the character the player chose: if
// playerCharacterIds[0] is 21, a search for person 21 finds the officer with person 1929.
COfficer* FindOfficerByPerson(COfficerTable* table, u32 person) {
  const u32 count = table->GetCount();
  if (InRange(person, 1929, 1932)) {
    // The player-made persons are the last four records filled.
    if (count < 4) return nullptr;
    for (u32 i = count - 4; i < count; ++i)
      if (table->Get(i)->person == person) return table->Get(i);
    return nullptr;
  }
  for (u32 i = 0; i < count; ++i) {
    COfficer* o = table->Get(i);
    u32 p = o->person;
    if (InRange(p, 1929, 1932)) {
      const u32 chara = g_BattleGlobals.playerCharacterIds[p - 1929];
      // A custom character has no person id of its own, so no ordinary search can match it.
      if (chara >= kBattleCustomChara) continue;
      p = chara;  // a playable character's person id is its character id
    }
    if (p == person) return o;
  }
  return nullptr;
}

// Null outside game mode 0, even if a record carries the proxy bit.
COfficer* FindProxyOfficer(COfficerTable* table) {
  if (g_BattleGlobals.gameMode != 0) return nullptr;
  for (u32 i = 0; i < table->GetCount(); ++i)
    if (table->Get(i)->extraBits & kOfficerExtraProxy) return table->Get(i);
  return nullptr;
}

// With ten entries, the first eight are set up and the last two records wait for the force set-up.
// Testing i + 2 < n rather than i < n - 2 keeps lists of zero or one entry from wrapping around.
void FillOfficersFromPlacements(COfficerTable* table, std::span<const SOfficerPlacement> list) {
  const u32 n = static_cast<u32>(std::min<size_t>(list.size(), COfficerTable::kPlacementFillMax));
  table->SetCount(n);
  // The last two entries belong to the players; the force set-up fills them.
  for (u32 i = 0; i + 2 < n; ++i) {
    COfficer* o = table->Get(i);
    SetupOfficerFromPlacement(o, list[i]);
    // Also tells WriteOfficerTable to keep a kind-7 officer as it is instead of resetting its
    // copy.
    o->SetState(eOS_PLACED);
  }
}

// Turns one placement entry into a full record. State bits are only added in most branches, so the
// record should come in reset or old bits remain. The steps build on each other: army gives side,
// side and rank give the troop count, and the count gives the capacity.
void SetupOfficerFromPlacement(COfficer* o, const SOfficerPlacement& e) {
  o->SetState(eOS_IN_USE);
  o->person = e.person;
  // The entry counts from 1 and the record from 0: 1 becomes 0, 7 becomes 6, and an entry of 0
  // selects 18.
  o->field76 = e.field76 == 0 ? 18 : e.field76 - 1;

  u32 army = e.person == 1439 ? 35 : e.army;
  // These two persons use the entry's army just to find the side, then take that side's first army
  // in the scenario.
  if (e.person == 1477 || e.person == 1478) army = FirstScenarioArmy(GetScenarioSideOfArmy(e.army));
  o->army = army;
  o->side = GetScenarioSideOfArmy(army);

  // Entries are in units of 100, so 125 becomes 12,500. Going through i32 keeps a coordinate
  // stored as a negative number negative.
  o->homeX = static_cast<f32>(static_cast<i32>(e.x)) * 100.0f;
  o->homeZ = static_cast<f32>(static_cast<i32>(e.z)) * 100.0f;
  o->direction = e.direction;
  ConvertFieldMapPlacement(o);
  if (o->direction >= 8) o->direction = 0;

  o->troopKind = e.troopKind;
  // On a reset record there is no destination and no troop yet, so this just stores the mode. The
  // destination follows near the end, once the person's special cases have settled the mode.
  SetOfficerMoveMode(o, e.moveMode);
  o->rank = e.rank;
  if (e.rank == 0) o->SetState(eOS_COMMANDER | eOS_OFFICER_RANK);
  if (e.rank == 1 || e.rank == 2) o->SetState(eOS_OFFICER_RANK);
  o->sizeFactor = 1.0f;

  static constexpr u64 kKindBits[9] = {0,
                                       eOS_STAYS,
                                       eOS_AREA_HOLDER,
                                       eOS_TROOP_PERSON_1398,
                                       eOS_STAYS_UNTIL_ATTACK,
                                       eOS_HIDDEN,
                                       eOS_SPAWN_GROUP,
                                       eOS_NO_TROOPS_KIND7 | eOS_ELIMINATED | eOS_WITHDRAWN | eOS_NO_RETREAT,
                                       eOS_STAYS_UNTIL_HIT};
  // Kinds of 9 and above, like kind 0, add nothing. Kind 7 sets four bits at once and so starts
  // out eliminated and withdrawn.
  const u32 kind = OfficerPersonKind(e.person);
  if (kind < 9 && kKindBits[kind]) o->SetState(kKindBits[kind]);

  if (e.flags & kPlacementWithdrawn) o->SetState(eOS_WITHDRAWN);
  if (e.flags & kPlacementMounted) o->SetState(eOS_MOUNTED);
  // An entry without troops is also kept off the field.
  if (e.flags & kPlacementNoTroops) {
    o->moreState |= kOfficerMoreNoTroops;
    o->SetState(eOS_WITHDRAWN);
  }

  // The person ranges below overlap, so the order of the tests matters; single ids come before the
  // wider range that contains them.
  const u32 p = e.person;
  if (InRange(p, 1929, 1932)) {
    // In a one-player battle person 1930 falls through to the playable bit, as 1931 and 1932 do.
    if (p == 1929) o->SetState(eOS_PLAYER1);
    else if (p == 1930 && g_BattleGlobals.playerCount >= 2) o->SetState(eOS_PLAYER2);
    else o->SetState(eOS_PLAYABLE);
    o->troopCount = 0;
    ClearOfficerTarget(o);
    o->destX = o->destZ = 0.0f;
    SetOfficerMoveMode(o, 0);
  } else if (p == 1477 || p == 1478) {
    if (p == 1477) o->SetState(eOS_PERSON_1477);
    SetOfficerMoveMode(o, 2);
    o->troopCount = 0;
  } else if (InRange(p, 1467, 1476)) {
    o->SetState(eOS_NO_TROOPS_KIND7 | eOS_ELIMINATED | eOS_WITHDRAWN);
    o->troopCount = 0;
  } else if (p == 1493) {
    // True in game mode 3 while progress bit 0 is not set or no progress service exists. The bit
    // is cleared explicitly because the kind table above may already have set it. 1493 also lies
    // in the 1479 to 1518 range, so it has to be handled before that.
    const bool cleared = g_BattleGlobals.gameMode == 3 &&
                         !(g_BattleRulesServices.progress && g_BattleRulesServices.progress->ProgressBit(0));
    if (cleared) o->ClearState(eOS_SPAWN_GROUP);
    else o->SetState(eOS_SPAWN_GROUP);
    o->troopCount = 0;
  } else if (InRange(p, 1479, 1518)) {
    o->SetState(eOS_SPAWN_GROUP);
    o->troopCount = 0;
  } else if (p == 1398) {
    o->SetState(eOS_TROOP_PERSON_1398);
    o->troopCount = e.troopCount;
  } else if (InRange(p, 1382, 1392) || p == 1395 || InRange(p, 1735, 1740)) {
    o->troopCount = e.troopCount;
  } else {
    // Higher ranks outside side 0 get more troops than the entry says: three troops become seven
    // at rank 0 or 1, and six at rank 2.
    u32 extra = 0;
    if (o->side != 0 && e.rank <= 1) extra = 4;
    else if (o->side != 0 && e.rank == 2) extra = 3;
    o->troopCount = e.troopCount + extra;
  }

  // Side 0 may grow by eight troops up to ten, so 0 gives 8 and 3 gives 10. Other sides get half
  // as many again, rounded down: 7 gives 10, and 0 leaves no room at all.
  const u32 capacity = o->side == 0 ? std::min<u32>(o->troopCount + 8, 10) : o->troopCount * 3 / 2;
  o->troopCapacity = std::min(capacity, kOfficerTroopCapacityMax);

  if (p == 1349 || p == 1437 || p == 1440 || p == 1441) o->SetState(eOS_ADVANCING);
  if (o->side != 0 && e.rank >= 4 && p != 1477 && p != 1478) o->SetState(eOS_NO_RETREAT);
  // Reads the record's mode, not the entry's, since the branches above may have replaced it.
  if (o->moveMode == 1 || o->moveMode == 2) {
    o->destX = o->homeX;
    o->destZ = o->homeZ;
  }
  // Needs the final side and state bits, because both decide which side the officer's area is
  // given.
  UpdateOfficerArea(o);
  o->fieldEventId = 0xFFFFFFFFu;
}

// Adds n knock-outs and returns the new count. A playable officer is announced at each new
// hundred, with at most one event per call: 180 plus 150 posts 300 and skips 200, while 950 plus
// 120 crosses a thousand and posts just the kind-2 event with 1,000.
u32 AddOfficerKillCount(COfficerTable* table, COfficer* o, u32 n) {
  if (!o) return 0;
  const u32 old = o->koCount;
  // The sum is formed in 64 bits, so a large n reaches the cap instead of wrapping to a small
  // count.
  o->koCount = static_cast<u32>(std::min<u64>(u64{old} + n, kOfficerKoCap));
  if (o->IsPlayable()) {
    const u32 now = o->koCount;
    const u32 index = table->IndexOf(o);
    if (old / 100 != now / 100) {
      if (old / 1000 != now / 1000) PostOfficerEvent(2, 2, index, now / 1000 * 1000, 0, 0);
      else PostOfficerEvent(1, 2, index, now / 100 * 100, 0, 0);
    }
    if (o->Has(eOS_PLAYER1 | eOS_PLAYER2))
      o->playerKoCount = static_cast<u32>(std::min<u64>(u64{o->playerKoCount} + n, kOfficerKoCap));
  }
  if (o->koCount >= 1000) RequestKoAchievement(kAchievementKo1000);
  // The total for the larger achievements is the roster's stored count, this officer's count and,
  // with two players, the count of the other force's leader.
  const u64 roster = g_BattleRulesServices.progress ? g_BattleRulesServices.progress->RosterKoTotal() : 0;
  u64 total = roster + o->koCount;
  if (g_BattleGlobals.playerCount >= 2 && g_pForceTable) {
    const CForce* other = g_pForceTable->Get(o->forceIndex == 0 ? 1 : 0);
    if (other->leader) total += other->leader->koCount;
  }
  if (total >= 10000) RequestKoAchievement(kAchievementTotalKo10000);
  if (total >= 100000) RequestKoAchievement(kAchievementTotalKo100000);
  return o->koCount;
}

// Only the rank bits and the own troop's rank follow the change; the following troops and bits
// such as eOS_NO_RETREAT stay as they are.
void SetOfficerRank(COfficer* o, u32 rank) {
  if (!o || o->rank == rank) return;
  o->ClearState(eOS_COMMANDER | eOS_OFFICER_RANK);
  if (rank == 0) o->SetState(eOS_COMMANDER | eOS_OFFICER_RANK);
  else if (rank <= 2) o->SetState(eOS_OFFICER_RANK);
  o->rank = rank;
  if (o->firstTroop) o->firstTroop->rank = rank;
}

// Takes an officer off the field, either withdrawn, to return through RefreshOfficer, or
// eliminated and defeated, to return through ReviveOfficer.
void RemoveOfficer(CTroopTable* troops, COfficer* o, bool withdraw) {
  if (!o) return;
  o->SetState(withdraw ? eOS_WITHDRAWN : (eOS_ELIMINATED | eOS_DEFEATED));
  // Spawn-group officers leave through their spawn group (the AI).
  if (!o->Has(eOS_SPAWN_GROUP)) {
    // Runs after the state bits are set, since those bits make the area lose its side. RemoveTroop
    // returns the troop to continue with, so the loop does not read a link from a removed troop.
    UpdateOfficerArea(o);
    for (CTroop* t = o->firstTroop; t;) t = RemoveTroop(troops, t, withdraw);
  }
  o->troopCount = 0;
  RefreshStagePoints(o);
}

// Undoes a withdrawal. An eliminated officer keeps that bit and needs ReviveOfficer instead.
void RefreshOfficer(CTroopTable* troops, COfficer* o) {
  if (!o) return;
  o->ClearState(eOS_WITHDRAWN | eOS_HIDDEN);
  if (!o->Has(eOS_SPAWN_GROUP)) {
    UpdateOfficerArea(o);
    for (CTroop* t = o->firstTroop; t; t = t->next) RefreshTroop(troops, t);
  }
  RefreshStagePoints(o);
}

// Acts on eliminated officers; one that is defeated but not eliminated is left alone. A withdrawn
// bit survives the revival.
void ReviveOfficer(CTroopTable* troops, COfficer* o) {
  if (!o || !o->Has(eOS_ELIMINATED)) return;
  o->ClearState(eOS_ELIMINATED | eOS_DEFEATED | eOS_RETREATING | eOS_HAS_TARGET);
  o->defeatedBy = nullptr;
  o->timeInBattle = 0.0f;
  o->destX = o->destZ = 0.0f;
  o->target = nullptr;
  o->troopCount = 0;
  for (CTroop* t = o->firstTroop; t; t = t->next) ReviveTroop(troops, t);
}

void ClearOfficerLinks(CTroopTable* troops, COfficer* o) {
  if (!o) return;
  if (CTroop* lead = o->firstTroop) {
    // The followers go first and the own troop last, because the walk starts from the own troop's
    // link. ReleaseTroop hands back the next troop.
    for (CTroop* t = lead->next; t;) t = ReleaseTroop(troops, t);
    ReleaseTroop(troops, lead);
  }
  o->state = o->moreState = 0;
  o->dirty = 1;
  o->destX = o->destZ = 0.0f;
  o->target = nullptr;
  o->firstTroop = nullptr;
  o->koCount = 0;
  o->timeInBattle = 0.0f;
  o->defeatedBy = nullptr;
}

// Meant for the player-made persons: any id other than 1929, or 1930 with two players, gives the
// playable bit.
void SetOfficerPerson(CTroopTable* troops, COfficer* o, u32 person) {
  if (!o) return;
  o->person = person;
  o->ClearState(kOfficerPlayerBits);
  if (person == 1929) o->SetState(eOS_PLAYER1);
  else if (person == 1930 && g_BattleGlobals.playerCount >= 2) o->SetState(eOS_PLAYER2);
  else o->SetState(eOS_PLAYABLE);
  o->troopCount = 0;
  if (o->firstTroop) SetTroopPerson(troops, o->firstTroop, person);
}

// The new side is stored before the area and the troops are updated, as UpdateOfficerArea reads it
// from the officer.
void SetOfficerArmy(COfficer* o, u32 army) {
  if (!o || o->army == army) return;
  o->army = army;
  o->side = GetScenarioSideOfArmy(army);
  UpdateOfficerArea(o);
  for (CTroop* t = o->firstTroop; t; t = t->next) ChangeTroopSide(t);
}

namespace {
f32 OfficerRateOf(f32 current, i32 percent, bool absolute) {
  // The value is a percentage: 50 gives 0.5 when absolute, and -20 on a rate of 1.0 gives 0.8. The
  // clamp keeps the rate above zero and cuts an absolute 900 from 9 to 8.
  const f32 r = static_cast<f32>(percent) * 0.01f;
  return std::clamp(absolute ? r : current + r, 1.1920929e-5f, 8.0f);
}
}  // namespace

void SetOfficerTroopRateA(COfficer* o, i32 percent, bool absolute) {
  if (o)
    for (CTroop* t = o->firstTroop; t; t = t->next) t->rateA = OfficerRateOf(t->rateA, percent, absolute);
}
void SetOfficerTroopRateB(COfficer* o, i32 percent, bool absolute) {
  if (o)
    for (CTroop* t = o->firstTroop; t; t = t->next) t->rateB = OfficerRateOf(t->rateB, percent, absolute);
}
void SetOfficerTroopSpeed(COfficer* o, i32 value) {
  if (o)
    for (CTroop* t = o->firstTroop; t; t = t->next) t->speed = static_cast<f32>(value);
}
// With firstOnly the loop ends after the own troop. Eliminated and defeated officers are skipped
// entirely.
void ChangeOfficerTroopLife(COfficer* o, i32 percent, bool firstOnly, bool skipSpawned) {
  if (!o || o->Has(eOS_ELIMINATED | eOS_DEFEATED)) return;
  for (CTroop* t = o->firstTroop; t; t = firstOnly ? nullptr : t->next) ChangeTroopLife(t, percent, skipSpawned);
}
void SetOfficerTroopBehaviour(COfficer* o, u32 value) {
  if (o && o->firstTroop) SetTroopBehaviour(o->firstTroop, value);
}

// Stores the mode and brings the troops' destinations in line with it. Modes 1 and 2 give each
// troop a formation place around the officer's destination; any other mode clears the troops'
// destinations.
void SetOfficerMoveMode(COfficer* o, u32 mode) {
  if (!o) return;
  o->moveMode = mode;
  if (mode == 1 || mode == 2) {
    constexpr f32 kTiny = 1.1920929e-5f;
    // A coordinate of practically zero on either axis means that no destination is set, so the
    // troops keep what they have.
    if (std::fabs(o->destX) < kTiny || std::fabs(o->destZ) < kTiny) return;
    const f32 angle = OfficerDirectionAngle(o->direction);
    u32 i = 0;
    // The place number also counts troops that are skipped, so the others keep their places in the
    // formation when one falls.
    for (CTroop* t = o->firstTroop; t; t = t->next, ++i) {
      if (t->Has(eTF_LEADER_FELL)) continue;
      GetFormationPosition(i, o->destX, o->destZ, angle, o->side, &t->destX, &t->destZ, RefusesClosedCellsOf(o));
    }
    return;
  }
  // A retreating officer's troops keep their destinations. RetreatOfficer depends on this when it
  // switches to mode 0.
  if (o->Has(eOS_RETREATING)) return;
  for (CTroop* t = o->firstTroop; t; t = t->next)
    if (!t->Has(eTF_LEADER_FELL)) t->destX = t->destZ = 0.0f;
}

// With raiseBit off the target bit is left as it was, not cleared.
void SetOfficerTarget(COfficer* o, COfficer* target, bool raiseBit) {
  if (!o) return;
  o->target = target;
  for (CTroop* t = o->firstTroop; t; t = t->next) t->MarkDirty();
  if (raiseBit) o->SetState(eOS_HAS_TARGET);
}

// The destination is written first because SetOfficerMoveMode computes the formation from it.
// Calling that with the unchanged mode is what moves the troops' places.
void SetOfficerPosition(COfficer* o, f32 x, f32 z) {
  if (!o) return;
  o->destX = x;
  o->destZ = z;
  for (CTroop* t = o->firstTroop; t; t = t->next) t->MarkDirty();
  SetOfficerMoveMode(o, o->moveMode);
}

// Takes fine cells of 1,000 units and aims at the centre: cell 12 becomes 12,500.
void SetOfficerDestinationCell(COfficer* o, u32 cellX, u32 cellZ) {
  SetOfficerPosition(o, static_cast<f32>(cellX) * 1000.0f + 500.0f, static_cast<f32>(cellZ) * 1000.0f + 500.0f);
}

void ClearOfficerTarget(COfficer* o) {
  if (!o) return;
  o->target = nullptr;
  o->ClearState(eOS_HAS_TARGET);
}

void ClearOfficerStateBit66(COfficerTable* table) {
  for (u32 i = 0; i < table->GetCount(); ++i) table->Get(i)->moreState &= ~kOfficerMoreUnknownBit66;
}

void ResetOfficerTalk(COfficer* o) {
  if (!o) return;
  std::fill(std::begin(o->voiceLines), std::end(o->voiceLines), kOfficerVoiceNone);
  constexpr u64 kTalkBits = kOfficerExtraTalked | kOfficerExtraSpecialTalk | kOfficerExtraPairTalk | kOfficerExtraGroupTalked;
  o->extraBits &= ~kTalkBits;
  if (o->partner) {
    // The partner may have been linked to someone else since, so its link is cleared only if it
    // still points back here.
    if (o->partner->partner == o) o->partner->partner = nullptr;
    o->partner = nullptr;
  }
}

// Links both ways. Earlier partners of either officer are not told, which is why ResetOfficerTalk
// checks the back link.
void LinkOfficerPartners(COfficer* a, COfficer* b) {
  if (!a || !b || a == b) return;
  a->partner = b;
  b->partner = a;
}

bool IsOfficerOnSide(const COfficer* o, u32 side) { return o && o->IsPresent() && o->side == side; }
u32 MaskOfficerTags(const COfficer* o, u32 mask) { return o ? o->tagBits & mask : 0; }
u32 MaskOfficerTags2(const COfficer* o, u32 mask) { return o ? o->tagBits2 & mask : 0; }

// The single way out for this code's battle events; without an event service they are dropped.
void PostOfficerEvent(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) {
  if (g_BattleRulesServices.eventPosts) g_BattleRulesServices.eventPosts->PostBattleEvent(kind, queue, a, b, c, d);
}

// Writes the count in four bytes and then all kOfficerCount records, used or not, and returns the
// position after the last one. A missing or too small buffer gives null with nothing written.
u8* WriteOfficerTable(const COfficerTable* table, u8* image, u64 size, const SOfficerTroopIndexer* troops) {
  if (!image || size < kOfficerImageSize) return nullptr;
  const u32 count = table->GetCount();
  std::memcpy(image, &count, 4);
  u8* at = image + 4;
  for (u32 i = 0; i < kOfficerCount; ++i, at += sizeof(COfficer)) {
    // A copy, so that the reset below does not touch the live officer.
    COfficer copy = *table->Get(i);
    // Kind-7 officers that were not placed are made again by the next fill.
    if (copy.Has(eOS_NO_TROOPS_KIND7) && !copy.Has(eOS_PLACED)) ResetOfficerRecord(&copy);
    const u32 troop = troops && troops->indexOf && copy.firstTroop ? troops->indexOf(copy.firstTroop) : kTableOfficerNone;
    const u32 target = table->IndexOf(copy.target);
    const u32 defeatedBy = table->IndexOf(copy.defeatedBy);
    const u32 partner = table->IndexOf(copy.partner);
    std::memcpy(at, &copy, sizeof copy);
    // The raw copy still holds live addresses, which mean nothing in a later run, so the four
    // pointer fields are overwritten with indexes.
    StorePointer(at, offsetof(COfficer, target), target);
    StorePointer(at, offsetof(COfficer, firstTroop), troop);
    StorePointer(at, offsetof(COfficer, defeatedBy), defeatedBy);
    StorePointer(at, offsetof(COfficer, partner), partner);
  }
  return at;
}

// Restores an image of WriteOfficerTable in two passes, first checking the links and then copying.
// Returns the position after the records, or null for an image it refuses.
const u8* ReadOfficerTable(COfficerTable* table, const u8* image, u64 size, const SOfficerTroopIndexer* troops) {
  if (!image || size < kOfficerImageSize) return nullptr;
  u32 count;
  std::memcpy(&count, image, 4);
  if (count > kOfficerCount) return nullptr;
  // Without a way to look troops up the limit is 0, so an image that links to any troop is
  // refused.
  const u32 troopLimit = troops && troops->troopAt ? troops->troopCount : 0;

  // Check every link first so that a refused image changes nothing.
  struct Links {
    u32 target, troop, defeatedBy, partner;
  };
  Links links[kOfficerCount];
  const u8* at = image + 4;
  for (u32 i = 0; i < kOfficerCount; ++i, at += sizeof(COfficer)) {
    Links& l = links[i];
    if (!ReadLink(at, offsetof(COfficer, target), kOfficerCount, &l.target) ||
        !ReadLink(at, offsetof(COfficer, firstTroop), troopLimit, &l.troop) ||
        !ReadLink(at, offsetof(COfficer, defeatedBy), kOfficerCount, &l.defeatedBy) ||
        !ReadLink(at, offsetof(COfficer, partner), kOfficerCount, &l.partner))
      return nullptr;
  }

  at = image + 4;
  for (u32 i = 0; i < kOfficerCount; ++i, at += sizeof(COfficer)) {
    COfficer* o = table->Get(i);
    // Copies the stored indexes into the pointer fields as well; they are not usable as pointers
    // until the four assignments below replace them.
    std::memcpy(static_cast<void*>(o), at, sizeof(COfficer));
    const Links& l = links[i];
    o->target = table->Get(l.target);
    o->firstTroop = l.troop == kTableOfficerNone ? nullptr : troops->troopAt(l.troop);
    o->defeatedBy = table->Get(l.defeatedBy);
    o->partner = table->Get(l.partner);
  }
  table->SetCount(count);
  // The area sides are not part of this image, so they are derived again from the restored
  // officers.
  for (u32 i = 0; i < kOfficerCount; ++i) UpdateOfficerArea(table->Get(i));
  // Runs after the area update, which therefore still sees the stored defeat bits. The walk covers
  // records past the count too.
  if (g_BattleGlobals.gameMode == 0)
    for (u32 i = 0; i < kOfficerCount; ++i)
      table->Get(i)->state &= ~(eOS_ELIMINATED | eOS_DEFEATED | eOS_RETREATING);
  return at;
}

// Sends an officer and its troops off towards a retreat point. An officer that may not retreat
// stays until the battle is decided, and a second call on a retreating officer does nothing.
void RetreatOfficer(COfficer* o, bool despawnAll) {
  if (!o) return;
  if ((!(g_BattleGlobals.flags & eBF_DECIDED) && o->Has(eOS_NO_RETREAT)) || o->Has(eOS_RETREATING)) return;
  // Set before the mode changes, since SetOfficerMoveMode would otherwise clear the troops'
  // destinations.
  o->SetState(eOS_RETREATING);
  SetOfficerMoveMode(o, 0);
  ClearOfficerTarget(o);
  o->stageObject = kOfficerStageObjectNone;
  f32 x = 0.0f, z = 0.0f;
  const CTroop* own = o->firstTroop;
  // The search starts at the own troop's route cell; an officer without troops finds no point.
  const bool found = own && FindRetreatPoint(static_cast<i32>(own->routeCell[0]), static_cast<i32>(own->routeCell[1]),
                                             &x, &z);
  if (found) {
    o->destX = x;
    o->destZ = z;
    for (CTroop* t = o->firstTroop; t; t = t->next) t->MarkDirty();
    SetOfficerMoveMode(o, o->moveMode);
  }
  // The troops are told to retreat even when no point was found; `found` tells them whether x and
  // z mean anything.
  for (CTroop* t = o->firstTroop; t; t = t->next) RetreatTroop(t, found, x, z, despawnAll);
  UpdateOfficerArea(o);
  RefreshStagePoints(o);
}

// Handles the loss of one troop in three ways: a player's troop decides the battle result, a
// following troop lowers the count, and the officer's own troop defeats the officer, with
// announcement, hand-over of troops and retreat.
void OnOfficerTroopLost(COfficerTable* table, COfficer* o, CTroopTable* troops, CTroop* troop,
                        const SOfficerDefeater* d) {
  if (!o || !troop) return;
  const u32 index = table ? table->IndexOf(o) : kTableOfficerNone;
  const u64 defeaterBits = d ? d->flags & kTroopPlayerBits : 0;

  if (troop->Has(kTroopPlayerBits)) {
    // The result and the event are given once; a repeated report for the same officer stops here.
    if (o->Has(eOS_DEFEATED)) return;
    o->SetState(eOS_DEFEATED);
    if (d && d->officer) o->defeatedBy = d->officer;
    g_BattleGlobals.flags |= eBF_LEADER_DOWN;
    SetBattleResult(4);
    PostOfficerEvent(16, 8, index, kTableOfficerNone, kTableOfficerNone, kTableOfficerNone);
    return;
  }

  if (!troop->Has(eTF_LEADER)) {
    // The test keeps the unsigned count from wrapping when a loss is reported at zero.
    if (o->troopCount > 0) --o->troopCount;
    // Losing the last follower ends the officer only if its own troop is already lost; otherwise
    // the own troop fights on.
    if (o->troopCount == 0 && o->firstTroop && o->firstTroop->Has(eTF_LOST)) o->SetState(eOS_ELIMINATED);
    // Done last because the record is given back here and `troop` must not be read afterwards.
    if (!troop->IsSpawned() && troops) ReleaseTroop(troops, troop);
    return;
  }

  if (d && d->officer) {
    o->defeatedBy = d->officer;
  } else if (o->Has(eOS_PICK_DEFEATER) && table) {
    // With no known defeater, the first officer in table order that is on the field and on another
    // side gets the credit.
    for (u32 i = 0; i < table->GetCount(); ++i) {
      COfficer* other = table->Get(i);
      if (other->IsInUse() && !other->Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN) &&
          other->side != o->side) {
        o->defeatedBy = other;
        break;
      }
    }
  }
  // The request to pick a defeater holds for one defeat only.
  o->ClearState(eOS_PICK_DEFEATER);
  if (troop->Has(eTF_MARKS_OFFICER)) o->SetState(eOS_LOST_MARKED_TROOP);

  // Has to run before eOS_DEFEATED is set below: the test uses that bit to stay quiet about an
  // unspawned troop of an officer already defeated earlier.
  if (!(!troop->IsSpawned() && o->Has(eOS_DEFEATED)) && !troop->Has(eTF_NO_DEFEAT_MESSAGE)) {
    const bool tagged = o->tagBits != 0;
    if (troop->Has(eTF_AREA_CENTRE)) {
      // The loss of an area centre is announced by side and fine cell instead of by officer.
      PostOfficerEvent(4, tagged ? 7 : 2, o->side, troop->fineCell[0], troop->fineCell[1], 0);
    } else {
      u32 queue;
      // The first match wins. A commander or urgent officer uses queue 7 when a player's troop did
      // it and 9 otherwise; then come tagged officers, officers at a stage point, other defeats by
      // a player, and the rest. A tagged officer at a stage point therefore goes to 7, not 1.
      if (o->Has(eOS_COMMANDER | eOS_URGENT))
        queue = (d && (d->flags & (eTF_PLAYER1 | eTF_PLAYER2))) ? 7 : 9;
      else if (tagged) queue = 7;
      else if (o->stagePoint < 32) queue = 1;
      else if (defeaterBits) queue = 4;
      else queue = 2;
      PostOfficerEvent(3, queue, d && d->officer && table ? table->IndexOf(d->officer) : kTableOfficerNone, index,
                       o->defeatedBy && table ? table->IndexOf(o->defeatedBy) : kTableOfficerNone,
                       defeaterBits ? 1u : 0u);
    }
  }

  o->SetState(eOS_DEFEATED);
  if (!o->Has(eOS_NO_RETREAT)) {
    // The subordinates join the officers nearby that have room, as long as
    // there are any; nearness is in route cells, the unit the search compares.
    COfficer* taker = nullptr;
    for (CTroop* t = troop->next; t;) {
      // One officer takes troops until it is full, and only then is the next one searched for. The
      // search uses the lost troop's cell, so the receivers are near where it fell.
      if (!taker || taker->troopCount >= taker->troopCapacity)
        taker = FindOfficerToReinforce(table, o->side, o->army, troop->routeCell);
      if (!taker) break;
      t = TransferTroop(t, taker, o);
    }
    // Comes after the hand-over, so the troops that found a new officer do not retreat with this
    // one.
    RetreatOfficer(o, true);
  }
  if (o->troopCount == 0 && troop->Has(eTF_LOST)) o->SetState(eOS_ELIMINATED);
  // Cleared at the end because the queue choice and the stage point refresh inside RetreatOfficer
  // still need the old value.
  if (o->stagePoint < 32) o->stagePoint = 32;
}

f32 GetOfficerDirectionAngle(u32 direction) { return OfficerDirectionAngle(direction); }

// Moves an officer with all its troops to a position, bringing it back onto the field first if
// needed, and then gives it a destination there.
void WarpOfficer(CTroopTable* troops, COfficer* o, f32 x, f32 z, f32 angle, bool keepWithdrawn) {
  if (!o) return;
  const CRouteGrid* grid = GetBattleRouteGrid();
  // Game mode 0, or a missing grid, takes the position as given.
  if (g_BattleGlobals.gameMode != 0 && grid && !grid->IsSubCellOpen(FineCellOf(x), FineCellOf(z))) {
    // No open fine cell there: the warp lands on a usable fine cell of the
    // position's route cell, or does not happen.
    const i32 cellX = RouteCellOf(x), cellZ = RouteCellOf(z);
    const RouteCell* cell = grid->GetCell(cellX, cellZ);
    i32 fineX, fineZ;
    // Returns before anything has changed, so a refused warp leaves the officer and its state
    // untouched.
    if (!cell || !cell->walkable || !grid->PickRandomOpenSubCell(cellX, cellZ, &fineX, &fineZ)) return;
    x = static_cast<f32>(fineX) * 1000.0f + 500.0f;
    z = static_cast<f32>(fineZ) * 1000.0f + 500.0f;
  }
  // An eliminated officer is revived whatever keepWithdrawn says. That flag only keeps a withdrawn
  // officer from being refreshed.
  if (!o->IsPresent()) {
    if (o->Has(eOS_ELIMINATED)) ReviveOfficer(troops, o);
    else if (o->Has(eOS_WITHDRAWN) && !keepWithdrawn) RefreshOfficer(troops, o);
  }
  for (CTroop* t = o->firstTroop; t; t = t->next) WarpTroop(t, x, z, angle);
  // The destination: the centre of the area at the own troop's cell, else
  // the own troop's position.
  if (const CTroop* own = o->firstTroop) {
    const i32 cellX = static_cast<i32>(own->routeCell[0]), cellZ = static_cast<i32>(own->routeCell[1]);
    const RouteArea* area =
        grid && cellX >= 0 && cellZ >= 0 && cellX < 256 && cellZ < 256
            ? grid->GetCellArea(static_cast<u8>(cellX), static_cast<u8>(cellZ))
            : nullptr;
    o->destX = area ? static_cast<f32>(area->subX) * 1000.0f + 500.0f : own->storedX;
    o->destZ = area ? static_cast<f32>(area->subY) * 1000.0f + 500.0f : own->storedZ;
  }
  for (CTroop* t = o->firstTroop; t; t = t->next) t->MarkDirty();
  // Applying the same mode again places the troops in formation around the new destination.
  SetOfficerMoveMode(o, o->moveMode);
}

// ---- fills from the stage map and the person-index table

namespace {

constexpr u32 kStrongholdGuard = 1364;
constexpr u32 kAmbusher = 1451;
constexpr u32 kAmbusherCount = 5;
// A limit on the table's count, so an appended list shares it with the first one.
constexpr u32 kPersonIndexFillMax = 127;
constexpr u32 kRefreshedPerson = 1445;
// The two limits are apart on purpose of the state change below: between 3,000 and 3,500 units an
// officer keeps the state it has.
constexpr f32 kApproachFarSq = 12250000.0f;   // 3,500 units
constexpr f32 kApproachNearSq = 9000000.0f;   // 3,000 units


// The guards' placement entry of a stronghold.
SOfficerPlacement GuardEntry(const StageGate& gate, u32 k) {
  SOfficerPlacement e{};
  e.person = kStrongholdGuard;
  e.army = gate.dataByte;
  e.rank = 3;
  const bool oriented = gate.kind != 0;
  // The two guards face opposite ways, one pair of directions for each orientation of the
  // stronghold: 2 and 6, or 4 and 0.
  e.direction = oriented ? (k == 0 ? 2 : 6) : (k == 0 ? 4 : 0);
  // Mode 2 makes the set-up use the guard's home as its destination.
  e.moveMode = 2;
  return e;
}

// The first free fine cell for guard k of a stronghold: steps away from the
// line between its two route cells, at each step across it at 0, +1, -1, +2, -2.
bool FindGuardCell(const CRouteGrid* grid, const StageGate& gate, u32 k, i32* outX, i32* outZ) {
  static constexpr i32 kAcross[5] = {0, 1, -1, 2, -2};
  const bool oriented = gate.kind != 0;
  const i32 cx = gate.cellX, cz = gate.cellY, ki = static_cast<i32>(k);
  // A route cell is five fine cells wide. For an unoriented stronghold at cellX 10, guard 0 starts
  // at fine column 54, the last of cell 10, and guard 1 at 55, the first of cell 11; the row is
  // the middle one of the cell. An oriented one does the same along z.
  const i32 baseX = oriented ? 5 * cx + 2 : 5 * (cx + ki) + (k == 0 ? 4 : 0);
  const i32 baseZ = oriented ? 5 * (cz + ki) + (k == 0 ? 4 : 0) : 5 * cz + 2;
  const i32 away = k == 0 ? -1 : 1;
  // Five steps stay inside the guard's own route cell: guard 0 goes from 54 down to 50 and guard 1
  // from 55 up to 59.
  for (i32 step = 0; step < 5; ++step) {
    for (const i32 across : kAcross) {
      const i32 x = oriented ? baseX + across : baseX + away * step;
      const i32 z = oriented ? baseZ + away * step : baseZ + across;
      if (IsFineCellFree(grid, x, z)) {
        *outX = x;
        *outZ = z;
        return true;
      }
    }
  }
  return false;
}

bool IsNightNow() { return IsNightClockTime(g_BattleGlobals.clock); }

}  // namespace

// Without a grid no cell is free.
bool IsFineCellFree(const CRouteGrid* grid, i32 x, i32 z) { return grid && grid->IsSubCellOpen(x, z); }

// Puts two guards at each standing stronghold that has no officer yet. It has to follow the
// placement fill, which sets the count outright and whose officers the links may name. Without a
// route grid no guard finds a cell, and these strongholds open.
void FillOfficersFromStrongholds(COfficerTable* table) {
  CStageMap* map = GetBattleStageMap();
  const CRouteGrid* grid = map ? map->GetRouteGrid() : nullptr;
  if (!map) return;
  for (u32 g = 0; g < kStageMapGates; ++g) {
    const StageGate* gate = map->GetGate(g);
    if (!gate || gate->kind == kStageGateUnused || (gate->flags & kStageGateStandingPoint) != kStageGateStandingPoint) continue;
    const u32 count = table->GetCount();
    // A link below the count names an officer already in the table, so the stronghold has its own
    // and gets no guards.
    if (!std::all_of(std::begin(gate->links), std::end(gate->links), [count](u8 slot) { return slot >= count; }))
      continue;
    for (u32 k = 0; k < 2 && table->GetCount() < COfficerTable::kPlacementFillMax; ++k) {
      i32 cellX, cellZ;
      if (!FindGuardCell(grid, *gate, k, &cellX, &cellZ)) {
        // No room for the guard: the stronghold opens.
        map->SetGateState(g, false, true);
        continue;
      }
      // Fine cell 12 becomes 125 in the entry, and the set-up turns that into 12,500, the centre
      // of the cell.
      SOfficerPlacement e = GuardEntry(*gate, k);
      e.x = static_cast<u32>(cellX * 10 + 5);  // the cell's centre in units of 100
      e.z = static_cast<u32>(cellZ * 10 + 5);
      const u32 index = table->GetCount();
      COfficer* o = table->Get(index);
      SetupOfficerFromPlacement(o, e);
      o->SetState(eOS_STRONGHOLD | eOS_PLACED);
      // The link keeps the officer's index in one byte, so guards must stay at indexes below 256.
      map->SetGateLink(g, k, static_cast<u8>(index));
      table->SetCount(index + 1);
    }
  }
}

// Adds up to five ambushers for the enemy side, fewer if the table is full. They stay withdrawn,
// which is the state the night ambush takes them from.
void FillAmbushers(COfficerTable* table) {
  SOfficerPlacement e{};
  e.person = kAmbusher;
  e.army = FirstScenarioArmy(1);
  e.rank = 3;
  e.direction = 2;
  e.troopKind = 6;
  e.field76 = 6;
  for (u32 n = 0; n < kAmbusherCount && table->GetCount() < kOfficerCount; ++n) {
    const u32 index = table->GetCount();
    COfficer* o = table->Get(index);
    SetupOfficerFromPlacement(o, e);
    o->SetState(eOS_AMBUSHER | eOS_PLACED | eOS_WITHDRAWN | eOS_DISMISSED);
    table->SetCount(index + 1);
  }
}

// Builds an officer from a row of the person-index table instead of a scenario placement. These
// officers belong to side 0 whatever their army is, have no troops to lead and hold rank 4, so
// they get none of the rank bits.
bool SetupOfficerFromPersonIndex(COfficer* o, const SPersonIndexPlacement& p) {
  // A row past the table fills nothing.
  if (!o || !g_PersonIndexTable.GetRecord(p.record)) return false;
  o->SetState(eOS_IN_USE);
  o->personIndexRecord = p.record;
  o->person = g_PersonIndexTable.GetPersonId(p.record);
  o->voiceKind = p.voiceKind;
  o->side = 0;
  o->army = p.army;
  // The low 16 bits are read as a signed number: 65,436 means -100 and gives -10,000 units.
  o->homeX = static_cast<f32>(static_cast<i16>(p.x)) * 100.0f;
  o->homeZ = static_cast<f32>(static_cast<i16>(p.z)) * 100.0f;
  o->direction = p.direction;
  if (p.present == 0) o->SetState(eOS_WITHDRAWN);
  o->wanderRadius = static_cast<i16>(p.wanderRadius);
  o->patrolWait = p.patrolWait;
  o->idleActionSet = p.idleActionSet <= 100 ? static_cast<i16>(p.idleActionSet) : -1;
  // Indexes 62-100 name no action of the table.
  o->talkAction = p.talkAction < std::size(kOfficerTalkActions) ? kOfficerTalkActions[p.talkAction] : -1;
  static constexpr f32 kSizeFactors[4] = {0.9f, 0.95f, 1.0f, 1.05f};
  o->sizeFactor = p.sizeClass < 4 ? kSizeFactors[p.sizeClass] : 1.0f;
  // Rule 0 keeps the person away at night and rule 1 by day; other values have no effect. The
  // clock is read once, at set-up.
  if ((p.presenceRule == 0 && IsNightNow()) || (p.presenceRule == 1 && !IsNightNow())) o->SetState(eOS_WITHDRAWN);
  // Read as a signed byte, so values from 128 up count as negative and give 0.
  o->joinsLater = static_cast<i8>(p.joinsLater) > 0 ? 1 : 0;
  o->fieldEventId = 0x7FFFFFFF;
  o->troopCount = 0;
  o->troopKind = 20;
  SetOfficerMoveMode(o, 0);
  o->rank = 4;
  return true;
}

// Starts the table over, or adds behind it when `append` is set. An empty first list is caught
// before its last entry is left out, as 0 minus 1 would wrap to a huge length.
void FillOfficersFromPersonIndex(COfficerTable* table, std::span<const SPersonIndexPlacement> list, bool append) {
  if (!append) table->SetCount(0);
  // The first list's last entry is left out.
  const u64 n = append || list.empty() ? list.size() : list.size() - 1;
  for (u64 i = 0; i < n && table->GetCount() < kPersonIndexFillMax; ++i) {
    const u32 index = table->GetCount();
    COfficer* o = table->Get(index);
    // A refused row does not raise the count, so the next row uses the same record.
    if (!SetupOfficerFromPersonIndex(o, list[i])) continue;
    o->SetState(eOS_PLACED);
    table->SetCount(index + 1);
  }
}

// Appends the withdrawn stand-by officer that FindProxyOfficer returns. It starts with row 0 of
// the person-index table and gets its real person from SetProxyPersonIndex.
void FillProxyOfficer(COfficerTable* table) {
  const u32 index = table->GetCount();
  if (index >= kOfficerCount) return;
  SPersonIndexPlacement p{};
  const CDataFile& header = g_CharaParamTable.GetFile();
  // Without a long enough header the position stays at zero.
  if (header.GetData() && header.GetSize() >= 78) {
    std::memcpy(&p.x, header.GetData() + 72, sizeof p.x);
    std::memcpy(&p.z, header.GetData() + 76, sizeof p.z);
  }
  // 255 is outside the range of each choice it is used for: no idle action, no talk action and no
  // presence rule. Size class 2 is the factor 1.0.
  p.voiceKind = 7;
  p.idleActionSet = 255;
  p.joinsLater = 1;
  p.sizeClass = 2;
  p.talkAction = 255;
  p.presenceRule = 255;
  COfficer* o = table->Get(index);
  if (!SetupOfficerFromPersonIndex(o, p)) return;
  o->SetState(eOS_WITHDRAWN);
  o->extraBits |= kOfficerExtraProxy;
  table->SetCount(index + 1);
}

namespace {

// The own troop takes the officer's person.
void GiveOwnTroopPerson(COfficer* o) {
  if (CTroop* t = o->firstTroop) {
    // The troop keeps the person's id and a pointer to its record, so both have to change
    // together.
    t->person = o->person;
    t->personRecord = g_PersonTable.GetRecord(o->person);
  }
}

}  // namespace

// Limited to game mode 0. A row past the table is refused before anything is written.
void SetOfficerPersonIndex(COfficer* o, u32 record) {
  if (!o || g_BattleGlobals.gameMode != 0 || !g_PersonIndexTable.GetRecord(record)) return;
  o->personIndexRecord = static_cast<i32>(record);
  o->person = g_PersonIndexTable.GetPersonId(record);
  GiveOwnTroopPerson(o);
}

void SetProxyPersonIndex(COfficer* o, u32 record) {
  if (o && (o->extraBits & kOfficerExtraProxy)) SetOfficerPersonIndex(o, record);
}

// The counterpart for game mode 3, taking the person id directly.
void SetOfficerPersonInFieldMode(COfficer* o, u32 person) {
  if (!o || g_BattleGlobals.gameMode != 3) return;
  o->person = person;
  GiveOwnTroopPerson(o);
}

void RefreshOfficersOfPerson(COfficerTable* table, CTroopTable* troops) {
  for (u32 i = 0; i < table->GetCount(); ++i)
    if (table->Get(i)->person == kRefreshedPerson) RefreshOfficer(troops, table->Get(i));
}

// The first list fills one record less than its length, so the second starts at firstLength - 1:
// lengths 10 and 4 give indexes 9 to 12. This assumes that neither fill skipped a row.
bool IsOfficerFromSecondPersonList(const COfficerTable* table, const COfficer* o, u32 firstLength, u32 secondLength) {
  if (g_BattleGlobals.gameMode == 0 || !o || firstLength == 0) return false;
  const u32 index = table->IndexOf(o);
  const u32 first = firstLength - 1;
  return index != kTableOfficerNone && index >= first && index < first + secondLength;
}

// ---- destinations, guard, areas and approach

void SetOfficerDestinationArea(COfficer* o, u32 cellX, u32 cellZ) {
  if (!o) return;
  // Route cell 7 begins at fine cell 35, which stays the destination if no open fine cell can be
  // picked.
  i32 fineX = static_cast<i32>(5 * cellX), fineZ = static_cast<i32>(5 * cellZ);
  if (const CRouteGrid* grid = GetBattleRouteGrid())
    (void)grid->PickRandomOpenSubCell(static_cast<i32>(cellX), static_cast<i32>(cellZ), &fineX, &fineZ);
  SetOfficerPosition(o, static_cast<f32>(fineX) * 1000.0f + 500.0f, static_cast<f32>(fineZ) * 1000.0f + 500.0f);
}

void SetOfficerGuard(COfficer* o, bool on) {
  if (!o) return;
  if (on) o->SetState(eOS_GUARDED);
  else o->ClearState(eOS_GUARDED);
  // The bit is kept for an officer that is not spawned, but its character can only be told once it
  // exists.
  if (o->firstTroop && o->firstTroop->IsSpawned() && g_BattleRulesServices.eventStage)
    g_BattleRulesServices.eventStage->SetOfficerGuardCharacter(o, on);
}

// An officer without a troop position counts as infinitely far for practical purposes, so it loses
// any search for the nearest.
f32 GetOfficerTroopDistanceSq(const COfficer* a, const COfficer* b) {
  f32 ax, az, bx, bz;
  if (!GetOfficerTroopPosition(a, &ax, &az) || !GetOfficerTroopPosition(b, &bx, &bz))
    return std::numeric_limits<f32>::max();
  return GroundDistanceSq(ax, az, bx, bz);
}

// Gives the area under an area holder's home position to the holder's side, or to 2 once the
// holder is gone. Sides above 2 are also stored as 2. Callers change the state bits first and then
// call this.
void UpdateOfficerArea(const COfficer* o) {
  if (!o || !o->Has(eOS_AREA_HOLDER)) return;
  CRouteGrid* grid = GetBattleRouteGrid();
  const i32 x = RouteCellOf(o->homeX), z = RouteCellOf(o->homeZ);
  // Cells outside 0 to 255 would wrap in the u8 casts and change some other area.
  if (!grid || x < 0 || z < 0 || x > 255 || z > 255) return;
  const RouteArea* area = grid->GetCellArea(static_cast<u8>(x), static_cast<u8>(z));
  if (!area) return;
  const bool gone = o->Has(eOS_ELIMINATED | eOS_DEFEATED | eOS_WITHDRAWN | eOS_RETREATING);
  grid->SetAreaSide(area->index, static_cast<u8>(gone ? 2 : std::min<u32>(o->side, 2)));
}

// Switches an officer outside side 0 between approach states 1 and 2 by the distance to the
// players; states 0 and 3 are left alone. It advances in state 1, stops advancing within 3,000
// units and starts again from 3,500, so at 3,200 it keeps whichever state it has.
void UpdateOfficerApproachState(COfficer* o) {
  if (!o || o->approachState == 0 || o->approachState == 3 || o->side == 0 || !o->firstTroop) return;
  // Refreshes the squared distance that is read on the next line; without it the comparison would
  // use an old value.
  UpdateTroopPlayerDistance(o->firstTroop);
  const f32 d = o->firstTroop->playerDistance;
  if (o->approachState == 2) {
    if (d >= kApproachFarSq) {
      o->approachState = 1;
      o->SetState(eOS_ADVANCING);
    }
  } else if (d <= kApproachNearSq) {
    o->approachState = 2;
    o->ClearState(eOS_ADVANCING);
  }
}
