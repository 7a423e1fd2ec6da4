// The campaign states' calls into the UI system, game audio, the engine's
// back reads and the battle rules, and their texts.
#include <iterator>

#include "game/session/adapters/flow_states.h"
#include "game/session/flow_services.h"
#include "game/session/states/campaign_states.h"
#include "engine/core/back_read.h"
#include "engine/core/link_data.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/bgm_player.h"
#include "game/audio/sound_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/battle_state.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/event/field/field_event_queue.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr u32 kHudGroup = kUiHudGroup;
constexpr u32 kBackdropGroup = 3;
constexpr u32 kBackdropSheet = 16747;
constexpr u32 kNoticeSheet = 7407;

// The composition root's own wording until the game's text data names them.
const char* const kCampaignTexts[eCAMPAIGN_TEXT_COUNT] = {
    "No save data was found.",
    "Bonus: %d gold and %s x%d have been added.",
    "Bonus: %d to the total and %d points have been added.",
    "Bonus: %d points and %s x%d have been added.",
    "Bonus: %d gold and %d to the total have been added.",
    "Weapons from extra content that is not installed were removed.",
    "Skills from extra content that is not installed were removed.",
    "Items from extra content that is not installed were removed.",
    "Variants from extra content that is not installed were reset.",
    "The suspended battle could not be kept and was discarded.",
    "New character variants are available.",
    "New weapons are available.",
    "New skills are available.",
    "New items are available.",
    "Please wait.",
    "Thank you for playing.",
};

CUiResourceGroup& GroupOf(u32 state) {
  return g_UiResourceGroups[state == eSTATE_NOTICE_SCREEN ? kHudGroup : kBackdropGroup];
}

S_UI_GROUP_FILE SheetRow(u32 sheet) {
  S_UI_GROUP_FILE row;
  row.fileId = sheet;
  row.spriteCount = 1;
  row.compressed = 1;
  return row;
}

bool LoadScreen(u32 state) {
  CUiResourceGroup& group = GroupOf(state);
  if (!group.IsEmpty()) return true;  // loaded by an earlier state
  orgl::CLinkDataManager* links = orgl::g_pLinkDataManager;
  if (links) links->BeginBatch();
  const S_UI_GROUP_FILE notice[] = {SheetRow(kNoticeSheet), SheetRow(kBackdropSheet)};
  const S_UI_GROUP_FILE backdrop[] = {SheetRow(kBackdropSheet)};
  const bool started =
      state == eSTATE_NOTICE_SCREEN ? group.Load(notice, 2, nullptr) : group.Load(backdrop, 1, nullptr);
  if (!links) return started;
  if (!started) {
    links->DropBatch();  // the failed group freed the buffers its staged reads would fill
    return false;
  }
  links->KickBatch();
  return links->WaitAll();
}

bool EnterScreen(u32 state) {
  CUiResourceGroup& group = GroupOf(state);
  return group.IsReady() || (!group.IsEmpty() && group.Poll(0));
}

const SUiSpriteRecord* BackdropSprite() {
  const CUiResourceGroup& own = g_UiResourceGroups[kBackdropGroup];
  if (own.HasSheet(kBackdropSheet)) return own.GetSprite(kBackdropSheet, 0);
  const CUiResourceGroup& hud = g_UiResourceGroups[kHudGroup];
  return hud.HasSheet(kBackdropSheet) ? hud.GetSprite(kBackdropSheet, 0) : nullptr;
}

}  // namespace

namespace adapters {

void FillCampaignFlowServices(S_FLOW_SERVICES* services) {
  S_FLOW_SERVICES& f = *services;
  f.loadCampaignScreen = LoadScreen;
  f.enterCampaignScreen = EnterScreen;
  f.leaveCampaignScreen = [](u32 state) { GroupOf(state).Unload(); };
  f.drawCampaignBackdrop = [](u32 layer) {
    const SUiSpriteRecord* sprite = BackdropSprite();
    if (!sprite) return;
    const f32 whole[4] = {0.0f, 0.0f, 1920.0f, 1080.0f};
    g_Renderer2D.DrawSpriteInRect(*sprite, whole, layer, 255, nullptr, true);
  };
  f.campaignBackdropSprite = BackdropSprite;
  f.getCampaignText = [](u32 role) { return role < std::size(kCampaignTexts) ? kCampaignTexts[role] : nullptr; };
  f.resetFieldNotices = ClearSavedFieldEventQueue;
  f.stopBgm = StopBgm;
  f.playingBgmTrack = [] { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; };
  f.playBgm = [](u32 track) { PlayBgm(track, 0, false); };
  f.resumeAllSound = ResumeAllSound;
  f.playSe = [](u32 id) { PlaySe(id, 0.0f); };
  f.flushBackReads = [] {
    if (g_pBackReadMgr) (void)g_pBackReadMgr->Flush();
  };
  f.takeDiscardReport = nullptr;  // the battle main object has no report-discard bit yet
  // The battle-start reset reads the suspended state back and locates the
  // table images the load restores; a record it refuses leaves the freshly
  // prepared battle to start anew.
  f.prepareBattleResume = [](u32 mode) {
    constexpr u32 kKeepPlayerMode = 2;
    SetGameMode(mode, kKeepPlayerMode);
    g_BattleGlobals.resumeFromSuspend = 1;
    if (!ResetBattleState()) g_BattleGlobals.resumeFromSuspend = 0;
  };
  f.isCaptureValid = [] { return g_pGameResourceManager && g_pGameResourceManager->IsCaptured(); };
  f.createCaptureSurface = [] {
    if (g_pGameResourceManager) (void)g_pGameResourceManager->CreateCaptureTexture();
  };
  f.stepCaptionBar = [](f32 factor) {
    if (g_pCaptionBar) g_pCaptionBar->Step(factor);
  };
  f.drawCaptionBar = [](u32 layer) {
    if (g_pCaptionBar) g_pCaptionBar->Render(layer);
  };
  f.hideCaptionBar = [] {
    if (g_pCaptionBar) g_pCaptionBar->Hide();
  };
  f.drawPopupPanel = [](u32 layer) {
    if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) g_pPopupPanel->Render(layer);
  };
  f.termPopupPanel = [] {
    if (g_pPopupPanel) g_pPopupPanel->Term(nullptr);
  };
}

}  // namespace adapters
