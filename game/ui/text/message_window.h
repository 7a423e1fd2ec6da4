#pragma once
// CMessageWindow: the speech window of event scenes and of the 2-D event
// script player. A paged, typewriter-revealed text box along the bottom of
// the screen with the speaker's portrait, a name plate and a next-page
// indicator. A change of speaker, portrait variant or name cross-fades the
// portrait or plate over five frames; the page's font shrinks until it
// fits three lines and the name's until it fits its plate.
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_text_box.h"

class CMessageWindow : public CMenuTextBoxEx {
 public:
  static constexpr u32 kNameBytes = 64;
  static constexpr f32 kCrossFade = 0.0833f;  // seconds
  static constexpr i32 kWindowX = 384, kWindowY = 762;
  static constexpr i32 kMaxLines = 3;

  explicit CMessageWindow(const CUiResourceGroup& group);
  ~CMessageWindow() override = default;

  // The typewriter step; then the cross-fade and indicator timers run.
  void AdvanceReveal(f32 seconds) override;
  // Frame, portraits, name plates and indicator; fits the page's font.
  void DrawFrame(u32 layer) override;
  // Speaker, variant and names forgotten.
  void OnClose() override;
  // The printer's wrap width.
  void DrawDecoration(u32 layer) override;

  // -1: none (the portrait fades out, the variant returns to 0).
  void SetSpeaker(i32 id);
  void SetVariant(i32 v);
  // Null empties it; at most 63 bytes are kept.
  void SetName(const char* text);
  // Shown: the fade-out. Fading in: fading out from where it is. Else
  // nothing.
  void Dismiss();

  // The size at which the current page wraps into three lines at most
  // (1 when none does).
  i32 FitPageSize() const;
  // The size at which the name fits its 240-pixel area (1 when none does).
  static f32 FitNameSize(const char* name);

  const CUiResourceGroup& group;
  i32 speaker = -1;
  i32 previousSpeaker = -1;
  i32 variant = 0;
  i32 previousVariant = 0;
  u32 side = 0;  // 0 portrait and name on the left, 1 on the right
  char name[kNameBytes] = {};
  char previousName[kNameBytes] = {};
  u32 indicatorMode = 0;  // 0 arrow while typing, then the page cursor; 1, 2 both
  f32 indicatorTimer = 1.0f;
  f32 crossFadeTimer = -1.0f;

 private:
  void DrawPortrait(i32 id, i32 v, u8 alpha, u32 layer) const;
  void DrawNamePlate(const char* text, u8 alpha, u32 layer) const;
  void DrawIndicator(u8 alpha, u32 layer) const;
};
