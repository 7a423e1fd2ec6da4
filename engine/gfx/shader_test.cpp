/*
 * Builds small shaders from descriptions, creates them through the device and checks what the
 * resulting objects hold: buffer records, packed locations, stage-specific data and the shadow
 * sizes reported to hosts. The fixture keeps every shader made through its helpers and drops them
 * in ReleaseObjects, while tests that expect a refusal may call the device directly. The last test
 * makes each GPU creation fail in turn and compares object and heap totals with those taken
 * before.
 */
#include "engine/gfx/shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "engine/gfx/gfx_test_support.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using namespace plat::dxbc;
using talv::fixtures::MinimalShader;
using talv::fixtures::Semantic;
using talv::testing::Drop;

// The buffer holds one 16-byte vector, but its size is then overwritten, so a test can pick any
// reflected size without laying out matching variables.
ConstantBufferInfo Buffer(const char* name, u32 size) {
  ConstantBufferInfo cb = ConstantBufferPacker(name).Vector("x", TYPE_FLOAT, 4).Finish();
  cb.size = size;
  return cb;
}

BindingInfo Binding(const char* name, u32 type, u32 point) {
  BindingInfo b;
  b.name = name;
  b.type = type;
  b.bindPoint = point;
  return b;
}

// A pixel shader with plain buffers "A" (100 bytes, slot 0) and "B" (2000
// bytes, slot 3) and a texture buffer between them; the bindings list the
// buffers in another order than the buffers themselves.
ShaderInfo TwoBufferShader() {
  ShaderInfo s = MinimalShader(ProgramType::Pixel);
  s.constantBuffers = {Buffer("A", 100), Buffer("T", 32), Buffer("B", 2000)};
  // As a texture buffer, T must get no record, which is why two records are expected from three
  // buffers.
  s.constantBuffers[1].type = CBUFFER_TEXTURE;
  s.bindings = {Binding("T", INPUT_TBUFFER, 0), Binding("B", INPUT_CBUFFER, 3), Binding("A", INPUT_CBUFFER, 0)};
  return s;
}

// Notes each resize request as stage, slot, bytes to keep and new size. With fail set it still
// records the call but refuses it.
struct RecordingHost : IConstantShadowHost {
  bool ResizeConstantShadow(u32 stage, u32 slot, u32 keep, u32 size) override {
    calls.emplace_back(stage, slot, keep, size);
    return !fail;
  }
  std::vector<std::tuple<u32, u32, u32, u32>> calls;
  bool fail = false;
};

// Shaders of all stages share one list through their common base class.
class ShaderTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    // Creations that were refused put null in the list too, so Drop meets null entries here.
    for (CDX11ShaderConstTable*& s : shaders) Drop(s);
    // Runs after every test, including those that never added the host.
    device->RemoveConstantShadowHost(&host);
  }

  template <class T>
  T* Keep(T* shader) {
    shaders.push_back(shader);
    return shader;
  }
  CDX11HLPixelShader* Pixel(const ShaderInfo& info) {
    const std::vector<u8> code = WriteShader(info);
    return Keep(device->CreatePixelShader(code.data(), static_cast<u32>(code.size())));
  }
  CDX11HLVertexShader* Vertex(const ShaderInfo& info) {
    const std::vector<u8> code = WriteShader(info);
    return Keep(device->CreateVertexShader(code.data(), static_cast<u32>(code.size())));
  }

  std::vector<CDX11ShaderConstTable*> shaders;
  RecordingHost host;
};

TEST_F(ShaderTest, RecordsMatchTheReflectionByName) {
  CDX11HLPixelShader* ps = Pixel(TwoBufferShader());
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(ps->GetRecordCount(), 2u);
  EXPECT_EQ(ps->GetRecord(0).slot, 0u);
  // 100 bytes are raised to the next multiple of 16, which is 112; the 2000 bytes of B are 125 *
  // 16 and stay as they are.
  EXPECT_EQ(ps->GetRecord(0).size, 112u);
  EXPECT_EQ(ps->GetRecord(0).buffer->ByteWidth(), 112u);
  EXPECT_EQ(ps->GetRecord(0).buffer->GetUsage(), plat::gpu::Usage::Dynamic);
  // B is the third buffer and the second binding, yet its record has slot 3: the slot is found by
  // name, not by position in either list.
  EXPECT_EQ(ps->GetRecord(1).slot, 3u);
  EXPECT_EQ(ps->GetRecord(1).size, 2000u);
  EXPECT_EQ(ps->GetStage(), kStagePixel);
}

TEST_F(ShaderTest, ConstantShadowSizesGrowInKilobyteSteps) {
  ASSERT_TRUE(device->AddConstantShadowHost(&host));
  ASSERT_NE(Pixel(TwoBufferShader()), nullptr);
  // The record sizes 112 and 2000 round up to 1024 and 2048.
  EXPECT_EQ(device->GetConstantBufferSize(kStagePixel, 0), 1024u);
  EXPECT_EQ(device->GetConstantBufferSize(kStagePixel, 3), 2048u);
  // Sizes are held per stage, so a pixel shader leaves the vertex stage at 0.
  EXPECT_EQ(device->GetConstantBufferSize(kStageVertex, 0), 0u);
  using Call = std::tuple<u32, u32, u32, u32>;
  // The first number is the stage, 4 for these pixel shaders. Nothing was there before, so 0 bytes
  // are to be kept.
  EXPECT_EQ(host.calls, (std::vector<Call>{{4, 0, 0, 1024}, {4, 3, 0, 2048}}));
  // Smaller buffers change nothing; a larger one grows the slot.
  host.calls.clear();
  // This shader's buffer also sits in slot 0 and fits the 1024 bytes already there, so the host
  // hears nothing.
  ASSERT_NE(Pixel(MinimalShader(ProgramType::Pixel)), nullptr);
  EXPECT_TRUE(host.calls.empty());
  ShaderInfo big = MinimalShader(ProgramType::Pixel);
  // 1040 is the first multiple of 16 above 1024, just enough to push slot 0 to 2048.
  big.constantBuffers[0].size = 1040;
  ASSERT_NE(Pixel(big), nullptr);
  // The third number is now the old size, 1024, so that the host can carry those bytes over.
  EXPECT_EQ(host.calls, (std::vector<Call>{{4, 0, 1024, 2048}}));
  // A host that joins later is sized to what is registered.
  RecordingHost late;
  ASSERT_TRUE(device->AddConstantShadowHost(&late));
  // The late host gets one call per slot in use at its present size, not the history of growth,
  // and has nothing to keep.
  EXPECT_EQ(late.calls, (std::vector<Call>{{4, 0, 0, 2048}, {4, 3, 0, 2048}}));
  // The host is a local variable, so it must leave the device before it goes out of scope.
  device->RemoveConstantShadowHost(&late);
}

TEST_F(ShaderTest, AFailedShadowFailsTheShader) {
  ASSERT_TRUE(device->AddConstantShadowHost(&host));
  host.fail = true;
  const std::vector<u8> code = WriteShader(TwoBufferShader());
  EXPECT_EQ(device->CreatePixelShader(code.data(), static_cast<u32>(code.size())), nullptr);
  // The size stays 0 after the refusal, so a shadow the host did not provide is not counted as
  // present.
  EXPECT_EQ(device->GetConstantBufferSize(kStagePixel, 0), 0u);
}

TEST_F(ShaderTest, BuffersWithoutTheirBindingAreRefused) {
  ShaderInfo s = MinimalShader(ProgramType::Pixel);
  // The constant buffer is still described, but nothing tells which slot it belongs to.
  s.bindings.clear();
  EXPECT_EQ(Pixel(s), nullptr);
  s.bindings = {Binding("cb0", INPUT_CBUFFER, 14)};  // beyond the slots
  EXPECT_EQ(Pixel(s), nullptr);
  EXPECT_EQ(device->CreatePixelShader(nullptr, 4), nullptr);
  const std::vector<u8> vs = talv::fixtures::MinimalShaderBytes(ProgramType::Vertex);
  EXPECT_EQ(device->CreatePixelShader(vs.data(), static_cast<u32>(vs.size())), nullptr);  // another stage
}

TEST_F(ShaderTest, PackedConstantLocations) {
  // Slot 2 fills the top four bits, 4 elements the next twelve, and offset 32 (0x20) the low
  // sixteen.
  EXPECT_EQ(MakeConstantLocation(2, 32, 4), 0x20040020u);
  ShaderInfo s = MinimalShader(ProgramType::Pixel);
  // The variables follow each other in 16-byte steps: vA at 0, vB at 16, vArr at 32 with four
  // elements up to 95, and vATest at 96.
  s.constantBuffers.push_back(ConstantBufferPacker("Params")
                                  .Vector("vA", TYPE_FLOAT, 4)
                                  .Vector("vB", TYPE_FLOAT, 4)
                                  .Add("vArr", CLASS_VECTOR, TYPE_FLOAT, 1, 4, 4)
                                  .Vector("vATest", TYPE_FLOAT, 4)
                                  .Finish());
  s.bindings.push_back(Binding("Params", INPUT_CBUFFER, 2));
  s.bindings.push_back(Binding("smpBase", INPUT_SAMPLER, 5));
  CDX11HLPixelShader* ps = Pixel(s);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->FindConstant("vArr"), 0x20040020u);
  // Offset 16 is 0x10, and a plain vector counts as one element.
  EXPECT_EQ(ps->FindConstant("vB"), 0x20010010u);
  EXPECT_EQ(ps->FindConstant("v"), 0x00010000u);  // cb0's at slot 0
  EXPECT_EQ(ps->FindConstant("missing"), 0u);
  // The built-in constant is hidden from callers but kept for the context.
  EXPECT_EQ(ps->FindConstant("vATest"), 0u);
  // Offset 96 is 0x60, in slot 2 with one element.
  EXPECT_EQ(ps->m_alphaTestLocation, 0x20010060u);
  u32 slot = 0;
  EXPECT_TRUE(ps->FindSamplerSlot("smpBase", &slot));
  EXPECT_EQ(slot, 5u);
  // The name is bound, but as a constant buffer, so the sampler lookup must turn it down.
  EXPECT_FALSE(ps->FindSamplerSlot("Params", &slot));
}

// With no records the constant search has nothing to walk and ends at 0, the same answer as for an
// unknown name.
TEST_F(ShaderTest, ShadersWithoutConstantBuffers) {
  ShaderInfo s = MinimalShader(ProgramType::Compute);
  s.constantBuffers.clear();
  s.bindings.clear();
  const std::vector<u8> code = WriteShader(s);
  auto* cs = Keep(device->CreateComputeShader(code.data(), static_cast<u32>(code.size())));
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->GetRecordCount(), 0u);
  EXPECT_EQ(cs->FindConstant("v"), 0u);
}

TEST_F(ShaderTest, VertexShadersKeepTheirCodeAndClipPlanes) {
  // 6 planes lie below the limit of 8 and 12 lie above it, so both sides of the cap are run.
  for (u16 planes : {6, 12}) {
    ShaderInfo s = MinimalShader(ProgramType::Vertex);
    s.constantBuffers[0] = ConstantBufferPacker("cb0")
                               .Vector("v", TYPE_FLOAT, 4)
                               .Add("vsgClipPlane", CLASS_VECTOR, TYPE_FLOAT, 1, 4, planes)
                               .Finish();
    CDX11HLVertexShader* vs = Vertex(s);
    ASSERT_NE(vs, nullptr);
    const std::vector<u8> code = WriteShader(s);
    ASSERT_EQ(vs->m_bytecode.Size(), code.size());
    EXPECT_EQ(std::memcmp(vs->m_bytecode.Data(), code.data(), code.size()), 0);
    EXPECT_EQ(vs->FindConstant("vsgClipPlane"), 0u);
    // The vector v takes the first 16 bytes, so the planes start at 16. The location keeps the
    // declared element count even when it is 12; only m_clipPlaneCount is capped.
    EXPECT_EQ(vs->m_clipPlaneLocation, MakeConstantLocation(0, 16, planes));
    EXPECT_EQ(vs->m_clipPlaneCount, planes == 6 ? 6u : 8u);
    ASSERT_NE(vs->m_layoutSet, nullptr);
  }
}

TEST_F(ShaderTest, GeometryShadersWithPointConstantsAndStreamOutput) {
  ShaderInfo s = MinimalShader(ProgramType::Geometry);
  // Three four-byte scalars share one 16-byte register, which gives the offsets 0, 4 and 8 checked
  // below.
  s.constantBuffers[0] = ConstantBufferPacker("cb0")
                             .Scalar("orglPointSize", TYPE_FLOAT)
                             .Scalar("orglPointScale", TYPE_FLOAT)
                             .Scalar("orglPointSpriteEnable", TYPE_INT)
                             .Finish();
  // A second output gives the first stream output entry below something to match.
  s.outputs.push_back(Semantic("TEXCOORD", 1, 1));
  const std::vector<u8> code = WriteShader(s, WriteOptions{true, true, true});
  auto* gs = Keep(device->CreateGeometryShader(code.data(), static_cast<u32>(code.size())));
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(gs->m_pointSizeLocation, MakeConstantLocation(0, 0, 1));
  EXPECT_EQ(gs->m_pointScaleLocation, MakeConstantLocation(0, 4, 1));
  EXPECT_EQ(gs->m_pointSpriteLocation, MakeConstantLocation(0, 8, 1));
  EXPECT_EQ(gs->FindConstant("orglPointScale"), 0u);

  const S_STREAM_OUTPUT_ENTRY entries[] = {{0, 5, 1, 0, 2, 0, {}}, {0, 0, 0, 0, 4, 0, {}}};
  // Two components and then four, at four bytes each, make up the stride of 24.
  const u32 strides[] = {24};
  gs = Keep(
      device->CreateGeometryShaderWithStreamOutput(code.data(), static_cast<u32>(code.size()), entries, 2, strides, 1));
  ASSERT_NE(gs, nullptr);
  auto* d3d = static_cast<plat::gpu::GeometryShader*>(gs->GetShader());
  ASSERT_TRUE(d3d->HasStreamOutput());
  EXPECT_EQ(d3d->StreamOutEntries()[0].semanticName, "TEXCOORD");
  EXPECT_EQ(d3d->StreamOutEntries()[1].semanticName, "SV_Position");
  EXPECT_EQ(d3d->RasterizedStream(), 0u);
  // One entry that cannot be resolved fails the whole creation, although code and stride are the
  // ones that worked above.
  const S_STREAM_OUTPUT_ENTRY unknown[] = {{0, 14, 0, 0, 4, 0, {}}};
  EXPECT_EQ(
      device->CreateGeometryShaderWithStreamOutput(code.data(), static_cast<u32>(code.size()), unknown, 1, strides, 1),
      nullptr);
}

TEST_F(ShaderTest, HullShadersKnowTheirControlPoints) {
  const std::vector<u8> code = talv::fixtures::MinimalShaderBytes(ProgramType::Hull);
  auto* hs = Keep(device->CreateHullShader(code.data(), static_cast<u32>(code.size())));
  ASSERT_NE(hs, nullptr);
  // The count has to come from the bytecode, as the creation call is given nothing but code and
  // size.
  EXPECT_EQ(hs->m_inputControlPoints, 3u);
  const std::vector<u8> ds = talv::fixtures::MinimalShaderBytes(ProgramType::Domain);
  EXPECT_NE(Keep(device->CreateDomainShader(ds.data(), static_cast<u32>(ds.size()))), nullptr);
}

TEST_F(ShaderTest, FailedCreationsLeaveNothingBehind) {
  const std::vector<u8> code = WriteShader(TwoBufferShader());
  // The totals are taken before the trial run, so they also show whether that run's shader was
  // fully released.
  const u32 live = plat::test::LiveGpuObjects();
  const u64 used = Heap()->GetUsedSize();
  const u64 start = plat::test::GpuCreationCount();
  // A successful run counts how many GPU creations one shader needs; that number bounds the loop
  // below.
  CDX11HLPixelShader* ps = device->CreatePixelShader(code.data(), static_cast<u32>(code.size()));
  ASSERT_NE(ps, nullptr);
  Drop(ps);
  const u64 creations = plat::test::GpuCreationCount() - start;
  for (u64 k = 1; k <= creations; ++k) {
    // Makes creation k fail, so the cleanup after each partly finished shader is exercised, from
    // the first object to the last.
    plat::test::FailGpuCreation(k);
    EXPECT_EQ(device->CreatePixelShader(code.data(), static_cast<u32>(code.size())), nullptr) << k;
    // Zero switches the forced failure off again before the next round.
    plat::test::FailGpuCreation(0);
    EXPECT_EQ(plat::test::LiveGpuObjects(), live);
    EXPECT_EQ(Heap()->GetUsedSize(), used);
  }
}

}  // namespace
