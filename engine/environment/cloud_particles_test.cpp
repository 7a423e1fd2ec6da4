/*
 * Runs the cloud atlas, the particle pool and the vertex buffer list through their lifetimes on a
 * test device. The tests lean on exact rules instead of stored output: the visible share, the fade
 * rate, altitude by index, the bowl height and the ring of buffers. Those that need a known layout
 * write particle fields directly after Respawn, because a later Update with elapsed time would
 * move them again. The drawing tests follow the frame order Respawn, Update, Begin, AddParticles,
 * End, Draw, and compare what was recorded with the quads counted during the batch.
 */
#include "engine/environment/cloud_particles.h"

#include "engine/gfx/tex_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/environment/sky_shaders.h"
#include "engine/gfx/buffer.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

// The stage's settings around the origin.
constexpr orgl::S_CLOUD_SETTINGS kStageClouds = {0, 0, 60000.0f, 84852.6f, 60000.0f, 2.0f, 1.0f, 0};

// Collects the objects a test makes so that an ASSERT that leaves the test early does not leak
// them.
class CloudParticlesTest : public talv::testing::ShaderObjectTest {
 protected:
  // Releases in creation order, so an atlas loses the test's reference before the clouds made over
  // it. Clearing the list keeps a second call from releasing the same references again.
  void ReleaseMore() override {
    for (orgl::CResource* r : made) orgl::ReleaseResourceRef(r);
    made.clear();
  }
  // Takes over the caller's reference and hands the pointer back. Null passes through unrecorded,
  // so a failed Create can be wrapped directly and checked by the test. An object kept here must
  // not also be released by hand.
  template <class T>
  T* Keep(T* r) {
    if (r) made.push_back(r);
    return r;
  }
  // A one-layer atlas. The test's own texture reference goes as soon as the atlas exists, so from
  // then on the texture lives by the reference the atlas holds.
  orgl::CCloudParticleTexture* Atlas(u32 columns, u32 rows) {
    orgl::CDX11Texture* texture = device->CreateTexture(8, 8, 1, 0, 0, 0);
    EXPECT_NE(texture, nullptr);
    orgl::CCloudParticleTexture* atlas = orgl::CCloudParticleTexture::Create(texture, columns, rows, nullptr);
    orgl::ReleaseResourceRef(texture);
    return Keep(atlas);
  }
  // A pool with base size 40000 and the stage settings. Configure leaves the particles empty, so
  // the tests call Respawn before they look at any.
  orgl::CCloudParticleObject* Clouds(u32 capacity, orgl::CCloudParticleTexture* atlas) {
    orgl::CCloudParticleObject* o = Keep(orgl::CCloudParticleObject::Create(Heap(), capacity, atlas));
    if (o) o->Configure(40000.0f, kStageClouds);
    return o;
  }
  // A camera at the origin, eye height 0, looking along +z.
  orgl::CCamera Camera() {
    orgl::CCamera camera;
    camera.SetupAndUpdate({0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 10.0f, 200000.0f, 1.5f, 0.0f);
    return camera;
  }
  // One reference per entry.
  std::vector<orgl::CResource*> made;
};

TEST_F(CloudParticlesTest, AtlasCellsRunRowByRowAcrossLayers) {
  orgl::CCloudParticleTexture* atlas = Atlas(2, 2);
  ASSERT_NE(atlas, nullptr);
  ASSERT_EQ(atlas->GetCellCount(), 4u);
  // Cell i lies in column i % 2 and row i / 2: cell 1 is the top right quarter, cell 2 the bottom
  // left. Halves are exact in floating point, so the edges compare with EXPECT_EQ.
  const f32 expected[4][4] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 1, 1}};
  for (u32 i = 0; i < 4; ++i) {
    const orgl::S_CLOUD_CELL& c = atlas->GetCell(i);
    EXPECT_EQ((std::vector<f32>{c.left, c.top, c.right, c.bottom}), std::vector<f32>(expected[i], expected[i] + 4));
    EXPECT_EQ(c.layer, 0u);
  }
  EXPECT_EQ(orgl::CCloudParticleTexture::Create(nullptr, 2, 2, nullptr), nullptr);
  orgl::CDX11Texture* texture = device->CreateTexture(8, 8, 1, 0, 0, 0);
  EXPECT_EQ(orgl::CCloudParticleTexture::Create(texture, 0, 2, nullptr), nullptr);
  orgl::ReleaseResourceRef(texture);
}

TEST_F(CloudParticlesTest, AtlasOverATextureSetHoldsTheSet) {
  orgl::CDX11Texture* texture = device->CreateTexture(8, 8, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  orgl::CDX11TexContext* set = device->CreateTexContext(2);
  ASSERT_NE(set, nullptr);
  ASSERT_TRUE(set->SetSlot(0, &texture->m_binding));
  ASSERT_TRUE(set->SetSlot(1, nullptr));
  EXPECT_EQ(orgl::CCloudParticleTexture::CreateFromSet(nullptr, 0, 2, 2, nullptr), nullptr);
  EXPECT_EQ(orgl::CCloudParticleTexture::CreateFromSet(set, 1, 2, 2, nullptr), nullptr) << "an empty slot";
  EXPECT_EQ(orgl::CCloudParticleTexture::CreateFromSet(set, 2, 2, 2, nullptr), nullptr) << "past the set";
  EXPECT_EQ(orgl::CCloudParticleTexture::CreateFromSet(set, 0, 0, 2, nullptr), nullptr);
  // Still only the test's own reference: a refused atlas must not have taken one on the set before
  // failing.
  EXPECT_EQ(set->GetRefCount(), 1u) << "refusals hold nothing";
  orgl::CCloudParticleTexture* atlas = orgl::CCloudParticleTexture::CreateFromSet(set, 0, 2, 2, nullptr);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetCellCount(), 4u);
  EXPECT_EQ(atlas->GetBinding(), &texture->m_binding);
  EXPECT_EQ(atlas->GetTexture(), nullptr);
  EXPECT_EQ(set->GetRefCount(), 2u);
  // This atlas is not given to Keep, since the test releases it here to see the set's count fall
  // back from 2 to 1.
  orgl::ReleaseResourceRef(atlas);
  EXPECT_EQ(set->GetRefCount(), 1u);
  orgl::ReleaseResourceRef(set);
  orgl::ReleaseResourceRef(texture);
}

TEST_F(CloudParticlesTest, RespawnStartsTheVisibleShareAtFullFade) {
  orgl::CCloudParticleObject* clouds = Clouds(500, Atlas(2, 2));
  ASSERT_NE(clouds, nullptr);
  EXPECT_EQ(orgl::CCloudParticleObject::Create(nullptr, 500, nullptr), nullptr);
  EXPECT_EQ(orgl::CCloudParticleObject::Create(Heap(), 0, nullptr), nullptr);

  clouds->Respawn(0.0f, &kStageClouds);
  EXPECT_EQ(clouds->GetVisibleCount(), 0u);
  clouds->Respawn(0.5f, &kStageClouds);
  // 0.5 x 500 active particles; the first 250 by index are the ones that start faded in.
  EXPECT_EQ(clouds->GetVisibleCount(), 250u);
  EXPECT_EQ(clouds->GetTargetVisibleCount(), 250u);
  for (u32 i = 0; i < 500; ++i) {
    const orgl::S_CLOUD_PARTICLE& p = clouds->Particle(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(p.fade, i < 250 ? 1.0f : 0.0f);
    EXPECT_EQ(p.fadeTarget, p.fade);
    EXPECT_LE(std::hypot(p.x, p.z), kStageClouds.outerRadius * 1.0001f);
    EXPECT_LT(p.cell, 4u);
    // Altitude comes from the index, not from a random draw: particle 250 of 500 sits at 0.5.
    EXPECT_FLOAT_EQ(p.altitude, i / 500.0f);
  }
  // The rate is 1 / (T x 30), and T is 2 in the stage settings.
  EXPECT_FLOAT_EQ(clouds->GetFadeRate(), 1.0f / 60.0f);
  // Sizes grow from 0.6 to 1.0 of the base size: the corner vectors are half of it.
  const orgl::S_CLOUD_PARTICLE& first = clouds->Particle(0);
  // A diagonal (cos - sin, cos + sin) has length sqrt(2) at every angle, so the check holds
  // whatever rotation was drawn: 0.6 x 40000 x 0.5 x 1.414 is about 16971.
  EXPECT_NEAR(std::hypot(first.a[0], first.a[1]), 0.6f * 40000.0f * 0.5f * std::sqrt(2.0f), 1.0f);
  clouds->Respawn(0.5f, nullptr);
  EXPECT_FLOAT_EQ(clouds->GetFadeRate(), 0.03f) << "without settings";
}

TEST_F(CloudParticlesTest, CornerAlphaFallsOffBetweenThreeQuartersAndNineTenthsOfTheSky) {
  const f32 R = 60000.0f;
  EXPECT_EQ(orgl::CloudCornerAlpha(0.5f * R, R, 0.6f), 0.6f);
  EXPECT_EQ(orgl::CloudCornerAlpha(0.75f * R, R, 0.6f), 0.6f);
  // t = (0.8 - 0.75) / (0.9 - 0.75) = 1/3, so the alpha is 0.6 x (1 - 1/9), about 0.533.
  EXPECT_NEAR(orgl::CloudCornerAlpha(0.8f * R, R, 0.6f), 0.6f * (1.0f - 1.0f / 9.0f), 1e-5f);
  EXPECT_EQ(orgl::CloudCornerAlpha(0.9f * R, R, 0.6f), 0.0f);
  EXPECT_EQ(orgl::CloudCornerAlpha(2.0f * R, R, 0.6f), 0.0f);
}

TEST_F(CloudParticlesTest, SetActiveCountChecksTheCapacity) {
  orgl::CCloudParticleObject* clouds = Clouds(100, Atlas(2, 2));
  ASSERT_NE(clouds, nullptr);
  clouds->Respawn(0.5f, &kStageClouds);
  std::vector<orgl::S_CLOUD_PARTICLE> before(&clouds->Particle(0), &clouds->Particle(0) + 100);
  EXPECT_FALSE(clouds->SetActiveCount(101));
  EXPECT_TRUE(clouds->SetActiveCount(100));
  EXPECT_EQ(clouds->GetActiveCount(), 100u);
  // Setting the current count again must not scatter or reset anything, hence the byte for byte
  // comparison with the copy.
  EXPECT_EQ(std::memcmp(before.data(), &clouds->Particle(0), 100 * sizeof before[0]), 0) << "nothing changed";
  EXPECT_TRUE(clouds->SetActiveCount(40));
  EXPECT_EQ(clouds->GetActiveCount(), 40u);
  // 50 particles were visible before, so shrinking to 40 has to bring the visible count down too;
  // AddParticles relies on that count for its fit check.
  EXPECT_LE(clouds->GetVisibleCount(), 40u);
}

TEST_F(CloudParticlesTest, HiddenParticlesRespawnUpwindUntilTheTargetIsVisible) {
  orgl::CCloudParticleObject* clouds = Clouds(200, Atlas(2, 2));
  ASSERT_NE(clouds, nullptr);
  clouds->m_windX = 500.0f;  // blowing toward +x: new clouds come in at -x
  clouds->Respawn(0.25f, &kStageClouds);
  // Both fields go to zero: with a target left at 1 a particle would count below as respawned.
  for (u32 i = 0; i < 200; ++i) clouds->Particle(i).fade = clouds->Particle(i).fadeTarget = 0.0f;
  // No time passes, so nothing may respawn even though the target of 50 is not met.
  clouds->Update(0.0f);
  EXPECT_EQ(clouds->GetVisibleCount(), 0u);
  clouds->Update(0.001f);
  u32 respawned = 0;
  for (u32 i = 0; i < 200; ++i) {
    const orgl::S_CLOUD_PARTICLE& p = clouds->Particle(i);
    if (p.fadeTarget != 1.0f) continue;
    ++respawned;
    // In 0.001 s a wind of 500 moves a particle 0.5 units at most; the bound of 1 leaves room for
    // rounding.
    EXPECT_LE(p.x, 1.0f) << i;  // upwind, then moved by half a unit at most
  }
  EXPECT_EQ(respawned, 50u) << "until the target is visible";
  EXPECT_EQ(clouds->GetVisibleCount(), 50u);

  // They fade in over T x 30 seconds and then drift with the wind.
  clouds->Update(30.0f);
  // With T = 2 a full fade takes 60 s, so after 30 s the particles are only about half faded in
  // and must already count as visible.
  EXPECT_GE(clouds->GetVisibleCount(), 50u);
}

TEST_F(CloudParticlesTest, ZeroWindRespawnsAllAroundAndSwirlsNothing) {
  orgl::CCloudParticleObject* clouds = Clouds(400, Atlas(2, 2));
  ASSERT_NE(clouds, nullptr);
  clouds->m_swirl = 2.0f;
  clouds->Respawn(1.0f, &kStageClouds);
  for (u32 i = 0; i < 400; ++i) clouds->Particle(i).fade = 0.0f;
  clouds->Update(0.5f);
  u32 quadrants[4] = {};
  for (u32 i = 0; i < 400; ++i) {
    const orgl::S_CLOUD_PARTICLE& p = clouds->Particle(i);
    EXPECT_LE(std::hypot(p.x, p.z), kStageClouds.outerRadius * 1.0001f);
    // Bit 0 is set for negative x and bit 1 for negative z. An even spread puts about 100 of the
    // 400 in each quadrant, so the bound of 40 below is loose.
    ++quadrants[(p.x < 0 ? 1 : 0) + (p.z < 0 ? 2 : 0)];
    for (const auto& d : p.drift) {
      // Corner drift scales with the distance moved, so without wind even a swirl of 2 gives zero.
      // A negative zero also passes, as it compares equal.
      EXPECT_EQ(d[0], 0.0f);
      EXPECT_EQ(d[1], 0.0f);
    }
  }
  for (const u32 q : quadrants) EXPECT_GT(q, 40u);
}

TEST_F(CloudParticlesTest, SwirlDriftsTheCornersAcrossTheWind) {
  orgl::CCloudParticleObject* clouds = Clouds(1, Atlas(1, 1));
  ASSERT_NE(clouds, nullptr);
  clouds->Respawn(1.0f, &kStageClouds);
  orgl::S_CLOUD_PARTICLE& p = clouds->Particle(0);
  p.x = p.z = 0.0f;
  clouds->m_windX = 100.0f;
  clouds->m_swirl = 1.0f;
  clouds->Update(1.0f);
  // Higher clouds move more slowly: 100 units in this second at altitude 0, 60 at altitude 1. The
  // swirl factor g runs the other way, from 0.6 up to 1.
  const f32 move = 1.0f * (0.6f + 0.4f * (1.0f - p.altitude)) * 100.0f;
  const f32 g = 0.6f + 0.4f * p.altitude;
  EXPECT_FLOAT_EQ(p.x, move);
  EXPECT_FLOAT_EQ(p.drift[0][0], -move * g * p.diagonal[0]);
  // Corners 0 and 3 drift by equal and opposite amounts, which turns the quad without shifting its
  // centre. At altitude 0 that is 60 x diagonal[0] each way.
  EXPECT_FLOAT_EQ(p.drift[3][0], move * g * p.diagonal[0]);
  EXPECT_FLOAT_EQ(p.drift[1][0], -move * g * p.diagonal[2]);
  EXPECT_EQ(p.drift[0][1], 0.0f);
}

TEST_F(CloudParticlesTest, ListRefusesObjectsThatMightNotFit) {
  orgl::CCloudDisplayList* list = Keep(orgl::CCloudDisplayList::Create(nullptr, 3));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->CreateBuffers(device, 1500, 1));
  orgl::CCloudParticleObject* clouds = Clouds(500, Atlas(2, 2));
  clouds->Respawn(0.4f, &kStageClouds);
  ASSERT_EQ(clouds->GetVisibleCount(), 200u);
  const orgl::CCamera camera = Camera();
  ASSERT_TRUE(list->Begin(&camera));
  EXPECT_FALSE(list->Begin(&camera)) << "a batch is open";
  // Only the count is raised, the write pointer stays at the start. 1400 + 200 visible exceeds
  // 1500, so the object is refused as a whole, before culling could show that fewer quads are
  // needed.
  list->m_quadCount = 1400;
  const u8* at = list->GetWritePointer();
  list->AddParticles(clouds);
  EXPECT_EQ(list->m_quadCount, 1400u);
  EXPECT_EQ(list->GetWritePointer(), at);
  EXPECT_TRUE(list->End());
  EXPECT_FALSE(list->End()) << "no batch open";
}

TEST_F(CloudParticlesTest, AddParticlesNeverWritesPastTheLockedBuffer) {
  orgl::CCloudDisplayList* list = Keep(orgl::CCloudDisplayList::Create(nullptr, 1));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->CreateBuffers(device, 20, 1));
  orgl::CCloudParticleObject* clouds = Clouds(100, Atlas(2, 2));
  clouds->Respawn(0.1f, &kStageClouds);
  ASSERT_EQ(clouds->GetVisibleCount(), 10u);
  // Fades changed since the last update: the visible count lags behind.
  for (u32 i = 0; i < 100; ++i) {
    orgl::S_CLOUD_PARTICLE& p = clouds->Particle(i);
    // Alpha is set by hand along with the fade, since no Update follows to derive it.
    p.fade = p.alpha = 1.0f;
    p.x = 0.0f;
    p.z = 20000.0f;
  }
  const orgl::CCamera camera = Camera();
  ASSERT_TRUE(list->Begin(&camera));
  const u8* start = list->GetWritePointer();
  list->AddParticles(clouds);
  // The stale visible count of 10 passes the fit check for 20 quads, yet all 100 particles now
  // yield one. Only the end of the locked buffer stops the writing, after 20 quads of 4 x 48
  // bytes.
  EXPECT_EQ(list->m_quadCount, 20u);
  EXPECT_EQ(list->GetWritePointer() - start, 20 * 192);
  EXPECT_TRUE(list->End());
}

TEST_F(CloudParticlesTest, QuadsFaceTheEyeOnTheBowlAndOffScreenOnesAreCulled) {
  orgl::CCloudParticleObject* clouds = Clouds(2, Atlas(2, 2));
  ASSERT_NE(clouds, nullptr);
  clouds->Respawn(1.0f, &kStageClouds);
  clouds->Update(0.0f);
  orgl::S_CLOUD_PARTICLE& ahead = clouds->Particle(0);
  orgl::S_CLOUD_PARTICLE& behind = clouds->Particle(1);
  ahead.x = 0.0f;
  ahead.z = 20000.0f;
  behind.x = 0.0f;
  behind.z = -30000.0f;
  ahead.alpha = behind.alpha = 1.0f;
  ahead.cell = 1;
  const orgl::CCamera camera = Camera();

  orgl::S_CLOUD_VERTEX quad[4];
  EXPECT_FALSE(orgl::CCloudDisplayList::BuildQuad(*clouds, clouds->GetTexture(), behind, camera, quad));
  ASSERT_TRUE(orgl::CCloudDisplayList::BuildQuad(*clouds, clouds->GetTexture(), ahead, camera, quad));
  // The first code byte goes with u and the second with v: 0xDA picks the right or top edge of the
  // cell, 0x25 the left or bottom. The order of corners is therefore right top, right bottom, left
  // top, left bottom.
  const u8 codes[4][2] = {{0xDA, 0xDA}, {0xDA, 0x25}, {0x25, 0xDA}, {0x25, 0x25}};
  const f32 uv[4][2] = {{1, 0}, {1, 0.5f}, {0.5f, 0}, {0.5f, 0.5f}};  // cell 1: (0.5, 0, 1, 0.5)
  const f32 r9 = 0.9f * kStageClouds.skyRadius;
  for (u32 c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(quad[c].code[0], codes[c][0]);
    EXPECT_EQ(quad[c].code[1], codes[c][1]);
    EXPECT_EQ(quad[c].u, uv[c][0]);
    EXPECT_EQ(quad[c].v, uv[c][1]);
    EXPECT_NEAR(std::hypot(quad[c].facing[0], quad[c].facing[1], quad[c].facing[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(std::hypot(quad[c].rotation[0], quad[c].rotation[1], quad[c].rotation[2]), 1.0f, 1e-5f);
    // On the bowl: the height follows the ground distance.
    const f32 x = quad[c].position[0], z = quad[c].position[2];
    // With r9 = 54000 and altitude 0 the bowl is 5400 high overhead and falls to 0 at a ground
    // distance of 54000. At 20000 it is 5400 - 741 = 4659.
    EXPECT_NEAR(quad[c].position[1], (0.1f + 0.08f * ahead.altitude) * r9 - 0.1f * (x * x + z * z) / r9, 1.0f);
    EXPECT_EQ(quad[c].alpha, 255) << "within 0.75 R";
  }
  EXPECT_LT(quad[0].facing[2], 0.0f) << "toward the eye";
  // Brightness is stored on a logarithmic scale that maps 0 to 0 and 31 to 255; 1 gives about 51.
  // The formula is repeated in floats because the cast truncates and a literal could be off by
  // one.
  EXPECT_EQ(quad[0].brightness, static_cast<u8>(255.0f * std::log(1.0f + 1.0f) / std::log(32.0f)));

  ahead.alpha = 0.0f;
  EXPECT_FALSE(orgl::CCloudDisplayList::BuildQuad(*clouds, clouds->GetTexture(), ahead, camera, quad));
}

TEST_F(CloudParticlesTest, BatchesCycleTheBuffersAndDrawTheLastClosedOne) {
  orgl::CCloudDisplayList* list = Keep(orgl::CCloudDisplayList::Create(nullptr, 3));
  ASSERT_NE(list, nullptr);
  const orgl::CCamera camera = Camera();
  EXPECT_FALSE(list->Begin(&camera)) << "no buffers yet";
  ASSERT_TRUE(list->CreateBuffers(device, 100, 1));
  orgl::CCloudParticleTexture* atlas = Atlas(2, 2);
  orgl::CCloudParticleObject* clouds = Clouds(50, atlas);
  clouds->Respawn(1.0f, &kStageClouds);
  clouds->Update(0.0f);
  clouds->m_renderWord = 77;

  EXPECT_TRUE(Record([&] { list->Draw(device); }).empty()) << "nothing closed yet";
  ASSERT_TRUE(list->Begin(&camera));
  list->AddParticles(clouds);
  const u32 quads = list->m_quadCount;
  EXPECT_GT(quads, 0u);
  EXPECT_LT(quads, 50u) << "those behind the eye are culled";
  // The first object added sets the texture and render word of the batch, so a later object with a
  // different atlas is turned away.
  EXPECT_EQ(list->GetTexture(), atlas);
  EXPECT_EQ(list->m_renderWord, 77u);

  // Another atlas is not mixed into the batch.
  orgl::CCloudParticleObject* other = Clouds(10, Atlas(1, 1));
  other->Respawn(1.0f, &kStageClouds);
  other->Update(0.0f);
  list->AddParticles(other);
  EXPECT_EQ(list->m_quadCount, quads);

  ASSERT_TRUE(list->End());
  EXPECT_EQ(list->GetDrawnBuffer(), 0u);
  EXPECT_EQ(list->GetCurrentBuffer(), 1u);
  const std::vector<std::string> log = Record([&] { list->Draw(device); });
  // Six indices per quad, two triangles.
  EXPECT_TRUE(Has(log, "DrawIndexed 3 0 " + std::to_string(quads * 6)));
  // Two empty batches use up buffers 1 and 2. An empty batch still becomes the drawn one, so the
  // quads of the first are not drawn again.
  for (u32 i = 0; i < 2; ++i) {
    ASSERT_TRUE(list->Begin(&camera));
    ASSERT_TRUE(list->End());
  }
  EXPECT_EQ(list->GetCurrentBuffer(), 0u) << "three buffers in a ring";
  EXPECT_TRUE(Record([&] { list->Draw(device); }).empty()) << "the last batch was empty";
}

TEST_F(CloudParticlesTest, ParticleShaderDrawsAListWithItsRenderWordAndVectorsAsTheBlendState) {
  talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
  spec.stateCounts[orgl::CShader::eSB_SKINNING] = 1;
  spec.stateCounts[orgl::CShader::eSB_SOURCES] = 1;
  auto* shader = static_cast<orgl::CCloudParticleShader*>(Make<orgl::CCloudParticleShader>(spec));
  ASSERT_NE(shader, nullptr);
  orgl::CCloudDisplayList* list = Keep(orgl::CCloudDisplayList::Create(nullptr, 1));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->CreateBuffers(device, 100, 1));
  orgl::CCloudParticleObject* clouds = Clouds(50, Atlas(2, 2));
  clouds->Respawn(1.0f, &kStageClouds);
  clouds->Update(0.0f);
  // Set before AddParticles, which carries the object's render state over to the list.
  clouds->m_renderWord = 0x100;
  clouds->m_renderVectors[2] = {0.25f, 0.5f, 0.75f, 1.0f};
  const orgl::CCamera camera = Camera();
  ASSERT_TRUE(list->Begin(&camera));
  list->AddParticles(clouds);
  list->End();
  // An empty list records nothing, which would make the checks below fail for an unrelated reason.
  ASSERT_GT(list->GetDrawnQuadCount(), 0u);

  orgl::CShaderStateManager* sm = shader->m_stateManager;
  ASSERT_TRUE(shader->BeginDraw());
  const std::vector<std::string> log = Record([&] { shader->DrawDisplayList(list); });
  EXPECT_FALSE(log.empty());
  EXPECT_EQ(sm->m_lastSourceWord, 0x100u);
  // The third render vector ends up in the specular slot of the material table.
  const f32* specular = sm->GetTable(orgl::eST_MATERIAL)->Slot(orgl::eMS_SPEC).value.floats;
  EXPECT_EQ(std::vector<f32>(specular, specular + 4), (std::vector<f32>{0.25f, 0.5f, 0.75f, 1.0f}));
  orgl::FinishShaderPass(shader);
}

}  // namespace
}  // namespace test
