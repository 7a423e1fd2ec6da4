#pragma once
// Small helpers the campaign states share: optional service calls, the
// screen fade, box tests and draws, and the draw of the state underneath.
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/ui/menu/menu_text_box.h"

namespace campaign_states {

// A step whose provider the build lacks counts as done.
template <class... Params, class... Args>
bool Run(bool (*step)(Params...), Args... args) {
  return step ? step(static_cast<Params>(args)...) : true;
}

template <class... Params, class... Args>
void Call(void (*step)(Params...), Args... args) {
  if (step) step(static_cast<Params>(args)...);
}

inline void FadeIn(f32 seconds) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeIn(seconds);
}

inline void FadeOut(f32 seconds) {
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeOut(seconds);
}

inline bool Quitting() { return g_FlowStateManager.IsQuitRequested(); }

// Closed, or never opened.
inline bool IsBoxClosed(const CMenuFadePanel& box) {
  return box.textState == CMenuFadePanel::kClosed || box.textState == CMenuFadePanel::kIdle;
}

template <class... Boxes>
void DrawBoxes(u32 layer, Boxes&... boxes) {
  ((boxes.textState != CMenuFadePanel::kIdle ? boxes.Render(layer) : void()), ...);
}

// The 2-D draw of the state under `self` on the stack, for states drawn over it.
inline void DrawStateBelow(const CFlowState* self) {
  for (i32 i = g_FlowStateManager.GetDepth(); i >= 1; --i) {
    if (g_FlowStateManager.GetStateAt(i) != self) continue;
    if (CFlowState* below = g_FlowStateManager.GetStateAt(i - 1)) below->Draw2D();
    return;
  }
}

}  // namespace campaign_states
