// The shader state manager: the constant flush of a draw with a typical
// dirty set (a transform and two material colours) and the light packing
// with 8 lights of each kind, each beside recording the same command words
// raw; the per-draw record state, skinning technique and palette count,
// changing every draw and unchanged, beside plain stores of the same words.
// Only the recording side runs: every batch is thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/headless_device.h"
#include "engine/gfx/shader.h"
#include "engine/shader/shader_state_manager.h"

namespace {

using namespace orgl;

constexpr u32 kDraws = 256;

struct State : talv::bench::HeadlessDevice {
  State() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    manager = CShaderStateManager::GetInstance(device, nullptr);
    // Bound by hand at fixed places of buffer 0 of the vertex stage.
    Bind(eST_TRANSFORM, eTS_W2P, MakeConstantLocation(0, 0, 0));
    Bind(eST_MATERIAL, eMS_DIFF, MakeConstantLocation(0, 64, 0));
    Bind(eST_MATERIAL, eMS_AMB, MakeConstantLocation(0, 80, 0));
    for (u32 slot = eLS_DIR; slot <= eLS_OCC; ++slot) {
      Bind(eST_LIGHTING, slot, MakeConstantLocation(1, u16(16 * 32 * (slot - eLS_DIR)), 32), eSPS_VERTEX);
      Bind(eST_LIGHTING, slot, MakeConstantLocation(1, u16(16 * 32 * (slot - eLS_DIR)), 32), eSPS_PIXEL);
    }
    for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind) {
      environment.counts[kind] = 8;
      environment.lights[kind] = lights[kind];
    }
    manager->SetEnvironment(&environment);
  }
  ~State() {
    manager->SetEnvironment(nullptr);
    ReleaseResourceRef(manager);
  }
  void Bind(u32 table, u32 slot, u32 location, u32 stage = eSPS_VERTEX) {
    S_SHADER_PARAM& s = manager->GetTable(table)->Slot(slot);
    s.variable[stage] = location;
    s.counts[stage] = u16(ConstantElements(location));
    manager->GetTable(table)->m_active |= u64{1} << slot;
  }

  CShaderStateManager* manager = nullptr;
  S_SCENE_ENVIRONMENT environment{};
  S_FLOAT_VECTOR4 lights[eLIGHT_KINDS][8 * 6] = {};
};

State& Get() {
  static State state;
  return state;
}

void BM_CommitConstants(benchmark::State& state) {
  State& s = Get();
  S_FLOAT_MATRIX44 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  f32 colour[4] = {1, 1, 1, 1};
  CShaderParameterTable* transform = s.manager->GetTable(eST_TRANSFORM);
  CShaderParameterTable* material = s.manager->GetTable(eST_MATERIAL);
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      m.m[3][0] = colour[0] = f32(i);
      transform->SetShaderConstantMatrix(eTS_W2P, &m.m[0][0]);
      material->SetShaderConstantVector(eMS_DIFF, colour);
      material->SetShaderConstantVector(eMS_AMB, colour);
      s.manager->CommitConstants();
    }
    s.device->ResetList();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDraws);
}
BENCHMARK(BM_CommitConstants);

// The same three commands recorded directly.
void BM_CommitConstantsRaw(benchmark::State& state) {
  State& s = Get();
  S_FLOAT_MATRIX44 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  f32 colour[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      m.m[3][0] = colour[0] = f32(i);
      s.device->SetShaderConstants(kStageVertex, MakeConstantLocation(0, 0, 0), &m, 64);
      s.device->SetShaderConstants(kStageVertex, MakeConstantLocation(0, 64, 0), colour, 16);
      s.device->SetShaderConstants(kStageVertex, MakeConstantLocation(0, 80, 0), colour, 16);
    }
    s.device->ResetList();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDraws);
}
BENCHMARK(BM_CommitConstantsRaw);

void BM_PackLights(benchmark::State& state) {
  State& s = Get();
  const u32 limits[4] = {8, 8, 8, 8};
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      s.manager->SetDirLights(0, 8);
      s.manager->PackLights(limits);
      s.manager->ClearLightsDirty();
    }
    s.device->ResetList();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDraws);
}
BENCHMARK(BM_PackLights);

// The fourteen array commands PackLights records, recorded directly.
void BM_PackLightsRaw(benchmark::State& state) {
  State& s = Get();
  static const S_FLOAT_VECTOR4 data[32] = {};
  const u32 registers[7] = {24, 16, 32, 24, 16, 8, 6};
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i)
      for (u32 k = 0; k < 7; ++k)
        for (u32 stage : {kStageVertex, kStagePixel})
          s.device->SetShaderConstantArray(stage, MakeConstantLocation(1, u16(16 * 32 * k), 32), 0, registers[k], 16,
                                           data);
    s.device->ResetList();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDraws);
}
BENCHMARK(BM_PackLightsRaw);

// Two draws' record state word and colours, skinning technique and bone count.
constexpr S_FLOAT_VECTOR4 kRecords[2][4] = {{{0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
                                           {{1, 0.5f, 0.5f, 1}, {0.5f, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}}};
constexpr u32 kWords[2] = {0x0011, 0x1111}, kTechniques[2] = {2, 4}, kMatrices[2] = {32, 64};

// Per draw: the record state word, the skinning technique and the palette
// count, alternating between two draws' values (range(0) = 1) or repeating
// one (range(0) = 0).
void BM_DrawState(benchmark::State& state) {
  State& s = Get();
  const bool changing = state.range(0) != 0;
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      const u32 k = changing ? i & 1 : 0;
      s.manager->SetVertexSources(kWords[k], kRecords[k]);
      s.manager->SetSkinInfluences(kTechniques[k]);
      s.manager->SetPaletteMatrixCount(kMatrices[k]);
    }
    benchmark::DoNotOptimize(s.manager->GetTable(eST_MATERIAL)->m_dirty);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawState)->Arg(0)->Arg(1);

// The same words and colours stored plainly, without comparing.
void BM_DrawStateRaw(benchmark::State& state) {
  State& s = Get();
  const bool changing = state.range(0) != 0;
  CShaderParameterTable* material = s.manager->GetTable(eST_MATERIAL);
  CShaderParameterTable* scene = s.manager->GetTable(eST_SCENE);
  CShaderParameterTable* transform = s.manager->GetTable(eST_TRANSFORM);
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      const u32 k = changing ? i & 1 : 0;
      for (u32 slot = 0; slot < 4; ++slot) {
        std::memcpy(material->Slot(slot).value.floats, &kRecords[k][slot], 16);
        material->m_dirty |= u64{1} << slot;
      }
      material->Slot(eMS_SPEC_ON).value.words[0] = kWords[k] >> 8 & 0xF;
      scene->Slot(eSS_BONE_LOOP).value.words[0] = kTechniques[k];
      transform->Slot(eTS_L2W).declaredCount = u16(3 * kMatrices[k]);
      scene->m_dirty |= u64{1} << eSS_BONE_LOOP;
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawStateRaw)->Arg(0)->Arg(1);

}  // namespace
