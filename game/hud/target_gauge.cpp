/*
 * Keeps a countdown for the last unit hit and paints its name, frame and life bars while it runs.
 * SetTarget starts the countdown and takes a snapshot, Update ages it and refreshes the life
 * values, and Draw scales the bars from those stored values. The unit is held by pointer only, so
 * the serial taken with the snapshot tells whether the pointer still means the same unit.
 */
#include "game/hud/target_gauge.h"

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/text/text_printer.h"

namespace {
constexpr f32 kBarLeft = 728.0f, kBarTop = 85.0f, kBarBottom = 101.0f, kBarLength = 468.0f;
}  // namespace

void CHudTargetGauge::SetTarget(const CAiCommand* command) {
  IHudUnits* units = g_HudServices.units;
  if (!command || !units || !units->IsGaugeTarget(command)) return;
  timer = kShowSeconds;
  target = command;
  SHudUnitLife read;
  if (units->ReadLife(command, &read)) {
    maxLife = static_cast<f32>(read.maxLife);
    life = static_cast<f32>(read.life);
    lifeTrail = static_cast<f32>(read.lifeTrail);
    targetSerial = units->GetSerial(command);
  }
}

void CHudTargetGauge::Update(f32 seconds) {
  if (timer <= 0.0f) return;
  timer -= seconds;
  IHudUnits* units = g_HudServices.units;
  if (!target || !units) return;
  // A stored serial of 0 means there is nothing to compare, so such a gauge simply runs out its
  // time.
  if (targetSerial != 0 && targetSerial != units->GetSerial(target)) {
    // The record now stands for another unit.
    timer = 0.0f;
    return;
  }
  SHudUnitLife read;
  if (!units->IsRemoved(target) && units->ReadLife(target, &read)) {
    life = static_cast<f32>(read.life);
    lifeTrail = static_cast<f32>(read.lifeTrail);
  } else {
    // maxLife and the timer stay, so the frame and name remain until the time is up.
    life = lifeTrail = 0.0f;
  }
}

void CHudTargetGauge::Clear() {
  timer = 0.0f;
  target = nullptr;
  maxLife = life = lifeTrail = 0.0f;
}

void CHudTargetGauge::Draw(u32 layer) {
  if (timer <= 0.0f) return;
  IHudUnits* units = g_HudServices.units;
  g_TextPrinter.size = 30.0f;
  g_TextPrinter.lineHeight = 30.0f;
  g_TextPrinter.SetColor(62);
  g_TextPrinter.SetOutlineColor(64);
  g_TextPrinter.alignment = 2;
  if (units && target) g_TextPrinter.Print(units->GetDisplayName(target), 740.0f, 51.0f, layer);
  g_TextPrinter.ResetStyle();

  SHudUnitLife read;
  // Guard is read afresh here and only picks the bar colours; read.guard is looked at only after
  // ReadLife has succeeded.
  const bool guard = units && target && units->ReadLife(target, &read) && read.guard > 0;

  if (const SUiSpriteRecord* frame = HudSprite(139)) {
    const SUiSpriteRect& row = GetSpriteRect(*frame);
    g_Renderer2D.DrawThreeSliceSprite(frame, 722.0f, 81.0f, 1202.0f, 105.0f, 14.0f, row.w - 14.0f, layer, 255,
                                      nullptr, 1.0f);
  }
  const SUiSpriteRecord* bar = HudSprite(138);
  if (!bar) return;
  // A unit without a maximum life shows empty bars rather than dividing by 0.
  const f32 scale = maxLife > 0.0f ? kBarLength / maxLife : 0.0f;
  const SUiSpriteRect& row = GetSpriteRect(*bar);
  const f32 u = row.x;
  // Columns that keep the 8-wide end caps unstretched: x 100 and w 40 give 100, 108, 132 and 140.
  const f32 tx[4] = {u, u + 8.0f, u + row.w - 8.0f, static_cast<f32>(row.x + row.w)};
  const f32 v0 = row.y, v1 = static_cast<f32>(row.y + row.h);
  const f32 trail = lifeTrail * scale, current = life * scale;
  u8 colour[4];
  // The trail is drawn first, so the life bar covers all but the strip between the two ends.
  if (trail > current) {
    HudColour(guard ? 22 : 16, colour);
    g_Renderer2D.DrawGauge(*bar, kBarLeft, kBarTop, kBarLeft + trail, kBarBottom, tx, v0, v1, kBarLength, layer, 255,
                           colour, 1.0f);
  }
  HudColour(guard ? 19 : 13, colour);
  g_Renderer2D.DrawGauge(*bar, kBarLeft, kBarTop, kBarLeft + current, kBarBottom, tx, v0, v1, kBarLength, layer, 255,
                         colour, 1.0f);
}
