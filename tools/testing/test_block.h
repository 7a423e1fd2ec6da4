#pragma once
// Big blocks for the fixtures' heaps, kept from one test to the next. A new
// block of megabytes for every test cost more than most of the tests it
// served under AddressSanitizer (shadow written at every allocation and
// free, every page faulted in and unmapped again); a kept block's pages stay
// mapped. A block is handed out zeroed, as a fresh one from the system is.
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace talv::testing {

class CTestBlock {
 public:
  explicit CTestBlock(u64 size) : m_size(size) {
    {
      std::lock_guard<std::mutex> lock(Pool().mutex);
      std::vector<std::pair<u64, u8*>>& kept = Pool().kept;
      for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->first == size) {
          m_data = it->second;
          kept.erase(it);
          break;
        }
    }
    if (m_data)
      std::memset(m_data, 0, size);
    else
      m_data = new u8[size]();
  }
  ~CTestBlock() {
    std::lock_guard<std::mutex> lock(Pool().mutex);
    Pool().kept.emplace_back(m_size, m_data);
  }
  CTestBlock(const CTestBlock&) = delete;
  CTestBlock& operator=(const CTestBlock&) = delete;

  u8* get() const { return m_data; }
  u8* data() const { return m_data; }
  u64 size() const { return m_size; }

 private:
  struct SPool {
    std::mutex mutex;
    std::vector<std::pair<u64, u8*>> kept;  // for the whole run: reachable, not leaked
  };
  static SPool& Pool() {
    static SPool* pool = new SPool();  // outlives fixtures destroyed at exit
    return *pool;
  }

  u64 m_size;
  u8* m_data = nullptr;
};

}  // namespace talv::testing
