/*
 * Implements Windows-shaped file calls on POSIX descriptors, reporting failure through a return
 * value plus SetLastError. Paths are parsed and resolved to a host path first; open files and
 * directory searches then live as KernelObject subclasses, and handles are turned back into them
 * by dynamic_cast. Open files are also listed by device and inode in a process-wide table, which
 * opening consults for share conflicts and deleting and renaming consult for refused deletion.
 * Sequential reads and writes are the offset-based ones wrapped in a lock on a file pointer kept
 * in the object. A search takes a sorted snapshot of the directory up front, and later calls just
 * walk through it.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>

#include "platform/detail/kernel_object.h"
#include "platform/detail/path.h"
#include "platform/text.h"

namespace plat {

namespace {

// A file time tick is 100 nanoseconds, so nanoseconds divide by 100 to give ticks and 10,000 ticks
// make a millisecond.
constexpr i64 kTicksPerSecond = 10'000'000;
constexpr i64 kEpochDifference = 11'644'473'600;  // seconds from 1601-01-01 to 1970-01-01

struct FileObject;

// Open files of this process by identity, for share-mode checks.
struct ShareTable {
  // Guards the map and also keeps the objects it points to alive during a scan, because a
  // registered FileObject must take this lock to remove itself before it goes away.
  std::mutex lock;
  // A multimap because one file can be open through several handles at once. The pointers do not
  // own their objects.
  std::multimap<std::pair<dev_t, ino_t>, FileObject*> open;
};

ShareTable& Shares() {
  static ShareTable* table = new ShareTable();  // lives through static teardown
  return *table;
}

struct FileObject final : KernelObject {
  // Owned by this object and closed in the destructor; -1 until the open succeeds.
  int fd = -1;
  // Device and inode together form the key in the share table, so two different names for one file
  // still meet there. They must not change while the object is registered, or the destructor would
  // search under the wrong key.
  dev_t device = 0;
  ino_t inode = 0;
  // The access asked for, checked by reads and writes themselves. A handle opened with neither
  // access bit has a readable descriptor, yet ReadFileAt refuses it because of this field.
  DWORD access = 0;
  DWORD share = 0;
  // Set once the object is in the share table. It tells the destructor whether to take the table
  // lock, which lets CreateFileW delete an unregistered object while holding that lock.
  bool registered = false;
  // Held for a whole sequential transfer or seek, so two threads using one handle cannot read the
  // same position twice. It is not recursive: ReadFileAt and WriteFileAt run under it and must not
  // lock it.
  std::mutex positionLock;
  // The file pointer is kept here and not in the descriptor, since pread and pwrite neither use
  // nor move the kernel's own offset.
  i64 position = 0;

  ~FileObject() override {
    // Unregistering comes before closing. Once the descriptor is closed the inode number may be
    // reused, and a leftover entry would then be taken for a handle on an unrelated file.
    if (registered) {
      ShareTable& table = Shares();
      std::lock_guard lk(table.lock);
      auto range = table.open.equal_range({device, inode});
      for (auto it = range.first; it != range.second; ++it) {
        // Other handles on the same file share this key, so the entry is picked by pointer and
        // only that one is erased.
        if (it->second == this) {
          table.open.erase(it);
          break;
        }
      }
    }
    if (fd >= 0) close(fd);
  }
};

struct FindObject final : KernelObject {
  std::mutex lock;
  std::vector<WIN32_FIND_DATAW> entries;
  // Index of the entry the next FindNextFileW call returns.
  size_t next = 0;
};

// Returns a borrowed pointer, or null for a handle of another kind, such as a search. The all-ones
// value is excluded first because dynamic_cast reads the object it is given and no object lies
// there.
FileObject* AsFile(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  return dynamic_cast<FileObject*>(handle);
}

// Lets a caller set the error and return in one statement; the false converts to a BOOL of 0.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The test runs both ways: each side's access must be allowed by the other's sharing. If an open
// handle reads and shares only reading, a new open for writing conflicts even when it shares
// everything itself. Delete sharing plays no part here; HeldWithoutShareDelete looks at that.
bool Conflicts(DWORD accessA, DWORD shareA, DWORD accessB, DWORD shareB) {
  auto refuses = [](DWORD access, DWORD otherShare) {
    return ((access & GENERIC_READ) && !(otherShare & FILE_SHARE_READ)) ||
           ((access & GENERIC_WRITE) && !(otherShare & FILE_SHARE_WRITE));
  };
  return refuses(accessA, shareB) || refuses(accessB, shareA);
}

// Whether a handle of this process holds the file without sharing deletion.
bool HeldWithoutShareDelete(const struct stat& st) {
  ShareTable& table = Shares();
  std::lock_guard lk(table.lock);
  auto range = table.open.equal_range({st.st_dev, st.st_ino});
  for (auto it = range.first; it != range.second; ++it) {
    if (!(it->second->share & FILE_SHARE_DELETE)) return true;
  }
  return false;
}

// Makes a folder's changed entries durable.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(detail::ErrorFromErrno(errno));
  const bool ok = fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  close(fd);
  return ok ? true : Fail(detail::ErrorFromErrno(error));
}

std::string ParentOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  // "/tmp/x" gives "/tmp". For "/x" the slash is at 0 and substr would give an empty string, so
  // the root is returned instead.
  return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

FILETIME ToFileTime(i64 seconds, i64 nanoseconds) {
  // The epoch shift comes before scaling. For 1970-01-01 the result is 11,644,473,600 * 10,000,000
  // = 116,444,736,000,000,000 ticks, then split into two 32-bit halves.
  const u64 ticks = static_cast<u64>((seconds + kEpochDifference) * kTicksPerSecond + nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

u64 Ticks(const FILETIME& t) { return (u64{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(i64 days, i64* year, unsigned* month, unsigned* day) {
  // Moves day 0 to 0000-03-01. Years then run from March to February, which puts the leap day last
  // and keeps month lengths regular. Day 0 becomes 719468: era 4, day 135080 of the era, year 369
  // of the era, day 306 of that year, month index 10, which comes out as 1970-01-01.
  days += 719468;
  // 146097 is the number of days in 400 Gregorian years. The adjustment for negative values makes
  // the division round down, so the day within the era stays in 0 to 146096.
  const i64 era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days already passed before dividing by 365, so that the last day of a leap
  // year does not spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index counted from March: 0 is March, 9 December, 10 January and 11 February. (153 * mp
  // + 2) / 5 is the number of days before that month, for example 31 for April and 61 for May.
  // January and February belong to the next calendar year, hence the extra 1 on the year.
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<i64>(yoe) + era * 400 + (*month <= 2 ? 1 : 0);
}

void FillTimes(const struct statx& sx, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  // statx reports in stx_mask which fields it filled; the birth time must not be read when its bit
  // is clear.
  const auto& born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  if (creation) *creation = ToFileTime(born.tv_sec, born.tv_nsec);
  if (lastAccess) *lastAccess = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  if (lastWrite) *lastWrite = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
}

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;

DWORD AttributesOf(mode_t mode) {
  // Any one write bit, for owner, group or others, makes the entry writable here. Mode 0444 is
  // read-only and 0644 is not. The normal attribute stands alone and is not combined with others.
  if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY | ((mode & 0222) ? 0 : FILE_ATTRIBUTE_READONLY);
  return (mode & 0222) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

bool WidePath(const char* path, std::u16string* wide) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  if (!Utf8ToUtf16(path, wide)) return Fail(ERROR_INVALID_NAME);
  return true;
}

// Parses and resolves; false with the last error set when the path is
// malformed or its drive unknown.
bool Resolve(const WCHAR* path, detail::WinPath* parsed, std::string* host, DWORD* missing, bool wildcards = false) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  DWORD error = detail::ParseWindowsPath(path, parsed, wildcards);
  // A path whose target does not exist is not a failure here: the call returns true and leaves the
  // reason in *missing, with 0 meaning the target was found. Callers must look at it, because
  // creating a file and choosing a rename target accept a missing last component.
  if (!error) error = detail::ResolveHostPath(*parsed, host, missing);
  return error ? Fail(error) : true;
}

// Folds the letters A to Z only; other characters, accented letters included, must match exactly.
char16_t FoldWide(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Matches the whole name in one pass, remembering just the latest star. An earlier star never
// needs another try, since a later one can absorb whatever the earlier would have.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || FoldWide(pattern[p]) == FoldWide(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // On a mismatch the latest star takes one more character and matching restarts behind it.
      // With "a*c" and "abcc" the star first takes nothing, then "b", then "bc", after which the
      // final "c" fits and the name is used up.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = FoldWide(a[i]), y = FoldWide(b[i]);
    if (x != y) return x < y;
  }
  // A name that is a prefix of another sorts first. Names that differ only in case fall back to
  // the exact comparison, so their order is fixed: "A" comes before "a".
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A transfer at the file pointer, which then moves by the bytes moved.
template <typename Transfer>
BOOL AtFilePointer(HANDLE handle, DWORD* done, Transfer transfer) {
  FileObject* file = AsFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard lk(file->positionLock);
  DWORD n = 0;
  const BOOL ok = transfer(static_cast<u64>(file->position), &n);
  // Applied on failure too, as the transfer reports what it moved before the error. A 50-byte
  // write at position 100 that fails after 20 bytes leaves the pointer at 120.
  file->position += n;
  if (done) *done = n;
  return ok;
}

}  // namespace

// ---- files ------------------------------------------------------------------

HANDLE CreateFileW(const WCHAR* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD attributes) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    return FailHandle(ERROR_INVALID_PARAMETER);
  }
  detail::WinPath parsed;
  std::string host;
  DWORD missing = 0;
  if (!Resolve(path, &parsed, &host, &missing)) return INVALID_HANDLE_VALUE;
  if (parsed.parts.empty()) return FailHandle(ERROR_ACCESS_DENIED);  // a drive root
  if (parsed.trailingSeparator) return FailHandle(ERROR_INVALID_NAME);
  // A missing last component may still be created below, but a missing folder on the way ends the
  // open whatever the disposition.
  if (missing == ERROR_PATH_NOT_FOUND) return FailHandle(ERROR_PATH_NOT_FOUND);
  const bool existed = missing == ERROR_SUCCESS;
  if (!existed && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    return FailHandle(ERROR_FILE_NOT_FOUND);
  }
  if (existed && disposition == CREATE_NEW) return FailHandle(ERROR_FILE_EXISTS);

  int flags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) flags |= O_RDWR;
  else if (access & GENERIC_WRITE) flags |= O_WRONLY;
  else flags |= O_RDONLY;
  // O_EXCL makes the kernel refuse a file that appeared after the path was resolved, so CREATE_NEW
  // never opens an existing one.
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;
  // Applies only when the open creates the file, and is reduced by the process umask. With 0444
  // the creating handle can still write, since the mode governs later opens. Other attribute bits
  // are ignored.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

  auto* file = new (std::nothrow) FileObject();
  if (!file) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  file->access = access;
  file->share = shareMode;
  {
    ShareTable& table = Shares();
    // Held from the open through the insertion. If it were released in between, two conflicting
    // opens could both find no rival and both succeed.
    std::lock_guard lk(table.lock);
    file->fd = open(host.c_str(), flags, mode);
    DWORD error = ERROR_SUCCESS;
    struct stat st;
    if (file->fd < 0) {
      error = errno == EEXIST ? ERROR_FILE_EXISTS : detail::ErrorFromErrno(errno);
    } else if (fstat(file->fd, &st) != 0) {
      error = detail::ErrorFromErrno(errno);
    } else if (S_ISDIR(st.st_mode)) {
      error = ERROR_ACCESS_DENIED;
    } else {
      file->device = st.st_dev;
      file->inode = st.st_ino;
      auto range = table.open.equal_range({st.st_dev, st.st_ino});
      for (auto it = range.first; it != range.second; ++it) {
        if (Conflicts(access, shareMode, it->second->access, it->second->share)) error = ERROR_SHARING_VIOLATION;
      }
    }
    // The object is not registered yet, so its destructor leaves the table lock alone; deleting a
    // registered one inside this block would deadlock.
    if (error) {
      delete file;  // closes the descriptor
      return FailHandle(error);
    }
    table.open.emplace(std::make_pair(file->device, file->inode), file);
    file->registered = true;
  }
  // Truncated only once sharing allowed the open.
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(file->fd, 0) != 0) {
    // Taken before the delete, whose close may change errno. The table lock has been released by
    // now, as the destructor needs it to unregister the object.
    const DWORD error = detail::ErrorFromErrno(errno);
    delete file;
    return FailHandle(error);
  }
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return file;
}

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD attributes) {
  std::u16string wide;
  if (!WidePath(path, &wide)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), access, shareMode, disposition, attributes);
}

BOOL ReadFileAt(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead, u64 offset) {
  if (bytesRead) *bytesRead = 0;
  FileObject* file = AsFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  if (!(file->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);
  if ((!buffer && count) || offset > static_cast<u64>(INT64_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  // pread may return less than asked before the end of the file, so the loop goes on until the
  // count is met or it returns 0. An interrupted call is repeated from the same offset.
  while (done < count) {
    const ssize_t n = pread(file->fd, static_cast<u8*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytesRead) *bytesRead = done;
      return Fail(detail::ErrorFromErrno(errno));
    }
    if (n == 0) break;  // end of file
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return 1;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* bytesRead) {
  return AtFilePointer(handle, bytesRead, [&](u64 at, DWORD* n) { return ReadFileAt(handle, buffer, count, n, at); });
}

BOOL WriteFileAt(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten, u64 offset) {
  if (bytesWritten) *bytesWritten = 0;
  FileObject* file = AsFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
  if ((!buffer && count) || offset > static_cast<u64>(INT64_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  while (done < count) {
    const ssize_t n =
        pwrite(file->fd, static_cast<const u8*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress is reported as a full disk, as retrying it could loop
    // forever. The bytes already written stay in the file and are counted in *bytesWritten.
    if (n <= 0) {
      if (bytesWritten) *bytesWritten = done;
      return Fail(n < 0 ? detail::ErrorFromErrno(errno) : ERROR_DISK_FULL);
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return 1;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* bytesWritten) {
  return AtFilePointer(handle, bytesWritten,
                       [&](u64 at, DWORD* n) { return WriteFileAt(handle, buffer, count, n, at); });
}

BOOL SetFilePointerEx(HANDLE handle, i64 distance, i64* newPosition, DWORD method) {
  FileObject* file = AsFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard lk(file->positionLock);
  i64 base = 0;
  if (method == FILE_CURRENT) {
    base = file->position;
  } else if (method == FILE_END) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) return Fail(detail::ErrorFromErrno(errno));
    base = st.st_size;
  } else if (method != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  i64 target = 0;
  // The new position is stored only after both checks, so a failed seek leaves the pointer where
  // it was. From the end of a 100-byte file, -30 gives 70 and -101 fails. A position past the end
  // is accepted, and a read there returns 0 bytes.
  if (__builtin_add_overflow(base, distance, &target)) return Fail(ERROR_INVALID_PARAMETER);
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  file->position = target;
  if (newPosition) *newPosition = target;
  return 1;
}

BOOL GetFileSizeEx(HANDLE handle, i64* size) {
  FileObject* file = AsFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return Fail(detail::ErrorFromErrno(errno));
  *size = st.st_size;
  return 1;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  FileObject* file = AsFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  struct statx sx;
  // With an empty path and AT_EMPTY_PATH, statx describes the descriptor itself, so the times are
  // right even after the file was renamed.
  if (statx(file->fd, "", AT_EMPTY_PATH, kStatxMask, &sx) != 0) return Fail(detail::ErrorFromErrno(errno));
  FillTimes(sx, creation, lastAccess, lastWrite);
  return 1;
}

BOOL FlushFileBuffers(HANDLE handle) {
  FileObject* file = AsFile(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  // Writes here go straight to the kernel through pwrite, so fsync has no buffer of this layer to
  // empty first.
  if (fsync(file->fd) != 0) return Fail(detail::ErrorFromErrno(errno));
  return 1;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local || Ticks(*utc) > static_cast<u64>(INT64_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  const i64 ticks = static_cast<i64>(Ticks(*utc));
  // Whole seconds are enough to look up the zone offset. The shift below is applied to the full
  // tick count, so the fraction survives.
  const time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond - kEpochDifference);
  tm fields{};
  if (!localtime_r(&seconds, &fields)) return Fail(ERROR_INVALID_PARAMETER);
  i64 shifted = 0;
  // tm_gmtoff is seconds east of UTC, daylight saving included: one hour east adds 3600 *
  // 10,000,000 ticks. A result before 1601 cannot be represented and is refused.
  if (__builtin_add_overflow(ticks, static_cast<i64>(fields.tm_gmtoff) * kTicksPerSecond, &shifted) || shifted < 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  local->dwLowDateTime = static_cast<DWORD>(shifted);
  local->dwHighDateTime = static_cast<DWORD>(static_cast<u64>(shifted) >> 32);
  return 1;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* fields) {
  if (!time || !fields || Ticks(*time) > static_cast<u64>(INT64_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  const u64 ticks = Ticks(*time);
  const i64 seconds = static_cast<i64>(ticks / kTicksPerSecond) - kEpochDifference;
  // Rounds down for times before 1970. One second before the epoch gives (-1 - 86399) / 86400 = -1
  // and second 86399 of that day, which is 23:59:59 on 1969-12-31.
  const i64 days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const i64 secondOfDay = seconds - days * 86400;
  i64 year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, &year, &month, &day);
  // The largest accepted time falls in the year 30828, which fits in 16 bits.
  fields->wYear = static_cast<WORD>(year);
  fields->wMonth = static_cast<WORD>(month);
  fields->wDay = static_cast<WORD>(day);
  // Sunday is 0. The remainder can be as low as -6, and adding 11 keeps the sum positive: day 0
  // gives 11 % 7 = 4, Thursday, and day -1 gives 10 % 7 = 3, Wednesday.
  fields->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  fields->wHour = static_cast<WORD>(secondOfDay / 3600);
  fields->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  fields->wSecond = static_cast<WORD>(secondOfDay % 60);
  fields->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10'000);
  return 1;
}

DWORD GetFileAttributesW(const WCHAR* path) {
  detail::WinPath parsed;
  std::string host;
  DWORD missing = 0;
  if (!Resolve(path, &parsed, &host, &missing)) return INVALID_FILE_ATTRIBUTES;
  if (missing) {
    SetLastError(missing);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  // stat follows a symbolic link, so the attributes are those of its target.
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(detail::ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st.st_mode);
}

DWORD GetFileAttributesA(const char* path) {
  std::u16string wide;
  if (!WidePath(path, &wide)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide.c_str());
}

// ---- deleting and renaming -------------------------------------------------

BOOL DeleteFileW(const WCHAR* path) {
  detail::WinPath parsed;
  std::string host;
  DWORD missing = 0;
  if (!Resolve(path, &parsed, &host, &missing)) return 0;
  if (missing) return Fail(missing);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Fail(detail::ErrorFromErrno(errno));
  // Checked here because unlink depends on the folder's permissions, and would remove a file that
  // has no write bit of its own.
  if (S_ISDIR(st.st_mode) || !(st.st_mode & 0222)) return Fail(ERROR_ACCESS_DENIED);
  if (HeldWithoutShareDelete(st)) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(host.c_str()) != 0) return Fail(detail::ErrorFromErrno(errno));
  return 1;
}

BOOL MoveFileExW(const WCHAR* from, const WCHAR* to, DWORD flags) {
  detail::WinPath parsedFrom, parsedTo;
  std::string hostFrom, hostTo;
  DWORD missingFrom = 0, missingTo = 0;
  if (!Resolve(from, &parsedFrom, &hostFrom, &missingFrom) || !Resolve(to, &parsedTo, &hostTo, &missingTo)) return 0;
  if (parsedFrom.parts.empty() || parsedTo.parts.empty()) return Fail(ERROR_ACCESS_DENIED);  // a drive root
  if (missingFrom) return Fail(missingFrom);
  if (missingTo == ERROR_PATH_NOT_FOUND) return Fail(ERROR_PATH_NOT_FOUND);
  struct stat st;
  if (lstat(hostFrom.c_str(), &st) != 0) return Fail(detail::ErrorFromErrno(errno));
  if (HeldWithoutShareDelete(st)) return Fail(ERROR_SHARING_VIOLATION);
  if (!missingTo) {
    struct stat target;
    if (lstat(hostTo.c_str(), &target) != 0) return Fail(detail::ErrorFromErrno(errno));
    // When both names lead to the same file nothing would be replaced, so neither the replace flag
    // nor the target checks apply.
    const bool same = target.st_dev == st.st_dev && target.st_ino == st.st_ino;
    if (!same) {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(target.st_mode)) return Fail(ERROR_ACCESS_DENIED);
      if (HeldWithoutShareDelete(target)) return Fail(ERROR_SHARING_VIOLATION);
    }
  }
  if (std::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return Fail(detail::ErrorFromErrno(errno));
  if (flags & MOVEFILE_WRITE_THROUGH) {
    const std::string folderTo = ParentOf(hostTo), folderFrom = ParentOf(hostFrom);
    // A rename changes two folders when the parents differ, and both must be synced; within one
    // folder a single sync does. If a sync fails the call returns 0 although the rename has
    // already taken place.
    if (!SyncFolder(folderTo) || (folderFrom != folderTo && !SyncFolder(folderFrom))) return 0;
  }
  return 1;
}

// ---- directory searches -----------------------------------------------------

HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data) {
  if (!data) return FailHandle(ERROR_INVALID_PARAMETER);
  detail::WinPath parsed;
  if (!pattern) return FailHandle(ERROR_INVALID_PARAMETER);
  // Parsed without Resolve, because the last component is a mask and must be taken off before the
  // rest is looked up on the host.
  if (const DWORD error = detail::ParseWindowsPath(pattern, &parsed, true)) return FailHandle(error);
  if (parsed.parts.empty()) return FailHandle(ERROR_FILE_NOT_FOUND);
  std::u16string mask = parsed.parts.back();
  if (mask == u"*.*") mask.resize(1);  // "*.*" matches names without a dot too
  parsed.parts.pop_back();
  for (const auto& part : parsed.parts) {
    if (part.find_first_of(u"*?") != std::u16string::npos) return FailHandle(ERROR_INVALID_NAME);
  }
  std::string directory;
  DWORD missing = 0;
  if (const DWORD error = detail::ResolveHostPath(parsed, &directory, &missing)) return FailHandle(error);
  // What is looked up here is the folder to search, so even a missing last component counts as a
  // missing path.
  if (missing) return FailHandle(ERROR_PATH_NOT_FOUND);

  std::vector<std::pair<std::u16string, std::string>> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return FailHandle(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : detail::ErrorFromErrno(errno));
  // The mask was removed above, so this judges the searched folder itself.
  const bool root = detail::IsDriveRoot(parsed);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (root && (name == "." || name == "..")) continue;
    std::u16string wide;
    // Names that are not valid UTF-8 are left out, as are those of 260 units or more: cFileName
    // holds 259 and the closing NUL, which the zeroed entry supplies.
    if (!Utf8ToUtf16(name, &wide) || wide.size() >= MAX_PATH || !WildcardMatch(mask, wide)) continue;
    names.emplace_back(std::move(wide), name);
  }
  closedir(dir);
  if (names.empty()) return FailHandle(ERROR_FILE_NOT_FOUND);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return LessIgnoringCase(a.first, b.first); });

  auto* search = new (std::nothrow) FindObject();
  if (!search) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  for (const auto& [wide, name] : names) {
    WIN32_FIND_DATAW entry{};
    struct statx sx;
    // Avoids a doubled slash when the searched folder is the host root.
    const std::string full = directory == "/" ? "/" + name : directory + "/" + name;
    if (statx(AT_FDCWD, full.c_str(), 0, kStatxMask, &sx) != 0) continue;  // vanished meanwhile
    entry.dwFileAttributes = AttributesOf(sx.stx_mode);
    FillTimes(sx, &entry.ftCreationTime, &entry.ftLastAccessTime, &entry.ftLastWriteTime);
    // A directory keeps the zero size of the cleared entry. For a file the 64-bit size is split
    // into two halves.
    if (!S_ISDIR(sx.stx_mode)) {
      entry.nFileSizeHigh = static_cast<DWORD>(sx.stx_size >> 32);
      entry.nFileSizeLow = static_cast<DWORD>(sx.stx_size);
    }
    std::copy(wide.begin(), wide.end(), entry.cFileName);
    search->entries.push_back(entry);
  }
  if (search->entries.empty()) {
    delete search;
    return FailHandle(ERROR_FILE_NOT_FOUND);
  }
  *data = search->entries[0];
  // Entry 0 has just been handed out. Entries were copied in full, so changes made to the folder
  // later do not show in this search.
  search->next = 1;
  SetLastError(ERROR_SUCCESS);
  return search;
}

BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* data) {
  auto* search = handle && handle != INVALID_HANDLE_VALUE ? dynamic_cast<FindObject*>(handle) : nullptr;
  if (!search) return Fail(ERROR_INVALID_HANDLE);
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  // Reading the entry and advancing the index happen under one lock, so threads sharing a search
  // each get a different entry.
  std::lock_guard lk(search->lock);
  if (search->next >= search->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = search->entries[search->next++];
  return 1;
}

BOOL FindClose(HANDLE handle) {
  auto* search = handle && handle != INVALID_HANDLE_VALUE ? dynamic_cast<FindObject*>(handle) : nullptr;
  if (!search) return Fail(ERROR_INVALID_HANDLE);
  // Gives up the handle's reference and does not delete the object directly. The cast above keeps
  // a file handle from being closed through this call.
  detail::Release(search);
  return 1;
}

}  // namespace plat
