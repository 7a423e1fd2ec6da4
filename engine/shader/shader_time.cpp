/*
 * Reads the timer vector of the scene table, advances it and writes all four values back as one
 * constant.
 */
#include "engine/shader/shader_time.h"

#include <cmath>

#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

void AdvanceShaderTime(f32 step) {
  CShaderStateManager* manager = CShaderStateManager::Peek();
  CShaderParameterTable* scene = manager ? manager->GetTable(eST_SCENE) : nullptr;
  if (!scene) return;
  const f32* t = scene->Slot(eSS_TIMER).value.floats;
  f32 time = t[0] + step, cycles = t[1];
  const f32 period = t[2];
  // A period of zero or less never wraps, which also keeps the division below from dividing by
  // zero.
  if (period > 0.0f && time >= period) {
    const f32 wraps = std::floor(time / period);
    time -= wraps * period;
    cycles += wraps;
  }
  const f32 block[4] = {time, cycles, period, step};
  scene->SetShaderConstantVector(eSS_TIMER, block);
}

}  // namespace orgl
