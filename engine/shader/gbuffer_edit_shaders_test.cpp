// G-buffer edit shaders: the base's textures and camera matrices, the snow
// fades, the height map's sampler override and its restore, ripple frames
// and phases, decal groups and the screen size.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/gbuffer_edit_shaders.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::gbuffer_edit_test {
namespace {

using Base = CPhysicallyBasedGBufferEditShader;
using Snow = CPhysicallyBasedSnowCoverShader;
using Ripple = CPhysicallyBasedRippleShader;
using Decal = CPhysicallyBasedDeferredDecalShader;
using ::talv::fixtures::ShaderFileSpec;

// The divisor guard the fades are checked against. It has to agree with the shaders' own epsilon,
// and 1 minus it is the 0.9999881 that ripple uses at angle 0.
constexpr f32 kEps = 1.1920929e-5f;

// Builds a record of 32-bit words in little-endian order, the order the shader loads them in.
// Words not listed are 0: size 8 with {0, 3} gives the bytes 3, 0, 0, 0, 0, 0, 0, 0. The size must
// cover the highest word used.
std::vector<u8> TechniqueRecord(u32 size, std::map<u32, u32> words) {
  std::vector<u8> bytes(size, 0);
  for (auto [i, w] : words)
    for (u32 b = 0; b < 4; ++b) bytes[4 * i + b] = u8(w >> (8 * b));
  return bytes;
}

// The screen texture at sampler 0, G-buffer textures 0-5 at 1-6, the
// effect's 134 at 8 and 135 at 12.
ShaderFileSpec EditSpec(std::vector<std::vector<u8>> techniques, u32 techniqueSize) {
  // The two effect samplers lie four apart so that a decal group of four, 8 to 11, ends just
  // before the next one, 12 to 15.
  ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  spec.techniqueSize = techniqueSize;
  spec.stateRecords[6] = std::move(techniques);
  std::vector<::talv::fixtures::ShaderFileTexture> textures = {{8, 8, 0, 0, "sScreen"}};
  for (i16 i = 0; i < 6; ++i) textures.push_back({i16(128 + i), i16(128 + i), i16(1 + i), 0, "sGBuffer"});
  textures.push_back({134, 134, 8, 0, "sEffect0"});
  textures.push_back({135, 135, 12, 0, "sEffect1"});
  spec.textureLists = {{0, textures}};
  spec.passes.assign(std::max<size_t>(1, spec.stateRecords[6].size()), spec.passes[0]);
  return spec;
}

class GBufferEditTest : public ::talv::testing::ShaderObjectTest {
 protected:
  template <class T>
  T* MakeEdit(const ShaderFileSpec& spec) {
    CShader* s = Make<T>(spec);
    EXPECT_NE(s, nullptr);
    return static_cast<T*>(s);
  }
  CDX11Texture* Texture(u32 width = 4, u32 height = 4) {
    CDX11Texture* t = device->CreateTexture(width, height, 1, 0, 0, 0);
    EXPECT_NE(t, nullptr);
    resources.push_back(t);
    return t;
  }
  // Vectors lie in the slot itself, while matrices are read through the storage pointer
  // InitParameters attached, hence the two readers. The pointers refer to live memory, so after
  // another setter call they show the new values.
  static const f32* Floats(const CShader* s, u32 slot) { return s->m_ownTable->Slot(slot).value.floats; }
  static const f32* Stored(const CShader* s, u32 slot) {
    return static_cast<const f32*>(s->m_ownTable->Slot(slot).value.storage);
  }
  // x, y and z decide the ripple's frame as x + y * z; w is the r that moves its phases.
  void SetTimer(f32 x, f32 y, f32 z, f32 w) {
    const f32 timer[4] = {x, y, z, w};
    Scene().SetShaderConstantVector(eSS_TIMER, timer);
  }
  // One draw's commit between Begin and End.
  template <class F>
  void Draw(CShader* s, F between) {
    // The callback runs after the commit and before EndPass and End, while slots and overrides are
    // still in place. A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(s->Begin());
    ASSERT_TRUE(s->BeginPass(0));
    s->CommitChanges();
    between();
    s->EndPass();
    s->End();
  }
};

// Follows the base through binding, clearing and the camera upload. The technique's word 0 is 3,
// without which the commit would leave out local-to-view, projection and near distance.
TEST_F(GBufferEditTest, BaseBindsTheGBufferAndTheCameraMatrices) {
  Base* s = MakeEdit<Base>(EditSpec({TechniqueRecord(8, {{0, 3}})}, 8));
  ASSERT_NE(s, nullptr);
  // The base reserves nothing by itself; 2 is what the effects set in their constructors, so
  // entries 6 and 7 stay empty although eight objects are passed.
  s->m_reservedCount = 2;
  CDX11Texture* screen = Texture();
  CDX11Texture* gbuffer[8];
  for (CDX11Texture*& t : gbuffer) t = Texture();
  s->SetTextureParameter(Base::kScreenId, &screen->m_binding, screen);
  s->SetGBufferTextures(gbuffer, 8);
  EXPECT_EQ(s->m_gbuffer[5], &gbuffer[5]->m_binding);
  EXPECT_EQ(s->m_gbuffer[6], nullptr);  // reserved for the class's own
  // A shorter list must clear the entries beyond it: texture 1 stays and texture 2, set a moment
  // ago, goes.
  s->SetGBufferTextures(gbuffer, 2);
  EXPECT_EQ(s->m_gbuffer[1], &gbuffer[1]->m_binding);
  EXPECT_EQ(s->m_gbuffer[2], nullptr);
  EXPECT_FALSE(s->SetTextureParameter(7, &screen->m_binding, screen));

  S_CAMERA& camera = manager->m_defaultCamera;
  camera.view = kIdentityMatrix;
  camera.view.m[3][0] = 5.0f;
  camera.view.m[3][2] = -2.0f;
  camera.projection = kIdentityMatrix;
  camera.projection.m[0][0] = 2.0f;
  camera.viewProjection = camera.projection;
  camera.nearZ = 0.5f;
  S_FLOAT_VECTOR4* l2w = manager->m_storage->l2w;
  // A quarter turn about z plus a translation of 7, 8, 9. The turn makes swapped rows and columns
  // visible, as its two terms have opposite signs.
  l2w[0] = {0, 1, 0, 7};
  l2w[1] = {-1, 0, 0, 8};
  l2w[2] = {0, 0, 1, 9};
  Draw(s, [&] {
    EXPECT_EQ(s->m_textureSlots[0], &screen->m_binding);
    EXPECT_EQ(s->m_textureSlots[2], &gbuffer[1]->m_binding);
    EXPECT_EQ(s->m_textureSlots[3], nullptr);
  });
  const f32* w2v = Stored(s, Base::eGB_W2V);
  EXPECT_EQ(w2v[12], 5.0f);
  const f32* v2w = Stored(s, Base::eGB_V2W);
  EXPECT_EQ(v2w[12], -5.0f);
  EXPECT_EQ(v2w[14], 2.0f);
  EXPECT_FLOAT_EQ(Stored(s, Base::eGB_P2W)[0], 0.5f);
  // Technique word 0 = 3: local to view, the rows of mL2W as columns.
  const f32* l2v = Stored(s, Base::eGB_L2V);
  EXPECT_EQ(l2v[0 * 4 + 1], -1.0f);  // row 0 column 1 = l2w[1].x
  EXPECT_EQ(l2v[1 * 4 + 0], 1.0f);   // row 1 column 0 = l2w[0].y
  // Local and view translations simply add up because the view has no rotation: 12 for x and 7 for
  // z.
  EXPECT_EQ(l2v[3 * 4 + 0], 7.0f + 5.0f);
  EXPECT_EQ(l2v[3 * 4 + 2], 9.0f - 2.0f);
  EXPECT_EQ(Floats(s, Base::eGB_CAMERA_NEAR)[0], 0.5f);
  EXPECT_EQ(Stored(s, Base::eGB_V2P)[0], 2.0f);

  // A static camera writes nothing again.
  s->m_ownTable->m_dirty = 0;
  Draw(s, [] {});
  // The second commit sends the same matrices again, so a dirty mask of 0 means equal values were
  // not marked as changed.
  EXPECT_EQ(s->m_ownTable->m_dirty, 0u);
}

TEST_F(GBufferEditTest, SnowFades) {
  Snow* s = MakeEdit<Snow>(EditSpec({TechniqueRecord(28, {})}, 28));
  ASSERT_NE(s, nullptr);
  S_SNOW_PARAMETERS p{};
  p.direction[1] = 2.0f;
  // Equal bounds make the difference 0, so the guard takes over as minus kEps and both results
  // turn negative.
  p.directionFade[0] = p.directionFade[1] = 0.5f;
  p.heightFade[0] = 0.8f;
  p.heightFade[1] = 0.2f;
  p.rateScale = -3.0f;
  p.occlusionRate = 0.25f;
  p.mapWidth = 4;
  p.mapHeight = 8;
  p.mapDepth = 2.0f;
  s->SetSnowParameters(p);
  const f32* direction = Floats(s, Snow::eSNOW_DIR);
  EXPECT_EQ(direction[1], 1.0f);
  const f32* dirFade = Floats(s, Snow::eSNOW_DIR_FADE);
  EXPECT_FLOAT_EQ(dirFade[0], 1.0f / -kEps);
  EXPECT_FLOAT_EQ(dirFade[1], 0.5f / -kEps);
  const f32* heightFade = Floats(s, Snow::eSNOW_HEIGHT_FADE);
  EXPECT_FLOAT_EQ(heightFade[0], 1.0f / 0.6f);
  EXPECT_FLOAT_EQ(heightFade[1], 0.2f / 0.6f);
  // Copied because heightFade points into the live slot, which the next call overwrites; comparing
  // the slot with itself would prove nothing.
  const f32 first[2] = {heightFade[0], heightFade[1]};
  p.heightFade[0] = 0.2f;
  p.heightFade[1] = 0.8f;
  s->SetSnowParameters(p);
  EXPECT_EQ(heightFade[0], first[0]);
  EXPECT_EQ(heightFade[1], first[1]);
  EXPECT_EQ(Floats(s, Snow::eSNOW_RATE_SCALE)[0], 0.0f);
  EXPECT_EQ(Floats(s, Snow::eSNOW_OCC_RATE)[0], 0.25f);
  const f32* recip = Floats(s, Snow::eSNOW_RECIP_SIZE);
  EXPECT_EQ(recip[0], 0.25f);
  EXPECT_EQ(recip[1], 0.125f);
  EXPECT_EQ(recip[2], 0.5f);
  // Direction bounds beyond the cosine range are clamped.
  p.directionFade[0] = -3.0f;
  p.directionFade[1] = 0.0f;
  s->SetSnowParameters(p);
  // -3 clamps to -1, so the divisor is -1 - 0 = -1 and the pair is 1 / -1 and 0 / -1.
  EXPECT_FLOAT_EQ(dirFade[0], -1.0f);
  EXPECT_FLOAT_EQ(dirFade[1], 0.0f);
}

// Follows one sampler key through a commit, a repeated commit and End. The key belongs to the
// texture's record, so the test watches it through a reference.
TEST_F(GBufferEditTest, HeightMapSamplerIsOverriddenUntilEnd) {
  Snow* s = MakeEdit<Snow>(EditSpec({TechniqueRecord(28, {})}, 28));
  ASSERT_NE(s, nullptr);
  CDX11Texture* snow = Texture();
  CDX11Texture* height = Texture();
  u64& key = height->m_binding.samplerKey;
  // First word 0x9C15 and second word 0x12 differ from the override in both fields, so a missed
  // write would show.
  key = (key & ~u64{0xFFFFFFFF}) | 0x00129C15u;  // filters 0b100111, second word bit 4 set
  const u64 original = key;
  S_SNOW_PARAMETERS p{};
  p.direction[1] = 1.0f;
  p.snowTexture = &snow->m_binding;
  p.snowHolder = snow;
  p.heightMap = &height->m_binding;
  p.heightHolder = height;
  s->SetSnowParameters(p);
  ASSERT_TRUE(s->Begin());
  ASSERT_TRUE(s->BeginPass(0));
  s->CommitChanges();
  EXPECT_EQ(FirstSamplerWord(key), (0x9C15u & ~0xFC00u) | 0x1400u);
  EXPECT_EQ(SecondSamplerWord(key) & 0x78u, 0x68u);
  // Bit 1 lies outside the field and must survive: 0x12 without 0x78 is 0x02.
  EXPECT_EQ(SecondSamplerWord(key) & ~0x78u, 0x12u & ~0x78u);
  EXPECT_EQ(s->m_textureSlots[8], &snow->m_binding);
  EXPECT_EQ(s->m_textureSlots[12], &height->m_binding);
  // A second draw keeps the texture's own bits for End.
  s->CommitChanges();
  s->EndPass();
  s->End();
  EXPECT_EQ(key, original);
}

TEST_F(GBufferEditTest, RippleFallOutAndArea) {
  Ripple* s = MakeEdit<Ripple>(EditSpec({TechniqueRecord(24, {})}, 24));
  ASSERT_NE(s, nullptr);
  S_RIPPLE_PARAMETERS p{};
  p.fallOutA = 1.0f;
  p.fallOutB = 3.0f;
  p.areaWidth = 4.0f;
  p.areaDepth = 8.0f;
  p.areaCentreX = 10.0f;
  p.areaCentreZ = 20.0f;
  s->SetRippleParameters(p);
  const f32* fallOut = Floats(s, Ripple::eRIPPLE_FALL_OUT);
  // a - b is -2, so the pair is 1 / -2 and 3 / -2.
  EXPECT_FLOAT_EQ(fallOut[0], -0.5f);
  EXPECT_FLOAT_EQ(fallOut[1], -1.5f);
  EXPECT_FLOAT_EQ(fallOut[2], 1.0f / kEps);        // angle 0: e is the guard
  EXPECT_FLOAT_EQ(fallOut[3], 0.9999881f / kEps);  // and c its partner
  const f32* w2h = Floats(s, Ripple::eRIPPLE_W2H);
  EXPECT_EQ(w2h[0], 0.25f);
  EXPECT_EQ(w2h[1], 0.125f);
  EXPECT_EQ(w2h[2], 8.0f);
  EXPECT_EQ(w2h[3], 16.0f);
  p.fallOutAngle = 60.0f;
  p.fallOutA = p.fallOutB = 2.0f;
  s->SetRippleParameters(p);
  EXPECT_FLOAT_EQ(fallOut[0], -1.0f / kEps);  // equal bounds: the guard, negative
  // The cosine of 60 degrees is 0.5, so 1 / (1 - 0.5) is 2; the tolerance leaves room for FastCos.
  EXPECT_NEAR(fallOut[2], 2.0f, 1e-4f);
}

// Maps timer values to frames of a five-frame animation, including negative, huge and NaN time.
TEST_F(GBufferEditTest, RippleFramesFollowTheTimer) {
  Ripple* s = MakeEdit<Ripple>(EditSpec({TechniqueRecord(24, {})}, 24));
  ASSERT_NE(s, nullptr);
  CDX11TexContext* frames = device->CreateTexContext(5);
  resources.push_back(frames);
  for (i32 i = 0; i < 5; ++i) frames->SetSlot(i, &Texture()->m_binding);
  s->SetRippleAnimation(frames);
  struct Row {
    f32 x, y, z;
    i32 frame;
  };
  // Rate 0 until the parameters are set: frame 0.
  SetTimer(0.7f, 0.0f, 3600.0f, 0.0f);
  Draw(s, [] {});
  EXPECT_EQ(s->GetCurrentFrame(), frames->GetSlot(0));

  S_RIPPLE_PARAMETERS p{};
  p.frameRate = 30.0f;
  s->SetRippleParameters(p);
  const Row rows[] = {
      {0.0f, 0.0f, 3600.0f, 0},   {1.0f, 0.0f, 3600.0f, 0},  // 30 mod 5
      {0.1f, 0.0f, 3600.0f, 3},   {0.0f, 0.001f, 100.0f, 3},  // tx + ty tz
      {-0.1f, 0.0f, 3600.0f, 0},  {1e30f, 1e30f, 1e30f, -1},  // negative: frame 0; huge: any frame
      {std::numeric_limits<f32>::quiet_NaN(), 0.0f, 0.0f, 0},
  };
  // At rate 30, 0.1 gives 3 and 1 gives 30, which wraps to 0. -0.1 gives -3, whose remainder is
  // negative and shows frame 0. The huge row overflows to infinity and is clamped, so the test
  // accepts any non-null frame there, marked by -1.
  for (const Row& r : rows) {
    SetTimer(r.x, r.y, r.z, 0.0f);
    Draw(s, [&] {
      const S_TEXTURE_BINDING* frame = s->GetCurrentFrame();
      if (r.frame >= 0) {
        EXPECT_EQ(frame, frames->GetSlot(r.frame)) << r.x << " " << r.y;
      } else {
        EXPECT_NE(frame, nullptr);
      }
      EXPECT_EQ(s->m_textureSlots[8], frame);
    });
  }
  // An empty animation shows no frame.
  CDX11TexContext* empty = device->CreateTexContext(0);
  ASSERT_NE(empty, nullptr);
  resources.push_back(empty);
  s->SetRippleAnimation(empty);
  // With a count of 0 the lookup returns before the modulo, and the frame of the earlier draws is
  // replaced by null.
  Draw(s, [&] { EXPECT_EQ(s->GetCurrentFrame(), nullptr); });
  s->SetRippleAnimation(nullptr);
}

// Checks how the phases grow from commit to commit in both kinds of mode, and that a mode change
// does not reset them.
TEST_F(GBufferEditTest, RipplePhasesAccumulate) {
  Ripple* s = MakeEdit<Ripple>(EditSpec({TechniqueRecord(24, {})}, 24));
  ASSERT_NE(s, nullptr);
  S_RIPPLE_PARAMETERS p{};
  p.controlY = 0.75f;
  p.phaseSpeedX = 2.0f;
  p.phaseSpeedZ = 4.0f;
  s->SetRippleParameters(p);
  SetTimer(0.0f, 0.0f, 3600.0f, 0.5f);
  Draw(s, [] {});
  Draw(s, [] {});
  const f32* control = Floats(s, Ripple::eRIPPLE_CTRL);
  // Two commits, each adding 0.5 * 2 to x and 0.5 * 4 to z.
  EXPECT_EQ(control[0], 2.0f);  // mode 0: r x speed a commit
  EXPECT_EQ(control[1], 0.75f);
  EXPECT_EQ(control[2], 4.0f);
  p.phaseMode = 1;
  s->SetRippleParameters(p);
  Draw(s, [] {});
  // 2 carried over from mode 0 plus one full speed step of 2; r = 0.5 no longer scales it.
  EXPECT_EQ(control[0], 4.0f);  // other modes: one speed step a commit
  SetTimer(0.0f, 0.0f, 3600.0f, 0.0f);
  Draw(s, [] {});
  EXPECT_EQ(control[0], 4.0f);  // no step while r is 0
}

// Checks the slot runs of both groups and where the screen size comes from. The second technique
// differs in word 2, which cuts the groups to three textures.
TEST_F(GBufferEditTest, DecalGroupsAndScreenSize) {
  Decal* s = MakeEdit<Decal>(EditSpec({TechniqueRecord(28, {}), TechniqueRecord(28, {{2, 1}})}, 28));
  ASSERT_NE(s, nullptr);
  S_DECAL_TEXTURES d{};
  d.fade = 0.5f;
  d.emissiveScale = 2.0f;
  CDX11Texture* t[8];
  for (u32 k = 0; k < 8; ++k) {
    t[k] = Texture();
    d.pairs[k] = {&t[k]->m_binding, t[k]};
  }
  s->SetDecalTextures(d);
  EXPECT_EQ(Floats(s, Decal::eDECAL_FADE)[0], 0.5f);
  EXPECT_EQ(Floats(s, Decal::eDECAL_EMISSIVE_SCALE)[0], 2.0f);
  EXPECT_FALSE(s->SetTextureParameter(134, &t[0]->m_binding, t[0]));

  // Without a screen texture the size comes from the current colour target.
  CDX11Texture* target = device->CreateTargetTexture(40, 20, 1, 0, 0, 0, false, 1, false);
  ASSERT_NE(target, nullptr);
  resources.push_back(target);
  CDX11Surface* surface = target->GetSurface(0);
  // Makes the 40 by 20 surface render target 0, which the commit falls back to while the shader
  // has no screen texture.
  ASSERT_TRUE(device->BeginRenderTarget(&surface, 1, true, 0, 0));
  Draw(s, [&] {
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(s->m_textureSlots[8 + k], &t[k]->m_binding) << k;
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(s->m_textureSlots[12 + k], &t[4 + k]->m_binding) << k;
  });
  const f32* size = Floats(s, Decal::eDECAL_RCP_SCREEN_SIZE);
  EXPECT_EQ(size[0], 1.0f / 40.0f);
  EXPECT_EQ(size[1], 1.0f / 20.0f);
  device->EndRenderTarget(0);

  // Requested word 2: three textures a group.
  ASSERT_TRUE(s->SetTechnique(1));
  CDX11Texture* screen = Texture(64, 32);
  s->SetTextureParameter(Base::kScreenId, &screen->m_binding, screen);
  std::fill(std::begin(s->m_textureSlots), std::end(s->m_textureSlots), CShader::UnsetTexture());
  ASSERT_TRUE(s->Begin());
  // Marked once more after Begin, so that the marks checked below show what BeginPass and the
  // commit left untouched.
  std::fill(std::begin(s->m_textureSlots), std::end(s->m_textureSlots), CShader::UnsetTexture());
  ASSERT_TRUE(s->BeginPass(0));
  s->CommitChanges();
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(s->m_textureSlots[8 + k], &t[k]->m_binding) << k;
  // 11 and 15 would hold the fourth texture of groups 0 and 1.
  EXPECT_EQ(s->m_textureSlots[11], CShader::UnsetTexture());
  EXPECT_EQ(s->m_textureSlots[15], CShader::UnsetTexture());
  EXPECT_EQ(size[0], 1.0f / 64.0f);
  EXPECT_EQ(size[1], 1.0f / 32.0f);
  s->EndPass();
  s->End();
}

// In each case technique 0 has words of 0 and technique 1 the words the setters write, so index 1
// shows that the setters reached the right words.
TEST_F(GBufferEditTest, OptionWordsRequestTheirTechnique) {
  Snow* snow = MakeEdit<Snow>(EditSpec({TechniqueRecord(28, {}), TechniqueRecord(28, {{2, 1}, {4, 1}})}, 28));
  ASSERT_NE(snow, nullptr);
  snow->SetSnowOption2(true);
  snow->SetSnowOption4(true);
  Draw(snow, [] {});
  EXPECT_EQ(snow->m_indices[CShader::eSB_TECHNIQUE], 1u);

  Ripple* ripple = MakeEdit<Ripple>(EditSpec({TechniqueRecord(24, {}), TechniqueRecord(24, {{3, 1}})}, 24));
  ASSERT_NE(ripple, nullptr);
  ripple->SetRippleOption(true);
  Draw(ripple, [] {});
  EXPECT_EQ(ripple->m_indices[CShader::eSB_TECHNIQUE], 1u);

  Decal* decal = MakeEdit<Decal>(EditSpec({TechniqueRecord(28, {}), TechniqueRecord(28, {{0, 5}, {1, 1}})}, 28));
  ASSERT_NE(decal, nullptr);
  decal->SetDecalMode(5);
  decal->SetDecalOption(true);
  Draw(decal, [] {});
  EXPECT_EQ(decal->m_indices[CShader::eSB_TECHNIQUE], 1u);
}

}  // namespace
}  // namespace orgl::gbuffer_edit_test
