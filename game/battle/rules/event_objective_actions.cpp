// The objective actions (ids 35-50) and the objective operations: the
// officers' troop strength as objectives start and end, results, rewards,
// references and the objective slots' texts.
#include "game/battle/rules/event_objective_actions.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/event_action_classes.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/event_message_actions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/objective_slots.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/side_gauges.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

// Also marks the free entries in an objective's officer and point lists, where the reference
// builder takes the first one as the end.
constexpr u32 kNoObjectiveOfficer = 255;
constexpr u32 kSlotFree = 0xFFFFFFFFu;
constexpr u32 kSoundActivated = 27;
constexpr u32 kTagAny = 22;
constexpr u64 kObjectiveOfficerBit = eOS_FOLLOWS_LEADER;  // state bit 49
constexpr u32 kObjectiveTextSize = 512;
// An owner with this translated id is stored as -1, meaning no particular officer.
constexpr u32 kOwnerAny = 256;
constexpr u32 kCharaForce0 = 67;
constexpr u32 kCharaForce1 = 68;
constexpr u32 kCharaCustom = 69;

const SBattleRulesServices& ObjectiveRules() { return g_BattleRulesServices; }

void RefreshForceOrders() {
  if (ObjectiveRules().eventUnits) ObjectiveRules().eventUnits->RefreshForceOrders();
}

// Returns null for a missing HUD state or an index past the timers, so callers can pass an
// unchecked index and test the result.
SEventTimer* HudTimer(u32 index) {
  return g_pBattleEventHudState && index < kEventTimerCount ? &g_pBattleEventHudState->Data().timers[index] : nullptr;
}

u32 OfficerIndexOf(const COfficer* o) { return o && g_pOfficerTable ? g_pOfficerTable->IndexOf(o) : kNoObjectiveOfficer; }

bool IsObjectiveOfficerCommandable(const COfficer* o) { return o && o->IsPresent(); }

// Returns the slot the objective already holds, so preparing it again does not take a second one.
// Otherwise it claims the first free slot, or returns -1 when none is left.
i32 EnterObjectiveSlot(u32 id) {
  const i32 held = FindObjectiveSlot(id);
  if (held >= 0) return held;
  for (u32 s = 0; s < kBattleObjectiveSlots; ++s)
    if (g_BattleGlobals.objectiveId[s] == kSlotFree) {
      g_BattleGlobals.objectiveId[s] = id;
      return static_cast<i32>(s);
    }
  return -1;
}

void SetSlotState(u32 id, u32 state) {
  const i32 slot = FindObjectiveSlot(id);
  if (slot >= 0) g_BattleGlobals.objectiveState[slot] = state;
}

// The message of an objective: its texts and numbers.
struct SObjectiveMessage {
  // The message below points into these three buffers once Fetch has run, so the object must stay
  // in place and outlive all use of the message; a copy would still point at the original's
  // buffers.
  char main[kObjectiveTextSize] = {};
  char second[kObjectiveTextSize] = {};
  char third[kObjectiveTextSize] = {};
  SBattleTextMessage message;
  bool Fetch(u32 entry, u32 bank) {
    message.entry = entry;
    message.main = {main, kObjectiveTextSize};
    message.second = {second, kObjectiveTextSize};
    message.third = {third, kObjectiveTextSize};
    return g_pBattleTextManager && g_pBattleTextManager->FetchMessage(message, bank) != 0;
  }
};

// The slot is needed just for the value written directly at the end; the other setters take the
// objective's id. The third text becomes the title, and the second is not stored here.
void SetSlotTexts(u32 id, i32 slot, const SObjectiveMessage& m) {
  SetObjectiveText(id, m.main);
  SetObjectiveTitle(id, m.third);
  SetObjectiveIcon(id, static_cast<u8>(m.message.number1));
  u32 record[kObjectiveRecordWords];
  for (u32 i = 0; i < kObjectiveRecordWords; ++i) record[i] = static_cast<u32>(m.message.numbers[i]);
  SetObjectiveRecord(id, record);
  g_BattleGlobals.objectiveValue[slot] = static_cast<u32>(m.message.voice);
}

bool FetchNumberedLine(u32 entry, u32 bank, char (&text)[kObjectiveTextSize]) {
  if (!g_pBattleTextManager) return false;
  SBattleTextContext line;
  line.entry = entry;
  line.out = {text, kObjectiveTextSize};
  return g_pBattleTextManager->FetchNumberedLine(line, bank) != 0;
}

// The request carries the reference list and the text by pointer, and the list lives on this stack
// frame, so both have to remain valid until the post returns.
void PostObjectiveNotice(u32 objective, const char* text, bool activeOnly) {
  SMapRefList refs;
  BuildObjectiveReferences(objective, &refs, activeOnly);
  SNoticeRequest n;
  n.kind = 1;
  n.text = text;
  n.blocks[0] = &refs;
  PostBattleNotice(n);
}

void Bookkeep(u32 objective, bool won) {
  if (won) ObjectiveWon(objective);
  else ObjectiveLost(objective);
}

}  // namespace

CObjectiveTable* GetEventObjectiveTable() {
  CBattleEventSystem* system = GetBattleEventSystem();
  return system ? system->GetObjectiveTable() : nullptr;
}

// A plain search for equality: asking for 0xFFFFFFFF would return the first free slot, so callers
// should pass a real objective id.
i32 FindObjectiveSlot(u32 id) {
  for (u32 s = 0; s < kBattleObjectiveSlots; ++s)
    if (g_BattleGlobals.objectiveId[s] == id) return static_cast<i32>(s);
  return -1;
}

// ---- the objective-officer adjustment

void AdjustObjectiveOfficer(u32 objective, u32 kind, u32 officer) {
  // Kind 5 prepares, 0 activates and 1 to 4 end the objective. tagBits2 records the preparation
  // and tagBits the activation. Without clamping the three steps cancel out: on side 0 rate A goes
  // 100, 80, 70, 100 and rate B 100, 100, 150, 100 percent; on the other side rate B goes 100, 50,
  // 10, 100. An officer of a player or one without a troop is left untouched.
  if (officer == kNoObjectiveOfficer || objective >= kObjectiveCount || kind > 5) return;
  COfficer* o = GetOfficerRecord(officer, 4, kind == 0);
  if (!o || o->Has(kOfficerPlayerBits) || !o->firstTroop) return;
  const u32 bit = 1u << objective;
  const bool side0 = o->side == 0;
  i32 da = 0, db = 0;
  if (kind == 0) {
    // Activation needs the bit set by kind 5. An officer that was never prepared for this
    // objective gets no change, which keeps the later restoring step balanced.
    if (!(o->tagBits2 & bit)) return;
    // The test comes before the bit is set, so the rates change for the first active objective and
    // not again for further ones.
    if (!TestFlagBitOrAny(o, kTagAny)) {
      if (side0) da = -10;
      db = side0 ? 50 : -40;
    }
    o->tagBits |= bit;
  } else if (kind <= 4) {
    if (!(o->tagBits2 & bit)) return;
    // Both bits go before the test below, so that this objective does not count itself; the rates
    // are restored once no other one holds the officer.
    o->tagBits &= ~bit;
    o->tagBits2 &= ~bit;
    if (!TestFlagBitOrAny2(o, kTagAny)) {
      if (side0) da = 30;
      db = side0 ? -50 : 90;
    }
  } else {
    // An objective that already marked the officer must not lower his rates a second time.
    if (o->tagBits2 & bit) return;
    if (!TestFlagBitOrAny2(o, kTagAny)) {
      if (side0) da = -20;
      else db = -50;
    }
    o->tagBits2 |= bit;
  }
  // Works in percent and keeps the result between 1 and 800. A rate of 0.05 with a change of -10
  // gives -5 and is raised to 1, so a rate never reaches zero or turns negative here.
  auto clampRate = [](f32 v) { return v < 1.01f ? 1.0f : std::min(v, 800.0f); };
  if (da != 0) {
    const f32 a = clampRate(o->firstTroop->rateA * 100.0f + static_cast<f32>(da));
    SetOfficerTroopRateA(o, static_cast<i32>(a), true);
  }
  if (db != 0) {
    const f32 b = clampRate(o->firstTroop->rateB * 100.0f + static_cast<f32>(db));
    SetOfficerTroopRateB(o, static_cast<i32>(b), true);
  }
}

void AdjustObjectiveOfficers(u32 objective, u32 kind) {
  const CObjectiveTable* table = GetEventObjectiveTable();
  const SObjective* o = table ? table->Get(objective) : nullptr;
  if (!o) return;
  const SObjective copy = *o;  // the adjustment does not change the list
  // Free entries need no check in this loop, because the call returns at once for officer 255.
  for (u8 officer : copy.officers) AdjustObjectiveOfficer(objective, kind, officer);
}

// Applies the activation step again for one officer, over the active objectives whose preparation
// bit he carries. The result counts the objectives visited, including those where the step changed
// nothing.
u32 AdjustActiveObjectivesOfOfficer(u32 officer) {
  const CObjectiveTable* table = GetEventObjectiveTable();
  const COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(officer) : nullptr;
  if (!table || !o) return 0;
  u32 n = 0;
  for (u32 k = 0; k < kObjectiveCount; ++k) {
    if (table->Get(k)->state != eOBS_ACTIVE || !(o->tagBits2 & (1u << k))) continue;
    AdjustObjectiveOfficer(k, 0, officer);
    ++n;
  }
  return n;
}

// Sets or clears the shared objective bit on the listed officers of side 0. Absent officers who
// stay until attacked are passed over, as are unused records.
void UpdateObjectiveFlags(bool set, u32 objective) {
  const CObjectiveTable* table = GetEventObjectiveTable();
  if (!table || !table->Get(objective) || !g_pOfficerTable) return;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    if (!o->IsInUse() || (!IsObjectiveOfficerCommandable(o) && o->Has(eOS_STAYS_UNTIL_ATTACK))) continue;
    if (o->side != 0 || !HasObjectiveOfficer(table, objective, i)) continue;
    if (set) {
      if (!o->Has(kObjectiveOfficerBit)) o->SetState(kObjectiveOfficerBit);
      continue;
    }
    // One state bit serves all objectives, so ending this one may clear it only if no other active
    // objective lists the same officer.
    bool listedElsewhere = false;
    for (u32 k = 0; k < kObjectiveCount && !listedElsewhere; ++k)
      listedElsewhere = k != objective && table->Get(k)->state == eOBS_ACTIVE && HasObjectiveOfficer(table, k, i);
    if (!listedElsewhere && o->Has(kObjectiveOfficerBit)) o->ClearState(kObjectiveOfficerBit);
  }
}

// ---- results and rewards

void ShowObjectiveResult(const SEventActionContext& c, u32 objective) {
  CObjectiveTable* table = GetEventObjectiveTable();
  SObjective* o = table ? table->Get(objective) : nullptr;
  if (!o || !g_pBattleTextManager) return;
  const u32 s = o->state;
  if (s == eOBS_ACTIVE && ObjectiveRules().sound) ObjectiveRules().sound->PlaySoundEffect(kSoundActivated, 0);
  SObjectiveMessage m;
  const bool fetched = m.Fetch(o->messageEntry, c.setIndex);
  const char* text = m.main;
  char line[kObjectiveTextSize] = {};
  if (s != eOBS_ACTIVE) {
    // Without a line the method ends here, before the result flag, the panel record and the
    // notice.
    if (!FetchNumberedLine(c.record->p[2], c.setIndex, line)) return;
    text = line;
    // The active state was handled apart, so any state here other than success is flagged as
    // failure.
    o->flags |= s == eOBS_SUCCEEDED ? eOBF_SUCCESS : eOBF_FAILURE;
    if (ObjectiveRules().hudPanels) ObjectiveRules().hudPanels->RecordObjectiveResult(objective);
  } else {
    if (!fetched) return;  // the state change stands; nothing is shown
    if (ObjectiveRules().hudPanels)
      ObjectiveRules().hudPanels->ShowObjectivePanel(objective, m.message.second.text ? m.message.second.text : "");
    o->lineEntry = static_cast<u8>(c.record->p[2]);
    // Start-up and immediate events skip the spoken line and the opening of the page, but the
    // panel text above and the notice below still come.
    if (!(c.event->flags & (eEF_START_UP | eEF_IMMEDIATE))) {
      ShowEventLine(text, 2, nullptr, 0, false, false);
      if (ObjectiveRules().hudPanels) ObjectiveRules().hudPanels->OpenObjectivePage();
    }
  }
  PostObjectiveNotice(objective, text, s == eOBS_ACTIVE);
}

// Pays an objective's reward at most once, guarded by eOBF_DONE, and returns whether this call
// settled it. A slot with an icon is paid by reward kind; otherwise a nonzero value B makes it a
// reward for the single force named by value A.
bool GrantObjectiveReward(u32 objective) {
  CObjectiveTable* table = GetEventObjectiveTable();
  SObjective* o = table ? table->Get(objective) : nullptr;
  if (!o || (o->flags & eOBF_DONE)) return false;
  const i32 slot = FindObjectiveSlot(objective);
  // With a local player index of 2 or more, kForceCount stands for no force, and the steps that
  // need the player's own force are then skipped.
  const u32 fi = g_BattleGlobals.localPlayer < 2 ? g_BattleGlobals.forceOfPlayer[g_BattleGlobals.localPlayer] : kForceCount;
  CForce* f = g_pForceTable ? g_pForceTable->Get(fi) : nullptr;
  if (slot >= 0 && g_BattleGlobals.objectiveIcon[slot] != 0) {
    // The flag is set before the kind is examined, so an unknown kind, or one whose force is
    // missing, uses the reward up and still returns true.
    o->flags |= eOBF_DONE;
    switch (o->rewardKind) {
      case 0:
        if (f) GrantForceWeaponUpgrade(f);
        break;
      case 1:
        // This kind goes to each active force, on either side, whose leader is present and not
        // retreating. The comparison with f tells the effect which of them is the local player's.
        if (g_pForceTable)
          for (CForce& force : g_pForceTable->forces)
            if (force.IsActive() && IsObjectiveOfficerCommandable(force.leader) && !force.leader->Has(eOS_RETREATING))
              ApplyForceEffect(&force, 6, force.leaderCommand != nullptr, &force == f, 0);
        break;
      case 2:
        if (f) ApplyForceEffect(f, 9, true, true, 0);
        break;
      default: break;
    }
    return true;
  }
  const u16 valueB = GetObjectiveValueB(table, objective);
  // Zero means that no timed reward was set up. The done flag stays clear, so a later call can
  // still pay.
  if (valueB == 0) return false;
  const SEventTimer* own = HudTimer(GetObjectiveTimerIndex(objective));
  // An expired timer forfeits the reward, except when value B is 65535, which OwnerTimer stores
  // for a parameter of 0 and which means no time limit.
  if (valueB < 65535 && own && own->expired != 0) return false;
  o->flags |= eOBF_DONE;
  if (slot >= 0) g_BattleGlobals.objectiveResultBits |= 1u << slot;
  CForce* owner = g_pForceTable ? g_pForceTable->Get(GetObjectiveValueA(table, objective)) : nullptr;
  if (!owner) return true;
  GrantForceWeaponReward(owner);
  // Online, other active forces that play the same character as the owner receive the weapon
  // reward too; the owner is left out because it was paid just above.
  if (g_BattleGlobals.flags & eBF_ONLINE) {
    const u32 ownerIndex = g_pForceTable->IndexOf(owner);
    for (u32 i = 0; i < kForceCount; ++i) {
      CForce& force = g_pForceTable->forces[i];
      if (&force != owner && force.IsActive() &&
          g_BattleGlobals.playerCharacterIds[i] == g_BattleGlobals.playerCharacterIds[ownerIndex])
        GrantForceWeaponReward(&force);
    }
  }
  return true;
}

// Settles a result ahead of the ChangeState action that completes it: reward, officer rates,
// notice and bookkeeping all happen here. The announced state stored below is what ChangeState
// later demands before it accepts code 3 or 4, and it then skips the steps done here.
void AnnounceObjectiveResult(u32 objective, bool success, u32 entry, u32 setIndex) {
  CObjectiveTable* table = GetEventObjectiveTable();
  SObjective* o = table ? table->Get(objective) : nullptr;
  if (!o) return;
  o->flags |= success ? eOBF_SUCCESS : eOBF_FAILURE;
  if (ObjectiveRules().hudPanels) ObjectiveRules().hudPanels->RecordObjectiveResult(objective);
  o->state = success ? eOBS_WON_ANNOUNCED : eOBS_LOST_ANNOUNCED;
  SetSlotState(objective, o->state);
  if (success) (void)GrantObjectiveReward(objective);
  AdjustObjectiveOfficers(objective, success ? 1 : 2);
  char text[kObjectiveTextSize] = {};
  // A missing line costs just the notice; the bookkeeping and the new force orders follow in any
  // case.
  if (FetchNumberedLine(entry, setIndex, text)) PostObjectiveNotice(objective, text, false);
  Bookkeep(objective, success);
  RefreshForceOrders();
}

void BuildObjectiveReferences(u32 objective, SMapRefList* out, bool activeOnly) {
  if (!out) return;
  // Emptied before the lookup, so an unknown objective yields an empty list and not the caller's
  // old entries.
  out->count = 0;
  const CObjectiveTable* table = GetEventObjectiveTable();
  const SObjective* o = table ? table->Get(objective) : nullptr;
  if (!o) return;
  constexpr u32 kFlag = 2;
  auto add = [out](const SMapRef& r) {
    // Entries beyond kMapRefMax are dropped silently. Since officers come first, then large
    // points, small points and cells, the cells are the first to be lost.
    if (out->count < kMapRefMax) out->refs[out->count++] = r;
  };
  for (u32 i = 0; i < kObjectiveOfficerMax && o->officers[i] != kNoObjectiveOfficer; ++i) {
    const COfficer* officer = GetOfficerRecord(o->officers[i], 4, activeOnly);
    // For an active objective, absent officers are left out, since a marker would have no one to
    // follow. Results list them as well.
    if (!officer || officer->Has(eOS_PERSON_1477) || (activeOnly && !IsObjectiveOfficerCommandable(officer))) continue;
    add({OfficerIndexOf(officer), eMRK_OFFICER, kFlag, 0, 0});
  }
  for (u32 i = 0; i < kObjectivePointMax && o->largePoints[i] != kNoObjectiveOfficer; ++i)
    add({o->largePoints[i], eMRK_LARGE_POINT, kFlag, 0, 0});
  for (u32 i = 0; i < kObjectivePointMax && o->smallPoints[i] != kNoObjectiveOfficer; ++i)
    add({o->smallPoints[i], eMRK_SMALL_POINT, kFlag, 0, 0});
  // A cell has no object index, so that field holds 0xFFFFFFFF and the position travels in the
  // last two fields.
  for (u32 i = 0; i < kObjectiveCellMax && !o->cells[i].IsFree(); ++i)
    add({0xFFFFFFFFu, eMRK_GRID_CELL, kFlag, static_cast<u32>(o->cells[i].x), static_cast<u32>(o->cells[i].y)});
}

// ---- texts after a restore

void LoadObjectiveTexts(u32 bank) {
  const CObjectiveTable* table = GetEventObjectiveTable();
  if (!table) return;
  // Refills the slots' texts from the ids they already hold and leaves the assignment of slots
  // alone. A slot whose id has no objective in the table is passed over.
  for (u32 s = 0; s < kBattleObjectiveSlots; ++s) {
    const u32 id = g_BattleGlobals.objectiveId[s];
    const SObjective* o = table->Get(id);
    if (!o) continue;
    SObjectiveMessage m;
    if (m.Fetch(o->messageEntry, bank)) SetSlotTexts(id, static_cast<i32>(s), m);
  }
}

u32 RestoreObjectiveDisplay() {
  const CObjectiveTable* table = GetEventObjectiveTable();
  if (!table || !ObjectiveRules().hudPanels) return 0;
  u32 lines = 0;
  for (u32 k = 0; k < kObjectiveCount; ++k) {
    if (table->Get(k)->state != eOBS_ACTIVE) continue;
    char text[kObjectiveTextSize];
    // A failed text ends the whole loop, so later active objectives get no line either, and the
    // result counts the lines added up to that point.
    if (!GetObjectiveDisplayText(k, text, sizeof text)) break;
    ObjectiveRules().hudPanels->AddObjectiveLine(text, k);
    ++lines;
  }
  return lines;
}

bool GetObjectiveDisplayText(u32 objective, char* out, u32 size) {
  // The last byte is reserved for the terminator, so size must be at least 1. The check disappears
  // when NDEBUG is defined, and with size 0 the writes below would then leave the buffer.
  assert(out && size > 0);
  // Cleared first, so that a caller who ignores a false result still holds an empty string.
  out[0] = 0;
  const CObjectiveTable* table = GetEventObjectiveTable();
  const SObjective* o = table ? table->Get(objective) : nullptr;
  SObjectiveMessage m;
  if (!o || !m.Fetch(o->messageEntry, 0)) return false;
  // Objectives 20 and 21 show their second form.
  const char* text = objective >= 20 && m.message.second.text ? m.second : m.main;
  std::strncpy(out, text, size - 1);
  // strncpy writes no terminator when the text fills the space, so a long text is cut and closed
  // by hand.
  out[size - 1] = 0;
  return true;
}

// ---- the actions

namespace event_actions {
namespace {

// The objective of p0: only event set 0 addresses objectives.
struct SObjectiveRef {
  CObjectiveTable* table = nullptr;
  SObjective* o = nullptr;
  u32 k = 0;
  explicit operator bool() const { return o != nullptr; }
};

// Resolves the objective once for each action. Actions test the result first and do nothing if it
// is empty, as when the event set is not 0 or the table is missing.
SObjectiveRef Ref(const SEventActionContext& c) {
  SObjectiveRef r;
  const i32 k = SelectUnlessFlag(static_cast<i32>(P(c, 0)), c.setIndex != 0);
  r.table = GetEventObjectiveTable();
  r.o = r.table && k >= 0 ? r.table->Get(static_cast<u32>(k)) : nullptr;
  // A negative k wraps to a huge number here, so k may be used only after the reference has tested
  // true.
  r.k = static_cast<u32>(k);
  return r;
}

// Turns the event's own unit id in parameter n into an id the officer lookups understand; special
// values such as 256 for any owner can come back as well.
u32 Translate(const SEventActionContext& c, u32 n) { return ResolveEventUnitId(P(c, n), c.setIndex, true); }

// Brings an objective into play and has to run before its activation, which relies on the marks
// made here. Each run raises objectiveCount, even for an objective that was prepared before.
void Prepare(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  r.o->messageEntry = static_cast<u8>(P(c, 2));
  r.o->flags &= static_cast<u8>(~eOBF_NEW);
  r.o->words[0] = 0;
  r.o->state = eOBS_PREPARED;
  ++g_BattleGlobals.objectiveCount;
  SObjectiveMessage m;
  if (m.Fetch(r.o->messageEntry, c.setIndex)) {
    const i32 slot = EnterObjectiveSlot(r.k);
    // With all slots taken the texts are not stored, yet the reward kind is still set and the
    // objective goes on without a slot.
    if (slot >= 0) SetSlotTexts(r.k, slot, m);
    r.o->rewardKind = static_cast<u8>(m.message.number2);
  }
  // Kind 5 sets the officers' preparation bit; without it the later activation and ending would
  // return without touching their rates.
  AdjustObjectiveOfficers(r.k, 5);
  // The owner settings pass through a template kept in the table, so the mode has to be written
  // before the objective takes it over.
  SetTemplateOwnerMode(r.table, 3);
  SetObjectiveOwners(r.table, r.k);
}

void OwnerTimer(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  // The timed reward can be arranged only between preparation and activation, and from difficulty
  // 2 upward.
  if (!r || !g_pBattleEventHudState || r.o->state != eOBS_PREPARED || g_BattleGlobals.difficulty < 2) return;
  const u32 chara = P(c, 1);
  u32 owner = kForceCount;
  // Characters 67 and 68 name forces 0 and 1 directly. Any other character is searched among the
  // active forces, and with several matches the last one wins.
  if (chara == kCharaForce0) {
    owner = 0;
  } else if (chara == kCharaForce1) {
    owner = 1;
  } else if (g_pForceTable) {
    for (u32 f = 0; f < kForceCount; ++f) {
      const CForce& force = g_pForceTable->forces[f];
      if (!force.IsActive() || !force.leader || !force.leader->IsInUse()) continue;
      u32 id = g_BattleGlobals.playerCharacterIds[f];
      if (id > kCharaCustom) id = kCharaForce0;
      if (id == chara) owner = f;
    }
  }
  if (owner >= kForceCount) return;
  SetObjectiveValueA(r.table, r.k, static_cast<u16>(owner));
  // A time of 0 becomes 65535, no limit, because a stored 0 would mean that there is no reward.
  // With 300 the value is 300, and an idle timer is loaded with 300 as well.
  SetObjectiveValueB(r.table, r.k, P(c, 2) != 0 ? P(c, 2) : u16{65535});
  SEventTimer* t = HudTimer(GetObjectiveTimerIndex(r.k));
  if (t && !t->active) t->value = t->limit = static_cast<f32>(P(c, 2));
}

// Setting eOBF_DONE here withholds the reward, as GrantObjectiveReward then returns at once and an
// activation does not start the objective's own timer. Parameter 1 of zero lifts that again; the
// timer is stopped in both cases.
void Hide(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  if (P(c, 1) != 0) r.o->flags |= eOBF_DONE;
  else r.o->flags &= static_cast<u8>(~eOBF_DONE);
  if (SEventTimer* t = HudTimer(GetObjectiveTimerIndex(r.k))) t->active = 0;
}

// Moves the objective to the state behind the code in parameter 1. Parameter 3 of zero says that
// the result was announced before, so the steps AnnounceObjectiveResult has done are not repeated.
// An activation runs in full whatever parameter 3 holds.
void ChangeState(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  const u32 code = P(c, 1);
  const bool announced = P(c, 3) == 0;
  // An announced result is only completed from the state its firing left.
  if (announced && ((code == 3 && r.o->state != eOBS_WON_ANNOUNCED) || (code == 4 && r.o->state != eOBS_LOST_ANNOUNCED)))
    return;
  const u32 s = MapAnnouncementKind(code);
  r.o->state = static_cast<u8>(s);
  if (s == eOBS_ACTIVE) UpdateObjectiveFlags(true, r.k);
  else if (s == eOBS_SUCCEEDED || s == eOBS_FAILED) UpdateObjectiveFlags(false, r.k);
  SetSlotState(r.k, s);
  if (s != eOBS_ACTIVE) {
    // Calling this again after an announcement is harmless for a reward already paid, since its
    // done flag makes the second call return false.
    if (s == eOBS_SUCCEEDED) (void)GrantObjectiveReward(r.k);
    if (announced) {
      // Rates, texts and bookkeeping were handled by the announcement; running them again would
      // count the result twice.
      RefreshForceOrders();
      return;
    }
  } else {
    // Starting leaves the value and limit as they are, so they must have been loaded before by
    // LinkTimer or OwnerTimer.
    auto start = [](SEventTimer* t) {
      if (!t) return;
      t->active = 1;
      t->expired = 0;
    };
    if (HasLinkedTimer(r.table, r.k)) start(HudTimer(r.o->linkedTimer));
    if (!(r.o->flags & eOBF_DONE) && GetObjectiveValueB(r.table, r.k) != 0) start(HudTimer(GetObjectiveTimerIndex(r.k)));
  }
  // The state's number doubles as the adjustment kind, so the values of the states and the kinds
  // in AdjustObjectiveOfficer have to stay in step.
  AdjustObjectiveOfficers(r.k, s);
  ShowObjectiveResult(c, r.k);
  if (s == eOBS_SUCCEEDED || s == eOBS_FAILED) Bookkeep(r.k, s == eOBS_SUCCEEDED);
  RefreshForceOrders();
}

void TargetOfficer(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  COfficer* officer = GetOfficerRecord(Translate(c, 1), c.forceClass, false);
  if (!officer) return;
  const u32 index = OfficerIndexOf(officer);
  // The mode spans two 16-bit parameters, low word first: 1 and 0 give 1, while 0 and 1 give
  // 65536, which is ignored.
  const u32 mode = u32{P(c, 2)} | u32{P(c, 3)} << 16;
  const bool active = r.o->state == eOBS_ACTIVE;
  const u32 bit = 1u << r.k;
  if (mode == 0) {
    (void)RemoveObjectiveOfficer(r.table, r.k, index);
    // The officer has already left the list, but the adjustment goes by his tag bits, so it can
    // still restore his rates.
    if (active) AdjustObjectiveOfficer(r.k, 3, index);
    officer->tagBits &= ~bit;
  } else if (mode == 1) {
    (void)AddObjectiveOfficer(r.table, r.k, index);
    // He missed the preparation step, and the activation step returns at once without this bit, so
    // it is set by hand before the adjustment.
    if (active) officer->tagBits2 |= bit;
    AdjustObjectiveOfficer(r.k, r.o->state, index);
  } else {
    return;
  }
  if (active) RefreshForceOrders();
}

void TargetPoint(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  // Any value other than 1 removes the point. Small points are read from parameter 2 and large
  // ones from parameter 3.
  const bool add = P(c, 4) == 1;
  if (P(c, 1) == 0) {
    (void)(add ? AddObjectiveSmallPoint(r.table, r.k, P(c, 2)) : RemoveObjectiveSmallPoint(r.table, r.k, P(c, 2)));
  } else if (P(c, 1) == 1) {
    (void)(add ? AddObjectiveLargePoint(r.table, r.k, P(c, 3)) : RemoveObjectiveLargePoint(r.table, r.k, P(c, 3)));
  }
}

void TargetCell(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  // In contrast to the points, removal needs exactly 0 here; other values change nothing.
  if (P(c, 3) == 1) (void)AddObjectiveCell(r.table, r.k, P(c, 1), P(c, 2));
  else if (P(c, 3) == 0) (void)RemoveObjectiveCell(r.table, r.k, P(c, 1), P(c, 2));
}

void TargetValueCell(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  if (P(c, 4) == 0) (void)RemoveObjectiveValueCell(r.table, r.k, P(c, 1), P(c, 2));
  else (void)AddObjectiveValueCell(r.table, r.k, P(c, 1), P(c, 2), P(c, 3));
}

void LinkTimer(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r || !g_pBattleEventHudState) return;
  r.o->linkedTimer = static_cast<u8>(P(c, 1));
  // 46 and above is no timer.
  SEventTimer* t = HudTimer(P(c, 1));
  // A running timer keeps its time; linking changes the value and limit only while it is idle.
  if (t && !t->active) t->value = t->limit = static_cast<f32>(P(c, 2));
}

// Builds the counter in a local copy, because the progress has to be measured from its fields
// before the starting base can be chosen. It is stored at the end only if the objective has no
// counter yet.
void CounterOfficer(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  SObjectiveCounter counter;
  counter.side = P(c, 2);
  counter.kind = static_cast<u8>(P(c, 1));
  counter.counterIndex = static_cast<u8>(P(c, 4));
  counter.objective = static_cast<u8>(r.k);
  counter.byteArgument = static_cast<u8>(P(c, 6));
  counter.officers[0] = static_cast<u16>(Translate(c, 5));
  counter.goal = S(c, 3);
  counter.base = 0;
  if (counter.kind == 21 && g_pForceTable)
    for (CForce& force : g_pForceTable->forces)
      if (force.IsActive() && force.leader && force.leader->IsInUse())
        SetForceObjectiveSlot(&force, counter.byteArgument, static_cast<i32>(r.k));
  const i32 progress = GetCounterProgress(r.table, counter);
  switch (counter.kind) {
    case 0:
    case 11: {
      // These kinds report what is left as a negative progress: -30 gives base 30 and goal 30.
      // From -1 upward there is too little to count, and no counter is set.
      const i32 base = -progress;
      if (base < 2) return;
      counter.base = static_cast<u16>(base);
      // The goal is a signed 16-bit field, so a base of 40000 is kept as it is while the goal
      // stops at 32767.
      counter.goal = static_cast<i16>(std::min(base, 32767));
      break;
    }
    case 3:
    // These two kinds start from the goal itself and do not use the measured progress.
    case 12: counter.base = static_cast<u16>(counter.goal); break;
    case 5:
    case 6: counter.base = 0; break;
    default: counter.base = static_cast<u16>(progress); break;
  }
  if (r.o->counter.kind == kCounterKindNone) r.o->counter = counter;
}

void CounterOfficers(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r || r.o->counter.kind != kCounterKindNone) return;
  SObjectiveCounter counter;
  counter.side = u32{P(c, 6)} | u32{P(c, 7)} << 16;
  // Parameter 1 packs two bytes: 0x0205 gives kind 5 from the low byte and counter index 2 from
  // the high one.
  counter.kind = static_cast<u8>(P(c, 1));
  counter.counterIndex = static_cast<u8>(P(c, 1) >> 8);
  counter.objective = static_cast<u8>(r.k);
  counter.byteArgument = 0;
  for (u32 i = 0; i < 3; ++i) counter.officers[i] = static_cast<u16>(Translate(c, 3 + i));
  counter.goal = S(c, 2);
  // Measured last, since the progress depends on the fields filled in above.
  counter.base = static_cast<u16>(GetCounterProgress(r.table, counter));
  r.o->counter = counter;
}

void CounterBase(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r || !g_pBattleEventHudState) return;
  const i32 g = GetCounterProgress(r.table, r.o->counter);
  // Mode 0 rebases by the present progress: base 10, progress 15 and parameter 5 give 20. Mode 1
  // just subtracts, so the same base becomes 5. The result is cut to 16 bits, so 3 - 5 is stored
  // as 65534.
  if (P(c, 2) == 0) r.o->counter.base = static_cast<u16>(r.o->counter.base + g - P(c, 1));
  else if (P(c, 2) == 1) r.o->counter.base = static_cast<u16>(r.o->counter.base - P(c, 1));
}

void RefreshList(const SEventActionContext& c) {
  // The list is not refreshed during start-up events, nor without a HUD panel service.
  if (!(c.event->flags & eEF_START_UP) && ObjectiveRules().hudPanels) ObjectiveRules().hudPanels->RefreshObjectiveList();
}

void DisplayOfficers(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  for (u32 i = 0; i < 3; ++i) r.o->displayOfficers[i] = static_cast<u8>(Translate(c, 1 + i));
  RefreshList(c);
}

void DisplayPoint(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r || P(c, 1) == 0) return;
  // The object number counts from 1, with 0 meaning none, hence the subtraction. Without a stage
  // service the entry becomes 0.
  const u32 entry = ObjectiveRules().eventStage ? ObjectiveRules().eventStage->StageEntryOfObject(P(c, 1) - 1u) : 0;
  r.o->displayPoints[P(c, 2) != 0 ? 1 : 0] = static_cast<u8>(entry);
  RefreshList(c);
}

void EnableEntry(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  const bool enable = P(c, 5) != 0;
  // Each kind reads its id from a parameter of its own: 2 for an officer, 3 for a large point and
  // 4 for a small one. Unknown kinds are ignored.
  switch (P(c, 1)) {
    case 0: (void)SetObjectiveOfficerEnabled(r.table, r.k, Translate(c, 2), enable); break;
    case 1: (void)SetObjectiveLargePointEnabled(r.table, r.k, P(c, 3), enable); break;
    case 2: (void)SetObjectiveSmallPointEnabled(r.table, r.k, P(c, 4), enable); break;
    default: break;
  }
}

void Owners(const SEventActionContext& c) {
  SObjectiveRef r = Ref(c);
  if (!r) return;
  // Turns the id for any owner into -1, the same value that the owners keep when the mode does not
  // read them.
  auto owner = [&](u32 n) {
    const u32 id = Translate(c, n);
    return id == kOwnerAny ? -1 : static_cast<i32>(id);
  };
  const u32 mode = P(c, 1);
  i32 a = -1, b = -1;
  // Modes 0 and 2 name one owner and mode 1 names two. With another mode both stay -1, which also
  // overwrites what an earlier action left in the shared template.
  if (mode == 0 || mode == 2) {
    a = owner(2);
  } else if (mode == 1) {
    a = owner(2);
    b = owner(3);
  }
  SetTemplateOwnerMode(r.table, mode);
  SetTemplateOwner(r.table, 0, a);
  SetTemplateOwner(r.table, 1, b);
  // Comes last because it hands the finished template to the objective; setting mode and owners
  // afterwards would miss this one.
  SetObjectiveOwners(r.table, r.k);
}

}  // namespace

// The index is the action id found in the event data, so an entry must keep its number. Each
// function is wrapped by kMake, which lets plain functions serve as actions without a class of
// their own.
void AddObjectiveActions(CreatorTable& t) {
  t[35] = kMake<Prepare>;
  t[36] = kMake<OwnerTimer>;
  t[37] = kMake<Hide>;
  t[38] = kMake<ChangeState>;
  t[39] = kMake<TargetOfficer>;
  t[40] = kMake<TargetPoint>;
  t[41] = kMake<TargetCell>;
  t[42] = kMake<TargetValueCell>;
  t[43] = kMake<LinkTimer>;
  t[44] = kMake<CounterOfficer>;
  t[45] = kMake<CounterOfficers>;
  t[46] = kMake<CounterBase>;
  t[47] = kMake<DisplayOfficers>;
  t[48] = kMake<DisplayPoint>;
  t[49] = kMake<EnableEntry>;
  t[50] = kMake<Owners>;
}

}  // namespace event_actions
