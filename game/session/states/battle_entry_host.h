#pragma once
// What the battle-entry sequence (flow state 51) calls beside its own step
// machine: the battle rules' entry words, the progress data's war records,
// the war map (map view, icon layer, capture), the war layout, character
// and war-list pages and the pop-up help. The composition root hands the
// program's host in g_FlowServices.battleEntry; a null host is a build
// without the war map: the sequence goes straight to the battle.
#include "platform/types.h"

class IBattleEntryHost {
 public:
  static constexpr u32 kNone = 0xFFFFFFFF;
  // The war layout's sub-pages.
  enum : u32 { kBattleList = 0, kCommandPage = 1 };
  // A page step's result: 0 moved, 1 decided, 2 cancelled; others nothing.
  enum : u32 { kMoved = 0, kDecided = 1, kCancelled = 2, kNoResult = 3 };

  struct SLayoutStep {
    u32 result = kNoResult;
    u32 subPage = kBattleList;
    u32 commandChoice = 0;  // on the command page: 0 first, 1 second choice
    u32 rowWar = kNone;     // the chosen row's war entry
    u32 rowEvent = kNone;   // its introduction event
  };

  virtual ~IBattleEntryHost() = default;

  // ---- the battle rules' words
  virtual u32 GetBattleEntryFlags() = 0;
  virtual void SetBattleEntryFlags(u32 bits) = 0;
  virtual void SetWarEntryStatus(u32 status) = 0;
  // Play mode 2 becomes 0 with one player (Load's first step).
  virtual void ResetPlayMode() = 0;
  // Flag bit value 1 of the current story step record (the map's music).
  virtual bool IsStoryStepMusicFlag() = 0;

  // ---- the progress data's 32 war records
  virtual bool IsWarRecordUnlocked(u32 record) = 0;
  virtual bool IsWarRecordAnnounced(u32 record) = 0;
  virtual void SetWarRecordAnnounced(u32 record) = 0;
  virtual u32 GetWarRecordEntry(u32 record) = 0;
  // The chapter flag byte's unlocked bits into its seen byte.
  virtual void CopyUnlockedToSeen() = 0;

  // ---- resources
  // Loader thread: UI groups, page family, group sets, the map renderer and
  // the map task's load; false fails the state's Load.
  [[nodiscard]] virtual bool LoadEntryScreen(u32 war, bool freeSelection) = 0;
  // Groups ready and pages made; false fails Enter.
  [[nodiscard]] virtual bool EnterEntryScreen(bool freeSelection) = 0;
  // Everything the screen's load and enter made, in the teardown order.
  virtual void LeaveEntryScreen() = 0;

  // ---- the war map
  virtual bool HasMapRenderer() = 0;
  virtual void UpdateMap(f32 seconds) = 0;
  virtual void DrawMap() = 0;
  // The camera's arrival flag, cleared when taken.
  virtual bool TakeCameraArrived() = 0;
  virtual bool IsSceneReady() = 0;
  virtual bool IsFrameReady() = 0;
  virtual bool IsCameraMoving() = 0;
  // 0 draws back (1.0 s), 1 comes in (0.5 s).
  virtual void MoveCamera(u32 move) = 0;
  virtual void ResetCamera() = 0;
  virtual void SetCaptureTint(u8 brightness, u8 alpha, f32 t) = 0;
  // Creates the capture surface when absent and captures the frame; false
  // when there is no surface to capture into.
  [[nodiscard]] virtual bool CaptureFrame() = 0;
  virtual void ReleaseCapture() = 0;

  // The capture fade's own screen-size target: stepped every frame,
  // started when a war is chosen on the list, drawn last in Draw.
  virtual void AdvanceCaptureFade(f32 seconds) = 0;
  virtual void StartCaptureFade(f32 seconds) = 0;
  virtual void DrawCaptureFade() = 0;

  // ---- the icon layer
  virtual void UpdateIcons(f32 frames) = 0;
  // Clears the layer, adds the layout's rows (its second list only without
  // free selection) and, with focus, focuses the current row.
  virtual void RebuildIcons(bool focus, bool freeSelection) = 0;
  virtual void FocusEntry(u32 entry) = 0;
  virtual void FocusCurrentRow() = 0;

  // ---- the war layout and guide
  // mode 0 the war's list, 1 the new-war form.
  virtual void ListWar(u32 war, u32 mode, bool focus) = 0;
  virtual void OpenLayout() = 0;
  virtual void CloseLayout() = 0;
  virtual bool IsLayoutHidden() = 0;
  // The layout's focus flag: its pages are shown and take input (the
  // player hides them to look at the map; the guide shows meanwhile).
  virtual bool IsLayoutFocused() = 0;
  // On the battle list and not busy.
  virtual bool IsLayoutIdleOnBattleList() = 0;
  virtual void ShowNotice(u32 entry) = 0;
  virtual bool IsEntryNoticeDone() = 0;
  virtual SLayoutStep StepLayout(f32 frames) = 0;
  // The current list row's war entry (kNone without one).
  virtual u32 GetCurrentRowEntry() = 0;

  // ---- the character pages and the war list
  // choice 1: the stage's page (the party page when asked); 2: the party
  // page's second mode for the chosen row.
  virtual void OpenCharacterPage(u32 choice, bool party) = 0;
  virtual u32 StepCharacterPage(f32 frames) = 0;
  virtual void OpenWarList() = 0;
  virtual u32 StepWarList(f32 frames) = 0;
  // The war the war list now names (13 or more: none).
  virtual u32 GetCurrentWar() = 0;

  // ---- each frame
  // Steps the prompt box; true while it is open or closed with an answer
  // not yet taken (the frame stops there).
  virtual bool StepPrompt(f32 frames) = 0;
  // Message box, guide page (the minimap), caption bar and map item set.
  virtual void StepMenus(f32 frames) = 0;
  // The help pop-ups of the war layout; true while one is up (the frame
  // stops there).
  virtual bool StepHelp(f32 frames) = 0;
  // The IN step's help: pop-up 11 once the war of scenario 1 has a high
  // result and game flag 8058 is clear.
  virtual void ShowInHelp() = 0;
  virtual bool IsCancelPressed() = 0;
  // The step's 2-D draw (step 0-9); the guide page on layer 10 in the
  // introduction, and in the battle choice unless `guideHidden`.
  virtual void DrawEntry2D(u32 step, bool guideHidden) = 0;
  // The prompt and message boxes while they show.
  virtual void DrawEntryBoxes(u32 layer) = 0;
  // The map item set (the title banner with the war's picture).
  virtual void CloseMapItemSet() = 0;
  // The map item set on `layer` while visible, then the map task's own
  // 2-D draw.
  virtual void DrawMapOverlays(u32 layer) = 0;
};
