/*
 * Keeps the characters that the other member of an online battle plays in step with what that
 * member reports. The setters note the reported destination, facing, action and mount in the
 * command, and TakeRemoteMailbox empties the online layer's shared state into the same fields.
 * ReconcileRemoteCommand then compares the character with the destination: far off it is put there
 * at once, nearer it is steered through the input record, and close by it is moved and turned
 * directly.
 */
#include "game/ai/ai_remote.h"

#include <algorithm>
#include <cmath>

#include "game/ai/ai_command.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/online/net_shared_state.h"
#include "game/stage/route_grid.h"

namespace {

constexpr f32 kSteerMounted = 25.0f, kSteerOnFoot = 100.0f, kSlowWithin = 200.0f;
constexpr f32 kFacingTurn = orgl::trig::kPi / 4.0f;
// Stricter than the 2,000 units of the plain frame: a state that finds a character 600 units off
// tries to put it there whatever its action.
constexpr f32 kWarpCheck = 500.0f;
constexpr f32 kMoveStep = 25.0f;
constexpr u16 kSnapMountedLarge = 210, kSnapMounted = 85, kSnapOnFoot = 0;
constexpr u32 kMountKinds = 13, kMountPersonBase = 1479;
constexpr u32 kRemoteGuardBits = 1 | 2 | 32 | 128;
constexpr u32 kNoAction = 0xFFFFFFFFu;

bool IsWalking(u8 action) { return action <= 2; }
// Both tests are needed: SnapRemoteCharacter reads m_shot.mount after a true answer without a
// check of its own.
bool IsMounted(const CCharacter* c) { return (c->m_stateA & kCharaStateAMounted) && c->m_shot.mount; }
// Zero x and z stand for no destination, whatever the height is.
bool HasPoint(const orgl::S_FLOAT_VECTOR4& p) { return p.x != 0.0f || p.z != 0.0f; }

f32 DistanceXZ(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

f32 HeadingOf(const orgl::S_FLOAT_VECTOR4& facing) { return std::atan2(facing.x, facing.z); }

// The angle from `from` to `to` in (-pi, pi].
f32 TurnBetween(f32 from, f32 to) {
  // Takes the short way round: from 3.0 to -3.0 the plain difference is -6.0, and the remainder
  // turns it into about 0.28.
  f32 d = std::remainder(to - from, 2.0f * orgl::trig::kPi);
  if (!std::isfinite(d)) d = 0.0f;
  return d;
}

void FaceCharacter(CCharacter* c, f32 heading) {
  c->m_facing = c->m_actionFacing = orgl::S_FLOAT_VECTOR4{std::sin(heading), 0.0f, std::cos(heading), 0.0f};
}

u32 PlayerForceIndex(const CAiCommand* command) {
  if (!g_pForceTable) return kAiForceNone;
  const CForce* force = g_pForceTable->playerForces[command->PlayerSlot() < 2 ? command->PlayerSlot() : 0];
  return force ? g_pForceTable->IndexOf(force) : kAiForceNone;
}

}  // namespace

// ---- setters

void ApplyRemoteState(CAiCommand* command) {
  CCharacter* c = command->character;
  if (!c) return;
  SAiRemoteState& r = command->remote;
  // A state that finds the character far off puts it there.
  if (HasPoint(command->work.destinationPoint) &&
      DistanceXZ(c->m_position, command->work.destinationPoint) > kWarpCheck)
    (void)SnapRemoteCharacter(command);
  // Facing and motion come after the snap, which keeps the old heading and requests a motion of
  // its own. The facing bit stays set for later frames; the pending bit is cleared so that the
  // action is requested once.
  if (r.flags & kAiRemoteFacing) FaceCharacter(c, std::atan2(r.facing[0], r.facing[1]));
  if (r.flags & kAiRemoteActionPending) {
    c->RequestMotion(r.action);
    r.flags &= ~kAiRemoteActionPending;
  }
}

void PressRemoteGuard(CAiCommand* command) { SetInputBits(&command->input, kRemoteGuardBits, false); }

void PressRemoteBit3(CCharacter* character, CAiCommand* command) {
  SetInputBits(&command->input, kAiInputSpecial, false);
  SetInputBits(&command->input, kAiInputSpecial, true);
  if (character) character->m_stats.speedFactor = std::min(character->m_stats.speedFactor, 1.0f);
}

void SetRemoteDestination(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point) {
  // One bad component drops the whole point, so the earlier destination and the follow bit stay as
  // they were.
  if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return;
  command->work.destinationPoint = orgl::S_FLOAT_VECTOR4{point.x, point.y, point.z, 1.0f};
  command->remote.flags |= kAiRemoteFollow;
}

void SetRemoteFacing(CAiCommand* command, f32 x, f32 z) {
  if (!std::isfinite(x) || !std::isfinite(z)) return;
  SAiRemoteState& r = command->remote;
  const bool zero = x == 0.0f && z == 0.0f;
  r.facing[0] = zero ? 1.0f : x;
  r.facing[1] = zero ? 0.0f : z;
  r.flags |= kAiRemoteFacing;
}

void SetRemoteAction(CAiCommand* command, u8 action) { command->remoteAction = action; }
void SetRemoteMounted(CAiCommand* command, u8 mounted) { command->remoteMounted = mounted; }

// ---- the frame

void TakeRemoteMailbox(CAiCommand* command) {
  NetSharedState& s = g_NetSharedState;
  if (s.mailboxSpecial) {
    PressRemoteBit3(command->character, command);
    s.mailboxSpecial = 0;
  }
  if (s.mailboxState == kNetMailboxAction) {
    SetRemoteDestination(command, orgl::S_FLOAT_VECTOR4{s.mailboxPosition[0], s.mailboxPosition[1],
                                                        s.mailboxPosition[2], 1.0f});
    // The low 24 bits are a command's index and the high byte the action: 0x01000005 names command
    // 5 with action 1. With kNoAction only the destination is taken.
    const u32 word = s.mailboxAction;
    if (word != kNoAction && g_pAiCommandTable) {
      CAiCommand* named = g_pAiCommandTable->Get(word & 0xFFFFFFu);
      if (named == command) {
        SetRemoteAction(command, static_cast<u8>(word >> 24));
      } else if (named && named->inUse) {
        command->work.target = named;
      }
    }
  } else if (s.mailboxState == kNetMailboxCancel) {
    // The destination point itself is kept, so ReconcileRemoteCommand still snaps a character more
    // than 2,000 units from it.
    command->remoteAction = 0;
    command->remote.flags &= ~(kAiRemoteFollow | kAiRemoteActionPending);
    command->work.target = nullptr;
    ClearInputDirection(&command->input);
  }
  s.mailboxState = kNetMailboxEmpty;
  // The projectile sets its items launched over there.
  for (u32& slot : s.orderSlots) {
    if (slot == kNetOrderEmpty) continue;
    const u32 force = PlayerForceIndex(command);
    if (force != kAiForceNone && g_AiServices.troops)
      g_AiServices.troops->SpawnForceProjectileSet(force, static_cast<i32>(slot));
    // Emptied even when there is no force or troop service to launch the set, so such a set is
    // dropped and not tried again.
    slot = kNetOrderEmpty;
  }
}

bool SnapRemoteCharacter(CAiCommand* command) {
  CCharacter* c = command->character;
  if (!c) return false;
  const orgl::S_FLOAT_VECTOR4& to = command->work.destinationPoint;
  const bool mounted = IsMounted(c);
  if (mounted) {
    const CRouteGrid* grid = GetAiRouteGrid();
    const RouteCell* cell = grid ? grid->GetCellAtPosition(to.x, to.z) : nullptr;
    if (cell && (cell->flags & kCellFlagBlocked)) return false;
  }
  PlaceCharacterAt(c, to.x, to.z, HeadingOf(c->m_facing));
  c->RequestMotion(!mounted ? kSnapOnFoot : (c->m_shot.mount->m_kindFlags & kCharaKindLarge) ? kSnapMountedLarge
                                                                                         : kSnapMounted);
  ++command->remote.snaps;
  return true;
}

// Unlike a snap, it takes a null command, refuses an unset point, heeds blocked cells on foot too,
// and neither requests a motion nor counts in snaps.
bool WarpCharacterToCommand(CAiCommand* command) {
  CCharacter* c = command ? command->character : nullptr;
  const orgl::S_FLOAT_VECTOR4& to = command ? command->work.destinationPoint : orgl::S_FLOAT_VECTOR4{};
  if (!c || !HasPoint(to)) return false;
  const CRouteGrid* grid = GetAiRouteGrid();
  const RouteCell* cell = grid ? grid->GetCellAtPosition(to.x, to.z) : nullptr;
  if (cell && (cell->flags & kCellFlagBlocked)) return false;
  PlaceCharacterAt(c, to.x, to.z, HeadingOf(c->m_facing));
  return true;
}

u32 FindRemoteMountGroup(u32 kind) {
  if (kind < kMountKinds) return kMountPersonBase + kind;
  for (u32 k = 0; k < kMountKinds; ++k) {
    bool held = false;
    // A group holds a person only with both an officer and a troop. Without the group table
    // nothing is held, and the first person is the answer.
    for (u32 g = 0; g_pSpawnGroups && g < kSpawnGroupCount && !held; ++g) {
      const SSpawnGroup& group = g_pSpawnGroups[g];
      held = group.officer && group.troop && group.troop->person == kMountPersonBase + k;
    }
    if (!held) return kMountPersonBase + k;
  }
  return kAiRemoteNoMount;
}

void TurnRemoteCharacter(CAiCommand* command, f32 maxStep) {
  CCharacter* c = command->character;
  if (!c || !(command->remote.flags & kAiRemoteFacing)) return;
  const f32 from = HeadingOf(c->m_facing);
  // maxStep must not be negative, or the clamp's bounds would cross. A quarter turn of 1.571 with
  // a step of 0.942 leaves 0.628 for later calls.
  const f32 delta = std::clamp(TurnBetween(from, std::atan2(command->remote.facing[0], command->remote.facing[1])),
                               -maxStep, maxStep);
  FaceCharacter(c, from + delta);
}

void SteerRemoteCharacter(CAiCommand* command, f32 distance) {
  CCharacter* c = command->character;
  if (!c) return;
  const orgl::S_FLOAT_VECTOR4& to = command->work.destinationPoint;
  const f32 reach = IsMounted(c) ? kSteerMounted : kSteerOnFoot;
  if (distance > reach) {
    const orgl::S_FLOAT_VECTOR4 direction{(to.x - c->m_position.x) / distance, 0.0f,
                                          (to.z - c->m_position.z) / distance, 0.0f};
    SetInputDirection(&command->input, direction, distance < kSlowWithin, 0);
    return;
  }
  ClearInputDirection(&command->input);
  // Within reach the input rests and the character is moved directly: from 100 units on foot, four
  // calls of 25 units bring it onto the point.
  MoveRemoteCharacter(command, to, false);
  if (command->remote.flags & kAiRemoteFacing) {
    const f32 turn = TurnBetween(HeadingOf(c->m_facing), std::atan2(command->remote.facing[0], command->remote.facing[1]));
    // The whole angle as the limit completes the turn in this call. Smaller errors are left, such
    // as the 0.628 that remains of a quarter turn after one kAiRemoteTurnStep.
    if (std::fabs(turn) > kFacingTurn) TurnRemoteCharacter(command, std::fabs(turn));
  }
}

void MoveRemoteCharacter(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point, bool jump) {
  CCharacter* c = command->character;
  if (!c) return;
  const f32 distance = DistanceXZ(c->m_position, point);
  // Returns before the division by the distance. Below, min prevents overshooting: 100 units give
  // t = 0.25, 10 units give 1.
  if (distance <= 0.0f) return;
  const f32 t = jump ? 1.0f : std::min(1.0f, kMoveStep / distance);
  PlaceCharacterAt(c, c->m_position.x + (point.x - c->m_position.x) * t,
                   c->m_position.z + (point.z - c->m_position.z) * t, HeadingOf(c->m_facing));
}

void ReconcileRemoteCommand(CAiCommand* command) {
  CCharacter* c = command->character;
  if (!c) return;
  SAiRemoteState& r = command->remote;
  if (r.frames < 0xFFFF) ++r.frames;
  const orgl::S_FLOAT_VECTOR4& to = command->work.destinationPoint;
  if (!HasPoint(to)) return;
  f32 distance = DistanceXZ(c->m_position, to);
  if (distance > kAiRemoteSnapDistance) {
    (void)SnapRemoteCharacter(command);
    return;
  }
  const bool mounted = IsMounted(c);
  if (command->remoteMounted && !mounted && r.frames > kAiRemoteMountFrames) {
    // Reset before the search, so a try that finds or spawns nothing also waits for the next.
    // remoteMounted is not 0 here, so taking 1 off cannot wrap.
    r.frames = 0;
    const u32 person = FindRemoteMountGroup(command->remoteMounted - 1u);
    if (person != kAiRemoteNoMount) (void)SpawnMountOfPerson(command, person, 0);
  }
  if (r.flags & kAiRemoteStateNow) {
    r.flags &= ~kAiRemoteStateNow;
    ApplyRemoteState(command);
    // Applying the state may have snapped the character, so the distance is measured again.
    distance = DistanceXZ(c->m_position, to);
  }
  // Back to normal before the follow test, so that a catch-up speed from an earlier frame does not
  // outlast its cause.
  c->m_stats.speedFactor = 1.0f;
  if (!(r.flags & kAiRemoteFollow)) return;
  const f32 scale = mounted ? 2.0f : 1.0f;
  const u8 action = command->remoteAction;
  if (IsWalking(action)) {
    if (distance > kAiRemoteWalkSnap * scale) {
      (void)SnapRemoteCharacter(command);
      return;
    }
    // The gap sets the speed: 500 units on foot double it, 251 give 1.004.
    if (distance > kAiRemoteWalkSlow * scale) c->m_stats.speedFactor = distance / kAiRemoteWalkSlow;
  } else if (action == kAiRemoteDash) {
    if (distance > kAiRemoteDashSnap) {
      (void)SnapRemoteCharacter(command);
      return;
    }
  } else if (action == kAiRemoteTurn) {
    if (distance > kAiRemoteTurnSnap) {
      (void)SnapRemoteCharacter(command);
      return;
    }
    if (distance < kAiRemoteTurnRange) {
      // Slows in proportion to the gap, to 0.4 at 30 units, while the heading closes by at most
      // one step.
      c->m_stats.speedFactor = distance / kAiRemoteTurnRange;
      TurnRemoteCharacter(command, kAiRemoteTurnStep);
    }
  }
  SteerRemoteCharacter(command, distance);
}
