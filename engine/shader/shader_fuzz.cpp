// Shaders are made from shader-set files of the archives: whatever the
// bytes, creation (eager and lazy, with an accessory registered) either
// fails or gives a shader that begins, runs every pass with its commit and
// ends, with texture-stage lists and variant requests taken from the same
// bytes; releasing it returns every byte to the heap.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "platform/platform.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

using namespace orgl;

// An accessory with one constant that commits a value each draw.
const S_SHADER_PARAM_DESC kParams[] = {{"fFuzz", 1u << eSPS_PIXEL, eSPT_FLOAT, 0}};

class CFuzzAccessory : public CShaderAccessory {
 public:
  const S_SHADER_PARAM_LIST* ResolveConstants(const S_SHADER_PARAM_LIST* previous) override {
    m_node = {previous, CShaderParameterTable::CountSlots(previous), 1, kParams};
    m_slot = m_node.first;
    return &m_node;
  }
  void Commit(CShader* shader) override {
    if (shader->m_ownTable) shader->m_ownTable->SetShaderConstantFloat(m_slot, 1.0f);
  }
  S_SHADER_PARAM_LIST m_node{};
  u32 m_slot = 0;
};

class CFuzzCreator : public CShaderAccessoryCreator {
 public:
  CFuzzCreator() : CShaderAccessoryCreator("NormalMap") {}
  u32 GetConstantCount(const S_SHADER_ACCESSORY_DESC&) const override { return 1; }
  u32 GetAccessorySize(const S_SHADER_ACCESSORY_DESC&) const override { return sizeof(CFuzzAccessory); }
  CShaderAccessory* Create(void* memory, const S_SHADER_ACCESSORY_DESC&) const override {
    return new (memory) CFuzzAccessory();
  }
};

struct S_WORLD {
  CDX11GraphicsDevice* device;
  CShaderStateManager* manager;
  CDX11TexContext* textures;
};

S_WORLD& World() {
  static S_WORLD world = [] {
    CDX11GraphicsDevice* d = talv::FuzzRecordingDevice();
    static CFuzzCreator creator;
    S_WORLD w{d, CShaderStateManager::GetInstance(d, nullptr), d->CreateTexContext(2)};
    for (i32 i = 0; i < 2; ++i) w.textures->SetSlot(i, &d->CreateTexture(4, 4, 1, 0, 0, 0)->m_binding);
    return w;
  }();
  return world;
}

// The first bytes of the input as a texture-stage list and variant requests.
struct S_REQUESTS {
  S_TEXTURE_STAGE_LIST list;
  u32 words[12];
};

void Drive(CShader* shader, const S_REQUESTS& r, CDX11TexContext* textures) {
  shader->SelectStateBlock0(r.words);
  shader->SelectOptionBits(r.words[1]);
  shader->SetSkinningConfig(r.words[2] & 0xFF, r.words[3] & 0x1FF, r.words[4], r.words[5] & 0xF);
  const S_FLOAT_VECTOR4 colours[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
  shader->SetVertexSourceConfig(r.words[6], colours);
  shader->SelectStateBlock5(r.words);
  shader->SetTextureStageList(&r.list, textures, r.words[7] & 3);
  shader->m_flags |= CShader::kFlagTechniquePending;
  if (!shader->Begin()) return;
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes && p < 16; ++p) {
    if (!shader->BeginPass(p)) continue;
    shader->CommitChanges();
    shader->EndPass();
  }
  shader->End();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  S_WORLD& w = World();
  IMemoryAllocator* heap = w.device->GetAllocator();
  S_REQUESTS requests{};
  if (data) std::memcpy(&requests, data, std::min(size, sizeof requests));
  // The context keeps the constant-buffer shadows a shader made it grow:
  // the second round must end where the first did.
  u64 used = 0;
  for (u32 round = 0; round < 2; ++round) {
    used = heap->GetUsedSize();
    for (bool eager : {true, false}) {
      CByteArrayInputStream stream;
      stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
      CShaderFile* file = CShaderFile::Load(&stream, heap, nullptr);
      if (!file) return 0;
      if (CShader* shader = CreateShader<CShader>(w.device, file, 0, nullptr, heap, eager)) {
        Drive(shader, requests, w.textures);
        ReleaseOwnedResource(shader);
      }
      w.device->ResetList();
    }
  }
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::ShaderFileLayout;
  using plat::dxbc::ProgramType;
  std::vector<std::vector<std::uint8_t>> seeds;
  for (ShaderFileLayout layout : {ShaderFileLayout::S2G1000, ShaderFileLayout::S2G3000, ShaderFileLayout::LHSV7110}) {
    talv::fixtures::ShaderFileSpec spec = talv::fixtures::SampleShaderFileSpec(layout);
    spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
    spec.accessories = {{HashAccessoryName("NormalMap"), 2, {}, "NormalMap"}};
    seeds.push_back(talv::fixtures::WriteShaderFile(spec));
  }
  // Texture stages, a compute pass and shadows.
  talv::fixtures::ShaderFileSpec spec = talv::fixtures::SampleShaderFileSpec(ShaderFileLayout::S2G3000);
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0x100041};
  spec.shaders[5] = {talv::fixtures::MinimalShaderBytes(ProgramType::Compute)};
  spec.stateCounts = {1, 0, 0, 0, 2, 0, 0};
  spec.accessories.clear();
  spec.passes.resize(4);
  for (talv::fixtures::ShaderFilePass& p : spec.passes) p.shaders = {0, 1, -1, -1, -1, 0};
  seeds.push_back(talv::fixtures::WriteShaderFile(spec));
  return seeds;
}
