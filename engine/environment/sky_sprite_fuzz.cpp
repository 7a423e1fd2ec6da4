// Sky sprite layers come from stage archives, cloud descriptions from stage
// environment data: any bytes must give a layer, a plane, a circle or a
// refusal, and what was made must update and release cleanly.
#include <cstring>
#include <vector>

#include "engine/core/stream.h"
#include "engine/environment/cloud_layers.h"
#include "engine/environment/sky_sprite_layer.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/sky_sprite_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Word i of the input (0 past its end).
u32 SkyFuzzWord(const std::uint8_t* data, std::size_t size, std::size_t i) {
  u32 v = 0;
  if (4 * i + 4 <= size) std::memcpy(&v, data + 4 * i, 4);
  return v;
}
f32 SkyFuzzFloat(const std::uint8_t* data, std::size_t size, std::size_t i) {
  const u32 w = SkyFuzzWord(data, size, i);
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}

}  // namespace

// Input: byte 0 chooses: 0 a "_DVS" layer from the rest; 1 a cloud plane
// from words 1-8 (columns and rows below 512) and a time step in word 9;
// 2 a circle from words 1-4 (segments below 2,048, rings below 64) and a
// time step in word 5.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  if (size == 0) return 0;
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetAllocator();
  switch (data[0] % 3) {
    case 0: {
      orgl::CByteArrayInputStream stream;
      stream.Open(data, 1, size - 1);
      orgl::S_SKY_SPRITE_LAYER* layer = orgl::CreateSkySpriteLayer(&stream, nullptr, device, heap);
      if (!layer) return 0;
      orgl::AdvanceSkySpriteLayer(layer, 0.7f);
      orgl::ReleaseSkySpriteLayer(layer);
      return 0;
    }
    case 1: {
      const orgl::S_CLOUD_PLANE_DESC desc = {
          SkyFuzzWord(data, size, 1) % 512,   SkyFuzzWord(data, size, 2) % 512,   SkyFuzzWord(data, size, 3),
          SkyFuzzFloat(data, size, 4),        SkyFuzzFloat(data, size, 5),        SkyFuzzFloat(data, size, 6),
          SkyFuzzFloat(data, size, 7),        SkyFuzzFloat(data, size, 8)};
      orgl::CCloudPlane* plane = orgl::CCloudPlane::Create(desc, nullptr, device, heap);
      if (!plane) return 0;
      orgl::CCloudPlane* copy = plane->Clone();
      plane->m_layers[0].speedU = SkyFuzzFloat(data, size, 9);
      plane->Update(SkyFuzzFloat(data, size, 9));
      plane->SetHeight(SkyFuzzFloat(data, size, 5));
      f32 box[8];
      plane->GetBoundsAt(SkyFuzzFloat(data, size, 6), 0.0f, SkyFuzzFloat(data, size, 7), box);
      orgl::ReleaseResourceRef(plane);
      if (copy) orgl::ReleaseResourceRef(copy);
      return 0;
    }
    default: {
      const orgl::S_CLOUD_CIRCLE_DESC desc = {SkyFuzzWord(data, size, 1) % 2048, SkyFuzzWord(data, size, 2) % 64,
                                              SkyFuzzFloat(data, size, 3), SkyFuzzFloat(data, size, 4)};
      orgl::CCloudCircle* circle = orgl::CCloudCircle::Create(desc, static_cast<orgl::CDX11Texture*>(nullptr), device, heap);
      if (!circle) return 0;
      circle->m_speedU = SkyFuzzFloat(data, size, 5);
      circle->Update(SkyFuzzFloat(data, size, 5));
      orgl::ReleaseResourceRef(circle);
      return 0;
    }
  }
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto layer = [](const talv::fixtures::SkySpriteFileSpec& spec) {
    std::vector<u8> out = {0};
    const std::vector<u8> file = talv::fixtures::WriteSkySpriteFile(spec);
    out.insert(out.end(), file.begin(), file.end());
    return out;
  };
  auto words = [](u8 kind, const std::vector<u32>& w) {
    std::vector<u8> out(4, 0);
    out[0] = kind;
    for (const u32 v : w) talv::fixtures::PutAt(&out, out.size(), v);
    return out;
  };
  auto bits = [](f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
  };
  talv::fixtures::SkySpriteFileSpec stars;
  stars.sprites = {{1, 2, 3, 4, 0xFF00FF00}, {-5, 6, -7, 8, 0x80FFFFFF}, {0, 1, 0, 0.5f, 0}};
  talv::fixtures::SkySpriteFileSpec lying = stars;
  lying.overrideCount = true;
  lying.count = 0x7FFFFFFF;
  return {layer(stars), layer(lying), layer({}),
          words(1, {16, 16, 2, bits(80000), bits(-32000), bits(-32000), bits(4000), bits(4000), bits(0.25f)}),
          words(2, {360, 1, bits(64000), bits(15000), bits(0.5f)}),
          words(2, {2047, 17, bits(100), bits(10), bits(1)})};
}
