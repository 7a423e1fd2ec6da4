/*
 * Runs the recruit screen: a top page, a page that spends points on new charas, and a page that
 * exchanges points for another amount. The root switches by page result, where 1 from the top page
 * opens the chosen entry and 2 goes back or, on the top page, closes the screen. Pages rebuild
 * their contents in OnOpen from the roster and progress data, so a change made on one page shows
 * when the next opens. Purchases go through a prompt whose callback checks the conditions again
 * before anything is spent.
 */
#include "game/menu/growth/recruit_screen.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/maths.h"
#include "game/data/chara_rules.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/world_sites.h"
#include "game/menu/common/chara_list.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/point_counter_part.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/number_label.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "game/ui/draw2d/image_bank.h"

namespace recruit_local {

constexpr u32 kLayer = 7;
constexpr u32 kLabelList = 7, kPromptList = 5, kPanelList = 6;
constexpr u32 kNoChara = CMenuCharaList::kNoChara;
constexpr f32 kNoRect[4] = {0, 0, 0, 0};
// Picture and label text of one top-page entry; kEntries is indexed by entry id.
struct SEntry {
  u32 image;
  u32 label;
};
constexpr SEntry kEntries[CRecruitTopPage::kEntryCount] = {{77, 117}, {78, 118}, {79, 119}};

// Indexed by page number, the order in which the root's constructor reads it.
constexpr MenuPageFactory kOwnFactories[CRecruitLayout::kPageCount] = {&CreateRecruitTopPage, &CreateRecruitPage,
                                                                       &CreatePointExchangePage};

// The range check comes first, so an empty selection (kNoChara) counts as not joined and does not
// read past the growth table.
bool IsJoined(u32 c) { return c < kRosterCharaCount && (g_RosterData.m_growth[c].m_flags462 & eGROWTH_JOINED) != 0; }
bool IsNew(u32 c) { return c < kRosterCharaCount && (g_RosterData.m_growth[c].m_flags462 & eGROWTH_MET_CLEARS) != 0; }
void ClearNew(u32 c) {
  // The complement is computed as an int, hence the cast back to the byte; the other flags stay as
  // they are.
  if (c < kRosterCharaCount) g_RosterData.m_growth[c].m_flags462 &= static_cast<u8>(~eGROWTH_MET_CLEARS);
}
// Charas that carry the flag but are not on offer are passed over, as the list would not show them
// and the badge would lead nowhere.
bool HasNewChara() {
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    if (IsCharaOffered(c) && IsNew(c)) return true;
  return false;
}

void PlaceCounter(CPointCounterPart* counter) {
  for (u32 i = 0; i < 4; ++i) counter->rect[i] = CRecruitTopPage::kCounterRect[i];
}

}  // namespace recruit_local
namespace rcl = recruit_local;

void PlayRecruitVoice() { PlayCharaVoiceLine(CRecruitPage::kVoiceSlot, 2 + RandomBelow(3)); }

// ---- the top page -------------------------------------------------------------------------------

CMenuWindow* CreateRecruitTopPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CRecruitTopPage>(allocator);
}

bool CRecruitTopPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CImagePairPanel::Create(allocator);
  counter = CreatePointsPanel(allocator);
  if (!panel || !counter || !AllocChildren(allocator, 2)) return false;
  SetChild(0, panel, rcl::kLayer, true, false, false, false);
  SetChild(1, counter, rcl::kLayer, false, false, false, false);
  rcl::PlaceCounter(counter);
  return true;
}

void CRecruitTopPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, counter);
  panel = nullptr;
  counter = nullptr;
}

// Used for the look of an entry and again when it is decided on. The exchange needs its lock value
// unset and at least one point that can be exchanged now.
bool CRecruitTopPage::IsEntryAvailable(u32 entryId) const {
  switch (entryId) {
    case kEntryRecruit:
    case kEntryLeave:
      return true;
    case kEntryExchange:
      return !g_ProgressData.IsMenuLockValueSet(kLockByte, kExchangeLocked) && GetExchangeMax() >= 1;
    default:
      return false;
  }
}

void CRecruitTopPage::Rebuild(u32 entryId) {
  panel->Reset();
  u32 selected = 0;
  for (u32 id = 0; id < kEntryCount; ++id) {
    const u32 row = panel->count;
    // Stops before an entry would go past the panel's capacity.
    if (row >= CImagePairPanel::kMaxEntries) break;
    // The cursor takes a position and not an id; an id that is not found leaves it on the first
    // entry.
    if (id == entryId) selected = row;
    panel->SetEntry(static_cast<i32>(id), rcl::kEntries[id].image,
                    g_MenuTextBank.GetText(rcl::kLabelList, rcl::kEntries[id].label), 0, rcl::kNoRect);
    if (id == kEntryRecruit) panel->SetSlotValue(row, rcl::HasNewChara() ? 1 : 0);
    const u32 available = IsEntryAvailable(id) ? 1 : 0;
    // Both players' permissions get the same value, so the entry looks and behaves alike for
    // either pad.
    panel->entries[row].allowed[0] = panel->entries[row].allowed[1] = available;
  }
  panel->inputOn = 1;
  panel->Select(static_cast<i32>(selected), -1);
}

void CRecruitTopPage::OnOpen() {
  // The root has set preselect in OnEnterPage by now. Rebuilding here also refreshes the badge and
  // the exchange entry after points were spent on another page.
  Rebuild(preselect);
  counter->ResetPointCounter();
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

u32 CRecruitTopPage::UpdateMain(f32) {
  if (state == kOpen && g_pPopupPanel) {
    if (IsPopupPanelHidden()) g_pPopupPanel->Show(param, kPopupFirst, 1, 1, 1, 1);
    // The second check lets this pop-up follow in the same step when the first was already seen,
    // and holds it back while the first is up. It also waits until the exchange is unlocked.
    if (IsPopupPanelHidden() && !g_ProgressData.IsMenuLockValueSet(kLockByte, kExchangeLocked))
      g_pPopupPanel->Show(param, kPopupExchange, 1, 1, 1, 1);
  }
  // The greeting plays once for the life of this page object, since greeted is not cleared on
  // reopening. Without points it waits, and plays on a later step once there are some.
  if (state == kOpen && !greeted && g_RosterData.m_points > 0) {
    greeted = 1;
    PlayCharaVoiceLine(CRecruitPage::kVoiceSlot, 1);
  }
  panel->inputOn = IsPopupPanelHidden() ? 1 : 0;
  return 0;
}

void CRecruitTopPage::UpdateInput(f32) {
  if (!IsPopupPanelHidden()) return;
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask())) return;
  const i32 id = GetPanelSelectionId(panel);
  // The sign is tested before the cast; a selection of -1 would otherwise become a huge id.
  if (id < 0 || !IsEntryAvailable(static_cast<u32>(id))) {
    UiPlaySe(kSeRefuse);
    return;
  }
  if (static_cast<u32>(id) == kEntryLeave) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  } else {
    UiPlaySe(kSeDecide);
    CloseWithResult(1);
  }
}

// ---- the chara picture --------------------------------------------------------------------------

void CRecruitCharaPart::SetChara(u32 c) {
  // Setting the same chara again is ignored, so the opening fade does not restart. A new one goes
  // back to hidden first, so that Open plays the fade from its start.
  if (c == chara) return;
  chara = c;
  state = kHidden;
  Open();
}

void CRecruitCharaPart::Draw(u32 layer) {
  if (chara >= kRosterCharaCount) return;
  const u8 alpha = GetAlpha();
  // The picture goes one layer below the name, so on layer 7 it is drawn on 6. Layer 0 stays 0, as
  // the unsigned subtraction would wrap.
  if (const SUiSpriteRecord* picture = g_ImageBank.GetSprite(kPictureBase + chara))
    g_Renderer2D.DrawSpriteInRect(*picture, kPictureRect, layer > 0 ? layer - 1 : layer, alpha, nullptr, true);
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  // A chara whose record links to another below 70 shows that one's name image, while the picture
  // remains its own. Without a record or a valid link its own number is used.
  const u32 nameId = record && record->linkedChara < 70 ? record->linkedChara : chara;
  if (const SUiSpriteRecord* name = g_ImageBank.GetSprite(kNameBase + nameId))
    g_Renderer2D.DrawSpriteInRect(*name, kNameRect, layer, alpha, nullptr, true);
}

// ---- the recruit page ---------------------------------------------------------------------------

CMenuWindow* CreateRecruitPage(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CRecruitPage>(allocator); }

bool CRecruitPage::OnInit(orgl::IMemoryAllocator* allocator) {
  list = CreateCharaList(allocator);
  picture = CreateMenuObject<CRecruitCharaPart>(allocator);
  counter = CreatePointsPanel(allocator);
  if (!list || !picture || !counter || !AllocChildren(allocator, 3)) return false;
  SetChild(0, list, rcl::kLayer, true, false, false, false);
  SetChild(1, picture, rcl::kLayer, true, false, false, false);
  SetChild(2, counter, rcl::kLayer, false, false, false, false);
  rcl::PlaceCounter(counter);
  return true;
}

void CRecruitPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, picture);
  CMenuObject::Destroy(allocator, counter);
  list = nullptr;
  picture = nullptr;
  counter = nullptr;
}

// Turns a missing list, an empty one and an out-of-range selection into the single answer
// kNoChara, so callers need just one check.
u32 CRecruitPage::SelectedChara() const {
  if (!list || list->count == 0) return rcl::kNoChara;
  const i32 c = GetCharaListSelection(*list);
  return c >= 0 && static_cast<u32>(c) < kRosterCharaCount ? static_cast<u32>(c) : rcl::kNoChara;
}

void CRecruitPage::Rebuild() {
  CMenuCharaList& l = *list;
  l.Reset();
  l.SetupCosts();
  for (u32 c = 0; c < kRosterCharaCount; ++c)
    if (IsCharaOffered(c)) l.AddCandidate(c, 0, rcl::IsNew(c) ? 1 : 0);
  l.Commit();
  u32 start = 0;
  for (u32 row = 0; row < l.count && row < CMenuCharaList::kMaxRows; ++row) {
    // Joined charas stay in the list with their row disabled; deciding on one brings up a message
    // instead of a purchase.
    l.itemEnabled[row] = rcl::IsJoined(l.rows[row].chara) ? 0 : 1;
    // Rows are matched by chara because their positions depend on who is on offer. If the
    // remembered chara is gone, the cursor starts at row 0.
    if (l.rows[row].chara == preselect) start = row;
  }
  // An empty list gets no layout and no selection, and SelectedChara then answers kNoChara.
  if (l.count > 0) {
    const i32 shown = static_cast<i32>(std::min(l.count, kMaxRows));
    l.SetLayout(kListAt[0], kListAt[1], CalcCharaListWidth(36, false, true), shown, 36, kRowHeight, 0, 0, 0, 0, 0);
    l.PlaceBadges();
    l.inputOn = 1;
    l.SetSelection(static_cast<i32>(start), -1);
  }
  lastChara = SelectedChara();
  // Clearing the chara first makes SetChara see a change, so the picture fades in at each opening
  // even for the same chara. With an empty list both are kNoChara and nothing is drawn.
  picture->chara = rcl::kNoChara;
  picture->SetChara(lastChara);
}

void CRecruitPage::OnOpen() {
  Rebuild();
  counter->ResetPointCounter();
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
}

// Writes into the page's single m_text buffer and returns it, so the next call replaces the text.
// The name only has to live until FormatText is done; a missing format gives an empty string.
const char* CRecruitPage::Format(u32 entry, u32 chara, bool titled, const i32* values, u32 count) {
  char name[256] = {};
  if (titled)
    GetPersonNameWithTitle(chara, name, sizeof name, 0, 0);
  else
    GetPersonName(chara, name, sizeof name, true, 0);
  const char* strings[1] = {name};
  S_FORMAT_ARGS args;
  args.values = values;
  args.valueCount = count;
  args.strings = strings;
  args.stringCount = 1;
  const char* format = g_MenuTextBank.GetText(rcl::kPromptList, entry);
  (void)FormatText(m_text, sizeof m_text, format ? format : "", args);
  return m_text;
}

void CRecruitPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const u32 c = SelectedChara();
  if (pressed & menu::CancelButtonMask()) {
    // UpdateMain clears the new mark of a chara the cursor leaves, so the one still under the
    // cursor has to be cleared here.
    rcl::ClearNew(c);
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & menu::DecideButtonMask()) || c >= kRosterCharaCount || !list->inputOn) return;
  // Tested before CanRecruit so that a joined chara gets an explanation and not just the refusal
  // sound.
  if (rcl::IsJoined(c)) {
    ShowMessage(Format(kJoinedEntry, c, false, nullptr, 0), &OnListBack, 0);
    UiPlaySe(kSeRefuse);
    // The list stays off under the message or prompt, so the same presses do not also move its
    // cursor; OnListBack turns it on again.
    list->inputOn = 0;
    return;
  }
  if (!CanRecruit(c)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  const i32 cost = static_cast<i32>(GetRecruitCost(c));
  // The callback receives only the window, so the chara asked about is kept in the page until the
  // answer.
  promptChara = c;
  ShowPrompt(Format(kPromptEntry, c, true, &cost, 1), &OnRecruitYes, &OnListBack, 0, 0);
  UiPlaySe(kSeDecide);
  list->inputOn = 0;
}

// Recruits the chara stored with the prompt after asking CanRecruit once more. Whatever the
// outcome, it forgets the chara and gives the list its input back.
void CRecruitPage::OnRecruitYes(CMenuWindow* window) {
  auto* self = static_cast<CRecruitPage*>(window);
  const u32 c = self->promptChara;
  // The points may have changed while the prompt showed.
  if (CanRecruit(c)) {
    RecruitChara(c);
    UiPlaySe(kSeRecruited);
    PlayRecruitVoice();
    self->ShowMessage(self->Format(kRecruitedEntry, c, false, nullptr, 0), nullptr, 0);
    const CMenuCharaList& l = *self->list;
    // Only the recruited chara's row is updated, from its joined flag. A full rebuild would reset
    // the selection and restart the picture.
    for (u32 row = 0; row < l.count && row < CMenuCharaList::kMaxRows; ++row)
      if (l.rows[row].chara == c) self->list->itemEnabled[row] = rcl::IsJoined(c) ? 0 : 1;
  } else {
    UiPlaySe(kSeRefuse);
  }
  self->promptChara = rcl::kNoChara;
  self->list->inputOn = 1;
}

void CRecruitPage::OnListBack(CMenuWindow* window) { static_cast<CRecruitPage*>(window)->list->inputOn = 1; }

u32 CRecruitPage::UpdateMain(f32) {
  const u32 c = SelectedChara();
  // The cursor is compared with the last step's chara, so the mark is cleared and the picture
  // changed once for each move, not on every step.
  if (c != lastChara) {
    rcl::ClearNew(lastChara);
    lastChara = c;
    picture->SetChara(c);
  }
  // Followed on each step so that a later Rebuild starts on the same chara.
  preselect = c;
  return 0;
}

// ---- the exchange -------------------------------------------------------------------------------

void CPointExchangePanel::Draw(u32 layer) {
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  // Converts edges measured from the panel's corner into screen edges, with the slide included, so
  // the whole panel moves as one.
  auto at = [&](f32 l, f32 t, f32 r, f32 b, f32 out[4]) {
    out[0] = ox + l;
    out[1] = oy + t;
    out[2] = ox + r;
    out[3] = oy + b;
  };
  f32 box[4];
  at(0, 0, kSize[0], kSize[1], box);
  DrawCommonFrame63(box, layer, alpha);
  u8 tint[4] = {0x40, 0x18, 0x0C, 0xFF};
  // Scales the tint's opacity with the panel's fade: at alpha 128 it is 255 * 128 / 255 = 128.
  tint[3] = static_cast<u8>((0xFFu * alpha) / 255u);
  at(18, 42, 726, 102, box);
  DrawCommonFrame56(box, layer, tint);
  at(36, 150, 714, 162, box);
  DrawCommonBar60(box, layer, alpha);

  CTextPrinter& p = g_TextPrinter;
  auto print = [&](const char* text, f32 x, f32 y, i32 colour, u32 align) {
    if (!text) return;
    p.SetEdge(0);
    p.SetColor(colour);
    p.alignment = align;
    p.Print(text, ox + x, oy + y, layer);
    // The printer is shared, so its style is put back after each text and does not leak into the
    // next one drawn.
    p.ResetStyle();
  };
  const u32 perPoint = GetCharaParamWord(1);
  char number[24];
  print(g_MenuTextBank.GetText(rcl::kPanelList, 340), 66, 54, 67, 0);
  print(g_MenuTextBank.GetText(rcl::kPanelList, 341), 66, 120, 65, 0);
  print(g_MenuTextBank.GetText(rcl::kPanelList, 342), 330, 120, 65, 0);
  print(g_MenuTextBank.GetText(rcl::kPanelList, 343), 624, 120, 65, 0);
  std::snprintf(number, sizeof number, "%u", perPoint);
  print(number, 132, 186, 1, 0);
  print(g_MenuTextBank.GetText(rcl::kPanelList, 333), 240, 186, 1, 0);
  print(g_MenuTextBank.GetText(rcl::kPanelList, 344), 444, 186, 1, 0);
  // Multiplied in 64 bits, as 70000 points at 70000 each make 4900000000, which would wrap to
  // 605032704 in 32 bits.
  std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(u64{count} * perPoint));
  print(number, 480, 186, 51, 0);
  // The count does not go below 1, so with no points left the warning shows even at the lowest
  // setting.
  if (count > g_RosterData.m_points) {
    if (const SUiSpriteRecord* warning = GetCommonSprite(98)) {
      at(402, 48, 450, 96, box);
      g_Renderer2D.DrawSpriteInRect(*warning, box, layer, alpha, nullptr, true);
    }
    print(g_MenuTextBank.GetText(rcl::kPanelList, 334), 450, 60, 62, 0);
  }
}

CMenuWindow* CreatePointExchangePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPointExchangePage>(allocator);
}

bool CPointExchangePage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CreateMenuObject<CPointExchangePanel>(allocator);
  label = CreateNumberLabel(allocator);
  counter = CreatePointsPanel(allocator);
  if (!panel || !label || !counter || !AllocChildren(allocator, 3)) return false;
  SetChild(0, panel, rcl::kLayer, false, false, false, false);
  SetChild(1, label, rcl::kLayer, false, false, false, false);
  SetChild(2, counter, rcl::kLayer, false, false, false, false);
  return true;
}

void CPointExchangePage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  CMenuObject::Destroy(allocator, label);
  CMenuObject::Destroy(allocator, counter);
  panel = nullptr;
  label = nullptr;
  counter = nullptr;
}

// The panel's total and the number label each keep their own copy of the count, so this has to
// follow every change to it.
void CPointExchangePage::ShowCount() {
  panel->count = count;
  label->SetValue(static_cast<i32>(count), kLabelMax);
}

void CPointExchangePage::OnOpen() {
  count = 1;
  captionMessage = kCaption;
  iconGroup = kIconGroup;
  iconIndex = -1;
  panel->rect[0] = kPanelAt[0];
  panel->rect[1] = kPanelAt[1];
  panel->rect[2] = kPanelAt[0] + CPointExchangePanel::kSize[0];
  panel->rect[3] = kPanelAt[1] + CPointExchangePanel::kSize[1];
  rcl::PlaceCounter(counter);
  counter->ResetPointCounter();
  // The label is a child of the page and not of the panel, so its offsets are added to the panel's
  // corner by hand; it is 450 - 306 = 144 wide.
  label->rect[0] = kPanelAt[0] + 306;
  label->rect[1] = kPanelAt[1] + 162;
  label->rect[2] = kPanelAt[0] + 450;
  label->rect[3] = kPanelAt[1] + 246;
  ShowCount();
}

const char* CPointExchangePage::Format(u32 entry, const i32* values, u32 n) {
  S_FORMAT_ARGS args;
  args.values = values;
  args.valueCount = n;
  const char* format = g_MenuTextBank.GetText(rcl::kPromptList, entry);
  (void)FormatText(m_text, sizeof m_text, format ? format : "", args);
  return m_text;
}

void CPointExchangePage::UpdateInput(f32) {
  const auto& pad = UiGetPad(param);
  if (pad.pressed & menu::CancelButtonMask()) {
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
    return;
  }
  const u32 perPoint = GetCharaParamWord(1);
  if (pad.pressed & menu::DecideButtonMask()) {
    // Checked against the current maximum: at 0 the count of 1 fails and the press is refused.
    if (count >= 1 && count <= GetExchangeMax()) {
      // The formatter takes signed 32-bit values, so the product is formed in 64 bits and capped
      // at the largest of them.
      const i32 values[2] = {static_cast<i32>(count),
                             static_cast<i32>(std::min<u64>(u64{count} * perPoint, 0x7FFFFFFF))};
      ShowPrompt(Format(kPromptEntry, values, 2), &OnExchangeYes, nullptr, 0, 0);
      UiPlaySe(kSeDecide);
    } else {
      UiPlaySe(kSeRefuse);
    }
    return;
  }
  // A maximum of 0 (nothing left to buy) keeps the count at 1.
  const u32 max = std::max(GetExchangeMax(), 1u);
  // Repeats are included so that a held button keeps counting, while the wraps below ask for a
  // fresh press. With a maximum of 30, holding Up stops at 30 and pressing it again there goes to
  // 1.
  const u32 held = pad.repeat | pad.pressed;
  const u32 before = count;
  bool up = false;
  if (held & kUiButtonUp) {
    up = true;
    if (count < max)
      ++count;
    else if (pad.pressed & kUiButtonUp)
      count = 1;
  } else if (held & kUiButtonDown) {
    if (count > 1)
      --count;
    else if (pad.pressed & kUiButtonDown) {
      count = max;
      // Down at 1 jumps to the maximum, so it plays the upward pulse despite the button.
      up = true;
    }
  } else if (held & kUiButtonRight) {
    up = true;
    // The last step is shortened: 25 with a maximum of 30 goes to 30.
    if (count < max) count = std::min(count + 10, max);
  } else if (held & kUiButtonLeft) {
    // 12 becomes 2, while 11 or less becomes 1, so the unsigned count cannot drop below zero.
    count = count > 11 ? count - 10 : 1;
  } else {
    return;
  }
  // With a maximum of 1, or at an end of the range, nothing changes, and neither pulse nor sound
  // plays.
  if (count == before) return;
  ShowCount();
  if (up)
    label->PulseUp();
  else
    label->PulseDown();
  UiPlaySe(kSeCursor);
}

void CPointExchangePage::OnExchangeYes(CMenuWindow* window) {
  auto* self = static_cast<CPointExchangePage*>(window);
  const u32 perPoint = GetCharaParamWord(1);
  // Worked out before the count is set back to 1 below, since the message needs the amount just
  // exchanged.
  const i32 gained = static_cast<i32>(std::min<u64>(u64{self->count} * perPoint, 0x7FFFFFFF));
  // The points or the stock may have changed while the prompt showed.
  if (!ExchangePoints(self->count)) {
    UiPlaySe(kSeRefuse);
    return;
  }
  self->ShowMessage(self->Format(kDoneEntry, &gained, 1), nullptr, 0);
  PlayRecruitVoice();
  UiPlaySe(kSeExchanged);
  self->count = 1;
  self->ShowCount();
  // With nothing left to exchange the page closes itself with 2. The root then returns to the top
  // page, whose rebuild marks the exchange as unavailable.
  if (GetExchangeMax() < 1) {
    self->CloseWithResult(2);
    UiPlaySe(kSeCancel);
  }
}

// ---- the root -----------------------------------------------------------------------------------

CRecruitLayout::CRecruitLayout(const MenuPageFactory* factories) {
  // A null table, or a null entry in one, takes the screen's own factory, so a caller can replace
  // single pages.
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : rcl::kOwnFactories[i];
}

CRecruitLayout* CreateRecruitLayout(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories) {
  return CreateMenuObject<CRecruitLayout>(allocator, factories);
}

bool CRecruitLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  return MakePages(allocator, m_factories, CMenuLayoutRow{&OnEnterPage, nullptr, &OnPageResult});
}

void CRecruitLayout::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

void CRecruitLayout::OnOpen(u32) { SwitchPage(kTop); }

CRecruitTopPage* CRecruitLayout::TopPage() const { return dynamic_cast<CRecruitTopPage*>(pages[kTop]); }

// Finds the top-page entry that leads to the page just left, so the cursor returns to it. If no
// entry matches, the first one is chosen.
void CRecruitLayout::OnEnterPage(CMenuLayout* layout) {
  auto* self = static_cast<CRecruitLayout*>(layout);
  if (self->currentPage != kTop) return;
  u32 entry = 0;
  for (u32 e = 0; e < CRecruitTopPage::kEntryCount; ++e) {
    if (kEntryTable[e] == self->previousPage) {
      entry = e;
      break;
    }
  }
  if (CRecruitTopPage* top = self->TopPage()) top->SetPreselect(entry);
}

u32 CRecruitLayout::OnPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CRecruitLayout*>(layout);
  const i32 current = self->currentPage;
  if (!self->IsValidPage(current)) return 0;
  if (current == kTop) {
    if (pageResult == 1) {
      const CRecruitTopPage* top = self->TopPage();
      const i32 id = top ? GetPanelSelectionId(top->panel) : -1;
      // The id is checked before it indexes the table. A missing selection becomes kNoPage, which
      // the next line does not switch to.
      const i32 next = id >= 0 && id < static_cast<i32>(CRecruitTopPage::kEntryCount) ? kEntryTable[id] : kNoPage;
      if (next < kNoPage) self->SwitchPage(next);
    } else if (pageResult == 2) {
      self->Close();
      self->closeResult = 2;
    }
    return 0;
  }
  // The other pages only ever lead back to the top page; a result other than 2 from them is
  // ignored.
  if (pageResult == 2) self->SwitchPage(kTop);
  return 0;
}
