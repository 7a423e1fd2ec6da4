#include "game/session/adapters/battle_entry.h"

#include <iterator>
#include <memory>
#include <vector>

#include "game/session/sequence_queue.h"
#include "game/session/states/battle_entry_host.h"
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

class CBattleEntryHost final : public IBattleEntryHost {
 public:
  // ---- the battle rules' words: the stage-result state's flags and entry step
  u32 GetBattleEntryFlags() override { return static_cast<u32>(GetStageResultState().flags); }
  void SetBattleEntryFlags(u32 bits) override {
    SStageResultState& s = GetStageResultState();
    s.flags = (s.flags & ~u64{0xFFFFFFFFu}) | bits;
  }
  void SetWarEntryStatus(u32 status) override { GetStageResultState().entryStep = status; }
  void ResetPlayMode() override {
    SBattleGlobals& g = g_BattleGlobals;
    if (g.playerMode != 2) return;
    g.playerMode = 0;
    g.playerCount = 1;
  }
  bool IsStoryStepMusicFlag() override {
    S_STORY_STEP step;
    return GetStoryStepRecord(g_ProgressData.m_chapter, &step) && (step.flags & 1u) != 0;
  }

  // ---- the 32 war records: the progress data's new-war notices
  bool IsWarRecordUnlocked(u32 record) override { return IsWarNoticeUnlocked(record); }
  bool IsWarRecordAnnounced(u32 record) override { return IsWarNoticeAnnounced(record); }
  void SetWarRecordAnnounced(u32 record) override { SetWarNoticeAnnounced(record); }
  u32 GetWarRecordEntry(u32 record) override {
    const u32 entry = GetWarNoticeEntry(record);
    return entry == kWarNoticeNone ? kNone : entry;
  }
  void CopyUnlockedToSeen() override { CopyUnlockedListsToSeen(); }

  // ---- resources
  bool Load(u32 war, bool freeSelection) override {
    m_war = war;
    m_freeSelection = freeSelection;
    m_icons = std::make_unique<CMapIconLayer>();
    (void)m_icons->Reset(0);
    // Before the map loads: its camera starts on place 0.
    FillShownData();
    // The groups the screen draws from; a picture file that cannot be read
    // fails the sequence (given back at Leave).
    const adapters::SBattleEntryPictureFiles files = adapters::BattleEntryPictureFiles(war, freeSelection);
    if (!LoadHudSheets(files.hud) || !LoadPictureGroups(files)) return false;
    LoadMap();
    return true;
  }

  bool Enter(bool freeSelection) override {
    m_freeSelection = freeSelection;
    if (Resources()) (void)Resources()->CreateCaptureSurface();
    // Without a device there is no target: the fade then draws nothing.
    (void)m_captureFade.Create(false);
    m_prompt = CMenuPromptBox::Create(nullptr);
    m_message = CMenuMessageBox::Create(nullptr);
    if (!m_prompt || !m_message) return false;
    if (!CreateTitleBanner(nullptr)) return false;
    if (m_war <= kWarLast) SetTitleImage(g_pTitleBanner, kBannerKind, static_cast<i32>(m_war));
    m_layout = CreateBattleSelectLayout(nullptr);
    m_guide = CMenuObject::Create<CWarMinimap>(nullptr);
    m_story = CreateStoryCharaPage(nullptr);
    m_free = CreateFreeCharaPage(nullptr, &MakeCharaCard, &SetCardChara);
    m_chapters = CreateChapterSelectPage(nullptr);
    if (!m_layout || !m_guide || !m_story || !m_free || !m_chapters) return false;
    m_guide->Open();
    m_layout->SetChapterSelectLock(freeSelection);
    m_layout->SetBattleSelectEnabled(false);
    if (m_icons) m_icons->CloseAll();
    // The war map draws through its own renderer; the scene renderer keeps
    // the model lists alone, nothing of a battle that came before.
    (void)SetupModelViewDraws();
    m_lastChapter = GetCurrentEntryChapter();
    // A group whose textures cannot be made is given back: its pictures
    // stay undrawn and the sequence goes on.
    if (m_hudLoaded && !states::HudGroup().Poll(0)) ReleaseHudSheets();
    for (u32 g : kPictureBankGroups)
      if (m_pictureGroupLoaded[g - kMapIconBankGroup] && !g_ImageBank.Group(g).Poll(0)) ReleasePictureGroup(g);
    // The map-icon group's 70 sheets are the faces of the story page.
    g_BattleEntryState.faceGroup = m_pictureGroupLoaded[0] ? &g_ImageBank.Group(kMapIconBankGroup) : nullptr;
    return true;
  }

  void Leave() override {
    // The map's models may still be in a background update.
    if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Sync();
    if (g_pCaptionBar) g_pCaptionBar->Hide();
    for (CMenuObject** page : {reinterpret_cast<CMenuObject**>(&m_chapters), reinterpret_cast<CMenuObject**>(&m_free),
                               reinterpret_cast<CMenuObject**>(&m_story), reinterpret_cast<CMenuObject**>(&m_guide),
                               reinterpret_cast<CMenuObject**>(&m_layout)}) {
      if (*page) CMenuObject::Destroy(nullptr, *page);
      *page = nullptr;
    }
    m_charaPage = nullptr;
    if (m_message) CMenuObject::Delete(nullptr, m_message);
    if (m_prompt) CMenuObject::Delete(nullptr, m_prompt);
    m_message = nullptr;
    m_prompt = nullptr;
    DestroyTitleBanner(nullptr);
    m_captureFade.Release();
    if (Resources()) Resources()->ReleaseCaptureTexture();
    ReleaseMap();
    ClearShownBattleEntryData();
    m_icons.reset();
    for (u32 g : {kBannerBankGroup, kCommonBankGroup, kMapIconBankGroup}) ReleasePictureGroup(g);
    ReleaseHudSheets();
  }

  // ---- the war map
  bool HasMapRenderer() override { return m_mapLoaded && g_pMapRenderer; }
  // The icon layer steers the camera in its own step.
  void UpdateMap(f32) override {
    if (!HasMapRenderer()) return;
    m_view.PreUpdate();
    m_view.Update();
  }
  void DrawMap() override {
    if (!HasMapRenderer()) return;
    if (m_view.BeginDraw() != 1) return;
    m_view.Draw();
    m_view.EndDraw();
  }
  bool TakeCameraArrived() override { return !IsCameraMoving(); }
  // Without a map there is no scene to wait for: the tint runs on (else the
  // way out would wait for ever).
  bool IsSceneReady() override { return !HasMapRenderer() || g_pMapRenderer->drawReady != 0; }
  bool IsFrameReady() override { return HasMapRenderer() && g_pMapRenderer->drawEnabled != 0; }
  bool IsCameraMoving() override { return m_icons && m_icons->IsCameraMoving(); }
  void MoveCamera(u32 move) override {
    if (m_icons) m_icons->ZoomCamera(move == 1 ? 1 : 0);
  }
  void ResetCamera() override {
    if (m_icons) m_icons->m_focus = 0;
  }
  void SetCaptureTint(u8 brightness, u8 alpha, f32 t) override {
    const u8 colour[4] = {brightness, brightness, brightness, alpha};
    if (Resources()) Resources()->SetCaptureTint(colour, t);
  }
  void CaptureFrame() override {
    CGameResourceManager* manager = Resources();
    if (!manager || !manager->CreateCaptureSurface()) return;
    manager->CaptureScreen();
  }
  void ReleaseCapture() override {
    if (Resources() && Resources()->GetCaptureTexture()) Resources()->ReleaseCaptureTexture();
  }

  void AdvanceCaptureFade(f32 seconds) override { m_captureFade.Advance(seconds); }
  // The fade is advanced every frame from Enter on: a start keeping that
  // time would already be over, so the fade starts from none.
  void StartCaptureFade(f32 seconds) override { m_captureFade.Restart(seconds); }
  void DrawCaptureFade() override {
    if (C2DContext* ctx = Draw2DContext()) m_captureFade.Render(ctx);
  }

  // ---- the icon layer
  void UpdateIcons(f32 frames) override {
    if (m_icons) m_icons->Step(frames);
  }
  void RebuildIcons(bool focus, bool freeSelection) override {
    if (!m_icons || !m_layout) return;
    m_icons->CloseAll();
    if (!freeSelection) AddListIcons(m_layout->GetGoalList());
    AddListIcons(m_layout->GetWarList());
    if (focus) FocusCurrentRow();
  }
  void FocusEntry(u32 entry) override {
    if (m_icons && entry < kWarEntryCount) m_icons->FocusIcon(GetWarPlace(static_cast<i32>(entry)), 1);
  }
  void FocusCurrentRow() override {
    if (!m_icons || !m_layout) return;
    const i32 place = m_layout->GetCurrentEntryPlace();
    if (IsPlace(place)) m_icons->FocusIcon(place, 1);
  }

  // ---- the war layout and guide
  void ListWar(u32 war, u32 mode, bool focus) override {
    if (!m_layout || war > kWarLast) return;
    m_layout->SetupBattleSelect(war, mode == 1 ? 1 : 0, true, !m_freeSelection);
    if (focus && m_icons) {
      const i32 place = m_layout->GetFocusPlace();
      if (IsPlace(place)) m_icons->FocusIcon(place, 0);
    }
    if (war != m_war) {
      m_war = war;
      SetTitleImage(g_pTitleBanner, kBannerKind, static_cast<i32>(war));
    }
  }
  void OpenLayout() override {
    if (!m_layout) return;
    m_layout->SetBattleSelectEnabled(true);
    if (m_layout->IsHidden()) m_layout->OpenWithParam(0);
    if (m_noticePlace >= 0) {
      m_layout->StartPlaceFocus();
      m_noticePlace = -1;
    }
    if (g_pTitleBanner && g_pTitleBanner->IsHidden()) g_pTitleBanner->Open();
  }
  void CloseLayout() override {
    if (m_layout) m_layout->Close();
  }
  bool IsLayoutHidden() override { return !m_layout || m_layout->IsHidden(); }
  bool IsLayoutFocused() override { return m_layout && m_layout->shown != 0; }
  bool IsLayoutIdleOnBattleList() override {
    return m_layout && !m_layout->IsWarPageBusy() && m_layout->currentPage <= static_cast<i32>(CBattleSelectLayout::kGoalPage);
  }
  void ShowNotice(u32 entry) override {
    if (!m_layout || entry >= kWarEntryCount) return;
    const i32 place = GetWarPlace(static_cast<i32>(entry));
    if (!IsPlace(place)) return;
    m_layout->FocusWarMapPlace(place);
    m_noticePlace = place;
  }
  bool IsNoticeDone() override { return !m_layout || !m_layout->IsPlaceFocusRunning(); }
  SLayoutStep StepLayout(f32 frames) override {
    SLayoutStep out;
    if (!m_layout) return out;
    const u32 r = m_layout->Step(frames);
    FollowCurrentRow();
    if (r == kDecided && m_layout->IsHidden()) {
      if (m_layout->IsGoalEntryChosen()) {
        // A goal: the command page's second choice (its battle as an exploration).
        out.subPage = kCommandPage;
        out.commandChoice = 1;
      } else if (m_layout->IsUnlockEntryChosen()) {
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
    } else if (r == kCancelled && m_layout->IsHidden()) {
      out.result = kCancelled;
    }
    return out;
  }
  u32 GetCurrentRowEntry() override {
    if (!m_layout) return kNone;
    const CTypedEntryList* list = m_layout->GetCurrentList();
    if (!list) return kNone;
    i32 war = -1;
    return list->IsWarRow(list->cursor, &war) && war >= 0 && static_cast<u32>(war) < kWarEntryCount
               ? static_cast<u32>(war)
               : kNone;
  }

  // ---- the character pages and the war list
  void OpenCharacterPage(u32 choice, bool party) override {
    static constexpr u32 kNoPair[2] = {kChoiceNoChara, kChoiceNoChara};
    const SCharaSelectPages pages{m_story, m_free};
    if (choice == 2) {
      m_charaPage = OpenCharaSelect(pages, kCharaSelectGoal, static_cast<u32>(g_SelectionState.selectedRow), kNoPair, 0);
      return;
    }
    const u32 war = m_chosenWar < kWarEntryCount ? m_chosenWar : 0;
    m_charaPage = OpenCharaSelect(pages, party ? kCharaSelectReplayWar : kCharaSelectStoryWar, war, kNoPair, 0);
  }
  u32 StepCharacterPage(f32 frames) override {
    const u32 r = StepCharaSelect(m_charaPage, frames);
    if (r == 1) return kDecided;
    if (r == 2) return kCancelled;
    return kNoResult;
  }
  void OpenWarList() override {
    if (!m_chapters) return;
    if (g_pTitleBanner && g_pTitleBanner->IsHidden()) g_pTitleBanner->Open();
    m_chapters->OpenWithParam(0);
    m_lastChapter = GetCurrentEntryChapter();
  }
  u32 StepWarList(f32 frames) override {
    if (!m_chapters) return kCancelled;
    if (m_layout) (void)m_layout->Step(frames);
    const u32 r = m_chapters->Step(frames);
    if (r == CChapterSelectPage::kResultChosen) return kDecided;
    if (r == CChapterSelectPage::kResultLeave) return kCancelled;
    const u32 chapter = GetCurrentEntryChapter();
    if (chapter != m_lastChapter) {
      m_lastChapter = chapter;
      return kMoved;
    }
    return kNoResult;
  }
  u32 GetCurrentWar() override { return GetCurrentEntryChapter(); }

  // ---- each frame
  bool StepPrompt(f32 frames) override {
    if (!m_prompt) return false;
    m_prompt->StepBox(frames);
    return m_prompt->IsActive();
  }
  // The message box, the guide, the pages' button guide and the map item
  // set (the banner).
  void StepMenus(f32 frames) override {
    if (m_message) m_message->StepBox(frames);
    if (m_guide) (void)m_guide->Step(frames);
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
  bool StepHelp(f32 frames) override {
    CPopupPanel* panel = g_pPopupPanel;
    if (!panel) return false;
    if (!panel->IsHidden()) {
      (void)panel->Step(frames);
      return true;
    }
    if (!m_layout || m_layout->IsHidden() || m_layout->IsOpening() || !IsLayoutIdleOnBattleList()) return false;
    if (IsScenarioWarOpen(kFirstScenario) && !m_layout->IsPlaceFocusRunning()) ShowHelp(kFirstWarHelp);
    if (IsScenarioWarOpen(kSecondScenario)) {
      if (panel->IsHidden()) ShowHelp(kSecondWarHelp);
      (void)GrantProgressOnce();
    }
    if (m_layout->IsGoalEntryChosen()) {
      const u8 counter = g_ProgressData.m_eventCounter;
      if (panel->IsHidden() && counter != 0) ShowHelp(kGoalHelp);
      if (panel->IsHidden() && g_ProgressData.GetEntryState(0) == kGoalHelpEntryState && counter > 2)
        ShowHelp(kGoalProgressHelp);
    }
    return !panel->IsHidden();
  }
  void ShowInHelp() override {
    CPopupPanel* panel = g_pPopupPanel;
    if (panel && panel->IsHidden() && IsWarResultHigh(kSecondScenario) && !IsGameFlagSet(kInHelpSeenFlag))
      ShowHelp(kFirstWarHelp);
  }
  bool IsCancelPressed() override {
    IUiInput* input = g_UiServices.input;
    return input && (input->GetPad(0).pressed & kUiButtonCancel) != 0;
  }
  void Draw2D(u32 step, bool guideHidden) override {
    constexpr u32 kIntroductionStep = 5, kBattleSelectStep = 6, kCharaSelectStep = 7, kWarSelectStep = 9;
    if (step == kIntroductionStep) {
      if (m_guide) m_guide->Render(kGuideLayer);
      return;
    }
    if (step == kWarSelectStep) {
      if (m_chapters) m_chapters->Render(kLayoutLayer);
      if (m_icons) m_icons->Draw();
      return;
    }
    if (m_icons) m_icons->Draw();
    if (step == kCharaSelectStep && m_charaPage) {
      m_charaPage->Render(kLayoutLayer);
      return;
    }
    if (m_layout) m_layout->Render(kLayoutLayer);
    if (step == kBattleSelectStep && !guideHidden && m_guide) m_guide->Render(kGuideLayer);
  }

  void DrawBoxes(u32 layer) override {
    if (m_prompt && m_prompt->IsBoxVisible()) m_prompt->Render(layer);
    if (m_message && m_message->IsBoxVisible()) m_message->Render(layer);
  }
  // The map item set is the title banner: closed once, on the way out.
  void CloseMapItemSet() override {
    if (g_pTitleBanner) g_pTitleBanner->Close();
  }
  void DrawMapOverlays(u32 layer) override {
    if (g_pTitleBanner && g_pTitleBanner->IsVisible()) g_pTitleBanner->Render(layer);
    if (HasMapRenderer()) m_view.Draw2D();
  }

  // ---- the selection screen's icon entries
  void SetIconShown(i32 place, u32 shown) {
    if (m_icons && IsPlace(place)) m_icons->SetIconEnabled(place, shown);
  }
  void FocusIcon(i32 place) {
    if (m_icons && IsPlace(place)) m_icons->FocusIcon(place, 1);
  }
  CMapIconLayer* Icons() { return m_icons.get(); }
  adapters::SBattleEntryPages Pages() const { return {m_layout, m_story, m_free}; }

 private:
  // Image-bank groups no other screen fills.
  static constexpr u32 kMapIconBankGroup = 3, kCommonBankGroup = 4, kBannerBankGroup = 5;
  static constexpr u32 kPictureBankGroups[] = {kMapIconBankGroup, kCommonBankGroup, kBannerBankGroup};
  static constexpr u32 kFirstScenario = 0, kSecondScenario = 1;
  static constexpr i32 kFirstWarHelp = 11, kSecondWarHelp = 58, kGoalHelp = 33, kGoalProgressHelp = 53;
  static constexpr u8 kGoalHelpEntryState = 3;
  static constexpr u32 kInHelpSeenFlag = 8058;
  static bool IsScenarioWarOpen(u32 scenario) {
    const i32 war = g_WarTable.FindByScenario(scenario);
    return war >= 0 && g_WarRecordData.GetWarState(static_cast<u32>(war)) != eWAR_LOCKED;
  }
  static void ShowHelp(i32 entry) { g_pPopupPanel->Show(0, entry, CPopupPanel::kCentred, 1, 1, 1); }

  // Ids index the place table: only places inside it.
  static bool IsPlace(i32 place) { return GetMapPlaceRecord(place) != nullptr; }

  // The pending entry of the battle entry: the campaign's pending chapter
  // sequence (the progress data's pending entry kind 0) by its category,
  // with its chara.
  static void FillShownData() {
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
  static CMenuObject* MakeCharaCard(orgl::IMemoryAllocator* allocator) {
    CCharaStatusCard* card = CCharaStatusCard::Create(allocator);
    if (card) card->portraitSource = CCharaStatusCard::kPortraitByIndex;
    return card;
  }
  // The card's variant is its badge form (the page gives 0); it shows no
  // costume.
  static void SetCardChara(CMenuObject* card, u32 chara, u32 variant) {
    if (auto* status = dynamic_cast<CCharaStatusCard*>(card)) status->SetChara(chara, variant);
  }
  void AddListIcons(const CTypedEntryList* list) {
    if (!list) return;
    for (u32 n = 0; n < list->count && n < CTypedEntryList::kRowCapacity; ++n) {
      const CTypedEntryList::SRow* row = list->Row(n);
      if (row && row->shown && IsPlace(row->place)) m_icons->AddIcon(row->place);
    }
  }
  void FollowCurrentRow() {
    if (!m_icons || !m_layout) return;
    const i32 place = m_layout->GetCurrentEntryPlace();
    if (place != m_followedPlace && IsPlace(place)) m_icons->FocusIcon(place, 1);
    m_followedPlace = place;
  }
  u32 ChosenWar() {
    m_chosenWar = GetCurrentRowEntry();
    if (m_chosenWar == kNone && g_BattleEntryState.selectedWar >= 0 &&
        static_cast<u32>(g_BattleEntryState.selectedWar) < kWarEntryCount)
      m_chosenWar = static_cast<u32>(g_BattleEntryState.selectedWar);
    return m_chosenWar;
  }

  static bool LoadGroup(CUiResourceGroup& group, const std::vector<u32>& sheets) {
    std::vector<S_UI_GROUP_FILE> files(sheets.size());
    for (size_t i = 0; i < sheets.size(); ++i) {
      files[i].fileId = sheets[i];
      const u32 count = GetSpriteRectCount(sheets[i]);
      files[i].spriteCount = count ? count : 1;
      files[i].compressed = 1;
    }
    return group.Load(files.data(), static_cast<u32>(files.size()), nullptr);
  }

  // The HUD sheets of the icons, the minimap and the cursor frame, when no
  // other state holds the HUD group.
  bool LoadHudSheets(const std::vector<u32>& sheets) {
    CUiResourceGroup& group = states::HudGroup();
    if (!group.IsEmpty()) return true;
    m_hudLoaded = LoadGroup(group, sheets);
    return m_hudLoaded;
  }
  void ReleaseHudSheets() {
    if (m_hudLoaded) states::HudGroup().Unload();
    m_hudLoaded = false;
  }

  bool LoadPictureGroups(const adapters::SBattleEntryPictureFiles& files) {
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
  void ReleasePictureGroup(u32 g) {
    bool& loaded = m_pictureGroupLoaded[g - kMapIconBankGroup];
    if (loaded) g_ImageBank.Group(g).Unload();
    loaded = false;
  }

  // The scene-loader thread's part of the road. A map that cannot be set
  // up leaves the sequence without one (MAP_IN goes on at once).
  void LoadMap() {
    m_mapLoaded = false;
    if (!InitMapRenderSettings()) return;
    m_settingsMade = true;
    if (CRenderTaskManager::Create() != 1) return;
    m_tasksMade = true;
    (void)g_pRenderTaskManager->Activate();
    if (LoadMapScene() < 0 || !LoadMapContent() || m_view.Start() < 0) {
      ReleaseMap();
      return;
    }
    m_mapLoaded = true;
  }
  void ReleaseMap() {
    if (m_mapLoaded) m_view.Stop();
    m_mapLoaded = false;
    if (m_tasksMade) {
      ReleaseMapScene();
      CRenderTaskManager::Destroy();
    }
    m_tasksMade = false;
    if (m_settingsMade) DestroyMapRenderSettings();
    m_settingsMade = false;
  }

  CMapView m_view;
  CMenuPromptBox* m_prompt = nullptr;
  CMenuMessageBox* m_message = nullptr;
  std::unique_ptr<CMapIconLayer> m_icons;
  CScreenCaptureFade m_captureFade;
  CBattleSelectLayout* m_layout = nullptr;
  CWarMinimap* m_guide = nullptr;
  CStoryCharaPage* m_story = nullptr;
  CFreeCharaPage* m_free = nullptr;
  CChapterSelectPage* m_chapters = nullptr;
  CMenuWindow* m_charaPage = nullptr;
  u32 m_war = kNone;
  u32 m_chosenWar = kNone;
  u32 m_lastChapter = kNone;
  i32 m_noticePlace = -1;
  i32 m_followedPlace = -1;
  bool m_freeSelection = false;
  bool m_mapLoaded = false;
  bool m_settingsMade = false;
  bool m_tasksMade = false;
  bool m_hudLoaded = false;
  bool m_pictureGroupLoaded[3] = {};
};

CBattleEntryHost& Host() {
  static CBattleEntryHost host;
  return host;
}

}  // namespace

namespace adapters {

// The HUD sheets of the icons, the minimap and the cursor frame; the map
// icon group's 70 sheets (the script name plates' portraits); the common
// group's banner pictures of the character, goal detail and reward
// screens; the war banners: the war's, the goal list's and, when the war
// is chosen on the map, every war's.
SBattleEntryPictureFiles BattleEntryPictureFiles(u32 war, bool freeSelection) {
  static constexpr u32 kHudSheets[] = {17220, 17221, 17218};
  static constexpr u32 kFirstMapIconSheet = 16066, kMapIconSheetCount = 70;
  static constexpr u32 kCommonIcons[] = {2, 80, 78};
  static constexpr u32 kGoalListBanner = 13;
  SBattleEntryPictureFiles files;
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

IBattleEntryHost* BattleEntryHost() { return &Host(); }

CMapIconLayer* BattleEntryIconLayer() { return Host().Icons(); }

SBattleEntryPages BattleEntryPages() { return Host().Pages(); }

namespace {

// The battle-entry screen's war map: its camera flights go to the map's
// orbit camera, its icons to the sequence's icon layer.
class CBattleEntryWarMap final : public IMenuWarMap {
 public:
  bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) override {
    COrbitCamera* camera = GetMapOrbitCamera();
    if (!camera) return false;
    camera->SetOrbitTarget(orgl::S_FLOAT_VECTOR4{x, y, z, 1.0f}, 0.0f, seconds);
    return true;
  }
  void SetMapIconShown(i32 place, u32 shown) override { Host().SetIconShown(place, shown); }
  void FocusMapIcon(i32 place) override { Host().FocusIcon(place); }
};
CBattleEntryWarMap g_battleEntryWarMap;

}  // namespace

void FillBattleEntryMenuServices(SMenuServices* services) { services->warMap = &g_battleEntryWarMap; }

}  // namespace adapters
