// The battle camera's control between updates: stick, recentre, yaw targets,
// idle orbit, wide preset, resets, scripted moves and shot blends.
#include <cassert>

#include "game/battle/character.h"
#include "game/battle/player/game_camera.h"
#include "game/battle/player/game_camera_internal.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_options.h"
#include "game/event/event_director_state.h"

namespace {

// Full rate, reached at a stick response of 1 and a speed factor of 1; ApplyStickRotation scales
// it down from there.
constexpr f32 kStickYawRate = 4.712389f;     // 270 degrees a second
constexpr f32 kStickPitchRate = 2.3561945f;  // 135 degrees a second
constexpr f32 kIdleOrbitRate = 1.5707964f;   // 90 degrees a second
// Elapsed time is a sum of float frame steps and can land just short of the exact end; this slack
// lets such a move count as finished.
constexpr f32 kScriptEndSlack = 0.0011920929f;

// Exactly this comparison: 65535.0 and anything within 1 of it keeps.
bool IsRequestValuePresent(f32 v) { return v + 1.0f < SCameraRequest::kKeep; }

// Does not limit t itself; UpdateScriptedMove clamps it first.
f32 CameraLerp(f32 a, f32 b, f32 t) { return a + t * (b - a); }

}  // namespace

// ---- Stick, recentre and targets ------------------------------------------------

void CGameCamera::ApplyStickRotation(u32 player, f32 dt) {
  // A running script blocks the stick only when it asked for the lock. The turned flag is cleared
  // after this test, so it describes the last call that got through.
  if ((m_script.active && m_script.stickLock) || !(m_flags & kFlagStickAllowed)) return;
  m_flags &= ~kFlagStickTurned;
  const orgl::S_FLOAT_VECTOR2 stick = game_camera::ReadStick(player);
  // An axis is negated while its "not inverted" bit is clear.
  const f32 x = (m_flags & kFlagHorizontalNotInverted) ? stick.x : -stick.x;
  const f32 y = (m_flags & kFlagVerticalNotInverted) ? stick.y : -stick.y;
  // Option value 0 gives half the turning rate, 7 gives the full rate.
  const f32 speed = 0.5f + 0.5f * GetCameraOptions(player).speed / 7.0f;

  // Preset 4 can pin its yaw, and further down its pitch, against the stick.
  if (!IsPreset4With(kFlagPreset4AbsoluteYaw)) {
    const f32 r = game_camera::StickResponse(x);
    if (r != 0.0f) {
      // Writing all four records makes the turn show at once and drops any yaw target still being
      // approached. At full response and speed, a 1/60 second frame turns 4.5 degrees.
      SetAllYaws(game_camera::Wrap(GetYaw() + r * kStickYawRate * dt * speed));
      // From here the player owns the yaw: UpdateScriptedMove stops writing it, while the rest of
      // the move plays on.
      if (m_script.active) m_script.yawFree = 1;
      m_flags = (m_flags & ~kFlagRecenterAllowed) | kFlagStickTurned;
    }
  }
  if (!IsPreset4With(kFlagPreset4KeepPitch) && !(m_flags & kFlagNoPitch)) {
    const f32 r = game_camera::StickResponse(y);
    if (r != 0.0f) {
      // Builds on the previous record's pitch and keeps the result inside the active parameters'
      // limits, by default -5 to 45 degrees.
      SetAllPitches(game_camera::Wrap(game_camera::Clamp(m_previous.pitch + r * kStickPitchRate * dt * speed,
                                                         m_params.pitchMin, m_params.pitchMax)));
      // Frees the yaw, not the pitch, as the game has always done.
      if (m_script.active) m_script.yawFree = 1;
      m_flags = (m_flags & ~kFlagRecenterAllowed) | kFlagStickTurned;
    }
  }
  if (m_flags & kFlagStickTurned) {
    ResetIdleCommon();
    // ResetIdleCommon leaves the delay alone, so it grows with stick use: from zero, three seconds
    // of turning mean the idle orbit waits four seconds instead of one.
    m_idleDelay += dt;
  }
}

void CGameCamera::StartRecenter(bool resetIdle) {
  // A script whose yaw follows the facing does not lock recentring, even with its stick lock on.
  const bool locked = (m_script.active && m_script.stickLock && !m_script.yawRelative) ||
                      !(m_flags & kFlagRecenterAllowed) || (m_flags & kFlagHeld);
  // A locked request only raises the flag and leaves the targets alone. kFlagYawJumps overrides
  // every lock.
  if (locked && !(m_flags & kFlagYawJumps)) {
    m_flags |= kFlagRecenter;
    return;
  }
  if (resetIdle) {
    ResetIdleCommon();
    m_idleDelay += 1.0f;
  }
  if (m_script.active && m_script.yawRelative) {
    // This script's end yaw is stored relative to the facing, so the facing is added here as
    // UpdateScriptedMove does.
    if (!IsPreset4With(kFlagPreset4AbsoluteYaw))
      SetYawTargetRaw(game_camera::Wrap(GetFocusFacingYaw() + m_script.end.yaw), false);
    if (!IsPreset4With(kFlagPreset4KeepPitch)) SetPitchTarget(m_script.end.pitch, false);
    m_script.focus = nullptr;
    // Both angles must be released, or the next UpdateScriptedMove would write the scripted angles
    // over the targets just set.
    m_script.yawFree = m_script.pitchFree = 1;
    // BeginScriptedMove keeps this value when it replaces a running move, so a follow-up move
    // returns to the preset's pitch.
    m_script.savedPitch = Preset().pitch;
  } else {
    if (!IsPreset4With(kFlagPreset4KeepPitch)) SetPitchTarget(Preset().pitch, false);
    if (!IsPreset4With(kFlagPreset4AbsoluteYaw))
      SetYawTargetRaw(game_camera::Wrap(GetFocusFacingYaw() + Preset().yaw), false);
  }
  m_slopePitchBias = m_actionPitchBias = 0.0f;
  ResetFollowAnchor();
  // With the allowed bit gone, a repeated call takes the locked path until the bit is set again,
  // unless kFlagYawJumps is on.
  m_flags = (m_flags & ~kFlagRecenterAllowed) | kFlagRecenter | kFlagHoldAutoFollow | kFlagRecenterBoost;
}

// With absolute set, the preset's yaw is used as it stands, and halfTurn and fromFacing have no
// effect.
void CGameCamera::SetYawTarget(bool immediate, bool halfTurn, bool fromFacing, bool absolute) {
  LoadPresetShape(immediate);
  // The preset shape carries no angles, so pitch and yaw are set separately.
  SetPitchTarget(Preset().pitch, immediate);
  // Wrapping matters for the half turn: a base of 3.0 becomes 6.14 and is stored as about -0.14.
  const f32 y =
      absolute
          ? Preset().yaw
          : game_camera::Wrap((fromFacing ? GetFocusFacingYaw() : GetViewYaw()) + (halfTurn ? game_camera::kPi : 0.0f));
  SetYawTargetRaw(y, immediate);
}

void CGameCamera::UpdateIdleOrbit(u32 input, f32 dt, const orgl::S_FLOAT_VECTOR4& direction) {
  m_idleTime = input == 0 ? m_idleTime + dt : 0.0f;
  if (g_pFieldEventManager && CEventDirectorState::IsPhaseBelowThree()) m_idleTime = 0.0f;
  // The orbit starts more than one second after the last input, plus any delay built up by the
  // stick and recentring.
  if (m_idleTime <= m_idleDelay + 1.0f) return;
  // The side is chosen once and kept until ResetIdleCommon, so the orbit does not change direction
  // as the eye moves round.
  if (m_idleSide == kNoSide) {
    const f32 ex = eye.x - target.x, ez = eye.z - target.z;
    const f32 length = std::sqrt(ex * ex + ez * ez);
    // With the eye straight above or below the target there is no horizontal direction to compare;
    // the side stays open and the next call tries again.
    if (length < game_camera::kEpsilon) return;
    // Only the sign of this cross product counts, so direction need not be unit length. Eye offset
    // (0, 1) in x and z with direction (1, 0) gives 1, hence side 1 and a growing yaw; a zero or
    // parallel direction gives side 0.
    m_idleSide = (ez / length) * direction.x - (ex / length) * direction.z > 0.0f ? 1u : 0u;
  }
  const f32 rate = m_idleSide == 1 ? kIdleOrbitRate : -kIdleOrbitRate;
  SetAllYaws(game_camera::Wrap(GetYaw() + rate * dt));
}

void CGameCamera::ApplyWidePreset() {
  // Rewrites the stored preset 0 itself, so later uses of that preset get the wide shape too. The
  // pitch is 7 degrees and the field of view 42 degrees.
  SCameraAngles& wide = m_presets[0];
  wide.distance = 450.0f;
  wide.pitch = 0.12217305f;
  wide.offsetX = 0.0f;
  wide.offsetY = 30.0f;
  wide.offsetZ = 0.0f;
  wide.fieldOfView = 0.7330383f;
  // Loads from the selected preset, so the new values show now only when preset 0 is selected.
  LoadPresetShape(false);
  SetPitchTarget(Preset().pitch, false);
  // Targeting the present view direction widens the shot without turning it and drops an older yaw
  // target.
  SetYawTargetRaw(GetViewYaw(), false);
}

void CGameCamera::ResetControlState() {
  // Drops the move without EndScriptedMove, so neither the preset nor the saved pitch is restored.
  ClearScriptedMove();
  CancelShotBlend();
  ResetFollowAnchor();
  ResetIdleCommon();
  m_flags &= ~(kFlagPreset4AbsoluteYaw | kFlagPreset4KeepPitch);
}

void CGameCamera::ResetIdle() { ResetIdleCommon(); }

// Does not touch m_idleDelay; callers that want a longer wait add to it after this call.
void CGameCamera::ResetIdleCommon() {
  m_idleSide = kNoSide;
  m_idleTime = 0.0f;
  m_extension = 0;
  m_flags &= ~(kFlagNoAutoPitch | kFlagNoPitch);
  ResetHeightOffsets();
}

// Leaves no difference between current and target yaw, so nothing remains to be smoothed.
void CGameCamera::SetAllYaws(f32 yaw) { m_current.yaw = m_previous.yaw = m_target.yaw = m_previousTarget.yaw = yaw; }

void CGameCamera::SetAllPitches(f32 pitch) {
  m_current.pitch = m_previous.pitch = m_target.pitch = m_previousTarget.pitch = pitch;
}

// ---- Scripted moves -----------------------------------------------------------------

u32 CGameCamera::StartScriptedMove(const SCameraRequest& request) {
  // Values the request leaves out are filled from the live camera, so an omitted value starts or
  // ends where the camera is now.
  const f32* v = request.values;
  auto given = [v](u32 index) { return IsRequestValuePresent(v[index]); };
  auto pick = [&](u32 index, f32 fallback) { return given(index) ? v[index] : fallback; };
  using R = SCameraRequest;

  SCameraAngles start;
  start.yaw = given(R::kStartYaw) ? v[R::kStartYaw] + GetFocusFacingYaw() : GetViewYaw();
  // An explicit start distance wins. Otherwise bit 26 starts the move at its end distance, which
  // keeps the distance constant throughout.
  if (given(R::kStartDistance))
    start.distance = v[R::kStartDistance];
  else if ((request.flags & R::kEndDistanceAsStart) && given(R::kEndDistance))
    start.distance = v[R::kEndDistance];
  else
    start.distance = GetDistance();
  start.pitch = pick(R::kStartPitch, GetPitch());
  start.roll = pick(R::kStartRoll, GetRoll());
  start.offsetX = pick(R::kStartOffsetX, GetOffsetX());
  start.offsetY = pick(R::kStartOffsetY, GetOffsetY());
  start.offsetZ = pick(R::kStartOffsetZ, GetOffsetZ());
  // A request has no field for this value, so start and end both take the live one.
  start.extra = GetExtraValue();
  start.fieldOfView = pick(R::kStartFieldOfView, GetFieldOfView());

  SCameraAngles end;
  // While the camera is held or the battle flag is set, a requested end yaw is ignored and the
  // move ends on the present view direction.
  const bool endYawGiven = given(R::kEndYaw) && !(m_flags & kFlagHeld) && !(g_BattleGlobals.flags & eBF_KEEP_A);
  // With kAbsoluteEndYaw the facing is left out here because the same bit sets yawRelative, which
  // makes UpdateScriptedMove add the current facing on each step.
  if (endYawGiven)
    end.yaw = v[R::kEndYaw] + ((request.flags & R::kAbsoluteEndYaw) ? 0.0f : GetFocusFacingYaw());
  else
    end.yaw = GetViewYaw();
  end.distance = pick(R::kEndDistance, GetDistance());
  end.pitch = pick(R::kEndPitch, GetPitch());
  end.roll = pick(R::kEndRoll, GetRoll());
  end.offsetX = pick(R::kEndOffsetX, GetOffsetX());
  end.offsetY = pick(R::kEndOffsetY, GetOffsetY());
  end.offsetZ = pick(R::kEndOffsetZ, GetOffsetZ());
  end.extra = GetExtraValue();
  end.fieldOfView = pick(R::kEndFieldOfView, GetFieldOfView());

  // An angle with neither end given stays free, so the move leaves it to the stick and the
  // smoothing.
  const bool yawScripted = given(R::kStartYaw) || endYawGiven;
  const bool pitchScripted = given(R::kStartPitch) || given(R::kEndPitch);
  bool anyGiven = false;
  // Relies on the start values being the first, unbroken run of the enum; end values do not count.
  for (u32 i = R::kStartYaw; i <= R::kStartDistance; ++i) anyGiven = anyGiven || given(i);

  const SScriptSwitches switches{(request.flags & R::kRestorePresetAtEnd) != 0, (request.flags & R::kFaceAtEnd) != 0,
                                 (request.flags & R::kNoSmoothReturn) == 0, (request.flags & R::kStickLock) != 0,
                                 (request.flags & R::kAbsoluteEndYaw) != 0};
  const CCharacter* focus = (request.flags & R::kFocusFollowed) ? m_character : nullptr;
  if (!BeginScriptedMove(start, end, v[R::kDuration], request.hold, request.blendOut, switches, anyGiven, focus))
    return 0;

  // Set up only once the move is accepted, so a refused request leaves no override behind. The
  // base is preset 0's parameters whichever preset is selected; only the four stiffness values
  // differ.
  if (request.flags & (R::kFastParams | R::kSlowParams)) {
    const bool fast = (request.flags & R::kFastParams) != 0;
    m_overrideParams = m_presetParams[0];
    m_overrideParams.angleStiffness = fast ? 16.0f : 4.0f;
    m_overrideParams.horizontalStiffness = fast ? 10.0f : 2.0f;
    m_overrideParams.verticalStiffness = fast ? 8.0f : 2.0f;
    m_overrideParams.shapeStiffness = fast ? 16.0f : 2.0f;
    m_flags |= kFlagOverrideParams;
  }
  // Must follow BeginScriptedMove, which marks both angles as scripted.
  m_script.yawFree = yawScripted ? 0 : 1;
  m_script.pitchFree = pitchScripted ? 0 : 1;
  return 1;
}

u32 CGameCamera::BeginScriptedMove(const SCameraAngles& start, const SCameraAngles& end, f32 duration, f32 hold,
                                   f32 blendOut, const SScriptSwitches& switches, bool anyGiven,
                                   const CCharacter* focus) {
  // UpdateScriptedMove divides by the duration, so zero is refused before any state changes.
  if (std::fabs(duration) < game_camera::kEpsilon) return 0;
  // A move that replaces another keeps the first one's saved pitch, so a chain returns to the
  // pitch from before it began.
  if (!m_script.active) m_script.savedPitch = m_target.pitch;
  m_script.start = start;
  m_script.end = end;
  m_script.duration = duration;
  m_script.hold = hold;
  m_script.blendOut = blendOut;
  m_script.elapsed = 0.0f;
  m_script.yawFree = m_script.pitchFree = 0;
  m_script.restorePresetAtEnd = switches.restorePresetAtEnd;
  m_script.faceCharacterAtEnd = switches.faceCharacterAtEnd;
  m_script.smoothReturn = switches.smoothReturn;
  m_script.stickLock = switches.stickLock;
  m_script.yawRelative = switches.yawRelative;
  m_script.active = 1;
  if (anyGiven) m_flags = kFlagRigidFollow;
  m_script.focus = focus;
  return 1;
}

void CGameCamera::UpdateScriptedMove(f32 dt) {
  SScriptedMove& s = m_script;
  assert(s.active);
  // Past the end the records are left alone, but the move stays active until EndScriptedMove or
  // ClearScriptedMove.
  if (s.elapsed >= s.hold + s.duration - kScriptEndSlack) return;
  // During the hold t stays at 1. With duration 2 and hold 1, elapsed 1 gives 0.5 and elapsed 2.5
  // gives 1.
  const f32 t = game_camera::Clamp(s.elapsed / s.duration, 0.0f, 1.0f);
  m_current.distance = CameraLerp(s.start.distance, s.end.distance, t);
  m_current.offsetX = CameraLerp(s.start.offsetX, s.end.offsetX, t);
  m_current.offsetY = CameraLerp(s.start.offsetY, s.end.offsetY, t);
  m_current.offsetZ = CameraLerp(s.start.offsetZ, s.end.offsetZ, t);
  m_current.extra = CameraLerp(s.start.extra, s.end.extra, t);
  m_current.fieldOfView = CameraLerp(s.start.fieldOfView, s.end.fieldOfView, t);
  m_current.roll = game_camera::Wrap(CameraLerp(s.start.roll, s.end.roll, t));
  if (!s.pitchFree) m_current.pitch = game_camera::Wrap(CameraLerp(s.start.pitch, s.end.pitch, t));
  if (!s.yawFree) {
    f32 e = s.end.yaw;
    if (s.yawRelative) e = game_camera::Wrap(e + GetFocusFacingYaw());
    // Takes the short way round. From 3.0 to -3.0 the gap is 6.0, so the end becomes about 3.28
    // and the camera turns 0.28 across the wrap.
    if (std::fabs(s.start.yaw - e) >= game_camera::kPi)
      e += s.start.yaw < 0.0f ? -game_camera::kTwoPi : game_camera::kTwoPi;
    m_current.yaw = game_camera::Wrap(CameraLerp(s.start.yaw, e, t));
  }
  // Advanced after use, so the first step shows the start pose exactly.
  s.elapsed += dt;
  // The other records follow the scripted pose, so smoothing has nothing to pull it towards. Free
  // angles are put back to keep the targets set by the stick or a recentre.
  for (SCameraAngles* record : {&m_previous, &m_target, &m_previousTarget}) {
    const f32 yaw = record->yaw, pitch = record->pitch;
    *record = m_current;
    if (s.yawFree) record->yaw = yaw;
    if (s.pitchFree) record->pitch = pitch;
  }
}

void CGameCamera::SetAllFromPreset() {
  for (SCameraAngles* record : {&m_current, &m_previous, &m_target, &m_previousTarget}) CopyPresetShape(record);
}

void CGameCamera::EndScriptedMove() {
  // Angles released during the move, by the stick or a recentre, are not restored.
  const bool yawScripted = !m_script.yawFree, pitchScripted = !m_script.pitchFree;
  const bool faceCharacter = m_script.faceCharacterAtEnd && yawScripted;
  // Three endings: jump straight to the preset, set targets and let smoothing carry the camera
  // there, or jump the records and fade from the last picture.
  if (m_script.restorePresetAtEnd) {
    SetAllFromPreset();
    if (faceCharacter) SetAllYaws(game_camera::Wrap(GetFocusFacingYaw()));
    if (pitchScripted) SetAllPitches(game_camera::Wrap(m_script.savedPitch));
  } else if (m_script.smoothReturn) {
    LoadPresetShape(false);
    if (faceCharacter) SetYawTargetRaw(GetFocusFacingYaw(), false);
    if (pitchScripted) SetPitchTarget(m_script.savedPitch, false);
  } else {
    SetAllFromPreset();
    if (yawScripted) SetAllYaws(game_camera::Wrap(GetFocusFacingYaw()));
    if (pitchScripted) SetAllPitches(game_camera::Wrap(m_script.savedPitch));
    // The setters above changed only the records; target and eye still hold the move's last
    // picture, which the blend captures. A blendOut of zero gives a plain cut.
    StartShotBlend(target, eye, fieldOfView, roll, spare, m_script.blendOut);
  }
  // Comes last because it wipes the saved pitch and blend time used above.
  ClearScriptedMove();
}

void CGameCamera::ClearScriptedMove() {
  // The override parameters last no longer than the move that asked for them.
  m_flags &= ~kFlagOverrideParams;
  m_script = {};
}

// ---- Shot blends and captures ---------------------------------------------------------

void CGameCamera::StartShotBlend(const orgl::S_FLOAT_VECTOR4& shotTarget, const orgl::S_FLOAT_VECTOR4& shotEye,
                                 f32 shotFieldOfView, f32 shotRoll, f32 shotExtra, f32 duration) {
  m_blend.target = shotTarget;
  m_blend.eye = shotEye;
  m_blend.fieldOfView = shotFieldOfView;
  m_blend.roll = game_camera::Wrap(shotRoll);
  m_blend.extra = shotExtra;
  // Time left equal to the duration makes the first blended frame show the captured shot in full.
  m_blend.duration = m_blend.timeLeft = duration;
}

void CGameCamera::ApplyShotBlend(f32 dt) {
  if (m_blend.duration > 0.0f && m_blend.timeLeft >= 0.0f) {
    // The captured share shrinks with the time left: 0.5 of 2 seconds gives 0.25 captured and 0.75
    // live.
    const f32 r = m_blend.timeLeft / m_blend.duration, live = 1.0f - r;
    auto mix = [&](const orgl::S_FLOAT_VECTOR4& captured, const orgl::S_FLOAT_VECTOR4& now) {
      return orgl::S_FLOAT_VECTOR4{r * captured.x + live * now.x, r * captured.y + live * now.y,
                                   r * captured.z + live * now.z, captured.w};
    };
    // Reads the live picture and writes the mix over it, so the live values must be computed
    // afresh before each call or the mix would feed on itself.
    SetEye(mix(m_blend.eye, eye));
    SetTarget(mix(m_blend.target, target));
    SetFieldOfView(m_blend.fieldOfView + live * (fieldOfView - m_blend.fieldOfView));
    SetRoll(m_blend.roll + live * (roll - m_blend.roll));
    spare = m_blend.extra + live * (spare - m_blend.extra);
    m_blend.timeLeft -= dt;
    return;
  }
  StartShotBlend(target, eye, fieldOfView, roll, spare, 0.0f);
  // Minus one keeps the blend off until StartShotBlend sets a new time.
  m_blend.timeLeft = -1.0f;
}

SCameraAngles* CGameCamera::CaptureFromCamera(SCameraAngles* out, const CSceneCamera& other) {
  assert(out);
  // The picture is copied first because DecomposeShot reads this camera's own target, eye, roll
  // and field of view.
  SetTarget(other.target);
  SetEye(other.eye);
  SetRoll(other.roll);
  SetFieldOfView(other.fieldOfView);
  spare = other.spare;
  const f32 n = kNotSet;
  *out = {n, n, n, n, n, n, n, n, n};
  DecomposeShot(out);
  // Has to follow DecomposeShot, which falls back on the old current pitch when the eye sits on
  // the target.
  m_current = m_previous = m_target = m_previousTarget = *out;
  m_followPoint = target;
  // The eye as it would stand at zero yaw and pitch: straight behind the target along z, at the
  // shot's distance.
  m_unrotatedEye = {target.x, target.y, target.z - out->distance, 1.0f};
  m_wantedUnrotatedEye = eye;
  m_savedTarget = target;
  m_savedEye = eye;
  return out;
}

void CGameCamera::DecomposeShot(SCameraAngles* out) {
  assert(out);
  // The look point without offsets; whatever separates it from the real target becomes the offsets
  // below.
  const orgl::S_FLOAT_VECTOR4 look = ComputeLookPoint(true);
  const orgl::S_FLOAT_VECTOR4 d3{target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f};
  const f32 distance = Vec3Length(&d3);
  out->distance = distance;
  // Eye on the target: no direction, the current pitch stands.
  out->pitch = distance < game_camera::kEpsilon
                   ? GetPitch()
                   : std::asin(game_camera::Clamp((eye.y - target.y) / distance, -1.0f, 1.0f));
  out->yaw = GetViewYaw();
  out->roll = roll;
  out->extra = spare;
  out->fieldOfView = fieldOfView;
  // Unit length, so the projections below come out in world units.
  const orgl::S_FLOAT_VECTOR4 f = HorizontalViewDirection(eye, target);
  const orgl::S_FLOAT_VECTOR4 d{target.x - look.x, target.y - look.y, target.z - look.z, 0.0f};
  // Splits the gap along the camera's sideways and forward axes. Looking along +z, a gap of (2, 5,
  // 3) gives offsets -2, 5 and 3.
  out->offsetX = d.x * -f.z + d.z * f.x;
  out->offsetY = d.y;
  out->offsetZ = d.x * f.x + d.z * f.z;
}
