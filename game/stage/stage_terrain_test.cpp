// The stage terrain: the terrain file's load order, the view projection,
// the commands of its draw passes, and the stage terrain shader's maps.
#include "game/stage/stage_terrain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"
#include "engine/scene/terrain.h"
#include "engine/scene/terrain_display_list.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "engine/shader/terrain_shader.h"
#include "game/stage/stage_terrain_shader.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace stage_terrain_test {
namespace {

using PbTerrain = orgl::CPhysicallyBasedBlendMapTerrainShader;

// Unpacked stage-file data served from memory.
class CMemorySource final : public ISTBSource {
 public:
  // The source keeps its own copy of the bytes, so the vector a test built the section table from
  // may go away before the load reads it.
  explicit CMemorySource(std::vector<u8> bytes) : m_bytes(std::move(bytes)) {}
  u32 ReadAt(u8* destination, u32 offset, u32 count) override {
    // An offset at or past the end reads nothing, and this check also keeps the unsigned
    // subtraction below from wrapping. A read that runs over the end is cut short: with 100 bytes,
    // offset 90 and count 20 copy 10 bytes and return 10.
    if (offset >= m_bytes.size()) return 0;
    const u32 n = std::min<u32>(count, u32(m_bytes.size()) - offset);
    std::memcpy(destination, m_bytes.data() + offset, n);
    return n;
  }
  u32 GetSize() const override { return u32(m_bytes.size()); }

 private:
  std::vector<u8> m_bytes;
};

// Serves both as the technique of the second draw record and as a key of the shader section built
// for it, so the two sides have to use the same value.
constexpr u16 kExtraTechniqueKey = 0x2002;

// One physically based chunk over [0, 16]^2 drawn with the default technique;
// with draw flags, a second record that the textured passes draw with the
// extra-texture technique.
std::vector<u8> TerrainSection(u8 drawFlags = 0) {
  ::talv::fixtures::VfrvFile f = ::talv::fixtures::VfrvOneChunk();
  if (drawFlags) {
    ::talv::fixtures::VfrvDraw draw = f.draws[0];
    draw.flags = drawFlags;
    draw.technique = kExtraTechniqueKey;
    f.draws.push_back(draw);
    // All three range ends move to 2 so that the chunk's ranges take in the pushed record too. A
    // new record has to be counted here as well as appended to the draws.
    f.chunks[0].end = f.chunks[0].morph1End = f.chunks[0].morph2End = 2;
  }
  return ::talv::fixtures::WriteVfrvFile(f);
}

// The default key list holds one technique. A test whose terrain carries the extra-texture record
// has to pass that key as well.
std::vector<u8> ShaderSection(const std::string& name = "terrain", std::vector<u32> keys = {0x10000000u}) {
  return ::talv::fixtures::WriteShaderFile(::talv::fixtures::TerrainShaderSpec(keys, name));
}

// A texture set of one texture 2^log2Width wide.
std::vector<u8> TextureSection(u32 log2Width) {
  ::talv::fixtures::GtFile textures;
  // The width is the mark by which the tests tell the sets apart: log2Width 2 gives 4, 3 gives 8
  // and 4 gives 16.
  textures.textures.push_back(::talv::fixtures::GtPlain(log2Width, 1, 1));
  return ::talv::fixtures::WriteTextureFile(textures);
}

// Owns the source, the terrain and the display list of a test. Load overwrites the terrain pointer
// without destroying the old one, so a test that loads more than once has to call ReleaseMore in
// between.
class StageTerrainTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // The display list goes before the terrain that created it. Both pointers are cleared so that a
  // second call finds nothing left to release, which lets a test body call this between loads.
  void ReleaseMore() override {
    if (list) orgl::ReleaseResourceRef(list);
    list = nullptr;
    CStageTerrain::Destroy(terrain);
    terrain = nullptr;
  }
  // A failed load returns false but leaves the terrain in place, so a test can still look at what
  // was filled before the failure.
  bool Load(std::vector<std::vector<u8>> sections) {
    source = std::make_unique<CMemorySource>(::talv::fixtures::BuildSectionTable(sections));
    terrain = CStageTerrain::Create(nullptr, nullptr);
    EXPECT_NE(terrain, nullptr);
    return terrain && terrain->LoadStageTerrainFile(device, source.get());
  }
  // A missing set and a set with an empty slot 0 both give 0, so the tables of expected widths
  // need no separate null check.
  static u32 Width(orgl::CDX11TexContext* set) { return set && set->GetSlot(0) ? set->GetSlot(0)->width : 0; }

  std::unique_ptr<CMemorySource> source;
  CStageTerrain* terrain = nullptr;
  orgl::CTerrainDisplayList* list = nullptr;
};

// ---- loading -----------------------------------------------------------------------------------------

TEST_F(StageTerrainTest, TextureSetsFollowTheSectionCount) {
  // With five sections the only texture set, section 4, serves as both B and C, and A is absent. A
  // sixth section becomes A (8 wide), and a seventh takes over C (16 wide) while B stays at 4.
  struct Case {
    u32 sections;
    u32 a, b, c;  // widths; 0 none
  };
  // Section 4 is 4 wide, 5 is 8 wide, 6 is 16 wide.
  for (const Case k : {Case{4, 0, 0, 0}, Case{5, 0, 4, 4}, Case{6, 8, 4, 4}, Case{7, 8, 4, 16}}) {
    std::vector<std::vector<u8>> sections = {TerrainSection(), ShaderSection(), ShaderSection(), ShaderSection(),
                                             TextureSection(2), TextureSection(3), TextureSection(4)};
    // Cutting the full list keeps the file order fixed: terrain first, then three shaders, then up
    // to three texture sets. A count of 4 leaves no texture set at all.
    sections.resize(k.sections);
    EXPECT_TRUE(Load(sections)) << k.sections << " sections";
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(Width(terrain->GetTextureA()), k.a) << k.sections << " sections";
    EXPECT_EQ(Width(terrain->GetTextureB()), k.b) << k.sections << " sections";
    EXPECT_EQ(Width(terrain->GetTextureC()), k.c) << k.sections << " sections";
    for (const u32 slot : {0u, 2u, 3u}) EXPECT_NE(terrain->GetSlot(slot).shader, nullptr);
    EXPECT_EQ(terrain->GetSlot(1).shader, nullptr) << "slot 1 is never loaded";
    ASSERT_NE(terrain->GetTerrain(), nullptr);
    EXPECT_EQ(terrain->GetTerrain()->GetShader(), terrain->GetSlot(0).shader) << "bound to slot 0";
    // Each round loads into the same fixture members, so the terrain of this round has to go
    // before the next Load replaces the pointer.
    ReleaseMore();
  }
}

TEST_F(StageTerrainTest, FailuresOfTheSteps) {
  std::vector<u8> notS2g = ShaderSection();
  // Only the first four bytes change. The rest of the section stays a well-formed shader file, so
  // the refusal can come from the magic alone.
  std::memcpy(notS2g.data(), "LHSV", 4);
  const std::vector<u8> garbage(40, 0xAB);
  struct Case {
    const char* what;
    std::vector<std::vector<u8>> sections;
    bool loads;
  };
  // The steps differ in how they fail: a broken terrain, shader or texture C makes the whole load
  // fail, while a broken texture A is tolerated and the load still succeeds.
  const Case cases[] = {
      {"shader section of another magic", {TerrainSection(), ShaderSection(), notS2g, ShaderSection()}, false},
      {"broken terrain", {garbage, ShaderSection(), ShaderSection(), ShaderSection()}, false},
      {"broken texture A",
       {TerrainSection(), ShaderSection(), ShaderSection(), ShaderSection(), TextureSection(2), garbage},
       true},
      {"broken texture C",
       {TerrainSection(), ShaderSection(), ShaderSection(), ShaderSection(), TextureSection(2), TextureSection(3),
        garbage},
       false},
      {"too few sections", {TerrainSection(), ShaderSection()}, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Load(k.sections), k.loads) << k.what;
    ReleaseMore();
  }
  // The slot of the refused shader stays empty.
  EXPECT_FALSE(Load({TerrainSection(), ShaderSection(), notS2g, ShaderSection()}));
  // The three shader sections fill slots 0, 2 and 3 in that order, so the bad second one belongs
  // to slot 2. Slot 0 was filled earlier and is kept: a failed load does not roll back.
  EXPECT_NE(terrain->GetSlot(0).shader, nullptr);
  EXPECT_EQ(terrain->GetSlot(2).shader, nullptr);
}

TEST_F(StageTerrainTest, BindShaderRefusesAShaderOfAnotherFamily) {
  ASSERT_TRUE(Load({TerrainSection(), ShaderSection(), ShaderSection(), ShaderSection()}));
  auto* plain = static_cast<orgl::CBlendMapTerrainShader*>(
      Make<orgl::CBlendMapTerrainShader>(::talv::fixtures::TerrainShaderSpec({0x10000000u})));
  ASSERT_NE(plain, nullptr);
  // The refused shader is well formed and has the default key; it is its class that the physically
  // based terrain does not take. BindShader must still succeed afterwards with the terrain's own
  // slot shader.
  EXPECT_FALSE(terrain->GetTerrain()->SetShader(plain));
  EXPECT_TRUE(terrain->BindShader());
}

TEST_F(StageTerrainTest, AbortStopsTheLoad) {
  source = std::make_unique<CMemorySource>(::talv::fixtures::BuildSectionTable(
      {TerrainSection(), ShaderSection(), ShaderSection(), ShaderSection()}));
  terrain = CStageTerrain::Create(nullptr, nullptr);
  ASSERT_NE(terrain, nullptr);
  int asked = 0;
  // The lambda captures nothing and gets its counter through the context pointer. It answers false
  // on the first call and true from the second on, so exactly one step gets through.
  const auto abortSecond = [](void* c) { return ++*static_cast<int*>(c) >= 2; };
  EXPECT_FALSE(terrain->LoadStageTerrainFile(device, source.get(), abortSecond, &asked));
  // The terrain is the step that got through before the second question; the load then stopped
  // ahead of the shader for slot 0.
  EXPECT_NE(terrain->GetTerrain(), nullptr);
  EXPECT_EQ(terrain->GetSlot(0).shader, nullptr);
}

// ---- views -------------------------------------------------------------------------------------------

TEST_F(StageTerrainTest, ProjectionOfTheStage) {
  // The projection depends on the stage number alone here: no file is loaded and no display list
  // is passed. The terrain is a local one, so the test destroys it itself.
  CStageTerrain* t = CStageTerrain::Create(nullptr, nullptr);
  ASSERT_NE(t, nullptr);
  orgl::CCamera camera;
  // The divisor depends on the stage: 70 and 72 use 60000, while 69 and 75, on either side of
  // them, use 64000.
  for (const auto& [stage, r] : {std::pair{72u, 60000.0f}, std::pair{70u, 60000.0f}, std::pair{75u, 64000.0f},
                                 std::pair{69u, 64000.0f}}) {
    t->UpdateView(nullptr, camera, stage);
    // The three coordinates differ in size and sign, so a swapped or unflipped axis shows. World x
    // and z are divided by the range and become x and y, and the height becomes a negated,
    // unscaled z: for 60000 the result is (0.02, -0.01, -30).
    const orgl::S_FLOAT_VECTOR4 v{1200.0f, 30.0f, -600.0f, 1.0f};
    orgl::S_FLOAT_VECTOR4 out;
    Vec4Transform(&out, &t->GetProjection(), &v);
    EXPECT_FLOAT_EQ(out.x, 1200.0f / r) << stage;
    EXPECT_FLOAT_EQ(out.y, -600.0f / r) << stage;
    EXPECT_FLOAT_EQ(out.z, -30.0f) << stage;
    EXPECT_FLOAT_EQ(out.w, 1.0f) << stage;
  }
  CStageTerrain::Destroy(t);
}

// ---- passes ------------------------------------------------------------------------------------------

class CLoggedRenderServices final : public IStageRenderServices {
 public:
  bool IsDepthReversed() const override { return reversed; }
  // Each call is logged in order, null included, so a test can see both that a pass set its target
  // and that it took it away again.
  void SetDrawTarget(SStageDrawTarget* target) override { targets.push_back(target); }
  bool reversed = false;
  std::vector<SStageDrawTarget*> targets;
};

class StageTerrainPassTest : public StageTerrainTest {
 protected:
  void SetUp() override {
    StageTerrainTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this one has to stop
    // by itself before it uses a device that may not exist.
    if (HasFatalFailure()) return;
    // Five sections give the terrain texture sets B and C from the same section, and no set A.
    ASSERT_TRUE(Load({TerrainSection(), ShaderSection(), ShaderSection(), ShaderSection(), TextureSection(2)}));
    list = terrain->CreateDisplayList();
    ASSERT_NE(list, nullptr);
    // The second point, (8, 0, 8), is the middle of the chunk over [0, 16]^2. The count check
    // below makes sure that the list has something to draw, as the pass tests rely on it.
    camera.SetupAndUpdate({-20, 40, -20, 1}, {8, 0, 8, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.5f, 0.0f);
    terrain->UpdateViewNoLod(list, camera);
    ASSERT_GT(list->GetCount(), 0u);
    pass.context = device;
    pass.displayList = list;
    // The target is only an identity here: the logging services store the pointer and the tests
    // compare it, so any distinct non-null address will do.
    pass.target = reinterpret_cast<SStageDrawTarget*>(&camera);
    // The pass reports the shader it began through this pointer, which is how the shadow test
    // learns which one became current.
    pass.currentShader = &current;
  }
  // Every state a pass sets, set the other way first, so each is recorded.
  void Unsettle() {
    device->SetBlendEnable(0, true);
    device->SetBlendFunction(0x000001);
    device->SetAlphaTest(true);
    device->SetDepthTest(false);
    device->SetDepthFunc(1);
    device->SetDepthWrite(false);
    device->SetFillMode(2);
    device->SetCullMode(1);
    device->SetColorWriteBits(0, 0, false);
    // This mask matters beyond being different: the depth pass test expects target 1 to come back
    // with its colours on and its alpha off, which follows from these bits.
    device->SetColorWriteBits(1, 3, false);
    device->SetStencilWriteMask(0);
  }

  orgl::CCamera camera;
  CLoggedRenderServices services;
  SStageTerrainPass pass;
  orgl::CShader* current = nullptr;
};

// The lines before the first line starting with `until`.
std::vector<std::string> Before(const std::vector<std::string>& log, const std::string& until) {
  std::vector<std::string> out;
  for (const std::string& line : log) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. If no line matches, the whole log is returned, and a missing command shows up
    // as a list that is too long.
    if (line.rfind(until, 0) == 0) break;
    out.push_back(line);
  }
  return out;
}
std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}
std::vector<std::string> Last(const std::vector<std::string>& log, size_t n) {
  // The count is clipped to the size of the log, so a short log comes back whole instead of giving
  // an iterator before its beginning.
  return {log.end() - std::min(n, log.size()), log.end()};
}

TEST_F(StageTerrainPassTest, DepthPassDrawsUntintedAndCommitsThePendingFog) {
  orgl::CDX11Surface* const colour[2] = {device->GetBackBufferSurface(), device->GetBackBufferSurface()};
  // The manager is reached through slot 0's shader although the pass below runs on slot 1. The
  // checks hold because the pass does not go through the empty slot's shader to set this state.
  orgl::CShaderStateManager* sm = terrain->GetSlot(0).shader->m_stateManager;
  sm->SetMaterialColor({0.5f, 0.5f, 0.5f, 0.5f});
  sm->m_fogMode = orgl::eFOG_LINEAR;
  sm->m_fogStyle = 0;
  orgl::S_FOG_BLOCK fog{};
  fog.mode = orgl::eFOG_LINEAR;
  fog.start = 10;
  fog.end = 100;
  // The block is only kept and marked as pending here. Once committed, the first float of the fog
  // slot is -1 / (end - start), so 10 to 100 gives -1/90.
  sm->m_fog = fog;
  sm->m_fogPending = 1;
  // Slot 1 is never loaded: the state is still set, nothing draws over it.
  terrain->DrawDepthPass(1, pass, &services, colour, device->GetDepthSurface());
  const orgl::S_FLOAT_VECTOR4& m = sm->GetMaterialColor();
  EXPECT_EQ(std::vector<f32>({m.x, m.y, m.z, m.w}), (std::vector<f32>{1, 1, 1, 1}));
  EXPECT_EQ(sm->m_fogPending, 0);
  EXPECT_FLOAT_EQ(sm->GetTable(orgl::eST_LIGHTING)->Slot(orgl::eLS_FOG).value.floats[0], -1.0f / 90.0f)
      << "the kept block was committed";
}

TEST_F(StageTerrainPassTest, DepthPass) {
  orgl::CDX11Surface* const colour[2] = {device->GetBackBufferSurface(), device->GetBackBufferSurface()};
  for (const bool reversed : {false, true}) {
    services.reversed = reversed;
    // The previous round left the states as the pass wants them, and a state that does not change
    // would not be recorded, so they are upset again before each recording.
    Unsettle();
    const auto log =
        Record([&] { terrain->DrawDepthPass(0, pass, &services, colour, device->GetDepthSurface()); });
    // The flag changes two things that belong together: the compare function here and the clear
    // depth checked below, 0 when reversed and 1 otherwise.
    const std::string depthFunc = reversed ? "SetDepthFunc 6" : "SetDepthFunc 3";
    EXPECT_EQ(Before(log, "PushRenderTargets"),
              (std::vector<std::string>{"SetBlendEnable 0 0", "SetBlendFunction 255 5587968", "SetAlphaTest 0",
                                        "SetDepthTest 1", depthFunc, "SetDepthWrite 1", "SetFillMode 3",
                                        "SetCullMode 2", "SetColorWriteMask 0 1 1 1 1",
                                        "SetColorWriteMask 1 1 1 1 1"}));
    const std::vector<std::string> push = Only(log, "PushRenderTargets");
    ASSERT_EQ(push.size(), 1u);
    // Two targets, then clear flags 16, colour 0, the depth by the flag, stencil 0.
    EXPECT_NE(push[0].find(" 2 "), std::string::npos) << push[0];
    EXPECT_TRUE(push[0].ends_with(reversed ? " 16 0 0 0" : " 16 0 1 0")) << push[0];
    // Target 1 had red and green on, alpha off: all colours come back, alpha stays off.
    EXPECT_EQ(Last(log, 2), (std::vector<std::string>{"PopRenderTargets 3", "SetColorWriteMask 1 1 1 1 0"}));
  }
  // Colour comes back all or nothing while alpha comes back as it was. Bits 3 with alpha off ended
  // as 1 1 1 0 above; bits 0 with alpha on have to end as 0 0 0 1.
  device->SetColorWriteBits(1, 0, true);
  const auto log = Record([&] { terrain->DrawDepthPass(0, pass, &services, colour, device->GetDepthSurface()); });
  EXPECT_EQ(Last(log, 1), (std::vector<std::string>{"SetColorWriteMask 1 0 0 0 1"})) << "a closed target stays closed";
}

TEST_F(StageTerrainPassTest, PatternPassRestoresTheStencilEvenWithoutAShader) {
  SStagePatternProjector projector;
  projector.pattern = 0.5f;
  pass.projector = &projector;
  orgl::CShaderStateManager* sm = terrain->GetSlot(0).shader->m_stateManager;
  // Slot 1 is empty and slot 0 is loaded. Slot 0 comes last so that the checks after the loop look
  // at a shader that has just drawn.
  for (const u32 slot : {1u, 0u}) {
    services.targets.clear();
    Unsettle();
    sm->SetMaterialColor({0.5f, 0.5f, 0.5f, 0.5f});
    const auto log = Record([&] { terrain->DrawPatternPass(slot, pass, &services); });
    EXPECT_EQ(sm->GetMaterialColor().x, slot == 0 ? 1.0f : 0.5f) << "slot " << slot << ": untinted when it draws";
    EXPECT_EQ(Before(log, "SetStencilWriteMask"),
              (std::vector<std::string>{"SetFillMode 3", "SetCullMode 2", "SetColorWriteMask 0 1 1 1 1",
                                        "SetDepthWrite 1", "SetAlphaTest 0", "SetBlendEnable 0 0", "SetDepthTest 1",
                                        "SetDepthFunc 3", "SetStencilEnable 1", "SetStencilFunc 7 20 255",
                                        "SetStencilOps 0 0 2"}))
        << "slot " << slot;
    EXPECT_EQ(Last(log, 3), (std::vector<std::string>{"SetStencilEnable 0", "SetStencilFunc 7 255 255",
                                                      "SetStencilOps 0 0 0"}))
        << "slot " << slot;
    // Unsettle had set this mask to 0, so 255 shows that the pass wrote it, and it does so for the
    // empty slot too.
    EXPECT_EQ(device->GetStencilWriteMask(), 255u);
    if (slot == 0)
      EXPECT_EQ(services.targets, (std::vector<SStageDrawTarget*>{pass.target, nullptr}));
    else
      EXPECT_TRUE(services.targets.empty()) << "an empty slot draws nothing";
  }
  const orgl::CPhysicallyBasedBlendMapTerrainShader* shader = terrain->GetSlot(0).shader;
  EXPECT_EQ(shader->m_parameter, nullptr) << "the pattern texture is cleared after the draw";
  EXPECT_EQ(shader->m_ambientMap, nullptr);
  EXPECT_EQ(shader->m_specularMaps[0], nullptr);
}

TEST_F(StageTerrainTest, PassesDrawWithTextureSetAAsTheFirstExtraTexture) {
  // Pixel-stage slot 2 carries the first extra texture of a record that asks for them.
  const std::string extraSlot = "SetTextureSampler 4 2 ";
  for (const bool withA : {false, true}) {
    // The shader carries both techniques, so the plain record and the one with the extra-texture
    // flag can each find theirs.
    const std::vector<u8> shader = ShaderSection("terrain", {0x10000000u, kExtraTechniqueKey});
    std::vector<std::vector<u8>> sections = {TerrainSection(orgl::kTerrainDrawExtraTextures), shader, shader, shader,
                                             TextureSection(2)};
    // The sixth section is the one that becomes set A. Without it the terrain has only B and C,
    // and neither may show up in the extra slot.
    if (withA) sections.push_back(TextureSection(3));
    ASSERT_TRUE(Load(sections));
    ASSERT_EQ(Width(terrain->GetTextureA()), withA ? 8u : 0u);
    list = terrain->CreateDisplayList();
    ASSERT_NE(list, nullptr);
    orgl::CCamera camera;
    camera.SetupAndUpdate({-20, 40, -20, 1}, {8, 0, 8, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.5f, 0.0f);
    terrain->UpdateViewNoLod(list, camera);
    CLoggedRenderServices services;
    SStageTerrainPass pass;
    orgl::CShader* current = nullptr;
    pass.context = device;
    pass.displayList = list;
    pass.currentShader = &current;
    const auto log = Record([&] { terrain->DrawShadowPass(3, pass, &services); });
    const std::vector<std::string> bound = Only(log, extraSlot);
    // Without this check, a pass that drew nothing would also bind no texture and would satisfy
    // the case without A.
    ASSERT_TRUE(Has(log, "DrawIndexed"));
    // A line that ends in null clears the slot, so only the other lines count as a bound texture.
    const auto texture = [](const std::string& line) { return !line.ends_with(" null"); };
    EXPECT_EQ(std::count_if(bound.begin(), bound.end(), texture), withA ? 1 : 0) << "with A: " << withA;
    // The shadow pass leaves its shader begun, so it has to be ended before ReleaseMore destroys
    // the terrain that holds it.
    if (current) current->End();
    ReleaseMore();
  }
}

TEST_F(StageTerrainPassTest, ShadowPassBeginsItsShaderAndRestoresNothing) {
  // Reversed depth is switched on to show that this pass ignores it: the expected function below
  // is still 3, where the depth pass would use 6.
  services.reversed = true;
  Unsettle();
  const auto log = Record([&] { terrain->DrawShadowPass(3, pass, &services); });
  EXPECT_EQ(Before(log, "SetVertexShader"),
            (std::vector<std::string>{"SetFillMode 3", "SetCullMode 2", "SetColorWriteMask 0 1 1 1 1",
                                      "SetDepthWrite 1", "SetAlphaTest 0", "SetBlendEnable 0 0", "SetDepthTest 1",
                                      "SetDepthFunc 3"}));
  EXPECT_FALSE(Has(log, "SetStencil"));
  EXPECT_EQ(current, terrain->GetSlot(3).shader) << "the slot's shader became current";
  // Unsettle had left the cull mode at 1, so 2 is the pass's own value, still in force after it
  // returned.
  EXPECT_EQ(device->GetCullMode(), 2u);
  EXPECT_EQ(services.targets, (std::vector<SStageDrawTarget*>{pass.target, nullptr}));
  current->End();
}

}  // namespace
}  // namespace stage_terrain_test
