#pragma once
// The exploration menus' roots: CExplorationCampMenu (flow state 42, the
// camp before setting out: depart closes with 1, leave with 2; system entry
// 0 leaves exit code 9) and CExplorationPauseMenu (flow state 43, the pause
// menu during the outing: exit codes 9, 1 and 2; opens on page 0, or on the
// system page 4 after a declined prompt). As the field roots, without the
// status strip. Main thread only.
#include "game/menu/fieldroots/field_menu_roots.h"

class CExplorationCampMenu : public CFieldMenuRoot {
 public:
  static constexpr i32 kPageCount = 17;
  enum : i32 { kTop = 0, kPrepare = 1, kSystem = 2, kOfficers = 3, kGoals = 4, kWeapons = 5, kMounts = 6,
               kItemSets = 7, kSkillSlots = 8, kSupportSkill = 9, kCharaInfo = 10, kMovesChart = 11,
               kSkillView = 12, kTips = 13, kGallery = 14, kMusic = 15 };
  static constexpr i32 kTopTable[4] = {1, 4, 2, 17};
  static constexpr i32 kPage1Table[6] = {5, 6, 7, 8, 17, 10};
  static constexpr i32 kSystemTable[9] = {17, 13, 14, 17, 15, 17, 17, 17, 17};
  static constexpr u32 kSystemMode = 3;
  static constexpr u32 kExitSystem = 9;

  explicit CExplorationCampMenu(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  i32 GetPageCount() const override { return kPageCount; }
  void SetupPage(i32 page, u32 wantedId) override;
  // The clock gauge (style 2) in the clock rectangle.
  void SetupClock() { SetupClockGauge(2); }


 private:
  static void OnPageEnter(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
  bool HasStatusStrip() const override { return false; }
  const MenuPageFactory* Factories() const override { return m_factories; }
  MenuPageFactory m_factories[kPageCount] = {};
};

class CExplorationPauseMenu : public CFieldMenuRoot {
 public:
  static constexpr i32 kPageCount = 13;
  enum : i32 { kTop = 0, kStatus = 1, kGoals = 2, kItems = 3, kSystem = 4, kBattleLog = 6, kCharaInfo = 7,
               kMovesChart = 8, kSkillView = 9, kTips = 10, kGallery = 11, kMapHost = 12 };
  static constexpr i32 kTopTable[7] = {1, 5, 2, 3, 13, 4, 13};
  static constexpr i32 kStatusTable[3] = {13, 7, 6};
  static constexpr i32 kSystemTable[9] = {13, 10, 11, 13, 13, 13, 13, 13, 13};
  static constexpr u32 kSystemMode = 2;
  enum : u32 { kExitPrompt1 = 1, kExitPrompt2 = 2, kExitSystem = 9 };

  explicit CExplorationPauseMenu(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  i32 GetPageCount() const override { return kPageCount; }
  void SetupPage(i32 page, u32 wantedId) override;
  // The page to open on (flow state 43: 4 after a declined prompt, else 0);
  // the clock gauge (style 1, slide kind 3).
  void SetStartPage(u32 page);

  u32 startPage = 0;
  u32 directEntry = 0;
  u32 rememberedSystemEntry = 0;
  u32 returnToEntry4 = 0;

 private:
  static void OnPageEnter(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
  u32 OnSystemDecided(u32 entry);
  bool HasStatusStrip() const override { return false; }
  const MenuPageFactory* Factories() const override { return m_factories; }
  MenuPageFactory m_factories[kPageCount] = {};
};

using CExplorationMenuRoot = CFieldMenuRoot;
// The exploration roots' frame: the field roots' without a status strip.
inline u32 CExplorationMenuRootUpdate(CFieldMenuRoot* root, f32 dt) { return FieldMenuRootUpdate(root, dt); }
inline void CExplorationMenuRootDraw(CFieldMenuRoot* root, u32 layer) { FieldMenuRootDraw(root, layer); }

[[nodiscard]] CExplorationCampMenu* CreateExplorationCampMenu(orgl::IMemoryAllocator* allocator,
                                                              const MenuPageFactory* factories = nullptr);
[[nodiscard]] CExplorationPauseMenu* CreateExplorationPauseMenu(orgl::IMemoryAllocator* allocator,
                                                                const MenuPageFactory* factories = nullptr);
