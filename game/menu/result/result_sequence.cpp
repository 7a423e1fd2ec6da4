#include "game/menu/result/result_sequence.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "game/data/game_flags.h"
#include "game/hud/fieldmenu/common_menu_part.h"
#include "game/hud/hud_common.h"
#include "game/menu/menu_services.h"
#include "game/menu/result/growth_result_page.h"
#include "game/menu/result/material_gain_page.h"
#include "game/menu/result/result_pages.h"
#include "game/menu/result/skill_result_pages.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace result_sequence_local {
constexpr u32 kHudGroup = 2;
constexpr u32 kHudSheet = 17222;
// A criterion's kind is added to kLabelSprite, so kinds 0 to 7 take sprites 2 to 9, just below the
// grade label at 10.
constexpr u32 kBackdropSprite = 11, kStripSprite = 0, kPanelSprite = 1, kLabelSprite = 2, kGradeLabelSprite = 10;
// A rank is added to kRankSprite: ranks 0 to 4 take sprites 110 to 114, and drawing skips a rank
// above kLastRank.
constexpr u32 kRankSprite = 110, kFlareSprite = 28, kBurstSprite = 74;
constexpr u32 kHeaderTitle = 25;
constexpr u32 kSeReveal = 18;
constexpr u32 kBackdropLayer = 5, kPopupLayer = 8;
constexpr u32 kValueColour = 1;
constexpr u32 kFlareColour = 0;
constexpr f32 kValueSize = 36;
constexpr f32 kTimeAdvance = 27;  // size x 0.75
constexpr u32 kLastRank = 4;
constexpr f32 kRowPitch = 72;
constexpr f32 kPi = 3.14159265358979f;

const SUiSpriteRecord* HudSheetSprite(u32 n) { return HudSprite(&g_UiResourceGroups[kHudGroup], kHudSheet, n); }

// Takes a position and a size and turns them into the left, top, right and bottom edges that
// DrawHudSprite is given.
void SpriteAt(const SUiSpriteRecord* sprite, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha,
              const u8* colour = nullptr) {
  const f32 r[4] = {x, y, x + w, y + h};
  DrawHudSprite(sprite, r, layer, alpha, colour);
}

// A missing panel counts as not showing, so code that waits on the popup goes on without one.
bool PopupShowing() { return g_pPopupPanel && !g_pPopupPanel->IsHidden(); }

// The four criteria, the grade and its bonus; none without results.
SMenuGradeResult ReadGradeResult() {
  IMenuBattleResults* results = menu::BattleResults();
  return results ? results->GradeResult() : SMenuGradeResult{};
}

CMenuWindow* MakeStageGrade(orgl::IMemoryAllocator* a) { return CreateStageGradePage(a); }
CMenuWindow* MakeHeader(orgl::IMemoryAllocator* a) { return CreateResultOverlayWindow(a); }
CMenuWindow* MakeStandIn(orgl::IMemoryAllocator* a) { return CreateResultStandInPage(a); }
CMenuWindow* MakeGrowth(orgl::IMemoryAllocator* a) { return CreateGrowthResultPage(a); }
CMenuWindow* MakeSkillGain(orgl::IMemoryAllocator* a) { return CreateSkillGainPage(a); }
CMenuWindow* MakeSkillList(orgl::IMemoryAllocator* a) { return CreateSkillListPage(a); }
CMenuWindow* MakeMaterials(orgl::IMemoryAllocator* a) { return CreateMaterialGainPage(a); }
CMenuWindow* MakeMissions(orgl::IMemoryAllocator* a) { return CreateMissionResultPage(a); }
CMenuWindow* MakeRewards(orgl::IMemoryAllocator* a) { return CreateStageRewardPage(a); }
CMenuWindow* MakeMerit(orgl::IMemoryAllocator* a) { return CreateMeritResultPage(a); }

// Indexed by page number, so the order must match the layout's page constants. An entry here is
// used where the caller supplies no factory of its own.
constexpr MenuPageFactory kOwnFactories[CResultSequenceLayout::kPageCount] = {
    &MakeMissions,  &MakeStageGrade, &MakeRewards, &MakeGrowth, &MakeSkillGain,
    &MakeSkillList, &MakeMaterials,  &MakeMerit,   &MakeHeader,
};
}  // namespace result_sequence_local
namespace rsl = result_sequence_local;

// ---- value formats ----------------------------------------------------------------------------------

bool FormatGradeValue(u32 kind, u32 value, u32 value2, char* out, u32 size) {
  assert(out && size > 0);
  out[0] = '\0';
  // Clamped to the largest int first, since a bigger u32 would print as a negative number.
  const int v = static_cast<int>(std::min<u32>(value, 0x7FFFFFFF));
  int n = 0;
  switch (kind) {
    case 0:
      // The value counts sixtieths of a second. For example, 7384 gives 7384 / 3600 = 2, 123 % 60
      // = 3 and 7384 % 60 = 4, printed as 02, 03 and 04; the last pair runs from 00 to 59.
      n = std::snprintf(out, size, "%02d'%02d%s%02d", v / 3600, (v / 60) % 60, "\xE2\x80\x9D", v % 60);
      break;
    case 1:
    case 2:
    case 5:
    case 6:
      n = std::snprintf(out, size, "%d", v);
      break;
    case 3:
      n = std::snprintf(out, size, "%d / %d", v, static_cast<int>(std::min<u32>(value2, 0x7FFFFFFF)));
      break;
    case 4:
      // Multiplied in 64 bits and clamped afterwards, so a large value cannot wrap round before
      // the limit applies.
      n = std::snprintf(out, size, "%d", static_cast<int>(std::min<u64>(u64{value} * 10, 0x7FFFFFFF)));
      break;
    case 7:
      n = std::snprintf(out, size, "%d %%", v);
      break;
    default:
      return false;
  }
  return n >= 0;
}

// Returns how full the gauge is for kinds 4 and 5, and -1 for kinds that are shown as text;
// DrawRow chooses between the two by the sign. A larger value empties the gauge, but the caps of
// 800 and 400 keep at least 0.2 of it. For kind 4, a value of 30 becomes 300 and gives 0.7.
f32 GradeGaugeRatio(u32 kind, u32 value) {
  if (kind == 4) return (1000.0f - static_cast<f32>(std::min<u64>(u64{value} * 10, 800))) / 1000.0f;
  if (kind == 5) return (500.0f - static_cast<f32>(std::min<u32>(value, 400))) / 500.0f;
  return -1.0f;
}

void GradeGaugeColour(f32 ratio, u8 out[4]) {
  static constexpr u8 kRed[4] = {248, 104, 104, 255}, kYellow[4] = {248, 236, 84, 255},
                      kGreen[4] = {160, 248, 112, 255};
  // The limits belong to the higher colour: 0.25 is already yellow and 0.5 already green. The
  // smallest ratio GradeGaugeRatio gives for a gauge, 0.2, is red.
  const u8* c = ratio < 0.25f ? kRed : ratio < 0.5f ? kYellow : kGreen;
  std::copy(c, c + 4, out);
}

// Grows in a straight line from 0.2 at time 0 to full size at 10 and holds there; time 5 gives
// 0.6.
f32 GradeBurstScale(f32 t) { return 0.2f + 0.8f * std::clamp(t, 0.0f, 10.0f) / 10.0f; }

// Fades in until 4, holds until 6 and fades out by 10, in step with the growth in GradeBurstScale.
// With a = 255, times 2 and 8 both give 127. Past 10 it stays 0, so the caller can go on drawing
// the burst without it being seen.
u8 GradeBurstAlpha(f32 t, u8 a) {
  f32 alpha = 0;
  if (t < 0)
    alpha = 0;
  else if (t <= 4)
    alpha = a * t * 0.25f;
  else if (t <= 6)
    alpha = 255;
  else if (t <= 10)
    alpha = a * (1.0f - (t - 6.0f) * 0.25f);
  return static_cast<u8>(std::clamp(alpha, 0.0f, 255.0f));
}

// ---- stand-in pages ---------------------------------------------------------------------------------

void CResultStandInPage::UpdateInput(f32) {
  if (UiGetPad(param).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask())) {
    // Result 1 is what OnResultPageResult waits for before it moves to the next page.
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
  }
}

CMenuWindow* CreateResultStandInPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CResultStandInPage>(allocator);
}

// ---- header -----------------------------------------------------------------------------------------

CMenuWindow* CreateResultOverlayWindow(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CResultHeaderWindow>(allocator);
}

bool CResultHeaderWindow::OnInit(orgl::IMemoryAllocator* allocator) {
  // An injected factory takes precedence over the field menu part. The window keeps the pointer in
  // rewardTotal and destroys it in OnTerm.
  rewardTotal = m_factory ? m_factory(allocator) : CreateFieldMenuPart(allocator);
  if (!rewardTotal || !AllocChildren(allocator, 1)) return false;
  // Opened by OnOpen for the chapters that show it; the window does not wait for it.
  SetChild(0, rewardTotal, kDefaultChildLayer, true, false, false, false);
  return true;
}

void CResultHeaderWindow::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, rewardTotal);
  rewardTotal = nullptr;
}

void CResultHeaderWindow::OnOpen() {
  if (!rewardTotal) return;
  // Chapters outside 0 to kLastChapterWithTotal have no total to show, so the strip is hidden. The
  // layout sets chapter just before it opens this window.
  if (chapter < 0 || chapter > kLastChapterWithTotal) {
    rewardTotal->Hide();
    return;
  }
  rewardTotal->rect[0] = kTotalX;
  rewardTotal->rect[1] = kTotalY;
  // A factory may supply another kind of part. It is then opened plainly, without the chapter or
  // the display flags.
  auto* strip = dynamic_cast<CCommonMenuPart*>(rewardTotal);
  if (!strip) {
    rewardTotal->Open();
    return;
  }
  // Both display flags: the strip stays on show while nothing counts.
  strip->OpenWithParam(static_cast<u32>(chapter));
  strip->pinned = 1;
  strip->fieldMenuDisplay = 1;
}

// Asked by OnResultPageResult before it lets the next reward start. A missing, hidden or different
// kind of part counts as not busy, so it cannot hold up the rewards.
bool CResultHeaderWindow::IsTotalBusy() const {
  const auto* strip = dynamic_cast<const CCommonMenuPart*>(rewardTotal);
  return strip && strip->IsVisible() && strip->busy != 0;
}

void CResultHeaderWindow::DrawMain(u32) {
  rsl::SpriteAt(rsl::HudSheetSprite(rsl::kBackdropSprite), 0, 0, 1920, 1080, rsl::kBackdropLayer, 255);
}

// ---- stage grade page -------------------------------------------------------------------------------

CMenuWindow* CreateStageGradePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageGradePage>(allocator);
}

bool CStageGradePage::OnInit(orgl::IMemoryAllocator*) {
  flareRow = -1;
  revealStep = -1;
  stepTimer = 0;
  revealing = 0;
  std::fill(std::begin(rowShown), std::end(rowShown), 0u);
  gradeShown = bonusAdded = 0;
  return true;
}

// Restarts the reveal from step -1 and takes a fresh copy of the grade result, which the drawing
// then uses. The stage member is read here and must be set beforehand; OnResultPageEnter writes
// it.
void CStageGradePage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = static_cast<i32>(rsl::kHeaderTitle);
  iconIndex = -1;
  // Each opening reveals anew.
  revealStep = -1;
  stepTimer = 0;
  flareRow = -1;
  std::fill(std::begin(rowShown), std::end(rowShown), 0u);
  gradeShown = bonusAdded = 0;
  revealing = 1;
  result = rsl::ReadGradeResult();
  if (IMenuBattleResults* results = menu::BattleResults()) results->CountBestGradeAchievements(stage, result.grade);
  // If the flag is already set, step 7 skips the popup.
  popupSeen = g_GameFlags.IsSet(CPopupPanel::kSeenFlag + kPopupEntry) ? 1 : 0;
}

void CStageGradePage::UpdateInput(f32) {
  // Input is ignored until the reveal has ended and the popup is gone, so the page cannot be
  // closed before step 7 has added the bonus.
  if (!popupSeen || revealing || rsl::PopupShowing()) return;
  if (UiGetPad(param).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask())) {
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
  }
}

u32 CStageGradePage::UpdateMain(f32 dt) {
  // The popup takes the place of the reveal while it shows, which freezes stepTimer. The running
  // time still advances, so the flare keeps turning behind it.
  if (rsl::PopupShowing())
    (void)g_pPopupPanel->Step(dt);
  else if (revealing)
    RevealStep(dt);
  runningTime += dt;
  return 0;
}

// Steps -1 to 1 bring in the strip, the panel and the labels, steps 2 to 5 reveal the four rows,
// step 6 the grade, and step 7 handles the popup and the bonus. Each step waits for stepTimer to
// reach its limit, and the drawing code reads the same step and timer to animate.
void CStageGradePage::RevealStep(f32 dt) {
  switch (revealStep) {
    case -1:
    case 0:
    case 1:
      if (stepTimer >= 30) {
        Advance();
        return;
      }
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      if (stepTimer >= 20) {
        // Step 2 reveals row 0 and step 5 row 3. A row without a criterion still takes its step
        // and sound, though DrawRow draws nothing for it.
        rowShown[revealStep - 2] = 1;
        UiPlaySe(rsl::kSeReveal);
        flareRow = revealStep - 2;
        Advance();
        return;
      }
      break;
    case 6:
      if (stepTimer >= 20) {
        gradeShown = 1;
        UiPlaySe(rsl::kSeReveal);
        // Moves the flare from the last row to the grade line and also starts the burst in
        // DrawMain.
        flareRow = kGradeFlare;
        Advance();
        return;
      }
      break;
    case 7:
      if (stepTimer < 45) break;
      if (!popupSeen) {
        if (g_pPopupPanel) g_pPopupPanel->Show(0, static_cast<i32>(kPopupEntry), 1, 1, 1, 1);
        // Set even when there is no panel, because UpdateInput refuses to close the page until it
        // is set.
        popupSeen = 1;
      }
      // Stays in this step while the popup is open. stepTimer is already past 45, so the bonus
      // follows on the first reveal update after it closes.
      if (rsl::PopupShowing()) return;
      // Guards the call so that the bonus is added at most once per opening; OnOpen clears the
      // flag.
      if (!bonusAdded) {
        bonusAdded = 1;
        if (IMenuBattleResults* results = menu::BattleResults()) results->AddGradeBonus();
      }
      revealing = 0;
      return;
    default:
      return;
  }
  stepTimer += dt;
}

void CStageGradePage::DrawFlare(f32 x, f32 y, u32 layer) const {
  const SUiSpriteRecord* sprite = GetCommonSprite(rsl::kFlareSprite);
  if (!sprite) return;
  // Turns the 60 px square about its centre, 30 px in from x and y. The angle grows by pi for each
  // 60 units of running time, a full turn in 120.
  const f32 cx = x + 30, cy = y + 30, angle = runningTime * rsl::kPi / 60.0f;
  const f32 c = std::cos(angle), s = std::sin(angle);
  f32 p[4][2];
  // Corners go top left, top right, bottom left, bottom right, the order in which they are passed
  // to DrawQuad.
  const f32 corners[4][2] = {{-30, -30}, {30, -30}, {-30, 30}, {30, 30}};
  for (u32 i = 0; i < 4; ++i) {
    p[i][0] = cx + corners[i][0] * c - corners[i][1] * s;
    p[i][1] = cy + corners[i][0] * s + corners[i][1] * c;
  }
  u8 colour[4];
  (void)g_Renderer2D.DrawQuad(*sprite, p[0], p[1], p[2], p[3], TableColourBytes(rsl::kFlareColour, GetAlpha(), colour),
                              layer);
}

// Labels and bars use rowAlpha, which fades in during step 1, while the value and gauge use the
// page's alpha and wait for rowShown.
void CStageGradePage::DrawRow(u32 row, f32 x, f32 y, u32 layer, u8 alpha, u8 rowAlpha) const {
  const SMenuGradeRow& r = result.rows[row];
  if (r.kind == SMenuGradeResult::kNoCriterion) return;
  if (const SUiSpriteRecord* label = rsl::HudSheetSprite(rsl::kLabelSprite + r.kind)) {
    // Kept at its own aspect at 48 px high.
    const f32 w = label->height > 0 ? label->width * 48.0f / label->height : 0.0f;
    rsl::SpriteAt(label, x + 150, y + 60, w, 48, layer, rowAlpha);
  }
  if (rowShown[row]) {
    const f32 ratio = GradeGaugeRatio(r.kind, r.value);
    if (ratio >= 0) {
      // A framed gauge, filled by the ratio, right-aligned where the text would end.
      const f32 frame[4] = {x + 456, y + 66, x + 696, y + 102};
      DrawCommonFrame63(frame, layer, alpha);
      u8 colour[4];
      GradeGaugeColour(ratio, colour);
      colour[3] = alpha;
      (void)g_Renderer2D.FillRectXY(x + 462, y + 72, x + 462 + 228 * std::clamp(ratio, 0.0f, 1.0f), y + 96, colour,
                                    layer, true);
    } else {
      char text[48];
      if (FormatGradeValue(r.kind, r.value, r.value2, text, sizeof text)) {
        CTextPrinter& p = g_TextPrinter;
        // The printer is shared, so its style is reset before use and again after printing;
        // otherwise the fixed advance set for times would carry over to later text.
        p.ResetStyle();
        p.size = rsl::kValueSize;
        p.lineHeight = rsl::kValueSize;
        p.alignment = 1;
        if (r.kind == 0) {
          p.fixedAdvanceOn = 1;
          p.fixedAdvance = static_cast<u32>(rsl::kTimeAdvance);
        }
        p.SetColor(static_cast<i32>(rsl::kValueColour));
        p.SetAlpha(alpha);
        p.Print(text, x + 696, y + 66, layer);
        p.ResetStyle();
      }
    }
    if (r.rank <= rsl::kLastRank)
      rsl::SpriteAt(GetCommonSprite(rsl::kRankSprite + r.rank), x + 714, y + 48, 54, 63, layer, rowAlpha);
  }
  if (flareRow == static_cast<i32>(row)) DrawFlare(x + 90, y + 54, layer);
  const f32 bar[4] = {x + 108, y + 102, x + 780, y + 114};
  DrawCommonBar60(bar, layer, rowAlpha);
}

void CStageGradePage::DrawMain(u32 layer) {
  const u8 a = GetAlpha();
  const f32 x = kOriginX, y = kOriginY;
  // Hidden before step 1, then faded in over 30 units: a stepTimer of 15 gives 127.
  const u8 rowAlpha = revealStep < 1    ? 0
                      : revealStep == 1 ? static_cast<u8>(std::clamp(stepTimer * 255.0f / 30.0f, 0.0f, 255.0f))
                                        : 255;
  // The share of the panel that is uncovered: none in step -1, growing through step 0, all of it
  // afterwards.
  const f32 f = revealStep < 0 ? 0.0f : revealStep == 0 ? std::clamp(stepTimer / 30.0f, 0.0f, 1.0f) : 1.0f;

  // The strip rides on the revealed panel's left edge.
  {
    f32 sx = x + (1.0f - f) * 864.0f, sy = y, sw = 96, sh = 504;
    u8 sa = a;
    if (revealStep < 0) {
      // In step -1 the strip grows from its own centre. At k = 0.5 it is 48 by 252, moved in by 24
      // and 126 so that the centre stays put.
      const f32 k = std::clamp(stepTimer / 30.0f, 0.0f, 1.0f);
      sx += sw * (1 - k) / 2;
      sy += sh * (1 - k) / 2;
      sw *= k;
      sh *= k;
      sa = static_cast<u8>(a * k);
    }
    rsl::SpriteAt(rsl::HudSheetSprite(rsl::kStripSprite), sx, sy, sw, sh, layer, sa);
  }
  if (f > 0) {
    if (const SUiSpriteRecord* panel = rsl::HudSheetSprite(rsl::kPanelSprite)) {
      // The right edge stays fixed while the left edge moves out from it. At f = 0.5 it is at x +
      // 480, the middle of the strip, which then starts at x + 432.
      const f32 left = x + 48 + 864 * (1 - f);
      // The texture is cut by the same share as the rectangle, so the panel is uncovered rather
      // than stretched.
      const f32 texelLeft = panel->width * (1 - f);
      (void)g_Renderer2D.DrawSpriteUV(*panel, left, y, x + 912, y + 504, texelLeft, 0, panel->width, panel->height,
                                      layer, a, nullptr, true);
    }
  }
  for (u32 row = 0; row < 4; ++row) DrawRow(row, x, y + row * rsl::kRowPitch, layer, a, rowAlpha);

  rsl::SpriteAt(rsl::HudSheetSprite(rsl::kGradeLabelSprite), x + 150, y + 372, 240, 60, layer, rowAlpha);
  if (gradeShown && result.grade <= rsl::kLastRank)
    rsl::SpriteAt(GetCommonSprite(rsl::kRankSprite + result.grade), x + 702, y + 354, 72, 84, layer, a);
  if (flareRow == kGradeFlare) {
    DrawFlare(x + 90, y + 372, layer);
    // The burst runs on the timer of step 7 and has faded out by 10, well before that step's limit
    // of 45.
    const f32 t = revealStep == 7 ? stepTimer : 0.0f;
    const f32 s = GradeBurstScale(t);
    const f32 size = 288 * s, cx = x + 593 + 144, cy = y + 252 + 144;
    // Additive drawing is queued for the burst alone; the normal mode must be queued again after
    // it, or the bar below would be drawn additively too.
    QueueAdditiveRenderMode(layer);
    rsl::SpriteAt(GetCommonSprite(rsl::kBurstSprite), cx - size / 2, cy - size / 2, size, size, layer,
                  GradeBurstAlpha(t, a));
    QueueNormalRenderMode(layer);
  }
  const f32 bar[4] = {x + 108, y + 426, x + 780, y + 438};
  DrawCommonBar60(bar, layer, rowAlpha);
  if (rsl::PopupShowing()) g_pPopupPanel->Render(rsl::kPopupLayer);
}

// ---- root -------------------------------------------------------------------------------------------

CResultSequenceLayout::CResultSequenceLayout(const MenuPageFactory* factories) {
  // Each page falls back separately, so a caller may pass no table at all or leave single entries
  // null.
  for (i32 i = 0; i < kPageCount; ++i)
    m_factories[i] = factories && factories[i] ? factories[i] : rsl::kOwnFactories[i];
}

CResultSequenceLayout* CreateResultSequenceLayout(orgl::IMemoryAllocator* allocator,
                                                  const MenuPageFactory* factories) {
  return CreateMenuObject<CResultSequenceLayout>(allocator, factories);
}

bool CResultSequenceLayout::OnInit(orgl::IMemoryAllocator* allocator) {
  // Kept because AppendPage builds the skill list page later, after this call has returned.
  m_allocator = allocator;
  // The skill list page waits for the queue: a plain page holds its place.
  MenuPageFactory factories[kPageCount];
  std::copy(std::begin(m_factories), std::end(m_factories), factories);
  factories[kSkillList] = &rsl::MakeStandIn;
  if (!MakePages(allocator, factories, CMenuLayoutRow{&OnResultPageEnter, nullptr, &OnResultPageResult})) return false;
  ShowPageAsOverlay(kHeader);
  return true;
}

void CResultSequenceLayout::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPages(allocator); }

bool CResultSequenceLayout::AppendPage(u32 page) {
  assert(page < static_cast<u32>(kPageCount));
  if (queueLength >= kQueueSize) return false;
  queue[queueLength++] = page;
  // The type check makes the swap happen once: when the real page is in place, queuing it again
  // builds nothing.
  if (page == static_cast<u32>(kSkillList) && pages && dynamic_cast<CResultStandInPage*>(pages[kSkillList])) {
    // Built now, so its list is the roster's as the screen opens; without
    // memory the plain page stays and closes on decide.
    if (CMenuWindow* built = m_factories[kSkillList](m_allocator)) {
      CMenuObject::Destroy(m_allocator, pages[kSkillList]);
      pages[kSkillList] = built;
    }
  }
  return true;
}

// Consumes one entry and returns kNoPage at the end. Callers test the result with IsValidPage to
// decide whether the screen ends.
i32 CResultSequenceLayout::TakeNextPage() {
  if (readPos >= queueLength) return kNoPage;
  return static_cast<i32>(queue[readPos++]);
}

// Call after OnInit and before OnOpen, which takes the first entry and passes on the chapter and
// stage. It appends without clearing what is already queued. With full at zero, growth is the one
// page added. With full set, missions present, no new skills, materials gained and merit set, the
// order is missions, grade, rewards, growth, skill gain, materials, merit.
void CResultSequenceLayout::SetResultPageQueue(i32 chapterIndex, i32 stageIndex, u32 merit, u32 full) {
  chapter = chapterIndex;
  stage = stageIndex;
  won = full ? 1 : 0;
  if (!full) {
    (void)AppendPage(kGrowth);
    return;
  }
  IMenuBattleResults* results = menu::BattleResults();
  if (results && results->ScenarioMissionCount() != 0) (void)AppendPage(kMissions);
  for (i32 page : {kGrade, kRewards, kGrowth, kSkillGain}) (void)AppendPage(static_cast<u32>(page));
  if (results && results->ObtainedSkills()) (void)AppendPage(kSkillList);
  if (results && results->MaterialGained()) (void)AppendPage(kMaterials);
  if (merit) (void)AppendPage(kMerit);
}

void CResultSequenceLayout::OnOpen(u32 pad) {
  // Set before the window opens, because its OnOpen uses the chapter to decide whether to show the
  // total.
  if (auto* header = dynamic_cast<CResultHeaderWindow*>(pages[kHeader])) {
    header->chapter = chapter;
    header->stage = stage;
  }
  if (pages[kHeader]) pages[kHeader]->OpenWithParam(pad);
  SwitchPage(TakeNextPage());
}

u32 CResultSequenceLayout::Update(f32 dt) {
  // Nothing queued: there is nothing to show, so the screen ends at once.
  if (state == kOpen && !IsValidPage(currentPage)) {
    Close();
    closeResult = 1;
  }
  return CMenuLayout::Update(dt);
}

// Gives the page being entered the data it needs. The casts are checked because a supplied factory
// may make another class, and such a page is left as it is.
void CResultSequenceLayout::OnResultPageEnter(CMenuLayout* layout) {
  auto* self = static_cast<CResultSequenceLayout*>(layout);
  CMenuWindow* page = self->pages[self->currentPage];
  IMenuBattleResults* results = menu::BattleResults();
  switch (self->currentPage) {
    case kMissions:
      if (auto* missions = dynamic_cast<CMissionResultPage*>(page)) missions->Fill(self->stage);
      break;
    case kGrade:
      if (auto* grade = dynamic_cast<CStageGradePage*>(page)) grade->stage = self->stage;
      break;
    case kRewards:
      if (auto* rewards = dynamic_cast<CStageRewardPage*>(page)) rewards->stage = self->stage;
      break;
    case kGrowth:
      if (auto* growth = dynamic_cast<CGrowthResultPage*>(page)) {
        // Reset comes before the members are added. Both slots are filled, with kNoChara when
        // there are no battle results.
        growth->Reset(self->won != 0);
        for (u32 slot = 0; slot < 2; ++slot)
          growth->AddPartyMember(results ? results->PlayerCharacter(slot) : growth_result::kNoChara);
      }
      break;
    case kMerit:
      if (auto* merit = dynamic_cast<CMeritResultPage*>(page)) merit->chapter = self->chapter;
      break;
    default:
      break;
  }
}

// Serves both as a poll and as the page change: a result other than 1 leaves the page in place,
// though the rewards page can still be told to go on.
u32 CResultSequenceLayout::OnResultPageResult(CMenuLayout* layout, u32 pageResult) {
  auto* self = static_cast<CResultSequenceLayout*>(layout);
  if (self->currentPage == kRewards) {
    auto* rewards = dynamic_cast<CStageRewardPage*>(self->pages[kRewards]);
    const auto* header = dynamic_cast<const CResultHeaderWindow*>(self->pages[kHeader]);
    // The next reward starts once the total has counted up.
    if (rewards && rewards->WaitsToGoOn() && !(header && header->IsTotalBusy())) rewards->goOn = 1;
  }
  if (!self->IsValidPage(self->currentPage) || pageResult != 1) return 0;
  const i32 next = self->TakeNextPage();
  if (self->IsValidPage(next)) {
    self->SwitchPage(next);
  } else {
    self->Close();
    self->closeResult = 1;
  }
  return 0;
}
