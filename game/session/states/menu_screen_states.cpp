/*
 * Runs menu screens as flow states, most of their differences held in a table of rows and the
 * gallery in a class of its own. Enter builds a layout and opens it, Update steps it and turns its
 * result into a flow change, and Release undoes what Enter did. A table screen pops itself off the
 * flow stack, while the gallery fades to black and then changes to a stored return state. Release
 * serves both Leave and the destructor, so each thing Enter takes is marked by a member that
 * Release clears.
 */
#include "game/session/states/menu_screen_states.h"

#include <cassert>
#include <cstdio>
#include <iterator>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/flow_state_table.h"
#include "game/session/frame_services.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/hud_services.h"
#include "game/menu/equip/cafe_screen.h"
#include "game/menu/equip/equip_layout.h"
#include "game/menu/growth/chara_upgrade_layout.h"
#include "game/menu/growth/recruit_screen.h"
#include "game/menu/library/library_layout.h"
#include "game/menu/pause/place_event_screen.h"
#include "game/menu/pause/proceed_menu.h"
#include "game/menu/shop/shop_layout.h"
#include "game/data/flow_state_ids.h"

namespace {

using ScreenRow = S_MENU_SCREEN_ROW;

// Packs closing results into a bit mask: Results(1, 2) is 2 + 4 = 6 and Results(2) is 4. A b of 0
// means no second result, so result 0 can be given only as a. Values must stay below 8 to fit the
// u8.
constexpr u8 Results(u32 a, u32 b = 0) { return static_cast<u8>((1u << a) | (b ? 1u << b : 0u)); }

// A null root is passed on rather than handled here, so that Enter can report it with the screen's
// name. The other factories do likewise.
CMenuLayout* CreateShop(u32 p2) {
  CShopLayout* root = CreateShopLayout(nullptr);
  if (root) root->shopId = p2;
  return root;
}
CMenuLayout* CreateEquip(u32 p2) {
  CEquipLayout* root = CreateEquipLayout(nullptr);
  if (root) root->SetSpeaker(static_cast<i32>(p2));
  return root;
}
CMenuLayout* CreatePlaceEvent(u32 p2) {
  CPlaceEventLayout* root = CreatePlaceEventLayout(nullptr);
  if (root) root->SetPlace(p2);
  return root;
}
CMenuLayout* CreateProceed(u32) { return CreateProceedMenuLayout(nullptr); }
CMenuLayout* CreateRecruit(u32) { return CreateRecruitLayout(nullptr); }
CMenuLayout* CreateCafe(u32) { return CreateCafeLayout(nullptr); }
CMenuLayout* CreateCharaUpgrade(u32) { return CreateCharaUpgradeLayout(nullptr); }

// id, screen, root, loader thread, sound, closing results, pop-up step,
// pop-up layer, pop-up drawn first, pop-up closed at Leave, backdrop in split view.
const ScreenRow kMenuScreens[] = {
    {eSTATE_SHOP_SCREEN, "the shop screen", CreateShop, false, ScreenRow::kSoundKeepVoice, Results(1, 2),
     ScreenRow::kPopupNone, 0, false, false, true},
    {eSTATE_EQUIP_SCREEN, "the equipment screen", CreateEquip, true, ScreenRow::kSoundKeepVoice, Results(2),
     ScreenRow::kPopupFirst, 9, true, true, false},
    {eSTATE_PLACE_EVENT_SCREEN, "the place event screen", CreatePlaceEvent, true, ScreenRow::kSoundKeepVoice,
     Results(2), ScreenRow::kPopupFirst, 9, false, true, false},
    {eSTATE_PROCEED_MENU, "the proceed menu", CreateProceed, true, ScreenRow::kSoundKeepVoice, Results(1, 2),
     ScreenRow::kPopupNone, 0, false, false, false},
    {eSTATE_RECRUIT_SCREEN, "the recruit screen", CreateRecruit, true, ScreenRow::kSoundKeepVoice, Results(2),
     ScreenRow::kPopupAfter, 9, false, false, false},
    {eSTATE_CAFE_SCREEN, "the cafe screen", CreateCafe, true, ScreenRow::kSoundNone, Results(2), ScreenRow::kPopupNone,
     0, false, false, false},
    {eSTATE_CHARA_UPGRADE_SCREEN, "the chara upgrade screen", CreateCharaUpgrade, true, ScreenRow::kSoundWithVoice,
     Results(2), ScreenRow::kPopupAfter, 9, false, false, false},
};

void ScreenFadeIn(f32 seconds) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeIn(seconds);
}
void ScreenFadeOut(f32 seconds) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeOut(seconds);
}
// Without UI hooks this is false, so a kPopupFirst screen goes on stepping its root.
bool PopupVisible() {
  IFlowUiHooks* ui = g_FrameServices.ui;
  return ui && ui->IsPopupPanelVisible();
}
void StepPopup(f32 factor) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->StepPopupPanel(factor);
}
void DrawPopup(u32 layer) {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawPopupPanel(layer);
}

// Ends the game naming the screen whose root could not be made.
bool RootRefused(u32 id, const char* screen) {
  // An id without a table entry is still reported, with "?" as its class name. The text is cut at
  // 127 characters if longer.
  const S_FLOW_STATE_INFO* info = GetFlowStateInfo(id);
  char text[128];
  std::snprintf(text, sizeof text, "flow state %u (%s): %s could not be made", id, info ? info->className : "?",
                screen);
  g_FlowStateManager.RequestQuitWithError(text);
  return false;
}

::test::MenuScreenRootFactory g_rootOverride = nullptr;

// A caller's return id that names no state goes to the title.
u32 KnownStateOr(u32 id, u32 fallback) { return GetFlowStateInfo(id) ? id : fallback; }

}  // namespace

// Returns a pointer into the constant table, valid for the whole run, or null for an id with no
// row, such as the gallery's.
const S_MENU_SCREEN_ROW* GetMenuScreenRow(u32 id) {
  for (const ScreenRow& row : kMenuScreens)
    if (row.id == id) return &row;
  return nullptr;
}

namespace test {
// Replaces the factory of every row at once; passing null brings the rows' own factories back.
void SetMenuScreenRootFactory(MenuScreenRootFactory create) { g_rootOverride = create; }
}  // namespace test

// ---- the plain screens ---------------------------------------------------------------

CMenuScreenState::CMenuScreenState(u32 id) : m_row(GetMenuScreenRow(id)) { assert(m_row); }

CMenuScreenState::~CMenuScreenState() { Release(); }

bool CMenuScreenState::Load(u32, u32 p2, u32, u32) {
  m_mode = p2;
  return true;
}

bool CMenuScreenState::Enter(u32 p1, u32 p2, u32, u32) {
  m_backdrop = p1 > 0 ? 1 : 0;
  m_mode = p2;
  // The sound is paused and flagged before the root is made, so if that fails Release still
  // resumes it.
  if (m_row->sound != ScreenRow::kSoundNone) {
    hud::PauseAllSound(m_row->sound == ScreenRow::kSoundWithVoice);
    m_soundPaused = 1;
  }
  if (g_rootOverride)
    m_layout = g_rootOverride(m_row->id, p2);
  else
    m_layout = m_row->create ? m_row->create(p2) : nullptr;
  if (!m_layout) return RootRefused(m_row->id, m_row->screen);
  m_layout->OpenWithParam(0);
  ScreenFadeIn(kFadeSeconds);
  return true;
}

void CMenuScreenState::Leave() { Release(); }

// May run twice, from Leave and then the destructor; the cleared pointer and flag make the second
// run do nothing. The pop-up panel is ended only if a layout existed.
void CMenuScreenState::Release() {
  if (m_layout) {
    CMenuObject::Destroy(nullptr, m_layout);
    m_layout = nullptr;
    if (m_row->termPopup && g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->TermPopupPanel();
  }
  if (m_soundPaused) {
    hud::ResumeAllSound();
    m_soundPaused = 0;
  }
}

void CMenuScreenState::Update(f32 factor) {
  // With kPopupFirst a visible pop-up takes the whole step: the root stands still and cannot close
  // the screen. With kPopupAfter the root steps first, so a pop-up it has just opened is already
  // stepped in the same frame.
  if (m_row->popup == ScreenRow::kPopupFirst && PopupVisible()) {
    StepPopup(factor);
    return;
  }
  const u32 result = m_layout->Step(factor);
  if (m_row->popup == ScreenRow::kPopupAfter && PopupVisible()) StepPopup(factor);
  // The bound comes first because the mask has eight bits and shifting by 32 or more is undefined.
  // With closes 6, result 2 tests 6 & 4 and pops; result 3 tests 6 & 8 and stays.
  if (result < 8 && (m_row->closes & (1u << result))) PopFlowState(0, 0, 0, 0);
}

void CMenuScreenState::Draw() {
  if (m_backdrop) DrawMenuBackdrop(this, m_row->backdropSplitToo);
}

void CMenuScreenState::Draw2D() {
  // Layer 0 means the row draws no pop-up. Otherwise the row picks whether the pop-up is drawn
  // before the root, and so beneath it, or after.
  if (m_row->popupLayer && m_row->popupBeforeRoot) DrawPopup(m_row->popupLayer);
  if (m_layout) m_layout->Render(kLayer);
  if (m_row->popupLayer && !m_row->popupBeforeRoot) DrawPopup(m_row->popupLayer);
}

// ---- 26: the gallery -------------------------------------------------------------------

CGalleryMenuState::~CGalleryMenuState() { Release(); }

bool CGalleryMenuState::Load(u32, u32 p2, u32, u32) {
  m_returnId = KnownStateOr(p2, eSTATE_TITLE);
  m_loaded = 1;
  return true;
}

bool CGalleryMenuState::Enter(u32 p1, u32 p2, u32, u32) {
  m_leaving = 0;
  m_backdrop = p1 > 0 ? 1 : 0;
  // Load has already stored the return state if it ran; this covers an Enter without it.
  if (!m_loaded) m_returnId = KnownStateOr(p2, eSTATE_TITLE);
  // Set and flagged before the layout is made, so Release puts the mode back to 0 even when
  // creation fails.
  g_BattleGlobals.gameMode = 1;
  m_gameModeSet = 1;
  m_layout = CreateLibraryLayout(nullptr);
  if (!m_layout) return RootRefused(26, "the library screen");
  m_layout->OpenWithParam(0);
  const i32 track = g_FlowServices.sound ? g_FlowServices.sound->PlayingBgmTrack() : -1;
  // Integer division drops the last digit, so track 57 gives music 5. The sign test is needed
  // because -1 / 10 is 0, which would pass for music 0.
  m_music = track >= 0 ? track / 10 : -1;
  ScreenFadeIn(kFadeSeconds);
  return true;
}

void CGalleryMenuState::Leave() { Release(); }

void CGalleryMenuState::Release() {
  if (m_layout) {
    CMenuObject::Destroy(nullptr, m_layout);
    m_layout = nullptr;
  }
  if (m_gameModeSet) {
    g_BattleGlobals.gameMode = 0;
    m_gameModeSet = 0;
  }
}

void CGalleryMenuState::Update(f32 factor) {
  // Keeps stepping the layout during the fade-out, but its result and requests are ignored once
  // m_leaving is set. Without UI hooks there is no fade to wait for and the state changes at the
  // next Update.
  const u32 result = m_layout->Step(factor);
  if (m_leaving) {
    IFlowUiHooks* ui = g_FrameServices.ui;
    if (!ui || ui->GetFadeState() == IFlowUiHooks::kFadeBlack) ChangeFlowState(m_returnId, 0, 0, 0, 0);
    return;
  }
  if (result == 2) {
    m_leaving = 1;
    ScreenFadeOut(kFadeSeconds);
    return;
  }
  u32 entry = 0;
  if (m_layout->TakeGalleryRequest(&entry) && entry < kEntryLimit) PushEventEntry(entry, 0);
}

bool CGalleryMenuState::Resume(u32 p1, u32 p2, u32, u32) {
  // Coming back from the proceed menu with p2 of 0 pushes the replay entry at once, skipping the
  // fade-in and music because the gallery is being covered again.
  if (p1 == eSTATE_PROCEED_MENU && p2 == 0) {
    PushEventEntry(kReplayEntry, 0);
    return true;
  }
  ScreenFadeIn(kFadeSeconds);
  if (g_FlowServices.sound) g_FlowServices.sound->StopBgm(kMusicStopFrames);
  // No music when the gallery opened: none starts again.
  if (m_music >= 0 && m_music < kMusicLimit && g_FlowServices.sound)
    g_FlowServices.sound->PlayBgm(static_cast<u32>(m_music));
  return true;
}

void CGalleryMenuState::Draw() {
  if (m_backdrop) DrawMenuBackdrop(this, false);
}

void CGalleryMenuState::Draw2D() {
  if (m_layout) m_layout->Render(kLayer);
}
