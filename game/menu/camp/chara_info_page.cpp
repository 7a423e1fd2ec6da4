/*
 * Shows one player slot at a time from a private copy of its record, with a header, a chara list
 * and three panels of which one is drawn. Refresh rebuilds the list and panels at opening, and
 * ShowSlot refills the copy there and whenever another row is selected. The tab is the shared
 * state: with the weapon lock it decides the view, and the view decides the panel drawn, the
 * caption, the label and which buttons count. UpdateInput settles cancel and the two extra
 * buttons, while UpdateMain follows the header and the list before it steps the panels.
 */
#include "game/menu/camp/chara_info_page.h"

#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/parts/skill_parts.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_battle.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

namespace chara_info_local {
constexpr u32 kListEntry = 0, kEntries = 1;
constexpr u32 kListLayer = 7;
constexpr i32 kListTextSize = 36, kListRowHeight = 72;
constexpr u16 kWarOnePlayer = 0x8;     // the war's byte 108: slot 1 sits this war out
constexpr u32 kSecondForce = 1;
constexpr u8 kForceObjectGoneBit = 0x80;
constexpr u32 kWeaponLockBit = 5, kMountLockBit = 6;  // of lock byte A
constexpr u32 kSkillViewLockBit = 0;                  // of lock byte B
constexpr u32 kMovesChartLockBit = 4;                 // of lock byte C
constexpr u32 kFirstFixedMount = 20;                  // growth byte 58 from here: no mount of its own
constexpr u32 kMountByte = 58;
constexpr f32 kHeaderOrigin[2] = {1134, 252};
constexpr f32 kLabelSize[2] = {120, 30};
constexpr i32 kTitleHeight = 30;
constexpr i32 kHeaderColour = 68, kHeaderOutline = 53, kHeaderEdge = 0;

// In a one-player war of game modes 1 and 2 the second slot is listed only
// outside the camp while force 1 still holds its object.
bool SecondSlotListed() {
  if (menu::PlayerSlotCount() <= 1) return false;
  const u32 mode = menu::GameModeWord();
  if (mode != 1 && mode != 2) return true;
  const i32 war = menu::CurrentWarIndex();
  // A negative war index gives no record, which is treated like a war without the one-player flag:
  // the second slot is listed.
  const S_WAR_RECORD* record = war >= 0 ? g_WarTable.GetRecord(static_cast<u32>(war)) : nullptr;
  if (!record || !(record->flags & kWarOnePlayer)) return true;
  if (UiFlowStateId() == eSTATE_EXPLORATION_MENU) return false;
  IMenuBattle* battle = menu::Battle();
  u8 flags = 0;
  // No battle or no object hides the slot. With an object, flags 0x7F list it and 0x80 hides it.
  return battle && battle->GetForceObjectFlags(kSecondForce, &flags) && (flags & kForceObjectGoneBit) == 0;
}

// The chara number is the first four bytes of the growth bytes, copied out because they are stored
// untyped.
u32 RecordChara(const CPlayerCharaRecord& record) {
  u32 chara;
  std::memcpy(&chara, record.growth, sizeof chara);
  return chara;
}

// Without a slot record (no battle state) the copy is made from the roster.
void CopyFromRoster(u32 chara, CPlayerCharaRecord* out) {
  *out = CPlayerCharaRecord{};
  out->mountKind = CPlayerCharaRecord::kMountNone;
  // Written before the range check so that a chara outside the roster still keeps its number, with
  // the other growth bytes zero. For a roster chara the full growth copy below replaces it.
  std::memcpy(out->growth, &chara, sizeof chara);
  if (chara >= kRosterCharaCount) return;
  const CCharaGrowth& growth = g_RosterData.m_growth[chara];
  static_assert(sizeof growth == sizeof out->growth);
  std::memcpy(out->growth, &growth, sizeof growth);
  if (const CEquipItem* weapon = chara_status::CarriedWeapon(chara, growth)) {
    static_assert(sizeof *weapon == sizeof out->weapon);
    std::memcpy(out->weapon, weapon, sizeof *weapon);
  }
}
}  // namespace chara_info_local
namespace cil = chara_info_local;

CCharaInfoPage* CreateCharaInfoPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CCharaInfoPage>(allocator);
}

bool CCharaInfoPage::OnInit(orgl::IMemoryAllocator* allocator) {
  record = CPlayerCharaRecord{};
  record.mountKind = CPlayerCharaRecord::kMountNone;
  charaList = CreateCharaList(allocator);
  // The list is already held in charaList when the child table can fail, so it stays reachable for
  // release.
  if (!charaList || !AllocChildren(allocator, cil::kEntries)) return false;
  // Opened by the refresh, which selects the slot shown.
  SetChild(cil::kListEntry, charaList, cil::kListLayer, true, false, false, false);
  return true;
}

void CCharaInfoPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, charaList);
  // With the pointer cleared, CharaCount answers 0.
  charaList = nullptr;
  weaponPanel.Term(allocator);
  mountPanel.Term(allocator);
}

u32 CCharaInfoPage::CharaCount() const { return charaList ? charaList->count : 0; }

// A selection outside the list, such as -1 turned unsigned, counts as row 0.
u32 CCharaInfoPage::SelectedEntry() const {
  const u32 n = GetActiveSelection(*charaList);
  return n < charaList->count ? n : 0;
}

// Tabs close up when the weapon view is locked: tab 1 is then the mount. The mount lock is not
// looked at here, because CountTabs keeps the tab below the count.
u32 CCharaInfoPage::ViewOfTab(u32 n) {
  if (n == 1) return g_ProgressData.IsMenuLocked(eMENU_LOCK_A, cil::kWeaponLockBit) ? kViewMount : kViewWeapon;
  return n == 2 ? kViewMount : kViewStatus;
}

// Reads the mount byte of the record copy, so ShowSlot must have run for the chara in question. A
// locked mount view and a chara without a mount take off one tab together, not two, so the status
// tab always remains.
u32 CCharaInfoPage::CountTabs() const {
  u32 n = 3;
  if (g_ProgressData.IsMenuLocked(eMENU_LOCK_A, cil::kWeaponLockBit)) --n;
  if (g_ProgressData.IsMenuLocked(eMENU_LOCK_A, cil::kMountLockBit) || record.growth[cil::kMountByte] >= cil::kFirstFixedMount)
    --n;
  return n;
}

// In the record modes the result points into m_recordWeapon, which the next call overwrites;
// otherwise it points at the roster's own weapon.
const CEquipItem* CCharaInfoPage::ShownWeapon() {
  if (menu::UsesPlayerRecords()) {
    static_assert(sizeof m_recordWeapon == sizeof record.weapon);
    std::memcpy(&m_recordWeapon, record.weapon, sizeof m_recordWeapon);
    return &m_recordWeapon;
  }
  // The live roster weapon: the pool of the copy's weapon class, its carried
  // slot. A class or slot outside the roster shows no weapon.
  CEquipItem carried;
  std::memcpy(&carried, record.weapon, sizeof carried);
  CCharaGrowth growth;
  std::memcpy(&growth, record.growth, sizeof growth);
  const u32 owner = carried.GetWeaponClass();
  // Both numbers come from the record's bytes and are checked before they index the roster.
  if (owner >= kWeaponOwnerCount || growth.m_equippedWeapon >= kWeaponSlotCount) return nullptr;
  return g_RosterData.GetEquipItem(owner, growth.m_equippedWeapon, false);
}

// The record is filled first because the mount, the weapon and the skill flag are all derived from
// it. The header is not touched, so a caller that switches charas must renew the tab count itself.
void CCharaInfoPage::ShowSlot(u32 slot) {
  playerSlot = slot;
  if (!menu::CopyPlayerCharaRecord(slot, &record)) cil::CopyFromRoster(menu::PlayerSlotChara(slot), &record);
  const u32 chara = cil::RecordChara(record);
  mountPanel.SetChara(&record);
  weaponPanel.person = chara;
  weaponPanel.SetWeapon(ShownWeapon());
  statusPanel.SetChara(menu::PlayerSlotChara(slot), slot, 0, 1);
  // Only open slots count: a skill in the third slot leaves the flag at 0 while two slots are
  // open.
  hasSkills = 0;
  const CCharaGrowth* growth = skill_parts::GrowthOf(chara);
  const u32 openSlots = skill_parts::OpenSlotCount(growth);
  for (u32 i = 0; i < openSlots; ++i) {
    if (skill_parts::IsSkill(skill_parts::SlotSkill(growth, i))) hasSkills = 1;
  }
}

void CCharaInfoPage::Refresh() {
  CMenuCharaList& list = *charaList;
  list.Reset();
  list.SetupPlain();
  (void)list.AppendChara(menu::PlayerSlotChara(0), 0, 1);
  // Slot 1 is appended after slot 0, so a row's number is also its player slot. UpdateMain relies
  // on this when it hands the selected row to ShowSlot.
  if (cil::SecondSlotListed()) (void)list.AppendChara(menu::PlayerSlotChara(1), 0, 1);
  // A slot the list no longer offers is not shown.
  if (playerSlot >= list.count) playerSlot = 0;
  if (list.count > 0) {
    list.SetLayout(kListRect[0], kListRect[1], kListRect[2] - kListRect[0], static_cast<i32>(list.count),
                   cil::kListTextSize, cil::kListRowHeight, 0, 0, 0, 0, 0);
    for (u32 i = 0; i < 4; ++i) list.rect[i] = kListRect[i];
    const bool second = Pad() == 1;
    const i32 row = static_cast<i32>(playerSlot);
    // Each pad has its own selection and -1 means none: pad 1 showing slot 0 gives (-1, 0).
    list.SetSelection(second ? -1 : row, second ? row : -1);
  }

  // The panel is laid out while the record may still be that of the last opening; ShowSlot below
  // hands it the new one.
  mountPanel.SetupForChara(kPanel[0], kPanel[1], kMountBox[0], kMountBox[1], &record, 0, 0);
  mountPanel.OpenForPad(Pad());
  weaponPanel.Setup(kPanel[0], kPanel[1], kWeaponSize[0], kWeaponSize[1], kWeaponOverlay[0], kWeaponOverlay[1], 1,
                    0, 1, 0);
  for (u32 i = 0; i < 4; ++i) statusPanel.rect[i] = kStatusRect[i];
  ShowSlot(playerSlot);
  weaponPanel.OpenForPad(Pad());
  weaponPanel.Open();
  statusPanel.Open();
}

void CCharaInfoPage::SetLabel() {
  const u32 view = View();
  const u32 entry = view == kViewWeapon ? kLabelWeapon : view == kViewMount ? kLabelMount : kLabelStatus;
  header.SetLabel(g_MenuTextBank.GetText(kLabelList, entry));
}

void CCharaInfoPage::SetupHeader() {
  const f32 x = cil::kHeaderOrigin[0], y = cil::kHeaderOrigin[1];
  header.SetLayout(x - 6, y + 2, x + 24, y + 8, x + 156, y + 12, cil::kLabelSize[0], cil::kLabelSize[1], x + 336,
                   y + 8, x + 402, y + 2);
  header.labelSize = cil::kTitleHeight;
  header.SetColors(cil::kHeaderColour, cil::kHeaderOutline, cil::kHeaderEdge);
  header.SetHighlight(static_cast<i32>(Pad()), CountTabs(), 1);
  // Each opening starts on the status view, even though playerSlot is kept from the last one.
  tab = header.index = 0;
  header.slideKind = kSlideLeft;
  header.timer = 0.0f;
  SetLabel();
  header.Open();
}

void CCharaInfoPage::OnOpen() {
  // Must come before SetupHeader, whose tab count depends on the record filled here.
  Refresh();
  SetupHeader();
  // The page opens on the status view, so neither detail panel may take its button yet.
  weaponPanel.SetToggleAllowed(0);
  mountPanel.SetInputEnabled(0);
  captionMessage = CharaCount() < 2 ? kCaptionStatusOne : kCaptionStatus;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

void CCharaInfoPage::OnClose() {
  header.Close();
  mountPanel.Close();
  weaponPanel.Close();
  statusPanel.Close();
}

// Closes both detail views, so none stays open behind a change of tab or chara, then gives input
// to the shown view's panel alone. The tab must be set before the call.
void CCharaInfoPage::EnterView() {
  mountPanel.SetAbilityCursor(0);
  mountPanel.boxShown = 0;
  weaponPanel.SetDetail(0);
  weaponPanel.overlayFlag = 0;
  const u32 view = View();
  mountPanel.SetInputEnabled(view == kViewMount ? 1 : 0);
  weaponPanel.SetToggleAllowed(view == kViewWeapon ? 1 : 0);
}

// An open detail view decides the caption before the number of charas does: the weapon view gives
// 41 with its detail up, else 38 for one chara and 40 for two.
void CCharaInfoPage::SetCaption() {
  const bool one = CharaCount() < 2;
  switch (View()) {
    case kViewWeapon:
      captionMessage = weaponPanel.overlayFlag ? kCaptionWeaponDetail : one ? kCaptionPanelOne : kCaptionPanel;
      break;
    case kViewMount:
      captionMessage = mountPanel.abilityCursor ? kCaptionMountAbilities : one ? kCaptionPanelOne : kCaptionPanel;
      break;
    default:
      captionMessage = one ? kCaptionStatusOne : kCaptionStatus;
      break;
  }
}

// False while a detail view is up; cancel then leaves that view and not the page.
bool CCharaInfoPage::InputAllowed() const {
  switch (View()) {
    case kViewWeapon:
      return !weaponPanel.IsDetailShown();
    case kViewMount:
      return mountPanel.abilityCursor == 0;
    default:
      return true;
  }
}

u32 CCharaInfoPage::UpdateMain(f32 dt) {
  if (header.Step(dt) == CMenuDialog::kChanged) {
    // Copied before the two calls below, which both work from the tab.
    tab = header.index;
    SetLabel();
    EnterView();
  }
  // Set on each update because the panels open their detail views in their own Step further down;
  // the caption follows one update later.
  SetCaption();

  // The chara list is a child the window steps: another row selected shows
  // that slot.
  if (charaList->count > 0 && charaList->IsOpen()) {
    const u32 entry = SelectedEntry();
    if (entry != playerSlot) {
      ShowSlot(entry);
      // The new chara may lack a mount. With the weapon view locked the count then falls from 2 to
      // 1, and tab 1 drops back to the status view; a tab still below the count is kept.
      const u32 tabs = CountTabs();
      header.count = tabs;
      header.cycling = tabs > 1 ? 1 : 0;
      if (tab >= tabs) tab = 0;
      header.index = tab;
      SetLabel();
      // The input flags follow the view shown too (the fallback from the
      // mount view must not leave the mount panel taking button 0x2).
      EnterView();
      SetCaption();
    }
  }

  (void)mountPanel.Step(dt);
  (void)weaponPanel.Step(dt);
  (void)statusPanel.Step(dt);
  return 0;
}

void CCharaInfoPage::UpdateInput(f32) {
  const bool allowed = InputAllowed();
  // Stops the list from switching charas while a detail view is up.
  charaList->inputOn = allowed ? 1 : 0;
  const u32 pressed = UiGetPad(Pad()).pressed;
  if (!allowed) {
    if (!(pressed & menu::CancelButtonMask())) return;
    // The page leaves the detail view before the panel steps, so the panel
    // no longer sees it: the sound is played here, once.
    if (View() == kViewWeapon) {
      weaponPanel.SetDetail(0);
      weaponPanel.overlayFlag = 0;
    } else {
      mountPanel.SetAbilityCursor(0);
      mountPanel.boxShown = 0;
    }
    UiPlaySe(kSeCancel);
    return;
  }
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  // The other views leave 0x1 and 0x2 alone, as their panels have buttons of their own.
  if (View() != kViewStatus) return;
  // When both buttons are pressed in one step the moves chart wins, and if it is locked the skill
  // view is not tried.
  if (pressed & kPadButtonMovesChart) {
    if (g_ProgressData.IsMenuLocked(eMENU_LOCK_C, cil::kMovesChartLockBit)) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    // Set before the close, so the choice is in place when the root sees result 1.
    choice = kChoiceMovesChart;
    CloseWithResult(1);
  } else if (pressed & kPadButtonSkillView) {
    if (g_ProgressData.IsMenuLocked(eMENU_LOCK_B, cil::kSkillViewLockBit) || !hasSkills) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    choice = kChoiceSkillView;
    CloseWithResult(1);
  }
}

void CCharaInfoPage::DrawMain(u32 layer) {
  g_TextPrinter.ResetStyle();
  switch (View()) {
    case kViewWeapon:
      weaponPanel.Render(layer);
      break;
    case kViewMount:
      mountPanel.Render(layer);
      break;
    default:
      statusPanel.Render(layer);
      break;
  }
  DrawCommonBar51(kHeaderBar, kHeaderLayer, GetAlpha());
  header.SetColors(cil::kHeaderColour, cil::kHeaderOutline, cil::kHeaderEdge);
  header.labelSize = cil::kTitleHeight;
  header.Render(kHeaderLayer);
  g_TextPrinter.ResetStyle();
}
