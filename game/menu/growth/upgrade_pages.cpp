/*
 * Runs the upgrade pages that share a chara list, a detail panel and a money part. OnOpen fills
 * the list through hooks such as LeavesOut and RowValues, and UpdateMain makes the panel follow
 * the cursor. The money pages go from Decide to a prompt and then to OnYes or OnNo, with
 * m_promptChara carrying the chara across. The experience page adds a second mode, flagged by
 * choosing, in which a target level is picked before the prompt. List input is off during a prompt
 * or a target choice, and whatever ends it must switch input on again.
 */
#include "game/menu/growth/upgrade_pages.h"

#include <algorithm>

#include "game/data/chara_rules.h"
#include "game/data/equip_rules.h"
#include "game/data/names.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/growth/chara_skill_page.h"
#include "game/menu/menu_services.h"
#include "game/ui/parts/number_label.h"
#include "game/ui/ui_services.h"

namespace cu = chara_upgrade;

namespace upgrade_pages_local {

constexpr u32 kLayer = 7;
constexpr u32 kListChild = 0, kPanelChild = 1;
constexpr u32 kShownRows = CMenuCharaList::kBadgeCells;

bool IsUp(const CMenuObject* o) { return o && !o->IsHidden() && !o->IsClosing(); }

}  // namespace upgrade_pages_local
namespace upl = upgrade_pages_local;

// ---- the shared list page -------------------------------------------------------------------------

bool CUpgradeListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  charaList = CreateCharaList(allocator);
  panel = CreatePanel(allocator);
  money = CreateMoneyPart(allocator);
  if (!charaList || !panel || !money || !CreateExtraChildren(allocator)) return false;
  CMenuObject* extra = ExtraChild();
  // With an extra child the money is child 3 of 4 children; without one it is child 2 of 3.
  const u32 moneyChild = extra ? 3 : 2;
  if (!AllocChildren(allocator, moneyChild + 1)) return false;
  SetChild(upl::kListChild, charaList, upl::kLayer, true, false, false, false);
  SetChild(upl::kPanelChild, panel, upl::kLayer, true, false, false, false);
  if (extra) SetChild(2, extra, upl::kLayer, true, false, false, false);
  SetChild(moneyChild, money, upl::kLayer, false, false, false, false);
  panel->rect[0] = kPanelRect[0];
  panel->rect[1] = kPanelRect[1];
  panel->rect[2] = kPanelRect[2];
  panel->rect[3] = kPanelRect[3];
  money->rect[0] = kMoneyRect[0];
  money->rect[1] = kMoneyRect[1];
  money->rect[2] = kMoneyRect[0] + kMoneyRect[2];
  money->rect[3] = kMoneyRect[1] + kMoneyRect[3];
  return true;
}

void CUpgradeListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, charaList);
  CMenuObject::Destroy(allocator, panel);
  DestroyExtraChildren(allocator);
  CMenuObject::Destroy(allocator, money);
  charaList = nullptr;
  panel = nullptr;
  money = nullptr;
}

// A chara needs a growth record, the party flag, and no veto from the page's LeavesOut. The record
// is tested first, since the flag is read from it.
bool CUpgradeListPage::IsListed(u32 chara) const {
  const CCharaGrowth* growth = cu::GrowthOf(chara);
  return growth && !LeavesOut(chara) && (growth->m_flags464 & kGrowthParty) != 0;
}

void CUpgradeListPage::OnOpen() {
  CMenuCharaList& list = *charaList;
  list.Reset();
  list.SetupValueColumn(ColumnKind());
  for (u32 slot = 0; slot < kRosterCharaCount; ++slot) {
    const u32 c = GetRepresentativeChara(slot);
    if (!IsListed(c)) continue;
    u32 a = 0, b = 0;
    RowValues(*cu::GrowthOf(c), &a, &b);
    list.AddCandidate(c, a, b);
  }
  list.Commit();
  if (list.count > 0) {
    const i32 shown = static_cast<i32>(std::min(list.count, upl::kShownRows));
    list.SetLayout(kListRect[0], kListRect[1], kListRect[2] - kListRect[0], shown, kListTextSize, kListRowHeight, 0, 0,
                   0, 0, 0);
    list.inputOn = 1;
    const u32 start = StartRow();
    // A remembered row can lie past the end after the list is refilled: index 5 in a list of 4
    // falls back to 0.
    const i32 row = static_cast<i32>(start < list.count ? start : 0);
    list.SetSelection(param == 1 ? -1 : row, param == 1 ? row : -1);
    // Set before Open, so the panel starts with a chara; the experience page's OnListFilled reads
    // it as well.
    panel->chara = SelectedChara();
    panel->Open();
  }
  // Must come before Caption(): the experience page clears choosing here, and its caption depends
  // on that flag. It also runs for an empty list.
  OnListFilled();
  money->SnapToValue();
  captionMessage = Caption();
  iconGroup = HeaderKind();
  iconIndex = -1;
}

u32 CUpgradeListPage::UpdateMain(f32) {
  if (!panel->IsHidden()) panel->chara = SelectedChara();
  return 0;
}

u32 CUpgradeListPage::SelectedChara() const {
  if (!charaList || charaList->count == 0) return cu::kNoChara;
  const i32 c = GetCharaListSelection(*charaList);
  return c >= 0 ? static_cast<u32>(c) : cu::kNoChara;
}

u32 CUpgradeListPage::SelectedRow() const {
  if (!charaList || charaList->count == 0) return 0;
  return std::min(GetActiveSelection(*charaList), charaList->count - 1);
}

u32 CUpgradeListPage::RowCount() const { return charaList ? charaList->count : 0; }

void CUpgradeListPage::SetListInput(bool on) { charaList->inputOn = on ? 1 : 0; }

// Rereads one row after an upgrade instead of filling the list again. The caller must raise the
// growth first, or the old values are written back.
void CUpgradeListPage::RefreshSelectedRow() {
  const CCharaGrowth* growth = cu::GrowthOf(SelectedChara());
  if (!growth || charaList->count == 0) return;
  u32 a = 0, b = 0;
  RowValues(*growth, &a, &b);
  charaList->SetRowValues(SelectedRow(), a, b);
}

// Returns the page's own text buffer, which the next call overwrites, so a prompt and a message
// cannot both be kept in it. The experience page passes null values with a count of 0.
const char* CUpgradeListPage::FormatWithName(u32 entry, u32 chara, const i32* values, u32 valueCount) {
  char name[256] = {};
  GetPersonName(chara, name, sizeof name, true, 0);
  const char* strings[1] = {name};
  S_FORMAT_ARGS args;
  args.values = values;
  args.valueCount = valueCount;
  args.strings = strings;
  args.stringCount = 1;
  const char* format = g_MenuTextBank.GetText(kTextList, entry);
  (void)FormatText(text, sizeof text, format ? format : "", args);
  return text;
}

// ---- the money-paid stage pages -------------------------------------------------------------------

void CStageUpgradePage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (pressed & menu::DecideButtonMask()) {
    Decide();
    return;
  }
  (void)HandleExtraInput(pressed);
}

void CStageUpgradePage::Decide() {
  const u32 c = SelectedChara();
  // A list that is hidden or closing gives no growth, so decide is refused. The null test must
  // stay first, since CanRaise and Price take the dereferenced record.
  const CCharaGrowth* growth = upl::IsUp(charaList) ? cu::GrowthOf(c) : nullptr;
  if (!growth || !cu::CanRaise(m_kind, *growth) || g_RosterData.m_money < cu::Price(m_kind, *growth)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  i32 value = 0;
  const bool withValue = PromptValue(*growth, &value);
  // OnYes works on this stored chara, not on whatever the list selects when the answer comes.
  m_promptChara = c;
  ShowPrompt(FormatWithName(m_prompt, c, &value, withValue ? 1 : 0), &OnYes, &OnNo, 0, 0);
  UiPlaySe(kSeDecide);
  SetListInput(false);
}

void CStageUpgradePage::OnYes(CMenuWindow* window) {
  auto* self = static_cast<CStageUpgradePage*>(window);
  CCharaGrowth* growth = cu::GrowthOf(self->m_promptChara);
  if (growth) {
    // MessageValue works out the next value from the current growth, so it must run before Raise
    // changes that growth.
    const i32 shown = self->MessageValue(*growth);
    cu::Raise(self->m_kind, *growth);
    self->RefreshSelectedRow();
    self->ShowMessage(self->FormatWithName(self->m_message, self->m_promptChara, &shown, 1), nullptr, 0);
    UiPlaySe(kSeApplied);
  }
  // Runs even when no record was found, or the list would stay without input.
  self->SetListInput(true);
  self->captionMessage = self->m_caption;
}

void CStageUpgradePage::OnNo(CMenuWindow* window) {
  auto* self = static_cast<CStageUpgradePage*>(window);
  self->captionMessage = self->m_caption;
  self->SetListInput(true);
}

// Stage A.
CUpgradePanel* CUpgradeStageAPage::CreatePanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageAPanel>(allocator);
}
bool CUpgradeStageAPage::LeavesOut(u32 chara) const { return !cu::IsListedOnStagePages(chara); }
// Shows the stored value plus one, so a stored 0 appears as 1. The prompt and the message add the
// same one and stay in step with the column.
void CUpgradeStageAPage::RowValues(const CCharaGrowth& growth, u32* a, u32* b) const {
  *a = cu::Value(cu::eSTAGE_A, growth) + 1;
  *b = cu::CanRaise(cu::eSTAGE_A, growth) ? 1 : 0;
}
bool CUpgradeStageAPage::PromptValue(const CCharaGrowth& growth, i32* value) const {
  *value = static_cast<i32>(cu::NextValue(cu::eSTAGE_A, growth) + 1);
  return true;
}
i32 CUpgradeStageAPage::MessageValue(const CCharaGrowth& growth) const {
  return static_cast<i32>(cu::NextValue(cu::eSTAGE_A, growth) + 1);
}
// Hands the selected chara to the skill page and closes with 1, where cancel closes with 2.
// Returns false only when the button is not pressed or no skill page is set; a refusal still
// counts as handled.
bool CUpgradeStageAPage::HandleExtraInput(u32 pressed) {
  if (!(pressed & kSkillButton) || !skillPage) return false;
  const u32 c = SelectedChara();
  const CCharaGrowth* growth = upl::IsUp(charaList) ? cu::GrowthOf(c) : nullptr;
  if (!growth) {
    UiPlaySe(kSeRefuse);
    return true;
  }
  // StartRow returns this when the page opens again, so the cursor comes back to the same row.
  rememberedRow = SelectedRow();
  skillPage->SetChara(c, param, cu::CanRaise(cu::eSTAGE_A, *growth) ? 1 : 0);
  CloseWithResult(1);
  UiPlaySe(kSeDecide);
  return true;
}

// Stage B.
CUpgradePanel* CUpgradeStageBPage::CreatePanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageBPanel>(allocator);
}
bool CUpgradeStageBPage::LeavesOut(u32 chara) const { return !cu::IsListedOnStagePages(chara); }
// The badge compares the value with StageBLimit: with a limit of 3, values 0 to 2 get it and 3
// does not.
void CUpgradeStageBPage::RowValues(const CCharaGrowth& growth, u32* a, u32* b) const {
  *a = cu::Value(cu::eSTAGE_B, growth);
  *b = cu::StageBLimit(growth) > cu::Value(cu::eSTAGE_B, growth) ? 1 : 0;
}
i32 CUpgradeStageBPage::MessageValue(const CCharaGrowth& growth) const {
  return static_cast<i32>(cu::NextValue(cu::eSTAGE_B, growth));
}

// Stage C.
CUpgradePanel* CUpgradeStageCPage::CreatePanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageCPanel>(allocator);
}
bool CUpgradeStageCPage::LeavesOut(u32 chara) const { return !cu::IsListedOnStagePages(chara); }
void CUpgradeStageCPage::RowValues(const CCharaGrowth& growth, u32* a, u32* b) const {
  *a = cu::Value(cu::eSTAGE_C, growth);
  *b = cu::CanRaise(cu::eSTAGE_C, growth) ? 1 : 0;
}
i32 CUpgradeStageCPage::MessageValue(const CCharaGrowth& growth) const {
  return static_cast<i32>(cu::NextValue(cu::eSTAGE_C, growth));
}

// The level-cap stage.
CUpgradePanel* CLevelCapPage::CreatePanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CLevelCapPanel>(allocator);
}
// The column shows the chara's level, while the badge tells whether the cap can be raised.
// LeavesOut is not overridden, so it drops nobody here.
void CLevelCapPage::RowValues(const CCharaGrowth& growth, u32* a, u32* b) const {
  *a = growth.m_level;
  *b = cu::CanRaise(cu::eLEVEL_CAP, growth) ? 1 : 0;
}
bool CLevelCapPage::PromptValue(const CCharaGrowth& growth, i32* value) const {
  *value = static_cast<i32>(cu::NextLevelCap(growth));
  return true;
}
i32 CLevelCapPage::MessageValue(const CCharaGrowth& growth) const { return static_cast<i32>(cu::NextLevelCap(growth)); }

// ---- the experience page --------------------------------------------------------------------------

CUpgradePanel* CExpStockLevelPage::CreatePanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CExpLevelPanel>(allocator);
}

bool CExpStockLevelPage::CreateExtraChildren(orgl::IMemoryAllocator* allocator) {
  numberLabel = CreateNumberLabel(allocator);
  return numberLabel != nullptr;
}

CMenuObject* CExpStockLevelPage::ExtraChild() const { return numberLabel; }

void CExpStockLevelPage::DestroyExtraChildren(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, numberLabel);
  numberLabel = nullptr;
}

void CExpStockLevelPage::RowValues(const CCharaGrowth& growth, u32* a, u32* b) const {
  *a = growth.m_level;
  *b = growth.m_level < cu::LevelCap(growth) ? 1 : 0;
}

void CExpStockLevelPage::OnListFilled() {
  choosing = 0;
  if (RowCount() == 0) return;
  if (const CCharaGrowth* growth = cu::GrowthOf(panel->chara)) targetLevel = growth->m_level + 1;
  static_cast<CExpLevelPanel*>(panel)->targetLevel = targetLevel;
}

// The base call comes first, because it moves the panel to the chara under the cursor, whose level
// is read next. While choosing, the panel gets the picked target; otherwise it previews level + 1.
u32 CExpStockLevelPage::UpdateMain(f32 dt) {
  (void)CUpgradeListPage::UpdateMain(dt);
  auto* expPanel = static_cast<CExpLevelPanel*>(panel);
  if (choosing) {
    expPanel->targetLevel = targetLevel;
  } else if (const CCharaGrowth* growth = cu::GrowthOf(panel->chara)) {
    expPanel->targetLevel = growth->m_level + 1;
  }
  return 0;
}

void CExpStockLevelPage::UpdateInput(f32) {
  const S_UI_PAD pad = UiGetPad(param);
  const u32 pressed = pad.pressed;
  if (pressed & menu::CancelButtonMask()) {
    if (choosing) {
      StopChoosing();
    } else {
      CloseWithResult(2);
    }
    UiPlaySe(kSeCancel);
    return;
  }
  if (pressed & menu::DecideButtonMask()) {
    if (!choosing) {
      StartChoosing(SelectedChara());
      return;
    }
    const CCharaGrowth* growth = cu::GrowthOf(m_chara);
    // Tested here because the label can reach one level more than the stock pays for.
    if (growth && g_RosterData.GetExpStock() >= cu::ExpToLevel(*growth, targetLevel)) {
      // No callback is given for a no: choosing stays set and the player can pick another level.
      ShowPrompt(FormatWithName(kPromptEntry, m_chara, nullptr, 0), &OnYes, nullptr, 0, 0);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
    return;
  }
  // Held buttons move the target through repeat, while cancel and decide react to new presses
  // alone.
  if (choosing) MoveTarget(pressed | pad.repeat);
}

void CExpStockLevelPage::StartChoosing(u32 chara) {
  const CCharaGrowth* growth = upl::IsUp(charaList) ? cu::GrowthOf(chara) : nullptr;
  const u32 stock = g_RosterData.GetExpStock();
  if (!growth) {
    UiPlaySe(kSeRefuse);
    return;
  }
  const u32 level = growth->m_level;
  const u32 cap = cu::LevelCap(*growth);
  // There must be a level left below the cap and enough stock for the first step, or choosing does
  // not start.
  if (cap <= level || stock < cu::ExpToLevel(*growth, level + 1)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  m_chara = chara;
  currentLevel = level;
  targetLevel = level + 1;
  // One level above the highest the stock pays for, never above the cap.
  u32 h = level + 1;
  while (h < cap && stock >= cu::ExpToLevel(*growth, h + 1)) ++h;
  // With level 10, cap 20 and stock enough for 13, h stops at 13 and the label reaches 14. When
  // the stock covers the cap, h is 20 and the result stays 20.
  highestLevel = std::min(h + 1, cap);
  // Row on screen, counted from the first visible one: row 9 with firstVisible 4 gives 5, so the
  // label top is 228 + 72 * 5 = 588. The min keeps the subtraction from wrapping.
  const u32 r = SelectedRow() - std::min(SelectedRow(), charaList->firstVisible);
  numberLabel->rect[0] = kLabelLeft;
  numberLabel->rect[1] = kLabelTop + kLabelPitch * static_cast<f32>(r);
  numberLabel->rect[2] = kLabelRight;
  numberLabel->rect[3] = kLabelBottom + kLabelPitch * static_cast<f32>(r);
  numberLabel->SetValue(static_cast<i32>(targetLevel), kLabelMax);
  numberLabel->Open();
  choosing = 1;
  SetListInput(false);
  UiPlaySe(kSeDecide);
  captionMessage = kCaptionChoosing;
}

void CExpStockLevelPage::StopChoosing() {
  captionMessage = kCaption;
  choosing = 0;
  if (upl::IsUp(numberLabel)) numberLabel->Close();
  SetListInput(true);
}

// Keeps the target between currentLevel + 1 and highestLevel. From level 10 with highest 14, right
// turns 11 into 14 and left turns 14 back into 11.
void CExpStockLevelPage::MoveTarget(u32 bits) {
  const u32 low = currentLevel + 1;
  u32 target = targetLevel;
  bool up = false;
  if (bits & kUiButtonUp) {
    target = std::min(targetLevel + 1, highestLevel);
    up = true;
  } else if (bits & kUiButtonDown) {
    target = targetLevel > low ? targetLevel - 1 : low;
  } else if (bits & kUiButtonLeft) {
    // Compared before subtracting, since the levels are unsigned and a target under 10 would wrap.
    target = targetLevel >= low + 10 ? targetLevel - 10 : low;
  } else if (bits & kUiButtonRight) {
    target = std::min(targetLevel + 10, highestLevel);
    up = true;
  } else {
    return;
  }
  target = std::max(target, std::min(low, highestLevel));
  if (target == targetLevel) return;
  targetLevel = target;
  numberLabel->SetValue(static_cast<i32>(targetLevel), kLabelMax);
  if (up) {
    numberLabel->PulseUp();
  } else {
    numberLabel->PulseDown();
  }
  UiPlaySe(kSeCursor);
}

void CExpStockLevelPage::OnYes(CMenuWindow* window) {
  auto* self = static_cast<CExpStockLevelPage*>(window);
  CCharaGrowth* growth = cu::GrowthOf(self->m_chara);
  // Paid only with what the stock holds now.
  const u32 e = growth ? cu::ExpToLevel(*growth, self->targetLevel) : 0;
  if (!growth || g_RosterData.GetExpStock() < e) {
    UiPlaySe(kSeRefuse);
    return;
  }
  (void)growth->AddExperience(e, 0, growth->m_type, nullptr);
  // Follows AddExperience, so that the sync works from the raised growth.
  SyncLinkedCharaGrowth(*growth);
  g_RosterData.TakeExpStock(e);
  // The list had no input while choosing, so the selected row is still that of m_chara. Its new
  // level must be in the record by now.
  self->RefreshSelectedRow();
  self->StopChoosing();
  UiPlaySe(kSeApplied);
  self->ShowMessage(self->FormatWithName(kMessageEntry, self->m_chara, nullptr, 0), nullptr, 0);
}

// ---- factories ------------------------------------------------------------------------------------

CMenuWindow* CreateExpStockLevelPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CExpStockLevelPage>(allocator);
}
CMenuWindow* CreateUpgradeStageAPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CUpgradeStageAPage>(allocator);
}
CMenuWindow* CreateUpgradeStageBPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CUpgradeStageBPage>(allocator);
}
CMenuWindow* CreateUpgradeStageCPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CUpgradeStageCPage>(allocator);
}
CMenuWindow* CreateLevelCapPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CLevelCapPage>(allocator);
}
