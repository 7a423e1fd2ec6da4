#pragma once
// CMenuDialog: the header bar of menu pages. A centred label in a frame,
// the two page-button icons at its ends, two arrows that bob outwards while
// the header cycles, an optional icon on a backing that tilts after each
// step, and a choice index the player cycles with the pad's page buttons.
// Pages embed it, lay it out once, set label, colours and icon, then Step
// and Render it with themselves; Update answers 3 when the index changed.
// Main thread only.
#include "game/ui/menu/menu_object.h"

struct SUiSpriteRecord;

class CMenuDialog : public CMenuObject {
 public:
  static constexpr u32 kLabelBytes = 260;  // 259 bytes and the terminator
  static constexpr i32 kNoPad = 2;
  static constexpr f32 kTiltTime = 0.3f;  // seconds; also "no tilt running"
  static constexpr i32 kLabelSize = 36;
  static constexpr u32 kChanged = 3;
  enum : u32 { kStepForward = 0, kStepBack = 1 };

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Arrows 36 x 48 and page buttons 72 x 36 at their top-left corners, the
  // label box, and the frame around the two buttons; arrows on, frame off.
  void SetLayout(f32 leftArrowX, f32 leftArrowY, f32 leftButtonX, f32 leftButtonY, f32 labelX, f32 labelY,
                 f32 labelW, f32 labelH, f32 rightButtonX, f32 rightButtonY, f32 rightArrowX, f32 rightArrowY);
  // Frame = rect; buttons 4 px inside its ends, label between, all three
  // 36 high about its middle; arrows off, the frame flag unchanged.
  void SetLayoutFromRect(const f32 rect[4]);
  // Frame = (x, y, x + w, y + h), drawn: call it after SetLayout.
  void SetRect(f32 x, f32 y, f32 w, f32 h);
  void SetColors(i32 colour, i32 outlineColour, i32 edgeMode);
  // Nothing for a null sprite; only the rect's left and top place it.
  void SetIcon(const SUiSpriteRecord* sprite, const f32 rect[4]);
  // Copied (cut on a character boundary); null is the empty text.
  void SetLabel(const char* text);
  // `count` choices from index 0 for player `pad`; a single choice never
  // cycles, otherwise `enable` decides.
  void SetHighlight(i32 pad, u32 count, u32 enable);

  // The icon backing's tilt (radians): up to 30 degrees and back over the
  // tilt time, negative after a step back.
  f32 GetTiltAngle() const;

  f32 frame[4] = {};
  f32 leftButton[4] = {};
  f32 labelRect[4] = {};
  f32 rightButton[4] = {};
  f32 leftArrow[4] = {};
  f32 rightArrow[4] = {};
  u32 arrowsOn = 0;
  u32 frameOn = 0;
  u32 count = 0;
  u32 index = 0;
  i32 pad = 0;
  i32 secondPad = kNoPad;
  u32 direction = kStepForward;
  f32 arrowPhase = 0.0f;  // seconds, wraps at 1
  f32 tiltTimer = 0.0f;   // seconds, up to kTiltTime
  i32 labelSize = kLabelSize;
  char label[kLabelBytes] = {};
  const SUiSpriteRecord* icon = nullptr;
  u32 iconOn = 0;
  f32 iconRect[4] = {};
  i32 labelColour = 173;
  i32 labelOutline = 51;
  i32 labelEdge = 0;
  u8 labelAlpha = 255;
  u32 cycling = 1;
};
