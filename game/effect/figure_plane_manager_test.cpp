/*
 * Walks one manager through its life: made once, filled to its last plane, counted down, emptied
 * and destroyed, with the main heap checked for leftovers at the end.
 */
#include "game/effect/figure_plane_manager.h"

#include <gtest/gtest.h>

#include "game/data/fake_file_source.h"

namespace {

using Figure = CFigurePlaneManager::Figure;

TEST(FigurePlaneManager, GrantsPlanesBySpecCountsUsesAndFreesThem) {
  CGameDataTestEnvironment env;
  ASSERT_TRUE(CFigurePlaneManager::Create());
  CFigurePlaneManager* manager = CFigurePlaneManager::Get();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(CFigurePlaneManager::Create());
  EXPECT_EQ(CFigurePlaneManager::Get(), manager);  // one at a time
  EXPECT_EQ(manager->GetQueryWord(), 0u);

  const Figure a{1, 200, 3, 0};
  ASSERT_TRUE(manager->Request(a));
  ASSERT_TRUE(manager->Request(a));
  EXPECT_EQ(manager->GetUses(a), 2u);
  EXPECT_EQ(manager->GetQueryWord(), 1u);
  // With the first figure this fills all 16 planes: models 201 to 215 take the other 15.
  for (u32 n = 1; n < CFigurePlaneManager::kPlanes; ++n) ASSERT_TRUE(manager->Request({1, 200 + n, 3, 0}));
  EXPECT_FALSE(manager->Request({1, 999, 0, 0}));  // every plane held
  EXPECT_TRUE(manager->Request(a));                 // a held figure is still granted
  // Three releases match three grants: two at the start and one while the table was full.
  manager->Release(a);
  manager->Release(a);
  manager->Release(a);
  EXPECT_EQ(manager->GetUses(a), 0u);
  EXPECT_TRUE(manager->Request({1, 999, 0, 0}));  // its plane is free again
  manager->Release({7, 7, 7, 7});                  // not held: nothing
  manager->ReleaseUse();
  EXPECT_EQ(manager->GetQueryWord(), 0u);

  CFigurePlaneManager::Destroy();
  EXPECT_EQ(CFigurePlaneManager::Get(), nullptr);
  // Destroy has to free the manager into the environment's heap, which must still exist here.
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
}

}  // namespace
