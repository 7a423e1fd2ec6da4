#pragma once
// Flow states 19, 20 and 21: pushed over a running battle, they swap or
// respawn characters, or change the battle clock, under the loading
// indicator on a black screen, and pop once the new characters' models are
// ready (19 also waits out its minimum time). They leave the screen black:
// the battle's Resume fades it in. The battle's calls are
// g_FlowServices.battleSwitch (states/battle_switch_host.h); without it the
// states pop once their time has run out.
#include "game/session/flow_state.h"

class IBattleSwitchHost;

// The shared 2-D draw and construction of the three: the loading indicator
// reset on construction, drawn at layer 13 while it exists.
class CBattleSwitchStateBase : public CFlowState {
 public:
  static constexpr u32 kIndicatorLayer = 13;

  CBattleSwitchStateBase();
  void Draw2D() override;

 protected:
  // The load queue and the characters' pending loads kicked, the indicator
  // stepped.
  void KickAndStep(f32 factor);
  static IBattleSwitchHost* Host();
};

// 19. p1 mode: 0 swap to the partner force (battle flag bit 44), 1 a new
// character for player 1 (p2), 2 the same in the field; p3 the minimum time
// in frames of 1/60 s.
class CLeaderSwitchState final : public CBattleSwitchStateBase {
 public:
  static constexpr u32 kNoForce = 4;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;

  u32 GetForce() const { return m_force; }
  f32 GetRemaining() const { return m_remaining; }
  bool IsIndicatorVisible() const { return m_indicatorVisible != 0; }

 private:
  u32 m_force = kNoForce;
  f32 m_remaining = 0.0f;
  u32 m_indicatorVisible = 1;
};

// 20. p1 the player's officer's new character.
class COfficerCharaChangeState final : public CBattleSwitchStateBase {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;

  bool HasOfficer() const { return m_hasOfficer != 0; }

 private:
  u32 m_hasOfficer = 0;
  u32 m_spawned = 0;
};

// 21. p1 0: the clock to 14:00 (time code 7), 1: to 20:00 (code 10); any
// other value is taken as 0.
class CTimeOfDayState final : public CBattleSwitchStateBase {
 public:
  static constexpr u32 kAfternoonCode = 7, kEveningCode = 10;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;

  static u32 TimeCodeOf(u32 p1) { return p1 == 1 ? kEveningCode : kAfternoonCode; }
};
