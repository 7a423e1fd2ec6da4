#pragma once
// Flow state 18: the battle pause menu over a running battle. It pauses the
// sound, opens the pause menu's root (game/menu/pause) for player 1 and
// steps it in step 0; the root's requests lead to the save screen (step 1,
// push 71 mode 7, then back on the system page), the options menu (push 11
// with 1) and the quit prompt (step 2: yes marks the sequence to quit and
// pops with 1 after a 0.5 s fade, no reopens the system page) and the close
// step (3: back to the battle at once). Cancel on the
// top page pops back to the battle, or hands over to the leader switch
// (state 19) when the player's character changed in the menu. Road tests
// derive from it to press the pads between frames.
#include "game/session/flow_state.h"

class CPauseMenuLayout;
class CMenuPromptBox;

class CBattlePauseMenuState : public TTableSteppedFlowState<CBattlePauseMenuState, 4> {
 public:
  enum : i32 { kStepMenu = 0, kStepSave = 1, kStepQuitPrompt = 2, kStepClose = 3 };
  static constexpr u32 kLayer = 7, kPromptLayer = 13, kPopupLayer = 8;
  static constexpr u32 kSaveInBattle = 7;
  // The page notice the current page gets once its request is served: (1,
  // 7, 0) before the save screen, (1) after a refused quit.
  static constexpr u32 kNoticeServed = 1;
  // The quit question: list 5 entry 117 of the menu texts.
  static constexpr u32 kPromptList = 5, kQuitPrompt = 117;
  static constexpr f32 kQuitFadeSeconds = 0.5f;

  CBattlePauseMenuState();
  ~CBattlePauseMenuState() override;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override { DrawBackdrop(); }
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  CPauseMenuLayout* GetLayout() const { return m_layout; }
  CMenuPromptBox* GetPrompt() const { return m_prompt; }
  u32 GetEntryChara() const { return m_entryChara; }

 private:
  // The root and the prompt gone, the sound resumed; nothing a second time.
  void Release();
  void EnterMenu();
  void UpdateMenu(f32 factor);
  void UpdateSave(f32 factor);
  void EnterQuitPrompt();
  void UpdateQuitPrompt(f32 factor);
  void UpdateClose(f32 factor);

  static const Steps kSteps;

  CPauseMenuLayout* m_layout = nullptr;
  CMenuPromptBox* m_prompt = nullptr;
  u32 m_entryChara = 70;
  i32 m_resumeStep = kNoStep;
  u32 m_returnedFromSave = 0;
};
