#pragma once
// The result screen's pages after the grade: the stage reward page (the
// stage's four rewards as cards, each earned one turned over and added to
// the reward total in turn), the mission result page (the stage's missions
// in a seven-row window) and the chapter bonus page (banner, wipe and two
// counters), with the parts they show: the reward card, the war title and
// the chapter banner. Frames. Main thread only.
#include "game/hud/fieldmenu/field_pages.h"
#include "game/menu/common/scroll_cursor.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_factory.h"

class CCounterPlate;
class CDissolveWipe;

// One stage-clear reward: face down until Reveal turns it over.
class CRewardCard : public CMenuPart {
 public:
  static constexpr f32 kTurnFrames = 60;
  static constexpr u32 kSeTurn = 18;
  // Kind, item (170 or more: none), value and boost flag; opens the card.
  void Set(u32 newKind, u32 item, u32 newValue, u32 boost);
  void Reveal();
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  u32 kind = 0;
  u32 itemId = 170;
  u32 value = 0;
  u32 boosted = 0;
  u32 turned = 0;
  f32 turnTimer = 0;
};
CMenuObject* CreateRewardCard(orgl::IMemoryAllocator* allocator);

// The scenario name of the war given through `warIndex`, in its rectangle.
class CWarTitlePart : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  i32 warIndex = -1;
};
CMenuObject* CreateWarTitlePart(orgl::IMemoryAllocator* allocator);

// Page 2.
class CStageRewardPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 115;
  static constexpr i32 kHeaderTitle = 26;
  static constexpr u32 kSlots = 4;
  static constexpr f32 kDimFrames = 30, kDimAlpha = 220;
  static constexpr u32 kCardLayer = 7, kDimmedCardLayer = 5, kDimLayer = 6;

  // `cardFactory` makes the four cards (null: CRewardCard).
  explicit CStageRewardPage(MenuPartFactory cardFactory = nullptr) : m_cardFactory(cardFactory) {}
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The root lets the next reward start once the reward total has settled.
  bool WaitsToGoOn() const { return IsOpen() && pending && revealStep == 3 && stepTimer > 0; }

  CMenuObject* cards[kSlots] = {};
  // The record slot each card shows; earned flags by record slot.
  u32 cardSlot[kSlots] = {};
  u32 earned[kSlots] = {};
  f32 stepTimer = 0;
  f32 dimTimer = 0;
  i32 current = -1;  // a card
  i32 count = 0;
  i32 revealStep = -1;
  i32 highlighted = -1;
  u32 pending = 0;
  u32 dim = 0;
  u32 goOn = 0;
  i32 stage = -1;

 private:
  void RevealStep(f32 dt);
  i32 NextEarnedCard(i32 after) const;
  MenuPartFactory m_cardFactory;
};
CMenuWindow* CreateStageRewardPage(orgl::IMemoryAllocator* allocator);

// The mission page's cursor: the shared scroll cursor without its own cancel.
class CMissionCursor : public CScrollCursor {
 public:
  CMissionCursor() { takesCancel = 0; }
  void Draw(u32 layer) override;
};

// One listed mission.
class CMissionRowPart : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  // The title shown: the mission's own, or the placeholder while it is not
  // shown or still hidden.
  void TitleText(char (&out)[SMenuMission::kTitleBytes + 1]) const;

  u32 highlight = 0;
  f32 x = 0, y = 0;
  u8 missionNumber = 0;
  i32 missionBase = 0;
  // The page's copy of the battle's tables (set by the page).
  const SMenuMissionTables* tables = nullptr;
};

// The mission's known flag: game flag 863 + 3 x (base + number).
bool IsMissionKnown(i32 base, u32 number);
// The slot holding mission `number`; null when none (or its state is out of range).
const SMenuMission* FindMission(const SMenuMissionTables& tables, u32 number);
// 15 x the mission block of the war's scenario; 0 without one.
i32 MissionBaseOfStage(i32 stage);

// Page 0.
class CMissionResultPage : public CMenuWindow {
 public:
  static constexpr u32 kRows = 15, kPageRows = 7;
  static constexpr u32 kCaption = 113;
  static constexpr i32 kHeaderTitle = 24;
  static constexpr f32 kListX = 396, kListY = 312, kRowPitch = 60;

  explicit CMissionResultPage(MenuPartFactory titleFactory = nullptr) : m_titleFactory(titleFactory) {}
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The root's enter: the stage's missions in two passes (ordinary, then special).
  void Fill(i32 stageIndex);
  // The rows in view around the cursor (`down`: the cursor at the top).
  void PlaceWindow(bool down);

  CMissionCursor* cursor = nullptr;
  CMissionRowPart* rows[kRows] = {};
  CMenuObject* warTitle = nullptr;
  i32 stage = -1;
  i32 rowCount = 0;
  i32 firstVisible = -1;
  i32 lastVisible = -1;
  i32 missionBase = 0;
  SMenuMissionTables tables;

 private:
  MenuPartFactory m_titleFactory;
};
CMenuWindow* CreateMissionResultPage(orgl::IMemoryAllocator* allocator);

// The chapter banner over the bonus page: ready once open for 80 frames.
class CChapterBannerPart : public CMenuPart {
 public:
  static constexpr f32 kReadyFrames = 80;
  void Set(i32 newChapter, u32 newMode) {
    chapter = newChapter;
    mode = newMode;
    timer = 0;
  }
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  bool IsReady() const { return timer >= kReadyFrames; }

  i32 chapter = -1;
  u32 mode = 0;
  f32 timer = 0;
};
CMenuObject* CreateChapterBannerPart(orgl::IMemoryAllocator* allocator);

// The chapter's bonus value: u32 0 of its chapter entry; 0 without one.
u32 GetChapterBonus(i32 chapter);
// Decimal digits of v (1 for 0).
u32 DigitCount(u64 v);

// Page 7.
class CMeritResultPage : public CFieldWindow {
 public:
  static constexpr u32 kPopupEntry = 70;
  static constexpr u32 kSeOpen = 46;

  // `bannerFactory` (null: CChapterBannerPart).
  explicit CMeritResultPage(MenuPartFactory bannerFactory = nullptr) : m_bannerFactory(bannerFactory) {}
  bool IsPageDone() override { return false; }
  bool CanLeavePage() override { return true; }
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  i32 chapter = -1;
  u32 state = 0;
  f32 timer = 0;
  CChapterBannerPart* banner = nullptr;
  CDissolveWipe* wipe = nullptr;
  CCounterPlate* counters[2] = {};
  // The bonus and the totals as the counters were set up.
  u32 bonus = 0;
  u32 totalBefore = 0;
  u32 totalAfter = 0;

 private:
  void StepState(f32 dt);
  void Enter(u32 next) {
    state = next;
    timer = 0;
  }
  MenuPartFactory m_bannerFactory;
};
CMenuWindow* CreateMeritResultPage(orgl::IMemoryAllocator* allocator);
