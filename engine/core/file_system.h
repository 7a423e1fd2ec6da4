#pragma once
// The engine's asynchronous file layer: mount names over directories, fixed
// pools of open files and requests, and one thread per configured device
// that performs the operating-system calls in priority order, cutting large
// reads into chunks so that several streams progress together. A waited
// read of one chunk or less, asked while its device has nothing queued or
// running, is read on the calling thread instead. Every file the program
// reads passes through it. Operations return 0 or an E_FS_RESULT.
#include <atomic>

#include "engine/core/system.h"
#include "platform/sync.h"

namespace orgl {

enum E_FS_RESULT : i32 {
  eFS_OK = 0,
  eFS_BAD_ARGUMENT = -1,         // configuration, mount name, open mode, seek origin, view range
  eFS_HAS_FILE_SYSTEM = -2,      // the system object already holds one
  eFS_ALREADY_INITIALISED = -3,
  eFS_NO_MOUNT_POINT = -4,
  eFS_NO_RECORD = -5,            // no free open file or request record
  eFS_NOT_FOUND = -6,            // path, mount or device not found, or path invalid
  eFS_ALREADY_MOUNTED = -7,
  eFS_PENDING = -8,              // an operation is pending on the request
  eFS_NO_DEVICE = -10,           // the drive's device is not configured
  eFS_NOT_INITIALISED = -12,
  eFS_INTERNAL = -14,
  eFS_CONVERSION = -15,          // text conversion failed or path too long
  eFS_INVALID_HANDLE = -16,
  eFS_THREAD = -17,
  eFS_NOT_OPEN = -19,
  eFS_CANCELLED = -20,
  eFS_SHORT_TRANSFER = -21,      // fewer bytes than asked (the file shrank)
  eFS_NOT_READABLE = -22,
  eFS_MODE_NOT_ALLOWED = -23,    // writing on a read-only device, a view for writing
  eFS_NO_MORE_FILES = -24,       // operating-system errors from here on
  eFS_FILE_NOT_FOUND = -26,
  eFS_SYSTEM = -28,
  eFS_ALREADY_EXISTS = -34,
};

// Open modes.
enum E_FS_OPEN_MODE : u32 {
  eFS_OPEN_READ = 0x1,
  eFS_OPEN_WRITE = 0x2,
  eFS_OPEN_CREATE = 0x4,
  eFS_OPEN_KEEP_EXISTING = 0x8,   // with create: keep an existing file's contents
  eFS_OPEN_SYSTEM_PATH = 0x1000,  // the path is an operating-system path; mounts are bypassed
  eFS_OPEN_RESOLVE_ERROR = 0x2000,  // report the resolution's own error instead of eFS_NOT_FOUND
};

// Request states.
enum E_FS_STATE : u32 {
  eFS_STATE_CLOSED = 0,  // record free
  eFS_STATE_READY = 1,
  eFS_STATE_OPEN_PENDING = 2,
  eFS_STATE_CLOSE_PENDING = 3,
  eFS_STATE_READ_PENDING = 4,
  eFS_STATE_CANCEL_REQUESTED = 7,
  eFS_STATE_FAILED = 8,  // the request's error holds the reason until ClearError
};

enum E_FS_SEEK_ORIGIN : u32 { eFS_SEEK_SET = 0, eFS_SEEK_CURRENT = 1, eFS_SEEK_END = 2 };

constexpr u32 kFsMaxPath = 1024;      // wide characters of a path, root or current directory
constexpr u32 kFsMaxMountName = 256;
constexpr u32 kFsPriorityCount = 8;   // 0 lowest .. 7 highest
constexpr u64 kFsReadChunk = 512 * 1024;
constexpr u32 kFsReadBurst = 10;      // chunks in a row before an equal-priority request gets its turn

// A file time in local calendar fields.
struct S_FILE_DATE_TIME {
  u16 year;
  u8 month;
  u8 day;
  u8 hour;
  u8 minute;
  u8 second;
  u8 reserved;
};

struct S_FILE_INFO {
  u32 entryType;   // 1: a file
  u32 deviceCode;  // 4 optical, 2 hard disk, 0 network
  u64 size;        // file or view size
  S_FILE_DATE_TIME creationTime;
  S_FILE_DATE_TIME lastWriteTime;
  S_FILE_DATE_TIME lastAccessTime;
  char name[1024];  // mount name and the path inside it ("DATA:/Data/x"), empty for a view
};

struct CMountPoint;
struct COpenFile;
struct CFileRequest;
struct CFileDevice;

// Joins a mount's current directory and a path inside the mount into
// "/a/b" form: "." is dropped, ".." removes the last component (eFS_NOT_FOUND
// above the root), an empty component or a control character is
// eFS_NOT_FOUND, more than kFsMaxPath characters eFS_CONVERSION. A path
// starting with a separator starts at the root; a trailing separator is kept.
// out holds kFsMaxPath + 1 characters.
i32 NormalizeMountPath(const plat::WCHAR* currentDirectory, const plat::WCHAR* path, plat::WCHAR* out);

class CFileSystem {
 public:
  // Bytes of the block the file system lives in (its object and pools).
  static u64 GetRequiredSize(const S_FILE_SYSTEM_CONFIG& config);
  // Builds the file system at the start of a 64-byte aligned block of
  // GetRequiredSize bytes; null when Initialize refuses.
  [[nodiscard]] static CFileSystem* Create(void* memory, const S_FILE_SYSTEM_CONFIG& config);

  // Builds the pools behind the object and starts the configured devices.
  // eFS_BAD_ARGUMENT: no open files (or more than 65,535), no mount points, no
  // device or a priority outside -2..2; eFS_ALREADY_INITIALISED;
  // eFS_HAS_FILE_SYSTEM; eFS_THREAD (everything undone).
  [[nodiscard]] i32 Initialize(const S_FILE_SYSTEM_CONFIG& config);
  // Fails every queued request with eFS_CANCELLED, stops and joins the device
  // threads, waits for calls in progress to return, closes every file.
  i32 Shutdown();

  // Mounts a directory with a drive letter ("X:\dir") under a name of at
  // least two letters, digits or "_" with ":" allowed only last ("DATA:").
  // The first mount becomes the default.
  [[nodiscard]] i32 Mount(const char* root, const char* name);
  // Makes the path's mount the default and the path its current directory.
  i32 SetCurrentDirectory(const char* path);

  // path: "NAME:path", or a path inside the default mount. priority 0-7.
  // Without noWait returns when the open has completed.
  [[nodiscard]] i32 Open(const char* path, u32 mode, u32 priority, u64* handle, u64 reserved, bool noWait);
  // A read-only view of part of an open file (offset and length within the
  // parent), sharing its operating-system handle; ready at once.
  [[nodiscard]] i32 OpenRange(u64 handle, u64 offset, u64 length, u32 mode, u32 priority, u64* viewHandle);
  // Reads at the current position / at an offset (the position then follows
  // the bytes read). *countOut receives the count clamped to the file at once.
  i32 Read(u64 handle, void* buffer, u64 count, u64* countOut, bool noWait);
  i32 ReadAt(u64 handle, u64 offset, void* buffer, u64 count, u64* countOut, bool noWait);
  // The new position is raised to 0 and, unless allowBeyondEnd, lowered to the size.
  i32 Seek(u64 handle, i64 offset, u32 origin, u64* position, bool allowBeyondEnd);
  // *handle is cleared once the close has completed; with noWait it stays
  // while the close runs.
  i32 Close(u64* handle, bool noWait);
  // Cancels what is pending, closes and waits; 0 for any valid handle.
  i32 CloseAndWait(u64 handle);

  // Waits until no operation is pending, then reports the state.
  i32 WaitState(u64 handle, u32* state);
  // The state without waiting: 0 for an invalid handle, -1 when not
  // initialised; *error receives the failed request's error.
  i32 GetState(u64 handle, i32* error);
  // Failed -> ready.
  i32 ClearError(u64 handle);
  i32 GetInfo(u64 handle, S_FILE_INFO* info);
  // The position after the pending read, or the current one (0 when invalid).
  u64 GetPosition(u64 handle);
  u64 GetSize(u64 handle);
  u32 GetPriority(u64 handle);  // 2 for an invalid handle
  // Takes effect at the device's next chunk boundary.
  i32 SetPriority(u64 handle, u32 priority);

  // Test hook: called before each read chunk on the thread that reads it
  // (the device's, or the caller's for a small read the idle device leaves to it).
  using ChunkObserver = void (*)(void* context, u64 handle, u64 fileOffset, u64 size);
  void SetChunkObserver(ChunkObserver observer, void* context);

 private:
  friend struct CFileDevice;
  class CCallScope;

  CFileRequest* Lookup(u64 handle) const;
  i32 Resolve(const plat::WCHAR* path, CMountPoint** mount, plat::WCHAR* out);
  i32 OpenSystemPath(const plat::WCHAR* path, CMountPoint** mount, plat::WCHAR* out);
  i32 StartRead(u64 handle, bool atOffset, u64 offset, void* buffer, u64 count, u64* countOut, bool noWait);
  void FreeRequest(CFileRequest* request, plat::HANDLE* closeLater);
  // Sets the request's completion event and counts it for the watchers.
  void SignalCompletion(CFileRequest* request);
  void StopDevices();
  void Unwind();

  std::atomic<u32> m_initialised{0};
  std::atomic<i32> m_calls{0};  // public calls in progress
  std::atomic<u64> m_completions{0};  // completion events set so far
  plat::CRITICAL_SECTION m_lock;
  COpenFile* m_files = nullptr;
  CFileRequest* m_requests = nullptr;
  CMountPoint* m_mounts = nullptr;
  u32 m_fileCount = 0;  // also the request count
  u32 m_mountCount = 0;
  CMountPoint* m_freeMounts = nullptr;
  CMountPoint* m_mounted = nullptr;  // newest first
  CMountPoint* m_defaultMount = nullptr;
  CFileDevice* m_devices[3] = {};  // optical, hard disk, network
  u64 m_serial = 0;                // counts opens and views; part of every handle
  ChunkObserver m_chunkObserver = nullptr;
  void* m_chunkObserverContext = nullptr;
};

}  // namespace orgl
