/*
 * Builds the upgrade menu page and the root that moves between it and the spending pages. The menu
 * closes with 1 to open the row under its cursor or with 2 to leave, and the root turns these
 * results into page switches. On the way back the root looks up which row led to the page just
 * left and hands that row to the menu, which rebuilds its rows when it opens. Row ids, page
 * numbers and panel positions are three separate numberings: kRowPages links the first two, and
 * hidden rows shift the third.
 */
#include "game/menu/growth/chara_upgrade_layout.h"

#include "game/data/chara_upgrades.h"
#include "game/data/equip_rules.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/text_bank.h"
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/growth/chara_skill_page.h"
#include "game/menu/growth/shared_upgrade_page.h"
#include "game/menu/growth/upgrade_pages.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_services.h"

namespace cu = chara_upgrade;

namespace chara_upgrade_layout {

constexpr u32 kLayer = 7;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};

// Indexed by page number, so the order has to match the kPage values of the header and not
// kBuildOrder.
constexpr MenuPageFactory kOwnFactories[CCharaUpgradeLayout::kPageCount] = {
    &CreateCharaUpgradeMenuPage, &CreateCharaSkillPage,    &CreateExpStockLevelPage, &CreateUpgradeStageAPage,
    &CreateUpgradeStageBPage,    &CreateUpgradeStageCPage, &CreateSharedUpgradePage, &CreateLevelCapPage,
};

// Tests the growth of each roster slot's representative chara and stops at the first that passes.
// Slots without growth data or without the kGrowthParty flag are skipped before the test runs, so
// the test may rely on a valid reference.
template <typename Test>
bool AnyJoinedChara(Test test) {
  for (u32 slot = 0; slot < kRosterCharaCount; ++slot) {
    const CCharaGrowth* growth = cu::GrowthOf(GetRepresentativeChara(slot));
    if (growth && (growth->m_flags464 & kGrowthParty) && test(*growth)) return true;
  }
  return false;
}

}  // namespace chara_upgrade_layout
namespace cul = chara_upgrade_layout;

// ---- the menu page --------------------------------------------------------------------------------

bool IsUpgradeRowAvailable(u32 row) {
  switch (row) {
    case 1: return cul::AnyJoinedChara([](const CCharaGrowth& g) { return cu::CanRaise(cu::eSTAGE_A, g); });
    case 2:
      return cul::AnyJoinedChara([](const CCharaGrowth& g) { return cu::Value(cu::eSTAGE_B, g) < cu::StageBLimit(g); });
    case 3: return cul::AnyJoinedChara([](const CCharaGrowth& g) { return cu::CanRaise(cu::eSTAGE_C, g); });
    case 4: return CanUpgradeFacility();
    case 5: return cul::AnyJoinedChara([](const CCharaGrowth& g) { return cu::CanRaise(cu::eLEVEL_CAP, g); });
    default: return false;
  }
}

void BuildUpgradeMenuRows(CCharaUpgradeMenuPage* page, u32 rowId) {
  using P = CCharaUpgradeMenuPage;
  CImagePairPanel& panel = *page->panel;
  for (u32& shown : page->rowShown) shown = 0;
  panel.Reset();
  i32 cursor = 0;
  auto add = [&](u32 row, u32 value) {
    // The count before SetEntry is the position the new entry gets. With rows 0 and 5 locked the
    // panel holds 1, 2, 3, 4, 6, so row 3 puts the cursor at 2; a hidden row leaves it at 0.
    if (row == rowId) cursor = static_cast<i32>(panel.count);
    panel.SetEntry(static_cast<i32>(row), P::kPairs[row], g_MenuTextBank.GetText(P::kLabelList, P::kLabels[row]), 0,
                   cul::kNoRect);
    panel.SetSlotValue(panel.count - 1, value);
  };
  for (u32 row = 0; row < P::kLockedRows; ++row) {
    const bool available = IsUpgradeRowAvailable(row);
    if (g_ProgressData.IsBitSet(P::kLockBit + row)) continue;
    page->rowShown[row] = 1;
    add(row, available ? 1 : 0);
  }
  add(P::kExitRow, 0);
  panel.inputOn = 1;
  // The panel has one cursor for each of two players; the one that does not own this page gets -1.
  const bool second = page->param == 1;
  panel.Select(second ? -1 : cursor, second ? cursor : -1);
}

bool CCharaUpgradeMenuPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  money = CreateMoneyPart(allocator);
  if (!panel || !money || !AllocChildren(allocator, 2)) return false;
  SetChild(0, panel, cul::kLayer, true, false, false, false);
  SetChild(1, money, cul::kLayer, false, false, false, false);
  // kMoneyRect holds a width and height but the part wants edges: right is 1302 + 534 = 1836 and
  // bottom 54 + 84 = 138.
  money->rect[0] = kMoneyRect[0];
  money->rect[1] = kMoneyRect[1];
  money->rect[2] = kMoneyRect[0] + kMoneyRect[2];
  money->rect[3] = kMoneyRect[1] + kMoneyRect[3];
  return true;
}

void CCharaUpgradeMenuPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, money);
  panel = nullptr;
  money = nullptr;
}

void CCharaUpgradeMenuPage::OnOpen() {
  RefreshRosterNoticeFlags();
  // Rebuilding at each opening picks up lock bits and upgrades that changed while another page was
  // shown.
  BuildUpgradeMenuRows(this, rememberedRow);
  captionMessage = kCaption;
  iconGroup = kHeader;
  iconIndex = -1;
}

void CCharaUpgradeMenuPage::SetRememberedRow(u32 rowId) {
  rememberedRow = rowId;
  money->SnapToValue();
}

u32 CCharaUpgradeMenuPage::GetSelectedRow() const {
  const i32 id = GetPanelSelectionId(panel);
  // The answer kRows (7) for no valid selection lies outside kRowPages, so the root has to compare
  // it before indexing.
  return id >= 0 && static_cast<u32>(id) < kRows ? static_cast<u32>(id) : kRows;
}

u32 CCharaUpgradeMenuPage::UpdateMain(f32) {
  panel->inputOn = IsPopupPanelHidden() ? 1 : 0;
  if (state != kOpen || !g_pPopupPanel) return 0;
  for (u32 row : kPopupOrder) {
    // Asking again for each row lets one pop-up through at a time. One already seen leaves the
    // panel hidden, so the loop goes on to the next; a fresh one blocks the rest until it is
    // closed.
    if (!rowShown[row] || !IsPopupPanelHidden()) continue;
    g_pPopupPanel->Show(param, kPopups[row], 1, 1, 1, 1);
  }
  // A pop-up shown this step keeps the panel from the next step's pad.
  panel->inputOn = IsPopupPanelHidden() ? 1 : 0;
  return 0;
}

void CCharaUpgradeMenuPage::UpdateInput(f32) {
  if (!IsPopupPanelHidden()) return;
  const u32 pressed = UiGetPad(param).pressed;
  const bool decide = (pressed & menu::DecideButtonMask()) != 0;
  // A refused entry is dealt with before cancel, so pressing both buttons on it plays the refusal
  // and keeps the page open. The pad index falls back to 0 because an entry holds permissions for
  // two players only.
  if (decide && !panel->IsEntryAllowed(param < 2 ? param : 0, panel->cursor)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  if ((pressed & menu::CancelButtonMask()) || (decide && GetSelectedRow() == kExitRow)) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!decide) return;
  UiPlaySe(kSeDecide);
  // The root reads the chosen row from the panel when it receives this 1, so the cursor must not
  // be moved in between.
  CloseWithResult(1);
}

CMenuWindow* CreateCharaUpgradeMenuPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CCharaUpgradeMenuPage>(allocator);
}

// ---- the root -------------------------------------------------------------------------------------

CCharaUpgradeLayout::CCharaUpgradeLayout(const MenuPageFactory* factories) {
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : cul::kOwnFactories[i];
}

bool CCharaUpgradeLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  // A page that cannot be made ends the build at once; the slots after it stay null and OnTerm
  // skips them.
  for (i32 page : kBuildOrder) {
    pages[page] = m_factories[page](allocator);
    if (!pages[page]) return false;
  }
  // Every page shares the same two callbacks, which is why both start by looking at currentPage.
  for (i32 i = 0; i < kPageCount; ++i) rows[i] = CMenuLayoutRow{&OnEnterUpgradePage, nullptr, &OnUpgradePageResult};
  return true;
}

void CCharaUpgradeLayout::OnTerm(orgl::IMemoryAllocator* allocator) {
  if (!pages) return;
  for (i32 i = 0; i < kPageCount; ++i) {
    if (!pages[i]) continue;
    CMenuObject::Destroy(allocator, pages[i]);
    pages[i] = nullptr;
  }
}

void CCharaUpgradeLayout::OnOpen(u32) { SwitchPage(kPageMenu); }

CCharaUpgradeMenuPage* CCharaUpgradeLayout::MenuPage() const {
  return dynamic_cast<CCharaUpgradeMenuPage*>(pages[kPageMenu]);
}

CUpgradeStageAPage* CCharaUpgradeLayout::StageAPage() const {
  return dynamic_cast<CUpgradeStageAPage*>(pages[kPageStageA]);
}

// Runs before the entered page opens, so what it sets is already there for OnOpen. Coming back
// from page 5 finds row 3, since kRowPages[3] is 5; a previous page no row leads to gives row 0.
void CCharaUpgradeLayout::OnEnterUpgradePage(CMenuLayout* layout) {
  auto* self = static_cast<CCharaUpgradeLayout*>(layout);
  if (self->currentPage == kPageMenu) {
    if (CCharaUpgradeMenuPage* menu = self->MenuPage()) {
      u32 row = 0;
      for (u32 r = 0; r < CCharaUpgradeMenuPage::kRows; ++r) {
        if (kRowPages[r] == self->previousPage) {
          row = r;
          break;
        }
      }
      menu->SetRememberedRow(row);
    }
  } else if (self->currentPage == kPageStageA) {
    // Stage A's page needs the skill page itself to hand it a chara before its result 1 makes the
    // root switch there.
    if (CUpgradeStageAPage* stageA = self->StageAPage())
      stageA->SetSkillPage(dynamic_cast<CCharaSkillPage*>(self->pages[kPageSkill]));
  }
}

u32 CCharaUpgradeLayout::OnUpgradePageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CCharaUpgradeLayout*>(layout);
  const i32 page = self->currentPage;
  if (!self->IsValidPage(page)) return 0;
  if (page == kPageMenu) {
    if (pageResult == 1) {
      const CCharaUpgradeMenuPage* menu = self->MenuPage();
      const u32 row = menu ? menu->GetSelectedRow() : CCharaUpgradeMenuPage::kRows;
      // The exit row maps to 8, which equals kPageCount, so this check also keeps it from
      // switching.
      if (row < CCharaUpgradeMenuPage::kRows && kRowPages[row] < kPageCount) self->SwitchPage(kRowPages[row]);
    } else if (pageResult == 2) {
      self->Close();
      // The owner gets the 2 through closeResult, as this callback answers 0 in every branch.
      self->closeResult = 2;
    }
  } else if (page == kPageSkill) {
    if (pageResult == 2) self->SwitchPage(kPageStageA);
  } else if (pageResult == 2) {
    self->SwitchPage(kPageMenu);
  } else if (pageResult == 1) {
    self->SwitchPage(kPageSkill);
  }
  return 0;
}

CCharaUpgradeLayout* CreateCharaUpgradeLayout(orgl::IMemoryAllocator* allocator) {
  return CreateCharaUpgradeLayoutWith(allocator, nullptr);
}

CCharaUpgradeLayout* CreateCharaUpgradeLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CCharaUpgradeLayout>(allocator, factories);
}
