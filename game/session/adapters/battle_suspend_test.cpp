// A whole event battle over the battle load's fixture set: prepared, loaded,
// started and run for 300 frames of the rules, its events and a real AI,
// then suspended through the save data's suspend block, torn down, resumed
// from the block and torn down again. The resumed battle writes the same
// battle section (compared by hash) and runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "game/session/adapters/battle_rules.h"
#include "engine/core/test_system.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_system.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_load_test_support.h"
#include "game/battle/rules/battle_section.h"
#include "game/battle/rules/event_snapshot.h"
#include "game/battle/rules/officer_table.h"
#include "game/data/suspend_data.h"
#include "tools/fixtures/battle_load_set.h"

namespace {

u64 Fnv1a(std::span<const u8> bytes) {
  u64 h = 14695981039346656037ull;
  for (u8 b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

u32 OfficersInUse() {
  u32 n = 0;
  for (u32 i = 0; i < kOfficerCount; ++i) n += g_pOfficerTable->Get(i)->IsInUse() ? 1 : 0;
  return n;
}

class BattleSuspendFlow : public ::test::BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    ScenarioByte(1, 44, 15);  // a 15-minute battle: the frames run inside its limit
    LoadData();
    savedBattleHost = g_CampaignServices.battle;
    g_CampaignServices.battle = adapters::BattleHost();
    // The suspend roles as the composition root fills them.
    const SBattleRulesServices root = adapters::BattleRulesServices();
    g_BattleRulesServices.story = root.story;
    g_BattleRulesServices.eventUnits = root.eventUnits;
    ResetBattleSuspendData();

    talv::fixtures::BattleLoadSetOptions options;
    options.eventFileId = static_cast<u32>(ScenarioIdToFileId(1));
    const talv::fixtures::BattleLoadSet set = talv::fixtures::WriteBattleLoadSet(options);
    for (const auto& [id, bytes] : set.files) host.fileData[id] = bytes;
  }
  void TearDown() override {
    StopAi();
    ResetBattleSuspendData();
    g_CampaignServices.battle = savedBattleHost;
    BattleLoad::TearDown();
  }

  // Load, post-load, completion and start; the recording host's AI root is
  // a token, so the frames run a real one.
  void LoadAndStart() {
    ASSERT_TRUE(LoadEventBattle(main));
    ASSERT_EQ(RunBattlePostLoad(main), kPostLoadDone);
    ASSERT_TRUE(CompleteBattleLoad(main));
    ASSERT_TRUE(StartBattle(main));
    ai = CreateAiSystem(&env.mainHeap);
    ASSERT_NE(ai, nullptr);
    main->m_aiRoot = ai;
  }
  void StopAi() {
    if (main && main->m_aiRoot == ai) main->m_aiRoot = nullptr;
    if (ai) DestroyAiSystem(&env.mainHeap, ai);
    ai = nullptr;
  }
  // The in-battle frame: rules, then the events, then the AI.
  void RunFrames(u32 frames) {
    constexpr f32 kStep = 1.0f / 60.0f;
    for (u32 f = 0; f < frames; ++f) {
      UpdateBattleRules(kStep, 1.0f, kBattleRulesMaskAll);
      if (CBattleEventSystem* events = GetBattleEventSystem()) events->Update(kStep);
      UpdateAiSystem(ai, kStep);
    }
  }
  // The battle section as the running battle writes it now.
  std::vector<u8> Section() {
    std::vector<u8> bytes(GetBattleSectionSize());
    u8* end = WriteBattleSection(bytes.data(), bytes.size());
    EXPECT_EQ(end, bytes.data() + bytes.size());
    return bytes;
  }

  orgl::test::CTestSystem system;
  IBattleHost* savedBattleHost = nullptr;
  CAiSystem* ai = nullptr;
};

TEST_F(BattleSuspendFlow, RunsSuspendsResumesAndTearsDown) {
  SBattleGlobals& g = g_BattleGlobals;
  ASSERT_TRUE(PrepareBattle(1, 1, 1, 5, static_cast<i32>(kBattleCharaNone), 1, 0, 0));
  g.stageId = 3;
  const f32 clockAtStart = g.clock;
  LoadAndStart();
  if (HasFatalFailure()) return;
  RunFrames(300);
  EXPECT_GT(g.clock, clockAtStart) << "the clock ran";
  EXPECT_EQ(g.flags & eBF_DECIDED, 0u) << "the battle runs on";

  // Suspend: the save data's block takes every part the battle host writes.
  ASSERT_TRUE(WriteBattleSuspendData());
  CBattleSuspendData& block = g_BattleSuspendData;
  ASSERT_TRUE(block.IsValid());
  EXPECT_EQ(block.m_scenario, 1u);
  const u64 sectionSize = GetBattleSectionSize();
  ASSERT_LE(block.m_partOffsets[1] + sectionSize, sizeof(block.m_parts));
  const std::span<const u8> saved(block.m_parts + block.m_partOffsets[1], sectionSize);
  const u64 savedHash = Fnv1a(saved);
  EXPECT_EQ(savedHash, Fnv1a(Section())) << "writing the suspend block changes nothing it saves";
  const f32 clockAtSuspend = g.clock;
  const u32 gaugeAtSuspend = g.sideGauge[1];
  const u32 officersAtSuspend = OfficersInUse();

  StopAi();
  UnloadBattle(main);
  ASSERT_TRUE(main->IsEmpty());

  // Another battle's start scrambles the state before the resume.
  (void)PrepareBattle(2, 1, 0, 5, static_cast<i32>(kBattleCharaNone), 1, 0, 6);
  EXPECT_NE(g.clock, clockAtSuspend);

  // Resume: the battle-start reset reads the section, the load restores the
  // tables from it and the start respawns the saved forces.
  g.resumeFromSuspend = 1;
  ASSERT_TRUE(ResetBattleState());
  EXPECT_EQ(g.scenarioId, 1u);
  EXPECT_EQ(g.clock, clockAtSuspend);
  g.stageId = 3;
  LoadAndStart();
  if (HasFatalFailure()) return;
  EXPECT_EQ(g.sideGauge[1], gaugeAtSuspend);
  EXPECT_EQ(OfficersInUse(), officersAtSuspend);
  EXPECT_EQ(Fnv1a(Section()), savedHash) << "the resumed battle holds what was suspended";
  // So do its events.
  std::vector<u8> events(block.m_partOffsets[1]);
  u8* eventsEnd = WriteBattleEventPart(events.data(), events.data() + events.size());
  ASSERT_NE(eventsEnd, nullptr);
  const auto eventBytes = static_cast<size_t>(eventsEnd - events.data());
  EXPECT_TRUE(std::equal(events.data(), eventsEnd, block.m_parts)) << eventBytes << " bytes";

  g.resumeFromSuspend = 0;
  RunFrames(60);
  EXPECT_GT(g.clock, clockAtSuspend) << "the resumed clock runs on " << g.flags << " " << g.elapsed << " " << g.clockScale << " " << g.clockStart << " " << g.timeLimit;
  StopAi();
  UnloadBattle(main);
  EXPECT_TRUE(main->IsEmpty());
}

}  // namespace
