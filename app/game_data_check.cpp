#include "app/game_data_check.h"

#include "platform/file_exists.h"

namespace {
const char* const kArchives[6] = {
    "LINKDATA_ENG_A.BIN",   "LINKDATA_ENG_B.BIN",   "LINKDATA_ENG_C.BIN",
    "LINKDATA_ENG_1ST.BIN", "LINKDATA_ENG_2ND.BIN", "LINKDATA_ENG_LANG.BIN",
};
}  // namespace

std::vector<std::string> FindMissingGameData() {
  if (!plat::DirectoryExists("Data")) return {"Data/"};
  std::vector<std::string> missing;
  for (const char* name : kArchives) {
    const std::string path = std::string("Data/") + name;
    if (!plat::FileExists(path.c_str())) missing.push_back(path);
  }
  return missing;
}
