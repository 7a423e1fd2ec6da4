#pragma once
// The stage reward pages: the four stage-clear rewards of one war as cards,
// each saying whether the reward is had (name and description) or not yet
// (a placeholder name and the reward's hint). CStageRewardListPage lays
// them 2 x 2 and, in its notice mode, first announces each newly earned
// reward in the message box; CStageRewardMapPage stacks them in a column
// beside a map its owner supplies, with the HUD's pins; both record the stage's announced rewards as
// seen when the player leaves. The owner fills a page before opening it.
// Main thread only.
#include "game/ui/menu/menu_window.h"

class CSpriteCell;
class CWarTitlePart;

// One reward card; style 0 for the list page (720 x 240), 1 for the map
// page's column (720 x 168).
class CRewardListCard : public CMenuPart {
 public:
  enum : u32 { kListStyle = 0, kMapStyle = 1 };
  enum : u32 { kNotHad = 0, kHad = 1, kHadThisBattle = 2 };
  static constexpr u32 kNoItem = 170;

  explicit CRewardListCard(u32 cardStyle = kListStyle) : style(cardStyle) {}
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The card's text for its item: the name or placeholder, the description
  // or hint ("" without one). For tests and the draw.
  const char* NameText() const;
  const char* BodyText() const;

  u32 style;
  u32 itemId = kNoItem;
  u32 cardState = kNotHad;
  u32 isNew = 0;
  CSpriteCell* badge = nullptr;
};

// The reward slots of one stage laid out on cards: slots with an item below
// 170 take the next card; cards left over get no item. Returns the cards used.
u32 LayOutRewardCards(CRewardListCard* const cards[4], const f32 (*positions)[2], f32 w, f32 h, i32 stage,
                      const u8 battleFlags[4]);
// The stage's reward state bytes 2 (announced) become 3 (seen).
void MarkStageRewardsSeen(i32 stage);

class CStageRewardListPage : public CMenuWindow {
 public:
  static constexpr u32 kNoticeCapacity = 4;
  enum : u32 { kNoticeMode = 0, kBrowseMode = 3 };
  enum : u32 { kResultDone = 1, kResultLeave = 2 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32) override { return 0; }
  void UpdateInput(f32 dt) override;

  // In mode 0 the stage's newly earned rewards (state 1) become announced
  // (2) and queue their notices.
  void SetStageRewardList(u32 newMode, u32 newValue, i32 stage);
  // The notice text of item `id` (the empty text when none is composed).
  void ComposeNotice(u32 id);

  CRewardListCard* cards[4] = {};
  CWarTitlePart* warTitle = nullptr;
  u32 mode = kBrowseMode;
  u32 value = 0;
  i32 stageIndex = -1;
  i32 noticeIndex = 0;
  i32 noticeCount = 0;
  u32 notices[kNoticeCapacity] = {};
  // Which of the four slots were earned in the battle just fought.
  u8 battleRewardFlags[4] = {};
  char message[512] = {};

 private:
  void Leave(u32 result, u32 sound);
  static void OnNoticeClosed(CMenuWindow* window);
};

// CreateMenuObject's page; null when it cannot be made.
CStageRewardListPage* CreateStageRewardListPage(orgl::IMemoryAllocator* allocator);

// The map beside the reward map page's cards, supplied by the page's owner:
// put into a map mode and opened by the page; it tells each pin's depth key
// (larger: nearer). This base draws nothing; the battle map part extends it.
class CRewardMapPart : public CMenuPart {
 public:
  void Draw(u32) override {}
  virtual f32 PinDepth(u32) const { return 0.0f; }

  u32 mapMode = 0;
};

// The pins over the reward map: up to eight ids, sorted by the map part's
// depth key (largest first) once the map has come in. It draws nothing
// until the pin pictures land.
class CPinListPart : public CMenuPart {
 public:
  static constexpr u32 kCapacity = 8;

  void Draw(u32) override {}
  void Reset() {
    count = 0;
    finished = 0;
  }
  // False (nothing added) once eight are held.
  bool AddPin(u32 id);
  // Stable: equal keys keep their order. Then finished.
  void SortAndFinish();

  CRewardMapPart* map = nullptr;
  u32 ids[kCapacity] = {};
  u32 count = 0;
  u32 finished = 0;
};

class CStageRewardMapPage : public CMenuWindow {
 public:
  static constexpr u32 kMapMode = 1;
  static constexpr f32 kPinListRect[4] = {966, 360, 264, 72};

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;
  void UpdateInput(f32 dt) override;

  // The stage and the map part (null: no map); the pins are the HUD's
  // eight, sorted once the map part has come in.
  void SetStageRewardMap(u32 newValue, i32 stage, CRewardMapPart* newMap);

  CRewardListCard* cards[4] = {};
  CPinListPart* pinList = nullptr;
  CRewardMapPart* mapPart = nullptr;
  u32 value = 0;
  i32 stageIndex = -1;
};

CStageRewardMapPage* CreateStageRewardMapPage(orgl::IMemoryAllocator* allocator);
