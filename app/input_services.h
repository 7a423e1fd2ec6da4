#pragma once
// The main loop's view of input: pads, then the keyboard mapping, at the end
// of each frame (through g_FrameServices.input).
#include "app/frame_services.h"

// Puts the input object into g_FrameServices (after InitPads and
// CreateInputMapper), or takes it out again.
void InstallFrameInput();
void RemoveFrameInput();
