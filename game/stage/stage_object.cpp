/*
 * Builds the stage's objects, places them and keeps their per-part state. GetStageObjectKind gives
 * the create function of a kind; CreateKind allocates an object and runs the initialisers, which
 * bind it to its model, part definitions and class data. Changing data such as matrices, hit
 * points and broken parts lives in records of the object set, which Record and Parts look up at
 * each use. InitTransform places a plain object and stores the base transform that UpdateAnimation
 * works from. Part matrices are derived from the object's matrix, so a change to that matrix has
 * to be followed by UpdatePartMatrices.
 */
#include "game/stage/stage_object.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "game/stage/stage_directions.h"
#include "game/stage/stage_object_markers.h"
#include "game/stage/stage_gates.h"
#include "game/stage/stage_hit_trigger.h"
#include "game/stage/stage_object_kinds.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_turrets.h"

namespace {

// One cell is 500 units wide, so this turns world units into cells.
constexpr f32 kCellScale = 0.002f;
// Serves both as a limit on a squared box size and as an angle tolerance in radians.
constexpr f32 kBoundsEpsilon = 1.1920929e-5f;
constexpr orgl::S_ALLOCATION_INFO kObjectInfo = orgl::AllocInfo(orgl::kAllocTagGame);

// Multiplying a half extent by the absolute matrix gives the half extent of the axis-aligned box
// around the turned one. After a quarter turn about y, (2, 1, 5) becomes (5, 1, 2). Rows past the
// given count stay zero, so 3 rows leave the translation out.
orgl::S_FLOAT_MATRIX44 AbsMatrix(const orgl::S_FLOAT_MATRIX44& m, u32 rows) {
  orgl::S_FLOAT_MATRIX44 a{};
  for (u32 r = 0; r < rows; ++r)
    for (u32 c = 0; c < 4; ++c) a.m[r][c] = std::fabs(m.m[r][c]);
  return a;
}

// Part definitions are only 4-byte aligned in the section: copied out for
// the vector maths.
orgl::S_FLOAT_MATRIX44 PartLocalMatrix(const StagePartDef& def) {
  orgl::S_FLOAT_MATRIX44 m;
  std::memcpy(&m, def.matrix, sizeof m);
  return m;
}

// Floor or ceiling of a cell coordinate, held inside the i32 range.
i32 CellFloor(f32 v) {
  const f32 f = std::floor(v);
  // Written as a negated comparison so that NaN lands here too. Converting a float outside the
  // integer's range is undefined in C++, which is why both ends are held.
  if (!(f > -2.0e9f)) return -2000000000;
  return f < 2.0e9f ? static_cast<i32>(f) : 2000000000;
}
i32 CellCeil(f32 v) {
  const f32 f = std::ceil(v);
  if (!(f > -2.0e9f)) return -2000000000;
  return f < 2.0e9f ? static_cast<i32>(f) : 2000000000;
}

}  // namespace

// ---- Part flags.

u16 ComputeStagePartFlags(const StageMaskEntry& partMask, const StageMaskEntry& typeMask, bool destructible,
                          u8 typeBreakMode, u16 typeHitPoints, u8 partBreakMode, u16 partHitPoints) {
  // The type's AND mask filters only the part's bits; the type's own OR bits get through
  // regardless.
  const u8 low = static_cast<u8>((partMask.partOr & typeMask.partAnd) | typeMask.partOr);
  // The byte is sign-extended: 0x05 starts the word as 0x0005, but 0x85 starts it as 0xFF85 with
  // all the upper bits on.
  u16 flags = static_cast<u16>(static_cast<i16>(static_cast<i8>(low)));
  if (destructible && typeBreakMode == 1 && typeHitPoints == 0) flags |= kStagePartBreaksAtFirstStrike;
  if (low & kStagePartStandOn) flags |= kStagePartUnknownBit8;
  if ((low & 0x30) == 0x30) flags |= kStagePartUnknownBit10;
  if ((low & kStagePartStandOn) && !(low & kStagePartMaskBit0)) flags |= kStagePartUnknownBit12;
  if (low & kStagePartMaskBit0) {
    // Has to come after the type's rule above, whose result it takes back. The part's rule below
    // tests mask bit 0 itself, so neither rule makes such a part break at the first strike.
    flags &= static_cast<u16>(~kStagePartBreaksAtFirstStrike);
    if (low & kStagePartMaskBit7) flags |= kStagePartUnknownBit13;
  }
  if (destructible) {
    // A part mode of 0 means the type's mode applies. With part mode 0, type mode 2 and no part
    // hit points the part breaks at the first strike; with part mode 1 this rule does not apply.
    const u8 mode = partBreakMode ? partBreakMode : typeBreakMode;
    if (mode == 2 && partHitPoints == 0 && !(low & kStagePartMaskBit0)) flags |= kStagePartBreaksAtFirstStrike;
    flags |= kStagePartDestructible;
  }
  return flags;
}

// Combines the masks the same way as the low flag byte: part 0x0F, type AND 0x03 and type OR 0x40
// give 0x43.
u8 ComputeStageCollisionMask(const StageMaskEntry& partMask, const StageMaskEntry& typeMask) {
  return static_cast<u8>((partMask.collisionOr & typeMask.collisionAnd) | typeMask.collisionOr);
}

void StageQuaternionToAngles(const f32 quaternion[4], bool canonical, f32 angles[3]) {
  const orgl::S_FLOAT_QUATERNION q{quaternion[0], quaternion[1], quaternion[2], quaternion[3]};
  orgl::S_FLOAT_MATRIX44 m;
  QuatToMatrix(&m, &q);
  MatrixToEuler(angles, &m);
  // The band is 3.14159 plus or minus 0.01, for either sign.
  auto nearPi = [](f32 a) { return std::fabs(a) >= 3.1315901f && std::fabs(a) <= 3.15159f; };
  // Half turns about both x and z equal one half turn about y. Without the rewrite, code that
  // takes angles[1] alone as the yaw would read 0 for an object that faces backwards.
  if (canonical && nearPi(angles[0]) && nearPi(angles[2]) && std::fabs(angles[1]) <= kBoundsEpsilon) {
    angles[0] = 0.0f;
    angles[1] = 3.14159f;
    angles[2] = 0.0f;
  }
}

// ---- Base.

CStageObject::CStageObject(u16 typeBits) : m_typeBits(typeBits) {}

// Null until the object is bound to a set, which is why the methods here test it before they touch
// any state.
StageObjectRecord* CStageObject::Record() const { return m_set ? m_set->GetRecord(m_recordIndex) : nullptr; }

StagePartRecord* CStageObject::Parts() const {
  const StageObjectRecord* r = Record();
  return r && r->partCount ? m_set->GetPartRecords() + r->firstPart : nullptr;
}

u32 CStageObject::PartCount() const {
  const StageObjectRecord* r = Record();
  return r ? r->partCount : 0;
}

void CStageObject::UpdatePartMatrices(bool skipBroken) {
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  if (!r || !parts) return;
  for (u32 i = 0; i < r->partCount; ++i) {
    // A broken part keeps the matrix it last had, so it does not follow the object's animation.
    if (skipBroken && parts[i].broken) continue;
    const orgl::S_FLOAT_MATRIX44 local = PartLocalMatrix(m_partDefs[i]);
    // The local matrix comes first: a part is placed within the object, then the object within the
    // world.
    Mat44Multiply(&parts[i].world, &local, &r->world);
  }
}

// Merges the boxes of the parts, for both looks, with the model's own bounds, all in the object's
// space. Without part data the model's bounds stand alone, and without a model the result is zero.
void CStageObject::ComputeLocalBounds(bool reuseLastBox, orgl::S_FLOAT_VECTOR4* centre,
                                      orgl::S_FLOAT_VECTOR4* halfExtent) const {
  const CStageObjectData* data = m_set ? m_set->GetData() : nullptr;
  const u32 partCount = m_model ? m_model->partCount : 0;
  f32 lo[4] = {}, hi[4] = {};
  bool any = false;
  for (u32 look = 0; look < 2 && data; ++look) {
    // Starts afresh for each look, so a part of the second look cannot reuse a box from the first.
    orgl::S_FLOAT_VECTOR4 lastC{0, 0, 0, 1}, lastE{0, 0, 0, 0};
    for (u32 i = 0; i < partCount; ++i) {
      const StagePartDef& def = m_partDefs[i];
      orgl::S_FLOAT_VECTOR4 c, e;
      if (def.resource == kNoStageResource) {
        // A part without a resource still counts: as a point at its own origin, or with the
        // previous part's box placed by its own matrix when reuse is asked for.
        c = reuseLastBox ? lastC : orgl::S_FLOAT_VECTOR4{0, 0, 0, 1};
        e = reuseLastBox ? lastE : orgl::S_FLOAT_VECTOR4{0, 0, 0, 0};
      } else {
        const StageResourceBox* box = data->GetBox(look, def.resource);
        if (!box) continue;
        c = box->centre;
        e = box->halfExtent;
        // Boxes of almost no size are left out of the second look only; they would otherwise pull
        // the bounds toward their centre point.
        if (look == 1 && e.x * e.x + e.y * e.y + e.z * e.z <= kBoundsEpsilon) continue;
        lastC = c;
        lastE = e;
      }
      const orgl::S_FLOAT_MATRIX44 local = PartLocalMatrix(def);
      const orgl::S_FLOAT_MATRIX44 absLocal = AbsMatrix(local, 4);
      orgl::S_FLOAT_VECTOR4 wc, we;
      Vec4Transform(&wc, &local, &c);
      Vec4Transform(&we, &absLocal, &e);
      const f32 cv[4] = {wc.x, wc.y, wc.z, wc.w}, ev[4] = {we.x, we.y, we.z, we.w};
      for (u32 k = 0; k < 4; ++k) {
        const f32 a = cv[k] - ev[k], b = cv[k] + ev[k];
        // The first box replaces the zeros in lo and hi. Taking the minimum with them would
        // stretch the bounds to the object's origin.
        lo[k] = any ? std::fmin(lo[k], a) : a;
        hi[k] = any ? std::fmax(hi[k], b) : b;
      }
      any = true;
    }
  }
  if (m_model) {
    for (u32 k = 0; k < 4; ++k) {
      lo[k] = any ? std::fmin(lo[k], m_model->boundsMin[k]) : m_model->boundsMin[k];
      hi[k] = any ? std::fmax(hi[k], m_model->boundsMax[k]) : m_model->boundsMax[k];
    }
  }
  f32 cv[4], ev[4];
  for (u32 k = 0; k < 4; ++k) {
    // Bounds from -100 to 300 become centre 100 and half extent 200.
    cv[k] = (lo[k] + hi[k]) * 0.5f;
    ev[k] = hi[k] - cv[k];
  }
  *centre = {cv[0], cv[1], cv[2], cv[3]};
  *halfExtent = {ev[0], ev[1], ev[2], ev[3]};
}

void CStageObject::SetWorldMatrix(const orgl::S_FLOAT_MATRIX44& matrix) {
  StageObjectRecord* r = Record();
  if (!r) return;
  // The record's matrix must be stored first, since UpdatePartMatrices multiplies each part by it.
  // Broken parts are moved as well.
  r->world = matrix;
  UpdatePartMatrices(false);
  UpdatePartCollision();
}

// Writes the rect as low x, low z, high x, high z, from the record's bounds under its current
// matrix. The high ends are rounded up and so lie one past the last cell: centre 750 with half
// extent 300 spans 450 to 1050 and gives 0 and 3, the cells 0 to 2. The result is not held to the
// grid.
void CStageObject::GetCellRect(i32 out[4]) const {
  const StageObjectRecord* r = Record();
  if (!r) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  orgl::S_FLOAT_VECTOR4 c{r->centre.x, r->centre.y, r->centre.z, 1.0f}, wc, we;
  Vec4Transform(&wc, &r->world, &c);
  const orgl::S_FLOAT_MATRIX44 a = AbsMatrix(r->world, 3);
  const orgl::S_FLOAT_VECTOR4 e{r->halfExtent.x, r->halfExtent.y, r->halfExtent.z, 0.0f};
  Vec4Transform(&we, &a, &e);
  out[0] = CellFloor((wc.x - we.x) * kCellScale);
  out[1] = CellFloor((wc.z - we.z) * kCellScale);
  out[2] = CellCeil((wc.x + we.x) * kCellScale);
  out[3] = CellCeil((wc.z + we.z) * kCellScale);
}

void CStageObject::GetHeightRange(f32 out[2]) const {
  const StageObjectRecord* r = Record();
  if (!r) {
    out[0] = out[1] = 0.0f;
    return;
  }
  orgl::S_FLOAT_VECTOR4 c{r->centre.x, r->centre.y, r->centre.z, 1.0f}, wc, we;
  Vec4Transform(&wc, &r->world, &c);
  const orgl::S_FLOAT_MATRIX44 a = AbsMatrix(r->world, 3);
  const orgl::S_FLOAT_VECTOR4 e{r->halfExtent.x, r->halfExtent.y, r->halfExtent.z, 0.0f};
  Vec4Transform(&we, &a, &e);
  out[0] = wc.y - we.y;
  out[1] = wc.y + we.y;
}

// Places the object anew: besides the matrix it makes every part whole again and takes its hidden
// state back from the definition.
void CStageObject::SetTransform(const StageObjectTransform& t) {
  StageObjectRecord* r = Record();
  if (!r) return;
  orgl::S_FLOAT_MATRIX44 scale = orgl::kIdentityMatrix;
  scale.m[0][0] = t.scale[0];
  scale.m[1][1] = t.scale[1];
  scale.m[2][2] = t.scale[2];
  // The scale matrix goes in as the base, so the object is scaled along its own axes before it is
  // turned. The position is written last, into the translation row.
  Mat44FromEulerXYZ(&r->world, &scale, t.rotation[0], t.rotation[1], t.rotation[2]);
  r->world.m[3][0] = t.position[0];
  r->world.m[3][1] = t.position[1];
  r->world.m[3][2] = t.position[2];
  r->world.m[3][3] = 1.0f;
  if (StagePartRecord* parts = Parts()) {
    for (u32 i = 0; i < r->partCount; ++i) {
      parts[i].one = 1.0f;
      parts[i].broken = 0;
      parts[i].hidden = m_partDefs[i].HiddenByte();
    }
  }
  UpdatePartMatrices(false);
  orgl::S_FLOAT_VECTOR4 c, e;
  ComputeLocalBounds(false, &c, &e);
  if (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f) {
    c = {500.0f, 2000.0f, 500.0f, 1.0f};
    e = {1000.0f, 5000.0f, 1000.0f, 0.0f};
  }
  r->centre = c;
  r->halfExtent = e;
}

void CStageObject::InitTransform(const StageObjectTransform& transform) {
  (void)transform;
  // Clears every state bit, so a derived class has to call this before it sets its own.
  if (StageObjectRecord* r = Record()) r->stateFlags = 0;
  m_kindWords[0] = m_kindWords[1] = 0;
}

u32 CStageObject::ResetState() {
  m_flagWord = 0;
  m_stateBytes[0] = m_stateBytes[1] = m_stateBytes[2] = 0;
  m_side = 2;
  return 0;
}

// Must match what SaveState writes: 4 bytes of flags, 2 of hit points, 3 for each part and 4 for
// the height offset. Five parts take 25 bytes.
u32 CStageObject::GetStateSize() const { return 3 * PartCount() + 10; }

u8* CStageObject::SaveState(u8* out) const {
  const StageObjectRecord* r = Record();
  if (!r) return out;
  // Copied with memcpy because the 3-byte part entries leave the later values at unaligned
  // addresses.
  std::memcpy(out, &r->stateFlags, 4);
  std::memcpy(out + 4, &r->hitPoints, 2);
  out += 6;
  const StagePartRecord* parts = Parts();
  for (u32 i = 0; i < r->partCount; ++i, out += 3) {
    out[0] = parts[i].broken;
    std::memcpy(out + 1, &parts[i].hitPoints, 2);
  }
  // Height is stored relative to the base: base 100 and current 130 give 30. Class kind 2 stores
  // 0, which LoadState takes as no height to restore.
  const f32 offset = ClassKind() == 2 ? 0.0f : r->world.m[3][1] - m_baseHeight;
  std::memcpy(out, &offset, 4);
  return out + 4;
}

const u8* CStageObject::LoadState(const u8* in) {
  StageObjectRecord* r = Record();
  if (!r) return in;
  // Has to be read before the saved flags overwrite it, as only a change of the open bit calls
  // SetOpenState below.
  const bool wasOpen = (r->stateFlags & kStageStateOpen) != 0;
  std::memcpy(&r->stateFlags, in, 4);
  std::memcpy(&r->hitPoints, in + 4, 2);
  in += 6;
  StagePartRecord* parts = Parts();
  for (u32 i = 0; i < r->partCount; ++i, in += 3) {
    parts[i].broken = in[0];
    // A broken part is never marked hidden; a whole one takes its definition's state.
    parts[i].hidden = in[0] ? 0 : m_partDefs[i].HiddenByte();
    std::memcpy(&parts[i].hitPoints, in + 1, 2);
  }
  const bool isOpen = (r->stateFlags & kStageStateOpen) != 0;
  if (isOpen && !wasOpen) SetOpenState(2);
  if (!isOpen && wasOpen) SetOpenState(3);
  m_kindWords[0] = m_kindWords[1] = 0;
  f32 offset;
  std::memcpy(&offset, in, 4);
  if (!(offset == 0.0f)) {
    orgl::S_FLOAT_MATRIX44 m = r->world;
    m.m[3][1] = m_baseHeight + offset;
    // Goes through SetWorldMatrix so that the part matrices and the part collision follow the
    // restored height.
    SetWorldMatrix(m);
  }
  return in + 4;
}

void CStageObject::EqualisePartValue(u32 index) {
  assert(index < 2);
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  // Tests the index again because the assert is gone in release builds.
  if (!r || !parts || !r->flagsB7 || index >= 2) return;
  // Every part ends up with the lowest value, and with at most 1: values of 0.4 and 0.9 both
  // become 0.4.
  f32 m = 1.0f;
  for (u32 i = 0; i < r->partCount; ++i) m = std::fmin(m, parts[i].value[index]);
  for (u32 i = 0; i < r->partCount; ++i) parts[i].value[index] = m;
}

const orgl::S_FLOAT_VECTOR4* CStageObject::GetPosition() const {
  const StageObjectRecord* r = Record();
  // Points at the translation row inside the record, so the caller sees later moves through it and
  // must not keep it longer than the record.
  return r ? reinterpret_cast<const orgl::S_FLOAT_VECTOR4*>(r->world.m[3]) : nullptr;
}

void CStageObject::ApplyCommand(u32 code) {
  StageObjectRecord* r = Record();
  if (!r) return;
  // Objects that are not visible ignore commands, except those of class kind 2.
  if (ClassKind() != 2 && !(r->stateFlags & kStageStateVisible)) return;
  if (code == 4 || code == 5) {
    // The definitions are shared by every object of the model, as the
    // stage file lays them out; the section itself is writable memory.
    StagePartRecord* parts = Parts();
    for (u32 i = 0; i < r->partCount; ++i) {
      auto* def = const_cast<StagePartDef*>(&m_partDefs[i]);
      def->flags = static_cast<u8>(code == 4 ? def->flags | kStagePartDefHidden : def->flags & ~kStagePartDefHidden);
      // Only this object's records change at once. Other objects of the model take up the new
      // definition when SetTransform or LoadState next reads it.
      parts[i].hidden = def->HiddenByte();
    }
    return;
  }
  if (code == 6 || code == 7) return;
  // Codes 0 to 3 are open modes; in SetOpenState here any other value changes nothing.
  SetOpenState(code);
}

// Reduces the open state to three codes. The base GetOpenState reports only 2 or 3, so a base
// object gives 2 when open and 0 when closed.
u32 CStageObject::GetOpenCode() const {
  switch (GetOpenState()) {
    case 0: case 1: return 1;
    case 2: return 2;
    default: return 0;
  }
}

void CStageObject::SetOpenState(u32 mode) {
  StageObjectRecord* r = Record();
  if (!r) return;
  if (mode == 0 || mode == 2) r->stateFlags |= kStageStateOpen;
  if (mode == 1 || mode == 3) r->stateFlags &= ~kStageStateOpen;
}

u32 CStageObject::GetOpenState() const {
  const StageObjectRecord* r = Record();
  return r && (r->stateFlags & kStageStateOpen) ? 2 : 3;
}

// ---- Class A.

void CStagePlacedObject::GetCellRect(i32 out[4]) const { std::memcpy(out, m_cellRect, sizeof m_cellRect); }

// Returns the range that InitPlacedObject stored, not one from the current matrix as the base
// does, so the motion of UpdateAnimation does not change it.
void CStagePlacedObject::GetHeightRange(f32 out[2]) const {
  out[0] = m_heightRange[0];
  out[1] = m_heightRange[1];
}

void CStagePlacedObject::InitTransform(const StageObjectTransform& transform) {
  // Comes first because it zeroes the state flags that are set below.
  CStageObject::InitTransform(transform);
  StageObjectRecord* r = Record();
  if (!r) return;
  r->stateFlags = kStageStateCollision | kStageStateVisible;
  const PlacementMotionTable* motions = m_set->GetMotionTable();
  const PlacementMotionState* state = motions && m_type ? motions->FindState(m_type->modelIndex) : nullptr;
  // Only objects whose motion record moves them get the update bit; the others stay where
  // SetTransform puts them.
  if (state && state->record && (state->record->classBits & kMotionClassMoves)) r->stateFlags |= kStageStateUpdate;
  m_baseTransform = transform;
  SetTransform(transform);
}

// Works out the pose from the base transform and the motion's time at each call, never from the
// previous pose, so no error builds up over frames.
void CStagePlacedObject::UpdateAnimation() {
  StageObjectRecord* r = Record();
  const PlacementMotionTable* motions = m_set ? m_set->GetMotionTable() : nullptr;
  if (!r || !motions || !m_type) return;
  const PlacementMotionState* state = motions->FindState(m_type->modelIndex);
  if (!state || !state->record || !(state->record->classBits & kMotionClassMoves)) return;
  const PlacementMotionRecord& motion = *state->record;
  const StageObjectTransform& base = m_baseTransform;
  orgl::S_FLOAT_VECTOR4 angles, offset, turned;
  EvalMotionRotation(motion, state->time, &angles);
  EvalMotionTranslation(motion, state->time, &offset);
  offset.w = 0.0f;
  // The motion's offset is turned by the base yaw alone; pitch and roll of the base do not bend
  // the path.
  Vec4RotateY(&turned, &offset, base.rotation[1]);
  orgl::S_FLOAT_MATRIX44 scale = orgl::kIdentityMatrix, spun, m;
  scale.m[0][0] = base.scale[0];
  scale.m[1][1] = base.scale[1];
  scale.m[2][2] = base.scale[2];
  // Order matters: scale, then the motion's own angles, then the base rotation, so the motion
  // turns the object about its own axes.
  Mat44FromEulerXYZ(&spun, &scale, angles.x, angles.y, angles.z);
  Mat44FromEulerXYZ(&m, &spun, base.rotation[0], base.rotation[1], base.rotation[2]);
  m.m[3][0] = base.position[0] + turned.x;
  m.m[3][1] = base.position[1] + turned.y;
  m.m[3][2] = base.position[2] + turned.z;
  m.m[3][3] = 1.0f;
  orgl::S_FLOAT_MATRIX44 tilt;
  if (EvalMotionSwing(motion, state->time, &tilt))
    Mat44Multiply(&r->world, &tilt, &m);
  else
    r->world = m;
  UpdatePartMatrices(true);
}

// ---- Initialisers.

bool BindStageObjectRecords(CStageObject* object, CStageObjectSet* set, const CStageObjectTables* tables,
                            const StageObjectType* type, const StageModelRecord* model, const StagePartDef* firstPart,
                            const StageAnchor* firstAnchor, u32 anchorsLeft) {
  object->m_set = set;
  object->m_model = model;
  object->m_partDefs = firstPart;
  object->m_type = type;
  object->m_anchors = firstAnchor;
  u32 anchors = 0;
  // Counts the anchors of all parts as one run that begins at the first part's first anchor.
  for (u32 i = 0; firstPart && i < model->partCount; ++i) anchors += firstPart[i].anchorCount;
  // The stored count wraps at 256 in the stage file's own layout; bounded
  // here by the anchors the table holds from the first one instead.
  object->m_anchorCount = firstAnchor ? (anchors < anchorsLeft ? anchors : anchorsLeft) : 0;
  object->m_class = tables->GetClass(type->classIndex);
  // On failure the fields above stay set, so the caller has to discard the object, as CreateKind
  // does.
  if (!object->m_class) return false;
  object->m_distanceClass = tables->GetDistanceClass(static_cast<u32>(static_cast<i32>(type->distanceClass)));
  if (!object->m_distanceClass) return false;
  object->m_loopSound = 0xFFFFFFFFu;
  return true;
}

bool InitStageObject(CStageObject* object, const StageObjectBuildContext& context) {
  object->m_recordIndex = context.buildIndex;
  const f32 yaw = context.transform ? context.transform->rotation[1] : 0.0f;
  object->m_direction[0] = static_cast<u8>(GetYawOctantMinus2(yaw));
  object->m_direction[1] = static_cast<u8>(GetYawOctant(yaw));
  if (!context.tables || !context.data || !context.type) return false;
  // The object's group is its type's switch group (byte 5), which the
  // timelines' object actions and the grouped hiding select by.
  object->m_groupId = context.type->switchGroup;
  const CStageObjectData& data = *context.data;
  const StageModelRecord* model = data.GetModel(context.type->modelIndex);
  if (!model) return false;
  // Summed in 64 bits, since a 32-bit sum could wrap to a small number and pass the test.
  if (u64{model->firstPart} + model->partCount > data.GetPartDefCount()) return false;
  const StagePartDef* parts = model->partCount ? data.GetPartDefs() + model->firstPart : nullptr;
  const StageAnchor* anchors = nullptr;
  u32 anchorsLeft = 0;
  // A first anchor outside the table leaves the object without anchors but does not fail the
  // build.
  if (parts && parts[0].firstAnchor < data.GetAnchorCount()) {
    anchors = data.GetAnchors() + parts[0].firstAnchor;
    anchorsLeft = data.GetAnchorCount() - parts[0].firstAnchor;
  }
  return BindStageObjectRecords(object, context.set, context.tables, context.type, model, parts, anchors,
                                anchorsLeft);
}

// Works out the cell rect and height range once, from the part bounds and the placement, before
// the object has a world matrix.
bool InitPlacedObject(CStagePlacedObject* object, const StageObjectBuildContext& context) {
  if (!InitStageObject(object, context)) return false;
  orgl::S_FLOAT_VECTOR4 c, e;
  object->ComputeLocalBounds(true, &c, &e);
  const StageObjectTransform t = context.transform ? *context.transform : StageObjectTransform{};
  orgl::S_FLOAT_MATRIX44 rot;
  Mat44FromEulerXYZ(&rot, &orgl::kIdentityMatrix, t.rotation[0], t.rotation[1], 0.0f);
  const orgl::S_FLOAT_MATRIX44 absRot = AbsMatrix(rot, 3);
  const orgl::S_FLOAT_VECTOR4 lc{c.x, c.y, c.z, 0.0f}, le{e.x, e.y, e.z, 0.0f};
  orgl::S_FLOAT_VECTOR4 wc, we;
  Vec4Transform(&wc, &rot, &lc);
  Vec4Transform(&we, &absRot, &le);
  wc.x += t.position[0];
  wc.y += t.position[1];
  wc.z += t.position[2];
  const i32 w = context.gridWidth, h = context.gridHeight;
  auto clampTo = [](i32 v, i32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  i32* rect = object->m_cellRect;
  // A margin of 3 units is added on each side, so a box that starts at 501 reaches 498 and takes
  // in the cell before.
  rect[0] = clampTo(CellFloor((wc.x - we.x - 3.0f) * kCellScale), w);
  rect[1] = clampTo(CellFloor((wc.z - we.z - 3.0f) * kCellScale), h);
  const i32 x1 = CellCeil((wc.x + we.x + 3.0f) * kCellScale), z1 = CellCeil((wc.z + we.z + 3.0f) * kCellScale);
  // Keeps the rect at least one cell wide before it is held to the grid.
  rect[2] = clampTo(x1 > rect[0] + 1 ? x1 : rect[0] + 1, w);
  rect[3] = clampTo(z1 > rect[1] + 1 ? z1 : rect[1] + 1, h);
  object->m_heightRange[0] = wc.y - we.y;
  object->m_heightRange[1] = wc.y + we.y;
  // A rect of one cell is widened by three on each side: 10 to 11 becomes 7 to 14. One that starts
  // at 0 grows only upward, to 4.
  if (rect[2] - rect[0] <= 1) {
    if (rect[0] > 0) rect[0] -= 3;
    rect[2] += 3;
  }
  if (rect[3] - rect[1] <= 1) {
    if (rect[1] > 0) rect[1] -= 3;
    rect[3] += 3;
    object->m_heightRange[0] = wc.y - 4000.0f;
    object->m_heightRange[1] = wc.y + 4000.0f;
  }
  // Comes last so that it replaces the rect worked out above; the height range stays.
  if (context.type->flagsB & kStageTypeBCoversGrid) {
    rect[0] = rect[1] = 0;
    rect[2] = w;
    rect[3] = h;
  }
  return true;
}

bool InitDestructibleObject(CStageDestructibleObject* object, const StageObjectBuildContext& context) {
  if (!InitPlacedObject(object, context)) return false;
  object->m_tables = context.tables;
  object->m_data = context.data;
  object->m_debrisPool = context.debrisPool;
  const StageHitPointRecord* hp = context.tables->GetHitPoints(context.type->hitPoints);
  // A type without a hit point record gets 0 and the object is still built.
  object->m_tableHitPoints = hp ? hp->second : 0;
  return true;
}

// ---- Kind table.

namespace {

template <typename T, u16 kBits>
bool RunInit(T* object, const StageObjectBuildContext& context) {
  // The destructible test must come first: that class is also a placed object, and the other order
  // would skip its hit points and debris pool.
  if constexpr (std::is_base_of_v<CStageDestructibleObject, T>)
    return InitDestructibleObject(object, context);
  else if constexpr (std::is_base_of_v<CStagePlacedObject, T>)
    return InitPlacedObject(object, context);
  else
    return InitStageObject(object, context);
}

template <typename T, u16 kBits>
CStageObject* CreateKind(const StageObjectBuildContext& context) {
  if (!context.allocator) return nullptr;
  void* memory = context.allocator->Alloc(sizeof(T), &kObjectInfo);
  if (!memory) return nullptr;
  T* object = new (memory) T(kBits);
  if (!RunInit<T, kBits>(object, context)) {
    // Memory from the allocator needs the destructor called by hand before it is given back.
    object->~T();
    context.allocator->Free(memory);
    return nullptr;
  }
  return object;
}

using KindA = CStagePlacedObject;
using KindB = CStageDestructibleObject;

// Each kind's class; kinds 0, 4, 7 and 12 are plain placed objects, 1 a
// plain destructible one.
const StageObjectKind kStageKinds[kStageKindCount] = {
    {CreateKind<KindA, 0>, 224, 0},
    {CreateKind<KindB, 0>, 256, 0},
    {CreateStageGate, 368, 35},
    {CreateStageHitTrigger, 512, 2},
    {CreateKind<KindA, 0>, 224, 0},
    {CreateStageStrikeTrap, 240, 2},
    {CreateStageBombardment, 288, 2},
    {CreateKind<KindA, 0>, 224, 0},
    {CreateStageBoxObject, 320, 80},
    {CreateStageAreaObject, 224, 2},
    {CreateStagePresenceSpot, 288, 2},
    {CreateStagePresenceArea, 256, 2},
    {CreateKind<KindA, 0>, 224, 0},
    {CreateKind<CStageMarker, 2>, 272, 2},
    {CreateKind<CStageApproachObject, 2>, 288, 2},
    {CreateStageSequenceObject, 224, 0},
    {CreateStageProgressObject, 224, 0},
    {CreateStageBarricade, 272, 0},
    {CreateStageTurret, 624, 0},
};

}  // namespace

const StageObjectKind& GetStageObjectKind(u32 kind) {
  assert(kind < kStageKindCount);
  // In release builds, where the assert is gone, an unknown kind is treated as kind 0, a plain
  // placed object.
  return kStageKinds[kind < kStageKindCount ? kind : 0];
}

// Counterpart of CreateKind, for the same allocator. A null object is ignored.
void DestroyStageObject(CStageObject* object, orgl::IMemoryAllocator* allocator) {
  if (!object) return;
  object->~CStageObject();
  allocator->Free(object);
}
