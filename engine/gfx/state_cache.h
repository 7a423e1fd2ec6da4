#pragma once
// A cache of Direct3D state objects by their 64-bit key: a B-tree whose
// nodes come from one pool allocated up front, so lookups and insertions
// never touch the heap. Blend entries whose key has bit 62 set also compare
// the seven extension words the entry points to.
#include "engine/core/memory.h"
#include "platform/gpu/object.h"

namespace orgl {

constexpr u32 kBlendExtensionWords = 7;
constexpr u64 kBlendTargetsDiffer = u64{1} << 62;

struct S_STATE_CACHE_ENTRY {
  u64 key;
  const u32* extension;       // seven words, for blend keys with bit 62; else null
  plat::gpu::Object* object;  // one reference, owned by the cache
};

class CStateCache {
 public:
  static constexpr u32 kMaxEntries = 18;
  static constexpr u32 kMinEntries = 9;

  struct S_NODE {
    u32 count;
    S_STATE_CACHE_ENTRY entries[kMaxEntries];
    S_NODE* children[kMaxEntries + 1];  // all null in a leaf; children[0] links free nodes
  };

  CStateCache() = default;
  CStateCache(const CStateCache&) = delete;
  CStateCache& operator=(const CStateCache&) = delete;
  ~CStateCache() { Free(); }

  // Builds the node pool for `capacity` entries ((capacity + 8) / 9 + 4
  // nodes); an existing pool is emptied and freed first. False when the
  // pool cannot be allocated.
  [[nodiscard]] bool Init(IMemoryAllocator* allocator, u32 capacity, bool blend);
  // Releases every object and frees the pool.
  void Free();

  // The cached object (no reference of the caller's), or null.
  plat::gpu::Object* Find(u64 key, const u32* extension) const;
  // False when an equal entry exists or the pool cannot take the insertion.
  bool Insert(const S_STATE_CACHE_ENTRY& entry);
  // Removes the entry without releasing its object; false when absent.
  bool Erase(u64 key, const u32* extension);
  // Releases every object, erasing the entries in key order, 16 at a time.
  void Clear();

  u32 Count() const { return m_count; }
  u32 Capacity() const { return m_capacity; }
  u32 PoolNodes() const { return m_poolNodes; }
  u32 FreeNodes() const { return m_freeNodes; }
  bool IsBlend() const { return m_blend; }

  // The entries in key order, for checks (at most maxCount).
  u32 Collect(S_STATE_CACHE_ENTRY* out, u32 maxCount) const;
  // Every node but the root holds 9-18 entries, the root 1-18, leaves sit
  // at one depth, and keys rise in order.
  bool CheckInvariants() const;

 private:
  struct S_SPLIT {
    S_STATE_CACHE_ENTRY median;
    S_NODE* right;
  };
  int Compare(u64 key, const u32* extension, const S_STATE_CACHE_ENTRY& entry) const;
  // First index whose entry is not below the key; *equal when it matches.
  u32 Search(const S_NODE* node, u64 key, const u32* extension, bool* equal) const;
  S_NODE* TakeNode();
  void ReturnNode(S_NODE* node);
  u32 Height() const;
  bool InsertInto(S_NODE* node, const S_STATE_CACHE_ENTRY& entry, S_SPLIT* split, bool* duplicate);
  bool EraseFrom(S_NODE* node, u64 key, const u32* extension);
  S_STATE_CACHE_ENTRY TakeLargest(S_NODE* node);
  void Refill(S_NODE* parent, u32 index);
  bool CheckNode(const S_NODE* node, u32 depth, u32* leafDepth, const S_STATE_CACHE_ENTRY** previous) const;

  IMemoryAllocator* m_allocator = nullptr;
  S_NODE* m_nodes = nullptr;  // the pool block
  S_NODE* m_root = nullptr;
  S_NODE* m_free = nullptr;
  u32 m_capacity = 0;
  u32 m_poolNodes = 0;
  u32 m_freeNodes = 0;
  u32 m_count = 0;
  bool m_blend = false;
};

}  // namespace orgl
