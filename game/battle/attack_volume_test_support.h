#pragma once
// Joints for the own volumes of an owner without a model (tests and fuzz
// targets): three arrays of 64, joint j of array a standing at (10 j, 0,
// 10 a), with as many of each as the counts ask for (at most 64).
#include "engine/core/maths.h"
#include "game/battle/character.h"

inline void GiveTestVolumeJoints(CCharacter* owner, const u16 (&counts)[3]) {
  static orgl::S_FLOAT_MATRIX44 joints[3][64];
  for (u32 a = 0; a < 3; ++a) {
    for (u32 j = 0; j < 64; ++j) {
      joints[a][j] = orgl::kIdentityMatrix;
      joints[a][j].m[3][0] = static_cast<f32>(j) * 10.0f;
      joints[a][j].m[3][2] = static_cast<f32>(a) * 10.0f;
    }
    owner->m_attackVolumes.jointArrays[a] = joints[a];
    owner->m_attackVolumes.jointCounts[a] = static_cast<u16>(counts[a] % 65);
  }
}
