#pragma once
// The three memory blocks reserved at start and the four heaps carved from them.
#include "engine/core/memory.h"
#include "game/session/shell_data.h"

constexpr u64 kDeviceBlockSize = 0x4000000;  // 64 MB: the engine system object and its device heap
constexpr u64 kGameBlockSize = 0x4C000000;   // 1,216 MB: main, file and sound heaps back to back
constexpr u64 kSpareBlockSize = 0x4000000;   // 64 MB: the spare heap
constexpr u64 kMainHeapSize = 0x40000000;
constexpr u64 kFileHeapSize = 0x8000000;
constexpr u64 kSoundHeapSize = 0x4000000;

extern void* g_pDeviceBlock;
extern void* g_pGameBlock;
extern void* g_pSpareBlock;

extern orgl::CSafeMemoryAllocator g_SoundHeap;  // the engine sound device
extern orgl::CSafeMemoryAllocator g_SpareHeap;  // nothing allocates from it

// The system object's device heap, published once the heaps are set up.
extern orgl::IMemoryAllocator* g_pDeviceAllocator;

// Allocates the blocks in order; false at the first failure (what was taken
// stays for ReleaseMemory).
[[nodiscard]] bool ReserveMemory();
// Initialises the four heaps, then publishes the device allocator.
bool SetupHeaps();
// Frees the game block, then the device block, then the spare block. A game
// block whose main heap still holds objects stays mapped (those may be
// static containers that the global allocation filled, destroyed at exit).
void ReleaseMemory();

namespace test {
// Makes the Nth block allocation of ReserveMemory fail (1-based; 0: none).
void FailBlockAllocation(int n);
// Each heap's used-block count as the last ReleaseMemory found it (0 for a
// heap that was not set up), and whether every heap's walk agreed with its
// free lists (a write into a freed block breaks them).
struct S_HEAP_BLOCKS {
  u32 main = 0;
  u32 file = 0;
  u32 sound = 0;
  bool intact = true;
};
S_HEAP_BLOCKS GetHeapBlocksAtRelease();
}  // namespace test
