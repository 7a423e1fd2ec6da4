#pragma once
// The engine's graphics device as start-up, the window and the main loop
// reach it: the IDisplayDevice of start-up, the recording context as the
// loop's IFrameRecorder and the engine's end of frame as its IEngineFrame.
// The start-up hook createGraphicsDevice makes it; its Release ends it.
#include "app/display_device.h"
#include "app/frame_services.h"

namespace orgl {
class CDX11GraphicsDevice;
}

// Creates the device with the game's description (null: the defaults),
// registers the frame services and hands the device's presents to the
// window. Null when the device cannot be created.
IDisplayDevice* CreateGraphicsDeviceServices(const S_GRAPHICS_DEVICE_DESC* description);
// The engine device behind the services, or null.
orgl::CDX11GraphicsDevice* GetEngineGraphicsDevice();

// A render target of the loop (FlowRenderTarget) is a target texture of the
// engine (orgl::CDX11Texture) whose first surface is drawn into.
