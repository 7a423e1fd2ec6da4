#pragma once
// What the model fuzz targets share: the model-loading callback (streams of
// at most 1 MiB, so a file claiming gigabytes costs nothing) and the seed
// mesh every one starts from.
#include "engine/scene/model_data.h"
#include "tools/fixtures/model_file.h"

namespace talv::testing {

class CCappedModelCallback final : public orgl::ICreateModelDataCallBack {
 public:
  bool CreateVertexStream(orgl::S_MODEL_VERTEX_BUFFER* entry, u64* bytes, const u32 header[4],
                          orgl::IInputStream* stream, orgl::CDX11GraphicsDevice* device) override {
    *bytes = 0;
    if (u64{header[1]} * header[2] > kCap) return false;
    return ICreateModelDataCallBack::CreateVertexStream(entry, bytes, header, stream, device);
  }
  bool CreateIndexStream(orgl::S_MODEL_INDEX_BUFFER* entry, u64* bytes, const u32 header[3],
                         orgl::IInputStream* stream, orgl::CDX11GraphicsDevice* device) override {
    *bytes = 0;
    if (u64{header[0]} * header[1] / 8 > kCap) return false;
    return ICreateModelDataCallBack::CreateIndexStream(entry, bytes, header, stream, device);
  }

 private:
  static constexpr u64 kCap = 1u << 20;
};

// Three skinned submeshes with an alternate name and records.
inline talv::fixtures::McFile FuzzSeedMesh() {
  talv::fixtures::McMeshSpec spec;
  spec.submeshes = 3;
  spec.skinned = true;
  spec.alternateName = "alt";
  spec.records = true;
  return talv::fixtures::McMeshModel(spec);
}

}  // namespace talv::testing
