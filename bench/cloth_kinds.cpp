// Cloth sheets, skinned cloth and ponytails: ns per point per step of a
// 32 x 16 sheet with bend, shear and anchor springs, strands and 4 sphere
// colliders; a 40-point skinned cloth with 4 iterations; a 12-node ponytail
// at 120 sub-steps a second; each beside a plain reference loop (explicit
// springs, no strands, no frame, drag or colliders); and 64 sets of all three
// kinds through the cloth channel on 1 and 4 workers against this thread.
// Models come from the cloth record fixtures, loaded on a headless device.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/cloth_channel_frames.h"
#include "bench/headless_device.h"
#include "engine/cloth/cloth_object.h"
#include "engine/cloth/cloth_simulation.h"
#include "engine/cloth/cloth_test_support.h"
#include "engine/cloth/ponytail_object.h"
#include "engine/cloth/skinned_cloth_object.h"
#include "engine/core/stream.h"
#include "engine/scene/model_data.h"
#include "tools/fixtures/cloth_records.h"

namespace {

namespace fx = talv::fixtures;
constexpr f32 kKindStep = 1.0f / 60;

// A loaded model, its set over a binding with joint matrices, and a pose
// whose joint 0 sways.
class KindBench {
 public:
  explicit KindBench(const fx::McClothRecords& records)
      : m_device(u64{96} << 20), m_joints(records.bones.size() + 1, orgl::kIdentityMatrix), m_pose(32) {
    const fx::McBytes bytes = fx::WriteModelFile(fx::McClothModel(records));
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    m_data = orgl::CModelData::Load(&stream, m_device.device, nullptr, nullptr);
    if (!m_data) std::abort();
    m_binding.modelData = m_data;
    // m_joints has one matrix more than there are bones, and this points at the second, so the
    // element just before the bones' range is valid too.
    m_binding.boneMatrices = m_joints.data() + 1;
    m_set = orgl::CClothObjectSet::Create(&m_binding, &m_pose, nullptr, 4, 0, 0);
    if (!m_set) std::abort();
  }
  // The set goes before the model data it was built on, and both go before m_device, which is
  // destroyed only after this body.
  ~KindBench() {
    orgl::CClothObjectSet::Destroy(m_set);
    orgl::ReleaseResourceRef(m_data);
  }
  // A copy would release the set and the model data twice, and its set would still refer to the
  // first object's binding and pose.
  KindBench(const KindBench&) = delete;
  KindBench& operator=(const KindBench&) = delete;
  void Step(u32 frame) {
    m_pose.matrices[0] = ::test::Translation(10 * std::sin(0.05f * static_cast<f32>(frame)), 0, 0);
    m_set->Update(kKindStep);
  }
  orgl::CClothObjectSet* Set() const { return m_set; }
  orgl::CModelData* Data() const { return m_data; }
  ::test::CTestPose& Pose() { return m_pose; }

 private:
  talv::bench::HeadlessDevice m_device;
  std::vector<orgl::S_FLOAT_MATRIX44> m_joints;
  ::test::CTestPose m_pose;
  orgl::CModelData* m_data = nullptr;
  orgl::S_MODEL_OBJECT m_binding;
  orgl::CClothObjectSet* m_set = nullptr;
};

void SetNsPerPoint(benchmark::State& state, double pointsPerIteration) {
  // The argument is the number of points stepped in one iteration, as the counter multiplies it by
  // the iteration count before inverting the rate: 24 points over 1,000 iterations in 2.4 ms give
  // 100 ns.
  state.counters["ns/point"] = benchmark::Counter(static_cast<double>(state.iterations()) * pointsPerIteration,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<fx::McCollider> KindSpheres() {
  std::vector<fx::McCollider> spheres(4);
  for (u32 i = 0; i < 4; ++i) {
    spheres[i].radius[0] = spheres[i].radius[1] = spheres[i].radius[2] = 6;
    spheres[i].position[0] = 10.0f + 30 * static_cast<f32>(i);
    spheres[i].position[1] = -30;
    spheres[i].position[2] = 3;
  }
  return spheres;
}

void BM_ClothSheet(benchmark::State& state) {
  fx::McClothRecords records;
  fx::McSheetGrid grid;
  grid.width = 32;
  grid.height = 16;
  grid.rootJoint = 1;
  grid.groups = {0};
  records.sheets = {fx::McSheetRecord(grid)};
  records.groups = {fx::McColliderGroup(1, KindSpheres())};
  KindBench bench(records);
  bench.Set()->SetVectorAll({300, 0, 100, 0});
  u32 frame = 0;
  // Read before the loop so that only sub-steps made during it count. Their average per iteration
  // scales the point count: 2,000 sub-steps over 1,000 iterations give 512 * 2 = 1,024 points. The
  // max with 1 keeps the division defined at zero iterations.
  const u32 steps = bench.Set()->GetCloth(0)->GetSubSteps();
  for (auto _ : state) bench.Step(frame++);
  SetNsPerPoint(state, 32.0 * 16 * static_cast<double>(bench.Set()->GetCloth(0)->GetSubSteps() - steps) /
                           static_cast<double>(std::max<u64>(state.iterations(), 1)));
}
BENCHMARK(BM_ClothSheet);

void BM_SkinnedCloth(benchmark::State& state) {
  fx::McClothRecords records;
  fx::McSkinnedGrid grid;
  grid.width = 5;
  grid.height = 8;
  grid.driverJoint = 1;
  grid.firstJoint = 6;
  grid.iterations = 4;
  grid.groups = {0};
  records.skinned = {fx::McSkinnedRecord(grid)};
  records.groups = {fx::McColliderGroup(1, KindSpheres())};
  // The 5 x 8 grid takes joints 6 to 45, after joint 0 and the five drivers 1 to 5, which makes 46
  // bones. A change to the grid has to change this count and the 40 points reported below.
  records.bones.assign(6 + 40, fx::McBone{});
  KindBench bench(records);
  // Set once, since Step rewrites only matrix 0: the drivers stay at x = 0, 5, 10, 15 and 20 while
  // the root sways.
  for (u32 c = 0; c < 5; ++c) bench.Pose().matrices[1 + c] = ::test::Translation(5.0f * c, 0, 0);
  bench.Set()->SetVectorAll({300, 0, 100, 0});
  u32 frame = 0;
  for (auto _ : state) bench.Step(frame++);
  SetNsPerPoint(state, 40);
}
BENCHMARK(BM_SkinnedCloth);

void BM_Ponytail(benchmark::State& state) {
  fx::McClothRecords records;
  fx::McPonytail tail;
  tail.nodes = 12;
  tail.rate = 60;
  // 60 * 2 makes 120 sub-steps a second, two per frame of 1/60 s; the point count reported at the
  // end relies on it.
  tail.rateMultiplier = 2;
  tail.sphereScale = 1;
  tail.sphereBits = 0x3;
  tail.groups = {0};
  records.ponytails = {fx::McPonytailRecord(tail)};
  records.groups = {fx::McColliderGroup(1, KindSpheres())};
  records.bones.assign(1 + 12, fx::McBone{});
  // The first tail bone is turned by -1.4 radians, about -80 degrees, and bones 2 to 12 are each
  // offset along x by the rest length. The loop's limit has to follow the node count.
  records.bones[1].angleZ = -1.4f;
  for (u32 b = 2; b < 13; ++b) records.bones[b].position[0] = tail.restLength;
  KindBench bench(records);
  u32 frame = 0;
  for (auto _ : state) bench.Step(frame++);
  SetNsPerPoint(state, 12.0 * 2);  // two sub-steps a frame
}
BENCHMARK(BM_Ponytail);

// 64 double-buffered sets, each a 6x4 sheet, a 6-node ponytail and a 12-point
// skinned cloth, stepped through the cloth channel (workers 0: on this thread).
void BM_KindChannelSets(benchmark::State& state) {
  constexpr u32 kSets = 64;
  const u32 workers = static_cast<u32>(state.range(0));
  fx::McClothRecords records;
  // The parts use separate joints: bones 1 to 6 are shaped for the ponytail, 7 is the sheet's
  // root, 8 to 10 drive the skinned cloth and 11 to 22 are its 12 points.
  records.bones.assign(24, fx::McBone{});
  records.bones[1].angleZ = -1.3f;
  for (u32 b = 2; b < 7; ++b) records.bones[b].position[0] = 10;
  fx::McPonytail tail;
  tail.nodes = 6;
  records.ponytails = {fx::McPonytailRecord(tail)};
  fx::McSheetGrid sheet;
  sheet.width = 6;
  sheet.rootJoint = 7;
  records.sheets = {fx::McSheetRecord(sheet)};
  fx::McSkinnedGrid skinned;
  skinned.width = 3;
  skinned.height = 4;
  skinned.driverJoint = 8;
  skinned.firstJoint = 11;
  records.skinned = {fx::McSkinnedRecord(skinned)};
  KindBench owner(records);  // the device and the model data
  // Kept behind a pointer because the set is created with the addresses of binding and pose, which
  // must not move.
  struct Twin {
    ::test::CTestPose pose{32};
    std::vector<orgl::S_FLOAT_MATRIX44> joints;
    orgl::S_MODEL_OBJECT binding;
    orgl::CClothObjectSet* set = nullptr;
  };
  std::vector<std::unique_ptr<Twin>> twins;
  for (u32 i = 0; i < kSets; ++i) {
    auto t = std::make_unique<Twin>();
    t->joints.assign(records.bones.size() + 1, orgl::kIdentityMatrix);
    t->binding.modelData = owner.Data();
    t->binding.boneMatrices = t->joints.data() + 1;
    // The fifth argument is 1 here, where KindBench passes 0: these sets are stepped with
    // CaptureSnapshots and UpdateBuffered, not with Update.
    t->set = orgl::CClothObjectSet::Create(&t->binding, &t->pose, nullptr, 0, 1, 0);
    if (!t->set) std::abort();
    twins.push_back(std::move(t));
  }
  std::vector<orgl::CClothObjectSet*> sets;
  std::vector<::test::CTestPose*> poses;
  for (auto& t : twins) {
    sets.push_back(t->set);
    poses.push_back(&t->pose);
  }
  bench::RunClothChannelFrames(state, workers, sets, poses, kKindStep);
  for (auto& t : twins) orgl::CClothObjectSet::Destroy(t->set);
}
BENCHMARK(BM_KindChannelSets)->Arg(0)->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();

// The reference: explicit damped springs along rows and columns of a
// 32 x 16 grid, integrated semi-implicitly (no strands, frame or drag).
void BM_PlainSpringLoop(benchmark::State& state) {
  constexpr u32 w = 32, h = 16, n = w * h;
  std::vector<orgl::S_FLOAT_VECTOR4> x(n), v(n, orgl::S_FLOAT_VECTOR4{0, 0, 0, 0}), a(n);
  for (u32 i = 0; i < n; ++i) x[i] = {5.0f * (i % w), -5.0f * (i / w), 0, 1};
  const f32 dt = 1.0f / 60, k = 400, c = 4;
  for (auto _ : state) {
    for (u32 i = 0; i < n; ++i) a[i] = {0, -980, 0, 0};
    for (u32 i = 0; i < n; ++i)
      for (u32 j : {i + 1, i + w}) {
        if ((j == i + 1 && (i % w) + 1 == w) || j >= n) continue;
        const orgl::S_FLOAT_VECTOR4 d{x[j].x - x[i].x, x[j].y - x[i].y, x[j].z - x[i].z, 0};
        const f32 l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1e-6f;
        const f32 rel = ((v[j].x - v[i].x) * d.x + (v[j].y - v[i].y) * d.y + (v[j].z - v[i].z) * d.z) / l;
        // The division by l makes up for d not being normalised: at l = 6 with no relative speed,
        // f is 400 / 6, and times a d of length 6 that is a pull of 400.
        const f32 f = (k * (l - 5) + c * rel) / l;
        a[i] = {a[i].x + f * d.x, a[i].y + f * d.y, a[i].z + f * d.z, 0};
        a[j] = {a[j].x - f * d.x, a[j].y - f * d.y, a[j].z - f * d.z, 0};
      }
    // The first row is left out and so stays pinned, whatever was added to its accelerations
    // above.
    for (u32 i = w; i < n; ++i) {
      // The velocity is updated first and the position then uses the new value; swapping the two
      // lines would turn this into the less stable explicit Euler step.
      v[i] = {v[i].x + a[i].x * dt, v[i].y + a[i].y * dt, v[i].z + a[i].z * dt, 0};
      x[i] = {x[i].x + v[i].x * dt, x[i].y + v[i].y * dt, x[i].z + v[i].z * dt, 1};
    }
    benchmark::DoNotOptimize(x.data());
  }
  SetNsPerPoint(state, n);
}
BENCHMARK(BM_PlainSpringLoop);

}  // namespace
