#pragma once
// Processor identification.
#include "platform/types.h"

namespace plat {

// regs receives EAX, EBX, ECX, EDX of the identification leaf.
void Cpuid(u32 leaf, u32 subleaf, u32 regs[4]);
u32 GetProcessorCount();
// The processors this process may run on (its affinity), at least 1.
u32 GetUsableProcessorCount();

namespace test {
// Makes leaf 1 report no time-stamp counter (EDX bit 4 clear).
void SetTimeStampCounterAbsent(bool absent);
// Makes GetUsableProcessorCount report `count` (0: the affinity's).
void SetUsableProcessorCount(u32 count);
}  // namespace test

}  // namespace plat
