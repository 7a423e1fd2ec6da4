#pragma once
// A player force's per-frame update (gauge levels with their cues, the
// leader troop's facing, the field map's warp points), its objective slots,
// and the queries that read the leader's character.
#include "game/battle/character.h"
#include "game/battle/state/force_record.h"

class CCharaGrowth;
struct S_PERSON_RECORD;
struct CEquipItem;
struct SForceUnitRecord;

// The frame's update of a player's force (mask bit 0: the gauge levels;
// bit 2, held back from a remote player's force: the map-zoom button).
void UpdateForce(CForce* force, f32 seconds, f32 step, u32 modeMask);
// The game button that flips the battle map's zoom: pad button 14 of the
// default key table, the one beside start (0x800).
inline constexpr u32 kMapZoomButton = 0x400;
// The map-zoom button (game button 0x400) pressed on the force's player's
// pad, outside game mode 0: the battle map flips that player's zoom.
void UpdateForceMapZoom(CForce* force);
// The HUD's notices about a player leader's state, raised each frame one
// holds: riding (its mount at rest or moving), riding into a fight (the
// rider or its mount attacking), carried by another unit, engaged outside
// the walkable route grid, and an item within reach.
enum ELeaderNotice : u32 {
  eLN_RIDING = 0,
  eLN_RIDING_FIGHT = 1,
  eLN_CARRIED = 2,
  eLN_OUT_OF_BOUNDS = 3,
  eLN_ITEM_IN_REACH = 4,
  eLN_COUNT = 5,
};
// The notice kinds that hold for the force's character as a bit mask (bit
// kind); 0 without a character.
[[nodiscard]] u32 GetLeaderNotices(const CForce* force);
// Raises the leader's notices for the force's player, unless the world
// holds the HUD (world flag bit 10) or a cutscene plays.
void UpdateForceLeaderNotices(CForce* force);
// Gauge A / 1,000 and gauge B / 200 of the leader's character; a rise plays
// its cue (A: 180, 181 at the top level; B: 15 below level 5, else 16).
void UpdateForceGaugeALevel(CForce* force);
void UpdateForceGaugeBLevel(CForce* force);
// The talk bit by which a player's character asks its force for a chatter line.
constexpr u32 kTalkChatterRequest = CCharacter::kTalkChatterRequest;
// A chatter request of the force's character starts the chatter timer with
// the world's delay (the special one, chatter kind 1, when the current
// action has flag bit 36); the timer falls by one an update and its end
// plays the line for the force's player. No world, no chatter.
void UpdateForceChatter(CForce* force);
// The leader troop's heading follows the character's forward vector.
void UpdateForceFacing(CForce* force);
// Game mode 3: a warp point entered arms the field map's warp (one fade,
// none while the screen already fades); leaving an armed point queues the
// field event of a left warp point.
void UpdateForceWarpPoint(CForce* force, f32 seconds);

// Game mode 3, after the fade of an entered warp point: the leader's
// character (with what it rides) arrives at the warp's target with its
// arrival action, the playable officers and the leader's followers gather
// around it, and the screen fades in. False (nothing moved) without a
// character, for a mount-kind one, or without a target.
[[nodiscard]] bool WarpPlayerForce(CForce* force, f32 seconds);

// The first free slot (or the first holding an objective of kind 5) takes
// area and objective; nothing when both hold others.
void SetForceObjectiveSlot(CForce* force, u32 area, i32 objective);
// Each slot whose area holds the troop's route cell counts n.
void AddForceSlotCounter(CForce* force, const CTroop* troop, u32 n);
// The force's kill count rises by `kills`, its count of defeated priority
// troops by one when `priorityWiped` (each capped at 9,999). A player's
// leader asks for a chatter line on a priority kill and on each hundred
// kills passed.
void CountForceKills(CForce* force, u32 kills, bool priorityWiped);
// A clash's share of the leader troop's life lands on the damage tally of
// the force's character (in life points, ten to a troop life unit).
void ReportForceTroopDamage(CForce* force, u32 troopLife);
// A player slot's force unit record from given parts: the growth record's
// copy, the equipped weapon, the mount kind and the weapon's attribute list
// ((kind, level) pairs of its filled attribute slots); the roster's 29-word
// block when one is given, else zeros.
void FillForceUnitRecordFrom(SForceUnitRecord* record, const CCharaGrowth& growth, const CEquipItem& weapon,
                             const u32* statBlock);
// The same from the roster for a character of its growth table (0-68): its
// growth record and the equipped weapon of its weapon owner. Other
// characters leave the record as it is (false).
bool FillForceUnitRecord(SForceUnitRecord* record, u32 character);

// The spawn group entry of the ridden group index; null for none or a bad index.
[[nodiscard]] SSpawnGroup* GetForceSpawnGroup(const CForce* force);

// ---- riding and the leader's person row
// The force keeps `entry` as the group it rides (the group held by no other
// player force). Without forceFlag nothing changes while a spawned leader
// already rides a group.
void SetForceSpawnGroup(CForce* force, SSpawnGroup* entry, bool forceFlag);
// With save, the character's place and facing are kept for a suspend image;
// a riding character's troop gets the mounted flag, the mount byte (ridden
// person row + 57) and the ridden group; otherwise no mount.
void UpdateForceRiding(CForce* force, bool save);
// The leader's mount from the unit record's mount kind (game mode 0: only
// taken off), then the person row's totals.
void SetForceMount(CForce* force, bool on);
// Words 4-8 of the person row: the unit record's five stat totals.
void FillForceStats(CForce* force, S_PERSON_RECORD* row);
// Person 1929 + force rebuilt from the force's unit record: the player-made
// character from row 0 with its look bytes, others from their own row; no
// members. False when the row or the unit record is missing.
bool SetupForceCustomPerson(CForceTable* table, u32 force);
// The playable character whose body the player-made character of player
// slot `slot` is built on (the unit record's body byte + 59, the person's
// special character); 70 when the slot does not hold the player-made
// character or the byte names no playable character.
[[nodiscard]] u32 GetPlayerMadeBaseCharacter(u32 slot);
// The player slot whose pad drives the force (online: only the local
// player's, read from pad 0); 2 when no player owns it.
[[nodiscard]] u32 GetForcePadSlot(const CForceTable* table, const CForce* force);
