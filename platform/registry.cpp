/*
 * Keeps a per-user store of keys and typed values in memory and mirrors it to one text file when a
 * file path is set. Handles carry only a normalised path and access bits; the values sit in one
 * shared map under the case-folded path, so two handles to a key see the same data. InitRegistry
 * or UseRegistryFile picks the file and replaces the map with its contents. After that, creating a
 * key or changing a value rewrites the whole file before the call returns. g_mutex covers the map,
 * the file path and the unsaved flag.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/detail/module_init.h"
#include "platform/detail/registry_text.h"

namespace plat {

// What an HKEY points to. It holds no pointer into the store, so a handle stays usable after the
// store is cleared or reloaded; the next RegSetValueExA through it makes the entry again.
struct RegistryKey {
  std::string path;  // normalised; empty for the root
  REGSAM access = 0;
};

namespace {

// Static, so RegCloseKey must not delete it.
RegistryKey g_root{"", KEY_ALL_ACCESS};

// One lock for the store and its file: the settings are written from the
// main thread and from the save worker.
std::mutex g_mutex;
// Keyed by folded path. RegOpenKeyExA relies on the sorted order to find children.
detail::RegistryStore g_store;
std::string g_file;  // empty: memory only
bool g_unsaved = false;  // the file lacks a change that could not be written

// Only absolute paths count: a relative XDG_CONFIG_HOME falls through to HOME. An empty result
// makes InitRegistry keep the settings in memory only.
std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/talvaren";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.config/talvaren";
  return {};
}

// Creates each level in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the leading
// slash, and a folder that already exists is no error.
bool MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Replaces the store with the file's contents; a file that cannot be opened gives an empty store.
// The caller holds g_mutex.
void LoadFile() {
  g_store.clear();
  g_unsaved = false;
  if (g_file.empty()) return;
  int fd = ::open(g_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  detail::ParseRegistryText(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), &g_store);
}

// Writes a temporary file beside the real one, then renames it over: a crash
// leaves either the old or the new file, never half of one.
bool SaveFile() {
  // Memory only counts as saved, so g_unsaved does not stay set without a file.
  if (g_file.empty()) return true;
  const size_t slash = g_file.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(g_file.substr(0, slash))) return false;
  const std::string text = detail::FormatRegistryText(g_store);
  const std::string temp = g_file + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given to open applies only when the file is created, so a leftover temporary file
  // needs its mode set here.
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    // A write may take only part of the text; the loop goes on from `done`.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  ok = ok && fsync(fd) == 0;
  // close stands first in the expression so the descriptor is released even after an earlier
  // failure.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), g_file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// A null or empty subKey names the key itself. Under the root the joined path starts with a
// backslash, which normalising drops. False means a control character in the path.
bool SubPath(HKEY key, const char* subKey, std::string* out) {
  std::string joined = key->path;
  if (subKey && *subKey) joined += std::string("\\") + subKey;
  return detail::NormalizeRegistryPath(joined, out);
}

// A null name means the value named "". The pointer goes into key.values, so adding a value may
// invalidate it. The caller holds g_mutex.
detail::RegistryValue* FindValue(detail::RegistryKeyData& key, const char* name) {
  const std::string folded = detail::FoldRegistryName(name ? name : "");
  for (auto& v : key.values) {
    if (detail::FoldRegistryName(v.name) == folded) return &v;
  }
  return nullptr;
}

LONG Result(DWORD code) { return static_cast<LONG>(code); }

}  // namespace

const HKEY HKEY_CURRENT_USER = &g_root;

LONG RegCreateKeyExA(HKEY key, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition) {
  if (!key || !result) return Result(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::string path;
  // An empty path is the root, which cannot be created.
  if (!SubPath(key, subKey, &path) || path.empty()) return Result(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(g_mutex);
  const std::string folded = detail::FoldRegistryName(path);
  auto it = g_store.find(folded);
  const bool created = it == g_store.end();
  if (created) {
    // Parents exist implicitly: a key path names all of them.
    g_store[folded].path = path;
    if (!SaveFile()) {
      // Takes the new key out again, so a failed create leaves the store as it was.
      g_store.erase(folded);
      return Result(ERROR_WRITE_FAULT);
    }
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = new RegistryKey{path, access};
  return Result(ERROR_SUCCESS);
}

LONG RegOpenKeyExA(HKEY key, const char* subKey, REGSAM access, HKEY* result) {
  if (!key || !result) return Result(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::string path;
  if (!SubPath(key, subKey, &path)) return Result(ERROR_FILE_NOT_FOUND);
  // The root always opens, with no entry in the store.
  if (!path.empty()) {
    std::lock_guard lock(g_mutex);
    const std::string folded = detail::FoldRegistryName(path);
    // A key exists when it or a key below it was created.
    bool exists = g_store.count(folded) != 0;
    if (!exists) {
      // With only "a\b\c" stored, opening "a\b" looks for the first entry from "a\b\" on and finds
      // the child. The added backslash keeps "a\bx" from counting as one.
      auto it = g_store.lower_bound(folded + '\\');
      exists = it != g_store.end() && it->first.rfind(folded + '\\', 0) == 0;
    }
    if (!exists) return Result(ERROR_FILE_NOT_FOUND);
  }
  *result = new RegistryKey{path, access};
  return Result(ERROR_SUCCESS);
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* type, BYTE* data, DWORD* dataSize) {
  if (!key) return Result(ERROR_INVALID_HANDLE);
  if (!(key->access & KEY_QUERY_VALUE)) return Result(ERROR_ACCESS_DENIED);
  if (data && !dataSize) return Result(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(g_mutex);
  auto it = g_store.find(detail::FoldRegistryName(key->path));
  detail::RegistryValue* v = it == g_store.end() ? nullptr : FindValue(it->second, valueName);
  if (!v) return Result(ERROR_FILE_NOT_FOUND);
  if (type) *type = v->type;
  const DWORD size = static_cast<DWORD>(v->data.size());
  // A short buffer is left untouched, though the type has already been given.
  if (data && *dataSize < size) {
    *dataSize = size;
    return Result(ERROR_MORE_DATA);
  }
  if (data && size) std::memcpy(data, v->data.data(), size);
  if (dataSize) *dataSize = size;
  return Result(ERROR_SUCCESS);
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!key) return Result(ERROR_INVALID_HANDLE);
  if (!(key->access & KEY_SET_VALUE)) return Result(ERROR_ACCESS_DENIED);
  // The root holds no values. Null data is fine when the size is 0.
  if (key->path.empty() || (!data && dataSize)) return Result(ERROR_INVALID_PARAMETER);
  std::string name = valueName ? valueName : "";
  // Names go into a line-based file, where a newline would split the entry.
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return Result(ERROR_INVALID_PARAMETER);
  }
  std::lock_guard lock(g_mutex);
  // Adds the entry when the key so far exists only as a parent of others, or was cleared while the
  // handle was open.
  detail::RegistryKeyData& k = g_store[detail::FoldRegistryName(key->path)];
  if (k.path.empty()) k.path = key->path;
  detail::RegistryValue* v = FindValue(k, name.c_str());
  if (!v) {
    k.values.push_back({name, REG_NONE, {}});
    v = &k.values.back();
    // Forces a write: a new REG_NONE value without data equals the placeholder just added and
    // would otherwise pass as unchanged.
    g_unsaved = true;
  }
  const std::vector<u8> bytes(data, data + dataSize);
  // Settings are written back at every start: an unchanged value costs no write.
  if (v->type == type && v->data == bytes && !g_unsaved) return Result(ERROR_SUCCESS);
  v->type = type;
  v->data = bytes;
  // The change stays in memory even when the file cannot be written, so the
  // next successful write carries it.
  g_unsaved = !SaveFile();
  return g_unsaved ? Result(ERROR_WRITE_FAULT) : Result(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key) {
  if (!key) return Result(ERROR_INVALID_HANDLE);
  if (key != HKEY_CURRENT_USER) delete key;
  return Result(ERROR_SUCCESS);
}

namespace detail {

void InitRegistry(bool headless) {
  std::lock_guard lock(g_mutex);
  const std::string folder = headless ? std::string() : ConfigFolder();
  g_file = folder.empty() ? std::string() : folder + "/registry.txt";
  LoadFile();
}

}  // namespace detail

namespace test {

void ResetRegistry() {
  std::lock_guard lock(g_mutex);
  g_store.clear();
}

void UseRegistryFile(const std::string& path) {
  std::lock_guard lock(g_mutex);
  g_file = path;
  LoadFile();
}

}  // namespace test

}  // namespace plat
