#pragma once
// Per-player culling data of the stage: the culling plane sets, the visible
// cell span of every stage-grid row (the kind-0 job), the player's culling
// result and the masked box-against-planes test of instance culling.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/shader/scene_environment.h"
#include "game/stage/stage_jobs.h"

// Plane sets: bit 0 the main view, bits 1-4 the shadow casters of cascades
// 0-3, bit 5 the shadow casters of the second view.
constexpr u32 kCullSetMain = 0x01;
constexpr u32 kCullSetCascades = 0x1E;
constexpr u32 kCullSetSecondView = 0x20;
constexpr u32 kStageCullingPlaneCapacity = 44;
constexpr u32 kStagePlaneGroupCount = (kStageCullingPlaneCapacity + 3) / 4;

// A point p is inside a plane (a, b, c, d) when a x + b y + c z + d >= 0; it
// belongs to set k when it is inside every plane whose mask has bit k.
struct alignas(16) StageCullingPlanes {
  orgl::S_FLOAT_VECTOR4 plane[kStageCullingPlaneCapacity];
  u32 setMask[kStageCullingPlaneCapacity];
  u32 cascadeCount;
  u32 secondViewPresent;
  u32 planeCount;
};
static_assert(sizeof(StageCullingPlanes) == 896);

// The planes four at a time: x of four planes, then y, z and d; the last
// group padded with zero planes.
struct alignas(16) StageGroupedPlanes {
  const StageCullingPlanes* planes;
  f32 group[kStagePlaneGroupCount][4][4];
};
void GroupPlanes(const StageCullingPlanes& planes, StageGroupedPlanes* out);

// The light a slot's cascades are built for. With no cascades only the count
// is taken; the rest keeps its previous values.
struct StageLightRequest {
  orgl::S_FLOAT_VECTOR4 direction;  // the way the light travels
  f32 splitDistance[4];             // far clip w of cascades 0-3
  u32 cascadeCount;                 // 0 or 4
  f32 doubledFieldOfView;
};

// The slot's plane sets: the main view (set 0, its far plane only there), the
// shadow casters of each cascade (sets 1-4: the view's planes facing away
// from the light, the cascade's depth slice and the silhouette planes along
// the light) and of the second view (set 5) when secondView is given.
// Appending stops at the set's 44 places: a dropped silhouette plane only
// widens a caster volume.
void BuildCullingPlanes(const orgl::S_FLOAT_MATRIX44& viewProjection, const StageLightRequest& light,
                        const orgl::S_FLOAT_MATRIX44* secondView, StageCullingPlanes* out);

// ---- visible cell spans (job kind 0) ------------------------------------------

constexpr u32 kStageGridMaxRows = 256;
constexpr f32 kStageCellSize = 500.0f;

// Row span: low u16 number of cells, high u16 first column (0 when empty).
constexpr u32 RowSpanCount(u32 span) { return span & 0xFFFFu; }
constexpr u32 RowSpanFirst(u32 span) { return span >> 16; }

struct StageCellSpanInput {
  StageCullingPlanes planes;
  u16 columnCount;
  u16 rowCount;
  f32 cellSize;
  f32 lowerHeight;
  f32 upperHeight;
  u32* output;  // rowCount words
};

struct StageCellSpanWork {
  u32 spans[kStageGridMaxRows];
};

// In the event scene a frame whose rows are all empty still gathers: the
// first row then gets one cell at column 0.
void KeepOneVisibleCell(u32* spans, u32 rowCount);

// The kind-0 body: one span per row into input->output; nothing for 0 rows.
void RunCellSpanJob(void* input, void* work);
inline constexpr StageJobKind kCellSpanJobKind{sizeof(StageCellSpanInput), sizeof(StageCellSpanWork), RunCellSpanJob};

// ---- player culling result ------------------------------------------------------

// A camera-space box carried into the world by *matrix.
struct StageLocalBox {
  orgl::S_FLOAT_VECTOR4 min;
  orgl::S_FLOAT_VECTOR4 max;
  const orgl::S_FLOAT_MATRIX44* matrix;
};

// Rows 0-2 the half axes, row 3 the centre (w = 1).
struct alignas(16) StageOrientedBox {
  orgl::S_FLOAT_VECTOR4 row[4];
};

// The oriented box of a local box: with h = (max - min) / 2, rows 0-2 are
// h.x, h.y and h.z times the matrix's rows 0-2 (all four components), row 3
// the point min + h carried through the matrix (w = 1). Without a matrix the
// axis-aligned half extents and the centre.
void MakeOrientedBoxRecord(StageOrientedBox* out, const StageLocalBox& box);

// A caller's visitor of the focus box: the callback it carries gets
// (visitor, box, word).
struct StageBoxVisitor {
  u32 (*visitBox)(StageBoxVisitor* visitor, const StageOrientedBox* box, u32 word);
};

class CStageCullingResult {
 public:
  // Null when the object or its row-span buffer cannot be had, or when the
  // grid has more rows than the cell-span job can hold.
  [[nodiscard]] static CStageCullingResult* Create(void* scene, u32 rowCount, orgl::IMemoryAllocator* allocator);
  [[nodiscard]] bool AllocateRowSpans(void* scene, u32 rowCount);
  void Destroy();

  // The player's camera of the frame: its view-projection, and the inverse
  // of its view (camera to world; row 3 the eye).
  void TakeView(const orgl::S_CAMERA& view);

  u32 VisitFocusBox(StageBoxVisitor* visitor, u32 word) const { return visitor->visitBox(visitor, &focusBox, word); }

  u32* GetRowSpans() const { return m_rowSpans; }
  u32 GetRowCount() const { return m_rowCount; }
  // Bytes of the row-span buffer: 4 per row in whole 16-byte blocks.
  static constexpr u64 RowSpanBytes(u32 rowCount) { return (u64{rowCount} * 4 + 15) & ~u64{15}; }

  orgl::S_FLOAT_MATRIX44 viewProjection{};
  orgl::S_FLOAT_MATRIX44 camera{};
  StageLocalBox nearBox;
  StageLocalBox farBox;
  StageOrientedBox focusBox{};

 private:
  CStageCullingResult();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  void* m_scene = nullptr;
  u32* m_rowSpans = nullptr;
  u32 m_rowCount = 0;
};

// What the cell-span job needs of the stage.
struct StageGridDesc {
  u16 columnCount;
  u16 rowCount;
  f32 lowerHeight;
  f32 upperHeight;
};

// Takes a kind-0 record into the holder, fills it from the plane set, the
// grid and the culling result's buffer, and posts it. False when no record
// was free (the holder is left empty, so the step counts as finished).
[[nodiscard]] bool StartCellSpanJob(StageJobHolder* holder, CStageJobManager* manager, const StageCullingPlanes& planes,
                                    const StageGridDesc& grid, CStageCullingResult* result,
                                    IStageJobListener* listener);

// The sets of `mask` a box (half extents e along the rows of B, centre B
// row 3) may lie in: each plane the box lies wholly outside takes its sets
// away. Cascade sets go when there are no cascades, set 5 without a second
// view.
[[nodiscard]] u32 TestBoxAgainstPlanesMasked(const StageGroupedPlanes& grouped, u32 mask,
                                             const orgl::S_FLOAT_MATRIX44& box, const orgl::S_FLOAT_VECTOR4& halfExtents);
