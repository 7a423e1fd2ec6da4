/*
 * Computes, before a draw, the vertex constants that turn a flat model towards the camera or a
 * light. The creator picks an implementation by "Type" and parses the options; ResolveConstants
 * then claims the parameter slots, InitParameters gives them start values, and Commit refreshes
 * them from the transform table and the camera. That order matters, because the options decide how
 * many slots are claimed and later writes are offsets from the first one. The matrices live inside
 * the accessory and the shader's table reads them in place, so a commit changes them and marks the
 * rows for upload.
 */
#include "engine/shader/billboard_accessories.h"

#include <cmath>
#include <new>

#include "engine/core/maths.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

constexpr u8 kBillboardVertex = 1u << eSPS_VERTEX;
constexpr f32 kLightDepthGuard = 1.1920929e-5f;
constexpr f32 kHalfRoot2 = 0.70710677f;
constexpr f32 kFlatAxisGuard = 1.1920929e-5f;

// A body scaled flat (a zero column in its world matrix) has no axis to
// normalise; it falls back to the given one so the basis stays finite.
void NormalizeOr(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, const S_FLOAT_VECTOR4& fallback) {
  // out and v may be the same vector, as in BuildFacingBasis, because the length is taken before
  // out is written.
  if (Vec3Length(v) < kFlatAxisGuard) {
    *out = fallback;
    return;
  }
  Vec3Normalize(out, v);
}

// Offsets from the first slot of a set, which must follow the order of the name tables below. The
// first two fit both matrix sets, but offset 2 is "BbScl" only in the W2V set; in the default set
// it is "BbDir".
enum : u32 { eBB_L2W, eBB_L2P, eBB_SCALE };
enum : u32 { eBB_POSITION, eBB_AXIS_Y, eBB_L2W_SCALE };

// "BbDir" and "BbStep" close each of the three tables so that AppendSet can leave them out just by
// passing a smaller count.
const S_SHADER_PARAM_DESC kDefaultSet[] = {
    {"mBbL2W", kBillboardVertex, eSPT_FLOAT4, 3},
    {"mBbL2P", kBillboardVertex, eSPT_FLOAT4, 3},
    {"BbDir", kBillboardVertex, eSPT_FLOAT3, 0},
    {"BbStep", kBillboardVertex, eSPT_FLOAT4, 0},
};
const S_SHADER_PARAM_DESC kW2VSet[] = {
    {"mBbL2W", kBillboardVertex, eSPT_FLOAT4, 3}, {"mBbL2P", kBillboardVertex, eSPT_FLOAT4, 3},
    {"BbScl", kBillboardVertex, eSPT_FLOAT4, 0},  {"BbDir", kBillboardVertex, eSPT_FLOAT3, 0},
    {"BbStep", kBillboardVertex, eSPT_FLOAT4, 0},
};
const S_SHADER_PARAM_DESC kPositionSet[] = {
    {"BbPos", kBillboardVertex, eSPT_FLOAT3, 0},    {"BbAxisY", kBillboardVertex, eSPT_FLOAT3, 0},
    {"BbL2WScl", kBillboardVertex, eSPT_FLOAT3, 0}, {"BbDir", kBillboardVertex, eSPT_FLOAT3, 0},
    {"BbStep", kBillboardVertex, eSPT_FLOAT4, 0},
};

// Tells whether the programs use a slot, so that commits can skip work nobody reads. Slots from 64
// on count as unread, since a shift that wide would be undefined.
bool Reads(const CShaderParameterTable* table, u32 slot) { return slot < 64 && (table->m_active >> slot & 1); }

// What every commit reads: the object's world matrix, the current
// world-to-projection matrix and the camera.
struct S_BILLBOARD_INPUTS {
  const S_FLOAT_MATRIX44* world;
  const S_FLOAT_MATRIX44* w2p;
  const S_CAMERA* camera;
  f32 scale[3];
  S_FLOAT_VECTOR4 up;
};

// Returns a pointer into the table's own storage, not a copy. Null when the slot is out of range,
// holds no attached storage, or holds less than a full matrix.
const S_FLOAT_MATRIX44* StoredMatrix(const CShaderParameterTable* table, u32 slot) {
  if (slot >= table->m_slotCount) return nullptr;
  const S_SHADER_PARAM& s = table->Slot(slot);
  return s.valueState == eSVS_STORAGE && s.storageSize >= sizeof(S_FLOAT_MATRIX44)
             ? static_cast<const S_FLOAT_MATRIX44*>(s.value.storage)
             : nullptr;
}

// Fills the inputs for one commit. On false the struct may be half filled, so callers must not use
// it. The pointers are borrowed from the table and the camera.
bool ReadInputs(const CShader* shader, S_BILLBOARD_INPUTS* in) {
  const CShaderParameterTable* transform =
      shader->m_stateManager ? shader->m_stateManager->GetTable(eST_TRANSFORM) : nullptr;
  in->camera = ShaderCamera(shader);
  if (!transform || !in->camera) return false;
  in->world = StoredMatrix(transform, eTS_L2W);
  in->w2p = StoredMatrix(transform, eTS_W2P);
  if (!in->world || !in->w2p) return false;
  const S_FLOAT_MATRIX44& w = *in->world;
  // The scale along an axis is the length of that column of the world matrix: a column (0, 2, 0)
  // gives 2. Lengths are never negative, so mirroring is lost here.
  for (u32 c = 0; c < 3; ++c)
    in->scale[c] = std::sqrt(w.m[0][c] * w.m[0][c] + w.m[1][c] * w.m[1][c] + w.m[2][c] * w.m[2][c]);
  // Not normalised: its length equals scale[1], and it is zero for a body flattened along that
  // axis.
  in->up = {w.m[0][1], w.m[1][1], w.m[2][1], 0};
  return true;
}

// Multiplies column c by s[c] in all four rows and leaves the fourth column alone.
void ScaleColumns(S_FLOAT_MATRIX44* m, const f32* s) {
  for (auto& row : m->m)
    for (u32 c = 0; c < 3; ++c) row[c] *= s[c];
}

void ScaleRows(S_FLOAT_MATRIX44* m, const f32* s) {
  for (u32 r = 0; r < 3; ++r)
    for (f32& e : m->m[r]) e *= s[r];
}

// The rotation by r about z: rows (cos, sin), (-sin, cos).
S_FLOAT_MATRIX44 Roll(f32 r) {
  f32 s, c;
  SinCos(r, &s, &c);
  return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// The third Euler angle of the world matrix's transposed 3x3.
f32 ObjectRoll(const S_FLOAT_MATRIX44* world) {
  S_FLOAT_MATRIX44 t;
  Mat44Transpose(&t, world);
  f32 angles[3];
  MatrixToEuler(angles, &t);
  return angles[2];
}

// Packs the projection's diagonal, multiplied by the object scale, with its [2][3] term unscaled.
// A diagonal term of 1.5 and a scale of 2 give 3.
void SpriteScale(const S_BILLBOARD_INPUTS& in, f32* out) {
  const S_FLOAT_MATRIX44& p = in.camera->projection;
  out[0] = p.m[0][0] * in.scale[0];
  out[1] = p.m[1][1] * in.scale[1];
  out[2] = p.m[2][2] * in.scale[2];
  out[3] = p.m[2][3];
}

}  // namespace

// ---- matrices of the default and W2V sets -----------------------------------------------------------

void S_BILLBOARD_MATRICES::Attach(CShaderParameterTable* table, u32 first) {
  l2w = l2p = kIdentityMatrix;
  // The size is 48 bytes, three rows of four floats; the fourth row is not part of the slot. The
  // table keeps using this memory, so the accessory must not move while it is attached.
  table->AttachStorage(first + eBB_L2W, &l2w, 3 * sizeof(S_FLOAT_VECTOR4));
  table->AttachStorage(first + eBB_L2P, &l2p, 3 * sizeof(S_FLOAT_VECTOR4));
}

void S_BILLBOARD_MATRICES::Set(CShaderParameterTable* table, u32 first, const S_FLOAT_MATRIX44* m,
                               const S_FLOAT_MATRIX44* q) {
  l2w = *m;
  Mat44Multiply(&l2p, m, q);
  Mark(table, first);
}

void S_BILLBOARD_MATRICES::Mark(CShaderParameterTable* table, u32 first) {
  // The table cannot see writes made straight into the matrices, so without this mark the old rows
  // would stay in use. A slot that no longer holds attached storage is passed over.
  for (u32 slot : {first + eBB_L2W, first + eBB_L2P})
    if (table->Slot(slot).valueState == eSVS_STORAGE) table->WidenDirtyRange(slot, 0, 3);
}

bool S_BILLBOARD_MATRICES::InUse(const CShaderParameterTable* table, u32 first) {
  return Reads(table, first + eBB_L2W) || Reads(table, first + eBB_L2P);
}

// ---- base -------------------------------------------------------------------------------------------

u32 CBillboardAccessory::BaseConstantCount(i32 type) {
  switch (type) {
    case 0:
    case 2:
    case 8:
    case 10: return 3;
    case 9: return 0;
    default: return type >= 0 && type <= kMaxType ? 2 : 0;
  }
}

// Works from the description alone, before an accessory exists. The result can be higher than what
// is later claimed: type 7 with "Switch" 4 reports 2 + 2 = 4, while ParseOptions leaves its switch
// at 0 and AppendSet takes 2.
u32 CBillboardAccessory::ConstantCount(const S_SHADER_ACCESSORY_DESC& desc) {
  u32 type = 0, mode = 0;
  if (!FindAccessoryOption(desc, "Type", &type) || type > u32(kMaxType)) return 0;
  u32 count = BaseConstantCount(i32(type));
  if (FindAccessoryOption(desc, "Switch", &mode) && mode != 0) count += mode == 4 ? 2 : 1;
  return count;
}

bool CBillboardAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  u32 type = 0, mode = 0, s3d = 0;
  if (!FindAccessoryOption(desc, "Type", &type) || type > u32(kMaxType)) return false;
  m_type = i32(type);
  // Only types 0 to 2 read "Switch"; for the others the mode stays 0, so they get no step slots.
  const bool switchRead = type <= 2 && FindAccessoryOption(desc, "Switch", &mode);
  m_switch = switchRead ? i32(mode) : 0;
  // Types 0 to 2 without "Switch" are complete here and do not need "S3D". In the remaining cases
  // a missing "S3D" refuses the accessory.
  if (type <= 2 && !switchRead) return true;
  if (!FindAccessoryOption(desc, "S3D", &s3d)) return false;
  m_s3d = s3d != 0;
  return true;
}

// The model turns only about the up axis: the third row stays perpendicular to it even when the
// camera is higher. With up (0, 1, 0) and d (0, 0, 5) the cross product is (5, 0, 0), so the rows
// become (1, 0, 0), (0, 1, 0) and (0, 0, 1).
void CBillboardAccessory::BuildFacingBasis(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* up) {
  S_FLOAT_VECTOR4 r0, r1, r2;
  static constexpr S_FLOAT_VECTOR4 kWorldUp = {0, 1, 0, 0};
  const S_FLOAT_VECTOR4* axis = Vec3Length(up) < kFlatAxisGuard ? &kWorldUp : up;
  Vec3Cross(&r0, axis, d);
  // The cross product vanishes when d is parallel to the axis, or when eye and target coincide;
  // the x axis then stands in.
  NormalizeOr(&r0, &r0, {1, 0, 0, 0});
  Vec3Normalize(&r1, axis);
  Vec3Cross(&r2, &r0, &r1);
  r0.w = r1.w = r2.w = 0;
  *out = {{{r0.x, r0.y, r0.z, 0}, {r1.x, r1.y, r1.z, 0}, {r2.x, r2.y, r2.z, 0}, {0, 0, 0, 1}}};
}

void CBillboardAccessory::BuildLightFacingBasis(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* light,
                                                const S_FLOAT_VECTOR4* up) {
  S_FLOAT_MATRIX44 n;
  MatrixInverse(&n, nullptr, light);
  // Adds the share of the fourth row that cancels the third row's w term: n[2][3] - k * n[3][3] is
  // zero. When n[3][3] is nearly zero the division is skipped and n[2][3] is used as it is.
  const f32 k = std::fabs(n.m[3][3]) > kLightDepthGuard ? n.m[2][3] / n.m[3][3] : n.m[2][3];
  const S_FLOAT_VECTOR4 forward = {-(n.m[2][0] + k * n.m[3][0]), -(n.m[2][1] + k * n.m[3][1]),
                                   -(n.m[2][2] + k * n.m[3][2]), 0};
  MatrixLookDirection(out, &forward, up);
}

void CBillboardAccessory::ComputeStepDirection(f32 x, f32 z, i32 mode, const f32* step, f32* out) {
  out[0] = out[1] = 0.0f;
  // cos t, sin t of the turns: 90 degrees, 135 degrees, seven eighths of a half turn.
  static constexpr f32 kTurns[3][2] = {{0.0f, 1.0f}, {-kHalfRoot2, kHalfRoot2}, {-0.9238795f, 0.38268343f}};
  // Index into kTurns, or -1 for no turn. Modes 1 to 3 name a row directly; mode 4 picks it from
  // the fourth component of "BbStep"; any other mode returns (0, 0).
  i32 turn;
  switch (mode) {
    case 1:
    case 2:
    case 3: turn = mode - 1; break;
    case 4: {
      const f32 w = step ? step[3] : 0.0f;
      // Exact comparison, so only these three values select a turn. The start value 3 and the 0
      // used for a missing step both give -1.
      turn = w == 2.0f ? 0 : w == 4.0f ? 1 : w == kHalfRoot2 ? 2 : -1;
      break;
    }
    default: return;
  }
  const f32 length = std::sqrt(x * x + z * z);
  // A zero direction stays zero instead of dividing by zero.
  const f32 a = length > 0.0f ? x / length : 0.0f, b = length > 0.0f ? z / length : 0.0f;
  if (turn < 0) {
    out[0] = a;
    out[1] = b;
    return;
  }
  const f32 c = kTurns[turn][0], s = kTurns[turn][1];
  // Plane rotation of the unit direction. For (3, 4) in mode 1, a = 0.6 and b = 0.8 with cosine 0
  // and sine 1, giving (-0.8, 0.6).
  out[0] = a * c - b * s;
  out[1] = a * s + b * c;
}

// Needs ParseOptions to have run, since m_switch sets the count: the base alone for mode 0, one
// more for "BbDir", two more in mode 4 for "BbStep" as well. The returned node is a member, so the
// chain is valid only as long as this accessory.
const S_SHADER_PARAM_LIST* CBillboardAccessory::AppendSet(const S_SHADER_PARAM_LIST* previous,
                                                          const S_SHADER_PARAM_DESC* names, u32 baseCount) {
  const u32 count = baseCount + (m_switch != 0 ? (m_switch == 4 ? 2 : 1) : 0);
  m_node = ChainParameters(previous, count, names);
  return &m_node;
}

void CBillboardAccessory::InitStep(CShaderParameterTable* table, u32 base) const {
  if (m_switch >= 1) {
    const f32 zero[3] = {};
    table->SetShaderConstantFloat3(m_node.first + base, zero);
  }
  if (m_switch == 4) {
    // 3 matches none of the values ComputeStepDirection looks for, so the direction is only
    // normalised until "BbStep" is given another value.
    const f32 step[4] = {3, 3, 3, 3};
    table->SetShaderConstantVector(m_node.first + base + 1, step);
  }
}

void CBillboardAccessory::UpdateStep(CShaderParameterTable* table, u32 base, f32 x, f32 z) const {
  // The step slot belongs to this set only in mode 4. In other modes that index may be another
  // accessory's, hence the mode test before it is read below.
  const u32 dir = m_node.first + base, step = dir + 1;
  if (m_switch <= 0 || !Reads(table, dir)) return;
  const f32* w = m_switch == 4 && Reads(table, step) ? table->Slot(step).value.floats : nullptr;
  f32 turned[2];
  ComputeStepDirection(x, z, m_switch, w, turned);
  // The first component is stored with both signs: a turned direction of (-0.8, 0.6) becomes
  // (-0.8, 0.8, 0.6).
  const f32 value[3] = {turned[0], -turned[0], turned[1]};
  table->SetShaderConstantFloat3(dir, value);
}

// ---- parameter sets ---------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CBillboardDefaultParamAccessoryImplement::ResolveConstants(
    const S_SHADER_PARAM_LIST* previous) {
  return AppendSet(previous, kDefaultSet, kBase);
}

// Needs ResolveConstants first, because m_node.first is the base of the slots written here. Fails
// when the shader has no table of its own.
bool CBillboardDefaultParamAccessoryImplement::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  m_matrices.Attach(table, m_node.first);
  InitStep(table, kBase);
  return true;
}

const S_SHADER_PARAM_LIST* CBillboardUseW2VParamAccessoryImplement::ResolveConstants(
    const S_SHADER_PARAM_LIST* previous) {
  return AppendSet(previous, kW2VSet, kBase);
}

bool CBillboardUseW2VParamAccessoryImplement::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  m_matrices.Attach(table, m_node.first);
  const f32 one[4] = {1, 1, 1, 1};
  // A neutral scale, in use until the first commit writes the real one.
  table->SetShaderConstantVector(m_node.first + eBB_SCALE, one);
  InitStep(table, kBase);
  return true;
}

void CBillboardUseW2VParamAccessoryImplement::SetMatrices(CShaderParameterTable* table, const S_FLOAT_MATRIX44* m,
                                                          const S_FLOAT_MATRIX44* q, const f32* scale) {
  m_matrices.Set(table, m_node.first, m, q);
  table->SetShaderConstantVector(m_node.first + eBB_SCALE, scale);
}

bool CBillboardUseW2VParamAccessoryImplement::InUse(const CShaderParameterTable* table) const {
  // Also true when the program reads only "BbScl", because SetMatrices refreshes the matrices and
  // the scale together.
  return S_BILLBOARD_MATRICES::InUse(table, m_node.first) || Reads(table, m_node.first + eBB_SCALE);
}

const S_SHADER_PARAM_LIST* CBillboardUsePosParamAccessoryImplement::ResolveConstants(
    const S_SHADER_PARAM_LIST* previous) {
  return AppendSet(previous, kPositionSet, kBase);
}

bool CBillboardUsePosParamAccessoryImplement::InitParameters(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  if (!table) return false;
  const f32 zero[3] = {0, 0, 0}, up[3] = {0, 1, 0}, one[3] = {1, 1, 1};
  table->SetShaderConstantFloat3(m_node.first + eBB_POSITION, zero);
  table->SetShaderConstantFloat3(m_node.first + eBB_AXIS_Y, up);
  table->SetShaderConstantFloat3(m_node.first + eBB_L2W_SCALE, one);
  InitStep(table, kBase);
  return true;
}

// Types 2 and 8.
void CBillboardUsePosParamAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  // The slot tests come first so that the inputs are gathered only when the program reads the
  // position or the axis.
  if (!table || !(Reads(table, m_node.first + eBB_POSITION) || Reads(table, m_node.first + eBB_AXIS_Y)) ||
      !ReadInputs(shader, &in))
    return;
  table->SetShaderConstantFloat3(m_node.first + eBB_POSITION, &in.camera->eye.x);
  S_FLOAT_VECTOR4 axis;
  // The up column still carries the object's scale, so it is normalised here; a flattened object
  // gets the world's y axis.
  NormalizeOr(&axis, &in.up, {0, 1, 0, 0});
  table->SetShaderConstantFloat3(m_node.first + eBB_AXIS_Y, &axis.x);
  if (Reads(table, m_node.first + eBB_L2W_SCALE)) table->SetShaderConstantFloat3(m_node.first + eBB_L2W_SCALE, in.scale);
  // The program does the turning, so there is no matrix row to take a direction from and a fixed
  // (0, 1) is used. Mode 1 makes it (-1, 0), stored as (-1, 1, 0). Type 8 shares this commit but
  // has no step slots.
  if (m_type == 2) UpdateStep(table, kBase, 0.0f, 1.0f);
}

// ---- implementations --------------------------------------------------------------------------------

void CSpriteAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  const S_FLOAT_MATRIX44& v = in.camera->view;
  S_FLOAT_MATRIX44 m;
  // The transposed view rotation is its inverse, so the sprite lines up with the screen whatever
  // the object's own rotation; only the object's scale is kept.
  Mat44Transpose(&m, &v);
  ScaleColumns(&m, in.scale);
  f32 scale[4];
  SpriteScale(in, scale);
  SetMatrices(table, &m, &in.camera->viewProjection, scale);
  // The x and z of the facing row, read from the view itself and so without the object's scale.
  f32 x = v.m[0][2], z = v.m[2][2];
  // Looking straight up or down leaves no horizontal part. The cross product of the first and
  // third rows of the transposed view then supplies a direction.
  if (x == 0.0f && z == 0.0f) {
    x = v.m[1][0] * v.m[2][2] - v.m[1][2] * v.m[2][0];
    z = v.m[1][2] * v.m[0][0] - v.m[1][0] * v.m[0][2];
  }
  UpdateStepDirection(table, x, z);
}

void CBillboardAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  S_FLOAT_VECTOR4 d;
  Vec4Sub(&d, &in.camera->eye, &in.camera->target);
  S_FLOAT_MATRIX44 m;
  // Unlike the sprite, this keeps the object's own up axis and turns about it towards the camera.
  BuildFacingBasis(&m, &d, &in.up);
  ScaleColumns(&m, in.scale);
  SetMatrices(table, &m, &in.camera->viewProjection);
  f32 x = m.m[2][0], z = m.m[2][2];
  // The same fallback as in the sprite's commit, for a facing row that is vertical, but worked out
  // from the scaled matrix.
  if (x == 0.0f && z == 0.0f) {
    const S_FLOAT_VECTOR4 r0 = {m.m[0][0], m.m[0][1], m.m[0][2], 0}, r2 = {m.m[2][0], m.m[2][1], m.m[2][2], 0};
    S_FLOAT_VECTOR4 cross;
    Vec3Cross(&cross, &r0, &r2);
    x = cross.x;
    z = cross.z;
  }
  UpdateStepDirection(table, x, z);
}

void CSpriteShadowAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  const S_FLOAT_VECTOR4 worldUp = {0, 1, 0, 0};
  S_FLOAT_MATRIX44 m;
  // Uses the world's up axis, so a tilted object casts the same shadow shape as an upright one.
  // The pass's own matrix serves both as the light to face and as the projection.
  BuildLightFacingBasis(&m, in.w2p, &worldUp);
  ScaleColumns(&m, in.scale);
  SetMatrices(table, &m, in.w2p);
}

void CBillboardShadowAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  S_FLOAT_MATRIX44 m;
  // Differs from the sprite shadow only in the up axis: the shape turns about the object's own
  // one.
  BuildLightFacingBasis(&m, in.w2p, &in.up);
  ScaleColumns(&m, in.scale);
  SetMatrices(table, &m, in.w2p);
}

void CSpriteShadowTypeCAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  // Writes the stored matrices directly, because Set would derive the projection matrix from the
  // scaled local-to-world one. Here it comes from the full inverse view instead and is scaled
  // after the multiplication.
  Mat44Transpose(&m_matrices.l2w, &in.camera->view);
  ScaleColumns(&m_matrices.l2w, in.scale);
  S_FLOAT_MATRIX44 inverse;
  Mat44InverseOrthonormal(&inverse, &in.camera->view);
  Mat44Multiply(&m_matrices.l2p, &inverse, in.w2p);
  ScaleColumns(&m_matrices.l2p, in.scale);
  // Set was not used, so the upload mark has to be given by hand.
  S_BILLBOARD_MATRICES::Mark(table, m_node.first);
}

void CBillboardShadowTypeCAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  S_FLOAT_VECTOR4 d;
  Vec4Sub(&d, &in.camera->eye, &in.camera->target);
  S_FLOAT_MATRIX44 m;
  BuildFacingBasis(&m, &d, &in.up);
  ScaleColumns(&m, in.scale);
  // The same facing matrix as type 1, projected with the pass's matrix, so the shadow is cast by
  // the shape the camera sees.
  SetMatrices(table, &m, in.w2p);
}

void CSpriteWithRollAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  // Taking off the camera's roll leaves the object's roll as seen on screen: 0.5 for the object
  // and 0.2 for the camera give 0.3 radians.
  const S_FLOAT_MATRIX44 roll = Roll(ObjectRoll(in.world) - in.camera->roll);
  S_FLOAT_MATRIX44 t, m;
  Mat44Transpose(&t, &in.camera->view);
  Mat44Multiply(&m, &roll, &t);
  // The rows are the rolled axes, so scaling rows changes their lengths and not their directions.
  // Scaling columns after the roll could skew the sprite.
  ScaleRows(&m, in.scale);
  f32 scale[4];
  SpriteScale(in, scale);
  SetMatrices(table, &m, &in.camera->viewProjection, scale);
}

void CBillboardWithRollAccessoryImplement::Commit(CShader* shader) {
  CShaderParameterTable* table = shader->m_ownTable;
  S_BILLBOARD_INPUTS in;
  if (!table || !InUse(table) || !ReadInputs(shader, &in)) return;
  S_FLOAT_VECTOR4 d;
  Vec4Sub(&d, &in.camera->eye, &in.camera->target);
  const S_FLOAT_VECTOR4 worldUp = {0, 1, 0, 0};
  S_FLOAT_MATRIX44 basis, m;
  // The object's tilt comes in through the roll below, so the basis itself stands on the world's
  // up axis.
  BuildFacingBasis(&basis, &d, &worldUp);
  const S_FLOAT_MATRIX44 roll = Roll(ObjectRoll(in.world));
  Mat44Multiply(&m, &roll, &basis);
  ScaleRows(&m, in.scale);
  SetMatrices(table, &m, &in.camera->viewProjection);
}

// ---- creators ---------------------------------------------------------------------------------------

u32 CBillboardAccessoryCreator::GetConstantCount(const S_SHADER_ACCESSORY_DESC& desc) const {
  return CBillboardAccessory::ConstantCount(desc);
}

// Reports the size of the parameter-set class although Create builds a class derived from it. This
// holds because the derived classes add no fields; one that gains a field needs its own size here,
// or Create would write past the memory it is given.
u32 CBillboardAccessoryCreator::GetAccessorySize(const S_SHADER_ACCESSORY_DESC& desc) const {
  u32 type = 0;
  if (!FindAccessoryOption(desc, "Type", &type)) return sizeof(CBillboardAccessory);
  switch (type) {
    case 0:
    case 10: return sizeof(CBillboardUseW2VParamAccessoryImplement);
    case 2:
    case 8: return sizeof(CBillboardUsePosParamAccessoryImplement);
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 11: return sizeof(CBillboardDefaultParamAccessoryImplement);
    default: return sizeof(CBillboardAccessory);
  }
}

// Builds the accessory in the caller's memory, which must have the size reported above for the
// same description. Null means a missing or unknown type, or options that do not parse.
CShaderAccessory* CBillboardAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  u32 type = 0;
  if (!FindAccessoryOption(desc, "Type", &type)) return nullptr;
  CBillboardAccessory* accessory;
  switch (type) {
    case 0: accessory = new (memory) CSpriteAccessoryImplement(); break;
    case 1: accessory = new (memory) CBillboardAccessoryImplement(); break;
    case 2: accessory = new (memory) CEyeOrientBillboardAccessoryImplement(); break;
    case 3: accessory = new (memory) CSpriteShadowAccessoryImplement(); break;
    case 4:
    case 5: accessory = new (memory) CBillboardShadowAccessoryImplement(); break;
    case 6: accessory = new (memory) CSpriteShadowTypeCAccessoryImplement(); break;
    case 7: accessory = new (memory) CBillboardShadowTypeCAccessoryImplement(); break;
    case 8: accessory = new (memory) CEyeOrientBillboardShadowTypeCAccessoryImplement(); break;
    case 9: accessory = new (memory) CNoRotationBillboardAccessoryImplement(); break;
    case 10: accessory = new (memory) CSpriteWithRollAccessoryImplement(); break;
    case 11: accessory = new (memory) CBillboardWithRollAccessoryImplement(); break;
    default: return nullptr;
  }
  if (accessory->ParseOptions(desc)) return accessory;
  // Only the destructor runs; the memory belongs to the caller and is not freed here.
  accessory->~CBillboardAccessory();
  return nullptr;
}

// The static is built on the first call, so later calls register nothing more and the creator
// lasts until the program ends.
void CBillboardAccessoryCreator::Register() { static CBillboardAccessoryCreator creator("Billboard"); }

// Adds a second name for the same creation code. The class is still chosen by "Type", so either
// name can build any of the types.
void CBillboardShadowAccessoryCreator::Register() { static CBillboardShadowAccessoryCreator creator; }

}  // namespace orgl
