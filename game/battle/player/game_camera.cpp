/*
 * Moves a follow camera behind a character. Each frame Update adjusts the yaw and pitch goals for
 * the character's heading, the slope ahead and the current action, then damps the current angles
 * and shape towards those goals. The look point and eye are smoothed in a frame without rotation,
 * and pitch and yaw are applied to the eye afterwards. Four angle records carry this: current,
 * previous, target and previous target, and the damping needs all of them kept in step. Init must
 * run first, since it loads the presets and places the eye, and presets and flags set between
 * frames take effect in the next Update.
 */
#include "game/battle/player/game_camera.h"

#include <cassert>

#include "engine/core/utility.h"
#include "game/battle/character.h"
#include "game/battle/player/game_camera_internal.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_services.h"
#include "game/data/game_options.h"
#include "game/event/event_director_state.h"
#include "game/stage/stage.h"

using orgl::S_FLOAT_VECTOR4;

namespace {

// Far larger than the 15 unit slack below, so entering or leaving the raised state normally moves
// the held focus at once.
constexpr f32 kFocusRaise = 140.0f;     // state bit 20 lifts the focus
constexpr f32 kHeldFocusSlack = 15.0f;  // smaller moves keep the held focus
constexpr f32 kLoweredLook = 100.0f;    // state word C bit 2 drops the look point
constexpr f32 kEyeAboveGround = 64.0f;
constexpr f32 kLowPitchStart = -0.08726646f;  // -5 degrees
// Negative, as is the pitch past the start, so their quotient grows from 0 to 1 while the pitch
// falls from -5 to -25 degrees.
constexpr f32 kLowPitchSpan = -0.34906584f;   // -20 degrees: fully pulled at -25
constexpr f32 kLowPitchDistance = 250.0f;
constexpr f32 kLowPitchSideways = 40.0f;
constexpr f32 kSwingStep = 0.3926991f;  // 22.5 degrees a frame at most

bool InActionList(u16 state, std::initializer_list<u16> list) {
  for (u16 s : list)
    if (s == state) return true;
  return false;
}

// A field event holds the picture: no slope or action pitch.
bool EventHoldsCameraPitch() {
  // Without a manager the event director is not asked at all, and the pitch stays free.
  if (!g_pFieldEventManager) return false;
  return CEventDirectorState::IsPlaying() || g_pFieldEventManager->HoldsEvent() ||
         g_pFieldEventManager->IsWindowOpen() || CEventDirectorState::IsPhaseBelowThree();
}

// Only the three axis rows are checked, since they are all that the look offsets use.
bool AxesFinite(const orgl::S_FLOAT_MATRIX44& axes) {
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      if (!std::isfinite(axes.m[row][column])) return false;
  return true;
}

// Both hooks are shared by all cameras and may be null: a missing stick reader reads as a centred
// stick, and a missing frame mode reader as mode 1.
CameraStickReader s_stickReader = nullptr;
CameraFrameModeReader s_frameModeReader = nullptr;

}  // namespace

void SetCameraStickReader(CameraStickReader reader) { s_stickReader = reader; }

void SetCameraFrameModeReader(CameraFrameModeReader reader) { s_frameModeReader = reader; }

u32 GetCameraFrameMode() { return s_frameModeReader ? s_frameModeReader() : 1u; }

S_FLOAT_VECTOR4 game_camera::FollowBoxInView(const S_FLOAT_VECTOR4& point, const S_FLOAT_VECTOR4& towards,
                                             const S_FLOAT_VECTOR4& f, const S_FLOAT_VECTOR4& half) {
  // The right axis is the forward axis f turned by a quarter in the ground plane: f = (0, 0, 1)
  // gives r = (1, 0, 0). The way back on the last line simply swaps rows and columns, which only
  // holds while f is horizontal and of unit length.
  const S_FLOAT_VECTOR4 r{f.z, 0.0f, -f.x, 0.0f};
  // (r, u, f) coordinates; u is the world's vertical.
  auto local = [&](const S_FLOAT_VECTOR4& p) {
    return S_FLOAT_VECTOR4{p.x * r.x + p.z * r.z, p.y, p.x * f.x + p.z * f.z, 1.0f};
  };
  const S_FLOAT_VECTOR4 lp = local(point), lt = local(towards);
  S_FLOAT_VECTOR4 kept;
  ClampToRange(&kept, &lp, &lt, &half);
  return {kept.x * r.x + kept.z * f.x, kept.y, kept.x * r.z + kept.z * f.z, 1.0f};
}

orgl::S_FLOAT_VECTOR2 game_camera::ReadStick(u32 playerSlot) {
  return s_stickReader ? s_stickReader(playerSlot) : orgl::S_FLOAT_VECTOR2{0.0f, 0.0f};
}

// ---- Construction and set-up ---------------------------------------------------

CGameCamera::CGameCamera()
    : m_current(game_camera::UnsetAngles()), m_previous(game_camera::UnsetAngles()), m_target(game_camera::UnsetAngles()), m_previousTarget(game_camera::UnsetAngles()) {
  // A negative time left marks the blend as not running; Init sets the same value after clearing
  // it.
  m_blend.timeLeft = -1.0f;
  for (SCameraAngles& preset : m_presets) preset = game_camera::UnsetAngles();
}

// The order matters: the aspect, the character and m_current must be in place before
// ComputeEyeOffset reads them. The character may be null; the facing then counts as yaw 0 and
// player slot 0 supplies the options.
void CGameCamera::Init(const CCharacter* character, f32 aspect, u32 halfTurn, CStage* stage) {
  m_script = {};
  m_blend = {};
  m_blend.timeLeft = -1.0f;
  m_flags &= ~kFlagOverrideParams;
  SetAspect(aspect);
  m_stage = stage;
  m_character = character;
  m_presetIndex = 0;
  m_slopePitchBias = 0.0f;
  m_idleDelay = 0.0f;

  LoadDefaultPresets();

  const SCameraAngles& preset = m_presets[0];
  SCameraAngles start = preset;
  start.pitch = game_camera::Wrap(preset.pitch);
  start.roll = game_camera::Wrap(preset.roll);
  // The preset's yaw is not used here: the camera starts looking the way the focus faces, or the
  // opposite way with halfTurn.
  start.yaw = game_camera::Wrap(GetFocusFacingYaw() + (halfTurn ? game_camera::kPi : 0.0f));
  // All four records start equal, so the first damped frame has no distance to catch up.
  m_current = m_previous = m_target = m_previousTarget = start;
  m_params = m_presetParams[0];

  ComputeEyeOffset();

  const u32 slot = character ? GetPlayerSlotOfIndex(character->m_playerIndex) : 0;
  const SCameraOptions options = GetCameraOptions(slot);
  // An assignment, not an or: requests left over from earlier use of the camera are dropped here.
  m_flags = kFlagStickAllowed | kFlagRecenterAllowed;
  if (options.verticalAxis) m_flags |= kFlagVerticalNotInverted;
  if (options.horizontalAxis) m_flags |= kFlagHorizontalNotInverted;

  ResetFollowAnchor();
  m_idleSide = kNoSide;
  m_idleTime = 0.0f;
  m_extension = 0;
  m_flags &= ~(kFlagNoAutoPitch | kFlagNoPitch);
  ResetHeightOffsets();
  m_swingSpeed = 0.0f;
  m_swingSide = kNoSwingSide;
}

void CGameCamera::LoadDefaultPresets() {
  struct Shape {
    f32 distance, height;
  };
  static constexpr Shape kShapes[kPresetCount] = {{480, 30}, {580, 40}, {780, 20}, {100, 20}, {480, 30}};
  // 26 degrees for a battle of two players, 40 degrees otherwise.
  const f32 fieldOfView = IsTwoPlayerBattle() ? 0.4537856f : 0.69813168f;
  for (u32 i = 0; i < kPresetCount; ++i) {
    m_presets[i] = {0.0f, kShapes[i].distance, 0.19198622f, 0.0f, kShapes[i].height, 0.0f, 0.0f, 0.0f, fieldOfView};
    SCameraFollowParams params;
    // Presets 1 and 2, at distances 580 and 780, get a follow box half as tall again as the
    // others.
    const bool tall = i == 1 || i == 2;
    params.boxHalfWidth = 20.0f;
    params.boxHalfHeight = tall ? 30.0f : 20.0f;
    params.boxHalfDepth = 30.0f;
    m_presetParams[i] = params;
  }
}

void CGameCamera::ComputeEyeOffset() {
  const S_FLOAT_VECTOR4 look = ComputeLookPoint(false);
  const f32 d = GetDistance(), p = GetPitch(), y = GetYaw();
  // Places the eye on a sphere of radius d around the look point. A positive pitch lifts it: at 11
  // degrees and distance 480 it stands about 92 above and 471 behind.
  const S_FLOAT_VECTOR4 placed{look.x - d * std::cos(p) * std::sin(y), look.y + d * std::sin(p),
                               look.z - d * std::cos(p) * std::cos(y), 1.0f};
  SetupDefault(placed, look, aspect);
  m_followPoint = look;
  m_wantedUnrotatedEye = placed;
  // The same distance straight back along z, before pitch and yaw. UpdatePositions smooths from
  // this point, so it must not hold the rotated eye.
  m_unrotatedEye = {look.x, look.y, look.z - d, 1.0f};
  m_previousTarget = m_target;
  m_savedTarget = target;
  m_savedEye = eye;
}

// Only records the choice; ApplyPresetChange loads it in the next Update. An index out of range
// asserts in debug builds and selects preset 0 otherwise, while the two getters below have no such
// fallback.
void CGameCamera::SetPresetIndex(u32 index) {
  assert(index < kPresetCount);
  m_presetIndex = index < kPresetCount ? index : 0;
}

const SCameraAngles& CGameCamera::GetPreset(u32 index) const {
  assert(index < kPresetCount);
  return m_presets[index];
}

const SCameraFollowParams& CGameCamera::GetPresetParams(u32 index) const {
  assert(index < kPresetCount);
  return m_presetParams[index];
}

// ---- Getters ---------------------------------------------------------------------

const CCharacter* CGameCamera::GetFocus() const {
  if (m_script.active && m_script.focus) return m_script.focus;
  return m_secondaryFocus ? m_secondaryFocus : m_character;
}

f32 CGameCamera::GetYaw() const { return game_camera::Wrap(m_current.yaw); }

// Looking up from low down draws the camera in. At -15 degrees t is 0.5, so a distance of 480
// becomes 480 + 0.5 * (250 - 480) = 365, and from -25 degrees on it is 250. An airborne focus
// keeps the full distance.
f32 CGameCamera::GetDistance() const {
  const f32 d = m_current.distance;
  if (m_current.pitch >= kLowPitchStart) return d;
  const CCharacter* focus = GetFocus();
  if (focus && (focus->m_stateC & kCharaStateCAirborne)) return d;
  const f32 t = game_camera::Clamp((m_current.pitch - kLowPitchStart) / kLowPitchSpan, 0.0f, 1.0f);
  return d + t * (kLowPitchDistance - d);
}

f32 CGameCamera::GetOffsetX() const {
  const f32 x = m_current.offsetX;
  if (m_current.pitch >= kLowPitchStart) return x;
  const f32 t = game_camera::Clamp((m_current.pitch - kLowPitchStart) / kLowPitchSpan, 0.0f, 1.0f);
  // Only the part beyond 40 to either side is drawn in: at t = 0.5 an offset of 60 becomes 50,
  // while 30 stays 30.
  if (x < -kLowPitchSideways) return x + t * (-kLowPitchSideways - x);
  if (x > kLowPitchSideways) return x + t * (kLowPitchSideways - x);
  return x;
}

f32 CGameCamera::GetViewYaw() const { return game_camera::YawOf(target.x - eye.x, target.z - eye.z); }

f32 CGameCamera::GetFocusFacingYaw() const {
  const CCharacter* focus = GetFocus();
  if (!focus) return 0.0f;
  const S_FLOAT_VECTOR4& facing = focus->GetEffectiveFacing();
  return game_camera::YawOf(facing.x, facing.z);
}

// ---- Targets -----------------------------------------------------------------------

void CGameCamera::SetYawTargetRaw(f32 yaw, bool immediate) {
  const f32 y = game_camera::Wrap(yaw);
  f32 goal;
  if (immediate) {
    m_current.yaw = y;
    goal = y;
  } else {
    m_current.yaw = game_camera::Wrap(m_current.yaw);
    // May leave (-pi, pi]: the smoothing then takes the shorter way round.
    goal = m_current.yaw + game_camera::Wrap(y - m_current.yaw);
  }
  // Target and previous target change together, so the damping does not take the jump for a moving
  // goal.
  m_target.yaw = m_previousTarget.yaw = goal;
  m_previous.yaw = m_current.yaw;
}

void CGameCamera::SetPitchTarget(f32 pitch, bool immediate) {
  m_target.pitch = m_previousTarget.pitch = game_camera::Wrap(pitch);
  if (immediate) m_current.pitch = m_target.pitch;
  m_previous.pitch = m_current.pitch;
}

void CGameCamera::LoadPresetParams() { m_params = m_presetParams[m_presetIndex]; }

// Yaw and pitch are left out on purpose: they have setters of their own, which ApplyPresetChange
// calls next.
void CGameCamera::CopyPresetShape(SCameraAngles* record) const {
  const SCameraAngles& preset = Preset();
  record->distance = preset.distance;
  record->offsetX = preset.offsetX;
  record->offsetY = preset.offsetY;
  record->offsetZ = preset.offsetZ;
  record->extra = preset.extra;
  record->roll = game_camera::Wrap(preset.roll);
  record->fieldOfView = preset.fieldOfView;
}

void CGameCamera::LoadPresetShape(bool immediate) {
  for (SCameraAngles* record : {&m_target, &m_previousTarget}) CopyPresetShape(record);
  if (immediate) {
    // The whole record is copied, so yaw and pitch are saved around it; otherwise a change of
    // shape would also swing the view. The same is done for m_previous below, from which
    // SmoothShape starts.
    const f32 yaw = m_current.yaw, pitch = m_current.pitch;
    m_current = m_target;
    m_current.yaw = yaw, m_current.pitch = pitch;
  }
  const f32 yaw = m_previous.yaw, pitch = m_previous.pitch;
  m_previous = m_current;
  m_previous.yaw = yaw, m_previous.pitch = pitch;
}

void CGameCamera::ResetFollowAnchor() {
  const CCharacter* focus = GetFocus();
  // The height is zero because travel is measured on the ground plane only. The anchor belongs to
  // the focus, but the held focus below follows the camera's own character.
  if (focus) m_followAnchor = {focus->m_position.x, 0.0f, focus->m_position.z, 1.0f};
  if (m_character) {
    m_heldFocus = m_character->m_position;
    if (m_character->m_stateA & kCharaStateARaised) m_heldFocus.y += kFocusRaise;
  }
  m_flags &= ~kFlagHoldAutoFollow;
  m_followSpeed = m_followTime = m_lastFacingDiff = 0.0f;
}

void CGameCamera::ResetHeightOffsets() {
  // Damping continues from the present height towards the preset's, so the camera glides there and
  // does not jump.
  m_previous.offsetY = m_current.offsetY;
  m_target.offsetY = m_previousTarget.offsetY = Preset().offsetY;
}

// ---- Geometry --------------------------------------------------------------------------

S_FLOAT_VECTOR4 CGameCamera::HorizontalViewDirection(const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to) {
  const S_FLOAT_VECTOR4 delta{to.x - from.x, 0.0f, to.z - from.z, 0.0f};
  S_FLOAT_VECTOR4 direction;
  NormalizeHorizontal(&direction, &delta, &m_lastDirection);
  // The result is kept and goes into the next call, so the slope probe and the follow box, which
  // both come here within a frame, share this state.
  m_lastDirection = direction;
  return direction;
}

f32 CGameCamera::GetFocusTravel() const {
  const CCharacter* focus = GetFocus();
  if (!focus) return 0.0f;
  const f32 dx = focus->m_position.x - m_followAnchor.x, dz = focus->m_position.z - m_followAnchor.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Not a pure getter: it may move the held focus and store the view axes, even when the offsets are
// skipped.
S_FLOAT_VECTOR4 CGameCamera::ComputeLookPoint(bool skipOffsets) {
  if (m_character) {
    S_FLOAT_VECTOR4 base = m_character->m_position;
    if (m_character->m_stateA & kCharaStateARaised) base.y += kFocusRaise;
    const S_FLOAT_VECTOR4 moved{base.x - m_heldFocus.x, base.y - m_heldFocus.y, base.z - m_heldFocus.z, 0.0f};
    // Small movements leave the held focus where it is. Once the character is more than 15 away it
    // jumps to the new place, and the damping in UpdatePositions smooths that step.
    if (Vec3Length(&moved) > kHeldFocusSlack) m_heldFocus = base;
  }
  S_FLOAT_VECTOR4 look = m_heldFocus;
  look.w = 1.0f;
  const CCharacter* focus = GetFocus();
  if (focus && (focus->m_stateC & kCharaStateCLowered)) look.y -= kLoweredLook;
  if (skipOffsets) return look;
  // The offsets run along the view's own axes. The last finite axes are stored, so a view that was
  // not rebuilt, or came out not finite, can still be offset.
  if (WasViewRebuilt() && AxesFinite(GetBasis())) {
    m_lastAxes = GetBasis();
    m_haveAxes = true;
  }
  // Before any usable axes exist only the height offset can be applied, along the world's
  // vertical.
  if (!m_haveAxes) {
    look.y += GetOffsetY();
    return look;
  }
  const orgl::S_FLOAT_MATRIX44& axes = m_lastAxes;
  const f32 offsets[3] = {GetOffsetX(), GetOffsetY(), GetOffsetZ()};
  for (int row = 0; row < 3; ++row) {
    look.x += offsets[row] * axes.m[row][0];
    look.y += offsets[row] * axes.m[row][1];
    look.z += offsets[row] * axes.m[row][2];
  }
  return look;
}

S_FLOAT_VECTOR4 CGameCamera::ClampToFollowBox(const S_FLOAT_VECTOR4& previous, const S_FLOAT_VECTOR4& look) {
  const S_FLOAT_VECTOR4 f = HorizontalViewDirection(m_savedEye, m_savedTarget);
  const S_FLOAT_VECTOR4 half{m_params.boxHalfWidth, m_params.boxHalfHeight, m_params.boxHalfDepth, 0.0f};
  return game_camera::FollowBoxInView(previous, look, f, half);
}

void CGameCamera::RotateEyeYaw(f32 angle) {
  // The flag is set only when the helper reports a turn, and Update clears it at the end of the
  // frame.
  if (game_camera::RotateEyeAboutTargetY(this, angle)) m_flags |= kFlagEyeTurned;
}

void CGameCamera::RotateEyeAboutTargetX(f32 angle) { game_camera::RotateEyeAboutTargetX(this, angle); }

// ---- Update ------------------------------------------------------------------------------

void CGameCamera::ApplyPresetChange() {
  // This flag lives for one pass: UpdateAutoFollow reads it later in the same frame to end a
  // recentre boost.
  m_flags &= ~kFlagPresetApplied;
  if (m_presetIndex == m_presetApplied && !(m_flags & kFlagForcePreset)) return;
  const bool immediate = (m_flags & kFlagPresetAtOnce) != 0;
  const bool absolute = IsPreset4With(kFlagPreset4AbsoluteYaw);
  LoadPresetShape(immediate);
  SetPitchTarget(Preset().pitch, immediate);
  // Apart from preset 4 with an absolute yaw, the goal is the present view direction, so changing
  // presets keeps the heading. GetViewYaw reads eye and target, which Update has restored by now.
  SetYawTargetRaw(absolute ? Preset().yaw : GetViewYaw(), immediate);
  m_flags = (m_flags & ~kFlagForcePreset) | kFlagPresetApplied;
  m_presetApplied = m_presetIndex;
}

void CGameCamera::SelectParams() {
  // In a softening frame the parameters are not reloaded, so the formula below works on last
  // frame's values.
  if (!(m_flags & kFlagSoftenOnce)) {
    if (m_flags & kFlagOverrideParams)
      m_params = m_overrideParams;
    else
      LoadPresetParams();
  }
  if (m_flags & kFlagSoftenOnce) {
    m_flags &= ~kFlagSoftenOnce;
    // Moves the stiffness 30 percent of the way to 20: 10 becomes 13, and if the flag is set again
    // next frame, 15.1. A frame without the flag reloads the preset or override values.
    m_params.horizontalStiffness = 0.7f * m_params.horizontalStiffness + 6.0f;
  } else if (m_flags & kFlagStickTurned) {
    m_params.angleStiffness = 8.0f;
  }
}

// Turns the yaw goal towards the way the focus faces while it moves. The early returns skip the
// anchor update at the end, so travel keeps growing from the last completed pass.
void CGameCamera::UpdateAutoFollow(f32 travel, f32 dt) {
  if ((m_flags & kFlagHeld) || m_idleSide != kNoSide) return;
  const CCharacter* focus = GetFocus();
  if (!focus) return;
  m_flags &= ~kFlagAutoFollowed;
  const f32 diff = game_camera::Wrap(GetFocusFacingYaw() - GetViewYaw());
  const f32 pending = game_camera::Wrap(m_target.yaw - m_current.yaw);

  if ((m_flags & kFlagRecenterBoost) &&
      (pending == 0.0f ||
       (m_flags & (kFlagSoftenOnce | kFlagStickTurned | kFlagPreset4AbsoluteYaw | kFlagPresetApplied)) ||
       m_followSpeed > 0.0f))
    m_flags &= ~(kFlagRecenterBoost | kFlagAutoFollowed);

  constexpr f32 kHoldSlack = 0.008726646f;  // half a degree
  // Something else steers the yaw here, so following starts again from zero speed afterwards. The
  // hold is lifted once the remaining turn is within half a degree.
  if ((m_flags & (kFlagRecenter | kFlagPreset4AbsoluteYaw)) || (m_script.active && !m_script.yawFree)) {
    m_followSpeed = m_followTime = 0.0f;
    if ((m_flags & kFlagHoldAutoFollow) && std::fabs(pending) <= kHoldSlack) m_flags &= ~kFlagHoldAutoFollow;
    return;
  }
  // The facing has crossed to the other side of the view, or there is no earlier difference: the
  // built-up speed belongs to the old direction.
  if (diff * m_lastFacingDiff <= 0.0f) m_followSpeed = 0.0f;

  constexpr f32 kMinAngle = 0.03490658f;  // 2 degrees
  constexpr f32 kMaxAngle = 2.0943952f;   // 120 degrees
  // With a difference of 62 degrees the factor is (62 - 2) / 120 = 0.5; with a travel of 7.5 the
  // normal move factor is 1. The speed cap below is then 3 * 0.5 * 1 = 1.5.
  const f32 angleFactor = game_camera::Clamp((std::fabs(diff) - kMinAngle) / kMaxAngle, 0.0f, 1.0f);
  const CCharacter* followed = m_character;
  const bool slow = followed && followed->HasFollowFlags();
  const f32 moveFactor = slow ? game_camera::Clamp((travel - 0.5f) / 10.0f, 0.0f, 1.0f)
                              : game_camera::Clamp((travel - 2.5f) / 5.0f, 0.0f, 4.0f);

  if (m_flags & kFlagHoldAutoFollow) {
    if (std::fabs(pending) > kHoldSlack) {
      m_followSpeed = 0.0f;
      return;
    }
    m_flags &= ~kFlagHoldAutoFollow;
  }

  // Almost aligned, facing back towards the camera by more than 120 degrees, or hardly moving: the
  // speed fades out and is not cut off.
  if (std::fabs(diff) < kMinAngle || std::fabs(diff) > kMaxAngle || travel < 2.5f) {
    if (std::fabs(m_followSpeed) >= game_camera::kEpsilon) m_followSpeed = std::max(0.0f, m_followSpeed - 1.0f * dt);
  } else {
    const f32 cap = std::min(3.0f * angleFactor * moveFactor, slow ? 3.0f : 7.5f);
    const f32 s = std::min(m_followSpeed + 0.25f * dt, cap);
    // Following starts at speed 1 at once, even when the cap is lower, and grows slowly from
    // there.
    m_followSpeed = s <= 1.0f ? 1.0f : s;
  }
  // The time counts how long the focus has been moving, since it starts again from zero when it
  // stops.
  if (std::fabs(moveFactor) < game_camera::kEpsilon) m_followTime = 0.0f;

  const bool defaultMode = GetGameMode() == 0;
  const bool runningAction =
      followed && (followed->m_actionKind == 30 || followed->m_actionKind == 32 || followed->m_actionKind == 34);
  if (std::fabs(m_followSpeed) >= game_camera::kEpsilon || (defaultMode && moveFactor > 0.0f && runningAction)) {
    // The goal leads the view by three quarters of the difference, 45 degrees at most, eased in by
    // the ramp. In the default mode without follow flags, a follow time of 1.0 gives a ramp of
    // 0.5, so a difference of 40 degrees leads by 15.
    const f32 step = game_camera::Clamp(0.75f * diff, -0.7853982f, 0.7853982f);
    f32 a = 0.5f, b = 1.0f;
    if (slow)
      a = 0.25f, b = 1.0f;
    else if (!defaultMode)
      a = 1.0f, b = 1.5f;
    const f32 ramp = game_camera::Clamp((m_followTime - a) / b, 0.0f, 1.0f);
    f32 y = GetViewYaw() + ramp * step;
    if (defaultMode && std::fabs(y - m_previousTarget.yaw) >= game_camera::kPi)
      y += y < m_previousTarget.yaw ? game_camera::kTwoPi : -game_camera::kTwoPi;
    SetYawTargetRaw(game_camera::Wrap(y), false);
  }
  m_followTime += dt;
  m_flags |= kFlagAutoFollowed;
  m_lastFacingDiff = diff;
  m_followAnchor = {focus->m_position.x, 0.0f, focus->m_position.z, 1.0f};
}

void CGameCamera::UpdateSlopePitch(f32 travel, f32 dt, u32 player) {
  if (m_flags & kFlagHeld) return;
  // While the player or a recentre steers, the slope bias is frozen; it is dropped only if
  // automatic pitch is switched off.
  if (m_flags & (kFlagStickTurned | kFlagRecenterBoost)) {
    if (!GetCameraOptions(player).autoPitch) m_slopePitchBias = 0.0f;
    return;
  }
  if (EventHoldsCameraPitch()) {
    m_slopePitchBias = 0.0f;
    return;
  }
  // Never below 0.2, so the pitch still adapts slowly when the focus stands still.
  const f32 factor = game_camera::Clamp((travel - 2.5f) / 12.0f, 0.2f, 1.0f);
  if (!m_stage) return;

  const S_FLOAT_VECTOR4 f = HorizontalViewDirection(eye, target);
  // Probes at the target, 250 and 500 ahead. One hit in the grid ends the step with the bias
  // unchanged; only the first and last supply heights.
  const S_FLOAT_VECTOR4 probes[3] = {target, game_camera::AddScaled(target, 250.0f, f),
                                     game_camera::AddScaled(target, 500.0f, f)};
  if (const StageCellMap* grid = m_stage->m_grid)
    for (const S_FLOAT_VECTOR4& p : probes)
      if (StageGridContains(grid, p.x, p.z, true, 0)) return;
  const f32 h0 = GetGroundHeight(m_stage, probes[0]);
  const f32 h2 = GetGroundHeight(m_stage, probes[2]);
  // Negative when the ground rises ahead. A rise of more than 50 lowers the pitch, a fall of more
  // than 60 raises it, and nearly level ground lets the bias decay. Between those bands the bias
  // holds, which keeps it from flickering at a threshold.
  const f32 drop = h0 - h2;

  f32 delta = 0.0f, extra = 0.0f;
  if (drop < -50.0f) {
    delta = dt * game_camera::Degrees(15.0f) * std::min(drop / 100.0f, -1.0f) * factor;
  } else if (drop > 60.0f) {
    if (m_target.pitch < game_camera::Degrees(20.0f) && m_current.pitch < game_camera::Degrees(20.0f))
      delta = dt * game_camera::Degrees(12.0f) * std::max(drop / 100.0f, 1.0f) * factor;
  } else if (drop > -15.0f && drop < 15.0f) {
    // Written as a change, new value less old, because each branch hands a difference to the clamp
    // below.
    delta = DampTowards(m_slopePitchBias, 0.0f, m_slopePitchBias, dt * 0.15f, m_params.shapeStiffness, m_params.damping,
                        0.0f) -
            m_slopePitchBias;
  }
  // With no bias left on gentle ground, the pitch drifts back to the preset's. The drop is below
  // 25 here, so the two limits always yield 1 and -1: the rates are 7 degrees up and 12 down,
  // times dt and factor.
  if (std::fabs(m_slopePitchBias) < game_camera::kEpsilon && drop > -25.0f && drop < 25.0f &&
      !(m_flags & kFlagStickTurned)) {
    constexpr f32 kSlack = 0.02617994f;  // 1.5 degrees
    const f32 presetPitch = Preset().pitch;
    if (presetPitch - m_current.pitch > kSlack)
      extra = dt * game_camera::Degrees(7.0f) * std::max(drop / 100.0f, 1.0f) * factor;
    else if (m_current.pitch - presetPitch > kSlack)
      extra = dt * game_camera::Degrees(12.0f) * std::min(drop / 100.0f, -1.0f) * factor;
  }
  constexpr f32 kBiasLimit = 0.17453292f;  // 10 degrees
  const f32 bias = game_camera::Clamp(m_slopePitchBias + delta, -kBiasLimit, kBiasLimit);
  // Only the change of the clamped bias is added. Adding the bias itself would pile it up every
  // frame.
  m_target.pitch =
      game_camera::Clamp(m_target.pitch + (bias - m_slopePitchBias) + extra, m_params.pitchMin, m_params.pitchMax);
  m_slopePitchBias = bias;
}

void CGameCamera::UpdateActionPitch(f32 dt) {
  if (m_flags & (kFlagHeld | kFlagStickTurned | kFlagRecenterBoost)) return;
  if (EventHoldsCameraPitch()) {
    m_actionPitchBias = 0.0f;
    return;
  }
  const bool acting =
      m_character && InActionList(m_character->m_actionState, {1, 2, 3, 11, 12, 29, 30, 31, 32, 33, 34});
  // While one of these actions runs, the bias sinks to -3 degrees at 3.5 degrees per unit of dt;
  // afterwards it returns to 0 at twice that rate.
  const f32 bias = acting ? std::max(-0.05235988f, m_actionPitchBias - dt * 0.061086524f)
                          : std::min(0.0f, m_actionPitchBias + dt * game_camera::Degrees(7.0f));
  m_target.pitch =
      game_camera::Clamp(m_target.pitch + (bias - m_actionPitchBias), m_params.pitchMin, m_params.pitchMax);
  m_actionPitchBias = bias;
}

void CGameCamera::SmoothShape(f32 dt, u32 player) {
  f32 pitchStiffness = m_params.angleStiffness;
  const bool stickOrRecenter = (m_flags & (kFlagRecenter | kFlagStickTurned)) != 0;
  if (!stickOrRecenter && !IsPreset4With(kFlagPreset4KeepPitch) && !(m_flags & (kFlagNoAutoPitch | kFlagNoPitch)) &&
      GetCameraOptions(player).autoPitch) {
    constexpr f32 kFollowPitchCap = 0.2443461f;  // 14 degrees
    f32 p = Preset().pitch + GetPitchBias() + m_slopePitchBias + m_actionPitchBias;
    // With follow flags a pitch below 14 degrees gains 4 but stops at 14: a preset of 11 degrees
    // without bias ends at 14, not 15.
    if (m_character && m_character->HasFollowFlags() && p < kFollowPitchCap)
      p = std::min(p + 0.06981317f, kFollowPitchCap);
    // Rebuilds the goal from the preset and the biases, replacing what the slope and action steps
    // wrote to it this frame. The lower stiffness then makes the pitch follow gently.
    SetPitchTarget(p, false);
    pitchStiffness = 2.5f;
  }
  // This one holds for a single pass, whereas kFlagNoAutoPitch stays until it is cleared
  // elsewhere.
  m_flags &= ~kFlagNoPitch;

  const SCameraFollowParams& k = m_params;
  m_current.distance = DampTowards(m_previous.distance, m_target.distance, m_previousTarget.distance, dt,
                                   k.distanceStiffness, k.distanceDamping, 0.0f);
  f32 SCameraAngles::*const shapeFields[] = {&SCameraAngles::offsetX, &SCameraAngles::offsetY,
                                             &SCameraAngles::offsetZ, &SCameraAngles::roll,
                                             &SCameraAngles::extra,   &SCameraAngles::fieldOfView};
  for (f32 SCameraAngles::*field : shapeFields)
    m_current.*field =
        DampTowards(m_previous.*field, m_target.*field, m_previousTarget.*field, dt, k.shapeStiffness, k.damping, 0.0f);
  // The shape's previous values are stored here, but those of pitch and yaw only at the end of
  // Update, after a swing may have changed the yaw.
  m_previous.distance = m_current.distance;
  for (f32 SCameraAngles::*field : shapeFields) m_previous.*field = m_current.*field;

  SmoothAngles(dt, player, pitchStiffness);
}

void CGameCamera::SmoothAngles(f32 dt, u32 player, f32 pitchStiffness) {
  m_current.pitch =
      DampTowards(m_previous.pitch, m_target.pitch, m_previousTarget.pitch, dt, pitchStiffness, m_params.damping, 0.0f);
  // The yaw takes its goal undamped; the pitch above is still smoothed.
  if (m_flags & kFlagYawJumps) {
    m_current.yaw = m_target.yaw;
    return;
  }
  const bool following = (m_flags & kFlagAutoFollowed) && !(m_flags & kFlagRecenterBoost);
  // While following, the built-up speed serves as the stiffness. Otherwise the player's speed
  // option scales it: 0 gives half and 7 the full value.
  const f32 k =
      following ? m_followSpeed : m_params.angleStiffness * (0.5f + 0.5f * GetCameraOptions(player).speed / 7.0f);
  m_current.yaw = DampTowards(m_previous.yaw, m_target.yaw, m_previousTarget.yaw, dt, k, m_params.damping, 0.0f);
}

void CGameCamera::UpdatePositions(f32 dt) {
  S_FLOAT_VECTOR4 box, wanted, goalTarget, goalEye;
  const S_FLOAT_VECTOR4 look = ComputeLookPoint(false);
  if (!(m_flags & kFlagRigidFollow)) {
    box = ClampToFollowBox(m_followPoint, look);
    // The eye is smoothed straight behind the look point, and Update rotates it afterwards.
    // Turning the camera therefore does not pull the eye through the lag of its position.
    wanted = {box.x, box.y, box.z - GetDistance(), 1.0f};
    const SCameraFollowParams& k = m_params;
    auto damp = [&](f32 current, f32 goal, f32 previous, f32 stiffness) {
      return DampTowards(current, goal, previous, dt, stiffness, k.damping, 0.0f);
    };
    goalTarget = {damp(m_savedTarget.x, box.x, m_followPoint.x, k.horizontalStiffness),
                  damp(m_savedTarget.y, box.y, m_followPoint.y, k.verticalStiffness),
                  damp(m_savedTarget.z, box.z, m_followPoint.z, k.horizontalStiffness), 1.0f};
    goalEye = {damp(m_unrotatedEye.x, wanted.x, m_wantedUnrotatedEye.x, k.horizontalStiffness),
               damp(m_unrotatedEye.y, wanted.y, m_wantedUnrotatedEye.y, k.verticalStiffness),
               damp(m_unrotatedEye.z, wanted.z, m_wantedUnrotatedEye.z, k.horizontalStiffness), 1.0f};
  } else {
    // Rigid following takes the look point as it is, without box or damping. The stored points are
    // still updated below, so a return to smooth following starts from here.
    box = goalTarget = look;
    wanted = goalEye = {look.x, look.y, look.z - GetDistance(), 1.0f};
  }
  SetTarget(goalTarget);
  SetEye(goalEye);
  m_followPoint = box;
  m_wantedUnrotatedEye = wanted;
  m_unrotatedEye = goalEye;
}

// Swings the yaw round the character when the stage blocks the line from the eye. It runs after
// this frame's rotation, so the turn shows in the next frame.
void CGameCamera::AvoidObstruction(f32 dt) {
  if (!m_character || !InActionList(m_character->m_actionState, {1, 2, 11, 20, 30, 32, 34}) || m_extension != 0) {
    m_swingSpeed = 0.0f;
    return;
  }
  const S_FLOAT_VECTOR4& centre = m_character->m_position;
  S_FLOAT_VECTOR4 hit, normal;
  if (m_stage && QueryStageCollision(m_stage, &hit, &normal, eye, centre, 0.0f)) {
    constexpr f32 kSideAngle[2] = {0.7853982f, -0.7853982f};
    // Tries the eye's place turned by 45 degrees one way, then the other, and takes the first with
    // a clear line. A change of side starts again from zero speed.
    for (u32 side = 0; side < 2; ++side) {
      f32 x = eye.x - centre.x, z = eye.z - centre.z;
      game_camera::TurnHorizontal(&x, &z, kSideAngle[side]);
      const S_FLOAT_VECTOR4 turned{centre.x + x, eye.y, centre.z + z, 1.0f};
      if (QueryStageCollision(m_stage, &hit, &normal, turned, centre, 0.0f)) continue;
      if (side != m_swingSide) m_swingSpeed = 0.0f;
      // Speed grows by 0.05 per call whatever dt is, up to pi. The step limit of 22.5 degrees
      // therefore only bites when dt exceeds 0.125.
      if (m_swingSpeed < game_camera::kPi) m_swingSpeed = std::min(m_swingSpeed + 0.05f, game_camera::kPi);
      const f32 step = std::min(dt * m_swingSpeed, kSwingStep);
      m_current.yaw += side == 0 ? step : -step;
      m_swingSide = side;
      m_flags |= kFlagSwung;
      return;
    }
    // Both sides are blocked as well: yaw and swing speed stay as they are.
    return;
  }
  // The line is clear again: the swing runs out on its last side, losing speed twice as fast as it
  // gained it.
  if (m_swingSpeed > 0.0f) {
    m_swingSpeed = std::max(0.0f, m_swingSpeed - 0.1f);
    const f32 step = std::min(dt * m_swingSpeed, kSwingStep);
    if (m_swingSide == 0) m_current.yaw += step;
    if (m_swingSide == 1) m_current.yaw -= step;
  }
}

void CGameCamera::KeepEyeAboveFocus() {
  const CCharacter* focus = GetFocus();
  if (!focus) return;
  // The height comes from the ground under the focus, not under the eye.
  const f32 floor = focus->m_groundHeight + kEyeAboveGround;
  if (eye.y <= floor) SetEye({eye.x, floor, eye.z, eye.w});
}

void CGameCamera::Update(u32 player, f32 dt) {
  // Starts from the eye and target saved before last frame's blend and ground limit, so those
  // corrections do not feed back into the smoothing.
  SetTarget(m_savedTarget);
  SetEye(m_savedEye);
  // Measured once, before UpdateAutoFollow moves the anchor; the slope step needs the same value.
  const f32 travel = GetFocusTravel();
  ApplyPresetChange();
  SelectParams();
  UpdateAutoFollow(travel, dt);
  UpdateSlopePitch(travel, dt, player);
  UpdateActionPitch(dt);
  if (!m_script.active) {
    SmoothShape(dt, player);
  } else {
    UpdateScriptedMove(dt);
    // A script replaces the shape smoothing. The angles are still damped here if it leaves the yaw
    // to the player.
    if (m_script.yawFree) SmoothAngles(dt, player, m_params.angleStiffness);
  }

  UpdatePositions(dt);
  // Must come after all damping of this frame, which still compares the goal with the previous
  // one.
  m_previousTarget = m_target;
  // Pitch before yaw: the unrotated eye lies along z, where a turn about x tilts it. After the yaw
  // the same turn would no longer be a pure pitch.
  RotateEyeAboutTargetX(GetPitch());
  RotateEyeYaw(GetYaw());
  if (g_pBattleMain && g_pBattleMain->m_stage) {
    m_flags &= ~kFlagSwung;
    AvoidObstruction(dt);
  }
  m_savedTarget = target;
  m_savedEye = eye;
  SetFieldOfView(m_current.fieldOfView);
  spare = m_current.extra;
  SetRoll(m_current.roll);
  ApplyShotBlend(dt);
  KeepEyeAboveFocus();
  m_idleDelay = std::max(0.0f, m_idleDelay - m_idleDelay * dt * dt);
  // These requests last for one frame. Whoever wants them to continue has to set them again before
  // the next Update.
  m_flags = (m_flags & ~(kFlagRecenter | kFlagEyeTurned | kFlagRigidFollow | kFlagPresetAtOnce)) | kFlagStickAllowed |
            kFlagRecenterAllowed;
  viewDirty = projectionDirty = 1;
  // Taken after AvoidObstruction, so next frame's damping starts from the swung yaw and keeps the
  // swing.
  m_previous.pitch = m_current.pitch;
  m_previous.yaw = m_current.yaw;
  // Read anew each frame, so a change in the options menu works without another Init.
  const SCameraOptions options = GetCameraOptions(player);
  m_flags = (m_flags & ~(kFlagVerticalNotInverted | kFlagHorizontalNotInverted)) |
            (options.verticalAxis ? kFlagVerticalNotInverted : 0u) |
            (options.horizontalAxis ? kFlagHorizontalNotInverted : 0u);
}
