/*
 * Simulates a cloth grid by Verlet integration, where a point's velocity is the gap between its
 * current and previous position. A record is validated first, and one aligned block then holds the
 * object, its point arrays and the diagonal rest lengths. A full step skins the fixed points from
 * the model's joints, moves the free points under acceleration, wind and drag, and alternates
 * constraint passes with collision. Fixed points come first in the arrays, so an index below the
 * fixed count means the animation drives that point. A pending reset goes through settling, which
 * restarts the free points from rest and reuses the same step.
 */
#include "engine/cloth/verlet_cloth_object.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/cloth/cloth_frame.h"
#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/cloth_vector.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;
constexpr S_ALLOCATION_INFO kVerletInfo = AllocInfo(kAllocTagCloth);
// Rounds up to a multiple of 16, so 20 becomes 32 and 32 stays 32.
constexpr u64 VerletAlign16(u64 n) { return (n + 15) & ~u64{15}; }
constexpr u32 kVerletMaxPoints = 1u << 16;
constexpr f32 kVerletTiny = 0.0011920929f;

f32 VerletDot(const V4& a, const V4& b) { return cloth::Dot3(a, b); }
V4 VerletSub(const V4& a, const V4& b) { return cloth::Sub4(a, b); }
f32 VerletLength(const V4& a) { return cloth::Length3(a); }
// A vector without a usable direction comes back as zero, so a degenerate link adds nothing to a
// sum of directions.
V4 VerletUnit(const V4& a) {
  V4 u = cloth::Unit3(a, V4{0, 0, 0, 0});
  u.w = 0;
  return u;
}
V4 VerletPointTimes(const V4& p, const S_FLOAT_MATRIX44& m) { return cloth::TransformPoint(p, m); }
V4 VerletDirTimes(const V4& d, const S_FLOAT_MATRIX44& m) { return cloth::TransformDirection(d, m); }
f32 Clamp01(f32 v) { return std::clamp(v, 0.0f, 1.0f); }
// Corrects by one turn at most, which is enough for differences of two atan2 results: 3.5 becomes
// about -2.78.
f32 WrapAngle(f32 a) {
  if (a > trig::kPi) return a - trig::kTwoPi;
  if (a < -trig::kPi) return a + trig::kTwoPi;
  return a;
}
// The distance constraint's pulls, inlined into the grid's solve.
inline void PullOne(V4* a, const V4& b, f32 rest, f32 k) {
  const V4 v = VerletSub(b, *a);
  const f32 d = VerletLength(v);
  // Coincident points give no direction to push along, and dividing by d would fail. The point is
  // moved along x by the full rest length instead, whatever the stiffness.
  if (std::fabs(d) <= kVerletTiny) {
    a->x += rest;
    return;
  }
  // The correction is a share of the length error: 12 apart with rest 10 and k 0.5 gives c = 1/12,
  // so the point moves 1 and the gap becomes 11.
  const f32 c = (d - rest) / d * k;
  a->x += v.x * c;
  a->y += v.y * c;
  a->z += v.z * c;
}

// Splits the correction evenly, for two points that are both free: 12 apart with rest 10 and k 1
// moves each by 1. When the points coincide, only the first one is moved.
inline void PullBoth(V4* a, V4* b, f32 rest, f32 k) {
  const V4 v = VerletSub(*b, *a);
  const f32 d = VerletLength(v);
  if (std::fabs(d) <= kVerletTiny) {
    a->x += rest;
    return;
  }
  const f32 c = (d - rest) / d * k * 0.5f;
  a->x += v.x * c;
  a->y += v.y * c;
  a->z += v.z * c;
  b->x -= v.x * c;
  b->y -= v.y * c;
  b->z -= v.z * c;
}

bool ParamsFinite(const VerletClothParams& p) {
  f32 f[19];  // the leading float fields
  // The block copy is only right while exactly 19 floats precede keepDirection; inserting a field
  // there breaks the build instead of skipping a check.
  static_assert(offsetof(VerletClothParams, keepDirection) == sizeof f);
  std::memcpy(f, &p, sizeof f);
  for (f32 v : f)
    if (!std::isfinite(v)) return false;
  return std::isfinite(p.windReduction);
}

}  // namespace

// Checks the skin entries of the fixed points. Without a list the joint indices can't be checked,
// but weights and normals still are.
bool ValidateSkinEntries(const VerletSkinEntry* skins, u32 count, const S_MODEL_JOINT_PALETTE* list) {
  for (u32 j = 0; j < count; ++j) {
    const VerletSkinEntry& s = skins[j];
    if (s.weightCount > 4) return false;
    // At least one index is checked even for a weight count of 0, because SkinClothPoint then
    // still reads indices[0].
    for (u32 k = 0; k < std::max(s.weightCount, 1u); ++k)
      if (list && s.indices[k] >= list->count) return false;
    for (u32 k = 0; k < s.weightCount; ++k)
      if (!std::isfinite(s.weights[k])) return false;
    for (f32 c : s.normal)
      if (!std::isfinite(c)) return false;
  }
  return true;
}

// Establishes what the solver later relies on without checking: links are -1 or a valid point
// index, the rate is accepted before anything divides by it, and rest data is finite. Fixed points
// may not outnumber the points, and having some requires skin entries.
bool CVerletClothObject::ValidateRecord(const S_MODEL_VERTEX_NODE_SET& record, const CModelData* data) {
  const VerletClothRecordView v{&record};
  const u32 n = v.PointCount(), f = v.FixedCount();
  if (n == 0 || n > kVerletMaxPoints || f > n || !v.Rest() || !v.Links()) return false;
  if (f > 0 && !v.Skins()) return false;
  const VerletClothParams params = v.Params();
  if (!ParamsFinite(params) || !IsClothStepRate(params.rate)) return false;
  for (u32 i = 0; i < n; ++i) {
    const ClothLinkRow& r = v.Links()[i];
    for (i32 k : {r.left, r.right, r.up, r.down})
      if (k < -1 || k >= static_cast<i32>(n)) return false;
    if (!std::isfinite(r.restRight) || !std::isfinite(r.restDown)) return false;
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite((&v.Rest()[i].x)[c])) return false;
  }
  if (!ValidateSkinEntries(v.Skins(), f, FindClothSkinList(data, v.SkinList()))) return false;
  return ValidateColliderGroupList(v.GroupCount(), v.Groups(), data);
}

// Derives the grid's frame from the rest pose by summing the unit directions to the left and down
// neighbours of each point. Unit vectors make each link count equally, however long it is. A
// rejected record returns a layout whose valid flag is left unset.
VerletClothLayout CVerletClothObject::BuildLayout(const S_MODEL_VERTEX_NODE_SET& record, const CModelData* data) {
  VerletClothLayout layout;
  if (!ValidateRecord(record, data)) return layout;
  const VerletClothRecordView v{&record};
  V4 l{0, 0, 0, 0}, d{0, 0, 0, 0};
  const V4* rest = v.Rest();
  for (u32 i = 0; i < v.PointCount(); ++i) {
    const ClothLinkRow& row = v.Links()[i];
    if (row.left >= 0) {
      const V4 u = VerletUnit(VerletSub(rest[row.left], rest[i]));
      l = {l.x + u.x, l.y + u.y, l.z + u.z, 0};
    }
    if (row.down >= 0) {
      const V4 u = VerletUnit(VerletSub(rest[row.down], rest[i]));
      d = {d.x + u.x, d.y + u.y, d.z + u.z, 0};
    }
  }
  BuildGridFrame(l, d, &layout.frame, &layout.frameInverse);
  layout.valid = true;
  return layout;
}

CVerletClothObject* CVerletClothObject::Create(CClothObjectSet* set, const S_MODEL_VERTEX_NODE_SET* record,
                                               CModelData* data, const IModelAttachment* pose, CModelData* subModel,
                                               u32 extraColliders, bool doubleBuffered,
                                               const VerletClothLayout* layout) {
  if (!record) return nullptr;
  // A layout passed in skips validation here, so it must have been built from this same record.
  const VerletClothLayout own = layout ? VerletClothLayout{} : BuildLayout(*record, data);
  if (!layout) layout = &own;
  if (!layout->valid) return nullptr;
  const VerletClothRecordView v{record};
  const u64 head = VerletAlign16(sizeof(CVerletClothObject));
  // The block holds the object, then the current and previous points, a third point array when
  // double buffered, two floats per point for the diagonals, and last the collider area. Init
  // computes its pointers from this same order, so both must change together.
  const u64 kindPart = head + u64{v.PointCount()} * sizeof(V4) * (doubleBuffered ? 3 : 2) +
                       VerletAlign16(u64{v.PointCount()} * 2 * sizeof(f32));
  const u64 total = kindPart + CalcColliderAreaSize(v.GroupCount(), v.Groups(), data, extraColliders, doubleBuffered);
  void* memory = set->GetAllocator()->AllocAligned(total, 16, &kVerletInfo);
  if (!memory) return nullptr;
  auto* points = reinterpret_cast<V4*>(static_cast<u8*>(memory) + head);
  auto* object = new (memory) CVerletClothObject(static_cast<u32>(total), static_cast<u32>(kindPart), set, record, data,
                                                 pose, subModel, doubleBuffered, points, *layout);
  // Runs after construction because SkinList depends on the fixed count that Init stores.
  object->UpdateVariantMask();
  return object;
}

CVerletClothObject::CVerletClothObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set,
                                       const S_MODEL_VERTEX_NODE_SET* record, CModelData* data,
                                       const IModelAttachment* pose, CModelData* subModel, bool doubleBuffered,
                                       V4* points, const VerletClothLayout& layout)
    : CClothBaseObject(allocationSize, kindPartSize, set, data, pose, record->Word(0), subModel, doubleBuffered),
      m_record{record} {
  Init(doubleBuffered, points, layout);
}

// Also restarts the step accumulator and the gust clock, so time left over under an old rate isn't
// carried into a new one.
void CVerletClothObject::SetParameters(const VerletClothParams& p) {
  m_params = p;
  m_accumulator = 0;
  m_rate = p.rate;
  m_settleTime = p.settleTime;
  m_settleStep = p.settleStep;
  m_friction = p.friction;
  // Drag is split into a normal and a tangential part: dragA 0.5 and dragB 0.2 give 9 and 6.
  m_normalDrag = 30 * (p.dragA - p.dragB);
  m_tangentDrag = 30 * p.dragB;
  m_gustAmplitude = Clamp01(p.gustAmplitude);
  m_gustTime = 0;
  m_gustFrequency = p.gustFrequency;
  m_gravity = {0, p.gravityScale * -980.0f, 0, 0};
}

void CVerletClothObject::Init(bool doubleBuffered, V4* points, const VerletClothLayout& layout) {
  m_pointCount = m_record.PointCount();
  m_fixedCount = m_record.FixedCount();
  const u32 n = m_pointCount;
  SetParameters(m_record.Params());
  m_current = points;
  m_previous = points + n;
  // Without double buffering m_other is the same array as m_current, so the swaps in Step change
  // nothing and the copies between the two are skipped.
  m_other = doubleBuffered ? points + 2 * n : m_current;
  m_diagonals = reinterpret_cast<f32(*)[2]>(points + (doubleBuffered ? 3 : 2) * n);
  InitDiagonals();
  for (u32 i = 0; i < n; ++i) {
    m_current[i] = m_record.Rest()[i];
    // The free points are transformed as positions later, which needs w to be 1 whatever the
    // record stores.
    m_current[i].w = 1;
  }
  // Equal current and previous positions mean the cloth starts without velocity.
  std::memcpy(static_cast<void*>(m_previous), m_current, sizeof(V4) * n);
  if (m_other != m_current) std::memcpy(static_cast<void*>(m_other), m_current, sizeof(V4) * n);
  m_output[0] = m_current;
  m_output[1] = m_other;
  // The release store makes the positions written above visible to a thread that loads the pointer
  // with acquire.
  m_published.store(m_current, std::memory_order_release);

  SetColliderGroups(m_record.GroupCount(), m_record.Groups());

  const S_MODEL_JOINT_PALETTE* skins = SkinList();
  const u64 normals = ScratchPushBytes(u64{n} * sizeof(V4));
  // The normals stay on the scratch stack for the whole step, while the skin matrices are released
  // before the collider arrays are pushed. The reservation is therefore the larger of the two
  // needs and not their sum.
  const u64 skinNeed = normals + (skins ? ScratchPushBytes(u64{skins->count} * sizeof(S_FLOAT_MATRIX44)) : 0);
  const u64 colliderNeed = normals + ScratchPushBytes(u64{m_colliderCapacity} * sizeof(ColliderWorkRecord)) +
                           ScratchPushBytes(u64{n} * sizeof(ClothContact));
  (void)m_set->GetScratch().Reserve(static_cast<u32>(std::max(skinNeed, colliderNeed)));

  m_frame = layout.frame;
  m_frameInverse = layout.frameInverse;
}

// Computes the rest length from each point to its lower right [0] and lower left [1] neighbour,
// treating the cell as a right angle: a row spacing of 3 and a column spacing of 4 give 5. A
// missing neighbour leaves 0, and SolveConstraints tests the same links before it uses the value.
void CVerletClothObject::InitDiagonals() {
  const ClothLinkRow* links = m_record.Links();
  for (u32 i = 0; i < m_pointCount; ++i) {
    const ClothLinkRow& row = links[i];
    m_diagonals[i][0] = m_diagonals[i][1] = 0;
    if (row.down < 0) continue;
    const ClothLinkRow& below = links[row.down];
    m_diagonals[i][0] = std::sqrt(below.restRight * below.restRight + row.restDown * row.restDown);
    if (below.left >= 0) {
      // The row spacing is stored on the left point of a pair, so the lower left length reads it
      // from that neighbour.
      const f32 lr = links[below.left].restRight;
      m_diagonals[i][1] = std::sqrt(lr * lr + row.restDown * row.restDown);
    }
  }
}

// Builds an axis frame whose y row is the column direction, z the cloth normal and x perpendicular
// to both. Crossing d with s again keeps x square to the column even when the rows are slanted.
void CVerletClothObject::BuildGridFrame(const V4& rowSum, const V4& columnSum, S_FLOAT_MATRIX44* frame,
                                        S_FLOAT_MATRIX44* inverse) {
  const V4 l = VerletUnit(rowSum), d = VerletUnit(columnSum);
  V4 s, t;
  Vec3Cross(&s, &l, &d);
  Vec3Cross(&t, &d, &s);
  *frame = {{{t.x, t.y, t.z, 0}, {d.x, d.y, d.z, 0}, {s.x, s.y, s.z, 0}, {0, 0, 0, 1}}};
  S_FLOAT_VECTOR4 det;
  MatrixInverse(inverse, &det, frame);
  // Parallel or zero directions make the frame singular, which shows up as non-finite values in
  // the inverse. Frame and inverse are replaced together so that they still undo each other.
  for (const auto& row : inverse->m)
    for (f32 e : row)
      if (!std::isfinite(e)) {
        *frame = *inverse = kIdentityMatrix;  // a grid without both directions
        return;
      }
}

// Null when there are no fixed points, in which case no skinning is done and no matrices are
// reserved.
const S_MODEL_JOINT_PALETTE* CVerletClothObject::SkinList() const {
  return m_fixedCount == 0 ? nullptr : FindClothSkinList(m_modelData, m_record.SkinList());
}

void CVerletClothObject::UpdateVariantMask() {
  CClothBaseObject::UpdateVariantMask();
  ExcludeSkinListVariants(SkinList());
}

void CVerletClothObject::FlipOutput(u32 tag) {
  m_outputTag = tag;
  std::swap(m_output[0], m_output[1]);
}

bool CVerletClothObject::PointsFinite() const {
  for (u32 i = 0; i < m_pointCount; ++i)
    if (!std::isfinite(m_current[i].x) || !std::isfinite(m_current[i].y) || !std::isfinite(m_current[i].z))
      return false;
  return true;
}

// Advances the cloth by one frame and publishes the result. A disabled cloth, or a dt that is
// zero, negative or NaN, only tracks the root.
void CVerletClothObject::Step(f32 dt, const ClothSnapshot* snapshot) {
  if (!(dt > 0) || (GetFlags() & kClothDisabled)) {
    TrackRootFrame(dt, snapshot);
    return;
  }
  // Work goes into the buffer that was not current, so the last result stays untouched and can
  // serve as a fallback below.
  std::swap(m_current, m_other);
  std::swap(m_output[0], m_output[1]);
  m_outputTag = 0;
  ScratchStack* scratch = m_set->GetScratchStack();
  ScratchArray<V4> normals(scratch, m_pointCount);
  if (!normals) {
    std::swap(m_current, m_other);
    TrackRootFrame(dt, snapshot);
    return;
  }
  if (GetFlags() & kClothResetPending) {
    Settle(scratch, snapshot, false, dt, normals.get());
  } else {
    UpdateFixedPoints(m_current, normals.get(), snapshot);
    // After the swap m_current holds older data, so the free points are brought over from the last
    // result. The fixed ones have just been skinned and must not be overwritten.
    if (m_current != m_other)
      std::memcpy(static_cast<void*>(m_current + m_fixedCount), m_other + m_fixedCount,
                  sizeof(V4) * (m_pointCount - m_fixedCount));
    if (m_solverMode) StepFull(scratch, snapshot, dt, normals.get());
    else TrackRootFrame(dt, snapshot);
  }
  // One bad point would spread through the constraints to its neighbours, so the whole grid is
  // restored. A single buffer has no earlier result left and falls back to the rest pose.
  if (!PointsFinite()) {
    // Keep the last good output and settle again next step.
    const V4* good = m_other != m_current ? m_other : nullptr;
    for (u32 i = 0; i < m_pointCount; ++i) {
      m_current[i] = good ? good[i] : m_record.Rest()[i];
      m_current[i].w = 1;
    }
    // Clears the velocity as well, since the previous positions may hold the bad values.
    std::memcpy(static_cast<void*>(m_previous), m_current, sizeof(V4) * m_pointCount);
    RequestReset();
  }
  m_published.store(m_current, std::memory_order_release);
}

// Blends the joint matrices first and transforms once. Weights 0.25 and 0.75 on joints moved to x
// = 0 and x = 4 shift the point by 3.
void SkinClothPoint(const VerletSkinEntry& skin, const S_FLOAT_MATRIX44* matrices, const V4& rest, V4* position,
                    V4* normal) {
  S_FLOAT_MATRIX44 m;
  if (skin.weightCount > 1) {
    m = {};
    for (u32 w = 0; w < skin.weightCount; ++w)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] += skin.weights[w] * matrices[skin.indices[w]].m[r][c];
  } else {
    // With one weight or none, the first joint's matrix is used whole and the weight value is not
    // read.
    m = matrices[skin.indices[0]];
  }
  Vec4Transform(position, &m, &rest);  // w included
  const V4 n{skin.normal[0], skin.normal[1], skin.normal[2], 0};
  V4 out = VerletUnit(VerletDirTimes(n, m));
  // Copies the bits of normalW unconverted into w, which has to follow the normalisation because
  // VerletUnit clears w.
  std::memcpy(&out.w, &skin.normalW, sizeof out.w);
  *normal = out;
}

void CVerletClothObject::UpdateFixedPoints(V4* positions, V4* normals, const ClothSnapshot* snapshot) {
  const S_MODEL_JOINT_PALETTE* skins = SkinList();
  // Without a skin list, or without scratch memory for the matrices, the fixed points keep what
  // their buffer already holds.
  if (!skins) return;
  ScratchArray<S_FLOAT_MATRIX44> matrices(m_set->GetScratchStack(), skins->count);
  if (!matrices) return;
  CalcSkinMatrices(*skins, snapshot, matrices.get());
  for (u32 j = 0; j < m_fixedCount; ++j)
    SkinClothPoint(m_record.Skins()[j], matrices.get(), m_record.Rest()[j], &positions[j], &normals[j]);
}

// Adds dt to the accumulator and runs at most one fixed step of 1 / m_rate. Settle calls it too,
// so it must work while the settling flag is set.
void CVerletClothObject::StepFull(ScratchStack* scratch, const ClothSnapshot* snapshot, f32 dt, V4* normals) {
  ++m_fullSteps;
  ClothStepFrame frame;
  u8 snapped = 0;
  // A frame that can't be built leads to settling. When Settle itself is the caller, its flag
  // check ends the recursion.
  if (!BuildStepFrame(&frame, dt, 1 / dt, snapshot, &snapped)) {
    Settle(scratch, snapshot, snapped != 0, dt, normals);
    return;
  }
  m_accumulator += dt;
  // Rounds to the nearest whole step and caps it at one. At rate 60, a dt of 0.05 is worth 3
  // steps, of which one runs and about 0.033 s stays in the accumulator; a dt of 0.4 steps runs
  // nothing and is carried over too.
  const f32 steps = std::min(std::floor(m_accumulator * m_rate + 0.5f), 1.0f);
  const f32 h = 1 / m_rate;
  m_accumulator -= steps * h;
  if (steps < 1) return;
  ++m_subSteps;

  const u32 n = m_pointCount, f = m_fixedCount;
  ColliderWorkRecord* work = nullptr;
  ClothContact* contacts = nullptr;
  u32 colliderCount = 0;
  {
    // The guard covers reading the collider state and preparing the work records; the solver
    // afterwards uses only those prepared records.
    Guard guard(this);
    if (HasActiveColliders()) {
      colliderCount = m_colliderCount;
      work = scratch->PushArray<ColliderWorkRecord>(colliderCount);
      contacts = work ? scratch->PushArray<ClothContact>(n) : nullptr;
      if (contacts) PrepareColliders(this, colliderCount, work, h, 1, snapshot);
      else if (work) scratch->Pop(work);
    }
  }
  const bool colliding = contacts != nullptr;

  CalcPointNormals(f, n, normals, m_current, m_record.Links(), sizeof(ClothLinkRow));
  const f32 retention = 1 - Clamp01(m_params.damping);
  V4 wind = frame.wind;
  // A reduction of 0.25 keeps 75% of the wind; values outside (0, 1] leave it unchanged.
  if (m_params.windReduction > 0 && m_params.windReduction <= 1) {
    const f32 k = 1 - m_params.windReduction;
    wind = {wind.x * k, wind.y * k, wind.z * k, wind.w};
  }
  m_gustTime += h;
  const V4 worldWind = VerletDirTimes(wind, m_root);
  const f32 wind2 = VerletDot(wind, wind);
  // Very weak wind has no reliable direction to normalise, so it gets no gusts.
  const bool gusts = wind2 > 1e-6f && m_gustAmplitude > 0;
  const V4 unitWind = gusts ? VerletUnit(wind) : V4{0, 0, 0, 0};
  // Shifting the noise position against the wind over time makes the gust pattern travel with the
  // wind.
  const V4 gustShift = cloth::Scale4(worldWind, -m_gustTime);
  const f32 h2 = h * h;
  for (u32 i = f; i < n; ++i) {
    V4& p = m_current[i];
    V4& q = m_previous[i];
    V4 wi = wind;
    if (gusts) {
      // Noise is sampled in world space, so the pattern doesn't move along with the cloth's root.
      const V4 world = VerletPointTimes(V4{p.x, p.y, p.z, 1}, m_root);
      const f32 g = GustNoise(world, gustShift, m_gustFrequency, m_gustAmplitude);
      // Gusts scale the wind by how the surface faces it: where the normal is perpendicular to the
      // wind, k stays 1.
      const f32 k = 1 + g * VerletDot(unitWind, normals[i]);
      wi = {wind.x * k, wind.y * k, wind.z * k, wind.w};
    }
    const V4 d{p.x - q.x, p.y - q.y, p.z - q.z, 0};
    V4 a, outside;
    CalcFrameAcceleration(frame, &a, V4{p.x, p.y, p.z, 1}, d, &outside);
    // Drag acts on the velocity relative to the air, so the gusted wind is subtracted from the
    // cloth's own motion.
    const V4 u{frame.rootVelocity.x + outside.x - wi.x, frame.rootVelocity.y + outside.y - wi.y,
               frame.rootVelocity.z + outside.z - wi.z, 0};
    ApplyAirDrag(&a, u, normals[i], m_normalDrag, m_tangentDrag);
    // The old position must be saved before p changes; d already holds the displacement taken from
    // both.
    q = p;
    p = {p.x + d.x * retention + a.x * h2, p.y + d.y * retention + a.y * h2, p.z + d.z * retention + a.z * h2, p.w};
  }
  // Collision follows each constraint pass, so the last correction applied is the one that keeps
  // points out of colliders.
  for (u32 it = 0; it < m_params.iterations; ++it) {
    SolveConstraints();
    if (colliding) CollideMovingPoints(f, n, m_previous, m_current, colliderCount, work, m_friction, contacts);
  }
  if (colliding) {
    // The scratch stack is released in reverse order of the pushes.
    scratch->Pop(contacts);
    scratch->Pop(work);
  }
}

void CVerletClothObject::SolveDistanceOne(V4* a, const V4& b, f32 rest, f32 k) { PullOne(a, b, rest, k); }

void CVerletClothObject::SolveDistanceBoth(V4* a, V4* b, f32 rest, f32 k) { PullBoth(a, b, rest, k); }

// Turns the segment from anchor to a towards the target by blending unit directions, then restores
// its original length d. At k 1 it takes the target direction, at k 0 it stays; a segment of
// almost no length is left alone.
void CVerletClothObject::TurnTowardsDirection(V4* a, const V4& anchor, const V4& target, f32 k) {
  const V4 v = VerletSub(*a, anchor);
  const f32 d = VerletLength(v);
  if (d <= kVerletTiny) return;
  const V4 mix{k * target.x + (1 - k) * v.x / d, k * target.y + (1 - k) * v.y / d, k * target.z + (1 - k) * v.z / d,
               0};
  const V4 n = VerletUnit(mix);
  *a = {anchor.x + n.x * d, anchor.y + n.y * d, anchor.z + n.z * d, anchor.w};
}

// Moves an angle towards the allowed range around a reference. With angle 1.0, reference 0.2 and
// limits -0.5 to 0.5, the offset 0.8 is clamped to 0.5, leaving an excess of 0.3; k 0.5 then
// returns 0.85. Inside the range the excess is zero up to rounding.
f32 CVerletClothObject::PullAngleIntoRange(f32 angle, f32 reference, f32 low, f32 high, f32 k) {
  const f32 e = WrapAngle(angle - reference);
  const f32 clamped = e >= high ? high : e <= low ? low : e;
  const f32 f = WrapAngle(angle - (clamped + reference));
  return angle - f * k;
}

// Expresses the segment in the grid's frame, limits its two angles relative to the rest direction
// and rebuilds the child at the same distance from the parent.
void CVerletClothObject::LimitSegmentAngles(V4* child, const V4& parent, const V4& restDirection,
                                            const S_FLOAT_MATRIX44& frame, const S_FLOAT_MATRIX44& frameInverse,
                                            const ClothAngleLimits& limits) {
  const V4 cur = VerletDirTimes(VerletUnit(VerletSub(*child, parent)), frameInverse);
  const V4 rst = VerletDirTimes(VerletUnit(restDirection), frameInverse);
  // Tilt is the angle away from the frame's x axis, swing the rotation around it. The local vector
  // below inverts exactly these two formulas, so the three lines have to change together.
  f32 swing = std::atan2(cur.y, cur.z), tilt = std::atan2(std::sqrt(cur.y * cur.y + cur.z * cur.z), cur.x);
  const f32 restSwing = std::atan2(rst.y, rst.z), restTilt = std::atan2(std::sqrt(rst.y * rst.y + rst.z * rst.z), rst.x);
  if (limits.firstStiffness > 0)
    swing = PullAngleIntoRange(swing, restSwing, limits.firstLow, limits.firstHigh, limits.firstStiffness);
  if (limits.secondStiffness > 0)
    tilt = PullAngleIntoRange(tilt, restTilt, limits.secondLow, limits.secondHigh, limits.secondStiffness);
  const V4 local{std::cos(tilt), std::sin(tilt) * std::sin(swing), std::sin(tilt) * std::cos(swing), 0};
  const V4 dir = VerletDirTimes(local, frame);
  const f32 dist = VerletLength(VerletSub(*child, parent));
  *child = {parent.x + dir.x * dist, parent.y + dir.y * dist, parent.z + dir.z * dist, parent.w};
}

// Makes one pass in index order, with each correction immediately visible to the next, so results
// depend on the order of points and of constraints.
void CVerletClothObject::SolveConstraints() {
  const f32 kh = Clamp01(m_params.stiffHorizontal), kv = Clamp01(m_params.stiffVertical),
            kd = Clamp01(m_params.stiffDiagonal);
  const ClothLinkRow* links = m_record.Links();
  const V4* rest = m_record.Rest();
  V4* p = m_current;
  const u32 n = m_pointCount, f = m_fixedCount;
  const bool angles = m_params.swingStiffness > 0 || m_params.tiltStiffness > 0;
  for (u32 i = 0; i < n; ++i) {
    const ClothLinkRow& row = links[i];
    const bool fixedI = i < f;
    // A row link moves only its free end, or both ends by half when both are free; a link between
    // two fixed points is skipped.
    if (kh > 0 && row.right >= 0) {
      const u32 r = static_cast<u32>(row.right);
      const bool fixedR = r < f;
      if (fixedI && !fixedR) PullOne(&p[r], p[i], row.restRight, kh);
      else if (!fixedI && fixedR) PullOne(&p[i], p[r], row.restRight, kh);
      else if (!fixedI && !fixedR) PullBoth(&p[r], &p[i], row.restRight, kh);
    }
    if (row.down < 0) continue;
    const u32 c = static_cast<u32>(row.down);
    if (kd > 0) {
      const ClothLinkRow& below = links[c];
      if (below.right >= 0) PullOne(&p[below.right], p[i], m_diagonals[i][0], kd);
      if (below.left >= 0) PullOne(&p[below.left], p[i], m_diagonals[i][1], kd);
    }
    // Only the first free point below a fixed one is turned to its rest direction, and this
    // happens before its length is corrected.
    if (fixedI && m_params.keepDirection && c >= f)
      TurnTowardsDirection(&p[c], p[i], VerletUnit(VerletSub(rest[c], rest[i])), kv);
    if (angles) {
      ClothAngleLimits limits;
      // Copies the limits as one block starting at swingLow, so the fields there must keep the
      // order and size of ClothAngleLimits.
      std::memcpy(&limits, &m_params.swingLow, sizeof limits);
      LimitSegmentAngles(&p[c], p[i], VerletSub(rest[c], rest[i]), m_frame, m_frameInverse, limits);
    }
    // The column length comes last because the diagonals may have changed it; this leaves the
    // vertical spacing closest to rest.
    PullOne(&p[c], p[i], row.restDown, kv);
  }
}

// Restarts the cloth from rest and simulates it for a while, so that it appears already hanging.
void CVerletClothObject::Settle(ScratchStack* scratch, const ClothSnapshot* snapshot, bool scaled, f32 dt,
                                V4* normals) {
  // StepFull can call back into Settle when it can't build a frame; the flag stops that from
  // nesting.
  if (GetFlags() & kClothSettling) return;
  BeginSettle();
  ApplyReset(snapshot);
  const u32 n = m_pointCount, f = m_fixedCount;
  UpdateFixedPoints(m_current, normals, snapshot);
  // The fixed points were just placed at the current pose, and copying them keeps that jump from
  // counting as velocity.
  std::memcpy(static_cast<void*>(m_previous), m_current, sizeof(V4) * f);
  for (u32 i = f; i < n; ++i) {
    m_current[i] = m_record.Rest()[i];
    m_current[i].w = 1;
    m_previous[i] = m_current[i];
  }
  CalcPointNormals(f, n, normals, m_current, m_record.Links(), sizeof(ClothLinkRow));
  // Free points are moved out of the colliders before simulating, using the normals computed just
  // above.
  WithRestColliders(snapshot, [&](u32 count, ColliderWorkRecord* work) {
    CollideRestPoints(f, n, m_current, normals, count, work);
  });
  const f32 total = SettleDuration(m_settleTime, scaled);
  // A step of zero would never advance t, so the loop is skipped; the step count is capped as
  // well, in case a tiny step would need too many rounds.
  if (m_settleStep > 0) {
    u32 steps = 0;
    for (f32 t = 0; t < total && steps < kClothMaxSettleSteps; t += m_settleStep, ++steps)
      StepFull(scratch, snapshot, m_settleStep, normals);
  }
  // This frame's own time is simulated after the settling time.
  StepFull(scratch, snapshot, dt, normals);
  ClearFlagsLocked(kClothSettling);
  ResetRootFrame(snapshot);
  // Drops the velocity gathered while settling, so the cloth starts the next step at rest.
  std::memcpy(static_cast<void*>(m_previous), m_current, sizeof(V4) * n);
}

}  // namespace orgl
