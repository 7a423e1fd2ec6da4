// The event stage loader over a builder that records its calls: reusing the
// battle's stage, loading the request as the battle stage's override data,
// building a stage of its own into the battle main object's slots, and the
// failures that leave what was made for Unload.
#include "game/event/scene/event_stage_loader.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_view_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/render/scene_view.h"
#include "game/event/event_services.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage.h"
#include "game/event/event_role_fakes.h"

namespace event_stage_loader_test {
namespace {

// Stands in for the game's builder so that the tests can check which steps the loader takes and in
// what order. Each recorded step writes its entry before it looks at its fail flag, so a step made
// to fail still appears in the list as the last one reached.
class CRecordingBuilder final : public IEventStageBuilder {
 public:
  CStageMap* CreateStageMap() override {
    calls.push_back("map");
    // The map goes into the slot CStageMap::Get() reads, which is why LoadStage can compare the
    // map it is handed with the slot's.
    return failMap ? nullptr : CreateSlotStageMap(&heap);
  }
  // Not recorded: the loader asks for the map when it reuses a battle's stage, and those tests
  // still expect an empty call list.
  CStageMap* GetStageMap() override { return CStageMap::Get(); }
  void DestroyStageMap() override {
    calls.push_back("destroy map");
    DestroySlotStageMap(&heap);
  }
  CStage* CreateStage(u32 id, u32 variant) override {
    calls.push_back("stage " + std::to_string(id) + "/" + std::to_string(variant));
    if (failStage) return nullptr;
    made = std::make_unique<CStage>();
    // Later entries name the stage by this number, so "drop 20" shows which stage was passed and
    // not just that the step ran.
    made->m_stageNumber = id;
    return made.get();
  }
  bool LoadStage(CStage* stage, u32 id, CStageMap* map) override {
    calls.push_back("load " + std::to_string(id));
    EXPECT_EQ(stage, made.get());
    EXPECT_EQ(map, CStageMap::Get());
    return !failLoad;
  }
  bool CreateSceneObject(CStage*, CStagePlayerView** out) override {
    calls.push_back("view");
    // Only compared and handed back, never read.
    *out = reinterpret_cast<CStagePlayerView*>(&viewToken);
    return true;
  }
  bool FinishStage(CStage*) override {
    calls.push_back("finish");
    return !failFinish;
  }
  void DestroySceneObject(CStage*, CStagePlayerView* view) override {
    calls.push_back("destroy view");
    EXPECT_EQ(view, reinterpret_cast<CStagePlayerView*>(&viewToken));
  }
  void DestroyStage(CStage* stage) override {
    calls.push_back("destroy stage");
    EXPECT_EQ(stage, made.get());
    made.reset();
  }
  bool LoadOverride(CStage* stage, u32 id, u32 variant) override {
    // Reads as "held stage <- override id/variant". The variant is what the loader passed on,
    // after its default of 4 has become 0.
    calls.push_back("override " + std::to_string(stage->m_stageNumber) + " <- " + std::to_string(id) + "/" +
                    std::to_string(variant));
    return !failOverride;
  }
  void DropOverride(CStage* stage) override { calls.push_back("drop " + std::to_string(stage->m_stageNumber)); }

  CTestHeap heap;
  std::unique_ptr<CStage> made;
  // Its address serves as the view pointer. It lives as long as the builder, so the pointer stays
  // distinct and non-null for the comparisons.
  u64 viewToken = 0;
  std::vector<std::string> calls;
  bool failMap = false, failStage = false, failLoad = false, failFinish = false, failOverride = false;
};

using Calls = std::vector<std::string>;

class EventStageLoaderTest : public ::testing::Test {
 protected:
  EventStageLoaderTest() {
    m_savedBattle = g_pBattleMain;
    g_pBattleMain = &battle;
  }
  ~EventStageLoaderTest() override {
    // The loader goes first: its destructor may run Unload, which calls the builder and writes
    // through g_pBattleMain, so both must still be in place.
    loader.reset();
    // battleStage is declared after battle and so is destroyed before it; emptying the slots keeps
    // battle from holding a pointer to a dead stage.
    battle.m_stage = nullptr;
    battle.m_stageMap = nullptr;
    battle.m_stageViews[0] = nullptr;
    // Runs whether or not the test made a map, so the next test starts with an empty slot.
    DestroySlotStageMap(&builder.heap);
    g_pBattleMain = m_savedBattle;
  }
  // The battle holds stage `id`.
  void BattleStage(u32 id) {
    battleStage.m_stageNumber = id;
    battle.m_stage = &battleStage;
  }

  CRecordingBuilder builder;
  CBattleMain battle;
  CStage battleStage;
  // Declared after the builder because its initializer takes the builder's address.
  std::unique_ptr<CEventStageLoader> loader = std::make_unique<CEventStageLoader>(&builder);

 private:
  CBattleMain* m_savedBattle = nullptr;
};

TEST_F(EventStageLoaderTest, TheBattlesOwnStageIsReusedAndLetGoAtUnload) {
  BattleStage(20);
  // The variant plays no part here: slot 0's variant is read by Build, and a reused stage skips
  // Build.
  loader->AddStage(20, 2);
  ASSERT_EQ(loader->Load(), 1);
  EXPECT_EQ(loader->GetStage(), &battleStage);
  EXPECT_FALSE(loader->OwnsStage());
  EXPECT_EQ(loader->GetCurrentId(), 20u);
  EXPECT_EQ(battleStage.m_swapPending, 0u);
  EXPECT_EQ(builder.calls, Calls{}) << "nothing is loaded";

  loader->Unload();
  // Unload drops override data from any held stage, even when none was loaded; the destroy steps
  // are skipped because the stage is not the loader's own.
  EXPECT_EQ(builder.calls, Calls{"drop 20"});
  EXPECT_EQ(battle.m_stage, &battleStage) << "the battle keeps its stage";
  // The loader lets go of it: the battle frees it, and a later Unload (the
  // player's destructor at exit among them) would reach a freed stage.
  EXPECT_EQ(loader->GetStage(), nullptr);
  EXPECT_EQ(loader->GetStageId(0), CEventStageLoader::kNoStage);
  // Unload frees both slots but leaves the current id as Load set it.
  EXPECT_EQ(loader->GetCurrentId(), 20u);
  loader->Unload();
  EXPECT_EQ(builder.calls, Calls{"drop 20"}) << "a second Unload touches nothing";
}

TEST_F(EventStageLoaderTest, AnotherStageLoadsAsTheBattleStagesOverrideData) {
  BattleStage(20);
  loader->AddStage(35, 2);
  ASSERT_EQ(loader->Load(), 1);
  EXPECT_EQ(loader->GetStage(), &battleStage);
  EXPECT_EQ(loader->GetStageId(0), CEventStageLoader::kNoStage);
  EXPECT_EQ(loader->GetStageId(1), 35u);
  // The variants stay in their slots: slot 1's default reaches the stage as 0.
  EXPECT_EQ(builder.calls, Calls{"override 20 <- 35/0"});
  EXPECT_EQ(battleStage.m_swapPending, 1u);
  // Load sets the current id before it moves 35 from slot 0 to slot 1, so this is the requested
  // stage and not the battle's 20.
  EXPECT_EQ(loader->GetCurrentId(), 35u);
  EXPECT_EQ(battle.m_stage, &battleStage);
}

// Stage 20 takes slot 0 and matches the battle's, so the ids are not exchanged and 35 keeps the
// variant given with it. Only 4 is translated: 4 becomes 0, while 7 is passed on as 7.
TEST_F(EventStageLoaderTest, OverrideVariantFourIsTheDefault) {
  const std::pair<u16, u32> cases[] = {{4, 0}, {0, 0}, {2, 2}, {3, 3}, {7, 7}};
  for (const auto& [variant, passed] : cases) {
    BattleStage(20);
    builder.calls.clear();
    loader->AddStage(20, 1);
    loader->AddStage(35, variant);
    ASSERT_EQ(loader->Load(), 1);
    EXPECT_EQ(builder.calls, Calls{"override 20 <- 35/" + std::to_string(passed)}) << variant;
    // Frees the slots for the next case. With 35 still in slot 1, AddStage would return early and
    // keep the first case's variant, and the case {2, 2} would see 0.
    loader->Unload();
  }
}

TEST_F(EventStageLoaderTest, WithoutABattleStageTheLoaderBuildsOneIntoTheBattleSlots) {
  loader->AddStage(20, 4);
  ASSERT_EQ(loader->Load(), 1);
  // Slot 0's variant reaches CreateStage as it stands, 4 included; the change to 0 is made for
  // override data.
  EXPECT_EQ(builder.calls, (Calls{"map", "stage 20/4", "load 20", "view", "finish"}));
  ASSERT_NE(builder.made, nullptr);
  EXPECT_TRUE(loader->OwnsStage());
  EXPECT_EQ(loader->GetStage(), builder.made.get());
  EXPECT_EQ(battle.m_stage, builder.made.get());
  EXPECT_EQ(battle.m_stageMap, CStageMap::Get());
  EXPECT_EQ(battle.m_stageViews[0], &builder.viewToken);
  EXPECT_EQ(builder.made->m_buildMode, 1u);

  builder.calls.clear();
  loader->Unload();
  // The override goes while the stage still exists, the view before the stage that made it, and
  // the map after the stage it was attached to.
  EXPECT_EQ(builder.calls, (Calls{"drop 20", "destroy view", "destroy stage", "destroy map"}));
  EXPECT_EQ(battle.m_stage, nullptr);
  EXPECT_EQ(battle.m_stageMap, nullptr);
  EXPECT_EQ(battle.m_stageViews[0], nullptr);
  EXPECT_EQ(loader->GetStage(), nullptr);
  EXPECT_FALSE(loader->OwnsStage());
}

TEST_F(EventStageLoaderTest, AStageOfItsOwnTakesTheOverrideStageToo) {
  g_pBattleMain = nullptr;  // no battle at all: nothing is registered
  loader->AddStage(20, 1);
  loader->AddStage(35, 3);
  ASSERT_EQ(loader->Load(), 1);
  // The override is loaded after the finish step, onto a stage that is already complete.
  EXPECT_EQ(builder.calls, (Calls{"map", "stage 20/1", "load 20", "view", "finish", "override 20 <- 35/3"}));
  // Load requests a swap just when it has moved the requested id into the override slot, which it
  // does for a battle's stage alone.
  EXPECT_EQ(builder.made->m_swapPending, 0u) << "the stage's own data shows first";
  EXPECT_EQ(battle.m_stage, nullptr);
  loader->Unload();
  EXPECT_EQ(builder.made, nullptr);
  g_pBattleMain = &battle;
}

TEST_F(EventStageLoaderTest, AFreeFirstSlotFailsAndChangesNothing) {
  BattleStage(20);
  ASSERT_EQ(loader->Load(), 0);
  EXPECT_EQ(builder.calls, Calls{});
  EXPECT_EQ(loader->GetStage(), nullptr);
  // The free slot is noticed before the current id is written, so even that keeps its initial
  // value.
  EXPECT_EQ(loader->GetCurrentId(), CEventStageLoader::kNoStage);
  EXPECT_EQ(battleStage.m_swapPending, 0u);
  // Second round without a battle stage, where a build would otherwise start: the empty call list
  // shows that not even the map is asked for.
  battle.m_stage = nullptr;
  ASSERT_EQ(loader->Load(), 0);
  EXPECT_EQ(builder.calls, Calls{});
  EXPECT_EQ(battle.m_stageMap, nullptr);
}

TEST_F(EventStageLoaderTest, AFailedBuildLeavesWhatWasMadeForUnload) {
  struct Case {
    // Points at the one fail flag this case sets, so a single loop can stop the build at a
    // different step each time.
    bool CRecordingBuilder::*fail;
    Calls load;
    Calls unload;
  };
  // Unload frees what each pointer shows was made. With failStage there is a map but no stage, so
  // neither "drop" nor "destroy stage" appears; with failLoad the stage exists but the view does
  // not.
  const Case cases[] = {
      {&CRecordingBuilder::failMap, {"map"}, {}},
      {&CRecordingBuilder::failStage, {"map", "stage 20/4"}, {"destroy map"}},
      {&CRecordingBuilder::failLoad, {"map", "stage 20/4", "load 20"}, {"drop 20", "destroy stage", "destroy map"}},
      {&CRecordingBuilder::failFinish,
       {"map", "stage 20/4", "load 20", "view", "finish"},
       {"drop 20", "destroy view", "destroy stage", "destroy map"}},
  };
  for (const Case& c : cases) {
    builder.*c.fail = true;
    builder.calls.clear();
    loader->AddStage(20, 4);
    EXPECT_EQ(loader->Load(), 0);
    EXPECT_EQ(builder.calls, c.load);
    // Build marks the stage as owned before its first step, which is what lets Unload clean up
    // after a failure at any later one.
    EXPECT_TRUE(loader->OwnsStage());
    // Both sides are null when the map or the stage failed; otherwise the half-built stage is
    // already in the battle's slot.
    EXPECT_EQ(battle.m_stage, builder.made.get());
    builder.calls.clear();
    loader->Unload();
    EXPECT_EQ(builder.calls, c.unload);
    EXPECT_EQ(battle.m_stage, nullptr);
    EXPECT_EQ(battle.m_stageMap, nullptr);
    EXPECT_EQ(CStageMap::Get(), nullptr);
    builder.*c.fail = false;
  }
}

TEST_F(EventStageLoaderTest, OverrideDataThatDidNotLoadIsNotSwappedIn) {
  BattleStage(20);
  builder.failOverride = true;
  loader->AddStage(35, 4);
  EXPECT_EQ(loader->Load(), 0);
  // Load returns on the failed override before it reaches the swap request.
  EXPECT_EQ(battleStage.m_swapPending, 0u);
  loader->Unload();
  // The loader still holds the battle's stage after the failure, so Unload drops its override data
  // but destroys nothing.
  EXPECT_EQ(builder.calls, (Calls{"override 20 <- 35/0", "drop 20"}));
  EXPECT_EQ(battle.m_stage, &battleStage);
}

TEST_F(EventStageLoaderTest, AddStageKeepsTwoDistinctIds) {
  loader->AddStage(20, 1);
  // A repeated id leaves its slot untouched: 20 keeps variant 1, not 3, and 35 below keeps 2, not
  // 0. With both slots taken, 40 is dropped.
  loader->AddStage(20, 3);
  loader->AddStage(35, 2);
  loader->AddStage(35, 0);
  loader->AddStage(40, 0);
  EXPECT_EQ(loader->GetStageId(0), 20u);
  EXPECT_EQ(loader->GetVariant(0), 1u);
  EXPECT_EQ(loader->GetStageId(1), 35u);
  EXPECT_EQ(loader->GetVariant(1), 2u);
  loader->Clear();
  EXPECT_EQ(loader->GetStageId(0), CEventStageLoader::kNoStage);
  EXPECT_EQ(loader->GetVariant(1), CEventStageLoader::kDefaultVariant);
}

TEST_F(EventStageLoaderTest, SwitchStageAsksForASwapUntilTheOverrideIsActive) {
  BattleStage(20);
  loader->AddStage(20, 0);
  ASSERT_EQ(loader->Load(), 1);
  // 20 is already the current id from Load, so the call returns before any swap is asked for.
  loader->SwitchStage(20);
  EXPECT_FALSE(loader->IsSwitchRequested());
  EXPECT_EQ(battleStage.m_swapPending, 0u);
  // SwitchStage compares with the current id alone; 35 was not added to a slot, yet the swap is
  // requested.
  loader->SwitchStage(35);
  EXPECT_TRUE(loader->IsSwitchRequested());
  EXPECT_EQ(battleStage.m_swapPending, 1u);
  EXPECT_EQ(loader->GetCurrentId(), 35u);

  CSceneView view;
  const EventStageViewWords words;
  loader->Update(1.0f / 30.0f, view, words, 0);
  EXPECT_TRUE(loader->IsSwitchRequested()) << "the stage has not swapped yet";
  EXPECT_EQ(battleStage.m_playerBuildBits & 1u, 0u);
  // Makes the stage report its override as active, as after a swap; the next Update sees that and
  // clears the request.
  battleStage.m_overrideWords[0] = 1;
  loader->Update(1.0f / 30.0f, view, words, 1);
  EXPECT_FALSE(loader->IsSwitchRequested());
  EXPECT_EQ(battleStage.m_playerBuildBits & 1u, 1u);
  battleStage.m_overrideWords[0] = 0;
}

TEST_F(EventStageLoaderTest, WithoutAStageTheQueriesAnswerNothing) {
  loader->SwitchStage(12);
  EXPECT_FALSE(loader->IsSwitchRequested());
  // The id is remembered even with no stage to swap, while the request flag stays clear.
  EXPECT_EQ(loader->GetCurrentId(), 12u);
  loader->SetViewEnabled(1);
  loader->RetriggerObjects();
  loader->SetBackdropTexture(3);
  EXPECT_EQ(loader->GetGroundHeight({1.0f, 2.0f, 3.0f, 1.0f}), 0.0f);
  CSceneView view;
  loader->Update(0.5f, view, EventStageViewWords{}, 1);
  loader->Unload();
  EXPECT_EQ(builder.calls, Calls{});
}

// Services a view can be made through (they take and draw nothing).
class CViewServicesProbe final : public CNullStageViewServices {};
CViewServicesProbe g_viewProbe;
IStageViewServices* ViewProbe() { return &g_viewProbe; }

// Without services of its own the game's road makes the stage's view
// through the program's; with none at all the stage has no view.
TEST_F(EventStageLoaderTest, TheGamesRoadMakesTheViewThroughTheProgramsServices) {
  CEventStageBuilder road;
  CStage stage;
  // The view's parts come from this heap, so its used size at the end shows whether the failed
  // attempt returned them.
  stage.m_allocator = &builder.heap;
  CStagePlayerView* view = nullptr;
  ASSERT_TRUE(road.CreateSceneObject(&stage, &view));
  EXPECT_EQ(view, nullptr) << "no services: no view, and the build goes on";
  const S_EVENT_SERVICES saved = g_EventServices;
  // Hides the fixture's member of the same name: this one is the battle role in g_EventServices,
  // not the battle main object.
  test::EventBattleFake battle;
  battle.stageViews = ViewProbe;
  g_EventServices.battle = &battle;
  // The view is tried: a stage without terrain cannot make it, and the build fails.
  EXPECT_FALSE(road.CreateSceneObject(&stage, &view));
  // CreateSceneObject clears its out pointer first, so a failure leaves null and no stale view.
  EXPECT_EQ(view, nullptr);
  EXPECT_EQ(stage.GetPlayerView(0), nullptr);
  g_EventServices = saved;
  EXPECT_EQ(builder.heap.GetUsedSize(), 0u) << "the view's parts were given back";
}

// The game's road asks the battle role for its stage map and gives it back
// through the same role: the map's slot is the role's owner's.
u8 g_roleMapToken = 0;  // only held: the build stops before the map is read
// Counts frees through the role; a global, so that the lambda below needs no capture.
u32 g_roleMapsFreed = 0;
TEST_F(EventStageLoaderTest, TheGamesRoadTakesItsStageMapFromTheBattleRoleAndGivesItBack) {
  const S_EVENT_SERVICES saved = g_EventServices;
  CStageMap* const map = reinterpret_cast<CStageMap*>(&g_roleMapToken);
  g_roleMapsFreed = 0;
  test::EventBattleFake role;
  role.makeStageMap = []() { return reinterpret_cast<CStageMap*>(&g_roleMapToken); };
  role.freeStageMap = []() { ++g_roleMapsFreed; };
  g_EventServices.battle = &role;
  ASSERT_EQ(GetGameDataMainHeap(), nullptr);
  // Without an argument the loader uses the game's builder, a single static instance shared by
  // loaders made this way.
  CEventStageLoader road;
  road.AddStage(20, 4);
  EXPECT_EQ(road.Load(), 0) << "no main heap: the stage itself is not made";
  // The map is made before the stage, so it is already held, and in the battle's slot, when the
  // missing heap stops the build.
  EXPECT_EQ(road.GetStageMap(), map);
  EXPECT_EQ(battle.m_stageMap, map);
  road.Unload();
  EXPECT_EQ(g_roleMapsFreed, 1u);
  EXPECT_EQ(battle.m_stageMap, nullptr);
  EXPECT_EQ(road.GetStageMap(), nullptr);
  g_EventServices = saved;
}

TEST_F(EventStageLoaderTest, TheGamesRoadWithoutAMainHeapBuildsNothing) {
  ASSERT_EQ(GetGameDataMainHeap(), nullptr);
  CEventStageLoader road;
  road.AddStage(20, 4);
  EXPECT_EQ(road.Load(), 0);
  EXPECT_EQ(road.GetStage(), nullptr);
  // Without a battle role CreateStageMap gives null, so the build ends at its first step and the
  // slot stays empty.
  EXPECT_EQ(battle.m_stageMap, nullptr);
  road.Unload();
  EXPECT_EQ(battle.m_stage, nullptr);
}

}  // namespace
}  // namespace event_stage_loader_test
