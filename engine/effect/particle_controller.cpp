/*
 * Resets, advances and edits one controller in place, as raw bytes addressed by the offsets from
 * the header.
 */
#include "engine/effect/particle_controller.h"

#include <cstring>

#include "engine/effect/effect.h"
#include "engine/effect/effect_element.h"

namespace orgl {

void InitController(u8* c) {
  StoreField<f32>(c + kControllerElapsed, 0.0f);
  std::memmove(c + kControllerParams, c + kControllerInitialParams, 16);
}

void ControllerCommand(u8* c, u32 op, const void* argument) {
  if (op == 1) {
    InitController(c);
    return;
  }
  if (op != 6) return;
  auto* value = LoadField<S_EFFECT_PARAM*>(argument);
  if (!value || value->name > 7) return;
  f32 f;
  // Name 5 gives offset 28 + (5 - 4) * 4 = 32, an initial value that reaches the current
  // parameters only through the next InitController.
  const u32 at = value->name < 4 ? kControllerParams + value->name * 4 : kControllerInitialParams + (value->name - 4) * 4;
  StoreField<f32>(c + at, GetParamFloat(value, &f));
}

void AdvanceController(u8* c, f32 step) {
  StoreField<f32>(c + kControllerElapsed, LoadField<f32>(c + kControllerElapsed) + step);
}

}  // namespace orgl
