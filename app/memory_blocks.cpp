/*
 * Reserves three fixed-size blocks, lays four heaps over two of them and gives everything back at
 * the end. ReserveMemory has to succeed before SetupHeaps, which builds the heaps on the block
 * pointers as they stand. ReleaseMemory undoes both and also runs after a partial reservation,
 * asking each heap whether it was initialised before reading its counts.
 */
#include "app/memory_blocks.h"


#include "app/startup_hooks.h"
#include "engine/core/system.h"
#include "platform/memory.h"

void* g_pDeviceBlock = nullptr;
void* g_pGameBlock = nullptr;
void* g_pSpareBlock = nullptr;

orgl::CSafeMemoryAllocator g_SoundHeap;
orgl::CSafeMemoryAllocator g_SpareHeap;

orgl::IMemoryAllocator* g_pDeviceAllocator = nullptr;

namespace {
int g_failBlock = 0;
::test::S_HEAP_BLOCKS g_blocksAtRelease;
// A game block whose main heap still held objects when it was released:
// objects of static lifetime filled through the global allocation are
// destroyed only at exit and must find their memory mapped.
void* g_pRetainedGameBlock = nullptr;

void* AllocateBlock(u64 size, int index, const char* name) {
  void* block = g_failBlock == index ? nullptr : plat::ReserveBlock(size);
  // The shift turns bytes into megabytes: 0x4C000000 >> 20 prints 1216 for the game block.
  if (!block) SetStartupReason("%u MB for the %s block could not be reserved", static_cast<unsigned>(size >> 20), name);
  return block;
}
}  // namespace

bool ReserveMemory() {
  // Each pointer is stored before it is tested, so a failure at block 2 leaves the device block
  // set and the game pointer null, and the spare block is not attempted.
  if (!(g_pDeviceBlock = AllocateBlock(kDeviceBlockSize, 1, "device"))) return false;
  if (!(g_pGameBlock = AllocateBlock(kGameBlockSize, 2, "game"))) return false;
  if (!(g_pSpareBlock = AllocateBlock(kSpareBlockSize, 3, "spare"))) return false;
  return true;
}

bool SetupHeaps() {
  using orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount;
  auto* game = static_cast<u8*>(g_pGameBlock);
  g_MainHeap.Initialize(game, kMainHeapSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
  g_FileHeap.Initialize(game + kMainHeapSize, kFileHeapSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
  // Starts at 0x40000000 + 0x8000000 = 0x48000000 and ends at 0x4C000000, exactly kGameBlockSize,
  // so a change to one heap size must keep that sum.
  g_SoundHeap.Initialize(game + kMainHeapSize + kFileHeapSize, kSoundHeapSize, kHeapAlignLog2, kHeapClassShift,
                         kHeapClassCount);
  g_SpareHeap.Initialize(g_pSpareBlock, kSpareBlockSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
  g_pDeviceAllocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  return true;
}

void ReleaseMemory() {
  const auto used = [](orgl::CSafeMemoryAllocator& heap) {
    return heap.GetBaseAllocator()->IsInitialized() ? heap.CountUsedBlocks() : 0u;
  };
  const auto intact = [](orgl::CSafeMemoryAllocator& heap) {
    orgl::CMemoryAllocator* base = heap.GetBaseAllocator();
    return !base->IsInitialized() || base->CheckHeap(nullptr);
  };
  // Taken before the Terminate calls, while the heaps can still be walked.
  g_blocksAtRelease = {used(g_MainHeap), used(g_FileHeap), used(g_SoundHeap),
                       intact(g_MainHeap) && intact(g_FileHeap) && intact(g_SoundHeap)};
  // Also has to be read before Terminate; it decides below whether the game block stays mapped.
  const bool mainHeapHolds = g_MainHeap.GetBaseAllocator()->IsInitialized() && g_MainHeap.GetUsedSize() != 0;
  // The heaps over the blocks go first, so nothing allocates into freed memory.
  g_MainHeap.Terminate();
  g_FileHeap.Terminate();
  g_SoundHeap.Terminate();
  g_SpareHeap.Terminate();
  g_pDeviceAllocator = nullptr;
  if (mainHeapHolds && !g_pRetainedGameBlock)
    g_pRetainedGameBlock = g_pGameBlock;
  else
    plat::ReleaseBlock(g_pGameBlock, kGameBlockSize);
  g_pGameBlock = nullptr;
  plat::ReleaseBlock(g_pDeviceBlock, kDeviceBlockSize);
  g_pDeviceBlock = nullptr;
  plat::ReleaseBlock(g_pSpareBlock, kSpareBlockSize);
  g_pSpareBlock = nullptr;
}

namespace test {
void FailBlockAllocation(int n) { g_failBlock = n; }
S_HEAP_BLOCKS GetHeapBlocksAtRelease() { return g_blocksAtRelease; }
}  // namespace test
