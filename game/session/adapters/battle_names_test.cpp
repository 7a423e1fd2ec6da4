// The battle texts' name sources as the composition root fills them: the
// main text bank's lists, the current scenario's record and the stage map.
#include "game/session/adapters/battle_names.h"

#include <gtest/gtest.h>

#include <string>

#include "game/battle/state/battle_state.h"
#include "game/data/campaign_test_support.h"
#include "game/data/names.h"
#include "game/data/text_bank.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

// Checks the name source through its interface against a built text bank, scenario record and
// stage map. Bank strings spell their own list and entry, so an expected text shows which lookup
// was made. The fixture edits the raw files before loading them, and each test then picks a
// scenario by writing the global id. That id outlives a test, so the fixture saves and restores
// it.
constexpr u32 kScenario = 7;

// Main-bank entries read "M<list>.<entry>"; title 40 holds person 15's family name.
class BattleNamesAdapter : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    env.source.Set(g_MainTextBank.GetFileId(), BuildTextBankFile(g_MainTextBank, [](u32 list, u32 entry) {
                     if (list == 9 && entry == 40) return std::string("Keep of M0.5");
                     return "M" + std::to_string(list) + "." + std::to_string(entry);
                   }));
    PutField<u16>(File(kPersonFile), 44 * 15 + 4, 5);  // person 15's family-name part
    std::vector<u8>& scenario = File(kScenarioFile);
    // Scenario records are 60 bytes long, so record 7 starts at byte 420.
    const u32 at = 60 * kScenario;
    scenario[at] = 0x02;  // the name substitution
    scenario[at + 46] = 3;
    scenario[at + 47] = 70;  // no name text
    // Bytes 48-52 become 20-24 (list 0) and bytes 53-57 become 25-29 (list 1).
    for (u32 i = 0; i < 10; ++i) scenario[at + 48 + i] = static_cast<u8>(20 + i);
    scenario[at + 57] = 22;  // also in the first list: the second wins; 29 is in neither
    LoadAndSetUp();
    saved = g_BattleGlobals.scenarioId;
    savedQuery = GetScenarioIdQuery();
    // The query reads the global on each call, so a test can switch scenarios after the set-up.
    SetScenarioIdQuery([] { return g_BattleGlobals.scenarioId; });
  }
  void TearDown() override {
    g_BattleGlobals.scenarioId = saved;
    SetScenarioIdQuery(savedQuery);
    CampaignTest::TearDown();
  }

  IBattleRulesNames* r = adapters::BattleRulesNames();
  u32 saved = 0;
  ScenarioIdQuery savedQuery = nullptr;
};

TEST_F(BattleNamesAdapter, TextsSidesAndGroupsComeFromTheMainBankAndTheScenario) {
  ASSERT_TRUE(r);
  // No scenario record has this id, so record lookups give their fallbacks while plain bank texts
  // still resolve.
  g_BattleGlobals.scenarioId = 365;
  EXPECT_STREQ(r->GeneralText(141), "M8.141");
  EXPECT_STREQ(r->GeneralText(381), "") << "past the list";
  EXPECT_STREQ(r->ForceGroupName(1), "M7.1");
  // Entries from 0x80000000 up give an empty name before the cast to a signed index.
  EXPECT_STREQ(r->ForceGroupName(0xFFFFFFFFu), "");
  EXPECT_FALSE(r->ScenarioFlag2()) << "no scenario";
  EXPECT_EQ(r->ScenarioGroupListOf(0), -1) << "no scenario: no group list holds an army";
  EXPECT_STREQ(r->SideName(0, true), "");

  g_BattleGlobals.scenarioId = kScenario;
  EXPECT_TRUE(r->ScenarioFlag2());
  EXPECT_STREQ(r->ForceGroupName(1), "M7.1") << "the texts substitute entry 1 themselves";
  // Army 22 stands in both lists and reports 1 because the search starts with list 1.
  const std::pair<u32, i32> groups[] = {{20, 0}, {24, 0}, {25, 1}, {28, 1}, {22, 1}, {29, -1}, {0, -1}};
  for (const auto& [group, list] : groups) EXPECT_EQ(r->ScenarioGroupListOf(group), list) << group;
  EXPECT_STREQ(r->SideName(0, true), "M6.3");
  EXPECT_STREQ(r->SideName(1, false), "") << "character 70 has no name";
  // Without the side check this would read byte 48, the first army, as a character.
  EXPECT_STREQ(r->SideName(2, true), "");
}

TEST_F(BattleNamesAdapter, StagePointsAreNamedByTheirPlaceNames) {
  char out[32] = "x";
  // Must run before the map fixture is set up below, while no map exists.
  EXPECT_FALSE(r->LargePointName(0, 0, out, sizeof out)) << "no stage map";
  EXPECT_FALSE(r->SmallPointName(0, 0, out, sizeof out));

  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 6;
  stage.strongholds = {{1, 1, false, 0, true}, {2, 3, true, 0, true}};
  talv::fixtures::BattleData data = talv::fixtures::BuildBattleStageData(stage);
  data.gates[1].id = 40;
  data.points.resize(2);
  data.points[0].id = 12;
  data.points[1].id = 40;
  // Its id 40 has a text, so an empty result proves the point was refused as invalid.
  data.points[1].type = 0;  // not in use
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), data);
  map.SetUp();
  g_BattleGlobals.scenarioId = kScenario;
  struct Case {
    bool large;
    u32 point, form;
    bool named;
    const char* text;
  };
  const Case cases[] = {
      {true, 0, 0, true, "M9.12"},  {true, 1, 0, false, ""},  {true, 31, 0, false, ""},
      {true, 32, 0, false, ""},     {false, 0, 0, true, "M9.1"}, {false, 1, 0, true, "Keep of M0.5"},
      {false, 1, 1, true, "M9.39"},  // the scenario's substitution picks the entry before
      {false, 2, 0, false, ""},     {false, 64, 0, false, ""},
  };
  for (const Case& c : cases) {
    // Emptied each round, so a refused point cannot pass or fail on the previous case's text.
    out[0] = 0;
    const bool named = c.large ? r->LargePointName(c.point, c.form, out, sizeof out)
                               : r->SmallPointName(c.point, c.form, out, sizeof out);
    EXPECT_EQ(named, c.named) << c.large << " " << c.point;
    EXPECT_STREQ(out, c.text) << c.large << " " << c.point;
  }
  // Point 0 is valid and named above, so the zero size alone causes the refusal.
  EXPECT_FALSE(r->LargePointName(0, 0, out, 0)) << "no room";
}

}  // namespace
