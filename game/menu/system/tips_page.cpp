/*
 * Lists the guide entries in display order and reopens a readable one in the global pop-up panel.
 * Fill builds the entries array and the list rows side by side, so the row under the cursor gives
 * the entry to show. While the panel is up UpdateInput returns early, and UpdateMain steps the
 * panel, takes over its caption and later gives the list its input back. The panel is shared and
 * may be absent, so its pointer is tested before use.
 */
#include "game/menu/system/tips_page.h"

#include <algorithm>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u8 kNotListed = 255;
constexpr u32 kPlaceholderList = 6, kPlaceholderEntry = 2;
constexpr u32 kTitleList = 0;
constexpr u32 kPopupLayer = 13;
constexpr u32 kFitWidth = 432;

// A panel that is still closing counts as up, so decide and cancel stay blocked until it is
// hidden.
bool IsPanelUp() { return g_pPopupPanel && !g_pPopupPanel->IsHidden(); }

}  // namespace

bool CTipsPage::IsReadable(u32 entry) {
  const S_HELP_TOPIC* row = g_HelpTopicTable.GetRecord(entry);
  return row && (IsGameFlagSet(CPopupPanel::kSeenFlag + entry) || row->alwaysReadable != 0);
}

bool CTipsPage::OnInit(orgl::IMemoryAllocator* allocator) {
  scrollBar = CMenuScrollBar::Create(allocator);
  // The page can do without a scroll bar; only a missing list fails the initialisation.
  if (scrollBar) {
    scrollBar->rect[0] = 762;
    scrollBar->rect[1] = 288;
    scrollBar->rect[2] = 24;
    scrollBar->rect[3] = 612;
  }
  list = CreateMenuListEx(allocator);
  return list != nullptr;
}

void CTipsPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The panel is global, so it is ended here but not destroyed like the page's own list and bar.
  if (g_pPopupPanel) g_pPopupPanel->Term(nullptr);
  CMenuObject::Destroy(allocator, scrollBar);
  CMenuObject::Destroy(allocator, list);
  scrollBar = nullptr;
  list = nullptr;
}

void CTipsPage::Fill() {
  entryCount = 0;
  for (u32 n = 0; n < kEntryCount; ++n) {
    const S_HELP_TOPIC* row = g_HelpTopicTable.GetRecord(n);
    if (row && row->displayOrder != kNotListed && row->pageTexts[0] != kNotListed) entries[entryCount++] = n;
  }
  // Equal keys keep their entry order.
  std::stable_sort(entries, entries + entryCount, [](u32 a, u32 b) {
    // No null test is needed: only entries whose record was found were collected.
    return g_HelpTopicTable.GetRecord(a)->displayOrder < g_HelpTopicTable.GetRecord(b)->displayOrder;
  });
  list->ResetRows();
  list->shrinkToFit = 1;
  list->widthLimit = kFitWidth;
  // Unreadable entries get a row too, which keeps row i and entries[i] in step.
  for (u32 i = 0; i < entryCount; ++i) {
    const u32 n = entries[i];
    (void)list->AddItem(IsReadable(n) ? g_HelpTextBank.GetText(kTitleList, n)
                                      : g_MenuTextBank.GetText(kPlaceholderList, kPlaceholderEntry));
  }
  if (entryCount != 0) {
    list->scrollBar = scrollBar;
    list->SetLayout(174, 246, 712, 13, 36, 36, 12, 90, 0, 0, 0);
  }
  list->SetSelection(param == 1 ? -1 : 0, param == 1 ? 0 : -1);
}

void CTipsPage::OnOpen() {
  Fill();
  list->Open();
  list->inputOn = 1;
  captionMessage = kCaption;
  iconGroup = 23;
  iconIndex = -1;
}

void CTipsPage::UpdateInput(f32) {
  if (IsPanelUp()) return;
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::DecideButtonMask()) {
    const u32 row = param == 1 ? list->player2Cursor : list->cursor;
    // Also covers the empty list, where row 0 is not below a count of 0.
    if (row >= entryCount) return;
    const u32 entry = entries[row];
    if (!IsReadable(entry)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    if (g_pPopupPanel) g_pPopupPanel->Show(param, static_cast<i32>(entry), CPopupPanel::kNormal, 0, 0, 0);
    // Keeps the cursor still under the panel; UpdateMain sets it back to 1 once the panel is
    // closing, hidden or absent.
    list->inputOn = 0;
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    list->Close();
    if (g_pMenuBanner) g_pMenuBanner->Close();
    if (g_pCaptionBar) g_pCaptionBar->Close();
    CloseWithResult(2);
  }
}

u32 CTipsPage::UpdateMain(f32 dt) {
  list->Step(dt);
  // Stepped before the tests below, so the caption and the list's input follow the panel's state
  // of this same step.
  if (g_pPopupPanel) g_pPopupPanel->Step(dt);
  if (g_pPopupPanel && !g_pPopupPanel->IsHidden() && !g_pPopupPanel->IsClosing()) {
    captionMessage = g_pPopupPanel->currentCaption;
  } else {
    list->inputOn = 1;
    captionMessage = kCaption;
  }
  return 0;
}

void CTipsPage::DrawMain(u32 layer) {
  list->Render(layer);
  if (IsPanelUp()) {
    // Drawn after the list to darken it, while the panel goes on its own layer.
    g_Renderer2D.FillRectXY(0, 0, 1920, 1080, GetBackdropColor(), layer, true);
    g_pPopupPanel->Render(kPopupLayer);
  }
}

CMenuWindow* CreateTipsPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CTipsPage>(allocator); }
