#pragma once
// What the in-field state 46 calls beside the in-battle host
// (in_battle_host.h), which it shares with state 17: the field's battle
// event system, area changes, the goal exploration's holds, the partner
// menu, the HUD's notices and the support call. Filled by the composition
// root into g_FlowServices.fieldHost; without one 46 cannot enter.
#include "platform/types.h"

class IFieldHost {
 public:
  virtual ~IFieldHost() = default;

  // ---- Enter
  // Officers of person 1445 refresh when the stage's used support slot of
  // kind 8 says so.
  virtual void RefreshSupportOfficers() = 0;
  // Game mode 3 with the story counter below 15 and an event system: event
  // 5 with the record {0, 22, -1, -1, -1}.
  virtual void DispatchFieldStartEvent() = 0;
  // The draw-enable words of both action cameras (0 after a reload, 1 once
  // the HUD state bit is clear); a disabled camera refuses to start.
  virtual void SetActionCameraDraws(bool enabled) = 0;

  // ---- the battle event system of the field
  // A victory or a defeat is in effect: the field is over.
  virtual bool IsEventPhaseActive() = 0;
  virtual bool TestHudStateBit() = 0;
  // The battle rules' end-of-battle wait, polled once the field is over:
  // true when it has run out (6 s, sound 35 on the first poll) or is cut
  // short (results 5-7, the HUD state bit, player 1's cancel button).
  virtual bool WaitBattleEndDelay(f32 seconds) = 0;
  // CBattleEventSystem::Update, then the AI root.
  virtual void UpdateEventSystemAndAi(f32 scaled) = 0;

  // ---- requests
  // The field event manager runs an event.
  virtual bool FieldEventRunning() = 0;
  virtual bool AreaChangeUnderway() = 0;
  // The player's force steps the change; with `snapCamera` its camera is
  // put behind the leader.
  virtual void StepAreaChange(f32 seconds, bool snapCamera) = 0;
  // Game mode 3's holds: the field HUD's menu, the director below phase 3,
  // the HUD state object's map or menu bit, the field event manager's event
  // or window.
  virtual bool GoalRequestsHeld() = 0;
  // One player, more than one leader candidate, the second force's leader
  // flag byte not negative.
  virtual bool PartnerMenuAvailable() = 0;
  // Both action cameras that play are ended.
  virtual void EndActionCameras() = 0;
  virtual void SyncModelUpdates() = 0;
  virtual void FadeOutVoiceAndEffects() = 0;
  // The field's end after its delay, while its event system still exists:
  // a goal exploration's run goes into its goal row's record.
  virtual void RecordFieldEnd() = 0;

  // ---- the support call
  virtual bool SupportRequested() = 0;
  virtual bool SupportPanelIdle() = 0;
  virtual bool SupportCharacterOut() = 0;
  // The support gauge (at most 6000) and the current record's cost.
  virtual u32 SupportGauge() = 0;
  virtual void SetSupportGauge(u32 count) = 0;
  virtual u32 SupportCost() = 0;
  virtual void ShowSupportGauge(u32 calls) = 0;
  virtual void StepSupportPart(f32 frames) = 0;
  // The character spawned beside player 1's, the action camera on it, the
  // stage's support slot marked used; false when no call could be used.
  [[nodiscard]] virtual bool SummonSupport() = 0;

  // ---- the frame
  // Player 1's key mapping: (1, 0, 0) while an event runs or the field's
  // menu is open, else (1, 0, 1); post-effect mode 2.
  virtual void UpdatePadMapping() = 0;
  // The view profile of the first view for this frame (player 1's camera
  // type and the area flags decide it).
  virtual void UpdateViewProfile() = 0;
  // The profile leaves the view; before the battle's views go.
  virtual void ReleaseViewProfile() = 0;

  // ---- Draw2D
  // The field's 2-D frame after its first update. With `popupOpen` (battle
  // flag bit 22) only the pop-up panel; else each player's view overlays,
  // the HUD, the field menu, the second HUD (not in game mode 3 while the
  // field event manager hides), the field event manager's windows.
  virtual void DrawField2D(bool popupOpen) = 0;
  // The shared 2-D render-mode primitive queued on `layer`.
  virtual void QueueRenderMode(u32 layer) = 0;
};
