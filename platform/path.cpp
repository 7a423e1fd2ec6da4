// Windows-shaped paths: drives, the current directory, folding and the
// case-blind lookup of host names.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/detail/path.h"
#include "platform/file.h"
#include "platform/text.h"

namespace plat {

namespace {

struct Drive {
  std::string root;  // host directory without a trailing "/" (except "/" itself); "" = unmapped
  UINT type = DRIVE_NO_ROOT_DIR;
};

// The lock guards every other member. Helpers ending in Locked expect the caller to hold it, and
// it is not recursive, so a function that takes it must not call another that does, such as
// DriveRoot, while holding it.
struct PathState {
  std::mutex lock;
  Drive drives[26];
  bool haveCurrent = false;
  detail::WinPath current;
  std::set<std::string> warned;
  std::vector<std::string> warnings;

  PathState() { drives['C' - 'A'] = {"/", DRIVE_FIXED}; }
};

PathState& State() {
  static PathState* state = new PathState();  // lives through static teardown
  return *state;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Only meaningful for ASCII letters. Callers either test with IsAsciiLetter first or check the
// range of the result.
char UpperLetter(char16_t c) { return static_cast<char>(c >= u'a' ? c - u'a' + u'A' : c); }
// Only ASCII letters fold; bytes of multi-byte UTF-8 characters pass unchanged, so accented
// letters must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The size test keeps "/" from becoming empty, which would mean an unmapped drive.
std::string NormaliseRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The drive with the longest matching root wins. With C: on "/" and D: on "/games", the path
// "/games/a/b" matches both; D: wins with length 6 and the result is "D:\a\b". "/games2" stays on
// C: because a root must end at a slash or at the end of the path. Drives with equal roots resolve
// to the lower letter.
std::string HostPathToWindowsLocked(const PathState& s, const std::string& hostPath) {
  char best = 0;
  size_t bestLength = 0;
  for (int d = 0; d < 26; ++d) {
    const std::string& root = s.drives[d].root;
    if (root.empty()) continue;
    const bool holds = root == "/" ? !hostPath.empty() && hostPath[0] == '/'
                                   : hostPath.compare(0, root.size(), root) == 0 &&
                                         (hostPath.size() == root.size() || hostPath[root.size()] == '/');
    // The root "/" counts as length 0 so that any longer root beats it and the copy below starts
    // at the beginning of the path.
    const size_t length = root == "/" ? 0 : root.size();
    if (holds && (!best || length > bestLength)) {
      best = static_cast<char>('A' + d);
      bestLength = length;
    }
  }
  // An empty result means that no mapped drive holds the path, as with a relative one.
  if (!best) return {};
  std::string out = {best, ':'};
  size_t i = bestLength;
  while (i < hostPath.size()) {
    while (i < hostPath.size() && hostPath[i] == '/') ++i;
    size_t end = hostPath.find('/', i);
    if (end == std::string::npos) end = hostPath.size();
    if (end > i) out += "\\" + hostPath.substr(i, end - i);
    i = end;
  }
  // A path equal to the drive's root has added no parts, so "D:" becomes "D:\". CurrentLocked
  // relies on this form when it skips three characters.
  if (out.size() == 2) out += "\\";
  return out;
}

// The current directory, first taken from the host's working directory
// (guarded by the state lock).
detail::WinPath& CurrentLocked(PathState& s) {
  // The flag is set before the attempt, so the host directory is asked for once only. If that
  // fails, the default WinPath stays until SetCurrentDirectoryW replaces it.
  if (!s.haveCurrent) {
    s.haveCurrent = true;
    s.current = {};
    char buffer[4096];
    std::u16string windows;
    if (getcwd(buffer, sizeof buffer) && Utf8ToUtf16(HostPathToWindowsLocked(s, buffer), &windows) &&
        windows.size() >= 3) {
      s.current.drive = UpperLetter(windows[0]);
      std::u16string_view rest = std::u16string_view(windows).substr(3);
      while (!rest.empty()) {
        // With no further backslash, find returns npos and the minimum turns it into the rest of
        // the text. The same guard below keeps the step past the separator from running over the
        // end.
        const size_t end = std::min(rest.find(u'\\'), rest.size());
        if (end) s.current.parts.emplace_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
    }
  }
  return s.current;
}

}  // namespace

namespace detail {

// Several host errors share one Windows code, so the mapping cannot be reversed. Values not listed
// become ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_BAD_ARGUMENTS;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EIO: return ERROR_IO_DEVICE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Takes an upper-case letter only and returns a copy, so the caller can use the root after the
// lock is released. An empty string means unmapped or not a drive letter.
std::string DriveRoot(char drive) {
  if (drive < 'A' || drive > 'Z') return {};
  PathState& s = State();
  std::lock_guard lk(s.lock);
  return s.drives[drive - 'A'].root;
}

bool IsDriveRoot(const WinPath& path) { return path.parts.empty(); }

// Works on text alone, without asking whether the path exists. With the current directory C:\a\b,
// "..\x" gives C:\a\x, "\x" gives C:\x and "D:x" gives D:\x. On an error *out is left untouched.
DWORD ParseWindowsPath(std::u16string_view path, WinPath* out, bool wildcards) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  // The prefix has to go before the next test, which would otherwise take its two leading
  // backslashes for a network path.
  if (path.size() >= 4 && path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);  // long-path prefix
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return ERROR_BAD_NETPATH;

  WinPath result;
  {
    PathState& s = State();
    std::lock_guard lk(s.lock);
    const WinPath& current = CurrentLocked(s);
    if (path.size() >= 2 && path[1] == u':' && IsAsciiLetter(path[0])) {
      result.drive = UpperLetter(path[0]);
      path.remove_prefix(2);
      // "X:name" is relative to the current directory when it is on X.
      if ((path.empty() || !IsSeparator(path[0])) && current.drive == result.drive) result.parts = current.parts;
    } else {
      result.drive = current.drive;
      if (!IsSeparator(path[0])) result.parts = current.parts;
    }
  }

  size_t i = 0;
  while (i <= path.size()) {
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::u16string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      // Going up from the root stays at the root, so "C:\..\a" is C:\a.
      if (!result.parts.empty()) result.parts.pop_back();
      continue;
    }
    for (char16_t c : part) {
      const bool wildcard = c == u'*' || c == u'?';
      if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || (wildcard && !wildcards)) {
        return ERROR_INVALID_NAME;
      }
    }
    result.parts.emplace_back(part);
  }
  // The separator is remembered only when parts remain, as a drive root gets its backslash from
  // FormatWindowsPath anyway. The path can be empty here, after "C:" alone.
  result.trailingSeparator = !result.parts.empty() && IsSeparator(path.empty() ? u'\0' : path.back());
  *out = std::move(result);
  return ERROR_SUCCESS;
}

std::u16string FormatWindowsPath(const WinPath& path) {
  std::u16string out;
  out.push_back(static_cast<char16_t>(path.drive));
  out.push_back(u':');
  for (const auto& part : path.parts) {
    out.push_back(u'\\');
    out += part;
  }
  if (path.parts.empty() || path.trailingSeparator) out.push_back(u'\\');
  return out;
}

// Success means that a host path could be formed, not that it exists. Existence is reported in
// *missing: ERROR_SUCCESS when found, otherwise the error an open would deserve, with *host naming
// the place where the file would be created.
DWORD ResolveHostPath(const WinPath& path, std::string* host, DWORD* missing) {
  host->clear();
  *missing = ERROR_PATH_NOT_FOUND;
  const std::string root = DriveRoot(path.drive);
  if (root.empty()) return ERROR_PATH_NOT_FOUND;

  std::vector<std::string> parts;
  parts.reserve(path.parts.size());
  for (const auto& part : path.parts) {
    std::string narrow;
    if (!Utf16ToUtf8(part, &narrow)) return ERROR_INVALID_NAME;
    parts.push_back(std::move(narrow));
  }
  auto join = [](const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
  };

  std::string full = root;
  for (const auto& part : parts) full = join(full, part);
  struct stat st;
  // The exact spelling is tried first, which spares the directory scans below. lstat does not
  // follow a final link, so even a dangling link counts as present.
  if (lstat(full.c_str(), &st) == 0) {
    *host = full;
    *missing = ERROR_SUCCESS;
    return ERROR_SUCCESS;
  }

  // Walks down one part at a time, correcting the case against what is on disk. An exact match
  // wins over one that differs in case.
  std::string current = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string exact = join(current, parts[i]);
    if (lstat(exact.c_str(), &st) == 0) {
      current = exact;
      continue;
    }
    std::vector<std::string> matches;
    bool parentIsDirectory = false;
    if (DIR* dir = opendir(current.c_str())) {
      parentIsDirectory = true;
      while (const dirent* entry = readdir(dir)) {
        if (SameNameIgnoringCase(entry->d_name, parts[i])) matches.emplace_back(entry->d_name);
      }
      closedir(dir);
    }
    if (matches.empty()) {
      // Nothing matches, so the remaining parts are added as the caller spelled them. With only
      // "/data" on disk, "C:\DATA\new.txt" on root "/" becomes "/data/new.txt" and
      // ERROR_FILE_NOT_FOUND; if a part before the last one is missing, the error is
      // ERROR_PATH_NOT_FOUND.
      for (size_t k = i; k < parts.size(); ++k) current = join(current, parts[k]);
      *host = current;
      *missing = (i + 1 == parts.size() && parentIsDirectory) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return ERROR_SUCCESS;
    }
    // readdir promises no order, so sorting makes the choice repeatable. Byte order puts "README"
    // before "readme".
    std::sort(matches.begin(), matches.end());
    if (matches.size() > 1) {
      std::string key = join(current, parts[i]);
      // The key is folded so that other spellings of the same name do not warn again.
      std::transform(key.begin(), key.end(), key.begin(), FoldAscii);
      PathState& s = State();
      std::lock_guard lk(s.lock);
      if (s.warned.insert(key).second) {
        std::string message = "several names match \"" + parts[i] + "\" in " + current + "; using \"" +
                              matches.front() + "\"";
        std::fprintf(stderr, "plat: %s\n", message.c_str());
        s.warnings.push_back(std::move(message));
      }
    }
    current = join(current, matches.front());
  }
  *host = current;
  *missing = ERROR_SUCCESS;
  return ERROR_SUCCESS;
}

}  // namespace detail

std::string HostPathToWindows(const std::string& hostPath) {
  PathState& s = State();
  std::lock_guard lk(s.lock);
  return HostPathToWindowsLocked(s, hostPath);
}

// A path that does not exist still converts, since the missing code is ignored. An empty result
// means that the text could not be decoded, parsed or mapped.
std::string WindowsPathToHost(const std::string& path) {
  std::u16string wide;
  detail::WinPath parsed;
  std::string host;
  DWORD missing = 0;
  if (!Utf8ToUtf16(path, &wide) || detail::ParseWindowsPath(wide, &parsed) != ERROR_SUCCESS ||
      detail::ResolveHostPath(parsed, &host, &missing) != ERROR_SUCCESS) {
    return {};
  }
  return host;
}

UINT GetDriveTypeW(const WCHAR* root) {
  char letter = 0;
  if (!root) {
    // This inner scope releases the lock before it is taken again below; holding it across both
    // would deadlock.
    PathState& s = State();
    std::lock_guard lk(s.lock);
    letter = CurrentLocked(s).drive;
  } else {
    std::u16string_view r(root);
    if (r.size() >= 2 && IsSeparator(r[0]) && IsSeparator(r[1])) return DRIVE_REMOTE;
    // Accepts "C:", "C:\" and "C:/" only; a path below the root is not a drive root and gives
    // DRIVE_NO_ROOT_DIR.
    const bool rootForm = r.size() >= 2 && IsAsciiLetter(r[0]) && r[1] == u':' &&
                          (r.size() == 2 || (r.size() == 3 && IsSeparator(r[2])));
    if (!rootForm) return DRIVE_NO_ROOT_DIR;
    letter = UpperLetter(r[0]);
  }
  PathState& s = State();
  std::lock_guard lk(s.lock);
  const Drive& drive = s.drives[letter - 'A'];
  return drive.root.empty() ? DRIVE_NO_ROOT_DIR : drive.type;
}

UINT GetDriveTypeA(const char* root) {
  if (!root) return GetDriveTypeW(nullptr);
  std::u16string wide;
  if (!Utf8ToUtf16(root, &wide)) return DRIVE_NO_ROOT_DIR;
  return GetDriveTypeW(wide.c_str());
}

namespace {

template <typename Unit>
DWORD CopyOut(const std::basic_string<Unit>& text, DWORD size, Unit* buffer) {
  // The two results count differently. For "C:\a", a size of 4 writes nothing and returns 5, the
  // space needed with the terminator, while a size of 5 copies the text and returns 4, the length
  // without it.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

std::u16string CurrentDirectoryText() {
  PathState& s = State();
  std::lock_guard lk(s.lock);
  return detail::FormatWindowsPath(CurrentLocked(s));
}

}  // namespace

DWORD GetCurrentDirectoryW(DWORD size, WCHAR* buffer) { return CopyOut(CurrentDirectoryText(), size, buffer); }

// Sizes here count UTF-8 bytes, so a non-ASCII directory needs more than in the wide version.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
  std::string narrow;
  Utf16ToUtf8(CurrentDirectoryText(), &narrow);
  return CopyOut(narrow, size, buffer);
}

BOOL SetCurrentDirectoryW(const WCHAR* path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  detail::WinPath parsed;
  DWORD error = detail::ParseWindowsPath(path, &parsed);
  std::string host;
  DWORD missing = 0;
  if (!error) error = detail::ResolveHostPath(parsed, &host, &missing);
  // ResolveHostPath succeeds for absent paths too, so its second result has to be turned into a
  // failure here.
  if (!error) error = missing;
  struct stat st;
  // stat follows links, unlike the lookup before it, so a link to a directory is accepted.
  if (!error && stat(host.c_str(), &st) != 0) error = detail::ErrorFromErrno(errno);
  if (!error && !S_ISDIR(st.st_mode)) error = ERROR_DIRECTORY;
  if (error) {
    SetLastError(error);
    return 0;
  }
  parsed.trailingSeparator = false;
  PathState& s = State();
  std::lock_guard lk(s.lock);
  // Only the emulated directory changes; the host's working directory stays as it was. Going
  // through CurrentLocked marks the state as initialised, so a later call cannot overwrite this
  // value with the host's directory.
  CurrentLocked(s) = std::move(parsed);
  return 1;
}

BOOL SetCurrentDirectoryA(const char* path) {
  std::u16string wide;
  if (!path || !Utf8ToUtf16(path, &wide)) {
    SetLastError(path ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return 0;
  }
  return SetCurrentDirectoryW(wide.c_str());
}

// Makes the path absolute by parsing and formatting it, so the file need not exist and its case is
// not corrected.
DWORD GetFullPathNameW(const WCHAR* path, DWORD size, WCHAR* buffer) {
  detail::WinPath parsed;
  const DWORD error = path ? detail::ParseWindowsPath(path, &parsed) : ERROR_INVALID_PARAMETER;
  if (error) {
    SetLastError(error);
    return 0;
  }
  return CopyOut(detail::FormatWindowsPath(parsed), size, buffer);
}

namespace test {

void MapDrive(char letter, const std::string& hostRoot, UINT driveType) {
  letter = UpperLetter(static_cast<char16_t>(letter));
  // An invalid letter, or a root that is not absolute, is ignored without any report.
  if (letter < 'A' || letter > 'Z' || hostRoot.empty() || hostRoot[0] != '/') return;
  PathState& s = State();
  std::lock_guard lk(s.lock);
  s.drives[letter - 'A'] = {NormaliseRoot(hostRoot), driveType};
}

void ResetDrives() {
  PathState& s = State();
  std::lock_guard lk(s.lock);
  // Only the mappings are reset; the current directory and the recorded warnings carry over.
  for (Drive& d : s.drives) d = {};
  s.drives['C' - 'A'] = {"/", DRIVE_FIXED};
}

std::vector<std::string> TakeFileWarnings() {
  PathState& s = State();
  std::lock_guard lk(s.lock);
  std::vector<std::string> out;
  // The swap empties the list, but the set of names already warned about stays, so a name reported
  // once does not come back.
  out.swap(s.warnings);
  return out;
}

}  // namespace test

}  // namespace plat
