#pragma once
// The battle's message window: a framed box at the top of the screen with up
// to three lines revealed character by character, an optional speaker name
// plate and portrait (left, or right for a right-side speaker), a choice
// cursor when the lines are choices, highlight frames and underlines around
// regions the caller lends for one draw, and a continue indicator. The
// battle presentation and the event director fill, open, close and draw it;
// the base text box carries the open/close fades. Main thread only.
#include "game/ui/menu/menu_text_box.h"

// Two rectangles (left, top, right, bottom) relative to the text origin; a
// second rectangle of zero width is absent.
struct SNoticeHighlight {
  f32 rects[2][4];
};

class CNoticeLayout : public CMenuTextBoxEx {
 public:
  static constexpr u32 kLineBytes = 512;
  static constexpr f32 kRevealStep = 0.05f;

  CNoticeLayout() { secondsPerChar = kRevealStep; }

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  void Draw(u32 layer) override;
  // The indicator's turn and the typewriter, by the frame's seconds.
  void AdvanceReveal(f32 seconds) override;

  // Lines and name are cut to 511 bytes on a character boundary; a variant
  // above 4 is stored as 0.
  void SetText(const char* line0, const char* name, u32 count, i32 person, u32 variant, const char* line1,
                const char* line2, u32 right);
  void SetTextOffset(i32 x, i32 y) {
    textOffsetX = x;
    textOffsetY = y;
  }
  // The lines go; the speaker name stays.
  void ClearTexts();
  void NextChoice();
  void PrevChoice();

  char lines[3][kLineBytes] = {};
  char speakerName[kLineBytes] = {};
  i32 textOffsetX = 0, textOffsetY = 0;
  // Borrowed for one draw: the caller points them at its tables and clears
  // them afterwards; never freed here.
  const SNoticeHighlight* highlightRects = nullptr;
  const u32* highlightIds = nullptr;
  i32 highlightCount = 0;
  i32 highlightIndex = -1;
  u32 highlightNameFirst = 0;  // entry 0 stands for the name plate
  u32 indicatorMode = 0;       // 2 also reveals 2.5 times faster
  f32 indicatorPhase = 0.0f;   // seconds, 1 down to 0, one turn a second
  u32 lineCount = 0;
  i32 cursor = 0;
  i32 portraitPerson = -1;
  u32 portraitVariant = 0;
  f32 namePlateRect[4] = {};
  u32 rightSide = 0;

 private:
  // True when every line was printed to its end.
  bool DrawLines(u8 alpha, u32 layer);
  void DrawHighlights(u32 layer);
  void DrawUnderlines(u32 layer);
  void DrawIndicator(u8 alpha, u32 layer);
  void DrawPortrait(u8 alpha, u32 layer);
  f32 OriginX() const { return static_cast<f32>(boxX) + GetSlideX(slideKind); }
  f32 OriginY() const { return static_cast<f32>(boxY) + GetSlideY(slideKind); }
};
