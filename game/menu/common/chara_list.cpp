/*
 * Gathers the charas a page offers, sorts them into rows and draws those rows. AddCandidate fills
 * candidates and order side by side; Commit sorts order alone, copies the candidates into rows in
 * that sequence and registers each row's name with the base list. The set-up flags steer both the
 * filling (titled names, merged link groups) and the drawing, so a set-up has to come before the
 * first candidate. Text goes through the one global printer, which is reset around each piece so
 * that no style carries over.
 */
#include "game/menu/common/chara_list.h"

#include <algorithm>

#include "game/data/chara_rules.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/suspend_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kCharaBarSprite = 54, kCharaCostSprite = 191, kCharaPipSprite = 117, kCharaNewSprite = 154;
constexpr u32 kCharaUpArrow = 26, kCharaDownArrow = 23;
constexpr u32 kCharaPortraitBase = 16196;
constexpr u32 kNoPortraitField = 65535;
constexpr f32 kCharaBarWidth = 606;
constexpr f32 kCharaNameX = 72, kCharaNameY = 18, kCharaNameSize = 36;
constexpr f32 kCharaNameRoom = 8;  // times the size
constexpr f32 kCharaValueRight = 564, kCharaValueY = 18;
constexpr u32 kCharaEnabledColour = 51, kCharaDisabledColour = 6, kCharaShortColour = 3, kCharaPipColour = 75;
// Values 0 to 3 are drawn as pips; from 4 on the number is printed.
constexpr u32 kCharaPipLimit = 4;
// The value column's caption entries (list 6) by kind; kind 2 shows pips.
constexpr u32 kCharaCaptions[4] = {307, 121, 305, 306};
constexpr u32 kCharaPipKind = 2;
constexpr u32 kCharaPersonCount = CPersonIndexTable::kRecordCount;

// A chara's link group: its link when it has one, else the chara itself.
u32 GroupKey(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  // The link is followed one step only: with 2 linked to 1 and 1 linked to 0, chara 2 belongs to
  // group 1.
  return record && record->linkedChara < kCharaNone ? record->linkedChara : chara;
}

// A chara linked to itself does not count, so this is false for the chara that gives its group its
// key.
bool HasForeignLink(u32 chara) {
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  return record && record->linkedChara < kCharaNone && record->linkedChara != chara;
}

bool IsPersonRecord(i32 n) { return n >= 0 && static_cast<u32>(n) < kCharaPersonCount; }

// A name writer's result into the row's 256 bytes, cut on a character.
template <class Write>
void WriteRowName(char (&name)[SCharaListRow::kNameBytes], Write write) {
  // The writer gets twice the row's size and CopyText makes the cut. Starting with an empty string
  // leaves an empty name if the writer writes nothing.
  char full[2 * SCharaListRow::kNameBytes];
  full[0] = 0;
  write(full, static_cast<u32>(sizeof full));
  CTextPrinter::CopyText(name, sizeof name, full);
}

void PrintRight(i32 value, f32 right, f32 top, f32 size, u32 colour, u8 alpha, u32 layer) {
  // Enough for any i32: the longest, -2147483648, takes 11 characters and the terminator.
  char text[16];
  (void)FormatValues(text, sizeof text, "%d", &value, 1);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  p.alignment = 1;
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.Print(text, right, top, layer);
  p.ResetStyle();
}

// The printer's size lowered one step at a time (down to 1) while the text
// is `room` wide or wider, when it starts out wider than `room`.
void ShrinkBelow(const char* text, f32 size, f32 room) {
  // The chosen size stays in the printer, so the caller must print before it resets the style. For
  // a width that scales with the size, 300 wide at size 36 with room 288 becomes about 292 at 35
  // and 283 at 34, where it stops. Text exactly as wide as the room is left alone.
  CTextPrinter& p = g_TextPrinter;
  p.size = p.lineHeight = size;
  // The expansion does not depend on the size: made once for every measure.
  char expanded[kExpandedTextBytes];
  p.ExpandMarkup(expanded, text);
  f32 width = 0;
  p.MeasureWidth(expanded, &width, nullptr, 0);
  if (width <= room) return;
  while (width >= room && p.size > 1.0f) {
    p.size -= 1.0f;
    p.lineHeight = p.size;
    p.MeasureWidth(expanded, &width, nullptr, 0);
  }
}

SCharaListRow EmptyRow() {
  // Value-initialised, so the name is an empty string and both values are 0.
  SCharaListRow row{};
  row.chara = kCharaNone;
  row.personRecord = -1;
  return row;
}

}  // namespace

CMenuCharaList::CMenuCharaList() {
  std::fill(rows, rows + kMaxRows, EmptyRow());
  std::fill(candidates, candidates + kMaxCandidates, EmptyRow());
  std::fill(order, order + kMaxCandidates, kNoChara);
}

bool CMenuCharaList::Init(orgl::IMemoryAllocator* allocator) {
  for (SCharaListRow& row : rows) row.chara = kNoChara;
  return CMenuList::Init(allocator);
}

// ---- filling --------------------------------------------------------------------------------

void CMenuCharaList::Reset() {
  std::fill(rows, rows + kMaxRows, EmptyRow());
  std::fill(candidates, candidates + kMaxCandidates, EmptyRow());
  std::fill(order, order + kMaxCandidates, kNoChara);
  // visibleLimit is left as it is, so the number of visible rows survives a refill.
  candidateCount = 0;
  caption = nullptr;
  showCosts = showPortraits = showValues = valuesAsPips = 0;
  showNewBadges = showAnimatedBadges = personRows = 0;
  bankPortraits = titledNames = keepDuplicates = 1;
  CMenuListEx::ResetRows();
}

void CMenuCharaList::AttachBar() {
  // The qualified call runs CMenuObject's Open even if the scroll bar overrides it. The pointer
  // set next refers to a member of this list; Update, SetRowRange and Draw skip the bar while that
  // pointer is null.
  listBar.CMenuObject::Open();
  scrollBar = &listBar;
  candidateCount = 0;
}

void CMenuCharaList::SetupPortraits() {
  showPortraits = 1;
  // At 0, GetPortrait finds the picture through the chara's person instead of using the chara id
  // itself.
  bankPortraits = 0;
  titledNames = 0;
  keepDuplicates = 0;
  showValues = 0;
  showNewBadges = 0;
  AttachBar();
}

void CMenuCharaList::SetupBadges(u32 nameMode) {
  showPortraits = 1;
  titledNames = nameMode != 0;
  keepDuplicates = 1;
  showAnimatedBadges = 1;
  AttachBar();
}

// Sets the same flags as SetupBadges with a non-zero name mode.
void CMenuCharaList::SetupTitledBadges() {
  showPortraits = 1;
  titledNames = 1;
  keepDuplicates = 1;
  showAnimatedBadges = 1;
  AttachBar();
}

void CMenuCharaList::SetupValueColumn(u32 kind) {
  showPortraits = 1;
  titledNames = 0;
  keepDuplicates = 0;
  showValues = 1;
  showNewBadges = 1;
  valuesAsPips = kind == kCharaPipKind;
  // A kind past 3 has no entry in the table: the caption stays null and the values are printed as
  // plain numbers.
  caption = kind < 4 ? g_MenuTextBank.GetText(kCaptionList, kCharaCaptions[kind]) : nullptr;
  AttachBar();
}

void CMenuCharaList::SetupImagePortraits(u32 nameMode) {
  showPortraits = 1;
  bankPortraits = 1;
  titledNames = nameMode != 0;
  keepDuplicates = 1;
  AttachBar();
}

// Flags not named here keep their values, so Reset must come first: after SetupBadges without a
// Reset, this list would still show animated badges.
void CMenuCharaList::SetupPlain() {
  showPortraits = 1;
  titledNames = 0;
  keepDuplicates = 1;
  AttachBar();
}

void CMenuCharaList::SetupCosts() {
  showPortraits = 1;
  titledNames = 1;
  keepDuplicates = 1;
  showAnimatedBadges = 1;
  showCosts = 1;
  AttachBar();
}

void CMenuCharaList::SetupCharaPortraits() {
  showPortraits = 1;
  bankPortraits = 0;
  titledNames = 0;
  keepDuplicates = 1;
  AttachBar();
}

void CMenuCharaList::FillCharaRow(SCharaListRow& row, u32 chara, u32 valueA, u32 valueB, bool titled) const {
  row.chara = chara;
  row.personRecord = g_PersonIndexTable.FindByChara(chara);
  row.valueA = valueA;
  row.valueB = valueB;
  WriteRowName(row.name, [&](char* out, u32 size) {
    if (titled) {
      GetPersonNameWithTitle(chara, out, size, GetCurrentScenarioId(), 0);
    } else {
      GetPersonName(chara, out, size, true, 0);
    }
  });
}

bool CMenuCharaList::HasCandidate(u32 chara) const {
  for (u32 i = 0; i < candidateCount; ++i)
    if (candidates[i].chara == chara) return true;
  return false;
}

void CMenuCharaList::AddCandidate(u32 chara, u32 valueA, u32 valueB) {
  // This holds even when duplicates are kept, as that flag concerns link groups only. The first
  // offer's values stay; a second offer with other values changes nothing.
  if (HasCandidate(chara)) return;
  // The group search comes before the capacity check, so a full list can still let a chara take
  // over its group's row.
  if (!keepDuplicates && candidateCount > 0) {
    const u32 key = GroupKey(chara);
    for (u32 i = 0; i < candidateCount; ++i) {
      const u32 held = order[i];
      if (GroupKey(held) != key) continue;
      const u32 slot1 = g_SelectionState.pair[0], slot2 = g_SelectionState.pair[1];
      bool takes = true;
      // A chara in the player pair takes the row. One outside the pair that is linked to another
      // chara does not: with 1 linked to 0 and 0 holding the row, offering 1 changes nothing
      // unless 1 is in the pair.
      if (chara != slot1 && chara != slot2 && ((held == slot1 && held == slot2) || HasForeignLink(chara))) takes = false;
      if (takes) {
        // The chara decided shows its own name.
        FillCharaRow(candidates[i], chara, valueA, valueB, titledNames != 0);
        // Must change together with the candidate, because Commit looks the candidate up by this
        // id.
        order[i] = chara;
      }
      // Whether or not the row changed hands, the group already has one, so nothing is appended.
      return;
    }
  }
  // The arrays hold 69 candidates.
  if (candidateCount >= kMaxCandidates) return;
  FillCharaRow(candidates[candidateCount], chara, valueA, valueB, titledNames != 0);
  order[candidateCount] = chara;
  ++candidateCount;
}

void CMenuCharaList::SetRowRange(bool cursorToTop) {
  // With 25 rows and a limit of 10 the page is 10; with 4 rows it is 4. Commit sends the cursor to
  // the top, while the append methods keep it where it was.
  const u32 page = std::min(count, visibleLimit);
  SetRange(pad, count, page, cursorToTop ? 0 : cursor, 0, axis);
  if (cursorToTop) firstVisible = 0;
  if (scrollBar) scrollBar->SetRange(static_cast<i32>(count), static_cast<i32>(page), 1, CMenuScrollBar::kStyleSprites);
}

void CMenuCharaList::Commit() {
  // From here on order[i] and candidates[i] no longer describe the same chara. AddCandidate's
  // group search relies on that match, so the candidates must be emptied by Reset or a set-up
  // before new ones are merged.
  SortCharasByKey(order, candidateCount);
  // The rows are the entry table from row 0, whatever was appended before.
  count = 0;
  for (u32 i = 0; i < candidateCount; ++i) {
    // AddCandidate refuses a repeated chara, so the first match is the only one. The search is at
    // most 69 by 69 comparisons.
    for (u32 k = 0; k < candidateCount; ++k) {
      if (candidates[k].chara != order[i]) continue;
      rows[i] = candidates[k];
      break;
    }
    (void)AddItem(rows[i].name);
  }
  SetRowRange(true);
}

bool CMenuCharaList::AppendChara(u32 chara, u32 valueA, u32 valueB) {
  if (count >= kMaxRows) return false;
  SCharaListRow& row = rows[count];
  // Appended rows get the plain name whatever titledNames says.
  FillCharaRow(row, chara, valueA, valueB, false);
  (void)AddItem(row.name);
  SetRowRange(false);
  return true;
}

bool CMenuCharaList::AppendPerson(i32 personRecord) {
  if (count >= kMaxRows) return false;
  // The flag applies to the whole list until Reset: portraits then come from each row's person
  // record, and no row shows a cost, including rows added earlier as charas.
  personRows = 1;
  SCharaListRow& row = rows[count];
  // The chara stays at none, so GetCharaListSelection returns 70 for a person row; its identity is
  // in personRecord.
  row = EmptyRow();
  row.personRecord = personRecord;
  WriteRowName(row.name, [&](char* out, u32 size) {
    if (IsPersonRecord(personRecord)) {
      GetPersonDisplayName(g_PersonIndexTable.GetPersonId(static_cast<u32>(personRecord)), out, size, true, 0);
    } else {
      // No record to name it: the row's own chara (none) names it.
      GetPersonName(row.chara, out, size, true, 0);
    }
  });
  (void)AddItem(row.name);
  SetRowRange(false);
  return true;
}

void CMenuCharaList::SetRowValues(u32 row, u32 valueA, u32 valueB) {
  // Checked against the table's size, not against count. Commit overwrites the values of the rows
  // it fills, so this belongs after it.
  if (row >= kMaxRows) return;
  rows[row].valueA = valueA;
  rows[row].valueB = valueB;
}

// PlaceBadges and Update index the badge cells up to this limit without a check of their own, and
// Draw subtracts it from 10 in unsigned arithmetic, so it must not exceed 10.
void CMenuCharaList::SetVisibleRows(u32 n) { visibleLimit = std::min(n, kBadgeCells); }

// Uses the list's rect without the slide and the current limit, so both must be set first. Cell 2
// spans y + 156 to y + 204, in the 96 left of the rows. The cells belong to screen positions and
// do not scroll; DrawRow decides which of them appear.
void CMenuCharaList::PlaceBadges() {
  const f32 x = rect[0], y = rect[1];
  for (u32 i = 0; i < visibleLimit; ++i) {
    const f32 top = y + kRowHeight * static_cast<f32>(i);
    const f32 r[4] = {x - 96, top + 12, x, top + 60};
    badges[i].SetCell(r);
    badges[i].Show();
  }
}

// ---- stepping and drawing -------------------------------------------------------------------

u32 CMenuCharaList::Update(f32 dt) {
  if (scrollBar) scrollBar->Step(dt);
  if (showAnimatedBadges)
    for (u32 i = 0; i < visibleLimit; ++i) badges[i].Step(dt);
  return UpdateTransition(dt);
}

const SUiSpriteRecord* CMenuCharaList::GetPortrait(const SCharaListRow& row) const {
  // The picture id: the chara, or a person row's portrait field.
  u32 id = row.chara;
  if (personRows) {
    if (!IsPersonRecord(row.personRecord)) return nullptr;
    id = GetPersonPortraitField(g_PersonIndexTable.GetPersonId(static_cast<u32>(row.personRecord)));
    if (id == kNoPortraitField) return nullptr;
  } else if (row.chara >= kNoChara) {
    return nullptr;
  }
  // With bankPortraits set the chara id is itself the picture number: chara 5 asks for sprite
  // 16196 + 5 = 16201. A person row already has its number from the field read above.
  if (!bankPortraits && !personRows) {
    // Tested before the person lookup, since this chara's portrait comes from its own source.
    if (id == kCustomChara) return menu::CustomCharaPortrait();
    // The portrait of the chara's person.
    id = GetPersonAppearanceField(id, false);
    if (id == kNoPortraitField) return nullptr;
  }
  // Pictures load on demand once the bank's set exists.
  return g_ImageBank.Set(1).IsInitialized() ? g_ImageBank.GetSprite(kCharaPortraitBase + id) : nullptr;
}

void CMenuCharaList::DrawRow(const SCharaListRow& row, u32 n, u32 i, f32 x, f32 y, bool active, u8 alpha,
                             u32 layer) {
  // A row number at or past kMaxItems is drawn as disabled, without reading the flags.
  const bool enabled = n < kMaxItems && itemEnabled[n];
  const f32 bar[4] = {x, y, x + kCharaBarWidth, y + kRowHeight};
  DrawCommonBar54(bar, layer, alpha);
  if (active) {
    DrawCommonBar55(bar, layer, alpha);
    // The bar is drawn a second time with additive blending at a blinking alpha. Normal mode has
    // to be queued again before the name and sprites, or they would be blended additively too.
    QueueAdditiveRenderMode(layer);
    DrawCommonBar55(bar, layer, BlinkAlpha(255));
    QueueNormalRenderMode(layer);
  }

  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // The room is 8 x 36 = 288. This also sets the size used by the Print below.
  ShrinkBelow(row.name, kCharaNameSize, kCharaNameRoom * kCharaNameSize);
  p.SetColor(static_cast<i32>(enabled ? kCharaEnabledColour : kCharaDisabledColour));
  p.SetAlpha(alpha);
  p.Print(row.name, x + kCharaNameX, y + kCharaNameY, layer);
  p.ResetStyle();

  if (showPortraits) {
    if (const SUiSpriteRecord* portrait = GetPortrait(row)) {
      // The active row's portrait grows by 12 on every side, from 60 x 60 to 84 x 84, and so
      // reaches 6 past the row's top and bottom.
      const f32 r[4] = {active ? x - 12 : x, active ? y - 6 : y + 6, active ? x + 72 : x + 60,
                        active ? y + 78 : y + 66};
      g_Renderer2D.DrawSpriteInRect(*portrait, r, layer, 255, nullptr, true);
    }
  }

  // AddCandidate accepts ids of 70 and above; such rows show no cost.
  if (showCosts && enabled && !personRows && row.chara < kNoChara) {
    if (const SUiSpriteRecord* coin = GetCommonSprite(kCharaCostSprite)) {
      const f32 r[4] = {x + 432, y + 8, x + 492, y + 61};
      g_Renderer2D.DrawSpriteInRect(*coin, r, layer, alpha, nullptr, true);
    }
    PrintRight(static_cast<i32>(GetRecruitCost(row.chara)), x + kCharaValueRight, y + kCharaValueY, kCharaNameSize,
               IsCharaAffordable(row.chara) ? kCharaEnabledColour : kCharaShortColour, alpha, layer);
  }

  if (showValues) {
    if (caption) {
      p.ResetStyle();
      ShrinkBelow(caption, 30, 60);
      p.SetColor(static_cast<i32>(kCharaEnabledColour));
      p.SetAlpha(alpha);
      p.Print(caption, x + 396, y + 24, layer);
      p.ResetStyle();
    }
    // Three pips start at x + 468, 504 and 540 and end at x + 576, inside the frame that ends at x
    // + 582. A value of 0 leaves the frame empty.
    if (valuesAsPips && row.valueA < kCharaPipLimit) {
      const f32 frame[4] = {x + 462, y + 30, x + 582, y + 54};
      DrawCommonBar118(frame, layer, alpha);
      if (const SUiSpriteRecord* pip = GetCommonSprite(kCharaPipSprite)) {
        u8 colour[4];
        TableColourBytes(kCharaPipColour, alpha, colour);
        for (u32 k = 0; k < row.valueA; ++k) {
          const f32 left = x + 468 + 36 * static_cast<f32>(k);
          const f32 r[4] = {left, y + 34, left + 36, y + 50};
          g_Renderer2D.DrawSpriteInRect(*pip, r, layer, alpha, colour, true);
        }
      }
    } else {
      PrintRight(static_cast<i32>(row.valueA), x + kCharaValueRight, y + kCharaValueY, kCharaNameSize,
                 kCharaEnabledColour, alpha, layer);
    }
  }

  if (showNewBadges && row.valueB != 0) {
    if (const SUiSpriteRecord* badge = GetCommonSprite(kCharaNewSprite)) {
      const f32 r[4] = {x - 72, y, x, y + kRowHeight};
      g_Renderer2D.DrawSpriteInRect(*badge, r, layer, alpha, nullptr, true);
    }
  }
  // The cell is chosen by the shown position i, not by the row number n, because PlaceBadges laid
  // the cells out by position.
  if (showAnimatedBadges && row.valueB != 0 && i < kBadgeCells) badges[i].Render(layer);
}

void CMenuCharaList::Draw(u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  const f32 x = at[0], y = at[1];
  const u8 alpha = GetAlpha();
  const u32 active = GetActiveSelection(*this);
  // With 25 rows, the first visible at 20 and a limit of 10, 5 are shown. The comparison keeps the
  // unsigned subtraction from wrapping when firstVisible lies past the last row.
  const u32 shown = std::min(visibleLimit, count > firstVisible ? count - firstVisible : 0u);
  for (u32 i = 0; i < shown; ++i) {
    const u32 n = firstVisible + i;
    if (n >= kMaxRows) break;
    DrawRow(rows[n], n, i, x, y + kRowHeight * static_cast<f32>(i), n == active, alpha, layer);
  }

  // How much shorter the list is than ten rows. With 7 visible it is 3 x 72 = 216, so the down
  // arrow starts at y + 482 and the bar is 480 high.
  const f32 raise = kRowHeight * static_cast<f32>(kBadgeCells - visibleLimit);
  if (count > visibleLimit) {
    if (firstVisible != 0) {
      if (const SUiSpriteRecord* up = GetCommonSprite(kCharaUpArrow)) {
        const f32 r[4] = {x + 276, y - 12, x + 324, y + 24};
        g_Renderer2D.DrawSpriteInRect(*up, r, layer, alpha, nullptr, true);
      }
    }
    // With 25 rows and 10 visible, the down arrow disappears once firstVisible reaches 15.
    if (firstVisible + visibleLimit < count) {
      if (const SUiSpriteRecord* down = GetCommonSprite(kCharaDownArrow)) {
        const f32 r[4] = {x + 276, y + 698 - raise, x + 324, y + 734 - raise};
        g_Renderer2D.DrawSpriteInRect(*down, r, layer, alpha, nullptr, true);
      }
    }
  }
  if (scrollBar) {
    // Set again on each draw from the slid position, so the bar moves with the rows during a
    // transition.
    scrollBar->origin[0] = x + 600;
    scrollBar->origin[1] = y + 12;
    scrollBar->size[0] = 24;
    scrollBar->size[1] = 696 - raise;
    scrollBar->Render(layer);
  }
}

f32 CalcCharaListWidth(f32 textSize, bool columnA, bool columnB) {
  // Size 36 with one column gives 216 + 300 + 216 = 732.
  return textSize * 6 + 300 + (columnA ? 216.0f : 0.0f) + (columnB ? 216.0f : 0.0f);
}

CMenuCharaList* CreateCharaList(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMenuCharaList>(allocator);
}

i32 GetCharaListSelection(const CMenuCharaList& list) {
  // An empty list, or a selection past the filled rows, gives 70, so the caller must test for that
  // before using the result as a chara.
  const u32 n = GetActiveSelection(list);
  return static_cast<i32>(n < list.count && n < CMenuCharaList::kMaxRows ? list.rows[n].chara
                                                                         : CMenuCharaList::kNoChara);
}
