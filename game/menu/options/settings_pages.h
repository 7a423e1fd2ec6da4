#pragma once
// The settings pages of the options menu that edit values with rows of
// selectors: game options (the options block's switches and the progress
// data's battle option byte), sound (the four volumes, heard at once),
// display (window mode, resolution, vertical sync, movie mode) and graphics
// quality (the preset and ten quality settings).
//
// All share COptionsSettingsPage: when a page opens it reads every row's
// stored value, remembers it and shows it; up and down move between rows,
// left and right change the value of the cursor row; the last two rows are
// the defaults button (a yes/no prompt, then the page's defaults) and the
// confirm button (the values are stored when one differs from what was
// remembered; the changed flag tells the options menu). Cancel with
// differences asks whether to discard them: yes puts the remembered values
// back and closes the page 25 frames later. The host screen runs a page in
// mode 2: confirm then closes with 1 and cancel never asks. Main thread only.
#include "game/menu/options/option_rows.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;

class COptionsSettingsPage : public CMenuWindow {
 public:
  static constexpr u32 kMaxValueRows = 11;
  static constexpr i32 kCloseFrames = 25;
  static constexpr u32 kDefaultsQuestion = 74, kDiscardQuestion = 73;  // menu list 5

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;

  // 0 or 1 from the options menu, 2 from the host.
  void SetMode(u32 value) { mode = value; }
  COptionSelector* GetSelector(u32 row) const { return row < kMaxValueRows ? selectors[row] : nullptr; }
  u32 GetValue(u32 row) const;
  u32 GetCursorRow() const { return ListRow(); }
  COptionHelpLine* GetHelpLine() const { return helpLine; }
  // Whether a row that takes part differs from its remembered value.
  bool Differs() const;
  // Data beyond the rows that confirm stores and cancel asks about (the
  // controls page's pad and key assignments).
  virtual bool ExtraDiffers() const { return false; }
  // What confirm stores: the values when one differs (the changed flag set).
  void StoreChanges();
  // The prompts' yes actions: the page's defaults; the remembered values
  // back (selectors and stores) with the close countdown started.
  static void RunDefaults(CMenuWindow* window);
  static void RunDiscard(CMenuWindow* window);

  u32 mode = 1;
  u32 lastDecidedRow = 0;
  u32 changed = 0;
  i32 closeCountdown = 0;
  u32 busy = 0;  // cancel does nothing while set
  u32 remembered[kMaxValueRows] = {};

 protected:
  struct SPageInfo {
    u32 valueRows;
    u32 rowKind;
    u32 valueCaption;
    u32 buttonCaption;
    i32 titleIcon;
    // Rows between the value rows and the buttons (the controls page's key
    // assignment row).
    u32 extraRows = 0;
  };
  explicit COptionsSettingsPage(const SPageInfo& page) : info(page) {}

  // ---- what each page supplies
  [[nodiscard]] virtual COptionSelector* CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) = 0;
  // Reads each row's stored value into its selector (range, texts, place)
  // and remembers it.
  virtual void LoadRows() = 0;
  virtual void StoreRows() = 0;
  // The defaults action (yes on the defaults prompt).
  virtual void ResetRows() = 0;
  // The discard action's part beyond the selectors: the remembered values
  // back into the stored settings.
  virtual void RestoreStoredRows() {}
  // Whether the row takes part in the change test.
  virtual bool RowCounts(u32) const { return true; }
  // The help text of a row: (id, list flag of COptionHelpLine).
  virtual void GetHelp(u32 row, u32* id, u32* list) const = 0;
  // After the selectors and the list stepped (results 3: changed).
  virtual void AfterStep(const u32 (&)[kMaxValueRows]) {}
  virtual void BeforeOpen() {}
  virtual u32 StartRow() const { return 0; }
  virtual void OnListOpened() {}
  virtual void OnDefaultsAsked() {}
  virtual void OnCancel() {}
  // Cancel asks about data beyond the rows too.
  virtual bool CancelAsksAboutExtra() const { return false; }
  // The discard prompt is about to show.
  virtual void OnDiscardAsked() {}
  // Decide on a row between the value rows and the buttons.
  virtual void OnDecideExtraRow(u32) {}
  // Whether OnOpen reads the stored values (else the values shown stay).
  virtual bool ReadsStoredValues() const { return true; }
  virtual u32 DiscardPromptSound() const { return 0; }
  virtual u32 ConfirmResult() const { return mode == 2 ? 1 : 2; }

  // ---- the row list (the graphics page has a list of its own)
  [[nodiscard]] virtual CMenuObject* CreateList(orgl::IMemoryAllocator* allocator);
  virtual void OpenList(u32 row);
  virtual u32 ListRow() const;
  virtual void SetListHighlight(bool on);
  virtual void SetRowEnabled(u32 row, bool on);
  u32 RowCount() const { return info.valueRows + info.extraRows + 2; }
  bool IsDefaultsRow(u32 row) const { return row == info.valueRows + info.extraRows; }
  bool IsConfirmRow(u32 row) const { return row == info.valueRows + info.extraRows + 1; }
  // The selectors draw themselves as children unless a page draws them.
  virtual bool DrawsSelectors() const { return false; }

  void Remember();
  void ShowHelp(u32 row);

  SPageInfo info;
  CMenuObject* list = nullptr;
  COptionSelector* selectors[kMaxValueRows] = {};
  COptionHelpLine* helpLine = nullptr;
};

// Ten rows: the battle option (four choices; modes 1 and 2 only) and seven
// switches of the options block.
class CGameOptionsPage : public COptionsSettingsPage {
 public:
  CGameOptionsPage();

 protected:
  COptionSelector* CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) override;
  void LoadRows() override;
  void StoreRows() override;
  void ResetRows() override;
  void RestoreStoredRows() override;
  bool RowCounts(u32 row) const override { return row != 0 || mode != 0; }
  void GetHelp(u32 row, u32* id, u32* list) const override;
  u32 StartRow() const override { return mode == 0 ? 1 : 0; }
  void OnListOpened() override;
};

// Six rows: the music, movie, sound-effect and voice volumes (0-15).
class CSoundOptionsPage : public COptionsSettingsPage {
 public:
  CSoundOptionsPage();

 protected:
  COptionSelector* CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) override;
  void LoadRows() override;
  void StoreRows() override;
  void ResetRows() override;
  void RestoreStoredRows() override;
  void GetHelp(u32 row, u32* id, u32* list) const override;
  void AfterStep(const u32 (&results)[kMaxValueRows]) override;
  void OnDefaultsAsked() override;
  void OnCancel() override;
  u32 DiscardPromptSound() const override { return 1; }
  u32 ConfirmResult() const override { return 2; }
};

// Six rows: "WindowMode", "Resolution", "Vsync" (shown on for any stored
// value but 0) and "MovieMode".
class CDisplayOptionsPage : public COptionsSettingsPage {
 public:
  CDisplayOptionsPage();

 protected:
  COptionSelector* CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) override;
  void BeforeOpen() override;
  void LoadRows() override;
  void StoreRows() override;
  void ResetRows() override;
  void GetHelp(u32 row, u32* id, u32* list) const override;
};

// The graphics page's rows: the preset fixed at the top, the ten quality
// rows scrolling through seven slots (a scroll bar over them), then the
// defaults and confirm buttons.
class CGraphicsRowList : public CMenuList {
 public:
  static constexpr u32 kRows = 13, kScrollRows = 10, kSlots = 7;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The transitions; while open the owner's up and down over the 13 rows,
  // the scroll window following the cursor on rows 1-10.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  void Setup(u32 player, bool host);
  void SelectRow(u32 row);
  u32 GetRow() const { return cursor; }
  // The slot row k is shown in (row 0: slot 0), or -1 while scrolled away.
  i32 SlotOf(u32 row) const;

  u32 ownerPlayer = 0;
  u32 hostConfirm = 0;
  u32 highlight = 0;
  u32 firstScroll = 0;  // the first quality row shown is firstScroll + 1
  CMenuScrollBar* bar = nullptr;
};

// Thirteen rows: "QualityPreset", then "CrowdDensity" ... "AO" (not "DOF" and
// "RadialBlur", which only the presets change). A preset chosen applies at
// once in memory; any quality row changed makes the preset custom (3).
class CGraphicsOptionsPage : public COptionsSettingsPage {
 public:
  CGraphicsOptionsPage();
  void DrawMain(u32 layer) override;

 protected:
  COptionSelector* CreateSelector(orgl::IMemoryAllocator* allocator, u32 row) override;
  void LoadRows() override;
  void StoreRows() override;
  void ResetRows() override;
  void RestoreStoredRows() override;
  void GetHelp(u32 row, u32* id, u32* list) const override;
  void AfterStep(const u32 (&results)[kMaxValueRows]) override;
  CMenuObject* CreateList(orgl::IMemoryAllocator* allocator) override;
  void OpenList(u32 row) override;
  u32 ListRow() const override;
  void SetListHighlight(bool on) override;
  void SetRowEnabled(u32, bool) override {}
  bool DrawsSelectors() const override { return true; }

 private:
  void LoadQualityRows(u32 from);
  void PlaceRows();
};

COptionsSettingsPage* CreateGameOptionsPage(orgl::IMemoryAllocator* allocator);
COptionsSettingsPage* CreateSoundOptionsPage(orgl::IMemoryAllocator* allocator);
COptionsSettingsPage* CreateDisplayOptionsPage(orgl::IMemoryAllocator* allocator);
COptionsSettingsPage* CreateGraphicsOptionsPage(orgl::IMemoryAllocator* allocator);
