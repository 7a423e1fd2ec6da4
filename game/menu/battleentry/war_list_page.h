#pragma once
// CWarListPage: page 0 of the battle-entry selection screen. The wars of
// the current chapter on the typed entry list, one of the three war views
// beside it (scenario, rewards, record; the shoulders switch them, the new
// one sliding in from the side of the switch once the old one has closed)
// and the hint bar naming the view. Deciding a war closes with 1; cancel
// offers to leave through the pending unlock-list entry (result 2). When it
// opens after battles, newly earned rewards are revealed one at a time:
// the list jumps to the war, the reward view highlights the slot, a sound
// plays and a message names the reward. Main thread only.
#include "game/ui/menu/menu_window.h"

class CHintBarPart;
class CMenuScrollBar;
class CScenarioInfoPanel;
class CTypedEntryList;
class CWarInfoView;
class CWarRecordView;
class CWarRewardView;

class CWarListPage : public CMenuWindow {
 public:
  static constexpr u32 kRevealCapacity = 32;
  static constexpr u32 kNoView = 3;
  enum : u32 { kScenarioView = 0, kRewardView = 1, kRecordView = 2 };
  enum : u32 { kResultDecided = 1, kResultLeave = 2, kMoved = 3 };
  static constexpr u32 kButtonRight = 128, kButtonLeft = 64, kButtonOne = 1;
  static constexpr u32 kSeSwitch = 17, kSeReveal = 47;
  static constexpr f32 kHighlightFrames = 60, kSoundFrames = 30, kMessageFrames = 90;
  static constexpr u32 kPopupSideWars = 82, kPopupRevealDone = 2;

  struct SReveal {
    i32 war = -1;
    u32 slot = 0;
  };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void OnClose() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;
  // Only while no reveal runs and the page may open.
  bool IsOpen() const override;

  void SetChapter(i32 newChapter);
  void FillWars();
  void SetCurrentWar(i32 war);
  // The cursor's war and its two set-up words go to the battle set-up.
  void RememberWar();
  // The row the page opens on: before the first side war, or the chapter's
  // current war, whichever comes first; else the list's row.
  u32 StartRow() const;
  void BuildRevealQueue();
  CWarInfoView* View(u32 v) const { return v < 3 ? views[v] : nullptr; }
  u32 CaptionFor() const;

  SReveal reveal[kRevealCapacity];
  u32 revealCount = 0;
  u32 revealIndex = 0;
  u32 revealStep = 0;  // 0-3; 4 while the message is up
  f32 revealTimer = 0.0f;
  u32 revealState = 2;
  i32 chapter = -1;
  i32 currentWar = -1;
  i32 lastWar = -1;
  CHintBarPart* hint = nullptr;
  CScenarioInfoPanel* scenarioView = nullptr;
  CWarRewardView* rewardView = nullptr;
  CWarRecordView* recordView = nullptr;
  CWarInfoView* views[3] = {};
  CTypedEntryList* list = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  u32 viewPending = kNoView;
  u32 viewShown = kNoView;
  u32 viewClosing = kNoView;
  u32 warSelectMode = 0;
  u32 startAtCurrentWar = 1;
  u32 switchForward = 1;
  u32 mayOpen = 1;
  u32 textBoxSeen = 0;
  u32 chosen = 0;
  // Button 1 on the reward view asks for the stage reward page (0), on the
  // record view for the war detail page (1); 2 none. The screen clears it.
  u32 detailRequest = 2;
  char message[512] = {};

 private:
  void StepReveal(f32 dt);
  void SwitchView();
  void SetCaption();
  void ShowWarRow(i32 war);
  void SetScenarioIds(i32 war);
  void RevealMessageClosed();
  static void OnRevealMessage(CMenuWindow* window);
  static void OnLeave(CMenuWindow* window);
};

// CreateMenuObject's page; null when it cannot be made.
CWarListPage* CreateWarListPage(orgl::IMemoryAllocator* allocator);
