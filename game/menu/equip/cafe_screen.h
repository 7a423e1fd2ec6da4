#pragma once
// The café chara screen (flow state 28, and page 3 of the HUD's field
// menu): the charas the player can spend time with. A chosen chara is
// handed over as the café visit chara (menu::SetCafeVisitChara) once the
// list has finished closing; the page then waits until the visit has been
// consumed (the visit chara back at 70) and says so. A chara's new badge
// (growth flag 64 clear) goes once the cursor leaves its row, the page is
// cancelled on it, or it is chosen. Main thread only.
#include "game/hud/fieldmenu/field_pages.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CMenuCharaList;

class CCafeCharaPage : public CFieldFamilyPage {
 public:
  static constexpr u32 kNoChara = 70;
  static constexpr u32 kCaption = 151;
  static constexpr i32 kIconGroup = 66;
  static constexpr u32 kTextList = 5;
  static constexpr u32 kPromptEntry = 189, kNotJoinedEntry = 116, kVisitedEntry = 115;
  static constexpr u32 kCafeAchievement = 9;
  static constexpr u8 kSeenFlag = 0x40;  // growth flag 64
  static constexpr f32 kListRect[4] = {300, 300, 1122, 68};  // x, y, width, row height

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  bool IsPageDone() override { return false; }
  bool CanLeavePage() override { return false; }

  // Refills the list with the visitable charas, the cursor on `chara`'s row.
  void Fill(u32 chara);
  // The chara under the list's cursor; 70 without rows.
  u32 CursorChara() const;

  CMenuCharaList* list = nullptr;
  u32 preselect = 0;
  u32 currentRow = 0;
  u32 chosen = kNoChara;
  u32 waiting = 0;

 private:
  static void OnVisitConfirmed(CMenuWindow* window);
  static void OnListBack(CMenuWindow* window);
  void MarkSeen(u32 row);
  const char* FormatWithName(u32 entry, u32 chara);
  char m_text[512] = {};
};

// Tag 45, constructed (chosen chara 70), Init; null on failure.
[[nodiscard]] CMenuWindow* CreateCafeCharaPage(orgl::IMemoryAllocator* allocator);
// Whether roster chara c can be chosen for a visit (it is in the roster).
bool IsCafeCharaEnabled(u32 c);

class CCafeLayout : public CMenuLayout {
 public:
  // `factory` (null: the page's own) for tests.
  explicit CCafeLayout(MenuPageFactory factory = nullptr) : m_factory(factory ? factory : &CreateCafeCharaPage) {}
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return 1; }

 private:
  MenuPageFactory m_factory;
};

void OnEnterCafePage(CMenuLayout* layout);
u32 OnCafePageResult(CMenuLayout* layout, u32 pageResult);

[[nodiscard]] CCafeLayout* CreateCafeLayout(orgl::IMemoryAllocator* allocator, MenuPageFactory factory = nullptr);
