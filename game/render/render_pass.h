#pragma once
// The three calls of every 3-D picture: Begin (mode, clear flags), the
// renderer's RenderFrame for one view, End (resolve flags).
#include "platform/types.h"

namespace orgl {
struct S_CAMERA;
}  // namespace orgl

class CRenderer;

class CRenderPass {
 public:
  static constexpr u32 kDefaultBeginFlags = 63, kDefaultEndFlags = 0x40000001u;
  // Mode 1 in every caller; flags 63 (15 and 16 in two callers).
  static void Begin(CRenderer* renderer, u32 mode, u32 flags);
  static void End(CRenderer* renderer, u32 flags);
  // What a flow state that shows a 3-D picture draws: Begin (mode 1,
  // flags), RenderFrame for the view, End; nothing without a renderer.
  static void DrawView(CRenderer* renderer, u32 view, const orgl::S_CAMERA& camera, u32 flags = kDefaultBeginFlags);
};
