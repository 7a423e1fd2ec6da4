#pragma once
// The flow states that run before the first interactive screen: the boot
// state (flow state 1) that makes the game-wide systems in two passes, the
// start-up sequence (2: save-data check, achievement statistics, system
// data, extra-content scan, two opening movies) and the extra-content scan
// (3); and TermGameData, which undoes both boot passes at shut-down.
//
// The road: 1 (pass 0) -> 2 -> 1 (pass 1) -> 6 (title).
#include "game/session/flow_state.h"
#include "game/ui/menu/menu_text_box.h"

// What the boot road calls in other subsystems, one entry a call; the
// composition root fills it. A null entry is a provider the build lacks:
// the call is skipped and a step of it counts as done.
struct S_BOOT_SERVICES {
  // ---- boot pass 0: loader thread, then Enter -----------------------------
  void (*beginBatch)();           // the archive manager's batch
  bool (*loadUiResources)();      // the UI system's common group
  bool (*loadGameDataTables)();
  void (*kickBatch)();
  bool (*waitAll)();              // false when a load of the batch failed
  void (*dropBatch)();            // a failed step's batch, never read
  bool (*buildUiSystem)();
  bool (*createBattleManagers)();  // the battle data managers every battle reuses
  bool (*createPopupPanel)();      // on the main heap
  bool (*createImageSlideshow)();  // on the main heap
  bool (*setupGameDataTables)();
  void (*applyDisplayOptions)();  // with the progress data's options section
  // ---- boot pass 1 ------------------------------------------------------------
  bool (*createResourceManager)();  // CreateGameResourceManager
  bool (*createEffectManager)();    // main heap, file heap, work size kEffectWorkSize
  bool (*registerSeBanks)();
  bool (*createStageEnvironment)();  // whether the object exists afterwards
  // ---- the loading indicator (look 0 boot, 1 the other states) ------------
  void (*resetLoadingIndicator)(u32 look);
  // ---- TermGameData, in its order -------------------------------------------
  void (*destroyBattleManagers)();
  void (*releaseResourceManager)();
  void (*termEffectManager)();
  void (*destroyImageSlideshow)();
  void (*destroyPopupPanel)();
  void (*stopUiSystem)();
  void (*unloadGameDataTables)();
  // ---- start-up state ---------------------------------------------------------
  bool (*createSaveDataManager)();  // on the main heap; true when it exists
  void (*destroySaveDataManager)();  // nothing when there is none
  bool (*requestSaveCheck)();        // kind 9 on the file heap, slot 0
  bool (*isSaveBusy)();
  void (*resetSaveRequest)();
  void (*requestStatistics)();  // the achievement manager's start
  bool (*areStatisticsIn)();    // also when there is nothing to wait for
  // The four system texts; a null or missing text shows as empty.
  const char* (*getSystemText)(u32 role);
  // ---- extra-content scan (loader thread) -----------------------------------
  bool (*createExtraContentList)();  // scanning "DL"; false: none
};

extern S_BOOT_SERVICES g_BootServices;

// The work size of the effect manager made by boot pass 1.
constexpr u32 kEffectWorkSize = 0x4800000;

// Roles of the system texts the flow states show.
enum ESystemTextRole : u32 {
  eSYSTEXT_READ_NOTICE = 0,  // before every read of the system data
  eSYSTEXT_NO_DATA = 1,      // a read found none
  eSYSTEXT_READ_FAILED = 2,  // a read failed otherwise
  eSYSTEXT_DAMAGED = 3,      // a read found it damaged
  eSYSTEXT_LOAD_NOTICE = 4,  // L: a loaded campaign asks for a notice
  eSYSTEXT_SAVE_NO_DATA = 5,  // N: a load found no data
  eSYSTEXT_NO_SPACE = 6,     // F: a format text with one value, the free space needed
  eSYSTEXT_TITLE_NOTICE0 = 7,  // T0: the further mode is open
  eSYSTEXT_TITLE_NOTICE1 = 8,  // T1: every war is cleared
  eSYSTEXT_ONLINE_NOTICE = 9,  // the title's online connection
};

class CBootState final : public CFlowState {
 public:
  CBootState();
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;

  u32 GetPass() const { return m_pass; }

 private:
  bool LoadPass0();
  bool LoadPass1();
  bool EnterPass0();

  u32 m_pass = 0;
};

class CStartupState final : public CFlowState {
 public:
  static constexpr i32 kStepCount = 9;
  static constexpr i32 kNoStep = 9;
  static constexpr f32 kFadeSeconds = 0.25f;

  CStartupState();
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;

  i32 GetStep() const { return m_step; }
  u32 GetSubStep() const { return m_subStep; }
  u32 GetLastResult() const { return m_lastResult; }
  CMenuTextBox& TextBox() { return m_textBox; }
  CMenuMessageBox& MessageBox() { return m_messageBox; }
  CMenuPromptBox& PromptBox() { return m_promptBox; }

 private:
  void Advance();
  void UpdateSystemData(f32 factor);
  void Show(CMenuTextBox& box, u32 role);

  i32 m_step = kNoStep;
  u32 m_subStep = 0;
  u32 m_stepEnabled[kStepCount];
  u32 m_lastResult = 0;
  CMenuPromptBox m_promptBox;
  CMenuTextBox m_textBox;
  CMenuMessageBox m_messageBox;
};

class CExtraContentScanState final : public CFlowState {
 public:
  bool Enter(u32, u32, u32, u32) override { return true; }
  void Update(f32 factor) override;
  bool NeedsAsyncLoad() override { return true; }
  i32 LoadingScreenDelay() override { return 30; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;
};

// Shut-down: releases what both boot passes made, in reverse of their need.
void TermGameData();
