/*
 * Checks vertex declarations and input-layout sets through a real device object: the limits and
 * caching of declarations, their hash, the sharing of sets between shaders, and the layouts built
 * from both. Tests create objects through Declare and Vertex, which list them for release at
 * tear-down. Several tests look straight at public members such as m_layoutSet and m_groups,
 * because sharing and clean-up do not show in return values.
 */
#include "engine/gfx/declaration.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/shader.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using plat::dxbc::ProgramType;
using plat::dxbc::ShaderInfo;
using plat::gpu::Format;
using plat::gpu::InputClassification;
using talv::fixtures::Semantic;
using talv::testing::Drop;

// Element type codes on this line, usage codes on the next; they fill the `type` and `usage` bytes
// of an element.
constexpr u8 kFloat2 = 1, kFloat3 = 2, kColour = 13;
constexpr u8 kPosition = 0, kNormal = 3, kTexcoord = 5, kColor = 10;

// The minimal vertex shader with its input signature replaced, so tests differ only in what the
// shader reads.
ShaderInfo VertexShaderReading(std::vector<plat::dxbc::SignatureElement> inputs) {
  ShaderInfo s = talv::fixtures::MinimalShader(ProgramType::Vertex);
  s.inputs = std::move(inputs);
  return s;
}

class DeclarationTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    // Entries are taken by reference because tests also drop some of them early and this loop
    // meets those entries again.
    for (auto*& d : declarations) Drop(d);
    for (auto*& v : vertexShaders) Drop(v);
  }
  CDX11VertexDeclaration* Declare(std::vector<S_VERTEX_ELEMENT> elements) {
    CDX11VertexDeclaration* d = device->CreateVertexDeclaration(elements.data(), static_cast<u32>(elements.size()));
    // Each successful call adds an entry, even when the cache returns an object already listed,
    // since every call hands out a reference of its own.
    if (d) declarations.push_back(d);
    return d;
  }
  CDX11HLVertexShader* Vertex(const ShaderInfo& info) {
    const std::vector<u8> code = plat::dxbc::WriteShader(info);
    CDX11HLVertexShader* vs = device->CreateVertexShader(code.data(), static_cast<u32>(code.size()));
    if (vs) vertexShaders.push_back(vs);
    return vs;
  }

  std::vector<CDX11VertexDeclaration*> declarations;
  std::vector<CDX11HLVertexShader*> vertexShaders;
};

TEST_F(DeclarationTest, AtMostThirtyTwoElements) {
  std::vector<S_VERTEX_ELEMENT> elements(33, S_VERTEX_ELEMENT{0, 0, kFloat3, 0, kTexcoord, 0});
  // Distinct usage indices 0 to 32 make every element different, so only the count can explain the
  // refusal.
  for (u8 i = 0; i < 33; ++i) elements[i].usageIndex = i;
  EXPECT_EQ(device->CreateVertexDeclaration(elements.data(), 33), nullptr);
  EXPECT_EQ(device->CreateVertexDeclaration(elements.data(), 0), nullptr);
  // Exactly 32 elements are accepted, which fixes the limit from both sides.
  elements.pop_back();
  EXPECT_NE(Declare(elements), nullptr);
}

TEST_F(DeclarationTest, EqualDeclarationsAreOneObject) {
  const std::vector<S_VERTEX_ELEMENT> e = {{0, 0, kFloat3, 0, kPosition, 0}, {1, 0, kColour, 0, kColor, 0}};
  CDX11VertexDeclaration* a = Declare(e);
  CDX11VertexDeclaration* b = Declare(e);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetRefCount(), 2u);
  std::vector<S_VERTEX_ELEMENT> other = e;
  // Layouts ignore `method`, but the cache compares whole elements, so this must be a separate
  // object.
  other[1].method = 1;
  CDX11VertexDeclaration* c = Declare(other);
  EXPECT_NE(c, a);
  // Once released, a declaration leaves the cache.
  Drop(declarations[0]);
  // Two Declare calls took two references, so it takes both drops to destroy the object.
  Drop(declarations[1]);
  CDX11VertexDeclaration* again = Declare(e);
  // The count is tested and not the address, because a new object may land where the old one was.
  // A stale cache hit would not start at 1.
  EXPECT_EQ(again->GetRefCount(), 1u);
}

TEST_F(DeclarationTest, HashCountsTheFirstByteTwice) {
  // Bytes of different values, so a wrong order shows, and 0x85, which is negative as a signed
  // byte, so a missing sign extension shows too.
  const S_VERTEX_ELEMENT e{0x0102, 0x0304, 0x85, 6, 7, 8};
  // The two 16-bit fields appear low byte first, as they lie in little-endian memory.
  const i8 bytes[8] = {2, 1, 4, 3, static_cast<i8>(0x85), 6, 7, 8};
  u32 expected = static_cast<u32>(static_cast<i32>(bytes[0]));
  u32 power = 1;
  for (i8 b : bytes) {
    power *= 31;
    expected += static_cast<u32>(static_cast<i32>(b)) * power;
  }
  EXPECT_EQ(ComputeDeclarationHash(&e, 1), expected);
  // Three elements on two streams: stream 3 comes twice and must be listed once, after 0x0102,
  // which was seen first.
  CDX11VertexDeclaration* d = Declare({e, {3, 0, 0, 0, 0, 0}, {3, 4, 0, 0, 0, 1}});
  EXPECT_EQ(d->m_hash, ComputeDeclarationHash(d->m_elements, 3));
  EXPECT_EQ(d->m_streamCount, 2u);
  EXPECT_EQ(d->m_streams[0], 0x0102);
  EXPECT_EQ(d->m_streams[1], 3);
  S_VERTEX_ELEMENT out[kMaxVertexElements];
  EXPECT_EQ(d->GetElements(out), 3u);
  EXPECT_EQ(out[2].usageIndex, 1);
}

TEST_F(DeclarationTest, ExtendedDeclarationsJoinTheirElements) {
  CDX11VertexDeclaration* base = Declare({{0, 0, kFloat3, 0, kPosition, 0}});
  const S_VERTEX_ELEMENT more[] = {{0, 12, kFloat2, 0, kTexcoord, 0}};
  CDX11VertexDeclaration* joined = device->CreateExtendedVertexDeclaration(base, more, 1);
  ASSERT_NE(joined, nullptr);
  declarations.push_back(joined);
  EXPECT_EQ(joined->m_elementCount, 2u);
  // The joined declaration sits in the same cache, so declaring its two elements directly returns
  // the same object and adds a reference.
  EXPECT_EQ(Declare({{0, 0, kFloat3, 0, kPosition, 0}, {0, 12, kFloat2, 0, kTexcoord, 0}}), joined);
  std::vector<S_VERTEX_ELEMENT> many(32, more[0]);
  // 1 + 32 = 33 elements, one over the limit.
  EXPECT_EQ(device->CreateExtendedVertexDeclaration(base, many.data(), 32), nullptr);
}

TEST_F(DeclarationTest, SignaturesInAnyOrderShareAnInputLayoutSet) {
  CDX11HLVertexShader* a = Vertex(VertexShaderReading({Semantic("POSITION", 0, 0), Semantic("NORMAL", 0, 1)}));
  // The same parameters in another order, with each semantic keeping its register; the register is
  // compared, so exchanging those would make another signature.
  CDX11HLVertexShader* b = Vertex(VertexShaderReading({Semantic("NORMAL", 0, 1), Semantic("POSITION", 0, 0)}));
  CDX11HLVertexShader* c = Vertex(VertexShaderReading({Semantic("POSITION", 0, 0), Semantic("NORMAL", 1, 1)}));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->m_layoutSet, b->m_layoutSet);
  // One reference for each of the two shaders.
  EXPECT_EQ(a->m_layoutSet->GetRefCount(), 2u);
  // Only the semantic index of NORMAL differs, and that is enough for a set of its own.
  EXPECT_NE(c->m_layoutSet, a->m_layoutSet);
  const S_INPUT_PARAMETER& p = c->m_layoutSet->m_parameters[1];
  EXPECT_EQ(p.usage, kNormal);
  EXPECT_EQ(p.semanticIndex, 1);
  EXPECT_EQ(p.reg, 1);
  EXPECT_EQ(p.componentType, plat::dxbc::COMPONENT_FLOAT32);
  EXPECT_EQ(p.mask, 0xF);
}

TEST_F(DeclarationTest, InputLayoutsFollowTheShaderAndTheDeclaration) {
  // Four inputs, of which the declaration below supplies three; it also has a colour that the
  // shader does not read.
  CDX11HLVertexShader* vs = Vertex(VertexShaderReading({Semantic("POSITION", 0, 0), Semantic("NORMAL", 0, 1),
                                                        Semantic("TEXCOORD", 0, 2, 0x3), Semantic("TANGENT", 0, 3)}));
  ASSERT_NE(vs, nullptr);
  CDX11VertexDeclaration* d = Declare({{0, 0, kFloat3, 0, kPosition, 0},
                                       {0, 12, kFloat3, 0, kNormal, 0},
                                       {0, 24, kColour, 0, kColor, 0},  // not read by the shader
                                       {1, 0, kFloat2, 0, kTexcoord, 0}});
  u8 steps[kMaxVertexStreams];
  std::fill(std::begin(steps), std::end(steps), 1);
  steps[1] = 0;  // stream 1 holds per-instance data
  plat::gpu::InputLayout* layout = vs->m_layoutSet->GetInputLayout(d, vs, steps);
  ASSERT_NE(layout, nullptr);
  const auto& e = layout->Elements();
  // Three matched elements in declaration order, without the colour, then one added for TANGENT.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].semanticName, "POSITION");
  EXPECT_EQ(e[0].format, Format::R32G32B32_FLOAT);
  EXPECT_EQ(e[1].semanticName, "NORMAL");
  EXPECT_EQ(e[1].byteOffset, 12u);
  EXPECT_EQ(e[2].semanticName, "TEXCOORD");
  // The slot is the stream number, so the step value set for stream 1 decides the class of this
  // element.
  EXPECT_EQ(e[2].inputSlot, 1u);
  EXPECT_EQ(e[2].slotClass, InputClassification::PerInstanceData);
  EXPECT_EQ(e[2].stepRate, 1u);
  EXPECT_EQ(e[0].slotClass, InputClassification::PerVertexData);
  EXPECT_EQ(e[0].stepRate, 0u);
  // The tangent the declaration lacks reads the first element.
  EXPECT_EQ(e[3].semanticName, "TANGENT");
  EXPECT_EQ(e[3].format, Format::R32G32B32_FLOAT);
  EXPECT_EQ(e[3].inputSlot, 0u);
  EXPECT_EQ(e[3].byteOffset, 0u);

  // The declaration's streams are {0, 1}, so steps 1 and 0 give mask 1 again and find the kept
  // slot.
  EXPECT_EQ(vs->m_layoutSet->GetInputLayout(d, vs, steps), layout);  // made once
  // Both streams per vertex give mask 3, which has no slot yet, so a second layout is made for the
  // same declaration.
  steps[1] = 1;
  plat::gpu::InputLayout* perVertex = vs->m_layoutSet->GetInputLayout(d, vs, steps);
  ASSERT_NE(perVertex, nullptr);
  EXPECT_NE(perVertex, layout);
  EXPECT_EQ(perVertex->Elements()[2].slotClass, InputClassification::PerVertexData);
}

TEST_F(DeclarationTest, DyingDeclarationsLeaveTheirLayoutGroups) {
  CDX11HLVertexShader* vs = Vertex(VertexShaderReading({Semantic("POSITION", 0, 0)}));
  CDX11VertexDeclaration* d = Declare({{0, 0, kFloat3, 0, kPosition, 0}});
  ASSERT_NE(vs->m_layoutSet->GetInputLayout(d, vs, nullptr), nullptr);
  ASSERT_NE(vs->m_layoutSet->m_groups, nullptr);
  // Counted after the layout exists, so that the drop below must lower it by exactly one.
  const u32 layouts = plat::test::LiveGpuObjects(plat::gpu::ObjectKind::InputLayout);
  // The last reference goes, and the device removes the declaration's group from the set although
  // the shader keeps the set alive.
  Drop(declarations[0]);
  EXPECT_EQ(vs->m_layoutSet->m_groups, nullptr);
  EXPECT_EQ(plat::test::LiveGpuObjects(plat::gpu::ObjectKind::InputLayout), layouts - 1);
}

TEST_F(DeclarationTest, LayoutsThatCannotBeMade) {
  CDX11HLVertexShader* vs = Vertex(VertexShaderReading({Semantic("POSITION", 0, 0)}));
  // Type 16 is expected to yield no layout; the declaration itself is still created, since types
  // are not judged until a layout is asked for.
  CDX11VertexDeclaration* noFormat = Declare({{0, 0, 16, 0, kPosition, 0}});
  EXPECT_EQ(vs->m_layoutSet->GetInputLayout(noFormat, vs, nullptr), nullptr);
  // Stream 40 is beyond kMaxVertexStreams, so GetInputLayout returns before it builds anything.
  CDX11VertexDeclaration* farStream = Declare({{40, 0, kFloat3, 0, kPosition, 0}});
  EXPECT_EQ(vs->m_layoutSet->GetInputLayout(farStream, vs, nullptr), nullptr);
  // A name outside the table cannot be fed.
  CDX11HLVertexShader* odd = Vertex(VertexShaderReading({Semantic("POSITION", 0, 0), Semantic("EXTRA", 0, 1)}));
  CDX11VertexDeclaration* d = Declare({{0, 0, kFloat3, 0, kPosition, 0}});
  // BuildLayout adds no element for EXTRA, so the device gets one element for two inputs and
  // refuses.
  EXPECT_EQ(odd->m_layoutSet->GetInputLayout(d, odd, nullptr), nullptr);
}

}  // namespace
