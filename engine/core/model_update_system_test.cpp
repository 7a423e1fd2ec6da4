/*
 * Runs the update system on a small heap with fakes for the model manager, the drawer, the cloth
 * simulation and the model operations. The fakes keep their state in public fields, which the
 * tests set beforehand and read afterwards. The fixture owns the heap and the fakes, and a system
 * created in a test is gone before TearDown counts the heap's blocks, so each test also checks
 * that everything was given back.
 */
#include "engine/core/model_update_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/channel_fakes.h"
#include "engine/core/channel_test_system.h"
#include "tools/testing/failing_allocator.h"

namespace {

struct FakeModel {
  orgl::S_CHARACTER_MODEL_STATE state;
  int recorded = 0;
  f32 step = 0;
  orgl::S_FLOAT_MATRIX44* bones = nullptr;
  // Counts the calls and not the successes: a model that was handed null because the buffer was
  // full is counted too.
  int reserved = 0;
};

class FakeModels : public orgl::ICharacterModelSource {
 public:
  u32 GetModelCount() override { return static_cast<u32>(models.size()); }
  orgl::S_CHARACTER_MODEL_STATE GetModelState(u32 m) override { return models[m].state; }
  u32 GetLayerMask() override { return layerMask; }
  void RecordModelMotionUpdate(u32 m, orgl::CModelObjectChannel* channel, orgl::S_FRAME_BUFFER* work, f32 step) override {
    EXPECT_NE(channel, nullptr);
    // The work buffer has to be allocated by the time a model records.
    EXPECT_EQ(work->capacity, orgl::kModelWorkBufferSize);
    ++models[m].recorded;
    models[m].step = step;
  }
  void SetBoneMatrices(u32 m, orgl::S_FLOAT_MATRIX44* matrices) override {
    models[m].bones = matrices;
    ++models[m].reserved;
  }
  bool IsInitialized() override { return initialized; }
  // The assignment is also the result, so a refused start leaves the manager marked as not
  // initialised.
  bool Initialize(orgl::IMemoryAllocator*) override { return initialized = !failInitialize; }
  void Shutdown() override {
    initialized = false;
    ++shutdowns;
  }

  std::vector<FakeModel> models;
  u32 layerMask = 1;
  bool initialized = false;
  bool failInitialize = false;
  int shutdowns = 0;
};

class FakeDrawer : public orgl::IPrimitiveDrawerHook {
 public:
  bool Exists() override { return exists; }
  bool Create(orgl::ICharacterModelSource* m, orgl::IMemoryAllocator*) override {
    models = m;
    return exists = !fail;
  }
  void Destroy() override {
    exists = false;
    ++destroyed;
  }
  bool exists = false, fail = false;
  int destroyed = 0;
  orgl::ICharacterModelSource* models = nullptr;
};

class RecordingCloth : public orgl::IClothSimulation {
 public:
  orgl::CClothContext* ClothContextInit(orgl::IMemoryAllocator*, u32 size) override {
    workSizes.push_back(size);
    // Only a non-null token for the channel to hold and pass back; none of these fakes looks
    // behind it.
    return reinterpret_cast<orgl::CClothContext*>(&workSizes);
  }
  void ClothContextTerm(orgl::CClothContext*) override {}
  void ClothBindContext(orgl::CClothObjectSet*, orgl::CClothContext*) override {}
  void ClothSimulate(orgl::CClothObjectSet*, u16, f32) override {}
  void ClothAcquireSharedData(orgl::CClothObjectSet*) override {}
  void ClothReleaseSharedData(orgl::CClothObjectSet*) override {}
  void RequestResetAll(orgl::CClothObjectSet*) override {}
  std::vector<u32> workSizes;
};

class ModelUpdateSystem : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    heap_.Initialize(memory_.data(), memory_.size(), 4, 4, 16);
  }
  void TearDown() override {
    // Catches a leak on every path the test took, failed initialisations included.
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
    ChannelTest::TearDown();
  }
  orgl::S_MODEL_UPDATE_SERVICES Services() { return {&models_, &drawer_, &cloth_, &ops_}; }

  // The two command buffers and the work buffer alone take 6 + 6 + 2 = 14 MiB, and the channels
  // come on top. Declared before the heap, so the memory is still there when the heap is
  // destroyed.
  std::vector<u8> memory_ = std::vector<u8>(24 << 20);
  orgl::CMemoryAllocator heap_;
  FakeModels models_;
  FakeDrawer drawer_;
  RecordingCloth cloth_;
  NullModelObjectOps ops_;
};

TEST_F(ModelUpdateSystem, InitializeSizesBuffersAndChannels) {
  orgl::CModelUpdateSystem system(&heap_, Services());
  ASSERT_TRUE(system.Initialize(&heap_));
  for (const orgl::S_FRAME_BUFFER& b : system.GetBuffers()->buffers) {
    ASSERT_NE(b.buffer, nullptr);
    EXPECT_EQ(b.capacity, 0x600000u);
    EXPECT_EQ(b.used, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.buffer) % 16, 0u);
    // Samples the first, last and middle byte; the OR is 0 only if all three were cleared.
    EXPECT_EQ(b.buffer[0] | b.buffer[0x5FFFFF] | b.buffer[0x300000], 0);
  }
  EXPECT_EQ(system.GetWorkBuffer().capacity, 2u << 20);
  EXPECT_TRUE(models_.initialized);
  EXPECT_TRUE(drawer_.exists);
  EXPECT_EQ(drawer_.models, &models_);
  ASSERT_NE(system.GetChannel(), nullptr);
  // One cloth worker with its 64 KiB context; the model channel's halves
  // sized from the game's budgets.
  EXPECT_EQ(cloth_.workSizes, std::vector<u32>{0x10000});
  const orgl::S_MODEL_CHANNEL_SHARED* shared = system.GetChannel()->GetShared();
  EXPECT_EQ(shared->halves[0].capacity, orgl::CModelObjectChannel::GetHalfSize(orgl::kGameModelCommandBudgets));
  // The same capacity worked out by hand: 8 * (73728 + 30720 + 8) = 835648, already a multiple of
  // 16.
  EXPECT_EQ(shared->halves[0].capacity, 8u * (3 * 2 * 12288 + 2 * (3072 + 12288) + 8));
  system.Terminate();
  EXPECT_FALSE(system.IsInitialized());
  EXPECT_FALSE(models_.initialized);
  EXPECT_FALSE(drawer_.exists);
}

TEST_F(ModelUpdateSystem, LeavesManagerAndDrawerItDidNotStart) {
  models_.initialized = drawer_.exists = true;
  {
    // The inner scope makes the destructor do the shutdown, so the checks below see what it left
    // running.
    orgl::CModelUpdateSystem system(&heap_, Services());
    ASSERT_TRUE(system.Initialize(&heap_));
  }
  EXPECT_TRUE(models_.initialized);
  EXPECT_TRUE(drawer_.exists);
  EXPECT_EQ(models_.shutdowns + drawer_.destroyed, 0);
}

TEST_F(ModelUpdateSystem, FailedInitializeHoldsNothing) {
  // Every allocation in turn fails, then the manager and the drawer.
  for (i64 budget = 0;; ++budget) {
    talv::testing::CFailingAllocator failing(&heap_, budget);
    // Declared after the failing allocator and so destroyed before it, while that allocator can
    // still take back what the system holds.
    orgl::CModelUpdateSystem system(&heap_, Services());
    if (system.Initialize(&failing)) {
      EXPECT_GE(budget, 4);
      // Leaving the loop destroys the system, which shuts the manager and the drawer down again,
      // so the next part starts with neither running.
      break;
    }
    EXPECT_FALSE(system.IsInitialized());
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u) << budget;
    EXPECT_FALSE(models_.initialized || drawer_.exists) << budget;
  }
  // The two failures stop at different depths. When the drawer fails, the manager has already been
  // started, so the clean-up has to shut it down as well.
  for (bool* fail : {&models_.failInitialize, &drawer_.fail}) {
    *fail = true;
    orgl::CModelUpdateSystem system(&heap_, Services());
    EXPECT_FALSE(system.Initialize(&heap_));
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
    EXPECT_FALSE(models_.initialized || drawer_.exists);
    *fail = false;
  }
}

TEST_F(ModelUpdateSystem, UpdateFiltersBySkipLayerAndHiddenBits) {
  struct Case {
    u32 flags, layers;
    u8 motion;
    bool updated, flaggedUpdated;
  };
  // With the mask at 1, layers 3 pass and layers 2 do not. The second case has no motion and so
  // gets matrices without recording anything. The last is hidden and on the wrong layer, yet its
  // update bit is enough for UpdateFlaggedModels.
  const Case cases[] = {
      {0, 1, 1, true, false},      {0, 3, 0, true, false},      {32, 1, 1, false, false},
      {0, 2, 1, false, false},     {0x8000, 1, 1, false, false}, {1, 1, 1, true, true},
      {1 | 32, 1, 1, false, true}, {1 | 0x8000, 2, 1, false, true},
  };
  for (const Case& c : cases) models_.models.push_back({{c.flags, c.layers, 10, c.motion}});
  orgl::CModelUpdateSystem system(&heap_, Services());
  ASSERT_TRUE(system.Initialize(&heap_));
  system.UpdateModels(0.5f);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const FakeModel& m = models_.models[i];
    EXPECT_EQ(m.reserved, cases[i].updated ? 1 : 0) << i;
    EXPECT_EQ(m.recorded, cases[i].updated && cases[i].motion ? 1 : 0) << i;
    if (cases[i].updated) {
      EXPECT_NE(m.bones, nullptr) << i;
    }
    if (m.recorded) {
      EXPECT_EQ(m.step, 0.5f);
    }
  }
  // Only this counter is cleared, because the second pass is judged by it alone; `recorded` still
  // includes the first pass.
  for (FakeModel& m : models_.models) m.reserved = 0;
  system.UpdateFlaggedModels(0.25f);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(models_.models[i].reserved, cases[i].flaggedUpdated ? 1 : 0) << i;
  system.Sync();
}

TEST_F(ModelUpdateSystem, BoneMatricesComeFromTheCurrentBufferUntilItIsFull) {
  // 0x600000 bytes hold 98304 matrices: three models of 30000 joints fit,
  // the fourth does not and gets none; a small one after it still fits.
  for (u32 joints : {30000u, 30000u, 30000u, 9000u, 8000u}) models_.models.push_back({{0, 1, joints, 0}});
  orgl::CModelUpdateSystem system(&heap_, Services());
  ASSERT_TRUE(system.Initialize(&heap_));
  system.UpdateModels(1.0f / 60);
  orgl::S_FRAME_BUFFER* current = orgl::CurrentFrameBuffer(system.GetBuffers());
  auto* base = reinterpret_cast<orgl::S_FLOAT_MATRIX44*>(current->buffer);
  EXPECT_EQ(models_.models[0].bones, base);
  EXPECT_EQ(models_.models[1].bones, base + 30000);
  EXPECT_EQ(models_.models[2].bones, base + 60000);
  EXPECT_EQ(models_.models[3].bones, nullptr);
  EXPECT_EQ(models_.models[4].bones, base + 90000);
  // A refused request must not move the fill mark: 98000 * 64 = 6272000 bytes, without a trace of
  // the 9000.
  EXPECT_EQ(current->used, 98000u * 64);

  // The flip hands out the other buffer from its start.
  system.FlipBuffers();
  EXPECT_NE(orgl::CurrentFrameBuffer(system.GetBuffers()), current);
  EXPECT_EQ(orgl::CurrentFrameBuffer(system.GetBuffers())->used, 0u);
  system.UpdateModels(1.0f / 60);
  // The parity word starts at 0, so the first flip leads to buffer 1.
  EXPECT_EQ(models_.models[0].bones, reinterpret_cast<orgl::S_FLOAT_MATRIX44*>(system.GetBuffers()->buffers[1].buffer));
  system.FlipBuffers();
  EXPECT_EQ(orgl::CurrentFrameBuffer(system.GetBuffers()), current);
  // Coming back to the first buffer has to empty it; otherwise its 6272000 bytes would still count
  // as taken and most models would get null.
  EXPECT_EQ(current->used, 0u);
}

TEST_F(ModelUpdateSystem, GlobalIsCreatedOnce) {
  orgl::CModelUpdateSystem* system = orgl::CreateModelUpdateSystem(&heap_, Services());
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(orgl::CreateModelUpdateSystem(&heap_, Services()), system);
  // Checked before Initialize, while the object itself is what the system has taken from the heap
  // under this tag.
  EXPECT_EQ(heap_.GetUsedSizeByTag(orgl::kAllocTagGame) > 0, true);
  ASSERT_TRUE(system->Initialize(&heap_));
  // No Terminate is called beforehand: deleting the object has to release the buffers and channels
  // too, which TearDown confirms.
  orgl::DestroyModelUpdateSystem();
  EXPECT_EQ(orgl::g_pModelUpdateSystem, nullptr);
}

}  // namespace
