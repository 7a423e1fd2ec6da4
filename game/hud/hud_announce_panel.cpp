/*
 * Shows one announcement at a time as a strip with text, and optionally a pop-up, result stamp,
 * icon, badge or gauge. ShowMessage clears the previous announcement, picks the category's look,
 * fits and captures the text and requests the panel; ShowStamp and ShowFailSeal add to it and so
 * must come afterwards. StepAnimation takes seconds and runs the phases: 0 enters, 1 holds, 2
 * leaves, 3 is over. DrawMain draws the strip and sprites, and DrawText replays the captured text.
 * The line class found while fitting selects most of the layout rectangles, so it has to be known
 * before anything is placed.
 */
#include "game/hud/hud_announce_panel.h"

#include <algorithm>
#include <cmath>

#include "game/data/game_options.h"
#include "game/hud/hud_banners.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"

namespace {

// The layout rectangles are offsets from one of these two corners; the second belongs to the
// centred category.
constexpr f32 kOrigin[2] = {480, 934};
constexpr f32 kCentredOrigin[2] = {480, 546};
constexpr f32 kSharedPopup[4] = {270, -48, 690, 12};
constexpr u32 kFrameSprite = 143, kEdgeSprite = 144, kStampLabelSprite = 121, kFlashSprite = 42;
constexpr u32 kFailSealSprite = 11, kResultPopupSprite = 79, kBriefingPopupSprite = 78;
constexpr u32 kIconSprite = 42, kBadgeSprite = 106, kGlintSprite = 192;
constexpr u32 kTextColour = 52;
constexpr f32 kWrapWidth = 750.0f, kWrapWidthBadge = 550.0f;
constexpr f32 kResultStamp[4] = {1320, 894, 1464, 1038};
constexpr f32 kResultLabel[4] = {1344, 870, 1440, 930};
constexpr u32 kSeIconLanded = 18;
constexpr u32 kPadStart = 0x800;
constexpr u32 kGameModeNoBriefing = 3;
constexpr u32 kOnlineNoBriefing = 1u << 16;

struct SCategory {
  u32 colour;
  u32 readingMode;
};
// Indexed by category number, so the order matters. A missing row at the end would compile and
// read as colour 0, mode 0.
constexpr SCategory kCategories[CHudAnnouncePanel::kCategoryCount] = {
    {148, 1}, {149, 1}, {146, 1}, {146, 1}, {146, 1}, {153, 1}, {153, 1}, {153, 1}, {153, 1},
    {152, 1}, {150, 1}, {151, 0}, {153, 1}, {145, 1}, {147, 1}, {153, 0}, {147, 1},
};

// Left, top, right, bottom relative to the origin; [line class 0, classes 1-2].
struct SElement {
  u32 id;
  f32 rect[2][4];
};
// An id without a row gets an all-zero rectangle from GetLayoutRect. From class 0 to the taller
// classes the lower edge bar drops from 54 to 90, which is one more line at size 30 with spacing
// 6.
constexpr SElement kElements[] = {
    {0, {{48, 6, 912, 60}, {48, 6, 912, 96}}},
    {1, {{0, 0, 960, 12}, {0, 0, 960, 12}}},
    {2, {{0, 54, 960, 66}, {0, 90, 960, 102}}},
    {3, {{120, 18, 840, 48}, {120, 18, 840, 84}}},
    {6, {{1278, 846, 1386, 882}, {1278, 846, 1386, 882}}},
    {10, {{270, -48, 690, 12}, {270, -48, 414, 0}}},
    {12, {{270, -48, 690, 12}, {270, -48, 678, 0}}},
    {16, {{840, -48, 984, 96}, {840, -48, 984, 96}}},
};
// Text of three or more lines starts higher than the table's row. Three lines at size 24 with
// spacing 4 take 80 pixels, from 11 to 91.
constexpr f32 kClass2Text[4] = {120, 11, 840, 35};

// Scales about the centre: 144 pixels at 1.25 become 180, and scale 0 collapses to a point.
void Scaled(const f32 r[4], f32 scale, f32 out[4]) {
  const f32 cx = (r[0] + r[2]) * 0.5f, cy = (r[1] + r[3]) * 0.5f;
  const f32 hw = (r[2] - r[0]) * 0.5f * scale, hh = (r[3] - r[1]) * 0.5f * scale;
  out[0] = cx - hw;
  out[1] = cy - hh;
  out[2] = cx + hw;
  out[3] = cy + hh;
}

}  // namespace

CHudAnnouncePanel::CHudAnnouncePanel(const SHudAnnounceContext& context)
    : ctx(context), balanceGauge(context.hudGroup) {
  x = 480;
  y = 934;
  w = 960;
  h = 66;
}

bool CHudAnnouncePanel::Init(orgl::IMemoryAllocator*) {
  briefing = 0;
  u32 t1 = 0, t2 = 0;
  // Thresholds and starting values are read once here, so the scenario and the battle's starting
  // gauge must be set before Init. Later steps refresh only the two current values.
  hud::ScenarioGaugeThresholds(&t1, &t2);
  balanceGauge.Setup(780, 900, 360, 24, static_cast<f32>(g_BattleGlobals.sideGaugeStart[0]),
                     static_cast<f32>(g_BattleGlobals.sideGaugeStart[1]), static_cast<f32>(t1), static_cast<f32>(t2));
  return true;
}

void CHudAnnouncePanel::GetLayoutRect(u32 lineClassOf, u32 element, u32 categoryOf, f32 out[4]) {
  // Zeroed first, so an element without a layout yields an empty rectangle rather than leftover
  // values.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const f32* origin = categoryOf == kCategoryCentred ? kCentredOrigin : kOrigin;
  const f32* r = nullptr;
  // These pop-ups share one rectangle for all line classes.
  if (element == 7 || element == 8 || element == 11 || element == 13 || element == 15) {
    r = kSharedPopup;
  } else if (element == kElementText && lineClassOf >= 2) {
    r = kClass2Text;
  } else {
    for (const SElement& e : kElements)
      if (e.id == element) r = e.rect[lineClassOf == 0 ? 0 : 1];
  }
  if (!r) return;
  // For example, element 16 in an ordinary category becomes 1320, 886, 1464, 1030; in the centred
  // one its top is 498.
  out[0] = origin[0] + r[0];
  out[1] = origin[1] + r[1];
  out[2] = origin[0] + r[2];
  out[3] = origin[1] + r[3];
}

i32 CHudAnnouncePanel::StampSpriteOf(i32 result) {
  // A negative result means no stamp, and callers must test for it before casting to a sprite
  // number. Results other than 2 and 3, including 0 and 1, take sprite 8.
  if (result < 0) return -1;
  if (result == 2) return 10;
  if (result == 3) return 9;
  return 8;
}

void CHudAnnouncePanel::GetStampRect(f32 out[4]) const {
  GetLayoutRect(lineClass, stampShown ? kElementStampWide : kElementStamp, category, out);
}

// ---- showing ------------------------------------------------------------------------------------

void CHudAnnouncePanel::ShowMessage(const char* message, u32 newCategory, i32 voice) {
  // Leaves before anything is changed, so an announcement already showing carries on.
  if (newCategory == kCategoryBriefing && g_BattleGlobals.gameMode == kGameModeNoBriefing) return;
  fontSize = 30;
  stampKind = -1;
  gaugeVisible = 0;
  briefing = 0;
  category = newCategory;
  // Nothing may carry over from the previous announcement, which is why a stamp or seal set before
  // this call is lost.
  stampShown = isBriefing = flagCat0 = flagCat1 = isBriefingB = hasIcon = iconSound = hasBadge = failShown = 0;
  iconTime = 0.0f;
  popupTime = 0.0f;
  stampSprite = nullptr;
  CTextPrinter::CopyText(text, kTextBytes, message ? message : "");
  voiceId = voice;
  voiceFade = 0.0f;
  frameSprite = HudSprite(ctx.hudGroup, kHudSheetId, kFrameSprite);

  // Categories above the table take the colour of the ordinary ones.
  colorIndex = category < kCategoryCount ? kCategories[category].colour : 153;
  // Falls back to mode 1 for categories above the table, as the colour does to 153.
  const u32 readingMode = category < kCategoryCount ? kCategories[category].readingMode : 1;
  g_TextPrinter.ResetStyle();
  displayTime = GetReadingTime(text, readingMode);
  switch (category) {
    case 0:
      flagCat0 = 1;
      popupTime = kPopup;
      break;
    case 1:
      flagCat1 = 1;
      popupTime = kPopup;
      break;
    case kCategoryBriefing:
      isBriefing = 1;
      // When the option is on and the online bit is clear, the banner takes over and the display
      // time becomes 1 second. EndBriefingLayout puts the reading time back.
      if (g_GameOptions.m_bytes161[1] != 0 && !(hud::OnlineStatus() & kOnlineNoBriefing)) {
        if (ctx.briefingBanner) ctx.briefingBanner->SetState(CHudBannerBase::kStarted);
        briefing = 1;
        displayTime = 1.0f;
      }
      break;
    case kCategoryCutIn:
      isBriefingB = 1;
      // Works as for the briefing, but with its own option and banner and without the online test.
      if (g_GameOptions.m_byte154 != 0) {
        if (ctx.cutInBanner) ctx.cutInBanner->SetState(CHudBannerBase::kStarted);
        briefing = 1;
        displayTime = 1.0f;
      }
      break;
    case kCategoryIcon:
      hasIcon = 1;
      // DrawIcon works out the elapsed time as 2 minus this value, so both places must use the
      // same number.
      iconTime = 2.0f;
      break;
    case kCategoryBadge:
      hasBadge = 1;
      break;
    default:
      break;
  }
  holdTime = 0.15f;
  // The order matters: the switch sets hasBadge, which narrows the wrap width here, and the line
  // class found here is read by the strip, gauge, pop-up and text steps that follow.
  FitText();
  SetStripRect();
  // The gauge moves up to clear a taller strip: its top is 900 for one line and 810 for more, or
  // 705 and 615 in split view.
  balanceGauge.SetTop((lineClass == 0 ? 900.0f : 810.0f) - (HudFlag(eBF_SPLIT_VIEW) ? 195.0f : 0.0f));

  if (category == kCategoryBriefing || category == kCategoryCutIn)
    SetPopup(kBriefingPopupSprite, kElementPopup);
  else if (category == 0)
    SetPopup(80, kElementCategoryPopup);
  else if (category == 1)
    SetPopup(81, kElementCategoryPopup);
  else if (category == kCategoryIcon)
    SetPopup(82, kElementIconPopup);
  else
    popupSprite = nullptr;

  CaptureText();
  SetPhase(0);
  panelState = kRequested;
}

void CHudAnnouncePanel::FitText() {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = 30.0f;
  p.lineSpacing = 6.0f;
  lineSpacing = 6;
  fontSize = 30;
  wrapped = 0;
  u32 lines = 1;
  f32 width = 0.0f;
  p.MeasureF(text, &width, nullptr, &lines, 1);
  u32 lineCount = lines;
  // The badge takes up room beside the text, so the text wraps earlier.
  const f32 limit = hasBadge ? kWrapWidthBadge : kWrapWidth;
  // Text exactly as wide as the limit wraps too. The centred category never wraps here.
  if (width >= limit && category != kCategoryCentred) {
    wrapped = 1;
    p.wrapWidth = static_cast<i32>(limit);
    p.MeasureF(text, &width, nullptr, &lines, 1);
    lineCount = lines;  // the class follows the count at the full size
    if (lines >= 3) {
      fontSize = 24;
      lineSpacing = 4;
      p.size = p.lineHeight = 24.0f;
      p.lineSpacing = 4.0f;
      p.MeasureF(text, &width, nullptr, &lines, 1);
      // Shrinks one size at a time until three lines are enough, stopping at size 1 so that the
      // loop ends.
      while (lines >= 4 && fontSize > 1) {
        --fontSize;
        p.size = p.lineHeight = static_cast<f32>(fontSize);
        p.MeasureF(text, &width, nullptr, &lines, 1);
      }
    }
  }
  textWidth = width;
  // A text of four lines at size 30 stays class 2 even if the smaller size brings it down to two.
  lineClass = lineCount >= 3 ? 2 : lineCount == 2 ? 1 : 0;
  p.ResetStyle();
}

void CHudAnnouncePanel::CaptureText() {
  // The text is recorded under this panel's address and replayed by DrawText, so a change of text,
  // size or line class shows only after another capture.
  if (!BeginHudTextCapture(ctx.textList, this)) return;
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = static_cast<f32>(fontSize);
  p.lineSpacing = static_cast<f32>(lineSpacing);
  p.SetColor(kTextColour);
  p.alignment = 2;
  f32 r[4];
  GetLayoutRect(lineClass, kElementText, category, r);
  const f32 cx = (r[0] + r[2]) * 0.5f;
  if (wrapped) {
    // Must match the limit used in FitText, or the lines would break differently from those that
    // were measured.
    p.wrapWidth = static_cast<i32>(hasBadge ? kWrapWidthBadge : kWrapWidth);
    p.Print(text, cx, r[1], kHudLayerText);
  } else {
    p.Print(text, cx, (r[1] + r[3]) * 0.5f, kHudLayerText);
  }
  EndHudTextCapture();
  p.ResetStyle();
}

void CHudAnnouncePanel::SetStripRect() {
  f32 r[4];
  // The centred strip is 960 by 66 whatever the line class.
  if (category == kCategoryCentred) {
    r[0] = 480;
    r[1] = 546;
    r[2] = 1440;
    r[3] = 612;
  } else {
    GetLayoutRect(lineClass, kElementStrip, category, r);
  }
  x = static_cast<i32>(r[0]);
  y = static_cast<i32>(r[1]);
  w = static_cast<i32>(r[2] - r[0]);
  h = static_cast<i32>(r[3] - r[1]);
}

void CHudAnnouncePanel::SetPopup(u32 sprite, u32 element) {
  // The rectangle uses the current line class and category, so both must be final before this is
  // called.
  popupSprite = HudSprite(ctx.hudGroup, kHudSheetId, sprite);
  GetLayoutRect(lineClass, element, category, popupRect);
}

void CHudAnnouncePanel::EndBriefingLayout() {
  g_TextPrinter.ResetStyle();
  // Switches from the banner to the plain strip: the 1 second display time gives way to the
  // reading time, the text is captured again and the entering phase restarts.
  displayTime = GetReadingTime(text, 1);
  if (ctx.briefingBanner) ctx.briefingBanner->SetState(CHudBannerBase::kEnded);
  briefing = 0;
  SetStripRect();
  CaptureText();
  SetPhase(0);
  // SetPopup is called here only for its rectangle, so the sprite is kept aside and put back over
  // the one it loads.
  const SUiSpriteRecord* popup = popupSprite;
  SetPopup(0, stampShown ? kElementStampWide : kElementStamp);
  popupSprite = popup;
  // Only the vertical span follows the new layout; the horizontal place chosen by PlaceStampSprite
  // stays.
  if (stampSprite) {
    f32 span[4];
    GetLayoutRect(lineClass, kElementStampSprite, category, span);
    stampRect[1] = span[1];
    stampRect[3] = span[3];
  }
}

void CHudAnnouncePanel::PlaceStampSprite(const SUiSpriteRecord* sprite) {
  stampSprite = sprite;
  if (!isBriefing) {
    GetLayoutRect(lineClass, kElementStampSprite, category, stampRect);
    return;
  }
  // Beside a map-briefing text: right of the text, the width of element 6,
  // on the strip's stamp row (element 6's own rows lie below the screen).
  f32 textRect[4], e6[4], row[4];
  GetLayoutRect(lineClass, kElementText, category, textRect);
  GetLayoutRect(lineClass, kElement6, category, e6);
  GetLayoutRect(lineClass, kElementStampSprite, category, row);
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = g_TextPrinter.lineHeight = 30.0f;
  f32 width = 0.0f;
  g_TextPrinter.MeasureF(text, &width, nullptr, nullptr, 1);
  g_TextPrinter.ResetStyle();
  // Leaves 12 pixels after the text: with the text centred on 960 and 400 wide, the stamp starts
  // at 1172 and, 108 wide, ends at 1280.
  stampRect[0] = std::max(830.0f, (textRect[0] + textRect[2]) * 0.5f + width * 0.5f + 12.0f);
  stampRect[2] = stampRect[0] + (e6[2] - e6[0]);
  stampRect[1] = row[1];
  stampRect[3] = row[3];
}

void CHudAnnouncePanel::ShowStamp(i32 result) {
  // Also lengthens the entering phase, so that the stamp's animation has time to play. A negative
  // result still does this and changes the pop-up, but places no stamp sprite.
  stampShown = 1;
  stampKind = result;
  const i32 sprite = StampSpriteOf(result);
  PlaceStampSprite(sprite < 0 ? nullptr : HudSprite(ctx.hudGroup, kHudSheetId, static_cast<u32>(sprite)));
  SetPopup(kResultPopupSprite, kElementResultPopup);
}

void CHudAnnouncePanel::ShowFailSeal() {
  // Shares the sprite and rectangle with ShowStamp, so the later call of the two decides what is
  // drawn there. The result kind is left as it was.
  failShown = 1;
  PlaceStampSprite(HudSprite(ctx.hudGroup, kHudSheetId, kFailSealSprite));
}

// ---- stepping ------------------------------------------------------------------------------------

bool CHudAnnouncePanel::AnyBannerShowing() const {
  // A banner that was not supplied counts as not showing.
  return (ctx.briefingBanner && ctx.briefingBanner->IsHudBannerShowing()) ||
         (ctx.cutInBanner && ctx.cutInBanner->IsHudBannerShowing());
}

void CHudAnnouncePanel::EndShowingBanners() {
  // Every banner still showing ends, also one a replaced announcement
  // started: a banner left in its pause would hold the battle for good.
  if (ctx.briefingBanner && ctx.briefingBanner->IsHudBannerShowing())
    ctx.briefingBanner->SetState(CHudBannerBase::kEnded);
  if (ctx.cutInBanner && ctx.cutInBanner->IsHudBannerShowing()) ctx.cutInBanner->SetState(CHudBannerBase::kEnded);
}

void CHudAnnouncePanel::StepAnimation(f32 seconds) {
  if (popupTime > 0.0f) {
    // Runs down even before the panel is open, because the pop-up leads the strip in.
    popupTime -= seconds;
    // The strip starts fading in only after the pop-up's first sixth of a second.
    if (popupTime > kPopup - 1.0f / 6.0f && IsOpening()) timer = 0.0f;
  }
  // Icon and phase clocks wait for the opening transition to finish, so phase 0 starts on a fully
  // opened panel.
  if (!IsOpen()) return;
  if (iconTime > 0.0f) iconTime -= seconds;
  phaseTime += seconds;
  switch (phase) {
    case 0:
      if (phaseTime >= (stampShown ? kEnteringStamp : kEntering)) SetPhase(1);
      break;
    case 1: {
      // Neither a key nor the automatic leaving counts before the panel is holding.
      if (panelState != kHolding) break;
      // An ordinary message leaves by itself; with a banner up, or in the centred category, the
      // panel waits for a key or a battle flag.
      if (!AnyBannerShowing() && category != kCategoryCentred) {
        SetPhase(2);
        break;
      }
      const u32 pressed = UiGetPad(0).pressed;
      const bool cancel = (pressed & hud::CancelButtonMask()) != 0;
      const bool decide = (pressed & (hud::DecideButtonMask() | kPadStart)) != 0;
      if (cancel || decide || HudFlag(eBF_KEEP_A | eBF_KEEP_B)) {
        // Cancel wins when both keys are pressed, and a dismissal by battle flag alone plays the
        // decide sound.
        UiPlaySe(cancel ? kSeCancel : kSeDecide);
        // Goes straight to the last phase, skipping the timed leave, so the text alpha drops to 0
        // in this same step.
        SetPhase(3);
        EndShowingBanners();
        Hide();
        panelState = kIdle;
      }
      break;
    }
    case 2:
      if (phaseTime >= kLeaving) SetPhase(3);
      break;
    default:
      break;
  }
  // Computed after the phase change, so a new phase's alpha applies at once.
  alpha = PhaseAlpha();
  if (gaugeVisible)
    balanceGauge.SetValues(static_cast<f32>(g_BattleGlobals.sideGauge[0]),
                           static_cast<f32>(g_BattleGlobals.sideGauge[1]));
}

u8 CHudAnnouncePanel::PhaseAlpha() const {
  switch (phase) {
    case 0:
      // Uses the plain entering time even with a stamp, so the text is fully visible while the
      // stamp is still landing.
      return static_cast<u8>(255.0f * std::min(phaseTime / kEntering, 1.0f));
    case 1:
      return 255;
    case 2:
      return static_cast<u8>(255.0f * (1.0f - std::min(phaseTime / kLeaving, 1.0f)));
    default:
      return 0;
  }
}

// ---- drawing --------------------------------------------------------------------------------------

void CHudAnnouncePanel::DrawMain(u32 layer) {
  const u8 fade = GetAlpha();
  if (fade == 0 || !frameSprite) return;
  u8 tint[4];
  HudTableColour(colorIndex, tint);
  const SUiSpriteRect& row = GetSpriteRect(*frameSprite);
  // The sprite's height also serves as the width of its end caps; only the part between them
  // stretches.
  g_Renderer2D.DrawThreeSliceSprite(frameSprite, static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(x + w),
                                    static_cast<f32>(y + h), row.h, static_cast<f32>(row.w - row.h), layer, fade,
                                    tint, 1.0f);
  DrawEdgeBars(fade, layer);
  if (stampShown || failShown) {
    DrawHudSprite(stampSprite, stampRect, layer, fade);
    DrawResultStamp(fade, layer);
  }
  // The pop-up stays hidden while the banner itself is on screen.
  if (isBriefing && ctx.briefingBanner && !ctx.briefingBanner->IsHudBannerShowing()) DrawHudSprite(popupSprite, popupRect, layer, fade);
  if ((flagCat0 || flagCat1) && popupSprite) {
    f32 r[4], centre[4];
    GetLayoutRect(lineClass, kElementCategoryPopup, category, centre);
    // Goes from 0 to 1 as the pop-up time runs out. Halfway, the pop-up is 1.125 times its size at
    // alpha 127, and it never exceeds the strip's fade.
    const f32 t = popupTime > 0.0f ? 1.0f - popupTime / kPopup : 1.0f;
    Scaled(centre, 1.25f - 0.25f * t, r);
    DrawHudSprite(popupSprite, r, layer, static_cast<u8>(std::min<f32>(fade, 255.0f * t)));
  }
  DrawIcon(layer);
}

void CHudAnnouncePanel::DrawEdgeBars(u8 fade, u32 layer) {
  const SUiSpriteRecord* bar = HudSprite(ctx.hudGroup, kHudSheetId, kEdgeSprite);
  if (!bar) return;
  const f32 p = std::clamp(phaseTime / kEntering, 0.0f, 1.0f);
  f32 top[4], bottom[4];
  GetLayoutRect(lineClass, kElementTopEdge, category, top);
  GetLayoutRect(lineClass, kElementBottomEdge, category, bottom);
  f32 topShift = 0.0f, bottomShift = 0.0f;
  if (phase == 0) {
    // In from the screen edges, 100 px past the rest place, and back.
    const f32 topStart = 1920.0f - top[0], bottomStart = -bottom[2];
    // The first four fifths carry each bar from off screen to 100 pixels beyond its place, the
    // rest brings it back. For a top bar resting at 480 the shift is 1440 at the start, 670 at p
    // 0.4, -100 at 0.8 and -50 at 0.9.
    if (p < 0.8f) {
      const f32 u = p / 0.8f;
      topShift = topStart + (-100.0f - topStart) * u;
      bottomShift = bottomStart + (100.0f - bottomStart) * u;
    } else {
      const f32 u = (p - 0.8f) / 0.2f;
      topShift = -100.0f * (1.0f - u);
      bottomShift = 100.0f * (1.0f - u);
    }
  }
  const SUiSpriteRect& row = GetSpriteRect(*bar);
  QueueAdditiveRenderMode(layer);
  g_Renderer2D.DrawThreeSliceSprite(bar, top[0] + topShift, top[1], top[2] + topShift, top[3], row.h,
                                    static_cast<f32>(row.w - row.h), layer, fade, nullptr, 1.0f);
  g_Renderer2D.DrawThreeSliceSprite(bar, bottom[0] + bottomShift, bottom[1], bottom[2] + bottomShift, bottom[3],
                                    row.h, static_cast<f32>(row.w - row.h), layer, fade, nullptr, 1.0f);
  QueueNormalRenderMode(layer);
}

void CHudAnnouncePanel::DrawResultStamp(u8 fade, u32 layer) {
  // Without a result (the fail seal alone) the lower right stays empty.
  const i32 sprite = StampSpriteOf(stampKind);
  if (sprite < 0) return;
  if (phase == 0) {
    // Time since the plain entering time ended. It is negative at first, and nothing is drawn
    // until it reaches 0; from phase 1 on the stamp and label stand still.
    const f32 t = phaseTime - kEntering;
    if (t >= 0.0f) DrawStampAnimation(t, layer);
    return;
  }
  DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, static_cast<u32>(sprite)), kResultStamp, layer, fade);
  DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, kStampLabelSprite), kResultLabel, layer, fade);
}

void CHudAnnouncePanel::DrawStampAnimation(f32 t, u32 layer) {
  // The caller has already ruled out a negative sprite number, which this cast relies on.
  const SUiSpriteRecord* stamp = HudSprite(ctx.hudGroup, kHudSheetId, static_cast<u32>(StampSpriteOf(stampKind)));
  f32 r[4] = {kResultStamp[0], kResultStamp[1], kResultStamp[2], kResultStamp[3]};
  const f32 height = r[3] - r[1];
  u8 stampAlpha = 255;
  // Falls from 150 pixels above while fading in; the squash eases out to zero at the landing.
  if (t < 0.25f) {
    const f32 u = t / 0.25f;
    const f32 squash = 0.3f * (1.0f - u) * (1.0f - u);
    r[1] += -150.0f * (1.0f - u) + height * squash;
    r[3] += -150.0f * (1.0f - u);
    stampAlpha = static_cast<u8>(255.0f * std::min(4.0f * t, 1.0f));
  } else if (t < 0.35f) {
    // On impact the top drops by 30 percent of the height, 43.2 of 144 pixels, and recovers within
    // 0.1 second while the stamp hops up to 10 pixels.
    const f32 u = (t - 0.25f) / 0.1f;
    const f32 lift = 10.0f * std::sin(u * 3.14159265f);
    r[1] += -lift + height * 0.3f * (1.0f - u);
    r[3] -= lift;
  }
  DrawHudSprite(stamp, r, layer, stampAlpha);
  if (t >= 0.125f) {
    // The label drops 20 pixels into place between 0.125 and 0.25 second, arriving as the stamp
    // lands.
    const f32 u = HudRamp(t, 0.125f, 0.125f);
    const f32 label[4] = {kResultLabel[0], kResultLabel[1] - 20.0f * (1.0f - u), kResultLabel[2],
                          kResultLabel[3] - 20.0f * (1.0f - u)};
    DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, kStampLabelSprite), label, layer, static_cast<u8>(255.0f * u));
  }
  if (t >= 0.35f && t < 0.9f) {
    // The flash shrinks to nothing and fades over 0.55 second, starting once the hop is over.
    const f32 u = (t - 0.35f) / 0.55f;
    const f32 flash[4] = {kResultStamp[0] - 54, kResultStamp[1] - 27, kResultStamp[0] - 54 + 252,
                          kResultStamp[1] - 27 + 210};
    f32 fr[4];
    Scaled(flash, 1.0f - u, fr);
    QueueAdditiveRenderMode(layer);
    DrawHudSprite(HudSprite(ctx.hudGroup, kHudSheetId, kFlashSprite), fr, layer, static_cast<u8>(255.0f * (1.0f - u)));
    QueueNormalRenderMode(layer);
  }
  if (t >= 0.35f && t < 1.35f) {
    static constexpr f32 kGlints[3][2] = {{84, 30}, {6, 54}, {72, 102}};
    const SUiSpriteRecord* glint = HudSprite(ctx.commonGroup, kHudCommonSheetId, kGlintSprite);
    for (u32 k = 0; k < 5; ++k) {
      const f32 start = 0.35f + 0.175f * static_cast<f32>(k);
      // Glints start 0.175 second apart and last 0.3, so neighbours overlap. The fifth runs from
      // 1.05 to 1.35, which is where the outer test ends; the fourth and fifth reuse the first two
      // places.
      if (t < start || t >= start + 0.3f) continue;
      const f32 a = t < start + 0.15f ? HudRamp(t, start, 0.15f) : 1.0f - HudRamp(t, start + 0.15f, 0.15f);
      const f32* at = kGlints[k % 3];
      const f32 g[4] = {kResultStamp[0] + at[0], kResultStamp[1] + at[1], kResultStamp[0] + at[0] + 36,
                        kResultStamp[1] + at[1] + 48};
      DrawHudSprite(glint, g, layer, static_cast<u8>(255.0f * a));
    }
  }
}

void CHudAnnouncePanel::DrawIcon(u32 layer) {
  if (hasIcon) {
    const f32 elapsed = 2.0f - iconTime;
    // Shrinks from double size to its own in half a second; after 0.25 second the scale is about
    // 1.29. The icon clock runs only while the panel is open, so until then it stays at double
    // size.
    const f32 u = std::clamp(elapsed / 0.5f, 0.0f, 1.0f);
    const f32 ease = std::sin(u * 1.5707964f);
    f32 box[4], r[4];
    GetLayoutRect(lineClass, kElementIcon, category, box);
    Scaled(box, 2.0f - ease, r);
    DrawHudSprite(HudSprite(ctx.commonGroup, kHudCommonSheetId, kIconSprite), r, layer, GetAlpha());
    // Drawing repeats every frame, so the flag keeps the landing sound to one per announcement;
    // ShowMessage clears it.
    if (u >= 1.0f && !iconSound) {
      iconSound = 1;
      UiPlaySe(kSeIconLanded);
    }
  }
  if (hasBadge) {
    // Placed in screen coordinates, so it does not move with the line class.
    const f32 r[4] = {527, 887, 527 + 153, 887 + 153};
    DrawHudSprite(HudSprite(ctx.commonGroup, kHudCommonSheetId, kBadgeSprite), r, layer, GetAlpha());
  }
}

void CHudAnnouncePanel::DrawText(u32) {
  // The lower of the two alphas is used, so the text follows both the phase fade and the panel's
  // own transition.
  DrawHudTextList(ctx.textList, this, std::min(alpha, GetAlpha()), kHudLayerText);
  if (gaugeVisible) balanceGauge.Draw(kHudLayerMain);
}
