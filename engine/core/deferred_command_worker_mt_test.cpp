/*
 * Checks the double-buffered command worker on a real thread, with its memory taken from a small
 * private heap. Most tests post Record commands that write into a Trace, flip, wait for idle and
 * then compare what ran, in which order and on which payload. Slow commands hold a batch open
 * until some thread blocks on the idle event, which makes the waits in Flip and Destroy observable
 * without sleeps. Each test must release its worker before it ends, because TearDown expects an
 * empty heap.
 */
#include "engine/core/deferred_command_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "tools/testing/wait.h"

namespace {

class DeferredWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = orgl::CDX11System::Create(block_.data(), block_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
    heap_.Initialize(heapBlock_.data(), heapBlock_.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                     orgl::kHeapClassCount);
  }
  // Blocks are counted before the heap is terminated, while its bookkeeping still exists.
  void TearDown() override {
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u) << "worker memory leaked";
    heap_.Terminate();
    orgl::ReleaseResourceRef(system_);
  }
  CDeferredCommandWorker* Make(u32 payloadSize, u32 nodes) {
    return CDeferredCommandWorker::Create({&heap_, payloadSize, nodes, 3, 2, 32768, "DeferredTest"});
  }

  // Backing memory for the system object and the heap, so both blocks have to outlive them.
  std::vector<u8> block_ = std::vector<u8>(4 << 20);
  std::vector<u8> heapBlock_ = std::vector<u8>(4 << 20);
  orgl::CSafeMemoryAllocator heap_;
  orgl::CDX11System* system_ = nullptr;
};

// Written by the worker thread, read by the test after WaitIdle.
struct Trace {
  std::vector<int> order;
  std::vector<u32> payloads;
  std::atomic<int> runs{0};
};

// Takes the command's index from its inline payload and a word from the batch's buffer, so a test
// can tell which command ran and which of the two buffers it was given.
void Record(void* payload, void* argument, void* inlinePayload) {
  auto* trace = static_cast<Trace*>(argument);
  int index = 0;
  std::memcpy(&index, inlinePayload, sizeof index);
  u32 word = 0;
  std::memcpy(&word, payload, sizeof word);
  trace->order.push_back(index);
  trace->payloads.push_back(word);
  trace->runs.fetch_add(1);
}

void Post(CDeferredCommandWorker* w, Trace* trace, int index) {
  // Must be the full 32 bytes, since the worker's Post copies that many whatever the index needs.
  u8 inlinePayload[32] = {};
  std::memcpy(inlinePayload, &index, sizeof index);
  w->Post(Record, 0, trace, inlinePayload);
}

TEST_F(DeferredWorker, CommandsRunInPostingOrderWithTheirBatchPayload) {
  CDeferredCommandWorker* w = Make(8, 64);
  ASSERT_NE(w, nullptr);
  Trace trace;
  const u32 word = 0xABCD;
  ASSERT_TRUE(w->CopyPayload(&word, sizeof word));
  for (int i = 0; i < 50; ++i) Post(w, &trace, i);
  w->Flip();
  w->WaitIdle();
  ASSERT_EQ(trace.order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(trace.order[i], i);
  for (u32 p : trace.payloads) EXPECT_EQ(p, word);
  orgl::ReleaseResourceRef(w);
}

// A flip with nothing posted still toggles the selector. The second word therefore lands in the
// other buffer, and the command must see 2, not 1.
TEST_F(DeferredWorker, EmptyFlipSwapsWithoutWaking) {
  CDeferredCommandWorker* w = Make(8, 4);
  Trace trace;
  const u32 first = 1, second = 2;
  w->CopyPayload(&first, 4);
  w->Flip();  // nothing posted
  EXPECT_FALSE(w->IsBusy());
  w->WaitIdle();
  EXPECT_EQ(trace.runs.load(), 0);
  // The next batch fills the other buffer and list.
  w->CopyPayload(&second, 4);
  Post(w, &trace, 7);
  w->Flip();
  w->WaitIdle();
  EXPECT_EQ(trace.order, std::vector<int>{7});
  EXPECT_EQ(trace.payloads, std::vector<u32>{2});
  orgl::ReleaseResourceRef(w);
}

// Commands 1 and 2 go into the list that CopyPayload then empties, so only 3 is left to run.
TEST_F(DeferredWorker, CopyPayloadStartsANewBatchAndDropsEarlierPosts) {
  CDeferredCommandWorker* w = Make(8, 4);
  Trace trace;
  Post(w, &trace, 1);
  Post(w, &trace, 2);
  const u32 word = 5;
  w->CopyPayload(&word, 4);
  Post(w, &trace, 3);
  w->Flip();
  w->WaitIdle();
  EXPECT_EQ(trace.order, std::vector<int>{3});
  orgl::ReleaseResourceRef(w);
}

TEST_F(DeferredWorker, PayloadRoundsUpTo32AndOversizeIsRefused) {
  // Pairs of requested and rounded size. The limit is the rounded one: a request for 1 accepts 32
  // bytes and refuses 33.
  for (auto [asked, size] : {std::pair<u32, u32>{1, 32}, {32, 32}, {33, 64}, {24576, 24576}}) {
    CDeferredCommandWorker* w = Make(asked, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetPayloadSize(), size);
    std::vector<u8> data(size + 1, 0x5A);
    EXPECT_TRUE(w->CopyPayload(data.data(), size));
    EXPECT_FALSE(w->CopyPayload(data.data(), size + 1));
    orgl::ReleaseResourceRef(w);
  }
}

TEST_F(DeferredWorker, CommandWithoutAFreeNodeIsDropped) {
  CDeferredCommandWorker* w = Make(8, 2);
  Trace trace;
  w->CopyPayload(nullptr, 0);
  // Indices 0 and 1 take both nodes; 2 finds none and is dropped without an error.
  for (int i = 0; i < 3; ++i) Post(w, &trace, i);
  w->Flip();
  w->WaitIdle();
  EXPECT_EQ(trace.order, (std::vector<int>{0, 1}));
  // The nodes come back with the next batch on that list.
  w->Flip();
  w->CopyPayload(nullptr, 0);
  for (int i = 3; i < 5; ++i) Post(w, &trace, i);
  w->Flip();
  w->WaitIdle();
  EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 3, 4}));
  orgl::ReleaseResourceRef(w);
}

std::atomic<bool> g_slowDone{false};

// Ends only once a thread is blocked waiting for the worker (its argument)
// to be idle.
void Slow(void*, void* worker, void*) {
  EXPECT_TRUE(talv::testing::WaitForWaiters(static_cast<CDeferredCommandWorker*>(worker)->GetIdleEvent()))
      << "nobody waited for the running batch";
  g_slowDone.store(true);
}

// The main thread is the only one that can block on the idle event, and it first does so inside
// the second Flip.
TEST_F(DeferredWorker, SecondFlipWaitsForTheFirstBatch) {
  CDeferredCommandWorker* w = Make(8, 4);
  Trace trace;
  // Shared with the destroy test, so each resets it before posting.
  g_slowDone = false;
  w->Post(Slow, 0, w, nullptr);
  w->Flip();
  // Slow is still holding the batch, and IsBusy polls with a zero timeout, so it does not count as
  // the waiter.
  EXPECT_TRUE(w->IsBusy());
  Post(w, &trace, 1);
  w->Flip();
  EXPECT_TRUE(g_slowDone.load()) << "the second batch was handed over while the first ran";
  w->WaitIdle();
  EXPECT_EQ(trace.order, std::vector<int>{1});
  orgl::ReleaseResourceRef(w);
}

// Nothing waits explicitly here: the release must block in Destroy for Slow to finish, and the
// flag is then already set.
TEST_F(DeferredWorker, DestroyWaitsForARunningBatch) {
  CDeferredCommandWorker* w = Make(8, 4);
  g_slowDone = false;
  w->Post(Slow, 0, w, nullptr);
  w->Flip();
  orgl::ReleaseResourceRef(w);
  EXPECT_TRUE(g_slowDone.load());
}

TEST_F(DeferredWorker, ThreeWorkersRunTheirOwnCommandsConcurrently) {
  CDeferredCommandWorker* workers[3];
  Trace traces[3];
  // 4096 nodes of 80 bytes (64-bit pointers) take 327680 bytes a list, so three workers with their
  // buffers need about 2.1 MB of the 4 MiB heap.
  for (auto& w : workers) w = Make(24576, 4096);
  for (auto* w : workers) w->CopyPayload(nullptr, 0);
  for (int n = 0; n < 300; ++n) Post(workers[n % 3], &traces[n % 3], n);
  for (auto* w : workers) w->Flip();
  for (auto* w : workers) w->WaitIdle();
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(traces[k].order.size(), 100u);
    // Commands are dealt out by n % 3, so worker 1 must have run 1, 4, 7 and so on up to 298.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(traces[k].order[i], i * 3 + k);
  }
  for (auto* w : workers) orgl::ReleaseResourceRef(w);
}

void RecordThread(void*, void* argument, void*) {
  static_cast<std::vector<std::thread::id>*>(argument)->push_back(std::this_thread::get_id());
}

// On the caller, Flip runs the batch before it returns (in posting order,
// on the batch's payload); back on the thread, the next batch runs there.
TEST_F(DeferredWorker, BatchesRunOnTheCallerWhileAskedTo) {
  CDeferredCommandWorker* w = Make(8, 8);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->RunsOnCaller());
  Trace trace;
  std::vector<std::thread::id> threads;
  const std::thread::id caller = std::this_thread::get_id();
  const u32 words[3] = {11, 22, 33};
  for (u32 batch = 0; batch < 3; ++batch) {
    SCOPED_TRACE(batch);
    // Only the middle batch runs on the caller, so both switches are covered, thread to caller and
    // back.
    const bool here = batch == 1;
    w->SetRunsOnCaller(here);
    EXPECT_EQ(w->RunsOnCaller(), here);
    w->CopyPayload(&words[batch], sizeof words[batch]);
    for (int i = 0; i < 3; ++i) Post(w, &trace, 3 * static_cast<int>(batch) + i);
    w->Post(RecordThread, 0, &threads, nullptr);
    w->Flip();
    if (here) {
      EXPECT_FALSE(w->IsBusy());
      // Two batches of three Record commands; RecordThread does not raise the count. It is read
      // before WaitIdle to show that Flip itself did the work.
      EXPECT_EQ(trace.runs.load(), 6);  // already run
    }
    w->WaitIdle();
    ASSERT_EQ(threads.size(), batch + 1);
    EXPECT_EQ(threads.back() == caller, here);
  }
  EXPECT_EQ(trace.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(trace.payloads, (std::vector<u32>{11, 11, 11, 22, 22, 22, 33, 33, 33}));
  orgl::ReleaseResourceRef(w);
}

TEST_F(DeferredWorker, CreationFailuresLeaveNothing) {
  EXPECT_EQ(CDeferredCommandWorker::Create({&heap_, 8, 4, 7, 0, 32768, nullptr}), nullptr);  // bad priority
  EXPECT_EQ(CDeferredCommandWorker::Create({nullptr, 8, 4, 3, 0, 32768, nullptr}), nullptr);
  // The thread already exists when the first list's allocation fails, so this also covers stopping
  // a thread that never had a batch.
  EXPECT_EQ(CDeferredCommandWorker::Create({&heap_, 8, 1u << 30, 3, 0, 32768, nullptr}), nullptr);  // nodes
}

}  // namespace
