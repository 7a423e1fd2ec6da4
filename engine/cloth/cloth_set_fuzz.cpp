// Cloth records come from model files: any bytes that load must give sets
// whose objects either refuse their record or step without a fault, and
// destroying them must return every byte to the heap.
#include <vector>

#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/verlet_cloth_object.h"
#include "engine/gfx/device.h"
#include "engine/scene/model_data.h"
#include "tools/fixtures/cloth_records.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Every joint reads one matrix that turns a little each call.
class CFuzzPose final : public orgl::IModelAttachment {
 public:
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const override {
    *out = m_matrix;
    return out;
  }
  orgl::S_FLOAT_MATRIX44* GetAttachMatrix2(u32, orgl::S_FLOAT_MATRIX44* out) const override {
    // The inverse of the same matrix the other getters return, so the two agree within a step.
    InverseAffineMatrix(out, &m_matrix);
    return out;
  }
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44* in) const override {
    // The copy lets a caller pass the same matrix as input and output.
    const orgl::S_FLOAT_MATRIX44 copy = *in;
    Mat44Multiply(out, &copy, &m_matrix);
    return out;
  }
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const override {
    *out = m_matrix;
    return out;
  }
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return &m_matrix; }
  // Sets the pose from t alone and does not add to the last one: 0.1 gives an x offset of 3 and
  // 0.2 gives 6, with the turn about y growing alike.
  void Move(f32 t) {
    const orgl::S_FLOAT_VECTOR4 y{0, 1, 0, 0};
    Mat44FromAxisAngle(&m_matrix, &y, t);
    m_matrix.m[3][0] = 30 * t;
  }

 private:
  orgl::S_FLOAT_MATRIX44 m_matrix = orgl::kIdentityMatrix;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  orgl::IMemoryAllocator* heap = device->GetAllocator();
  // Taken before the model loads, so the check at the end covers the model data as well as the
  // sets.
  const u64 used = heap->GetUsedSize();
  orgl::CByteArrayInputStream stream;
  // An empty input may arrive as a null pointer; the stream is then opened on a valid address with
  // size 0.
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  // Input that does not load skips straight to the heap check, so a failed load must not leave
  // memory behind either.
  if (orgl::CModelData* model = orgl::CModelData::Load(&stream, device, nullptr, nullptr)) {
    orgl::S_MODEL_OBJECT binding;
    binding.modelData = model;
    // Joint matrices for the ponytail and skinned writes ([-1] the root).
    std::vector<orgl::S_FLOAT_MATRIX44> joints(orgl::GetLocalBoneCount(binding) + 1, orgl::kIdentityMatrix);
    // Pointing one past the start makes index -1 the root's matrix, and the extra element keeps
    // the last joint in range.
    binding.boneMatrices = joints.data() + 1;
    CFuzzPose pose;
    // The second pass creates the set double buffered.
    for (u8 doubled : {0, 1}) {
      // Mesh-named variant masks only on one pass: they can mask every object.
      orgl::CClothObjectSet* set = orgl::CClothObjectSet::Create(&binding, &pose, heap, 1, doubled, doubled);
      // A model without cloth records gives no set, which is a normal outcome here.
      if (!set) continue;
      for (int i = 0; i < 3; ++i) {
        // The first call leaves the pose unturned; the next two move it, so the objects see a
        // changing skeleton.
        pose.Move(0.1f * static_cast<f32>(i));
        set->Update(1.0f / 60);
      }
      set->Update(0.75f);  // more sub-steps than a frame may run
      // Runs on both passes, so a set made without double buffering goes through the buffered
      // calls too.
      set->CaptureSnapshots(0);
      set->UpdateBuffered(0, 1.0f / 60);
      orgl::CClothObjectSet::Destroy(set);
    }
    // The sets were built on this model's data, so it is released only after both have been
    // destroyed.
    orgl::ReleaseResourceRef(model);
  }
  // Traps on a mismatch, so that the fuzzer reports a leak as a crash of this input.
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

// Well-formed model files that give the fuzzer starting points beyond the loader's first checks.
std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<std::vector<u8>> seeds;
  fx::McVerletGrid grid;
  grid.groups = {0, 1};
  grid.iterations = 2;
  std::vector<fx::McCollider> colliders;
  // One collider of each kind from 0 to 4, all with the same size and place.
  for (u32 kind = 0; kind <= 4; ++kind) {
    fx::McCollider c;
    c.kind = kind;
    c.radius[0] = 3;
    c.position[0] = 5;
    c.position[1] = -5;
    colliders.push_back(c);
  }
  fx::McVerletGrid small;
  small.width = 2;
  small.height = 2;
  small.settleTime = 0.1f;
  // Two grids of different size, with one group holding all five colliders and another holding a
  // single one.
  seeds.push_back(fx::WriteModelFile(fx::McClothModel(
      {fx::McVerletRecord(grid), fx::McVerletRecord(small)},
      {fx::McColliderGroup(1, colliders), fx::McColliderGroup(2, {colliders[0]})})));
  // The same small grid with no collider groups at all.
  seeds.push_back(fx::WriteModelFile(fx::McClothModel({fx::McVerletRecord(small)}, {})));

  // Sheets, ponytails and skinned cloths over a skeleton with rest shapes.
  fx::McClothRecords kinds;
  kinds.bones.assign(12, fx::McBone{});
  kinds.bones[1].angleZ = -1.2f;
  // Offsets bones 2 to 11 so that the chains have length; bones 0 and 1 keep their default
  // position.
  for (u32 b = 2; b < 12; ++b) kinds.bones[b].position[0] = 4;
  fx::McSheetGrid sheet;
  sheet.groups = {0};
  sheet.turbulence = 0.5f;
  fx::McSheetGrid ring;
  ring.width = 3;
  ring.height = 2;
  ring.ringRows = true;
  ring.settleTime = 0.05f;
  kinds.sheets = {fx::McSheetRecord(sheet), fx::McSheetRecord(ring)};
  fx::McPonytail tail;
  tail.groups = {0};
  tail.sphereScale = 1;
  tail.sphereBits = 0xF;
  tail.keepRestShape = 1;
  tail.r1 = {0.2f, 2};
  // Copied after the tail is filled in, so this record differs from it only in its end joint and
  // node count.
  fx::McPonytail held = tail;
  held.endJoint = 5;
  held.nodes = 2;
  kinds.ponytails = {fx::McPonytailRecord(tail), fx::McPonytailRecord(held)};
  fx::McSkinnedGrid skinned;
  skinned.groups = {1};
  skinned.driverJoint = 1;
  skinned.firstJoint = 3;
  skinned.motionWeights = {0.5f};
  skinned.angleLimits[2] = skinned.angleLimits[5] = 0.5f;
  skinned.restPull = 1;
  // Repeats the skinned record with a driver list, one entry having a negative weight.
  fx::McSkinnedGrid blended = skinned;
  blended.drivers = {{0, {1}, {1}}, {1, {0}, {-1}}};
  kinds.skinned = {fx::McSkinnedRecord(skinned), fx::McSkinnedRecord(blended)};
  kinds.groups = {fx::McColliderGroup(1, colliders), fx::McColliderGroup(1, {colliders[1]})};
  seeds.push_back(fx::WriteModelFile(fx::McClothModel(kinds)));
  return seeds;
}
