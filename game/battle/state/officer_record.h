#pragma once
// The officer record of the battle's officer table, with the state bits the
// battle world and the presentation read. The table and its operations live
// in game/battle/rules; this record is here so that code below the rules can
// read officers it reaches through their troops.
#include <cstddef>

#include "platform/types.h"

class CTroop;  // game/battle/state/troop_record.h

constexpr u32 kOfficerCount = 144;
constexpr u32 kOfficerPersonNone = 1934;
constexpr u32 kOfficerForceNone = 4;
constexpr u8 kOfficerStagePointNone = 255;
constexpr u16 kOfficerStageObjectNone = 65535;
constexpr u32 kOfficerVoiceNone = 0x7FFFFFFF;
constexpr u32 kOfficerKoCap = 9999999;
constexpr u32 kOfficerTroopCapacityMax = 15;
constexpr u32 kOfficerMoveFollowsOfficer = 4;  // move mode: follows another officer

// State bits (COfficer::state).
enum EOfficerState : u64 {
  eOS_IN_USE = u64{1} << 0,
  eOS_PLAYER1 = u64{1} << 1,
  eOS_PLAYER2 = u64{1} << 2,
  eOS_PLAYABLE = u64{1} << 3,  // a playable officer not controlled by a player
  eOS_AREA_HOLDER = u64{1} << 4,
  eOS_TROOP_PERSON_1398 = u64{1} << 5,
  eOS_NO_TROOPS_KIND7 = u64{1} << 6,
  eOS_SPAWN_GROUP = u64{1} << 7,
  eOS_MOUNTED = u64{1} << 8,  // rides its force mount; its troop is eTF_MOUNTED
  eOS_COMMANDER = u64{1} << 9,
  eOS_OFFICER_RANK = u64{1} << 10,  // rank 2 or better
  eOS_ELIMINATED = u64{1} << 11,
  eOS_DEFEATED = u64{1} << 12,
  eOS_WITHDRAWN = u64{1} << 13,
  // Person kinds 1, 8 and 4: the troop keeps its place (troop flags 0x100,
  // 0x200, 0x400); the last two until hit or until it attacks.
  eOS_STAYS = u64{1} << 14,
  eOS_STAYS_UNTIL_HIT = u64{1} << 15,
  eOS_STAYS_UNTIL_ATTACK = u64{1} << 16,
  eOS_HIDDEN = u64{1} << 17,
  eOS_SENSING = u64{1} << 18,  // the battle map's sensing unit
  eOS_AMBUSHER = u64{1} << 19,
  eOS_RETREATING = u64{1} << 20,
  eOS_DECIDED_HOLD = u64{1} << 21,  // battle decided: the AI neither guards nor walks its troop
  eOS_ADVANCING = u64{1} << 22,
  eOS_DECIDED = u64{1} << 23,   // battle decided
  eOS_EVENT_24 = u64{1} << 24,  // event-visible; its soldiers take no damage
  eOS_EVENT_25 = u64{1} << 25,  // event-visible; its soldiers take no damage
  eOS_EVENT_26 = u64{1} << 26,  // event-visible
  eOS_NO_RETREAT = u64{1} << 27,
  eOS_KEEPS_SIDE = u64{1} << 28,  // its area keeps its side after its defeat; handed over
  eOS_EVENT_29 = u64{1} << 29,    // event-visible; its own troop's commands carry eACF_OWN_TROOP_29
  eOS_PERSON_1477 = u64{1} << 30,
  eOS_DISMISSED = u64{1} << 31,
  eOS_ENCOUNTER0 = u64{1} << 32,     // encounter with player force 0 announced; + force for 1-3
  eOS_HELP = u64{1} << 36,           // call for help announced
  eOS_DANGER = u64{1} << 37,         // danger announced
  eOS_OFF_FIELD_KOS = u64{1} << 39,  // gains KOs off the field while the officer AI cycles
  eOS_OBJECTIVE0 = u64{1} << 40,     // objective 0 situation announced; + objective for 1-2
  eOS_OBJECTIVE4 = u64{1} << 43,
  eOS_URGENT = u64{1} << 44,    // event-visible; the danger message uses queue 4
  eOS_LOW_LIFE = u64{1} << 46,  // low-life warning given for this force leader
  eOS_LOST_MARKED_TROOP = u64{1} << 47,
  eOS_VICTOR_MARK = u64{1} << 48,     // event-visible; a victory by it counts for event class 47
  eOS_FOLLOWS_LEADER = u64{1} << 49,  // follows the force leader after a warp; always a target
  eOS_EVENT_50 = u64{1} << 50,
  eOS_UNKNOWN_51 = u64{1} << 51,  // read only: the stage overview shows only officers with it
  eOS_GUARDED = u64{1} << 55,  // also sets the character's kCharaStateAGuarded
  eOS_TROOP_HURT = u64{1} << 57,
  eOS_PLAYABLE_LEADER_HIT = u64{1} << 58,  // a player's or playable officer's group leader was hit
  eOS_HAS_TARGET = u64{1} << 59,
  eOS_PICK_DEFEATER = u64{1} << 61,
  eOS_STRONGHOLD = u64{1} << 62,  // also: its troops reach one cell only
  eOS_PLACED = u64{1} << 63,
};
constexpr u64 kOfficerPlayerBits = eOS_PLAYER1 | eOS_PLAYER2 | eOS_PLAYABLE;
constexpr u64 kOfficerAbsentBits = eOS_ELIMINATED | eOS_DEFEATED | eOS_WITHDRAWN | eOS_HIDDEN;
constexpr u64 kOfficerMoreNoTroops = u64{1} << 0;
// Bit 66 of the state: the AI's scoring passes over its spawned troop and
// ranks its dormant one first, in any field area.
constexpr u64 kOfficerMoreUnknownBit66 = u64{1} << 2;

// COfficer::extraBits: the story's and the field's bits of an officer. The
// story's event actions set most of them; the field events and the AI read
// them. Where one bit serves several rules the comment says which.
constexpr u64 kOfficerExtraTalked = u64{1} << 0;      // the player talked to it; a story talk is set
constexpr u64 kOfficerExtraUnknownBit1 = u64{1} << 1;  // set by story actions; a withdrawn kind-3 officer without it is passed over
constexpr u64 kOfficerExtraSpecialTalk = u64{1} << 2;  // its talk is the special one
constexpr u64 kOfficerExtraPatrols = u64{1} << 3;      // a patrol officer; also: no talk balloon
constexpr u64 kOfficerExtraUnknownBit4 = u64{1} << 4;  // set with kOfficerExtraEventTalk by a rewarded gift; nothing reads it
constexpr u64 kOfficerExtraFollowsPlayer = u64{1} << 5;
constexpr u64 kOfficerExtraFixedPoint = u64{1} << 6;  // keeps to a fixed point
constexpr u64 kOfficerExtraTalksBySelf = u64{1} << 7;  // the story's talk target: it speaks first
constexpr u64 kOfficerExtraRewardPending = u64{1} << 8;
// The proxy officer of a player; also: no talk gesture, a random greeting,
// an escort on call, and it keeps to the player's place.
constexpr u64 kOfficerExtraProxy = u64{1} << 9;
constexpr u64 kOfficerExtraPinned = u64{1} << 10;  // also: the AI ranks its troop first always
constexpr u64 kOfficerExtraPairTalk = u64{1} << 11;
constexpr u64 kOfficerExtraEventTalk = u64{1} << 12;
// Set by a story action; in game mode 0 the AI's scoring passes over its
// spawned troop and ranks its dormant one first.
constexpr u64 kOfficerExtraUnknownBit14 = u64{1} << 14;
constexpr u64 kOfficerExtraNoTurn = u64{1} << 15;
constexpr u64 kOfficerExtraPartnerHeld = u64{1} << 16;
// Bits 58-63: the officer talked with a listener of person group 0-5.
constexpr u32 kOfficerExtraGroupTalkedBit = 58;
constexpr u64 kOfficerExtraGroupTalked = u64{0x3F} << kOfficerExtraGroupTalkedBit;

// Whether a state word held as its eight bytes, lowest first (the menus' and
// the stage map's copies), has any of `bits`; reads only the bytes they fall in.
[[nodiscard]] constexpr bool OfficerStateBytesHave(const u8* bytes, u64 bits) {
  for (u32 n = 0; n < 8; ++n) {
    const u8 m = static_cast<u8>(bits >> (8 * n));
    if (m && (bytes[n] & m)) return true;
  }
  return false;
}

// 320 bytes, stored as they are in a suspend image (pointers as indexes).
struct COfficer {
  u64 state = 0;
  u64 moreState = 0;
  u32 tagBits = 0;
  u32 tagBits2 = 0;
  f32 homeX = 0.0f, homeZ = 0.0f;
  f32 destX = 0.0f, destZ = 0.0f;  // (0, 0): none
  COfficer* target = nullptr;
  u32 direction = 8;  // 0-7; 8 none
  u32 pad52 = 0;
  CTroop* firstTroop = nullptr;  // the officer's own troop, head of its chain
  u32 troopCapacity = kOfficerTroopCapacityMax;
  u32 troopCount = 0;  // subordinate troops (the own troop not counted)
  u32 person = kOfficerPersonNone;
  u32 field76 = 18;
  u32 side = 2;
  u32 army = 48;
  u32 troopKind = 20;
  u32 moveMode = 5;
  u32 rank = 5;
  u32 koCount = 0;
  u32 playerKoCount = 0;
  f32 timeInBattle = 0.0f;
  f32 alertCoolDown = 0.0f;
  u32 moveWord2 = 0;  // with a commanded move: 1 while an officer is the goal, 0 for a cell
  COfficer* defeatedBy = nullptr;
  u32 forceIndex = kOfficerForceNone;
  u32 approachState = 0;
  u32 approachFlag = 0;
  u8 stagePoint = kOfficerStagePointNone;
  u8 dirty = 1;
  u16 stageObject = kOfficerStageObjectNone;
  u32 word144 = 0;
  f32 rates[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  u8 byte172 = 0;
  u8 pad173[3] = {};
  u64 extraBits = 0;
  i32 personIndexRecord = -1;
  u32 voiceKind = 0;
  u32 voiceLines[6] = {kOfficerVoiceNone, kOfficerVoiceNone, kOfficerVoiceNone,
                       kOfficerVoiceNone, kOfficerVoiceNone, kOfficerVoiceNone};
  u32 fieldEventId = 0x7FFFFFFF;
  u32 word220 = 0x7FFFFFFF;
  i32 word224 = -1;
  u32 word228 = 3;
  f32 sizeFactor = 1.0f;
  i16 wanderRadius = 0;
  u16 patrolWait = 0;
  i16 idleActionSet = -1;
  i16 talkAction = -1;
  f32 idleActionWait = 0.0f;
  u8 patrolMode = 3;
  i8 patrolIndex = 0;
  u16 talkReward = 0;
  i32 patrolPoints[4][2] = {};
  u32 patrolDirection = 0;
  f32 patrolDoneTimer = 0.0f;
  i32 fixedPoint[2] = {};
  u8 reserved300[4] = {};
  COfficer* partner = nullptr;
  u32 joinsLater = 0;
  u32 pad316 = 0;

  bool Has(u64 bits) const { return (state & bits) != 0; }
  bool IsInUse() const { return Has(eOS_IN_USE); }
  // In use and on the field: not eliminated, defeated, withdrawn or hidden.
  bool IsPresent() const { return IsInUse() && !Has(kOfficerAbsentBits); }
  bool IsPlayable() const { return Has(kOfficerPlayerBits); }
  // Every change of a state bit marks the record for the AI.
  void SetState(u64 bits) {
    state |= bits;
    dirty = 1;
  }
  void ClearState(u64 bits) {
    state &= ~bits;
    dirty = 1;
  }
};
static_assert(sizeof(COfficer) == 320);
static_assert(offsetof(COfficer, target) == 40 && offsetof(COfficer, firstTroop) == 56);
static_assert(offsetof(COfficer, person) == 72 && offsetof(COfficer, koCount) == 100);
static_assert(offsetof(COfficer, defeatedBy) == 120 && offsetof(COfficer, stagePoint) == 140);
static_assert(offsetof(COfficer, rates) == 148 && offsetof(COfficer, extraBits) == 176);
static_assert(offsetof(COfficer, voiceLines) == 192 && offsetof(COfficer, sizeFactor) == 232);
static_assert(offsetof(COfficer, patrolPoints) == 252 && offsetof(COfficer, partner) == 304);
static_assert(offsetof(COfficer, joinsLater) == 312);

// Tag bit n (0-21) of the officer, or for n = 22 whether any tag bit is set.
inline bool TestFlagBitOrAny(const COfficer* officer, u32 n) {
  if (!officer) return false;
  if (n == 22) return officer->tagBits != 0;
  return n < 32 && ((officer->tagBits >> n) & 1) != 0;
}
inline bool TestFlagBitOrAny2(const COfficer* officer, u32 n) {
  if (!officer) return false;
  if (n == 22) return officer->tagBits2 != 0;
  return n < 32 && ((officer->tagBits2 >> n) & 1) != 0;
}
