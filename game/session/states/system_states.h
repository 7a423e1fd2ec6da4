#pragma once
// Four small flow states: the system menu (11: the options menu root over
// the state that pushed it, with its save and load requests), the ending
// (5: an optional auto-save, movies 0 and 1, then the title), the notice
// screen (4: two messages, then a one-second cycle) and the idle state (12).
#include "game/session/flow_state.h"
#include "game/ui/menu/menu_text_box.h"

class COptionsMenu;

class CSystemMenuState final : public CFlowState {
 public:
  // Enter's p1: from the field and camp states, before a battle snapshot, from the title.
  enum : u32 { kModeField = 0, kModeSnapshot = 1, kModeTitle = 2 };
  static constexpr u32 kLayer = 7;

  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  COptionsMenu* GetRoot() const { return m_root; }
  u32 GetMode() const { return m_mode; }

 private:
  // A pending save: back reads finished, then what the mode keeps.
  void PrepareSave();

  COptionsMenu* m_root = nullptr;
  u32 m_mode = kModeField;
  u32 m_noBackdrop = 0;
  u32 m_onlineOverlay = 0;
};

class CEndingState final : public CFlowState {
 public:
  // Enter's p1: 2 saves first, 0 plays the movies at once.
  static constexpr u32 kPhaseSave = 2;
  static constexpr u32 kEndingBgmFadeFrames = 14;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;

  u32 GetPhase() const { return m_phase; }

 private:
  u32 m_phase = 0;
};

class CNoticeScreenState final : public CFlowState {
 public:
  bool NeedsAsyncLoad() override { return true; }
  bool ShowsLoadingScreen() override { return false; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;

  u32 GetPhase() const { return m_phase; }
  f32 GetCycleTimer() const { return m_cycleTimer; }
  CMenuPromptBox& PromptBox() { return m_promptBox; }
  CMenuMessageBox& MessageBox() { return m_messageBox; }
  CMenuTextBox& TextBox() { return m_textBox; }

 private:
  u32 m_phase = 0;
  CMenuPromptBox m_promptBox;
  CMenuMessageBox m_messageBox;
  CMenuTextBox m_textBox;
  f32 m_cycleTimer = 0.0f;
};

// Loads nothing, draws nothing and never leaves by itself.
class CIdleState final : public CFlowState {
 public:
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32, u32, u32, u32) override { return true; }
  bool Enter(u32, u32, u32, u32) override { return true; }
};
