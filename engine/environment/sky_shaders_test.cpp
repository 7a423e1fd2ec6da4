/*
 * Checks the sky and cloud shaders through two outputs: the device commands a draw records, read
 * back as text, and the constants it leaves in the shader's own parameter table. The drawing tests
 * build a shader from a small generated shader file, hand it a layer, plane, circle or list, and
 * compare both outputs with hand-worked numbers. The fixture makes those inputs and keeps them in
 * two lists that it releases together. A camera has to be set before a draw whose expected
 * constants depend on the eye, and a pass that a test opens is closed at its end.
 */
#include "engine/environment/sky_shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/stream.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "engine/shader/technique_words.h"
#include "tools/fixtures/sky_sprite_file.h"

namespace test {
namespace {

class SkyShadersTest : public talv::testing::ShaderObjectTest {
 protected:
  // Clears both lists after releasing them, so a second call would release nothing twice.
  void ReleaseMore() override {
    for (orgl::CResource* r : made) orgl::ReleaseResourceRef(r);
    made.clear();
    for (orgl::S_SKY_SPRITE_LAYER* l : layers) orgl::ReleaseSkySpriteLayer(l);
    layers.clear();
  }
  template <class T>
  T* Shader(const talv::fixtures::ShaderFileSpec& spec = talv::testing::SimpleSpec()) {
    return static_cast<T*>(Make<T>(spec));
  }
  orgl::CDX11Texture* Texture() {
    orgl::CDX11Texture* t = device->CreateTexture(4, 4, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    made.push_back(t);
    return t;
  }
  // The last two numbers are cell sizes: a plane of 4 x 3 cells spans 4 x 4000 = 16000 by 3 x 2000
  // = 6000, the extents the grid test expects.
  orgl::CCloudPlane* Plane(u32 w, u32 h, orgl::CDX11Texture* texture) {
    orgl::CCloudPlane* p = orgl::CCloudPlane::Create({w, h, 2, 80000, -100, -200, 4000, 2000}, texture, device, nullptr);
    EXPECT_NE(p, nullptr);
    made.push_back(p);
    return p;
  }
  // Three sprites, so a full draw of the layer must record exactly three points.
  orgl::S_SKY_SPRITE_LAYER* Layer() {
    talv::fixtures::SkySpriteFileSpec spec;
    spec.sprites = {{1, 2, 3, 4, 0}, {5, 6, 7, 8, 0}, {9, 10, 11, 12, 0}};
    const std::vector<u8> bytes = talv::fixtures::WriteSkySpriteFile(spec);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    orgl::S_SKY_SPRITE_LAYER* layer = orgl::CreateSkySpriteLayer(&stream, Texture(), device, Heap());
    EXPECT_NE(layer, nullptr);
    layers.push_back(layer);
    return layer;
  }
  // The scene camera the state manager hands the shaders.
  void SetCamera(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target) {
    // The state manager gets a copy, so this local camera may go out of scope. The far distance of
    // 1000 is the one the sky test recovers from the clip-to-world matrix.
    orgl::CCamera camera;
    camera.SetupAndUpdate(eye, target, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.5f, 0.0f);
    manager->m_defaultCamera = camera;
  }
  // Copies the values out of the slot's storage, so a later draw cannot change a result already
  // taken. n must not exceed the floats the slot really holds, since nothing here checks it.
  static std::vector<f32> Floats(const orgl::CShader* s, u32 slot, u32 n = 4) {
    const f32* f = s->m_ownTable->Slot(slot).value.floats;
    return std::vector<f32>(f, f + n);
  }
  static talv::fixtures::ShaderFileSpec TechniqueSpec(u32 size) {
    talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
    spec.stateCounts[orgl::CShader::eSB_TECHNIQUE] = 1;
    spec.techniqueSize = size;
    return spec;
  }
  std::vector<orgl::CResource*> made;
  std::vector<orgl::S_SKY_SPRITE_LAYER*> layers;
};

TEST_F(SkyShadersTest, BrightnessTableWrapsToItsFirstSample) {
  orgl::S_FLOAT_VECTOR4 rows[16];
  orgl::BuildSkySpriteBrightnessTable(rows);
  EXPECT_EQ(rows[0].x, 0.8f) << "sin 0 adds nothing";
  EXPECT_EQ(rows[15].w, rows[0].x);
  for (u32 j = 0; j + 1 < 16; ++j) EXPECT_EQ(rows[j].w, rows[j + 1].x) << j;
  // Sample 12 (x = pi / 4) by the octave sum.
  f32 x = 12 * 3.1415927f / 48, a = (FastSin(x) + 2) * 0.06f, v = 0.8f;
  for (u32 k = 0; k < 8; ++k) {
    x *= 2;
    a *= 0.85f;
    v += FastSin(x) * a;
  }
  EXPECT_FLOAT_EQ(rows[4].x, v);
}

TEST_F(SkyShadersTest, SkyLayerDrawsItsPointsOnTheSkySphere) {
  orgl::CSkySpriteShader* shader = Shader<orgl::CSkySpriteShader>();
  ASSERT_NE(shader, nullptr);
  // The slot points at the shader's own table instead of a copy, so the table has to live as long
  // as the shader.
  EXPECT_EQ(shader->m_ownTable->Slot(orgl::eSSS_TABLE).value.storage, shader->GetBrightnessTable());
  orgl::S_SKY_SPRITE_LAYER* layer = Layer();
  ASSERT_NE(layer, nullptr);
  SetCamera({0, 100, 0, 1}, {0, 100, 10, 1});
  layer->intensity = 0.0f;
  EXPECT_TRUE(Record([&] { shader->DrawSkyLayer(layer); }).empty());

  layer->intensity = 0.5f;
  layer->phase2 = 0.25f;
  std::vector<std::string> log = Record([&] {
    // An ASSERT inside a lambda leaves only the lambda. If the pass failed to start, the test
    // would go on and fail on the missing commands below.
    ASSERT_TRUE(orgl::BeginPointSprites(shader));
    shader->DrawSkyLayer(layer);
    orgl::EndPointSprites(shader);
  });
  EXPECT_EQ(Count(log, "SetPointSprite 1"), 1u);
  EXPECT_TRUE(Has(log, "Draw 0 0 3"));
  EXPECT_EQ(Count(log, "SetPointSprite 0"), 1u);
  EXPECT_EQ(Floats(shader, orgl::eSSS_CONST), (std::vector<f32>{0, 1, 0.5f, 0.0005f}));
  EXPECT_EQ(Floats(shader, orgl::eSSS_PHASE), (std::vector<f32>{0.25f, 16, 3, 1}));
  // Centre depth and sky height 0: p = y, (b - y) = -y.
  EXPECT_EQ(Floats(shader, orgl::eSSS_SKY_POS), (std::vector<f32>{-100, 10000, -10000, 0}));
  shader->m_sphereCentreDepth = 50.0f;
  shader->m_skyHeight = 300.0f;
  shader->DrawSkyLayer(layer);
  // With the eye at 100, p = 100 + 50 = 150 and the rise to the sky is 300 - 100 = 200. That gives
  // -150, 150 squared = 22500, and 60000 + 40000 = 100000.
  EXPECT_EQ(Floats(shader, orgl::eSSS_SKY_POS), (std::vector<f32>{-150, 22500, 2 * 150 * 200 + 200 * 200, 0}));

  // The first transform holds the transposed world rows; mLC the columns
  // 0, 1 and 3 of world x view-projection.
  const orgl::S_FLOAT_MATRIX44& w = layer->world;
  const orgl::S_FLOAT_VECTOR4* bones = manager->m_storage->l2w;
  // Row r of the stored transform is column r of the world matrix, which puts the translation
  // m[3][r] in w. Three rows are enough because the last column of an affine matrix is constant.
  for (u32 r = 0; r < 3; ++r) {
    EXPECT_EQ(bones[r].x, w.m[0][r]);
    EXPECT_EQ(bones[r].w, w.m[3][r]);
  }
  orgl::S_FLOAT_MATRIX44 lc;
  Mat44Multiply(&lc, &w, &shader->GetCameraMatrix());
  const auto* rows = static_cast<const orgl::S_FLOAT_VECTOR4*>(shader->m_ownTable->Slot(orgl::eSSS_LC).value.storage);
  // The row index picks the column and the component picks the matrix row. Column 2 is skipped, so
  // rows[2] is column 3 and its y is m[1][3].
  EXPECT_FLOAT_EQ(rows[2].y, lc.m[1][3]);
  EXPECT_FLOAT_EQ(rows[1].z, lc.m[2][1]);

  // The camera of the previous draw is kept.
  const orgl::S_FLOAT_MATRIX44 first = shader->GetCameraMatrix();
  SetCamera({0, 100, 0, 1}, {10, 100, 0, 1});
  shader->DrawSkyLayer(layer);
  EXPECT_EQ(shader->GetPreviousCameraMatrix().m[0][0], first.m[0][0]);
  EXPECT_NE(shader->GetCameraMatrix().m[0][0], first.m[0][0]);
}

// With mode word 0, ending sends the off command and resets the current pass to -1. With 0x2 the
// sprites stay on and pass 0 stays current, so the next begin must not send the on command again.
TEST_F(SkyShadersTest, PointSpritesEndOnlyInPassModeZero) {
  struct Case {
    u32 modeWord;
    u32 offCommands;
    i32 passAfterEnd;
  };
  for (const Case c : {Case{0, 1, -1}, Case{0x2, 0, 0}}) {
    talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
    // Writes the mode into word 1 of an 8-byte source record, which the shader loads into
    // m_vertexSources[1]; the check below confirms that it arrived.
    spec.stateRecords[orgl::CShader::eSB_SOURCES] = {talv::testing::TechniqueWords(8, {{1, c.modeWord}})};
    auto* shader = Shader<orgl::CSkySpriteShader>(spec);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->m_vertexSources[1], c.modeWord);
    std::vector<std::string> log = Record([&] {
      ASSERT_TRUE(orgl::BeginPointSprites(shader));
      orgl::EndPointSprites(shader);
    });
    EXPECT_EQ(Count(log, "SetPointSprite 1"), 1u) << c.modeWord;
    EXPECT_EQ(Count(log, "SetPointSprite 0"), c.offCommands) << c.modeWord;
    EXPECT_EQ(shader->m_pointSprites, c.offCommands == 0) << c.modeWord;
    EXPECT_EQ(shader->m_currentPass, c.passAfterEnd) << c.modeWord;
    // Sprites left on are not switched on again.
    log = Record([&] {
      ASSERT_TRUE(orgl::BeginPointSprites(shader));
      orgl::EndPointSprites(shader);
    });
    EXPECT_EQ(Count(log, "SetPointSprite 1"), c.offCommands) << c.modeWord;
  }
}

TEST_F(SkyShadersTest, GridDrawsThePlaneStripWithItsConstants) {
  orgl::CGridSurfaceShader* shader = Shader<orgl::CGridSurfaceShader>();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(Floats(shader, orgl::eGSS_DIF), (std::vector<f32>{1, 1, 1, 1}));
  orgl::CCloudPlane* plane = Plane(4, 3, Texture());
  plane->m_layers[0].scaleU = 2.0f;
  plane->m_layers[1].offsetV = 0.25f;
  ASSERT_TRUE(orgl::StartShaderPass(shader));
  std::vector<std::string> log = Record([&] { shader->DrawGrid(plane); });
  // The 34 indices equal 2 x (4 + 1) = 10 for each of the 3 rows, plus 2 for each of the 2 joins
  // between rows.
  EXPECT_TRUE(Has(log, "DrawIndexed 4 0 34")) << "(4 + 2) x 3 x 2 - 2";
  EXPECT_EQ(Floats(shader, orgl::eGSS_POS_OF), (std::vector<f32>{16000, 6000, -100, -200}));
  EXPECT_EQ(Floats(shader, orgl::eGSS_RANGE),
            (std::vector<f32>{1.0f / (80000.0f * 80000.0f), 1.0f, plane->GetDomeCurvature(), 9600.0f}));
  const orgl::S_FLOAT_VECTOR4* texOf = shader->GetTextureOffsets();
  EXPECT_EQ(texOf[0].x, 2.0f);
  EXPECT_EQ(texOf[0].z, 1.0f);
  EXPECT_EQ(texOf[1].w, 0.25f);
  EXPECT_EQ(Floats(shader, orgl::eGSS_TRACE_PARAMS), (std::vector<f32>{10000, 0.02f, 1.0f / 5000, 1}));
  // Layer scale divided by plane extent, layer 0 first: its u scale of 2 gives 2 / 16000, while
  // the untouched scales of 1 give 1 / 16000 and 1 / 6000.
  EXPECT_EQ(Floats(shader, orgl::eGSS_TRACE_DELTA_SCALE),
            (std::vector<f32>{2.0f / 16000, 1.0f / 6000, 1.0f / 16000, 1.0f / 6000}));

  // The two refusals are tested apart: this plane still has its texture, and the bare one below
  // keeps its default fade.
  plane->m_fade = 0.0f;
  EXPECT_TRUE(Record([&] { shader->DrawGrid(plane); }).empty()) << "faded out";
  orgl::CCloudPlane* bare = Plane(4, 3, nullptr);
  EXPECT_TRUE(Record([&] { shader->DrawGrid(bare); }).empty()) << "no texture";
  orgl::FinishShaderPass(shader);
}

TEST_F(SkyShadersTest, GridStateWordsLiveOnlyInSixteenByteRecords) {
  orgl::CGridSurfaceShader* shader = Shader<orgl::CGridSurfaceShader>(TechniqueSpec(16));
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(orgl::RequestedTechniqueWord(shader, 0), 1u);
  const u32 word = orgl::RequestedTechniqueWord(shader, 1);
  // Cleared by hand so that the checks below see only what the setter does to the flag.
  shader->m_flags &= ~orgl::CShader::kFlagTechniquePending;
  shader->SetStateWord1(word);
  EXPECT_FALSE(shader->m_flags & orgl::CShader::kFlagTechniquePending) << "an equal word stays clean";
  shader->SetStateWord1(word + 1);
  EXPECT_TRUE(shader->m_flags & orgl::CShader::kFlagTechniquePending);
  EXPECT_EQ(orgl::RequestedTechniqueWord(shader, 1), word + 1);

  // A 20-byte record has room for word 3, yet the setter leaves it alone: the condition is a size
  // of exactly 16 bytes, not enough space.
  orgl::CGridSurfaceShader* shorter = Shader<orgl::CGridSurfaceShader>(TechniqueSpec(20));
  ASSERT_NE(shorter, nullptr);
  const u32 before = orgl::RequestedTechniqueWord(shorter, 3);
  shorter->SetStateWord3(before + 5);
  EXPECT_EQ(orgl::RequestedTechniqueWord(shorter, 3), before);
}

TEST_F(SkyShadersTest, CircleConstantsGuardTheirDivisors) {
  orgl::CCloudCircleShader* shader = Shader<orgl::CCloudCircleShader>();
  ASSERT_NE(shader, nullptr);
  orgl::CCloudCircle* circle = orgl::CCloudCircle::Create({360, 1, 64000, 15000}, Texture(), device, nullptr);
  ASSERT_NE(circle, nullptr);
  made.push_back(circle);
  // Equal thresholds make the first divisor 0, so eps takes its place. Read as scale and offset,
  // the first pair still gives 1 at 0.2, only with a very steep slope; the second pair gives 1 at
  // 1.0 and 0.5 at 0.3.
  circle->m_threshold[0] = circle->m_threshold[1] = 0.2f;
  // A zero and a negative trace value are both unusable as divisors, and the two matching
  // constants are expected to be the largest finite float instead of infinity or a negative
  // number.
  circle->m_trace[0] = 0.0f;
  circle->m_trace[3] = -1.0f;
  circle->m_centre = {1, 2, 3, 1};
  ASSERT_TRUE(orgl::StartShaderPass(shader));
  std::vector<std::string> log = Record([&] { shader->DrawCircle(circle); });
  // One ring of 360 segments needs 361 columns, the seam counted twice, with 2 indices each: 722.
  EXPECT_TRUE(Has(log, "DrawIndexed 4 0 722"));
  const f32 s = 0.5f, eps = 1.1920929e-5f;
  EXPECT_EQ(Floats(shader, orgl::eCCS_THRESHOLD),
            (std::vector<f32>{-s / eps, 1 + s * 0.2f / eps, s / 0.7f, 1 - s * 1.0f / 0.7f}));
  EXPECT_EQ(Floats(shader, orgl::eCCS_TRACE_PARAMS), (std::vector<f32>{50000, 0.02f, 3.4028235e38f, 3.4028235e38f}));
  EXPECT_EQ(Floats(shader, orgl::eCCS_THRESHOLD2, 2), (std::vector<f32>{0.5f, 1 / 0.05f}));
  EXPECT_EQ(Floats(shader, orgl::eCCS_SHADING, 3), (std::vector<f32>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(Floats(shader, orgl::eCCS_BOTTOM_SHADING, 3), (std::vector<f32>{1 - 0.8f, 0, (1 - 0.3f) / (1 - 0.8f)}));
  const orgl::S_FLOAT_VECTOR4* bones = manager->m_storage->l2w;
  EXPECT_EQ(bones[0].x, 64000.0f);
  EXPECT_EQ(bones[1].y, 15000.0f);
  EXPECT_EQ(bones[2].w, 3.0f);

  orgl::CCloudCircle* bare = orgl::CCloudCircle::Create({360, 1, 64000, 15000}, static_cast<orgl::CDX11Texture*>(nullptr), device, nullptr);
  made.push_back(bare);
  EXPECT_TRUE(Record([&] { shader->DrawCircle(bare); }).empty()) << "no texture, no circle";
  orgl::FinishShaderPass(shader);
}

TEST_F(SkyShadersTest, SkyShellAndDepthConventions) {
  const orgl::S_FLOAT_VECTOR4 pos = orgl::SkyShellPosition(0.0f, 6.378e6f, 10000.0f);
  EXPECT_FLOAT_EQ(pos.x, -6.378e6f);
  EXPECT_FLOAT_EQ(pos.y, 4.0678885e13f);
  // 2 x 6.378e6 x 10000 + 10000 squared = 1.2756e11 + 1e8.
  EXPECT_FLOAT_EQ(pos.z, 1.2766e11f);
  EXPECT_EQ(pos.w, 0.0f);
  struct Case {
    u32 flags, mode;
    f32 farZ;
  };
  const Case cases[] = {{0, 2, 1.0f}, {0, 4, 0.0f}, {orgl::kCameraReversedDepth, 2, 0.0f},
                        {orgl::kCameraReversedDepth, 3, -1.0f}};
  for (const Case& c : cases) EXPECT_EQ(orgl::SkyProjFarZ(c.flags, c.mode), c.farZ) << c.flags << " " << c.mode;
}

TEST_F(SkyShadersTest, SkyDrawsTheQuadAboutTheEye) {
  orgl::CSkyShader* shader = Shader<orgl::CSkyShader>();
  ASSERT_NE(shader, nullptr);
  // The angles are 105 and 75 degrees, so k = 1 / (-0.2588 - 0.2588) = -1.932 and the offset is
  // 0.5. Scale and offset together map a cosine of 0.2588 to 0 and one of -0.2588 to 1.
  const f32 k = 1.0f / (std::cos(1.8325957f) - std::cos(1.3089969f));
  EXPECT_EQ(Floats(shader, orgl::eSKY_H_GLOW_PARAM, 2), (std::vector<f32>{k, -k * std::cos(1.3089969f)}));
  EXPECT_EQ(Floats(shader, orgl::eSKY_SD_SC, 2), (std::vector<f32>{-0.2f, 1.0f}));
  EXPECT_EQ(shader->m_ownTable->Slot(orgl::eSKY_C2W).value.storage, &shader->GetClipToWorld());

  SetCamera({500, 20, 0, 1}, {500, 20, 10, 1});
  std::vector<std::string> log = Record([&] { shader->Draw(); });
  EXPECT_EQ(Count(log, "Draw 4 0 4"), 1u);
  const orgl::S_FLOAT_VECTOR4 pos = orgl::SkyShellPosition(20.0f, 6.378e6f, 10000.0f);
  EXPECT_EQ(Floats(shader, orgl::eSKY_POS), (std::vector<f32>{pos.x, pos.y, pos.z, pos.w}));
  EXPECT_EQ(Floats(shader, orgl::eSKY_PROJ_FAR_Z, 1)[0], 1.0f);
  // The centre of the far plane lies straight ahead of the eye, whatever
  // the eye's position.
  const orgl::S_FLOAT_VECTOR4 clip = {0, 0, 1, 1};
  orgl::S_FLOAT_VECTOR4 world;
  Vec4Transform(&world, &shader->GetClipToWorld(), &clip);
  // The divide by w undoes the perspective. An eye translation left in the matrix would show up
  // here as 500 in x and 20 in y.
  EXPECT_NEAR(world.x / world.w, 0.0f, 1e-2f);
  EXPECT_NEAR(world.y / world.w, 0.0f, 1e-2f);
  EXPECT_NEAR(std::fabs(world.z / world.w), 1000.0f, 1.0f);

  shader->SetSun({0, 2, 0, 0}, {1, 1, 0, 1}, 0.5f, 0.25f);
  EXPECT_EQ(Floats(shader, orgl::eSKY_GLOW_DIR, 3), (std::vector<f32>{0, 1, 0}));
}

// Words 0 and 1 need only agree on being zero or not, so 3 and 7 match 1 and 2, but 3 does not
// match 0. Word 2 must be equal, and a difference in word 3 is accepted.
TEST_F(SkyShadersTest, SkyTechniquesMatchOnTheirZeroWordsAndWordTwo) {
  orgl::CSkyShader* shader = Shader<orgl::CSkyShader>(TechniqueSpec(16));
  ASSERT_NE(shader, nullptr);
  struct Case {
    u32 a[4], b[4];
    bool compatible;
  };
  const Case cases[] = {{{0, 0, 5, 0}, {0, 0, 5, 9}, true},
                        {{3, 7, 5, 0}, {1, 2, 5, 0}, true},
                        {{3, 0, 5, 0}, {0, 0, 5, 0}, false},
                        {{0, 1, 5, 0}, {0, 0, 5, 0}, false},
                        {{0, 0, 5, 0}, {0, 0, 6, 0}, false}};
  for (const Case& c : cases) EXPECT_EQ(shader->IsTechniqueCompatible(c.a, c.b), c.compatible);
}

TEST_F(SkyShadersTest, CloudHeightNeedsASourceAndGuardsItsOctaveDivisors) {
  orgl::CCloudHeightShader* shader = Shader<orgl::CCloudHeightShader>();
  ASSERT_NE(shader, nullptr);
  orgl::CCloudPlane* plane = Plane(4, 4, nullptr);
  plane->m_detailOffsets[1] = {0.25f, 0.5f};
  plane->m_detailOffsets[3] = {-0.75f, 1.0f};
  shader->m_octaveWeights[1] = 1.0f;
  shader->m_further[0] = {-1, 2, -3, 4};
  ASSERT_TRUE(orgl::StartShaderPass(shader));
  EXPECT_TRUE(Record([&] { shader->DrawHeight(nullptr, plane); }).empty());
  std::vector<std::string> log = Record([&] { shader->DrawHeight(&Texture()->m_binding, plane); });
  EXPECT_TRUE(Has(log, "Draw 4 0 4"));
  EXPECT_EQ(Floats(shader, orgl::eCHS_DETAIL01), (std::vector<f32>{0, 0, 0.25f, 0.5f}));
  EXPECT_EQ(Floats(shader, orgl::eCHS_DETAIL23), (std::vector<f32>{0, 0, -0.75f, 1.0f}));
  // The weight of 1 would divide by 0, so the floor of 0.001 makes that octave's scale 2 / 0.001 =
  // 2000; the other three all come to 5.
  EXPECT_EQ(Floats(shader, orgl::eCHS_SCALES), (std::vector<f32>{1 / (1 - 0.8f), 2 / 0.001f, 3 / (1 - 0.4f), 4 / (1 - 0.2f)}));
  EXPECT_EQ(Floats(shader, orgl::eCHS_FURTHER0), (std::vector<f32>{0, 2, 0, 4}));
  // Drawing without a plane must overwrite the offsets left by the previous draw, not keep them.
  shader->DrawHeight(&Texture()->m_binding, nullptr);
  EXPECT_EQ(Floats(shader, orgl::eCHS_DETAIL23), (std::vector<f32>{0, 0, 0, 0})) << "no plane";
  orgl::FinishShaderPass(shader);
}

TEST_F(SkyShadersTest, ParticleShaderDrawsOnlyAListWithQuads) {
  orgl::CCloudParticleShader* shader = Shader<orgl::CCloudParticleShader>();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(Floats(shader, 0), (std::vector<f32>{1, 1, 1, 1}));
  orgl::CCloudDisplayList* list = orgl::CCloudDisplayList::Create(nullptr, 2);
  ASSERT_NE(list, nullptr);
  // Listed for release before the buffers are made, so a failing ASSERT below still frees it.
  made.push_back(list);
  ASSERT_TRUE(list->CreateBuffers(device, 10, 1));
  ASSERT_TRUE(shader->BeginDraw());
  // The list has its buffers but was given no quads, so the empty log comes from the missing
  // quads. BeginDraw runs outside the recording to keep its own commands out of the log.
  EXPECT_TRUE(Record([&] { shader->DrawDisplayList(list); }).empty());
  orgl::FinishShaderPass(shader);
}

}  // namespace
}  // namespace test
