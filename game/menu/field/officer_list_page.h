#pragma once
// COfficerListPage: the officers standing on the battlefield, one side per
// tab, in the root's shared row list; the officer under the cursor gets a
// detail panel (name, portrait, life gauge) tied by a line to its place on
// the shared map panel. The page only reads the battle; backing out
// (result 2) is its only end. Main thread only.
#include "game/menu/menu_battle.h"
#include "game/ui/menu/choice_list.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/parts/menu_dialog.h"

class CMenuMapPanel;

// The row list the field roots share: the choice list in its eight-row form.
using CMenuTextList = CMenuChoiceList;

class COfficerListPart : public CMenuCursor {
 public:
  static constexpr u32 kSides = 2;
  static constexpr u32 kNameBytes = 64;
  static constexpr u32 kOtherSideType = 130;  // second row value of side-0 rows
  static constexpr u32 kVisibleRows = 8;
  enum : u32 { kFirstPlayer = 0, kSecondPlayer = 1, kOtherKind = 2 };

  struct SRow {
    u32 officer;
    i32 rank;
    i32 type;
    u32 kind;
    char name[kNameBytes];
  };

  // 3 when the tab or the row changed, 2 on cancel, else 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Close() override;

  // Whether an officer record is listed (in battle, none of the excluded
  // flags, and a rank of 3 or more only with a tag bit).
  [[nodiscard]] static bool IsListed(const SMenuOfficer& officer);
  // Both row tables from the officer table, in officer order; nothing
  // without a battle and its text manager.
  void CollectOfficers();
  void Setup(CMenuTextList* list, CMenuWindow* page, i32 newPad);
  void FillRows(u32 side);
  void SyncSelection();

  u32 Tab() const { return dialog.index; }
  bool HasSelection() const { return selected >= 0; }

  CMenuTextList* rowList = nullptr;
  CMenuWindow* owner = nullptr;
  i32 selected = -1;  // officer index, -1 none
  f32 anchor[4] = {};
  SRow rows[kSides][kMenuOfficerCount] = {};
  u32 rowCount[kSides] = {};
  u32 tabs = 0;  // tabs shown: 0 without a battle
  CMenuDialog dialog;
};

class COfficerDetailPart : public CMenuPart {
 public:
  static constexpr f32 kWidth = 564, kHeight = 156;
  enum : u32 { kLifeFull = 0, kLifeHalf = 1, kLifeLow = 2 };

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  void Setup(CMenuMapPanel* panel, i32 newOfficer);
  // The officer's life (a character's in tenths) and its state; -1 shows
  // nobody.
  void SetOfficer(i32 newOfficer);
  // The portrait's person for an officer: the scenario's own person for a
  // troop flagged with bit 38, else the officer's type.
  [[nodiscard]] static u32 PortraitPerson(const SMenuOfficer& officer);
  [[nodiscard]] static bool HasPortrait(u32 person);
  // The current scenario's entry byte for the officer's side (0 without a
  // scenario or past its entries).
  [[nodiscard]] static u32 PortraitVariant(i32 side);

  i32 officer = -1;
  CMenuMapPanel* mapPanel = nullptr;
  i32 maxLife = 0;
  i32 life = 0;
  u32 lifeState = kLifeFull;
  u32 showDetails = 0;
  u32 hideText = 0;

 private:
  void DrawDetails(const f32 at[2], const SMenuOfficer& record, u32 layer, u8 alpha) const;
};

class COfficerListPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 48;
  static constexpr i32 kIconGroup = 12;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The root's map panel and row list, placed for this page; before it opens.
  virtual void SetSharedParts(CMenuMapPanel* panel, CMenuTextList* list);

  CMenuMapPanel* mapPanel = nullptr;
  CMenuTextList* rowList = nullptr;
  COfficerListPart* listPart = nullptr;
  COfficerDetailPart* detailPart = nullptr;
  u32 resetWord = 0;
  u32 hideText = 0;
};

[[nodiscard]] CMenuWindow* CreateOfficerListPage(orgl::IMemoryAllocator* allocator);
