#pragma once
// Test doubles the camera tests share.
#include <functional>

#include "game/stage/stage.h"

namespace test {

// Ground heights and blocked segments as the test wants them.
class FakeStage : public CStage {
 public:
  f32 GroundHeightAt(const orgl::S_FLOAT_VECTOR4& p) const override { return ground ? ground(p) : 0.0f; }
  bool SegmentBlocked(orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal, const orgl::S_FLOAT_VECTOR4& from,
                      const orgl::S_FLOAT_VECTOR4& to, f32) const override {
    ++queries;
    if (!blocked || !blocked(from, to)) return false;
    *hit = to;
    *normal = {0.0f, 1.0f, 0.0f, 0.0f};
    return true;
  }
  std::function<f32(const orgl::S_FLOAT_VECTOR4&)> ground;
  std::function<bool(const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&)> blocked;
  mutable u32 queries = 0;
};

}  // namespace test
