#pragma once
// The pieces every settings page of the options menu is built from: the row
// list (setting rows 72 px apart, then the defaults and the confirm button),
// the help line that explains the row under the cursor, and the value
// selectors, which all follow one left/right rule: left lowers the value and
// right raises it, both stop at the ends (no wrap), and a change plays sound 0.
//
// A page creates these parts in its OnInit, registers them as children (the
// row list and the selectors not opened and not stepped by the window: the
// page steps them itself), makes exactly one selector active each frame (the
// one on the cursor row) and destroys them in OnTerm. Main thread only.
#include "game/ui/lists/image_pair_panel.h"

struct S_UI_PAD;

// Setting row r of a page: left 150, top 222 + 72 r, 84 high.
constexpr f32 kOptionRowLeft = 150.0f;
constexpr f32 kOptionRowTop = 222.0f;
constexpr f32 kOptionRowPitch = 72.0f;
constexpr f32 kOptionRowHeight = 84.0f;
// Right edges of the selectors and of the row bars.
constexpr f32 kOptionSelectorRight = 1746.0f;
constexpr f32 kOptionBarRight = 1770.0f;

// Menu text lists the options screens read.
constexpr u32 kOptionQuestionList = 5;
constexpr u32 kOptionLabelList = 6;
constexpr u32 kOptionEntryList = 7;
constexpr u32 kOptionKeyList = 18;

// The rectangle of setting row r with the given right edge.
void GetOptionRowRect(u32 row, f32 right, f32 out[4]);
// Text-table colours and style of a selector or row label: the highlight
// (colour 57, outline 56, the edge style 3), its grey form (59, 58) or the
// plain style (colour 51, no edge), at size 36.
void SetOptionTextStyle(bool highlighted, bool enabled, u8 alpha);
// Text style of a list's rows (the key rows, the pad button choices): the
// cursor row in colour 54 with outline 55 (edge style 3), the others in
// colour 51, at `size`.
void SetListRowTextStyle(bool lit, f32 size, u8 alpha);
// A setting row's bar (common sprite 144, lit 145 under the cursor), tinted
// by `colour` when given.
void DrawOptionRowBar(const f32 rect[4], bool lit, u32 layer, u8 alpha, const u8* colour = nullptr);

// The column of setting rows of a page over an image-pair panel: entries 0 to
// n - 3 are blank value rows (the cursor stands on them; the page's selectors
// show them), entry n - 2 the defaults button, entry n - 1 the confirm button.
// The list's one cursor belongs to its owner player and skips rows disabled
// for that player.
class COptionRowList : public CImagePairPanel {
 public:
  // Which page the list serves; it decides how many row bars are drawn.
  enum : u32 { kKindGame = 2, kKindSound = 3, kKindNoInput = 4, kKindControls = 5, kKindControlsB = 6,
               kKindThree = 8, kKindDisplay = 9, kKindAllRows = 10 };
  static constexpr u32 kDefaultsPair = 65, kConfirmPair = 66, kHostConfirmPair = 86;
  static constexpr u32 kDefaultsLabel = 108, kConfirmLabel = 109;  // menu list 7

  // Row kind 0, then the panel's Init.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // The transitions; while open the owner's up and down (sound 0) with the
  // disabled-row skip. 3 when the cursor moved.
  u32 Update(f32 dt) override;
  // The row bars of the row kind, then the two buttons.
  void Draw(u32 layer) override;
  bool CanPlayerMove(u32 player) override;
  bool IsEntryAllowed(u32 player, u32 entry) override;

  // Stores the owner, sets the highlight flag, resets the panel and adds the
  // n entries (at most 11); the confirm button shows the host's picture when
  // `host` is set. Every row starts enabled.
  void Setup(u32 n, u32 player, bool host);
  // Opens the list with the owner's cursor on `row`.
  void SelectRow(u32 row);
  u32 GetRow() const { return cursor; }
  void SetRowEnabled(u32 row, bool on);
  bool IsRowEnabled(u32 row) const;
  // Row bars the kind draws.
  u32 BarCount() const;
  bool IsDefaultsRow(u32 row) const { return count >= 2 && row == count - 2; }
  bool IsConfirmRow(u32 row) const { return count >= 1 && row == count - 1; }

  u32 rowKind = 0;
  u32 ownerPlayer = 0;
  u32 highlight = 0;
  const char* buttonLabels[2] = {"", ""};
};

// The line in the upper right that explains the row under the cursor: a text
// of menu list 7 (ids below 121) or of list 18 (ids up to 358), fitted into
// three lines.
class COptionHelpLine : public CMenuPart {
 public:
  static constexpr u32 kNoText = 121;
  enum : u32 { kList7 = 0, kList18 = 1 };

  // The rectangle 1062, 96, 1746, 210 (left, top, right, bottom).
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // The frame, then the text at its fitted size.
  void Draw(u32 layer) override;

  // Takes the id with its list only when the id is valid for the list; an
  // invalid id keeps the text shown before.
  void SetText(u32 id, u32 list);
  // The text, or null while no valid text is set.
  const char* GetText() const;
  // The size the text is printed at: 24, lowered one step at a time while it
  // needs four lines or more.
  f32 FitTextSize(const char* text) const;

  u32 textId = kNoText;
  u32 listFlag = kList7;
};

// A value selector: the cursor word is the value, `count` the number of
// values, `pad` the player whose pad moves it while it is open and active.
// This plain form draws nothing (the picture choice page's selector).
class COptionSelector : public CMenuCursor {
 public:
  // Opening ends at 9, closing at 0 (hidden); while open and active the
  // value rule. 3 when the value changed this step, else 0.
  u32 Update(f32 dt) override;
  // One step of the rule on the player's pad; true when the value changed.
  virtual bool StepValue(const S_UI_PAD& pad);

  // Range (player, count values, page size count, the value clamped into the
  // range), opened, enabled.
  void Setup(u32 player, u32 values, u32 value);
  // The value clamped into the range.
  void SetValue(u32 value);
  u32 GetValue() const { return cursor; }
  // The selector's rectangle on setting row r.
  void PlaceOnRow(u32 row, f32 right);

  u32 active = 0;
  u32 enabled = 1;
  const char* title = "";

 protected:
  // Positions are relative to the selector's rectangle after the slide.
  void GetDrawOrigin(f32 out[2]) const;
  // The fade colour, or grey 128 while not enabled.
  void GetSpriteColour(u8 out[4]) const;
  void DrawTitle(const f32 origin[2], u32 layer) const;
  void DrawArrows(const f32 origin[2], f32 leftX, f32 rightX, u32 layer) const;
};

// Two to four choice texts 246 px apart with the turning choice cursor on the
// chosen one. The layout follows the count: two as the switch (first text at
// 834, arrows at 708 and 1212), three from 716 (arrows 612 and 1374), four
// from 588 (arrows 492 and 1494).
class COptionChoiceSelector : public COptionSelector {
 public:
  static constexpr u32 kMaxChoices = 4;

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  const char* choices[kMaxChoices] = {"", "", "", ""};
  f32 cursorAngle = 0.0f;  // radians; grows 3 degrees a frame while active
};

// The settings pages' two-choice row.
class COptionSwitchSelector : public COptionChoiceSelector {};
// Row 0 of the game options page: four choices.
class CGameOptionsChoiceSelector : public COptionChoiceSelector {};
// A row of the graphics page: two to four choices by the setting.
class CQualitySelector : public COptionChoiceSelector {};

// A gauge of 16 steps (0-15): the fill is value x 36 + 5 px of the 552.
class COptionSliderSelector : public COptionSelector {
 public:
  static constexpr f32 kGaugeWidth = 552.0f;
  void Draw(u32 layer) override;
  // The fill's width at the value; 0 without values.
  f32 FillWidth() const;
};

// The display page's resolution row over the 15 rows of the resolution
// table: left and right move to the nearest available row in their
// direction; none there leaves the value.
class CResolutionSelector : public COptionSelector {
 public:
  static constexpr u32 kValueTextBase = 71;  // menu list 18 entry 71 + row

  bool StepValue(const S_UI_PAD& pad) override;
  void Draw(u32 layer) override;
};

// Row r's resolution if available; else the highest available row; with
// none available at all, `fallback`.
u32 AvailableResolutionOr(u32 row, u32 fallback);

COptionRowList* CreateOptionRowList(orgl::IMemoryAllocator* allocator);
COptionHelpLine* CreateOptionHelpLine(orgl::IMemoryAllocator* allocator);
COptionSelector* CreateOptionSelector(orgl::IMemoryAllocator* allocator);
COptionSwitchSelector* CreateOptionSwitchSelector(orgl::IMemoryAllocator* allocator);
CGameOptionsChoiceSelector* CreateGameOptionsChoiceSelector(orgl::IMemoryAllocator* allocator);
CQualitySelector* CreateQualitySelector(orgl::IMemoryAllocator* allocator);
COptionSliderSelector* CreateOptionSliderSelector(orgl::IMemoryAllocator* allocator);
CResolutionSelector* CreateResolutionSelector(orgl::IMemoryAllocator* allocator);
