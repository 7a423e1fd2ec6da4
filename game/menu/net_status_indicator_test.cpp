// The online status indicator: kinds, animation and the one current indicator.
#include <gtest/gtest.h>

#include <vector>

#include "game/menu/net_status_indicator.h"

namespace {

// The current indicator and the drawer are globals, so TearDown clears both; an indicator left by
// a failed test would make the next Create return null. It must be freed there, while m_heap still
// exists.
class NetStatusIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_heap.Initialize(m_memory.data(), m_memory.size(), 4, 4, 16)); }
  void TearDown() override {
    if (NetStatusIndicator* indicator = NetStatusIndicator::Get()) indicator->Free();
    NetStatusIndicator::SetDrawer(nullptr);
  }
  // Declared before m_heap so that the buffer is destroyed after the allocator working in it.
  std::vector<u8> m_memory = std::vector<u8>(64 * 1024);
  orgl::CMemoryAllocator m_heap;
};

TEST_F(NetStatusIndicatorTest, OneGlobalIndicatorFreedThroughItsHeap) {
  NetStatusIndicator* indicator = NetStatusIndicator::Create(&m_heap);
  ASSERT_NE(indicator, nullptr);
  EXPECT_EQ(NetStatusIndicator::Get(), indicator);
  // The heap still has room, so the null comes from the existing indicator.
  EXPECT_EQ(NetStatusIndicator::Create(&m_heap), nullptr);
  indicator->Free();
  EXPECT_EQ(NetStatusIndicator::Get(), nullptr);
  EXPECT_EQ(m_heap.GetUsedSize(), 0u);
}

TEST_F(NetStatusIndicatorTest, KindsOf9OrMoreAreIgnoredAndAChangeRestartsTheAnimation) {
  NetStatusIndicator* indicator = NetStatusIndicator::Create(&m_heap);
  ASSERT_NE(indicator, nullptr);
  indicator->Update(5.0f);  // hidden: no animation
  EXPECT_EQ(indicator->GetAnimationTimer(), 0.0f);
  indicator->SetKind(3);
  indicator->Update(20.0f);
  indicator->Update(15.0f);
  // 20 + 15 = 35, less one period of 30, leaves 5.
  EXPECT_FLOAT_EQ(indicator->GetAnimationTimer(), 5.0f);  // wrapped at 30
  indicator->SetKind(9);
  indicator->SetKind(200);
  EXPECT_EQ(indicator->GetKind(), 3u);
  // Setting the same kind again must not restart the animation, so the timer stays at 5.
  indicator->SetKind(3);
  EXPECT_FLOAT_EQ(indicator->GetAnimationTimer(), 5.0f);
  indicator->SetKind(8);
  EXPECT_EQ(indicator->GetAnimationTimer(), 0.0f);
}

TEST_F(NetStatusIndicatorTest, DrawsWithTheColourOfItsKind) {
  // Static because the drawer is a plain function pointer, so its lambda can't capture; cleared in
  // case the test runs repeatedly in one process.
  static std::vector<u32> drawn;
  drawn.clear();
  NetStatusIndicator::SetDrawer([](u32 kind, u32 color, f32) {
    drawn.push_back(kind);
    drawn.push_back(color);
  });
  NetStatusIndicator* indicator = NetStatusIndicator::Create(&m_heap);
  ASSERT_NE(indicator, nullptr);
  indicator->Draw();  // kind 0: nothing
  for (u32 kind : {1u, 4u, 6u, 8u}) {
    indicator->SetKind(kind);
    indicator->Draw();
  }
  EXPECT_EQ(drawn, (std::vector<u32>{1, 13, 4, 7, 6, 15, 8, 9}));
}

}  // namespace
