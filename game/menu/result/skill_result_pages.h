#pragma once
// The result screen's skill pages: page 4, CSkillGainPage, shows the skills
// the battle obtained as face-down cards that one decide turns over, then
// lets the player browse them; page 5, CSkillListPage, lists the skills
// the player owns (ids 0-29), clearing their new flags as it is built,
// reveals the cards one every 30 frames and lets the player browse them,
// with the money part and the compensation paid for skills that brought
// nothing new. Both show the selected skill in a preview part made by a
// factory slot. Frames. Main thread only.
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_window.h"

class CMoneyCounter;

// The 3-D preview of one skill. This base draws nothing and never takes
// the pad; the camp screens' preview replaces it through the factory.
class CSkillPreviewPart : public CMenuPart {
 public:
  // Skill below 50 (others ignored) and a level (-1: the record's own).
  virtual void SetSkill(u32 newSkill, i32 newLevel) {
    if (newSkill < 50) {
      skill = newSkill;
      level = newLevel;
    }
  }
  void Draw(u32) override {}
  // The preview toggles its detail mode itself (and takes the pad then).
  virtual bool IsDetailMode() const { return false; }

  u32 skill = 50;
  i32 level = -1;
};
using SkillPreviewFactory = CSkillPreviewPart* (*)(orgl::IMemoryAllocator* allocator);
CSkillPreviewPart* CreateSkillPreviewPart(orgl::IMemoryAllocator* allocator);

namespace skill_result {
constexpr u32 kGridCells = 16;   // the cursor moves over these
constexpr u32 kAnimCells = 50;   // cells animated
constexpr u32 kColumns = 4;
constexpr u32 kGainSkillLimit = 30;  // page 4 and page 5 list ids below this
constexpr u32 kMaxLevelShown = 999;
constexpr u8 kOwned = 0x01, kNew = 0x02;  // skill record flag bits

struct SCell {
  u32 skill = 50;
  i32 level = 0;
};

// The cursor after a press of `pressed` in a grid of `count` cells (only
// the first 16 reachable): left and right within the row of four, up and
// down by four inside the 16; then never past the last cell.
i32 MoveGridCursor(i32 cursor, u32 pressed, u32 count);
// The battle's obtained list as page 4 shows it: at most 16 entries, ids
// below 30 only, then game mode 3's extra skill. The count.
u32 ReadObtainedCells(SCell (&out)[kGridCells + 1]);
// Page 5's list: skills 0-29 whose record is owned or new, in id order;
// the new flag of each listed one is cleared. The count.
u32 BuildOwnedCells(SCell (&out)[kGainSkillLimit]);
}  // namespace skill_result

// What both pages share: the grid, its cells' animation and the preview.
class CSkillGridPage : public CMenuWindow {
 public:
  static constexpr u32 kSeMove = 0;
  static constexpr u32 kCaptionBrowse = 119, kCaptionDetail = 121;
  static constexpr i32 kHeaderTitle = 28;
  static constexpr f32 kPreviewRect[4] = {996, 330, 996 + 732, 330 + 336};

  explicit CSkillGridPage(SkillPreviewFactory preview) : m_previewFactory(preview) {}

  const skill_result::SCell* Cells() const { return m_cells; }
  u32 CellCount() const { return m_count; }

  CSkillPreviewPart* preview = nullptr;
  i32 cursor = 0;
  f32 alpha[skill_result::kAnimCells] = {};
  f32 scale[skill_result::kAnimCells] = {};
  u32 flag[skill_result::kAnimCells] = {};  // page 4: phase; page 5: started

 protected:
  [[nodiscard]] bool MakePreview(orgl::IMemoryAllocator* allocator);
  void DestroyPreview(orgl::IMemoryAllocator* allocator);
  void SetCells(const skill_result::SCell* cells, u32 count);
  // Preview to the cell's skill; `ownLevel` gives it the record's level.
  void PreviewCell(u32 n, bool ownLevel);
  // Browsing input: detail mode caption, closing, the cursor; true when the
  // page closed.
  bool BrowseInput(bool ownLevel);
  void DrawBackdrop(u32 layer) const;
  // `faceDown`: cells still in phase 0 show the card back.
  void DrawGrid(u32 layer, bool faceDown, bool browsing) const;
  void DrawEmptyText(u32 entry, u32 layer) const;

  skill_result::SCell m_cells[skill_result::kGridCells + 1] = {};
  u32 m_count = 0;

 private:
  SkillPreviewFactory m_previewFactory;
};

// Page 4.
class CSkillGainPage : public CSkillGridPage {
 public:
  enum : u32 { kFaceDown = 0, kTurning = 1, kBrowsing = 2 };
  static constexpr u32 kCaption = 114;
  static constexpr u32 kEmptyText = 67;

  explicit CSkillGainPage(SkillPreviewFactory preview = nullptr) : CSkillGridPage(preview) {}
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  u32 browseState = kFaceDown;

 private:
  void Fill();
};
CMenuWindow* CreateSkillGainPage(orgl::IMemoryAllocator* allocator);

// Page 5.
class CSkillListPage : public CSkillGridPage {
 public:
  enum : u32 { kRevealing = 0, kPopup = 1, kBrowsing = 2 };
  static constexpr u32 kPopupEntry = 56;
  static constexpr u32 kEmptyText = 68;
  static constexpr u32 kTitleText = 284, kCompensationText = 285;
  static constexpr f32 kRevealFrames = 30;
  static constexpr u32 kSeReveal = 8;
  static constexpr f32 kCompensationLimit = 600;

  explicit CSkillListPage(SkillPreviewFactory preview = nullptr) : CSkillGridPage(preview) {}
  // Builds the list from the roster (clearing the listed new flags).
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The reveal's step; true once the last listed cell is fully shown.
  bool Reveal(f32 dt);
  bool RevealEnded() const;
  void EndReveal();
  // The size the compensation text is drawn at (shrunk below 600 px).
  f32 CompensationTextSize(const char* text) const;

  u32 revealState = kRevealing;
  f32 revealTimer = 0;
  u32 compensation = 0;
  CMoneyCounter* money = nullptr;
};
CMenuWindow* CreateSkillListPage(orgl::IMemoryAllocator* allocator);
