// The pass functors with their own algorithms: colour correction, the
// multi-level filter, depth of field, stars and the lens flare.
#include <cmath>
#include <cstring>

#include "engine/posteffect/post_effect_color.h"
#include "engine/posteffect/post_effect_dof.h"
#include "engine/posteffect/post_effect_lens_flare.h"
#include "engine/posteffect/post_effect_mgf.h"
#include "engine/posteffect/post_effect_star.h"
#include "engine/posteffect/post_effect_test_support.h"

namespace talv::testing {
namespace {

using fixtures::PfxFile;
using fixtures::PfxFloats;

std::vector<u8> Int(i32 v) {
  std::vector<u8> out(4);
  std::memcpy(out.data(), &v, 4);
  return out;
}

// The constant uploads of one named constant of a stage.
std::vector<std::vector<f32>> Uploads(const std::vector<std::string>& log, u32 stage, u32 location) {
  // Uploads come out in log order, so with one upload a draw the index is the draw's number. The
  // space that ends the prefix keeps location 1 from matching location 12.
  std::vector<std::vector<f32>> out;
  for (const std::string& line :
       Lines(log, "SetShaderConstants " + std::to_string(stage) + " " + std::to_string(location) + " "))
    out.push_back(LoggedFloats(line));
  return out;
}

class PostEffectPassTest : public PostEffectTest {
 protected:
  // The pixel-shader value of a parameter.
  static std::vector<f32> ShaderValue(orgl::CPostEffect* effect, u32 param) {
    // Reads the shader's own copy, while ContainerValue reads the application's record. Comparing
    // the two shows whether an upload has taken place.
    u32 size = 0;
    const u8* value = effect->GetShader()->GetParamValue(param, &size);
    std::vector<f32> out(size / 4);
    std::memcpy(out.data(), value, size);
    return out;
  }
  static std::vector<f32> ContainerValue(orgl::CPostEffectParamContainer* c, const char* name) {
    u32 size = 0;
    const void* value = c->FindValueByName(name, &size, nullptr, nullptr);
    // A missing name gives an empty vector, so a comparison fails instead of reading through null.
    std::vector<f32> out(value ? size / 4 : 0);
    if (value) std::memcpy(out.data(), value, size);
    return out;
  }
  // Gives 0 when the variant is not in the cache, so the effect that uses it has to be created
  // first.
  u32 VertexLocation(u32 variant, const char* name) {
    orgl::CPostEffectVertexShader* vs = system->GetCachedVertexShader(0, variant);
    return vs ? vs->GetDeviceShader()->FindConstant(name) : 0;
  }
};

// ---- brightness, contrast and colour correction --------------------------------------------------

TEST(PostEffectColour, BrightnessAndContrastPerChannel) {
  const f32 brightness[3] = {0.25f, 0.0f, 0.1f}, contrast[3] = {0.0f, 0.5f, -0.5f}, average[3] = {0.3f, 0.5f, 0.4f};
  f32 scale[3], offset[3];
  orgl::CBrightnessAndContrastFunctor::Compute(brightness, contrast, average, scale, offset);
  EXPECT_FLOAT_EQ(scale[0], 1.0f);
  EXPECT_FLOAT_EQ(offset[0], 0.25f);
  // A contrast c of 0.5 expects a scale of 1 / (1 - c) = 2 and an offset of (brightness - c x
  // average) x scale, here (0 - 0.25) x 2 = -0.5. With contrast 0 the brightness passes through
  // unchanged.
  EXPECT_FLOAT_EQ(scale[1], 2.0f);
  EXPECT_FLOAT_EQ(offset[1], -0.5f);
  EXPECT_FLOAT_EQ(scale[2], 1.5f);
  EXPECT_FLOAT_EQ(offset[2], 0.1f - 0.5f * 0.4f);
}

TEST(PostEffectColour, DepthToDistance) {
  f32 z2w[4];
  orgl::CImageBasedColorCorrectFunctor::Compute(1.0f, 101.0f, z2w);
  // For near 1 and far 101 the four values are 1 x 101, 101 / 100, 1 - 101 and 1 / -100.
  EXPECT_FLOAT_EQ(z2w[0], 101.0f);
  EXPECT_FLOAT_EQ(z2w[1], 1.01f);
  EXPECT_FLOAT_EQ(z2w[2], -100.0f);
  EXPECT_FLOAT_EQ(z2w[3], -0.01f);
}

PfxFile BrightnessFile() {
  PfxFile f = PostEffectTest::SimpleFile(1, "BrightnessAndContrast");
  // Only the first channel has brightness and contrast. The two outputs start at 9, a value the
  // computation does not give for these inputs, so an output that was not written shows.
  f.params = {{"cBrightness", "", 24, 1, 1, PfxFloats({0.25f, 0, 0})},
              {"cContrast", "", 24, 1, 1, PfxFloats({0.5f, 0, 0})},
              {"cAverage", "", 24, 1, 1, PfxFloats({0.5f, 0, 0})},
              {"ccSc", "", 24, 1, 1, PfxFloats({9, 9, 9})},
              {"ccOff", "", 24, 1, 1, PfxFloats({9, 9, 9})}};
  return f;
}

TEST_F(PostEffectPassTest, BrightnessReachesTheShaderAtTheNextRun) {
  orgl::CPostEffect* effect = Create(BrightnessFile());
  ASSERT_NE(effect, nullptr);
  orgl::CPostEffectParamContainer* c = Hold(effect->CreateParamContainer(0));
  ASSERT_NE(c, nullptr);
  BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, c), 1u);
  // First channel: the scale is 1 / (1 - 0.5) = 2 and the offset (0.25 - 0.5 x 0.5) x 2 = 0. The
  // other channels have no contrast and keep scale 1.
  EXPECT_EQ(ContainerValue(c, "ccSc"), (std::vector<f32>{2, 1, 1}));
  EXPECT_EQ(ContainerValue(c, "ccOff"), (std::vector<f32>{0, 0, 0}));
  // The shader still holds 9 because dirty records were uploaded before the functor wrote its
  // results. They stay dirty in the container and reach the shader with the second run, one run
  // late.
  EXPECT_EQ(ShaderValue(effect, 3), (std::vector<f32>{9, 9, 9}));
  ASSERT_EQ(effect->Run(scene, 0, c), 1u);
  EXPECT_EQ(ShaderValue(effect, 3), (std::vector<f32>{2, 1, 1}));
}

TEST_F(PostEffectPassTest, BrightnessWithoutAnInputLeavesItsOutputs) {
  PfxFile f = BrightnessFile();
  // Renaming the average takes one input away. The pass must still draw once, with the outputs
  // left at their file values.
  f.params[2].name = "cMean";
  const S_EFFECT effect = CreateWithContainer(f);
  ASSERT_NE(effect.container, nullptr);
  EXPECT_EQ(Count(RunLogged(effect), "Draw 4 0 4"), 1u);
  EXPECT_EQ(ContainerValue(effect.container, "ccSc"), (std::vector<f32>{9, 9, 9}));
}

TEST_F(PostEffectPassTest, ColourCorrectionWritesDepthConstants) {
  PfxFile f = PostEffectTest::SimpleFile(1, "ImabeBasedColorCorrect");
  f.params = {{"NearFar", "", 2, 1, 1, PfxFloats({1, 101})}, {"z2w", "", 25, 1, 1, PfxFloats({0, 0, 0, 0})}};
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  orgl::CPostEffectParamContainer* c = Hold(effect->CreateParamContainer(0));
  BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, c), 1u);
  // The second component is far / (far - near) = 101 / 100.
  const std::vector<f32> z2w = ContainerValue(c, "z2w");
  ASSERT_EQ(z2w.size(), 4u);
  EXPECT_FLOAT_EQ(z2w[1], 1.01f);
}

// ---- multi-level filter -----------------------------------------------------------------------------


TEST_F(PostEffectPassTest, MgfPyramidOfAFullHdTarget) {
  const u32 size[2] = {1920, 1080};
  creator->SetTexture(nullptr, 0);
  orgl::CDX11Texture* big = Hold(device->CreateTexture(1920, 1080, 1, 15, 0, 0));
  creator->SetTexture(big, 0);
  orgl::CPostEffect* effect = Create(fixtures::PfxMultiLevelFilterFile(15), size);
  ASSERT_NE(effect, nullptr);
  auto* mgf = static_cast<orgl::CPostEffectFunctorMGF*>(effect->GetTechnique(0)->GetFunctor(0));
  ASSERT_EQ(mgf->GetBuiltLevels(), 5u);
  // Each level is half the one above, rounded down, plus 1: 1920 / 2 + 1 = 961, 961 / 2 + 1 = 481,
  // and 271 / 2 + 1 = 136. The second table is 2 smaller on each side, as 961 - 2 = 959.
  const u32 t1[4][2] = {{961, 541}, {481, 271}, {241, 136}, {121, 69}};
  const u32 t3[4][2] = {{959, 539}, {479, 269}, {239, 134}, {119, 67}};
  for (u32 level = 1; level < 5; ++level) {
    // Records come in fours, so a level's first is at 4 x level and its last 3 further on.
    const orgl::S_TEXTURE_BINDING& a = mgf->GetRecord(4 * level).b->m_binding;
    const orgl::S_TEXTURE_BINDING& b = mgf->GetRecord(4 * level + 3).b->m_binding;
    EXPECT_EQ((std::vector<u32>{a.width, a.height}), (std::vector<u32>{t1[level - 1][0], t1[level - 1][1]})) << level;
    EXPECT_EQ((std::vector<u32>{b.width, b.height}), (std::vector<u32>{t3[level - 1][0], t3[level - 1][1]})) << level;
  }
  EXPECT_EQ(mgf->GetRecord(4).a, mgf->GetRecord(0).b);
  // Five levels fill records 0 to 19; record 20 is the one after them and ends in list entry 3.
  EXPECT_EQ(mgf->GetRecord(20).b, effect->GetTextureList()->GetTexture(3));
}

TEST_F(PostEffectPassTest, MgfRunsEveryBuiltLevelAndComposes) {
  orgl::CPostEffect* effect = Create(fixtures::PfxMultiLevelFilterFile(15));
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const std::vector<std::string> log = LogSince(from);
  // 64 x 32: levels of 33 x 17, 17 x 9, 9 x 5 and 5 x 3 follow level 0.
  EXPECT_EQ(Count(log, "Draw 4 0 4"), 5u * 4);
  EXPECT_EQ(Count(log, "SetBlendFunction 255 1118464"), 1u);
  // Each of the five levels is composed over the whole 64 x 32 target, while the blend function
  // and the 2D pixel shader are set once for all five.
  const std::vector<std::string> rects = Lines(log, "DrawRect2D 0 0 64 32 0 0 1 1 4294967295 ");
  EXPECT_EQ(rects.size(), 5u);
  EXPECT_EQ(Count(log, "Set2DPixelShader 3"), 1u);
  // The routed entries hold their own textures again.
  auto* mgf = static_cast<orgl::CPostEffectFunctorMGF*>(effect->GetTechnique(0)->GetFunctor(0));
  // The run points list entries at the textures of lower levels. If one stayed there, the next run
  // would start from the wrong size.
  EXPECT_EQ(effect->GetTextureList()->GetTexture(1), mgf->GetRecord(0).b);
}

TEST_F(PostEffectPassTest, MgfOfATinyTargetBuildsLevelZeroOnly) {
  // The narrow side alone stops the chain: a height of 32 was enough for five levels in the test
  // above, but a width of 3 leaves level 0 and its single composing rectangle.
  const u32 size[2] = {3, 40};
  orgl::CPostEffect* effect = Create(fixtures::PfxMultiLevelFilterFile(15), size);
  ASSERT_NE(effect, nullptr);
  auto* mgf = static_cast<orgl::CPostEffectFunctorMGF*>(effect->GetTechnique(0)->GetFunctor(0));
  EXPECT_EQ(mgf->GetBuiltLevels(), 1u);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  EXPECT_EQ(Count(LogSince(from), "DrawRect2D"), 1u);
}

// Both broken chains are refused at creation, where Create gives null, so Run never meets a pass
// index or a target it cannot resolve.
TEST_F(PostEffectPassTest, MgfRefusesChainsItCannotRoute) {
  PfxFile outside = fixtures::PfxMultiLevelFilterFile(15);
  outside.functors[0].options[1] = 4;  // a pass beyond the technique
  EXPECT_EQ(Create(outside), nullptr);
  PfxFile untargeted = fixtures::PfxMultiLevelFilterFile(15);
  untargeted.functors[2].target = 0xFFFF;  // option byte 1's pass sizes level 0's result
  EXPECT_EQ(Create(untargeted), nullptr);
}

// ---- depth of field ------------------------------------------------------------------------------

orgl::S_DOF_WEIGHT_PARAMS Camera(f32 focus) { return {focus, 1.0f, 0.05f, 1.0f, 100.0f, 1080.0f, 0.0f, 1.0f}; }

TEST(PostEffectDof, WeightsAroundTheFocus) {
  // Column 0 holds depth 0: the near plane, the focus here.
  u8 row[3 * 4];
  // The focus lies a hair beyond the near plane at 1, so column 0 is in focus and gets 127. Bytes
  // 0 and 3 agree because a weight fills its whole four-byte texel; byte 4 starts the next column,
  // which is farther away and goes above 127.
  orgl::FillDofWeights(row, 3, 4, Camera(1.0f + 0.00001f));
  EXPECT_EQ(row[0], 127);
  EXPECT_EQ(row[3], 127);
  EXPECT_GT(row[4], 127);  // behind the focus
  // A focus of 1000 lies beyond the far plane at 100, so the near plane is in front of it and its
  // weight falls below 127.
  orgl::FillDofWeights(row, 3, 4, Camera(1000.0f));
  EXPECT_LT(row[0], 127);  // in front
  // One byte a texel, and a single column at depth 0.
  u8 one[2] = {0, 0xAA};
  // The second byte is a guard: with one byte a texel, filling a 1 x 1 texture must leave 0xAA as
  // it is.
  orgl::FillDofWeights(one, 1, 1, Camera(1.0f + 0.00001f));
  EXPECT_EQ(one[0], 127);
  EXPECT_EQ(one[1], 0xAA);
  EXPECT_EQ(orgl::DofWeightTexelBytes(15), 1u);
  // The 0x80 bit must not change the texel size: 24 with or without it takes one byte.
  EXPECT_EQ(orgl::DofWeightTexelBytes(24 | 0x80), 1u);
  EXPECT_EQ(orgl::DofWeightTexelBytes(1), 4u);
  for (auto [from, to] : {std::pair{9u, 0u}, {10u, 1u}, {24u, 15u}, {3u, 3u}})
    EXPECT_EQ(orgl::DofWeightFormat(from), to);
}

PfxFile DofMergeFile() {
  PfxFile f = PostEffectTest::SimpleFile(1, "PostEffectFunctorDOFMerge");
  f.samplers.push_back({"texWeight", "", 5, 1});
  f.descriptions.push_back({24, 16, 1, 0.0f, 0.0f, {0, 1, 0}});
  // The functor finds its camera by these semantics, not by the names cam0 to cam4. Values go with
  // semantics by position, and a later test changes params[1], the field of view, so the order
  // matters.
  const char* semantics[5] = {"CAMERA_PARAM_EYE_TO_AT_LENGTH", "CAMERA_PARAM_FOV", "CAMERA_PARAM_APERTURE",
                              "CAMERA_PARAM_NEAR", "CAMERA_PARAM_FAR"};
  const f32 values[5] = {10, 1, 0.05f, 1, 100};
  for (u32 i = 0; i < 5; ++i)
    f.params.push_back({"cam" + std::to_string(i), semantics[i], 21, 1, 1, PfxFloats({values[i]})});
  return f;
}

TEST_F(PostEffectPassTest, DofMergeWritesAlphaOfTheSceneThroughItsWeights) {
  orgl::CPostEffect* effect = Create(DofMergeFile());
  ASSERT_NE(effect, nullptr);
  auto* merge = static_cast<orgl::CPostEffectFunctorDOFMerge*>(effect->GetTechnique(0)->GetFunctor(0));
  ASSERT_NE(merge->GetWeightTexture(1), nullptr);
  // The file describes the texture in format 24, which DofWeightFormat turns into 15.
  EXPECT_EQ(merge->GetWeightTexture(0)->m_binding.FormatCode(), 15u);
  orgl::CPostEffectParamContainer* c = Hold(effect->CreateParamContainer(0));
  ASSERT_NE(c, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, c), 1u);
  const std::vector<std::string> log = LogSince(from);
  u32 size = 0;
  const void* record = c->FindValueByName("texWeight", &size, nullptr, nullptr);
  orgl::S_TEXTURE_BINDING* bound = nullptr;
  // The record's value is the binding pointer itself, so it is copied out as a pointer before it
  // is compared.
  std::memcpy(&bound, record, sizeof bound);
  EXPECT_EQ(bound, &merge->GetWeightTexture(0)->m_binding);
  // The run bound weight texture 0 and then moved on to 1, so the next run works on the texture
  // this one did not use.
  EXPECT_EQ(merge->GetCurrentWeight(), 1u);
  // Into the scene picture, alpha only, without clearing; the mask back.
  const std::vector<std::string> masks = Lines(log, "SetColorWriteMask 0 ");
  // Only alpha may be written, so the scene's colour survives the draw. The second call matters as
  // much: without it, later draws would lose their colour.
  EXPECT_EQ(masks, (std::vector<std::string>{"SetColorWriteMask 0 0 0 0 1", "SetColorWriteMask 0 1 1 1 1"}));
  EXPECT_EQ(PushFlags(log), (std::vector<u32>{0}));
  EXPECT_NE(Lines(log, "PushRenderTargets")[0].find(CLogTarget::Str(scene->GetSurface(0))), std::string::npos);
}

TEST_F(PostEffectPassTest, DofMergeWithoutACameraValueKeepsItsTexture) {
  PfxFile f = DofMergeFile();
  f.params[1].type = 2;  // the field of view as two floats
  f.params[1].value = PfxFloats({1, 1});
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  auto* merge = static_cast<orgl::CPostEffectFunctorDOFMerge*>(effect->GetTechnique(0)->GetFunctor(0));
  orgl::CPostEffectParamContainer* c = Hold(effect->CreateParamContainer(0));
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, c), 1u);
  const std::vector<std::string> log = LogSince(from);
  // Run still returns 1 when the camera is incomplete, so the skipped work shows only in the log.
  // The current weight stays at 0 because nothing was bound.
  EXPECT_EQ(Count(log, "Draw"), 0u);
  EXPECT_EQ(Count(log, "SetColorWriteMask"), 0u);
  EXPECT_EQ(merge->GetCurrentWeight(), 0u);
}

// Sources A (1) and B (2) of 64 x 32, work targets made from A, outputs
// "rt" (the pass's target) and C (3).
PfxFile HexFile() {
  PfxFile f = PostEffectTest::SimpleFile(1, "PostEffectFunctorRenderHexDOF");
  // The positions are the indices used below: texScene 0, a 1, b 2, c 3 and rt 4. Target 4 is
  // therefore rt, and the arguments 3, 1, 2 name c, a and b.
  f.samplers = {{"texScene", "INPUT_SCENE", 0}, {"a", "", 3, 1}, {"b", "", 3, 1}, {"c", "", 3, 0}, {"rt", "", 3, 0}};
  f.descriptions.push_back({1, 64, 32, 0.0f, 0.0f, {1, 0, 0}});
  f.functors[0].target = 4;
  f.functors[0].clear = 1;
  f.functors[0].args = {3, 1, 2, 0};
  f.params = {{"HEX_DOF_PARAM_RENDER_WEIGHT", "", 21, 1, 0, PfxFloats({0})},
              {"incl", "HEX_DOF_PARAM_INCLINATION", 21, 1, 1, PfxFloats({0})},
              {"scale", "HEX_DOF_PARAM_SCALE", 21, 1, 1, PfxFloats({1})}};
  f.techniques[0].paramUse = {{1, 0, 0}};
  f.pixelShaders = {PostEffectTest::PixelBytes({{"HEX_DOF_PARAM_RENDER_WEIGHT", 1, 1}}, {"sScene"})};
  f.vertexShaders = {{0, 2, PostEffectTest::VertexBytes(4)}};
  return f;
}

TEST_F(PostEffectPassTest, HexBlurRunsThreeDirectionsOfTwoSteps) {
  const S_EFFECT effect = CreateWithContainer(HexFile());
  ASSERT_NE(effect.container, nullptr);
  const std::vector<std::string> log = RunLogged(effect);
  EXPECT_EQ(Count(log, "Draw 4 0 4"), 6u);
  // The fourth and sixth pushes have flags 0 and keep what their target already holds; the other
  // four clear first.
  EXPECT_EQ(PushFlags(log), (std::vector<u32>{15, 15, 15, 0, 15, 0}));
  EXPECT_EQ(Count(log, "SetBlendFunction 255 1118464"), 1u);
  // Direction 0's first step runs along v; the sample offsets step by
  // (m + 0.5) / 32.
  const auto offsets = Uploads(log, 0, VertexLocation(2, "g_vUVOffsetSampling"));
  ASSERT_EQ(offsets.size(), 6u);
  EXPECT_FLOAT_EQ(offsets[0][0], 0.0f);
  // Offsets are u, v pairs, so index 1 is the v of sample 0 and index 15 the v of sample 7: 0.5 /
  // 32 and 7.5 / 32 on a height of 32.
  EXPECT_FLOAT_EQ(offsets[0][1], 0.5f / 32.0f);
  EXPECT_FLOAT_EQ(offsets[0][15], 7.5f / 32.0f);
  // Pass 0 uses the weight as its first parameter, and its pixel handle is the location in the
  // log. Stage 4 in the log is the pixel shader, stage 0 the vertex shader.
  const u32 weight = effect.effect->GetShader()->GetPassRuntime(0)->params[0].pixelHandle;
  const auto weights = Uploads(log, 4, weight);
  // The weight differs from step to step, 1 and then 1 / 3, so it has to be uploaded again for
  // each of the six draws.
  ASSERT_EQ(weights.size(), 6u);
  EXPECT_EQ(weights[0][0], 1.0f);
  EXPECT_FLOAT_EQ(weights[1][0], 1.0f / 3.0f);
}

TEST_F(PostEffectPassTest, HexBlurOfScaleZeroSamplesTheCentre) {
  PfxFile f = HexFile();
  // Parameter 2 is the scale. At 0 each sample offset collapses to the centre, yet the draws still
  // take place.
  f.params[2].value = PfxFloats({0});
  const S_EFFECT effect = CreateWithContainer(f);
  ASSERT_NE(effect.container, nullptr);
  for (const std::vector<f32>& offsets : Uploads(RunLogged(effect), 0, VertexLocation(2, "g_vUVOffsetSampling")))
    for (f32 o : offsets) EXPECT_EQ(o, 0.0f);
  // A mistyped scale stops it before it draws.
  f.params[2].type = 42;
  const S_EFFECT bad = CreateWithContainer(f);
  ASSERT_NE(bad.container, nullptr);
  EXPECT_EQ(Count(RunLogged(bad), "Draw"), 0u);
}

// ---- stars -----------------------------------------------------------------------------------------

TEST(PostEffectStar, SampleWeightsAndReach) {
  orgl::S_STAR_SAMPLES s;
  orgl::CPostEffectFunctorRenderStarBase::ComputeSamples(0, 0.01f, 0.0f, 1.0f, 0.0f, &s);
  // For pass 0 the mix is 0.63 alone: (0.315 + 0.315) x 0.5 = 0.315. The last argument, 0 here and
  // 1 below, goes with the factors 0.5 and 1.5.
  EXPECT_FLOAT_EQ(s.weights[0][0], (0.5f * 0.63f + 0.315f) * 0.5f);
  EXPECT_EQ(s.weights[0][3], 0.0f);
  for (u32 i = 1; i < 8; ++i) EXPECT_EQ(s.weights[i][0], 0.0f) << i;
  // The third pass on 1920 pixels with length 1 steps by 0.01.
  const f32 step = 64.0f * 0.3f / 1920.0f;
  EXPECT_FLOAT_EQ(step, 0.01f);
  orgl::CPostEffectFunctorRenderStarBase::ComputeSamples(2, 0.15f, 0.0f, 1.0f, 1.0f, &s);
  // Offsets are u, v pairs, so index 10 is the u of sample 5: 5 x 0.15 = 0.75, which is kept.
  // Sample 6 lands on 0.9, the first one dropped, and loses its weight as well.
  EXPECT_FLOAT_EQ(s.offsets[10], 0.75f);
  EXPECT_GT(s.weights[5][1], 0.0f);
  EXPECT_EQ(s.offsets[12], 0.0f);  // 0.9 and beyond: dropped
  EXPECT_EQ(s.weights[6][0], 0.0f);
  // Pass 2 mixes two thirds of 0.5 with one third of 0.63, about 0.543, which gives (0.272 +
  // 0.315) x 1.5 = 0.88.
  EXPECT_FLOAT_EQ(s.weights[0][0], (0.5f * ((1 - 1.0f / 3) * 0.5f + 0.63f / 3) + 0.315f) * 1.5f);
}

PfxFile StarFile(const char* functor) {
  PfxFile f = PostEffectTest::SimpleFile(1, functor);
  f.functors[0].clear = 1;
  // Eight weights of four floats make the 128 bytes. The tests below change parameters by position
  // (0 the weights, 2 the line count, 4 the attenuation), so new ones belong at the end.
  f.params = {{"g_vStarWeight", "", 25, 8, 0, std::vector<u8>(128, 0)},
              {"g_fStarMergeWeight", "", 21, 1, 0, PfxFloats({0})},
              {"lines", "STAR_PARAM_LINE_NUM", 42, 1, 1, Int(4)},
              {"incl", "STAR_PARAM_INCLINATION", 21, 1, 1, PfxFloats({25})},
              {"att", "STAR_PARAM_ANAMORPHIC_ATTENUATION", 25, 1, 1, PfxFloats({0.9f, 0.9f, 0.9f, 1})}};
  f.vertexShaders = {{0, 2, PostEffectTest::VertexBytes(4)}};
  return f;
}

TEST_F(PostEffectPassTest, StarLinesAtEvenAngles) {
  const S_EFFECT effect = CreateWithContainer(StarFile("PostEffectFunctorRenderStar"));
  ASSERT_NE(effect.container, nullptr);
  const std::vector<std::string> log = RunLogged(effect);
  EXPECT_EQ(Count(log, "Draw 4 0 4"), 12u);
  // Three passes a line. The last pass of the first line clears the merged target; the last pass
  // of each later line pushes with 0 and adds to it, so a 15 there would erase the lines before.
  EXPECT_EQ(PushFlags(log), (std::vector<u32>{15, 15, 15, 15, 15, 0, 15, 15, 0, 15, 15, 0}));
  const auto offsets = Uploads(log, 0, VertexLocation(2, "g_vUVOffsetSampling"));
  ASSERT_EQ(offsets.size(), 12u);
  const f32 expected[4] = {25, 115, 205, 295};
  for (u32 line = 0; line < 4; ++line) {
    // Sample 1 of the first pass: (sin a x 0.3 / 64, cos a x 0.3 / 32).
    const f32 u = offsets[3 * line][2] * 64.0f, v = offsets[3 * line][3] * 32.0f;
    // The sine is in u, so u comes first and the angle is measured from the v axis. atan2 gives
    // -155 for the third line, and adding 360 makes it 205.
    f32 degrees = std::atan2(u, v) * 57.29578f;
    if (degrees < 0) degrees += 360.0f;
    EXPECT_NEAR(degrees, expected[line], 1e-3f) << line;
  }
  // The merge weight of the last pass of each line is 1 / N.
  f32 merge = 0;
  // The shader keeps the last uploaded value, so after the run parameter 1 holds the merge weight
  // of the fourth line, 1 / 4.
  std::memcpy(&merge, effect.effect->GetShader()->GetParamValue(1, nullptr), 4);
  EXPECT_FLOAT_EQ(merge, 0.25f);
}

TEST_F(PostEffectPassTest, StarLineCountAboveItsMaximum) {
  PfxFile f = StarFile("PostEffectFunctorRenderStar");
  f.params[2].value = Int(6);
  const S_EFFECT effect = CreateWithContainer(f);
  ASSERT_NE(effect.container, nullptr);
  // Too many lines stop the functor altogether; the count is not cut down to the maximum. Raised
  // to 6, it draws 6 x 3 = 18 passes.
  EXPECT_EQ(Count(RunLogged(effect), "Draw"), 0u);
  // A file argument of 6 raises the maximum.
  f.functors[0].args[0] = 6;
  const S_EFFECT six = CreateWithContainer(f);
  ASSERT_NE(six.container, nullptr);
  EXPECT_EQ(Count(RunLogged(six), "Draw 4 0 4"), 18u);
}

TEST_F(PostEffectPassTest, StarWithoutItsShaderWeightsStops) {
  PfxFile f = StarFile("PostEffectFunctorRenderStar");
  f.params[0].name = "g_vOtherWeight";
  const S_EFFECT effect = CreateWithContainer(f);
  ASSERT_NE(effect.container, nullptr);
  const std::vector<std::string> log = RunLogged(effect);
  EXPECT_EQ(Count(log, "Draw"), 0u);
  // The functor may stop after it has pushed a target, so each push needs its pop even on this
  // path. An unmatched push would send later draws to the wrong target.
  EXPECT_EQ(Count(log, "PushRenderTargets"), Count(log, "PopRenderTargets"));
}

TEST_F(PostEffectPassTest, AnamorphicStreakToBothSides) {
  PfxFile f = StarFile("PostEffectFunctorRenderAnamorphicStar");
  const S_EFFECT effect = CreateWithContainer(f);
  ASSERT_NE(effect.container, nullptr);
  const std::vector<std::string> log = RunLogged(effect);
  // Two sides of three passes each. Only the last push keeps its target, which by then holds the
  // first side.
  EXPECT_EQ(PushFlags(log), (std::vector<u32>{15, 15, 15, 15, 15, 0}));
  const auto offsets = Uploads(log, 0, VertexLocation(2, "g_vUVOffsetSampling"));
  ASSERT_EQ(offsets.size(), 6u);
  EXPECT_FLOAT_EQ(offsets[0][2], 0.3f / 64.0f);
  // Upload 3 is the first pass of the second side, which takes the same 0.3 texel step with the
  // opposite sign. Both sides stay on the u axis.
  EXPECT_FLOAT_EQ(offsets[3][2], -0.3f / 64.0f);
  EXPECT_EQ(offsets[0][3], 0.0f);
  f32 merge = 0;
  std::memcpy(&merge, effect.effect->GetShader()->GetParamValue(1, nullptr), 4);
  // The two sides are merged at equal weight, 1 / 2.
  EXPECT_FLOAT_EQ(merge, 0.5f);
  // An attenuation outside 0..1 draws nothing.
  f.params[4].value = PfxFloats({0.9f, 1.5f, 0.9f, 1});
  const S_EFFECT bad = CreateWithContainer(f);
  ASSERT_NE(bad.container, nullptr);
  EXPECT_EQ(Count(RunLogged(bad), "Draw"), 0u);
}

// ---- lens flare ------------------------------------------------------------------------------------

TEST_F(PostEffectPassTest, LensFlareRingOnAFullHdTarget) {
  PfxFile f = PostEffectTest::SimpleFile(1, "PostEffectFunctorRenderLensFlare");
  f.descriptions[0] = {15, 1920, 1080, 0.0f, 0.0f, {1, 0, 0}};
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  const u32* from = BeginFrame();
  ASSERT_EQ(effect->Run(scene, 0, nullptr), 1u);
  const std::vector<std::string> log = LogSince(from);
  const std::vector<std::string> rects = Lines(log, "DrawRect2D");
  ASSERT_EQ(rects.size(), 13u);
  // The rectangle is centred on 960, 540 with half sizes 672 and 378, which is 0.7 of the target's
  // half size.
  EXPECT_EQ(rects[0], "DrawRect2D 288 162 1632 918 0 0 1 1 4294926432 0");
  // The corners are swapped, which is a scale of -0.7: the same rectangle mirrored through the
  // centre. The colour keeps its low 24 bits, 0xFF6060, while the top byte goes from 0xFF to 0x80.
  EXPECT_EQ(rects[6], "DrawRect2D 1632 918 288 162 0 0 1 1 2164220000 0");
  EXPECT_EQ(Count(log, "SetBlendFunction 255 1131520"), 1u);
  // All 13 rectangles are drawn within one target set, cleared once. A push for each rectangle
  // would wipe the earlier ones.
  EXPECT_EQ(PushFlags(log), (std::vector<u32>{15}));
  // The setting is written into the scene texture's own binding and is still there after the run.
  EXPECT_EQ(scene->m_binding.samplerKey & 0xF, 0xFu);
}

TEST_F(PostEffectPassTest, LensFlareWithoutItsTextureDrawsNothing) {
  PfxFile f = PostEffectTest::SimpleFile(1, "PostEffectFunctorRenderLensFlare");
  f.functors[0].args[0] = 7;
  orgl::CPostEffect* effect = Create(f);
  ASSERT_NE(effect, nullptr);
  auto* flare = effect->GetTechnique(0)->GetFunctor(0);
  const u32* from = BeginFrame();
  // Run is called on the functor itself so that its false can be seen. The empty log shows that it
  // gives up before it pushes a target or changes any state.
  EXPECT_FALSE(flare->Run(nullptr, device, effect->GetShader()));
  EXPECT_TRUE(LogSince(from).empty());
}

}  // namespace
}  // namespace talv::testing
