// Cluster cullers: list size and dispatch from the technique words and the
// screen, the clipped frustum planes, the pass bindings and their undoing,
// the buffer creators, and the words file data may leave at 0.
#include "engine/shader/cluster_culling_shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/byte_order.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::cluster_culling_test {
namespace {

using ::talv::testing::TechniqueWords;
using Words = std::initializer_list<std::pair<u32, u32>>;

// The base fixture supplies the device and the shader manager; this layer adds a camera, a
// two-pass culler built from chosen technique words, and buffers that are released at the end.
// Camera() has to run before a culler begins, because a culler refuses to begin without an
// environment camera.
class ClusterCullTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    for (CResource* r : owned) ReleaseResourceRef(r);
    owned.clear();
  }
  // techniqueSize is the record's length in bytes, and words lists pairs of word index and value.
  // A 44-byte record therefore has words 0 to 10.
  template <class T>
  T* MakeCuller(u32 techniqueSize, Words words) {
    ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    spec.passCount = 2;
    spec.techniqueSize = techniqueSize;
    spec.stateRecords[6] = {TechniqueWords(techniqueSize, words)};
    spec.passes.assign(2, spec.passes[0]);
    CShader* s = Make<T>(spec);
    EXPECT_NE(s, nullptr);
    return static_cast<T*>(s);
  }
  // A perspective camera looking down -z from the origin, made the
  // environment's.
  S_CAMERA& Camera() {
    camera = {};
    camera.nearZ = 1.0f;
    camera.farZ = 1000.0f;
    camera.fieldOfView = 1.0f;
    camera.aspect = 16.0f / 9.0f;
    camera.orthoZoom = 1.0f;
    // An identity view fits this eye and target, so view space equals world space until a test
    // changes the matrix.
    camera.view = kIdentityMatrix;
    camera.eye = {0, 0, 0, 1};
    camera.target = {0, 0, -10, 1};
    environment.camera = &camera;
    manager->SetEnvironment(&environment);
    return camera;
  }
  CDX11Buffer* Buffer() {
    CDX11Buffer* b = CClusterCullingShader::CreateClusterOffsetBuffer(device, 8);
    EXPECT_NE(b, nullptr);
    // EXPECT_NE does not stop the test, so a null must be kept out of the release list. The list
    // owns the reference; callers must not release the buffer.
    if (b) owned.push_back(b);
    return b;
  }
  void TearDown() override {
    // The manager was given the address of a fixture member, so it is detached while that member
    // still exists and before the base class tears down.
    if (manager) manager->SetEnvironment(nullptr);
    ShaderObjectTest::TearDown();
  }

  S_CAMERA camera{};
  S_SCENE_ENVIRONMENT environment{};
  std::vector<CResource*> owned;
};

TEST_F(ClusterCullTest, ListSizeAndDispatchOfAFullHdScreen) {
  Camera();
  // T 64, Z 16, bounds on, three entries.
  auto* s = MakeCuller<CClusterBoxCullingShader>(44, {{0, 64}, {1, 16}, {3, 1}, {5, 1}});
  ASSERT_NE(s, nullptr);
  // Cleared first, so that the screen bit tested below can only come from SetScreenSize.
  s->m_ownTable->m_dirty = 0;
  s->SetScreenSize(1920, 1080);
  EXPECT_NE(s->m_ownTable->m_dirty & ::talv::testing::Bit(CClusterBoxCullingShader::eCB_SCREEN), 0u);
  ASSERT_TRUE(s->BeginWithOptions(nullptr, 0));
  ASSERT_TRUE(s->BeginPassEx(nullptr, 0));
  s->CommitStates(nullptr);
  // 1920 / 64 is 30 tiles and 1080 / 64 is 16.875, rounded up to 17. 30 * 17 * 16 slices is 8160
  // clusters, and three entries for each give 24480.
  EXPECT_EQ(s->m_ownTable->Slot(CClusterBoxCullingShader::eCB_LIST_SIZE).value.words[0], 24480u);
  u32 x = 0, y = 0, z = 0;
  ASSERT_TRUE(s->GetDispatchSize(&x, &y, &z));
  // The sum stands for a 1, 1, 1 dispatch in pass 0; pass 1 below dispatches one group for each
  // cluster, 30 x 17 x 16.
  EXPECT_EQ(x + y + z, 3u);
  s->ResetPass();
  ASSERT_TRUE(s->BeginPassEx(nullptr, 1));
  ASSERT_TRUE(s->GetDispatchSize(&x, &y, &z));
  EXPECT_EQ(x, 30u);
  EXPECT_EQ(y, 17u);
  EXPECT_EQ(z, 16u);
  s->CommitStates(nullptr);
  S_FLOAT_MATRIX44 inverse;
  // The expected inverse is taken from the projection the camera holds after the commit, and all
  // 64 bytes must agree, not just nearly equal floats.
  MatrixInverse(&inverse, nullptr, &camera.projection);
  EXPECT_EQ(std::memcmp(&s->m_inverseProjection, &inverse, 64), 0);
  s->ResetPass();
  s->ReleaseStateSet(nullptr);

  // The light culler: two or four entries by word 4.
  auto* l = MakeCuller<CClusterLightCullingShader>(44, {{1, 64}, {2, 16}, {4, 1}});
  ASSERT_NE(l, nullptr);
  l->SetScreenSize(1920, 1080);
  ASSERT_TRUE(l->BeginWithOptions(nullptr, 0));
  ASSERT_TRUE(l->BeginPassEx(nullptr, 0));
  l->CommitStates(nullptr);
  // The same 8160 clusters with two entries each: 16320.
  EXPECT_EQ(l->m_ownTable->Slot(CClusterLightCullingShader::eCL_LIST_SIZE).value.words[0], 16320u);
  l->ResetPass();
}

TEST_F(ClusterCullTest, ZeroTileSizeGivesNoDispatchAndKeepsTheListSize) {
  Camera();
  auto* s = MakeCuller<CClusterBoxCullingShader>(44, {{0, 0}, {1, 16}});
  ASSERT_NE(s, nullptr);
  s->SetScreenSize(1920, 1080);
  // 77 is a marker that no cluster count produced here. With a tile size of 0 there is no tile
  // count to compute, so the commit has to leave the slot alone.
  s->m_ownTable->SetShaderConstantWord(CClusterBoxCullingShader::eCB_LIST_SIZE, 77);
  ASSERT_TRUE(s->BeginWithOptions(nullptr, 0));
  ASSERT_TRUE(s->BeginPassEx(nullptr, 0));
  s->CommitStates(nullptr);
  EXPECT_EQ(s->m_ownTable->Slot(CClusterBoxCullingShader::eCB_LIST_SIZE).value.words[0], 77u);
  s->ResetPass();
  ASSERT_TRUE(s->BeginPassEx(nullptr, 1));
  u32 x = 9, y = 9, z = 9;
  EXPECT_FALSE(s->GetDispatchSize(&x, &y, &z));
  s->ResetPass();
}

TEST_F(ClusterCullTest, FrustumPlanesContainTheFrustumCorners) {
  S_CAMERA& c = Camera();
  // The translation sits in row 3, so a view-space x is the world x plus 3. The corners below
  // subtract 3 to get back to world space.
  c.view.m[3][0] = 3.0f;  // a moved camera
  auto* s = MakeCuller<CClusterBoxCullingShader>(44, {{0, 64}, {1, 4}, {3, 1}});
  ASSERT_NE(s, nullptr);
  // Four slices need five depths, one for each boundary; the last one, 400, takes the place of the
  // camera's far distance.
  const f32 slices[5] = {1, 10, 50, 200, 400};
  s->SetSliceDepths(slices, 4);
  ASSERT_TRUE(s->BeginWithOptions(nullptr, 0));
  ASSERT_TRUE(s->BeginPassEx(nullptr, 0));
  s->CommitStates(nullptr);
  // Far is the last slice (400), nearer than the camera's 1000.
  const f32 t = std::tan(0.5f), a = c.aspect;
  // Two depths and two signs in x and y give the eight corners. With half the field of view at
  // 0.5, the half height at depth 400 is about 218.5 and the half width about 388.5, so the world
  // x is about 385.5 or -391.5.
  for (f32 d : {1.0f, 400.0f})
    for (f32 sx : {-1.0f, 1.0f})
      for (f32 sy : {-1.0f, 1.0f}) {
        // View-space corner, then into world space (view translation -3 in x).
        const f32 p[3] = {sx * d * t * a - 3.0f, sy * d * t, -d};
        // The planes face outward: a point inside gives zero or less in each. The corners lie on
        // the planes themselves, so rounding needs the small tolerance.
        for (const S_FLOAT_VECTOR4& plane : s->m_planes)
          EXPECT_LE(plane.x * p[0] + plane.y * p[1] + plane.z * p[2] + plane.w, 1e-3f) << d << " " << sx << " " << sy;
      }
  // A point beyond the clipped far plane is outside.
  const S_FLOAT_VECTOR4& far = s->m_planes[5];
  // The point is on the view axis at depth 500, past the last slice but well before the camera's
  // 1000. It would count as inside if the far plane still came from the camera. Its y is 0, so
  // that term is left out.
  EXPECT_GT(far.x * -3.0f + far.z * -500.0f + far.w, 0.0f);
  s->ResetPass();
}

TEST_F(ClusterCullTest, OrthographicCameraNeedsTheLongRecord) {
  Camera().flags = kCameraOrthographic;
  // Word 10 occupies bytes 40 to 43. A 40-byte record ends just before it and cannot hold the word
  // that the orthographic case needs.
  auto* shortRecord = MakeCuller<CClusterLightCullingShader>(40, {{1, 64}, {2, 16}});
  ASSERT_NE(shortRecord, nullptr);
  EXPECT_FALSE(shortRecord->BeginWithOptions(nullptr, 0));
  EXPECT_FALSE(shortRecord->Begin());

  auto* longRecord = MakeCuller<CClusterLightCullingShader>(44, {{1, 64}, {2, 16}, {10, 1}});
  ASSERT_NE(longRecord, nullptr);
  ASSERT_TRUE(longRecord->BeginWithOptions(nullptr, 0));
  EXPECT_EQ(LoadLe32(longRecord->m_requested + 40), 1u);
  longRecord->ReleaseStateSet(nullptr);

  // Without an environment camera neither begins.
  environment.camera = nullptr;
  manager->SetEnvironment(&environment);
  // This is the shader that began a moment ago, so the refusal comes from the missing camera and
  // not from its record.
  EXPECT_FALSE(longRecord->BeginWithOptions(nullptr, 0));
}

TEST_F(ClusterCullTest, ResetPassUnbindsWhatThePassBound) {
  Camera();
  auto* s = MakeCuller<CClusterBoxCullingShader>(44, {{0, 64}, {1, 16}, {3, 0}, {4, 1}, {8, 1}});
  ASSERT_NE(s, nullptr);
  // Every resource index gets a buffer of its own, so no binding is absent merely because its
  // resource was null.
  for (u32 r = 0; r < CClusterBoxCullingShader::eRES_COUNT; ++r) s->SetResource(r, Buffer());
  ASSERT_TRUE(s->BeginWithOptions(nullptr, 0));
  const struct {
    u32 pass;
    std::vector<std::string> unbound;
  } cases[] = {
      {0, {"SetComputeUav 1 null"}},
      {1,
       {"SetShaderResource 5 0 null", "SetShaderResource 5 2 null", "SetShaderResource 5 3 null",
        "SetComputeUav 0 null", "SetComputeUav 1 null"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(s->BeginPassEx(nullptr, c.pass));
    const std::vector<std::string> bound = Record([&] { s->CommitChanges(); });
    // Pass 0 binds one output and no inputs; pass 1 binds three inputs and two outputs. These
    // counts match the null lines expected for each pass.
    EXPECT_EQ(Count(bound, "SetShaderResource"), c.pass == 0 ? 0u : 3u) << c.pass;
    EXPECT_EQ(Count(bound, "SetComputeUav"), c.pass == 0 ? 1u : 2u) << c.pass;
    const std::vector<std::string> reset = Record([&] { s->ResetPass(); });
    // The whole log is compared, order included, so a forgotten slot and an unbinding of something
    // the pass never bound both fail.
    EXPECT_EQ(reset, c.unbound) << c.pass;
  }
  s->ReleaseStateSet(nullptr);
}

TEST_F(ClusterCullTest, BufferCreatorSizesAndFormats) {
  using C = CClusterCullingShader;
  using F = plat::gpu::Format;
  // Five boxes of three 16-byte vectors take 240 bytes. The list sizes are clusters times entries,
  // plus the extra entries, at 2 bytes each: 30 * 3 = 90 entries per row with the flag set, 30 * 2
  // = 60 without. The offset buffer has one element more than asked, (7 + 1) * 4 = 32. In Direct3D
  // 11 bind flags, 136 is shader resource (8) plus unordered access (128).
  const struct {
    CDX11Buffer* buffer;
    u32 bytes;
    u32 bindFlags;
    F format;
  } cases[] = {
      {C::CreateClusterBoxBuffer(device, 5, 8), 240, 8, F::R32G32B32A32_FLOAT},
      {C::CreateClusterCounterBuffer(device), 4, 136, F::R32_UINT},
      {C::CreateClusterListBuffer(device, 30, 17, 16, 10, true), (17 * 90 * 16 + 10) * 2, 136, F::R16_UINT},
      {C::CreateClusterListBuffer(device, 30, 17, 16, 0, false), 17 * 60 * 16 * 2, 136, F::R16_UINT},
      {C::CreateClusterOffsetBuffer(device, 7), 32, 136, F::R32_UINT},
      {C::CreateClusterIndexBuffer(device, 9, 8), 18, 8, F::R16_UINT},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.buffer, nullptr);
    // Registered before the checks, so a failed check still leaves the buffer to be released.
    owned.push_back(c.buffer);
    EXPECT_EQ(c.buffer->GetSize(), c.bytes);
    plat::gpu::BufferDesc desc;
    c.buffer->m_buffer->GetDesc(&desc);
    EXPECT_EQ(desc.BindFlags, c.bindFlags) << c.bytes;
    ASSERT_NE(c.buffer->m_view, nullptr);
    plat::gpu::ShaderResourceViewDesc view;
    c.buffer->m_view->GetDesc(&view);
    EXPECT_EQ(view.Format, c.format) << c.bytes;
  }
  // The counter starts at 0.
  void* data = nullptr;
  ASSERT_EQ(cases[1].buffer->Lock(&data, kLockRead), 4u);
  EXPECT_EQ(LoadLe32(static_cast<const u8*>(data)), 0u);
  cases[1].buffer->Unlock();
  // Sizes past 32 bits are refused.
  EXPECT_EQ(C::CreateClusterListBuffer(device, 1u << 16, 1u << 16, 2, 0, true), nullptr);
  // 0x10000000 boxes of 48 bytes are exactly 3 * 2^32, which is 0 in 32 bits. The size must be
  // worked out in wider arithmetic for the refusal to happen.
  EXPECT_EQ(C::CreateClusterBoxBuffer(device, 0x10000000u, 8), nullptr);
}

TEST_F(ClusterCullTest, SliceDepthsAndTechniqueWordsStayInsideTheirStorage) {
  auto* s = MakeCuller<CClusterBoxCullingShader>(12, {{1, 4}});
  ASSERT_NE(s, nullptr);
  // 99 slices mean 100 boundaries, so the source array is long enough even for the count that gets
  // cut down.
  std::vector<f32> depths(100, 1.0f);
  s->m_flags &= ~CShader::kFlagTechniquePending;
  s->SetSliceDepths(depths.data(), 99);  // taken as 64 slices
  EXPECT_EQ(LoadLe32(s->m_requested + 4), 64u);
  EXPECT_NE(s->m_flags & CShader::kFlagTechniquePending, 0u);
  const S_SHADER_PARAM& slot = s->m_ownTable->Slot(CClusterBoxCullingShader::eCB_SLICES);
  // 64 slices have 65 boundaries, so the dirty range ends at 65 and nothing past the stored depths
  // is marked.
  EXPECT_EQ(u32{slot.dirtyFirst} + slot.dirtyCount, 65u);

  s->m_flags &= ~CShader::kFlagTechniquePending;
  s->SetTechniqueWord(8, 64);  // unchanged? no: word 2 was 0
  // The word at offset 8 ends at byte 12, the last one that fits this record.
  EXPECT_EQ(LoadLe32(s->m_requested + 8), 64u);
  s->m_flags &= ~CShader::kFlagTechniquePending;
  // Offset 9 would run to byte 13, 12 starts at the end, and 0xFFFFFFFE plus 4 wraps to 2, which
  // would pass a check that simply adds. None of them may mark the technique pending.
  for (u32 offset : {9u, 12u, 0xFFFFFFFEu}) s->SetTechniqueWord(offset, 5);
  EXPECT_EQ(s->m_flags & CShader::kFlagTechniquePending, 0u);
  // Writing the value already stored must not cause a new technique lookup.
  s->SetTechniqueWord(8, 64);
  EXPECT_EQ(s->m_flags & CShader::kFlagTechniquePending, 0u);
}

TEST(ClusterBoxRecords, BoxAndSphereRecords) {
  S_FLOAT_VECTOR4 records[6] = {};
  const S_FLOAT_QUATERNION identity = {0, 0, 0, 1};
  // A box takes three vectors, so index 1 fills records 3 to 5. The centre and the half sides are
  // both 1, 2, 3 here, which is why the same numbers appear in the axis components and in w.
  CClusterBoxCullingShader::WriteBox(records, 1, {1, 2, 3, 1}, {2, 4, 6, 0}, identity);
  EXPECT_EQ(records[3].x, 1.0f);
  EXPECT_EQ(records[3].w, 1.0f);
  EXPECT_EQ(records[4].y, 2.0f);
  EXPECT_EQ(records[4].w, 2.0f);
  EXPECT_EQ(records[5].z, 3.0f);
  EXPECT_EQ(records[5].w, 3.0f);

  CClusterBoxCullingShader::WriteBoxSphere(records, 0, {1, 2, 3, 1}, {2, 4, 6, 0}, identity);
  EXPECT_FLOAT_EQ(records[0].w, std::sqrt(1.0f + 4.0f + 9.0f));
  // 1.5 is the third half side over the product of the other two, 3 / (1 * 2). The flat box below
  // has 0 for its x side, so that product is 0 and the stored ratio must be 0 instead of infinity.
  EXPECT_FLOAT_EQ(records[1].w, 3.0f / 2.0f);
  EXPECT_EQ(records[1].x, 1.0f);
  EXPECT_EQ(records[2].y, 2.0f);
  EXPECT_EQ(records[2].w, 0.0f);
  // A flat box: no division by its zero side.
  CClusterBoxCullingShader::WriteBoxSphere(records, 0, {0, 0, 0, 1}, {0, 4, 6, 0}, identity);
  EXPECT_EQ(records[1].w, 0.0f);
}

}  // namespace
}  // namespace orgl::cluster_culling_test
