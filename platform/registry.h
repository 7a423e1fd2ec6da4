#pragma once
// Per-user registry keys with typed values. Real: one file per user under the
// XDG config folder, rewritten atomically after every change (mode 0600).
// Headless: in memory. Key paths and value names compare case-insensitively.
#include <string>

#include "platform/types.h"

namespace plat {

struct RegistryKey;
using HKEY = RegistryKey*;

// The current user's root; never closed.
extern const HKEY HKEY_CURRENT_USER;

using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_MORE_DATA = 234;

// Opens the key, creating it and every missing parent. Returns an error code
// (ERROR_SUCCESS on success); the disposition tells whether it was created.
LONG RegCreateKeyExA(HKEY key, const char* subKey, REGSAM access, HKEY* result, DWORD* disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExA(HKEY key, const char* subKey, REGSAM access, HKEY* result);
// With null data only the size is given. A buffer smaller than the value
// gives ERROR_MORE_DATA and the needed size; the caller checks type and size.
// Needs KEY_QUERY_VALUE.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* type, BYTE* data, DWORD* dataSize);
// Needs KEY_SET_VALUE. Real: the file is rewritten before the call returns.
LONG RegSetValueExA(HKEY key, const char* valueName, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegCloseKey(HKEY key);

namespace test {
// Forgets every key and value.
void ResetRegistry();
// Backs the registry with the file at `path` (loaded now, written on every
// change); an empty path goes back to memory only.
void UseRegistryFile(const std::string& path);
}  // namespace test

}  // namespace plat
