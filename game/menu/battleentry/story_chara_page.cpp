/*
 * Runs the choice of one or two charas for a war or a goal and draws the parts that show it. Setup
 * stores the mode, the subject and the starting pair and must run before the page opens, because
 * OnOpen fills the face row from them. After that UpdateInput acts on the pad according to `step`,
 * while UpdateMain moves on when a voice line ends, keeps the status panel and portrait on the
 * cursor's chara and closes the page. The `charas` pair is the shared state: the offers, slot
 * panels, voice lines and final store read it, so it is updated before they run.
 */
#include "game/menu/battleentry/story_chara_page.h"

#include <algorithm>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// {left, top, right, bottom}
constexpr f32 kStoryStatusRect[4] = {198, 318, 636, 810};
constexpr f32 kStorySlotRects[2][4] = {{1338, 318, 1776, 564}, {1338, 600, 1776, 846}};
// The width matches eleven faces at the list's pitch: 10 * 132 + 120 = 1440, and 246 + 1440 =
// 1686. A change of pitch, face size or shown rows has to change this too.
constexpr f32 kStoryFaceListRect[4] = {246, 822, 1686, 942};
constexpr f32 kStoryScrollOrigin[2] = {206, 822};
constexpr f32 kStoryScrollSize[2] = {30, 484};
constexpr f32 kStoryPortraitBackRect[4] = {0, 300, 1920, 900};
constexpr f32 kStoryPortraitRect[4] = {561, 120, 1521, 1080};
// Offsets from a face's top left corner, not screen coordinates. Around a 120 px face the frame
// reaches 18 px out on the left, top and right but 6 px below.
constexpr f32 kStoryFaceCursorRect[4] = {-18, -18, 138, 126};
constexpr f32 kStoryFaceGrow = 12;

constexpr u32 kStoryLabelList = 6, kStoryLabelChara = 121, kStoryBadgeText = 103;
constexpr u32 kStoryBadgeSprites[5] = {126, 125, 128, 127, 126};
constexpr u32 kStoryBadgeColour = 51;
constexpr u32 kStoryPipOn = 75, kStoryPipOff = 96, kStoryPipCount = 3;
constexpr u32 kStoryStatGauges = 3;
// The stat value that fills each gauge; StoryGauge clamps the ratio, so a larger total shows as a
// full bar.
constexpr f32 kStoryStatMax[kStoryStatGauges] = {497, 600, 497};

// The Single captions are used when the list has fewer than two rows, so there is nothing to move
// between.
constexpr u32 kStoryCaptionWarSingle = 11, kStoryCaptionWar = 9;
constexpr u32 kStoryCaptionGoalSingle = 14, kStoryCaptionGoal = 13, kStoryCaptionGoalSecondSingle = 16, kStoryCaptionGoalSecond = 15;
constexpr u32 kStoryPopupChoice = 10, kStoryPopupWar2 = 54, kStoryPopupWar5 = 71;
constexpr u32 kStoryWarWithPopup54 = 2, kStoryWarWithPopup71 = 5;
constexpr u32 kStoryOfferMode = 1;

constexpr u8 kStoryWhite[4] = {255, 255, 255, 255};
constexpr u8 kStoryGrey[4] = {128, 128, 128, 255};

// Copies the table colour byte for byte and scales its own alpha by the part's, so a fading part
// fades its bars too. A table alpha of 128 at a part alpha of 128 gives 128 * 128 / 255 = 64.
void StoryColour(u32 index, u8 alpha, u8 out[4]) {
  const u32 word = GetTextTableColour(index);
  std::memcpy(out, &word, 4);
  out[3] = static_cast<u8>(out[3] * alpha / 255u);
}

// Draws the whole bar in the back colour and the filled share over it. In the status panel the
// width is 636 - 198 - 48 = 390, so a stat of 300 out of 600 fills 195 px.
void StoryGauge(f32 left, f32 top, f32 width, f32 ratio, u8 alpha, u32 layer) {
  const f32 r = std::clamp(ratio, 0.0f, 1.0f);
  u8 back[4], fill[4];
  StoryColour(kStoryPipOff, alpha, back);
  StoryColour(kStoryPipOn, alpha, fill);
  g_Renderer2D.FillRectXY(left, top, left + width, top + 12, back, layer, true);
  if (r > 0.0f) g_Renderer2D.FillRectXY(left, top, left + width * r, top + 12, fill, layer, true);
}

// The text printer is shared, so the style is reset before use to drop earlier settings and again
// afterwards to leave none behind.
void StoryPrintName(u32 chara, f32 x, f32 y, u8 alpha, u32 layer) {
  char name[128];
  GetPersonName(chara, name, sizeof name, true, 0);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 36;
  p.SetColor(static_cast<i32>(kStoryBadgeColour));
  p.SetAlpha(alpha);
  p.Print(name, x, y, layer);
  p.ResetStyle();
}

void StoryPrintLabel(f32 x, f32 y, u8 alpha, u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 28;
  p.SetColor(static_cast<i32>(kStoryBadgeColour));
  p.SetAlpha(alpha);
  p.Print(g_MenuTextBank.GetText(kStoryLabelList, kStoryLabelChara), x, y, layer);
  p.ResetStyle();
}

const CCharaGrowth* StoryGrowthOf(u32 chara) { return chara < kRosterCharaCount ? &g_RosterData.m_growth[chara] : nullptr; }

// The index of the equipped weapon comes from the chara's own growth, but it is looked up among
// the items of the weapon owner the table names, which can be another chara. Null for a chara
// outside the roster.
const CEquipItem* StoryWeaponOf(u32 chara) {
  const CCharaGrowth* growth = StoryGrowthOf(chara);
  const u32 owner = g_CharaParamTable.GetWeaponOwner(chara);
  return growth ? g_RosterData.GetEquipItem(owner, growth->m_equippedWeapon, false) : nullptr;
}

}  // namespace

// ---- badges and pips -------------------------------------------------------------

void DrawAttributeBadge(u32 kind, const f32 rect[4], u32 a, u32 b, u8 alpha, u32 layer) {
  // Guards the five-entry sprite table and the text entries counted up from the first badge text.
  // Both callers in this file reduce their value with % 5 beforehand.
  if (kind >= 5) return;
  if (const SUiSpriteRecord* badge = GetCommonSprite(kStoryBadgeSprites[kind]))
    g_Renderer2D.DrawSpriteInRect(*badge, rect, layer, alpha, nullptr, true);
  char text[128];
  const i32 values[2] = {static_cast<i32>(a), static_cast<i32>(b)};
  const S_FORMAT_ARGS args{values, 2, nullptr, 0};
  FormatText(text, sizeof text, g_MenuTextBank.GetText(kStoryLabelList, kStoryBadgeText + kind), args);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  const f32 width = rect[2] - rect[0];
  // The search starts at the badge's height, so the text is not set taller than its box. If no
  // size fits, p.size keeps the last one tried, which is 2 for a 48 px high badge.
  f32 size = rect[3] - rect[1];
  // One step smaller while the text is wider than the badge.
  for (; size > 1.0f; size -= 1.0f) {
    p.size = p.lineHeight = size;
    f32 w = 0, h = 0;
    p.MeasureWidth(text, &w, &h, 0);
    if (w <= width) break;
  }
  p.SetColor(static_cast<i32>(kStoryBadgeColour));
  p.SetAlpha(alpha);
  p.alignment = 2;
  p.Print(text, rect[0] + width / 2, rect[1], layer);
  p.ResetStyle();
}

void DrawLevelPips(u32 level, f32 x, f32 y, u8 alpha, u32 layer) {
  if (level > kStoryPipCount) return;
  const f32 bar[4] = {x, y, x + 120, y + 24};
  DrawCommonBar52(bar, layer, alpha);
  for (u32 i = 0; i < kStoryPipCount; ++i) {
    u8 colour[4];
    StoryColour(i < level ? kStoryPipOn : kStoryPipOff, alpha, colour);
    // Pips are 24 px wide and 36 px apart: they start at x + 12, x + 48 and x + 84, and the last
    // ends at x + 108, leaving the same 12 px margin inside the 120 px bar.
    const f32 left = x + 12 + 36.0f * static_cast<f32>(i);
    g_Renderer2D.FillRectXY(left, y + 6, left + 24, y + 18, colour, layer, true);
  }
}

// ---- the parts -----------------------------------------------------------------

void CCharaStatusPart::Draw(u32 layer) {
  if (chara >= kChoiceNoChara) return;
  f32 at[4];
  GetRect(at);
  // The slide is applied before any position is derived from the rectangle, so the frame and its
  // contents move together.
  ApplySlide(at);
  const u8 alpha = GetAlpha();
  DrawCommonFrame57(at, layer, alpha);
  const f32 L = at[0] + 24, T = at[1] + 24, W = at[2] - at[0] - 48;
  StoryPrintLabel(L, T, alpha, layer);
  StoryPrintName(chara, L, T + 36, alpha, layer);
  const CCharaGrowth* growth = StoryGrowthOf(chara);
  // A chara without a growth record still gets the frame, the label and the name; the gauges, pips
  // and badge need the record.
  if (!growth) return;
  const CEquipItem* weapon = StoryWeaponOf(chara);
  StoryGauge(L, T + 96, W, growth->GetExpRatio(), alpha, layer);
  const u32 stats[kStoryStatGauges] = {growth->GetTotalStat0(weapon), growth->GetTotalStat1(weapon),
                                  growth->GetTotalStat2(weapon)};
  for (u32 k = 0; k < kStoryStatGauges; ++k)
    StoryGauge(L, T + 144 + 48.0f * static_cast<f32>(k), W, static_cast<f32>(stats[k]) / kStoryStatMax[k], alpha, layer);
  DrawLevelPips(growth->m_rankB, L, T + 300, alpha, layer);
  if (weapon && !weapon->IsEmpty()) {
    const f32 badge[4] = {L, T + 348, L + W, T + 396};
    // The remainder folds the weapon class onto the five badge kinds: class 7 becomes kind 2 and
    // takes sprite 128.
    DrawAttributeBadge(weapon->GetWeaponClass() % 5, badge, weapon->rank, weapon->grade, alpha, layer);
  }
}

void CCharaSlotPart::Draw(u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  const u8 alpha = GetAlpha();
  DrawCommonFrame57(at, layer, alpha);
  const f32 L = at[0] + 24, T = at[1] + 24;
  StoryPrintLabel(L, T, alpha, layer);
  // The check comes after the frame and label, so an empty slot still shows as an empty panel,
  // unlike the status panel, which draws nothing without a chara.
  if (chara >= kChoiceNoChara) return;
  if (const CCharaGrowth* growth = StoryGrowthOf(chara)) {
    const f32 badge[4] = {L, T + 48, L + 96, T + 96};
    DrawAttributeBadge(growth->m_type % 5, badge, growth->m_level, growth->m_rankB, alpha, layer);
  }
  StoryPrintName(chara, L + 120, T + 54, alpha, layer);
}

void CCharaPortraitPart::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  if (const SUiSpriteRecord* back = GetCommonSprite(kBackSprite))
    g_Renderer2D.DrawSpriteInRect(*back, kStoryPortraitBackRect, layer, alpha, nullptr, true);
  // The backdrop above is drawn regardless of the chara. The picture needs a chara up to
  // kChoiceLastVoiced and image set 1 ready; until then the backdrop stands alone.
  if (chara > kChoiceLastVoiced || !g_ImageBank.Set(1).IsInitialized()) return;
  if (const SUiSpriteRecord* picture = g_ImageBank.GetSprite(kPortraitBase + chara))
    g_Renderer2D.DrawSpriteInRect(*picture, kStoryPortraitRect, layer, alpha, nullptr, true);
}

// ---- the face list ---------------------------------------------------------------

bool CStoryCharaList::Init(orgl::IMemoryAllocator* allocator) {
  if (!CMenuList::Init(allocator)) return false;
  ResetChoices();
  return true;
}

void CStoryCharaList::ResetChoices() {
  ResetRows();
  for (SRow& row : rows) row = SRow();
  rowCount = 0;
}

bool CStoryCharaList::AddChoice(u32 chara, u32 slot, bool choosable) {
  if (rowCount >= kRowCapacity || chara >= kChoiceNoChara) return false;
  SRow& row = rows[rowCount];
  row.chara = chara;
  row.slot = static_cast<i32>(slot);
  row.choosable = choosable ? 1 : 0;
  GetPersonName(chara, row.name, sizeof row.name, true, 0);
  // The name is written into the row first because AddItem is handed that buffer, which lives as
  // long as the list itself.
  const u32 item = AddItem(row.name);
  itemEnabled[item] = row.choosable;
  // Rectangles belong to the eleven places on screen, not to the rows, so rows twelve to fourteen
  // add none and appear by scrolling. The last place starts at 246 + 10 * 132 = 1566.
  if (rowCount < kShownRows) {
    const f32 left = kStoryFaceListRect[0] + kRowPitch * static_cast<f32>(rowCount);
    const f32 r[4] = {left, kStoryFaceListRect[1], left + kFaceSize, kStoryFaceListRect[1] + kFaceSize};
    (void)AppendRect(r);
  }
  ++rowCount;
  return true;
}

void CStoryCharaList::SetSlotSelection(u32 slot, u32 row) {
  listSlot = slot;
  // A row outside the list falls back to row 0. With an empty list the cursor is on no row and
  // CursorRow gives null, which callers must check.
  SetSelection(static_cast<i32>(row < rowCount ? row : 0), -1);
  slideKind = kSlideNone;
  if (scrollBar) scrollBar->slideKind = kSlideNone;
}

const SUiSpriteRecord* GetCharaFace(const CUiResourceGroup* faces, u32 chara) {
  if (!faces || chara >= kChoiceNoChara) return nullptr;
  const u32 offset = GetPersonAppearanceField(chara, false);
  // The range check comes first, so the ids asked for stay within 16066 to 16135. Offset 10 gives
  // sheet 16076, offset 70 gives null.
  if (offset >= kFaceSheetCount || !faces->HasSheet(kFaceSheetBase + offset)) return nullptr;
  return faces->GetSprite(kFaceSheetBase + offset, 0);
}

// Only player 0 moves the cursor, and not while the page has cleared `inputAllowed`. Returns 3
// when the cursor moved and 0 otherwise.
u32 CStoryCharaList::UpdateInput(u32 player) {
  if (!inputAllowed || player != 0) return 0;
  const u32 old = cursor;
  cursor = StepCursorAndScrollH(0, old, count, pageSize, &firstVisible, scrollBar, 1, nullptr);
  return cursor != old ? 3 : 0;
}

void CStoryCharaList::Draw(u32 layer) {
  // The scroll bar is not among the page's children, so the list renders it.
  if (scrollBar) scrollBar->Render(layer);
  const u8 alpha = GetAlpha();
  const CUiResourceGroup* faces = g_BattleEntryState.faceGroup;
  for (u32 r = 0; r < pageSize; ++r) {
    const u32 n = RowItem(r);
    // A list shorter than the page leaves the remaining places blank.
    if (n >= rowCount || rows[n].chara >= kChoiceNoChara) continue;
    const f32 x = kStoryFaceListRect[0] + kRowPitch * static_cast<f32>(r), y = kStoryFaceListRect[1];
    const bool under = n == cursor;
    const f32 grow = under ? kStoryFaceGrow : 0.0f;
    // The face under the cursor grows by 12 px on each side, from 120 to 144 px, around the same
    // centre.
    const f32 face[4] = {x - grow, y - grow, x + kFaceSize + grow, y + kFaceSize + grow};
    u8 tint[4];
    std::memcpy(tint, rows[n].choosable ? kStoryWhite : kStoryGrey, 4);
    // Without the face group or the chara's sheet just the picture is left out; the cursor frame
    // below is still drawn.
    if (const SUiSpriteRecord* picture = GetCharaFace(faces, rows[n].chara))
      g_Renderer2D.DrawSpriteInRect(*picture, face, layer, alpha, tint, true);
    if (!under) continue;
    const SUiSpriteRecord* frame = GetCommonSprite(kCursorSprite);
    if (!frame) continue;
    const f32 box[4] = {x + kStoryFaceCursorRect[0], y + kStoryFaceCursorRect[1], x + kStoryFaceCursorRect[2],
                        y + kStoryFaceCursorRect[3]};
    g_Renderer2D.DrawSpriteInRect(*frame, box, layer, alpha, nullptr, true);
    // The frame is drawn a second time, additively and with the pulsing alpha, so it glows over
    // its steady copy. Normal mode is queued again afterwards, or later draws in this layer would
    // be additive too.
    QueueAdditiveRenderMode(layer);
    g_Renderer2D.DrawSpriteInRect(*frame, box, layer, BlinkAlpha(alpha), nullptr, true);
    QueueNormalRenderMode(layer);
  }
}

// ---- the page --------------------------------------------------------------------

void FormatChoiceQuestion(char (&out)[512], u32 mode, u32 subject, u32 entry) {
  const char* name = mode == kChoiceWar    ? g_WarTable.GetScenarioName(subject)
                     : mode == kChoiceGoal ? g_GoalTable.GetRowText(subject)
                                           : "";
  // The arguments hold the address of the local `name`, so they are valid only inside this
  // function.
  const S_FORMAT_ARGS args{nullptr, 0, &name, 1};
  FormatText(out, sizeof out, g_MenuTextBank.GetText(CStoryCharaPage::kQuestionList, entry), args);
}

bool CStoryCharaPage::OnInit(orgl::IMemoryAllocator* allocator) {
  charaList = CreateMenuObject<CStoryCharaList>(allocator);
  scrollBar = CMenuScrollBar::Create(allocator);
  statusPanel = CreateMenuObject<CCharaStatusPart>(allocator);
  portrait = CreateMenuObject<CCharaPortraitPart>(allocator);
  for (CCharaSlotPart*& panel : slotPanels) panel = CreateMenuObject<CCharaSlotPart>(allocator);
  // Checked once after all parts were requested; those that were created stay in their members,
  // where OnTerm finds them.
  if (!charaList || !scrollBar || !statusPanel || !portrait || !slotPanels[0] || !slotPanels[1]) return false;
  slotPanels[0]->slot = 0;
  slotPanels[1]->slot = 1;
  // Five children for six parts: the scroll bar is left to the list, which draws it, but the page
  // still owns and destroys it.
  if (!AllocChildren(allocator, 5)) return false;
  SetChild(0, statusPanel, kDefaultChildLayer, true, false, false, false);
  SetChild(1, slotPanels[0], kDefaultChildLayer, true, false, false, false);
  SetChild(2, slotPanels[1], kDefaultChildLayer, true, false, false, false);
  SetChild(3, portrait, kDefaultChildLayer, true, false, false, false);
  SetChild(4, charaList, kDefaultChildLayer, true, false, false, false);
  return true;
}

void CStoryCharaPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  // The list only borrows the scroll bar. The link is cut before the parts are destroyed, so no
  // list is left pointing at a destroyed bar.
  if (charaList) charaList->scrollBar = nullptr;
  CMenuObject* parts[] = {charaList, scrollBar, statusPanel, portrait, slotPanels[0], slotPanels[1]};
  for (CMenuObject* part : parts) CMenuObject::Destroy(allocator, part);
  charaList = nullptr;
  scrollBar = nullptr;
  statusPanel = nullptr;
  portrait = nullptr;
  slotPanels[0] = slotPanels[1] = nullptr;
}

void CStoryCharaPage::Setup(u32 newMode, u32 newSubject, u32 chara1, u32 chara2) {
  mode = newMode;
  subject = newSubject;
  defaultCharas[0] = charas[0] = chara1;
  defaultCharas[1] = charas[1] = chara2;
  warCleared = mode == kChoiceWar && IsChoiceWarCleared(subject) ? 1 : 0;
  // Counted here and not in OnOpen, and it needs `warCleared` from the line before. It decides
  // whether a partner step follows the first choice.
  choosableSlots = CountChoosableSlots(mode, subject, warCleared);
}

void SetupStoryCharaPage(CStoryCharaPage* page, u32 mode, u32 subject, u32 chara1, u32 chara2) {
  if (page) page->Setup(mode, subject, chara1, chara2);
}

void CStoryCharaPage::FillStoryCharaList(u32 slot) {
  CStoryCharaList& list = *charaList;
  list.ResetChoices();
  SCharaOffer offer;
  // The first chara is passed in so that the offer for slot 1 can leave it out. With 3, 4 and 5 on
  // offer and 4 chosen, slot 1 gets 3 and 5, so charas[0] must be final before slot 1 is filled.
  CollectCharaOffer(mode, subject, slot, kStoryOfferMode, warCleared, charas[0], offer);
  // A goal may offer more than the 14 faces; the rest are not listed.
  for (u32 i = 0; i < offer.count; ++i) (void)list.AddChoice(offer.charas[i], slot, offer.choosable[i] != 0);
  const f32 size[2] = {kStoryScrollSize[0], kStoryScrollSize[1]};
  scrollBar->SetGeometry(kStoryScrollOrigin, size, static_cast<i32>(list.rowCount), static_cast<i32>(list.pageSize), 1,
                         CMenuScrollBar::kStyleSprites);
  list.scrollBar = scrollBar;
  // The cursor starts on the first choosable row: flags 0, 0, 1 start it on row 2. If none is
  // choosable it starts on row 0, where decide is refused.
  u32 first = 0;
  while (first < list.rowCount && !list.rows[first].choosable) ++first;
  list.SetSlotSelection(slot, first < list.rowCount ? first : 0);
  list.inputAllowed = 1;
  list.pagingOn = 0;
}

// Reads the row count, so it has to follow FillStoryCharaList. A war's caption ignores the step,
// while a goal keeps its previous caption in the voice and confirm steps.
void CStoryCharaPage::UpdateCharaCaption() {
  const bool single = charaList->rowCount < 2;
  if (mode == kChoiceWar)
    captionMessage = single ? kStoryCaptionWarSingle : kStoryCaptionWar;
  else if (mode == kChoiceGoal && step == kStepFirst)
    captionMessage = single ? kStoryCaptionGoalSingle : kStoryCaptionGoal;
  else if (mode == kChoiceGoal && step == kStepSecond)
    captionMessage = single ? kStoryCaptionGoalSecondSingle : kStoryCaptionGoalSecond;
}

void CStoryCharaPage::ShowFollowedChara(u32 chara) {
  if (chara >= kChoiceNoChara) return;
  // Opened only from the hidden or closing state: UpdateMain calls this on every update while the
  // list takes input, and parts already open just get the new chara.
  for (CMenuObject* part : {static_cast<CMenuObject*>(statusPanel), static_cast<CMenuObject*>(portrait)})
    if (part->IsHidden() || part->IsClosing()) part->Open();
  statusPanel->chara = chara;
  portrait->chara = chara;
}

// In the voice and confirm steps neither line applies and the parts keep the chara they show.
void CStoryCharaPage::RefreshCharaParts() {
  if (step == kStepFirst) ShowFollowedChara(charas[0]);
  if (step == kStepSecond) ShowFollowedChara(charas[1]);
}

void CStoryCharaPage::OnOpen() {
  step = kStepFirst;
  warCleared = mode == kChoiceWar && IsChoiceWarCleared(subject) ? 1 : 0;
  std::copy(kStoryStatusRect, kStoryStatusRect + 4, statusPanel->rect);
  for (u32 s = 0; s < 2; ++s) std::copy(kStorySlotRects[s], kStorySlotRects[s] + 4, slotPanels[s]->rect);
  std::copy(kStoryFaceListRect, kStoryFaceListRect + 4, charaList->rect);
  RefreshCharaParts();
  FillStoryCharaList(0);
  UpdateCharaCaption();
  ShowEntryTitle(kTitleKind, 0);
  // Cleared so that a decision left from an earlier opening cannot close the page at once.
  closeDecided = closeCancelled = 0;
}

// Keeps one chara from filling both slots. With the pair 3, 4, choosing 4 for slot 0 gives 4, 3;
// if slot 0 was empty, slot 1 becomes empty instead.
void CStoryCharaPage::Choose(u32 slot, u32 chara) {
  const u32 other = 1 - slot;
  if (charas[other] == chara) {
    charas[other] = charas[slot];
    slotPanels[other]->chara = charas[other];
  }
  charas[slot] = chara;
}

void CStoryCharaPage::ShowSlotPanel(u32 slot) {
  // Takes the chara from `charas`, so Choose has to run first.
  CCharaSlotPart* panel = slotPanels[slot];
  panel->slot = slot;
  panel->chara = charas[slot];
  if (panel->IsHidden() || panel->IsClosing()) panel->Open();
}

void CStoryCharaPage::Ask(u32 entry) {
  // The text is built in a member rather than a local buffer, so it outlives this call while the
  // box is up.
  FormatChoiceQuestion(question, mode, subject, entry);
  ShowPrompt(question, &CStoryCharaPage::OnYes, &CStoryCharaPage::OnNo, 0, 1);
}

// The casts hold because Ask hands these callbacks to the page's own prompt.
void CStoryCharaPage::OnYes(CMenuWindow* window) { static_cast<CStoryCharaPage*>(window)->ConfirmStoryChoice(); }
void CStoryCharaPage::OnNo(CMenuWindow* window) { static_cast<CStoryCharaPage*>(window)->RejectStoryChoice(); }

void CStoryCharaPage::ConfirmStoryChoice() {
  StoreChosenCharas(mode, subject, charas);
  // Only marks the decision; the next UpdateMain closes the page with the result.
  closeDecided = 1;
  UpdateCharaCaption();
}

void CStoryCharaPage::RejectStoryChoice() {
  // With one choosable slot the question was asked from the first step, so its panel closes.
  // Otherwise the partner's panel closes, and the list needs no refill because it still holds slot
  // 1's rows.
  if (choosableSlots < 2) {
    slotPanels[0]->Close();
    step = kStepFirst;
  } else {
    slotPanels[1]->Close();
    step = kStepSecond;
  }
}

void CStoryCharaPage::AdvanceToSecondSlot(bool sound) {
  charaList->inputAllowed = 1;
  // Set before the calls below, since the parts and the caption are chosen by step.
  step = kStepSecond;
  FillStoryCharaList(1);
  RefreshCharaParts();
  UpdateCharaCaption();
  if (sound) UiPlaySe(kSeDecide);
}

void CStoryCharaPage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const u32 decide = menu::DecideButtonMask(), cancel = menu::CancelButtonMask();
  // Null when the list is empty. Cancel is tested before the row is needed, so an empty list can
  // still be left.
  const CStoryCharaList::SRow* row = charaList->CursorRow();
  switch (step) {
    case kStepFirst:
      if (pressed & cancel) {
        charaList->Close();
        UiPlaySe(kSeCancel);
        closeCancelled = 1;
        return;
      }
      if (!(pressed & decide) || !row) return;
      if (!row->choosable) {
        UiPlaySe(kSeRefuse);
        return;
      }
      // The pair is settled first because the panels and the question's answer work from it.
      Choose(0, row->chara);
      RefreshCharaParts();
      ShowSlotPanel(0);
      menu::StopVoice(0, 0, 1);
      if (PlayCharaVoice(0, row->chara, 0)) menu::StartVoice();
      // A single slot asks right away and stays in this step. Otherwise the list is frozen until
      // the line ends; if no line started, UpdateMain finds no voice busy and moves on by itself.
      if (choosableSlots < 2) {
        Ask(kQuestionPair);
      } else {
        charaList->inputAllowed = 0;
        step = kStepFirstVoice;
      }
      UiPlaySe(kSeDecide);
      return;
    case kStepFirstVoice:
      if (pressed & decide) AdvanceToSecondSlot(true);
      return;
    case kStepSecond:
      if (pressed & cancel) {
        step = kStepFirst;
        slotPanels[1]->Close();
        // The list goes back to slot 0's offer before the caption is chosen from its row count.
        // The pair itself is kept.
        FillStoryCharaList(0);
        UiPlaySe(kSeCancel);
        UpdateCharaCaption();
        return;
      }
      // Tested before decide, so it wins when both are pressed. The partner is emptied and the
      // step stays here, where a no also returns to.
      if (mode == kChoiceGoal && (pressed & kButtonSolo)) {
        charas[1] = kChoiceNoChara;
        Ask(kQuestionSolo);
        UiPlaySe(kSeDecide);
        return;
      }
      if (!(pressed & decide) || !row) return;
      if (!row->choosable) {
        UiPlaySe(kSeRefuse);
        return;
      }
      Choose(1, row->chara);
      step = kStepConfirm;
      RefreshCharaParts();
      ShowSlotPanel(1);
      menu::StopVoice(0, 0, 1);
      if (PlayCharaVoice(1, charas[0], row->chara)) menu::StartVoice();
      UiPlaySe(kSeDecide);
      Ask(mode == kChoiceWar ? kQuestionPair : kQuestionGoalPair);
      return;
    default:
      return;
  }
}

u32 CStoryCharaPage::UpdateMain(f32) {
  if (CMenuObject::IsOpen() && !IsBoxBusy() && g_pPopupPanel && g_pPopupPanel->IsHidden()) {
    g_pPopupPanel->Show(param, kStoryPopupChoice, 1, 1, 1, 1);
    // If the panel is still hidden after the first request, that popup did not come up, and wars 2
    // and 5 then ask for their own.
    if (mode == kChoiceWar && g_pPopupPanel->IsHidden()) {
      if (subject == kStoryWarWithPopup54) g_pPopupPanel->Show(param, kStoryPopupWar2, 1, 1, 1, 1);
      if (subject == kStoryWarWithPopup71) g_pPopupPanel->Show(param, kStoryPopupWar5, 1, 1, 1, 1);
    }
  }
  // Decide can end this wait earlier with a sound; when the line ends by itself the step moves on
  // silently.
  if (step == kStepFirstVoice && !menu::IsVoiceBusy()) AdvanceToSecondSlot(false);
  if (charaList->inputAllowed && !IsClosing() && !closeDecided && !closeCancelled) {
    if (const CStoryCharaList::SRow* row = charaList->CursorRow()) ShowFollowedChara(row->chara);
  }
  if (closeDecided) {
    // The flag is cleared before closing so one decision closes the page once. A confirmed choice
    // takes precedence over a cancel.
    closeDecided = 0;
    CloseWithResult(kResultConfirmed);
  } else if (closeCancelled) {
    closeCancelled = 0;
    CloseWithResult(kResultCancelled);
  }
  return stepResult;
}

CStoryCharaPage* CreateStoryCharaPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStoryCharaPage>(allocator);
}
