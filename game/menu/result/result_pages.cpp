/*
 * Implements the result screen's stage reward, mission and chapter bonus pages, with the parts
 * they draw. The stage reward page turns earned cards over one at a time and grants each reward
 * through the battle results; input is ignored until that sequence ends. The mission page must be
 * filled before it opens, because opening sizes the cursor from the rows that Fill lists. The
 * chapter bonus page is a timed state machine that adds the bonus to the roster once and then
 * counts up to the stored total. They share the global text printer, whose style the drawing code
 * resets before and after use.
 */
#include "game/menu/result/result_pages.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/texts.h"
#include "game/hud/fieldmenu/field_parts.h"
#include "game/hud/hud_common.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace result_pages_local {
constexpr u32 kHudGroup = 2;
constexpr u32 kResultSheet = 17222, kIconSheet = 17218;
constexpr u32 kSpecialSprite = 82, kDoneSprite = 69, kDoneSpecialSprite = 68, kFailedSprite = 70, kHiddenSprite = 71;
constexpr u32 kPortraitBase = 16196;
constexpr u32 kMaxChara = 69;
constexpr u32 kMissionFlagBase = 863;
constexpr u32 kPlaceholderList = 6, kPlaceholderText = 2;
constexpr u32 kTextColour = 51, kHighlightColour = 54, kHighlightOutline = 55;
constexpr u32 kCardPlaceholderText = 1;
constexpr u32 kListPanelSprite = 64;
constexpr u32 kPopupLayer = 8;
constexpr u32 kScenarioBlockByte = 30;  // u16 15 of the scenario record

const SUiSpriteRecord* Sheet(u32 sheet, u32 n) { return HudSprite(&g_UiResourceGroups[kHudGroup], sheet, n); }

// Takes a position and a size and passes on edges, the form in which DrawHudSprite gets its
// rectangle.
void SpriteIn(const SUiSpriteRecord* sprite, f32 l, f32 t, f32 w, f32 h, u32 layer, u8 alpha) {
  const f32 r[4] = {l, t, l + w, t + h};
  DrawHudSprite(sprite, r, layer, alpha);
}

// The sprite once at the alpha and once added at the pulse's alpha.
void SpriteWithPulse(const SUiSpriteRecord* sprite, f32 l, f32 t, f32 w, f32 h, u32 layer, u8 alpha) {
  SpriteIn(sprite, l, t, w, h, layer, alpha);
  QueueAdditiveRenderMode(layer);
  // The pulse scales the part's own alpha: a pulse of 0.5 at alpha 200 adds the sprite at 100. The
  // clamp keeps the cast to u8 from wrapping.
  SpriteIn(sprite, l, t, w, h, layer, static_cast<u8>(std::clamp(g_BlinkPulse.pulseValue * 255.0f * alpha / 255.0f, 0.0f, 255.0f)));
  // The render mode is queued on the layer, so it has to be put back or later draws there would be
  // additive too.
  QueueNormalRenderMode(layer);
}

// Measures in the printer's current style, so callers set the size first; their shrink loops call
// this again after each change of size.
f32 WidthOf(const char* text) {
  f32 w = 0;
  g_TextPrinter.MeasureWidth(text, &w, nullptr, 1);
  return w;
}

// The line count depends on the printer's current size and wrapWidth, which must be set before the
// call.
u32 LinesOf(const char* text) {
  u32 lines = 0;
  g_TextPrinter.Measure(text, nullptr, nullptr, &lines, 1);
  return lines;
}

// A text copied out of a fixed field: never read past it.
template <u32 N>
void CopyField(const char (&field)[N], char (&out)[N + 1]) {
  // The search stops after N bytes. A field filled to the end has no terminator, so all N bytes
  // are copied and the extra byte of out holds the zero.
  const char* end = static_cast<const char*>(std::memchr(field, '\0', N));
  const size_t n = end ? static_cast<size_t>(end - field) : N;
  std::memcpy(out, field, n);
  out[n] = '\0';
}

// These three are the defaults for pages whose factory pointer is not set.
CMenuObject* MakeTitle(orgl::IMemoryAllocator* a) { return CreateWarTitlePart(a); }
CMenuObject* MakeCard(orgl::IMemoryAllocator* a) { return CreateRewardCard(a); }
CMenuObject* MakeBanner(orgl::IMemoryAllocator* a) { return CreateChapterBannerPart(a); }
}  // namespace result_pages_local
namespace rpl = result_pages_local;

// ---- reward card ------------------------------------------------------------------------------------

CMenuObject* CreateRewardCard(orgl::IMemoryAllocator* allocator) { return CreateMenuObject<CRewardCard>(allocator); }

// Lays the card face down with no turn running, so a card used before can be dealt again; it then
// opens itself.
void CRewardCard::Set(u32 newKind, u32 item, u32 newValue, u32 boost) {
  kind = newKind;
  itemId = item;
  value = newValue;
  boosted = boost;
  turned = 0;
  turnTimer = 0;
  Open();
}

// Starts the turn and its sound only. Update counts the timer down and flips the card, so the card
// has to be updated for the face to appear.
void CRewardCard::Reveal() {
  turnTimer = kTurnFrames;
  UiPlaySe(kSeTurn);
}

u32 CRewardCard::Update(f32 dt) {
  CMenuPart::Update(dt);
  if (turnTimer > 0) {
    // Clamped at 0, the value that Draw takes to mean that no turn is running.
    turnTimer = std::max(turnTimer - dt, 0.0f);
    // Face up from the half turn on.
    if (turnTimer <= kTurnFrames / 2) turned = 1;
  }
  return 0;
}

void CRewardCard::Draw(u32 layer) {
  // An item outside the record table draws nothing, not even the frame, and its name is never
  // looked up.
  if (itemId >= kRewardRecordCount) return;
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  // The turn squeezes the card about its middle.
  const f32 phase = turnTimer > 0 ? (turnTimer - kTurnFrames / 2) / (kTurnFrames / 2) : 0.0f;
  const f32 w = r[2] * std::max(std::abs(phase), 0.05f);
  const f32 l = r[0] + (r[2] - w) / 2;
  const u8 a = GetAlpha();
  const f32 frame[4] = {l, r[1], l + w, r[1] + r[3]};
  DrawCommonFrame63(frame, layer, a);
  // The name is left out during the turn; the frame alone moves.
  if (turnTimer > 0) return;
  const char* name =
      turned ? GetJoinRecordName(itemId) : g_MenuTextBank.GetText(rpl::kPlaceholderList, rpl::kCardPlaceholderText);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // The size starts at 36 and drops by 1 until the name fits with 48 px free on both sides: a card
  // 888 wide leaves 792 for the text. It stops at 1 even if the name is still too wide.
  p.size = 36;
  while (p.size > 1.0f && rpl::WidthOf(name) > r[2] - 96) p.size -= 1.0f;
  p.lineHeight = p.size;
  p.SetColor(static_cast<i32>(turned ? rpl::kHighlightColour : rpl::kTextColour));
  p.SetAlpha(a);
  p.Print(name, r[0] + 48, r[1] + (r[3] - p.size) / 2, layer);
  p.ResetStyle();
}

// ---- war title --------------------------------------------------------------------------------------

CMenuObject* CreateWarTitlePart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CWarTitlePart>(allocator);
}

void CWarTitlePart::Draw(u32 layer) {
  // A negative index means no war has been set, so there is nothing to name.
  if (warIndex < 0) return;
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const u8 a = GetAlpha();
  const u8 plate[4] = {64, 24, 12, a};
  const f32 frame[4] = {r[0], r[1], r[0] + r[2], r[1] + r[3]};
  DrawCommonFrame56(frame, layer, plate);
  const char* name = g_WarTable.GetScenarioName(static_cast<u32>(warIndex));
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // The same shrinking as on the cards, here with 24 px kept free on each side: a plate 534 wide
  // leaves 486.
  p.size = 36;
  while (p.size > 1.0f && rpl::WidthOf(name) > r[2] - 48) p.size -= 1.0f;
  p.lineHeight = p.size;
  p.alignment = 2;
  p.SetColor(static_cast<i32>(rpl::kTextColour));
  p.SetAlpha(a);
  p.Print(name, r[0] + r[2] / 2, r[1] + (r[3] - p.size) / 2, layer);
  p.ResetStyle();
}

// ---- stage reward page ------------------------------------------------------------------------------

CMenuWindow* CreateStageRewardPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CStageRewardPage>(allocator);
}

bool CStageRewardPage::OnInit(orgl::IMemoryAllocator* allocator) {
  // A factory set beforehand replaces the default card, which is why later code checks the type
  // before using reward card methods.
  const MenuPartFactory make = m_cardFactory ? m_cardFactory : &rpl::MakeCard;
  for (CMenuObject*& card : cards) {
    card = make(allocator);
    if (!card) return false;
  }
  if (!AllocChildren(allocator, kSlots)) return false;
  // Set opens a card; the page renders them itself, on their layers.
  for (u32 n = 0; n < kSlots; ++n) SetChild(n, cards[n], kCardLayer, true, false, false, true);
  revealStep = -1;
  highlighted = -1;
  return true;
}

void CStageRewardPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  for (CMenuObject*& card : cards) {
    CMenuObject::Destroy(allocator, card);
    card = nullptr;
  }
}

// Resets the whole sequence, then deals one card per valid reward of the stage. stage must already
// be set.
void CStageRewardPage::OnOpen() {
  captionMessage = kCaption;
  iconGroup = kHeaderTitle;
  iconIndex = -1;
  std::fill(std::begin(earned), std::end(earned), 0u);
  std::fill(std::begin(cardSlot), std::end(cardSlot), 0u);
  stepTimer = dimTimer = 0;
  current = -1;
  count = 0;
  pending = 0;
  dim = 0;
  goOn = 0;
  revealStep = -1;
  highlighted = -1;
  IMenuBattleResults* results = menu::BattleResults();
  for (u32 k = 0; k < kSlots; ++k) {
    // An id outside the reward table marks a slot without a reward; it takes no card.
    const u16 item = GetWarRewardId(stage, k);
    if (item >= kRewardRecordCount) continue;
    // The bytes the grading added the reward's value by, not the reward
    // states the war list reveals.
    if (IsStageRewardEarned(stage, k)) {
      // Indexed by reward slot, not by card. One earned reward is enough to start the reveal and
      // hold back input.
      earned[k] = 1;
      pending = 1;
    }
    // Cards close up; each keeps the record slot it shows.
    CMenuObject* card = cards[count];
    // With rewards in slots 0 and 2 only, card 0 keeps slot 0 and card 1 keeps slot 2, at tops 348
    // and 492. The slot is needed later to grant the right reward.
    cardSlot[count] = k;
    const f32 r[4] = {516, 348 + 144.0f * static_cast<f32>(count), 888, 120};
    std::copy(r, r + 4, card->rect);
    if (auto* reward = dynamic_cast<CRewardCard*>(card))
      reward->Set(1, item, 0, results && results->RewardBoosted(k) ? 1 : 0);
    else
      card->Open();
    ++count;
  }
  // The page may have been open before with more rewards, so the unused cards are hidden.
  for (i32 n = count; n < static_cast<i32>(kSlots); ++n) cards[n]->Hide();
}

// Searches cards after the given one and looks up earned through the card's slot. Passing -1
// starts at the first card; -1 comes back when none is left.
i32 CStageRewardPage::NextEarnedCard(i32 after) const {
  for (i32 c = after + 1; c < count; ++c)
    if (earned[cardSlot[c]]) return c;
  return -1;
}

void CStageRewardPage::UpdateInput(f32) {
  // No closing during the reveal: a reward is granted in the middle of it, and leaving early would
  // skip the rest.
  if (pending) return;
  if (UiGetPad(param).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask())) {
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
  }
}

// Step -1 waits 60 frames and picks the first earned card, 0 waits 30, 1 starts the turn, 2 waits
// 30 and grants the reward, and 3 waits for goOn before the next card starts at 0.
void CStageRewardPage::RevealStep(f32 dt) {
  switch (revealStep) {
    case -1:
      if (stepTimer < 60) break;
      dim = 1;
      current = highlighted = NextEarnedCard(-1);
      // The steps below use current as an index into cards, so the sequence must end here when
      // there is no card.
      if (current < 0) {
        pending = 0;
        return;
      }
      revealStep = 0;
      stepTimer = 0;
      return;
    case 0:
      if (stepTimer < 30) break;
      revealStep = 1;
      stepTimer = 0;
      return;
    case 1:
      revealStep = 2;
      stepTimer = 0;
      if (auto* card = dynamic_cast<CRewardCard*>(cards[current])) card->Reveal();
      return;
    case 2:
      if (stepTimer < 30) break;
      // Takes the reward slot, not the card number. The step changes in the same call, so a card
      // is granted once.
      if (IMenuBattleResults* results = menu::BattleResults()) results->AddStageReward(cardSlot[current]);
      revealStep = 3;
      stepTimer = 0;
      return;
    case 3:
      // goOn is cleared as it is used, so one signal moves the reveal on by one card.
      if (!goOn) break;
      goOn = 0;
      current = highlighted = NextEarnedCard(current);
      if (current < 0) {
        // This lets UpdateInput accept the closing buttons and makes UpdateMain fade the dimming
        // out.
        pending = 0;
        return;
      }
      revealStep = 0;
      stepTimer = 0;
      return;
    default:
      return;
  }
  // Reached only while a step is waiting. A step change returns earlier, so the new step begins at
  // exactly 0.
  stepTimer += dt;
}

u32 CStageRewardPage::UpdateMain(f32 dt) {
  if (pending) {
    RevealStep(dt);
    if (dim) dimTimer = std::min(dimTimer + dt, kDimFrames);
  } else if (dim) {
    // dim stays set until the fade reaches 0; with no card highlighted by then, all cards remain
    // on the dimmed layer during it.
    dimTimer = std::max(dimTimer - dt, 0.0f);
    if (dimTimer <= 0) dim = 0;
  }
  // While dimmed, the highlighted card alone keeps its normal layer and the others move to the
  // dimmed one.
  for (i32 n = 0; n < static_cast<i32>(kSlots); ++n)
    cards[n]->Render(dim && n != highlighted ? kDimmedCardLayer : kCardLayer);
  return 0;
}

void CStageRewardPage::DrawMain(u32) {
  if (!dim) return;
  // The black follows the timer in proportion: halfway through kDimFrames it has half of
  // kDimAlpha.
  const u8 black[4] = {0, 0, 0, static_cast<u8>(std::clamp(dimTimer * kDimAlpha / kDimFrames, 0.0f, kDimAlpha))};
  (void)g_Renderer2D.FillRectXY(0, 0, 1920, 1080, black, kDimLayer, true);
}

// ---- missions ---------------------------------------------------------------------------------------

bool IsMissionKnown(i32 base, u32 number) {
  // Missions have their flags three apart: base 15 and number 2 give 863 + 3 * 17 = 914. The sum
  // is 64 bits wide so that a negative or very large result is caught by the range test before the
  // cast.
  const i64 flag = rpl::kMissionFlagBase + 3 * (static_cast<i64>(base) + number);
  return flag >= 0 && flag <= 0xFFFFFFFF && g_GameFlags.IsSet(static_cast<u32>(flag));
}

// Matches the number stored in the slot, not the slot's position. Slots with a state outside 1 to
// 6 count as absent, and the first match wins.
const SMenuMission* FindMission(const SMenuMissionTables& tables, u32 number) {
  for (const SMenuMission& slot : tables.slots)
    if (slot.number == number && slot.state >= 1 && slot.state <= 6) return &slot;
  return nullptr;
}

i32 MissionBaseOfStage(i32 stage) {
  if (stage < 0 || stage >= static_cast<i32>(CWarRecordData::kWarCount)) return 0;
  // Two bytes, low one first, joined into a 16-bit block number; blocks hold 15 missions. Bytes 2
  // and 1 give 258, so the base is 3870.
  const u32 block = GetEntryScenarioByte(stage, rpl::kScenarioBlockByte) |
                    static_cast<u32>(GetEntryScenarioByte(stage, rpl::kScenarioBlockByte + 1)) << 8;
  return static_cast<i32>(15 * block);
}

void CMissionCursor::Draw(u32 layer) {
  // The bar only when the list scrolls.
  if (count >= 8 && bar) bar->Render(layer);
}

// A mission in state 5 never shows its title, one in state 6 only when its flag is set. Those, and
// a missing mission, get the placeholder text.
void CMissionRowPart::TitleText(char (&out)[SMenuMission::kTitleBytes + 1]) const {
  const SMenuMission* mission = tables ? FindMission(*tables, missionNumber) : nullptr;
  if (mission && mission->state != 5 && (mission->state != 6 || IsMissionKnown(missionBase, missionNumber)))
    rpl::CopyField(mission->title, out);
  else
    std::snprintf(out, sizeof out, "%s", g_MenuTextBank.GetText(rpl::kPlaceholderList, rpl::kPlaceholderText));
}

void CMissionRowPart::Draw(u32 layer) {
  const u8 a = GetAlpha();
  const f32 ox = x + GetSlideX(slideKind), oy = y + GetSlideY(slideKind);
  if (highlight) {
    const f32 frame[4] = {ox + 66, oy + 24, ox + 66 + 942, oy + 24 + 84};
    DrawCommonFrame57(frame, layer, a);
    QueueAdditiveRenderMode(layer);
    DrawCommonFrame57(frame, layer, static_cast<u8>(std::clamp(g_BlinkPulse.pulseValue * 255.0f, 0.0f, 255.0f)));
    QueueNormalRenderMode(layer);
  }
  const SMenuMission* mission = tables ? FindMission(*tables, missionNumber) : nullptr;
  // The highlight above is still drawn for a row without a mission; everything below needs the
  // record.
  if (!mission) return;
  const bool known = IsMissionKnown(missionBase, missionNumber);
  const bool shown = mission->state != 5;
  // Only state 6 depends on the known flag; other states count as revealed without it.
  const bool revealed = known || mission->state != 6;
  const bool special = mission->kind == 1;
  if (shown && highlight && revealed) {
    const f32 bx = 516, by = 816;
    const f32 f1[4] = {bx, by, bx + 888, by + 120}, f2[4] = {bx - 6, by - 6, bx + 894, by + 126};
    DrawCommonFrame63(f1, layer, a);
    DrawCommonFrame99(f2, layer, a);
    char text[SMenuMission::kDescriptionBytes + 1];
    // The description may fill its field without a terminator, so it is copied before the printer
    // gets it.
    rpl::CopyField(mission->description, text);
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    // Starts at 24 and shrinks until the text wraps to at most three lines within 720 px.
    p.size = 24;
    p.wrapWidth = 720;
    while (p.size > 1.0f && rpl::LinesOf(text) >= 4) p.size -= 1.0f;
    p.lineHeight = p.size;
    p.SetColor(static_cast<i32>(rpl::kTextColour));
    p.SetAlpha(a);
    p.Print(text, bx + 84, by + 22, layer);
    p.ResetStyle();
  }
  if (shown && special && revealed)
    rpl::SpriteWithPulse(rpl::Sheet(rpl::kResultSheet, rpl::kSpecialSprite), ox - 103, oy + 42, 144, 48, layer, a);
  u32 portraits = 0;
  for (u32 id : mission->charas) {
    // Ids outside the character range are skipped without leaving a gap, and drawing stops after
    // four: 5, 200, 9 puts 5 at the first place and 9 at the next, 60 px on.
    if (id >= rpl::kMaxChara || portraits >= 4) continue;
    rpl::SpriteIn(g_ImageBank.GetSprite(rpl::kPortraitBase + id), ox + 762 + 60.0f * static_cast<f32>(portraits),
                  oy + 39, 54, 54, layer, a);
    ++portraits;
  }
  char title[SMenuMission::kTitleBytes + 1];
  TitleText(title);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = 36;
  while (p.size > 1.0f && rpl::WidthOf(title) > 648) p.size -= 1.0f;
  p.lineHeight = p.size;
  if (highlight) {
    p.SetColor(static_cast<i32>(rpl::kHighlightColour));
    p.SetOutlineColor(static_cast<i32>(rpl::kHighlightOutline));
    p.SetEdge(3);
  } else {
    p.SetColor(static_cast<i32>(rpl::kTextColour));
  }
  p.SetAlpha(a);
  p.Print(title, ox + 102, oy + 48, layer);
  p.ResetStyle();
  // States 1 and 3 show the done icon, 2 and 4 the failed one and 6 the hidden one. State 5 leaves
  // the method here with no icon.
  u32 icon = 0;
  switch (mission->state) {
    case 1:
    case 3:
      icon = special ? rpl::kDoneSpecialSprite : rpl::kDoneSprite;
      break;
    case 2:
    case 4:
      icon = rpl::kFailedSprite;
      break;
    case 6:
      icon = rpl::kHiddenSprite;
      break;
    default:
      return;
  }
  rpl::SpriteIn(rpl::Sheet(rpl::kIconSheet, icon), ox + 18, oy + 18, 96, 96, layer, a);
  // The same icon again, over the top left corner of the description panel drawn above.
  if (shown && highlight && revealed) rpl::SpriteIn(rpl::Sheet(rpl::kIconSheet, icon), 516 - 12, 816 - 24, 96, 96, layer, a);
}

CMenuWindow* CreateMissionResultPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMissionResultPage>(allocator);
}

bool CMissionResultPage::OnInit(orgl::IMemoryAllocator* allocator) {
  cursor = CreateMenuObject<CMissionCursor>(allocator);
  if (!cursor) return false;
  for (CMissionRowPart*& row : rows) {
    row = CreateMenuObject<CMissionRowPart>(allocator);
    if (!row) return false;
    // The rows read the page's own tables through this pointer, so Fill replaces the contents and
    // never the object.
    row->tables = &tables;
  }
  warTitle = (m_titleFactory ? m_titleFactory : &rpl::MakeTitle)(allocator);
  if (!warTitle || !AllocChildren(allocator, kRows + 2)) return false;
  SetChild(0, cursor, kDefaultChildLayer, true, false, true, true);
  for (u32 n = 0; n < kRows; ++n) SetChild(n + 1, rows[n], kDefaultChildLayer, true, false, true, true);
  SetChild(kRows + 1, warTitle, kDefaultChildLayer, false, false, false, false);
  firstVisible = lastVisible = -1;
  return true;
}

void CMissionResultPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, cursor);
  cursor = nullptr;
  for (CMissionRowPart*& row : rows) {
    CMenuObject::Destroy(allocator, row);
    row = nullptr;
  }
  CMenuObject::Destroy(allocator, warTitle);
  warTitle = nullptr;
}

void CMissionResultPage::Fill(i32 stageIndex) {
  stage = stageIndex;
  captionMessage = kCaption;
  iconGroup = kHeaderTitle;
  iconIndex = -1;
  missionBase = MissionBaseOfStage(stage);
  // Emptied first, so without battle results the page lists no missions instead of the previous
  // ones.
  tables = SMenuMissionTables{};
  if (IMenuBattleResults* results = menu::BattleResults()) results->MissionTables(tables);
  // The count comes from outside, so it is limited to the number of slots.
  const u32 missions = std::min(tables.count, SMenuMissionTables::kSlots);
  rowCount = 0;
  // Kind 0 is listed before kind 1, by number within each: kinds 0, 1, 0 for missions 0 to 2 give
  // the order 0, 2, 1. Other kinds are not listed.
  for (u8 pass = 0; pass < 2; ++pass) {
    for (u32 n = 0; n < missions; ++n) {
      const SMenuMission* mission = FindMission(tables, n);
      if (!mission || mission->kind != pass) continue;
      if (mission->listingClass != 3 && mission->listingClass != -1) continue;
      CMissionRowPart* row = rows[rowCount++];
      row->missionNumber = static_cast<u8>(n);
      row->missionBase = missionBase;
    }
  }
  firstVisible = lastVisible = -1;
  // The title factory can supply another type of part, which has no war index to set.
  if (auto* title = dynamic_cast<CWarTitlePart*>(warTitle)) title->warIndex = stage;
  const f32 r[4] = {396, 234, 534, 72};
  std::copy(r, r + 4, warTitle->rect);
}

// Sets the range of visible rows around the cursor: down puts the cursor's row at the top,
// otherwise it goes to the bottom. If a page held 4 rows, moving from row 3 to 4 would show rows 1
// to 4.
void CMissionResultPage::PlaceWindow(bool down) {
  for (CMissionRowPart* row : rows) row->highlight = 0;
  if (rowCount <= 0) {
    // -1 tells DrawMain that there are no rows to draw.
    firstVisible = lastVisible = -1;
    return;
  }
  const i32 c = std::clamp(static_cast<i32>(cursor->cursor), 0, rowCount - 1);
  const i32 page = static_cast<i32>(kPageRows);
  if (down) {
    firstVisible = c;
    lastVisible = std::min(c + page - 1, rowCount - 1);
  } else {
    lastVisible = c;
    firstVisible = std::max(c - page + 1, 0);
  }
  // Rows outside the window keep old positions, which does no harm because DrawMain renders only
  // the visible range.
  for (i32 n = firstVisible; n <= lastVisible; ++n) {
    rows[n]->x = kListX;
    rows[n]->y = kListY + kRowPitch * static_cast<f32>(n - firstVisible);
  }
}

void CMissionResultPage::OnOpen() {
  cursor->SetRangeWithScroll(static_cast<i32>(param), static_cast<u32>(rowCount), kPageRows, 0, cursor->bar, nullptr,
                             1, 0);
  cursor->Open();
  PlaceWindow(true);
  for (i32 n = 0; n < rowCount; ++n) rows[n]->Open();
  g_BlinkPulse.Start();
}

void CMissionResultPage::UpdateInput(f32) {
  if (UiGetPad(param).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask())) {
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
  }
}

u32 CMissionResultPage::UpdateMain(f32 dt) {
  const u32 r = cursor->Step(dt);
  if (r == 1) {
    for (CMissionRowPart* row : rows) row->Close();
    CloseWithResult(1);
  } else if (r == CScrollCursor::kMoved) {
    const i32 c = static_cast<i32>(cursor->cursor);
    // The window moves only when the cursor leaves it. Going above it puts the cursor's row on
    // top, going below puts it at the bottom, and a jump between the two ends of the list works
    // the same way.
    if (c < firstVisible) PlaceWindow(true);
    else if (c > lastVisible) PlaceWindow(false);
  }
  for (CMissionRowPart* row : rows) (void)row->Step(dt);
  return 0;
}

void CMissionResultPage::DrawMain(u32 layer) {
  if (!cursor->IsVisible()) return;
  cursor->Render(layer);
  const u8 a = GetAlpha();
  const u8 white[4] = {255, 255, 255, a};
  DrawNineSliceSprite(GetCommonSprite(rpl::kListPanelSprite), kListX, kListY, kListX + 1122, kListY + 480, 144, 48,
                      156, 36, white, layer);
  // Six stripes, 60 px apart and 12 px high; the first runs from 90 to 102 px below the list's
  // top.
  for (u32 i = 0; i < 6; ++i) {
    const f32 stripe[4] = {kListX + 72, kListY + 90 + 60.0f * static_cast<f32>(i), kListX + 1002,
                           kListY + 102 + 60.0f * static_cast<f32>(i)};
    DrawCommonBar60(stripe, layer, a);
  }
  if (firstVisible < 0) return;
  const i32 c = static_cast<i32>(cursor->cursor);
  // The other rows come first and the cursor's row last, so its frame and description panel are
  // queued after theirs.
  for (i32 n = firstVisible; n <= lastVisible; ++n) {
    if (n == c) continue;
    rows[n]->highlight = 0;
    rows[n]->Render(layer);
  }
  if (c >= firstVisible && c <= lastVisible) {
    rows[c]->highlight = 1;
    rows[c]->Render(layer);
  }
}

// ---- chapter bonus ----------------------------------------------------------------------------------

CMenuObject* CreateChapterBannerPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CChapterBannerPart>(allocator);
}

u32 CChapterBannerPart::Update(f32 dt) {
  CMenuPart::Update(dt);
  // The time counts from the first update in which the banner is not hidden.
  if (state != kHidden) timer += dt;
  return 0;
}

void CChapterBannerPart::Draw(u32 layer) {
  const u8 a = GetAlpha();
  const f32 bar[4] = {0, 420, 1920, 540};
  DrawCommonBar85(bar, layer, a);
}

u32 GetChapterBonus(i32 chapter) {
  if (chapter < 0) return 0;
  const S_WAR_CHAPTER_HEADER* header = g_WarTable.GetChapterHeader(static_cast<u32>(chapter));
  if (!header) return 0;
  u32 value = 0;
  // The bonus is the first four bytes of the header. Copying them out avoids reading the structure
  // through a pointer of another type.
  std::memcpy(&value, header, sizeof value);
  return value;
}

// Zero has one digit, 999 has three and 1000 has four. The 64-bit argument lets a caller pass a
// sum that might not fit in 32 bits.
u32 DigitCount(u64 v) {
  u32 n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

CMenuWindow* CreateMeritResultPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMeritResultPage>(allocator);
}

bool CMeritResultPage::OnInit(orgl::IMemoryAllocator* allocator) {
  CMenuObject* made = (m_bannerFactory ? m_bannerFactory : &rpl::MakeBanner)(allocator);
  banner = dynamic_cast<CChapterBannerPart*>(made);
  if (!banner) {
    // A part of the wrong type never reaches banner, so OnTerm could not destroy it; it has to go
    // here.
    CMenuObject::Destroy(allocator, made);
    return false;
  }
  wipe = CreateMenuObject<CDissolveWipe>(allocator);
  if (!wipe) return false;
  for (CCounterPlate*& counter : counters) {
    counter = CreateMenuObject<CCounterPlate>(allocator);
    if (!counter) return false;
  }
  if (!AllocChildren(allocator, 4)) return false;
  SetChild(0, banner, kDefaultChildLayer, true, false, false, false);
  SetChild(1, wipe, kDefaultChildLayer, true, false, false, false);
  SetChild(2, counters[0], kDefaultChildLayer, true, false, false, false);
  SetChild(3, counters[1], kDefaultChildLayer, true, false, false, false);
  return true;
}

void CMeritResultPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, banner);
  banner = nullptr;
  CMenuObject::Destroy(allocator, wipe);
  wipe = nullptr;
  for (CCounterPlate*& counter : counters) {
    CMenuObject::Destroy(allocator, counter);
    counter = nullptr;
  }
}

void CMeritResultPage::OnOpen() {
  // Starts the sequence from the beginning. chapter must be set by now, as the banner takes it
  // below.
  Enter(0);
  banner->Set(chapter, 0);
  banner->Open();
  wipe->Hide();
  for (CCounterPlate* counter : counters) counter->Hide();
  UiPlaySe(kSeOpen);
}

void CMeritResultPage::UpdateInput(f32) {
  const bool pressed = (UiGetPad(param).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask())) != 0;
  if (!pressed) return;
  // State 7 is the end of the sequence and the only state in which a button closes the page.
  if (state == 7) {
    CloseWithResult(1);
    UiPlaySe(kSeDecide);
    return;
  }
  // A press during the count sets both targets again, with true where StepState passed false. The
  // roster already has the bonus, so this affects the display alone.
  if (state == 4 && (counters[0]->shown != counters[0]->target || counters[1]->shown != counters[1]->target)) {
    counters[0]->SetTarget(static_cast<i32>(bonus), true);
    counters[1]->SetTarget(static_cast<i32>(totalAfter), true);
  }
}

u32 CMeritResultPage::UpdateMain(f32 dt) {
  timer += dt;
  StepState(dt);
  return 0;
}

// Moves on by at most one state per call: 0 waits for the banner, 1 for the wipe, 2 sets up the
// counters, 3 adds the bonus, 4 waits for the count, 5 and 6 show the popup once, and 7 waits for
// the player.
void CMeritResultPage::StepState(f32 dt) {
  switch (state) {
    case 0:
      if (!banner->IsReady()) return;
      {
        const f32 r[4] = {660, 624, 600, 192};
        wipe->SetRect(r);
        wipe->Open();
      }
      Enter(1);
      return;
    case 1:
      if (wipe->IsDone()) Enter(2);
      return;
    case 2: {
      if (timer < 60) return;
      wipe->Hide();
      // No more than the total can hold, so the counters stay in range.
      bonus = std::min(GetChapterBonus(chapter), kMaxTotal);
      // Read before the bonus is added, because the second counter starts from the old total.
      totalBefore = g_RosterData.GetExpStock();
      counters[0]->Setup(DigitCount(bonus), 0, 0);
      const f32 r0[4] = {636, 666, 628, 72}, r1[4] = {636, 738, 628, 72};
      std::copy(r0, r0 + 4, counters[0]->rect);
      counters[0]->Open();
      // Wide enough for the sum before any cap: 9800 + 500 = 10300 needs five digits although the
      // count starts with four.
      counters[1]->Setup(DigitCount(u64{bonus} + totalBefore), static_cast<i32>(totalBefore), 1);
      std::copy(r1, r1 + 4, counters[1]->rect);
      counters[1]->Open();
      Enter(3);
      return;
    }
    case 3:
      if (timer < 60) return;
      counters[0]->SetTarget(static_cast<i32>(bonus), false);
      // Added once; the roster caps the total, and counter 2 counts to what it holds.
      g_RosterData.AddTotal(bonus);
      // Read back instead of computed, as the cap can leave it below the old total plus the bonus.
      totalAfter = g_RosterData.GetExpStock();
      counters[1]->SetTarget(static_cast<i32>(totalAfter), false);
      Enter(4);
      return;
    case 4:
      if (counters[0]->shown != counters[0]->target || counters[1]->shown != counters[1]->target) return;
      // The popup appears once; when its flag is already set, the page goes straight to the
      // closing state.
      Enter(g_GameFlags.IsSet(CPopupPanel::kSeenFlag + kPopupEntry) ? 7 : 5);
      return;
    case 5:
      if (timer < 30) return;
      if (g_pPopupPanel) g_pPopupPanel->Show(0, static_cast<i32>(kPopupEntry), 1, 1, 1, 1);
      // The flag is set even when there is no popup panel, and state 6 then passes at once.
      g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + kPopupEntry, 1);
      Enter(6);
      return;
    case 6:
      // The page steps the popup itself and stays in this state until it is hidden, so a button
      // meant for the popup cannot close the page.
      if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) {
        (void)g_pPopupPanel->Step(dt);
        return;
      }
      Enter(7);
      return;
    default:
      return;
  }
}

void CMeritResultPage::DrawMain(u32) {
  // Drawn by the page for as long as the popup is visible, on its own layer and not the one passed
  // in.
  if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) g_pPopupPanel->Render(rpl::kPopupLayer);
}
