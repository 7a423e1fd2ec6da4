/*
 * Runs one help-topic entry as a pop-up from request to clean-up. Show resets the state, borrows
 * the caption bar and asks for the pictures; Update then takes the panel from opening to open,
 * turns pages from the pad, and when the closing ends releases what was taken. Draw reads the same
 * entry, page and mode without changing them. The picture groups are shared with the background
 * job that fills them, so main-thread code flushes a queued job before it unloads them.
 */
#include "game/ui/menu/popup_panel.h"

#include <cstdio>

#include "engine/core/back_read.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"
#include "game/data/flow_state_ids.h"

CPopupPanel* g_pPopupPanel = nullptr;

namespace {

constexpr u32 kPopupJobPriority = 64;
constexpr u8 kNone = 255;

bool PopupJobQueued() { return g_pBackReadMgr && g_pBackReadMgr->IsQueued(&CPopupPanel::LoadJob); }

// Boxes relative to the panel's top-left, by variant (0 picture, 1 text only).
struct S_LAYOUT {
  // Boxes are left, top, right, bottom; text is a point. Only panel is in screen coordinates, the
  // others are added to its top-left: the second title box, 212 to 639, lies at x 1142 to 1569
  // when the panel is at 930.
  f32 panel[4], frame[4], ornaments[2][4], title[4], rule[4], text[2], counter[4];
};
constexpr S_LAYOUT kLayouts[2] = {
    {{132, 264, 1788, 912},
     {0, 0, 1656, 648},
     {{522, 36, 654, 96}, {1002, 36, 1134, 96}},
     {618, 42, 1038, 84},
     {834, 150, 1614, 162},
     {864, 117},
     {1512, 594, 1602, 624}},
    {{930, 264, 1788, 912},
     {0, 0, 858, 646},
     {{123, 36, 255, 96}, {603, 36, 735, 96}},
     {212, 42, 639, 84},
     {36, 150, 816, 162},
     {66, 117},
     {714, 594, 804, 624}},
};
constexpr f32 kPicture[4] = {78, 186, 774, 578};
constexpr f32 kEmbeddedPanel[4] = {528, 60, 1386, 708};

void Offset(f32 out[4], const f32 box[4], f32 x, f32 y) {
  out[0] = box[0] + x;
  out[1] = box[1] + y;
  out[2] = box[2] + x;
  out[3] = box[3] + y;
}

}  // namespace

CPopupPanel* CPopupPanel::Create(orgl::IMemoryAllocator* allocator) {
  g_pPopupPanel = CMenuObject::Create<CPopupPanel>(allocator);
  return g_pPopupPanel;
}

void CPopupPanel::Destroy(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, g_pPopupPanel);
  g_pPopupPanel = nullptr;
}

const S_HELP_TOPIC* CPopupPanel::Row() const {
  return entry >= 0 && static_cast<u32>(entry) < kEntryCount ? g_HelpTopicTable.GetRecord(static_cast<u32>(entry))
                                                             : nullptr;
}

// Counts the filled slots, while IsLastPage looks just at the slot after the current page. The two
// agree when a row fills its texts from the front: {1, 2, 255} gives 2.
u32 CPopupPanel::GetPageCount() const {
  const S_HELP_TOPIC* row = Row();
  u32 n = 0;
  if (row)
    for (const u8 t : row->pageTexts) n += t < kNone;
  return n;
}

bool CPopupPanel::IsLastPage() const {
  const S_HELP_TOPIC* row = Row();
  // Testing page first keeps page + 1 within the three slots. Without a row the answer is true, so
  // decide closes the panel.
  return page >= 2 || !row || row->pageTexts[page + 1] == kNone;
}

void CPopupPanel::ReleasePictures() {
  UiFlushGraphics();
  for (CUiResourceGroup& g : pictures) g.Unload();
  UiSetBattleFlagBits(kBattleFlagPopup, false);
  Hide();
}

void CPopupPanel::Term(orgl::IMemoryAllocator*) {
  if (PopupJobQueued()) g_pBackReadMgr->Flush();
  ReleasePictures();
}

void CPopupPanel::ShowCaption(u32 id) {
  if (g_pCaptionBar) {
    g_pCaptionBar->SetMessage(id);
    g_pCaptionBar->Show();
  }
  currentCaption = id;
}

void CPopupPanel::RequestPictures() {
  // Does nothing while the manager is busy; Update asks again in later open steps. loadRequested
  // is set once a job is accepted and stops further requests until the next Show.
  if (loadRequested || !g_pBackReadMgr || g_pBackReadMgr->IsBusy()) return;
  if (g_pBackReadMgr->AddJob(&LoadJob, &CBackReadMgr::ReleaseWhenDone, kPopupJobPriority, static_cast<u32>(entry)))
    loadRequested = 1;
}

void CPopupPanel::Show(u32 padIndex, i32 entryIndex, u32 viewMode, u32 showOnce, u32 raiseFlag, u32 setSeen) {
  if (entryIndex < 0 || static_cast<u32>(entryIndex) >= kEntryCount) return;
  // Tested before the flag is set below, so a call with both showOnce and setSeen still shows the
  // entry the first time.
  if (showOnce && IsGameFlagSet(kSeenFlag + static_cast<u32>(entryIndex))) return;
  // A job still loading the last entry's pictures finishes before they go.
  if (PopupJobQueued()) g_pBackReadMgr->Flush();
  for (CUiResourceGroup& g : pictures) g.Unload();
  mode = viewMode;
  pad = padIndex;
  entry = entryIndex;
  rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
  page = 0;
  loadRequested = 0;
  const u32 pages = GetPageCount();
  // The bar's message and state are saved before ShowCaption overwrites them. A hidden or closing
  // bar counts as not open, so the pop-up's end closes it instead of restoring a message.
  captionWasOpen = 1;
  previousCaption = g_pCaptionBar ? g_pCaptionBar->messageId : CCaptionBar::kNoMessage;
  if (!g_pCaptionBar || g_pCaptionBar->IsHidden() || g_pCaptionBar->IsClosing()) captionWasOpen = 0;
  const u32 message = pages > 1 ? kCaptionFirst : kCaptionOnePage;
  if (mode != kEmbedded) {
    ShowCaption(message);
  }
  currentCaption = message;
  if (setSeen) SetGameFlag(kSeenFlag + static_cast<u32>(entryIndex));
  if (mode != kEmbedded) RequestPictures();
  if (raiseFlag) UiSetBattleFlagBits(kBattleFlagPopup, true);
  slideKind = kSlideLeft;
  timer = 0.0f;
  Open();
  if (mode != kEmbedded) UiPlaySe(kSeOpen);
}

void CPopupPanel::LoadPictures(i32 entryIndex) {
  if (entryIndex < 0 || static_cast<u32>(entryIndex) >= kEntryCount) return;
  const S_HELP_TOPIC* row = g_HelpTopicTable.GetRecord(static_cast<u32>(entryIndex));
  if (!row) return;
  for (u32 k = 0; k < 3; ++k) {
    if (row->pictures[k] == kNone) continue;
    // A picture id past the archives fails its group quietly.
    if (!pictures[k].LoadOne(kFirstPictureId + row->pictures[k], 1) || !pictures[k].Poll()) pictures[k].Unload();
  }
}

void CPopupPanel::LoadJob(u64 argument) {
  if (g_pPopupPanel) g_pPopupPanel->LoadPictures(static_cast<i32>(argument));
}

u32 CPopupPanel::Update(f32 dt) {
  if (UiFlowStateId() == eSTATE_FIELD && g_pCaptionBar) g_pCaptionBar->Step(dt);
  if (IsOpening()) {
    if (IsAnimDone()) CMenuObject::Show();
    return 0;
  }
  if (IsOpen()) {
    if (mode == kEmbedded) return 0;
    const u32 pressed = UiGetPad(pad).pressed;
    if (pressed & kUiButtonDecide) {
      if (IsLastPage()) {
        UiPlaySe(kSeDecide);
        Close();
      } else {
        UiPlaySe(kSeCursor);
        ++page;
        // With three pages, decide gives caption 187 on page 1 and 188 on page 2. Cancel cannot
        // land on the last page, so it needs just the first and middle captions.
        ShowCaption(IsLastPage() ? kCaptionLast : kCaptionMiddle);
      }
    } else if (pressed & kUiButtonCancel) {
      if (page >= 1) {
        --page;
        UiPlaySe(kSeCursor);
        ShowCaption(page == 0 ? kCaptionFirst : kCaptionMiddle);
      }
    } else if (pressed & kUiButtonStart) {
      UiPlaySe(kSeDecide);
      Close();
    }
    // Also reached in the step that calls Close, so a job may be queued while the panel closes;
    // the closing branch flushes it.
    RequestPictures();
    return 0;
  }
  if (IsClosing() && IsAnimDone()) {
    if (PopupJobQueued()) g_pBackReadMgr->Flush();
    // This hides the panel, so the branch is not entered again and 2 is returned for one step.
    ReleasePictures();
    if (captionWasOpen) {
      if (mode != kEmbedded && g_pCaptionBar) {
        g_pCaptionBar->SetMessage(previousCaption);
        g_pCaptionBar->Show();
        currentCaption = previousCaption;
      }
    } else if (g_pCaptionBar) {
      g_pCaptionBar->Close();
    }
    return 2;
  }
  return 0;
}

void CPopupPanel::Draw(u32 layer) {
  const S_HELP_TOPIC* row = Row();
  if (!row) return;
  // Slot 0 alone decides the variant: an entry without a first picture is drawn as text only, and
  // pictures in its later slots are not shown.
  const bool textOnly = mode == kEmbedded || row->pictures[0] == kNone;
  const S_LAYOUT& l = kLayouts[textOnly ? 1 : 0];
  const u8 a = GetAlpha();
  f32 panel[4];
  Offset(panel, mode == kEmbedded ? kEmbeddedPanel : l.panel, 0, 0);
  ApplySlide(panel);
  if (mode == kCentred && textOnly) {
    // Whatever the slide did to the left edge, it ends at 531, which puts the middle of the 858
    // wide panel at x 960.
    const f32 dx = 531.0f - panel[0];
    panel[0] += dx;
    panel[2] += dx;
  }
  const f32 x = panel[0], y = panel[1];
  f32 box[4];
  Offset(box, l.frame, x, y);
  DrawCommonFrame160(box, layer, a);

  // NextPage has no upper limit, so page is checked before it is used as an index.
  if (!textOnly && !PopupJobQueued() && !IsClosing() && page >= 0 && page < 3) {
    if (const SUiSpriteRecord* picture = pictures[page].GetRecord(0)) {
      Offset(box, kPicture, x, y);
      g_Renderer2D.DrawSpriteInRect(*picture, box, layer, a, nullptr, true);
    }
  }
  if (const SUiSpriteRecord* ornament = GetCommonSprite(136)) {
    for (const auto& o : l.ornaments) {
      Offset(box, o, x, y);
      g_Renderer2D.DrawSpriteInRect(*ornament, box, layer, a, nullptr, true);
    }
  }

  CTextPrinter& p = g_TextPrinter;
  const char* title = g_HelpTextBank.GetText(0, static_cast<u32>(entry));
  p.ResetStyle();
  p.alignment = 2;
  p.size = p.lineHeight = 42.0f;
  p.SetColor(180);
  p.SetAlpha(a);
  const f32 titleWidth = l.title[2] - l.title[0];
  // Tries sizes 42 down to 2 and keeps 2 if none fits. The picture variant's box is 420 wide: a
  // title 500 wide at size 42, if its width follows the size, is about 417 at 35 and stops there.
  for (i32 i = 0; i + 1 < 42; ++i) {
    p.size = static_cast<f32>(42 - i);
    u32 w = 0;
    p.MeasureSize(title, &w, nullptr, 1);
    if (static_cast<f32>(w) <= titleWidth) break;
  }
  p.Print(title, x + (l.title[0] + l.title[2]) / 2.0f, y + (l.title[1] + l.title[3]) / 2.0f, layer);

  for (u32 i = 0; i < 10; ++i) {
    Offset(box, l.rule, x, y + 48.0f * static_cast<f32>(i));
    DrawCommonBar60(box, layer, a);
  }

  const u8 textIndex = page >= 0 && page < 3 ? row->pageTexts[page] : kNone;
  const char* text = textIndex == kNone ? kEmptyText : g_HelpTextBank.GetText(1, textIndex);
  p.ResetStyle();
  p.size = p.lineHeight = 36.0f;
  p.SetColor(51);
  p.wrapWidth = 720;
  p.lineSpacing = 12.0f;
  p.SetAlpha(a);
  // Only the size shrinks. Line height 36 plus spacing 12 stays equal to the 48 step of the ten
  // rules, hence the limit of fewer than 11 lines.
  for (i32 size = 36; size >= 1; --size) {
    p.size = static_cast<f32>(size);
    u32 lines = 0;
    p.Measure(text, nullptr, nullptr, &lines, 1);
    if (lines < 11) break;
  }
  p.Print(text, x + l.text[0], y + l.text[1], layer);

  char counter[32];
  std::snprintf(counter, sizeof counter, "%d%s%d", page + 1, pageSeparator ? pageSeparator : "",
                static_cast<i32>(GetPageCount()));
  p.ResetStyle();
  p.size = p.lineHeight = 30.0f;
  p.SetColor(51);
  p.SetAlpha(a);
  p.alignment = 1;
  p.fixedAdvanceOn = 1;
  p.fixedAdvance = static_cast<u32>((l.counter[3] - l.counter[1]) * 3.0f / 4.0f);
  p.wrapWidth = static_cast<i32>(l.counter[2] - l.counter[0]);
  p.Print(counter, x + l.counter[0], y + l.counter[1], layer);

  if (UiFlowStateId() == eSTATE_FIELD && g_pCaptionBar) g_pCaptionBar->Render(layer);
}
