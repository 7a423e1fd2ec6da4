#include "platform/cpu.h"

#include <cpuid.h>
#include <unistd.h>

#include <atomic>

namespace plat {

namespace {
std::atomic<bool> g_noTsc{false};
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

namespace test {
void SetTimeStampCounterAbsent(bool absent) { g_noTsc.store(absent); }
}  // namespace test

}  // namespace plat
