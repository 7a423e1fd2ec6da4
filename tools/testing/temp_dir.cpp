/*
 * Makes a uniquely named directory with mkdtemp and deletes the whole tree with the object,
 * ignoring errors there because a destructor must not throw.
 */
#include "tools/testing/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace talv::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talv-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

}  // namespace talv::testing
