#include "game/ai/ai_system.h"

#include "engine/core/system.h"
#include "engine/core/utility.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_test_support.h"
#include "platform/time.h"

namespace {

TEST(AiSystemCreate, EveryFailedPartUndoesWhatWasMade) {
  CTestHeap heap;
  u32 needed = 0;
  for (u32 allowed = 0;; ++allowed) {
    heap.FailAfter(allowed);
    CAiSystem* root = CreateAiSystem(&heap);
    heap.SetFailAllocations(false);
    if (root) {
      needed = allowed;
      EXPECT_TRUE(root->officers && root->troops && root->activation);
      EXPECT_EQ(root->activation->capacity, kAiActivationCapacity);
      DestroyAiSystem(&heap, root);
      break;
    }
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << "after " << allowed << " allocations";
    ASSERT_LT(allowed, 16u);
  }
  EXPECT_GT(needed, 3u);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  DestroyAiSystem(&heap, nullptr);
}

class AiSystem : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    // The officers' time budget runs on a clock that stands still unless a test moves it.
    plat::test::UseManualClock(true);
    block.resize(1 << 20);
    system = orgl::CDX11System::Create(block.data(), block.size(), nullptr);
    ASSERT_NE(system, nullptr);
    root = CreateAiSystem(&env.mainHeap);
    ASSERT_NE(root, nullptr);
    // Player 1's force leads from the origin.
    hero = Officer(0, 0);
    heroTroop = Troop(0, hero, 0, eTF_PLAYER1);
    lead = Spawn(heroTroop, 0);
    lead->character->m_groundPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    CForce& force = g_pForceTable->forces[0];
    force.flags = kForceFlagActive;
    force.leaderCommand = lead;
    force.leaderTroop = heroTroop;
    g_pForceTable->playerForces[0] = &force;
    g_BattleGlobals.playerCount = 1;
    g_BattleGlobals.forceOfPlayer[0] = 0;
  }
  void TearDown() override {
    DestroyAiSystem(&env.mainHeap, root);
    if (system) orgl::ReleaseResourceRef(system);
    plat::test::UseManualClock(false);
    AiTest::TearDown();
  }
  // A troop of its own officer on side 1, dormant at (x, 0) or spawned there.
  CTroop* EnemyAt(u32 index, f32 x, bool spawned, u32 person = 600) {
    CTroop* t = Troop(index, Officer(index, 1), 4, 0, person);
    if (!spawned) {
      t->flags &= ~eTF_SPAWNED;
      t->storedX = x;
    } else {
      CAiCommand* c = Spawn(t, 0);
      c->character->m_groundPosition = {x, 0.0f, 0.0f, 1.0f};
    }
    AddToActiveList(g_pTroopTable, t);
    return t;
  }

  std::vector<u8> block;
  orgl::CDX11System* system = nullptr;
  CAiSystem* root = nullptr;
  COfficer* hero = nullptr;
  CTroop* heroTroop = nullptr;
  CAiCommand* lead = nullptr;
};

TEST_F(AiSystem, RadiusFollowsTheGameModeAndTheNarrowCell) {
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(g_AiActivityRadiusSq, kAiRadiusSqFar);
  heroTroop->flags |= u64{1} << 29;
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(g_AiActivityRadiusSq, kAiRadiusSqNear);
  heroTroop->flags &= ~(u64{1} << 29);
  g_BattleGlobals.gameMode = 0;
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(g_AiActivityRadiusSq, kAiRadiusSqNear);
}

TEST_F(AiSystem, HoldAndBusyHudStopTheWholePass) {
  EnemyAt(1, 1000.0f, false);
  g_AiActivityRadiusSq = 1.0f;
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    g_BattleGlobals.flags = variant == 0 ? u64{eBF_AI_HOLD} : u64{0};
    ai.hudBusy = variant == 1;
    UpdateAiSystem(root, 0.5f);
    EXPECT_EQ(g_AiActivityRadiusSq, 1.0f) << "the radius is not updated";
    EXPECT_TRUE(ai.spawned.empty());
    EXPECT_EQ(hero->timeInBattle, 0.0f);
  }
}

TEST_F(AiSystem, ActivationSpawnsNearAndDespawnsFar) {
  CTroop* near = EnemyAt(1, 1000.0f, false);
  CTroop* between = EnemyAt(2, 7400.0f, false);  // beyond 0.96 of the radius, inside it
  CTroop* farSpawned = EnemyAt(3, 8000.0f, true);
  CTroop* nearSpawned = EnemyAt(4, 2000.0f, true);
  UpdateAiSystem(root, 0.016f);
  EXPECT_EQ(ai.spawned, std::vector<CTroop*>{near});
  EXPECT_EQ(ai.despawned, std::vector<CTroop*>{farSpawned}) << "beyond the radius, with budget to spare";
  EXPECT_EQ(between->playerDistance, 7400.0f * 7400.0f);
  EXPECT_EQ(nearSpawned->playerDistance, 2000.0f * 2000.0f);
  EXPECT_EQ(root->activation->count, 2u);
  EXPECT_EQ(root->activation->entries[0].pointer, near) << "nearest first";
  EXPECT_EQ(root->activation->entries[1].pointer, nearSpawned);
}

TEST_F(AiSystem, SixthNamedTroopClosesTheBudget) {
  std::vector<CTroop*> troops;
  for (u32 i = 1; i <= 7; ++i) troops.push_back(EnemyAt(i, 100.0f * static_cast<f32>(i), false, 10 + i));
  CTroop* plain = EnemyAt(8, 900.0f, false);
  CTroop* spawnedLater = EnemyAt(9, 950.0f, true);
  UpdateAiSystem(root, 0.016f);
  const std::vector<CTroop*> firstFive(troops.begin(), troops.begin() + 5);
  EXPECT_EQ(ai.spawned, firstFive);
  EXPECT_EQ(ai.despawned, std::vector<CTroop*>{spawnedLater});
  (void)plain;
}

TEST_F(AiSystem, TroopDecisionsAlternateBetweenPriorityAndGeneral) {
  static std::vector<CTroop*> thought;
  thought.clear();
  g_AiServices.thinkTroop = [](CTroop* t) { thought.push_back(t); };
  CTroop* t = EnemyAt(1, 1000.0f, false);
  g_pTroopTable->m_createdCount = 2;
  g_BattleGlobals.elapsedFrames = 77;
  CAiTroopScheduler* s = root->troops;
  ASSERT_EQ(s->priorityTurn, 1u);
  UpdateTroopScheduler(s);
  EXPECT_TRUE(thought.empty()) << "no priority troop qualifies";
  EXPECT_EQ(s->priorityTurn, 0u);
  UpdateTroopScheduler(s);
  EXPECT_EQ(thought, std::vector<CTroop*>{t});
  EXPECT_EQ(t->decisionStamp, 77u);
  EXPECT_EQ(t->moveStamp, 77u);
  EXPECT_EQ(s->troop, t);
  EXPECT_EQ(s->officer, t->officer);
  EXPECT_EQ(s->priorityTurn, 1u);
}

TEST_F(AiSystem, OfficerSchedulerWithoutOfficersKeepsItsCursor) {
  g_pOfficerTable->SetCount(0);
  root->officers->cursor = 9;
  UpdateOfficerScheduler(root->officers);
  EXPECT_EQ(root->officers->cursor, 9u);
  EXPECT_EQ(root->officers->frameCounter, 0u);
}

TEST_F(AiSystem, OfficerDecisionsStopWhenTheBudgetIsSpent) {
  // Officers going somewhere without a destination fall back to holding
  // (move mode 0) when they are decided.
  for (u32 i = 1; i < 4; ++i) Officer(i, 1);
  for (u32 i = 0; i < 4; ++i) g_pOfficerTable->Get(i)->moveMode = 1;
  g_pOfficerTable->Get(2)->state |= eOS_WITHDRAWN;  // not decided
  UpdateOfficerScheduler(root->officers);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_pOfficerTable->Get(i)->moveMode, i == 2 ? 1u : 0u) << i;
  EXPECT_EQ(root->officers->cursor, 0u) << "a still clock leaves the budget unspent";

  // A decision that looks at the stage map takes the rest of the budget.
  for (u32 i = 0; i < 4; ++i) g_pOfficerTable->Get(i)->moveMode = 1;
  COfficer* spender = g_pOfficerTable->Get(1);
  spender->moveMode = 0;
  SetOfficerTarget(spender, hero, false);
  g_AiServices.isCellClosedForSide = [](u32, u32, u32) {
    plat::test::AdvanceClock(1000);
    return false;
  };
  root->officers->cursor = 1;
  UpdateOfficerScheduler(root->officers);
  EXPECT_EQ(spender->target, hero);
  EXPECT_EQ(g_pOfficerTable->Get(3)->moveMode, 1u) << "left for a later frame";
  EXPECT_EQ(root->officers->cursor, 2u) << "the next frame goes on where this one stopped";
  EXPECT_EQ(root->officers->frameCounter, 2u);
}

TEST_F(AiSystem, OfficerCycleCounterClearsWhenTheCursorComesRound) {
  CAiOfficerScheduler* s = root->officers;
  s->frameCounter = kAiCycleFrames - 1;
  UpdateOfficerScheduler(s);
  EXPECT_EQ(s->cycleAnchor, 0) << "the cursor is noted at 120 frames";
  UpdateOfficerScheduler(s);
  EXPECT_EQ(s->cycleAnchor, -1);
  EXPECT_EQ(s->frameCounter, 0u);
}

TEST_F(AiSystem, EventHoldStopsTheSchedulers) {
  g_AiServices.isEventSystemHeld = [] { return true; };
  root->officers->cursor = 1;
  UpdateOfficerScheduler(root->officers);
  UpdateTroopScheduler(root->troops);
  EXPECT_EQ(root->officers->cursor, 1u);
  EXPECT_EQ(root->troops->priorityTurn, 1u);
}

TEST_F(AiSystem, StepAdvancesOfficerTimers) {
  COfficer* absent = Officer(1, 1);
  absent->state |= eOS_PLAYER2;
  hero->alertCoolDown = 1.0f;
  StepAiSystem(root, 0.25f);
  EXPECT_EQ(hero->timeInBattle, 0.25f);
  EXPECT_EQ(hero->alertCoolDown, 0.75f);
  EXPECT_EQ(absent->timeInBattle, 0.0f);
}

TEST_F(AiSystem, BootManagersMakeAResetTable) {
  DestroyAiCommandTable(&env.mainHeap, g_pAiCommandTable);
  g_pAiCommandTable = nullptr;
  g_BattleGlobals.flags = eBF_SPLIT_VIEW;
  ASSERT_TRUE(CreateAiManagers(&env.mainHeap));
  EXPECT_EQ(g_pAiCommandTable->budget, kAiBudgetSplitView);
  DestroyAiManagers(&env.mainHeap);
  EXPECT_EQ(g_pAiCommandTable, nullptr);
}

}  // namespace

namespace {

TEST_F(AiSystem, FrameThinksAndUpdatesThroughTheStateSet) {
  ASSERT_NE(root->stateSet, nullptr);
  CTroop* t = EnemyAt(5, 100.0f, true);
  CAiCommand* c = nullptr;
  for (CAiCommand& k : g_pAiCommandTable->commands)
    if (k.inUse && k.troop == t) c = &k;
  ASSERT_NE(c, nullptr);
  t->firstCommand = c;
  c->stateId = 24;  // a stationary attacker attacks the first time it is thought
  c->flags |= eACF_PRIORITY;
  c->character->m_stateA |= (u64{1} << 62) | (u64{1} << 63);
  root->stateSet->SelectState(c);
  UpdateAiSystem(root, 1.0f / 60.0f);
  EXPECT_EQ(c->input.latched, kAiInputAttack);
  EXPECT_FLOAT_EQ(c->work.elapsed, 1.0f / 60.0f) << "the spawned troop's commands are updated";
}

}  // namespace
