#pragma once
// The model-loading callback of the model fuzz targets: streams of at most
// 1 MiB, so a file claiming gigabytes costs nothing.
#include "engine/scene/model_data.h"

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

}  // namespace talv::testing
