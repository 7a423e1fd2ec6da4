#pragma once
// A unit's modifiers: the grade record an AI command's grade fills once
// (three rate factors and a level bonus) and the timed set that holds up to
// 13 item effects, counts them down and folds them into factors, a level
// value and flag bits. A troop keeps a timed set in its record so that the
// effects outlive its characters.
#include "platform/types.h"

class CCharacter;

constexpr u32 kUnitEffectSlots = 13;
constexpr u32 kUnitEffectIds = 56;  // ids 0-55
constexpr u8 kUnitEffectEmpty = 56;
constexpr u32 kUnitGradeDefault = 1;
// Effect kinds the rules read by their bit of the timed set's wordB.
constexpr u32 kUnitEffectKindCostFree = 7;  // the character's actions cost nothing
constexpr u32 kUnitEffectKindNoDamage = 8;  // the character takes no damage
// The effect kind whose value adds to a combo hit's count.
constexpr u32 kUnitEffectKindCombo = 12;

class CUnitEffectBase {
 public:
  CUnitEffectBase() = default;
  CUnitEffectBase(const CUnitEffectBase&) = default;
  CUnitEffectBase& operator=(const CUnitEffectBase&) = default;
  virtual ~CUnitEffectBase() = default;

  // Grade record: the grade. Timed set: the slots filled with the pending flag.
  u32 wordA = kUnitGradeDefault;
  // Grade record: the level bonus. Timed set: bit k while a slot holds kind k.
  i32 wordB = 0;
  f32 rateA = 1.0f;
  f32 rateB = 1.0f;
  f32 rateC = 1.0f;
};

class CUnitEffectSet : public CUnitEffectBase {
 public:
  CUnitEffectSet();

  f32 timers[kUnitEffectSlots];
  u8 ids[kUnitEffectSlots];
  u8 dirty;
  u8 levelValue;  // largest kind-5 value, capped at 255
  u8 flagBits;    // bit (value + 1) of every kind-6 effect

  bool IsSlotActive(u32 i) const { return ids[i] != kUnitEffectEmpty; }
};
static_assert(sizeof(CUnitEffectSet) == 96);

void ResetUnitGrade(CUnitEffectBase* record);
void ResetUnitEffectSet(CUnitEffectSet* set);

// Grade 0-9 sets the factors from the grade tables, scaled by weight, and the
// level bonus of a priority troop's leader or of any other command; a grade
// above 9 is stored with neutral factors and the bonus kept.
void SetUnitGradeFactors(CUnitEffectBase* record, u32 grade, bool priorityLeader, f32 weight);
// A command's grade: the factors and level bonus above, and the
// character's skill block cleared and given skills 24 and 26 by
// `enemyLevel` and grade, with their skill tier (kept where the table gives
// none). A grade above 9 is stored with neutral factors and no skills.
void SetUnitGrade(CUnitEffectBase* record, u32 grade, bool priorityLeader, CCharacter* character, f32 weight);

// Adds effect id for duration + extra seconds; an effect of the same id or
// kind only lengthens the slot that holds it. Nothing with all slots taken
// or for an id outside 0-55.
void AddUnitEffect(CUnitEffectSet* set, u32 id, i32 duration, i32 extra, bool pending);
void AddUnitEffectByTable(CUnitEffectSet* set, u32 id, i32 extra, bool pending);
// Counts the slots down (a slot at exactly 0 lasts one more update; one
// whose time is no number runs out) and refolds the set when it changed.
void UpdateUnitEffectSet(CUnitEffectSet* set, f32 seconds);
// The slots that hold an effect: the set's effect count.
u32 CountUnitEffects(const CUnitEffectSet* set);
// A dormant troop's stored set counted down as UpdateUnitEffectSet does,
// while any slot holds an effect (the refold then keeps the kind mask).
void UpdateStoredUnitEffectSet(u8 (&stored)[96], f32 seconds);
// The largest value among active slots of the kind; 0 when none.
i32 GetMaxSlotValueOfKind(const CUnitEffectSet* set, u32 kind);
// The value of effect id's record; 0 outside the table or without item data.
i32 GetUnitEffectValue(u32 id);

// A troop's stored set (the record's 96 bytes) to and from a live set; the
// live set keeps its own object header.
void LoadUnitEffectSet(CUnitEffectSet* set, const u8 (&stored)[96]);
void StoreUnitEffectSet(const CUnitEffectSet* set, u8 (&stored)[96]);
