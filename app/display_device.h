#pragma once
// What start-up, the window and shut-down need of the graphics device and
// its recording context, and the descriptions the game gives it. The
// graphics device supplies an IDisplayDevice through the start-up hook
// createGraphicsDevice (app/startup_hooks.h).
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "platform/window.h"

// The window block of the device description.
struct S_WINDOW_BLOCK {
  plat::HWND presentationWindow;
  u32 frameSets;
  u32 contextSettings[11];
  u8 windowed;
  u8 afterWindowed;  // set to 1 in the game's copy
  void* fullScreenOutput;
};

struct S_GRAPHICS_DEVICE_DESC {
  u32 creationFlags;
  u32 capacities[5];  // target stack, sampler, rasterizer, blend, depth-stencil caches
  void* sharedDevice;
  orgl::IMemoryAllocator* loadAllocator;
  u32 textureViewFlags;
  plat::HWND hookedWindow;
  u8 flags;
  u8 multithreaded;
  const u32* featureLevels;
  u32 featureLevelCount;
  S_WINDOW_BLOCK window;
  u8 testPresent;
};

// The presentation description given to each display reset.
struct S_PRESENT_DESC {
  u32 width;
  u32 height;
  u32 bufferCount;
  u32 unused3;
  u32 depthFormat;
  u32 syncInterval;
  u32 attempt;  // not read by the device: tells the retries apart
  u32 multisample;
  u32 width2;   // not read by the device
  u32 height2;  // not read by the device
  u32 depthAsTexture;
  u32 srgb;
};

struct S_SWAP_CHAIN_DESC {
  u32 width;
  u32 height;
  u32 refreshNumerator;
  u32 refreshDenominator;
  u32 format;
  u32 sampleCount;
  u32 sampleQuality;
  u32 bufferCount;
  plat::HWND window;
  u32 windowed;
};

class IDisplayDevice {
 public:
  virtual ~IDisplayDevice() = default;
  // The device's copy of its description.
  virtual void GetDescription(S_GRAPHICS_DEVICE_DESC* out) = 0;
  // (Re)creates the swap chain and everything that depends on it.
  virtual bool Reset(const S_PRESENT_DESC& present, const S_WINDOW_BLOCK* window) = 0;
  virtual bool GetSwapChainDesc(S_SWAP_CHAIN_DESC* out) = 0;
  virtual bool SetFullscreenState(bool fullscreen) = 0;
  // Hz of the display the device measured; 0 when unknown.
  virtual f64 GetRefreshRate() = 0;
  // The present interval from now on (vertical sync on: 1).
  virtual void SetPresentInterval(u32 interval) = 0;
  virtual void ResetRenderStates() = 0;
  // Records one black frame: unbinds the 16 pixel-stage textures, every
  // vertex stream, the vertex declaration and the index stream; begins a
  // frame clearing everything (mask 63) to 0xFF000000, depth 1, stencil 0;
  // clears again; invalidates the shaders; sets the scissor; ends the frame.
  virtual void RecordBlackFrame(u32 scissorX, u32 scissorY, u32 scissorWidth, u32 scissorHeight) = 0;
  // Returns once every recorded command has executed (a time-stamp query
  // and its fence).
  virtual void Flush() = 0;
  virtual void UnbindAll() = 0;
  // A pixel shader from a compiled container, one reference; null on failure.
  [[nodiscard]] virtual orgl::CResource* CreatePixelShader(const void* bytecode, u64 size) = 0;
  // Whether the context's mirror already holds this 2-D pixel-shader variant
  // and shader; recording one (command 70) updates the mirror.
  virtual bool Is2DPixelShaderRecorded(u32 variant, const orgl::CResource* shader) = 0;
  virtual void Record2DPixelShader(u32 variant, orgl::CResource* shader) = 0;
  virtual void Present() = 0;
  // Drops start-up's reference.
  virtual void Release() = 0;
};

// The device while the graphics system lives.
extern IDisplayDevice* g_pDisplayDevice;
