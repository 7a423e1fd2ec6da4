#pragma once
// The save and load screen: four slot lines, a cursor, the yes/no prompt and
// the busy indicators. The page never touches a save file: its flow state
// (71, modes 7 and 8) hands it the slot summaries, takes the confirmed slot
// (TakeDecision), runs the save manager on it and reports the outcome
// (ShowSuccess or ResumeAfterFailure every frame until the page closes).
//
// The owner's calls, in order: CreateSaveLoadPage, AddSlotSummary four
// times, SetMode (0 save, 1 load), SetBackground, OpenWithParam(0); then
// SetSlotSummary once the slot list is read, and Step / Render(7) every
// frame. The close result is 1 after a save or load, 2 after cancel.
// Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/parts/icon_parts.h"

class CBusySpinner;
struct CSaveSlotHeader;
struct SUiSpriteRecord;

// The words of a slot summary the slot line reads: the first 72 bytes of a
// save slot header.
constexpr u32 kSlotSummaryWords = 18;
enum ESlotSummaryWord : u32 {
  eSLOT_TITLE_A = 0,
  eSLOT_TITLE_B = 1,
  eSLOT_KIND = 2,
  eSLOT_EMBLEM = 3,
  eSLOT_KIND_ARG = 4,
  eSLOT_HOURS = 5,
  eSLOT_YEAR = 8,
  eSLOT_HOUR = 11,
  eSLOT_FIRST_CHARA = 13,
  eSLOT_SECOND_CHARA = 14,
  eSLOT_NAME_FORM = 15,
  eSLOT_IN_USE = 16,
};

// Header n's first 18 words.
void GetSlotSummaryWords(const CSaveSlotHeader& header, u32 (&words)[kSlotSummaryWords]);

// One slot line: frame, titles, chapter and kind emblems, play time, save
// date and the two characters' portraits and names.
class CSaveSlotPanel : public CMenuPart {
 public:
  static constexpr f32 kWidth = 1242.0f, kHeight = 198.0f;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Draw(u32 layer) override;

  void SetSummary(const u32* words);
  bool IsUsed() const { return summary[eSLOT_IN_USE] != 0; }

  u32 selected = 0;
  u32 summary[kSlotSummaryWords] = {};
  u32 emblem = 0;  // slot 0's mark

 private:
  void DrawBody(const f32 origin[2], u32 layer, u8 alpha) const;
  // Image 16196 + chara from the image bank once its set exists and the
  // picture has loaded.
  static void DrawPortrait(u32 chara, const f32 origin[2], f32 top, u32 layer, u8 alpha);
};

class CSaveLoadPage : public CMenuWindow {
 public:
  enum : u32 { kModeSave = 0, kModeLoad = 1, kModeUnset = 4 };
  enum : u32 { kPhaseBrowsing = 0, kPhaseWorking = 1, kPhaseFinishing = 2 };
  static constexpr u32 kSlots = 4;
  static constexpr u32 kSaveIcon = 32, kLoadIcon = 33;
  static constexpr u32 kUsedCaption = 283, kEmptyCaption = 285;
  // Frame units the indicator shows at the least before success.
  static constexpr f32 kMinWorkingTime = 120.0f;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // ---- the owner's calls
  // Into the next panel; nothing after the fourth.
  void AddSlotSummary(const u32* words);
  // Panel n's summary; nothing for n past 3.
  void SetSlotSummary(u32 n, const u32* words);
  // 0 save, 1 load; other values change nothing.
  void SetMode(u32 value) {
    if (value < kModeUnset) mode = value;
  }
  void SetBackground(const SUiSpriteRecord* sprite) { background = sprite; }
  // True once after the player confirmed a slot (the cursor): the
  // indicator opens and the working time starts.
  [[nodiscard]] bool TakeDecision();
  void ShowSuccess();
  void ResumeAfterFailure();
  u32 GetCursor() const { return cursor; }

  // ---- the boxes' callbacks
  static void OnConfirm(CMenuWindow* window);
  static void CloseDecided(CMenuWindow* window);

  CSaveSlotPanel* panels[kSlots] = {};
  CIconPlate* titleIcon = nullptr;
  CBusySpinner* spinner = nullptr;
  const SUiSpriteRecord* background = nullptr;
  u32 iconKind = 0;  // shown with index -1
  u32 cursor = 0;
  u32 summaryCount = 0;
  u32 mode = kModeUnset;
  u32 phase = kPhaseBrowsing;
  u32 decisionPending = 0;
  f32 workingTime = 0.0f;

 private:
  u32 LowestSlot() const { return mode == kModeSave ? 1 : 0; }
  u32 CaptionFor() const;
  void HideIndicators();
};

CSaveLoadPage* CreateSaveLoadPage(orgl::IMemoryAllocator* allocator);
CSaveSlotPanel* CreateSaveSlotPanel(orgl::IMemoryAllocator* allocator);
// The title icon beside a page's caption (icon group 104: nothing).
CIconPlate* CreateMenuTitleIcon(orgl::IMemoryAllocator* allocator);
