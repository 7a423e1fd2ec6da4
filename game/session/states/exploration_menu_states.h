#pragma once
// The menus around an exploration:
//   40 CExplorationMenuState / 42 CGoalExplorationMenuState  the preparation
//      menus 39 pushes once the field has loaded (the camp roots of
//      game/menu/fieldroots on a private 2 MB allocator near the top of the
//      main heap); deciding fades out and changes to the field entry 45,
//      cancelling pops back to 39 at once. Their first update queues the
//      first half of the field's contents as a background job.
//   41 CExplorationFieldMenuState / 43 CGoalExplorationFieldMenuState  the
//      in-field pause menus 46 pushes (the pause roots): save (41), leave
//      and give up behind a yes/no prompt.
#include "game/session/flow_state.h"
#include "engine/core/memory.h"
#include "game/menu/menu_factory.h"

class CFieldMenuRoot;
class CFieldCampMenu;
class CExplorationCampMenu;
class CFieldPauseMenu;
class CExplorationPauseMenu;
class CMenuPromptBox;

namespace exploration_menus {

constexpr u64 kMenuBlockSize = 0x200000;
constexpr u64 kMenuBlockHeadroom = 0x300000;
constexpr u32 kRootLayer = 7, kPopupLayer = 10, kPromptLayer = 13;
constexpr f32 kFadeSeconds = 0.25f, kQuitFadeSeconds = 0.5f;
constexpr u32 kMusicStopFrames = 14;
// The confirmations' texts: menu text list 5.
constexpr u32 kPromptList = 5, kLeavePrompt = 187, kGiveUpPrompt = 188, kGoalGiveUpPrompt = 189;

// The preparation menus' private allocator: a 2 MB block of `heap` with a
// CSafeMemoryAllocator at its start over the rest. The block is taken under
// a filler of (largest free - 3 MB) so that it lands near the top of the
// heap; a heap whose largest free block is below 5 MB gives it directly.
class CMenuBlock {
 public:
  CMenuBlock() = default;
  ~CMenuBlock() { Release(); }
  CMenuBlock(const CMenuBlock&) = delete;
  CMenuBlock& operator=(const CMenuBlock&) = delete;

  [[nodiscard]] bool Make(orgl::IMemoryAllocator* heap);
  // The allocator terminated and the block freed; nothing without a block.
  void Release();
  orgl::IMemoryAllocator* Allocator() const { return m_allocator; }
  void* Block() const { return m_block; }

 private:
  orgl::IMemoryAllocator* m_heap = nullptr;
  void* m_block = nullptr;
  orgl::CSafeMemoryAllocator* m_allocator = nullptr;
};

// The page factories the roots of 40-44 are made with (null: their own).
const MenuPageFactory* RootPageFactories();

namespace test {
// Page factories every root of these states takes (at least 21 entries;
// null entries and a null table: the roots' own).
void SetRootPageFactories(const MenuPageFactory* factories);
}  // namespace test

}  // namespace exploration_menus

// 40 and 42: what the two preparation menus share.
class CPreparationMenuState : public CFlowState {
 public:
  enum : u32 { kPhaseRunning = 0, kPhaseEnding = 2 };

  // A state that ends without its Leave gives back what it holds.
  ~CPreparationMenuState() override { Release(); }

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;

  CFieldMenuRoot* GetRoot() const { return m_root; }
  const exploration_menus::CMenuBlock& GetMenuBlock() const { return m_menuBlock; }
  u32 GetPhase() const { return m_phase; }
  bool IsDecided() const { return m_decided != 0; }

 protected:
  CPreparationMenuState() = default;
  // The root on the menu allocator, set up; null when it cannot be made.
  virtual CFieldMenuRoot* MakeRoot(orgl::IMemoryAllocator* allocator) = 0;
  // After the decision's change was reserved.
  virtual void OnDecided() {}

 private:
  void Release();

  CFieldMenuRoot* m_root = nullptr;
  exploration_menus::CMenuBlock m_menuBlock;
  u32 m_groupsLoading = 0;
  u32 m_entered = 0;
  u32 m_phase = kPhaseRunning;
  u32 m_readsCancelled = 0;
  u32 m_contentsQueued = 0;
  u32 m_decided = 1;
  u32 m_waitForFade = 1;
};

class CExplorationMenuState final : public CPreparationMenuState {
 public:
  CExplorationMenuState() = default;

 private:
  CFieldMenuRoot* MakeRoot(orgl::IMemoryAllocator* allocator) override;
};

class CGoalExplorationMenuState final : public CPreparationMenuState {
 public:
  CGoalExplorationMenuState() = default;

 private:
  CFieldMenuRoot* MakeRoot(orgl::IMemoryAllocator* allocator) override;
  void OnDecided() override;
};

// 41 and 43: the in-field pause menus. TState is the class, TRoot its root.
template <class TState, class TRoot>
class TFieldPauseMenuState : public TTableSteppedFlowState<TState, 4> {
  using Base = TTableSteppedFlowState<TState, 4>;

 public:
  enum : i32 { kStepRoot = 0, kStepSave = 1, kStepLeave = 2, kStepGiveUp = 3 };

  ~TFieldPauseMenuState() override { Release(); }

  // p1: the player; p2: the root kind.
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override { Release(); }
  void Draw() override { this->DrawBackdrop(); }

  TRoot* GetRoot() const { return m_root; }
  CMenuPromptBox* GetPrompt() const { return m_prompt; }
  u32 GetRootKind() const { return m_rootKind; }

 protected:
  explicit TFieldPauseMenuState(const typename Base::Steps& steps) : Base(steps) {}
  void Release();
  // Step 0's root step, shared by both menus.
  void UpdateRoot(f32 factor);
  void DrawRoot();
  void OpenPrompt(u32 text);
  // The prompt's answer (0 or 1) once answered, the prompt closed; -1 while
  // it waits.
  i32 TakeAnswer();
  // The second answer of either prompt: the root again, its page refreshed.
  void BackToRoot();

  TRoot* m_root = nullptr;
  CMenuPromptBox* m_prompt = nullptr;
  u32 m_rootKind = 3;
  u32 m_soundPaused = 0;
};

class CExplorationFieldMenuState final : public TFieldPauseMenuState<CExplorationFieldMenuState, CFieldPauseMenu> {
 public:
  CExplorationFieldMenuState();

  void Update(f32 factor) override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  bool ReopensOnPage5() const { return m_reopenOnPage5 != 0; }

 private:
  friend class TFieldPauseMenuState<CExplorationFieldMenuState, CFieldPauseMenu>;
  void EnterRootStep();
  void UpdateSave(f32 factor);
  void EnterLeave();
  void EnterGiveUp();
  void UpdatePrompt(f32 factor);
  void OnSecondAnswer() { m_reopenOnPage5 = 1; }

  static const Steps kSteps;
  i32 m_resumeStep = kNoStep;
  u32 m_reopenOnPage5 = 0;
};

class CGoalExplorationFieldMenuState final
    : public TFieldPauseMenuState<CGoalExplorationFieldMenuState, CExplorationPauseMenu> {
 public:
  CGoalExplorationFieldMenuState();

  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;

  bool ReopensOnPage4() const { return m_reopenOnPage4 != 0; }

 private:
  friend class TFieldPauseMenuState<CGoalExplorationFieldMenuState, CExplorationPauseMenu>;
  void EnterRootStep();
  void UpdateStepOne(f32 factor);
  void EnterLeave();
  void UpdateLeave(f32 factor);
  void EnterGiveUp();
  void UpdateGiveUp(f32 factor);
  void OnSecondAnswer() {}

  static const Steps kSteps;
  u32 m_reopenOnPage4 = 0;
};
