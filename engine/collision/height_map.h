#pragma once
// Collision height maps read from "_MHV" files: a regular grid of quantised
// height samples over x–z, each cell cut into two triangles along a diagonal
// chosen per cell. Answers ground heights and normals, the triangle under a
// point, the eighteen triangles around it and whole cells, and carries the
// shape operations of the height-map shape kind.
//
// Frames: the map's own frame has vertex (c, r) at x = c·cell, z = r·cell.
// A world point maps into it by adding offset x and offset z; world heights
// are own-frame heights minus offset y. HeightMapGetHeight and
// HeightMapGetCellTriangles answer in own-frame heights (and the latter in
// own-frame positions); every other query answers in world coordinates.
#include "engine/collision/primitives.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"

namespace orgl {

// The 32-byte file header, little-endian; the vertex words follow it.
struct SHeightMapFileHeader {
  char magic[4];    // "_MHV"
  char version[4];  // "0100"
  u32 unused;
  u32 totalSize;    // (w + 1)·(h + 1)·4 + 32
  u16 width;        // cells along x
  u16 height;       // cells along z
  f32 cellSize;
  f32 minHeight;
  f32 maxHeight;
};
static_assert(sizeof(SHeightMapFileHeader) == 32);

// A vertex word: bits 8-31 the quantised height q (height = min + q·step),
// bits 0-7 the split byte of the cell whose lowest corner it is (0 cuts along
// (c + 1, r)–(c, r + 1), anything else along (c, r)–(c + 1, r + 1)).
constexpr f32 kHeightMapStepFactor = 5.960465e-8f;  // step = (max − min)·factor
constexpr u32 kAllocTagHeightMap = 28;

// One allocation: these fields, then the file image (header and vertex
// words) exactly as read.
class alignas(16) CHeightMapCollision : public CResource {
 public:
  void Destroy() override;

  SHeightMapFileHeader& Header() { return *reinterpret_cast<SHeightMapFileHeader*>(Image()); }
  const SHeightMapFileHeader& Header() const { return *reinterpret_cast<const SHeightMapFileHeader*>(Image()); }
  const u32* Words() const { return reinterpret_cast<const u32*>(Image() + sizeof(SHeightMapFileHeader)); }
  // Vertex word of column c (0..w) and row r (0..h).
  u32 Word(i32 c, i32 r) const { return Words()[static_cast<u64>(r) * (Header().width + 1u) + c]; }

  f32 m_range = 0.0f;        // max − min
  f32 m_heightScale = 0.0f;  // range·kHeightMapStepFactor
  f32 m_extentX = 0.0f;      // w·cell
  f32 m_extentZ = 0.0f;      // h·cell
  f32 m_offsetX = 0.0f;
  f32 m_offsetZ = 0.0f;
  f32 m_offsetY = 0.0f;
  IMemoryAllocator* m_allocator = nullptr;

 private:
  u8* Image() { return reinterpret_cast<u8*>(this) + sizeof(CHeightMapCollision); }
  const u8* Image() const { return reinterpret_cast<const u8*>(this) + sizeof(CHeightMapCollision); }
};
static_assert(sizeof(CHeightMapCollision) % 16 == 0);

// Geometry of a height-map shape: the map (one counted reference) and a copy
// of its placement, refreshed by HeightMapSetCenter and HeightMapScale.
struct SHeightMapShape {
  CHeightMapCollision* map;
  f32 offsetX, offsetY, offsetZ;
  f32 extentX, extentZ;
  f32 maxHeight, minHeight;
};

// The working record of one query, on the caller's stack.
struct SHeightMapQuery {
  // 4×4 vertex block: rows cz − 1 .. cz + 2, columns cx − 1 .. cx + 2, each
  // index clamped into the grid; block vertex (i, j) is words[j·4 + i].
  u32 words[16];
  STriangle triangle;  // world coordinates, vertex w 0
  f32 originX, originZ;  // world position of block vertex (0, 0)
  f32 fx, fz;            // raw remainders of local x, z modulo the cell size
  f32 px, pz;            // in-cell position: fx, fz, or a whole cell on a far edge
  f32 u, v;              // from the triangle's right-angle corner along x and z
  f32 cellSize;
  i32 cx, cz;
  const CHeightMapCollision* map;
  u32 type;   // 0-3
  u32 split;  // split byte of the query cell
};

// In/out record of HeightMapSample.
struct SHeightMapSample {
  S_FLOAT_VECTOR4 normal;  // out, w 0
  f32 x, z;                // in
  f32 height;              // out, world
  i64 cell;                // out: cz·w + cx
  u32 type;                // out
  u32 split;               // out
};

// In/out record of HeightMapGetCellTriangle.
struct SHeightMapCellTriangle {
  S_FLOAT_VECTOR4 corners[4];  // out: (c, r), (c, r + 1), (c + 1, r + 1), (c + 1, r); world, w 1
  S_FLOAT_VECTOR4 normal;      // out: unit normal of the chosen triangle, w 0
  u64 cell;                    // in: cz·w + cx
  i32 type;                    // in: 0-3
};

// ---- Creation -----------------------------------------------------------------

// Reads and checks a "_MHV" file; null on a short or malformed file or a
// failed allocation. A null allocator means the engine's device heap.
CHeightMapCollision* CreateHeightMapCollision(IInputStream* stream, IMemoryAllocator* allocator);
// A block of extra + file size bytes (16-aligned, tag 28) holding the file
// image from byte extra; null on failure.
void* LoadHeightMapCollision(IInputStream* stream, IMemoryAllocator* allocator, u64 extra);
// Builds the object in front of the image: count 1, offsets 0.
CHeightMapCollision* InitHeightMapCollision(void* object, IMemoryAllocator* allocator);

// ---- Queries (world x and z) ---------------------------------------------------------
// Points outside the grid use the nearest border cell; beyond the border the
// neighbour and query triangles keep advancing by whole cells while their
// heights repeat the border's.

// Own-frame height from one triangle's three vertex words.
f32 HeightMapGetHeight(const CHeightMapCollision* map, f32 x, f32 z);
// World height and the smoothed normal.
f32 HeightMapGetHeightAndNormal(const CHeightMapCollision* map, S_FLOAT_VECTOR4* normal, f32 x, f32 z);
void HeightMapGetNormal(const CHeightMapCollision* map, S_FLOAT_VECTOR4* normal, f32 x, f32 z);
// The triangle under the point, world coordinates, with its plane.
void HeightMapGetTriangle(const CHeightMapCollision* map, STriangle* triangle, f32 x, f32 z);
f32 HeightMapGetTriangleAndHeight(const CHeightMapCollision* map, STriangle* triangle, f32 x, f32 z);
// Both triangles of each of the 3×3 cells around the query cell, row by row
// from (cx − 1, cz − 1), first then second triangle.
void HeightMapGetNeighbourTriangles(const CHeightMapCollision* map, STriangle triangles[18], f32 x, f32 z);
void HeightMapSample(const CHeightMapCollision* map, SHeightMapSample* sample);
// Cell of an own-frame position, clamped into the grid.
void HeightMapGetCell(const CHeightMapCollision* map, i32* cx, i32* cz, f32 localX, f32 localZ);
// Both triangles of a cell in the own frame, vertex w 1, with planes.
void HeightMapGetCellTriangles(const CHeightMapCollision* map, STriangle triangles[2], i32 cx, i32 cz);
void HeightMapGetCellTriangle(const CHeightMapCollision* map, SHeightMapCellTriangle* record);

// The query machinery behind the queries above.
void HeightMapBuildQuery(const CHeightMapCollision* map, SHeightMapQuery* query, f32 x, f32 z);
f32 HeightMapQueryHeight(const SHeightMapQuery& query);
// Vertex normal within 5% of a cell of a corner, edge normal within 5% of an
// edge, else the face normal.
S_FLOAT_VECTOR4 HeightMapQueryNormal(const SHeightMapQuery& query);

// std::fmod(x, y) for floats, without the library's slow exact loop in the
// common case.
f32 HeightMapRemainder(f32 x, f32 y);

// ---- Shape operations ---------------------------------------------------------------

// Cell size × s.x, heights × s.y, offset x × s.x, offset z × s.z.
void HeightMapScale(CHeightMapCollision* map, const S_FLOAT_VECTOR4& s);
// Copies the map's placement into the shape's seven floats.
void HeightMapRefreshShape(SHeightMapShape* shape);
// Centres the map's extent on p (x, z) and its height range on p.y.
void HeightMapSetCenter(SHeightMapShape* shape, const S_FLOAT_VECTOR4& p);
// w 1.
S_FLOAT_VECTOR4 HeightMapGetCenter(const SHeightMapShape& shape);
void HeightMapGetBounds(SBoundingBox* bounds, const SHeightMapShape& shape);
// The own-frame height at (p.x, p.z) is at least p.y.
bool HeightMapContainsPoint(const SHeightMapShape& shape, const S_FLOAT_VECTOR4& p);

}  // namespace orgl
