// The shader base class per draw: BeginPass + CommitChanges with an
// unchanged material (one constant changed) and with a texture-stage list
// that changes every draw, each beside recording the same command words
// raw; the constant upload per dirty slot (1, 8 and 64 of 64 slots) beside
// the same words raw; the closest-match search over 64 lighting records
// beside a memcmp scan. Only the recording side runs: every batch is
// thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/headless_device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using plat::dxbc::ProgramType;

// Each batch records this many draws and then resets the list, so the cost of one reset is spread
// over 256 draws in every per-draw time below.
constexpr u32 kDraws = 256;

const S_SHADER_PARAM_DESC kColour[] = {{"vColour", 1u << eSPS_PIXEL, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_LIST kColourList = {nullptr, 0, 1, kColour};

class CColourShader : public CShader {
 public:
  static const S_SHADER_PARAM_LIST* OwnParameters() { return &kColourList; }
};

// Writes the spec into a byte buffer and parses it back through a stream, so the benchmarks use a
// shader file built by the ordinary loader. The result belongs to the caller; the lighting file,
// for instance, is released in ~State.
CShaderFile* Load(const talv::fixtures::ShaderFileSpec& spec) {
  const std::vector<u8> bytes = talv::fixtures::WriteShaderFile(spec);
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  return CShaderFile::Load(&stream, nullptr, nullptr);
}

// Packs words into a record of the given size. The resize fills the missing words with zero: two
// words and a size of 40 give ten words, the last eight of them zero. The size must be a multiple
// of 4, because the copy reads that many bytes from bytes / 4 words.
std::vector<u8> Words(std::vector<u32> words, u32 bytes) {
  words.resize(bytes / 4);
  std::vector<u8> out(bytes);
  std::memcpy(out.data(), words.data(), bytes);
  return out;
}

struct State : talv::bench::HeadlessDevice {
  // The base class is constructed first, so the device already exists when the body creates the
  // manager, the shader and the textures on it.
  State() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    manager = CShaderStateManager::GetInstance(device, nullptr);
    talv::fixtures::ShaderFileSpec spec;
    spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
    spec.shaders[0] = {talv::fixtures::ShaderWithConstants(ProgramType::Vertex, {})};
    spec.shaders[1] = {talv::fixtures::ShaderWithConstants(ProgramType::Pixel, {"vColour"})};
    spec.textureLists = {{0, {}}};
    spec.stateRecords[4] = {Words({kStagesCoordsFree | kStagesBlendComputed, 2}, 40)};
    talv::fixtures::ShaderFilePass pass;
    pass.shaders[0] = pass.shaders[1] = 0;
    spec.passes = {pass};
    shader = CreateShader<CColourShader>(device, Load(spec), 0, nullptr, nullptr, true);
    textures = device->CreateTexContext(2);
    for (i32 i = 0; i < 2; ++i) {
      made[i] = device->CreateTexture(4, 4, 1, 0, 0, 0);
      textures->SetSlot(i, &made[i]->m_binding);
    }
    // The two lists name the same two textures in opposite order: list 0 has 0 then 1, list 1 has
    // 1 then 0. Switching between them therefore changes the texture of both stages, which is what
    // the raw variant records by hand.
    for (u32 k = 0; k < 2; ++k) {
      lists[k].entryCount = lists[k].stageCount = 2;
      lists[k].spMap = -1;
      lists[k].entries[0] = {u16(k), 0, 0, 0, 1, 1};
      lists[k].entries[1] = {u16(1 - k), 1, 0, 0, 1, 1};
    }
    // Begin is called once here and matched by the End in ~State, so every benchmark that draws
    // with the shader runs inside this one Begin. A failed load or Begin stops the program before
    // anything is timed.
    if (!shader || !shader->Begin()) std::abort();
    // Looked up through the pixel stage binding once Begin has succeeded. The raw benchmarks pass
    // this location straight to the device, so they write the same constant as SetConstantByName.
    colour = shader->m_stageBindings[eSPS_PIXEL][0]->shader->FindConstantLocation("vColour");

    // 64 lighting records, the last one asked for.
    talv::fixtures::ShaderFileSpec many = spec;
    // Twelve words make the 48 bytes of a record. Only the first and last word depend on i: record
    // 63 starts with 1008 and ends with 63. No two records are equal, so an exact search for the
    // last one has a single answer.
    for (u32 i = 0; i < 64; ++i) many.stateRecords[0].push_back(Words({i << 4, 8, 8, 8, 8, 1, 1, 0, 0, 0, 0, i}, 48));
    // The copied spec still carries the texture stage record of the colour shader, which this file
    // does without. The pass is then repeated 64 times, as many as there are lighting records.
    many.stateRecords[4].clear();
    many.passes.assign(64, pass);
    lighting = Load(many);
  }
  // End comes before the shader is released. The device lives in the base class, which is
  // destroyed after this body, so it is still there for all of these releases.
  ~State() {
    shader->End();
    ReleaseOwnedResource(shader);
    ReleaseOwnedResource(lighting);
    ReleaseResourceRef(textures);
    for (CDX11Texture* t : made) ReleaseResourceRef(t);
    ReleaseResourceRef(manager);
  }

  CShaderStateManager* manager = nullptr;
  CShader* shader = nullptr;
  CShaderFile* lighting = nullptr;
  CDX11TexContext* textures = nullptr;
  CDX11Texture* made[2] = {};
  S_TEXTURE_STAGE_LIST lists[2] = {};
  u32 colour = 0;
};

// Built on the first call and shared by the benchmarks of this file. They call it ahead of their
// timed loop, so set-up is not measured. What one benchmark sets on the shader, such as a texture
// stage list, is still set when the next one runs.
State& Get() {
  static State state;
  return state;
}

// The same pass is begun for every draw and only the colour moves. Its first component runs from 0
// to 255 and falls back to 0 in the next batch, so no draw repeats the value of the draw before
// it, even across a batch boundary.
void BM_DrawUnchangedMaterial(benchmark::State& state) {
  State& s = Get();
  f32 v[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      v[0] = f32(i);
      (void)s.shader->BeginPass(0);
      s.shader->SetConstantByName("vColour", eSPT_FLOAT4, 1, v);
      s.shader->CommitChanges();
    }
    // Throws away the recorded commands, so the list does not grow from one iteration to the next.
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawUnchangedMaterial);

// The one constant command of such a draw.
void BM_DrawUnchangedMaterialRaw(benchmark::State& state) {
  State& s = Get();
  f32 v[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      v[0] = f32(i);
      s.device->SetShaderConstants(kStagePixel, s.colour, v, 16);
    }
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawUnchangedMaterialRaw);

void BM_DrawChangedStages(benchmark::State& state) {
  State& s = Get();
  f32 v[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      v[0] = f32(i);
      // Even draws use list 0 and odd draws list 1. A batch ends on draw 255 with list 1 and the
      // next starts with list 0, so the list also changes between batches. It is set before
      // BeginPass, which is part of the measured draw.
      s.shader->SetTextureStageList(&s.lists[i & 1], s.textures, 0);
      (void)s.shader->BeginPass(0);
      s.shader->SetConstantByName("vColour", eSPT_FLOAT4, 1, v);
      s.shader->CommitChanges();
    }
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawChangedStages);

// Its two texture commands and the constant.
void BM_DrawChangedStagesRaw(benchmark::State& state) {
  State& s = Get();
  f32 v[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) {
      v[0] = f32(i);
      // Draw 0 puts texture 0 on stage 0 and texture 1 on stage 1; draw 1 swaps them, matching the
      // two stage lists.
      s.device->SetTextureSampler(kStagePixel, 0, &s.made[i & 1]->m_binding);
      s.device->SetTextureSampler(kStagePixel, 1, &s.made[1 - (i & 1)]->m_binding);
      s.device->SetShaderConstants(kStagePixel, s.colour, v, 16);
    }
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kDraws);
}
BENCHMARK(BM_DrawChangedStagesRaw);

// A table of 64 float4 constants bound by hand at consecutive places.
struct Table {
  // The names and descriptions are static because the list points at the descriptions and these
  // point at the text, so the strings must outlive the constructor. A second Table rewrites the
  // same arrays with the same contents. The longest name, c63, fits easily in eight characters.
  Table() {
    static S_SHADER_PARAM_DESC descs[64];
    static const char* names[64];
    static char text[64][8];
    for (u32 i = 0; i < 64; ++i) {
      std::snprintf(text[i], sizeof text[i], "c%u", i);
      names[i] = text[i];
      descs[i] = {names[i], 1u << eSPS_VERTEX, eSPT_FLOAT4, 0};
    }
    list = {nullptr, 0, 64, descs};
    table.table.Initialize(&list);
    for (u32 i = 0; i < 64; ++i) {
      S_SHADER_PARAM& p = table.table.Slot(i);
      // A float4 takes 16 bytes, so slot 1 lies at offset 16 and slot 63 at 1008, and the whole
      // table spans 1024 bytes.
      p.variable[eSPS_VERTEX] = MakeConstantLocation(0, u16(16 * i), 0);
      const f32 v[4] = {f32(i), 0, 0, 1};
      table.table.SetShaderConstantVector(i, v);
    }
    // The slots were bound by hand, so their active bits are set by hand too: one for each of the
    // 64.
    table.table.m_active = ~u64{0};
  }
  S_SHADER_PARAM_LIST list{};
  TShaderParameterTable<64> table;
};

void BM_UploadMasked(benchmark::State& state) {
  State& s = Get();
  // Static, so the table is filled once although the library calls this function repeatedly, with
  // different arguments and iteration counts.
  static Table t;
  const u32 n = u32(state.range(0));
  // Sets the lowest n bits: 8 gives 0xFF. Shifting a 64-bit value by 64 is undefined, so the full
  // table gets its mask separately.
  const u64 mask = n == 64 ? ~u64{0} : (u64{1} << n) - 1;
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i) t.table.table.UploadMasked(s.device, mask);
    s.device->ResetList();
  }
  // Counts slots rather than draws, so the times for 1, 8 and 64 slots can be compared directly.
  state.SetItemsProcessed(i64(state.iterations()) * kDraws * n);
}
BENCHMARK(BM_UploadMasked)->Arg(1)->Arg(8)->Arg(64);

void BM_UploadMaskedRaw(benchmark::State& state) {
  State& s = Get();
  // A separate table from the one in BM_UploadMasked, with the same offsets and values, so both
  // benchmarks record equal constants.
  static Table t;
  const u32 n = u32(state.range(0));
  for (auto _ : state) {
    for (u32 i = 0; i < kDraws; ++i)
      for (u32 k = 0; k < n; ++k)
        s.device->SetShaderConstants(kStageVertex, MakeConstantLocation(0, u16(16 * k), 0),
                                     t.table.table.Slot(k).value.floats, 16);
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kDraws * n);
}
BENCHMARK(BM_UploadMaskedRaw)->Arg(1)->Arg(8)->Arg(64);

void BM_FindStateBlock0(benchmark::State& state) {
  State& s = Get();
  // The request points at record 63 inside the file itself, so an exact match exists, and it is
  // the last record.
  const u8* request = s.lighting->GetStateBlock(0, 63);
  i32 found = 0;
  for (auto _ : state) {
    bool exact = false;
    found += s.lighting->FindStateBlock0(request, &exact);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(i64(state.iterations()));
}
BENCHMARK(BM_FindStateBlock0);

// Stops at the first equal record. Since records already differ in their first word, 63
// comparisons fail and the 64th succeeds. Unlike the search above, it has no answer for a request
// that equals no record.
void BM_FindStateBlock0Memcmp(benchmark::State& state) {
  State& s = Get();
  const u8* request = s.lighting->GetStateBlock(0, 63);
  i32 found = 0;
  for (auto _ : state) {
    for (u32 i = 0; i < 64; ++i)
      if (std::memcmp(s.lighting->GetStateBlock(0, i), request, 48) == 0) {
        found += i32(i);
        break;
      }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(i64(state.iterations()));
}
BENCHMARK(BM_FindStateBlock0Memcmp);

}  // namespace
