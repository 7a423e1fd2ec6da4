#pragma once
// The motions one event scene (or the cutscene player) plays: a table at the
// head of one archive file gives each motion's place and size; the bank reads
// the raw files, turns them into resident motions and hands them out by
// number. Long events are split into phases by cut: each chunk is read in the
// background while the one before it plays, and motions are freed after
// their last use.
//
// Open, SetPhase, GetMotion and Close run on the main thread (Open also on
// the scene loader); the phase job runs on the background-read thread, and
// the main thread meets it only by flushing the background reads.
#include <atomic>

#include "engine/core/memory.h"
#include "platform/types.h"

namespace orgl {
class CMotionData;
class CMotionData2;
}  // namespace orgl

// A resident motion: a character motion ("_A2G") or a camera motion
// ("_A1G"); neither for a file of another kind (length 1).
struct SMotionHolder {
  orgl::CMotionData2* motion = nullptr;
  orgl::CMotionData* camera = nullptr;
  f32 length = 1.0f;  // seconds
  u16 workSize = 0;   // bytes
  u8 blocks = 1;
};

class CSceneMotionBank {
 public:
  static constexpr u32 kEntries = 768;
  static constexpr u32 kGroups = 64;
  static constexpr u32 kTableHeadSize = 16 + kEntries * 16;
  static constexpr u32 kSectorSize = 2048;
  static constexpr u32 kCutsceneFile = 10599;
  static constexpr u16 kFree = 0xFFFF;
  static constexpr u32 kPhasedBytes = 0xE00000;
  static constexpr u32 kChunkBytes = 0x700000;
  static constexpr u32 kChunkCount = 384;

  // Reads `size` bytes at `offset` of an archive file into `buffer`.
  using FileReader = bool (*)(u32 fileId, void* buffer, u64 offset, u64 size);
  // The bytes an archive file holds; 0 when unknown.
  using FileSizeQuery = u64 (*)(u32 fileId);
  // The archive manager's partial load and stored size.
  static bool ReadArchivePart(u32 fileId, void* buffer, u64 offset, u64 size);
  static u64 ArchiveFileSize(u32 fileId);

  CSceneMotionBank() { Reset(); }
  ~CSceneMotionBank() { Close(); }
  CSceneMotionBank(const CSceneMotionBank&) = delete;
  CSceneMotionBank& operator=(const CSceneMotionBank&) = delete;

  // 0: the event's file (set + 35); 1: the cutscene file; other: file 0.
  void SetSource(u32 source) { m_source = source; }
  // Where raw files, the table and holders come from (the file heap), and how
  // files are read; set before Open.
  void SetAllocator(orgl::IMemoryAllocator* allocator) { m_allocator = allocator; }
  // Without a size query every entry's extent is left to the reader.
  void SetReader(FileReader reader, FileSizeQuery sizeOf = nullptr) {
    m_reader = reader;
    m_sizeOf = sizeOf;
  }

  // Reads the table and either every motion, or phase 0 after assigning
  // phases. False when the table or a motion cannot be read, or the table's
  // count exceeds the table.
  [[nodiscard]] bool Open(u32 set, bool loadAll);
  u16 GetCount() const { return m_count; }
  // The motion, read and parsed on demand; null when it cannot be had.
  const SMotionHolder* GetMotion(u16 n);
  void Register(u16 n, u32 stamp, u32 cut);
  void AssignPhases();
  // False while the previous phase is still loading; the caller retries.
  [[nodiscard]] bool SetPhase(u32 phase);
  void CancelPhaseJob();
  void Close();

  u32 GetPhase(u16 n) const { return n < kEntries ? m_catalogue[n].phase : kGroups; }
  u32 GetRegistrations() const { return m_registrations; }
  bool IsPhased() const { return m_phased != 0; }
  bool IsResident(u16 n) const;
  u32 GetFileId() const;

 private:
  struct SEntry {
    u16 number = kFree;
    u32 group = kGroups;
    u32 stamp = 0;
    u32 phase = kGroups;
    u32 size = 0;
  };
  struct SRawSlot {
    u16 number = kFree;
    u8* buffer = nullptr;
    u32 size = 0;
  };
  // The phase job fills records while the main thread looks motions up: a
  // record's holder and number are published only once the holder is whole.
  struct SResident {
    std::atomic<u16> number{kFree};
    std::atomic<SMotionHolder*> holder{nullptr};
    std::atomic<u32> usedUp{0};
    void Clear() {
      number.store(kFree, std::memory_order_relaxed);
      holder.store(nullptr, std::memory_order_relaxed);
      usedUp.store(0, std::memory_order_relaxed);
    }
  };

  void Reset();
  [[nodiscard]] bool ReadMotion(u16 n);
  [[nodiscard]] bool ParseMotion(u16 n);
  void LoadPhase(u32 phase);
  static void LoadPhaseJob(u64 bank);
  void FreeUsed();
  void FreeAll();
  void DropHolder(SResident& record);
  void FreeRaw(SRawSlot& slot);
  u32 EntryWord(u32 i, u32 at) const;
  static void FlushBackReads();

  SEntry m_catalogue[kEntries];
  u32 m_registrations = 0;
  u32 m_phased = 0;
  u8* m_table = nullptr;
  u16 m_count = 0;
  SRawSlot m_raw[kEntries];
  SResident m_resident[kEntries];
  u32 m_source = 0;
  u32 m_nextRaw = 0;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  FileReader m_reader = ReadArchivePart;
  FileSizeQuery m_sizeOf = ArchiveFileSize;
  u32 m_set = 35;
  u32 m_requestedPhase = 0;
  u32 m_currentPhase = 0;
  u32 m_loadingPhase = 0;
  bool m_jobQueued = false;
};
