// The Documents folder, folder creation with parents and volume free space.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/detail/path.h"
#include "platform/file.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace plat {

namespace {

// Which numbers GetDiskFreeSpaceExW reports. Injected replaces both free counts with freeBytes but
// leaves the total size to the volume, and Failing turns a query that would have succeeded into
// ERROR_GEN_FAILURE.
enum class FreeSpace { Volume, Injected, Failing };

// The lock guards the three fields below it. Readers copy what they need under it and let go
// before they use the file system.
struct FolderState {
  std::mutex lock;
  std::optional<std::string> documents;  // set by a test
  FreeSpace freeSpace = FreeSpace::Volume;
  u64 freeBytes = 0;
};

FolderState& State() {
  static FolderState* state = new FolderState();  // lives through static teardown
  return *state;
}

// An unset, empty or relative value comes back as an empty string, which XdgDocumentsFolder takes
// as not set: "/home/u" is kept, "conf" is dropped.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? std::string(value) : std::string();
}

std::string DocumentsHostFolder() {
  {
    FolderState& s = State();
    std::lock_guard lk(s.lock);
    // A folder set by a test wins even in headless mode. It may be set to an empty string, which
    // DocumentsFolder then reports as a path not found.
    if (s.documents) return *s.documents;
  }
  return IsHeadless() ? std::string() : detail::XdgDocumentsFolder(AbsoluteEnv("HOME"), AbsoluteEnv("XDG_CONFIG_HOME"));
}

bool MakeHostFolders(const std::string& path) {
  // Each prefix that ends before a slash or at the end of the path is made in turn: "/a/b" makes
  // "/a", then "/a/b". Starting at 1 keeps the leading slash from giving an empty prefix.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // EEXIST above also covers a plain file of that name, so this last look decides whether the path
  // is a folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Windows form of the Documents folder, made when asked.
bool DocumentsFolder(BOOL create, std::string* windowsPath) {
  const std::string host = DocumentsHostFolder();
  if (host.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  struct stat st;
  const bool exists = stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!exists && (!create || !MakeHostFolders(host))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *windowsPath = HostPathToWindows(host);
  // The limit counts UTF-8 bytes and leaves room for the terminator: with MAX_PATH at 260, 259
  // bytes pass. SHGetSpecialFolderPathA copies without a check of its own and relies on this one.
  if (windowsPath->size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

// A drive letter needs its colon and a separator: "C:\x" and "c:/x" pass, while "C:x" and "\x" are
// relative to something and do not.
bool IsFullPath(std::u16string_view path) {
  const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;  // UNC, refused by the parser
  return path.size() >= 3 && letter(path[0]) && path[1] == u':' && separator(path[2]);
}

}  // namespace

namespace detail {

std::string XdgDocumentsFolder(const std::string& home, const std::string& configHome) {
  const std::string config = !configHome.empty() ? configHome : home.empty() ? std::string() : home + "/.config";
  if (!config.empty()) {
    // A file that cannot be opened yields no lines, so the search ends at the default under home.
    std::ifstream file(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    for (std::string line; std::getline(file, line);) {
      if (line.compare(0, key.size(), key) != 0) continue;
      std::string value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // With home "/home/u", the value "$HOME/Docs" becomes "/home/u/Docs". A value that is still
      // not absolute is passed over and the search goes on with the next line.
      if (value.compare(0, 5, "$HOME") == 0 && !home.empty()) value = home + value.substr(5);
      if (!value.empty() && value[0] == '/') return value;
    }
  }
  return home.empty() ? std::string() : home + "/Documents";
}

}  // namespace detail

BOOL SHGetSpecialFolderPathW(HWND, WCHAR* path, int folder, BOOL create) {
  if (!path || folder != CSIDL_PERSONAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string windowsPath;
  std::u16string wide;
  if (!DocumentsFolder(create, &windowsPath) || !Utf8ToUtf16(windowsPath, &wide) || wide.size() >= MAX_PATH) return 0;
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
  return 1;
}

BOOL SHGetSpecialFolderPathA(HWND, char* path, int folder, BOOL create) {
  if (!path || folder != CSIDL_PERSONAL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string windowsPath;
  if (!DocumentsFolder(create, &windowsPath)) return 0;
  std::copy(windowsPath.begin(), windowsPath.end(), path);
  path[windowsPath.size()] = 0;
  return 1;
}

int SHCreateDirectory(HWND, const WCHAR* path) {
  if (!path || !IsFullPath(path)) return static_cast<int>(ERROR_BAD_PATHNAME);
  detail::WinPath parsed;
  if (const DWORD error = detail::ParseWindowsPath(path, &parsed)) return static_cast<int>(error);
  if (detail::DriveRoot(parsed.drive).empty()) return static_cast<int>(ERROR_PATH_NOT_FOUND);
  if (parsed.parts.empty()) return static_cast<int>(ERROR_ALREADY_EXISTS);
  std::string whole;
  DWORD wholeMissing = 0;
  struct stat st;
  if (!detail::ResolveHostPath(parsed, &whole, &wholeMissing) && !wholeMissing && stat(whole.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    return static_cast<int>(ERROR_ALREADY_EXISTS);  // the usual case, in one look-up
  }
  // One component at a time, so that each existing one is found again
  // without regard to case and each missing one is made as written.
  detail::WinPath prefix = parsed;
  prefix.trailingSeparator = false;
  const size_t count = parsed.parts.size();
  for (size_t i = 1; i <= count; ++i) {
    prefix.parts.assign(parsed.parts.begin(), parsed.parts.begin() + static_cast<std::ptrdiff_t>(i));
    std::string host;
    DWORD missing = 0;
    if (const DWORD error = detail::ResolveHostPath(prefix, &host, &missing)) return static_cast<int>(error);
    // EEXIST is no failure here: something else may have made the folder between the look-up and
    // this call. The stat below then settles whether it really is a folder.
    if (missing && mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) {
      return static_cast<int>(detail::ErrorFromErrno(errno));
    }
    if (stat(host.c_str(), &st) != 0) return static_cast<int>(detail::ErrorFromErrno(errno));
    // A plain file in the last place is the name asked for, already taken. Earlier in the path it
    // means that the rest cannot exist below it.
    if (!S_ISDIR(st.st_mode)) return static_cast<int>(i == count ? ERROR_FILE_EXISTS : ERROR_PATH_NOT_FOUND);
    if (!missing && i == count) return static_cast<int>(ERROR_ALREADY_EXISTS);
  }
  return static_cast<int>(ERROR_SUCCESS);
}

BOOL GetDiskFreeSpaceExW(const WCHAR* directory, u64* freeToCaller, u64* totalBytes, u64* totalFreeBytes) {
  detail::WinPath parsed;
  // A null directory asks about the current one.
  DWORD error = detail::ParseWindowsPath(directory ? directory : u".", &parsed);
  std::string host;
  DWORD missing = 0;
  if (!error) error = detail::ResolveHostPath(parsed, &host, &missing);
  if (!error && missing) error = ERROR_PATH_NOT_FOUND;
  struct stat st;
  if (!error && (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) error = ERROR_DIRECTORY;
  struct statvfs vfs;
  if (!error && statvfs(host.c_str(), &vfs) != 0) error = detail::ErrorFromErrno(errno);
  FreeSpace mode;
  u64 injected;
  {
    // Copied out together under the lock, so that the mode and the byte count belong to the same
    // test setting.
    FolderState& s = State();
    std::lock_guard lk(s.lock);
    mode = s.freeSpace;
    injected = s.freeBytes;
  }
  if (!error && mode == FreeSpace::Failing) error = ERROR_GEN_FAILURE;
  if (error) {
    SetLastError(error);
    return 0;
  }
  const u64 unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  const bool inject = mode == FreeSpace::Injected;
  if (freeToCaller) *freeToCaller = inject ? injected : u64{vfs.f_bavail} * unit;
  if (totalBytes) *totalBytes = u64{vfs.f_blocks} * unit;
  if (totalFreeBytes) *totalFreeBytes = inject ? injected : u64{vfs.f_bfree} * unit;
  return 1;
}

BOOL GetDiskFreeSpaceExA(const char* directory, u64* freeToCaller, u64* totalBytes, u64* totalFreeBytes) {
  std::u16string wide;
  if (directory && !Utf8ToUtf16(directory, &wide)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // Null is passed on as null, so that the wide call picks the current directory rather than
  // parsing an empty path.
  return GetDiskFreeSpaceExW(directory ? wide.c_str() : nullptr, freeToCaller, totalBytes, totalFreeBytes);
}

namespace test {

void SetDocumentsFolder(const std::string& hostPath) {
  FolderState& s = State();
  std::lock_guard lk(s.lock);
  s.documents = hostPath;
}

void ResetDocumentsFolder() {
  FolderState& s = State();
  std::lock_guard lk(s.lock);
  s.documents.reset();
}

void SetDiskFreeSpace(u64 bytes) {
  FolderState& s = State();
  std::lock_guard lk(s.lock);
  s.freeSpace = FreeSpace::Injected;
  s.freeBytes = bytes;
}

void FailDiskFreeSpace() {
  FolderState& s = State();
  std::lock_guard lk(s.lock);
  s.freeSpace = FreeSpace::Failing;
}

void ResetDiskFreeSpace() {
  FolderState& s = State();
  std::lock_guard lk(s.lock);
  s.freeSpace = FreeSpace::Volume;
}

}  // namespace test

}  // namespace plat
