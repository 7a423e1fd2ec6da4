#pragma once
// The troop record of the battle's troop table: a leader and its members,
// dormant (numbers only) or spawned (AI commands with characters). The table
// and its operations live in game/battle/rules; the record is here so that
// code below the rules can read the troops it reaches.
#include <cstddef>

#include "platform/types.h"

struct COfficer;
struct S_PERSON_RECORD;
class CAiCommand;

constexpr u32 kTroopCount = 512;
constexpr u32 kTroopPrioritySlots = 64;
constexpr u32 kTroopPersonNone = 1933;

// Flag bits (CTroop::flags).
enum ETroopFlag : u64 {
  eTF_IN_USE = u64{1} << 0,
  eTF_PLAYER1 = u64{1} << 1,
  eTF_PLAYER2 = u64{1} << 2,
  eTF_PLAYABLE = u64{1} << 3,
  eTF_LEADER = u64{1} << 4,  // the officer's own troop
  eTF_PRIORITY = u64{1} << 5,
  eTF_MOUNTED = u64{1} << 6,
  eTF_WITHDRAWN = u64{1} << 7,
  // Copies of the officer's eOS_STAYS, eOS_STAYS_UNTIL_HIT and
  // eOS_STAYS_UNTIL_ATTACK. The AI also reads the second as "engages
  // whatever its spawn state" and the third as "held out of its decisions".
  eTF_STAYS = u64{1} << 8,
  eTF_STAYS_UNTIL_HIT = u64{1} << 9,
  eTF_STAYS_UNTIL_ATTACK = u64{1} << 10,
  eTF_HIDDEN = u64{1} << 11,
  eTF_NO_MERGE = u64{1} << 12,
  eTF_AREA_EXCLUDED = u64{1} << 13,
  eTF_AREA_CENTRE = u64{1} << 14,  // also: its wipe-out counts as a large loss
  eTF_PERSON_1398 = u64{1} << 15,
  eTF_KIND7 = u64{1} << 16,
  eTF_SPAWN_GROUP = u64{1} << 17,
  eTF_GROUP_UNIT_A = u64{1} << 18,  // with eTF_SPAWN_GROUP a kind-A troop; the force leader may ride it
  eTF_LOST = u64{1} << 19,         // also: follows its officer
  eTF_LEADER_FELL = u64{1} << 20,  // also: held by an event; scores nothing
  eTF_SPAWNED = u64{1} << 21,
  eTF_DIRTY = u64{1} << 22,
  eTF_MOVED_THIS_STEP = u64{1} << 23,
  eTF_DIRTY_ACK = u64{1} << 24,
  eTF_STEP_MARK = u64{1} << 25,
  eTF_DECISION_DEFERRED = u64{1} << 26,
  eTF_MOVE_DEFERRED = u64{1} << 27,
  eTF_DROP_DONE = u64{1} << 28,
  eTF_NARROW_CELL = u64{1} << 29,  // its live position lies in a narrow cell
  eTF_APPEARS = u64{1} << 30,
  eTF_RETREAT = u64{1} << 31,
  eTF_SWEPT_BY_EVENT = u64{1} << 32,  // an event's sweep took it (with eTF_NO_DEFEAT_MESSAGE); cleared at its set-up
  eTF_LEFT_FIELD = u64{1} << 33,     // passed to the online notice of a lost troop
  eTF_MARKS_OFFICER = u64{1} << 34,  // the officer gets eOS_LOST_MARKED_TROOP when its leader troop falls
  eTF_EVENT_35 = u64{1} << 35,       // event flags 35-38 that event condition 45 tests
  eTF_SPECIAL_UNIT = u64{1} << 38,
  eTF_NO_DEFEAT_MESSAGE = u64{1} << 39,
  eTF_NO_MEMBERS = u64{1} << 42,
  eTF_NO_DANGER_MESSAGE = u64{1} << 43,
};
constexpr u64 kTroopPlayerBits = eTF_PLAYER1 | eTF_PLAYER2 | eTF_PLAYABLE;
constexpr u64 kTroopExclusionMask = 0x8A880;  // out of the active list and the cell counters

// 416 bytes, stored as they are in a suspend image (pointers as indexes).
class CTroop {
 public:
  u64 flags = 0;
  COfficer* officer = nullptr;
  u32 side = 2;
  u32 army = 48;
  CTroop* previous = nullptr;  // the officer's chain
  CTroop* next = nullptr;
  u32 person = kTroopPersonNone;
  u32 pad44 = 0;
  const S_PERSON_RECORD* personRecord = nullptr;
  const S_PERSON_RECORD* memberRecord = nullptr;
  CAiCommand* firstCommand = nullptr;  // the leader's command while spawned
  u32 memberCount = 0;
  u32 chainIndex = 0;  // 0 for the leader troop
  u32 troopClass = 4;
  u32 behaviour = 8;
  u32 rank = 4;
  u32 leaderMaxLife = 0;  // life values in tens of character life
  u32 leaderLife = 0;
  u32 memberMaxLife = 0;
  u32 maxLifeSum = 0;
  u32 lifeSum = 0;
  u32 attackValue = 0;
  u32 defenceValue = 0;
  f32 rateA = 1.0f;
  f32 rateB = 1.0f;
  f32 gaugeB = 0.0f;
  f32 gaugeA = 0.0f;
  f32 gaugeBMax = 1000.0f;
  f32 gaugeAMax = 1000.0f;
  // The order block.
  f32 storedX = 0.0f, storedZ = 0.0f;
  f32 liveX = 0.0f, liveZ = 0.0f;
  f32 destX = 0.0f, destZ = 0.0f;  // (0, 0): none
  u32 routeCell[2] = {};
  u32 nextRouteCell[2] = {};
  u32 goalRouteCell[2] = {};
  u32 fineCell[2] = {};
  u32 waypoint[2] = {};
  CTroop* target = nullptr;
  f32 heading = 0.0f;
  f32 speed = 0.0f;
  u32 orderMode = 0;  // 0 seek, 1 approach, 2 engage, 3 leave
  f32 playerDistance = 0.0f;
  u32 moveDecisionStamp = 0;
  u32 moveStamp = 0;
  u32 decisionStamp = 0;
  u32 word244 = 0;
  // The troop's timed effect set as stored (CUnitEffectSet's image): empty,
  // with neutral rate factors (1.0f at bytes 16, 20 and 24) and every slot
  // id 56 (free) from byte 80.
  u8 effectSet[96] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 0, 0, 0};
  u32 force = 4;
  u32 ground = 3;
  u32 strengthClass = 0;
  f32 groundFactor = 1.0f;
  f32 groundTimer = 0.0f;
  u32 pendingGround = 3;
  f32 pendingFactor = 1.0f;
  u32 pad372 = 0;
  CTroop* previousActive = nullptr;
  CTroop* nextActive = nullptr;
  u32 word392 = 0;
  u32 memberCapacity = 13;
  i16 lesserAttackers = 0;
  i16 greaterAttackers = 0;
  f32 holdTimer = 0.0f;
  f32 patrolWait = 0.0f;
  u32 pad412 = 0;

  bool Has(u64 bits) const { return (flags & bits) != 0; }
  bool IsInUse() const { return Has(eTF_IN_USE); }
  bool IsActive() const { return IsInUse() && !Has(kTroopExclusionMask); }
  bool IsSpawned() const { return Has(eTF_SPAWNED); }
  // An AI pass must look at the troop again.
  void MarkDirty() {
    flags |= eTF_DIRTY;
    flags &= ~eTF_DIRTY_ACK;
  }
};
static_assert(sizeof(CTroop) == 416);
static_assert(offsetof(CTroop, officer) == 8 && offsetof(CTroop, previous) == 24 && offsetof(CTroop, person) == 40);
static_assert(offsetof(CTroop, personRecord) == 48 && offsetof(CTroop, firstCommand) == 64);
static_assert(offsetof(CTroop, leaderMaxLife) == 92 && offsetof(CTroop, gaugeAMax) == 140);
static_assert(offsetof(CTroop, storedX) == 144 && offsetof(CTroop, target) == 208 && offsetof(CTroop, word244) == 244);
static_assert(offsetof(CTroop, force) == 344 && offsetof(CTroop, pendingFactor) == 368);
static_assert(offsetof(CTroop, previousActive) == 376 && offsetof(CTroop, memberCapacity) == 396);
static_assert(offsetof(CTroop, holdTimer) == 404 && offsetof(CTroop, patrolWait) == 408);
