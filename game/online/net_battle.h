#pragma once
// What the online layer reads of the battle: the battle-wide state, the
// battle data managers, the AI commands, their characters and the stage.
// The composition root fills g_pNetBattle; while it is null
// the layer sees no battle (not online, undecided, no players or records).
// Records are named by their record numbers, as the messages carry them.
#include "game/data/roster_data.h"
#include "platform/types.h"

struct OfficerStateRecord;  // net_sync.h

constexpr u32 kNetNoPerson = 70;
constexpr i32 kNetBattleUndecided = 8;
constexpr u64 kNetBattleOnline = 0x8;  // battle flag word bit

// Troop flag word bits.
constexpr u64 kNetTroopAlive = 0x1;
constexpr u64 kNetTroopRemovedA = 0x20000;
constexpr u64 kNetTroopRemovedB = 0x40000;
constexpr u64 kNetTroopBit33 = 1ull << 33;
constexpr u64 kNetTroopSpecialDefeat = 1ull << 34;

// AI command flag bits.
constexpr u32 kNetCommandPlayer1 = 0x1;
constexpr u32 kNetCommandPlayer2 = 0x2;
constexpr u32 kNetCommandPlayer3 = 0x4;
constexpr u32 kNetCommandPlayerMask = kNetCommandPlayer1 | kNetCommandPlayer2 | kNetCommandPlayer3;
constexpr u32 kNetCommandRelayed = 0x8;

// Officer flag bits of a player officer.
constexpr u32 kNetOfficerPlayerMask = 0x2 | 0x4 | 0x8;

struct NetTroopView {
  u64 flags;
  u32 side;      // the record's side byte
  u32 strength;
  bool specialClass;  // its linked record's class byte is above 127
  i32 firstCommand;   // AI command index, -1 none
};

struct NetOfficerView {
  u32 flags;
  u32 state;
  i32 troop;  // -1 none
};

struct NetCommandView {
  u32 flags;
  i32 troop;    // -1 none
  i32 officer;  // the linked officer of its character, -1 none
  bool hasCharacter;
  u32 life;                // the character's stats life word
  bool characterSpecial;   // its character's special-state bit (0x1000)
  bool partSpecial;        // an attached part of its character has bit 0x40
  u32 motionValue;         // its unit's motion value
};

struct NetForceView {
  u32 keys[2];
  u32 values[2];
  u32 counters[3];  // words A, B, C
  bool hasLinkedUnit;
  u64 linkedUnitState;  // bit 56: the linked-state flag
};

struct NetStagePart {
  u8 kind;  // 0: the object's default kind
  u8 side;
};

struct NetStageObjectView {
  u8 defaultKind;
  u32 partCount;
  const NetStagePart* parts;
};

// A player slot's unit record as the online layer builds it.
struct NetUnitRecord {
  u32 person;
  CCharaGrowth growth;
  CCharaLookRecord custom;
  CEquipItem weapon;
};

class INetBattle {
 public:
  virtual ~INetBattle() = default;
  // The person id of player slot 0-3 (70 = none).
  virtual u32 GetPlayerPerson(u32 slot) = 0;
  virtual u64 GetBattleFlags() = 0;
  virtual i32 GetBattleResult() = 0;  // 8 while undecided
  virtual u32 GetGameMode() = 0;
  // Whether entry `entry` of event `event` exists and is local only.
  virtual bool IsEventEntryLocalOnly(u32 event, u32 entry) = 0;
  virtual u32 GetOfficerCount() = 0;
  // False when there is no such record.
  virtual bool GetOfficer(u32 index, NetOfficerView* out) = 0;
  virtual bool GetTroop(u32 index, NetTroopView* out) = 0;
  virtual bool GetAiCommand(u32 index, NetCommandView* out) = 0;
  // The current player's force (through the player map).
  virtual bool GetPlayerForce(NetForceView* out) = 0;
  // A room entry was taken: the current scenario id becomes `scenario` and
  // the five battle counters are cleared.
  virtual void ApplyRoomEntry(u32 scenario) = 0;

  // ---- What received session messages change --------------------------------
  // The game mode word (from the host's member info).
  virtual void SetGameMode(u32 mode) = 0;
  // The battle request id both members must share.
  virtual u32 GetBattleRequestId() = 0;
  // The current player (0 or 1).
  virtual u32 GetCurrentPlayer() = 0;
  // Player slot `slot`'s unit record; false when there is none.
  virtual bool GetUnitRecord(u32 slot, NetUnitRecord* out) = 0;
  // Sets the player slot to `person` and builds its unit record from the
  // given parts; false when there is no such slot.
  virtual bool SetupUnitRecord(u32 slot, const NetUnitRecord& record) = 0;
  // The battle event system: false when it does not exist.
  virtual bool IsEventPhaseActive(bool* active) = 0;
  // Sets the event phase without sending it back; false without the system.
  virtual bool SetEventPhase(i32 phase) = 0;
  virtual void SetBattleResult(i32 result) = 0;
  // Player `player`'s character in the battle world takes the other
  // member's pair-event request: bit 44 of its state word, a warp to its AI
  // command's position when it has one, bit 4, pending reaction 280 with
  // its flag. False when there is no battle world or no such character.
  virtual bool MirrorPairEvent(u32 player) = 0;

  // ---- What received battle messages change --------------------------------
  // Each answers false when there is no such record.
  // Sets and then clears bits of the troop's flag word.
  virtual bool SetTroopFlags(u32 troop, u64 set, u64 clear) = 0;
  // Moves the troop towards (x, y, z).
  virtual bool MoveTroop(u32 troop, f32 x, f32 y, f32 z) = 0;
  // Lowers the troop's strength by `amount`.
  virtual bool ReduceTroopStrength(u32 troop, u32 amount) = 0;
  // Sets the two defeat flags of the troop's linked record.
  virtual bool SetTroopDefeatFlags(u32 troop) = 0;
  // The AI defeats the troop; `attacker` is a troop index or -1.
  virtual bool DefeatTroop(u32 troop, i32 attacker, u32 flag) = 0;
  // The troop that defeats a troop tied to a player side when no officer is
  // named: for side 1 the leader troop of the sender's force, else the first
  // troop of another side; -1 none.
  virtual i32 FindDefaultAttacker(u32 side, u32 sender, u32 troopSide) = 0;
  // The AI command's character takes `damage` (life kept within 1 and its
  // maximum, the damage-taken counter grows by what it lost, the command's
  // life counter is lowered, not below 1).
  virtual bool DamageCommandCharacter(u32 command, i32 damage) = 0;
  // Sets the command's update flag 0x2 and kills its character by the
  // character of the attacker troop's command (-1 none); `special` gives it
  // its special-state bit.
  virtual bool KillCommandCharacter(u32 command, i32 attacker, bool special) = 0;
  // Adds to side 0 or 1's tally.
  virtual bool AddSideTally(u32 side, u32 amount) = 0;
  // Sets, or adds to (up to its maximum), the troop's strength.
  virtual bool SetTroopStrength(u32 troop, u32 strength, bool add) = 0;
  // The officer's KO count; adding to it may stop at its cap.
  virtual bool GetOfficerKillCount(u32 officer, u32* count) = 0;
  virtual bool AddOfficerKillCount(u32 officer, u32 amount) = 0;
  // Adds to the KO tally of the officer's side.
  virtual bool AddSideKillCount(u32 officer, u32 amount) = 0;
  // The other member's officer state on its AI command: state bytes A and
  // B, the position (on the ground where the battle has a stage), the
  // direction of the angle and the two gauges of its character.
  virtual bool ApplyRemoteCommandState(u32 command, const OfficerStateRecord& record) = 0;
  // The battle world's combo timer rises to the combo hold time.
  virtual void HoldCombo() = 0;
  // Whether the command's character holds its target lock and is in a
  // special move.
  virtual bool GetCommandTargetState(u32 command, bool* locked, bool* inSpecial) = 0;
  // The command's character's life words become `life` (or take it added),
  // kept within 0 and the maximum; its life counter becomes `life`, at
  // least 1. False for a command that is not active.
  virtual bool SetCommandLife(u32 command, u32 life, bool add) = 0;
  // The next AI command of a troop's chain; -1 at its end.
  virtual i32 NextChainCommand(u32 command) = 0;
  // Force `force` runs the command (command, 0, 0, argument) and the battle
  // world flags its matching command entry (key, command) as done.
  virtual bool RunForceCommand(u32 force, u32 key, u32 command, u32 argument) = 0;
  // The stage damages the object of slot `slot`.
  virtual bool DamageStageObject(i32 slot) = 0;
  // The object of the active stage data; false when there is none.
  virtual bool GetStageObject(u32 object, NetStageObjectView* out) = 0;
  // Moves the object to (x, y, z, 1) facing (x, y, z, 0).
  virtual bool MoveStageObject(u32 object, const f32 position[3], const f32 direction[3]) = 0;
  // The player force that is not the current player's takes the keys,
  // values and counters; `linked` sets or clears the linked-state bit of its
  // linked unit when it has one.
  virtual bool SetOtherForceState(const u32 keys[2], const u32 values[2], const u32 counters[3], bool linked) = 0;
};

extern INetBattle* g_pNetBattle;

inline u32 NetPlayerPerson(u32 slot) { return g_pNetBattle ? g_pNetBattle->GetPlayerPerson(slot) : kNetNoPerson; }
inline bool IsOnlineBattle() { return g_pNetBattle && (g_pNetBattle->GetBattleFlags() & kNetBattleOnline); }
inline bool IsBattleUndecided() {
  return !g_pNetBattle || g_pNetBattle->GetBattleResult() == kNetBattleUndecided;
}
inline bool GetNetTroop(i32 index, NetTroopView* out) {
  return index >= 0 && g_pNetBattle && g_pNetBattle->GetTroop(static_cast<u32>(index), out);
}
inline bool GetNetCommand(i32 index, NetCommandView* out) {
  return index >= 0 && g_pNetBattle && g_pNetBattle->GetAiCommand(static_cast<u32>(index), out);
}
