/*
 * Runs a request on the shared save-data manager and pops with its outcome. Enter starts the
 * request at once or, for the two slot-list kinds, first has the slot headers read and lets the
 * page choose a slot. UpdateRequest waits for the manager to go idle, then TakeResult turns its
 * flags into m_result, which steers the message, the page and the pop. Without a page the pop
 * comes when the dim has faded back to 0; with one, UpdateSlotList decides it.
 */
#include "game/session/states/save_load_state.h"

#include <algorithm>

#include "game/session/boot_states.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "game/session/states/state_support.h"
#include "game/data/game_options.h"
#include "game/data/save_data_manager.h"
#include "game/data/system_data.h"
#include "game/data/text_format.h"
#include "game/menu/save/save_load_page.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr u32 kSlotKindSave = 7;
constexpr u32 kSlotKindLoad = 8;
constexpr u32 kAutoSaveKind = 3;
constexpr u32 kWriteSystemKind = 5;
constexpr u32 kBackgroundSheet = 16747;
constexpr u32 kLoadScreenGroup = 3;
constexpr u32 kDimLayer = 7, kSaveBoxLayer = 10, kSlotPageLayer = 7, kIndicatorLayer = 15;
// Kinds from here up draw no black fill, yet m_dimAlpha still counts for them and times their pop.
constexpr u32 kFirstKindWithoutDim = 9;
constexpr u32 kNoSpaceTextSize = 512;

bool IsSlotListKind(u32 kind) { return kind == kSlotKindSave || kind == kSlotKindLoad; }

void RefreshSlotRow(CSaveLoadPage* page, u32 slot) {
  u32 words[kSlotSummaryWords];
  GetSlotSummaryWords(g_SystemData.headers[slot], words);
  page->SetSlotSummary(slot, words);
}

}  // namespace

CSaveLoadState::~CSaveLoadState() { DestroySlotPage(); }

bool CSaveLoadState::ManagerBusy() { return g_pSaveDataManager && g_pSaveDataManager->IsBusy(); }

// An existing manager is reset but stays its creator's; only one made here is marked for Leave to
// destroy. If creation fails the pointer stays null, and TakeResult later reads that as no flags,
// so eSAVELOAD_NOTHING.
void CSaveLoadState::PrepareManager() {
  if (g_pSaveDataManager) {
    g_pSaveDataManager->Reset();
  } else if (CSaveDataManager::Create(&g_MainHeap)) {
    m_createdManager = 1;
  }
}

bool CSaveLoadState::Enter(u32 p1, u32 p2, u32, u32) {
  u32 slot = 0;
  m_kind = p1;
  // The sign is tested on the unsigned parameter: 0xFFFFFFFF reads as -1 and becomes kind 3 with
  // slot 0xFFFFFFFF. Other kinds that start at once use slot 0.
  if (static_cast<i32>(p1) < 0) {
    m_kind = kAutoSaveKind;
    slot = static_cast<u32>(-1);
  }
  const u32 previous = g_FlowStateManager.GetPreviousId();
  if (previous == eSTATE_NEW_CAMPAIGN || previous == eSTATE_LOAD_CAMPAIGN) m_overLoadScreens = 1;
  if (ManagerBusy()) {
    // An earlier state's request still runs: this one is refused.
    PopFlowState(eSAVELOAD_NOTHING);
    // Entering still succeeds, since the pusher gets its answer through the pop. The phase stays
    // kPhaseNone, so an Update before the pop does nothing.
    return true;
  }
  m_dimAlpha = 0;
  m_dimStep = kDimStep;
  m_showMessages = p2 != 0;
  if (IsSlotListKind(m_kind)) {
    CreateSlotPage();
    m_phase = kPhaseSlotList;
    PrepareManager();
    if (g_pSaveDataManager) (void)g_pSaveDataManager->Request(kListKind, &g_FileHeap, 0, 0);
    // Holds back page and request in Update until the manager is idle. The slot kinds also turn
    // messages on, whatever p2 says.
    m_waitingForList = 1;
    m_showMessages = 1;
  } else {
    StartRequest(slot);
    m_phase = kPhaseRequest;
  }
  return true;
}

void CSaveLoadState::CreateSlotPage() {
  if (m_slotPage) return;
  m_slotPage = CreateSaveLoadPage(&g_MainHeap);
  if (!m_slotPage) return;  // the request runs without a list: it ends as "nothing done"
  u32 words[kSlotSummaryWords];
  // Rows are filled from the headers now in memory; Update refreshes them once the list request is
  // done.
  for (const CSaveSlotHeader& header : g_SystemData.headers) {
    GetSlotSummaryWords(header, words);
    m_slotPage->AddSlotSummary(words);
  }
  // Kind 7 gives mode 0 and kind 8 mode 1.
  m_slotPage->SetMode(m_kind - kSlotKindSave);
  const u32 previous = g_FlowStateManager.GetPreviousId();
  // The background sheet is looked up in the group that belongs to the previous state; after any
  // other state the page gets no background.
  const CUiResourceGroup* group = previous == eSTATE_TITLE          ? &states::HudGroup()
                                  : previous == eSTATE_LOAD_CAMPAIGN ? &g_UiResourceGroups[kLoadScreenGroup]
                                                                               : nullptr;
  if (group && group->HasSheet(kBackgroundSheet)) m_slotPage->SetBackground(group->GetSprite(kBackgroundSheet, 0));
  m_slotPage->OpenWithParam(0);
}

void CSaveLoadState::DestroySlotPage() {
  CMenuObject::Destroy(&g_MainHeap, m_slotPage);
  m_slotPage = nullptr;
}

void CSaveLoadState::StartRequest(u32 slot) {
  if (ManagerBusy()) {
    PopFlowState(eSAVELOAD_NOTHING);
    return;
  }
  PrepareManager();
  // Remembered so that UpdateSlotList can refresh this row after a save.
  m_chosenSlot = slot;
  // A refused request leaves the manager idle without flags: "nothing done".
  if (g_pSaveDataManager) (void)g_pSaveDataManager->Request(m_kind, &g_FileHeap, 0, slot);
  m_saveIcon = m_kind == kAutoSaveKind || m_kind == kWriteSystemKind;
  m_iconFrames = 0.0f;
  if (m_saveIcon && g_pSavingIndicator) g_pSavingIndicator->Open();
}

void CSaveLoadState::Show(const char* text) {
  m_messageBox.SetText(text ? text : "", 1);
  m_messageBox.Open();
  // Brings the screen back at once, so the message can't sit behind a finished fade-out.
  g_ScreenFade.FadeIn(0.0f);
}

u32 CSaveLoadState::ResultFromFlags(u8 flags) {
  // Tested in this order: a load that also saved counts as loaded.
  if (flags & eSAVE_RESULT_LOADED) return eSAVELOAD_LOADED;
  if (flags & eSAVE_RESULT_SAVED) return eSAVELOAD_SAVED;
  if (flags & eSAVE_RESULT_NO_SPACE) return eSAVELOAD_NO_SPACE;
  if (flags & eSAVE_RESULT_NO_DATA) return eSAVELOAD_NO_DATA;
  if (flags & eSAVE_RESULT_DAMAGED) return eSAVELOAD_DAMAGED;
  return eSAVELOAD_NOTHING;
}

// Moves m_result off eSAVELOAD_WAITING, so it runs once per request. Paths that show a box return
// early and leave the dim step positive: the dim holds until UpdateRequest finds the box closed.
void CSaveLoadState::TakeResult() {
  const u8 flags = g_pSaveDataManager ? g_pSaveDataManager->GetResult() : 0;
  m_result = ResultFromFlags(flags);
  switch (m_result) {
    case eSAVELOAD_LOADED:
      ApplyDisplayOptions();
      if (flags & eSAVE_RESULT_NOTICE) {
        Show(states::SystemText(eSYSTEXT_LOAD_NOTICE));
        return;
      }
      break;
    case eSAVELOAD_NO_SPACE:
      if (m_showMessages) {
        // The text comes from data: formatted with its one value, never by printf.
        char text[kNoSpaceTextSize];
        // No null test is needed: this result takes a flag, and flags are read only from an
        // existing manager.
        const i32 needed = static_cast<i32>(g_pSaveDataManager->GetNoSpaceKb());
        FormatValues(text, sizeof text, states::SystemText(eSYSTEXT_NO_SPACE), &needed, 1);
        Show(text);
        return;
      }
      break;
    case eSAVELOAD_NO_DATA:
      if (m_showMessages) {
        Show(states::SystemText(eSYSTEXT_SAVE_NO_DATA));
        return;
      }
      break;
    default: break;  // saved, damaged (the pusher decides what to say), nothing
  }
  m_dimStep = -kDimStep;
}

void CSaveLoadState::Update(f32 factor) {
  if (m_waitingForList) {
    if (ManagerBusy()) return;
    if (m_slotPage) {
      for (u32 slot = 0; slot < kSaveSlotCount; ++slot) RefreshSlotRow(m_slotPage, slot);
    }
    m_waitingForList = 0;
    if (g_ScreenFade.GetState() == CScreenFade::kOut) g_ScreenFade.FadeIn(states::kFadeSeconds);
    return;
  }
  // The list goes first, so a slot decided in this update also gets its first UpdateRequest in it.
  if (m_slotPage) UpdateSlotList(factor);
  if (m_phase == kPhaseRequest) UpdateRequest(factor);
}

void CSaveLoadState::UpdateSlotList(f32 factor) {
  CSaveLoadPage* page = m_slotPage;
  if (page->TakeDecision()) {
    StartRequest(page->GetCursor());
    m_phase = kPhaseRequest;
    // A new decision drops the outcome of an earlier request, which would otherwise be taken for
    // this one's.
    m_result = eSAVELOAD_WAITING;
  }
  switch (m_result) {
    case eSAVELOAD_WAITING: break;
    case eSAVELOAD_SAVED:
      // A slot outside the list falls back to row 0, which keeps the header index in range.
      RefreshSlotRow(page, m_chosenSlot < kSaveSlotCount ? m_chosenSlot : 0);
      page->ShowSuccess();
      break;
    case eSAVELOAD_LOADED: page->ShowSuccess(); break;
    default:
      page->ResumeAfterFailure();
      // Only reserves the pop; UpdateRequest applies it later in the same Update. The test for
      // eFLOW_NONE keeps it from being reserved twice.
      if (MessageClosed() && g_FlowStateManager.GetPreparedKind() == eFLOW_NONE) ReservePop(eSAVELOAD_NOTHING);
      break;
  }
  // The page stands still while the message box is up, so one press can't act on both.
  if (!MessageClosed()) return;
  const u32 closed = page->Step(factor);
  if (closed == 1) {
    PopFlowState(m_result);
  } else if (closed == 2) {
    PopFlowState(eSAVELOAD_NOTHING);
  }
}

void CSaveLoadState::UpdateRequest(f32 factor) {
  // Clamped as i32 before narrowing: 190 + 19 = 209 becomes 192, and 2 - 19 = -17 becomes 0, where
  // a bare u8 would wrap to 239.
  m_dimAlpha = static_cast<u8>(std::clamp<i32>(m_dimAlpha + m_dimStep, 0, kDimMax));
  // Zero is met only on the way down, as the first update already lifts the dim to 19. With a slot
  // page the pop is left to UpdateSlotList.
  if (m_dimAlpha == 0 && !m_slotPage) {
    PopFlowState(m_result);
    return;
  }
  m_messageBox.StepBox(factor);
  if (MessageClosed() && m_result != eSAVELOAD_WAITING) {
    m_dimStep = -kDimStep;
  } else {
    if (m_saveIcon) {
      m_iconFrames += factor;
      if (g_pSavingIndicator) g_pSavingIndicator->Step(factor);
    }
    // The icon stays up at the least 120 frames, also after a write that
    // finished at once.
    if (m_result == eSAVELOAD_WAITING && !ManagerBusy() && (!m_saveIcon || m_iconFrames >= kMinIconFrames))
      TakeResult();
  }
  // A failure over the slot list reserved its pop.
  if (g_FlowStateManager.GetPreparedKind() != eFLOW_NONE) ApplyFlowStateRequest();
}

void CSaveLoadState::Draw2D() {
  if (m_overLoadScreens) {
    // The load screens stay visible under the list.
    for (i32 depth = g_FlowStateManager.GetDepth(); depth > 0; --depth) {
      // Looks for this state from the top of the stack down and draws the one directly beneath.
      // The loop ends before depth 0, so depth - 1 is never negative.
      if (g_FlowStateManager.GetStateAt(depth) != this) continue;
      if (CFlowState* below = g_FlowStateManager.GetStateAt(depth - 1)) below->Draw2D();
      break;
    }
  }
  if (m_kind < kFirstKindWithoutDim && !m_slotPage) {
    const u8 black[4] = {0, 0, 0, m_dimAlpha};
    g_Renderer2D.FillRectXY(0.0f, 0.0f, states::kVirtualWidth, states::kVirtualHeight, black, kDimLayer, true);
  }
  // A message that isn't idle replaces both the page and the saving icon.
  if (m_messageBox.textState != CMenuFadePanel::kIdle) {
    m_messageBox.Render(kSaveBoxLayer);
  } else {
    if (m_slotPage) m_slotPage->Render(kSlotPageLayer);
    if (m_saveIcon && g_pSavingIndicator) g_pSavingIndicator->Render(kIndicatorLayer);
  }
}

void CSaveLoadState::Leave() {
  if (CSaveDataManager* manager = g_pSaveDataManager) {
    // File work must end before the reset, since worker threads may still be using the manager's
    // data.
    manager->WaitForFileWork();
    manager->Reset();
    if (m_createdManager) {
      CSaveDataManager::Destroy();
      m_createdManager = 0;
    }
  }
  DestroySlotPage();
  if (g_pSavingIndicator) g_pSavingIndicator->Hide();
  states::UnloadSharedMenuGroups();
}
