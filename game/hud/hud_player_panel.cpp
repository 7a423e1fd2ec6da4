/*
 * Runs and draws one player's battle HUD: portrait, life, stock and special gauges, KO and combo
 * counters, status icons, item pouch, notices and the partner's panel. Update takes a readout,
 * steps the timers and counters and keeps the readout in `shown`; Draw then paints largely from
 * that copy, so what it shows is as fresh as the last Update. Effects in time are mostly
 * countdowns that an event sets, Update lowers and a draw method turns into elapsed time. Drawing
 * also feeds back: DrawStockGauge sets the glint count that Update times the sweep by, and
 * DrawPartnerFlash re-arms the blink. Render modes and clip rectangles are queued per layer, so
 * the helpers that change one put it back before returning.
 */
#include "game/hud/hud_player_panel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/battle/state/battle_flags.h"
#include "game/battle/state/troop_record.h"
#include "game/data/text_format.h"
#include "game/hud/hud_common.h"
#include "game/hud/hud_services.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/draw2d/sprite_rects.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/ui_services.h"

namespace {
constexpr f32 kPartnerFlashTime = 3.0f;
constexpr f32 kPartnerBlinkStep = 0.13f;
// BadgeAlpha spends this as 0.3 s in, 0.5 s full and 0.3 s out; a change here has to be matched by
// the times written there.
constexpr f32 kBadgeTime = 1.1f;
// DrawComboPulse multiplies the remaining time by 4 to get a share of 1, so this has to stay at
// 0.25.
constexpr f32 kComboBurstTime = 0.25f;
constexpr f32 kComboPopTime = 0.0833f;
// GetLowLifeBandAlpha has its phases written for a countdown from exactly 1.2.
constexpr f32 kLowLifeBandTime = 1.2f;
// Draw turns the rest of this into an alpha with a factor of 4, which reaches 1 at 0.25 s.
constexpr f32 kAwakenFadeTime = 0.25f;
// DrawStockGauge divides the sweep into slots of the same 0.13 s, written there as a number; the
// two have to agree or glints are cut off or skipped.
constexpr f32 kGlintStep = 0.13f;
constexpr f32 kGlintPause = 0.2f;
// The stock that fills one segment of the gauge; below it there is no full segment to glint.
constexpr i32 kGlintStock = 1000;
// A notice ends once less than this is left.
constexpr f32 kNoticeEnd = 1.1920929e-5f;
}  // namespace

// One rectangle places both the block and the pouch. The copy lengths come from the members, so
// neither may grow past the four floats that `rect` holds.
void CHudPlayerPanel::SetPlacement(const f32 rect[4]) {
  std::memcpy(blockRect, rect, sizeof(blockRect));
  std::memcpy(pouchOrigin, rect, sizeof(pouchOrigin));
}
void CHudPlayerPanel::SetRectB(const f32 rect[4]) { std::memcpy(rectB, rect, sizeof(rectB)); }
void CHudPlayerPanel::SetRectC(const f32 rect[4]) { std::memcpy(rectC, rect, sizeof(rectC)); }

// The KO digits are rebuilt at once, so the new player's count appears without a pop or a
// milestone. If no readout is available, the count already on show stays.
void CHudPlayerPanel::SetPlayer(u32 index) {
  player = index;
  pouchPlayer = index;
  RefreshKoDigits();
}

// The clock drives the icon animation of the stage point plate. The pulse is a global whose value
// Draw hands to the special gauge, so its restart reaches whatever else reads it.
void CHudPlayerPanel::ResetForBattle() {
  clock = 0.0f;
  g_BlinkPulse.Start();
}

// Digits are stored ones first: 1234 with a count of 4 gives {4, 3, 2, 1}. A shorter number leaves
// zeros at the high end, which the draw methods skip, and digits beyond `count` are dropped.
void CHudPlayerPanel::SplitDigits(u32 v, u32* digits, u32 count) {
  for (u32 i = 0; i < count; ++i, v /= 10) digits[i] = v % 10;
}

// Lamp k is lit once k + 1 whole steps are filled, so two and a half steps give n = 2 and the mask
// 0b11. The comparison is signed on purpose: a negative value would turn into a huge unsigned
// number and light every lamp.
u32 CHudPlayerPanel::LitLamps(i32 specialValue) {
  const i32 n = specialValue / kLampSpecialStep;
  u32 mask = 0;
  for (u32 k = 0; k < kLampCount; ++k)
    if (n > static_cast<i32>(k)) mask |= 1u << k;
  return mask;
}

// Sets the counter straight to the tally, passing by the pop and milestone logic of StepKoCounter.
void CHudPlayerPanel::RefreshKoDigits() {
  SHudPlayerReadout r;
  r.koTally = 0;
  // Without a readout the tally becomes the count on show, so the digits are merely rebuilt from
  // it.
  if (!hud::PlayerReadout(player, &r)) r.koTally = koShown;
  koShown = std::min(r.koTally, kKoCap);
  SplitDigits(koShown, koDigits, 6);
}

// Starts a display by setting its countdown; Update runs it down. Codes 0 and 1 share one timer,
// so a second notice restarts the time of the first, and Update clears both flags together. Code 2
// and unknown codes do nothing.
void CHudPlayerPanel::ShowEvent(u32 code) {
  switch (code) {
    case 0:
      noticeTimer = kNoticeTime;
      UiPlaySe(kSeNotice);
      levelNotice = 1;
      break;
    case 1:
      noticeTimer = kNoticeTime;
      UiPlaySe(kSeNotice);
      gradeNotice = 1;
      break;
    // StepComboCounter takes no new count while this runs, so the number stands still during the
    // burst.
    case 3: comboBurst = kComboBurstTime; break;
    case 4: milestoneTimer = kMilestoneTime; break;
    case 5: partnerLevelBadge = kBadgeTime; break;
    case 6: partnerGradeBadge = kBadgeTime; break;
    default: break;
  }
}

// The flash countdown decides how long DrawPartnerFlash shows anything. The blink countdown paces
// its sweep frames and is set again there each time it runs out.
void CHudPlayerPanel::StartPartnerFlash() {
  partnerFlash = kPartnerFlashTime;
  partnerBlink = kPartnerBlinkStep;
  UiPlaySe(kSePartnerFlash);
}

// Besides ending the flash, this brings the KO digits up to the current tally without a pop.
void CHudPlayerPanel::ResetPartnerFlash() {
  partnerFlash = 0.0f;
  partnerBlink = 0.0f;
  RefreshKoDigits();
}

void CHudPlayerPanel::OnItemPickup() { UiPlaySe(kSeItemPickup); }

namespace {
// Both parts have to agree for two handles to name one effect; StepLampEffects uses this to find
// lamps that share one.
bool SameEffect(const SHudEffect& a, const SHudEffect& b) { return a.id == b.id && a.serial == b.serial; }
}  // namespace

// A handle with the default serial is empty and is not passed to Release. Every handle is reset
// afterwards, so a second call finds nothing left to release.
void CHudPlayerPanel::ReleaseLampHandles() {
  IHudEffects* fx = g_HudServices.effects;
  for (SHudEffect& e : lampEffects) {
    if (fx && e.serial != SHudEffect{}.serial) fx->Release(e);
    e = SHudEffect{};
  }
}

void CHudPlayerPanel::ReleaseEffects() {
  ReleaseLampHandles();
  StopCaptureEffect();
}

// With either record set, the handles are released and that record is cleared, so the next
// StepLampEffects treats every lit lamp as newly lit. When both were set, the second release meets
// handles that are already empty.
void CHudPlayerPanel::ReleaseLampEffects() {
  if (lampMask != 0) {
    lampMask = 0;
    ReleaseLampHandles();
  }
  if (chargeShown != 0) {
    chargeShown = 0;
    ReleaseLampHandles();
  }
}

// Returns whether the effect is alive right after the start; false tells the caller that the start
// was refused or that there is no effects service. The position is worked out from the block's
// place at this moment.
bool CHudPlayerPanel::StartLampEffect(u32 k) {
  assert(k < kLampCount);
  IHudEffects* fx = g_HudServices.effects;
  if (!fx) return false;
  // The centre of lamp k's rectangle (24 + 24k, 132, 60 + 24k, 180).
  const f32 screen[3] = {blockRect[0] + 42.0f + 24.0f * static_cast<f32>(k), blockRect[1] + 156.0f,
                         kLampEffectDepth};
  fx->PlayOnScreen(kLampEffect, kLampEffectLayer, screen, kLampEffectScale, &lampEffects[k]);
  return fx->IsAlive(lampEffects[k]);
}

// Works in two stages. The first compares each lamp's effect with whether the lamp is lit and
// starts or stops it; the second acts on the difference between the new mask and `lampMask`, the
// last one fully carried out. While the HUD is hidden, the player awakened or the lamps
// suppressed, the wanted mask is 0 and every live effect has its emitters stopped.
void CHudPlayerPanel::StepLampEffects(const SHudPlayerReadout& r, u32 lit) {
  IHudEffects* fx = g_HudServices.effects;
  if (!fx) return;
  u32 now = 0;
  if (!r.hudHidden && !r.awakened && !r.lampsSuppressed) {
    now = lit;
    // Each lamp stands alone: a refused start does not hold the later ones.
    for (u32 k = 0; k < kLampCount; ++k) {
      const bool live = fx->IsAlive(lampEffects[k]);
      bool shared = false;
      // An effect already held by an earlier lamp does not count as this lamp's own, so it gets a
      // fresh one. Testing `live` in the loop condition keeps empty handles, which all look alike,
      // from being taken for shared.
      for (u32 j = 0; j < k && live; ++j) shared = shared || SameEffect(lampEffects[j], lampEffects[k]);
      if (lit & (1u << k)) {
        if (!live || shared) (void)StartLampEffect(k);
      } else if (live) {
        fx->StopEmitters(lampEffects[k]);
      }
    }
  } else {
    for (const SHudEffect& e : lampEffects)
      if (fx->IsAlive(e)) fx->StopEmitters(e);
  }
  if (now == lampMask) return;
  // When the mask changes while the last lamp's effect is alive, the whole row's emitters are
  // stopped before the changed lamps are handled.
  if (fx->IsAlive(lampEffects[kLampCount - 1]))
    for (const SHudEffect& e : lampEffects) fx->StopEmitters(e);
  bool started = true;
  // The last lamp is left out here and is served by the first stage alone. With an old mask of
  // 0b001 and a new one of 0b011, just lamp 1 is looked at: if it is not alive yet it gets another
  // start, and a refusal leaves the mask at 0b001 for the next update.
  for (u32 k = 0; k + 1 < kLampCount && k < r.lampLimit; ++k) {
    const u32 bit = 1u << k;
    if ((now & bit) && !(lampMask & bit)) {
      if (!fx->IsAlive(lampEffects[k]) && !StartLampEffect(k)) started = false;
    } else if (!(now & bit) && (lampMask & bit)) {
      fx->StopEmitters(lampEffects[k]);
    }
  }
  // A refused start keeps the old record, so the switch is tried again.
  if (started) lampMask = now;
}

// Update calls this while no item use is running. It handles the use button first, then the list
// of slots, whose first back or forward press opens the list and whose later presses move the
// selection.
void CHudPlayerPanel::StepPouchInput(f32 step) {
  IHudPouch* pouch = g_HudServices.pouch;
  if (!pouch) return;
  const u32 slots = pouch->GetSlotCount();
  // Under these flags the whole pouch stands still, its list and slide timers included. A refusal
  // further down is milder: the timers go on and just the buttons are ignored.
  if (slots == 0 || HudFlag(eBF_LEADER_DOWN | eBF_PAUSED | eBF_UNKNOWN_BIT34)) return;
  if (pouchSlide > 0.0f) pouchSlide -= step;
  bool allowed = !HudFlag(eBF_TALKING | eBF_DECIDED | eBF_UNKNOWN_BIT14) && !pouch->IsInputRefused();
  if (allowed && g_BattleGlobals.gameMode == 3 && g_HudServices.battle && g_HudServices.battle->IsFieldEventBusy())
    allowed = false;
  // Online, the local player steers with pad 0 and the other with pad 2.
  u32 pad = pouchPlayer;
  if (HudFlag(eBF_ONLINE)) pad = pouchPlayer == g_BattleGlobals.localPlayer ? 0 : 2;
  // An empty pad stands in for refused input, so the rest of the method needs no separate path and
  // an open list still times out.
  const S_UI_PAD input = allowed ? UiGetPad(pad) : S_UI_PAD{};

  if (input.pressed & kPadPouchUse) {
    const u32 slot = pouch->GetCurrentSlot();
    // Slot numbers of 4 and above hold no item, and item ids count as real below kHudNoItem.
    const u32 item = slot < 4 ? pouch->GetSlotItem(slot) : kHudNoItem;
    if (item < kHudNoItem && pouch->IsUsableNow(item)) {
      // Kept before the item is used, because DrawPouchUse shows it for the whole cooldown
      // whatever the slot holds by then.
      pouchUsedItem = item;
      pouch->UseItem(pouchPlayer, item);
      // Update skips this method until the cooldown has run out, so the button cannot use a second
      // item in the meantime.
      pouchCooldown = kPouchCooldown;
      UiPlaySe(kSePouchUse);
    } else {
      UiPlaySe(kSeRefuse);
    }
  }
  // One slot leaves nothing to choose between, so the list does not open; using the item above
  // still works.
  if (slots < 2) return;

  const bool back = (input.repeat & kPadPouchBack) != 0, forward = (input.repeat & kPadPouchForward) != 0;
  if (pouchListTime > 0.0f) {
    pouchListTime -= step;
    if (!back && !forward) return;
    pouchStepBack = back ? 1 : 0;
    // Each press gives the list its full time again, so it closes that long after the last one.
    pouchListTime = kPouchListTime;
    pouchSlide = kPouchSlideTime;
    // Marks that the list is past its opening. Without it the renewed timer would look like a list
    // just opened, and PouchOpenFactor and PouchListAlpha would play the opening again.
    pouchListOpen = 0;
    const u32 from = pouch->GetCurrentSlot();
    u32 slot = from;
    // Steps over empty slots, four tries at most, which leads back to the start. Adding 3 modulo 4
    // goes one back without passing below zero: 0 becomes 3. With items in slots 0 and 2, forward
    // from 0 passes 1 and stops at 2.
    for (u32 tries = 0; tries < 4; ++tries) {
      slot = back ? (slot + 3) % 4 : (slot + 1) % 4;
      if (pouch->GetSlotItem(slot) < kHudNoItem) break;
    }
    // If the current slot is the sole one with an item, the search ends where it began and neither
    // a change nor a sound follows.
    if (pouch->GetSlotItem(slot) < kHudNoItem && slot != from) {
      pouch->SetCurrentSlot(slot);
      UiPlaySe(kSePouchStep);
    }
  } else if (back || forward) {
    pouchListTime = kPouchListTime;
    pouchListOpen = 1;
    pouchSlide = 0.0f;
    UiPlaySe(kSeOpen);
  }
}

// Finds the map cell the player's force stands in and asks the map for its stage point. A missing
// map service, readout or position gives kHudNoPoint, the same answer as no point.
u32 CHudPlayerPanel::GetStagePointUnderPlayer() const {
  IHudMapData* data = g_HudServices.mapData;
  SHudPlayerReadout r;
  if (!data || !hud::PlayerReadout(player, &r)) return kHudNoPoint;
  f32 x = 0.0f, z = 0.0f;
  if (!data->GetForcePosition(r.force, &x, &z)) return kHudNoPoint;
  // Floor matters for negative positions: -0.5 of a cell becomes -1 and is refused below, while a
  // plain cast would cut it to cell 0. The negated range test also refuses NaN, so the casts to
  // u32 see numbers in range.
  const f32 cx = std::floor(x * kStageCellScale), cz = std::floor(z * kStageCellScale);
  // The grid answers "none" for cells outside it and for empty ones.
  if (!(cx >= 0.0f && cz >= 0.0f && cx < 4096.0f && cz < 4096.0f)) return kHudNoPoint;
  return data->GetCellPoint(static_cast<u32>(cx), static_cast<u32>(cz));
}

// Plays the effect when the player stands on the captured point, and returns whether it did. The
// test against kHudNoPoint is needed because a player on no point yields that value too, and the
// two would match.
bool CHudPlayerPanel::PlayCaptureEffect(u32 point) {
  IHudEffects* fx = g_HudServices.effects;
  if (!fx || point == kHudNoPoint || point != GetStagePointUnderPlayer()) return false;
  // A capture still running is dropped rather than leaked.
  StopCaptureEffect();
  fx->PlayAtOrigin(kCaptureEffect, &captureEffect);
  UiPlaySe(kSeCapture);
  return true;
}

// Can be called at any time: an empty handle is not released, and the handle is emptied
// afterwards.
void CHudPlayerPanel::StopCaptureEffect() {
  IHudEffects* fx = g_HudServices.effects;
  if (fx && captureEffect.serial != SHudEffect{}.serial) fx->Release(captureEffect);
  captureEffect = SHudEffect{};
}

// Advances everything by `step` seconds. The readout is taken once at the top and stored in
// `shown` near the end, so gauges drawn later agree with the counters stepped here.
void CHudPlayerPanel::Update(f32 step) {
  // Without a readout nothing the battle drives changes: the counters are
  // compared with what they already show.
  SHudPlayerReadout r;
  if (!hud::PlayerReadout(player, &r)) {
    // The failed call may have written part of the record, so it starts over from defaults. Giving
    // back the KO and combo counts on show keeps the two counters from running to 0.
    r = SHudPlayerReadout{};
    r.koTally = koShown;
    r.comboCount = comboShown;
  }
  // Once the battle is decided the effects are released and all timers stop. `shown` is not
  // renewed either, so Draw goes on with the last readout before the decision.
  if (r.decided) {
    ReleaseEffects();
    lampMask = 0;
    litLamps = 0;
    return;
  }
  clock += step;

  if (r.hudHidden) {
    // A sweep of glints takes one slot per full segment plus one for the closing glint. With two
    // full segments it lasts 3 × 0.13 = 0.39 s, then rests 0.2 s and begins again. Hiding the HUD,
    // a stock below one segment or a running pause puts the sweep back to its start.
    glintTime = 0.0f;
  } else if (r.stockValue >= kGlintStock && glintTime >= 0.0f && glintPause <= 0.0f) {
    glintTime += step;
    if (glintTime >= static_cast<f32>(glintCount + 1) * kGlintStep) {
      glintPause = kGlintPause;
      glintTime = 0.0f;
    }
  } else {
    glintTime = 0.0f;
  }
  if (glintPause > 0.0f) glintPause -= step;

  const u32 lit = LitLamps(r.specialValue);
  // awakenFade has three states: 0 before the fade, positive while it runs, and -1 once it is
  // over. Comparing with exactly 0 keeps a finished fade from starting again on every update of
  // the awakened time.
  if (r.awakened && awakenFade == 0.0f) awakenFade = kAwakenFadeTime;
  // Hidden or awakened: no lamp counts as lit.
  litLamps = (r.hudHidden || r.awakened) ? 0 : lit;
  // Gets the plain mask and not `litLamps`, as it makes its own test for hidden and awakened.
  StepLampEffects(r, lit);
  if (r.chargeCount != chargeShown) {
    // A change of the charge count drops all lamp effects; the lamps still lit get new ones when
    // StepLampEffects next finds their handles empty.
    ReleaseLampHandles();
    chargeShown = r.chargeCount;
  }

  if (pouchCooldown > 0.0f) {
    pouchCooldown -= step;
    // The list may have been open when the item was used; clearing its time makes the pouch come
    // back closed after the use animation.
    if (pouchCooldown <= 0.0f) pouchListTime = 0.0f;
  } else {
    StepPouchInput(step);
  }

  if (partnerFlash >= 0.0f) partnerFlash -= step;
  if (partnerBlink >= 0.0f) partnerBlink -= step;
  if (awakenFade > 0.0f) {
    awakenFade -= step;
    // Negative means finished, which Draw reads as fully transparent; 0 would mean a fade that has
    // not begun.
    if (awakenFade <= 0.0f) awakenFade = -1.0f;
  }

  // The band repeats while life is below a quarter: a cycle of 1.2 s runs out below zero and, if
  // life is still low, is set again at once. With a maximum of 1000, a life of 249 starts it and
  // 250 does not. A cycle already begun is finished even if life recovers. Without command, it is
  // frozen.
  if (r.commandActive) {
    if (lowLifeBand >= 0.0f) lowLifeBand -= step;
    if (lowLifeBand < 0.0f && r.life < static_cast<i32>(static_cast<f32>(r.maxLife) * 0.25f))
      lowLifeBand = kLowLifeBandTime;
  }

  if (levelNotice || gradeNotice) {
    noticeTimer -= step;
    // Level and grade share the timer, so they end together. The -1 marks the timer as idle.
    if (noticeTimer < kNoticeEnd) {
      noticeTimer = -1.0f;
      levelNotice = gradeNotice = 0;
    }
  }

  // Falls from 1 to 0 once a second and wraps, giving DrawLifeGauge its flash phase. One addition
  // is enough as long as a step is no longer than a second.
  sawtooth -= step;
  if (sawtooth < 0.0f) sawtooth += 1.0f;

  if (milestoneTimer > 0.0f) {
    milestoneTimer -= step;
    // The sound counts its own short delay inside the milestone's time, and setting it to 0
    // afterwards makes it play once.
    if (milestoneSoundDelay > 0.0f) {
      milestoneSoundDelay -= step;
      if (milestoneSoundDelay <= 0.0f) {
        UiPlaySe(kSeMilestone);
        milestoneSoundDelay = 0.0f;
      }
    }
  }
  StepKoCounter(step, r.koTally);

  if (comboPeriod < kComboNoPulse) {
    comboPulse -= step;
    // Adding the period instead of resetting to it keeps the overshoot, so the pulse does not
    // drift with the frame rate.
    if (comboPulse < 0.0f) comboPulse += comboPeriod;
  }
  comboDisplay = r.comboDisplay;
  // Draw works from this copy, which is why it is made even when the readout failed and the
  // defaults were used.
  shown = r;
  StepComboCounter(step, r.comboCount);

  if (partnerLevelBadge > 0.0f) partnerLevelBadge -= step;
  if (partnerGradeBadge > 0.0f) partnerGradeBadge -= step;
}

// Moves the displayed count to the tally in jumps. While a pop runs, the tally is ignored, so
// kills made meanwhile are gathered into the next jump.
void CHudPlayerPanel::StepKoCounter(f32 step, u32 tally) {
  if (koPop > 0.0f) {
    koPop -= step;
    return;
  }
  const u32 now = std::min(tally, kKoCap);
  if (now == koShown) return;
  const u32 old = koShown;
  // A jump into another hundred starts a milestone, unless one is still on screen. Going from 98
  // to 103 compares 0 with 1 and announces 100.
  if (old / 100 != now / 100 && milestoneTimer <= 0.0f) {
    // Digits are ones first, so the 1 at index 3 below reads 1000, and the ones and tens stay zero
    // for every milestone.
    std::fill(milestoneDigits, milestoneDigits + 6, 0u);
    if (old < 1000 && now >= 1000) {
      milestoneTimer = kBigMilestoneTime;
      milestoneSoundDelay = 0.01f;
      milestoneBig = 1;
      milestoneDigits[3] = 1;
    } else {
      // The count truncated to whole hundreds.
      milestoneBig = 0;
      milestoneTimer = kMilestoneTime;
      // From 1190 to 1234, h is 12, so the hundreds digit becomes 2 and the thousands digit 1: the
      // milestone shows 1200.
      const u32 h = now / 100;
      milestoneDigits[2] = h % 10;
      milestoneDigits[3] = h / 10;
    }
  }
  koPop = kKoPopTime;
  // The old digits have to be saved before SplitDigits overwrites them; DrawKoCounter compares
  // both sets to see which digits pop.
  std::memcpy(koOldDigits, koDigits, sizeof(koDigits));
  SplitDigits(now, koDigits, 6);
  koShown = now;
}

// Same idea as the KO counter, with one stop more: after a milestone the burst is waited out
// before the next count is taken. The local `shown` is the number to display and hides the member
// of that name.
void CHudPlayerPanel::StepComboCounter(f32 step, u32 count) {
  if (comboBurst > 0.0f) {
    comboBurst -= step;
    comboPop -= step;
    return;
  }
  if (comboPop > 0.0f) {
    comboPop -= step;
    return;
  }
  if (count == comboShown) return;
  const u32 old = comboShown;
  u32 shown = count;
  // Stores the pulse's period and glow strength, puts the milestone in place of the real count and
  // starts the burst. Higher milestones beat faster and glow more.
  auto milestone = [&](f32 period, f32 glow, u32 value) {
    comboPeriod = period;
    comboGlow = glow;
    shown = value;
    comboBurst = kComboBurstTime;
  };
  // A jump past several milestones shows the lowest first.
  if (count >= 100 && old < 100) {
    // A jump from 90 to 620 shows 100 first. After the burst the next call compares 620 with 100
    // and shows 500, and the one after that shows 620, which meets no branch here and so keeps the
    // pulse of 500.
    milestone(1.5f, 64.0f, 100);
  } else if (old >= 100 && old < 500 && count >= 500) {
    milestone(0.833f, 96.0f, 500);
  } else if (old >= 500 && old < 1000 && count >= 1000) {
    milestone(0.333f, 128.0f, 1000);
  } else if (count < 100) {
    // Falling below 100 ends the pulse; DrawComboPulse then draws the plain counter alone.
    comboPeriod = kComboNoPulse;
    comboGlow = 0.0f;
  }
  comboPop = kComboPopTime;
  SplitDigits(old, comboOldDigits, 4);
  SplitDigits(shown, comboDigits, 4);
  // Records the number on display, not the real count; that difference is what brings the
  // remaining milestones in on later calls.
  comboShown = shown;
}

// ---- drawing: the low-life band, the level notices and the KO counter

namespace {
constexpr u32 kBandSprite = 22;
constexpr u32 kLevelSprite = 115, kLevelWordSprite = 99, kGradeSprite = 110;
constexpr u32 kLevelColour = 110, kGradeColour = 109;
constexpr f32 kNoticeLeft = 150.0f;
constexpr u32 kKoLabelSprite = 85, kCounterDigitStrip = 86, kPopFlashSprite = 15;
constexpr u32 kKoColour = 142;
constexpr f32 kKoLabel[4] = {330, 24, 402, 96};
// Pop frames of KO digits 0 (ones) to 5.
constexpr f32 kKoPopFrames[6][4] = {{218, 0, 314, 96}, {180, 0, 276, 96}, {132, 0, 228, 96},
                                    {84, 0, 180, 96},  {36, 0, 132, 96},  {-12, 0, 84, 96}};
constexpr f32 kKoDigitLead = 0.1167f, kKoDigitRamp = 0.0833f, kKoFlashRamp = 0.1667f;

// The clamp has to come before the cast, because converting a float outside 0-255 to a byte is
// undefined.
u8 AlphaByte(f32 a) { return static_cast<u8>(std::clamp(a, 0.0f, 255.0f)); }

// r scaled about its centre by s, then moved by (dx, dy).
void ScaleRect(const f32 r[4], f32 s, f32 dx, f32 dy, f32 out[4]) {
  const f32 cx = (r[0] + r[2]) * 0.5f, cy = (r[1] + r[3]) * 0.5f;
  const f32 hw = (r[2] - r[0]) * 0.5f * s, hh = (r[3] - r[1]) * 0.5f * s;
  out[0] = cx - hw + dx;
  out[1] = cy - hh + dy;
  out[2] = cx + hw + dx;
  out[3] = cy + hh + dy;
}
}  // namespace

// `t` is the time left, so the phases run backwards: the band rises from 1.2 to 0.9, stays full to
// 0.6, falls to 0.3 and is dark for the rest, which spaces the repeats. At 1.05 the result is (1 -
// 0.15 / 0.3) × 255, about 127.
f32 CHudPlayerPanel::GetLowLifeBandAlpha(f32 t) {
  if (t >= 1.2f || t < 0.3f) return 0.0f;
  if (t >= 0.9f) return (1.0f - (t - 0.9f) / 0.30000007f) * 255.0f;
  if (t >= 0.6f) return 255.0f;
  return (t - 0.3f) / 0.3f * 255.0f;
}

void CHudPlayerPanel::DrawLowLifeBand() const {
  // Below zero no cycle is running.
  if (lowLifeBand < 0.0f) return;
  const f32 screen[4] = {0, 0, 1920, 1080};
  DrawHudSprite(HudSprite(group, kHudSheetId, kBandSprite), screen, kLayerBand, AlphaByte(GetLowLifeBandAlpha(lowLifeBand)));
}

namespace {
constexpr u32 kOwnerBandSprite = 20;  // 20 owner 1, 21 owner 2
constexpr u32 kPlateSprite = 123;
constexpr u32 kPlateIconSheet = 7405, kPlateIconFirst = 25, kPlateIconFrames = 6;
constexpr f32 kPlateOrigin[2] = {1675.0f, 431.0f};
}  // namespace

// Tints the screen by the owner of the point under the player: owner 1 takes sprite 20 and owner 2
// sprite 21. Other owners draw neither the band nor the plate.
void CHudPlayerPanel::DrawStagePointBand() const {
  const u32 point = GetStagePointUnderPlayer();
  IHudMapData* data = g_HudServices.mapData;
  SHudPointBand band;
  if (point == kHudNoPoint || !data || !data->GetPointBand(point, &band)) return;
  if (!band.shown || (band.owner != 1 && band.owner != 2)) return;
  const f32 screen[4] = {0, 0, 1920, 1080};
  DrawHudSprite(HudSprite(group, kHudSheetId, kOwnerBandSprite + band.owner - 1), screen, kLayerBand, 255);
  DrawStagePointPlate(point);
}

// Shows the point's level on a plate with an animated icon; a level of 0 has no plate.
void CHudPlayerPanel::DrawStagePointPlate(u32 point) const {
  if (HudIsPlayerResourceSetFlagged() || HudIsHudSuppressed()) return;
  IHudMapData* data = g_HudServices.mapData;
  SHudPointBand band;
  if (!data || !data->GetPointBand(point, &band) || band.level == 0) return;
  const f32 x = kPlateOrigin[0], y = kPlateOrigin[1];
  const f32 plate[4] = {x, y, x + 162.0f, y + 48.0f};
  DrawHudSprite(HudSprite(group, kHudSheetId, kPlateSprite), plate, kHudLayerMain, 255);
  // Six pictures a second, in a loop of six: at a clock of 1.5 s the ninth step gives frame 3,
  // thus sprite 28.
  const u32 frame = static_cast<u32>(clock * 60.0f / 10.0f) % kPlateIconFrames;
  const f32 icon[4] = {x + 30.0f, y - 6.0f, x + 78.0f, y + 42.0f};
  DrawHudSprite(HudSprite(common, kPlateIconSheet, kPlateIconFirst + frame), icon, kHudLayerMain, 255);
  // The level through the bank's format: the format is data, never printf's.
  char text[64];
  const i32 level = static_cast<i32>(band.level);
  FormatValues(text, sizeof text, hud::HudText(eHT_POINT_FORMAT, 0), &level, 1);
  CTextPrinter& printer = g_TextPrinter;
  printer.ResetStyle();
  printer.size = printer.lineHeight = 30.0f;
  printer.Print(text, x + 78.0f, y + 6.0f, kHudLayerText);
  // The printer is shared by all text, so its size and line height are put back for whoever prints
  // next.
  printer.ResetStyle();
}

// The notice climbs during its first second and fades in its last half second. Each is made of two
// sprites side by side, and both kinds come to rest at the same height: 485 - 90 and 500 - 105 are
// both 395.
void CHudPlayerPanel::DrawLevelNotices() const {
  if (!levelNotice && !gradeNotice) return;
  const f32 elapsed = kNoticeTime - noticeTimer;
  const f32 p = HudRamp(elapsed, 0.0f, 1.0f);
  const f32 q = HudRamp(elapsed, kNoticeTime - 0.5f, 0.5f);
  const u8 alpha = AlphaByte((1.0f - q) * 255.0f);
  if (!alpha) return;
  // The level notice wins when both are set.
  const bool level = levelNotice != 0;
  const SUiSpriteRecord* first = HudSprite(group, kHudSheetId, level ? kLevelSprite : kGradeSprite);
  const SUiSpriteRecord* second = HudSprite(group, kHudSheetId, level ? kLevelWordSprite : kLevelSprite);
  u8 colour[4];
  HudTableColour(level ? kLevelColour : kGradeColour, colour);
  const f32 y = level ? 485.0f - 90.0f * p : 500.0f - 105.0f * p;
  f32 x = kNoticeLeft;
  if (first) {
    g_Renderer2D.DrawSpriteNatural(*first, x, y, kHudLayerBanner, alpha, colour);
    // The second sprite begins where the first ends. If the first is missing, it moves to the left
    // edge.
    x += static_cast<f32>(GetSpriteRect(*first).w);
  }
  if (second) g_Renderer2D.DrawSpriteNatural(*second, x, y, kHudLayerBanner, alpha, colour);
}

// The strip holds the digits 0 to 9 in ten equal cells. In a strip 480 texels wide, digit 3 starts
// 3 × 48 = 144 texels in. A digit above 9 would read past the strip and is not drawn.
void CHudPlayerPanel::DrawDigitOnce(u32 digit, u32 strip, const f32 rect[4], u32 layer, const u8* colour,
                                    u8 alpha) const {
  const SUiSpriteRecord* sprite = HudSprite(group, kHudSheetId, strip);
  if (!sprite || !alpha || digit > 9) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  const f32 w = static_cast<f32>(row.w) / 10.0f;
  const f32 tl = row.x + w * static_cast<f32>(digit);
  g_Renderer2D.DrawSpriteUV(*sprite, rect[0], rect[1], rect[2], rect[3], tl, row.y, tl + w,
                            static_cast<f32>(row.y + row.h), layer, alpha, colour, true);
}

// Draws the digit a second time in additive mode, which brightens it. The normal mode has to be
// queued again, or later draws on this layer would be additive as well.
void CHudPlayerPanel::DrawDigit(u32 digit, u32 strip, const f32 rect[4], u32 layer, const u8* colour,
                                u8 alpha) const {
  DrawDigitOnce(digit, strip, rect, layer, colour, alpha);
  QueueAdditiveRenderMode(layer);
  DrawDigitOnce(digit, strip, rect, layer, colour, alpha);
  QueueNormalRenderMode(layer);
}

// Digit 0, the ones, is the rightmost, and each higher digit sits 54 to its left. The boxes are 72
// wide, so neighbours overlap by 18.
void CHudPlayerPanel::KoDigitRect(u32 k, f32 out[4]) {
  const f32 step = 54.0f * static_cast<f32>(k);
  out[0] = kKoOrigin[0] + 270.0f - step;
  out[1] = kKoOrigin[1];
  out[2] = kKoOrigin[0] + 342.0f - step;
  out[3] = kKoOrigin[1] + 96.0f;
}

void CHudPlayerPanel::DrawKoCounter() const {
  const u32 layer = kHudLayerMain;
  u8 colour[4];
  HudTableColour(kKoColour, colour);
  if (const SUiSpriteRecord* label = HudSprite(group, kHudSheetId, kKoLabelSprite)) {
    const f32 r[4] = {kKoOrigin[0] + kKoLabel[0], kKoOrigin[1] + kKoLabel[1], kKoOrigin[0] + kKoLabel[2],
                      kKoOrigin[1] + kKoLabel[3]};
    DrawHudSprite(label, r, layer, 255, colour);
    QueueAdditiveRenderMode(layer);
    DrawHudSprite(label, r, layer, 255, colour);
    QueueNormalRenderMode(layer);
  }
  // Finds the highest digit that is not zero. Stopping at index 0 makes a count of 0 show as a
  // single zero; 120 gives 2.
  u32 top = 5;
  while (top > 0 && koDigits[top] == 0) --top;
  const f32 e = kKoPopTime - koPop;
  const f32 p = HudRamp(e, kKoDigitLead, kKoDigitRamp);
  const f32 q = HudRamp(e, 0.0f, kKoFlashRamp);
  const SUiSpriteRecord* flash = HudSprite(group, kHudSheetId, kPopFlashSprite);
  // Runs from the highest digit down to 0; testing before the decrement keeps the unsigned index
  // from wrapping.
  for (u32 k = top + 1; k-- > 0;) {
    f32 r[4];
    KoDigitRect(k, r);
    // A digit pops if it differs from its predecessor. Going from 129 to 130, the ones and the
    // tens pop and the hundreds stay still.
    const bool changed = koPop > 0.0f && koDigits[k] != koOldDigits[k];
    if (!changed) {
      DrawDigit(koDigits[k], kCounterDigitStrip, r, layer, colour, 255);
      continue;
    }
    if (p <= 0.0f) {
      DrawDigit(koOldDigits[k], kCounterDigitStrip, r, layer, colour, 255);
    } else {
      f32 moved[4];
      // The new digit arrives large, displaced to the lower right and transparent. Halfway, at p =
      // 0.5, it is 1.25 + 0.5 = 1.75 times its size, 20 pixels off and half opaque.
      const f32 shift = (1.0f - p) * 40.0f;
      ScaleRect(r, (1.0f - p) * 2.5f + p, shift, shift, moved);
      DrawDigit(koDigits[k], kCounterDigitStrip, moved, layer, colour, AlphaByte(p * 255.0f));
    }
    if (q < 1.0f) {
      const f32 frame[4] = {kKoOrigin[0] + kKoPopFrames[k][0], kKoOrigin[1] + kKoPopFrames[k][1],
                            kKoOrigin[0] + kKoPopFrames[k][2], kKoOrigin[1] + kKoPopFrames[k][3]};
      f32 moved[4];
      // The flash shrinks from 1.2 to 1 while it crosses the digit from upper right to lower left:
      // offset (30, -30) at the start, (10, -10) halfway and (-10, 10) at the end.
      ScaleRect(frame, (1.0f - q) * 1.2f + q, (1.0f - q) * 30.0f - 10.0f * q, 10.0f * q - 30.0f * (1.0f - q), moved);
      DrawHudSprite(flash, moved, layer, AlphaByte(q * 255.0f));
    }
  }
}

// ---- the combo counter and the KO milestone

namespace {
constexpr u32 kComboLabelSprite = 84, kComboColour = 141;
constexpr f32 kComboOrigin[2] = {90.0f, 480.0f};
constexpr f32 kComboLabel[4] = {192, 24, 336, 84};
// Has to equal kComboPopTime, which StepComboCounter starts the pop with; otherwise the drop of
// the digits would begin partway or end early.
constexpr f32 kComboPopTimeDraw = 0.0833f;
constexpr u32 kMilestoneStrip = 162;

struct SKeyRect {
  f32 x, y, w, h;
};
// Hundreds milestone [kind][key frame A-D][digit 0-3]; kind 0 has three digits.
constexpr SKeyRect kHundreds[2][4][4] = {
    {{{1056, 252, 480, 576}, {720, 252, 480, 576}, {384, 252, 480, 576}, {}},
     {{1023, 396, 216, 288}, {852, 396, 216, 288}, {681, 396, 216, 288}, {}},
     {{1014, 385, 258, 309}, {831, 385, 258, 309}, {648, 385, 258, 309}, {}},
     {{1089, 540, 600, 1}, {660, 540, 600, 1}, {231, 540, 600, 1}, {}}},
    {{{1224, 252, 480, 576}, {888, 252, 480, 576}, {552, 252, 480, 576}, {216, 252, 480, 576}},
     {{1108, 396, 216, 288}, {937, 396, 216, 288}, {766, 396, 216, 288}, {595, 396, 216, 288}},
     {{1105, 385, 258, 309}, {922, 385, 258, 309}, {739, 385, 258, 309}, {556, 385, 258, 309}},
     {{1303, 540, 600, 1}, {874, 540, 600, 1}, {445, 540, 600, 1}, {16, 540, 600, 1}}}};
// The 1,000 milestone [key frame][digit].
constexpr SKeyRect kThousand[4][4] = {
    {{1323, 108, 576, 768}, {837, 108, 576, 768}, {351, 108, 576, 768}, {-21, 108, 576, 768}},
    {{1131, 300, 288, 384}, {888, 300, 288, 384}, {645, 300, 288, 384}, {459, 300, 288, 384}},
    {{1138, 292, 300, 399}, {886, 292, 300, 399}, {634, 292, 300, 399}, {441, 292, 300, 399}},
    {{1419, 12, 720, 960}, {811, 12, 720, 960}, {204, 12, 720, 960}, {-261, 12, 720, 960}}};

// Blends position and size, not the edges. Halfway between the first two keys of digit 0 of a
// three-digit milestone, x is 1039.5 and the width 348, so the right edge lies at 1387.5.
void BlendKeys(const SKeyRect& a, const SKeyRect& b, f32 p, f32 out[4]) {
  const f32 x = a.x + (b.x - a.x) * p, y = a.y + (b.y - a.y) * p;
  const f32 w = a.w + (b.w - a.w) * p, h = a.h + (b.h - a.h) * p;
  out[0] = x;
  out[1] = y;
  out[2] = x + w;
  out[3] = y + h;
}
}  // namespace

// Draws label and digits at a given size and strength. In an additive pass the caller has already
// queued the mode, and changing it here would end that pass early. Combos under 10 are not shown.
void CHudPlayerPanel::DrawComboCounter(f32 scale, f32 alpha, bool additivePass) const {
  if (comboDisplay <= 0.0f || comboShown < 10) return;
  const u32 layer = kHudLayerMain;
  // The last second of display time doubles as the fade: 0.4 s left gives 40 percent of the alpha.
  const f32 a = comboDisplay < 1.0f ? alpha * comboDisplay : alpha;
  u8 colour[4];
  HudTableColour(kComboColour, colour);
  if (const SUiSpriteRecord* label = HudSprite(group, kHudSheetId, kComboLabelSprite)) {
    const f32 r[4] = {kComboOrigin[0] + kComboLabel[0], kComboOrigin[1] + kComboLabel[1],
                      kComboOrigin[0] + kComboLabel[2], kComboOrigin[1] + kComboLabel[3]};
    f32 scaled[4];
    ScaleRect(r, scale, 0.0f, 0.0f, scaled);
    DrawHudSprite(label, scaled, layer, AlphaByte(a), colour);
    if (!additivePass) QueueAdditiveRenderMode(layer);
    DrawHudSprite(label, scaled, layer, AlphaByte(a), colour);
    if (!additivePass) QueueNormalRenderMode(layer);
  }
  u32 top = 3;
  while (top > 0 && comboDigits[top] == 0) --top;
  const f32 p = HudRamp(kComboPopTimeDraw - comboPop, 0.0f, kComboPopTimeDraw);
  for (u32 k = top + 1; k-- > 0;) {
    const f32 step = 48.0f * static_cast<f32>(k);
    const f32 r[4] = {kComboOrigin[0] + 144.0f - step, kComboOrigin[1], kComboOrigin[0] + 204.0f - step,
                      kComboOrigin[1] + 80.0f};
    const bool pops = comboPop > 0.0f && comboDigits[k] != comboOldDigits[k];
    f32 scaled[4];
    // A changed digit drops into place from 20 pixels above while it fades in; the others keep
    // still.
    ScaleRect(r, scale, 0.0f, pops ? -20.0f * (1.0f - p) : 0.0f, scaled);
    DrawDigitOnce(comboDigits[k], kCounterDigitStrip, scaled, layer, colour, AlphaByte(pops ? p * a : a));
  }
}

// Draws the plain counter, then a glowing copy over it whose size and strength follow the pulse.
// Without a pulse there is just the plain one.
void CHudPlayerPanel::DrawComboPulse() const {
  if (comboPeriod >= kComboNoPulse) {
    DrawComboCounter(1.0f, 255.0f, false);
    return;
  }
  const f32 half = comboPeriod * 0.5f;
  // Folds the falling timer into a rise and a fall, and the sine rounds it. With a period of 1.5
  // and 0.375 left, m is half of `half`, s is about 0.71 and the scale about 1.05.
  const f32 m = comboPulse <= half ? comboPulse : comboPeriod - comboPulse;
  const f32 s = std::sin(m / half * 1.5707964f);
  const f32 scale = 1.0f - s + 1.07f * s;
  DrawComboCounter(scale, 255.0f, false);
  QueueAdditiveRenderMode(kHudLayerMain);
  if (comboBurst > 0.0f)
    DrawComboCounter(2.0f - 4.0f * comboBurst, 4.0f * comboBurst * 255.0f, true);
  else
    DrawComboCounter(scale, s * comboGlow, true);
  // Has to stay between the two mode switches, since DrawSpecialGlow sets no mode of its own.
  if (shown.commandActive) DrawSpecialGlow(s * comboGlow);
  QueueNormalRenderMode(kHudLayerMain);
}

// Carries the digits through four key frames: fly in, hold while growing slightly, fly out. `from`
// picks the pair of keys and p the place between them. An ordinary milestone 0.4 s old is in the
// hold with p at about 0.47 and its full alpha of 153.
void CHudPlayerPanel::DrawKoMilestone(u32 layer) const {
  if (milestoneTimer <= 0.0f) return;
  const bool big = milestoneBig != 0;
  const f32 total = big ? kBigMilestoneTime : kMilestoneTime;
  const f32 in = big ? 0.3333f : 0.1667f, hold = big ? 1.0f : 0.5f;
  const f32 peak = big ? 192.0f : 153.0f;
  const f32 e = total - milestoneTimer;
  u32 from = 0;
  f32 p = 0.0f, alpha = peak;
  if (e < in) {
    p = HudRamp(e, 0.0f, in);
    alpha = p * peak;
  } else if (e < in + hold) {
    from = 1;
    p = HudRamp(e, in, hold);
  } else {
    from = 2;
    p = HudRamp(e, in + hold, in);
    alpha = (1.0f - p) * peak;
  }
  const u8 a = AlphaByte(alpha);
  if (big) {
    for (u32 k = 0; k < 4; ++k) {
      f32 r[4];
      BlendKeys(kThousand[from][k], kThousand[from + 1][k], p, r);
      DrawDigitOnce(milestoneDigits[k], kMilestoneStrip, r, layer, nullptr, a);
    }
    return;
  }
  // A thousands digit selects the layout with four places; otherwise the three-place layout keeps
  // the number centred.
  const u32 kind = milestoneDigits[3] != 0 ? 1 : 0;
  u32 top = kind ? 3 : 2;
  while (top > 0 && milestoneDigits[top] == 0) --top;
  for (u32 k = 0; k <= top; ++k) {
    f32 r[4];
    BlendKeys(kHundreds[kind][from][k], kHundreds[kind][from + 1][k], p, r);
    DrawDigit(milestoneDigits[k], kMilestoneStrip, r, layer, nullptr, a);
  }
}

// ---- the life and stock gauges

namespace {
constexpr u32 kLifeFrameSprite = 142, kLifeBarSprite = 141;
constexpr u32 kStockFrameSprite = 139, kSegmentFrameSprite = 140, kSegmentBarSprite = 138;
constexpr u32 kFirstGlintSprite = 37, kClosingGlintSprite = 40;
constexpr u32 kLifeColours[5] = {28, 30, 32, 34, 36};
constexpr u32 kStockColour = 38;
constexpr f32 kLifeFrame[4] = {150, 120, 414, 144};
constexpr f32 kLifeBar[4] = {156, 124, 408, 140};
constexpr f32 kStockFrame[4] = {150, 138, 414, 162};
constexpr f32 kGlintRects[3][4] = {{132, 132, 264, 180}, {222, 138, 342, 174}, {312, 132, 432, 180}};
constexpr f32 kClosingGlint[4] = {408, 144, 492, 168};
// Segment rectangles [count - 1][k], relative to the stock frame's left/top.
constexpr f32 kSegments[3][3][4] = {{{6, 4, 258, 20}},
                                     {{6, 4, 132, 20}, {132, 4, 258, 20}},
                                     {{6, 4, 90, 20}, {90, 4, 174, 20}, {174, 4, 258, 20}}};

void Offset(const f32 r[4], f32 x, f32 y, f32 out[4]) {
  out[0] = r[0] + x;
  out[1] = r[1] + y;
  out[2] = r[2] + x;
  out[3] = r[3] + y;
}

// Draws a sprite with fixed ends and a stretched middle. `rightEdge` is counted from the sprite's
// right side, so it is turned into a distance from the left: 24 on a sprite 64 wide puts the cut
// at 40.
void DrawSlices(const SUiSpriteRecord* sprite, const f32 r[4], f32 leftEdge, f32 rightEdge, u32 layer, u8 alpha,
                const u8* colour) {
  if (!sprite || !alpha) return;
  const SUiSpriteRect& row = GetSpriteRect(*sprite);
  g_Renderer2D.DrawThreeSliceSprite(sprite, r[0], r[1], r[2], r[3], leftEdge, static_cast<f32>(row.w) - rightEdge,
                                    layer, alpha, colour, 1.0f);
}
}  // namespace

// 2 below a quarter, 1 below half, else 0: of 1000, 249 gives 2, 250 gives 1 and 500 gives 0. The
// limits are cut to whole numbers, so with a maximum of 10 the quarter is 2 and a life of 2
// already counts as 1.
u32 CHudPlayerPanel::LifeColourState(i32 maxLife, i32 life) {
  if (life < static_cast<i32>(static_cast<f32>(maxLife) * 0.25f)) return 2;
  if (life < static_cast<i32>(static_cast<f32>(maxLife) * 0.5f)) return 1;
  return 0;
}

// The bar is drawn at full length and the clip rectangle cuts it to the fill, so its end pieces
// are neither squeezed nor moved. The ghost is drawn first and faintly, so it shows just where it
// reaches beyond the fill.
void CHudPlayerPanel::DrawClippedBar(u32 sprite, const f32 rect[4], f32 fill, f32 ghost, const u8 colour[4],
                                     u32 layer) const {
  const SUiSpriteRecord* bar = HudSprite(group, kHudSheetId, sprite);
  if (!bar) return;
  if (ghost > fill) {
    u8 faint[4] = {colour[0], colour[1], colour[2], 64};
    QueueClipRectPrim(rect[0], rect[1], rect[0] + ghost, rect[3], layer);
    DrawSlices(bar, rect, 10.0f, 18.0f, layer, faint[3], faint);
    // The clip holds for the layer until reset; left in place it would cut whatever is drawn there
    // next.
    ResetClipRect(layer);
  }
  if (fill <= 0.0f) return;
  QueueClipRectPrim(rect[0], rect[1], rect[0] + fill, rect[3], layer);
  DrawSlices(bar, rect, 10.0f, 18.0f, layer, colour[3], colour);
  ResetClipRect(layer);
}

void CHudPlayerPanel::DrawLifeGauge(f32 x, f32 y, i32 maxLife, i32 life, i32 secondary, u32 state,
                                    bool flash) const {
  const u32 layer = kHudLayerMain;
  f32 r[4];
  Offset(kLifeFrame, x, y, r);
  DrawSlices(HudSprite(group, kHudSheetId, kLifeFrameSprite), r, 16.0f, 24.0f, layer, 255, nullptr);
  // A character without a maximum shows an empty bar.
  if (maxLife <= 0) return;
  const f32 width = kLifeBar[2] - kLifeBar[0];
  f32 fill = static_cast<f32>(life) / static_cast<f32>(maxLife) * width;
  // Any life above zero keeps at least 1.6 percent, about 4 of 252 pixels, so a living character
  // does not look dead.
  if (life > 0) fill = std::max(fill, 0.016f * width);
  const f32 ghost = static_cast<f32>(secondary) / static_cast<f32>(maxLife) * width;
  u8 colour[4];
  HudTableColour(kLifeColours[state < 5 ? state : 0], colour);
  Offset(kLifeBar, x, y, r);
  DrawClippedBar(kLifeBarSprite, r, fill, ghost, colour, layer);
  if (flash) {
    // Folds the sawtooth so that the flash swells and fades once a second, strongest at 0.5 and
    // dark at both ends, where the wrap therefore does not show.
    const f32 t = sawtooth < 0.5f ? sawtooth : 1.0f - sawtooth;
    colour[3] = AlphaByte(std::sin(t * 3.1415927f) * 255.0f);
    if (colour[3]) {
      QueueAdditiveRenderMode(layer);
      DrawClippedBar(kLifeBarSprite, r, fill, fill, colour, layer);
      QueueNormalRenderMode(layer);
    }
  }
}

// One segment per whole 1000 of maximum, held to 1-3 because the segment tables have three
// layouts: 2500 gives 2 and 0 still gives 1.
u32 CHudPlayerPanel::StockSegments(i32 stockMax) { return static_cast<u32>(std::clamp(stockMax / 1000, 1, 3)); }

// Draws the segments and then the glint whose turn it is. It is not const because it counts the
// full segments for Update, which has no other source for the length of the sweep.
void CHudPlayerPanel::DrawStockGauge(f32 x, f32 y, i32 stockMax, i32 stockValue) {
  const u32 layer = kHudLayerMain;
  const u32 n = StockSegments(stockMax);
  f32 r[4];
  Offset(kStockFrame, x, y, r);
  DrawSlices(HudSprite(group, kHudSheetId, kStockFrameSprite), r, 8.0f, 16.0f, layer, 255, nullptr);
  const f32 fx = x + kStockFrame[0], fy = y + kStockFrame[1];
  const SUiSpriteRecord* frame = HudSprite(group, kHudSheetId, kSegmentFrameSprite);
  u8 colour[4];
  HudTableColour(kStockColour, colour);
  u32 full = 0;
  for (u32 k = 0; k < n; ++k) {
    Offset(kSegments[n - 1][k], fx, fy, r);
    DrawSlices(frame, r, 8.0f, 16.0f, layer, 255, nullptr);
    // The share of the stock in segment k: 2300 is split into 1000, 1000 and 300, so two segments
    // are full.
    const i32 part = std::clamp(stockValue - 1000 * static_cast<i32>(k), 0, 1000);
    DrawClippedBar(kSegmentBarSprite, r, (r[2] - r[0]) * static_cast<f32>(part) / 1000.0f, 0.0f, colour, layer);
    full += part == 1000;
  }
  glintCount = full;
  if (glintPause > 0.0f) return;
  // Whether the sweep is in slot k; slot 1 covers 0.13 up to 0.26 s. One slot is active at a time,
  // so the glints follow each other from left to right.
  auto inSlot = [&](u32 k) {
    return glintTime >= static_cast<f32>(k) * 0.13f && glintTime < static_cast<f32>(k + 1) * 0.13f;
  };
  QueueAdditiveRenderMode(layer);
  for (u32 k = 0; k < n; ++k) {
    const bool isFull = std::clamp(stockValue - 1000 * static_cast<i32>(k), 0, 1000) == 1000;
    if (!isFull || !inSlot(k)) continue;
    Offset(kGlintRects[k], x, y, r);
    const SUiSpriteRecord* glint = HudSprite(group, kHudSheetId, kFirstGlintSprite + k);
    DrawHudSprite(glint, r, layer, 255);
    // The glint is added twice for double brightness.
    DrawHudSprite(glint, r, layer, 255);
  }
  // The closing glint takes the slot after the last segment and needs every segment full. With two
  // of three full, that last slot passes empty.
  if (full == n && inSlot(n)) {
    Offset(kClosingGlint, x, y, r);
    const SUiSpriteRecord* glint = HudSprite(group, kHudSheetId, kClosingGlintSprite);
    DrawHudSprite(glint, r, layer, 255);
    DrawHudSprite(glint, r, layer, 255);
  }
  QueueNormalRenderMode(layer);
}

// The order of the calls is the painting order within a layer. The gauges need the player in
// command, while the pouch, icons, counters, notices and bands are drawn either way.
void CHudPlayerPanel::Draw(u32 layer) {
  DrawStatusIcons(layer);
  DrawPouch(layer);
  if (shown.commandActive) {
    const f32 x = blockRect[0], y = blockRect[1];
    // The alpha of what fades on awakening: full before it, then four times the remaining fade
    // time, so 0.125 s left gives 127, and 0 once awakenFade has turned negative.
    const u8 awakenedAlpha =
        !shown.awakened ? 255 : awakenFade > 0.0f ? AlphaByte(awakenFade * 4.0f * 255.0f) : awakenFade < 0.0f ? 0 : 255;
    DrawPortraitFrame(x, y, shown, awakenedAlpha);
    DrawLifeGauge(x, y, shown.maxLife, shown.life, shown.secondaryLife, LifeColourState(shown.maxLife, shown.life),
                  shown.lifeFlash);
    DrawStockGauge(x, y, shown.stockMax, shown.stockValue);
    DrawSpecialGauge(x, y, shown.specialValue, shown.lampLimit, shown.awakened, awakenedAlpha,
                     g_BlinkPulse.pulseValue);
    DrawChargeGauge(shown);
    // Two players: the other player's force beside the own block.
    if (g_BattleGlobals.playerCount >= 2) {
      const u32 partner = player == 0 ? 1 : 0;
      SHudPlayerReadout other;
      if (hud::PlayerReadout(partner, &other) && IsPartnerLeaderShown(other.leaderTroop)) DrawPartnerPanel(partner);
    }
  }
  DrawLevelNotices();
  DrawKoCounter();
  DrawKoMilestone(layer);
  DrawComboPulse();
  DrawStagePointBand();
  DrawLowLifeBand();
}

// ---- the special gauge

namespace {
constexpr u32 kLampSprite = 136, kSpecialBarSprite = 127, kSpecialOverSprite = 129, kSpecialCapSprite = 128;
constexpr f32 kSpecialBar[4] = {0, 150, 156, 198};  // rect 3
constexpr f32 kSpecialBendX = 54.0f;                 // rect 5's left
// The part of the remainder that fills the straight stretch; what lies above it fills the bent
// one.
constexpr f32 kSpecialStraight = 110.0f;
constexpr u8 kSpecialColour[4] = {112, 216, 240, 255}, kAwakenedColour[4] = {255, 96, 88, 255};
}  // namespace

// Draws the bar filled to remainder r as up to two pieces: a straight one from the bend to the
// right, and from 110 on a second one that swings around the bend. Texture positions follow from
// screen positions, so the picture does not shift as the bar grows.
void CHudPlayerPanel::DrawSpecialStretch(const SUiSpriteRecord* bar, const f32 rect[4], i32 r, const u8 colour[4],
                                         u8 a) const {
  if (!bar || r <= 0) return;
  const SUiSpriteRect& tex = GetSpriteRect(*bar);
  const f32 width = kSpecialBar[2] - kSpecialBar[0];
  auto texelX = [&](f32 screenX) { return static_cast<f32>(tex.x) + static_cast<f32>(tex.w) * screenX / width; };
  const f32 top = static_cast<f32>(tex.y), bottom = static_cast<f32>(tex.y + tex.h);
  // The straight stretch from the bend toward the right end.
  const f32 fill = std::clamp(static_cast<f32>(r) / kSpecialStraight, 0.0f, 1.0f) * (width - kSpecialBendX);
  g_Renderer2D.DrawSpriteUV(*bar, rect[0] + kSpecialBendX, rect[1], rect[0] + kSpecialBendX + fill, rect[3],
                            texelX(kSpecialBendX), top, texelX(kSpecialBendX + fill), bottom, kHudLayerMain, a,
                            colour, true);
  if (static_cast<f32>(r) <= kSpecialStraight) return;
  // The rest bends up at the bend point, flattening as r reaches 200.
  const f32 deg = 90.0f - (static_cast<f32>(r) - kSpecialStraight) / 90.0f * 90.0f;
  // Near 90 degrees the tangent grows without bound, so the slope is limited. dx and dy then keep
  // the piece 54 long at any angle: r = 155 gives 45 degrees, a slope of -1 and an end about 38
  // left of and 38 above the bend; at 200 it lies flat.
  const f32 slope = std::clamp(-std::tan(deg * 3.14159265f / 180.0f), -31.82f, 31.82f);
  const f32 dx = kSpecialBendX / std::sqrt(1.0f + slope * slope), dy = slope * dx;
  const f32 bx = rect[0] + kSpecialBendX;
  const f32 p0[2] = {bx - dx, rect[1] + dy}, p1[2] = {bx, rect[1]};
  const f32 p2[2] = {bx - dx, rect[3] + dy}, p3[2] = {bx, rect[3]};
  // DrawQuadUV gets coordinates as shares of the texture, while DrawSpriteUV above gets texels.
  // The 1 guards the division when the size is not known.
  const f32 tw = static_cast<f32>(tex.texWidth ? tex.texWidth : 1);
  const f32 th = static_cast<f32>(tex.texHeight ? tex.texHeight : 1);
  const f32 t0[2] = {texelX(0) / tw, top / th}, t1[2] = {texelX(kSpecialBendX) / tw, top / th};
  const f32 t2[2] = {texelX(0) / tw, bottom / th}, t3[2] = {texelX(kSpecialBendX) / tw, bottom / th};
  u8 c[4];
  std::memcpy(c, colour, 4);
  c[3] = a;
  g_Renderer2D.DrawQuadUV(*bar, p0, p1, p2, p3, t0, t1, t2, t3, c, kHudLayerMain);
}

// Expects the caller to have queued additive mode, as DrawComboPulse does. From 1000 on the whole
// cap glows, below that just the filled part of the current step.
void CHudPlayerPanel::DrawSpecialGlow(f32 glowAlpha) const {
  const SUiSpriteRecord* cap = HudSprite(group, kHudSheetId, kSpecialCapSprite);
  if (!cap) return;
  const i32 v = std::max(shown.specialValue, 0);
  const f32 x = blockRect[0], y = blockRect[1];
  u8 colour[4] = {255, 255, 255, AlphaByte(glowAlpha)};
  if (v >= 1000) {
    g_Renderer2D.DrawSpriteNatural(*cap, x + kSpecialBar[0], y + 126.0f, kHudLayerMain, colour[3], colour);
    return;
  }
  const f32 rect[4] = {x + kSpecialBar[0], y + kSpecialBar[1], x + kSpecialBar[2], y + kSpecialBar[3]};
  DrawSpecialStretch(cap, rect, v % kLampSpecialStep, colour, colour[3]);
}

// Takes one step off for each lamp the value can light and returns what is left for the bar. One
// and a quarter steps leave a quarter step. When all allowed lamps are lit it returns a whole
// step, so the bar stays full where a plain modulo would empty it.
i32 CHudPlayerPanel::SpecialRemainder(i32 v, u32 lamps) {
  v = std::max(v, 0);
  for (u32 k = 0; k < lamps; ++k) {
    if (v < kLampSpecialStep) return v;
    v -= kLampSpecialStep;
  }
  return kLampSpecialStep;
}

// Draws the lamp frames, then the bar at its remainder. Awakening forces a full bar in its own
// colour, and `alpha` then fades the lamps and the overlay out.
void CHudPlayerPanel::DrawSpecialGauge(f32 x, f32 y, i32 v, u32 lamps, bool awakened, u8 alpha, f32 pulse) const {
  lamps = std::min(lamps, kLampCount);
  for (u32 k = 0; k < lamps; ++k) {
    const f32 lx = x + 24.0f + 24.0f * static_cast<f32>(k);
    const f32 lamp[4] = {lx, y + 132.0f, lx + 36.0f, y + 180.0f};
    DrawHudSprite(HudSprite(group, kHudSheetId, kLampSprite), lamp, kHudLayerMain, awakened ? alpha : 255);
  }
  const SUiSpriteRecord* bar = HudSprite(group, kHudSheetId, kSpecialBarSprite);
  u8 colour[4];
  std::memcpy(colour, awakened ? kAwakenedColour : kSpecialColour, 4);
  // Lets the bar breathe between 30 and 100 percent: a pulse of 0 gives 76, 0.5 gives 165 and 1
  // gives 255.
  if (!awakened && v > 80) colour[3] = AlphaByte(0.7f * (pulse * 255.0f) + 76.5f);
  const f32 rect[4] = {x + kSpecialBar[0], y + kSpecialBar[1], x + kSpecialBar[2], y + kSpecialBar[3]};
  const u8 pulseAlpha = AlphaByte(pulse * 255.0f);
  const i32 r = awakened ? kLampSpecialStep : SpecialRemainder(v, lamps);
  if (r >= kLampSpecialStep) {
    DrawHudSprite(bar, rect, kHudLayerMain, colour[3], colour);
    if (alpha != 0)
      DrawHudSprite(HudSprite(group, kHudSheetId, kSpecialOverSprite), rect, kHudLayerMain,
                    awakened ? alpha : pulseAlpha);
    if (!awakened && v >= 80) {
      QueueAdditiveRenderMode(kHudLayerMain);
      DrawHudSprite(bar, rect, kHudLayerMain, colour[3], colour);
      QueueNormalRenderMode(kHudLayerMain);
    }
    return;
  }
  if (!bar || r <= 0) return;
  DrawSpecialStretch(bar, rect, r, colour, colour[3]);
  if (v >= 80) {
    QueueAdditiveRenderMode(kHudLayerMain);
    DrawSpecialStretch(bar, rect, r, colour, pulseAlpha);
    QueueNormalRenderMode(kHudLayerMain);
  }
}

// ---- the portrait

namespace {
constexpr u32 kPortraitFrameSprite = 126;
constexpr u32 kNoPortraitPerson = 69;
}  // namespace

// The portrait starts 36 above its frame, so the head stands out over it. The cap comes last, to
// lie over the portrait's lower left, and is the one part here that fades with `alpha`.
void CHudPlayerPanel::DrawPortraitFrame(f32 x, f32 y, const SHudPlayerReadout& r, u8 alpha) const {
  const f32 frame[4] = {x + 6.0f, y, x + 186.0f, y + 192.0f};
  DrawHudSprite(HudSprite(group, kHudSheetId, kPortraitFrameSprite), frame, kHudLayerMain, 255);
  if (r.person != kNoPortraitPerson && r.portraitIndex < kHudPortraitSheets) {
    // The sheet the battle's HUD list loaded, else the image bank's on
    // demand (not loaded yet: nothing this frame).
    const u32 sheet = kHudPortraitSheetBase + r.portraitIndex;
    const SUiSpriteRecord* sprite = HudSprite(group, sheet, 0);
    if (!sprite) sprite = g_ImageBank.GetSprite(sheet);
    const f32 portrait[4] = {x + 12.0f, y - 36.0f, x + 192.0f, y + 180.0f};
    DrawHudSprite(sprite, portrait, kHudLayerMain, 255);
  }
  const f32 cap[4] = {x, y + 126.0f, x + 156.0f, y + 198.0f};
  DrawHudSprite(HudSprite(group, kHudSheetId, kSpecialCapSprite), cap, kHudLayerMain, alpha);
}

// ---- the charge gauge

namespace {
constexpr f32 kChargeOrigin[2] = {882.0f, 100.0f};
constexpr u32 kChargePlateSprite = 157, kChargeRingBase = 156, kChargeRingFill = 155, kChargeGlow = 158;
constexpr u32 kChargeDigitStrip = 86, kChargeGlowLayer = 9;
constexpr f32 kChargeTurn = 12.0f, kChargeInnerFull = 200.0f;
constexpr u8 kRingColour[4] = {255, 240, 152, 255}, kInnerColour[4] = {150, 255, 250, 255};
constexpr u8 kLimitColour[4] = {255, 108, 64, 255};
constexpr u8 kGlowColour[4] = {184, 255, 248, 255}, kLimitGlowColour[4] = {255, 120, 56, 255};
constexpr u8 kWhite[4] = {255, 255, 255, 255}, kLimitDigitColour[4] = {240, 96, 96, 255};
constexpr f32 kTurnRadians = 6.2831853f;
}  // namespace

// At the limit the ring, disc, glow and digit all change to the warning colours, and the inner
// value is set to its full 200 so that the disc is closed whatever the fill is.
CHudPlayerPanel::SChargeLook CHudPlayerPanel::ChargeLook(u32 count, u32 limit, f32 fill) {
  const bool atLimit = count >= limit;
  return atLimit ? SChargeLook{kLimitColour, kLimitColour, kLimitGlowColour, kLimitDigitColour, kChargeInnerFull}
                 : SChargeLook{kRingColour, kInnerColour, kGlowColour, kWhite, fill};
}

// Fills the ring clockwise from `start` to the end of the turn and the inner disc from the top up
// to its share of 200. Each fill is cut into quarters, because one quad can follow the square's
// outline around one corner at most.
void CHudPlayerPanel::DrawPieFill(const f32 rect[4], f32 start, f32 innerValue, const u8* ring,
                                  const u8* inner) const {
  const SUiSpriteRecord* sprite = HudSprite(group, kHudSheetId, kChargeRingFill);
  if (!sprite) return;
  const SUiSpriteRect& tex = GetSpriteRect(*sprite);
  const f32 tw = static_cast<f32>(tex.texWidth ? tex.texWidth : 1);
  const f32 th = static_cast<f32>(tex.texHeight ? tex.texHeight : 1);
  const f32 cx = (rect[0] + rect[2]) * 0.5f, cy = (rect[1] + rect[3]) * 0.5f;
  // A point on the square's edge at fraction f of the turn (clockwise from
  // the top), with its texture coordinates.
  auto edge = [&](f32 f, f32 p[2], f32 t[2]) {
    const f32 a = f * kTurnRadians;
    const f32 sx = std::sin(a), sy = -std::cos(a);
    // Stretches the direction until it meets the square's edge. An eighth of a turn gives equal
    // parts, so the point lands on the top right corner. Sine and cosine are never 0 together, so
    // the division holds.
    const f32 k = 1.0f / std::max(std::fabs(sx), std::fabs(sy));
    const f32 ux = 0.5f + 0.5f * sx * k, uy = 0.5f + 0.5f * sy * k;
    p[0] = rect[0] + ux * (rect[2] - rect[0]);
    p[1] = rect[1] + uy * (rect[3] - rect[1]);
    t[0] = (static_cast<f32>(tex.x) + ux * static_cast<f32>(tex.w)) / tw;
    t[1] = (static_cast<f32>(tex.y) + uy * static_cast<f32>(tex.h)) / th;
  };
  auto span = [&](f32 from, f32 to, const u8* colour) {
    const f32 tc[2] = {(static_cast<f32>(tex.x) + 0.5f * static_cast<f32>(tex.w)) / tw,
                       (static_cast<f32>(tex.y) + 0.5f * static_cast<f32>(tex.h)) / th};
    const f32 centre[2] = {cx, cy};
    for (u32 k = 0; k < 4; ++k) {
      // Cuts the quarter to the wanted span. A fill from 0.4 skips the first quarter and takes
      // 0.4-0.5 of the second; its corner at 0.375 is already passed, so the middle point falls on
      // the start and the quad shrinks to a triangle.
      const f32 q0 = std::max(from, 0.25f * static_cast<f32>(k)), q1 = std::min(to, 0.25f * static_cast<f32>(k + 1));
      if (q1 <= q0) continue;
      // The quarter's corner lies at its middle; past it, the quad closes on the end point.
      const f32 mid = 0.25f * static_cast<f32>(k) + 0.125f;
      f32 p0[2], t0[2], pm[2], tm[2], p1[2], t1[2];
      edge(q0, p0, t0);
      edge(std::clamp(mid, q0, q1), pm, tm);
      edge(q1, p1, t1);
      g_Renderer2D.DrawQuadUV(*sprite, centre, p0, p1, pm, tc, t0, t1, tm, colour, kHudLayerMain);
    }
  };
  span(std::clamp(start, 0.0f, 1.0f), 1.0f, ring);
  if (innerValue > 0.0f) span(0.0f, std::min(innerValue / kChargeInnerFull, 1.0f), inner);
  // In the last 30 percent of a turn the ring blinks, twice for each tenth: 0.725 gives a phase of
  // 0.25 and full strength, 0.75 a phase of 0.5 and none.
  if (start > 0.7f) {
    const f32 phase = std::fmod((start - 0.7f) * 1000.0f, 100.0f) / 100.0f;
    u8 c[4];
    std::memcpy(c, ring, 4);
    c[3] = AlphaByte(std::fabs(std::sin(phase * kTurnRadians)) * 255.0f);
    QueueAdditiveRenderMode(kHudLayerMain);
    span(start, 1.0f, c);
    QueueNormalRenderMode(kHudLayerMain);
  }
}

// Turns the four corners about the centre; as y grows downwards, positive degrees turn clockwise.
// The mode is switched on the glow's own layer, so the main layer is not touched.
void CHudPlayerPanel::DrawRotatedGlow(const f32 rect[4], f32 degrees, const u8* colour) const {
  const SUiSpriteRecord* sprite = HudSprite(group, kHudSheetId, kChargeGlow);
  if (!sprite) return;
  const f32 cx = (rect[0] + rect[2]) * 0.5f, cy = (rect[1] + rect[3]) * 0.5f;
  const f32 hw = (rect[2] - rect[0]) * 0.5f, hh = (rect[3] - rect[1]) * 0.5f;
  const f32 a = degrees * kTurnRadians / 360.0f, c = std::cos(a), s = std::sin(a);
  f32 p[4][2];
  const f32 local[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  for (u32 i = 0; i < 4; ++i) {
    p[i][0] = cx + local[i][0] * c - local[i][1] * s;
    p[i][1] = cy + local[i][0] * s + local[i][1] * c;
  }
  QueueAdditiveRenderMode(kChargeGlowLayer);
  g_Renderer2D.DrawQuad(*sprite, p[0], p[1], p[2], p[3], colour, kChargeGlowLayer);
  QueueNormalRenderMode(kChargeGlowLayer);
}

// Draws nothing when the charge is off, empty or at a limit it stops at; the negated comparison
// also catches NaN. The lamp limit serves as the limit of the charge count too.
void CHudPlayerPanel::DrawChargeGauge(const SHudPlayerReadout& r) const {
  if (!r.chargeEnabled || HudIsPlayerResourceSetFlagged()) return;
  if (r.chargeStopsAtLimit && r.chargeCount >= r.lampLimit) return;
  if (r.chargeCount < 1 || !(r.chargeValue > 0.0f)) return;
  const f32 x = kChargeOrigin[0], y = kChargeOrigin[1];
  const f32 plate[4] = {x, y, x + 156.0f, y + 252.0f};
  const f32 ring[4] = {x + 12.0f, y + 60.0f, x + 144.0f, y + 192.0f};
  DrawHudSprite(HudSprite(group, kHudSheetId, kChargePlateSprite), plate, kHudLayerMain, 255);
  DrawHudSprite(HudSprite(group, kHudSheetId, kChargeRingBase), ring, kHudLayerMain, 255);
  // Splits the value into whole turns of 12 and a rest: 30 gives 2 turns and q = 0.5. A whole turn
  // or more puts a closed ring underneath, and the rest is drawn over it from 1 - q to the end.
  const f32 turns = std::floor(r.chargeValue / kChargeTurn);
  const f32 q = (r.chargeValue - kChargeTurn * turns) / kChargeTurn;
  const SChargeLook look = ChargeLook(r.chargeCount, r.lampLimit, r.chargeFill);
  if (turns > 0.0f) DrawPieFill(ring, 0.0f, 0.0f, look.ring, look.inner);
  DrawPieFill(ring, 1.0f - q, look.innerValue, look.ring, look.inner);
  const f32 glow[4] = {x - 24.0f, y + 24.0f, x + 180.0f, y + 228.0f};
  // The glow goes round twice while the ring empties once.
  DrawRotatedGlow(glow, (1.0f - q) * 2.0f * 360.0f, look.glow);
  const f32 digit[4] = {x + 54.0f, y + 102.0f, x + 102.0f, y + 150.0f};
  // There is room for one digit, so higher counts show as 9.
  DrawDigitOnce(std::min(r.chargeCount, 9u), kChargeDigitStrip, digit, kHudLayerMain, look.digit, 255);
}

// ---- status icons

namespace {
constexpr u32 kItemIconBase = 16353;
constexpr u32 kLastStatusIcon = 55;
constexpr f32 kStatusBlinkFrames = 300.0f;
}  // namespace

// A rise and fall over `period` frames, rounded by a sine, that reaches half of `peak`: with a
// period of 60 and a peak of 255 it tops out at 127 when the remainder is 30. fmod keeps the sign
// of its first argument, so a time shorter than one period is brought back above zero.
f32 CHudPlayerPanel::GetBlinkAlpha(f32 frames, f32 period, f32 peak) {
  if (period <= 0.0f) return 0.0f;
  f32 r = std::fmod(frames - period, period);
  if (r < 0.0f) r += period;
  const f32 h = period * 0.5f;
  const f32 x = r < h ? r / h : (period - r) / h;
  return std::sin(x * 1.5707964f) * 0.5f * peak;
}

void CHudPlayerPanel::DrawItemIcon(u32 item, const f32 rect[4], u32 layer, u8 alpha) {
  // Ids from 56 have no icon in the bank's item range.
  if (item >= kHudNoItem) return;
  DrawHudSprite(g_ImageBank.GetSprite(kItemIconBase + item), rect, layer, alpha);
}

// Collects the indexes of up to four entries to show. An entry without an icon is skipped, but one
// with less than a frame left ends the search, so later entries are not looked at even if they
// still run.
u32 CHudPlayerPanel::ShownStatusEntries(const SHudPlayerReadout::SStatus (&list)[13], u32 out[4]) {
  u32 n = 0;
  for (u32 i = 0; i < 13 && n < 4; ++i) {
    if (list[i].id > kLastStatusIcon) continue;
    if (list[i].seconds * 60.0f < 1.0f) break;
    out[n++] = i;
  }
  return n;
}

void CHudPlayerPanel::DrawStatusIcons(u32 layer) const {
  u32 shownIdx[4];
  const u32 n = ShownStatusEntries(shown.status, shownIdx);
  for (u32 k = 0; k < n; ++k) {
    const auto& e = shown.status[shownIdx[k]];
    const f32 x = pouchOrigin[0] + 24.0f + 54.0f * static_cast<f32>(k), y = pouchOrigin[1];
    const f32 rect[4] = {x, y - 61.0f, x + 60.0f, y - 1.0f};
    const f32 frames = e.seconds * 60.0f;
    // Above 300 frames, which is 5 s, the icon is solid with a glow once a second. Below that the
    // icon itself blinks twice a second; the factor 2 makes up for the halved peak, so it goes
    // from invisible to full.
    if (frames > kStatusBlinkFrames) {
      DrawItemIcon(e.id, rect, layer, 255);
      QueueAdditiveRenderMode(layer);
      DrawItemIcon(e.id, rect, layer, AlphaByte(GetBlinkAlpha(frames, 60.0f, 255.0f)));
      QueueNormalRenderMode(layer);
    } else {
      DrawItemIcon(e.id, rect, layer, AlphaByte(2.0f * GetBlinkAlpha(frames, 30.0f, 255.0f)));
    }
  }
}

// ---- the partner panel's flash and badges

namespace {
constexpr u32 kPartnerLampSprite = 149, kPartnerSweepSprite = 150, kPartnerLabelSprite = 15;
constexpr u32 kMenuSheetId = 17226;
constexpr u32 kLevelBadgeSprite = 90, kGradeBadgeSprite = 31;
constexpr f32 kLevelBadgeRect[4] = {168, 654, 444, 714};
constexpr f32 kGradeBadgeRect[4] = {180, 654, 564, 714};
}  // namespace

// Turns the time left into a fade in, a hold and a fade out: 0.95 left means 0.15 s shown and half
// of the alpha.
f32 CHudPlayerPanel::BadgeAlpha(f32 remaining) {
  const f32 t = kBadgeTime - remaining;
  if (t < 0.3f) return 255.0f * HudRamp(t, 0.0f, 0.3f);
  if (t < 0.8f) return 255.0f;
  return 255.0f * (1.0f - HudRamp(t, 0.8f, 0.3f));
}

// Advances the sweep through its five sprites, 150 to 154. Update lowers the blink timer and this
// method sets it again, so drawing more often than updating does not speed up the sweep.
void CHudPlayerPanel::DrawPartnerFlash() {
  if (partnerFlash <= 0.0f) return;
  const u32 layer = kHudLayerMain;
  const f32 cx = rectC[0], cy = rectC[1];
  const f32 lamp[4] = {cx, cy, cx + 60, cy + 60};
  DrawHudSprite(HudSprite(group, kHudSheetId, kPartnerLampSprite), lamp, layer, 255);
  if (partnerBlink <= 0.0f) {
    partnerBlinkStep = (partnerBlinkStep + 1) % 5;
    partnerBlink = kPartnerBlinkStep;
  }
  const f32 sweep[4] = {cx - 6, cy - 6, cx + 66, cy + 66};
  QueueAdditiveRenderMode(layer);
  DrawHudSprite(HudSprite(group, kHudSheetId, kPartnerSweepSprite + partnerBlinkStep), sweep, layer, 255);
  QueueNormalRenderMode(layer);
  const f32 label[4] = {cx + 30, cy + 42, cx + 90, cy + 72};
  DrawHudSprite(HudSprite(common, kMenuSheetId, kPartnerLabelSprite), label, layer, 255);
}

void CHudPlayerPanel::DrawPartnerBadges() {
  const struct {
    f32 remaining;
    u32 sprite;
    const f32* rect;
  } badges[] = {{partnerLevelBadge, kLevelBadgeSprite, kLevelBadgeRect},
                {partnerGradeBadge, kGradeBadgeSprite, kGradeBadgeRect}};
  for (const auto& b : badges) {
    if (b.remaining <= 0.0f) continue;
    const f32 a = BadgeAlpha(b.remaining);
    if (b.sprite == kLevelBadgeSprite) {
      ++partnerDraws.levelBadges;
      partnerDraws.levelBadgeAlpha = a;
    }
    // The badge is raised by a tenth of its alpha, so it floats up 25.5 pixels as it appears and
    // sinks back as it fades.
    const f32 r[4] = {b.rect[0], b.rect[1] - a / 10.0f, b.rect[2], b.rect[3] - a / 10.0f};
    DrawHudSprite(HudSprite(group, kHudSheetId, b.sprite), r, kHudLayerMain, AlphaByte(a));
  }
}

// ---- the partner panel's gauges

namespace {
constexpr u32 kPartnerLampFrameSprite = 136, kPartnerLampLitSprite = 135;
constexpr f32 kPartnerLifeFrame[4] = {84, 44, 240, 68}, kPartnerLifeBar[4] = {90, 48, 234, 64};
constexpr f32 kPartnerStockFrame[4] = {84, 60, 240, 84};
constexpr f32 kPartnerSegments[3][3][4] = {
    {{90, 64, 234, 80}},
    {{90, 64, 162, 80}, {162, 64, 234, 80}},
    {{90, 64, 138, 80}, {138, 64, 186, 80}, {186, 64, 234, 80}},
};
// 2.8 percent of the 144-pixel bar is about 4 pixels, the same shortest bar as in the player's own
// gauge.
constexpr f32 kPartnerMinFill = 0.028f;
}  // namespace

// The small version of DrawLifeGauge, drawn with the stock gauge's frame and segment sprites and
// without the flash.
void CHudPlayerPanel::DrawPartnerLife(f32 bx, f32 by, i32 maxLife, i32 life, i32 secondary, u32 state) const {
  f32 r[4];
  Offset(kPartnerLifeFrame, bx, by, r);
  DrawSlices(HudSprite(group, kHudSheetId, kStockFrameSprite), r, 8.0f, 16.0f, kHudLayerMain, 255, nullptr);
  if (maxLife <= 0) return;  // no maximum: an empty bar
  const f32 width = kPartnerLifeBar[2] - kPartnerLifeBar[0];
  f32 fill = static_cast<f32>(life) / static_cast<f32>(maxLife) * width;
  if (life > 0) fill = std::max(fill, kPartnerMinFill * width);
  const f32 ghost = static_cast<f32>(secondary) / static_cast<f32>(maxLife) * width;
  u8 colour[4];
  HudTableColour(kLifeColours[state < 5 ? state : 0], colour);
  Offset(kPartnerLifeBar, bx, by, r);
  DrawClippedBar(kSegmentBarSprite, r, fill, ghost, colour, kHudLayerMain);
}

// The same split into segments as DrawStockGauge, but without glints, and it leaves `glintCount`
// alone because that belongs to the player's own sweep.
void CHudPlayerPanel::DrawPartnerStock(f32 bx, f32 by, i32 stockMax, i32 stockValue) const {
  f32 r[4];
  Offset(kPartnerStockFrame, bx, by, r);
  DrawSlices(HudSprite(group, kHudSheetId, kStockFrameSprite), r, 8.0f, 16.0f, kHudLayerMain, 255, nullptr);
  const u32 n = StockSegments(stockMax);
  u8 colour[4];
  HudTableColour(kStockColour, colour);
  for (u32 k = 0; k < n; ++k) {
    Offset(kPartnerSegments[n - 1][k], bx, by, r);
    DrawSlices(HudSprite(group, kHudSheetId, kSegmentFrameSprite), r, 8.0f, 16.0f, kHudLayerMain, 255, nullptr);
    const i32 part = std::clamp(stockValue - 1000 * static_cast<i32>(k), 0, 1000);
    DrawClippedBar(kSegmentBarSprite, r, (r[2] - r[0]) * static_cast<f32>(part) / 1000.0f, 0.0f, colour,
                   kHudLayerMain);
  }
}

// Frames are drawn for the allowed lamps and a light inside each filled one. Lamp k needs k + 1
// whole steps, the same rule as LitLamps.
void CHudPlayerPanel::DrawPartnerLamps(f32 bx, f32 by, u32 lamps, i32 special) const {
  lamps = std::min(lamps, kLampCount);
  for (u32 k = 0; k < lamps; ++k) {
    const f32 dx = 24.0f * static_cast<f32>(k);
    const f32 lamp[4] = {bx + 90 + dx, by + 6, bx + 126 + dx, by + 54};
    DrawHudSprite(HudSprite(group, kHudSheetId, kPartnerLampFrameSprite), lamp, kHudLayerMain, 255);
    if (special - kLampSpecialStep * static_cast<i32>(k) >= kLampSpecialStep) {
      const f32 lit[4] = {bx + 96 + dx, by + 18, bx + 120 + dx, by + 42};
      DrawHudSprite(HudSprite(group, kHudSheetId, kPartnerLampLitSprite), lit, kHudLayerMain, 255);
    }
  }
}

namespace {
constexpr u32 kPartnerEmblemSprite = 146;  // + the emblem word 0-2
constexpr u32 kPartnerPortraitFrameSprite = 145;
constexpr f32 kPartnerNameAt[2] = {96.0f, 372.0f};
constexpr u32 kPartnerNameColour = 52;
}  // namespace

// Draws the other player's block from a readout of its own. Online, the name is printed and the
// block moves up by 77; offline an emblem stands at the corner, except in game mode 3. Flash and
// badges come last and do not depend on the readout.
void CHudPlayerPanel::DrawPartnerPanel(u32 partner) {
  SHudPlayerReadout r;
  const bool read = hud::PlayerReadout(partner, &r);
  f32 bx = rectB[0], by = rectB[1];
  ++partnerDraws.panels;
  if (HudFlag(eBF_ONLINE)) {
    CTextPrinter& printer = g_TextPrinter;
    printer.ResetStyle();
    printer.size = printer.lineHeight = 24.0f;
    printer.SetColor(kPartnerNameColour);
    char name[64];
    CTextPrinter::CopyText(name, sizeof name, hud::HudText(eHT_PARTNER_NAME, 0));
    printer.Print(name, kPartnerNameAt[0], kPartnerNameAt[1], kHudLayerText);
    printer.ResetStyle();
    by -= 77.0f;
  } else if (read && g_BattleGlobals.gameMode != 3) {
    // There are three emblems, so a word outside 0-2 falls back to the first.
    const u32 emblem = r.forceEmblem <= 2 ? r.forceEmblem : 0;
    const f32 e[4] = {bx - 18.0f, by - 24.0f, bx + 30.0f, by + 24.0f};
    DrawHudSprite(HudSprite(group, kHudSheetId, kPartnerEmblemSprite + emblem), e, kHudLayerMain, 255);
  }
  if (read && IsPartnerLeaderShown(r.leaderTroop)) {
    // The partner slot's character portrait, as the portrait group holds it.
    const SUiSpriteRecord* portrait = g_HudServices.mapData ? g_HudServices.mapData->GetPlayerPortrait(partner) : nullptr;
    // Without a portrait its frame is left out too, while the gauges below are still drawn.
    if (portrait) {
      const f32 frame[4] = {bx, by, bx + 276.0f, by + 96.0f};
      DrawSlices(HudSprite(group, kHudSheetId, kPartnerPortraitFrameSprite), frame, 60.0f, 72.0f, kHudLayerMain, 255,
                 nullptr);
      const f32 at[4] = {bx + 12.0f, by, bx + 96.0f, by + 84.0f};
      DrawHudSprite(portrait, at, kHudLayerMain, 255);
      ++partnerDraws.portraits;
    }
    const SHudLeaderLife life = ReadPartnerLeaderLife(*r.leaderTroop);
    DrawPartnerLife(bx, by, life.maxLife, life.life, life.secondary, LifeColourState(life.maxLife, life.life));
    ++partnerDraws.lives;
    DrawPartnerStock(bx, by, r.stockMax, r.stockValue);
    ++partnerDraws.stocks;
    DrawPartnerLamps(bx, by, r.lampLimit, PartnerSpecialValue(*r.leaderTroop, r));
    ++partnerDraws.lamps;
  }
  DrawPartnerFlash();
  DrawPartnerBadges();
}

// The cast makes the top bit of the 64 flag bits the sign, so a leader with that bit set is not
// shown.
bool IsPartnerLeaderShown(const CTroop* leader) { return leader && static_cast<i64>(leader->flags) >= 0; }

// A spawned leader's life comes from the character in the battle, anyone else's from the troop
// record. Secondary life is set equal to life, so the partner's bar has no ghost.
SHudLeaderLife ReadPartnerLeaderLife(const CTroop& leader) {
  SHudLeaderLife out;
  if (leader.flags & eTF_SPAWNED) {
    f32 life = 0.0f, maxLife = 0.0f;
    if (hud::TroopLeaderLife(&leader, &life, &maxLife)) {
      out.maxLife = static_cast<i32>(maxLife);
      out.life = out.secondary = static_cast<i32>(life);
    }
    return out;
  }
  // The record's life is scaled by 10, so 50 is shown as 500. Limiting it to a tenth of the
  // largest i32 first keeps the product from overflowing.
  out.maxLife = static_cast<i32>(std::min<u32>(leader.leaderMaxLife, 0x7FFFFFFF / 10) * 10);
  // A troop not in use or excluded keeps its maximum but no life, which draws an empty bar instead
  // of none.
  if ((leader.flags & eTF_IN_USE) && !(leader.flags & kTroopExclusionMask))
    out.life = out.secondary = static_cast<i32>(std::min<u32>(leader.leaderLife, 0x7FFFFFFF / 10) * 10);
  return out;
}

i32 PartnerSpecialValue(const CTroop& leader, const SHudPlayerReadout& r) {
  if (leader.flags & eTF_SPAWNED) return r.specialValue;
  // NaN would pass through the clamp and make the cast undefined, so values that are not finite
  // count as 0.
  return std::isfinite(leader.gaugeB) ? static_cast<i32>(std::clamp(leader.gaugeB, 0.0f, 1000.0f)) : 0;
}

// ---- the item pouch

namespace {
constexpr u32 kPouchFrameSprite = 18, kPouchSelectSprite = 16, kPouchMoreSprite = 25;  // more: common sheet
constexpr f32 kPouchOffset = 180.0f, kPouchStep = 96.0f, kPouchEase = 0.1f, kPouchSlideShift = 48.0f;
constexpr f32 kPouchFrame[4] = {0, 0, 164, 108};
constexpr f32 kPouchIcon[4] = {60, 15, 132, 87};       // rect 46, and the use animation's icon
constexpr f32 kPouchIconOpen[4] = {36, -12, 156, 108};  // rect 47, and the selection frame
constexpr f32 kPouchMore[4] = {129, 18, 165, 66};
constexpr f32 kPouchNameAt[2] = {132, 28};
constexpr f32 kPouchNameGlyph = 42.0f, kPouchRingStarts[2] = {0.0f, 0.3f}, kPouchRingAlpha = 204.0f;
constexpr f32 kHalfPi = 1.5707964f;
}  // namespace

f32 CHudPlayerPanel::PouchOpenFactor() const {
  if (pouchListTime < kPouchEase) return 1.0f - std::sin(HudRamp(kPouchEase - pouchListTime, 0.0f, kPouchEase) * kHalfPi);
  if (pouchListOpen && kPouchListTime - pouchListTime < kPouchEase)
    return std::sin(HudRamp(kPouchListTime - pouchListTime, 0.0f, kPouchEase) * kHalfPi);
  return 1.0f;
}

// Uses the same two time windows as PouchOpenFactor, but without the sine, so the icons fade
// evenly while the frame eases.
f32 CHudPlayerPanel::PouchListAlpha() const {
  if (pouchListTime < kPouchEase) return HudRamp(pouchListTime, 0.0f, kPouchEase);
  if (pouchListOpen) return HudRamp(kPouchListTime - pouchListTime, 0.0f, kPouchEase);
  return 1.0f;
}

void CHudPlayerPanel::DrawPouchFrame(f32 px, f32 py, u32 slots, u32 layer) const {
  f32 r[4];
  Offset(kPouchFrame, px, py, r);
  if (pouchListTime > 0.0f) {
    // One slot never opens the list: no frame while its timer runs.
    if (slots < 2) return;
    // Room for the further slots: three slots fully open add 2 × 96 to the width of 164, making
    // 356.
    r[2] += static_cast<f32>(slots - 1) * kPouchStep * PouchOpenFactor();
  }
  DrawSlices(HudSprite(group, kHudSheetId, kPouchFrameSprite), r, 48.0f, 48.0f, layer, 255, nullptr);
}

void CHudPlayerPanel::DrawPouchMore(f32 px, f32 py, u32 layer) const {
  f32 r[4];
  Offset(kPouchMore, px, py, r);
  DrawHudSprite(HudSprite(common, kHudCommonSheetId, kPouchMoreSprite), r, layer, 255);
}

// Slot i sits 96 further right per place. During opening and closing alpha also shortens that
// distance, so the icons fan out of the first place: at 0.5, icon 2 stands 96 instead of 192 to
// the right.
void CHudPlayerPanel::DrawPouchItem(f32 px, f32 py, u32 i, u32 item, bool selected, f32 slide, f32 alpha,
                                    u32 layer) {
  f32 base[4];
  Offset(selected ? kPouchIconOpen : kPouchIcon, px, py, base);
  const f32 shift = static_cast<f32>(i) * kPouchStep + slide;
  f32 r[4] = {base[0] + shift, base[1], base[2] + shift, base[3]};
  if (alpha < 1.0f) {
    r[0] = base[0] + (r[0] - base[0]) * alpha;
    r[2] = base[2] + (r[2] - base[2]) * alpha;
  }
  DrawItemIcon(item, r, layer, AlphaByte(alpha * 255.0f));
}

void CHudPlayerPanel::DrawPouchUse(f32 px, f32 py, u32 layer) const {
  // The cooldown counts down from its full length, so this is the time since the item was used.
  const f32 e = kPouchCooldown - pouchCooldown;
  char name[128];
  const char* itemName = hud::HudText(eHT_ITEM_NAME, pouchUsedItem);
  const S_FORMAT_ARGS args{nullptr, 0, &itemName, 1};
  FormatText(name, sizeof name, hud::HudText(eHT_ITEM_PLATE_FORMAT, 0), args);
  CTextPrinter& printer = g_TextPrinter;
  printer.ResetStyle();
  // The size has to be set before measuring, because the plate is widened by the measured width.
  printer.size = printer.lineHeight = kPouchNameGlyph;
  f32 width = 0.0f;
  printer.MeasureWidth(name, &width, nullptr, 0);
  const f32 plate[4] = {px + kPouchFrame[0], py + kPouchFrame[1], px + kPouchFrame[2] + width, py + kPouchFrame[3]};
  DrawSlices(HudSprite(group, kHudSheetId, kPouchFrameSprite), plate, 48.0f, 48.0f, layer, 255, nullptr);
  printer.SetColor(1);
  printer.Print(name, px + kPouchNameAt[0], py + kPouchNameAt[1], kHudLayerText);
  printer.ResetStyle();
  f32 icon[4];
  Offset(kPouchIcon, px, py, icon);
  DrawItemIcon(pouchUsedItem, icon, layer, 255);
  // Two rings of the icon swell and fade, 0.3 s apart.
  for (f32 start : kPouchRingStarts) {
    const f32 p = HudRamp(e, start, 1.0f);
    // The second ring waits 0.3 s, and a ring that has finished is left out. Halfway a ring is
    // 1.75 times the icon's size with an alpha of 102.
    if (e < start || p >= 1.0f) continue;
    const f32 grow = 1.0f + 1.5f * p;
    const f32 cx = (icon[0] + icon[2]) / 2.0f, cy = (icon[1] + icon[3]) / 2.0f;
    const f32 hw = (icon[2] - icon[0]) / 2.0f * grow, hh = (icon[3] - icon[1]) / 2.0f * grow;
    const f32 ring[4] = {cx - hw, cy - hh, cx + hw, cy + hh};
    DrawItemIcon(pouchUsedItem, ring, layer, AlphaByte((1.0f - p) * kPouchRingAlpha));
  }
}

// Shows one of three states: the use animation while the cooldown runs, the open list, or the
// current item alone with a mark that there is more.
void CHudPlayerPanel::DrawPouch(u32 layer) const {
  IHudPouch* pouch = g_HudServices.pouch;
  if (!pouch) return;
  const f32 px = pouchOrigin[0] + kPouchOffset, py = pouchOrigin[1];
  if (pouchCooldown > 0.0f) return DrawPouchUse(px, py, layer);
  const u32 slots = std::min(pouch->GetSlotCount(), 4u);
  if (slots == 0) return;
  const u32 current = pouch->GetCurrentSlot();
  DrawPouchFrame(px, py, slots, layer);
  const u32 currentItem = current < 4 ? pouch->GetSlotItem(current) : kHudNoItem;
  if (pouchListTime > 0.0f && slots >= 2) {
    const f32 direction = pouchStepBack ? -1.0f : 1.0f;
    // After a step the row starts 48 pixels off, on the side given by the direction, and slides
    // into place; halfway it is 24 off.
    const f32 slide = (1.0f - HudRamp(kPouchSlideTime - pouchSlide, 0.0f, kPouchSlideTime)) * kPouchSlideShift * direction;
    const f32 alpha = PouchListAlpha();
    u32 position = 1;
    for (u32 n = 1; n < slots; ++n) {
      // The row begins at the current slot and wraps around: with three slots and slot 2 current,
      // slots 0 and 1 follow. The current one is drawn after them, so it lies on top.
      const u32 slot = (current + n) % slots;
      DrawPouchItem(px, py, position++, pouch->GetSlotItem(slot), false, slide, alpha, kHudLayerText);
    }
    DrawPouchItem(px, py, 0, currentItem, true, slide, alpha, kHudLayerText);
    f32 frame[4];
    Offset(kPouchIconOpen, px, py, frame);
    DrawHudSprite(HudSprite(group, kHudSheetId, kPouchSelectSprite), frame, kHudLayerText, 255);
    return;
  }
  if (slots >= 2) DrawPouchMore(px, py, layer);
  DrawPouchItem(px, py, 0, currentItem, false, 0.0f, 1.0f, layer);
}
