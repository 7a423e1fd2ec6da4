// The battle HUD's missions over the event system's objective table.
#include "game/session/adapters/hud_missions.h"

#include <algorithm>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_objective_actions.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/hud/hud_services.h"

namespace adapters {

namespace {
// Turns entries of the objective table into the records and values the mission panel asks for.
// Each query that needs the table fetches it anew through m_table, so a table that goes away or is
// replaced between calls is noticed, and without one the answers are neutral (null, 0, false, -1).
// GetMission rebuilds its record through MissionRecordOf on each call; that record's warningSlot
// is the slot GetWarningTime expects. ResolveForceGoal also reads the global force and officer
// tables.
constexpr u16 kNoOwnerTimer = 65535;
}  // namespace

// A missing table or objective yields a default record, and the same defaults stay in warningSlot
// and result when their conditions below don't hold.
SHudMissionRecord MissionRecordOf(const CObjectiveTable* table, u32 objective) {
  SHudMissionRecord r;
  const SObjective* o = table ? table->Get(objective) : nullptr;
  if (!o) return r;
  r.status = o->state;
  r.flags = o->flags;
  r.objectiveSubKind = o->counter.side;
  r.objectiveKind = o->counter.kind;
  // Clamped before the cast, since a negative goal would wrap: -1 would become 65535.
  r.targetCount = static_cast<u16>(std::max<i32>(o->counter.goal, 0));
  // Each copy runs for the length of the objective's array, so the record's array must be at least
  // as long. Positions are kept and unused entries are copied along.
  std::copy(std::begin(o->displayOfficers), std::end(o->displayOfficers), r.targetOfficers);
  std::copy(std::begin(o->displayPoints), std::end(o->displayPoints), r.stagePoints);
  std::copy(std::begin(o->officers), std::end(o->officers), r.mapOfficers);
  std::copy(std::begin(o->largePoints), std::end(o->largePoints), r.mapTroops);
  std::copy(std::begin(o->smallPoints), std::end(o->smallPoints), r.furtherTroops);
  // A free cell ends a list, as the panel's end mark does.
  for (u32 i = 0; i < kObjectiveCellMax; ++i) {
    const SObjectiveCell& c = o->cells[i];
    r.cells[i][0] = c.IsFree() ? SHudMissionRecord::kCellEnd : c.x;
    r.cells[i][1] = c.IsFree() ? SHudMissionRecord::kCellEnd : c.y;
  }
  for (u32 i = 0; i < kObjectiveValueCellMax; ++i) {
    const SObjectiveCell& c = o->valueCells[i];
    r.secondCells[i][0] = c.IsFree() ? SHudMissionRecord::kCellEnd : c.x;
    r.secondCells[i][1] = c.IsFree() ? SHudMissionRecord::kCellEnd : c.y;
  }
  // Value B holds the seconds of an owner timer (65535 none), which runs on
  // the objective's own event timer.
  if (o->valueB != kNoOwnerTimer) r.warningSlot = static_cast<u16>(GetObjectiveTimerIndex(objective));
  // rewardKind may be set before the objective is decided, so it counts only once one of these
  // bits is up.
  if (o->flags & (eOBF_SUCCESS | eOBF_FAILURE)) r.result = o->rewardKind;
  return r;
}

CHudMissions::CHudMissions(TableSource table) : m_table(table) {}

// The Get check is also the bounds check for m_records[index]. The pointer stays good for this
// object's lifetime, but asking for the same index again overwrites what it shows.
const SHudMissionRecord* CHudMissions::GetMission(u32 index) {
  const CObjectiveTable* table = m_table();
  if (!table || !table->Get(index)) return nullptr;
  m_records[index] = MissionRecordOf(table, index);
  return &m_records[index];
}

// The flag is ignored: the value is the same at a briefing and in battle.
i32 CHudMissions::GetProgress(u32 index, bool) {
  const CObjectiveTable* table = m_table();
  const SObjective* o = table ? table->Get(index) : nullptr;
  return o ? GetCounterDisplayValue(table, o->counter) : 0;
}

u32 CHudMissions::GetCounterVariant(u32 index) {
  const CObjectiveTable* table = m_table();
  const SObjective* o = table ? table->Get(index) : nullptr;
  return o ? GetCounterIconClass(o->counter) : 0;
}

bool CHudMissions::HasTimeLimit(u32 index) {
  const CObjectiveTable* table = m_table();
  return table && table->Get(index) && HasLinkedTimer(table, index);
}

// Answers -1 for a missing objective, the same value that one without a linked timer gives.
f32 CHudMissions::GetTimeLimit(u32 index, bool) {
  const CObjectiveTable* table = m_table();
  return table && table->Get(index) ? GetLinkedTimerValue(table, index) : -1.0f;
}

// A running objective that applies to the force leads it to its first
// display officer that is in battle (that officer's own troop), else to
// its first goal cell's centre.
bool CHudMissions::ResolveForceGoal(u32 index, u32 force, f32* x, f32* z) {
  const CObjectiveTable* table = m_table();
  const SObjective* o = table ? table->Get(index) : nullptr;
  // On a false return x and z are left unwritten.
  if (!o || o->state != eOBS_ACTIVE || !g_pForceTable) return false;
  const CForce* f = g_pForceTable->Get(force);
  if (!f || !f->IsActive() || !ObjectiveAppliesToForce(table, index, f)) return false;
  for (const u8 id : o->displayOfficers) {
    const COfficer* officer = g_pOfficerTable ? g_pOfficerTable->Get(id) : nullptr;
    const CTroop* t = officer && officer->IsInUse() ? officer->firstTroop : nullptr;
    // An officer not in use or without a troop is passed over; the search goes on with the next
    // id.
    if (!t) continue;
    *x = t->IsSpawned() ? t->liveX : t->storedX;
    *z = t->IsSpawned() ? t->liveZ : t->storedZ;
    return true;
  }
  // Only cells[0] matters: the first pass either breaks on a free cell or returns its centre.
  for (const SObjectiveCell& c : o->cells) {
    if (c.IsFree()) break;
    *x = hud::CellCentre(c.x);
    *z = hud::CellCentre(c.y);
    return true;
  }
  return false;
}

f32 CHudMissions::GetWarningTime(u32 slot) {
  const CBattleEventHudState* state = g_pBattleEventHudState;
  if (!state || slot >= kEventTimerCount) return -1.0f;
  const SEventTimer& t = state->Data().timers[slot];
  // A stopped timer may still hold an old value, so active decides.
  return t.active ? t.value : -1.0f;
}

i64 CHudMissions::RealSecondsSince(const Stopwatch& watch) {
  // Stopping a copy leaves the caller's watch running.
  Stopwatch now = watch;
  StopStopwatch(&now);
  return GetStopwatchSeconds(&now);
}

bool CHudMissions::HasMissionList() { return g_BattleGlobals.resumeFromSuspend != 0 && m_table(); }

// The text sits in one shared buffer, so the next call overwrites the name returned here.
const char* CHudMissions::GetMissionName(u32 index) {
  (void)GetObjectiveDisplayText(index, m_name, sizeof m_name);  // empty when it has none
  return m_name;
}

CHudMissions* BattleHudMissions() {
  // Made on the first call and kept. It holds the function, not a table, so it can outlast any one
  // table.
  static CHudMissions missions(&GetEventObjectiveTable);
  return &missions;
}

}  // namespace adapters
