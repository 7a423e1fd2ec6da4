/*
 * Packs the usable mounts of the roster into a table of roster indices; cards, cursor and writes
 * name a mount by its position in that table. Setup has to run before each visit, as it finds the
 * chara of the slot, rebuilds the table and gives the cards their records. Each Update steps the
 * header, then the grid, whose cursor picks the record of the detail panel, then the cards and the
 * panel. UpdateInput writes a choice into the growth record, and the next Update reads the ridden
 * mount back for the cards. A cancel closes the parts and sets leaving, which Update turns into
 * the closing of the page.
 */
#include "game/menu/camp/mount_page.h"

#include "game/data/chara_rules.h"
#include "game/menu/camp/parts/unit_header.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace mp = mount_parts;
namespace uh = unit_header;

namespace {
// An add-on mount whose content is missing is not offered.
bool IsUsableMount(const S_SLOT_RECORD& record) {
  // Kinds from kSlotKindEmpty upward count as no mount, so this one comparison drops empty records
  // and out-of-range kinds alike.
  return record.kind < kSlotKindEmpty && !IsAbsentAddOnSlotKind(record.kind);
}
}  // namespace

CMountPage* CreateMountPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CMountPage>(allocator); }

bool CMountPage::OnInit(orgl::IMemoryAllocator* allocator) {
  grid = CMountGridCursor::Create(allocator);
  // A false return leaves the parts made so far in their members, and OnTerm is what destroys
  // them.
  if (!grid) return false;
  // A card for every record: a mount gained while the root lives gets one.
  for (CMountCard*& card : cards) {
    card = CMountCard::Create(allocator);
    if (!card) return false;
  }
  cardCount = CollectUsableMounts();
  firstRow = lastRow = -1;
  return true;
}

void CMountPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CMountCard*& card : cards) {
    CMenuObject::Destroy(allocator, card);
    card = nullptr;
  }
  CMenuObject::Destroy(allocator, grid);
  grid = nullptr;
  detail.Term(allocator);
}

void CMountPage::OnOpen() {
  captionMessage = kCaptionBrowse;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

// With records 0 and 2 usable, the table becomes 0, 2, then kNoMount to its end, and the count is
// 2. Filling the tail keeps indices of an earlier, longer list from staying behind.
u32 CMountPage::CollectUsableMounts() {
  u32 n = 0;
  for (u32 i = 0; i < kSlotRecordCount; ++i) {
    if (IsUsableMount(g_RosterData.m_slots[i])) m_rosterIndex[n++] = i;
  }
  for (u32 i = n; i < kSlotRecordCount; ++i) m_rosterIndex[i] = mp::kNoMount;
  return n;
}

const S_SLOT_RECORD* CMountPage::RecordAt(u32 n) const {
  const u32 index = RosterIndexAt(n);
  return index < kSlotRecordCount ? g_RosterData.GetSkillSlotRecord(index, false) : nullptr;
}

CCharaGrowth* CMountPage::Growth() const {
  return chara < kRosterCharaCount ? &g_RosterData.m_growth[chara] : nullptr;
}

// The player slot's record goes before the growth record, so a new choice shows on the cards once
// WriteMountIndex has synced that record.
u32 CMountPage::CurrentMountIndex() const {
  if (const CPlayerCharaRecord* record = menu::PlayerCharaRecord(slot)) return mp::MountIndexOf(record);
  const CCharaGrowth* growth = Growth();
  return growth ? growth->m_selectedSlot : mp::kNoMount;
}

void CMountPage::LayOutCards() {
  for (u32 i = 0; i < cardCount; ++i) {
    CMountCard& card = *cards[i];
    // Signed, because rows above the view come out negative. With firstRow 2, card 13 is in row 4
    // and column 1, so it goes to view row 2: x 288 + 168 = 456, y 324 + 288 = 612.
    const i32 r = static_cast<i32>(i / kCardColumns) - firstRow;
    if (r < 0 || r >= static_cast<i32>(kRowsInView)) {
      card.Unplace();
      continue;
    }
    card.x = kFirstCard[0] + kCardPitch[0] * static_cast<f32>(i % kCardColumns);
    card.y = kFirstCard[1] + kCardPitch[1] * static_cast<f32>(r);
  }
}

// Scrolls just as far as needed to keep the cursor's row in view. With rows 0-3 shown, a move from
// position 11 to 12 enters row 4 and the view becomes 1-4; going back up to row 1 leaves it there,
// and row 0 brings back 0-3. A move within a row changes nothing.
void CMountPage::FollowCursorRow(u32 from, u32 to) {
  const i32 a = static_cast<i32>(from / kCardColumns), b = static_cast<i32>(to / kCardColumns);
  if (b > a) {
    if (lastRow >= 0 && lastRow >= b) return;
    lastRow = b;
    firstRow = b >= 3 ? b - 3 : 0;
  } else if (b < a) {
    if (firstRow >= 0 && firstRow <= b) return;
    firstRow = b;
    lastRow = b + 3;
  } else {
    return;
  }
  LayOutCards();
}

void CMountPage::Setup(u32 padIndex, i32 playerSlot) {
  pad = padIndex;
  slot = ResolveUnitSlot(padIndex, playerSlot);
  SetupUnitHeader(header, uh::kOrigin, uh::kPortrait, static_cast<i32>(pad), slot, uh::kPageSwitchBlock);
  chara = UnitSlotChara(slot);
  // Counted before the grid and the cards are set up, since both depend on the count and the
  // roster may have changed since the last visit.
  cardCount = CollectUsableMounts();
  grid->Setup(cardCount, static_cast<i32>(pad), 0);
  if (firstRow != 0) {
    firstRow = 0;
    lastRow = static_cast<i32>(kRowsInView) - 1;
  }
  // Goes over all cards, not just the first cardCount: an earlier visit may have shown more
  // mounts, and those cards would keep their old records.
  for (u32 i = 0; i < kSlotRecordCount; ++i) {
    cards[i]->Unplace();
    cards[i]->record = nullptr;
  }
  LayOutCards();
  for (u32 i = 0; i < cardCount; ++i) cards[i]->SetRecord(RecordAt(i));
  g_BlinkPulse.Start();
  detail.SetupForChara(kPanel[0], kPanel[1], kBox[0], kBox[1], menu::PlayerCharaRecord(slot), 0, 0);
  detail.OpenForPad(pad);
  CloseAbilityView();
  leaving = 0;
  m_switched = 0;
}

// The page's abilityView and the panel's boxShown have to be cleared together, because Update
// copies the second into the first when the panel reports a change.
void CMountPage::CloseAbilityView() {
  abilityView = 0;
  detail.boxShown = 0;
  detail.abilityCursor = 0;
  detail.abilityBox.Close();
}

void CMountPage::RefreshForSlot() {
  for (CMountCard* card : cards) card->Unplace();
  firstRow = lastRow = -1;
  slot = header.index;
  chara = UnitSlotChara(slot);
  SetUnitHeaderChara(header, uh::kPortrait, chara, slot);
  grid->Setup(cardCount, static_cast<i32>(pad), 0);
  const CPlayerCharaRecord* record = menu::PlayerCharaRecord(slot);
  detail.SetChara(record);
  detail.SetRecord(RecordAt(0));
  detail.Open();
  firstRow = 0;
  lastRow = static_cast<i32>(kRowsInView) - 1;
  LayOutCards();
  // The cursor starts on the ridden mount, the grid scrolled to its row: in
  // from the last card, back one card at a time.
  const u32 mount = CurrentMountIndex();
  const CCharaGrowth* growth = Growth();
  const u32 kind = record ? record->mountKind : growth ? growth->GetSkillKind(false) : kSlotKindEmpty;
  // The test against kSlotRecordCount leaves out a chara without a mount (255), and the one on
  // cardCount keeps cardCount - 1 from wrapping.
  if (detail.IsOpening() && kind != kSlotKindEmpty && mount < kSlotRecordCount && cardCount > 0) {
    // With 14 cards and the mount at position 4, the jump to 13 shows rows 1-4 and the way back to
    // row 1 needs no scroll. A mount that is not in the table ends the walk at position 0.
    u32 at = cardCount - 1;
    FollowCursorRow(0, at);
    while (at > 0 && RosterIndexAt(at) != mount) {
      FollowCursorRow(at, at - 1);
      --at;
    }
    grid->MoveTo(at);
  }
  for (u32 i = 0; i < cardCount; ++i) {
    cards[i]->slideKind = kSlideLeft;
    cards[i]->timer = 0;
    cards[i]->Open();
  }
  CloseAbilityView();
}

// The growth record is written first, because both syncs take their data from it. A chara outside
// the roster has none, and nothing is written. kNoMount is 255 and still fits the byte.
void CMountPage::WriteMountIndex(u32 index) {
  CCharaGrowth* growth = Growth();
  if (!growth) return;
  growth->m_selectedSlot = static_cast<u8>(index);
  menu::SyncPlayerCharaRecord(slot, chara);
  SyncLinkedCharaGrowth(*growth);
}

void CMountPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(pad).pressed;
  if (pressed & menu::DecideButtonMask()) {
    // While the ability view is open, deciding just closes it and must not change the mount.
    if (abilityView) {
      UiPlaySe(kSeCancel);
      CloseAbilityView();
      return;
    }
    // No usable mount: nothing to equip (position 0 would name an empty record).
    if (cardCount == 0) {
      UiPlaySe(kSeRefuse);
      return;
    }
    UiPlaySe(kSeDecide);
    WriteMountIndex(RosterIndexAt(grid->cursor));
  } else if (pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSeCancel);
    if (abilityView) {
      CloseAbilityView();
      if (g_pCaptionBar) g_pCaptionBar->SetMessage(kCaptionSwitched);
      return;
    }
    header.Close();
    grid->Close();
    for (CMountCard* card : cards) card->Close();
    // The page itself stays open for now: Update closes it once the header reports that it is
    // closing. The 2 is also the value Update returns at the end.
    leaving = 2;
  } else if ((pressed & kPadButtonRemove) && !abilityView) {
    const CCharaGrowth* growth = Growth();
    // This condition decides about the sound alone; the mount index is written either way.
    if (growth && growth->GetSkillKind(false) != kSlotKindEmpty && growth->m_selectedSlot < kSlotRecordCount) {
      UiPlaySe(kSeCancel);
    }
    WriteMountIndex(mp::kNoMount);
  }
}

u32 CMountPage::Update(f32 dt) {
  u32 out = 0;
  if (state == kOpen && g_pPopupPanel && g_pPopupPanel->IsHidden()) {
    g_pPopupPanel->Show(param, static_cast<i32>(kTutorialPopup), CPopupPanel::kNormal, 1, 1, 1);
  }
  const u32 switched = header.Step(dt);
  if (switched == CMenuDialog::kChanged) {
    CloseAbilityView();
    if (g_pCaptionBar) g_pCaptionBar->SetMessage(kCaptionSwitched);
  }
  SetUnitHeaderPortrait(header, uh::kPortrait, chara, slot);
  // The grid is not stepped while the abilities are shown, so its cursor and the panel's record
  // stay as they are. The old position is kept because FollowCursorRow needs both ends of the
  // move.
  if (!abilityView) {
    const u32 before = grid->cursor;
    const u32 moved = grid->Step(dt);
    cursorRecord = RosterIndexAt(grid->cursor);
    detail.SetRecord(RecordAt(grid->cursor));
    if (moved == mp::kChanged) {
      FollowCursorRow(before, grid->cursor);
      out = mp::kChanged;
    }
  }
  // Read anew in each frame, so a mount taken or given up in UpdateInput reaches the cards without
  // a message.
  const u32 mount = CurrentMountIndex();
  for (CMountCard* card : cards) {
    card->currentMount = mount;
    (void)card->Step(dt);
  }
  if (detail.Step(dt) == mp::kChanged) abilityView = detail.boxShown;
  captionMessage = abilityView ? kCaptionAbilities : kCaptionBrowse;

  if (state == kOpening) {
    if (IsAnimDone()) Show();
  } else if (state == kOpen) {
    // A slot switch is applied just while the page is open, as RefreshForSlot opens the panel and
    // the cards again.
    if (switched == CMenuDialog::kChanged) {
      RefreshForSlot();
      if (g_pCaptionBar) g_pCaptionBar->SetMessage(kCaptionSwitched);
      out = mp::kChanged;
    }
    if (leaving == 2 && header.IsClosing()) {
      if (g_pMenuBanner) g_pMenuBanner->Close();
      if (g_pCaptionBar) g_pCaptionBar->Close();
      CloseWithResult(2);
      detail.Close();
    }
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
    return leaving;
  }
  return out;
}

void CMountPage::DrawMain(u32 layer) {
  g_TextPrinter.ResetStyle();
  g_TextPrinter.SetAlpha(GetAlpha());
  header.labelSize = CMenuDialog::kLabelSize;
  header.Render(layer);
  grid->Render(layer);
  detail.Render(layer);
  for (u32 i = 0; i < cardCount; ++i) {
    CMountCard& card = *cards[i];
    // The mark is set just around the card's own Render, so no card keeps it after the cursor has
    // moved on.
    card.highlighted = i == grid->cursor;
    card.Render(layer);
    card.highlighted = 0;
  }
}
