#pragma once
// The online layer (game/online) as the main loop reaches it, and the UI's
// boxes, dimming, sounds and status indicator as the online layer reaches them.
#include "game/session/frame_services.h"
#include "game/online/net_ui.h"

namespace plat {
class LoopbackEndpoint;
}

namespace adapters {

// The online layer's service over the loopback endpoint (which must outlive
// it): installed at once; false when its heap cannot be had. Null, or
// StopLoopbackOnline, puts the absent service back.
[[nodiscard]] bool StartLoopbackOnline(plat::LoopbackEndpoint* endpoint);
void StopLoopbackOnline();

// The receive pump and the local-only status bit.
IOnlineHooks* OnlineFront();
// The dimming rectangle and the sound effects of the connect dialog.
INetUi* NetUi();
// The current status indicator of the state screens; nothing while none exists.
INetStatusIndicator* NetStatusIndicatorSlot();
// At termination: the connect dialog back to idle, the session shut down.
void ResetOnlineDialog();
// The connect dialog's boxes as the UI's text, prompt and message boxes
// (false: its own stand-ins again).
void AttachNetBoxes(bool attach);

}  // namespace adapters
