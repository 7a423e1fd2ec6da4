/*
 * Plays a guessing game with three covers as a chain of steps, where each step's Update returns
 * the next phase number or kMiniGameStay. The steps share one ShellGameContext: slotOrder maps a
 * slot to the cover standing in it, while coverPosition is indexed by cover. The shuffle rewrites
 * both, and the pick reads the chosen cover back through slotOrder. The intro raises the overlay
 * flag in g_BattleGlobals and the pick lowers it. The intro's panel effects are started and moved
 * while drawing, so its closing part needs Draw2D as well as Update.
 */
#include "game/minigame/shell_game.h"

#include <algorithm>
#include <cmath>

#include "game/battle/state/battle_state.h"
#include "game/data/item_data.h"
#include "game/minigame/mini_game_input.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr f32 kPi = 3.14159265f;
// Seconds on the intro's clock t. The sweeps end at 0.6 and 1.2, the stretch from 1.2 to 1.6 is
// replayed for each panel, then t jumps to 2.6 for the prompt and is held at 5.8 until decide.
constexpr f32 kSweepEnd = 0.6f, kSweepSecond = 1.2f, kRevealEnd = 1.6f, kPromptAt = 2.6f, kHoldAt = 5.8f;
constexpr f32 kBeatFrom = 1.4f, kBeatSeconds = 0.05f, kCloseBeatFrom = 1.15f, kCloseEnd = 2.35f;
constexpr i32 kBeatCount = 4;
constexpr f32 kEyeRaise = 130.0f, kLookAhead = 90.0f;
constexpr f32 kCountSeconds = 0.8f;
constexpr f32 kArcHeight = 400.0f;
constexpr f32 kRevealEffectAt = 0.4f, kPickEnd = 2.0f, kPickEyeRaise = 15.0f, kPickLook = 100.0f,
              kPickLookRaise = 35.0f, kNearAnchor = 1.1920929e-5f;

// Drawing.
constexpr u32 kDimLayer = 5, kLayer = 7;
constexpr u32 kCoverSheet = 17220, kDigitSheet = 17218, kStarSheet = 17217;
constexpr u32 kCoverClosed = 45, kCoverOpen = 47, kCursorSprite = 51, kDigitStrip = 86, kStarSprite = 39;
constexpr f32 kCoverW = 156.0f, kCoverH = 120.0f;
constexpr u8 kDim[4] = {64, 64, 64, 128};
constexpr u8 kWhite[4] = {255, 255, 255, 255};
// Each panel is centred over a cover: slot x 402 plus half the cover width, 78, gives 480.
constexpr f32 kPanelCentreX[kShellCoverCount] = {480.0f, 960.0f, 1440.0f};
constexpr f32 kPanelY = 270.0f, kPanelW = 414.0f, kPanelH = 126.0f;
constexpr f32 kDigitRect[4] = {915.0f, 270.0f, 1005.0f, 360.0f};
// The drop of 270 is the distance from the panel tops at 270 to the cover tops at 540.
constexpr f32 kEffectDepth = 210.0f, kEffectDrop = 270.0f;
constexpr i32 kItemNameColour = 0;

// dt counts frames; the step clocks add this result and not dt itself.
f32 Seconds(f32 dt) { return dt * kMiniGameSecondsPerFrame; }

// The overlay is up while battle flag bit 55 is set.
void SetOverlay(bool on) {
  if (on)
    g_BattleGlobals.flags |= eBF_MINI_GAME_OVERLAY;
  else
    g_BattleGlobals.flags &= ~eBF_MINI_GAME_OVERLAY;
}
bool Overlay() { return (g_BattleGlobals.flags & eBF_MINI_GAME_OVERLAY) != 0; }

void SetupEffectViews(f32 dt) {
  if (IMiniGameEffects* effects = g_MiniGameServices.effects) effects->SetupEffectViews(dt);
}
bool EffectAlive(u32 handle) {
  return handle && g_MiniGameServices.effects && g_MiniGameServices.effects->IsEffectAlive(handle);
}
// Clears the handle even when the effect has already ended, so the slot reads as empty and a
// second call does nothing.
void StopEffect(u32* handle) {
  if (EffectAlive(*handle)) g_MiniGameServices.effects->StopEffect(*handle);
  *handle = 0;
}

void CaptionStep(f32 dt) {
  if (g_pCaptionBar) (void)g_pCaptionBar->Step(dt);
}
void CaptionOpen(u32 message) {
  if (!g_pCaptionBar) return;
  g_pCaptionBar->SetMessage(message);
  g_pCaptionBar->Open();
}
void CaptionClose() {
  if (g_pCaptionBar) g_pCaptionBar->Close();
}

const SUiSpriteRecord* Sprite(u32 sheet, u32 n) {
  return g_MiniGameServices.hud ? g_MiniGameServices.hud->StorySprite(sheet, n) : nullptr;
}

void DrawDim() { (void)g_Renderer2D.FillRectXY(0.0f, 0.0f, 1920.0f, 1080.0f, kDim, kDimLayer, true); }

void DrawCover(u32 n, f32 left, f32 top, f32 height = kCoverH, u8 alpha = 255) {
  if (const SUiSpriteRecord* s = Sprite(kCoverSheet, n))
    (void)g_Renderer2D.DrawSprite(*s, left, top, left + kCoverW, top + height, kLayer, alpha, kWhite, true);
}

void DrawCoversClosed(const ShellGameContext& c) {
  for (u32 i = 0; i < kShellCoverCount; ++i) DrawCover(kCoverClosed, c.coverPosition[i][0], c.coverPosition[i][1]);
}

orgl::S_FLOAT_VECTOR4 Point(const f32 p[4]) { return {p[0], p[1], p[2], 1.0f}; }

// (x, z) turned about the vertical axis by `degrees`.
void TurnY(f32 degrees, f32* x, f32* z) {
  // A positive angle turns +z towards +x: 90 degrees takes (0, 1) to (1, 0). Both results are
  // computed before either input is overwritten, as each needs both old values.
  const f32 a = degrees * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
  const f32 nx = *x * c + *z * s, nz = -*x * s + *z * c;
  *x = nx;
  *z = nz;
}

// Eye and target go in before the update so that it works from the new pair. The qualified call
// runs CSceneCamera's own Update without virtual dispatch.
void PlaceView(ShellGameContext& c, const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target) {
  c.camera.SetEye(eye);
  c.camera.SetTarget(target);
  c.camera.CSceneCamera::Update(true, true);
}

// One item panel: frame, name plate, name and rank stars; an empty panel for
// no item.
void DrawItemPanel(i32 item, f32 x, f32 y, u8 alpha, f32 scale) {
  // Parts are laid out at full size from (x, y) and then scaled about the panel centre, so a panel
  // shrinks in place. At scale 0.6 the left edge moves from x to x + 207 - 124.2 = x + 82.8.
  const f32 cx = x + kPanelW / 2.0f, cy = y + kPanelH / 2.0f;
  auto rect = [&](f32 l, f32 t, f32 w, f32 h, f32 out[4]) {
    out[0] = cx + (x + l - cx) * scale;
    out[1] = cy + (y + t - cy) * scale;
    out[2] = cx + (x + l + w - cx) * scale;
    out[3] = cy + (y + t + h - cy) * scale;
  };
  f32 r[4];
  rect(0.0f, 0.0f, kPanelW, kPanelH, r);
  DrawCommonFrame63(r, kLayer, alpha);
  rect(18.0f, 18.0f, 378.0f, 48.0f, r);
  const u8 plate[4] = {64, 24, 12, alpha};
  DrawCommonFrame56(r, kLayer, plate);
  if (item < 0) return;
  const u32 id = static_cast<u32>(item);
  g_TextPrinter.ResetStyle();
  g_TextPrinter.SetColor(kItemNameColour);
  // Tries sizes 30, 29 and so on until the name fits 330 pixels at this scale. The last size tried
  // is 2, which stays set if nothing fits.
  f32 size = 30.0f;
  for (; size > 1.0f; size -= 1.0f) {
    g_TextPrinter.size = size * scale;
    if (GetItemNameWidth(id, 0.0f) <= 330.0f * scale) break;
  }
  rect(42.0f, 27.0f, 330.0f, 30.0f, r);
  DrawItemLabelSquare(id, r[0], r[1], r[2] - r[0], r[3] - r[1], kLayer, kItemNameColour, alpha);
  // Reset before the early return below, so the name's size and colour do not carry over to later
  // text.
  g_TextPrinter.ResetStyle();
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(id);
  const SUiSpriteRecord* star = Sprite(kStarSheet, kStarSprite);
  if (!record || !star) return;
  // Grade 0 gives one star. Three stars start at 207 - 54 = 153, then 189 and 225; being 48 wide
  // on a pitch of 36, neighbours overlap by 12.
  const u32 n = static_cast<u32>(record->grade) + 1;
  const f32 left = 207.0f - static_cast<f32>(n) * 36.0f / 2.0f;
  for (u32 k = 0; k < n; ++k) {
    rect(left + static_cast<f32>(k) * 36.0f, 66.0f, 48.0f, 48.0f, r);
    (void)g_Renderer2D.DrawSprite(*star, r[0], r[1], r[2], r[3], kLayer, alpha, kWhite, true);
  }
}

f32 PanelX(u32 i) { return kPanelCentreX[i] - 207.0f; }

// Shared by both ways out of the pick. It clears the step's state, stops the reveal effect, raises
// the finished flag and answers phase 6.
i32 FinishPick(CShellPickStep& step, ShellGameContext& c) {
  step.t = 0.0f;
  step.decided = 0;
  step.endActionSeen = 0;
  step.effectStarted = 0;
  c.finished = 1;
  step.cursor = 0;
  StopEffect(&step.effect);
  return 6;
}

}  // namespace

f32 ShellSwapDuration(u32 difficulty, u32 level) {
  return kShellSwapTime[std::min<u32>(difficulty, 2)] - static_cast<f32>(level) * kShellLevelStep;
}

SShellCoverBox ShellSwapCoverBox(f32 frac, f32 renderHeight, f32 top) {
  if (frac >= 0.2f && frac <= 0.8f) return {top, kCoverH};
  // g is the distance to the nearer end, so both ends squash alike. At frac 0.1 and render height
  // 1080 the top moves down 12 and the height is 108.
  const f32 g = frac < 0.2f ? frac : 1.0f - frac;
  return {top + renderHeight / 1080.0f * kCoverH * (0.2f - g), (g + 0.8f) * kCoverH};
}

// ---- phase 1: the intro -------------------------------------------------------

void CShellIntroStep::Enter() {
  // cameraReady and promptShown are not reset here: the camera is set up once in the step's
  // lifetime, and promptShown is cleared by the decide press.
  waitForPrompt = 1;
  t = 0.0f;
  closing = firstSweepSound = secondSweepSound = 0;
  beatTimer = 0.0f;
  beatCount = panelsShown = 0;
  coversReady = 0;
}

void CShellIntroStep::PlaceCamera(ShellGameContext& c) {
  c.cameraInUse = 1;
  const f32* a = c.anchor;
  const f32* e = c.eventCameraPosition;
  // This branch serves the first sweep and everything after the second. The event camera's offset
  // from the anchor is turned by 20 degrees at t = 0 and 15 at 0.3, nearing 10 at 0.6; from 1.2 on
  // it is used unturned.
  if (t < kSweepEnd || t >= kSweepSecond) {
    f32 dx = e[0] - a[0], dz = e[2] - a[2];
    if (t < kSweepEnd) TurnY((1.0f - t / kSweepEnd) * 10.0f + 10.0f, &dx, &dz);
    PlaceView(c, {a[0] + dx, e[1] + kEyeRaise, a[2] + dz, 1.0f}, Point(a));
    if (!firstSweepSound) {
      firstSweepSound = 1;
      UiPlaySe(kShellSeSweep);
    }
    return;
  }
  SMiniGameVec3 f = g_MiniGameServices.characters ? g_MiniGameServices.characters->CharacterForward(c.character)
                                    : SMiniGameVec3{0.0f, 0.0f, 1.0f};
  const f32 len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  // A zero vector is left as it is to avoid dividing by zero; the target then falls on the anchor.
  if (len > 0.0f) f = {f.x / len, f.y / len, f.z / len};
  const orgl::S_FLOAT_VECTOR4 target{a[0] + kLookAhead * f.x, a[1] + kLookAhead * f.y, a[2] + kLookAhead * f.z, 1.0f};
  f32 dx = a[0] - target.x, dz = a[2] - target.z;
  // kSweepEnd is also the length of the second sweep, 1.2 - 0.6. The eye turns about the target
  // here, from -20 degrees at 0.6 through -15 at 0.9 towards -10 at 1.2.
  TurnY(-10.0f - (1.0f - (t - kSweepEnd) / kSweepEnd) * 10.0f, &dx, &dz);
  PlaceView(c, {target.x + dx, a[1], target.z + dz, 1.0f}, target);
  if (!secondSweepSound) {
    secondSweepSound = 1;
    UiPlaySe(kShellSeSweep);
  }
}

i32 CShellIntroStep::Update(f32 dt) {
  ShellGameContext& c = Ctx();
  const f32 s = Seconds(dt);
  if (!cameraReady) {
    const CCharacter* first =
        g_MiniGameServices.characters ? g_MiniGameServices.characters->FirstIdleCharacter() : nullptr;
    if (IMiniGameCameras* cameras = g_MiniGameServices.cameras)
      cameras->InitFieldCamera(&c.camera, first, kShellFieldOfView);
    c.camera.SetFieldOfView(kShellFieldOfView);
    c.camera.CSceneCamera::Update(true, true);
    cameraReady = 1;
  }
  if (!closing) PlaceCamera(c);
  // Setting t back to exactly 1.2 drops the overshoot, so the first panel gets its full time. The
  // overlay flag is the guard that keeps this from repeating.
  if (t >= kSweepSecond && !Overlay()) {
    SetOverlay(true);
    t = kSweepSecond;
    panelsShown = 0;
  }
  if (!closing && t >= kBeatFrom) {
    // The timer counts down, and an expired beat is reloaded in the same update until four have
    // passed. Only the second one sounds.
    if (beatTimer > 0.0f && beatCount < kBeatCount) {
      beatTimer -= s;
      if (beatTimer <= 0.0f && ++beatCount == 2) UiPlaySe(kShellSeBeat);
    }
    if (beatTimer <= 0.0f && beatCount < kBeatCount) beatTimer = kBeatSeconds;
  }
  CaptionStep(dt);
  if (t >= 0.0f) t += s;
  if (!closing) {
    if (!promptShown || t <= kPromptAt) {
      if (t > kRevealEnd) {
        // Each pass from 1.2 to 1.6 brings in one panel. Rewinding t while panelsShown goes 0, 1,
        // 2 gives three passes, and clearing beatCount lets the next pass sound again. After the
        // third the prompt opens.
        if (panelsShown >= 2) {
          if (!promptShown) {
            t = kPromptAt;
            CaptionOpen(kShellPromptCaption);
            waitForPrompt = 0;
            promptShown = 1;
          }
        } else {
          t = kSweepSecond;
          beatCount = 0;
          ++panelsShown;
        }
      }
    } else if (!MiniGamePressed(MiniGamePad(), MiniGameDecideBit())) {
      // Holds the clock past 2.6 so that the next update comes back to this button check; without
      // a press the wait has no end.
      t = kHoldAt;
    } else {
      UiPlaySe(kShellSeDecide);
      // The closing part counts beatTimer upwards from 0, so the timer has to be cleared along
      // with the count.
      beatTimer = 0.0f;
      beatCount = 0;
      closing = 1;
      promptShown = 0;
      t = 0.0f;
      CaptionClose();
    }
    return kMiniGameStay;
  }
  SetupEffectViews(dt);
  if (t > kCloseBeatFrom) {
    beatTimer += s;
    // A loop, because one long frame may span several beats: 0.12 s gives two and leaves 0.02 in
    // the timer.
    while (beatTimer > kBeatSeconds && beatCount < kBeatCount) {
      beatTimer -= kBeatSeconds;
      if (++beatCount == 2) UiPlaySe(kShellSeBeat);
    }
  }
  if (t <= kCloseEnd) return kMiniGameStay;
  // With closing cleared and coversReady set, a draw made before the next phase takes over shows
  // the closed covers and not the opening. Stopping the effects here catches any that drawing has
  // not yet stopped.
  t = 0.0f;
  beatTimer = 0.0f;
  beatCount = panelsShown = 0;
  closing = 0;
  coversReady = 1;
  for (u32& e : panelEffect) StopEffect(&e);
  return 2;
}

void CShellIntroStep::UpdatePanelEffects(ShellGameContext& c) {
  const f32 emission = t >= 0.15f && t <= 1.15f ? 1.0f : 0.0f;
  const f32 u = t - 0.7f;
  IMiniGameEffects* effects = g_MiniGameServices.effects;
  bool emitting = false;
  for (u32 i = 0; i < kShellCoverCount; ++i) {
    // The falls are staggered: panel 0 from 0.75 to 0.95, panel 1 from 0.85 to 1.05, panel 2 from
    // 0.95 to 1.15, which is also where emission ends.
    const f32 fallStart = 0.75f + 0.1f * static_cast<f32>(i), fallEnd = fallStart + 0.2f;
    if (t >= fallEnd) {
      StopEffect(&panelEffect[i]);
      continue;
    }
    if (!EffectAlive(panelEffect[i])) {
      panelEffect[i] = 0;
      if (emission > 0.0f && effects)
        panelEffect[i] = effects->PlayScreenEffect(i == c.prizeCover ? kShellEffectPrizePanel : kShellEffectPanel);
      if (!panelEffect[i]) continue;
    }
    // During the fall the offset grows evenly to 270. Before it, from 0.7 on, a later panel has an
    // offset that shrinks to 0: panel 2 has 80 at 0.7 and 40 at 0.8. Panel 0 has no such stretch.
    f32 drop = 0.0f;
    if (t >= fallStart)
      drop = (t - fallStart) / 0.2f * kEffectDrop;
    else if (u >= 0.0f && u < 0.1f * static_cast<f32>(i))
      drop = (0.1f * static_cast<f32>(i) - u) / 0.05f * 20.0f;
    if (effects) {
      effects->PlaceScreenEffect(panelEffect[i], PanelX(i) + 208.0f, kPanelY + 42.0f + drop, kEffectDepth, 1.0f);
      effects->SetEffectEmission(panelEffect[i], emission);
    }
    emitting = emitting || emission > 0.0f;
  }
  if (emitting && effects) effects->QueueScreenEffectsDraw(kLayer);
}

void CShellIntroStep::Draw2D() {
  ShellGameContext& c = Ctx();
  g_TextPrinter.ResetStyle();
  g_TextPrinter.size = kMiniGameTextSize;
  g_TextPrinter.SetColor(0);
  if ((t < kSweepSecond && !closing) || !Overlay()) {
    if (coversReady) {
      DrawDim();
      DrawCoversClosed(c);
    }
    return;
  }
  DrawDim();
  for (u32 i = 0; i < kShellCoverCount; ++i) {
    const f32 x = c.coverPosition[i][0], y = c.coverPosition[i][1];
    if (!closing) {
      if (const SUiSpriteRecord* s = Sprite(kCoverSheet, kCoverOpen))
        (void)g_Renderer2D.DrawSpriteNatural(*s, x, y, kLayer, 255, kWhite);
      if ((waitForPrompt || promptShown) && static_cast<i32>(i) <= panelsShown) {
        f32 offset = 0.0f;
        u8 alpha = 255;
        const f32 d = t - kSweepSecond;
        // Only the newest panel slides in from the left. At d = 0.05, f is 0.25, the offset -360
        // and alpha 63.
        if (static_cast<i32>(i) == panelsShown && d < 0.2f) {
          const f32 f = std::clamp(d / 0.2f, 0.0f, 1.0f);
          offset = -480.0f * (1.0f - f);
          alpha = static_cast<u8>(f * 255.0f);
        }
        DrawItemPanel(c.itemId[i], PanelX(i) + offset, kPanelY, alpha, 1.0f);
      }
      continue;
    }
    u32 frame = kCoverOpen;
    // Beats 0 to 3 select sprites 47 to 50 and the fourth selects the closed one, so a cover is
    // shut about 0.2 s after the beats start.
    if (t >= kCloseBeatFrom) frame = beatCount > 3 ? kCoverClosed : kCoverOpen + static_cast<u32>(beatCount);
    DrawCover(frame, x, y);
    if (t < 0.55f) {
      f32 scale = 1.0f;
      u8 alpha = 255;
      // The panel swells until the clamp stops it at 1.1, then shrinks and fades over 0.4 s. At t
      // = 0.35, f is 0.5, so the scale is held at 0.6 and alpha is 127.
      if (t < 0.15f) {
        scale = std::clamp(1.0f + t / 0.15f * 0.25f, 0.6f, 1.1f);
      } else {
        const f32 f = 1.0f - (t - 0.15f) / 0.4f;
        scale = std::clamp(f * 1.1f, 0.6f, 1.1f);
        alpha = static_cast<u8>(std::clamp(f, 0.0f, 1.0f) * 255.0f);
      }
      DrawItemPanel(c.itemId[i], PanelX(i), kPanelY, alpha, scale);
    }
  }
  if (closing && t >= 0.15f) UpdatePanelEffects(c);
}

// ---- phase 2: the countdown ------------------------------------------------------

void CShellCountdownStep::Enter() {
  t = 0.0f;
  count = 3;
  UiPlaySe(kShellSeCount);
}

i32 CShellCountdownStep::Update(f32 dt) {
  SetupEffectViews(dt);
  t += Seconds(dt);
  // Count 0 lasts as long as a digit but is blank and silent; reaching -1 ends the phase after
  // about 3.2 s.
  if (t > kCountSeconds) {
    t = 0.0f;
    if (--count > 0) UiPlaySe(kShellSeCount);
  }
  return count < 0 ? 3 : kMiniGameStay;
}

void CShellCountdownStep::Draw2D() {
  DrawDim();
  if (count > 0 && count <= 9) {
    if (const SUiSpriteRecord* s = Sprite(kDigitSheet, kDigitStrip)) {
      const SUiSpriteRect& row = GetSpriteRect(*s);
      // The strip is read as ten equal cells with the digit as index, so 3 starts at row.x + 3 *
      // row.w / 10.
      const f32 cell = static_cast<f32>(row.w) / 10.0f;
      const f32 u = static_cast<f32>(row.x) + static_cast<f32>(count) * cell;
      (void)g_Renderer2D.DrawSpriteUV(*s, kDigitRect[0], kDigitRect[1], kDigitRect[2], kDigitRect[3], u, row.y,
                                      u + cell, static_cast<f32>(row.y + row.h), kLayer, 255, kWhite, true);
    }
  }
  DrawCoversClosed(Ctx());
}

// ---- phase 3: the shuffle -----------------------------------------------------------

void CShellShuffleStep::Enter() {
  total = swapT = 0.0f;
  swapping = 0;
}

i32 CShellShuffleStep::Update(f32 dt) {
  ShellGameContext& c = Ctx();
  const f32 s = Seconds(dt);
  if (!swapping) {
    // Each swap starts from where the covers stand now. Targets are filled through slotOrder: with
    // {2, 0, 1}, cover 2 heads for slot 0 at x 402.
    for (u32 i = 0; i < kShellCoverCount; ++i) {
      from[i][0] = c.coverPosition[i][0];
      from[i][1] = c.coverPosition[i][1];
    }
    ShuffleInts(c.slotOrder, kShellCoverCount);
    for (u32 i = 0; i < kShellCoverCount; ++i) {
      const i32 cover = c.slotOrder[i];
      assert(cover >= 0 && cover < static_cast<i32>(kShellCoverCount));
      to[cover][0] = kShellSlot[i][0];
      to[cover][1] = kShellSlot[i][1];
    }
    swapping = 1;
  }
  if (swapping && swapT >= 0.0f) {
    swapT += s;
    const f32 d = ShellSwapDuration(c.difficulty, c.level);
    // A swap of no length lands at once.
    f32 k = d > 0.0f ? (d - swapT) / d : -1.0f;
    if (k < 0.0f) {
      k = 0.0f;
      UiPlaySe(kShellSeLand);
    }
    const f32 u = 1.0f - k;
    for (u32 i = 0; i < kShellCoverCount; ++i) {
      c.coverPosition[i][0] = k * from[i][0] + u * to[i][0];
      // The added term is 0 at both ends and -100 at u = 0.5, so a cover peaks 100 pixels up at
      // mid-swap.
      c.coverPosition[i][1] = from[i][1] + kArcHeight * u * u - kArcHeight * u;
    }
    if (d <= 0.0f || swapT > d) {
      swapT = 0.0f;
      swapping = 0;
      // Landing copies the exact slot positions, so no rounding is carried into the next swap.
      for (u32 i = 0; i < kShellCoverCount; ++i) {
        c.coverPosition[i][0] = to[i][0];
        c.coverPosition[i][1] = to[i][1];
      }
    }
  }
  total += s;
  // Tested only between swaps, so the phase ends with the covers at rest and may overrun 4.5 s by
  // part of a swap.
  if (!swapping && total > kShellShuffleSeconds) {
    total = 0.0f;
    return 4;
  }
  return kMiniGameStay;
}

void CShellShuffleStep::Draw2D() {
  const ShellGameContext& c = Ctx();
  DrawDim();
  const f32 d = ShellSwapDuration(c.difficulty, c.level);
  const f32 h = static_cast<f32>(UiRenderHeight());
  for (u32 i = 0; i < kShellCoverCount; ++i) {
    const i32 cover = c.slotOrder[i];
    const f32 x = c.coverPosition[cover][0], y = c.coverPosition[cover][1];
    if (swapT > 0.0f && d > 0.0f) {
      const SShellCoverBox box = ShellSwapCoverBox(swapT / d, h, y);
      DrawCover(kCoverClosed, x, box.top, box.height);
    } else if (!swapping && swapT == 0.0f && total < kShellShuffleSeconds) {
      // Between swaps swapT is 0; these numbers equal ShellSwapCoverBox at frac 0 and render
      // height 1080, 24 down and 96 tall.
      DrawCover(kCoverClosed, x, y + 24.0f, 96.0f);
    } else if (const SUiSpriteRecord* s = Sprite(kCoverSheet, kCoverClosed)) {
      (void)g_Renderer2D.DrawSpriteNatural(*s, x, y, kLayer, 255, kWhite);
    }
  }
}

// ---- phase 4: the pause -------------------------------------------------------------

void CShellPauseStep::Draw2D() {
  DrawDim();
  DrawCoversClosed(Ctx());
}

// ---- phase 5: the pick ----------------------------------------------------------------

void CShellPickStep::Enter() { CaptionOpen(kShellPickCaption); }

// Deciding has already closed the caption; this also covers leaving the phase without a decision.
void CShellPickStep::Leave() { CaptionClose(); }

i32 CShellPickStep::Finish(ShellGameContext& c) { return FinishPick(*this, c); }

i32 CShellPickStep::Update(f32 dt) {
  ShellGameContext& c = Ctx();
  CaptionStep(dt);
  if (!decided) {
    const SMiniGamePad pad = MiniGamePad();
    if (MiniGamePressed(pad, MiniGameDecideBit())) {
      UiPlaySe(kShellSeDecide);
      assert(cursor >= 0 && cursor < static_cast<i32>(kShellCoverCount));
      // The cursor names a slot, not a cover: with slotOrder {2, 0, 1}, cursor 2 chooses cover 1.
      c.chosenCover = static_cast<u32>(c.slotOrder[cursor]);
      decided = 1;
      c.cameraInUse = 1;
      SetOverlay(false);
      CaptionClose();
    } else if (MiniGamePressed(pad, kShellPadRight)) {
      UiPlaySe(kShellSeCursor);
      cursor = cursor >= 2 ? 0 : cursor + 1;
    } else if (MiniGamePressed(pad, kShellPadLeft)) {
      UiPlaySe(kShellSeCursor);
      cursor = cursor <= 0 ? 2 : cursor - 1;
    }
    return kMiniGameStay;
  }
  // The reveal clock runs only while cameraInUse is set; if it is cleared from outside, only the
  // motion check below can end the step.
  if (c.cameraInUse) {
    t += Seconds(dt);
    if (t > kRevealEffectAt && !effectStarted) {
      effectStarted = 1;
      if (!EffectAlive(effect) && g_MiniGameServices.effects) {
        const f32* e = c.eventCameraPosition;
        effect = g_MiniGameServices.effects->PlayEffect(kShellEffectReveal, {e[0], e[1], e[2]});
      }
      UiPlaySe(kShellSeReveal);
    }
    if (t > kPickEnd) return Finish(c);
    const f32* e = c.eventCameraPosition;
    f32 dx = c.anchor[0] - e[0], dz = c.anchor[2] - e[2];
    const f32 len = std::sqrt(dx * dx + dz * dz);
    // With the event camera standing on the anchor there is no direction to normalise, so the view
    // falls back to +z.
    if (len < kNearAnchor) {
      dx = 0.0f;
      dz = 1.0f;
    } else {
      dx /= len;
      dz /= len;
    }
    const orgl::S_FLOAT_VECTOR4 eye{e[0], e[1] + kPickEyeRaise, e[2], 1.0f};
    PlaceView(c, eye, {eye.x + kPickLook * dx, eye.y + kPickLookRaise, eye.z + kPickLook * dz, 1.0f});
  }
  const i32 action = g_MiniGameServices.characters ? g_MiniGameServices.characters->PlayingMotion(c.character) : -1;
  // The end action counts only once the watched one has been seen, so one already playing at the
  // decision does not end the step.
  if (action == kShellActionWatched)
    endActionSeen = 1;
  else if (endActionSeen && action == kShellActionEnd)
    return Finish(c);
  return kMiniGameStay;
}

void CShellPickStep::Draw2D() {
  const ShellGameContext& c = Ctx();
  DrawDim();
  if (g_pCaptionBar) g_pCaptionBar->Render(kLayer);
  // Finishing clears decided, so finished is tested too; otherwise the covers would reappear in a
  // draw made after that update.
  if (decided || c.finished || c.coverCount == 0) return;
  DrawCoversClosed(c);
  const SUiSpriteRecord* s = Sprite(kCoverSheet, kCursorSprite);
  if (!s || cursor < 0 || cursor >= static_cast<i32>(kShellCoverCount)) return;
  const SUiSpriteRect& row = GetSpriteRect(*s);
  const f32 w = static_cast<f32>(row.w);
  (void)g_Renderer2D.DrawSpriteNatural(*s, kShellSlot[cursor][0] + 78.0f - w / 2.0f, kShellSlot[cursor][1] + 130.0f,
                                       kLayer, 255, kWhite);
}

// ---- the game and its holder -------------------------------------------------------------

bool CShellGame::Init() {
  // The position in this list is the phase number that Update returns. An end step fills the
  // unused place 0 so that the intro lands on 1.
  if (!MakeSteps<CShellEndStep, CShellIntroStep, CShellCountdownStep, CShellShuffleStep, CShellPauseStep,
                 CShellPickStep, CShellEndStep>())
    return false;
  SetStartPhase(1);
  return true;
}

ShellGameHolder* ShellGameHolder::Create(orgl::IMemoryAllocator* heap) {
  if (!heap) return nullptr;
  void* memory = heap->AllocAligned(sizeof(ShellGameHolder), std::max<u64>(alignof(ShellGameHolder), 16),
                                    &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  // Built by placement new in heap memory, so the failure path has to run the destructor and free
  // the block itself.
  auto* holder = new (memory) ShellGameHolder(heap);
  if (!holder->game.Init() || !holder->game.SetContext(&holder->context)) {
    holder->~ShellGameHolder();
    heap->Free(memory);
    return nullptr;
  }
  return holder;
}

ShellGameHolder* CreateShellGame(orgl::IMemoryAllocator* heap) { return ShellGameHolder::Create(heap); }

void DestroyShellGame(orgl::IMemoryAllocator* heap, ShellGameHolder* holder) { DestroyMiniGameHolder(heap, holder); }

void SetShellGameItems(ShellGameHolder* holder, u32 n, const i32* ids) {
  if (!holder || !ids) return;
  // Ids past the third are ignored, and entries beyond n keep what they held.
  for (u32 i = 0; i < n && i < kShellCoverCount; ++i) holder->context.itemId[i] = ShellItemId(ids[i]);
}
