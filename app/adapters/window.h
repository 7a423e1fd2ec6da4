#pragma once
// The application window (app/app_window.h, the platform's window) as the
// main loop and the swap chain reach it.
#include "game/session/frame_services.h"
#include "platform/gpu/dxgi.h"

namespace adapters {

// The desktop and the display settings; the window's message pump.
IDisplayInfo* WindowDisplay();
IMessagePump* WindowMessagePump();
// Shows the frames of a device without Vulkan in the window.
void PresentToWindow(const plat::dxgi::PresentedFrame& frame);

}  // namespace adapters
