/*
 * Probes the disk by relative path for the Data folder, then for each archive in it, so the answer
 * depends on the current directory at the call.
 */
#include "app/game_data_check.h"

#include "platform/file.h"

namespace {

const char* const kArchives[6] = {
    "LINKDATA_ENG_A.BIN",   "LINKDATA_ENG_B.BIN",   "LINKDATA_ENG_C.BIN",
    "LINKDATA_ENG_1ST.BIN", "LINKDATA_ENG_2ND.BIN", "LINKDATA_ENG_LANG.BIN",
};

bool Exists(const std::string& path, bool directory) {
  const plat::DWORD attributes = plat::GetFileAttributesA(path.c_str());
  // A plain file named Data does not pass as the folder, nor a folder as an archive.
  return attributes != plat::INVALID_FILE_ATTRIBUTES &&
         ((attributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0) == directory;
}

}  // namespace

std::vector<std::string> FindMissingGameData() {
  if (!Exists("Data", true)) return {"Data/"};
  std::vector<std::string> missing;
  for (const char* name : kArchives) {
    const std::string path = std::string("Data/") + name;
    if (!Exists(path, false)) missing.push_back(path);
  }
  return missing;
}

std::string GameDataFolder() { return plat::WindowsPathToHost("."); }
