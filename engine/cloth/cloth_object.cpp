/*
 * Simulates a sheet of linked points whose first F follow the skeleton while the others move
 * freely. A record is validated, measured into a layout of springs and strand sizes, and then
 * turned into one memory block holding the object and its arrays. Step skins the fixed points and
 * hands over to StepSubsteps, which cuts the frame time into equal sub-steps for RunSubsteps;
 * Settle restarts the sheet from its rest pose and reuses the same solver. The velocity array does
 * double duty, holding skinned targets and later predicted positions, so the order of the phases
 * matters. Temporary arrays come from the set's scratch stack and are popped in reverse.
 */
#include "engine/cloth/cloth_object.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/cloth/cloth_frame.h"
#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/cloth_vector.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;
constexpr S_ALLOCATION_INFO kSheetInfo = AllocInfo(kAllocTagCloth);
// Rounds up to a multiple of 16: 20 becomes 32, while 16 and 0 stay as they are.
constexpr u64 SheetAlign16(u64 n) { return (n + 15) & ~u64{15}; }
// Bounds both the strand count and the strand points, so the area size fits 32 bits: at most 16 *
// (2^20 + 2 * 2^20) = 50,331,648 bytes.
constexpr u64 kSheetMaxStrandPoints = u64{1} << 20;

// -1 stands for no neighbour, so with 12 points the accepted links are -1 to 11.
bool SheetLinkInside(i32 k, u32 n) { return k >= -1 && k < static_cast<i32>(n); }

bool SheetFinite(const V4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// The strand area and the longest strand of a record's starts.
void SheetStrandSizes(const ClothSheetRecordView& v, u32* areaBytes, u32* longest) {
  const u32 columns = v.ColumnStrands(), strands = columns + v.RowStrands();
  u64 points = 0;
  u32 most = 0;
  for (u32 s = 0; s < strands; ++s) {
    const u32 count = CountStrandPoints(v.Links(), v.PointCount(), static_cast<i32>(v.Starts()[s]), s < columns);
    points += count;
    most = std::max(most, count);
  }
  *areaBytes = static_cast<u32>(16 * (strands + 2 * points));
  *longest = most;
}

}  // namespace

// Later code indexes by links, starts and skins without checking them again, so each has to be
// proved in range here. The point count is checked first because the loops below rely on it.
bool CClothObject::ValidateRecord(const S_MODEL_NODE_SET& record, const CModelData* data) {
  const ClothSheetRecordView v{&record};
  const u32 n = v.PointCount(), f = v.FixedCount();
  if (n == 0 || n > kClothSheetMaxPoints || f > n || !v.Rest() || !v.Links()) return false;
  if (f > 0 && !v.Skins()) return false;
  const u64 strands = u64{v.ColumnStrands()} + v.RowStrands();
  if (strands > 0 && !v.Starts()) return false;
  const f32 rate = v.RateFactor() * static_cast<f32>(v.RateMultiplier());
  if (!IsClothStepRate(rate)) return false;
  // The word at offset 72 packs the rate multiplier and the anchor flag, not a float, so it is
  // left out of the finite test.
  for (u32 offset = 36; offset < 100; offset += 4)
    if (offset != 72 && !std::isfinite(v.F(offset))) return false;
  for (u32 i = 0; i < n; ++i) {
    const ClothPointLink& l = v.Links()[i];
    if (!SheetLinkInside(l.left, n) || !SheetLinkInside(l.right, n) || !SheetLinkInside(l.up, n) ||
        !SheetLinkInside(l.down, n))
      return false;
    if (!std::isfinite(l.restRight) || !std::isfinite(l.restDown) || !SheetFinite(v.Rest()[i])) return false;
  }
  // Strand starts inside the grid, and the strand area bounded (it is
  // pushed whole every step).
  u64 points = 0;
  for (u64 s = 0; s < strands; ++s) {
    const i32 start = static_cast<i32>(v.Starts()[s]);
    // The total is tested before each strand is walked, which ends the work early on oversized
    // records; the last strand's share is caught after the loop.
    if (start >= static_cast<i32>(n) || points > kSheetMaxStrandPoints) return false;
    points += CountStrandPoints(v.Links(), n, start, s < v.ColumnStrands());
  }
  if (points > kSheetMaxStrandPoints || strands > kSheetMaxStrandPoints) return false;
  if (!ValidateSkinEntries(v.Skins(), f, FindClothSkinList(data, v.SkinList()))) return false;
  return ValidateColliderGroupList(v.GroupCount(), v.Groups(), data);
}

// Runs once to count and once to fill. Each spring goes to the slot at the running counter, which
// moves on only when the helper accepts the spring, so rejected ones leave no gaps and both passes
// reach the same counts.
CClothObject::SpringCounts CClothObject::BuildSprings(const ClothSheetRecordView& v, ClothBendSpring* bend,
                                                      ClothShearSpring* shear, ClothAnchorSpring* anchor) {
  SpringCounts c;
  const u32 n = v.PointCount(), f = v.FixedCount();
  const V4* rest = v.Rest();
  const ClothPointLink* links = v.Links();
  // A coefficient of 0.5 becomes a stiffness of 2450; zero or less switches that kind of spring
  // off.
  const f32 row = v.RowBend() * 4900, column = v.ColumnBend() * 4900, shearStiffness = v.Shear() * 4900;
  // Bend springs join the two neighbours on either side of a free point, so an edge point lacking
  // one of them gets none along that axis.
  for (u32 i = f; i < n; ++i) {
    const ClothPointLink& l = links[i];
    if (row > 0 && l.left >= 0 && l.right >= 0 &&
        InitBendSpring(bend ? &bend[c.bend] : nullptr, rest, static_cast<u32>(l.left), static_cast<u32>(l.right), i,
                       row))
      ++c.bend;
    if (column > 0 && l.up >= 0 && l.down >= 0 &&
        InitBendSpring(bend ? &bend[c.bend] : nullptr, rest, static_cast<u32>(l.up), static_cast<u32>(l.down), i,
                       column))
      ++c.bend;
    if (shearStiffness > 0 && AddShearSpring(shear ? &shear[c.shear] : nullptr, rest, links, n, i, shearStiffness))
      ++c.shear;
  }
  if (v.AnchorSprings())
    for (u32 i = 0; i < f; ++i) {
      const ClothPointLink& l = links[i];
      // The same helper serves both axes: the second call passes the link pairs in swapped roles,
      // with the row stiffness.
      if (column > 0 && AddAnchorSpring(anchor ? &anchor[c.anchor] : nullptr, rest, v.Skins(), f, i, l.left, l.right,
                                        l.up, l.down, column))
        ++c.anchor;
      if (row > 0 && AddAnchorSpring(anchor ? &anchor[c.anchor] : nullptr, rest, v.Skins(), f, i, l.up, l.down,
                                     l.right, l.left, row))
        ++c.anchor;
    }
  return c;
}

// A refused record yields an empty layout with `valid` false, which Create turns into null.
// Validation has to come first, as the spring and strand passes follow the links unchecked.
ClothSheetLayout CClothObject::BuildLayout(const S_MODEL_NODE_SET& record, const CModelData* data) {
  ClothSheetLayout layout;
  if (!ValidateRecord(record, data)) return layout;
  const ClothSheetRecordView v{&record};
  const SpringCounts counts = BuildSprings(v, nullptr, nullptr, nullptr);
  layout.bend.resize(counts.bend);
  layout.shear.resize(counts.shear);
  layout.anchor.resize(counts.anchor);
  // The vectors were sized by the counting pass, so a fill that produced more springs would write
  // past their ends.
  [[maybe_unused]] const SpringCounts built = BuildSprings(v, layout.bend.data(), layout.shear.data(),
                                                           layout.anchor.data());
  assert(built.bend == counts.bend && built.shear == counts.shear && built.anchor == counts.anchor);
  SheetStrandSizes(v, &layout.strandAreaSize, &layout.longestStrand);
  layout.valid = true;
  return layout;
}

// A layout passed in is only read during the call: the constructor copies its springs into the
// object's own block, so the caller may drop it afterwards.
CClothObject* CClothObject::Create(CClothObjectSet* set, const S_MODEL_NODE_SET* record, CModelData* data,
                                   const IModelAttachment* pose, CModelData* subModel, u32 extraColliders,
                                   bool doubleBuffered, const ClothSheetLayout* layout) {
  if (!record) return nullptr;
  const ClothSheetLayout own = layout ? ClothSheetLayout{} : BuildLayout(*record, data);
  if (!layout) layout = &own;
  if (!layout->valid) return nullptr;
  const ClothSheetRecordView v{record};
  const u64 n = v.PointCount();
  // Order in the block: object, current points, velocities, previous points if double buffered,
  // bend, shear and anchor springs, then the collider area. The constructor carves the same
  // sequence, so a change here needs the same change there. With 100 points the point arrays take
  // 4800 bytes double buffered and 3200 otherwise.
  const u64 kindPart = SheetAlign16(sizeof(CClothObject)) + n * sizeof(V4) * (doubleBuffered ? 3 : 2) +
                       SheetAlign16(layout->bend.size() * sizeof(ClothBendSpring)) +
                       SheetAlign16(layout->shear.size() * sizeof(ClothShearSpring)) +
                       SheetAlign16(layout->anchor.size() * sizeof(ClothAnchorSpring));
  const u64 total = kindPart + CalcColliderAreaSize(v.GroupCount(), v.Groups(), data, extraColliders, doubleBuffered);
  // Sizes are handed on as 32-bit values, so a larger block is refused rather than truncated.
  if (total > 0xFFFFFFFFu) return nullptr;
  void* memory = set->GetAllocator()->AllocAligned(total, 16, &kSheetInfo);
  if (!memory) return nullptr;
  auto* object = new (memory) CClothObject(static_cast<u32>(total), static_cast<u32>(kindPart), set, data, record,
                                           pose, subModel, *layout, doubleBuffered);
  // Virtual, and overridden by this class, so it runs after construction; the base constructor
  // could not reach the override.
  object->UpdateVariantMask();
  return object;
}

CClothObject::CClothObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set, CModelData* data,
                           const S_MODEL_NODE_SET* record, const IModelAttachment* pose, CModelData* subModel,
                           const ClothSheetLayout& layout, bool doubleBuffered)
    : CClothBaseObject(allocationSize, kindPartSize, set, data, pose, record->Word(0), subModel, doubleBuffered),
      m_rate(0),
      m_strandAreaSize(layout.strandAreaSize),
      m_longestStrand(layout.longestStrand),
      m_bendCount(static_cast<u32>(layout.bend.size())),
      m_shearCount(static_cast<u32>(layout.shear.size())),
      m_anchorCount(static_cast<u32>(layout.anchor.size())),
      m_record{record} {
  const ClothSheetRecordView& v = m_record;
  const u32 n = v.PointCount();
  m_rate = v.RateFactor() * static_cast<f32>(v.RateMultiplier());
  // The normal drag is kept as the excess over the tangent drag: 0.5 and 0.2 in the record become
  // 9 and 6.
  m_normalDrag = (v.NormalDrag() - v.TangentDrag()) * 30;
  m_tangentDrag = v.TangentDrag() * 30;
  m_collision = v.CollisionParameter();
  m_settleTime = v.SettleTime();
  m_settleStep = v.SettleStep();
  // A limit of 1.1 is stored as 0.1, the part beyond the rest length.
  m_stretchExcess = v.StretchLimit() - 1;
  m_closedRelaxation = v.ClosedRelaxation();
  m_turbulenceAmplitude = v.TurbulenceAmplitude();
  m_turbulenceFrequency = v.TurbulenceFrequency();

  u8* at = reinterpret_cast<u8*>(this) + SheetAlign16(sizeof(CClothObject));
  m_current = reinterpret_cast<V4*>(at);
  m_velocities = m_current + n;
  // Without double buffering both pointers name the same array. The swaps in Step then change
  // nothing, and code that writes current points also overwrites the previous ones.
  m_previous = doubleBuffered ? m_velocities + n : m_current;
  at += u64{n} * sizeof(V4) * (doubleBuffered ? 3 : 2);
  m_bend = reinterpret_cast<ClothBendSpring*>(at);
  at += SheetAlign16(m_bendCount * sizeof(ClothBendSpring));
  m_shear = reinterpret_cast<ClothShearSpring*>(at);
  at += SheetAlign16(m_shearCount * sizeof(ClothShearSpring));
  m_anchor = reinterpret_cast<ClothAnchorSpring*>(at);

  for (u32 i = 0; i < n; ++i) {
    m_current[i] = v.Rest()[i];
    m_current[i].w = 1;
    m_velocities[i] = {0, 0, 0, 0};
    m_previous[i] = m_current[i];
  }
  m_output[0] = m_current;
  m_output[1] = m_previous;

  SetColliderGroups(v.GroupCount(), v.Groups());
  m_gravity = {0, -980 * v.GravityScale(), 0, 0};
  if (m_bendCount) std::memcpy(m_bend, layout.bend.data(), m_bendCount * sizeof(ClothBendSpring));
  if (m_shearCount) std::memcpy(m_shear, layout.shear.data(), m_shearCount * sizeof(ClothShearSpring));
  if (m_anchorCount) std::memcpy(m_anchor, layout.anchor.data(), m_anchorCount * sizeof(ClothAnchorSpring));
  // Reserves the larger of two peaks. Sub-stepping holds normals, collider records, contacts,
  // strands and the rows of the longest strand; skinning holds normals and matrices. The matrices
  // are gone before sub-stepping starts, so the two are not added together. Collider capacity is
  // used rather than the count, leaving room for colliders added later. A failed reservation is
  // ignored here because each later push is tested.
  const u64 normals = ScratchPushBytes(u64{n} * sizeof(V4));
  const u64 step = normals + ScratchPushBytes(u64{m_colliderCapacity} * sizeof(ColliderWorkRecord)) +
                   ScratchPushBytes(u64{n} * sizeof(ClothContact)) + ScratchPushBytes(m_strandAreaSize) +
                   ScratchPushBytes(u64{m_longestStrand} * sizeof(V4));
  const S_MODEL_JOINT_PALETTE* skins = SkinList();
  const u64 skinning = normals + (skins ? ScratchPushBytes(u64{skins->count} * sizeof(S_FLOAT_MATRIX44)) : 0);
  (void)m_set->GetScratch().Reserve(static_cast<u32>(std::min<u64>(std::max(step, skinning), 0xFFFFFFFFu)));
}

void CClothObject::UpdateVariantMask() {
  CClothBaseObject::UpdateVariantMask();
  ExcludeSkinListVariants(SkinList());
}

// Changes only which array readers see as each output; the solver's own current and previous
// pointers stay put.
void CClothObject::FlipOutput(u32 tag) {
  m_outputTag = tag;
  std::swap(m_output[0], m_output[1]);
}

bool CClothObject::PointsFinite() const {
  for (u32 i = 0; i < GetPointCount(); ++i)
    if (!SheetFinite(m_current[i]) || !SheetFinite(m_velocities[i])) return false;
  return true;
}

void CClothObject::Step(f32 dt, const ClothSnapshot* snapshot) {
  // Written as a negation so that NaN leaves here too, along with zero and negative times; the
  // divisions by dt further down depend on it.
  if (!(dt > 0) || (GetFlags() & kClothDisabled)) {
    TrackRootFrame(dt, snapshot);
    return;
  }
  std::swap(m_output[0], m_output[1]);
  std::swap(m_current, m_previous);
  m_outputTag = 0;
  const u32 n = GetPointCount(), f = GetFixedCount();
  ScratchStack* scratch = m_set->GetScratchStack();
  ScratchArray<V4> normals(scratch, n);
  if (!normals) {
    std::swap(m_current, m_previous);
    TrackRootFrame(dt, snapshot);
    return;
  }
  // Settling writes every point afresh, so this branch needs nothing carried over from the
  // previous buffer.
  if (GetFlags() & kClothResetPending) {
    Settle(normals.get(), snapshot, false, dt);
  } else {
    // The velocity array holds the skinned targets until the fixed
    // velocities are derived from them.
    SkinFixedPoints(m_velocities, normals.get(), snapshot);
    for (u32 i = 0; i < f; ++i) {
      // Velocity first: without double-buffering previous is current.
      const V4 target = m_velocities[i];
      // A target 0.1 away from the last position with dt = 0.02 gives a velocity of 5.
      m_velocities[i] = {(target.x - m_previous[i].x) / dt, (target.y - m_previous[i].y) / dt,
                         (target.z - m_previous[i].z) / dt, 0};
      m_current[i] = {target.x, target.y, target.z, 1};
    }
    // The solver advances the free points in place, so a separate buffer must first receive the
    // last step's positions; it still holds older ones.
    if (m_current != m_previous)
      std::memcpy(static_cast<void*>(m_current + f), m_previous + f, sizeof(V4) * (n - f));
    StepSubsteps(normals.get(), snapshot, dt);
  }
  // A single bad value would spread along strands and springs, so the whole sheet is replaced, not
  // just the point at fault.
  if (!PointsFinite()) {
    // Back to the rest pose; the next step settles again.
    for (u32 i = 0; i < n; ++i) {
      m_current[i] = m_record.Rest()[i];
      m_current[i].w = 1;
      m_velocities[i] = {0, 0, 0, 0};
    }
    RequestReset();
  }
}

// Writes the first F entries of both arrays and leaves the rest alone. Step passes the velocity
// array as destination, Settle the current positions.
void CClothObject::SkinFixedPoints(V4* destination, V4* normals, const ClothSnapshot* snapshot) {
  const u32 f = GetFixedCount();
  const S_MODEL_JOINT_PALETTE* skins = SkinList();
  ScratchArray<S_FLOAT_MATRIX44> matrices(m_set->GetScratchStack(), skins ? skins->count : 0);
  // Running out of scratch memory for the matrices takes the same fallback as having no skin list.
  if (!skins || !matrices) {
    // No skin list: the fixed points keep their rest positions and normals.
    for (u32 i = 0; i < f; ++i) {
      const ClothPointSkin& s = m_record.Skins()[i];
      destination[i] = m_record.Rest()[i];
      destination[i].w = 1;
      normals[i] = cloth::Unit3(V4{s.normal[0], s.normal[1], s.normal[2], 0}, V4{0, 0, 0, 0});
      // The bits of normalW are copied as they are, without numeric conversion.
      std::memcpy(&normals[i].w, &s.normalW, sizeof normals[i].w);
    }
    return;
  }
  CalcSkinMatrices(*skins, snapshot, matrices.get());
  for (u32 i = 0; i < f; ++i)
    SkinClothPoint(m_record.Skins()[i], matrices.get(), m_record.Rest()[i], &destination[i], &normals[i]);
}

// Rounds the elapsed time to whole sub-steps and carries the difference, which may be negative. At
// rate 100 and dt = 1/60 the first call runs 2 sub-steps and leaves about -0.0033, the second runs
// 1 and leaves 0.0033, and the third runs 2 and leaves about 0: five sub-steps in 0.05 s.
void CClothObject::StepSubsteps(V4* normals, const ClothSnapshot* snapshot, f32 dt) {
  ClothStepFrame frame;
  u8 snapped = 0;
  if (!BuildStepFrame(&frame, dt, 1 / dt, snapshot, &snapped)) {
    Settle(normals, snapshot, snapped != 0, dt);
    return;
  }
  const f32 t = dt + m_leftover;
  const f32 n = std::floor(m_rate * t + 0.5f);
  const f32 h = 1 / m_rate;
  m_leftover = t - n * h;
  // Short frames only add to the leftover: at rate 60, dt = 0.005 gives floor(0.8) = 0, and the
  // 0.005 counts towards the next call.
  if (n < 1) return;
  RunSubsteps(normals, snapshot, &frame, static_cast<u32>(n), h, true);
}

// Covers dt in a single step of that size, without springs or wind reduction. The leftover is
// cleared because no time remains to be carried.
void CClothObject::StepOnce(V4* normals, const ClothSnapshot* snapshot, f32 dt) {
  m_leftover = 0;
  ClothStepFrame frame;
  u8 snapped = 0;
  if (!BuildStepFrame(&frame, dt, 1 / dt, snapshot, &snapped)) {
    Settle(normals, snapshot, snapped != 0, dt);
    return;
  }
  RunSubsteps(normals, snapshot, &frame, 1, dt, false);
}

// Advances the points in place by `count` steps of h. If the scratch stack cannot supply the work
// areas, it gives back what it took and returns with the points unmoved.
void CClothObject::RunSubsteps(V4* normals, const ClothSnapshot* snapshot, ClothStepFrame* frame, u32 count, f32 h,
                               bool full) {
  const u32 n = GetPointCount(), f = GetFixedCount();
  ScratchStack* scratch = m_set->GetScratchStack();
  ColliderWorkRecord* work = nullptr;
  void* pointArea = nullptr;
  u32 colliders = 0;
  {
    // The collider count and the records must be read under one lock. After PrepareColliders the
    // loop uses only the scratch records, so the lock is not held while solving.
    Guard guard(this);
    if (HasActiveColliders()) {
      colliders = m_colliderCount;
      work = scratch->PushArray<ColliderWorkRecord>(colliders);
      pointArea = work ? scratch->Push(u64{n} * sizeof(ClothContact)) : nullptr;
      if (pointArea) PrepareColliders(this, colliders, work, static_cast<f32>(count) * h, count, snapshot);
    } else {
      pointArea = scratch->Push(u64{n} * sizeof(V4));
    }
  }
  void* strandArea = pointArea ? scratch->Push(m_strandAreaSize) : nullptr;
  if (!strandArea) {
    if (pointArea) scratch->Pop(pointArea);
    if (work) scratch->Pop(work);
    return;
  }
  // The acceleration array is the first 16 bytes a point of the work area.
  V4* acc = static_cast<V4*>(pointArea);
  auto* contacts = static_cast<ClothContact*>(pointArea);
  const bool colliding = work != nullptr;
  const u32 columns = m_record.ColumnStrands(), rows = m_record.RowStrands();
  auto* strands = static_cast<ClothStrand*>(strandArea);
  // Columns and rows are laid out back to back in one area, so each later loop walks both kinds
  // from `strands` to `end`. The start list has the same order, hence the offset by `columns`.
  ClothStrand* end = BuildColumnStrands(strands, columns, f, m_record.Links(), n, m_record.Starts());
  end = BuildRowStrands(end, rows, f, m_record.Links(), n, m_record.Starts() + columns);
  const f32 reduction = m_record.WindReduction();
  // A reduction of 0.25 leaves three quarters of the wind and 1 leaves none; values outside that
  // range change nothing. It is applied once, before the loop, so it does not compound over the
  // sub-steps.
  if (full && reduction > 0 && reduction <= 1) frame->wind = cloth::Scale4(frame->wind, 1 - reduction);

  V4* x = m_current;
  V4* v = m_velocities;
  const f32 rate = 1 / h;
  for (u32 step = 0; step < count; ++step) {
    ++m_subSteps;
    // Recomputed from the positions at the start of each sub-step, as both drag and anchor springs
    // read them.
    CalcPointNormals(f, n, normals, x, m_record.Links(), sizeof(ClothPointLink));
    m_simulatedTime += h;
    // Assigns every entry, so it has to precede the spring forces, which add to it. It also clears
    // whatever contact data the last sub-step left in the shared area.
    CalcExternalForces(acc, normals, *frame);
    if (full) AccumulateSpringForces(acc, normals);
    // Predictions go into the velocity array.
    for (u32 i = f; i < n; ++i)
      v[i] = {x[i].x + (v[i].x + acc[i].x * h) * h, x[i].y + (v[i].y + acc[i].y * h) * h,
              x[i].z + (v[i].z + acc[i].z * h) * h, 1};
    // Fixed points were already placed by skinning, so they predict no movement.
    for (u32 i = 0; i < f; ++i) v[i] = x[i];
    for (ClothStrand* s = strands; s != end; s = s->Next()) {
      // Edges depend on the point positions, so they are refreshed before each solve, here from
      // the predictions and later from the final positions.
      UpdateStrandEdges(s, v);
      ScratchArray<V4> rowsArea(scratch, s->count);
      if (rowsArea) SolveStrandPositions(*s, v, rowsArea.get(), m_closedRelaxation);
    }
    // Contacts overwrite the accelerations, which share their memory; that works because the
    // predictions have already consumed them.
    if (colliding) CollideMovingPoints(f, n, x, v, colliders, work, m_collision, contacts);
    for (u32 i = 0; i < n; ++i) {
      const V4 predicted = v[i];
      // Velocity is recovered from the corrected movement, so strand and collision corrections
      // feed into it. It must be read off before x is overwritten; a move from 2 to 2.05 at h =
      // 0.1 gives 0.5.
      v[i] = {(predicted.x - x[i].x) * rate, (predicted.y - x[i].y) * rate, (predicted.z - x[i].z) * rate, 0};
      x[i] = {predicted.x, predicted.y, predicted.z, 1};
    }
    for (ClothStrand* s = strands; s != end; s = s->Next()) {
      UpdateStrandEdges(s, x);
      {
        ScratchArray<V4> rowsArea(scratch, s->count);
        if (rowsArea) SolveStrandVelocities(*s, v, rowsArea.get());
      }
      // Runs after the velocity solve, so its changes to positions do not enter this sub-step's
      // velocities.
      LimitStrandStretch(s, x, m_stretchExcess);
    }
    if (full) {
      // The root's motion changes within the frame, so the frame's wind and angular velocity
      // advance by h for the next sub-step.
      frame->wind = cloth::Sub4(frame->wind, cloth::Scale4(frame->rootAcceleration, h));
      frame->rootAngularVelocity = cloth::Add4(frame->rootAngularVelocity, cloth::Scale4(frame->rootAngularAcceleration, h));
    }
  }
  // The scratch stack is last in, first out, so this order mirrors the pushes.
  scratch->Pop(strandArea);
  scratch->Pop(pointArea);
  if (work) scratch->Pop(work);
  for (u32 i = 0; i < f; ++i) v[i] = {0, 0, 0, 0};
}

void CClothObject::CalcExternalForces(V4* acc, const V4* normals, const ClothStepFrame& frame) const {
  const u32 n = GetPointCount(), f = GetFixedCount();
  const V4& wind = frame.wind;
  const f32 wind2 = cloth::Dot3(wind, wind);
  // The threshold also keeps the reciprocal square root below away from a zero wind.
  const bool turbulent = wind2 > 1e-6f && m_turbulenceAmplitude > 0;
  // Moves the noise pattern along with the wind: a wind of 3 after 2 seconds of simulated time
  // gives an offset of -6.
  const V4 shift = cloth::Scale4(cloth::TransformDirection(wind, m_root), -m_simulatedTime);
  const f32 invWind = turbulent ? 1 / std::sqrt(wind2) : 0;
  for (u32 i = f; i < n; ++i) {
    const V4& x = m_current[i];
    V4 w = wind;
    if (turbulent) {
      const f32 g = GustNoise(cloth::TransformPoint(x, m_root), shift, m_turbulenceFrequency, m_turbulenceAmplitude);
      // The dot product times invWind is the cosine between normal and wind for a unit normal.
      // With g = 0.5, a point facing along the wind feels 1.5 times the wind, one facing against
      // it half, and one edge-on no change.
      w = cloth::Scale4(wind, 1 + g * cloth::Dot3(normals[i], wind) * invWind);
    }
    V4 a, u;
    CalcFrameAcceleration(frame, &a, V4{x.x, x.y, x.z, 1}, m_velocities[i], &u);
    // Drag works on motion relative to the air, so the root's velocity is added and the gusted
    // wind taken off.
    const V4 r{u.x + frame.rootVelocity.x - w.x, u.y + frame.rootVelocity.y - w.y, u.z + frame.rootVelocity.z - w.z,
               0};
    ApplyAirDrag(&a, r, normals[i], m_normalDrag, m_tangentDrag);
    acc[i] = {a.x, a.y, a.z, 0};
  }
  for (u32 i = 0; i < f; ++i) acc[i] = {0, 0, 0, 0};
}

void CClothObject::AccumulateSpringForces(V4* acc, const V4* normals) const {
  for (u32 s = 0; s < m_bendCount; ++s) BendSpringForce(m_bend[s], acc, m_current, m_velocities);
  for (u32 s = 0; s < m_shearCount; ++s) ShearSpringForce(m_shear[s], acc, m_current, m_velocities);
  for (u32 s = 0; s < m_anchorCount; ++s) AnchorSpringForce(m_anchor[s], acc, m_current, m_velocities, normals);
}

void CClothObject::ClearMotion(const ClothSnapshot* snapshot) {
  ResetRootFrame(snapshot);
  for (u32 i = 0; i < GetPointCount(); ++i) m_velocities[i] = {0, 0, 0, 0};
}

// Rebuilds the sheet from its rest pose, then simulates for a while so that it hangs naturally
// when first seen. `scaled` only affects how the duration is worked out.
void CClothObject::Settle(V4* normals, const ClothSnapshot* snapshot, bool scaled, f32 dt) {
  // The steps below may themselves ask for a settle when no step frame can be built; this check
  // stops the recursion.
  if (GetFlags() & kClothSettling) return;
  BeginSettle();
  ApplyReset(snapshot);
  const u32 n = GetPointCount(), f = GetFixedCount();
  SkinFixedPoints(m_current, normals, snapshot);
  for (u32 i = 0; i < n; ++i) {
    if (i >= f) {
      m_current[i] = m_record.Rest()[i];
      m_current[i].w = 1;
    }
    m_velocities[i] = {0, 0, 0, 0};
  }
  // The rest collision takes these normals as input, so they are computed first, from the fresh
  // rest positions.
  CalcPointNormals(f, n, normals, m_current, m_record.Links(), sizeof(ClothPointLink));
  WithRestColliders(snapshot, [&](u32 count, ColliderWorkRecord* work) {
    CollideRestPoints(f, n, m_current, normals, count, work);
  });
  const f32 total = SettleDuration(m_settleTime, scaled);
  if (total > 0 && m_settleStep > 0) {
    u32 steps = 0;
    // A duration of 1 with steps of 0.3 starts at 0, 0.3, 0.6 and 0.9, so four steps run. The step
    // cap bounds the cost when the step is tiny compared with the duration.
    for (f32 elapsed = 0; elapsed < total && steps < kClothMaxSettleSteps; elapsed += m_settleStep, ++steps) {
      // At rate 60 the limit is about 0.033: a settle step of 0.02 is sub-stepped with springs,
      // while 0.05 is taken in one cheaper step.
      if (m_settleStep <= 2 / m_rate) StepSubsteps(normals, snapshot, m_settleStep);
      else StepOnce(normals, snapshot, m_settleStep);
    }
  }
  StepSubsteps(normals, snapshot, dt);
  // Cleared only after the last StepSubsteps, which still needs the recursion check.
  ClearFlagsLocked(kClothSettling);
  // Drops the speed gathered while settling, so the sheet starts from its settled shape at rest.
  ClearMotion(snapshot);
}

}  // namespace orgl
