#pragma once
// The battle world's three-phase transition: phase ends a, a + b and
// a + b + c frames from its start, and the vector slots of up to three
// groups (four vectors each) that the stage's world table sets.
#include "engine/core/maths.h"
#include "platform/types.h"

struct SWorldTransition {
  static constexpr u32 kGroups = 3;
  static constexpr u32 kVectors = 4;

  u32 ends[3] = {};
  bool started = false;
  orgl::S_FLOAT_VECTOR4 slots[kGroups][kVectors] = {};

  void Start(u32 a, u32 b, u32 c) {
    ends[0] = a;
    ends[1] = a + b;
    ends[2] = a + b + c;
    started = true;
  }
  // A group past the slots changes nothing.
  void SetVectors(u32 group, const orgl::S_FLOAT_VECTOR4 (&vectors)[kVectors]) {
    if (group >= kGroups) return;
    for (u32 v = 0; v < kVectors; ++v) slots[group][v] = vectors[v];
  }
};
