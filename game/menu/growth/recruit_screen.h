#pragma once
// The recruit screen (flow state 27): spends the roster's points. A top menu
// of three picture entries leads to the recruit list (each chara not yet
// joined costs points) and to the point exchange (each point buys a fixed
// amount of the roster's experience stock); the third entry and cancel
// close the root with 2. A points counter at the top right rolls after the
// points on every page.
//
// The owning flow state: create with CreateRecruitLayout (null fails its
// Enter), OpenWithParam(0), step it every frame (only the pop-up panel while
// that shows) and draw it on layer 7, pop on the step's 2, destroy it on
// Leave. Main thread only.
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

class CPointCounterPart;
class CMenuCharaList;
class CUiNumberLabel;

// Page 0: recruit, exchange, leave.
class CRecruitTopPage : public CImagePairMenuPage {
 public:
  enum : u32 { kEntryRecruit = 0, kEntryExchange = 1, kEntryLeave = 2, kEntryCount = 3 };
  static constexpr u32 kCaption = 265;
  static constexpr i32 kIconGroup = 67;
  static constexpr u32 kLockByte = 5;
  static constexpr u8 kExchangeLocked = 0x80;
  static constexpr i32 kPopupFirst = 85, kPopupExchange = 86;
  static constexpr f32 kCounterRect[4] = {1302, 54, 1836, 138};  // corner to corner

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;

  // The panel refilled, the cursor on the entry with id `entryId`.
  void Rebuild(u32 entryId);
  bool IsEntryAvailable(u32 entryId) const;

  CPointCounterPart* counter = nullptr;
  u32 greeted = 0;  // the greeting voice plays once a visit
};

// The chara picture beside the recruit list (chara 70: none).
class CRecruitCharaPart : public CMenuPart {
 public:
  static constexpr u32 kPictureBase = 16621, kNameBase = 17466;
  static constexpr f32 kPictureRect[4] = {960, 120, 1920, 1080};
  static constexpr f32 kNameRect[4] = {1230, 684, 1770, 828};
  // Restarts the opening when the chara changes.
  void SetChara(u32 c);
  void Draw(u32 layer) override;
  u32 chara = 70;
};

// Page 1: the charas on offer with their costs.
class CRecruitPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 266;
  static constexpr i32 kIconGroup = 81;
  static constexpr u32 kPromptEntry = 177, kJoinedEntry = 178, kRecruitedEntry = 179;
  static constexpr u32 kSeRecruited = 61;
  static constexpr u32 kVoiceSlot = 8;
  static constexpr f32 kListAt[2] = {264, 234};
  static constexpr u32 kRowHeight = 36, kMaxRows = 10;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;

  // The chara under the cursor; 70 without rows.
  u32 SelectedChara() const;
  void SetPreselect(u32 c) { preselect = c; }

  CMenuCharaList* list = nullptr;
  CRecruitCharaPart* picture = nullptr;
  CPointCounterPart* counter = nullptr;
  u32 preselect = 70;
  u32 lastChara = 70;
  u32 promptChara = 70;

 private:
  void Rebuild();
  const char* Format(u32 entry, u32 chara, bool titled, const i32* values, u32 count);
  static void OnRecruitYes(CMenuWindow* window);
  static void OnListBack(CMenuWindow* window);
  char m_text[512] = {};
};

// The exchange panel: the rate, the count and what it buys.
class CPointExchangePanel : public CMenuPart {
 public:
  static constexpr f32 kSize[2] = {750, 408};
  void Draw(u32 layer) override;
  u32 count = 1;
};

// Page 2: points for experience.
class CPointExchangePage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 267;
  static constexpr i32 kIconGroup = 82;
  static constexpr u32 kPromptEntry = 180, kDoneEntry = 181;
  static constexpr u32 kSeExchanged = 62;
  static constexpr i32 kLabelMax = 99;
  static constexpr f32 kPanelAt[2] = {585, 336};

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;

  CPointExchangePanel* panel = nullptr;
  CUiNumberLabel* label = nullptr;
  CPointCounterPart* counter = nullptr;
  u32 count = 1;

 private:
  void ShowCount();
  const char* Format(u32 entry, const i32* values, u32 count);
  static void OnExchangeYes(CMenuWindow* window);
  char m_text[512] = {};
};

[[nodiscard]] CMenuWindow* CreateRecruitTopPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreateRecruitPage(orgl::IMemoryAllocator* allocator);
[[nodiscard]] CMenuWindow* CreatePointExchangePage(orgl::IMemoryAllocator* allocator);

// The voice line of slot 8 that answers a recruitment or an exchange:
// situation 2, 3 or 4 from the shared generator.
void PlayRecruitVoice();

class CRecruitLayout : public CMenuLayout {
 public:
  static constexpr i32 kPageCount = 3;
  enum : i32 { kTop = 0, kRecruit = 1, kExchange = 2, kNoPage = 3 };
  static constexpr i32 kEntryTable[CRecruitTopPage::kEntryCount] = {1, 2, 3};

  // Page factories in page order (null entries and a null table: the root's own).
  explicit CRecruitLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }

  CRecruitTopPage* TopPage() const;

 private:
  static void OnEnterPage(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 pageResult);
  MenuPageFactory m_factories[kPageCount] = {};
};

[[nodiscard]] CRecruitLayout* CreateRecruitLayout(orgl::IMemoryAllocator* allocator,
                                                  const MenuPageFactory* factories = nullptr);
