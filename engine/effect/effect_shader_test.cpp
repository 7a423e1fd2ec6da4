// Effect shaders: depth decoding and texture mappings, the technique
// tables, and what the draw functions record for a batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/effect/effect_shader_test_support.h"

namespace orgl::effect_shader_test {
namespace {

// EXPECT_FLOAT_EQ accepts a few units of rounding, so expected values can be written as formulas.
// A failure is reported at these lines, which is why the looping caller adds SCOPED_TRACE to name
// its case.
void ExpectVector(const S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

TEST(EffectDepthDecode, FormsByDepthFormat) {
  struct Case {
    u32 format;
    f32 x, y, z, w;
  };
  // With n = 1 and f = 100 this is 1/f - 1/n = -0.99. Formats 3 and 4 put it whole into x, format
  // 1 spreads it over three channels.
  const f32 a = 0.01f - 1.0f;
  // The three-channel rows weigh x by 255/256, y by 255/65536 and z by 256/16777216, which is
  // 1/65536. Format 5 applies these weights to the 99 of format 7 and keeps its 0.01 in w. Formats
  // 0 and 9 decode nothing and give the zero vector.
  const Case cases[] = {
      {3, -0.99f, 0, 0, 1.0f},
      {4, -0.99f, 0, 0, 1.0f},
      {7, 99.0f, 0, 0, 0.01f},
      {8, 99.0f, 0, 0, 0.01f},
      {1, a * 255 / 256, a * 255 / 65536, a * 256 / 16777216, 1.0f},
      {5, 99.0f * 255 / 256, 99.0f * 255 / 65536, 99.0f * 256 / 16777216, 0.01f},
      {0, 0, 0, 0, 0},
      {9, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ExpectVector(EffectDepthDecode(1, 100, false, c.format, false, 0, 1), c.x, c.y, c.z, c.w);
  }
}

// Swapping the planes turns the slope 1/100 - 1 = -0.99 into 1 - 1/100 = 0.99 and the constant 1/1
// into 1/100. A viewport range divides the slope by zmax - zmin: -0.99 / 0.5 = -1.98.
TEST(EffectDepthDecode, SwappedPlanesAndTheViewportRange) {
  // Reversed depth: the planes change places.
  ExpectVector(EffectDepthDecode(1, 100, true, 3, false, 0, 1), 0.99f, 0, 0, 0.01f);
  // A range of [0, 0.5] doubles a and c; b = (1/n)(zmin c d + 1).
  ExpectVector(EffectDepthDecode(1, 100, false, 3, true, 0, 0.5f), -1.98f, 0, 0, 1.0f);
  // The width of the range is 0.5 again, so 99 becomes 198. For format 7 the start at zmin = 0.5
  // leaves w at 0.01.
  ExpectVector(EffectDepthDecode(1, 100, false, 7, true, 0.5f, 1.0f), 198.0f, 0, 0, 0.01f);
}

TEST(EffectDepthDecode, CamerasWithoutADepthRangeTurnDecodingOff) {
  // In turn: a near plane at zero, one behind the camera, two equal planes, and planes in falling
  // order. The zero vector is the result for each of them.
  const f32 planes[][2] = {{0, 100}, {-1, 100}, {5, 5}, {10, 1}};
  for (const auto& p : planes) ExpectVector(EffectDepthDecode(p[0], p[1], false, 3, false, 0, 1), 0, 0, 0, 0);
  // An empty viewport range would divide the slope by zero, so it also gives the zero vector.
  ExpectVector(EffectDepthDecode(1, 100, false, 3, true, 0.5f, 0.5f), 0, 0, 0, 0);
}

TEST(EffectTextureMapping, FromTheViewportAndTheTextureRectangle) {
  // Only the size is set for the first check; the expected offsets of 0.5 rely on x and y starting
  // at 0.
  S_VIEWPORT v;
  v.width = 1280;
  v.height = 720;
  const u32 whole[4] = {0, 0, 1280, 720};
  // The vector holds x scale, x offset, y scale and y offset from clip space to texture
  // coordinates. Here -1..1 goes to 0..1, and the y scale is negative because clip y points up
  // while texture y points down.
  ExpectVector(EffectTextureMapping(false, v, 1280, 720, whole, 1280, 720), 0.5f, 0.5f, -0.5f, 0.5f);
  // The right half of the target; the texture's top-left quarter.
  v.x = 640;
  // The viewport now covers 640 to 1280 of a target 1280 wide: scale 320 / 1280 = 0.25, offset 960
  // / 1280 = 0.75. The quarter rectangle halves both to 0.125 and 0.375. In y only the halving
  // applies, giving -0.25 and 0.25.
  v.width = 640;
  const u32 quarter[4] = {0, 0, 640, 360};
  ExpectVector(EffectTextureMapping(false, v, 1280, 720, quarter, 1280, 720), 0.125f, 0.375f, -0.25f, 0.25f);
  // Fixed mapping ignores the viewport.
  ExpectVector(EffectTextureMapping(true, v, 1280, 720, whole, 1280, 720), 0.5f, 0.5f, -0.5f, 0.5f);
}

TEST(EffectTechniques, DrawFunctionsByTechnique) {
  using D = E_EFFECT_DRAW;
  struct Case {
    u32 technique;
    // The draw function expected with begin flags 0 and with begin flags 3.
    D flagsOff, flagsOn;
  };
  // The rows with Default are the ones that depend on the flags: they move to H once flags are
  // set. 62 lies inside the table and still has no draw function; 98 and 500 lie past its end.
  const Case cases[] = {
      {0, D::Default, D::H}, {1, D::Default, D::H}, {9, D::A, D::A},    {16, D::B, D::B}, {17, D::Default, D::H},
      {29, D::C, D::C},      {31, D::D, D::D},      {32, D::Default, D::H}, {33, D::E, D::E}, {45, D::F, D::F},
      {51, D::Default, D::H}, {52, D::G, D::G},     {57, D::G, D::G},   {58, D::I, D::I}, {62, D::None, D::None},
      {63, D::I, D::I},      {71, D::J, D::J},      {75, D::K, D::K},   {79, D::L, D::L}, {83, D::I, D::I},
      {87, D::M, D::M},      {88, D::N, D::N},      {94, D::L, D::L},   {95, D::N, D::N}, {97, D::O, D::O},
      {98, D::None, D::None}, {500, D::None, D::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EffectDrawOf(c.technique, 0), c.flagsOff) << c.technique;
    EXPECT_EQ(EffectDrawOf(c.technique, 3), c.flagsOn) << c.technique;
  }
}

TEST(EffectTechniques, MasksAndDepthPasses) {
  S_EFFECT_TECHNIQUE_MASKS masks{};
  InitEffectTechniqueMasks(&masks);
  u32 depth = 0, source = 0;
  // 128 techniques fill both 64-bit words of a mask, so a stray bit past the last technique would
  // change the totals below.
  for (u32 t = 0; t < 128; ++t) {
    depth += TechniqueSamplesDepth(t);
    source += TechniqueSamplesSource(t);
    // Technique t is bit t & 63 of word t >> 6, so 97 is bit 33 of word 1. The shifts bind tighter
    // than the bitwise &, so the mask word is shifted first and then cut to one bit.
    EXPECT_EQ(TechniqueSamplesDepth(t), (masks.depth[t >> 6] >> (t & 63) & 1) != 0);
  }
  EXPECT_EQ(depth, 42u);
  EXPECT_EQ(source, 30u);
  // 96 and 97 are neighbours in the second word with opposite depth bits, which would expose an
  // index that is off by one.
  EXPECT_TRUE(TechniqueSamplesDepth(97) && !TechniqueSamplesDepth(96) && TechniqueSamplesSource(96));
  // Pairs of technique and depth pass. Techniques can share a pass, as 0, 16 and 29 share pass 0.
  // The -1 of technique 93 means no pass, and the depth shader then draws nothing for it.
  const std::pair<u32, i32> passes[] = {{0, 0},  {16, 0}, {17, 1}, {21, 2}, {28, 6}, {29, 0}, {46, 1}, {47, 3}, {55, 7}, {75, 8},
                                        {58, 7}, {78, 7}, {90, 8}, {92, 7}, {93, -1}};
  for (const auto& [t, pass] : passes) EXPECT_EQ(EffectDepthPassOf(t), pass) << t;
}

// ---- the shaders on a device ----

struct CDefaultDouble final : IEffectDefaultShader {
  bool Init(CDX11SynergisticGraphicsContext*) override { return true; }
  void Term(CDX11SynergisticGraphicsContext*) override {}
  void Destroy() override {}
  // Leaves its trace as a GPU marker, which the recording device logs. A test can read from it
  // that the batch reached the default shader, and with which technique.
  bool DrawDefaultBatch(CEffectDrawContext* context, const S_EFFECT_BATCH* b) override {
    context->GetGraphicsContext()->BeginGpuMarker(0, ("default " + std::to_string(b->technique)).c_str());
    return true;
  }
};
// A single instance with static lifetime, which MakeDefault hands out whatever the allocator.
// Destroy is empty because there is nothing to free.
CDefaultDouble g_default;
IEffectDefaultShader* MakeDefault(IMemoryAllocator*) { return &g_default; }

// Base of the device tests: makes a shader from a written set, opens it with the frame's camera
// and records single draws. Calls on a shader nest as Begin, BeginTechnique, DrawBatch,
// EndTechnique, End.
class EffectShaderTest : public test::EffectDrawFixture {
 protected:
  void TearDown() override {
    EffectDrawFixture::TearDown();
    // The registered factory outlives a test, so it is cleared here, where it also happens after
    // an assertion has ended the test early.
    SetEffectDefaultShaderFactory(nullptr);
  }
  template <class T = CORGLEffectShader>
  T* MakeEffect(const char (&version)[5] = "5300") {
    // A refused shader set comes back as null and the cast keeps it null, so callers check the
    // result before using it.
    return static_cast<T*>(Make<T>(test::EffectShaderSpec(kEffectTechniqueCount, version)));
  }
  // Begins the shader with the frame's camera and the given flags.
  bool Begin(CORGLEffectShaderBase* s, u32 flags = 0) {
    return s->Begin(context.get(), &frame->frame.camera, nullptr, nullptr, 0, flags);
  }
  std::vector<std::string> DrawOne(IEffectShader* s, u32 technique, const S_EFFECT_BATCH& b) {
    // Runs before the recording starts, so the returned log holds just what DrawBatch does. The
    // technique stays open; the caller ends it or goes on with another DrawOne.
    s->BeginTechnique(context.get(), technique);
    return Record([&] { s->DrawBatch(context.get(), &b); });
  }
};

TEST_F(EffectShaderTest, ShaderSetsOlderThan5300AreRefused) {
  // The effect shader and the physically based one both refuse 5200, while 5300 and 6100 pass. The
  // depth shader at the end of the test accepts 5200.
  EXPECT_EQ(MakeEffect("5200"), nullptr);
  EXPECT_EQ(MakeEffect<CORGLPhysicallyBasedEffectShader>("5200"), nullptr);
  CORGLEffectShader* s = MakeEffect("5300");
  ASSERT_NE(s, nullptr);
  // The colour parameter of a new shader starts at one; its first and last components are checked.
  const S_SHADER_PARAM& colour = s->m_ownTable->Slot(CORGLEffectShader::eES_COLOUR);
  EXPECT_EQ(colour.value.floats[0], 1.0f);
  EXPECT_EQ(colour.value.floats[3], 1.0f);
  EXPECT_NE(MakeEffect<CORGLPhysicallyBasedEffectShader>("6100"), nullptr);
  EXPECT_NE(Make<CORGLEffectDepthShader>(test::EffectShaderSpec(93, "5200")), nullptr);
}

TEST_F(EffectShaderTest, BeginWritesDecodeMappingAndRatio) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  CDX11Texture* depth = Texture(kWidth, kHeight);
  // Format 7 with the fixture's planes 1 and 100 must give 99 and 0.01, the same numbers as in the
  // decode test. The texture is set before Begin, because Begin works out the parameters.
  s->SetDepthTexture(depth, 7, nullptr, false, false);
  ASSERT_TRUE(Begin(s));
  const CShaderParameterTable& t = *s->m_ownTable;
  const f32* decode = t.Slot(CORGLEffectShader::eES_DEPTH_DECODE).value.floats;
  EXPECT_FLOAT_EQ(decode[0], 99.0f);
  EXPECT_FLOAT_EQ(decode[3], 0.01f);
  const f32* mapping = t.Slot(CORGLEffectShader::eES_DEPTH_MAPPING).value.floats;
  EXPECT_EQ(std::vector<f32>(mapping, mapping + 4), (std::vector<f32>{0.5f, 0.5f, -0.5f, 0.5f}));
  // The ratio is f / (f - n), here 100 / 99.
  EXPECT_FLOAT_EQ(t.Slot(CORGLEffectShader::eES_PROJECTION_RATIO).value.floats[0], 100.0f / 99.0f);
  // The bit at the parameter's index marks it as changed. The one is a u64 so that the shift also
  // holds for indices of 32 and more.
  EXPECT_NE(t.m_dirty & (u64{1} << CORGLEffectShader::eES_DEPTH_DECODE), 0u);
  s->End(context.get());
  s->SetDepthTexture(nullptr, 3, nullptr, false, false);
}

TEST_F(EffectShaderTest, Techniques62AndPastTheTableDrawNothing) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(Begin(s, 1));
  // An empty log means that the draw did not even change state for these techniques.
  for (u32 t : {62u, 98u, 4000u}) EXPECT_TRUE(DrawOne(s, t, test::VertexBatch(u16(t))).empty()) << t;
  s->EndTechnique(context.get());
  s->End(context.get());
}

TEST_F(EffectShaderTest, TechniqueZeroTakesTheDefaultDrawWithoutBeginFlags) {
  SetEffectDefaultShaderFactory(MakeDefault);
  // The fixture's context was set up before the factory was registered, so this test brings its
  // own. The factory has to be in place before CreateDefaultShader.
  CEffectDrawContext withDefault;
  ASSERT_TRUE(withDefault.CreateDefaultShader(nullptr));
  ASSERT_TRUE(withDefault.Init(device));
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->Begin(&withDefault, &frame->frame.camera, nullptr, nullptr, 0, 0));
  s->BeginTechnique(&withDefault, 0);
  const S_EFFECT_BATCH b = test::VertexBatch(0);
  std::vector<std::string> log = Record([&] { s->DrawBatch(&withDefault, &b); });
  // The whole log is compared: the effect shader adds no calls of its own around the default draw.
  EXPECT_EQ(log, (std::vector<std::string>{"BeginGpuMarker 0 default 0"}));
  s->EndTechnique(&withDefault);
  s->End(&withDefault);
  withDefault.Term();
}

TEST_F(EffectShaderTest, PlainDrawBindsTexturesBlendsAndAlphaTests) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  CDX11Texture* textures[2] = {Texture(), Texture()};
  const S_EFFECT_TEXTURE_LIST list = {2, textures};
  u32 tables[14];
  // One array holds both blend tables of seven entries; the second starts at tables + 7.
  InitEffectBlendTables(tables, tables + 7);
  context->SetBlendTables(tables);
  ASSERT_TRUE(Begin(s));
  // Technique 9 (function A): two textures from slot 1, the second past the list.
  S_EFFECT_BATCH b = test::VertexBatch(9, 8, 4, 3, 0, 1);
  // The batch carries the bare address of the list, so the list has to outlive the draw.
  b.userValue = reinterpret_cast<uptr>(&list);
  b.alphaRef = 40;
  const std::vector<std::string> log = DrawOne(s, 9, b);
  // Texture slot 1 puts textures[1] on sampler 0. Sampler 1 would need index 2 of a list of two,
  // so it gets the white texture. The alpha reference 40 and the first vertex 8 come straight from
  // the batch.
  const std::vector<std::string> expected = {
      Sampler(0, textures[1]), Sampler(1, context->GetWhiteTexture()), "SetBlendFunction 255 " + std::to_string(0x114422),
      "SetAlphaFunc 6 40",     "SetAlphaTest 1",                       "Draw 4 8 4"};
  EXPECT_EQ(log, expected);
  s->EndTechnique(context.get());
  s->End(context.get());
  // tables is a local array, so the context is given null before it goes out of scope.
  context->SetBlendTables(nullptr);
}

TEST_F(EffectShaderTest, StencilUseOfFunctionHByBits6And7) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(Begin(s, 0x6));  // run starts: 0x2
  // Sets a known depth function, so that the SetDepthFunc calls expected below do not hang on
  // earlier state.
  device->SetDepthFunc(kCompareLessEqual);
  // The fifth argument of VertexBatch lands in bits 6 and 7 of the batch word. Value 1 turns the
  // stencil on and draws the four vertices once.
  std::vector<std::string> log = DrawOne(s, 1, test::VertexBatch(1, 0, 4, 0, 1));
  EXPECT_TRUE(Has(log, "SetStencilEnable 1"));
  EXPECT_TRUE(Has(log, "SetStencilFunc 5 6 2"));
  EXPECT_TRUE(Has(log, "SetStencilOps 0 0 2"));
  EXPECT_EQ(log.back(), "Draw 4 0 4");

  // Six vertices from 10 on form two quads sharing an edge, 10 to 13 and 12 to 15. Value 2 draws
  // each quad twice, with its own depth and stencil settings each time, before it moves to the
  // next. That makes two times six entries at the end of the log.
  log = DrawOne(s, 1, test::VertexBatch(1, 10, 6, 0, 2));
  const std::vector<std::string> tail(log.end() - 12, log.end());
  const std::vector<std::string> expected = {
      "SetDepthFunc 0", "SetStencilOps 2 1 1", "Draw 4 10 4", "SetDepthFunc 3", "SetStencilOps 1 1 1", "Draw 4 10 4",
      "SetDepthFunc 0", "SetStencilOps 2 1 1", "Draw 4 12 4", "SetDepthFunc 3", "SetStencilOps 1 1 1", "Draw 4 12 4"};
  EXPECT_EQ(tail, expected);
  EXPECT_TRUE(Has(log, "SetStencilFunc 2 6 2"));

  // The technique was not ended since the last draw, so value 0 has to switch the stencil off
  // itself.
  log = DrawOne(s, 1, test::VertexBatch(1, 0, 4, 0, 0));
  EXPECT_TRUE(Has(log, "SetStencilEnable 0"));
  // EndTechnique resets the stencil operations, so later draws do not inherit those of this
  // technique.
  log = Record([&] { s->EndTechnique(context.get()); });
  EXPECT_TRUE(Has(log, "SetStencilOps 0 0 0"));
  s->End(context.get());
}

TEST_F(EffectShaderTest, InstanceBatchWithCullCode2IsDrawnTwice) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  const u16 indices[6] = {0, 1, 2, 2, 1, 3};
  CDX11IndexStream* ib = device->CreateIndexStream(indices, sizeof indices, 1, 0);
  ASSERT_NE(ib, nullptr);
  resources.push_back(ib);
  const S_EFFECT_MESH mesh = {context->GetVertexDeclaration(), ib, stream, 32, 0, 2, 6};
  // The batch holds the address of part, and part that of mesh, so both have to stay alive until
  // DrawFrame returns.
  const S_EFFECT_MESH_PART part = {&mesh, 3, 1, 3, 0, 0};
  SetFront({test::InstanceBatch(60, &part, 2, true, 4)});
  // ASSERT_TRUE needs a function returning void, which this lambda is. A failure leaves only the
  // lambda, and the checks after it still run.
  const std::vector<std::string> log = Record(
      [&] { ASSERT_TRUE(context->DrawFrame(&frame->frame, s, nullptr, 0, nullptr, nullptr, false, true, 0)); });
  using Log = ::talv::testing::CLogTarget;
  // The four calls must stand in the log as one unbroken run, each draw directly after its own
  // cull mode.
  const std::vector<std::string> draws = {"SetCullMode 3", "DrawIndexed 3 3 3", "SetCullMode 2", "DrawIndexed 3 3 3"};
  auto at = std::search(log.begin(), log.end(), draws.begin(), draws.end());
  EXPECT_NE(at, log.end());
  EXPECT_TRUE(Has(log, "SetIndexStream " + Log::Str(ib)));
  EXPECT_TRUE(Has(log, "SetVertexStream 1 " + Log::Str(stream) + " 64 128 0"));
  EXPECT_TRUE(Has(log, "SetDepthWrite 1"));
}

TEST_F(EffectShaderTest, CommitBindsDepthAndSourceTexturesByTechniqueMask) {
  ::talv::fixtures::ShaderFileSpec spec = test::EffectShaderSpec();
  ::talv::fixtures::ShaderFileTextureList extra;
  // The three textures sit at slots 5, 6 and 7, so the slot of a logged bind tells which of them
  // it was.
  extra.textures = {{i16(CORGLEffectShaderBase::kDepthTextureId), 0, 5, 0, "sDepth"},
                    {i16(CORGLEffectShaderBase::kSourceTextureId), 0, 6, 0, "sSource"},
                    {i16(CORGLEffectShader::kTexture6Id), 0, 7, 0, "sTex6"}};
  spec.textureLists.push_back(extra);
  spec.extraTextureList = 1;
  auto* s = static_cast<CORGLEffectShader*>(Make<CORGLEffectShader>(spec));
  ASSERT_NE(s, nullptr);
  CDX11Texture* depth = Texture();
  CDX11Texture* source = Texture();
  s->SetDepthTexture(depth, 3, nullptr, false, false);
  ASSERT_TRUE(Begin(s));
  struct Case {
    u32 technique;
    bool depth, source;
  };
  // One technique for each combination of the depth and source masks.
  for (const Case& c : {Case{1, false, false}, Case{17, true, false}, Case{29, false, true}, Case{35, true, true}}) {
    SCOPED_TRACE(c.technique);
    // Starts each case with nothing bound, so the binds in the log belong to this technique,
    // whatever the case before left behind.
    device->UnbindAll();
    const std::vector<std::string> log = Record([&] { s->BeginTechnique(context.get(), c.technique); });
    EXPECT_EQ(Has(log, Sampler(5, depth)), c.depth);
    // Without a source texture the technique samples the white one.
    EXPECT_EQ(Has(log, Sampler(6, context->GetWhiteTexture())), c.source);
    // The texture at slot 7 follows the source mask too.
    EXPECT_EQ(Has(log, Sampler(7, context->GetWhiteTexture())), c.source);
    s->EndTechnique(context.get());
  }
  s->End(context.get());
  // The source is set between End and the next Begin. Slot 6 then gets this texture instead of the
  // white one.
  s->SetEffectTexture(source, 1, nullptr, false);
  ASSERT_TRUE(Begin(s));
  const std::vector<std::string> log = Record([&] { s->BeginTechnique(context.get(), 30); });
  EXPECT_TRUE(Has(log, Sampler(6, source)));
  s->EndTechnique(context.get());
  s->End(context.get());
  s->SetDepthTexture(nullptr, 3, nullptr, false, false);
  s->SetEffectTexture(nullptr, 0, nullptr, false);
}

TEST_F(EffectShaderTest, SourceTextureIsRefreshedOncePerFrameByMode) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  CDX11Texture* source = Texture(16, 8);
  ASSERT_NE(source->GetSurface(0), nullptr);
  // The back buffer is what gets copied.
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  struct Case {
    u32 mode;
    bool batchFlag;
    size_t copies;
  };
  // Three source techniques a frame; mode 2 is re-armed by a batch flag.
  for (const Case& c : {Case{0, false, 0}, Case{1, false, 1}, Case{3, false, 3}, Case{2, true, 2}, Case{1, true, 1}}) {
    // Mode 0 does not copy, mode 1 copies once after Begin and mode 3 at each of the three
    // techniques. Mode 2 copies once and, because of the flag, a second time at 88. The last case
    // shows that the flag does not re-arm mode 1.
    SCOPED_TRACE(c.mode);
    s->SetEffectTexture(source, c.mode, nullptr, false);
    ASSERT_TRUE(Begin(s));
    const std::vector<std::string> log = Record([&] {
      for (u32 t : {29u, 30u, 88u}) {
        if (c.batchFlag && t == 88) s->OnBatchFlag();
        s->BeginTechnique(context.get(), t);
        s->EndTechnique(context.get());
      }
    });
    EXPECT_EQ(Count(log, "CopyTargetRect 0"), c.copies);
    s->End(context.get());
  }
  s->SetEffectTexture(nullptr, 0, nullptr, false);
}

// The length a light array uploads: 0 when it holds no storage.
u32 LightArrayLength(const CORGLEffectShader* s, u32 array) {
  const S_SHADER_PARAM& p = s->m_ownTable->Slot(CORGLEffectShader::eES_LIGHT_ARRAY0 + array);
  return p.valueState == eSVS_STORAGE ? p.declaredCount : 0;
}
std::vector<u32> LightArrayLengths(const CORGLEffectShader* s) {
  std::vector<u32> out;
  for (u32 k = 0; k < CORGLEffectShader::kLightArrays; ++k) out.push_back(LightArrayLength(s, k));
  return out;
}
u64 LightArrayDirty(const CORGLEffectShader* s) {
  // The shift binds tighter than &, so the mask cuts the shifted word to six bits, one for each
  // light array, with array 0 lowest.
  return s->m_ownTable->m_dirty >> CORGLEffectShader::eES_LIGHT_ARRAY0 & 63;
}

TEST_F(EffectShaderTest, BeginUploadsTheLightSetAndEndRestoresTheLengths) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  // These lengths also place the arrays in m_lightArrays: array 1 starts at 24 and array 3 at 24 +
  // 16 + 32 = 72.
  const std::vector<u32> declared{24, 16, 32, 24, 16, 8};
  EXPECT_EQ(LightArrayLengths(s), declared);
  // Layout: 2 directional, 6 point, no spot, 1 hemisphere light; the counts
  // name 15 point lights, more than the records hold.
  std::vector<S_FLOAT_VECTOR4> records(2 * 2 + 6 * 4 + 8 + 1);
  // x holds the record's own index, so a copied value tells where it came from. Records 0 to 3 are
  // the directional lights, 4 to 27 the point lights, and the hemisphere light starts at 28.
  for (size_t i = 0; i < records.size(); ++i) records[i] = {f32(i), 0, 0, 1};
  // The numbers of lights are packed four bits a kind: directional at bit 0, point at 4, spot at 8
  // and hemisphere at 12.
  const S_EFFECT_LIGHT_SET set{records.data(), 2 | 6 << 4 | 1 << 12, 2 | 15 << 4 | 1 << 12};
  CShaderStateManager* m = s->m_stateManager;
  // The state manager's own local lights come back at End.
  S_FLOAT_VECTOR4 own[2] = {};
  m->SetLocalPointLights(1, own);
  auto begin = [&](const S_EFFECT_LIGHT_SET* lights) {
    return s->Begin(context.get(), &frame->frame.camera, nullptr, lights, 0, 0);
  };

  ASSERT_TRUE(begin(&set));
  // Whole lights up to each array's length: 4 of the 6 point lights fit.
  EXPECT_EQ(LightArrayLengths(s), (std::vector<u32>{4, 16, 0, 3, 0, 0}));
  // Bits 0, 1 and 3 are the arrays that received data; the empty ones are not marked.
  EXPECT_EQ(LightArrayDirty(s), 0b1011u);
  const S_FLOAT_VECTOR4* point = s->m_lightArrays + 24;
  EXPECT_EQ(s->m_lightArrays[3].x, 3.0f);
  EXPECT_EQ(point[0].x, 4.0f);
  EXPECT_EQ(point[15].x, 19.0f);
  EXPECT_EQ(s->m_lightArrays[24 + 16 + 32].x, 28.0f);  // the hemisphere light
  // The state manager gets all six point lights of the layout, although only four fit into the
  // shader's array. The 15 of the counts is cut to what the records hold.
  EXPECT_EQ(std::vector<u32>(m->m_ownCounts, m->m_ownCounts + 4), (std::vector<u32>{2, 6, 0, 1}));
  s->End(context.get());
  EXPECT_EQ(LightArrayLengths(s), declared);
  EXPECT_EQ(std::vector<u32>(m->m_ownCounts, m->m_ownCounts + 4), (std::vector<u32>{0, 1, 0, 0}));
  EXPECT_EQ(m->m_ownLights[eLIGHT_POINT], own);
  m->SetLocalPointLights(0, nullptr);

  // Unchanged lights are not sent again; changed ones are.
  s->m_ownTable->m_dirty = 0;
  ASSERT_TRUE(begin(&set));
  // The dirty bits were cleared by hand, so a bit set now could only come from this Begin.
  EXPECT_EQ(LightArrayDirty(s), 0u);
  s->End(context.get());
  // set points into records, so the same set now carries a changed directional light, and array 0
  // alone is marked.
  ++records[0].y;
  ASSERT_TRUE(begin(&set));
  EXPECT_EQ(LightArrayDirty(s), 0b1u);
  s->End(context.get());
  // No light set and no lit environment: nothing to upload.
  ASSERT_TRUE(begin(nullptr));
  EXPECT_EQ(LightArrayLengths(s), (std::vector<u32>{0, 0, 0, 0, 0, 0}));
  EXPECT_NE(s->m_shaderFlags & CORGLEffectShaderBase::kNoLightData, 0u);
  s->End(context.get());
  // End brings the declared lengths back even after a Begin that set them all to zero.
  EXPECT_EQ(LightArrayLengths(s), declared);
}

TEST_F(EffectShaderTest, SamplerValueZeroTakesTheStateManagersSampleMode) {
  CORGLEffectShader* s = MakeEffect();
  ASSERT_NE(s, nullptr);
  s->m_stateManager->m_sampleMode = 5;
  // Pairs of the value given to Begin and the value kept: 0 falls back to the state manager's 5,
  // while 3 stays 3.
  for (const auto& [given, kept] : {std::pair<u32, u32>{0, 5}, {3, 3}}) {
    ASSERT_TRUE(s->Begin(context.get(), &frame->frame.camera, nullptr, nullptr, given, 0));
    EXPECT_EQ(s->m_sampler, kept);
    s->End(context.get());
  }
  s->m_stateManager->m_sampleMode = 0;
}

TEST_F(EffectShaderTest, DepthShaderDrawsItsPasses) {
  // This set has the techniques 0 to 92, so 93 lies past its end as well as having no depth pass.
  auto* s = static_cast<CORGLEffectDepthShader*>(Make<CORGLEffectDepthShader>(test::EffectShaderSpec(93)));
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(Begin(s));
  std::vector<std::string> log = DrawOne(s, 21, test::VertexBatch(21, 2, 4));
  // Technique 21 maps to pass 2, as in the table of depth passes above.
  EXPECT_EQ(s->m_pass, 2);
  EXPECT_EQ(log.back(), "Draw 4 2 4");
  EXPECT_TRUE(DrawOne(s, 93, test::VertexBatch(93)).empty());
  s->EndTechnique(context.get());
  s->End(context.get());
}

}  // namespace
}  // namespace orgl::effect_shader_test
