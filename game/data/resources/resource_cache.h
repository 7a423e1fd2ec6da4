#pragma once
// The generic resource cache: N entries addressed directly by id, a list of
// pending requests, and two loader objects of one class (B differs only in
// its allocator). Requests are queued, sorted and processed in one batch on
// one thread; entries are released one by one or in bulk by the release
// level they were loaded at and their resident flag.
#include <cassert>
#include <new>

#include "engine/core/memory.h"
#include "game/data/resource_release_level.h"
#include "game/data/resources/resource_services.h"
#include "platform/types.h"

namespace orgl {
class CScene;
}

// The level of an entry that holds nothing.
constexpr u8 kNoResourceLevel = 255;

// The loader interface: where loaded data goes, and the manager's shared
// state word. A loader does not own the cache.
class CResourceLoader {
 public:
  CResourceLoader() = default;
  CResourceLoader(const CResourceLoader&) = delete;
  CResourceLoader& operator=(const CResourceLoader&) = delete;
  virtual ~CResourceLoader() = default;

  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  // Other subsystems swap in a battle heap and back.
  void SetAllocator(orgl::IMemoryAllocator* allocator) { m_allocator = allocator; }
  u32* GetSharedState() const { return m_sharedState; }
  void SetSharedState(u32* state) { m_sharedState = state; }

 protected:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32* m_sharedState = nullptr;
};

// An entry: the payload, then the common tail.
template <class TPayload>
struct TResourceEntry {
  TPayload payload{};
  void* handle = nullptr;  // the payload's main pointer; non-null exactly while loaded
  i32 resident = 0;        // loaded through loader B
  u8 level = kNoResourceLevel;
};

template <class TPayload>
class TResourceLoader : public CResourceLoader {
 public:
  using Entry = TResourceEntry<TPayload>;
  // 1 with the payload and handle of `out` filled, 0 on failure. A success
  // with a null handle leaves the entry empty.
  [[nodiscard]] virtual u32 Load(u32 id, Entry* out, orgl::CScene* scene, u32 argumentA, u32 argumentB) = 0;
  // Gives back what Load made and clears the payload's count and the handle.
  virtual void Unload(u32 id, Entry* entry) = 0;
};

// TLoader is the cache's loader class; Sorts is false for the rig-set cache.
template <class TPayload, u32 N, class TLoader, bool Sorts = true>
class TResourceCache {
 public:
  using Entry = TResourceEntry<TPayload>;
  using Loader = TResourceLoader<TPayload>;
  static constexpr u32 kCapacity = N;
  // A pending request's flag: it loads through loader B.
  static constexpr u8 kPendingThroughB = 1u << 0;

  explicit TResourceCache(bool mergeRequests = false) : m_merge(mergeRequests ? 1 : 0) {}
  TResourceCache(const TResourceCache&) = delete;
  TResourceCache& operator=(const TResourceCache&) = delete;

  // Sets the override loader (null: none) and empties the pending list.
  void Reset(Loader* overrideLoader) {
    m_override = overrideLoader;
    m_pendingCount = 0;
  }

  // 1 when queued, or dropped because the list is full or the id lies past
  // the cache; 0 when the id is already pending (argument A ORed into the
  // pending one when merging).
  u32 Request(u32 id, u32 argumentA, bool useLoaderB, u32 argumentB) {
    for (u32 i = 0; i < m_pendingCount; ++i) {
      if (m_pendingIds[i] != id) continue;
      if (m_merge) m_pendingA[i] |= argumentA;
      return 0;
    }
    if (m_pendingCount >= N || id >= N) return 1;
    const u32 i = m_pendingCount++;
    m_pendingIds[i] = id;
    m_pendingA[i] = argumentA;
    m_pendingB[i] = argumentB;
    m_pendingFlags[i] = useLoaderB ? kPendingThroughB : 0;
    return 1;
  }

  // Ascending ids, stable; arguments and flags move along.
  void SortPending() {
    if constexpr (Sorts) {
      for (u32 i = 1; i < m_pendingCount; ++i) {
        const u32 id = m_pendingIds[i], a = m_pendingA[i], b = m_pendingB[i];
        const u8 flags = m_pendingFlags[i];
        u32 j = i;
        for (; j > 0 && m_pendingIds[j - 1] > id; --j) {
          m_pendingIds[j] = m_pendingIds[j - 1];
          m_pendingA[j] = m_pendingA[j - 1];
          m_pendingB[j] = m_pendingB[j - 1];
          m_pendingFlags[j] = m_pendingFlags[j - 1];
        }
        m_pendingIds[j] = id;
        m_pendingA[j] = a;
        m_pendingB[j] = b;
        m_pendingFlags[j] = flags;
      }
    }
  }

  // Loads every pending id whose entry is empty, in list order, with the
  // scene of the render setup. 0 at the first failure (that request and those
  // behind it stay pending); 1 with the list emptied otherwise.
  [[nodiscard]] u32 Process() { return Process(GetResourceScene()); }
  [[nodiscard]] u32 Process(orgl::CScene* scene) {
    for (u32 i = 0; i < m_pendingCount; ++i) {
      const u32 id = m_pendingIds[i];
      Entry& entry = m_entries[id];
      if (entry.handle) continue;
      const bool throughB = (m_pendingFlags[i] & kPendingThroughB) != 0;
      Loader* loader = m_override ? m_override : throughB ? static_cast<Loader*>(&m_loaderB) : &m_loaderA;
      Entry loaded;
      if (!loader->Load(id, &loaded, scene, m_pendingA[i], m_pendingB[i])) {
        entry.handle = nullptr;
        return 0;  // the list stays as it is until the next Reset
      }
      if (!loaded.handle) continue;  // loaded nothing: stays empty
      entry.payload = loaded.payload;
      entry.handle = loaded.handle;
      m_loaderOfEntry[id] = loader;
      entry.resident = throughB ? 1 : 0;
      entry.level = static_cast<u8>(GetResourceReleaseLevel());
    }
    m_pendingCount = 0;
    m_override = nullptr;
    return 1;
  }

  // Unloads a loaded entry when forced, or when it is not resident and was
  // loaded at the current level or above.
  void Release(u32 id, bool force) {
    if (id >= N) return;
    Entry& entry = m_entries[id];
    if (!entry.handle) return;
    if (!force && (entry.resident || entry.level < GetResourceReleaseLevel())) return;
    Unload(id);
  }
  void ReleaseAll() {
    for (u32 id = 0; id < N; ++id) Release(id, false);
  }
  // Every loaded entry, resident or not, whatever its level.
  void DestroyAll() {
    for (u32 id = 0; id < N; ++id)
      if (m_entries[id].handle) Unload(id);
  }

  const Entry& Get(u32 id) const {
    assert(id < N);
    return m_entries[id];
  }
  bool IsLoaded(u32 id) const { return id < N && m_entries[id].handle != nullptr; }
  const Loader* GetLoaderOfEntry(u32 id) const { return id < N ? m_loaderOfEntry[id] : nullptr; }
  TLoader& GetLoaderA() { return m_loaderA; }
  TLoader& GetLoaderB() { return m_loaderB; }
  u32 GetPendingCount() const { return m_pendingCount; }
  u32 GetPendingId(u32 i) const { return m_pendingIds[i]; }
  u32 GetPendingArgumentA(u32 i) const { return m_pendingA[i]; }
  u32 GetPendingArgumentB(u32 i) const { return m_pendingB[i]; }
  u8 GetPendingFlags(u32 i) const { return m_pendingFlags[i]; }
  void SetMergeRequests(bool merge) { m_merge = merge ? 1 : 0; }

 private:
  void Unload(u32 id) {
    Entry& entry = m_entries[id];
    Loader* loader = m_loaderOfEntry[id];
    assert(loader);
    loader->Unload(id, &entry);
    entry.handle = nullptr;
    entry.resident = 0;
    entry.level = kNoResourceLevel;
    m_loaderOfEntry[id] = nullptr;
  }
  Entry m_entries[N];
  Loader* m_loaderOfEntry[N] = {};
  TLoader m_loaderA;
  TLoader m_loaderB;
  u32 m_pendingCount = 0;
  u32 m_pendingIds[N];
  u32 m_pendingA[N];
  u32 m_pendingB[N];
  u8 m_pendingFlags[N];
  Loader* m_override = nullptr;
  i32 m_merge = 0;
};

// A cache from `heap` (tag 45), empty, both loaders loading into
// `loaderAllocator`; null when the allocation fails.
template <class TCache>
[[nodiscard]] TCache* CreateResourceCache(orgl::IMemoryAllocator* heap, bool mergeRequests,
                                          orgl::IMemoryAllocator* loaderAllocator) {
  void* block = heap ? heap->AllocAligned(sizeof(TCache), alignof(TCache), &orgl::kAllocInfoGame) : nullptr;
  if (!block) return nullptr;
  TCache* cache = new (block) TCache(mergeRequests);
  cache->GetLoaderA().SetAllocator(loaderAllocator);
  cache->GetLoaderB().SetAllocator(loaderAllocator);
  return cache;
}
template <class TCache>
void DestroyResourceCache(orgl::IMemoryAllocator* heap, TCache* cache) {
  if (!cache) return;
  cache->~TCache();
  heap->Free(cache);
}
