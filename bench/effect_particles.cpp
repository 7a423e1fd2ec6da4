// The quad element's particle walk (two parameter modules and a motion
// module dispatched per particle) beside a plain struct-of-arrays loop doing
// the same age arithmetic, and the screen-quad view test beside a plain clip
// test loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_curves.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_chain.h"
#include "engine/effect/effect_draw_test_support.h"
#include "engine/effect/effect_group.h"
#include "engine/effect/effect_group_test_support.h"
#include "engine/effect/effect_noise.h"
#include "engine/effect/effect_shape.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/force_field.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/effect_ribbon_test_support.h"
#include "engine/effect/transform_tracker.h"
#include "tools/fixtures/effect_files.h"

namespace {

// Shared by the quad benchmarks and the plain loops beside them, so their items per second compare
// directly. 50,000 is also 200 columns by 250 rows, the grid on which QuadBody and
// BM_PlainClipLoop lay their centres.
constexpr u32 kParticles = 50000;

// Owns a filled quad element together with the heap its resources come from. The element is no
// separate object: it lies at the start of body.bytes, so those bytes must stay where they are
// while element is in use.
struct QuadBody {
  QuadBody() {
    talv::fixtures::XfElement el;
    el.particleCount = kParticles;
    // Gives the update an age test to do per particle; the life of 1e30 written below keeps that
    // test from succeeding, so each iteration walks the same set.
    el.flags2 = orgl::kEndAtLife;
    el.firstList = {0, 1};
    el.motionKind = 0;
    body = talv::fixtures::WriteEffectBody({el});
    element = reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(body.bytes.data());
    orgl::ResetElement(element);
    // On failure construction stops with no particle emitted, though element is already set.
    if (!orgl::CreateResources(element, heap.Get())) return;
    for (u32 i = 0; i < kParticles; ++i) {
      orgl::S_EFFECT_PARTICLE* p = orgl::EmitParticle(element, 0.0f);
      if (!p) break;
      *reinterpret_cast<f32*>(reinterpret_cast<u8*>(p) + 104) = 1e30f;  // life
      p->flags |= orgl::kParticleDrawn;
      p->width = p->height = 0.01f;
      // Column i % 200 and row i / 200: particle 0 sits at (-1, -1), particle 201 at (-0.99,
      // -0.992) and the last at (0.99, 0.992). Under identity matrices w stays 1, so the whole
      // grid falls inside the clip volume.
      const f32 c[4] = {static_cast<f32>(i % 200) * 0.01f - 1.0f, static_cast<f32>(i / 200) * 0.008f - 1.0f, 0.5f, 1.0f};
      std::memcpy(p->body[0], c, sizeof c);
    }
  }
  // Runs before the members are destroyed, so the heap is still there to take the resources back.
  ~QuadBody() { orgl::ReleaseResources(element, heap.Get()); }
  orgl::test::CTestHeap heap{u64{32} << 20};
  talv::fixtures::XfBody body;
  orgl::S_EFFECT_ELEMENT* element = nullptr;
};

// Takes the place of a draw engine: both entry points only count, so BM_RegisterDrawQuad times the
// view test and the dispatch without the cost of building a list.
class CountingRegister final : public orgl::IEffectEngine {
 public:
  void RegisterDrawItem(void*) override { ++count; }
  void RegisterSortedDrawItem(void*, f32) override { ++count; }
  u64 count = 0;
};

void BM_UpdateParticlesQuad(benchmark::State& state) {
  QuadBody quad;
  for (auto _ : state) orgl::UpdateParticles(quad.element, 1e-6f, false);
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_UpdateParticlesQuad);

void BM_PlainAgeLoop(benchmark::State& state) {
  std::vector<f32> age(kParticles, 0.0f), life(kParticles, 1e30f);
  std::vector<u8> alive(kParticles, 1);
  for (auto _ : state) {
    for (u32 i = 0; i < kParticles; ++i) {
      age[i] += 1e-6f;
      // The age is scaled up a little before the test, so a particle with life 1 would end from an
      // age of about 0.999988. With life at 1e30 the branch goes the same way each time and alive
      // stays 1.
      if (age[i] * 1.0000119f >= life[i]) alive[i] = 0;
    }
    // Makes the array visible outside the loop, so the compiler can't drop the stores.
    benchmark::DoNotOptimize(age.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainAgeLoop);

void BM_RegisterDrawQuad(benchmark::State& state) {
  QuadBody quad;
  orgl::CEffectCamera camera;
  // With both matrices identity, world coordinates serve directly as clip coordinates, which
  // matches the matrix in BM_PlainClipLoop.
  camera.effectProjection = orgl::kIdentityMatrix;
  camera.effectViewProjection = orgl::kIdentityMatrix;
  CountingRegister reg;
  for (auto _ : state) orgl::RegisterDraw(quad.element, &reg, &camera);
  benchmark::DoNotOptimize(reg.count);
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_RegisterDrawQuad);

void BM_PlainClipLoop(benchmark::State& state) {
  std::vector<orgl::S_FLOAT_VECTOR4> centres(kParticles);
  for (u32 i = 0; i < kParticles; ++i)
    centres[i] = {static_cast<f32>(i % 200) * 0.01f - 1.0f, static_cast<f32>(i / 200) * 0.008f - 1.0f, 0.5f, 1.0f};
  const orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  u64 inside = 0;
  for (auto _ : state) {
    for (const orgl::S_FLOAT_VECTOR4& v : centres) {
      orgl::S_FLOAT_VECTOR4 c;
      Vec4Transform(&c, &m, &v);
      // The half extents of 0.005 are half the 0.01 width and height that QuadBody gives its
      // particles.
      const f32 w = std::fabs(c.w), ex = 0.005f, ey = 0.005f;
      // The extents widen the x and y tests, so a centre on the border still counts: x = -1 gives
      // -0.995 > -1. All the centres pass, so no comparison is cut short by && and inside grows by
      // 50,000 an iteration.
      inside += (-w < c.z && c.z < w && c.x + ex > -w && c.x - ex < w && c.y + ey > -w && c.y - ey < w);
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainClipLoop);

// Emitter shapes: points of a shell, a cylinder and a cone side beside a
// plain rejection-sampled unit ball drawing from the same generator.
orgl::S_EFFECT_SHAPE MakeBenchShape(u32 kind) {
  // Zeroed first, because only the diagonal of the placement is written below; together they make
  // an identity placement.
  orgl::S_EFFECT_SHAPE s{};
  s.kind = static_cast<i32>(kind);
  for (u32 r = 0; r < 4; ++r) s.placement[r][r] = 1.0f;
  // Six words are given and the rest of the array is zero. The same list goes to whichever kind is
  // asked for.
  const f32 params[orgl::kShapeMaxParameterWords] = {0.5f, 2.0f, -1.0f, 2.0f, 0.2f, 0.6f};
  std::memcpy(s.parameters, params, sizeof params);
  // Must come before prepare, which is reached through the boundRow that binding sets.
  orgl::BindShape(&s);
  s.boundRow->prepare(&s);
  return s;
}

void BM_ShapeRandomPoint(benchmark::State& state) {
  const orgl::S_EFFECT_SHAPE s = MakeBenchShape(static_cast<u32>(state.range(0)));
  orgl::S_FLOAT_VECTOR4 out[256];
  // A fixed state makes each run draw the same sequence; BM_PlainUniformBall starts from the same
  // one.
  orgl::SetEffectRandomState(1);
  for (auto _ : state) {
    // One call through the table fills all 256 points, so the dispatch cost is spread over the
    // batch.
    s.boundRow->randomPoints(&s, 256, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_ShapeRandomPoint)->Arg(0)->Arg(2)->Arg(7);

void BM_PlainUniformBall(benchmark::State& state) {
  orgl::S_FLOAT_VECTOR4 out[256];
  orgl::SetEffectRandomState(1);
  for (auto _ : state) {
    for (orgl::S_FLOAT_VECTOR4& p : out) {
      f32 x, y, z;
      // Draws from the cube of side 2 until the point falls in the unit ball. The ball fills about
      // 52% of the cube, so a point takes about 1.9 tries, or nearly six generator calls.
      do {
        x = orgl::EffectRandomUnit() * 2.0f - 1.0f;
        y = orgl::EffectRandomUnit() * 2.0f - 1.0f;
        z = orgl::EffectRandomUnit() * 2.0f - 1.0f;
      } while (x * x + y * y + z * z > 1.0f);
      p = {x, y, z, 1.0f};
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PlainUniformBall);

// Natural cubic splines: solving 16 keys and evaluating 256 points along
// them, beside plain linear interpolation of the same keys.
constexpr u32 kSplineKeys = 16;

void BM_SplineSolveAndEvaluate(benchmark::State& state) {
  // Sized in u64 words for alignment. The division may drop up to 7 bytes, and the two extra words
  // more than cover that, leaving at least 9 bytes to spare.
  std::vector<u64> block(orgl::SplineBlockSize(kSplineKeys) / 8 + 2);
  orgl::S_CUBIC_SPLINE* spline = orgl::SplineInit(block.data(), kSplineKeys);
  for (u32 i = 0; i < kSplineKeys; ++i)
    orgl::SplineSetKey(spline, i, {static_cast<f32>(i), std::sin(static_cast<f32>(i)), 0.5f * i, 1.0f});
  orgl::S_FLOAT_VECTOR4 out[256];
  for (auto _ : state) {
    // Solved again in each iteration although the keys don't change, so the reported rate includes
    // the solve spread over 256 points.
    orgl::SplineSolve(spline);
    // Maps k to 0 .. 14.94, just short of the last key at 15.
    for (u32 k = 0; k < 256; ++k) orgl::SplineEvaluate(spline, &out[k], static_cast<f32>(k) * (kSplineKeys - 1) / 256.0f);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_SplineSolveAndEvaluate);

void BM_PlainLinearPath(benchmark::State& state) {
  orgl::S_FLOAT_VECTOR4 keys[kSplineKeys];
  // The same key values as the spline benchmark, so the two differ only in how they interpolate.
  for (u32 i = 0; i < kSplineKeys; ++i) keys[i] = {static_cast<f32>(i), std::sin(static_cast<f32>(i)), 0.5f * i, 1.0f};
  orgl::S_FLOAT_VECTOR4 out[256];
  for (auto _ : state) {
    for (u32 k = 0; k < 256; ++k) {
      const f32 s = static_cast<f32>(k) * (kSplineKeys - 1) / 256.0f;
      // The largest s is 255 * 15 / 256 = 14.94, so i stops at 14 and keys[i + 1] stays within the
      // 16 keys. For k = 100, s is 5.859: i is 5 and f is 0.859.
      const u32 i = static_cast<u32>(s);
      const f32 f = s - static_cast<f32>(i);
      const orgl::S_FLOAT_VECTOR4& a = keys[i];
      const orgl::S_FLOAT_VECTOR4& b = keys[i + 1];
      out[k] = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, a.w + (b.w - a.w) * f};
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PlainLinearPath);

// Parameter-module kind 0 applied per particle through the table and a
// linear time curve, beside a plain loop computing the same ramp.
f32 BenchRamp(void* curve, f32, f32 t, f32) {
  // The ramp's base and slope sit 16 bytes into the curve, where BM_ModuleKind0PerParticle writes
  // them. With 0.25 and 0.5, t = 0.5 gives 0.5.
  f32 f[2];
  std::memcpy(f, static_cast<u8*>(curve) + 16, sizeof f);
  return f[0] + f[1] * t;
}
f32 BenchRampScaled(void* curve, f32 c, f32 t, f32 scale, f32 step) { return scale * BenchRamp(curve, c, t, step); }
bool BenchRampBusy(void*, f32 t) { return t < 1.0f; }
void BenchNothing(void*) {}
// One row, so only curve kind 0 has operations. The two BenchNothing slots fill entries that this
// curve has no work for.
const orgl::S_TIME_CURVE_ROW kBenchRamp[1] = {{BenchRamp, BenchRampScaled, BenchRampBusy, BenchNothing, BenchNothing}};

// Just large enough for the age, which takes the last four bytes, 108 to 111.
constexpr u32 kModuleStride = 112;

void BM_ModuleKind0PerParticle(benchmark::State& state) {
  // Installs a table shared by the whole program, so it has to be in place before the first
  // ApplyModule and is taken out again at the end.
  orgl::SetTimeCurveOperations(kBenchRamp, 1);
  alignas(16) u8 module[128] = {};
  // Five i32 words cover bytes 0 to 19, which puts 48 at byte 8 and 108 at byte 16.
  const i32 head[5] = {0, 0, 48, 0, 108};  // kind 0, target +48, source +108 (age)
  std::memcpy(module, head, sizeof head);
  const f32 ramp[2] = {0.25f, 0.5f};
  // The curve lies at kModuleData inside the module, and the further 16 matches the offset that
  // BenchRamp reads from.
  std::memcpy(module + orgl::kModuleData + 16, ramp, sizeof ramp);
  auto* m = reinterpret_cast<orgl::S_PARTICLE_MODULE*>(module);
  std::vector<u8> particles(kParticles * kModuleStride, 0);
  for (u32 i = 0; i < kParticles; ++i) {
    // Ages run from 0 to 0.99, so they stay below the limit of 1 in BenchRampBusy.
    const f32 age = static_cast<f32>(i % 100) * 0.01f;
    std::memcpy(&particles[i * kModuleStride + 108], &age, 4);
  }
  for (auto _ : state) {
    for (u32 i = 0; i < kParticles; ++i) {
      u8* p = &particles[i * kModuleStride];
      // The particle is passed twice, so the age is read from and the result written to the same
      // record.
      orgl::ApplyModule(m, p, p, 1.0f / 60.0f);
    }
    benchmark::DoNotOptimize(particles.data());
  }
  // Removes the benchmark's table so that later benchmarks don't run with its curve functions.
  orgl::SetTimeCurveOperations(nullptr, 0);
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ModuleKind0PerParticle);

void BM_PlainRampLoop(benchmark::State& state) {
  std::vector<f32> age(kParticles), value(kParticles);
  for (u32 i = 0; i < kParticles; ++i) age[i] = static_cast<f32>(i % 100) * 0.01f;
  for (auto _ : state) {
    // The same ramp and ages as the module benchmark: age 0.99 gives 0.745.
    for (u32 i = 0; i < kParticles; ++i) value[i] = 0.25f + 0.5f * age[i];
    benchmark::DoNotOptimize(value.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainRampLoop);

// Motion kind 0 with gravity, implicit drag and a noise field per particle,
// beside a plain Euler loop with gravity and drag only.
constexpr u32 kMotionParticles = 10000;
constexpr u32 kMotionStride = 64;  // position 0, velocity 16, mass 32, drag 36

// Builds by hand what a motion step needs: an element that says where the attributes lie, a block
// of linked records and the particle storage. BM_MotionGravityDragNoise then steps the particles
// in place.
struct MotionRig {
  // Counted in 16-byte vectors, so each particle of 64 bytes takes four of them.
  MotionRig() : particles(kMotionParticles * kMotionStride / 16) {
    // Offset 0 is a real one, used for the position below, so unused attributes have to be marked
    // absent explicitly instead of being left zero.
    for (i32& a : element.attributeOffsets) a = orgl::kAttributeAbsent;
    element.attributeOffsets[orgl::kAttrSimPosition] = 0;
    element.attributeOffsets[orgl::kAttrVelocity] = 16;
    element.attributeOffsets[orgl::kAttrMass] = 32;
    element.attributeOffsets[orgl::kAttrDrag] = 36;
    // Writes as many bytes as the argument's type has, so the i32{}, u32{} and f suffixes at the
    // calls decide the record layout.
    auto put = [&](u32 at, auto v) { std::memcpy(records + at, &v, sizeof v); };
    // Links are stored relative to their own field: link(20, 64) writes 44 at byte 20. They hold
    // wherever the records lie in memory.
    auto link = [&](u32 field, u32 target) { put(field, static_cast<i32>(target) - static_cast<i32>(field)); };
    // Motion at 0 with three terms; gravity at 64, drag at 128, field force
    // term at 192 (inline field force at 208 -> noise field at 256).
    put(4, i32{0}), put(16, u32{3}), link(20, 64), link(24, 128), link(28, 192);
    // Each record keeps its kind 4 bytes in, so 64 + 4 is the gravity term's kind and 64 + 16 its
    // vector.
    put(64 + 4, i32{0}), put(64 + 16, orgl::S_FLOAT_VECTOR4{0, -9.8f, 0, 0});
    put(128 + 4, i32{10});
    // The field force inside the term has a kind of its own at 212, and its link at 224 stores 32
    // to reach the noise field at 256.
    put(192 + 4, i32{8}), put(208 + 4, i32{0}), link(208 + 16, 256);
    put(256 + 4, i32{8}), put(256 + 64, orgl::S_FLOAT_VECTOR4{1, 1, 1, 0}), put(256 + 112, 0.5f), put(256 + 116, 1.0f),
        put(256 + 104, u32{2});
    orgl::RestartFieldTree(reinterpret_cast<orgl::S_FORCE_FIELD*>(records + 256));
    // Comes after the last link is written, as the root at 0 reaches its terms through those
    // links.
    orgl::BindMotionTree(reinterpret_cast<orgl::S_MODULE_HEAD*>(records));
    for (u32 i = 0; i < kMotionParticles; ++i) {
      u8* p = Particle(i);
      // Spreads the particles over a 100 by 100 grid in x and z, so the noise field is sampled at
      // different places; particle 101 starts at (1, 0, 1).
      const orgl::S_FLOAT_VECTOR4 position{static_cast<f32>(i % 100), 0, static_cast<f32>(i / 100), 1};
      std::memcpy(p, &position, 16);
      const f32 mass = 1.0f, drag = 0.3f;
      std::memcpy(p + 32, &mass, 4);
      std::memcpy(p + 36, &drag, 4);
    }
  }
  u8* Particle(u32 i) { return reinterpret_cast<u8*>(particles.data()) + u64{i} * kMotionStride; }
  orgl::S_EFFECT_ELEMENT element{};
  alignas(16) u8 records[512] = {};
  std::vector<orgl::S_FLOAT_VECTOR4> particles;
};

void BM_MotionGravityDragNoise(benchmark::State& state) {
  MotionRig rig;
  auto* motion = reinterpret_cast<orgl::S_MODULE_HEAD*>(rig.records);
  for (auto _ : state) {
    // Positions and velocities carry over from one iteration to the next, so the particles keep
    // falling and sample the field at new points.
    for (u32 i = 0; i < kMotionParticles; ++i) orgl::StepMotion(motion, &rig.element, rig.Particle(i), 1.0f / 60.0f);
    benchmark::DoNotOptimize(rig.particles.data());
  }
  state.SetItemsProcessed(state.iterations() * kMotionParticles);
}
BENCHMARK(BM_MotionGravityDragNoise);

void BM_PlainEulerLoop(benchmark::State& state) {
  std::vector<orgl::S_FLOAT_VECTOR4> position(kMotionParticles), velocity(kMotionParticles);
  const f32 dt = 1.0f / 60.0f, drag = 0.3f;
  for (auto _ : state) {
    for (u32 i = 0; i < kMotionParticles; ++i) {
      orgl::S_FLOAT_VECTOR4& v = velocity[i];
      orgl::S_FLOAT_VECTOR4& p = position[i];
      // Implicit drag: subtracting k * v * dt equals dividing v by 1 + drag * dt. With 0.3 and
      // 1/60, k is about 0.2985 and a step keeps about 99.5% of the velocity, and no step length
      // can reverse it.
      const f32 k = drag / (drag * dt + 1.0f);
      v.x += -k * v.x * dt;
      v.y += (-9.8f - k * v.y) * dt;
      v.z += -k * v.z * dt;
      // Uses the velocity just updated. From rest, the first step gives v.y = -0.1633 and moves
      // p.y by about -0.0027.
      p.x += v.x * dt, p.y += v.y * dt, p.z += v.z * dt;
    }
    benchmark::DoNotOptimize(position.data());
  }
  state.SetItemsProcessed(state.iterations() * kMotionParticles);
}
BENCHMARK(BM_PlainEulerLoop);

// A composite of four children (constant, point source, vortex, tornado).
void BM_EvaluateComposite4(benchmark::State& state) {
  alignas(16) u8 body[1024] = {};
  auto put = [&](u32 at, auto v) { std::memcpy(body + at, &v, sizeof v); };
  auto link = [&](u32 field, u32 target) { put(field, static_cast<i32>(target) - static_cast<i32>(field)); };
  // The root is kind 0 with its child count at 44; the links follow from 48 on.
  put(4, i32{0}), put(44, u32{4});
  const u32 children[4] = {128, 256, 384, 512};
  const i32 kinds[4] = {1, 2, 6, 9};
  for (u32 c = 0; c < 4; ++c) {
    // Link c sits at 48 + 4 * c and is relative to that place: the first stores 128 - 48 = 80, the
    // last 512 - 60 = 452.
    link(48 + 4 * c, children[c]);
    put(children[c] + 4, kinds[c]);
    put(children[c] + 48, orgl::S_FLOAT_VECTOR4{0, 1, 0, 0});
    put(children[c] + 64, 0.1f), put(children[c] + 68, 1.0f);
    // Every child gets the same values whatever its kind. The last write ends at +112, inside the
    // 128 bytes between children, so no record overwrites the next.
    put(children[c] + 96, 0.01f), put(children[c] + 100, 1.0f), put(children[c] + 104, 0.5f), put(children[c] + 108, 0.2f);
  }
  auto* field = reinterpret_cast<orgl::S_FORCE_FIELD*>(body);
  orgl::S_FLOAT_VECTOR4 point{0.5f, 0.25f, -1.0f, 1.0f}, out{};
  for (auto _ : state) {
    // Moves the point a little each time, so the result can't be computed once and reused.
    point.x += 1e-3f;
    orgl::EvaluateField(field, &out, &point);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateComposite4);

// EmitParticles of 1,000 particles through a target entry into a quad
// element (the element reset between rounds, outside the timing).
void BM_EmitParticles1000(benchmark::State& state) {
  talv::fixtures::XfElement el;
  el.particleCount = 1024;
  const talv::fixtures::XfBody fixture = talv::fixtures::WriteEffectBody({el});
  // Rounds the end of the element body up to a multiple of 16, so 1,000 bytes would put the entry
  // at 1,008.
  const u64 entryAt = (fixture.bytes.size() + 15) & ~u64{15};
  // Leaves 256 bytes after the body: 160 for the target entry and 96 for its curve. Unwritten
  // bytes stay zero, and the u64 words keep the block aligned.
  std::vector<u64> storage((entryAt + 256) / 8 + 1, 0);
  u8* body = reinterpret_cast<u8*>(storage.data());
  std::memcpy(body, fixture.bytes.data(), fixture.bytes.size());
  auto* element = reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(body + fixture.elements[0]);
  auto* entry = reinterpret_cast<orgl::S_EMIT_TARGET*>(body + entryAt);
  // Stores the distance from the field itself to the target, which works only because the entry,
  // element and curve share one block.
  auto link = [&](i32* field, const void* target) {
    *field = static_cast<i32>(static_cast<const u8*>(target) - reinterpret_cast<const u8*>(field));
  };
  link(&entry->element, element);
  u8* curve = body + entryAt + 160;
  const f32 count = 1000.0f;
  // The particle count is a float in the curve's data; the rest of the curve stays zero.
  std::memcpy(curve + orgl::kCurveDataOffset, &count, 4);
  link(&entry->countCurve, curve);
  orgl::test::CTestHeap heap{u64{8} << 20};
  orgl::ResetElement(element);
  if (!orgl::CreateResources(element, heap.Get())) {
    state.SkipWithError("no particle memory");
    return;
  }
  orgl::ResetEmitTarget(entry);
  const orgl::S_FLOAT_VECTOR4 p{0, 0, 0, 1}, v{0, 0, 0, 0};
  // A trial round before timing, to prove that the entry really yields 1,000 particles. The
  // element's 1,024 slots leave room for that only if it starts empty, hence the reset after it.
  orgl::EmitParticles(entry, &orgl::kIdentityMatrix, &p, &v, nullptr, nullptr, 0.0f);
  u32 live = 0, size = 0;
  orgl::GetParticleCounts(element, &live, &size);
  // An error set before the timed loop makes the loop run zero times, so control still reaches
  // ReleaseResources below.
  if (live != 1000) state.SkipWithError("the element took fewer than 1,000 particles");
  orgl::ResetElement(element);
  for (auto _ : state) {
    orgl::EmitParticles(entry, &orgl::kIdentityMatrix, &p, &v, nullptr, nullptr, 0.0f);
    // Keeps the reset out of the time. Without the reset the second round would find only 24 slots
    // free.
    state.PauseTiming();
    orgl::ResetElement(element);
    state.ResumeTiming();
  }
  orgl::ReleaseResources(element, heap.Get());
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EmitParticles1000);

// Groups: 100 parents spawning 20 children a second each into a quad
// element (children live one second), stepped for 600 frames; beside it the
// same steady count of quad particles stepped alone. The ratio of the two
// rates is the groups' overhead (spawning, trackers, orphan bookkeeping).
constexpr u32 kGroupParents = 100;
constexpr u32 kGroupFrames = 600;

// What the attribute initialisers would give a child: its owner, age 0, a
// life of one second.
bool BenchGroupSink(orgl::S_EFFECT_ELEMENT* e, const orgl::S_EMISSION* em) {
  orgl::S_EFFECT_PARTICLE* p = orgl::AllocateParticle(e);
  if (!p) return false;
  u8* b = reinterpret_cast<u8*>(p);
  const f32 age = 0.0f, life = 1.0f;
  std::memcpy(b + 108, &age, 4);
  std::memcpy(b + 104, &life, 4);
  // The cast drops const because the owner's live count is changed below; the pointer goes to
  // offset 112, where GroupBench declares the owning emitter attribute.
  auto* owner = const_cast<orgl::S_TRANSFORM_TRACKER*>(em->tracker);
  std::memcpy(b + 112, &owner, sizeof owner);
  // Each child that stores an owner must be counted there, as the owner keeps a tally of its live
  // children. Emissions without a tracker leave nothing to count.
  if (owner) ++reinterpret_cast<orgl::S_PARTICLE_OWNER*>(owner)->liveCount;
  // Comes last, so the update sees a particle whose age, life and owner are already set.
  orgl::OperationsOf(e).updateParticle(e, p, em->time);
  return true;
}

// Holds a two-level body in its own storage. group and child are byte offsets into that storage,
// turned into pointers on use. ok must be checked before stepping, since the record check or the
// resource creation may fail.
struct GroupBench {
  GroupBench() {
    using namespace orgl;
    group = w.Element(kElementGroup, 352, kGroupParents);
    // At 20 children a second from 100 parents, each living one second, about 2,000 are alive at
    // once, which fits in 2,048.
    child = w.Element(kElementScreenQuad, 128, 2048, kElementRunsUpdate | kElementGrowFromMemory);
    w.Put<u32>(child + 528, kEndAtLife);
    w.Attribute(child, kAttrOwningEmitter, 112);
    w.Spawners(group, {w.Spawner(group, 1, {w.Target(child)})});
    w.Children(group, {child});
    // Rounds the byte count up to whole u64 words, so a body of 9 bytes would take two.
    storage.assign((w.Bytes().size() + 7) / 8, 0);
    std::memcpy(storage.data(), w.Bytes().data(), w.Bytes().size());
    memory = CreateParticleMemory(heap.Get(), u64{4} << 20);
    ok = CheckElementRecord(Base(), w.Bytes().size(), Group());
    ResetElement(Group());
    Group()->memory = memory;
    // Resources are created only if the record check passed.
    ok = ok && OperationsOf(Group()).createResources(Group(), heap.Get());
  }
  // The group's resources are released while the particle memory assigned to it still exists.
  ~GroupBench() {
    orgl::OperationsOf(Group()).releaseResources(Group(), heap.Get());
    orgl::DestroyParticleMemory(memory);
  }
  u8* Base() { return reinterpret_cast<u8*>(storage.data()); }
  orgl::S_EFFECT_ELEMENT* Group() { return reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(Base() + group); }
  // Fills an empty group with parents, by hand, for one 600-frame run; BM_GroupTwoLevel600Frames
  // resets the group before each call. It stops early if a slot can't be had.
  void MakeParents() {
    using namespace orgl;
    for (u32 i = 0; i < kGroupParents; ++i) {
      S_EFFECT_PARTICLE* p = AllocateParticle(Group());
      if (!p) return;
      u8* b = reinterpret_cast<u8*>(p);
      InitTransformTracker(b + kGroupParticleLayout.tracker);
      std::memset(b + kGroupParticleLayout.matrix, 0, 64);
      // Writes the matrix diagonal: 20 bytes is one row of 16 plus one column of 4. With the
      // memset above this gives an identity matrix.
      for (u32 d = 0; d < 4; ++d) StoreField(b + kGroupParticleLayout.matrix + 20 * d, 1.0f);
      StoreField(b + kGroupParticleLayout.age, 0.0f);
      StoreField(b + kGroupParticleLayout.life, 1e30f);
      StoreField(b + kGroupParticleLayout.slots + kSpawnSlotRate, 20.0f);
      // At 20 a second a parent earns a third of a child per frame. Starting remainders from 0 to
      // 0.99 stagger the parents, so they don't all spawn on the same frame.
      StoreField(b + kGroupParticleLayout.slots + kSpawnSlotRemainder, static_cast<f32>(i) / kGroupParents);
    }
  }
  orgl::test::CTestHeap heap{u64{32} << 20};
  orgl::test::GroupBodyWriter w;
  std::vector<u64> storage;
  u32 group = 0, child = 0;
  orgl::S_PARTICLE_NODE* memory = nullptr;
  bool ok = false;
};

void BM_GroupTwoLevel600Frames(benchmark::State& state) {
  GroupBench bench;
  if (!bench.ok) {
    state.SkipWithError("group body refused");
    return;
  }
  orgl::SetEmissionSink(BenchGroupSink);
  u64 steps = 0;
  for (auto _ : state) {
    // The reset and the new parents stay outside the time, while the first second, in which the
    // children build up, is part of it.
    state.PauseTiming();
    orgl::ResetElement(bench.Group());
    bench.MakeParents();
    state.ResumeTiming();
    for (u32 frame = 0; frame < kGroupFrames; ++frame) {
      orgl::StepElement(bench.Group(), 1.0f / 60.0f, false);
      u32 live = 0, size = 0;
      orgl::GetParticleCounts(bench.Group(), &live, &size);
      orgl::GetParticleCounts(reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(bench.Base() + bench.child), &live, &size);
      // The number alive changes while the children build up, so the work is summed frame by frame
      // instead of computed from a fixed count.
      steps += live;
    }
  }
  u32 children = 0, size = 0;
  orgl::GetParticleCounts(reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(bench.Base() + bench.child), &children, &size);
  state.counters["children"] = children;
  // The sink is shared by the whole program, so it is taken out once the run is over.
  orgl::SetEmissionSink(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(steps));
}
BENCHMARK(BM_GroupTwoLevel600Frames)->Unit(benchmark::kMillisecond);

void BM_QuadSameCount600Frames(benchmark::State& state) {
  // Each parent plus its 20 steady children makes 21, so 2,100 particles in all.
  constexpr u32 kCount = kGroupParents * 21;
  talv::fixtures::XfElement el;
  el.particleCount = kCount;
  el.flags2 = orgl::kEndAtLife;
  talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody({el});
  auto* element = reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(body.bytes.data());
  orgl::test::CTestHeap heap{u64{32} << 20};
  orgl::ResetElement(element);
  if (!orgl::CreateResources(element, heap.Get())) {
    state.SkipWithError("no particle memory");
    return;
  }
  for (u32 i = 0; i < kCount; ++i) {
    orgl::S_EFFECT_PARTICLE* p = orgl::EmitParticle(element, 0.0f);
    // Nothing spawns here to replace the dead, so a life of 1e30 keeps the count steady for all
    // frames.
    if (p) *reinterpret_cast<f32*>(reinterpret_cast<u8*>(p) + 104) = 1e30f;
  }
  for (auto _ : state)
    for (u32 frame = 0; frame < kGroupFrames; ++frame) orgl::UpdateParticles(element, 1.0f / 60.0f, false);
  orgl::ReleaseResources(element, heap.Get());
  state.SetItemsProcessed(state.iterations() * kGroupFrames * u64{kCount});
}
BENCHMARK(BM_QuadSameCount600Frames)->Unit(benchmark::kMillisecond);

// One chain segment written as an 8 x 4 grid (78 vertices), 64 segments a
// frame through callback items.
const orgl::S_CHAIN_SEGMENT* g_benchSegment = nullptr;
void BenchWriteSegment(orgl::S_EFFECT_DRAW_ITEM*, orgl::CEffectDrawContext* context, const orgl::S_FLOAT_MATRIX44*) {
  benchmark::DoNotOptimize(orgl::WriteChainSegment(context, *g_benchSegment));
}

void BM_WriteChainSegmentGrid8x4(benchmark::State& state) {
  using namespace orgl;
  S_EFFECT_DRAW_ITEM look{};
  look.type = kItemCallback;
  // These two values set the grid's 8 and 4 divisions, on which the vertex check after the loop
  // depends.
  look.shading = 8;
  look.extra = 4;
  const S_FLOAT_MATRIX44 identity = kIdentityMatrix;
  S_CHAIN_SEGMENT s{};
  s.state = &look;
  s.transform = &identity;
  s.start = {0, 0, 0, 1};
  s.end = {0, 0.1f, 0, 1};
  s.sideStart = {1, 0, 0, 0};
  s.sideEnd = {-1, 0, 0, 0};
  s.halfWidth = 0.5f;
  s.widthStart = s.widthEnd = 1.0f;
  s.colourStart = s.colourEnd = 0xFFFFFFFFu;
  s.alongSpan = s.acrossSpan = 1.0f;
  s.coordEnd = 1.0f;
  g_benchSegment = &s;
  constexpr u32 kSegments = 64;
  // The vector gets its full size at once, so the addresses collected below stay valid.
  std::vector<S_EFFECT_CALLBACK_ITEM> items(kSegments, S_EFFECT_CALLBACK_ITEM{look, BenchWriteSegment});
  std::vector<S_EFFECT_DRAW_ITEM*> list;
  for (auto& item : items) list.push_back(&item.state);
  // Room for 80 vertices a segment, 5,120 in all, against the 4,992 that 64 segments of 78 use.
  orgl::test::CTestFrame frame(kSegments * 80, kSegments * 2);
  CEffectDrawContext context;
  for (auto _ : state) frame.Build(&context, list);
  // Checks the last frame built: a different vertex count would mean that another amount of work
  // had been timed.
  if (context.GetVerticesUsed() != kSegments * 78) state.SkipWithError("not an 8 x 4 grid");
  state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_WriteChainSegmentGrid8x4);

}  // namespace

// Ribbons: the sampling with spline smoothing of 2,000 trails of 32
// samples, and the strip callback's vertices beside a plain loop writing as
// many vertices.
namespace {

constexpr u32 kRibbons = 2000;
constexpr u16 kRibbonSamples = 32;

// A ribbon element with its particles and a clock of its own. Advance carries the clock on, so a
// later call continues the circles where the previous one stopped.
struct RibbonBody {
  // Element is static because it runs before any member exists. If the element runs out of slots,
  // particles ends up shorter than kRibbons.
  explicit RibbonBody(u8 flags) : body({Element(flags)}) {
    e = body.Element();
    for (u32 i = 0; i < kRibbons; ++i) {
      orgl::S_EFFECT_PARTICLE* p = orgl::test::NewRibbonParticle(e, 0.1f);
      if (!p) break;
      particles.push_back(p);
    }
  }
  static talv::fixtures::XfElement Element(u8 flags) {
    orgl::test::RibbonSpec spec;
    spec.samples = kRibbonSamples;
    spec.interval = 0.1f;
    spec.weight = 0.5f;
    spec.flags = flags;
    talv::fixtures::XfElement el = orgl::test::RibbonElement(spec);
    el.particleCount = kRibbons;
    return el;
  }
  // Each ribbon along its own circle, `steps` steps of 0.05.
  void Advance(u32 steps) {
    for (u32 s = 0; s < steps; ++s, time += 0.05f) {
      for (size_t i = 0; i < particles.size(); ++i) {
        // Ribbon i starts i radians round a circle of radius 3, and each 0.05 step turns it by 0.1
        // radian, so it moves about 0.3 units between calls.
        const f32 a = time * 2.0f + static_cast<f32>(i);
        orgl::test::SetRibbonPosition(particles[i], std::cos(a) * 3.0f, std::sin(a) * 3.0f, static_cast<f32>(i) * 0.01f);
        orgl::SampleRibbon(e, particles[i], 0.05f);
      }
    }
  }
  orgl::test::ElementBody body;
  orgl::S_EFFECT_ELEMENT* e;
  std::vector<orgl::S_EFFECT_PARTICLE*> particles;
  f32 time = 0.0f;
};

void BM_SampleRibbonSmoothed(benchmark::State& state) {
  RibbonBody ribbons(orgl::kRibbonSmooth);
  if (ribbons.particles.size() != kRibbons) state.SkipWithError("the element took fewer ribbons");
  // 80 steps of 0.05 are 4 seconds, longer than the 3.2 seconds that 32 samples at 0.1 span.
  // Timing therefore starts with the sample count settled.
  ribbons.Advance(80);  // full rings
  for (auto _ : state) ribbons.Advance(1);
  state.SetItemsProcessed(state.iterations() * kRibbons);
}
BENCHMARK(BM_SampleRibbonSmoothed);

// Two vertices for each of the 32 samples and one more pair make 66 a ribbon, 132,000 in all.
constexpr u32 kStripVertices = kRibbons * (2 * kRibbonSamples + 2);

void BM_DrawRibbonStrip(benchmark::State& state) {
  // No flags, so the spline smoothing is left out and only the strip writing is timed.
  RibbonBody ribbons(0);
  ribbons.Advance(80);
  std::vector<orgl::S_EFFECT_DRAW_ITEM*> items;
  for (orgl::S_EFFECT_PARTICLE* p : ribbons.particles) items.push_back(reinterpret_cast<orgl::S_EFFECT_DRAW_ITEM*>(p->drawState));
  orgl::test::CTestFrame frame(kStripVertices, kRibbons);
  orgl::CEffectDrawContext context;
  for (auto _ : state) {
    frame.Build(&context, items);
    benchmark::DoNotOptimize(frame.vertices.data());
  }
  // Each ribbon has to give one batch of its own; fewer would make the vertex rate below wrong.
  if (frame.frame.batchCount != kRibbons) state.SkipWithError("not every strip was written");
  state.SetItemsProcessed(state.iterations() * kStripVertices);
}
BENCHMARK(BM_DrawRibbonStrip);

void BM_PlainStripLoop(benchmark::State& state) {
  // One point per pair of vertices, with the half width in w.
  std::vector<orgl::S_FLOAT_VECTOR4> points(kStripVertices / 2);
  for (size_t i = 0; i < points.size(); ++i) points[i] = {static_cast<f32>(i), 1.0f, 2.0f, 0.1f};
  std::vector<orgl::S_EFFECT_VERTEX> out(kStripVertices);
  const orgl::S_FLOAT_VECTOR4 side = {0.0f, 1.0f, 0.0f, 0.0f};
  for (auto _ : state) {
    for (size_t i = 0; i < points.size(); ++i) {
      const orgl::S_FLOAT_VECTOR4& p = points[i];
      // The two edges lie w to either side of the point: with y = 1 and w = 0.1 they come out at
      // 1.1 and 0.9.
      out[2 * i] = {p.x + side.x * p.w, p.y + side.y * p.w, p.z + side.z * p.w, 1.0f, 0xFF808080u, 0, 0.5f, 0.0f};
      out[2 * i + 1] = {p.x - side.x * p.w, p.y - side.y * p.w, p.z - side.z * p.w, 1.0f, 0xFF808080u, 0, 0.5f, 1.0f};
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kStripVertices);
}
BENCHMARK(BM_PlainStripLoop);

}  // namespace
