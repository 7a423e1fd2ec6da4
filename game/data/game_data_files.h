#pragma once
// Where the game data comes from: every table and text bank loads its files
// through one file source, set once at start (the archive manager in the
// game, fixture bytes in tests), and keeps each loaded block together with
// the heap it goes back to.
#include "engine/core/memory.h"
#include "platform/types.h"

// The archive manager's loading calls, as the game data uses them.
class IGameDataFileSource {
 public:
  virtual ~IGameDataFileSource() = default;
  // File `id` whole into a new 16-byte-aligned block of `allocator` (the file
  // heap when null), inflated when asked; stores its size. Null when the
  // entry is missing or empty, on allocation failure or while quitting.
  [[nodiscard]] virtual void* LoadLinkDataFile(u32 id, orgl::IMemoryAllocator* allocator, u32* outSize, bool inflate) = 0;
  // File `id` whole into `buffer`, or into a new file-heap block when null.
  [[nodiscard]] virtual void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate) = 0;
  // `size` bytes from `offset` of file `id` into `buffer`, or into a new
  // file-heap block when null.
  [[nodiscard]] virtual void* LoadLinkDataFilePart(u32 id, void* buffer, u32 offset, u32 size, bool inflate) = 0;
  // The heap that receives the blocks loaded without an allocator.
  virtual orgl::IMemoryAllocator* GetFileHeap() = 0;
  // Whether entry `id` is stored compressed (the `inflate` a whole load passes).
  virtual bool IsLinkDataFileCompressed(u32) = 0;

  [[nodiscard]] void* LoadLinkDataFileAlloc(u32 id, bool inflate) { return LoadLinkDataFileTo(id, nullptr, nullptr, inflate); }
};

// Set once before the boot load; `mainHeap` receives the tables' files and
// the text banks' private buffers. Null clears.
void SetGameDataFileSource(IGameDataFileSource* source, orgl::IMemoryAllocator* mainHeap);
orgl::IMemoryAllocator* GetGameDataMainHeap();
// The source set (null before); the UI loads its sheets and pictures there too.
IGameDataFileSource* GetGameDataFileSource();

// One loaded data file: the block, its size and the heap it is freed into.
class CDataFile {
 public:
  CDataFile() = default;
  CDataFile(const CDataFile&) = delete;
  CDataFile& operator=(const CDataFile&) = delete;
  // Files are freed by Free only: the owners are globals that outlive the heaps.
  ~CDataFile() = default;

  // Loads file `id` whole, without inflation, into the main heap or into the
  // file heap; frees what was loaded before. False (nothing loaded) when the
  // source has no such file, the file is empty or no source is set.
  [[nodiscard]] bool LoadToMainHeap(u32 id);
  [[nodiscard]] bool LoadToFileHeap(u32 id);
  void Free();

  bool IsLoaded() const { return m_data != nullptr; }
  u8* GetData() { return m_data; }
  const u8* GetData() const { return m_data; }
  u32 GetSize() const { return m_size; }
  orgl::IMemoryAllocator* GetHeap() const { return m_heap; }

  // The record of type T at byte `offset`; null when it does not lie wholly
  // inside the file.
  template <typename T>
  const T* At(u64 offset) const {
    return m_data && offset <= m_size && sizeof(T) <= m_size - offset ? reinterpret_cast<const T*>(m_data + offset)
                                                                       : nullptr;
  }
  // Element `index` of an array of `count` records of type T at `offset`.
  template <typename T>
  const T* Element(u64 offset, u64 index, u64 count) const {
    return index < count ? At<T>(offset + index * sizeof(T)) : nullptr;
  }
  // The index of the first of those records that `matches`; -1 when none.
  template <typename T, typename Match>
  i32 FindElement(u64 offset, u32 count, Match matches) const {
    for (u32 i = 0; i < count; ++i) {
      const T* record = Element<T>(offset, i, count);
      if (!record) break;
      if (matches(*record)) return static_cast<i32>(i);
    }
    return -1;
  }

 private:
  bool Take(void* block, u32 size, orgl::IMemoryAllocator* heap);

  u8* m_data = nullptr;
  u32 m_size = 0;
  orgl::IMemoryAllocator* m_heap = nullptr;
};
