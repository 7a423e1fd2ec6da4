// Mounting, dismounting and the mount link an action start completes.
#include "game/battle/character_riding.h"

#include <cmath>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/data/roster_data.h"


namespace {

// The 64-bit one matters: the ability bits used below are 43 to 45, beyond a 32-bit shift.
constexpr u64 RideMask(u32 bit) { return u64{1} << bit; }
inline void RideSet(u64* word, u32 bit, bool on) {
  if (on) {
    *word |= RideMask(bit);
  } else {
    *word &= ~RideMask(bit);
  }
}
// Kind flag bit 17 marks the mount kinds; bit 30 the large mounts (joint 27).
inline bool RideIsMountKind(const CCharacter& c) { return (c.m_kindFlags & kCharaKindSpecial) != 0; }
inline bool RideIsLarge(const CCharacter& c) { return (c.m_kindFlags & kCharaKindLarge) != 0; }
inline bool RideIsPlayer(const CCharacter& c) { return (c.m_kindFlags & kCharaKindPlayer) != 0; }

void RideRequest(CCharacter& c, u16 id) {
  c.m_stateB |= kCharaStateBRequest;
  c.m_requestedActionId = id;
}

// Sets the rider's two pointers to the same mount, or clears both with null. The mount's own
// m_shot.rider is left to the caller.
void RideLink(CCharacter& rider, CCharacter* mount) {
  rider.m_carrier = mount;
  rider.m_shot.mount = mount;
}

// The mount takes the rider's side, defence and class.
void RideTakeSide(CCharacter& mount, const CCharacter& rider) {
  mount.m_stats.forceIndex = rider.m_stats.forceIndex;
  mount.m_stats.defence = rider.m_stats.defence;
  mount.m_hits.statBonus1644 = rider.m_hits.statBonus1644;
  // The class is a fixed 2, whatever the rider's is. Dropping the aim target keeps the mount from
  // holding on to one from before it changed side.
  mount.m_stats.rankClass = 2;
  mount.m_shot.aimTarget = nullptr;
}

}  // namespace

void SetWarpTarget(CCharacter& c, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing, u32 mode,
                   bool keepHeight) {
  c.m_movement.warpTarget = position;
  c.m_movement.warpFacing = facing;
  // Both warp bits are cleared first, so a new call replaces a pending warp and leaves exactly one
  // of them set.
  c.m_stateA &= ~(kCharaStateAWarp | kCharaStateAWarpSafe);
  c.m_stateA |= mode ? kCharaStateAWarp : kCharaStateAWarpSafe;
  SetFlag(&c.m_stateB, kCharaStateBPlacementHold, keepHeight);
}

// Sets the whole link at once, without a mounting action having run, and leaves its completion to
// the next UpdateMountLink. Nothing changes if the target is not a mount kind.
void Mount(CCharacter& rider, CCharacter& mount, bool forGood) {
  if (!RideIsMountKind(mount)) return;
  if (forGood) {
    rider.m_kindFlags |= kCharaKindRider;
    mount.m_kindFlags |= kCharaKindRidden;
  } else {
    // Cleared as well as set, so an earlier ride for good does not make this one permanent;
    // Dismount tests the rider's bit.
    rider.m_kindFlags &= ~kCharaKindRider;
    mount.m_kindFlags &= ~kCharaKindRidden;
  }
  SetFlag(&rider.m_stats.flags, kCharaStatsAltReactions, RideIsLarge(mount));
  rider.m_execution.rideFlag = 1;

  mount.m_shot.rider = &rider;
  mount.m_stateA |= kCharaStateATakesMountHits | kCharaStateAClaimed;
  RideRequest(mount, 0);
  SetFlag(&mount.m_stateA, kCharaStateAMountBusy, RideIsPlayer(rider));
  CCharaModelSet* mountSet = mount.GetModel();
  constexpr u32 kShownBits = kModelSetDrawn | kModelSetNearRange;
  // The mount's visibility follows the rider. Its model is switched on only when the rider's own
  // model is drawn, and an inactive rider hides the mount.
  if (rider.m_stateA & kCharaStateAActive) {
    mount.m_stateA |= kCharaStateAVisible;
    const CCharaModelSet* riderSet = rider.GetModel();
    if (mountSet && riderSet && (riderSet->flags & kModelSetDrawn)) mountSet->flags |= kShownBits;
  } else {
    mount.m_stateA &= ~kCharaStateAVisible;
    if (mountSet) mountSet->flags &= ~kShownBits;
  }

  rider.m_execution.mountJoint2 = 0;
  RideLink(rider, &mount);
  rider.m_execution.mountJoint = RideIsLarge(mount) ? 27 : 22;
  // The mount-ready bit makes the next UpdateMountLink call CompleteMount and return, so the
  // action being left cannot release the new mount.
  rider.m_stateA |=
      kCharaStateAGrabbing | kCharaStateAClaimer | kCharaStateAMountReady | kCharaStateARaised | kCharaStateAMounted;
  RideRequest(rider, RideIsLarge(mount) ? 210 : 85);
  // The rider goes to the mount's place at once.
  SetWarpTarget(rider, mount.m_groundPosition, mount.m_facing, 0, true);
  // A player's mount gets its roster statistics later, in CompleteMount.
  RideTakeSide(mount, rider);
}

// One-sided: the rider's m_carrier and m_shot.mount still point at the mount afterwards. The mount
// is also hidden.
void ClearRider(CCharacter& mount) {
  mount.m_stateA &= ~(kCharaStateATakesMountHits | kCharaStateAVisible);
  mount.m_shot.rider = nullptr;
}

// Ends the claiming stage on both sides and fills in the mount's half of the link. The alternative
// reactions are cleared before the carrier is tested, so a rider without a mount loses them too; a
// large mount sets them again.
void CompleteMount(CCharacter& rider) {
  rider.m_stateA &= ~kCharaStateAClaimer;
  rider.m_stats.flags &= ~kCharaStatsAltReactions;
  CCharacter* mount = rider.m_carrier;
  if (!mount) return;
  if (RideIsLarge(*mount)) rider.m_stats.flags |= kCharaStatsAltReactions;
  rider.m_stateB |= kCharaStateBMountCue;
  mount->m_shot.rider = &rider;
  mount->m_stateA &= ~kCharaStateAClaimer;
  mount->m_stateA |= kCharaStateAGrabbing | kCharaStateATakesMountHits | kCharaStateAClaimed;
  mount->m_stateB |= kCharaStateBMountCue;
  SetFlag(&mount->m_stateA, kCharaStateAMountBusy, RideIsPlayer(rider));
  RideTakeSide(*mount, rider);
  if (RideIsPlayer(rider)) SetupMountStats(*mount, rider);
}

// Works in a fixed order: link a waiting candidate, finish a link that is marked ready, then let
// the action being left decide whether the ride is completed or released.
void UpdateMountLink(CCharacter& rider) {
  SCharaExecution& e = rider.m_execution;
  constexpr u64 kLinking = kCharaStateAClaimer | kCharaStateAMounted;
  // Needs both linking bits, no carrier yet and a rider that is not itself a mount kind, so an
  // existing link is not overwritten by a new candidate.
  if ((rider.m_stateA & kLinking) == kLinking && !rider.m_carrier && !RideIsMountKind(rider) && e.mountCandidate) {
    CCharacter* target = e.mountCandidate;
    e.mountJoint = RideIsLarge(*target) ? 27 : 22;
    RideLink(rider, target);
    e.mountJoint2 = 0;
    target->m_stateA |= kLinking;
  }
  if (HasFlag(rider.m_stateA, kCharaStateAMountReady)) {
    CompleteMount(rider);
    rider.m_stateA &= ~kCharaStateAMountReady;
    return;
  }
  // The slot has not changed yet, so this is the action being left, not the one starting. One that
  // keeps its hold leaves the link alone.
  const ActionRecord* left = rider.m_action.CurrentAction();
  if (!left || HasFlag(left->flags, kAttackKeepsHold)) return;
  if (HasFlag(left->flags2, kActionRecord2CompletesMount)) {
    if (HasFlag(rider.m_stateA, kCharaStateAClaimer)) CompleteMount(rider);
  } else if (HasFlag(rider.m_stateA, kCharaStateAMounted) && !HasFlag(rider.m_stateA, kCharaStateAClaimer)) {
    ReleaseMount(rider);
  }
}

void Dismount(CCharacter& rider, bool thrownOff) {
  if ((rider.m_kindFlags & kCharaKindRider) && !HasFlag(rider.m_stateA, kCharaStateADefeated)) return;
  if (!thrownOff) {
    RideRequest(rider, 93);
  } else {
    SCharaLocomotion& m = rider.m_locomotion;
    // Throws the rider backwards: facing (0, 0, 1) gives velocity (0, 0, -1). The facing has to be
    // read before ReleaseMount levels it.
    m.moveVelocity = {-rider.m_facing.x, -rider.m_facing.y, -rider.m_facing.z, -rider.m_facing.w};
    m.fallVelocity = 8.0f;
    m.horizontalSpeed = 9.0f;
    m.horizontalAccel[0] = m.horizontalAccel[1] = 0.0f;
    rider.m_requestedActionId = 1042;
  }
  ReleaseMount(rider);
}

// Undoes both halves of the link and puts the rider upright. It also works with no mount set, and
// then just the rider is changed.
void ReleaseMount(CCharacter& rider) {
  rider.m_stateA &= ~(kCharaStateAClaimer | kCharaStateALinkedFigure | kCharaStateAMounted | kCharaStateAClaimFront);
  rider.m_stateB |= kCharaStateBDismountCue;
  if (CCharacter* mount = rider.m_shot.mount ? rider.m_shot.mount : rider.m_carrier) {
    mount->m_stateA &= ~(kCharaStateAGrabbing | kCharaStateAClaimer | kCharaStateAMountBusy |
                         kCharaStateATakesMountHits | kCharaStateAClaimed);
    mount->m_stateA |= kCharaStateAVisible;
    mount->m_shot.rider = nullptr;
    // Input left over from the ride must not go on steering the mount.
    mount->m_input = CCharacter::SInput{};
    mount->m_stateB |= kCharaStateBDismountCue;
    if (RideIsPlayer(rider)) {
      // A player's mount loses its whole ability set, but the rider loses just bit 44, the one
      // ability ApplyMountRecord gives to both.
      mount->m_hits.abilities = SAbilitySet{};
      rider.m_hits.abilities.mask &= ~RideMask(44);
    }
  }
  RideLink(rider, nullptr);
  rider.m_execution.mountJoint = 0;
  orgl::S_FLOAT_VECTOR4& f = rider.m_facing;
  const f32 xz = f.x * f.x + f.z * f.z;
  // The test is on the squared horizontal length. A facing that is almost vertical cannot be
  // normalised and becomes +z; otherwise the height is dropped and the rest rescaled, so (0.6,
  // 0.8, 0) becomes (1, 0, 0).
  if (xz < 1.1920929e-5f) {
    f = {0.0f, 0.0f, 1.0f, 0.0f};
  } else {
    const f32 inv = 1.0f / std::sqrt(xz);
    f = {f.x * inv, 0.0f, f.z * inv, f.w};
  }
  rider.m_movement.upVector = {0.0f, 1.0f, 0.0f, 0.0f};
  rider.m_stats.flags &= ~kCharaStatsAltReactions;
}

void ApplyMountRecord(CCharacter& mount, CCharacter& rider, const S_SLOT_RECORD& record) {
  const u8* r = reinterpret_cast<const u8*>(&record);
  u64& mountAbilities = mount.m_hits.abilities.mask;
  // A zero byte clears its bit, so abilities from an earlier record do not linger.
  RideSet(&mountAbilities, 43, r[6] != 0);
  RideSet(&mountAbilities, 44, r[7] != 0);
  RideSet(&rider.m_hits.abilities.mask, 44, r[7] != 0);
  RideSet(&mountAbilities, 45, r[8] != 0);
  mount.m_stats.attack = static_cast<u16>(r[3] + 21);
  // Integer arithmetic, multiplied before divided: a byte of 9 gives 10 x 6 / 5 + 190 = 202. The
  // move speed takes the whole part of the root of 192, which is 13, plus 4, so 17. The smallest
  // speed is 191, which keeps the root's argument positive.
  const u16 speed = static_cast<u16>((r[5] + 1) * 6 / 5 + 190);
  mount.m_execution.speedStat = speed;
  mount.m_locomotion.moveSpeed = static_cast<f32>(static_cast<i32>(std::sqrt(static_cast<f32>(speed) - 10.0f))) + 4.0f;
  const i32 life = (r[4] + 16) * 10;
  mount.m_stats.maxLife = mount.m_stats.life = mount.m_stats.shownLife = life;
}

void SetupMountStatsFromSlot(CCharacter& mount, CCharacter& rider, u32 slot, const CRosterData& roster) {
  if (slot >= 20) return;
  const S_SLOT_RECORD* record = roster.GetSkillSlotRecord(slot, false);
  if (record) ApplyMountRecord(mount, rider, *record);
}

void SetupMountStats(CCharacter& mount, CCharacter& rider) {
  u32 slot = 0;
  const CRosterData* roster = nullptr;
  // Without a session, or when it supplies no roster, the mount keeps the statistics it has.
  IBattleWorldSession* session = g_BattleWorldServices.session;
  if (!session || !session->MountRoster(mount, rider, &slot, &roster) || !roster) return;
  SetupMountStatsFromSlot(mount, rider, slot, *roster);
}
