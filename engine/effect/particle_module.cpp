#include "engine/effect/particle_module.h"

#include <cassert>

#include "engine/effect/effect_element.h"
#include "engine/effect/effect_noise.h"

namespace orgl {
namespace {

void NoApply(S_PARTICLE_MODULE*, void*, void*, f32) {}
bool NotBusy(S_PARTICLE_MODULE*, void*) { return false; }
void NoModuleCall(S_PARTICLE_MODULE*) {}
void NoReset(S_PARTICLE_MODULE*, S_EFFECT_ELEMENT*) {}
void NoBind(S_MODULE_HEAD*) {}
void NoStep(S_MODULE_HEAD*, S_EFFECT_ELEMENT*, void*, f32) {}
void NoPatternCall(void*, void*) {}
f32 NoPosition(void*, f32) { return 0.0f; }
void NoRectangle(void*, void*, i32, f32) {}
f32 NoWrap(void*, f32 frame) { return frame; }
void NoAct(void*, S_EFFECT_ELEMENT*, void*) {}

// The callback row: the element's own per-particle function does the step.
void StepByCallback(S_MODULE_HEAD*, S_EFFECT_ELEMENT* element, void* particle, f32 step) {
  if (element->particleCallback) element->particleCallback(element, particle, step);
}

constexpr S_PARTICLE_MODULE_ROW kEmptyModuleRow = {NoApply, NotBusy, NoModuleCall, NoModuleCall, NoReset};
constexpr S_MOTION_MODULE_ROW kEmptyMotionRow = {NoBind, NoStep};
constexpr S_TEXTURE_PATTERN_ROW kEmptyPatternRow = {NoPatternCall, NoPosition, NoPatternCall, NoRectangle, NoWrap};
constexpr S_REGION_ACTION_ROW kEmptyRegionRow = {NoAct};

template <class Row, u32 N>
constexpr auto FilledTable(const Row& row) {
  struct Table {
    Row rows[N];
  } t{};
  for (u32 i = 0; i < N; ++i) t.rows[i] = row;
  return t;
}

constexpr auto kModuleTable = FilledTable<S_PARTICLE_MODULE_ROW, kParticleModuleKinds>(kEmptyModuleRow);
constexpr auto kPatternTable = FilledTable<S_TEXTURE_PATTERN_ROW, kTexturePatternKinds>(kEmptyPatternRow);
constexpr auto kRegionTable = FilledTable<S_REGION_ACTION_ROW, kRegionActionKinds>(kEmptyRegionRow);

}  // namespace

const S_PARTICLE_MODULE_ROW ParticleModuleOperations[kParticleModuleKinds] = {
#define ROW(i) kModuleTable.rows[i]
    ROW(0),  ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),  ROW(10), ROW(11),
    ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18), ROW(19), ROW(20), ROW(21), ROW(22), ROW(23),
    ROW(24), ROW(25), ROW(26), ROW(27), ROW(28), ROW(29), ROW(30), ROW(31), ROW(32), ROW(33),
#undef ROW
};
const S_MOTION_MODULE_ROW MotionModuleOperations[kMotionModuleKinds + 1] = {
    kEmptyMotionRow, kEmptyMotionRow, kEmptyMotionRow, kEmptyMotionRow, kEmptyMotionRow, kEmptyMotionRow,
    kEmptyMotionRow, kEmptyMotionRow, kEmptyMotionRow, kEmptyMotionRow, kEmptyMotionRow, {NoBind, StepByCallback},
};
const S_TEXTURE_PATTERN_ROW TexturePatternOperations[kTexturePatternKinds] = {
    kPatternTable.rows[0], kPatternTable.rows[1], kPatternTable.rows[2], kPatternTable.rows[3], kPatternTable.rows[4],
};
const S_REGION_ACTION_ROW RegionActionOperations[kRegionActionKinds] = {
    kRegionTable.rows[0], kRegionTable.rows[1], kRegionTable.rows[2], kRegionTable.rows[3], kRegionTable.rows[4],
};

void BeginModule(S_PARTICLE_MODULE* module) {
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

void BindMotionTree(S_MODULE_HEAD* module) {
  assert(static_cast<u32>(module->kind) < kMotionModuleKinds);
  const S_MOTION_MODULE_ROW* row = &MotionModuleOperations[static_cast<u32>(module->kind)];
  row->bindChildren(module);
  module->boundRow = row;
}

void SelectMotionRow(S_MODULE_HEAD* module, bool hasCallback) {
  assert(static_cast<u32>(module->kind) < kMotionModuleKinds);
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
