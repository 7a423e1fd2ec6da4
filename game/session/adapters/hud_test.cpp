// The battle HUD's adapters: the set pieces' lock-on indicator reaches the
// unit labels as the character's AI command, and the item queue reads as the
// player panel's pouch.
#include "game/session/adapters/hud.h"
#include "game/session/battle_session.h"
#include "game/session/states/field_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/ai/ai_command.h"
#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_hits.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/data/item_data.h"
#include "game/data/item_rules.h"
#include "game/data/mode_records.h"
#include "game/data/text_bank.h"
#include "game/data/progress_data.h"
#include "game/data/campaign_data.h"
#include "game/data/suspend_data.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/set_pieces.h"
#include "game/hud/battle_hud.h"
#include "game/ui/parts/parts_test_support.h"
#include "tools/fixtures/game_data.h"
#include "game/battle/state/troop_record.h"
#include "game/render/action_camera.h"
#include "game/render/action_camera_test_support.h"
#include "game/battle/unit_manager.h"
#include "game/battle/character_state_bits.h"
#include "game/hud/hud_player_panel.h"

namespace hud_adapter_test {
namespace {

TEST(HudSetPieceCameras, TheSetPiecesReadTheCommandTheRunningAttackAndTheLevelSetting) {
  adapters::CHudSetPieceCameras host;
  auto c = std::make_unique<CCharacter>();
  EXPECT_FALSE(host.HasAiCommand(*c));
  EXPECT_EQ(host.GetAiCommandFlags(*c), 0u);
  EXPECT_EQ(host.GetAttackClass(*c), 0u);
  CAiCommand command;
  command.flags = (u64{1} << 30) | (u64{1} << 40);
  c->m_stats.aiCommand = &command;
  ActionRecord attack{};
  attack.attackClass = 6;
  c->m_action.actionSlots[0].record = &attack;
  EXPECT_TRUE(host.HasAiCommand(*c));
  EXPECT_EQ(host.GetAiCommandFlags(*c), 1u << 30);
  EXPECT_EQ(host.GetAttackClass(*c), 6u);
  const u32 saved = g_BattleGlobals.difficulty;
  g_BattleGlobals.difficulty = 2;
  EXPECT_EQ(host.GetLevelSetting(), 2u);
  g_BattleGlobals.difficulty = saved;
  EXPECT_FALSE(host.IsFieldEventBusy()) << "no field event manager";
  c->m_stats.aiCommand = nullptr;
  c->m_action.actionSlots[0].record = nullptr;
}

TEST(HudSetPieceCameras, TheLockOnIndicatorMarksTheCharactersCommandWhileTheHudExists) {
  auto table = std::make_unique<CAiCommandTable>();
  int a = 0, b = 0;
  CCharacter* chara = reinterpret_cast<CCharacter*>(&a);
  CCharacter* stranger = reinterpret_cast<CCharacter*>(&b);
  table->commands[5].character = chara;
  CAiCommandTable* const savedTable = g_pAiCommandTable;
  CBattleMain* const savedMain = g_pBattleMain;
  g_pAiCommandTable = table.get();
  CBattleMain main;
  CHudUnitLabels labels;
  adapters::CHudSetPieceCameras cameras;
  g_pBattleMain = &main;
  // No HUD yet: nothing to mark.
  cameras.SetLockOnIndicatorTarget(chara, 1);
  EXPECT_EQ(labels.lockOnTarget[1], nullptr);
  {
    CBattleHud hud;
    hud.unitLabels = &labels;
    main.m_battleHud = &hud;
    cameras.SetLockOnIndicatorTarget(chara, 1);
    EXPECT_EQ(labels.lockOnTarget[1], &table->commands[5]);
    EXPECT_EQ(labels.lockOnTarget[0], nullptr);
    // A character without a command, or none, clears the marker.
    cameras.SetLockOnIndicatorTarget(stranger, 1);
    EXPECT_EQ(labels.lockOnTarget[1], nullptr);
    cameras.SetLockOnIndicatorTarget(chara, 0);
    cameras.SetLockOnIndicatorTarget(nullptr, 0);
    EXPECT_EQ(labels.lockOnTarget[0], nullptr);
    hud.unitLabels = nullptr;
    main.m_battleHud = nullptr;
  }
  g_pBattleMain = savedMain;
  g_pAiCommandTable = savedTable;
}

// The action cameras are the battle main object's; idle ones are not
// running, and the duel's lock marks the officer of the character's group.
TEST(HudSetPieceCameras, ActionCamerasAndTheDuelsOfficerHold) {
  adapters::CHudSetPieceCameras host;
  CBattleMain* const saved = g_pBattleMain;
  g_pBattleMain = nullptr;
  EXPECT_FALSE(host.IsActionCameraRunning(0));
  EXPECT_EQ(host.GetActionCameraState(1), 0u);
  auto c = std::make_unique<CCharacter>();
  host.StartActionCamera(0, c.get(), 0, 0);  // no battle: nothing
  host.ResetActionCamera(0);

  CBattleMain main;
  CActionCamera cameras[2];
  main.m_actionCameras[0] = &cameras[0];
  main.m_actionCameras[1] = &cameras[1];
  g_pBattleMain = &main;
  for (u32 i : {0u, 1u, 2u}) {
    EXPECT_FALSE(host.IsActionCameraRunning(i)) << i;
    EXPECT_EQ(host.GetActionCameraState(i), 0u) << i;
  }
  host.StartShotCamera(5, c.get(), 1, 0, 0);  // no such camera
  host.StartShotCamera(0, c.get(), 1, 0, 7);  // no such mode

  EXPECT_EQ(host.GetPlayableCharacterIndex(*c), -1);
  host.HoldOfficer(*c);  // no command: nothing
  COfficer officer;
  CTroop troop;
  troop.officer = &officer;
  CAiCommand command;
  command.troop = &troop;
  c->m_stats.aiCommand = &command;
  c->m_stats.forceIndex = 2;
  EXPECT_EQ(host.GetPlayableCharacterIndex(*c), 2);
  host.HoldOfficer(*c);
  EXPECT_NE(officer.state & eOS_VICTOR_MARK, 0u);
  c->m_stats.aiCommand = nullptr;
  g_pBattleMain = saved;
  // No UI group holds the prompt's sheets: nothing drawn.
  EXPECT_FALSE(host.DrawSprite(kPromptHudSheet, 0, 0.0f, 0.0f, 10.0f, 10.0f, true));
  EXPECT_FALSE(host.DrawSpriteNatural(kPromptCommonSheet, 185, 0.0f, 0.0f));
}

// The cut-in's screen side does nothing here: a started camera runs its
// timings only.
using SQuietCutIn = CNullActionCameraServices;

class HudCallCutIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(units.Init(16));
    saved = {g_pUnitManager, g_pForceTable, g_pBattleMain, g_BattleGlobals.displayFlags};
    g_pUnitManager = &units;
    forces.playerForces[0] = &forces.forces[0];
    forces.forces[0].character = &leader;
    g_pForceTable = &forces;
    g_pBattleMain = &main;
    g_BattleGlobals.displayFlags = 0;
    for (u32 i = 0; i < 2; ++i) {
      ASSERT_TRUE(cameras[i].Init(i, &cutIns, cameraHeap.Get()));
      main.m_actionCameras[i] = &cameras[i];
    }
  }
  void TearDown() override {
    g_pBattleMain = nullptr;
    adapters::FinishCallCutIn();  // the adapter forgets a cut-in whose battle went
    g_pUnitManager = saved.units;
    g_pForceTable = saved.forces;
    g_pBattleMain = saved.main;
    g_BattleGlobals.displayFlags = saved.displayFlags;
  }
  bool Runs(u32 i) const { return (cameras[i].GetFlags() & (CActionCamera::kRunning | CActionCamera::kStartPending)) != 0; }
  struct {
    CUnitManager* units;
    CForceTable* forces;
    CBattleMain* main;
    u32 displayFlags;
  } saved{};
  CUnitManager units;
  CForceTable forces;
  CCharacter leader;
  CBattleMain main;
  SQuietCutIn cutIns;
  CCutInTestHeap cameraHeap;  // outlives the cameras
  CActionCamera cameras[2];
};

// The call's cut-in holds the call notice through bit 27 exactly as long as
// player 0's camera shows the leader's copy, then lets it go.
TEST_F(HudCallCutIn, TheCallCutInHoldsTheNoticeUntilPlayer0sCameraEnds) {
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.support, nullptr);
  cameras[1].Start(&leader, 0, 1, 0, 0);
  ASSERT_TRUE(Runs(1));
  h.support->StartCallCutIn();
  EXPECT_FALSE(Runs(1)) << "a running camera is ended";
  ASSERT_TRUE(Runs(0));
  EXPECT_TRUE(h.support->IsCallCutInRunning());
  CCharacter* figure = leader.m_linkedFigures[0][0];
  ASSERT_NE(figure, nullptr);
  EXPECT_NE(figure, &leader);
  EXPECT_EQ(figure->m_position.y, leader.m_groundPosition.y + 10000.0f) << "out of the field";
  EXPECT_EQ(figure->m_stateB & (kCharaStateBRequest | kCharaStateBReleaseFigure),
            kCharaStateBRequest | kCharaStateBReleaseFigure);

  u32 frames = 0;
  for (; Runs(0) && frames < 600; ++frames) {
    adapters::FinishCallCutIn();
    EXPECT_TRUE(h.support->IsCallCutInRunning()) << frames;
    cameras[0].Update(1.0f / 60.0f);
  }
  ASSERT_LT(frames, 600u) << "the camera ends";
  EXPECT_GT(frames, 50u) << "mode 2 runs 0.93 s";
  adapters::FinishCallCutIn();
  EXPECT_FALSE(h.support->IsCallCutInRunning());
}

// The field's draw words: cleared after a reload, both cameras refuse to
// start until they are set again.
TEST_F(HudCallCutIn, TheFieldsDrawWordsHoldBothActionCameras) {
  IFieldHost* field = &CBattleSession::Program();
  ASSERT_NE(field, nullptr);
  field->SetActionCameraDraws(false);
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(cameras[i].IsEnabled(), 0u) << i;
    cameras[i].Start(&leader, 0, i, 0, 0);
    EXPECT_FALSE(Runs(i)) << i;
  }
  field->SetActionCameraDraws(true);
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(cameras[i].IsEnabled(), 1u) << i;
    cameras[i].Start(&leader, 0, i, 0, 0);
    EXPECT_TRUE(Runs(i)) << i;
  }
  field->EndActionCameras();
  EXPECT_FALSE(Runs(0) || Runs(1));
  main.m_actionCameras[1] = nullptr;
  field->SetActionCameraDraws(false);  // a missing camera is passed over
  EXPECT_EQ(cameras[0].IsEnabled(), 0u);
  cameras[0].SetEnabled(1);
}

// Whatever keeps the camera from running, nothing is raised that no camera
// would drop.
TEST_F(HudCallCutIn, WithoutARunningCameraNothingHoldsTheNotice) {
  const SHudServices h = adapters::HudServices();
  cameras[0].SetEnabled(0);
  h.support->StartCallCutIn();
  EXPECT_FALSE(h.support->IsCallCutInRunning()) << "the camera refused";
  cameras[0].SetEnabled(1);
  main.m_actionCameras[0] = nullptr;
  h.support->StartCallCutIn();
  EXPECT_FALSE(h.support->IsCallCutInRunning()) << "no camera";
  main.m_actionCameras[0] = &cameras[0];
  forces.playerForces[0] = nullptr;
  h.support->StartCallCutIn();
  EXPECT_FALSE(h.support->IsCallCutInRunning()) << "no leader";
  EXPECT_FALSE(Runs(0));
  // The field's scene requests end the cameras: the notice goes on.
  forces.playerForces[0] = &forces.forces[0];
  h.support->StartCallCutIn();
  ASSERT_TRUE(h.support->IsCallCutInRunning());
  adapters::EndActionCameras();
  EXPECT_FALSE(Runs(0));
  adapters::FinishCallCutIn();
  EXPECT_FALSE(h.support->IsCallCutInRunning());
  // The battle goes while the cut-in runs: the bit drops with it.
  h.support->StartCallCutIn();
  ASSERT_TRUE(h.support->IsCallCutInRunning());
  g_pBattleMain = nullptr;
  adapters::FinishCallCutIn();
  EXPECT_FALSE(h.support->IsCallCutInRunning());
}

class HudPromptSprites : public talv::testing::UiPartsTest {};

// A loaded sheet's sprites are drawn where the prompt asks.
TEST_F(HudPromptSprites, TheCounterPromptsSpritesComeFromTheLoadedSheets) {
  adapters::CHudSetPieceCameras host;
  EXPECT_FALSE(host.DrawSprite(kPromptHudSheet, 0, 0.0f, 0.0f, 10.0f, 10.0f, true)) << "not loaded";
  LoadGroup(2, kPromptHudSheet, 4);
  EXPECT_TRUE(host.DrawSprite(kPromptHudSheet, 0, 0.0f, 0.0f, 10.0f, 10.0f, true));
  EXPECT_TRUE(host.DrawSpriteNatural(kPromptCommonSheet, 185, 900.0f, 500.0f));  // the common sheet
}

TEST(HudPouch, TheItemQueueIsThePouch) {
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.pouch, nullptr);
  const SBattleGlobals saved = g_BattleGlobals;
  g_BattleGlobals.itemCount = 2;
  g_BattleGlobals.itemQueue[0] = 12;
  g_BattleGlobals.itemQueue[1] = kBattleItemFree;
  g_BattleGlobals.itemCursor = 0;
  EXPECT_EQ(h.pouch->GetSlotCount(), 2u);
  EXPECT_EQ(h.pouch->GetSlotItem(0), 12u);
  EXPECT_EQ(h.pouch->GetSlotItem(1), kHudNoItem);
  EXPECT_EQ(h.pouch->GetSlotItem(4), kHudNoItem);
  h.pouch->SetCurrentSlot(1);
  EXPECT_EQ(h.pouch->GetCurrentSlot(), 1u);
  // Without the effect manager nothing plays.
  SHudEffect e;
  const f32 at[3] = {100, 200, 675};
  h.effects->PlayOnScreen(1254, 3, at, 0.75f, &e);
  EXPECT_FALSE(h.effects->IsAlive(e));
  g_BattleGlobals = saved;
}

TEST(HudPlayerReadout, APlayersForceGivesItsKoCountLifeGaugesModeAndCombo) {
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.rules, nullptr);
  CForceTable* const savedTable = g_pForceTable;
  const SBattleGlobals savedGlobals = g_BattleGlobals;
  SHudPlayerReadout r;
  g_pForceTable = nullptr;
  EXPECT_FALSE(h.rules->PlayerReadout(0, &r));  // no battle: the panel keeps what it shows

  auto table = std::make_unique<CForceTable>();
  auto command = std::make_unique<CAiCommand>();
  COfficer leader;
  leader.koCount = 321;
  g_pForceTable = table.get();
  g_BattleGlobals.forceOfPlayer[1] = 2;
  g_BattleGlobals.playerCharacterIds[1] = kBattleCustomChara;
  CForce& force = *table->Get(2);
  force.leader = &leader;
  force.leaderCommand = command.get();
  command->inUse = 1;
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_EQ(r.force, 2u);
  EXPECT_EQ(r.koTally, 321u);
  EXPECT_TRUE(r.commandActive);
  EXPECT_EQ(r.maxLife, 0);  // no character: no life
  EXPECT_EQ(r.person, 69u) << "player 1 plays the player-made character: no portrait";
  g_BattleGlobals.playerCharacterIds[1] = kBattleCharaNone;
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_EQ(r.person, 69u) << "an empty slot: no portrait";
  g_BattleGlobals.playerCharacterIds[1] = 7;
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_EQ(r.person, 7u);
  EXPECT_LT(r.portraitIndex, 130u);
  // The status icons are the command's timed item effects, free slots included.
  command->effects.ids[0] = 12;
  command->effects.timers[0] = 4.5f;
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_EQ(r.status[0].id, 12u);
  EXPECT_EQ(r.status[0].seconds, 4.5f);
  EXPECT_EQ(r.status[1].id, u32{kUnitEffectEmpty});
  EXPECT_EQ(r.status[12].id, u32{kUnitEffectEmpty});
  // The character's gauges, gauge-2 mode and the battle world's combo.
  auto chara = std::make_unique<CCharacter>();
  command->character = chara.get();
  SCharaStats& stats = chara->m_stats;
  stats.maxLife = 1200;
  stats.life = 250;
  stats.shownLife = 400;
  stats.gauge1 = {3000.0f, 2150.5f};
  stats.gauge2 = {800.0f, 610.0f};
  stats.levelGauge = 140.0f;
  chara->m_hits.gauge2Counter = 2;
  chara->m_execution.statTimer1636 = 7.5f;
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_EQ(r.maxLife, 1200);
  EXPECT_EQ(r.life, 250);
  EXPECT_EQ(r.secondaryLife, 400);
  EXPECT_EQ(r.stockMax, 3000);
  EXPECT_EQ(r.stockValue, 2150);
  EXPECT_EQ(r.specialValue, 610);
  EXPECT_EQ(r.lampLimit, 4u) << "gauge B's maximum in lamps of 200";
  EXPECT_FALSE(r.awakened);
  EXPECT_FALSE(r.chargeEnabled);
  EXPECT_EQ(r.comboCount, 0u) << "no battle world";
  EXPECT_EQ(r.comboDisplay, 0.0f);
  stats.flags |= kCharaStatsLevelled | kCharaStatsGauge2Run;
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_TRUE(r.awakened);
  EXPECT_TRUE(r.chargeEnabled);
  EXPECT_TRUE(r.chargeStopsAtLimit);
  EXPECT_EQ(r.chargeCount, 2u);
  EXPECT_EQ(r.chargeValue, 7.5f);
  EXPECT_EQ(r.chargeFill, 140.0f);
  stats.flags |= kCharaStatsLevelHold;
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_FALSE(r.chargeEnabled) << "the finishing action hides the ring";
  stats.gauge2.max = 5000.0f;  // a unit record past the table: at most five lamps
  ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
  EXPECT_EQ(r.lampLimit, 5u);
  {
    CBattleWorld world;
    CBattleWorld* const savedWorld = g_pBattleWorld;
    g_pBattleWorld = &world;
    for (int i = 0; i < 42; ++i) world.AddComboHit(0.5f);
    ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
    EXPECT_EQ(r.comboCount, 42u);
    EXPECT_EQ(r.comboDisplay, 0.5f) << "the combo timer fades the counter through its last second";
    world.m_comboTimer = -1.0f;
    ASSERT_TRUE(h.rules->PlayerReadout(1, &r));
    EXPECT_EQ(r.comboDisplay, 0.0f) << "a stopped combo hides the counter";
    g_pBattleWorld = savedWorld;
  }
  command->character = nullptr;
  g_BattleGlobals.forceOfPlayer[1] = kBattleForceNone;
  EXPECT_FALSE(h.rules->PlayerReadout(1, &r));
  EXPECT_FALSE(h.rules->PlayerReadout(2, &r));
  g_pForceTable = savedTable;
  g_BattleGlobals = savedGlobals;
}

// Gauge A is one field: what the hit code adds to it is what the panel's
// stock gauge shows, and what a special spends leaves it.
TEST(HudPlayerReadout, GaugeAGainedByTheHitCodeShowsInTheStockGauge) {
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.rules, nullptr);
  CForceTable* const savedTable = g_pForceTable;
  const SBattleGlobals savedGlobals = g_BattleGlobals;
  auto table = std::make_unique<CForceTable>();
  auto command = std::make_unique<CAiCommand>();
  auto chara = std::make_unique<CCharacter>();
  COfficer leader;
  g_pForceTable = table.get();
  g_BattleGlobals.forceOfPlayer[0] = 1;
  CForce& force = *table->Get(1);
  force.leader = &leader;
  force.leaderCommand = command.get();
  command->inUse = 1;
  command->character = chara.get();
  chara->m_stats.maxLife = chara->m_stats.life = 1000;
  chara->m_stats.gauge1 = {2000.0f, 990.0f};

  SHudPlayerReadout r;
  ASSERT_TRUE(h.rules->PlayerReadout(0, &r));
  EXPECT_EQ(r.stockValue, 990);
  // 100 life lost above half life: 100 x 0.2 of gauge A.
  GainSpecialGaugeFromDamage(chara.get(), SHitContext{}, 100);
  ASSERT_TRUE(h.rules->PlayerReadout(0, &r));
  EXPECT_EQ(r.stockMax, 2000);
  EXPECT_EQ(r.stockValue, 1010);
  // Near death the band is 1.0, and the gauge stops at its maximum.
  chara->m_stats.life = 100;
  GainSpecialGaugeFromDamage(chara.get(), SHitContext{}, 1200);
  ASSERT_TRUE(h.rules->PlayerReadout(0, &r));
  EXPECT_EQ(r.stockValue, 2000);

  command->character = nullptr;
  g_pForceTable = savedTable;
  g_BattleGlobals = savedGlobals;
}

TEST(HudOrders, CallPointsAndTheOrderBitAreTheBattleRules) {
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.support, nullptr);
  const u32 saved = g_BattleGlobals.displayFlags;
  h.support->RaiseOrderActive();
  EXPECT_TRUE(h.support->IsCallCutInRunning());
  EXPECT_TRUE(g_BattleGlobals.displayFlags & kDisplayFlagOrderActive);
  h.support->ClearOrderActive();
  EXPECT_FALSE(h.support->IsCallCutInRunning());
  SetCallPoints(2500);
  EXPECT_EQ(h.support->SpendCallPoints(1000), 1500u);
  EXPECT_EQ(h.support->CallPoints(), 1500u);
  SetCallPoints(0);
  g_BattleGlobals.displayFlags = saved;
}

TEST(HudOrders, TheModeThreePanelReadsTheGoalRowsRecord) {
  const S_GOAL_ROW_PROGRESS saved = g_ProgressData.m_rows[2];
  g_ProgressData.m_rows[2] = {};
  const u8 won[3] = {0, 1, 0};
  RecordModeResult(2, 2750, won);
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.gameData, nullptr);
  u32 score = 0;
  u8 medals[3] = {};
  ASSERT_TRUE(h.gameData->ModeRecord(2, &score, medals));
  EXPECT_EQ(score, 2750u);
  EXPECT_EQ(medals[1], 1);
  EXPECT_FALSE(h.gameData->ModeRecord(static_cast<u32>(-1), &score, medals)) << "no row selected";
  g_ProgressData.m_rows[2] = saved;
}


// The officer rows' and the partner panel's leader life: a spawned troop's
// leader character, else the record's values x 10 while in use and outside
// 0x8a880.
TEST(HudOfficerRows, TroopLeaderLifeFromTheCharacterOrTheRecord) {
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.rules, nullptr);
  f32 life = -1.0f, maxLife = -1.0f;
  EXPECT_FALSE(h.rules->TroopLeaderLife(nullptr, &life, &maxLife));
  auto command = std::make_unique<CAiCommand>();
  auto character = std::make_unique<CCharacter>();
  CTroop spawned;
  spawned.flags = eTF_IN_USE | eTF_SPAWNED;
  EXPECT_FALSE(h.rules->TroopLeaderLife(&spawned, &life, &maxLife)) << "spawned without a leader command";
  spawned.firstCommand = command.get();
  command->troop = &spawned;
  command->character = character.get();
  character->m_stats.maxLife = 800;
  character->m_stats.life = 300;
  ASSERT_TRUE(h.rules->TroopLeaderLife(&spawned, &life, &maxLife));
  EXPECT_EQ(life, 300.0f);
  EXPECT_EQ(maxLife, 800.0f);
  const struct {
    u64 flags;
    u32 life, maxLife;
    bool answered;
  } dormant[] = {
      {eTF_IN_USE, 12, 40, true},
      {eTF_IN_USE | eTF_WITHDRAWN, 12, 40, false},
      {eTF_IN_USE | eTF_LOST, 12, 40, false},
      {0, 12, 40, false},
      {eTF_IN_USE, 0, 0, true},  // maximum 0: answered; the rows drop it
  };
  for (const auto& d : dormant) {
    CTroop t;
    t.flags = d.flags;
    t.leaderLife = d.life;
    t.leaderMaxLife = d.maxLife;
    life = maxLife = -1.0f;
    EXPECT_EQ(h.rules->TroopLeaderLife(&t, &life, &maxLife), d.answered) << d.flags;
    if (!d.answered) continue;
    EXPECT_EQ(life, 10.0f * static_cast<f32>(d.life)) << d.flags;
    EXPECT_EQ(maxLife, 10.0f * static_cast<f32>(d.maxLife)) << d.flags;
  }
}

// The battle map's fog is the current goal row's exploration grid: a set
// bit is an unexplored cell; 50 and past read as clear and are not written;
// without a row there is no fog.
TEST(HudMapFog, TheGoalRowsGridIsTheFog) {
  const SHudServices h = adapters::HudServices();
  IHudMapData* data = h.mapData;
  ASSERT_NE(data, nullptr);
  const i32 savedRow = g_SelectionState.selectedRow;
  const S_GOAL_ROW_PROGRESS saved = g_ProgressData.m_rows[3];
  g_SelectionState.selectedRow = 3;
  for (u32 z = 0; z < kGridSize; ++z)
    for (u32 x = 0; x < kGridSize; ++x) g_ProgressData.SetCellUnexplored(3, x, z, true);
  const struct {
    u32 x, y;
    bool covered;
  } cells[] = {{0, 0, true}, {49, 0, true}, {0, 49, true}, {49, 49, true}, {50, 0, false}, {0, 50, false}};
  for (const auto& c : cells) EXPECT_EQ(data->IsFogBitSet(c.x, c.y), c.covered) << c.x << "," << c.y;
  data->ClearFogBit(49, 49);
  data->ClearFogBit(50, 0);  // ignored
  EXPECT_FALSE(data->IsFogBitSet(49, 49));
  EXPECT_TRUE(g_ProgressData.IsCellExplored(3, 49, 49));
  EXPECT_TRUE(data->IsFogBitSet(48, 49));
  g_SelectionState.selectedRow = -1;
  EXPECT_FALSE(data->IsFogBitSet(0, 0)) << "no goal row: no fog";
  g_SelectionState.selectedRow = 40;
  EXPECT_FALSE(data->IsFogBitSet(0, 0)) << "a row past the 34 from a save: no fog";
  data->ClearFogBit(0, 0);
  g_SelectionState.selectedRow = 3;
  EXPECT_TRUE(data->IsFogBitSet(0, 0));
  g_ProgressData.m_rows[3] = saved;
  g_SelectionState.selectedRow = savedRow;
}

// A tip's alternative text is byte 5 of its pop-up entry row (255 none, and
// past the 98 alternatives none); every tip displays. The text is the
// topic's (help list 0) or the alternative (help list 2).
class HudTipRecords : public talv::testing::UiPartsTest {
 protected:
  void ReleaseParts() override {
    g_HelpTopicTable.Unload();
    g_HelpTextBank.Unload();
  }
};
TEST_F(HudTipRecords, TheAlternativeIsByteFiveOfThePopupRowAndChoosesTheText) {
  std::vector<u8> table(kHelpTopicCount * 16, 255);
  table[7 * 16 + 5] = 3;
  table[9 * 16 + 5] = 98;  // past the alternatives
  files.Set(7497, table);
  files.Set(g_HelpTextBank.GetFileId(), talv::fixtures::BuildTextBankFile(g_HelpTextBank, [](u32 list, u32 entry) {
              return "help " + std::to_string(list) + "." + std::to_string(entry);
            }));
  ASSERT_TRUE(g_HelpTopicTable.Load());
  ASSERT_TRUE(g_HelpTextBank.Load());
  ASSERT_TRUE(g_HelpTextBank.Commit(&mainHeap));
  const SHudServices h = adapters::HudServices();
  ASSERT_NE(h.gameData, nullptr);
  ASSERT_NE(h.gameData, nullptr);
  const struct {
    u32 tip;
    u8 alternative;
    const char* text;  // what the tip panel prints
  } cases[] = {{7, 3, "help 2.3"}, {8, 255, "help 0.8"}, {9, 255, "help 0.9"}, {98, 255, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    u8 kind = 9, alternative = 9;
    h.gameData->TipRecord(c.tip, &kind, &alternative);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(alternative, c.alternative);
    const char* text =
        alternative != 255 ? h.gameData->HudText(eHT_TIP_ALTERNATIVE, alternative) : h.gameData->HudText(eHT_TIP, c.tip);
    EXPECT_STREQ(text, c.text);
  }
}

// The pouch's battle items 0-55 are the category-1 items' names; other
// texts without a bank answer nothing (the HUD's defaults).
TEST_F(HudTipRecords, TheItemNamesAreTheBattleItemsAndUnplacedTextsAnswerNothing) {
  const SHudServices h = adapters::HudServices();
  EXPECT_EQ(h.gameData->HudText(eHT_ITEM_NAME, 0), g_ItemTable.GetName(kFirstCategory1Id));
  EXPECT_EQ(h.gameData->HudText(eHT_ITEM_NAME, 55), g_ItemTable.GetName(kFirstCategory1Id + 55));
  EXPECT_EQ(h.gameData->HudText(eHT_ITEM_NAME, 56), nullptr);
  EXPECT_EQ(h.gameData->HudText(eHT_CALL_NAME, 0), nullptr);
  EXPECT_EQ(h.gameData->HudText(eHT_PARTNER_NAME, 0), nullptr) << "offline: no room";
}

}  // namespace
}  // namespace hud_adapter_test
