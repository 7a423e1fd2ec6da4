#include "engine/collision/height_map.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/collision/vector_ops.h"
#include "engine/core/system.h"

namespace orgl {

using namespace cvec;

f32 HeightMapRemainder(f32 x, f32 y) {
  const f32 ax = std::fabs(x);
  if (!(y > 0.0f && y <= FLT_MAX) || !(ax < y * 8388608.0f)) return std::fmod(x, y);
  // The float quotient is off by at most one below 2^23; in double,
  // ax − q·y is exact.
  const f32 q = std::trunc(ax / y);
  double r = static_cast<double>(ax) - static_cast<double>(q) * y;
  if (r < 0.0) r += y;
  else if (r >= y) r -= y;
  return std::copysign(static_cast<f32>(r), x);
}

namespace {

constexpr u64 kHeaderSize = sizeof(SHeightMapFileHeader);

// Vertices of the four triangle types as (column, row) steps from the
// cell's lowest corner; the first is the right-angle corner.
constexpr i32 kTypeVertices[4][3][2] = {
    {{0, 0}, {0, 1}, {1, 0}},
    {{1, 1}, {1, 0}, {0, 1}},
    {{0, 1}, {1, 1}, {0, 0}},
    {{1, 0}, {0, 0}, {1, 1}},
};

// The whole byte decides the diagonal.
u32 SplitOf(u32 word) { return word & 0xFF; }
u32 FirstType(u32 split) { return split ? 2 : 0; }

f32 OwnHeight(const CHeightMapCollision* map, u32 word) {
  return map->Header().minHeight + static_cast<f32>(word >> 8) * map->m_heightScale;
}

// Column or row of a local coordinate: clamped as a float before the
// conversion, so that huge or NaN coordinates stay defined.
i32 CellIndex(f32 local, f32 cell, u32 count) {
  if (!(local >= 0.0f)) return 0;
  const f32 index = std::floor(local / cell);
  if (!(index > 0.0f)) return 0;  // also a cell size scaled to 0 or below
  const f32 last = static_cast<f32>(count - 1);
  return index < last ? static_cast<i32>(index) : static_cast<i32>(count - 1);
}

// Where a local point falls: its cell, the raw remainders, and the in-cell
// positions used to choose the triangle (a zero remainder past the start of
// the cell, as on the far border, counts as a whole cell).
struct SCellPosition {
  i32 cx, cz;
  f32 fx, fz;
  f32 px, pz;
};

SCellPosition LocateCell(const CHeightMapCollision* map, f32 localX, f32 localZ) {
  const SHeightMapFileHeader& header = map->Header();
  const f32 cell = header.cellSize;
  SCellPosition p;
  p.cx = CellIndex(localX, cell, header.width);
  p.cz = CellIndex(localZ, cell, header.height);
  p.fx = HeightMapRemainder(localX, cell);
  p.fz = HeightMapRemainder(localZ, cell);
  p.px = p.fx == 0.0f && static_cast<f32>(p.cx) * cell < localX ? cell : p.fx;
  p.pz = p.fz == 0.0f && static_cast<f32>(p.cz) * cell < localZ ? cell : p.fz;
  return p;
}

// Triangle type and (u, v) of an in-cell position.
u32 ChooseType(u32 split, f32 px, f32 pz, f32 cell, f32* u, f32* v) {
  u32 type;
  if (split == 0) type = px + pz < cell ? 0 : 1;
  else type = pz >= px ? 2 : 3;
  *u = (type == 0 || type == 2) ? px : cell - px;
  *v = (type == 0 || type == 3) ? pz : cell - pz;
  return type;
}

// Block vertex (i, j) in world coordinates, w 0.
V4 BlockVertex(const SHeightMapQuery& q, i32 i, i32 j) {
  const f32 y = OwnHeight(q.map, q.words[j * 4 + i]) - q.map->m_offsetY;
  return {q.originX + static_cast<f32>(i) * q.cellSize, y, q.originZ + static_cast<f32>(j) * q.cellSize, 0.0f};
}

// Triangle of the given type in block cell (bi, bj), world coordinates.
void BlockTypeTriangle(const SHeightMapQuery& q, i32 bi, i32 bj, u32 type, STriangle* out) {
  for (int k = 0; k < 3; ++k)
    out->v[k] = BlockVertex(q, bi + kTypeVertices[type][k][0], bj + kTypeVertices[type][k][1]);
}

// First (second = false) or second triangle of block cell (bi, bj), with its plane.
void HeightMapBlockTriangle(const SHeightMapQuery& q, i32 bi, i32 bj, bool second, STriangle* out) {
  BlockTypeTriangle(q, bi, bj, FirstType(SplitOf(q.words[bj * 4 + bi])) + (second ? 1 : 0), out);
  UpdateTrianglePlane(out);
}

V4 FaceNormal(const STriangle& t) {
  const V4 plane = PlaneFromPoints(&t.v[0], &t.v[1], &t.v[2]);
  return WithW(plane, 0.0f);
}

V4 HeightMapVertexNormal(const SHeightMapQuery& q, i32 i, i32 j) {
  const V4 p = BlockVertex(q, i, j);
  const V4 a = Unit3(Sub(p, BlockVertex(q, i - 1, j)));
  const V4 b = Unit3(Sub(BlockVertex(q, i + 1, j), p));
  const V4 c = Unit3(Sub(p, BlockVertex(q, i, j - 1)));
  const V4 d = Unit3(Sub(BlockVertex(q, i, j + 1), p));
  // A peak or trough along an axis adds no tilt along it.
  const V4 tx = a.y * b.y >= 0.0f ? Unit3(Add(a, b)) : V4{1.0f, 0.0f, 0.0f, 0.0f};
  const V4 tz = c.y * d.y >= 0.0f ? Unit3(Add(c, d)) : V4{0.0f, 0.0f, 1.0f, 0.0f};
  return Cross3(tz, tx);
}

// The average of the two faces, or across a crease (faces leaning to
// opposite sides of the edge) the normal standing on the edge.
V4 HeightMapEdgeNormal(const V4& nA, const V4& nB, const V4& across, const V4& direction) {
  if (Dot3(nB, across) * Dot3(nA, across) >= 0.0f) return Unit3(Add(nA, nB));
  return Cross3(across, direction);
}

V4 EdgeNormalWith(const SHeightMapQuery& q, const STriangle& neighbour, const V4& across, const V4& from,
                  const V4& to) {
  return HeightMapEdgeNormal(FaceNormal(q.triangle), WithW(neighbour.plane, 0.0f), across, Unit3(Sub(to, from)));
}

V4 HeightMapDiagonalNormal(const SHeightMapQuery& q) {
  STriangle first, second;
  HeightMapBlockTriangle(q, 1, 1, false, &first);
  HeightMapBlockTriangle(q, 1, 1, true, &second);
  const V4 nA = WithW(first.plane, 0.0f), nB = WithW(second.plane, 0.0f);
  if (q.split) {
    const V4 d = Unit3(Sub(BlockVertex(q, 2, 2), BlockVertex(q, 1, 1)));
    return HeightMapEdgeNormal(nA, nB, {-0.7071068f, 0.0f, 0.7071068f, 0.0f}, d);
  }
  const V4 d = Unit3(Sub(BlockVertex(q, 2, 1), BlockVertex(q, 1, 2)));
  return HeightMapEdgeNormal(nA, nB, {0.7071068f, 0.0f, 0.7071068f, 0.0f}, d);
}

V4 HeightMapSideEdgeNormalX(const SHeightMapQuery& q) {
  const V4 across{-1.0f, 0.0f, 0.0f, 0.0f};
  STriangle neighbour;
  if (q.type == 1 || q.type == 3) {  // u measured from the right side
    HeightMapBlockTriangle(q, 2, 1, false, &neighbour);
    return EdgeNormalWith(q, neighbour, across, BlockVertex(q, 2, 1), BlockVertex(q, 2, 2));
  }
  HeightMapBlockTriangle(q, 0, 1, true, &neighbour);
  return EdgeNormalWith(q, neighbour, across, BlockVertex(q, 1, 1), BlockVertex(q, 1, 2));
}

V4 HeightMapSideEdgeNormalZ(const SHeightMapQuery& q) {
  const V4 across{0.0f, 0.0f, 1.0f, 0.0f};
  STriangle neighbour;
  if (std::fabs(q.v - q.pz) <= kCollisionEpsilon) {  // near edge
    HeightMapBlockTriangle(q, 1, 0, SplitOf(q.words[1]) == 0, &neighbour);
    return EdgeNormalWith(q, neighbour, across, BlockVertex(q, 1, 1), BlockVertex(q, 2, 1));
  }
  HeightMapBlockTriangle(q, 1, 2, SplitOf(q.words[9]) != 0, &neighbour);
  return EdgeNormalWith(q, neighbour, across, BlockVertex(q, 1, 2), BlockVertex(q, 2, 2));
}

// Own-frame vertex (c, r) of the grid.
V4 GridVertex(const CHeightMapCollision* map, i32 c, i32 r) {
  const f32 cell = map->Header().cellSize;
  return {static_cast<f32>(c) * cell, OwnHeight(map, map->Word(c, r)), static_cast<f32>(r) * cell, 1.0f};
}

i32 ClampIndex(i32 value, i32 last) { return value < 0 ? 0 : (value > last ? last : value); }

}  // namespace

// ---- Creation -----------------------------------------------------------------

void* LoadHeightMapCollision(IInputStream* stream, IMemoryAllocator* allocator, u64 extra) {
  if (!stream || !allocator) return nullptr;
  SHeightMapFileHeader header;
  if (stream->Read(&header, 0, kHeaderSize) != kHeaderSize) return nullptr;
  if (std::memcmp(header.magic, "_MHV", 4) != 0 || std::memcmp(header.version, "0100", 4) != 0) return nullptr;
  // 64-bit size arithmetic: a 32-bit product can wrap onto a small total.
  const u64 expected = (u64{header.width} + 1) * (u64{header.height} + 1) * 4 + kHeaderSize;
  if (expected != header.totalSize) return nullptr;
  // A grid needs a cell, and the size and height range must be usable numbers.
  if (header.width == 0 || header.height == 0) return nullptr;
  if (!std::isfinite(header.cellSize) || !(header.cellSize > 0.0f)) return nullptr;
  if (!std::isfinite(header.minHeight) || !std::isfinite(header.maxHeight) || header.minHeight > header.maxHeight)
    return nullptr;
  if (!std::isfinite(header.maxHeight - header.minHeight) ||
      !std::isfinite(header.cellSize * static_cast<f32>(header.width > header.height ? header.width : header.height)))
    return nullptr;

  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagHeightMap);
  u8* block = static_cast<u8*>(allocator->AllocAligned(extra + header.totalSize, 16, &info));
  if (!block) return nullptr;
  std::memcpy(block + extra, &header, kHeaderSize);
  const u64 body = header.totalSize - kHeaderSize;
  if (stream->Read(block + extra + kHeaderSize, 0, body) != body) {
    allocator->Free(block);
    return nullptr;
  }
  return block;
}

CHeightMapCollision* InitHeightMapCollision(void* object, IMemoryAllocator* allocator) {
  CHeightMapCollision* map = new (object) CHeightMapCollision;
  const SHeightMapFileHeader& header = map->Header();
  map->m_range = header.maxHeight - header.minHeight;
  map->m_heightScale = map->m_range * kHeightMapStepFactor;
  map->m_extentX = static_cast<f32>(header.width) * header.cellSize;
  map->m_extentZ = static_cast<f32>(header.height) * header.cellSize;
  map->m_refCount = 1;
  map->m_allocator = allocator;
  return map;
}

CHeightMapCollision* CreateHeightMapCollision(IInputStream* stream, IMemoryAllocator* allocator) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetDeviceHeap() : nullptr;
  void* block = LoadHeightMapCollision(stream, allocator, sizeof(CHeightMapCollision));
  return block ? InitHeightMapCollision(block, allocator) : nullptr;
}

void CHeightMapCollision::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CHeightMapCollision();
  allocator->Free(this);
}

// ---- Queries ----------------------------------------------------------------------

void HeightMapGetCell(const CHeightMapCollision* map, i32* cx, i32* cz, f32 localX, f32 localZ) {
  const SHeightMapFileHeader& header = map->Header();
  *cx = CellIndex(localX, header.cellSize, header.width);
  *cz = CellIndex(localZ, header.cellSize, header.height);
}

f32 HeightMapGetHeight(const CHeightMapCollision* map, f32 x, f32 z) {
  const SCellPosition p = LocateCell(map, x + map->m_offsetX, z + map->m_offsetZ);
  const f32 cell = map->Header().cellSize;
  f32 u, v;
  const u32 type = ChooseType(SplitOf(map->Word(p.cx, p.cz)), p.px, p.pz, cell, &u, &v);
  const i32(&t)[3][2] = kTypeVertices[type];
  const f32 h0 = OwnHeight(map, map->Word(p.cx + t[0][0], p.cz + t[0][1]));
  const f32 h1 = OwnHeight(map, map->Word(p.cx + t[1][0], p.cz + t[1][1]));
  const f32 h2 = OwnHeight(map, map->Word(p.cx + t[2][0], p.cz + t[2][1]));
  // Split 0 lists the corner along z second; the others the corner along x.
  const f32 hx = type < 2 ? h2 : h1, hz = type < 2 ? h1 : h2;
  return h0 + (u / cell) * (hx - h0) + (v / cell) * (hz - h0);
}

void HeightMapBuildQuery(const CHeightMapCollision* map, SHeightMapQuery* q, f32 x, f32 z) {
  const SHeightMapFileHeader& header = map->Header();
  const f32 cell = header.cellSize;
  const SCellPosition p = LocateCell(map, x + map->m_offsetX, z + map->m_offsetZ);
  for (i32 j = 0; j < 4; ++j) {
    const i32 row = ClampIndex(p.cz - 1 + j, header.height);
    for (i32 i = 0; i < 4; ++i) q->words[j * 4 + i] = map->Word(ClampIndex(p.cx - 1 + i, header.width), row);
  }
  q->map = map;
  q->cellSize = cell;
  q->cx = p.cx;
  q->cz = p.cz;
  q->fx = p.fx;
  q->fz = p.fz;
  q->px = p.px;
  q->pz = p.pz;
  // From the in-cell position: on the far border the point lies at the far
  // edge of the last cell, not at the near edge of one past the grid.
  q->originX = x - p.px - cell;
  q->originZ = z - p.pz - cell;
  q->split = SplitOf(q->words[5]);
  q->type = ChooseType(q->split, p.px, p.pz, cell, &q->u, &q->v);
  BlockTypeTriangle(*q, 1, 1, q->type, &q->triangle);
}

f32 HeightMapQueryHeight(const SHeightMapQuery& q) {
  const f32 y0 = q.triangle.v[0].y, y1 = q.triangle.v[1].y, y2 = q.triangle.v[2].y;
  const f32 a = q.u / q.cellSize, b = q.v / q.cellSize;
  if (q.split) return y0 + a * (y1 - y0) + b * (y2 - y0);
  return y0 + a * (y2 - y0) + b * (y1 - y0);
}

V4 HeightMapQueryNormal(const SHeightMapQuery& q) {
  const f32 m = 0.05f * q.cellSize, far = q.cellSize - m;
  V4 n;
  // The bands follow the in-cell position, so a point on the far border
  // takes the vertices of its own edge.
  if (q.px < m && q.pz < m) n = HeightMapVertexNormal(q, 1, 1);
  else if (q.px < m && q.pz > far) n = HeightMapVertexNormal(q, 1, 2);
  else if (q.px > far && q.pz < m) n = HeightMapVertexNormal(q, 2, 1);
  else if (q.px > far && q.pz > far) n = HeightMapVertexNormal(q, 2, 2);
  else if (q.u + q.v > far) n = HeightMapDiagonalNormal(q);
  else if (q.u < m) n = HeightMapSideEdgeNormalX(q);
  else if (q.v >= m) n = FaceNormal(q.triangle);
  else n = HeightMapSideEdgeNormalZ(q);
  return Unit3(n);
}

f32 HeightMapGetHeightAndNormal(const CHeightMapCollision* map, V4* normal, f32 x, f32 z) {
  SHeightMapQuery q;
  HeightMapBuildQuery(map, &q, x, z);
  *normal = HeightMapQueryNormal(q);
  return HeightMapQueryHeight(q);
}

void HeightMapGetNormal(const CHeightMapCollision* map, V4* normal, f32 x, f32 z) {
  SHeightMapQuery q;
  HeightMapBuildQuery(map, &q, x, z);
  *normal = HeightMapQueryNormal(q);
}

void HeightMapGetTriangle(const CHeightMapCollision* map, STriangle* triangle, f32 x, f32 z) {
  HeightMapGetTriangleAndHeight(map, triangle, x, z);
}

f32 HeightMapGetTriangleAndHeight(const CHeightMapCollision* map, STriangle* triangle, f32 x, f32 z) {
  SHeightMapQuery q;
  HeightMapBuildQuery(map, &q, x, z);
  *triangle = q.triangle;
  UpdateTrianglePlane(triangle);
  return HeightMapQueryHeight(q);
}

void HeightMapGetNeighbourTriangles(const CHeightMapCollision* map, STriangle triangles[18], f32 x, f32 z) {
  SHeightMapQuery q;
  HeightMapBuildQuery(map, &q, x, z);
  STriangle* out = triangles;
  for (i32 bj = 0; bj < 3; ++bj) {
    for (i32 bi = 0; bi < 3; ++bi) {
      HeightMapBlockTriangle(q, bi, bj, false, out++);
      HeightMapBlockTriangle(q, bi, bj, true, out++);
    }
  }
}

void HeightMapSample(const CHeightMapCollision* map, SHeightMapSample* sample) {
  SHeightMapQuery q;
  HeightMapBuildQuery(map, &q, sample->x, sample->z);
  sample->normal = HeightMapQueryNormal(q);
  sample->height = HeightMapQueryHeight(q);
  sample->cell = static_cast<i64>(map->Header().width) * q.cz + q.cx;
  sample->type = q.type;
  sample->split = q.split;
}

void HeightMapGetCellTriangles(const CHeightMapCollision* map, STriangle triangles[2], i32 cx, i32 cz) {
  const SHeightMapFileHeader& header = map->Header();
  // Callers pass cells they found in the grid; a stray index must not read past it.
  cx = ClampIndex(cx, header.width - 1);
  cz = ClampIndex(cz, header.height - 1);
  const u32 first = FirstType(SplitOf(map->Word(cx, cz)));
  for (u32 k = 0; k < 2; ++k) {
    const i32(&t)[3][2] = kTypeVertices[first + k];
    for (int i = 0; i < 3; ++i) triangles[k].v[i] = GridVertex(map, cx + t[i][0], cz + t[i][1]);
    UpdateTrianglePlane(&triangles[k]);
  }
}

void HeightMapGetCellTriangle(const CHeightMapCollision* map, SHeightMapCellTriangle* record) {
  // Corner triples of the four types, with the windings of the type table.
  static constexpr int kCorners[4][3] = {{0, 1, 3}, {3, 1, 2}, {0, 1, 2}, {0, 2, 3}};
  const SHeightMapFileHeader& header = map->Header();
  // The cell number comes from a sample of this map; a stray one stays in the grid.
  const i32 c = static_cast<i32>(record->cell % header.width);
  const u64 row = record->cell / header.width;
  const i32 r = row < header.height ? static_cast<i32>(row) : header.height - 1;
  const V4 offset{map->m_offsetX, map->m_offsetY, map->m_offsetZ, 0.0f};
  const i32 steps[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int k = 0; k < 4; ++k)
    record->corners[k] = Sub(GridVertex(map, c + steps[k][0], r + steps[k][1]), offset);
  const int(&t)[3] = kCorners[record->type & 3];
  const V4 plane = PlaneFromPoints(&record->corners[t[0]], &record->corners[t[1]], &record->corners[t[2]]);
  record->normal = WithW(plane, 0.0f);
}

// ---- Shape operations ------------------------------------------------------------

void HeightMapScale(CHeightMapCollision* map, const V4& s) {
  SHeightMapFileHeader& header = map->Header();
  header.cellSize *= s.x;
  header.minHeight *= s.y;
  header.maxHeight *= s.y;
  map->m_range = header.maxHeight - header.minHeight;
  map->m_heightScale = map->m_range * kHeightMapStepFactor;
  map->m_extentX = static_cast<f32>(header.width) * header.cellSize;
  map->m_extentZ = static_cast<f32>(header.height) * header.cellSize;
  map->m_offsetX *= s.x;
  map->m_offsetZ *= s.z;
}

void HeightMapRefreshShape(SHeightMapShape* shape) {
  const CHeightMapCollision* map = shape->map;
  shape->offsetX = map->m_offsetX;
  shape->offsetY = map->m_offsetY;
  shape->offsetZ = map->m_offsetZ;
  shape->extentX = map->m_extentX;
  shape->extentZ = map->m_extentZ;
  shape->maxHeight = map->Header().maxHeight;
  shape->minHeight = map->Header().minHeight;
}

void HeightMapSetCenter(SHeightMapShape* shape, const V4& p) {
  CHeightMapCollision* map = shape->map;
  const SHeightMapFileHeader& header = map->Header();
  map->m_offsetX = map->m_extentX / 2.0f - p.x;
  map->m_offsetZ = map->m_extentZ / 2.0f - p.z;
  map->m_offsetY = (header.maxHeight + header.minHeight) / 2.0f - p.y;
  HeightMapRefreshShape(shape);
}

V4 HeightMapGetCenter(const SHeightMapShape& shape) {
  const CHeightMapCollision* map = shape.map;
  const SHeightMapFileHeader& header = map->Header();
  return {map->m_extentX / 2.0f - map->m_offsetX, (header.maxHeight + header.minHeight) / 2.0f - map->m_offsetY,
          map->m_extentZ / 2.0f - map->m_offsetZ, 1.0f};
}

void HeightMapGetBounds(SBoundingBox* bounds, const SHeightMapShape& shape) {
  const CHeightMapCollision* map = shape.map;
  const SHeightMapFileHeader& header = map->Header();
  bounds->max = {map->m_extentX - map->m_offsetX, header.maxHeight - map->m_offsetY, map->m_extentZ - map->m_offsetZ,
                 0.0f};
  bounds->min = {-map->m_offsetX, header.minHeight - map->m_offsetY, -map->m_offsetZ, 0.0f};
}

bool HeightMapContainsPoint(const SHeightMapShape& shape, const V4& p) {
  return HeightMapGetHeight(shape.map, p.x, p.z) >= p.y;
}

}  // namespace orgl
