// Fuzz target of the shader translator's input: containers whose program
// chunk is mutated reach the program checker and, when it accepts them, the
// translator itself (the checksum is stamped again so mutations get past it).
#include "platform/dxbc/container.h"
#include "platform/dxbc/program.h"
#include "platform/gpu/shader_translator.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/fuzz.h"

namespace {

plat::gpu::ShaderTranslator* Translator() {
  static std::unique_ptr<plat::gpu::ShaderTranslator> t = plat::gpu::LoadVkd3dShaderTranslator(nullptr);
  return t.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<plat::dxbc::Chunk> chunks;
  std::string error;
  if (!plat::dxbc::ReadContainer(data, size, false, &chunks, &error)) return 0;
  std::vector<std::pair<u32, std::vector<u8>>> copy;
  for (const auto& c : chunks) copy.emplace_back(c.fourcc, std::vector<u8>(c.data.begin(), c.data.end()));
  std::vector<u8> stamped = plat::dxbc::WriteContainer(copy);
  // The gap scan walks any program, checked or not, inside its bounds.
  const std::vector<std::string> gaps = plat::dxbc::KnownSilentGaps(stamped.data(), stamped.size());
  // So does the executor's scan of sampled textures.
  (void)plat::dxbc::SampledPairs(stamped.data(), stamped.size());
  (void)plat::dxbc::DeclaredOutputs(stamped.data(), stamped.size());
  plat::dxbc::ProgramFacts facts;
  if (!plat::dxbc::CheckProgram(stamped.data(), stamped.size(), &facts, &error)) return 0;
  // The check's own walk finds the same gaps.
  if (facts.silentGaps != gaps) __builtin_trap();
  if (plat::gpu::ShaderTranslator* t = Translator()) {
    static constexpr plat::gpu::Stage kStages[] = {plat::gpu::Stage::Pixel, plat::gpu::Stage::Vertex,
                                                    plat::gpu::Stage::Geometry, plat::gpu::Stage::Hull,
                                                    plat::gpu::Stage::Domain, plat::gpu::Stage::Compute};
    plat::gpu::TranslateInput in{stamped, kStages[facts.programType]};
    in.tessellatorOutput = plat::gpu::TessellatorOutput::TriangleCw;
    in.partitioning = plat::gpu::TessellatorPartitioning::Integer;
    plat::gpu::TranslatedShader out;
    (void)t->Translate(in, &out, &error);
  }
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  return {talv::fixtures::TexturedTriangleVertexShader(), talv::fixtures::TexturedTrianglePixelShader(),
          talv::fixtures::UavWritesComputeShader(), talv::fixtures::GroupSharedComputeShader(),
          talv::fixtures::RefusedInstructionPixelShader(),
          talv::fixtures::MinimalShaderBytes(plat::dxbc::ProgramType::Hull),
          talv::fixtures::TriangleDomainShader(talv::fixtures::TessFactorUse::Read),
          talv::fixtures::VectorFirstbitHiPixelShader(), talv::fixtures::TriangleHullShader(5.0f),
          talv::fixtures::CentreWeightDomainShader(), talv::fixtures::InstancedTriangleGeometryShader(true)};
}
