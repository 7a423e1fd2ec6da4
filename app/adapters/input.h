#pragma once
// The pads and the input mapper (app/pad_input.h, app/input_mapper.h) as
// the main loop, the UI, the options, the key table and the cameras read them.
#include "game/session/frame_services.h"
#include "engine/core/maths.h"
#include "game/data/campaign_services.h"
#include "game/ui/ui_services.h"

namespace adapters {

IFrameInput* FrameInput();
IUiInput* UiInput();
IOptionsHost* OptionsHost();
IInputKeyTable* InputKeyTable();
// The player's right stick, and pad 0's two sticks, without dead zone.
orgl::S_FLOAT_VECTOR2 CameraStick(u32 slot);
orgl::S_FLOAT_VECTOR4 MapPadSticks();

}  // namespace adapters
