/*
 * Turns a path into one that stat accepts, then lets the mode bits tell a folder from a regular
 * file. An exact hit needs no listing; otherwise the path is walked from its start, and folders
 * are listed to find a name that differs only in case.
 */
#include "platform/file_exists.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

namespace plat {

namespace {

// The path as the file system spells it, or empty when some component is
// missing.
std::string Resolve(const char* path) {
  if (!path || !*path) return {};
  std::string p(path);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  struct stat st;
  if (stat(p.c_str(), &st) == 0) return p;
  std::string resolved = p[0] == '/' ? "/" : "";
  size_t start = p[0] == '/' ? 1 : 0;
  while (start < p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    const std::string folder = resolved.empty() ? "." : resolved;
    std::string found;
    // A parent step is passed on as it is, for the file system to interpret.
    if (part == "..") {
      found = part;
    } else if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, part.c_str()) == 0) {
          found = e->d_name;
          // Only an exact match ends the scan, so when DATA and data both exist, asking for data
          // finds data whichever is listed first.
          if (found == part) break;
        }
      }
      closedir(dir);
    }
    if (found.empty()) return {};
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    resolved += found;
  }
  return resolved;
}

bool Check(const char* path, bool directory) {
  const std::string resolved = Resolve(path);
  struct stat st;
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0) return false;
  return directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

}  // namespace

bool FileExists(const char* path) { return Check(path, false); }
bool DirectoryExists(const char* path) { return Check(path, true); }

}  // namespace plat
