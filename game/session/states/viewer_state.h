#pragma once
// Flow state 37: the event subsystem's viewer for one of its 20 entries
// (type-5 gallery entries). Phases: 0 start (music 124, fade-in), 1 wait for
// the fade, 2 running, 3 the 1.0-s fade-out after the viewer asked to quit,
// 4 pop; 5 idle. A build without a viewer pops at once. Start skips the
// scene once (the viewer's 'interface' toggle), decide advances it.
#include "game/session/flow_state.h"

class CViewerState final : public CFlowState {
 public:
  static constexpr u32 kEntryCount = 20;
  static constexpr u32 kViewerMusic = 124;
  static constexpr f32 kQuitFade = 1.0f;
  static constexpr u32 kSkipButton = 0x800;
  enum : u32 { kPhaseStart = 0, kPhaseFadeIn = 1, kPhaseRun = 2, kPhaseQuit = 3, kPhasePop = 4, kPhaseIdle = 5 };

  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override;
  void Leave() override;
  void Update(f32 factor) override;
  void Draw2D() override;
  bool NeedsAsyncLoad() override { return true; }
  [[nodiscard]] bool Load(u32 p1, u32 p2, u32 p3, u32 p4) override;

  u32 GetPhase() const { return m_phase; }
  bool CreatedViewer() const { return m_created != 0; }

 private:
  u32 m_created = 0;
  u32 m_quit = 0;
  u32 m_phase = kPhaseIdle;
  u16 m_entry = 0;
};
