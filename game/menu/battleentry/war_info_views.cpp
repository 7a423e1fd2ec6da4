/*
 * Draws the scenario, reward and record panels for one war and runs their opening and closing.
 * Each Draw begins with DrawHead, which checks the war, paints the frame and title and returns the
 * slid top-left corner that the later coordinates are offset from. Texts go through the shared
 * g_TextPrinter, so the helpers reset its style before and after printing. State comes from
 * outside through SetWar, SetScenarioPanelIds and highlightSlot, while Update advances the
 * embedded gauge, the badge cells and the highlight time that Draw reads.
 */
#include "game/menu/battleentry/war_info_views.h"

#include <cassert>

#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/hud/hud_clock_gauge.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kViewLabelList = 6, kViewMainNameList = 29, kViewConditionList = 21;
// kViewHintCount bounds the hint ids: an id of 50 or more prints an empty hint instead of reaching
// the text bank.
constexpr u32 kViewDescriptionList = 2, kViewSecondList = 4, kViewHintList = 12, kViewHintCount = 50;
constexpr u32 kViewLabelColour = 65, kViewLabelOutline = 66, kViewTextColour = 1, kViewTitleColour = 68;
constexpr u32 kViewTextBytes = 1024;
constexpr u32 kViewHudGroup = 2, kViewCommonGroup = 1;

// Takes a corner and a size and turns them into the edge rectangle the renderer wants. A sprite
// number without a record draws nothing.
void ViewSprite(u32 n, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha) {
  if (const SUiSpriteRecord* sprite = GetCommonSprite(n)) {
    const f32 r[4] = {x, y, x + w, y + h};
    g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
  }
}

void ViewBar(f32 x, f32 y, f32 w, u32 layer, u8 alpha) {
  const f32 r[4] = {x, y, x + w, y + 12};
  DrawCommonBar60(r, layer, alpha);
}

// A label of list 6: size, style mode 3, colour 65 with outline 66;
// narrowed while wider than `limit` (0: no limit).
void ViewLabel(u32 entry, f32 x, f32 y, f32 size, f32 limit, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  const char* text = g_MenuTextBank.GetText(kViewLabelList, entry);
  p.ResetStyle();
  p.size = p.lineHeight = size;
  // The size drops one unit at a time until the text fits, and the loop ends at size 1 even if it
  // still does not. lineHeight keeps the starting size, so narrowing does not change it.
  while (limit > 0 && p.size > 1.0f) {
    f32 w = 0;
    p.MeasureWidth(text, &w, nullptr, 1);
    if (w <= limit) break;
    p.size -= 1.0f;
  }
  p.SetEdge(3);
  p.SetColor(static_cast<i32>(kViewLabelColour));
  p.SetOutlineColor(static_cast<i32>(kViewLabelOutline));
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
  p.ResetStyle();
}

// Plain text in colour 1: narrowed while wider than `limit` (0: none), or,
// wrapped at `wrap`, while it takes more than `maxLines` lines (0: none).
void ViewText(const char* text, f32 x, f32 y, f32 size, i32 wrap, f32 limit, u32 maxLines, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = size;
  // Wrapping has to be set before the loop below, because the line count it measures depends on
  // wrapWidth.
  if (wrap > 0) {
    p.wrapWidth = wrap;
    p.lineSpacing = 4;
  }
  // A width limit takes precedence over maxLines; with neither, the loop ends at once and the text
  // keeps its size. For the description, size 24 wrapped at 600 shrinks to 23, 22 and so on until
  // it takes four lines or fewer.
  while (p.size > 1.0f) {
    if (limit > 0) {
      f32 w = 0;
      p.MeasureWidth(text, &w, nullptr, 1);
      if (w <= limit) break;
    } else if (maxLines > 0) {
      u32 lines = 0;
      p.Measure(text, nullptr, nullptr, &lines, 1);
      if (lines <= maxLines) break;
    } else {
      break;
    }
    p.size -= 1.0f;
  }
  p.SetColor(static_cast<i32>(kViewTextColour));
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
  p.ResetStyle();
}

}  // namespace

// ---- common ----------------------------------------------------------------------------------------

u32 CWarInfoView::Update(f32) {
  // The base animation tells when a transition is over; this turns it into the final state. The 2
  // is returned in the same step that hides the panel, so a caller sees it once per closing.
  if (state == kOpening && IsAnimDone()) {
    Show();
  } else if (state == kClosing && IsAnimDone()) {
    Hide();
    return 2;
  }
  return 0;
}

bool CWarInfoView::DrawHead(f32 origin[2], u32 layer, u8 alpha) const {
  // Checked before anything is drawn or origin is written, so a caller must not use origin after
  // false.
  if (!GetEntryWarRecord(war)) return false;
  f32 at[4];
  GetRect(at);
  // The slide is applied before origin is taken, so everything the panels draw from origin moves
  // along with the frame.
  ApplySlide(at);
  origin[0] = at[0];
  origin[1] = at[1];
  const f32 L = at[0], T = at[1];
  const f32 frame[4] = {L, T, L + kWidth, T + kHeight};
  DrawCommonFrame62(frame, layer, alpha);
  const f32 plate[4] = {L + 30, T + 48, L + 702, T + 108};
  const u8 plateColour[4] = {64, 24, 12, alpha};
  DrawCommonFrame56(plate, layer, plateColour);

  const S_SCENARIO_RECORD* scenario = GetEntryScenarioRecord(war);
  // A war without a scenario record still gets its frame and plate, with an empty title.
  const char* name = scenario ? g_MainTextBank.GetText(kViewMainNameList, scenario->name) : "";
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 36;
  while (p.size > 1.0f) {
    f32 w = 0;
    p.MeasureWidth(name, &w, nullptr, 1);
    if (w <= 540) break;
    p.size -= 1.0f;
  }
  p.alignment = 2;
  p.SetColor(static_cast<i32>(kViewTitleColour));
  p.SetAlpha(alpha);
  // 96 + 270 is 366, half of the panel's 732, and the 540 limit above leaves 270 on either side of
  // that point.
  p.Print(name, L + 96 + 270, T + 60 + 18, layer);
  p.ResetStyle();
  return true;
}

// ---- scenario panel --------------------------------------------------------------------------------

bool CScenarioInfoPanel::Init(orgl::IMemoryAllocator* allocator) {
  gauge = CMenuObject::Create<CHudClockGauge>(allocator, &g_UiResourceGroups[kViewHudGroup],
                                              &g_UiResourceGroups[kViewCommonGroup]);
  return gauge != nullptr;
}

void CScenarioInfoPanel::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, gauge);
  gauge = nullptr;
}

u32 CScenarioInfoPanel::Update(f32 dt) {
  // Both ids must be set. With either at its none value the gauge is neither stepped nor set up
  // and keeps what it last had.
  if (gauge && scenarioId != kNoScenario && startPeriod != kNoPeriod) {
    gauge->Step(dt);
    SetupBattleClockGauge(gauge, startPeriod, scenarioId, CHudClockGauge::kModeFrozenHand);
  }
  return CWarInfoView::Update(dt);
}

void CScenarioInfoPanel::Open() {
  if (gauge) {
    // The gauge is a separate object with its own transition, so it is opened and closed along
    // with the panel.
    gauge->slideKind = 3;
    gauge->Open();
  }
  CMenuObject::Open();
}

void CScenarioInfoPanel::Close() {
  if (gauge) gauge->Close();
  CMenuObject::Close();
}

void CScenarioInfoPanel::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  f32 o[2];
  if (!DrawHead(o, layer, alpha)) return;
  const f32 L = o[0], T = o[1];
  const S_SCENARIO_RECORD* record = GetEntryScenarioRecord(war);
  // The cast relies on DrawHead having found a record for this war; -1 has already returned above.
  const u32 scenario = g_WarTable.GetScenarioId(static_cast<u32>(war));

  ViewText(g_MenuTextBank.GetText(kViewDescriptionList, scenario), L + 66, T + 112, 24, 600, 0, 4, layer, alpha);
  ViewLabel(23, L + 66, T + 230, 30, 0, layer, alpha);
  // The stored byte counts from 0, so one is added: a byte of 2 gives three stars, at x offsets
  // 186, 222 and 258. Without a record there are none.
  const u32 stars = record ? static_cast<u32>(GetEntryScenarioByte(war, 43)) + 1 : 0;
  for (u32 k = 0; k < stars; ++k) ViewSprite(39, L + 186 + 36 * static_cast<f32>(k), T + 218, 48, 48, layer, alpha);
  ViewLabel(24, L + 66, T + 278, 30, 0, layer, alpha);
  ViewText(g_MenuTextBank.GetText(kViewSecondList, GetWarSecondText(war)), L + 66, T + 320, 24, 600, 0, 0, layer,
           alpha);
  ViewLabel(25, L + 66, T + 402, 30, 120, layer, alpha);
  const u32 period = GetWarStartPeriod(war);
  // Period 12 means no start time: the label stays and the value is left out.
  if (period < kNoPeriod) ViewText(GetMenuListText12(period), L + 216, T + 402, 30, 0, 210, 0, layer, alpha);
  ViewLabel(26, L + 66, T + 450, 30, 120, layer, alpha);
  char count[64] = {};
  const i32 value = GetEntryScenarioByte(war, 44);
  const char* unit = g_MenuTextBank.GetText(kViewLabelList, 32);
  const S_FORMAT_ARGS args{&value, 1, &unit, 1};
  // The number and its unit are joined into one string, so they print as a single run with no gap
  // to work out.
  FormatText(count, sizeof count, "%d%s", args);
  ViewText(count, L + 216, T + 450, 30, 0, 0, 0, layer, alpha);
  ViewBar(L + 48, T + 260, 636, layer, alpha);
  ViewBar(L + 48, T + 308, 636, layer, alpha);
  ViewBar(L + 48, T + 432, 396, layer, alpha);
  ViewBar(L + 48, T + 480, 396, layer, alpha);
  if (gauge) {
    // A 216 x 216 square, set anew at each draw because L and T change while the panel slides.
    gauge->rect[0] = L + 450;
    gauge->rect[1] = T + 380;
    gauge->rect[2] = L + 666;
    gauge->rect[3] = T + 596;
    gauge->Render(layer);
  }
}

void SetScenarioPanelIds(CScenarioInfoPanel* panel, u32 scenarioId, u32 startPeriod) {
  assert(panel);
  // Out-of-range ids are folded into the none values here, so Update can test for equality with
  // those two alone.
  panel->scenarioId = scenarioId < kScenarioCount ? scenarioId : CScenarioInfoPanel::kNoScenario;
  panel->startPeriod = startPeriod < CScenarioInfoPanel::kNoPeriod ? startPeriod : CScenarioInfoPanel::kNoPeriod;
}

// ---- reward view -----------------------------------------------------------------------------------

bool CWarRewardView::Init(orgl::IMemoryAllocator* allocator) {
  for (CSpriteCell*& cell : badges) {
    cell = CMenuObject::Create<CSpriteCell>(allocator);
    // The cells made before a failure stay in badges, where Term destroys them.
    if (!cell) return false;
  }
  return true;
}

void CWarRewardView::Term(orgl::IMemoryAllocator* allocator) {
  for (CSpriteCell*& cell : badges) {
    CMenuObject::Destroy(allocator, cell);
    cell = nullptr;
  }
}

// Reached through SetWar, so each change of war opens the badge cells again.
void CWarRewardView::Refresh() {
  for (CSpriteCell* cell : badges)
    if (cell) cell->Open();
}

u32 CWarRewardView::Update(f32 dt) {
  // Both directions are clamped: with a step of 1, 29.5 rises to 30 and 0.5 falls to 0. Draw
  // divides by the same limit, which keeps its fraction within 0 to 1.
  if (highlightSlot == -1)
    highlightTime = highlightTime - dt > 0 ? highlightTime - dt : 0.0f;
  else
    highlightTime = highlightTime + dt < kHighlightFrames ? highlightTime + dt : kHighlightFrames;
  for (CSpriteCell* cell : badges)
    if (cell) cell->Step(dt);
  return CWarInfoView::Update(dt);
}

void CWarRewardView::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  f32 o[2];
  if (!DrawHead(o, layer, alpha)) return;
  const f32 L = o[0], T = o[1];
  ViewLabel(27, L + 66, T + 138, 30, 0, layer, alpha);
  ViewBar(L + 48, T + 168, 636, layer, alpha);
  const f32 lit = highlightTime / kHighlightFrames;
  for (u32 k = 0; k < 4; ++k) {
    const u16 id = GetWarRewardId(war, k);
    if (id == kNoRewardSlot) continue;
    // The height comes from the slot number and not from the rewards drawn so far, so a skipped
    // slot leaves its gap.
    const f32 y = T + 72 * static_cast<f32>(k);
    const u8 s = GetWarRewardState(war, k);
    u32 at = layer;
    if (static_cast<i32>(k) == highlightSlot) {
      // The shade is drawn at layer + 1, so the highlighted slot moves to layer + 2 to stay bright
      // above it.
      at = layer + 2;
      const f32 r[4] = {L + 42, y + 172, L + 690, y + 260};
      // The frame fades in with the highlight: after 15 of 30 frames lit is 0.5 and the alpha is
      // 127.
      DrawCommonFrame57(r, at, static_cast<u8>(lit * 255.0f));
    }
    char text[kViewTextBytes] = {};
    // An earned reward that has not been revealed yet is still below eREWARD_SHOWN, so it shows
    // its hint and not its name.
    if (s < eREWARD_SHOWN) {
      const u16 hintId = GetRewardWord(id, 0);
      const char* hint = hintId < kViewHintCount ? g_MenuTextBank.GetText(kViewHintList, hintId) : "";
      const S_FORMAT_ARGS args{nullptr, 0, &hint, 1};
      FormatText(text, sizeof text, g_MenuTextBank.GetText(kViewLabelList, 67), args);
      ViewSprite(101, L - 24, y + 162, 84, 84, at, alpha);
    } else {
      CTextPrinter::CopyText(text, sizeof text, id < kRewardRecordCount ? GetJoinRecordName(id) : "");
      // The badge belongs to this one state; a reward in a later state shows its name without it.
      if (s == eREWARD_SHOWN && badges[k]) {
        const f32 b[4] = {L - 30, y + 180, L + 66, y + 228};
        badges[k]->SetCell(b);
        badges[k]->Render(at);
      }
    }
    ViewText(text, L + 66, y + 190, 24, 600, 0, 2, at, alpha);
  }
  // Tested on the time and not on the slot, so the screen brightens gradually after highlightSlot
  // returns to -1. At 15 frames the shade's alpha is 110, at 30 it is 220.
  if (highlightTime > 0) {
    const u8 shade[4] = {0, 0, 0, static_cast<u8>(lit * kShadeAlpha)};
    g_Renderer2D.FillRectXY(0, 0, 1920, 1080, shade, layer + 1, true);
  }
}

// ---- record view -----------------------------------------------------------------------------------

void CWarRecordView::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  f32 o[2];
  if (!DrawHead(o, layer, alpha)) return;
  const f32 L = o[0], T = o[1];
  ViewLabel(28, L + 66, T + 162, 30, 0, layer, alpha);
  // Grades have consecutive sprites from 110, so grade 2 draws sprite 112.
  ViewSprite(110 + GetWarGrade(war), L + 210, T + 120, 72, 84, layer, alpha);
  ViewLabel(29, L + 66, T + 234, 28, 0, layer, alpha);
  for (u32 k = 0; k < 4; ++k) {
    const u16 id = GetWarRewardId(war, k);
    // This also drops the empty-slot id; the remaining conditions keep the row of their slot.
    if (id >= kRewardRecordCount) continue;
    const f32 y = T + 72 * static_cast<f32>(k);
    // A met condition gets one sign, an unmet one that a reward depends on gets another, and any
    // other unmet condition shows its text alone.
    if (IsWarConditionMet(war, k))
      ViewSprite(43, L, y + 258, 72, 72, layer, alpha);
    else if (IsRewardCondition(id))
      ViewSprite(100, L - 60, y + 260, 132, 60, layer, alpha);
    ViewText(g_MainTextBank.GetText(kViewConditionList, id), L + 66, y + 280, 24, 612, 0, 2, layer, alpha);
  }
  ViewBar(L + 48, T + 192, 636, layer, alpha);
  ViewBar(L + 48, T + 264, 636, layer, alpha);
}

CScenarioInfoPanel* CreateScenarioInfoPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CScenarioInfoPanel>(allocator);
}
CWarRewardView* CreateWarRewardView(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarRewardView>(allocator);
}
CWarRecordView* CreateWarRecordView(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarRecordView>(allocator);
}
