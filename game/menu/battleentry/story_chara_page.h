#pragma once
// CStoryCharaPage: the character choice of a story war (also usable for a
// goal). The player picks the first slot's chara from a row of faces and,
// when the war allows it, a partner; each choice plays the chara's voice
// line (the partner's a line picked by the pair), a question confirms, and
// yes writes the pair into the campaign. Steps: 0 choosing slot 0, 1 slot
// 0 chosen and its line playing (the list waits for the line's end or
// decide), 2 choosing slot 1, 4 confirming. Choosing for a slot the chara
// of the other slot swaps the two. Closes with 1 after yes, 2 after cancel
// in step 0.
//
// The parts beside the list: the status panel (growth gauges of the chara
// under the cursor), its portrait and the two slot panels. Main thread only.
#include "game/menu/battleentry/chara_choice.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;
class CUiResourceGroup;
struct SUiSpriteRecord;

// The kind's attribute text (list 6 entry 103 + kind, with the two values)
// over its badge sprite (common sheet 126, 125, 128, 127, 126 for kinds
// 0-4), the text shrunk until it fits the rectangle {l, t, r, b}.
void DrawAttributeBadge(u32 kind, const f32 rect[4], u32 a, u32 b, u8 alpha, u32 layer);
// A bar and three pips from (x, y): the first `level` in colour 75, the
// rest in colour 96; nothing for a level of 4 or more.
void DrawLevelPips(u32 level, f32 x, f32 y, u8 alpha, u32 layer);

class CCharaStatusPart : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  u32 chara = kChoiceNoChara;
};

class CCharaSlotPart : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  u32 slot = ~0u;
  u32 chara = kChoiceNoChara;
};

class CCharaPortraitPart : public CMenuPart {
 public:
  static constexpr u32 kBackSprite = 158;
  static constexpr u32 kPortraitBase = 16621;
  void Draw(u32 layer) override;
  u32 chara = kChoiceNoChara;
};

// Chara c's face in the sequence's face group: the first sprite of sheet
// 16066 + the portrait offset of c's person (its appearance record's u16
// 1); null without the group or the sheet, and for an offset past the
// group's 70 sheets.
constexpr u32 kFaceSheetBase = 16066, kFaceSheetCount = 70;
const SUiSpriteRecord* GetCharaFace(const CUiResourceGroup* faces, u32 chara);

// The row of faces: at most 14 rows (a war offers at most 14 charas for a
// slot), eleven shown, 132 px apart; left and right move the cursor while
// `inputAllowed` is set.
class CStoryCharaList : public CMenuList {
 public:
  static constexpr u32 kRowCapacity = 14;
  static constexpr u32 kShownRows = 11;
  static constexpr f32 kRowPitch = 132;
  static constexpr f32 kFaceSize = 120;
  static constexpr u32 kCursorSprite = 163;
  struct SRow {
    u32 chara = kChoiceNoChara;
    i32 slot = -1;
    u32 choosable = 1;
    char name[64] = {};
  };

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Draw(u32 layer) override;
  u32 UpdateInput(u32 player) override;
  // Rows, items and row rectangles emptied.
  void ResetChoices();
  // False (nothing added) past 14 rows or for a chara outside 0-69.
  bool AddChoice(u32 chara, u32 slot, bool choosable);
  // The rows are offered for `slot`; the cursor on `row`, the list opened
  // without a slide.
  void SetSlotSelection(u32 slot, u32 row);
  // The row under the cursor; null without rows.
  const SRow* CursorRow() const { return cursor < rowCount ? &rows[cursor] : nullptr; }

  SRow rows[kRowCapacity];
  u32 rowCount = 0;
  u32 listSlot = ~0u;
  u32 inputAllowed = 1;
};

class CStoryCharaPage : public CMenuWindow {
 public:
  enum : u32 { kStepFirst = 0, kStepFirstVoice = 1, kStepSecond = 2, kStepConfirm = 4 };
  enum : u32 { kResultConfirmed = 1, kResultCancelled = 2 };
  static constexpr u32 kButtonSolo = 0x800;
  static constexpr u32 kQuestionList = 5, kQuestionPair = 127, kQuestionGoalPair = 129, kQuestionSolo = 130;
  static constexpr u32 kTitleKind = 80;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;

  void Setup(u32 newMode, u32 newSubject, u32 chara1, u32 chara2);
  void FillStoryCharaList(u32 slot);
  void UpdateCharaCaption();
  // The status panel and portrait show the chara of the slot being chosen.
  void RefreshCharaParts();
  // Yes: the pair stored, the page closes with 1. No: back to the last
  // choosable slot's step.
  void ConfirmStoryChoice();
  void RejectStoryChoice();

  u32 mode = kChoiceNone;
  u32 subject = ~0u;
  u32 choosableSlots = 0;
  u32 step = kStepFirst;
  u32 warCleared = 0;
  u32 defaultCharas[2] = {kChoiceNoChara, kChoiceNoChara};
  u32 charas[2] = {kChoiceNoChara, kChoiceNoChara};
  u32 closeDecided = 0;
  u32 closeCancelled = 0;
  CStoryCharaList* charaList = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  CCharaStatusPart* statusPanel = nullptr;
  CCharaPortraitPart* portrait = nullptr;
  CCharaSlotPart* slotPanels[2] = {};
  char question[512] = {};

 private:
  // `chara` into `slot`; a chara already in the other slot takes the old one.
  void Choose(u32 slot, u32 chara);
  void ShowSlotPanel(u32 slot);
  void AdvanceToSecondSlot(bool sound);
  void Ask(u32 entry);
  void ShowFollowedChara(u32 chara);
  static void OnYes(CMenuWindow* window);
  static void OnNo(CMenuWindow* window);
};

// The war's stored pair or the goal's default pair, then opened by the
// sequence with its pad.
void SetupStoryCharaPage(CStoryCharaPage* page, u32 mode, u32 subject, u32 chara1, u32 chara2);
CStoryCharaPage* CreateStoryCharaPage(orgl::IMemoryAllocator* allocator);

// Question `entry` of the question list about the subject: the war's
// scenario name or the goal row's text ("" outside the tables).
void FormatChoiceQuestion(char (&out)[512], u32 mode, u32 subject, u32 entry);
