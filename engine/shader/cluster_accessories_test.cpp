// Clustered light and decal lists: their options, the bindings recorded
// around a shader's draws, the grid constants and the buffers they make.
#include "engine/shader/cluster_accessories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/accessory_kinds_test_support.h"
#include "engine/shader/cluster_lighting_shader.h"

namespace {

using namespace orgl;
using talv::testing::AccessoryOptions;
using talv::testing::Described;

// Extra options go after the six base ones, so a test can add names here but not leave one out.
// Cases that need a missing or zero option spell out their whole list instead.
AccessoryOptions LightOptions(AccessoryOptions more = {}) {
  AccessoryOptions o = {{"IndicesSlot", 1},  {"PositionsSlot", 2}, {"AttributesSlot", 3},
                        {"ClusterSize", 64}, {"ClusterZNum", 16},  {"FadeOut", 1}};
  o.insert(o.end(), more.begin(), more.end());
  return o;
}

// Registers both list creators and opens a frame with a 1920 x 1080 viewport. The tile counts
// expected below follow from that size: 64-pixel clusters give 1920 / 64 = 30 across, and 1080 /
// 64 = 16.875 rounds up to 17 down.
class ClusterAccessoryTest : public talv::testing::AccessoryKindTest {
 protected:
  void SetUp() override {
    AccessoryKindTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so without this check
    // the lines below would go on to use a manager or device that may not exist.
    if (HasFatalFailure()) return;
    CClusterLightListAccessoryCreator::Register();
    CClusterDecalListAccessoryCreator::Register();
    // Near 1 and far 3 show up again as the -2/3 and 1 expected in vClstZPrm. The cluster depth
    // range, 500 to 50000, is set apart from these planes.
    manager->m_defaultCamera.nearZ = 1.0f;
    manager->m_defaultCamera.farZ = 3.0f;
    ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
    device->SetViewport({1920, 1080, 0, 0, 0.0f, 1.0f});
  }
  // The buffers are set through static functions and belong to no single shader, so they would
  // outlast the test that set them. Passing null lets go of them.
  void ReleaseMore() override {
    for (u32 i = 0; i < CClusterLightListAccessory::eBUF_COUNT; ++i) SetLightBuffer(i, nullptr);
    CClusterDecalListAccessory::SetIndicesBuffer(nullptr);
    CClusterDecalListAccessory::SetPositionsBuffer(nullptr);
    CClusterDecalListAccessory::SetAttributesBuffer(nullptr);
  }
  static void SetLightBuffer(u32 which, CDX11Buffer* b) {
    using A = CClusterLightListAccessory;
    // The order has to follow the list's buffer numbers: ReleaseMore runs over them up to
    // eBUF_COUNT, and `which` indexes this table without a range check.
    void (*setters[])(CDX11Buffer*) = {A::SetIndicesBuffer,       A::SetPositionsBuffer,
                                       A::SetAttributesBuffer,    A::SetExAttributesBuffer,
                                       A::SetSpotAttributesBuffer, A::SetSpotExAttributesBuffer};
    setters[which](b);
  }
  CDX11Buffer* Buffer(u32 bytes) {
    // 0x88 joins the Direct3D bind flags for shader resources (0x8) and unordered access (0x80).
    CDX11Buffer* b = device->CreateBuffer(nullptr, bytes, 24, 0, 0x88, false);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Builds the text the log holds for one binding, so a test can look for the exact stage, slot
  // and buffer. A null buffer gives the line of an unbind.
  static std::string Binding(u32 stage, u32 slot, const void* buffer) {
    return "SetShaderResource " + std::to_string(stage) + " " + std::to_string(slot) + " " +
           talv::testing::CLogTarget::Str(buffer);
  }
};

TEST_F(ClusterAccessoryTest, ExtraAttributeRecords) {
  struct Case {
    u32 curve;
    u8 occlusion;
    u32 records;
  };
  // Occlusion adds a record to curves 0 and 1: (1, 0) to (1, 1) goes from 0 to 1, and (0, 0) to
  // (0, 1) from 1 to 2. The count matters because a list with extra records must name a slot for
  // them.
  for (const Case& c : {Case{1, 0, 0}, Case{1, 1, 1}, Case{3, 0, 1}, Case{0, 0, 1}, Case{0, 1, 2}, Case{0x88, 0, 2},
                        Case{0x80, 1, 2}, Case{8, 0, 0}})
    EXPECT_EQ(CClusterLightListAccessory::CountExtraAttributes(c.curve, c.occlusion), c.records)
        << c.curve << " " << int(c.occlusion);
}

// The lighting compute shader binds its light list at the compute stage.
TEST_F(ClusterAccessoryTest, TheLightingShaderPutsItsListInComputeMode) {
  // Both shaders get the same options, so the difference in compute mode can come from the shader
  // class alone.
  CShader* lighting = Make<CClusterLightingShader>(Spec({Described("ClusterLightList", LightOptions())}));
  CShader* other = Make(Spec({Described("ClusterLightList", LightOptions())}));
  ASSERT_TRUE(lighting && other);
  auto* list = static_cast<CClusterLightListAccessory*>(lighting->FindAccessory("ClusterLightList"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsComputeMode());
  EXPECT_FALSE(static_cast<CClusterLightListAccessory*>(other->FindAccessory("ClusterLightList"))->IsComputeMode());
  EXPECT_TRUE(lighting->CanBeginWithOptions(nullptr, 0));
  EXPECT_NE(Make<CClusterLightingShader>(talv::testing::SimpleSpec()), nullptr) << "the list is optional";
}

TEST_F(ClusterAccessoryTest, OptionsDecideParametersAndRefusals) {
  CShader* plain = Make(Spec({Described("ClusterLightList", LightOptions())}));
  ASSERT_NE(plain, nullptr);
  // The three slots are nClstPtch, vFadeDist and vClstZPrm. "ProjType" 1 adds vPartialP2V as the
  // fourth, so a plain list must not find that name.
  EXPECT_EQ(plain->m_ownTable->m_slotCount, 3u);
  EXPECT_EQ(CShaderParameterTable::FindNameIndex(plain->m_ownTable->m_list, "vPartialP2V"), -1);
  CShader* projected = Make(Spec({Described("ClusterLightList", LightOptions({{"ProjType", 1}}))}));
  ASSERT_NE(projected, nullptr);
  EXPECT_EQ(projected->m_ownTable->m_slotCount, 4u);

  struct Case {
    AccessoryOptions options;
    bool made;
  };
  // Curve 3 without occlusion needs one extra record and is refused until "ExAttributesSlot" is
  // given, while curve 1 needs none. Spot curve 0 needs a record too and has no slot here. A
  // cluster size of 0, a slice count of 0 and a size with the top bit set (0xFFFFFFC0 is -64 as a
  // signed number) are refused as well.
  const Case cases[] = {
      {LightOptions({{"AttCurv", 3}, {"OccRate", 0}}), false},  // one extra record: its slot is required
      {LightOptions({{"AttCurv", 3}, {"OccRate", 0}, {"ExAttributesSlot", 4}}), true},
      {LightOptions({{"AttCurv", 1}, {"OccRate", 0}}), true},
      {LightOptions({{"SptAttCurv", 0}}), false},
      {LightOptions({{"AmbientSource", 7}, {"IESFormat", 2}}), true},
      {{{"IndicesSlot", 1}, {"PositionsSlot", 2}, {"AttributesSlot", 3}, {"ClusterSize", 64}, {"ClusterZNum", 16}},
       false},  // no "FadeOut"
      {{{"IndicesSlot", 1}, {"PositionsSlot", 2}, {"AttributesSlot", 3}, {"ClusterSize", 0}, {"ClusterZNum", 16},
        {"FadeOut", 0}},
       false},
      {{{"IndicesSlot", 1}, {"PositionsSlot", 2}, {"AttributesSlot", 3}, {"ClusterSize", 0xFFFFFFC0u},
        {"ClusterZNum", 16}, {"FadeOut", 0}},
       false},
      {{{"IndicesSlot", 1}, {"PositionsSlot", 2}, {"AttributesSlot", 3}, {"ClusterSize", 8}, {"ClusterZNum", 0},
        {"FadeOut", 0}},
       false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Make(Spec({Described("ClusterLightList", cases[i].options)})) != nullptr, cases[i].made) << i;
  // The largest cluster size is one cluster, without overflow.
  CShader* huge = Make(Spec({Described("ClusterLightList", {{"IndicesSlot", 1}, {"PositionsSlot", 2},
                                                            {"AttributesSlot", 3}, {"ClusterSize", 0x7FFFFFFF},
                                                            {"ClusterZNum", 1}, {"FadeOut", 0}})}));
  ASSERT_NE(huge, nullptr);
  // The grid constants are written by the draw, so they can be read from here on. Both 1920 and
  // 1080 divided by 0x7FFFFFFF round up to 1, and the second word is 1 * 1.
  Draw(huge);
  EXPECT_EQ(Param(huge, "nClstPtch").value.words[0], 1u);
  EXPECT_EQ(Param(huge, "nClstPtch").value.words[1], 1u);
  Finish(huge);
  // The decal list refuses a size with the top bit set too; -1u is 0xFFFFFFFF.
  EXPECT_EQ(Make(Spec({Described("ClusterDecalList", {{"IndicesSlot", 1}, {"PositionsSlot", 2},
                                                      {"AttributesSlot", 3}, {"ClusterSize", -1u},
                                                      {"ClusterZNum", 4}})})),
            nullptr);
}

TEST_F(ClusterAccessoryTest, BeginBindsBuffersAndWritesTheGrid) {
  CDX11Buffer* buffers[4] = {Buffer(64), Buffer(64), Buffer(64), Buffer(64)};
  for (u32 i = 0; i < 4; ++i) {
    SetLightBuffer(i, buffers[i]);
    ReleaseResourceRef(buffers[i]);  // the list holds them
  }
  // The pair {32, 6} ties texture parameter 32 to slot 6, which is where the binding set below
  // must turn up after the draw.
  CShader* shader =
      Make(Spec({Described("ClusterLightList", LightOptions({{"ExAttributesSlot", 7}, {"ProjType", 1}}))}, {{32, 6}}));
  ASSERT_NE(shader, nullptr);
  S_TEXTURE_BINDING lights;
  EXPECT_TRUE(shader->SetTextureParameter(32, &lights, nullptr));
  std::vector<std::string> log = Record([&] { Draw(shader); });
  const u32 slots[4] = {1, 2, 3, 7};
  for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(Has(log, Binding(4, slots[i], buffers[i]))) << i;
  // An exact count shows that the unset spot slots are skipped, not bound to null.
  EXPECT_EQ(Count(log, "SetShaderResource"), 4u);  // no spot slots
  EXPECT_EQ(shader->m_textureSlots[6], &lights);

  const S_SHADER_PARAM& pitch = Param(shader, "nClstPtch");
  // The words are clusters per row and clusters per slice: 30, then 30 * 17 = 510.
  EXPECT_EQ(pitch.value.words[0], 30u);
  EXPECT_EQ(pitch.value.words[1], 510u);
  // The fade starts 2000 before the far end of the depth range, 50000 - 2000 = 48000. Both
  // distances are stored negated.
  EXPECT_EQ(Floats(shader, "vFadeDist", 2), (std::vector<f32>{-48000, -50000}));
  // 15 is "ClusterZNum" - 1. With the offset in depth[3], k * (log2(500) - log2(z)) + 1 gives 1 at
  // z = 500 and 16 at z = 50000, so slices grow evenly in the logarithm of depth.
  const f32 k = 15.0f / (std::log2(500.0f) - std::log2(50000.0f));
  const std::vector<f32> depth = Floats(shader, "vClstZPrm", 4);
  EXPECT_FLOAT_EQ(depth[0], -2.0f / 3.0f);
  EXPECT_FLOAT_EQ(depth[1], 1.0f);
  EXPECT_FLOAT_EQ(depth[2], k);
  EXPECT_FLOAT_EQ(depth[3], k * std::log2(500.0f) + 1.0f);
  // vPartialP2V takes the lower right 2 x 2 block of the inverse projection, the part that turns
  // depth back into view space.
  S_FLOAT_MATRIX44 inverse;
  MatrixInverse(&inverse, nullptr, &manager->m_defaultCamera.projection);
  EXPECT_EQ(Floats(shader, "vPartialP2V", 4),
            (std::vector<f32>{inverse.m[2][2], inverse.m[2][3], inverse.m[3][2], inverse.m[3][3]}));

  // Each slot bound by the draw is set back to null. Direct3D does not let a buffer be a shader
  // input and an unordered-access output at the same time, so a leftover binding would get in the
  // way of a later pass that writes it.
  log = Record([&] { Finish(shader); });
  for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(Has(log, Binding(4, slots[i], nullptr))) << i;

  // The light-culling shader binds at the compute stage, with its list view.
  auto* list = static_cast<CClusterLightListAccessory*>(shader->FindAccessory("ClusterLightList"));
  CClusterLightListAccessory::SetComputeMode(list, 1);
  log = Record([&] {
    Draw(shader);
    Finish(shader);
  });
  // Four binds from the draw and four unbinds from the finish make 8, and none may remain at stage
  // 4.
  EXPECT_EQ(Count(log, "SetShaderResource 5 "), 8u);
  EXPECT_EQ(Count(log, "SetShaderResource 4 "), 0u);
}

TEST_F(ClusterAccessoryTest, DepthRangesMustBePositiveAndDistinct) {
  // Equal ends would make the log2 difference, the divisor of the slice scale, 0. An end of 0 or
  // less has no finite logarithm.
  EXPECT_FALSE(CClusterLightListAccessory::SetClusterDepthRange(100.0f, 100.0f));
  EXPECT_FALSE(CClusterLightListAccessory::SetClusterDepthRange(0.0f, 100.0f));
  EXPECT_FALSE(CClusterLightListAccessory::SetClusterDepthRange(10.0f, -1.0f));
  EXPECT_FALSE(CClusterDecalListAccessory::SetClusterDepthRange(10.0f, 10.0f));
  f32 a = 0, b = 0;
  // The refused calls must leave the earlier range in place.
  CClusterLightListAccessory::GetClusterDepthRange(&a, &b);
  EXPECT_EQ(a, 500.0f);
  EXPECT_EQ(b, 50000.0f);
  ASSERT_TRUE(CClusterLightListAccessory::SetClusterDepthRange(100.0f, 1000.0f));
  CShader* shader = Make(Spec({Described("ClusterLightList", LightOptions())}));
  ASSERT_NE(shader, nullptr);
  Draw(shader);
  // 1000 - 2000 would fall below 0. Since -0.0f equals 0.0f in the comparison, the sign of the
  // zero is not tested.
  EXPECT_EQ(Floats(shader, "vFadeDist", 2), (std::vector<f32>{-0.0f, -1000}));  // the margin clamps at 0
  Finish(shader);
  // The range is static and other tests here expect 500 and 50000, so it is put back.
  ASSERT_TRUE(CClusterLightListAccessory::SetClusterDepthRange(500.0f, 50000.0f));
}

TEST_F(ClusterAccessoryTest, DecalListBindsThreeBuffersAndWritesItsGrid) {
  CShader* shader = Make(Spec({Described("ClusterDecalList", {{"IndicesSlot", 4}, {"PositionsSlot", 5},
                                                              {"AttributesSlot", 6}, {"ClusterSize", 32},
                                                              {"ClusterZNum", 8}})}));
  ASSERT_NE(shader, nullptr);
  std::vector<std::string> log = Record([&] { Draw(shader); });
  // No decal buffers have been set, so the draw binds null to its three slots; the bindings are
  // made all the same.
  for (u32 slot : {4u, 5u, 6u}) EXPECT_TRUE(Has(log, Binding(4, slot, nullptr))) << slot;
  const S_SHADER_PARAM& pitch = Param(shader, "nDecalClstPtch");
  EXPECT_EQ(pitch.value.words[0], 60u);
  // 1080 / 32 = 33.75 rounds up to 34 rows, which makes 60 * 34 = 2040 clusters per slice. The 7
  // in the depth scale is the slice count 8 less one.
  EXPECT_EQ(pitch.value.words[1], 60u * 34u);
  EXPECT_FLOAT_EQ(Floats(shader, "vDecalClstZPrm", 4)[2], 7.0f / (std::log2(500.0f) - std::log2(50000.0f)));
  log = Record([&] { Finish(shader); });
  EXPECT_EQ(Count(log, "SetShaderResource 4 "), 3u);
}

TEST_F(ClusterAccessoryTest, LightIndexAndDecalBuffersHaveTheirSizesAndFormats) {
  struct Case {
    u32 x, y, z;
    u8 perCluster;
    u32 extra;
    u8 wide;
    u32 bytes;
    plat::gpu::Format format;
  };
  // The grid has 4 * 2 * 3 = 24 clusters. With perCluster set, `extra` counts entries for each
  // cluster; otherwise it is one pool shared by the grid. The fixed part takes the same bytes in
  // both widths: 1 * 4 or 2 * 2 per cluster in the first mode, 2 * 4 or 4 * 2 in the second.
  for (const Case& c : {Case{4, 2, 3, 1, 5, 1, (5 + 1) * 24 * 4, plat::gpu::Format::R32_UINT},
                        Case{4, 2, 3, 1, 5, 0, (5 + 2) * 24 * 2, plat::gpu::Format::R16_UINT},
                        Case{4, 2, 3, 0, 10, 1, (2 * 24 + 10) * 4, plat::gpu::Format::R32_UINT},
                        Case{4, 2, 3, 0, 10, 0, (4 * 24 + 10) * 2, plat::gpu::Format::R16_UINT}}) {
    CDX11Buffer* b = CClusterLightListAccessory::CreateLightIndexBuffer(device, c.x, c.y, c.z, c.perCluster, c.extra,
                                                                        c.wide);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetSize(), c.bytes);
    plat::gpu::BufferDesc desc;
    b->m_buffer->GetDesc(&desc);
    EXPECT_EQ(desc.BindFlags, 0x88u);
    ASSERT_NE(b->m_view, nullptr);
    ASSERT_NE(b->m_uav, nullptr);
    plat::gpu::ShaderResourceViewDesc view;
    b->m_view->GetDesc(&view);
    EXPECT_EQ(view.Format, c.format);
    ReleaseResourceRef(b);
  }
  // Sizes beyond 32 bits are refused, not wrapped.
  EXPECT_EQ(CClusterLightListAccessory::CreateLightIndexBuffer(device, 1u << 16, 1u << 16, 2, 1, 0, 1), nullptr);
  // This product is near 2^96, so it does not fit in 64 bits either.
  EXPECT_EQ(CClusterLightListAccessory::CreateLightIndexBuffer(device, ~0u, ~0u, ~0u, 0, 0, 1), nullptr);

  CDX11Buffer* decals = CClusterDecalListAccessory::CreateDecalBuffer(device, 3, 8);
  ASSERT_NE(decals, nullptr);
  EXPECT_EQ(decals->GetSize(), 3 * kClusterDecalRecordBytes);
  ReleaseResourceRef(decals);
  // A record is at least 112 bytes long, as the packing test shows, so 2^26 of them need 7 GiB or
  // more.
  EXPECT_EQ(CClusterDecalListAccessory::CreateDecalBuffer(device, 0x4000000u, 8), nullptr);
}

TEST_F(ClusterAccessoryTest, DecalRecordPacking) {
  S_CLUSTER_DECAL decal;
  for (u32 i = 0; i < 16; ++i) decal.matrix[i] = f32(i);
  for (u32 i = 0; i < 12; ++i) decal.values[i] = f32(100 + i);
  decal.angles[0] = 0.5f;
  decal.angles[1] = -2.0f;
  decal.word = 0x7FC00001u;  // a NaN pattern survives
  u8 records[3 * kClusterDecalRecordBytes];
  // The fill makes stray writes visible. Record 1 of three is written, so there is a neighbour on
  // both sides to check.
  std::memset(records, 0xAA, sizeof records);
  CClusterDecalListAccessory::WriteDecal(records, 1, &decal);
  f32 r[28];
  std::memcpy(r, records + kClusterDecalRecordBytes, sizeof r);
  // The first three matrix columns are stored one after another and the fourth is dropped: r[1] is
  // row 1 of column 0, which is matrix[4] = 4.
  for (u32 column = 0; column < 3; ++column)
    for (u32 row = 0; row < 4; ++row) EXPECT_EQ(r[4 * column + row], f32(4 * row + column));
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(r[12 + i], f32(100 + i));
  // The record holds the cosines of the angles, not the angles. Exact equality works because the
  // expected values come from the same FastCos.
  EXPECT_EQ(r[24], FastCos(0.5f));
  EXPECT_EQ(r[25], FastCos(-2.0f));
  u32 word = 0, tail = 1;
  // Compared as integer bits, since a NaN never equals itself as a float. The last four bytes must
  // be written as 0, not left at the fill value.
  std::memcpy(&word, records + kClusterDecalRecordBytes + 104, 4);
  std::memcpy(&tail, records + kClusterDecalRecordBytes + 108, 4);
  EXPECT_EQ(word, 0x7FC00001u);
  EXPECT_EQ(tail, 0u);
  EXPECT_EQ(records[kClusterDecalRecordBytes - 1], 0xAA);  // neighbours untouched
  EXPECT_EQ(records[2 * kClusterDecalRecordBytes], 0xAA);
}

}  // namespace
