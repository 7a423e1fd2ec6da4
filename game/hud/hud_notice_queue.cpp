/*
 * Takes item and goal notices from a queue and shows them in three child notices that Init
 * creates. Update steps the children first, then, while the queue itself is open, hands entries to
 * hidden children and counts down one cooldown per kind. A started child runs through opening,
 * open and closing by itself and can be used again once hidden. The children look up their item or
 * goal at each draw and share one global text printer, so they reset its style before and after
 * use.
 */
#include "game/hud/hud_notice_queue.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include <cstdio>

#include "game/data/item_data.h"
#include "game/data/text_format.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/ui_services.h"

namespace {
// Left, top, right, bottom. The second notice starts 54 below the first, so the 60-high rectangles
// overlap by 6, while the drawn background is only 48 high.
constexpr f32 kItemRects[2][4] = {{90, 564, 480, 624}, {90, 618, 480, 678}};
constexpr f32 kGoalRect[4] = {102, 288, 624, 678};
constexpr u32 kNoticeBackground = 122, kGoalFrame = 32;
constexpr u32 kStarSprite = 39, kNoticeGaugeFrame = 102, kGaugeFill = 103, kSlotEmpty = 104, kSlotFilled = 116;
constexpr u32 kGradeGold = 4, kGoldColour = 185, kGaugeFullColour = 166, kGaugeColour = 165;

// The notice's rectangle moved by its slide: its left and top.
void NoticeOrigin(const CMenuObject& notice, f32* x, f32* y) {
  f32 r[4];
  notice.GetRect(r);
  notice.ApplySlide(r);
  *x = r[0];
  *y = r[1];
}

// The printer's glyph width shrunk so the text fits `room`.
void FitGlyphWidth(const char* text, f32 glyph, f32 room) {
  f32 width = 0.0f;
  // The result stays in the shared printer, so call this after ResetStyle and before Print. One
  // measurement is scaled in proportion: a text 300 wide at size 24 in a room of 249 gets 249 * 24
  // / 300 = 19.92.
  g_TextPrinter.size = glyph;
  g_TextPrinter.MeasureWidth(text, &width, nullptr, 1);
  if (width > room) g_TextPrinter.size = room * glyph / width;
}
}  // namespace

bool CHudTimedNotice::Init(orgl::IMemoryAllocator*) {
  duration = kDuration;
  slideKind = kSlideLeft;
  remaining = 0.0f;
  return InitExtra();
}

void CHudTimedNotice::Term(orgl::IMemoryAllocator*) { TermExtra(); }

void CHudTimedNotice::Start() {
  // Set before opening, but counted down only in the open state, so the slide in takes nothing
  // from the display time.
  remaining = duration;
  Open();
}

u32 CHudTimedNotice::Update(f32 dt) {
  StepHook();
  // The else-if chain allows one state change per update. The frame that reaches kOpen therefore
  // does not count: at dt 1, a duration of 180 closes on the 180th update after it.
  if (state == kOpening && IsAnimDone()) {
    state = kOpen;
  } else if (state == kOpen) {
    remaining = std::max(remaining - dt, 0.0f);
    if (remaining <= 0.0f) Close();
  } else if (state == kClosing && IsAnimDone()) {
    state = kHidden;
  }
  return 0;
}

bool CHudItemNotice::InitExtra() {
  // kNone lies above kDrawnItems, so a notice that was never given an item draws nothing.
  itemId = kNone;
  count = 0;
  return true;
}

bool CHudNoticeQueue::Init(orgl::IMemoryAllocator* allocator) {
  for (u32 i = 0; i < 2; ++i) {
    itemNotices[i] = CMenuObject::Create<CHudItemNotice>(allocator);
    if (!itemNotices[i]) return false;
    std::memcpy(itemNotices[i]->rect, kItemRects[i], sizeof(kItemRects[i]));
  }
  goalNotice = CMenuObject::Create<CHudGoalNotice>(allocator);
  if (!goalNotice) return false;
  std::memcpy(goalNotice->rect, kGoalRect, sizeof(kGoalRect));
  itemCooldown = goalCooldown = 0.0f;
  slideKind = kSlideLeft;
  timer = 0.0f;
  return true;
}

void CHudNoticeQueue::Term(orgl::IMemoryAllocator* allocator) {
  // Held by reference so that the null lands in the member itself; Update and Draw skip a null
  // child.
  for (CHudItemNotice*& n : itemNotices) {
    CMenuObject::Destroy(allocator, n);
    n = nullptr;
  }
  CMenuObject::Destroy(allocator, goalNotice);
  goalNotice = nullptr;
}

void CHudNoticeQueue::Push(u32 kind, u32 a, u32 b) {
  if (queueCount >= kCapacity) return;
  // The kind decides what a and b mean: item id and count for kItem, row and goal index for kGoal.
  queue[queueCount++] = {kind, a, b};
}

void CHudNoticeQueue::AddGoalNotice(u32 row, u32 goal) { Push(kGoal, row, goal); }
void CHudNoticeQueue::AddItemNotice(u32 item, u32 count) { Push(kItem, item, count); }

void CHudNoticeQueue::RemoveAt(u32 i) {
  assert(i < queueCount);
  // Moves the later entries down one place and so keeps arrival order; for the last entry the
  // range is empty. The slot left over goes back to kEmpty.
  std::copy(queue + i + 1, queue + queueCount, queue + i);
  queue[--queueCount] = SEntry{};
}

u32 CHudNoticeQueue::Update(f32 dt) {
  // The children step before the queue is scanned, so a notice that becomes hidden in this frame
  // can take a new entry in the same frame.
  for (CHudItemNotice* n : itemNotices)
    if (n) n->Step(dt);
  if (goalNotice) goalNotice->Step(dt);
  if (state == kOpening && IsAnimDone()) {
    state = kOpen;
  } else if (state == kClosing && IsAnimDone()) {
    state = kHidden;
  } else if (state == kOpen) {
    // After a removal the entry that moved up waits for the next frame.
    for (u32 i = 0; i < queueCount; ++i) {
      const SEntry e = queue[i];
      // An entry that cannot go yet is passed over and does not block those behind it: a goal can
      // overtake waiting items. Each cooldown is set on release, so one scan starts at most one
      // item and one goal.
      if (e.kind == kItem && itemCooldown <= 0.0f) {
        CHudItemNotice* free = nullptr;
        for (CHudItemNotice* n : itemNotices)
          if (n && n->IsHidden()) {
            free = n;
            break;
          }
        if (!free) continue;
        free->itemId = e.a;
        free->count = e.b;
        free->Start();
        RemoveAt(i);
        itemCooldown = kItemSpacing;
      } else if (e.kind == kGoal && goalCooldown <= 0.0f && goalNotice && goalNotice->IsHidden()) {
        goalNotice->goalRow = e.a;
        goalNotice->goalIndex = e.b;
        goalNotice->Start();
        UiPlaySe(kSeGoal);
        RemoveAt(i);
        goalCooldown = kGoalSpacing;
      }
    }
  }
  // Runs after the scan and in every state. An item released at dt 1 sets 15 and leaves this frame
  // with 14, reaches 0 fourteen frames later, and the next item can go on the frame after that: 15
  // apart.
  itemCooldown = std::max(itemCooldown - dt, 0.0f);
  goalCooldown = std::max(goalCooldown - dt, 0.0f);
  return 0;
}

void CHudNoticeQueue::Draw(u32 layer) {
  for (CHudItemNotice* n : itemNotices)
    if (n) n->DrawIfVisible(layer);
  if (goalNotice) goalNotice->DrawIfVisible(layer);
}

void CHudItemNotice::Draw(u32 layer) {
  if (itemId >= kDrawnItems) return;
  f32 x = 0.0f, y = 0.0f;
  NoticeOrigin(*this, &x, &y);
  const u8 alpha = GetAlpha();
  DrawHudThreeSlice(HudSprite(kNoticeBackground), x, y, x + 390.0f, y + 48.0f, 72.0f, 80.0f, layer, alpha);

  const S_ITEM_RECORD* item = g_ItemTable.GetItem(itemId);
  // The cap also bounds the stars below, which number grade + 1: one for grade 0 or an item
  // without a record, five for grade 4 and above. Only the capped grade is gold.
  const u32 grade = item ? std::min<u32>(item->grade, kGradeGold) : 0;
  const u32 colour = grade == kGradeGold ? kGoldColour : 0;
  const f32 icon[4] = {x + 36.0f, y + 3.0f, x + 72.0f, y + 39.0f};
  DrawItemKindIcon(itemId, icon, layer, colour, alpha);

  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.alignment = 0;
  p.lineHeight = 24.0f;
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  const char* name = g_ItemTable.GetName(itemId);
  FitGlyphWidth(name, 24.0f, kNameRoom);
  p.Print(name, x + 72.0f, y + 12.0f, layer);

  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(count));
  // FitGlyphWidth may have shrunk the size for the name, so the count sets it again.
  p.size = 24.0f;
  p.SetColor(0);
  p.alignment = 1;  // ends at x
  p.Print(number, x + 366.0f, y + 12.0f, layer);
  p.ResetStyle();

  if (const SUiSpriteRecord* star = CommonSprite(kStarSprite)) {
    // Stars are 24 wide but 18 apart, so neighbours overlap by 6; five of them span x + 72 to x +
    // 168.
    for (u32 i = 0; i <= grade; ++i) {
      const f32 left = x + 72.0f + 18.0f * static_cast<f32>(i);
      g_Renderer2D.DrawSprite(*star, left, y + 36.0f, left + 24.0f, y + 60.0f, layer, alpha, nullptr, true);
    }
  }
}

u32 CHudGoalNotice::SlotLayout(u32 levelCount, f32 out[3][2]) {
  static constexpr f32 kTwo[2][2] = {{155, 42}, {275, 42}};
  static constexpr f32 kThree[3][2] = {{107, 42}, {191, 42}, {275, 42}};
  const f32(*from)[2] = levelCount == 2 ? kTwo : kThree;
  const u32 n = levelCount == 2 ? 2 : levelCount == 3 ? 3 : 1;
  if (n == 1) from = kThree + 2;
  // Here out is a pointer, but out[0] is still one left and top pair, so n pairs are copied and
  // the rest of out stays unwritten. Callers must read only the returned count.
  std::memcpy(out, from, n * sizeof out[0]);
  return n;
}

void CHudGoalNotice::Draw(u32 layer) {
  SHudGoalInfo goal;
  // The row and index are checked before GoalInfo is asked, and goal is read only after it
  // succeeds.
  if (goalRow >= kRows || goalIndex == kNone || !hud::GoalInfo(goalRow, goalIndex, &goal)) return;
  f32 x = 0.0f, y = 0.0f;
  NoticeOrigin(*this, &x, &y);
  const u8 alpha = GetAlpha();
  const u8 white[4] = {255, 255, 255, alpha};
  DrawHudNineSlice(HudSprite(kGoalFrame), x, y, x + 420.0f, y + 102.0f, 60, 40, 68, 48, white, layer);

  // The title by the goal's kind.
  char title[256] = {};
  char name[128] = {};
  // Kinds 0 and 1 put a person's or item's name into a format text; kinds 2 and 3 use a fixed text
  // with the kind as its index. For other kinds the title stays empty, but the gauge and slots are
  // still drawn.
  if (goal.kind == 0) {
    hud::PersonDisplayName(goal.subject, name, sizeof name);
  } else if (goal.kind == 1) {
    CTextPrinter::CopyText(name, sizeof name, g_ItemTable.GetName(goal.subject));
  }
  if (goal.kind <= 1) {
    const char* strings[1] = {name};
    S_FORMAT_ARGS args;
    args.strings = strings;
    args.stringCount = 1;
    const u32 table = goal.kind == 0 ? eHT_GOAL_PERSON_FORMAT : eHT_GOAL_ITEM_FORMAT;
    FormatText(title, sizeof title, hud::HudText(table, 0), args);
  }
  if (goal.kind == 2 || goal.kind == 3) {
    CTextPrinter::CopyText(title, sizeof title, hud::HudText(eHT_GOAL_FIXED, goal.kind));
  }
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.lineHeight = 30.0f;
  p.SetColor(0);
  p.SetOutlineColor(1);
  p.alignment = 3;
  p.SetAlpha(alpha);
  FitGlyphWidth(title, 30.0f, kTitleRoom);
  p.Print(title, x + 12.0f, y, layer);

  DrawHudThreeSlice(CommonSprite(kNoticeGaugeFrame), x + 47.0f, y + 54.0f, x + 323.0f, y + 78.0f, 12.0f, 12.0f, layer,
                    alpha);
  const u32 levels = goal.levelCount;
  // The ratio is the part done towards the next level: level 1 with ratio 0.5 out of 3 levels
  // fills 1.5 / 3 = 0.5, or 138 of the 276 width. Progress beyond the last level is capped at
  // full, and a goal without levels gets 0 instead of a division by zero.
  const f32 reached = static_cast<f32>(goal.level) + goal.ratio;
  const f32 fill = levels ? std::min(reached, static_cast<f32>(levels)) / static_cast<f32>(levels) : 0.0f;
  if (const SUiSpriteRecord* bar = CommonSprite(kGaugeFill); bar && fill > 0.0f) {
    u8 colour[4];
    HudColour(fill >= 1.0f ? kGaugeFullColour : kGaugeColour, colour);
    colour[3] = alpha;
    const SUiSpriteRect& row = GetSpriteRect(*bar);
    const f32 u = row.x;
    const f32 tx[4] = {u, u + 8.0f, u + row.w - 8.0f, u + row.w};
    const f32 width = 276.0f;
    g_Renderer2D.DrawGauge(*bar, x + 47.0f, y + 54.0f, x + 47.0f + width * fill, y + 78.0f, tx, row.y,
                           static_cast<f32>(row.y + row.h), width, layer, alpha, colour, 1.0f);
  }

  f32 slots[3][2];
  const u32 n = SlotLayout(levels, slots);
  for (u32 i = 0; i < n; ++i) {
    // A lone slot stands for the whole goal.
    const u32 needed = n == 1 ? levels : i + 1;
    const f32 left = x + slots[i][0], top = y + slots[i][1];
    // A lone slot fills only when all levels are reached: with 4 levels, level 3 leaves it empty.
    // The check on needed keeps a goal with 0 levels from counting as reached.
    if (goal.level >= needed && needed > 0) {
      if (const SUiSpriteRecord* s = CommonSprite(kSlotFilled))
        g_Renderer2D.DrawSprite(*s, left, top, left + 63.0f, top + 54.0f, layer, alpha, nullptr, true);
    } else if (const SUiSpriteRecord* s = CommonSprite(kSlotEmpty)) {
      g_Renderer2D.DrawSprite(*s, left, top, left + 48.0f, top + 48.0f, layer, alpha, nullptr, true);
    }
  }
  p.ResetStyle();
}
