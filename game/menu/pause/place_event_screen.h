#pragma once
// The place event screen (flow state 24): a place of the camp map sells its
// events for money. A two-entry top menu (the events, leave), the event page
// (a grid of cards three to a row, four rows shown, a detail panel and the
// buy prompt) and the shop's money overlay beside every page. Buying checks
// the money and the roster again when the prompt is answered.
//
// The owning flow state: create with CreatePlaceEventLayout (null fails its
// Enter), SetPlace, OpenWithParam(0) (the start hook), step it every frame
// (only the pop-up panel while that shows) and draw it on layer 7, pop on
// the step's 2, destroy it on Leave. Main thread only.
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

inline constexpr u32 kPlaceEventCount = 26;  // also "no event" in a record
inline constexpr u32 kPlaceNone = 19;

// One offered event as the page lists it.
struct S_PLACE_EVENT_ENTRY {
  u32 event = kPlaceEventCount;
  u32 price = 0;
  u8 isNew = 0;
  u8 state = 0;  // 2 while offered
  u16 reserved = 0;
};
static_assert(sizeof(S_PLACE_EVENT_ENTRY) == 12);

// A card of the grid: the event's name and price, a new mark, a highlight.
class CPlaceEventCard : public CMenuPart {
 public:
  static constexpr f32 kSize[2] = {156, 132};
  void Set(const S_PLACE_EVENT_ENTRY& e) { entry = e; }
  // Placed at x, y; (-1, -1) hides it.
  void Place(f32 x, f32 y);
  void Draw(u32 layer) override;
  S_PLACE_EVENT_ENTRY entry;
  u32 highlight = 0;
};

// The cursor over the cards, three to a row; Step answers 3 when it moved.
class CPlaceEventList : public CMenuPart {
 public:
  static constexpr u32 kColumns = 3;
  void Setup(u32 count, u32 player, u32 cursor);
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  u32 count = 0;
  u32 player = 0;
  u32 cursor = 0;
  u32 inputOn = 0;
};

// The event under the cursor in detail. Button 0x2 takes the focus (its
// update answers 3 when the focus changed); the page gives it back.
class CPlaceEventDetail : public CMenuPart {
 public:
  static constexpr u32 kFocusButton = 0x2;
  void PlaceAt(f32 x0, f32 y0, f32 x1, f32 y1);
  void SetupForPlayer(u32 p);
  void ShowEvent(const S_PLACE_EVENT_ENTRY* e);
  void LeaveFocus() { focus = 0; }
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  S_PLACE_EVENT_ENTRY entry;
  u32 player = 0;
  u32 focus = 0;
  u32 inputOn = 0;
};

// Page 0: the events (only while one is pending at the place) and leave.
class CPlaceTopPage : public CImagePairMenuPage {
 public:
  enum : u32 { kEntryEvents = 0, kEntryLeave = 1, kEntryCount = 2 };
  static constexpr u32 kCaption = 237;
  static constexpr i32 kIconGroup = 44;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32) override { return 0; }
  void Rebuild(u32 entryId);
  u32 place = kPlaceNone;
};

// Page 1: the event grid.
class CPlaceEventPage : public CMenuWindow {
 public:
  enum : u32 { kBrowsing = 0, kDetailFocus = 1, kPromptOpen = 2 };
  static constexpr u32 kCaption = 238, kCaptionDetail = 239, kCaptionBack = 154;
  static constexpr i32 kIconGroup = 45;
  static constexpr u32 kTakenEntry = 174, kPromptEntry = 171, kShortEntry = 172, kBoughtEntry = 173;
  static constexpr u32 kNameList = 32;
  static constexpr i32 kPopup = 80;
  static constexpr u32 kShownRows = 4;
  static constexpr f32 kListRect[4] = {222, 300, 918, 936};

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The offered events listed again; the count.
  u32 BuildList();
  // The event under the cursor; 26 without one.
  u32 CursorEvent() const;

  CPlaceEventCard* cards[kPlaceEventCount] = {};
  CPlaceEventList* list = nullptr;
  CPlaceEventDetail* detail = nullptr;
  u32 place = kPlaceNone;
  u32 player = 0;
  u32 closeRequest = 0;
  u32 mode = kBrowsing;
  u32 count = 0;
  S_PLACE_EVENT_ENTRY offered[kPlaceEventCount];
  u32 firstRow = 0;
  i32 rememberedCursor = -1;

 private:
  void LayOutCards();
  void ScrollToCursor();
  const char* Format(u32 entry, u32 event);
  static void OnBuyYes(CMenuWindow* window);
  static void OnBuyNo(CMenuWindow* window);
  static void OnBought(CMenuWindow* window);
  void Rebuild();
  u32 m_promptEvent = kPlaceEventCount;
  char m_text[512] = {};
};

[[nodiscard]] CMenuWindow* CreatePlaceTopPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreatePlaceEventPage(orgl::IMemoryAllocator* allocator);

class CPlaceEventLayout : public CMenuLayout {
 public:
  static constexpr i32 kPageCount = 3;
  enum : i32 { kTop = 0, kEvents = 1, kMoney = 2, kNoPage = 3 };
  static constexpr i32 kEntryTable[CPlaceTopPage::kEntryCount] = {1, 3};
  static constexpr u32 kGreeting = 1, kBoughtVoice = 2;

  explicit CPlaceEventLayout(const MenuPageFactory* factories = nullptr);
  void SetPlace(u32 p) { place = p; }

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override { OnStart(param); }
  void OnStart(u32 param);
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }

  CPlaceTopPage* TopPage() const;
  CPlaceEventPage* EventPage() const;
  u32 place = kPlaceNone;

 private:
  static void OnEnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
  MenuPageFactory m_factories[kPageCount] = {};
};

[[nodiscard]] CPlaceEventLayout* CreatePlaceEventLayout(orgl::IMemoryAllocator* allocator,
                                                        const MenuPageFactory* factories = nullptr);
