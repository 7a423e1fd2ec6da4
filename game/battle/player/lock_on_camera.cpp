/*
 * Places a battle camera's eye and look-at point each frame so that the player's character is
 * framed with a target character or a fixed point. The Start functions load a mode's preset and
 * parameters and take the first view from the caller's shot. ApplyStick then adds stick offsets,
 * and Update, called after it, advances the timer, runs the framing steps and hands the result to
 * the engine camera. Those steps share m_zoom, m_trackedPoint and m_params, so their order in
 * UpdateFraming matters. Mode 5 bypasses them and holds a stored view. The inherited target is the
 * look-at point, while m_target is the character.
 */
#include "game/battle/player/lock_on_camera.h"

#include <cassert>

#include "engine/core/utility.h"
#include "game/battle/character.h"
#include "game/battle/player/game_camera_internal.h"
#include "game/battle/state/battle_state.h"
#include "game/stage/stage.h"

using game_camera::Clamp;
using game_camera::Degrees;
using game_camera::Distance3;
using game_camera::Wrap;
using orgl::S_FLOAT_VECTOR4;

namespace {

// Ground distance between the pair at which UpdateZoom reaches its full value of 1.
constexpr f32 kFarZoomDistance = 3000.0f;
// Half size of the box for the tracked point. Its horizontal sides are scaled by m_zoom, its
// vertical one is not.
constexpr f32 kTrackBox = 128.0f;
constexpr f32 kMinEyeReach = 800.0f;  // eye distance plus target-point distance at least this
constexpr f32 kHeightBiasLimit = 0.2617994f;  // 15 degrees
constexpr f32 kStickYawLimit = 0.5235988f;    // 30 degrees at full zoom
constexpr f32 kStickPitchLimit = 0.08726646f;  // 5 degrees at full zoom
constexpr f32 kYawSettled = 0.008726646f;      // a pending yaw request ends within half a degree
constexpr f32 kFarPairSquared = 1048576.0f;    // 1024 squared
constexpr f32 kShotClearance = 4.0f;
// Compared with height difference over straight distance, which is a sine, so 0.75 means about
// 48.6 degrees.
constexpr f32 kMaxShotSlope = 0.75f;

constexpr CLockOnCamera::SParams kDefaultParams{32.0f, 24.0f, 32.0f, Degrees(-5.0f), Degrees(45.0f), 10.0f,
                                                0.25f, 8.0f,  5.0f,  0.25f,          4.0f,           0.25f};

// Ground-plane distance.
f32 HorizontalDistance(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// An angle in [0, pi) from one step of the shared generator.
f32 DrawShotAngle() {
  // The modulo limits the draw to 0..65534 and 1.5258789e-5 is 1/65536, so the factor stays below
  // 1 and pi itself is not reached.
  return static_cast<f32>((StepSharedRandom() >> 16) % 65535u) * 1.5258789e-5f * game_camera::kPi;
}

}  // namespace

// The presets hold no usable values until LoadCharacterPresets runs, which happens in Init or
// SetPlayer with a non-null character. A framing shot has to wait for that.
CLockOnCamera::CLockOnCamera()
    : m_current(game_camera::UnsetAngles()), m_targetAngles(game_camera::UnsetAngles()), m_previousTarget(game_camera::UnsetAngles()),
      m_params(kDefaultParams) {
  for (SCameraAngles& preset : m_presets) preset = game_camera::UnsetAngles();
  for (SParams& params : m_modeParams) params = kDefaultParams;
}

const SCameraAngles& CLockOnCamera::GetPreset(u32 mode) const {
  assert(mode < kModeCount);
  return m_presets[mode];
}

const CLockOnCamera::SParams& CLockOnCamera::GetModeParams(u32 mode) const {
  assert(mode < kModeCount);
  return m_modeParams[mode];
}

// Starts with a level view along +z, which is yaw 0. A null player is accepted and leaves the
// presets as they were.
void CLockOnCamera::Init(const CCharacter* player, f32 aspect) {
  SetStoredAspect(aspect);
  m_mode = 0;
  m_flags = 0;
  SetUp({0.0f, 1.0f, 0.0f, 0.0f});
  m_player = player;
  m_target = nullptr;
  m_jointSlot = 0;
  m_stickPitch = m_stickYaw = m_heightPitchBias = 0.0f;
  m_zoom = 1.0f;
  SetEye({0.0f, 0.0f, 0.0f, 1.0f});
  SetTarget({0.0f, 0.0f, 10.0f, 1.0f});
  if (player) LoadCharacterPresets(*player);
}

// Null does not clear m_player; it only asks for the target's release. The pointer is kept without
// ownership, so the character has to outlive its use here.
void CLockOnCamera::SetPlayer(const CCharacter* player) {
  if (!player) {
    ReleaseTarget();
    return;
  }
  m_player = player;
  LoadCharacterPresets(*player);
}

// Fills presets 0-4 and the parameters of all six modes, but not m_params. A running shot
// therefore picks up the new preset distance, pitch and two zoom-scaled stiffnesses on its next
// framing step, and the other parameters only at the next StartShot.
void CLockOnCamera::LoadCharacterPresets(const CCharacter& player) {
  const f32 size = static_cast<f32>(player.m_modelSize);
  const f32 lift = 0.125f * player.m_height;
  const f32 n = kNotSet;
  // yaw, distance, pitch, sideways, height, depth, roll, extra, field of view
  m_presets[0] = {0.0f, size, Degrees(13.0f), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, n};
  m_presets[1] = {0.0f, 1.15f * size, Degrees(8.0f), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, n};
  m_presets[2] = {0.0f, size, Degrees(13.0f), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, n};
  m_presets[3] = {0.0f, size, Degrees(10.0f), 0.0f, lift, 0.0f, 0.0f, 0.0f, n};
  m_presets[4] = {0.0f, 1200.0f, Degrees(10.0f), 0.0f, lift, 0.0f, 0.0f, 0.0f, n};

  m_modeParams[0] = {32.0f, 24.0f, 96.0f, Degrees(-15.0f), Degrees(30.0f), 12.0f,
                     0.25f, 16.0f, 5.0f,  0.25f,           16.0f,          0.25f};
  m_modeParams[1] = m_modeParams[0];
  m_modeParams[1].pitchMax = Degrees(20.0f);
  m_modeParams[2] = {32.0f, 24.0f, 96.0f, Degrees(-15.0f), Degrees(30.0f), 12.0f,
                     0.25f, 28.0f, 10.0f, 0.5f,            28.0f,          0.5f};
  m_modeParams[3] = {8.0f,   8.0f, 8.0f, Degrees(-45.0f), Degrees(45.0f), 4.0f,
                     0.125f, 5.0f, 2.5f, 0.125f,          2.0f,           0.125f};
  m_modeParams[4] = m_modeParams[3];
  m_modeParams[5] = kDefaultParams;
}

// Slot -1 turns off the joint height in TrackTargetPoint, and the nudges are zeroed so that the
// next target starts without them.
void CLockOnCamera::ReleaseTarget() {
  if (m_flags & kFlagTimed) return;
  m_jointSlot = -1;
  m_flags &= static_cast<u8>(~(kFlagTimed | kFlagBattleTime));
  m_target = nullptr;
  m_stickPitch = m_stickYaw = m_heightPitchBias = 0.0f;
  m_zoom = 1.0f;
}

// Unlike ReleaseTarget this also ends a timed shot, and it keeps the stick offsets, height bias
// and zoom.
void CLockOnCamera::ClearTarget() {
  m_target = nullptr;
  m_elapsed = m_duration = 0.0f;
  m_flags &= static_cast<u8>(~(kFlagTimed | kFlagBattleTime));
}

// A target without a controller passes, while one with a controller needs a nonzero stateWord. The
// call is not a pure test: a failure drops m_target, so later calls fail until a new target is
// set.
bool CLockOnCamera::IsTargetValid() {
  if (m_mode >= 3) return true;
  if (m_target && m_target->IsPresent() && !m_target->IsVisualFlagSet() &&
      (!m_target->m_controller || m_target->m_controller->stateWord != 0))
    return true;
  m_target = nullptr;
  return false;
}

// The stick wins: a request made after ApplyStick registered movement, and before Update clears
// that flag, is ignored.
void CLockOnCamera::RequestYawTarget() {
  if (!(m_flags & kFlagStickMoved)) m_flags |= kFlagYawRequest;
}

void CLockOnCamera::SetYawTarget(f32 yaw, bool immediate) {
  const f32 y = Wrap(yaw);
  f32 goal;
  if (immediate) {
    m_current.yaw = goal = y;
  } else {
    // Example: from 3.0 to -3.0 the wrapped difference is about 0.283, so the goal becomes 3.283
    // instead of a turn of 6 radians backwards.
    m_current.yaw = Wrap(m_current.yaw);
    // May leave (-pi, pi]: the smoothing then takes the shorter way round.
    goal = m_current.yaw + Wrap(y - m_current.yaw);
  }
  m_targetAngles.yaw = m_previousTarget.yaw = goal;
}

// The exact float comparison works because the marker is copied and not computed. A field added to
// SCameraAngles has to be listed here to be overridable.
void CLockOnCamera::ApplyOverrides(const SCameraAngles& set) {
  f32 SCameraAngles::*const fields[] = {&SCameraAngles::yaw,     &SCameraAngles::distance, &SCameraAngles::pitch,
                                              &SCameraAngles::offsetX, &SCameraAngles::offsetY,  &SCameraAngles::offsetZ,
                                              &SCameraAngles::roll,    &SCameraAngles::extra,    &SCameraAngles::fieldOfView};
  for (f32 SCameraAngles::*field : fields)
    if (set.*field != kNotSet) m_current.*field = set.*field;
}

// ---- Starting ------------------------------------------------------------------------

void CLockOnCamera::StartShot(const SCameraAngles& set, const SShot& shot, u32 mode, bool immediate) {
  // The values from set go only into m_current, while the goals come from the preset, so
  // overridden offsets and roll drift back to the preset during framing. Yaw, pitch and distance
  // are then replaced by those of the shot's own eye and look-at point.
  assert(mode < kModeCount);
  m_mode = mode;
  m_current = m_presets[mode];
  ApplyOverrides(set);
  // Clears every flag, which is why the timed variants set theirs only after this function
  // returns.
  m_flags = 0;
  SetEye(shot.eye);
  SetTarget(shot.target);
  SetRoll(shot.roll);
  spare = shot.extra;
  SetFieldOfView(shot.fieldOfView);
  SetClipRange(shot.nearZ, shot.farZ);
  m_targetAngles = m_previousTarget = m_presets[mode];
  m_params = m_modeParams[mode];
  if (immediate) ApplyOverrides(m_targetAngles);

  const S_FLOAT_VECTOR4 delta{target.x - eye.x, 0.0f, target.z - eye.z, 0.0f};
  const S_FLOAT_VECTOR4 behind{0.0f, 0.0f, -1.0f, 0.0f};
  S_FLOAT_VECTOR4 f;
  NormalizeHorizontal(&f, &delta, &behind);
  m_current.yaw = game_camera::YawOf(f.x, f.z);
  const f32 length = Distance3(eye, target);
  // Eye on target: level rather than asin of 0 / 0.
  const f32 rise = length > game_camera::kEpsilon ? (target.y - eye.y) / length : 0.0f;
  // Example: eye (0, 300, -400) looking at the origin has length 500 and rise -0.6, so the pitch
  // is asin(0.6), about 0.64 and downwards. The clamp keeps rounding from pushing asin outside its
  // domain.
  m_current.pitch = std::asin(-Clamp(rise, -1.0f, 1.0f));
  m_current.distance = length;
}

void CLockOnCamera::Start(const CCharacter* target, const SCameraAngles& set, const SShot& shot, u32 mode,
                          i32 jointSlot, bool immediate) {
  m_target = target;
  // Jumps straight to the new target, so the view does not trail over from the former one. A null
  // target leaves the old point in place.
  if (target) m_trackedPoint = target->m_position;
  m_jointSlot = jointSlot;
  StartShot(set, shot, mode, immediate);
  m_flags &= static_cast<u8>(~kFlagTimed);
}

void CLockOnCamera::StartTimed(const CCharacter* target, const SCameraAngles& set, const SShot& shot, u32 mode,
                               f32 duration, bool battleTime, i32 jointSlot, bool immediate) {
  // Repeating the same call does not restart the timer: at 1.5 of 2.0 it still has 0.5 to go. The
  // comparison has to come before the members are overwritten.
  if (target != m_target || duration != m_duration) m_elapsed = 0.0f;
  m_target = target;
  m_duration = duration;
  if (target) m_trackedPoint = target->m_position;
  m_jointSlot = jointSlot;
  StartShot(set, shot, mode, immediate);
  m_flags |= kFlagTimed;
  if (battleTime) m_flags |= kFlagBattleTime;
}

void CLockOnCamera::StartOnPoint(const S_FLOAT_VECTOR4& point, const SCameraAngles& set, const SShot& shot, u32 mode,
                                 bool immediate) {
  // With m_target null, modes 0-2 would fail IsTargetValid and Update would stop moving the view.
  assert(mode == 3 || mode == 4);
  m_target = nullptr;
  m_trackedPoint = {point.x, point.y, point.z, 1.0f};
  m_jointSlot = -1;
  StartShot(set, shot, mode, immediate);
  m_flags &= static_cast<u8>(~kFlagTimed);
}

void CLockOnCamera::StartTimedOnPoint(const S_FLOAT_VECTOR4& point, const SCameraAngles& set, const SShot& shot,
                                      u32 mode, f32 duration, bool battleTime, bool immediate) {
  assert(mode == 3 || mode == 4);
  // Checking for a null m_target tells a repeated point shot from a character shot whose tracked
  // point happens to have the same coordinates.
  const bool same = !m_target && point.x == m_trackedPoint.x && point.y == m_trackedPoint.y &&
                    point.z == m_trackedPoint.z && duration == m_duration;
  if (!same) m_elapsed = 0.0f;
  m_target = nullptr;
  m_duration = duration;
  m_trackedPoint = {point.x, point.y, point.z, 1.0f};
  m_jointSlot = -1;
  StartShot(set, shot, mode, immediate);
  m_flags |= kFlagTimed;
  if (battleTime) m_flags |= kFlagBattleTime;
}

S_FLOAT_VECTOR4 CLockOnCamera::ComputeCircleEye(const S_FLOAT_VECTOR4& player, const S_FLOAT_VECTOR4& other,
                                                const S_FLOAT_VECTOR4& hint, f32 extra) const {
  const S_FLOAT_VECTOR4 ba{player.x - other.x, 0.0f, player.z - other.z, 0.0f};
  // The two points must differ on the ground plane, since length 0 would make c zero divided by
  // zero. StartDramaticShot ensures it through its length and slope tests.
  const f32 length = HorizontalDistance(player, other);
  const S_FLOAT_VECTOR4 x_axis{1.0f, 0.0f, 0.0f, 0.0f};
  S_FLOAT_VECTOR4 f;
  NormalizeHorizontal(&f, &ba, &x_axis);
  const S_FLOAT_VECTOR4 mid{(player.x + other.x) * 0.5f, 0.0f, (player.z + other.z) * 0.5f, 1.0f};
  // The circle on which the pair spans the view's width.
  const f32 theta = std::atan(aspect);
  const f32 radius = (length * 0.5f) / std::sin(theta);
  // Circumscribed circle of the triangle with the pair as base and two sides of length radius. By
  // the inscribed angle rule, points on the eye's arc see the pair under the same angle, twice
  // theta.
  const f32 c = radius * radius * length /
                std::sqrt((2.0f * radius - length) * (2.0f * radius + length) * length * length);
  // A hint straight above the midpoint looks across the pair.
  const S_FLOAT_VECTOR4 toHint{hint.x - mid.x, 0.0f, hint.z - mid.z, 0.0f};
  const S_FLOAT_VECTOR4 across{f.z, 0.0f, -f.x, 0.0f};
  S_FLOAT_VECTOR4 h;
  NormalizeHorizontal(&h, &toHint, &across);
  // q is the sine of the angle between the hint's direction and the pair's line; g is the signed
  // offset of the circle's centre from the midpoint.
  const f32 q = std::fabs(h.z * f.x - h.x * f.z);
  const f32 g = std::cos(theta) * radius - c;
  const f32 e = g * std::sqrt(std::max(1.0f - q * q, 0.0f));
  // Distance from the midpoint along h to the circle. With aspect 16/9 and a pair 160 apart,
  // radius is 91.8, c 93.6 and g -48.6. A hint square to the pair (q 1) gives k 45, and one along
  // it (q 0) gives 80, a character's own spot, before extra is added.
  const f32 k = std::sqrt(std::max(c * c - e * e, 0.0f)) + g * q + extra;
  return {mid.x + k * h.x, 0.0f, mid.z + k * h.z, 1.0f};
}

u32 CLockOnCamera::StartDramaticShot(const S_FLOAT_VECTOR4* otherPoint, const SShot& shot, f32 duration, f32 reach) {
  if (!m_player || !otherPoint) return 0;
  const S_FLOAT_VECTOR4& player = m_player->m_position;
  const S_FLOAT_VECTOR4& other = *otherPoint;
  SetRoll(shot.roll);
  spare = shot.extra;
  SetFieldOfView(shot.fieldOfView);
  SetClipRange(shot.nearZ, shot.farZ);
  S_FLOAT_VECTOR4 mid{(other.x + player.x) * 0.5f, (other.y + player.y) * 0.5f, (other.z + player.z) * 0.5f, 1.0f};
  m_shotTarget = mid;
  const S_FLOAT_VECTOR4 d{player.x - other.x, player.y - other.y, player.z - other.z, 0.0f};
  const f32 length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length < game_camera::kEpsilon) return 0;
  // Besides refusing steep pairs, this guarantees the horizontal separation that ComputeCircleEye
  // divides by.
  if (std::fabs(d.y / length) > kMaxShotSlope) return 0;

  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  S_FLOAT_VECTOR4 shotEye;
  f32 top;
  // From 1024 units on, the hint lies on the pair's line beyond the player, so the eye ends up
  // behind the player by reach. With the player at x 2000, the other at x 0 and reach 300, it
  // stands at x 2300.
  if (length * length >= kFarPairSquared) {
    shotEye = ComputeCircleEye(player, other, {player.x + d.x, player.y + d.y, player.z + d.z, 1.0f}, reach);
    top = player.y + 128.0f;
  } else {
    if (!stage) {
      shotEye = ComputeCircleEye(player, other, shot.eye, reach);
    } else {
      // Turns the pair's direction about the midpoint by a and uses the result as the hint.
      auto fromAngle = [&](f32 a) {
        f32 x = d.x, z = d.z;
        game_camera::TurnHorizontal(&x, &z, a);
        return ComputeCircleEye(player, other, {mid.x + x, mid.y, mid.z + z, 1.0f}, reach);
      };
      shotEye = fromAngle(DrawShotAngle());
      // Ground higher than the player at the eye's spot rejects the angle. A second draw tries the
      // opposite turning direction, then the caller's eye serves as the hint. The shared generator
      // thus advances once or twice here.
      if (GetGroundHeight(stage, shotEye) > player.y) {
        shotEye = fromAngle(-DrawShotAngle());
        if (GetGroundHeight(stage, shotEye) > player.y) shotEye = ComputeCircleEye(player, other, shot.eye, reach);
      }
    }
    // When the player is the lower of the two or level, eye and aim both take the player's height,
    // which gives a level shot.
    if (player.y <= mid.y) {
      mid.y = m_shotTarget.y = player.y;
      top = player.y;
    } else {
      top = player.y + 32.0f;
    }
  }
  // ComputeCircleEye returns y 0, so the height has to be filled in before the collision query.
  shotEye.y = top;

  S_FLOAT_VECTOR4 hit, normal;
  if (QueryStageCollision(stage, &hit, &normal, shotEye, mid, kShotClearance)) {
    // Mirrors the eye through the midpoint to try the other side: with mid.x 100, an eye at x 350
    // moves to -150. A second hit gives up.
    shotEye.x = 2.0f * mid.x - shotEye.x;
    shotEye.z = 2.0f * mid.z - shotEye.z;
    if (QueryStageCollision(stage, &hit, &normal, shotEye, mid, kShotClearance)) return 0;
  }
  // The midpoint test also limits the pair: with reach 200, a level pair more than 1200 apart is
  // refused.
  if (Distance3(player, shotEye) > 3.0f * reach || Distance3(player, mid) > 3.0f * reach) return 0;

  // The mode, timer and target change only from here on, after the last test that can refuse the
  // shot.
  m_mode = kModeDramatic;
  m_duration = duration;
  m_elapsed = 0.0f;
  m_flags |= kFlagTimed;
  m_target = nullptr;
  m_shotEye = shotEye;
  m_shotTarget = mid;
  SetEye(shotEye);
  SetTarget(mid);
  SetupEngineCamera();
  // The qualification matters: a plain Update(true, true) would convert to this class's
  // Update(u32, f32) and run a frame with dt 1.
  CSceneCamera::Update(true, true);
  return 1;
}

// ---- Frame ------------------------------------------------------------------------------

void CLockOnCamera::ApplyStick(u32 player, f32 dt) {
  const orgl::S_FLOAT_VECTOR2 stick = game_camera::ReadStick(player);
  // Closer pairs are zoomed in further and may be nudged further.
  const f32 reachScale = 2.0f - std::min(2.0f * m_zoom, 1.0f);
  if (const f32 r = game_camera::StickResponse(stick.x); r != 0.0f) {
    // The scale is 1 from zoom 0.5 upwards and grows below that: zoom 0.25 gives 1.5, so the yaw
    // limit becomes 45 degrees instead of 30.
    const f32 limit = reachScale * kStickYawLimit;
    m_stickYaw = Clamp(m_stickYaw + r * game_camera::kPi * dt, -limit, limit);
    // Holds off the recentring in UpdateFraming for this frame and cancels a pending yaw request.
    // Update clears it, so ApplyStick has to run first.
    m_flags |= kFlagStickMoved;
  }
  if (const f32 r = game_camera::StickResponse(stick.y); r != 0.0f) {
    const f32 limit = reachScale * kStickPitchLimit;
    m_stickPitch = Clamp(m_stickPitch + r * 1.5707964f * dt, -limit, limit);
    m_flags |= kFlagStickMoved;
  }
}

void CLockOnCamera::Update(u32 /*player*/, f32 dt) {
  f32 t = dt;
  if (m_flags & kFlagTimed) {
    if ((m_flags & kFlagBattleTime) && g_pBattleWorld) {
      const f32 factor = g_pBattleWorld->m_slowMotionFactor;
      // Divides the slowdown out again: dt 0.004 at factor 0.25 counts as 0.016. The lower bound
      // also prevents a division by zero. The result drives the framing as well as the timer.
      if (factor > 0.0f && factor < 1.0f) t = dt / factor;
    }
    m_elapsed += t;
  }
  // The view then stays where it was, although the timer above has already advanced.
  if (!IsTargetValid()) return;
  if (m_mode < kModeDramatic) {
    UpdateFraming(t);
  } else {
    SetTarget(m_shotTarget);
    SetEye(m_shotEye);
  }
  SetupEngineCamera();
  // Stick movement cancels the request outright. Otherwise it ends once the yaw has arrived, with
  // Wrap needed because the goal may lie beyond pi while the current yaw is wrapped.
  if (m_flags & kFlagStickMoved) m_flags &= static_cast<u8>(~(kFlagYawRequest | kFlagStickMoved));
  if ((m_flags & kFlagYawRequest) && std::fabs(Wrap(m_targetAngles.yaw - m_current.yaw)) < kYawSettled)
    m_flags &= static_cast<u8>(~kFlagYawRequest);
}

void CLockOnCamera::SetupEngineCamera() {
  orgl::CCamera::Setup(eye, target, up, roll, fieldOfView, nearZ, farZ, aspect);
  viewDirty = projectionDirty = 1;
}

void CLockOnCamera::UpdateFraming(f32 dt) {
  // Has to come first: it sets the m_zoom used for the box below and the stiffnesses that the
  // later steps read from m_params.
  UpdateZoom();
  TrackTargetPoint({kTrackBox * m_zoom, kTrackBox, kTrackBox * m_zoom, 0.0f});
  UpdateHeightPitch(dt);

  const SParams& k = m_params;
  // Eases one field of m_current towards its goal; k refers to m_params, so the stiffness scaled
  // in this frame applies.
  auto shape = [&](f32 SCameraAngles::*field) {
    m_current.*field = DampTowards(m_current.*field, m_targetAngles.*field, m_previousTarget.*field, dt,
                                   k.shapeStiffness, k.shapeDamping, 0.0f);
  };
  // The field of view stays the start shot's: no mode preset sets one.
  shape(&SCameraAngles::offsetX);
  shape(&SCameraAngles::offsetY);
  shape(&SCameraAngles::offsetZ);
  shape(&SCameraAngles::extra);
  shape(&SCameraAngles::roll);

  const S_FLOAT_VECTOR4 look = ComputeLookPoint({k.boxHalfWidth, k.boxHalfHeight, k.boxHalfDepth, 0.0f});
  const S_FLOAT_VECTOR4 was = target;
  // Height has its own stiffness, 5 against 16 sideways in mode 0, so the look-at point follows
  // vertical movement more softly.
  SetTarget({DampTowards(was.x, look.x, was.x, dt, k.horizontalStiffness, k.damping, 0.0f),
             DampTowards(was.y, look.y, was.y, dt, k.verticalStiffness, k.damping, 0.0f),
             DampTowards(was.z, look.z, was.z, dt, k.horizontalStiffness, k.damping, 0.0f), 1.0f});
  // Needs the look-at point just set, as it measures from it and places the eye behind it. That
  // eye uses the distance before this frame's smoothing below.
  UpdateDistanceAndYaw(false);

  shape(&SCameraAngles::distance);
  shape(&SCameraAngles::pitch);
  m_current.yaw = Wrap(DampTowards(m_current.yaw, m_targetAngles.yaw, m_previousTarget.yaw, dt, k.angleStiffness,
                                   k.damping, 0.0f));
  // The nudge fades back to zero only in frames without stick movement.
  if (!(m_flags & kFlagStickMoved)) {
    m_stickYaw = Wrap(DampTowards(m_stickYaw, 0.0f, 0.0f, dt, 2.5f, 0.25f, 0.0f));
    m_stickPitch = Wrap(DampTowards(m_stickPitch, 0.0f, 0.0f, dt, 2.0f, 0.2f, 0.0f));
  }
  // The eye still lies straight behind the look-at point along z here, so pitch is applied first
  // and yaw then swings the tilted eye round.
  game_camera::RotateEyeAboutTargetX(this, m_stickPitch + m_current.pitch + m_heightPitchBias);
  game_camera::RotateEyeAboutTargetY(this, m_stickYaw + m_current.yaw);
  spare = m_current.extra;
  SetRoll(m_current.roll);
}

// Serves as the start of the zoom ramp and as the radius within which UpdateDistanceAndYaw leaves
// the yaw and pitch goals alone.
f32 CLockOnCamera::NearDistance() const {
  if (m_mode == 0 || m_mode == 2) return 175.0f;
  return m_mode == 1 ? 75.0f : 0.0f;
}

void CLockOnCamera::UpdateZoom() {
  if (m_mode > 2) {
    m_zoom = 1.0f;
  } else if (m_flags & kFlagYawRequest) {
    m_zoom = 1.5f;  // stiffer while a yaw request turns the view
  } else if (m_player && m_target) {
    const f32 nearest = NearDistance();
    const f32 apart = HorizontalDistance(m_target->m_position, m_player->m_position);
    // In mode 0, a pair 1587.5 apart gives (1587.5 - 175) / 2825 = 0.5. The floor of 0.05 keeps
    // the stiffnesses above zero for close pairs.
    m_zoom = Clamp((apart - nearest) / (kFarZoomDistance - nearest), 0.05f, 1.0f);
  } else {
    m_zoom = 1.0f;
  }
  // Scaled from the mode's own values and not from m_params, otherwise the factor would compound
  // each frame. At zoom 0.5, mode 0 gets 6 instead of 12.
  m_params.angleStiffness = m_zoom * m_modeParams[m_mode].angleStiffness;
  m_params.shapeStiffness = m_zoom * m_modeParams[m_mode].shapeStiffness;
  // The 1.5 of a yaw request is meant for the stiffnesses alone; the tracking box and stick limits
  // work with at most 1.
  m_zoom = std::min(m_zoom, 1.0f);
}

void CLockOnCamera::TrackTargetPoint(const S_FLOAT_VECTOR4& halfSizes) {
  // Modes 3 and 4 keep the point given at the start, even when a character was passed.
  if (m_mode > 2 || !m_target) return;
  S_FLOAT_VECTOR4 desired = m_target->m_position;
  S_FLOAT_VECTOR4 joint;
  // Only the height comes from the joint, so its sideways sway does not turn the view.
  if (m_mode == 0 && m_jointSlot >= 0 && m_target->HasJointPose() && m_target->GetJointTranslation(m_jointSlot, &joint))
    desired.y = joint.y;
  S_FLOAT_VECTOR4 kept;
  ClampToRange(&kept, &m_trackedPoint, &desired, &halfSizes);
  m_trackedPoint = kept;
}

void CLockOnCamera::UpdateHeightPitch(f32 dt) {
  if (!m_player || !m_target) return;
  const f32 targetHeight = m_target->m_height, playerHeight = m_player->m_height;
  // Example: target height 180 and player height 160 give h 200, so tilting starts beyond a height
  // difference of 300. Sums below 150 fall back to the target's height.
  f32 h = targetHeight + std::fabs(targetHeight - playerHeight);
  if (h < 150.0f) h = targetHeight;
  const f32 dy = m_player->m_position.y - m_target->m_position.y;
  f32 delta = 0.0f;
  if (dy < -1.5f * h) {
    // A player far below tilts the view up at 18 degrees per second, growing with the gap: at dy
    // -600 the rate doubles.
    delta = dt * 0.31415927f * std::min(dy / 300.0f, -1.0f);
  } else if (dy > 1.5f * h) {
    // A player far above tilts it down at 8 degrees per second, but only while the pitch is under
    // 20 degrees.
    if (m_current.pitch < 0.34906584f) delta = dt * 0.13962634f * std::max(dy / 300.0f, 1.0f);
  } else {
    const f32 rate = (-h < dy && dy < h) ? 0.4f : 0.25f;
    // Within the band the bias eases back to zero, more slowly between h and 1.5 h. It is
    // expressed as a difference so that the clamp below covers all three cases.
    delta = DampTowards(m_heightPitchBias, 0.0f, m_heightPitchBias, dt * rate, m_params.shapeStiffness,
                        m_params.damping, 0.0f) -
            m_heightPitchBias;
  }
  m_heightPitchBias = Clamp(m_heightPitchBias + delta, -kHeightBiasLimit, kHeightBiasLimit);
}

f32 CLockOnCamera::GetHeightOffset() const {
  if (!m_target || !m_player) return 0.0f;
  // Raises the aim above the player's position: heights 160 and 180 give 16 + 36 = 52.
  if (m_mode == 0) return 0.1f * m_player->m_height + 0.2f * m_target->m_height;
  if (m_mode == 1) return 0.1f * m_player->m_height + 0.18f * m_target->m_height;
  return 0.0f;
}

S_FLOAT_VECTOR4 CLockOnCamera::ComputeLookPoint(const S_FLOAT_VECTOR4& halfSizes) {
  // Without a player the look-at point is its own goal and gets no new place to follow.
  if (!m_player) return target;
  S_FLOAT_VECTOR4 p = m_player->m_position;
  p.y += GetHeightOffset();
  const S_FLOAT_VECTOR4 delta{target.x - eye.x, 0.0f, target.z - eye.z, 0.0f};
  S_FLOAT_VECTOR4 f;
  NormalizeHorizontal(&f, &delta, &m_lastDirection);
  // Stored for the next frame, where it stands in if the eye is straight above or below the
  // look-at point.
  m_lastDirection = f;
  return game_camera::FollowBoxInView(target, p, m_lastDirection, halfSizes);
}

f32 CLockOnCamera::GetYawToTargetPoint(const S_FLOAT_VECTOR4& from) const {
  const f32 dx = m_trackedPoint.x - from.x, dz = m_trackedPoint.z - from.z;
  // No direction exists when both points coincide on the ground, so a fixed yaw is returned. A yaw
  // request can lead here, as it skips the near-distance test.
  if (dx * dx + dz * dz < game_camera::kEpsilon * game_camera::kEpsilon) return game_camera::kPi;
  return game_camera::YawOf(dx, dz);
}

void CLockOnCamera::UpdateDistanceAndYaw(bool immediate) {
  const f32 d = HorizontalDistance(m_trackedPoint, target);
  const SCameraAngles& preset = m_presets[m_mode];
  // Pulls the eye back when the tracked point is close: preset 400 with d 100 gives 700, while d
  // 500 already reaches 900 and keeps 400.
  const f32 distance = preset.distance + d >= kMinEyeReach ? preset.distance : kMinEyeReach - d;
  m_targetAngles.distance = m_previousTarget.distance = distance;

  const bool both = m_mode < 3 && m_target && m_player;
  const bool linked = both && (m_target->m_lockOnPartner == m_player || m_player->m_lockOnPartner == m_target);
  if (d > NearDistance() || (m_flags & kFlagYawRequest)) {
    // The yaw goal turns towards the tracked point only if neither character has the other as
    // lock-on partner. Linked pairs and modes 3 and 4 hold the current yaw.
    SetYawTarget(both && !linked ? GetYawToTargetPoint(target) : m_current.yaw, immediate);
    m_targetAngles.pitch = m_previousTarget.pitch = Wrap(preset.pitch + m_stickPitch);
    if (immediate) m_current.pitch = m_targetAngles.pitch;
  }
  // Unrotated position at yaw and pitch zero; UpdateFraming turns it about the look-at point
  // afterwards.
  SetEye({target.x, target.y, target.z - m_current.distance, 1.0f});
}
