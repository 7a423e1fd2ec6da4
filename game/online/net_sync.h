#pragma once
// The in-battle synchronisation records that message types 27 to 31 carry:
// the officer state table, the troop damage table, the force state record
// and two further records with a local and a received copy; the small
// operations that fill them from the battle, set up at every session start.
#include "game/online/net_battle.h"
#include "platform/types.h"

// Officer record kinds.
enum : u16 { kNetOfficerFull = 0, kNetOfficerLifeOnly = 1, kNetOfficerNothing = 2 };

constexpr u32 kNetNoTarget = 0xFFFFFFFFu;
constexpr u16 kNetNoId = 65535;

struct OfficerStateRecord {
  u32 word0;  // not sent
  u16 kind;
  f32 position[3];
  f32 angle;  // radians
  f32 valueA;
  f32 valueB;
  u16 life;  // tenths: ten times the troop strength, or the character's life
  u16 koCount;
  u16 comboCount;
  u8 byteA;
  u8 byteB;
  u32 target;  // kNetNoTarget: none
};

struct TroopDamageEntry {
  u16 troop;     // kNetNoId: a free entry
  u16 attacker;  // officer index; kNetNoId: none
  f32 damage;
};

struct ForceStateRecord {
  u32 word0;  // not sent
  u32 keys[2];
  u32 values[2];
  u32 words[3];  // the force's counters A, B, C
  u32 linkedState;
};

struct SyncRecordA {
  u32 word0;
  u32 received;
  f32 value0;
  u32 unsent;
  f32 values[5];  // values 1-5
  u16 id;         // kNetNoId: none
  u8 bytes[3];
};

struct SyncRecordB {
  u32 word0;
  u32 received;
  f32 values[7];
  u16 id;  // kNetNoId: none
  u8 byte;
};

constexpr u32 kNetOfficerStateCount = 128;
constexpr u32 kNetTroopDamageCount = 216;
constexpr u32 kNetForceKeyLimit = 32;

struct NetSyncRecords {
  OfficerStateRecord officers[kNetOfficerStateCount];
  TroopDamageEntry troopDamage[kNetTroopDamageCount];
  ForceStateRecord force;
  SyncRecordA syncA;
  SyncRecordA syncAReceived;
  SyncRecordB syncB;
  SyncRecordB syncBReceived;
  i32 specialSendGuard;  // SendRemoteSpecial goes out while below 1
};

extern NetSyncRecords g_NetSync;

// Every record set up for a new session (also the order slots emptied).
void ResetNetSyncRecords();
// One frame of an online battle: the special-send guard counts down, so a
// later special move is told again once a second has passed.
void TickNetSyncRecords();
void BuildOfficerStateTable();
// From the officer (null: the defaults); value A and the combo count stay.
void FillOfficerStateRecord(OfficerStateRecord* record, const NetOfficerView* officer);
void BuildForceStateRecord();
// From the force (null: keys 32, values 0).
void FillForceStateRecord(ForceStateRecord* record, const NetForceView* force);
// The value of the first key slot holding `key`; 0 when neither does.
u32 LookupForceKey(const NetForceView& force, u32 key);
// Adds a troop's damage by an attacker (AI command index, -1 none) to the
// table; 1 when recorded, 0 for no damage, a player's command, a command
// without bit 0x8 or a full table.
u32 AccumulateTroopDamage(i32 command, i32 attacker, f32 damage);
// The remote action mailbox of NetSharedState: an empty box takes the
// action, one in the same state is overwritten, another state empties it.
void SetRemoteActionTarget(u32 state, u32 action, f32 x, f32 y, f32 z);
// Whether a stage object belongs to side 0 or 1 by its parts' kinds.
u32 StageObjectMatchesSide(const NetStageObjectView& object, u32 side);
