// The message, talk and map-reference actions (ids 16, 51-57, 89, 92, 93,
// 97, 100) and the display operations they share with the objective actions.
#include "game/battle/rules/event_message_actions.h"

#include <algorithm>
#include <cstring>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/event_action_classes.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"

namespace {

// Carries out the event actions that put text on screen. A typical action fetches a line from
// g_pBattleTextManager into a local buffer, turns the references found in the text into HUD
// alerts, shows the line through the HUD services and posts a notice with the same references. The
// reference actions show nothing themselves: they add to the text manager's pending references,
// which later lines read through GetPendingMapRefs. AddMessageActions at the end enters the
// handlers in the creator table by action id.
constexpr u32 kSoundBanner = 26;
// A reference with this id gets no alert and is left out of the collected list, whatever its kind.
constexpr u32 kRefSkip = 9999;
// Stands for "no officer" in indices and briefing slots, and for "no point" in a briefing group.
constexpr u32 kOfficerNone = 255;
constexpr u8 kNoticeLine = 1;
constexpr u8 kNoticeBannerGroup0 = 4;
constexpr u8 kNoticeBannerGroup1 = 5;
constexpr u8 kNoticeTalk = 6;
constexpr u8 kNoticeRewardList = 7;
constexpr u32 kTextSize = 512;
constexpr u32 kNameSize = 96;
constexpr u32 kBriefingKinds = 8;
constexpr u32 kTipsPerStage = 18;
constexpr u32 kTipStride = 28;
constexpr u32 kCaptionStride = 56;
constexpr u32 kCaptionMax = 169;
constexpr u32 kPopupFlagBase = 8047;
constexpr u32 kModelVariants = 61;
constexpr u32 kTipStyle = 14;
constexpr u32 kRewardStyle = 13;

const SBattleRulesServices& Services() { return g_BattleRulesServices; }

bool TimedOut() {
  const CBattleEventSystem* s = GetBattleEventSystem();
  // Without an event system the battle counts as not timed out, so the display operations still
  // work.
  return s && s->TimedOut() != 0;
}

COfficer* OfficerAt(u32 index) { return g_pOfficerTable ? g_pOfficerTable->Get(index) : nullptr; }
bool IsCommandable(const COfficer* o) { return o && o->IsPresent(); }

// The two player-leader records: the last two placements of layout table A.
bool IsPlayerLeaderRecord(u32 index) {
  const CBattleEventSystem* s = GetBattleEventSystem();
  // With fewer than two placements there is no pair of leader records, so no index matches.
  if (!s || s->PlacementCount() < 2) return false;
  return index == s->FirstPlayerOfficer() || index == s->FirstPlayerOfficer() + 1;
}

u32 IndexOf(const COfficer* o) { return o && g_pOfficerTable ? g_pOfficerTable->IndexOf(o) : kOfficerNone; }

// The request holds pointers, not copies. Callers pass text buffers and reference lists from their
// own stack, so these are valid just for the duration of the PostBattleNotice call.
void PostNotice(i32 id, u8 kind, const char* text, const SMapRefList* a, const SMapRefList* b) {
  SNoticeRequest n;
  n.id = id;
  n.kind = kind;
  n.text = text;
  n.blocks[0] = a;
  n.blocks[1] = b;
  PostBattleNotice(n);
}

}  // namespace

// ---- pending references

SMapRefList GetPendingMapRefs() {
  // Returns a copy, empty when there is no text manager. The count is clamped to kMapRefMax, so
  // the loop stays inside both arrays.
  SMapRefList list;
  if (!g_pBattleTextManager) return list;
  const SMapRefBlock& b = g_pBattleTextManager->PendingMapRefs();
  list.count = std::min(b.count, kMapRefMax);
  for (u32 i = 0; i < list.count; ++i) list.refs[i] = {b.refs[i].id, b.refs[i].kind, b.refs[i].flag, b.refs[i].a, b.refs[i].b};
  return list;
}

bool AddPendingMapRef(const SMapRef& ref) {
  if (!g_pBattleTextManager) return false;
  SMapRefBlock& b = g_pBattleTextManager->PendingMapRefs();
  // A full list refuses the reference. The reference actions ignore the result, so references past
  // the limit are dropped silently.
  if (b.count >= kMapRefMax) return false;
  b.refs[b.count] = {ref.id, ref.kind, ref.flag, ref.a, ref.b, {}};
  ++b.count;
  return true;
}

// ---- display operations

void ShowEventLine(const char* text, i32 style, const SMapRefList* refs, i32 extra, bool withPending,
                   bool withNotice) {
  // After the time-out neither the announcement nor the notice appears. Alerts that the caller has
  // already added stay.
  if (TimedOut()) return;
  ShowAnnouncement(text, style, extra);
  // RewardListLine stops here, because it posts a notice of its own with another kind and other
  // references.
  if (!withNotice) return;
  const SMapRefList pending = withPending ? GetPendingMapRefs() : SMapRefList{};
  PostNotice(-1, kNoticeLine, text, refs, withPending ? &pending : nullptr);
}

void ShowEventTalk(const char* text, u32 person, i32 voice, i32 variant, u32 word, bool withPending,
                   bool speakerReference) {
  (void)word;  // the talk window takes no word
  if (TimedOut()) return;
  const COfficer* speaker = nullptr;
  if (g_pOfficerTable)
    for (u32 i = 0; i < kOfficerCount && !speaker; ++i) {
      const COfficer* o = g_pOfficerTable->Get(i);
      // Matches the person the officer is displayed as, which can differ from its own person
      // field. The first match wins and ends the loop.
      if (IsCommandable(o) && GetDisplayPerson(o) == person) speaker = o;
    }
  // Without a matching officer the displayed person is passed twice and the side flag is false, so
  // a talk can come from someone who is not on the field.
  if (IBattleRulesHudMessages* hud = Services().hudMessages)
    hud->OpenTalk(person, speaker ? speaker->person : person, text, voice, static_cast<u32>(variant),
                        speaker && speaker->side == 1);
  SMapRefList own;
  // Flag 1 marks the speaker's own reference; the pending references travel in the second block.
  if (speakerReference && speaker) (void)own.Add({IndexOf(speaker), eMRK_OFFICER, 1, 0, 0});
  const SMapRefList pending = withPending ? GetPendingMapRefs() : SMapRefList{};
  PostNotice(static_cast<i32>(person), kNoticeTalk, text, &own, &pending);
}

void ShowEventBanner(const char* text, const SMapRefList* refs, u32 sound, u32 kind) {
  if (TimedOut()) return;
  if (Services().sound) Services().sound->PlaySoundEffect(kSoundBanner, 0);
  // The HUD's group number is the reverse of kind: kind 1 gives group 0 and kind 0 gives group 1.
  // The notice kinds below follow the same mapping.
  if (Services().hudMessages) Services().hudMessages->ShowEventBanner(text, sound, kind > 0 ? 0 : 1);
  PostNotice(-1, kind > 0 ? kNoticeBannerGroup0 : kNoticeBannerGroup1, text, refs, nullptr);
}

// Adds an alert for the officers and points among the references and copies the references it
// accepted to out. The callers hand that shorter list to the notice. out may be null, and it is
// filled even when there is no HUD state.
void AddEventAlertsForRefs(const SMapRefList& refs, bool sideFlag, SMapRefList* out) {
  if (out) out->count = 0;
  CBattleEventHudState* hud = g_pBattleEventHudState;
  const i32 side = sideFlag ? 2 : 0;
  for (u32 i = 0; i < std::min(refs.count, kMapRefMax); ++i) {
    const SMapRef& r = refs.refs[i];
    if (r.id == kRefSkip) continue;
    // Inside this switch, break leads on to the copy into out, while continue moves to the next
    // reference and leaves this one out of the list.
    switch (r.kind) {
      case eMRK_OFFICER: {
        if (r.id == kOfficerNone) continue;
        const COfficer* o = GetOfficerRecord(r.id, 4, false);
        // A defeated officer is no longer present but still gets an alert, since a line may report
        // the defeat.
        if (!o || !(IsCommandable(o) || o->Has(eOS_DEFEATED))) continue;
        if (hud) hud->AddOfficerAlert(IndexOf(o), side);
        break;
      }
      case eMRK_LARGE_POINT:
        if (hud) hud->AddLargePointAlert(r.id, side);
        break;
      case eMRK_SMALL_POINT:
        if (hud) hud->AddSmallPointAlert(r.id, side);
        break;
      default: continue;
    }
    if (out && out->count < kMapRefMax) out->refs[out->count++] = r;
  }
}

// Marks the officers whose person is the speaker. If none matches, it looks for a player whose
// chosen character is the speaker and marks that force's leader. The player-leader records are
// passed over in both steps unless allPlayers is set.
void AlertSpeakerOfficers(u32 speaker, bool allPlayers) {
  CBattleEventHudState* hud = g_pBattleEventHudState;
  if (!hud || !g_pOfficerTable) return;
  bool any = false;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    const COfficer* o = g_pOfficerTable->Get(i);
    if (!IsCommandable(o) || o->person != speaker || (!allPlayers && IsPlayerLeaderRecord(i))) continue;
    hud->AddOfficerAlert(i, 1);
    any = true;
  }
  if (any || !g_pForceTable) return;
  for (u32 f = 0; f < std::min<u32>(g_BattleGlobals.playerForceCount, kForceCount); ++f) {
    const u32 chara = g_BattleGlobals.playerCharacterIds[f];
    const COfficer* leader = g_pForceTable->forces[f].leader;
    // kBattleCharaNone is ruled out first, so an unset character cannot match a speaker with the
    // same value.
    if (chara == kBattleCharaNone || chara != speaker || !leader) continue;
    const u32 index = IndexOf(leader);
    if (!allPlayers && IsPlayerLeaderRecord(index)) continue;
    hud->AddOfficerAlert(index, 1);
    return;
  }
}

namespace event_actions {
namespace {

// Start-up and immediate events may change state but show no text. The actions that use this test
// differ in how much they do before it.
bool ShowsNothing(const SEventActionContext& c) { return (c.event->flags & (eEF_START_UP | eEF_IMMEDIATE)) != 0; }

// A translated officer parameter's index, 255 when not found.
u32 OfficerRef(const SEventActionContext& c, u32 n) {
  return IndexOf(GetEventActionOfficer(P(c, n), c, false));
}

// ---- 16: the event message (the briefing's groups)

void EventMessage(const SEventActionContext& c) {
  const u32 kind = P(c, 0);
  CBattleEventSystem* system = GetBattleEventSystem();
  SBriefingRecord* briefing = system ? system->GetBriefing() : nullptr;
  if (kind >= kBriefingKinds || !briefing || !g_pBattleTextManager) return;
  u32 ids[4];
  for (u32 i = 0; i < 4; ++i) ids[i] = ResolveEventUnitId(P(c, 1 + i), c.setIndex, true);

  u32 list[8];
  u32 n = 0;
  bool leadersAdded = false;
  const u32 wanted = std::min<u32>(GetPairFirst(kind), 4);
  for (u32 i = 0; i < wanted && n < 8; ++i) {
    const u32 id = ids[i];
    if (id == kEventOfficerLeaders || id == kEventOfficerPlayerLeaders) {
      // Both leader ids expand to the same list of force leaders, so a second one adds nothing.
      if (leadersAdded) continue;
      leadersAdded = true;
      for (u32 f = 0; f < kForceCount && n < 8; ++f) {
        const CForce* force = g_pForceTable ? g_pForceTable->Get(f) : nullptr;
        const bool counts = force && force->IsActive() && IsCommandable(force->leader);
        // A force that does not count still takes a slot with 255, so a leader's position in the
        // list keeps following its force number.
        list[n++] = counts ? IndexOf(force->leader) : kOfficerNone;
      }
    } else if (IsPlayerLeaderRecord(id)) {
      // Turns a player-leader record into force 0 or 1. The record's officer is replaced by that
      // force's actual leader, or by 255 if the force has not taken one.
      const u32 f = id - system->FirstPlayerOfficer();
      const CForce* force = g_pForceTable ? g_pForceTable->Get(f) : nullptr;
      list[n++] = force && (force->flags & kForceFlagTookOfficer) && force->leader ? IndexOf(force->leader) : kOfficerNone;
    } else {
      list[n++] = id;
    }
  }
  const bool withPoint = GetPairSecond(kind) == 1 && P(c, 5) != kOfficerNone;

  // Slots 0 to 7 hold officer names and slot 8 the point's name. line.args points into these
  // buffers, so they must outlive the fetch below.
  char names[9][kNameSize] = {};
  char text[kTextSize] = {};
  SBattleLineRequest line;
  line.kind = 2;
  line.entry = kind;
  for (u32 i = 0; i < n; ++i) {
    CBattleTextManager::GetOfficerName({names[i], kNameSize}, list[i], true, false, false);
    line.args[i] = names[i];
  }
  if (withPoint) {
    CBattleTextManager::GetLargePointName({names[8], kNameSize}, P(c, 5), 0);
    line.args[8] = names[8];
  }
  line.out = {text, kTextSize};
  // Leaves before the briefing record is touched, so a missing line keeps the old group intact.
  if (!g_pBattleTextManager->FetchLine(line) || line.lineNumber < 0) return;

  const u32 g = line.lineNumber == 0 ? 0 : 1;
  SBriefingGroupRecord& group = briefing->groups[g];
  group.entry = static_cast<i32>(kind);
  group.mode = 0;
  group.further = P(c, 7);
  group.point = withPoint || GetPairSecond(kind) == 1 ? P(c, 5) : kOfficerNone;
  u32 count = 0;
  for (u32 i = 0; i < n; ++i) group.officers[count++] = list[i];
  for (u32 i = count; i < 8; ++i) group.officers[i] = kOfficerNone;
  // Officers of the same persons that the scenario placed join the group.
  if (g_pOfficerTable)
    for (u32 o = 0; o < kOfficerCount && count < 8; ++o) {
      const COfficer* officer = g_pOfficerTable->Get(o);
      // Considers officers that the scenario placed and that are not listed yet. With three listed
      // officers, up to five more of the same persons can join before the eight slots are full.
      if (!officer || !officer->Has(eOS_PLACED) || std::find(list, list + n, o) != list + n) continue;
      bool samePerson = false;
      for (u32 i = 0; i < n; ++i)
        if (const COfficer* listed = OfficerAt(list[i]); listed && listed != officer && listed->person == officer->person)
          samePerson = true;
      if (samePerson) group.officers[count++] = o;
    }

  // Comes after the group is stored: a start-up event fills the briefing without showing a banner.
  if (ShowsNothing(c)) return;
  SBriefingGroup shown{static_cast<u32>(group.entry), {}, group.point};
  std::copy(std::begin(group.officers), std::end(group.officers), shown.officers);
  SBattleLineRequest formatted;
  formatted.out = {text, kTextSize};
  // Writes over the line fetched earlier: that fetch chose the group, and this text is the one
  // shown.
  if (!g_pBattleTextManager->FormatBriefing(formatted, shown)) return;
  const u32 sound = GetEventSoundId(g == 0 ? 5 : (group.mode == 1 ? 6 : 10));
  SMapRefList used;
  AddEventAlertsForRefs(formatted.mapRefs, false, &used);
  // A nonzero parameter 6 suppresses the banner, but the alerts above have been added by then.
  if (P(c, 6) == 0) ShowEventBanner(text, &used, sound, g == 0 ? 1 : 0);
}

// ---- 51-53: map references collected for the next line

void OfficerReference(const SEventActionContext& c) {
  COfficer* o = GetEventActionOfficer(P(c, 0), c, false);
  if (!o || !o->IsInUse() || (P(c, 1) != 0 && !IsCommandable(o))) return;
  if (o->Has(eOS_NO_TROOPS_KIND7 | eOS_SPAWN_GROUP)) return;
  // For an area holder, parameter 2 names the side it must be on now; the value 2 accepts either
  // side.
  if (o->Has(eOS_AREA_HOLDER) && P(c, 2) != 2 && GetOfficerEffectiveSide(o) != P(c, 2)) return;
  const u32 index = IndexOf(o);
  const u32 flag = P(c, 3) == 1 ? 1 : 0;
  if (g_pBattleEventHudState) g_pBattleEventHudState->AddOfficerAlert(index, static_cast<i32>(flag));
  (void)AddPendingMapRef({index, eMRK_OFFICER, flag, 0, 0});
}

void PointReference(const SEventActionContext& c) {
  CBattleEventHudState* hud = g_pBattleEventHudState;
  // Parameter 0 picks the kind of point, and the two kinds read their id from different
  // parameters: 1 for small, 2 for large.
  if (P(c, 0) == 0) {
    if (hud) hud->AddSmallPointAlert(P(c, 1), 0);
    (void)AddPendingMapRef({P(c, 1), eMRK_SMALL_POINT, 0, 0, 0});
  } else {
    if (hud) hud->AddLargePointAlert(P(c, 2), 0);
    (void)AddPendingMapRef({P(c, 2), eMRK_LARGE_POINT, 0, 0, 0});
  }
}

void CellReference(const SEventActionContext& c) {
  i32 x = P(c, 0), z = P(c, 1);
  if (g_BattleGlobals.gameMode == 3) {
    // In game mode 3 the parameters are area-map cells. The cell's centre is converted to world
    // units and cut back to a cell: x = 4 becomes 4500 before the conversion, and a result of 7500
    // gives cell 7. Using the centre keeps the point away from cell borders.
    f32 wx = static_cast<f32>(x) * 1000.0f + 500.0f, wz = static_cast<f32>(z) * 1000.0f + 500.0f;
    (void)AreaMapToWorld(&wx, &wz);
    x = static_cast<i32>(wx * 0.001f);
    z = static_cast<i32>(wz * 0.001f);
  }
  if (g_pBattleEventHudState) g_pBattleEventHudState->AddCellAlert(static_cast<f32>(x), static_cast<f32>(z), 0);
  (void)AddPendingMapRef({0xFFFFFFFFu, eMRK_GRID_CELL, 0, static_cast<u32>(x), static_cast<u32>(z)});
}

// ---- 54: a numbered line with references

void NumberedLine(const SEventActionContext& c) {
  if (ShowsNothing(c) || !g_pBattleTextManager) return;
  char text[kTextSize] = {};
  SBattleTextContext line;
  line.entry = P(c, 0);
  line.out = {text, kTextSize};
  const u32 first = OfficerRef(c, 1);
  static constexpr u32 kParams[6] = {1, 2, 3, 4, 5, 6};
  for (u32 r = 0; r < 6; ++r) {
    if (r == 2) {
      // The third argument is a plain signed number, not an officer, so it skips the officer
      // lookup that the other five go through.
      line.refs[2] = S(c, 3);
      continue;
    }
    const u32 id = OfficerRef(c, kParams[r]);
    line.refs[r] = id == kOfficerNone ? -1 : static_cast<i32>(id);
  }
  // The first officer is required: without it no line is shown. The others may be missing and are
  // passed as -1.
  if (first == kOfficerNone || !g_pBattleTextManager->FetchNumberedLine(line, c.setIndex)) return;
  SMapRefList used;
  AddEventAlertsForRefs(line.mapRefs, false, &used);
  ShowEventLine(text, line.lineNumber, &used, line.extraNumber, true, true);
  CBattleEventHudState* hud = g_pBattleEventHudState;
  if (!hud) return;
  // The pending references get their alerts again here, so that they light up along with the line
  // that uses them.
  const SMapRefList pending = GetPendingMapRefs();
  for (u32 i = 0; i < pending.count; ++i) {
    const SMapRef& r = pending.refs[i];
    switch (r.kind) {
      case eMRK_OFFICER: hud->AddOfficerAlert(r.id, 0); break;
      case eMRK_LARGE_POINT: hud->AddLargePointAlert(r.id, 0); break;
      case eMRK_SMALL_POINT: hud->AddSmallPointAlert(r.id, 0); break;
      case eMRK_GRID_CELL:
        // Cells are stored unsigned. Going through i32 first restores a negative one: -1 is held
        // as 0xFFFFFFFF and would otherwise become about 4.29 billion.
        hud->AddCellAlert(static_cast<f32>(static_cast<i32>(r.a)), static_cast<f32>(static_cast<i32>(r.b)), 0);
        break;
      default: break;
    }
  }
}

// ---- 55, 56: a speaker's line in the talk window

void SpeakerLine(const SEventActionContext& c) {
  // Shows a speaker's line in the talk window. The fetched line supplies the speaker and the
  // voice, while the parameters set the conditions: parameter 1 limits it to speakers who are a
  // player's character, and parameter 2 requires the speaker to be on the field.
  if (ShowsNothing(c) || !g_pBattleTextManager) return;
  char text[kTextSize] = {};
  SSpeakerLine line;
  line.entry = P(c, 0);
  line.out = {text, kTextSize};
  if (!g_pBattleTextManager->FetchSpeakerLine(line, c.setIndex)) return;
  const u32 s = line.speaker;
  const bool playersOnly = P(c, 1) != 0;
  bool present = false;
  if (g_pOfficerTable)
    for (u32 i = 0; i < kOfficerCount && !present; ++i) {
      const COfficer* o = g_pOfficerTable->Get(i);
      // The two player-leader records count as present just when parameter 1 is set.
      present = IsCommandable(o) && GetDisplayPerson(o) == s && (playersOnly || !IsPlayerLeaderRecord(i));
    }
  if (P(c, 2) != 0 && !present) return;
  // kForceCount means that no player uses this character, since valid force numbers are below it.
  u32 player = kForceCount;
  for (u32 f = 0; f < std::min<u32>(g_BattleGlobals.playerForceCount, kForceCount); ++f)
    if (g_BattleGlobals.playerCharacterIds[f] == s) {
      player = f;
      break;
    }
  if (playersOnly && player == kForceCount) return;
  const i32 variant = player < kForceCount && Services().messageData
                          ? static_cast<i32>(Services().messageData->PlayerCostumeVariant(player))
                          : 0;
  const bool alert = P(c, 4) == 1;
  if (alert) AlertSpeakerOfficers(s, playersOnly);
  ShowEventTalk(text, s, line.voice, variant, P(c, 3), true, alert);
}

void CharacterSpeakerLine(const SEventActionContext& c) {
  const u32 force = g_BattleGlobals.forceOfPlayer[0];
  // The force number is checked before it indexes the character ids. The line is spoken when the
  // character of player 0's force equals parameter 5.
  if (force < kForceCount && P(c, 5) == g_BattleGlobals.playerCharacterIds[force]) SpeakerLine(c);
}

// ---- 57: a goal slot of the event system

void GoalSlot(const SEventActionContext& c) {
  CBattleEventSystem* system = GetBattleEventSystem();
  SEventGoalSlot* slot = system ? system->GetGoalSlot(P(c, 0)) : nullptr;
  const COfficer* o = GetEventActionOfficer(P(c, 2), c, false);
  if (!slot || !o) return;
  const u32 officer = IndexOf(o);
  slot->mode = P(c, 1);
  slot->officer = officer;
  slot->argument = P(c, 3);
  // Values from 10 up are stored as 2, so 12 becomes 2 while 7 stays 7.
  slot->messageKind = P(c, 5) >= 10 ? 2 : P(c, 5);
  slot->value = P(c, 4);
  // Packs two parameters into one word, parameter 6 in the low half and 7 in the high half: 5 and
  // 1 give 0x10005.
  slot->extra = u32{P(c, 6)} | u32{P(c, 7)} << 16;
  // Just slot 3 with a nonzero value announces itself. The other slots are done once their fields
  // are set.
  if (P(c, 0) != 3 || P(c, 4) == 0 || !g_pBattleTextManager) return;
  char text[kTextSize] = {};
  SBattleTextContext line;
  line.entry = P(c, 1);
  line.refs[0] = static_cast<i32>(officer);
  line.out = {text, kTextSize};
  if (!g_pBattleTextManager->FetchNumberedLine(line, c.setIndex)) return;
  SMapRefList used;
  AddEventAlertsForRefs(line.mapRefs, false, &used);
  if (ShowsNothing(c) || TimedOut()) return;
  ShowAnnouncement(text, line.lineNumber, line.extraNumber);
  const SMapRefList pending = GetPendingMapRefs();
  PostNotice(-1, kNoticeLine, text, &used, &pending);
  // The clock's reminder comes 120 seconds after this line at the earliest.
  slot->extra = 0;
  // Reached after the line has been shown; on the earlier returns the stamp is left alone and
  // extra keeps its packed value.
  slot->stamp = g_BattleGlobals.elapsed;
}

// ---- 89, 92, 93: tips, help pop-ups and captions

void Tip(const SEventActionContext& c) {
  const u32 tip = P(c, 0);
  IBattleRulesMessageData* data = Services().messageData;
  if (tip >= kTipsPerStage || !data) return;
  const u32 t = data->CurrentStageIndex();
  // The flag is kept per stage and tip, so a tip appears once for a given stage.
  if (data->TipFlag(t, tip)) return;
  data->SetTipFlag(t, tip);
  // Text rows are 28 apart although a stage has 18 tips: stage 2, tip 5 reads entry 2 * 28 + 5 =
  // 61.
  const char* text = data->StringById(data->TipTextId(t * kTipStride + tip));
  if (!text) return;
  ShowAnnouncement(text, kTipStyle, 0);
  PostNotice(-1, kNoticeLine, text, nullptr, nullptr);
}

void HelpPopup(const SEventActionContext& c) {
  // One game flag per pop-up remembers that it was shown: pop-up 3 uses flag 8047 + 3 = 8050.
  const u32 flag = kPopupFlagBase + P(c, 0);
  const SBattleRulesServices& s = Services();
  // A flag past the array (-1) is no pop-up either.
  if (!s.messageData || s.messageData->GameFlag(flag) != 0) return;
  s.messageData->SetGameFlag(flag);
  if (s.hudMessages) s.hudMessages->ShowHelpPopup(P(c, 0));
}

void Caption(const SEventActionContext& c) {
  const SBattleRulesServices& s = Services();
  if (!IsWarCounterSet(P(c, 0)) || !s.progress || !s.messageData || !s.hudMessages) return;
  IBattleRulesMessageData& data = *s.messageData;
  // The caption waits until the stage's reward points reach the threshold; being equal is enough.
  if (s.progress->StageRewardPoints() < data.CaptionThreshold()) return;
  const i32 id = data.CaptionId(data.CurrentStageIndex() * kCaptionStride + P(c, 0));
  // Negative ids and ids above 169 queue nothing.
  if (id >= 0 && static_cast<u32>(id) <= kCaptionMax) (void)s.hudMessages->QueueCaption(static_cast<u32>(id));
}

// ---- 97: the cut-in

void CutIn(const SEventActionContext& c) {
  if (ShowsNothing(c) || !g_pBattleTextManager) return;
  char text[kTextSize] = {};
  SSpeakerLine line;
  line.entry = P(c, 0);
  line.out = {text, kTextSize};
  if (!g_pBattleTextManager->FetchSpeakerLine(line, c.setIndex)) return;
  const COfficer* o = GetEventActionOfficer(P(c, 3), c, false);
  i32 voice = line.voice;
  if (P(c, 6) == 1 && o) {
    char voiceText[kTextSize] = {};
    SBattleLineRequest general;
    general.kind = 3;
    general.entry = P(c, 7);
    general.officer = static_cast<i32>(IndexOf(o));
    general.person = o->person;
    general.out = {voiceText, kTextSize};
    // Takes just the line number, as the voice of the cut-in. The text in voiceText is dropped,
    // and if the fetch fails the speaker line's own voice stays.
    if (g_pBattleTextManager->FetchLine(general)) voice = general.lineNumber;
  }
  // -1 means no particular model variant. It is replaced when parameter 4 is 1 and parameter 5 is
  // inside the table.
  i32 variant = -1;
  if (P(c, 4) == 1 && P(c, 5) < kModelVariants && Services().messageData)
    variant = Services().messageData->ModelVariant(P(c, 5));
  const bool withNotice = P(c, 8) == 1;
  if (IBattleRulesHudMessages* hud = Services().hudMessages)
    hud->ShowCutIn(line.speaker, P(c, 1), text, voice, o ? IndexOf(o) : 0, variant, withNotice);
  // Without an officer the cut-in is still shown, but no notice is posted, as there is no person
  // to post it under.
  if (o) {
    SMapRefList own;
    if (withNotice) (void)own.Add({IndexOf(o), eMRK_OFFICER, 1, 0, 0});
    const SMapRefList pending = GetPendingMapRefs();
    PostNotice(static_cast<i32>(o->person), kNoticeTalk, text, &own, &pending);
  }
  if (P(c, 2) == 1 && Services().eventHud) Services().eventHud->CloseCutInAfter();
}

// ---- 100: a reward list announced

void RewardListLine(const SEventActionContext& c) {
  const u32 list = P(c, 0);
  if (list >= kBattleRewardLists || !g_pBattleTextManager) return;
  const u32 first = OfficerRef(c, 2);
  if (first == kOfficerNone) return;
  char text[kTextSize] = {};
  SBattleTextContext line;
  line.entry = P(c, 1);
  line.out = {text, kTextSize};
  // The 0 in third place is a filler: the loop skips r == 2, so refs[2] keeps its default.
  static constexpr u32 kParams[6] = {2, 3, 0, 5, 6, 7};
  for (u32 r = 0; r < 6; ++r) {
    if (r == 2) continue;
    const u32 id = OfficerRef(c, kParams[r]);
    line.refs[r] = id == kOfficerNone ? -1 : static_cast<i32>(id);
  }
  if (!g_pBattleTextManager->FetchNumberedLine(line, c.setIndex)) return;
  if (Services().eventHud) Services().eventHud->ShowRewardList(list);
  ShowEventLine(text, kRewardStyle, &line.mapRefs, -1, false, false);
  const SBattleRewardList& rewards = g_BattleGlobals.rewardLists[list];
  SMapRefList refs;
  // The list ends at the first free entry; entries after a gap are not read.
  for (u32 i = 0; i < kBattleRewardEntries && rewards.kinds[i] != kBattleRewardKindFree; ++i) {
    SMapRef r{};
    switch (rewards.kinds[i]) {
      case 0: r = {rewards.values[i], eMRK_OFFICER, 0, 0, 0}; break;
      case 1: r = {rewards.values[i], eMRK_SMALL_POINT, 0, 0, 0}; break;
      case 2: r = {rewards.values[i], eMRK_LARGE_POINT, 0, 0, 0}; break;
      // A cell needs two numbers, so the values are read as 16-bit words: x from word i and z from
      // word kBattleRewardEntries + i. memcpy copies them without relying on the array's own
      // element type.
      case 3: {
        u16 a, b;
        const u8* values = reinterpret_cast<const u8*>(rewards.values);
        std::memcpy(&a, values + 2 * i, sizeof a);
        std::memcpy(&b, values + 2 * (kBattleRewardEntries + i), sizeof b);
        r = {0xFFFFFFFFu, eMRK_GRID_CELL, 0, a, b};
        break;
      }
      default: continue;
    }
    if (refs.count < kMapRefMax) refs.refs[refs.count++] = r;
  }
  PostNotice(-1, kNoticeRewardList, text, &refs, nullptr);
}

}  // namespace

void AddMessageActions(CreatorTable& t) {
  t[16] = kMake<EventMessage>;
  // The three reference actions are built with Nothing as their second step, unlike the kMake
  // entries, so the references they add are still pending when the next line is shown.
  t[51] = &Construct<CEventActionOf<OfficerReference, Nothing>>;
  t[52] = &Construct<CEventActionOf<PointReference, Nothing>>;
  t[53] = &Construct<CEventActionOf<CellReference, Nothing>>;
  t[54] = kMake<NumberedLine>;
  t[55] = kMake<SpeakerLine>;
  t[56] = kMake<CharacterSpeakerLine>;
  t[57] = kMake<GoalSlot>;
  t[89] = kMake<Tip>;
  t[92] = kMake<HelpPopup>;
  t[93] = kMake<Caption>;
  t[97] = kMake<CutIn>;
  t[100] = kMake<RewardListLine>;
}

}  // namespace event_actions
