#include "game/hud/hud_player_panel.h"

#include <algorithm>
#include <cstring>

#include "game/hud/hud_services.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/ui_services.h"

namespace {
constexpr f32 kPartnerFlashTime = 3.0f;
constexpr f32 kPartnerBlinkStep = 0.13f;
constexpr f32 kBadgeTime = 1.1f;
constexpr f32 kComboBurstTime = 0.25f;
constexpr f32 kComboPopTime = 0.0833f;
constexpr f32 kKoPopTime = 0.2f;
constexpr f32 kLowLifeBandTime = 1.2f;
constexpr f32 kAwakenFadeTime = 0.25f;
constexpr f32 kGlintStep = 0.13f;
constexpr f32 kGlintPause = 0.2f;
constexpr i32 kGlintStock = 1000;
constexpr i32 kLampSpecialStep = 200;
constexpr u32 kLampCount = 5;
// A notice ends once less than this is left.
constexpr f32 kNoticeEnd = 1.1920929e-5f;
}  // namespace

void CHudPlayerPanel::SetPlacement(const f32 rect[4]) {
  std::memcpy(blockRect, rect, sizeof(blockRect));
  std::memcpy(pouchOrigin, rect, sizeof(pouchOrigin));
}
void CHudPlayerPanel::SetRectB(const f32 rect[4]) { std::memcpy(rectB, rect, sizeof(rectB)); }
void CHudPlayerPanel::SetRectC(const f32 rect[4]) { std::memcpy(rectC, rect, sizeof(rectC)); }

void CHudPlayerPanel::SetPlayer(u32 index) {
  player = index;
  pouchPlayer = index;
  RefreshKoDigits();
}

void CHudPlayerPanel::ResetForBattle() {
  clock = 0.0f;
  g_BlinkPulse.Start();
}

void CHudPlayerPanel::SplitDigits(u32 v, u32* digits, u32 count) {
  for (u32 i = 0; i < count; ++i, v /= 10) digits[i] = v % 10;
}

u32 CHudPlayerPanel::LitLamps(i32 specialValue) {
  const i32 n = specialValue / kLampSpecialStep;
  u32 mask = 0;
  for (u32 k = 0; k < kLampCount; ++k)
    if (n > static_cast<i32>(k)) mask |= 1u << k;
  return mask;
}

void CHudPlayerPanel::RefreshKoDigits() {
  SHudPlayerReadout r;
  r.koTally = 0;
  if (!hud::PlayerReadout(player, &r)) r.koTally = koShown;
  koShown = std::min(r.koTally, kKoCap);
  SplitDigits(koShown, koDigits, 6);
}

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
    case 3: comboBurst = kComboBurstTime; break;
    case 4: milestoneTimer = kMilestoneTime; break;
    case 5: partnerLevelBadge = kBadgeTime; break;
    case 6: partnerGradeBadge = kBadgeTime; break;
    default: break;
  }
}

void CHudPlayerPanel::StartPartnerFlash() {
  partnerFlash = kPartnerFlashTime;
  partnerBlink = kPartnerBlinkStep;
  UiPlaySe(kSePartnerFlash);
}

void CHudPlayerPanel::ResetPartnerFlash() {
  partnerFlash = 0.0f;
  partnerBlink = 0.0f;
  RefreshKoDigits();
}

void CHudPlayerPanel::OnItemPickup() { UiPlaySe(kSeItemPickup); }

void CHudPlayerPanel::Update(f32 step) {
  // Without a readout nothing the battle drives changes: the counters are
  // compared with what they already show.
  SHudPlayerReadout r;
  if (!hud::PlayerReadout(player, &r)) {
    r = SHudPlayerReadout{};
    r.koTally = koShown;
    r.comboCount = comboShown;
  }
  if (r.decided) {
    lampMask = 0;
    litLamps = 0;
    return;
  }
  clock += step;

  if (r.hudHidden) {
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
  if (r.awakened && awakenFade == 0.0f) awakenFade = kAwakenFadeTime;
  // Hidden or awakened: no lamp counts as lit.
  litLamps = (r.hudHidden || r.awakened) ? 0 : lit;
  chargeShown = r.chargeCount;

  if (partnerFlash >= 0.0f) partnerFlash -= step;
  if (partnerBlink >= 0.0f) partnerBlink -= step;
  if (awakenFade > 0.0f) {
    awakenFade -= step;
    if (awakenFade <= 0.0f) awakenFade = -1.0f;
  }

  if (r.commandActive) {
    if (lowLifeBand >= 0.0f) lowLifeBand -= step;
    if (lowLifeBand < 0.0f && r.life < static_cast<i32>(static_cast<f32>(r.maxLife) * 0.25f))
      lowLifeBand = kLowLifeBandTime;
  }

  if (levelNotice || gradeNotice) {
    noticeTimer -= step;
    if (noticeTimer < kNoticeEnd) {
      noticeTimer = -1.0f;
      levelNotice = gradeNotice = 0;
    }
  }

  sawtooth -= step;
  if (sawtooth < 0.0f) sawtooth += 1.0f;

  if (milestoneTimer > 0.0f) {
    milestoneTimer -= step;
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
    if (comboPulse < 0.0f) comboPulse += comboPeriod;
  }
  StepComboCounter(step, r.comboCount);

  if (partnerLevelBadge > 0.0f) partnerLevelBadge -= step;
  if (partnerGradeBadge > 0.0f) partnerGradeBadge -= step;
}

void CHudPlayerPanel::StepKoCounter(f32 step, u32 tally) {
  if (koPop > 0.0f) {
    koPop -= step;
    return;
  }
  const u32 now = std::min(tally, kKoCap);
  if (now == koShown) return;
  const u32 old = koShown;
  if (old / 100 != now / 100 && milestoneTimer <= 0.0f) {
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
      const u32 h = now / 100;
      milestoneDigits[2] = h % 10;
      milestoneDigits[3] = h / 10;
    }
  }
  koPop = kKoPopTime;
  std::memcpy(koOldDigits, koDigits, sizeof(koDigits));
  SplitDigits(now, koDigits, 6);
  koShown = now;
}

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
  auto milestone = [&](f32 period, f32 glow, u32 value) {
    comboPeriod = period;
    comboGlow = glow;
    shown = value;
    comboBurst = kComboBurstTime;
  };
  // A jump past several milestones shows the lowest first.
  if (count >= 100 && old < 100) {
    milestone(1.5f, 64.0f, 100);
  } else if (old >= 100 && old < 500 && count >= 500) {
    milestone(0.833f, 96.0f, 500);
  } else if (old >= 500 && old < 1000 && count >= 1000) {
    milestone(0.333f, 128.0f, 1000);
  } else if (count < 100) {
    comboPeriod = kComboNoPulse;
    comboGlow = 0.0f;
  }
  comboPop = kComboPopTime;
  SplitDigits(old, comboOldDigits, 4);
  SplitDigits(shown, comboDigits, 4);
  comboShown = shown;
}
