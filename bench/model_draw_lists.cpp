// A frame's model collection: AddMeshToDrawList + End for 345 models of 8
// groups (four parts each, three opaque) into a 1024-bucket list, beside a
// std::sort of the same part records by (slot, depth).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/render/model_draw_list.h"

namespace {

constexpr u32 kModels = 345, kGroups = 8, kParts = 4;

struct SGroup {
  orgl::S_MODEL_MESH_GROUP head{};
  orgl::S_MODEL_MESH* meshes[kParts]{};
};

class CBenchList final : public CModelDrawList {
 public:
  void Draw(orgl::CScene*) override {}
};

struct State {
  State() {
    parts.resize(kGroups * kParts);
    groups.resize(kGroups);
    meshes.resize(kGroups);
    for (u32 g = 0; g < kGroups; ++g) {
      for (u32 p = 0; p < kParts; ++p) {
        parts[g * kParts + p].resourceSlot = static_cast<i16>((g * 37 + p * 11) % 256);
        groups[g].meshes[p] = &parts[g * kParts + p];
      }
      groups[g].head.meshCountA = kParts - 1;
      groups[g].head.meshCountB = 1;
      meshes[g].group = &groups[g].head;
      meshes[g].groupIndex = static_cast<u8>(g);
    }
    for (u32 m = 0; m < kModels; ++m) depths.push_back(static_cast<f32>((m * 7919u) % 1000u) + 0.5f);
    words.assign(32768, 0);
    stack.Init(reinterpret_cast<u32*>(words.data()), 65536);
    if (!list.AllocateBuffers(&heap, 1024, 4096, 1024)) std::abort();
  }
  CTestHeap heap;
  std::vector<orgl::S_MODEL_MESH> parts;
  std::vector<SGroup> groups;
  std::vector<SDrawMesh> meshes;
  std::vector<f32> depths;
  std::vector<u64> words;
  CDrawWordStack stack;
  CBenchList list;
};

void BM_CollectAndEnd(benchmark::State& bench) {
  State s;
  for (auto _ : bench) {
    const u32 frame = s.stack.PushFrame();
    if (!s.list.Begin(&s.stack)) std::abort();
    for (u32 m = 0; m < kModels; ++m)
      if (!AddMeshToDrawList(&s.list, &s.meshes[m % kGroups], s.depths[m], 0, 0, 0, 0, nullptr)) std::abort();
    s.list.End(false, false, false);
    s.stack.PopFrame(frame);
    benchmark::DoNotOptimize(s.list.Entries());
  }
  bench.SetItemsProcessed(bench.iterations() * kModels);
}
BENCHMARK(BM_CollectAndEnd);

void BM_StdSortBySlotAndDepth(benchmark::State& bench) {
  State s;
  struct SRecord {
    i16 slot;
    f32 depth;
    const orgl::S_MODEL_MESH* part;
  };
  std::vector<SRecord> records;
  records.reserve(kModels * kParts);
  for (auto _ : bench) {
    records.clear();
    for (u32 m = 0; m < kModels; ++m)
      for (u32 p = 0; p < kParts; ++p) {
        const orgl::S_MODEL_MESH* part = s.groups[m % kGroups].meshes[p];
        records.push_back({part->resourceSlot, s.depths[m], part});
      }
    std::sort(records.begin(), records.end(), [](const SRecord& a, const SRecord& b) {
      return a.slot != b.slot ? a.slot < b.slot : a.depth < b.depth;
    });
    benchmark::DoNotOptimize(records.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kModels);
}
BENCHMARK(BM_StdSortBySlotAndDepth);

}  // namespace
