#pragma once
// CHudClockGauge: the dial of the battle's time of day. Twelve two-hour
// sectors, the ones outside the battle's span dimmed, a hand moving from
// the start period toward the end as battle time passes, and a day/night
// switch animation (with a battle event) whenever the battle clock crosses
// between day and night. Updated in seconds.
#include "game/hud/hud_common.h"
#include "game/ui/menu/menu_object.h"

class CHudClockGauge : public CMenuObject {
 public:
  enum : u32 { kSwitchStart = 0, kSwitchFlash = 2, kSwitchReturn = 4, kSwitchEnd = 5, kSwitchIdle = 6 };
  // Mode: 0 running; otherwise no day/night handling; 2 also keeps the hand
  // at the start and shows no end marker.
  enum : u32 { kModeRunning = 0, kModeFrozenHand = 2 };
  static constexpr u32 kSeSwitch = 51, kSeSwitchStory = 498;
  static constexpr u32 kDayNightEvent = 5;
  static constexpr f32 kSwitchDisplacement[2] = {762.0f, 460.0f};

  CHudClockGauge(const CUiResourceGroup* hudGroup, const CUiResourceGroup* commonGroup)
      : hud(hudGroup), common(commonGroup) {}

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // No closing animation.
  void Close() override { Hide(); }

  void StepSwitch(f32 dt);
  // Periods 0-3 and 10-11 are night.
  [[nodiscard]] static u32 IsNightPeriod(u32 period) { return period < 4 || period >= 10; }
  // The battle clock's two-hour period (0-11).
  [[nodiscard]] static u32 CurrentPeriod();
  // Hand and end marker angles in degrees, clockwise from the dial's top.
  [[nodiscard]] f32 HandAngle() const;
  [[nodiscard]] f32 EndAngle() const;
  // The gauge's offset from its corner during the switch animation.
  void SwitchOffset(f32 out[2]) const;
  // Alpha and scale of the switch flash copy that starts `lead` seconds
  // early (0 or 0.3).
  void FlashCopy(f32 lead, f32* alpha, f32* scale) const;

  const CUiResourceGroup* hud;
  const CUiResourceGroup* common;
  u32 startPeriod = 12;
  u32 isNight = 2;
  u32 switchState = kSwitchIdle;
  u32 clockMode = kModeRunning;
  f32 switchTime = 0.0f;
  u32 periodCount = 0;
};

// Sets the gauge up for a battle: start period, the scenario's span and the
// clock mode; the night flag from the battle clock.
void SetupBattleClockGauge(CHudClockGauge* gauge, u32 startPeriod, u32 scenarioId, u32 clockMode);
