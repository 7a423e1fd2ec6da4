#pragma once
// Stage files: one archive entry of zlib-compressed 2 MB blocks behind a
// 2,012-byte header, read at random offsets through a 2 MB window that the
// "CSTBDecompress" thread refills. The loading thread reads the next piece of
// compressed input while the thread inflates the current one.
#include <atomic>

#include "engine/core/memory.h"
#include "platform/types.h"

class CThread;
struct SEventObject;

constexpr u32 kSTBBlockSize = 2u << 20;
constexpr u32 kSTBMaxBlocks = 500;
constexpr u32 kSTBHeaderSize = 2012;
constexpr u32 kSTBHeaderWordCount = kSTBHeaderSize / 4;
constexpr u32 kSTBBlockTableWord = 3;  // header word of block offset 0
constexpr u32 kSTBInputChunkSize = 983040;
constexpr u32 kSTBWorkAreaSize = 65536;
constexpr u32 kSTBRecordLeadSize = 4;  // u32 before each block's zlib stream

// Random access to unpacked bytes.
class ISTBSource {
 public:
  virtual ~ISTBSource() = default;
  // Bytes copied into destination; short at the end of the data, 0 from a
  // source whose block loads failed.
  virtual u32 ReadAt(u8* destination, u32 offset, u32 count) = 0;
  virtual u32 GetSize() const = 0;
};

// Where a stage stream gets its entry's stored bytes: the archive manager in
// the game, memory in tests and fuzzers.
class IStageEntryReader {
 public:
  virtual ~IStageEntryReader() = default;
  // 0 for a missing or empty entry.
  virtual u32 GetStoredSize(u32 fileId) = 0;
  // True when all `size` bytes at `offset` of the stored entry were read.
  [[nodiscard]] virtual bool ReadPart(u32 fileId, void* buffer, u32 offset, u32 size) = 0;
};

// The archive manager's (GetLinkDataStoredSize / LoadLinkDataFilePart).
IStageEntryReader* GetArchiveStageEntryReader();

// One block's inflation state; the buffers exist only while a block loads.
struct STBInflater;

class CSTBDecompress final : public ISTBSource {
 public:
  // Reads the header and starts the thread; returns once the thread waits for
  // work. reader null: the archive manager; allocator null: the system
  // object's heap. A window that is not one block, or a thread or event that
  // cannot be had, leaves a stream that reads as empty.
  CSTBDecompress(u32 fileId, u8* window, u32 windowSize, IStageEntryReader* reader = nullptr,
                 orgl::IMemoryAllocator* allocator = nullptr);
  ~CSTBDecompress() override;
  CSTBDecompress(const CSTBDecompress&) = delete;
  CSTBDecompress& operator=(const CSTBDecompress&) = delete;

  u32 ReadAt(u8* destination, u32 offset, u32 count) override;
  u32 GetSize() const override { return m_dataSize; }

  u32 GetFileId() const { return m_fileId; }
  // Blocks inflated so far (a window miss each).
  u32 GetBlockLoadCount() const { return m_blockLoads; }

 private:
  static u32 ThreadMain(CThread* thread, void* self);
  bool LoadBlock(u32 base);
  bool ReadChunk(u8* buffer, u32 size);

  u8* m_window = nullptr;
  u32 m_windowSize = 0;
  u32 m_windowStart = 0xFFFFFFFFu;
  u32 m_fileId = 0;
  u32 m_dataSize = 0;
  u32 m_header[kSTBHeaderWordCount] = {};
  i32 m_blockIndex = -1;
  u32 m_blockLoads = 0;
  IStageEntryReader* m_reader = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  STBInflater* m_inflater = nullptr;
  CThread* m_thread = nullptr;
  SEventObject* m_go = nullptr;
  SEventObject* m_done = nullptr;
  std::atomic<u32> m_running{0};
};
