/*
 * Plays a short camera cut-in on a character: a timed shot with its own lights, two effects and
 * sounds, plus the 2-D steps that lay it over the picture. Init comes first, since Start does
 * nothing without services; Start picks a table variant and marks the start pending, and the next
 * Update begins the clock. Updates then move the camera, lights and effects from the same time
 * left, and End runs on the Update after the running flag falls. Shots and light colours come from
 * g_CameraTable, so a table has to be parsed before the cut-in that uses it.
 */
#include "game/render/action_camera.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/link_data.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/pb_parameters.h"
#include "game/render/battle_view.h"
#include "game/render/render_target_pool.h"
#include "game/render/scene_camera.h"

// Variant() looks the slot up on every use, so parsing a new file into it changes a cut-in that is
// already running.
S_CAMERA_TABLE_SLOT g_CameraTable[kCameraTableSlots];

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kDegrees = kPi / 180.0f;
// Serves both as the tolerance on w and as the limit on squared lengths, where it treats vectors
// shorter than about 0.0035 as zero.
constexpr f32 kEpsilon = 1.1920929e-5f;

// Record floats -> (vector, first component); three floats each but vector 9.
struct S_RECORD_FIELD {
  u32 firstFloat, vector, count;
};
// Vectors 0-2 are light directions, 3 is light 0's colour, 7 the offset from the camera bone and 8
// the view direction. Vector 9 packs four scalars: floats 6 to 9 are the final distance, the extra
// distance at the start, the field of view and the roll.
constexpr S_RECORD_FIELD kRecordFields[] = {
    {0, 7, 3}, {3, 8, 3}, {6, 9, 4}, {10, 0, 3}, {13, 3, 3}, {16, 1, 3},
    {19, 4, 3}, {22, 2, 3}, {25, 5, 3}, {28, 6, 3},
};

// Radians. The rows differ only for variants 0 and 1.
constexpr f32 kHeadings[2][kCameraVariants] = {
    {-0.4019f, 3.351f, 1.8151f, 4.4156f, 4.4156f, 1.8151f},
    {-0.2319f, 3.311f, 1.8151f, 4.4156f, 4.4156f, 1.8151f},
};
constexpr f32 kHeights[kCameraVariants] = {0, 5, -7, -10, -10, -7};

// Offsets in pixels of a 1280x720 screen, with b counted from the bottom edge.
struct S_ANCHOR {
  f32 a, b, degrees;
};
constexpr S_ANCHOR kOrdinaryAnchors[kCameraVariants] = {
    {-483, -408, 23}, {1613, -841, 168}, {1458, 525, -104}, {340, -1536, 107}, {82, -1434, 95}, {1197, 688, -85},
};
constexpr S_ANCHOR kFieldEventAnchors[2] = {{-283, -408, 13}, {1613, -651, 168}};

bool HasNan(const orgl::S_FLOAT_VECTOR4& v) {
  return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z) || std::isnan(v.w);
}
// A position must have w of 1. UpdateCamera keeps its last good point when a bone fails this test.
bool ValidPoint(const orgl::S_FLOAT_VECTOR4& p) { return !HasNan(p) && std::fabs(p.w - 1.0f) <= kEpsilon; }
orgl::S_FLOAT_VECTOR4 Sum(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
// The midpoint when the two make a valid one.
bool Midpoint(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, orgl::S_FLOAT_VECTOR4* out) {
  // Two points with w of 1 add up to 2, and a NaN in either input carries into the sum, so one
  // check covers both.
  const orgl::S_FLOAT_VECTOR4 s = Sum(a, b);
  if (HasNan(s) || std::fabs(s.w - 2.0f) > kEpsilon) return false;
  *out = ScaleVec3(s, 0.5f);
  // ScaleVec3 leaves w alone, so it is halved here to get back to 1.
  out->w = s.w * 0.5f;
  return true;
}
// Turns about the Y axis: 90 degrees takes (0, 0, 1) to (1, 0, 0).
orgl::S_FLOAT_VECTOR4 TurnVertical(const orgl::S_FLOAT_VECTOR4& v, f32 a) {
  const f32 s = std::sin(a), c = std::cos(a);
  return {v.z * s + v.x * c, v.y, v.z * c - v.x * s, v.w};
}
orgl::S_FLOAT_VECTOR4 TurnZ(const orgl::S_FLOAT_VECTOR4& v, f32 b) {
  const f32 s = std::sin(b), c = std::cos(b);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z, v.w};
}
orgl::S_FLOAT_VECTOR4 RotateByMatrix(const orgl::S_FLOAT_VECTOR4& v, const orgl::S_FLOAT_MATRIX44& m) {
  orgl::S_FLOAT_VECTOR4 out;
  Vec3TransformNormal(&out, &m, &v);
  return out;
}
// A pose: turned about Z by the heading, at `position` turned the same way.
orgl::S_FLOAT_MATRIX44 HeadingPose(f32 heading, const orgl::S_FLOAT_VECTOR4& position) {
  orgl::S_FLOAT_MATRIX44 m;
  Mat44RotateZ(&m, &orgl::kIdentityMatrix, heading);
  // The position is turned while the matrix is still a pure rotation; only then does row 3 receive
  // it as the translation.
  const orgl::S_FLOAT_VECTOR4 p = RotateByMatrix(position, m);
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  m.m[3][3] = 1.0f;
  return m;
}

}  // namespace

// ---- camera tables ----------------------------------------------------------------------------

bool ParseCameraTable(u32 tableSlot, const u8* bytes, u64 size, u32 fileNumber) {
  if (tableSlot >= kCameraTableSlots) return false;
  S_CAMERA_TABLE_SLOT& slot = g_CameraTable[tableSlot];
  // Cleared first: a short file must not keep the previous file's variants.
  slot = S_CAMERA_TABLE_SLOT{};
  // The division drops an incomplete last record, and records beyond the variants are ignored.
  const u64 records = std::min<u64>(bytes ? size / kCameraRecordBytes : 0, kCameraVariants);
  for (u64 r = 0; r < records; ++r) {
    f32 f[kCameraRecordBytes / 4];
    std::memcpy(f, bytes + r * kCameraRecordBytes, kCameraRecordBytes);
    S_CAMERA_VARIANT& v = slot.variants[r];
    for (const S_RECORD_FIELD& field : kRecordFields) {
      // Writes through x as an array, which needs the vector's four floats to lie next to each
      // other in order.
      f32* dst = &v.v[field.vector].x;
      for (u32 i = 0; i < field.count; ++i) dst[i] = f[field.firstFloat + i];
    }
  }
  // Variants 4 and 5, used by kinds other than 0, repeat 3 and 2 when the file is short. The
  // heading and height tables pair the same columns.
  if (records < kCameraVariants) {
    slot.variants[4] = slot.variants[3];
    slot.variants[5] = slot.variants[2];
  }
  slot.fileNumber = fileNumber;
  return true;
}

// A failure before parsing leaves the slot's previous table in place.
bool LoadCameraTable(u32 tableSlot, u32 fileNumber) {
  if (tableSlot >= kCameraTableSlots || !orgl::g_pLinkDataManager) return false;
  orgl::IMemoryAllocator* heap = orgl::g_pLinkDataManager->GetDefaultAllocator();
  if (!heap) return false;
  const u32 id = kCameraTableFileBase + fileNumber;
  u32 size = 0;
  void* file = orgl::LoadLinkDataFile(id, heap, &size, orgl::IsLinkDataFileCompressed(id));
  if (!file) return false;
  const bool ok = ParseCameraTable(tableSlot, static_cast<const u8*>(file), size, fileNumber);
  // Parsing copies the values out, so the file is not needed any longer.
  heap->Free(file);
  return ok;
}

// ---- tables by kind and mode -----------------------------------------------------------------

void CActionCamera::StartTimes(u32 playerIndex, u32 kind, u32 mode, f32* timeLeft, f32* duration) {
  // Player 1 with kind 0 starts with more time left than the duration. The surplus of 0.25 is a
  // wait: effect B and the streaks hold back until the time left has dropped below the duration.
  if (playerIndex == 1) {
    *duration = 0.6833333f;
    *timeLeft = kind != 0 ? 0.6833333f : 0.9333333f;
    return;
  }
  *duration = mode == 1 ? 1.275f : mode == 3 ? 0.5125f : 0.9333333f;
  *timeLeft = *duration;
}

u32 CActionCamera::EffectAId(u32 kind, u32 mode, bool fieldEvent) {
  if (kind != 0) return 170;
  if (mode == 1 || mode == 2) return 1303;
  // A field event changes the effect only in mode 0; modes 1 and 2 were settled above.
  if (mode == 3 || (mode == 0 && fieldEvent)) return 1308;
  return 163;
}

f32 CActionCamera::EffectBHeading(u32 variant, bool secondTable) {
  assert(variant < kCameraVariants);
  return kHeadings[secondTable ? 1 : 0][variant];
}

f32 CActionCamera::EffectBHeight(u32 variant) {
  assert(variant < kCameraVariants);
  return kHeights[variant];
}

// Answers the position in x and y and the angle in radians in z. Variant 0 at 1920x1080 gives x =
// 1.5 * -483 = -724.5 and y = 1080 + 1.5 * -408 = 468.
orgl::S_FLOAT_VECTOR4 CActionCamera::StreakAnchor(u32 variant, bool fieldEventSet, f32 width, f32 height) {
  assert(variant < kCameraVariants);
  const S_ANCHOR& a = fieldEventSet && variant < 2 ? kFieldEventAnchors[variant] : kOrdinaryAnchors[variant];
  return {width / 1280.0f * a.a, height + height / 720.0f * a.b, a.degrees * kDegrees, 0.0f};
}

bool CActionCamera::StreakQuad(f32 width, f32 height, orgl::S_FLOAT_VECTOR2 (&corners)[4]) const {
  // The corners stay unwritten on false, so callers must test the answer before reading them.
  if (!IsShowing() || m_timeLeft > m_duration - kStreakDelay) return false;
  const bool fieldSet = m_mode == 2 || m_mode == 3 || (m_mode == 0 && FieldEvent());
  // At 1280x720 the ordinary streak is 2048 long and 768 high, the field one 1536 by 307.2.
  const f32 h = height / 720.0f * 512.0f * (fieldSet ? 0.6f : 1.5f);
  const f32 l = width / 1280.0f * 512.0f * (fieldSet ? 3.0f : 4.0f);
  const f32 shift = fieldSet ? height / 1080.0f * 30.0f : 0.0f;
  const orgl::S_FLOAT_VECTOR4 anchor = StreakAnchor(m_variant, fieldSet, width, height);
  // The slide follows the ordinary angle even with the field anchors: variant 0 is then drawn at
  // 13 degrees but moves along 23.
  const f32 ordinaryAngle = StreakAnchor(m_variant, false, width, height).z;
  // Goes from 0 to 1 over the first 0.2 of the duration. At 0.1 it is 0.5, which leaves a slide of
  // 1000 pixels on a 1920-wide screen.
  const f32 p = m_timeLeft <= m_duration ? std::min((m_duration - m_timeLeft) / 0.2f, 1.0f) : 0.0f;
  const f32 slide = width / 1920.0f * 2000.0f * (1.0f - p);
  const f32 c = std::cos(anchor.z), s = std::sin(anchor.z);
  // Top left, top right, bottom left, bottom right, turning about the bottom left before the
  // shift. DrawStreaks lists its texture corners in the same order.
  const orgl::S_FLOAT_VECTOR2 local[4] = {{0, -h + shift}, {l, -h + shift}, {0, shift}, {l, shift}};
  for (u32 i = 0; i < 4; ++i) {
    corners[i].x = local[i].x * c - local[i].y * s + anchor.x + slide * std::cos(ordinaryAngle);
    corners[i].y = local[i].x * s + local[i].y * c + anchor.y + slide * std::sin(ordinaryAngle);
  }
  return true;
}

// ---- the cut-in -----------------------------------------------------------------------------------

const S_CAMERA_VARIANT& CActionCamera::Variant() const {
  // The remainders keep both indices inside the table whatever the members hold.
  return g_CameraTable[m_tableSlot % kCameraTableSlots].variants[m_variant % kCameraVariants];
}

namespace {

// Four lights of the first kind and an ambient colour.
constexpr u32 kCutInLightCapacity = CActionCamera::kLightCount | orgl::kContextAmbient;
// {direction, colour} of each light: down, light 0 white, the rest black.
constexpr orgl::S_FLOAT_VECTOR4 kCutInStartLights[CActionCamera::kLightCount][2] = {
    {{0, -1, 0, 0}, {1, 1, 1, 1}},
    {{0, -1, 0, 0}, {0, 0, 0, 1}},
    {{0, -1, 0, 0}, {0, 0, 0, 1}},
    {{0, -1, 0, 0}, {0, 0, 0, 1}},
};

}  // namespace

bool CActionCamera::Init(u32 playerIndex, IActionCameraServices* services, orgl::IMemoryAllocator* allocator) {
  assert(playerIndex < 2);
  m_playerIndex = playerIndex;
  m_services = services;
  m_tableSlot = 0;
  m_flags = 0;
  m_ambient = {1, 1, 1, 1};
  static_assert(sizeof(m_sceneParams) / sizeof(u32) == kSceneParamWords);
  InitSceneParams(m_sceneParams);
  ReleaseObjects();  // a camera set up again
  m_lightSet = orgl::CSceneContext::Create(kCutInLightCapacity, allocator);
  if (!m_lightSet) return false;
  m_lightSet->SetLights0(kLightCount, &kCutInStartLights[0][0]);
  m_lightSet->SetAmbient(kLightAmbient);
  // Cleared after SetAmbient, so the set ends without the ambient bit whatever that call does to
  // the state.
  m_lightSet->m_state &= ~orgl::kContextAmbient;
  m_parameterObject = orgl::CPhysicallyBasedShaderParameter::Create(allocator);
  // On false the light set may still be held; Term or another Init releases it.
  return m_parameterObject != nullptr;
}

void CActionCamera::ReleaseObjects() {
  if (m_parameterObject) orgl::ReleaseResourceRef(m_parameterObject);
  if (m_lightSet) orgl::ReleaseResourceRef(m_lightSet);
  // Null pointers make a repeated call do nothing, which lets both Init and Term call this.
  m_parameterObject = nullptr;
  m_lightSet = nullptr;
}

const orgl::S_FLOAT_VECTOR4& CActionCamera::GetLightDirection(u32 i) const {
  assert(i < kLightCount);
  // Lights are stored as direction and colour in turn, so light 2 has its direction at 4 and its
  // colour at 5. The reference points into the light set and must not outlive it.
  return m_lightSet ? m_lightSet->Lights(orgl::eLIGHT_DIRECTIONAL)[2 * i] : kCutInStartLights[i][0];
}

const orgl::S_FLOAT_VECTOR4& CActionCamera::GetLightColour(u32 i) const {
  assert(i < kLightCount);
  return m_lightSet ? m_lightSet->Lights(orgl::eLIGHT_DIRECTIONAL)[2 * i + 1] : kCutInStartLights[i][1];
}

void CActionCamera::Start(CCharacter* character, u32 tableSlot, u32 viewIndex, u32 kind, u32 mode) {
  assert(mode < 4);
  if (!m_enabled || !character || !m_services) return;
  // During a field event only the players it counts get a cut-in.
  if (FieldEvent() && m_playerIndex >= m_services->GetFieldEventPlayerCount()) return;
  if (const f32* block = m_services->GetEnvironmentBlock()) LoadEnvironment(block, m_services->GetEnvTint());
  // Only a request: the clock and effect A start in Activate, on the next Update.
  m_flags |= kStartPending;
  m_kind = kind;
  m_character = character;
  m_tableSlot = tableSlot % kCameraTableSlots;
  m_viewIndex = viewIndex;
  m_mode = mode;
  // Forgets the last shot's points, which UpdateCamera would otherwise fall back on when a bone is
  // not valid.
  m_keptEye = m_keptTarget = m_keptBase = {0, 0, 0, 0};
  if (kind == 0) {
    // One random bit chooses between variants 0 and 1 for player 0, and 2 and 3 for player 1.
    // Other kinds take no draw and get 4 or 5 by player.
    const u32 x = StepSharedRandom();
    m_variant = m_playerIndex == 0 ? (x >> 16) & 1 : ((x >> 16) & 1 ? 3 : 2);
  } else {
    m_variant = m_playerIndex + 4;
  }
  // Comes after the draw, so mode 1 with kind 0 still advances the random sequence.
  if (mode == 1) m_variant = 0;
  const f32 scale = m_services->UsesSecondActionTables(character) ? 0.3f : 0.5f;
  if (m_lightSet) {
    orgl::S_FLOAT_VECTOR4* lights = m_lightSet->Lights(orgl::eLIGHT_DIRECTIONAL);
    // Variant() depends on the slot and variant chosen above, so the colour cannot be set earlier.
    // ScaleVec3 dims it but keeps its w.
    lights[1] = ScaleVec3(Variant().v[3], scale);
    for (u32 i = 1; i < kLightCount; ++i) lights[2 * i + 1] = {0, 0, 0, lights[2 * i + 1].w};
  }
  S_CUT_IN_POSE pose;
  // Aims the lights at once instead of waiting for the first Update; without a pose they keep
  // their former directions.
  if (m_services->GetPose(character, &pose)) UpdateLights(pose);
  m_services->SetCutInEffectLayers();
}

void CActionCamera::Activate() {
  if (!(m_flags & kStartPending)) return;
  m_flags = static_cast<u16>((m_flags & ~kStartPending) | kRunning | kShowing);
  StartTimes(m_playerIndex, m_kind, m_mode, &m_timeLeft, &m_duration);
  // An effect A still alive from an earlier cut-in is kept rather than played twice.
  if (!(m_flags & kNoScreenEffects) && !m_services->IsEffectAlive(m_effectA))
    m_effectA = m_services->PlayEffect(EffectAId(m_kind, m_mode, FieldEvent()));
}

void CActionCamera::Update(f32 step) {
  if (!m_services) return;
  Activate();
  if (m_flags & kRunning) {
    // The clamp makes the time reach exactly 0, which the comparison below relies on.
    if (m_timeLeft > 0.0f) m_timeLeft = std::max(m_timeLeft - step, 0.0f);
    // Kind 0 ends by itself. Other kinds hold the final shot at time 0 until Cancel turns them
    // into kind 0 or End is called. The camera and effects still get this last update; End follows
    // on the next one.
    if (m_timeLeft == 0.0f && m_kind == 0) m_flags &= static_cast<u16>(~kRunning);
    UpdateCamera();
    UpdateEffects(step);
  } else if (m_flags & kShowing) {
    End();
  }
}

void CActionCamera::UpdateLights(const S_CUT_IN_POSE& pose) {
  const S_CAMERA_VARIANT& v = Variant();
  // Only lights 0 to 2 follow the camera bone. Light 3 keeps the direction Init gave it and stays
  // black.
  for (u32 i = 0; i < 3; ++i) {
    orgl::S_FLOAT_VECTOR4 d = RotateByMatrix(v.v[i], pose.cameraBone);
    Vec3NormalizeSafe(&d);
    // Restores the table's w, which the turn and the normalising need not preserve.
    d.w = v.v[i].w;
    if (m_lightSet) m_lightSet->Lights(orgl::eLIGHT_DIRECTIONAL)[2 * i] = d;
  }
}

void CActionCamera::UpdateCamera() {
  S_CUT_IN_POSE pose;
  // Without a pose the last eye, target and up vector stay in use.
  if (!m_character || !m_services->GetPose(m_character, &pose)) return;
  const S_CAMERA_VARIANT& v = Variant();
  // Time since the shot proper began; negative during player 1's initial wait.
  const f32 e = m_duration - std::max(m_timeLeft, 0.0f);
  orgl::S_FLOAT_VECTOR4 p;
  orgl::S_FLOAT_VECTOR4 offset = v.v[7];
  // A w of 1 makes the bone's translation apply to the offset.
  offset.w = 1.0f;
  Vec4Transform(&p, &pose.cameraBone, &offset);
  if (p.w != 0.0f) p = {p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
  orgl::S_FLOAT_VECTOR4 d = RotateByMatrix(v.v[8], pose.root);
  const f32 lenSq = d.x * d.x + d.y * d.y + d.z * d.z;
  if (lenSq < kEpsilon) {
    d = {0, 0, 1, 0};
  } else {
    const f32 len = std::sqrt(lenSq);
    d = {d.x / len, d.y / len, d.z / len, 0};
  }
  // Closes in quickly on the final distance: the extra part is whole at e = 0 and about 5% of that
  // at e = 0.2.
  const f32 zoom = v.v[9].x + v.v[9].y * std::exp(-15.0f * e);
  orgl::S_FLOAT_VECTOR4 target = p;
  orgl::S_FLOAT_VECTOR4 eye{p.x + d.x * zoom, p.y + d.y * zoom, p.z + d.z * zoom, p.w};
  const bool fieldEvent = FieldEvent();
  // Mode 1 is tested first, so a field event does not move it to the other shot but only reverses
  // its turn.
  if (m_mode == 1) {
    if (ValidPoint(pose.targetBone)) m_keptTarget = pose.targetBone;
    orgl::S_FLOAT_VECTOR4 base;
    if (Midpoint(pose.eyeBones[0], pose.eyeBones[1], &base)) m_keptBase = base;
    orgl::S_FLOAT_VECTOR4 o{pose.facing.x * 1100, pose.facing.y * 1100, pose.facing.z * 1100, pose.facing.w * 1100};
    // Circles the eye 1100 units out along the facing: at e = 1 it has turned 45 degrees about Y,
    // then 15 about Z.
    o = TurnZ(TurnVertical(o, (fieldEvent ? -1.0f : 1.0f) * e * 45.0f * kDegrees), e * 15.0f * kDegrees);
    target = m_keptTarget;
    eye = Sum(m_keptBase, o);
  } else if (m_mode == 2 || m_mode == 3 || fieldEvent) {
    orgl::S_FLOAT_VECTOR4 t;
    if (Midpoint(pose.targetBones[0], pose.targetBones[1], &t)) m_keptTarget = t;
    target = m_keptTarget;
    orgl::S_FLOAT_VECTOR4 aim;
    const bool aimValid = Midpoint(pose.aimBones[0], pose.aimBones[1], &aim);
    // With a bad aim or base bone the eye stays where it was, while the target still follows its
    // own bones.
    if (aimValid && ValidPoint(pose.baseBone)) {
      orgl::S_FLOAT_VECTOR4 dd{aim.x - pose.baseBone.x, aim.y - pose.baseBone.y, aim.z - pose.baseBone.z,
                               aim.w - pose.baseBone.w};
      const f32 l2 = dd.x * dd.x + dd.y * dd.y + dd.z * dd.z;
      if (l2 < kEpsilon) {
        dd = {0, 0, 1, 0};
      } else {
        const f32 l = std::sqrt(l2);
        dd = {dd.x / l, dd.y / l, dd.z / l, dd.w / l};
      }
      dd = ScaleVec3(dd, 220.0f);
      // ScaleVec3 skips w, so it is scaled by hand. Between two valid points it is about 0, and
      // the eye keeps the target's w.
      dd.w *= 220.0f;
      m_keptEye = Sum(target, TurnVertical(dd, e * 20.0f * kDegrees));
    }
    eye = m_keptEye;
  }
  m_eye = eye;
  m_target = target;
  // Rolls about the table's view direction in all modes, even where the eye was placed by other
  // bones.
  const orgl::S_FLOAT_MATRIX44 roll = AxisAngleMatrix(d, v.v[9].w);
  const orgl::S_FLOAT_VECTOR4 up{0, 1, 0, 0};
  m_up = RotateByMatrix(up, roll);
  m_fov = v.v[9].z;
  UpdateLights(pose);
}

void CActionCamera::UpdateEffects(f32 step) {
  const bool fieldEvent = FieldEvent();
  // Any mode in a field event takes the second headings, mode 1 included, whereas StreakQuad keeps
  // mode 1 on the ordinary anchors.
  const bool second = m_mode == 2 || m_mode == 3 || fieldEvent;
  const f32 heading = EffectBHeading(m_variant, second);
  const f32 height = EffectBHeight(m_variant);
  orgl::S_FLOAT_MATRIX44 turned;
  // Adds three quarters of a turn to the heading.
  Mat44RotateZ(&turned, &orgl::kIdentityMatrix, heading + 4.712389f);
  if (m_services->IsEffectAlive(m_effectA))
    m_services->SetEffectPose(m_effectA, turned);
  else if (!(m_flags & kNoScreenEffects))
    m_effectA = m_services->PlayEffect(EffectAId(m_kind, m_mode, fieldEvent));
  // Stands before the block that starts effect B, so the pose given at the start lasts until the
  // next Update. From then on the effect slides from 50 to 0 over kStreakDelay.
  if (m_effectBStarted) {
    m_effectBTime += step;
    const f32 p = std::min(m_effectBTime / kStreakDelay, 1.0f);
    m_services->SetEffectPose(m_effectB, HeadingPose(heading, {(1.0f - p) * 50.0f, height, 0, 1}));
  }
  if (m_duration > m_timeLeft && !m_effectBStarted) {
    m_effectB = m_services->PlayEffect(EffectBId(m_kind));
    m_services->SetEffectPose(m_effectB, HeadingPose(heading, {-25.0f, height, 0, 1}));
    m_services->AttachEffectToView(m_effectB, m_viewIndex);
    m_effectBStarted = 1;
    m_effectBTime = 0.0f;
    if (m_kind != 0)
      m_services->PlaySe(195);
    else
      m_services->PlayCharacterSe(195, m_character);
  }
  if (m_kind == 0 && m_playerIndex == 1 && m_timeLeft < kStreakDelay) {
    m_effectB = m_services->PlayEffect(EffectBId(m_kind));
    m_services->SetEffectPose(m_effectB, HeadingPose(EffectBHeading(m_variant, false) + kPi, {0, -height, 0, 1}));
    m_services->AttachEffectToView(m_effectB, m_viewIndex);
  }
  // The flag is set for every kind, but only kind 0 has a sound here. It keeps the sound from
  // repeating during the last twelfth.
  if (m_playerIndex == 1 && m_timeLeft < 0.08333334f && !m_endSoundPlayed) {
    if (m_kind == 0) m_services->PlayCharacterSe(186, m_character);
    m_endSoundPlayed = 1;
  }
}

void CActionCamera::Term() {
  if (m_flags & kShowing) End();
  ReleaseObjects();
}

void CActionCamera::End() {
  // A start still waiting for its update is dropped with the rest.
  m_flags &= static_cast<u16>(~(kRunning | kShowing | kStartPending));
  if (!m_services || (m_flags & kNoScreenEffects)) return;
  m_services->ReleaseEffect(m_effectA);
  m_services->ReleaseEffect(m_effectB);
  m_effectA = m_effectB = S_CUT_IN_EFFECT{};
  // These two are reset here and not in Start, so a cut-in started over a running one keeps effect
  // B as already started.
  m_effectBStarted = 0;
  m_endSoundPlayed = 0;
  if (m_character) m_services->ClearCutInFlags(m_character);
  m_services->SetDefaultEffectLayers();
}

void CActionCamera::LoadEnvironment(const f32* block, const CEnvTint* tint) {
  assert(block);
  f32 copy[kEnvironmentBlockFloats];
  // The tint works on a copy, so the services' own block stays unchanged. The highest float read
  // below is 562, which the block must reach.
  std::memcpy(copy, block, sizeof(copy));
  if (tint && tint->enabled) tint->Apply(copy);
  // Source index for each destination: lighting[3] takes float 41 and lighting[10] float 34.
  static constexpr u32 kLighting[11] = {32, 33, 36, 41, 42, 43, 35, 37, 38, 39, 34};
  S_CUT_IN_ENVIRONMENT& e = m_environment;
  for (u32 i = 0; i < 11; ++i) e.lighting[i] = copy[kLighting[i]];
  for (u32 i = 0; i < 8; ++i) e.block133[i] = copy[133 + i];
  e.block142[0] = copy[142];
  // Float 143 is skipped.
  e.block142[1] = copy[144];
  e.block142[2] = copy[145];
  for (u32 i = 0; i < 5; ++i) e.block153[i] = copy[153 + i];
  for (u32 i = 0; i < 4; ++i) e.block556[i] = copy[556 + i];
  // The conversion drops the fraction, so 2.9 becomes 2.
  for (u32 i = 0; i < 3; ++i) e.whole[i] = static_cast<i32>(copy[560 + i]);
  // Copies the float's bits into the parameter word; an assignment could convert the value
  // instead.
  std::memcpy(&m_sceneParams[20], &copy[553], 4);
  std::memcpy(&m_sceneParams[21], &copy[554], 4);
  m_paramValues[6] = copy[165];
  m_paramValues[7] = copy[161];
  m_paramValues[8] = copy[160];
  m_paramValues[9] = copy[159];
}

void CActionCamera::Cancel() {
  // With kind 0 and no time left, a running cut-in loses its running flag on the next Update and
  // ends on the one after.
  m_kind = 0;
  m_timeLeft = 0.0f;
}

void CActionCamera::StopEffect() {
  if (m_services && m_services->IsEffectAlive(m_effectA)) m_services->ReleaseEffect(m_effectA);
}

// ---- shared maths -------------------------------------------------------------------------------

orgl::S_FLOAT_VECTOR4 ScaleVec3(const orgl::S_FLOAT_VECTOR4& v, f32 s) { return {v.x * s, v.y * s, v.z * s, v.w}; }

orgl::S_FLOAT_MATRIX44 AxisAngleMatrix(const orgl::S_FLOAT_VECTOR4& axis, f32 angle) {
  orgl::S_FLOAT_MATRIX44 m;
  Mat44FromAxisAngle(&m, &axis, angle);
  return m;
}

// Expects unit quaternions. b is used with the sign it has, so a negative dot product goes the
// long way round.
orgl::S_FLOAT_QUATERNION QuatSlerpFast(const orgl::S_FLOAT_QUATERNION& a, const orgl::S_FLOAT_QUATERNION& b, f32 t) {
  const f32 c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // A dot product of -1 must stay out of this branch, because the square root below would be 0.
  if (c > -1.0f && c < 0.9f) {
    const f32 hs = 1.0f / std::sqrt(2.0f + 2.0f * c);
    // The sum of two unit quaternions has length sqrt(2 + 2c), so this is the unit quaternion
    // halfway between them. Blending over one half at a time keeps the sine arguments within a
    // quarter turn, where the short polynomial holds.
    const orgl::S_FLOAT_QUATERNION h{(a.x + b.x) * hs, (a.y + b.y) * hs, (a.z + b.z) * hs, (a.w + b.w) * hs};
    const f32 c2 = c * c;
    // The arc cosine of c, as pi / 2 minus a series for the arc sine.
    const f32 theta = kPi / 2 - c * (1 + c2 * (0.16666667f + c2 * (0.075f + c2 * (0.04464286f + 0.041791946f * c2))));
    const f32 t2 = theta * theta;
    // Together with S this gives sin(s * theta) / sin(theta / 2), the factor 120 cancelling out.
    // At t = 0.5 the weights are exactly 1 for h and 0 for b, so the two halves meet without a
    // jump.
    const f32 k = 2.0f / (120.0f - 20.0f * t2 / 4.0f + t2 * t2 / 16.0f);
    auto S = [&](f32 s) {
      const f32 s2 = s * s;
      return s * (120.0f - 20.0f * s2 * t2 + s2 * s2 * t2 * t2);
    };
    const orgl::S_FLOAT_QUATERNION& p = t < 0.5f ? a : h;
    const orgl::S_FLOAT_QUATERNION& q = t < 0.5f ? h : b;
    const f32 wp = k * S(t < 0.5f ? 0.5f - t : 1.0f - t);
    const f32 wq = k * S(t < 0.5f ? t : t - 0.5f);
    return {p.x * wp + q.x * wq, p.y * wp + q.y * wq, p.z * wp + q.z * wq, p.w * wp + q.w * wq};
  }
  // For close quaternions a straight blend is enough. The squared length of a * u + b * t is 1 -
  // 2tu(1 - c), so n brings the result back to unit length.
  const f32 n = 1.0f / std::sqrt(1.0f - 2.0f * t * (1.0f - t) * (1.0f - c));
  const f32 u = 1.0f - t;
  return {(a.x * u + b.x * t) * n, (a.y * u + b.y * t) * n, (a.z * u + b.z * t) * n, (a.w * u + b.w * t) * n};
}

namespace {
// Depth and stencil.
constexpr u32 kCutInClearFlags = 0x30;
constexpr u32 kCutInClearColour = 0xFF000000;
}  // namespace

void CActionCamera::ClearForCharacter(orgl::CDX11SynergisticGraphicsContext* device) const {
  if (!device || !IsShowing()) return;
  device->Clear(kCutInClearFlags, kCutInClearColour, 1.0f, 0);
  device->InvalidateShadersForClear(kCutInClearFlags);
}

void CActionCamera::ClearDepth(orgl::CDX11SynergisticGraphicsContext* device) const {
  if (device && IsShowing()) device->Clear(kCutInClearFlags, kCutInClearColour, 1.0f, 0);
}

// ---- the 2-D steps ---------------------------------------------------------------------------------

namespace {

constexpr u32 kWhite = 0xFFFFFFFFu;
constexpr u32 kDefaultBlendWord = 0x554400;  // source alpha, inverse source alpha
constexpr u32 kCompositeBlendWord = 0x1100;
constexpr f32 kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};
// The black rectangle writes depth only: blend on, alpha and depth tests
// passing always, depth writes on, no colour channel written.
constexpr u32 kDepthOnlyStates[] = {0x0100000Bu, 0x00070018u, 0x00070016u, 0x00010015u, 0x00010006u, 0x00000007u};
constexpr u32 kDepthOnlyShader = 0;
// The backdrop: depth writes and test on, depth function "always".
constexpr u32 kBackdropStates[] = {0x00010006u, 0x00010015u, 0x00070016u};
constexpr u32 kBackdropShader = 3;
constexpr u32 kStreakShader = 1;
constexpr u32 kStreakLeftStates[] = {0x00070016u, 0x00010006u};
// The composite: depth test on, function "not equal", alpha test on.
constexpr u32 kCompositeStates[] = {0x00010015u, 0x00050016u, 0x00010017u};

template <size_t N>
void RecordStates(orgl::CDX11SynergisticGraphicsContext* device, const u32 (&words)[N]) {
  for (const u32 w : words) device->RecordStateCommand(w);
}

// What the depth-only rectangle changes, to be put back after it.
struct S_DEPTH_ONLY_SAVED {
  bool blend, depthTest, depthWrite;
  u32 alphaFunc, alphaRef, depthFunc, colourBits, variant;
  orgl::CDX11HLPixelShader* custom;
};

void DrawDepthOnlyRect(orgl::CDX11SynergisticGraphicsContext* device, f32 width, f32 height) {
  // Has to be read before the states below are recorded, or the wrong values would be put back.
  const S_DEPTH_ONLY_SAVED saved{device->GetBlendEnable(0), device->GetDepthTest(),  device->GetDepthWrite(),
                                 device->GetAlphaFunc(),    device->GetAlphaRef(),   device->GetDepthFunc(),
                                 device->GetColorWriteBits(0), device->Get2DVariant(), device->Get2DCustomShader()};
  RecordStates(device, kDepthOnlyStates);
  device->Set2DPixelShader(kDepthOnlyShader, nullptr);
  const f32 rect[4] = {0.0f, 0.0f, width, height};
  device->DrawRect2D(rect, kWholeTexture, kCutInClearColour, 0.0f);
  device->SetBlendEnable(0, saved.blend);
  device->SetAlphaTestFunc(saved.alphaFunc, saved.alphaRef);
  device->SetDepthFunc(saved.depthFunc);
  device->SetDepthTest(saved.depthTest);
  device->SetDepthWrite(saved.depthWrite);
  // The setter takes the colour bits and the alpha bit apart, so the saved mask is split.
  device->SetColorWriteBits(0, saved.colourBits & orgl::kColourBitsRgb, (saved.colourBits & orgl::kColourBitAlpha) != 0);
  device->Set2DPixelShader(saved.variant, saved.custom);
}

// `texture` as one white rectangle of its own size at depth 0.
void DrawWholeTexture(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11Texture* texture) {
  const orgl::CDX11Surface* surface = texture->GetSurface(0);
  if (!surface) return;
  device->SetTextureSampler(orgl::kStagePixel, 0, &texture->m_binding);
  // Sized in the texture's own pixels, not the screen's.
  const f32 rect[4] = {0.0f, 0.0f, static_cast<f32>(surface->m_width), static_cast<f32>(surface->m_height)};
  device->DrawRect2D(rect, kWholeTexture, kWhite, 0.0f);
}

}  // namespace

// Does not test IsShowing and leaves its states and shader set, so the caller decides when it
// runs.
void CActionCamera::DrawBackdrop(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11Texture* mainTarget) {
  if (!device || !mainTarget) return;
  RecordStates(device, kBackdropStates);
  device->Set2DPixelShader(kBackdropShader, nullptr);
  DrawWholeTexture(device, mainTarget);
}

void CActionCamera::ResetDrawStates(orgl::CDX11SynergisticGraphicsContext* device, f32 width, f32 height) const {
  // Lays the screen-wide rectangle at depth 0; the device states it changes along the way are put
  // back.
  if (device && IsShowing()) DrawDepthOnlyRect(device, width, height);
}

void CActionCamera::DrawStreaks(orgl::CDX11SynergisticGraphicsContext* device, orgl::CDX11Texture* overlay,
                                f32 width, f32 height) const {
  orgl::S_FLOAT_VECTOR2 corners[4];
  if (!device || !StreakQuad(width, height, corners)) return;
  device->Set2DPixelShader(kStreakShader, nullptr);
  // Without an overlay the quad uses whatever texture is already bound.
  if (overlay) device->SetTextureSampler(orgl::kStagePixel, 0, &overlay->m_binding);
  const f32 positions[8] = {corners[0].x, corners[0].y, corners[1].x, corners[1].y,
                            corners[2].x, corners[2].y, corners[3].x, corners[3].y};
  constexpr f32 kTexture[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  device->DrawQuad2D(positions, kTexture, kWhite, 1.0f);
  // Leaves the depth function at "always" and depth writes on for the next draw.
  RecordStates(device, kStreakLeftStates);
}

// The rectangle puts depth 0 everywhere and the streaks are drawn at depth 1. The picture, drawn
// at depth 0 with "not equal", therefore passes only where the streaks wrote their depth.
void CActionCamera::DrawComposite(orgl::CDX11SynergisticGraphicsContext* device, CRenderTargetPool* pool,
                                  orgl::CDX11Texture* overlay, f32 width, f32 height) const {
  if (!device) return;
  orgl::CDX11Texture* picture = pool ? pool->Acquire(kCharacterTargetId) : nullptr;
  DrawDepthOnlyRect(device, width, height);
  DrawStreaks(device, overlay, width, height);
  // The depth rectangle and streaks are drawn even without a picture, and there is nothing to
  // release.
  if (!picture) return;
  RecordStates(device, kCompositeStates);
  device->SetBlendFunction(kCompositeBlendWord);
  DrawWholeTexture(device, picture);
  device->SetBlendFunction(kDefaultBlendWord);
  // Unbound before the release, so the pool does not get back a texture still set as a shader
  // input.
  device->SetTextureSampler(orgl::kStagePixel, 0, nullptr);
  pool->Release(picture);
}

void CActionCamera::BuildSceneCamera(CSceneCamera* out, f32 aspect) const {
  assert(out);
  // A camera table without the variant leaves no usable field of view.
  const f32 fov = m_fov > 0.0f && m_fov < 3.1f ? m_fov : CSceneCamera::kDefaultFieldOfView;
  out->Setup(m_eye, m_target, CSceneCamera::kDefaultNear, CSceneCamera::kDefaultFar, fov, 0.0f, aspect);
  out->SetUp(m_up);
  out->Update(true, true);
}

SActionCameraDrawPlan PlanActionCameraDraw(const CActionCamera* const (&cameras)[kCameraTableSlots], bool field,
                                           bool fieldEventHeld, bool stepIdleEffects) {
  SActionCameraDrawPlan plan;
  for (u32 i = 0; i < kCameraTableSlots; ++i)
    if (cameras[i] && (cameras[i]->GetFlags() & CActionCamera::kShowing)) plan.cutInPath = true;
  // With nothing showing the plan keeps its default values, and the other arguments have no
  // effect.
  if (!plan.cutInPath) return plan;
  for (u32 i = 0; i < kCameraTableSlots; ++i) {
    SActionCameraDraw& draw = plan.cameras[i];
    const bool playing = cameras[i] && (cameras[i]->GetFlags() & CActionCamera::kShowing);
    if (field) {
      draw.render = playing;
      draw.viewMode = 1;
      // In the field an idle camera may still step its effects while the other one plays.
      draw.stepEffectsOnly = !playing && stepIdleEffects;
    } else {
      draw.render = playing;
      // Outside the field, a held field event gives the second camera view mode 0, whether or not
      // it is playing.
      draw.viewMode = (i == 1 && fieldEventHeld) ? 0 : 1;
    }
  }
  plan.clearDepthAfter = field;
  return plan;
}
