/*
 * Runs support calls one at a time, with the rest waiting in a small queue. Request starts a call
 * or queues it, Update counts timeLeft down, and End either moves on to a waiting call or begins
 * the end flash. Timeouts, finished flashes and skipped calls go through Advance, which clears the
 * show and starts the next id. FieldHudStep drives this each frame, while Draw reads the same
 * clocks and changes none of them. An id of -1 means no call, both in callId and in the queue.
 */
#include "game/hud/hud_call_notice.h"

#include <algorithm>
#include <iterator>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "game/hud/hud_services.h"
#include "game/hud/hud_tip_panel.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/ui_services.h"

namespace {
// Every rectangle built by CallRect, and the name's position, is relative to this point, so
// changing it moves the whole notice.
constexpr f32 kCallOriginX = 102.0f, kCallOriginY = 276.0f;
constexpr f32 kCallPi = 3.14159265f;
constexpr u32 kCallFrameSprite = 32, kCallRingSprite = 36, kCallPlate = 88, kCallPlateEnding = 89;
constexpr u32 kCallIconFirst = 57, kCallIconLast = 49, kCallBarFrame = 139, kCallBarFill = 138;
constexpr u32 kCallStonePlate = 77, kCallStone = 76;

void CallRect(f32 out[4], f32 x, f32 y, f32 w, f32 h) {
  out[0] = kCallOriginX + x;
  out[1] = kCallOriginY + y;
  out[2] = out[0] + w;
  out[3] = out[1] + h;
}

// The sprite over the rect turned by `angle` radians about its centre.
void DrawCallTurned(const SUiSpriteRecord* sprite, const f32 r[4], f32 angle, u8 alpha, u32 layer) {
  if (!sprite || alpha == 0) return;
  f32 quad[8];
  RotateRect(r, angle, quad);
  const u8 colour[4] = {255, 255, 255, alpha};
  g_Renderer2D.DrawQuadXY(*sprite, quad, colour, layer);
}
}  // namespace

bool CSupportCallNotice::Init() {
  ClearShow();
  std::fill(std::begin(queue), std::end(queue), -1);
  return true;
}

// Leaves the queue alone, because Advance calls this just before taking the next id from it.
void CSupportCallNotice::ClearShow() {
  callId = -1;
  active = ending = queued = 0;
  timeLeft = endTime = pulseTime = spinTime = 0.0f;
}

f32 CSupportCallNotice::Duration() { return static_cast<f32>(hud::BattleConstant(kDurationWord)) * 60.0f; }

bool CSupportCallNotice::Request(u32 call) {
  if (call >= kCalls) return false;
  if (!active) {
    Start(call);
    return true;
  }
  const i32 id = static_cast<i32>(call);
  // Checks the waiting ids only; the call on show may be queued again.
  if (std::find(std::begin(queue), std::end(queue), id) != std::end(queue)) return false;
  // The queue has no gaps, since Advance shifts it down, so the first -1 is also the end of the
  // line.
  i32* free = std::find(std::begin(queue), std::end(queue), -1);
  if (free == std::end(queue)) return false;
  *free = id;
  queued = 1;
  // A new request cuts the end flash short. The queue is empty during a flash, so the id just
  // stored is the one that starts.
  if (ending) Advance();
  return true;
}

// Sets timeLeft but none of the other clocks, so it relies on ClearShow having run since the
// previous call.
void CSupportCallNotice::Start(u32 call) {
  assert(call < kCalls);
  callId = static_cast<i32>(call);
  active = 1;
  timeLeft = Duration();
  hud::StartCallCutIn();
  UiPlaySe(kSeStart);
  if (m_tips) m_tips->RequestTip(kTipOnStart);
}

void CSupportCallNotice::Advance() {
  ClearShow();
  const i32 next = queue[0];
  // For example {7, 12, -1, -1} becomes {12, -1, -1, -1} and call 7 starts. Copying forwards is
  // correct here because the target lies before the source.
  std::copy(queue + 1, queue + kQueue, queue);
  queue[kQueue - 1] = -1;
  queued = queue[0] != -1;
  if (next >= 0) Start(static_cast<u32>(next));
}

void CSupportCallNotice::End() {
  if (queued) {
    Advance();
    return;
  }
  ending = 1;
  pulseTime = 0.0f;
  // endTime is 0 after ClearShow, so the flash lasts 300 frames. A second End during the flash
  // would add 300 more; FieldHudStep's test of `ending` prevents that.
  endTime += kEndFlash;
}

f32 CSupportCallNotice::PulsePeriod() const {
  const f32 d = Duration();
  // With a duration of 1200 frames the period is 36 down to 600 left, 18 down to 300, and 9 below
  // that.
  return timeLeft < d * 0.25f ? 9.0f : timeLeft < d * 0.5f ? 18.0f : 36.0f;
}

bool CSupportCallNotice::Update(f32 frames) {
  if (!active || hud::IsCallCutInRunning()) return active != 0;
  if (ending) {
    endTime -= frames;
    if (endTime < 0.0f) Advance();
    return active != 0;
  }
  timeLeft -= frames;
  // A call that runs out goes straight to the next one or to idle, without the end flash.
  if (timeLeft < 0.0f) {
    Advance();
    return active != 0;
  }
  pulseTime -= frames;
  if (pulseTime < 0.0f) pulseTime += PulsePeriod();
  spinTime -= frames;
  while (spinTime < 0.0f) spinTime += kSpin;
  return true;
}

void CSupportCallNotice::CopyName(u32 call, char* out, u32 size) {
  assert(size > 0);
  // Terminates the text first, so an id out of range yields an empty name.
  out[0] = 0;
  if (call < kCalls) CTextPrinter::CopyText(out, size, hud::HudText(eHT_CALL_NAME, call));
}

// Tries sizes from 20 downwards until the name takes at most two lines. It leaves wrap width, line
// spacing and size set on the shared printer, so Draw prints with the wrapping measured here and
// resets the style afterwards.
f32 CSupportCallNotice::FitName(const char* name, f32* width, f32* height) {
  CTextPrinter& p = g_TextPrinter;
  p.wrapWidth = 300;
  p.lineSpacing = 4.0f;
  f32 size = 20.0f;
  for (; size > 1.0f; size -= 1.0f) {
    p.size = p.lineHeight = size;
    u32 w = 0, h = 0, lines = 0;
    p.Measure(name, &w, &h, &lines, 1);
    *width = static_cast<f32>(w);
    *height = static_cast<f32>(h);
    if (lines < 3) break;
  }
  return size;
}

void CSupportCallNotice::Draw(u32 layer) {
  if (!active || hud::IsCallCutInRunning() || callId < 0) return;
  char name[kNameBytes];
  CopyName(static_cast<u32>(callId), name, sizeof name);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  f32 textW = 0.0f, textH = 0.0f;
  const f32 size = FitName(name, &textW, &textH);

  // The frame grows with the name.
  const f32 frameW = 96.0f + textW > 306.0f ? 96.0f + textW + 64.0f : 420.0f;
  // Text up to 46 high keeps the frame at 102; a height of 50 gives 116.
  const f32 frameH = 56.0f + textH > 102.0f ? 56.0f + textH + 10.0f : 102.0f;
  f32 r[4];
  CallRect(r, 0.0f, 13.0f, frameW, frameH);
  const u8 white[4] = {255, 255, 255, 255};
  const SUiSpriteRecord* frame = HudSprite(kCallFrameSprite);
  DrawHudNineSlice(frame, r[0], r[1], r[2], r[3], 60, 40, 68, 48, white, layer);
  if (!ending) {
    const f32 period = PulsePeriod();
    const f32 glow = std::sin(pulseTime / period * kCallPi) * 255.0f;
    // When the period has just halved, pulseTime can exceed it: 27 of 18 gives sin(1.5 pi) = -1.
    // The test skips the pulse then and keeps a negative value out of the u8 cast.
    if (glow > 0.0f) {
      const u8 pulse[4] = {255, 255, 255, static_cast<u8>(std::min(glow, 255.0f))};
      QueueAdditiveRenderMode(layer);
      DrawHudNineSlice(frame, r[0], r[1], r[2], r[3], 60, 40, 68, 48, pulse, layer);
      QueueNormalRenderMode(layer);
    }
    // Falls from a full turn to 0 every 180 frames. The two rings turn in opposite directions, and
    // sine against cosine puts their fades a quarter turn apart, each peaking at about 153.
    const f32 a = spinTime / kSpin * 2.0f * kCallPi;
    CallRect(r, -86.0f, -90.0f, 240.0f, 240.0f);
    DrawCallTurned(HudSprite(kCallRingSprite), r, -a, static_cast<u8>((std::sin(a) + 1.0f) * 0.5f * 0.6f * 255.0f), layer);
    CallRect(r, -46.0f, -50.0f, 160.0f, 160.0f);
    DrawCallTurned(HudSprite(kCallRingSprite), r, a, static_cast<u8>((std::cos(a) + 1.0f) * 0.5f * 0.6f * 255.0f), layer);
    CallRect(r, 6.0f, 0.0f, 228.0f, 60.0f);
    DrawHudSprite(HudSprite(kCallPlate), r, layer, 255);
    // The icon steps down one sprite every 6 frames of the time left.
    const u32 steps = kCallIconFirst - kCallIconLast + 1;
    // 60 frames left gives 10 % 9 = 1, sprite 56; 54 left gives sprite 57; 53 left wraps round to
    // sprite 49.
    const u32 icon = kCallIconFirst - static_cast<u32>(std::max(timeLeft, 0.0f) / 6.0f) % steps;
    CallRect(r, 240.0f, -6.0f, 60.0f, 60.0f);
    DrawHudSprite(HudSprite(icon), r, layer, 255);
    CallRect(r, 288.0f, 18.0f, 120.0f, 24.0f);
    DrawHudThreeSlice(HudSprite(kCallBarFrame), r[0], r[1], r[2], r[3], 14.0f, 22.0f, layer, 255);
    const f32 d = Duration();
    const f32 share = d > 0.0f ? std::clamp(timeLeft / d, 0.0f, 1.0f) : 0.0f;
    CallRect(r, 294.0f, 22.0f, 108.0f, 16.0f);
    // The fill is drawn at full width and cut by the clip, so its end caps keep their shape. Half
    // the time left shows 54 of 108 pixels. The clip is reset right after, or it would cut what
    // follows on this layer.
    QueueClipRectPrim(r[0], r[1], r[0] + 108.0f * share, r[3], layer);
    DrawHudThreeSlice(HudSprite(kCallBarFill), r[0], r[1], r[2], r[3], 8.0f, 16.0f, layer, 255);
    ResetClipRect(layer);
  } else {
    CallRect(r, 6.0f, 0.0f, 228.0f, 60.0f);
    const SUiSpriteRecord* plate = HudSprite(kCallPlateEnding);
    DrawHudSprite(plate, r, layer, 255);
    // Two copies grow from 1x to 2x and fade: frames 0-60 and 18-78 of the flash.
    const f32 t = kEndFlash - endTime;
    QueueAdditiveRenderMode(layer);
    for (const f32 start : {0.0f, 18.0f}) {
      const f32 k = HudRamp(t, start, 60.0f);
      // Skips a copy that has not begun or has finished. At t = 30 the first is at 1.5x with alpha
      // 127 and the second at 1.2x with alpha about 204; after t = 78 the plain plate stands
      // alone.
      if (k <= 0.0f || k >= 1.0f) continue;
      f32 grown[4];
      ScaleRectAboutCenter(grown, r, 1.0f + k);
      DrawHudSprite(plate, grown, layer, static_cast<u8>((1.0f - k) * 255.0f));
    }
    QueueNormalRenderMode(layer);
  }

  CallRect(r, 30.0f, 58.0f, 60.0f, 48.0f);
  DrawHudSprite(HudSprite(kCallStonePlate), r, layer, 255);
  // Points stop at 6000 when spent; more stones than two rows never show.
  const u32 stones = std::min<u32>(hud::CallPoints() / kPointsPerStone, kMaxStones);
  for (u32 i = 0; i < stones; ++i) {
    // Three stones to a row: stone 4 lands in column 1 of row 1, at offset (48, 76).
    CallRect(r, 30.0f + 18.0f * static_cast<f32>(i % 3), 58.0f + 18.0f * static_cast<f32>(i / 3), 24.0f, 24.0f);
    DrawHudSprite(HudSprite(kCallStone), r, layer, 255);
  }

  p.size = p.lineHeight = size;
  p.SetColor(1);
  p.Print(name, kCallOriginX + 96.0f, kCallOriginY + 56.0f, layer);
  p.ResetStyle();
}

void FieldHudStep(CTipPanel* tips, CSupportCallNotice* calls, f32 frames, u32 padPressed) {
  if (tips) tips->Update(frames);
  if (!calls) return;
  calls->Update(frames);
  // Tested after Update, so the press acts on whichever call is on show by then, including one
  // that has just come off the queue.
  if ((padPressed & kPadUseCall) && calls->active && !calls->ending) calls->End();
}
