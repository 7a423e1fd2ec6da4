// The talk script's camera framing: the camera point of an actor, presets
// aimed at an actor or a layout point, the group, the two-shot, the orbit
// and the automatic framing of lines and choices.
#include <cmath>
#include <cstring>

#include "game/event/scene/talk_tables.h"
#include "game/event/talk/talk_camera.h"
#include "game/event/talk/talk_cast.h"
#include "game/event/talk/talk_script.h"
#include "game/event/talk/talk_script_angles.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr f32 kTwoShotDistance = 250.0f;
constexpr f32 kTwoShotTurn = 0.2617994f;  // 15 degrees
constexpr f32 kTwoShotFieldOfView = 0.27925268f;  // 16 degrees
constexpr f32 kOrbitLayoutHeight = 150.0f;
// FrameOrbit treats a vector whose x, y and z all lie within this distance of zero as having no
// direction, and then leaves eye and target alone.
constexpr f32 kFlatDirection = 0.0011920929f;
// Stride between position sets in the layout entry table: layout 3 under set 2 is entry 3 + 12 * 2
// = 27.
constexpr u32 kLayoutsPerSet = 12;
constexpr u32 kNoPositionSet = 6;
constexpr u32 kChoiceActor = 80;
constexpr i32 kChoicePreset = 11;
constexpr i32 kFacingPreset = 5;

// Person record words (4 bytes each) the framing reads.
constexpr u32 kHeadBoneWord = 7;
constexpr u32 kCameraOffsetWord = 8;
constexpr u32 kFramingWord = 11;
constexpr u32 kHeadHeightWord = 12;

// The memcpy reads the float without aliasing or alignment trouble. The word is not range-checked,
// so it must lie inside the record: word 12 starts at byte 48.
f32 RecordWord(const STalkPersonRecord& record, u32 word) {
  f32 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(&record) + 4 * word, sizeof v);
  return v;
}

// Takes the first two of the word's four bytes, which are its low half on a little-endian
// platform.
u16 RecordLow16(const STalkPersonRecord& record, u32 word) {
  u16 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(&record) + 4 * word, sizeof v);
  return v;
}

S_FLOAT_VECTOR4 RowOf(const S_FLOAT_MATRIX44& m, u32 row) { return {m.m[row][0], m.m[row][1], m.m[row][2], 0.0f}; }

// A zero or NaN length fails the negated test and leaves the vector as it was, so callers can fall
// back on another direction. The w component is never touched.
bool Normalise(S_FLOAT_VECTOR4* v) {
  const f32 length = Vec3Length(v);
  if (!(length > 0.0f)) return false;
  v->x /= length, v->y /= length, v->z /= length;
  return true;
}


}  // namespace

// The index counts from the start of the whole table, with no position set added. On false, the
// output is left unwritten.
bool CTalkScriptRunner::ReadLayoutEntry(u32 index, STalkLayoutEntry* out) const {
  const u8* bytes = m_persons ? m_persons->GetRecord(CTalkPersonTable::eLAYOUT_ENTRIES, index) : nullptr;
  if (!bytes) return false;
  std::memcpy(out, bytes, sizeof *out);
  return true;
}

bool CTalkScriptRunner::LayoutPoint(u32 layout, STalkLayoutEntry* out) const {
  const u32 set = m_positionSet == kNoPositionSet ? 0 : m_positionSet;
  return ReadLayoutEntry(layout + kLayoutsPerSet * set, out);
}

// The preset is checked against the size of one set because a larger number would land in the next
// set's records. A null camera also gives null, so callers holding a record may go on to
// PlaceCamera.
const STalkCameraRecord* CTalkScriptRunner::PresetRecord(i32 preset) const {
  if (!m_camera || preset < 0 || preset >= static_cast<i32>(kTalkCameraPresetsPerSet)) return nullptr;
  const u32 set = m_camera->GetPresetSet();
  if (set >= kTalkCameraPresetSets) return nullptr;
  return &TalkCameraPresets[set * kTalkCameraPresetsPerSet + static_cast<u32>(preset)];
}

// Uses the camera without a null check, so callers must have one. Angles are in radians; preset
// records hold degrees, which the callers convert.
void CTalkScriptRunner::PlaceCamera(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target, f32 fieldOfView,
                                    f32 roll) {
  m_camera->SetEye(eye);
  m_camera->SetTarget(target);
  m_camera->SetFieldOfView(fieldOfView);
  m_camera->SetRoll(roll);
}

bool CTalkScriptRunner::GetActorPoint(S_FLOAT_VECTOR4* point, i32 actor, bool withOffset) const {
  if (actor < 0 || !m_persons || !m_cast) return false;
  const u32 id = static_cast<u32>(actor);
  const STalkPersonRecord* record = FindPersonRecord(*m_persons, id);
  S_FLOAT_VECTOR4 p;
  if (!record || !m_cast->GetActorPosition(&p, id)) return false;

  // A positive head height in the record replaces the position's y. Otherwise the head bone
  // supplies it, and if that bone can't be read the position's own y stays.
  const f32 headHeight = RecordWord(*record, kHeadHeightWord);
  if (headHeight > 0.0f) {
    p.y = m_persons->GetHeightOffset(id) + headHeight;
  } else {
    S_FLOAT_VECTOR4 head;
    if (m_cast->GetBoneLocal(&head, id, RecordLow16(*record, kHeadBoneWord))) p.y = head.y;
  }

  const CTalkActor* a = m_cast->FindActor(id);
  if (withOffset && a && a->models[0].visual) {
    const S_FLOAT_VECTOR4 offset{RecordWord(*record, kCameraOffsetWord), RecordWord(*record, kCameraOffsetWord + 1),
                                 RecordWord(*record, kCameraOffsetWord + 2), 0.0f};
    S_FLOAT_VECTOR4 gaze, world;
    S_FLOAT_MATRIX44 basis;
    bool turned = false;
    // The gaze direction is preferred for turning the offset. If there is none, or it has no
    // length, bone 0 gives the basis and the result is turned back by the origin yaw. If both
    // fail, the point is still returned, just without the offset.
    if (m_cast->GetGazeDirection(&gaze) && Normalise(&gaze)) {
      const S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
      MatrixLookDirection(&basis, &gaze, &up);
      Vec3TransformNormal(&world, &basis, &offset);
      turned = true;
    } else if (m_cast->GetBoneMatrix(&basis, id, 0)) {
      Vec3TransformNormal(&world, &basis, &offset);
      Vec4RotateY(&world, &world, -W().originYaw * kTalkDegToRad);
      turned = true;
    }
    if (turned) p.x += world.x, p.y += world.y, p.z += world.z;
  }
  *point = p;
  return true;
}

bool CTalkScriptRunner::Placement(u32 actor, S_FLOAT_VECTOR4* position, S_FLOAT_VECTOR4* facing) const {
  const u16 layout = FindLayout(actor);
  return layout != kTalkNone && m_persons && m_persons->GetPlacement(actor, layout, position, facing);
}

// Picks the direction for the preset from the first source that answers: the cast's gaze, bone 0
// of the speaker, then the yaw of its layout entry. With none of them it is meant to be +z.
void CTalkScriptRunner::FrameSpeaker(u32 speaker) {
  if (!m_camera || !m_cast || !m_cast->FindActor(speaker)) return;
  const u16 layout = FindLayout(speaker);
  S_FLOAT_VECTOR4 direction{0.0f, 0.0f, 1.0f, 0.0f};
  S_FLOAT_MATRIX44 bone;
  STalkLayoutEntry entry;
  // Nothing to do here: the call has already filled the direction.
  if (m_cast->GetGazeDirection(&direction)) {
  } else if (m_cast->GetBoneMatrix(&bone, speaker, 0)) {
    direction = RowOf(bone, 2);
    (void)Normalise(&direction);
    Vec4RotateY(&direction, &direction, -W().originYaw * kTalkDegToRad);
  } else if (layout != kTalkNone && ReadLayoutEntry(layout, &entry)) {
    // Yaw 0 looks along +z and yaw 90 along +x, so an entry yaw of 270 wraps to -90 and gives (-1,
    // 0, 0).
    const f32 yaw = WrapTalkDegrees(static_cast<f32>(entry.yaw)) * kTalkDegToRad;
    direction = {std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
  }
  const STalkPersonRecord* record = m_persons ? FindPersonRecord(*m_persons, speaker) : nullptr;
  const f32 framing = record ? RecordWord(*record, kFramingWord) : 0.0f;
  // Zeroed first because GetActorPoint leaves it unchanged on failure, and the preset is applied
  // either way.
  S_FLOAT_VECTOR4 point{0.0f, 0.0f, 0.0f, 0.0f};
  (void)GetActorPoint(&point, static_cast<i32>(speaker), true);
  // Stored layouts are whole-table indices here, so 0, 12 and 24 are the first entries of sets 0,
  // 1 and 2.
  const i32 preset = layout == 0 || layout == 12 || layout == 24 ? kFacingPreset : CTalkCamera::kPresetBySide;
  S_FLOAT_VECTOR4 subjects[CTalkCast::kActors];
  const u32 n = m_cast->GetSubjectPositions(subjects);
  m_camera->ApplyPreset(point, direction, std::span<const S_FLOAT_VECTOR4>(subjects, n), framing, preset);
}

void CTalkScriptRunner::FrameChoice() {
  if (!m_camera || !m_cast || !m_cast->FindActor(kChoiceActor)) return;
  const STalkPersonRecord* record = m_persons ? FindPersonRecord(*m_persons, kChoiceActor) : nullptr;
  const f32 framing = record ? RecordWord(*record, kFramingWord) : 0.0f;
  S_FLOAT_VECTOR4 point{0.0f, 0.0f, 0.0f, 0.0f};
  (void)GetActorPoint(&point, static_cast<i32>(kChoiceActor), true);
  S_FLOAT_VECTOR4 subjects[CTalkCast::kActors];
  const u32 n = m_cast->GetSubjectPositions(subjects);
  // The direction is fixed at -z, so neither the gaze nor the actor's bones turn this shot.
  m_camera->ApplyPreset(point, {0.0f, 0.0f, -1.0f, 0.0f}, std::span<const S_FLOAT_VECTOR4>(subjects, n), framing,
                        kChoicePreset);
}

// Actor -1 keeps the preset's own target. Automatic framing ends and camera animations stop even
// when the preset or the actor can't be resolved.
void CTalkScriptRunner::OpCamera(const STalkCommand& c) {
  m_autoFraming = 0;
  const STalkCameraRecord* record = PresetRecord(c.Arg(1));
  if (record) {
    S_FLOAT_VECTOR4 target = record->target;
    const i32 actor = c.Arg(2);
    bool placed = true;
    if (actor != -1) {
      target = {0.0f, 0.0f, 0.0f, 0.0f};
      placed = GetActorPoint(&target, actor, true);
      target.w = 1.0f;
    }
    // An actor without a camera point leaves the camera where it is.
    if (placed) PlaceCamera(record->eye, target, record->fieldOfView * kTalkDegToRad, record->roll * kTalkDegToRad);
  }
  if (m_camera) m_camera->StopAnimations();
  Continue(true);
}

void CTalkScriptRunner::OpCameraAtLayout(const STalkCommand& c) {
  m_autoFraming = 0;
  const STalkCameraRecord* record = PresetRecord(c.Arg(1));
  if (record) {
    S_FLOAT_VECTOR4 target = record->target;
    // An argument of -1 becomes 65535 in its low 16 bits, which is kTalkNone and keeps the
    // preset's target.
    const u16 layout = c.Low(2);
    STalkLayoutEntry entry;
    bool placed = true;
    if (layout != kTalkNone) {
      placed = LayoutPoint(layout, &entry);
      // Only x and z come from the layout; the height aimed at stays the preset's.
      if (placed) target = {static_cast<f32>(entry.x), record->target.y, static_cast<f32>(entry.z), 1.0f};
    }
    if (placed) PlaceCamera(record->eye, target, record->fieldOfView * kTalkDegToRad, record->roll * kTalkDegToRad);
  }
  if (m_camera) m_camera->StopAnimations();
  Continue(true);
}

// Uses the table positions of the layouts, not where the actors stand now. Animations stop even
// for a mode that is then ignored.
void CTalkScriptRunner::FrameGroup(i32 mode) {
  if (!m_camera) return;
  m_camera->StopAnimations();
  if (mode != 0 && mode != 1) return;
  const STalkCameraRecord* record = PresetRecord(mode == 0 ? 2 : 3);
  if (!record) return;
  // With no usable slot, the preset's eye is combined with the target the camera already had.
  S_FLOAT_VECTOR4 target = m_camera->target;
  f32 sumX = 0.0f, sumZ = 0.0f;
  u32 n = 0;
  for (u32 i = 0; i < kActorSlots; ++i) {
    STalkLayoutEntry entry;
    if (m_layouts[i] == kTalkNone || m_actorIds[i] == kTalkNone || !ReadLayoutEntry(m_layouts[i], &entry)) continue;
    sumX += static_cast<f32>(entry.x);
    sumZ += static_cast<f32>(entry.z);
    ++n;
    // Running mean, right after each slot: x values 100 and 300 give 100, then 200. Setting it
    // inside the loop avoids dividing by zero when no slot counts.
    target = {sumX / static_cast<f32>(n), record->target.y, sumZ / static_cast<f32>(n), 1.0f};
  }
  PlaceCamera(record->eye, target, record->fieldOfView * kTalkDegToRad, record->roll * kTalkDegToRad);
}

void CTalkScriptRunner::OpCameraGroup(const STalkCommand& c) {
  FrameGroup(c.LowSigned(1));
  Continue(true);
}

// Actor b ends up nearer the camera. With a at x 0 and b at x 100, same height and z, the target
// is x 50 and the eye x 350. When heights differ, the horizontal step beyond b is shorter than
// 250, since the line is measured in three dimensions.
void CTalkScriptRunner::FrameTwoShot(i32 actorA, i32 actorB, i32 side) {
  if (!m_camera) return;
  S_FLOAT_VECTOR4 a, b;
  if (!GetActorPoint(&a, actorA, false) || !GetActorPoint(&b, actorB, false)) return;
  const S_FLOAT_VECTOR4 target{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f};
  const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Two actors on one point give no line to stand on.
  if (!(d > 0.0f)) return;
  const S_FLOAT_VECTOR4 eye{b.x + dx / d * kTwoShotDistance, target.y, b.z + dz / d * kTwoShotDistance, 1.0f};
  S_FLOAT_VECTOR4 view{target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f};
  // Turns the view about the camera's own vertical axis: the eye stays.
  if (side == 1 || side == 2) Vec4RotateY(&view, &view, side == 1 ? -kTwoShotTurn : kTwoShotTurn);
  // The target is rebuilt from the turned view, so the pair sits off centre while the target keeps
  // its distance from the eye.
  PlaceCamera(eye, {eye.x + view.x, eye.y + view.y, eye.z + view.z, 1.0f}, kTwoShotFieldOfView, 0.0f);
}

void CTalkScriptRunner::OpTwoShot(const STalkCommand& c) {
  if (m_camera) m_camera->StopAnimations();
  m_autoFraming = 0;
  FrameTwoShot(c.Arg(1), c.Arg(2), c.Arg(3));
  Continue(true);
}

// Starts from a direction out of the target, turns it by the record's yaw, tilts it by the pitch,
// and puts the eye at the record's distance along it. Animations and automatic framing end even
// when no record is found.
void CTalkScriptRunner::FrameOrbit(i32 record, i32 actor, u32 layout) {
  if (m_camera) m_camera->StopAnimations();
  m_autoFraming = 0;
  // Entry 0 of the camera-angle table is no angle: records count from 1.
  const u8* angle = m_persons && record >= 0
                        ? m_persons->GetRecord(CTalkPersonTable::eCAMERA_ANGLES, static_cast<u32>(record) + 1)
                        : nullptr;
  if (!m_camera || !angle) return;
  i16 words[4];
  // Words 1 to 3 are signed: a distance in world units, then yaw and pitch in whole degrees.
  std::memcpy(words, angle, sizeof words);
  const f32 distance = words[1], yaw = words[2] * kTalkDegToRad, pitch = words[3] * kTalkDegToRad;

  S_FLOAT_VECTOR4 target, direction;
  if (actor != -1) {
    if (!GetActorPoint(&target, actor, false)) return;
    S_FLOAT_MATRIX44 bone;
    // The cast needs no check here, because GetActorPoint succeeds only with one.
    direction = m_cast->GetBoneMatrix(&bone, static_cast<u32>(actor), 0) ? RowOf(bone, 2)
                                                                          : S_FLOAT_VECTOR4{0.0f, 0.0f, 1.0f, 0.0f};
  } else {
    STalkLayoutEntry entry;
    // The layout must be 0 to 11, because LayoutPoint adds the set's offset and a larger value
    // would reach into another set. This also rejects kTalkNone.
    if (layout >= kLayoutsPerSet || !LayoutPoint(layout, &entry)) return;
    const f32 px = entry.x, py = entry.y, pz = entry.z;
    f32 s, c;
    SinCos(-W().originYaw * kTalkDegToRad, &s, &c);
    target = {px + (c * px + s * pz), kOrbitLayoutHeight + py, pz + (c * pz - s * px), 1.0f};
    const S_FLOAT_VECTOR4 from = layout == 0 ? S_FLOAT_VECTOR4{px + s * distance, kOrbitLayoutHeight, pz + c * distance, 0.0f}
                                             : S_FLOAT_VECTOR4{px, kOrbitLayoutHeight, pz, 0.0f};
    direction = {from.x - target.x, from.y - target.y, from.z - target.z, 0.0f};
  }
  if (std::fabs(direction.x) <= kFlatDirection && std::fabs(direction.y) <= kFlatDirection &&
      std::fabs(direction.z) <= kFlatDirection)
    return;
  (void)Normalise(&direction);
  const S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  Vec3RotateAxisAngle(&direction, &direction, &up, yaw);
  // Horizontal axis at right angles to the direction, taken after the yaw so that the pitch tilts
  // in the turned plane: (0, 0, 1) gives (1, 0, 0). A vertical direction has no such axis, and the
  // pitch is skipped.
  S_FLOAT_VECTOR4 side{direction.z, 0.0f, -direction.x, 0.0f};
  if (Normalise(&side)) Vec3RotateAxisAngle(&direction, &direction, &side, pitch);
  // Field of view and roll keep their earlier values, unlike in the framings that go through
  // PlaceCamera.
  m_camera->SetTarget(target);
  m_camera->SetEye({target.x + direction.x * distance, target.y + direction.y * distance,
                    target.z + direction.z * distance, target.w});
}

// The third argument matters only when the second is -1, which selects a layout point instead of
// an actor.
void CTalkScriptRunner::OpOrbitAt(const STalkCommand& c) {
  FrameOrbit(c.Arg(1), c.Arg(2), c.Low(3));
  Continue(true);
}
