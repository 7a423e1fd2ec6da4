// The default effect shader: its fog vector against a CPU reference of the
// programs' fog factor, the constants and bindings it records per pass, the
// per-item states of its draws, and its programs' life.
#include "engine/effect/default_effect_shader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "engine/gfx/declaration.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/gfx/texture.h"
#include "platform/dxbc/dxbc.h"
#include "platform/gpu/testing.h"

namespace orgl {
namespace {

// Builds the text expected for one constant upload: stage, constant handle, then the raw bytes as
// the log target prints them. The tests compare whole strings, so a constant has to match to the
// last bit.
std::string ConstantLine(u32 stage, u32 location, const void* data, u32 bytes) {
  return "SetShaderConstants " + std::to_string(stage) + " " + std::to_string(location) + " " +
         talv::testing::CLogTarget::Bytes(data, bytes);
}

// Each row gives a fog range, a clip w and the factor left there. Linear fog works as w * vFog[0]
// + vFog[1], clamped to 0..1: for 10 to 110, w 60 gives -0.6 + 1.1 = 0.5, w 5 gives 1.05 and
// clamps to 1, and w 200 gives -0.9 and clamps to 0.
TEST(DefaultEffectFog, VectorsAndFactorsByMode) {
  struct Case {
    u32 mode;
    f32 start, end, w, factor;
  };
  const Case cases[] = {
      {0, 10, 110, 60, 1.0f},      // off
      {1, 10, 110, 60, 0.5f},      // linear: halfway
      {1, 10, 110, 5, 1.0f},       // saturated before the start
      {1, 10, 110, 200, 0.0f},     // and past the end
      {2, 0, 100, 100, 0.05f},     // exponential reaches 0.05 at the end
      {2, 0, 100, 0, 1.0f},
      {3, 20, 100, 100, 0.05f},    // squared too
      {3, 20, 100, 20, 1.0f},
      {4, 0, 100, 100, 0.05f},     // any other mode is exponential
  };
  for (const Case& c : cases) {
    const S_DEFAULT_FOG fog = ComputeDefaultFog(c.mode, c.start, c.end);
    EXPECT_NEAR(DefaultFogFactor(fog, c.w), c.factor, 1e-5f) << "mode " << c.mode << " w " << c.w;
  }
  // The linear vector is -1 / (end - start) and end / (end - start), here -1/100 and 110/100. The
  // two flags select the formula: mode 1 sets only linearOrSquared and mode 2 sets only
  // exponential.
  const S_DEFAULT_FOG linear = ComputeDefaultFog(1, 10, 110);
  EXPECT_FALSE(linear.exponential);
  EXPECT_TRUE(linear.linearOrSquared);
  EXPECT_FLOAT_EQ(linear.vFog[0], -0.01f);
  EXPECT_FLOAT_EQ(linear.vFog[1], 1.1f);
  const S_DEFAULT_FOG exp2 = ComputeDefaultFog(2, 0, 100);
  EXPECT_TRUE(exp2.exponential);
  EXPECT_FALSE(exp2.linearOrSquared);
}

// An empty range would divide by zero, so the scale becomes FLT_MAX instead. The linear offset
// FLT_MAX * 50 then overflows to infinity, and the comparison holds because both sides overflow
// alike.
TEST(DefaultEffectFog, EndAtStartUsesTheLargestFloat) {
  const S_DEFAULT_FOG linear = ComputeDefaultFog(1, 50, 50);
  EXPECT_EQ(linear.vFog[0], -FLT_MAX);
  EXPECT_EQ(linear.vFog[1], FLT_MAX * 50.0f);
  const S_DEFAULT_FOG squared = ComputeDefaultFog(3, 50, 50);
  EXPECT_EQ(squared.vFog[0], -FLT_MAX);
  // A start beyond the end, here by 10, is treated like an empty range and does not yield a scale
  // of the opposite sign.
  const S_DEFAULT_FOG backwards = ComputeDefaultFog(3, 60, 50);
  EXPECT_EQ(backwards.vFog[0], -FLT_MAX);
}

TEST(DefaultEffectPrograms, CarryTheirSignaturesAndGlobals) {
  plat::dxbc::ShaderInfo reflection;
  // The program is parsed back from its bytes, so the names and offsets checked below are those
  // stored in the bytecode itself.
  const std::vector<u8> vs = DefaultEffectVertexProgram();
  ASSERT_TRUE(plat::dxbc::ParseShader(vs.data(), vs.size(), &reflection));
  ASSERT_EQ(reflection.constantBuffers.size(), 1u);
  const auto& globals = reflection.constantBuffers[0];
  EXPECT_EQ(globals.name, "$Globals");
  EXPECT_EQ(globals.size, 80u);
  // The two flags and the two-float vector fill the first 16 bytes, and the 64-byte matrix follows
  // at 16, which makes the 80 bytes checked above.
  const std::pair<const char*, u32> offsets[] = {{"bFog0", 0}, {"bFog1", 4}, {"vFog", 8}, {"mLC", 16}};
  ASSERT_EQ(globals.variables.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(globals.variables[i].name, offsets[i].first);
    EXPECT_EQ(globals.variables[i].startOffset, offsets[i].second);
  }
  EXPECT_EQ(reflection.inputs.size(), 4u);
  EXPECT_EQ(reflection.outputs.size(), 3u);
  // Both pixel programs must expose the same clFog constant and the same number of bindings, since
  // the passes switch between them.
  for (bool screen : {false, true}) {
    const std::vector<u8> ps = DefaultEffectPixelProgram(screen);
    plat::dxbc::ShaderInfo pixel;
    ASSERT_TRUE(plat::dxbc::ParseShader(ps.data(), ps.size(), &pixel));
    ASSERT_EQ(pixel.constantBuffers.size(), 1u);
    EXPECT_EQ(pixel.constantBuffers[0].size, 16u);
    EXPECT_EQ(pixel.constantBuffers[0].variables[0].name, "clFog");
    EXPECT_EQ(pixel.bindings.size(), 3u);
  }
}

// Gives each test a shader without programs, a ready draw context and a linear fog record from 10
// to 110. Tests create the programs themselves, so they can also check the state before creation.
class DefaultEffectShaderTest : public talv::testing::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be tested
    // for here before the device is used.
    if (HasFatalFailure()) return;
    // Both blend tables lie end to end in one array, so index kEffectBlendKinds is the first entry
    // of the second table.
    InitEffectBlendTables(m_blend, m_blend + kEffectBlendKinds);
    ASSERT_TRUE(m_context.Init(device));
    m_context.SetBlendTables(m_blend);
    m_fog.colour[0] = 0.25f;
    m_fog.colour[1] = 0.5f;
    m_fog.colour[2] = 0.75f;
    m_fog.colour[3] = 1.0f;
    m_fog.mode = 1;
    m_fog.start = 10;
    m_fog.end = 110;
  }
  void ReleaseStreamObjects() override {
    m_shader.ReleaseDefaultEffectShaders(device);
    m_context.Term();
  }

  // Expects 12 bytes, the three colour floats without the fourth. Black stands in for the fog
  // colour in passes 7 and 8.
  std::string FogLine(u32 pixel, bool black) const {
    static const f32 kBlack[3] = {0, 0, 0};
    return ConstantLine(kStagePixel, m_shader.GetFogColourConstant(pixel), black ? kBlack : m_fog.colour, 12);
  }
  std::string PixelShaderLine(u32 pixel) const {
    return "SetPixelShader " + talv::testing::CLogTarget::Str(static_cast<const void*>(m_shader.GetPixelShader(pixel)));
  }

  CDX11DefaultEffectShader m_shader;
  CEffectDrawContext m_context;
  u32 m_blend[2 * kEffectBlendKinds] = {};
  S_EFFECT_FOG_RECORD m_fog = {};
};

// Covers creation in three states: no programs, all but the last, and complete. BeginDraw must
// refuse in the first two, and a repeated creation must keep the pointers it already has.
TEST_F(DefaultEffectShaderTest, BeginDrawRefusesWithoutProgramsAndCreateMakesOnlyTheMissing) {
  const u32* from = device->GetWritePointer();
  EXPECT_FALSE(m_shader.BeginDraw(device, kIdentityMatrix, m_fog, 0));
  EXPECT_TRUE(LogSince(from).empty());

  // Count a whole creation's device objects, then fail the last of them
  // (the screen program's).
  u64 creations = 0;
  {
    // The scratch shader only measures how many device objects one full creation takes. Its
    // programs are never bound in this test, and it is released with a null device.
    CDX11DefaultEffectShader scratch;
    const u64 before = plat::test::GpuCreationCount();
    ASSERT_TRUE(scratch.CreateDefaultEffectShaders(device));
    creations = plat::test::GpuCreationCount() - before;
    scratch.ReleaseDefaultEffectShaders(nullptr);
  }
  // If a full creation makes N objects, failing the Nth lets the vertex program and the first
  // pixel program succeed and stops only the second pixel program.
  plat::test::FailGpuCreation(creations);
  EXPECT_FALSE(m_shader.CreateDefaultEffectShaders(device));
  // Zero disarms the failure, so the retry below can succeed.
  plat::test::FailGpuCreation(0);
  CDX11HLVertexShader* vs = m_shader.GetVertexShader();
  CDX11HLPixelShader* a = m_shader.GetPixelShader(0);
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(m_shader.GetPixelShader(1), nullptr);
  EXPECT_FALSE(m_shader.BeginDraw(device, kIdentityMatrix, m_fog, 0));
  // The retry must fill only the gap: the earlier vertex and pixel pointers stay the same, so
  // anything holding them stays valid.
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  EXPECT_EQ(m_shader.GetVertexShader(), vs);
  EXPECT_EQ(m_shader.GetPixelShader(0), a);
  ASSERT_NE(m_shader.GetPixelShader(1), nullptr);
  for (u32 i = 0; i < 4; ++i) EXPECT_NE(m_shader.GetVertexConstant(i), 0u) << i;
  EXPECT_NE(m_shader.GetFogColourConstant(0), 0u);
  EXPECT_NE(m_shader.GetFogColourConstant(1), 0u);
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  EXPECT_EQ(m_shader.GetVertexShader(), vs);
  EXPECT_EQ(m_shader.GetPixelShader(0), a);
}

// Checks the exact order and bytes of everything BeginDraw records for pass 0.
TEST_F(DefaultEffectShaderTest, BeginDrawRecordsStatesProgramsAndConstants) {
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  S_FLOAT_MATRIX44 m = {};
  // Sixteen different values make a transposed or shifted matrix visible in the logged bytes.
  for (u32 i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<f32>(i);
  // The alpha state is moved away from what BeginDraw sets, so that both of its resets appear in
  // the log.
  device->SetAlphaTestFunc(kCompareLess, 9);
  device->SetAlphaTest(true);
  const u32* from = device->GetWritePointer();
  ASSERT_TRUE(m_shader.BeginDraw(device, m, m_fog, 0));
  const u32 off = 0, on = 1;
  // These are compared as bytes, so the computed vector must round to exactly these two floats.
  // Linear fog also explains the flags: the first off, the second on.
  const f32 vFog[2] = {-0.01f, 1.1f};
  const std::vector<std::string> expected = {
      "SetAlphaFunc 6 0",
      "SetAlphaTest 0",
      "SetVertexShader " + talv::testing::CLogTarget::Str(static_cast<const void*>(m_shader.GetVertexShader())),
      ConstantLine(kStageVertex, m_shader.GetVertexConstant(0), &m, 64),
      ConstantLine(kStageVertex, m_shader.GetVertexConstant(1), &off, 4),
      ConstantLine(kStageVertex, m_shader.GetVertexConstant(2), &on, 4),
      ConstantLine(kStageVertex, m_shader.GetVertexConstant(3), vFog, 8),
      PixelShaderLine(0),
      FogLine(0, false),
  };
  EXPECT_EQ(LogSince(from), expected);
  // The recorded vector puts half the fog at clip w 60.
  EXPECT_NEAR(DefaultFogFactor(m_shader.GetFog(), 60), 0.5f, 1e-6f);
}

// Passes 0 and 1 use pixel program 0 with the fog colour, 6 uses program 1 with the fog colour, 7
// uses program 0 with black and 8 uses program 1 with black. Only what differs from the previous
// pass is recorded, so the order of the calls below matters.
TEST_F(DefaultEffectShaderTest, PassesChooseProgramAndFogColour) {
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  ASSERT_TRUE(m_shader.BeginDraw(device, kIdentityMatrix, m_fog, 0));

  const u32* from = device->GetWritePointer();
  m_shader.SetPass(device, 7);
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{FogLine(0, true)}));
  from = device->GetWritePointer();
  m_shader.SetPass(device, 8);  // still black: only the program changes
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{PixelShaderLine(1)}));
  from = device->GetWritePointer();
  m_shader.SetPass(device, 0);
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{PixelShaderLine(0), FogLine(0, false)}));
  from = device->GetWritePointer();
  m_shader.SetPass(device, 6);
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{PixelShaderLine(1)}));
  EXPECT_FALSE(m_shader.DrawsNothing());

  // Pass numbers in the gaps and past the end record nothing and set the flag that turns draws
  // into no-ops.
  for (u32 pass : {2u, 3u, 4u, 5u, 9u, 100u}) {
    from = device->GetWritePointer();
    m_shader.SetPass(device, pass);
    EXPECT_TRUE(LogSince(from).empty()) << pass;
    EXPECT_TRUE(m_shader.DrawsNothing()) << pass;
  }

  // Another vertex program bound in between: all constants again.
  device->SetVertexShader(nullptr);
  // Pass 1 now needs seven records: the pixel program, the vertex program, its four constants and
  // the fog colour. The pixel program is among them because pass 6 left program 1 bound.
  from = device->GetWritePointer();
  m_shader.SetPass(device, 1);
  const std::vector<std::string> log = LogSince(from);
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0], PixelShaderLine(0));
  // The p begins a printed pointer, which tells a real binding from the null one.
  EXPECT_EQ(log[1].rfind("SetVertexShader p", 0), 0u);
  EXPECT_EQ(log[6], FogLine(0, false));
}

// Runs whole batches through the effect shader interface and checks the state each one records,
// including the fallback to the white texture.
TEST_F(DefaultEffectShaderTest, DrawsBindTextureBlendAndAlphaPerItem) {
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  CDX11Texture* own = device->CreateRenderTarget(2, 2, 1, 1, 0);
  ASSERT_NE(own, nullptr);
  CDX11Texture* const textures[1] = {own};
  const S_EFFECT_TEXTURE_LIST list = {1, textures};
  S_EFFECT_BATCH batch = {};
  // The batch carries the texture list as a plain address, so the list and its array must stay
  // alive until the last draw.
  batch.userValue = reinterpret_cast<uptr>(&list);
  batch.alphaRef = 40;

  // The log names a texture by the address of its view, so the expected text is built from the
  // same pointer.
  auto viewOf = [](const CDX11Texture* t) {
    return talv::testing::CLogTarget::Str(static_cast<const void*>(t->m_binding.view.get()));
  };
  struct Case {
    u32 slot, kind;
    const CDX11Texture* texture;
  };
  // The list has one entry, so slot 0 finds the test's own texture while slots 1 and 4095, the
  // largest a 12-bit field holds, fall back to white. Kind 7 reads m_blend[7], the second table's
  // first word, 0x551100.
  const Case cases[] = {{0, 1, own}, {1, 3, m_context.GetWhiteTexture()}, {4095, 7, m_context.GetWhiteTexture()}};
  for (const Case& c : cases) {
    // Begin needs a camera: a null one makes it return false, and the call with a camera right
    // after must still succeed.
    ASSERT_TRUE(m_shader.Begin(&m_context, nullptr, nullptr, nullptr, 0, 0) == false);
    S_CAMERA camera = {};
    ASSERT_TRUE(m_shader.Begin(&m_context, &camera, nullptr, nullptr, 0, 0));
    m_shader.BeginTechnique(&m_context, 0);
    // The blend kind starts at bit 3 and the texture slot at bit 8. Kind 3 with slot 1 gives 0x18
    // + 0x100 + 0x300000 = 0x300118.
    batch.word = (c.kind << 3) | (c.slot << 8) | (3u << 20);
    batch.firstVertex = 5;
    // Blend word and texture are set to values no case expects, so the draw has to record both.
    device->SetBlendFunction(0x554400u);
    device->SetTextureSampler(kStagePixel, 0, nullptr);
    const u32* from = device->GetWritePointer();
    m_shader.DrawBatch(&m_context, &batch);
    const std::vector<std::string> log = LogSince(from);
    // The size is asserted first because the checks below index all five records.
    ASSERT_EQ(log.size(), 5u) << c.slot;
    EXPECT_EQ(log[0].rfind("SetTextureSampler 4 0 ", 0), 0u);
    EXPECT_EQ(log[0].substr(log[0].rfind(' ') + 1), viewOf(c.texture)) << c.slot;
    // Every target gets the word at the blend index (7 reads the second table).
    EXPECT_EQ(log[1], "SetBlendFunction 255 " + std::to_string(m_blend[c.kind])) << c.slot;
    EXPECT_EQ(log[2], "SetAlphaFunc 6 40");
    EXPECT_EQ(log[3], "SetAlphaTest 1");
    EXPECT_EQ(log[4].rfind("Draw ", 0), 0u) << log[4];
    m_shader.End(&m_context);
  }

  // Pass 3 makes the draws no-ops.
  m_shader.BeginTechnique(&m_context, 3);
  const u32* from = device->GetWritePointer();
  m_shader.DrawBatch(&m_context, &batch);
  EXPECT_TRUE(LogSince(from).empty());
  // The texture is unbound before the test gives up its reference.
  device->SetTextureSampler(kStagePixel, 0, nullptr);
  ReleaseResourceRef(own);
}

// The effect vertex (colours as B8G8R8A8 words) feeds the vertex program:
// without an input layout every effect draw would be dropped.
TEST_F(DefaultEffectShaderTest, TheEffectDeclarationFeedsTheVertexProgram) {
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  CDX11HLVertexShader* vs = m_shader.GetVertexShader();
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(vs->m_layoutSet, nullptr);
  EXPECT_NE(vs->m_layoutSet->GetInputLayout(m_context.GetVertexDeclaration(), vs, nullptr), nullptr);
}

// Pass 6 leaves the second pixel program bound. Releasing must unbind each stage once, and the
// shader must then refuse to begin, as it did before creation.
TEST_F(DefaultEffectShaderTest, ReleaseUnbindsWhatTheContextHolds) {
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  ASSERT_TRUE(m_shader.BeginDraw(device, kIdentityMatrix, m_fog, 0));
  m_shader.SetPass(device, 6);
  const u32* from = device->GetWritePointer();
  m_shader.ReleaseDefaultEffectShaders(device);
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{"SetVertexShader null", "SetPixelShader null"}));
  EXPECT_EQ(m_shader.GetVertexShader(), nullptr);
  EXPECT_EQ(m_shader.GetPixelShader(1), nullptr);
  EXPECT_FALSE(m_shader.BeginDraw(device, kIdentityMatrix, m_fog, 0));
}

// EndDraw leaves the pass flag alone for a draw begun with flags 0 and clears it only for
// kFullDraw. The flag set here survives the first EndDraw, which is why the second one has
// something to record.
TEST_F(DefaultEffectShaderTest, FullDrawEndResetsThePassFlag) {
  ASSERT_TRUE(m_shader.CreateDefaultEffectShaders(device));
  ASSERT_TRUE(m_shader.BeginDraw(device, kIdentityMatrix, m_fog, 0));
  device->SetPassFlag(true);
  const u32* from = device->GetWritePointer();
  m_shader.EndDraw(device);
  EXPECT_TRUE(LogSince(from).empty());
  ASSERT_TRUE(m_shader.BeginDraw(device, kIdentityMatrix, m_fog, CDX11DefaultEffectShader::kFullDraw));
  from = device->GetWritePointer();
  m_shader.EndDraw(device);
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{"SetPassFlag 0"}));
}

// The effect system's draw context makes it through the factory seam.
TEST_F(DefaultEffectShaderTest, TheFactoryMakesAWorkingDefaultShader) {
  // The factory must be installed before the context creates its default shader.
  SetEffectDefaultShaderFactory(&CreateDefaultEffectShader);
  {
    CEffectDrawContext context;
    ASSERT_TRUE(context.CreateDefaultShader(Heap()));
    ASSERT_TRUE(context.Init(device));
    IEffectShader* shader = context.GetDefaultShader()->GetEffectShader();
    ASSERT_NE(shader, nullptr);
    S_CAMERA camera = {};
    EXPECT_TRUE(shader->Begin(&context, &camera, nullptr, nullptr, 0, 0));
    shader->End(&context);
    context.Term();
  }
  // Set back to null so that the tests that follow do not inherit this factory.
  SetEffectDefaultShaderFactory(nullptr);
}

}  // namespace
}  // namespace orgl
