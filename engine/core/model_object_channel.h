#pragma once
// The model-object worker channel: recorders write command blocks into one
// half of a shared block while the worker runs the other half's blocks; Sync
// swaps the halves once the worker is done.
#include <atomic>
#include <cstddef>

#include "engine/core/channel_worker.h"
#include "engine/core/cloth_channel.h"
#include "engine/core/model_object_ops.h"
#include "engine/core/system.h"

namespace orgl {

// One budget per command kind.
constexpr u32 kModelCommandBudgetCount = 29;
// The game's per-frame budgets: c0 = 12288 blocks, c7 = 3072, c9 = 4,
// c10 = 12288, c11 = 8, c19 = 8.
inline constexpr u32 kGameModelCommandBudgets[kModelCommandBudgetCount] = {
    12288, 0, 0, 0, 0, 0, 0, 3072, 0, 4, 12288, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};

struct S_MODEL_CHANNEL_HALF {
  u8* buffer;
  u32 capacity;
  u32 used;                     // bytes of recorded blocks
  std::atomic<u32> blockCount;  // the worker sets 0 when it has run them
  u32 reserved;
};

// The head of the shared block ("OM00"); both halves' buffers follow it.
struct S_MODEL_CHANNEL_SHARED {
  char magic[4];
  std::atomic<u32> current;      // the half the worker runs
  std::atomic<u32> workerReady;  // 1 once the worker has started
  u32 reserved;
  CDX11SimpleThread* thread;  // the worker thread, while it runs
  S_MODEL_CHANNEL_HALF halves[2];
};
static_assert(offsetof(S_MODEL_CHANNEL_SHARED, thread) == 16);
static_assert(offsetof(S_MODEL_CHANNEL_SHARED, halves) == 24);
static_assert(sizeof(S_MODEL_CHANNEL_SHARED) == 72);

struct S_MODEL_CHANNEL_WORKER_DESC {
  u64 stackSize;  // 0: 16384
  u32 priorityIndex;
  u32 processorWord;
  u32 scratchTransformCount;
};

class CModelObjectChannel : public CResource {
 public:
  // Bytes of one half for the budgets c0..c28, rounded up to 16.
  static u64 GetHalfSize(const u32 budgets[kModelCommandBudgetCount]);

  // Takes a reference to the cloth channel (which may be null: cloth opcodes
  // then do nothing) and waits until the worker has started. Null when
  // memory or the thread cannot be had or a half would exceed 4 GB.
  [[nodiscard]] static CModelObjectChannel* Create(const u32 budgets[kModelCommandBudgetCount], CClothChannel* cloth,
                                     IModelObjectOperations* operations, const S_MODEL_CHANNEL_WORKER_DESC& worker,
                                     IMemoryAllocator* allocator);

  // Room for one block of `size` bytes (a multiple of 8, at least a header)
  // in the write half, counted as recorded; null, with nothing changed, when
  // it does not fit.
  u8* ReserveBlock(u32 size);

  // Waits for the worker to finish the blocks it runs and for their cloth
  // jobs, swaps the halves and wakes the worker when there is work.
  void Sync();
  // Sync's wait alone, the halves left as they are: after it the recorder
  // may touch what those blocks and jobs touched (a cloth set they stepped).
  void WaitForWorker();

  const S_MODEL_CHANNEL_SHARED* GetShared() const { return m_shared; }
  const S_MODEL_CHANNEL_HALF* GetWriteHalf() const { return m_writeHalf; }
  // The worker's wake event (tests: a parked worker is counted on it).
  plat::HANDLE GetWakeEvent() const { return m_worker.GetWakeEvent(); }

  // Drops the blocks recorded since the last Sync and ends the worker.
  void Destroy() override;

 private:
  CModelObjectChannel(IMemoryAllocator* allocator, S_MODEL_CHANNEL_SHARED* shared, CClothChannel* cloth,
                      IModelObjectOperations* operations, S_JOINT_TRANSFORM* scratch, u32 scratchCount);
  static u32 WorkerMain(CDX11SimpleThread* thread, void* self);
  void RunHalf(S_MODEL_CHANNEL_HALF* half);

  IMemoryAllocator* m_allocator;
  S_MODEL_CHANNEL_SHARED* m_shared;
  CClothChannel* m_cloth;
  IModelObjectOperations* m_operations;
  std::atomic<u32> m_outstandingClothJobs{0};
  S_MODEL_CHANNEL_HALF* m_writeHalf;
  S_JOINT_TRANSFORM* m_scratch;
  u32 m_scratchCount;
  CChannelWorker m_worker;
};

// Builds one block: the header, then opcodes with their operand records.
class CModelCommandBlockWriter {
 public:
  explicit CModelCommandBlockWriter(const S_MODEL_COMMAND_BLOCK& header);
  // Appends an opcode (1-255) and its ModelOpOperandSize bytes from
  // `operands`; false once eight are there.
  bool Add(u8 opcode, const void* operands);
  u32 GetSize() const { return m_size; }
  const u8* GetBytes() const { return m_bytes; }
  // Copies the block into the channel's write half; false when refused.
  bool Record(CModelObjectChannel* channel) const;

 private:
  alignas(16) u8 m_bytes[kModelBlockMaxSize];
  u32 m_size;
  u32 m_opcodeCount = 0;
};

// What running a block needs: the operations, the worker's scratch
// transforms, and where cloth opcodes go.
struct S_MODEL_BLOCK_RUNNER {
  IModelObjectOperations* operations;
  S_JOINT_TRANSFORM* scratch;
  u32 scratchCount;
  CClothChannel* cloth;                      // null: cloth opcodes do nothing
  std::atomic<u32>* outstandingClothJobs;    // completion counter of posted cloth jobs
};

// Bytes of the block at `block` (header and the operand records up to the
// first 0 opcode); 0 when they run past `available`.
u32 GetModelCommandBlockSize(const u8* block, u32 available);
// Runs one block (8-byte aligned); its size, or 0 (nothing run) when it runs
// past `available`.
u32 RunModelCommandBlock(const S_MODEL_BLOCK_RUNNER& runner, const u8* block, u32 available);

}  // namespace orgl
