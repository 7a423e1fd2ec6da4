// The world's frame context each frame, the releases its neighbour pass
// and its queue carry out, and where in the pre-pass a rigged character steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/maths.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_test_support.h"
#include "game/battle/character.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/rig/rig_param.h"

namespace frame_context_test {
namespace {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr u16 kNoAction = 65535;

u32 g_frameMode = 1;

// The battle state the context is made from, put back after each test.
class FrameContext : public ::test::WorldFrameFixture {
 protected:
  void SetUp() override {
    WorldFrameFixture::SetUp();
    m_savedGlobals = g_BattleGlobals.flags;
    m_savedMode = g_BattleGlobals.gameMode;
    m_savedPlayers = g_BattleGlobals.playerCount;
    m_savedPads = g_BattleWorldServices.pads;
    m_savedHolds = g_BattleWorldServices.holds;
    m_pads.frameMode = [] { return g_frameMode; };
    g_BattleWorldServices.pads = &m_pads;
    g_BattleWorldServices.holds = &m_holds;
    g_frameMode = 1;
    m_holds.flagged = false;
    for (u16 i = 0; i < m_records.size(); ++i) m_records[i].id = i;
  }
  void TearDown() override {
    g_BattleGlobals.flags = m_savedGlobals;
    g_BattleGlobals.gameMode = m_savedMode;
    g_BattleGlobals.playerCount = m_savedPlayers;
    g_BattleWorldServices.pads = m_savedPads;
    g_BattleWorldServices.holds = m_savedHolds;
    WorldFrameFixture::TearDown();
  }

  // Player 0 runs record `id` (none for kNoAction).
  void SetPlayer0Action(u16 id) {
    CCharaAction& a = m_characters[0]->m_action;
    a.actionSlots[a.currentActionSlot].record = id == kNoAction ? nullptr : &m_records[id];
  }

  u64 m_savedGlobals = 0;
  u32 m_savedMode = 0;
  u32 m_savedPlayers = 1;
  IBattleWorldPads* m_savedPads = nullptr;
  ::test::BattleWorldPadsFake m_pads;
  ::test::BattleWorldHoldsFake m_holds;
  IBattleWorldHolds* m_savedHolds = nullptr;
  std::vector<ActionRecord> m_records = std::vector<ActionRecord>(170, ActionRecord{});
};

TEST_F(FrameContext, EachWorldBitAndTheFrameRateFollowTheBattleEveryFrame) {
  struct SCase {
    const char* name;
    u32 gameMode;
    u64 battleFlags;
    u32 kept;         // context bits set before the frame
    u16 player0Action;
    u32 holders;      // bit j: player j has stats bit 58
    u32 playerCount;
    u32 frameMode;
    u32 flags;        // the context's flags after the frame
    f32 framesPerSecond;
  };
  const u32 kWorldBits = kFrameContextPlayerHoldsBattleTimer | kFrameContextPlayer0Special |
                         kFrameContextStockScaledHits | kFrameContextGameMode3 | kFrameContextGameMode0;
  const SCase cases[] = {
      {"game mode 0", 0, 0, 0, kNoAction, 0, 1, 1, kFrameContextGameMode0, 60.0f},
      {"game mode 1", 1, 0, 0, kNoAction, 0, 1, 1, 0, 60.0f},
      {"game mode 2", 2, 0, 0, kNoAction, 0, 1, 1, 0, 60.0f},
      {"game mode 3", 3, 0, 0, kNoAction, 0, 1, 1, kFrameContextGameMode3, 60.0f},
      {"frame mode 2", 1, 0, 0, kNoAction, 0, 1, 2, 0, 30.0f},
      {"player 0 in 159", 1, 0, 0, 159, 0, 1, 1, 0, 60.0f},
      {"player 0 in 160", 1, 0, 0, 160, 0, 1, 1, kFrameContextPlayer0Special, 60.0f},
      {"player 0 in 161", 1, 0, 0, 161, 0, 1, 1, kFrameContextPlayer0Special, 60.0f},
      {"player 0 in 162", 1, 0, 0, 162, 0, 1, 1, kFrameContextPlayer0Special, 60.0f},
      {"player 0 in 163", 1, 0, 0, 163, 0, 1, 1, 0, 60.0f},
      {"in 161 with a second player", 1, eBF_TWO_PLAYERS, 0, 161, 0, 1, 1, 0, 60.0f},
      {"in 161 while landing", 1, 0, kFrameContextLandingA, 161, 0, 1, 1, kFrameContextLandingA, 60.0f},
      {"player 0 holds the battle timer", 1, 0, 0, kNoAction, 1, 1, 1, kFrameContextPlayerHoldsBattleTimer, 60.0f},
      {"player 1 holds it", 1, 0, 0, kNoAction, 2, 2, 1, kFrameContextPlayerHoldsBattleTimer, 60.0f},
      {"player 1 is not counted", 1, 0, 0, kNoAction, 2, 1, 1, 0, 60.0f},
      {"battle flag bit 29", 1, eBF_STOCK_SCALED_HITS, 0, kNoAction, 0, 1, 1, kFrameContextStockScaledHits, 60.0f},
      {"a pause halts the steps", 1, eBF_PAUSED, 0, kNoAction, 0, 1, 1, kFrameContextHalted, 60.0f},
      {"battle flag bit 55 alone does not", 1, u64{1} << 55, 0, kNoAction, 0, 1, 1, 0, 60.0f},
      {"last frame's world bits go", 1, 0, kWorldBits | kFrameContextDuel, kNoAction, 0, 1, 1, kFrameContextDuel,
       60.0f},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    g_BattleGlobals.gameMode = k.gameMode;
    g_BattleGlobals.flags = k.battleFlags;
    g_frameMode = k.frameMode;
    m_world->m_frameContext.flags = k.kept;
    g_BattleGlobals.playerCount = k.playerCount;
    for (u32 j = 0; j < 2; ++j) {
      CCharacter* p = m_characters[j];
      m_world->m_playerCharacters[j] = p;
      p->m_stats.flags = (k.holders >> j) & 1u ? kCharaStatsHoldBattleTimer : 0;
    }
    SetPlayer0Action(k.player0Action);
    const u32 counter = m_world->m_frameContext.frameCounter;
    m_world->PrepareFrameContext(kStep, kStep * 0.5f);
    EXPECT_EQ(m_world->m_frameContext.flags, k.flags);
    EXPECT_EQ(m_world->m_frameContext.framesPerSecond, k.framesPerSecond);
    EXPECT_EQ(m_world->m_frameContext.frameCounter, counter + 1);
    EXPECT_EQ(m_world->m_frameContext.stepSeconds, kStep);
    EXPECT_EQ(m_world->m_frameContext.scaledStep, kStep * 0.5f);
  }
  m_world->m_playerCharacters[0] = m_world->m_playerCharacters[1] = nullptr;
  m_world->m_flags |= kWorldFlagSplitView;
  m_world->m_frameContext.flags = 0;
  m_world->PrepareFrameContext(kStep, kStep);
  EXPECT_EQ(m_world->m_frameContext.flags, kFrameContextSplitView);
}

// The context's preparation has each player view's battle view write its
// entry of the world's per-view array: view 0 alone, both in a split view.
TEST_F(FrameContext, EachPlayerViewExportsItsEntryOfThePerViewArray) {
  ::test::BattleWorldGraphicsFake graphics;
  IBattleWorldGraphics* saved = g_BattleWorldServices.graphics;
  g_BattleWorldServices.graphics = &graphics;
  m_world->PrepareFrameContext(kStep, kStep);
  EXPECT_EQ(graphics.exported, (std::vector<u32>{0}));
  EXPECT_EQ(m_world->m_viewParams[0].words[0], 1.0f);
  EXPECT_EQ(m_world->m_viewParams[1].words[0], 0.0f);
  graphics.exported.clear();
  m_world->m_flags |= kWorldFlagSplitView;
  m_world->PrepareFrameContext(kStep, kStep);
  EXPECT_EQ(graphics.exported, (std::vector<u32>{0, 1}));
  EXPECT_EQ(m_world->m_viewParams[1].words[0], 2.0f);
  g_BattleWorldServices.graphics = saved;
}

TEST_F(FrameContext, TheFiveBytesAreTheRulesTestTheDuelTimerAndTheBattleFlags) {
  struct SCase {
    const char* name;
    bool flagged;
    f32 duelTimer;
    u64 battleFlags;
    u8 freeze, freeze2, bit5, decided;
  };
  const SCase cases[] = {
      {"nothing", false, -1.0f, 0, 0, 0, 0, 0},
      {"the resource set flagged", true, -1.0f, 0, 1, 1, 0, 0},
      {"a duel runs", false, 0.0f, 0, 0, 1, 0, 0},
      {"battle flag bit 5", false, -1.0f, eBF_KEEP_A, 0, 0, 1, 0},
      {"the battle decided", false, -1.0f, eBF_DECIDED, 0, 0, 0, 1},
  };
  ASSERT_NE(m_world->m_setPieces, nullptr);
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.name);
    m_holds.flagged = k.flagged;
    m_world->m_setPieces->duelTimer = k.duelTimer;
    g_BattleGlobals.flags = k.battleFlags;
    m_world->PrepareFrameContext(kStep, kStep);
    const SWorldFrameContext& f = m_world->m_frameContext;
    EXPECT_EQ(f.sceneFreeze, k.freeze);
    EXPECT_EQ(f.sceneFreeze2, k.freeze2);
    EXPECT_EQ(f.battleFlagBit5, k.bit5);
    EXPECT_EQ(f.battleDecided, k.decided);
  }
  m_world->m_setPieces->duelTimer = -1.0f;
}

// Game mode 0 forbids falls: a character whose ground dropped away is put
// back on it instead of falling, through the context the world made.
TEST_F(FrameContext, TheNoFallRuleOfGameModeZeroHoldsThroughTheWorldsContext) {
  CCharacter& c = *m_characters[1];
  MotionEntry motion{};
  motion.length = 2.0f;
  c.m_action.actionTable = m_records.data();
  c.m_action.actionCount = static_cast<u32>(m_records.size());
  c.m_action.motionTable = &motion;
  c.m_action.motionCount = 1;
  for (ActionRecord& r : m_records) r.nextActionId = 65535;
  for (const u32 mode : {1u, 0u}) {
    SCOPED_TRACE(mode);
    g_BattleGlobals.gameMode = mode;
    g_BattleGlobals.flags = 0;
    m_world->PrepareFrameContext(kStep, kStep);
    const ActionContext ctx = MakeActionContext(m_world->m_frameContext, kStep);
    c.m_action.actionSlots[0].record = &m_records[1];
    c.m_action.nextAction = nullptr;
    c.m_groundHeight = 10.0f;
    c.m_groundPosition.y = 80.0f;
    c.m_choiceFallStart = 1;
    StartFallAction(c, ctx, m_sets[1].channels, kStep);
    if (mode == 0) {
      EXPECT_EQ(c.m_action.nextAction, nullptr);
      EXPECT_EQ(c.m_groundPosition.y, 10.0f);
    } else {
      ASSERT_NE(c.m_action.nextAction, nullptr);
      EXPECT_EQ(c.m_action.nextAction->id, 22);
    }
  }
}

// In battle with a model set of its own: what the release request needs.
void PutInBattle(CCharacter* c) { c->m_stats.flags |= kCharaStatsInBattle; }

class FrameReleases : public ::test::WorldFrameFixture {};

// A character its model flags for release dismisses its figures in the
// neighbour pass (they ask for their own release) and both leave the pool
// instead of being stepped; the others stay.
TEST_F(FrameReleases, AFlaggedCharacterAndItsFiguresLeaveThePoolInTheNeighbourPass) {
  CCharacter* owner = m_characters[2];
  PutInBattle(owner);
  SCharacterSpawnParams params;
  CCharacter* figure = g_pUnitManager->SpawnLinkedCharacter(&params, owner);
  ASSERT_NE(figure, nullptr);
  CCharaModelSet figureSet;
  figure->m_bodyVisual.modelSet = &figureSet;
  PutInBattle(figure);
  figure->m_link.owner = owner;
  owner->m_linkedFigures[0][0] = figure;
  ::test::StepLogs()[figure];
  const u32 before = g_pUnitManager->GetActiveCount();
  ASSERT_EQ(before, kCharacters + 1);

  m_world->PreUpdate();  // nothing asked: everyone stays
  EXPECT_EQ(g_pUnitManager->GetActiveCount(), before);

  owner->RequestRelease(0);
  ASSERT_TRUE(owner->IsReleaseRequestedShown());
  m_world->PreUpdate();
  EXPECT_EQ(g_pUnitManager->GetActiveCount(), before - 2);
  EXPECT_EQ(owner->m_stateA & kCharaStateAActive, 0u);
  EXPECT_EQ(figure->m_stateA & kCharaStateAActive, 0u);
  EXPECT_EQ(owner->m_linkedFigures[0][0], nullptr);
  for (const CCharacter* c = g_pUnitManager->GetActiveHead(); c; c = c->m_poolNext) {
    EXPECT_NE(c, owner);
    EXPECT_NE(c, figure);
  }
  // Released, it is stepped no more.
  m_world->UpdateCharacters(kStep, kStep);
  EXPECT_TRUE(::test::StepLogs()[owner].steps.empty());
  EXPECT_EQ(::test::StepLogs()[m_characters[1]].steps, ::test::FullStepOrder());
}

// Without workers the pre-pass runs each character's whole carrier job at
// once: its visual state steps too (the afterimage's stop bit is taken).
TEST_F(FrameReleases, WithoutWorkersThePrePassStepsTheVisualStateToo) {
  CCharacter* c = m_characters[3];
  PutInBattle(c);
  ASSERT_NE(c->IsInPlay(), 0u);
  c->m_stateB |= kCharaStateBAfterimageStop;
  m_world->PreUpdate();
  EXPECT_EQ(c->m_stateB & kCharaStateBAfterimageStop, 0u);
}

// A queued release hides the character and drops its AI command at once;
// it leaves the pool at the next frame's start, after the step jobs.
TEST_F(FrameReleases, AQueuedReleaseLeavesThePoolWhenTheNextFrameBegins) {
  CCharacter* c = m_characters[4];
  c->m_stats.aiCommand = reinterpret_cast<CAiCommand*>(c);  // any command: never read
  const u32 before = g_pUnitManager->GetActiveCount();
  g_pUnitManager->QueueRelease(c, 0);
  EXPECT_EQ(c->m_stats.aiCommand, nullptr);
  EXPECT_EQ(g_pUnitManager->GetActiveCount(), before);
  EXPECT_EQ(g_pUnitManager->GetQueuedCount(), 1u);
  m_world->PreUpdate();
  EXPECT_EQ(g_pUnitManager->GetActiveCount(), before - 1);
  EXPECT_EQ(g_pUnitManager->GetQueuedCount(), 0u);
  EXPECT_EQ(c->m_stateA & kCharaStateAActive, 0u);
}

// A rigged character steps in the next pre-pass, after the behaviours of
// the characters before it in the list and before its own: each behaviour
// draws twice from the one shared generator, so the numbers a step draws
// (a swaying character's action start) follow the list's order.
class FrameDeferredSteps : public ::test::WorldFrameFixture {
 protected:
  void TearDown() override {
    for (CCharaModelSet& set : m_sets) set.ReleaseRig();
    if (m_block) orgl::ReleaseResourceRef(m_block);
    WorldFrameFixture::TearDown();
  }
  CRigParamResource* m_block = nullptr;
};

std::map<const CCharacter*, u32>& GeneratorSeen() {
  static std::map<const CCharacter*, u32> seen;
  return seen;
}
void RecordGenerator(CCharacter* c, const SCharaStepContext&) {
  GeneratorSeen()[c] = g_sharedRandomState.load();
}
void NoRig(JointPoseRecord*, void*, u64, f32*) {}

u32 AfterDraws(u32 state, u32 draws) {
  for (u32 i = 0; i < draws; ++i) state = state * 1103515245u + 12345u;
  return state;
}

TEST_F(FrameDeferredSteps, ARiggedCharacterStepsBetweenTheBehavioursBeforeAndAfterIt) {
  const std::vector<u8> bytes(kRigParamMinSize, 0);
  m_block = CRigParamResource::Create(bytes.data(), kRigParamMinSize, m_heap.Get());
  ASSERT_NE(m_block, nullptr);
  // The places in the active list of the rigged characters.
  std::vector<u32> rigged;
  u32 place = 0;
  for (CCharacter* c = g_pUnitManager->GetActiveHead(); c; c = c->m_poolNext, ++place) {
    if (place != 2 && place != 5) continue;
    ASSERT_EQ(c->GetModel()->SetRig(&NoRig, m_block), 1u);
    rigged.push_back(place);
  }
  ASSERT_EQ(rigged.size(), 2u);
  g_charaSteps[kCharaStepActions] = &RecordGenerator;
  GeneratorSeen().clear();
  m_world->PreUpdate();
  m_world->UpdateTimers(kStep, kStep);
  m_world->UpdateCharacters(kStep, kStep);  // the others step; the rigged ones wait
  EXPECT_EQ(GeneratorSeen().size(), kCharacters - rigged.size());
  GeneratorSeen().clear();
  constexpr u32 kSeed = 0x2468ace1u;
  const u32 saved = g_sharedRandomState.exchange(kSeed);
  m_world->PreUpdate();
  g_sharedRandomState = saved;
  place = 0;
  for (CCharacter* c = g_pUnitManager->GetActiveHead(); c; c = c->m_poolNext, ++place) {
    SCOPED_TRACE(place);
    const bool isRigged = std::find(rigged.begin(), rigged.end(), place) != rigged.end();
    ASSERT_EQ(GeneratorSeen().count(c), isRigged ? 1u : 0u);
    if (isRigged) {
      EXPECT_EQ(GeneratorSeen()[c], AfterDraws(kSeed, 2 * place));
    }
  }
}

}  // namespace
}  // namespace frame_context_test
