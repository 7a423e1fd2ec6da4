// Flow state 17 with the program's in-battle host over a battle loaded
// through the battle load on its fixture set: Enter installs the battle's
// objects in the effect services, the running frames step the battle rules
// (the clock runs), its events and the AI, a sequence request of kind 1 fades out and
// pops to the battle frame, and Leave empties the battle main object and
// clears what Enter installed; then the same from its row of the flow-state
// table, under the game loop, above a stand-in battle frame.
#include <gtest/gtest.h>

#include "game/battle/battle_services_test_support.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/session/adapters/battle_music.h"
#include "game/session/adapters/battle_views.h"
#include "app/adapters/effect.h"
#include "game/session/battle_session.h"
#include "game/session/adapters/stage_battle.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/shell_services.h"
#include "game/session/flow_state_table.h"
#include "game/session/flow_test_support.h"
#include "game/session/states/in_battle_state.h"
#include "engine/core/test_system.h"
#include "game/ai/ai_system.h"
#include "game/battle/character.h"
#include "game/battle/projectile.h"
#include "game/battle/battle_world.h"
#include "game/battle/set_pieces_test_support.h"
#include "game/battle/shot_param.h"
#include "game/data/progress_data.h"
#include "game/battle/rules/battle_load_test_support.h"
#include "game/effect/effect_services.h"
#include "game/stage/stage_kind_test_support.h"
#include "game/stage/stage_object_worker.h"
#include "game/stage/stage_turrets.h"
#include "tools/fixtures/battle_load_set.h"
#include "game/data/flow_state_ids.h"

namespace {

class InBattleOverALoadedBattle : public ::test::BattleLoad {
 protected:
  void SetUp() override {
    BattleLoad::SetUp();
    if (HasFatalFailure()) return;
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1, 15);
    ASSERT_TRUE(InitSequenceState());
    // The battle road begins the session at the load; its frame is the
    // session's.
    (void)CBattleSession::Begin(nullptr);
    g_FlowServices.inBattle = &CBattleSession::Program();
    g_ShellServices.viewSceneEffectInputs = adapters::ViewSceneEffectInputs();
    // The story road played the current step's scenes before the battle (a
    // pending step would end it at its first story-step check).
    g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);

    g_BattleGlobals.scenarioId = 1;
    talv::fixtures::BattleLoadSetOptions options;
    options.eventFileId = static_cast<u32>(ScenarioIdToFileId(1));
    const talv::fixtures::BattleLoadSet set = talv::fixtures::WriteBattleLoadSet(options);
    for (const auto& [id, bytes] : set.files) host.fileData[id] = bytes;
    ASSERT_TRUE(LoadEventBattle(main));
    ASSERT_EQ(RunBattlePostLoad(main), kPostLoadDone);
    ASSERT_TRUE(CompleteBattleLoad(main));
    ASSERT_TRUE(StartBattle(main));
    // The recording host's AI root is a token (its teardown only notes it):
    // the frames run a real one, freed by the test.
    ai = CreateAiSystem(&env.mainHeap);
    ASSERT_NE(ai, nullptr);
    main->m_aiRoot = ai;
    // Its stage is a token too: the frames step a real (empty) one.
    main->m_stage = &stage;
  }
  void TearDown() override {
    if (main && main->m_aiRoot == ai) main->m_aiRoot = nullptr;
    if (ai) DestroyAiSystem(&env.mainHeap, ai);
    g_FlowServices.inBattle = nullptr;
    g_ShellServices = {};
    test::ResetFlowStateManager();
    BattleLoad::TearDown();
    CBattleSession::End();
  }

  orgl::test::CTestSystem system;
  CAiSystem* ai = nullptr;
  CStage stage;
};

TEST_F(InBattleOverALoadedBattle, RunsItsClockAndLeavesOnAKindOneRequest) {
  CInBattleState state;
  ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
  EXPECT_NE(g_EffectServices.stage, nullptr) << "the battle's objects while it runs";
  EXPECT_NE(g_EffectServices.battle, nullptr);
  EXPECT_EQ(g_EffectServices.stage->GetStageNumber(), g_BattleGlobals.stageId);
  EXPECT_NE(g_EffectServices.scene, adapters::ViewSceneEffectInputs()) << "the battle's inputs in place";
  ASSERT_NE(main->m_views[0], nullptr) << "the battle is bound with a view the load did not make";
  EXPECT_TRUE(adapters::OwnsBattleViews(main));

  const f32 clockBefore = g_BattleGlobals.clock;
  for (int frame = 0; frame < 300; ++frame) state.Update(1.0f);
  EXPECT_TRUE(state.HasUpdated());
  EXPECT_NE(g_BattleGlobals.clock, clockBefore) << "the battle clock runs";
  // The battle events step with the frames: the fixture's one event, without
  // conditions, fired and ran to its end.
  CBattleEventSystem* events = GetBattleEventSystem();
  ASSERT_NE(events, nullptr);
  ASSERT_NE(events->GetEventSet(0), nullptr);
  EXPECT_TRUE(events->GetEventSet(0)->GetState(0) & eES_FINISHED);

  // Kind 1 leaves: the pop waits for the fade (none here: no UI) and applies.
  S_SEQUENCE_REQUEST request{};
  request.type = 1;
  ASSERT_TRUE(RequestSequence(request));
  for (int frame = 0; frame < 60 && g_FlowStateManager.GetRequestKind() == eFLOW_NONE; ++frame) state.Update(1.0f);
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_POP);
  EXPECT_TRUE(g_SequenceState.flags & 1u);

  state.Leave();
  EXPECT_TRUE(main->IsEmpty());
  EXPECT_EQ(g_EffectServices.stage, nullptr);
  EXPECT_EQ(g_EffectServices.players, nullptr);
  EXPECT_EQ(g_EffectServices.battle, nullptr);
  EXPECT_EQ(g_EffectServices.scene, adapters::ViewSceneEffectInputs()) << "the views' own inputs are back";
  EXPECT_EQ(main->m_views[0], nullptr) << "the views went with the battle";
  EXPECT_EQ(adapters::FirstBattleView(), nullptr);
  EXPECT_EQ(g_FlowStateManager.GetClearMask(), 63u);
}

// A scene over the battle interrupts the music: the program's host keeps
// the playing track (track 12, second word 3) in the selected slot when the
// scene is pushed, and plays it again: after a scene (34) with the fade-in,
// on the seventh running update; after a leader switch (19) at once, in
// Resume (its fade-in follows on the third update); both slots reset then.
class CRecordingBattleMusic final : public adapters::IBattleMusicOutput {
 public:
  bool PlayReservedTrack() override { return false; }
  void PlaySelectedTrack() override {}
  void PlayBgm(u32 track, u32 variant) override { played.push_back({track, variant}); }
  i32 PlayingKey() override { return playing; }
  std::vector<std::pair<u32, u32>> played;
  i32 playing = -1;
};

TEST_F(InBattleOverALoadedBattle, AScenesInterruptedMusicPlaysAgainOnTheFadeIn) {
  CRecordingBattleMusic music;
  adapters::test::UseBattleMusicOutput(&music);
  struct Case {
    u32 previous;
    int update;  // the running update that plays it (0: Resume)
  };
  for (const Case& c : {Case{34, 7}, Case{19, 0}}) {
    SCOPED_TRACE(c.previous);
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1, 15);
    CInBattleState state;
    ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
    for (int frame = 0; frame < 3; ++frame) state.Update(1.0f);
    music.played.clear();
    music.playing = 123;
    SetBattleRequestId(kBattleRequestNone);
    for (int frame = 0; frame < 10 && g_FlowStateManager.GetRequestKind() != eFLOW_PUSH; ++frame) state.Update(1.0f);
    ASSERT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_PUSH) << "the scene was pushed";
    EXPECT_EQ(g_BattleGlobals.bgmTrackB, 12);
    EXPECT_EQ(g_BattleGlobals.bgmTrackBVariant, 3u);
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1, 15);
    test::SetFlowPreviousId(c.previous);
    ASSERT_TRUE(state.Resume(0, 0, 0, 0));
    int playedOn = music.played.empty() ? -1 : 0;
    for (int update = 1; update <= 12 && playedOn < 0; ++update) {
      state.Update(1.0f);
      if (!music.played.empty()) playedOn = update;
    }
    EXPECT_EQ(playedOn, c.update);
    EXPECT_EQ(music.played, (std::vector<std::pair<u32, u32>>{{12, 3}}));
    EXPECT_EQ(g_BattleGlobals.bgmTrackB, -1);
    EXPECT_EQ(g_BattleGlobals.bgmTrackBVariant, 0u);
    state.Leave();
    // The next case loads the battle again.
    if (c.previous == 34) {
      ASSERT_TRUE(LoadEventBattle(main));
      ASSERT_EQ(RunBattlePostLoad(main), kPostLoadDone);
      ASSERT_TRUE(CompleteBattleLoad(main));
      ASSERT_TRUE(StartBattle(main));
      main->m_aiRoot = ai;
      main->m_stage = &stage;
    }
  }
  adapters::test::UseBattleMusicOutput(nullptr);
}

// The running frames step the battle's stage between two character passes:
// a turret of the stage's object set fires on the placement thread, and its
// shot is the world character's projectile (a stage shot fired inside a
// character pass would be refused).
ShotParam g_turretShot;

struct TurretBattle {
  IBattleWorldTables* savedTables = g_BattleWorldServices.tables;
  ::test::BattleWorldTablesFake tables;
  IBattleSetPieceHost* savedPieces = g_BattleWorldServices.setPieces;
  ::test::CRecordingSetPieceHost pieces;
  ::test::KindWorld turret{Spec()};
  CStage& own = turret.Stage();

  static ::test::KindWorldSpec Spec() {
    ::test::KindWorldSpec spec;
    spec.kind = 18;  // a turret with one muzzle: it first fires after two seconds
    spec.parts[0].anchorCount = 1;
    talv::fixtures::AnchorFixture muzzle;
    muzzle.position[1] = 50.0f;
    spec.anchors.push_back(muzzle);
    return spec;
  }
  TurretBattle() {
    g_turretShot = ShotParam{};
    g_turretShot.volleyCount = 1;
    g_turretShot.speed = 10.0f;
    g_turretShot.lifetime = 30.0f;
    tables.shot = [](u16 id) -> const ShotParam* { return id == kStageTurretShot ? &g_turretShot : nullptr; };
    g_BattleWorldServices.tables = &tables;
    g_BattleWorldServices.setPieces = &pieces;
    SetStageBattleServices(adapters::StageBattle());
  }
  ~TurretBattle() {
    if (g_pBattleMain && g_pBattleMain->m_stage == &own) g_pBattleMain->m_stage = nullptr;
    own.m_objectSets[0] = nullptr;  // the kind world frees its set
    own.m_loaded = 0;
    SetStageBattleServices(nullptr);
    DestroyBattleWorld();
    g_BattleWorldServices.tables = savedTables;
    g_BattleWorldServices.setPieces = savedPieces;
  }
  TurretBattle(const TurretBattle&) = delete;
  TurretBattle& operator=(const TurretBattle&) = delete;
};

TEST_F(InBattleOverALoadedBattle, TheStagesObjectsStepAndFireInTheRunningFrames) {
  TurretBattle b;
  ASSERT_TRUE(CreateBattleWorld({&env.mainHeap, nullptr, 0, 0, 0}));
  ASSERT_NE(b.turret.Build(), nullptr);
  b.turret.object->m_stateBytes[1] = 1;
  b.turret.Record().stateFlags |= kStageStateUpdate;
  CStage& own = b.own;
  own.m_loaded = 1;
  own.m_objectSets[0] = b.turret.world.set;
  own.m_placementWorker = CStageObjectWorker::Create(&b.turret.world.heap);  // the stage frees it
  ASSERT_NE(own.m_placementWorker, nullptr);

  CInBattleState state;
  ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
  main->m_stage = &own;
  const CCharacter* world = g_pBattleWorld->GetWorldCharacter();
  ASSERT_NE(world, nullptr);
  const CProjectile* shot = nullptr;
  int frame = 0;
  for (; frame < 240 && !shot; ++frame) {
    state.Update(1.0f);
    for (const CProjectile* p = world->m_projectiles.first; p; p = p->listNext)
      if (p->stageShotWord == kStageShotWord) shot = p;
  }
  EXPECT_EQ(own.m_placementWorker->GetFramesRun(), static_cast<u32>(frame)) << "one placement pass a battle frame";
  EXPECT_EQ(own.m_frameCounter, static_cast<u32>(frame)) << "the whole stage frame ran each battle frame";
  EXPECT_NE(shot, nullptr) << "the turret fired within four seconds of battle";
  if (shot) {
    EXPECT_GT(frame, 100) << "not before its two-second interval";
    EXPECT_EQ(world->m_stats.forceIndex, 1);
    EXPECT_NEAR(shot->GetPosition().y, 50.0f, 1.0f) << "from the muzzle";
  }
  main->m_stage = &stage;
  state.Leave();
  EXPECT_EQ(main->m_stage, nullptr);
}

// The game loop with a stand-in boot (1) that changes to a stand-in battle
// frame (15), which pushes 17; 300 frames in, a kind-1 request ends the
// battle and 15 resumes, then quits.
int g_battleFrames = 0;
bool g_frameResumed = false;
f32 g_clockAtRequest = 0.0f;

TEST_F(InBattleOverALoadedBattle, RunsFromItsRowUnderTheGameLoopAndPopsToTheBattleFrame) {
  using namespace flowtest;
  plat::test::UseManualClock(true);
  test::ResetFlowStateManager();
  ASSERT_TRUE(g_FlowStateManager.Init(&env.mainHeap));
  g_FlowStateManager.ResetFrameClock();
  g_scripts.clear();
  InstallScriptedStates();
  test::SetFlowStateCreator(15, MakeScripted<15>);
  FakeRecorder recorder;
  FakeEngine engine;
  FakeUi ui;
  const S_FRAME_SERVICES savedFrame = g_FrameServices;
  g_FrameServices = {};
  g_FrameServices.recorder = &recorder;
  g_FrameServices.engine = &engine;
  g_FrameServices.ui = &ui;
  g_scripts[1].onUpdate = [](ScriptedState&, int) { ChangeFlowState(15); };
  g_battleFrames = 0;
  g_frameResumed = false;
  g_scripts[15].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(eSTATE_IN_BATTLE, 0xFFFFFFFF, 0, 0, 0);
    if (g_frameResumed) RequestQuit();
  };
  g_scripts[15].onResume = [] { g_frameResumed = true; };
  static std::vector<u32> switches;
  switches.clear();
  test::SetFlowSwitchObserver([](u32 id, u32) { switches.push_back(id); });
  test::SetFlowFrameObserver([] {
    plat::test::AdvanceClock(16667);  // a 60 Hz frame on the manual clock
    if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE) return;
    if (++g_battleFrames == 300) {
      g_clockAtRequest = g_BattleGlobals.clock;
      S_SEQUENCE_REQUEST request{};
      request.type = 1;
      (void)RequestSequence(request);
    }
  });
  const f32 clockBefore = g_BattleGlobals.clock;
  g_FlowStateManager.RunGameLoop();

  test::SetFlowSwitchObserver(nullptr);
  test::SetFlowFrameObserver(nullptr);
  EXPECT_EQ(switches, (std::vector<u32>{1, 15, 17}));
  EXPECT_TRUE(g_frameResumed) << "17 popped back to the battle frame";
  EXPECT_GE(g_battleFrames, 300);
  EXPECT_NE(g_clockAtRequest, clockBefore) << "the battle clock ran";
  EXPECT_TRUE(main->IsEmpty()) << "17's Leave unloaded the battle";
  EXPECT_EQ(g_EffectServices.stage, nullptr);
  g_FlowStateManager.DestroyFlowStates();
  for (u32 id : {1u, 2u, 3u, 4u, 5u, 15u}) test::SetFlowStateCreator(id, GetFlowStateInfo(id)->creator);
  g_scripts.clear();
  g_FrameServices = savedFrame;
  plat::test::UseManualClock(false);
}

}  // namespace
