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

// The notice screen uses the HUD's group and every other state uses group 3, so loading, entering
// and leaving with the same state number act on the same group.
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
  // Holding sheets is not the same as being ready: true here only means that no new read is
  // started, and EnterScreen still asks the group whether it can be used.
  if (!group.IsEmpty()) return true;  // loaded by an earlier state
  orgl::CLinkDataManager* links = orgl::g_pLinkDataManager;
  if (links) links->BeginBatch();
  // The notice screen reads the backdrop along with its own sheet, because its group is not the
  // one where the other states keep the backdrop.
  const S_UI_GROUP_FILE notice[] = {SheetRow(kNoticeSheet), SheetRow(kBackdropSheet)};
  const S_UI_GROUP_FILE backdrop[] = {SheetRow(kBackdropSheet)};
  const bool started =
      state == eSTATE_NOTICE_SCREEN ? group.Load(notice, 2, nullptr) : group.Load(backdrop, 1, nullptr);
  // Without a link data manager there is no batch to send or wait for, so the group's own result
  // is the answer.
  if (!links) return started;
  if (!started) {
    links->DropBatch();  // the failed group freed the buffers its staged reads would fill
    return false;
  }
  // The staged reads are sent and waited for within this call, so the state's load step reports
  // the result of the reads and not just that they were started.
  links->KickBatch();
  return links->WaitAll();
}

// An empty group answers false without being polled, so a state can enter only after LoadScreen
// has filled its group. A filled group that is not ready yet is polled once per call.
bool EnterScreen(u32 state) {
  CUiResourceGroup& group = GroupOf(state);
  return group.IsReady() || (!group.IsEmpty() && group.Poll(0));
}

// Looks in group 3 first and then in the HUD's group, where the notice screen's load puts the same
// sheet. It returns null when neither holds it, so callers must check.
const SUiSpriteRecord* BackdropSprite() {
  const CUiResourceGroup& own = g_UiResourceGroups[kBackdropGroup];
  if (own.HasSheet(kBackdropSheet)) return own.GetSprite(kBackdropSheet, 0);
  const CUiResourceGroup& hud = g_UiResourceGroups[kHudGroup];
  return hud.HasSheet(kBackdropSheet) ? hud.GetSprite(kBackdropSheet, 0) : nullptr;
}

}  // namespace

namespace adapters {

namespace {

class CFlowCampaignScreens final : public IFlowCampaignScreens {
 public:
  bool LoadCampaignScreen(u32 state) override { return LoadScreen(state); }
  bool EnterCampaignScreen(u32 state) override { return EnterScreen(state); }
  // Unloads the state's whole group, not single sheets. For the notice screen that is the HUD's
  // group, so anything else held there goes too.
  void LeaveCampaignScreen(u32 state) override { GroupOf(state).Unload(); }
  void DrawCampaignBackdrop(u32 layer) override {
    const SUiSpriteRecord* sprite = BackdropSprite();
    if (!sprite) return;
    const f32 whole[4] = {0.0f, 0.0f, 1920.0f, 1080.0f};
    g_Renderer2D.DrawSpriteInRect(*sprite, whole, layer, 255, nullptr, true);
  }
  const SUiSpriteRecord* CampaignBackdropSprite() override { return BackdropSprite(); }
  // The bonus texts are printf formats whose arguments differ by role: the first takes a number, a
  // string and a number, the second two numbers. Callers must pass arguments that match the role,
  // and a role outside the table gives null.
  const char* GetCampaignText(u32 role) override {
    return role < std::size(kCampaignTexts) ? kCampaignTexts[role] : nullptr;
  }
  void StepCaptionBar(f32 factor) override {
    if (g_pCaptionBar) g_pCaptionBar->Step(factor);
  }
  void DrawCaptionBar(u32 layer) override {
    if (g_pCaptionBar) g_pCaptionBar->Render(layer);
  }
  void HideCaptionBar() override {
    if (g_pCaptionBar) g_pCaptionBar->Hide();
  }
  void DrawPopupPanel(u32 layer) override {
    if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) g_pPopupPanel->Render(layer);
  }
  void TermPopupPanel() override {
    if (g_pPopupPanel) g_pPopupPanel->Term(nullptr);
  }
};

class CFlowSound final : public IFlowSound {
 public:
  // The leading :: picks the global function; without it this method would call itself without
  // end.
  void StopBgm(u32 fadeFrames) override { ::StopBgm(fadeFrames); }
  void ResumeAllSound(bool keepMuted) override { ::ResumeAllSound(keepMuted); }
  // Returns -1 when there is no player, which is why the result is signed.
  i32 PlayingBgmTrack() override { return g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1; }
  void PlayBgm(u32 track) override { ::PlayBgm(track, 0, false); }
  void PlaySe(u32 id) override { ::PlaySe(id, 0.0f); }
};

class CFlowBattleData final : public IFlowBattleData {
 public:
  u32 BattleGameMode() override { return g_BattleGlobals.gameMode; }
  u32 BattleScenario() override { return g_BattleGlobals.scenarioId; }
  bool TakeDiscardReport() override { return g_pBattleMain && g_pBattleMain->TakeDiscardReport(); }
  // The battle-start reset reads the suspended state back and locates the
  // table images the load restores; a record it refuses leaves the freshly
  // prepared battle to start anew.
  void PrepareBattleResume(u32 mode) override {
    constexpr u32 kKeepPlayerMode = 2;
    SetGameMode(mode, kKeepPlayerMode);
    // The flag must be set before ResetBattleState, which does the resume work. If that returns
    // false, the flag is cleared again so that the battle is not taken for a resumed one.
    g_BattleGlobals.resumeFromSuspend = 1;
    if (!ResetBattleState()) g_BattleGlobals.resumeFromSuspend = 0;
  }
  bool IsCaptureValid() override { return g_pGameResourceManager && g_pGameResourceManager->IsCaptured(); }
  void CreateCaptureSurface() override {
    if (g_pGameResourceManager) (void)g_pGameResourceManager->CreateCaptureTexture();
  }
  void FlushBackReads() override {
    if (g_pBackReadMgr) (void)g_pBackReadMgr->Flush();
  }
  u32 SavedFieldEventCount() override {
    // The queue's count is signed, so a negative value is turned into 0 before the cast; cast
    // directly, -1 would become 4294967295.
    return g_SavedFieldEventQueue.count > 0 ? static_cast<u32>(g_SavedFieldEventQueue.count) : 0u;
  }
  void ResetFieldNotices() override { ClearSavedFieldEventQueue(); }
};

CFlowCampaignScreens g_flowCampaignScreens;
CFlowSound g_flowSound;
CFlowBattleData g_flowBattleData;

}  // namespace

// Sets only these three pointers and leaves the rest of the struct as it was, so other fill
// functions can run on the same struct. The objects live as long as the program, so the pointers
// stay valid.
void FillCampaignFlowServices(S_FLOW_SERVICES* services) {
  services->campaignScreens = &g_flowCampaignScreens;
  services->sound = &g_flowSound;
  services->battleData = &g_flowBattleData;
}

}  // namespace adapters
