/*
 * Opens and closes gates by tying model parts to motion slots and moving those parts over a set
 * duration. Init resolves the slots to part indices and computes bounds, and InitTransform then
 * derives how far each slot travels and poses the gate closed. SetOpenState either snaps the pose
 * or leaves a request and raises the update flag. Update advances the controller's phase towards
 * that request and drops the flag once nothing moves. Collision, bounds and sounds change along
 * with the phases and requests.
 */
#include "game/stage/stage_gates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/stage/stage_effects.h"
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object_kinds.h"
#include "game/stage/stage_object_set.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr f32 kGateDegrees = 0.017453292f;

// Used when a placement names no gate parameters or the table has none for it. Part 5 does not
// move but is switched between whole and broken, parts 1 and 2 slide apart along x, and parts 3
// and 4 slide up and down y. The sound index 0xFFFF plays nothing.
const GateParams kBuiltInGate = [] {
  GateParams p{};
  const u32 numbers[kGateSlots] = {5, 1, 2, 3, 4};
  const i8 types[kGateSlots] = {0, 2, 1, 3, 4};
  for (u32 i = 0; i < kGateSlots; ++i) p.partNumbers[i] = numbers[i], p.motionTypes[i] = types[i];
  p.openingSound = p.openedSound = p.closingSound = p.closedSound = 0xFFFF;
  p.duration = 3.0f;
  return p;
}();

bool IsRotation(i8 t) { return t >= 7 && t <= 12; }
// Slides whose collision follows the open state.
bool SlideDropsCollision(i8 t) { return t == 1 || t == 2 || t == 5 || t == 6 || t == 13 || t == 14; }

orgl::S_FLOAT_MATRIX44 GateLocal(const StagePartDef& def) {
  orgl::S_FLOAT_MATRIX44 m;
  std::memcpy(&m, def.matrix, sizeof m);
  return m;
}

// M x R(axis, radians) for types 7-8 (y), 9-10 (x), 11-12 (z).
void GateRotate(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44& m, i8 type, f32 radians) {
  if (type <= 8)
    Mat44RotateY(out, &m, radians);
  else if (type <= 10)
    Mat44RotateX(out, &m, radians);
  else
    Mat44RotateZ(out, &m, radians);
}

// A cell is 500 units wide: 1200 gives 2.4, so 2 rounded down and 3 rounded up. The first test is
// written negated so that NaN also takes the lower limit, since converting NaN or an out-of-range
// float to an integer is undefined.
i32 GateCell(f32 v, bool ceiling) {
  const f32 f = ceiling ? std::ceil(v * 0.002f) : std::floor(v * 0.002f);
  if (!(f > -2.0e9f)) return -2000000000;
  return f < 2.0e9f ? static_cast<i32>(f) : 2000000000;
}

}  // namespace

const GateParams& GetBuiltInGateParams() { return kBuiltInGate; }

// One slot of type 4, 9 or 10 decides for the whole controller. Such a gate keeps its collision
// flag until it rests open, while others lose it as soon as opening is requested.
bool GateController::StaysSolidWhileOpening() const {
  if (!params) return false;
  for (i8 t : params->motionTypes)
    if (t == 4 || t == 9 || t == 10) return true;
  return false;
}

// ---- Base.

CStageGateBase::~CStageGateBase() {
  for (u32 i = 0; i < m_controllerCount; ++i) {
    if (!m_controllers[i].loopSound) continue;
    FadeStageSound(&m_controllers[i].loopSound);
    m_controllers[i].loopSound = 0;
  }
}

// Gives the parts numbered 1 and 2 the lower of their two values, so 0.8 and 0.3 both become 0.3.
// The minimum starts at 1, which also caps a value above 1, even for a part without a partner.
// Open gates are left alone.
void CStageGateBase::EqualisePartValue(u32 index) {
  const StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  if (!r || !parts || (r->stateFlags & kStageStateOpen) || !m_controllers || index >= 2) return;
  for (u32 c = 0; c < m_controllerCount; ++c) {
    const GateParams* p = m_controllers[c].params;
    if (!p) continue;
    i32 selected[2] = {-1, -1};
    for (u32 s = 0; s < kGateSlots; ++s) {
      const u32 n = p->partNumbers[s];
      if (n != 1 && n != 2) continue;
      for (u32 i = 0; i < PartCount(); ++i) {
        if (static_cast<i8>(m_partDefs[i].byte2) == static_cast<i32>(n)) {
          selected[n - 1] = static_cast<i32>(i);
          break;
        }
      }
    }
    f32 m = 1.0f;
    for (i32 i : selected)
      if (i >= 0) m = std::min(m, parts[i].value[index]);
    for (i32 i : selected)
      if (i >= 0) parts[i].value[index] = m;
  }
}

// ---- Gate.

CStageGate::CStageGate(u16 typeBits) : CStageGateBase(typeBits) {
  // The base reaches the controller through this pointer into the object itself, so a byte copy of
  // a gate would still point at the source's controller.
  m_controllers = &m_controller;
  m_controllerCount = 1;
}

// Resolves each slot's part number to the first part carrying it; later parts with the same number
// are not driven. The parameters are kept by pointer and must outlive the controller.
void CStageGate::BindController(GateController* c, const GateParams* params) {
  c->params = params;
  c->loopSound = 0;
  const u32 count = m_model ? m_model->partCount : 0;
  for (u32 s = 0; s < kGateSlots; ++s) {
    // A slot without a part holds -1, which the posing loops test before using it as an index.
    c->parts[s] = -1;
    const u32 number = params->partNumbers[s];
    const i8 type = params->motionTypes[s];
    // Types past 14 name no motion: the slot stays empty.
    if (number == kGateEmptySlot || type < 0 || type > 14) continue;
    for (u32 i = 0; i < count; ++i) {
      // The part's byte is compared as signed, so a slot number from 128 to 255 matches no part.
      if (static_cast<i8>(m_partDefs[i].byte2) == static_cast<i32>(number)) {
        c->parts[s] = static_cast<i32>(i);
        break;
      }
    }
  }
}

// Leaves both outputs untouched when it returns false, so callers must supply their own fallback.
bool CStageGate::GetPartBox(u32 part, orgl::S_FLOAT_VECTOR4* centre, orgl::S_FLOAT_VECTOR4* half) const {
  const CStageObjectData* data = m_set ? m_set->GetData() : nullptr;
  if (!data || !m_model || part >= m_model->partCount) return false;
  const u16 resource = m_partDefs[part].resource;
  const StageResourceBox* box = resource == kNoStageResource ? nullptr : data->GetBox(0, resource);
  if (!box) return false;
  *centre = box->centre;
  *half = box->halfExtent;
  return true;
}

bool CStageGate::GetHinge(u32 part, orgl::S_FLOAT_VECTOR4* out) const {
  if (!m_anchors || !m_model || part >= m_model->partCount || m_partDefs[part].anchorCount == 0) return false;
  u32 index = 0;
  // Anchors lie in one array in part order, so a part's first anchor comes after those of all
  // earlier parts. With counts 1, 0 and 2, part 2 starts at index 1. Only that first anchor serves
  // as the hinge.
  for (u32 i = 0; i < part; ++i) index += m_partDefs[i].anchorCount;
  if (index >= m_anchorCount) return false;
  const f32* p = m_anchors[index].position;
  *out = {p[0], p[1], p[2], 0.0f};
  return true;
}

bool CStageGate::Init(CStageGate* gate, const StageObjectBuildContext& context) {
  if (!InitStageObject(gate, context) || !context.tables || !context.stage || !context.transform) return false;
  const GateParams* params = context.kindParameter == 0xFFFFFFFFu ? nullptr
                                                                   : context.tables->GetGateParams(context.kindParameter);
  gate->BindController(&gate->m_controller, params ? params : &kBuiltInGate);

  // Closed union box in object space.
  const u32 count = gate->m_model ? gate->m_model->partCount : 0;
  f32 lo[3] = {}, hi[3] = {};
  // Marks whether a point has been taken yet. The first point replaces the zeros, so the origin
  // does not count as part of the box unless nothing widens it.
  bool any = false;
  const auto widen = [&](const orgl::S_FLOAT_VECTOR4& p) {
    const f32 v[3] = {p.x, p.y, p.z};
    for (u32 k = 0; k < 3; ++k) {
      lo[k] = any ? std::min(lo[k], v[k]) : v[k];
      hi[k] = any ? std::max(hi[k], v[k]) : v[k];
    }
    any = true;
  };
  bool haveLast = false;
  orgl::S_FLOAT_VECTOR4 c{}, e{};
  for (u32 i = 0; i < count; ++i) {
    orgl::S_FLOAT_VECTOR4 bc, be;
    if (gate->GetPartBox(i, &bc, &be)) {
      // A part without a resource borrows the last box found and places it with its own matrix. A
      // part whose resource has no box is skipped, as is a part without a resource that comes
      // before the first box.
      c = bc, e = be, haveLast = true;
    } else if (gate->m_partDefs[i].resource != kNoStageResource || !haveLast) {
      continue;
    }
    const orgl::S_FLOAT_MATRIX44 local = GateLocal(gate->m_partDefs[i]);
    // Multiplying the half extent by the absolute matrix gives the axis-aligned box around the
    // turned one: a half extent of (4, 1, 1) turned 90 degrees about y becomes (1, 1, 4). The w of
    // 0 keeps the translation out of the extent.
    orgl::S_FLOAT_MATRIX44 absLocal{};
    for (u32 r = 0; r < 4; ++r)
      for (u32 k = 0; k < 4; ++k) absLocal.m[r][k] = std::fabs(local.m[r][k]);
    orgl::S_FLOAT_VECTOR4 wc, we;
    const orgl::S_FLOAT_VECTOR4 point{c.x, c.y, c.z, 1.0f}, dir{e.x, e.y, e.z, 0.0f};
    Vec4Transform(&wc, &local, &point);
    Vec4Transform(&we, &absLocal, &dir);
    const orgl::S_FLOAT_VECTOR4 mn{wc.x - we.x, wc.y - we.y, wc.z - we.z, 1.0f};
    const orgl::S_FLOAT_VECTOR4 mx{wc.x + we.x, wc.y + we.y, wc.z + we.z, 1.0f};
    widen(mn);
    widen(mx);
    // A swinging part also sweeps its box a quarter turn about the hinge.
    for (u32 s = 0; s < kGateSlots; ++s) {
      const i8 t = gate->m_controller.params->motionTypes[s];
      orgl::S_FLOAT_VECTOR4 hinge;
      if (gate->m_controller.parts[s] != static_cast<i32>(i) || !IsRotation(t) || !gate->GetHinge(i, &hinge)) continue;
      const f32 angle = (t == 7 ? 90.0f : -90.0f) * kGateDegrees;
      orgl::S_FLOAT_MATRIX44 rot;
      GateRotate(&rot, orgl::kIdentityMatrix, t, angle);
      for (const orgl::S_FLOAT_VECTOR4& corner : {mn, mx}) {
        const orgl::S_FLOAT_VECTOR4 rel{corner.x - hinge.x, corner.y - hinge.y, corner.z - hinge.z, 0.0f};
        orgl::S_FLOAT_VECTOR4 turned;
        Vec4Transform(&turned, &rot, &rel);
        widen({turned.x + hinge.x, turned.y + hinge.y, turned.z + hinge.z, 1.0f});
      }
    }
  }
  if (gate->m_model) {
    const f32* mn = gate->m_model->boundsMin;
    const f32* mx = gate->m_model->boundsMax;
    widen({mn[0], mn[1], mn[2], 1.0f});
    widen({mx[0], mx[1], mx[2], 1.0f});
  }

  // Open bounds: the last part with a box, pushed aside and widened.
  for (u32 i = 0; i < count; ++i) {
    orgl::S_FLOAT_VECTOR4 bc, be;
    if (!gate->GetPartBox(i, &bc, &be)) continue;
    // The box moves along its wider horizontal axis by that half width. A half extent of (4, 3, 1)
    // moves the centre 4 along x and gives an open half extent of (12, 3, 12).
    const f32 larger = std::max(be.x, be.z);
    if (be.z > be.x)
      bc.z += larger;
    else
      bc.x += larger;
    gate->m_openBounds[0] = {bc.x, bc.y, bc.z, 1.0f};
    gate->m_openBounds[1] = {3.0f * larger, be.y, 3.0f * larger, 0.0f};
  }

  // Cell rectangle through the placement's world rotation.
  const StageObjectTransform& t = *context.transform;
  // Holds scale and rotation without translation; the position is added where the corners are
  // summed.
  orgl::S_FLOAT_MATRIX44 scale = orgl::kIdentityMatrix, world;
  scale.m[0][0] = t.scale[0], scale.m[1][1] = t.scale[1], scale.m[2][2] = t.scale[2];
  Mat44FromEulerXYZ(&world, &scale, t.rotation[0], t.rotation[1], t.rotation[2]);
  f32 wmin[3], wmax[3];
  for (u32 j = 0; j < 3; ++j) {
    wmin[j] = wmax[j] = t.position[j];
    for (u32 i = 0; i < 3; ++i) {
      const f32 m = world.m[i][j];
      // A negative coefficient swaps which corner yields the minimum. With lo -1, hi 5 and m -1,
      // the minimum gains -5 and the maximum gains 1, so all eight corners are covered without
      // visiting them.
      wmin[j] += m > 0.0f ? lo[i] * m : hi[i] * m;
      wmax[j] += m > 0.0f ? hi[i] * m : lo[i] * m;
    }
  }
  const i32 w = context.gridWidth, h = context.gridHeight;
  i32* r = gate->m_rect;
  // The rectangle is half-open and at least one cell wide before the grid limit applies. World x
  // from 1200 to 1700 gives columns 2 to 4, that is cells 2 and 3.
  r[0] = std::min(std::max(GateCell(wmin[0], false), 0), w);
  r[1] = std::min(std::max(GateCell(wmin[2], false), 0), h);
  r[2] = std::min(std::max(r[0] + 1, GateCell(wmax[0], true)), w);
  r[3] = std::min(std::max(r[1] + 1, GateCell(wmax[2], true)), h);
  const f32 yaw = t.rotation[1];
  // These are exact compares: yaw 0 and plus or minus 3.14 pad the rectangle along z, and other
  // angles pad it along x. The padding follows the clamp, so the result can reach two cells
  // outside the grid on either side.
  if (yaw == 0.0f || yaw == 3.14f || yaw == -3.14f)
    r[1] -= 2, r[3] += 2;
  else
    r[0] -= 2, r[2] += 2;

  gate->m_closedBounds[0] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f, 1.0f};
  gate->m_closedBounds[1] = {hi[0] - gate->m_closedBounds[0].x, hi[1] - gate->m_closedBounds[0].y,
                             hi[2] - gate->m_closedBounds[0].z, 0.0f};
  orgl::S_FLOAT_VECTOR4 centre;
  orgl::S_FLOAT_MATRIX44 placed = world;
  placed.m[3][0] = t.position[0], placed.m[3][1] = t.position[1], placed.m[3][2] = t.position[2];
  placed.m[3][3] = 1.0f;
  Vec4Transform(&centre, &placed, &gate->m_closedBounds[0]);
  const orgl::S_FLOAT_VECTOR4& ce = gate->m_closedBounds[1];
  // The world y half extent is the sum of each object axis's share of y, taken absolute so that a
  // tilt in either direction adds height.
  const f32 reach = std::fabs(ce.x * world.m[0][1]) + std::fabs(ce.y * world.m[1][1]) + std::fabs(ce.z * world.m[2][1]);
  gate->m_heights[0] = centre.y - reach;
  gate->m_heights[1] = centre.y + reach;

  if (gate->m_controller.params->keepFlag) gate->m_typeBits = static_cast<u16>(gate->m_typeBits & ~kStageTypeBit5);
  return true;
}

void CStageGate::GetCellRect(i32 out[4]) const { std::memcpy(out, m_rect, sizeof m_rect); }

void CStageGate::GetHeightRange(f32 out[2]) const {
  out[0] = m_heights[0];
  out[1] = m_heights[1];
}

// Derives each slot's full travel from its part's box, then the mean centre of the driven parts,
// which is where the gate's sounds play. A half width of 2.5 along x gives 5 for type 1 and -5 for
// type 2, so a leaf moves by its own width. Turning types get 90 degrees either way. A slide
// without a box gets no travel.
void CStageGate::ComputeControllerCentres() {
  for (u32 n = 0; n < m_controllerCount; ++n) {
    GateController* c = &m_controllers[n];
    if (!c->params) continue;
    orgl::S_FLOAT_VECTOR4 sum{0.0f, 0.0f, 0.0f, 0.0f};
    u32 used = 0;
    for (u32 s = 0; s < kGateSlots; ++s) {
      c->amount[s] = 0.0f;
      orgl::S_FLOAT_VECTOR4 bc{0, 0, 0, 1}, e{};
      if (c->parts[s] < 0) continue;
      const u32 p = static_cast<u32>(c->parts[s]);
      const bool boxed = GetPartBox(p, &bc, &e);
      if (!boxed) bc = {0, 0, 0, 1}, e = {};
      switch (c->params->motionTypes[s]) {
        case 1: case 14: c->amount[s] = 2.0f * e.x; break;
        case 2: case 13: c->amount[s] = -2.0f * e.x; break;
        case 3: c->amount[s] = 2.0f * e.y; break;
        case 4: c->amount[s] = -2.0f * e.y; break;
        case 5: c->amount[s] = 2.0f * e.z; break;
        case 6: c->amount[s] = -2.0f * e.z; break;
        case 7: case 9: case 11: c->amount[s] = 90.0f; break;
        case 8: case 10: case 12: c->amount[s] = -90.0f; break;
        default: break;
      }
      const orgl::S_FLOAT_MATRIX44 local = GateLocal(m_partDefs[p]);
      const orgl::S_FLOAT_VECTOR4 point{bc.x, bc.y, bc.z, 1.0f};
      orgl::S_FLOAT_VECTOR4 wc;
      Vec4Transform(&wc, &local, &point);
      sum.x += wc.x, sum.y += wc.y, sum.z += wc.z;
      ++used;
    }
    // The division is skipped when no slot has a part, and the centre falls back to the object's
    // origin.
    c->centre = used ? orgl::S_FLOAT_VECTOR4{sum.x / static_cast<f32>(used), sum.y / static_cast<f32>(used),
                                             sum.z / static_cast<f32>(used), 1.0f}
                     : orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f};
    SetControllerPose(c, false);
    FadeLoop(c);
  }
}

void CStageGate::InitTransform(const StageObjectTransform& transform) {
  CStageObject::InitTransform(transform);
  if (StageObjectRecord* r = Record()) r->stateFlags |= kStageStateVisible | kStageStateCollision;
  // Posing multiplies every driven part by the record's world matrix, so the transform is set
  // before the centres and the closed pose are computed.
  SetTransform(transform);
  ComputeControllerCentres();
  OnClosing();
  UpdatePartCollision();
}

// Places one part at an amount given in degrees for turns and in units for slides. It starts from
// the part's defined matrix each time, so errors do not build up over frames.
void CStageGate::MovePart(GateController* c, u32 slot, f32 amount) {
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  if (!r || !parts || c->parts[slot] < 0) return;
  const u32 p = static_cast<u32>(c->parts[slot]);
  const i8 t = c->params->motionTypes[slot];
  orgl::S_FLOAT_MATRIX44 m = GateLocal(m_partDefs[p]);
  if (IsRotation(t)) {
    orgl::S_FLOAT_VECTOR4 hinge;
    if (!GetHinge(p, &hinge)) return;  // keeps its previous matrix
    // Moves the part's origin relative to the hinge before turning and back afterwards, so the
    // hinge point stays fixed instead of the object's origin.
    m.m[3][0] -= hinge.x, m.m[3][1] -= hinge.y, m.m[3][2] -= hinge.z;
    orgl::S_FLOAT_MATRIX44 turned;
    GateRotate(&turned, m, t, amount * kGateDegrees);
    m = turned;
    m.m[3][0] += hinge.x, m.m[3][1] += hinge.y, m.m[3][2] += hinge.z;
  } else {
    f32 o[3] = {};
    switch (t) {
      case 1: case 2: case 14: o[0] = amount; break;
      case 3: case 4: o[1] = amount; break;
      case 5: case 6: o[2] = amount; break;
      // Type 13 first sinks back along z and then slides along x while opening. With a duration of
      // 3, timer 0.5 is half the recess, the slide starts at 1, and timer 2 is half the travel. It
      // works from the timer here, not from the passed amount. While closing it follows the amount
      // along x without the recess.
      case 13:
        if (c->phase == kGateOpen) {
          o[0] = amount, o[2] = -kGateRecess;
        } else if (c->phase == kGateOpening) {
          const f32 d = c->params->duration, third = d / 3.0f;
          if (c->timer <= 0.0f)
            o[0] = amount, o[2] = -kGateRecess;
          else if (c->timer < third)
            o[2] = -kGateRecess * c->timer / third;
          else
            o[0] = c->amount[slot] * (c->timer - third) / (d - third), o[2] = -kGateRecess;
        } else {
          o[0] = amount;
        }
        break;
      default: break;
    }
    m.m[3][0] += o[0], m.m[3][1] += o[1], m.m[3][2] += o[2];
  }
  // The local matrix comes first, so the offset or turn happens in the object's space and then
  // follows the placed gate.
  Mat44Multiply(&parts[p].world, &m, &r->world);
}

// Snaps the controller to a rest pose and overwrites any pending request with the matching rest
// value.
void CStageGate::SetControllerPose(GateController* c, bool opened) {
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  c->timer = 0.0f;
  // The phase has to change before the parts move, because a type 13 part reads it to decide
  // whether it sits in its recess.
  c->request = c->phase = opened ? kGateOpen : kGateClosed;
  if (!r || !parts) return;
  for (u32 s = 0; s < kGateSlots; ++s) {
    if (c->parts[s] < 0) continue;
    const u32 p = static_cast<u32>(c->parts[s]);
    const i8 t = c->params->motionTypes[s];
    // A type 0 part has no motion. Opening marks it broken and drops its collision, and closing
    // restores it along with the hidden state from its definition.
    if (t == 0) {
      parts[p].broken = opened ? 1 : 0;
      parts[p].hidden = opened ? 0 : m_partDefs[p].HiddenByte();
      SetPartCollision(p, !opened);
      const orgl::S_FLOAT_MATRIX44 local = GateLocal(m_partDefs[p]);
      Mat44Multiply(&parts[p].world, &local, &r->world);
      continue;
    }
    MovePart(c, s, opened ? c->amount[s] : 0.0f);
    if (SlideDropsCollision(t)) SetPartCollision(p, !opened);
  }
}

// Poses the gate between closed (0) and open (1) by scaling each slot's travel: progress 0.25 on a
// travel of 90 degrees turns the part 22.5.
void CStageGate::PoseControllerParts(GateController* c, f32 progress) {
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  if (!r || !parts) return;
  for (u32 s = 0; s < kGateSlots; ++s) {
    if (c->parts[s] < 0) continue;
    const u32 p = static_cast<u32>(c->parts[s]);
    if (c->params->motionTypes[s] != 0) {
      MovePart(c, s, progress * c->amount[s]);
      continue;
    }
    bool broken;
    // Type 0 parts follow the request and not the progress. They are whole while closing is asked
    // for, and when opening is asked for they break on the first step unless the gate stays solid.
    if (c->request == 1 || c->request == 3)
      broken = false;
    else if (c->request == 0)
      broken = !c->StaysSolidWhileOpening();
    else
      broken = true;
    parts[p].broken = broken ? 1 : 0;
    parts[p].hidden = broken ? 0 : m_partDefs[p].HiddenByte();
    SetPartCollision(p, !broken);
    const orgl::S_FLOAT_MATRIX44 local = GateLocal(m_partDefs[p]);
    Mat44Multiply(&parts[p].world, &local, &r->world);
  }
}

void CStageGate::FadeLoop(GateController* c) {
  if (!c->loopSound) return;
  FadeStageSound(&c->loopSound);
  c->loopSound = 0;
}

// Stays silent when the index has no hit entry, the entry has no sound or the record is absent.
// The position is the controller's centre taken through the world matrix.
void CStageGate::PlayGateSound(const GateController& c, u16 index, bool loop, GateController* owner) {
  const CStageObjectTables* tables = m_set ? m_set->GetTables() : nullptr;
  const StageHitEntry* entry = tables && index != 0xFFFF ? tables->GetHit(index) : nullptr;
  const StageObjectRecord* r = Record();
  if (!entry || entry->sound == kStageSoundNone || !r) return;
  orgl::S_FLOAT_VECTOR4 at;
  Vec4Transform(&at, &r->world, &c.centre);
  IStageBattleServices* battle = GetStageBattleServices();
  const bool eventScene = battle && GetStageFlowState() == eSTATE_BATTLE_CUTSCENE;
  // Raised for this one sound and lowered again below, so that sounds played later are not
  // affected.
  if (eventScene) battle->SetSoundFlags(true, false);
  if (loop) {
    // The owner keeps a single loop handle, so the old loop is faded before the new one takes its
    // place.
    FadeLoop(owner);
    PlayStageSound3d(entry->sound, at, &owner->loopSound);
  } else {
    PlayStageSound3d(entry->sound, at, nullptr);
  }
  if (eventScene) battle->SetSoundFlags(false, false);
}

// Advances each controller by one step and returns true while a part is still in motion, which is
// what keeps the gate on the update list.
bool CStageGate::RunControllers(f32 step) {
  bool moved = false;
  StageObjectRecord* r = Record();
  for (u32 n = 0; n < m_controllerCount; ++n) {
    GateController* c = &m_controllers[n];
    if (!c->params) continue;
    const f32 d = c->params->duration;
    // Sliding parts are made solid on each step, and only the open rest pose takes that away, so
    // they block during the whole movement in both directions.
    for (u32 s = 0; s < kGateSlots; ++s)
      if (c->parts[s] >= 0 && SlideDropsCollision(c->params->motionTypes[s]))
        SetPartCollision(static_cast<u32>(c->parts[s]), true);
    const auto restOpen = [&] {
      SetControllerPose(c, true);
      c->request = kGateOpen;
      // Gates that stay solid while opening lose the record's collision here, at the end of the
      // movement; SetOpenState does it for the rest.
      if (c->StaysSolidWhileOpening() && r) r->stateFlags &= ~kStageStateCollision;
    };
    // Leaving a rest pose: true when the gate stays put this frame.
    const auto leaveClosed = [&] {
      // Only request 0 starts an opening. Anything else reapplies the closed pose, which also uses
      // up the request.
      if (c->request != 0) {
        SetControllerPose(c, false);
        return true;
      }
      c->phase = kGateOpening;
      PlayGateSound(*c, c->params->openingSound, true, c);
      return false;
    };
    const auto leaveOpen = [&] {
      if (c->request != 1) {
        restOpen();
        return true;
      }
      c->phase = kGateClosing;
      PlayGateSound(*c, c->params->closingSound, true, c);
      return false;
    };
    // Each phase may hand over to the next within the frame; at most one
    // opening and one closing run in a frame.
    for (u32 guard = 0; guard < 4; ++guard) {
      if (c->phase == kGateClosed) {
        if (leaveClosed()) break;
        continue;
      }
      // The request is not looked at until the movement ends. A gate told to close halfway through
      // opening still opens fully and then starts to close.
      if (c->phase == kGateOpening) {
        c->timer += step;
        if (c->timer < d) {
          PoseControllerParts(c, c->timer / d);
          moved = true;
          break;
        }
        c->phase = kGateOpen;
        // Time past the end is dropped: with duration 3, a timer reaching 3.04 restarts at 0. If
        // closing follows at once, it adds the whole step again in this frame.
        c->timer = 0.0f;
        FadeLoop(c);
        PlayGateSound(*c, c->params->openedSound, false, c);
        if (leaveOpen()) break;
        continue;
      }
      if (c->phase == kGateOpen) {
        if (leaveOpen()) break;
        continue;
      }
      if (c->phase == kGateClosing) {
        c->timer += step;
        if (c->timer < d) {
          // Closing runs the progress backwards: with duration 3 and timer 0.75 the gate is still
          // 0.75 open.
          PoseControllerParts(c, 1.0f - c->timer / d);
          moved = true;
          break;
        }
        c->phase = kGateClosed;
        c->timer = 0.0f;
        FadeLoop(c);
        PlayGateSound(*c, c->params->closedSound, false, c);
        if (leaveClosed()) break;
        continue;
      }
      break;
    }
  }
  return moved;
}

void CStageGate::Update(f32 step) {
  if (RunControllers(step)) return;
  // A gate at rest takes itself off the updates; the next request for a movement raises the flag
  // again.
  if (StageObjectRecord* r = Record()) r->stateFlags &= ~kStageStateUpdate;
}

void CStageGate::Notify(u32 animation, u32, u32, u32) {
  // Values above 3 are ignored, so removing the parts, which is mode 4, cannot be triggered from
  // here.
  if (animation <= 3) SetOpenState(animation);
}

// Modes 0 and 1 open and close with movement, 2 and 3 snap to open and closed, and 4 removes the
// parts. Without a record nothing happens.
void CStageGate::SetOpenState(u32 mode) {
  StageObjectRecord* r = Record();
  if (!r) return;
  CStageObject::SetOpenState(mode);
  if (mode == 2) {
    SetControllerPose(&m_controller, true);
  } else if (mode == 3) {
    SetControllerPose(&m_controller, false);
  } else {
    m_controller.request = static_cast<u8>(mode);
    r->stateFlags |= kStageStateUpdate;
  }
  if (mode == 4) {
    RemoveAllParts();
  } else if (mode == 1 || mode == 3) {
    OnClosing();
    // A closing gate blocks from the moment of the request, before its parts arrive.
    r->stateFlags |= kStageStateCollision;
  } else if (mode == 0 || mode == 2) {
    OnOpening();
    if (!m_controller.StaysSolidWhileOpening()) r->stateFlags &= ~kStageStateCollision;
  }
  UpdatePartCollision();
  const bool opened = mode == 0 || mode == 2;
  // The bounds switch with the request too, so during the movement they already describe the pose
  // being moved to.
  r->centre = opened ? m_openBounds[0] : m_closedBounds[0];
  r->halfExtent = opened ? m_openBounds[1] : m_closedBounds[1];
}

void CStageGate::RemoveAllParts() {
  StageObjectRecord* r = Record();
  StagePartRecord* parts = Parts();
  if (!r) return;
  for (u32 i = 0; parts && i < r->partCount; ++i) {
    // The mask has 32 bits and a shift by 32 or more is undefined, so later parts are left out of
    // it.
    if (i < 32) m_yawMask &= ~(1u << i);
    parts[i].broken = 1;
    parts[i].hidden = 0;
    parts[i].hitPoints = 0;
  }
  r->hitPoints = 0;
  r->farFlag = 0;
  r->drawBits = 0;
  m_flagWord &= ~kStageObjectDebrisOut;
  UpdatePartCollision();
}

CStageObject* CreateStageGate(const StageObjectBuildContext& context) {
  return CreateStageKindObject<CStageGate>(context, 35, CStageGate::Init);
}
