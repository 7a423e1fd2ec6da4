#pragma once
// CFieldCommandPage: over the map panel (layout 3) the player walks a grid
// cursor cell by cell and gives the force of the other player character
// (the commanded force) a move target or, on a cell holding officers, an
// officer to go for. CForceOrderPart shows and toggles the force's order
// and switches the commanded character; two CFieldOfficerLists (side 1 and
// side 0) list the officers of the cursor cell. Orders are written to the
// field records at once; backing out ends with 2. Main thread only.
#include <bitset>

#include "game/menu/menu_battle.h"
#include "game/ui/menu/menu_window.h"

class CMenuMapPanel;
class CMenuScrollBar;
class CStageInfoPanel;

class CForceOrderPart : public CMenuPart {
 public:
  static constexpr u32 kNameBytes = 64;
  static constexpr u32 kSwitchButton = 0x400, kToggleButton = 0x2;
  static constexpr u32 kRouteWordBit = 1u << 2;

  // 3 when the slot or the order changed, else 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Takes the player's pad, picks the other player character's slot and
  // reads its name and order; then opens.
  void SetPlayer(u32 player);
  // Orders 3-5 show as 0.
  u32 ShownOrder() const { return order >= 3 && order <= 5 ? 0 : order; }
  void ReadForce();

  u32 pad = 2;
  u32 order = 0;
  u32 slot = 0;
  char name[kNameBytes] = {};
};

class CFieldOfficerList : public CMenuPart {
 public:
  static constexpr u32 kRows = 32;
  static constexpr u32 kVisibleRows = 3;

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  void Clear() {
    count = 0;
    selected = -1;
  }
  bool Add(u32 officer) {
    if (count >= kRows) return false;
    officers[count++] = officer;
    return true;
  }
  // Clamped to the rows; -1 (or no rows) clears it.
  void Select(i32 row) { selected = count && row >= 0 ? (row < static_cast<i32>(count) ? row : static_cast<i32>(count) - 1) : -1; }

  u32 officers[kRows] = {};
  u32 count = 0;
  i32 selected = -1;
  u32 pad = 0;
  u32 firstRow = 0;
  u32 showCursor = 0;
  f32 rowRects[kVisibleRows][4] = {};
  // The list's side panel (the page's); follows the selection.
  CMenuScrollBar* scrollBar = nullptr;
};

class CFieldCommandPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 85;
  static constexpr i32 kIconGroup = 74;
  static constexpr i32 kMapLayout = 3, kClosedMapLayout = 2;
  static constexpr f32 kWorldCell = 5000.0f;
  static constexpr u32 kMaxExtraSteps = 16;
  static constexpr u32 kVoiceIndex = 26, kVoiceVariant = 1;
  static constexpr u32 kCursorSprite = 166;
  static constexpr u32 kInfoMode = 0;
  enum : i32 { kSideQueryOne = 0, kSideQueryZero = 1, kSideQueryAny = 2 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Keeps the map panel and hands it to the stage info panel without labels.
  void SetMapPanel(CMenuMapPanel* panel);
  // The last hook: once the page is left the map goes back to layout 2.
  void OnLast();

  void PlaceCursorOnForce();
  void PlaceCursorAtForcePosition();
  // 1-based column and row of the cell whose top left is (x, y).
  i32 ColumnAt(f32 x) const;
  i32 RowAt(f32 y) const;
  bool InAllowedArea(i32 column, i32 row) const;
  [[nodiscard]] bool IsCellTargetable(i32 column, i32 row);
  // Whether officer n stands in the cell and is eligible for `sideQuery`.
  [[nodiscard]] bool IsEligibleOfficer(u32 officer, i32 column, i32 row, i32 sideQuery);
  // Officer n's place on the screen when it is eligible for `sideQuery`.
  [[nodiscard]] bool EligibleOfficerPoint(u32 officer, i32 sideQuery, f32 at[2]);
  [[nodiscard]] bool InColumn(f32 x, i32 column) const;
  [[nodiscard]] bool InRow(f32 y, i32 row) const;
  // A cell's own tests: closed, open, or a fort (open when an eligible
  // officer stands in it).
  enum class ECell : u8 { kClosed, kOpen, kFort };
  [[nodiscard]] ECell CellKind(i32 column, i32 row);
  // The eligible officers (either side) in each column and row of the area:
  // a cell holds one when its column's and row's sets meet.
  struct SOfficerCells {
    std::bitset<kMenuOfficerCount> columns[256];
    std::bitset<kMenuOfficerCount> rows[256];
  };
  void FindOfficerCells(SOfficerCells* cells);
  void FillLists(bool restore);
  void MoveCursor();
  void SwitchLists();
  void Decide();
  void Cancel();
  void PlayLeaderVoice();
  void UpdateRoutePreview();
  i32 CommandedLeader(SMenuOfficer* out = nullptr);
  // Both lists and their side panels shown at once; empty lists hidden.
  void ShowListsAtOnce();

  CMenuMapPanel* mapPanel = nullptr;
  CForceOrderPart* orderBox = nullptr;
  CStageInfoPanel* infoPanel = nullptr;
  CFieldOfficerList* lists[2] = {};
  CMenuScrollBar* sidePanels[2] = {};
  f32 cursor[2] = {};
  f32 previousCursor[2] = {};
  f32 grid[4] = {};
  f32 cellSize[2] = {50.0f, 50.0f};
  u8 area[4] = {1, 1, 10, 10};
  u32 selectMode = 0;
  u32 activeList = 0;
  i32 rememberedRows[2] = {-1, -1};
  u32 listShown[2] = {};
  f32 routePoints[2][2] = {};
  u32 voiceHandle = 0;
  u32 orderResult = 0;
};

[[nodiscard]] CMenuWindow* CreateFieldCommandPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CForceOrderPart* CreateForceOrderPart(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CFieldOfficerList* CreateFieldOfficerList(orgl::IMemoryAllocator* allocator);
