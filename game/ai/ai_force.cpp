/*
 * Moves a player from one force to another and relocates the leader the player controls. Officer,
 * leader troop and leader command each carry their own player marks, so a switch strips them from
 * the released force, marks the new officer and troop, spawns the leader if needed and only then
 * marks its command. A claim that fails ends the switch before the event flag, order reset and
 * sound. The functions at the end attach a spawn group to a force or put its leader at a new
 * point, and do nothing for a null force.
 */
#include "game/ai/ai_force.h"

#include <cmath>

#include "game/ai/ai_command.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

namespace {

constexpr u32 kSwitchSound = 30;

// Not fallen, in use without exclusion bits, and its first command (if any)
// not leaving.
bool IsTroopReady(const CTroop* t) {
  if (!t || t->Has(eTF_LEADER_FELL) || !t->IsActive()) return false;
  return !t->firstCommand || !t->firstCommand->Has(eACF_LEAVING);
}

// Player 0 gets the first bit and any other number the second, with no range check in these three
// helpers; Switch turns away players from 2 up before they are reached.
u64 OfficerPlayerBit(u32 player) { return player == 0 ? eOS_PLAYER1 : eOS_PLAYER2; }
u64 TroopPlayerBit(u32 player) { return player == 0 ? eTF_PLAYER1 : eTF_PLAYER2; }
u64 CommandPlayerBit(u32 player) { return player == 0 ? eACF_PLAYER1 : eACF_PLAYER2; }

// Common path of switching and retaking. The opening test comes before any change and also keeps
// player within forceOfPlayer. After it the order matters: release, claim officer and troop,
// spawn, claim command, announce.
bool Switch(CForceTable* table, u32 player, u32 f, bool retake) {
  CForce* force = table->Get(f);
  if (player >= 2 || !force || !force->IsActive() || !force->leaderTroop ||
      force->leaderTroop->Has(kTroopExclusionMask))
    return false;
  const u32 old = g_BattleGlobals.forceOfPlayer[player];
  if (!retake && old == f) return true;
  // A retake releases f itself, so its marks are stripped and set anew. With player 0 on force 0,
  // a switch to 1 releases 0, while a retake of 0 releases and claims 0.
  const u32 released = retake ? f : old;
  if (CForce* previous = table->Get(released)) {
    ReleasePlayerForce(table, released);
    // A lost leader that was still on the field only because the player had it is removed now. A
    // retake skips this, since the released troop is the one about to be claimed.
    if (!retake && previous->leaderTroop && previous->leaderTroop->Has(eTF_LOST) && previous->leaderTroop->IsSpawned())
      DespawnTroop(previous->leaderTroop, false, 0, 1);
  }
  if (!ClaimForceOfficer(table, player, f)) return false;
  // Has to run between the two claims: a leader that is not spawned may have no command yet, and
  // ClaimForceCommand fails without one.
  ReattachForceLeader(table, f, released);
  if (!ClaimForceCommand(table, player, f)) return false;
  OnPlayerForceSwitched(table, player, f);
  return true;
}

}  // namespace

// Clears both players' bits, whichever player held the force. Officer and troop fall back to the
// playable mark, the command to eACF_PLAYER3. Each part is optional, and forceOfPlayer is left for
// ClaimForceCommand to update through SetPlayerForce.
void ReleasePlayerForce(CForceTable* table, u32 f) {
  CForce* force = table->Get(f);
  if (!force) return;
  if (COfficer* leader = force->leader) {
    leader->ClearState(eOS_PLAYER1 | eOS_PLAYER2);
    leader->SetState(eOS_PLAYABLE);
  }
  if (CTroop* t = force->leaderTroop) {
    t->flags &= ~(eTF_PLAYER1 | eTF_PLAYER2);
    t->flags |= eTF_PLAYABLE;
  }
  if (CAiCommand* c = force->leaderCommand) {
    c->flags &= ~(eACF_PLAYER1 | eACF_PLAYER2);
    c->flags |= eACF_PLAYER3;
  }
}

bool ClaimForceOfficer(CForceTable* table, u32 player, u32 f) {
  CForce* force = table->Get(f);
  if (!force || !force->leader || player >= 2) return false;
  force->leader->ClearState(kOfficerPlayerBits);
  force->leader->SetState(OfficerPlayerBit(player));
  CTroop* t = force->leaderTroop;
  if (!IsTroopReady(t)) return false;
  t->flags &= ~kTroopPlayerBits;
  t->flags |= TroopPlayerBit(player);
  return true;
}

bool ClaimForceCommand(CForceTable* table, u32 player, u32 f) {
  // Recorded before the command is looked up, so the force stays the player's even when false is
  // returned.
  SetPlayerForce(player, f);
  CForce* force = table->Get(f);
  CAiCommand* c = force ? force->leaderCommand : nullptr;
  if (!c) return false;
  c->flags &= ~kAiPlayerFlags;
  c->flags |= CommandPlayerBit(player);
  // The world hands the leader's character to the player.
  if (force->character && g_AiServices.characters) g_AiServices.characters->HandToPlayer(force->character, player);
  return true;
}

void ReattachForceLeader(CForceTable* table, u32 f, u32 old) {
  CForce* force = table->Get(f);
  if (!force || !force->leaderTroop || force->leaderTroop->IsSpawned() || !IsTroopReady(force->leaderTroop)) return;
  // The first try leaves the old force alone. Only a refusal despawns its leader troop, and not
  // when both forces are the same, as in a retake. The second result is dropped because
  // ClaimForceCommand then reports a missing command.
  if (SpawnForceLeader(force, false, false, false)) return;
  CForce* previous = table->Get(old);
  if (previous && previous != force && previous->leaderTroop) DespawnTroop(previous->leaderTroop, false, 0, 1);
  (void)SpawnForceLeader(force, false, false, true);
}

namespace {
const CTroop* RiddenTroop(const CForce* force) {
  const CCharacter* c = force ? force->character : nullptr;
  // The mount pointer counts only while the mounted state bit is set. A gap anywhere in the chain
  // from character to mount, command and troop gives null, which both callers answer with false.
  const CCharacter* mount = c && (c->m_stateA & kCharaStateAMounted) ? c->m_shot.mount : nullptr;
  const CAiCommand* command = mount ? mount->m_stats.aiCommand : nullptr;
  return command ? command->troop : nullptr;
}
}  // namespace

bool IsLeaderRidingGroupUnitA(const CForce* force) {
  const CTroop* t = RiddenTroop(force);
  return t && t->Has(eTF_GROUP_UNIT_A);
}

bool IsLeaderRidingGroupUnitB(const CForce* force) {
  const CTroop* t = RiddenTroop(force);
  return t && t->Has(eTF_SPAWN_GROUP);
}

bool SwitchPlayerForce(CForceTable* table, u32 player, u32 f) { return Switch(table, player, f, false); }

bool RetakePlayerForce(CForceTable* table, u32 player, u32 f) { return Switch(table, player, f, true); }

void OnPlayerForceSwitched(CForceTable* table, u32 player, u32 f) {
  SBattleGlobals& g = g_BattleGlobals;
  g.flags |= eBF_FORCE_EVENT;
  CForce* force = table->Get(f);
  COfficer* leader = force ? force->leader : nullptr;
  if (!leader) return;
  // Orders from eFO_ADVANCE to eFO_STOP survive the switch; any other is cleared together with its
  // values, destination and target, so the officer does not go on pursuing it.
  if (leader->IsInUse() && (force->order < eFO_ADVANCE || force->order > eFO_STOP)) {
    force->order = eFO_NONE;
    force->orderValue = force->orderValue2 = -1;
    SetOfficerMoveMode(leader, 0);
    leader->destX = leader->destZ = 0.0f;
    ClearOfficerTarget(leader);
    leader->ClearState(eOS_ADVANCING);
  }
  // Forces 0 and 1 form a pair, so 1 - f is the partner; f is unsigned and the f < 2 test keeps
  // the subtraction from wrapping. A partner that already has an order keeps it.
  if (g.gameMode == 3 && f < 2) {
    CForce* other = table->Get(1 - f);
    if (other && other->leader && other->order == eFO_NONE) {
      SetOfficerTarget(other->leader, leader, true);
      SetOfficerMoveMode(other->leader, 3);
      other->order = eFO_HELD;
      other->orderValue = other->orderValue2 = -1;
    }
  }
  if (g.gameMode != 0) RefreshForceOrders(table);
  // Offline, a switch by either player is heard; online, only one by this machine's own player.
  const bool local = !(g.flags & eBF_ONLINE) || player == g.localPlayer;
  if (local && g_AiServices.characters) g_AiServices.characters->PlaySoundEffect(kSwitchSound);
}

void JoinSpawnGroup(CForce* force, const f32 position[4]) {
  if (!force || !g_pSpawnGroups) return;
  const orgl::S_FLOAT_VECTOR4 at{position[0], position[1], position[2], position[3]};
  const i32 index = TakeSpawnGroupAt(g_pSpawnGroups, GetForceCompanionPerson(force), at, 0.0f, 0);
  if (index < 0) return;
  SetForceSpawnGroup(force, &g_pSpawnGroups[index], force->leaderSpawned != 0);
  // Read back from the force after the assignment; without a group or a command on it there is
  // nothing to set following.
  SSpawnGroup* held = force->spawnGroup;
  if (!held || !held->command) return;
  held->command->flags |= ai_bits::kFollowing;
  SetCharacterTarget(held->command, force->leaderCommand);
}

void ReplanForceLeaderRoute(CForce* force) {
  if (force && force->leaderCommand) force->leaderCommand->flags |= ai_bits::kReplan;
}

void WarpForceLeaderCharacter(CForce* force, const f32 position[4]) {
  CCharacter* c = force ? force->character : nullptr;
  if (!c) return;
  // Heading 0 looks along +z, and a facing of (1, 0) in x and z gives a quarter turn. A zero
  // facing yields 0, so only NaN input needs the fallback. The height in position[1] is not used.
  f32 heading = std::atan2(c->m_facing.x, c->m_facing.z);
  if (std::isnan(heading)) heading = 0.0f;
  PlaceCharacterAt(c, position[0], position[2], heading);
  // The old places are this one now.
  c->m_previousPosition = c->m_position;
  // With previous and current places equal, code comparing them sees no movement from the jump.
  c->m_previousGroundPosition = c->m_groundPosition;
  ReplanForceLeaderRoute(force);
}
