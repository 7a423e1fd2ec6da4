// A model set's recording against the cloth worker: a frame's recording of
// a set flips its outputs and takes its snapshots only once the worker has
// stepped it from the last frame's blocks, however long that step takes.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/cloth_simulation.h"
#include "engine/cloth/verlet_cloth_object.h"
#include "engine/core/model_object_channel.h"
#include "engine/core/stream.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/scene/model_object_operations.h"
#include "engine/scene/model_object_test_support.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/model_recording.h"
#include "tools/fixtures/cloth_records.h"

namespace {

namespace fx = talv::fixtures;

constexpr u32 kHeldFrames = 4;   // each step held until the next frame records
constexpr u32 kFrames = 12;      // the rest run as soon as they are posted
constexpr f32 kFrame = 1.0f / 60;

// The cloth simulation, each step held until the recorder lets it run: a
// step of the last frame still runs as the next frame records.
class CHeldSteps final : public orgl::IClothSimulation {
 public:
  orgl::CClothContext* ClothContextInit(orgl::IMemoryAllocator* a, u32 size) override {
    return m_real->ClothContextInit(a, size);
  }
  void ClothContextTerm(orgl::CClothContext* context) override { m_real->ClothContextTerm(context); }
  void ClothBindContext(orgl::CClothObjectSet* set, orgl::CClothContext* context) override {
    m_real->ClothBindContext(set, context);
  }
  void ClothSimulate(orgl::CClothObjectSet* set, u16 value, f32 step) override {
    const u32 index = m_started++;  // one cloth worker
    for (u32 let; (let = m_let.load(std::memory_order_acquire)) <= index;) m_let.wait(let, std::memory_order_acquire);
    m_real->ClothSimulate(set, value, step);
    m_stepped.fetch_add(1, std::memory_order_acq_rel);
  }
  void ClothAcquireSharedData(orgl::CClothObjectSet* set) override { m_real->ClothAcquireSharedData(set); }
  void ClothReleaseSharedData(orgl::CClothObjectSet* set) override { m_real->ClothReleaseSharedData(set); }
  void RequestResetAll(orgl::CClothObjectSet* set) override { m_real->RequestResetAll(set); }

  // The first `count` steps may run (all: ~0u).
  void Let(u32 count) {
    m_let.store(count, std::memory_order_release);
    m_let.notify_all();
  }
  u32 Stepped() const { return m_stepped.load(std::memory_order_acquire); }

 private:
  orgl::IClothSimulation* m_real = orgl::GetClothSimulation();
  u32 m_started = 0;
  std::atomic<u32> m_let{0};
  std::atomic<u32> m_stepped{0};
};

// The channel's sink; the first call of a frame's recording lets the last
// frame's step run (a recorder that does not wait for it still sees it held
// as it flips the set), and each cloth block notes the steps run by then.
class CWatchingSink final : public IModelBlockSink {
 public:
  CWatchingSink(orgl::CModelObjectChannel* channel, CHeldSteps* steps) : m_channel(channel), m_steps(steps) {}
  bool Record(const orgl::CModelCommandBlockWriter& block) override {
    const auto* header = reinterpret_cast<const orgl::S_MODEL_COMMAND_BLOCK*>(block.GetBytes());
    bool cloth = false;
    for (u8 op : header->opcodes) cloth = cloth || op == 13 || op == 14;
    if (cloth) steppedAtRecord.push_back(m_steps->Stepped());
    Let();
    return m_channel.Record(block);
  }
  void WaitForLastSteps() override {
    Let();
    m_channel.WaitForLastSteps();
  }
  void Let() { m_steps->Let(frame <= kHeldFrames ? frame - 1 : ~0u); }
  u32 frame = 0;
  std::vector<u32> steppedAtRecord;

 private:
  CChannelBlockSink m_channel;
  CHeldSteps* m_steps;
};

class ModelRecordingRun : public talv::testing::GfxTest {};

TEST_F(ModelRecordingRun, AFramesRecordingFlipsAClothSetOnlyAfterItsLastStep) {
  talv::testing::CRigHeap heap;
  ASSERT_TRUE(heap.Ok());
  fx::McClothRecords records;
  records.verlet = {fx::McVerletRecord(fx::McVerletGrid{})};
  fx::McFile file = fx::McClothModel(records);
  fx::McStepClothAtEachLevel(&file, 2, {fx::kMcVerletMeshBase});
  const std::vector<u8> bytes = fx::WriteModelFile(file);
  orgl::CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
  orgl::CModelData* data = orgl::CModelData::Load(&stream, device, heap.Heap());
  ASSERT_NE(data, nullptr);

  CGameCharaModel part;
  ASSERT_EQ(part.Init(data, nullptr, heap.Heap(), nullptr), 1u);
  orgl::CClothObjectSet* cloth = part.GetClothSet();
  ASSERT_NE(cloth, nullptr);
  ASSERT_EQ(cloth->GetVerletCount(), 1u);
  CCharaModelSet set;
  set.Reset();
  set.parts[1] = &part;
  set.partCount = 2;
  set.DrawBlock().partMask = 0b10;
  talv::testing::CBoneArray joints(4);
  set.poseView.jointMatrices = joints.Bones();
  std::vector<u8> arenaBytes(1 << 16);
  orgl::S_FRAME_BUFFER arena{arenaBytes.data(), 0, arenaBytes.size()};

  CHeldSteps steps;
  orgl::CClothChannel* clothChannel = orgl::CClothChannel::Create(
      Heap(), 16, 16, {3, 1, 2, nullptr, 0x10000, &steps, orgl::GetModelObjectOperations()});
  ASSERT_NE(clothChannel, nullptr);
  orgl::CModelObjectChannel* channel = orgl::CModelObjectChannel::Create(
      orgl::kGameModelCommandBudgets, clothChannel, orgl::GetModelObjectOperations(), {0, 3, 1, 128}, Heap());
  orgl::ReleaseResourceRef(clothChannel);
  ASSERT_NE(channel, nullptr);

  // No sync between a frame's recording and the next's (a frame that draws
  // nothing): the worker steps each frame's blocks as the next one records;
  // the first frames' steps are held until the next frame records, the
  // others race it (as ThreadSanitizer sees the set's outputs).
  CWatchingSink sink(channel, &steps);
  for (u32 frame = 1; frame <= kFrames; ++frame) {
    sink.frame = frame;
    arena.used = 0;
    RecordModelSetUpdate(&set, &sink, &arena, kFrame, false);
    channel->Sync();
  }
  channel->Sync();
  channel->Sync();

  // Frame n recorded the set after the n - 1 steps before it had run.
  std::vector<u32> expected(kFrames);
  for (u32 n = 0; n < kFrames; ++n) expected[n] = n;
  EXPECT_EQ(sink.steppedAtRecord, expected);
  EXPECT_EQ(steps.Stepped(), kFrames);
  EXPECT_GT(cloth->GetVerlet(0)->GetFullSteps(), 0u) << "the grid steps at the model's level";

  orgl::ReleaseResourceRef(channel);
  part.ReleaseModelData();
  orgl::ReleaseResourceRef(data);
  EXPECT_EQ(heap.Used(), 0u);
}

}  // namespace
