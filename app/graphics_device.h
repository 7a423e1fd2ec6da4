#pragma once
// The engine's graphics device as start-up, the window and the main loop
// reach it: the IDisplayDevice of start-up, the recording context as the
// loop's IFrameRecorder and the engine's end of frame as its IEngineFrame.
// The start-up hook createGraphicsDevice makes it; its Release ends it.
// The composition root hands the recorder and the end of frame to the loop.
#include "app/display_device.h"
#include "app/frame_services.h"

namespace orgl {
class CDX11GraphicsDevice;
}

// Creates the device with the game's description (null: the defaults).
// Null when the device cannot be created.
IDisplayDevice* CreateGraphicsDeviceServices(const S_GRAPHICS_DEVICE_DESC* description);
// The engine device behind the services, or null.
orgl::CDX11GraphicsDevice* GetEngineGraphicsDevice();
// The loop's recorder and end of frame over the device, for the whole run:
// without a device BeginFrame answers false and the end of frame and the
// graphics fence do nothing.
IFrameRecorder* GetGraphicsFrameRecorder();
IEngineFrame* GetGraphicsEngineFrame();

// A render target of the loop (FlowRenderTarget) is a target texture of the
// engine (orgl::CDX11Texture) whose first surface is drawn into.
