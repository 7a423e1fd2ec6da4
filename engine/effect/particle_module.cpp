/*
 * Runs parameter and motion modules by using each record's kind as the index into a static table
 * of function rows. Parameter modules carry a begun flag that makes a repeated begin or end do
 * nothing, while motion modules also store a pointer to their row. The kind is tested by assert at
 * most, so callers must pass one inside the table.
 */
#include "engine/effect/particle_module.h"

#include <cassert>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"

namespace orgl {
// MotionModuleOperations is filled in particle_motion.cpp.

void BeginModule(S_PARTICLE_MODULE* module) {
  // Any nonzero flag counts as begun here, while EndModule acts on exactly 1, so a record holding
  // 2 would run neither.
  if (module->begun != 0) return;
  ParticleModuleOperations[static_cast<u32>(module->kind)].begin(module);
  module->begun = 1;
}

void EndModule(S_PARTICLE_MODULE* module) {
  if (module->begun != 1) return;
  ParticleModuleOperations[static_cast<u32>(module->kind)].end(module);
  module->begun = 0;
}

void ApplyModule(S_PARTICLE_MODULE* module, void* target, void* context, f32 step) {
  assert(static_cast<u32>(module->kind) < kParticleModuleKinds);
  ParticleModuleOperations[static_cast<u32>(module->kind)].apply(module, target, context, step);
}

void ResetModule(S_PARTICLE_MODULE* module, S_EFFECT_ELEMENT* element) {
  ParticleModuleOperations[static_cast<u32>(module->kind)].reset(module, element);
}

bool IsModuleBusy(S_PARTICLE_MODULE* module, void* target, void* context) {
  assert(static_cast<u32>(module->kind) < kParticleModuleKinds);
  return ParticleModuleOperations[static_cast<u32>(module->kind)].busy(module, target, context);
}

void BindMotionTree(S_MODULE_HEAD* module) {
  assert(static_cast<u32>(module->kind) < kMotionModuleKinds);
  const S_MOTION_MODULE_ROW* row = &MotionModuleOperations[static_cast<u32>(module->kind)];
  row->bindChildren(module);
  module->boundRow = row;
}

void SelectMotionRow(S_MODULE_HEAD* module, bool hasCallback) {
  assert(static_cast<u32>(module->kind) < kMotionModuleKinds);
  // Kinds are 0 to 10, so index kMotionModuleKinds is the extra last row, used for elements with a
  // callback.
  module->boundRow = &MotionModuleOperations[hasCallback ? kMotionModuleKinds : static_cast<u32>(module->kind)];
}

void StepMotion(S_MODULE_HEAD* module, S_EFFECT_ELEMENT* element, void* particle, f32 step) {
  // The bound row lies in file data: only the callback row is taken from
  // it, any other value means the kind's own row.
  const S_MOTION_MODULE_ROW* row = &MotionModuleOperations[kMotionModuleKinds];
  if (module->boundRow != row) row = &MotionModuleOperations[static_cast<u32>(module->kind)];
  row->step(module, element, particle, step);
}

void EnsureNoiseTablesA() { SeedNoiseValues(0); }
void EnsureNoiseTablesB() { SeedNoiseVectors(0); }

}  // namespace orgl
