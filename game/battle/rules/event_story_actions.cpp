// The actions of the story battles (game mode 0, ids 111-156): the officers
// of a walkable field (talk lines, patrols, partners, returns and warps),
// progress bits, pins, field places and events, items, money and rewards,
// and the switch of the playable character.
#include <algorithm>
#include <cstring>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_action_classes.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/flow_state_ids.h"

namespace event_actions {
// A namespace of its own: the families share one unity translation unit.
namespace story {
namespace {

// Character ids below 70 are valid; the lookups here treat 70 and above as no character.
constexpr u32 kNoChara = 70;
constexpr u32 kRewardPointCap = 6000;
constexpr u32 kCutsceneRequestId = 246;
constexpr u32 kSeenEntryFlagBase = 8047;
// Only this event of this sequence makes Warp move a whole group of officers as well.
constexpr u32 kWarpSequence = 159;
constexpr u32 kWarpEvent = 27;
constexpr u32 kGoalRowOpenedGoal = 5;  // the level byte of goal 5 is the row's opened byte

// The services are optional pointers. The actions test each one before use and skip that step when
// it is null.
const SBattleRulesServices& Rules() { return g_BattleRulesServices; }

// Reads parameter n as an officer and may give null, which the actions answer by doing nothing.
COfficer* Officer(const SEventActionContext& c, u32 n) { return GetEventActionOfficer(P(c, n), c, false); }

// Takes a mask and not a bit number, so one call can change several bits, as TalkTarget does.
void SetBit(COfficer* o, u64 bit, bool on) { o->extraBits = on ? (o->extraBits | bit) : (o->extraBits & ~bit); }

// Joins two neighbouring parameters, low half first: 0x5678 followed by 0x1234 gives 0x12345678.
u32 Word32(const SEventActionContext& c, u32 low) { return u32(P(c, low)) | (u32(P(c, low + 1)) << 16); }

// The pins belong to the scenario system, so the list is null while no such system exists.
CScenarioPinList* PinList() {
  CScenarioEventSystem* s = GetScenarioEventSystem();
  return s ? &s->Pins() : nullptr;
}

// The character an officer stands for: its person-index record's character,
// or that character's linked one.
u32 OfficerChara(const COfficer* o) {
  if (o->personIndexRecord < 0) return kNoChara;
  u32 chara = g_PersonIndexTable.GetCharaId(static_cast<u32>(o->personIndexRecord));
  // Follows at most one link. If character 12 links to 40 the result is 40, even when 40 has a
  // link of its own. A link of 70 or more means none.
  if (const S_CHARA_RECORD* r = chara < kNoChara ? g_CharaParamTable.GetRecord(chara) : nullptr; r && r->linkedChara < kNoChara)
    chara = r->linkedChara;
  return chara;
}

bool IsWithdrawn(const COfficer* o) { return o->Has(eOS_WITHDRAWN); }

// The proxy that stood in for a playable character leaves when that
// character's own officer comes back.
void SameCharacterRule(const COfficer* o) {
  // Acts only while the officer is still withdrawn, so it has to run before the call that brings
  // him back.
  if (!IsWithdrawn(o) || !(o->person < 100 || o->person == 1439) || !g_pOfficerTable) return;
  const COfficer* proxy = FindProxyOfficer(g_pOfficerTable);
  // The proxy is compared by character, so linked characters match too. The test against the
  // officer itself keeps him from being withdrawn when he is the proxy.
  if (proxy && proxy != o && !IsWithdrawn(proxy) && OfficerChara(proxy) == OfficerChara(o))
    WithdrawProxyOfficer(g_pOfficerTable, g_pTroopTable);
}

// Force `force`'s leader, its own troop's first command (the leader's
// command while spawned); null when any is missing.
COfficer* ForceLeader(u32 force) {
  if (!g_pForceTable || force >= kForceCount) return nullptr;
  return g_pForceTable->Get(force)->leader;
}

// The command hangs off the officer's first troop. Without a troop the result is null, and the
// actions that need a command then push nothing.
CAiCommand* OfficerCommand(const COfficer* o) { return o && o->firstTroop ? o->firstTroop->firstCommand : nullptr; }

// The leader of the first player force, which need not be force 0 as used by ForceLeader(0).
COfficer* PlayerLeader() {
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  return force ? force->leader : nullptr;
}

void PushField(const SFieldEventRecord& record) {
  if (Rules().fieldEvents) Rules().fieldEvents->PushFieldEventRecord(record);
}

// The array reference lets callers give fewer than nine values in braces; the rest become 0. {5,
// 2} is sent as 5, 2 and seven zeros.
void PushPlain(u32 kind, const u32 (&values)[9]) {
  if (Rules().fieldEvents) Rules().fieldEvents->PushFieldEvent(kind, values);
}

u32 FloatBits(f32 v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// ---- officers

void RearmScenarioEvent(const SEventActionContext& c) {
  CScenarioEventSystem* system = GetScenarioEventSystem();
  CBattleEventSet* set = system ? system->GetEventSet(c.setIndex) : nullptr;
  // Clears only the started bit of an event in the same set as the acting one and keeps its other
  // state bits. An index past the set is ignored.
  if (set && P(c, 0) < set->EventCount()) set->states[P(c, 0)] &= ~eES_STARTED;
}

void TalkLine(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  // The old talk is reset first; in the other order the reset could take the new line with it.
  ResetOfficerTalk(o);
  SetBit(o, kOfficerExtraTalksBySelf, false);
  o->voiceLines[0] = P(c, 1);
}

void TalkLines(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  ResetOfficerTalk(o);
  for (u32 k = 0; k < 5; ++k) o->voiceLines[k] = P(c, k + 1);
  o->voiceLines[5] = Word32(c, 6);
}

void ReturnToField(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o || !IsWithdrawn(o)) return;
  // Must come before RefreshOfficer, because the rule does nothing once the officer is no longer
  // withdrawn.
  SameCharacterRule(o);
  RefreshOfficer(g_pTroopTable, o);
}

void Withdraw(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  // The counterpart of ReturnToField: an officer who is already withdrawn is not removed a second
  // time.
  if (o && !IsWithdrawn(o)) RemoveOfficer(g_pTroopTable, o, true);
}

void TalkVoice(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  SetBit(o, kOfficerExtraTalked, false);
  o->fieldEventId = P(c, 1);
}

void ExtraBit1(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  // Any value but 1 clears the bit, and only setting it applies the proxy rule.
  if (P(c, 1) != 1) {
    SetBit(o, kOfficerExtraUnknownBit1, false);
    return;
  }
  SetBit(o, kOfficerExtraUnknownBit1, true);
  SameCharacterRule(o);
}

void TalkWithValue(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  ResetOfficerTalk(o);
  SetBit(o, kOfficerExtraTalksBySelf, false);
  // Parameters 2 and 4 switch parameters 3 and 5 on. With any value but 1 the line stays as the
  // reset left it.
  if (P(c, 2) == 1) o->voiceLines[0] = P(c, 3);
  SetBit(o, kOfficerExtraSpecialTalk, true);
  o->word220 = P(c, 1);
  if (P(c, 4) == 1) o->voiceLines[1] = P(c, 5);
}

void Patrol(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  SetBit(o, kOfficerExtraPatrols, true);
  // A new patrol starts at its first point, whatever point the officer was heading for before.
  o->patrolIndex = 0;
  o->patrolMode = static_cast<u8>(P(c, 1));
  for (u32 k = 0; k < 4; ++k) {
    // Four coordinate pairs follow the mode: point 0 is read from parameters 2 and 3, point 3 from
    // 8 and 9.
    o->patrolPoints[k][0] = P(c, 2 + 2 * k);
    o->patrolPoints[k][1] = P(c, 3 + 2 * k);
  }
}

void FixedPoint(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  SetBit(o, kOfficerExtraFixedPoint, true);
  o->fixedPoint[0] = P(c, 1);
  o->fixedPoint[1] = P(c, 2);
}

void Partners(const SEventActionContext& c) {
  COfficer* a = Officer(c, 0);
  COfficer* b = Officer(c, 1);
  // Both officers are needed, so a link is never written on one side only.
  if (!a || !b) return;
  // Any value but 1 clears the partner of both.
  const bool link = P(c, 2) == 1;
  a->partner = link ? b : nullptr;
  b->partner = link ? a : nullptr;
}

void TalkTarget(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  SetBit(o, kOfficerExtraTalked | kOfficerExtraSpecialTalk, false);
  SetBit(o, kOfficerExtraTalksBySelf, true);
  o->voiceLines[0] = o->voiceLines[1] = P(c, 1);
}

void TalkReward(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  ResetOfficerTalk(o);
  SetBit(o, kOfficerExtraRewardPending, true);
  o->voiceLines[0] = P(c, 1);
  o->talkReward = P(c, 2);
}

void TalkBit11(const SEventActionContext& c) {
  COfficer* o = Officer(c, 0);
  if (!o) return;
  ResetOfficerTalk(o);
  if (P(c, 1) == 1) o->voiceLines[0] = P(c, 2);
  o->voiceLines[1] = P(c, 3);
  if (P(c, 4) == 1) o->voiceLines[2] = P(c, 5);
  SetBit(o, kOfficerExtraPairTalk, true);
}

void ExtraBit14(const SEventActionContext& c) {
  if (COfficer* o = Officer(c, 0)) SetBit(o, kOfficerExtraUnknownBit14, P(c, 1) == 1);
}

void ExtraBit15(const SEventActionContext& c) {
  if (COfficer* o = Officer(c, 0)) SetBit(o, kOfficerExtraNoTurn, P(c, 1) == 1);
}

void Bond(const SEventActionContext& c) {
  const COfficer* o = Officer(c, 0);
  // Bonds are stored by person record, so an officer with a negative record index gets none.
  if (o && o->personIndexRecord >= 0 && Rules().story)
    Rules().story->AddBond(static_cast<u32>(o->personIndexRecord), P(c, 1));
}

void Warp(const SEventActionContext& c) {
  static constexpr f32 kAngles[4] = {1.5707964f, 3.1415927f, -1.5707964f, 0.0f};
  // Checked before anything changes, because the value indexes the four angles below: 0 is a
  // quarter turn, 1 a half turn, 2 a quarter turn the other way and 3 is zero.
  if (P(c, 3) >= 4) return;
  COfficer* o = Officer(c, 0);
  if (!o) return;
  // Runs before the warp for the same reason as in ReturnToField: the rule needs to see the
  // officer still withdrawn.
  SameCharacterRule(o);
  WarpOfficer(g_pTroopTable, o, P(c, 1), P(c, 2), kAngles[P(c, 3)], false);
  const u32 sequence = Rules().story ? Rules().story->CurrentSequenceId() : kEventNone;
  if (sequence != kWarpSequence || c.event->index != kWarpEvent) return;
  // Ids 20 to 30 inclusive, eleven officers. Each goes to his own home position and direction, and
  // ids without an officer are skipped.
  for (u32 id = 20; id <= 30; ++id) {
    COfficer* other = GetEventOfficer(id, c.forceClass, false);
    if (!other) continue;
    SameCharacterRule(other);
    WarpOfficer(g_pTroopTable, other, other->homeX, other->homeZ, GetOfficerDirectionAngle(other->direction), false);
  }
}

// ---- progress, pins and rewards

void ProgressBitMirrored(const SEventActionContext& c) {
  const u32 bit = P(c, 0);
  // Here any value but 0 counts as on, unlike the actions that ask for exactly 1.
  const bool on = P(c, 1) != 0;
  if (bit >= 128) return;  // past the progress bit array
  if (Rules().progress) Rules().progress->SetProgressBit(bit, on);
  u32 mask = 0;
  // Eight progress bits are copied into story options. The masks do not follow the bit order (23
  // gives 0x10, 29 gives 0x8) and 25 sets two options at once. Other bits, such as 27, end here
  // with only the progress bit changed.
  switch (bit) {
    case 20: mask = 0x1; break;
    case 21: mask = 0x2; break;
    case 22: mask = 0x4; break;
    case 23: mask = 0x10; break;
    case 24: mask = 0x40; break;
    case 25: mask = 0x300; break;
    case 26: mask = 0x80; break;
    case 29: mask = 0x8; break;
    default: return;
  }
  if (Rules().story) Rules().story->SetStoryOptionBits(mask, on);
}

void SeenEntryPopup(const SEventActionContext& c) {
  // Entry 3 uses flag 8050. The flag is only read here: a set flag or one past the flag count
  // suppresses the popup.
  const u32 flag = kSeenEntryFlagBase + P(c, 0);
  if (flag >= CGameFlags::kFlagCount || g_GameFlags.IsSet(flag)) return;
  if (Rules().eventHud) Rules().eventHud->ShowPopupPanel(0, P(c, 0), 1, 1, 1, 1);
}

void OfficerPin(const SEventActionContext& c) {
  // The resolved index finds the officer and also names the pin, so adding and removing meet the
  // same pin.
  const u32 index = ResolveEventUnitId(P(c, 0), c.setIndex, true);
  COfficer* o = GetEventOfficer(index, c.forceClass, false);
  CScenarioPinList* pins = PinList();
  if (!o || !pins) return;
  if (P(c, 2) == 1) {
    pins->AddOfficerPin(index, P(c, 1) != 0);
    // Any value but 0 is passed on to the pin as true, but only exactly 1 marks the officer and
    // raises the story's pin flag.
    if (P(c, 1) == 1) {
      SetBit(o, kOfficerExtraPinned, true);
      if (Rules().story) Rules().story->SetStoryPinFlag(1);
    }
    return;
  }
  pins->RemoveOfficerPin(index);
  SetBit(o, kOfficerExtraPinned, false);
  // The story flag is shared by all pins, so it drops only when no persistent pin is left in the
  // list.
  if (!pins->HasPersistentPin() && Rules().story) Rules().story->SetStoryPinFlag(0);
}

void PositionPin(const SEventActionContext& c) {
  CScenarioPinList* pins = PinList();
  if (!pins) return;
  const f32 x = P(c, 0);
  const f32 z = P(c, 1);
  // A position pin has no id; it is removed by giving its coordinates again.
  if (P(c, 3) == 1) pins->AddPositionPin(x, z, P(c, 2) != 0);
  else pins->RemovePositionPin(x, z);
}

void PinFlag(const SEventActionContext& c) {
  CScenarioPinList* pins = PinList();
  // Only flag bits 0 and 1 can be changed. Bit 1 switched on alone gives the value 2.
  if (!pins || P(c, 0) >= 2) return;
  const u64 bit = u64{1} << P(c, 0);
  u64& flags = pins->Data().flags;
  flags = P(c, 1) == 1 ? (flags | bit) : (flags & ~bit);
}

void Blackout(const SEventActionContext& c) {
  // Converts frames at 60 per second into seconds: 30 becomes about 0.5. Does nothing without a
  // scenario system.
  if (PinList()) StartScenarioBlackout(static_cast<f32>(P(c, 0)) * 0.016666668f);
}

void Cutscene(const SEventActionContext& c) {
  // Parameters 0 to 3 all being equal, for instance all zero, means there is no cutscene to
  // request.
  if (P(c, 3) == P(c, 0) && P(c, 0) == P(c, 1) && P(c, 1) == P(c, 2)) return;
  SCutsceneRequest r;
  // The start point is stored behind the end point: parameters 3 to 5 are the start and 0 to 2 the
  // end.
  r.from[0] = P(c, 3);
  r.from[1] = P(c, 4);
  r.from[2] = P(c, 5);
  r.to[0] = P(c, 0);
  r.to[1] = P(c, 1);
  r.to[2] = P(c, 2);
  r.word = P(c, 7);
  r.option[0] = 0;
  r.option[1] = 1;
  // In a running battle the request id is set through SetBattleRequestId whatever the stage
  // answers. At start-up it is written straight into the globals, and only when the stage accepts
  // the request.
  if (!IsStartUp(c)) {
    if (Rules().eventStage) (void)Rules().eventStage->RequestCutscene(r, true);
    SetBattleRequestId(kCutsceneRequestId);
    return;
  }
  if (Rules().eventStage && Rules().eventStage->RequestCutscene(r, false)) g_BattleGlobals.requestId = kCutsceneRequestId;
}

void GoalRowOpened(const SEventActionContext& c) {
  S_GOAL_ROW_PROGRESS* row = g_ProgressData.GetRow(P(c, 0));
  if (!row) return;
  // Steps over five goal entries from the start of the row to reach the first byte of goal 5.
  u8* level = reinterpret_cast<u8*>(row) + kGoalRowOpenedGoal * sizeof(S_GOAL_PROGRESS);
  // Only raises 0 to 1, so a higher value already stored is kept.
  if (*level == 0) *level = 1;
}

void RewardPoints(const SEventActionContext& c) {
  IBattleRulesProgress* progress = Rules().progress;
  if (!progress) return;
  // The sum is held at the cap: 5990 points plus 50 give 6000.
  progress->SetStageRewardPoints(std::min<u32>(progress->StageRewardPoints() + P(c, 0), kRewardPointCap));
}

void GiveItem(const SEventActionContext& c) {
  // With 1 the item goes to the field events and the roster is not changed here; with any other
  // value it is added to the roster directly.
  if (P(c, 2) == 1) {
    if (Rules().fieldEvents) Rules().fieldEvents->PushItemGet(P(c, 0), P(c, 1));
    return;
  }
  g_RosterData.AddItem(P(c, 0), P(c, 1));
}

void TakeItem(const SEventActionContext& c) {
  // The same choice as in GiveItem, here with a field event of kind 13 in place of the item call.
  if (P(c, 2) == 1) {
    PushPlain(13, {P(c, 0), P(c, 1)});
    return;
  }
  g_RosterData.RemoveItem(P(c, 0), P(c, 1));
}

void Money(const SEventActionContext& c) { g_RosterData.AddMoney(P(c, 0)); }

// ---- field places and events

void FieldPlace(const SEventActionContext& c, bool enable) {
  IBattleRulesFieldEvents* field = Rules().fieldEvents;
  // The id is tried as a field point first. Only when that is refused is it looked up as a field
  // place.
  if (field && field->SetFieldPointEnabled(P(c, 0), enable)) return;
  u32* entry = field ? field->LastFieldPlace(P(c, 0)) : nullptr;
  if (!entry) return;
  // Bit 0 of word 4 holds the enabled state; the other bits are kept.
  entry[4] = enable ? (entry[4] | 1u) : (entry[4] & ~1u);
  // Saved before the kind is looked at, so places without stage object states keep their progress
  // as well.
  if (Rules().story) Rules().story->SetFieldPlaceProgress(P(c, 0), enable);
  u32 states[2];
  // Word 1 selects the pair of states. Kind 4 requests 0 and 2 when enabled, 1 and 3 when
  // disabled; kinds 7 and 8 request 4 and 2, or 5 and 3. Other kinds request nothing.
  if (entry[1] == 4) {
    states[0] = enable ? 0 : 1;
    states[1] = enable ? 2 : 3;
  } else if (entry[1] == 7 || entry[1] == 8) {
    states[0] = enable ? 4 : 5;
    states[1] = enable ? 2 : 3;
  } else {
    return;
  }
  if (!Rules().eventStage) return;
  for (u32 state : states) Rules().eventStage->RequestStageObjectState(entry[0], state);
}
void EnablePlace(const SEventActionContext& c) { FieldPlace(c, true); }
void DisablePlace(const SEventActionContext& c) { FieldPlace(c, false); }

void FieldEventKind51(const SEventActionContext& c) { PushPlain(51, {P(c, 0)}); }

// The last given value tells the receiver whether the event belongs to set 0: 1 for that set, 0
// for others.
void FieldEventKind7Story(const SEventActionContext& c) { PushPlain(7, {0, P(c, 0), 1, c.setIndex == 0 ? 1u : 0u}); }

void LeaderFieldEvent(const SEventActionContext& c) {
  const COfficer* leader = PlayerLeader();
  CAiCommand* command = OfficerCommand(leader);
  if (!command) return;
  SFieldEventRecord r;
  r.kind = 1;
  r.commandA = command;
  // The four places not given become 0. A missing person record, -1, is passed as the largest
  // unsigned value.
  const u32 values[9] = {P(c, 0), c.setIndex == 0 ? 1u : 0u, static_cast<u32>(leader->personIndexRecord), 0, 1};
  std::copy(std::begin(values), std::end(values), r.values);
  PushField(r);
}

// Pushes three records for the same command in a fixed order: kind 44 with the two points, kind 1
// with the talk, and kind 45 with one closing value.
void LeaderFieldEvents(const SEventActionContext& c) {
  if (P(c, 3) == P(c, 0) && P(c, 0) == P(c, 1) && P(c, 1) == P(c, 2)) return;
  const COfficer* leader = PlayerLeader();
  CAiCommand* command = OfficerCommand(leader);
  if (!command) return;
  SFieldEventRecord r;
  r.commandA = command;
  r.kind = 44;
  // Start point from parameters 3 to 5, end point from 0 to 2, each padded to four values with a
  // zero, and parameter 6 last. All are floats sent as bit patterns.
  const u32 move[9] = {FloatBits(P(c, 3)), FloatBits(P(c, 4)), FloatBits(P(c, 5)), FloatBits(0.0f), FloatBits(P(c, 0)),
                       FloatBits(P(c, 1)), FloatBits(P(c, 2)), FloatBits(0.0f),  FloatBits(P(c, 6))};
  std::copy(std::begin(move), std::end(move), r.values);
  PushField(r);
  // Cleared between pushes so that no value carries over. The kind 45 record writes only its first
  // value and would otherwise still hold the talk values.
  r = SFieldEventRecord{};
  r.commandA = command;
  r.kind = 1;
  const u32 talk[9] = {P(c, 8), c.setIndex == 0 ? 1u : 0u, static_cast<u32>(leader->personIndexRecord), 0, 1};
  std::copy(std::begin(talk), std::end(talk), r.values);
  PushField(r);
  r = SFieldEventRecord{};
  r.commandA = command;
  r.kind = 45;
  r.values[0] = FloatBits(P(c, 7));
  PushField(r);
}

void FieldEventAtLeader(const SEventActionContext&) {
  CAiCommand* command = OfficerCommand(ForceLeader(0));
  if (!command) return;
  SFieldEventRecord r;
  r.kind = 22;
  r.commandA = command;
  // The position is optional: without the units service the record is still pushed, with the
  // position it was created with.
  if (Rules().eventUnits) (void)Rules().eventUnits->CommandPosition(command, r.position);
  PushField(r);
}

void HomeOrTalk(const SEventActionContext& c) {
  if (!g_pOfficerTable) return;
  COfficer* o = nullptr;
  // Searches by person record and not by officer id; the first match ends the loop.
  for (u32 i = 0; i < g_pOfficerTable->GetCount() && !o; ++i) {
    COfficer* candidate = g_pOfficerTable->Get(i);
    if (candidate->personIndexRecord == static_cast<i32>(P(c, 0))) o = candidate;
  }
  if (!o) return;
  CAiCommand* leaderCommand = OfficerCommand(ForceLeader(0));
  IBattleRulesFieldEvents* field = Rules().fieldEvents;
  const u32 partner = field ? field->TalkPartnerChara() : kNoChara;
  // Without the field service the partner is kNoChara, so this test also guards the uses of field
  // below.
  if (partner != kNoChara && leaderCommand) {
    CAiCommand* held = field->FieldEventHeldCommand();
    // With no held command the officer goes back to his home position, his target and destination
    // cleared first. Otherwise the leader and the held command get a talk entry.
    if (!held) {
      SetOfficerMoveMode(o, 1);
      ClearOfficerTarget(o);
      o->destX = o->destZ = 0.0f;
      SetOfficerPosition(o, o->homeX, o->homeZ);
    } else {
      field->PushTalkEntry(leaderCommand, held);
    }
  }
  // This part does not depend on the talk above. It needs parameter 1 to be 0 and both commands to
  // exist.
  CAiCommand* own = OfficerCommand(o);
  if (P(c, 1) != 0 || !own || !leaderCommand) return;
  SFieldEventRecord r;
  r.kind = 19;
  r.commandA = leaderCommand;
  r.commandB = own;
  PushField(r);
}

// ---- the playable character

u32 CharaSoundBank(u32 chara) {
  switch (chara) {
    case 61: return 366;
    case 64: return 346;
    case 65: return 367;
    case 67: return 336;
    default: return chara + 290;
  }
}

void SwitchCharacter(const SEventActionContext& c) {
  // The parameter is a place in this list and not a character id: 3 means character 56. Values of
  // 10 and above are ignored.
  static constexpr u32 kCharas[10] = {0, 8, 46, 56, 57, 58, 61, 64, 65, 67};
  if (P(c, 0) >= std::size(kCharas)) return;
  const u32 chara = kCharas[P(c, 0)];
  const SBattleRulesServices& s = Rules();
  if (g_pOfficerTable) {
    const COfficer* proxy = FindProxyOfficer(g_pOfficerTable);
    // A proxy that already stands for the chosen character leaves before the player takes that
    // character over.
    if (proxy && !IsWithdrawn(proxy) && OfficerChara(proxy) == chara) WithdrawProxyOfficer(g_pOfficerTable, g_pTroopTable);
  }
  // Read before SetSequenceChara overwrites it, as the old bank is found through the old
  // character. Going from 0 to 61 unloads bank 290 and loads 366.
  const u32 old = s.story ? s.story->SequenceChara(0) : kNoChara;
  // No character before: no bank to unload.
  if (s.sound && old < kNoChara) s.sound->UnloadSoundBank(CharaSoundBank(old));
  if (s.sound) s.sound->LoadSoundBank(CharaSoundBank(chara));
  if (s.story) {
    // The new character is stored before the flow state for the switch is pushed.
    s.story->SetSequenceChara(0, chara);
    s.story->PushFlowState(eSTATE_LEADER_SWITCH, 1, chara, 60, 0);
  }
}

}  // namespace
}  // namespace story

// The table index is the action id. Ids 122 and 135 share one action, and the entries for 118 to
// 121, 127 and 142 are left as they were.
void AddStoryActions(CreatorTable& t) {
  t[111] = kMake<story::RearmScenarioEvent>;
  t[112] = kMake<story::TalkLine>;
  t[113] = kMake<story::TalkLines>;
  t[114] = kMake<story::ReturnToField>;
  t[115] = kMake<story::Withdraw>;
  t[116] = kMake<story::FieldEventKind51>;
  t[117] = kMake<story::ProgressBitMirrored>;
  t[122] = t[135] = kMake<story::LeaderFieldEvent>;
  t[123] = kMake<story::SeenEntryPopup>;
  t[124] = kMake<story::OfficerPin>;
  t[125] = kMake<story::PositionPin>;
  t[126] = kMake<story::Cutscene>;
  t[128] = kMake<story::Warp>;
  t[129] = kMake<story::Bond>;
  t[130] = kMake<story::GiveItem>;
  t[131] = kMake<story::TalkVoice>;
  t[132] = kMake<story::EnablePlace>;
  t[133] = kMake<story::DisablePlace>;
  t[134] = kMake<story::ExtraBit1>;
  t[136] = kMake<story::TalkWithValue>;
  t[137] = kMake<story::TakeItem>;
  t[138] = kMake<story::GoalRowOpened>;
  t[139] = kMake<story::Patrol>;
  t[140] = kMake<story::FixedPoint>;
  t[141] = kMake<story::RewardPoints>;
  t[143] = kMake<story::Partners>;
  t[144] = kMake<story::TalkTarget>;
  t[145] = kMake<story::TalkReward>;
  t[146] = kMake<story::SwitchCharacter>;
  t[147] = kMake<story::PinFlag>;
  t[148] = kMake<story::HomeOrTalk>;
  t[149] = kMake<story::LeaderFieldEvents>;
  t[150] = kMake<story::Money>;
  t[151] = kMake<story::Blackout>;
  t[152] = kMake<story::TalkBit11>;
  t[153] = kMake<story::FieldEventKind7Story>;
  t[154] = kMake<story::FieldEventAtLeader>;
  t[155] = kMake<story::ExtraBit14>;
  t[156] = kMake<story::ExtraBit15>;
}

}  // namespace event_actions
