/*
 * Carries one numbered event from load to exit: the scene is made, started and stepped once per
 * Update, then stopped and released, and a flow request tells the game where to go next. Either
 * the two-argument Load comes first, or Enter followed by the one-argument Load; both share the
 * state that Begin resets. m_loaded gates playback. Once the event has ended, Update waits for a
 * black screen, leaves the scene, and applies the stored request on a later black frame. Flags
 * record what Load itself made, so leaving undoes only that.
 */
#include "game/event/scene/event_scene_driver.h"

#include <cassert>
#include <cmath>

#include "game/audio/bgm_player.h"
#include "game/audio/sound_system.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/event/scene/event_scene.h"
#include "game/online/net_shared_state.h"
#include "game/render/view_draw_setup.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

namespace {

// Events 0 to 245 can be entered, but those above kLastStoryEvent (35 to 245) have no scene to
// load; from 246 on, Enter refuses.
constexpr i32 kFirstOutOfRangeEvent = 246;
constexpr i32 kSkipReportEvent = 25;
constexpr f32 kNominalSlack = 0.0011920929f;
constexpr f32 kOpeningFadeSeconds = 1.0f;
constexpr f32 kPeerFadeSeconds = 0.25f;
constexpr f32 kIntroMovieTimeout = 6.0f;
constexpr f32 kFullMusicLevel = 1.0f;

// The story events whose watching unlocks an achievement, and theirs.
struct EventAchievementRow {
  i32 event;
  u32 achievement;
};
constexpr EventAchievementRow kEventAchievements[] = {{3, 37},  {6, 41},  {10, 43}, {14, 45},
                                                      {18, 46}, {21, 47}, {24, 48}};

}  // namespace

// The leading :: picks the global function. Without it the member would call itself without end;
// SetGameFlag below needs it for the same reason.
bool CGameEventSceneDriverHost::IsGameFlagSet(u32 flag) { return ::IsGameFlagSet(flag); }

void CGameEventSceneDriverHost::SetGameFlag(u32 flag) { ::SetGameFlag(flag); }

bool CGameEventSceneDriverHost::IsSkipPressed() { return (EventPressedButtons(0) & kSkipButton) != 0; }

bool CGameEventSceneDriverHost::IsFlowExitRequested() { return IsEventFlowExitRequested(); }

void CGameEventSceneDriverHost::PlaySkipSound() { PlaySe(kSkipSound, 1.0f); }

void CGameEventSceneDriverHost::ApplyFlowRequest(const EventFlowRequest& request) { ApplyEventFlowRequest(request); }

void CGameEventSceneDriverHost::SetMusicLevel(f32 level, u32 fadeMs) {
  if (g_pBgmPlayer) g_pBgmPlayer->SetVolume(level, fadeMs);
}

void CGameEventSceneDriverHost::StopMusic(u32 fadeMs) {
  if (g_pBgmPlayer) g_pBgmPlayer->Stop(fadeMs, 0);
}

void CGameEventSceneDriverHost::UnlockAchievement(u32 id) { UnlockEventAchievement(id); }

// Without a resource manager there is nothing to bind to, which counts as success, so Load goes
// on. A manager that already holds a scene just gets the view in its first object slot, with the
// other slots cleared.
bool CGameEventSceneDriverHost::BindSceneView(CSceneView* view) {
  CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager) return true;
  if (manager->IsLoaded()) {
    void* const objects[kBoundObjectCount] = {view, nullptr, nullptr, nullptr};
    manager->SetBoundObjects(objects);
    m_boundView = true;
    return true;
  }
  // No scene (a scene outside a battle): one of the scene's own, with its
  // load queue, on the view.
  S_SCENE_REQUEST request{};
  request.mode = kSceneLoadKind;
  request.wantsLoadQueue = 1;
  request.objects[0] = view;
  m_sceneLoadStarted = true;  // a failed start is released as well
  m_boundView = true;
  return manager->StartSceneLoad(request) != 0;
}

// Undoes just what BindSceneView did: a scene load started here is released whole, while a scene
// that was already loaded stays and only loses its bound objects. Calling it again without a new
// bind does nothing.
void CGameEventSceneDriverHost::UnbindSceneView() {
  if (!m_boundView) return;
  m_boundView = false;
  CGameResourceManager* manager = g_pGameResourceManager;
  // The view goes with the scene: no object may still name it.
  if (manager && m_sceneLoadStarted) {
    manager->ReleaseLoaded();
  } else if (manager) {
    manager->ClearBoundObjects();
  }
  m_sceneLoadStarted = false;
}

i32 CEventSceneDriver::EventAchievement(i32 event) {
  for (const EventAchievementRow& row : kEventAchievements) {
    if (row.event == event) return static_cast<i32>(row.achievement);
  }
  return -1;
}

// Resets the per-event state but leaves m_boundView alone, because a view still bound must be let
// go by LeaveScene.
void CEventSceneDriver::Begin(i32 event, u32 previousState) {
  m_event = event;
  m_previousState = previousState;
  m_begun = true;
  m_loaded = false;
  m_createdScene = false;
  m_startedEvent = false;
  m_leftScene = false;
  m_skipped = false;
  m_firstFrame = true;
  m_lastRun = false;
  m_introStarted = false;
  m_request = {};
}

bool CEventSceneDriver::Enter(i32 event, u32 previousState, u32 synced) {
  // When Load has already run for this event, its flags must survive. Resetting them here would
  // drop m_loaded and forget that the scene was created and started, so LeaveScene would neither
  // unload nor destroy it.
  if (!(m_begun && m_event == event)) Begin(event, previousState);
  if (event < 0 || event >= kFirstOutOfRangeEvent) {
    // Marking the scene as left turns LeaveScene into a no-op. The request is applied here and
    // then cleared, so that Update does not apply it a second time on a black frame.
    m_leftScene = true;
    m_request = EndRequest();
    if (m_host) m_host->ApplyFlowRequest(m_request);
    m_request = {};
    return false;
  }
  // Black at once, then the event shows in 1 s. The effects take the view
  // here, on the main thread: their worker runs beside the loading screen.
  m_peerWait.Begin(false);
  if (m_loaded) {
    if (synced > 0 && IsNetStatusSet(kNetStatusOnline)) {
      // Both members start the scene together: black until the peer is there.
      g_ScreenFade.FadeOut(kPeerFadeSeconds);
      (void)CSceneOnlineSkip::Send(CSceneOnlineSkip::kStartNotice, static_cast<u32>(event));
      m_peerWait.Begin(true);
    } else {
      g_ScreenFade.Init();
      g_ScreenFade.FadeIn(kOpeningFadeSeconds);
    }
    if (CEventScene* scene = CEventScene::Get()) scene->HandViewToEffects();
  }
  if (m_host) {
    const S_GALLERY_ENTRY* record = CEventScene::GalleryRecord(event);
    if (record && record->sceneFlag >= 0) m_host->SetGameFlag(static_cast<u32>(record->sceneFlag));
    m_host->SetMusicLevel(kEventMusicLevel, kMusicLevelFadeMs);
    if (record && record->sceneStopsMusic) m_host->StopMusic(kMusicStopMs);
  }
  // Reads the current seams, changes one entry and writes them back, so callbacks set by others
  // stay in place.
  SViewDrawSeams seams = GetViewDrawSeams();
  seams.eventSceneLights = &CEventScene::AppendLightsCallback;
  SetViewDrawSeams(seams);
  return true;
}

bool CEventSceneDriver::Load(i32 event, u32 previousState) {
  Begin(event, previousState);
  return Load(event);
}

bool CEventSceneDriver::Load(i32 event) {
  assert(m_begun && event == m_event);
  if (event > kLastStoryEvent) {
    // Nothing to play: the state leaves on the next black frame.
    m_request = EndRequest();
    return true;
  }
  // Read before Leave sets the same flag, so a first viewing still counts as unseen while it
  // plays. Event 5, for example, uses flag 307 + 5 = 312.
  m_seenBefore = m_host && m_host->IsGameFlagSet(kSeenFlagBase + static_cast<u32>(event));
  if (!CEventScene::Get()) {
    if (!CreateEventScene(m_music)) return false;
    m_createdScene = true;
  }
  CEventScene* scene = CEventScene::Get();
  if (m_host && !m_boundView) {
    if (!m_host->BindSceneView(&scene->GetView())) return false;
    m_boundView = true;
  }
  // A scene whose load has already begun for this event is taken over as it is. m_startedEvent
  // then stays false, and LeaveScene stops that scene without unloading it.
  if (!(scene->GetState() == CEventScene::kLoadBegun && scene->GetRequest().eventNumber == event)) {
    // From the field's event states the scene keeps the field's resources.
    const u32 fromField = m_previousState == kFieldStates[0] || m_previousState == kFieldStates[1] ? 1 : 0;
    scene->Setup(event, fromField, 0, 0, 0, 0);
    if (!scene->Start(event)) return false;
    // Set as soon as Start succeeds, so that if BeginLoad fails below, LeaveScene still unloads
    // the event.
    m_startedEvent = true;
    scene->PreloadRequest();
    if (scene->GetRequest().keepLoading && scene->GetState() != CEventScene::kIdle && !scene->BeginLoad()) {
      return false;
    }
  }
  (void)scene->Prepare();
  // The screen goes black at Enter: Load runs on the loader thread while
  // the main thread draws the fade.
  m_loaded = true;
  return true;
}

// At 30 frames a second nominal is about 0.0333 s: a measured 0.0340 is within the slack and gives
// 0.0333, while 0.0360 is returned unchanged. Frames 0 and 1 ignore the measurement, so a long
// first step cannot jump the scene ahead.
f32 CEventSceneDriver::SceneStepTime(f32 measured, i32 sceneFrame, f32 nominal) {
  if (sceneFrame < 2 || std::fabs(measured - nominal) <= kNominalSlack) return nominal;
  return measured;
}

void CEventSceneDriver::Update(f32 measuredStep) {
  const bool black = g_ScreenFade.GetState() == CScreenFade::kOut;
  if (!m_loaded) {
    if (black) {
      // LeaveScene below sets m_leftScene, so the first black frame only releases the scene and
      // the next one applies the stored request. Clearing the request keeps it from being applied
      // again.
      if (m_leftScene && m_request.kind != EventFlowRequest::kNone) {
        if (m_host) m_host->ApplyFlowRequest(m_request);
        m_request = {};
      }
      LeaveScene();
    }
    return;
  }
  // An exit request does not wait for black: the scene is left and the flow request applied in the
  // same frame.
  if (m_host && m_host->IsFlowExitRequested()) {
    LeaveScene();
    m_loaded = false;
    if (m_host) m_host->ApplyFlowRequest(EndRequest());
    return;
  }
  // While the peer is awaited, the return comes before the skip check and Run, so the scene's time
  // stands still and no skip is taken.
  if (!m_peerWait.IsReady()) {
    if (!m_peerWait.Step()) return;
    g_ScreenFade.Init();
    g_ScreenFade.FadeIn(kOpeningFadeSeconds);
  }
  CEventScene* scene = CEventScene::Get();
  if (!scene) return;
  if (scene->GetIntroMoviePending()) {
    HoldForIntroMovie(scene);
    return;
  }
  // m_host is tested before TakeSkip, which uses it unchecked. m_firstFrame stays true through the
  // peer wait and the intro hold, so the first frame after them takes no skip either.
  if (!m_firstFrame && !m_skipped && m_host && TakeSkip(scene->GetRequest().eventNumber)) {
    m_host->PlaySkipSound();
    scene->RequestSkip();
    m_skipped = true;
  }
  m_firstFrame = false;
  if (scene->GetState() == CEventScene::kRunning) {
    m_lastRun = scene->Run(SceneStepTime(measuredStep, scene->frame, 1.0f / static_cast<f32>(UiFramesPerSecond())));
    if (scene->HasEnded()) {
      // Dropping m_loaded stops drawing at once and sends later Updates to the black-screen branch
      // above; the scene itself lives on until then.
      m_loaded = false;
      m_request = EndRequest();
    }
  }
}

// Online, m_seenBefore is not consulted, so even a first viewing can be skipped there.
bool CEventSceneDriver::TakeSkip(i32 event) {
  const bool pressed = m_host->IsSkipPressed();
  // Offline only a scene seen before can be skipped; online both members agree.
  if (!IsSceneOnline()) return pressed && m_seenBefore;
  return CSceneOnlineSkip::Take(pressed, static_cast<u32>(event));
}

void CEventSceneDriver::HoldForIntroMovie(CEventScene* scene) {
  const auto release = [&] {
    scene->ClearIntroMovie();
    g_ScreenFade.FadeIn(kOpeningFadeSeconds);
  };
  if (!m_introStarted) {
    m_introStarted = true;
    scene->ResumeMoviePlane();
    // Without a movie plane the hold ends at once.
    if (!scene->IsMoviePlaying()) return release();
    g_ScreenFade.Init();
    m_introTimeout = kIntroMovieTimeout;
    return;
  }
  // A movie that stopped (or could not play) is not started again.
  if (!scene->IsMoviePlaying()) return release();
  const f32 nominal = 1.0f / static_cast<f32>(UiFramesPerSecond());
  // Counts nominal frames, not measured time: 6 s at 30 frames a second is about 180 Updates,
  // which lasts longer if frames run slow.
  m_introTimeout -= nominal;
  scene->UpdateMoviePlane(nominal);
  // The movie showed its first frame, or it never will.
  if (scene->GetMoviePosition() > 0 || m_introTimeout <= 0.0f) release();
}

// The battle check comes first, so event 25 entered from a battle frame gets the state change and
// no skip report. Entered from elsewhere and skipped, it yields a pop carrying 25 and 1. m_skipped
// is read at the call, so the request must be built after any skip.
EventFlowRequest CEventSceneDriver::EndRequest() const {
  if (m_previousState == eSTATE_BATTLE_FRAME) return {EventFlowRequest::kChange, eSTATE_STORY_DISPATCH, 0, 0};
  if (m_event == kSkipReportEvent) return {EventFlowRequest::kPop, 0, kSkipReportEvent, m_skipped ? 1u : 0u};
  return {EventFlowRequest::kPop, 0, 0, 0};
}

bool CEventSceneDriver::ShouldDraw() const {
  const CEventScene* scene = CEventScene::Get();
  // m_lastRun starts false, so the 3-D part waits for a Run that returned true or for a skip; the
  // 2-D part needs only a running scene.
  return m_loaded && scene && scene->GetState() == CEventScene::kRunning && (m_lastRun || m_skipped);
}

bool CEventSceneDriver::ShouldDraw2D() const {
  const CEventScene* scene = CEventScene::Get();
  return m_loaded && scene && scene->GetState() == CEventScene::kRunning;
}

void CEventSceneDriver::Draw() {
  if (ShouldDraw()) CEventScene::Get()->Draw();
}

void CEventSceneDriver::Draw2D() {
  if (ShouldDraw2D()) CEventScene::Get()->Draw2D();
}

// Reached from Update and from Leave; m_leftScene makes the work happen once per event. The scene
// is stopped before it is unloaded, and unloaded before it is destroyed.
void CEventSceneDriver::LeaveScene() {
  if (m_leftScene) return;
  m_leftScene = true;
  if (CEventScene* scene = CEventScene::Get()) {
    scene->Stop();
    if (m_startedEvent) scene->Unload(true);
    if (m_createdScene) DestroyEventScene();
  }
  m_createdScene = false;
  m_startedEvent = false;
  // The view went with the scene: the resource manager lets go of it too.
  if (m_boundView && m_host) m_host->UnbindSceneView();
  m_boundView = false;
}

void CEventSceneDriver::Leave() {
  LeaveScene();
  m_loaded = false;
  // Makes the next Enter reset everything, even for the same event number. m_event and
  // m_previousState keep their values, which the lines below still need.
  m_begun = false;
  SViewDrawSeams seams = GetViewDrawSeams();
  // Removes the callback only if it is still this one, so a callback installed by someone else
  // since Enter is kept.
  if (seams.eventSceneLights == &CEventScene::AppendLightsCallback) {
    seams.eventSceneLights = nullptr;
    SetViewDrawSeams(seams);
  }
  // The next scene's skip starts unasked on both sides.
  CSceneOnlineSkip::Reset();
  if (!m_host) return;
  // A skipped event is recorded as seen too. The bound of 34 keeps the flags within 307 to 341.
  if (m_event >= 0 && m_event <= kLastStoryEvent) m_host->SetGameFlag(kSeenFlagBase + static_cast<u32>(m_event));
  if (const i32 achievement = EventAchievement(m_event); achievement >= 0)
    m_host->UnlockAchievement(static_cast<u32>(achievement));
  // After other previous states, such as a battle frame, the level set in Enter is left as it is.
  const bool fromField = m_previousState == kFieldStates[0] || m_previousState == kFieldStates[1];
  if (fromField || m_previousState == eSTATE_GALLERY_MENU) m_host->SetMusicLevel(kFullMusicLevel, kMusicLevelFadeMs);
}
