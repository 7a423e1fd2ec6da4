/*
 * Steps and draws a balloon tied to one character. AdvanceReveal reveals characters, moves the box
 * through PlaceAtCharacter and runs the display timer, which on expiry passes the cooldown to the
 * speaker service and closes the box. PlaceAtCharacter also stores the depth that Draw tests and
 * draws with, so placement has to come before drawing. Draw in turn sets the reveal fields to -1
 * once the text is fully printed.
 */
#include "game/hud/speech_balloon.h"

#include <algorithm>

#include "game/battle/state/battle_state.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "platform/saturate.h"

namespace {

// Both ends count as in front; a NaN from 0 / 0 fails the comparisons and does not.
bool InFront(f32 depth) { return depth >= 0.0f && depth <= 1.0f; }

}  // namespace

void CSpeechBalloon::SetText(const char* newText) {
  CTextPrinter::CopyText(text, kTextBytes, newText ? newText : "");
  if (typewriter) revealedCount = 1;
}

void CSpeechBalloon::PlaceAtCharacter() {
  IHudSpeakers* speakers = g_HudServices.speakers;
  SHudSpeaker speaker;
  f32 m[16];
  if (!speakers || !character || !speakers->GetSpeaker(character, &speaker) || !speaker.hasModel ||
      !speakers->GetViewProjection(0, m))
    return;
  // Only the model height is scaled: height 1 at scale 2 puts the anchor 2 + 10 = 12 above the
  // position.
  f32 head[3] = {speaker.position[0], speaker.position[1] + speaker.modelHeight * speaker.scale + 10.0f,
                 speaker.position[2]};
  if (g_BattleGlobals.gameMode == 3) head[1] += 30.0f;
  f32 clip[4];
  HudTransformPoint(m, head, clip);
  // Stored before the check, so that Draw hides the balloon while the box keeps its last position.
  depth = clip[2] / clip[3];
  if (!InFront(depth)) return;
  // Split view shows player 0 on the upper half.
  const f32 h = (g_BattleGlobals.flags & eBF_SPLIT_VIEW) ? 270.0f : 540.0f;
  // Maps -1..1 to the 1920-wide screen and flips y: clip (0.5, 0.25) with w = 1 gives x 1440 and y
  // 540 - 135 = 405.
  boxX = SaturateToInt<i32>(clip[0] / clip[3] * 960.0f + 960.0f);
  boxY = SaturateToInt<i32>(h - clip[1] / clip[3] * h);
}

void CSpeechBalloon::AdvanceReveal(f32 seconds) {
  if (typewriter && revealTimer >= 0.0f) {
    revealTimer += seconds;
    if (secondsPerChar > 0.0f && revealTimer >= secondsPerChar) {
      // A long step reveals several characters: 0.12 s at 0.05 s each gives 2 and keeps 0.02 s.
      // The clamp matters because a remainder rounded below 0 would stop the reveal.
      const i32 n = static_cast<i32>(revealTimer / secondsPerChar);
      revealedCount += n;
      revealTimer = std::max(0.0f, revealTimer - static_cast<f32>(n) * secondsPerChar);
    }
  }
  if (state != kHidden) PlaceAtCharacter();

  IHudSpeakers* speakers = g_HudServices.speakers;
  if (!character || displayTimer < 0.0f || !speakers) return;
  displayTimer -= seconds;
  speakers->SetSpeechTimer(character, displayTimer);
  // Exactly 0 still counts as running; the speech ends on the step that goes below it.
  if (displayTimer >= 0.0f) return;
  displayTimer = -1.0f;
  cooldown = speakers->GetSpeechCooldown();
  speakers->EndSpeech(character, cooldown);
  CMenuObject::Close();
  text[0] = 0;
  CMenuTextBox::Close();
}

void CSpeechBalloon::Draw(u32 layer) {
  if (state == kHidden || !InFront(depth)) return;
  IHudSpeakers* speakers = g_HudServices.speakers;
  SHudSpeaker speaker;
  if (!speakers || !character || !speakers->GetSpeaker(character, &speaker) || !speaker.hasModel ||
      speaker.modelHidden || speaker.speechState != 1)
    return;
  SetPrimMaskDefaults(1, 3, 1);
  // boxX and boxY are the balloon's centre, so half the size is taken off.
  const f32 left = static_cast<f32>(boxX) + GetSlideX(slideKind) - static_cast<f32>(boxW) / 2.0f;
  const f32 top = static_cast<f32>(boxY) + GetSlideY(slideKind) - static_cast<f32>(boxH) / 2.0f;
  if (const SUiSpriteRecord* body = CommonSprite(165)) {
    const SUiSpriteRect& row = GetSpriteRect(*body);
    const f32 tx[4] = {static_cast<f32>(row.x), row.x + 24.0f, row.x + 36.0f, static_cast<f32>(row.x + row.w)};
    const f32 ty[4] = {static_cast<f32>(row.y), row.y + 24.0f, row.y + 32.0f, static_cast<f32>(row.y + row.h)};
    auto* prims = static_cast<CSprite2D*>(Draw2DScratchAlloc(static_cast<u32>(9 * sizeof(CSprite2D))));
    ConstructSpriteNine(prims);
    g_Renderer2D.FillNineSlicePrims(prims, *body, left, top, left + static_cast<f32>(boxW),
                                    top + static_cast<f32>(boxH), tx, ty, 255, nullptr, 1.0f);
    SetSpriteNineDepth(prims, depth);
    AddSpriteNineToLayer(prims, kBodyLayer);
  }
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30.0f;
  p.lineSpacing = 9.0f;
  p.SetColor(163);
  p.SetAlpha(std::min(fadeAlpha, GetAlpha()));
  const bool done = p.PrintN(revealedCount, text, left + static_cast<f32>(textOffsetX),
                             top + static_cast<f32>(textOffsetY), depth, layer) != 0;
  if (done && typewriter) {
    revealedCount = -1;
    revealTimer = -1.0f;
  }
  p.ResetStyle();
  // The early returns come before SetPrimMaskDefaults, so each path that changes the defaults also
  // reaches this reset.
  ResetPrimMaskDefaults();
}
