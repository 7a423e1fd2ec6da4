// The cutscene's stage services: the header's stage sequence plays on the
// stage's event timelines, and the battle stage map's camera effect follows
// the cutscene's target.
#include "game/session/adapters/battle_cutscene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/battle/state/battle_state.h"
#include "game/data/fake_file_source.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage.h"
#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_test_support.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stage_timeline_test_support.h"
#include "game/stage/stage_timelines.h"
#include "tools/fixtures/stage_file.h"

namespace {

namespace fx = talv::fixtures;

// Timelines 0-3, each drawing its own group at 5.0 and never ending.
class CutsceneStageTest : public ::testing::Test, protected ::test::CStageTimelinesHarness {
 protected:
  void MakeTimelines() {
    std::vector<std::vector<fx::StageTimelineEntryFixture>> timelines;
    for (u8 n = 0; n < 4; ++n) {
      fx::StageTimelineEntryFixture drawn = ::test::Cue(5.0f, 2, 0);
      // The target number is what tells the timelines apart in the recorded calls: timeline 3
      // shows up as "drawn 3 0".
      drawn.target = n;
      timelines.push_back({drawn});
    }
    // The qualified name is needed because this fixture's own MakeTimelines hides the harness's
    // overload.
    CStageTimelinesHarness::MakeTimelines(timelines);
  }
};

TEST_F(CutsceneStageTest, TheStageSequencePlaysForwardAndFinishingRunsItOut) {
  MakeTimelines();
  ASSERT_NE(m_timelines, nullptr);
  ICutsceneStage* stage = adapters::CutsceneServices().stage;
  ASSERT_NE(stage, nullptr);

  struct Case {
    u32 sequence;
    const char* drawn;  // what finishing runs out
  };
  // The cases share one set of timelines, so each must leave slot 0 free for the next; sequence 3
  // before 2 shows the number is taken as given, not counted up.
  const Case cases[] = {{0, "drawn 0 0"}, {3, "drawn 3 0"}, {2, "drawn 2 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    // The recorder keeps its calls between cases, and the whole list is compared below.
    m_target.calls.clear();
    stage->PlaySequence(&m_stage, c.sequence);
    EXPECT_EQ(m_timelines->GetSlot(0).number, c.sequence);
    EXPECT_EQ(m_timelines->GetSlot(0).reverse, 0u);
    // 0xFFFF marks a free slot, so one request takes up slot 0 alone.
    EXPECT_EQ(m_timelines->GetSlot(1).number, 0xFFFF);
    m_timelines->Update(1.0f);
    EXPECT_TRUE(m_target.calls.empty());  // its cue lies at 5.0
    stage->FinishSequences(&m_stage);
    // Comparing the whole list also fails if the cue runs twice or another timeline's group is
    // drawn.
    EXPECT_EQ(m_target.calls, std::vector<std::string>{c.drawn});
    EXPECT_EQ(m_timelines->GetSlot(0).number, 0xFFFF);
  }
  // No stage: nothing to play on.
  stage->PlaySequence(nullptr, 1);
  stage->FinishSequences(nullptr);
  // Slot 0 was freed by the last case, so a number here would mean the null stage had started
  // something.
  EXPECT_EQ(m_timelines->GetSlot(0).number, 0xFFFF);
}

TEST(CutsceneStage, TheCameraEffectFollowsTheTargetOverTheBattleStageMap) {
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  fx::RouteData route = fx::OpenRouteGrid(4, 4);
  // Two bytes for each of the 4 x 4 tiles, 32 in all, cleared so that just the first tile carries
  // an attribute.
  route.tileAttributes.assign(2 * 16, 0);
  route.tileAttributes[0] = 0x08;  // wading: effect 584
  std::vector<u8> cells(40 * 40 * kStageCellBytes, 0);
  StageCellMap cellMap{nullptr, kStageCellScale, 40, 40, nullptr, {}};
  // The map borrows the vector's buffer, so the vector must outlive it and not be resized.
  cellMap.cells = cells.data();
  CStage stage;
  ::test::StageMapFixture map(route);
  map->SetStage(&stage);
  map->SetStageCellMap(&cellMap);
  ICutsceneStage* services = adapters::CutsceneServices().stage;
  ASSERT_NE(services, nullptr);
  const orgl::S_FLOAT_VECTOR4 wading{2500.0f, 10.0f, 2500.0f, 1.0f};

  // Outside a battle there is no stage map to ask.
  services->UpdateGrid(0.1f, wading);
  services->ReleaseGridEffect();
  EXPECT_TRUE(effects.played.empty());

  CBattleMain main;
  main.m_stageMap = map.map;
  g_pBattleMain = &main;
  services->UpdateGrid(0.1f, wading);
  // The same point again: a second entry in the records would mean the effect restarts on each
  // update.
  services->UpdateGrid(0.1f, wading);
  EXPECT_EQ(effects.Records(), std::vector<u32>{584});  // kept while alive
  ASSERT_EQ(effects.played.size(), 1u);
  EXPECT_FALSE(effects.played[0].released);
  services->ReleaseGridEffect();
  EXPECT_TRUE(effects.played[0].released);
  // The global points at a local, so it is cleared before `main` leaves scope.
  g_pBattleMain = nullptr;
}

}  // namespace
