// The stage's grass files are archive data: any header and block file must
// give a field or a refusal, and building, updating and drawing what loaded
// must stay inside the files.
#include <cstring>
#include <vector>

#include "engine/scene/camera.h"
#include "engine/shader/shader_state_manager.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stage_grass.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"
#include "tools/fixtures/stage_grass.h"
#include "tools/fixtures/texture_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// One pass pairs the only vertex shader with the only pixel shader; each is index 0 in its own
// list. The pixel shader declares one constant, vColour, and the single texture list is empty.
talv::fixtures::ShaderFileSpec GrassShaderSpec() {
  talv::fixtures::ShaderFileSpec spec;
  spec.passCount = 1;
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
  spec.shaders[0] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Vertex, {})};
  spec.shaders[1] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vColour"})};
  spec.textureLists = {{0, {}}};
  talv::fixtures::ShaderFilePass pass;
  pass.shaders[0] = 0;
  pass.shaders[1] = 0;
  spec.passes = {pass};
  return spec;
}

// The bank-0 shaders come from a fake archive made once.
struct FuzzWorld {
  orgl::CDX11GraphicsDevice* device = talv::FuzzGraphicsDevice();
  orgl::CShaderStateManager* manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
  CTestHeap heap;
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  FuzzWorld() {
    // The source has to be installed and filled before the first field is created, since creating
    // a field loads its shaders.
    SetGameDataFileSource(&source, &fileHeap);
    for (u32 id : kStageGrassShaderFiles[0]) source.Set(id, talv::fixtures::WriteShaderFile(GrassShaderSpec()));
  }
};

std::vector<u8> Texture() {
  talv::fixtures::GtFile file;
  file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  return talv::fixtures::WriteTextureFile(file);
}

}  // namespace

// Input: u32 header size h, h header bytes, then the block file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for the whole run, so all inputs share its heaps and shader
  // manager. A field that is not destroyed before the return stays allocated in world.heap.
  static FuzzWorld world;
  if (size < 4) return 0;
  u32 headerSize;
  // Copied because the input bytes have no promised alignment for a u32.
  std::memcpy(&headerSize, data, 4);
  data += 4;
  size -= 4;
  // A header size beyond the input is cut to what is left: 14 bytes with h = 100 give a 10-byte
  // header and an empty block file. The subtraction in the load call below therefore cannot wrap.
  if (headerSize > size) headerSize = u32(size);
  CStage stage;
  CStageGrassField* field = CStageGrassField::Create(&world.heap, world.device);
  if (!field) return 0;
  // A refused load or build goes straight to Destroy, so Update and Draw run only on a field that
  // passed both.
  if (field->LoadFromMemory(&stage, data, headerSize, data + headerSize, u32(size - headerSize)) &&
      field->Build(1.0f)) {
    orgl::CCamera camera;
    camera.SetupAndUpdate({500, 800, 500, 1}, {500, 0, 600, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 20000.0f, 1.5f, 0.0f);
    field->UpdateWind(1.0f, 1.0f, {1, 0, 0, 0}, true);
    field->Update(camera);
    StageGrassPass pass;
    pass.context = world.device;
    // Bank 0 is the one bank whose shaders FuzzWorld supplies.
    field->Draw(pass, 0);
  }
  CStageGrassField::Destroy(field);
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  namespace fx = talv::fixtures;
  auto input = [](const fx::StageGrassHeader& h, const std::vector<std::vector<u8>>& blocks) {
    const std::vector<u8> header = fx::WriteStageGrassHeader(h);
    const std::vector<u8> file = fx::WriteStageGrassBlocks(blocks);
    // The first four bytes are kept for the header size, which the entry point reads back to split
    // the input.
    std::vector<u8> out(4);
    const u32 n = u32(header.size());
    std::memcpy(out.data(), &n, 4);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), file.begin(), file.end());
    return out;
  };
  fx::StageGrassHeader h = fx::StageGrassHeaderOf(2000, 2000, 1000.0f, 4, 4);
  fx::StageGrassKind kind;
  kind.words = {0.5f, 1.0f, 2.0f, 1.0f, 50.0f, 0, 0, 0, 0, 0, 0, 0};
  fx::StageGrassKind model = kind;
  model.modelFlag = 1;
  h.kinds = {kind, model};
  h.palettes = {{1, 1, {{0, 0, 0}, {1, 1, 1}}}, {2, 2, {{0, 0, 0}}}};
  // Two palettes exist, so ids 0 and 1 are valid, and the single 2 covers a cell whose id equals
  // the count.
  h.paletteMap = {0, 1, 2, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  h.scales.assign(16, 1.0f);
  h.indices.assign(16, 0x3F800000u);
  h.blockFlags = {{1, 1}, {0, 1}};
  std::vector<std::vector<std::uint8_t>> seeds = {input(h, {Texture(), Texture()})};
  h.parameters[15] = 1;
  // One flag entry now goes with one texture, because the block file must hold as many blocks as
  // the header has flags.
  h.blockFlags = {{0, 1}};
  seeds.push_back(input(h, {Texture()}));
  seeds.push_back(input(fx::FixtureStageGrassHeader(), {Texture()}));  // the fixture battle stage's
  return seeds;
}
