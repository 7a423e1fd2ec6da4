// The field host's view profile: the override and tint listen to the first
// view, hold the field's shadow values only while an event runs under the
// motion camera, move with the view and leave it on release.
#include "app/adapters/field_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/render/environment_set.h"
#include "game/render/scene_view.h"

namespace field_host_test {
namespace {

constexpr u32 kMotionCamera = 13;

// Both views are handed the same block, so a difference between them can only come from the
// profile.
class FieldViewProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every float starts at 0.25, which makes an untouched value easy to tell from the profile's
    // 300 and 2.5.
    for (u32 i = 0; i < block.size(); ++i) block[i] = 0.25f;
    for (std::unique_ptr<CSceneView>& v : views) {
      v = std::make_unique<CSceneView>();
      ASSERT_TRUE(v->Init(0, 64, 64, &heap));
      v->SetExternalBlock(block.data());
    }
  }
  void TearDown() override {
    // The profile keeps a plain pointer to its view, so it has to let go before the views end.
    // They are destroyed here, not with the fixture, so that the block count sees the heap after
    // they are gone.
    profile.Release();
    for (std::unique_ptr<CSceneView>& v : views) v->Term();
    views[0].reset();
    views[1].reset();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  }
  // The view's environment after its next update: float 60 and 45.
  std::pair<f32, f32> Applied(CSceneView& v) {
    // The profile's values show in the environment only once the view has applied it, so each
    // check goes through this step.
    v.ApplyEnvironment(0.0f);
    return {v.GetEnvironment()[60], v.GetEnvironment()[45]};
  }

  CTestHeap heap;
  std::vector<f32> block = std::vector<f32>(kEnvironmentRecordFloats);
  std::unique_ptr<CSceneView> views[2];
  adapters::CFieldViewProfile profile;
};

TEST_F(FieldViewProfileTest, TheProfileHoldsOnlyWhileAnEventRunsUnderTheMotionCamera) {
  struct Case {
    const char* name;
    u32 camera, flags;
    bool on;
  };
  // One profile runs through the rows in order, so the last row also tests switching off after an
  // active one. The flags count through the mask 0x300: 0x80 & 0x300 is 0, while 0x100 and 0x200
  // each leave a bit.
  const Case cases[] = {
      {"no event", kMotionCamera, 0x80, false},
      {"another camera", 12, 0x100, false},
      {"area bit 8", kMotionCamera, 0x100, true},
      {"area bit 9", kMotionCamera, 0x200, true},
      {"off again", kMotionCamera, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile.Update(views[0].get(), c.camera, c.flags);
    EXPECT_EQ(profile.Enabled(), c.on);
    EXPECT_EQ(profile.Tint().enabled, c.on ? 1u : 0u);
    const auto [shadow, light] = Applied(*views[0]);
    EXPECT_EQ(shadow, c.on ? 300.0f : 0.25f);
    EXPECT_EQ(light, c.on ? 2.5f : 0.25f) << "the tint brightens float 45";
  }
}

TEST_F(FieldViewProfileTest, TheProfileFollowsTheViewAndLeavesItOnRelease) {
  profile.Update(views[0].get(), kMotionCamera, 0x100);
  EXPECT_EQ(Applied(*views[0]).first, 300.0f);
  // No Release comes in between: Update itself has to leave the first view.
  profile.Update(views[1].get(), kMotionCamera, 0x100);
  EXPECT_EQ(Applied(*views[0]).first, 0.25f) << "the old view is left";
  EXPECT_EQ(Applied(*views[1]).first, 300.0f);
  // Camera and flags would still switch the profile on, so it is the null view alone that turns it
  // off.
  profile.Update(nullptr, kMotionCamera, 0x100);
  EXPECT_FALSE(profile.Enabled());
  EXPECT_EQ(Applied(*views[1]).first, 0.25f);
  profile.Update(views[0].get(), kMotionCamera, 0x200);
  profile.Release();
  EXPECT_FALSE(profile.Enabled());
  EXPECT_EQ(Applied(*views[0]).first, 0.25f);
  profile.Release();  // twice is harmless
}

}  // namespace
}  // namespace field_host_test
