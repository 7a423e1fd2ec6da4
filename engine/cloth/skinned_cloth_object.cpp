/*
 * Steps a cloth tied to skeleton joints, from a checked model record to finished joint matrices.
 * Create validates the record once, and the later code indexes its arrays without further range
 * checks. Step picks the buffer to write, places the driven points, lets Solve integrate and
 * constrain the free ranges, and rejects a result that is not finite; WriteJoints then turns the
 * node matrices into joint matrices. A pending reset, or a step frame that cannot be built, goes
 * through Settle, which restarts from the rest pose and itself runs Solve. Work arrays come from
 * the set's scratch stack and must be popped in reverse order.
 */
#include "engine/cloth/skinned_cloth_object.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/cloth/cloth_frame.h"
#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/cloth_vector.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;
constexpr S_ALLOCATION_INFO kSkinnedInfo = AllocInfo(kAllocTagCloth);
constexpr u64 SkinnedAlign16(u64 n) { return (n + 15) & ~u64{15}; }

// Links may say "no neighbour" with -1, while driver points and point sources must exist, hence
// two tests.
bool SkinnedIndexInside(i32 k, u32 n) { return k >= -1 && k < static_cast<i32>(n); }
bool SkinnedPointInside(i32 k, u32 n) { return k >= 0 && k < static_cast<i32>(n); }

bool SkinnedParamsFinite(const SkinnedClothParams& p) {
  f32 f[19];  // the leading float fields
  // Ties the 19 to the struct layout: 19 * 4 = 76 bytes must end exactly at restPull, so a float
  // added before it stops the build instead of going unchecked. windReduction lies behind the byte
  // fields and is tested on its own.
  static_assert(offsetof(SkinnedClothParams, restPull) == sizeof f);
  std::memcpy(f, &p, sizeof f);
  for (f32 v : f)
    if (!std::isfinite(v)) return false;
  return std::isfinite(p.windReduction);
}

// The motion weights of a record, or null.
const f32* FindMotionWeights(const SkinnedClothRecordView& v) {
  // The first matching extension wins. The cast relies on ValidateRecord having checked the
  // offset's alignment and that n floats fit. The result points into the record, so the record
  // must outlive the object.
  for (u32 e = 0; e < v.ExtensionCount(); ++e)
    if (v.Extensions()[e].tag == kSkinnedMotionWeightsTag)
      return reinterpret_cast<const f32*>(v.ExtensionData() + v.Extensions()[e].offset);
  return nullptr;
}

// A unit vector, or the fallback for a zero one.
V4 SkinnedUnit(const V4& a, const V4& fallback) {
  V4 u = cloth::Unit3(a, fallback);
  u.w = 0;
  return u;
}
V4 SkinnedCross(const V4& a, const V4& b) {
  V4 out;
  Vec3Cross(&out, &a, &b);
  return out;
}
// Rows 0 to 2 are the axes and row 3 is the translation. The fourth element is dropped, so callers
// choose between TransformPoint and TransformDirection to say which kind they have.
V4 MatrixRow(const S_FLOAT_MATRIX44& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0}; }

}  // namespace

// Gatekeeper for the unchecked indexing in the rest of the class. Array pointers are tested before
// they are read, and optional arrays only have to exist when their count is above zero.
bool CSkinnedClothObject::ValidateRecord(const S_MODEL_SOFT_NODE_SET& record, const CModelData* data) {
  const SkinnedClothRecordView v{&record};
  const u32 n = v.PointCount();
  if (n == 0 || n > kSkinnedClothMaxPoints || !v.Rest() || !v.Links() || !v.Joints()) return false;
  const SkinnedClothParams p = v.Params();
  if (!SkinnedParamsFinite(p) || !IsClothStepRate(p.rate)) return false;
  for (u32 i = 0; i < n; ++i) {
    const SkinnedClothLink& l = v.Links()[i];
    for (i32 k : {l.nextRow, l.previousRow, l.previousColumn, l.nextColumn})
      if (!SkinnedIndexInside(k, n)) return false;
    if (!std::isfinite(l.restRow) || !std::isfinite(l.restColumn)) return false;
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite((&v.Rest()[i].x)[c])) return false;
  }
  if (v.DriverCount() > 0 && !v.Drivers()) return false;
  for (u32 d = 0; d < v.DriverCount(); ++d) {
    const SkinnedClothDriver& driver = v.Drivers()[d];
    if (!SkinnedPointInside(driver.point, n) || driver.sourceCount > 4) return false;
    for (u32 s = 0; s < driver.sourceCount; ++s) {
      if (!std::isfinite(driver.weights[s])) return false;
      // Only a source with a weight of 0 or less indexes the cloth's points, so only that one is
      // range-checked here. A joint source is resolved at step time, where ReadJointMatrix may
      // refuse it.
      if (driver.weights[s] <= 0 && !SkinnedPointInside(driver.sources[s], n)) return false;
    }
  }
  if (v.RangeCount() > 0 && !v.Ranges()) return false;
  // Pairs are inclusive: first <= last and last < n together bound both ends. With n = 10, {4, 9}
  // passes, while {4, 10} and {5, 4} fail.
  for (u32 r = 0; r < v.RangeCount(); ++r)
    if (v.Ranges()[2 * r] > v.Ranges()[2 * r + 1] || v.Ranges()[2 * r + 1] >= n) return false;
  if (v.ExtensionCount() > 0 && !v.Extensions()) return false;
  for (u32 e = 0; e < v.ExtensionCount(); ++e) {
    const SkinnedClothExtension& x = v.Extensions()[e];
    if (x.offset > v.ExtensionBytes()) return false;
    if (x.tag == kSkinnedMotionWeightsTag) {
      // The weights are later read in place as floats, so the offset must be a multiple of 4. The
      // sum is taken in 64 bits so that a large offset cannot wrap around: 10 points at offset 16
      // need 56 bytes of extension data.
      if (x.offset % 4 != 0 || u64{x.offset} + 4 * u64{n} > v.ExtensionBytes() || !v.ExtensionData()) return false;
      f32 w;
      for (u32 i = 0; i < n; ++i) {
        std::memcpy(&w, v.ExtensionData() + x.offset + 4 * u64{i}, sizeof w);
        if (!std::isfinite(w)) return false;
      }
    }
  }
  return ValidateColliderGroupList(v.GroupCount(), v.Groups(), data);
}

CSkinnedClothObject* CSkinnedClothObject::Create(CClothObjectSet* set, const S_MODEL_SOFT_NODE_SET* record,
                                                 CModelData* data, const IModelAttachment* pose, CModelData* subModel,
                                                 u32 extraColliders, bool doubleBuffered) {
  if (!record || !ValidateRecord(*record, data)) return nullptr;
  const SkinnedClothRecordView v{record};
  const u64 n = v.PointCount();
  // One block holds the object, two or three position arrays, the node matrices and then the
  // collider area. For 100 points the arrays take 2 * 1600 + 6400 = 9600 bytes, or 11200 when
  // double buffered. Init carves the same layout, so both must change together.
  const u64 kindPart = SkinnedAlign16(sizeof(CSkinnedClothObject)) + n * sizeof(V4) * (doubleBuffered ? 3 : 2) +
                       n * sizeof(S_FLOAT_MATRIX44);
  const u64 total = kindPart + CalcColliderAreaSize(v.GroupCount(), v.Groups(), data, extraColliders, doubleBuffered);
  void* memory = set->GetAllocator()->AllocAligned(total, 16, &kSkinnedInfo);
  if (!memory) return nullptr;
  auto* object = new (memory) CSkinnedClothObject(static_cast<u32>(total), static_cast<u32>(kindPart), set, record,
                                                  data, pose, subModel, doubleBuffered);
  object->UpdateVariantMask();
  return object;
}

CSkinnedClothObject::CSkinnedClothObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set,
                                         const S_MODEL_SOFT_NODE_SET* record, CModelData* data,
                                         const IModelAttachment* pose, CModelData* subModel, bool doubleBuffered)
    : CClothBaseObject(allocationSize, kindPartSize, set, data, pose, record->Word(0), subModel, doubleBuffered),
      m_record{record} {
  Init(doubleBuffered);
}

void CSkinnedClothObject::Init(bool doubleBuffered) {
  const u32 n = m_record.PointCount();
  const SkinnedClothParams& p = m_params = m_record.Params();
  m_rate = p.rate;
  // Normal drag is stored as the excess over tangent drag. Drags of 0.5 and 0.1 become 12 and 3.
  m_normalDrag = (p.normalDrag - p.tangentDrag) * 30;
  m_tangentDrag = p.tangentDrag * 30;
  m_collision = p.collision;
  m_settleTime = p.settleTime;
  m_settleStep = p.settleStep;
  m_turbulenceAmplitude = std::clamp(p.turbulenceAmplitude, 0.0f, 1.0f);
  m_turbulenceFrequency = p.turbulenceFrequency;
  m_gravity = {0, -980 * p.gravityScale, 0, 0};

  u8* at = reinterpret_cast<u8*>(this) + SkinnedAlign16(sizeof(CSkinnedClothObject));
  // Without double buffering m_second is the same array as m_current, which makes the swaps in
  // Step harmless and lets it skip the copy between buffers.
  m_current = reinterpret_cast<V4*>(at);
  m_previous = m_current + n;
  m_second = doubleBuffered ? m_previous + n : m_current;
  m_nodes = reinterpret_cast<S_FLOAT_MATRIX44*>(m_current + u64{n} * (doubleBuffered ? 3 : 2));
  for (u32 i = 0; i < n; ++i) {
    m_current[i] = m_record.Rest()[i];
    m_current[i].w = 1;
    // Previous equals current, so the first Verlet step starts without velocity.
    m_previous[i] = m_current[i];
    m_second[i] = m_current[i];
    m_nodes[i] = kIdentityMatrix;
  }
  m_output[0] = m_current;
  m_output[1] = m_second;

  SetColliderGroups(m_record.GroupCount(), m_record.Groups());
  // The deepest nesting of a step: normals stay pushed while Solve adds collider records and
  // contacts. Another push during a step must be added to this sum. A failed reservation is
  // tolerated here, because Step and Solve test their pushes.
  const u64 normals = ScratchPushBytes(u64{n} * sizeof(V4));
  const u64 step = normals + ScratchPushBytes(u64{m_colliderCapacity} * sizeof(ColliderWorkRecord)) +
                   ScratchPushBytes(u64{n} * sizeof(ClothContact));
  (void)m_set->GetScratch().Reserve(static_cast<u32>(step));

  V4 rowSum{0, 0, 0, 0}, columnSum{0, 0, 0, 0};
  const V4* rest = m_record.Rest();
  for (u32 i = 0; i < n; ++i) {
    const SkinnedClothLink& l = m_record.Links()[i];
    // Unit vectors are summed so that a long segment weighs no more than a short one in the grid's
    // average row and column direction. A segment of zero length adds nothing.
    if (l.nextRow >= 0) rowSum = cloth::Add4(rowSum, SkinnedUnit(cloth::Sub4(rest[l.nextRow], rest[i]), {}));
    if (l.nextColumn >= 0) columnSum = cloth::Add4(columnSum, SkinnedUnit(cloth::Sub4(rest[l.nextColumn], rest[i]), {}));
  }
  CVerletClothObject::BuildGridFrame(rowSum, columnSum, &m_frame, &m_frameInverse);
  m_motionWeights = FindMotionWeights(m_record);
}

void CSkinnedClothObject::UpdateVariantMask() {
  CClothBaseObject::UpdateVariantMask();
  for (u32 i = 0; i < m_record.PointCount(); ++i) ExcludeJointVariants(m_record.Joints()[i]);
}

// The record's ranges include their last point while CalcPointNormals takes an end index, hence
// the + 1: {4, 9} is passed as 4 and 10. Normals outside the ranges stay as PlaceDrivenPoints left
// them.
void CSkinnedClothObject::CalcRangeNormals(V4* normals) const {
  for (u32 r = 0; r < m_record.RangeCount(); ++r)
    CalcPointNormals(m_record.Ranges()[2 * r], m_record.Ranges()[2 * r + 1] + 1, normals, m_current,
                     m_record.Links(), sizeof(SkinnedClothLink));
}

void CSkinnedClothObject::Step(f32 dt, const ClothSnapshot* snapshot) {
  // Written as !(dt > 0) so that a NaN time also ends here. The root frame is still tracked,
  // although no point moves.
  if (!(dt > 0) || (GetFlags() & kClothDisabled)) {
    TrackRootFrame(dt, snapshot);
    return;
  }
  std::swap(m_output[0], m_output[1]);
  // When double buffered, the last result stays intact in m_second and the older buffer receives
  // this step's points.
  std::swap(m_current, m_second);
  m_outputTag = 0;
  ScratchArray<V4> normals(m_set->GetScratchStack(), m_record.PointCount());
  if (!normals) {
    std::swap(m_current, m_second);
    TrackRootFrame(dt, snapshot);
    return;
  }
  if (GetFlags() & kClothResetPending) {
    Settle(normals.get(), snapshot, false);
  } else {
    PlaceDrivenPoints(m_current, normals.get(), snapshot);
    // Solve integrates in place, so the free points must first be brought over from the last
    // result; the buffer just swapped in holds older ones. With a single buffer source and target
    // are the same memory, and the copy is skipped.
    if (m_current != m_second)
      for (u32 r = 0; r < m_record.RangeCount(); ++r) {
        const u32 first = m_record.Ranges()[2 * r], last = m_record.Ranges()[2 * r + 1];
        std::memcpy(static_cast<void*>(m_current + first), m_second + first, sizeof(V4) * (last - first + 1));
      }
    Solve(normals.get(), snapshot, dt);
  }
  if (!PointsFinite()) {
    // Back to the rest pose (never NaN into the joints); settle next step.
    for (u32 i = 0; i < m_record.PointCount(); ++i) {
      m_current[i] = m_previous[i] = m_record.Rest()[i];
      m_current[i].w = m_previous[i].w = 1;
      m_nodes[i] = kIdentityMatrix;
    }
    RequestReset();
  }
}

// Node matrices are tested along with the points, since WriteJoints multiplies them straight into
// the skeleton.
bool CSkinnedClothObject::PointsFinite() const {
  for (u32 i = 0; i < m_record.PointCount(); ++i) {
    const V4& x = m_current[i];
    if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(x.z)) return false;
    for (const auto& row : m_nodes[i].m)
      for (f32 e : row)
        if (!std::isfinite(e)) return false;
  }
  return true;
}

// Works in root space: joints are taken through the root inverse, then blended by weight. Weights
// of 0.75 for a joint and -0.25 for a point give 0.75 * joint + 0.25 * point. Drivers run in
// record order and read points as they stand, so a driver built on another driven point must come
// after it.
void CSkinnedClothObject::PlaceDrivenPoints(V4* positions, V4* normals, const ClothSnapshot* snapshot) const {
  S_FLOAT_MATRIX44 rootInverse;
  ReadRootInverse(&rootInverse, snapshot);
  for (u32 d = 0; d < m_record.DriverCount(); ++d) {
    const SkinnedClothDriver& driver = m_record.Drivers()[d];
    V4 position{0, 0, 0, 0}, normal{0, 0, 0, 0};
    for (u32 s = 0; s < driver.sourceCount; ++s) {
      const f32 w = driver.weights[s];
      if (w > 0) {
        S_FLOAT_MATRIX44 joint;
        // An unreadable joint is skipped; the other weights are not rescaled.
        if (!ReadJointMatrix(static_cast<u32>(driver.sources[s]), snapshot, &joint)) continue;
        const V4 at = cloth::TransformPoint(MatrixRow(joint, 3), rootInverse);
        const V4 axis = cloth::TransformDirection(MatrixRow(joint, 2), rootInverse);
        position = cloth::Add4(position, cloth::Scale4(at, w));
        normal = cloth::Add4(normal, cloth::Scale4(axis, w));
      } else {
        const u32 source = static_cast<u32>(driver.sources[s]);
        position = cloth::Add4(position, cloth::Scale4(positions[source], -w));
        normal = cloth::Add4(normal, cloth::Scale4(normals[source], -w));
      }
    }
    positions[driver.point] = {position.x, position.y, position.z, 1};
    normals[driver.point] = SkinnedUnit(normal, V4{0, 0, 0, 0});
  }
}

void CSkinnedClothObject::Solve(V4* normals, const ClothSnapshot* snapshot, f32 dt) {
  ClothStepFrame frame;
  u8 snapped = 0;
  if (!BuildStepFrame(&frame, dt, 1 / dt, snapshot, &snapped)) {
    // Settle runs Solve in turn; its check of the settling flag ends the recursion if the frame
    // cannot be built there either.
    Settle(normals, snapshot, snapped != 0);
    return;
  }
  const f32 t = dt + m_leftover;
  // Rounds to the nearest whole sub-step, at most one, and carries the difference, which may be
  // negative. At rate 60 with dt = 0.01, the first call has 0.6 + 0.5 = 1.1 and steps, leaving
  // -0.0067; the next has 0.2 + 0.5 = 0.7 and does not step, leaving 0.0033.
  const f32 n = std::min(std::floor(m_rate * t + 0.5f), 1.0f);
  const f32 h = 1 / m_rate;
  m_leftover = t - n * h;
  if (n < 1) return;
  ++m_subSteps;

  ScratchStack* scratch = m_set->GetScratchStack();
  ColliderWorkRecord* work = nullptr;
  ClothContact* contacts = nullptr;
  u32 colliders = 0;
  {
    // The collider list is read under the guard. The iterations further down run after it has
    // ended and use the local count and the work records instead.
    Guard guard(this);
    if (HasActiveColliders()) {
      colliders = m_colliderCount;
      work = scratch->PushArray<ColliderWorkRecord>(colliders);
      contacts = work ? scratch->PushArray<ClothContact>(m_record.PointCount()) : nullptr;
      // Contacts stand for both arrays from here on: if either push fails, nothing stays pushed
      // and the step runs without collision.
      if (contacts) PrepareColliders(this, colliders, work, h, 1, snapshot);
      else if (work) scratch->Pop(work);
    }
  }
  CalcRangeNormals(normals);
  const f32 keep = 1 - std::clamp(m_params.damping, 0.0f, 1.0f);
  // Values outside (0, 1] are ignored. 0.25 leaves three quarters of the wind, and 1 removes it.
  if (m_params.windReduction > 0 && m_params.windReduction <= 1)
    frame.wind = cloth::Scale4(frame.wind, 1 - m_params.windReduction);

  m_simulatedTime += h;
  const V4 wind = frame.wind;
  const f32 wind2 = cloth::Dot3(wind, wind);
  // The threshold also protects the division by the wind's length on the next line.
  const bool turbulent = wind2 > 1e-6f && m_turbulenceAmplitude > 0;
  const f32 invWind = turbulent ? 1 / std::sqrt(wind2) : 0;
  const V4 shift = cloth::Scale4(cloth::TransformDirection(wind, m_root), -m_simulatedTime);
  const f32 h2 = h * h;
  for (u32 r = 0; r < m_record.RangeCount(); ++r)
    for (u32 i = m_record.Ranges()[2 * r]; i <= m_record.Ranges()[2 * r + 1]; ++i) {
      V4& x = m_current[i];
      V4& q = m_previous[i];
      V4 w = wind;
      if (turbulent) {
        const f32 g = GustNoise(cloth::TransformPoint(x, m_root), shift, m_turbulenceFrequency, m_turbulenceAmplitude);
        // The gust acts by how squarely the cloth faces the wind. For g = 0.5, a normal along the
        // wind gives 1.5 times the wind, one across it leaves the wind unchanged, and one against
        // it gives half.
        w = cloth::Scale4(wind, 1 + g * cloth::Dot3(normals[i], wind) * invWind);
      }
      // The last displacement serves as velocity. Every sub-step has the same length h, so it
      // needs no rescaling when frame times vary.
      const V4 d{x.x - q.x, x.y - q.y, x.z - q.z, 0};
      V4 a, u;
      CalcFrameAcceleration(frame, &a, V4{x.x, x.y, x.z, 1}, d, &u);
      // Air drag needs the speed relative to the air: the point's own, plus the root's, minus the
      // wind.
      const V4 rel{u.x + frame.rootVelocity.x - w.x, u.y + frame.rootVelocity.y - w.y,
                   u.z + frame.rootVelocity.z - w.z, 0};
      ApplyAirDrag(&a, rel, normals[i], m_normalDrag, m_tangentDrag);
      // The old position must be saved before x is overwritten. With x = 10, q = 9, keep = 0.9 and
      // no acceleration, q becomes 10 and x becomes 10.9.
      q = x;
      x = {x.x + keep * d.x + a.x * h2, x.y + keep * d.y + a.y * h2, x.z + keep * d.z + a.z * h2, 1};
    }
  frame.wind = cloth::Sub4(frame.wind, cloth::Scale4(frame.rootAcceleration, h));
  frame.rootAngularVelocity = cloth::Add4(frame.rootAngularVelocity, cloth::Scale4(frame.rootAngularAcceleration, h));
  for (u32 it = 0; it < m_params.iterations; ++it) {
    ConstraintPass();
    // Collision follows the constraints in each iteration, so a point that a constraint pulled
    // into a collider is handled before the next pass. With zero iterations neither runs.
    if (contacts)
      for (u32 r = 0; r < m_record.RangeCount(); ++r)
        CollideMovingPoints(m_record.Ranges()[2 * r], m_record.Ranges()[2 * r + 1] + 1, m_previous, m_current,
                            colliders, work, m_collision, contacts);
  }
  if (m_motionWeights)
    for (u32 i = 0; i < m_record.PointCount(); ++i) {
      if (Driven(static_cast<i32>(i))) continue;
      // A weight of 1 keeps the solved position and 0 puts the point back at its previous one: x =
      // 10, q = 8 and b = 0.25 give 8.5. As m_previous is left alone, the shortened move is also
      // the velocity of the next sub-step.
      const f32 b = m_motionWeights[i];
      const V4 &x = m_current[i], &q = m_previous[i];
      m_current[i] = {b * x.x + (1 - b) * q.x, b * x.y + (1 - b) * q.y, b * x.z + (1 - b) * q.z, q.w};
    }
  UpdateNodeMatrices();
  if (contacts) {
    scratch->Pop(contacts);
    scratch->Pop(work);
  }
}

// Corrects points in index order and in place, so later points see earlier corrections. Driven
// points never move: a row pair shares the correction when both are free, the free one takes it
// alone when the other is driven, and nothing happens when both are.
void CSkinnedClothObject::ConstraintPass() {
  const f32 sRow = std::clamp(m_params.rowStiffness, 0.0f, 1.0f),
            sColumn = std::clamp(m_params.columnStiffness, 0.0f, 1.0f),
            sDiagonal = std::clamp(m_params.diagonalStiffness, 0.0f, 1.0f);
  const bool angles = m_params.limits.firstStiffness > 0 || m_params.limits.secondStiffness > 0;
  const SkinnedClothLink* links = m_record.Links();
  const V4* rest = m_record.Rest();
  V4* x = m_current;
  for (u32 i = 0; i < m_record.PointCount(); ++i) {
    const SkinnedClothLink& l = links[i];
    const bool drivenI = Driven(static_cast<i32>(i));
    if (sRow > 0 && l.previousRow >= 0) {
      const i32 p = l.previousRow;
      const bool drivenP = Driven(p);
      if (!drivenI && !drivenP) CVerletClothObject::SolveDistanceBoth(&x[i], &x[p], l.restRow, sRow);
      else if (!drivenI) CVerletClothObject::SolveDistanceOne(&x[i], x[p], l.restRow, sRow);
      else if (!drivenP) CVerletClothObject::SolveDistanceOne(&x[p], x[i], l.restRow, sRow);
    }
    const i32 c = l.nextColumn;
    if (c < 0) continue;
    if (sDiagonal > 0) {
      // The diagonals run from point i to the row neighbours of the point below it. Their rest
      // length comes from the two sides: 3 down and 4 across give 5. Only the far point moves.
      const i32 q = links[c].previousRow;
      if (q >= 0 && !Driven(q))
        CVerletClothObject::SolveDistanceOne(
            &x[q], x[i], std::sqrt(l.restColumn * l.restColumn + links[c].restRow * links[c].restRow), sDiagonal);
      const i32 q2 = links[c].nextRow;
      if (q2 >= 0 && !Driven(q2))
        CVerletClothObject::SolveDistanceOne(
            &x[q2], x[i], std::sqrt(l.restColumn * l.restColumn + links[q2].restRow * links[q2].restRow), sDiagonal);
    }
    // Placed after the diagonals on purpose: a driven point c may still have free row neighbours
    // that need them.
    if (Driven(c)) continue;
    // Only the segment hanging directly from a driven point is turned towards its rest direction.
    if (drivenI && m_params.restPull)
      CVerletClothObject::TurnTowardsDirection(&x[c], x[i], SkinnedUnit(cloth::Sub4(rest[c], rest[i]), {}), sColumn);
    if (angles)
      CVerletClothObject::LimitSegmentAngles(&x[c], x[i], cloth::Sub4(rest[c], rest[i]), m_frame, m_frameInverse,
                                             m_params.limits);
    // Length is solved after the turn and the angle limits, so it corrects the point they leave
    // behind. Only c moves; a pull therefore travels down the column, not up.
    CVerletClothObject::SolveDistanceOne(&x[c], x[i], l.restColumn, sColumn);
  }
}

void CSkinnedClothObject::UpdateNodeMatrices() {
  const SkinnedClothLink* links = m_record.Links();
  const V4* x = m_current;
  for (u32 i = 0; i < m_record.PointCount(); ++i) {
    const SkinnedClothLink& l = links[i];
    S_FLOAT_MATRIX44& node = m_nodes[i];
    // The last point of a column takes the segment above it, in the same sense, so its axis does
    // not flip. A point without column neighbours uses its own position as the direction.
    const V4 column = l.nextColumn >= 0       ? cloth::Sub4(x[l.nextColumn], x[i])
                      : l.previousColumn >= 0 ? cloth::Sub4(x[i], x[l.previousColumn])
                                              : x[i];
    const V4 row = l.nextRow >= 0       ? cloth::Sub4(x[l.nextRow], x[i])
                   : l.previousRow >= 0 ? cloth::Sub4(x[i], x[l.previousRow])
                                        : x[i];
    // Zero vectors keep the previous axes.
    const V4 y = SkinnedUnit(column, MatrixRow(node, 0));
    const V4 r = SkinnedUnit(row, MatrixRow(node, 2));
    // Builds a right-angled frame from two directions that may be skewed. The column direction is
    // kept as row 0, the normal becomes row 1, and the row direction is straightened against both
    // as row 2. For r = (1, 0, 0) and y = (0, 1, 0) the normal is (0, 0, 1).
    const V4 z = SkinnedUnit(SkinnedCross(r, y), MatrixRow(node, 1));
    const V4 xAxis = SkinnedUnit(SkinnedCross(y, z), MatrixRow(node, 2));
    const V4 y2 = SkinnedUnit(SkinnedCross(z, xAxis), MatrixRow(node, 0));
    node = {{{y2.x, y2.y, y2.z, 0}, {z.x, z.y, z.z, 0}, {xAxis.x, xAxis.y, xAxis.z, 0}, {x[i].x, x[i].y, x[i].z, 1}}};
  }
}

// The slot function maps a joint reference to its target matrix; null skips that point. Node
// matrices are in root space, so the root matrix is multiplied on the right.
template <class F>
void CSkinnedClothObject::WriteNodes(F&& slot) const {
  for (u32 j = 0; j < m_record.PointCount(); ++j)
    if (S_FLOAT_MATRIX44* out = slot(m_record.Joints()[j])) Mat44Multiply(out, &m_nodes[j], &m_root);
}

void CSkinnedClothObject::WriteJoints(const S_MODEL_OBJECT& binding) const {
  // The live write reaches the model's own joints only.
  WriteNodes([&](u32 reference) {
    return (reference & kParentBoneBit) ? nullptr : ClothJointSlot(binding, reference);
  });
}

void CSkinnedClothObject::WriteJoints(const ClothSnapshot& snapshot) const {
  WriteNodes([&](u32 reference) { return snapshot.JointSlot(reference); });
}

void CSkinnedClothObject::Settle(V4* normals, const ClothSnapshot* snapshot, bool scaled) {
  if (GetFlags() & kClothSettling) return;
  BeginSettle();
  ApplyReset(snapshot);
  const u32 n = m_record.PointCount();
  // Driven points and their normals come first; the free points then start at rest, and with both
  // in place the range normals can be computed for the rest collision.
  PlaceDrivenPoints(m_current, normals, snapshot);
  for (u32 r = 0; r < m_record.RangeCount(); ++r)
    for (u32 i = m_record.Ranges()[2 * r]; i <= m_record.Ranges()[2 * r + 1]; ++i) {
      m_current[i] = m_record.Rest()[i];
      m_current[i].w = 1;
    }
  std::memcpy(static_cast<void*>(m_previous), m_current, sizeof(V4) * n);
  CalcRangeNormals(normals);
  WithRestColliders(snapshot, [&](u32 count, ColliderWorkRecord* work) {
    for (u32 r = 0; r < m_record.RangeCount(); ++r)
      CollideRestPoints(m_record.Ranges()[2 * r], m_record.Ranges()[2 * r + 1] + 1, m_current, normals, count, work);
  });
  const f32 total = SettleDuration(m_settleTime, scaled);
  // A settle step of 0 would never advance elapsed, so it skips the loop. A duration of 0.5 with
  // steps of 0.125 makes four calls, if the cap allows them. Each call still runs at most one
  // sub-step of 1 / m_rate.
  if (total > 0 && m_settleStep > 0) {
    u32 steps = 0;
    for (f32 elapsed = 0; elapsed < total && steps < kClothMaxSettleSteps; elapsed += m_settleStep, ++steps)
      Solve(normals, snapshot, m_settleStep);
  }
  // With no leftover, a time of 1 / m_rate rounds to exactly one sub-step, so this last Solve does
  // not return early for lack of time and refreshes the node matrices.
  m_leftover = 0;
  Solve(normals, snapshot, 1 / m_rate);
  ClearFlagsLocked(kClothSettling);
  ResetRootFrame(snapshot);
  // Drops the velocity gained while settling, so the next step starts from a cloth at rest.
  std::memcpy(static_cast<void*>(m_previous), m_current, sizeof(V4) * n);
}

}  // namespace orgl
