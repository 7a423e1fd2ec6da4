// The in-battle states' own calls over the program's battle systems, as
// the battle session makes them. Each reaches its provider while that
// exists and does nothing (or answers as a battle without it) while it does
// not, as the state skips an absent object. The battle's views, their
// cameras and its 3-D frame are the battle presentation's
// (adapters/battle_views.h); the music choice and the scenes' interrupted
// track are adapters/battle_music.h's. Calls whose provider holds no data to
// answer with, each answering "none": the stage's start event, the playing
// music group stored in the sequence's progress record, the pause notice
// window, the auto-notice byte, the 32 field-event flags (no place in the
// progress record) and the chapter phase; the escort search finds no troop
// flagged as an escort.
#include "game/session/battle_session.h"

#include <algorithm>
#include <cmath>

#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/se_manager.h"
#include "game/battle/character.h"
#include "game/battle/player/game_camera.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_message.h"
#include "game/battle/rules/battle_sky.h"
#include "game/battle/rules/event_objective_actions.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/chara_rules.h"
#include "game/data/flow_state_ids.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/texts.h"
#include "game/effect/effect_manager.h"
#include "game/effect/post_effect_controller.h"
#include "game/event/field/field_event_manager.h"
#include "game/hud/battle_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_draw.h"
#include "game/session/adapters/battle_music.h"
#include "game/session/adapters/battle_talk.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/flow_services.h"
#include "game/session/frame_services.h"
#include "game/session/sequence_queue.h"
#include "game/session/shell_data.h"
#include "game/session/shell_services.h"
#include "game/stage/stage.h"
#include "game/stage/stage_cell_map.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_object_searches.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"

namespace {

constexpr u32 kStageLayoutFadeMs = 2000;
constexpr u32 kPopupLayer = 7;
constexpr u32 kFieldFlagEventKind = 15;

CStage* BattleStage() { return g_pBattleMain ? g_pBattleMain->m_stage : nullptr; }

constexpr u32 kStartEventKind = 1;
constexpr f32 kEscortSweepMax = 200.0f, kEscortSweepMargin = 50.0f;
constexpr f32 kStartPartRange = 10000.0f, kStartPartReAim = 225.0f;

// A character moved on the ground: both its position copies, at the
// stage's ground height there.
void MoveCharacterTo(CCharacter* c, f32 x, f32 z) {
  CStage* stage = BattleStage();
  const f32 y = stage ? ::GetGroundHeight(stage, orgl::S_FLOAT_VECTOR4{x, 0.0f, z, 1.0f}) : c->m_position.y;
  c->m_position = {x, y, z, 1.0f};
  c->m_groundPosition = {x, y, z, 1.0f};
}

// A point a character may be moved to: finite and on the stage's cells.
bool IsOnStageCells(const CStage* stage, f32 x, f32 z) {
  const StageCellMap* map = stage ? stage->m_grid : nullptr;
  if (!map || !std::isfinite(x) || !std::isfinite(z) || x < 0.0f || z < 0.0f) return false;
  return x * map->cellScale < static_cast<f32>(map->width) && z * map->cellScale < static_cast<f32>(map->height);
}

// The escort character: the field event manager's escort, else the first
// officer in use whose person is the sequence's partner (70: none) with a
// character. A troop escort flag is not kept.
CCharacter* FindEscortCharacter() {
  if (const CFieldEventManager* manager = adapters::FieldEvents())
    if (const CAiCommand* command = manager->GetEscortCommand(); command && command->character)
      return command->character;
  const u32 partner = g_SequenceState.initWords[0];
  if (partner == kDefaultSequenceParam || !g_pOfficerTable) return nullptr;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    const COfficer* officer = g_pOfficerTable->Get(i);
    if (!officer->IsInUse() || officer->person != partner) continue;
    const CTroop* troop = officer->firstTroop;
    if (troop && troop->firstCommand && troop->firstCommand->character) return troop->firstCommand->character;
  }
  return nullptr;
}

// Player 1's character: the world's player slot, else its force's
// character (the world binds none in a battle without players at the pads).
CCharacter* PlayerOneCharacter() {
  if (!g_pBattleWorld) return nullptr;
  if (CCharacter* c = g_pBattleWorld->m_playerCharacters[0]) return c;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  return force ? force->character : nullptr;
}

// Player 1's character to the marker point of the nearest kind-13 part of
// the active stage data (10,000 units at most); true when the part lay
// farther than 225 units and the camera was put behind it at once.
bool PlacePlayerAtStartPart(CGameCamera* camera) {
  CStage* stage = BattleStage();
  CCharacter* player = PlayerOneCharacter();
  if (!stage || !player) return false;
  f32 distance = 0.0f;
  const CStageMarker* part = FindNearestStagePart(stage->GetActiveObjectSet(), player->m_position, kStartPartRange,
                                                  &distance);
  if (!part || !IsOnStageCells(stage, part->m_markerPoint.x, part->m_markerPoint.z)) return false;
  MoveCharacterTo(player, part->m_markerPoint.x, part->m_markerPoint.z);
  if (distance <= kStartPartReAim) return false;
  camera->SetYawTarget(true, false, true, false);
  camera->ComputeEyeOffset();
  adapters::ApplyBattleViewCameras();
  return true;
}

// Player 1's character has played: its growth record is unlocked and, for a
// character that trains, in the party.
void MarkPlayerGrowth() {
  const u32 chara = g_BattleGlobals.playerCharacterIds[0];
  if (chara >= kRosterCharaCount) return;
  CCharaGrowth& growth = g_RosterData.m_growth[chara];
  growth.SetUnlockedFlag();
  if (!(GetCharaFlags(chara) & kCharaFlagNoTraining)) growth.m_flags464 |= kGrowthParty;
}

}  // namespace

// ---- the escort's ground
bool CBattleSession::CEscortGround::IsFree(f32 x, f32 z) {
  const f32 y = ::GetGroundHeight(m_stage, orgl::S_FLOAT_VECTOR4{x, 0.0f, z, 1.0f});
  orgl::S_FLOAT_VECTOR4 hit, normal;
  const orgl::S_FLOAT_VECTOR4 foot{x, y + m_radius, z, 1.0f}, head{x, y + 2.0f * m_radius, z, 1.0f};
  return QueryStageCollision(m_stage, &hit, &normal, head, foot, m_radius) == 0;
}
bool CBattleSession::CEscortGround::InGrid(f32 x, f32 z) { return IsOnStageCells(m_stage, x, z); }
u8 CBattleSession::CEscortGround::CellByte(i32 cx, i32 cz) {
  constexpr u8 kCellBlocked = 1;
  constexpr u32 kCellLayerCode = 12;  // the first of the cell's two layer codes
  const StageCellMap* map = m_stage ? m_stage->m_grid : nullptr;
  if (!map || cx < 0 || cz < 0 || cx >= map->width || cz >= map->height) return kCellBlocked;
  return map->cells[(static_cast<u64>(cz) * map->width + static_cast<u64>(cx)) * kStageCellBytes + kCellLayerCode];
}

// ---- views and time
bool CBattleSession::BindBattleViews() { return adapters::BindBattleViews(g_pBattleMain); }

// ---- Enter
// The title of the unlock category the current battle belongs to.
const char* CBattleSession::UnlockListText() {
  const i32 category = FindUnlockCategory(g_BattleGlobals.scenarioId);
  return category >= 0 ? GetUnlockListText(static_cast<u32>(category)) : nullptr;
}
void CBattleSession::PushLogEntry(const u8* record, u32 size) {
  u8 copy[kLogRecordSize] = {};
  std::copy_n(record, std::min<u32>(size, sizeof copy), copy);
  g_ProgressData.PushLogEntry(copy);
}
CBattleSession::EHudStart CBattleSession::StartHud() {
  CBattleHud* hud = GetBattleHud();
  if (!hud) return EHudStart::kNone;
  // A resumed battle lists its running objectives again (the mission
  // source's mission-list flag), and the rules hand the objective list
  // the lines of its running objectives.
  if (!hud->StartBattle()) return EHudStart::kFailed;
  const SBattleGlobals& g = g_BattleGlobals;
  if (g.resumeFromSuspend || (g.gameMode == 0 && g.snapshotHeld)) (void)RestoreObjectiveDisplay();
  return EHudStart::kStarted;
}
void CBattleSession::ChooseBattleMusic(bool resuming, bool play) {
  adapters::ChooseBattleMusic(g_BattleGlobals, resuming, play, adapters::ProgramBattleMusic());
}
void CBattleSession::SetSkyParams() {
  CBattleMain* main = g_pBattleMain;
  if (!main) return;
  UpdateBattleSky(&main->m_sky, g_BattleGlobals.clock, g_BattleGlobals.weather, 0.0f);
  adapters::HandSkyToWorld(main->m_sky);
}
bool CBattleSession::StageHasStartEvent() {
  NotBuilt(EStandIn::kStageHasStartEvent);
  return false;
}
// No sound manager is a silent battle, not a failure.
bool CBattleSession::StartBattleSound() {
  adapters::InstallBattleEffectInputs();
  bool layoutRead = true;
  if (g_pSeManager) {
    layoutRead = g_pSeManager->LoadStageLayout(g_BattleGlobals.stageId) != 0;
    g_pSeManager->StartStageLayout(kStageLayoutFadeMs);
  }
  if (CEffectManager* effects = CEffectManager::Get()) SetDefaultEffectLayers(effects);
  if (CPostEffectManager* postEffects = GetPostEffectManager()) postEffects->ClearPostEffectRequests();
  return layoutRead;
}
bool CBattleSession::EnsureFieldEventManager() {
  if (Current() != this) return false;
  return m_fieldEvents || MakeFieldEvents(&g_MainHeap);
}
void CBattleSession::SetupBattleInput() {
  SetBattleViewLayout(false);
  g_stickAsDpad = 0;
  if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, 1);
}
// The escort on a stage with a cell map: the field event manager's, else
// the first officer of the sequence's partner.
bool CBattleSession::FindEscort(f32* x, f32* z) {
  m_escort = FindEscortCharacter();
  CStage* stage = BattleStage();
  if (!m_escort || !stage || !stage->m_grid) return false;
  const orgl::S_FLOAT_VECTOR4& p = m_escort->m_position;
  if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
  *x = p.x;
  *z = p.z;
  return true;
}
IEscortGround* CBattleSession::EscortGround() {
  CStage* stage = BattleStage();
  if (!stage || !m_escort) return nullptr;
  m_ground = CEscortGround(stage, std::min(kEscortSweepMax, m_escort->m_bodyRadius + kEscortSweepMargin));
  return &m_ground;
}
// Both position copies, as the field events place an escort ahead.
void CBattleSession::WarpEscort(f32 x, f32 z) {
  if (m_escort) MoveCharacterTo(m_escort, x, z);
}
// The field menu of the battle opens; in a story battle the scenario
// event system (the second of the event systems) hears event 1.
void CBattleSession::OpenFieldMenu(bool post) {
  if (CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr) menu->OpenWithParam(0);
  m_fieldMenuHeld = false;
  if (CScenarioEventSystem* events = GetScenarioEventSystem(); events && post)
    events->Dispatch(kStartEventKind, SBattleMessagePost{});
}
// The officers' entry states belong to the scenario event system of game
// mode 0; the chapter phase and the player officer's entry wait for their
// providers.
void CBattleSession::UpdateProgress() {
  (void)UpdateProgressUnlocks();
  if (GetScenarioEventSystem()) AssignOfficerEntryStates();
}
// Player 1 first stands at the stage's nearest kind-13 part (10,000 units
// at most); from 225 units on its camera is re-aimed behind the character
// at once. Its follow camera then starts from the wide preset (450 units,
// 42 degrees, pitched 7 degrees, 30 up), aimed along the character's
// facing when re-aimed, else along the view. The resource manager's
// distance value starts at its value outside talks.
void CBattleSession::StartCameras(bool placePlayer) {
  if (g_pGameResourceManager) g_pGameResourceManager->distanceValue = CGameResourceManager::kDefaultDistanceValue;
  SPlayerRecord* record = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr;
  if (!record) return;
  CGameCamera& camera = record->followCamera;
  const bool reAimed = placePlayer && PlacePlayerAtStartPart(&camera);
  camera.ApplyWidePreset();
  camera.SetYawTarget(reAimed, false, reAimed, false);
}
// The growth and gallery parts wait for their providers.
void CBattleSession::FinishEnter() {
  ClearBattleSnapshot();
  MarkPlayerGrowth();
  UnlockGalleryByFlag();
  (void)SetDefaultPassFlags();
}

// ---- requests
void CBattleSession::WaitAndKickLoads() {
  if (!g_pGameResourceManager) return;
  g_pGameResourceManager->WaitForWorkers();
  (void)g_pGameResourceManager->KickLoad();
}
bool CBattleSession::LoadHoldSet() { return g_pGameResourceManager && g_pGameResourceManager->IsQueueHeld(); }
// The characters' own pending loads go to the queue from their frame step.
bool CBattleSession::DrainLoadQueue() {
  if (!g_pGameResourceManager) return false;
  (void)g_pGameResourceManager->KickLoad();
  const CResourceLoadQueue* queue = g_pGameResourceManager->GetLoadQueue();
  return queue && queue->HasCommand();
}
bool CBattleSession::GalleryEntry(u32 id, SBattleGalleryEntry* out) {
  if (id >= kBattleRequestNone || !g_FrameServices.gameData) return false;
  u16 kind = 0, parameter = 0;
  if (!g_FrameServices.gameData->GetGalleryEntry(id, &kind, &parameter)) return false;
  *out = SBattleGalleryEntry{};
  out->type = kind;
  // The table keeps one id an entry, named by its type: type 0 an event
  // (no movie), 1 a script, 2 a movie (no event), 5 a viewer entry.
  out->scriptId = out->movieId = out->eventId = out->viewerEntry = parameter;
  if (kind == 0 || kind == 3) out->movieId = 46;  // scenes with an event id
  if (kind == 2) out->eventId = 35;               // movies
  return true;
}
// The special post effect is the gokui blur of view 0: it fades out (the
// technique back to 2) at a scene's black and fades in (technique 4) on
// the return for a leader that carries the flag.
void CBattleSession::EndSpecialPostEffect() {
  if (CPostEffectManager* post = GetPostEffectManager()) post->GokuiFadeOut(0);
}
void CBattleSession::BeginSpecialPostEffectIfLeader() {
  if (!IsForceLeaderInSpecial(GetLocalPlayerForce(g_pForceTable))) return;
  if (CPostEffectManager* post = GetPostEffectManager()) post->GokuiFadeIn(0);
}
u64 CBattleSession::LargestFreeBlock() { return MainHeapLargestFree(); }
// The spawned troops the rules may despawn before a scene change (every
// such troop in game mode 0, the priority troops otherwise); their
// characters go through the AI's release.
bool CBattleSession::ReleaseIdleTroops() { return g_pTroopTable && DespawnAllTroops(g_pTroopTable); }
void CBattleSession::SaveFieldEventQueue() {
  if (CFieldEventManager* manager = FieldEvents()) ::SaveFieldEventQueue(manager->GetQueue());
}
// FinishBattleScene: the interrupted track waits in the selected slot and
// the load queue may run again.
void CBattleSession::StoreSceneMusic() {
  adapters::StoreSceneMusic(g_BattleGlobals, adapters::ProgramBattleMusic());
  if (g_pGameResourceManager) g_pGameResourceManager->SetQueueHold(false);
}
bool CBattleSession::StoreBattleSnapshot() { return !GetCurrentSequenceSnapshot() || ::StoreBattleSnapshot(); }
void CBattleSession::StorePlayingMusicGroup() { NotBuilt(EStandIn::kStorePlayingMusicGroup); }
bool CBattleSession::GameFlag(u32 flag) { return IsGameFlagSet(flag); }
void CBattleSession::SetGameFlag(u32 flag) { ::SetGameFlag(flag, 1); }
void CBattleSession::ShowPopup(u32 player, u32 entry) {
  if (g_pPopupPanel) g_pPopupPanel->Show(player, static_cast<i32>(entry), CPopupPanel::kCentred, 0, 1, 1);
}
u32 CBattleSession::HudNoticeWord() {
  const CBattleHud* hud = GetBattleHud();
  return hud ? hud->notice.Word() : 0;
}
u32 CBattleSession::PressedWord(u32 player) {
  return player < 2 ? g_PadInput[player].pressed : 0;
}
u32 CBattleSession::PlayerCount() { return adapters::BattlePlayerCount(); }
bool CBattleSession::IsAchievementLockedChapter() { return g_ProgressData.IsAchievementLockedChapter(); }
void CBattleSession::ShowPauseNotice() { NotBuilt(EStandIn::kShowPauseNotice); }
void CBattleSession::PlaySe(u32 id) {
  if (g_FlowServices.sound) g_FlowServices.sound->PlaySe(id);
}
bool CBattleSession::HasFieldEventManager() { return FieldEvents() != nullptr; }
// A field-event flag of the progress data plays as kind 15 with its index.
bool CBattleSession::PushFieldEventEntry(u32 flagIndex) {
  CFieldEventManager* manager = FieldEvents();
  if (!manager) return false;
  FieldEventEntry e;
  e.kind = kFieldFlagEventKind;
  e.args[0] = flagIndex;
  return manager->GetQueue().PushEntry(e);
}
u8 CBattleSession::FieldEventFlag(u32) { NotBuilt(EStandIn::kFieldEventFlag); return 0; }
void CBattleSession::SetFieldEventFlag(u32, u8) { NotBuilt(EStandIn::kSetFieldEventFlag); }
// The state of the field page up (entry, award, info, family and result
// pages: opening, open or closing); the overlay strip and no page are 0.
u32 CBattleSession::FieldMenuPageState() {
  const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  if (!menu || menu->currentPage < 0 || menu->currentPage >= CFieldMenu::kOverlay) return 0;
  const CMenuObject* page = menu->Page(menu->currentPage);
  return page ? page->state : 0;
}
// Sitting on a page that is not done (the entry, award, info and result
// pages until they close, the overlay while its gauge counts) holds the
// story-step check.
bool CBattleSession::FieldMenuBusy() {
  CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  return menu && !menu->IsCurrentPageDone();
}
SBattleStoryStep CBattleSession::CurrentStoryStep() { return adapters::ReadBattleStoryStep(); }
bool CBattleSession::AdvanceStoryStep() { return ::AdvanceStoryStep(); }
void CBattleSession::ClearPendingStoryScenes() {
  g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
}
i32 CBattleSession::UnlockCategory() { return GetCurrentSequenceRecord(); }
u32 CBattleSession::UnlockValueForChapter(i32 category) {
  return category >= 0 ? GetUnlockValueForChapter(static_cast<u32>(category)) : kScenarioNone;
}
u32 CBattleSession::CurrentBattleId() { return g_BattleGlobals.scenarioId; }
// As a resumed story battle sets its clock: the step's time byte, the
// day length and rate back to their start.
void CBattleSession::SetBattleClockFromStep() {
  SetClockFromProgress();
  (void)ResetTimeLimit();
}
bool CBattleSession::AutoNotice() { NotBuilt(EStandIn::kAutoNotice); return false; }
// The HUD's notice part; without a HUD no notice is up.
f32 CBattleSession::HudNoticeTimer() {
  const CBattleHud* hud = GetBattleHud();
  return hud ? hud->notice.Timer() : 1.0f;
}
void CBattleSession::StepHudNotice(f32 frames) {
  if (CBattleHud* hud = GetBattleHud()) hud->notice.Step(frames);
}
u32 CBattleSession::HudNoticeEntry() {
  const CBattleHud* hud = GetBattleHud();
  return hud ? hud->notice.Entry() : 0;
}
void CBattleSession::ResetHudNotice() {
  if (CBattleHud* hud = GetBattleHud()) hud->notice.Reset();
}
void CBattleSession::PauseAllSound() { ::PauseAllSound(true); }
// On, on, off, off while the pop-up holds the battle.
void CBattleSession::SetPausedEffectLayers() {
  if (CEffectManager* effects = CEffectManager::Get()) SetEffectLayers01(effects);
}
u32 CBattleSession::PlayerCharacter(u32 player) {
  return player < kBattlePlayerSlots ? g_BattleGlobals.playerCharacterIds[player] : kBattleCharaNone;
}
i32 CBattleSession::SequenceRecord() { return GetCurrentSequenceRecord(); }
void CBattleSession::UnlockAchievement(u32 id) {
  if (IShellAchievements* achievements = g_ShellServices.achievements) achievements->Unlock(id);
}

// ---- draws, leave, suspend, resume
void CBattleSession::Draw3D(bool field) { adapters::DrawBattle3D(field); }
void CBattleSession::Draw2D(bool popupOpen) {
  if (popupOpen) {
    if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) g_pPopupPanel->Render(kPopupLayer);
    if (g_pCaptionBar) g_pCaptionBar->Render(kPopupLayer);
    return;
  }
  adapters::UpdateLockOnIndicators();
  // While a conversation shows in the notice layout only the clock gauge
  // and the per-player pass draw.
  if (CBattleHud* hud = GetBattleHud()) {
    // Game mode 3's world icons, while no field event holds the field.
    const CFieldEventManager* events = FieldEvents();
    if (g_BattleGlobals.gameMode == 3 && (!events || !events->HoldsEvent())) hud->DrawWorldIcons();
    if (hud->IsTalkShowing())
      hud->DrawTalkPass();
    else
      hud->DrawHud();
  }
  adapters::DrawBattleTalk();
  FieldMenuDraw();
  if (GetBattleSubHud()) BattleSubHudDraw(1);
  if (CFieldEventManager* manager = FieldEvents()) manager->Draw2D();
}
void CBattleSession::Leave() {
  ReleaseFieldEvents();
  g_stickAsDpad = 1;
  if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, 0);
  SetBattleViewLayout(true);
  if (g_pSeManager) {
    g_pSeManager->StopStageLayout(0);
    g_pSeManager->UnloadStageLayout();
  }
  if (CBattleMain* main = g_pBattleMain) {
    adapters::ReleaseBattleViews(main);
    FlushAndUnloadBattle(main);
  }
  adapters::ClearBattleEffectInputs();
  // The state drew a 3-D scene: its scene lights go with it.
  ResetSecondLightManager();
  ResetFirstLightManager();
}
void CBattleSession::Suspend() {
  CloseFieldMenu();
  g_stickAsDpad = 1;
  if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, 0);
}
void CBattleSession::EnterMapEventMode() {
  if (CBattleSubHud* map = GetBattleSubHud()) map->EnterEventMode();
}
void CBattleSession::EnterMapNormalMode() {
  if (CBattleSubHud* map = GetBattleSubHud()) map->EnterNormalMode();
}
void CBattleSession::ResumeProgress() { UpdateProgress(); }
void CBattleSession::ResumeBattle(u32 previousState) {
  g_stickAsDpad = 0;
  if (IShellInput* input = g_ShellServices.input) input->SetPlayerMapping(1, 0, 1);
  MarkPlayerGrowth();
  if (previousState == eSTATE_OFFICER_CHARA_CHANGE)
    if (CFieldEventManager* manager = FieldEvents()) manager->RebindEscortAfterChange();
}
// Player 1's camera back to its start values: the wide preset.
void CBattleSession::ResetPlayerCamera() {
  if (SPlayerRecord* record = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr)
    record->followCamera.ApplyWidePreset();
}

// The stage's sounds: the ambience category and the stage layout.
void CBattleSession::PauseStageSounds() {
  if (g_pSeManager) g_pSeManager->PauseAmbience();
}
void CBattleSession::ResumeStageSounds() {
  if (g_pSeManager) g_pSeManager->ResumeAmbience();
}
void CBattleSession::PlayWaitingTrack() { adapters::PlayWaitingTrack(g_BattleGlobals, adapters::ProgramBattleMusic()); }
void CBattleSession::SetFadeBlack() { g_ScreenFade.SetBlack(); }
void CBattleSession::FadeOutAllSound(u32 frames) {
  if (g_pSeManager) (void)g_pSeManager->FadeOutAll(frames);
}


