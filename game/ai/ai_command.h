#pragma once
// The AI command table: one fixed record per spawned character, tying it to
// its troop, its person record, its AI state and its decision data, and the
// counters that share the 216 records among ordinary, kind-A and kind-B
// troops. Made once at boot, reset for every battle.
#include <cstddef>

#include "engine/core/maths.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"
#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}
class CTroop;
class CCharacter;
class CAiState;
struct COfficer;
struct S_PERSON_RECORD;
struct SCharaStats;

constexpr u32 kAiCommandCount = 216;
constexpr u32 kAiKindALimit = 15;
constexpr u32 kAiKindBLimit = 1;
constexpr u32 kAiBudgetSplitView = 110;
constexpr u32 kAiBudget = 190;
constexpr u32 kAiExtraSlots = 10;
constexpr u32 kAiStateNone = 40;
constexpr u32 kAiForceNone = 4;
constexpr u32 kAiLevelMax = 29;
constexpr f32 kAiDistanceUnmeasured = 25600000000.0f;  // 160,000 squared

// Bits that belong to the current command code.
constexpr u64 kAiActionBitsMask = 0x3c191cfc00000ull;

// Troop flags as the AI reads them.
constexpr u64 kAiTroopKindA = eTF_SPAWN_GROUP | eTF_GROUP_UNIT_A;
constexpr u64 kAiTroopKindB = eTF_KIND7;
constexpr u64 kAiTroopUnitTypeFlags = eTF_NO_MERGE;  // also: its commands take unit-type flags

// What a state presses: a ground direction with its run bit and speed mode,
// held and latched input bits.
struct SAiInputRecord {
  static constexpr u32 kDirectionValid = 1u << 0;
  static constexpr u32 kRun = 1u << 1;
  orgl::S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 0.0f, 0.0f};  // x and z used
  u32 held = 0;
  u32 latched = 0;
  u32 flags = 0;
  u32 speedMode = 0;
};
void SetInputBits(SAiInputRecord* input, u32 bits, bool latch);
void ClearInput(SAiInputRecord* input);
void ClearInputBits(SAiInputRecord* input, u32 mask);
void ClearInputDirection(SAiInputRecord* input);
void SetInputDirection(SAiInputRecord* input, const orgl::S_FLOAT_VECTOR4& direction, bool run, u32 speedMode);

// The per-character decision data the states read and write.
struct SAiWorkRecord {
  orgl::S_FLOAT_VECTOR4 destinationPoint{0.0f, 0.0f, 0.0f, 0.0f};
  f32 destination[2] = {};
  f32 waypoint[2] = {};
  class CAiCommand* target = nullptr;
  u32 code = 0;  // 0 idle, 1 moving, 2 engaged, 3-7 handled phases
  u32 rangeMode = 0;
  f32 playerDistanceSq[2] = {kAiDistanceUnmeasured, kAiDistanceUnmeasured};
  f32 countdown = 0.0f;
  f32 elapsed = 0.0f;
  f32 classTimer = 0.0f;
  // The fine route being walked; its step is the route kind (1 or 2 while
  // walking a route's legs).
  RouteState route{};
  u32 forceIndex = kAiForceNone;
  f32 forceOrderTime = 0.0f;
  u32 blockedCounter = 0;
  f32 countdown2 = 0.0f;
};

// The remote state of an online battle's command.
struct SAiRemoteState {
  u32 flags = 0;
  f32 facing[2] = {1.0f, 0.0f};
  f32 values[2] = {};
  f32 vector2[2] = {1.0f, 0.0f};
  u16 action = 0;
  u16 frames = 0;
  u32 snaps = 0;  // times the remote update put the character in place
  void Reset() { *this = SAiRemoteState{}; }
};

class CAiCommand {
 public:
  u64 flags = 0;
  u32 inUse = 0;
  CTroop* troop = nullptr;
  CAiCommand* previous = nullptr;
  CAiCommand* next = nullptr;
  const S_PERSON_RECORD* person = nullptr;
  CCharacter* character = nullptr;
  u32 memberNumber = 0;
  u32 stateId = kAiStateNone;   // game modes 1-3
  u32 stateIdStory = 0;         // game mode 0
  u32 levelA = 0, levelB = 0;
  const u8* paramA = nullptr;   // 20-byte AI parameter records
  const u8* paramB = nullptr;
  u32 stallCounter = 0;
  SAiWorkRecord work;
  CUnitEffectSet effects;  // the timed item effects (a copy of the troop's at set-up)
  u8 effectsFromTroop = 0;  // 1 when the set-up copied them from the troop's set
  CUnitEffectBase grade;   // the grade's factors and level bonus
  u32 forceIndex = kAiForceNone;
  CAiState* state = nullptr;
  u32 rebind = 0;
  SAiRemoteState remote;
  u16 lastLife = 0;
  u8 remoteAction = 0;
  u8 remoteMounted = 0;
  SAiInputRecord input;
  f32 queuedActionDelay = 0.0f;
  i32 queuedActionId = -1;
  u16 syncValue = 0;  // sent to the online partner; its character writes it
  // A mount's link to the command of the character it was taken for, valid
  // while that command's identity word is still `linkedSerial`.
  CAiCommand* linked = nullptr;
  u64 linkedSerial = 0;
  // A player's mount: it takes the rider's roster mount for its statistics.
  u8 rosterMount = 0;
  // The identity word: a new number each time the slot comes into use for a
  // unit, so a reader holding the record can tell that it was reused.
  u64 serial = 0;

  [[nodiscard]] bool Has(u64 bits) const { return (flags & bits) != 0; }
  [[nodiscard]] bool IsPlayer() const { return Has(kAiPlayerFlags); }
  [[nodiscard]] bool IsLeader() const { return Has(eACF_LEADER); }
  // The player slot of a player command: 0, 1, or 2 for the third kind.
  [[nodiscard]] u32 PlayerSlot() const { return Has(eACF_PLAYER1) ? 0 : Has(eACF_PLAYER2) ? 1 : 2; }

  // Stores a new command code; the action bits go with the old one.
  void SetCommand(u32 code);
  // A new state id for game modes 1-3: the battle's state set chooses the
  // state again (at the next use without one) and the rebind flag is set.
  void SetStateId(u32 id);
  [[nodiscard]] SCharaStats* GetCharacterStats() const;
  // The character's render position while it is placed in the scene, else its
  // logical one; the facing likewise. Zero without a character.
  orgl::S_FLOAT_VECTOR4 GetPosition() const;
  orgl::S_FLOAT_VECTOR4 GetFacing() const;
  [[nodiscard]] u32 GetLevelA() const;  // with the grade's bonus, 0-29
  [[nodiscard]] u32 GetLevelB() const;
  [[nodiscard]] u32 GetStateCode() const;
  // The first command of the officer's first troop.
  [[nodiscard]] bool IsGroupLeader() const;
  [[nodiscard]] bool IsMounted() const;
  [[nodiscard]] COfficer* GetOfficer() const;
  // The work record's start values from the troop: its destination point
  // (on the ground) or none, no waypoint, target or code, range mode 3, the
  // troop's player distance, the timers and the force order cleared.
  void ResetWorkRecord(const CTroop* troop);
  // The command starts over for a character that came back or changed its
  // tables: the work record (route, target, code and timers) from its troop
  // again, no queued action, no stall or blocked count.
  void Reset();
};

// The character of the command `command` links to (a mount's rider
// command), or null when it links to none or that command was reused.
[[nodiscard]] CCharacter* GetLinkedCharacter(const CAiCommand* command);
// The smaller of the command's squared distances to the two players: a
// neighbour of equal weight nearer to a player is not pushed aside by one
// further away.
[[nodiscard]] f32 GetSeparationPriority(const CAiCommand* command);

// The command's character carries a rider (state bit 58 with the rider link).
[[nodiscard]] bool IsCommandCarryingRider(const CAiCommand* command);
// A spawned troop's members in a cell `restricted` for the troop's side (at
// the character's position or its ground position) are killed unless they
// fell already; with `allHit`, and after the group leader was hit, every
// member counts as hit. True when the group leader was hit.
[[nodiscard]] bool KillTroopMembersIn(CTroop* troop, bool allHit, bool (*restricted)(f32 x, f32 z, u32 side));

class CAiCommandTable {
 public:
  CAiCommand commands[kAiCommandCount];
  u32 ordinaryCursor = 0;
  u32 ordinaryCount = 0;
  u32 kindACount = 0;
  u32 kindBCount = 0;
  u32 budget = kAiBudget;
  u32 kindALimit = kAiKindALimit;
  u32 kindBLimit = kAiKindBLimit;
  u64 nextSerial = 1;  // 0 is no unit's

  CAiCommand* Get(u32 index) { return index < kAiCommandCount ? &commands[index] : nullptr; }
  [[nodiscard]] u32 IndexOf(const CAiCommand* command) const;
  u32 KindABase() const { return budget + kAiExtraSlots; }
  u32 KindBBase() const { return KindABase() + kindALimit; }
};

// The battle's command table; null before the boot made it.
extern CAiCommandTable* g_pAiCommandTable;

[[nodiscard]] CAiCommandTable* CreateAiCommandTable(orgl::IMemoryAllocator* allocator);
void DestroyAiCommandTable(orgl::IMemoryAllocator* allocator, CAiCommandTable* table);
// Every slot free; the tail's counts cleared and the budget by the view mode.
void ResetAiCommandTable(CAiCommandTable* table);
[[nodiscard]] bool CanTakeCommands(const CAiCommandTable* table, const CTroop* troop, u32 n, bool allowExtra);
[[nodiscard]] bool CanTakeKindACommands(const CAiCommandTable* table, u32 n);
// The first free slot of the troop kind's range; null when they are full.
[[nodiscard]] CAiCommand* TakeAiCommand(CAiCommandTable* table, u64 troopFlags, bool allowExtra);
// The troop's flags on the command (leader bits for member 0, unit-type
// flags), its troop, member number and person record.
void SetupCommandFlags(CAiCommand* command, CTroop* troop, u32 memberNumber);
// Sets a taken command up as member `memberNumber` of the troop, linked after
// `previous`: flags, character, parameters; in use and counted. False (the
// slot stays free and uncounted) when its character cannot be spawned.
[[nodiscard]] bool SetupAiCommand(CAiCommandTable* table, CAiCommand* command, u32 memberNumber, CTroop* troop,
                                  CAiCommand* previous, u32 argumentA, u32 argumentB);
// The officer that takes the player's character's place: its character
// stands at the stage prop nearest the first created character (on stages
// 70-73 the stage's own point), takes a fresh state and holds its pose.
// Nothing without such a character.
void PlaceSubstitute(CAiCommand* command);
// State ids and levels from the person record, the effect sets (the
// troop's copied while it holds fewer than 4 effects, effectsFromTroop
// then 1; else a reset set) and the parameter records.
void SetupCommandParams(CAiCommand* command);
// On the field (game mode 3) a spawned mount (kind flag bit 30) whose model
// kind (the first byte of its model-set parameters) is not 15 evades as
// state 39 while progress bit 0 is clear: the state id is set, its state
// chosen and the rebind flag set. True when it took state 39.
bool TakeFieldMountState(CAiCommand* command);
// Counts a command that was set up and puts it in use.
void CountCommandInUse(CAiCommandTable* table, CAiCommand* command);
// Links the command after `previous` (null: the troop's first command).
void LinkCommand(CAiCommand* command, CAiCommand* previous);
void UnlinkCommand(CAiCommand* command);
// Gives the character back and frees the slot; counts never go below 0.
void ReleaseAiCommand(CAiCommandTable* table, CAiCommand* command, u32 despawnMode, u32 argument);

// A command's stance: the stance flags of its character's stats, and the
// grade of kind + value (scaled by weight) for a command that is no player's;
// a player's command resets its grade. Command flag bit 57 either way.
void SetCommandStance(CAiCommand* command, u32 stanceKind, i32 stanceValue, f32 weight);
// The troop's stance for one of its commands: kind = the troop's strength
// class, value = its behaviour for the leader and 1 for a member, weight = the
// ground factor (1.0 on ground 0). A player's command is left alone.
void SetCommandStanceFromTroop(CAiCommand* command);
// A spawned troop without player bits hands its behaviour to its commands
// (the leader only while it has a character).
void ApplyTroopStance(CTroop* troop);

// The 20-byte record of the AI parameter table for a state id and level;
// null when the table does not reach it.
const u8* GetAiParamRecord(u32 stateId, u32 level);
// Looks records A and B up again for the state id and levels, writes the two
// stats values of record B.
void BindCommandParams(CAiCommand* command);
// Range radius (0 near, 1 middle, 2 far) for the command's range kind.
f32 GetRangeRadius(const CAiCommand* command, u32 range);
inline f32 GetRangeRadiusSq(const CAiCommand* command, u32 range) {
  const f32 r = GetRangeRadius(command, range);
  return r * r;
}
// Commands in use on other sides aiming at `command` with code 2; with
// leadersOnly, only leader commands of troops other than their officer's own.
[[nodiscard]] u32 CountAttackers(const CAiCommandTable* table, const CAiCommand* command, bool leadersOnly);
// Moves the command from its troop's list to the end of `newTroop`'s; the
// command's former next command.
CAiCommand* MoveCommandToTroop(CAiCommand* command, CTroop* newTroop, CTroop* oldTroop);
// The officer's stage point for the leader command of its own troop; 255 otherwise.
[[nodiscard]] u32 GetCommandStagePoint(const CAiCommand* command);
// Rank flags of the character's stats (0x200 and 0x4000) from the officer.
void SetRankFlags(CAiCommand* command);
// A marked officer's changes reach its characters: every command with a
// character of its spawned troops takes its rank flags again, then the mark
// clears. The battle rules run it once a frame for every officer in use.
void FlushOfficerDirty(COfficer* officer);
// The first engaged command (code 2) in use, not leaving, of the other side in
// the same route cell as `command`'s troop, whose troop does not stay until
// attacked, that is no priority command aimed at a player's, and that fewer
// than three commands of its opposite side attack; null when none.
[[nodiscard]] CAiCommand* FindJoinableCommand(const CAiCommandTable* table, const CAiCommand* command);
// The work record's target, handed to the character as its engaged target.
void SetCharacterTarget(CAiCommand* command, CAiCommand* target);
void ClearCharacterTarget(CAiCommand* command);
// Removes the command's character as a release does, the command otherwise unchanged.
void RemoveCommandCharacter(CAiCommand* command, u32 keepState, u32 argument);
// A leader command whose troop is the leader troop of an officer at a stage point.
[[nodiscard]] bool IsCommandLeaderTroopOnField(const CAiCommand* command);
// The work record's destination point and its (x, z), only while the
// battle's route grid exists; the snapped form puts the point on the grid's
// ground. False (nothing set) without a grid or for a point that is not a
// number.
bool SetDestinationPoint(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point);
bool SetDestinationPointSnapped(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point);
// The destination point (snapped to the route grid's open ground with
// `snapped`); nothing without a route grid.
void SetCommandDestinationPoint(CAiCommand* command, f32 x, f32 y, f32 z, bool snapped);
// The lead command of the player force that defeated the command (bits 58/59).
[[nodiscard]] CAiCommand* GetDefeatingPlayerCommand(const CAiCommand* command);
