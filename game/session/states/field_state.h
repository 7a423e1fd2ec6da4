#pragma once
// Flow state 46: an exploration running in the battle main object, above
// the field load 39. It is the in-battle state's design with the field's
// differences: the battle event system instead of the second one, a request
// logic whose scene requests all run through the background wait 47 and
// never leave the field, the pause menus 41 and 43, the partner menu, the
// support call, area changes, and an end that waits for the end delay, fades
// and pops. Shared work goes through g_FlowServices.inBattle, the field's
// own through g_FlowServices.fieldHost (field_host.h).
#include "game/session/flow_state.h"
#include "game/session/states/field_host.h"
#include "game/session/states/in_battle_host.h"

class CFieldState final : public CFlowState {
 public:
  static constexpr f32 kLeaveFade = 0.25f;
  static constexpr f32 kFadeMargin = 0.5f;
  static constexpr f32 kTinyStep = 0.0001f;
  static constexpr f32 kSceneFadeIn = 1.0f / 6.0f;
  static constexpr u64 kTroopMemoryMinimum = 0x4000000;  // 64 MB

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw() override;
  void Draw2D() override;
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Suspend() override;

  // The pop back to 39 behind a fade of `fade` seconds; nothing while a
  // request is pending.
  void BeginLeaveField(f32 fade);
  // A push behind a fade; the load queue is drained first except for 19.
  void BeginPushFromField(u32 id, u32 p1, u32 p2, u32 p3, u32 p4, f32 fade);
  // With the main heap's largest free block below 64 MB and idle troops
  // released: the tiny step runs and the caller waits.
  bool CheckTroopMemory();
  // The support call of the frame; true when a character was summoned.
  bool SummonSupportCharacter(f32 seconds);

  bool IsRequestPending() const { return m_pushPending || m_popPending; }
  bool HasUpdated() const { return m_firstUpdate != 0; }
  bool IsTinyStep() const { return m_tinyStep != 0; }

 private:
  // True while a transition is under way.
  bool RunRequestLogic(f32 seconds);
  bool HandleSceneRequest();
  void RunFrameStep(f32 factor, f32 seconds);
  void StartFade(f32 fade);

  IInBattleHost* m_host = nullptr;
  IFieldHost* m_field = nullptr;
  u32 m_frameStep = 0;
  u32 m_firstUpdate = 0;
  u32 m_fadeInPending = 0;
  u32 m_skipLogic = 0;
  f32 m_exitTimer = 0.0f;
  u32 m_tinyStep = 0;
  u32 m_pushPending = 0;
  u32 m_popPending = 0;
  u32 m_drainQueue = 1;
  u32 m_waitForFade = 0;
  u32 m_returnedFromSwitch = 0;
};
