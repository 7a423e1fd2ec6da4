/*
 * Implements the battle interface on plain public containers, so a test sets what the online layer
 * will read and afterwards inspects what it wrote. The constructor puts the object behind
 * g_pNetBattle and the destructor clears that pointer, so the object must outlive the calls made
 * through it. Lookups copy a record out; changes either edit a record in place or leave a trace in
 * a log such as defeats, troopMoves or forceCommands. Commands and commandCharacters are separate
 * maps, as are officers and officerKills, so a test fills each map that the call under test
 * consults.
 */
#pragma once
// A battle for the online layer's tests: records in maps, set by the test.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "game/online/net_battle.h"
#include "game/online/net_sync.h"

namespace net_test {

class FakeNetBattle final : public INetBattle {
 public:
  // Keep one instance at a time: the destructor nulls the global pointer without checking which
  // object it names.
  FakeNetBattle() { g_pNetBattle = this; }
  ~FakeNetBattle() override { g_pNetBattle = nullptr; }
  // A copy would skip the registering constructor, yet its destructor would still null the global
  // pointer.
  FakeNetBattle(const FakeNetBattle&) = delete;
  FakeNetBattle& operator=(const FakeNetBattle&) = delete;

  u32 players[4] = {kNetNoPerson, kNetNoPerson, kNetNoPerson, kNetNoPerson};
  u64 flags = kNetBattleOnline;
  i32 result = kNetBattleUndecided;
  u32 gameMode = 1;
  std::set<std::pair<u32, u32>> localOnlyEntries;  // {event, entry}
  // Set by hand and not tied to the size of officers, so GetOfficer can still miss below this
  // count.
  u32 officerCount = 0;
  std::map<u32, NetOfficerView> officers;
  std::map<u32, NetTroopView> troops;
  std::map<u32, NetCommandView> commands;
  bool hasForce = false;
  NetForceView force{};
  u32 scenarioId = 365;
  u32 requestId = 0;
  u32 currentPlayer = 0;
  // When false, reading and setting up a unit both fail for every slot.
  bool hasUnits = true;
  NetUnitRecord units[4]{};
  bool hasEventSystem = false;
  bool eventPhaseActive = false;
  i32 eventPhase = 0;
  // The battle world's player characters (bit 44 and bit 4 of the state
  // word, warp, pending reaction); none without a world.
  struct Character {
    u64 state = 0;
    bool hasCommand = false;
    bool warped = false;
    u32 reaction = 0;
    u8 reactionFlag = 0;
  };
  // Characters of AI commands: life, maximum, damage taken; kills.
  struct CommandCharacter {
    i32 life = 0;
    i32 maxLife = 0;
    i32 damageTaken = 0;
    // Lowered by the raw damage with a floor of 1; unlike life it has no upper bound, so the two
    // can drift apart.
    i32 lifeCounter = 0;
    bool killed = false;
    bool special = false;
    i32 killer = -1;
  };
  std::map<u32, CommandCharacter> commandCharacters;
  struct Defeat {
    u32 troop;
    i32 attacker;
    u32 flag;
  };
  std::vector<Defeat> defeats;
  std::set<u32> defeatFlags;
  std::map<u32, std::array<f32, 3>> troopMoves;
  u32 sideTallies[2] = {};
  i32 defaultAttacker = -1;
  std::map<u32, u32> officerKills;
  // Ceiling for officerKills only; sideKills and sideTallies grow without it.
  u32 killCap = 1000;
  std::map<u32, u32> sideKills;  // by officer
  std::map<u32, OfficerStateRecord> remoteStates;
  u32 comboHolds = 0;
  std::map<u32, std::pair<bool, bool>> targetStates;  // {locked, in special}
  std::map<u32, i32> chainNext;
  struct ForceCommand {
    u32 force, key, command, argument;
  };
  std::vector<ForceCommand> forceCommands;
  // RunForceCommand accepts indexes below this, so 0 and 1 by default.
  u32 forceCount = 2;
  std::vector<i32> damagedStageSlots;
  std::map<u32, NetStageObjectView> stageObjects;
  // Position x, y, z first, then direction x, y, z.
  std::map<u32, std::array<f32, 6>> stageMoves;
  bool hasOtherForce = true;
  NetForceView otherForce{};
  bool hasWorld = false;
  std::map<u32, Character> characters;

  u32 GetPlayerPerson(u32 slot) override { return slot < 4 ? players[slot] : kNetNoPerson; }
  u64 GetBattleFlags() override { return flags; }
  i32 GetBattleResult() override { return result; }
  u32 GetGameMode() override { return gameMode; }
  bool IsEventEntryLocalOnly(u32 event, u32 entry) override { return localOnlyEntries.count({event, entry}) != 0; }
  u32 GetOfficerCount() override { return officerCount; }
  bool GetOfficer(u32 index, NetOfficerView* out) override { return Find(officers, index, out); }
  bool GetTroop(u32 index, NetTroopView* out) override { return Find(troops, index, out); }
  bool GetAiCommand(u32 index, NetCommandView* out) override { return Find(commands, index, out); }
  void ApplyRoomEntry(u32 scenario) override { scenarioId = scenario; }
  void SetGameMode(u32 mode) override { gameMode = mode; }
  u32 GetBattleRequestId() override { return requestId; }
  u32 GetCurrentPlayer() override { return currentPlayer; }
  bool GetUnitRecord(u32 slot, NetUnitRecord* out) override {
    if (!hasUnits || slot >= 4) return false;
    *out = units[slot];
    return true;
  }
  // Also writes the person into players, so GetPlayerPerson agrees with the new record from then
  // on.
  bool SetupUnitRecord(u32 slot, const NetUnitRecord& record) override {
    if (!hasUnits || slot >= 4) return false;
    units[slot] = record;
    players[slot] = record.person;
    return true;
  }
  // Without an event system the caller's value is left unwritten, so it may be read only after a
  // true return.
  bool IsEventPhaseActive(bool* active) override {
    if (hasEventSystem) *active = eventPhaseActive;
    return hasEventSystem;
  }
  // Stores the phase alone; eventPhaseActive stays as the test set it.
  bool SetEventPhase(i32 phase) override {
    if (hasEventSystem) eventPhase = phase;
    return hasEventSystem;
  }
  void SetBattleResult(i32 code) override { result = code; }
  // Needs hasWorld as well as an entry for the player; otherwise nothing changes.
  bool MirrorPairEvent(u32 player) override {
    auto it = hasWorld ? characters.find(player) : characters.end();
    if (it == characters.end()) return false;
    Character& c = it->second;
    c.state |= 1ull << 44;
    // The warp depends on having a command, while both state bits and the reaction are set either
    // way.
    if (c.hasCommand) c.warped = true;
    c.state |= 1ull << 4;
    c.reaction = 280;
    c.reactionFlag = 1;
    return true;
  }
  bool SetTroopFlags(u32 troop, u64 set, u64 clear) override {
    auto it = troops.find(troop);
    if (it == troops.end()) return false;
    // Clear is applied last and wins over set: flags 1 with set 6 and clear 4 gives 7, then 3.
    it->second.flags = (it->second.flags | set) & ~clear;
    return true;
  }
  // Records only the latest target per troop; the troop's own view is not changed.
  bool MoveTroop(u32 troop, f32 x, f32 y, f32 z) override {
    if (!troops.count(troop)) return false;
    troopMoves[troop] = {x, y, z};
    return true;
  }
  bool ReduceTroopStrength(u32 troop, u32 amount) override {
    auto it = troops.find(troop);
    if (it == troops.end()) return false;
    // Takes off no more than is left, so 30 reduced by 50 ends at 0 and does not wrap.
    it->second.strength -= amount < it->second.strength ? amount : it->second.strength;
    return true;
  }
  // True only the first time for a known troop, because insert reports whether the entry is new.
  bool SetTroopDefeatFlags(u32 troop) override { return troops.count(troop) && defeatFlags.insert(troop).second; }
  // Only logs the call: the troop stays in the map with its strength, so a repeated defeat adds a
  // second entry.
  bool DefeatTroop(u32 troop, i32 attacker, u32 flag) override {
    if (!troops.count(troop)) return false;
    defeats.push_back({troop, attacker, flag});
    return true;
  }
  i32 FindDefaultAttacker(u32, u32, u32) override { return defaultAttacker; }
  bool DamageCommandCharacter(u32 command, i32 damage) override {
    auto it = commandCharacters.find(command);
    if (it == commandCharacters.end()) return false;
    CommandCharacter& c = it->second;
    // Damage stops at 1 life; death is recorded by KillCommandCharacter alone. The 64-bit
    // difference cannot overflow, and std::clamp needs maxLife of at least 1, which a test must
    // set because the default is 0.
    const i64 life = std::clamp<i64>(i64{c.life} - damage, 1, c.maxLife);
    // Counts the life really lost, not the damage asked for: life 100 hit for 150 ends at 1 and
    // adds 99. Negative damage heals and adds nothing.
    if (life < c.life) c.damageTaken += c.life - static_cast<i32>(life);
    c.life = static_cast<i32>(life);
    c.lifeCounter = std::max(1, c.lifeCounter - damage);
    return true;
  }
  bool KillCommandCharacter(u32 command, i32 attacker, bool special) override {
    auto it = commandCharacters.find(command);
    if (it == commandCharacters.end()) return false;
    it->second.killed = true;
    it->second.killer = attacker;
    // Once special, a character stays so through later ordinary kills, whereas killer takes the
    // latest attacker.
    it->second.special = it->second.special || special;
    return true;
  }
  bool AddSideTally(u32 side, u32 amount) override {
    if (side >= 2) return false;
    sideTallies[side] += amount;
    return true;
  }
  bool SetTroopStrength(u32 troop, u32 strength, bool add) override {
    auto it = troops.find(troop);
    if (it == troops.end()) return false;
    it->second.strength = add ? it->second.strength + strength : strength;
    return true;
  }
  bool GetOfficerKillCount(u32 officer, u32* count) override {
    // The check comes first because operator[] below would create a zero count for an unknown
    // officer.
    if (!officers.count(officer)) return false;
    *count = officerKills[officer];
    return true;
  }
  bool AddOfficerKillCount(u32 officer, u32 amount) override {
    if (!officers.count(officer)) return false;
    // With the default cap, 990 plus 20 is stored as 1000.
    officerKills[officer] = std::min(killCap, officerKills[officer] + amount);
    return true;
  }
  // Accepts any officer, known or not, and starts a missing count at zero.
  bool AddSideKillCount(u32 officer, u32 amount) override {
    sideKills[officer] += amount;
    return true;
  }
  bool ApplyRemoteCommandState(u32 command, const OfficerStateRecord& record) override {
    // Checked against commands, so an entry in commandCharacters alone is not enough.
    if (!commands.count(command)) return false;
    remoteStates[command] = record;
    return true;
  }
  void HoldCombo() override { ++comboHolds; }
  bool GetCommandTargetState(u32 command, bool* locked, bool* inSpecial) override {
    auto it = targetStates.find(command);
    if (it == targetStates.end()) return false;
    *locked = it->second.first;
    *inSpecial = it->second.second;
    return true;
  }
  bool SetCommandLife(u32 command, u32 life, bool add) override {
    auto it = commandCharacters.find(command);
    if (it == commandCharacters.end()) return false;
    CommandCharacter& c = it->second;
    const i64 to = add ? i64{c.life} + life : i64{life};
    // The floor is 0 here, not the 1 that damage stops at; adding 50 to 80 with a maximum of 100
    // gives 100.
    c.life = static_cast<i32>(std::clamp<i64>(to, 0, c.maxLife));
    c.lifeCounter = std::max<i32>(1, static_cast<i32>(life));
    return true;
  }
  bool RunForceCommand(u32 forceIndex, u32 key, u32 command, u32 argument) override {
    if (forceIndex >= forceCount) return false;
    forceCommands.push_back({forceIndex, key, command, argument});
    return true;
  }
  // Succeeds for any slot; repeats are kept in call order.
  bool DamageStageObject(i32 slot) override {
    damagedStageSlots.push_back(slot);
    return true;
  }
  bool GetStageObject(u32 object, NetStageObjectView* out) override { return Find(stageObjects, object, out); }
  bool MoveStageObject(u32 object, const f32 position[3], const f32 direction[3]) override {
    if (!stageObjects.count(object)) return false;
    stageMoves[object] = {position[0], position[1], position[2], direction[0], direction[1], direction[2]};
    return true;
  }
  bool SetOtherForceState(const u32 keys[2], const u32 values[2], const u32 counters[3], bool linked) override {
    if (!hasOtherForce) return false;
    for (u32 i = 0; i < 2; ++i) {
      otherForce.keys[i] = keys[i];
      otherForce.values[i] = values[i];
    }
    for (u32 i = 0; i < 3; ++i) otherForce.counters[i] = counters[i];
    // The state word matters only with a linked unit; then bit 56 alone follows the argument and
    // the other bits stay.
    if (otherForce.hasLinkedUnit) {
      otherForce.linkedUnitState = linked ? otherForce.linkedUnitState | (1ull << 56) : otherForce.linkedUnitState & ~(1ull << 56);
    }
    return true;
  }
  // A command without an entry ends the chain with -1.
  i32 NextChainCommand(u32 command) override {
    auto it = chainNext.find(command);
    return it == chainNext.end() ? -1 : it->second;
  }
  bool GetPlayerForce(NetForceView* out) override {
    if (hasForce) *out = force;
    return hasForce;
  }

 private:
  // Uses find and not operator[], so a miss adds no record and leaves the caller's output
  // untouched.
  template <typename T>
  static bool Find(const std::map<u32, T>& records, u32 index, T* out) {
    auto it = records.find(index);
    if (it == records.end()) return false;
    *out = it->second;
    return true;
  }
};

}  // namespace net_test
