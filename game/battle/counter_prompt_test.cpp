/*
 * Drives the counter prompt through its life: a start, an opening that counts down, an input
 * window, then a success or a timeout, and after a success a follow time that blocks new prompts.
 * The fixture puts a player at the origin and an attacker 300 units along x. Tests start a prompt
 * with Start or RegisterHit, advance it with UpdateCounterPrompt and read the result from
 * Pieces(), the frame context flags and the two characters. m_host supplies attack classes, AI
 * flags and the level setting, and records what is drawn.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/battle/character_hits.h"
#include "game/battle/projectile.h"
#include "game/battle/set_pieces_test_support.h"

namespace counter_prompt_test {

using ::test::SetPieceFixture;

// SetUp leaves a state in which a prompt opens, so a refusal test has to spoil just one condition.
class CounterPromptTest : public SetPieceFixture {
 protected:
  void SetUp() override {
    SetPieceFixture::SetUp();
    m_player = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
    m_attacker = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
    m_player->m_kindFlags |= kCharaKindPlayer | kCharaKindControlled;
    m_player->m_stateC |= kCharaStateCNearGroundTest;
    m_player->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};  // toward the attacker
    // With this gauge the prompt opens; StartRefusals lowers value to 199 and expects a refusal.
    m_player->m_stats.gauge2 = {1000.0f, 200.0f};
    m_world->m_playerCharacters[0] = m_player;
    m_attacker->m_stats.rankClass = 0;
    m_source.owner = m_attacker;
  }

  void Start() { StartCounterPrompt(*m_world, m_player, &m_source); }
  // The bit is up during the opening alone. It is down both when a start was refused and once the
  // input window has begun.
  bool Opened() const { return (FrameFlags() & kFrameContextPromptOpening) != 0; }
  // Runs the opening out: the input window is open afterwards.
  void OpenWindow() {
    Start();
    ASSERT_TRUE(Opened());
    // The opening lasts 0.3, so one step of 0.2 leaves 0.1 and the second step ends it.
    UpdateCounterPrompt(*m_world, 0.2f);
    UpdateCounterPrompt(*m_world, 0.2f);
    ASSERT_NE(FrameFlags() & kFrameContextPromptInput, 0u);
  }

  CCharacter* m_player = nullptr;
  CCharacter* m_attacker = nullptr;
  // This member outlives the TearDown and SetUp pairs inside the loops; SetUp points its owner at
  // the newly spawned attacker each time.
  CProjectile m_source;
};

TEST_F(CounterPromptTest, StartRefusals) {
  struct Case {
    const char* name;
    // The lambdas capture this, not the characters, so they act on the pair that SetUp spawned
    // just before the call.
    std::function<void()> change;
  };
  // Each row spoils one condition. A promptTimer of 0 already counts as running, because the idle
  // value is -1.
  const Case cases[] = {
      {"two-player battle", [] { g_BattleGlobals.flags |= eBF_TWO_PLAYERS; }},
      {"prompt running", [this] { Pieces().promptTimer = 0.0f; }},
      {"follow time", [this] { Pieces().followTimer = 0.5f; }},
      {"not controlled", [this] { m_player->m_kindFlags &= ~kCharaKindControlled; }},
      {"keeps distance", [this] { m_player->m_stateC |= kCharaStateCAirborne; }},
      {"stats bit 56", [this] { m_player->m_stats.flags |= kCharaStatsLevelled; }},
      {"in the air", [this] { m_player->m_position.y = 500.0f; }},
      {"riding", [this] { m_player->m_carrier = m_attacker; }},
      {"second gauge short", [this] { m_player->m_stats.gauge2.value = 199.0f; }},
      {"no attacker", [this] { m_source.owner = nullptr; }},
      {"attacker rank 2", [this] { m_attacker->m_stats.rankClass = 2; }},
      {"facing away",
       [this] {
         m_player->m_facing = {-1.0f, 0.0f, 0.0f, 0.0f};
       }},
      {"same place", [this] { m_attacker->m_position = m_player->m_position; }},
      {"kind 6 without full first gauge",
       [this] {
         // Class 6 needs the first gauge full: 999 is refused here, while the next test opens the
         // same class with 1000.
         m_host.attackClasses[m_attacker] = 6;
         m_player->m_stats.gauge1.value = 999.0f;
       }},
      {"special attacker without full first gauge", [this] { m_host.aiFlags[m_attacker] = eACF_SPECIAL_ATTACKER; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The framework has already run SetUp once and will run TearDown after the last row, so
    // tearing down first keeps the calls paired.
    TearDown();
    SetUp();
    k.change();
    // Read after the change, since the running-prompt row sets the timer itself; a refused start
    // must leave either value alone.
    const f32 timer = Pieces().promptTimer;
    Start();
    EXPECT_FALSE(Opened());
    EXPECT_EQ(Pieces().promptTimer, timer);
    EXPECT_EQ(Pieces().promptAttacker, nullptr);
    EXPECT_EQ(m_player->m_stats.flags & kCharaStatsCounterPrompt, 0u);
  }
}

TEST_F(CounterPromptTest, ButtonAndCounterActionsByKind) {
  struct Case {
    u16 attackClass;
    u32 aiFlags;
    u16 spawnType;
    u32 button;  // the pad bit, which game mode 0's map gives its own game button
    u16 playerAction;
    u16 attackerAction;
  };
  // Classes 0 and 3 share one button and action, and class 6 shares another with special
  // attackers. For classes 10 and 11 the player's action stays 15, and the spawn type picks the
  // attacker's: type 2 gives 443, type 7 gives 440.
  const Case cases[] = {
      {0, 0, 0, 4, 195, 65},   {3, 0, 0, 4, 195, 65},
      {6, 0, 0, 8, 240, 65},   {0, eACF_SPECIAL_ATTACKER, 0, 8, 240, 65},
      {10, 0, 2, 2, 15, 443},  {11, 0, 7, 2, 15, 440},
      {10, 0, 11, 2, 15, 450}, {11, 0, 12, 2, 15, 450},
      {10, 0, 32, 2, 15, 452}, {10, 0, 40, 2, 15, 440},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "class " << k.attackClass << " spawn type " << k.spawnType);
    TearDown();
    SetUp();
    m_host.attackClasses[m_attacker] = k.attackClass;
    if (k.aiFlags) m_host.aiFlags[m_attacker] = k.aiFlags;
    m_attacker->m_spawnRecord.type = k.spawnType;
    // The class 6 and special attacker rows would not open without a full first gauge.
    m_player->m_stats.gauge1.value = 1000.0f;
    OpenWindow();
    // A wrong button does nothing.
    m_player->m_input.pressedA = ~k.button & 0xFu;
    // For button 4 the mask is 0xB, the other three of the low four bits pressed together, and the
    // prompt must survive that.
    UpdateCounterPrompt(*m_world, 0.01f);
    EXPECT_EQ(Pieces().promptAttacker, m_attacker);
    m_player->m_input.pressedA = 0;
    // The right button arrives through pressedB here and through pressedA in the follow time test,
    // so both words have to be read.
    m_player->m_input.pressedB = k.button;
    UpdateCounterPrompt(*m_world, 0.01f);
    EXPECT_EQ(Pieces().promptAttacker, nullptr);
    EXPECT_FLOAT_EQ(Pieces().followTimer, 0.99f);  // 1.0, less this update's step
    EXPECT_EQ(m_player->m_requestedActionId, k.playerAction);
    EXPECT_EQ(m_attacker->m_requestedActionId, k.attackerAction);
    EXPECT_NE(m_attacker->m_stateB & kCharaStateBRequest, 0u);
    // The player turns to the attacker where it stands.
    EXPECT_EQ(m_player->m_action.placementDirection.x, 1.0f);
    EXPECT_NE(m_player->m_stateB & kCharaStateBPlacementHold, 0u);
  }
}

TEST_F(CounterPromptTest, OpeningWindowTimeoutAndFollowTime) {
  m_host.levelSetting = 3;
  m_world->PrepareFrameContext(1.0f / 60.0f, 0.0f);  // the context takes the level
  EXPECT_EQ(m_world->m_frameContext.slowLevel, 3);
  Start();
  EXPECT_TRUE(Opened());
  EXPECT_NE(m_player->m_stats.flags & kCharaStatsCounterPrompt, 0u);
  EXPECT_EQ(Pieces().promptTimer, kPromptOpening);
  EXPECT_EQ(Pieces().promptSource, &m_source);

  UpdateCounterPrompt(*m_world, 0.2f);
  EXPECT_TRUE(Opened());
  UpdateCounterPrompt(*m_world, 0.2f);  // the opening ends
  EXPECT_FALSE(Opened());
  EXPECT_NE(FrameFlags() & kFrameContextPromptInput, 0u);
  EXPECT_EQ(m_player->m_stats.flags & kCharaStatsCounterPrompt, 0u);
  // The second step overshot the opening by 0.1, yet the window starts at its full length: the
  // excess is not carried over.
  EXPECT_EQ(Pieces().promptTimer, 0.25f);  // level 3's window

  // The steps inside the window are sums of powers of two, so 0.25 - 0.125 - 0.09375 leaves
  // exactly 0.03125 and the prompt is still running at the next checks.
  UpdateCounterPrompt(*m_world, 0.125f);  // 0.125 into the window
  EXPECT_EQ(Pieces().promptSource, &m_source);
  UpdateCounterPrompt(*m_world, 0.09375f);  // 0.21875 in: past 0.2
  // The source pointer is dropped before the window ends, while the attacker is kept to the end of
  // the prompt.
  EXPECT_EQ(Pieces().promptSource, nullptr);
  EXPECT_EQ(Pieces().promptAttacker, m_attacker);

  UpdateCounterPrompt(*m_world, 0.125f);  // timed out
  EXPECT_EQ(FrameFlags() & kFrameContextPromptInput, 0u);
  EXPECT_EQ(Pieces().promptTimer, -1.0f);
  EXPECT_EQ(Pieces().promptAttacker, nullptr);
  // A timeout leaves the follow time idle, where a success sets it to 1.0.
  EXPECT_EQ(Pieces().followTimer, -1.0f);
  EXPECT_EQ(m_player->m_stateB & kCharaStateBRequest, 0u);
}

TEST_F(CounterPromptTest, NoNewPromptForASecondAfterASuccess) {
  OpenWindow();
  m_player->m_input.pressedA = 4;
  UpdateCounterPrompt(*m_world, 0.01f);
  ASSERT_FLOAT_EQ(Pieces().followTimer, 0.99f);
  m_player->m_input.pressedA = 0;
  // Leaves 0.49 of the follow time, which is why the Start below is refused although no prompt is
  // running.
  UpdateCounterPrompt(*m_world, 0.5f);  // the prompt is gone
  EXPECT_EQ(Pieces().promptTimer, -1.0f);
  Start();
  EXPECT_FALSE(Opened());
  UpdateCounterPrompt(*m_world, 0.5f);
  // The steps since the success add up to 1.02, more than the 1.0 it began with, so the timer must
  // be back at its idle value.
  UpdateCounterPrompt(*m_world, 0.01f);
  EXPECT_EQ(Pieces().followTimer, -1.0f);
  Start();
  EXPECT_TRUE(Opened());
}

TEST_F(CounterPromptTest, WindowsByLevelSetting) {
  EXPECT_EQ(GetCounterPromptWindow(0), 0.5f);
  EXPECT_EQ(GetCounterPromptWindow(1), 0.5f);
  EXPECT_EQ(GetCounterPromptWindow(2), 0.4f);
  EXPECT_EQ(GetCounterPromptWindow(3), 0.25f);
  // Settings above 3 keep the shortest window.
  EXPECT_EQ(GetCounterPromptWindow(9), 0.25f);
}

TEST_F(CounterPromptTest, TheFrameContextRunsThePromptFirst) {
  Start();
  // The prompt runs on the second argument: 0.3 less 0.2 leaves 0.1, whereas 1/60 would leave
  // about 0.283.
  m_world->UpdateCharacters(1.0f / 60.0f, 0.2f);
  EXPECT_FLOAT_EQ(Pieces().promptTimer, 0.1f);
  m_world->UpdateCharacters(1.0f / 60.0f, 0.2f);
  // The prompt's bits outlive the world's own rewrite of the context.
  EXPECT_NE(FrameFlags() & kFrameContextPromptInput, 0u);
}

TEST_F(CounterPromptTest, DrawPlacesRingAndShrinkingButton) {
  m_attacker->m_position = {0.5f, 0.5f, 0.0f, 1.0f};
  m_attacker->m_height = 5.0f;  // the anchor is the body position itself
  Start();
  ASSERT_TRUE(Opened());
  DrawCounterPrompt(*m_world, orgl::kIdentityMatrix);
  ASSERT_EQ(m_host.draws.size(), 2u);
  const auto& ring = m_host.draws[0];
  EXPECT_EQ(ring.sheet, kPromptHudSheet);
  EXPECT_EQ(ring.number, 28u);
  EXPECT_TRUE(ring.additive);
  // The ring is 72 across and centred on (1440, 294); the button below shares that centre.
  EXPECT_FLOAT_EQ(ring.x0, 1440.0f - 36.0f);
  EXPECT_FLOAT_EQ(ring.y0, 294.0f - 36.0f);
  EXPECT_FLOAT_EQ(ring.x1, 1440.0f + 36.0f);
  EXPECT_FLOAT_EQ(ring.y1, 294.0f + 36.0f);
  const auto& button = m_host.draws[1];
  EXPECT_EQ(button.sheet, kPromptCommonSheet);
  EXPECT_EQ(button.number, 187u);
  EXPECT_TRUE(button.natural);
  EXPECT_FLOAT_EQ(button.x0, 1440.0f - 96.0f);  // twice the size at the start of the opening
  EXPECT_FLOAT_EQ(button.y0, 294.0f - 96.0f);

  // The host gathers draws across calls, so the list is emptied to count the next call alone.
  m_host.draws.clear();
  UpdateCounterPrompt(*m_world, 0.15f);  // halfway: 1.5 x 96; blink phase 1
  DrawCounterPrompt(*m_world, orgl::kIdentityMatrix);
  ASSERT_EQ(m_host.draws.size(), 2u);
  EXPECT_EQ(m_host.draws[1].number, 188u);
  // At 1.5 times its size the button is 144 wide, which puts its left edge 72 from the centre.
  EXPECT_NEAR(m_host.draws[1].x0, 1440.0f - 72.0f, 1.0f);

  m_host.draws.clear();
  // Half of the opening is still left on the timer, so the empty list shows that drawing goes by
  // the flags.
  m_world->m_frameContext.flags &= ~(kFrameContextPromptOpening | kFrameContextPromptInput);
  DrawCounterPrompt(*m_world, orgl::kIdentityMatrix);
  EXPECT_TRUE(m_host.draws.empty());
}

TEST_F(CounterPromptTest, LockOnIndicatorOrPrompt) {
  CCharacter* target = Spawn({100.0f, 0.0f, 0.0f, 1.0f});
  m_player->m_lockOnTarget = target;
  Start();
  UpdateLockOnIndicator(*m_world, &orgl::kIdentityMatrix, m_player, 1);
  EXPECT_EQ(m_host.lockOnTarget, target);
  EXPECT_EQ(m_host.lockOnView, 1u);
  EXPECT_TRUE(m_host.draws.empty());  // a lock-on target hides the prompt

  // The player still points at this target; its defeat alone makes the indicator pass null.
  target->m_stateA |= kCharaStateADefeated;
  UpdateLockOnIndicator(*m_world, &orgl::kIdentityMatrix, m_player, 0);
  EXPECT_EQ(m_host.lockOnTarget, nullptr);

  m_player->m_lockOnTarget = nullptr;
  UpdateLockOnIndicator(*m_world, &orgl::kIdentityMatrix, m_player, 0);
  EXPECT_EQ(m_host.lockOnTarget, nullptr);
  // The list was not cleared in this test, so this counts all three calls: one ring and one
  // button.
  EXPECT_EQ(m_host.draws.size(), 2u);

  UpdateLockOnIndicator(*m_world, nullptr, m_player, 0);  // no view: no target either
  // The host is called every time, also when there is no target to show.
  EXPECT_EQ(m_host.lockOnCalls, 4u);
}

// A named enemy's attack instance that touches the player opens the prompt
// instead of hitting; the instance asks once, and a second touch in the same
// frame neither restarts the prompt nor hits. A player facing away is hit
// and the instance may still prompt later.
TEST_F(CounterPromptTest, RegistrationOpensThePromptOncePerInstance) {
  AttackData timing;
  // Set before CounterPromptWord is read, and again after the later SetUp, which spawns a new
  // attacker.
  m_attacker->m_stats.flags |= kCharaStatsInBattle;
  auto instance = [&](CProjectile* p) {
    p->owner = p->volumeOwner = m_attacker;
    p->hitTiming = &timing;
    p->counterPrompt = CounterPromptWord(*m_attacker);
  };
  CProjectile first, second;
  instance(&first);
  instance(&second);
  ASSERT_EQ(first.counterPrompt, 1u);
  // A return of 0 means that no hit was registered; the touch was spent on the prompt.
  EXPECT_EQ(RegisterHit(m_player, &first, 0), 0u);
  EXPECT_TRUE(Opened());
  EXPECT_EQ(Pieces().promptSource, &first);
  EXPECT_EQ(first.counterPrompt, 0u);
  const f32 timer = Pieces().promptTimer;
  EXPECT_EQ(RegisterHit(m_player, &second, 0), 0u);
  EXPECT_EQ(Pieces().promptSource, &first);
  EXPECT_EQ(Pieces().promptTimer, timer);
  EXPECT_EQ(m_player->m_hits.receivedHitCount, 0);

  TearDown();
  SetUp();
  m_attacker->m_stats.flags |= kCharaStatsInBattle;
  m_player->m_facing = {-1.0f, 0.0f, 0.0f, 0.0f};
  CProjectile away;
  instance(&away);
  EXPECT_EQ(RegisterHit(m_player, &away, 0), 1u);
  EXPECT_FALSE(Opened());
  EXPECT_EQ(away.counterPrompt, 1u);
  // A player's own attacks never prompt.
  EXPECT_EQ(CounterPromptWord(*m_player), 0u);
}

}  // namespace counter_prompt_test
