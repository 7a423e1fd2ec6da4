#pragma once
// What a player force gains during a battle: field pick-ups (heal, gauge,
// counters, money, points, drops), experience with mid-battle level-ups and
// weapon rank points, and the tenths carry of the off-stage clashes.
#include "game/battle/state/force_record.h"

class CTroop;
struct CForceTable;

constexpr u32 kForcePickupKinds = 18;
constexpr u8 kForcePickupCountCap = 99;
constexpr u32 kBonusTotalCap = 999999;

// The value of pick-up kind 0-17 (the item data's pick-up records); 0
// outside the table.
i32 GetPickupValue(u32 kind);

// A kind outside 0-17 does nothing at all (no report, no sound). `extra`
// picks the growth gain of a skill drop (kind 14).
void ApplyForceEffect(CForce* force, u32 kind, bool report, bool sound, u32 extra = 0);
// A field box opened by the force's character: in game mode 3 its content
// from the event data's box table (an item, or up to 32 drawn from an item
// set), in game mode 0 `item`; field events, goal progress and the opened
// bits. Other modes only play the sound.
void OpenFieldBox(CForce* force, u32 item, u32 boxIndex, bool sound);
// Random eligible item (below 286) of item set `set` (500 and up); an id
// below 286 is itself; -1 for the others and for a set without one.
[[nodiscard]] i32 DrawItemOfSet(u32 set);

// The drops of pick-up kinds 14-16. A skill drop of drop row `row` (the
// level floor) grows a skill of a drawn rarity class and lists it in the
// table's skill rewards (16 at most); a class without skills drops nothing.
void RollSkillDrop(CForceTable* table, u32 row, u32 extra, u32 bonusA, u32 bonusB);
// Game mode 3: the field's skill is on offer when the roster lacks it.
void SetFieldSkillFlag(CForceTable* table);
// Game mode 3: one material of the field's set of tier `tier` (raised by a
// roll below tier 3); an empty set gives nothing.
void RollFieldMaterial(CForceTable* table, u32 tier, u32 bonus);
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

// Objective weapons: the reward weapon record becomes the default weapon of
// the equipped weapon's class; the upgrade puts it in the first empty one of
// the eight weapon records (nothing when all are taken).
void GrantForceWeaponReward(CForce* force);
void GrantForceWeaponUpgrade(CForce* force);
// Launches projectile `id` (5000 and up: the second table) or every
// projectile of set `set` from the leader command's character, aimed from
// its weapon bone. Nothing without a spawned leader or the shot tables.
void SpawnForceProjectile(CForce* force, u32 id);
void SpawnForceProjectileSet(CForce* force, i32 set);
