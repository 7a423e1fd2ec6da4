// Model objects: bone lookup, the hierarchy in both scale modes, palettes in
// every mode, distance factors, the instance-slot list and references.
#include "engine/scene/model_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/scene/model_object_test_expect.h"
#include "engine/scene/model_object_test_support.h"

namespace {

using namespace orgl;
using talv::fixtures::RigBone;
using talv::fixtures::RigChain;
using talv::fixtures::RigMesh;
using talv::fixtures::RigSpec;
using talv::testing::CBoneArray;
using talv::testing::RigObject;
using talv::testing::ExpectMatrixNear;

// Matrices here use row vectors: the translation sits in row 3 and a product reads from left to
// right, local first and then parent.
S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) {
  S_FLOAT_MATRIX44 m = CBoneArray::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// Scales the first three columns of rows 0 to 2, which is diag(s) × rotation. Row 3 is left alone,
// so the translation is not scaled.
S_FLOAT_MATRIX44 Scaled(const S_FLOAT_MATRIX44& m, f32 sx, f32 sy, f32 sz) {
  S_FLOAT_MATRIX44 out = m;
  const f32 s[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] *= s[r];
  return out;
}

S_FLOAT_MATRIX44 RotationZ(f32 angle, f32 x = 0, f32 y = 0, f32 z = 0) {
  S_FLOAT_MATRIX44 m = Translation(x, y, z);
  m.m[0][0] = std::cos(angle);
  m.m[0][1] = std::sin(angle);
  m.m[1][0] = -std::sin(angle);
  m.m[1][1] = std::cos(angle);
  return m;
}

S_FLOAT_MATRIX44 Multiply(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b) {
  S_FLOAT_MATRIX44 out;
  return *Mat44Multiply(&out, &a, &b);
}

// Copies the rows in order, so element [r][c] lands at 4 * r + c, the form the fixture takes for
// inverse binds.
std::array<f32, 16> Flat(const S_FLOAT_MATRIX44& m) {
  std::array<f32, 16> out;
  std::memcpy(out.data(), &m, 64);
  return out;
}

// Models loaded through Load are released in TearDown before the heap is checked for zero use, so
// a test also fails when it leaks a reference or a block. A test must not drop the fixture's own
// reference.
class ModelObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(rig.Ok()); }
  void TearDown() override {
    for (CModelData* m : loaded) ReleaseResourceRef(m);
    EXPECT_EQ(rig.Used(), 0u);
  }
  // Uses EXPECT because ASSERT returns without a value and does not compile in a function that
  // returns one. A null model is reported but not stored, so TearDown has no null to release.
  CModelData* Load(const RigSpec& spec) {
    CModelData* m = rig.LoadModel(spec);
    EXPECT_NE(m, nullptr);
    if (m) loaded.push_back(m);
    return m;
  }
  talv::testing::CRigHeap rig;
  std::vector<CModelData*> loaded;
};

// The map {2, 0xFFFF, 0, 1} sends id 0 to bone 2 and id 3 to bone 1. FindBoneMatrix goes through
// this map, while BoneMatrixAt takes a local bone index, which is why 7 misses in a skeleton of
// three bones. A miss yields the object's own root, not null.
TEST_F(ModelObjectTest, BoneLookupFallsBackToTheRoot) {
  RigSpec spec = RigChain(3);
  spec.mapA = {2, 0xFFFF, 0, 1};
  CModelData* data = Load(spec);
  CBoneArray bones(3);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  EXPECT_EQ(FindBoneMatrix(object, 0), &bones.Bones()[2]);
  EXPECT_EQ(FindBoneMatrix(object, 3), &bones.Bones()[1]);
  EXPECT_EQ(FindBoneMatrix(object, 1), &bones.Root()) << "an entry of -1";
  EXPECT_EQ(FindBoneMatrix(object, 4), &bones.Root()) << "beyond the map";
  EXPECT_EQ(FindBoneMatrix(object, 0x80000000u | 0), &bones.Root()) << "bit 31 without a parent";
  EXPECT_EQ(BoneMatrixAt(object, 0x80000001u), &bones.Root());
  EXPECT_EQ(BoneMatrixAt(object, 7), &bones.Root());

  // With a parent set, bit 31 selects it and the other bits are looked up there: id 3 goes through
  // the parent's map to bone 1, while index 2 is bone 2 directly.
  CBoneArray parentBones(3);
  S_MODEL_OBJECT parent = RigObject(data, &parentBones);
  object.parent = &parent;
  EXPECT_EQ(FindBoneMatrix(object, 0x80000000u | 3), &parentBones.Bones()[1]);
  EXPECT_EQ(BoneMatrixAt(object, 0x80000000u | 2), &parentBones.Bones()[2]);
  parent.boneMatrices = nullptr;  // a record may name parent data without matrices
  EXPECT_EQ(FindBoneMatrix(object, 0x80000000u | 3), &bones.Root());
  EXPECT_EQ(BoneMatrixAt(object, 0x80000000u | 2), &bones.Root());
}

TEST_F(ModelObjectTest, AttachedRootsFollowTheParentBone) {
  RigSpec parentSpec = RigChain(3);
  CModelData* parentData = Load(parentSpec);
  RigSpec childSpec = RigChain(2);
  childSpec.bones[0].parent = static_cast<i32>(0x80000000u | 2);  // bone id 2 of the parent
  CModelData* childData = Load(childSpec);

  CBoneArray parentBones(3), childBones(2);
  S_MODEL_OBJECT parent = RigObject(parentData, &parentBones);
  parentBones.Bones()[2] = RotationZ(0.5f, 4, 5, 6);
  S_MODEL_OBJECT child = RigObject(childData, &childBones);
  child.parent = &parent;
  childBones.Bones()[0] = Translation(1, 0, 0);
  childBones.Bones()[1] = Translation(0, 2, 0);
  ApplyPose(&child, nullptr);
  // ApplyPose works in place, turning local matrices into composed ones. Bone 1 builds on the
  // finished bone 0, so a parent has to be composed before its children.
  const S_FLOAT_MATRIX44 root = Multiply(Translation(1, 0, 0), parentBones.Bones()[2]);
  ExpectMatrixNear(childBones.Bones()[0], root);
  ExpectMatrixNear(childBones.Bones()[1], Multiply(Translation(0, 2, 0), root));

  // An attach bone places every root under that bone instead.
  child.attachBone = 1;
  // The first call replaced bone 0 with its composed matrix, so the local one is written again.
  // Both offsets lie on x, hence 1 + 7 = 8.
  childBones.Bones()[0] = Translation(1, 0, 0);
  parentBones.Bones()[1] = Translation(7, 0, 0);
  ApplyPose(&child, nullptr);
  ExpectMatrixNear(childBones.Bones()[0], Translation(8, 0, 0));
}

TEST_F(ModelObjectTest, RootsAndTheirRuns) {
  // Two roots: bones 0-1 and 2-4.
  RigSpec spec = RigChain(5);
  spec.skeletonWord = 1 << 1;
  spec.mapB = {1, 2};
  spec.bones[2].parent = -1;
  CModelData* data = Load(spec);
  CBoneArray bones(5);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  // Each bone adds (1, b, 0) to its parent. The second run starts afresh at bone 2, so its y
  // values are 2, 2 + 3 = 5 and 5 + 4 = 9. The world matrix adds z = 10 once per root; adding it
  // per bone would give bone 4 a z of 30.
  for (u32 b = 0; b < 5; ++b) bones.Bones()[b] = Translation(1, static_cast<f32>(b), 0);
  const S_FLOAT_MATRIX44 world = Translation(0, 0, 10);
  ApplyPose(&object, &world);
  const f32 expected[5][3] = {{1, 0, 10}, {2, 1, 10}, {1, 2, 10}, {2, 5, 10}, {3, 9, 10}};
  for (u32 b = 0; b < 5; ++b) ExpectMatrixNear(bones.Bones()[b], Translation(expected[b][0], expected[b][1], expected[b][2]));
}

TEST_F(ModelObjectTest, SeparateScaleKeepsChildrenUnsheared) {
  CModelData* data = Load(RigChain(2));
  CBoneArray bones(2);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  object.scaleMode = kScaleModeSeparate;
  const S_FLOAT_MATRIX44 parentRotation = RotationZ(0.3f, 1, 2, 3), childRotation = RotationZ(0.7f, 1, 1, 0);
  bones.Bones()[0] = Scaled(parentRotation, 2, 1, 1);
  bones.Bones()[1] = Scaled(childRotation, 1, 3, 1);
  ApplyPose(&object, nullptr);

  // From the parts: rotations multiplied, scales per axis, the child's
  // translation scaled by the parent's scale.
  S_FLOAT_MATRIX44 rotation = Multiply(RotationZ(0.7f), RotationZ(0.3f));
  // The scales combine per axis to (2 * 1, 1 * 3, 1 * 1) = (2, 3, 1) and are applied to the
  // product of the pure rotations.
  S_FLOAT_MATRIX44 reference = Scaled(rotation, 2, 3, 1);
  // The child's offset (1, 1, 0) is stretched to (2, 1, 0) by the parent's scale and then moved by
  // the parent's unscaled matrix, since the scale has already been used.
  const S_FLOAT_VECTOR4 t = {1 * 2.0f, 1, 0, 1};
  S_FLOAT_VECTOR4 moved;
  Vec4Transform(&moved, &parentRotation, &t);
  reference.m[3][0] = moved.x;
  reference.m[3][1] = moved.y;
  reference.m[3][2] = moved.z;
  ExpectMatrixNear(bones.Bones()[0], Scaled(parentRotation, 2, 1, 1));
  ExpectMatrixNear(bones.Bones()[1], reference);
  // Rows stay orthogonal: no shear.
  const f32* r = bones.Bones()[1].m[0];
  const f32* s = bones.Bones()[1].m[1];
  EXPECT_NEAR(r[0] * s[0] + r[1] * s[1] + r[2] * s[2], 0, 1e-5f);
}

// The child's offset (1, 1, 1) takes the parent's scale and becomes (2, 3, 4), but its axes take
// only its own 5. Multiplying scales down the chain would give axes of 10, 15 and 20 instead.
TEST_F(ModelObjectTest, BlendedScalesMoveChildrenByTheParentScaleOnly) {
  CModelData* data = Load(RigChain(2));
  CBoneArray bones(2);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  bones.Bones()[0] = CBoneArray::Identity();
  bones.Bones()[1] = Translation(1, 1, 1);
  const S_FLOAT_VECTOR4 scales[2] = {{2, 3, 4, 0}, {5, 5, 5, 0}};
  ApplyPoseBlended(&object, nullptr, scales);
  ExpectMatrixNear(bones.Bones()[0], Scaled(CBoneArray::Identity(), 2, 3, 4));
  S_FLOAT_MATRIX44 child = Scaled(Translation(2, 3, 4), 5, 5, 5);
  ExpectMatrixNear(bones.Bones()[1], child);
}

// Palettes: two meshes; mesh 0 has two submeshes sharing palette 0, mesh 1
// uses palette 1; a kind-3 mesh between them is left out.
RigSpec PaletteRig() {
  RigSpec spec = RigChain(3);
  // The palette test expects palette 0 to give bone 0 and inverse bind 0 × bone 1, and palette 1
  // to give bone 2 alone and inverse bind 1 × bone 2.
  spec.inverseBinds = {Flat(Translation(-1, 0, 0)), Flat(RotationZ(0.25f, 0, -2, 0))};
  spec.palettes = {{{0, 0, 0}, {0, 0, 1}}, {{1, 2, 2}, {1, 0x80000000u, 2}}};
  spec.meshes = {RigMesh{0, {0, 0}}, RigMesh{3, {1}}, RigMesh{0, {1}}};
  return spec;
}

TEST_F(ModelObjectTest, MatrixPaletteWritesEachPaletteOnce) {
  CModelData* data = Load(PaletteRig());
  CBoneArray bones(3);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  for (u32 b = 0; b < 3; ++b) bones.Bones()[b] = RotationZ(0.1f * static_cast<f32>(b + 1), 1, 2, static_cast<f32>(b));
  // The root gets a translation that no bone has, so an entry that fell back to it would not
  // match.
  bones.Root() = Translation(9, 9, 9);
  for (u8 kind : {0, 2}) {
    object.paletteKind = kind;
    // Kind 2 doubles the size: 4 * 48 * 2 = 384 bytes against 192. Two unused entries follow each
    // palette's two, so entries 2 and 3 are read at positions 4 and 5, and float 24 is the first
    // of the gap.
    const u32 gap = kind == 2 ? 2 : 1;
    EXPECT_EQ(MeasurePalette(object, 0), 4u * 48 * gap);
    std::vector<f32> out(4 * 12 * gap, -7.0f);
    object.paletteOutput = out.data();
    UpdateBoneMatricesMode0(object);
    const S_FLOAT_MATRIX44 expected[4] = {bones.Bones()[0], Multiply(Translation(-1, 0, 0), bones.Bones()[1]),
                                         bones.Bones()[2], Multiply(RotationZ(0.25f, 0, -2, 0), bones.Bones()[2])};
    for (u32 e = 0; e < 4; ++e) {
      const f32* entry = out.data() + 12 * (e < 2 ? e : e + 2 * (gap - 1));
      // An entry holds three matrix columns of four floats each, so it is read with rows and
      // columns swapped. The fourth column is not stored.
      for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(entry[4 * c + r], expected[e].m[r][c], 1e-5f) << kind << " " << e;
    }
    if (kind == 2) {
      EXPECT_EQ(out[24], -7.0f) << "the gap stays untouched";
    }
  }
}

TEST_F(ModelObjectTest, DualQuaternionPalettes) {
  RigSpec spec = PaletteRig();
  CModelData* data = Load(spec);
  CBoneArray bones(3);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  for (u32 b = 0; b < 3; ++b) bones.Bones()[b] = RotationZ(0.2f * static_cast<f32>(b + 1), 1, 2, 3);
  bones.Bones()[2] = Scaled(bones.Bones()[2], 2, 3, 0.5f);

  // An entry here is 12 floats: rotation, dual part and translation row. Entry 1 is the one
  // compared because bone 1 carries no scale.
  std::vector<f32> out(4 * 12);
  object.paletteOutput = out.data();
  UpdateBoneMatricesMode1(object);
  const S_FLOAT_MATRIX44 second = Multiply(Translation(-1, 0, 0), bones.Bones()[1]);
  S_FLOAT_QUATERNION q, dual;
  MatrixToQuaternion(&q, &second);
  // The dual part is the quaternion (t / 2, 0) multiplied by the rotation, in that order.
  const S_FLOAT_QUATERNION half = {second.m[3][0] / 2, second.m[3][1] / 2, second.m[3][2] / 2, 0};
  QuatMultiply(&dual, &half, &q);
  const f32 expected[12] = {q.x, q.y, q.z, q.w, dual.x, dual.y, dual.z, dual.w,
                            second.m[3][0], second.m[3][1], second.m[3][2], second.m[3][3]};
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(out[12 + k], expected[k], 1e-5f) << k;

  // With scale: scale part × rigid part = inverse bind × bone.
  std::vector<f32> scaled(4 * 24);
  object.paletteOutput = scaled.data();
  UpdateBoneMatricesMode1Ex(object);
  // Both entries use bone 2, the one scaled by (2, 3, 0.5). An entry is now 24 floats, with the
  // rotation at 0, three columns of the scale part at 8 and the translation at 20. The test
  // multiplies the parts back together, so it checks the skinning result and not one particular
  // split.
  for (u32 e : {2u, 3u}) {
    const f32* entry = scaled.data() + 24 * e;
    S_FLOAT_QUATERNION rq;
    std::memcpy(&rq, entry, 16);
    S_FLOAT_VECTOR4 t;
    std::memcpy(&t, entry + 20, 16);
    S_FLOAT_MATRIX44 rigid;
    QuaternionTranslationToMatrix(&rigid, &rq, &t);
    S_FLOAT_MATRIX44 scale = CBoneArray::Identity();
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 4; ++r) scale.m[r][c] = entry[8 + 4 * c + r];
    const S_FLOAT_MATRIX44 target =
        e == 2 ? bones.Bones()[2] : Multiply(RotationZ(0.25f, 0, -2, 0), bones.Bones()[2]);
    ExpectMatrixNear(Multiply(scale, rigid), target, 2e-4f);
  }
}

TEST_F(ModelObjectTest, DistanceFactors) {
  RigSpec spec = RigChain(2);
  // Fixture records are made of integer words, so a float goes in as its bit pattern.
  auto word = [](f32 v) {
    u32 w;
    std::memcpy(&w, &v, 4);
    return w;
  };
  // Points at the bones' origins; far 3, near 1; then a record with far = near
  // and one naming a bone outside the skeleton.
  spec.extra = {{0, 1, 0, 0, 0, 0, 0, 0, word(3), word(1), 0, 0},
                {0, 1, 0, 0, 0, 0, 0, 0, word(2), word(2), 0, 0},
                {0, 9, 0, 0, 0, 0, 0, 0, word(3), word(1), 0, 0}};
  CModelData* data = Load(spec);
  CBoneArray bones(2);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  S_FLOAT_VECTOR4 out[3];
  object.distanceOutput = out;
  // The factor is (far - distance) / (far - near), held between 0 and 1: at 2.5 it is (3 - 2.5) /
  // 2 = 0.25. With far equal to near it turns into a step, still 1 at distance 2 and 0 at 2.5.
  const struct {
    f32 distance, factor, stepFactor;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 0.5f, 1}, {2.5f, 0.25f, 0}, {3, 0, 0}, {5, 0, 0}};
  for (const auto& c : cases) {
    bones.Bones()[1] = Translation(c.distance, 0, 0);
    // Refilled for each distance, so a skipped record shows as an untouched -1 in its own slot.
    out[2] = {-1, -1, -1, -1};
    ComputeDistanceFactors(object);
    EXPECT_NEAR(out[0].x, c.factor, 1e-6f) << c.distance;
    EXPECT_EQ(out[1].x, c.stepFactor) << c.distance;
    EXPECT_EQ(out[2].x, -1) << "a bone outside the skeleton skips the record";
  }
}

TEST_F(ModelObjectTest, RestPoseMatrixWalksTheParents) {
  CModelData* data = Load(RigChain(3, 0.5f));
  CBoneArray bones(3);
  S_MODEL_OBJECT object = RigObject(data, &bones);
  S_FLOAT_MATRIX44 rest;
  GetRestPoseMatrix(object, 2, &rest);
  // Local matrices are multiplied from bone 2 up to bone 0, whose rest pose has no offset. An
  // index outside the skeleton gives the identity, checked below with 9.
  const S_FLOAT_MATRIX44 expected = Multiply(Multiply(RotationZ(0.5f, 1, 0, 0), RotationZ(0.5f, 1, 0, 0)), RotationZ(0.5f));
  ExpectMatrixNear(rest, expected);
  GetRestPoseMatrix(object, 9, &rest);
  ExpectMatrixNear(rest, CBoneArray::Identity());
}

const S_ALLOCATION_INFO kInfo = {7, 0};

// The instances live on the stack, so Destroy counts the call and frees nothing.
struct CountedResource final : CResource {
  void Destroy() override { ++destroyed; }
  int destroyed = 0;
};

TEST_F(ModelObjectTest, ReleaseModelDataReleasesEverythingOnce) {
  CountedResource context, aux, streams, attached, entry;
  CModelData* data = Load(RigChain(1));
  context.m_refCount = aux.m_refCount = streams.m_refCount = attached.m_refCount = entry.m_refCount = 1;
  {
    CModelObject object;
    object.SetModelData(data, &context, &aux, &streams);
    EXPECT_EQ(data->GetRefCount(), 2u);
    // The 16 extra bytes hold the table's single entry. The table comes from the rig's heap, so
    // TearDown's check for zero use also covers its release.
    auto* table = static_cast<S_MODEL_REFERENCE_TABLE*>(rig.Heap()->Alloc(sizeof(S_MODEL_REFERENCE_TABLE) + 16, &kInfo));
    table->count = 1;
    table->Entries()[0] = {&entry, 0};
    // No reference is added for the attached resource or the table's entry: both start at one and
    // reach zero on release, unlike the three resources passed to SetModelData.
    object.SetAttachedResource(&attached, rig.Heap(), table);
    object.ReleaseModelData();
    // The second call must find nothing left to release; dropping a count twice would destroy
    // resources the test still holds.
    object.ReleaseModelData();
    EXPECT_EQ(object.modelData, nullptr);
    EXPECT_EQ(object.referenceTable, nullptr);
  }
  EXPECT_EQ(data->GetRefCount(), 1u);
  for (CountedResource* r : {&context, &aux, &streams}) {
    EXPECT_EQ(r->m_refCount, 1u) << "the object's reference is dropped once";
    EXPECT_EQ(r->destroyed, 0);
  }
  // The attached resource and the table's objects were handed over.
  for (CountedResource* r : {&attached, &entry}) EXPECT_EQ(r->destroyed, 1);
}

TEST(InstanceSlotListTest, InsertFindRemoveAndStarts) {
  InstanceSlotList list;
  S_INSTANCE_SLOT a, b;
  int keyA = 0, keyB = 0;
  InstanceSlotList::Insert(&list, &keyA, &a);
  InstanceSlotList::Insert(&list, &keyB, &b);
  EXPECT_EQ(InstanceSlotList::Find(&list, &keyA), &a);
  // Insert puts a new slot at the head, so b now comes before a.
  EXPECT_EQ(list.head, &b);
  list.counter = 10;
  for (u32 k = 0; k < kInstanceSlotCounts; ++k) a.counts[k] = static_cast<u16>(k);
  // Starts are running sums from the list's counter: counts 0, 1, 2 and so on give 10, 10, 11, 13.
  // The counter then moves past the whole block, by 0 + 1 + ... + 15 = 120.
  InstanceSlotList::AssignStarts(&a);
  EXPECT_EQ(a.starts[0], 10u);
  EXPECT_EQ(a.starts[3], 10u + 0 + 1 + 2);
  EXPECT_EQ(list.counter, 10u + 120);
  // Removal unlinks the slot and clears its owner, so the key can no longer be found and a second
  // Remove returns false.
  EXPECT_TRUE(InstanceSlotList::Remove(&list, &keyA));
  EXPECT_EQ(a.owner, nullptr);
  EXPECT_EQ(InstanceSlotList::Find(&list, &keyA), nullptr);
  EXPECT_FALSE(InstanceSlotList::Remove(&list, &keyA));
  EXPECT_EQ(list.head, &b);
}

}  // namespace
