#pragma once
// The battle renderer's clustered lists: the frame's lights and its decal
// boxes, each in a small ring of CPU-written GPU buffers. A producer locks
// the next free slot (BeginWrite), writes its items and publishes it
// (EndWrite); the pass list takes the next ready slot (Acquire), builds it
// (the slice table for the camera, the engine's culling compute shader,
// the slot installed as the engine's current cluster resources) and frees
// it (Release). All calls come from the main thread.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/render/scene_view.h"
#include "platform/types.h"

namespace orgl {
class CDX11Buffer;
class CDX11GraphicsDevice;
class CClusterLightCullingShader;
class CDX11SynergisticGraphicsContext;
class CShader;
struct S_CLUSTER_DECAL;
}  // namespace orgl

struct SClusterLightListSettings {
  u32 tileSize;             // pixels
  u32 slices;               // depth slices
  f32 sliceNear;            // slice near limit
  f32 sliceFar;             // slice far limit
  f32 nearOffset;
  u32 ringSize;
  u32 maxLights;            // per slot
  u32 secondCapacity;       // second group; 0 skips it
  u32 entriesPerCluster;
  u32 extraCapacity;        // extra cluster-index entries
  u32 attributeFormat;
  u32 secondAttributeFormat;
  u32 indexFormat;          // 32: 2-byte indices, 24: 4-byte
  u32 perClusterLayout;
  u32 attributeExtra;
  u32 secondAttributeExtra;
  u32 extraBuffer;
  u32 secondExtraBuffer;
};
static_assert(sizeof(SClusterLightListSettings) == 18 * 4);

struct SClusterDecalListSettings {
  u32 tileSize;
  u32 slices;
  f32 sliceNear;
  f32 sliceFar;
  f32 nearOffset;
  u32 ringSize;
  u32 maxDecals;
  u32 extraCapacity;
  u32 entriesPerCluster;
  u32 keptWord0;            // stored, not read
  u32 indexFormat;          // 32 or 24; the buffer is 2-byte either way
  u32 keptWord1;            // stored, not read
  u32 threeEntryHeader;     // 1: three header entries per cluster, 0: two
};
static_assert(sizeof(SClusterDecalListSettings) == 13 * 4);

// The render set-up's values.
extern const SClusterLightListSettings kDefaultLightListSettings;
extern const SClusterDecalListSettings kDefaultDecalListSettings;

// The light item is the scene view's local-light record (64 bytes:
// position entry, parameter entry, weight, attribute bytes 52 and 53,
// extra entry).
using SClusterLightItem = SLocalLight;

// Bytes per light of an attribute buffer from its format and extra flag.
u32 ClusterAttributeSize(u32 format, u32 extraFlag);
// Tiles across, down and the slices; false when a tile size or slice count
// is 0.
[[nodiscard]] bool ClusterGrid(u32 width, u32 height, u32 tileSize, u32 slices, u32* x, u32* y, u32* z);
// slices + 1 depths: view near, then near..far geometrically, with near =
// max(near limit, view near + offset), far = min(view far, far limit) and
// far raised to near when it would fall below it. Returns (near, far).
void ComputeSliceTable(f32* table, u32 slices, f32 viewNear, f32 viewFar, f32 nearLimit, f32 farLimit, f32 offset,
                       f32* nearOut, f32* farOut);

// The effect runtime's light writer: appends into the buffers from `start`
// and returns how many it wrote.
using ClusterLightWriter = u32 (*)(void* context, const void* source, orgl::CDX11Buffer* positions,
                                   orgl::CDX11Buffer* parameters, orgl::CDX11Buffer* attributes, u32 kind, u32 start,
                                   orgl::CDX11Buffer* extra);

// What both lists share: the cluster grid of the screen, the slice table,
// and the ring's counters (free, ready, the slot being written and the one
// in use).
class CClusterRing {
 public:
  static constexpr u32 kNoSlot = 0xFFFFFFFFu;

  // Takes the next ready slot as the current one.
  [[nodiscard]] bool Acquire();
  // Frees the oldest slot taken; pairs with an Acquire.
  void Release();

  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  u32 GetClusterCount() const { return m_clusters; }
  const f32* GetSliceTable() const { return m_sliceTable; }
  u32 GetCurrentSlot() const { return m_current; }
  u32 GetWriteSlot() const { return m_write; }
  u32 GetReadyCount() const { return m_ready; }
  u32 GetFreeCount() const { return m_free; }
  bool IsLocked() const { return m_locked != 0; }

 protected:
  CClusterRing() = default;
  ~CClusterRing() = default;
  // The grid and the slice table; false for a tile size or slice count of
  // 0, a ring of 0 slots, more than 2^32 clusters or a failed allocation.
  [[nodiscard]] bool CreateGrid(u32 tileSize, u32 slices, u32 ringSize);
  // A list of `List` on `allocator` with its buffers made, reset; null on
  // any failure, with what was made released through `destroy`.
  template <class List, class Settings>
  static List* Construct(orgl::IMemoryAllocator* allocator, u32 width, u32 height, const Settings& settings,
                         void (*destroy)(List*));
  void FreeGrid();
  // Every slot free, none ready or in use, nothing open.
  void ResetRing();
  // The slot the next BeginWrite opens.
  u32 NextWriteSlot() const { return m_write == kNoSlot ? 0 : (m_write + 1) % m_ringSize; }
  void OpenWrite(u32 slot);
  void PublishWrite();
  // The slice table for the camera; returns the depth range it spans.
  void BuildSliceTable(u32 slices, f32 viewNear, f32 viewFar, f32 nearLimit, f32 farLimit, f32 offset, f32* nearOut,
                       f32* farOut);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_width = 0, m_height = 0;
  u32 m_clusters = 0;
  u32 m_ringSize = 0;
  f32* m_sliceTable = nullptr;
  u32 m_sliceTableLength = 0;
  u32 m_locked = 0;
  u32 m_ready = 0;
  u32 m_free = 0;
  u32 m_current = kNoSlot;
  u32 m_write = kNoSlot;
};

class CClusterLightList final : public CClusterRing, public ILocalLightSink {
 public:
  struct SSlot {
    orgl::CDX11Buffer* positions;
    orgl::CDX11Buffer* parameters;
    orgl::CDX11Buffer* attributes;
    orgl::CDX11Buffer* extra;
  };

  void Reset();
  [[nodiscard]] bool BeginWrite();
  void EndWrite();
  u32 AddLights(const SClusterLightItem* items, u32 n);
  u32 SetViewLights(const SClusterLightItem* items, u32 n) override;
  u32 AddExternalLights(ClusterLightWriter writer, void* context, const void* source, u32 kind);
  // Runs the light culler over the current slot and installs the slot;
  // without a current slot only clears the engine's light resources.
  void Build(orgl::CShader* culler, orgl::CDX11SynergisticGraphicsContext* context, f32 viewNear, f32 viewFar,
             u32 flag);
  // What Build hands the culler for the current slot before running it:
  // the buffers, the counts (marked only when changed), the screen (marked
  // every time), the slice table and option 32.
  void PrepareCuller(orgl::CClusterLightCullingShader* culler, u32 flag);

  const SClusterLightListSettings& GetSettings() const { return m_settings; }
  u32 GetAttributeSize() const { return m_attributeSize; }
  orgl::CDX11Buffer* GetIndexBuffer() const { return m_indices; }
  const SSlot& GetSlot(u32 i) const { return m_slots[i]; }
  const SSlot& GetSecondSlot(u32 i) const { return m_second[i]; }
  u32 GetLightCount(u32 slot) const { return m_counts[slot].lights; }
  u32 GetViewGroupCount(u32 slot) const { return m_counts[slot].viewCount; }

 private:
  friend CClusterLightList* CreateClusterLightList(orgl::IMemoryAllocator*, u32, u32, const SClusterLightListSettings&);
  friend void DestroyClusterLightList(CClusterLightList*);
  friend class CClusterRing;
  struct SCounts {
    u32 lights, second, viewStart, viewCount;
  };
  CClusterLightList() = default;
  ~CClusterLightList() = default;
  [[nodiscard]] bool Create();
  void ReleaseBuffers();
  u32 WriteItems(const SClusterLightItem* items, u32 start, u32 k, bool fresh);
  void ClearEngineResources();

  SClusterLightListSettings m_settings{};
  u32 m_attributeSize = 0, m_secondAttributeSize = 0;
  orgl::CDX11Buffer* m_indices = nullptr;
  SSlot* m_slots = nullptr;
  SSlot* m_second = nullptr;
  SCounts* m_counts = nullptr;
};

// Null on a failed allocation or buffer, an index format other than 24 or
// 32, a tile size or slice count of 0, a ring of 0 slots, or a buffer size
// beyond 32 bits.
[[nodiscard]] CClusterLightList* CreateClusterLightList(orgl::IMemoryAllocator* allocator, u32 width, u32 height,
                                                        const SClusterLightListSettings& settings);
void DestroyClusterLightList(CClusterLightList* list);

// A decal as producers hand it over.
struct SClusterDecalItem {
  orgl::S_FLOAT_VECTOR4 position;   // x, y, z
  orgl::S_FLOAT_QUATERNION rotation;
  orgl::S_FLOAT_VECTOR4 size;       // x, y, z
  const orgl::S_CLUSTER_DECAL* data;  // packed into the 112-byte data entry
  u16 id;
};

class CClusterDecalList final : public CClusterRing {
 public:
  static constexpr u32 kBoxBytes = 48, kDataBytes = 112;
  struct SSlot {
    orgl::CDX11Buffer* boxes;
    orgl::CDX11Buffer* ids;
    orgl::CDX11Buffer* data;
  };

  void Reset();
  // Packing 0: rotation rows scaled by the half size, position in w;
  // packing 1: the engine's box-and-sphere packing.
  [[nodiscard]] bool BeginWrite(u32 packing);
  // A full slot (or no open slot) drops the item.
  void AddDecal(const SClusterDecalItem& item);
  void EndWrite();
  // mode 1: the culler's word 12. An empty or missing slot installs none.
  void Build(orgl::CShader* culler, orgl::CDX11SynergisticGraphicsContext* context, f32 viewNear, f32 viewFar,
             u32 mode);

  const SClusterDecalListSettings& GetSettings() const { return m_settings; }
  orgl::CDX11Buffer* GetIndexBuffer() const { return m_indices; }
  orgl::CDX11Buffer* GetCountBuffer() const { return m_decalCounts; }
  orgl::CDX11Buffer* GetCounterBuffer() const { return m_counter; }
  const SSlot& GetSlot(u32 i) const { return m_slots[i]; }
  u32 GetDecalCount(u32 slot) const { return m_counts[slot].decals; }
  u32 GetPacking(u32 slot) const { return m_counts[slot].packing; }

 private:
  friend CClusterDecalList* CreateClusterDecalList(orgl::IMemoryAllocator*, u32, u32, const SClusterDecalListSettings&);
  friend void DestroyClusterDecalList(CClusterDecalList*);
  friend class CClusterRing;
  struct SCounts {
    u32 decals, packing;
  };
  CClusterDecalList() = default;
  ~CClusterDecalList() = default;
  [[nodiscard]] bool Create();
  void ReleaseBuffers();
  void Unlock();
  void ClearEngineResources();

  SClusterDecalListSettings m_settings{};
  orgl::CDX11Buffer* m_indices = nullptr;
  orgl::CDX11Buffer* m_decalCounts = nullptr;
  orgl::CDX11Buffer* m_counter = nullptr;
  SSlot* m_slots = nullptr;
  orgl::S_FLOAT_VECTOR4* m_boxWrite = nullptr;
  u16* m_idWrite = nullptr;
  u8* m_dataWrite = nullptr;
  SCounts* m_counts = nullptr;
};

[[nodiscard]] CClusterDecalList* CreateClusterDecalList(orgl::IMemoryAllocator* allocator, u32 width, u32 height,
                                                        const SClusterDecalListSettings& settings);
void DestroyClusterDecalList(CClusterDecalList* list);
