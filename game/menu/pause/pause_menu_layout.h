#pragma once
// The battle pause menu's root (flow state 18): 22 page slots, most of them
// the camp pages the camp roots share. Decide on the top page, the
// preparation submenu and the system menu switches by their selection
// tables; cancel on any page but the top walks back (never closes the
// menu); cancel on the top page closes the root with 2. The system menu's
// options, save and quit entries leave request 9, 7 or 1 in the request
// word and make the root's update answer 1 (the root stays open). Main
// thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CPauseMenuLayout : public CMenuLayout {
 public:
  static constexpr i32 kPageCount = 22;
  static constexpr i32 kNoPage = 22;
  enum : i32 { kTop = 0, kMaterials = 1, kSystem = 7, kPrepare = 8, kCharaInfo = 14, kMovesChart = 15,
               kSkillView = 16, kDialogs = 21 };
  enum : u32 { kRequestNone = 15, kRequestQuit = 1, kRequestSave = 7, kRequestOptions = 9 };
  enum : u32 { kSystemOptions = 0, kSystemSave = 6, kSystemQuit = 8 };
  static constexpr u32 kSystemMode = 1;
  static constexpr i32 kTopTable[6] = {8, 2, 3, 4, 21, 7};
  static constexpr i32 kPrepareTable[6] = {9, 10, 12, 11, 1, 14};
  static constexpr i32 kSystemTable[9] = {22, 19, 20, 22, 22, 22, 22, 22, 22};
  // The order the pages are made in (and destroyed).
  static constexpr i32 kMakeOrder[20] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 12, 11, 16, 13, 14, 15, 19, 3, 20, 21};

  // `factories` (22 entries; null entries and a null table: the root's
  // own) for tests.
  explicit CPauseMenuLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }
  // The layout's own draw, then the caption bar once more on the root's layer.
  void Draw(u32 layer) override;

  // Player index as the parameter, no page, then the start page; opening.
  using CMenuObject::Open;
  void Open(u32 player);
  void SetStartPage(i32 slot) { startPage = slot; }
  // The request waiting after an update result 1, cleared (15: none).
  u32 TakeRequest() {
    const u32 r = request;
    request = kRequestNone;
    return r;
  }

  // The caption the root gives slot n on entry (303: none).
  static u32 EntryCaption(i32 slot);

  i32 startPage = kTop;
  u32 lastSystemEntry = kSystemSave;
  u32 request = kRequestNone;

 private:
  static void OnEnter(CMenuLayout* layout);
  static u32 OnResult(CMenuLayout* layout, u32 pageResult);
  // Where cancel on slot n leads.
  static i32 BackOf(i32 n);
  // SwitchPage, then the entry caption over the one the page opened with.
  void SwitchTo(i32 slot);
  u32 OnSystemDecided();

  MenuPageFactory m_factories[kPageCount] = {};
};

// Allocated with tag 45, constructed, Init; null on failure (every page
// made so far destroyed).
[[nodiscard]] CPauseMenuLayout* CreatePauseMenuLayout(orgl::IMemoryAllocator* allocator,
                                                      const MenuPageFactory* factories = nullptr);
