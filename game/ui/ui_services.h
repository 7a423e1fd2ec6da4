#pragma once
// What the UI framework takes from other subsystems. Each owner puts its
// object into g_UiServices when it starts and clears it when it stops; an
// empty entry falls back to the value given at each helper below.
#include "platform/types.h"

namespace orgl {
class CDX11HLPixelShader;
class IMemoryAllocator;
}  // namespace orgl

// The application frame: the back-buffer size the 2-D layer scales to, the
// frame mode, and the three pixel shaders the 2-D layer shares.
class IUiFrame {
 public:
  virtual ~IUiFrame() = default;
  virtual u32 GetResolutionWidth() = 0;
  virtual u32 GetRenderHeight() = 0;
  // 2: 30 frames a second; any other value 60.
  virtual u32 GetFrameMode() = 0;
  // Makes shared pixel shader `index` (0-2) the 2-D pixel shader (variant 5)
  // unless it is already; nothing for a shader that was not loaded.
  virtual void BindShared2DPixelShader(u32 index) = 0;
  // The shader itself, null when not loaded.
  virtual orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32 index) = 0;
};

// The game effect manager's screen-space pass (pass 1, group 8).
class IUiScreenEffects {
 public:
  virtual ~IUiScreenEffects() = default;
  virtual void DrawScreenEffects() = 0;
};

struct S_UI_SERVICES {
  orgl::IMemoryAllocator* mainHeap;  // UI objects and the 2-D ring
  IUiFrame* frame;
  IUiScreenEffects* screenEffects;
};
extern S_UI_SERVICES g_UiServices;

// The frame's values, with the virtual screen's when no frame is installed.
u32 UiResolutionWidth();
u32 UiRenderHeight();
u32 UiFrameMode();
// Frames a second of the current frame mode (30 or 60).
inline u32 UiFramesPerSecond() { return UiFrameMode() == 2 ? 30 : 60; }
void UiBindShared2DPixelShader(u32 index);
orgl::CDX11HLPixelShader* UiShared2DPixelShader(u32 index);
