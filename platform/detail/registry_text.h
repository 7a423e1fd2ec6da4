#pragma once
// The registry's in-memory store and its text form, the file the Real
// backend keeps per user:
//   [HKEY_CURRENT_USER\Software\Vendor\Product\Group]
//   "Name"=dword:0000000f
//   "Text"="escaped \\ and \" only"
//   "Other"=hex(3):01,02,ff
// Lines that cannot be read are skipped, so a damaged file loses only them.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace plat::detail {

struct RegistryValue {
  std::string name;
  DWORD type = 0;
  std::vector<u8> data;
};

struct RegistryKeyData {
  std::string path;  // as first written, components joined by '\'
  std::vector<RegistryValue> values;
};

// Keyed by the folded path (see FoldRegistryName).
using RegistryStore = std::map<std::string, RegistryKeyData>;

// ASCII lower case: how key paths and value names are compared.
std::string FoldRegistryName(std::string_view name);
// Joins the non-empty '\'-separated components; false when a component holds
// a control character.
bool NormalizeRegistryPath(std::string_view path, std::string* out);

void ParseRegistryText(const u8* data, size_t size, RegistryStore* store);
std::string FormatRegistryText(const RegistryStore& store);

}  // namespace plat::detail
