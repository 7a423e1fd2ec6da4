/*
 * Exercises the set as a container: creation with refused records, release, group setters, variant
 * masks and pausing. Most cases build a set of Verlet grids through SetCase, where a false in the
 * pattern yields a null slot, and then read results back from the individual objects. Memory
 * checks compare the device heap's block count before and after.
 */
#include "engine/cloth/cloth_object_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/cloth/cloth_test_support.h"
#include "engine/core/system.h"

namespace {

constexpr f32 kSetFrame = 1.0f / 60;

// Grids whose records alternate good and refused (null entries).
struct SetCase {
  // Declared first, so the system exists before the other members are built and is destroyed after
  // them.
  orgl::test::CTestSystem system;
  ::test::CTestPose pose;
  std::vector<std::unique_ptr<::test::VerletGrid>> grids;
  std::vector<orgl::S_MODEL_VERTEX_NODE_SET> records;
  orgl::S_MODEL_OBJECT binding;

  explicit SetCase(std::initializer_list<bool> good) {
    for (bool g : good) {
      grids.push_back(::test::MakeGrid(3, 3, 5));
      if (!g) grids.back()->record.head[2] = 99;  // F > N: refused
      records.push_back(grids.back()->Record());
    }
  }
  orgl::CClothObjectSet* Make(u8 doubleBuffered = 0) {
    // The null allocator selects the system's device heap, the one whose blocks the release test
    // counts.
    return orgl::CClothObjectSet::CreateFromVerletRecords(&binding, &pose, nullptr, records.data(),
                                                          static_cast<u32>(records.size()), 0, doubleBuffered);
  }
};

TEST(ClothObjectSet, ModelWithoutClothRecordsGivesNoSetAndAllocatesNothing) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetDeviceHeap();
  orgl::CModelData* data = orgl::CModelData::Create(heap);
  ASSERT_NE(data, nullptr);
  orgl::AddResourceRef(data);
  orgl::S_MODEL_OBJECT binding;
  binding.modelData = data;
  ::test::CTestPose pose;
  // Counted after the model data exists, so only what Create itself allocates could change it.
  const u32 blocks = heap->CountUsedBlocks();
  EXPECT_EQ(orgl::CClothObjectSet::Create(&binding, &pose, heap, 0, 0, 1), nullptr);
  EXPECT_EQ(heap->CountUsedBlocks(), blocks);
  orgl::ReleaseResourceRef(data);
}

TEST(ClothObjectSet, ReleaseObjectsFreesEachObjectOnceAroundNullEntries) {
  // Covers nulls at both ends, a null between live objects, and a list with nothing but nulls.
  for (auto pattern : {std::initializer_list<bool>{false, true, false}, {true, false, true, true}, {false, false}}) {
    SetCase c(pattern);
    orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetDeviceHeap();
    const u32 before = heap->CountUsedBlocks();
    orgl::CClothObjectSet* set = c.Make();
    ASSERT_NE(set, nullptr);
    u32 live = 0, i = 0;
    for (bool g : pattern) {
      EXPECT_EQ(set->GetVerlet(i++) != nullptr, g);
      live += g;
    }
    EXPECT_EQ(set->GetVerletCount(), pattern.size());
    set->ReleaseObjects();
    EXPECT_EQ(set->GetVerletCount(), 0u);
    // Destroy releases the lists again; their counts are already zero, so no object is given up
    // twice.
    orgl::CClothObjectSet::Destroy(set);
    EXPECT_EQ(heap->CountUsedBlocks(), before) << live;
  }
}

TEST(ClothObjectSet, GroupOperationsReachEveryObject) {
  SetCase c({true, false, true});
  orgl::CClothObjectSet* set = c.Make(1);
  // The limits read back squared: 10 becomes 100 and 2 becomes 4.
  set->SetWarpLimitsAll(10, 2);
  // The fourth component is expected to be dropped, so 5 reads back as 0.
  set->SetVectorAll({1, 2, 3, 5});
  set->SetWarpCheckAll(true);
  // Slot 1 is the refused record and holds null.
  for (u32 i : {0u, 2u}) {
    const orgl::CVerletClothObject* o = set->GetVerlet(i);
    EXPECT_EQ(o->GetWarpLinearLimit(), 100.0f);
    EXPECT_EQ(o->GetWarpAngularLimit(), 4.0f);
    EXPECT_EQ(o->GetWind().w, 0.0f);
    EXPECT_EQ(o->GetWind().z, 3.0f);
    EXPECT_TRUE(o->GetFlags() & orgl::kClothWarpCheck);
  }
  set->FlipOutputAll(1);
  EXPECT_EQ(set->GetVerlet(0)->GetOutputTag(), 1u);
  orgl::CClothObjectSet::Destroy(set);
}

TEST(ClothObjectSet, VariantMasksSkipObjects) {
  SetCase c({true, true});
  orgl::CClothObjectSet* set = c.Make(1);
  // Variant 33 maps to bit 33 % 32 = 1, so this mask hides object 0 from it.
  set->GetVerlet(0)->AddVariantBits(1u << 1);
  c.binding.group = 33;
  set->CaptureSnapshots(33);
  set->UpdateBuffered(33, kSetFrame);
  EXPECT_EQ(set->GetVerlet(0)->GetFullSteps(), 0u);
  EXPECT_EQ(set->GetVerlet(1)->GetFullSteps(), 1u);
  // Update takes the variant from binding.group, also 33, so object 1 reaches two steps while
  // object 0 stays at none.
  set->Update(kSetFrame);
  EXPECT_EQ(set->GetVerlet(0)->GetFullSteps(), 0u);
  EXPECT_EQ(set->GetVerlet(1)->GetFullSteps(), 2u);
  // A reset request reaches the masked object too.
  set->RequestResetAll();
  EXPECT_TRUE(set->GetVerlet(0)->GetFlags() & orgl::kClothResetPending);
  orgl::CClothObjectSet::Destroy(set);
}

TEST(ClothObjectSet, APausedSetStepsNothingUntilResumed) {
  SetCase c({true});
  orgl::CClothObjectSet* set = c.Make(1);
  set->SetPaused(true);
  EXPECT_TRUE(set->IsPaused());
  set->Update(kSetFrame);
  // Capturing is allowed while paused; the buffered step that follows returns before touching the
  // object.
  set->CaptureSnapshots(0);
  set->UpdateBuffered(0, kSetFrame);
  EXPECT_EQ(set->GetVerlet(0)->GetFullSteps(), 0u);
  set->SetPaused(false);
  set->Update(kSetFrame);
  EXPECT_EQ(set->GetVerlet(0)->GetFullSteps(), 1u);
  orgl::CClothObjectSet::Destroy(set);
}

}  // namespace
