// The troop formation states: stance, advance, rush, volleys, group strike,
// mounted charge and raid.
#include "game/ai/ai_state_formation.h"

#include <cassert>
#include <cmath>

#include "game/ai/ai_formation.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/character.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/person_data.h"

namespace fb = ai_formation_bits;

namespace {

constexpr u64 kLeavesNever = ai_bits::kUnitType1382 | ai_bits::kUnitType1383;  // 0x200, 0x20000
constexpr u64 kFlagNoOrderEnd = 0x400;
constexpr u64 kFlagCloseInvalid = 0x800 | 0x1000;
constexpr u64 kFlagNeverBehind = 0x4000;
constexpr u64 kFlagEndsWhenIdle = 0x8000;
constexpr u64 kFlagShooters = 0x800 | 0x1000 | 0x10000;
constexpr u64 kFlagState3 = 0x2000;
constexpr u64 kTroopAimsAtOnce = 0x200;      // troop flag: aim and line-of-fire tests pass
constexpr u64 kTroopNotTaken = 0x400;        // troop flag: its members are not taken as targets
constexpr u64 kTroopEachCharges = u64{1} << 20;  // troop flag: every member charges on its own
constexpr u64 kTargetStrikes = (u64{1} << 38) | (u64{1} << 39);
constexpr u32 kSlowVolleyType = 1388;
constexpr f32 kWithin3Degrees = 0.052359883f;
// Kept squared so that it can be compared with x * x + z * z without a root.
constexpr f32 kLeaveDistanceSq = 300.0f * 300.0f;
constexpr u32 kPersonMemberCountByte = 33;

f32 GroundLength(const orgl::S_FLOAT_VECTOR4& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

orgl::S_FLOAT_VECTOR4 Normalised(const orgl::S_FLOAT_VECTOR4& v) {
  // A zero-length vector gives a zero vector here and avoids the division; IsFormationValid tests
  // for that result.
  const f32 len = GroundLength(v);
  return len > 0.0f ? orgl::S_FLOAT_VECTOR4{v.x / len, 0.0f, v.z / len, 0.0f} : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
}

// Headings are atan2(x, z), and their difference is wrapped into -pi to pi before the sign is
// dropped. Headings of 170 and -170 degrees differ by 340, wrap to -20 and give a gap of 20.
f32 HeadingGap(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  f32 d = std::atan2(a.x, a.z) - std::atan2(b.x, b.z);
  while (d > orgl::trig::kPi) d -= 2.0f * orgl::trig::kPi;
  while (d < -orgl::trig::kPi) d += 2.0f * orgl::trig::kPi;
  return std::fabs(d);
}

bool Usable(const CAiCommand* c) { return c && c->inUse && !c->Has(eACF_LEAVING); }

// Frames as seconds: a random delay below `frames` (plus `plus`) at 60 per second.
f32 RandomFrames(u32 frames, u32 plus) { return static_cast<f32>(::RandomBelow(frames) + plus) / 60.0f; }

// Works on whichever command it is given, which lets a leader press buttons for the members behind
// it in the chain.
void Press(CAiCommand* c, u32 bits, bool latch) { SetInputBits(&c->input, bits, latch); }

}  // namespace

// ---- the troop member

CAiCommand* CAiStateTroopMember::Leader() const { return Flag(eACF_LEADER) ? m_command : m_troop->firstCommand; }

// False without a target or a target character, so callers that need a target must test for one
// separately.
bool CAiStateTroopMember::TargetStriking() const {
  const CAiCommand* t = m_work->target;
  return t && t->character && (t->character->m_stateA & kTargetStrikes);
}

// Flat vector to the target with its full length kept and height dropped. It is zero when there is
// no target, and callers that divide by its length must check that first.
orgl::S_FLOAT_VECTOR4 CAiStateTroopMember::TargetVector() const {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character) return {0.0f, 0.0f, 0.0f, 0.0f};
  const orgl::S_FLOAT_VECTOR4 a = Position(), b = t->GetPosition();
  return {b.x - a.x, 0.0f, b.z - a.z, 0.0f};
}

bool CAiStateTroopMember::TargetAhead() const {
  const CAiCommand* t = m_work->target;
  if (!t || !t->character) return false;
  const orgl::S_FLOAT_VECTOR4 v = TargetVector(), f = m_command->GetFacing();
  return f.x * v.x + f.z * v.z >= 0.7071f;
}

bool CAiStateTroopMember::FacesWithin3Degrees(const orgl::S_FLOAT_VECTOR4& direction) const {
  return HeadingGap(direction, m_command->GetFacing()) <= kWithin3Degrees;
}

void CAiStateTroopMember::RequestFacing(const orgl::S_FLOAT_VECTOR4& direction) {
  m_character->m_requestFacing[0] = direction.x;
  m_character->m_requestFacing[1] = direction.z;
}

// Sends this member to its place around the leader's destination, turned to the given heading. The
// leader must be non-null and have its destination set already, because the place is worked out
// from that point and not from where the leader stands.
void CAiStateTroopMember::TakeFormationPlace(const CAiCommand* leader, f32 heading) {
  const f32 lx = leader->work.destination[0], lz = leader->work.destination[1];
  // The leader's own destination is the starting value, so it stands if GetFormationPlace writes
  // nothing.
  f32 x = lx, z = lz;
  const CRouteGrid* grid = GetAiRouteGrid();
  GetFormationPlace(grid, m_command, lx, lz, heading, true, &x, &z);
  // Snapped to the route grid's open ground when there is one.
  if (grid) SetCommandDestinationPoint(m_command, x, Position().y, z, true);
  else SetDestinationPoint(x, Position().y, z);
}

// With no stage to ask, every way counts as free.
bool CAiStateTroopMember::IsWayFree(const orgl::S_FLOAT_VECTOR4& point, f32 clearance) const {
  return !g_AiServices.stage || g_AiServices.stage->IsWayFree(Position(), point, clearance);
}

u32 CAiStateTroopMember::UnitType() const { return m_troop->person; }

// Meant for the leader: the count starts at the command after m_command, so on any other member it
// would miss those in front.
bool CAiStateTroopMember::IsFormationValid() const {
  if (Flag(kLeavesNever)) return true;
  // Order mode 3 breaks up every formation except those with a kLeavesNever flag, which have
  // already returned.
  if (m_order->orderMode == 3) return false;
  u32 lost = 0, after = 0;
  for (const CAiCommand* c = m_command->next; c; c = c->next) {
    ++after;
    if (c->Has(fb::kLeft)) ++lost;
  }
  const u8* person = reinterpret_cast<const u8*>(m_command->person);
  const u32 wanted = person ? person[kPersonMemberCountByte] : 0u;
  // Members missing from the chain count as lost along with those flagged kLeft. With 4 wanted, 3
  // still following and 1 of them flagged, lost is 1 + 1 = 2 and the formation holds; one more
  // loss makes 3 and ends it. A null person gives 0 wanted, leaving just the flagged ones.
  if (wanted > after) lost += wanted - after;
  if (lost >= 3) return false;
  // From here on the target's position matters, and that applies solely to order mode 2 without
  // kFlagNoOrderEnd.
  if (Flag(kFlagNoOrderEnd) || m_order->orderMode != 2) return true;
  if (!IsTargetReachable()) return true;
  const orgl::S_FLOAT_VECTOR4 v = TargetVector();
  // These formations break once the target is within 300 units, whichever side it is on, so the
  // facing test below is not reached for them.
  if (Flag(kFlagCloseInvalid)) return v.x * v.x + v.z * v.z > kLeaveDistanceSq;
  if (Flag(kFlagNeverBehind)) return true;
  const orgl::S_FLOAT_VECTOR4 n = Normalised(v);
  // Standing exactly on the target leaves no direction to test, and the formation is kept.
  if (n.x == 0.0f && n.z == 0.0f) return true;
  const orgl::S_FLOAT_VECTOR4 f = m_command->GetFacing();
  // A negative dot product means the target is behind the leader; exactly sideways still counts as
  // valid.
  return f.x * n.x + f.z * n.z >= 0.0f;
}

// Any member may call this: the walk starts at the leader, so the whole chain is released
// together.
void CAiStateTroopMember::EndFormation() {
  if (Flag(kLeavesNever)) return;
  CAiCommand* leader = Leader();
  if (!leader) return;
  // One id is picked from the leader's flags for the whole chain. Shooter flags are tested first,
  // so a leader that also has kFlagState3 gives 1, not 3. It must be read before the loop, which
  // strips flags from the leader first.
  const u32 id = leader->Has(kFlagShooters) ? 1u : leader->Has(kFlagState3) ? 3u : 0u;
  for (CAiCommand* c = leader; c; c = c->next) {
    c->flags &= ~(fb::kUnitTypeFlags | fb::kMove | fb::kRankStep | fb::kAction | fb::kLeft);
    if (c->character) c->character->m_commands = {};
    c->SetCommand(eAC_IDLE);
    c->work.countdown = 1.0f;
    c->SetStateId(id);
  }
}

void CAiStateTroopMember::Decide() {
  // There is no return after this, so the order handling below still runs in the same pass, on the
  // cleared flags.
  if (Flag(eACF_LEADER) && !IsFormationValid()) EndFormation();
  if (m_order->orderMode == 2) {
    if (SelectOrderTarget()) GroupOrderThink();
    return;
  }
  if (m_order->orderMode == 3) {
    if (Flag(kLeavesNever) && ChooseDestination()) MoveToDestination();
    return;
  }
  // Neither order mode 2 nor 3 applies here, so the target is dropped and any manoeuvre still
  // marked by kMove or kAction is cut off.
  SetTarget(nullptr);
  if (Flag(fb::kMove | fb::kAction)) {
    // With kFlagEndsWhenIdle an interrupted manoeuvre ends the formation for everyone; otherwise
    // each member just clears its own flags and stays in it.
    if (Flag(eACF_LEADER) && Flag(kFlagEndsWhenIdle)) {
      EndFormation();
      return;
    }
    ClearFlag(fb::kMove | fb::kAction);
  }
  const orgl::S_FLOAT_VECTOR4 p = Position();
  if (g_AiServices.stage && g_AiServices.stage->CellHasArea(p.x, p.z)) {
    // On a cell with an area, formations that can end do so, and the leader does it for all. Those
    // that never leave try to walk to a new destination instead.
    if (!Flag(kLeavesNever)) {
      if (Flag(eACF_LEADER)) EndFormation();
      ClearAllInput();
    } else if (ChooseDestination()) {
      MoveToDestination();
    } else {
      ClearAllInput();
    }
    return;
  }
  ClearAllInput();
}

bool CAiStateTroopMember::PickTargetInGroup(CTroop* g) {
  // For sides other than 0, a group without eTF_PRIORITY is answered by aiming at a player's force
  // leader and not at the group itself. The second player is chosen only when strictly nearer:
  // squared distances of 900 and 400 pick force 1, while a tie picks force 0.
  if (m_troop->side != 0 && !g->Has(eTF_PRIORITY)) {
    const bool second = g_BattleGlobals.playerCount >= 2 && m_work->playerDistanceSq[0] > m_work->playerDistanceSq[1];
    const CForce* f = g_pForceTable ? g_pForceTable->Get(second ? 1 : 0) : nullptr;
    if (f && f->leaderCommand) SetTarget(f->leaderCommand);
    return true;
  }
  CAiCommand* first = g->firstCommand;
  if (!Usable(first)) return false;
  SetTarget(first);
  return true;
}

// Mode 0 is near and modes 1 to 3 are out of reach; anything higher does nothing, leaving input
// and flags as they were.
void CAiStateTroopMember::ThinkByRange(u32 rangeMode) {
  if (rangeMode == 0) ThinkNear();
  else if (rangeMode <= 3) ThinkOutOfReach();
}

// Uses the leader's range mode instead of the member's own, so the troop switches between near and
// out of reach together, even when some members stand closer to the target.
void CAiStateTroopMember::ThinkByLeaderRange() {
  SetCode(eAC_IDLE);
  const CAiCommand* leader = Leader();
  if (leader) ThinkByRange(leader->work.rangeMode);
}

// ---- stance formation (13)

void CAiStateStanceFormation::Decide() {
  // Breaking up takes two passes. While the leader still has kAction, this pass only releases the
  // stance for the members holding it and clears their flag. The next one finds kAction gone and
  // lets the base Decide end the formation. Ending it at once would clear kAction without pressing
  // the release.
  if (Flag(eACF_LEADER) && !IsFormationValid() && Flag(fb::kAction)) {
    for (CAiCommand* c = m_command; c; c = c->next) {
      if (!c->Has(fb::kAction)) continue;
      Press(c, kAiInputStanceRelease, false);
      c->flags &= ~fb::kAction;
    }
    return;
  }
  CAiStateTroopMember::Decide();
}

void CAiStateStanceFormation::ThinkNear() {
  // The first pass only sets kAction and a random delay of 0 to 19 frames, drawn per member, so
  // the stances are not all taken on the same frame. A later pass presses the button.
  if (!Flag(fb::kAction)) {
    SetFlag(fb::kAction);
    m_work->countdown = RandomFrames(20, 0);
    return;
  }
  PressInput(kAiInputStanceTake, true);
}

void CAiStateStanceFormation::ThinkOutOfReach() {
  // Release is pressed just for a member marked with kAction, hence the flag is cleared after the
  // test.
  if (Flag(fb::kAction)) PressInput(kAiInputStanceRelease, true);
  else ClearAllInput();
  ClearFlag(fb::kAction);
}

void CAiStateStanceFormation::FaceTarget(f32 /*step*/) {
  if (!m_work->target || !m_work->target->character) {
    ClearFlag(fb::kTurning);
    return;
  }
  // The leader decides when to turn. A gap above 3 degrees starts a 3 second wait in countdown2;
  // after it, facing is requested on each pass until the gap has closed. If the target has come
  // back in line by then, no turn is requested.
  if (Flag(eACF_LEADER)) {
    const orgl::S_FLOAT_VECTOR4 d = Normalised(TargetVector());
    if (Flag(fb::kTurning)) {
      if (m_work->countdown2 > 0.0f) return;
      if (!FacesWithin3Degrees(d)) RequestFacing(d);
      else ClearFlag(fb::kTurning);
    } else if (!FacesWithin3Degrees(d)) {
      m_work->countdown2 = 3.0f;
      SetFlag(fb::kTurning);
    }
    return;
  }
  const CAiCommand* leader = Leader();
  if (!leader || !leader->Has(fb::kTurning)) {
    ClearFlag(fb::kTurning);
    return;
  }
  SetFlag(fb::kTurning);
  // Members copy the leader's requested facing rather than aiming at their own target, so the
  // ranks stay parallel. They wait on the leader's countdown2, not their own.
  if (leader->work.countdown2 <= 0.0f && leader->character) {
    m_character->m_requestFacing[0] = leader->character->m_requestFacing[0];
    m_character->m_requestFacing[1] = leader->character->m_requestFacing[1];
  }
}

// ---- stance advance (14)

void CAiStateStanceAdvance::Think() {
  // ThinkByLeaderRange is not used here because it would reset the code to idle during a move as
  // well.
  if (!Flag(fb::kMove)) SetCode(eAC_IDLE);
  const CAiCommand* leader = Leader();
  if (leader) ThinkByRange(leader->work.rangeMode);
}

void CAiStateStanceAdvance::ThinkNear() {
  // Members hold still until the leader has started, since their places depend on the leader's
  // destination.
  if (!Flag(eACF_LEADER) && !LeaderHas(fb::kAction)) {
    ClearAllInput();
    return;
  }
  if (Flag(fb::kAction) && Flag(fb::kMove)) {
    // The advance lasts until the member arrives, its target strikes or the leader drops kMove, so
    // a leader that stops also stops the others.
    const bool advancing = !IsWithinActivityRadius(m_work->destination[0], m_work->destination[1], false) &&
                           !TargetStriking() && LeaderHas(fb::kMove);
    if (advancing) {
      // The two buttons go out on separate passes: first the stance with a 2 second countdown,
      // then the advance. kPress1 and kPress2 record how far this got.
      if (!Flag(fb::kPress1)) {
        PressInput(kAiInputStanceTake, true);
        SetFlag(fb::kPress1);
        m_work->countdown = 2.0f;
      } else if (!Flag(fb::kPress2)) {
        PressInput(kAiInputStanceAdvance, true);
        SetFlag(fb::kPress2);
      }
      return;
    }
    // Undoes only what was pressed: the advance button once more if the advance had begun, the
    // release if just the stance was taken, nothing if neither.
    if (Flag(fb::kPress2)) PressInput(kAiInputStanceAdvance, true);
    else if (Flag(fb::kPress1)) PressInput(kAiInputStanceRelease, true);
    ClearFlag(fb::kMove | fb::kAction | fb::kPress1 | fb::kPress2);
    return;
  }
  if (Flag(fb::kAction)) {
    PressInput(kAiInputStanceTake, true);
    return;
  }
  // With a point, both flags are set and the advance follows; without one, kAction alone leads to
  // simply taking the stance. Adding 1 makes the delay at least one frame: 1 to 10 frames here, 1
  // to 20 below.
  if (PickAdvancePoint()) {
    SetFlag(fb::kMove | fb::kAction);
    m_work->countdown = RandomFrames(10, 1);
  } else {
    SetFlag(fb::kAction);
    m_work->countdown = RandomFrames(20, 1);
  }
}

bool CAiStateStanceAdvance::PickAdvancePoint() {
  if (!Flag(eACF_LEADER)) {
    const CAiCommand* leader = Leader();
    if (!leader || !leader->Has(fb::kMove) || !leader->character) return false;
    const orgl::S_FLOAT_VECTOR4 lp = leader->GetPosition();
    // The heading is that of the leader's path to its destination, so the formation is lined up
    // along the march.
    TakeFormationPlace(leader, std::atan2(leader->work.destination[0] - lp.x, leader->work.destination[1] - lp.z));
    return true;
  }
  if (!m_work->target || !m_work->target->character || TargetStriking()) return false;
  const orgl::S_FLOAT_VECTOR4 v = TargetVector(), f = m_command->GetFacing();
  // A negative dot product puts the target behind the leader, and no advance is made.
  if (f.x * v.x + f.z * v.z < 0.0f) return false;
  const orgl::S_FLOAT_VECTOR4 here = Position();
  // The point lies a fifth beyond the target: for one 500 units away it is 600 units ahead, so the
  // advance carries on through the target's position.
  const orgl::S_FLOAT_VECTOR4 point{here.x + 1.2f * v.x, here.y, here.z + 1.2f * v.z, 1.0f};
  if (!IsWayFree(point, 60.0f)) return false;
  SetDestinationPoint(point.x, point.y, point.z);
  return true;
}

// ---- rush (15)

void CAiStateRush::Think() {
  // The flags mark the phases: neither is waiting, kMove alone is running, and both together is
  // the strike under way. Order mode 3, a striking target or arrival cuts the run short and leads
  // straight to the strike.
  if (Flag(fb::kMove) && !Flag(fb::kAction)) {
    if (IsLocked() && Flag(eACF_LEADER)) EndFormation();
    if (m_order->orderMode != 3 && !TargetStriking() &&
        !IsWithinActivityRadius(m_work->destination[0], m_work->destination[1], false))
      return;
    ClearAllInput();
    StartAction(kAiInputStanceStrike, true);
    SetFlag(fb::kAction);
    m_work->countdown = 3.0f;
    return;
  }
  if (Flag(fb::kAction)) {
    // The leader ends the formation for the whole chain; other members just wait here for that.
    if (Flag(eACF_LEADER)) EndFormation();
    return;
  }
  ThinkByLeaderRange();
}

void CAiStateRush::ThinkNear() {
  if (Flag(eACF_LEADER)) {
    if (TargetStriking()) return;
    const orgl::S_FLOAT_VECTOR4 v = TargetVector(), f = m_command->GetFacing();
    const f32 len = GroundLength(v);
    // Rejects a target that is not in front, and a zero length that the division below could not
    // take.
    if (!(len > 0.0f) || f.x * v.x + f.z * v.z <= 0.0f) return;
    const orgl::S_FLOAT_VECTOR4 here = Position();
    // Aims 500 units short of the target, leaving room for the strike: at 800 units, k is 300 /
    // 800 = 0.375.
    const f32 k = (len - 500.0f) / len;
    const orgl::S_FLOAT_VECTOR4 point{here.x + v.x * k, here.y, here.z + v.z * k, 1.0f};
    if (!IsWayFree(point, 60.0f)) return;
    SetDestinationPoint(point.x, point.y, point.z);
  } else {
    const CAiCommand* leader = Leader();
    // Members join only after the leader has set kMove, because its destination is not valid for
    // this rush before then.
    if (!leader || !leader->Has(fb::kMove) || !leader->character) return;
    const orgl::S_FLOAT_VECTOR4 lp = leader->GetPosition();
    TakeFormationPlace(leader, std::atan2(leader->work.destination[0] - lp.x, leader->work.destination[1] - lp.z));
  }
  StartAction(kAiInputStanceMove, true);
  SetFlag(fb::kMove);
  m_work->countdown = 3.0f;
}

void CAiStateRush::ThinkOutOfReach() {
  ClearAllInput();
  ClearFlag(fb::kMove);
}

void CAiStateRush::FaceTarget(f32 /*step*/) {
  if (!Flag(eACF_LEADER) || !m_work->target || !m_work->target->character || Flag(fb::kMove | fb::kAction)) return;
  const orgl::S_FLOAT_VECTOR4 d = Normalised(TargetVector());
  if (!FacesWithin3Degrees(d)) RequestFacing(d);
  // The leader turns the waiting members too, all to its own direction, so they set off in
  // parallel. Those already running are left alone, and FaceTarget does nothing when called on a
  // member.
  for (CAiCommand* c = m_command->next; c; c = c->next) {
    if (c->Has(fb::kMove) || !c->character) continue;
    if (HeadingGap(d, c->GetFacing()) <= kWithin3Degrees) continue;
    c->character->m_requestFacing[0] = d.x;
    c->character->m_requestFacing[1] = d.z;
  }
}

// ---- volley (16)

void CAiStateVolley::Decide() {
  if (Flag(eACF_LEADER) && !IsFormationValid()) EndFormation();
  // Unlike the base Decide, every case without an order target comes down to holding aim; no
  // destinations are chosen here.
  if (m_order->orderMode == 2 && SelectOrderTarget()) GroupOrderThink();
  else HoldAim();
}

void CAiStateVolley::HoldAim() {
  // The leader presses for the whole chain, so calling this on another member has no effect.
  if (!Flag(eACF_LEADER)) return;
  for (CAiCommand* c = m_command; c; c = c->next)
    if (c->character && AiCurrentAction(c->character) == 0) Press(c, kAiInputAim, false);
}

void CAiStateVolley::Think() {
  if (!Flag(eACF_LEADER)) {
    const CAiCommand* leader = Leader();
    CAiCommand* lt = leader ? leader->work.target : nullptr;
    // Members take over the leader's target so that the volley goes one way. An unusable one, or
    // one in a kTroopNotTaken troop, is skipped and the old target is kept.
    if (Usable(lt) && !(lt->troop && lt->troop->Has(kTroopNotTaken))) SetTarget(lt);
    // Checked after the target is copied, since the distance is measured to it. The leaver drops
    // its formation flags but gains kLeft, which IsFormationValid counts: three such losses end
    // the formation.
    if (ShouldLeaveFormation()) {
      ClearFlag(fb::kUnitTypeFlags);
      m_command->SetStateId(1);
      SetFlag(fb::kLeft);
      Idle();
      return;
    }
  }
  ThinkByLeaderRange();
}

bool CAiStateVolley::ShouldLeaveFormation() {
  if (Flag(eACF_LEADER)) return false;
  const orgl::S_FLOAT_VECTOR4 v = TargetVector();
  // A target offset by 200 and 200 gives 80000, below 90000, so the member leaves. The target must
  // be tested as well, because a missing one gives a zero vector that would pass as close.
  return m_work->target && m_work->target->character && v.x * v.x + v.z * v.z < kLeaveDistanceSq;
}

bool CAiStateVolley::IsReadyToFire() const {
  if (m_troop->Has(kTroopAimsAtOnce)) return true;
  return TargetAhead() && Flag(fb::kAimed);
}

bool CAiStateVolley::IsLineOfFireClear() const {
  if (m_troop->Has(kTroopAimsAtOnce)) return true;
  const CAiCommand* t = m_work->target;
  if (!t || !t->character) return false;
  return IsWayFree(t->GetPosition(), 5.0f);
}

bool CAiStateVolley::RunsAimingAction() const {
  const u32 a = AiCurrentAction(m_character);
  return a == 112 || a == 302;
}

void CAiStateVolley::ThinkNear() {
  // Only the leader fires the volley. For the others HoldAim does nothing, so they wait for the
  // leader to press for them.
  if (Flag(eACF_LEADER) && IsReadyToFire()) (void)FireVolley();
  else HoldAim();
}

void CAiStateVolley::ThinkOutOfReach() {
  // Out of reach there is no common volley: each member that has a clear line and is already
  // aiming fires by itself.
  if (IsLineOfFireClear() && RunsAimingAction()) FireSingle();
  else HoldAim();
}

f32 CAiStateVolley::ReloadTime() const {
  const CAiCommand* leader = Leader();
  const f32 level = static_cast<f32>(leader ? leader->GetLevelA() : 0u) / 29.0f;
  // Falls in a straight line with the leader's level: 4.0 seconds at level 0 to 1.5 at level 29,
  // or 5.0 to 2.0 for kSlowVolleyType. Without a leader the level counts as 0.
  return UnitType() == kSlowVolleyType ? 5.0f - 3.0f * level : 4.0f - 2.5f * level;
}

bool CAiStateVolley::FireVolley() {
  if (!Flag(eACF_LEADER)) return false;
  // All members are checked before anyone fires, so a single one not yet aimed holds back the
  // volley and no input is changed.
  for (const CAiCommand* c = m_command; c; c = c->next)
    if (!c->Has(fb::kAimed)) return false;
  const f32 t = ReloadTime();
  for (CAiCommand* c = m_command; c; c = c->next) {
    // Clearing kAimed makes FaceTarget aim again before the next shot; it returns early while the
    // flag is set.
    c->flags &= ~fb::kAimed;
    Press(c, kAiInputAttack, false);
    c->work.countdown = t;
  }
  return true;
}

void CAiStateVolley::FireSingle() {
  if (!Flag(fb::kAimed)) return;
  // The remainder is at most 65534, so u stays below 1. The wait is therefore 1.5 to just under
  // 2.5 seconds, or 2.0 to just under 3.0 for kSlowVolleyType, which spreads out the single shots.
  const f32 u = static_cast<f32>((::StepSharedRandom() >> 16) % 65535u) / 65536.0f;
  ClearFlag(fb::kAimed);
  PressInput(kAiInputAttack, false);
  m_work->countdown = u + (UnitType() == kSlowVolleyType ? 2.0f : 1.5f);
}

void CAiStateVolley::FaceTarget(f32 /*step*/) {
  if (!m_work->target || !CanTurn() || !AcceptsInput() || Flag(fb::kAimed)) return;
  if (m_troop->Has(kTroopAimsAtOnce)) {
    SetFlag(fb::kAimed);
    return;
  }
  const CAiCommand* leader = Leader();
  const CAiCommand* lt = leader ? leader->work.target : nullptr;
  if (!Usable(leader) || !leader->character || !Usable(lt) || !lt->character ||
      (lt->troop && lt->troop->Has(kTroopNotTaken)))
    return;
  // Every member aims along its leader's line of fire.
  const orgl::S_FLOAT_VECTOR4 a = leader->GetPosition(), b = lt->GetPosition();
  const orgl::S_FLOAT_VECTOR4 line{b.x - a.x, 0.0f, b.z - a.z, 0.0f};
  const f32 pitch = std::atan2(lt->character->AimHeight() - leader->character->AimHeight(), GroundLength(line));
  const orgl::S_FLOAT_VECTOR4 d = Normalised(line);
  // Heading comes first and pitch is adjusted only once it fits, so kAimed needs both to be right
  // in the same pass.
  if (!FacesWithin3Degrees(d)) {
    RequestFacing(d);
    return;
  }
  // Half the pitch is both tested and requested. The two must use the same factor, or the member
  // would never reach kAimed: for a pitch of 0.2, both work with 0.1.
  if (std::fabs(m_character->AimPitch() - 0.5f * pitch) <= kAiPointEpsilon) {
    SetFlag(fb::kAimed);
    ClearDirection();
  } else {
    m_character->m_wantedAimPitch = 0.5f * pitch;
  }
}

// ---- rank volleys (17, 18)

void CAiStateTwoRankVolley::Rank(u32* first, u32* last) const {
  // Members 5 to 9 fire first, then 0 to 4 once kRankStep is set. The flags read are the leader's,
  // as FireVolley goes no further for others.
  const bool second = Flag(fb::kRankStep);
  *first = second ? 0 : 5;
  *last = second ? 4 : 9;
}

void CAiStateThreeRankVolley::Rank(u32* first, u32* last) const {
  // kMove serves as a step marker here, not as movement. It must be tested first because the last
  // step has kRankStep set as well. The order of fire is 10 to 14, 5 to 9, 0 to 4.
  if (Flag(fb::kMove)) {
    *first = 0;
    *last = 4;
  } else if (Flag(fb::kRankStep)) {
    *first = 5;
    *last = 9;
  } else {
    *first = 10;
    *last = 14;
  }
}

bool CAiStateTwoRankVolley::FireVolley() {
  if (!Flag(eACF_LEADER)) return false;
  u32 first = 0, last = 0;
  Rank(&first, &last);
  const auto inRank = [&](const CAiCommand* c) { return c->memberNumber >= first && c->memberNumber <= last; };
  // Only the firing rank has to be aimed. A rank with nobody left passes this test, so the drill
  // moves on instead of getting stuck.
  for (const CAiCommand* c = m_command; c; c = c->next)
    if (inRank(c) && !c->Has(fb::kAimed)) return false;
  for (CAiCommand* c = m_command; c; c = c->next) {
    if (inRank(c)) {
      c->flags &= ~fb::kAimed;
      Press(c, RankInput(), false);
    }
    // Everyone gets the countdown, not just the rank that fired, so the next rank waits as well.
    c->work.countdown = RankCountdown();
  }
  return true;
}

void CAiStateTwoRankVolley::AdvanceRanks() {
  // After the second rank kAction is dropped too, so ThinkNear has to find the leader ready again
  // before a new round.
  if (Flag(fb::kRankStep)) ClearFlag(fb::kRankStep | fb::kAction);
  else SetFlag(fb::kRankStep);
}

void CAiStateThreeRankVolley::AdvanceRanks() {
  // Steps from no flag to kRankStep, then to both flags, then back to none. Clearing kAction with
  // them ends the round.
  if (!Flag(fb::kRankStep)) SetFlag(fb::kRankStep);
  else if (!Flag(fb::kMove)) SetFlag(fb::kMove);
  else ClearFlag(fb::kMove | fb::kRankStep | fb::kAction);
}

void CAiStateTwoRankVolley::ThinkNear() {
  // kAction marks a round in progress, and the leader sets it for the whole chain. Until it is
  // ready, the out of reach handling may still fire a rank, but without stepping to the next one.
  if (!Flag(fb::kAction)) {
    if (Flag(eACF_LEADER) && IsReadyToFire()) {
      for (CAiCommand* c = m_command; c; c = c->next) c->flags |= fb::kAction;
    } else {
      ThinkOutOfReach();
    }
    return;
  }
  if (Flag(eACF_LEADER) && FireVolley()) AdvanceRanks();
}

void CAiStateTwoRankVolley::ThinkOutOfReach() {
  if (IsLineOfFireClear() && RunsAimingAction()) (void)FireVolley();
  else HoldAim();
}

// ---- group strike (19)

bool CAiStateGroupStrike::IsReadyToStrike() const {
  if (!Flag(eACF_LEADER) || !m_work->target || !m_work->target->character || TargetStriking()) return false;
  // The chance is twice the level in percent, so level 20 strikes on 40 percent of the passes that
  // get this far.
  if (!AiRollPercent(static_cast<i32>(2 * m_command->GetLevelA()))) return false;
  return TargetAhead();
}

void CAiStateGroupStrike::ThinkNear() {
  if (!Flag(eACF_LEADER)) {
    // Members strike only when the leader has marked them, and clearing the flag limits each mark
    // to one strike.
    if (Flag(fb::kAction)) {
      PressInput(kAiInputStanceStrike, true);
      ClearFlag(fb::kAction);
    }
    return;
  }
  if (!IsReadyToStrike()) return;
  SetCode(eAC_ENGAGED);
  PressInput(kAiInputStanceStrike, true);
  for (CAiCommand* c = m_command->next; c; c = c->next) {
    // A member still waiting to strike keeps its delay; new ones draw 0 to 19 frames, so the
    // strikes follow the leader's in a ripple.
    if (c->Has(fb::kAction)) continue;
    c->flags |= fb::kAction;
    c->work.countdown = RandomFrames(20, 0);
  }
}

void CAiStateGroupStrike::ThinkOutOfReach() {
  ClearAllInput();
  ClearFlag(fb::kAction);
}

// ---- mounted charge (20) and raid (21)

u64 CAiStateMountedCharge::DroppedOnDismount() const { return fb::kUnitTypeFlags | fb::kMove | fb::kAction | fb::kLeft; }
u64 CAiStateMountedRaid::DroppedOnDismount() const {
  return CAiStateMountedCharge::DroppedOnDismount() | fb::kRankStep;
}

void CAiStateMountedCharge::Think() {
  // Both the state bit and a mount are required. A member without either drops its formation flags
  // alone; the rest of the chain is not touched.
  if ((m_character->m_stateA & kCharaStateAMounted) && m_character->m_shot.mount) {
    ThinkByLeaderRange();
    return;
  }
  ClearFlag(DroppedOnDismount());
}

void CAiStateMountedCharge::ThinkOutOfReach() {
  ClearAllInput();
  ClearFlag(fb::kMove | fb::kAction);
}

// True means the member has been dealt with, even if it only waits for the leader. False means the
// caller must decide itself, which applies to the leader and to troops where every member charges
// on its own.
bool CAiStateMountedCharge::FollowLeaderCharge() {
  if (Flag(eACF_LEADER) || m_troop->Has(kTroopEachCharges)) return false;
  const CAiCommand* leader = Leader();
  if (!leader || !leader->Has(fb::kMove) || !leader->character) return true;
  const orgl::S_FLOAT_VECTOR4 f = leader->GetFacing();
  // The heading is the leader's current facing, not the direction of its path as in the advance
  // and the rush.
  TakeFormationPlace(leader, std::atan2(f.x, f.z));
  StartAction(kAiInputStanceMove, true);
  SetFlag(fb::kMove);
  m_work->countdown = 5.0f;
  return true;
}

bool CAiStateMountedCharge::TroopMayCharge() const {
  // The leader waits until every other member has finished its last charge and accepts input, so
  // the troop starts together. Members charging on their own do not wait for anyone.
  if (!Flag(eACF_LEADER)) return true;
  for (const CAiCommand* c = m_command->next; c; c = c->next)
    if (c->Has(fb::kMove) || !c->character || !AiCharacterAcceptsInput(c->character)) return false;
  return true;
}

bool CAiStateMountedCharge::MayCharge() const {
  if (!(m_stats->flags & kCharaStatsInBattle) || !AcceptsInput()) return false;
  if (!m_work->target || !m_work->target->character || TargetStriking()) return false;
  return TroopMayCharge();
}

bool CAiStateMountedCharge::TryChargePoints() {
  const orgl::S_FLOAT_VECTOR4 v = TargetVector();
  const f32 len = GroundLength(v);
  if (!(len > 0.0f)) return false;
  const orgl::S_FLOAT_VECTOR4 here = Position();
  // The charge runs past the target, trying the longer overrun first. From 1000 units away the
  // points lie 2500 and then 1500 units ahead; if neither way is free, no destination or flag is
  // set.
  for (const f32 beyond : {1500.0f, 500.0f}) {
    const f32 k = (len + beyond) / len;
    const orgl::S_FLOAT_VECTOR4 point{here.x + v.x * k, here.y, here.z + v.z * k, 1.0f};
    if (!IsWayFree(point, 60.0f)) continue;
    SetDestinationPoint(point.x, point.y, point.z);
    StartAction(kAiInputStanceMove, true);
    SetFlag(fb::kMove);
    m_work->countdown = 5.0f;
    return true;
  }
  return false;
}

void CAiStateMountedCharge::ThinkNear() {
  // kAction means a charge is coming to its end; input must wait until CheckChargeEnd clears it.
  if (Flag(fb::kAction)) return;
  ClearAllInput();
  if (FollowLeaderCharge()) return;
  if (MayCharge()) (void)TryChargePoints();
}

void CAiStateMountedRaid::ThinkNear() {
  if (Flag(fb::kAction)) return;
  ClearAllInput();
  if (FollowLeaderCharge()) return;
  if (!MayCharge()) return;
  // The roll gives 1 to 100, so half the passes try a charge. A lost roll and a charge with no
  // free way both fall through to the attack.
  if (::RandomBelow(100) + 1 > 50 && TryChargePoints()) return;
  if (TargetAhead()) GroupAttack();
}

void CAiStateMountedRaid::GroupAttack() {
  if (!Flag(eACF_LEADER) && !m_troop->Has(kTroopEachCharges)) return;
  PressInput(kAiInputAttack, true);
  m_work->countdown = 2.0f;
  // A member charging on its own attacks alone, while the leader also presses for the whole chain
  // and gives everyone the same 2 second countdown.
  if (!Flag(eACF_LEADER)) return;
  for (CAiCommand* c = m_command->next; c; c = c->next) {
    Press(c, kAiInputAttack, false);
    c->work.countdown = 2.0f;
  }
}

// Always allows acting; the call is used to check on a running charge, whatever the range thinking
// does.
bool CAiStateMountedCharge::CanAct() {
  if (Flag(fb::kMove)) CheckChargeEnd();
  return true;
}

void CAiStateMountedCharge::CheckChargeEnd() {
  const CAiCommand* leader = Leader();
  // Second phase: the charge has stopped, and both flags go only when this member and the leader
  // accept input again, so nobody starts anew ahead of the leader. Troops that charge singly
  // ignore the leader.
  if (Flag(fb::kAction)) {
    const bool leaderReady = m_troop->Has(kTroopEachCharges) || (leader && leader->character &&
                                                                 AiCharacterAcceptsInput(leader->character));
    if (AcceptsInput() && leaderReady) ClearFlag(fb::kMove | fb::kAction);
    return;
  }
  // First phase: the leader's stop, a striking target or arrival ends the run. kMove stays set, so
  // CanAct keeps calling this until the second phase is over.
  if ((leader && leader->Has(fb::kAction)) || TargetStriking() ||
      IsWithinActivityRadius(m_work->destination[0], m_work->destination[1], false)) {
    ClearAllInput();
    SetFlag(fb::kAction);
  }
}

void CAiStateMountedRaid::CheckChargeEnd() {
  if (Flag(fb::kAction)) {
    CAiStateMountedCharge::CheckChargeEnd();
    return;
  }
  // The 5 second countdown from the start of the charge also limits the run: once it is used up,
  // control drops to the end of the method and stops it.
  if (m_work->countdown > 0.0f) {
    const CAiCommand* leader = Leader();
    if (!m_troop->Has(kTroopEachCharges) && leader && leader->Has(fb::kAction)) {
      ClearAllInput();
      SetFlag(fb::kAction);
      return;
    }
    if (!TargetStriking() && !IsWithinActivityRadius(m_work->destination[0], m_work->destination[1], false)) {
      // The attack is pressed again on each pass of the ride in which the member accepts input, so
      // it strikes on the way past instead of only at the end.
      if (AcceptsInput()) PressInput(kAiInputAttack, false);
      return;
    }
  }
  ClearAllInput();
  SetFlag(fb::kAction);
}
