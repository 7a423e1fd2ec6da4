// Control points and wave parameters reach the river from stage data: any
// floats (NaN, infinities, coincident points) must give a river or a
// refusal, and its updates and height queries must stay in bounds.
#include <vector>

#include "engine/environment/river.h"
#include "tools/fixtures/bytes.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_reader.h"

// Input: u8 point count (1-6), then per point x, y, z, width; then wind x,
// z, wave height, choppy factor, small-wave length, gravity, a time step,
// and query points (x, y, z) to the end. Missing floats read as 0.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  talv::FuzzReader in(data, size);
  const u32 count = 1 + in.Byte() % 6;
  std::vector<orgl::S_FLOAT_VECTOR4> points(count);
  for (orgl::S_FLOAT_VECTOR4& p : points) p = {in.Float(), in.Float(), in.Float(), in.Float()};
  // What the stage data gives is the points and the waves; the wave tile
  // under them is the smallest the river takes, with one worker that every
  // input's river borrows, so that an input costs its own work rather than
  // a thread's start and a large grid.
  static orgl::CWaterTileWorkerTeam* const team = orgl::CWaterTileWorkerTeam::Create(nullptr, 1, 3);
  if (!team) __builtin_trap();
  const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, 1, 0, team};
  orgl::CRiver* river = orgl::CRiver::CreateRiver(device, nullptr, 8, 8, 1000.0f, 1000.0f, 100.0f, 3, 5000.0f, 2,
                                                  params, points.data(), count, nullptr, nullptr);
  if (!river) return 0;
  const f32 windX = in.Float(), windZ = in.Float();
  const orgl::S_FLOAT_VECTOR4 wind = {windX, 0.0f, windZ, 0.0f};
  const f32 height = in.Float(), choppy = in.Float(), small = in.Float(), gravity = in.Float(), dt = in.Float();
  river->SetWaveParameters(&wind, height, choppy, small, gravity, (count & 1) != 0);
  river->Update(dt);
  river->SetTransitionTime(0.5f);
  river->SetWaveParameters(&wind, height * 0.5f, choppy, small, gravity, false);
  river->Update(dt);
  while (in.Has(12)) {
    orgl::S_FLOAT_VECTOR4 p = {in.Float(), in.Float(), in.Float(), 1.0f}, n;
    orgl::S_FLOAT_VECTOR4 q = p;
    river->GetHeight(&q);
    q = p;
    river->GetHeightAndNormal(&q, &n);
    q = p;
    (void)river->GetSurfaceHeight(&q);
    q = p;
    (void)river->GetSurfaceHeightAndNormal(&q, &n);
  }
  river->GetMaxWaveAmplitude();
  orgl::ReleaseResourceRef(river);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  auto seed = [](std::vector<orgl::S_FLOAT_VECTOR4> points, std::vector<f32> tail) {
    std::vector<u8> out;
    talv::fixtures::PutAt<u8>(&out, 0, static_cast<u8>(points.size() - 1));
    for (const orgl::S_FLOAT_VECTOR4& p : points) {
      for (const f32 v : {p.x, p.y, p.z, p.w}) talv::fixtures::PutAt(&out, out.size(), v);
    }
    for (const f32 v : tail) talv::fixtures::PutAt(&out, out.size(), v);
    return out;
  };
  const std::vector<f32> waves = {600, 300, 40, 1, 1, 980, 0.016f, 500, 0, 100, 1500, 0, -200, 3100, 0, 0};
  return {seed({{0, 0, 0, 800}, {1000, 20, 0, 800}, {2000, 0, 500, 600}}, waves),
          seed({{0, 0, 0, 800}, {0, 0, 0, 800}, {1000, 0, 0, 800}}, waves),
          seed({{0, 0, 0, 800}, {1000, 0, 0, 800}}, {0, 0, 0, 0, 0, 980, 1, 500, 0, 0})};
}

// Every input computes a river's first wave grids.
int TalvFuzzRegressCost() { return 8; }
