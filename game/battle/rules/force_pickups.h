#pragma once
// What a player force gains during a battle: field pick-ups (heal, gauge,
// counters, money, points, drops), experience with mid-battle level-ups and
// weapon rank points, and the tenths carry of the off-stage clashes.
#include "game/battle/state/force_record.h"

class CTroop;

constexpr u32 kForcePickupKinds = 18;
constexpr u8 kForcePickupCountCap = 99;
constexpr u32 kBonusTotalCap = 999999;

// The value of pick-up kind 0-17 (the item data's pick-up records); 0
// outside the table.
i32 GetPickupValue(u32 kind);

// A kind outside 0-17 does nothing at all (no report, no sound).
void ApplyForceEffect(CForce* force, u32 kind, bool report, bool sound);
// Kind 6 raises count A, any other count B (capped at 99); the experience
// is awarded either way.
void AddForcePickupCount(CForce* force, u32 n, u32 kind);
void AddForceExperience(CForce* force, u32 n);
void AddForceRankPoints(CForce* force, u32 n);
// Defeats in the off-stage clashes: `base` units defeated by the force's
// troop; the officer bonus applies for a troop below rank 4.
void AwardExperience(CForce* force, const CTroop* troop, f32 base, bool officerBonus);
// A member's character fell to the force; `groupLeader` for its group's
// leader command of a troop below rank 4.
void AwardKillExperience(CForce* force, bool groupLeader);
// Carries the tenths of a value below 1.0: true each time they make a whole.
[[nodiscard]] bool AccumulateTenths(CForce* force, f32 value);
