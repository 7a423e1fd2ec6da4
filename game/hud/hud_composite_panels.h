#pragma once
// The least forms of the announcement and speech panels and of the two
// full-screen banners that the HUD composite is built over: only the state
// words and countdowns the composite tests. Their full forms (texts,
// portraits, stamps and the banners' draws) belong with the message panels;
// these keep the composite buildable and testable until they join it.
#include "game/ui/menu/menu_object.h"

class CHudMessagePanel : public CMenuObject {
 public:
  enum : u32 { kPanelIdle = 0 };
  u32 Update(f32) override { return 0; }
  void Draw(u32) override {}
  // The panel's own timers, stepped with the frame factor.
  void UpdatePanel(f32 factor) { Step(factor); }
  bool IsMessageShowing() const { return panelState != kPanelIdle; }

  u32 panelState = kPanelIdle;
};

class CHudAnnouncePanel : public CHudMessagePanel {};
class CHudSpeechPanel : public CHudMessagePanel {};

// A full-screen banner: showing while its state is neither 5 nor 6; its
// countdown runs from 1.8 s down.
class CHudBanner {
 public:
  enum : u32 { kDone = 5, kIdle = 6 };
  static constexpr f32 kCountdown = 1.8f;

  void Reset() {
    countdown = -1.0f;
    state = kIdle;
    flag = 0;
  }
  void Update(f32 seconds) {
    if (IsShowing() && countdown > 0.0f) countdown -= seconds;
  }
  bool IsShowing() const { return state != kDone && state != kIdle; }
  bool IsPast045() const { return countdown < 0.45f; }
  bool IsPast080() const { return countdown < 0.8f; }

  f32 countdown = -1.0f;
  u32 state = kIdle;
  u32 flag = 0;
};
class CHudBriefingBanner : public CHudBanner {};
class CHudCutInBanner : public CHudBanner {};
