#pragma once
// The troop AI's numbers side: dormant troops clash by numbers (the kill
// table, damage, leader and member losses, wipe-outs), the decision
// interval, reach between troops, and the abstract walk of a dormant troop
// toward a point; a spawned troop's record follows its leader character.
#include "platform/types.h"

class CTroop;
class CRouteGrid;
struct COfficer;

// The work context of a troop decision: the troop and its officer.
struct STroopContext {
  CTroop* troop = nullptr;
  COfficer* officer = nullptr;
  static STroopContext Of(CTroop* troop);
};

// Class of a troop in the kill table: 0 a player troop, else rank + 1.
u32 GetTroopClass(const CTroop* troop);
// A percent roll of the shared generator: succeeds when not above the chance.
bool TroopPercentRoll(f32 chance);
i32 GetKillTableValue(u32 attackerClass, u32 defenderClass);  // 0 outside the table

// The frames since the troop's last move (doubled for a player troop) reach
// its behaviour's interval (180, 240, else 120); otherwise the troop is
// marked deferred and false is answered.
bool IsTroopDecisionDue(CTroop* troop);
// The damage the attacker deals in one clash before it is made whole.
f32 ComputeClashDamage(const CTroop* attacker, const CTroop* defender, bool counter);
// One clash of two dormant troops; false means "not now" (interval not
// passed, or the battle is decided, held or requested).
[[nodiscard]] bool ResolveTroopClash(const STroopContext& context, CTroop* attacker, CTroop* defender, bool counter);
// The troop loses twice its full leader life and all members.
void WipeOutTroop(const STroopContext& context, CTroop* troop);
void WipeOutTroopBy(const STroopContext& context, CTroop* troop, CTroop* attacker);

// Both troops in the same spawn state (unless the context troop engages
// whatever its state) and within its behaviour's reach in 1000-unit cells.
bool IsTroopInReach(const STroopContext& context, const CTroop* troop);

// Walks a dormant troop's live position toward (x, z) by its speed for the
// frames since its last decision; sets the moved flag.
void MoveTroopToward(const STroopContext& context, f32 x, f32 z);
// The record follows its spawned leader (or its own walk), then the cell
// counters and cells follow the live position.
void StepTroopMove(const STroopContext& context, CRouteGrid* grid);

// ---- decisions
// The troop can be aimed at from the context troop: in use and counted, on
// the other side, not leaving, its officer available, and within range.
bool IsValidTroopTarget(const STroopContext& context, const CTroop* troop);
// Neither cell has an area, the troop's cell is open to the context troop's
// side, and the route distance between the cells is below 256.
bool IsTroopRoutable(const STroopContext& context, const CTroop* troop);
// An officer of the other side that follows its leader (always a target)
// with its own troop spawned, in a cell without area, within route
// distance 5.
CTroop* FindGuardedLeaderTroop(const STroopContext& context);
// The troop to aim at: the leader command's target's troop with a stage
// object, a guarded leader's troop, a player troop's officer target, the
// best of the other side's troops (lowest rank value, then nearest, among
// those the troop may enter and reaches), else a troop of the officer's
// target's chain in range; null when the troop stands in an area.
CTroop* FindTroopTarget(const STroopContext& context);
// The found target replaces the current one (none releases it); whether
// there is one.
bool RetargetTroop(const STroopContext& context);
// Order mode 0: a found target gives order mode 1; otherwise the target is
// released and a troop in an area without destinations heads for its centre.
void SeekTroopTarget(const STroopContext& context);
// Route reach from the officer's centre by its move mode, then cell reach.
bool IsTroopWithinRange(const STroopContext& context, const CTroop* troop);
// Order mode 1: a lost target gives mode 0, one in reach mode 2.
void ApproachTroopTarget(const STroopContext& context);
// Order mode 2: clashes with a dormant target in reach when the interval passed.
void EngageTroopTarget(const STroopContext& context);
// Order mode 2 of a troop stepped every frame: no clash, the target only
// kept while spawned.
void KeepTroopTarget(const STroopContext& context);
// The scheduler's decision by order mode.
void ThinkTroopOrder(const STroopContext& context);
// The decision of a troop stepped every frame, then the decision stamps.
void DecideTroopOrder(const STroopContext& context);

// ---- route steps (ai_troop_route.cpp)
// The troop's destination point when its officer moves in formation (move
// modes 1 and 2) and the point is set, else the officer's destination.
void GetOfficerFormationPoint(const STroopContext& context, f32* x, f32* z);
// The goal route cell: the target troop's cell, the officer's target's first
// troop's, the formation point's, the destination point's, else the own cell;
// a leaving troop heads for its destination point.
void ChooseTroopGoal(const STroopContext& context);
// The next route cell toward the goal for the troop's side; the troop stays
// in its cell when it may not enter the next one. False without a grid.
bool ChooseNextTroopCell(const STroopContext& context);
// A usable fine cell of the next route cell; none when the troop stays.
void FindTroopWaypoint(const STroopContext& context);
// A dormant troop walks toward its waypoint (or, on its goal cell, toward its
// target); true when it is on its goal cell or has no waypoint. A troop whose
// next cell is full waits.
bool WalkTroop(const STroopContext& context);
// Goal, next cell and waypoint when they changed, then the walk.
void UpdateTroopRoute(const STroopContext& context);
// The move decision: due after 50 frames in a cell of state 0, 150 in state
// 1, never in a cell closed to the side; else the move is deferred.
void DecideTroopMove(const STroopContext& context);
// Order mode 3: a spawned troop heads for the nearest area (the field's exit
// in game mode 3) and leaves when every unit stands in its destination cell;
// a dormant one leaves at once.
void StepTroopLeave(const STroopContext& context);
// Hits stage object (entry) `object` once 90 frames passed since the troop's
// last move (in an online battle only the host hits); false means not now.
[[nodiscard]] bool AttackStageObject(const STroopContext& context, CTroop* troop, u32 object);
// The officer's stage object for a troop without target: gone (forgotten),
// the troop away from its zones, or in one (and, with attack, hitting it).
constexpr u32 kStageObjectGone = 0;
constexpr u32 kStageObjectAway = 1;
constexpr u32 kStageObjectInZone = 2;
u32 EngageStageObject(const STroopContext& context, bool attack);
