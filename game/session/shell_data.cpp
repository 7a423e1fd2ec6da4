/*
 * Holds the storage for the shell's shared data, and lets a reported size stand in for the main
 * heap's own answer until ~0 is stored again.
 */
#include "game/session/shell_data.h"

#include <atomic>

orgl::CSafeMemoryAllocator g_MainHeap;
orgl::CSafeMemoryAllocator g_FileHeap;

namespace {
// ~0 means no report, so a reported 0 still counts as a size.
std::atomic<u64> g_reportedLargestFree{~u64{0}};
}  // namespace

u64 MainHeapLargestFree() {
  const u64 reported = g_reportedLargestFree.load(std::memory_order_relaxed);
  return reported != ~u64{0} ? reported : g_MainHeap.GetLargestFreeSize();
}

namespace test {
void ReportMainHeapLargestFree(u64 bytes) { g_reportedLargestFree.store(bytes, std::memory_order_relaxed); }
}  // namespace test

u32 g_FirstReady = 0;

PadInput g_PadInput[2];
u32 g_padsReady = 0;
u32 g_stickAsDpad = 1;
u32 DecideButtonMask = kButtonCross;
