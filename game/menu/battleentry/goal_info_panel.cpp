/*
 * Draws the details of a goal or of an unlock entry in one panel, and wraps that panel in a page
 * that cancel closes. The panel keeps a view and a subject index; SetGoal and SetUnlockEntry
 * switch them, and Draw picks the layout from them. Its condition rows are shown, opened, stepped
 * and drawn by the panel itself, for open conditions of the goal view. Texts, grades and gauge
 * levels are looked up from the global tables and progress data at each draw, so nothing shown is
 * cached. Drawing shares one text printer, whose style the helpers reset around their use.
 */
#include "game/menu/battleentry/goal_info_panel.h"

#include <algorithm>
#include <cstdio>

#include "game/data/campaign_data.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/data/texts.h"
#include "game/menu/battleentry/goal_list.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kGoalLinkCount = 25;
constexpr u32 kPanelLabelList = 6, kPanelDescriptionList = 2, kPanelEntryNameList = 22, kPanelMaterialList = 17;
constexpr u32 kPanelGradeLabel = 23, kPanelConditionLabel = 30, kPanelUnlockLabel = 31, kPanelFeatureLabel = 36;
// Indexed by the kind of the goal's condition, 0 to 3.
constexpr u32 kPanelConditionTexts[4] = {277, 278, 279, 280};
constexpr u32 kPanelLabelColour = 65, kPanelLabelOutline = 66, kPanelTextColour = 1, kPanelTitleColour = 68;
// Doubles as the answer for no scenario: GetGoalScenario returns it for a goal outside the table,
// and the description is skipped from this value up.
constexpr u32 kPanelScenarioCount = 365;
// Offset of the grade inside the raw scenario record, read as a single byte.
constexpr u32 kPanelGradeByte = 43;
constexpr u32 kFeatureSheet = 7405;
// Indexed by the bit number in the feature flags, as are the labels that start at
// kPanelFeatureLabel.
constexpr u32 kFeatureSprites[11] = {36, 33, 38, 49, 48, 31, 45, 44, 32, 47, 51};
constexpr u8 kGaugeColour[4] = {156, 236, 200, 255}, kGaugeFullColour[4] = {255, 184, 80, 255};

// Takes a position and a size and hands the renderer left, top, right and bottom. A null sprite
// draws nothing, so callers can pass a lookup's result straight in.
void PanelSprite(const SUiSpriteRecord* sprite, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha,
                 const u8* colour = nullptr) {
  if (!sprite) return;
  const f32 r[4] = {x, y, x + w, y + h};
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, colour, true);
}

void PanelBar(f32 x, f32 y, u32 layer, u8 alpha) {
  const f32 r[4] = {x, y, x + 636, y + 12};
  DrawCommonBar60(r, layer, alpha);
}

// A list-6 label: colour 65, outline 66, centred in the box.
void PanelLabel(u32 entry, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  const char* text = g_MenuTextBank.GetText(kPanelLabelList, entry);
  p.ResetStyle();
  // The size must be set before measuring, as the centring rests on the width: a text 60 wide in a
  // box of 90 starts 15 in. A text wider than its box hangs over equally on both sides.
  p.size = p.lineHeight = h;
  f32 tw = 0;
  p.MeasureWidth(text, &tw, nullptr, 1);
  p.SetEdge(3);
  p.SetColor(static_cast<i32>(kPanelLabelColour));
  p.SetOutlineColor(static_cast<i32>(kPanelLabelOutline));
  p.SetAlpha(alpha);
  p.Print(text, x + (w - tw) / 2, y, layer);
  p.ResetStyle();
}


// Wrapped at 600 px, size 24 lowered while it takes five lines or more.
void PanelDescription(const char* text, f32 x, f32 y, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 24;
  p.wrapWidth = 600;
  // Tries 24, 23, 22 and so on until the wrapped text has at most four lines, ending at size 1
  // whatever the length. The line height stays 24, so smaller text keeps the same line spacing.
  for (u32 lines = 0; p.size > 1.0f; p.size -= 1.0f) {
    p.Measure(text, nullptr, nullptr, &lines, 1);
    if (lines < 5) break;
  }
  p.SetColor(static_cast<i32>(kPanelTextColour));
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
  p.ResetStyle();
}

bool IsGoalIndex(u32 goal) { return goal < kGoalRows; }

}  // namespace

// Prints one line at height h, lowering the size by 1 until the text is no wider than w. The floor
// is size 1, at which the text is printed even if it is still too wide. The position stays the
// same, so shrunken text is neither centred nor moved.
void DrawFittedLine(const char* text, f32 x, f32 y, f32 w, f32 h, u32 colour, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = h;
  for (f32 tw = 0; p.size > 1.0f; p.size -= 1.0f) {
    p.MeasureWidth(text, &tw, nullptr, 1);
    if (tw <= w) break;
  }
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.Print(text, x, y, layer);
  p.ResetStyle();
}

// Returns the entry of the first link, in table order, that names this goal and whose entry is in
// state 2, or -1 when there is none. The free character page relies on that -1 to allow a goal
// with a single character.
i32 GetGoalActiveEntry(i32 goal) {
  if (goal < 0 || !IsGoalIndex(static_cast<u32>(goal))) return -1;
  for (u32 n = 0; n < kGoalLinkCount; ++n) {
    const S_GOAL_OVERRIDE* link = g_GoalTable.GetOverride(n);
    // The range test on the entry stands before the state lookup, so an entry number outside the
    // table is not looked up.
    if (link && link->row == static_cast<u32>(goal) && link->entry < kEntryCount &&
        g_ProgressData.GetEntryState(link->entry) == 2)
      return static_cast<i32>(link->entry);
  }
  return -1;
}

u32 GetGoalScenario(i32 goal) {
  if (goal < 0 || !IsGoalIndex(static_cast<u32>(goal))) return kPanelScenarioCount;
  return GetRowSetupValue(static_cast<u32>(goal));
}

// ---- the condition row -----------------------------------------------------------------------------

f32 CGoalConditionRow::Fill() const {
  if (!IsGoalIndex(goal)) return 0.0f;
  // Zero levels must leave before the division below.
  const u32 levels = g_GoalTable.GetLevelCount(goal, condition);
  if (levels == 0) return 0.0f;
  // Whole levels plus the share of the current one: level 1 of 3 with a ratio of 0.5 gives 1.5 / 3
  // = 0.5. The cap keeps the bar at 1 when the level and ratio together exceed the level count.
  const f32 reached = static_cast<f32>(g_ProgressData.GetGoalLevel(goal, condition)) +
                      g_ProgressData.GetGoalRatio(goal, condition);
  return std::min(reached, static_cast<f32>(levels)) / static_cast<f32>(levels);
}

void CGoalConditionRow::Draw(u32 layer) {
  if (!IsGoalIndex(goal)) return;
  const u8 alpha = GetAlpha();
  // The bar sits 12 below the top of the rect, which leaves room for the pips that start at y -
  // 12.
  const f32 x = rect[0], y = rect[1] + 12;
  const SUiSpriteRecord* frame = GetCommonSprite(kFrameSprite);
  g_Renderer2D.DrawThreeSliceSprite(frame, x, y, x + kWidth, y + 24, 12, 36, layer, alpha, nullptr, 1.0f);
  const f32 fill = Fill();
  if (const SUiSpriteRecord* gauge = GetCommonSprite(kGaugeSprite); gauge && fill > 0.0f)
    PanelSprite(gauge, x, y, kWidth * fill, 24, layer, alpha, fill >= 1.0f ? kGaugeFullColour : kGaugeColour);
  const u32 levels = g_GoalTable.GetLevelCount(goal, condition);
  const u32 level = g_ProgressData.GetGoalLevel(goal, condition);
  // Pips are drawn for two or three levels; other counts show the bar alone.
  if (levels != 2 && levels != 3) return;
  // Pips are 24 wide and end at the right edge of the bar: with three levels they start 72, 48 and
  // 24 before it. Those below the reached level are full, so level 1 fills the leftmost.
  for (u32 k = 0; k < levels; ++k)
    PanelSprite(GetCommonSprite(k < level ? kPipFull : kPipEmpty), x + kWidth - 24.0f * (levels - k), y - 12, 24, 24,
                layer, alpha);
}

// ---- the panel ---------------------------------------------------------------------------------------

bool CGoalInfoPanel::Init(orgl::IMemoryAllocator* allocator) {
  rect[0] = kInitRect[0];
  rect[1] = kInitRect[1];
  rect[2] = kInitRect[2];
  rect[3] = kInitRect[3];
  for (CGoalConditionRow*& row : rows) {
    row = CreateMenuObject<CGoalConditionRow>(allocator);
    if (!row) return false;
    // The panel places the rows from its own slid position, so a slide of their own would move
    // them a second time.
    row->slideKind = kSlideNone;
  }
  for (u32 k = 0; k < kConditions; ++k) rows[k]->condition = k;
  return true;
}

void CGoalInfoPanel::Term(orgl::IMemoryAllocator* allocator) {
  for (CGoalConditionRow*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
}

void CGoalInfoPanel::SetGoal(u32 goal) {
  view = kGoalView;
  subject = goal;
  // Rows that do not exist yet are skipped; the goal they miss is not handed over later by Init.
  for (CGoalConditionRow* row : rows)
    if (row) row->goal = goal;
}

// The rows keep their last goal, but ConditionOpen answers false in this view, so they are neither
// opened, stepped nor drawn.
void CGoalInfoPanel::SetUnlockEntry(u32 entry) {
  view = kUnlockView;
  subject = entry;
}

// The one gate for the rows: showing, opening, stepping and drawing all ask it. It tests the index
// first, so a subject outside the goal table opens nothing.
bool CGoalInfoPanel::ConditionOpen(u32 k) const {
  return view == kGoalView && IsGoalIndex(subject) && g_ProgressData.IsGoalOpen(subject, k);
}

// The stored grade counts from zero: 0 gives one star, 4 gives five, and large values stop at
// kMaxGradeBoxes.
u32 CGoalInfoPanel::GradeStars(u32 gradeByte) { return std::min(gradeByte + 1, kMaxGradeBoxes); }

void CGoalInfoPanel::Hide() {
  // Every row is hidden, not just those open now, because the goal or view may have changed since
  // they were shown. Close does the same.
  for (CGoalConditionRow* row : rows) row->Hide();
  CMenuPart::Hide();
}

void CGoalInfoPanel::Show() {
  for (u32 k = 0; k < kConditions; ++k)
    if (ConditionOpen(k)) rows[k]->Show();
  CMenuPart::Show();
}

void CGoalInfoPanel::Open() {
  for (u32 k = 0; k < kConditions; ++k)
    if (ConditionOpen(k)) rows[k]->Open();
  CMenuPart::Open();
}

void CGoalInfoPanel::Close() {
  for (CGoalConditionRow* row : rows) row->Close();
  CMenuPart::Close();
}

u32 CGoalInfoPanel::Update(f32 dt) {
  // The rows get their time from here, before the panel's own update.
  if (view == kGoalView)
    for (u32 k = 0; k < kConditions; ++k)
      if (ConditionOpen(k)) rows[k]->Step(dt);
  return CMenuPart::Update(dt);
}

void CGoalInfoPanel::Draw(u32 layer) {
  f32 r[4];
  // The slide is applied to a copy, so the panel's stored rect stays at its resting place.
  GetRect(r);
  ApplySlide(r);
  const f32 at[2] = {r[0], r[1]};
  if (view == kGoalView)
    DrawGoal(at, layer, GetAlpha());
  else if (view == kUnlockView)
    DrawUnlock(at, layer, GetAlpha());
  g_TextPrinter.ResetStyle();
}

void CGoalInfoPanel::DrawGoal(const f32 at[2], u32 layer, u8 alpha) const {
  // Goals outside the table draw nothing at all.
  if (!IsGoalIndex(subject)) return;
  const f32 L = at[0], T = at[1];
  const f32 frame[4] = {L, T, L + 732, T + 618};
  DrawCommonFrame62(frame, layer, alpha);
  const f32 title[4] = {L + 30, T + 48, L + 702, T + 108};
  DrawCommonFrame57(title, layer, alpha);
  const u32 scenario = GetGoalScenario(static_cast<i32>(subject));
  // In other title modes the title frame stays empty and the description is left out as well.
  if (titleMode == kTitleWithEntry) {
    const i32 entry = GetGoalActiveEntry(static_cast<i32>(subject));
    if (entry >= 0)
      DrawFittedLine(g_MainTextBank.GetText(kPanelEntryNameList, static_cast<u32>(entry)), L + 96, T + 60, 540, 36,
                     kPanelTitleColour, layer, alpha);
    if (scenario < kPanelScenarioCount)
      PanelDescription(g_MenuTextBank.GetText(kPanelDescriptionList, scenario), L + 66, T + 112, layer, alpha);
  }
  PanelLabel(kPanelGradeLabel, L + 66, T + 232, 90, 30, layer, alpha);
  const S_SCENARIO_RECORD* record = g_ScenarioTable.GetRecord(scenario);
  const u32 gradeByte = record ? reinterpret_cast<const u8*>(record)[kPanelGradeByte] : 0;
  // The row has ten boxes: a larger grade fills them all.
  const u32 stars = GradeStars(gradeByte);
  for (u32 k = 0; k < stars; ++k)
    PanelSprite(GetCommonSprite(kGradeSprite), L + 186 + 36.0f * static_cast<f32>(k), T + 216, 48, 48, layer, alpha);
  PanelBar(L + 48, T + 258, layer, alpha);
  PanelLabel(kPanelConditionLabel, L + 66, T + 268, 120, 30, layer, alpha);
  if (const SUiSpriteRecord* s = GetMenuSheetSprite(14)) {
    // Scales the sprite to a height of 36 and keeps its proportions: 48 by 24 becomes 72 by 36. A
    // sprite without height falls back to a square, which avoids dividing by zero.
    const f32 w = s->height > 0 ? 36.0f * static_cast<f32>(s->width) / static_cast<f32>(s->height) : 36.0f;
    PanelSprite(s, L + 198, T + 262, w, 36, layer, alpha);
  }
  PanelBar(L + 48, T + 294, layer, alpha);
  char line[256];
  for (u32 k = 0; k < kConditions; ++k) {
    if (!ConditionOpen(k)) continue;
    const S_GOAL_DEFINITION* goal = g_GoalTable.GetGoal(subject, k);
    // The place depends on k and not on the number drawn so far, so a closed condition leaves its
    // 60 units empty.
    const f32 y = T + 312 + 60.0f * static_cast<f32>(k);
    line[0] = '\0';
    // Without a definition, or with a kind beyond the four texts, the line stays empty while the
    // gauge is still drawn.
    if (goal && goal->kind < 4) {
      const char* format = g_MenuTextBank.GetText(kPanelLabelList, kPanelConditionTexts[goal->kind]);
      // Kinds 0 and 1 fill in a person or a material; for the others, and for a material outside
      // the table, the format receives an empty name.
      char name[128] = {};
      if (goal->kind == 0) GetPersonDisplayName(goal->event, name, sizeof name, true, 0);
      if (goal->kind == 1 && goal->event < kRewardMaterials)
        std::snprintf(name, sizeof name, "%s", g_MainTextBank.GetText(kPanelMaterialList, goal->event));
      const char* names[1] = {name};
      const S_FORMAT_ARGS args{nullptr, 0, names, 1};
      FormatText(line, sizeof line, format, args);
    }
    DrawFittedLine(line, L + 66, y, 300, 30, kPanelTextColour, layer, alpha);
    CGoalConditionRow* row = rows[k];
    // The row's rect is rewritten at each draw, just before rendering, so the gauge follows the
    // panel while it slides.
    row->rect[0] = L + 390;
    row->rect[1] = T + 300 + 60.0f * static_cast<f32>(k);
    row->rect[2] = CGoalConditionRow::kWidth;
    row->rect[3] = CGoalConditionRow::kHeight;
    row->Render(layer);
    if (g_ProgressData.GetGoalCompletion(subject, k) >= 1.0f)
      PanelSprite(GetCommonSprite(kDoneStamp), L, T + 288 + 60.0f * static_cast<f32>(k), 72, 72, layer, alpha);
  }
}

void CGoalInfoPanel::DrawUnlock(const f32 at[2], u32 layer, u8 alpha) const {
  if (subject >= kUnlockListEntries) return;
  const f32 L = at[0], T = at[1];
  const f32 frame[4] = {L, T, L + 732, T + 504};
  DrawCommonFrame62(frame, layer, alpha);
  const f32 title[4] = {L + 30, T + 48, L + 702, T + 108};
  DrawCommonFrame57(title, layer, alpha);
  DrawFittedLine(GetUnlockListText(subject), L + 96, T + 60, 540, 36, kPanelTitleColour, layer, alpha);
  const u32 scenario = GetUnlockValueForChapter(subject);
  // A description is drawn for scenario values from 150 to 209, both included.
  if (scenario >= 150 && scenario <= 209)
    PanelDescription(g_MenuTextBank.GetText(kPanelDescriptionList, scenario), L + 66, T + 112, layer, alpha);
  PanelLabel(kPanelUnlockLabel, L + 66, T + 232, 150, 30, layer, alpha);
  PanelBar(L + 48, T + 258, layer, alpha);
  const S_UNLOCK_CATEGORY_HEADER* header = g_UnlockListTable.GetCategoryHeader(subject);
  // Without a header no feature bit is set, so the frame and labels appear with no icons.
  const u32 features = header ? header->flags : 0;
  static constexpr f32 kIconX[3] = {48, 276, 492}, kLabelX[3] = {100, 320, 540};
  for (u32 i = 0; i < 11; ++i) {
    if (!(features & (1u << i))) continue;
    // Leaves out feature 4 for entries 3 to 6. Its cell at the top of the middle column stays
    // empty, as the other features keep their places.
    if (i == 4 && subject >= 3 && subject <= 6) continue;
    // Fills columns of four from top to bottom: feature 9 falls in column 2, cell 1, which puts
    // its icon at L + 492, T + 324 and its label at L + 540, T + 336.
    const u32 column = i < 4 ? 0 : i < 8 ? 1 : 2;
    const u32 cell = i - 4 * column;
    const f32 y = T + 270 + 54.0f * static_cast<f32>(cell);
    PanelSprite(GetEntrySheetSprite(kFeatureSheet, kFeatureSprites[i]), L + kIconX[column], y, 48, 48, layer, alpha);
    DrawFittedLine(g_MenuTextBank.GetText(kPanelLabelList, kPanelFeatureLabel + i), L + kLabelX[column], y + 12, 144,
                   24, kPanelTextColour, layer, alpha);
  }
}

CGoalInfoPanel* CreateGoalInfoPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGoalInfoPanel>(allocator);
}

// ---- the goal detail page ----------------------------------------------------------------------------

bool CGoalDetailPage::OnInit(orgl::IMemoryAllocator* allocator) {
  panel = CreateGoalInfoPanel(allocator);
  if (!panel || !AllocChildren(allocator, 1)) return false;
  // Init writes its own rect into the panel, so the page's rect can be copied in only once the
  // panel has been made.
  std::copy(kPanelRect, kPanelRect + 4, panel->rect);
  SetChild(0, panel, kDefaultChildLayer, false, false, false, false);
  return true;
}

void CGoalDetailPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, panel);
  panel = nullptr;
}

void CGoalDetailPage::SetupGoalDetail(u32 newMode, i32 newGoal) {
  mode = newMode;
  goal = newGoal;
  panel->titleMode = CGoalInfoPanel::kTitleWithEntry;
  // Any negative goal becomes the largest index, which fails the table check, so the panel draws
  // nothing. The panel must already exist when this is called.
  panel->SetGoal(newGoal < 0 ? 0xFFFFFFFFu : static_cast<u32>(newGoal));
}

void CGoalDetailPage::UpdateInput(f32) {
  if (UiGetPad(param).pressed & menu::CancelButtonMask()) {
    // Cancel is the one button this page reacts to, and 2 is the result it closes with.
    CloseWithResult(2);
    UiPlaySe(kSeCancel);
  }
}

CGoalDetailPage* CreateGoalDetailPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGoalDetailPage>(allocator);
}
