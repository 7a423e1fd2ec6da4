/*
 * Takes a message panel from request through an optional voice wait, opening, display and hold to
 * closing, one state step per update. ShowLine prepares a speech line: it fits the text, captures
 * it into the shared text list, sizes the body around it and sets the requested state, which the
 * next update picks up. Drawing then uses only the stored rectangles and alphas, with the text
 * replayed from the list.
 */
#include "game/hud/hud_message_panel.h"

#include <algorithm>
#include <cassert>

#include "game/audio/voice_archive.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"

// ---- CHudMessagePanel ------------------------------------------------------------------------

CHudMessagePanel::CHudMessagePanel() { slideKind = kSlideFadeOnly; }

bool CHudMessagePanel::Init(orgl::IMemoryAllocator*) { return true; }
u32 CHudMessagePanel::Update(f32) { return 0; }
void CHudMessagePanel::StepAnimation(f32) {}
void CHudMessagePanel::DrawMain(u32) {}
void CHudMessagePanel::DrawText(u32) {}

void CHudMessagePanel::Draw(u32 layer) {
  DrawMain(layer);
  // The text waits until the panel is fully open, while the body is drawn during the slide too.
  if (IsOpen()) DrawText(kHudLayerText);
}

void CHudMessagePanel::UpdatePanel(f32 dt) {
  // Step takes frames; the other two take seconds, so 60 frames make 1.0. The state goes before
  // the animation so that a panel starting its hold fades its text in the same update.
  Step(dt);
  StepState(dt / 60.0f);
  StepAnimation(dt / 60.0f);
}

void CHudMessagePanel::StepState(f32 seconds) {
  switch (panelState) {
    case kRequested:
      if (IsVoiceId(voiceId)) {
        // While the voice channel is busy the request stays pending and is tried again on the next
        // update.
        if (hud::IsVoiceBusy(0)) break;
        (void)hud::RequestVoice(0, voiceId);
        // One countdown serves in turn as voice wait, display time and hold time, so each change
        // of state must load it anew.
        countdown = kVoiceStartWait;
        panelState = kWaitVoice;
      } else {
        countdown = displayTime;
        Open();
        panelState = kOpeningPanel;
      }
      break;
    case kWaitVoice: {
      countdown -= seconds;
      const bool playing = hud::IsVoicePlaying(0);
      // Whichever comes first opens the panel, so a voice that never starts delays the text but
      // cannot block it.
      if (countdown < 0.0f || playing) {
        countdown = displayTime;
        Open();
        panelState = kOpeningPanel;
        if (playing)
          hud::FadeInVoice(0, voiceFade);
        else
          hud::StopVoice(0, 0, true);  // a line that never started is given up
      }
      break;
    }
    case kOpeningPanel:
      if (IsAnimDone()) {
        Show();
        panelState = kShown;
      }
      break;
    case kShown:
      // Without autoClose the panel stays up until Dismiss or a new line changes its state.
      if (!autoClose) break;
      // The display time is a minimum. Once it has run out, a voice still busy keeps the panel up.
      if (countdown >= 0.0f) {
        countdown -= seconds;
      } else if (!hud::IsVoiceBusy(0) && !hud::IsVoiceStreamBusy()) {
        countdown = holdTime;
        panelState = kHolding;
      } else {
        // The countdown now runs below zero and so measures the overrun; past kVoiceOverrun the
        // voice is cut off and the hold begins.
        countdown -= seconds;
        if (countdown < kVoiceOverrun) {
          hud::StopVoice(0, 0, true);
          countdown = holdTime;
          panelState = kHolding;
        }
      }
      break;
    case kHolding:
      // The hold does not count down while these flags keep the panel up.
      if (HudFlag(eBF_BRIEFING_PAUSE | eBF_FREEZE_CLOSE)) break;
      countdown -= seconds;
      if (countdown < 0.0f) {
        countdown = -1.0f;
        Close();
        panelState = kClosingPanel;
      }
      break;
    case kClosingPanel:
      if (IsAnimDone()) {
        Hide();
        panelState = kIdle;
      }
      break;
    default:
      break;
  }
}

f32 CHudMessagePanel::GetReadingTime(const char* text, u32 mode) {
  // Null text and modes from 2 up get the shortest time without measuring.
  if (mode >= 2 || !text) return 3.0f;
  const i32 count = g_TextPrinter.Measure(text, nullptr, nullptr, nullptr, 1);
  const f32 perCharacter = mode == 0 ? 0.08f : 0.06f;
  // In mode 0, 50 characters take 4 s; 20 would take 1.6 s and are raised to 3, and 100 would take
  // 8 s and are cut to 6.
  return std::clamp(static_cast<f32>(count) * perCharacter, 3.0f, 6.0f);
}

// ---- CHudSpeechPanel ---------------------------------------------------------------------------

namespace {

struct SSpeechLayout {
  f32 originX, originY;
  f32 elements[6][4];
};
// Elements are left, top, right and bottom offsets from the side's origin: the first one on side 0
// covers 534 to 1422 across and 906 to 1026 down. Side 1 is not an exact mirror, so both rows need
// editing together.
constexpr SSpeechLayout kSpeechLayout[2] = {
    {534, 864, {{0, 42, 888, 162}, {12, -30, 168, 150}, {78, 0, 432, 48}, {168, 60, 768, 84}, {}, {168, 12, 348, 42}}},
    {606, 864, {{0, 42, 888, 162}, {720, -30, 876, 150}, {474, 0, 810, 48}, {120, 60, 720, 84}, {}, {540, 12, 720, 42}}},
};
constexpr u32 kSpeechTextColour = 51;
constexpr u32 kSpeechNameColour[2] = {60, 62};
constexpr f32 kSpeechTextSize = 24.0f, kSpeechNameSize = 30.0f;
constexpr f32 kSpeechMinTextWidth = 240.0f, kSpeechMinNameWidth = 30.0f;
constexpr u32 kSpeechMaxLines = 4;  // a text needs fewer than this
constexpr u32 kSpriteBody = 125, kSpriteNamePlate = 124;
constexpr u32 kFirstCustomPerson = 1929, kLastCustomPerson = 1932, kInsetBody = 69;

}  // namespace

CHudSpeechPanel::CHudSpeechPanel(const CUiResourceGroup* hudGroup, SHudTextList* list)
    : group(hudGroup), textList(list) {
  f32 r[4];
  // Until the first line is shown the panel has side 0's full body size.
  GetLayoutRect(0, kElementBody, r);
  x = static_cast<i32>(r[0]);
  y = static_cast<i32>(r[1]);
  w = static_cast<i32>(r[2] - r[0]);
  h = static_cast<i32>(r[3] - r[1]);
}

void CHudSpeechPanel::GetLayoutRect(u32 s, u32 element, f32 out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  // A bad side or element, and the unused slot 4, give an all-zero rectangle.
  if (s > 1 || element > kElementName || element == 4) return;
  const SSpeechLayout& l = kSpeechLayout[s];
  out[0] = l.originX + l.elements[element][0];
  out[1] = l.originY + l.elements[element][1];
  out[2] = l.originX + l.elements[element][2];
  out[3] = l.originY + l.elements[element][3];
}

void CHudSpeechPanel::SetPortrait(u32 person, u32 s, u32 variant) {
  portrait = hud::PersonIconImage(person, variant);
  portraitInset =
      person >= kFirstCustomPerson && person <= kLastCustomPerson && hud::CustomBodyIndex(person) == kInsetBody;
  GetLayoutRect(s, kElementPortrait, portraitBox);
  // The box shrinks by one pixel on each edge for this one body.
  if (portraitInset) {
    portraitBox[0] += 1;
    portraitBox[1] += 1;
    portraitBox[2] -= 1;
    portraitBox[3] -= 1;
  }
}

void CHudSpeechPanel::ShowLine(u32 person, const char* line, i32 voice, f32 fade, const char* nameOverride, u32 s,
                               u32 autoCloseFlag) {
  // Sides above 1 count as 1, because the side indexes two-entry tables below.
  side = s > 1 ? 1 : s;
  if (nameOverride)
    CTextPrinter::CopyText(name, kNameBytes, nameOverride);
  else
    hud::PersonDisplayName(person, name, kNameBytes);
  SetPortrait(person, side, hud::ScenarioEntryByte(side));

  displayTime = 3.0f;
  holdTime = 0.15f;
  autoClose = autoCloseFlag;
  CTextPrinter::CopyText(text, kTextBytes, line ? line : "");
  voiceId = voice;
  voiceFade = fade;

  f32 textRect[4], nameRect[4], body[4];
  GetLayoutRect(side, kElementText, textRect);
  GetLayoutRect(side, kElementName, nameRect);
  GetLayoutRect(side, kElementBody, body);
  const f32 textWidthMax = textRect[2] - textRect[0];

  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.lineSpacing = 6;
  p.wrapWidth = static_cast<i32>(textWidthMax);
  p.SetColor(kSpeechTextColour);
  f32 size = kSpeechTextSize, width = 0.0f;
  u32 lines = 0;
  // Shrinks the text from 24 in steps of 1 until it wraps to three lines or fewer. The stop at
  // size 1 ensures that the loop ends for a text that never fits.
  for (;;) {
    p.size = p.lineHeight = size;
    p.MeasureF(text, &width, nullptr, &lines, 1);
    if (lines < kSpeechMaxLines || size <= 1.0f) break;
    size -= 1.0f;
  }
  textSize = size;
  // The spare is the unused width: with a limit of 600, a text 400 wide leaves 200, and one 100
  // wide counts as 240 and leaves 360.
  const f32 clamped = std::clamp(width, kSpeechMinTextWidth, textWidthMax);
  const f32 textSpare = textWidthMax - clamped;
  // Measuring goes on even when capture cannot start, since the panel's size depends on it.
  const bool capturing = BeginHudTextCapture(textList, this);
  // Side 1 moves the text right by the spare, because its body loses that width on the left.
  if (capturing) p.Print(text, textRect[0] + (side == 1 ? textSpare : 0.0f), textRect[1], kHudLayerText);

  p.ResetStyle();
  p.size = p.lineHeight = kSpeechNameSize;
  assert(side <= 1 && "a speech panel sits on one of two sides");
  p.SetColor(kSpeechNameColour[side]);
  f32 nameWidth = 0.0f;
  p.MeasureF(name, &nameWidth, nullptr, nullptr, 1);
  nameSpare = (nameRect[2] - nameRect[0]) - std::max(nameWidth, kSpeechMinNameWidth);
  if (capturing) p.Print(name, nameRect[0] + (side == 1 ? nameSpare : 0.0f), nameRect[1], kHudLayerText);
  if (capturing) EndHudTextCapture();
  p.ResetStyle();

  // Only the inner edge moves, so the body stays anchored on its portrait's side.
  if (side == 0)
    body[2] -= textSpare;
  else
    body[0] += textSpare;
  x = static_cast<i32>(body[0]);
  y = static_cast<i32>(body[1]);
  w = static_cast<i32>(body[2] - body[0]);
  h = static_cast<i32>(body[3] - body[1]);
  // This replaces whatever state an earlier line had reached, so a new line starts over at once.
  panelState = kRequested;
  SetPhase(0);
}

// Skips what is left of the display time: with the countdown at zero, the next timed step in
// kHolding closes the panel unless the hold flags are set.
void CHudSpeechPanel::Dismiss() {
  if (hud::IsVoiceBusy(0)) hud::StopVoice(0, 0, true);
  panelState = kHolding;
  countdown = 0.0f;
}

// Steps the text's own fade: in, steady, out, hidden. This alpha affects the text only; the body
// and portrait use the panel's own.
void CHudSpeechPanel::StepAnimation(f32 seconds) {
  if (!IsOpen()) return;
  phaseTime += seconds;
  switch (phase) {
    case 0:
      if (phaseTime >= kPhaseTime) SetPhase(1);
      break;
    case 1:
      // Relies on the order of the states: kHolding and those after it count as ending.
      if (panelState >= kHolding) {
        SetPhase(2);
        hud::ExpireIdleWindowTimers();
      }
      break;
    case 2:
      if (phaseTime >= kPhaseTime) SetPhase(3);
      break;
    default:
      break;
  }
  // The cap keeps the alpha within 0 to 255 when a frame overshoots the phase.
  const f32 t = std::min(phaseTime / kPhaseTime, 1.0f);
  switch (phase) {
    case 0:
      alpha = static_cast<u8>(t * 255.0f);
      break;
    case 1:
      alpha = 255;
      break;
    case 2:
      alpha = static_cast<u8>(255.0f - t * 255.0f);
      break;
    default:
      alpha = 0;
      break;
  }
}

void CHudSpeechPanel::DrawMain(u32 layer) {
  const u8 fade = GetAlpha();
  if (fade == 0) return;
  const u8 white[4] = {255, 255, 255, fade};
  if (const SUiSpriteRecord* body = HudSprite(group, kHudSheetId, kSpriteBody)) {
    const SUiSpriteRect& row = GetSpriteRect(*body);
    DrawNineSliceSprite(body, static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(x + w),
                        static_cast<f32>(y + h), 236, 24, row.w - 236.0f, row.h - 24.0f, white, layer);
  }
  if (const SUiSpriteRecord* plate = HudSprite(group, kHudSheetId, kSpriteNamePlate)) {
    f32 r[4];
    GetLayoutRect(side, kElementNamePlate, r);
    const SUiSpriteRect& row = GetSpriteRect(*plate);
    // The plate's end caps are 90 and 78 wide: a row 300 wide is cut at 0, 90, 222 and 300, and
    // the middle part takes up the change in length.
    const f32 tx[4] = {static_cast<f32>(row.x), row.x + 90.0f, row.x + row.w - 78.0f,
                       static_cast<f32>(row.x + row.w)};
    if (side == 0) {
      // The plate gives up the width the name does not use, on the same edge as the body.
      r[2] -= nameSpare;
      g_Renderer2D.DrawThreeSlice(*plate, r[0], r[1], r[2], r[3], tx, row.y, static_cast<f32>(row.y + row.h), layer,
                                  fade, nullptr, 1.0f, true);
    } else {
      r[0] += nameSpare;
      g_Renderer2D.DrawThreeSliceMirrored(*plate, r[0], r[1], r[2], r[3], tx, row.y,
                                          static_cast<f32>(row.y + row.h), layer, fade, nullptr, 1.0f);
    }
  }
  if (portrait) {
    // ApplySlide changes the box in place, so it gets a copy; sliding portraitBox itself would add
    // up from frame to frame.
    f32 box[4] = {portraitBox[0], portraitBox[1], portraitBox[2], portraitBox[3]};
    ApplySlide(box);
    g_Renderer2D.DrawSprite(*portrait, box[0], box[1], box[2], box[3], layer, fade, nullptr, true);
  }
}

void CHudSpeechPanel::DrawText(u32) {
  // The lower alpha wins, so the text never shows stronger than the panel behind it.
  DrawHudTextList(textList, this, std::min(alpha, GetAlpha()), kHudLayerText);
}
