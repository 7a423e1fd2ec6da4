#pragma once
// The battle result screen (flow state 48): CResultSequenceLayout walks a
// queue of result pages one after another (mission results, stage grade,
// stage rewards, growth, skills gained, skill list, materials gained,
// chapter bonus), each ending with result 1, and closes with result 1 after
// the last. CResultHeaderWindow is shown over every page: a full-screen
// backdrop and, for chapters 0-12, the reward-total part. CStageGradePage
// reveals the four grading criteria, the stage grade and adds the grade
// bonus. What the pages read of the battle comes through
// menu::BattleResults(). Main thread only.
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_factory.h"
#include "game/ui/menu/menu_layout.h"

// The header over every result page.
class CResultHeaderWindow : public CMenuWindow {
 public:
  static constexpr i32 kLastChapterWithTotal = 12;
  static constexpr f32 kTotalX = 36, kTotalY = 852;

  // `rewardTotal`: the reward-total part's factory (null: the field menu's
  // status strip, whose stones count to the reward total).
  explicit CResultHeaderWindow(MenuPartFactory rewardTotal = nullptr) : m_factory(rewardTotal) {}
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32) override { return 0; }
  void DrawMain(u32 layer) override;
  // The reward-total part is counting (the strip's busy word).
  bool IsTotalBusy() const;

  i32 chapter = -1;
  i32 stage = -1;
  CMenuObject* rewardTotal = nullptr;

 private:
  MenuPartFactory m_factory;
};

// Page 1: the four criteria, the grade and its bonus.
class CStageGradePage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 114;
  static constexpr u32 kPopupEntry = 55;
  static constexpr f32 kOriginX = 504, kOriginY = 330;
  static constexpr i32 kGradeFlare = 4;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // One reveal step (the timer in frames).
  void RevealStep(f32 dt);

  i32 stage = -1;
  i32 revealStep = -1;
  f32 stepTimer = 0;
  u32 revealing = 0;
  u32 rowShown[4] = {};
  u32 gradeShown = 0;
  u32 bonusAdded = 0;
  i32 flareRow = -1;
  f32 runningTime = 0;
  u32 popupSeen = 0;
  // The results as read at OnOpen (kinds from the stage's record).
  SMenuGradeResult result;

 private:
  void Advance() {
    ++revealStep;
    stepTimer = 0;
  }
  void DrawRow(u32 row, f32 x, f32 y, u32 layer, u8 alpha, u8 rowAlpha) const;
  void DrawFlare(f32 x, f32 y, u32 layer) const;
};

// The value text of a criterion kind: false (out emptied) for kinds past 7.
[[nodiscard]] bool FormatGradeValue(u32 kind, u32 value, u32 value2, char* out, u32 size);
// The gauge ratio of kinds 4 and 5; negative for kinds without a gauge.
f32 GradeGaugeRatio(u32 kind, u32 value);
// Red below 0.25, yellow below 0.5, green else.
void GradeGaugeColour(f32 ratio, u8 out[4]);
// The grade burst at step timer t: its scale and its alpha under page alpha a.
f32 GradeBurstScale(f32 t);
u8 GradeBurstAlpha(f32 t, u8 a);

// A result page whose own class has not landed: opens, draws nothing and
// closes with result 1 (sound 1) on its pad's decide or cancel.
class CResultStandInPage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  void UpdateInput(f32 dt) override;
};
CMenuWindow* CreateResultStandInPage(orgl::IMemoryAllocator* allocator);

CMenuWindow* CreateStageGradePage(orgl::IMemoryAllocator* allocator);
// Page 8: the header window with the status strip.
CMenuWindow* CreateResultOverlayWindow(orgl::IMemoryAllocator* allocator);

// The root; also the war result screen.
class CResultSequenceLayout : public CMenuLayout {
 public:
  static constexpr i32 kPageCount = 9;
  static constexpr i32 kNoPage = 9;
  static constexpr i32 kQueueSize = 16;
  enum : i32 { kMissions = 0, kGrade = 1, kRewards = 2, kGrowth = 3, kSkillGain = 4, kSkillList = 5,
               kMaterials = 6, kMerit = 7, kHeader = 8 };

  // `factories` (9 entries; null entries and a null table: the root's own)
  // for tests and the pages of later screens.
  explicit CResultSequenceLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // The start: the header opens, the first queued page is switched to.
  void OnOpen(u32 pad) override;
  u32 Update(f32 dt) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }

  // Called once before the root opens: the indexes, then the pages.
  void SetResultPageQueue(i32 chapterIndex, i32 stageIndex, u32 merit, u32 full);
  // False (dropped) when the queue holds 16 pages already. The skill list
  // page (which clears the skills' new flags as it is built) is built here,
  // when it is queued.

  bool AppendPage(u32 page);
  // The page at the read position (it advances); kNoPage past the end.
  i32 TakeNextPage();

  i32 chapter = -1;
  i32 stage = -1;
  u32 queue[kQueueSize] = {};
  i32 readPos = 0;
  i32 queueLength = 0;
  // The battle was won (result codes below 2): the growth page's gains may show.
  u32 won = 1;

 private:
  static void OnResultPageEnter(CMenuLayout* layout);
  static u32 OnResultPageResult(CMenuLayout* layout, u32 pageResult);

  MenuPageFactory m_factories[kPageCount] = {};
  orgl::IMemoryAllocator* m_allocator = nullptr;
};

[[nodiscard]] CResultSequenceLayout* CreateResultSequenceLayout(orgl::IMemoryAllocator* allocator,
                                                                const MenuPageFactory* factories = nullptr);
// The war result screen's name for the same root.
using CWarResultScreen = CResultSequenceLayout;
