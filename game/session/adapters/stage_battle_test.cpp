// The stage object kinds' calls on the running battle, as the composition
// root fills them: shots in the world character's name, the HUD's trigger
// counts and the answers outside a battle.
#include "game/battle/battle_services_test_support.h"
#include "game/session/adapters/stage_battle.h"

#include "game/session/battle_session.h"
#include "engine/core/channel_test_system.h"
#include "engine/shader/pb_parameters.h"
#include "game/stage/stage_records.h"

#include <gtest/gtest.h>

#include "game/audio/se_manager.h"
#include "game/battle/event_characters.h"
#include "game/battle/projectile.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/set_pieces_test_support.h"
#include "game/battle/shot_param.h"
#include "game/battle/state/battle_state.h"
#include "game/online/net_battle.h"
#include "game/online/net_shared_state.h"
#include "game/stage/stage.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_turrets.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

class StageBattleAdapterTest : public ::test::SetPieceFixture {
 protected:
  void SetUp() override {
    SetPieceFixture::SetUp();
    m_savedTables = g_BattleWorldServices.tables;
    s_shot = ShotParam{};
    s_shot.volleyCount = 1;
    s_shot.speed = 10.0f;
    s_shot.lifetime = 3.0f;
    m_tables.shot = [](u16 id) -> const ShotParam* { return id == 122 ? &s_shot : nullptr; };
    g_BattleWorldServices.tables = &m_tables;
    SetStageBattleServices(adapters::StageBattle());
  }
  void TearDown() override {
    SetStageBattleServices(nullptr);
    g_BattleWorldServices.tables = m_savedTables;
    SetPieceFixture::TearDown();
  }
  IBattleWorldTables* m_savedTables = nullptr;
  ::test::BattleWorldTablesFake m_tables;
  static ShotParam s_shot;
};
ShotParam StageBattleAdapterTest::s_shot;

// A turret's shot becomes a projectile of the world character once the
// frame's character pass has run, with the stage's word, source and owner.
TEST_F(StageBattleAdapterTest, StageShotsAreWorldShotsAfterTheCharacterPass) {
  const orgl::S_FLOAT_VECTOR4 at{100.0f, 20.0f, 300.0f, 1.0f};
  const orgl::S_FLOAT_VECTOR4 along{0.0f, 0.0f, 1.0f, 0.0f};
  m_world->PreUpdate();
  EXPECT_FALSE(SpawnStageShot(nullptr, 122, 1, at, along, nullptr)) << "before the character pass";
  m_world->UpdateCharacters(1.0f / 60.0f, 1.0f / 60.0f);

  const u32 before = g_pProjectileManager->GetActiveCount();
  ASSERT_TRUE(SpawnStageShot(nullptr, 122, 2, at, along, nullptr));
  EXPECT_EQ(g_pProjectileManager->GetActiveCount(), before + 1);
  CCharacter* world = m_world->GetWorldCharacter();
  EXPECT_EQ(world->m_stats.forceIndex, 2);
  const CProjectile* shot = world->m_projectiles.last;
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->stageShotWord, 20u);
  EXPECT_EQ(shot->stageSource, nullptr);
  EXPECT_FLOAT_EQ(shot->GetPosition().z, 300.0f);

  // A part's launch shot names its object and owner and sets flag bit 1.
  CCharacter* soldier = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
  int object = 0;
  ASSERT_TRUE(SpawnStagePartShot(122, true, 1, reinterpret_cast<CStageObject*>(&object), at, along, soldier));
  shot = world->m_projectiles.last;
  EXPECT_EQ(shot->stageSource, &object);
  EXPECT_EQ(shot->stageShotWord, 0u);
  EXPECT_EQ(shot->owner, soldier);
  EXPECT_NE(shot->flags & (1u << 1), 0u);

  EXPECT_FALSE(SpawnStageShot(nullptr, 7, 1, at, along, nullptr)) << "no such shot";
}

TEST_F(StageBattleAdapterTest, HudTriggersCountInTheEventHudState) {
  IStageBattleServices* s = adapters::StageBattle();
  s->CountHudTrigger(3);  // no HUD state: nothing
  ASSERT_TRUE(::test::InstallBattleEventHudState(m_heap.Get()));
  for (u32 index : {3u, 70u, 130u}) s->CountHudTrigger(index);
  const SBattleEventHudData& d = g_pBattleEventHudState->Data();
  EXPECT_EQ(d.stageObjectsSetOff, 3u);
  EXPECT_EQ(d.stageObjectBits[0], u64{1} << 3);
  EXPECT_EQ(d.stageObjectBits[1], u64{1} << 6);
  ::test::RemoveBattleEventHudState();
}

// The battle set-up's shared character resources bring the event
// characters when the stage holds event placements.
TEST_F(StageBattleAdapterTest, TheSetUpRequestsEventCharactersForAStageWithPlacements) {
  CBattleMain main;
  CStage stage;
  main.m_stage = &stage;
  CBattleMain* const saved = g_pBattleMain;
  g_pBattleMain = &main;
  IBattleLoadHost* host = &CBattleSession::Program();
  host->RequestSharedCharacterResources();
  EXPECT_EQ(Pieces().eventSpawnPending, 0u) << "no placement";
  stage.AddSpot({500.0f, 0.0f, 500.0f, 0.0f}, {0.0f, 90.0f, 0.0f, 0.0f});
  host->RequestSharedCharacterResources();
  EXPECT_EQ(Pieces().eventSpawnPending, 1u);
  main.m_stage = nullptr;
  g_pBattleMain = saved;
}

// The focus is the battle stage's focus record's second vector.
TEST(StageBattleAdapter, TheFocusIsTheStagesFocusRecord) {
  IStageBattleServices* s = adapters::StageBattle();
  CBattleMain main;
  CStage stage;
  main.m_stage = &stage;
  CBattleMain* const saved = g_pBattleMain;
  g_pBattleMain = &main;
  orgl::S_FLOAT_VECTOR4 p{-1.0f, -1.0f, -1.0f, -1.0f};
  EXPECT_FALSE(s->GetFocusPosition(&p)) << "no focus record";
  const SStageFocusRecord focus{{9.0f, 9.0f, 9.0f, 9.0f}, {100.0f, 5.0f, -300.0f, 0.0f}};
  stage.m_focus = &focus;
  ASSERT_TRUE(s->GetFocusPosition(&p));
  EXPECT_EQ(p.x, 100.0f);
  EXPECT_EQ(p.y, 5.0f);
  EXPECT_EQ(p.z, -300.0f);
  stage.m_focus = nullptr;
  main.m_stage = nullptr;
  g_pBattleMain = saved;
}

// A stage object's event (a hit trigger's kind at its foot) lands in the
// world's event list with value -1.
TEST_F(StageBattleAdapterTest, StageEventsGoToTheWorldsEventList) {
  IStageBattleServices* s = adapters::StageBattle();
  ASSERT_TRUE(s->PostWorldEvent(4, {10.0f, 0.0f, 20.0f, 1.0f}));
  CBattleWorld::SWorldEvent e;
  ASSERT_EQ(m_world->TakeWorldEvents(&e, 1), 1u);
  EXPECT_EQ(e.kind, 4u);
  EXPECT_EQ(e.position.z, 20.0f);
  EXPECT_EQ(e.value, -1);
  EXPECT_EQ(e.byteA, 0);
  EXPECT_EQ(e.word, 0);
}

TEST(StageBattleAdapter, OutsideABattleNothingAnswers) {
  IStageBattleServices* s = adapters::StageBattle();
  StageShotRequest shot;
  shot.shotId = 122;
  EXPECT_FALSE(s->SpawnShot(shot));
  orgl::S_FLOAT_VECTOR4 p{};
  EXPECT_FALSE(s->GetPlayerPosition(0, false, &p));
  EXPECT_FALSE(s->GetPlayerPosition(2, false, &p));
  EXPECT_EQ(s->GetEventSceneNumber(), kNoEventScene);
  EXPECT_EQ(s->GetRouteGrid(), nullptr);
  EXPECT_EQ(s->GetTerrainHeight(10.0f, 10.0f), 0.0f);
  EXPECT_FALSE(s->GetFocusPosition(&p));
  EXPECT_FALSE(s->PostWorldEvent(2, p)) << "no world";
  s->SetSoundFlags(true, true);  // no sound manager: nothing
}

// The stage raises the sound manager's direct-position and unthrottled
// flags around an event scene's sounds and lowers them after.
TEST(StageBattleAdapter, SoundFlagsAreTheSoundManagers) {
  IStageBattleServices* s = adapters::StageBattle();
  CSeManager se;
  CSeManager* const saved = g_pSeManager;
  g_pSeManager = &se;
  s->SetSoundFlags(true, false);
  EXPECT_EQ(se.m_usePositionDirectly, 1u);
  EXPECT_EQ(se.m_noRepeatGuard, 0u);
  s->SetSoundFlags(true, true);
  EXPECT_EQ(se.m_noRepeatGuard, 1u);
  s->SetSoundFlags(false, false);
  EXPECT_EQ(se.m_usePositionDirectly, 0u);
  EXPECT_EQ(se.m_noRepeatGuard, 0u);
  g_pSeManager = saved;
}

// The damage rules see the battle's online flag; online, only the host
// (status bit 0x100) breaks parts.
TEST(StageDamageAdapter, TheOnlineFlagIsTheBattlesAndOnlyTheHostBreaksParts) {
  IStageDamageServices* s = adapters::StageDamage();
  const u64 saved = g_BattleGlobals.flags;
  const u32 savedStatus = g_NetSharedState.NetStatusFlags;
  g_BattleGlobals.flags &= ~kNetBattleOnline;
  EXPECT_FALSE(s->IsOnlineBattle());
  g_BattleGlobals.flags |= kNetBattleOnline;
  EXPECT_TRUE(s->IsOnlineBattle());
  g_NetSharedState.NetStatusFlags = kNetStatusHost;
  EXPECT_TRUE(s->OnlineBreaksAllowed());
  g_NetSharedState.NetStatusFlags = kNetStatusOnline;  // the guest
  EXPECT_FALSE(s->OnlineBreaksAllowed());
  g_NetSharedState.NetStatusFlags = savedStatus;
  // Not connected: the report is dropped by the online layer.
  s->ReportHit(3, 1, {1.0f, 2.0f, 3.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f});
  g_BattleGlobals.flags = saved;
}

}  // namespace

namespace {

class StageLightMapTest : public ChannelTest {};

// The stage's set-up makes the engine's current parameter, a second stage
// takes the same one, and the releases clear it and leave nothing alive.
TEST_F(StageLightMapTest, TheSetUpIsTheEnginesCurrentParameterUntilTheStageReleasesIt) {
  const u32 living = orgl::CLightMapParameter::GetLivingCount();
  ASSERT_EQ(orgl::CLightMapParameter::PeekCurrent(), nullptr);
  IStageRecordServices records;
  records.setUpLightMap = adapters::SetUpLightMapParameter;

  orgl::CLightMapParameter* first = SetUpStageLightMap(72, records);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(orgl::CLightMapParameter::PeekCurrent(), first);
  EXPECT_EQ(first->GetRefCount(), 2u);  // the stage's and the engine's
  EXPECT_EQ(first->m_stageSize[0], 60000.0f);
  EXPECT_EQ(first->m_diffuse[0].x, 0.5f);
  EXPECT_EQ(first->m_diffuse[1].x, 0.0f);
  EXPECT_EQ(first->m_diffuse[3].x, 0.5f);
  EXPECT_EQ(first->m_specular[2].x, 0.5f);
  EXPECT_EQ(first->m_shadow.w, 1.0f);
  EXPECT_EQ(first->m_useAlbedo, 1);
  EXPECT_EQ(first->m_ownScalerMask, 1);
  EXPECT_NE(orgl::CLightMapParameter::PeekSharedTable(), nullptr);  // applied

  orgl::CLightMapParameter* second = SetUpStageLightMap(10, records);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->GetRefCount(), 3u);
  EXPECT_EQ(first->m_stageSize[1], 64000.0f);

  ReleaseStageLightMap(&second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(orgl::CLightMapParameter::PeekCurrent(), nullptr);
  EXPECT_EQ(first->GetRefCount(), 1u);
  ReleaseStageLightMap(&first);
  ReleaseStageLightMap(&first);  // nothing held: nothing to do
  EXPECT_EQ(orgl::CLightMapParameter::GetLivingCount(), living);
  EXPECT_EQ(orgl::CLightMapParameter::PeekSharedTable(), nullptr);
}

}  // namespace
