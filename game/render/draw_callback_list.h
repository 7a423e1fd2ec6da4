#pragma once
// Draw callbacks of a view: game code registers items into keyed lists that
// the frame's passes run. Items live in a fixed arena of the view; lists and
// arena never grow, so registration allocates nothing and a full list or
// arena drops the registration.
#include <new>

#include "engine/core/memory.h"

namespace orgl {
class CScene;
}  // namespace orgl

class CClusterLightList;
struct FrameRecord;

using SceneDrawFunction = void (*)(orgl::CScene* scene, u64 argument);
using ClusterDrawFunction = void (*)(CClusterLightList* list, u64 argument);

class CDrawCallbackItem {
 public:
  virtual ~CDrawCallbackItem() = default;
  virtual void Execute(const FrameRecord& frame) = 0;
};

// Begins the frame's scene with one of its light contexts around the call.
class CSceneDrawItem final : public CDrawCallbackItem {
 public:
  static constexpr u32 kDefaultContext = 8;
  void Execute(const FrameRecord& frame) override;
  u32 contextIndex = kDefaultContext;
  u64 argument = 0;
  SceneDrawFunction function = nullptr;
};

class CPlainDrawItem final : public CDrawCallbackItem {
 public:
  void Execute(const FrameRecord& frame) override;
  u64 argument = 0;
  SceneDrawFunction function = nullptr;
};

class CClusterDrawItem final : public CDrawCallbackItem {
 public:
  void Execute(const FrameRecord& frame) override;
  ClusterDrawFunction function = nullptr;
  u64 argument = 0;
};

class CDrawCallbackArena {
 public:
  static constexpr u32 kBytes = 2048, kAlignment = 16, kItems = 128;
  CDrawCallbackArena() = default;
  ~CDrawCallbackArena() { Free(); }
  CDrawCallbackArena(const CDrawCallbackArena&) = delete;
  CDrawCallbackArena& operator=(const CDrawCallbackArena&) = delete;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, u32 bytes = kBytes, u32 alignment = kAlignment,
                          u32 items = kItems);
  // A new item in the next cell; null when the arena or its table is full.
  template <class T>
  T* Take() {
    void* cell = TakeCell(sizeof(T));
    if (!cell) return nullptr;
    T* item = new (cell) T();
    m_items[m_count++] = item;
    return item;
  }
  // Destroys every item; the cells are free again.
  void Reset();
  void Free();
  u32 GetCount() const { return m_count; }

 private:
  void* TakeCell(u64 size);
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_buffer = nullptr;
  u8* m_first = nullptr;
  u8* m_next = nullptr;
  u8* m_end = nullptr;
  u32 m_alignment = kAlignment;
  CDrawCallbackItem** m_items = nullptr;
  u32 m_capacity = 0;
  u32 m_count = 0;
};

// Buckets by key AND (buckets - 1); Run walks the buckets from the highest
// down, each in append order.
class CDrawCallbackList {
 public:
  CDrawCallbackList() = default;
  ~CDrawCallbackList() { Free(); }
  CDrawCallbackList(const CDrawCallbackList&) = delete;
  CDrawCallbackList& operator=(const CDrawCallbackList&) = delete;

  // 2^exponent buckets, `capacity` entries; starts empty.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, u32 exponent, u32 capacity);
  void Reset();
  // False (nothing linked) when the list is full or has no storage.
  bool Append(u32 key, CDrawCallbackItem* item);
  void Run(const FrameRecord& frame) const;
  void Free();
  u32 GetCount() const { return m_count; }
  u32 GetCapacity() const { return m_capacity; }

  struct S_NODE {
    S_NODE* next;
    CDrawCallbackItem* item;
  };
  // For walking: the first node of the chain (dummy bucket nodes carry no item).
  const S_NODE* First() const { return m_first; }

 private:
  struct S_BUCKET {
    S_NODE head;
    S_NODE** tail;
  };
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_bucketCount = 0;
  u32 m_keyMask = 0;
  u32 m_count = 0;
  u32 m_capacity = 0;
  S_NODE* m_first = nullptr;
  S_BUCKET* m_buckets = nullptr;
  S_NODE* m_entries = nullptr;
};
