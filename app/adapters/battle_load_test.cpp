// The battle load host's connection of a running battle to the HUD: the
// battle event system of game modes 1-3 answers the HUD while it exists.
#include "app/adapters/battle_load.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "app/adapters/hud.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_load_host.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/data/text_bank.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/hud_services.h"
#include "game/render/action_camera.h"

namespace battle_load_adapter_test {
namespace {

TEST(BattleLoadHost, ConnectsTheEventSystemToTheHudWhileItExists) {
  IBattleLoadHost* host = adapters::BattleLoadHost();
  IHudBattle* const saved = g_HudServices.battle;
  g_HudServices.battle = nullptr;
  // With no event system the battle entry must stay null, so that the HUD does not get an object
  // with nothing behind it.
  host->ConnectBattle(nullptr);
  EXPECT_EQ(g_HudServices.battle, nullptr) << "no event system: nothing to read";

  CGameDataTestEnvironment env;
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {}));
  const std::vector<u8> file = ::test::BuildEventFixture({{}});
  const std::span<const u8> files[] = {file};
  ASSERT_TRUE(GetBattleEventSystem()->SetUp(files));
  host->ConnectBattle(nullptr);
  IHudBattle* battle = g_HudServices.battle;
  ASSERT_NE(battle, nullptr);
  EXPECT_TRUE(battle->HasEventSystem());
  EXPECT_FALSE(battle->IsPhaseActive()) << "no outcome yet";
  // Neither expected value is -5, so the 42 and 60 checked below must have been written by
  // GetFirstTimer.
  f32 timer = -5.0f, limit = -5.0f;
  ASSERT_NE(g_pBattleEventHudState, nullptr) << "the system makes its HUD state";
  // The timer is written straight into the event HUD state: 42 is the time and 60 the limit, and
  // both come back through the HUD's interface without a frame being run.
  g_pBattleEventHudState->Data().timers[0] = {42.0f, 60.0f, 1, 0, 0};
  ASSERT_TRUE(battle->GetFirstTimer(&timer, &limit));
  EXPECT_EQ(timer, 42.0f);
  EXPECT_EQ(limit, 60.0f);
  // The HUD's battle object answers from the event system, so it is taken out of the services
  // before the system is destroyed.
  host->DisconnectBattle();
  EXPECT_EQ(g_HudServices.battle, nullptr);
  CBattleEventSystem::Destroy();
  g_HudServices.battle = saved;
}

// The battle's text banks come from the game data's files and are given
// back at the teardown; a missing file fails the load.
TEST(BattleLoadHost, TheBattlesTextBanksAreReadSetUpAndGivenBack) {
  IBattleLoadHost* host = adapters::BattleLoadHost();
  CGameDataTestEnvironment env;
  // The heap's use is noted before the first load; finding the same number at the end shows that
  // the banks gave back all they took, even after the doubled release.
  const u64 used = env.mainHeap.GetUsedSize();
  EXPECT_FALSE(host->LoadTextBank(5)) << "no file yet";
  AddMinimalGameData(env.source);
  ASSERT_TRUE(host->LoadTextBank(5));
  ASSERT_TRUE(host->LoadTextBank(10));
  EXPECT_TRUE(g_BattleNoticeBank.IsBound());
  EXPECT_TRUE(g_WordTextBank.IsBound());
  // kTextBankCount is the first index past the list, so the last one that can be loaded is one
  // below it.
  EXPECT_FALSE(host->LoadTextBank(kTextBankCount)) << "past the list";
  host->UnloadTextBank(5);
  host->UnloadTextBank(10);
  host->UnloadTextBank(10);  // a second release changes nothing
  EXPECT_FALSE(g_BattleNoticeBank.IsBound());
  EXPECT_FALSE(g_WordTextBank.IsBound());
  EXPECT_EQ(env.mainHeap.GetUsedSize(), used);
}

TEST(BattleLoadHost, PutsTheHudsUnitsAndSpeakersInWhileTheBattleRunsAndTakesOnlyItsOwnOut) {
  IBattleLoadHost* host = adapters::BattleLoadHost();
  IHudUnits* const savedUnits = g_HudServices.units;
  IHudSpeakers* const savedSpeakers = g_HudServices.speakers;
  // The units and speakers do not wait for an event system: none is created in this test, and
  // ConnectBattle still puts both in.
  host->ConnectBattle(nullptr);
  EXPECT_NE(g_HudServices.units, nullptr);
  EXPECT_NE(g_HudServices.speakers, nullptr);
  host->DisconnectBattle();
  EXPECT_EQ(g_HudServices.units, nullptr);
  EXPECT_EQ(g_HudServices.speakers, nullptr);
  // Another owner's objects stay.
  IHudUnits* const other = reinterpret_cast<IHudUnits*>(&host);
  // The pointer is only a distinct address with no such object behind it. It may be compared but
  // not called through, so DisconnectBattle has to recognise its own objects by address alone.
  g_HudServices.units = other;
  host->DisconnectBattle();
  EXPECT_EQ(g_HudServices.units, other);
  g_HudServices.units = savedUnits;
  g_HudServices.speakers = savedSpeakers;
}

// The load makes both players' action cameras, which then run a cut-in on
// the battle's frame step; the view parts' release ends and frees them.
TEST(BattleLoadHost, MakesBothActionCamerasAndFreesThemWithTheViewParts) {
  IBattleLoadHost* host = adapters::BattleLoadHost();
  CBattleMain* const saved = g_pBattleMain;
  CBattleMain main;
  // The host finds the camera slots through this global. main is a local object, so the earlier
  // pointer has to be put back before the test ends.
  g_pBattleMain = &main;
  host->DetachViewParts();  // none yet
  ASSERT_TRUE(host->SetupActionCamera(0));
  ASSERT_TRUE(host->SetupActionCamera(1));
  CActionCamera* const first = main.m_actionCameras[0];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(main.m_actionCameras[1], nullptr);
  EXPECT_NE(first, main.m_actionCameras[1]);
  // A second set-up for the same player succeeds without making a new camera, which keeps the
  // pointer in first valid for the steps below.
  ASSERT_TRUE(host->SetupActionCamera(0));
  EXPECT_EQ(main.m_actionCameras[0], first) << "a camera the battle holds is kept";

  // The character is owned here and outlives the camera's use of it, since the cameras are freed
  // before the test ends.
  auto character = std::make_unique<CCharacter>();
  first->Start(character.get(), 0, 0, 0, 0);
  // Start only marks the cut-in as pending. The next UpdateActionCameras turns that into running,
  // and one step of 1/60 leaves time on it.
  EXPECT_NE(first->GetFlags() & CActionCamera::kStartPending, 0) << "the camera has its services";
  adapters::UpdateActionCameras(1.0f / 60.0f);
  EXPECT_NE(first->GetFlags() & CActionCamera::kRunning, 0);
  EXPECT_GT(first->GetTimeLeft(), 0.0f);

  // This frees the cameras and clears both slots, so first must not be used from here on; the
  // checks look at the slots instead.
  host->DetachViewParts();
  EXPECT_EQ(main.m_actionCameras[0], nullptr);
  EXPECT_EQ(main.m_actionCameras[1], nullptr);
  adapters::UpdateActionCameras(1.0f / 60.0f);  // nothing to step
  g_pBattleMain = saved;
}

}  // namespace
}  // namespace battle_load_adapter_test
