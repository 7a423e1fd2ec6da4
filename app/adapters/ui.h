#pragma once
// The UI system (game/menu, game/ui) as the main loop and the flow states
// use it; the application frame and the sound effects as the UI uses them.
#include "game/session/frame_services.h"
#include "game/ui/ui_services.h"

namespace adapters {

IFlowUiHooks* FlowUi();
IUiFrame* UiFrame();
IUiSound* UiSound();
// The battle flag word and the players' characters and unit records.
IUiBattle* UiBattle();

}  // namespace adapters
