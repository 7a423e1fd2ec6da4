// The war record page's event entries: a scenario's event data goes into a
// battle event system of the page's own, made at the first load and
// destroyed with the lists; a load that fails (no data, or data that does
// not build) takes the system with it; a battle's own system is never
// loaded into or destroyed.
#include <gtest/gtest.h>

#include <vector>

#include "game/session/adapters/menu.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/menu/menu_services.h"

namespace {

TEST(WarEventEntries, TheDataLoadsIntoASystemOfThePagesOwnThatGoesWithTheLists) {
  CGameDataTestEnvironment env;
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  const SMenuServices m = adapters::MenuServices();
  ASSERT_NE(m.warEvents, nullptr);
  ASSERT_NE(m.warEvents, nullptr);
  const std::vector<u8> file = ::test::BuildEventFixture({{}, {}});
  EXPECT_FALSE(m.warEvents->LoadWarEventData(file.data(), 0));
  EXPECT_EQ(GetBattleEventSystem(), nullptr) << "nothing to load: no system";

  ASSERT_TRUE(m.warEvents->LoadWarEventData(file.data(), static_cast<u32>(file.size())));
  CBattleEventSystem* system = GetBattleEventSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetEventSetCount(), 1u);
  ASSERT_NE(system->GetEventSet(0), nullptr);
  EXPECT_EQ(system->GetEventSet(0)->EventCount(), 2u);
  ASSERT_NE(g_pBattleTextManager, nullptr);
  EXPECT_EQ(g_pBattleTextManager->GetBankCount(), 1u) << "the scenario's texts";
  // Another war replaces the data in the same system.
  ASSERT_TRUE(m.warEvents->LoadWarEventData(file.data(), static_cast<u32>(file.size())));
  EXPECT_EQ(GetBattleEventSystem(), system);

  EXPECT_FALSE(m.warEvents->LoadWarEventData(file.data(), 0));
  EXPECT_EQ(GetBattleEventSystem(), nullptr) << "a load that fails leaves no earlier war's data";
  ASSERT_TRUE(m.warEvents->LoadWarEventData(file.data(), static_cast<u32>(file.size())));
  const std::vector<u8> broken(24, 0xFF);
  EXPECT_FALSE(m.warEvents->LoadWarEventData(broken.data(), static_cast<u32>(broken.size())));
  EXPECT_EQ(GetBattleEventSystem(), nullptr) << "data that does not build takes the system with it";
  ASSERT_TRUE(m.warEvents->LoadWarEventData(file.data(), static_cast<u32>(file.size())));
  m.warEvents->ReleaseWarEventLists();
  EXPECT_EQ(GetBattleEventSystem(), nullptr);
  EXPECT_EQ(g_pBattleTextManager, nullptr);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), 0u) << "everything the system made is given back";
  m.warEvents->ReleaseWarEventLists();  // nothing left to release

  // A battle's system is not the page's to load or release.
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {}));
  CBattleEventSystem* battle = GetBattleEventSystem();
  EXPECT_FALSE(m.warEvents->LoadWarEventData(file.data(), static_cast<u32>(file.size())));
  m.warEvents->ReleaseWarEventLists();
  EXPECT_EQ(GetBattleEventSystem(), battle);
  EXPECT_EQ(battle->GetEventSetCount(), 0u);
  CBattleEventSystem::Destroy();
}

}  // namespace
