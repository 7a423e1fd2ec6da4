// The draw step's lock-on indicators: each player view hands its player's
// lock-on target to the set-piece host once, through the player's camera.
#include <gtest/gtest.h>

#include <memory>

#include "game/session/adapters/battle_views.h"
#include "game/battle/battle_services.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/player/camera_test_support.h"
#include "game/battle/player/player_data.h"
#include "game/battle/set_pieces_test_support.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"

namespace {

// Builds a one-player battle on view 0 in which m_player is locked on to m_target. SetUp does not
// assign g_pPlayerDataManager, so a test can run the update first without a camera and then with
// one.
class LockOnIndicatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedBattle = g_CampaignServices.battle;
    g_CampaignServices.battle = &m_host;
    m_savedHost = g_BattleWorldServices.setPieces;
    g_BattleWorldServices.setPieces = &m_setPieces;
    for (CCharacter* c : {&m_player, &m_target}) c->m_stats.flags |= kCharaStatsInBattle;
    m_target.m_position = {600.0f, 0.0f, 0.0f, 1.0f};
    m_player.m_lockOnTarget = &m_target;
    const i32 one = 1;
    ASSERT_EQ(m_data.Init(&one), 1u);
    m_data.InitCameras(0, &m_player, 1.7777778f, 0, &m_stage);
    m_data.AttachCharacter(0, &m_player, 1);
    m_world = std::make_unique<CBattleWorld>();
    m_world->m_viewIndex[0] = 0;
    m_world->m_playerCharacters[0] = &m_player;
    g_pBattleWorld = m_world.get();
  }
  void TearDown() override {
    // The globals point into this fixture, so they are cleared here, before its members are
    // destroyed.
    g_pBattleWorld = nullptr;
    g_pPlayerDataManager = nullptr;
    g_BattleWorldServices.setPieces = m_savedHost;
    g_CampaignServices.battle = m_savedBattle;
  }

  // The hosts found at SetUp, put back by TearDown so that later tests in the same process do not
  // reach this fixture's fakes.
  IBattleHost* m_savedBattle = nullptr;
  IBattleSetPieceHost* m_savedHost = nullptr;
  CFakeBattleHost m_host;
  ::test::CRecordingSetPieceHost m_setPieces;
  ::test::FakeStage m_stage;
  CCharacter m_player;
  CCharacter m_target;
  CPlayerDataManager m_data;
  // Declared last and so destroyed first, while the characters it points to still exist.
  std::unique_ptr<CBattleWorld> m_world;
};

TEST_F(LockOnIndicatorsTest, EachViewShowsItsPlayersLockOnTargetOnce) {
  // Without the player's camera nothing is seen: the indicator is cleared.
  adapters::UpdateLockOnIndicators();
  // The count proves that the host is still called, with a null target, rather than skipped.
  EXPECT_EQ(m_setPieces.lockOnCalls, 1u);
  EXPECT_EQ(m_setPieces.lockOnTarget, nullptr);

  g_pPlayerDataManager = &m_data;
  adapters::UpdateLockOnIndicators();
  EXPECT_EQ(m_setPieces.lockOnCalls, 2u);
  EXPECT_EQ(m_setPieces.lockOnTarget, &m_target);
  EXPECT_EQ(m_setPieces.lockOnView, 0u);

  // Two players on one view: the view's first player only.
  m_world->m_viewIndex[1] = 0;
  // The second player is m_target, which the fixture gives no lock-on target. The count going from
  // 2 to 3, not 4, shows one call for the shared view, and the unchanged target shows that it came
  // from player 0.
  m_world->m_playerCharacters[1] = &m_target;
  adapters::UpdateLockOnIndicators();
  EXPECT_EQ(m_setPieces.lockOnCalls, 3u);
  EXPECT_EQ(m_setPieces.lockOnTarget, &m_target);

  // Outside a battle nothing is asked.
  g_pBattleWorld = nullptr;
  adapters::UpdateLockOnIndicators();
  EXPECT_EQ(m_setPieces.lockOnCalls, 3u);
}

}  // namespace
