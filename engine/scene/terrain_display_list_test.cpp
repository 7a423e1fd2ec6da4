// Terrain display lists: the quadtree walk with its level of detail and
// visiting orders, geomorph classes, and culling by the occluder set.
#include "engine/scene/terrain_display_list.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/gfx/gfx_test_support.h"
#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "tools/fixtures/cov_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace {

using orgl::CBlendMapTerrain;
using orgl::CTerrainDisplayList;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;
using talv::fixtures::VfrvFile;
using talv::fixtures::VfrvQuadtree;

constexpr S_FLOAT_MATRIX44 kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

class TerrainDisplayListTest : public talv::testing::GfxTest {
 protected:
  // Gives back the creation references; clearing the vector keeps a second call from releasing
  // them again.
  void ReleaseObjects() override {
    for (orgl::CResource* r : held) orgl::ReleaseResourceRef(r);
    held.clear();
  }
  // 64 x 64, three levels: 16 leaves of 16 x 16.
  CBlendMapTerrain* Terrain(VfrvFile file = VfrvQuadtree(3, 64.0f)) {
    const std::vector<u8> bytes = talv::fixtures::WriteVfrvFile(file);
    orgl::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    CBlendMapTerrain* t = CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, nullptr, nullptr, nullptr);
    EXPECT_NE(t, nullptr);
    // EXPECT rather than ASSERT, because ASSERT needs a void function; a null is therefore kept
    // out of held and still returned to the caller.
    if (t) held.push_back(t);
    return t;
  }
  CTerrainDisplayList* List(u32 capacity) {
    CTerrainDisplayList* list = CTerrainDisplayList::Create(capacity, nullptr);
    EXPECT_NE(list, nullptr);
    if (list) held.push_back(list);
    return list;
  }
  void Look(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target) {
    // A field of view of 1.2 radians, so the expectations further down use the tangent of the half
    // angle, 0.6.
    camera.SetupAndUpdate(eye, target, {0, 1, 0, 0}, 0.0f, 1.2f, 1.0f, 1000.0f, 1.0f, 0.0f);
  }
  static std::vector<f32> Centres(const CTerrainDisplayList& list, u32 axis) {
    std::vector<f32> out;
    for (u32 i = 0; i < list.GetCount(); ++i) out.push_back(list.GetEntries()[i].node->centre[axis]);
    return out;
  }

  orgl::CCamera camera;
  std::vector<orgl::CResource*> held;
};

TEST_F(TerrainDisplayListTest, CreateStartsEmptyWithTheMorphFraction) {
  EXPECT_EQ(CTerrainDisplayList::Create(0, nullptr), nullptr);
  CTerrainDisplayList* list = List(4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_EQ(list->GetCapacity(), 4u);
  EXPECT_EQ(list->GetMorphStart(), 2.0f / 3.0f);
  EXPECT_EQ(list->GetRefCount(), 1u);
}

TEST_F(TerrainDisplayListTest, LevelOfDetailChoosesTheLevelOfEachNode) {
  CBlendMapTerrain* t = Terrain();
  // A taken node replaces its whole subtree, so the leaf count bounds the entries a walk can add
  // and nothing is dropped for lack of room.
  CTerrainDisplayList* list = List(t->GetLeafNodeCount());
  Look({32, 80, -60, 1}, {32, 0, 32, 1});
  EXPECT_FALSE(t->BuildDisplayList(nullptr, camera, kIdentity, 0.0f));

  // The coarsest level: the root, which has geometry.
  ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, FLT_MAX));
  // FLT_MAX as scale turns into a threshold of -FLT_MAX. The root, 60 away, is not below it and
  // ends the walk.
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(list->GetEntries()[0].node, t->GetRoot());
  EXPECT_EQ(list->GetEntries()[0].chunk, &t->GetChunks()[0]);

  // Without a scale every walk ends at the leaves.
  for (const f32 scale : {0.0f, -1.0f}) {
    ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, scale));
    ASSERT_EQ(list->GetCount(), 16u) << scale;
    for (u32 i = 0; i < 16; ++i) EXPECT_FALSE(list->GetEntries()[i].node->IsInner());
  }

  EXPECT_FLOAT_EQ(t->ComputeLodScale(list, camera.fieldOfView), (2.0f / 3.0f) * 1.0f / std::tan(0.6f));
  // A threshold near 150: the root (near 60) splits, and so do the near
  // children (near 60) at 75, but not the far ones (near 92).
  const f32 scale = 64.0f / (std::tan(0.6f) * 2.0f * 150.0f);
  // The scale is ComputeLodThreshold solved for 150, with 64 as the size of the top level, which
  // is 2^(levels - 1) times the base size.
  ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, scale));
  EXPECT_FLOAT_EQ(list->GetThreshold(), t->ComputeLodThreshold(scale, 1.2f));
  EXPECT_NEAR(list->GetThreshold(), 150.0f, 1e-3f);
  // The two near children give 8 leaves and the two far ones are taken whole, so the list is a mix
  // of 8 leaves and 2 inner nodes.
  u32 leaves = 0;
  for (u32 i = 0; i < list->GetCount(); ++i) leaves += list->GetEntries()[i].node->IsInner() ? 0 : 1;
  EXPECT_GT(leaves, 0u);
  EXPECT_LT(leaves, list->GetCount());
  EXPECT_EQ(t->ComputeLodThreshold(0.0f, 1.2f), FLT_MAX);
}

TEST_F(TerrainDisplayListTest, ARootWithoutGeometryIsReplacedByItsChildren) {
  VfrvFile file = VfrvQuadtree(3, 64.0f);
  file.nodes[0].flags |= 4;
  CBlendMapTerrain* t = Terrain(file);
  CTerrainDisplayList* list = List(t->GetLeafNodeCount());
  Look({32, 80, -60, 1}, {32, 0, 32, 1});
  ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, FLT_MAX));
  // The root cannot be taken, and half of -FLT_MAX is still below any distance here, so its four
  // children end the walk.
  EXPECT_EQ(list->GetCount(), 4u);
}

TEST_F(TerrainDisplayListTest, ATerrainWithoutDataLeavesTheListAlone) {
  CBlendMapTerrain* full = Terrain();
  VfrvFile file = VfrvQuadtree(3, 64.0f);
  file.vertexData.clear();
  file.indexData.clear();
  for (auto& c : file.chunks) c.vertexOffset = c.indexByteOffset = 0;
  CBlendMapTerrain* empty = Terrain(file);
  CTerrainDisplayList* list = List(16);
  Look({32, 80, -60, 1}, {32, 0, 32, 1});
  ASSERT_TRUE(full->BuildDisplayList(list, camera, kIdentity, 0.0f));
  ASSERT_EQ(list->GetCount(), 16u);
  // The early return comes before the list is reset, so the 16 entries still point into the other
  // terrain, which the fixture keeps alive.
  EXPECT_TRUE(empty->BuildDisplayList(list, camera, kIdentity, FLT_MAX));
  EXPECT_EQ(list->GetCount(), 16u);
}

TEST_F(TerrainDisplayListTest, EntriesComeFrontToBackForEveryVisitingOrder) {
  CBlendMapTerrain* t = Terrain();
  CTerrainDisplayList* list = List(16);
  struct Case {
    S_FLOAT_VECTOR4 eye;
    u32 order;
    f32 firstX, firstZ, lastX, lastZ;
  };
  // Leaves are 16 wide with centres at 8, 24, 40 and 56. An eye at x = 104 looks towards -x, which
  // sets bit 0, and one at z = 104 looks towards -z, which sets bit 1; the first leaf is the
  // corner next to the eye.
  const Case cases[] = {{{-40, 60, -40, 1}, 0, 8, 8, 56, 56},
                        {{104, 60, -40, 1}, 1, 56, 8, 8, 56},
                        {{-40, 60, 104, 1}, 2, 8, 56, 56, 8},
                        {{104, 60, 104, 1}, 3, 56, 56, 8, 8}};
  for (const Case& c : cases) {
    Look(c.eye, {32, 0, 32, 1});
    ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, 0.0f));
    // The check by fours below needs the full set: Visit finishes one parent's children before the
    // next, so entries 0 to 3, 4 to 7 and so on are siblings only while none is culled.
    ASSERT_EQ(list->GetCount(), 16u) << c.order;
    EXPECT_EQ(list->GetVisitingOrder(), c.order);
    const std::vector<f32> xs = Centres(*list, 0), zs = Centres(*list, 2);
    EXPECT_EQ(xs.front(), c.firstX) << c.order;
    EXPECT_EQ(zs.front(), c.firstZ) << c.order;
    EXPECT_EQ(xs.back(), c.lastX) << c.order;
    EXPECT_EQ(zs.back(), c.lastZ) << c.order;
    // Within each group of four siblings the nearest comes first.
    for (u32 i = 0; i < 16; i += 4)
      for (u32 k = 1; k < 4; ++k)
        EXPECT_LE(list->GetEntries()[i].nearDistance, list->GetEntries()[i + k].nearDistance) << c.order;
  }
}

TEST_F(TerrainDisplayListTest, AFullListDropsFurtherEntries) {
  CBlendMapTerrain* t = Terrain();
  CTerrainDisplayList* all = List(16);
  CTerrainDisplayList* three = List(3);
  Look({-40, 60, -40, 1}, {32, 0, 32, 1});
  ASSERT_TRUE(t->BuildDisplayList(all, camera, kIdentity, 0.0f));
  ASSERT_TRUE(t->BuildDisplayList(three, camera, kIdentity, 0.0f));
  ASSERT_EQ(three->GetCount(), 3u);
  // Capacity plays no part in the order of the walk, so the short list is the start of the full
  // one.
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(three->GetEntries()[i].node, all->GetEntries()[i].node);
}

TEST_F(TerrainDisplayListTest, NodesOutsideTheFrustumAreDropped) {
  CBlendMapTerrain* t = Terrain();
  CTerrainDisplayList* list = List(16);
  // Low over the x = 0 edge, looking along it: only the column x < 16 is in view.
  camera.SetupAndUpdate({8, 4, -30, 1}, {8, 4, 0, 1}, {0, 1, 0, 0}, 0.0f, 0.1f, 1.0f, 1000.0f, 1.0f, 0.0f);
  // A half angle of 0.05 spreads only about 4.7 units over the 94 units to the far edge, so a view
  // centred on x = 8 stays short of x = 16.
  ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, 0.0f));
  EXPECT_EQ(Centres(*list, 0), std::vector<f32>(4, 8.0f));
  EXPECT_EQ(Centres(*list, 2), (std::vector<f32>{8, 24, 40, 56}));
  // Behind the camera nothing is drawn.
  camera.SetupAndUpdate({8, 4, -30, 1}, {8, 4, -60, 1}, {0, 1, 0, 0}, 0.0f, 0.1f, 1.0f, 1000.0f, 1.0f, 0.0f);
  ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, 0.0f));
  // The root already fails the frustum test, so the walk ends there, and an empty result still
  // counts as a successful build.
  EXPECT_EQ(list->GetCount(), 0u);
}

TEST_F(TerrainDisplayListTest, ClassesAtTheBoundariesOfTheThreshold) {
  // Threshold 32 at level 1: end 32, start 16, the morph starts at 26.67.
  struct Case {
    f32 nearDistance, farDistance;
    u32 level;
    u32 morphClass;
  };
  // The pairs sit just either side of a boundary: level 0 ends at 64, and level 2 ends at 16 with
  // its morph starting at 8 + 8 x 2/3 = 13.33.
  const Case cases[] = {{32.0f, 40.0f, 1, 3},  {31.99f, 40.0f, 1, 2}, {10.0f, 26.6f, 1, 1}, {10.0f, 26.7f, 1, 2},
                        {64.0f, 70.0f, 0, 3},  {63.9f, 70.0f, 0, 2},  {5.0f, 13.3f, 2, 1},  {5.0f, 13.4f, 2, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(CTerrainDisplayList::Classify(c.nearDistance, c.farDistance, 32.0f, c.level, 2.0f / 3.0f), c.morphClass)
        << c.nearDistance << " " << c.farDistance << " " << c.level;

  // Through a list: the morph plane turns the distance into 0 at the morph
  // start and 1 at the end.
  CBlendMapTerrain* t = Terrain();
  CTerrainDisplayList* list = List(16);
  Look({32, 80, -60, 1}, {32, 0, 32, 1});
  ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, 1.0f));
  ASSERT_GT(list->GetCount(), 0u);
  S_FLOAT_VECTOR4 plane;
  const orgl::S_TERRAIN_DISPLAY_ENTRY& e = list->GetEntries()[0];
  const u32 level = 1;
  const u32 morphClass = list->ClassifyEntry(0, level, &plane);
  EXPECT_EQ(morphClass, CTerrainDisplayList::Classify(e.nearDistance, e.farDistance, list->GetThreshold(), level,
                                                      list->GetMorphStart()));
  // At level 1 the end, 2 x threshold / 2, is the threshold itself.
  const f32 end = list->GetThreshold();
  const f32 morphStart = 0.5f * end + 0.5f * end * (2.0f / 3.0f);
  const S_FLOAT_VECTOR4& v = list->GetViewPlane();
  // A point at distance d along the view plane's normal from the plane.
  const auto at = [&](f32 d) { return S_FLOAT_VECTOR4{v.x * (d - v.w), 0, v.z * (d - v.w), 1}; };
  const auto apply = [&](const S_FLOAT_VECTOR4& p) { return plane.x * p.x + plane.z * p.z + plane.w; };
  EXPECT_NEAR(apply(at(morphStart)), 0.0f, 1e-3f);
  EXPECT_NEAR(apply(at(end)), 1.0f, 1e-3f);
}

class TerrainOcclusionTest : public TerrainDisplayListTest {
 protected:
  void ReleaseObjects() override {
    // Set only while a test case has not released it, for instance after a failed ASSERT left the
    // loop early.
    if (occluder) orgl::ReleaseResourceRef(occluder);
    occluder = nullptr;
    TerrainDisplayListTest::ReleaseObjects();
  }
  orgl::COccluder* occluder = nullptr;
};

TEST_F(TerrainOcclusionTest, NodesBehindAnOccluderAreDropped) {
  // A wall in front of the half x < 33 of the terrain; the world matrix moves
  // and scales the terrain under it.
  struct Case {
    S_FLOAT_MATRIX44 world;
    f32 wallEnd;
  };
  // The second matrix doubles x and adds 100, so the leaf ending at x = 32 ends at 164 and the
  // wall at 166 still covers it, as 33 covers 32 in the first.
  const Case cases[] = {{kIdentity, 33.0f},
                        {{{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 0, 0, 1}}}, 100 + 66.0f}};
  for (const Case& c : cases) {
    CBlendMapTerrain* t = Terrain();
    CTerrainDisplayList* list = List(16);
    occluder = orgl::COccluder::Create(64, nullptr);
    ASSERT_NE(occluder, nullptr);
    talv::fixtures::CovFile file;
    file.quads = {talv::fixtures::CovRectXY(-1000, -1000, c.wallEnd, 1000, -10)};
    const std::vector<u8> bytes = talv::fixtures::WriteCovFile(file);
    orgl::CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    ASSERT_GE(occluder->LoadFromStream(&stream), 0);
    // Local x = 32 in world space: 32 for the first case and 100 + 64 = 164 for the second. With
    // the camera almost in line with the wall's end, perspective hardly widens the hidden part:
    // from 33 to about 33.4 at the far edge of the first case.
    const f32 middle = c.world.m[3][0] + 32 * c.world.m[0][0];
    camera.SetupAndUpdate({middle, 5, -200, 1}, {middle, 5, 0, 1}, {0, 1, 0, 0}, 0.0f, 1.4f, 1.0f, 1000.0f, 1.0f, 0.0f);
    ASSERT_TRUE(t->BuildDisplayList(list, camera, c.world, 0.0f));
    ASSERT_EQ(list->GetCount(), 16u);

    EXPECT_FALSE(list->RemoveOccluded(nullptr));
    EXPECT_FALSE(list->RemoveOccluded(occluder)) << "a set never updated culls nothing";
    EXPECT_EQ(list->GetCount(), 16u);
    ASSERT_TRUE(occluder->Update(camera));
    EXPECT_TRUE(list->RemoveOccluded(occluder));
    // Node centres stay in local space whatever the world matrix, so one expected list fits both
    // cases; the alternating values show that the order survived.
    EXPECT_EQ(Centres(*list, 0), (std::vector<f32>{40, 56, 40, 56, 40, 56, 40, 56}));
    orgl::ReleaseResourceRef(occluder);
    occluder = nullptr;
  }
}

TEST_F(TerrainOcclusionTest, AFlatNodeKeepsAThickness) {
  // A volume whose only plane lies just below y = 0: a node of half height 0
  // at y = 0 would lie inside it, one of half height 1.1920929e-5 reaches out.
  orgl::S_OCCLUSION_VOLUME volume{};
  volume.planes[4] = {0, 1, 0, 0.5e-5f};
  volume.nearDepth = -FLT_MAX;
  // Lives on the stack, which works because RemoveOccluded only borrows the pointer for the call.
  orgl::COccluder set;
  set.SetVolumes(&volume, 1);
  set.SetEnabled(true);
  set.SetViewPlane({0, 0, 1, 0});

  for (const f32 height : {0.0f, 2.0f}) {
    CBlendMapTerrain* t = Terrain(VfrvQuadtree(3, 64.0f, height));
    CTerrainDisplayList* list = List(16);
    Look({32, 80, -60, 1}, {32, 0, 32, 1});
    ASSERT_TRUE(t->BuildDisplayList(list, camera, kIdentity, 0.0f));
    ASSERT_EQ(list->GetCount(), 16u);
    // True while the list is not full afterwards.
    EXPECT_EQ(list->RemoveOccluded(&set), height != 0.0f);
    // At height 0 the half height is raised to 1.1920929e-5, whose underside at -1.19e-5 lies past
    // the plane at -0.5e-5, so all 16 stay and fill the list.
    EXPECT_EQ(list->GetCount(), height == 0.0f ? 16u : 0u) << height;
  }
}

}  // namespace
