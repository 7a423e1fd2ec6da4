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
    InverseAffineMatrix(out, &m_matrix);
    return out;
  }
  orgl::S_FLOAT_MATRIX44* MultiplyByAttachMatrix(u32, orgl::S_FLOAT_MATRIX44* out,
                                                 const orgl::S_FLOAT_MATRIX44* in) const override {
    const orgl::S_FLOAT_MATRIX44 copy = *in;
    Mat44Multiply(out, &copy, &m_matrix);
    return out;
  }
  orgl::S_FLOAT_MATRIX44* GetBoneWorldMatrix(u32, orgl::S_FLOAT_MATRIX44* out) const override {
    *out = m_matrix;
    return out;
  }
  const orgl::S_FLOAT_MATRIX44* GetMatrixPointer(u32) const override { return &m_matrix; }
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
  const u64 used = heap->GetUsedSize();
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CModelData* model = orgl::CModelData::Load(&stream, device, nullptr, nullptr)) {
    orgl::S_MODEL_OBJECT binding;
    binding.modelData = model;
    CFuzzPose pose;
    for (u8 doubled : {0, 1}) {
      orgl::CClothObjectSet* set = orgl::CClothObjectSet::Create(&binding, &pose, heap, 1, doubled, 1);
      if (!set) continue;
      for (int i = 0; i < 3; ++i) {
        pose.Move(0.1f * static_cast<f32>(i));
        set->Update(1.0f / 60);
      }
      set->CaptureSnapshots(0);
      set->UpdateBuffered(0, 1.0f / 60);
      orgl::CClothObjectSet::Destroy(set);
    }
    orgl::ReleaseResourceRef(model);
  }
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  std::vector<std::vector<u8>> seeds;
  fx::McVerletGrid grid;
  grid.groups = {0, 1};
  grid.iterations = 2;
  std::vector<fx::McCollider> colliders;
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
  seeds.push_back(fx::WriteModelFile(fx::McClothModel(
      {fx::McVerletRecord(grid), fx::McVerletRecord(small)},
      {fx::McColliderGroup(1, colliders), fx::McColliderGroup(2, {colliders[0]})})));
  seeds.push_back(fx::WriteModelFile(fx::McClothModel({fx::McVerletRecord(small)}, {})));
  return seeds;
}
