/*
 * Runs the tip bar as a small state machine. Request filters a tip and either shows it at once or
 * queues it; Update counts the frames down and, on expiry, has Next bring up the first queued tip
 * not yet seen; Draw changes none of this state. The seen bit is set when a tip appears, not when
 * it ends, and that is what turns repeats away.
 */
#include "game/hud/hud_tip_panel.h"

#include <algorithm>
#include <iterator>
#include <cmath>

#include "game/data/game_flags.h"
#include "game/data/game_options.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/ui_services.h"

namespace {
// Text starts 36 right of the bar's left edge, so the extra 114 leaves 78 after it: just where the
// icon's box begins, at right - 78.
constexpr f32 kTipBarLeft = 66.0f, kTipBarTop = 420.0f, kTipBarBottom = 468.0f, kTipBarExtra = 114.0f;
constexpr f32 kTipTextX = 102.0f, kTipTextY = 426.0f, kTipTextSize = 30.0f;
constexpr u32 kTipBarSprite = 122, kTipIconSprite = 14, kTipTextColour = 52;
constexpr f32 kTipDegrees = 3.14159265f / 180.0f;
}  // namespace

bool CTipPanel::Init() {
  tipId = kTips;
  std::fill(std::begin(queue), std::end(queue), kTips);
  shown = 0;
  return true;
}

bool CTipPanel::IsSeen(u32 tip) { return IsGameFlagSet(kSeenFlagBase + tip); }

// Expects a real id: kTips would match any free place.
bool CTipPanel::IsWaiting(i32 tip) const { return std::find(std::begin(queue), std::end(queue), tip) != std::end(queue); }

bool CTipPanel::Request(u32 tip) {
  // Refused before the tip's seen bit or record is read.
  if (tip >= static_cast<u32>(kTips)) return false;
  // True means the caller need not ask again. A tip turned away by the online or battle flags
  // keeps its seen bit clear, so a later request can still show it.
  if (IsSeen(tip) || (hud::OnlineStatus() & kOnlineNoTips) || HudFlag(kBlockingFlags)) return true;
  u8 display = 0, alternative = kNoAlternative;
  hud::TipRecord(tip, &display, &alternative);
  if (display == kNoDisplay) {
    SetGameFlag(kSeenFlagBase + tip);
    return true;
  }
  if (!shown) {
    ShowNow(tip);
    return true;
  }
  // Only the queue needs checking, because the tip on show already has its seen bit and was
  // answered above.
  if (IsWaiting(static_cast<i32>(tip))) return false;
  // Entries stay packed at the front, so the first free place is also the end of the line.
  i32* free = std::find(std::begin(queue), std::end(queue), kTips);
  if (free == std::end(queue)) return false;
  *free = static_cast<i32>(tip);
  return true;
}

void CTipPanel::ShowNow(u32 tip) {
  tipId = static_cast<i32>(tip);
  timeLeft = kShowFrames;
  shown = 1;
  SetGameFlag(kSeenFlagBase + tip);
  UiPlaySe(kSeShow);
}

i32 CTipPanel::PopFront() {
  const i32 front = queue[0];
  std::copy(queue + 1, queue + kQueue, queue);
  // Without this the shift would leave the last entry in the queue twice.
  queue[kQueue - 1] = kTips;
  return front;
}

void CTipPanel::Next() {
  shown = 0;
  while (queue[0] != kTips) {
    const i32 tip = PopFront();
    // A queued tip may have been seen meanwhile through a direct ShowNow. With 5 and 9 waiting and
    // 5 seen, 9 appears.
    if (!IsSeen(static_cast<u32>(tip))) {
      ShowNow(static_cast<u32>(tip));
      return;
    }
  }
}

bool CTipPanel::Update(f32 frames) {
  if (!shown) return false;
  timeLeft -= frames;
  if (timeLeft < 0.0f) Next();
  // Wraps into 0 up to 60 even after a long step: 10 less 130 is -120, and two rounds bring it to
  // 0.
  pulse -= frames;
  while (pulse < 0.0f) pulse += kPulseFrames;
  return shown != 0;
}

void CTipPanel::Draw(u32 layer) {
  if (!shown || g_GameOptions.m_bytes161[0] != 0 || tipId < 0 || tipId >= kTips) return;
  u8 display = 0, alternative = kNoAlternative;
  hud::TipRecord(static_cast<u32>(tipId), &display, &alternative);
  const char* text = alternative != kNoAlternative ? hud::HudText(eHT_TIP_ALTERNATIVE, alternative)
                                                   : hud::HudText(eHT_TIP, static_cast<u32>(tipId));
  if (!text[0]) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  // Set before measuring, since the bar's width depends on the text at this size.
  p.size = p.lineHeight = kTipTextSize;
  f32 width = 0.0f;
  p.MeasureWidth(text, &width, nullptr, 1);
  const f32 right = kTipBarLeft + width + kTipBarExtra;

  const SUiSpriteRecord* bar = HudSprite(kTipBarSprite);
  DrawHudThreeSlice(bar, kTipBarLeft, kTipBarTop, right, kTipBarBottom, 72.0f, 80.0f, layer, 255);
  // Both branches give the same sine, as it mirrors about 90 degrees, so the glow does not jump at
  // 30 frames. It peaks at pulse 30 with 127.5, half strength.
  const f32 phase = timeLeft < 30.0f ? pulse / 30.0f : (kPulseFrames - pulse) / 30.0f;
  const f32 glow = std::sin(phase * 90.0f * kTipDegrees) * 0.5f * 255.0f;
  if (glow > 0.0f) {
    QueueAdditiveRenderMode(layer);
    DrawHudThreeSlice(bar, kTipBarLeft, kTipBarTop, right, kTipBarBottom, 72.0f, 80.0f, layer,
                      static_cast<u8>(std::min(glow, 255.0f)));
    QueueNormalRenderMode(layer);
  }

  p.SetColor(kTipTextColour);
  p.Print(text, kTipTextX, kTipTextY, layer);
  p.ResetStyle();

  if (const SUiSpriteRecord* icon = GetMenuSheetSprite(kTipIconSprite)) {
    const SUiSpriteRect& row = GetSpriteRect(*icon);
    const f32 box[4] = {right - 78.0f, 423.0f, right - 78.0f + 72.0f, 423.0f + 36.0f};
    // Scales to a height of 36 and keeps the proportions: a square picture is 36 wide and runs
    // from right - 60 to right - 24. A zero height falls back to the full 72.
    const f32 w = row.h ? 36.0f * row.w / row.h : 72.0f;
    const f32 cx = (box[0] + box[2]) * 0.5f;
    const f32 r[4] = {cx - w * 0.5f, box[1], cx + w * 0.5f, box[3]};
    DrawHudSprite(icon, r, layer, 255);
  }
}
