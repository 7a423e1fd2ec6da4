/*
 * Runs a button-mashing game as a set of steps whose Update returns either the number of the next
 * phase or kMiniGameStay. The run step turns presses into motion speed, shots and gauge fill, then
 * waits for the finishing motion to reach its camera and effect times. It hands rank and time to
 * the result step through the shared context, because its own fields are reset in Leave. The
 * result step drives the rank sound, the announcement and the dismissal from one timer.
 * Characters, cameras, effects and HUD are reached through g_MiniGameServices, where each role is
 * checked for null before use.
 */
#include "game/minigame/barrage_game.h"

#include <algorithm>
#include <cstdio>

#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/text_bank.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

// Set from the first press until the result is dismissed; the battle HUD
// reads it.
constexpr u64 kBarrageBattleFlag = eBF_FREEZE_CLOSE;
// Pins the bit at compile time, so renumbering the enum breaks the build instead of silently
// moving the flag.
static_assert(kBarrageBattleFlag == u64{1} << 56);

// Starting from 1.0, the eleventh press without a reset reaches the cap: 1.0 + 11 x 0.1 = 2.1.
constexpr f32 kSpeedStep = 0.1f, kSpeedMax = 2.1f;
// The length must stay 2 x half + 1, which is where BarragePulse starts from 0; a longer one would
// only add still frames.
constexpr i32 kPulseFrames = 11, kPulseHalf = 5;
constexpr f32 kBlinkSeconds = 0.2f;
constexpr i32 kBlinkFrames = 5;
// The sound and announcement times must stay below kResultSeconds, since both are checked only
// while the timer is still under it.
constexpr f32 kResultSeconds = 1.5f, kRankSoundAt = 0.5f, kAnnounceAt = 1.0f, kStampSeconds = 0.3f;

// Texts of the menu bank (17535): the rank lines of list 5, the result
// title of list 6.
constexpr u32 kRankTextList = 5, kRankTextFirst = 118, kRankTextSecond = 123, kRankTextLast = 122;
constexpr u32 kTitleTextList = 6, kTitleText = 378;
constexpr f32 kAnnouncementRect[4] = {480.0f, 546.0f, 1440.0f, 612.0f};

// Drawing.
constexpr u32 kRunLayer = 2, kPanelLayer = 7, kTimeLayer = 11, kTimeColour = 46;
constexpr u32 kHudSheet = 17223, kIconSheet = 17220, kCommonSheet = 17217;
// kIconSprite is the first of kBlinkFrames consecutive pictures (36-40), and kStampSprite the
// first of one stamp per rank (110-114).
constexpr u32 kFrameSprite = 17, kBarSprite = 59, kIconSprite = 36, kGaugeSprite = 58, kButtonSprite = 5,
              kMenuButtonSprite = 1, kStampSprite = 110, kStampFlashSprite = 74;
constexpr f32 kTimeCell[2] = {36.0f, 48.0f};
constexpr f32 kRunTimeAt[2] = {816.0f, 162.0f}, kResultTimeAt[2] = {816.0f, 481.0f};
// Offsets from the HUD origin. The gauge is 360 wide, so each of the 30 presses uncovers 12.
constexpr f32 kGaugeLeft = 72.0f, kGaugeTop = 46.0f, kGaugeRight = 432.0f, kGaugeBottom = 62.0f;
constexpr u8 kWhite[4] = {255, 255, 255, 255};
constexpr u8 kGaugeFilling[4] = {228, 228, 132, 255}, kGaugeFull[4] = {228, 132, 164, 255};

CCharacter* Character(const BarrageContext& c) { return c.character; }

void RequestMotion(CCharacter* character, i32 motion) {
  if (IMiniGameCharacters* w = g_MiniGameServices.characters) w->RequestAction(character, motion);
}

f32 MotionTime(const CCharacter* character) {
  return g_MiniGameServices.characters ? g_MiniGameServices.characters->MotionTime(character) : 0.0f;
}

f32 MotionLength(const CCharacter* character) {
  return g_MiniGameServices.characters ? g_MiniGameServices.characters->MotionLength(character) : 0.0f;
}

// Without the service the answer is -1, which equals none of the motion constants, so the run
// cannot take it for the motion after the finish.
i32 PlayingMotion(const CCharacter* character) {
  return g_MiniGameServices.characters ? g_MiniGameServices.characters->PlayingMotion(character) : -1;
}

void CloseCaptionBar() {
  if (g_pCaptionBar) g_pCaptionBar->Close();
}

CMenuObject* AnnouncementPanel() {
  return g_MiniGameServices.hud ? g_MiniGameServices.hud->AnnouncementPanel() : nullptr;
}

const SUiSpriteRecord* Sprite(u32 sheet, u32 n) {
  return g_MiniGameServices.hud ? g_MiniGameServices.hud->StorySprite(sheet, n) : nullptr;
}

// Scales the rectangle about its own centre, so a pulsing picture grows evenly on all sides. A
// sprite that is not available draws nothing.
void DrawSpriteAt(u32 sheet, u32 n, f32 left, f32 top, f32 right, f32 bottom, f32 scale, u32 layer) {
  const SUiSpriteRecord* sprite = Sprite(sheet, n);
  if (!sprite) return;
  const f32 cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
  const f32 hw = (right - left) * scale / 2.0f, hh = (bottom - top) * scale / 2.0f;
  g_Renderer2D.DrawSprite(*sprite, cx - hw, cy - hh, cx + hw, cy + hh, layer, 255, kWhite, true);
}

}  // namespace

// The limits rise, so the first one met is the best rank, and a time equal to a limit still earns
// it. With bonus level 5 the limits become 3, 5, 7 and 9 s: 5.5 s misses the first two and gives
// rank 2. A time over every limit falls through to 4.
i32 BarrageRank(f32 seconds, i32 bonusLevel) {
  const f32 k = kBarrageBonusStep * static_cast<f32>(bonusLevel);
  for (u32 r = 0; r < kBarrageRankCount - 1; ++r)
    if (seconds <= kBarrageRankLimit[r] - k) return static_cast<i32>(r);
  return static_cast<i32>(kBarrageRankCount - 1);
}

bool FireBarrageShot(CCharacter* character, u32 shot) {
  assert(shot == kBarrageShotNormal || shot == kBarrageShotFinishing);
  if (!character || !g_MiniGameServices.characters) return false;
  return g_MiniGameServices.characters->FireShot(character, shot);
}

// The counter runs down from 2h + 1 to 0. With h = 5 the span is 4: 11 gives 0, 10 gives 0.25, 7
// to 5 hold 1, 4 gives 0.75 and 1 gives 0 again. An h of 1 or less returns early because the span
// would be zero or negative.
f32 BarragePulse(i32 n, i32 h) {
  if (n <= 0 || h <= 1) return 0.0f;
  const f32 span = static_cast<f32>(h - 1);
  if (n > h + 1) return std::max(0.0f, static_cast<f32>(2 * h + 1 - n) / span);
  if (n == h + 1) return 1.0f;
  return static_cast<f32>(n - 1) / span;
}

bool CBarrageGame::Init() {
  // The position in this list is the phase number, so the 2, 3 and 4 returned by the steps and
  // passed to SetStartPhase depend on this order.
  if (!MakeSteps<CBarrageTitleStep, CMiniGameSilentCountdownStep, CBarrageRunStep, CBarrageResultStep,
                 CBarrageEndStep>())
    return false;
  SetStartPhase(2);
  return true;
}

// ---- phase 2: the run ---------------------------------------------------------------

void CBarrageRunStep::Enter() {
  blinkTimer = 0.0f;
  blinkFrame = 0;
  pulseFrames = pulseHalf = 0;
  presses = 0;
  started = 0;
  loopedWithoutPress = 0;
  (void)FireBarrageShot(Character(Ctx()), kBarrageShotNormal);
}

// Puts the fields back to the values of their initialisers, since the run can start without Enter
// and then has nothing else to set them.
void CBarrageRunStep::Leave() {
  speed = 1.0f;
  elapsed = motionTotal = 0.0f;
  done = effectFired = cameraStarted = 0;
  blinkTimer = 0.0f;
  blinkFrame = pulseFrames = pulseHalf = presses = 0;
  started = loopedWithoutPress = 0;
}

i32 CBarrageRunStep::Update(f32 dt) {
  BarrageContext& c = Ctx();
  CCharacter* character = Character(c);
  // Counts down before the press is handled, so a press that finds the counter at 1 already starts
  // a new pulse in the same update.
  if (pulseFrames > 0) --pulseFrames;
  if (!done && MiniGamePressed(MiniGamePad(), MiniGameDecideBit())) {
    // Only the first press requests the firing motion; requesting it on each press would ask for
    // the motion again and again instead of just speeding it up.
    if (!started) {
      started = 1;
      RequestMotion(character, kBarrageMotionFiring);
      g_BattleGlobals.flags |= kBarrageBattleFlag;
      UiPlaySe(kBarrageSeFirstPress);
    }
    speed = std::min(speed + kSpeedStep, kSpeedMax);
    // A press during a running pulse leaves it alone, so fast pressing still shows whole pulses
    // rather than one stuck at its start.
    if (pulseFrames < 1) {
      pulseFrames = kPulseFrames;
      pulseHalf = kPulseHalf;
    }
    (void)FireBarrageShot(character, kBarrageShotNormal);
    UiPlaySe(kBarrageSePress);
    ++presses;
    loopedWithoutPress = 0;
  }
  // Sent on every update, also after the thirtieth press. The resets to 1.0 further down come
  // after this call and reach the character one update later.
  if (IMiniGameCharacters* w = g_MiniGameServices.characters) w->SetMotionSpeed(character, speed);
  const f32 t = dt * kMiniGameSecondsPerFrame;
  // The updates of the first and of the thirtieth press both count, because `started` is set above
  // and `done` only below. Thirty presses spread over 60 updates therefore give 60 updates of
  // time.
  if (elapsed >= 0.0f && !done && started) elapsed += t;
  if (blinkTimer >= 0.0f) {
    blinkTimer += t;
    if (blinkTimer >= kBlinkSeconds) {
      blinkTimer = 0.0f;
      blinkFrame = (blinkFrame + 1) % kBlinkFrames;
    }
  }

  f32 m = MotionTime(character);
  if (motionTotal >= 0.0f) {
    f32 d = m - lastMotionTime;
    if (d < 0.0f) {
      // The motion looped; a second loop without a press slows it down.
      if (loopedWithoutPress == 1) speed = 1.0f;
      // The way to the end of the old loop plus the way into the new one: length 1.0, last 0.9 and
      // now 0.1 give 0.2. The length used is the one stored on the previous update, which belongs
      // to the loop that just ended.
      d = motionLength - lastMotionTime + m;
      loopedWithoutPress = 1;
    }
    lastMotionTime = m;
    motionTotal += d;
    motionLength = MotionLength(character);
    // `presses` stays at the limit, so this block runs again on every later update; what may
    // happen only once sits under `!done`.
    if (presses >= static_cast<i32>(kBarragePresses)) {
      // A negative gate would stop the tracking for good: taken as 0.
      motionTotal = std::max(c.gateValue, 0.0f);
      if (!done) {
        speed = 1.0f;
        RequestMotion(character, kBarrageMotionFinish);
        // The time read above still belongs to the firing motion. Left as it is, it could pass the
        // camera or effect time before the finishing motion has begun.
        m = 0.0f;
      }
      done = 1;
      CloseCaptionBar();
    }
  }
  if (!done) return kMiniGameStay;

  // Evaluated before the two triggers below, so the run ends at the earliest one update after both
  // have fired.
  const bool finishedMotion =
      effectFired && cameraStarted && PlayingMotion(character) == kBarrageMotionAfterFinish;
  if (!cameraStarted && m >= kBarrageCameraAt) {
    if (IMiniGameCameras* cameras = g_MiniGameServices.cameras) cameras->StartActionCamera(character);
    cameraStarted = 1;
  }
  if (!effectFired && m >= kBarrageEffectAt) {
    UiPlaySe(kBarrageSeFinish);
    if (IMiniGameEffects* effects = g_MiniGameServices.effects)
      (void)effects->PlayEffect(kBarrageEffect, SMiniGameVec3{});
    effectFired = 1;
    (void)FireBarrageShot(character, kBarrageShotFinishing);
  }
  if (finishedMotion) {
    // Graded here because Leave zeroes `elapsed`; the result step reads the copies in the context.
    c.rank = BarrageRank(elapsed, c.bonusLevel);
    c.time = elapsed;
    return 3;
  }
  return kMiniGameStay;
}

void CBarrageRunStep::Draw2D() {
  const BarrageContext& c = Ctx();
  MiniGameTextStyle();
  if (!cameraStarted)
    DrawCommonTime(kRunTimeAt, elapsed, kTimeLayer, kTimeColour, 1, kTimeCell[0], kTimeCell[1], 255);
  const f32 x = c.hudX, y = c.hudY;
  g_Renderer2D.DrawThreeSliceSprite(Sprite(kHudSheet, kFrameSprite), x, y, x + 450.0f, y + 96.0f, 80.0f, 88.0f,
                                    kRunLayer, 255, kWhite, 1.0f);
  g_Renderer2D.DrawThreeSliceSprite(Sprite(kCommonSheet, kBarSprite), x + 66.0f, y + 42.0f, x + 438.0f, y + 66.0f,
                                    20.0f, 28.0f, kRunLayer, 255, kWhite, 1.0f);
  DrawSpriteAt(kIconSheet, kIconSprite + static_cast<u32>(std::clamp(blinkFrame, 0, kBlinkFrames - 1)), x + 6.0f,
               y + 12.0f, x + 78.0f, y + 72.0f, 1.0f, kRunLayer);

  const SUiSpriteRecord* gauge = Sprite(kCommonSheet, kGaugeSprite);
  const f32 gl = x + kGaugeLeft, gt = y + kGaugeTop, gr = x + kGaugeRight, gb = y + kGaugeBottom;
  if (!done) {
    // The full gauge is drawn each time and the clip rectangle cuts it to the share reached: 15
    // presses show 180 of the 360. The clip is reset afterwards so that the rest of the layer is
    // not cut as well.
    const f32 share = static_cast<f32>(std::clamp(presses, 0, static_cast<i32>(kBarragePresses))) /
                      static_cast<f32>(kBarragePresses);
    QueueClipRectPrim(gl, gt, gl + (gr - gl) * share, gb, kRunLayer);
    g_Renderer2D.DrawThreeSliceSprite(gauge, gl, gt, gr, gb, 10.0f, 18.0f, kRunLayer, 255, kGaugeFilling, 1.0f);
    ResetClipRect(kRunLayer);
  } else {
    g_Renderer2D.DrawThreeSliceSprite(gauge, gl, gt, gr, gb, 10.0f, 18.0f, kRunLayer, 255, kGaugeFull, 1.0f);
    // Once full, the gauge gets a white copy on top whose opacity follows the shared blink pulse.
    const u8 blink = static_cast<u8>(std::clamp(g_BlinkPulse.pulseValue, 0.0f, 1.0f) * 255.0f);
    g_Renderer2D.DrawThreeSliceSprite(gauge, gl, gt, gr, gb, 10.0f, 18.0f, kRunLayer, blink, kWhite, 1.0f);
  }

  // Both button pictures take the same scale, between 1.0 and 1.2, and so swell together.
  const f32 scale = 1.0f + 0.2f * (pulseFrames > 0 ? BarragePulse(pulseFrames, pulseHalf) : 0.0f);
  DrawSpriteAt(kHudSheet, kButtonSprite, x + 15.0f, y - 42.0f, x + 63.0f, y + 18.0f, scale, kRunLayer);
  DrawSpriteAt(GetMenuSheetId(), kMenuButtonSprite, x + 21.0f, y - 36.0f, x + 57.0f, y, scale, kRunLayer);
}

// ---- phase 3: the result ------------------------------------------------------------

void CBarrageResultStep::Enter() {
  soundPlayed = textPosted = 0;
  UiPlaySe(kBarrageSeResult);
  if (g_pCaptionBar) g_pCaptionBar->Hide();
}

i32 CBarrageResultStep::Update(f32 dt) {
  BarrageContext& c = Ctx();
  if (g_pCaptionBar) (void)g_pCaptionBar->Step(dt);
  CMenuObject* panel = AnnouncementPanel();
  // A panel that starts closing while the result still waits is shown again. The dismissal clears
  // `textPosted` before it closes the panel, so that close is not undone here.
  if (soundPlayed && textPosted && panel && panel->IsClosing()) panel->Show();

  if (timer >= 0.0f && timer < kResultSeconds) {
    timer += dt * kMiniGameSecondsPerFrame;
    // Guards the index into the sound table. A rank outside 0-4, such as kBarrageRankNone, plays
    // no rank sound and gets the text of the last rank.
    const bool ranked = c.rank >= 0 && c.rank < static_cast<i32>(kBarrageRankCount);
    if (!soundPlayed && timer > kRankSoundAt) {
      if (ranked) UiPlaySe(kBarrageSeRank[c.rank]);
      soundPlayed = 1;
    }
    if (!textPosted && timer > kAnnounceAt) {
      UiPlaySe(kBarrageSeAnnounce);
      const u32 r = ranked ? static_cast<u32>(c.rank) : kBarrageRankCount - 1;
      // Ranks 0 to 3 join two texts, rank 2 for example 120 and 125. The last rank has the single
      // text 122.
      if (r + 1 < kBarrageRankCount) {
        std::snprintf(text, sizeof text, "%s %s", g_MenuTextBank.GetText(kRankTextList, kRankTextFirst + r),
                      g_MenuTextBank.GetText(kRankTextList, kRankTextSecond + r));
      } else {
        std::snprintf(text, sizeof text, "%s", g_MenuTextBank.GetText(kRankTextList, kRankTextLast));
      }
      if (IMiniGameHud* hud = g_MiniGameServices.hud) hud->ShowAnnouncement(text, kAnnouncementRect);
      textPosted = 1;
    }
    if (timer > kResultSeconds) {
      if (g_pCaptionBar) g_pCaptionBar->SetMessage(kBarrageCaptionDismiss);
      timer = kResultSeconds;
    }
    // Leaving here keeps the decide button without effect until the timer has reached its end.
    return kMiniGameStay;
  }
  if (timer >= kResultSeconds && MiniGamePressed(MiniGamePad(), MiniGameDecideBit())) {
    timer = 0.0f;
    soundPlayed = textPosted = 0;
    CloseCaptionBar();
    if (IMiniGameHud* hud = g_MiniGameServices.hud) hud->CloseAnnouncement();
    g_BattleGlobals.flags &= ~kBarrageBattleFlag;
    return 4;
  }
  return kMiniGameStay;
}

void CBarrageResultStep::Draw2D() {
  const BarrageContext& c = Ctx();
  const f32 bar[4] = {570.0f, 462.0f, 1350.0f, 558.0f};
  DrawCommonBar155(bar, kPanelLayer, 255);
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = 30.0f;
  p.lineHeight = 30.0f;
  p.SetColor(68);
  (void)p.Print(g_MenuTextBank.GetText(kTitleTextList, kTitleText), 588.0f, 492.0f, kMiniGameTextLayer);
  MiniGameTextStyle();
  DrawCommonTime(kResultTimeAt, c.time, kTimeLayer, kTimeColour, 1, kTimeCell[0], kTimeCell[1], 255);
  if (soundPlayed && c.rank >= 0 && c.rank < static_cast<i32>(kBarrageRankCount)) {
    if (const SUiSpriteRecord* stamp = Sprite(kCommonSheet, kStampSprite + static_cast<u32>(c.rank))) {
      const f32 rect[4] = {1176.0f, 456.0f, 1248.0f, 540.0f};
      g_Renderer2D.DrawSpriteInRect(*stamp, rect, kPanelLayer, 255, kWhite, true);
    }
    // The flash runs from 0.5 to 0.8 s, with s going from 0 to 1. Left and top move by 144 while
    // the size shrinks from 288 to 0, so the centre stays at (1211, 498) and the flash closes in
    // on the stamp while fading out.
    const f32 s = (timer - kRankSoundAt) / kStampSeconds;
    const SUiSpriteRecord* flash = Sprite(kCommonSheet, kStampFlashSprite);
    if (flash && s >= 0.0f && s <= 1.0f) {
      const f32 left = 1067.0f + 144.0f * s, top = 354.0f + 144.0f * s, size = 288.0f * (1.0f - s);
      QueueAdditiveRenderMode(kPanelLayer);
      g_Renderer2D.DrawSprite(*flash, left, top, left + size, top + size, kPanelLayer,
                              static_cast<u8>((1.0f - s) * 255.0f), kWhite, true);
      // The blend mode is queued on the layer like the sprites, so it has to be set back before
      // the panel and caption bar are drawn there.
      QueueNormalRenderMode(kPanelLayer);
    }
  }
  if (textPosted)
    if (CMenuObject* panel = AnnouncementPanel()) panel->Render(kPanelLayer);
  if (g_pCaptionBar) g_pCaptionBar->Render(kPanelLayer);
}

// ---- holder ---------------------------------------------------------------------------

BarrageGameHolder* CreateBarrageGame(orgl::IMemoryAllocator* heap) { return BarrageGameHolder::Create(heap); }
