/*
 * Turns battle events into announcements, talk lines, HUD messages and notices.
 * CBattleMessageManager::Post takes a slot from a fixed pool, fills in a class id and six
 * arguments, lets the class act at once through OnPost and appends the slot to the event queue
 * under a level. The queue's entry carries the manager and the slot, and through them IsValid,
 * RunStep, GetId and Release lead back to the message class. The classes are shared constant
 * objects without changing state: what differs between messages lies in the slot, and progress
 * through a message lies in the manager's one step counter. Text comes from g_pBattleTextManager,
 * and the display routines near the end pass it to whichever HUD and sound services are present.
 */
#include "game/battle/rules/battle_message.h"

#include <cassert>
#include <cstdio>
#include <new>

#include "engine/core/maths.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/troop_record.h"
#include "game/data/chara_rules.h"
#include "game/data/progress_queries.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"

// Set by Post, RunStep and IsValid to the manager at work, which is how the message classes and
// helpers reach its queue and remark flags. Null before the first of these calls and after that
// manager is destroyed, so readers test it.
CBattleMessageManager* g_pBattleMessageManager = nullptr;

namespace {

constexpr u32 kMessageTag = orgl::kAllocTagGame;
constexpr u32 kLineBufferSize = 256;
// Sound effect numbers indexed by announcement style. ShowAnnouncement checks the style against 16
// before it reads here, so the length of the table and that check have to change together.
constexpr u8 kStyleSounds[16] = {26, 26, 27, 29, 24, 28, 29, 24, 25, 24, 22, 23, 25, 52, 40, 24};
constexpr u32 kLevelVictory = 6;
constexpr u32 kLevelDefeat = 8;
constexpr u32 kNoticeKindLine = 1;
constexpr u32 kNoticeKindTalk = 6;

// Whether the queue calls its current message stale. Several display routines then show nothing.
// Without a manager or a queue nothing is stale, so a direct call still displays.
bool Stale() {
  const CBattleMessageManager* m = g_pBattleMessageManager;
  return m && m->GetQueue() && m->GetQueue()->IsCurrentStale();
}

// A line request with its own buffer.
struct SLine {
  // The request's output refers to this object's own text, so a copied SLine would still write
  // into the original. Keep it a local variable and pass it by reference.
  char text[kLineBufferSize] = {};
  SBattleLineRequest request;
  SLine(u32 kind, u32 entry) {
    request.kind = kind;
    request.entry = entry;
    request.out = {text, sizeof(text)};
  }
  // False without a text manager, so callers need no test of their own before building a line.
  [[nodiscard]] bool Fetch() { return g_pBattleTextManager && g_pBattleTextManager->FetchLine(request); }
};

SMapRefList OneRef(u32 id, u32 kind, u32 a = 0, u32 b = 0) {
  SMapRefList l;
  l.Add({id, kind, 0, a, b});
  return l;
}

// The name is written into the caller's buffer, which has to live until the line is fetched. The
// array reference keeps sizeof at 64; a plain pointer would lose it.
void SideNameArg(char (&buffer)[64], u32 side, SLine& line) {
  CBattleTextManager::GetSideName({buffer, sizeof(buffer)}, side, true, true);
  line.request.args[0] = buffer;
}

// ---- officers

constexpr u32 kMsgNoIndex = 0xFFFFFFFFu;
constexpr u32 kMsgLastCustomPerson = 1932;
constexpr u32 kMsgFirstCustomPerson = 1929;
// Groups above this have no relations; GetRelationIndex gives up on them before it looks at a
// relation byte.
constexpr u32 kMsgHighestRelatedGroup = 68;
constexpr u32 kMsgGroupNotSpecial = 31;
// Goes into a force's coolDown after a low-life remark; CLowLifeMessage refuses that force until
// the value is back at 0.
constexpr u32 kMsgRemarkHold = 7200;

const SBattleRulesServices& MsgRules() { return g_BattleRulesServices; }
SBattleGoalSlot* MsgGoalSlot(u32 slot) {
  return MsgRules().frameEvents ? MsgRules().frameEvents->GoalSlot(slot) : nullptr;
}

COfficer* MsgOfficer(u32 index) {
  return g_pOfficerTable ? g_pOfficerTable->Get(index) : nullptr;
}

// kMsgNoIndex for a null officer or without a table. It fails the `index < kOfficerCount` tests,
// so the result can be handed on to MsgAlertOfficer unchecked.
u32 MsgIndexOf(const COfficer* o) { return g_pOfficerTable && o ? g_pOfficerTable->IndexOf(o) : kMsgNoIndex; }

bool MsgHasCharacter(const COfficer* o) { return o && o->firstTroop && o->firstTroop->IsSpawned(); }

// An officer a player controls (not a playable officer left to the AI).
bool MsgIsPlayersOwn(const COfficer* o) { return o && o->Has(eOS_PLAYER1 | eOS_PLAYER2); }

bool MsgIsForceLeader(const COfficer* o) {
  if (!g_pForceTable || !o) return false;
  for (const CForce& f : g_pForceTable->forces)
    if (f.leader == o) return true;
  return false;
}

// Without a persons service the three lookups from here on answer "no relation", the highest group
// and rank 0. With equal ranks MsgRanksAbove is false both ways, so remarks fall to the entry for
// a subject of no higher rank.
u8 MsgRelationByte(u32 group, u32 n) {
  return MsgRules().persons ? MsgRules().persons->RelationByte(group, n) : kRelationByteNone;
}
u32 MsgPersonGroupByte(u32 person) {
  return MsgRules().persons ? MsgRules().persons->PersonGroup(person) : kPersonGroupMax;
}
u32 MsgPersonRank(u32 person) { return MsgRules().persons ? MsgRules().persons->PersonRank(person) : 0; }
// The person record's rank byte of a is above b's.
bool MsgRanksAbove(const COfficer* a, const COfficer* b) { return MsgPersonRank(a->person) > MsgPersonRank(b->person); }

u8 MsgRemarkFlags(const COfficer* o) {
  return g_pBattleMessageManager && o ? g_pBattleMessageManager->GetRemarkFlags(MsgIndexOf(o)) : u8(0);
}
void MsgSetRemarkFlag(const COfficer* o, u8 bit) {
  if (g_pBattleMessageManager && o) g_pBattleMessageManager->SetRemarkFlags(MsgIndexOf(o), bit, true);
}
// The officer who made the latest remark. The searches for a speaker pass over this one, so the
// same officer does not comment twice in a row.
u32 MsgLastRemarker() {
  return g_pBattleMessageManager ? g_pBattleMessageManager->GetLastRemarker() : CBattleMessageManager::kRemarkerNone;
}
void MsgSetLastRemarker(const COfficer* o) {
  if (g_pBattleMessageManager) g_pBattleMessageManager->SetLastRemarker(MsgIndexOf(o));
}

// Percent rolls of the shared generator: (x >> 16) mod 100 + 1 against the chance.
bool MsgRollPercent(u32 chance) { return (StepSharedRandom() >> 16) % 100 + 1 <= chance; }

// Story battles prefer the scenario's event system and fall back to the battle's when there is
// none. The result can still be null.
IEventSystem* MsgEventSystem() {
  if (g_BattleGlobals.gameMode == 0)
    if (CScenarioEventSystem* s = GetScenarioEventSystem()) return s;
  return GetBattleEventSystem();
}

void MsgAlertOfficer(u32 index, i32 sideFlag) {
  if (g_pBattleEventHudState && index < kOfficerCount) g_pBattleEventHudState->AddOfficerAlert(index, sideFlag);
}

// A copy of the text manager's pending references, for use as a second block of a notice; empty
// without a text manager.
SMapRefList MsgPendingRefs() {
  SMapRefList l;
  if (!g_pBattleTextManager) return l;
  const SMapRefBlock& b = g_pBattleTextManager->PendingMapRefs();
  for (u32 i = 0; i < b.count && i < kMapRefMax; ++i)
    l.Add({b.refs[i].id, b.refs[i].kind, b.refs[i].flag, b.refs[i].a, b.refs[i].b});
  return l;
}

// ---- classes

// Side a's cell alert: a HUD message with a notice at cell (b, c).
class CCellAlertMessage final : public CBattleMessage {
 public:
  // Everything happens at posting; the queued step does nothing. The icon alert does not depend on
  // the text and appears even if the line can't be fetched.
  void OnPost(const SBattleMessageSlot& s) const override {
    if (!g_pBattleTextManager) return;
    SLine line(1, 0);
    char side[64];
    SideNameArg(side, s.a, line);
    if (line.Fetch()) {
      const SMapRefList refs = OneRef(0, eMRK_GRID_CELL, s.b, s.c);
      ShowHudMessage(line.text, s.a != 0 ? 1 : 0, &refs, true);
    }
    if (g_pBattleEventHudState) g_pBattleEventHudState->AddCellIconAlert(f32(s.b), f32(s.c), s.a != 0, 0);
  }
};

// Side 0's name in a log line, while its leader is in battle.
class CSideLeaderLine final : public CBattleMessage {
 public:
  // Used with entry 19 for class 8 and entry 28 for class 18.
  explicit CSideLeaderLine(u32 entry) : m_entry(entry) {}
  void RunStep(const SBattleMessageSlot&, u32&) const override {
    if (!g_pBattleTextManager || !g_pForceTable) return;
    const COfficer* leader = g_pForceTable->forces[0].leader;
    if (!leader || !leader->IsPresent()) return;
    SLine line(0, m_entry);
    char side[64];
    SideNameArg(side, 0, line);
    if (line.Fetch()) ShowLogLine(line.request, nullptr, false);
  }

 private:
  u32 m_entry;
};

// Shows nothing, yet takes a slot, goes through the queue and reaches the post callback like other
// messages. The flag changes just the answer of WantsOnPost, as OnPost stays the empty base
// version.
class CSilentMessage final : public CBattleMessage {
 public:
  explicit CSilentMessage(bool wantsOnPost) : m_wantsOnPost(wantsOnPost) {}
  bool WantsOnPost(const SBattleMessageSlot&) const override { return m_wantsOnPost; }

 private:
  bool m_wantsOnPost;
};

// A HUD message at posting, with a notice of id a.
class CPostedHudMessage final : public CBattleMessage {
 public:
  void OnPost(const SBattleMessageSlot& s) const override {
    SLine line(1, 5);
    if (line.Fetch()) ShowHudMessage(line.text, 4, nullptr, true, i32(s.a));
  }
};

// Small stage point a: a log line with a notice at the point and an alert.
class CSmallPointLine final : public CBattleMessage {
 public:
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    if (!g_pBattleTextManager) return;
    SLine line(0, 0);
    char name[64];
    CBattleTextManager::GetSmallPointName({name, sizeof(name)}, s.a, 0);
    line.request.args[0] = name;
    if (line.Fetch()) {
      const SMapRefList refs = OneRef(s.a, eMRK_SMALL_POINT);
      ShowLogLine(line.request, &refs, true);
    }
    if (g_pBattleEventHudState) g_pBattleEventHudState->AddSmallPointAlert(s.a, 0);
  }
};

class CZeroCountLine final : public CBattleMessage {
 public:
  void RunStep(const SBattleMessageSlot&, u32&) const override {
    SLine line(0, 29);
    char zero[8];
    std::snprintf(zero, sizeof(zero), "%d", 0);
    line.request.args[0] = zero;
    if (line.Fetch()) ShowLogLine(line.request, nullptr, false);
  }
};

// Player 0's force leader: a log line with a notice, then a talk line.
class CPlayerLeaderMessage final : public CBattleMessage {
 public:
  // The two steps are separate calls of RunStep, so force, leader and index are looked up again in
  // each; the leader may have changed in between.
  u32 GetStepCount() const override { return 2; }
  void RunStep(const SBattleMessageSlot&, u32& step) const override {
    if (!g_pBattleTextManager || !g_pForceTable || !g_pOfficerTable) return;
    const u32 force = g_BattleGlobals.forceOfPlayer[0];
    const COfficer* leader = force < kForceCount ? g_pForceTable->forces[force].leader : nullptr;
    const u32 index = g_pOfficerTable->IndexOf(leader);
    // Stops a leader who has no place in the officer table before the index is used for a
    // reference or an alert.
    if (index >= kOfficerCount) return;
    if (step == 0) {
      SLine line(0, 31);
      if (line.Fetch()) {
        const SMapRefList refs = OneRef(index, eMRK_OFFICER);
        ShowLogLine(line.request, &refs, true);
      }
      if (g_pBattleEventHudState) g_pBattleEventHudState->AddOfficerAlert(index, 0);
    } else {
      SLine line(3, 59);
      line.request.officer = i32(index);
      if (line.Fetch()) ShowTalk(line.request, nullptr, true, false);
    }
  }
};

// General text 281 or 282 as an announcement of style 15 with a notice.
class CGeneralAnnouncement final : public CBattleMessage {
 public:
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    // The stale test is made here because ShowAnnouncement and PostBattleNotice are called
    // directly, without the test that ShowLogLine makes.
    if (!g_pBattleTextManager || Stale()) return;
    const char* text = g_BattleRulesServices.names ? g_BattleRulesServices.names->GeneralText(s.a == 0 ? 281 : 282)
                                                         : nullptr;
    // Display and notice both get a valid string even when the names service is absent.
    if (!text) text = "";
    ShowAnnouncement(text, 15, 0);
    SNoticeRequest n;
    n.kind = kNoticeKindLine;
    n.text = text;
    PostBattleNotice(n);
  }
};

// A side's gauge reached a new level: a log line and the HUD's gauge display.
class CGaugeLevelMessage final : public CBattleMessage {
 public:
  // The level is computed again when the message's turn comes. With thresholds 700 and 300, a
  // message posted for level 1 at gauge 500 is dropped if the gauge has climbed past 700 by then.
  // It is also dropped when that level has already been shown.
  bool IsValid(const SBattleMessageSlot& s) const override {
    return s.a < 2 && GetSideGaugeLevel(s.a) == s.c && g_BattleGlobals.gaugeLevel[s.a] != s.c;
  }
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    if (!g_pBattleTextManager || s.a >= 2) return;
    // Argument b picks between two lines for each side: 17 or 16 for side 1, 15 or 18 for side 0.
    const u32 entry = s.a != 0 ? (s.b ? 17 : 16) : (s.b ? 15 : 18);
    SLine line(0, entry);
    char side[64];
    SideNameArg(side, s.a, line);
    if (line.Fetch()) ShowLogLine(line.request, nullptr, false);
    if (g_BattleRulesServices.hudPanels) g_BattleRulesServices.hudPanels->ShowGaugeDisplay(s.a);
    // Recorded as shown even if the line could not be fetched. From here on IsValid rejects a
    // second message for the same level.
    g_BattleGlobals.gaugeLevel[s.a] = s.c;
  }
};

// A player's officer reached a thousand KOs: a log line, then its own remark.
class CKoThousandMessage final : public CBattleMessage {
 public:
  u32 GetStepCount() const override { return 2; }
  // The sound plays at posting, so it falls together with the kill and does not wait behind other
  // messages.
  void OnPost(const SBattleMessageSlot& s) const override {
    const COfficer* o = GetBattleOfficer(s.a);
    if (o && o->IsPlayable() && g_BattleRulesServices.persons &&
        g_BattleRulesServices.persons->CharaAllowsKoSound(s.a) && g_BattleRulesServices.sound)
      g_BattleRulesServices.sound->PlaySoundEffect(14, 0);
  }
  void RunStep(const SBattleMessageSlot& s, u32& step) const override {
    const COfficer* o = GetBattleOfficer(s.a);
    if (!g_pBattleTextManager || !o) return;
    if (step == 0) {
      SLine line(0, 14);
      char count[16];
      // Integer division drops the rest: 2345 is announced as 2000.
      std::snprintf(count, sizeof(count), "%u", s.b / 1000 * 1000);
      line.request.args[0] = count;
      if (line.Fetch()) {
        const SMapRefList refs = OneRef(s.a, eMRK_OFFICER);
        ShowLogLine(line.request, &refs, true);
      }
      if (g_pBattleEventHudState) g_pBattleEventHudState->AddOfficerAlert(s.a, 0);
      // Setting the step to the count ends the message early: RunStep of the manager adds one and
      // finds nothing left. Other classes here end the same way.
      if (!o->IsPlayable()) step = GetStepCount();
      return;
    }
    SLine line(3, 2);
    line.request.officer = i32(s.a);
    if (line.Fetch()) ShowTalk(line.request, nullptr, true, false);
  }
};

// ---- officer classes

// Officer `index` speaks kind-3 entry `entry`; the line's voice number, or
// kMsgNoVoice when nothing was fetched.
constexpr i32 kMsgNoVoice = -2;
i32 MsgSpeak(u32 index, u32 entry, bool withVoice) {
  SLine line(3, entry);
  line.request.officer = i32(index);
  // kMsgNoVoice is -2 to stay apart from -1, the number a talk without voice uses. A line that was
  // fetched but has no voice is therefore not mistaken for a missing one.
  if (!line.Fetch()) return kMsgNoVoice;
  ShowTalk(line.request, nullptr, withVoice, false);
  return line.request.lineNumber;
}

void MsgSpeakRandom(u32 index, u32 first, u32 second) {
  SLine line(3, first);
  line.request.officer = i32(index);
  const u32 candidates[2] = {first, second};
  if (PickRandomLine(line.request, candidates, 2)) ShowTalk(line.request, nullptr, true, false);
}

// A general line of kind 0 naming the officer, as a log line with a notice
// referencing it, and its alert. A style of -1 keeps the line's number.
void MsgOfficerLogLine(u32 officer, u32 entry, i32 style = -1) {
  SLine line(0, entry);
  char name[160];
  CBattleTextManager::GetOfficerName({name, sizeof(name)}, officer, true, false, false);
  line.request.args[0] = name;
  if (line.Fetch()) {
    // Has to come after the fetch, which supplies the line's own number. ShowLogLine uses that
    // number as the announcement style, so this replaces look and sound but not the text.
    if (style >= 0) line.request.lineNumber = style;
    const SMapRefList refs = OneRef(officer, eMRK_OFFICER);
    ShowLogLine(line.request, &refs, true);
  }
  // The alert is independent of the text and is added even when no line was found.
  MsgAlertOfficer(officer, 0);
}

// The entry a speaker remarks about `subject` with: `base` + 2r for a
// relation r, the special pair's base shifted by the speaker's group, else
// `above` when the subject's person ranks above the speaker's, else above + 1.
u32 MsgRemarkEntry(const COfficer* speaker, const COfficer* subject, u32 base, u32 above) {
  // Relation entries lie two apart: base 16 with relation 1 gives entry 18. Relation comes before
  // the special pair, and rank decides when neither applies.
  const i32 r = GetRelationIndex(speaker, subject);
  if (r >= 0) return base + 2 * u32(r);
  if (IsSpecialPair(speaker, subject)) return ShiftByGroupRelation(speaker, base);
  return MsgRanksAbove(subject, speaker) ? above : above + 1;
}

// A remark spoken with voice and an officer alert for side 1.
void MsgRemark(const COfficer* speaker, u32 entry) {
  const u32 index = MsgIndexOf(speaker);
  // Recorded before the line is tried, so an officer without a fitting line also counts as the
  // last remarker.
  MsgSetLastRemarker(speaker);
  if (MsgSpeak(index, entry, true) != kMsgNoVoice) MsgAlertOfficer(index, 1);
}

bool MsgIsLeaving(const COfficer* o) { return o->Has(eOS_RETREATING); }

// Class 0: a friendly officer in danger.
class COfficerDangerMessage final : public CBattleMessage {
 public:
  u32 GetStepCount() const override { return 2; }
  // Not a pure query: once the danger has passed, or the officer no longer qualifies, it also
  // takes the danger mark off the officer. CHelpMessage, CEncounterMessage, CLowLifeMessage and
  // CObjectiveAnnouncement treat their marks in the same way.
  bool IsValid(const SBattleMessageSlot& s) const override {
    COfficer* o = MsgOfficer(s.a);
    if (!o) return false;
    if (o->IsPresent() && o->side == 0 && MsgHasCharacter(o) && !o->IsPlayable() && IsOfficerInDanger(o, false))
      return true;
    o->ClearState(eOS_DANGER);
    return false;
  }
  void RunStep(const SBattleMessageSlot& s, u32& step) const override {
    COfficer* o = MsgOfficer(s.a);
    if (!o || !g_pBattleTextManager) return;
    if (step == 0) {
      // Clears the mark and starts the officer's cool-down before any text is looked up, so a
      // missing line does not leave the mark standing.
      ResetOfficerMessageHold(o);
      const u32 entry = o->IsPlayable() ? (o->rank != 0 ? 20 : 25) : (o->rank != 0 ? 13 : 12);
      MsgOfficerLogLine(s.a, entry);
      // Officers of rank 3 and up get the log line but do not speak.
      if (o->rank >= 3) step = GetStepCount();
      return;
    }
    MsgSpeakRandom(s.a, 6, 7);
  }
};

// Class 1: a KO-count milestone of a player's officer, with a remark of the
// other player force's leader when one player leads two forces.
class CKoHundredMessage final : public CBattleMessage {
 public:
  u32 GetStepCount() const override { return 3; }
  // The milestone is b rounded down to a multiple of 50, and the message holds until the next one:
  // with b = 120 it announces 100 and lapses at 150 KOs.
  bool IsValid(const SBattleMessageSlot& s) const override {
    const COfficer* o = MsgOfficer(s.a);
    return o && o->IsPresent() && o->IsPlayable() && o->koCount < s.b / 50 * 50 + 50;
  }
  void RunStep(const SBattleMessageSlot& s, u32& step) const override {
    const COfficer* o = MsgOfficer(s.a);
    if (!o || !g_pBattleTextManager) return;
    const u32 hundreds = s.b / 100;
    if (step == 0) {
      SLine line(0, 14);
      char count[16];
      std::snprintf(count, sizeof(count), "%u", s.b / 50 * 50);
      line.request.args[0] = count;
      if (line.Fetch()) {
        const SMapRefList refs = OneRef(s.a, eMRK_OFFICER);
        ShowLogLine(line.request, &refs, true);
      }
      MsgAlertOfficer(s.a, 0);
      if (!o->IsPlayable()) {
        step = GetStepCount();
        return;
      }
      // The advance since the milestone stored for the force, in hundreds.
      u32 advance = hundreds;
      if (g_pBattleEventHudState && o->forceIndex < kForceCount) {
        u32& stored = g_pBattleEventHudState->Data().koMilestones[o->forceIndex];
        // With 1 stored and 3 hundreds reached the advance is 2. The comparison keeps the unsigned
        // subtraction from wrapping when the stored value is higher, as it can be when the count
        // starts over.
        advance = hundreds > stored ? hundreds - stored : 0;
        stored = hundreds;
      }
      // step + 1 runs next: 0 for step 1, 1 for step 2.
      step = ChooseNext(o, advance, hundreds) == 2 ? 1 : 0;
      return;
    }
    if (step == 1) {
      MsgSpeak(s.a, 3, true);
      // Steps 1 and 2 are alternatives, the officer's own line or the other leader's remark, so
      // step 1 ends the message.
      step = GetStepCount();
      return;
    }
    const COfficer* leader = OtherLeader(o);
    // Checked again because the leader may have been silenced or have left the battle since step 0
    // chose this step.
    if (!leader || (MsgRemarkFlags(leader) & eORF_QUIET) || leader->Has(eOS_WITHDRAWN | eOS_RETREATING)) return;
    const i32 r = GetRelationIndex(leader, o);
    u32 entry;
    if (r >= 0) {
      entry = 16 + 2 * u32(r);
    } else if (hundreds % 2 != 0) {
      return;
    } else {
      entry = IsSpecialPair(leader, o) ? ShiftByGroupRelation(leader, 16) : MsgRanksAbove(o, leader) ? 4 : 5;
    }
    MsgRemark(leader, entry);
  }

 private:
  // The leader of the other force a single player leads, while in battle.
  static const COfficer* OtherLeader(const COfficer* o) {
    const SBattleGlobals& g = g_BattleGlobals;
    // The last condition limits the force index to 0 and 1, which makes `1 - forceIndex` below a
    // valid index of the other force.
    if (g.playerCount != 1 || g.playerForceCount != 2 || !MsgIsPlayersOwn(o) || !g_pForceTable || o->forceIndex > 1)
      return nullptr;
    const COfficer* leader = g_pForceTable->forces[1 - o->forceIndex].leader;
    return leader && leader->IsPresent() ? leader : nullptr;
  }
  // Returns the step to run: 1 for the officer's own line, 2 for the leader's remark. A related
  // leader who isn't muted speaks for certain after an advance of two hundreds or more, else on a
  // 50 percent roll. Other leaders need the roll after such an advance, and without it speak at
  // even hundreds: advance 1 at 400 gives 2, at 300 gives 1.
  static u32 ChooseNext(const COfficer* o, u32 advance, u32 hundreds) {
    const COfficer* leader = OtherLeader(o);
    if (!leader) return 1;
    const bool quiet = (MsgRemarkFlags(leader) & eORF_QUIET) != 0;
    if (GetRelationIndex(leader, o) >= 0 && !(MsgRemarkFlags(leader) & eORF_MUTED)) {
      if (quiet) return 1;
      if (advance >= 2) return 2;
      return MsgRollPercent(50) ? 2 : 1;
    }
    if (quiet) return 1;
    if (advance >= 2) return MsgRollPercent(50) ? 2 : 1;
    return hundreds % 2 != 0 ? 1 : 2;
  }
};

// Class 3: the defeat of officer b by officer c (a the defeater, d set when
// a player's unit defeated it).
class CDefeatMessage final : public CBattleMessage {
 public:
  u32 GetStepCount() const override { return 8; }
  bool IsValid(const SBattleMessageSlot& s) const override {
    const COfficer* a = MsgOfficer(s.a);
    const COfficer* b = MsgOfficer(s.b);
    const COfficer* c = MsgOfficer(s.c);
    // A defeat needs three officers in use, with b and c on opposite sides. The announced flag
    // then shuts out a defeat that has already been told, including one OnPost has just shown, so
    // that it isn't told again from the queue.
    if (!a || !b || !c || !a->IsInUse() || !b->IsInUse() || !c->IsInUse() || b->side == c->side) return false;
    if (!b->Has(eOS_DEFEATED) || b->rank > 3 || (MsgRemarkFlags(b) & eORF_ANNOUNCED)) return false;
    // An AI unit's defeat qualifies when c is no player either and b is not one who may remark. A
    // player's unit requires c to be playable as well.
    if (!a->IsPlayable()) return !c->IsPlayable() && !CanOfficerRemark(b);
    return c->IsPlayable();
  }
  bool WantsOnPost(const SBattleMessageSlot& s) const override {
    const COfficer* b = MsgOfficer(s.b);
    const COfficer* c = MsgOfficer(s.c);
    if (!b || !c) return false;
    // A point with more than one large-point holding is enough by itself; the tests on who won
    // come after it.
    if (GetLargePointOwnedCount(b->stagePoint) > 1) return true;
    if (c->Has(eOS_PLAYER1 | eOS_PLAYER2))
      return b->rank < 4 && TestFlagBitOrAny(b, 21) &&
             (b->Has(eOS_COMMANDER) || (b->side == 1 && TestFlagBitOrAny(b, 22)) || LastOfBriefingGroup(b));
    return !c->IsPlayable() && c->rank <= 2 && !(MsgRemarkFlags(b) & eORF_ANNOUNCED) && CanOfficerRemark(b);
  }
  void OnPost(const SBattleMessageSlot& s) const override {
    const COfficer* a = MsgOfficer(s.a);
    const COfficer* b = MsgOfficer(s.b);
    if (!b || !g_pBattleTextManager) return;
    u32 entry;
    if (GetLargePointOwnedCount(b->stagePoint) > 1) {
      // Shown as a HUD message whoever the defeater is, since this case is tested before the
      // player branch that returns without display.
      entry = 2;
    } else if (a && a->IsPlayable()) {
      // A player's unit's defeat shows nothing: the event system's unit hook
      // hears of it (kind 2 for the last of its briefing group).
      const CBattleEventSystem* system = GetBattleEventSystem();
      if (system && system->GetUnitHook()) (void)system->GetUnitHook()(b, LastOfBriefingGroup(b) ? 2 : 0);
      // Returns before the announced flag is set, so the queued message stays valid and can still
      // play its dialogue.
      return;
    } else if (!a || a->rank > 2) {
      return;
    } else {
      // A leaving officer gets entry 6 on either side; otherwise side 1 gets 2 and side 0 gets 1.
      entry = MsgIsLeaving(b) ? 6 : b->side == 1 ? 2 : 1;
    }
    MsgSetRemarkFlag(b, eORF_ANNOUNCED);
    SLine line(1, entry);
    char name[160];
    CBattleTextManager::GetOfficerName({name, sizeof(name)}, s.b, true, false, false);
    line.request.args[0] = name;
    if (line.Fetch()) {
      const SMapRefList refs = OneRef(s.b, eMRK_OFFICER);
      ShowHudMessage(line.text, b->side == 0 ? 2 : 3, &refs, true);
    }
    MsgAlertOfficer(s.b, 0);
  }
  void RunStep(const SBattleMessageSlot& s, u32& step) const override {
    const COfficer* b = MsgOfficer(s.b);
    if (!b || !g_pBattleTextManager) return;
    // Without dialogue the message is over after at most two steps: the announcement, then a
    // leaving line for an officer who is retreating and has no group.
    if (!WithDialogue(s)) {
      if (step == 0)
        AnnounceDefeat(s, b);
      else if (MsgIsLeaving(b) && GetOfficerGroup(b) == kOfficerGroupNone)
        LeavingLine(s.b);
      if (step != 0) step = GetStepCount();
      return;
    }
    // Replaces step 0 by the start of one of four runs: 0, 1, 2 with the victor's line first; 3,
    // 4, 5 with a remark by a third officer; 6 or 7 as a lone log line. The run from 3 goes on to
    // 6 only when somebody did remark.
    if (step == 0) step = ChooseStart(b);
    switch (step) {
      case 0: {
        MsgSetRemarkFlag(b, eORF_ANNOUNCED);
        const COfficer* c = MsgOfficer(s.c);
        if (c && c->IsPresent() && b->rank <= 2) MsgSpeakRandom(s.c, 0, 1);
        break;
      }
      case 1:
      case 3:
      case 6:
      case 7:
        // The same line for four steps; step 7 alone overrides its style with 9.
        MsgOfficerLogLine(s.b, 4, step == 7 ? 9 : -1);
        if (step >= 6) step = GetStepCount();
        break;
      case 2:
      case 4:
        if (MsgIsLeaving(b))
          MsgOfficerLogLine(s.b, 5);
        else if (g_BattleGlobals.result != 0 && !TestFlagBitOrAny(b, 22) && b->rank <= 2 && !HigherWaiting(s))
          MsgSpeakRandom(s.b, 12, 13);
        if (step == 2) step = GetStepCount();
        break;
      case 5:
        // The roll for a speaker happens inside RemarkOnDefeater, so with result 0 the shared
        // generator isn't touched.
        if (g_BattleGlobals.result == 0 || !RemarkOnDefeater(s.c)) step = GetStepCount();
        break;
      default:
        break;
    }
  }

 private:
  // Both 0 and kMessageSlotFree in argument d mean that no dialogue is wanted.
  static bool WithDialogue(const SBattleMessageSlot& s) { return s.d != 0 && s.d != kMessageSlotFree; }
  static bool HigherWaiting(const SBattleMessageSlot& s) {
    const CBattleMessageManager* m = g_pBattleMessageManager;
    return m && m->GetQueue() && m->GetQueue()->HasWaitingAtOrAbove(s.level);
  }

  // Whether b is the last standing officer of either briefing group.
  static bool LastOfBriefingGroup(const COfficer* b) {
    IEventSystem* system = MsgEventSystem();
    const SBriefingRecord* briefing = system ? system->GetBriefing() : nullptr;
    const u32 index = MsgIndexOf(b);
    // The officer may belong to either of two groups, so both are asked.
    return IsLastOfBriefingGroup(briefing, 0, index) || IsLastOfBriefingGroup(briefing, 1, index);
  }
  // Where the dialogue starts: 7 without one, 6 for an older defeat, 3 for a
  // third of the others, else 0. The last defeated pair is used up.
  static u32 ChooseStart(const COfficer* b) {
    if (MsgRemarkFlags(b) & eORF_NO_DIALOGUE) return 7;
    bool last = true;
    // The stored pair is compared and then blanked with -1, so it can match for one message.
    // Without HUD state the defeat counts as the latest one.
    if (g_pBattleEventHudState) {
      i32 (&pair)[2] = g_pBattleEventHudState->Data().lastDefeated;
      last = pair[0] == i32(MsgIndexOf(b));
      pair[0] = pair[1] = -1;
    }
    if (!last) return 6;
    // The roll stands last in the condition, so in online battles this choice doesn't step the
    // shared generator.
    if (!(g_BattleGlobals.flags & eBF_ONLINE) && !TestFlagBitOrAny(b, 22) && MsgRollPercent(34)) return 3;
    return 0;
  }

  static void AnnounceDefeat(const SBattleMessageSlot& s, const COfficer* b) {
    MsgSetRemarkFlag(b, eORF_ANNOUNCED);
    const COfficer* c = MsgOfficer(s.c);
    u32 entry = 4;
    if (b->side == 0) {
      const bool strong = c && c->rank < 3;
      // Side 0's losses are worded by the victor's rank and by whether b is leaving: 8 or 9 for a
      // victor of rank 0 to 2, 10 or 11 for others or an unknown one. Side 1's losses keep entry
      // 4.
      entry = strong ? (MsgIsLeaving(b) ? 8 : 9) : (MsgIsLeaving(b) ? 10 : 11);
    }
    SLine line(0, entry);
    char names[2][160], side[64];
    CBattleTextManager::GetOfficerName({names[0], sizeof(names[0])}, s.c, true, false, false);
    CBattleTextManager::GetOfficerName({names[1], sizeof(names[1])}, s.b, true, false, false);
    // An unknown victor counts as side 1 for the name.
    CBattleTextManager::GetSideName({side, sizeof(side)}, c ? c->side : 1, true, true);
    const char* group = c && MsgRules().names ? MsgRules().names->ForceGroupName(c->army) : nullptr;
    line.request.args[0] = names[0];
    line.request.args[1] = names[1];
    line.request.args[2] = side;
    line.request.args[3] = group ? group : "";
    if (line.Fetch()) {
      const SMapRefList refs = OneRef(s.b, eMRK_OFFICER);
      ShowLogLine(line.request, &refs, true);
    }
    MsgAlertOfficer(s.b, 0);
  }

  static void LeavingLine(u32 officer) {
    SLine line(0, 5);
    char name[160];
    CBattleTextManager::GetOfficerName({name, sizeof(name)}, officer, true, false, false);
    line.request.args[0] = name;
    const u32 candidates[3] = {5, 6, 7};
    // The pick sets the request's entry itself, so the 5 given to the constructor is a starting
    // value, not a preference.
    if (PickRandomLine(line.request, candidates, 3)) {
      const SMapRefList refs = OneRef(officer, eMRK_OFFICER);
      ShowLogLine(line.request, &refs, true);
    }
  }

  // The first side-0 officer that may remark and passes its roll speaks
  // about the defeater; false for nobody.
  static bool RemarkOnDefeater(u32 defeater) {
    const COfficer* c = MsgOfficer(defeater);
    if (!c || !g_pOfficerTable) return false;
    // Officers are tried in table order and each rolls separately, which favours early ones: of
    // two unrelated candidates the first speaks in 20 percent of cases and the second in 80
    // percent of 20, or 16. It is quite normal that nobody speaks.
    for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
      const COfficer* o = g_pOfficerTable->Get(i);
      if (o == c || o->side != 0 || !o->IsPresent() || o->rank > 2 || o->IsPlayable()) continue;
      if (i == MsgLastRemarker() || (MsgRemarkFlags(o) & eORF_MUTED)) continue;
      if (!MsgRollPercent(GetRelationIndex(o, c) >= 0 ? 30 : 20)) continue;
      MsgRemark(o, MsgRemarkEntry(o, c, 16, 4));
      return true;
    }
    return false;
  }
};

// Class 5: an officer in danger calls force b's leader for help.
class CHelpMessage final : public CBattleMessage {
 public:
  bool IsValid(const SBattleMessageSlot& s) const override {
    COfficer* o = MsgOfficer(s.a);
    if (!o) return false;
    u32 force = kForceCount;
    // The force found is not used here; the test asks whether there is one at all. A danger rating
    // of 2 rules the call out.
    if (o->side == 0 && FindPlayerForceToHelp(o, &force) && RateOfficerDanger(o, false, false) != 2) return true;
    o->ClearState(eOS_HELP);
    return false;
  }
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    COfficer* o = MsgOfficer(s.a);
    if (!o || !g_pBattleTextManager || !g_pForceTable || s.b >= kForceCount) return;
    // Set before the leader is looked up, so the officer counts as having called even if no line
    // follows.
    o->SetState(eOS_HELP);
    const COfficer* leader = g_pForceTable->forces[s.b].leader;
    if (!leader) return;
    // Entry 8 when the caller's own person ranks above the leader's.
    const i32 r = GetRelationIndex(o, leader);
    // Relation 2 gives entry 17 + 4 = 21. The odd base keeps calls for help apart from remarks,
    // which use 16 and the even entries after it.
    const u32 entry = r >= 0                     ? 17 + 2 * u32(r)
                      : IsSpecialPair(o, leader) ? ShiftByGroupRelation(o, 17)
                      : MsgRanksAbove(o, leader) ? 8
                                                 : 9;
    MsgSpeak(s.a, entry, true);
  }
};

// Classes 6 and 7: an officer meets player force b: the dialogue of the
// first matching record of bank 0, one line a step.
class CEncounterMessage final : public CBattleMessage {
 public:
  explicit CEncounterMessage(u32 recordKind) : m_recordKind(recordKind) {}
  u32 GetStepCount() const override { return 4; }
  bool IsValid(const SBattleMessageSlot& s) const override {
    COfficer* o = MsgOfficer(s.a);
    if (!o || s.b >= kForceCount) return false;
    const bool friendly = m_recordKind == 1;
    // The extra conditions apply to the friendly kind alone; an enemy encounter needs just the
    // force to be found again.
    if ((!friendly || (o->side == 0 && MsgHasCharacter(o) && !MsgIsPlayersOwn(o))) &&
        FindEncounterForce(o, s.b, true) != kForceCount)
      return true;
    // The encounter marks of the forces are neighbouring bits, one for each force, so the shift
    // relies on the range check on b above.
    o->ClearState(eOS_ENCOUNTER0 << s.b);
    return false;
  }
  void RunStep(const SBattleMessageSlot& s, u32& step) const override {
    const COfficer* o = MsgOfficer(s.a);
    if (!o || !g_pBattleTextManager || s.b >= kForceCount) {
      step = GetStepCount();
      return;
    }
    // Looked up again in each step, because the shared object can't remember it. The first
    // matching record wins, so the same one is found as long as characters and officer stay the
    // same.
    const SDialogueRecord* record = FindRecord(o, s.b);
    if (!record) {
      if (m_recordKind == 0 && step == 0 && o->rank < 2) EncounterRemark(s.a);
      step = GetStepCount();
      return;
    }
    char text[kLineBufferSize];
    SSpeakerLine line;
    line.entry = record->words[step];
    line.out = {text, sizeof(text)};
    // A word for which no line can be fetched ends the dialogue, which is how one with fewer than
    // four lines stops.
    if (!g_pBattleTextManager->FetchDialogueLine(line, 0)) {
      step = GetStepCount();
      return;
    }
    SBattleLineRequest request;
    request.out = line.out;
    request.lineNumber = line.voice;
    request.person = line.speaker;
    const u32 speaker = FindSpeaker(line.speaker);
    // With -1 ShowTalk falls back on the request's person, so a speaker who isn't on the field can
    // still talk, without reference or alert.
    request.officer = speaker < kOfficerCount ? i32(speaker) : -1;
    const SMapRefList refs = OneRef(speaker, eMRK_OFFICER);
    ShowTalk(request, speaker < kOfficerCount ? &refs : nullptr, true, true);
    MsgAlertOfficer(speaker, o->side == 1 ? 1 : 0);
  }

 private:
  const SDialogueRecord* FindRecord(const COfficer* o, u32 force) const {
    const u32 chara = g_BattleGlobals.playerCharacterIds[force];
    for (u32 i = 0, n = g_pBattleTextManager->GetDialogueRecordCount(0); i < n; ++i) {
      const SDialogueRecord* r = g_pBattleTextManager->GetDialogueRecord(i, 0);
      if (r->kind == m_recordKind && r->chara == chara && r->person == o->person) return r;
    }
    return nullptr;
  }
  // The officer in battle speaking as `person` (its own or its display person).
  static u32 FindSpeaker(u32 person) {
    for (u32 i = 0; g_pOfficerTable && i < g_pOfficerTable->GetCount(); ++i) {
      // The display person is compared too, so a player's officer is found under the character it
      // appears as.
      const COfficer* o = g_pOfficerTable->Get(i);
      if (o->IsPresent() && (o->person == person || GetDisplayPerson(o) == person)) return i;
    }
    return kMsgNoIndex;
  }
  // Without a dialogue: a talk line, unless it repeats the voice shown last.
  static void EncounterRemark(u32 officer) {
    SLine line(3, 10);
    line.request.officer = i32(officer);
    const u32 candidates[2] = {10, 11};
    if (!PickRandomLine(line.request, candidates, 2)) return;
    CBattleMessageManager* m = g_pBattleMessageManager;
    // A repeat of the last encounter voice is dropped, not drawn again, so this encounter then
    // passes without a remark.
    if (m && line.request.lineNumber == m->GetLastEncounterVoice()) return;
    if (m) m->SetLastEncounterVoice(line.request.lineNumber);
    ShowTalk(line.request, nullptr, true, false);
    MsgAlertOfficer(officer, 1);
  }

  u32 m_recordKind;
};

// Class 13: an enemy officer near force b's weakened leader; a friendly
// officer remarks on it.
class CLowLifeMessage final : public CBattleMessage {
 public:
  bool IsValid(const SBattleMessageSlot& s) const override {
    if (!g_pForceTable || s.b >= kForceCount) return false;
    CForce& f = g_pForceTable->forces[s.b];
    COfficer* leader = f.leader;
    if (!leader) return false;
    if (Qualifies(s, f)) return true;
    leader->ClearState(eOS_LOW_LIFE);
    return false;
  }
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    if (!g_pForceTable || s.b >= kForceCount) return;
    CForce& f = g_pForceTable->forces[s.b];
    COfficer* leader = f.leader;
    if (!leader) return;
    // No remark in online battles; the mark on the leader is cleared below in either case.
    if (g_pBattleTextManager && !(g_BattleGlobals.flags & eBF_ONLINE))
      if (const COfficer* chosen = Choose(leader)) {
        const u32 index = MsgIndexOf(chosen);
        if (MsgSpeak(index, MsgRanksAbove(leader, chosen) ? 14 : 15, true) != kMsgNoVoice) MsgAlertOfficer(index, 1);
        MsgSetLastRemarker(chosen);
        // Starts once a speaker has been chosen, even if the line then can't be fetched. If nobody
        // passes the roll, the force stays open to another message.
        f.coolDown = kMsgRemarkHold;
      }
    leader->ClearState(eOS_LOW_LIFE);
  }

 private:
  static u32 CellValue(u32 kind, const u32 cell[2]) {
    // Without a stage map the values are 0, and Qualifies then refuses, since it needs a cell
    // value other than 0 for kind 1.
    return MsgRules().stageMap ? MsgRules().stageMap->StageCellValue(kind, cell[0], cell[1]) : 0u;
  }
  static bool Qualifies(const SBattleMessageSlot& s, CForce& f) {
    const COfficer* leader = f.leader;
    const COfficer* o = MsgOfficer(s.a);
    if (!leader->IsPresent() || f.coolDown != 0 || !o || !o->IsPresent() || o->side != 1) return false;
    u32 life = 0, maxLife = 0;
    // Less than half life: 499 of 1000 qualifies, 500 does not, and a maximum of 0 does not
    // either. The 64-bit product keeps large values from overflowing when doubled.
    if (!MsgRules().forces || !MsgRules().forces->ForceLife(&f, &life, &maxLife) || u64{life} * 2 >= maxLife)
      return false;
    u32 cell[2];
    if (!GetTroopCoarseCell(leader->firstTroop, cell) || CellValue(0, cell) != 0 || CellValue(1, cell) == 0)
      return false;
    // The search must come back with this same force; if the enemy officer now fits another force,
    // the message is dropped.
    return FindLowLifePlayerForce(o, s.b, false) == s.b;
  }
  // Officers in table order, each taken at its chance; never the last one chosen.
  static const COfficer* Choose(const COfficer* leader) {
    for (u32 i = 0; g_pOfficerTable && i < g_pOfficerTable->GetCount(); ++i) {
      const COfficer* o = g_pOfficerTable->Get(i);
      if (o == leader || o->side != 0 || !o->IsPresent() || o->rank > 2) continue;
      if (i == MsgLastRemarker() || (MsgRemarkFlags(o) & eORF_MUTED)) continue;
      u32 cell[2];
      // Passes over officers who themselves stand in a cell with a kind-1 value. One whose cell
      // can't be determined stays a candidate.
      if (GetTroopCoarseCell(o->firstTroop, cell) && CellValue(1, cell) != 0) continue;
      if (MsgRollPercent(o->rank < 2 ? 40 : 20)) return o;
    }
    return nullptr;
  }
};

// Class 14: an objective's announcement about officer b, by goal slot a.
class CObjectiveAnnouncement final : public CBattleMessage {
 public:
  bool IsValid(const SBattleMessageSlot& s) const override {
    const SBattleGoalSlot* slot = MsgGoalSlot(s.a);
    // Nothing to check again for a missing slot, for mode 0 or for goal 3, so the message stands.
    // A missing slot is then caught in RunStep.
    if (!slot || slot->mode == 0 || s.a == 3) return true;
    COfficer* o = MsgOfficer(s.b);
    bool holds = false;
    switch (s.a) {
      case 0: holds = IsOfficerInObjectiveArea(o); break;
      case 1: holds = IsObjectiveOfficerNear(o); break;
      case 2: holds = IsObjectiveOfficerEngaged(o); break;
      case 4: holds = IsObjectiveOfficerInDanger(); break;
      default: return true;
    }
    // Goals 0 to 2 use neighbouring state bits reached by a shift, while goal 4 has a bit of its
    // own outside that row.
    if (!holds && o) o->ClearState(s.a == 4 ? eOS_OBJECTIVE4 : eOS_OBJECTIVE0 << s.a);
    return holds;
  }
  void RunStep(const SBattleMessageSlot& s, u32&) const override {
    const SBattleGoalSlot* slot = MsgGoalSlot(s.a);
    if (!g_pBattleTextManager || !slot || slot->value == 0) return;
    char text[kLineBufferSize];
    SBattleTextContext context;
    context.entry = slot->argument;
    context.refs[0] = s.b < kOfficerCount ? i32(s.b) : -1;
    context.out = {text, sizeof(text)};
    if (!g_pBattleTextManager->FetchNumberedLine(context, 0)) return;
    ShowAnnouncement(text, context.lineNumber, context.extraNumber);
    const SMapRefList pending = MsgPendingRefs();
    SNoticeRequest n;
    n.kind = kNoticeKindLine;
    n.text = text;
    // The notice gets pointers to two local lists, so both have to stay alive until
    // PostBattleNotice has returned.
    n.blocks[0] = &context.mapRefs;
    n.blocks[1] = &pending;
    PostBattleNotice(n);
    AddAlertsForRefs(context.mapRefs, 0, nullptr);
    // Goal 4 is the one about an officer in danger, so it starts the same cool-down as the danger
    // message and keeps that from following right behind.
    if (s.a == 4)
      if (COfficer* o = MsgOfficer(s.b)) ResetOfficerMessageHold(o);
  }
};

// Class 16: a player's officer withdrew; the battle is lost after its lines.
class CWithdrawalMessage final : public CBattleMessage {
 public:
  u32 GetStepCount() const override { return 4; }
  void RunStep(const SBattleMessageSlot& s, u32& step) const override {
    const COfficer* o = MsgOfficer(s.a);
    // Jumps to the last step when there is no text to show: the lines may be skipped, but the lost
    // battle still has to be recorded.
    if (!g_pBattleTextManager || g_pBattleTextManager->GetBankCount() == 0) step = 3;
    switch (step) {
      case 0:
        // A missing officer skips a line and does not end the message, again so that the last step
        // is reached.
        if (o) {
          const COfficer* by = o->defeatedBy;
          MsgOfficerLogLine(s.a, MsgIsLeaving(o) ? 7 : !by || by->rank > 2 ? 11 : 9);
        }
        break;
      case 1:
        if (o && !MsgIsLeaving(o) && !o->IsPlayable()) MsgSpeakRandom(s.a, 12, 13);
        break;
      case 2:
        if (o) MsgOfficerLogLine(s.a, MsgIsLeaving(o) ? 22 : 21);
        break;
      default:
        // The outcome waits for the last step, so the lines of the earlier steps are played before
        // the battle counts as decided.
        SetBattleResult(4);
        if (IEventSystem* system = MsgEventSystem()) system->SetOutcome(1, 1);
        g_BattleGlobals.flags |= eBF_LEADER_DOWN;
        step = GetStepCount();
        break;
    }
  }
};

// Class 17: the HUD component's display at posting.
class CComponentDisplayMessage final : public CBattleMessage {
 public:
  void OnPost(const SBattleMessageSlot&) const override {
    if (MsgRules().hudPanels) MsgRules().hudPanels->ShowComponentDisplay();
  }
};

// Classes 22 and 23: player 0's force leader speaks; a voiced line shows in
// the portrait cut-in with a notice referencing the leader.
class CLeaderCutInMessage final : public CBattleMessage {
 public:
  CLeaderCutInMessage(u32 entry, bool sideScenariosSilent) : m_entry(entry), m_sideScenariosSilent(sideScenariosSilent) {}
  void RunStep(const SBattleMessageSlot&, u32&) const override {
    if (!g_pBattleTextManager || !g_pForceTable || !g_pOfficerTable) return;
    if (m_sideScenariosSilent && IsScenarioInSideRange(g_BattleGlobals.scenarioId)) return;
    const u32 force = g_BattleGlobals.forceOfPlayer[0];
    const COfficer* leader = force < kForceCount ? g_pForceTable->forces[force].leader : nullptr;
    const u32 index = MsgIndexOf(leader);
    if (index >= kOfficerCount) return;
    SLine line(3, m_entry);
    line.request.officer = i32(index);
    if (!line.Fetch()) return;
    // A line without a voice goes to the talk window and leaves no notice; the cut-in is kept for
    // voiced lines.
    if (line.request.lineNumber < 0) {
      ShowTalk(line.request, nullptr, false, false);
      return;
    }
    // ShowTalk makes this test itself, but the cut-in and the notice do not, so it has to stand
    // before them.
    if (Stale()) return;
    // Without the battle view's cut-in the talk window speaks the line.
    IBattleRulesEventHud* hud = MsgRules().eventHud;
    if (!hud || !hud->StartPortraitCutIn(GetDisplayPerson(leader), line.text, line.request.lineNumber, index))
      ShowTalk(line.request, nullptr, true, false);
    const SMapRefList refs = OneRef(index, eMRK_OFFICER);
    const SMapRefList pending = MsgPendingRefs();
    SNoticeRequest n;
    // The notice carries the officer's own person, whereas the cut-in above shows the display
    // person, which may be the player's character.
    n.id = i32(leader->person);
    n.kind = kNoticeKindTalk;
    n.text = line.text;
    n.blocks[0] = &refs;
    n.blocks[1] = &pending;
    PostBattleNotice(n);
  }

 private:
  u32 m_entry;
  bool m_sideScenariosSilent;
};

// Class 24: the field menu's display, in game mode 0.
class CFieldMenuMessage final : public CBattleMessage {
 public:
  void RunStep(const SBattleMessageSlot&, u32&) const override {
    if (g_BattleGlobals.gameMode == 0 && MsgRules().eventHud) MsgRules().eventHud->ShowFieldMenuDisplay();
  }
};

const COfficerDangerMessage kClass0;
const CKoHundredMessage kClass1;
const CDefeatMessage kClass3;
const CHelpMessage kClass5;
// Record kind 1 is the friendly encounter and 0 the enemy one; the kind selects the dialogue
// records as well as the conditions.
const CEncounterMessage kClass6(1);
const CEncounterMessage kClass7(0);
const CLowLifeMessage kClass13;
const CObjectiveAnnouncement kClass14;
const CWithdrawalMessage kClass16;
const CComponentDisplayMessage kClass17;
const CLeaderCutInMessage kClass22(72, false);
const CLeaderCutInMessage kClass23(71, true);
const CFieldMenuMessage kClass24;
const CCellAlertMessage kClass4;
const CKoThousandMessage kClass2;
const CGaugeLevelMessage kClass11;
const CSideLeaderLine kClass8(19);
const CSilentMessage kClass9(false);
const CSilentMessage kClass10(true);
const CPostedHudMessage kClass12;
const CSmallPointLine kClass15;
const CSideLeaderLine kClass18(28);
const CZeroCountLine kClass19;
const CPlayerLeaderMessage kClass20;
const CGeneralAnnouncement kClass21;

// The position in this table is the class id that posts carry, so entries must not be moved, and a
// new class goes at the end with a higher kBattleMessageClassCount.
const CBattleMessage* const kClasses[kBattleMessageClassCount] = {
    &kClass0,  &kClass1,  &kClass2,  &kClass3,  &kClass4,  &kClass5,  &kClass6,  &kClass7,  &kClass8,
    &kClass9,  &kClass10, &kClass11, &kClass12, &kClass13, &kClass14, &kClass15, &kClass16, &kClass17,
    &kClass18, &kClass19, &kClass20, &kClass21, &kClass22, &kClass23, &kClass24,
};

}  // namespace

// A class that overrides nothing is valid, has one step and shows nothing, so each class writes
// down only what differs from that.
void CBattleMessage::RunStep(const SBattleMessageSlot&, u32&) const {}
bool CBattleMessage::IsValid(const SBattleMessageSlot&) const { return true; }
void CBattleMessage::OnPost(const SBattleMessageSlot&) const {}
bool CBattleMessage::WantsOnPost(const SBattleMessageSlot&) const { return true; }
u32 CBattleMessage::GetStepCount() const { return 1; }

// Null for an unknown id. Post then skips OnPost, IsValid answers 0 and RunStep ends the message.
const CBattleMessage* GetBattleMessageClass(u32 id) { return id < kBattleMessageClassCount ? kClasses[id] : nullptr; }

// ---- manager

CBattleMessageManager::CBattleMessageManager(orgl::IMemoryAllocator* allocator, SBattleMessageSlot* slots, u32 count,
                                             BattleMessagePostCallback callback, void* context)
    : m_allocator(allocator), m_slots(slots), m_slotCount(count), m_callback(callback), m_context(context) {
  // Linked from the back, so the free list starts at slots[0] and hands slots out in rising order
  // at first. The loop form also copes with a count of 0.
  for (u32 i = count; i-- > 0;) {
    slots[i] = SBattleMessageSlot{};
    slots[i].link = m_free;
    m_free = &slots[i];
  }
}

CBattleMessageManager* CBattleMessageManager::Create(orgl::IMemoryAllocator* allocator, u32 slotCount,
                                                     BattleMessagePostCallback callback, void* context) {
  assert(allocator);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kMessageTag);
  SBattleMessageSlot* slots = nullptr;
  if (slotCount) {
    slots = static_cast<SBattleMessageSlot*>(
        allocator->AllocAligned(u64(slotCount) * sizeof(SBattleMessageSlot), 8, &info));
    // Null when the slots can't be allocated; a slot count of 0 is no failure and gives a manager
    // without slots.
    if (!slots) return nullptr;
    for (u32 i = 0; i < slotCount; ++i) new (&slots[i]) SBattleMessageSlot();
  }
  CBattleMessageManager* m =
      orgl::NewObject<CBattleMessageManager>(allocator, kMessageTag, allocator, slots, slotCount, callback, context);
  // The slots were allocated first, so they have to go back if the manager itself can't be made.
  if (!m && slots) allocator->Free(slots);
  return m;
}

void DestroyBattleMessageManager(orgl::IMemoryAllocator* allocator, CBattleMessageManager* manager) {
  if (!manager) return;
  // Cleared only if it points to this manager, so destroying one leaves another that is in use in
  // place.
  if (g_pBattleMessageManager == manager) g_pBattleMessageManager = nullptr;
  // Freed before the manager, which holds the only pointer to them used here.
  if (manager->GetSlots()) allocator->Free(manager->GetSlots());
  orgl::DeleteObject(allocator, manager);
}

// A negative time marks a timer as unused. Timers with flags set are left alone, here as in
// AdvanceWindowTimers.
void CBattleMessageManager::ExpireIdleWindowTimers() {
  for (SMessageWindowTimer& t : m_windowTimers)
    if (t.kind == 1 && t.flags == 0) t.time = -1.0f;
}

bool CBattleMessageManager::IsWindowTimerRunning(i32 key, u32 kind) const {
  for (const SMessageWindowTimer& t : m_windowTimers)
    if (t.time >= 0.0f && t.flags == 0 && t.key == key && t.kind == kind) return true;
  return false;
}

bool CBattleMessageManager::StartWindowTimer(i32 key, u32 kind) {
  // A timer that already runs for this key and kind counts as success and is not wound up again,
  // so repeated calls don't prolong it.
  if (IsWindowTimerRunning(key, kind)) return true;
  for (SMessageWindowTimer& t : m_windowTimers) {
    if (t.time >= 0.0f) continue;
    t.key = key;
    t.kind = kind;
    t.flags = 0;
    // 30 seconds for kind 1, 5 for the others. When no timer is unused the loop ends and the
    // caller gets false.
    t.time = kind == 1 ? 30.0f : 5.0f;
    return true;
  }
  return false;
}

void CBattleMessageManager::AdvanceWindowTimers(f32 seconds) {
  for (SMessageWindowTimer& t : m_windowTimers) {
    if (t.time < 0.0f || t.flags != 0) continue;
    t.time -= seconds;
    // A timer at exactly 0 still counts as running: 5 seconds advanced by 5 leave 0, and the next
    // advance that takes time off ends it.
    if (t.time < 0.0f) t.time = -1.0f;
  }
}

u32 CBattleMessageManager::CountFreeSlots() const {
  // Walks the free list, so the cost grows with the number of free slots.
  u32 n = 0;
  for (const SBattleMessageSlot* s = m_free; s; s = s->link) ++n;
  return n;
}

// The slot comes back still linked into the free list; the caller has to clear the link, as
// TakeFreeSlot and Post do, or the assert in Release fires.
SBattleMessageSlot* CBattleMessageManager::TakeSlot() {
  SBattleMessageSlot* s = m_free;
  if (s) m_free = s->link;
  return s;
}

SBattleMessageSlot* CBattleMessageManager::TakeFreeSlot() {
  SBattleMessageSlot* s = TakeSlot();
  if (s) s->link = nullptr;
  return s;
}

u32 CBattleMessageManager::Post(IBattleEventQueue& queue, u32 level, const SBattleMessagePost& post) {
  m_queue = &queue;
  g_pBattleMessageManager = this;
  if (!m_free) {
    // Level 0 does not push anything out: with the pool full, such a message is simply not posted.
    if (level == 0) return 0;
    // Victory searches as defeat; levels above 7 search without the owner check.
    const u32 search = level == kLevelVictory ? kLevelDefeat : level;
    // The check is on for levels 1 to 5 and 7. Level 6 searches as 8 and, like the levels above 7,
    // goes without it. The slot still stores the level that was asked for.
    const bool ownerCheck = level <= 7 && level != kLevelVictory;
    // The free list is tested again because an eviction helps here only if it brought a slot back
    // to this pool. Otherwise nothing is posted and 0 is returned.
    if (!queue.EvictOne(search, ownerCheck) || !m_free) return 0;
  }
  SBattleMessageSlot* s = TakeSlot();
  s->link = nullptr;
  s->classId = post.classId;
  s->level = level;
  s->a = post.a;
  s->b = post.b;
  s->c = post.c;
  s->d = post.d;
  s->e = post.e;
  s->f = post.f;
  // Runs after the slot is filled in, since the class reads its arguments, and before the append,
  // so what it shows at once and the flags it sets come ahead of the queued part.
  if (const CBattleMessage* cls = GetBattleMessageClass(s->classId); cls && cls->WantsOnPost(*s)) cls->OnPost(*s);
  queue.Append(level, this, s, g_BattleGlobals.clock);
  // Called last, with the message already in the queue; posts that were refused above do not reach
  // it.
  if (m_callback) m_callback(post.classId, level, m_context);
  return 1;
}

// True while steps remain. The counter belongs to the manager, not to the slot, so one message has
// to be played to its end before the next begins.
bool CBattleMessageManager::RunStep(void* argument) {
  auto* s = static_cast<SBattleMessageSlot*>(argument);
  const CBattleMessage* cls = GetBattleMessageClass(s->classId);
  if (!cls) {
    m_step = 0;
    return false;
  }
  g_pBattleMessageManager = this;
  cls->RunStep(*s, m_step);
  // A class may have changed the step itself. With 4 steps, a class that sets 4 leaves 5 here and
  // is done; one that sets 1 is called with 2 next.
  ++m_step;
  if (m_step < cls->GetStepCount()) return true;
  m_step = 0;
  return false;
}

u32 CBattleMessageManager::IsValid(void* argument) {
  const auto* s = static_cast<const SBattleMessageSlot*>(argument);
  g_pBattleMessageManager = this;
  const CBattleMessage* cls = GetBattleMessageClass(s->classId);
  return cls && cls->IsValid(*s) ? 15 : 0;
}

void CBattleMessageManager::Release(void* argument) {
  auto* s = static_cast<SBattleMessageSlot*>(argument);
  // The slot must come from this pool, with the link cleared as Post left it. Released slots go to
  // the front, so the latest one is reused first.
  assert(s >= m_slots && s < m_slots + m_slotCount && !s->link);
  *s = SBattleMessageSlot{};
  s->link = m_free;
  m_free = s;
}

u32 CBattleMessageManager::GetId(void* argument) {
  // The base shifts the class ids into a range of their own among the queue's ids.
  return static_cast<const SBattleMessageSlot*>(argument)->classId + kBattleMessageIdBase;
}

// ---- display routines

u32 GetDisplayPerson(const COfficer* officer) {
  constexpr u32 kPlayerPersonFirst = 1929;
  if (!officer) return kOfficerPersonNone;
  const u32 person = officer->person;
  // Persons from 1929 on, one for each force, stand for the players' own officers: 1930 is force
  // 1, shown as the character in playerCharacterIds[1].
  if (person < kPlayerPersonFirst || person >= kPlayerPersonFirst + kForceCount) return person;
  const u32 force = person - kPlayerPersonFirst;
  if (!g_pForceTable || !g_pForceTable->forces[force].IsActive()) return kOfficerPersonNone;
  const u32 chara = g_BattleGlobals.playerCharacterIds[force];
  // A custom character has no person of its own to show, so the officer's own person stays.
  return chara < kBattleCustomChara ? chara : person;
}

void ShowAnnouncement(const char* text, i32 style, i32 extra) {
  if (!g_pBattleTextManager) return;
  if (g_BattleRulesServices.hudMessages) g_BattleRulesServices.hudMessages->ShowAnnouncement(text, style, extra);
  // A style outside 0 to 15 is still displayed, just without a sound.
  if (style >= 0 && style < 16 && g_BattleRulesServices.sound)
    g_BattleRulesServices.sound->PlaySoundEffect(kStyleSounds[style], 0);
}

void ShowLogLine(const SBattleLineRequest& line, const SMapRefList* refs, bool withNotice) {
  if (!g_pBattleTextManager || Stale()) return;
  // The line's number serves as the announcement style here, whereas ShowTalk uses the same field
  // as the voice number.
  ShowAnnouncement(line.out.text, line.lineNumber, line.extraNumber);
  if (!withNotice) return;
  SNoticeRequest n;
  n.kind = kNoticeKindLine;
  n.text = line.out.text;
  n.blocks[0] = refs;
  PostBattleNotice(n);
}

void ShowTalk(const SBattleLineRequest& line, const SMapRefList* refs, bool withVoice, bool withNotice) {
  if (!g_pBattleTextManager || Stale()) return;
  const COfficer* o = line.officer >= 0 ? GetBattleOfficer(u32(line.officer)) : nullptr;
  // An officer takes precedence over the person in the request, which counts only when the officer
  // index is negative or finds nobody.
  const u32 person = o ? o->person : line.person;
  const u32 speaker = o ? GetDisplayPerson(o) : person;
  const bool side1 = o && o->side == 1;
  // A player's officer shows the portrait of its player's custom character.
  const u32 portrait = o && o->IsPlayable() && o->forceIndex < kForceCount && g_BattleRulesServices.names
                           ? g_BattleRulesServices.names->PlayerPortrait(o->forceIndex)
                           : 0;
  if (IBattleRulesHudMessages* hud = g_BattleRulesServices.hudMessages)
    hud->OpenTalk(speaker, person, line.out.text, withVoice ? line.lineNumber : -1, portrait, side1);
  if (!withNotice) return;
  SNoticeRequest n;
  n.id = i32(person);
  n.kind = kNoticeKindTalk;
  n.text = line.out.text;
  n.blocks[0] = refs;
  PostBattleNotice(n);
}

// Makes no stale test, unlike ShowLogLine and ShowTalk: the messages here call it while being
// posted, when the queue's current entry is another one.
void ShowHudMessage(const char* text, u32 style, const SMapRefList* refs, bool withNotice, i32 noticeId) {
  if (!g_pBattleTextManager) return;
  if (g_BattleRulesServices.hudMessages) g_BattleRulesServices.hudMessages->ShowHudMessage(text, style, refs, noticeId);
  if (!withNotice) return;
  SNoticeRequest n;
  n.id = noticeId;
  n.kind = kNoticeKindLine;
  n.text = text;
  n.blocks[0] = refs;
  PostBattleNotice(n);
}

void ShowAmbushNotice(u32 officer) {
  constexpr u32 kAmbushStyle = 5;
  SLine line(1, 7);
  if (!line.Fetch()) return;
  const SMapRefList refs = OneRef(officer, eMRK_OFFICER);
  // No notice is posted, yet the officer still goes along as the id for the HUD.
  ShowHudMessage(line.text, kAmbushStyle, &refs, false, static_cast<i32>(officer));
}

bool PickRandomLine(SBattleLineRequest& line, const u32* candidates, u32 n) {
  if (!g_pBattleTextManager || n == 0) return false;
  // Starts at a random candidate and works down to the first, without going round: for three
  // candidates and a draw of 1 it tries 1, then 0, and leaves 2 out. The fallback covers entries
  // that are missing or empty. After a failure the request keeps the last entry tried.
  for (u32 i = RandomBelow(n) + 1; i-- > 0;) {
    line.entry = candidates[i];
    if (g_pBattleTextManager->FetchLine(line) && line.out.text[0]) return true;
  }
  return false;
}

// ---- officer remarks

u32 GetOfficerGroup(const COfficer* officer) {
  constexpr u32 kOwnGroupPersons = 100;
  if (!officer) return kOfficerGroupNone;
  const u32 person = officer->person;
  if (person >= kMsgFirstCustomPerson && person <= kMsgLastCustomPerson) {
    const u32 force = person - kMsgFirstCustomPerson;
    if (!g_pForceTable || !g_pForceTable->forces[force].IsActive()) return kOfficerGroupNone;
    // For a player's officer the group is the number of the character its force plays, so
    // relations follow the chosen character and not the placeholder person.
    return g_BattleGlobals.playerCharacterIds[force];
  }
  return person < kOwnGroupPersons ? person : kOfficerGroupNone;
}

i32 GetRelationIndex(const COfficer* officer, const COfficer* other) {
  const u32 own = GetOfficerGroup(officer);
  const u32 g = GetOfficerGroup(other);
  if (own > kMsgHighestRelatedGroup || g > kMsgHighestRelatedGroup) return kRelationNone;
  // The other officer's group is translated once more into its person group, and that is what the
  // speaker's relation bytes are compared with.
  const u32 otherGroup = MsgPersonGroupByte(g);
  for (u32 i = 0; i < kRelationCount; ++i) {
    const u8 b = MsgRelationByte(own, i);
    if (b == kRelationByteNone) continue;
    if (b == otherGroup) return i32(i);
    // A special byte matches any special character except group 31. As the loop runs upward, the
    // lowest matching index wins, whether by an exact or a special match.
    if (b == kRelationByteSpecial && g != kMsgGroupNotSpecial && IsSpecialCharaId(otherGroup)) return i32(i);
  }
  return kRelationNone;
}

bool IsSpecialPair(const COfficer* officer, const COfficer* other) {
  const u32 own = GetOfficerGroup(officer);
  // Limited to speakers of groups 9 and 52, and one-way: swapping the two officers can change the
  // answer.
  if ((own != 9 && own != 52) || !other || GetOfficerGroup(other) == kMsgGroupNotSpecial) return false;
  const u32 special = MsgRules().persons ? MsgRules().persons->PersonSpecialChara(other->person) : 0xFFu;
  return IsSpecialCharaId(special);
}

u32 ShiftByGroupRelation(const COfficer* officer, u32 base) {
  const u32 own = GetOfficerGroup(officer);
  for (u32 i = 0; i < kRelationCount; ++i)
    if (MsgRelationByte(own, i) == kRelationByteSpecial) return base + 2 * i;
  return base;
}

bool CanOfficerRemark(const COfficer* officer) {
  // The index test also turns away an officer who isn't in the table, whose remark flags could not
  // be looked up.
  if (!officer || MsgIndexOf(officer) >= kOfficerCount || !officer->IsInUse()) return false;
  if (officer->IsPlayable() || officer->Has(eOS_COMMANDER) || (MsgRemarkFlags(officer) & eORF_MUTED)) return false;
  return officer->rank < 3 && !TestFlagBitOrAny(officer, 22);
}

void ResetOfficerMessageHold(COfficer* officer) {
  if (!officer) return;
  officer->ClearState(eOS_DANGER);
  const bool soon = officer->Has(eOS_COMMANDER) || officer->IsPlayable() || MsgIsForceLeader(officer);
  // Commanders, playable officers and force leaders are ready for a new alert after half the time
  // of the others.
  officer->alertCoolDown = soon ? 60.0f : 120.0f;
}

u32 GetLargePointOwnedCount(u32 point) {
  // 0 without the stage service, so the "more than one" tests in CDefeatMessage fail and the
  // defeat is judged by its officers.
  return MsgRules().eventStage ? MsgRules().eventStage->LargePointOwnedCount(point) : 0;
}
