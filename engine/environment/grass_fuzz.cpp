// Grass descriptions, palettes and maps come from stage data: any values
// must give a scene or a refusal, and building and culling it must stay in
// bounds and in time (instance memory is bounded by the budget).
#include <vector>

#include "engine/environment/grass_instancing.h"
#include "engine/gfx/tex_context.h"
#include "tools/fixtures/bytes.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_reader.h"

// Input: u8 columns and rows (each kept to 0-32), sizes x and z, origin x
// and z, far distance, mirror probability, thinning factor and threshold,
// lowest and highest height, edge fade width (f32 each); u8 keep-nearest,
// u16 budget, u32 seed; u8 palette-entry count (1-8) and per entry u8 model
// id, density, width and height variation (f32), u8 atlas row and column;
// then the palette map (one byte per cell) and density scales (f32 per
// cell). Missing bytes read as 0.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  talv::FuzzReader in(data, size);
  namespace grass = orgl::grass;
  const u32 columns = in.Byte() % 33, rows = in.Byte() % 33;
  const f32 sizeX = in.Value<f32>(), sizeZ = in.Value<f32>(), originX = in.Value<f32>(), originZ = in.Value<f32>();
  grass::S_INST_SCENE_DESC d =
      grass::StageGrassDescription(sizeX, sizeZ, originX, originZ, rows, columns, in.Value<f32>(), 0);
  d.mirrorProbability = in.Value<f32>();
  d.nearThinFactor = in.Value<f32>();
  d.nearThinThreshold = in.Value<f32>();
  d.lowestHeight = in.Value<f32>();
  d.highestHeight = in.Value<f32>();
  d.edgeFadeWidth = in.Value<f32>();
  d.keepNearest = in.Byte() & 1;
  d.budget = in.Value<u16>();
  d.seed = in.Value<u32>();

  grass::CInstScene* scene = grass::CInstScene::Create(nullptr, device, d, grass::kStageIndexCountHint, 64);
  if (!scene) return 0;
  static orgl::CDX11TexContext* const texture = device->CreateTexContext(1);
  orgl::S_TEXTURE_STAGE_LIST list{};
  list.spMap = -1;
  (void)scene->AddCardModel(device, 2, 2, 0, list, 0, nullptr, texture);
  (void)scene->AddCardModel(device, 4, 1, 1, list, 0, nullptr, texture);
  const u32 entries = 1 + in.Byte() % 8;
  std::vector<grass::S_INST_PALETTE_ENTRY> palette(entries);
  for (grass::S_INST_PALETTE_ENTRY& e : palette) {
    const u8 model = in.Byte();
    const f32 density = in.Value<f32>(), wv = in.Value<f32>(), hv = in.Value<f32>();
    const u8 row = in.Byte(), column = in.Byte();
    e = grass::S_INST_PALETTE_ENTRY::Card(model, density, row, column, 10.0f, 20.0f, wv, hv);
  }
  (void)scene->AddPalette(palette.data(), entries);
  (void)scene->AddPalette(palette.data(), 1);
  std::vector<u8> map(rows * columns);
  for (u8& id : map) id = in.Byte();
  std::vector<f32> scales(rows * columns);
  for (f32& s : scales) s = in.Value<f32>();
  (void)scene->SetPaletteMap(map.data(), u32(map.size()));
  (void)scene->SetDensityMap(scales.data(), u32(scales.size()));
  (void)scene->SetSizeMap(scales.data(), u32(scales.size()));
  if (scene->Build(device)) {
    orgl::CCamera camera;
    camera.SetupAndUpdate({originX + 500.0f, 3000.0f, originZ + 500.0f, 1}, {originX + 500.0f, 0, originZ + 600.0f, 1},
                          {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 20000.0f, 1.5f, 0.0f);
    for (u32 frame = 0; frame < 3; ++frame) {
      scene->SetCamera(camera);
      scene->Update(device);
    }
  }
  orgl::ReleaseResourceRef(scene);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // A small field: header, one or two entries, then map and scales.
  auto seed = [](u8 columns, u8 rows, f32 size, f32 fade, u16 budget, std::vector<u8> entryModels,
                 std::vector<u8> map) {
    std::vector<u8> out;
    talv::fixtures::PutAt<u8>(&out, 0, columns);
    talv::fixtures::PutAt<u8>(&out, 1, rows);
    for (f32 v : {size, size, -500.0f, 250.0f, 15000.0f, 0.25f, 0.5f, 0.5f, -100.0f, 100.0f, fade})
      talv::fixtures::PutAt(&out, out.size(), v);
    talv::fixtures::PutAt<u8>(&out, out.size(), 1);
    talv::fixtures::PutAt<u16>(&out, out.size(), budget);
    talv::fixtures::PutAt<u32>(&out, out.size(), 99);
    talv::fixtures::PutAt<u8>(&out, out.size(), u8(entryModels.size() - 1));
    for (u8 model : entryModels) {
      talv::fixtures::PutAt<u8>(&out, out.size(), model);
      for (f32 v : {2.0f, 0.5f, 0.25f}) talv::fixtures::PutAt(&out, out.size(), v);
      talv::fixtures::PutAt<u8>(&out, out.size(), 1);
      talv::fixtures::PutAt<u8>(&out, out.size(), 0);
    }
    for (u8 id : map) talv::fixtures::PutAt<u8>(&out, out.size(), id);
    for (size_t i = 0; i < map.size(); ++i) talv::fixtures::PutAt(&out, out.size(), 1.0f);
    return out;
  };
  std::vector<u8> checker(16);
  for (u32 i = 0; i < 16; ++i) checker[i] = (i + i / 4) % 2 ? 31 : 30;
  return {seed(4, 4, 2000.0f, 0.5f, 60000, {31, 30}, checker),
          seed(4, 4, 2000.0f, 0.0f, 60000, {31}, std::vector<u8>(16, 31)),
          seed(2, 2, 1000.0f, 1.0f, 2000, {30}, {31, 0, 0, 31})};
}
