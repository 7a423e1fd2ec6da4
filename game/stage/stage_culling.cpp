/*
 * Turns camera and light data into plane sets and tests the stage against them. BuildCullingPlanes
 * collects the planes, each with a mask of the sets it bounds. From there one path copies them
 * into a job that writes a span of visible cells per grid row into the culling result's buffer,
 * and another regroups them by four with GroupPlanes for the masked box test. Both paths use the
 * same sign rule: a box is outside a plane when even its largest plane value is negative.
 */
#include "game/stage/stage_culling.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

// Plane 6 lands in group 1, column 2. The result keeps a pointer to the source planes for their
// masks and counts, so the source must outlive it and must not change in between.
void GroupPlanes(const StageCullingPlanes& planes, StageGroupedPlanes* out) {
  assert(planes.planeCount <= kStageCullingPlaneCapacity);
  out->planes = &planes;
  std::memset(out->group, 0, sizeof out->group);
  for (u32 i = 0; i < planes.planeCount; ++i) {
    const orgl::S_FLOAT_VECTOR4& p = planes.plane[i];
    f32(&g)[4][4] = out->group[i / 4];
    g[0][i % 4] = p.x;
    g[1][i % 4] = p.y;
    g[2][i % 4] = p.z;
    g[3][i % 4] = p.w;
  }
}

// ---- culling planes ----------------------------------------------------------------

namespace {

using Plane = orgl::S_FLOAT_VECTOR4;

// A full set refuses the plane and stays as it is. The callers here ignore the result, so the
// order of appending decides which planes are lost.
bool AppendPlane(StageCullingPlanes* out, const Plane& plane, u32 mask) {
  if (out->planeCount >= kStageCullingPlaneCapacity) return false;
  out->plane[out->planeCount] = plane;
  out->setMask[out->planeCount] = mask;
  ++out->planeCount;
  return true;
}

// Points are row vectors, so component i of the clip position is the point's dot product with
// column i, and a column can serve as a plane.
Plane Column(const orgl::S_FLOAT_MATRIX44& m, u32 i) { return Plane{m.m[0][i], m.m[1][i], m.m[2][i], m.m[3][i]}; }
Plane Add(const Plane& a, const Plane& b) { return Plane{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Plane Sub(const Plane& a, const Plane& b) { return Plane{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }

// Left, right, bottom, top, near, far of a clip space with 0 <= z <= w.
void FrustumPlanes(const orgl::S_FLOAT_MATRIX44& m, Plane (&planes)[6]) {
  const Plane c0 = Column(m, 0);
  const Plane c1 = Column(m, 1);
  const Plane c2 = Column(m, 2);
  const Plane c3 = Column(m, 3);
  // The clip condition x >= -w becomes (c0 + c3) . p >= 0, and the others follow the same way.
  // Opposite planes are neighbours in the array, which Opposite relies on. The planes are not
  // normalised.
  planes[0] = Add(c0, c3);
  planes[1] = Sub(c3, c0);
  planes[2] = Add(c1, c3);
  planes[3] = Sub(c3, c1);
  planes[4] = c2;
  planes[5] = Sub(c3, c2);
}

// Scales w along with the normal, so the plane keeps its place. A zero normal gives a zero plane
// instead of a division by zero.
Plane Normalised(const Plane& p) {
  const f32 length = std::sqrt(Vec3Dot(&p, &p));
  const f32 s = length > 0.0f ? 1.0f / length : 0.0f;
  return Plane{p.x * s, p.y * s, p.z * s, p.w * s};
}

// The plane through the common edge of kept plane j and dropped plane k that
// contains the light direction; false when the light runs (almost) along it.
bool SilhouettePlane(const Plane& kept, const Plane& dropped, const Plane& light, Plane* out) {
  // The new normal is light x (nj x nk) = nj (light . nk) - nk (light . nj). As the kept plane has
  // light . nj <= 0 and the dropped one light . nk > 0, neither factor is negative, so a point
  // inside both planes is also inside the new one. With nj = (0, 1, 0), nk = (1, 0, 0) and light
  // (0.6, -0.8, 0) it is (0.8, 0.6, 0).
  const Plane nj = Normalised(kept);
  const Plane nk = Normalised(dropped);
  Plane edge;
  Vec3Cross(&edge, &nj, &nk);
  Plane m;
  Vec3Cross(&m, &light, &edge);
  const f32 m2 = Vec3Dot(&m, &m);
  // Also catches parallel planes, whose edge vector is zero, and so keeps uLength below from being
  // zero.
  if (m2 < orgl::kMathsEpsilon) return false;
  const f32 inv = 1.0f / std::sqrt(m2);
  m = Plane{m.x * inv, m.y * inv, m.z * inv, 0.0f};
  const f32 c = Vec3Dot(&nj, &nk);
  // The part of nk at right angles to nj. Writing m as alpha nj + beta u / |u| lets w be combined
  // from the two planes' w in the same way, which makes the new plane pass through their common
  // edge.
  const Plane u{nk.x - c * nj.x, nk.y - c * nj.y, nk.z - c * nj.z, 0.0f};
  const f32 alpha = Vec3Dot(&m, &nj);
  const Plane rest{m.x - alpha * nj.x, m.y - alpha * nj.y, m.z - alpha * nj.z, 0.0f};
  // Taking the positive root is right only because the factor of nk is not negative; swapping kept
  // and dropped would break it.
  const f32 beta = std::sqrt(Vec3Dot(&rest, &rest));
  const f32 uLength = std::sqrt(Vec3Dot(&u, &u));
  m.w = alpha * nj.w + beta / uLength * (nk.w - c * nj.w);
  *out = m;
  return true;
}

// Swaps 0 with 1, 2 with 3 and 4 with 5.
constexpr u32 Opposite(u32 i) { return i ^ 1u; }

void AppendSilhouettes(StageCullingPlanes* out, const Plane (&planes)[6], const bool (&kept)[6], const Plane& light,
                       u32 mask) {
  for (u32 j = 0; j < 6; ++j) {
    if (!kept[j]) continue;
    for (u32 k = 0; k < 6; ++k) {
      // Opposite planes do not share an edge of the volume, so they form no silhouette.
      if (kept[k] || k == j || k == Opposite(j)) continue;
      Plane silhouette;
      if (SilhouettePlane(planes[j], planes[k], light, &silhouette)) AppendPlane(out, silhouette, mask);
    }
  }
}

}  // namespace

void BuildCullingPlanes(const orgl::S_FLOAT_MATRIX44& viewProjection, const StageLightRequest& light,
                        const orgl::S_FLOAT_MATRIX44* secondView, StageCullingPlanes* out) {
  std::memset(out, 0, sizeof *out);
  const u32 cascades = light.cascadeCount < 4 ? light.cascadeCount : 4;
  out->cascadeCount = cascades;
  out->secondViewPresent = secondView ? 1 : 0;
  const Plane& l = light.direction;

  Plane frustum[6];
  FrustumPlanes(viewProjection, frustum);
  bool kept[6];
  for (u32 i = 0; i < 6; ++i) {
    // The first five planes start out in the main set and all four cascade sets, the far plane in
    // the main set only.
    u32 mask = i < 5 ? 0x1Fu : kCullSetMain;
    // The normals point inwards. With normal . light <= 0, a caster outside the plane only moves
    // further out or alongside as its shadow travels, so it cannot reach the view and the plane
    // may cull it. Otherwise its shadow could enter, and the plane must not bound the cascades.
    kept[i] = cascades > 0 && Vec3Dot(&frustum[i], &l) <= 0.0f;
    if (!kept[i]) mask &= ~kCullSetCascades;
    AppendPlane(out, frustum[i], mask);
  }
  if (cascades > 0) {
    const Plane c3 = Column(viewProjection, 3);
    // Clip w is c3 . p, so this plane holds w <= splitDistance[3].
    const Plane distance{-c3.x, -c3.y, -c3.z, light.splitDistance[3] - c3.w};
    if (Vec3Dot(&distance, &l) <= 0.0f) AppendPlane(out, distance, kCullSetCascades);
    for (u32 c = 0; c < cascades; ++c) {
      // The order has to match frustum, because kept and Opposite are applied to a slice by index.
      Plane slice[6] = {frustum[0], frustum[1], frustum[2], frustum[3], {}, {}};
      const f32 nearDistance = c == 0 ? 0.0f : light.splitDistance[c - 1];
      slice[4] = Plane{c3.x, c3.y, c3.z, c3.w + nearDistance};
      slice[5] = Plane{-c3.x, -c3.y, -c3.z, light.splitDistance[c] - c3.w};
      // Cascade 0 uses bit 1 and cascade 3 bit 4.
      AppendSilhouettes(out, slice, kept, l, 1u << (c + 1));
    }
  }
  if (secondView) {
    Plane second[6];
    FrustumPlanes(*secondView, second);
    bool secondKept[6];
    for (u32 i = 0; i < 6; ++i) {
      // The direction is read here even without cascades, so it must be set whenever a second view
      // is given.
      secondKept[i] = Vec3Dot(&second[i], &l) <= 0.0f;
      if (secondKept[i]) AppendPlane(out, second[i], kCullSetSecondView);
    }
    AppendSilhouettes(out, second, secondKept, l, kCullSetSecondView);
  }
}

// ---- visible cell spans -----------------------------------------------------------

namespace {

constexpr u32 kSetCount = 6;

// Bit k set when set k takes part: the main view, one set per cascade, the
// second view only when there is one.
u32 SetsInUse(const StageCullingPlanes& planes) {
  u32 sets = kCullSetMain;
  const u32 cascades = planes.cascadeCount < 4 ? planes.cascadeCount : 4;
  // Four cascades give 15 << 1 = 0x1E, two give 3 << 1 = 6.
  sets |= ((1u << cascades) - 1u) << 1;
  if (planes.secondViewPresent) sets |= kCullSetSecondView;
  return sets;
}

// Treats each row as a box as deep as one cell and as tall as the grid, and solves each plane for
// x. Every set narrows its own interval, and the row's span runs from the lowest start to the
// highest end of those left, so cells in a gap between two sets are included.
void ComputeRowSpans(const StageCellSpanInput& in, StageCellSpanWork* work) {
  const StageCullingPlanes& planes = in.planes;
  const u32 planeCount = planes.planeCount < kStageCullingPlaneCapacity ? planes.planeCount : kStageCullingPlaneCapacity;
  const f32 cell = in.cellSize;
  const f32 width = static_cast<f32>(in.columnCount) * cell;
  const f32 yc = (in.lowerHeight + in.upperHeight) * 0.5f;
  const f32 hy = (in.upperHeight - in.lowerHeight) * 0.5f;
  const f32 hz = cell * 0.5f;
  const u32 sets = SetsInUse(planes);
  f32 inverseA[kStageCullingPlaneCapacity];
  for (u32 i = 0; i < planeCount; ++i) {
    const f32 a = planes.plane[i].x;
    // The threshold has to match the near-zero test in the row loop, so that the stored 0 is never
    // used as an inverse.
    inverseA[i] = std::fabs(a) >= orgl::kMathsEpsilon ? 1.0f / a : 0.0f;
  }
  for (u32 r = 0; r < in.rowCount; ++r) {
    const f32 zc = hz + static_cast<f32>(r) * cell;
    f32 lo[kSetCount];
    f32 hi[kSetCount];
    for (u32 k = 0; k < kSetCount; ++k) {
      lo[k] = 0.0f;
      hi[k] = width;
    }
    for (u32 i = 0; i < planeCount; ++i) {
      const orgl::S_FLOAT_VECTOR4& p = planes.plane[i];
      const u32 mask = planes.setMask[i] & sets;
      if (mask == 0) continue;
      // The largest value of b y + c z + d over the row's box.
      const f32 v = p.y * yc + p.z * zc + p.w + std::fabs(p.z * hz) + std::fabs(p.y * hy);
      // The plane hardly depends on x, so it rejects the whole row or none of it. Once hi equals
      // lo the set stays empty, as later planes only raise lo or lower hi.
      if (std::fabs(p.x) < orgl::kMathsEpsilon) {
        if (v < 0.0f) {
          for (u32 k = 0; k < kSetCount; ++k)
            if (mask & (1u << k)) hi[k] = lo[k];
        }
        continue;
      }
      // Solves a x + v = 0: a positive a bounds x from below, a negative one from above.
      const f32 t = -v * inverseA[i];
      if (p.x > 0.0f) {
        for (u32 k = 0; k < kSetCount; ++k)
          if ((mask & (1u << k)) && t > lo[k]) lo[k] = t;
      } else {
        for (u32 k = 0; k < kSetCount; ++k)
          if ((mask & (1u << k)) && t < hi[k]) hi[k] = t;
      }
    }
    f32 first = width;
    f32 last = 0.0f;
    for (u32 k = 0; k < kSetCount; ++k) {
      if (!(sets & (1u << k)) || !(hi[k] > lo[k])) continue;
      if (lo[k] < first) first = lo[k];
      if (hi[k] > last) last = hi[k];
    }
    u32 span = 0;
    if (last > first) {
      // Rounding outwards keeps partly covered cells. With cells of 500, 700 to 1600 gives column
      // 1 and end 4, so the span is 0x00010003.
      const auto column = static_cast<u32>(std::floor(first / cell));
      const auto end = static_cast<u32>(std::ceil(last / cell));
      span = (column << 16) | ((end - column) & 0xFFFFu);
    }
    work->spans[r] = span;
  }
}

}  // namespace

void KeepOneVisibleCell(u32* spans, u32 rowCount) {
  if (rowCount == 0) return;
  for (u32 r = 0; r < rowCount; ++r)
    if (RowSpanCount(spans[r]) != 0) return;
  spans[0] = 1;  // one cell from column 0
}

void RunCellSpanJob(void* input, void* work) {
  const auto* in = static_cast<const StageCellSpanInput*>(input);
  auto* scratch = static_cast<StageCellSpanWork*>(work);
  if (in->rowCount == 0) return;
  // Grids with more rows are refused when the stage starts.
  assert(in->rowCount <= kStageGridMaxRows);
  // Guards the fixed scratch array when assert is compiled out.
  if (in->rowCount > kStageGridMaxRows) return;
  ComputeRowSpans(*in, scratch);
  std::memcpy(in->output, scratch->spans, sizeof(u32) * in->rowCount);
}

// ---- player culling result --------------------------------------------------------

CStageCullingResult::CStageCullingResult() {
  constexpr orgl::S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  // Both boxes point at this object's own camera matrix, so they follow each TakeView, and a
  // copied object's boxes would still point at the first one.
  nearBox = StageLocalBox{origin, origin, &camera};
  farBox = StageLocalBox{origin, origin, &camera};
}

CStageCullingResult* CStageCullingResult::Create(void* scene, u32 rowCount, orgl::IMemoryAllocator* allocator) {
  void* memory = allocator->Alloc(sizeof(CStageCullingResult), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* result = new (memory) CStageCullingResult();
  // Must be set before AllocateRowSpans, which allocates through it, and before Destroy on the
  // failure path.
  result->m_allocator = allocator;
  if (!result->AllocateRowSpans(scene, rowCount)) {
    result->Destroy();
    return nullptr;
  }
  return result;
}

bool CStageCullingResult::AllocateRowSpans(void* scene, u32 rowCount) {
  m_scene = scene;
  // Refused before m_rowCount is set, so the count stays 0.
  if (rowCount > kStageGridMaxRows) return false;
  m_rowCount = rowCount;
  // A grid without rows still gets a block, so a null always means failure.
  const u64 bytes = rowCount ? RowSpanBytes(rowCount) : 16;
  m_rowSpans = static_cast<u32*>(m_allocator->AllocAligned(bytes, 2, &orgl::kAllocInfoGame));
  return m_rowSpans != nullptr;
}

void CStageCullingResult::TakeView(const orgl::S_CAMERA& view) {
  viewProjection = view.viewProjection;
  // This inverse holds for a view made of rotation and translation only, not for one with scale.
  Mat44InverseOrthonormal(&camera, &view.view);
}

void MakeOrientedBoxRecord(StageOrientedBox* out, const StageLocalBox& box) {
  const f32 h[3] = {(box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f};
  // With x from 2 to 6, h is 2 and the centre 4.
  const orgl::S_FLOAT_VECTOR4 centre{box.min.x + h[0], box.min.y + h[1], box.min.z + h[2], 1.0f};
  const orgl::S_FLOAT_MATRIX44& m = box.matrix ? *box.matrix : orgl::kIdentityMatrix;
  for (u32 r = 0; r < 3; ++r)
    out->row[r] = orgl::S_FLOAT_VECTOR4{h[r] * m.m[r][0], h[r] * m.m[r][1], h[r] * m.m[r][2], h[r] * m.m[r][3]};
  Vec4Transform(&out->row[3], &m, &centre);
  out->row[3].w = 1.0f;
}

void CStageCullingResult::Destroy() {
  // Copied out because the destructor ends the member before the object's memory is freed.
  orgl::IMemoryAllocator* allocator = m_allocator;
  if (m_rowSpans) allocator->Free(m_rowSpans);
  this->~CStageCullingResult();
  allocator->Free(this);
}

bool StartCellSpanJob(StageJobHolder* holder, CStageJobManager* manager, const StageCullingPlanes& planes,
                      const StageGridDesc& grid, CStageCullingResult* result, IStageJobListener* listener) {
  holder->manager = manager;
  holder->slot = manager->AcquireJob(0);
  if (!holder->slot) return false;
  auto* in = static_cast<StageCellSpanInput*>((*holder->slot)->input);
  // The job gets its own copy of the planes, but the output points straight into the result, which
  // must stay alive until the job is done.
  std::memcpy(&in->planes, &planes, sizeof planes);
  in->columnCount = grid.columnCount;
  // The buffer was sized for the grid of the stage that made the result.
  in->rowCount = grid.rowCount <= result->GetRowCount() ? grid.rowCount : static_cast<u16>(result->GetRowCount());
  in->cellSize = kStageCellSize;
  in->lowerHeight = grid.lowerHeight;
  in->upperHeight = grid.upperHeight;
  in->output = result->GetRowSpans();
  return PostJob(*holder->slot, listener);
}

// ---- masked box test --------------------------------------------------------------

u32 TestBoxAgainstPlanesMasked(const StageGroupedPlanes& grouped, u32 mask, const orgl::S_FLOAT_MATRIX44& box,
                               const orgl::S_FLOAT_VECTOR4& halfExtents) {
  const StageCullingPlanes& planes = *grouped.planes;
  if (planes.cascadeCount == 0) mask &= ~kCullSetCascades;
  if (planes.secondViewPresent == 0) mask &= ~kCullSetSecondView;
  using orgl::simd::f32x4;
  const f32 e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  f32x4 axis[3];
  // Half axes of the box in world space, each row scaled by its half extent.
  for (u32 i = 0; i < 3; ++i) axis[i] = orgl::simd::Load(box.m[i]) * e[i];
  const f32x4 centre = orgl::simd::Load(box.m[3]);
  const u32 planeCount = planes.planeCount < kStageCullingPlaneCapacity ? planes.planeCount : kStageCullingPlaneCapacity;
  for (u32 g = 0; mask != 0 && g * 4 < planeCount; ++g) {
    const f32(&grp)[4][4] = grouped.group[g];
    const f32x4 px = orgl::simd::Load(grp[0]);
    const f32x4 py = orgl::simd::Load(grp[1]);
    const f32x4 pz = orgl::simd::Load(grp[2]);
    const f32x4 pd = orgl::simd::Load(grp[3]);
    // Per plane of the group: the projected radius and the centre's value.
    f32x4 radius = {0, 0, 0, 0};
    for (const f32x4& a : axis) {
      const f32x4 d = a[0] * px + a[1] * py + a[2] * pz + a[3] * pd;
      // Summing absolute values picks the corner furthest along the plane normal, whatever the
      // signs of the axes.
      for (u32 j = 0; j < 4; ++j) radius[j] += std::fabs(d[j]);
    }
    const f32x4 value = centre[0] * px + centre[1] * py + centre[2] * pz + centre[3] * pd + radius;
    // The padding of the last group is skipped, as it has no mask. For the plane x >= 0 and a half
    // axis of 2, a centre at -3 gives -1 and is outside, while one at -1 gives 1 and stays.
    for (u32 j = 0; j < 4 && g * 4 + j < planeCount && mask != 0; ++j) {
      const u32 sets = planes.setMask[g * 4 + j];
      // One plane can remove several sets at once. Planes are tested singly, so a box near a
      // corner of the volume may be kept although it lies outside.
      if ((sets & mask) != 0 && value[j] < 0.0f) mask &= ~sets;
    }
  }
  return mask;
}
