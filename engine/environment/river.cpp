/*
 * Draws a river as a chain of spline segments that all reuse one animated water tile, and answers
 * height queries against that same shape. CreateRiver builds the object, its streams, the tile and
 * the spline; SetPoints can later replace the course. Update must run once per frame: it copies
 * the tile's finished grid into the next ring slot, moves wave settings towards their targets and
 * sets the tile's next time. Draw then culls segments, picks an index list per segment and issues
 * one indexed draw for each visible one. Height queries invert the spline to find a segment, a
 * parameter along it and a position across it, then sample the tile there.
 */
#include "engine/environment/river.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/half_float.h"
#include "engine/core/system.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/format.h"
#include "engine/collision/frustum.h"
#include "engine/environment/ocean_shader.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader.h"

namespace orgl {

namespace {

constexpr f32 kRiverNearZero = 0.0011920929f;
constexpr u32 kSegmentRecordBytes = sizeof(S_RIVER_SEGMENT_RECORD);
constexpr u32 kDrawTriangleStrip = 4;  // the context's primitive kind of a triangle strip

// Rounds up to a multiple of 16, so 20 becomes 32 and 32 stays 32. The single-block layouts below
// rely on it to keep the sub-arrays placed behind it 16-byte aligned.
constexpr u64 RiverAlign16(u64 n) { return (n + 15) & ~u64{15}; }

f32 Length3(const S_FLOAT_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
f32 Dot3(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
S_FLOAT_VECTOR4 Sub3(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
f32 HorizontalDistance(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Steps a value towards its target by change x s; snaps when it would pass it.
f32 StepTowards(f32 current, f32 target, f32 change, f32 s) {
  // With current 1, target 2, change 1 and s 0.3 the result is 1.3. From 1.9 the next value would
  // be 2.2, and (2 - 2.2) * 1 is negative, so the target itself is returned. That exact landing
  // matters because Transitions stops stepping only when the value equals its target.
  const f32 next = current + change * s;
  return (target - next) * change < 0.0f ? target : next;
}

// Vertex declaration elements: usage codes and element types of the engine.
constexpr u8 kUsagePosition = 0, kUsageBlendIndices = 2, kUsageNormal = 3, kUsageTexcoord = 5, kUsageColor = 10;
constexpr u8 kTypeFloat2 = 1, kTypeFloat3 = 2, kTypeFloat4 = 3, kTypeHalf2 = 10;
// The first number is the stream and the second the byte offset in it, matching the binds in
// DrawSegments: 0 is the animated grid, 1 the segment record, 2 the optional UVs. The stream 2
// element must stay last, since MakeDeclaration leaves it out by passing a count of 10. Offsets
// have to follow S_RIVER_VERTEX and S_RIVER_SEGMENT_RECORD.
constexpr S_VERTEX_ELEMENT kRiverElements[11] = {
    {0, 0, kTypeFloat3, 0, kUsagePosition, 0},  {0, 12, kTypeHalf2, 0, kUsageNormal, 0},
    {0, 16, kTypeFloat2, 0, kUsageBlendIndices, 0}, {1, 0, kTypeFloat3, 0, kUsageTexcoord, 0},
    {1, 12, kTypeFloat3, 0, kUsageTexcoord, 3}, {1, 24, kTypeFloat3, 0, kUsageTexcoord, 4},
    {1, 36, kTypeFloat3, 0, kUsageTexcoord, 5}, {1, 48, kTypeFloat3, 0, kUsageTexcoord, 6},
    {1, 60, kTypeFloat3, 0, kUsageTexcoord, 7}, {1, 72, kTypeFloat4, 0, kUsageColor, 0},
    {2, 0, kTypeHalf2, 0, kUsageTexcoord, 1}};

template <class T>
void DropRef(T*& resource) {
  // Clearing the pointer makes a second call a no-op, and lets null slots of a partly built river
  // go through the destructor.
  if (resource) ReleaseResourceRef(resource);
  resource = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stream factory

bool ICreateRiverCallback::CreateDynamicVertexStream(S_RIVER_VERTEX_STREAM* out, const void* data, u32 bytes,
                                                     CDX11GraphicsDevice* device) {
  // The offset is written even on failure, so a caller sees a null stream with offset 0. Data may
  // be null: Initialise passes null for the ring and instance streams, which are filled later
  // through Lock.
  out->offset = 0;
  out->stream = device ? device->CreateVertexStream(data, bytes, 1) : nullptr;
  return out->stream != nullptr;
}

bool ICreateRiverCallback::CreateUVStream(S_RIVER_VERTEX_STREAM* out, const void* data, u32 bytes,
                                          CDX11GraphicsDevice* device) {
  return CreateDynamicVertexStream(out, data, bytes, device);
}

bool ICreateRiverCallback::CreateIndexStream(S_RIVER_INDEX_STREAM* out, const void* data, u32 bytes, u32 format,
                                             CDX11GraphicsDevice* device) {
  out->offset = 0;
  out->stream = device ? device->CreateIndexStream(data, bytes, format, 0) : nullptr;
  return out->stream != nullptr;
}

bool ICreateRiverCallback::CreateStreamOutVertexStream(S_RIVER_VERTEX_STREAM* out, const void*, u32,
                                                       CDX11GraphicsDevice*) {
  // Reports failure with a null stream whatever the arguments; an implementation that has such
  // streams must override it.
  out->offset = 0;
  out->stream = nullptr;
  return false;
}

// ---------------------------------------------------------------------------
// Creation

CRiver* CRiver::CreateRiver(CDX11GraphicsDevice* device, IMemoryAllocator* allocator, u32 nx, u32 nz, f32 sizeX,
                            f32 sizeZ, f32 cycleTime, u32 levels, f32 distance, u32 ringSize,
                            const S_PD_OCEAN_INIT_PARAMS& params, const S_FLOAT_VECTOR4* points, u32 pointCount,
                            IMemoryAllocator* scratchAllocator, ICreateRiverCallback* callback) {
  // The sizes and distance are tested as !(x > 0) rather than x <= 0 so that NaN is rejected too.
  // An infinite distance passes here but is caught by the capacity test below.
  if (!device || !points || pointCount == 0 || ringSize == 0 || levels == 0 || !(sizeX > 0.0f) || !(sizeZ > 0.0f) ||
      !std::isfinite(sizeX) || !std::isfinite(sizeZ) || !(distance > 0.0f)) {
    return nullptr;
  }
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  // Segment records: enough for a square of tiles around the eye out to the
  // distance, and never fewer than the segments.
  const f64 k = std::max(5.0, std::ceil(static_cast<f64>(distance) / std::min(sizeX, sizeZ)));
  // With distance 1000 and tiles of 100 by 50, k is 20 and the capacity 5 * 20 * 20 = 2000
  // records. The floor of 5 for k gives at least 125. The value is fixed for the river's life: a
  // later SetPoints with more segments than this gets only the first m_capacity of them drawn.
  const f64 capacity = std::max(static_cast<f64>(pointCount), 5.0 * k * k);
  // Done in f64 so the product cannot wrap. Passing it guarantees that the later u32 product
  // m_capacity * kSegmentRecordBytes fits, and the negated form also rejects an infinite capacity.
  if (!(capacity * kSegmentRecordBytes <= std::numeric_limits<u32>::max())) return nullptr;

  // One block holds the object followed by two stream arrays, the fences, the level thresholds and
  // the segment list pointers. The pointer walk below must advance in the same order and by the
  // same rounded sizes as this sum.
  const u64 arrays = RiverAlign16(sizeof(CRiver)) + RiverAlign16(ringSize * sizeof(S_RIVER_VERTEX_STREAM)) * 2 +
                     RiverAlign16(ringSize * sizeof(u64)) + RiverAlign16(levels * sizeof(f32)) +
                     RiverAlign16(static_cast<u64>(capacity) * sizeof(void*));
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  // Zeroed memory is required, not just convenient: null streams let the destructor run after a
  // partial Initialise, and a zero fence means there is nothing to wait for.
  void* block = allocator->AllocAlignedZeroed(arrays, 16, &info);
  if (!block) return nullptr;
  CRiver* river = new (block) CRiver();
  river->m_allocator = allocator;
  AddResourceRef(river);
  u8* at = static_cast<u8*>(block) + RiverAlign16(sizeof(CRiver));
  // Set before anything can fail, because the destructor walks m_ringSize slots of both stream
  // arrays.
  river->m_ringSize = ringSize;
  river->m_capacity = static_cast<u32>(capacity);
  river->m_levelCount = levels;
  river->m_ringStreams = reinterpret_cast<S_RIVER_VERTEX_STREAM*>(at);
  at += RiverAlign16(ringSize * sizeof(S_RIVER_VERTEX_STREAM));
  river->m_instanceStreams = reinterpret_cast<S_RIVER_VERTEX_STREAM*>(at);
  at += RiverAlign16(ringSize * sizeof(S_RIVER_VERTEX_STREAM));
  river->m_fences = reinterpret_cast<u64*>(at);
  at += RiverAlign16(ringSize * sizeof(u64));
  river->m_thresholds = reinterpret_cast<f32*>(at);
  at += RiverAlign16(levels * sizeof(f32));
  river->m_segmentLists = reinterpret_cast<const S_WATER_INDEX_RANGE**>(at);

  // The river holds its own reference on the device and takes it before Initialise, so the
  // destructor's release is balanced on the failure path as well.
  AddResourceRef(device);
  river->m_device = device;
  // Initialise sees the points only to measure the longest segment; SetPoints copies them and
  // builds the spline. If either fails, the half-built river is given up through its reference
  // count instead of being freed directly.
  if (!river->Initialise(nx, nz, sizeX, sizeZ, cycleTime, levels, distance, params, points, pointCount,
                         scratchAllocator, callback) ||
      !river->SetPoints(points, pointCount)) {
    ReleaseResourceRef(river);
    return nullptr;
  }
  return river;
}

bool CRiver::Initialise(u32 nx, u32 nz, f32 sizeX, f32 sizeZ, f32 cycleTime, u32 levels, f32 distance,
                        const S_PD_OCEAN_INIT_PARAMS& params, const S_FLOAT_VECTOR4* points, u32 pointCount,
                        IMemoryAllocator* scratchAllocator, ICreateRiverCallback* callback) {
  CCreateRiverCallback fallback;
  if (!callback) callback = &fallback;
  m_resolutionX = nx;
  m_resolutionZ = nz;
  m_tileSizeX = sizeX;
  m_tileSizeZ = sizeZ;
  m_cycleTime = cycleTime;
  m_riverScale = distance;
  // Comes before the index total and buffer sizes are computed in 32 bits, so oversized grids or
  // level counts stop here.
  if (!WaterIndexListsFit(nx, nz, levels)) return false;

  // Spaces the detail levels evenly over the distance, then pushes them out by half the longest
  // segment, because LevelForDepth is fed a segment's midpoint and its near end can be half a
  // segment closer. With distance 400, 4 levels and a longest segment of 250, the step is 100 and
  // the thresholds are 0, 225, 325 and 425.
  const f32 step = distance / static_cast<f32>(levels);
  f32 longest = 0.0f;
  for (u32 i = 0; i + 1 < pointCount; ++i) {
    const f32 length = Length3(Sub3(points[i + 1], points[i]));
    if (length > longest) longest = length;  // NaN lengths are left out
  }
  const f32 reach = std::max({longest, sizeX, sizeZ});
  m_thresholds[0] = 0.0f;
  for (u32 j = 1; j < levels; ++j) m_thresholds[j] = static_cast<f32>(j) * step + reach * 0.5f;
  // Bounds how many levels two neighbouring segments may differ by. With a reach of 250 and a step
  // of 100 it is trunc(2.5 + 1) = 3. Results at or above the level count, and NaN, become the
  // level count, which keeps the cast to u32 defined.
  const f32 difference = std::trunc(reach / step + 1.0f);
  m_levelDifference = difference >= static_cast<f32>(levels) || !(difference >= 0.0f) ? levels
                                                                                     : static_cast<u32>(difference);
  const u32 total = TotalIndexCount(nx, nz, levels, m_levelDifference);
  if (params.computeMode) m_computeMode = 1;

  const u64 gridVertices = WaterGridVertexCount(nx, nz);
  // Each ring slot gets its own grid and instance stream, so the CPU can fill one slot while the
  // GPU may still be reading another. A failure midway leaves the remaining slots null for the
  // destructor to skip.
  for (u32 r = 0; r < m_ringSize; ++r) {
    if (!callback->CreateDynamicVertexStream(&m_ringStreams[r], nullptr,
                                             static_cast<u32>(gridVertices * sizeof(S_RIVER_VERTEX)), m_device) ||
        !callback->CreateDynamicVertexStream(&m_instanceStreams[r], nullptr, m_capacity * kSegmentRecordBytes,
                                             m_device)) {
      return false;
    }
  }
  m_declaration = MakeDeclaration(false);
  if (!m_declaration) return false;

  const bool narrow = WaterGridUses16BitIndices(nx, nz);
  const u32 indexBytes = total * (narrow ? 2u : 4u);
  const u32 format = narrow ? kIndex16 : kIndex32;
  // Two ways to fill the index stream: build the lists in scratch memory and create the stream
  // from them, or create it empty and let the tile write straight into the locked stream. Either
  // way the format is set before RebuildIndexLists, so the lists are rebuilt for the river's
  // layout.
  if (scratchAllocator) {
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
    // Sized for 4-byte indices whichever width is chosen, whereas the stream itself takes
    // indexBytes, which is half as much for 16-bit grids.
    void* scratch = scratchAllocator->AllocAligned(u64{total} * 4 + 8, 16, &info);
    if (!scratch) return false;
    m_tile = CreateChoppyWaterTile(m_allocator, scratch, nx, nz, sizeX, sizeZ, cycleTime, levels, m_levelDifference,
                                   total, params);
    if (m_tile) {
      m_tile->SetIndexFormat(kWaterIndexRiver);
      m_tile->RebuildIndexLists(scratch, m_levelDifference);
      // Must follow RebuildIndexLists, since the stream is created from what scratch holds at this
      // moment. On failure the stream is reset, which the final check turns into a failed
      // Initialise, and scratch is still freed.
      if (!callback->CreateIndexStream(&m_indexStream, scratch, indexBytes, format, m_device)) m_indexStream = {};
    }
    scratchAllocator->Free(scratch);
  } else {
    if (!callback->CreateIndexStream(&m_indexStream, nullptr, indexBytes, format, m_device)) return false;
    void* indices = m_indexStream.stream->Lock(m_indexStream.offset, indexBytes, kLockWrite);
    if (!indices) return false;
    m_tile = CreateChoppyWaterTile(m_allocator, indices, nx, nz, sizeX, sizeZ, cycleTime, levels, m_levelDifference,
                                   total, params);
    if (m_tile) {
      m_tile->SetIndexFormat(kWaterIndexRiver);
      m_tile->RebuildIndexLists(indices, m_levelDifference);
    }
    // Reached even when no tile was made, so the stream is not left locked; the null tile is
    // reported by the return below.
    m_indexStream.stream->Unlock();
  }
  return m_declaration && m_indexStream.stream && m_tile;
}

CDX11VertexDeclaration* CRiver::MakeDeclaration(bool withUV) const {
  // A count of 10 drops the UV element at the end of the table; the other elements are the same in
  // both variants.
  return m_device->CreateVertexDeclaration(kRiverElements, withUV ? 11 : 10);
}

// Replaces the whole course. The old block is freed first, so the points passed in must not lie
// inside it, and a failed allocation leaves the river with no points: queries then find nothing
// and no segment is drawn. The level thresholds are not recomputed here; they keep the longest
// segment measured at creation.
bool CRiver::SetPoints(const S_FLOAT_VECTOR4* points, u32 pointCount) {
  if (pointCount == 0) return false;
  if (m_splineBlock) m_allocator->Free(m_splineBlock);
  m_splineBlock = nullptr;
  m_pointCount = 0;
  // Three floats (x, y, z) per point for each of the four coefficient arrays, stored as d, c, b,
  // a, then the points and the boxes. Rounding each coefficient array to 16 bytes keeps the points
  // aligned.
  const u64 coefficients = RiverAlign16(u64{pointCount} * 3 * sizeof(f32));
  const u64 bytes = 4 * coefficients + u64{pointCount} * sizeof(S_FLOAT_VECTOR4) + u64{pointCount} * sizeof(SBoundingBox);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
  u8* block = static_cast<u8*>(m_allocator->AllocAlignedZeroed(bytes, 16, &info));
  if (!block) return false;
  m_splineBlock = block;
  m_d = reinterpret_cast<f32*>(block);
  m_c = reinterpret_cast<f32*>(block + coefficients);
  m_b = reinterpret_cast<f32*>(block + 2 * coefficients);
  m_a = reinterpret_cast<f32*>(block + 3 * coefficients);
  m_points = reinterpret_cast<S_FLOAT_VECTOR4*>(block + 4 * coefficients);
  m_boxes = reinterpret_cast<SBoundingBox*>(block + 4 * coefficients + u64{pointCount} * sizeof(S_FLOAT_VECTOR4));
  std::memcpy(m_points, points, pointCount * sizeof(S_FLOAT_VECTOR4));
  m_pointCount = pointCount;
  // The boxes are sampled from the spline through Evaluate, so the coefficients have to be ready
  // first.
  ComputeSpline();
  ComputeBoxes();
  return true;
}

// A natural cubic spline with unit parameter steps, per coordinate.
void CRiver::ComputeSpline() {
  // Segment i runs from point i at t = 0 to point i + 1 at t = 1 as a + b t + c t^2 + d t^3. For
  // one coordinate with values 0, 1, 0 the forward pass gives l = 4 and z = 3 * (0 - 2 + 0) / 4 =
  // -1.5 at the middle point, hence c = -1.5 there. Segment 0 then has d = -0.5 and b = 1.5, which
  // sum to 1 at t = 1.
  const u32 n = m_pointCount;
  for (u32 k = 0; k < 3; ++k) {
    auto a = [&](u32 i) { return (&m_points[i].x)[k]; };
    for (u32 i = 0; i < n; ++i) m_a[3 * i + k] = a(i);
    // mu in d and z in b until the back substitution is done.
    m_d[k] = 0.0f;
    m_b[k] = 0.0f;
    for (u32 i = 1; i + 1 < n; ++i) {
      const f32 l = 4.0f - m_d[3 * (i - 1) + k];
      m_d[3 * i + k] = 1.0f / l;
      m_b[3 * i + k] = (3.0f * (a(i - 1) - 2.0f * a(i) + a(i + 1)) - m_b[3 * (i - 1) + k]) / l;
    }
    // Zero c at both ends is the natural end condition: the curve has no bending at the first and
    // last point.
    m_c[k] = 0.0f;
    m_c[3 * (n - 1) + k] = 0.0f;
    // Runs backwards because c at i needs c at i + 1. With one or two points the condition fails
    // at once and c stays zero, which makes a lone segment a straight line.
    for (u32 i = n >= 2 ? n - 2 : 0; i >= 1 && i + 1 < n; --i) {
      m_c[3 * i + k] = m_b[3 * i + k] - m_d[3 * i + k] * m_c[3 * (i + 1) + k];
    }
    // Only now may d and b be overwritten with the real coefficients, as the back substitution has
    // finished reading them.
    for (u32 i = 0; i + 1 < n; ++i) {
      const f32 c0 = m_c[3 * i + k], c1 = m_c[3 * (i + 1) + k];
      m_d[3 * i + k] = (c1 - c0) / 3.0f;
      m_b[3 * i + k] = a(i + 1) - a(i) - c0 - m_d[3 * i + k];
    }
    // No segment starts at the last point, so its d and b are cleared instead of keeping leftovers
    // of the elimination.
    if (n >= 1) m_d[3 * (n - 1) + k] = m_b[3 * (n - 1) + k] = 0.0f;
  }
}

void CRiver::ComputeBoxes() {
  for (u32 i = 0; i + 1 < m_pointCount; ++i) {
    // Half the larger end width plus 10 percent: widths 20 and 40 give 22. It is added on both
    // horizontal axes, so the box covers the banks whichever way the segment runs.
    const f32 e = std::max(m_points[i].w, m_points[i + 1].w) * 1.1f * 0.5f;
    SBoundingBox box = {{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.0f},
                        {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f}};
    // Eleven samples, from t = 0 to t = 1 in tenths. The box follows the samples rather than the
    // exact curve, so a bulge between two of them is covered only by the margins.
    for (u32 k = 0; k <= 10; ++k) {
      const S_FLOAT_VECTOR4 p = Evaluate(i, static_cast<f32>(k) * 0.1f);
      box.max = {std::max(box.max.x, p.x + e), std::max(box.max.y, p.y), std::max(box.max.z, p.z + e), 0.0f};
      box.min = {std::min(box.min.x, p.x - e), std::min(box.min.y, p.y), std::min(box.min.z, p.z - e), 0.0f};
    }
    // Leaves headroom for waves, which the spline does not include. A segment between heights 0
    // and 10 gets a box from -50 to 60; one already 100 or more tall is left as it is.
    if (box.max.y - box.min.y < 100.0f) {
      box.max.y += 50.0f;
      box.min.y -= 50.0f;
    }
    InflateFlatBoundingBox(&box);
    m_boxes[i] = box;
  }
}

CRiver::~CRiver() {
  if (m_splineBlock) m_allocator->Free(m_splineBlock);
  for (u32 r = 0; r < m_ringSize; ++r) {
    // The stream arrays live in the same block as the object, so they have no free of their own
    // and only the references they hold are dropped.
    DropRef(m_ringStreams[r].stream);
    DropRef(m_instanceStreams[r].stream);
  }
  DropRef(m_indexStream.stream);
  DropRef(m_declaration);
  DropRef(m_uvStream.stream);
  DropRef(m_surfaceList);
  DropRef(m_tile);
  DropRef(m_device);
}

void CRiver::Destroy() {
  // The allocator must be read before the destructor runs, as the member lies in the block being
  // freed. The object sits at the start of that block, so freeing this frees its trailing arrays
  // too.
  IMemoryAllocator* allocator = m_allocator;
  this->~CRiver();
  allocator->Free(this);
}

// ---------------------------------------------------------------------------
// Spline evaluation

S_FLOAT_VECTOR4 CRiver::Evaluate(u32 i, f32 t) const {
  // Horner evaluation with t held to the segment, so a caller slightly outside gets the end point
  // and not an extrapolated curve. Segment i must be at most m_pointCount - 2 to have meaningful
  // coefficients.
  t = std::clamp(t, 0.0f, 1.0f);
  const f32 *d = m_d + 3 * i, *c = m_c + 3 * i, *b = m_b + 3 * i, *a = m_a + 3 * i;
  return {((d[0] * t + c[0]) * t + b[0]) * t + a[0], ((d[1] * t + c[1]) * t + b[1]) * t + a[1],
          ((d[2] * t + c[2]) * t + b[2]) * t + a[2], 1.0f};
}

S_FLOAT_VECTOR4 CRiver::Tangent(u32 i, f32 t) const {
  // The derivative 3 d t^2 + 2 c t + b by t. It is not normalised, and unlike Evaluate it does not
  // clamp t.
  const f32 *d = m_d + 3 * i, *c = m_c + 3 * i, *b = m_b + 3 * i;
  return {(3.0f * d[0] * t + 2.0f * c[0]) * t + b[0], (3.0f * d[1] * t + 2.0f * c[1]) * t + b[1],
          (3.0f * d[2] * t + 2.0f * c[2]) * t + b[2], 0.0f};
}

f32 CRiver::Width(u32 i, f32 t) const {
  // The width is carried in w of the points and blended linearly, not by the spline: from 20 to
  // 40, t = 0.25 gives 25. It reads point i + 1, so i must name a segment.
  t = std::clamp(t, 0.0f, 1.0f);
  return (1.0f - t) * m_points[i].w + t * m_points[i + 1].w;
}

const S_FLOAT_VECTOR4& CRiver::GetTileWind() const { return m_tile->vWind; }

u32 CRiver::LevelForDepth(f32 depth) const {
  // Searches from the coarsest level down and returns the first whose threshold lies below the
  // depth. With thresholds 0, 225, 325 and 425 a depth of 330 gives level 2. Depths behind the eye
  // are negative and end at level 0.
  for (u32 j = m_levelCount; j-- > 1;) {
    if (m_thresholds[j] < depth) return j;
  }
  return 0;
}

const S_WATER_INDEX_RANGE* CRiver::ListFor(u32 own, u32 next) const {
  // The table is a cube of side m_levelCount. With 4 levels, own 1 and next 2 the entry is (1 * 4
  // + 2) * 4 + 1 = 25. The first and last index are both the segment's own level; only the middle
  // one follows the neighbour.
  return &m_tile->GetIndexRanges()[(own * m_levelCount + next) * m_levelCount + own];
}

void CRiver::WriteSegmentRecord(u32 i, S_RIVER_SEGMENT_RECORD* out) const {
  // Writes the per-segment data that vertex stream 1 supplies. It needs point i + 1 for the end
  // width, so i must be below m_pointCount - 1.
  const S_FLOAT_VECTOR4& p = m_points[i];
  *out = {};
  out->start[0] = p.x;
  out->start[1] = p.y;
  out->start[2] = p.z;
  out->gravity[1] = -9.8f;
  for (u32 k = 0; k < 3; ++k) {
    out->d[k] = m_d[3 * i + k];
    out->c[k] = m_c[3 * i + k];
    out->b[k] = m_b[3 * i + k];
    out->a[k] = m_a[3 * i + k];
  }
  out->one = 1.0f;
  out->startWidth = p.w;
  out->endWidth = m_points[i + 1].w;
  out->index = static_cast<f32>(i);
}

// ---------------------------------------------------------------------------
// Setters

char CRiver::EnableVertexUV(char enable, IMemoryAllocator* allocator, ICreateRiverCallback* callback) {
  CCreateRiverCallback fallback;
  if (!callback) callback = &fallback;
  // The new declaration is made before anything is changed, so a failure here returns 0 with the
  // river as it was.
  CDX11VertexDeclaration* declaration = MakeDeclaration(enable != 0);
  if (!declaration) return 0;
  char result = 1;
  if (enable && !m_uvStream.stream) {
    // The grid has a border of one vertex on each side, hence resolution + 3 per axis. With a
    // resolution of 64 there are 67 columns: columns 0 and 1 both get u = 0, columns 65 and 66
    // both get 1. The order has to match the grid written by Fetch, because the two streams are
    // read with the same indices.
    const u32 w = m_resolutionX + 3, rows = m_resolutionZ + 3;
    const u32 bytes = w * rows * 4;
    auto fill = [&](u16* out) {
      for (u32 r = 0; r < rows; ++r) {
        for (u32 c = 0; c < w; ++c) {
          const f32 u = std::clamp((static_cast<f32>(c) - 1.0f) / static_cast<f32>(m_resolutionX), 0.0f, 1.0f);
          const f32 v = std::clamp((static_cast<f32>(r) - 1.0f) / static_cast<f32>(m_resolutionZ), 0.0f, 1.0f);
          out[2 * (r * w + c)] = FloatToHalf(u);
          out[2 * (r * w + c) + 1] = FloatToHalf(v);
        }
      }
    };
    bool made = false;
    if (allocator) {
      const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEnvironment);
      u16* scratch = static_cast<u16*>(allocator->AllocAligned(bytes, 16, &info));
      if (scratch) {
        fill(scratch);
        made = callback->CreateUVStream(&m_uvStream, scratch, bytes, m_device);
        allocator->Free(scratch);
      }
    } else if (callback->CreateUVStream(&m_uvStream, nullptr, bytes, m_device)) {
      void* data = m_uvStream.stream->Lock(m_uvStream.offset, bytes, kLockWrite);
      if (data) {
        fill(static_cast<u16*>(data));
        m_uvStream.stream->Unlock();
        made = true;
      } else {
        DropRef(m_uvStream.stream);
      }
    }
    if (!made) m_uvStream = {0, nullptr};
    result = made ? 1 : 0;
  } else if (!enable) {
    DropRef(m_uvStream.stream);
    m_uvStream.offset = 0;
  }
  // The old declaration is released only now that its replacement is in hand.
  DropRef(m_declaration);
  m_declaration = declaration;
  return result;
}

void CRiver::SetWaveParameters(const S_FLOAT_VECTOR4* wind, f32 waveHeight, f32 choppy, f32 smallWaveLength,
                               f32 gravity, bool immediate) {
  const CChoppyWaterTileCommon& tile = *m_tile;
  // Wind is kept horizontal: y is stored as 0, and passing a nonzero y counts as a change. An
  // unchanged wind is skipped, so calling this every frame does not restart a running transition.
  if (wind && (wind->x != m_windTarget.x || wind->y != 0.0f || wind->z != m_windTarget.z ||
               wind->w != m_windTarget.w)) {
    m_windTarget = {wind->x, 0.0f, wind->z, wind->w};
    m_windTargetLength = Length3(m_windTarget);
    if (immediate) {
      // Immediate values are only flagged here and reach the tile in the next Update, after Fetch
      // has waited for the tile's job.
      m_pending |= kPendingWind;
    } else {
      const S_FLOAT_VECTOR4& current = tile.vWind;
      const f32 currentLength = Length3(current);
      // Length and direction change separately, so the wind turns instead of shrinking through
      // zero when it reverses. The sign of the angle fits the rotation in Transitions: from
      // current (0, 0, 1) to target (1, 0, 0) the cross term is 1 and the angle +90 degrees.
      m_windLengthChange = m_windTargetLength - currentLength;
      f32 cosine = 0.0f;
      if (currentLength != 0.0f && m_windTargetLength != 0.0f) {
        cosine = std::clamp(Dot3(current, m_windTarget) / (currentLength * m_windTargetLength), -1.0f, 1.0f);
      }
      const f32 cross = m_windTarget.x * current.z - current.x * m_windTarget.z;
      if (cross == 0.0f) {
        // A zero cross term means parallel, opposite or no wind. Opposite winds have a negative
        // cosine and turn by pi; with a zero length the cosine stays 0 and no turn is made.
        m_windAngleChange = cosine >= 0.0f ? 0.0f : 3.1415927f;
      } else {
        const f32 angle = std::acos(cosine);
        m_windAngleChange = cross < 0.0f ? -angle : angle;
      }
    }
  }
  // The comparison is with the last target, not the tile's current value, so repeating a value
  // leaves a running transition's rate alone. The change is the whole distance still to go, which
  // Transitions spreads over m_transitionTime.
  auto stage = [&](f32 value, f32* target, f32* change, f32 current, u8 flag) {
    if (value == *target) return;
    *target = value;
    if (immediate) {
      m_pending |= flag;
    } else {
      *change = value - current;
    }
  };
  stage(waveHeight, &m_waveHeightTarget, &m_waveHeightChange, tile.fWaveHeight, kPendingHeight);
  stage(choppy, &m_choppyTarget, &m_choppyChange, tile.fChoppyFactor, kPendingChoppy);
  stage(smallWaveLength, &m_smallWaveTarget, &m_smallWaveChange, tile.fSmallWavesSupressLength, kPendingSmall);
  stage(gravity, &m_gravityTarget, &m_gravityChange, tile.fGravity, kPendingGravity);
}

void CRiver::SetSurfaceTexture(CResource* list, i32 index, f32 sizeX, f32 sizeZ) {
  // The new list is referenced before the old one is released, so passing the list already held
  // cannot destroy it in between.
  if (list) AddResourceRef(list);
  DropRef(m_surfaceList);
  m_surfaceList = list;
  m_surfaceIndex = index;
  m_surfaceSizeX = sizeX;
  m_surfaceSizeZ = sizeZ;
}

// ---------------------------------------------------------------------------
// Update

void CRiver::Fetch() {
  S_RIVER_VERTEX_STREAM& ring = m_ringStreams[m_ringSlot];
  // The slot may still be in use by draws issued when the ring last stood here; the fence from
  // DrawSegments tells when they are done. Clearing it avoids a second wait if the slot was not
  // drawn.
  if (m_fences[m_ringSlot]) {
    m_device->WaitForFence(m_fences[m_ringSlot]);
    m_fences[m_ringSlot] = 0;
  }
  const u32 w = m_resolutionX + 3, rows = m_resolutionZ + 3;
  auto* out = static_cast<S_RIVER_VERTEX*>(ring.stream->Lock(ring.offset, w * rows * 24, kLockDiscard));
  // The wait must precede the flip, and both happen even when the lock failed, so the tile's
  // buffers keep advancing; only the copy to the stream is skipped.
  m_tile->WaitForJob();
  m_tile->FlipBuffers();
  if (!out) return;
  const S_WATER_GRID_VERTEX* grid = m_tile->GetCompletedGrid();
  // Centres v on the river's middle line. With a resolution of 64, v runs from -0.5 to 0.5 and u
  // from 0 to 1, and the border rows and columns repeat the value of the edge beside them.
  const i32 half = static_cast<i32>((m_resolutionZ + 1) >> 1);
  const f32 nx = static_cast<f32>(m_resolutionX), nz = static_cast<f32>(m_resolutionZ);
  for (u32 r = 0; r < rows; ++r) {
    const f32 v = static_cast<f32>(std::min(std::max(static_cast<i32>(r) - 1, 0), static_cast<i32>(m_resolutionZ)) -
                                   half) /
                  nz;
    for (u32 c = 0; c < w; ++c) {
      S_RIVER_VERTEX& vertex = out[r * w + c];
      vertex.grid = grid[r * w + c];
      vertex.u = static_cast<f32>(std::min(std::max(static_cast<i32>(c) - 1, 0), static_cast<i32>(m_resolutionX))) / nx;
      vertex.v = v;
    }
  }
  ring.stream->Unlock();
}

void CRiver::ApplyPendingChanges() {
  CChoppyWaterTileCommon& tile = *m_tile;
  // Writes the immediate values flagged by SetWaveParameters. Choppiness is the one setting
  // changed without InvalidateSpectrum, here and in Transitions.
  if (m_pending & kPendingWind) {
    tile.vWind = m_windTarget;
    tile.InvalidateSpectrum();
  }
  if (m_pending & kPendingHeight) {
    tile.SetWaveHeight(m_waveHeightTarget);
    tile.InvalidateSpectrum();
  }
  if (m_pending & kPendingChoppy) tile.fChoppyFactor = m_choppyTarget;
  if (m_pending & kPendingSmall) {
    tile.fSmallWavesSupressLength = m_smallWaveTarget;
    tile.InvalidateSpectrum();
  }
  if (m_pending & kPendingGravity) {
    tile.fGravity = m_gravityTarget;
    tile.InvalidateSpectrum();
  }
  m_pending = 0;
}

void CRiver::Transitions(f32 dt) {
  CChoppyWaterTileCommon& tile = *m_tile;
  // The share of the transition covered this step: 0.5 out of a transition time of 2 gives 0.25.
  // The stored changes are full distances, so multiplying by s gives this step's part.
  const f32 s = dt / m_transitionTime;
  S_FLOAT_VECTOR4& wind = tile.vWind;
  if (wind.x != m_windTarget.x || wind.y != m_windTarget.y || wind.z != m_windTarget.z || wind.w != m_windTarget.w) {
    const f32 lengthStep = m_windLengthChange * s, angleStep = m_windAngleChange * s;
    const f32 current = Length3(wind);
    if (std::fabs(current) > kRiverNearZero) {
      // Scales the wind to its new length, then rotates it about the y axis by this step's angle;
      // w scales along with the length.
      const f32 scale = (current + lengthStep) / current;
      const f32 x = wind.x * scale, z = wind.z * scale;
      f32 sine, cosine;
      SinCos(angleStep, &sine, &cosine);
      wind = {cosine * x + sine * z, wind.y * scale, cosine * z - sine * x, wind.w * scale};
    } else {
      // A wind near zero has no direction to turn and would divide by its own length, so it starts
      // along the target at a fraction s of it.
      wind = {m_windTarget.x * s, m_windTarget.y * s, m_windTarget.z * s, m_windTarget.w * s};
    }
    // Overshoot in length, or a cross term whose sign no longer agrees with the turn, means the
    // target was passed. The whole vector then snaps, which makes the comparison at the top false
    // from the next frame on.
    if ((m_windTargetLength - (current + lengthStep)) * m_windLengthChange < 0.0f ||
        (wind.z * m_windTarget.x - wind.x * m_windTarget.z) * m_windAngleChange < 0.0f) {
      wind = m_windTarget;
    }
    tile.InvalidateSpectrum();
  }
  if (tile.fWaveHeight != m_waveHeightTarget) {
    tile.SetWaveHeight(StepTowards(tile.fWaveHeight, m_waveHeightTarget, m_waveHeightChange, s));
    tile.InvalidateSpectrum();
  }
  if (tile.fChoppyFactor != m_choppyTarget) {
    tile.fChoppyFactor = StepTowards(tile.fChoppyFactor, m_choppyTarget, m_choppyChange, s);
  }
  if (tile.fGravity != m_gravityTarget) {
    tile.fGravity = StepTowards(tile.fGravity, m_gravityTarget, m_gravityChange, s);
    tile.InvalidateSpectrum();
  }
  if (tile.fSmallWavesSupressLength != m_smallWaveTarget) {
    tile.fSmallWavesSupressLength = StepTowards(tile.fSmallWavesSupressLength, m_smallWaveTarget, m_smallWaveChange, s);
    tile.InvalidateSpectrum();
  }

  const f32 windLength = Length3(wind);
  if (windLength > kRiverNearZero) {
    const S_FLOAT_VECTOR4 n = {wind.x / windLength, wind.y / windLength, wind.z / windLength, 0.0f};
    // The angle is the signed one between wind and reference direction, in degrees. The dot
    // product is clamped because rounding could push it past 1 and make acos return NaN. When the
    // cross term is too small to give a sign the dot product decides: an aligned wind gives 0, an
    // opposite one -180.
    if (m_angleFollowsWind) {
      const S_FLOAT_VECTOR4& r = m_referenceDirection;
      const f32 dot = std::clamp(Dot3(n, r), -1.0f, 1.0f);
      const f32 cross = n.x * r.z - r.x * n.z;
      const f32 degrees = std::acos(dot) * 57.29578f;
      const bool negative = std::fabs(cross) <= kRiverNearZero ? dot < 0.0f : cross < 0.0f;
      m_normalMapAngle = negative ? -degrees : degrees;
    }
    if (m_scrollFollowsWind) {
      // The surface keeps its scroll speed and takes over only the wind's direction and w.
      const f32 speed = Length3(m_surfaceScroll);
      m_surfaceScroll = {n.x * speed, n.y * speed, n.z * speed, wind.w};
    }
  }
  // Offsets move only while the UV stream exists. The remainder keeps them small so precision does
  // not fade: offset 9, velocity -4, dt 0.5 and size 10 give fmod(11, 10) = 1. fmod keeps the
  // sign, so offsets can be negative.
  if (m_uvStream.stream) {
    // A zero size would make the remainder NaN; such a texture does not scroll.
    auto scroll = [dt](f32 offset, f32 velocity, f32 size) {
      return size != 0.0f ? std::fmod(offset - dt * velocity, size) : offset;
    };
    m_surfaceOffsetX = scroll(m_surfaceOffsetX, m_surfaceScroll.x, m_surfaceSizeX);
    m_surfaceOffsetZ = scroll(m_surfaceOffsetZ, m_surfaceScroll.z, m_surfaceSizeZ);
    m_normalMapOffsetX = scroll(m_normalMapOffsetX, m_normalMapScroll.x, m_normalMapScaleX);
    m_normalMapOffsetZ = scroll(m_normalMapOffsetZ, m_normalMapScroll.z, m_normalMapScaleZ);
  }
}

bool CRiver::Update(f32 seconds) {
  // The slot advances before Fetch so the new grid goes to the slot used longest ago; DrawSegments
  // reads the same m_ringSlot until the next Update.
  m_ringSlot = (m_ringSlot + 1) % m_ringSize;
  Fetch();
  m_time += seconds;
  // Settings are changed only after Fetch has waited for the tile's job. Pending values go in
  // before Transitions, so an immediate wind already equals its target there and is not stepped.
  ApplyPendingChanges();
  Transitions(seconds);
  // Wraps the running time to the wave cycle; with a cycle of 10, a time of 23 becomes 3.
  m_tile->SetTime(static_cast<f32>(std::fmod(m_time, static_cast<f64>(m_cycleTime))));
  m_tile->GetCompletedBounds(&m_boundsMax, &m_boundsMin);
  return true;
}

// Takes the larger excursion above or below the rest level, from the bounds stored by the last
// Update.
f32 CRiver::GetMaxWaveAmplitude() { return std::max(std::fabs(m_boundsMax.y), std::fabs(m_boundsMin.y)); }

// ---------------------------------------------------------------------------
// Height queries

bool CRiver::FindRiverCoordinates(const S_FLOAT_VECTOR4& p, S_RIVER_COORDINATES* out) const {
  if (m_pointCount < 2) return false;
  const u32 last = m_pointCount - 2;
  // Distance of p past the start of segment i, measured along the tangent there; b is the spline's
  // derivative at t = 0.
  auto projection = [&](u32 i) {
    const S_FLOAT_VECTOR4 b = {m_b[3 * i], m_b[3 * i + 1], m_b[3 * i + 2], 0.0f};
    const f32 length = Length3(b);
    return length > 0.0f ? Dot3(Sub3(p, m_points[i]), b) / length : 0.0f;
  };
  bool found = false;
  u32 i = 0;
  f32 chosenProjection = 0.0f;
  for (u32 k = 0; k <= last; ++k) {
    // The search radius is two thirds of the start width, wider than the half width to the bank,
    // so this pass only collects candidates. For a width of 30 it is 20, and points between 15 and
    // 20 away are left for the final check on s.
    const f32 r = m_points[k].w / 1.5f;
    const S_FLOAT_VECTOR4 b = {m_b[3 * k], m_b[3 * k + 1], m_b[3 * k + 2], 0.0f};
    const S_FLOAT_VECTOR4 endTangent = Tangent(k, 1.0f);
    bool candidate = false;
    // Near a segment's start, p must also lie on the downstream side; the matching test at the end
    // wants it upstream of that point. A point close to a joint is thus assigned by which side of
    // it it lies on.
    if (HorizontalDistance(p, m_points[k]) <= r && Dot3(Sub3(p, m_points[k]), b) >= 0.0f) {
      candidate = true;
    } else if (HorizontalDistance(p, Evaluate(k, 0.5f)) <= r) {
      candidate = true;
    } else if (HorizontalDistance(p, m_points[k + 1]) <= r && -Dot3(Sub3(p, m_points[k + 1]), endTangent) >= 0.0f) {
      candidate = true;
    } else {
      const S_FLOAT_VECTOR4 e = Sub3(m_points[k + 1], m_points[k]);
      // Coincident points make this 0 / 0; NaN fails the range test, so such a segment is not a
      // candidate here.
      const f32 s = Dot3(Sub3(p, m_points[k]), e) / Dot3(e, e);
      if (s >= 0.05f && s <= 0.95f) {
        const S_FLOAT_VECTOR4 q = Evaluate(k, 0.8f * s);
        candidate = HorizontalDistance(p, q) <= r && Dot3(Sub3(p, q), Tangent(k, 0.8f * s)) >= 0.0f;
      }
    }
    if (!candidate) continue;
    const f32 proj = projection(k);
    // Prefers the segment whose start lies closest upstream of p. With projections -3, 12 and 5
    // the choice goes from the first to the second to the third: a negative one gives way to any
    // later candidate, a nonnegative one only to a smaller nonnegative one.
    if (!found || chosenProjection < 0.0f || (proj >= 0.0f && proj < chosenProjection)) {
      i = k;
      chosenProjection = proj;
      found = true;
    }
  }
  if (!found) return false;

  // Start values in the x-z plane.
  const S_FLOAT_VECTOR4 e = Sub3(m_points[i + 1], m_points[i]);
  if (std::fabs(e.x) <= kMathsEpsilon && std::fabs(e.z) <= kMathsEpsilon) return false;
  // Along is the distance in the chord's direction, across the distance to its side, using the
  // perpendicular (-uz, ux). The refinement builds its side offset with the same orientation, so
  // the sign of s carries over.
  const f32 length = std::hypot(e.x, e.z);
  f32 ux = e.x / length, uz = e.z / length;
  f32 along = (p.x - m_points[i].x) * ux + (p.z - m_points[i].z) * uz;
  f32 across = (p.z - m_points[i].z) * ux - (p.x - m_points[i].x) * uz;
  // In the first tenth of the chord the start tangent replaces the chord direction, as the curve
  // can leave its start at quite a different angle.
  if (along / length < 0.1f) {
    const S_FLOAT_VECTOR4 b = {m_b[3 * i], m_b[3 * i + 1], m_b[3 * i + 2], 0.0f};
    const f32 bl = Length3(b);
    if (!(bl >= kMathsEpsilon)) return false;
    ux = b.x / bl;
    uz = b.z / bl;
    along = std::max(0.0f, (p.x - m_points[i].x) * ux + (p.z - m_points[i].z) * uz);
    across = (p.z - m_points[i].z) * ux - (p.x - m_points[i].x) * uz;
  } else if (along / length > 0.9f) {
    const S_FLOAT_VECTOR4 te = Tangent(i, 1.0f);
    const f32 tl = Length3(te);
    if (!(tl >= kMathsEpsilon)) return false;
    ux = te.x / tl;
    uz = te.z / tl;
    if (Length3(Sub3(p, m_points[i + 1])) <= kRiverNearZero) {
      along = length;
      across = 0.0f;
    } else {
      const f32 endMeasure = (p.x - m_points[i + 1].x) * ux + (p.z - m_points[i + 1].z) * uz;
      across = (p.z - m_points[i + 1].z) * ux - (p.x - m_points[i + 1].x) * uz;
      along = endMeasure > 0.0f ? endMeasure + length : 0.0f;
    }
  }
  f32 t = std::clamp(along / length, 0.0f, 1.0f);
  // s measures across in half widths, from -1 at one bank to 1 at the other: 5 units off the
  // middle of a river 20 wide gives 0.5. A zero width has no such measure and ends the search.
  const f32 startHalf = Width(i, t) * 0.5f;
  if (!(startHalf > 0.0f)) return false;
  f32 s = across / startHalf;

  // Newton-like refinement in tile units.
  f32 alongResidual = 1.0f, acrossResidual = 1.0f;
  // Each step builds the point q for the current t and s, splits its distance to p into parts
  // along and across the river, and moves both by 0.9 of that in tile units. With a tile 100 long
  // and q 10 units too far downstream, the residual is 0.1 and t drops by 0.09.
  for (u32 step = 0; step < 30; ++step) {
    S_FLOAT_VECTOR4 tangent = Tangent(i, t);
    tangent.y = 0.0f;
    const f32 tl = std::hypot(tangent.x, tangent.z);
    if (!(tl > 0.0f)) return false;
    const f32 tx = tangent.x / tl, tz = tangent.z / tl;
    const S_FLOAT_VECTOR4 centre = Evaluate(i, t);
    const f32 offset = s * Width(i, t) * 0.5f;
    const f32 qx = centre.x - tz * offset, qz = centre.z + tx * offset;
    alongResidual = ((qx - p.x) * tx + (qz - p.z) * tz) / m_tileSizeX;
    acrossResidual = ((qz - p.z) * tx - (qx - p.x) * tz) / m_tileSizeZ;
    t -= 0.9f * alongResidual;
    s -= 0.9f * acrossResidual;
    // Passing an end by more than a tenth moves on to the neighbouring segment, entering at its
    // near end. The margin keeps small overshoots from flipping back and forth between two
    // segments. The first and last segment have nowhere to go and are clamped.
    if (t < -0.1f && i >= 1) {
      --i;
      t = 1.0f;
    } else if (t > 1.1f && i < last) {
      ++i;
      t = 0.0f;
    }
    // The last step is left unclamped on purpose: only then can t fall below 0 or above 1 and s
    // reach past a bank, which the check below uses to reject points outside the river.
    if (step < 29) {
      t = std::clamp(t, 0.0f, 1.0f);
      s = std::clamp(s, -1.0f, 1.0f);
    }
  }
  if (!(std::fabs(alongResidual) <= 0.01f && std::fabs(acrossResidual) <= 0.01f && std::fabs(s) < 1.0f) ||
      (i == 0 && t < 0.0f) || (i == last && t > 1.0f)) {
    return false;
  }
  // The offset of 1 selects the y coordinate in each x, y, z triple; the height comes from the
  // same cubic as Evaluate.
  const f32* d = m_d + 3 * i + 1;
  const f32* c = m_c + 3 * i + 1;
  const f32* b = m_b + 3 * i + 1;
  const f32* a = m_a + 3 * i + 1;
  *out = {i, t, ((*d * t + *c) * t + *b) * t + *a, s};
  return true;
}

f32 CRiver::TileHeight(const S_RIVER_COORDINATES& rc, S_FLOAT_VECTOR4* normal, bool surface) const {
  // Maps river coordinates onto the tile: t from 0 to 1 covers its x size, s from -1 to 1 its z
  // size. On a tile 40 wide, s = 0.5 lands at z = 30.
  S_FLOAT_VECTOR4 q = {rc.t * m_tileSizeX, 0.0f, (rc.s + 1.0f) * 0.5f * m_tileSizeZ, 1.0f};
  // A search that gives up falls back to the bilinear height there.
  if (surface && (normal ? m_tile->FindSurfaceHeightAndNormal(&q, normal) : m_tile->FindSurfaceHeight(&q))) return q.y;
  return normal ? m_tile->SampleHeightAndNormal(&q, normal) : m_tile->SampleHeight(&q);
}

f32 CRiver::GetHeight(S_FLOAT_VECTOR4* point) {
  S_RIVER_COORDINATES rc;
  // Off the river both the return value and point->y are 0, which can also be a real height.
  // Callers that must tell the two apart should use GetSurfaceHeight, which returns whether p was
  // found.
  if (!FindRiverCoordinates(*point, &rc)) return point->y = 0.0f;
  // Three parts add up: the bed curve's height, the water level and the wave height of the tile.
  return point->y = rc.y + fWaterLevel + TileHeight(rc, nullptr, false);
}

f32 CRiver::GetHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) {
  S_RIVER_COORDINATES rc;
  // When the point is off the river the normal is not written, so callers should set it
  // beforehand.
  if (!FindRiverCoordinates(*point, &rc)) return point->y = 0.0f;
  return point->y = rc.y + fWaterLevel + TileHeight(rc, normal, false);
}

bool CRiver::GetSurfaceHeight(S_FLOAT_VECTOR4* point) {
  S_RIVER_COORDINATES rc;
  if (!FindRiverCoordinates(*point, &rc)) {
    point->y = 0.0f;
    return false;
  }
  point->y = rc.y + fWaterLevel + TileHeight(rc, nullptr, true);
  return true;
}

bool CRiver::GetSurfaceHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) {
  S_RIVER_COORDINATES rc;
  if (!FindRiverCoordinates(*point, &rc)) {
    point->y = 0.0f;
    return false;
  }
  point->y = rc.y + fWaterLevel + TileHeight(rc, normal, true);
  return true;
}

// ---------------------------------------------------------------------------
// Draw

u32 CRiver::ChooseSegmentLists(const S_CAMERA& camera, S_RIVER_SEGMENT_RECORD* records) {
  // Levels are picked by depth along the view direction rather than by distance. If eye and target
  // coincide the view stays zero, each depth is 0 and the segments get level 0.
  S_FLOAT_VECTOR4 view = Sub3(camera.target, camera.eye);
  const f32 viewLength = Length3(view);
  if (viewLength > 0.0f) view = {view.x / viewLength, view.y / viewLength, view.z / viewLength, 0.0f};
  SFrustum frustum;
  BuildFrustumPlanes(&frustum, camera.viewProjection, (camera.flags & kCameraReversedDepth) != 0,
                     GetDepthBufferMode());
  auto midpointDepth = [&](u32 i) {
    const S_FLOAT_VECTOR4 mid = {(m_points[i].x + m_points[i + 1].x) * 0.5f, (m_points[i].y + m_points[i + 1].y) * 0.5f,
                                 (m_points[i].z + m_points[i + 1].z) * 0.5f, 0.0f};
    return Dot3(Sub3(mid, camera.eye), view);
  };
  u32 visible = 0;
  // DrawSegments walks the same range of segments, so each list pointer it reads was set by this
  // call.
  const u32 segments = m_pointCount >= 2 ? std::min(m_pointCount - 1, m_capacity) : 0;
  for (u32 i = 0; i < segments; ++i) {
    // Null marks a culled segment. Its record is left unwritten, which is fine because
    // DrawSegments skips segments without a list.
    m_segmentLists[i] = nullptr;
    if (!FrustumContainsBoundingBox(m_boxes[i], frustum)) continue;
    const u32 own = LevelForDepth(midpointDepth(i));
    // The far edge follows the next segment's level; the last keeps its own.
    const u32 next = i + 2 < m_pointCount ? LevelForDepth(midpointDepth(i + 1)) : own;
    if (records) WriteSegmentRecord(i, &records[i]);
    // Records sit at the segment's own index, not packed together, so the draw loop can find them
    // by i alone.
    m_segmentLists[i] = ListFor(own, next);
    ++visible;
  }
  return visible;
}

bool CRiver::Draw(COceanShader* shader, const S_CAMERA* camera) {
  if (!shader || !camera) return false;
  CDX11GraphicsDevice* context = m_device;
  // The current state is read first so that only what was switched off gets switched back on,
  // leaving the caller's settings as they were.
  const bool blending = context->GetBlendEnable(0), alphaTest = context->GetAlphaTest();
  if (blending) context->SetBlendEnable(0, false);
  if (alphaTest) context->SetAlphaTest(false);
  if (shader->Begin()) {
    const u32 passes = shader->ResolvePassCount();
    for (u32 pass = 0; pass < passes; ++pass) {
      if (!shader->BeginPass(pass)) continue;
      DrawSegments(shader, *camera);
      shader->ResetPass();
    }
    shader->EndPass();
    shader->End();
  }
  if (blending) context->SetBlendEnable(0, true);
  if (alphaTest) context->SetAlphaTest(true);
  return true;
}

void CRiver::DrawSegments(COceanShader* shader, const S_CAMERA& camera) {
  CDX11GraphicsDevice* context = m_device;
  // Stream 0 comes from the slot the last Update filled, so there must have been an Update for the
  // grid to hold data.
  context->SetIndexStream(m_indexStream.stream);
  if (context->GetMirroredDeclaration() != m_declaration) context->SetVertexDeclaration(m_declaration);
  const S_RIVER_VERTEX_STREAM& ring = m_ringStreams[m_ringSlot];
  context->SetVertexStream(0, ring.stream, sizeof(S_RIVER_VERTEX), ring.offset);
  if (m_uvStream.stream) context->SetVertexStream(2, m_uvStream.stream, 4, m_uvStream.offset);

  (void)shader->SetSkinningConfig(0, 0, 0, 0);  // the pass's render-target state
  const S_RIVER_VERTEX_STREAM& instances = m_instanceStreams[m_instanceSlot];
  auto* records = static_cast<S_RIVER_SEGMENT_RECORD*>(
      instances.stream->Lock(instances.offset, m_capacity * kSegmentRecordBytes, kLockDiscard));
  // With a failed lock nothing is chosen and no draw is issued, but the slot, the fence and the
  // unbinding below still run.
  const u32 visible = records ? ChooseSegmentLists(camera, records) : 0;
  if (records) instances.stream->Unlock();

  if (visible != 0) {
    (void)ApplyWaterShader(shader, this, &camera);
    (void)BindWaterTransformStorage(shader);
    shader->CommitChanges();
    // The draw call wants a first index, not a byte offset: an offset of 1024 bytes with 2-byte
    // indices gives 512, to which the list's own first index is added.
    const u32 indexBase = m_indexStream.offset / m_indexStream.stream->IndexBytes();
    for (u32 i = 0; i + 1 < m_pointCount && i < m_capacity; ++i) {
      const S_WATER_INDEX_RANGE* list = m_segmentLists[i];
      if (!list || list->count == 0) continue;
      // Stream 1 is rebound at this segment's record for each draw, so the one grid is placed
      // along a different piece of the spline each time.
      context->SetVertexStream(1, instances.stream, kSegmentRecordBytes, instances.offset + kSegmentRecordBytes * i, 0);
      context->DrawIndexed(kDrawTriangleStrip, indexBase + list->first, list->count);
    }
  }
  // The instance slot moves on with each call, because a draw with several passes writes the
  // records again, while the grid slot stays until the next Update.
  m_instanceSlot = (m_instanceSlot + 1) % m_ringSize;
  // A later pass overwrites the fence of an earlier one, so Fetch waits for the last use of this
  // grid slot.
  m_fences[m_ringSlot] = context->IssueTimeStampQuery();

  // Unbinds all that was bound above, so the context does not keep pointing at the river's streams
  // after the draw.
  context->SetIndexStream(nullptr);
  context->SetVertexDeclaration(nullptr);
  context->SetVertexStream(0, nullptr, 0, 0);
  context->SetVertexStream(1, nullptr, 0, 0);
  if (m_uvStream.stream) context->SetVertexStream(2, nullptr, 0, 0);
}

}  // namespace orgl
