#pragma once
// CHudMessagePanel: the base of the HUD's timed message panels. A panel is
// asked for (state 1), may wait for its voice line to start (2), fades open
// (3), stays for its reading time or as long as its voice speaks (4), holds
// a moment (5) and fades closed (6) back to idle. The owner steps it with
// UpdatePanel every frame and draws it with Render.
//
// CHudSpeechPanel: the panel of a speaking character: portrait, name plate
// and one line of text, on the left or right of the lower screen.
#include "game/hud/hud_common.h"
#include "game/ui/menu/menu_object.h"

class CHudMessagePanel : public CMenuObject {
 public:
  enum : u32 {
    kIdle = 0,
    kRequested = 1,
    kWaitVoice = 2,
    kOpeningPanel = 3,
    kShown = 4,
    kHolding = 5,
    kClosingPanel = 6,
  };
  static constexpr f32 kVoiceStartWait = 6.0f;   // seconds a voice may take to start
  static constexpr f32 kVoiceOverrun = -15.0f;   // the longest a voice holds the panel past its time
  static constexpr u32 kSlideFadeOnly = 3;

  CHudMessagePanel();
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  // DrawMain, then the text on layer 12 while open.
  void Draw(u32 layer) override;

  virtual void StepAnimation(f32 seconds);
  virtual void DrawMain(u32 layer);
  virtual void DrawText(u32 layer);

  // dt in frames (1/60 s).
  void UpdatePanel(f32 dt);
  // The measured character count x 0.08 s (mode 0) or 0.06 s (mode 1),
  // within 3-6 s; 3 s for modes from 2 up. Measured with the printer's style.
  static f32 GetReadingTime(const char* text, u32 mode);

  u32 panelState = kIdle;
  f32 displayTime = -1.0f;
  f32 holdTime = -1.0f;
  f32 countdown = -1.0f;
  u32 autoClose = 1;
  i32 voiceId = -1;
  f32 voiceFade = 0.0f;
  i32 x = 0, y = 0, w = 0, h = 0;

 private:
  void StepState(f32 seconds);
};

class CHudSpeechPanel : public CHudMessagePanel {
 public:
  static constexpr u32 kNameBytes = 128;
  static constexpr u32 kTextBytes = 384;
  static constexpr f32 kPhaseTime = 0.15f;
  enum : u32 { kElementBody = 0, kElementPortrait = 1, kElementNamePlate = 2, kElementText = 3, kElementName = 5 };

  // The HUD group (sheet 17218) and the composite's text list; either may be
  // null (nothing of it drawn).
  CHudSpeechPanel(const CUiResourceGroup* hudGroup, SHudTextList* textList);

  void StepAnimation(f32 seconds) override;
  void DrawMain(u32 layer) override;
  void DrawText(u32 layer) override;

  // A line from a person; a null name takes the person's display name. Side
  // 0 left, 1 right. Restarts the cycle from any state.
  void ShowLine(u32 person, const char* text, i32 voice, f32 fade, const char* nameOverride, u32 side,
                u32 autoCloseFlag);
  // Stops a busy voice; the panel closes on the next unpaused frame.
  void Dismiss();
  void SetPortrait(u32 person, u32 side, u32 variant);
  // Left, top, right, bottom on the 1920x1080 screen; zeros for an element
  // without a place.
  static void GetLayoutRect(u32 side, u32 element, f32 out[4]);

  const CUiResourceGroup* group;
  SHudTextList* textList;
  u32 phase = 3;
  f32 phaseTime = 0.0f;
  u32 side = 0;
  const SUiSpriteRecord* portrait = nullptr;  // the speaker's icon image
  f32 portraitBox[4] = {};
  char name[kNameBytes] = {};
  char text[kTextBytes] = {};
  u8 alpha = 255;
  u32 portraitInset = 0;
  f32 nameSpare = 0.0f;
  f32 textSize = 24.0f;  // the size the text was laid out at

 private:
  void SetPhase(u32 p) {
    phase = p;
    phaseTime = 0.0f;
  }
};
