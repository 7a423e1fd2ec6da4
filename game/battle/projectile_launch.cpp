// Fired projectiles: the volley from a shot record, the launch that applies
// the record to the shooter, and the expiry that launches the follow-up.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/system.h"
#include "game/battle/state/ai_command_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/shot_param.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/projectile_effect.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/effect/effect_manager.h"
#include "game/stage/stage_ground.h"


namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

// The owner's afterimage of a shot with flag bit 54: two thirds of a second,
// copied every two thirds; preset -1 (past the presets) takes the default.
constexpr f32 kLaunchAfterimageSeconds = 0.6666667f;
constexpr u32 kNoAfterimagePreset = 0xFFFFFFFFu;

// Close to 1 on purpose: as a direction's y it means within about 0.28 degrees of vertical, and as
// a slow-motion factor it means time runs at normal speed.
constexpr f32 kNearOne = 0.9999881f;

// Rows 0 to 2 of a frame are its axes and row 3 its position.
S_FLOAT_VECTOR4 Row(const S_FLOAT_MATRIX44& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]}; }
void SetRow(S_FLOAT_MATRIX44* m, u32 r, const S_FLOAT_VECTOR4& v) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
  m->m[r][3] = v.w;
}
S_FLOAT_VECTOR4 Add(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, f32 s) {
  return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s};
}

// One draw of the shared generator in [0, 1).
f32 Draw() { return static_cast<f32>((StepSharedRandom() >> 16) % 65535u) / 65536.0f; }

// Links the projectile to its owner before launching it, and returns null when there is no manager
// or the pool gives none. The tag is cut to 16 bits.
CProjectile* SpawnOne(CCharacter* owner, const ShotParam* record, const S_FLOAT_VECTOR4& position,
                      const S_FLOAT_VECTOR4& direction, u32 tag, f32 lifetime) {
  if (!g_pProjectileManager) return nullptr;
  CProjectile* p = g_pProjectileManager->Take();
  if (!p) return nullptr;
  owner->AddProjectile(p);
  p->tagWord = static_cast<u16>(tag);
  p->Launch(position, direction, 0, record, owner, lifetime);
  return p;
}

bool IsDefeated(const CCharacter& c) { return (c.m_stateA & kCharaStateADefeated) != 0; }

}  // namespace

// Appends to the tail of the character's list. Both links are overwritten, so the projectile must
// not be in a list already; Expire is the counterpart that takes it out.
void CCharacter::AddProjectile(CProjectile* p) {
  assert(p);
  p->volumeKind = 4;
  p->listNext = nullptr;
  p->listPrev = m_projectiles.last;
  if (m_projectiles.last) {
    m_projectiles.last->listNext = p;
  } else {
    m_projectiles.first = p;
  }
  m_projectiles.last = p;
  p->volumeOwner = this;
  p->SetOwner(this);
}

// Spawns the record's volley in one of five patterns and returns the last projectile that was
// launched, or null when none was. The position is taken by value because a ground-following shot
// replaces its height first.
CProjectile* SpawnProjectiles(CCharacter* owner, const ShotParam* record, S_FLOAT_VECTOR4 position,
                              const S_FLOAT_VECTOR4& direction, const S_FLOAT_MATRIX44& frame, u32 tag,
                              f32 lifetime) {
  if (!owner || !record) return nullptr;
  // Slots 0 and 1 pass, and so does a negative slot; 2 and above are refused.
  if (record->Has(31) && owner->m_playerSlot > 1) return nullptr;
  if (record->Has(25) && !owner->m_partner) return nullptr;
  if (record->Has(shot_bits::kFollowGround)) {
    position.y = GetGroundHeight(g_pBattleMain ? g_pBattleMain->m_stage : nullptr, position, 0.0f, nullptr, 1);
  }
  const u32 n = record->volleyCount;
  const f32 s = record->spread;
  CProjectile* last = nullptr;
  // A failed spawn late in the volley must not wipe out an earlier success, so null is ignored.
  auto keep = [&](CProjectile* p) {
    if (p) last = p;
  };
  switch (record->spreadPattern) {
    case 0:
    case 1:
      // The spacing below divides by n - 1, so a single shot is launched straight. A count of 0
      // also fires one shot here, while patterns 2 to 4 fire none.
      if (n < 2) {
        keep(SpawnOne(owner, record, position, direction, tag, lifetime));
        break;
      }
      for (u32 i = 0; i < n; ++i) {
        // Spaces the shots evenly from +s/2 to -s/2: with n = 3 and s = 10 the offsets are 5, 0
        // and -5. Pattern 0 uses them as sideways distances, pattern 1 as angles.
        const f32 offset = s / 2.0f - static_cast<f32>(i) * s / static_cast<f32>(n - 1);
        if (record->spreadPattern == 0) {
          // Level and at right angles to the direction: {0, 0, 1} gives {-1, 0, 0}. The shots fly
          // in parallel from a row of start points.
          const S_FLOAT_VECTOR4 side{-direction.z, 0.0f, direction.x, 0.0f};
          keep(SpawnOne(owner, record, Add(position, side, offset), direction, tag, lifetime));
        } else {
          const S_FLOAT_VECTOR4 up = Row(frame, 1);
          S_FLOAT_VECTOR4 d;
          Vec3RotateAxisAngle(&d, &direction, &up, offset);
          keep(SpawnOne(owner, record, position, d, tag, lifetime));
        }
      }
      break;
    // Spreads the shots over a cone: the first is tilted by half the spread, and each next one is
    // turned about the main direction by a full circle divided by n, so four shots stand 90
    // degrees apart.
    case 2: {
      if (n == 0) break;
      const S_FLOAT_VECTOR4 side = Row(frame, 2);
      S_FLOAT_VECTOR4 d;
      Vec3RotateAxisAngle(&d, &direction, &side, s / 2.0f);
      for (u32 i = 0; i < n; ++i) {
        keep(SpawnOne(owner, record, position, d, tag, lifetime));
        if (i + 1 < n) {
          S_FLOAT_VECTOR4 next;
          Vec3RotateAxisAngle(&next, &d, &direction, 2.0f * orgl::trig::kPi / static_cast<f32>(n));
          d = next;
        }
      }
      break;
    }
    // Scatters each shot at random around the frame's row 0, with both angles between -s/2 and
    // s/2. The direction argument is not used here, so the frame has to hold the aim.
    case 3:
      for (u32 i = 0; i < n; ++i) {
        // Two draws for each shot, in this order; changing their order or number would change the
        // shots and later results of the shared generator.
        const f32 a1 = Draw() * s - s / 2.0f;
        const f32 a2 = Draw() * s - s / 2.0f;
        S_FLOAT_VECTOR4 d = Add(Add(S_FLOAT_VECTOR4{0, 0, 0, 0}, Row(frame, 0), std::cos(a2)), Row(frame, 1),
                                std::sin(a1));
        d = Add(d, Row(frame, 2), std::sin(a2));
        d.w = 0.0f;
        keep(SpawnOne(owner, record, position, d, tag, lifetime));
      }
      break;
    // Parallel shots from random points on a disc across the direction. The first draw picks the
    // angle, the second the distance, up to s/2; as the distance is drawn evenly, the points are
    // denser towards the centre.
    case 4:
      for (u32 i = 0; i < n; ++i) {
        const f32 r1 = Draw();
        const f32 r2 = Draw();
        const S_FLOAT_VECTOR4 side{-direction.z, 0.0f, direction.x, 0.0f};
        S_FLOAT_VECTOR4 turned;
        Vec3RotateAxisAngle(&turned, &side, &direction, r1 * 2.0f * orgl::trig::kPi);
        keep(SpawnOne(owner, record, Add(position, turned, r2 * s / 2.0f), direction, tag, lifetime));
      }
      break;
    default:
      return nullptr;
  }
  return last;
}

// Sets up a projectile that its owner's list already holds, then applies the record's side effects
// to the launcher. Movement and volume come first, then the effect, then the launcher's state. A
// null record or launcher leaves the projectile unchanged.
void CProjectile::Launch(const S_FLOAT_VECTOR4& position, const S_FLOAT_VECTOR4& dir, u32 joint,
                         const ShotParam* record, CCharacter* launcher, f32 life) {
  if (!record || !launcher) return;
  powerScale = 1.0f;
  // A negative life asks for the record's own lifetime; 0 is taken as given.
  lifetime = life < 0.0f ? record->lifetime : life;
  launchPosition = position;
  if (record->startPositionMode == 0) volumeShape[0] = position;
  direction = dir;
  // Near the vertical, the direction and the up vector are almost parallel and can't define a
  // sideways axis, so the other branch is needed there.
  if (std::fabs(dir.y) < kNearOne) {
    const S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
    MatrixLookAt(&transform, &dir, &up, &position);
  } else {
    // Straight up or down: build the frame against the x axis.
    const S_FLOAT_VECTOR4 xAxis{1.0f, 0.0f, 0.0f, 0.0f};
    S_FLOAT_VECTOR4 y;
    Vec3Cross(&y, &dir, &xAxis);
    Vec3Normalize(&y, &y);
    y.w = 0.0f;
    S_FLOAT_VECTOR4 x;
    Vec3Cross(&x, &y, &dir);
    x.w = 0.0f;
    SetRow(&transform, 0, x);
    SetRow(&transform, 1, y);
    SetRow(&transform, 2, {dir.x, dir.y, dir.z, 0.0f});
  }
  // The vertical branch fills rows 0 to 2 only, so the position has to be written after either
  // branch.
  SetPosition(position);
  velocity = {dir.x * record->speed, dir.y * record->speed, dir.z * record->speed, dir.w * record->speed};

  if (record->Has(shot_bits::kBallistic)) {
    const CCharacter* target = launcher->m_shot.aimTarget;
    const CCharaModelSet* model = target ? target->GetModel() : nullptr;
    // A target whose model is in play leaves the velocity as the record gives it; the adjustment
    // below is for the others.
    const bool inPlay = target && (target->m_stateA & kCharaStateAActive) && model &&
                        (model->blocks[model->CurrentHalf()].state & kViewStateInPlay);
    const f32 gravity = std::fabs(record->gravity);
    const f32 horizontal = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    // A flat or weightless shot has no flight time to scale by.
    if (target && !IsDefeated(*target) && !inPlay && gravity > 0.0f && velocity.y != 0.0f && horizontal > 0.0f) {
      const f32 dx = target->m_position.x - launcher->m_position.x;
      const f32 dz = target->m_position.z - launcher->m_position.z;
      // Level distance from launcher to target, less 100 and never under 350, so a very near
      // target doesn't shrink the throw to nothing.
      const f32 d = std::max(std::sqrt(dx * dx + dz * dz) - 100.0f, 350.0f);
      // The time a shot thrown upwards takes to come back to its starting height.
      const f32 t = 2.0f * velocity.y / gravity;
      // Example: d = 1000, t = 20 and a horizontal speed of 25 give 1000 / 20 / 25 * 0.8 = 1.6.
      // The speed becomes 40 and covers 800 in that time, which is 80% of d. The vertical speed is
      // untouched, so the height of the arc stays the same.
      const f32 scale = d / t / horizontal * 0.8f;
      velocity.x *= scale;
      velocity.z *= scale;
    }
  }

  volumeRadius = record->volumeRadius;
  volumeLength = record->volumeLength;
  volumeShapeId = record->volumeShapeId;
  // Keeps a pointer and no copy, so the record must outlive the projectile. It has to be set
  // before StartShotEffect, which reads the flags through it.
  shot = record;
  hitWindow = nullptr;
  // The record's head is its hit timing for as long as the shot lives.
  hitTiming = g_BattleWorldServices.shots ? g_BattleWorldServices.shots->GetShotHitTiming(record) : nullptr;
  attackSerial = orgl::g_pSystem ? static_cast<u32>(orgl::g_pSystem->GetCounter()) : 0u;
  counterPrompt = CounterPromptWord(*launcher);
  hitCount = 0;
  volumeJoint = joint;
  volumeGroup = launcher->m_stats.forceIndex;
  ownerValue = launcher->m_shot.attackBonus;
  powerScale = 1.0f;
  // Linked before the effect starts, since the effect is attached to this attachment and follows
  // the transform through it.
  attachment.SetLinkedObject(&transform);
  StartShotEffect(record->effectId, launcher);
  if (record->effectId == 151 || record->effectId == 156) launcher->m_hits.hitDisplayFlags |= kHitDisplaySpecialStarted;
  if (record->projectileKind < 6) AttachPropModel(record->projectileKind, &transform);
  flags |= kProjectileLaunched;
  MirrorOwnerFlag(launcher);

  if (record->Has(shot_bits::kReleaseLinked)) launcher->ReleaseFigures(1, false);
  // Expire empties this slot again if it still holds this projectile.
  if (record->Has(shot_bits::kKeepInSlot)) launcher->m_shot.shotSlot = this;
  if (record->Has(shot_bits::kAfterimage)) {
    static constexpr orgl::S_FLOAT_VECTOR4 kLaunchAfterimageColour{0.1f, 0.1f, 0.2f, 1.0f};
    launcher->StartAfterimage(kLaunchAfterimageSeconds, kLaunchAfterimageSeconds, 1.0f, 1.0f,
                              &kLaunchAfterimageColour, 0, kNoAfterimagePreset);
  }
  // Tests the four shake bits, 40 to 43, at once; StartLaunchShake then picks one.
  if (record->Flags() & (u64{0xF} << 40)) StartLaunchShake(*record, launcher);
  if (record->attackTag != 65535) SpreadAttackTag(*record, launcher);
  if (record->Has(shot_bits::kGuardLinger) &&
      (launcher->m_stats.forceIndex != 0 ||
       ((launcher->m_kindFlags & kCharaKindPlayer) && (launcher->m_hits.hitDisplayFlags & kHitDisplayUnknownBit2)))) {
    // While a restore is pending the guard points are already 0. Saving them a second time would
    // replace the stored amount with 0, so a further shot leaves it alone and just becomes the
    // last shot.
    if (!(launcher->m_stateA & kCharaStateAGuardRestore)) {
      if (record->ownerHoldFrames != 65535) {
        launcher->m_shot.guardRestoreAmount = launcher->m_shot.guardPoints;
        launcher->m_shot.guardPoints = 0;
        // Frames are turned into seconds at 60 a second, so 90 frames give 1.5. A longer time
        // still running is kept.
        launcher->m_shot.guardRestoreTimer = std::max(launcher->m_shot.guardRestoreTimer,
                                                      static_cast<f32>(record->ownerHoldFrames) * 0.016666668f);
        launcher->m_stateA |= kCharaStateAGuardRestore;
      }
      launcher->m_shot.lastShot = this;
    }
    lingerTarget = launcher->m_shot.modeLinkedObject;
  }
  if (record->Has(shot_bits::kResetOwnerCloth) && !(launcher->m_kindFlags & kCharaKindWorld)) {
    if (CCharaModelSet* model = launcher->GetModel()) model->ResetClothAll();
  }
  if (record->Has(shot_bits::kLifeGain)) {
    // The gain is a percentage of maximum life: 10 with a maximum of 2000 gives 200, and half of
    // that, 100, for a launcher that is not a player. The cast drops fractions, and a defeated
    // launcher gains nothing.
    f32 gain = static_cast<f32>(launcher->m_stats.maxLife) * static_cast<f32>(record->ownerLifeGain) / 100.0f;
    if (!(launcher->m_kindFlags & kCharaKindPlayer)) gain *= 0.5f;
    if (!IsDefeated(*launcher)) launcher->SetLife(launcher->m_stats.life + static_cast<i32>(gain));
  }
  if (record->statusKind != 65535) launcher->m_status.StartFromShot(launcher, *record);
  if (launcher->m_stateB & kCharaStateBForcedEnd) flags |= kProjectileLaunchedInForcedEnd;
  if (record->Has(shot_bits::kSpecialCamera) && !(g_BattleGlobals.flags & eBF_TWO_PLAYERS))
    StartSpecialShotCamera(launcher);

  // The marks, feedback and slow motion below apply to player and world characters, or when the
  // record or the launcher's display flags ask for them.
  const bool presents = (launcher->m_kindFlags & (kCharaKindPlayer | kCharaKindWorld)) || record->Has(33) ||
                        (launcher->m_hits.hitDisplayFlags & (kHitDisplayUnknownBit12 | kHitDisplayUnknownBit3));
  if (presents) {
    if (record->Has(39)) launcher->m_hits.hitDisplayFlags |= kHitDisplayShotMarked;
    constexpr u64 kWindowPresentation = (u64{1} << 12) | (u64{1} << 36);
    // Both bits must be set; one alone does nothing.
    if ((record->WindowFlags() & kWindowPresentation) == kWindowPresentation) {
      if (launcher->m_hits.hitDisplayFlags & kHitDisplayUnknownBit8) {
        launcher->m_shot.presentationKind = 3;
        launcher->m_shot.presentationValueA = launcher->m_shot.presentationValueB = 16.0f;
        // The bit is used up here, so the next such shot takes the other branch unless it is set
        // again.
        launcher->m_hits.hitDisplayFlags &= ~kHitDisplayUnknownBit8;
      } else {
        launcher->m_shot.presentationKind = 2;
        launcher->m_shot.presentationValueA = 5.0f;
        launcher->m_shot.presentationValueB = 4.0f;
      }
      launcher->m_hits.hitFeedbackKind = 6;
    }
    // Starts only when time is not already slowed, so a second shot can't change a running factor.
    // The record's speed acts as a percentage: 30 gives a factor of 0.3. It lasts at least as long
    // as this shot's lifetime.
    if (!(g_BattleGlobals.flags & eBF_TWO_PLAYERS) && record->Has(shot_bits::kSlowMotion) && g_pBattleWorld &&
        g_pBattleWorld->m_slowMotionFactor > kNearOne) {
      g_pBattleWorld->m_slowMotionFactor = record->speed * 0.01f;
      g_pBattleWorld->m_slowMotionSeconds = std::max(g_pBattleWorld->m_slowMotionSeconds, lifetime);
    }
  }
}

void CProjectile::StartLaunchShake(const ShotParam& record, CCharacter* launcher) {
  if (!launcher || (launcher->m_hits.hitDisplayFlags & kHitDisplayNoLaunchShake)) return;
  // Finds the lowest shake bit that is set. If several are set the lowest wins, which is the one
  // with the largest amplitude.
  u32 bit = shot_bits::kShakeFirst;
  while (bit <= shot_bits::kShakeLast && !record.Has(bit)) ++bit;
  if (bit > shot_bits::kShakeLast) return;
  static constexpr f32 kAmplitudes[4] = {48.0f, 24.0f, 12.0f, 3.0f};
  const f32 amplitude = kAmplitudes[bit - shot_bits::kShakeFirst];
  // The last and weakest shake is also shorter, 12 frames against 15, and has its own kind.
  const f32 frames = bit == shot_bits::kShakeLast ? 12.0f : 15.0f;
  const u32 kind = bit == shot_bits::kShakeLast ? 2u : 3u;
  // Set before the camera checks, so a player launcher gets the feedback even when no view shakes.
  if (launcher->m_kindFlags & kCharaKindPlayer) {
    if (bit == 40 || bit == 41) launcher->m_hits.hitFeedbackKind = 7;
    if (bit == 42) launcher->m_hits.hitFeedbackKind = 6;
  }
  IBattleWorldPlayers* cameras = g_BattleWorldServices.players;
  if (!cameras) return;
  // Only the owner's own player feels it, scaled by how near its camera is.
  const u32 ownerSlot = launcher->m_playerSlot >= 0 && launcher->m_playerSlot < 2 ? static_cast<u32>(launcher->m_playerSlot) : 2u;
  const u32 players = g_pBattleWorld ? g_pBattleWorld->PlayerCount() : 1u;
  for (u32 p = 0; p < players; ++p) {
    if ((g_BattleGlobals.flags & eBF_ONLINE) && p != g_BattleGlobals.localPlayer) continue;
    // An owner outside slots 0 and 1 was given slot 2, which matches neither player, so its shots
    // shake no view.
    if (p != ownerSlot) continue;
    // The factor scales the strength: an amplitude of 24 at 0.5 shakes by 12, and 0 or less sends
    // no request.
    const f32 f = PlayerDistanceFactor(p);
    if (f > 0.0f) cameras->RequestViewShake(p, kind, frames, amplitude * f, 64);
  }
}

// Id 65535 turns into -1 in the cast and back into 65535 in the called function, so it still means
// no effect.
void CProjectile::StartShotEffect(u16 id, const CCharacter* launcher) {
  PlayProjectileEffect(this, &attachment, static_cast<i16>(id), launcher, shot ? shot->flagsC : 0u);
}

// Without a record the flags are 0, so the effect ends without the timed fade.
void CProjectile::StopEffect() { StopProjectileEffect(this, shot ? shot->flagsC : 0u); }

// Gives the tag to the launcher and to the characters directly tied to it: rider, mount, linked
// figures, and its own owner if it is of the matching kind. It goes one step only and doesn't pass
// on to their riders or figures.
void CProjectile::SpreadAttackTag(const ShotParam& record, CCharacter* launcher) {
  if (!launcher) return;
  const u16 tag = record.attackTag;
  launcher->m_shot.attackTag = tag;
  if (launcher->m_shot.rider) launcher->m_shot.rider->m_shot.attackTag = tag;
  if (launcher->m_shot.mount) launcher->m_shot.mount->m_shot.attackTag = tag;
  for (auto& figures : launcher->m_linkedFigures)
    for (CCharacter* figure : figures)
      if (figure) figure->m_shot.attackTag = tag;
  if ((launcher->m_kindFlags & kCharaKindNoGroundStep) && launcher->m_link.owner) {
    launcher->m_link.owner->m_shot.attackTag = tag;
  }
  // Characters fighting with the launcher's action tables share its tag.
  if (!g_pUnitManager) return;
  // Walks the whole active list, because the launcher holds no list of those who borrow its
  // tables; each borrower points back at it.
  for (CCharacter* c = g_pUnitManager->GetActiveHead(); c; c = c->m_poolNext) {
    if ((c->m_stateA & kCharaStateABorrowedTables) && c->m_shot.actionTableOwner == launcher) c->m_shot.attackTag = tag;
  }
}

// Takes the projectile out of its owner's list, launches the follow-up if there is one, passes on
// or stops the effect, and gives the projectile back to the pool. The release must stay last,
// since the earlier steps still read the shot, transform and tag. Without an owner there is no
// follow-up.
void CProjectile::Expire(CCharacter* vo, u32 /*hitFlag*/) {
  ReleasePropModel();
  // Out of the character's list; its ends follow so they never point at a
  // projectile back in the pool.
  if (listPrev) listPrev->listNext = listNext;
  if (listNext) listNext->listPrev = listPrev;
  if (vo) {
    if (vo->m_projectiles.first == this) vo->m_projectiles.first = listNext;
    if (vo->m_projectiles.last == this) vo->m_projectiles.last = listPrev;
  }
  listPrev = listNext = nullptr;
  DropExternalHitList();
  const bool inBattle = vo && (vo->m_stats.flags & kCharaStatsInBattle);
  // A later shot may have taken the slot since, so it is cleared only if it still points here.
  if (inBattle && shot && shot->Has(shot_bits::kKeepInSlot) && vo->m_shot.shotSlot == this) {
    vo->m_shot.shotSlot = nullptr;
  }

  bool passedEffect = false;
  // Id 65535 means no follow-up. With the on-hit bit set, a projectile that ran out without
  // hitting launches none.
  const bool wantsFollowUp = shot && shot->followUpShotId != 65535 &&
                             !(shot->Has(shot_bits::kFollowUpOnHitOnly) && !(flags & kProjectileHasHit));
  IBattleWorldTables* tables = g_BattleWorldServices.tables;
  const ShotParam* follow = wantsFollowUp && inBattle && tables ? tables->Shot(shot->followUpShotId) : nullptr;
  if (follow) {
    S_FLOAT_MATRIX44 turn = orgl::kIdentityMatrix;
    Mat44RotateY(&turn, &turn, follow->yaw);
    if (follow->pitch != 0.0f) Mat44RotateZ(&turn, &turn, follow->pitch);
    if (follow->roll != 0.0f) Mat44RotateX(&turn, &turn, follow->roll);
    S_FLOAT_MATRIX44 frame;
    CProjectile* last = nullptr;
    // With bit 4 the follow-up keeps this projectile's frame and direction; the turn reaches it
    // through the frame. Otherwise a level frame is built from the way the projectile was moving.
    if (follow->Has(4)) {
      Mat44Multiply(&frame, &turn, &transform);
      last = SpawnProjectiles(vo, follow, endPosition, direction, frame, tagWord, -1.0f);
    } else {
      S_FLOAT_VECTOR4 forward{velocity.x, 0.0f, velocity.z, 0.0f};
      // Below a level speed of about 0.0035 the heading can't be trusted to the velocity, so the
      // stored direction is used. If that is vertical as well, the z axis stands in, which avoids
      // a division by zero.
      if (forward.x * forward.x + forward.z * forward.z < 1.1920929e-5f) forward = {direction.x, 0.0f, direction.z, 0.0f};
      const f32 length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
      forward = length > 0.0f ? S_FLOAT_VECTOR4{forward.x / length, 0.0f, forward.z / length, 0.0f}
                              : S_FLOAT_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f};
      const S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
      S_FLOAT_VECTOR4 side;
      Vec3Cross(&side, &up, &forward);
      side.w = 0.0f;
      S_FLOAT_MATRIX44 base = orgl::kIdentityMatrix;
      // Forward goes in row 0 because the random pattern of SpawnProjectiles aims along row 0 of
      // the frame it gets.
      SetRow(&base, 0, forward);
      SetRow(&base, 1, up);
      SetRow(&base, 2, side);
      SetRow(&base, 3, endPosition);
      Mat44Multiply(&frame, &turn, &base);
      // Row 0 is read after the turn has been applied, so the launch direction includes the
      // follow-up's angles.
      last = SpawnProjectiles(vo, follow, endPosition, Row(frame, 0), frame, tagWord, -1.0f);
    }
    if (last) {
      // Applies to the last projectile of the volley only, the one SpawnProjectiles returns.
      last->SetOwner(owner);
      last->InheritOwnerValues();
      if (flags & kProjectileCarriesTag) {
        last->flags |= kProjectileCarriesTag;
        last->tagWord = tagWord;
      }
      // A single follow-up carries the effect on.
      const bool alive = effect.serial != 0;
      // One running effect can follow one projectile, so the follow-up must be a single shot. It
      // must also have started no effect of its own, as its handle would be overwritten.
      if (shot->Has(shot_bits::kPassEffect) && follow->volleyCount == 1 && alive && last->effect.serial == 0) {
        // The effect follows the follow-up's own attachment: this one's goes
        // back to the pool with it and may be re-pointed by the next launch.
        last->effect = effect;
        AttachEffect(CEffectManager::Get(), last->effect, 0, &last->attachment);
        // Cleared so that two projectiles don't hold the same handle and this one can't stop the
        // effect later.
        effect = kInvalidEffectHandle;
        passedEffect = true;
      }
    }
  }
  // Must run before the release, while the shot's flags can still tell whether to fade.
  if (!passedEffect) StopEffect();
  if (g_pProjectileManager) g_pProjectileManager->Release(this, true);
}

namespace {

constexpr u64 kStatsSummonDone = u64{1} << 24;  // the gauge-2 stock's figure was called
constexpr f32 kSummonLift = 10000.0f;           // out of sight until its entry action places it
constexpr u16 kSummonEntryAction = 1110;

// A gauge-2 stock calls a copy of the force's leader in, kept far above the
// field until its entry action; its camera shows the entry. Null when the
// spawn fails.
CCharacter* SummonStockFigure(CCharacter* leader) {
  CCharacter* figure = SpawnLiftedLeaderCopy(leader, kSummonLift);
  if (!figure) return nullptr;
  figure->m_facing = {-1.0f, 0.0f, 0.0f, 0.0f};
  // Released once the leader leaves the gauge-2 mode.
  figure->m_requestedActionId = static_cast<u16>(kSummonEntryAction + figure->m_spawnParams.model.actionByte);
  return figure;
}

}  // namespace

// Starts the camera for a special shot, and in the gauge mode may first call in a copy of the
// force's leader for it to show. It needs a player launcher whose command carries a player bit,
// and does nothing while either action camera is running.
void CProjectile::StartSpecialShotCamera(CCharacter* launcher) {
  IAiCommandRecords* records = g_BattleWorldServices.aiRecords;
  IAiCommandTargets* targets = g_BattleWorldServices.aiTargets;
  CAiCommand* command = launcher->m_stats.aiCommand;
  if (!(launcher->m_kindFlags & kCharaKindPlayer) || !command || !records) return;
  const u32 playerBits = static_cast<u32>(records->PlayerBits(command) & kAiPlayerFlags);
  if (!playerBits || !g_BattleWorldServices.setPieces) return;
  IBattleSetPieceHost& host = *g_BattleWorldServices.setPieces;
  if (host.IsActionCameraRunning(0) || host.IsActionCameraRunning(1)) return;
  // If both player bits are set, player 0 is chosen.
  const u32 player = (playerBits & eACF_PLAYER1) ? 0u : 1u;
  const i32 force = launcher->m_stats.forceIndex;
  const bool gaugeMode = (launcher->m_stats.flags & kCharaStatsLevelled) != 0;
  const u32 used = launcher->m_execution.gauge2Used;
  const u32 counter = launcher->m_hits.gauge2Counter;
  if (gaugeMode && counter != used) {
    // Set before the checks below, so it stays set even when no figure comes in.
    launcher->m_stats.flags |= kStatsSummonDone;
    const CCharacter* stocksOf = volumeOwner ? volumeOwner : launcher;
    // Leaves the whole function, so neither camera starts in this case.
    if (counter == stocksOf->m_hits.gauge2Stocks) return;
    CCharacter* leader = targets ? targets->ForceLeader(static_cast<u32>(force)) : nullptr;
    if (!leader) return;
    if (CCharacter* figure = SummonStockFigure(leader)) host.StartShotCamera(0, figure, force, player, 3);
  } else {
    host.StartShotCamera(0, launcher, force, player, 0);
  }
  // The second camera shows the launcher outside the gauge mode if the game mode is not the
  // default, or in the gauge mode when the two counts are equal. It never joins a summoned
  // figure's camera, since that branch needs the counts to differ.
  if ((!gaugeMode && !IsDefaultGameMode()) || (gaugeMode && counter == used))
    host.StartShotCamera(1, launcher, force, player, 0);
}
