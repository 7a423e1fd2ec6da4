#include "platform/cpu.h"

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace plat {

namespace {
std::atomic<bool> g_noTsc{false};
std::atomic<u32> g_usableOverride{0};
}

void Cpuid(u32 leaf, u32 subleaf, u32 regs[4]) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  if (leaf == 1 && g_noTsc.load()) d &= ~(1u << 4);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

u32 GetProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<u32>(n) : 1u;
}

u32 GetUsableProcessorCount() {
  static const u32 processors = [] {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1u;
    return static_cast<u32>(std::max(CPU_COUNT(&set), 1));
  }();
  const u32 forced = g_usableOverride.load(std::memory_order_relaxed);
  return forced ? forced : processors;
}

namespace test {
void SetUsableProcessorCount(u32 count) { g_usableOverride.store(count, std::memory_order_relaxed); }
void SetTimeStampCounterAbsent(bool absent) { g_noTsc.store(absent); }
}  // namespace test

}  // namespace plat
