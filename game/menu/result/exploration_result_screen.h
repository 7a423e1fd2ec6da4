#pragma once
// The exploration result screen (flow state 49): a short sequence of result
// pages over a full-screen background, each left by the player's
// confirmation; the last is the exploration goals page in result mode. The
// sequence is decided once, before the root opens, from the exploration's
// outcome: page 0 always; with a full outcome 1, then 2 with reward counts,
// 3 with gathered materials and 4 in game mode 3. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

// Page 5: the background under every page.
class CResultBackgroundPage : public CMenuWindow {
 public:
  static constexpr u32 kHudGroup = 2, kHudSheet = 17222, kSprite = 11, kLayer = 5;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void DrawMain(u32 layer) override;

  u32 area = 0;
};
[[nodiscard]] CMenuWindow* CreateResultBackgroundPage(orgl::IMemoryAllocator* allocator);

class CExplorationResultScreen : public CMenuLayout {
 public:
  static constexpr i32 kPageCount = 7;
  static constexpr i32 kNoPage = 7;
  static constexpr i32 kSequenceSize = 16;
  enum : i32 { kFirst = 0, kSecond = 1, kThird = 2, kObtainedItems = 3, kGoals = 4, kBackground = 5, kUnused = 6 };

  // `factories` (7 entries; null entries and a null table: the screen's
  // own) for tests.
  explicit CExplorationResultScreen(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 pad) override;
  u32 Update(f32 dt) override;
  bool UsesCaption() const override { return true; }
  bool CaptionFollowsPage() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }

  // Called right before the root opens.
  void SetSequence(u32 newArea, i32 word, u32 full);
  // False (dropped) once 16 pages are queued.
  bool AppendPage(u32 page);
  // The entry at the position (it advances); kNoPage past the end.
  i32 TakeNextPage();

  u32 area = 0;
  i32 secondWord = -1;
  u32 fullOutcome = 1;  // result code not 2-4: the growth page's gains panel opens
  u32 sequence[kSequenceSize] = {};
  i32 position = 0;
  i32 length = 0;

 private:
  static void OnPageEnter(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
  // The next page, or the root closed with 1 when none is left.
  void GoTo(i32 page);

  MenuPageFactory m_factories[kPageCount] = {};
};

[[nodiscard]] CExplorationResultScreen* CreateExplorationResultScreen(orgl::IMemoryAllocator* allocator,
                                                                      const MenuPageFactory* factories = nullptr);
// Flow state 49's opening of the screen: the root made, its sequence set
// from the exploration area and the battle result code (full unless 2-4)
// and opened for player 0. Null when it cannot be made; the caller steps
// it until it closes with 1 and destroys it.
[[nodiscard]] CExplorationResultScreen* OpenExplorationResultScreen(orgl::IMemoryAllocator* allocator,
                                                                    const MenuPageFactory* factories = nullptr);
