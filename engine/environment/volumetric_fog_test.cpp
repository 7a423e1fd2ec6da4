// The volumetric fog: light buffers and their records, the noise texture,
// the constant block of a frame and the passes Render, End and ClearVolumes
// record.
#include "engine/environment/volumetric_fog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/noise.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/texture.h"
#include "engine/scene/camera.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

using Fog = orgl::CVolumetricFog;
using FogShader = orgl::CVolumetricFogShader;
using ::talv::testing::CLogTarget;

// Slots the fixture's technique record gives the light buffers (6-8) and
// the extra textures (9-11); the compute list puts ids 128-133 at 0-5.
constexpr u32 kLightSlot0 = 6;

// Eleven words: the five key words stay 0, and words 5 to 10 hold 6 to 11. Writing the low byte is
// enough because the record is read as little-endian.
std::vector<u8> TechniqueRecord() {
  std::vector<u8> r(44, 0);
  for (u32 w = 5; w <= 10; ++w) r[4 * w] = u8(w + 1);
  return r;
}

::talv::fixtures::ShaderFileSpec FogSpec() {
  using plat::dxbc::ProgramType;
  ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0x100041};
  spec.shaders[5] = {::talv::fixtures::ShaderWithConstants(ProgramType::Compute, {"g_fClearVal"})};
  spec.passCount = 3;
  // TechniqueSlot needs 4 x (10 + 1) = 44 bytes to read the last extra-texture word, so a smaller
  // size would lose that slot.
  spec.techniqueSize = 44;
  spec.stateRecords[6] = {TechniqueRecord()};
  spec.textureLists = {{0, {}},
                       {0,
                        {{128, 128, 0, 0, "sNoise"},
                         {129, 129, 1, 0, "sHistory"},
                         {130, 130, 2, 0, "sShadow0"},
                         {131, 131, 3, 0, "sShadow1"},
                         {132, 132, 4, 0, "sShadow2"},
                         {133, 133, 5, 0, "sShadow3"}}}};
  spec.computeTextureList = 1;
  spec.passes.assign(3, {});
  // Entry 5 is the compute stage. All three passes run compute program 0 and have no program at
  // the other stages, so the tests tell passes apart by their bindings and dispatch sizes.
  for (auto& pass : spec.passes) pass.shaders = {-1, -1, -1, -1, -1, 0};
  return spec;
}

// Copies the bytes instead of casting the pointer, so the offset needs no alignment.
f32 FloatAt(const std::vector<u8>& bytes, u32 offset) {
  f32 v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// The bytes of the constant buffer uploads in a log, in order.
std::vector<std::vector<u8>> Uploads(const std::vector<std::string>& log) {
  std::vector<std::vector<u8>> out;
  for (const std::string& line : log) {
    // Stage 5 is compute and slot 1 is kConstantSlot. Bindings logged without a data part are
    // skipped below.
    if (line.rfind("SetConstantBuffer 5 1 ", 0) != 0) continue;
    const size_t at = line.find(" data ");
    if (at == std::string::npos) continue;
    std::vector<u8> bytes;
    // The 6 skips the text " data ". The values are decimal and separated by commas; after the
    // last one find returns npos, substr takes the rest of the line and the loop ends.
    for (size_t i = at + 6; i < line.size();) {
      const size_t comma = line.find(',', i);
      bytes.push_back(u8(std::stoul(line.substr(i, comma - i))));
      i = comma == std::string::npos ? line.size() : comma + 1;
    }
    out.push_back(bytes);
  }
  return out;
}

// Keeps log order, so callers can compare the n-th match with the n-th pass. A prefix that ends in
// a space stops slot 1 from matching slot 10.
std::vector<std::string> Matching(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// Gives nearly every field its own value so that a wrong offset shows up. Matrix i holds 100 x (i
// + 1) + 4 x row + column, so matrix 1, row 1, column 1 is 205. The shadow flag, cascade count and
// extra pointer stay zero until a test sets them.
orgl::S_VOLUMETRIC_FOG_LIGHT Light(u32 kind) {
  orgl::S_VOLUMETRIC_FOG_LIGHT l{};
  l.kind = kind;
  l.colour = {0.5f, 0.25f, 0.125f, 1.0f};
  l.phase = 0.75f;
  l.shadowIndex = 3;
  l.shadowValue = 9.0f;
  for (u32 i = 0; i < 4; ++i) {
    for (u32 r = 0; r < 4; ++r)
      for (u32 c = 0; c < 4; ++c) l.cascadeMatrices[i].m[r][c] = f32(100 * (i + 1) + 4 * r + c);
    l.cascadeVectors[i] = {f32(i), f32(i) + 0.5f, -1.0f, 2.0f};
  }
  l.cascadeSplits[0] = 10.0f, l.cascadeSplits[1] = 20.0f, l.cascadeSplits[2] = 30.0f;
  l.cascadeValue = 7.0f;
  return l;
}

class VolumetricFogTest : public ::talv::testing::ShaderObjectTest {
 protected:
  // The fogs go first because a fog refers to its data object without holding a reference. Tests
  // end their frames and detach the shader before this runs.
  void ReleaseMore() override {
    for (Fog* f : fogs) orgl::ReleaseResourceRef(f);
    fogs.clear();
    if (data) orgl::ReleaseResourceRef(data);
    data = nullptr;
  }
  Fog* MakeFog(bool compact, u32 parallel, u32 point, u32 spot, u32 sets) {
    Fog* f = Fog::Create(device, nullptr, compact, parallel, point, spot, sets);
    EXPECT_NE(f, nullptr);
    if (f) fogs.push_back(f);
    return f;
  }
  FogShader* MakeShader() { return static_cast<FogShader*>(Make<FogShader>(FogSpec())); }
  // The fixture tracks a single data object for release, so call this at most once in a test.
  orgl::CVolumetricFogData* MakeData(u32 w, u32 h, u32 d) {
    data = orgl::CVolumetricFogData::Create(device, nullptr);
    EXPECT_NE(data, nullptr);
    EXPECT_TRUE(data->CreateVolumes(w, h, d));
    return data;
  }
  std::vector<u8> BufferBytes(Fog* f, u32 set, u32 kind) {
    return Bytes(f->GetLightBuffer(set, kind)->m_buffer.get(), 0);
  }
  // Field of view 1 radian, near 2, far 1000 and aspect 1.5; the expected block values below are
  // worked out from these. A different eyeX gives a different view-projection.
  orgl::CCamera Camera(f32 eyeX = 0.0f) {
    orgl::CCamera c;
    c.SetupAndUpdate({eyeX, 10.0f, -50.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0, 1, 0, 0}, 0.0f, 1.0f, 2.0f, 1000.0f,
                     1.5f, 0.0f);
    return c;
  }
  // Jitter, noise drift and the scatter setting stay zero, so a test turns on just what it checks.
  static orgl::S_VOLUMETRIC_FOG_SETTINGS FogSettings() {
    orgl::S_VOLUMETRIC_FOG_SETTINGS s{};
    s.depthFraction = 0.5f;
    s.historyWeight = 0.9f;
    s.wordA = 0xAB;
    s.wordB = 0xCD;
    return s;
  }

  std::vector<Fog*> fogs;
  orgl::CVolumetricFogData* data = nullptr;
};

TEST_F(VolumetricFogTest, BuffersFollowCapacitiesSetsAndTheCompactFlag) {
  struct Case {
    bool compact;
    u32 parallel, point, spot, sets;
    u32 expectSets, pointBytes, spotBytes;
  };
  // The last case asks for five sets and gets three, and its zero point and spot capacities must
  // leave those buffers null. The compact case halves the point record from 128 to 64 bytes and
  // cuts the spot record from 208 to 112.
  for (const Case& c : {Case{false, 1, 2, 3, 3, 3, 2 * 128, 3 * 208}, Case{true, 1, 2, 3, 1, 1, 2 * 64, 3 * 112},
                        Case{false, 2, 0, 0, 5, 3, 0, 0}}) {
    Fog* f = MakeFog(c.compact, c.parallel, c.point, c.spot, c.sets);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSetCount(), c.expectSets);
    for (u32 s = 0; s < Fog::kMaxSets; ++s) {
      const bool made = s < c.expectSets;
      ASSERT_EQ(f->GetLightBuffer(s, 0) != nullptr, made);
      if (made) {
        EXPECT_EQ(f->GetLightBuffer(s, 0)->GetSize(), c.parallel * 432u);
      }
      EXPECT_EQ(f->GetLightBuffer(s, 1) != nullptr, made && c.pointBytes);
      EXPECT_EQ(f->GetLightBuffer(s, 2) != nullptr, made && c.spotBytes);
      if (made && c.pointBytes) {
        EXPECT_EQ(f->GetLightBuffer(s, 1)->GetSize(), c.pointBytes);
      }
      if (made && c.spotBytes) {
        EXPECT_EQ(f->GetLightBuffer(s, 2)->GetSize(), c.spotBytes);
      }
    }
    // The name ends in the set index, so the last set shows that each set's buffer is named for
    // its own position.
    EXPECT_EQ(f->GetLightBuffer(c.expectSets - 1, 0)->m_buffer->GetDebugName(),
              "VF_PARALLEL_S_BUFFER " + std::to_string(c.expectSets - 1));
    // Creating the fog, noise texture included, leaves the generator at its seed, so the jitter
    // sequence starts from a known state.
    EXPECT_EQ(f->GetRandomState(), Fog::kNoiseSeed);
  }
}

TEST_F(VolumetricFogTest, FullKindsAndKindsOutsideOneToThree) {
  Fog* f = MakeFog(false, 1, 0, 1, 1);
  ASSERT_TRUE(f->BeginLights());
  EXPECT_FALSE(f->AddLight(Light(orgl::eVFL_POINT)));  // no point capacity: refused at once
  // Kinds 0 and 4 are checked against the spot capacity and write nothing.
  EXPECT_TRUE(f->AddLight(Light(0)));
  EXPECT_TRUE(f->AddLight(Light(4)));
  // Accepted does not mean stored: the count is still 0 and the single 208-byte spot record is
  // untouched, so the real spot light below still fits.
  EXPECT_EQ(f->GetLightCount(2), 0u);
  EXPECT_EQ(BufferBytes(f, 0, 2), std::vector<u8>(208, 0));
  EXPECT_TRUE(f->AddLight(Light(orgl::eVFL_SPOT)));
  EXPECT_EQ(f->GetLightCount(2), 1u);
  EXPECT_FALSE(f->AddLight(Light(4)));  // now full
  EXPECT_FALSE(f->AddLight(Light(orgl::eVFL_SPOT)));
  EXPECT_TRUE(f->AddLight(Light(orgl::eVFL_PARALLEL)));
  EXPECT_FALSE(f->AddLight(Light(orgl::eVFL_PARALLEL)));
  // BeginLights resets the counts, which frees the one parallel slot filled above.
  ASSERT_TRUE(f->BeginLights());
  EXPECT_EQ(f->GetLightCount(0), 0u);
  EXPECT_TRUE(f->AddLight(Light(orgl::eVFL_PARALLEL)));
}

// Checks the 432-byte parallel record: a 48-byte head, the extra block from 48, the cascade count
// at 80, four matrices from 96, three splits from 352, the cascade value at 364 and four vectors
// from 368.
TEST_F(VolumetricFogTest, ParallelRecordsFollowTheCascadeCount) {
  const f32 extra[8] = {1.0f, -2.0f, 3.0f, -4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
  struct Case {
    u32 count;
    u32 written;  // cascades written
    f32 splits[3];
  };
  constexpr f32 kMax = Fog::kNoSplit;
  // Split j is stored when j + 1 is below the count, otherwise it is kNoSplit: count 3 stores 10
  // and 20 and leaves the third at the maximum. Count 6 writes four cascades, as the record has
  // room for no more.
  for (const Case& c :
       {Case{1, 1, {kMax, kMax, kMax}}, Case{3, 3, {10.0f, 20.0f, kMax}}, Case{6, 4, {10.0f, 20.0f, 30.0f}}}) {
    Fog* f = MakeFog(false, 2, 0, 0, 1);
    orgl::S_VOLUMETRIC_FOG_LIGHT l = Light(orgl::eVFL_PARALLEL);
    l.cascadeCount = c.count;
    l.extra = extra;
    l.shadowIndex = -1;
    ASSERT_TRUE(f->BeginLights());
    ASSERT_TRUE(f->AddLight(Light(orgl::eVFL_PARALLEL)));  // record 0 without extra block
    ASSERT_TRUE(f->AddLight(l));
    EXPECT_EQ(f->GetLightCount(0), 2u);
    const std::vector<u8> all = BufferBytes(f, 0, 0);
    // Without the extra block only the 48-byte head is written.
    EXPECT_EQ(FloatAt(all, 0), 0.0f);  // shadow index 3, flag clear
    EXPECT_EQ(FloatAt(all, 4), 3.0f);
    EXPECT_EQ(FloatAt(all, 32), 0.75f);
    EXPECT_EQ(std::vector<u8>(all.begin() + 48, all.begin() + 432), std::vector<u8>(384, 0));

    const std::vector<u8> r(all.begin() + 432, all.end());
    // The first float combines index and flag: 2 for a negative shadow index, 0 for an index with
    // the flag clear, and 1 with the flag set, as the point light test shows.
    EXPECT_EQ(FloatAt(r, 0), 2.0f);  // no shadow
    EXPECT_EQ(FloatAt(r, 4), -1.0f);
    EXPECT_EQ(FloatAt(r, 8), 9.0f);
    EXPECT_EQ(FloatAt(r, 16), 0.5f);
    // The direction is stored negated, while the second vector of the extra block is copied as it
    // is.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(FloatAt(r, 48 + 4 * i), -extra[i]);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(FloatAt(r, 64 + 4 * i), extra[4 + i]);
    // The count is stored as given: 6 stays 6 although only four cascades are written.
    EXPECT_EQ(FloatAt(r, 80), f32(c.count));
    for (u32 i = 0; i < 4; ++i) {
      const bool written = i < c.written;
      // Byte 20 of a matrix is row 1, column 1. For cascade 1 that is offset 96 + 64 + 20 = 180,
      // which holds 205 when written and 0 when skipped.
      EXPECT_EQ(FloatAt(r, 96 + 64 * i + 20), written ? f32(100 * (i + 1) + 5) : 0.0f) << c.count << " " << i;
      EXPECT_EQ(FloatAt(r, 368 + 16 * i + 4), written ? f32(i) + 0.5f : 0.0f) << c.count << " " << i;
    }
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(FloatAt(r, 352 + 4 * j), c.splits[j]) << c.count << " " << j;
    EXPECT_EQ(FloatAt(r, 364), 7.0f);
  }
}

// Both layouts share the leading fields. A compact record ends where the extra block would begin,
// at byte 64 for a point light and 112 for a spot light.
TEST_F(VolumetricFogTest, PointAndSpotRecords) {
  f32 extra[24];
  for (u32 i = 0; i < 24; ++i) extra[i] = f32(i + 1);
  for (bool compact : {false, true}) {
    Fog* f = MakeFog(compact, 0, 1, 1, 1);
    orgl::S_VOLUMETRIC_FOG_LIGHT point = Light(orgl::eVFL_POINT), spot = Light(orgl::eVFL_SPOT);
    point.shadowFlag = 1;
    point.extra = extra;
    spot.extra = extra;
    ASSERT_TRUE(f->AddLight(point));
    ASSERT_TRUE(f->AddLight(spot));
    const std::vector<u8> p = BufferBytes(f, 0, 1), s = BufferBytes(f, 0, 2);
    EXPECT_EQ(FloatAt(p, 0), 1.0f);     // shadow flag
    EXPECT_EQ(FloatAt(p, 48), 100.0f);  // the position: row 0 of matrix 0
    EXPECT_EQ(FloatAt(p, 60), 103.0f);
    EXPECT_EQ(FloatAt(s, 64), 104.0f);  // the three further vectors: rows 1-3
    // Offset 108 is the twelfth float after 64, the end of row 3: 100 + 15 = 115. This shows that
    // all three rows are copied.
    EXPECT_EQ(FloatAt(s, 108), 115.0f);
    if (!compact) {
      EXPECT_EQ(FloatAt(p, 64), 1.0f);
      EXPECT_EQ(FloatAt(p, 124), 16.0f);
      EXPECT_EQ(FloatAt(s, 112), 1.0f);
      // The spot light's extra block is 96 bytes, so its 24th and last float sits at 112 + 92 =
      // 204, the end of the 208-byte record.
      EXPECT_EQ(FloatAt(s, 204), 24.0f);
    }
  }
}

TEST_F(VolumetricFogTest, NoiseTextureRowsAndGradientRow) {
  Fog* f = MakeFog(false, 1, 0, 0, 1);
  ASSERT_NE(f->GetNoiseTexture(), nullptr);
  const std::vector<u8> t = Bytes(f->GetNoiseTexture()->m_binding.resource.get(), 0);
  ASSERT_EQ(t.size(), 256u * 257u * 4u);
  const u8* p = kReferenceNoisePermutation;
  // The sampled rows and columns include 255, where x + 1 and the sums must wrap to stay inside
  // the 256-entry table.
  for (u32 y : {0u, 1u, 77u, 255u})
    for (u32 x : {0u, 1u, 128u, 255u}) {
      const u8* texel = &t[(y * 256 + x) * 4];
      // Each texel stores four chained lookups, for x and x + 1, each at y and y + 1. At x = 0, y
      // = 0, with P[0] = 151 and P[1] = 160, the texel holds P[151], P[152], P[160] and P[161].
      EXPECT_EQ(texel[0], p[(p[x] + y) % 256]);
      EXPECT_EQ(texel[1], p[(p[x] + y + 1) % 256]);
      EXPECT_EQ(texel[2], p[(p[(x + 1) % 256] + y) % 256]);
      EXPECT_EQ(texel[3], p[(p[(x + 1) % 256] + y + 1) % 256]);
    }
  // Row 256: gradient P[x] mod 12. P[0] = 151 -> 7: (-1, 0, -1); P[1] = 160 -> 4: (1, 0, 1).
  const u8* row = &t[256 * 256 * 4];
  // A component v is stored as 127 x (v + 1), so -1, 0 and 1 become 0, 127 and 254. The fourth
  // byte is 127, which stands for 0.
  EXPECT_EQ(std::vector<u8>(row, row + 8), (std::vector<u8>{0, 127, 0, 127, 254, 127, 254, 127}));
}

TEST_F(VolumetricFogTest, BeginFillsTheBlock) {
  Fog* f = MakeFog(false, 1, 0, 0, 1);
  MakeData(16, 16, 8);
  FogShader* s = MakeShader();
  ASSERT_NE(s, nullptr);
  orgl::CCamera camera = Camera();
  orgl::S_VOLUMETRIC_FOG_SETTINGS settings = FogSettings();
  settings.jitter = 1;
  settings.scatterSetting = 0.4f;
  settings.noiseDrift[0] = -1.0f;  // increment +1
  settings.noiseDrift[1] = 1.0f;   // increment -1

  // Without a shader: false, and the jitter draw is already taken.
  const u32 before = f->GetRandomState();
  EXPECT_FALSE(f->Begin(data, camera, settings));
  EXPECT_NE(f->GetRandomState(), before);

  f->SetShader(s);
  orgl::S_VOLUMETRIC_FOG_BLOCK& b = s->Block();
  // The offset carries over from frame to frame in the shader's block, so the test sets its
  // starting value there: 254 + 1 reaches the limit of 255 exactly.
  b.noiseOffset[0] = 254.0f;
  data->m_previousViewProjection = orgl::kIdentityMatrix;
  // Repeats the generator step: multiply by 69069, add 1, keep the upper 16 bits, which gives 0 to
  // 65535. It must be worked out before Begin, which advances the state.
  const u32 expectJitter = (f->GetRandomState() * 69069u + 1u) >> 16;
  ASSERT_TRUE(f->Begin(data, camera, settings));
  const f32 t = std::tan(0.5f);
  EXPECT_FLOAT_EQ(b.frustum[0], t * 1.5f);
  EXPECT_FLOAT_EQ(b.frustum[1], t);
  EXPECT_EQ(b.frustum[2], 2.0f);
  EXPECT_EQ(b.frustum[3], 1000.0f);
  EXPECT_FLOAT_EQ(b.depthA, (1000.0f * 2.0f / 998.0f) / 2.0f);
  EXPECT_FLOAT_EQ(b.depthB, 1000.0f / -998.0f);
  // 0.5 x 1000 / 2 = 250. The next value is the logarithm of the same ratio, ln(500) - ln(2),
  // about 5.52.
  EXPECT_FLOAT_EQ(b.depthRatio, 250.0f);
  EXPECT_FLOAT_EQ(b.logDepthRange, std::log(500.0f) - std::log(2.0f));
  EXPECT_EQ(b.eye[1], 10.0f);
  EXPECT_EQ(b.eye[3], 0.5f);
  EXPECT_EQ(b.jitter, f32(expectJitter));
  EXPECT_EQ(b.historyWeight, -1.0f);  // identity: no history
  EXPECT_EQ(b.one, 1.0f);
  // 0.01 / (0.4 + 0.1) = 0.02.
  EXPECT_FLOAT_EQ(b.scatterTerm, 0.02f);
  EXPECT_EQ(b.wordA, 0xABu);
  EXPECT_EQ(b.wordB, 0xCDu);
  EXPECT_EQ(b.noiseOffset[0], 255.0f);  // 255 itself stays
  EXPECT_EQ(b.noiseOffset[1], -1.0f);
  orgl::S_FLOAT_MATRIX44 product;
  // cameraToWorld must be the inverse of the view matrix, so their product has ones on its
  // diagonal, within rounding.
  Mat44Multiply(&product, &b.cameraToWorld, &camera.view);
  for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(product.m[i][i], 1.0f, 1e-4f);
  f->End(false);

  // A second Begin: the previous view-projection is this camera's; offsets
  // wrap past 255 and keep falling below 0; reversed depth swaps p and q.
  camera.flags |= orgl::kCameraReversedDepth;
  settings.jitter = 0;
  settings.scatterSetting = 0.0f;
  ASSERT_TRUE(f->Begin(data, camera, settings));
  // The earlier frame replaced the identity set by the test, so the history now counts as usable
  // and the next check sees the caller's weight of 0.9 instead of -1.
  EXPECT_EQ(std::memcmp(&b.previousViewProjection, &camera.viewProjection, 64), 0);
  EXPECT_EQ(b.historyWeight, 0.9f);
  EXPECT_EQ(b.jitter, -1.0f);
  // Zero is a case of its own; the formula would give 0.01 / 0.1 = 0.1.
  EXPECT_EQ(b.scatterTerm, 0.0f);
  EXPECT_EQ(b.noiseOffset[0], 0.0f);
  EXPECT_EQ(b.noiseOffset[1], -2.0f);
  EXPECT_FLOAT_EQ(b.depthA, (2.0f * 1000.0f / -998.0f) / 2.0f);
  EXPECT_FLOAT_EQ(b.depthB, 2.0f / 998.0f);
  f->End(false);
  f->SetShader(nullptr);
}

TEST_F(VolumetricFogTest, RenderRunsExtraPassesOnThePreviousOutput) {
  Fog* f = MakeFog(false, 1, 0, 0, 3);
  MakeData(20, 9, 6);
  FogShader* s = MakeShader();
  ASSERT_NE(s, nullptr);
  f->SetShader(s);
  const orgl::CCamera camera = Camera();
  // Any matrix other than identity marks the history as usable, so the -1 weight expected for the
  // first pass comes from Render and not from Begin.
  data->m_previousViewProjection = camera.viewProjection;  // a usable history
  ASSERT_TRUE(f->BeginLights());
  ASSERT_TRUE(f->AddLight(Light(orgl::eVFL_PARALLEL)));
  f->EndLights();
  // EndLights puts the counts into the attached shader's block, so the shader has to be set before
  // it.
  EXPECT_EQ(s->Block().lightCounts[0], 1u);
  ASSERT_TRUE(f->Begin(data, camera, FogSettings()));
  orgl::CVolumetricFogData* d = data;
  // The two pointers are taken before Render, because the volumes trade roles between iterations
  // and the getters would return other volumes afterwards.
  orgl::CDX11VolumeTexture* first = d->GetCurrent();
  orgl::CDX11VolumeTexture* second = d->GetHistory();
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(f->Render(2)); });

  // One pass plus two extra ones. The counts are 20 / 8, 9 / 8 and 6 / 4, each rounded up.
  EXPECT_EQ(Matching(log, "Dispatch"), std::vector<std::string>(3, "Dispatch 3 2 2"));
  const std::vector<std::vector<u8>> blocks = Uploads(log);
  ASSERT_EQ(blocks.size(), 3u);
  // With extra iterations the first pass ignores the stored history (-1), and the later ones blend
  // with the pass before them at 0.9. Jitter is off in the first pass and 0 in the others. Bytes
  // 176 and 180 of the block are the jitter and the history weight.
  const f32 weights[3] = {-1.0f, 0.9f, 0.9f}, jitters[3] = {-1.0f, 0.0f, 0.0f};
  for (u32 i = 0; i < 3; ++i) {
    ASSERT_EQ(blocks[i].size(), 240u);
    EXPECT_EQ(FloatAt(blocks[i], 180), weights[i]) << i;
    EXPECT_EQ(FloatAt(blocks[i], 176), jitters[i]) << i;
  }
  // Pass 0 writes the first volume; pass 1 reads it and writes the second;
  // pass 2 reads the second.
  const std::vector<std::string> uavs = Matching(log, "SetComputeUav 0 p");
  ASSERT_EQ(uavs.size(), 3u);
  EXPECT_EQ(uavs[0], "SetComputeUav 0 " + CLogTarget::Str(first->m_uavs[0].get()));
  EXPECT_EQ(uavs[1], "SetComputeUav 0 " + CLogTarget::Str(second->m_uavs[0].get()));
  EXPECT_EQ(uavs[2], "SetComputeUav 0 " + CLogTarget::Str(first->m_uavs[0].get()));
  const std::vector<std::string> history = Matching(log, "SetTextureSampler 5 1 ");
  ASSERT_EQ(history.size(), 3u);
  const std::string firstView = CLogTarget::Str(first->m_binding.view.get());
  const std::string secondView = CLogTarget::Str(second->m_binding.view.get());
  EXPECT_NE(history[0].find(secondView), std::string::npos);
  EXPECT_NE(history[1].find(firstView), std::string::npos);
  EXPECT_NE(history[2].find(secondView), std::string::npos);
  // The light buffer of set 0 at its slot, the noise texture at slot 0.
  EXPECT_TRUE(
      Has(log, "SetShaderResource 5 " + std::to_string(kLightSlot0) + " " + CLogTarget::Str(f->GetLightBuffer(0, 0))));
  EXPECT_TRUE(Has(log, "SetTextureSampler 5 0 "));
  EXPECT_TRUE(Has(log, "SetShaderResource 5 " + std::to_string(kLightSlot0) + " null"));
  // Render moves on by one light buffer set however many iterations it ran, and it does so before
  // End.
  EXPECT_EQ(f->GetCurrentSet(), 1u);

  // End integrates: ceil(W / 16) x ceil(H / 16) x 1 into the integrated
  // volume, then swaps current and history.
  orgl::CDX11VolumeTexture* current = d->GetCurrent();
  const std::vector<std::string> end = Record([&] { f->End(true); });
  EXPECT_EQ(Matching(end, "Dispatch"), std::vector<std::string>{"Dispatch 2 1 1"});
  EXPECT_TRUE(Has(end, "SetComputeUav 0 " + CLogTarget::Str(d->GetIntegrated()->m_uavs[0].get())));
  // The volume that was current before End is now the history, ready for the next frame to read.
  EXPECT_EQ(d->GetHistory(), current);
  EXPECT_FALSE(f->Render(0));  // no data object after End
  f->SetShader(nullptr);
}

TEST_F(VolumetricFogTest, SetsRotateAndMissingResourcesAreNotBound) {
  Fog* f = MakeFog(false, 1, 0, 0, 3);
  // With all capacities zero this fog has no light buffers at all, which the last part of the test
  // relies on.
  Fog* empty = MakeFog(false, 0, 0, 0, 1);
  MakeData(8, 8, 4);
  FogShader* s = MakeShader();
  ASSERT_NE(s, nullptr);
  f->SetShader(s);
  std::vector<u32> sets;
  // Four frames over three sets show the wrap back to set 0. The set is noted before Render, which
  // advances it.
  for (u32 frame = 0; frame < 4; ++frame) {
    sets.push_back(f->GetCurrentSet());
    ASSERT_TRUE(f->Begin(data, Camera(f32(frame)), FogSettings()));
    const std::vector<std::string> log = Record([&] { EXPECT_TRUE(f->Render(0)); });
    EXPECT_TRUE(Has(log, "SetShaderResource 5 " + std::to_string(kLightSlot0) + " " +
                             CLogTarget::Str(f->GetLightBuffer(sets.back(), 0))));
    f->End(false);
  }
  EXPECT_EQ(sets, (std::vector<u32>{0, 1, 2, 0}));

  // A shadow input of one frame is not bound again in a frame without it.
  orgl::CDX11VolumeTexture* shadow = data->GetIntegrated();
  // The integrated volume's binding serves as the shadow map here because only the slot matters.
  // Slot 2 belongs to id 130, the first shadow input.
  for (const orgl::S_TEXTURE_BINDING* input : {&shadow->m_binding, static_cast<orgl::S_TEXTURE_BINDING*>(nullptr)}) {
    ASSERT_TRUE(f->Begin(data, Camera(), FogSettings()));
    ASSERT_TRUE(f->SetShadowInputs(input, nullptr, nullptr, nullptr));
    const std::vector<std::string> log = Record([&] { EXPECT_TRUE(f->Render(0)); });
    EXPECT_EQ(Matching(log, "SetTextureSampler 5 2 ").size(), input ? 1u : 0u);
    f->End(false);
  }
  f->SetShader(nullptr);

  // No light buffers: nothing bound at their slots.
  empty->SetShader(s);
  ASSERT_TRUE(empty->Begin(data, Camera(), FogSettings()));
  const std::vector<std::string> log = Record([&] { EXPECT_TRUE(empty->Render(0)); });
  // The prefix ends in p, so null bindings made while unbinding are allowed and only a real buffer
  // would fail the check.
  EXPECT_TRUE(Matching(log, "SetShaderResource 5 " + std::to_string(kLightSlot0) + " p").empty());
  EXPECT_EQ(Matching(log, "Dispatch").size(), 1u);
  empty->End(false);
  empty->SetShader(nullptr);
}

TEST_F(VolumetricFogTest, ClearVolumesClearsAllThreeWithTheClearPass) {
  Fog* f = MakeFog(false, 1, 0, 0, 1);
  // Width and height are one voxel over a multiple of 16, so the counts 3 and 2 come from rounding
  // up; rounding down would miss the last column and row.
  MakeData(33, 17, 5);
  f->ClearVolumes(data);  // no shader: nothing
  FogShader* s = MakeShader();
  ASSERT_NE(s, nullptr);
  f->SetShader(s);
  s->SetClearValue(1.0f, 2.0f, 3.0f, 4.0f);
  // Clearing needs an attached shader but no Begin, so it can run before the first frame.
  const std::vector<std::string> log = Record([&] { f->ClearVolumes(data); });
  EXPECT_EQ(Matching(log, "Dispatch"), std::vector<std::string>(3, "Dispatch 3 2 1"));
  // Checks that the current, history and integrated volumes are each bound as output at some
  // point, in no particular order.
  for (u32 v = 0; v < 3; ++v)
    EXPECT_TRUE(Has(log, "SetComputeUav 0 " + CLogTarget::Str(data->GetVolume(v)->m_uavs[0].get()))) << v;
  f->SetShader(nullptr);
}

}  // namespace
}  // namespace test
