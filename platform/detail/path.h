#pragma once
// Windows-shaped paths to host paths, shared by the file operations.
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat::detail {

// An absolute path: a drive letter and folded components.
struct WinPath {
  char drive = 'C';                  // 'A'..'Z'
  std::vector<std::u16string> parts;  // no ".", "..", or empty components
  bool trailingSeparator = false;
};

// Parses against the current directory. Errors: ERROR_PATH_NOT_FOUND (empty),
// ERROR_BAD_NETPATH (UNC), ERROR_INVALID_NAME (characters Windows refuses;
// "*" and "?" pass when wildcards is set).
DWORD ParseWindowsPath(std::u16string_view path, WinPath* out, bool wildcards = false);
std::u16string FormatWindowsPath(const WinPath& path);

// Host path of a parsed path, finding each missing component again without
// regard to case. *missing: 0 when the whole path exists, ERROR_FILE_NOT_FOUND
// when only the last component is missing, ERROR_PATH_NOT_FOUND when a
// directory on the way is. Returns ERROR_PATH_NOT_FOUND for an unmapped drive
// (host left empty), else 0.
DWORD ResolveHostPath(const WinPath& path, std::string* host, DWORD* missing);

// The host directory of a drive, or "" when unmapped.
std::string DriveRoot(char drive);
bool IsDriveRoot(const WinPath& path);

DWORD ErrorFromErrno(int error);

// The desktop's Documents folder: XDG_DOCUMENTS_DIR of
// <configHome or home/.config>/user-dirs.dirs ("$HOME/..." or absolute), else
// home/Documents; "" without a home.
std::string XdgDocumentsFolder(const std::string& home, const std::string& configHome);

// Case-blind comparison of UTF-8 names (ASCII letters fold).
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace plat::detail
