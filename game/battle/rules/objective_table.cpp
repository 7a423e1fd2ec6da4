/*
 * Edits the battle's objective records, measures their progress counters and picks where a
 * player's force should be guided next. The lists in a record are packed from the front and the
 * first free entry closes them, so adding takes that entry and removing moves the later ones up.
 * Owners are first set in the table's template record and then copied into an objective by
 * SetObjectiveOwners. ComputeGuidance gathers the force positions, searches the active objectives
 * that apply to the player's force and ranks what it finds by route distance; the caller's skip
 * array carries chosen officers from one call to the next. The officer, force and HUD tables and
 * the rules services are globals that may be absent, and the helpers here then answer a neutral
 * value.
 */
#include "game/battle/rules/objective_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

constexpr u32 kObjectiveTag = orgl::kAllocTagGame;
// Since 255 marks a free byte, it can never be stored as an id; the list editors refuse ids from
// 255 up before they reach the helpers.
constexpr u8 kListEnd = 255;
constexpr u32 kOwnerPlayers = 257;
// One block is 5000 world units and one objective cell 1000, so a block spans five cells; the
// searches below rely on this when they divide cell coordinates by 5.
constexpr f32 kBlockScale = 0.0002f;
constexpr u64 kOfficerOutOfPlay = kOfficerAbsentBits | eOS_RETREATING;

// Null without a HUD state or for an index past the timers, which the linked timer functions treat
// like a timer that is not running.
SEventTimer* ObjectiveHudTimer(u32 index) {
  return g_pBattleEventHudState && index < kEventTimerCount ? &g_pBattleEventHudState->Data().timers[index] : nullptr;
}

SObjective* Objective(CObjectiveTable* table, u32 objective) { return table ? table->Get(objective) : nullptr; }
const SObjective* Objective(const CObjectiveTable* table, u32 objective) {
  return table ? table->Get(objective) : nullptr;
}

// ---- byte lists closed by 255

bool AddToList(u8* list, u32 size, u32 id) {
  // Duplicates are not looked for: adding id 7 twice takes two entries, and RemoveFromList later
  // drops both. A full list stays as it is and gives false.
  for (u32 i = 0; i < size; ++i)
    if (list[i] == kListEnd) {
      list[i] = static_cast<u8>(id);
      return true;
    }
  return false;
}

// Drops every entry equal to id up to the first free one, keeping the order
// of the others; the freed tail becomes free. Enable bits stay with their
// entry positions.
bool RemoveFromList(u8* list, u32 size, u32 id) {
  // Removing 5 from {5, 7, 5, 9, 255} ends with write = 2 and read = 4: the list becomes {7, 9,
  // 255, 255, 255}, and since the two differ the answer is true.
  u32 write = 0, read = 0;
  for (; read < size && list[read] != kListEnd; ++read)
    if (list[read] != id) list[write++] = list[read];
  for (u32 i = write; i < read; ++i) list[i] = kListEnd;
  return write != read;
}

// Switches the bit of each entry that holds the id and answers whether a bit really changed, so
// enabling an enabled entry gives false. Entries from flaggedEntries on have no bit. The scan may
// run over free entries because callers never pass 255 as the id.
bool SetListEnabled(const u8* list, u32 size, u32 id, u16* enabled, u32 flaggedEntries, bool enable) {
  bool changed = false;
  for (u32 i = 0; i < size && i < flaggedEntries; ++i) {
    if (list[i] != id) continue;
    const u16 before = *enabled;
    *enabled = enable ? static_cast<u16>(*enabled | (1u << i)) : static_cast<u16>(*enabled & ~(1u << i));
    changed |= before != *enabled;
  }
  return changed;
}

// ---- cell lists

template <u32 N>
i32 FindCell(const SObjectiveCell (&cells)[N], i32 x, i32 y) {
  for (u32 i = 0; i < N && !cells[i].IsFree(); ++i)
    if (cells[i].x == x && cells[i].y == y) return static_cast<i32>(i);
  return -1;
}

// Closes the gaps left by matching cells and moves the parallel values along, so that value i
// keeps belonging to cell i. Lists without values pass null.
template <u32 N>
bool RemoveCells(SObjectiveCell (&cells)[N], u16* values, i32 x, i32 y) {
  u32 write = 0, read = 0;
  for (; read < N && !cells[read].IsFree(); ++read) {
    if (cells[read].x == x && cells[read].y == y) continue;
    // Both copies use the same write position, so the value has to move before the next line
    // advances it.
    if (values) values[write] = values[read];
    cells[write++] = cells[read];
  }
  if (write == read) return false;
  for (u32 i = write; i < read; ++i) {
    cells[i] = SObjectiveCell{};
    if (values) values[i] = 65535;
  }
  return true;
}

// ---- officers and forces

const COfficer* Officer(u32 id) { return g_pOfficerTable && id < kOfficerCount ? g_pOfficerTable->Get(id) : nullptr; }

bool IsInBattle(const COfficer* o) { return o && o->IsInUse(); }
bool IsPlayerOfficer(const COfficer* o) { return o && o->Has(eOS_PLAYER1 | eOS_PLAYER2); }

// Owners -1 and 257 both stand for an officer led by a player. Other owners are matched by person
// and not by table entry, so two entries of the same person count as one owner. The last line
// reads leader without a check, so callers must have ruled out null.
bool OwnerHolds(i32 owner, const COfficer* leader) {
  if (owner == -1 || owner == static_cast<i32>(kOwnerPlayers)) return IsPlayerOfficer(leader);
  const COfficer* o = owner >= 0 ? Officer(static_cast<u32>(owner)) : nullptr;
  return o && o->person == leader->person;
}

void ForcePosition(const CForce& force, f32* x, f32* z) {
  const orgl::S_FLOAT_VECTOR4 p = GetForcePosition(&force);
  *x = p.x;
  *z = p.z;
}

// The live position counts only while the troop is spawned; otherwise the stored one does.
void TroopPosition(const CTroop& t, f32* x, f32* z) {
  const bool live = t.Has(eTF_SPAWNED);
  *x = live ? t.liveX : t.storedX;
  *z = live ? t.liveZ : t.storedZ;
}

// Cuts toward zero: 12500 gives 2.5 and so block 2, while -4000 gives block 0. NaN, which fails b
// == b, and values too large for an i32 give 0x7FFFFFFF, because converting them would be
// undefined.
i32 Block(f32 v) {
  const f32 b = v * kBlockScale;
  return b == b && b > -2.0e9f && b < 2.0e9f ? static_cast<i32>(b) : 0x7FFFFFFF;
}

// Negative blocks must be sorted out before the casts, which would turn -1 into a huge cell
// number. Without a stage map every target counts as unreachable.
u32 RouteDistance(i32 ax, i32 ay, i32 bx, i32 by) {
  IBattleRulesStageMap* stage = g_BattleRulesServices.stageMap;
  if (!stage || ax < 0 || ay < 0 || bx < 0 || by < 0 || ax == 0x7FFFFFFF ||
      bx == 0x7FFFFFFF)
    return kGuidanceRankUnreachable;
  return stage->RouteCellDistance(static_cast<u32>(ax), static_cast<u32>(ay), static_cast<u32>(bx),
                                  static_cast<u32>(by));
}

u32 ForceTallyFigure(u32 figure, u32 force) {
  return g_BattleRulesServices.eventUnits ? g_BattleRulesServices.eventUnits->ForceTallyFigure(figure, force) : 0;
}

// The value is capped before the cast, so a large sum cannot turn negative. The result itself may
// be below zero: a value of 30 with base 50 gives -20.
i32 Minus(u64 value, u16 base) { return static_cast<i32>(std::min<u64>(value, 0x7FFFFFFF)) - i32{base}; }

// These kinds show what is left instead of what is done. Kinds 15 and 18 share their progress with
// 4 and 1 and differ from them in this direction; the first group counts down only for side 0.
bool CountsDown(const SObjectiveCounter& c) {
  switch (c.kind) {
    case 0: case 2: case 3: case 9: case 11: case 12: return c.side == 0;
    case 15: case 18: return true;
    default: return false;
  }
}

}  // namespace

// ---- records, table and briefing

SObjective::SObjective() {
  // The byte lists must start at 255 to be empty; a list of zeros would read as full of id 0.
  std::memset(officers, kListEnd, sizeof officers);
  std::memset(largePoints, kListEnd, sizeof largePoints);
  std::memset(smallPoints, kListEnd, sizeof smallPoints);
  std::fill(std::begin(cellValues), std::end(cellValues), u16{65535});
}

void CObjectiveTable::Reset() {
  // The template is cleared too, so owners set for earlier objectives do not carry over into the
  // next ones.
  m_template = SObjective{};
  for (SObjective& o : m_records) {
    const u8 lineEntry = o.lineEntry;  // not reset
    o = SObjective{};
    o.lineEntry = lineEntry;
  }
}

// The table is later deleted through the same allocator, which it hands back itself, so the
// allocator has to outlive the table.
CObjectiveTable* CreateObjectiveTable(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  return orgl::NewObject<CObjectiveTable>(allocator, kObjectiveTag, allocator);
}

void DestroyObjectiveTable(CObjectiveTable* table) {
  if (table) orgl::DeleteObject(table->GetAllocator(), table);
}

SBriefingRecord* CreateBriefingRecord(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  SBriefingRecord* r = orgl::NewObject<SBriefingRecord>(allocator, kObjectiveTag);
  // The record has to carry its allocator, since DestroyBriefingRecord gets nothing but the
  // record.
  if (r) r->allocator = allocator;
  return r;
}

void InitBriefingRecord(SBriefingRecord* record) {
  if (!record) return;
  // Only the groups are reset; assigning a fresh record as a whole would lose the allocator.
  for (SBriefingGroupRecord& g : record->groups) g = SBriefingGroupRecord{};
}

void DestroyBriefingRecord(SBriefingRecord* record) {
  if (record) orgl::DeleteObject(record->allocator, record);
}

// ---- list editing

bool AddObjectiveOfficer(CObjectiveTable* table, u32 objective, u32 officer) {
  SObjective* o = Objective(table, objective);
  // The limit also protects the cast to a byte in AddToList, where 256 would be stored as officer
  // 0.
  return o && officer < kListEnd && AddToList(o->officers, kObjectiveOfficerMax, officer);
}
bool RemoveObjectiveOfficer(CObjectiveTable* table, u32 objective, u32 officer) {
  SObjective* o = Objective(table, objective);
  return o && officer < kListEnd &&
         RemoveFromList(o->officers, kObjectiveOfficerMax, officer);
}
bool HasObjectiveOfficer(const CObjectiveTable* table, u32 objective, u32 officer) {
  const SObjective* o = Objective(table, objective);
  if (!o || officer >= kListEnd) return false;
  for (u32 i = 0; i < kObjectiveOfficerMax && o->officers[i] != kListEnd; ++i)
    if (o->officers[i] == officer) return true;
  return false;
}
// An officer listed beyond the flagged entries cannot be switched, and the answer is then false,
// the same as for an officer who is not listed.
bool SetObjectiveOfficerEnabled(CObjectiveTable* table, u32 objective, u32 officer, bool enable) {
  SObjective* o = Objective(table, objective);
  return o && officer < kListEnd &&
         SetListEnabled(o->officers, kObjectiveOfficerMax, officer, &o->officerEnabled, kObjectiveOfficerFlagged,
                        enable);
}
bool AddObjectiveLargePoint(CObjectiveTable* table, u32 objective, u32 point) {
  SObjective* o = Objective(table, objective);
  // Adding leaves the enable bits alone: the new point takes over whatever bit its list position
  // has.
  return o && point < kListEnd && AddToList(o->largePoints, kObjectivePointMax, point);
}
bool RemoveObjectiveLargePoint(CObjectiveTable* table, u32 objective, u32 point) {
  SObjective* o = Objective(table, objective);
  return o && point < kListEnd &&
         RemoveFromList(o->largePoints, kObjectivePointMax, point);
}
bool SetObjectiveLargePointEnabled(CObjectiveTable* table, u32 objective, u32 point, bool enable) {
  SObjective* o = Objective(table, objective);
  return o && point < kListEnd &&
         SetListEnabled(o->largePoints, kObjectivePointMax, point, &o->largeEnabled, kObjectivePointMax, enable);
}
bool AddObjectiveSmallPoint(CObjectiveTable* table, u32 objective, u32 point) {
  SObjective* o = Objective(table, objective);
  return o && point < kListEnd && AddToList(o->smallPoints, kObjectivePointMax, point);
}
bool RemoveObjectiveSmallPoint(CObjectiveTable* table, u32 objective, u32 point) {
  SObjective* o = Objective(table, objective);
  return o && point < kListEnd &&
         RemoveFromList(o->smallPoints, kObjectivePointMax, point);
}
bool SetObjectiveSmallPointEnabled(CObjectiveTable* table, u32 objective, u32 point, bool enable) {
  SObjective* o = Objective(table, objective);
  return o && point < kListEnd &&
         SetListEnabled(o->smallPoints, kObjectivePointMax, point, &o->smallEnabled, kObjectivePointMax, enable);
}

bool AddObjectiveCell(CObjectiveTable* table, u32 objective, i32 x, i32 y) {
  SObjective* o = Objective(table, objective);
  // A coordinate equal to the free mark is refused, since such a cell could read as free and close
  // the list early.
  if (!o || x == kObjectiveCellFree || y == kObjectiveCellFree) return false;
  for (SObjectiveCell& c : o->cells)
    if (c.IsFree()) {
      c = {x, y};
      return true;
    }
  return false;
}
bool RemoveObjectiveCell(CObjectiveTable* table, u32 objective, i32 x, i32 y) {
  SObjective* o = Objective(table, objective);
  return o && RemoveCells(o->cells, nullptr, x, y);
}
bool AddObjectiveValueCell(CObjectiveTable* table, u32 objective, i32 x, i32 y, u16 value) {
  SObjective* o = Objective(table, objective);
  if (!o || x == kObjectiveCellFree || y == kObjectiveCellFree) return false;
  // The cell and its value go to the same index, the pairing that RemoveCells preserves when it
  // moves entries up.
  for (u32 i = 0; i < kObjectiveValueCellMax; ++i)
    if (o->valueCells[i].IsFree()) {
      o->valueCells[i] = {x, y};
      o->cellValues[i] = value;
      return true;
    }
  return false;
}
bool RemoveObjectiveValueCell(CObjectiveTable* table, u32 objective, i32 x, i32 y) {
  SObjective* o = Objective(table, objective);
  return o && RemoveCells(o->valueCells, o->cellValues, x, y);
}

// Officers listed from kObjectiveOfficerFlagged on are never enabled. Guidance therefore passes
// over them, while the progress counters, which ignore the enable bits, still count them.
bool IsObjectiveOfficerEntryEnabled(const SObjective& objective, u32 entry) {
  return entry < kObjectiveOfficerFlagged && ((objective.officerEnabled >> entry) & 1) != 0;
}

void SetObjectiveValueA(CObjectiveTable* table, u32 objective, u16 value) {
  if (SObjective* o = Objective(table, objective)) o->valueA = value;
}
u16 GetObjectiveValueA(const CObjectiveTable* table, u32 objective) {
  const SObjective* o = Objective(table, objective);
  // A missing objective gives 0, which cannot be told from a stored 0.
  return o ? o->valueA : 0;
}
void SetObjectiveValueB(CObjectiveTable* table, u32 objective, u16 value) {
  if (SObjective* o = Objective(table, objective)) o->valueB = value;
}
u16 GetObjectiveValueB(const CObjectiveTable* table, u32 objective) {
  const SObjective* o = Objective(table, objective);
  return o ? o->valueB : 0;
}

// ---- owners

void SetObjectiveOwners(CObjectiveTable* table, u32 objective) {
  SObjective* o = Objective(table, objective);
  if (!o) return;
  // The template keeps its contents after the copy, so the next objective gets the same owners
  // unless the template setters run in between.
  const SObjective& t = table->Template();
  o->owners[0] = t.owners[0];
  o->owners[1] = t.owners[1];
  o->ownerMode = t.ownerMode;
  o->ownerExtra = t.ownerExtra;
}
void SetTemplateOwner(CObjectiveTable* table, u32 index, i32 id) {
  if (table && index < 2) table->Template().owners[index] = id;
}
void SetTemplateOwnerMode(CObjectiveTable* table, u32 mode) {
  // Capped instead of cut to a byte: a mode of 256 would wrap to 0 and mean the first owner,
  // whereas 255 applies to no force.
  if (table) table->Template().ownerMode = static_cast<u8>(std::min<u32>(mode, 255));
}

bool ObjectiveAppliesToForce(const CObjectiveTable* table, u32 objective, const CForce* force) {
  const SObjective* o = Objective(table, objective);
  // This check also guards OwnerHolds, which reads the leader's person.
  if (!o || !force || !IsInBattle(force->leader)) return false;
  switch (o->ownerMode) {
    case 0: return OwnerHolds(o->owners[0], force->leader);
    case 1: return OwnerHolds(o->owners[0], force->leader) || OwnerHolds(o->owners[1], force->leader);
    // The reverse of mode 0: with owner -1, for example, it covers the forces whose leader is not
    // a player.
    case 2: return !OwnerHolds(o->owners[0], force->leader);
    case 3: return true;
    default: return false;
  }
}

// ---- timers

u32 GetObjectiveTimerIndex(u32 objective) { return kObjectiveFirstTimer + objective; }

bool HasLinkedTimer(const CObjectiveTable* table, u32 objective) {
  const SObjective* o = Objective(table, objective);
  return o && o->linkedTimer < kObjectiveTimerNone;  // 46 or more: none
}

// The -1 stands for no link, no HUD state and a timer that is not active alike.
f32 GetLinkedTimerValue(const CObjectiveTable* table, u32 objective) {
  const SObjective* o = Objective(table, objective);
  const SEventTimer* t = o && HasLinkedTimer(table, objective) ? ObjectiveHudTimer(o->linkedTimer) : nullptr;
  return t && t->active ? t->value : -1.0f;
}

f32 GetLinkedTimerLimit(const CObjectiveTable* table, u32 objective) {
  const SObjective* o = Objective(table, objective);
  const SEventTimer* t = o && HasLinkedTimer(table, objective) ? ObjectiveHudTimer(o->linkedTimer) : nullptr;
  return t && t->active ? t->limit : -1.0f;
}

// The table can be const because the timer belongs to the HUD state. Value and limit stay in the
// timer, but the two getters above answer -1 from now on.
void StopLinkedTimer(const CObjectiveTable* table, u32 objective) {
  const SObjective* o = Objective(table, objective);
  if (SEventTimer* t = o && HasLinkedTimer(table, objective) ? ObjectiveHudTimer(o->linkedTimer) : nullptr) t->active = 0;
}

// ---- progress counter

i32 GetCounterProgress(const CObjectiveTable* table, const SObjectiveCounter& c) {
  const SObjective* o = Objective(table, c.objective);
  // Walks the objective's officer list up to its first free entry. An officer listed twice counts
  // twice, and without an objective the count is 0.
  auto countListed = [&](auto&& test) {
    u32 n = 0;
    if (o)
      for (u32 i = 0; i < kObjectiveOfficerMax && o->officers[i] != kListEnd; ++i)
        if (const COfficer* officer = Officer(o->officers[i]); officer && test(*officer)) ++n;
    return n;
  };
  const COfficer* first = Officer(c.officers[0]);
  switch (c.kind) {
    // Counts losses as the base minus the listed officers of the side still standing: with base 5
    // and three standing, the progress is 2.
    case 0:
    case 11:
      return i32{c.base} - static_cast<i32>(countListed([&](const COfficer& x) {
               return x.IsInUse() && x.side == c.side && !x.Has(eOS_DEFEATED);
             }));
    case 1:
    case 18: return Minus(ForceTallyFigure(0, kForceCount), c.base);
    // Only sides 0 and 1 have a gauge; for another side the gauge counts as 0, which leaves minus
    // the base.
    case 2: return c.side < 2 ? Minus(GetSideGauge(c.side), c.base) : -i32{c.base};
    case 3:
    case 12:
      // Counts the defeated officers directly, so no base is taken off, unlike kinds 0 and 11.
      return static_cast<i32>(
          countListed([&](const COfficer& x) { return x.IsInUse() && x.side == c.side && x.Has(eOS_DEFEATED); }));
    case 4:
    case 15:
    case 16: return Minus(first ? first->koCount : 0, c.base);
    case 5:
    case 6: {
      // The cap of 0x7FFF lets the figure fit the i16 cache. Kind 6 always reads the current
      // figure, while kind 5 stays at its cached value once there is one.
      const i32 value = static_cast<i32>(std::min<u32>(ForceTallyFigure(3, kForceCount), 0x7FFF));
      if (c.kind == 6) return value;
      if (c.cached >= 0) return c.cached;
      return value;
    }
    case 7:
    case 8:
    case 10:
    case 19:
    case 20: return GetEventCounter(c.counterIndex);
    case 9:
      // Goes by the effective side, so an officer counts as soon as that differs from the
      // counter's side.
      return static_cast<i32>(
          countListed([&](const COfficer& x) { return x.IsInUse() && GetOfficerEffectiveSide(&x) != c.side; }));
    case 13: return Minus(ForceTallyFigure(1, kForceCount), c.base);
    // The same figure as kind 13, taken for the first officer's own force only.
    case 22: return Minus(first && first->forceIndex < kForceCount ? ForceTallyFigure(1, first->forceIndex) : 0, c.base);
    case 14: {
      // The sum is 64 bits wide, so adding up several officers cannot wrap before Minus caps it.
      u64 sum = 0;
      for (u16 id : c.officers)
        if (const COfficer* x = Officer(id)) sum += x->koCount;
      return Minus(sum, c.base);
    }
    case 17: return Minus(ForceTallyFigure(2, kForceCount), c.base);
    case 21: {
      // The forces' slot counters of this objective's area.
      u64 sum = 0;
      if (g_pForceTable) {
        // A first officer of 256 takes in all active forces. Otherwise only the force led by that
        // officer counts, and none does when there is no such officer.
        const bool all = c.officers[0] == 256;
        for (const CForce& f : g_pForceTable->forces) {
          if (!f.IsActive() || (!all && (!first || f.leader != first))) continue;
          for (u32 s = 0; s < 2; ++s)
            if (f.slotObjectives[s] == c.objective && f.slotAreas[s] == c.byteArgument) sum += f.slotCounters[s];
        }
      }
      return Minus(sum, c.base);
    }
    default: return 0;
  }
}

i32 GetCounterDisplayValue(const CObjectiveTable* table, const SObjectiveCounter& c) {
  // A cached value of 0 or more wins over the current progress. RefreshObjectiveCounter also goes
  // through here, so once it has stored such a value, further refreshes keep it until the cache is
  // negative again.
  if (c.cached >= 0) return c.cached;
  const i32 p = std::min<i32>(GetCounterProgress(table, c), c.goal);
  // With goal 10 and progress 4, a counter that counts down shows 6 and one that counts up shows
  // 4. Progress past the goal shows 0 or 10.
  return CountsDown(c) ? std::max(c.goal - p, 0) : p;
}

i32 GetCounterGoal(const SObjectiveCounter& c) { return CountsDown(c) ? c.goal : 0; }

// Kinds 0 to 22 are all listed, so a new kind falls into class 9 until it is added here.
u32 GetCounterIconClass(const SObjectiveCounter& c) {
  switch (c.kind) {
    case 0: case 2: case 3: return 0;
    case 1: case 4: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 21: case 22: return 1;
    case 5: case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 9: return 3;
    case 10: return 2;
    case 19: return 7;
    case 20: return 8;
    default: return 9;
  }
}

void RefreshObjectiveCounter(CObjectiveTable* table, u32 objective) {
  SObjective* o = Objective(table, objective);
  if (!o) return;
  const i32 v = GetCounterDisplayValue(table, o->counter);
  // Without the clamp 40000 would be stored as -25536, and a negative cache reads as no cached
  // value.
  o->counter.cached = static_cast<i16>(std::clamp<i32>(v, -32768, 32767));
}

// ---- guidance

u32 FillForceGuidanceRecords(u32 player, SForceGuidanceRecord (&records)[kGuidanceRecordMax]) {
  if (!g_pForceTable) return 0;
  u32 forces[kGuidanceRecordMax];
  u32 n = 0;
  if (player < 4) {
    // Players 0 and 1 get just their own force, and 2 and 3 get nothing. From 4 on, the first
    // playerForceCount forces are taken.
    if (player < 2 && g_BattleGlobals.forceOfPlayer[player] < kForceCount) forces[n++] = g_BattleGlobals.forceOfPlayer[player];
  } else {
    for (u32 f = 0; f < std::min<u32>(g_BattleGlobals.playerForceCount, kForceCount); ++f) forces[n++] = f;
  }
  for (u32 i = 0; i < n; ++i) {
    const CForce& force = g_pForceTable->forces[forces[i]];
    SForceGuidanceRecord& r = records[i];
    r = SForceGuidanceRecord{};
    ForcePosition(force, &r.x, &r.z);
    r.cellX = Block(r.x);
    r.cellY = Block(r.z);
    r.force = forces[i];
    // Forces that are out of play still get a record; RankForce passes over them by this flag.
    r.active = force.IsActive() && IsInBattle(force.leader) && !force.leader->Has(kOfficerOutOfPlay);
  }
  return n;
}

void ResetGuidanceResults(SGuidanceResult* results, u32 count, bool reverse) {
  for (u32 i = 0; i < count; ++i) {
    results[i] = SGuidanceResult{};
    // A reverse search looks for the largest rank, so it has to start from the smallest values.
    if (reverse) {
      results[i].rank = 0;
      results[i].distanceSq = 0.0f;
    }
  }
}

u32 RankForce(const SForceGuidanceRecord* records, u32 recordCount, u32 player, i32 targetX, i32 targetY, f32 x,
              f32 z, bool reverse, f32* distanceSq) {
  // The rank is the route distance, raised by kGuidanceRankUnreachable when another active force
  // is nearer. A target at distance 9 with no rival nearer thus comes before one at distance 3
  // with a rival at 2. The reverse form raises the rank when no other force is farther, for
  // searches that take the largest.
  assert(player < recordCount);
  const SForceGuidanceRecord& own = records[player];
  const u32 d = RouteDistance(own.cellX, own.cellY, targetX, targetY);
  const f32 dsq = (own.x - x) * (own.x - x) + (own.z - z) * (own.z - z);
  if (distanceSq) *distanceSq = dsq;
  bool nearer = false, farther = false;
  for (u32 i = 0; i < recordCount; ++i) {
    if (i == player || !records[i].active) continue;
    const u32 od = RouteDistance(records[i].cellX, records[i].cellY, targetX, targetY);
    const f32 osq = (records[i].x - x) * (records[i].x - x) + (records[i].z - z) * (records[i].z - z);
    // Equal route distances are decided by the straight distance in world units, so two forces in
    // the same block still have an order.
    nearer |= od < d || (od == d && osq < dsq);
    farther |= od > d || (od == d && osq > dsq);
  }
  if (reverse) return d + kGuidanceRankUnreachable - (farther ? kGuidanceRankUnreachable : 0);
  return d + (nearer ? kGuidanceRankUnreachable : 0);
}

namespace {

// Tells whether value replaces best. Ops 0 and 1 prefer smaller values, 3 and larger prefer
// greater ones; with 1 and 3 a later equal value also wins, while 0 and 4 keep the earlier one.
template <class T>
bool CompareOp(u32 op, T best, T value) {
  switch (op) {
    case 0: return best > value;
    case 1: return best >= value;
    case 2: return best == value;
    case 3: return best <= value;
    default: return best < value;
  }
}

// What one ComputeGuidance call shares with its searches. It points to the caller's table and skip
// array, so it must not outlive the call.
struct SGuidanceSearch {
  const CObjectiveTable* table = nullptr;
  SForceGuidanceRecord records[kGuidanceRecordMax];
  u32 recordCount = 0;
  u32 player = 0;  // the player's record
  bool strict = false;
  const u8* skip = nullptr;
};

// The records of forces the objective applies to, the player's first.
u32 ApplyingRecords(const SGuidanceSearch& s, u32 objective, SForceGuidanceRecord (&out)[kGuidanceRecordMax]) {
  u32 n = 0;
  // The player's record goes in untested because ComputeGuidance only searches objectives that
  // apply to that force. RankEntry relies on finding it at index 0.
  out[n++] = s.records[s.player];
  for (u32 i = 0; i < s.recordCount; ++i) {
    if (i == s.player || !s.records[i].active) continue;
    if (ObjectiveAppliesToForce(s.table, objective, &g_pForceTable->forces[s.records[i].force])) out[n++] = s.records[i];
  }
  return n;
}

// Ranks one entry for the player; false when the player cannot reach it.
bool RankEntry(const SForceGuidanceRecord* records, u32 n, i32 bx, i32 by, f32 x, f32 z, u32* rank, f32* dsq) {
  // This has to come before ranking: an unreachable distance would look like a reachable target
  // with a rival nearer.
  if (RouteDistance(records[0].cellX, records[0].cellY, bx, by) >= kGuidanceRankUnreachable) return false;
  *rank = RankForce(records, n, 0, bx, by, x, z, false, dsq);
  return true;
}

bool Better(const SGuidanceResult& best, u32 rank, f32 dsq) {
  return rank < best.rank || (rank == best.rank && dsq < best.distanceSq);
}

// The best result is passed in and carried on, so officers of different objectives compete with
// each other.
void SearchOfficers(const SGuidanceSearch& s, u32 objective, u32 side, SGuidanceResult* best) {
  const SObjective& o = *s.table->Get(objective);
  SForceGuidanceRecord records[kGuidanceRecordMax];
  const u32 n = ApplyingRecords(s, objective, records);
  for (u32 i = 0; i < kObjectiveOfficerMax && o.officers[i] != kListEnd; ++i) {
    if (!IsObjectiveOfficerEntryEnabled(o, i)) continue;
    const u32 id = o.officers[i];
    const COfficer* officer = Officer(id);
    // The first troop supplies both the route cell and the position, so an officer without one
    // cannot be a target.
    if (!IsInBattle(officer) || officer->Has(kOfficerAbsentBits) || officer->side != side || !officer->firstTroop)
      continue;
    // Listed ids are below 255, so the free entries of the skip array never match.
    if (std::find(s.skip, s.skip + 4, static_cast<u8>(id)) != s.skip + 4) continue;
    const CTroop& troop = *officer->firstTroop;
    u32 rank;
    f32 dsq;
    const i32 bx = static_cast<i32>(troop.routeCell[0]), by = static_cast<i32>(troop.routeCell[1]);
    f32 tx, tz;
    TroopPosition(troop, &tx, &tz);
    if (!RankEntry(records, n, bx, by, tx, tz, &rank, &dsq)) continue;
    const u32 cls = GetCellMarkerClass(troop.routeCell[0], troop.routeCell[1], s.strict);
    // The marker class comes before the rank: an officer of class 0 at distance 40 beats one of
    // class 1 at distance 3.
    if (cls < best->markerClass || (cls == best->markerClass && Better(*best, rank, dsq))) {
      *best = {static_cast<i32>(id), rank, dsq, cls, bx, by};
    }
  }
}

// Serves large and small points alike, with the position function passed in. Points carry marker
// class 0, so rank and distance alone decide.
template <class Position>
void SearchPoints(const SGuidanceSearch& s, u32 objective, const u8* list, u16 enabled, Position position,
                  SGuidanceResult* best) {
  SForceGuidanceRecord records[kGuidanceRecordMax];
  const u32 n = ApplyingRecords(s, objective, records);
  for (u32 i = 0; i < kObjectivePointMax && list[i] != kListEnd; ++i) {
    if (!((enabled >> i) & 1)) continue;
    const SMapPosition p = position(list[i]);
    if (p.x < 0.0f && p.z < 0.0f) continue;  // no stage map
    u32 rank;
    f32 dsq;
    if (!RankEntry(records, n, Block(p.x), Block(p.z), p.x, p.z, &rank, &dsq)) continue;
    if (Better(*best, rank, dsq)) *best = {static_cast<i32>(list[i]), rank, dsq, 0, Block(p.x), Block(p.z)};
  }
}

void SearchValueCells(const SGuidanceSearch& s, u32 objective, SGuidanceResult* best) {
  const SObjective& o = *s.table->Get(objective);
  SForceGuidanceRecord records[kGuidanceRecordMax];
  const u32 n = ApplyingRecords(s, objective, records);
  for (u32 i = 0; i < kObjectiveValueCellMax && !o.valueCells[i].IsFree(); ++i) {
    const SObjectiveCell& c = o.valueCells[i];
    // Uses the middle of the cell: cell 12 lies at 12500, whose block is 2, the same as 12 / 5.
    const f32 x = static_cast<f32>(c.x) * 1000.0f + 500.0f, z = static_cast<f32>(c.y) * 1000.0f + 500.0f;
    u32 rank;
    f32 dsq;
    if (!RankEntry(records, n, c.x / 5, c.y / 5, x, z, &rank, &dsq)) continue;
    if (Better(*best, rank, dsq)) *best = {static_cast<i32>(i), rank, dsq, 0, c.x / 5, c.y / 5};
  }
}

u32 FindOfficerTarget(const COfficer* leader) {
  return g_BattleRulesServices.eventUnits ? g_BattleRulesServices.eventUnits->FindOfficerTarget(leader) : 255;
}

// An officer without a troop gets the largest class, so the comparison in ComputeGuidance never
// prefers him.
u32 OfficerMarkerClass(u32 id, bool strict) {
  const COfficer* o = Officer(id);
  if (!o || !o->firstTroop) return 0xFFFFFFFFu;
  return GetCellMarkerClass(o->firstTroop->routeCell[0], o->firstTroop->routeCell[1], strict);
}

}  // namespace

bool FindNearestCell(const CObjectiveTable* table, u32 objective, const SForceGuidanceRecord* records,
                     u32 recordCount, u32 player, u32 op, SGuidanceResult* result) {
  const SObjective* o = Objective(table, objective);
  // The result stays untouched on this early exit; after it, a false answer leaves a reset result.
  if (!o || !result || player >= recordCount || op > 4) return false;
  const bool reverse = op == 4;
  ResetGuidanceResults(result, 1, reverse);
  for (u32 i = 0; i < kObjectiveCellMax && !o->cells[i].IsFree(); ++i) {
    const SObjectiveCell& c = o->cells[i];
    const f32 x = static_cast<f32>(c.x) * 1000.0f + 500.0f, z = static_cast<f32>(c.y) * 1000.0f + 500.0f;
    const i32 bx = c.x / 5, by = c.y / 5;
    if (RouteDistance(records[player].cellX, records[player].cellY, bx, by) >= kGuidanceRankUnreachable) continue;
    f32 dsq;
    const u32 rank = RankForce(records, recordCount, player, bx, by, x, z, reverse, &dsq);
    // Ranks decide whenever they differ; distances count only between equal ranks.
    const bool wins = result->rank != rank ? CompareOp(op, result->rank, rank) : CompareOp(op, result->distanceSq, dsq);
    // The first reachable cell is taken whatever the op says, so later cells have something to
    // compare with.
    if (wins || result->index < 0) *result = {static_cast<i32>(i), rank, dsq, 0, bx, by};
  }
  return result->index >= 0;
}

// Picks in a fixed order: officers of side 1, officers of side 0, then points and value cells. The
// returned target keeps its defaults when nothing is found.
SGuidanceTarget ComputeGuidance(const CObjectiveTable* table, u32 player, u8 (&skip)[4]) {
  SGuidanceTarget target;
  if (!table || !g_pForceTable || player >= 2) return target;
  const u32 forceIndex = g_BattleGlobals.forceOfPlayer[player];
  const CForce* force = g_pForceTable->Get(forceIndex);
  if (!force || !IsInBattle(force->leader)) return target;

  SGuidanceSearch s{};
  s.table = table;
  s.recordCount = FillForceGuidanceRecords(4, s.records);
  s.player = s.recordCount;
  for (u32 i = 0; i < s.recordCount; ++i)
    if (s.records[i].force == forceIndex) s.player = i;
  // The force may lie beyond the first playerForceCount ones. Its record is then fetched
  // separately and appended, provided there is room.
  if (s.player == s.recordCount) {
    if (s.recordCount == kGuidanceRecordMax) return target;
    SForceGuidanceRecord own[kGuidanceRecordMax];
    if (FillForceGuidanceRecords(player, own) != 1) return target;
    s.records[s.recordCount] = own[0];
    s.player = s.recordCount++;
  }
  s.records[s.player].active = true;  // the player's own record always ranks
  const SForceGuidanceRecord& own = s.records[s.player];
  // The strict marker lookup is used for targets only when the player's own cell already has a
  // marker class of 1 or more.
  s.strict = own.cellX >= 0 && own.cellY >= 0 && own.cellX != 0x7FFFFFFF &&
             GetCellMarkerClass(static_cast<u32>(own.cellX), static_cast<u32>(own.cellY), false) >= 1;
  s.skip = skip;

  SGuidanceResult side1, side0, large, small, cells;
  for (u32 k = 0; k < table->Count(); ++k) {
    const SObjective& o = *table->Get(k);
    if (o.state != eOBS_ACTIVE || !ObjectiveAppliesToForce(table, k, force)) continue;
    SearchOfficers(s, k, 1, &side1);
    SearchOfficers(s, k, 0, &side0);
    SearchPoints(s, k, o.largePoints, o.largeEnabled, GetLargePointPosition, &large);
    SearchPoints(s, k, o.smallPoints, o.smallEnabled, GetSmallPointPosition, &small);
    SearchValueCells(s, k, &cells);
  }
  const COfficer* leader = force->leader;
  const bool aiLeader = !IsPlayerOfficer(leader);
  auto chooseOfficer = [&](u32 id) {
    target = {id, 0, 0, 0, true};
    // The chosen officer takes the first free skip entry, so the next call with the same array
    // passes him over. When all four are taken, the choice still stands but is not noted.
    for (u8& slot : skip)
      if (slot == kListEnd) {
        slot = static_cast<u8>(id);
        break;
      }
  };
  if (side1.index >= 0) {
    u32 chosen = static_cast<u32>(side1.index);
    bool dropped = false;
    // A leader who is not a player may turn away from a marked side 1 officer, either for a side 0
    // officer of lower class or for the service's own target if its class is lower. Player leaders
    // keep the best side 1 officer.
    if (aiLeader && side1.markerClass != 0) {
      if (side0.index >= 0 && side0.markerClass < side1.markerClass) {
        dropped = true;
      } else {
        const u32 other = FindOfficerTarget(leader);
        if (other < kOfficerCount && OfficerMarkerClass(other, s.strict) < side1.markerClass) chosen = other;
      }
    }
    if (!dropped) {
      chooseOfficer(chosen);
      return target;
    }
  }
  // Reached when side 1 offered no officer or its officer was dropped for one of lower class.
  if (side0.index >= 0) {
    chooseOfficer(static_cast<u32>(side0.index));
    return target;
  }
  if (large.index < 0 && small.index < 0 && cells.index < 0) {
    // With no officer or place left, a leader who is not a player still gets the target the unit
    // service proposes.
    if (aiLeader) {
      const u32 other = FindOfficerTarget(leader);
      if (other < kOfficerCount) chooseOfficer(other);
    }
    return target;
  }
  // The small point beats the large one, the value cell both, only when strictly better.
  const SGuidanceResult* best = &large;
  if (small.index >= 0 && (best->index < 0 || Better(*best, small.rank, small.distanceSq))) best = &small;
  if (cells.index >= 0 && (best->index < 0 || Better(*best, cells.rank, cells.distanceSq))) best = &cells;
  // A place target carries 255 where an officer target has its id, and 2 where that one has 0. The
  // skip array is not changed.
  target = {255, best->blockX, best->blockY, 2, true};
  return target;
}

// ---- briefing

bool IsLastOfBriefingGroup(const SBriefingRecord* record, u32 group, u32 officer) {
  if (!record || group >= 2) return false;
  const SBriefingGroupRecord& g = record->groups[group];
  auto standing = [](const COfficer* o) { return IsInBattle(o) && !o->Has(eOS_DEFEATED) && o->side == 1; };
  // Modes 0 to 3 use the first mode + 1 officers, so mode 2 checks three. The answer is true only
  // if the given officer is among them and none of the others stands.
  if (g.mode <= 3) {
    bool found = false;
    for (u32 i = 0; i <= g.mode; ++i) {
      if (g.officers[i] == officer) {
        // The officer's own state is not looked at, so the answer is the same before and after he
        // is marked defeated.
        found = true;
        continue;
      }
      if (standing(Officer(g.officers[i]))) return false;
    }
    return found;
  }
  // Mode 4 checks every officer in the table, so the given one need not be named in the group.
  if (g.mode == 4) {
    if (!g_pOfficerTable) return true;
    for (u32 i = 0; i < kOfficerCount; ++i)
      if (i != officer && standing(g_pOfficerTable->Get(i))) return false;
    return true;
  }
  return false;  // mode 5 and above (also -1 and -2)
}

// ---- stored images

void WriteObjectiveImage(const CObjectiveTable* table, u8 (&out)[kObjectiveImageSize]) {
  if (!table) {
    std::memset(out, 0, sizeof out);
    return;
  }
  // The records are stored as raw bytes, so changing their layout also changes the image. The
  // template is not part of it.
  for (u32 i = 0; i < kObjectiveCount; ++i) std::memcpy(out + i * kObjectiveRecordSize, table->Get(i), kObjectiveRecordSize);
}

// Replaces the records only; owners waiting in the template keep their values.
void ReadObjectiveImage(CObjectiveTable* table, const u8 (&in)[kObjectiveImageSize]) {
  // Every field is a plain value whose users check it against its list.
  if (table)
    for (u32 i = 0; i < kObjectiveCount; ++i) std::memcpy(table->Get(i), in + i * kObjectiveRecordSize, kObjectiveRecordSize);
}

void WriteBriefingImage(const SBriefingRecord* record, u8 (&out)[kBriefingImageSize]) {
  if (record) std::memcpy(out, record->groups, sizeof out);
  else std::memset(out, 0, sizeof out);
}

void ReadBriefingImage(SBriefingRecord* record, const u8 (&in)[kBriefingImageSize]) {
  // Only the groups are read back, which keeps the allocator that DestroyBriefingRecord needs.
  if (record) std::memcpy(record->groups, in, sizeof in);
}
