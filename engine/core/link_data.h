#pragma once
// The archive manager: loads archive files by id (and loose files by path)
// through a queue of requests. A reader thread performs the file-system reads
// in queue order; a decompressor thread inflates block-compressed entries
// while the reader reads the next request.
//
// Loads are synchronous: the call returns once the data are in memory (null
// on any failure, with a buffer the manager allocated freed again), after the
// work queued before it. Between BeginBatch and KickBatch the loads of the
// thread that began the batch are only staged: they return their buffer at
// once, the batch is sorted for sequential reading when kicked, and
// UpdateBatch (each frame) or WaitAll finishes it. Each load may name a
// status word that tells how its request ended. Other threads' loads go on
// synchronously meanwhile, and only one batch is built at a time.
//
// The archives are "Data/<name>" inside the mount "DATA:", which the manager
// makes the default mount over the given root (the current directory unless
// the set-up names one).
#include <atomic>

#include "engine/core/link_data_format.h"
#include "engine/core/memory.h"
#include "platform/sync.h"

class CThread;
class CZlibBlockInputStream;

namespace orgl {

constexpr u32 kLinkDataMaxRequests = 256;
constexpr u32 kLinkDataMaxPath = 512;  // bytes of a path load's path, with its end
// The largest block a compressed entry inflates to.
constexpr u32 kLinkDataInflateBlockSize = 32768;

// How a load's request ended.
enum E_LINK_REQUEST_STATUS : u32 {
  eLINK_REQUEST_NONE = 0,    // never queued (refused at once)
  eLINK_REQUEST_QUEUED = 1,  // in the queue
  eLINK_REQUEST_DONE = 2,    // the buffer holds the bytes
  eLINK_REQUEST_FAILED = 3,  // nothing usable was delivered
};
using LinkRequestStatus = std::atomic<u32>;

// The inflater workers of the manager's block reader; other readers of
// block-compressed archive data use as many.
constexpr u32 kLinkDataInflateWorkers = 3;

struct S_LINK_DATA_SETUP {
  IMemoryAllocator* fileHeap;  // loads without an allocator, and temporary buffers (null: the manager's allocator)
  const char* mountRoot;       // mounted as "DATA:", "X:\dir" form (null: the current directory)
};

// Why the manager did not start.
enum E_LINK_DATA_FAILURE : u32 {
  eLINK_DATA_STARTED = 0,
  eLINK_DATA_NO_FILE_SYSTEM = 1,  // no system object with a file system
  eLINK_DATA_NO_MOUNT = 2,        // the root could not be mounted as "DATA:"
  eLINK_DATA_NO_RESOURCES = 3,    // events, request records, the inflater or the threads
  eLINK_DATA_NOT_OPENED = 4,      // an archive could not be opened
  eLINK_DATA_NOT_READ = 5,        // an archive's header could not be read whole
  eLINK_DATA_BAD_HEADER = 6,      // an archive's header has another magic or block size
};
struct S_LINK_DATA_FAILURE {
  E_LINK_DATA_FAILURE kind = eLINK_DATA_STARTED;
  u32 archive = 0;  // the archive (kLinkDataArchives) of the archive failures
};

// A load's failure on a damaged entry: the archive manager notes what it
// finds, and the readers of the delivered bytes (the game-data tables, the
// text banks, the picture groups) what they refuse, for whoever reports the
// failed step. The latest damage noted (by any thread) replaces the one
// before; creating the manager clears it.
void NoteLinkDataDamage(const S_LINK_DATA_DAMAGE& damage);
// The damage noted since the last take or clear, taken; false when none.
[[nodiscard]] bool TakeLinkDataDamage(S_LINK_DATA_DAMAGE* out);
void ClearLinkDataDamage();
// "LINKDATA_ENG_1ST.BIN entry 82 (file 7479) is cut short: ..." into `text`.
void FormatLinkDataDamage(const S_LINK_DATA_DAMAGE& damage, char* text, u64 size);

struct LinkDataRequest;

// Inflates `size` bytes from `skip` on of a stored compressed entry whose
// prefix was checked (CheckCompressedPrefix) into `out`, with an inflater
// created for kLinkDataInflateBlockSize blocks and not open. False when the
// data end or fail before those bytes; `why`, when given, then tells which
// (eLINK_DAMAGE_ENDS_EARLY or eLINK_DAMAGE_BAD_BLOCK).
[[nodiscard]] bool InflateLinkDataEntry(CZlibBlockInputStream* inflater, const u8* stored, u64 storedSize, u64 skip,
                                        u64 size, void* out, E_LINK_DATA_DAMAGE* why = nullptr);

class CLinkDataManager {
 public:
  CLinkDataManager() = default;
  CLinkDataManager(const CLinkDataManager&) = delete;
  CLinkDataManager& operator=(const CLinkDataManager&) = delete;

  // Mounts the root, starts the threads and opens the six archives; false
  // unless every archive opened with the right magic and block size, with
  // the first failure in GetFailure. Shutdown undoes a partial start.
  [[nodiscard]] bool Initialize(IMemoryAllocator* allocator, const S_LINK_DATA_SETUP& setup);
  const S_LINK_DATA_FAILURE& GetFailure() const { return m_failure; }
  // Refuses further loads, stops the threads, fails what is still queued and
  // closes the archives.
  void Shutdown();

  // Finishes earlier work and stages this thread's loads until KickBatch or
  // DropBatch. While another thread builds a batch, this thread's loads stay
  // synchronous. A staged load's buffer must stay until its batch is
  // finished: a builder that frees one (a load it gave up on) drops the
  // batch instead of kicking it.
  void BeginBatch();
  // Sorts the staged loads (by id, then offset; path loads last) and queues
  // them for reading.
  void KickBatch();
  // Ends the batch this thread builds without reading it: every staged load
  // reports failed and nothing is written into its buffer, which stays the
  // caller's. Nothing when this thread builds no batch.
  void DropBatch();
  // 1 once the kicked batch is finished (also when none runs), 0 while the
  // threads still work. Never blocks.
  u32 UpdateBatch();
  // Waits for every queued request and finishes the queue; false when a
  // request of it failed or a batch finished since the last report failed.
  // A batch still being staged is left alone.
  bool WaitAll();
  bool IsBatchBusy();

  IMemoryAllocator* GetAllocator() const { return m_allocator; }
  IMemoryAllocator* GetDefaultAllocator() const { return m_defaultAllocator; }
  void SetDefaultAllocator(IMemoryAllocator* allocator);
  // While it reports true, loads by id return null (the game is quitting).
  using QuitQuery = bool (*)();
  void SetQuitQuery(QuitQuery query) { m_quitQuery.store(query); }

  // `size` bytes from `offset` inside file `id` (whole: the entire file),
  // unpacked when inflating, into `buffer` or, when null, a new 16-byte
  // aligned block of `allocator` (null: the default allocator).
  [[nodiscard]] void* LoadById(u32 id, void* buffer, IMemoryAllocator* allocator, u64 offset, u64 size, bool whole, bool inflate,
                 u32* outSize, LinkRequestStatus* status);
  // The same for a loose file; inflating reads it as a ".ZL_" file, offset
  // and size then counting unpacked bytes.
  [[nodiscard]] void* LoadByPath(const char* path, void* buffer, IMemoryAllocator* allocator, u64 offset, u64 size, bool whole,
                   bool inflate, u32* outSize, LinkRequestStatus* status);

  // The entry of `id`; false for an id outside the archives' tables.
  bool GetEntry(u32 id, S_LINK_DATA_ENTRY* entry) const;

 private:
  struct Archive {
    u8* header = nullptr;
    u64 handle = 0;  // 0: not open
    u64 size = 0;
  };

  static u32 ReaderMain(CThread* thread, void* self);
  static u32 DecompressorMain(CThread* thread, void* self);

  bool Fail(E_LINK_DATA_FAILURE kind, u32 archive = 0);
  bool OpenArchives();
  void CloseArchives();
  bool IsBatchCallerLocked() const;
  // Queues one load (path null: by id) and, unless staged, waits for it.
  void* Submit(const S_LINK_DATA_READ& plan, u64 handle, u32 id, const char* path, void* buffer,
               IMemoryAllocator* allocator, u32* outSize, LinkRequestStatus* status);
  void KickLocked();
  bool BothIdle() const;
  bool WaitAndFinish();
  bool FinishLocked();
  void QueueStagedLocked();
  void ReadPass(CThread* thread);
  bool ReadRaw(LinkDataRequest& request);
  bool ReadStored(LinkDataRequest& request);
  bool Inflate(LinkDataRequest& request);
  bool ReadFile(u64 handle, u64 offset, void* buffer, u64 size);
  // Notes the request's entry as damaged (path loads are no entries).
  static void NoteDamage(const LinkDataRequest& request, E_LINK_DATA_DAMAGE what);

  IMemoryAllocator* m_allocator = nullptr;
  IMemoryAllocator* m_fileHeap = nullptr;
  std::atomic<IMemoryAllocator*> m_defaultAllocator{nullptr};
  std::atomic<QuitQuery> m_quitQuery{nullptr};
  Archive m_archives[kLinkDataArchiveCount];
  S_LINK_DATA_FAILURE m_failure;

  CThread* m_reader = nullptr;
  CThread* m_decompressor = nullptr;
  plat::HANDLE m_readerWake = nullptr;         // auto-reset
  plat::HANDLE m_readerIdle = nullptr;         // manual-reset: nothing left to read
  plat::HANDLE m_decompressorWake = nullptr;   // auto-reset
  plat::HANDLE m_decompressorIdle = nullptr;   // manual-reset: nothing being inflated
  CZlibBlockInputStream* m_inflater = nullptr;  // reused for every compressed request

  // m_lock guards the queue and the flags below; m_gate lets one
  // synchronous load (or BeginBatch) at a time use the queue.
  plat::CRITICAL_SECTION m_lock;
  plat::CRITICAL_SECTION m_gate;
  bool m_locksReady = false;
  // Records: the first half holds a batch being staged, the second the
  // synchronous loads. The queue lists the records to read, in order.
  LinkDataRequest* m_requests = nullptr;
  u16 m_order[2 * kLinkDataMaxRequests] = {};
  u32 m_count = 0;         // queue length
  u32 m_nextRead = 0;      // the reader's next queue position
  u32 m_stagedCount = 0;
  u32 m_syncCount = 0;
  u32 m_inflateIndex = 0;  // the record handed to the decompressor
  bool m_refusing = true;  // before Initialize and from Shutdown on
  u32 m_batchOwner = 0;    // thread id of the batch's builder; 0: none
  bool m_busy = false;     // a kicked batch is not finished yet
  bool m_batchFailed = false;
};

// The one manager, or null.
extern CLinkDataManager* g_pLinkDataManager;

// True when the manager exists or was created and initialised; otherwise
// `failure`, when given, tells why.
[[nodiscard]] bool CreateLinkDataManager(IMemoryAllocator* allocator, const S_LINK_DATA_SETUP* setup = nullptr,
                           S_LINK_DATA_FAILURE* failure = nullptr);
void DestroyLinkDataManager();

// Loads by archive file id through the one manager (null without one). The
// status words, where given, report the request's end (see above).
[[nodiscard]] void* LoadLinkDataFile(u32 id, IMemoryAllocator* allocator, u32* outSize, bool inflate,
                       LinkRequestStatus* status = nullptr);
[[nodiscard]] void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate, LinkRequestStatus* status = nullptr);
[[nodiscard]] void* LoadLinkDataFileAlloc(u32 id, bool inflate);
[[nodiscard]] void* LoadLinkDataFilePart(u32 id, void* buffer, u64 offset, u64 size, bool inflate,
                           LinkRequestStatus* status = nullptr);
[[nodiscard]] void* LoadLinkDataFileHead(u32 id, void* buffer, u64 size, bool inflate, LinkRequestStatus* status = nullptr);
[[nodiscard]] void* LoadLinkDataFilePartAlloc(u32 id, IMemoryAllocator* allocator, u64 offset, u64 size, bool inflate,
                                LinkRequestStatus* status = nullptr);
[[nodiscard]] void* LoadLinkDataFileHeadAlloc(u32 id, IMemoryAllocator* allocator, u64 size, bool inflate,
                                LinkRequestStatus* status = nullptr);

// Loads of loose files by path (through the file system's mounts).
[[nodiscard]] void* LoadFileByPath(const char* path, IMemoryAllocator* allocator, u32* outSize, bool inflate,
                     LinkRequestStatus* status = nullptr);
[[nodiscard]] void* LoadFileByPathPart(const char* path, void* buffer, u64 offset, u64 size, bool inflate,
                         LinkRequestStatus* status = nullptr);
[[nodiscard]] void* LoadFileByPathHead(const char* path, IMemoryAllocator* allocator, u64 size, bool inflate,
                         LinkRequestStatus* status = nullptr);

bool IsLinkDataFileCompressed(u32 id);
u32 GetLinkDataStoredSize(u32 id);
// 0 on any failure.
u64 GetFileSizeByPath(const char* path);
// The leading u32 of a file whose path contains ".ZL_"; 0 otherwise or on failure.
u32 GetZlibFileUnpackedSize(const char* path);

namespace test {
// Called with the id of every archive read the manager is asked for, on the
// asking thread (null: none).
void SetLinkDataReadObserver(void (*observer)(u32 id));
// Called on the reader thread with the id of every request it reads from an
// archive, before the read (null: none).
void SetLinkDataArchiveReadObserver(void (*observer)(u32 id));
}  // namespace test

}  // namespace orgl
