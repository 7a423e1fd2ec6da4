#pragma once
// The proceed menu (flow state 25): three picture entries. The first asks
// yes/no and, on yes, queues the type-4 sequence request (priority 500) and
// closes the root with 1; the second opens the event scenes' dialog list
// page (the pause menu's); the third and cancel close the root with 2.
// Main thread only.
#include "game/menu/common/image_pair_menu_page.h"
#include "game/ui/menu/menu_layout.h"

class CProceedMenuPage : public CImagePairMenuPage {
 public:
  enum : u32 { kEntryProceed = 0, kEntryDialogs = 1, kEntryLeave = 2, kEntryCount = 3 };
  static constexpr u32 kCaption = 263;
  static constexpr i32 kIconGroup = 61;
  static constexpr u32 kQuestion = 190;  // entry of list 5 of the menu text bank
  static constexpr i32 kSequencePriority = 500;

  // The panel refilled with the three entries, the one with `entryId` selected.
  void Rebuild(u32 entryId);

  void OnOpen() override;
  u32 UpdateMain(f32) override { return 0; }
  void UpdateInput(f32 dt) override;

 private:
  static void OnProceedYes(CMenuWindow* window);
  static void OnProceedNo(CMenuWindow* window);
};

[[nodiscard]] CMenuWindow* CreateProceedMenuPage(orgl::IMemoryAllocator* allocator);

class CProceedMenuLayout : public CMenuLayout {
 public:
  static constexpr i32 kPageCount = 2;
  enum : i32 { kTop = 0, kDialogs = 1, kNoPage = 2 };
  static constexpr i32 kEntryTable[CProceedMenuPage::kEntryCount] = {2, 1, 2};

  // `factories` (2 entries; null entries and a null table: the root's own) for tests.
  explicit CProceedMenuLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }

 private:
  static void OnEnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);

  MenuPageFactory m_factories[kPageCount] = {};
};

// Allocated with tag 45, constructed, Init; null on failure.
[[nodiscard]] CProceedMenuLayout* CreateProceedMenuLayout(orgl::IMemoryAllocator* allocator,
                                                          const MenuPageFactory* factories = nullptr);
