#pragma once
// The costume screen (flow state 30): beside the 3-D preview it lists the
// charas that own a costume; choosing one opens the list of its costumes
// (the default look first), and choosing a costume makes it the chara's
// current costume at once. The flow state reads the chara and costume
// under the cursors every frame (GetShownChara, GetShownCostume) to drive
// the preview. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_layout.h"
#include "game/ui/menu/menu_window.h"

class CMenuCharaList;

// The costumes of one chara: a row value per row (-1 the default look,
// else the costume number) and the chara's current costume, marked.
class CCostumeList : public CMenuListEx {
 public:
  static constexpr u32 kMaxRows = 11;  // the default and costumes 0-9
  static constexpr f32 kRowPitch = 72, kRowWidth = 750;
  static constexpr u32 kCurrentSprite = 116, kTextColour = 51;

  void Draw(u32 layer) override;

  // Row 0 the default look, then every costume of the chara's word; the
  // layout, active, cursor on row 0, the current costume read.
  void Fill(u32 chara);
  // The value of the cursor's row; -1 without rows.
  i32 CursorValue() const;

  i32 values[kMaxRows] = {};
  i32 current = -1;
  u32 rowCount = 0;
};

class CCostumePage : public CMenuWindow {
 public:
  static constexpr u32 kNoChara = 70;
  static constexpr u32 kCaption = 151;
  static constexpr i32 kHeaderPicture = 84;
  static constexpr u32 kExitPromptList = 5, kExitPromptEntry = 185;
  static constexpr u32 kHeadingList = 6, kHeadingEntry = 356, kHeadingColour = 173;
  static constexpr u32 kNameList = 33;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The chara list refilled with the charas that own a costume, the cursor
  // on `chara` (the first row when it is not listed).
  void FillCharaList(u32 chara);
  // The chara under the chara list's cursor; 70 without rows.
  u32 GetShownChara() const;
  // Mode 1: the costume list's cursor value; mode 0: the stored costume of
  // the chara under the chara list's cursor.
  i32 GetShownCostume() const;

  CMenuCharaList* charaList = nullptr;
  CCostumeList* costumeList = nullptr;
  u32 startChara = kNoChara;
  u32 mode = 0;  // 0 choosing a chara, 1 a costume

 private:
  static void OnCostumeExitConfirmed(CMenuWindow* window);
  static void OnCostumeExitRefused(CMenuWindow* window);
};

[[nodiscard]] CMenuWindow* CreateCostumePage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CCostumeList* CreateCostumeList(orgl::IMemoryAllocator* allocator);

class CCostumeLayout : public CMenuLayout {
 public:
  // `factory` (null: the page's own) for tests.
  explicit CCostumeLayout(MenuPageFactory factory = nullptr) : m_factory(factory ? factory : &CreateCostumePage) {}
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return 1; }
  void DrawMain(u32) override {}

  // The page while it is current; null otherwise.
  CCostumePage* GetCostumePage() const;

 private:
  MenuPageFactory m_factory;
};

// Page 0 cancelled (2): the root closes with 2; anything else changes nothing.
u32 OnCostumePageResult(CMenuLayout* layout, u32 pageResult);

[[nodiscard]] CCostumeLayout* CreateCostumeLayout(orgl::IMemoryAllocator* allocator, MenuPageFactory factory = nullptr);
