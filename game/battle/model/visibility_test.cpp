// The view test against a simple perspective view (clip w = view z): the
// outcodes, depth, far hysteresis, fades, near range and the view bits of a
// single view.
#include "game/battle/model/visibility.h"

#include <gtest/gtest.h>

namespace {

// Clip (x, y, z, z): the volume is |x|, |y| <= z, z >= 0.
SCharaViewRecord PerspectiveView(f32 far) {
  SCharaViewRecord v;
  v.viewProjection = orgl::kIdentityMatrix;
  v.viewProjection.m[2][3] = 1.0f;
  v.viewProjection.m[3][3] = 0.0f;
  v.far = far;
  v.nearRange = 20.0f;
  v.nearHide = 0.0f;
  return v;
}

// A unit box at (x, 0, z) seen by that view, culling on.
struct VisibilityRig {
  VisibilityRig() {
    set.Reset();
    set.flags = kModelSetCullA | kModelSetCullB;
    set.boxMin = {-0.5f, -0.5f, -0.5f, 1.0f};
    set.boxMax = {0.5f, 0.5f, 0.5f, 1.0f};
    for (SCharaViewBlock& b : set.blocks) b.culling = orgl::kIdentityMatrix;
  }
  u32 Run(f32 x, f32 z, u32 parity = 0) {
    SCharaViewBlock& b = set.blocks[parity & 1];
    b.culling.m[3][0] = x;
    b.culling.m[3][2] = z;
    SCharaViewInputs in;
    in.views = &view;
    in.frameParity = parity;
    UpdateModelSetVisibility(in, &set);
    return b.state;
  }
  SCharaViewRecord view = PerspectiveView(500.0f);
  CCharaModelSet set;
};

TEST(VisibilityTest, OutcodesDepthAndTheSecondViewsBits) {
  VisibilityRig rig;
  struct Case {
    f32 x, z;
    bool culled;
    const char* what;
  };
  const Case cases[] = {
      {0.0f, 10.0f, false, "in front"},
      {0.0f, -10.0f, true, "behind the camera (z < 0)"},
      {100.0f, 10.0f, true, "wholly right of the volume"},
      {10.0f, 10.0f, false, "crossing the right plane only partly"},
  };
  for (const Case& c : cases) {
    const u32 state = rig.Run(c.x, c.z);
    EXPECT_EQ((state & ViewCulled(0)) != 0, c.culled) << c.what;
    EXPECT_EQ(state & (ViewCulled(1) | ViewOutOfNearRange(1) | ViewBeyondFar(1)),
              ViewCulled(1) | ViewOutOfNearRange(1) | ViewBeyondFar(1))
        << "one view leaves view 1's bits set: " << c.what;
  }
  rig.Run(0.0f, 10.0f);
  EXPECT_FLOAT_EQ(rig.set.blocks[0].depth[0], 9.5f) << "the nearest corner";
  rig.set.flags |= kModelSetMidDepth;
  rig.Run(0.0f, 10.0f);
  EXPECT_FLOAT_EQ(rig.set.blocks[0].depth[0], 10.0f) << "the box midpoint";
  EXPECT_EQ(rig.set.blocks[1].state, 0u) << "only the parity's block is written";

  // Culling off: never culled, depth still written.
  rig.set.flags &= ~kModelSetCullB;
  const u32 state = rig.Run(0.0f, -10.0f);
  EXPECT_EQ(state & ViewCulled(0), 0u);
  EXPECT_FLOAT_EQ(rig.set.blocks[0].depth[0], -10.0f);
}

TEST(VisibilityTest, FarDistanceHasHysteresis) {
  VisibilityRig rig;  // far 500: cleared again below 400
  struct Step {
    f32 z;
    bool beyond;
  };
  for (const Step s : {Step{300, false}, Step{510, true}, Step{450, true}, Step{401, true}, Step{390, false}})
    EXPECT_EQ((rig.Run(0.0f, s.z) & ViewBeyondFar(0)) != 0, s.beyond) << s.z;
  // The bias shifts where it clears: with -20, below 380.
  rig.Run(0.0f, 510.0f);
  rig.set.blocks[0].bias = -20.0f;
  EXPECT_NE(rig.Run(0.0f, 385.0f) & ViewBeyondFar(0), 0u);
  EXPECT_EQ(rig.Run(0.0f, 375.0f) & ViewBeyondFar(0), 0u);
}

TEST(VisibilityTest, FadesNearHideAndNearRange) {
  VisibilityRig rig;
  rig.set.fadeB[0] = 0.5f;
  EXPECT_NE(rig.Run(0.0f, 10.0f) & ViewFaded(0), 0u);
  EXPECT_FLOAT_EQ(rig.set.blocks[0].colour[0].w, 0.5f);
  rig.set.fadeB[0] = 1.0f;
  EXPECT_EQ(rig.Run(0.0f, 10.0f) & ViewFaded(0), 0u);
  EXPECT_FLOAT_EQ(rig.set.blocks[0].colour[0].w, 1.0f);

  rig.view.nearHide = 12.0f;
  EXPECT_EQ(rig.Run(0.0f, 10.0f) & ViewCulled(0), 0u) << "near hide needs flags bit 4";
  rig.set.flags |= kModelSetNearHide;
  EXPECT_NE(rig.Run(0.0f, 10.0f) & ViewCulled(0), 0u);
  rig.view.nearHide = 0.0f;

  // Near range 20 + 50: needs flags bits 0 and 11.
  EXPECT_NE(rig.Run(0.0f, 30.0f) & ViewOutOfNearRange(0), 0u);
  rig.set.flags |= kModelSetDrawn | kModelSetNearRange;
  EXPECT_EQ(rig.Run(0.0f, 30.0f) & ViewOutOfNearRange(0), 0u);
  EXPECT_NE(rig.Run(0.0f, 80.0f) & ViewOutOfNearRange(0), 0u);

  // The axial distance is along the view axis.
  rig.Run(3.0f, 40.0f);
  EXPECT_FLOAT_EQ(rig.set.blocks[0].axial[0], 40.0f);
}

TEST(VisibilityTest, TwoViewsAndTheTallBox) {
  VisibilityRig rig;
  SCharaViewRecord views[2] = {PerspectiveView(500.0f), PerspectiveView(500.0f)};
  views[1].viewProjection.m[3][0] = -100.0f;  // the second view looks elsewhere
  SCharaViewInputs in;
  in.views = views;
  in.viewCount = 2;
  rig.set.blocks[1].culling = orgl::kIdentityMatrix;
  rig.set.blocks[1].culling.m[3][2] = 10.0f;
  in.frameParity = 1;
  UpdateModelSetVisibility(in, &rig.set);
  EXPECT_EQ(rig.set.blocks[1].state & ViewCulled(0), 0u);
  EXPECT_NE(rig.set.blocks[1].state & ViewCulled(1), 0u);

  // The tall box reaches from below into the volume.
  rig.set.blocks[0].culling.m[3][1] = -30.0f;
  in.frameParity = 0;
  in.viewCount = 1;
  rig.set.blocks[0].culling.m[3][2] = 10.0f;
  UpdateModelSetVisibility(in, &rig.set);
  EXPECT_NE(rig.set.blocks[0].state & ViewCulled(0), 0u);
  rig.set.flags |= kModelSetTallBox;
  UpdateModelSetVisibility(in, &rig.set);
  EXPECT_EQ(rig.set.blocks[0].state & ViewCulled(0), 0u);
}

}  // namespace
