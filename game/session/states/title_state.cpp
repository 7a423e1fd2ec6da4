/*
 * Drives the title screen as a table of four steps under an optional online overlay. Load fills
 * three picture groups, and Enter checks them, builds the page and starts on the menu step. Each
 * Update first looks after the overlay, and the current step runs only while no overlay is up. A
 * decided menu entry is stored in m_next, the screen fades out, and the leave step sends the
 * stored request once the screen is black. After a push the same object comes back through Resume,
 * so its members still hold their old values; Leave releases what Load and Enter acquired.
 */
#include "game/session/states/title_state.h"

#include <cstdio>
#include <new>

#include "game/session/boot_states.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/state_support.h"
#include "game/audio/bgm_player.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/save_block.h"
#include "game/data/suspend_data.h"
#include "game/data/system_data.h"
#include "game/menu/title/title_screen.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_platform.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/icon_parts.h"
#include "game/data/flow_state_ids.h"

namespace {

// Becomes p1 of the system menu's Enter and has to equal CSystemMenuState::kModeTitle.
constexpr u32 kSystemMenuFromTitle = 2;
constexpr u32 kTitlePageLayer = 7, kNoticeBoxLayer = 13;
constexpr f32 kLeaveFade = 0.5f;

// The title's pictures: the HUD group's two sheets, the menu pictures (both
// forms of each pair) and the icons.
constexpr u32 kHudSheets[2] = {kTitleSheetId, 16747};
// Load asks for 26 pictures, two for each of these 13 entries: index 0 is the lit form of 65,
// index 1 its other form, index 2 the lit form of 86. A change in length must be matched there.
constexpr u32 kMenuPairs[13] = {65, 86, 81, 82, 52, 48, 49, 50, 51, 65, 66, 87, 88};
// Load passes the length, 10, as a literal, so the two change together.
constexpr u32 kIcons[10] = {34, 85, 86, 16, 19, 31, 17, 18, 88, 89};
constexpr u32 kMenuBankGroup = 1, kCommonBankGroup = 2;
constexpr u32 kSharedMenuSlots = 8;

CUiResourceGroup& MenuGroup() { return g_ImageBank.Group(kMenuBankGroup); }
CUiResourceGroup& CommonGroup() { return g_ImageBank.Group(kCommonBankGroup); }

S_UI_GROUP_FILE TitleSheetFile(u32 id) {
  S_UI_GROUP_FILE file;
  file.fileId = id;
  const u32 count = GetSpriteRectCount(id);
  // A sheet with no sprite rects is loaded as a single sprite.
  file.spriteCount = count ? count : 1;
  file.compressed = 1;
  return file;
}

// The load list of `ids` in a record array from the file heap, loaded into
// `group`; false when the array cannot be had or the load fails.
template <class MakeId>
bool LoadTitleGroupFromFileHeap(CUiResourceGroup& group, u32 count, MakeId makeId) {
  static constexpr orgl::S_ALLOCATION_INFO kInfo = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = g_FileHeap.AllocAligned(sizeof(S_UI_GROUP_FILE) * count, alignof(S_UI_GROUP_FILE), &kInfo);
  if (!memory) return false;
  auto* files = static_cast<S_UI_GROUP_FILE*>(memory);
  // The memory is raw, so each record is constructed in place. No destructor runs before the Free,
  // so a record must own nothing.
  for (u32 i = 0; i < count; ++i) new (&files[i]) S_UI_GROUP_FILE(TitleSheetFile(makeId(i)));
  const bool loaded = group.Load(files, count, nullptr);
  // Freed on success and failure alike, as soon as Load returns.
  g_FileHeap.Free(memory);
  return loaded;
}

// Which part failed goes to stderr with the flow-state manager's own report.
bool TitleFailed(const char* what) {
  std::fprintf(stderr, "talvaren: title: %s failed\n", what);
  // Lets a caller report and fail in one return statement.
  return false;
}

}  // namespace

// Rows are indexed by kStepMenu to kStepLeave, so the order here and in that enum must agree. Only
// the online step has enter and draw handlers.
const CTitleState::Steps CTitleState::kSteps = {{
    {nullptr, &CTitleState::UpdateMenu, nullptr, nullptr, nullptr},
    {&CTitleState::EnterOnline, &CTitleState::UpdateOnline, nullptr, &CTitleState::DrawOnline, nullptr},
    {nullptr, &CTitleState::UpdateNotices, nullptr, nullptr, nullptr},
    {nullptr, &CTitleState::UpdateLeave, nullptr, nullptr, nullptr},
}};

CTitleState::CTitleState() : TTableSteppedFlowState(kSteps) {}

CTitleState::~CTitleState() {
  // Covers a state destroyed without Leave, which otherwise has set the pointer to null.
  if (m_title) CMenuObject::Destroy(&g_MainHeap, m_title);
}

bool CTitleState::Load(u32, u32, u32, u32) {
  g_PlayTimeSwitch = 0;  // no play time on the title
  const S_UI_GROUP_FILE hud[2] = {TitleSheetFile(kHudSheets[0]), TitleSheetFile(kHudSheets[1])};
  if (!states::HudGroup().Load(hud, 2, nullptr)) return TitleFailed("the title's sheets");
  // Each pair gives two pictures: lit first.
  if (!LoadTitleGroupFromFileHeap(MenuGroup(), 26, [](u32 i) { return GetPairedImageId(kMenuPairs[i / 2], i % 2 == 0); }))
    return TitleFailed("the menu pictures");
  if (!LoadTitleGroupFromFileHeap(CommonGroup(), 10,
                                  [](u32 i) { return static_cast<u32>(GetIconImageId(kIcons[i], -1)); }))
    return TitleFailed("the icons");
  return true;
}

bool CTitleState::Enter(u32 p1, u32, u32, u32) {
  g_FirstReady = 1;
  g_BlinkPulse.Start();
  // Lifts the block that the further mode sets, so coming back to the title allows automatic saves
  // again.
  SetAutoSaveBlock(false);
  // The first group that is not ready fails Enter at once; there is no retry on a later frame.
  if (!states::HudGroup().Poll() || !MenuGroup().Poll() || !CommonGroup().Poll())
    return TitleFailed("the title's pictures");
  if (!states::SharedMenuGroups().Init(&g_MainHeap, kSharedMenuSlots)) return TitleFailed("the menu group set");
  m_title = CreateTitleScreen(&g_MainHeap);
  if (!m_title) return TitleFailed("the title page");
  RequestStep(kStepMenu, -1.0f);
  PlayBgm(kTitleMusic, 0, false);
  // The continue entry follows the slots in use (the page reads them); the
  // cursor starts on it when there is something to continue.
  const u32 preselected = IsSaveSlotUsed(g_SystemData, -1) ? CTitleMenuPage::kContinue : CTitleMenuPage::kNewGame;
  // Any p1 other than 1 opens the press-start page first; the preselected entry is handed over
  // either way.
  m_title->SetStart(p1 == 1 ? CTitleScreen::kMenu : CTitleScreen::kPressStart, preselected);
  // Online play is offered when the program has an online service.
  m_title->SetOnlineEntry(IsNetServicePresent());
  m_title->OpenWithParam(0);
  m_onlineOverlay = 0;
  g_ScreenFade.FadeIn(states::kFadeSeconds);
  return true;
}

void CTitleState::Update(f32 factor) {
  UpdateOnlineOverlay(factor);
  // Tested after the overlay's update, so a road started in this frame already holds back the
  // step, and one that ended lets it run again at once.
  if (!m_onlineOverlay) CSteppedFlowState::Update(factor);
}

// The page's online request: 1 applies the flow request prepared (on its
// first frame) and is cleared (on its second); 2 runs the session road over
// the title. A road that ends with both members in step leaves the title
// on its menu with the session up; one that fails is disconnected, and the
// overlay ends once the disconnect did.
void CTitleState::UpdateOnlineOverlay(f32 factor) {
  if (!m_title) return;
  CNetConnectDialog& dialog = g_NetConnectDialog;
  if (m_onlineOverlay) {
    const CNetSessionRoad::Step step = m_sessionRoad.Update(factor);
    // The flag keeps StartDisconnect to one call, even if the road goes on reporting failure in
    // later frames.
    if (step == CNetSessionRoad::Step::kFailed && !m_onlineDisconnect) {
      dialog.StartDisconnect(true);
      m_onlineDisconnect = 1;
    }
    // Results 2 and 8 count only after StartDisconnect; before that they do not end the overlay.
    const bool disconnected = m_onlineDisconnect && (dialog.result == 2 || dialog.result == 8);
    if (step == CNetSessionRoad::Step::kDone || disconnected) {
      // The request has to be cleared as the overlay ends, or the next frame would read it again
      // and start another session.
      m_title->ClearPage3State();
      m_title->SwitchPage(CTitleScreen::kMenu);
      m_onlineOverlay = m_onlineDisconnect = 0;
    }
    return;
  }
  const u32 request = m_title->GetPage3State();
  if (request == 0) {
    // Rearms the count, so the next request 1 begins with RequestExit again.
    m_onlineRequestFrames = 0;
    return;
  }
  if (request == 1) {
    if (m_onlineRequestFrames++ == 0)
      RequestExit(-1.0f);
    else
      m_title->ClearPage3State();
    return;
  }
  // Reached by any request other than 0 and 1.
  NetSessionChoice choice;
  const u32 chara = g_SelectionState.pair[0];
  // A selection outside the battle characters falls back to 0.
  choice.person = chara < kBattleCharaNone ? chara : 0;
  const SBattleRulesServices& rules = g_BattleRulesServices;
  // Without a progress provider the difficulty sent is 1.
  choice.values.sessionByte = static_cast<u8>(rules.progress ? rules.progress->OptionDifficulty() : 1);
  choice.values.gameMode = static_cast<i8>(g_BattleGlobals.gameMode);
  m_sessionRoad.Start(choice);
  m_onlineOverlay = 1;
}

void CTitleState::UpdateMenu(f32 factor) {
  const u32 r = m_title->Step(factor);
  // Notices wait until the menu page is really open. The flag limits the search to once per state
  // object, so returning from the notice step does not start it again.
  if (!m_noticesCollected && m_title->currentPage == CTitleScreen::kMenu && m_title->pages &&
      m_title->pages[CTitleScreen::kMenu] && m_title->pages[CTitleScreen::kMenu]->IsOpen()) {
    if (CollectNotices()) RequestStep(kStepNotices, -1.0f);
  }
  if (r != 1) return;
  const u32 entry = m_title->exitCode;
  // Reset before acting, so one decision reaches Decide once.
  m_title->exitCode = CMenuLayout::kNoExit;
  Decide(entry);
}

void CTitleState::Decide(u32 entry) {
  // Clears leftovers of an earlier request. After a visit to the options, p[0] is still 2 and push
  // still 1, and a new game would otherwise be pushed with them.
  m_next = {};
  switch (entry) {
    case CTitleScreen::kExitNewGame:
      SetAutoSaveBlock(false);
      m_next.id = eSTATE_NEW_CAMPAIGN;
      break;
    case CTitleScreen::kExitContinue:
      SetAutoSaveBlock(false);
      m_next.id = eSTATE_LOAD_CAMPAIGN;
      break;
    case CTitleScreen::kExitOptions:
      SetAutoSaveBlock(false);
      m_next.id = eSTATE_SYSTEM_MENU;
      m_next.p[0] = kSystemMenuFromTitle;
      // A push keeps the title underneath, so Resume can reopen its menu.
      m_next.push = 1;
      break;
    case CTitleScreen::kExitFurtherMode:
      // The resets come before the story step and flags are written, so that those land on the
      // fresh campaign. The battle data and progress providers are optional; the entry leads to
      // the story without them.
      ResetCampaignData();
      if (g_FlowServices.battleData) g_FlowServices.battleData->ResetFieldNotices();
      (void)InitSequenceState();
      if (IFlowProgress* progress = g_FlowServices.progress) progress->ResetStageResultState();
      ResetSelection();
      // This campaign is not saved: its automatic saves are skipped.
      SetAutoSaveBlock(true);
      SetStoryStep(kFurtherModeStoryStep);
      g_ProgressData.m_chapterFlags |= kStoryScenesPending;
      g_ProgressData.m_storyFlags2 |= kStoryFurtherMode;
      m_next.id = eSTATE_STORY_DISPATCH;
      break;
    // Returns before the step change and the fade, so the menu simply goes on. The stored request
    // is already empty by then.
    default: return;
  }
  RequestStep(kStepLeave, -1.0f);
  g_ScreenFade.FadeOut(kLeaveFade);
}

// At most one notice is taken per visit. With flags 0x05 the all-wars notice comes first and
// leaves 0x1D; the next visit finds the further mode's and leaves 0x1F; a third finds none.
bool CTitleState::CollectNotices() {
  m_noticeCount = 0;
  m_notices[0] = m_notices[1] = kNoNotice;
  m_nextNotice = 0;
  const u8 flags = GetSystemFlagByte();
  if ((flags & kFlagAllWars) && !(flags & kFlagAllWarsNoticed)) {
    m_notices[m_noticeCount++] = kNoticeAllWars;
  } else if ((flags & kFlagFurther) && !(flags & kFlagFurtherNoticed)) {
    m_notices[m_noticeCount++] = kNoticeFurther;
  }
  // Set even when nothing was found, or the menu step would search again every frame.
  m_noticesCollected = 1;
  return m_noticeCount > 0;
}

void CTitleState::ShowNotice(u32 role) {
  m_messageBox.SetText(states::SystemText(role), 1);
  m_messageBox.Open();
}

// Shows one notice at a time and waits while the box is visible. With a single notice, the first
// call shows it and moves the index to 1; once the box has gone, 1 >= 1 leads back to the menu.
void CTitleState::UpdateNotices(f32 factor) {
  m_messageBox.StepBox(factor);
  if (m_messageBox.IsBoxVisible()) return;
  if (m_nextNotice >= m_noticeCount) {
    RequestStep(kStepMenu, -1.0f);
    return;
  }
  switch (m_notices[m_nextNotice]) {
    case kNoticeFurther:
      // Marked as the box opens, not when it is answered, so leaving early still counts as shown.
      SetSystemFlagBits(kFlagFurtherNoticed, true);
      ShowNotice(eSYSTEXT_TITLE_NOTICE0);
      break;
    case kNoticeAllWars:
      SetSystemFlagBits(kFlagAllWarsNoticed | kFlagAllWarsSuppressed, true);
      ShowNotice(eSYSTEXT_TITLE_NOTICE1);
      break;
    default: break;
  }
  ++m_nextNotice;
}

void CTitleState::UpdateLeave(f32) {
  // The request waits for full black, about 30 frames of a 0.5 s fade at 60 frames a second.
  if (g_ScreenFade.GetState() != CScreenFade::kOut) return;
  const u32* p = m_next.p;
  if (m_next.push)
    ReservePush(m_next.id, p[0], p[1], p[2], p[3]);
  else
    ReserveChange(m_next.id, p[0], p[1], p[2], p[3]);
  // The request is reserved first, because the exit is what applies it.
  RequestExit(-1.0f);
  m_next.id = eSTATE_NONE;
}

// ---- step 1: the online connection (reached by no transition of the title) ----

void CTitleState::EnterOnline() { m_onlineSubStep = 0; }

// Sub-step 0 opens the notice and starts the dialog, 1 steps both until the dialog ends, and 2
// returns to the menu. Success and failure take the same way out. Idle counts as an end too, so a
// dialog that never started cannot hold the step.
void CTitleState::UpdateOnline(f32 factor) {
  switch (m_onlineSubStep) {
    case 0:
      ShowNotice(eSYSTEXT_ONLINE_NOTICE);
      (void)g_NetConnectDialog.StartConnect(0, 0);
      m_onlineSubStep = 1;
      break;
    case 1:
      m_messageBox.StepBox(factor);
      (void)g_NetConnectDialog.Update(factor / 60.0f);
      if (g_NetConnectDialog.state == kNetConnectDone || g_NetConnectDialog.state == kNetConnectFailed ||
          g_NetConnectDialog.state == kNetConnectIdle) {
        m_messageBox.Close();
        m_onlineSubStep = 2;
      }
      break;
    case 2: RequestStep(kStepMenu, -1.0f); break;
    default: break;
  }
}

void CTitleState::DrawOnline() { g_NetConnectDialog.Draw(false, false); }

// ---- draw, resume, leave ------------------------------------------------------------

void CTitleState::Draw2D() {
  if (m_title) m_title->Render(kTitlePageLayer);
  // Tests the box rather than the step, because the notice and online steps share it.
  if (m_messageBox.textState != CMenuFadePanel::kIdle) m_messageBox.Render(kNoticeBoxLayer);
  Draw2DStep();
  if (m_onlineOverlay) g_NetConnectDialog.Draw(true, false);
}

// Undoes the departure: the object is still in its leave step behind a black screen, so it needs
// the menu step and a fade-in as well as the page. Unlike Enter, it preselects the continue entry
// without looking at the slots.
void CTitleState::Reopen() {
  m_title->SetStart(CTitleScreen::kMenu, CTitleMenuPage::kContinue);
  m_title->OpenWithParam(0);
  RequestStep(kStepMenu, -1.0f);
  g_ScreenFade.FadeIn(states::kFadeSeconds);
  PlayBgm(kTitleMusic, 0, false);
}

bool CTitleState::Resume(u32, u32, u32, u32) {
  // After the save/load state the page, step, fade and music stay as they are; only the pulse is
  // restarted.
  if (g_FlowStateManager.GetPreviousId() != eSTATE_SAVE_LOAD) Reopen();
  g_BlinkPulse.Start();
  return true;
}

// Also works after a failed Load, when no page exists yet.
void CTitleState::Leave() {
  MenuGroup().Unload();
  CommonGroup().Unload();
  states::HudGroup().Unload();
  states::SharedMenuGroups().Release();
  m_messageBox.Stop();
  if (m_title) CMenuObject::Destroy(&g_MainHeap, m_title);
  // Keeps the destructor from destroying the page a second time.
  m_title = nullptr;
  // Play time, stopped in Load, runs again from here.
  g_PlayTimeSwitch = 1;
}
