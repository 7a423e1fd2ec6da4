#pragma once
// The roots of the field and exploration menus (flow states 40-44): a fixed
// array of pages made by factories, one enter handler and one result handler
// for every row, switch tables from an entry id to a page (searched backwards
// for the cursor a page reopens on), an exit code the owning flow state reads
// after an update result 1 and writes back to 15, the map panel, the officer
// row list, the clock gauge and (field roots) the status strip.
//
// CFieldPauseMenu: flow states 41 (mode 0) and 44 (mode 1), 17 pages.
// CFieldCampMenu: flow state 40, 21 pages (first visit: intro, guide, top).
// Update: the handler's answer while open, 4 in a frame with a page switch,
// the close result (1 depart, 2 leave) in the frame the root becomes hidden.
// Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CHudClockGauge;
class CMenuMapPanel;
class CMenuChoiceList;

// A page that reports a choice the root switches by, for pages that are
// not one of the menus' own choice pages (the root reads those directly).
class IMenuPageChoice {
 public:
  [[nodiscard]] virtual i32 MenuPageChoice() const = 0;

 protected:
  ~IMenuPageChoice() = default;
};

// The entry id, row or choice word a page closed with; -1 when the page
// reports none.
[[nodiscard]] i32 ReadPageChoice(const CMenuWindow* page);

// The entry of `table` leading to `page`, searched from the end; 0 when no
// entry does.
template <size_t N>
[[nodiscard]] constexpr u32 TablePosition(const i32 (&table)[N], i32 page) {
  for (size_t e = N; e-- > 0;)
    if (table[e] == page) return static_cast<u32>(e);
  return 0;
}

// The page entry `id` of `table` leads to; `none` for ids outside it.
template <size_t N>
[[nodiscard]] constexpr i32 TableTarget(const i32 (&table)[N], i32 id, i32 none) {
  return id >= 0 && static_cast<size_t>(id) < N ? table[id] : none;
}

// The window of the pause roots' overlay page: keeps the map panel alive and
// stepping while the pages change; draws nothing of its own.
class CMapPanelHost : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;

  CMenuMapPanel* mapPanel = nullptr;
};

[[nodiscard]] CMenuWindow* CreatePauseMapPanelHost(orgl::IMemoryAllocator* allocator);

// What the field and exploration roots share: the extras and the frame.
class CFieldMenuRoot : public CMenuLayout {
 public:
  static constexpr f32 kClockRect[4] = {1596 + 6, 66 + 6, 1812 - 6, 282 - 6};
  static constexpr u32 kClockLayer = 8;
  // The status strip's top-left, beside the clock.
  static constexpr f32 kStripPosition[2] = {1254, 96};
  // The pause roots' clock fades in.
  static constexpr u32 kClockSlideKind = 3;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  bool UsesCaption() const override { return true; }
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Show opens an object that is hidden; Hide closes one that is not.
  static void ShowPart(CMenuObject* part);
  static void HidePart(CMenuObject* part);
  void ShowClock();
  void HideClock();
  void ShowStrip() { ShowPart(statusStrip); }
  // Opens the status strip with the current chapter index, on show while
  // the menu is open.
  void OpenStrip();
  void HideStrip() { HidePart(statusStrip); }
  // Closes the strip, the clock and the root with `result`.
  void CloseAll(u32 result);
  // The clock gauge on the field clock's period, the scenario and `style`,
  // in the clock rectangle.
  void SetupClockGauge(u32 style);
  // Switches to `target`; a target with no page reopens the page that
  // decided with `wantedId` under the cursor, so the menu never stalls.
  void SwitchOrReopen(i32 target, u32 wantedId);
  // The page's set-up with `wantedId` under the cursor, then open again.
  void ReopenPage(i32 page, u32 wantedId);
  // The page's set-up for the page being entered (wanted: its cursor).
  virtual void SetupPage(i32 page, u32 wantedId) = 0;
  // The set-up every root gives the pages it shares by kind (officer list,
  // weapon change, mounts, item sets, skill slots, moves chart, skill view;
  // the chara ones for the chara of page `charaInfoPage`); false: `page`
  // is none of them.
  // The camp roots' preparation page (with `wantedId` under its cursor) and
  // music page too.
  bool SetupPreparationPage(i32 page, u32 pad, i32 charaInfoPage, u32 wantedId = 0);
  // Keeps the music playing now for the music page.
  void RememberPlayingTrack();
  template <class T>
  T* PageAs(i32 n) const {
    return IsValidPage(n) ? dynamic_cast<T*>(pages[n]) : nullptr;
  }

  CMenuMapPanel* mapPanel = nullptr;
  CMenuChoiceList* rowList = nullptr;
  CMenuObject* statusStrip = nullptr;  // null in the exploration roots
  CHudClockGauge* clock = nullptr;
  // The chapter index the status strip opened with.
  u32 stripChapter = 0;
  u32 clockStyle = 0;
  // The mode and cursor the system page was last set up with.
  u32 systemSetupMode = 0;
  u32 systemSetupEntry = 0;
  // The music playing when the root opened (group -1: none), where the
  // music page starts.
  i32 musicGroup = -1;
  i32 musicVariant = 3;

 protected:
  // Made by OnInit through the root's page factories.
  virtual const MenuPageFactory* Factories() const = 0;
  virtual bool HasStatusStrip() const { return true; }
  // Whether OnTerm hands the map panel back in its compact layout.
  virtual bool CompactsMapOnTerm() const { return true; }
  // The status strip's factory (null: the HUD's field menu part).
  MenuPartFactory m_stripFactory = nullptr;
};

u32 FieldMenuRootUpdate(CFieldMenuRoot* root, f32 dt);
void FieldMenuRootDraw(CFieldMenuRoot* root, u32 layer);

class CFieldPauseMenu : public CFieldMenuRoot {
 public:
  static constexpr i32 kPageCount = 17;
  enum : i32 { kTop = 0, kStatus = 1, kInfo = 2, kCommand = 3, kOfficers = 4, kSystem = 5, kWarInfo = 6,
               kOverview = 7, kObjectives = 9, kCharaInfo = 10, kMovesChart = 11, kSkillView = 12,
               kBattleLog = 13, kTips = 14, kGallery = 15, kMapHost = 16 };
  static constexpr i32 kTopTable[7] = {1, 17, 3, 2, 4, 5, 17};
  static constexpr i32 kInfoTable[2] = {6, 7};
  static constexpr i32 kSystemTable[9] = {17, 14, 15, 17, 17, 17, 17, 17, 17};
  static constexpr i32 kStatusTable[3] = {9, 10, 13};
  enum : u32 { kExitSave = 0, kExitPrompt1 = 1, kExitPrompt2 = 2, kExitSystem = 9 };

  // `factories` (17 entries; null entries and a null table: the root's own)
  // for tests.
  explicit CFieldPauseMenu(const MenuPageFactory* factories = nullptr, MenuPartFactory strip = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  i32 GetPageCount() const override { return kPageCount; }
  void SetupPage(i32 page, u32 wantedId) override;

  // Mode 0 (flow state 41) or 1 (flow state 44) and the page to open on;
  // sets the clock gauge up (style 1, slide kind 3).
  void SetMode(u32 newMode, u32 newStartPage);
  // The system page's mode value: 0 in mode 0, 4 in mode 1.
  [[nodiscard]] u32 SystemPageMode() const { return mode == 1 ? 4 : 0; }

  u32 mode = 0;
  u32 startPage = 0;
  u32 directEntry = 0;
  u32 savedSystemCursor = 5;

 private:
  static void OnPageEnter(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
  u32 OnSystemDecided(u32 entry);
  const MenuPageFactory* Factories() const override { return m_factories; }
  MenuPageFactory m_factories[kPageCount] = {};
};

class CFieldCampMenu : public CFieldMenuRoot {
 public:
  static constexpr i32 kPageCount = 21;
  enum : i32 { kTop = 0, kPrepare = 1, kInfo = 2, kOfficers = 3, kSystem = 4, kWeapons = 5, kMounts = 6,
               kItemSets = 7, kSkillSlots = 8, kSupportSkill = 9, kCharaInfo = 10, kMovesChart = 11,
               kSkillView = 12, kWarInfo = 13, kOverview = 14, kTips = 15, kGallery = 16, kMusic = 18,
               kIntro = 19, kGuide = 20 };
  static constexpr i32 kTopTable[5] = {1, 2, 3, 4, 21};
  static constexpr i32 kInfoTable[2] = {13, 14};
  static constexpr i32 kPage1Table[6] = {5, 6, 7, 8, 21, 10};
  static constexpr i32 kSystemTable[9] = {21, 15, 16, 21, 18, 21, 21, 21, 21};
  static constexpr u32 kSystemMode = 3;
  static constexpr u32 kExitSystem = 9;
  static constexpr u32 kGuidePopup = 8;

  explicit CFieldCampMenu(const MenuPageFactory* factories = nullptr, MenuPartFactory strip = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  u32 Update(f32 dt) override;
  i32 GetPageCount() const override { return kPageCount; }
  void SetupPage(i32 page, u32 wantedId) override;

  // The first-visit flags (flow state 40: the war's visit byte below 3);
  // sets the clock gauge up (style 2).
  void SetMode(u32 intro, u32 guide);

  u32 introFlag = 0;
  u32 guideFlag = 0;

 private:
  static void OnPageEnter(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
  const MenuPageFactory* Factories() const override { return m_factories; }
  MenuPageFactory m_factories[kPageCount] = {};
};

// Allocated with tag 45, constructed, Init; null on failure.
[[nodiscard]] CFieldPauseMenu* CreateFieldPauseMenu(orgl::IMemoryAllocator* allocator,
                                                    const MenuPageFactory* factories = nullptr,
                                                    MenuPartFactory strip = nullptr);
[[nodiscard]] CFieldCampMenu* CreateFieldCampMenu(orgl::IMemoryAllocator* allocator,
                                                  const MenuPageFactory* factories = nullptr,
                                                  MenuPartFactory strip = nullptr);
