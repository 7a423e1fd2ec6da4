/*
 * Turns the reward states of a war's slots into cards and moves those states on as the player sees
 * them. Filling the list page in notice mode turns state 1 into 2, and leaving either page turns 2
 * into 3. A page must be initialised, then given its stage, then opened, since opening lays out
 * the cards from the stage stored by then. Cards look up their texts while drawing, so they hold
 * only an item id and a state. The map page also steps, draws and closes a map part that belongs
 * to its owner.
 */
#include "game/menu/result/stage_reward_pages.h"

#include <algorithm>
#include <cassert>

#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/menu/result/result_pages.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Words of an item's 16-byte entry after the wars.
constexpr u32 kRewardDescWord = 1, kRewardHintWord = 4, kRewardNotice1Word = 5, kRewardNotice2Word = 6;
// Hint word of an item that has no hint; the card's body is then empty.
constexpr u16 kNoHint = 65535;
constexpr u32 kCardTextList = 6, kCardPlaceholder = 1, kCardHadLabel = 358, kCardNotHadLabel = 359;
constexpr u32 kCardDescList = 11, kCardHintList = 12, kNoticeList = 5, kNoticeFirst = 48, kNoticeSecond = 49;
// Highest values at which the two notice words count as set; both bounds are inclusive.
constexpr u32 kNoticeFirstBound = 169, kNoticeSecondBound = 127;
constexpr u32 kCardNameColour = 68, kCardTextColour = 1;
constexpr u32 kCardStampSprite = 43;
// The last value is a placeholder for drawing: the card puts its own alpha there so the plate
// fades with it.
constexpr u8 kPlateColour[4] = {64, 24, 12, 255};

// Cards are 720 x 240, so the columns are 36 pixels apart (222 + 720 = 942, next at 978) and the
// rows 48 (306 + 240 = 546, next at 594).
constexpr f32 kListCardPositions[4][2] = {{222, 306}, {978, 306}, {222, 594}, {978, 594}};
constexpr f32 kListCardW = 720, kListCardH = 240;
// One column with 6 pixels between cards: 228 + 168 = 396, next at 402.
constexpr f32 kMapCardPositions[4][2] = {{186, 228}, {186, 402}, {186, 576}, {186, 750}};
constexpr f32 kMapCardW = 720, kMapCardH = 168;
constexpr u32 kMapPageCaption = 47;

// Text in colour `colour`, its size lowered by 1 from `size` while `fits`
// says no (and the size stays positive).
template <class Fits>
void PrintShrunk(const char* text, f32 x, f32 y, f32 size, u32 colour, i32 align, i32 wrap, f32 lineHeight,
                 Fits&& fits, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  // The printer is shared by everything that prints, so the style is reset before use and again
  // after printing.
  p.ResetStyle();
  p.size = size;
  p.lineHeight = lineHeight > 0 ? lineHeight : size;
  // Set before the shrink loop, because a fit test that counts lines depends on the wrap width.
  p.wrapWidth = wrap;
  while (p.size > 1.0f && !fits(p)) p.size -= 1.0f;
  // Without a line height of its own the text gets the size finally found; during the loop the
  // line height kept its starting value.
  if (lineHeight <= 0) p.lineHeight = p.size;
  p.alignment = align;
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
  p.ResetStyle();
}

f32 TextWidth(const CTextPrinter& p, const char* text) {
  f32 w = 0;
  p.MeasureWidth(text, &w, nullptr, 1);
  return w;
}

// Measures at the printer's current size and wrap width, so the answer changes with each step of
// the shrink.
u32 TextLines(const CTextPrinter& p, const char* text) {
  u32 lines = 0;
  p.Measure(text, nullptr, nullptr, &lines, 1);
  return lines;
}

// Takes a corner and a size and turns them into edges; draws nothing when the sprite is not found.
void CardSprite(u32 n, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha) {
  if (const SUiSpriteRecord* sprite = GetCommonSprite(n)) {
    const f32 r[4] = {x, y, x + w, y + h};
    g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
  }
}

}  // namespace

// ---- card ------------------------------------------------------------------------------------------

bool CRewardListCard::Init(orgl::IMemoryAllocator* allocator) {
  // The card owns its badge. It is not registered as a child, so the card itself steps it in
  // Update, renders it in Draw and destroys it in Term.
  badge = CMenuObject::Create<CSpriteCell>(allocator);
  return badge != nullptr;
}

void CRewardListCard::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, badge);
  badge = nullptr;
}

u32 CRewardListCard::Update(f32 dt) {
  CMenuPart::Update(dt);
  if (badge) badge->Step(dt);
  return 0;
}

const char* CRewardListCard::NameText() const {
  if (itemId >= kNoItem) return "";
  return cardState == kNotHad ? g_MenuTextBank.GetText(kCardTextList, kCardPlaceholder) : GetJoinRecordName(itemId);
}

const char* CRewardListCard::BodyText() const {
  if (itemId >= kNoItem) return "";
  // Every state but kNotHad shows the description, so a reward earned in this battle reads like
  // one had before.
  if (cardState != kNotHad) return g_MenuTextBank.GetText(kCardDescList, GetRewardWord(itemId, kRewardDescWord));
  const u16 hint = GetRewardWord(itemId, kRewardHintWord);
  return hint == kNoHint ? "" : g_MenuTextBank.GetText(kCardHintList, hint);
}

void CRewardListCard::Draw(u32 layer) {
  if (itemId >= kNoItem) return;
  f32 at[4];
  GetRect(at);
  // The slide moves the corner first; everything below is placed from L and T, so the whole card
  // travels as one.
  ApplySlide(at);
  const f32 L = at[0], T = at[1];
  const u8 alpha = GetAlpha();
  const bool list = style == kListStyle;
  const f32 frame[4] = {L, T, L + 720, T + (list ? 240.0f : 168.0f)};
  DrawCommonFrame63(frame, layer, alpha);
  const u8 plateColour[4] = {kPlateColour[0], kPlateColour[1], kPlateColour[2], alpha};
  const f32 plate[4] = {L + 24, T + 24, L + 696, T + (list ? 84.0f : 72.0f)};
  DrawCommonFrame56(plate, layer, plateColour);

  const char* name = NameText();
  const char* body = BodyText();
  // Allows at most three lines. In the list style these end at T + 132 + 3 x 30 = T + 222, inside
  // the 240-pixel card; in the map style at T + 74 + 3 x 28 = T + 158, inside 168.
  const auto fourLinesLess = [&](const CTextPrinter& p) { return TextLines(p, body) < 4; };
  if (list) {
    // L + 360 is the middle of the 720-pixel card, and the limit of 504 is twice the 252 in the
    // offset.
    PrintShrunk(name, L + 108 + 252, T + 36, 36, kCardNameColour, 2, kNoWrap,
                0, [&](const CTextPrinter& p) { return TextWidth(p, name) <= 504; }, layer, alpha);
    const char* label = g_MenuTextBank.GetText(kCardTextList, cardState == kNotHad ? kCardNotHadLabel : kCardHadLabel);
    PrintShrunk(label, L + 60, T + 90, 30, kCardTextColour, 0, kNoWrap, 0, [](const CTextPrinter&) { return true; },
                layer, alpha);
    PrintShrunk(body, L + 60, T + 132, 24, kCardTextColour, 0, 600, 30, fourLinesLess, layer, alpha);
    if (isNew && badge) {
      const f32 b[4] = {L + 12, T + 30, L + 108, T + 78};
      badge->SetCell(b);
      badge->Render(layer);
    }
    const f32 bar[4] = {L + 42, T + 120, L + 678, T + 132};
    DrawCommonBar60(bar, layer, alpha);
    // The list style ends here; what follows draws the map style only.
    return;
  }
  // This limit moves with the size: 600 pixels at size 30, 580 at 29.
  PrintShrunk(name, L + 60, T + 33, 30, kCardNameColour, 0, kNoWrap, 0,
              [&](const CTextPrinter& p) { return TextWidth(p, name) <= 20.0f * p.size; }, layer, alpha);
  PrintShrunk(body, L + 60, T + 74, 24, kCardTextColour, 0, 600, 28, fourLinesLess, layer, alpha);
  if (cardState == kHadThisBattle) CardSprite(kCardStampSprite, L + 654, T - 12, 108, 108, layer, alpha);
  if (isNew && badge) {
    const f32 b[4] = {L + 654, T - 12, L + 750, T + 36};
    badge->SetCell(b);
    badge->Render(layer);
  }
}

// Slots and cards are counted apart: with items in slots 0 and 2 only, they take cards 0 and 1.
// The battle flags follow the slot, not the card, and may be null. All four cards must exist.
u32 LayOutRewardCards(CRewardListCard* const cards[4], const f32 (*positions)[2], f32 w, f32 h, i32 stage,
                      const u8 battleFlags[4]) {
  u32 used = 0;
  for (u32 k = 0; k < kWarRewardSlots; ++k) {
    const u16 id = GetWarRewardId(stage, k);
    if (id >= CRewardListCard::kNoItem) continue;
    CRewardListCard* card = cards[used];
    assert(card);
    card->rect[0] = positions[used][0];
    card->rect[1] = positions[used][1];
    card->rect[2] = w;
    card->rect[3] = h;
    card->itemId = id;
    const u8 s = GetWarRewardState(stage, k);
    // State 0 is not had. Any other state gives 1, or 2 when the slot's battle flag is set, which
    // are kHad and kHadThisBattle.
    card->cardState = s == 0 ? CRewardListCard::kNotHad : 1u + (battleFlags && battleFlags[k] ? 1u : 0u);
    // States 1 and 2 both count as new, so a reward announced a moment ago still wears its badge;
    // state 3 does not.
    card->isNew = (s == 1 || s == 2) ? 1 : 0;
    if (card->isNew && card->badge) card->badge->Open();
    // Restarts the card's opening from its first frame, also when the page is opened again.
    card->state = CMenuObject::kOpening;
    card->timer = 0.0f;
    ++used;
  }
  for (u32 n = used; n < 4; ++n) {
    // Without an item the card draws nothing, so nothing of an earlier stage stays on screen.
    cards[n]->itemId = CRewardListCard::kNoItem;
    cards[n]->isNew = 0;
  }
  return used;
}

// State 1 is left alone, so a reward not yet announced can still get its notice on a later visit.
void MarkStageRewardsSeen(i32 stage) {
  for (u32 k = 0; k < kWarRewardSlots; ++k)
    if (GetWarRewardState(stage, k) == 2) SetWarRewardState(stage, k, 3);
}

// ---- list page -------------------------------------------------------------------------------------

bool CStageRewardListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  // Taken by reference, so the new card lands in the member array, from which OnTerm later
  // destroys it.
  for (CRewardListCard*& card : cards) {
    card = CreateMenuObject<CRewardListCard>(allocator);
    if (!card) return false;
  }
  warTitle = static_cast<CWarTitlePart*>(CreateWarTitlePart(allocator));
  if (!warTitle) return false;
  if (!AllocChildren(allocator, 6)) return false;
  for (u32 n = 0; n < 4; ++n) SetChild(n + 1, cards[n], kDefaultChildLayer, false, false, false, false);
  SetChild(5, warTitle, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CStageRewardListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CRewardListCard*& card : cards) {
    CMenuObject::Destroy(allocator, card);
    card = nullptr;
  }
  CMenuObject::Destroy(allocator, warTitle);
  warTitle = nullptr;
}

// States 1, 3, 1, 0 become 2, 3, 2, 0 and queue the items of slots 0 and 2. A second call finds no
// state 1 and empties the queue, so call it once for each opening. Modes other than notice leave
// the states untouched.
void CStageRewardListPage::SetStageRewardList(u32 newMode, u32 newValue, i32 stage) {
  mode = newMode;
  value = newValue;
  stageIndex = stage;
  if (mode != kNoticeMode) return;
  noticeIndex = 0;
  noticeCount = 0;
  for (u32 k = 0; k < kWarRewardSlots; ++k) {
    if (GetWarRewardState(stage, k) != 1) continue;
    SetWarRewardState(stage, k, 2);
    notices[noticeCount++] = GetWarRewardId(stage, k);
  }
}

void CStageRewardListPage::OnOpen() {
  // Runs after the states have moved to 2 and reads battleRewardFlags, so the owner must have
  // filled those flags before opening.
  LayOutRewardCards(cards, kListCardPositions, kListCardW, kListCardH, stageIndex, battleRewardFlags);
  if (warTitle) {
    const f32 r[4] = {402, 234, 534, 72};
    for (u32 i = 0; i < 4; ++i) warTitle->rect[i] = r[i];
    warTitle->warIndex = stageIndex;
  }
  // Any mode other than notice and browse takes caption 47.
  captionMessage = mode == kNoticeMode ? 17u : mode == kBrowseMode ? 5u : 47u;
  iconGroup = mode == kBrowseMode ? -1 : 0;
  iconIndex = -1;
}

void CStageRewardListPage::ComposeNotice(u32 id) {
  message[0] = '\0';
  // The id is checked before the record is read; an id past the records gives an empty name.
  const char* name = id < kRewardRecordCount ? GetJoinRecordName(id) : "";
  // The arguments hold the address of the local name, so they may be used only within this call.
  const S_FORMAT_ARGS args{nullptr, 0, &name, 1};
  // Neither notice value in bounds: the empty text, never an old one.
  if (GetRewardWord(id, kRewardNotice1Word) <= kNoticeFirstBound)
    FormatText(message, sizeof message, g_MenuTextBank.GetText(kNoticeList, kNoticeFirst), args);
  else if (GetRewardWord(id, kRewardNotice2Word) <= kNoticeSecondBound)
    FormatText(message, sizeof message, g_MenuTextBank.GetText(kNoticeList, kNoticeSecond), args);
}

// The queue moves on only when the box closes, which lets UpdateInput show the next notice. Must
// be called with the page that showed the box.
void CStageRewardListPage::OnNoticeClosed(CMenuWindow* window) {
  static_cast<CStageRewardListPage*>(window)->noticeIndex++;
}

// Every way out of the list page goes through here, so the announced rewards are always marked as
// seen.
void CStageRewardListPage::Leave(u32 result, u32 sound) {
  MarkStageRewardsSeen(stageIndex);
  CloseWithResult(result);
  UiPlaySe(sound);
}

// With two notices queued, the first is shown, its closing raises the index to 1, the second
// follows, and only at index 2 does decide leave the page.
void CStageRewardListPage::UpdateInput(f32) {
  // While the box is busy no button is read and no notice is started, so the same notice is not
  // shown again every frame.
  if (IsBoxBusy()) return;
  const u32 pressed = UiGetPad(0).pressed;
  if (mode == kNoticeMode) {
    if (noticeIndex < noticeCount) {
      ComposeNotice(notices[noticeIndex]);
      ShowMessage(message, &CStageRewardListPage::OnNoticeClosed, kSeOpen);
      return;
    }
    if (pressed & menu::DecideButtonMask()) Leave(kResultDone, kSeDecide);
    return;
  }
  if (mode == kBrowseMode) {
    // Besides cancel, bit 0 of the pressed buttons also leaves here, with the decide sound.
    if (pressed & (menu::CancelButtonMask() | 1u)) Leave(kResultLeave, kSeDecide);
    return;
  }
  if (pressed & menu::CancelButtonMask()) Leave(kResultLeave, kSeCancel);
}

CStageRewardListPage* CreateStageRewardListPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageRewardListPage>(allocator);
}

// ---- map page --------------------------------------------------------------------------------------

bool CPinListPart::AddPin(u32 id) {
  if (count >= kCapacity) return false;
  ids[count++] = id;
  return true;
}

void CPinListPart::SortAndFinish() {
  const CRewardMapPart* on = map;
  // Larger depths come first. Without a map the comparison is false for every pair, so the stable
  // sort keeps the order in which the pins were added.
  std::stable_sort(ids, ids + count, [on](u32 a, u32 b) { return on && on->PinDepth(a) > on->PinDepth(b); });
  finished = 1;
}

bool CStageRewardMapPage::OnInit(orgl::IMemoryAllocator* allocator) {
  for (CRewardListCard*& card : cards) {
    card = CreateMenuObject<CRewardListCard>(allocator, u32{CRewardListCard::kMapStyle});
    if (!card) return false;
  }
  pinList = CreateMenuObject<CPinListPart>(allocator);
  if (!pinList) return false;
  if (!AllocChildren(allocator, 6)) return false;
  for (u32 n = 0; n < 4; ++n) SetChild(n + 1, cards[n], kDefaultChildLayer, false, false, false, false);
  SetChild(5, pinList, kDefaultChildLayer, false, false, false, false);
  return true;
}

// The map part is not destroyed here: it belongs to the page's owner.
void CStageRewardMapPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CRewardListCard*& card : cards) {
    CMenuObject::Destroy(allocator, card);
    card = nullptr;
  }
  CMenuObject::Destroy(allocator, pinList);
  pinList = nullptr;
}

// Needs OnInit to have run, as the pin list is used without a check.
void CStageRewardMapPage::SetStageRewardMap(u32 newValue, i32 stage, CRewardMapPart* newMap) {
  value = newValue;
  stageIndex = stage;
  mapPart = newMap;
  pinList->map = newMap;
  pinList->Reset();
  u32 pins[CPinListPart::kCapacity];
  const u32 n = menu::HudMapPins(pins);
  for (u32 k = 0; k < n && k < CPinListPart::kCapacity; ++k) (void)pinList->AddPin(pins[k]);
  for (u32 k = 0; k < 4; ++k) pinList->rect[k] = kPinListRect[k];
  // The pins can be sorted now only if there is no map or it has already come in; otherwise
  // UpdateMain sorts them later.
  if (!mapPart || mapPart->IsAnimDone()) pinList->SortAndFinish();
}

void CStageRewardMapPage::OnOpen() {
  // No battle flags are passed, so every reward that is had comes out as kHad.
  LayOutRewardCards(cards, kMapCardPositions, kMapCardW, kMapCardH, stageIndex, nullptr);
  captionMessage = kMapPageCaption;
  iconGroup = 0;
  iconIndex = -1;
  if (!mapPart) return;
  // Slide, timer and mode are set before Open, so the map starts its entrance afresh in the right
  // mode.
  mapPart->slideKind = 0;
  mapPart->timer = 0.0f;
  mapPart->mapMode = kMapMode;
  mapPart->Open();
}

u32 CStageRewardMapPage::UpdateMain(f32 dt) {
  // The map is not among the page's children, so it is stepped here and rendered in DrawMain.
  if (mapPart) mapPart->Step(dt);
  // The pins sort by where the map shows them, once it has come in.
  if (!pinList->finished && (!mapPart || mapPart->IsAnimDone())) pinList->SortAndFinish();
  return stepResult;
}

void CStageRewardMapPage::DrawMain(u32 layer) {
  if (mapPart) mapPart->Render(layer);
}

void CStageRewardMapPage::UpdateInput(f32) {
  if (!(UiGetPad(0).pressed & menu::CancelButtonMask())) return;
  // The map has to be closed by hand along with the page. Result 2 is the value the list page
  // calls kResultLeave.
  if (mapPart) mapPart->Close();
  MarkStageRewardsSeen(stageIndex);
  CloseWithResult(2);
  UiPlaySe(kSeCancel);
}

CStageRewardMapPage* CreateStageRewardMapPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageRewardMapPage>(allocator);
}
