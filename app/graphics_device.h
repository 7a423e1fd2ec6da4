#pragma once
// The engine's graphics device as start-up, the window and the main loop
// reach it: the IDisplayDevice of start-up, the recording context as the
// loop's IFrameRecorder and the engine's end of frame as its IEngineFrame.
// The start-up hook createGraphicsDevice makes it; its Release ends it.
// The composition root hands the recorder and the end of frame to the loop.
#include "app/display_device.h"
#include "game/session/frame_services.h"

namespace orgl {
class CDX11GraphicsDevice;
class CSoundDevice;
}  // namespace orgl

// Creates the device with the game's description (null: the defaults).
// Null when the device cannot be created.
[[nodiscard]] IDisplayDevice* CreateGraphicsDeviceServices(const S_GRAPHICS_DEVICE_DESC* description);
// The engine device behind the services, or null.
orgl::CDX11GraphicsDevice* GetEngineGraphicsDevice();
// The loop's recorder and end of frame over the device, for the whole run:
// without a device BeginFrame answers false and the end of frame and the
// graphics fence do nothing.
IFrameRecorder* GetGraphicsFrameRecorder();
IEngineFrame* GetGraphicsEngineFrame();

// The engine's end of frame: the sound device's update (every registered
// object applies its requests in one pass), then the graphics device's
// Present. Either device may be null.
void EndFrameAndPresent(orgl::CDX11GraphicsDevice* graphics, orgl::CSoundDevice* sound, const u8* present);

// A render target of the loop (FlowRenderTarget) is a target texture of the
// engine (orgl::CDX11Texture) whose first surface is drawn into.
