// The occluder set: "_COV" loading into the slot pool, and the volumes an
// update builds for a camera, seen through box queries.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/core/stream.h"
#include "engine/core/test_system.h"
#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "tools/fixtures/cov_file.h"

namespace {

using orgl::COccluder;
using orgl::S_FLOAT_VECTOR4;
using orgl::SBoundingBox;
using talv::fixtures::CovFile;
using talv::fixtures::CovRectXY;

// The fixture gives a test a pool of 64 slots and a camera ten units up the z axis. Load, Hidden
// and UsedGroups act on `set`; a test calls Update itself after loading, because until then the
// new quads have no volumes and Hidden answers false.
class OccluderSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set = COccluder::Create(64, nullptr);
    ASSERT_NE(set, nullptr);
    Look({0, 0, 10, 1}, {0, 1, 0, 0});
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so the set can still be null here.
    if (set) orgl::ReleaseResourceRef(set);
  }

  // A camera at `eye` looking at the origin down -z.
  void Look(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& up) {
    camera.SetupAndUpdate(eye, {0, 0, 0, 1}, up, 0.0f, 1.0f, 1.0f, 100.0f, 1.0f, 0.0f);
  }

  i32 Load(const std::vector<u8>& bytes) {
    orgl::CByteArrayInputStream stream;
    EXPECT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
    return set->LoadFromStream(&stream);
  }
  // Writes the quads out as file bytes and loads those, so tests that start from quads go through
  // the stream loader too.
  i32 Load(std::vector<talv::fixtures::CovQuad> quads) {
    CovFile file;
    file.quads = std::move(quads);
    return Load(talv::fixtures::WriteCovFile(file));
  }

  // A box of half size h about (x, y, z).
  bool Hidden(f32 x, f32 y, f32 z, f32 h = 0.2f) const {
    // The maximum corner comes first in SBoundingBox. With h = 0.2 a box at z = -5 spans -5.2 to
    // -4.8, and the whole of it must lie inside a volume to count as hidden.
    const SBoundingBox box{{x + h, y + h, z + h, 1}, {x - h, y - h, z - h, 1}};
    return set->IsOccluded(box);
  }

  // Lists the group of each used slot in walk order, so comparing two results shows a changed
  // order as well as a lost or added quad.
  std::vector<i32> UsedGroups() const {
    std::vector<i32> groups;
    for (i32 s = set->FirstUsedSlot(); s >= 0; s = set->NextUsedSlot(s)) groups.push_back(set->GetQuad(s)->group);
    return groups;
  }

  orgl::test::CTestSystem system;
  orgl::CCamera camera;
  COccluder* set = nullptr;
};

TEST(OccluderSet, BoxCornersScaleTheExtents) {
  SBoundingBox box;
  // Scale 2 turns the extents into 2, 1 and 4, so min.x = 1 - 2, min.y = 2 - 1 and max.z = 3 + 4.
  // The w values 1 and 7 of the inputs must not reach the result.
  orgl::BuildBoxCorners({1, 2, 3, 1}, {1, 0.5f, 2, 7}, 2.0f, &box);
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.min.y, 1.0f);
  EXPECT_EQ(box.max.z, 7.0f);
  EXPECT_EQ(box.min.w, 0.0f);
  EXPECT_EQ(box.max.w, 0.0f);
}

TEST_F(OccluderSetTest, BadFilesAreRefusedAndLeaveTheSetAlone) {
  // One quad is in the set beforehand, so a refused load that cleared or relinked anything shows
  // in the count or the list.
  ASSERT_GE(Load({CovRectXY(-1, -1, 1, 1, 0)}), 0);
  const std::vector<i32> before = UsedGroups();
  struct Case {
    const char* what;
    CovFile file;
    size_t cut;  // bytes dropped from the end
  };
  std::vector<Case> cases;
  const CovFile two{.quads = {CovRectXY(0, 0, 1, 1, 0), CovRectXY(0, 0, 1, 1, 0)}};
  cases.push_back({"count 0 with size 16", CovFile{}, 0});
  cases.push_back({"wrong magic", two, 0});
  cases.back().file.magic = 0x564F4358;
  cases.push_back({"wrong version", two, 0});
  cases.back().file.version = 0x30303230;
  cases.push_back({"size disagrees with the count", two, 0});
  cases.back().file.explicitSize = true;
  // Two quads need 16 + 2 x 64 = 144 bytes, but the header now states 80, the size for one.
  cases.back().file.totalSize = 16 + 64;
  // 16 + 64 x 2^26 wraps to 16 in 32 bits.
  cases.push_back({"count wrapping the size", CovFile{.explicitSize = true, .totalSize = 16, .explicitCount = true,
                                                      .count = 1u << 26, .quads = {}},
                   0});
  // Cuts 132 of the 144 bytes, which leaves 12 and ends the file inside its 16-byte header.
  cases.push_back({"short header", two, two.quads.size() * 64 + 4});
  // Leaves 134 bytes: the header, one whole quad and 54 bytes of the second.
  cases.push_back({"short quads", two, 10});
  for (const Case& c : cases) {
    std::vector<u8> bytes = talv::fixtures::WriteCovFile(c.file);
    bytes.resize(bytes.size() - c.cut);
    EXPECT_EQ(Load(bytes), -1) << c.what;
    EXPECT_EQ(set->GetQuadsInUse(), 1u) << c.what;
    EXPECT_EQ(UsedGroups(), before) << c.what;
  }
  // Every slot but the one in use is still free.
  std::vector<talv::fixtures::CovQuad> rest(63, CovRectXY(0, 0, 1, 1, 0));
  // 63 quads and the one already loaded fill the pool exactly; a single slot leaked by a refused
  // load would make this load fail.
  EXPECT_GE(Load(rest), 0);
  EXPECT_EQ(set->GetQuadsInUse(), 64u);
}

TEST_F(OccluderSetTest, AFileLargerThanTheFreeRoomIsRefused) {
  ASSERT_GE(Load(std::vector<talv::fixtures::CovQuad>(62, CovRectXY(0, 0, 1, 1, 0))), 0);
  const std::vector<i32> before = UsedGroups();
  // Two slots are free, so three quads do not fit, and none may be taken for the part that would.
  // The final load of two shows that both slots are still there.
  EXPECT_EQ(Load(std::vector<talv::fixtures::CovQuad>(3, CovRectXY(0, 0, 1, 1, 0))), -1);
  EXPECT_EQ(set->GetQuadsInUse(), 62u);
  EXPECT_EQ(UsedGroups(), before);
  EXPECT_GE(Load(std::vector<talv::fixtures::CovQuad>(2, CovRectXY(0, 0, 1, 1, 0))), 0);
}

TEST_F(OccluderSetTest, EachLoadIsAGroupAndTheLatestIsWalkedFirst) {
  const i32 first = Load({CovRectXY(0, 0, 1, 1, 0, 5.0f), CovRectXY(0, 0, 1, 1, 0)});
  const i32 second = Load({CovRectXY(0, 0, 1, 1, 0), CovRectXY(0, 0, 1, 1, 0), CovRectXY(0, 0, 1, 1, 0)});
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(UsedGroups(), (std::vector<i32>{second, second, second, first, first}));
  EXPECT_EQ(set->GetQuad(static_cast<u32>(second))->group, second);  // the id is the last slot taken
  EXPECT_EQ(set->GetQuad(static_cast<u32>(first))->corners[0].w, 1.0f);
  EXPECT_EQ(set->GetQuad(static_cast<u32>(first))->enabled, 1);

  set->Reset();
  EXPECT_EQ(set->GetQuadsInUse(), 0u);
  EXPECT_EQ(set->FirstUsedSlot(), -1);
  // A load of 64 needs the entire pool, so it succeeds only if Reset put every slot back on the
  // free list.
  EXPECT_GE(Load(std::vector<talv::fixtures::CovQuad>(64, CovRectXY(0, 0, 1, 1, 0))), 0);
}

TEST_F(OccluderSetTest, AQuadHidesWhatLiesBehindItInsideItsOutline) {
  EXPECT_FALSE(Hidden(0, 0, -5)) << "a set never updated hides nothing";
  // Update returns true for an empty set too, so its result does not tell whether a volume was
  // made.
  EXPECT_TRUE(set->Update(camera));
  EXPECT_FALSE(Hidden(0, 0, -5)) << "an empty set hides nothing";

  ASSERT_GE(Load({CovRectXY(-1, -1, 1, 1, 0)}), 0);
  EXPECT_FALSE(set->IsValid()) << "a load needs a new update";
  EXPECT_FALSE(Hidden(0, 0, -5));
  ASSERT_TRUE(set->Update(camera));
  ASSERT_EQ(set->GetVolumeCount(), 1);
  struct Case {
    f32 x, y, z;
    bool hidden;
  };
  // Behind the quad the outline widens with depth: at z = -5 it reaches 1.5.
  const Case cases[] = {{0, 0, -5, true},  {1.2f, 0, -5, true}, {0, 1.2f, -5, true}, {1.45f, 1.45f, -5, false},
                        {3, 0, -5, false}, {0, 0, 5, false},    {0, 0, -0.1f, false}};
  // The near face of a box at z = -5 is at -4.8, where the outline reaches 1.48. The box at 1.2
  // ends at 1.4 and is hidden; the one at 1.45 ends at 1.65 and is not. The last box spans z from
  // -0.3 to 0.1 and so crosses the quad's own plane.
  for (const Case& c : cases) EXPECT_EQ(Hidden(c.x, c.y, c.z), c.hidden) << c.x << " " << c.y << " " << c.z;
}

TEST_F(OccluderSetTest, AnEdgeOnQuadHidesNothing) {
  // The plane x = 0 holds the eye.
  ASSERT_GE(Load({{{{0, -1, -1, 1}, {0, -1, 1, 1}, {0, 1, 1, 1}, {0, 1, -1, 1}}}}), 0);
  ASSERT_TRUE(set->Update(camera));
  EXPECT_EQ(set->GetVolumeCount(), 0);
  EXPECT_FALSE(Hidden(0, 0, -5, 0.01f));
}

TEST_F(OccluderSetTest, NonFiniteCornersGiveNoVolume) {
  const f32 nan = std::nanf("");
  ASSERT_GE(Load({{{{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, nan, 0, 1}, {-1, 1, 0, 1}}},
                  {{{-1, -1, 0, 1}, {INFINITY, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}}}}),
            0);
  // Both quads must be dropped while the update still succeeds. A NaN plane would be harmful in a
  // volume: n·s + w <= 0 is false for NaN, so that plane would refuse no box.
  ASSERT_TRUE(set->Update(camera));
  EXPECT_EQ(set->GetVolumeCount(), 0);
}

TEST_F(OccluderSetTest, AScreenFillingQuadHidesEverythingBehindIt) {
  // Seen from either side of the quad, so that the best row is 0 or 2.
  for (const f32 side : {1.0f, -1.0f}) {
    // With side -1 the eye is at z = -10 and looks up +z, so "behind the quad" then means positive
    // z.
    Look({0, 0, 10 * side, 1}, {0, 1, 0, 0});
    set->Reset();
    ASSERT_GE(Load({CovRectXY(-1000, -1000, 1000, 1000, 0)}), 0);
    ASSERT_TRUE(set->Update(camera));
    ASSERT_EQ(set->GetVolumeCount(), 1);
    const orgl::S_OCCLUSION_VOLUME& v = set->GetVolumes()[0];
    // The containment test passes over planes with a zero normal, so the four side planes stop
    // limiting anything and the fifth plane alone decides.
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_EQ(v.planes[k].x, 0.0f) << k;
      EXPECT_EQ(v.planes[k].y, 0.0f) << k;
      EXPECT_EQ(v.planes[k].z, 0.0f) << k;
      EXPECT_EQ(v.planes[k].w, FLT_MAX) << k;
    }
    EXPECT_TRUE(Hidden(500, -500, -20 * side));
    EXPECT_FALSE(Hidden(0, 0, 5 * side));
  }
}

TEST_F(OccluderSetTest, EdgesOffTheScreenAreTrimmedWhateverTheCameraRoll) {
  // Only the edge x = 0.5 is on the screen; the volume keeps that side alone.
  const S_FLOAT_VECTOR4 ups[] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {-1, 0, 0, 0}};
  // The four up vectors turn the edge x = 0.5 to the right, top, left and bottom of the screen in
  // turn.
  for (const S_FLOAT_VECTOR4& up : ups) {
    Look({0, 0, 10, 1}, up);
    set->Reset();
    ASSERT_GE(Load({CovRectXY(-1000, -1000, 0.5f, 1000, 0)}), 0);
    ASSERT_TRUE(set->Update(camera));
    ASSERT_EQ(set->GetVolumeCount(), 1);
    const orgl::S_OCCLUSION_VOLUME& v = set->GetVolumes()[0];
    u32 passAll = 0;
    for (u32 k = 0; k < 4; ++k) passAll += v.planes[k].w == FLT_MAX;
    EXPECT_EQ(passAll, 2u) << up.x << " " << up.y;
    EXPECT_TRUE(Hidden(-100, 300, -5)) << up.x << " " << up.y;
    EXPECT_TRUE(Hidden(0, -300, -5)) << up.x << " " << up.y;
    // Seen from z = 10, the edge at 0.5 moves out to 0.75 at z = -5. This box starts at x = 1.3,
    // beyond it.
    EXPECT_FALSE(Hidden(1.5f, 0, -5)) << up.x << " " << up.y;
  }
}

TEST_F(OccluderSetTest, AnUnchangedCameraKeepsTheVolumesUntilTheNextLoad) {
  // The group id is also the slot of the last quad taken, here the only one, so GetQuad(group)
  // reaches the corners edited below.
  const i32 group = Load({CovRectXY(-1, -1, 1, 1, 0)});
  ASSERT_GE(group, 0);
  ASSERT_TRUE(set->Update(camera));
  ASSERT_TRUE(Hidden(0, 0, -5));
  // Moved away: the same camera does not look at the quads again...
  for (S_FLOAT_VECTOR4& c : set->GetQuad(static_cast<u32>(group))->corners) c.x += 50;
  ASSERT_TRUE(set->Update(camera));
  EXPECT_TRUE(Hidden(0, 0, -5));
  // ...a new camera does, and so does the same camera after a load.
  Look({0, 0, 10.5f, 1}, {0, 1, 0, 0});
  ASSERT_TRUE(set->Update(camera));
  EXPECT_FALSE(Hidden(0, 0, -5));
  for (S_FLOAT_VECTOR4& c : set->GetQuad(static_cast<u32>(group))->corners) c.x -= 50;
  // The quad is back in place, but the frustum equals that of the last update, so nothing is
  // rebuilt and the box stays visible.
  ASSERT_TRUE(set->Update(camera));
  EXPECT_FALSE(Hidden(0, 0, -5));
  // This quad is far too distant to cover the box; its load just makes the next update look at the
  // first quad again.
  ASSERT_GE(Load({CovRectXY(500, 500, 501, 501, 0)}), 0);
  ASSERT_TRUE(set->Update(camera));
  EXPECT_TRUE(Hidden(0, 0, -5));
}

TEST_F(OccluderSetTest, QuadsInsideANearerVolumeAreDropped) {
  // A small quad behind the big one, and a disabled quad.
  ASSERT_GE(Load({CovRectXY(-0.5f, -0.5f, 0.5f, 0.5f, -3), CovRectXY(-2, -2, 2, 2, 0),
                  CovRectXY(-2, -2, 2, 2, 2)}),
            0);
  // The first used slot is the latest one taken, the quad at z = 2. Left enabled, it would give a
  // near depth of 7 and hide the box at z = 1.5.
  set->GetQuad(static_cast<u32>(set->FirstUsedSlot()))->enabled = 0;
  ASSERT_TRUE(set->Update(camera));
  ASSERT_EQ(set->GetVolumeCount(), 1);
  EXPECT_NEAR(set->GetVolumes()[0].nearDepth, 9.0f, 1e-4f);  // 10 from the eye, less the near distance
  EXPECT_FALSE(Hidden(0, 0, 1.5f));
}

}  // namespace
