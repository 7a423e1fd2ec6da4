// Fuzz target of the shader-container parser and the reflection over it.
#include "platform/dxbc/dxbc.h"
#include "platform/dxbc/reflection.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plat::dxbc;
  ShaderInfo info;
  // Without the checksum so that mutated containers reach the chunk readers.
  if (ParseShader(data, size, &info, nullptr, ParseOptions{false})) {
    // Whatever the parser accepts is written out and parsed again. The second result is not looked
    // at: the step drives the writer and the reader with field values that came from arbitrary
    // bytes.
    std::vector<u8> again = WriteShader(info);
    ShaderInfo round;
    ParseShader(again.data(), again.size(), &round);
  }
  ShaderReflection* r = nullptr;
  if (plat::SUCCEEDED(Reflect(data, size, &r))) {
    ShaderDesc d;
    r->GetDesc(&d);
    // Both loops run one index past the count, so the empty object behind a bad index is exercised
    // too. Zeroed descriptions keep bd.Variables at 0 when GetDesc fills nothing, and the inner
    // loop then runs once.
    for (u32 i = 0; i <= d.ConstantBuffers; ++i) {
      ConstantBufferReflection* cb = r->GetConstantBufferByIndex(i);
      BufferDesc bd{};
      cb->GetDesc(&bd);
      for (u32 j = 0; j <= bd.Variables; ++j) {
        VariableDesc vd{};
        TypeDesc td{};
        cb->GetVariableByIndex(j)->GetDesc(&vd);
        cb->GetVariableByIndex(j)->GetType()->GetDesc(&td);
      }
    }
    r->Release();
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& info : talv::fixtures::SampleShaders()) {
    seeds.push_back(plat::dxbc::WriteShader(info));
    plat::dxbc::ShaderInfo old = info;
    // Version 4 seeds the plain layout with its shorter variable records.
    old.majorVersion = 4;
    seeds.push_back(plat::dxbc::WriteShader(old, {.streamOutputSignature = true}));
  }
  return seeds;
}
