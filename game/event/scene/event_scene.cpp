#include "game/event/scene/event_scene.h"
#include "game/event/scene/scene_chara_id.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/model_update_system.h"
#include "engine/core/system.h"
#include "engine/shader/weathering_accessory.h"
#include "game/audio/bgm_player.h"
#include "game/audio/movie_player.h"
#include "game/audio/voice_player.h"
#include "game/battle/state/battle_state.h"
#include "game/audio/se_manager.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_files.h"
#include "game/data/item_data.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/figure_plane_manager.h"
#include "game/effect/view_picture.h"
#include "game/event/event_services.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/talk_tables.h"
#include "game/render/cluster_lists.h"
#include "game/render/environment_set.h"
#include "game/render/render_pass.h"
#include "game/render/renderer.h"
#include "game/render/view_passes.h"
#include "game/stage/stage.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/parts/subtitle_track.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "platform/saturate.h"

u32 EventSceneActiveFlag = 0;

namespace {
CEventScene* s_pEventScene = nullptr;
constexpr f32 kSceneDegreesToRadians = 0.017453292f;
constexpr u32 kOpaqueBlack = 0xFF000000u;
// What scales the sun direction for the actors' cloth: no view keeps a factor.
constexpr f32 kLightFactor = 1.0f;
// The view's size without a UI frame to ask.
constexpr u32 kDefaultViewWidth = 1920;
constexpr u32 kDefaultViewHeight = 1080;
// The event's pass list begins with these clear flags.
constexpr u32 kDrawPassFlags = 15;
// Models whose model-info flags hold this bit are drawn as figure planes,
// which take these two models.
constexpr u32 kFigurePlaneModelFlag = 0x10000;
constexpr u32 kFigurePlaneModels[2] = {829, 831};

CFigurePlaneManager::Figure EventPlaneFigure(const EventVisualSpec& spec) {
  return {spec.kind, spec.model, spec.variant, spec.flag};
}
}  // namespace

bool CEventScene::Create(orgl::IMemoryAllocator* allocator, IEventMusicPlayer* music) {
  if (s_pEventScene) return true;
  if (!allocator) return false;
  void* memory = allocator->AllocAligned(sizeof(CEventScene), alignof(CEventScene), &orgl::kAllocInfoGame);
  if (!memory) return false;
  CEventScene* scene = new (memory) CEventScene();
  scene->m_allocator = allocator;
  scene->m_musicPlayer = music;
  // Scene character ids through the game-data tables once those are installed.
  scene->SetCharaResolver(ResolveEventSceneChara);
  // Actors over the game's character models, effects over its effect manager.
  scene->m_gameVisuals.SetHeap(allocator);
  scene->SetActorVisuals(&scene->m_gameVisuals);
  scene->SetEffectPlayer(&scene->m_gameEffects);
  s_pEventScene = scene;
  return true;
}

void CEventScene::Destroy() {
  CEventScene* scene = s_pEventScene;
  if (!scene) return;
  s_pEventScene = nullptr;
  orgl::IMemoryAllocator* allocator = scene->m_allocator;
  scene->~CEventScene();
  allocator->Free(scene);
}

CEventScene* CEventScene::Get() { return s_pEventScene; }

bool CreateEventScene(IEventMusicPlayer* music) { return CEventScene::Create(GetGameDataMainHeap(), music); }
void DestroyEventScene() { CEventScene::Destroy(); }

CEventScene::CEventScene() {
  m_resourceIds.fill(kFreeSlot);
  m_cutFrames.fill(kNoCut);
  endFrame = -1;
}

CEventScene::~CEventScene() {
  // A scene destroyed mid-event still returns what it holds.
  if (m_prepared) Stop();
  if (m_state != kIdle) Unload(false);
  if (m_environmentSet) {
    DestroyEnvironmentSet(m_environmentSet);
    m_environmentSet = nullptr;
  }
}

u32 CEventScene::Rate() const { return UiFramesPerSecond(); }

i32 CEventScene::FrameOfTime() const {
  // Script step overrides can push the clock anywhere: saturate, never overflow.
  return SaturateToInt<i32>(static_cast<f64>(m_time) * Rate() + 0.5);
}

// ---- loading

void CEventScene::Setup(i32 event, u32 fromField, u32 requestWord_, u32, u32 useMainHeap, u32 noPreload) {
  m_request.eventNumber = event;
  m_request.fromField = fromField;
  m_request.requestWord = requestWord_;
  m_request.useMainHeap = useMainHeap;
  m_request.noPreload = static_cast<u8>(noPreload != 0);
  m_request.keepLoading = 0;
  requestWord = requestWord_;
}

void CEventScene::PreloadRequest() {
  if (!m_request.noPreload) m_request.keepLoading = 1;
}

orgl::IMemoryAllocator* CEventScene::ChooseHeap() const {
  IGameDataFileSource* source = GetGameDataFileSource();
  return m_request.useMainHeap ? GetGameDataMainHeap() : (source ? source->GetFileHeap() : nullptr);
}

bool CEventScene::LoadEventFile(i32 number) {
  IGameDataFileSource* source = GetGameDataFileSource();
  u32 size = 0;
  m_eventFile = source && m_heap
                    ? static_cast<u8*>(source->LoadLinkDataFile(static_cast<u32>(number), m_heap, &size, true))
                    : nullptr;
  m_eventFileSize = m_eventFile ? size : 0;
  return m_eventFile != nullptr;
}

void CEventScene::FreeEventFile() {
  for (CEventScriptBlock& block : m_scriptBlocks) block.Clear();
  if (m_eventFile) m_heap->Free(m_eventFile);
  m_eventFile = nullptr;
  m_eventFileSize = 0;
}

void CEventScene::AttachScripts() {
  const EventFileView file{m_eventFile, m_eventFileSize};
  const int scripts = file.GetScriptCount();
  for (int i = 0; i < EventFileView::kMaxScripts; ++i) {
    m_scriptBlocks[i].Clear();
    // A script the file does not hold intact stays empty and never runs.
    if (i < scripts && file.AttachScript(i, &m_scriptBlocks[i])) {
      m_contexts[i].Attach(this, &m_scriptBlocks[i], m_request.eventNumber);
      m_activeContexts[i] = &m_contexts[i];
    } else {
      m_activeContexts[i] = nullptr;
    }
  }
}

bool CEventScene::Start(i32 event) {
  m_heap = ChooseHeap();
  if (!m_heap) return false;
  if (!m_environmentSet) m_environmentSet = CreateEnvironmentSet(m_heap);
  if (!m_environmentSet) return false;
  const u32 presets = kEnvironmentPresetBase + static_cast<u32>(event);
  // An event's own preset file holds its 32 records as they stand.
  const bool presetsLoaded = m_environmentSet->LoadPresetsDirect(presets);
  const bool textureA = m_environmentSet->LoadTextureA(kEnvironmentTextureA);
  const bool textureB = m_environmentSet->LoadTextureB(kEnvironmentTextureB);
  if (presetsLoaded && textureA && textureB) {
    m_environment.Store(static_cast<u16>(event), m_environmentSet->GetPresetRecord(0));
    m_environment.Select(static_cast<u16>(event));
  }

  EventSceneActiveFlag = 1;
  m_startedEvent = event;
  if (m_state != kIdle) return false;
  if (!LoadEventFile(event)) return false;
  AttachScripts();
  for (CEventScriptContext* context : m_activeContexts) {
    if (context) context->Prescan();
  }
  m_cutIndex = 0;
  // Without its bank the event plays on without effects.
  (void)m_effects.LoadBank(static_cast<u32>(event));

  m_musicReady = (g_pBgmPlayer && g_pBgmPlayer->LoadMusicPack(static_cast<u32>(event) + 1)) ? 1 : 0;
  if (!CFigurePlaneManager::Get() && CFigurePlaneManager::Create()) m_figurePlanesCreated = 1;
  RequestResources();
  // The event's captions are ready when the caption track exists.
  if (CSubtitleTrack* captions = FindSubtitleTrack()) captions->Load(static_cast<u32>(event));
  m_state = kLoaded;
  return true;
}

void CEventScene::RequestResources() {
  m_loadedMask = 0;
  bool requested = false;
  // A new batch: the caches' pending lists start empty.
  if (CGameResourceManager* manager = g_pGameResourceManager) manager->LinkCaches();
  for (u32 i = 0; i < kResourceSlots; ++i) {
    const u16 id = m_resourceIds[i];
    if (id == kFreeSlot) continue;
    const u64 bit = u64{1} << i;
    if (m_resourceKinds[i] == 0) {
      // Plain models load into the event's own cache, here on the loader thread.
      if (!CreateEventModelCache(0)) continue;
      CModelCache* cache = GetEventModelCache(0);
      if (cache->IsLoaded(id)) continue;
      m_loadedMask |= bit;
      (void)cache->Request(id, 0, false, 0);
      // Its actor is a character visual of the model: its parts and textures
      // come through the resource manager.
      if (CGameResourceManager* manager = g_pGameResourceManager) {
        manager->RequestModel(id, 0, 0, true);
        requested = true;
      }
      continue;
    }
    CGameResourceManager* manager = g_pGameResourceManager;
    const EventVisualSpec& spec = m_resourceSpecs[i];
    if (manager && manager->AreModelPartsLoaded(spec.model, spec.variant, spec.flag)) continue;
    // A character drawn as a figure plane needs the plane's models, not its own.
    CFigurePlaneManager* planes = CFigurePlaneManager::Get();
    if (planes && g_ModelInfoTable.TestFlags(spec.model, kFigurePlaneModelFlag)) {
      const bool granted = planes->Request(EventPlaneFigure(spec));
      if (manager) {
        for (u32 model : kFigurePlaneModels) manager->RequestModel(model, 0, 0, false);
        requested = true;
      }
      if (granted) {
        m_loadedMask |= bit;
        continue;
      }
    }
    if (!manager) continue;
    if (m_request.fromField) CollectExtraResources(spec);
    manager->RequestUnitModels(spec.model, spec.variant, spec.flag, 0, false);
    m_loadedMask |= bit;
    requested = true;
  }
  if (CModelCache* cache = GetEventModelCache(0); cache && cache->GetPendingCount()) (void)cache->Process();
  if (requested) (void)g_pGameResourceManager->ProcessRequests();
}

void CEventScene::ReleaseResources() {
  for (u32 i = 0; i < kResourceSlots; ++i) {
    const u16 id = m_resourceIds[i];
    if (id == kFreeSlot || !(m_loadedMask & (u64{1} << i))) continue;
    if (m_resourceKinds[i] == 0) {
      if (CModelCache* cache = GetEventModelCache(0)) cache->Release(id, false);
      if (CGameResourceManager* manager = g_pGameResourceManager) manager->ReleaseModel(id);
      continue;
    }
    const EventVisualSpec& spec = m_resourceSpecs[i];
    if (CFigurePlaneManager* planes = CFigurePlaneManager::Get()) planes->Release(EventPlaneFigure(spec));
    if (m_request.fromField == 0) {
      if (CGameResourceManager* manager = g_pGameResourceManager) {
        manager->ReleaseUnitModels(spec.model, spec.variant, spec.flag);
        for (u32 model : kFigurePlaneModels) manager->ReleaseModel(model);
      }
    } else {
      ReleaseExtraResources();
    }
  }
  m_loadedMask = 0;
}

void CEventScene::CollectExtraResources(const EventVisualSpec& spec) {
  constexpr u32 kFirstModel = 71, kLastModel = 261, kEntryBase = 357, kEffectBase = 18, kStageDataBase = 16;
  if (m_extraEffectCount >= kExtraIds || m_extraStageDataCount >= kExtraIds) return;
  if (spec.model < kFirstModel || spec.model > kLastModel) return;
  // An index or part past the table finds nothing.
  const S_MODEL_ENTRY* entry = g_ModelInfoTable.GetEntry(spec.model - kFirstModel + spec.flag + kEntryBase);
  if (!entry) return;
  const auto append = [](std::array<u16, kExtraIds>& list, u32& count, u32 id) {
    if (count >= kExtraIds || id > 0xFFFF) return;
    for (u32 i = 0; i < count; ++i) {
      if (list[i] == id) return;
    }
    list[count++] = static_cast<u16>(id);
  };
  for (u16 part : entry->parts) {
    if (part == S_MODEL_ENTRY::kNoPart) continue;
    append(m_extraEffectIds, m_extraEffectCount, u32{part} + kEffectBase);
    const S_MODEL_PART_RECORD* record = g_ModelInfoTable.GetPartRecord(part);
    if (!record) continue;
    const u32 variant = record->variants > 0 ? spec.variant : 0;
    append(m_extraStageDataIds, m_extraStageDataCount, u32{record->textureBase} + kStageDataBase + variant);
  }
}

void CEventScene::ReleaseExtraResources() {
  m_extraEffectIds.fill(0);
  m_extraStageDataIds.fill(0);
  m_extraEffectCount = 0;
  m_extraStageDataCount = 0;
}

bool CEventScene::BeginLoad() {
  if (m_state == kLoadBegun) return true;
  if (m_state != kLoaded) return false;
  m_state = kLoadBegun;
  return m_eventFile != nullptr;
}

bool CEventScene::Prepare() {
  m_camera.Reset();
  if (!m_viewReady) {
    IUiFrame* screen = g_UiServices.frame;
    const u32 width = screen ? screen->GetResolutionWidth() : kDefaultViewWidth;
    const u32 height = screen ? screen->GetRenderHeight() : kDefaultViewHeight;
    if (!m_view.Init(0, width, height, GetGameDataMainHeap())) {
      m_view.Term();  // what was made before the failure
      return false;
    }
    m_viewReady = 1;
  }
  m_view.SyncCameras(m_camera);
  m_lightSet.Clear();
  m_request.keepLoading = 0;
  m_currentEvent = m_request.eventNumber;
  if (!m_eventFile) return false;
  LoadStage();
  // The battle stage's objects stand faded out while the event plays.
  if (g_pBattleMain) SetStageObjectLevel(g_pBattleMain->m_stage, 0.0f);
  // The pack's entries play on fresh plain channels; the battle's sounds wait.
  if (m_musicReady && g_pBgmPlayer) {
    g_pBgmPlayer->ReleaseAuxPlayers();
    (void)g_pBgmPlayer->CreateAuxPlayers();
  }
  if (m_musicReady && g_pSeManager) g_pSeManager->PauseBattleSounds();
  Reset(0);
  m_state = kRunning;
  // The start pass registered the motions; an event without a motion file
  // plays without motions.
  m_motions.SetAllocator(m_heap);
  (void)m_motions.Open(static_cast<u32>(m_currentEvent), false);
  if (m_needsMoviePlane) CreateMoviePlane();
  // Only a prepared scene is stopped, and Stop shows the battle's characters
  // and sets the models' flag again: a failed Prepare leaves both alone.
  HideEventBattleCharacters(true);
  SetEventCharacterModelFlag(0);
  m_stageReady = 1;
  m_prepared = 1;
  return true;
}

void CEventScene::HandViewToEffects() {
  if (!m_viewEffects || !m_viewReady) return;
  // Here rather than in Prepare: the post effects are the main thread's.
  m_viewEffects->ClearRequests();
  m_viewEffects->BindView(&m_view, 0.0f);
}

const S_GALLERY_ENTRY* CEventScene::GalleryRecord(i32 event) {
  if (event < 0) return nullptr;
  const u32 n = g_GalleryTable.FindScene(static_cast<u32>(event));
  return n < kGalleryCount ? g_GalleryTable.GetEntry(n) : nullptr;
}

void CEventScene::LoadStage() {
  m_stageLoader.Clear();
  // Without a gallery record the stages take their own variant.
  const S_GALLERY_ENTRY* record = GalleryRecord(m_currentEvent);
  const u16 variant = record ? record->sceneByte : static_cast<u16>(CEventStageLoader::kDefaultVariant);
  for (u16 id : m_stageIds) {
    if (id != kNoStage) m_stageLoader.AddStage(id, variant);
  }
  // No stage (or one that did not build) plays on an empty scene.
  if (m_stageLoader.GetStageId(0) == CEventStageLoader::kNoStage || m_stageLoader.Load() == 0) return;
  m_stageLoader.GetOverlayData(&m_view);
  if (m_currentEvent == 20) m_stageLoader.SetBackdropTexture(2);
  if (m_currentEvent == 24 || m_currentEvent == 25) m_stageLoader.SetBackdropTexture(8);
}

void DrawEventSceneView(CBattleView* view, u32 passMask) {
  if (!g_pSceneRoot || !g_pRenderer || !view) return;
  // The models' draw data of this frame is complete before it is read.
  if (orgl::g_pModelUpdateSystem && orgl::g_pModelUpdateSystem->IsInitialized()) orgl::g_pModelUpdateSystem->Sync();
  SetViewPassTextures(0);
  CBattleView::SetupPasses(0, view, 0);
  if (const orgl::S_CAMERA* camera = CurrentBattleViewCamera())
    CRenderPass::DrawView(g_pRenderer, 0, *camera, passMask);
  ResetViewPassSetup();
  ReleaseViewPassTextures(0);
  PresentViewPicture();
}

void CEventScene::Draw() {
  if (m_viewReady) DrawEventSceneView(&m_view, kDrawPassFlags);
}

void CEventScene::Draw2D() {
  if (m_moviePlaying && m_moviePlane) m_moviePlane->Draw();
  // The captions follow the scene clock.
  if (CSubtitleTrack* captions = FindSubtitleTrack()) captions->Update(m_time);
  g_TextPrinter.ResetStyle();
  m_overlay.Draw();
}

void CEventScene::CreateMoviePlane() {
  if (m_moviePlane) return;
  if (m_givenMoviePlane) {
    m_moviePlane = m_givenMoviePlane;
    return;
  }
  // The player's worker thread needs the engine's system object.
  if (!orgl::GetMoviePlayer() && orgl::g_pSystem && m_heap && orgl::CreateMoviePlayer(m_heap)) m_moviePlayerCreated = 1;
  orgl::IMemoryAllocator* heap = m_heap;
  void* memory = heap ? heap->AllocAligned(sizeof(CEventMoviePlane), alignof(CEventMoviePlane), &orgl::kAllocInfoGame)
                      : nullptr;
  if (!memory) return;  // the event plays without its movie
  m_moviePlaneMemory = memory;
  m_moviePlaneHeap = heap;
  m_moviePlane = new (memory) CEventMoviePlane();
}

void CEventScene::ReleaseMoviePlane() {
  if (m_moviePlane) m_moviePlane->Release();
  if (m_moviePlaneMemory) {
    static_cast<CEventMoviePlane*>(m_moviePlane)->~CEventMoviePlane();
    m_moviePlaneHeap->Free(m_moviePlaneMemory);
  }
  m_moviePlane = nullptr;
  m_moviePlaneMemory = nullptr;
  m_moviePlaneHeap = nullptr;
  m_moviePlaying = 0;
  if (m_moviePlayerCreated) orgl::DestroyMoviePlayer();
  m_moviePlayerCreated = 0;
}

void CEventScene::PlayMoviePlane(i32 movie, f32 x, f32 y) {
  if (!m_moviePlane) return;
  m_moviePlane->Start(movie, x, y);
  m_moviePlaying = 1;
}

void CEventScene::UpdateMoviePlane(f32 step) {
  if (m_moviePlane && m_moviePlaying) m_moviePlaying = m_moviePlane->Step(step) ? 1 : 0;
}

const CLocalLightList& CEventScene::BuildLightRecords() {
  m_lightRecords.Clear();
  m_lightRecords.Append(m_lightSet.GetEntries(), m_lightSet.GetCount());
  return m_lightRecords;
}

void CEventScene::AppendLightsCallback(CClusterLightList* list, u64) {
  CEventScene* scene = Get();
  if (!scene || !list) return;
  const CLocalLightList& records = scene->BuildLightRecords();
  if (records.GetCount()) (void)list->AddLights(records.GetRecords(), records.GetCount());
}

void CEventScene::RetriggerObjects() {
  if (m_request.fromField == 0) m_stageLoader.RetriggerObjects();
}

void CEventScene::SetBattleStageFlag(u32 value) {
  if (g_pBattleMain && g_pBattleMain->m_stage) g_pBattleMain->m_stage->m_word = value;
}

void CEventScene::Reset(u32) {
  for (CEventScriptContext*& context : m_activeContexts) context = nullptr;
  m_overlay.Reset();
  m_lightDirection = {0.0f, 0.0f, 0.0f, 1.0f};
  skipState = 0;
  frame = 0;
  m_time = 0.0f;
  m_speed = 1.0f;
  endFrame = -1;
  m_cutIndex = 0;
  m_cutFrames.fill(kNoCut);
  // Before the start pass: its effect flags (command 960) go into the table.
  m_effects.Reset(this);
  if (m_request.eventNumber != kNoEvent) {
    for (int i = 0; i < EventFileView::kMaxScripts; ++i) {
      if (!m_scriptBlocks[i].IsEmpty()) m_activeContexts[i] = &m_contexts[i];
    }
  }
  for (CEventScriptContext* context : m_activeContexts) {
    if (!context) continue;
    context->RunStartPass();
    m_cutIndex = 0;
  }
  // The view reads the environment the commands write.
  m_view.SetExternalBlock(m_environment.Current());
  m_lights.Clear();
  m_sounds.Init(this);
}

// ---- the frame

bool CEventScene::Run(f32 step) {
  assert(m_state == kRunning);
  if (m_stepOverridePending) {
    step = m_stepOverride;
    m_stepOverridePending = 0;
  }
  if (m_musicReady && m_musicWait) {
    // A skip ends the wait: a channel that never starts would hold the event.
    const bool playing = g_pBgmPlayer && g_pBgmPlayer->IsChannelPlaying(m_musicChannel);
    if (!playing && skipState == 0) {
      UpdateMoviePlane(step);
      return true;
    }
    m_musicWait = 0;
  }
  bool result = Advance(step);
  UpdateMoviePlane(step);
  if (m_viewReady) {
    m_view.Update(step);
    m_view.UpdateDetailLevel(step, 1);
    ApplyViewPassParams(0, m_view);
  }
  result = StepClock(step) && result;
  const bool endReached = endFrame >= 0 && endFrame <= frame;
  if (g_ScreenFade.GetState() == CScreenFade::kOut && (skipState == 2 || endReached)) {
    m_effects.KillAll();
    m_effects.Update();
    m_ended = 1;
    return false;
  }
  return result;
}

bool CEventScene::Advance(f32 step) {
  const f32 rate = static_cast<f32>(Rate());
  const u32 fade = g_ScreenFade.GetState();
  // Without an end frame yet the event is not closing.
  if (fade == CScreenFade::kIdle && endFrame >= 0 &&
      static_cast<f32>(frame) >= static_cast<f32>(endFrame) - rate * kClosingFadeSeconds) {
    g_ScreenFade.SetColour(kOpaqueBlack);
    g_ScreenFade.FadeOut(kClosingFadeSeconds);
  }
  // At most one cut a frame; past the last slot there is none to pass.
  if (m_cutIndex < static_cast<i32>(kMaxCuts) && m_cutFrames[m_cutIndex] <= frame) ++m_cutIndex;
  // The clock waits before a cut whose motions are still loading.
  if (!m_motions.SetPhase(static_cast<u32>(m_cutIndex)) && m_cutIndex > 0 && m_cutFrames[m_cutIndex - 1] >= 0) {
    frame = std::max(m_cutFrames[m_cutIndex - 1] - 1, 0);
    --m_cutIndex;
    m_time = static_cast<f32>(frame) / rate;
  }
  m_lights.Expire(frame);
  RunScripts();
  (void)m_lights.Submit(step, frame, &m_lightSet);
  // A skipped event poses nothing; the actors pose once the camera moved.
  if (skipState == 0) {
    if (m_actors.HasVisuals()) m_actors.CommitFlags();
    m_effects.UpdateVisibility();
    m_camera.Update(step, m_viewReady ? &m_view : nullptr);
    // The actors' cloth reads the light direction: the view's sun, at full
    // strength (the view keeps no light factor to scale it by).
    if (m_viewReady) {
      const orgl::S_FLOAT_VECTOR4& sun = m_view.GetSunDirection();
      m_lightDirection = {sun.x * kLightFactor, sun.y * kLightFactor, sun.z * kLightFactor, sun.w};
    }
    if (m_actors.HasVisuals()) m_actors.UpdateAll(step, m_origin, m_originRotation, m_lightDirection, 0);
  }
  return true;
}

void CEventScene::RunScripts() {
  if (skipState == 2) return;
  for (CEventScriptContext* context : m_activeContexts) {
    if (!context) continue;
    if (skipState == 1) {
      (void)context->RunSkipPass();
    } else {
      (void)context->RunToFrame(frame);
    }
  }
}

bool CEventScene::IsPlaying() {
  bool any = false;
  if (skipState == 1) {
    for (CEventScriptContext* context : m_activeContexts) {
      if (context && context->RunSkipCheckPass()) any = true;
    }
    skipState = 2;
  } else if (skipState == 0) {
    for (CEventScriptContext* context : m_activeContexts) {
      if (context && context->RunCheckPass()) any = true;
    }
    // Scripts that ran out without an end command close two seconds on.
    if (!any && endFrame < 0) endFrame = frame + static_cast<i32>(Rate() * 2);
  }
  return any && endFrame >= frame;
}

bool CEventScene::StepClock(f32 step) {
  if (skipState == 0) {
    // The stage runs between the model update's two flips.
    BeginModelUpdateCycle(1.0f / static_cast<f32>(Rate()));
    if (m_viewReady) m_stageLoader.Update(step, m_view, EventStageViewWords{}, static_cast<i32>(m_stageReady));
    EndModelUpdateCycle(step, true);
  }
  const bool playing = IsPlaying();
  (void)m_sounds.Update();
  m_time += m_speed * step;
  frame = FrameOfTime();
  if (!playing) return false;
  if (m_speed <= 0.0f) {
    if (m_time < 0.0f) {
      m_time = 0.0f;
      frame = FrameOfTime();
    }
    // Running backwards stops at the last passed cut.
    if (m_cutIndex > 0 && frame < m_cutFrames[m_cutIndex - 1]) {
      frame = m_cutFrames[m_cutIndex - 1];
      m_time = static_cast<f32>(frame) / static_cast<f32>(Rate());
    }
  }
  if (m_speed != 1.0f) SetFrame(frame, m_cutIndex > 0 ? m_cutFrames[m_cutIndex - 1] : 0);
  m_effects.Update();
  if (m_viewEffects && m_viewReady) {
    m_viewEffects->BindView(&m_view, step);
    m_viewEffects->UpdatePostEffects(&m_view, step);
  }
  return true;
}

void CEventScene::RequestSkip() {
  if (skipState == 0) {
    skipState = 1;
    g_ScreenFade.SetColour(kOpaqueBlack);
    g_ScreenFade.FadeOut(kSkipFadeSeconds);
  }
  if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
}

// ---- ending

void CEventScene::Stop() {
  m_motions.CancelPhaseJob();
  if (!m_prepared) return;
  SetEventCharacterModelFlag(1);
  g_ScreenFade.SetColour(kOpaqueBlack);
  if (g_pBattleMain) SetStageObjectLevel(g_pBattleMain->m_stage, 1.0f);
  // The battle's stage goes back to its own data and its flag word.
  if (g_pBattleMain && g_pBattleMain->m_stage) {
    g_pBattleMain->m_stage->RequestSwap();
    SetBattleStageFlag(1);
  }
  for (CEventScriptContext*& context : m_activeContexts) context = nullptr;
  m_effects.Disable();
  m_sounds.StopAll();
  ReleaseMoviePlane();
  // No queued pose work still reads the actors' models.
  if (orgl::g_pModelUpdateSystem && orgl::g_pModelUpdateSystem->IsInitialized()) orgl::g_pModelUpdateSystem->Sync();
  for (u32 i = 0; i < CEventActorTable::kActors; ++i) m_actors.RemoveActor(i);
  m_view.SetExternalBlock(nullptr);
  if (m_musicReady && g_pBgmPlayer) g_pBgmPlayer->ReleaseAuxPlayers();
  if (m_musicReady && g_pSeManager) g_pSeManager->ResumeBattleSounds();
  m_state = kStopped;
  for (CEventScriptContext& context : m_contexts) context.Stop();
  m_motions.Close();
  m_stageLoader.SetViewEnabled(1);
  m_stageLoader.Unload();
  HideEventBattleCharacters(false);
  m_lights.Clear();
  m_lightSet.Clear();
  // The post effects keep the view between updates: not past its end.
  if (m_viewEffects) m_viewEffects->ReleaseView(&m_view);
  if (m_viewReady) m_view.Term();
  m_viewReady = 0;
  m_prepared = 0;
}

void CEventScene::Unload(bool reset) {
  if (CSubtitleTrack* captions = FindSubtitleTrack()) captions->Unload();
  m_actors.ResetAllCloth();
  if (m_startedEvent != kNoEvent) ReleaseResources();
  if (m_figurePlanesCreated) CFigurePlaneManager::Destroy();
  m_figurePlanesCreated = 0;
  m_effects.UnloadBank();
  UnloadMovieScript(reset);  // the music pack, the event file and the request
  m_request.useMainHeap = 0;
  m_heap = nullptr;
  EventSceneActiveFlag = 0;
  if (m_environmentSet) {
    DestroyEnvironmentSet(m_environmentSet);
    m_environmentSet = nullptr;
  }
}

// ---- movie-script mode

bool CEventScene::LoadMovieScript(i32 script) {
  m_startedEvent = script;
  if (m_state != kIdle) return false;
  m_heap = ChooseHeap();
  if (!LoadEventFile(script)) return false;
  m_musicReady = (g_pBgmPlayer && g_pBgmPlayer->LoadMusicPack(static_cast<u32>(script) + 1)) ? 1 : 0;
  m_state = kLoaded;
  return true;
}

bool CEventScene::PrepareMovieScript() {
  m_request.keepLoading = 0;
  m_currentEvent = m_request.eventNumber;
  if (!m_eventFile) return false;
  AttachScripts();
  for (CEventScriptContext*& context : m_activeContexts) context = nullptr;
  skipState = 0;
  frame = 0;
  endFrame = -1;
  m_firstMovieFrame = 1;
  for (int i = 0; i < EventFileView::kMaxScripts; ++i) {
    if (!m_scriptBlocks[i].IsEmpty()) m_activeContexts[i] = &m_contexts[i];
  }
  if (m_musicReady && g_pBgmPlayer) {
    g_pBgmPlayer->ReleaseAuxPlayers();
    (void)g_pBgmPlayer->CreateAuxPlayers();
  }
  if (m_musicReady && g_pSeManager) g_pSeManager->PauseBattleSounds();
  m_prepared = 1;
  m_state = kRunning;
  return true;
}

bool CEventScene::RunMovieScript(u64 moviePosition) {
  if (m_firstMovieFrame) {
    if (moviePosition == 0) return true;
    m_firstMovieFrame = 0;
  }
  for (CEventScriptContext* context : m_activeContexts) {
    if (!context) continue;
    const bool goOn = skipState == 1 ? context->RunSkipCheckPass() : context->RunMoviePass(frame);
    if (!goOn) return false;
  }
  // This clock is 30 frames a second whatever the frame mode; the passes see
  // the frame of the previous call.
  m_time = static_cast<f32>(static_cast<f64>(moviePosition) / 1000000.0);
  frame = SaturateToInt<i32>(static_cast<f64>(m_time) * 30.0 + 0.5);
  return true;
}

void CEventScene::StopMovieScript() {
  if (!m_prepared) return;
  for (CEventScriptContext*& context : m_activeContexts) context = nullptr;
  if (m_musicReady && g_pBgmPlayer) g_pBgmPlayer->ReleaseAuxPlayers();
  if (m_musicReady && g_pSeManager) g_pSeManager->ResumeBattleSounds();
  m_state = kStopped;
  for (CEventScriptContext& context : m_contexts) context.Stop();
  m_prepared = 0;
}

void CEventScene::UnloadMovieScript(bool reset) {
  if (m_musicReady) {
    if (g_pBgmPlayer) g_pBgmPlayer->ReleaseMusicPack();
    m_musicReady = 0;
  }
  FreeEventFile();
  m_state = kIdle;
  if (reset) {
    m_request = Request{};
    m_request.eventNumber = m_startedEvent;
    requestWord = 0;
  }
}

// ---- script operations

void CEventScene::AddCut(i32 cutFrame) {
  if (m_cutIndex < 0 || m_cutIndex >= static_cast<i32>(kMaxCuts)) return;
  if (m_cutIndex > 0 && m_cutFrames[m_cutIndex - 1] == cutFrame) return;
  m_cutFrames[m_cutIndex++] = cutFrame;
}

EventResolvedChara CEventScene::Resolve(u16 id, u16 variant) const {
  if (m_resolver) return m_resolver(id, variant, m_request.fromField);
  EventResolvedChara out;
  if (id != kFreeSlot) {
    out.kind = EventResolvedChara::kModel;
    out.id = id;
  }
  return out;
}

bool CEventScene::AddResource(u16 id, u16 variant) {
  const EventResolvedChara chara = Resolve(id, variant);
  if (chara.kind == EventResolvedChara::kNone) return true;
  const u32 kind = chara.kind == EventResolvedChara::kCharacter ? 1 : 0;
  for (u32 i = 0; i < kResourceSlots; ++i) {
    if (m_resourceIds[i] == chara.id && m_resourceKinds[i] == kind) return true;
  }
  for (u32 i = 0; i < kResourceSlots; ++i) {
    if (m_resourceIds[i] != kFreeSlot) continue;
    m_resourceIds[i] = chara.id;
    m_resourceKinds[i] = kind;
    m_resourceSpecs[i] = kind ? chara.spec : EventVisualSpec{};
    return true;
  }
  return false;
}

bool CEventScene::AddStage(u16 id) {
  for (u16& stage : m_stageIds) {
    if (stage == id) return true;
  }
  for (u16& stage : m_stageIds) {
    if (stage != kNoStage) continue;
    stage = id;
    return true;
  }
  return false;
}

void CEventScene::SetFrame(i32 newFrame, i32 cutFrame) {
  const f32 rate = static_cast<f32>(Rate());
  frame = newFrame;
  m_time = static_cast<f32>(newFrame) / rate;
  const f32 cutTime = static_cast<f32>(static_cast<i64>(newFrame) - cutFrame) / rate;
  m_camera.SetMotionTime(cutTime);
  m_actors.SetAllMotionTimes(cutTime);
}

const SMotionHolder* CEventScene::BankMotion(u32 motion) {
  if (motion >= m_motions.GetCount()) motion %= 100;
  return m_motions.GetMotion(static_cast<u16>(motion));
}

void CEventScene::RegisterMotion(u16 motion, i32 stamp) {
  if (motion >= CSceneMotionBank::kEntries) return;
  m_motions.Register(motion, static_cast<u32>(std::max(stamp, 0)), static_cast<u32>(std::max(m_cutIndex, 0)));
}

void CEventScene::PlayActorMotion(u32 actor, u32 motion) {
  if (actor >= CEventActorTable::kActors) actor = 0;
  if (const SMotionHolder* holder = BankMotion(motion)) m_actors.SetActorMotion(actor, 0.0f, holder);
}

void CEventScene::SyncViewWithCamera() {
  if (!m_viewReady) return;
  m_view.SetParam(m_camera.GetScale());
  m_view.SyncCameras(m_camera);
}

void CEventScene::ResetCamera() {
  m_camera.RestoreParams();
  SyncViewWithCamera();
}

void CEventScene::JumpToFrame(u32 motion, i32 newFrame, u32 flags) {
  const f32 rate = static_cast<f32>(Rate());
  // The clock jumps to the cut with or without the camera motion.
  if (const SMotionHolder* holder = BankMotion(motion)) {
    m_camera.SetMotion(holder, newFrame, flags);
    SyncViewWithCamera();
  }
  // A cut hides every actor whose show timer has run out, with its linked ones.
  for (u32 i = 0; i < CEventActorTable::kActors; ++i) {
    if (!m_actors.IsTimerRunning(i, 1.0f / rate)) m_actors.ShowTree(i, true);
  }
  frame = newFrame;
  m_time = static_cast<f32>(newFrame) / rate;
}

void CEventScene::SetOrigin(f32 x, f32 y, f32 z, f32 yawDegrees) {
  m_origin = {x, y, z, 1.0f};
  m_originRotation = {0.0f, yawDegrees * kSceneDegreesToRadians, 0.0f, 1.0f};
  // Row vectors: the same turn as the script positions get.
  const f32 s = std::sin(m_originRotation.y), c = std::cos(m_originRotation.y);
  const orgl::S_FLOAT_MATRIX44 placement = {{{c, 0.0f, -s, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f},
                                             {x, y, z, 1.0f}}};
  m_effects.SetOriginMatrix(placement);
  m_camera.SetOrigin(m_origin, m_originRotation);
}

void CEventScene::AddLight(i32 id, i32 lightEnd, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& colour, const orgl::S_FLOAT_VECTOR4& vector) {
  EventLight light;
  light.id = id;
  light.endFrame = lightEnd;
  light.position = EventPlaceByOrigin(position, m_origin, m_originRotation.y);
  light.colour = colour;
  light.vector = vector;
  m_lights.Add(light);
}

void CEventScene::SetLightParam(i32 id, u32 fieldCode, const orgl::S_FLOAT_VECTOR4& value) {
  m_lights.SetParam(id, fieldCode,
                    fieldCode / 10 == 0 ? EventPlaceByOrigin(value, m_origin, m_originRotation.y) : value);
}

void CEventScene::SetStepOverride(f32 seconds) {
  m_stepOverride = seconds;
  m_stepOverridePending = 1;
}

void CEventScene::WaitForMusic(u32 channel) {
  if (!m_musicReady) return;
  m_musicWait = 1;
  m_musicChannel = channel;
}

void CEventScene::SetActiveFlag(u32 value) {
  if (value == 0) EventSceneActiveFlag = 1;
  if (value == 1) EventSceneActiveFlag = 0;
}

void CEventScene::SetWeatheringParams(f32 index, f32 weight) {
  orgl::CWeatheringParameter* parameter = orgl::CWeatheringAccessory::GetParameter();
  if (!parameter) return;
  // Truncated; a value no integer holds (script bytes) leaves the index.
  if (index > -2147483648.0f && index < 2147483648.0f) {
    parameter->m_blendIndex = static_cast<u32>(static_cast<i32>(index));
  }
  parameter->m_blendWeight = weight;
}

bool CEventScene::RequestResource(u16 charaId, u16 variant, u32 actor) {
  if (actor >= CEventActorTable::kActors) return false;
  const EventResolvedChara chara = Resolve(charaId, variant);
  if (chara.kind == EventResolvedChara::kNone) return false;
  if (chara.kind == EventResolvedChara::kModel) {
    // A plain model comes from the event's model cache 0 or not at all.
    if (!CreateEventModelCache(0) || !GetEventModelCache(0)->IsLoaded(chara.id)) return false;
    return !m_actors.HasVisuals() || m_actors.CreateActorFromChara(chara.id, actor, -1, -1);
  }
  if (!m_actors.HasVisuals()) return true;
  // A character: the visual description its resource slot holds, else the resolved one.
  EventVisualSpec spec = chara.spec;
  for (u32 i = 0; i < kResourceSlots; ++i) {
    if (m_resourceIds[i] == chara.id && m_resourceKinds[i] == 1) {
      spec = m_resourceSpecs[i];
      break;
    }
  }
  return m_actors.CreateActorFromSpec(spec.kind, spec.model, spec.variant, spec.flag, actor, -1, -1);
}

bool CEventScene::GetActorBoneMatrix(i32 actor, u32 bone, orgl::S_FLOAT_MATRIX44* out) {
  return ActorExists(actor) && m_actors.GetBoneMatrix(static_cast<u32>(actor), bone, out);
}

bool CEventScene::GetActorBonePosition(i32 actor, u32 bone, orgl::S_FLOAT_VECTOR4* out) {
  orgl::S_FLOAT_MATRIX44 m;
  if (!GetActorBoneMatrix(actor, bone, &m)) return false;
  *out = {m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
  return true;
}

bool CEventScene::GetCameraEyeTarget(orgl::S_FLOAT_VECTOR4* eye, orgl::S_FLOAT_VECTOR4* target) {
  *eye = m_camera.GetEye();
  *target = m_camera.GetTarget();
  return true;
}

void CEventScene::ApplyMusicRequest(CEventScriptContext& context) {
  ApplyEventMusicRequest(&context, m_musicPlayer, requestWord);
}
