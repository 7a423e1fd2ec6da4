#pragma once
// Pieces of the frame that stand on their own: the render-state restore after
// the 2-D pass and the letterbox placement. The loop itself is
// CFlowStateManager::RunGameLoop (game_loop.cpp).
#include "game/session/frame_services.h"

// Header-only state commands of the command stream.
constexpr u32 kCmdDepthWrite = 6;
constexpr u32 kCmdBlendEnable = 11;   // target in bits 16-23, on in bits 24-31
constexpr u32 kCmdScissorEnable = 19;
constexpr u32 kCmdDepthTest = 21;
constexpr u32 kCmdDepthFunc = 22;
constexpr u32 kCmdAlphaTest = 23;
constexpr u32 kCmdAlphaFunc = 24;     // function in bits 16-23, reference in bits 24-31

// Re-records the saved states that differ from the recorder's mirror.
void RestoreRenderStates(IFrameRecorder* recorder, const S_SAVED_RENDER_STATES& saved);

struct S_LETTERBOX {
  f32 left;
  f32 top;
  f32 right;
  f32 bottom;
};

// Where the 16:9 letterbox target lands on the back buffer of a desktop of
// another shape, for the Resolution row's width and display height.
S_LETTERBOX ComputeLetterbox(u32 desktopWidth, u32 desktopHeight, u32 renderWidth, u32 displayHeight);

constexpr u32 kLetterboxTargetId = 38;
constexpr u32 kLetterboxDepthBits = 0x34A00001;  // 2-D depth 2.9802325e-7
