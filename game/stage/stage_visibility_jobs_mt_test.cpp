// The three visibility kernels run one after another on the stage job pool,
// each reading the list the one before filled.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "engine/core/test_system.h"
#include "game/stage/stage_visibility_jobs.h"
#include "game/stage/stage_visibility_test_support.h"
#include "tools/testing/wait.h"

namespace {

constexpr std::chrono::milliseconds kVisibilityHangGuard{60000};

// Posts the record's filled input and waits for it with a hang guard.
void RunOnPool(CStageJobManager* manager, u32 kind, const void* input, u64 size) {
  // A failed ASSERT leaves only this helper, so the test checks each list's count after every run
  // before it reads the items.
  StageJobRecord** slot = manager->AcquireJob(kind);
  ASSERT_NE(slot, nullptr);
  std::memcpy((*slot)->input, input, size);
  ASSERT_TRUE(PostJob(*slot, nullptr));
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return IsJobDone(*slot, false); }, kVisibilityHangGuard));
  // The kernels write into their input, for instance the see-through flag, so the caller's struct
  // gets the result back. The cast is allowed only because the callers pass inputs that are not
  // const.
  std::memcpy(const_cast<void*>(input), (*slot)->input, size);
  manager->ReleaseJob(slot);
}

TEST(StageVisibilityJobsMt, GatherCullAndDrawThroughTheJobPool) {
  orgl::test::CTestSystem system;
  // A kind's number is its place in this array: cell spans are 0 and kinds 1 to 3 follow, so the
  // order must match the numbers given to RunOnPool.
  constexpr StageJobKind kinds[kStageJobKindCount] = {kCellSpanJobKind, kGatherJobKind, kCullJobKind,
                                                       kDrawItemJobKind};
  CStageJobManager* manager = CStageJobManager::Create(system.Get()->GetAllocator(), system.Get(), kinds);
  ASSERT_NE(manager, nullptr);

  // Two objects of two instances each; object 1 lies behind the camera.
  ::test::GatherFixture gather(1, 16);
  for (u32 o = 0; o < 2; ++o) {
    StagePlacedObjectRecord r = ::test::PlacedObject(0, o == 0 ? 50.0f : -5000.0f);
    r.castsShadows = 0;
    // Object 0 owns instances 0 and 1, object 1 owns 2 and 3; the cull step below adds its
    // instances in the same order.
    r.firstInstance = 2 * o;
    r.instanceCount = 2;
    gather.objects.push_back(r);
    gather.AddToGlobal(static_cast<u16>(o));
  }
  RunOnPool(manager, 1, &gather.Prepare(::test::SimplePlanes(false)), sizeof(StageGatherInput));
  ASSERT_EQ(gather.ownCount, 1u);

  ::test::CullFixture cull;
  cull.objects = gather.objects;
  for (f32 z : {40.0f, 60.0f, -5000.0f, -5000.0f}) cull.instances.push_back(::test::Instance(0, 0, z));
  // Only the first ownCount items are results, so the next kernel gets just those.
  cull.gathered.assign(gather.items.begin(), gather.items.begin() + gather.ownCount);
  RunOnPool(manager, 2, &cull.Prepare(::test::SimplePlanes(false)), sizeof(StageCullInput));
  ASSERT_EQ(cull.ownCount, 2u);

  ::test::DrawFixture draw({{1, 0, 0, 0, 0, nullptr}});
  draw.instances = cull.instances;
  draw.culled.assign(cull.items.begin(), cull.items.begin() + cull.ownCount);
  RunOnPool(manager, 3, &draw.Prepare(), sizeof(StageDrawInput));
  EXPECT_EQ(draw.itemCount, 2u);
  ASSERT_EQ(draw.keyCount, 2u);
  EXPECT_EQ(draw.BucketSize(0), 2u);
  // Bucket 0 is sorted near to far, so the key of the instance at z 40 precedes the one at z 60.
  EXPECT_LT(draw.setStarts[0]->distance, draw.setStarts[0][1].distance);

  talv::testing::CallWithHangGuard("manager destroy", [&] { manager->Destroy(); }, kVisibilityHangGuard);
}

}  // namespace
