// The battle-entry sequence's calls (flow state 51), as the battle session
// makes them: the war map's CMapView road (loaded on the scene-loader
// thread, stepped and drawn on the main thread, released at the screen's
// leave), its icon layer and camera moves, the resource manager's capture
// with its tint, the selection screen's pages (war layout, title banner,
// story and free character pages, chapter page) and the battle rules' entry
// words (the stage-result state). The menus' war map is the same icon layer
// and the map's orbit camera.
#include "game/session/battle_session.h"

#include <iterator>
#include <memory>
#include <vector>

#include "game/session/sequence_queue.h"
#include "game/session/states/state_support.h"
#include "engine/core/model_update_system.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/suspend_data.h"
#include "game/data/war_notices.h"
#include "game/data/war_records.h"
#include "game/menu/battleentry/battle_select_layout.h"
#include "game/menu/battleentry/chapter_select_page.h"
#include "game/menu/battleentry/chara_choice.h"
#include "game/menu/battleentry/chara_select_step.h"
#include "game/menu/battleentry/free_chara_page.h"
#include "game/menu/battleentry/story_chara_page.h"
#include "game/menu/battleentry/title_banner.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/battleentry/war_minimap.h"
#include "game/menu/camp/parts/chara_status_panel.h"
#include "game/menu/menu_services.h"
#include "game/render/map_icon_layer.h"
#include "game/render/map_renderer.h"
#include "game/render/orbit_camera.h"
#include "game/render/view_draw_setup.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_view.h"
#include "game/render/warmap/render_task.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kWarLast = 12;
constexpr u32 kWarEntryCount = 62;
constexpr u32 kBannerKind = 103;
constexpr u32 kLayoutLayer = 7, kGuideLayer = 10;
constexpr u8 kPendingChapterSequence = 0;  // the progress data's pending entry kind

CGameResourceManager* Resources() { return g_pGameResourceManager; }

// Image-bank groups no other screen fills.
constexpr u32 kMapIconBankGroup = 3, kCommonBankGroup = 4, kBannerBankGroup = 5;
constexpr u32 kPictureBankGroups[] = {kMapIconBankGroup, kCommonBankGroup, kBannerBankGroup};
constexpr u32 kFirstScenario = 0, kSecondScenario = 1;
constexpr i32 kFirstWarHelp = 11, kSecondWarHelp = 58, kGoalHelp = 33, kGoalProgressHelp = 53;
constexpr u8 kGoalHelpEntryState = 3;
constexpr u32 kInHelpSeenFlag = 8058;
bool IsScenarioWarOpen(u32 scenario) {
  const i32 war = g_WarTable.FindByScenario(scenario);
  return war >= 0 && g_WarRecordData.GetWarState(static_cast<u32>(war)) != eWAR_LOCKED;
}
void ShowHelp(i32 entry) { g_pPopupPanel->Show(0, entry, CPopupPanel::kCentred, 1, 1, 1); }

// Ids index the place table: only places inside it.
bool IsPlace(i32 place) { return GetMapPlaceRecord(place) != nullptr; }

// The pending entry of the battle entry: the campaign's pending chapter
// sequence (the progress data's pending entry kind 0) by its category,
// with its chara.
void FillShownData() {
  i32 entry = SBattleEntryState::kNone;
  u32 chara = kChoiceNoChara;
  if (g_ProgressData.m_phase == kPendingChapterSequence) {
    entry = FindUnlockCategory(g_SequenceState.currentId);
    chara = g_SequenceState.params[0];
  }
  FillShownBattleEntryData(entry, chara);
}

// The free page's two cards are the camp's status card, with the chara's
// own portrait from the image bank.
CMenuObject* MakeCharaCard(orgl::IMemoryAllocator* allocator) {
  CCharaStatusCard* card = CCharaStatusCard::Create(allocator);
  if (card) card->portraitSource = CCharaStatusCard::kPortraitByIndex;
  return card;
}
// The card's variant is its badge form (the page gives 0); it shows no
// costume.
void SetCardChara(CMenuObject* card, u32 chara, u32 variant) {
  if (auto* status = dynamic_cast<CCharaStatusCard*>(card)) status->SetChara(chara, variant);
}

bool LoadGroup(CUiResourceGroup& group, const std::vector<u32>& sheets) {
  std::vector<S_UI_GROUP_FILE> files(sheets.size());
  for (size_t i = 0; i < sheets.size(); ++i) {
    files[i].fileId = sheets[i];
    const u32 count = GetSpriteRectCount(sheets[i]);
    files[i].spriteCount = count ? count : 1;
    files[i].compressed = 1;
  }
  return group.Load(files.data(), static_cast<u32>(files.size()), nullptr);
}
}  // namespace

// ---- the battle rules' words: the stage-result state's flags and entry step
u32 CBattleSession::GetBattleEntryFlags() { return static_cast<u32>(GetStageResultState().flags); }
void CBattleSession::SetBattleEntryFlags(u32 bits) {
  SStageResultState& s = GetStageResultState();
  s.flags = (s.flags & ~u64{0xFFFFFFFFu}) | bits;
}
void CBattleSession::SetWarEntryStatus(u32 status) { GetStageResultState().entryStep = status; }
void CBattleSession::ResetPlayMode() {
  SBattleGlobals& g = g_BattleGlobals;
  if (g.playerMode != 2) return;
  g.playerMode = 0;
  g.playerCount = 1;
}
bool CBattleSession::IsStoryStepMusicFlag() {
  S_STORY_STEP step;
  return GetStoryStepRecord(g_ProgressData.m_chapter, &step) && (step.flags & eSTORY_STEP_ALT_MUSIC) != 0;
}

// ---- the 32 war records: the progress data's new-war notices
bool CBattleSession::IsWarRecordUnlocked(u32 record) { return IsWarNoticeUnlocked(record); }
bool CBattleSession::IsWarRecordAnnounced(u32 record) { return IsWarNoticeAnnounced(record); }
void CBattleSession::SetWarRecordAnnounced(u32 record) { SetWarNoticeAnnounced(record); }
u32 CBattleSession::GetWarRecordEntry(u32 record) {
  const u32 entry = GetWarNoticeEntry(record);
  return entry == kWarNoticeNone ? kNone : entry;
}
void CBattleSession::CopyUnlockedToSeen() { CopyUnlockedListsToSeen(); }

// ---- resources
bool CBattleSession::LoadEntryScreen(u32 war, bool freeSelection) {
  m_entryWar = war;
  m_entryFreeSelection = freeSelection;
  m_entryIcons = std::make_unique<CMapIconLayer>();
  (void)m_entryIcons->Reset(0);
  // Before the map loads: its camera starts on place 0.
  FillShownData();
  // The groups the screen draws from; a picture file that cannot be read
  // fails the sequence (given back at the screen's leave).
  const SEntryPictureFiles files = EntryPictureFiles(war, freeSelection);
  if (!LoadHudSheets(files.hud) || !LoadPictureGroups(files)) return false;
  LoadMap();
  return true;
}

bool CBattleSession::EnterEntryScreen(bool freeSelection) {
  m_entryFreeSelection = freeSelection;
  if (Resources()) (void)Resources()->CreateCaptureSurface();
  // Without a device there is no target: the fade then draws nothing.
  (void)m_captureFade.Create(false);
  m_entryPrompt = CMenuPromptBox::Create(nullptr);
  m_entryMessage = CMenuMessageBox::Create(nullptr);
  if (!m_entryPrompt || !m_entryMessage) return false;
  if (!CreateTitleBanner(nullptr)) return false;
  if (m_entryWar <= kWarLast) SetTitleImage(g_pTitleBanner, kBannerKind, static_cast<i32>(m_entryWar));
  m_entryLayout = CreateBattleSelectLayout(nullptr);
  m_entryGuide = CMenuObject::Create<CWarMinimap>(nullptr);
  m_storyPage = CreateStoryCharaPage(nullptr);
  m_freePage = CreateFreeCharaPage(nullptr, &MakeCharaCard, &SetCardChara);
  m_chapterPage = CreateChapterSelectPage(nullptr);
  if (!m_entryLayout || !m_entryGuide || !m_storyPage || !m_freePage || !m_chapterPage) return false;
  m_entryGuide->Open();
  m_entryLayout->SetChapterSelectLock(freeSelection);
  m_entryLayout->SetBattleSelectEnabled(false);
  if (m_entryIcons) m_entryIcons->CloseAll();
  // The war map draws through its own renderer; the scene renderer keeps
  // the model lists alone, nothing of a battle that came before.
  (void)SetupModelViewDraws();
  m_lastChapter = GetCurrentEntryChapter();
  // A group whose textures cannot be made is given back: its pictures
  // stay undrawn and the sequence goes on.
  if (m_entryHudLoaded && !states::HudGroup().Poll(0)) ReleaseHudSheets();
  for (u32 g : kPictureBankGroups)
    if (m_pictureGroupLoaded[g - kMapIconBankGroup] && !g_ImageBank.Group(g).Poll(0)) ReleasePictureGroup(g);
  // The map-icon group's 70 sheets are the faces of the story page.
  g_BattleEntryState.faceGroup = m_pictureGroupLoaded[0] ? &g_ImageBank.Group(kMapIconBankGroup) : nullptr;
  return true;
}

void CBattleSession::LeaveEntryScreen() {
  // The map's models may still be in a background update.
  if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Sync();
  if (g_pCaptionBar) g_pCaptionBar->Hide();
  for (CMenuObject** page : {reinterpret_cast<CMenuObject**>(&m_chapterPage), reinterpret_cast<CMenuObject**>(&m_freePage),
                             reinterpret_cast<CMenuObject**>(&m_storyPage), reinterpret_cast<CMenuObject**>(&m_entryGuide),
                             reinterpret_cast<CMenuObject**>(&m_entryLayout)}) {
    if (*page) CMenuObject::Destroy(nullptr, *page);
    *page = nullptr;
  }
  m_charaPage = nullptr;
  if (m_entryMessage) CMenuObject::Delete(nullptr, m_entryMessage);
  if (m_entryPrompt) CMenuObject::Delete(nullptr, m_entryPrompt);
  m_entryMessage = nullptr;
  m_entryPrompt = nullptr;
  DestroyTitleBanner(nullptr);
  m_captureFade.Release();
  if (Resources()) Resources()->ReleaseCaptureTexture();
  ReleaseMap();
  ClearShownBattleEntryData();
  m_entryIcons.reset();
  for (u32 g : {kBannerBankGroup, kCommonBankGroup, kMapIconBankGroup}) ReleasePictureGroup(g);
  ReleaseHudSheets();
}

// ---- the war map
bool CBattleSession::HasMapRenderer() { return m_mapLoaded && g_pMapRenderer; }
// The icon layer steers the camera in its own step.
void CBattleSession::UpdateMap(f32) {
  if (!HasMapRenderer()) return;
  m_entryView.PreUpdate();
  m_entryView.Update();
}
void CBattleSession::DrawMap() {
  if (!HasMapRenderer()) return;
  if (m_entryView.BeginDraw() != 1) return;
  m_entryView.Draw();
  m_entryView.EndDraw();
}
bool CBattleSession::TakeCameraArrived() { return !IsCameraMoving(); }
// Without a map there is no scene to wait for: the tint runs on (else the
// way out would wait for ever).
bool CBattleSession::IsSceneReady() { return !HasMapRenderer() || g_pMapRenderer->drawReady != 0; }
bool CBattleSession::IsFrameReady() { return HasMapRenderer() && g_pMapRenderer->drawEnabled != 0; }
bool CBattleSession::IsCameraMoving() { return m_entryIcons && m_entryIcons->IsCameraMoving(); }
void CBattleSession::MoveCamera(u32 move) {
  if (m_entryIcons) m_entryIcons->ZoomCamera(move == 1 ? 1 : 0);
}
// The whole map: the camera pulls back at once, the icons show at full
// size without the selection frame until a war is flown to.
void CBattleSession::ResetCamera() {
  if (COrbitCamera* camera = GetMapOrbitCamera()) camera->StartOverview(0.0f);
  if (m_entryIcons) {
    m_entryIcons->m_focus = 0;
    m_entryIcons->m_overview = 1;
  }
}
void CBattleSession::SetCaptureTint(u8 brightness, u8 alpha, f32 t) {
  const u8 colour[4] = {brightness, brightness, brightness, alpha};
  if (Resources()) Resources()->SetCaptureTint(colour, t);
}
bool CBattleSession::CaptureFrame() {
  CGameResourceManager* manager = Resources();
  if (!manager || !manager->CreateCaptureSurface()) return false;
  manager->CaptureScreen();
  return true;
}
void CBattleSession::ReleaseCapture() {
  if (Resources() && Resources()->GetCaptureTexture()) Resources()->ReleaseCaptureTexture();
}

void CBattleSession::AdvanceCaptureFade(f32 seconds) { m_captureFade.Advance(seconds); }
// The fade is advanced every frame from the screen's enter on: a start keeping that
// time would already be over, so the fade starts from none.
void CBattleSession::StartCaptureFade(f32 seconds) { m_captureFade.Restart(seconds); }
void CBattleSession::DrawCaptureFade() {
  if (C2DContext* ctx = Draw2DContext()) m_captureFade.Render(ctx);
}

// ---- the icon layer
void CBattleSession::UpdateIcons(f32 frames) {
  if (m_entryIcons) m_entryIcons->Step(frames);
  // The overview's distance holds only until its move has ended.
  if (COrbitCamera* camera = GetMapOrbitCamera(); camera && !camera->IsMoving()) camera->KeepDistance() = 0;
}
void CBattleSession::RebuildIcons(bool focus, bool freeSelection) {
  if (!m_entryIcons || !m_entryLayout) return;
  m_entryIcons->CloseAll();
  if (!freeSelection) AddListIcons(m_entryLayout->GetGoalList());
  AddListIcons(m_entryLayout->GetWarList());
  if (focus) FocusCurrentRow();
}
void CBattleSession::FocusEntry(u32 entry) {
  if (m_entryIcons && entry < kWarEntryCount) m_entryIcons->FocusIcon(GetWarPlace(static_cast<i32>(entry)), 1);
}
void CBattleSession::FocusCurrentRow() {
  if (!m_entryIcons || !m_entryLayout) return;
  const i32 place = m_entryLayout->GetCurrentEntryPlace();
  if (!IsPlace(place)) return;
  // From the whole map the camera flies in to the war's icon.
  if (m_entryIcons->m_overview) {
    m_entryIcons->m_overview = 0;
    m_entryIcons->FlyToIcon(place);
    return;
  }
  m_entryIcons->FocusIcon(place, 1);
}

// ---- the war layout and guide
void CBattleSession::ListWar(u32 war, u32 mode, bool focus) {
  if (!m_entryLayout || war > kWarLast) return;
  m_entryLayout->SetupBattleSelect(war, mode == 1 ? 1 : 0, true, !m_entryFreeSelection);
  if (focus && m_entryIcons) {
    const i32 place = m_entryLayout->GetFocusPlace();
    if (IsPlace(place)) m_entryIcons->FocusIcon(place, 0);
  }
  if (war != m_entryWar) {
    m_entryWar = war;
    SetTitleImage(g_pTitleBanner, kBannerKind, static_cast<i32>(war));
  }
}
void CBattleSession::OpenLayout() {
  if (!m_entryLayout) return;
  m_entryLayout->SetBattleSelectEnabled(true);
  if (m_entryLayout->IsHidden()) m_entryLayout->OpenWithParam(0);
  if (m_noticePlace >= 0) {
    m_entryLayout->StartPlaceFocus();
    m_noticePlace = -1;
  }
  if (g_pTitleBanner && g_pTitleBanner->IsHidden()) g_pTitleBanner->Open();
}
void CBattleSession::CloseLayout() {
  if (m_entryLayout) m_entryLayout->Close();
}
bool CBattleSession::IsLayoutHidden() { return !m_entryLayout || m_entryLayout->IsHidden(); }
bool CBattleSession::IsLayoutFocused() { return m_entryLayout && m_entryLayout->shown != 0; }
bool CBattleSession::IsLayoutIdleOnBattleList() {
  return m_entryLayout && !m_entryLayout->IsWarPageBusy() && m_entryLayout->currentPage <= static_cast<i32>(CBattleSelectLayout::kGoalPage);
}
void CBattleSession::ShowNotice(u32 entry) {
  if (!m_entryLayout || entry >= kWarEntryCount) return;
  const i32 place = GetWarPlace(static_cast<i32>(entry));
  if (!IsPlace(place)) return;
  m_entryLayout->FocusWarMapPlace(place);
  m_noticePlace = place;
}
bool CBattleSession::IsEntryNoticeDone() { return !m_entryLayout || !m_entryLayout->IsPlaceFocusRunning(); }
IBattleEntryHost::SLayoutStep CBattleSession::StepLayout(f32 frames) {
  SLayoutStep out;
  if (!m_entryLayout) return out;
  const u32 r = m_entryLayout->Step(frames);
  FollowCurrentRow();
  if (r == kDecided && m_entryLayout->IsHidden()) {
    if (m_entryLayout->IsGoalEntryChosen()) {
      // A goal: the command page's second choice (its battle as an exploration).
      out.subPage = kCommandPage;
      out.commandChoice = 1;
    } else if (m_entryLayout->IsUnlockEntryChosen()) {
      out.subPage = kCommandPage;
      out.commandChoice = 0;
    } else {
      out.subPage = kBattleList;
      out.rowWar = ChosenWar();
      // The chosen row's own introduction: its war record's event number.
      const S_WAR_RECORD* record = out.rowWar < kWarEntryCount ? g_WarTable.GetRecord(out.rowWar) : nullptr;
      if (record) out.rowEvent = record->flagValue;
    }
    out.result = kDecided;
  } else if (r == kCancelled && m_entryLayout->IsHidden()) {
    out.result = kCancelled;
  }
  return out;
}
u32 CBattleSession::GetCurrentRowEntry() {
  if (!m_entryLayout) return kNone;
  const CTypedEntryList* list = m_entryLayout->GetCurrentList();
  if (!list) return kNone;
  i32 war = -1;
  return list->IsWarRow(list->cursor, &war) && war >= 0 && static_cast<u32>(war) < kWarEntryCount
             ? static_cast<u32>(war)
             : kNone;
}

// ---- the character pages and the war list
void CBattleSession::OpenCharacterPage(u32 choice, bool party) {
  static constexpr u32 kNoPair[2] = {kChoiceNoChara, kChoiceNoChara};
  const SCharaSelectPages pages{m_storyPage, m_freePage};
  if (choice == 2) {
    m_charaPage = OpenCharaSelect(pages, kCharaSelectGoal, static_cast<u32>(g_SelectionState.selectedRow), kNoPair, 0);
    return;
  }
  const u32 war = m_chosenWar < kWarEntryCount ? m_chosenWar : 0;
  m_charaPage = OpenCharaSelect(pages, party ? kCharaSelectReplayWar : kCharaSelectStoryWar, war, kNoPair, 0);
}
u32 CBattleSession::StepCharacterPage(f32 frames) {
  const u32 r = StepCharaSelect(m_charaPage, frames);
  if (r == 1) return kDecided;
  if (r == 2) return kCancelled;
  return kNoResult;
}
void CBattleSession::OpenWarList() {
  if (!m_chapterPage) return;
  if (g_pTitleBanner && g_pTitleBanner->IsHidden()) g_pTitleBanner->Open();
  m_chapterPage->OpenWithParam(0);
  m_lastChapter = GetCurrentEntryChapter();
}
u32 CBattleSession::StepWarList(f32 frames) {
  if (!m_chapterPage) return kCancelled;
  if (m_entryLayout) (void)m_entryLayout->Step(frames);
  const u32 r = m_chapterPage->Step(frames);
  if (r == CChapterSelectPage::kResultChosen) return kDecided;
  if (r == CChapterSelectPage::kResultLeave) return kCancelled;
  const u32 chapter = GetCurrentEntryChapter();
  if (chapter != m_lastChapter) {
    m_lastChapter = chapter;
    return kMoved;
  }
  return kNoResult;
}
u32 CBattleSession::GetCurrentWar() { return GetCurrentEntryChapter(); }

// ---- each frame
bool CBattleSession::StepPrompt(f32 frames) {
  if (!m_entryPrompt) return false;
  m_entryPrompt->StepBox(frames);
  return m_entryPrompt->IsActive();
}
// The message box, the guide, the pages' button guide and the map item
// set (the banner).
void CBattleSession::StepMenus(f32 frames) {
  if (m_entryMessage) m_entryMessage->StepBox(frames);
  if (m_entryGuide) (void)m_entryGuide->Step(frames);
  if (g_pCaptionBar) (void)g_pCaptionBar->Step(frames);
  if (g_pTitleBanner) (void)g_pTitleBanner->Step(frames);
}
// The layout's help pop-ups, each once (the panel keeps their seen
// flags): an open panel takes the frame; on the war and goal lists the
// first war's help (11) while no place is announced and the second war's
// (58), each only when its war is open and the panel is closed; the
// second war's opening runs the one-time progress grant. With a goal row
// under the cursor (the second choice on offer): help 33 once the
// progress counter is not 0, help 53 when entry 0 stands at 3 and the
// counter is above 2.
bool CBattleSession::StepHelp(f32 frames) {
  CPopupPanel* panel = g_pPopupPanel;
  if (!panel) return false;
  if (!panel->IsHidden()) {
    (void)panel->Step(frames);
    return true;
  }
  if (!m_entryLayout || m_entryLayout->IsHidden() || m_entryLayout->IsOpening() || !IsLayoutIdleOnBattleList()) return false;
  if (IsScenarioWarOpen(kFirstScenario) && !m_entryLayout->IsPlaceFocusRunning()) ShowHelp(kFirstWarHelp);
  if (IsScenarioWarOpen(kSecondScenario)) {
    if (panel->IsHidden()) ShowHelp(kSecondWarHelp);
    (void)GrantProgressOnce();
  }
  if (m_entryLayout->IsGoalEntryChosen()) {
    const u8 counter = g_ProgressData.m_eventCounter;
    if (panel->IsHidden() && counter != 0) ShowHelp(kGoalHelp);
    if (panel->IsHidden() && g_ProgressData.GetEntryState(0) == kGoalHelpEntryState && counter > 2)
      ShowHelp(kGoalProgressHelp);
  }
  return !panel->IsHidden();
}
void CBattleSession::ShowInHelp() {
  CPopupPanel* panel = g_pPopupPanel;
  if (panel && panel->IsHidden() && IsWarResultHigh(kSecondScenario) && !IsGameFlagSet(kInHelpSeenFlag))
    ShowHelp(kFirstWarHelp);
}
bool CBattleSession::IsCancelPressed() {
  IUiInput* input = g_UiServices.input;
  return input && (input->GetPad(0).pressed & kUiButtonCancel) != 0;
}
void CBattleSession::DrawEntry2D(u32 step, bool guideHidden) {
  constexpr u32 kIntroductionStep = 5, kBattleSelectStep = 6, kCharaSelectStep = 7, kWarSelectStep = 9;
  if (step == kIntroductionStep) {
    if (m_entryGuide) m_entryGuide->Render(kGuideLayer);
    return;
  }
  if (step == kWarSelectStep) {
    if (m_chapterPage) m_chapterPage->Render(kLayoutLayer);
    if (m_entryIcons) m_entryIcons->Draw();
    return;
  }
  if (m_entryIcons) m_entryIcons->Draw();
  if (step == kCharaSelectStep && m_charaPage) {
    m_charaPage->Render(kLayoutLayer);
    return;
  }
  if (m_entryLayout) m_entryLayout->Render(kLayoutLayer);
  if (step == kBattleSelectStep && !guideHidden && m_entryGuide) m_entryGuide->Render(kGuideLayer);
}

void CBattleSession::DrawEntryBoxes(u32 layer) {
  if (m_entryPrompt && m_entryPrompt->IsBoxVisible()) m_entryPrompt->Render(layer);
  if (m_entryMessage && m_entryMessage->IsBoxVisible()) m_entryMessage->Render(layer);
}
// The map item set is the title banner: closed once, on the way out.
void CBattleSession::CloseMapItemSet() {
  if (g_pTitleBanner) g_pTitleBanner->Close();
}
void CBattleSession::DrawMapOverlays(u32 layer) {
  if (g_pTitleBanner && g_pTitleBanner->IsVisible()) g_pTitleBanner->Render(layer);
  if (HasMapRenderer()) m_entryView.Draw2D();
}

// ---- the menus' war map: the map's orbit camera and the screen's icon layer
bool CBattleSession::MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) {
  COrbitCamera* camera = GetMapOrbitCamera();
  if (!camera) return false;
  camera->SetOrbitTarget(orgl::S_FLOAT_VECTOR4{x, y, z, 1.0f}, 0.0f, seconds);
  return true;
}
void CBattleSession::SetMapIconShown(i32 place, u32 shown) {
  if (m_entryIcons && IsPlace(place)) m_entryIcons->SetIconEnabled(place, shown);
}
void CBattleSession::FocusMapIcon(i32 place) {
  if (m_entryIcons && IsPlace(place)) m_entryIcons->FocusIcon(place, 1);
}

void CBattleSession::AddListIcons(const CTypedEntryList* list) {
  if (!list) return;
  for (u32 n = 0; n < list->count && n < CTypedEntryList::kRowCapacity; ++n) {
    const CTypedEntryList::SRow* row = list->Row(n);
    if (row && row->shown && IsPlace(row->place)) m_entryIcons->AddIcon(row->place);
  }
}
void CBattleSession::FollowCurrentRow() {
  if (!m_entryIcons || !m_entryLayout) return;
  const i32 place = m_entryLayout->GetCurrentEntryPlace();
  if (place != m_followedPlace && IsPlace(place)) m_entryIcons->FocusIcon(place, 1);
  m_followedPlace = place;
}
u32 CBattleSession::ChosenWar() {
  m_chosenWar = GetCurrentRowEntry();
  if (m_chosenWar == kNone && g_BattleEntryState.selectedWar >= 0 &&
      static_cast<u32>(g_BattleEntryState.selectedWar) < kWarEntryCount)
    m_chosenWar = static_cast<u32>(g_BattleEntryState.selectedWar);
  return m_chosenWar;
}

// The HUD sheets of the icons, the minimap and the cursor frame, when no
// other state holds the HUD group.
bool CBattleSession::LoadHudSheets(const std::vector<u32>& sheets) {
  CUiResourceGroup& group = states::HudGroup();
  if (!group.IsEmpty()) return true;
  m_entryHudLoaded = LoadGroup(group, sheets);
  return m_entryHudLoaded;
}
void CBattleSession::ReleaseHudSheets() {
  if (m_entryHudLoaded) states::HudGroup().Unload();
  m_entryHudLoaded = false;
}

bool CBattleSession::LoadPictureGroups(const SEntryPictureFiles& files) {
  const std::vector<u32>* lists[] = {&files.mapIcons, &files.common, &files.banners};
  for (u32 i = 0; i < std::size(kPictureBankGroups); ++i) {
    const u32 g = kPictureBankGroups[i];
    if (lists[i]->empty()) continue;
    // Another screen's pictures are not the sequence's to replace.
    if (!g_ImageBank.Group(g).IsEmpty() || !LoadGroup(g_ImageBank.Group(g), *lists[i])) return false;
    m_pictureGroupLoaded[g - kMapIconBankGroup] = true;
  }
  return true;
}
void CBattleSession::ReleasePictureGroup(u32 g) {
  bool& loaded = m_pictureGroupLoaded[g - kMapIconBankGroup];
  if (loaded) g_ImageBank.Group(g).Unload();
  loaded = false;
}

// The scene-loader thread's part of the road. A map that cannot be set
// up leaves the sequence without one (MAP_IN goes on at once).
void CBattleSession::LoadMap() {
  m_mapLoaded = false;
  if (!InitMapRenderSettings()) return;
  m_mapSettingsMade = true;
  if (CRenderTaskManager::Create() != 1) return;
  m_mapTasksMade = true;
  (void)g_pRenderTaskManager->Activate();
  if (LoadMapScene() < 0 || !LoadMapContent() || m_entryView.Start() < 0) {
    ReleaseMap();
    return;
  }
  m_mapLoaded = true;
}
void CBattleSession::ReleaseMap() {
  if (m_mapLoaded) m_entryView.Stop();
  m_mapLoaded = false;
  if (m_mapTasksMade) {
    ReleaseMapScene();
    CRenderTaskManager::Destroy();
  }
  m_mapTasksMade = false;
  if (m_mapSettingsMade) DestroyMapRenderSettings();
  m_mapSettingsMade = false;
}

// The HUD sheets of the icons, the minimap and the cursor frame; the map
// icon group's 70 sheets (the script name plates' portraits); the common
// group's banner pictures of the character, goal detail and reward
// screens; the war banners: the war's, the goal list's and, when the war
// is chosen on the map, every war's.
CBattleSession::SEntryPictureFiles CBattleSession::EntryPictureFiles(u32 war, bool freeSelection) {
  static constexpr u32 kHudSheets[] = {17220, 17221, 17218};
  static constexpr u32 kFirstMapIconSheet = 16066, kMapIconSheetCount = 70;
  static constexpr u32 kCommonIcons[] = {2, 80, 78};
  static constexpr u32 kGoalListBanner = 13;
  SEntryPictureFiles files;
  files.hud.assign(std::begin(kHudSheets), std::end(kHudSheets));
  for (u32 n = 0; n < kMapIconSheetCount; ++n) files.mapIcons.push_back(kFirstMapIconSheet + n);
  for (u32 icon : kCommonIcons)
    if (const i32 id = GetIconImageId(icon, -1); id >= 0) files.common.push_back(static_cast<u32>(id));
  const auto banner = [](u32 w) { return static_cast<u32>(GetIconImageId(kBannerKind, static_cast<i32>(w))); };
  if (war <= kWarLast) files.banners.push_back(banner(war));
  files.banners.push_back(banner(kGoalListBanner));
  if (freeSelection)
    for (u32 w = 0; w <= kWarLast; ++w)
      if (w != war) files.banners.push_back(banner(w));
  return files;
}

