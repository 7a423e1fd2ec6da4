// Shadow mappers against the recording context and the state manager: the
// pass's pushes, clears and pops, the bias and alpha states, the receivers'
// constants, the cascade layout, and the scene's shadow-map pass.
#include "engine/scene/shadow_mapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/shadow_fitting_test_support.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"

namespace {

namespace o = orgl;
using ::test::Box;

// Drives single and cascaded shadow mappers and checks what they leave behind: the text log of
// recorded device commands, the slots and dirty bits of the shader parameter tables, and their own
// fields. Resources passed through Keep belong to the fixture, which releases them in ReleaseMore.
// Tests that fit a light follow the frame order of reset, receivers, finish, casters, projection.
// Tests of the pass itself write the caster mask by hand instead, which is enough to make
// BeginShadowMap draw or stay idle.
constexpr u32 kDepthCode = 5;
// The class table below puts code 5 among the depth formats and code 0 in class 0, so the code
// passed to Target decides between a depth-only and a colour map.
constexpr u32 kColourCode = 0;

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

class ShadowMapperTest : public talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    for (o::CResource* r : owned) o::ReleaseResourceRef(r);
  }
  template <class T>
  T* Keep(T* resource) {
    // Takes over the caller's reference. A null is reported as a failure and handed back but not
    // stored, so a test that dereferences the result has to check it first.
    EXPECT_NE(resource, nullptr);
    if (resource) owned.push_back(resource);
    return resource;
  }
  o::CDX11Texture* Target(u32 w, u32 h, u32 format) {
    return Keep(device->CreateTargetTexture(w, h, 1, format, 0, 0, false, 1, false));
  }
  o::CShadowMapper* Mapper() { return Keep(o::CShadowMapper::Create(nullptr)); }
  // The clear flags of the first push in a log, or -1.
  static long PushFlags(const std::vector<std::string>& log, u32* colourCount = nullptr) {
    for (const std::string& line : log) {
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // prefix test.
      if (line.rfind("PushRenderTargets", 0) != 0) continue;
      const std::vector<std::string> t = Tokens(line);
      // Written only when a push is found; without one the caller's value stays as it was, which
      // is why a test can preset 99 and detect a missing push.
      if (colourCount) *colourCount = static_cast<u32>(std::stoul(t[2]));
      // The flags are the fourth word from the end, and counting from the end keeps the position
      // independent of how many words come before it.
      return std::stol(t[t.size() - 4]);
    }
    return -1;
  }

  // Each entry stands for one reference. A test that releases a resource itself must erase its
  // entry first, or teardown would release it again.
  std::vector<o::CResource*> owned;
};

TEST_F(ShadowMapperTest, FormatClassTable) {
  const struct {
    std::vector<u32> codes;
    i32 expected;
  } cases[] = {
      {{0, 1, 9, 10, 33, 34}, 0},
      {{2, 3, 4, 11, 12, 13, 14, 22, 23, 35, 36, 42, 70, 76, 77}, 3},
      {{5, 19, 20, 21, 31, 32, 74, 75, 78, 79, 108, 109, 110}, o::kShadowFormatDepth},
      {{25, 28, 52, 59}, 1},
      {{26, 29, 53, 60}, 2},
      {{6, 7, 8, 15, 24, 111, 112, 127}, o::kShadowFormatNone},
  };
  for (const auto& c : cases) {
    for (const u32 code : c.codes) EXPECT_EQ(o::GetShadowFormatClass(code), c.expected) << code;
  }
  EXPECT_EQ(o::GetShadowFormatClass(kDepthCode | 0x80), o::kShadowFormatDepth);  // low seven bits
  // The cast picks the texture overload, since a bare nullptr does not name one. A missing texture
  // counts as no format.
  EXPECT_EQ(o::GetShadowFormatClass(static_cast<const o::CDX11Texture*>(nullptr)), o::kShadowFormatNone);
}

TEST_F(ShadowMapperTest, NewMapperDrawsNothingUntilATextureIsSet) {
  o::CShadowMapper* mapper = Mapper();
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->m_cascadeCount, 1u);
  EXPECT_EQ(mapper->m_pendingClear, 1u);
  EXPECT_EQ(mapper->GetBiasVector().w, 0.8f);
  // A clear is already pending here, yet nothing is recorded, because without a texture there is
  // no target to push.
  const auto log = Record([&] {
    EXPECT_FALSE(mapper->BeginShadowMap(device, 0));
    EXPECT_FALSE(mapper->BeginShadowMap(device, 1));
  });
  EXPECT_TRUE(log.empty());
  ASSERT_TRUE(mapper->SetShadowTargets(Target(64, 32, kDepthCode), nullptr));
  // The mapper has one cascade, so index 1 stays out of range even after a texture is set.
  EXPECT_FALSE(mapper->BeginShadowMap(device, 1));
  EXPECT_EQ(mapper->m_formatClass, o::kShadowFormatDepth);
  // Taking a texture also passes its size to the directional fit, here the width of 64.
  EXPECT_EQ(mapper->m_directional.mapWidth, 64);
}

// The first begin after new targets clears even without casters and pops at
// once; a drawn map is cleared once in the next caster-less frame, then
// nothing is recorded.
TEST_F(ShadowMapperTest, ClearsOnceAfterTargetsAndAfterADrawnFrame) {
  o::CShadowMapper* mapper = Mapper();
  ASSERT_TRUE(mapper->SetShadowTargets(Target(64, 32, kDepthCode), nullptr));
  auto log = Record([&] { EXPECT_FALSE(mapper->BeginShadowMap(device, 0)); });
  u32 colours = 99;
  // 63 & ~0xF is 48: the low four bits are dropped because no colour target is pushed.
  EXPECT_EQ(PushFlags(log, &colours), 63 & ~0xF);  // depth-only: no colour bits
  EXPECT_EQ(colours, 0u);
  EXPECT_TRUE(Has(log, "PopRenderTargets"));
  // With no casters the pass ends inside the begin call, so the bias state is not touched and
  // EndShadowMap must not follow.
  EXPECT_FALSE(Has(log, "SetDepthBias"));

  // A frame with casters: drawn, the map stays flagged.
  mapper->m_casterMask = 1;
  log = Record([&] {
    ASSERT_TRUE(mapper->BeginShadowMap(device, 0));
    mapper->EndShadowMap(device);
  });
  // The begin above already used up the pending clear, so this push carries no clear flags.
  // Drawing raises the flag again, which the caster-less frame below uses up.
  EXPECT_EQ(PushFlags(log), 0);
  // The scissor leaves a one-texel border on each side: 64 - 2 = 62 and 32 - 2 = 30.
  EXPECT_TRUE(Has(log, "SetScissorRects 1 1,1,62,30"));
  // 204 is the default alpha reference of 0.8 scaled to a byte: 0.8 * 255.
  EXPECT_TRUE(Has(log, "SetAlphaFunc 4 204"));
  EXPECT_TRUE(Has(log, "SetDepthBiasEnable 1"));
  EXPECT_EQ(mapper->m_pendingClear, 1u);

  mapper->m_casterMask = 0;
  log = Record([&] { EXPECT_FALSE(mapper->BeginShadowMap(device, 0)); });
  EXPECT_EQ(PushFlags(log), 63 & ~0xF);
  EXPECT_TRUE(Has(log, "PopRenderTargets"));
  log = Record([&] { EXPECT_FALSE(mapper->BeginShadowMap(device, 0)); });
  EXPECT_TRUE(log.empty());
}

TEST_F(ShadowMapperTest, ColourMapPushesWithItsDepthSurfaceAndClearsWhite) {
  o::CShadowMapper* mapper = Mapper();
  o::CDX11Texture* map = Target(32, 32, kColourCode);
  o::CDX11Texture* depth = Target(32, 32, kDepthCode);
  // The colour map has no depth of its own, so a surface of a second texture of the same size goes
  // with it.
  ASSERT_TRUE(mapper->SetShadowTargets(map, depth->GetSurface(0)));
  EXPECT_EQ(mapper->m_depthFormat, 0);
  mapper->m_casterMask = 1;
  const auto log = Record([&] {
    ASSERT_TRUE(mapper->BeginShadowMap(device, 0));
    mapper->EndShadowMap(device);
  });
  u32 colours = 0;
  // The clear is still pending from creation and a colour target is present, so all six bits stay
  // set, unlike the 48 of a depth-only map.
  EXPECT_EQ(PushFlags(log, &colours), 63);
  EXPECT_EQ(colours, 1u);
  EXPECT_FALSE(Has(log, "SetDepthBias"));
  EXPECT_TRUE(Has(log, "PopRenderTargets 1"));
}

TEST_F(ShadowMapperTest, LayerOfAPlainTextureFails) {
  o::CShadowMapper* mapper = Mapper();
  // The setter accepts layer 2 of a texture without layers and stores it; the failure shows up
  // only at the begin call, before any command is recorded.
  ASSERT_TRUE(mapper->SetShadowTargetsForLayer(Target(32, 32, kDepthCode), 2, nullptr, false));
  EXPECT_EQ(mapper->m_layer, 2);
  const auto log = Record([&] { EXPECT_FALSE(mapper->BeginShadowMap(device, 0)); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(mapper->m_pendingClear, 1u);  // nothing consumed
}

TEST_F(ShadowMapperTest, BiasAlphaAndExtraTargets) {
  o::CShadowMapper* mapper = Mapper();
  mapper->m_depthBias = 4.0f;
  mapper->m_slopeBias = 2.0f;
  mapper->UpdateBiasParameters();
  EXPECT_EQ(mapper->GetBiasVector().x, 2.0f);
  EXPECT_EQ(mapper->GetBiasVector().y, 2.0f);
  // Setting the flag alone changes nothing in the expected vector until UpdateBiasParameters runs,
  // which turns x from 2 to -2.
  mapper->m_negateBias = 1;
  mapper->UpdateBiasParameters();
  EXPECT_EQ(mapper->GetBiasVector().x, -2.0f);
  // The alpha reference is visible in w at once, with no call to UpdateBiasParameters between.
  mapper->SetAlphaReference(0.25f);
  EXPECT_EQ(mapper->GetBiasVector().w, 0.25f);
  EXPECT_EQ(mapper->GetBiasVector().z, 1.0f);
  // Taking a texture clears the negation and rewrites the bias.
  ASSERT_TRUE(mapper->SetShadowTargets(Target(16, 16, kDepthCode), nullptr));
  EXPECT_EQ(mapper->GetBiasVector().x, 2.0f);

  o::CDX11Texture* a = Target(16, 16, kColourCode);
  o::CDX11Texture* b = Target(16, 16, kColourCode);
  o::CDX11Texture* eight[8] = {a, a, a, a, a, a, a, a};
  EXPECT_FALSE(mapper->SetExtraTargets(eight, 8, -1));
  EXPECT_TRUE(mapper->SetExtraTargets(&a, 1, -1));
  EXPECT_TRUE(mapper->SetExtraTargets(&b, 1, -1));  // the same count keeps a
  // A true return therefore does not mean that the textures just passed are the ones held.
  EXPECT_EQ(mapper->m_extraTargets[0], a);
}

TEST_F(ShadowMapperTest, PerpendicularAxes) {
  // The axis-aligned directions would expose a helper axis parallel to the input, which gives a
  // zero cross product. The third is not of unit length, so the input need not be normalised. For
  // the zero vector the checks against d hold trivially; what matters is that a and b still come
  // out as unit vectors and not NaN.
  const o::S_FLOAT_VECTOR4 directions[] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0.3f, 0.2f, -0.9f, 0}, {0, 0, 0, 0}};
  for (const auto& d : directions) {
    o::S_FLOAT_VECTOR4 a, b;
    o::BuildPerpendicularAxes(&a, &b, d);
    const auto dot = [](const o::S_FLOAT_VECTOR4& p, const o::S_FLOAT_VECTOR4& q) {
      return p.x * q.x + p.y * q.y + p.z * q.z;
    };
    EXPECT_NEAR(dot(a, a), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(b, b), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(a, b), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(a, d), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(b, d), 0.0f, 1e-5f);
  }
}

TEST_F(ShadowMapperTest, ShadowTypeThreeWritesOnlyTheMapSizeAndMatrices) {
  o::CShadowMapper* mapper = Mapper();
  ASSERT_TRUE(mapper->SetShadowTargets(Target(64, 32, kDepthCode), nullptr));
  o::CShader* shader = Make(talv::testing::SimpleSpec());
  ASSERT_NE(shader, nullptr);
  shader->m_blockMask |= 1;
  shader->m_lighting[o::eLW_SHADOW] = 3;
  manager->DiscardDirtyConstants();
  o::CShaderParameterTable* scene = manager->GetTable(o::eST_SCENE);
  o::CShaderParameterTable* transform = manager->GetTable(o::eST_TRANSFORM);
  // Both masks start from zero, so the bits found afterwards are exactly the slots that
  // UpdateShaderConstants wrote.
  scene->m_dirty = transform->m_dirty = 0;
  mapper->UpdateShaderConstants(shader);
  // Equality on the whole mask also catches any extra slot that gets written.
  EXPECT_EQ(scene->m_dirty, (u64{1} << o::eSS_SM) | (u64{1} << o::eSS_SM2));
  EXPECT_EQ(transform->m_dirty, (u64{1} << o::eTS_W2S) | (u64{1} << o::eTS_P2S));
  EXPECT_EQ(scene->Slot(o::eSS_SM).value.floats[2], 64.0f);
  // This component is scaled by the map's height, 32, while the one above holds the width, 64.
  EXPECT_EQ(scene->Slot(o::eSS_SM2).value.floats[1], -1.5f / 32.0f);

  // The flags word asks for the depth constants too.
  shader->m_lighting[o::eLW_FLAGS] = 0x400;
  scene->m_dirty = 0;
  mapper->m_lightViewProjection = o::kIdentityMatrix;
  mapper->UpdateShaderConstants(shader);
  EXPECT_NE(scene->m_dirty & (u64{1} << o::eSS_DEPTH_PLANE), 0u);
}

TEST_F(ShadowMapperTest, SoftShadowTypesBindTheFilterVectors) {
  o::CShadowMapper* mapper = Mapper();
  mapper->m_view.mode = o::kShadowModeDirectional;
  mapper->m_view.light[0] = {0, -1, 0, 0};
  mapper->SetFilterRadius(2.0f);
  mapper->m_lightViewProjection = o::kIdentityMatrix;
  o::CShader* shader = Make(talv::testing::SimpleSpec());
  ASSERT_NE(shader, nullptr);
  shader->m_blockMask |= 1;
  o::CShaderParameterTable* scene = manager->GetTable(o::eST_SCENE);
  shader->m_lighting[o::eLW_SHADOW] = 8;
  mapper->UpdateShaderConstants(shader);
  // The slot points at the mapper's own array and holds no copy, so the array has to stay alive
  // for as long as it is bound.
  EXPECT_EQ(scene->Slot(o::eSS_LIGHT_PLANE).value.storage, mapper->m_filterVectors);
  EXPECT_EQ(manager->m_softShadowLoop, 12u);
  EXPECT_EQ(mapper->m_filterVectors[2].w, 1000.0f);
  shader->m_lighting[o::eLW_SHADOW] = 9;
  // With the flag raised, the update for type 9 refreshes the depth parameters and lowers the flag
  // again.
  mapper->m_recomputeLightDepth = 1;
  mapper->UpdateShaderConstants(shader);
  EXPECT_EQ(mapper->m_recomputeLightDepth, 0);
  EXPECT_EQ(scene->Slot(o::eSS_S2LZ).value.storage, mapper->m_depthParameters);
  EXPECT_FLOAT_EQ(scene->Slot(o::eSS_LIGHT_SIZE).value.floats[0], 0.006f);
  // A destroyed mapper leaves no constant bound to its storage.
  owned.erase(std::find(owned.begin(), owned.end(), mapper));
  o::ReleaseResourceRef(mapper);
  EXPECT_NE(scene->Slot(o::eSS_S2LZ).valueState, o::eSVS_STORAGE);
  EXPECT_NE(scene->Slot(o::eSS_LIGHT_PLANE).valueState, o::eSVS_STORAGE);
}

// The frame order of a directional light, through the mapper's functions.
TEST_F(ShadowMapperTest, FrameOrderFitsTheLight) {
  o::CShadowMapper* mapper = Mapper();
  mapper->m_view = ::test::ShadowViewLooking({0, 10, 20, 1}, {0, 0, 0, 1});
  mapper->SetFilterRadius(1.0f);
  // Asked for before any bounds have been reset, the lookup gives null, so callers must check the
  // pointer before calling through it.
  EXPECT_EQ(mapper->GetBoundsFunction(o::kShadowModePoint, nullptr, 1), nullptr);
  ASSERT_TRUE(mapper->ResetBounds());
  o::S_FLOAT_MATRIX44 volumes[2];
  // The array holds two entries but the capacity passed is 1, so the second add is refused by that
  // number and not by the array's size.
  mapper->SetReceiverVolumes(volumes, 1);
  EXPECT_TRUE(mapper->AddReceiverVolume(Box({0, -1, 0}, {30, 1, 30})));
  EXPECT_FALSE(mapper->AddReceiverVolume(Box({0, -1, 0}, {30, 1, 30})));  // beyond the capacity
  mapper->FinishBounds();
  // The mapper drops its pointer to the caller's array here, so the storage only has to last until
  // FinishBounds.
  EXPECT_EQ(mapper->m_receiverVolumes, nullptr);
  const o::ShadowCasterFunction add = mapper->GetBoundsFunction(o::kShadowModeDirectional, nullptr, 1);
  const o::ShadowCasterFunction test = mapper->GetCullFunction(o::kShadowModeDirectional);
  ASSERT_NE(add, nullptr);
  ASSERT_NE(test, nullptr);
  // The cull function answers the same question as the add function but leaves the fit alone:
  // castersFound is still 0 after it.
  EXPECT_EQ(test(mapper, Box({0, 2, 0}, {1, 1, 1})), 1u);
  EXPECT_EQ(mapper->m_directional.castersFound, 0u);
  EXPECT_EQ(add(mapper, Box({0, 2, 0}, {1, 1, 1})), 1u);
  mapper->ComputeLightProjection();
  EXPECT_EQ(mapper->m_casterMask, 1u);
  EXPECT_NE(mapper->m_lightViewProjection.m[0][0], 0.0f);
  EXPECT_EQ(mapper->m_depthParameters[7], 1.0f);
}

TEST_F(ShadowMapperTest, SceneShadowPassNestsThroughTheMapper) {
  o::CScene* scene = Keep(o::CScene::Create(device, nullptr));
  ASSERT_NE(scene, nullptr);
  o::CShadowMapper* mapper = Mapper();
  o::IShadowMapPass* current = nullptr;
  // The mapper writes to this caller-owned pointer, which names the mapper while the pass is open
  // and is null again once it ends.
  mapper->m_currentMapper = &current;
  ASSERT_TRUE(mapper->SetShadowTargets(Target(32, 32, kDepthCode), nullptr));
  mapper->m_casterMask = 1;
  ASSERT_TRUE(scene->BeginShadowMap(mapper, nullptr, 0, 0));
  EXPECT_EQ(mapper->m_passNesting, 1u);
  EXPECT_EQ(current, mapper);
  // The refused begin does not add to the nesting, so the single EndShadowMap below brings the
  // count back to 0.
  EXPECT_FALSE(scene->BeginShadowMap(mapper, nullptr, 0, 0));  // one pass at a time
  scene->EndShadowMap();
  EXPECT_EQ(mapper->m_passNesting, 0u);
  EXPECT_EQ(current, nullptr);
}

// ---- cascades ------------------------------------------------------------------

class CascadeTest : public ShadowMapperTest {
 protected:
  o::CCascadeShadowMapper* Cascades(u32 count) {
    o::CCascadeShadowMapper* mapper = Keep(o::CCascadeShadowMapper::Create(nullptr));
    if (!mapper) return nullptr;
    const f32 splits[4] = {10, 20, 40, 80};
    // SetSplits fills only the block, so the mapper's own cascade count is set separately and has
    // to agree with it.
    EXPECT_TRUE(o::CCascadeShadowMapper::SetSplits(&mapper->m_block, count, splits));
    mapper->m_cascadeCount = count;
    return mapper;
  }
};

TEST_F(CascadeTest, AtlasLayouts) {
  const struct {
    u32 w, h;
    std::vector<o::S_CASCADE_VIEWPORT> cells;
  } cases[] = {
      {2048, 1024, {{1, 1, 1022, 510}, {1025, 1, 1022, 510}, {1, 513, 1022, 510}, {1025, 513, 1022, 510}}},
      {4096, 1024, {{1, 1, 1022, 1022}, {1025, 1, 1022, 1022}, {2049, 1, 1022, 1022}, {3073, 1, 1022, 1022}}},
      {1024, 4096, {{1, 1, 1022, 1022}, {1, 1025, 1022, 1022}, {1, 2049, 1022, 1022}, {1, 3073, 1022, 1022}}},
  };
  for (const auto& c : cases) {
    o::CCascadeShadowMapper* mapper = Cascades(4);
    ASSERT_NE(mapper, nullptr);
    // No texture is set in this test, so the layout works from the default size.
    mapper->m_defaultWidth = static_cast<i32>(c.w);
    mapper->m_defaultHeight = static_cast<i32>(c.h);
    o::S_CASCADE_VIEWPORT out[4] = {};
    // The atlas shape picks the grid: 2048 x 1024 gives 2 x 2 cells of 1024 x 512, while a 4:1 or
    // 1:4 atlas gives a single row or column of 1024 x 1024 cells. Each cell loses one texel on
    // every side, so 1024 becomes 1022 and 512 becomes 510, and the second column starts at 1024 +
    // 1 = 1025.
    mapper->LayoutCascadeViewports(4, out);
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_EQ(out[k].x, c.cells[k].x) << c.w << "x" << c.h << " cell " << k;
      EXPECT_EQ(out[k].y, c.cells[k].y) << c.w << "x" << c.h << " cell " << k;
      EXPECT_EQ(out[k].width, c.cells[k].width) << c.w << "x" << c.h << " cell " << k;
      EXPECT_EQ(out[k].height, c.cells[k].height) << c.w << "x" << c.h << " cell " << k;
    }
  }
  // Cells narrower than the gutter are not laid out.
  o::CCascadeShadowMapper* tiny = Cascades(4);
  tiny->m_defaultWidth = 4;
  tiny->m_defaultHeight = 4;
  // A 4 x 4 atlas split 2 x 2 leaves cells of 2 texels, and the border takes both. The sevens are
  // a marker that must survive, showing that the output is left alone.
  o::S_CASCADE_VIEWPORT out[4] = {{7, 7, 7, 7}};
  tiny->LayoutCascadeViewports(4, out);
  EXPECT_EQ(out[0].x, 7u);
}

TEST_F(CascadeTest, RepackingGivesOnlyCascadesWithCastersACell) {
  o::CCascadeShadowMapper* mapper = Cascades(3);
  ASSERT_TRUE(mapper->SetShadowTargets(Target(1024, 512, kDepthCode), nullptr));
  // Cascades 0 and 2 have casters, so the 1024-wide map is split in two: 1024 / 2 - 2 = 510, with
  // the second cell starting at 512 + 1 = 513.
  mapper->m_block.casterMask = 0b101;
  mapper->ComputeLightProjection();
  EXPECT_EQ(mapper->m_viewports[0].width, 510u);  // 2 cells side by side
  EXPECT_EQ(mapper->m_viewports[2].x, 513u);
  // A cascade without casters is not skipped but gets a one-texel viewport at the origin, so its
  // entry still holds defined values.
  EXPECT_EQ(mapper->m_viewports[1].width, 1u);
  EXPECT_EQ(mapper->m_viewports[1].x, 0u);
  const o::S_FLOAT_VECTOR4& offset = mapper->m_cellOffsets[1];
  // The 3 equals the one-texel viewport plus the two border texels, just as 510 + 2 gives the 512
  // recorded for cascade 0 below.
  EXPECT_FLOAT_EQ(offset.x, 3.0f / 1024);
  EXPECT_FLOAT_EQ(offset.y, 3.0f / 512);
  EXPECT_FLOAT_EQ(offset.z, -0.5f / 1024);
  EXPECT_FLOAT_EQ(offset.w, -0.5f / 512);
  EXPECT_EQ(mapper->m_block.records[0].mapWidth, 512);
  // A cascade without casters has no matrix of its own.
  EXPECT_EQ(mapper->GetCascadeMatrix(1).m[3][3], 1.0f);
  EXPECT_EQ(mapper->GetCascadeMatrix(1).m[0][0], 0.0f);
}

TEST_F(CascadeTest, SplitsRunAsAMaximumAndEmptyRangesAreNotFitted) {
  o::CCascadeShadowMapper* mapper = Cascades(4);
  const f32 splits[4] = {10, 5, 40, 100};
  ASSERT_TRUE(o::CCascadeShadowMapper::SetSplits(&mapper->m_block, 4, splits));
  // A split below its predecessor is raised to it: 5 becomes 10, which leaves cascade 1 the empty
  // range from 10 to 10.
  EXPECT_EQ(mapper->m_block.splits[1], 10.0f);
  EXPECT_EQ(mapper->m_block.splits[3], 100.0f);
  const f32 five[5] = {1, 2, 3, 4, 5};
  // Four is the most the block takes, and a fifth split makes the call fail.
  EXPECT_FALSE(o::CCascadeShadowMapper::SetSplits(&mapper->m_block, 5, five));
  const f32 two[2] = {7, 9};
  ASSERT_TRUE(o::CCascadeShadowMapper::SetSplits(&mapper->m_block, 2, two));
  // Entries past the count repeat the last split, so {7, 9} fills the rest with 9.
  EXPECT_EQ(mapper->m_block.splits[3], 9.0f);
  // The two-split call has overwritten the block, so the four splits are put back before the fit.
  ASSERT_TRUE(o::CCascadeShadowMapper::SetSplits(&mapper->m_block, 4, splits));

  mapper->m_view = ::test::ShadowViewLooking({0, 10, 20, 1}, {0, 0, 0, 1});
  ASSERT_TRUE(mapper->ResetBounds());
  o::S_FLOAT_MATRIX44 ground = Box({0, -1, 0}, {200, 8, 200});
  mapper->SetReceiverVolumes(&ground, 1);
  // The array is already filled, so the count is set by hand in place of calling
  // AddReceiverVolume.
  mapper->m_view.receiverCount = 1;
  mapper->FinishBounds();
  // Cascade 1 has an empty range and so gets no receiver bit, which also keeps it out of the
  // caster mask below.
  EXPECT_EQ(mapper->m_block.receiverMask & 0b0010u, 0u);
  EXPECT_NE(mapper->m_block.receiverMask & 0b0001u, 0u);
  const o::ShadowCasterFunction add = mapper->GetBoundsFunction(o::kShadowModeDirectional, nullptr, 1);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(mapper->GetBoundsFunction(o::kShadowModeDirectional, nullptr, 0), nullptr);
  const u32 mask = add(mapper, Box({0, 8, 13}, {1, 0.5f, 1}));
  EXPECT_NE(mask & 1u, 0u);
  EXPECT_EQ(mask & 2u, 0u);
  // The test function must report the same cascades as the add function, since both judge the same
  // box against the same bounds.
  EXPECT_EQ(o::CCascadeShadowMapper::TestCaster(mapper, Box({0, 8, 13}, {1, 0.5f, 1})), mask);
  mapper->ComputeLightProjection();
  EXPECT_EQ(mapper->m_casterMask, mapper->m_block.casterMask);
  EXPECT_NE(mapper->m_cascadeProjections[0].m[0][0], 0.0f);
  EXPECT_EQ(mapper->m_splitDifferences.x, 0.0f);
  // Differences are taken from the first split, not the previous one: with splits 10, 10, 40, 100
  // the x is 10 - 10 = 0 and the z is 100 - 10 = 90.
  EXPECT_EQ(mapper->m_splitDifferences.z, 90.0f);
}

TEST_F(CascadeTest, SharedTargetSetPushesOnceAndPopsAfterTheLast) {
  o::CCascadeShadowMapper* mapper = Cascades(3);
  ASSERT_TRUE(mapper->SetShadowTargets(Target(1024, 512, kDepthCode), nullptr));
  // With a shared set the push and the pop belong to different cascades, so all three begin and
  // end pairs must run, in order, for the target stack to balance.
  mapper->m_sharedTargetSet = 1;
  mapper->m_block.casterMask = 0b111;
  mapper->ComputeLightProjection();
  std::vector<std::string> logs[3];
  for (u32 i = 0; i < 3; ++i) {
    logs[i] = Record([&] {
      ASSERT_TRUE(mapper->BeginShadowMap(device, i));
      mapper->EndShadowMap(device);
    });
  }
  EXPECT_TRUE(Has(logs[0], "PushRenderTargets"));
  EXPECT_FALSE(Has(logs[0], "PopRenderTargets"));
  EXPECT_FALSE(Has(logs[1], "PushRenderTargets"));
  EXPECT_FALSE(Has(logs[1], "PopRenderTargets"));
  EXPECT_FALSE(Has(logs[2], "PushRenderTargets"));
  EXPECT_TRUE(Has(logs[2], "PopRenderTargets"));
  // Back at -1 after the last end, meaning that no cascade is open.
  EXPECT_EQ(mapper->m_currentCascade, -1);
}

TEST_F(CascadeTest, ExponentialUtilityIsAPlainResource) {
  o::CExponentialShadowMapUtil* util = o::CExponentialShadowMapUtil::Create(device, nullptr);
  ASSERT_NE(util, nullptr);
  EXPECT_EQ(util->m_device, device);
  EXPECT_EQ(util->m_held, nullptr);
  // Created without Keep, so the test has to drop the reference itself.
  o::ReleaseResourceRef(util);
}

}  // namespace
