/*
 * Shows a column of save slots and turns the player's choice into a decision that the page's owner
 * carries out; no file is read or written here. The owner sets the mode, hands in the summary
 * words each panel draws from, and opens the page. Browsing moves the cursor and raises a
 * question; a yes starts the working phase and leaves a pending decision, which the owner collects
 * with TakeDecision. The owner then reports the outcome through ShowSuccess or ResumeAfterFailure,
 * and the phase decides whether input is read and which indicator is drawn. The page closes with
 * result 1 after success and 2 after a cancel.
 */
#include "game/menu/save/save_load_page.h"

#include <cassert>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/names.h"
#include "game/data/system_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/menu_services.h"
#include "game/menu/options/options_host.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Menu (system) bank lists and entries.
constexpr u32 kSvPromptList = 5, kSvLineList = 6;
constexpr u32 kSvSaveEmptyQuestion = 50, kSvOverwriteQuestion = 51, kSvSavedMessage = 52, kSvLoadQuestion = 55;
constexpr u32 kSvPlayTimeFormat = 362, kSvPlayTimeLabel = 370, kSvDateLabel = 371, kSvDateFormat = 372,
              kSvTimeFormat = 373, kSvEmptyText = 374;
// Main bank lists.
constexpr u32 kSvTitleAList = 2, kSvTitleBList = 3, kSvScenarioNameList = 29;
// The counts and kSvNoChara are exclusive limits, while the two "last" values are still valid:
// title 19, kind 3 and person 69 are drawn, but title 20, kind 4 and person 70 are not.
constexpr u32 kSvTitleACount = 20, kSvTitleBCount = 190, kSvLastKind = 3, kSvLastEmblem = 3, kSvNoChara = 70;
constexpr u32 kSvPortraitImageBase = 16196;
// Common sheet sprites.
constexpr u32 kSvTitleBarSprite = 178, kSvChapterEmblemSprite = 173, kSvKindEmblemSprite = 169,
              kSvNamePlateSprite = 161, kSvSlotZeroSprite = 177;
constexpr u32 kSvSeCursor = 0, kSvSeDecide = 1, kSvSeCancel = 2, kSvSeRefused = 4, kSvSeMessage = 17;
// "SaveDataSlot": the slot used last.
constexpr u32 kSvSaveDataSlotSetting = 20;
// Slide kind 3: the panels fade in place.
constexpr u32 kSvPanelFadesOnly = 3;
constexpr u32 kSvTextBlack = 1, kSvTitleTextColour = 67, kSvLabelTextColour = 65;

const char* SlotMenuText(u32 list, u32 entry) { return g_MenuTextBank.GetText(list, entry); }

// The printer at `size` in colour `colour`, no outline, the panel's alpha.
void BeginSlotText(u32 colour, f32 size, u8 alpha) {
  camp_panel::BeginText(colour, size, size, alpha);
  g_TextPrinter.SetEdge(0);
}

// The text shrunk from `size` until it is not wider than the box, printed
// at the box's top-left.
void PrintSlotShrunk(const char* text, const f32 origin[2], f32 left, f32 top, f32 right, u32 colour, f32 size,
                 u32 layer, u8 alpha) {
  BeginSlotText(colour, size, alpha);
  camp_panel::FitWidth(text, right - left, false);
  // Has to follow FitWidth, which may have reduced the size; taken earlier, the line height would
  // belong to the unshrunk text.
  g_TextPrinter.lineHeight = g_TextPrinter.size;
  g_TextPrinter.Print(text, origin[0] + left, origin[1] + top, layer);
}

// A bank format with the summary words `first`.. `first + count - 1`.
void PrintSlotFormat(u32 entry, const u32* words, u32 first, u32 count, f32 x, f32 y, u32 layer, u8 alpha,
                     i32 alignment) {
  // Room for three values is the limit on `count`. The words must lie next to each other in the
  // summary: eSLOT_HOURS with a count of 3 prints that word and the two after it.
  i32 values[3] = {};
  assert(count <= 3);
  for (u32 i = 0; i < count; ++i) values[i] = static_cast<i32>(words[first + i]);
  char text[128];
  FormatValues(text, sizeof text, SlotMenuText(kSvLineList, entry), values, count);
  BeginSlotText(kSvTextBlack, 24.0f, alpha);
  g_TextPrinter.alignment = alignment;
  g_TextPrinter.Print(text, x, y, layer);
}

// The text of a kind's argument: unlock list, scenario name or goal row;
// kind 0 and arguments past their table have none.
const char* SlotKindText(u32 kind, u32 argument) {
  switch (kind) {
    case 1: return GetUnlockListText(argument);
    case 2: return g_MainTextBank.GetText(kSvScenarioNameList, argument);
    case 3: return g_GoalTable.GetRowText(argument);
    default: return "";
  }
}

}  // namespace

// Copies the header's leading bytes as they are, so the order of its first members must match the
// eSLOT_ indices. The static_assert checks only that the header is large enough, not that order.
void GetSlotSummaryWords(const CSaveSlotHeader& header, u32 (&words)[kSlotSummaryWords]) {
  static_assert(sizeof words <= sizeof header);
  std::memcpy(words, &header, sizeof words);
}

// ---- CSaveSlotPanel ---------------------------------------------------------

bool CSaveSlotPanel::Init(orgl::IMemoryAllocator*) {
  rect[0] = rect[1] = 0.0f;
  rect[2] = kWidth;
  rect[3] = kHeight;
  return true;
}

// Takes a copy, so the caller may reuse its buffer for the next slot; `words` must hold a whole
// summary.
void CSaveSlotPanel::SetSummary(const u32* words) { std::memcpy(summary, words, sizeof summary); }

// Only the top-left of the rectangle places the panel, since the body is drawn at its fixed size.
// The text style is reset here rather than in DrawBody, because DrawBody returns from several
// places.
void CSaveSlotPanel::Draw(u32 layer) {
  const f32 origin[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  const u8 alpha = GetAlpha();
  DrawBody(origin, layer, alpha);
  g_TextPrinter.ResetStyle();
}

// Draws from back to front and checks the summary as it goes: a title, emblem or kind past its
// limit ends the drawing there, leaving what is already on screen.
void CSaveSlotPanel::DrawBody(const f32 origin[2], u32 layer, u8 alpha) const {
  using camp_panel::DrawCommonSpriteAt;
  f32 r[4];
  camp_panel::At(r, origin, 0.0f, 0.0f, kWidth, kHeight);
  DrawCommonFrame119(r, layer, alpha);
  if (selected) camp_panel::DrawSelectedCardFrame(r, layer, alpha);

  // Shared by the empty panel and a fully drawn one. At x -60 the sprite sits outside the panel's
  // left edge.
  auto slotZeroEmblem = [&] {
    if (emblem) DrawCommonSpriteAt(kSvSlotZeroSprite, origin, -60.0f, 6.0f, 48.0f, 114.0f, layer, alpha);
  };
  if (!IsUsed()) {
    const char* text = SlotMenuText(kSvLineList, kSvEmptyText);
    BeginSlotText(kSvTextBlack, 36.0f, alpha);
    g_TextPrinter.alignment = 2;
    // The anchor is the middle of the text box: 618 across and 102 down from the panel's corner.
    g_TextPrinter.Print(text, origin[0] + (438.0f + 798.0f) * 0.5f, origin[1] + (84.0f + 120.0f) * 0.5f, layer);
    slotZeroEmblem();
    return;
  }

  camp_panel::At(r, origin, 24.0f, 24.0f, 960.0f, 72.0f);
  g_Renderer2D.DrawThreeSliceSprite(camp_panel::CommonSprite(kSvTitleBarSprite), r[0], r[1], r[2], r[3], 16.0f, 20.0f,
                                    layer, alpha, nullptr, 1.0f);
  if (summary[eSLOT_TITLE_A] >= kSvTitleACount) return;

  const char* titleA = g_MainTextBank.GetText(kSvTitleAList, summary[eSLOT_TITLE_A]);
  BeginSlotText(kSvTitleTextColour, 30.0f, alpha);
  const f32 widthA = camp_panel::TextWidth(titleA);
  g_TextPrinter.Print(titleA, origin[0] + 48.0f, origin[1] + 33.0f, layer);
  if (summary[eSLOT_TITLE_B] < kSvTitleBCount) {
    // Title B normally starts at 246. When title A is wider than 90 the excess pushes B right: a
    // width of 130 gives a push of 40 and a start of 286, so a long A does not run into B.
    const f32 push = widthA > 90.0f ? widthA - 90.0f : 0.0f;
    BeginSlotText(kSvTitleTextColour, 30.0f, alpha);
    g_TextPrinter.Print(g_MainTextBank.GetText(kSvTitleBList, summary[eSLOT_TITLE_B]), origin[0] + 246.0f + push,
                        origin[1] + 33.0f, layer);
  }

  camp_panel::At(r, origin, 414.0f, 120.0f, 954.0f, 132.0f);
  DrawCommonBar60(r, layer, alpha);
  camp_panel::At(r, origin, 1038.0f, 84.0f, 1212.0f, 96.0f);
  DrawCommonBar60(r, layer, alpha);
  const u32 first = summary[eSLOT_FIRST_CHARA], second = summary[eSLOT_SECOND_CHARA];
  if (second < kSvNoChara) {
    camp_panel::At(r, origin, 1038.0f, 156.0f, 1212.0f, 168.0f);
    DrawCommonBar60(r, layer, alpha);
  }
  if (summary[eSLOT_EMBLEM] > kSvLastEmblem) return;
  DrawCommonSpriteAt(kSvChapterEmblemSprite + summary[eSLOT_EMBLEM], origin, 186.0f, 84.0f, 318.0f, 132.0f, layer,
                     alpha);
  const u32 kind = summary[eSLOT_KIND];
  if (kind > kSvLastKind) return;
  // Kind 0 has no emblem. Kinds 1 to 3 use sprites 170 to 172, directly below the chapter emblems,
  // which start at 173.
  if (kind >= 1) DrawCommonSpriteAt(kSvKindEmblemSprite + kind, origin, 24.0f, 78.0f, 228.0f, 138.0f, layer, alpha);
  PrintSlotShrunk(SlotKindText(kind, summary[eSLOT_KIND_ARG]), origin, 42.0f, 138.0f, 402.0f, kSvTextBlack, 30.0f,
                  layer, alpha);

  PrintSlotShrunk(SlotMenuText(kSvLineList, kSvPlayTimeLabel), origin, 432.0f, 96.0f, 552.0f, kSvLabelTextColour,
                  24.0f, layer, alpha);
  PrintSlotFormat(kSvPlayTimeFormat, summary, eSLOT_HOURS, 3, origin[0] + 564.0f, origin[1] + 96.0f, layer, alpha, 0);
  BeginSlotText(kSvLabelTextColour, 24.0f, alpha);
  g_TextPrinter.Print(SlotMenuText(kSvLineList, kSvDateLabel), origin[0] + 432.0f, origin[1] + 132.0f, layer);
  PrintSlotFormat(kSvDateFormat, summary, eSLOT_YEAR, 3, origin[0] + 804.0f, origin[1] + 132.0f, layer, alpha, 1);
  PrintSlotFormat(kSvTimeFormat, summary, eSLOT_HOUR, 2, origin[0] + 822.0f, origin[1] + 132.0f, layer, alpha, 0);

  // Each portrait is 72 high, so the first covers 24 to 96 and the second continues from 96 to 168
  // without a gap. Either person may be absent on its own.
  if (first < kSvNoChara) DrawPortrait(first, origin, 24.0f, layer, alpha);
  if (second < kSvNoChara) DrawPortrait(second, origin, 96.0f, layer, alpha);
  char name[128];
  if (first < kSvNoChara) {
    // The plate goes down before the name so that the text lies on top of it.
    DrawCommonSpriteAt(kSvNamePlateSprite, origin, 1025.0f, 24.0f, 1217.0f, 60.0f, layer, alpha);
    GetPersonName(first, name, sizeof name, true, summary[eSLOT_NAME_FORM]);
    PrintSlotShrunk(name, origin, 1056.0f, 60.0f, 1200.0f, kSvTextBlack, 24.0f, layer, alpha);
  }
  if (second < kSvNoChara) {
    GetPersonName(second, name, sizeof name, true, summary[eSLOT_NAME_FORM]);
    PrintSlotShrunk(name, origin, 1056.0f, 132.0f, 1200.0f, kSvTextBlack, 24.0f, layer, alpha);
  }
  slotZeroEmblem();
}

void CSaveSlotPanel::DrawPortrait(u32 chara, const f32 origin[2], f32 top, u32 layer, u8 alpha) {
  // An image set that is not initialised, or a person without a sprite, just leaves the portrait
  // out; the rest of the panel is still drawn.
  if (!g_ImageBank.Set(1).IsInitialized()) return;
  const SUiSpriteRecord* sprite = g_ImageBank.GetSprite(kSvPortraitImageBase + chara);
  if (!sprite) return;
  f32 r[4];
  camp_panel::At(r, origin, 966.0f, top, 1038.0f, top + 72.0f);
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
}

// ---- CSaveLoadPage ----------------------------------------------------------

bool CSaveLoadPage::OnInit(orgl::IMemoryAllocator* allocator) {
  for (u32 i = 0; i < kSlots; ++i) {
    panels[i] = CreateSaveSlotPanel(allocator);
    if (!panels[i]) return false;
    // Panels are 180 apart but 198 high, so neighbours overlap by 18: slot 0 ends at 408 and slot
    // 1 starts at 390.
    const f32 top = 210.0f + 180.0f * static_cast<f32>(i);
    panels[i]->rect[0] = 342.0f;
    panels[i]->rect[1] = top;
    panels[i]->rect[2] = 1584.0f;
    panels[i]->rect[3] = top + 198.0f;
  }
  titleIcon = CreateMenuTitleIcon(allocator);
  spinner = CBusySpinner::Create(allocator);
  if (!titleIcon || !spinner) return false;
  const f32 spinnerRect[4] = {1680.0f, 846.0f, 1812.0f, 936.0f};
  std::memcpy(spinner->rect, spinnerRect, sizeof spinnerRect);
  if (!AllocChildren(allocator, kSlots + 1)) return false;
  for (u32 i = 0; i < kSlots; ++i) {
    SetChild(i, panels[i], 7, false, false, false, true);
    panels[i]->slideKind = kSvPanelFadesOnly;
    panels[i]->timer = 0.0f;
  }
  // Marks slot 0, the one a save cannot go to, so its panel draws the extra sprite.
  panels[0]->emblem = 1;
  return true;
}

// Frees what OnInit created. The caption bar and the saving indicator are shared globals that the
// page merely uses, so they are left alone.
void CSaveLoadPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CSaveSlotPanel*& panel : panels) {
    CMenuObject::Destroy(allocator, panel);
    panel = nullptr;
  }
  CMenuObject::Destroy(allocator, titleIcon);
  CMenuObject::Destroy(allocator, spinner);
  titleIcon = nullptr;
  spinner = nullptr;
}

// In save mode the caption is the same for every slot; in load mode it depends on whether the slot
// under the cursor is used.
u32 CSaveLoadPage::CaptionFor() const {
  if (mode == kModeSave) return kUsedCaption;
  return panels[cursor]->IsUsed() ? kUsedCaption : kEmptyCaption;
}

// The mode must be set before the page opens, because the cursor, icon and caption are all chosen
// from it here.
void CSaveLoadPage::OnOpen() {
  u32 remembered = optionhost::GetConfig(kSvSaveDataSlotSetting);
  // The remembered slot is limited to the last one, so a stored 9 becomes 3. A stored 0 stays 0
  // for loading but becomes 1 for saving.
  if (remembered > 3) remembered = 3;
  cursor = remembered;
  if (mode == kModeSave && cursor == 0) cursor = 1;
  iconKind = mode == kModeSave ? kSaveIcon : kLoadIcon;
  captionMessage = CaptionFor();
  titleIcon->group = iconKind;
  titleIcon->index = -1;
  titleIcon->Open();
  if (g_pCaptionBar) g_pCaptionBar->SetMessage(captionMessage);
  phase = kPhaseBrowsing;
}

void CSaveLoadPage::UpdateInput(f32) {
  if (phase != kPhaseBrowsing) return;
  const S_UI_PAD pad = UiGetPad(param);
  const u32 lowest = LowestSlot();
  const u32 before = cursor;
  // A fresh press wraps round at either end, while a held button's repeat stops there: from slot
  // 3, pressing down goes to the lowest slot, but holding it stays on 3. The press is tested
  // first, so a frame with both bits set counts as a press.
  if (pad.pressed & kUiButtonDown) {
    cursor = cursor >= 3 ? lowest : cursor + 1;
  } else if (pad.repeat & kUiButtonDown) {
    if (cursor < 3) ++cursor;
  } else if (pad.pressed & kUiButtonUp) {
    cursor = cursor <= lowest ? 3 : cursor - 1;
  } else if (pad.repeat & kUiButtonUp) {
    if (cursor > lowest) --cursor;
  }
  // Sounds only on a real move, so a held button resting at the end is silent.
  if (cursor != before) UiPlaySe(kSvSeCursor);

  if (pad.pressed & menu::DecideButtonMask()) {
    const bool used = panels[cursor]->IsUsed();
    if (mode == kModeSave) {
      ShowPrompt(SlotMenuText(kSvPromptList, used ? kSvOverwriteQuestion : kSvSaveEmptyQuestion), OnConfirm, nullptr, 0,
                 0);
    } else if (!used) {
      // Loading an empty slot is refused without a question, and the return keeps the decide sound
      // below from playing too.
      UiPlaySe(kSvSeRefused);
      return;
    } else {
      ShowPrompt(SlotMenuText(kSvPromptList, kSvLoadQuestion), OnConfirm, nullptr, 0, 1);
    }
    UiPlaySe(kSvSeDecide);
  } else if (pad.pressed & menu::CancelButtonMask()) {
    UiPlaySe(kSvSeCancel);
    // The title icon and the caption bar are not among the page's children, so they do not close
    // with it and must be closed by hand.
    titleIcon->Close();
    if (g_pCaptionBar) g_pCaptionBar->Close();
    CloseWithResult(2);
  }
}

u32 CSaveLoadPage::UpdateMain(f32 dt) {
  // The highlight is worked out again from the cursor on each step, so code that moves the cursor
  // need not touch the panels.
  for (u32 i = 0; i < kSlots; ++i) panels[i]->selected = cursor == i ? 1 : 0;
  if (phase == kPhaseWorking) workingTime += dt;
  titleIcon->Step(dt);
  if (g_pCaptionBar) {
    g_pCaptionBar->Step(dt);
    const u32 caption = CaptionFor();
    // The message is set only when the caption changes, for example when the cursor goes from a
    // used slot to an empty one in load mode.
    if (caption != captionMessage) {
      captionMessage = caption;
      g_pCaptionBar->SetMessage(caption);
    }
  }
  if (g_pSavingIndicator) g_pSavingIndicator->Step(dt);
  spinner->Step(dt);
  return stepResult;
}

void CSaveLoadPage::DrawMain(u32 layer) {
  if (background) {
    const f32 whole[4] = {0.0f, 0.0f, 1920.0f, 1080.0f};
    g_Renderer2D.DrawSpriteInRect(*background, whole, 6, 255, nullptr, true);
  }
  titleIcon->Render(9);
  // While work is going on, the indicator takes the place of the caption bar; in the finishing
  // phase the caption bar is drawn again.
  if (phase == kPhaseWorking) {
    if (mode == kModeSave) {
      if (g_pSavingIndicator) g_pSavingIndicator->Render(15);
    } else {
      spinner->Render(15);
    }
  } else if (g_pCaptionBar) {
    g_pCaptionBar->Render(9);
  }
  for (CSaveSlotPanel* panel : panels) panel->Render(layer);
}

// Fills the panels in the order of the calls and ignores any beyond the last slot. The counter is
// not rewound here, so a later refresh goes through SetSlotSummary, which names its slot.
void CSaveLoadPage::AddSlotSummary(const u32* words) {
  if (summaryCount >= kSlots) return;
  panels[summaryCount++]->SetSummary(words);
}

void CSaveLoadPage::SetSlotSummary(u32 n, const u32* words) {
  if (n < kSlots) panels[n]->SetSummary(words);
}

// Returns true once for each confirmed question, so the owner can ask every frame and still start
// a single request. Taking the decision also restarts the working time and opens the indicator, so
// the shortest display time counts from here, not from the player's yes.
bool CSaveLoadPage::TakeDecision() {
  if (!decisionPending) return false;
  workingTime = 0.0f;
  if (mode == kModeSave) {
    if (g_pSavingIndicator) g_pSavingIndicator->Open();
  } else {
    spinner->Open();
  }
  decisionPending = 0;
  return true;
}

// Handles both indicators whatever the mode, so callers need not know which one was opened.
void CSaveLoadPage::HideIndicators() {
  if (g_pSavingIndicator) g_pSavingIndicator->Hide();
  spinner->Close();
}

// Made to be called every frame: it does nothing until the indicator has been up for
// kMinWorkingTime, and the finishing phase stops a second message. A save shows its message and
// closes through the callback; a load closes at once.
void CSaveLoadPage::ShowSuccess() {
  if (phase == kPhaseFinishing || workingTime < kMinWorkingTime) return;
  phase = kPhaseFinishing;
  HideIndicators();
  if (mode == kModeSave)
    ShowMessage(SlotMenuText(kSvPromptList, kSvSavedMessage), CloseDecided, kSvSeMessage);
  else
    CloseDecided(this);
}

// Puts the page back to browsing with the cursor where it was, so the player can try again. Unlike
// success, it does not wait for the minimum time, and calls while already browsing have no effect.
void CSaveLoadPage::ResumeAfterFailure() {
  if (phase != kPhaseWorking && phase != kPhaseFinishing) return;
  phase = kPhaseBrowsing;
  HideIndicators();
}

// Runs when the question is answered with yes. Changing the phase stops UpdateInput from reading
// the pad, so the cursor still names the confirmed slot when the owner asks for it.
void CSaveLoadPage::OnConfirm(CMenuWindow* window) {
  auto* page = static_cast<CSaveLoadPage*>(window);
  page->decisionPending = 1;
  page->phase = kPhaseWorking;
}

// Serves both as the message box's callback and as a direct call from ShowSuccess, which is why it
// takes the window and casts it back to the page.
void CSaveLoadPage::CloseDecided(CMenuWindow* window) {
  auto* page = static_cast<CSaveLoadPage*>(window);
  page->titleIcon->Close();
  if (g_pCaptionBar) g_pCaptionBar->Close();
  page->CloseWithResult(1);
}

CSaveLoadPage* CreateSaveLoadPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSaveLoadPage>(allocator);
}

// OnInit tests the result for null and gives up if a panel could not be made; OnTerm destroys the
// panels again through the allocator it is given.
CSaveSlotPanel* CreateSaveSlotPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSaveSlotPanel>(allocator);
}

CIconPlate* CreateMenuTitleIcon(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CIconPlate>(allocator); }
