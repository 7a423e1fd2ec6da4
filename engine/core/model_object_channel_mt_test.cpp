// The model-object channel with its worker: the shared block, Sync flipping
// the halves, the recorder's capacity, Destroy, and cloth jobs from blocks.
#include "engine/core/model_object_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/channel_fakes.h"
#include "engine/core/channel_test_system.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "tools/testing/wait.h"

namespace {

using orgl::CModelCommandBlockWriter;
using orgl::CModelObjectChannel;
using orgl::S_MODEL_COMMAND_BLOCK;
using orgl::S_MODEL_OBJECT_CONTEXT;
using orgl::S_TRANSFORM_HOLDER;

// Counts the context operations each model gets, and where they ran.
class CountingOps : public NullModelObjectOps {
 public:
  // Ignores the opcode and logs the model index, so a block with two context opcodes leaves two
  // entries. The lock is needed because this runs on the worker while the test thread may read.
  void RunContextOperation(u32, S_MODEL_OBJECT_CONTEXT* context, const u8*) override {
    std::lock_guard lock(mutex);
    runs.push_back(context->modelDataIndex);
    threads.push_back(plat::GetCurrentThreadId());
  }
  void UpdateBoneMatricesMode0(S_MODEL_OBJECT_CONTEXT*, void* destination) override {
    std::lock_guard lock(mutex);
    matrixDestinations.push_back(destination);
  }

  // Returns a copy made under the lock, so the comparison afterwards needs none.
  std::vector<u16> Runs() {
    std::lock_guard lock(mutex);
    return runs;
  }

  std::mutex mutex;
  std::vector<u16> runs;
  std::vector<plat::DWORD> threads;
  // Filled by the mode 0 matrix update; in the cloth test it shows that opcode 14's destination
  // came through.
  std::vector<void*> matrixDestinations;
};

// Slow enough that a Sync that did not wait for cloth jobs would see them unfinished.
class SlowCloth : public orgl::IClothSimulation {
 public:
  // Hands out its own address as a non-null token; this fake never reads through it.
  orgl::CClothContext* ClothContextInit(orgl::IMemoryAllocator*, u32) override {
    return reinterpret_cast<orgl::CClothContext*>(this);
  }
  void ClothContextTerm(orgl::CClothContext*) override {}
  void ClothBindContext(orgl::CClothObjectSet*, orgl::CClothContext*) override {}
  void ClothSimulate(orgl::CClothObjectSet*, u16 value, f32) override {
    // Sleeps before logging and outside the lock, so an unfinished job is missing from the list
    // and readers are not held up.
    plat::Sleep(2);
    std::lock_guard lock(mutex);
    simulated.push_back(value);
  }
  void ClothAcquireSharedData(orgl::CClothObjectSet*) override {}
  void ClothReleaseSharedData(orgl::CClothObjectSet*) override {}
  void RequestResetAll(orgl::CClothObjectSet*) override { resets.fetch_add(1); }

  std::mutex mutex;
  std::vector<u16> simulated;
  // Atomic because resets arrive on the model worker, apart from the simulate calls that the mutex
  // covers.
  std::atomic<int> resets{0};
};

class ModelObjectChannel : public ChannelTest {
 protected:
  CModelObjectChannel* Make(const u32* budgets = nullptr, orgl::CClothChannel* cloth = nullptr) {
    u32 defaults[orgl::kModelCommandBudgetCount] = {};
    // Room for 64 bare headers, 3072 bytes a half; operand records use up the same space, so fewer
    // blocks with operands fit.
    defaults[0] = 64;
    // The worker description asks for stack size 0, which selects the default, and for 128 scratch
    // transforms. The null allocator selects the system's own.
    CModelObjectChannel* channel =
        CModelObjectChannel::Create(budgets ? budgets : defaults, cloth, &ops_, {0, 3, 1, 128}, nullptr);
    EXPECT_NE(channel, nullptr);
    return channel;
  }
  // Reports whether the channel took the block. Results of Add are not looked at, so callers keep
  // to the opcode limit of a block.
  static bool Record(CModelObjectChannel* channel, u16 model, std::initializer_list<std::pair<u8, const void*>> ops) {
    S_MODEL_COMMAND_BLOCK header{};
    header.modelDataIndex = model;
    CModelCommandBlockWriter writer(header);
    for (const auto& [opcode, operands] : ops) writer.Add(opcode, operands);
    return writer.Record(channel);
  }
  // Parked on its wake event with no wake pending: it was not woken.
  static bool WorkerParked(CModelObjectChannel* channel) {
    plat::HANDLE thread = channel->GetShared()->thread->GetHandle();
    // A zero timeout only polls: the thread handle is signalled once the thread has ended.
    const auto ended = [&] { return plat::WaitForSingleObject(thread, 0) == plat::WAIT_OBJECT_0; };
    // Waiting for either outcome lets a worker that wrongly ended fail the check at once instead
    // of using up the whole wait. The last test, a poll that must time out, rules out a wake that
    // is set but not yet taken.
    return talv::testing::WaitUntil([&] { return plat::test::CountWaiters(channel->GetWakeEvent()) != 0 || ended(); }) &&
           !ended() && plat::WaitForSingleObject(channel->GetWakeEvent(), 0) == plat::WAIT_TIMEOUT;
  }
  CountingOps ops_;
};

TEST_F(ModelObjectChannel, CreationLaysOutTheSharedBlockAndWaitsForTheWorker) {
  CModelObjectChannel* channel = Make();
  const orgl::S_MODEL_CHANNEL_SHARED* shared = channel->GetShared();
  EXPECT_EQ(std::memcmp(shared->magic, "OM00", 4), 0);
  EXPECT_EQ(shared->current.load(), 0u);
  EXPECT_EQ(shared->workerReady.load(), 1u);
  const u8* base = reinterpret_cast<const u8*>(shared);
  // The head of the shared block is 72 bytes and the buffers follow without padding, the second
  // one 64 * 48 = 3072 bytes after the first.
  EXPECT_EQ(shared->halves[0].buffer, base + 72);
  EXPECT_EQ(shared->halves[1].buffer, base + 72 + 64 * 48);
  EXPECT_EQ(shared->halves[0].capacity, 64u * 48);
  EXPECT_EQ(channel->GetWriteHalf(), &shared->halves[1]);
  // Strictly greater, because the same allocation also holds the shared head and the channel
  // object.
  EXPECT_GT(Heap()->GetUsedSizeByTag(orgl::kAllocTagChannel), 2u * 64 * 48 + 128 * sizeof(orgl::S_JOINT_TRANSFORM));
  orgl::ReleaseResourceRef(channel);
}

TEST_F(ModelObjectChannel, SyncWithNothingRecordedFlipsWithoutWakingTheWorker) {
  CModelObjectChannel* channel = Make();
  channel->Sync();
  EXPECT_EQ(channel->GetShared()->current.load(), 1u);
  EXPECT_EQ(channel->GetWriteHalf(), &channel->GetShared()->halves[0]);
  // A woken worker finding an empty half would have ended.
  EXPECT_TRUE(WorkerParked(channel));
  // The second empty Sync brings `current` back to 0, so the block below is recorded into half 1
  // and the worker has to pick the half by `current`, not by counting wakes.
  channel->Sync();
  EXPECT_EQ(channel->GetShared()->current.load(), 0u);
  EXPECT_TRUE(Record(channel, 7, {{6, nullptr}}));
  channel->Sync();
  // The Sync before this one starts the block; this one waits for it, which makes the log
  // complete.
  channel->Sync();
  EXPECT_EQ(ops_.Runs(), (std::vector<u16>{7}));
  orgl::ReleaseResourceRef(channel);
}

TEST_F(ModelObjectChannel, BlocksRunOnTheWorkerAfterSyncAndTheNextSyncWaitsForThem) {
  CModelObjectChannel* channel = Make();
  std::vector<u16> expected;
  for (int frame = 0; frame < 3; ++frame) {
    for (u16 model = 0; model < 40; ++model) {
      // Ids such as 0 to 39, 100 to 139 and 200 to 239 tell the frames apart, so a half run twice
      // or out of order would show in the log.
      const u16 id = static_cast<u16>(frame * 100 + model);
      ASSERT_TRUE(Record(channel, id, {{6, nullptr}, {4, nullptr}}));
      expected.push_back(id);
      expected.push_back(id);
    }
    // Exactly 40 also shows that the half came back empty: from the third frame on it has been
    // used before.
    EXPECT_EQ(channel->GetWriteHalf()->blockCount.load(), 40u);
    channel->Sync();
  }
  // Waits for the third frame's blocks. With nothing recorded since, it leaves the worker parked,
  // so the unlocked read of `threads` below meets no writer.
  channel->Sync();
  EXPECT_EQ(ops_.Runs(), expected);
  for (plat::DWORD t : ops_.threads) EXPECT_NE(t, plat::GetCurrentThreadId());
  for (const auto& half : channel->GetShared()->halves) {
    EXPECT_EQ(half.blockCount.load(), 0u);
    EXPECT_EQ(half.used, 0u);
  }
  orgl::ReleaseResourceRef(channel);
}

TEST_F(ModelObjectChannel, RecorderRefusesABlockBeyondItsHalf) {
  u32 budgets[orgl::kModelCommandBudgetCount] = {};
  budgets[0] = 3;  // 144 bytes a half
  CModelObjectChannel* channel = Make(budgets);
  EXPECT_EQ(channel->GetWriteHalf()->capacity, 144u);
  EXPECT_TRUE(Record(channel, 1, {{4, nullptr}}));   // 64 bytes
  // 64 of 144 bytes are used, so 80 remain.
  EXPECT_FALSE(Record(channel, 2, {{1, nullptr}}));  // 88 more do not fit
  EXPECT_TRUE(Record(channel, 3, {}));               // a bare header does
  // The size itself is valid, but 64 + 48 = 112 bytes are taken. The two checks below show that
  // refusals changed neither `used` nor the count.
  EXPECT_EQ(channel->ReserveBlock(48), nullptr);     // 32 bytes left
  EXPECT_EQ(channel->GetWriteHalf()->used, 112u);
  EXPECT_EQ(channel->GetWriteHalf()->blockCount.load(), 2u);
  // The flip gives the recorder the other half, empty and with its full 144 bytes, so the two
  // refusals below come from the sizes and not from lack of room.
  channel->Sync();
  EXPECT_EQ(channel->ReserveBlock(40), nullptr) << "shorter than a header";
  EXPECT_EQ(channel->ReserveBlock(52), nullptr) << "not a multiple of 8";
  EXPECT_FALSE(Record(channel, 4, {{1, nullptr}, {1, nullptr}, {1, nullptr}}));  // 168 bytes
  EXPECT_TRUE(Record(channel, 5, {{1, nullptr}}));
  channel->Sync();
  channel->Sync();
  // Model 3 ran as well, but its block has no opcodes and so logs nothing; 2 and 4 were refused.
  EXPECT_EQ(ops_.Runs(), (std::vector<u16>{1, 5}));
  orgl::ReleaseResourceRef(channel);
}

TEST_F(ModelObjectChannel, DestroyDropsBlocksRecordedSinceTheLastSync) {
  CModelObjectChannel* channel = Make();
  Record(channel, 1, {{6, nullptr}});
  channel->Sync();
  Record(channel, 2, {{6, nullptr}});
  Record(channel, 3, {{6, nullptr}});
  // Drops the last reference, which runs Destroy: it waits for block 1, already handed over, and
  // discards 2 and 3.
  orgl::ReleaseResourceRef(channel);
  // Read without the lock, as the worker has ended by now.
  EXPECT_EQ(ops_.runs, (std::vector<u16>{1}));
}

TEST_F(ModelObjectChannel, ClothOpcodesPostJobsThatSyncWaitsFor) {
  SlowCloth simulation;
  orgl::CClothChannel* cloth =
      orgl::CClothChannel::Create(nullptr, 1536, 1536, {3, 1, 2, nullptr, 0x10000, &simulation, &ops_});
  ASSERT_NE(cloth, nullptr);
  CModelObjectChannel* channel = Make(nullptr, cloth);
  // One reference is the test's own, the other was taken by the model channel.
  EXPECT_EQ(cloth->GetRefCount(), 2u);
  orgl::ReleaseResourceRef(cloth);  // the model channel keeps it alive

  // These serve as distinct addresses; the fake simulation does not read what they point at.
  int clothA = 0, clothB = 0, set = 0, destination = 0;
  // Matches what opcode 13 reads: the cloth pointer at 0 and the step at 8.
  struct {
    void* cloth;
    f32 step;
    u32 pad;
  } withoutUpdate{&clothA, 0.5f, 0};
  // Matches opcode 14: the destination at 0, the cloth pointer at 16 and the step at 24.
  struct {
    void* destination;
    u64 pad;
    void* cloth;
    f32 step;
    u32 pad2;
  } withUpdate{&destination, 0, &clothB, 0.25f, 0};
  // The operand is the pointer value itself, so the record passed below is the address of this
  // variable.
  void* reset = &set;
  Record(channel, 11, {{13, &withoutUpdate}, {14, &withUpdate}, {15, &reset}});
  Record(channel, 12, {{13, &withoutUpdate}});
  channel->Sync();
  // The first Sync hands the blocks over; this one must outlast both the blocks and their three
  // jobs, which sleep 2 ms each.
  channel->Sync();
  {
    std::lock_guard lock(simulation.mutex);
    // Jobs carry their block's model index: two from block 11, for opcodes 13 and 14, then one
    // from block 12.
    EXPECT_EQ(simulation.simulated, (std::vector<u16>{11, 11, 12}));
  }
  EXPECT_EQ(simulation.resets.load(), 1);
  // A single entry, as the jobs of opcode 13 carry no destination.
  EXPECT_EQ(ops_.matrixDestinations, (std::vector<void*>{&destination}));
  orgl::ReleaseResourceRef(channel);
}

}  // namespace
