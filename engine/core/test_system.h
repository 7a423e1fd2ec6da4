#pragma once
// Tests' system object: built over a heap block of its own, with a file
// system when the configuration asks for a device; released at the end.
#include <memory>

#include "engine/core/resource.h"
#include "engine/core/system.h"

namespace orgl::test {

class CTestSystem {
 public:
  explicit CTestSystem(const S_FILE_SYSTEM_CONFIG& fileSystem = {}, u64 blockSize = u64{16} << 20)
      : m_block(new u8[blockSize]) {
    const S_SYSTEM_CONFIG config{fileSystem, nullptr};
    m_system = CDX11System::Create(m_block.get(), blockSize, &config);
  }
  ~CTestSystem() {
    if (m_system) ReleaseResourceRef(m_system);
  }
  CTestSystem(const CTestSystem&) = delete;
  CTestSystem& operator=(const CTestSystem&) = delete;

  CDX11System* Get() const { return m_system; }

 private:
  std::unique_ptr<u8[]> m_block;
  CDX11System* m_system = nullptr;
};

// The program's configuration: the hard-disk device only.
constexpr S_FILE_SYSTEM_CONFIG kHardDiskOnly{2, 64, 4, 1};

}  // namespace orgl::test
