#pragma once
// The bodies of stage job kinds 1-3: gathering of stage objects over the
// visible cells (kind 1), culling, detail levels and see-through fading of
// their instances (kind 2), and the draw instances and sorted keys of the
// stage's draw passes (kind 3). The records read here are views over the
// stage's object data; every table comes with its count and every index read
// from a record is checked against its table.
#include "engine/core/maths.h"
#include "game/stage/stage_culling.h"
#include "game/stage/stage_jobs.h"
#include "game/stage/stage_visibility_lists.h"

// ---- records read ----------------------------------------------------------------

// Draw kinds of a placed object.
constexpr u8 kStageDrawKindNever = 0xFF;
constexpr u8 kStageDrawKindNoFade = 0;
constexpr u8 kStageDrawKindOriginAnchored = 15;
constexpr u8 kStageDrawKindForcedFade = 18;

constexpr u32 StagePlacedShownTo(u32 playerBit) { return 1u << (4 + playerBit); }

struct alignas(16) StagePlacedObjectRecord {
  u8 drawKind;
  u8 pad0[3];
  u32 firstInstance;
  u32 instanceCount;
  u32 flags;  // StagePlacedShownTo(p): shown to player bit p
  u8 castsShadows;
  u8 playerMask;
  u8 distanceScale;  // tenths
  u8 pad1;
  f32 fadeStart;
  f32 fadeEnd;
  u8 drawValue[3];
  u8 pad2;
  orgl::S_FLOAT_VECTOR4 centre;
  orgl::S_FLOAT_VECTOR4 halfExtent;
  orgl::S_FLOAT_MATRIX44 world;
  f32 shadowDistance;
};
static_assert(sizeof(StagePlacedObjectRecord) == 144);

constexpr u16 kStageNoModel = 0xFFFF;

// A drawn stage instance (the piece a placed object stands for).
struct alignas(16) StageDrawInstanceRecord {
  u8 detailIndex;
  u8 type;     // 0 or 1; others are skipped
  u16 model;   // kStageNoModel: a point instance
  f32 fadeFactor;
  f32 playerFade[2];
  u16 meshTableIndex;  // into the free-standing objects' mesh table
  u8 drawFlag;
  u8 pad0[13];
  orgl::S_FLOAT_MATRIX44 world;  // row 3 the position
  u8 drawn;
  u8 detailScale;  // tenths
  u8 seeThrough;
  u8 fadeCap;
};
static_assert(sizeof(StageDrawInstanceRecord) == 112);

// A part of a mesh: its type (the material id) and three sort bytes (sort
// byte 3 is 0 or 1), then what the stage mesh draw binds for it.
constexpr u8 kStagePartNeverDrawn = 0x70;
struct StageMeshDrawRecord;
struct StageMeshPart {
  u8 type;
  u8 sort1;
  u8 sort2;
  u8 sort3;
  u32 pad;
  const StageMeshDrawRecord* draw;  // null: nothing to draw
};
static_assert(sizeof(StageMeshPart) == 16);

struct StageMesh {
  u64 word0;
  u8 bytes[3];
  u8 meshByte;
  u32 partCount;
  const StageMeshPart* parts;  // null: the mesh is skipped
  u64 word3;
};
static_assert(sizeof(StageMesh) == 32);

// Box of a model and its meshes of levels 0-2 and the shadow mesh.
struct alignas(16) StageDrawModelRecord {
  f32 centre[4];
  f32 halfExtent[4];
  const StageMesh* mesh[4];
};
static_assert(sizeof(StageDrawModelRecord) == 64);

constexpr u8 kStageDetailFlag = 1u << 0;

struct StageDetailLevelEntry {
  u8 flags;  // kStageDetailFlag, copied to the culled record
  f32 threshold[3];
};
static_assert(sizeof(StageDetailLevelEntry) == 16);

// A free-standing drawable object of the stage's record table.
struct alignas(16) StageFreeObjectRecord {
  u32 inUse;
  u16 owner;
  u16 identifier;  // the stage instance whose model it draws
  u8 variant;
  u8 pad0[3];
  f32 baseFade;
  f32 fadeStart;
  f32 fadeEnd;
  f32 pad1;
  f32 box[4];
  orgl::S_FLOAT_MATRIX44 world;
  u32 alwaysDrawn;
};
static_assert(sizeof(StageFreeObjectRecord) == 128);

// A list a job reads or fills: capacity, count (written by the job), the
// list's own count and the items.
struct StageListDesc {
  u32 capacity;
  u32 count;
  u32* ownCount;
  void* items;
};

template <typename T>
struct StageTable {
  const T* items;
  u32 count;
  const T* Get(u64 i) const { return items != nullptr && i < count ? &items[i] : nullptr; }
};

// ---- kind 1: gathering of stage objects ---------------------------------------------

// Node of the cell, area and global lists; kStageListEnd ends a list.
constexpr u32 kStageListEnd = 0xFFFFFFFF;
struct StageObjectListNode {
  u32 next;
  u16 object;
};

// The object indexes of a stage data set. Ranges: cell c's objects are
// array[offset[c]] up to array[offset[c + 1]] (offsets counts cells + 1).
struct StageObjectIndexes {
  StageTable<u16> cellArray;
  StageTable<u32> cellOffsets;
  StageTable<u16> areaArray;
  StageTable<u32> areaOffsets;
  StageTable<StageObjectListNode> nodes;
  u32 globalHead;
  StageTable<u32> areaHeads;
  StageTable<u32> cellHeads;
};

struct alignas(16) StageGatherInput {
  orgl::S_FLOAT_MATRIX44 viewProjection;
  orgl::S_FLOAT_VECTOR4 eye;
  u8 columnShift;
  u8 areaShift;
  u16 rowCount;
  u8 areaWidth;
  u8 areaHeight;
  u8 areaFilterAndFade;
  u8 playerBit;
  StageTable<u16> areaGrid;
  StageTable<StagePlacedObjectRecord> objects;
  StageListDesc listA;  // StageGatheredObject items
  const u32* rowSpans;  // rowCount spans (RowSpanFirst / RowSpanCount)
  StageObjectIndexes indexes;
  StageCullingPlanes planes;
  f32 distanceScale;
  f32 distanceOffset;
  u32 flowState;
};

constexpr u32 kStageGatherBankSize = 2048;
constexpr u32 kStageVisitedObjects = 16384;

struct alignas(16) StageGatherWork {
  StageGatheredObject bank[2][kStageGatherBankSize];
  u64 visited[kStageVisitedObjects / 64];
  u32 spans[kStageGridMaxRows];
  StageGroupedPlanes grouped;
  const StageGatherInput* input;
  u32 stored;
  u32 flushed;
  u32 accepted;
  u32 currentBank;
  u32 cameraAreaMask;
};

void RunGatherJob(void* input, void* work);
inline constexpr StageJobKind kGatherJobKind{sizeof(StageGatherInput), sizeof(StageGatherWork), RunGatherJob};

// ---- kind 2: culling of stage instances ----------------------------------------------

// A culled instance's flags: seen through (faded), and its detail entry's flag.
constexpr u8 kStageCulledSeeThrough = 1u << 0, kStageCulledDetailFlag = 1u << 1;

constexpr u32 kStageCullInputSeeThroughMode = 0x1;  // see-through fade 1.0 or 0.125
constexpr u32 kStageCullInputSeeThroughMet = 0x2;

struct alignas(16) StageCullInput {
  orgl::S_FLOAT_MATRIX44 viewProjection;
  orgl::S_FLOAT_VECTOR4 eye;
  orgl::S_FLOAT_VECTOR4 target;
  StageListDesc listA;  // StageGatheredObject
  StageListDesc listB;  // StageCulledInstance
  StageTable<StageDrawModelRecord> models[2];
  u8 lowestLevel;
  u8 playerSlot;
  u32 seeThroughOn;
  StageTable<StagePlacedObjectRecord> objects;
  StageTable<StageDrawInstanceRecord> instances;
  StageTable<StageFreeObjectRecord> freeObjects;
  StageTable<StageDetailLevelEntry> detail;
  StageCullingPlanes planes;
  f32 distanceScale;
  f32 distanceOffset;
  u32 flags;
};

constexpr u32 kStageCullBankSize = 32;
constexpr u32 kStageDetailTableCapacity = 256;

struct alignas(16) StageCullWork {
  StageCulledInstance bank[2][kStageCullBankSize];
  StageDetailLevelEntry detail[kStageDetailTableCapacity];
  u32 detailCount;
  StageGroupedPlanes grouped;
  orgl::S_FLOAT_VECTOR4 segmentCentre;
  orgl::S_FLOAT_VECTOR4 segmentHalf;
  StageCullInput* input;
  u32 stored;
  u32 flushed;
  u32 accepted;
  u32 currentBank;
  u32 capacity;
};

void RunCullJob(void* input, void* work);
inline constexpr StageJobKind kCullJobKind{sizeof(StageCullInput), sizeof(StageCullWork), RunCullJob};

// Whether the segment centre m, half vector h (both in the box's frame,
// relative to its centre) meets a box of half extents e; the strict form
// also misses when the segment's end m + h lies inside the box.
[[nodiscard]] bool SegmentMeetsBox(const f32 m[3], const f32 h[3], const f32 e[3], bool strict);

// ---- kind 3: draw items and their sorting ---------------------------------------------

struct alignas(16) StageDrawInstance {
  f32 rows[3][4];  // world matrix rows 0-2 transposed
  f32 colour[4];
  u64 meshWord0;
  u16 instance;  // 0xFFFF for free-standing objects
  u16 owner;     // 0xFFFF for instances
  f32 finalFade;
  u8 drawTag;  // the draw's sky flags: low 4 bits sky mode, bit 4 no fog
  u8 seeThrough;
  u8 twoSided;  // not 0: drawn without culling (the kernels write 0)
  u8 pad0[5];
  u64 meshWord3;
  u8 meshByte;  // the group byte the draw groups items by
};
static_assert(sizeof(StageDrawInstance) == 112);

struct StageSortKey {
  const StageDrawInstance* item;
  const StageMeshPart* part;
  u32 packed;  // part type, sort bytes 1-2, flag, second view, bucket, cascades
  f32 distance;
  u8 drawValue2;
};
static_assert(sizeof(StageSortKey) == 32);

constexpr u32 kStageBucketCount = 10;
constexpr u32 kStageBucketStarts = 11;
constexpr u32 StageKeyBucket(u32 packed) { return (packed >> 24) & 0xF; }
constexpr u32 kStageKeySecondView = 1u << 22;
constexpr u32 kStageKeyPartFlag = 1u << 21;

struct alignas(16) StageDrawInput {
  StageTable<const StageMesh*> modelMeshes;  // mode 1, by model number
  StageTable<StageDrawModelRecord> models[2];
  StageTable<const StageDrawModelRecord*> freeMeshes;
  // The free-standing objects kind 2 read; their draw instances take their
  // own matrices (the instance's when the record is gone).
  StageTable<StageFreeObjectRecord> freeObjects;
  u8 drawTag;
  u8 mode;
  StageListDesc listB;  // StageCulledInstance
  StageTable<StageDrawInstanceRecord> instances;
  StageListDesc listC;  // StageDrawInstance
  StageListDesc listD;  // StageSortKey
  StageSortKey* bucketStart[kStageBucketStarts];
  StageSortKey** setBucketStarts;  // the draw-list set's eleven; may be null
};

struct StageDrawWork {
  u32 unused;
};

void RunDrawItemJob(void* input, void* work);
inline constexpr StageJobKind kDrawItemJobKind{sizeof(StageDrawInput), sizeof(StageDrawWork), RunDrawItemJob};

// Strict weak order of the keys (bucket first, then per bucket).
[[nodiscard]] bool StageKeyLess(const StageSortKey& a, const StageSortKey& b);
