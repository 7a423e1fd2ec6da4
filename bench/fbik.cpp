// Full-body IK on the 16-link humanoid (39 DOFs; a reach, two orientations
// and a centre-of-mass target): ns per iteration with the LU and the
// over-relaxation solver; the LU solve of one iteration's system beside a
// plain Gauss-Jordan solve of it; and N trees solved at once on their own
// workers (go/done) or on N caller threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/ik/fbik_test_tree.h"
#include "engine/ik/fbik_worker.h"
#include "engine/ik/ik_vector.h"

namespace {

namespace ft = orgl::fbik_test;

orgl::FbIkConstraint BenchConstraint(orgl::FbIkConstraintKind kind, u32 link, orgl::S_FLOAT_VECTOR4 target, u8 mask) {
  orgl::FbIkConstraint c{};
  c.offsetOrientation = {0, 0, 0, 1};
  c.linkOrdinal = link;
  c.target = target;
  c.componentMask = mask;
  c.kind = kind;
  c.weight = c.gain = 1.0f;
  return c;
}

// A humanoid, its tree, and the four constraints it solves toward.
struct Scene {
  explicit Scene(u32 mode = orgl::kFbIkSolveLu) : tree(body.MakeTree()) {
    constraints[0] = BenchConstraint(orgl::kFbIkPosition, ft::kLWrist, {55, 125, 15, 0}, 7);
    constraints[1] = BenchConstraint(orgl::kFbIkOrientation, ft::kHead, orgl::ik::AxisAngle({0, 1, 0, 0}, 0.3f), 7);
    constraints[2] = BenchConstraint(orgl::kFbIkOrientation, ft::kRWrist, orgl::ik::AxisAngle({1, 0, 0, 0}, 0.4f), 7);
    com.kind = orgl::kFbIkCentreOfMassPosition;
    com.target = {2, 100, 1, 0};
    com.componentMask = 5;
    com.weight = com.gain = 1.0f;
    if (!tree) return;
    tree->m_solverMode = mode;
    tree->m_constraints = constraints;
    tree->m_constraintCount = 3;
    tree->m_dynamicConstraints = &com;
    tree->m_dynamicCount = 1;
  }
  // Moves the reach target so that every iteration has work to do.
  void Step(int i) { constraints[0].target.x = 45.0f + 10.0f * std::sin(0.1f * static_cast<f32>(i)); }
  bool Iterate() { return tree->Iterate(constraints, 3, &com, 1); }

  ft::Humanoid body;
  ft::TreeHandle tree;
  orgl::FbIkConstraint constraints[3];
  orgl::FbIkDynamicConstraint com{};
};

void BM_FbIkIterate(benchmark::State& state) {
  Scene scene(static_cast<u32>(state.range(0)));
  if (!scene.tree) return state.SkipWithError("build");
  int i = 0;
  for (auto _ : state) {
    scene.Step(i++);
    if (!scene.Iterate()) return state.SkipWithError("iterate");
  }
  state.SetLabel(state.range(0) == orgl::kFbIkSolveLu ? "LU" : "SOR");
}
BENCHMARK(BM_FbIkIterate)->Arg(orgl::kFbIkSolveLu)->Arg(orgl::kFbIkSolveSor);

// The system of one iteration, solved by the tree's LU and by Gauss-Jordan.
void BM_FbIkSystemSolve(benchmark::State& state) {
  Scene scene;
  if (!scene.tree || !scene.Iterate()) return state.SkipWithError("iterate");
  const orgl::FbIkMatrix& a = scene.tree->m_system;
  const orgl::FbIkMatrix& r = scene.tree->m_rhs;
  const i32 n = a.rows;
  if (state.range(0) == 0) {
    orgl::FbIkLuDecomposition lu(scene.body.heap());
    orgl::FbIkMatrix x;
    x.allocator = scene.body.heap();
    for (auto _ : state) {
      if (!lu.Decompose(a) || !lu.BackSubstitute(r, &x)) return state.SkipWithError("lu");
      benchmark::DoNotOptimize(x.data);
    }
    orgl::FreeMatrix(&x);
    state.SetLabel("LU " + std::to_string(n) + " rows");
  } else {
    std::vector<f32> m(static_cast<size_t>(n) * (n + 1));
    for (auto _ : state) {
      for (i32 i = 0; i < n; ++i) {
        for (i32 j = 0; j < n; ++j) m[i * (n + 1) + j] = a.at(i, j);
        m[i * (n + 1) + n] = r.data[i];
      }
      for (i32 k = 0; k < n; ++k) {
        i32 p = k;
        for (i32 i = k + 1; i < n; ++i) {
          if (std::fabs(m[i * (n + 1) + k]) > std::fabs(m[p * (n + 1) + k])) p = i;
        }
        for (i32 j = 0; j <= n; ++j) std::swap(m[k * (n + 1) + j], m[p * (n + 1) + j]);
        const f32 inv = 1.0f / m[k * (n + 1) + k];
        for (i32 j = k; j <= n; ++j) m[k * (n + 1) + j] *= inv;
        for (i32 i = 0; i < n; ++i) {
          if (i == k) continue;
          const f32 f = m[i * (n + 1) + k];
          for (i32 j = k; j <= n; ++j) m[i * (n + 1) + j] -= f * m[k * (n + 1) + j];
        }
      }
      benchmark::DoNotOptimize(m.data());
    }
    state.SetLabel("Gauss-Jordan " + std::to_string(n) + " rows");
  }
}
BENCHMARK(BM_FbIkSystemSolve)->Arg(0)->Arg(1);

// N trees, each solved by its own worker: go to all, then wait for all.
void BM_FbIkWorkers(benchmark::State& state) {
  std::vector<std::unique_ptr<Scene>> scenes;
  for (int64_t i = 0; i < state.range(0); ++i) {
    scenes.push_back(std::make_unique<Scene>());
    if (!scenes.back()->tree) return state.SkipWithError("build");
  }
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (auto& s : scenes) {
      s->Step(step);
      orgl::RequestWorkerSolve(s->tree.get());
    }
    for (auto& s : scenes) orgl::WaitWorkerSolve(s->tree.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FbIkWorkers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// The same trees, each iterated by a caller thread of its own.
void BM_FbIkCallerThreads(benchmark::State& state) {
  Scene scene;
  if (!scene.tree) return state.SkipWithError("build");
  int step = 0;
  for (auto _ : state) {
    scene.Step(++step);
    if (!scene.Iterate()) return state.SkipWithError("iterate");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FbIkCallerThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
