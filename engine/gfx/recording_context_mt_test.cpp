// The recording context with its dispatcher thread: wraps of the command
// buffer, the ring of display lists, command and GPU fences, the release
// with lists queued and the frame throttle.
#include <atomic>
#include <thread>
#include <vector>

#include "engine/gfx/stream_test_support.h"
#include "tools/testing/wait.h"

namespace {

using namespace orgl;

// What the dispatcher runs through command 86.
struct S_ORDER {
  std::vector<u32> seen;
  std::atomic<bool> open{true};
};
struct S_CALL {
  S_ORDER* order;
  u32 index;
};

void Note(const S_COMMAND_CALL*, void* argument) {
  auto* call = static_cast<S_CALL*>(argument);
  call->order->seen.push_back(call->index);
}

void Gate(const S_COMMAND_CALL*, void* argument) {
  auto* order = static_cast<S_ORDER*>(argument);
  while (!order->open.load()) std::this_thread::yield();
}

class DispatcherTest : public talv::testing::StreamTest {
 protected:
  // Holds the dispatcher inside the next list until Open.
  void Hold() {
    order.open = false;
    device->CallFunction(&Gate, &order);
    device->Submit(false);
    while (device->GetReadCount() < device->GetWriteCount()) std::this_thread::yield();
  }
  void Open() { order.open = true; }
  // Calls that note their index in the order they run.
  void RecordCalls(u32 count) {
    while (count--) {
      calls.push_back(std::make_unique<S_CALL>(S_CALL{&order, static_cast<u32>(calls.size())}));
      device->CallFunction(&Note, calls.back().get());
    }
  }
  void ExpectAllRanInOrder() {
    device->WaitFence(device->IssueFence());
    ASSERT_EQ(order.seen.size(), calls.size());
    for (u32 i = 0; i < order.seen.size(); ++i) ASSERT_EQ(order.seen[i], i);
  }

  S_ORDER order;
  std::vector<std::unique_ptr<S_CALL>> calls;
};

class SmallBufferTest : public DispatcherTest {
 protected:
  S_CONTEXT_SETTINGS Settings() override {
    S_CONTEXT_SETTINGS s;
    s.commandBufferBytes = 4096;
    s.wrapThreshold = 1024;
    s.autoSubmitCount = 4;
    return s;
  }
};

TEST_F(SmallBufferTest, ASubmitNearTheEndWrapsBehindAFenceAndEverythingRunsInOrder) {
  const u32* start = device->GetBufferStart();
  const u32* end = start + 1024;
  // Uncounted commands up to less room than the threshold; nothing handed over.
  while ((end - device->GetWritePointer()) * 4 >= 1024) RecordCalls(1);
  EXPECT_EQ(device->GetWriteCount(), 0u);
  const u32 lists = device->GetExecutionCount();
  device->Submit(false);
  // The list went with a fence and completion; recording goes on at the
  // start behind the command that opens the next command list.
  EXPECT_EQ(device->GetWritePointer(), start + 1);
  EXPECT_EQ(device->GetExecutionCount(), lists + 1);
  EXPECT_EQ(order.seen.size(), calls.size());

  // Far more than the buffer holds, with automatic submits between draws:
  // every command checks its room first.
  u32 wraps = 0;
  const u32* last = device->GetWritePointer();
  for (u32 i = 0; i < 2000; ++i) {
    RecordCalls(1);
    if (i % 3 == 0) device->Draw(5, 0, 3);  // counted; not drawable, so the executing side drops it
    if (device->GetWritePointer() < last) ++wraps;
    last = device->GetWritePointer();
  }
  EXPECT_GT(wraps, 5u);
  ExpectAllRanInOrder();
  device->Present();
}

TEST_F(DispatcherTest, TheSubmitAfterAFullRingWaitsUntilTheDispatcherTakesAList) {
  Hold();
  const u32 ring = device->GetSettings().ringEntries;
  const u32 before = device->GetWriteCount();
  for (u32 i = 0; i < ring; ++i) {
    device->RecordNop(0);
    device->Submit(false);
  }
  EXPECT_EQ(device->GetWriteCount(), before + ring);
  std::atomic<bool> returned{false};
  std::thread submitter([&] {
    device->BindRecordingThread();  // the main thread records nothing until the join
    device->RecordNop(0);
    device->Submit(false);
    returned = true;
  });
  EXPECT_TRUE(talv::testing::WaitForWaiters(device->GetProgressEvent())) << "the submit did not wait";
  EXPECT_FALSE(returned.load());
  Open();
  submitter.join();
  device->BindRecordingThread();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(device->GetWriteCount(), before + ring + 1);
  device->Present();
}

TEST_F(DispatcherTest, ReleasingWithListsQueuedRunsThemAllThenTheThreadEnds) {
  Hold();
  for (u32 i = 0; i < 20; ++i) {
    RecordCalls(3);
    device->Submit(i % 2 == 0);
  }
  // The gate opens once the release waits for the dispatcher to end.
  const plat::HANDLE dispatcher = device->GetDispatcherThread();
  std::thread opener([&] {
    EXPECT_TRUE(talv::testing::WaitForWaiters(dispatcher)) << "the release did not wait";
    Open();
  });
  device->ReleaseFrameResources();
  opener.join();
  ASSERT_EQ(order.seen.size(), calls.size());
  for (u32 i = 0; i < order.seen.size(); ++i) EXPECT_EQ(order.seen[i], i);
  EXPECT_FALSE(device->HasResources());
}

TEST_F(DispatcherTest, CommandFences) {
  EXPECT_TRUE(device->IsFencePassed(0));
  Hold();
  const u64 fence = device->IssueFence();
  ASSERT_NE(fence, 0u);
  const u32* word = device->GetWritePointer() - 1;
  EXPECT_EQ(*word, kFencePending);
  EXPECT_FALSE(device->KickFence(fence));  // handed over, still pending behind the gate
  EXPECT_FALSE(device->IsFencePassed(fence));
  Open();
  device->WaitFence(fence);
  EXPECT_EQ(std::atomic_ref<u32>(*const_cast<u32*>(word)).load(), kFencePassed);
  EXPECT_TRUE(device->KickFence(fence));
  device->Present();
}

TEST_F(DispatcherTest, AMalformedListStopsAndTheNextListRuns) {
  RecordCalls(1);
  if (u32* at = device->BeginCommand(1)) at[0] = kCommandCount;  // no such command
  RecordCalls(1);  // not reached: the list stops before it
  device->Submit(false);
  const u32 skipped = static_cast<u32>(calls.size()) - 1;
  RecordCalls(1);
  device->WaitFence(device->IssueFence());
  EXPECT_EQ(order.seen, (std::vector<u32>{0, skipped + 1}));
  EXPECT_EQ(device->GetDecodeFailures(), 1u);
  device->Present();
}

TEST_F(DispatcherTest, FencesOfAnEarlierFrameHaveSurelyPassed) {
  // Same recording every frame: the fence word of frame 0 is reused by the
  // same fence of every later frame.
  const u64 first = device->IssueFence();
  device->Present();
  for (u32 frame = 1; frame <= 40; ++frame) {
    const u64 later = device->IssueFence();
    EXPECT_EQ(later & 0x0FFFFFFF, first & 0x0FFFFFFF);
    // Pending and not handed over: a narrow generation would take the old
    // handle for this one.
    EXPECT_FALSE(device->IsFencePassed(later));
    EXPECT_TRUE(device->IsFencePassed(first)) << "frame " << frame;
    device->Present();
  }
}

// ---- GPU fences --------------------------------------------------------------------------------

class GpuFenceTest : public DispatcherTest, public ::testing::WithParamInterface<bool> {
 protected:
  S_CONTEXT_SETTINGS Settings() override {
    S_CONTEXT_SETTINGS s;
    s.immediateExecution = GetParam();
    s.executionEntries = 4;  // far fewer than a frame uses
    return s;
  }
  void SetUp() override {
    DispatcherTest::SetUp();
    if (HasFatalFailure()) return;
    plat::gpu::Texture2DDesc desc =
        talv::fixtures::TextureDesc(4, 4, plat::gpu::Format::R8G8B8A8_UNORM, plat::gpu::BIND_SHADER_RESOURCE);
    std::vector<u32> pixels(16);
    for (u32 i = 0; i < 16; ++i) pixels[i] = 0x01020304u * (i + 1);
    plat::gpu::SubresourceData initial{pixels.data(), 16, 0};
    ASSERT_EQ(D3D()->CreateTexture2D(&desc, &initial, source.Put()), plat::S_OK);
    expected = pixels;
    desc.BindFlags = 0;
    desc.Usage = plat::gpu::Usage::Staging;
    desc.CPUAccessFlags = plat::gpu::CPU_ACCESS_READ;
    for (auto& s : staging) ASSERT_EQ(D3D()->CreateTexture2D(&desc, nullptr, s.Put()), plat::S_OK);
  }
  void ReleaseStreamObjects() override {
    source.Reset();
    for (auto& s : staging) s.Reset();
  }
  plat::gpu::Device* D3D() const { return device->GetD3DDevice(); }
  // The staging texture's pixels as the immediate context maps them now.
  std::vector<u32> Read(plat::gpu::Texture2D* texture) {
    plat::CriticalSectionLock lock(device->GetDeviceLock()->Get());
    plat::gpu::MappedSubresource mapped;
    std::vector<u32> out;
    if (plat::FAILED(device->GetImmediateContext()->Map(texture, 0, plat::gpu::MapType::Read, 0, &mapped))) return out;
    for (u32 y = 0; y < 4; ++y) {
      const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(mapped.pData) + y * mapped.RowPitch);
      out.insert(out.end(), row, row + 4);
    }
    device->GetImmediateContext()->Unmap(texture, 0);
    return out;
  }

  plat::gpu::Ref<plat::gpu::Texture2D> source;
  plat::gpu::Ref<plat::gpu::Texture2D> staging[3];
  std::vector<u32> expected;
};

TEST_P(GpuFenceTest, AWaitedQueryCoversEverythingRecordedBeforeIt) {
  device->CopyResource(staging[0].get(), source.get());
  const u64 fence = device->IssueTimeStampQuery();
  ASSERT_NE(fence, 0u);
  EXPECT_TRUE(fence & kGpuFenceBit);
  device->WaitForFence(fence);
  EXPECT_TRUE(device->IsGpuFenceDone(fence));
  EXPECT_EQ(Read(staging[0].get()), expected);
  device->Present();
  // A fence of an earlier frame counts as done.
  EXPECT_TRUE(device->IsGpuFenceDone(fence));
}

TEST_P(GpuFenceTest, UsedUpQueriesFallBackToACommandFenceThatStillFlushes) {
  const u32 perSet = device->GetSettings().fencesPerSet;
  for (u32 i = 0; i < perSet; ++i) {
    device->CopyResource(staging[0].get(), source.get());
    const u64 fence = device->IssueTimeStampQuery();
    EXPECT_TRUE(fence & kGpuFenceBit);
  }
  device->CopyResource(staging[1].get(), source.get());
  const u64 fallback = device->IssueTimeStampQuery();
  ASSERT_NE(fallback, 0u);
  EXPECT_TRUE(fallback & kFallbackFenceBit);
  device->WaitForFence(fallback);
  EXPECT_TRUE(device->IsGpuFenceDone(fallback));
  EXPECT_EQ(Read(staging[1].get()), expected);
  device->Present();
  // A new frame has its queries again.
  device->CopyResource(staging[2].get(), source.get());
  const u64 fence = device->IssueTimeStampQuery();
  EXPECT_TRUE(fence & kGpuFenceBit);
  device->WaitForFence(fence);
  EXPECT_EQ(Read(staging[2].get()), expected);
  device->Present();
}

TEST_P(GpuFenceTest, AQueryIsNotDoneWhileTheGpuIsHeld) {
  device->CopyResource(staging[0].get(), source.get());
  const u64 fence = device->IssueTimeStampQuery();
  plat::test::HoldGpu(D3D(), true);
  for (u32 i = 0; i < 20; ++i) EXPECT_FALSE(device->PollGpuFence(fence, true));
  plat::test::HoldGpu(D3D(), false);
  device->WaitForFence(fence);
  EXPECT_TRUE(device->IsGpuFenceDone(fence));
  device->Present();
}

INSTANTIATE_TEST_SUITE_P(Execution, GpuFenceTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Immediate" : "Deferred"; });

// ---- the frame throttle ----------------------------------------------------------------------

TEST_F(DispatcherTest, TheEndOfFrameNWaitsForFrameNMinus3) {
  ASSERT_EQ(device->GetWindowBlock().frameSets, 4u);
  plat::test::HoldGpu(device->GetD3DDevice(), true);
  auto frame = [&] {
    ASSERT_TRUE(device->BeginFrame(0x3F, 0, 1.0f, 0));
    device->EndFrame(0);
    device->Present();
  };
  // Frames 0-2 move to sets never used yet: nothing to wait for.
  for (u32 i = 0; i < 3; ++i) frame();
  EXPECT_EQ(device->GetTimingSet(), 3u);
  std::atomic<bool> returned{false};
  std::thread third([&] {
    device->BindRecordingThread();
    frame();
    returned = true;
  });
  EXPECT_TRUE(talv::testing::WaitForWaiters(device->GetGpuFenceEvent())) << "frame 3 did not wait";
  EXPECT_FALSE(returned.load());  // frame 3 waits for frame 0
  plat::test::HoldGpu(device->GetD3DDevice(), false);
  third.join();
  device->BindRecordingThread();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(device->GetTimingSet(), 0u);
  EXPECT_EQ(device->GetFrameSet(), 0u);
}

}  // namespace
