#pragma once
// Model draw lists: visible models hand their mesh groups to a list while
// it is open; End sorts them once by shader slot (counting sort) and view
// depth (buckets), batches instanced groups and builds the entries that the
// list kinds draw when a scene pass calls them back. All per-frame memory
// comes from the user's word stack and the list's one preallocated block.
//
// Calling order: AllocateBuffers once; per frame PushFrame on the word
// stack, Begin, AddMeshToDrawList any number of times, End, PopFrame; then
// the passes draw the entries until the next Begin.
#include "engine/core/memory.h"
#include "engine/scene/model_data.h"
#include "engine/scene/model_object.h"
#include "engine/scene/scene.h"

// A stack of 32-bit words from which a frame's pending records and instance
// counters are taken. The word at the top holds the words taken in the
// current frame.
class CDrawWordStack {
 public:
  static constexpr u32 kNoFrame = 0xFFFFFFFFu;
  static constexpr u32 kFrameWords = 3;

  // The caller owns `words` (8-byte aligned, `capacity` words) for the stack's life.
  void Init(u32* words, u32 capacity);
  // The frame's address, or kNoFrame when fewer than three words are free.
  [[nodiscard]] u32 PushFrame();
  // Frees everything taken since the push.
  void PopFrame(u32 frame);
  // n words aligned to 8 bytes (one padding word may be taken), or null
  // when they do not fit: the stack is then unchanged.
  [[nodiscard]] u32* Take(u32 n);

  u32 Top() const { return m_top; }
  u32 Used() const { return m_used; }
  u32 Capacity() const { return m_capacity; }
  u32 FrameCount() const { return m_words ? m_words[m_top] : 0; }

 private:
  u32* m_words = nullptr;
  u32 m_top = 0;
  u32 m_used = 0;
  u32 m_capacity = 0;
};

class CModelDrawList;
struct SDrawMesh;
struct SDrawPending;

// A group's instance batching state for one list (34 words of the stack).
struct SInstanceCounter {
  static constexpr u16 kUnassigned = 0xFFFF;
  static constexpr u32 kSlots = 16;  // batch class x 8 + group index
  u16 counts[kSlots];
  u16 starts[kSlots];
  u16 running[kSlots];
  u16 total;
  SInstanceCounter* next;  // the instance source's chain
  const CModelDrawList* list;
};
inline constexpr u32 kInstanceCounterWords = 34;
static_assert(sizeof(SInstanceCounter) <= kInstanceCounterWords * 4);

// Answers whether the record closes a batch.
using AddInstanceCallback = bool (*)(const SDrawMesh* mesh, const SDrawPending* record, void* user);

// The instance source of an instanced mesh.
struct SInstanceSource {
  u16 runningTotal = 0;  // instances given ranges so far this frame
  SInstanceCounter* counters = nullptr;
  u16 fixedCount = 0;  // instances drawn by a record without counter
  AddInstanceCallback addInstance = nullptr;
  void* user = nullptr;
};

// Gives a counter's sixteen counts consecutive start indices from the
// source's running total, which moves past them.
void AssignInstanceRanges(SInstanceSource* source, SInstanceCounter* counter);
void UnlinkInstanceCounter(SInstanceSource* source, SInstanceCounter* counter);

// What a list reads of a drawable mesh group of a model object. The
// group's meshes are its parts: the first meshCountA opaque, the next
// meshCountB translucent; a part's resourceSlot is its shader slot.
struct SDrawMesh {
  const orgl::S_MODEL_MESH_GROUP* group = nullptr;
  u32 groupCount = 0;  // matrices of the group
  u8 groupIndex = 0;   // 0-7
  u8 skinningMode = 0;
  u8 historyMode = 0;
  u8 historyFlags = 0;
  u8 sixRows = 0;
  u64 meshData[4] = {};  // primary, secondary bone matrices, skin buffer, texture override
  const void* attachMatrix = nullptr;
  SInstanceSource* instanceSource = nullptr;
  // What the part drawer reads of the mesh object. The model object gives
  // the primary model data (its parent's is the secondary), the vertex and
  // index streams, the instance streams and the transform-block source
  // (texture context and base texture).
  const orgl::S_MODEL_OBJECT* model = nullptr;
  // The mesh's own material tables (kind-1 parts' parameter vectors); null: the model data's.
  const orgl::CModelData* materialSet = nullptr;
  orgl::CSceneContext* lightSet = nullptr;  // null: the scene's default light set
  u32 flagWord = 0;  // bit 0 colour controlled (and material ids as slots), bits 3-7 stencil value
  u8 materialIndex = 0;
  u8 tintIndex = 0;  // 1-17 a palette tint, 0 none
  u8 colourControllerIndex = 0;
  u8 controllerKey = 0;  // compared with the colour-controller cache only
  f32 tintScale = 1.0f;
  // Matrices behind meshData[0] and [1]; palette bone indices are checked against them.
  u32 boneCounts[2] = {};
};

enum : u16 { kSplitByCounts = 0, kSplitAllTranslucent = 1, kSplitAllOpaque = 2 };

// A drawn mesh's draw flags (SDrawPending::drawFlags, SDrawInstance::drawFlags).
constexpr u16 kDrawSampleModeMask = 0xF;  // the sample mode
constexpr u16 kDrawNoFog = 1u << 4;
constexpr u16 kDrawNoCullPass0 = 1u << 5;  // no culling in pass kind 0
constexpr u16 kDrawNoCullPass1 = 1u << 6;  // no culling in pass kind 1

struct SDrawInstance;

struct SDrawPending {
  u32 groupCount;
  u8 rowsPerMatrix;
  u8 meshFlags[3];
  u8 batchClass;
  u8 groupIndex;
  u16 splitMode;
  f32 depth;
  u16 drawFlags;
  i16 slotOffset;
  const f32* colour;
  SInstanceCounter* instanceCounter;
  const void* attachMatrix;
  u64 meshData[4];
  const SDrawMesh* mesh;
  SDrawPending* next;
};
inline constexpr u32 kDrawPendingWords = 24;
static_assert(sizeof(SDrawPending) == kDrawPendingWords * 4);

struct SDrawInstance {
  u64 meshData[4];
  const f32* colour;
  u16 drawFlags;
  i16 slotOffset;
  u16 instanceCount;  // drawn by opaque passes
  u16 instanceStart;
  u16 drawnCount;  // drawn by translucent passes
  u16 instanceIndex;
  u8 rowsPerMatrix;
  u8 meshFlags[3];
  u32 groupCount;
  const SDrawMesh* mesh;
};
static_assert(sizeof(SDrawInstance) == 72);

struct SDrawEntry {
  const orgl::S_MODEL_MESH* part;
  const SDrawInstance* instance;  // null: skipped when drawn
};
static_assert(sizeof(SDrawEntry) == 16);

// The base of every list kind; the kinds draw the entries in Draw.
class CModelDrawList : public orgl::ISceneCoordinator {
 public:
  static constexpr u32 kSlots = 256;

  CModelDrawList() = default;
  CModelDrawList(const CModelDrawList&) = delete;
  CModelDrawList& operator=(const CModelDrawList&) = delete;
  ~CModelDrawList() override;

  // One zero-filled block of 8 x buckets + 16 x entries + 72 x instances
  // bytes (tag 7); a null allocator is the system object's. Needs at least
  // two buckets.
  [[nodiscard]] bool AllocateBuffers(orgl::IMemoryAllocator* allocator, u32 buckets, u32 entries, u32 instances);
  void ReleaseBuffers();
  // False when already open or without buffer.
  [[nodiscard]] bool Begin(CDrawWordStack* stack);
  void End(bool translucentByDepthOnly, bool sortWithinBucket, bool singleInstanceTranslucent);

  bool IsOpen() const { return m_state >= 0; }
  u32 BucketCount() const { return m_bucketCount; }
  u32 OpaqueTotal() const { return m_opaqueTotal; }
  u32 TranslucentTotal() const { return m_translucentTotal; }
  u32 OpaqueCount(u32 slot) const { return m_opaqueCount[slot]; }
  u32 TranslucentCount(u32 slot) const { return m_translucentCount[slot]; }
  u32 PendingCount() const { return m_pendingCount; }
  u32 InstanceCount() const { return m_instanceCount; }
  u32 EntryCapacity() const { return m_entryCapacity; }
  u32 InstanceCapacity() const { return m_instanceCapacity; }
  const SDrawEntry* Entries() const { return m_entries; }
  const SDrawInstance* Instances() const { return m_instances; }
  // Records dropped for want of entries, instance records or stack words.
  u32 DroppedCount() const { return m_dropped; }

  // The draw ranges; the owner may change them between End and drawing.
  u32 opaqueFirst = 0, opaqueMax = 0;
  u32 translucentFirst = 0, translucentMax = 0;

 private:
  friend bool AddMeshToDrawList(CModelDrawList* list, const SDrawMesh* mesh, f32 depth, u16 splitMode,
                                u8 batchClass, u16 drawFlags, i16 slotOffset, const f32* colour);
  SDrawPending** Buckets() const { return static_cast<SDrawPending**>(m_buffer); }
  void Bucket(bool sortWithinBucket);
  void Place(SDrawPending* record, bool translucentByDepthOnly, bool singleInstanceTranslucent, u32* opaqueCursor,
             u32* translucentCursor);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  void* m_buffer = nullptr;
  u32 m_bucketCount = 0;
  i32 m_state = -1;
  u32 m_opaqueCount[kSlots] = {};
  u32 m_translucentCount[kSlots] = {};
  u32 m_opaqueTotal = 0;
  u32 m_translucentTotal = 0;
  u32 m_entryCapacity = 0;
  SDrawEntry* m_entries = nullptr;
  SDrawInstance* m_instances = nullptr;
  u32 m_instanceCount = 0;
  u32 m_instanceCapacity = 0;
  f32 m_bucketScale = 0;
  CDrawWordStack* m_stack = nullptr;
  SDrawPending* m_pending = nullptr;
  f32 m_depthMax = 0;
  f32 m_depthMin = 0;
  u32 m_pendingCount = 0;
  u32 m_dropped = 0;
};

// Adds a mesh group at a view depth to an open list. False (and counted as
// dropped) when the list is closed, the stack has no room or the parts
// would not fit the entries.
bool AddMeshToDrawList(CModelDrawList* list, const SDrawMesh* mesh, f32 depth, u16 splitMode, u8 batchClass,
                       u16 drawFlags, i16 slotOffset, const f32* colour);
