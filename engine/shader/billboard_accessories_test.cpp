// Billboard and sprite accessories on shaders made from shader-set fixtures.
#include "engine/shader/billboard_accessories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/maths.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/scene_environment.h"

namespace {

using orgl::CShader;
using orgl::S_FLOAT_MATRIX44;
using talv::testing::AccessoryOptions;
using talv::testing::Described;

// A description with options, as a shader-set file stores it.
struct Description {
  std::vector<u8> options;
  orgl::S_SHADER_ACCESSORY_DESC desc;
  Description(const char* name, const AccessoryOptions& pairs) {
    // Each pair becomes eight bytes, the name's hash and then the value, both low byte first: a
    // value of 10 is stored as 0A 00 00 00.
    for (const auto& [option, value] : pairs)
      for (u32 word : {orgl::HashAccessoryName(option), value})
        for (u32 i = 0; i < 4; ++i) options.push_back(u8(word >> 8 * i));
    desc.nameHash = orgl::HashAccessoryName(name);
    desc.name = name;
    desc.optionCount = u32(pairs.size());
    // Taken after the last push_back, since a growing vector moves its storage. The pointer leads
    // into this object, which must therefore outlive any use of desc.
    desc.options = options.data();
  }
};

class BillboardAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check camera()
    // would go on to use manager after a failed setup.
    if (HasFatalFailure()) return;
    orgl::CBillboardAccessoryCreator::Register();
    orgl::CBillboardShadowAccessoryCreator::Register();
    camera().eye = {0, 0, 10, 1};
    camera().target = {0, 0, 0, 1};
    // Identity matrices leave the world matrix as the only source of scale in the results. Only
    // projection is changed below; viewProjection, which Committed copies, stays the identity
    // unless a test replaces it.
    camera().view = camera().projection = camera().viewProjection = orgl::kIdentityMatrix;
    camera().projection.m[2][3] = -1.0f;
    camera().roll = 0.0f;
  }
  orgl::S_CAMERA& camera() { return manager->m_defaultCamera; }
  // The reference leads straight into the slot's storage, so an assignment through it bypasses the
  // table's setters. The slot must hold a 4x4 matrix.
  S_FLOAT_MATRIX44& Transform(u32 slot) {
    return *static_cast<S_FLOAT_MATRIX44*>(manager->GetTable(orgl::eST_TRANSFORM)->Slot(slot).value.storage);
  }
  // A billboard shader drawn once, the named parameters then read, and
  // committed again with the given world matrix.
  CShader* Committed(const AccessoryOptions& options, const S_FLOAT_MATRIX44& world,
                     std::vector<const char*> used) {
    CShader* shader = Make(Spec({Described("Billboard", options)}));
    // ASSERT_NE needs a function that returns void, so the failure is recorded here and null is
    // returned for the caller's own ASSERT_NE to stop on.
    EXPECT_NE(shader, nullptr);
    if (!shader) return nullptr;
    Draw(shader);
    for (const char* name : used) Use(shader, name);
    // Both transforms have to be in place before CommitOnly, whose output the tests read. They
    // read it after Finish, so the values must survive that call too.
    Transform(orgl::eTS_L2W) = world;
    Transform(orgl::eTS_W2P) = camera().viewProjection;
    CommitOnly(shader, "Billboard");
    Finish(shader);
    return shader;
  }
  static S_FLOAT_MATRIX44 Scaled(f32 s) {
    S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
  }
};

TEST_F(BillboardAccessoryTest, OptionsAndCounts) {
  struct Case {
    AccessoryOptions options;
    bool made;
    // Worked out from the options alone, even for refused ones: "Type" 1 with "Switch" 1 reports
    // 3, yet no shader is made.
    u32 reported;  // GetConstantCount
    u32 slots;     // what the accessory appends
  };
  const Case cases[] = {
      {{{"Type", 1}}, true, 2, 2},                               // no "Switch": "S3D" not read
      {{{"Type", 1}, {"Switch", 1}}, false, 3, 0},               // "Switch" read: "S3D" required
      {{{"Type", 1}, {"Switch", 1}, {"S3D", 0}}, true, 3, 3},
      {{{"Type", 0}, {"Switch", 4}, {"S3D", 1}}, true, 5, 5},
      {{{"Type", 2}, {"Switch", 4}, {"S3D", 1}}, true, 5, 5},
      {{{"Type", 4}, {"S3D", 0}}, true, 2, 2},
      {{{"Type", 4}}, false, 2, 0},
      {{{"Type", 4}, {"Switch", 4}, {"S3D", 0}}, true, 4, 2},  // ignored, but counted
      {{{"Type", 10}, {"S3D", 0}}, true, 3, 3},
      {{{"Type", 9}, {"S3D", 0}}, true, 0, 0},
      {{{"Type", 12}, {"S3D", 0}}, false, 0, 0},
      {{{"S3D", 0}}, false, 0, 0},
  };
  for (const Case& c : cases) {
    // The label is the first option's value, so rows with the same "Type" share it, and the row
    // with only "S3D" shows 0 like the "Type" 0 row.
    SCOPED_TRACE(c.options.empty() ? 0 : c.options[0].second);
    for (const char* name : {"Billboard", "BillboardShadow"}) {
      const Description d(name, c.options);
      const orgl::CShaderAccessoryCreator* creator = orgl::FindAccessoryCreator(d.desc);
      ASSERT_NE(creator, nullptr);
      EXPECT_EQ(creator->GetConstantCount(d.desc), c.reported);
    }
    CShader* shader = Make(Spec({Described("Billboard", c.options)}));
    EXPECT_EQ(shader != nullptr, c.made);
    if (!shader) continue;
    // An accessory without parameters leaves the shader without a table, as "Type" 9 does, so null
    // counts as 0 slots.
    EXPECT_EQ(shader->m_ownTable ? shader->m_ownTable->m_slotCount : 0u, c.slots);
  }
}

TEST_F(BillboardAccessoryTest, TypeNineWritesNothing) {
  CShader* shader = Committed({{"Type", 9}, {"S3D", 0}}, Scaled(2), {});
  ASSERT_NE(shader, nullptr);
  EXPECT_NE(dynamic_cast<orgl::CNoRotationBillboardAccessoryImplement*>(shader->FindAccessory("Billboard")), nullptr);
  EXPECT_EQ(shader->m_ownTable, nullptr);
}

TEST_F(BillboardAccessoryTest, NothingIsComputedUnlessAMatrixIsRead) {
  // The world matrix is scaled by 2 and no name is marked as used, so a commit that computed
  // anyway would show 2 instead of 1.
  CShader* shader = Committed({{"Type", 1}}, Scaled(2), {});
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(Floats(shader, "mBbL2W", 12)[0], 1.0f);  // the identity of InitParameters
}

TEST_F(BillboardAccessoryTest, UniformScaleDoublesColumnsOrRows) {
  struct Case {
    u32 type;
    const char* used;
  };
  // One used name is enough to have the others written: "Type" 0 marks only "BbScl" and "Type" 10
  // only "mBbL2P", yet "mBbL2W" is checked for both.
  for (const Case& c : {Case{0, "BbScl"}, Case{1, "mBbL2W"}, Case{10, "mBbL2P"}, Case{11, "mBbL2W"}}) {
    SCOPED_TRACE(c.type);
    CShader* shader = Committed({{"Type", c.type}, {"S3D", 0}}, Scaled(2), {c.used});
    ASSERT_NE(shader, nullptr);
    const std::vector<f32> l2w = Floats(shader, "mBbL2W", 12);
    for (u32 r = 0; r < 3; ++r)
      for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(l2w[4 * r + k], r == k ? 2.0f : 0.0f, 1e-5f) << r << k;
    EXPECT_EQ(Param(shader, "mBbL2W").dirtyFirst, 0u);
    EXPECT_EQ(Param(shader, "mBbL2W").dirtyCount, 3u);
    if (c.type == 0) {
      EXPECT_EQ(Floats(shader, "BbScl", 4), (std::vector<f32>{2, 2, 2, -1}));
    }
  }
  // "Type" 2 gives position, scale and axis. "BbAxisY" is not marked as used but is filled all the
  // same, and it keeps unit length under the scale of 2, which is reported apart.
  CShader* eye = Committed({{"Type", 2}}, Scaled(2), {"BbPos", "BbL2WScl"});
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(Floats(eye, "BbL2WScl", 3), (std::vector<f32>{2, 2, 2}));
  EXPECT_EQ(Floats(eye, "BbPos", 3), (std::vector<f32>{0, 0, 10}));
  EXPECT_EQ(Floats(eye, "BbAxisY", 3), (std::vector<f32>{0, 1, 0}));
}

// A body scaled flat along its up column (a fading or felled part) still
// gets a finite basis: the world's up axis stands in for the missing one,
// and the zero scale flattens that row of the result.
TEST_F(BillboardAccessoryTest, AFlatUpColumnKeepsTheBasisFinite) {
  S_FLOAT_MATRIX44 flat = orgl::kIdentityMatrix;
  // Row 1 and column 1 are now both all zero, so normalising either by its length would divide by
  // zero.
  flat.m[1][1] = 0.0f;
  CShader* shader = Committed({{"Type", 1}, {"S3D", 0}}, flat, {"mBbL2W"});
  ASSERT_NE(shader, nullptr);
  const std::vector<f32> l2w = Floats(shader, "mBbL2W", 12);
  for (u32 r = 0; r < 3; ++r)
    for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(l2w[4 * r + k], r == k && k != 1 ? 1.0f : 0.0f, 1e-5f) << r << k;
  CShader* eye = Committed({{"Type", 2}}, flat, {"BbPos", "BbAxisY"});
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(Floats(eye, "BbAxisY", 3), (std::vector<f32>{0, 1, 0}));
}

TEST_F(BillboardAccessoryTest, TypeFiveIsTypeFour) {
  // A quarter turn about y with an offset of 5 along z. With the identity, "mBbL2P" and "mBbL2W"
  // could come out equal and the last check would fail.
  camera().viewProjection = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 5, 1}}};
  CShader* four = Committed({{"Type", 4}, {"S3D", 0}}, Scaled(1.5f), {"mBbL2P"});
  CShader* five = Committed({{"Type", 5}, {"S3D", 0}}, Scaled(1.5f), {"mBbL2P"});
  ASSERT_NE(four, nullptr);
  ASSERT_NE(five, nullptr);
  EXPECT_NE(dynamic_cast<orgl::CBillboardShadowAccessoryImplement*>(five->FindAccessory("Billboard")), nullptr);
  EXPECT_EQ(Floats(four, "mBbL2W", 12), Floats(five, "mBbL2W", 12));
  EXPECT_EQ(Floats(four, "mBbL2P", 12), Floats(five, "mBbL2P", 12));
  // Two equal infinities would pass the comparisons above, so finiteness is checked by itself.
  for (f32 e : Floats(four, "mBbL2P", 12)) EXPECT_TRUE(std::isfinite(e));
  EXPECT_NE(Floats(four, "mBbL2W", 12), Floats(four, "mBbL2P", 12));
}

TEST_F(BillboardAccessoryTest, StepDirection) {
  // Facing the camera on +z, source direction (0, 1).
  struct Case {
    u32 mode;
    f32 w;  // "BbStep" w, 0: keep the default (3, 3, 3, 3)
    std::vector<f32> dir;
  };
  // The rows fit (-sin a, sin a, cos a) for turns of 0, 90, 90 and 135 degrees.
  const Case cases[] = {
      {4, 0, {0, -0.0f, 1}},  // unturned
      {4, 2, {-1, 1, 0}},     // 90 degrees
      {1, 0, {-1, 1, 0}},
      {2, 0, {-0.70710677f, 0.70710677f, -0.70710677f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + u32(c.w));
    CShader* shader = Make(Spec({Described("Billboard", {{"Type", 1}, {"Switch", c.mode}, {"S3D", 0}})}));
    ASSERT_NE(shader, nullptr);
    if (c.mode == 4) {
      EXPECT_EQ(Floats(shader, "BbStep", 4), (std::vector<f32>{3, 3, 3, 3}));
    }
    Draw(shader);
    Use(shader, "mBbL2W");
    Use(shader, "BbDir");
    if (c.mode == 4) Use(shader, "BbStep");
    if (c.w != 0) {
      const f32 step[4] = {3, 3, 3, c.w};
      // Set after the draw and before the commit, so that the commit turns the direction by the
      // new w; x, y and z keep their defaults.
      shader->m_ownTable->SetShaderConstantVector(SlotOf(shader, "BbStep"), step);
    }
    Transform(orgl::eTS_L2W) = orgl::kIdentityMatrix;
    CommitOnly(shader, "Billboard");
    const std::vector<f32> dir = Floats(shader, "BbDir", 3);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(dir[i], c.dir[i], 1e-6f) << i;
    Finish(shader);
  }
}

TEST_F(BillboardAccessoryTest, LookingAlongTheUpAxisTakesTheCrossProduct) {
  // Camera straight above, the object's up axis (column 1) along x: row 2
  // of the basis is (0, 1, 0).
  camera().eye = {0, 10, 0, 1};
  const S_FLOAT_MATRIX44 world = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  CShader* shader = Make(Spec({Described("Billboard", {{"Type", 1}, {"Switch", 1}, {"S3D", 0}})}));
  ASSERT_NE(shader, nullptr);
  Draw(shader);
  Use(shader, "mBbL2W");
  Use(shader, "BbDir");
  Transform(orgl::eTS_L2W) = world;
  CommitOnly(shader, "Billboard");
  const std::vector<f32> l2w = Floats(shader, "mBbL2W", 12);
  // Elements 8 and 10 are x and z of row 2. With both at 0 the row lies along y; its sign is not
  // checked.
  EXPECT_NEAR(l2w[8], 0.0f, 1e-6f);
  EXPECT_NEAR(l2w[10], 0.0f, 1e-6f);
  // r0 x r2 = (-1, 0, 0), turned by 90 degrees: (0, -1).
  const std::vector<f32> dir = Floats(shader, "BbDir", 3);
  EXPECT_NEAR(dir[0], 0.0f, 1e-6f);
  EXPECT_NEAR(dir[2], -1.0f, 1e-6f);
  Finish(shader);
}

}  // namespace
