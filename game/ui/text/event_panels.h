#pragma once
// The small panels an event scene shows beside its message and choice
// windows: CEventCaption, a one- or two-line place or person caption shown
// for 1.5 s; CEventBanner, an image in a band across the middle of the
// screen for 2.75 s; CEventOverlay, the corner and bottom pieces that
// slide in and out with the scene. Their sprites come from the owner's
// resource group (event sheet 7404, banner sheet 9465) and the common
// sheet; caption texts from lists 24-28 of the main text bank.
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/text/event_choice_window.h"

inline constexpr u32 kEventBannerSheetId = 9465;

class CEventCaption : public CMenuObject {
 public:
  enum : i32 { kNone = -1, kPersonPair = 0, kPlacePair = 1, kOneLine = 2 };
  static constexpr u32 kTextsPerList = 20;
  static constexpr f32 kShowSeconds = 1.5000001f;

  CEventCaption() { slideKind = 3; }

  // Shows when the opening ends; closes after the show time or on the
  // close request; hides when the closing ends. 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  void SetTexts(u32 a, u32 b) {
    first = a;
    second = b;
  }
  // Back-buffer pixels, kept on the virtual screen.
  void SetPosition(f32 x, f32 y);
  // The texts of this kind; null for none or an index outside its list.
  const char* GetFirstText() const;
  const char* GetSecondText() const;

  i32 kind = kNone;
  u32 first = 0;
  u32 second = ~0u;
  f32 position[2] = {0, 0};
  f32 showTime = kShowSeconds;
  f32 shownTime = 0.0f;
  u32 closeRequest = 0;

 private:
  void DrawOneLine(const char* text, u32 layer) const;
  void DrawTwoLines(const char* upper, const char* lower, u32 layer) const;
};

class CEventBanner : public CMenuObject {
 public:
  static constexpr f32 kShowSeconds = 2.7500002f;
  static constexpr f32 kFullFade = 0.083333336f;

  explicit CEventBanner(const CUiResourceGroup& group) : group(group) {}

  // Opening: shown with an image, hidden at once without. Open: the early
  // fade or the show time runs out into Close. Closing: hidden. 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Kinds 0 and 1: the banner sheet's first sprite; others the given
  // sheet's. No image while the group lacks the sheet.
  void SetImage(i32 kind, u32 sheetId);

  const CUiResourceGroup& group;
  f32 timer = 0.0f;  // seconds left
  const SUiSpriteRecord* image = nullptr;
  f32 earlyFade = 0.0f;  // seconds; above 0: fading out over it

 private:
  const SUiSpriteRecord* EventSprite(u32 n) const;
};

class CEventOverlay : public CMenuPart {
 public:
  explicit CEventOverlay(const CUiResourceGroup& group) : group(group) { slideKind = 3; }

  void Draw(u32 layer) override;

  const CUiResourceGroup& group;
};
