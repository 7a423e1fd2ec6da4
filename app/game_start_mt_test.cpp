// The program's own start-up, main loop and shut-down on a written game
// folder: the build's wiring with nothing standing in, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_window.h"
#include "game/audio/at_pack.h"
#include "game/session/boot_states.h"
#include "game/session/flow_state_table.h"
#include "app/settings.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_keys.h"
#include "engine/gfx/device.h"
#include "platform/gpu/testing.h"
#include "tools/testing/sanitizers.h"
#include "game/audio/bgm_player.h"
#include "game/audio/movie_player.h"
#include "game/audio/movie_screen.h"
#include "game/audio/voice_player.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_lookups.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_manager.h"
#include "game/stage/stage.h"
#include "game/data/game_flags.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/event_scene.h"
#include "game/event/scene/event_scene_driver.h"
#include "game/event/talk/talk_motion_sets.h"
#include "game/event/talk/talk_scene.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/scene_chara_visual.h"
#include "game/battle/model/swing_point.h"
#include "game/battle/state/battle_state.h"
#include "game/effect/effect_controller.h"
#include "game/render/draw_callback_list.h"
#include "game/render/renderer.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/render/custom_chara_compositor.h"
#include "game/render/scene_root.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_services.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/window.h"
#include "sound/engine_sound.h"
#include "sound/stream_player.h"
#include "sound/stream_set.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/battle_params.h"
#include "tools/fixtures/environment_preset.h"
#include "tools/fixtures/event_folder.h"
#include "tools/fixtures/game_folder.h"
#include "tools/testing/golden.h"

namespace {

// The power at `hz` of the left channel of interleaved stereo at 48 kHz,
// from frame `first` on.
f64 LeftPower(const std::vector<f32>& out, f64 hz, size_t first = 0) {
  f64 re = 0.0, im = 0.0;
  for (size_t n = 2 * first; n + 1 < out.size(); n += 2) {
    const f64 t = static_cast<f64>(n / 2 - first) / 48000.0;
    re += out[n] * std::cos(6.283185307179586 * hz * t);
    im += out[n] * std::sin(6.283185307179586 * hz * t);
  }
  return re * re + im * im;
}

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::ProgramAudioEngine;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;
using talv::testing::S_VULKAN_RUN_PICTURES;
using talv::testing::g_made;
using talv::testing::g_reads;
using talv::testing::g_released;

const void* g_managerAtTitle = nullptr;
const void* g_compositorAtTitle = nullptr;
const void* g_effectTargetAtTitle = nullptr;

// The start-up folder has no UI common sheets: the boot state's first load
// stops at them and says so.
TEST_F(GameStart, RunsIntoTheBootStateAndReleasesEverything) {
  const S_RUN run = Run();
  EXPECT_EQ(run.status, eEXIT_GAME_FAILED) << run.err;
  EXPECT_EQ(GetStartupFailure(), nullptr) << GetStartupFailure();
  EXPECT_TRUE(TakeMissingSteps().empty());
  EXPECT_NE(run.err.find("boot: the UI system's resources failed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("flow state 1 failed to load"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("not available in this build"), std::string::npos) << run.err;
  EXPECT_EQ(g_made, (std::vector<std::string>{"flow-state manager", "UI system", "bone-set pool", "game sound"}));
  EXPECT_EQ(g_released, (std::vector<std::string>{"UI system", "flow-state manager", "bone-set pool", "game sound"}));
  std::vector<u32> expected(std::begin(fx::kStartupPixelShaderFiles), std::end(fx::kStartupPixelShaderFiles));
  expected.insert(expected.end(), {fx::kStartupFontFile, fx::kStartupBootSheetFile, fx::kStartupSoundBankFile,
                                   fx::kBootCommonSheetFiles[0]});
  EXPECT_EQ(g_reads, expected);

  DisconnectServices();
  const S_FRAME_SERVICES none{};
  EXPECT_EQ(std::memcmp(&g_FrameServices, &none, sizeof none), 0) << "a frame service outlived disconnection";
}

// Both boot passes on a folder with the boot's files, the start-up sequence
// (which waits for the player) and the title standing in: the game resource
// manager is made once, lives into the title and is gone at release.
class BootStandIn : public CFlowState {
 public:
  void Update(f32) override;
};
void BootStandIn::Update(f32) {
  if (g_FlowStateManager.GetCurrentId() == 2) {
    ChangeFlowState(1, 1);  // the start-up sequence's end
    return;
  }
  g_managerAtTitle = g_pGameResourceManager;
  g_compositorAtTitle = GetCustomCharaCompositor();
  g_effectTargetAtTitle = CEffectManager::Get() ? CEffectManager::Get()->FrameTarget() : nullptr;
  RequestQuit();
}

TEST_F(GameStart, BothBootPassesMakeTheResourceManagerAndShutDownReleasesIt) {
  test::SetFlowStateCreator(2, NewFlowState<BootStandIn>);
  test::SetFlowStateCreator(6, NewFlowState<BootStandIn>);
  const S_RUN run = Run(0, nullptr, true);
  test::SetFlowStateCreator(2, nullptr);
  test::SetFlowStateCreator(6, nullptr);
  EXPECT_EQ(run.status, eEXIT_GAME_FAILED) << run.err;  // the stand-in title quits
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(run.err.find("boot:"), std::string::npos) << run.err;
  EXPECT_NE(g_managerAtTitle, nullptr);
  EXPECT_NE(g_compositorAtTitle, nullptr);
  EXPECT_NE(g_effectTargetAtTitle, nullptr);  // the effect manager, drawing with the device
  EXPECT_EQ(CEffectManager::Get(), nullptr);
  EXPECT_EQ(g_pGameResourceManager, nullptr);
  EXPECT_EQ(GetCustomCharaCompositor(), nullptr);
  const auto read = [](u32 id) { return std::find(g_reads.begin(), g_reads.end(), id) != g_reads.end(); };
  for (u32 id : fx::kBootCommonSheetFiles) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::kBootRigSetFiles) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::BattleParamFileIds()) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::kBootPostEffectFiles) EXPECT_TRUE(read(id)) << id;
  EXPECT_TRUE(read(fx::kBootEffectRecordFile));
  for (u32 id : fx::kBootEffectBaseFiles) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::kBootEffectShaderFiles) EXPECT_TRUE(read(id)) << id;
}

// The fixture folder's story event through flow state 34 from a stand-in
// title: loaded on the loader thread, played at 30 frames a second to its
// end, the scene released and the title resumed with the pop.
bool g_eventModelCacheAtTitle = false;
u32 g_resumed = 0;
u32 g_sceneLightsAfterEvent[2] = {~0u, ~0u};

// Lights left in both managers before the scene: its Leave empties them.
void SeedSceneLights() {
  if (!g_pSceneRoot) return;
  for (CSceneLightManager& manager : g_pSceneRoot->lightManagers) {
    manager.BeginBatch();
    (void)manager.Add(SSceneLightRecord{});
    manager.EndBatch();
  }
}

class EventTitleStandIn : public CFlowState {
 public:
  void Update(f32) override;
  bool Resume(u32, u32, u32, u32) override;
};
void EventTitleStandIn::Update(f32) {
  if (g_FlowStateManager.GetCurrentId() == 2) {
    ChangeFlowState(1, 1);
    return;
  }
  g_eventModelCacheAtTitle = GetEventModelCache(0) != nullptr;
  SeedSceneLights();
  SetGameFlag(eFLAG_GALLERY + fx::kFixtureEvent);  // seen before: the player may skip it
  PushFlowState(34, fx::kFixtureEvent);
}
// What the scene states leave on the renderer, the effect manager and the
// resource manager: view 0's cluster draws holding the event scene's lights,
// the four effect layer switches and the scene load of kind 131.
struct SSceneStateMarks {
  bool eventLights = false;
  u32 layers = 0;  // bit n: layer n on
  bool sceneLoad = false;
};
SSceneStateMarks NoteSceneState() {
  SSceneStateMarks marks;
  const CViewPassBlock* block = g_pRenderer ? g_pRenderer->GetViewBlock(0) : nullptr;
  for (const CDrawCallbackList::S_NODE* n = block ? block->lists[eLIST_CLUSTER].First() : nullptr; n; n = n->next) {
    const auto* item = dynamic_cast<const CClusterDrawItem*>(n->item);
    if (item && item->function == &CEventScene::AppendLightsCallback) marks.eventLights = true;
  }
  if (const CEffectManager* effects = CEffectManager::Get(); effects && effects->Controller())
    for (u32 layer = 0; layer < 4; ++layer) marks.layers |= effects->Controller()->IsLayerEnabled(layer) ? 1u << layer : 0u;
  marks.sceneLoad = g_pGameResourceManager && g_pGameResourceManager->IsLoaded() &&
                    g_pGameResourceManager->GetMode() == CGameEventSceneDriverHost::kSceneLoadKind;
  return marks;
}
SSceneStateMarks g_marksDuringEvent, g_marksAfterEvent;
u32 g_eventFramesRun = 0;
// The event's actor 0 as the scene shows it: built by the character
// visual's model-id route with its parts, and posed in every frame.
struct SEventActorMarks {
  bool built = false;
  u32 source = ~0u;
  u32 parts = 0;
  bool attachmentOnBody = false;
  u32 frames = 0, posedFrames = 0;
  // Frames in which the engine's hierarchy carried the left knee on its
  // hip, which the motion turns (its bind offset through the hip's world
  // matrix).
  u32 carriedFrames = 0;
  f32 kneeWorld[3] = {};
  // Its two bone followers (its person-list record asks for them; the
  // script runs them): frames it held both, and frames in which each one
  // had started and its role's joint stood where the follower put it.
  u32 followerFrames = 0, followedFrames[2] = {};
};
SEventActorMarks g_eventActor;
// The event's movie plane: made by the script's start pass, first playing
// in the script frame noted, and the movie player the scene made for it.
// Its file's frames as the player handed them to the plane: the frame
// texture's size and the latest frame's start (microseconds).
struct SEventMovieMarks {
  bool planeFromStart = false, planeSeen = false, playerDuringEvent = false;
  i32 firstPlayingFrame = -1;
  u32 frameWidth = 0, frameHeight = 0;
  i64 lastFrameStart = -1;
  // The mixer's output over 20 passes from the first frame handed over.
  std::vector<f32> audio;
};
SEventMovieMarks g_eventMovie;
void NoteEventMovie(const CEventScene& scene) {
  SEventMovieMarks& m = g_eventMovie;
  if (!m.planeSeen) m.planeFromStart = scene.HasMoviePlane();
  m.planeSeen = true;
  orgl::CMoviePlayer* player = orgl::GetMoviePlayer();
  m.playerDuringEvent = m.playerDuringEvent || player != nullptr;
  if (scene.IsMoviePlaying() && m.firstPlayingFrame < 0) m.firstPlayingFrame = scene.frame;
  if (const orgl::CDX11Texture* frame = player && scene.IsMoviePlaying() ? player->GetFrameTexture() : nullptr) {
    if (m.frameWidth == 0) {
      const ProgramAudioEngine engine;
      if (engine.Get() && plat::test::StartAudioCapture(engine.Get()) && plat::test::RunAudioPasses(engine.Get(), 20))
        m.audio = plat::test::TakeAudioCapture(engine.Get());
    }
    m.frameWidth = frame->m_binding.width;
    m.frameHeight = frame->m_binding.height;
    m.lastFrameStart = static_cast<i64>(player->GetPosition());
  }
}
// The bone's bind offset through its parent's world matrix, when the
// parent is turned and the bone stands there.
bool CarriedOnTurnedParent(const CSceneCharaVisual& v, u32 bone) {
  const PoseJoint& bind = v.modelSet->poseView.bindPose[bone];
  const orgl::S_FLOAT_MATRIX44* own = v.GetBoneMatrix(bone);
  const orgl::S_FLOAT_MATRIX44* parent = bind.parent >= 0 ? v.GetBoneMatrix(static_cast<u32>(bind.parent)) : nullptr;
  if (!own || !parent || std::fabs(parent->m[1][1] - 1.0f) < 1e-3f) return false;
  for (int c = 0; c < 3; ++c) {
    const f32 expected = bind.position[0] * parent->m[0][c] + bind.position[1] * parent->m[1][c] +
                         bind.position[2] * parent->m[2][c] + parent->m[3][c];
    if (std::fabs(own->m[3][c] - expected) > 1e-2f) return false;
  }
  return true;
}
void NoteEventActor(CEventScene& scene) {
  const CSceneCharaVisual* v = scene.GetActors().GetVisual(0);
  if (!v || !v->modelSet) return;
  g_eventActor.built = true;
  g_eventActor.source = v->sourceKind;
  g_eventActor.parts = v->modelSet->partCount;
  g_eventActor.attachmentOnBody = v->modelSet->partCount > 1 && v->modelSet->parts[1] &&
                                  v->modelSet->parts[1]->bodyModel == v->modelSet->parts[0];
  ++g_eventActor.frames;
  // Posed: the table poses it this frame and its bones have matrices.
  if (scene.GetActors().IsPosed(0) && v->GetBoneCount() > 0 && v->GetBoneMatrix(0)) ++g_eventActor.posedFrames;
  if (v->HoldsBoneFollowers()) {
    ++g_eventActor.followerFrames;
    for (u32 k = 0; k < 2; ++k) {
      const CSwingPoint& point = *v->springs[k];
      const u32 bone = v->RoleBone(fx::kFixtureFollowerRoles[k]);
      // The pose step keeps two matrix arrays: the follower wrote the one it posed.
      const orgl::S_FLOAT_MATRIX44* arrays[2] = {v->modelSet->poseView.jointMatrices,
                                                  v->modelSet->poseView.previousJointMatrices};
      bool followed = false;
      for (const orgl::S_FLOAT_MATRIX44* m : arrays)
        followed = followed || (m && bone < v->GetBoneCount() && std::fabs(m[bone].m[3][0] - point.current.x) < 1e-4f &&
                                std::fabs(m[bone].m[3][1] - point.current.y) < 1e-4f &&
                                std::fabs(m[bone].m[3][2] - point.current.z) < 1e-4f);
      g_eventActor.followedFrames[k] += point.initialised && bone == fx::kFixtureFollowerRoles[k] && followed ? 1 : 0;
    }
  }
  const u32 knee = fx::kFixtureLegJoints[0][1];
  if (v->GetBoneCount() <= knee) return;
  if (CarriedOnTurnedParent(*v, knee)) ++g_eventActor.carriedFrames;
  std::memcpy(g_eventActor.kneeWorld, v->GetBoneMatrix(knee)->m[3], sizeof g_eventActor.kneeWorld);
}

// The script's staging at its start: the stage it names built by the scene
// itself, its environment block cached and selected, the active flag.
struct SEventStagingMarks {
  u32 stageNumber = 0;
  bool stageOwned = false, environmentCached = false, activeFlag = false;
  // Its block current (a cached copy, floats 385 and 386 set) and no id left
  // waiting.
  bool environmentSelected = false;
  // The event's music: an event channel of its pack sounding, and the
  // stream's request for the cut's track.
  bool channelPlayed = false;
  i32 requestedTrack = -1;
  // The entry's xWMA stream as the channel's player read it, and the mixer's
  // output over 60 passes from its first playing frame, heard from 300 ms on.
  SOrslStreamInfo channelInfo{};
  u64 channelSamples = 0;
  std::vector<f32> channelAudio;
  // The staging's effects from the event's bank: the world one (slot 0,
  // stopped at once) and the one on actor 0's bone (slot 1, fading out).
  bool worldSpawned = false, boneSpawned = false, worldAliveAfter = false, boneFading = false;
  // The music frame's two effects: the world one's fade-in time and its
  // flag from the staging's flag for effect 0; the one linked to actor 0
  // hidden exactly while the actor is (frames seen, frames that agreed).
  bool fadingSeen = false;
  bool fadingFlagged = false;
  u32 linkedFrames = 0, linkedAgreed = 0;
  i32 linkedActor = -2;
  // The scene linked the resource caches before its requests: the model
  // and model-texture caches' loaders point at the manager's state word.
  bool cachesLinked = false;
  // The environment block after the staging: the shadow floats (60-66), the
  // guarded vector and its nine (518-529), record 0 of 5490 (159-161, 165,
  // 169, 171, 170), and a value no command writes.
  f32 untouched = 0.0f;
  std::array<f32, 7> shadow{};
  std::array<f32, 12> guarded{};
  std::array<f32, 7> record{};
};
SEventStagingMarks g_eventStaging;
// A value of the event's environment block that no command of the fixture
// event writes.
constexpr u32 kUntouchedPresetValue = 200;
void NoteEventStaging(CEventScene& scene) {
  SEventStagingMarks& m = g_eventStaging;
  if (const CStage* stage = scene.GetStageLoader().GetStage()) m.stageNumber = stage->m_stageNumber;
  m.stageOwned = m.stageOwned || scene.GetStageLoader().OwnsStage();
  m.environmentCached = m.environmentCached || scene.IsEnvironmentCached(fx::kFixtureEventEnvironment);
  if (CGameResourceManager* manager = g_pGameResourceManager) {
    const u32* word = manager->GetSharedStateWord();
    m.cachesLinked = manager->GetModelCache() && manager->GetModelCache()->GetLoaderA().GetSharedState() == word &&
                     manager->GetModelTextureCache() &&
                     manager->GetModelTextureCache()->GetLoaderA().GetSharedState() == word;
  }
  const CEventEnvironmentCache& environment = scene.GetEnvironment();
  m.environmentSelected = m.environmentSelected || (environment.GetRequestedId() == CEventEnvironmentCache::kNone &&
                                                    environment.Current()[385] == 1.0f &&
                                                    environment.Current()[386] == 1.0f);
  m.activeFlag = m.activeFlag || EventSceneActiveFlag == 1;
  if (scene.frame > fx::kFixtureEventStagingFrame && scene.frame < fx::kFixtureEventCutFrame) {
    const f32* block = environment.Current();
    m.untouched = block[kUntouchedPresetValue];
    for (u32 i = 0; i < m.shadow.size(); ++i) m.shadow[i] = block[60 + i];
    for (u32 i = 0; i < m.guarded.size(); ++i) m.guarded[i] = block[518 + i];
    constexpr u32 kRecordFloats[7] = {159, 160, 161, 165, 169, 171, 170};
    for (u32 i = 0; i < m.record.size(); ++i) m.record[i] = block[kRecordFloats[i]];
  }
  const EffectHandle world = scene.GetEffects().GetSlot(0), bone = scene.GetEffects().GetSlot(1);
  m.worldSpawned = m.worldSpawned || world.index != kInvalidEffectHandle.index;
  m.boneSpawned = m.boneSpawned || bone.index != kInvalidEffectHandle.index;
  if (CEffectManager* effects = CEffectManager::Get(); effects && effects->Controller()) {
    const CEventEffectTable& table = scene.GetEffects();
    if (const EffectInstance* i = effects->Controller()->GetValidInstance(table.GetSlot(fx::kFixtureEventFadingSlot));
        i && !m.fadingSeen) {
      m.fadingSeen = true;
      m.fadingFlagged = (i->playFlags & kEffectPlayQuality) != 0;
    }
    if (const EffectInstance* i = effects->Controller()->GetValidInstance(table.GetSlot(fx::kFixtureEventLinkedSlot));
        i && table.GetLinkId(fx::kFixtureEventLinkedSlot) >= 0) {
      m.linkedActor = table.GetLinkId(fx::kFixtureEventLinkedSlot);
      ++m.linkedFrames;
      const bool hidden = (i->stateFlags & kEffectStateHidden) != 0;
      if (hidden == !scene.IsActorVisible(m.linkedActor)) ++m.linkedAgreed;
    }
  }
  if (scene.frame > fx::kFixtureEventStagingFrame && CEffectManager::Get()) {
    m.worldAliveAfter = m.worldAliveAfter || IsEffectAlive(CEffectManager::Get(), world) != 0;
    m.boneFading = m.boneFading ||
                   (IsEffectAlive(CEffectManager::Get(), bone) != 0 && scene.GetEffects().GetLinkId(1) == -1);
  }
  if (g_pBgmPlayer) {
    for (u32 channel = 1; channel <= 2 && !m.channelPlayed; ++channel) {
      if (!g_pBgmPlayer->IsChannelPlaying(channel)) continue;
      m.channelPlayed = true;
      const ProgramAudioEngine engine;
      if (engine.Get() && plat::test::StartAudioCapture(engine.Get()) &&
          plat::test::RunAudioPasses(engine.Get(), 60))
        m.channelAudio = plat::test::TakeAudioCapture(engine.Get());
      SOrslStrStatus status{};
      if (OrslStreamGetStatus(g_pBgmPlayer->GetAuxPlayer(channel)->GetLibraryPlayer(), &status) == kOrslOk) {
        m.channelInfo = status.info;
        m.channelSamples = status.samplesPlayed;
      }
    }
    if (scene.frame >= fx::kFixtureEventMusicFrame && scene.frame < fx::kFixtureEventCutFrame)
      m.requestedTrack = g_pBgmPlayer->GetRequestedTrack();
  }

}

// The script's camera cut: the cuts the scene listed, the frames before it
// on a camera motion, and the frames from two after it on which the camera
// stood where motion 1 holds it and actor 0 stayed shown.
struct SEventCutMarks {
  i32 cuts = -1, firstCut = -1;
  bool motionBefore = false;
  u32 framesAfter = 0, onMotion = 0, actorShown = 0;
};
SEventCutMarks g_eventCut;
bool Near3(const orgl::S_FLOAT_VECTOR4& v, const f32 (&want)[3]) {
  return std::fabs(v.x - want[0]) < 1e-3f && std::fabs(v.y - want[1]) < 1e-3f && std::fabs(v.z - want[2]) < 1e-3f;
}
void NoteEventCut(CEventScene& scene) {
  SEventCutMarks& m = g_eventCut;
  m.cuts = scene.GetCutIndex();
  m.firstCut = m.cuts > 0 ? scene.GetCut(0) : -1;
  const CEventCamera& camera = scene.GetCamera();
  if (scene.frame < fx::kFixtureEventCutFrame) m.motionBefore = m.motionBefore || camera.GetMotion() != nullptr;
  if (scene.frame < fx::kFixtureEventCutFrame + 2) return;
  ++m.framesAfter;
  m.onMotion += camera.GetMotion() && camera.GetMotion()->camera && Near3(camera.GetEye(), fx::kFixtureEventCutEye) &&
                        Near3(camera.GetTarget(), fx::kFixtureEventCutTarget)
                    ? 1
                    : 0;
  m.actorShown += scene.GetActors().IsVisible(0) ? 1 : 0;
}

// The player's skip a few frames before the script's late music command:
// the frame the skip was pressed, and the frame and asked-for track once the
// scene had taken it (its skip state 2).
struct SEventSkipMarks {
  bool seenCleared = false;
  u8 keyDown = 0;
  i32 pressedAt = -1, takenAt = -1;
  i32 trackBefore = -1, trackTaken = -1;
};
SEventSkipMarks g_eventSkip;
void SkipTheEventLate(CEventScene& scene) {
  SEventSkipMarks& k = g_eventSkip;
  if (k.keyDown && k.pressedAt >= 0) plat::test::KeyEvent(k.keyDown, false), k.keyDown = 0;
  const i32 track = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
  if (k.pressedAt < 0 && scene.frame >= fx::kFixtureEventLateMusicFrame - 6) {
    k.pressedAt = scene.frame;
    k.trackBefore = track;
    k.keyDown = talv::testing::KeyFor(kUiButtonStart);
    plat::test::KeyEvent(k.keyDown, true);
  } else if (k.pressedAt >= 0 && k.takenAt < 0 && scene.GetSkipState() == 2) {
    k.takenAt = scene.frame;
    k.trackTaken = track;
  }
}

// The companion movie after the event (flow state 70): the event the
// scene singleton ran beside it, the furthest the movie got, the music
// tracks asked for while it played, and the one asked for once it popped.
struct SCompanionMarks {
  i32 sceneEvent = -1;
  u64 furthest = 0;
  std::vector<i32> tracksDuring;
  i32 trackAfter = -1;
};
SCompanionMarks g_companion;
void NoteCompanionMovie() {
  if (const CEventScene* scene = CEventScene::Get()) g_companion.sceneEvent = scene->GetCurrentEvent();
  if (const orgl::CNumberedMovieScreen* screen = orgl::GetNumberedMovieScreen())
    g_companion.furthest = std::max(g_companion.furthest, screen->GetPosition());
  const i32 track = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
  if (g_companion.tracksDuring.empty() || g_companion.tracksDuring.back() != track)
    g_companion.tracksDuring.push_back(track);
}

bool EventTitleStandIn::Resume(u32, u32, u32, u32) {
  if (++g_resumed == 2) {
    g_companion.trackAfter = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
    RequestQuit();
    return true;
  }
  g_marksAfterEvent = NoteSceneState();
  for (u32 i = 0; i < 2; ++i)
    g_sceneLightsAfterEvent[i] = g_pSceneRoot ? g_pSceneRoot->lightManagers[i].GetCount() +
                                                    g_pSceneRoot->lightManagers[i].GetBatchCount()
                                              : ~0u;
  PushFlowState(70, fx::kFixtureCompanionMovie);
  return true;
}

TEST_F(GameStart, FlowState34PlaysTheFixtureEventAndPops) {
  test::SetFlowStateCreator(2, NewFlowState<EventTitleStandIn>);
  test::SetFlowStateCreator(6, NewFlowState<EventTitleStandIn>);
  g_resumed = 0;
  g_eventFramesRun = 0;
  g_eventActor = {};
  g_eventMovie = {};
  g_eventStaging = {};
  g_eventCut = {};
  g_companion = {};
  g_eventSkip = {};
  const u32 frameModeBefore = GetFrameMode();
  test::SetFlowFrameObserver([] {
    if (g_FlowStateManager.GetCurrentId() == 70 && !g_FlowStateManager.IsLoading()) NoteCompanionMovie();
    // The loader thread makes the scene: it is read once no load runs.
    if (g_FlowStateManager.GetCurrentId() != 34 || g_FlowStateManager.IsLoading()) return;
    CEventScene* scene = CEventScene::Get();
    // Seen before it started (a skip is offered): the flag is taken back
    // for the event to set it again at its end.
    if (scene && !g_eventSkip.seenCleared) {
      SetGameFlag(eFLAG_GALLERY + fx::kFixtureEvent, 0);
      g_eventSkip.seenCleared = true;
    }
    if (scene) NoteEventMovie(*scene), NoteEventStaging(*scene), NoteEventCut(*scene), SkipTheEventLate(*scene);
    if (!scene || scene->frame < 10) return;
    if (++g_eventFramesRun == 1) g_marksDuringEvent = NoteSceneState();
    NoteEventActor(*scene);
  });
  // The fixture's character model files, as the battle roads name them.
  SetResourceFileTables(&fx::FixtureResourceFileTables());
  // The event's flags stay this test's: later runs in the process start
  // with the flags they had (the options page shows what they unlock).
  const CGameFlags flagsBefore = g_GameFlags;
  const S_RUN run = Run(0, nullptr, true);
  const CGameFlags flagsAfter = g_GameFlags;
  g_GameFlags = flagsBefore;
  SetResourceFileTables(nullptr);
  test::SetFlowFrameObserver(nullptr);
  test::SetFlowStateCreator(2, nullptr);
  test::SetFlowStateCreator(6, nullptr);
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason() << run.err;
  EXPECT_EQ(g_resumed, 2u) << "the event and then the movie resume the title";
  EXPECT_TRUE(g_eventModelCacheAtTitle);
  EXPECT_EQ(GetEventModelCache(0), nullptr);  // released with the resource manager
  EXPECT_EQ(CEventScene::Get(), nullptr);
  EXPECT_EQ(GetFrameMode(), frameModeBefore);
  EXPECT_TRUE(flagsAfter.IsSet(eFLAG_GALLERY + fx::kFixtureEvent));
  EXPECT_NE(std::find(g_reads.begin(), g_reads.end(), fx::kFixtureEvent), g_reads.end());
  // The event's motion bank was read and its gallery row's flag set.
  EXPECT_NE(std::find(g_reads.begin(), g_reads.end(), 35 + fx::kFixtureEvent), g_reads.end());
  EXPECT_TRUE(flagsAfter.IsSet(static_cast<u32>(fx::kFixtureEventGameFlag)));
  EXPECT_EQ(g_sceneLightsAfterEvent[0], 0u) << "the scene's Leave resets both light managers";
  EXPECT_EQ(g_sceneLightsAfterEvent[1], 0u);
  // While the event runs the renderer's view 0 takes the event set-up with
  // the scene's lights, only the event's effect layer (2) runs and the scene
  // load of its own holds the view; after it the passes are reset, the
  // layers are the default ones and the load is released.
  ASSERT_GT(g_eventFramesRun, 0u);
  EXPECT_TRUE(g_marksDuringEvent.eventLights);
  EXPECT_EQ(g_marksDuringEvent.layers, 0b0100u);
  EXPECT_TRUE(g_marksDuringEvent.sceneLoad) << "outside a battle the event loads a scene of its own";
  EXPECT_FALSE(g_marksAfterEvent.eventLights);
  EXPECT_EQ(g_marksAfterEvent.layers, 0b1011u);
  EXPECT_FALSE(g_marksAfterEvent.sceneLoad);
  // The event's actor is the fixture character as a whole: its two parts,
  // the second hanging on the body, posed by the motion every frame.
  ASSERT_TRUE(g_eventActor.built);
  EXPECT_EQ(g_eventActor.source, CCharaVisual::eSOURCE_MODEL_ID);
  EXPECT_EQ(g_eventActor.parts, 2u);
  EXPECT_TRUE(g_eventActor.attachmentOnBody);
  EXPECT_GT(g_eventActor.frames, 10u);
  EXPECT_EQ(g_eventActor.posedFrames, g_eventActor.frames);
  // It holds its two bone followers, which the script runs: after its pose
  // each one starts on its role's joint and writes the joint where it
  // swings, every frame.
  EXPECT_EQ(g_eventActor.followerFrames, g_eventActor.frames) << "the actor was built without its bone followers";
  EXPECT_EQ(g_eventActor.followedFrames[0], g_eventActor.frames);
  EXPECT_EQ(g_eventActor.followedFrames[1], g_eventActor.frames);
  // The script's movie: its start form made the scene's movie plane (and
  // the movie player) before playback; the plane starts playing at the
  // command's frame (the first frame seen at or after it; a slow frame
  // steps the clock over several), not before; the player is gone with the
  // scene.
  EXPECT_TRUE(g_eventMovie.planeFromStart);
  EXPECT_TRUE(g_eventMovie.playerDuringEvent);
  EXPECT_GE(g_eventMovie.firstPlayingFrame, fx::kFixtureEventMovieFrame);
  EXPECT_LT(g_eventMovie.firstPlayingFrame, fx::kFixtureEventEndFrame);
  EXPECT_EQ(orgl::GetMoviePlayer(), nullptr);
  // The movie table's file is the folder's: the player decoded it and handed
  // the plane its frames at the file's size, the later ones at the file's
  // rate (the scene's clock gives it more than a second before the end).
  ASSERT_NE(orgl::FindMovieEntry(fx::kFixtureEventMovie), nullptr);
  EXPECT_EQ(std::string("MOVIE/IM/") + orgl::FindMovieEntry(fx::kFixtureEventMovie)->fileName + ".mp4",
            fx::kFixtureEventMovieFile);
  EXPECT_EQ(g_eventMovie.frameWidth, fx::kFixtureEventMovieWidth);
  EXPECT_EQ(g_eventMovie.frameHeight, fx::kFixtureEventMovieHeight);
  constexpr i64 kFrameUs = 1'000'000 / fx::kFixtureEventMovieFps;
  EXPECT_GE(g_eventMovie.lastFrameStart, kFrameUs) << "the movie never got past its first frame";
  EXPECT_LT(g_eventMovie.lastFrameStart, kFrameUs * fx::kFixtureEventMovieFrames);
  EXPECT_EQ(g_eventMovie.lastFrameStart % kFrameUs, 0) << "a frame time off the file's rate";
  // Its sound track plays beside the frames: the mixer hears its tone.
  ASSERT_GE(g_eventMovie.audio.size(), 2u * 48000 / 5) << "the mixer's output was not captured";
  {
    const f64 tone = LeftPower(g_eventMovie.audio, fx::kFixtureEventMovieToneHz),
              beside = LeftPower(g_eventMovie.audio, fx::kFixtureEventMovieToneHz * 1.5);
    EXPECT_GT(tone, 100.0 * beside) << "no movie tone in the mix: " << tone << " against " << beside;
    EXPECT_GT(tone, 1.0) << "the movie's sound is too quiet to be its track";
  }
  // The stage the script names, built for the event (no battle holds one);
  // its environment block cached in the start pass and selected in the main
  // one; the scene marked active.
  EXPECT_EQ(g_eventStaging.stageNumber, static_cast<u32>(fx::kFixtureEventStage));
  EXPECT_TRUE(g_eventStaging.stageOwned);
  EXPECT_TRUE(g_eventStaging.cachesLinked) << "the scene requested its resources without linking the caches";
  EXPECT_TRUE(g_eventStaging.environmentCached);
  EXPECT_TRUE(g_eventStaging.environmentSelected);
  EXPECT_TRUE(g_eventStaging.activeFlag);
  // The environment commands after the hour's preset wrote their floats:
  // the shadow run (the Shadows setting below 3 overrides none), the
  // guarded vector (its cells past the guard) with its nine, the record
  // the selector chose.
  // The rest is the hour's record of the event's preset file as it stands
  // (an event's file is copied whole, not spread over the battle's key
  // times, which would give record 28 there).
  EXPECT_EQ(g_eventStaging.untouched, fx::PresetMarker(fx::kFixtureEventHourRecord, kUntouchedPresetValue));
  for (u32 i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(g_eventStaging.shadow[i], fx::kFixtureEventShadowCells[i]) << i;
  for (u32 i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(g_eventStaging.guarded[i], fx::kFixtureEventGuardedCells[i]) << i;
  for (u32 i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(g_eventStaging.record[i], fx::kFixtureEventRecordCells[i]) << i;
  EXPECT_TRUE(g_eventStaging.channelPlayed) << "the event's pack entry never sounded";
  // The entry is WMA: the channel plays what the decoder made of it, a mono
  // stream of the pack's rate and its packet table's length, and the mixer
  // hears its 440 Hz tone (well above the power at 660 Hz).
  const SOrslStreamInfo& entry = g_eventStaging.channelInfo;
  EXPECT_EQ(entry.channels, 1u);
  EXPECT_EQ(entry.sampleRate, fx::kFixtureEventMusicRate);
  EXPECT_EQ(entry.length, fx::EventMusicDecodedFrames());
  EXPECT_GT(g_eventStaging.channelSamples, 0u) << "the decoded stream never played";
  EXPECT_GE(entry.length, fx::kFixtureEventMusicRate) << "the tone's second is not all there";
  ASSERT_GE(g_eventStaging.channelAudio.size(), 2u * 48000 * 6 / 10) << "the mixer's output was not captured";
  {
    // Left channel from 300 ms on (the channel opens on a fade-free start,
    // the staging's sounds of frame 5 are over by then).
    constexpr size_t kFrom = 48000 * 3 / 10;
    const f64 tone = LeftPower(g_eventStaging.channelAudio, fx::kFixtureEventMusicHz, kFrom),
              beside = LeftPower(g_eventStaging.channelAudio, fx::kFixtureEventMusicHz * 1.5, kFrom);
    EXPECT_GT(tone, 100.0 * beside) << "no 440 Hz tone in the mix: " << tone << " against " << beside;
    EXPECT_GT(tone, 1.0) << "the tone is too quiet to be the stream";
  }
  EXPECT_TRUE(g_eventStaging.worldSpawned);
  EXPECT_TRUE(g_eventStaging.boneSpawned);
  EXPECT_FALSE(g_eventStaging.worldAliveAfter) << "a stop of 0 frames releases the effect at once";
  EXPECT_TRUE(g_eventStaging.boneFading) << "a stop over frames lets the effect fade, unlinked";
  // The world effect carries the staging's flag (its fade-in is a run
  // ahead that the effect thread takes at its next step, whenever that
  // comes). The one on actor 0 keeps the actor's link and is hidden
  // exactly while the actor is.
  EXPECT_TRUE(g_eventStaging.fadingSeen);
  EXPECT_TRUE(g_eventStaging.fadingFlagged);
  EXPECT_EQ(g_eventStaging.linkedActor, 0);
  EXPECT_GT(g_eventStaging.linkedFrames, 1u);
  EXPECT_EQ(g_eventStaging.linkedAgreed, g_eventStaging.linkedFrames);
  EXPECT_EQ(g_eventStaging.requestedTrack, static_cast<i32>(CBgmPlayer::MakeTrackKey(fx::kFixtureEventStreamTrack, 0)));
  // The motion turns the left hip; the body's model object carries the
  // knee below it round with it.
  EXPECT_EQ(g_eventActor.carriedFrames, g_eventActor.frames)
      << g_eventActor.kneeWorld[0] << " " << g_eventActor.kneeWorld[1] << " " << g_eventActor.kneeWorld[2];
  // The camera cut: listed by the script's first passes, it put the
  // camera on the bank's camera motion (none before), which holds it at the
  // motion's eye and target; actor 0's show timer kept it through the cut.
  EXPECT_EQ(g_eventCut.cuts, 1);
  EXPECT_EQ(g_eventCut.firstCut, fx::kFixtureEventCutFrame);
  EXPECT_FALSE(g_eventCut.motionBefore);
  ASSERT_GT(g_eventCut.framesAfter, 0u) << "no frame after the cut was seen";
  EXPECT_EQ(g_eventCut.onMotion, g_eventCut.framesAfter) << "the camera left the cut's motion";
  EXPECT_EQ(g_eventCut.actorShown, g_eventCut.framesAfter) << "the cut hid the actor its timer shows";
  // The player skipped a few frames before the script's late music: the
  // skip-check pass recorded that command and, the scene carrying no
  // request word, carried it out in the frame the skip was taken, before
  // the command's own frame.
  ASSERT_GE(g_eventSkip.takenAt, 0) << "the skip was not taken";
  EXPECT_LT(g_eventSkip.takenAt, fx::kFixtureEventLateMusicFrame);
  const i32 lateTrack = static_cast<i32>(CBgmPlayer::MakeTrackKey(fx::kFixtureEventLateTrack, 0));
  EXPECT_NE(g_eventSkip.trackBefore, lateTrack);
  EXPECT_EQ(g_eventSkip.trackTaken, lateTrack);
  // After the event the movie with a companion event: the scene singleton
  // ran the companion beside the playing movie, whose script asked the
  // stream for its track by the movie's clock. The movie's end runs the
  // skip-check pass, which only records the script's later music command:
  // a companion's scene carries a request word, so the record is not
  // carried out and the companion's track is still the one asked for.
  EXPECT_EQ(g_companion.sceneEvent, static_cast<i32>(fx::kFixtureCompanionEvent));
  EXPECT_GE(g_companion.furthest, 1'000'000u / fx::kFixtureEventMovieFps) << "the movie never got past its first frame";
  const i32 during = static_cast<i32>(CBgmPlayer::MakeTrackKey(fx::kFixtureCompanionTrack, 0));
  EXPECT_NE(std::find(g_companion.tracksDuring.begin(), g_companion.tracksDuring.end(), during),
            g_companion.tracksDuring.end())
      << "the companion's stream track was never asked for";
  EXPECT_EQ(g_companion.trackAfter, during);
}

// The fixture folder's talk through its type-1 gallery row into flow state
// 35 from a stand-in title: loaded on the loader thread, its person built,
// its line shown and confirmed, the talk closed and the title resumed. The
// cinema overlay is on while the talk plays and off after.
u32 g_talkResumed = 0;
bool g_talkLineShown = false, g_cinemaDuringTalk = false, g_cinemaAfterTalk = true;
// What the talk's script did on screen: its texts in order, a fade to black,
// the shake, its camera's field of view (radians, narrowest and widest), the
// special person's fade.
struct S_TALK_SEEN {
  std::vector<std::string> texts;
  bool fadedToBlack = false, shook = false, specialShown = false, specialFaded = false, personTurned = false;
  bool fovChanging = false;  // the camera's field-of-view change ran
  // The cross-fade: the picture captured at the draw after the command and
  // drawn over the talk for the script's 6 ticks.
  bool crossFading = false;
  // The special person's second stance: its pack asked of the motion sets
  // (the script's variant read as the talk set up), then taken.
  bool secondStanceAsked = false;
  i32 specialVariant = -1;
  f32 crossFadeDuration = 0.0f;
  f32 fovMin = 10.0f, fovMax = 0.0f;
  u32 answerShown = 0;  // frames the two answers stood in the window
  // The person's face: its pose set held, the lip package's track on its
  // open-mouth key, and how far that lifted the face bone.
  bool faceHeld = false, spoke = false;
  u32 mouthKey = 0;
  f32 mouthLift = 0.0f;
  // The voice lines that sounded, in order, and the last one's stream as the
  // voice channel played it: volume, send level of its route, format, the
  // frames it got through; the player's flags then.
  std::vector<i32> voices;
  f32 voiceVolume = -1.0f;
  u32 voiceFlags = 0, voiceChannels = 0, voiceRate = 0, voiceLength = 0;
  u64 voiceSamples = 0;
  bool voiceIdleAfter = false;  // the channel went quiet once the line ended
  // The music's segments as they started (their sections' places in the
  // story pack), the sections asked for, and whether the stream fell silent
  // between the first segment and the next.
  std::vector<i32> musicSegments, musicSections;
  bool musicSilentBetween = false;
  // The places the talk stood on as they changed (origin and yaw), and the
  // stage it built for them.
  std::vector<std::array<f32, 4>> places;
  i32 lastPlace = -1;
  u32 stageNumber = 0, stageCurrentId = 0;
  bool stageOwned = false;
  // The first place's prop (person and where its world matrix stands) and
  // the props left at the end.
  i32 propPerson = -1;
  f32 propAt[3] = {};
  u32 propsAtEnd = ~0u;
  f32 cueExtra = 0.0f, cueExtraLowest = 0.0f;  // the camera's extra word at its largest and smallest
  // The actors' fades as the cast ran them: the person's alpha at its
  // highest; the special person's once it was fully in, and whether it then
  // ended faded out.
  f32 personAlphaMax = 0.0f, specialAlphaAfterIn = 1.0f;
  bool specialIn = false, specialFadedOut = false;
  bool specialRemoved = false;  // off the cast (exit 0) after it had been on it
  // The special person's motions as they became current, each with the
  // frame count of the motion its body then held.
  std::vector<std::pair<i32, u32>> specialMotions;
  // The person's positions in the talk's frame as they changed.
  std::vector<std::array<f32, 3>> personPositions;
  // The backdrop command's sets: the props' texture set held by the cast and
  // the stage's current stage texture.
  bool propTexturesHeld = false, stageTextureHeld = false;
  // The script's effect: held under its tag (live, placed where the script
  // put it in the talk's frame), and its entry after the stop.
  bool effectHeld = false, effectFreedAfter = false;
  f32 effectAt[3] = {};
};
S_TALK_SEEN g_talkSeen;

// Notes the talk's effect entries: a live one under the script's tag, and
// whether the tag was let go once the stop ran.
void NoteTalkEffects(CTalkScene& scene, S_TALK_SEEN* seen) {
  CEffectManager* manager = CEffectManager::Get();
  bool held = false;
  for (u32 n = 0; n < TalkEffectSet::kEntries; ++n) {
    if (scene.GetEffects().GetTag(n) != fx::kFixtureTalkEffectTag) continue;
    const EffectHandle h = scene.GetEffects().GetHandle(n);
    const EffectInstance* instance =
        manager && manager->Controller() ? manager->Controller()->GetValidInstance(h) : nullptr;
    if (!instance) continue;
    held = true;
    for (u32 c = 0; c < 3; ++c) seen->effectAt[c] = instance->local.m[3][c];
  }
  seen->effectHeld = seen->effectHeld || held;
  if (seen->effectHeld) seen->effectFreedAfter = !held;
}

// Notes the music's segments and sections while the talk runs.
void NoteTalkMusic(S_TALK_SEEN* seen) {
  CAtStreamPlayer* player = g_pBgmPlayer ? g_pBgmPlayer->GetStreamPlayer() : nullptr;
  if (!player) return;
  const i32 tag = player->GetEngine()->GetLastStartedTag();
  if (tag >= 0 && (seen->musicSegments.empty() || seen->musicSegments.back() != tag)) seen->musicSegments.push_back(tag);
  const i32 section = g_pBgmPlayer->GetPlayingTrack();
  if (section >= 0 && (seen->musicSections.empty() || seen->musicSections.back() != section))
    seen->musicSections.push_back(section);
  if (seen->musicSegments.size() == 1 && !(player->GetState() & 1)) seen->musicSilentBetween = true;
}

// The music's segments start on the segment engine's thread, on the mixer's
// clock, which the talk's frames do not keep pace with (its lines go on by
// themselves on the run's clock, the staging runs in a frame or two): a
// frame in which the music has asked for a section whose segment has not
// started yet is held until it has, the device updated as a frame does
// meanwhile (a prepared segment's start goes to its channel with it). The
// guard only ends a hang (and holds no frame after that).
bool g_talkMusicHung = false;
void HoldForTalkMusic() {
  using std::chrono::steady_clock;
  CAtStreamPlayer* player = g_pBgmPlayer ? g_pBgmPlayer->GetStreamPlayer() : nullptr;
  const orgl::CSoundDevice* sound = orgl::GetSoundDevice(0);
  if (!player || !sound || g_talkMusicHung) return;
  const i32 requested = g_pBgmPlayer->GetRequestedTrack();
  for (i32 section = 0; section < 2; ++section) {
    if (requested != static_cast<i32>(CBgmPlayer::MakeTrackKey(fx::kFixtureTalkMusic[section], 0))) continue;
    const auto guardEnd = steady_clock::now() + std::chrono::seconds(10);
    while (player->GetEngine()->GetLastStartedTag() != section && steady_clock::now() < guardEnd) {
      (void)OrslDeviceUpdate(sound->GetLibraryDevice(), kOrslUpdateAll);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_talkMusicHung = player->GetEngine()->GetLastStartedTag() != section;
  }
}

// Notes what the voice player sounds while the talk runs.
void NoteTalkVoice(S_TALK_SEEN* seen) {
  const CVoicePlayer* voice = g_pVoicePlayer;
  if (!voice) return;
  if (!voice->IsPlaying()) {
    seen->voiceIdleAfter = !seen->voices.empty() && voice->IsIdle() && !voice->IsChannelSounding();
    return;
  }
  if (seen->voices.empty() || seen->voices.back() != voice->GetVoiceId()) seen->voices.push_back(voice->GetVoiceId());
  seen->voiceIdleAfter = false;
  SOrslStrSetStatus status{};
  f32 level = 0.0f;
  const i32 rc = OrslStrSetGetStatus(voice->GetLibrarySet(), 0, &status, &level);
  if (rc != kOrslOk || !(status.status & 1)) return;
  seen->voiceVolume = status.playVolume;
  seen->voiceFlags = voice->GetFlags();
  seen->voiceChannels = status.info.channels;
  seen->voiceRate = status.info.sampleRate;
  seen->voiceLength = status.info.length;
  seen->voiceSamples = std::max(seen->voiceSamples, status.samplesPlayed);
}
// The talk's person: its body built by model id with the option (every part
// a private copy of the fixture character's data), with its parts.
bool g_talkBodyWithOption = false;
u32 g_talkBodyParts = 0;
// The special person: its body from static model record 11 through the
// custom-record route, its parts the record's (the body; its appearance
// slots name none the fixture has).
// Its bone followers (its person-list record asks for them): held on a
// frame of the talk, and the settle each placement asks of them (sub-steps
// and their seconds).
bool g_talkBodyFollowers = false;
u32 g_talkFollowerSettleSteps = 0;
f32 g_talkFollowerSettleSeconds = 0.0f;
const CCharaLookRecord* g_talkSpecialRecord = nullptr;
u32 g_talkSpecialParts = 0;
S_STARTUP_CONFIRM g_talkConfirm;

// The talk's second play, seen now: skip as soon as it takes input ends it.
struct S_TALK_SKIP {
  bool seen = false, pressed = false, endRequested = false;
  u8 keyDown = 0;
  std::vector<std::string> texts;
};
S_TALK_SKIP g_talkSkip;
constexpr u32 kTalkPlays = 2;

class TalkTitleStandIn : public CFlowState {
 public:
  void Update(f32) override {
    if (g_FlowStateManager.GetCurrentId() == 2) {
      ChangeFlowState(1, 1);
      return;
    }
    PushEventEntry(fx::kFixtureTalkGalleryIndex, 0);
  }
  bool Resume(u32, u32, u32, u32) override {
    ++g_talkResumed;
    g_cinemaAfterTalk = g_ScreenFade.IsCinemaOverlayOn();
    if (g_talkResumed >= kTalkPlays) RequestQuit();
    return true;
  }
};

// The second play: the skip button (start) once the talk waits for input.
void SkipTheTalkFrame(CTalkScene& scene) {
  S_TALK_SKIP& k = g_talkSkip;
  k.seen = k.seen || scene.IsSeen();
  k.endRequested = k.endRequested || scene.IsEndRequested();
  const char* text = scene.GetWindow().GetTextBox().GetText();
  if (text && *text && (k.texts.empty() || k.texts.back() != text)) k.texts.emplace_back(text);
  if (k.pressed || !scene.IsReadyForInput()) return;
  k.keyDown = talv::testing::KeyFor(kUiButtonStart);
  plat::test::KeyEvent(k.keyDown, true);
  k.pressed = true;
}

TEST_F(GameStart, FlowState35PlaysTheFixtureTalkAndPops) {
  test::SetFlowStateCreator(2, NewFlowState<TalkTitleStandIn>);
  test::SetFlowStateCreator(6, NewFlowState<TalkTitleStandIn>);
  g_talkResumed = 0;
  g_talkSeen = {};
  g_talkSkip = {};
  g_talkMusicHung = false;
  SetResourceFileTables(&fx::FixtureResourceFileTables());
  const CGameFlags flagsBefore = g_GameFlags;  // the talk's seen flag stays this test's
  test::SetFlowFrameObserver([] {
    if (g_talkConfirm.Release()) return;
    if (g_talkSkip.keyDown) plat::test::KeyEvent(g_talkSkip.keyDown, false), g_talkSkip.keyDown = 0;
    // The loader thread makes the scene: it is read once no load runs.
    if (g_FlowStateManager.GetCurrentId() != 35 || g_FlowStateManager.IsLoading()) return;
    CTalkScene* scene = CTalkScene::Get();
    if (!scene) return;
    if (g_talkResumed == 1) return SkipTheTalkFrame(*scene);
    g_cinemaDuringTalk = g_cinemaDuringTalk || g_ScreenFade.IsCinemaOverlayOn();
    if (const CTalkActor* actor = scene->GetCast().FindActor(fx::kFixtureTalkPerson)) {
      const CSceneCharaVisual* body = actor->models[0].visual;
      const CCharaModelSet* set = body ? body->modelSet : nullptr;
      if (set && set->partCount > 0 && set->parts[0] && set->parts[0]->modelData) {
        g_talkBodyParts = set->partCount;
        g_talkBodyFollowers = g_talkBodyFollowers || body->HoldsBoneFollowers();
        if (body->springStepCount > 0) {
          g_talkFollowerSettleSteps = body->springStepCount;
          g_talkFollowerSettleSeconds = body->springStepSeconds;
        }
        g_talkBodyWithOption = body->sourceKind == CCharaVisual::eSOURCE_MODEL_ID &&
                               set->parts[0]->modelData->GetSource() != nullptr;
        const CGameCharaModel& face = *set->parts[0];
        g_talkSeen.faceHeld = g_talkSeen.faceHeld || face.faceData != nullptr;
        if (face.sequence && face.faceData && face.boneMatrices) {
          g_talkSeen.spoke = true;
          g_talkSeen.mouthKey = std::max<u32>(g_talkSeen.mouthKey, face.state.key[0]);
          g_talkSeen.mouthLift = std::max(g_talkSeen.mouthLift, face.boneMatrices[0].m[3][1]);
        }
      }
    }
    if (const CTalkActor* actor = scene->GetCast().FindActor(fx::kFixtureTalkSpecial)) {
      const CSceneCharaVisual* body = actor->models[0].visual;
      if (body && body->modelSet && body->sourceKind == CCharaVisual::eSOURCE_CUSTOM) {
        g_talkSpecialRecord = body->customRecord;
        g_talkSpecialParts = body->modelSet->partCount;
      }
    }
    S_TALK_SEEN& seen = g_talkSeen;
    NoteTalkVoice(&seen);
    HoldForTalkMusic();
    NoteTalkMusic(&seen);
    seen.fadedToBlack = seen.fadedToBlack || (g_ScreenFade.GetState() == CScreenFade::kFadingOut &&
                                              g_ScreenFade.GetColour() == 0xFF000000u);
    seen.shook = seen.shook || scene->GetShake().IsEnabled();
    for (u32 i = 0; i < CTalkMotionSets::kEntries; ++i) {
      const STalkMotionRequest& request = scene->GetMotionSets().GetRequest(i);
      if (request.person == fx::kFixtureTalkSpecial) seen.secondStanceAsked = request.loadFlags[1] != 0;
    }
    seen.specialVariant = std::max(seen.specialVariant, scene->GetMotionSets().GetVariant(fx::kFixtureTalkSpecial));
    if (scene->GetCapture().IsActive()) {
      seen.crossFading = true;
      seen.crossFadeDuration = scene->GetCapture().GetDuration();
    }
    const f32 fov = scene->GetCameraB().fieldOfView;
    seen.fovChanging = seen.fovChanging || scene->GetCameraB().GetFovChange().mode != 0;
    seen.fovMin = std::min(seen.fovMin, fov), seen.fovMax = std::max(seen.fovMax, fov);
    if (const CTalkActor* special = scene->GetCast().FindActor(fx::kFixtureTalkSpecial)) {
      // Its entrance fades it in; the script's fade turns it to fading out.
      seen.specialShown = seen.specialShown || special->fadeIn != 0;
      seen.specialFaded = seen.specialFaded || (seen.specialShown && special->fadeIn == 0);
    }
    if (const CTalkActor* person = scene->GetCast().FindActor(fx::kFixtureTalkPerson)) {
      seen.personTurned = seen.personTurned || std::fabs(person->turn.current.x) > 0.5f;
      seen.personAlphaMax = std::max(seen.personAlphaMax, person->alpha);
      const std::array<f32, 3> at = {person->position.x, person->position.y, person->position.z};
      if (seen.personPositions.empty() || seen.personPositions.back() != at) seen.personPositions.push_back(at);
    }
    seen.specialRemoved = seen.specialIn && !scene->GetCast().FindActor(fx::kFixtureTalkSpecial);
    if (const CTalkActor* special = scene->GetCast().FindActor(fx::kFixtureTalkSpecial)) {
      const orgl::CMotionData2* motion = special->models[0].motion;
      const std::pair<i32, u32> held{special->currentMotion, motion ? motion->GetFrameCount() : 0u};
      if (seen.specialMotions.empty() || seen.specialMotions.back() != held) seen.specialMotions.push_back(held);
      seen.specialIn = seen.specialIn || special->alpha == 1.0f;
      if (seen.specialIn) {
        seen.specialAlphaAfterIn = special->alpha;
        seen.specialFadedOut = special->fadedOut != 0;
      }
    }
    NoteTalkEffects(*scene, &seen);
    const char* text = scene->GetWindow().GetTextBox().GetText();
    if (text && *text && (seen.texts.empty() || seen.texts.back() != text)) seen.texts.emplace_back(text);
    const std::array<f32, 4> place = {scene->GetOrigin()[0], scene->GetOrigin()[1], scene->GetOrigin()[2],
                                      scene->GetYaw()};
    if (seen.places.empty() || seen.places.back() != place) seen.places.push_back(place);
    seen.lastPlace = scene->GetStage().GetCurrentPlace();
    seen.cueExtra = std::max(seen.cueExtra, scene->GetCameraA().spare);
    seen.cueExtraLowest = std::min(seen.cueExtraLowest, scene->GetCameraA().spare);
    seen.propsAtEnd = 0;
    for (u32 n = 0; n < CTalkCast::kProps; ++n) {
      const CTalkProp& prop = scene->GetCast().GetProp(n);
      if (!prop.InUse()) continue;
      ++seen.propsAtEnd;
      seen.propPerson = prop.person;
      std::memcpy(seen.propAt, prop.world.m[3], sizeof seen.propAt);
    }
    seen.propTexturesHeld = seen.propTexturesHeld || scene->GetCast().GetPropTextures() != nullptr;
    if (const CStage* stage = scene->GetStage().GetLoader().GetStage()) {
      seen.stageTextureHeld = seen.stageTextureHeld || stage->m_stageTextures[0] != nullptr;
      seen.stageNumber = stage->m_stageNumber;
      seen.stageCurrentId = scene->GetStage().GetLoader().GetCurrentId();
      seen.stageOwned = scene->GetStage().GetLoader().OwnsStage();
    }
    if (!scene->IsReadyForInput()) return;
    // A voiced line is heard out before it is confirmed (confirming cuts it).
    if (IsVoiceBusy()) return;
    if (std::strcmp(scene->GetWindow().GetTextBox().GetText(), fx::kFixtureTalkLine) == 0) g_talkLineShown = true;
    plat::test::KeyEvent(plat::DIK_RETURN, true);
    g_talkConfirm.down = true;
  });
  const S_RUN run = Run(0, nullptr, true);
  g_GameFlags = flagsBefore;
  SetResourceFileTables(nullptr);
  test::SetFlowFrameObserver(nullptr);
  test::SetFlowStateCreator(2, nullptr);
  test::SetFlowStateCreator(6, nullptr);
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason() << run.err;
  EXPECT_EQ(g_talkResumed, kTalkPlays);
  // The second play knew the talk seen: the skip, pressed as soon as the
  // talk took input, ended it before any of its lines showed.
  EXPECT_TRUE(g_talkSkip.seen);
  EXPECT_TRUE(g_talkSkip.pressed);
  EXPECT_TRUE(g_talkSkip.endRequested) << "the skip was not taken";
  EXPECT_EQ(g_talkSkip.texts, std::vector<std::string>{});
  EXPECT_TRUE(g_talkBodyWithOption) << "person 5 is on the option list";
  EXPECT_EQ(g_talkBodyParts, 2u);
  // Its model's person-list record gives it the two bone followers; the
  // script's placements ask them to settle over 60 sub-steps of a frame
  // period (the run's frame mode's).
  EXPECT_TRUE(g_talkBodyFollowers) << "person 5's model was built without its bone followers";
  EXPECT_EQ(g_talkFollowerSettleSteps, 60u);
  EXPECT_FLOAT_EQ(g_talkFollowerSettleSeconds, g_FlowStateManager.GetNominalStep());
  EXPECT_EQ(g_talkSpecialRecord, GetGenericLookRecord(fx::kFixtureTalkSpecial - 6000));
  EXPECT_EQ(g_talkSpecialParts, 1u);
  EXPECT_TRUE(g_talkLineShown) << "the talk's line showed its text";
  // The person's record named its face-pose set; its lines' lip package
  // moved the face to the open-mouth key and lifted the face bone there.
  EXPECT_TRUE(g_talkSeen.faceHeld) << "the person's face-pose set never reached its body";
  EXPECT_TRUE(g_talkSeen.spoke);
  EXPECT_EQ(g_talkSeen.mouthKey, 1u);
  EXPECT_FLOAT_EQ(g_talkSeen.mouthLift, fx::kFixtureTalkMouthOpen);
  // Its script played out: the line, the fade to black and back, the shake,
  // the camera's narrower view; the first answer taken by the confirm key
  // and its line spoken, not the other's; the special person faded; the
  // narration last.
  const S_TALK_SEEN& seen = g_talkSeen;
  EXPECT_TRUE(seen.fadedToBlack);
  EXPECT_TRUE(seen.secondStanceAsked);
  EXPECT_EQ(seen.specialVariant, 1);
  EXPECT_TRUE(seen.crossFading);
  EXPECT_FLOAT_EQ(seen.crossFadeDuration, 6.0f / 60.0f);
  EXPECT_TRUE(seen.shook);
  EXPECT_TRUE(seen.fovChanging);
  EXPECT_GT(seen.fovMax, seen.fovMin) << "the talk's camera kept its field of view";
  EXPECT_TRUE(seen.specialFaded);
  EXPECT_TRUE(seen.personTurned) << "the person never turned aside";
  // The cast's fades ran each frame: the entrance brought the person fully
  // in; the special person's fade-out took it from fully in to 0, faded out.
  EXPECT_FLOAT_EQ(seen.personAlphaMax, 1.0f);
  EXPECT_TRUE(seen.specialIn) << "the special person never faded fully in";
  EXPECT_FLOAT_EQ(seen.specialAlphaAfterIn, 0.0f);
  EXPECT_TRUE(seen.specialFadedOut);
  EXPECT_TRUE(seen.specialRemoved) << "exit 0 left the special person on the cast";
  // The staging's backdrop loaded the props' texture set and the stage's
  // texture.
  EXPECT_TRUE(seen.propTexturesHeld);
  EXPECT_TRUE(seen.stageTextureHeld);
  // The staging's move to layout 1 put the person on the person table's
  // layout entry 1 (its record's height offset is 0).
  const std::array<f32, 3> moved = {static_cast<f32>(fx::kFixtureTalkLayoutEntry[0]),
                                    static_cast<f32>(fx::kFixtureTalkLayoutEntry[1]),
                                    static_cast<f32>(fx::kFixtureTalkLayoutEntry[2])};
  EXPECT_NE(std::find(seen.personPositions.begin(), seen.personPositions.end(), moved), seen.personPositions.end())
      << "the person never stood on layout entry 1";
  // The special person's pack: its three-part motion from start through the
  // loop (held while nothing was queued) to the end, then the queued motion
  // 0, each played from the pack (motion n: FixtureTalkPackFrames(n) frames).
  auto played = [](i32 n) { return std::pair<i32, u32>{n, fx::FixtureTalkPackFrames(static_cast<u32>(n))}; };
  const std::vector<std::pair<i32, u32>> motions = {played(fx::kFixtureTalkThreePart[0]),
                                                    played(fx::kFixtureTalkThreePart[1]),
                                                    played(fx::kFixtureTalkThreePart[2]), played(0)};
  const auto at = std::search(seen.specialMotions.begin(), seen.specialMotions.end(), motions.begin(), motions.end());
  EXPECT_NE(at, seen.specialMotions.end()) << "the special person's motions ran out of order";
  // The staging's effect lived under its tag where the script placed it
  // (the talk's frame is the identity), and its stop let it go.
  EXPECT_TRUE(seen.effectHeld) << "the script's effect never played";
  for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(seen.effectAt[c], static_cast<f32>(fx::kFixtureTalkEffectAt[c])) << c;
  EXPECT_TRUE(seen.effectFreedAfter);
  const std::vector<std::string>& t = seen.texts;
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front(), fx::kFixtureTalkLine);
  EXPECT_NE(std::find(t.begin(), t.end(), fx::kFixtureTalkAfterAnswer[0]), t.end());
  EXPECT_EQ(std::find(t.begin(), t.end(), fx::kFixtureTalkAfterAnswer[1]), t.end());
  EXPECT_EQ(t.back(), fx::kFixtureTalkNarration);
  // The answer's line was voiced from "VOICE.BIN": its id the talk's voice
  // past 4,106, the other answer's never; a mono line at the voice level
  // (1.0 x 0.8) on the route that ducks nothing, heard out before the line
  // was confirmed; the channel quiet after it. The line lies behind a
  // "VOVS" header with its first Ogg page scrambled: its rate and length
  // come from a decoder that only opens on the descrambled page.
  EXPECT_EQ(seen.voices, std::vector<i32>{fx::kFixtureTalkVoiceId});
  EXPECT_FLOAT_EQ(seen.voiceVolume, CVoicePlayer::kLevelScale);
  EXPECT_NE(seen.voiceFlags & kVoiceQuiet, 0u);
  EXPECT_EQ(seen.voiceFlags & kVoicePositioned, 0u);
  EXPECT_EQ(seen.voiceChannels, 1u);
  EXPECT_EQ(seen.voiceRate, fx::kFixtureTalkVoiceRate);
  EXPECT_EQ(seen.voiceLength, fx::kFixtureTalkVoiceFrames);
  EXPECT_GT(seen.voiceSamples, 0u);
  EXPECT_TRUE(seen.voiceIdleAfter) << "the voice channel never went quiet after the line";
  // Its music: the story's track from the start, then, from the staging on,
  // the camps' track of the same pack, taken over by the pack's transition
  // (the next section's segment queued behind the playing one) without the
  // stream falling silent.
  const i32 keys[2] = {static_cast<i32>(CBgmPlayer::MakeTrackKey(fx::kFixtureTalkMusic[0], 0)),
                       static_cast<i32>(CBgmPlayer::MakeTrackKey(fx::kFixtureTalkMusic[1], 0))};
  EXPECT_EQ(seen.musicSections, (std::vector<i32>{keys[0], keys[1]}));
  EXPECT_EQ(seen.musicSegments, (std::vector<i32>{0, 1})) << "the story pack's sections 560 and 1220";
  EXPECT_FALSE(seen.musicSilentBetween);
  // Its places: the script's first place set the talk's origin and yaw from
  // its record, the place change in the staging the second's; the stage the
  // records name was built by the talk itself (no battle under it).
  std::vector<std::array<f32, 4>> placed;
  for (u32 k = 0; k < 2; ++k)
    placed.push_back({fx::kFixtureTalkPlaceOrigins[k][0], fx::kFixtureTalkPlaceOrigins[k][1],
                      fx::kFixtureTalkPlaceOrigins[k][2], fx::kFixtureTalkPlaceYaws[k]});
  ASSERT_FALSE(seen.places.empty());
  const auto first = std::find(seen.places.begin(), seen.places.end(), placed[0]);
  EXPECT_NE(first, seen.places.end()) << "the first place's origin never held";
  EXPECT_EQ(seen.places.back(), placed[1]);
  EXPECT_EQ(seen.lastPlace, fx::kFixtureTalkPlaces[1]);
  // The first place's layout set its prop where the record puts it; the
  // change of place took it away.
  EXPECT_EQ(seen.propPerson, fx::kFixtureTalkPerson);
  for (u32 c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(seen.propAt[c], static_cast<f32>(fx::kFixtureTalkPropAt[c])) << c;
  EXPECT_EQ(seen.propsAtEnd, 0u);
  // The script's cue ran its group of the cue list: the wait, then the
  // camera channel along its spline, which starts at the extra word's 0,
  // runs between its two control points (both 0, so it dips below 0: an
  // eased channel would stay between 0 and its value) and ends on its value.
  EXPECT_FLOAT_EQ(seen.cueExtra, fx::kFixtureTalkCueExtra);
  EXPECT_LT(seen.cueExtraLowest, 0.0f);
  EXPECT_EQ(seen.stageNumber, fx::kFixtureTalkPlaceStage);
  EXPECT_EQ(seen.stageCurrentId, fx::kFixtureTalkPlaceStage);
  EXPECT_TRUE(seen.stageOwned);
  EXPECT_TRUE(g_cinemaDuringTalk);
  EXPECT_FALSE(g_cinemaAfterTalk);
  EXPECT_EQ(CTalkScene::Get(), nullptr);
  EXPECT_NE(std::find(g_reads.begin(), g_reads.end(), CTalkScene::kTalkFileBase + fx::kFixtureTalk), g_reads.end());
}

// The whole road on the boot folder with nothing standing in: the start-up
// sequence reads the system data (none), says so and writes it, the two
// opening movies have no file and pop, the second boot pass runs and the
// title comes up; closing the window on the title ends the game with 0.
std::vector<std::pair<u32, u32>> g_switches;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;
bool g_titleSheetsAtTitle = false;
i32 g_musicAtTitle = -1;

void NoteSwitch(u32 id, u32 p1) { g_switches.emplace_back(id, p1); }

bool SystemDataWritten() {
  return std::find(g_switches.begin(), g_switches.end(), std::pair<u32, u32>{71, 5}) != g_switches.end();
}

// Player 1 confirms each message of the start-up state until the system
// data is written (the key goes down in one frame and up in the next);
// on the title the window is closed once the title has run a while.
void ScriptFrame() {
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!SystemDataWritten()) g_confirm.PressOnMessage();
  if (id == 6 && !g_FlowStateManager.IsLoading() && ++g_titleFrames == 60) {
    auto* title = static_cast<CTitleState*>(g_FlowStateManager.GetCurrentState());
    g_titleSheetsAtTitle = title->GetTitleScreen() && g_UiResourceGroups[2].HasSheet(17219) &&
                           g_UiResourceGroups[2].HasSheet(16747);
    g_musicAtTitle = g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1;
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
  }
}

// The road to the title as the player drives it: `frame` (ScriptFrame when
// null) is called first in every flow update.
class TitleRoad : public GameStart {
 protected:
  S_RUN RunToTheTitle(const std::string& documents, test::FlowFrameObserver frame);
  // The same at the smallest resolution, windowed, every frame stepping the
  // nominal time, for the picture tests (the frame script takes the picture).
  S_RUN RunPictured(test::FlowFrameObserver frame);
};

S_RUN TitleRoad::RunToTheTitle(const std::string& documents, test::FlowFrameObserver frame) {
  g_switches.clear();
  g_confirm = {};
  g_titleFrames = 0;
  g_titleSheetsAtTitle = false;
  g_musicAtTitle = -1;
  const S_RUN run = RunObserved(documents, NoteSwitch, frame ? frame : ScriptFrame);
  g_confirm.Release();
  return run;
}

TEST_F(TitleRoad, TheRoadReachesTheTitleAndClosingTheWindowEndsTheGame) {
  const std::string documents = dir_.File("documents");
  const S_RUN run = RunToTheTitle(documents, nullptr);

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  const std::vector<std::pair<u32, u32>> road = {{1, 0},  {2, 0},  {71, 6}, {71, 5}, {3, 0},
                                                 {70, 0}, {70, 1}, {1, 1},  {6, 0}};
  EXPECT_EQ(g_switches, road);
  EXPECT_EQ(g_titleFrames, 60u) << "the title ran until the window closed";
  EXPECT_TRUE(g_titleSheetsAtTitle);
  EXPECT_EQ(g_musicAtTitle, static_cast<i32>(CBgmPlayer::MakeTrackKey(CTitleState::kTitleMusic, 0)))
      << "the title's music plays from the folder's music link";
  const std::filesystem::path saves = std::filesystem::path(documents) / "Vandrel/Talvaren/SAVEDATA";
  EXPECT_TRUE(std::filesystem::exists(saves / "SYSDATA.dat"));
  // The backup keeps the previous good file: the first write has none.
  EXPECT_FALSE(std::filesystem::exists(saves / "SYSDATA_BACKUP.dat"));
  // The movies' entries count as seen although their files are missing.
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + fx::kBootGalleryMovies[0]));
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + fx::kBootGalleryMovies[1]));
  EXPECT_EQ(run.err.find("boot:"), std::string::npos) << run.err;
}

// The title's music heard through the program: on the title's last frame
// the mixer runs 40 passes while its output is captured; the fixture's
// title melody makes that a tone (a level that rises and falls), not a
// constant.
std::vector<f32> g_titleAudio;
// The volume of each of the music's stream channels once it was heard: the
// user's music level (the options' first volume, 15 of 15) x 0.5.
std::vector<f32> g_musicChannelVolumes;
std::chrono::steady_clock::time_point g_musicWaitStart;
u32 g_musicState = 0;

// The music's first segment is prepared paused by the segment engine's
// thread, and its start reaches the stream player only with a frame's
// device update: until it plays unpaused the title must go on running
// frames, not hold one.
bool TitleMusicPlaying() {
  CAtStreamPlayer* player = g_pBgmPlayer ? g_pBgmPlayer->GetStreamPlayer() : nullptr;
  g_musicState = player ? player->GetEngine()->GetLastStartedState() : 0;
  return (g_musicState & (kOrslStrStarted | kOrslStrStartPosted | kOrslStrPaused)) == kOrslStrStarted;
}

// The music's clips in the order they started on its channels (each known
// by its stream's frame count) and the player's kind meanwhile: the mixer's
// passes are waited for until three have started (a hang guard of seconds).
std::vector<u32> g_titleClips;
i32 g_titleMusicKind = -2;
void NoteTitleClips(CAtStreamPlayer* player, bool guardPassed) {
  using std::chrono::steady_clock;
  g_titleMusicKind = player->GetKind();
  if (g_titleMusicKind != eAT_PACK_CLIPS) return;
  const ProgramAudioEngine engine;
  const orgl::CSoundDevice* sound = orgl::GetSoundDevice(0);
  struct S_SEEN {
    u32 length = 0;
    u64 played = 0;
  };
  S_SEEN seen[4] = {};
  const auto guardEnd = steady_clock::now() + std::chrono::seconds(guardPassed ? 0 : 10);
  while (g_titleClips.size() < 3 && steady_clock::now() < guardEnd && engine.Get() && sound) {
    for (i32 n = 0; n < 4 && player->GetEngine()->GetChannelPlayer(n); ++n) {
      SOrslStrStatus status{};
      if (OrslStreamGetStatus(player->GetEngine()->GetChannelPlayer(n), &status) != kOrslOk) continue;
      if (!(status.state & kOrslStrStarted) || (status.state & kOrslStrPaused) || status.samplesPlayed == 0) continue;
      // A clip begun anew on the channel: another length, or its frames counted from the start again.
      if (status.info.length != seen[n].length || status.samplesPlayed < seen[n].played)
        g_titleClips.push_back(status.info.length);
      seen[n] = {status.info.length, status.samplesPlayed};
    }
    (void)OrslDeviceUpdate(sound->GetLibraryDevice(), kOrslUpdateAll);
    (void)plat::test::RunAudioPasses(engine.Get(), 1);
  }
}

void AudioScriptFrame() {
  using std::chrono::steady_clock;
  constexpr auto kHangGuard = std::chrono::seconds(60);
  const bool last = g_FlowStateManager.GetCurrentId() == 6 && !g_FlowStateManager.IsLoading() && g_titleFrames + 1 == 60;
  if (last && g_titleAudio.empty()) {
    if (g_musicWaitStart == steady_clock::time_point{}) g_musicWaitStart = steady_clock::now();
    const bool guardPassed = steady_clock::now() - g_musicWaitStart > kHangGuard;
    if (!TitleMusicPlaying() && !guardPassed) {
      (void)g_confirm.Release();
      return;  // the title's last frame comes again
    }
    const ProgramAudioEngine engine;
    if (engine.Get()) {
      // The playing voice is fed by its own threads; a window with the
      // music's level in it is kept (a fade-in may open the first ones).
      const auto window = [&engine] {
        EXPECT_TRUE(plat::test::StartAudioCapture(engine.Get()));
        EXPECT_TRUE(plat::test::RunAudioPasses(engine.Get(), 40));
        return plat::test::TakeAudioCapture(engine.Get());
      };
      const auto heard = [](const std::vector<f32>& out) {
        return std::any_of(out.begin(), out.end(), [](f32 v) { return std::fabs(v) > 0.02f; });
      };
      do {
        g_titleAudio = window();
      } while (!heard(g_titleAudio) && steady_clock::now() - g_musicWaitStart <= kHangGuard);
    }
    CAtStreamPlayer* player = g_pBgmPlayer ? g_pBgmPlayer->GetStreamPlayer() : nullptr;
    for (i32 n = 0; player && player->GetEngine()->GetChannelPlayer(n); ++n) {
      SOrslStrStatus status{};
      if (OrslStreamGetStatus(player->GetEngine()->GetChannelPlayer(n), &status) == kOrslOk)
        g_musicChannelVolumes.push_back(status.volume);
    }
    if (player) NoteTitleClips(player, guardPassed);
  }
  ScriptFrame();
}

TEST_F(TitleRoad, TheTitlesMusicThroughTheMixerIsAToneNotAConstant) {
  // The title's music on its clip graph: the walk from node 0 plays the
  // title's first clip, then its second, then the first again.
  damage_ = [](const std::string& folder) {
    return fx::WriteBytes(folder + "/" + fx::kBootMusicLink, fx::FixtureMusicLink(true));
  };
  g_titleClips.clear();
  g_titleMusicKind = -2;
  g_titleAudio.clear();
  g_musicChannelVolumes.clear();
  g_musicWaitStart = {};
  g_musicState = 0;
  const S_RUN run = RunToTheTitle(dir_.File("documents"), AudioScriptFrame);
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_musicAtTitle, static_cast<i32>(CBgmPlayer::MakeTrackKey(CTitleState::kTitleMusic, 0)));
  EXPECT_EQ(g_musicState & (kOrslStrStarted | kOrslStrStartPosted | kOrslStrPaused), kOrslStrStarted)
      << "the music's segment never played unpaused: state " << g_musicState;
  ASSERT_GE(g_titleAudio.size(), 4800u) << "the mixer's output was not captured";
  f32 peak = 0.0f;
  f64 sum = 0.0, squares = 0.0;
  u32 signChanges = 0;
  for (size_t n = 0; n < g_titleAudio.size(); ++n) {
    const f32 v = g_titleAudio[n];
    peak = std::max(peak, std::fabs(v));
    sum += v;
    squares += static_cast<f64>(v) * v;
    if (n >= 2 && (g_titleAudio[n - 2] < 0.0f) != (v < 0.0f)) ++signChanges;  // channel pairs
  }
  const f64 mean = sum / static_cast<f64>(g_titleAudio.size());
  const f64 deviation = std::sqrt(squares / static_cast<f64>(g_titleAudio.size()) - mean * mean);
  EXPECT_GT(peak, 0.02f) << "the title's music is silent";
  EXPECT_GT(deviation, 0.01) << "the title's music is a constant level";
  EXPECT_GT(signChanges, 20u) << "the title's music does not swing about zero";
  ASSERT_FALSE(g_musicChannelVolumes.empty());
  for (const f32 v : g_musicChannelVolumes) EXPECT_FLOAT_EQ(v, 0.5f) << "the music's base level is not applied";
  EXPECT_EQ(g_titleMusicKind, eAT_PACK_CLIPS);
  const std::vector<u32> clips = {fx::kFixtureTitleClipFrames[0], fx::kFixtureTitleClipFrames[1],
                                  fx::kFixtureTitleClipFrames[0]};
  EXPECT_EQ(g_titleClips, clips) << "the clips played out of the graph's order";
}

// The first picture of the program: the same road on the Vulkan executor
// (the validation layer on) at the smallest resolution, every frame
// stepping the nominal time so that the title's fades and pulse repeat; the
// title frame drawn from the fixture folder's sheets matches the golden.
constexpr u32 kGoldenTitleFrame = 60;
S_VULKAN_RUN_PICTURES g_pictures;
talv::fixtures::RgbaImage g_titlePicture;

// The executor goes beneath the device a few frames before the picture:
// what was drawn before leaves nothing in it.
constexpr u32 kPictureLeadFrames = 5;

void VulkanScriptFrame() {
  if (g_FlowStateManager.GetCurrentId() == 6 && !g_FlowStateManager.IsLoading() &&
      g_titleFrames + 1 + kPictureLeadFrames >= kGoldenTitleFrame)
    g_pictures.StartOnce();
  const bool takeFrame = g_FlowStateManager.GetCurrentId() == 6 && !g_FlowStateManager.IsLoading() &&
                         g_titleFrames + 1 == kGoldenTitleFrame;
  ScriptFrame();
  if (takeFrame && g_pictures.started) {
    g_titlePicture = g_pictures.LastPresented();  // the picture of the frame before
    g_pictures.Finish();
  }
}

S_RUN TitleRoad::RunPictured(test::FlowFrameObserver frame) {
  g_pictures = {};
  g_titlePicture = {};
  // The goldens are of a fresh start: a battle an earlier test of the
  // process ran leaves its game mode, which the pages' icon plate draws by.
  g_BattleGlobals.gameMode = SBattleGlobals{}.gameMode;
  EXPECT_TRUE(WriteConfigDword("Resolution", "Graphics Settings", 0));  // 640 x 360
  EXPECT_TRUE(WriteConfigDword("WindowMode", "Graphics Settings", 1));
  test::UseNominalFrameSteps(true);
  const S_RUN run = RunToTheTitle(dir_.File("documents"), frame);
  test::UseNominalFrameSteps(false);
  plat::dxgi::SetPresentHook(nullptr);
  return run;
}

TEST_F(TitleRoad, TheTitleFrameOnVulkanMatchesTheGolden) {
  const S_RUN run = RunPictured(VulkanScriptFrame);
  if (!g_pictures.started) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_titleFrames, kGoldenTitleFrame) << "the title ran until the window closed";
  EXPECT_TRUE(g_titleSheetsAtTitle);
  ASSERT_EQ(g_titlePicture.width, 640u) << "no title frame was presented";
  ASSERT_EQ(g_titlePicture.height, 360u);
  EXPECT_TRUE(talv::testing::MatchesGolden("title_frame", g_titlePicture));
}

// The desktop's executor: the device's own beneath it, without the
// validation layer, keeping its shader translations and pipelines in a
// cache folder between starts. The first start translates the programs the
// title draws with and leaves them in the folder at its shut-down; the
// second finds every one of them there and translates none; both draw the
// golden's title frame.
std::string g_executorCache;
u64 g_titleTranslations = ~u64{0};

void OwnExecutorFrame() {
  if (!g_pictures.started && g_pictures.noVulkan.empty()) {
    if (plat::gpu::Device* device = S_VULKAN_RUN_PICTURES::GameDevice()) {
      if (plat::test::UseOwnVulkanExecutor(device, g_executorCache, &g_pictures.noVulkan)) g_pictures.started = true;
      else if (g_pictures.noVulkan.empty()) g_pictures.noVulkan = "no reason given";
    } else {
      g_pictures.noVulkan = "no graphics device at the first update";
    }
  }
  const bool takeFrame = g_FlowStateManager.GetCurrentId() == 6 && !g_FlowStateManager.IsLoading() &&
                         g_titleFrames + 1 == kGoldenTitleFrame;
  ScriptFrame();
  if (takeFrame && g_pictures.started) {
    g_titlePicture = g_pictures.LastPresented();
    g_titleTranslations = plat::test::VulkanTranslationCount(S_VULKAN_RUN_PICTURES::GameDevice());
  }
}

TEST_F(TitleRoad, TheTitleOnTheDesktopsExecutorFindsItsShaderTranslationsOnDiskOnTheNextStart) {
  // Two starts on the software driver take minutes under ThreadSanitizer,
  // and the caches are read and written on one thread: the other trees check it.
  if (talv::testing::kThreadSanitizer) GTEST_SKIP() << "the caches are read and written on one thread";
  g_executorCache = dir_.File("vulkan-cache");
  u64 translations[2] = {};
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    g_titleTranslations = ~u64{0};
    const S_RUN run = RunPictured(OwnExecutorFrame);
    if (!g_pictures.started) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;
    EXPECT_EQ(run.status, eEXIT_OK) << run.err;
    ASSERT_EQ(g_titlePicture.width, 640u) << "no title frame was presented";
    EXPECT_TRUE(talv::testing::MatchesGolden("title_frame", g_titlePicture));
    translations[start] = g_titleTranslations;
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(g_executorCache + "/translations.bin", error), 0u) << error.message();
  }
  EXPECT_GT(translations[0], 0u);
  EXPECT_NE(translations[0], ~u64{0});
  EXPECT_EQ(translations[1], 0u) << "the second start translated programs again";
}

// The title's menu: Return on the press-start prompt at title frame 20
// opens the entry column; frame 90's picture shows it (New Game under the
// cursor, Continue faded without a save, Options and Quit). With a second
// Return, on New Game at frame 90, the new campaign's set-up loads on the
// loader thread and its 76th frame shows the game options page. A picture
// frame is counted in its state from the end of the state's load: the load
// takes as many frames as the machine needs, and the page's fades, cursor
// and pulse start at its Enter.
struct S_MENU_SCRIPT {
  std::vector<u32> presses;  // title frames
  u32 pictureState = 0;
  u32 pictureFrame = 0;  // of the picture's state
};
S_MENU_SCRIPT g_menuScript;
u32 g_menuFrames = 0;     // from the title's first frame
u32 g_pictureFrames = 0;  // of the picture's state, once loaded
bool g_menuKeyDown = false;

void MenuScriptFrame() {
  if (g_FlowStateManager.GetCurrentId() == g_menuScript.pictureState && !g_FlowStateManager.IsLoading() &&
      g_pictureFrames + kPictureLeadFrames >= g_menuScript.pictureFrame)
    g_pictures.StartOnce();
  if (g_confirm.Release()) return;
  if (g_menuKeyDown) {
    plat::test::KeyEvent(plat::DIK_RETURN, false);
    g_menuKeyDown = false;
    return;
  }
  if (!SystemDataWritten()) g_confirm.PressOnMessage();
  const u32 id = g_FlowStateManager.GetCurrentId();
  const bool loading = g_FlowStateManager.IsLoading();
  if (id == g_menuScript.pictureState && !loading) ++g_pictureFrames;
  if (g_menuFrames == 0 && (id != 6 || loading)) return;
  ++g_menuFrames;
  const std::vector<u32>& presses = g_menuScript.presses;
  if (std::find(presses.begin(), presses.end(), g_menuFrames) != presses.end()) {
    plat::test::KeyEvent(plat::DIK_RETURN, true);
    g_menuKeyDown = true;
  }
  if (g_pictureFrames != g_menuScript.pictureFrame) return;
  if (g_pictures.started) {
    g_titlePicture = g_pictures.LastPresented();
    g_pictures.Finish();
  }
  plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
}

TEST_F(TitleRoad, TheTitleMenuAndTheGameOptionsPageOnVulkanMatchTheGoldens) {
  const struct {
    S_MENU_SCRIPT script;
    const char* golden;
  } cases[] = {{{{20}, 6, 90}, "title_menu_frame"}, {{{20, 90}, 7, 76}, "options_page_frame"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    g_menuScript = c.script;
    g_menuFrames = g_pictureFrames = 0;
    g_menuKeyDown = false;
    const S_RUN run = RunPictured(MenuScriptFrame);
    if (!g_pictures.started) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;
    EXPECT_EQ(run.status, eEXIT_OK) << run.err;
    EXPECT_EQ(g_pictureFrames, c.script.pictureFrame) << "the window closed early";
    ASSERT_EQ(g_titlePicture.width, 640u) << "no frame was presented";
    EXPECT_TRUE(talv::testing::MatchesGolden(c.golden, g_titlePicture));
  }
}

}  // namespace
