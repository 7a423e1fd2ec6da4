#pragma once
// A river: a band of animated water along a natural cubic spline through
// control points (x, y, z, full width in w). Every segment draws one copy of
// the river's FFT tile grid, bent onto the spline by the vertex shader with
// a per-segment record; each segment picks its level of detail from its
// depth along the view, its far edge matched to the next segment's level.
#include "engine/collision/primitives.h"
#include "engine/environment/choppy_water_tile.h"
#include "engine/environment/ocean.h"

namespace orgl {

class CDX11VertexStream;
class CDX11IndexStream;
class CDX11VertexDeclaration;

struct S_RIVER_VERTEX_STREAM {
  u32 offset;
  CDX11VertexStream* stream;
};
struct S_RIVER_INDEX_STREAM {
  u32 offset;
  CDX11IndexStream* stream;
};

// The river's stream factory; a caller may place the streams in its own
// pools. Each operation fills the record with one reference.
class ICreateRiverCallback {
 public:
  virtual ~ICreateRiverCallback() = default;
  [[nodiscard]] virtual bool CreateDynamicVertexStream(S_RIVER_VERTEX_STREAM* out, const void* data, u32 bytes,
                                                       CDX11GraphicsDevice* device);
  [[nodiscard]] virtual bool CreateUVStream(S_RIVER_VERTEX_STREAM* out, const void* data, u32 bytes,
                                            CDX11GraphicsDevice* device);
  // format: 1 16-bit, 2 32-bit.
  [[nodiscard]] virtual bool CreateIndexStream(S_RIVER_INDEX_STREAM* out, const void* data, u32 bytes, u32 format,
                                               CDX11GraphicsDevice* device);
  // Only the tile's compute mode would use it; this system has none.
  [[nodiscard]] virtual bool CreateStreamOutVertexStream(S_RIVER_VERTEX_STREAM* out, const void* data, u32 bytes,
                                                         CDX11GraphicsDevice* device);
};

// The default factory: plain device streams.
class CCreateRiverCallback final : public ICreateRiverCallback {};

// 24-byte river vertex: the tile's grid vertex, then u along and v across.
struct S_RIVER_VERTEX {
  S_WATER_GRID_VERTEX grid;
  f32 u, v;
};
static_assert(sizeof(S_RIVER_VERTEX) == 24);

// 88-byte per-segment record of the instance stream.
struct S_RIVER_SEGMENT_RECORD {
  f32 start[3];
  f32 gravity[3];  // (0, -9.8, 0)
  f32 d[3], c[3], b[3], a[3];
  f32 one;
  f32 startWidth, endWidth;
  f32 index;
};
static_assert(sizeof(S_RIVER_SEGMENT_RECORD) == 88);

// Where a world point lies on the river.
struct S_RIVER_COORDINATES {
  u32 segment;
  f32 t;  // along the segment, 0-1
  f32 y;  // the spline's height there
  f32 s;  // across, -1 to 1 between the banks
};

class CRiver final : public COcean {
 public:
  // Null allocator: the engine's. Null when memory, a stream, the
  // declaration, the index stream or the tile cannot be made, when there
  // are no points, or when the sizes are outside the tile's design.
  [[nodiscard]] static CRiver* CreateRiver(CDX11GraphicsDevice* device, IMemoryAllocator* allocator, u32 nx, u32 nz,
                                           f32 sizeX, f32 sizeZ, f32 cycleTime, u32 levels, f32 distance, u32 ringSize,
                                           const S_PD_OCEAN_INIT_PARAMS& params, const S_FLOAT_VECTOR4* points,
                                           u32 pointCount, IMemoryAllocator* scratchAllocator,
                                           ICreateRiverCallback* callback);

  void Destroy() override;

  // Turns the per-vertex texture coordinate stream on or off; 0 when the
  // declaration or the stream cannot be made.
  [[nodiscard]] char EnableVertexUV(char enable, IMemoryAllocator* allocator, ICreateRiverCallback* callback);
  // Immediate changes reach the tile in the next Update, never under a
  // running job; the others blend in over the transition time.
  void SetWaveParameters(const S_FLOAT_VECTOR4* wind, f32 waveHeight, f32 choppy, f32 smallWaveLength, f32 gravity,
                         bool immediate);
  void SetTransitionTime(f32 seconds) { m_transitionTime = seconds; }
  void SetSurfaceTexture(CResource* list, i32 index, f32 sizeX, f32 sizeZ);

  bool Update(f32 seconds) override;
  bool Draw(CShader* shader, const S_CAMERA* camera) override;
  f32 GetHeight(S_FLOAT_VECTOR4* point) override;
  f32 GetHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) override;
  bool GetSurfaceHeight(S_FLOAT_VECTOR4* point) override;
  bool GetSurfaceHeightAndNormal(S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) override;
  f32 GetMaxWaveAmplitude() override;

  [[nodiscard]] bool FindRiverCoordinates(const S_FLOAT_VECTOR4& point, S_RIVER_COORDINATES* out) const;

  // Segment i of the spline (0 <= i < point count - 1).
  S_FLOAT_VECTOR4 Evaluate(u32 segment, f32 t) const;
  S_FLOAT_VECTOR4 Tangent(u32 segment, f32 t) const;
  f32 Width(u32 segment, f32 t) const;
  const SBoundingBox& GetSegmentBox(u32 segment) const { return m_boxes[segment]; }
  const f32* CoefficientsD(u32 segment) const { return m_d + 3 * segment; }
  const f32* CoefficientsC(u32 segment) const { return m_c + 3 * segment; }
  const f32* CoefficientsB(u32 segment) const { return m_b + 3 * segment; }
  u32 GetPointCount() const { return m_pointCount; }
  u32 GetCapacity() const { return m_capacity; }
  u32 GetLevelCount() const { return m_levelCount; }
  f32 GetThreshold(u32 level) const { return m_thresholds[level]; }
  // The level of detail for a depth along the view.
  u32 LevelForDepth(f32 depth) const;
  // The index list a segment at `own` level with its far neighbour at
  // `next` draws.
  const S_WATER_INDEX_RANGE* ListFor(u32 own, u32 next) const;
  // Picks each segment's list for the camera (null: outside the frustum)
  // and fills the records of the visible ones; returns how many are.
  u32 ChooseSegmentLists(const S_CAMERA& camera, S_RIVER_SEGMENT_RECORD* records);
  // Fills the record of segment i.
  void WriteSegmentRecord(u32 segment, S_RIVER_SEGMENT_RECORD* out) const;
  CDX11ChoppyWaterTile* GetTile() const { return m_tile; }
  const S_FLOAT_VECTOR4& GetTileWind() const;
  CDX11VertexStream* GetRingStream(u32 slot) const { return m_ringStreams[slot].stream; }
  u32 GetRingSlot() const { return m_ringSlot; }
  bool HasVertexUV() const { return m_uvStream.stream != nullptr; }
  CDX11IndexStream* GetIndexStream() const { return m_indexStream.stream; }
  CDX11VertexDeclaration* GetDeclaration() const { return m_declaration; }
  // Segments whose list the last Draw chose (null: not drawn).
  const S_WATER_INDEX_RANGE* GetSegmentList(u32 segment) const { return m_segmentLists[segment]; }

  // Shading and scrolling state the river shader reads.
  u32 m_resolutionX = 0, m_resolutionZ = 0;
  f32 m_tileSizeX = 0.0f, m_tileSizeZ = 0.0f;
  f32 m_cycleTime = 1.0f;
  f32 m_riverScale = 3.4028235e38f;
  f32 m_surfaceSizeX = 0.0f, m_surfaceSizeZ = 0.0f;
  u8 m_surfaceNormalMap = 0;
  S_FLOAT_VECTOR4 m_surfaceScroll = {0, 0, 0, 0};
  S_FLOAT_VECTOR4 m_normalMapScroll = {0, 0, 0, 0};
  f32 m_surfaceOffsetX = 0.0f, m_surfaceOffsetZ = 0.0f;
  f32 m_normalMapOffsetX = 0.0f, m_normalMapOffsetZ = 0.0f;
  u8 m_scrollFollowsWind = 0;
  u8 m_angleFollowsWind = 0;
  S_FLOAT_VECTOR4 m_referenceDirection = {0, 0, 1, 0};
  S_FLOAT_VECTOR4 m_surfaceColorScale = {1, 1, 1, 1};
  f32 m_waveParameter = 1.0f;
  CResource* GetSurfaceList() const { return m_surfaceList; }
  i32 GetSurfaceIndex() const { return m_surfaceIndex; }

 private:
  CRiver() = default;
  ~CRiver() override;

  [[nodiscard]] bool Initialise(u32 nx, u32 nz, f32 sizeX, f32 sizeZ, f32 cycleTime, u32 levels, f32 distance,
                                const S_PD_OCEAN_INIT_PARAMS& params, const S_FLOAT_VECTOR4* points, u32 pointCount,
                                IMemoryAllocator* scratchAllocator, ICreateRiverCallback* callback);
  [[nodiscard]] bool SetPoints(const S_FLOAT_VECTOR4* points, u32 pointCount);
  void ComputeSpline();
  void ComputeBoxes();
  [[nodiscard]] CDX11VertexDeclaration* MakeDeclaration(bool withUV) const;
  void Fetch();
  void DrawSegments(CShader* shader, const S_CAMERA& camera);
  void ApplyPendingChanges();
  void Transitions(f32 dt);
  f32 TileHeight(const S_RIVER_COORDINATES& rc, S_FLOAT_VECTOR4* normal, bool surface) const;

  u32 m_ringSize = 0, m_ringSlot = 0;
  CDX11VertexDeclaration* m_declaration = nullptr;
  S_RIVER_VERTEX_STREAM* m_ringStreams = nullptr;
  S_RIVER_INDEX_STREAM m_indexStream = {0, nullptr};
  // Targets of the timed changes and the change still to go.
  S_FLOAT_VECTOR4 m_windTarget = {0, 0, 0, 0};
  f32 m_windTargetLength = 0.0f, m_windLengthChange = 0.0f, m_windAngleChange = 0.0f;
  f32 m_choppyTarget = 0.0f, m_choppyChange = 0.0f;
  f32 m_gravityTarget = 980.0f, m_gravityChange = 0.0f;
  f32 m_smallWaveTarget = 0.0f, m_smallWaveChange = 0.0f;
  f32 m_waveHeightTarget = 0.0f, m_waveHeightChange = 0.0f;
  f32 m_transitionTime = 1.0f;
  // Immediate changes waiting for the next Update.
  enum : u8 { kPendingWind = 1, kPendingHeight = 2, kPendingChoppy = 4, kPendingSmall = 8, kPendingGravity = 16 };
  u8 m_pending = 0;
  S_RIVER_VERTEX_STREAM m_uvStream = {0, nullptr};
  CResource* m_surfaceList = nullptr;
  i32 m_surfaceIndex = -1;
  CDX11ChoppyWaterTile* m_tile = nullptr;
  S_FLOAT_VECTOR4 m_boundsMax = {0, 0, 0, 0}, m_boundsMin = {0, 0, 0, 0};
  u32 m_levelCount = 0;
  f32* m_thresholds = nullptr;
  u32 m_levelDifference = 0;
  u32 m_capacity = 0, m_instanceSlot = 0;
  S_RIVER_VERTEX_STREAM* m_instanceStreams = nullptr;
  const S_WATER_INDEX_RANGE** m_segmentLists = nullptr;
  u64* m_fences = nullptr;
  u32 m_pointCount = 0;
  void* m_splineBlock = nullptr;
  f32 *m_d = nullptr, *m_c = nullptr, *m_b = nullptr, *m_a = nullptr;
  S_FLOAT_VECTOR4* m_points = nullptr;
  SBoundingBox* m_boxes = nullptr;
};

// The engine's depth-buffer mode word handed to the frustum and depth
// calculations.
constexpr u32 kDefaultDepthBufferMode = 2;
inline u32 GetDepthBufferMode() { return kDefaultDepthBufferMode; }

}  // namespace orgl
