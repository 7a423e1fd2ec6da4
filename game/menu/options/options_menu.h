#pragma once
// The options menu of flow state 11: the root COptionsMenu with eleven page
// slots, its top page (a column of picture buttons that lead to the settings
// pages), the save-or-load choice page and the picture choice page.
//
// The root writes no setting itself: the pages store what the player
// confirms and raise their changed flags, which the root collects each time
// a page becomes current. When the player leaves the top page after a
// confirmed change the root applies the options block and, in mode 1, leaves
// request 7 (save) for its flow state. A decide on the save-or-load page
// leaves request 7 or 8 and makes the root's update answer 1.
//
// The flow state's calls, in order: CreateOptionsMenu, SetMode, SetBackground
// (coming from the title), Start (player 0); then Step once a frame, reading
// GetRequest / ClearRequest when the step answers 1 and leaving when it
// answers 2 or the root is hidden; ClearChangesMade after a save. Main
// thread only.
#include "game/menu/menu_factory.h"
#include "game/menu/options/option_rows.h"
#include "game/ui/menu/menu_layout.h"

class CControlOptionsPage;
class CKeyAssignPage;
class COptionsSettingsPage;
class CPadButtonPage;
struct SUiSpriteRecord;

// The page ids the top page offers, in their display order: game options,
// sound, controls (modes 0 and 1), display, graphics (mode 2).
class COptionsTopPage : public CMenuWindow {
 public:
  static constexpr u32 kEntryCount = 5;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;

  // The mode (0, 1 or 2) and the entry id the cursor opens on.
  void SetStart(u32 value, u32 entry) {
    mode = value;
    startEntry = entry;
  }
  // The id of the entry under the player's cursor; -1 without one.
  i32 GetChosenEntry() const;
  CImagePairPanel* GetPanel() const { return panel; }

  CImagePairPanel* panel = nullptr;
  u32 mode = 1;
  u32 startEntry = 0;
};

// Save (entry 0), load (entry 1) and, in mode 1, the picture choice (2).
class CSaveLoadChoicePage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;

  CImagePairPanel* panel = nullptr;
  u32 chosenEntry = 0;
  u32 mode = 1;
};

// Two picture entries (the first only while a save slot is in use) and a
// two-value selector, active while the cursor is on the first entry. Decide
// records the chosen action for the screen that built the page; the page
// stays open.
class CPictureChoicePage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Moves the cursor to entry `value` when `setCursor` is set; the selector
  // is active exactly when `value` is 0.
  void SetChoice(u32 value, u32 setCursor);

  CImagePairPanel* panel = nullptr;
  COptionSelector* selector = nullptr;
  u32 chosenAction = 0;  // 0 none, 1 first entry, 2 second entry
  u32 selectedEntry = 0;
  u32 switchValue = 0;
  u32 spare = 0;
  u32 changed = 0;
};

class COptionsMenu : public CMenuLayout {
 public:
  enum : i32 {
    kSlotTop = 0, kSlotGame = 1, kSlotSound = 2, kSlotControls = 3, kSlotSaveLoad = 4, kSlotPicture = 5,
    kSlotPadButton = 6, kSlotEmpty = 7, kSlotDisplay = 8, kSlotGraphics = 9, kSlotKeyAssign = 10, kSlotCount = 11
  };
  enum : u32 { kRequestSave = 7, kRequestLoad = 8 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // The start hook: the top page.
  void OnOpen(u32 player) override;
  i32 GetPageCount() const override { return kSlotCount; }
  void DrawMain(u32 layer) override;

  // ---- the flow state's calls
  // Before Start: the mode (0, 1 or 2) and a second value nothing reads.
  void SetMode(u32 value, u32 second) {
    mode = value;
    secondMode = second;
  }
  // Drawn over the whole screen behind the pages; null for none.
  void SetBackground(const SUiSpriteRecord* picture) { background = picture; }
  // Request word 15, no page, the top page for the player, opening.
  void Start(u32 player) { OpenWithParam(player); }
  u32 GetRequest() const { return exitCode; }
  void ClearRequest() { exitCode = kNoExit; }
  void ClearChangesMade() { changesMade = 0; }

  // ---- the transition rows
  static void EnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 result);

  COptionsTopPage* topPage = nullptr;
  COptionsSettingsPage* gamePage = nullptr;
  COptionsSettingsPage* soundPage = nullptr;
  CControlOptionsPage* controlsPage = nullptr;
  CPictureChoicePage* picturePage = nullptr;
  CPadButtonPage* padButtonPage = nullptr;
  CKeyAssignPage* keyAssignPage = nullptr;
  CSaveLoadChoicePage* saveLoadPage = nullptr;
  COptionsSettingsPage* displayPage = nullptr;
  COptionsSettingsPage* graphicsPage = nullptr;

  u32 changesMade = 0;
  u32 mode = 0;
  u32 secondMode = 0;
  u32 reload = 1;
  const SUiSpriteRecord* background = nullptr;
  i32 spareWords[5] = {-1, -1, 0, 0, -1};

 private:
  void CollectChanges();
};

COptionsMenu* CreateOptionsMenu(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateOptionsTopPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreateSaveLoadChoicePage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreatePictureChoicePage(orgl::IMemoryAllocator* allocator);
// The title screen's page 3: the picture choice page; its chosen action is
// the state word the title's flow state polls.
[[nodiscard]] CPictureChoicePage* CreateTitleSubPage(orgl::IMemoryAllocator* allocator);
