#pragma once
// Files, directories, drives and the current directory, shaped like the
// Windows calls the game makes.
//
// Paths keep the Windows shape: "C:\dir\name", "\" and "/" both separate,
// "." and ".." are folded. The drive "C:" is the host's "/"; other letters
// exist only while mapped (test::MapDrive), which is how tests give the game
// roots of their own. A relative path resolves against the current
// directory, which this layer keeps itself: SetCurrentDirectory never
// changes the host process's directory.
//
// A name that does not exist as written is looked up again without regard to
// case, component by component (the game's data were made on a file system
// that ignores case). When several names match, the first in sorted order is
// taken and the layer says so once on stderr.
//
// Share modes are honoured between handles of this process: an open whose
// access or sharing conflicts with an open handle of the same file fails with
// ERROR_SHARING_VIOLATION.
#include <string>
#include <vector>

#include "platform/sync.h"  // CloseHandle closes files
#include "platform/time.h"
#include "platform/types.h"
#include "platform/window_handle.h"

namespace plat {

// All bits set, as CreateFile and FindFirstFile report failure. Never pass it
// to CloseHandle.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uptr{0});

constexpr DWORD MAX_PATH = 260;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// 100-nanosecond intervals since 1601-01-01 (UTC unless converted).
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  WCHAR cFileName[MAX_PATH];
};

// ---- files ------------------------------------------------------------------

// access: GENERIC_READ and/or GENERIC_WRITE. On success after CREATE_ALWAYS or
// OPEN_ALWAYS the last error is ERROR_ALREADY_EXISTS when the file existed,
// else 0. Failures: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (a directory
// on the way is missing), ERROR_FILE_EXISTS (CREATE_NEW), ERROR_ACCESS_DENIED
// (also for a directory), ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME.
HANDLE CreateFileW(const WCHAR* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD attributes);
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD attributes);

// Reads at the file pointer, which moves by the bytes read.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead);
// Reads at an explicit offset; the file pointer is neither used nor moved.
// Returns fewer bytes than asked only at the end of the file (0 at or past
// it, which is a success).
BOOL ReadFileAt(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead, u64 offset);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten);
BOOL WriteFileAt(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten, u64 offset);
// method: FILE_BEGIN, FILE_CURRENT, FILE_END. A negative result position
// fails with ERROR_NEGATIVE_SEEK.
BOOL SetFilePointerEx(HANDLE file, i64 distance, i64* newPosition, DWORD method);
BOOL GetFileSizeEx(HANDLE file, i64* size);
// Any pointer may be null. Creation time falls back to the last write time
// where the host file system keeps none.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
BOOL FlushFileBuffers(HANDLE file);

// UTC file time to local file time (the zone offset in force at that instant).
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// File time to calendar fields.
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* fields);

// FILE_ATTRIBUTE_* of a file or directory, or INVALID_FILE_ATTRIBUTES with
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
DWORD GetFileAttributesW(const WCHAR* path);
DWORD GetFileAttributesA(const char* path);

// ---- deleting and renaming -------------------------------------------------

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Refuses directories and read-only files (ERROR_ACCESS_DENIED) and files
// open without FILE_SHARE_DELETE (ERROR_SHARING_VIOLATION).
BOOL DeleteFileW(const WCHAR* path);
// Renames a file or directory in one step: a replaced file is never seen
// absent or half written. Without MOVEFILE_REPLACE_EXISTING an existing
// target fails with ERROR_ALREADY_EXISTS; a directory is never replaced
// (ERROR_ACCESS_DENIED); open files must share deletion. Both names must lie
// on one volume (ERROR_NOT_SAME_DEVICE). MOVEFILE_WRITE_THROUGH returns only
// once the changed folder entries are on the disk.
BOOL MoveFileExW(const WCHAR* from, const WCHAR* to, DWORD flags);

// ---- special folders, folder creation and free space -------------------------

constexpr int CSIDL_PERSONAL = 0x0005;  // the user's Documents folder

// The folder's Windows path (at most MAX_PATH units with the NUL), created
// with its parents when `create` is set; FALSE when the folder is unknown,
// missing without `create`, or cannot be made. Only CSIDL_PERSONAL exists:
// the desktop takes the XDG documents folder (else $HOME/Documents);
// Headless has none until a test sets it (test::SetDocumentsFolder). The
// owner window is not used.
BOOL SHGetSpecialFolderPathW(HWND owner, WCHAR* path, int folder, BOOL create);
BOOL SHGetSpecialFolderPathA(HWND owner, char* path, int folder, BOOL create);

// Creates a folder with every missing parent. Returns ERROR_SUCCESS,
// ERROR_ALREADY_EXISTS (a folder is there), ERROR_FILE_EXISTS (a file is),
// ERROR_BAD_PATHNAME (not a full path), ERROR_PATH_NOT_FOUND (a parent is a
// file, or the drive is unknown) or the error that stopped it.
int SHCreateDirectory(HWND owner, const WCHAR* path);

// Free and total bytes of the volume holding an existing folder (null: the
// current directory); any output may be null.
BOOL GetDiskFreeSpaceExW(const WCHAR* directory, u64* freeToCaller, u64* totalBytes, u64* totalFreeBytes);
BOOL GetDiskFreeSpaceExA(const char* directory, u64* freeToCaller, u64* totalBytes, u64* totalFreeBytes);

// ---- buffered streams ---------------------------------------------------------

// The C library's buffered files, opened by wide name through CreateFileW
// (so names resolve and share modes apply as there; streams share reading
// and writing). Modes "r", "w", "a", each with an optional "+"; "b" and "t"
// are accepted and both mean binary. Not safe for use by two threads at once.
struct FILE;
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
size_t fread(void* buffer, size_t size, size_t count, FILE* stream);
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream);
// 0, or EOF when buffered bytes could not be written.
int fflush(FILE* stream);
// Flushes and closes; the stream is gone either way. 0, or EOF when a
// buffered write or the close failed.
int fclose(FILE* stream);
int feof(FILE* stream);
int ferror(FILE* stream);
void clearerr(FILE* stream);
// origin: SEEK_SET, SEEK_CUR, SEEK_END; 0 or -1.
int _fseeki64(FILE* stream, i64 offset, int origin);
i64 _ftelli64(FILE* stream);
// The stream's file, for FlushFileBuffers, GetFileSizeEx or GetFileTime
// (flush the stream first); owned by the stream.
HANDLE GetStreamFileHandle(FILE* stream);

// ---- directory searches -----------------------------------------------------

// pattern: a directory path and a last component with "*" and "?", matched
// without regard to case. Entries come sorted by name; "." and ".." are
// listed except in a drive's root. No match: ERROR_FILE_NOT_FOUND.
HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

// ---- drives and directories -------------------------------------------------

// root: "X:\" (or "X:"); null means the current directory's drive. "C:" is
// fixed; unmapped letters give DRIVE_NO_ROOT_DIR, a UNC root DRIVE_REMOTE.
UINT GetDriveTypeW(const WCHAR* root);
UINT GetDriveTypeA(const char* root);

// Returns the length without the NUL, or the size needed with it when the
// buffer is too small.
DWORD GetCurrentDirectoryW(DWORD size, WCHAR* buffer);
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
// The directory must exist.
BOOL SetCurrentDirectoryW(const WCHAR* path);
BOOL SetCurrentDirectoryA(const char* path);
// The absolute, folded form of a path (no file-system access).
DWORD GetFullPathNameW(const WCHAR* path, DWORD size, WCHAR* buffer);

// The Windows form of a host path ("/tmp/x" -> "C:\tmp\x", or the mapped
// drive whose root holds it).
std::string HostPathToWindows(const std::string& hostPath);
// The host form of a Windows path (relative ones against the current
// directory; ".": the current directory itself), for messages to the user;
// "" for an unmapped drive or a name Windows refuses.
std::string WindowsPathToHost(const std::string& path);

namespace test {
// Maps a drive letter to a host directory with a drive type; mapping "C"
// replaces the host root. ResetDrives restores "C:" = "/" alone.
void MapDrive(char letter, const std::string& hostRoot, UINT driveType);
void ResetDrives();
// The warnings given about names that matched several files, oldest first.
std::vector<std::string> TakeFileWarnings();
// The host folder that CSIDL_PERSONAL names ("" = none), on either backend;
// ResetDocumentsFolder returns to the backend's own.
void SetDocumentsFolder(const std::string& hostPath);
void ResetDocumentsFolder();
// What GetDiskFreeSpaceEx reports as free, or that it fails; reset: the
// volume's own figures.
void SetDiskFreeSpace(u64 bytes);
void FailDiskFreeSpace();
void ResetDiskFreeSpace();
}  // namespace test

}  // namespace plat
