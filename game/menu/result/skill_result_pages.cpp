/*
 * Runs the two skill pages of the battle result: the skills just gained, shown as face-down cards
 * that turn over, and the list of owned skills, whose cards drop in one by one. Both fill a shared
 * grid of cells, animate it through per-cell scale, alpha and flag arrays, and then hand the pad
 * to the same browsing code, which moves the cursor and feeds the preview. The animation state
 * decides what input does and what is drawn, so browsing and the preview wait for it to end.
 * Building the owned list clears the skills' new flags in the roster, so it changes saved state
 * and is not a plain read.
 */
#include "game/menu/result/skill_result_pages.h"

#include <algorithm>
#include <cassert>

#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/hud/hud_common.h"
#include "game/menu/camp/parts/skill_parts.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace skill_result_local {
constexpr u32 kHudGroup = 2, kCardSheet = 17218, kCardBack = 9;
constexpr u32 kTextList = 5, kLabelList = 6;
constexpr u32 kTitleColour = 167, kTextColour = 1;
constexpr u32 kPopupLayer = 8;
constexpr f32 kColumnPitch = 168, kRowPitch = 144;
// These rectangles are x, y, width and height for cell 0; Cell shifts them to the other cells.
// kMoneyRect differs: it already holds the right and bottom edges.
constexpr f32 kFrame[4] = {240, 288, 174, 162}, kImage[4] = {252, 300, 156, 144};
constexpr f32 kBadge[4] = {282, 390, 60, 40}, kDigits[4] = {336, 390, 30, 40};
constexpr f32 kPanel[4] = {174, 264, 846, 636};
constexpr f32 kTitle[4] = {222, 216, 708, 72}, kCompensation[4] = {222, 876, 750, 96};
constexpr f32 kMoneyRect[4] = {1302, 54, 1302 + 534, 54 + 84};
// Rates per frame. The turn shrinks a card from 1.0 to 0.5 in about 10 frames while alpha falls
// from 255 to 127.5, then grows it back in about 15 frames while alpha returns to 255. Each scale
// rate is paired with its alpha rate, so change them together.
constexpr f32 kTurnShrink = 0.05f, kTurnFade = 12.75f, kTurnGrow = 1.0f / 30.0f, kTurnShow = 8.5f;
// Both rates take 30 frames: scale from 2.0 to 1.0 and alpha from 0 to 255.
constexpr f32 kRevealShrink = 1.0f / 30.0f, kRevealShow = 8.5f;

// Turns a cell 0 rectangle of position and size into the edges for cell n. For n = 0, kImage {252,
// 300, 156, 144} becomes {252, 300, 408, 444}.
void Cell(f32 out[4], u32 n, const f32 (&r)[4]) {
  const f32 dx = kColumnPitch * static_cast<f32>(n % skill_result::kColumns);
  const f32 dy = kRowPitch * static_cast<f32>(n / skill_result::kColumns);
  out[0] = r[0] + dx;
  out[1] = r[1] + dy;
  out[2] = out[0] + r[2];
  out[3] = out[1] + r[3];
}

// Multiplies a card's own alpha by the page's, so cards fade with the page: 127.5 under a page
// alpha of 128 gives 64. The clamp keeps the cast to a byte in range.
u8 ByteAlpha(f32 a, u8 pageAlpha) { return static_cast<u8>(std::clamp(a, 0.0f, 255.0f) * pageAlpha / 255.0f); }

// The box is x, y, width and height. The text is placed at the box's middle x and moved down by
// half the spare height: size 36 in the 72 high title box starts at 216 + 18 = 234. The printer is
// shared, so its style is reset before and after.
void PrintCentred(const char* text, const f32 (&box)[4], f32 size, u32 colour, u8 alpha, u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = size;
  p.lineHeight = size;
  p.alignment = 2;
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  (void)p.Print(text, box[0] + box[2] / 2, box[1] + (box[3] - size) / 2, layer);
  p.ResetStyle();
}

// A missing text becomes an empty string, so the printing and formatting callers need no null
// check.
const char* MenuText(u32 list, u32 entry) {
  const char* t = g_MenuTextBank.GetText(list, entry);
  return t ? t : "";
}

// Callers use g_pPopupPanel without a null check once this is true, so it must be false whenever
// there is no panel.
bool PopupShowing() { return !IsPopupPanelHidden(); }
}  // namespace skill_result_local
namespace srl = skill_result_local;
namespace sr = skill_result;

// ---- lists and the cursor ----------------------------------------------------------------------------

i32 sr::MoveGridCursor(i32 cursor, u32 pressed, u32 count) {
  const i32 reachable = static_cast<i32>(std::min(count, kGridCells));
  // With no cell the upper bound below would be -1, which std::clamp does not allow.
  if (reachable == 0) return 0;
  const i32 columns = static_cast<i32>(kColumns);
  if ((pressed & kUiButtonLeft) && cursor % columns != 0) --cursor;
  if ((pressed & kUiButtonRight) && cursor % columns != columns - 1) ++cursor;
  if ((pressed & kUiButtonUp) && cursor - columns >= 0) cursor -= columns;
  // Down is tested against the full grid, not the filled part, and the clamp then pulls the cursor
  // back to the last card. With 2 cards, down from cell 0 goes to cell kColumns and ends on 1.
  if ((pressed & kUiButtonDown) && cursor + columns < static_cast<i32>(kGridCells)) cursor += columns;
  return std::clamp(cursor, 0, reachable - 1);
}

// Entries with a skill past the limit are skipped and the rest close up, so the count can be
// smaller than the battle's list. The extra skill goes last and is checked against kSkillCount
// instead. Without a results service there are no cells.
u32 sr::ReadObtainedCells(SCell (&out)[kGridCells + 1]) {
  IMenuBattleResults* results = menu::BattleResults();
  if (!results) return 0;
  SMenuObtainedSkill list[IMenuBattleResults::kObtainedSkills] = {};
  const u32 listed = std::min(results->ObtainedSkillList(list), IMenuBattleResults::kObtainedSkills);
  u32 n = 0;
  for (u32 i = 0; i < listed; ++i) {
    if (list[i].skill >= kGainSkillLimit) continue;
    out[n++] = SCell{list[i].skill, static_cast<i32>(std::min(list[i].level, kMaxLevelShown))};
  }
  SMenuObtainedSkill extra;
  if (results->ExtraSkill(extra) && extra.skill < skill_parts::kSkillCount)
    out[n++] = SCell{extra.skill, static_cast<i32>(std::min(extra.level, kMaxLevelShown))};
  return n;
}

u32 sr::BuildOwnedCells(SCell (&out)[kGainSkillLimit]) {
  u32 n = 0;
  for (u32 skill = 0; skill < kGainSkillLimit; ++skill) {
    S_EQUIP_ITEM_STATE& record = g_RosterData.m_equipItems[skill];
    // A skill that is flagged new is listed even if its owned flag is not set.
    if (!(record.flags & (kOwned | kNew))) continue;
    record.flags = static_cast<u8>(record.flags & ~kNew);
    // Level -1 stands for the roster's level, which DrawGrid looks up when it draws the cell.
    out[n++] = SCell{skill, -1};
  }
  return n;
}

CSkillPreviewPart* CreateSkillPreviewPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSkillPreviewPart>(allocator);
}

// ---- the shared grid page ----------------------------------------------------------------------------

bool CSkillGridPage::MakePreview(orgl::IMemoryAllocator* allocator) {
  // A missing preview is allowed: the pages browse without it.
  preview = m_previewFactory ? m_previewFactory(allocator) : CreateSkillPreviewPart(allocator);
  return true;
}

void CSkillGridPage::DestroyPreview(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, preview);
  preview = nullptr;
}

// Keeps at most one cell more than the grid has, the place of the extra skill. That last cell is
// drawn, but MoveGridCursor never reaches it.
void CSkillGridPage::SetCells(const sr::SCell* cells, u32 count) {
  m_count = std::min<u32>(count, sr::kGridCells + 1);
  std::copy(cells, cells + m_count, m_cells);
  cursor = 0;
}

// Does nothing for a cell past the count, so callers may ask for cell 0 of an empty list. With
// ownLevel the preview gets -1 in place of the cell's level.
void CSkillGridPage::PreviewCell(u32 n, bool ownLevel) {
  if (!preview || n >= m_count) return;
  preview->SetSkill(m_cells[n].skill, ownLevel ? -1 : m_cells[n].level);
}

// Returns true only when it has closed the page. Both callers return straight after it, so neither
// uses the result.
bool CSkillGridPage::BrowseInput(bool ownLevel) {
  // While the preview shows its detail, the grid ignores the pad, so one press cannot also close
  // the page or move the cursor.
  if (preview && preview->IsDetailMode()) {
    captionMessage = kCaptionDetail;
    return false;
  }
  captionMessage = kCaptionBrowse;
  const u32 pressed = UiGetPad(param).pressed;
  if (pressed & (menu::DecideButtonMask() | menu::CancelButtonMask())) {
    // Decide and cancel both give result 1, the only result on which the sequence moves to its
    // next page.
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
    return true;
  }
  const i32 moved = sr::MoveGridCursor(cursor, pressed, m_count);
  if (moved != cursor) {
    cursor = moved;
    UiPlaySe(kSeMove);
    PreviewCell(static_cast<u32>(cursor), ownLevel);
  }
  return false;
}

void CSkillGridPage::DrawBackdrop(u32 layer) const {
  const f32 r[4] = {srl::kPanel[0], srl::kPanel[1], srl::kPanel[0] + srl::kPanel[2], srl::kPanel[1] + srl::kPanel[3]};
  DrawCommonFrame64(r, layer, static_cast<u8>(GetAlpha() * 164 / 255));
}

void CSkillGridPage::DrawGrid(u32 layer, bool faceDown, bool browsing) const {
  const u8 a = GetAlpha();
  for (u32 n = 0; n < m_count; ++n) {
    const sr::SCell& cell = m_cells[n];
    if (cell.skill >= skill_parts::kSkillCount) continue;
    const u8 cellAlpha = srl::ByteAlpha(alpha[n], a);
    f32 image[4], scaled[4];
    srl::Cell(image, n, srl::kImage);
    ScaleRectAboutCenter(scaled, image, scale[n]);
    // The flag is set halfway through the turn, when the card is smallest. From then on the front
    // is drawn, so the swap is hardly seen.
    if (faceDown && flag[n] == 0) {
      if (const SUiSpriteRecord* back = HudSprite(&g_UiResourceGroups[srl::kHudGroup], srl::kCardSheet, srl::kCardBack))
        g_Renderer2D.DrawSpriteInRect(*back, scaled, layer, cellAlpha, nullptr, true);
      continue;
    }
    f32 frame[4], frameScaled[4];
    srl::Cell(frame, n, srl::kFrame);
    ScaleRectAboutCenter(frameScaled, frame, scale[n]);
    DrawCommonFrame119(frameScaled, layer, cellAlpha);
    skill_parts::DrawSkillPicture(cell.skill, scaled, layer, cellAlpha);
    // Only the offset from cell 0 is passed, since the badge and digit rectangles are themselves
    // those of cell 0.
    const f32 origin[2] = {srl::kColumnPitch * static_cast<f32>(n % sr::kColumns),
                           srl::kRowPitch * static_cast<f32>(n / sr::kColumns)};
    const i32 level = cell.level < 0 ? skill_parts::RosterLevel(cell.skill) : cell.level;
    skill_parts::DrawLevelBadge(cell.skill, std::min<i32>(level, static_cast<i32>(sr::kMaxLevelShown)), origin,
                                srl::kBadge, srl::kDigits, cellAlpha);
    if (browsing && static_cast<i32>(n) == cursor) {
      // The cursor frame uses the unscaled rectangle and the page's alpha. It is drawn again
      // additively with the blink pulse, and the normal mode is queued afterwards so that later
      // draws on this layer are not additive too.
      DrawCommonFrame120(frame, layer, a);
      QueueAdditiveRenderMode(layer);
      DrawCommonFrame120(frame, layer, static_cast<u8>(a * std::clamp(g_BlinkPulse.pulseValue, 0.0f, 1.0f)));
      QueueNormalRenderMode(layer);
    }
  }
}

void CSkillGridPage::DrawEmptyText(u32 entry, u32 layer) const {
  srl::PrintCentred(srl::MenuText(srl::kTextList, entry), srl::kPanel, 36, srl::kTextColour, GetAlpha(), layer);
}

// ---- page 4 ------------------------------------------------------------------------------------------

CMenuWindow* CreateSkillGainPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSkillGainPage>(allocator);
}

// Puts the page back to its start: cells read anew, cards full size, opaque and face down. It runs
// at creation and again at each opening, so it must stay repeatable. The preview opens here
// already, but is drawn only while browsing.
void CSkillGainPage::Fill() {
  sr::SCell cells[sr::kGridCells + 1];
  SetCells(cells, sr::ReadObtainedCells(cells));
  std::fill(std::begin(alpha), std::end(alpha), 255.0f);
  std::fill(std::begin(scale), std::end(scale), 1.0f);
  std::fill(std::begin(flag), std::end(flag), 0u);
  browseState = kFaceDown;
  if (m_count > 0 && preview) {
    PreviewCell(0, false);
    std::copy(std::begin(kPreviewRect), std::end(kPreviewRect), preview->rect);
    preview->Open();
  }
}

bool CSkillGainPage::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!MakePreview(allocator)) return false;
  Fill();
  return true;
}

void CSkillGainPage::OnTerm(orgl::IMemoryAllocator* allocator) { DestroyPreview(allocator); }

void CSkillGainPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kHeaderTitle;
  iconIndex = -1;
  // The battle's list as it stands when the page is shown.
  Fill();
  // The skill achievements (the collectable skills owned).
  CheckEquipItemAchievements();
}

void CSkillGainPage::UpdateInput(f32) {
  if (browseState == kBrowsing) {
    (void)BrowseInput(false);
    return;
  }
  if (preview && preview->IsDetailMode()) {
    captionMessage = kCaptionDetail;
    return;
  }
  if (!(UiGetPad(param).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask()))) return;
  // The first press turns the cards and leaves the page open. A press with no cards, or while they
  // are still turning, closes it.
  if (browseState == kFaceDown && m_count > 0) {
    browseState = kTurning;
    UiPlaySe(kSeOpen);
  } else {
    CloseWithResult(1);
  }
  UiPlaySe(kSeDecide);
}

u32 CSkillGainPage::UpdateMain(f32 dt) {
  if (preview) (void)preview->Step(dt);
  if (browseState != kTurning) return 0;
  // All cells turn together, filled or not, so the last one can tell when the turn is over even if
  // there is only one card.
  for (u32 n = 0; n < sr::kAnimCells; ++n) {
    if (flag[n] == 0) {
      scale[n] = std::max(scale[n] - srl::kTurnShrink * dt, 0.5f);
      alpha[n] = std::max(alpha[n] - srl::kTurnFade * dt, 0.0f);
      if (scale[n] <= 0.5f) flag[n] = 1;
    } else {
      scale[n] = std::min(scale[n] + srl::kTurnGrow * dt, 1.0f);
      alpha[n] = std::min(alpha[n] + srl::kTurnShow * dt, 255.0f);
    }
  }
  // Alpha drops below 255 on the first frame of the turn and gets back there only at the end of
  // the second half, so this cannot end the turn early.
  if (alpha[sr::kAnimCells - 1] >= 255.0f) browseState = kBrowsing;
  return 0;
}

void CSkillGainPage::DrawMain(u32 layer) {
  DrawBackdrop(layer);
  if (m_count == 0) {
    DrawEmptyText(kEmptyText, layer);
    return;
  }
  DrawGrid(layer, browseState != kBrowsing, browseState == kBrowsing);
  if (preview && browseState == kBrowsing) preview->Render(layer);
}

// ---- page 5 ------------------------------------------------------------------------------------------

CMenuWindow* CreateSkillListPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CSkillListPage>(allocator);
}

bool CSkillListPage::OnInit(orgl::IMemoryAllocator* allocator) {
  if (!MakePreview(allocator)) return false;
  money = CreateMoneyPart(allocator);
  // Unlike the preview, the money part is required: without it the page is not created, and OnOpen
  // uses it unchecked.
  if (!money || !AllocChildren(allocator, 1)) return false;
  // Opened by the page; not waited for.
  SetChild(0, money, kDefaultChildLayer, true, false, false, false);
  IMenuBattleResults* results = menu::BattleResults();
  compensation = results ? results->SkillCompensation() : 0;
  // Summed in 64 bits so that it cannot wrap before it is capped to what the counter can show.
  const u64 amount = u64{g_RosterData.m_money} + (results ? u64{results->MoneyGain()} : 0) + compensation;
  money->displayed = static_cast<i32>(std::min<u64>(amount, CMoneyCounter::kMaxShown));
  money->hold = 1;
  std::copy(std::begin(srl::kMoneyRect), std::end(srl::kMoneyRect), money->rect);
  // The owned skills; building the list clears their new flags.
  sr::SCell cells[sr::kGainSkillLimit];
  const u32 n = sr::BuildOwnedCells(cells);
  // Only the first 17 cells are drawn (16 reachable).
  SetCells(cells, n);
  if (preview) {
    PreviewCell(0, true);
    std::copy(std::begin(kPreviewRect), std::end(kPreviewRect), preview->rect);
  }
  // The cards start invisible at double size, and Reveal shrinks them into place.
  std::fill(std::begin(alpha), std::end(alpha), 0.0f);
  std::fill(std::begin(scale), std::end(scale), 2.0f);
  std::fill(std::begin(flag), std::end(flag), 0u);
  revealTimer = 0;
  return true;
}

void CSkillListPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  DestroyPreview(allocator);
  CMenuObject::Destroy(allocator, money);
  money = nullptr;
}

void CSkillListPage::OnOpen() {
  captionMessage = kCaptionBrowse;
  iconGroup = kHeaderTitle;
  iconIndex = -1;
  revealState = kRevealing;
  money->timer = 0;
  money->Open();
  if (preview && m_count > 0) preview->Open();
}

// Cards start in order and at the same rate, so the last one being opaque means all are. With no
// cards this stays false.
bool CSkillListPage::RevealEnded() const { return m_count > 0 && alpha[m_count - 1] >= 255.0f; }

// Sets the flags as well, so the cards that are skipped make no reveal sound. The next UpdateMain
// then finds the reveal ended and goes on to the pop-up or to browsing.
void CSkillListPage::EndReveal() {
  revealTimer = kRevealFrames * sr::kAnimCells;
  for (u32 n = 0; n < sr::kAnimCells; ++n) {
    flag[n] = 1;
    alpha[n] = 255.0f;
    scale[n] = 1.0f;
  }
}

bool CSkillListPage::Reveal(f32 dt) {
  revealTimer += dt;
  // Card n starts once the timer reaches n + 1 intervals: at 2.5 intervals two cards, 0 and 1, are
  // moving. The cap holds the index inside the animated cells.
  const u32 started = std::min<u32>(static_cast<u32>(revealTimer / kRevealFrames), sr::kAnimCells);
  for (u32 n = 0; n < started; ++n) {
    if (!flag[n]) {
      flag[n] = 1;
      // Empty cells run through the animation too, but silently.
      if (n < m_count) UiPlaySe(kSeReveal);
    }
    scale[n] = std::max(scale[n] - srl::kRevealShrink * dt, 1.0f);
    alpha[n] = std::min(alpha[n] + srl::kRevealShow * dt, 255.0f);
  }
  return RevealEnded();
}

u32 CSkillListPage::UpdateMain(f32 dt) {
  if (preview) (void)preview->Step(dt);
  switch (revealState) {
    case kRevealing:
      // With no cell the reveal does not run: decide closes the page.
      if (m_count == 0 || !(RevealEnded() || Reveal(dt))) break;
      // The pop-up comes up only the first time: its seen flag is set at once, and later visits go
      // straight to browsing.
      if (!IsGameFlagSet(CPopupPanel::kSeenFlag + kPopupEntry)) {
        if (g_pPopupPanel) g_pPopupPanel->Show(0, static_cast<i32>(kPopupEntry), 1, 1, 1, 1);
        SetGameFlag(CPopupPanel::kSeenFlag + kPopupEntry);
        revealState = kPopup;
      } else {
        revealState = kBrowsing;
      }
      break;
    case kPopup:
      // The page itself steps the panel here and draws it in DrawMain, and its own input rests
      // until the panel is hidden.
      if (srl::PopupShowing()) {
        (void)g_pPopupPanel->Step(dt);
      } else {
        revealState = kBrowsing;
      }
      break;
    default:
      break;
  }
  return 0;
}

void CSkillListPage::UpdateInput(f32) {
  if (revealState == kBrowsing) {
    (void)BrowseInput(true);
    return;
  }
  // While the pop-up is up the page ignores the pad, so a press meant for the panel does not reach
  // the grid.
  if (revealState != kRevealing) return;
  const u32 pressed = UiGetPad(param).pressed;
  if (m_count == 0) {
    if (pressed & menu::DecideButtonMask()) {
      CloseWithResult(1);
      UiPlaySe(kSeDecide);
    }
    return;
  }
  // Decide during the reveal shows every card at once.
  if ((pressed & menu::DecideButtonMask()) && !RevealEnded()) EndReveal();
}

// Tries sizes from 30 downwards until the text is narrower than the limit. It stops at 1 even if
// the text is still too wide, so the loop ends after at most 30 measurements.
f32 CSkillListPage::CompensationTextSize(const char* text) const {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  f32 size = 30;
  for (;; size -= 1) {
    p.size = size;
    p.lineHeight = size;
    f32 w = 0, h = 0;
    (void)p.MeasureWidth(text, &w, &h, 0);
    if (w < kCompensationLimit || size <= 1) break;
  }
  p.ResetStyle();
  return size;
}

void CSkillListPage::DrawMain(u32 layer) {
  const u8 a = GetAlpha();
  srl::PrintCentred(srl::MenuText(srl::kLabelList, kTitleText), srl::kTitle, 36, srl::kTitleColour, a, layer);
  DrawBackdrop(layer);
  if (m_count == 0)
    DrawEmptyText(kEmptyText, layer);
  else
    DrawGrid(layer, false, revealState == kBrowsing);
  if (compensation > 0) {
    char text[256];
    // The formatter takes signed values, so an amount above the signed maximum is capped instead
    // of turning negative.
    const i32 value = static_cast<i32>(std::min<u32>(compensation, 0x7FFFFFFF));
    (void)FormatValues(text, sizeof text, srl::MenuText(srl::kLabelList, kCompensationText), &value, 1);
    srl::PrintCentred(text, srl::kCompensation, CompensationTextSize(text), srl::kTextColour, a, layer);
  }
  if (preview && revealState == kBrowsing) preview->Render(layer);
  // Drawn last and on its own fixed layer, whatever layer the page was given.
  if (srl::PopupShowing()) g_pPopupPanel->Render(srl::kPopupLayer);
}
