// The builder's step finishes (occluder test, player instance fades), the
// event-scene camera and the flow-state rules of the stage.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_visibility_lists.h"
#include "game/data/flow_state_ids.h"

namespace {

// Vectors are rows here, so the translation sits in the fourth row and is scaled by the vector's
// w.
orgl::S_FLOAT_MATRIX44 VisTranslation(f32 x, f32 y, f32 z) {
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}

TEST(StageOccluderBox, CarriesCentreAndExtentThroughTheWorldMatrix) {
  // A quarter turn about y: x goes to -z, z to x.
  orgl::S_FLOAT_MATRIX44 world{};
  world.m[0][2] = -1.0f;
  world.m[1][1] = 1.0f;
  world.m[2][0] = 1.0f;
  world.m[3][0] = 10.0f, world.m[3][1] = 20.0f, world.m[3][2] = 30.0f, world.m[3][3] = 1.0f;
  // The centre's w of 1 takes in the translation, so its x becomes 3 + 10 = 13. The extent's w of
  // 0 keeps the translation out, so its x is just the 4 that came from z.
  const StageObjectBox box{{1, 2, 3, 1}, {2, 0, 4, 0}, &world};
  const orgl::SBoundingBox out = MakeOccluderTestBox(box);
  // centre (13, 22, 29), extent (4, 0, -2): bounds sorted per axis, the flat
  // y axis widened downwards only.
  EXPECT_FLOAT_EQ(out.min.x, 9.0f);
  EXPECT_FLOAT_EQ(out.max.x, 17.0f);
  EXPECT_FLOAT_EQ(out.min.z, 27.0f);
  EXPECT_FLOAT_EQ(out.max.z, 31.0f);
  EXPECT_FLOAT_EQ(out.max.y, 22.0f);
  EXPECT_FLOAT_EQ(out.min.y, 22.0f - 0.0011920929f);
}

// Inside: |x| < 1, |y| < 1 and deeper than 5 along -z.
orgl::S_OCCLUSION_VOLUME VisVolume() {
  orgl::S_OCCLUSION_VOLUME v{};
  // A point is inside when x, y, z times the plane plus its fourth value is positive. This one
  // gives 1 - x, so it holds for x below 1.
  v.planes[0] = {-1, 0, 0, 1};
  v.planes[1] = {1, 0, 0, 1};
  v.planes[2] = {0, -1, 0, 1};
  v.planes[3] = {0, 1, 0, 1};
  // Gives -z - 5, positive for z below -5. Object 0's box spans z from -8.5 to -7.5 and lies
  // wholly behind it.
  v.planes[4] = {0, 0, -1, -5};
  v.nearDepth = 5;
  return v;
}

// Stage data double: objects 0 and 1 placed, a table of four instances with
// both players' fades, and the stage objects' update lowering instance 0.
class VisStageData : public IStageVisibilityData {
 public:
  // The fades sit between two marker words, so a write with a wrong stride or offset shows up as a
  // damaged marker.
  struct Instance {
    u32 before;
    f32 fade[2];
    u32 after;
  };

  VisStageData() {
    // Starts the fades at 0.1, a value no record uses, so that both the reset to 1.0 and an
    // untouched slot can be told apart.
    for (Instance& instance : instances) instance = {0xAAAAAAAAu, {0.1f, 0.1f}, 0xBBBBBBBBu};
  }

  const orgl::COccluder* GetOccluder(u32 /*slot*/) override { return occluder; }
  bool GetObjectBox(u32 object, StageObjectBox* box) override {
    if (object >= 2) return false;
    *box = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, &worlds[object]};
    return true;
  }
  StageFadeColumn GetInstanceFades(u32 slot) override {
    // Points at the chosen player's fade inside the first record. Stepping by the whole record's
    // size then lands on the same player's fade in the next one.
    return {&instances[0].fade[slot], sizeof(Instance), 4};
  }
  void UpdateObjectPlayerFades(u32 slot) override {
    updates.push_back(slot);
    // Lowers a fade after the records have been stored, which makes the read-back in
    // ApplyPlayerInstanceFades visible.
    instances[0].fade[slot] *= 0.5f;
  }

  const orgl::COccluder* occluder = nullptr;
  // GetObjectBox hands out pointers to these matrices, so the double must outlive the boxes it
  // fills. Object 1 spans x from 4.5 to 5.5, outside the volume's |x| < 1.
  orgl::S_FLOAT_MATRIX44 worlds[2] = {VisTranslation(0, 0, -8), VisTranslation(5, 0, -8)};
  Instance instances[4];
  std::vector<u32> updates;
};

TEST(StageStepFinish, OccluderHidesOnlyCoveredKnownObjects) {
  const orgl::S_OCCLUSION_VOLUME volume = VisVolume();
  orgl::COccluder occluder;
  occluder.SetViewPlane({0, 0, 1, 0});
  occluder.SetVolumes(&volume, 1);
  occluder.SetEnabled(true);
  VisStageData data;

  StageGatheredObject items[3] = {};
  for (u32 i = 0; i < 3; ++i) {
    items[i].object = static_cast<u16>(i);  // 0 behind the occluder, 1 beside it, 2 unknown
    items[i].fade = items[i].secondFade = 0.75f;
  }
  EXPECT_EQ(HideOccludedObjects(occluder, &data, items, 3), 1u);
  EXPECT_EQ(items[0].secondFade, 0.0f);
  // The plain fade must survive, since hiding an object touches its second fade alone.
  EXPECT_EQ(items[0].fade, 0.75f);
  EXPECT_EQ(items[1].secondFade, 0.75f);
  EXPECT_EQ(items[2].secondFade, 0.75f);
}

TEST(StageStepFinish, PlayerInstanceFades) {
  VisStageData data;
  // Sets just the three fields the fade pass reads and leaves the rest zero.
  auto record = [](u16 instance, u16 owner, f32 finalFade) {
    StageCulledInstance r{};
    r.instance = instance;
    r.owner = owner;
    r.finalFade = finalFade;
    return r;
  };
  StageCulledInstance items[] = {
      record(0, kStageInstanceOwner, 0.5f),  // stored, then lowered by the objects' update
      record(1, kStageInstanceOwner, 0.0f),  // not visible: its instance keeps 1.0
      record(2, 7, 0.8f),                    // a free-standing object: no instance of its own
      record(9, kStageInstanceOwner, 0.7f),  // beyond the table: passed over
      record(3, kStageInstanceOwner, 1.0f),
  };
  // Runs for slot 1 so that slot 0's fades serve as the untouched control.
  ApplyPlayerInstanceFades(&data, 1, items, 5);

  EXPECT_EQ(data.updates, std::vector<u32>{1});
  // 1.0 from the reset, 0.5 from the record, then halved by the objects' update to 0.25.
  EXPECT_FLOAT_EQ(data.instances[0].fade[1], 0.25f);
  EXPECT_EQ(data.instances[1].fade[1], 1.0f);
  EXPECT_EQ(data.instances[2].fade[1], 1.0f);
  EXPECT_EQ(data.instances[3].fade[1], 1.0f);
  for (const VisStageData::Instance& instance : data.instances) {
    EXPECT_EQ(instance.fade[0], 0.1f);  // the other player's
    EXPECT_EQ(instance.before, 0xAAAAAAAAu);
    EXPECT_EQ(instance.after, 0xBBBBBBBBu);
  }
  EXPECT_FLOAT_EQ(items[0].finalFade, 0.25f);
  // The cap can lower a record but not raise it: 0.0 stays although its instance holds 1.0.
  EXPECT_EQ(items[1].finalFade, 0.0f);
  EXPECT_EQ(items[2].finalFade, 0.8f);
  EXPECT_EQ(items[3].finalFade, 0.7f);
  EXPECT_EQ(items[4].finalFade, 1.0f);
}

// Copies out the camera's S_CAMERA part by value, so the result does not depend on the local
// camera.
StageViewRecord VisView(orgl::S_FLOAT_VECTOR4 eye, orgl::S_FLOAT_VECTOR4 target) {
  orgl::CCamera camera;
  camera.SetupAndUpdate(eye, target, {0, 1, 0, 0}, 0.1f, 0.8f, 10.0f, 5000.0f, 1.5f, 0.0f);
  return static_cast<const orgl::S_CAMERA&>(camera);
}

TEST(StageEventSceneCamera, PullsBackByEyeToTarget) {
  struct Case {
    const char* what;
    orgl::S_FLOAT_VECTOR4 eye;
    orgl::S_FLOAT_VECTOR4 target;
    f32 scale;
  };
  // In the first case eye to target is (30, -10, 60), so three steps back put the eye at (10, 80,
  // 20). In the second it is (30, -90, 60), and one step gives (70, 140, 140).
  const Case cases[] = {
      {"all coordinates positive: three steps back", {100, 50, 200, 1}, {130, 40, 260, 1}, 3.0f},
      {"a negative coordinate: one step back", {100, 50, 200, 1}, {130, -40, 260, 1}, 1.0f},
      {"10,000 apart on an axis: stays", {100, 50, 200, 1}, {10100, 40, 260, 1}, 0.0f},
  };
  for (const Case& c : cases) {
    StageViewRecord view = VisView(c.eye, c.target);
    // Kept because the call edits the record in place.
    const StageViewRecord given = view;
    PullBackEventSceneCamera(&view);
    // Eye and target are both expected to shift by the same multiple of this vector, which leaves
    // the viewing direction and distance unchanged.
    const f32 d[3] = {c.target.x - c.eye.x, c.target.y - c.eye.y, c.target.z - c.eye.z};
    EXPECT_FLOAT_EQ(view.eye.x, c.eye.x - c.scale * d[0]) << c.what;
    EXPECT_FLOAT_EQ(view.eye.y, c.eye.y - c.scale * d[1]) << c.what;
    EXPECT_FLOAT_EQ(view.eye.z, c.eye.z - c.scale * d[2]) << c.what;
    EXPECT_FLOAT_EQ(view.target.x, c.target.x - c.scale * d[0]) << c.what;
    EXPECT_FLOAT_EQ(view.target.z, c.target.z - c.scale * d[2]) << c.what;
    // The view-projection is that of the same camera at the moved place.
    const StageViewRecord moved = VisView(view.eye, view.target);
    // Fails if eye and target are moved while the matrix of the old place stays in the record. The
    // small tolerance allows for rounding on the two paths.
    for (u32 r = 0; r < 4; ++r)
      for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(view.viewProjection.m[r][k], moved.viewProjection.m[r][k], 1e-5f) << c.what;
    // Everything else is kept as given.
    EXPECT_EQ(view.fieldOfView, given.fieldOfView);
    EXPECT_EQ(view.roll, given.roll);
    EXPECT_EQ(view.farZ, given.farZ);
  }
}

TEST(StageFlowStates, QueryAndBuildSlotMask) {
  // The query is shared by the whole program, so the test clears it before it starts and again
  // when done; otherwise later tests would see state 36.
  SetStageFlowStateQuery(nullptr);
  EXPECT_EQ(GetStageFlowState(), ~0u);
  SetStageFlowStateQuery([] { return 36u; });
  EXPECT_EQ(GetStageFlowState(), eSTATE_BATTLE_CUTSCENE);
  SetStageFlowStateQuery(nullptr);

  struct Case {
    u32 buildMode;
    u32 flowState;
    u32 mask;
  };
  // Build mode 3 yields both bits except in states 34 and 36, where just bit 0 is left. State 35
  // lies between them and still gives 3, so the rule is not a range. Mode 1 gives 1 in both states
  // tried.
  const Case cases[] = {{3, 34, 1}, {3, 36, 1}, {3, 35, 3}, {3, 20, 3}, {1, 20, 1}, {1, 34, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(StageSceneBuildSlotMask(c.buildMode, c.flowState), c.mask) << c.buildMode << " " << c.flowState;
}

}  // namespace
