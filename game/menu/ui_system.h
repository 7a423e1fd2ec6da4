#pragma once
// The UI system: the game-side owner of the UI framework's global objects.
// It brings them up in three steps (game initialisation, then the boot flow
// state's load and enter steps), runs the UI work of every frame (the pulse
// in the update, the queued 2-D layers after the flow state's own 2-D draw)
// and takes everything down at termination.
//
// Call order over a run: UiSystemStart; UiSystemBootLoad (loader thread);
// UiSystemBootFinish; every frame UiSystemUpdate and UiSystemDraw2D;
// UiSystemStop (a second stop does nothing); then the owner of start-up
// destroys the loading screen and the saving indicator. Main thread only,
// but for UiSystemBootLoad.
#include "game/ui/draw2d/draw2d.h"

// The menu sheet of the common group.
constexpr u32 kMenuSheetId = 17226;
// The sheet of the boot group: the loading screen's pieces.
constexpr u32 kBootSheetId = 7406;

// The boot group and common group of g_UiResourceGroups.
constexpr u32 kUiBootGroup = 0;
constexpr u32 kUiCommonGroup = 1;

// The 2-D layer, the screen fade (opaque), the loading screen (shown), the
// saving indicator, the text printer and the boot group, completed; false
// at the first step that fails (what was made stays for UiSystemStop and
// the owner's release).
[[nodiscard]] bool UiSystemStart();
// Reads the common group's three sheets (no textures yet); false when the
// group cannot be loaded.
[[nodiscard]] bool UiSystemBootLoad();
// Completes the common group and makes the banner, the hint label and the
// caption bar, in this order; false, making nothing further, when the group
// has no textures or one of the three cannot be made.
[[nodiscard]] bool UiSystemBootFinish();
// factor: the frame's step time x 60. Steps the UI pulse.
void UiSystemUpdate(f32 factor);
// Steps the screen fade, draws every layer queued this frame, starts the
// printer's next frame and resets its style.
void UiSystemDraw2D(C2DContext* ctx);
// Unloads the image bank, then the six groups; destroys the three objects of
// UiSystemBootFinish (the caption bar last); drops the font and the ring.
// Nothing when the system is not up.
void UiSystemStop();
// Whether UiSystemStart ran since the last UiSystemStop.
bool IsUiSystemUp();

inline u32 GetMenuSheetId() { return kMenuSheetId; }
