#pragma once
// Flow state 71: every save and load of the game, the automatic ones and the
// system data too. The pusher names a request kind; the state runs it on the
// save-data manager behind a dimmed screen (kinds 7 and 8: over the slot
// list), shows a message on failure when asked to, and pops with the result
// (ESaveLoadResult) that the pusher's Resume receives.
#include "game/session/flow_state.h"
#include "game/ui/menu/menu_text_box.h"

class CSaveLoadPage;

enum ESaveLoadResult : u32 {
  eSAVELOAD_LOADED = 0,
  eSAVELOAD_SAVED = 1,
  eSAVELOAD_NO_SPACE = 2,
  eSAVELOAD_NO_DATA = 3,
  eSAVELOAD_DAMAGED = 4,
  eSAVELOAD_NOTHING = 5,  // cancelled, busy, or no result flag
  eSAVELOAD_WAITING = 6,
};

class CSaveLoadState final : public CFlowState {
 public:
  static constexpr u32 kListKind = 10;  // the manager's slot-list request
  static constexpr i32 kDimStep = 19;
  static constexpr u8 kDimMax = 192;
  static constexpr f32 kMinIconFrames = 120.0f;
  enum : u32 { kPhaseSlotList = 0, kPhaseRequest = 1, kPhaseNone = 2 };

  CSaveLoadState() = default;
  ~CSaveLoadState() override;

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;

  // The pop result of the manager's result flags (eSAVE_RESULT_*).
  static u32 ResultFromFlags(u8 flags);

  u32 GetKind() const { return m_kind; }
  u32 GetResult() const { return m_result; }
  u32 GetPhase() const { return m_phase; }
  u8 GetDimAlpha() const { return m_dimAlpha; }
  i32 GetDimStep() const { return m_dimStep; }
  f32 GetIconFrames() const { return m_iconFrames; }
  bool ShowsSaveIcon() const { return m_saveIcon != 0; }
  bool CreatedManager() const { return m_createdManager != 0; }
  bool IsWaitingForList() const { return m_waitingForList != 0; }
  CSaveLoadPage* GetSlotPage() const { return m_slotPage; }
  CMenuMessageBox& MessageBox() { return m_messageBox; }

 private:
  void CreateSlotPage();
  void DestroySlotPage();
  void StartRequest(u32 slot);
  // The manager's result flags, read once it is idle.
  void TakeResult();
  void UpdateSlotList(f32 factor);
  void UpdateRequest(f32 factor);
  void Show(const char* text);
  bool MessageClosed() const { return !m_messageBox.IsBoxVisible(); }
  // Whether the manager exists and steps a request; steps it.
  static bool ManagerBusy();
  // Reset of the manager, made on the main heap when there is none.
  void PrepareManager();

  CMenuMessageBox m_messageBox;
  CSaveLoadPage* m_slotPage = nullptr;
  f32 m_iconFrames = 0.0f;
  u32 m_showMessages = 0;
  u32 m_result = eSAVELOAD_WAITING;
  i32 m_dimStep = 0;
  u8 m_dimAlpha = 0;
  u32 m_createdManager = 0;
  u32 m_saveIcon = 0;
  u32 m_kind = 0;
  u32 m_phase = kPhaseNone;
  u32 m_overLoadScreens = 0;
  u32 m_waitingForList = 0;
  u32 m_chosenSlot = 0;
};
