// Occluder files come from stage files: any bytes must be refused or give
// quads whose volumes an update builds without fault, and queries must run
// over whatever volumes result.
#include <vector>

#include "engine/core/stream.h"
#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "tools/fixtures/cov_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {
volatile u32 g_occluderSink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static orgl::COccluder* const set = [] {
    talv::StartFuzzSystem(4u << 20);
    return orgl::COccluder::Create(64, nullptr);
  }();
  if (!set) __builtin_trap();
  set->Reset();
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  // The same bytes twice: the second load must fit beside the first or leave the set alone.
  const i32 first = set->LoadFromStream(&stream);
  const u32 afterFirst = set->GetQuadsInUse();
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  const i32 second = set->LoadFromStream(&stream);
  if (second < 0 && set->GetQuadsInUse() != afterFirst) __builtin_trap();
  if (first >= 0 && second >= 0 && first == second) __builtin_trap();

  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 5, 20, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 500.0f, 1.5f, 0.0f);
  set->Update(camera);
  if (set->GetVolumeCount() < 0 || static_cast<u32>(set->GetVolumeCount()) > set->GetQuadsInUse()) __builtin_trap();
  u32 hidden = 0;
  for (f32 z : {-50.0f, -5.0f, 0.0f, 10.0f}) {
    const orgl::SBoundingBox box{{1, 1, z + 1, 1}, {-1, -1, z - 1, 1}};
    hidden += set->IsOccluded(box);
    orgl::SBoxShape obb{{0, 0, z, 1}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {2, 2, 2, 0}};
    hidden += set->IsOccluded(obb);
  }
  g_occluderSink = hidden;
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  std::vector<std::vector<u8>> seeds;
  CovFile one;
  one.quads = {CovRectXY(-2, -2, 2, 2, 0)};
  seeds.push_back(WriteCovFile(one));
  CovFile many;
  for (int i = 0; i < 20; ++i)
    many.quads.push_back(CovRectXY(-3.0f + i * 0.3f, -1, -2.0f + i * 0.3f, 1, -1.0f * static_cast<f32>(i)));
  many.quads.push_back(CovRectXY(-1000, -1000, 1000, 1000, -30));
  seeds.push_back(WriteCovFile(many));
  return seeds;
}
