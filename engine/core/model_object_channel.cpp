/*
 * Runs recorded command blocks on a worker thread. A recorder fills the write half through
 * ReserveBlock while the worker walks the current half, turning opcodes into calls on the
 * operations object or into cloth jobs. Sync is the hand-over point: it waits until the worker's
 * half and the cloth jobs it posted are finished, flips `current`, and wakes the worker if the new
 * current half holds blocks. The block count carries completion back: the worker sets it to 0 and
 * the waiting recorder sleeps on it. Recording and Sync keep plain, unlocked state such as
 * m_writeHalf, so they belong to one thread.
 */
#include "engine/core/model_object_channel.h"

#include <cstring>
#include <new>

#include "platform/thread.h"
#include "platform/time.h"

namespace orgl {

namespace {

constexpr u64 kModelWorkerStack = 16384;
// With 40 blocks in a half the worker yields twice, after the 16th and the 32nd block.
constexpr u32 kBlocksBetweenYields = 16;

// Copies the bytes out instead of casting the pointer, so a field may lie at an offset its type is
// not aligned for. T must be trivially copyable, and nothing here checks that the offset lies
// inside the opcode's record.
template <typename T>
T Operand(const u8* operands, u32 offset) {
  T value;
  std::memcpy(&value, operands + offset, sizeof value);
  return value;
}

// Adding 15 and clearing the low four bits keeps multiples of 16 as they are: 40 gives 48, 48
// stays 48.
u64 RoundUp16(u64 value) { return (value + 15) & ~u64{15}; }

// Opcodes 18 and 27: the model's bones between the scratch transforms and a
// caller's array; never more than the scratch holds.
void CopyScratch(const S_MODEL_BLOCK_RUNNER& runner, S_MODEL_OBJECT_CONTEXT* context, const u8* operands) {
  auto* other = Operand<S_JOINT_TRANSFORM*>(operands, 8);
  if (!other || !runner.scratch) return;
  // The clamp keeps both copy directions inside the scratch: a model with 200 bones and a scratch
  // of 128 transforms copies the first 128.
  u32 count = runner.operations->GetBoneCount(context);
  if (count > runner.scratchCount) count = runner.scratchCount;
  const u64 bytes = u64{count} * sizeof(S_JOINT_TRANSFORM);
  // The word at offset 0 picks the direction: nonzero saves the scratch to the caller's array,
  // zero loads the scratch from it. The scratch belongs to the runner, not the block, so what is
  // loaded here is still there for later blocks.
  if (Operand<u32>(operands, 0) != 0) std::memcpy(other, runner.scratch, bytes);
  else std::memcpy(runner.scratch, other, bytes);
}

// Dispatches one opcode. The operand offsets read here must agree with ModelOpOperandSize and with
// what the recorder wrote. Opcode 0 does not get here, because the caller's loop stops at it.
void RunOpcode(const S_MODEL_BLOCK_RUNNER& runner, const S_MODEL_COMMAND_BLOCK* block, S_MODEL_OBJECT_CONTEXT* context,
               S_TRANSFORM_HOLDER* holders, u32 opcode, const u8* operands) {
  IModelObjectOperations* ops = runner.operations;
  switch (opcode) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 16: case 17:
      ops->RunContextOperation(opcode, context, operands);
      break;
    // These opcodes act through holder 0 and the next group through holder 1; the second argument
    // repeats the holder's index.
    case 19: case 20: case 21: case 22: case 23: case 24: case 26:
      ops->RunHolderOperation(opcode, 0, &holders[0], operands);
      break;
    case 12: case 28: case 29: case 30:
      ops->RunHolderOperation(opcode, 1, &holders[1], operands);
      break;
    case 7:
      // The flag is stored before the call because the operation receives it through the context.
      // It stays set for the later opcodes of the same block.
      context->poseFlag = Operand<u8>(operands, 0);
      ops->ApplyPose(context, Operand<const void*>(operands, 8));
      break;
    case 8:
      context->poseFlag = Operand<u8>(operands, 0);
      ops->ApplyPoseBlended(context, Operand<const void*>(operands, 8), Operand<const void*>(operands, 16));
      break;
    // Record layout: destination pointer at 0, a flag byte at 8, the mode byte at 9. The flag
    // matters in mode 1 alone, where nonzero picks the Ex variant; a mode above 1 does nothing.
    case 10: {
      void* destination = Operand<void*>(operands, 0);
      const u8 mode = Operand<u8>(operands, 9);
      if (mode == 0) ops->UpdateBoneMatricesMode0(context, destination);
      else if (mode == 1 && Operand<u8>(operands, 8)) ops->UpdateBoneMatricesMode1Ex(context, destination);
      else if (mode == 1) ops->UpdateBoneMatricesMode1(context, destination);
      break;
    }
    case 11:
      ops->SetBonePoses(&holders[0]);
      break;
    case 25:
      ops->ResetToBindPose(&holders[0]);
      break;
    // Posts a job and returns without waiting for it. The counter passed along is what
    // WaitForWorker sleeps on. The job also gets the block's address, which stays valid in a
    // channel because the half is not recorded into again until that counter is back at 0.
    case 13: {
      auto* cloth = Operand<CClothObjectSet*>(operands, 0);
      if (runner.cloth && cloth) {
        runner.cloth->PostJob(cloth, Operand<f32>(operands, 8), runner.outstandingClothJobs, block, 0);
      }
      break;
    }
    // Like 13, but the record starts with a 64-bit value that is passed on with the job, which
    // moves the cloth pointer to 16 and the step to 24. Opcode 13 passes 0 in its place.
    case 14: {
      auto* cloth = Operand<CClothObjectSet*>(operands, 16);
      if (runner.cloth && cloth) {
        runner.cloth->PostJob(cloth, Operand<f32>(operands, 24), runner.outstandingClothJobs, block,
                              Operand<u64>(operands, 0));
      }
      break;
    }
    // Calls the simulation directly on the thread that runs the block, instead of posting a job,
    // so it leaves the outstanding count alone.
    case 15: {
      auto* set = Operand<CClothObjectSet*>(operands, 0);
      if (runner.cloth && set) runner.cloth->GetSimulation()->RequestResetAll(set);
      break;
    }
    case 18: case 27:
      CopyScratch(runner, context, operands);
      break;
    default:  // 31 and above
      break;
  }
}

}  // namespace

// ---- blocks ---------------------------------------------------------------

u32 GetModelCommandBlockSize(const u8* block, u32 available) {
  if (available < sizeof(S_MODEL_COMMAND_BLOCK)) return 0;
  const u8* opcodes = block + offsetof(S_MODEL_COMMAND_BLOCK, opcodes);
  u32 size = sizeof(S_MODEL_COMMAND_BLOCK);
  for (u32 i = 0; i < kModelBlockOpcodeSlots && opcodes[i] != 0; ++i) size += ModelOpOperandSize(opcodes[i]);
  return size <= available ? size : 0;
}

// The whole size is checked before the first opcode runs, so a block that does not fit has no
// partial effect.
u32 RunModelCommandBlock(const S_MODEL_BLOCK_RUNNER& runner, const u8* block, u32 available) {
  const u32 size = GetModelCommandBlockSize(block, available);
  if (size == 0) return 0;
  const auto* header = reinterpret_cast<const S_MODEL_COMMAND_BLOCK*>(block);
  // The context is a local built from the header: changes made by one opcode reach the next ones
  // in this block but not the following block. Both holders point at this same context and
  // scratch, and those pointers end with this call.
  S_MODEL_OBJECT_CONTEXT context = MakeModelObjectContext(*header);
  S_TRANSFORM_HOLDER holders[2] = {{&context, runner.scratch, runner.scratchCount},
                                   {&context, runner.scratch, runner.scratchCount}};
  const u8* operands = block + sizeof(S_MODEL_COMMAND_BLOCK);
  for (u32 i = 0; i < kModelBlockOpcodeSlots && header->opcodes[i] != 0; ++i) {
    const u32 opcode = header->opcodes[i];
    RunOpcode(runner, header, &context, holders, opcode, operands);
    // Advances for unknown opcodes too, so the records after them are still found.
    operands += ModelOpOperandSize(opcode);
  }
  return size;
}

CModelCommandBlockWriter::CModelCommandBlockWriter(const S_MODEL_COMMAND_BLOCK& header) {
  // Opcode bytes in the caller's header are dropped, as a leftover one would be counted without
  // having a record. The zeros also end the list after the last Add.
  S_MODEL_COMMAND_BLOCK clean = header;
  std::memset(clean.opcodes, 0, sizeof clean.opcodes);
  std::memcpy(m_bytes, &clean, sizeof clean);
  m_size = sizeof clean;
}

bool CModelCommandBlockWriter::Add(u8 opcode, const void* operands) {
  if (opcode == 0 || m_opcodeCount == kModelBlockOpcodeSlots) return false;
  // Opcodes go into the header and records go to the end, both in the order of the calls; the
  // runner pairs them by walking the two together.
  m_bytes[offsetof(S_MODEL_COMMAND_BLOCK, opcodes) + m_opcodeCount++] = opcode;
  const u32 size = ModelOpOperandSize(opcode);
  if (size) {
    // Null operands give a zeroed record of the full size, so the records that follow keep their
    // place.
    if (operands) std::memcpy(m_bytes + m_size, operands, size);
    else std::memset(m_bytes + m_size, 0, size);
  }
  m_size += size;
  return true;
}

bool CModelCommandBlockWriter::Record(CModelObjectChannel* channel) const {
  u8* at = channel->ReserveBlock(m_size);
  if (!at) return false;
  std::memcpy(at, m_bytes, m_size);
  return true;
}

// ---- channel --------------------------------------------------------------

u64 CModelObjectChannel::GetHalfSize(const u32 budgets[kModelCommandBudgetCount]) {
  // Widened to 64 bits before multiplying, so large budgets reach Create's limit check instead of
  // wrapping. A budget of 3 for c0 alone gives 18 words, 144 bytes. Budgets 9 and 11 add no space.
  auto c = [budgets](int i) { return u64{budgets[i]}; };
  const u64 words = 3 * (c(24) + 2 * c(0) + c(15) + c(5)) +
                    2 * (c(28) + 2 * (c(21) + c(16) + c(2)) + c(27) + c(26) + c(25) + c(23) + c(22) + c(20) + c(18) +
                         c(17) + c(14) + c(13) + c(12) + c(10) + c(7) + c(6) + c(4) + c(1)) +
                    5 * c(3) + c(19) + c(8);
  return RoundUp16(8 * words);
}

// Recording starts in half 1 because the zeroed `current` names half 0 as the worker's.
CModelObjectChannel::CModelObjectChannel(IMemoryAllocator* allocator, S_MODEL_CHANNEL_SHARED* shared,
                                         CClothChannel* cloth, IModelObjectOperations* operations,
                                         S_JOINT_TRANSFORM* scratch, u32 scratchCount)
    : m_allocator(allocator),
      m_shared(shared),
      m_cloth(cloth),
      m_operations(operations),
      m_writeHalf(&shared->halves[1]),
      m_scratch(scratch),
      m_scratchCount(scratchCount) {}

CModelObjectChannel* CModelObjectChannel::Create(const u32 budgets[kModelCommandBudgetCount], CClothChannel* cloth,
                                                 IModelObjectOperations* operations,
                                                 const S_MODEL_CHANNEL_WORKER_DESC& worker,
                                                 IMemoryAllocator* allocator) {
  if (!g_pSystem || !operations) return nullptr;
  if (!allocator) allocator = g_pSystem->GetAllocator();
  const u64 half = GetHalfSize(budgets);
  // Capacity and `used` are 32-bit, so a larger half could not be described.
  if (half > 0xFFFFFFF0u) return nullptr;
  // One allocation: the shared block with both halves, the channel, the scratch transforms.
  const u64 channelAt = RoundUp16(sizeof(S_MODEL_CHANNEL_SHARED) + 2 * half);
  const u64 scratchAt = RoundUp16(channelAt + sizeof(CModelObjectChannel));
  const u64 size = scratchAt + u64{worker.scratchTransformCount} * sizeof(S_JOINT_TRANSFORM);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagChannel);
  auto* base = static_cast<u8*>(allocator->AllocAlignedZeroed(size, 16, &info));
  if (!base) return nullptr;

  auto* shared = new (base) S_MODEL_CHANNEL_SHARED{};
  std::memcpy(shared->magic, "OM00", 4);
  for (u32 i = 0; i < 2; ++i) {
    S_MODEL_CHANNEL_HALF& h = shared->halves[i];
    h.buffer = base + sizeof(S_MODEL_CHANNEL_SHARED) + i * half;
    h.capacity = static_cast<u32>(half);
  }
  auto* scratch = reinterpret_cast<S_JOINT_TRANSFORM*>(base + scratchAt);
  auto* channel = new (base + channelAt)
      CModelObjectChannel(allocator, shared, cloth, operations, scratch, worker.scratchTransformCount);
  // On failure the cloth reference has not been taken yet, so destroying the channel and freeing
  // the block undoes everything.
  if (!channel->m_worker.Start(WorkerMain, channel, worker.stackSize ? worker.stackSize : kModelWorkerStack,
                               worker.priorityIndex, worker.processorWord)) {
    channel->~CModelObjectChannel();
    allocator->Free(base);
    return nullptr;
  }
  shared->thread = channel->m_worker.GetThread();
  channel->m_refCount = 1;
  if (cloth) AddResourceRef(cloth);
  plat::YieldThread();
  while (shared->workerReady.load(std::memory_order_acquire) == 0) plat::Sleep(1);
  return channel;
}

void CModelObjectChannel::Destroy() {
  // Emptying the write half first makes the Sync below flip without waking the worker, while it
  // still waits for blocks handed over earlier.
  m_writeHalf->blockCount.store(0, std::memory_order_relaxed);
  m_writeHalf->used = 0;
  Sync();
  // The worker wakes to an empty half and ends.
  m_shared->halves[m_shared->current.load(std::memory_order_relaxed)].blockCount.store(0, std::memory_order_release);
  m_worker.Stop();
  m_shared->thread = nullptr;
  // Released after the worker has stopped, since its blocks may still post to the cloth channel
  // until then.
  if (m_cloth) ReleaseResourceRef(m_cloth);
  // The channel lies inside the block it frees, so both pointers are copied to locals before the
  // destructor runs.
  IMemoryAllocator* allocator = m_allocator;
  void* block = m_shared;
  this->~CModelObjectChannel();
  allocator->Free(block);
}

u8* CModelObjectChannel::ReserveBlock(u32 size) {
  S_MODEL_CHANNEL_HALF* half = m_writeHalf;
  // `used` never exceeds the capacity, so the subtraction cannot wrap. With 144 bytes and 64 used,
  // 80 are left and a block of 88 is refused. Multiples of 8 keep the next header aligned.
  if (size < sizeof(S_MODEL_COMMAND_BLOCK) || size % 8 != 0 || size > half->capacity - half->used) return nullptr;
  u8* at = half->buffer + half->used;
  half->used += size;
  // The block counts from here on, before its bytes are written: the caller must fill it before
  // the next Sync. A plain load and store is enough, as the worker leaves the write half alone.
  half->blockCount.store(half->blockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return at;
}

void CModelObjectChannel::WaitForWorker() {
  const u32 current = m_shared->current.load(std::memory_order_relaxed);
  // Asleep on the count, not yielding in a loop: on a busy processor the
  // loop spends the time the worker needs to finish.
  std::atomic<u32>& pending = m_shared->halves[current].blockCount;
  for (u32 left; (left = pending.load(std::memory_order_acquire)) != 0;) pending.wait(left, std::memory_order_acquire);
  // The cloth jobs those blocks posted (each raised the count before the
  // blocks' count fell): asleep too, as a yield loop takes a two-core
  // machine's second core from the cloth worker it waits for.
  for (u32 left; (left = m_outstandingClothJobs.load(std::memory_order_acquire)) != 0;)
    m_outstandingClothJobs.wait(left, std::memory_order_acquire);
}

void CModelObjectChannel::Sync() {
  WaitForWorker();
  const u32 current = m_shared->current.load(std::memory_order_relaxed);
  const u32 next = 1 - current;
  // The release store publishes the recorded bytes and `used` to the worker, which loads `current`
  // with acquire.
  m_shared->current.store(next, std::memory_order_release);
  m_writeHalf = &m_shared->halves[current];
  // An empty half must not cause a wake, because the worker takes that as the order to end.
  if (m_shared->halves[next].blockCount.load(std::memory_order_relaxed) != 0) m_worker.Wake();
}

void CModelObjectChannel::RunHalf(S_MODEL_CHANNEL_HALF* half) {
  const S_MODEL_BLOCK_RUNNER runner{m_operations, m_scratch, m_scratchCount, m_cloth, &m_outstandingClothJobs};
  const u32 count = half->blockCount.load(std::memory_order_relaxed);
  const u8* at = half->buffer;
  u32 left = half->used;
  if (m_cloth) m_cloth->BeginPosts();
  for (u32 i = 0; i < count; ++i) {
    const u32 size = RunModelCommandBlock(runner, at, left);
    // A block that does not fit in the remaining bytes ends the half early; EndPosts below is
    // still reached.
    if (size == 0) break;
    at += size;
    left -= size;
    if ((i + 1) % kBlocksBetweenYields == 0) plat::YieldThread();
  }
  if (m_cloth) m_cloth->EndPosts();
}

u32 CModelObjectChannel::WorkerMain(CDX11SimpleThread*, void* self) {
  auto* channel = static_cast<CModelObjectChannel*>(self);
  S_MODEL_CHANNEL_SHARED* shared = channel->m_shared;
  shared->workerReady.exchange(1, std::memory_order_acq_rel);
  for (;;) {
    channel->m_worker.WaitForWake();
    // Looked up after every wake instead of alternating: a Sync with nothing recorded flips the
    // halves without a wake, so the same half can come up twice in a row.
    S_MODEL_CHANNEL_HALF* half = &shared->halves[shared->current.load(std::memory_order_acquire)];
    if (half->blockCount.load(std::memory_order_acquire) == 0) break;
    channel->RunHalf(half);
    // Reset before the count, so that a recorder that sees the count at 0 also sees an empty half.
    half->used = 0;
    // Sequentially consistent: the notify's look for a sleeper must not pass
    // the store, or a sync that read the old count sleeps unwoken.
    half->blockCount.store(0, std::memory_order_seq_cst);
    half->blockCount.notify_all();
  }
  return 0;
}

}  // namespace orgl
