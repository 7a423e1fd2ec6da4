// The draw context's device side: the white texture, the effect vertex
// declaration, the default shader seam, and a release that unbinds the
// declaration it leaves current.
#include <gtest/gtest.h>

#include "engine/effect/effect_draw_context.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/stream_test_support.h"

namespace orgl {
namespace {

// Takes a draw context through creation, Init, Term and destruction on the fixture's device, with
// a test double as the default shader that records what it is called with and how often. A test
// points g_double at a double on its own stack and registers MakeDouble before CreateDefaultShader
// asks the factory for a shader; Init and Term then reach the double with the device. The checks
// compare these records, the device's reference count and its command log.
struct CShaderDouble : IEffectDefaultShader {
  bool Init(CDX11SynergisticGraphicsContext* context) override {
    initContext = context;
    return initResult;
  }
  void Term(CDX11SynergisticGraphicsContext* context) override { termContext = context; ++terms; }
  // Counts without freeing, because the doubles live on the stack of their test.
  void Destroy() override { ++destroyed; }

  bool initResult = true;
  CDX11SynergisticGraphicsContext* initContext = nullptr;
  CDX11SynergisticGraphicsContext* termContext = nullptr;
  int terms = 0;
  int destroyed = 0;
};
CShaderDouble* g_double = nullptr;
IEffectDefaultShader* MakeDouble(IMemoryAllocator*) { return g_double; }

class EffectDrawDeviceTest : public talv::testing::StreamTest {
 protected:
  void TearDown() override {
    // The factory outlives a test, so it is cleared here; the next test would otherwise get a
    // double that no longer exists.
    SetEffectDefaultShaderFactory(nullptr);
    g_double = nullptr;
    StreamTest::TearDown();
  }
};

TEST_F(EffectDrawDeviceTest, InitMakesAWhiteTextureAndTheEffectDeclaration) {
  CShaderDouble shader;
  g_double = &shader;
  SetEffectDefaultShaderFactory(MakeDouble);
  {
    CEffectDrawContext context;
    ASSERT_TRUE(context.CreateDefaultShader(Heap()));
    // Read after the default shader exists, so the difference of one below belongs to Init.
    const u32 references = device->GetRefCount();
    ASSERT_TRUE(context.Init(device));
    EXPECT_EQ(device->GetRefCount(), references + 1);
    EXPECT_EQ(shader.initContext, device);

    ASSERT_NE(context.GetWhiteTexture(), nullptr);
    const std::vector<u8> texel = Bytes(context.GetWhiteTexture()->m_binding.resource.get(), 0);
    EXPECT_EQ(texel, std::vector<u8>(4, 0xFF));

    S_VERTEX_ELEMENT e[kMaxVertexElements];
    ASSERT_EQ(context.GetVertexDeclaration()->GetElements(e), 4u);
    EXPECT_EQ(e[1].offset, 16);
    EXPECT_EQ(e[1].type, 14);
    EXPECT_EQ(e[1].usage, 10);
    EXPECT_EQ(e[2].usage, 10);
    EXPECT_EQ(e[2].usageIndex, 1);
    EXPECT_EQ(e[3].type, 1);
    EXPECT_EQ(e[3].usage, 5);

    // The declaration left current is unbound by the release.
    device->SetVertexDeclaration(context.GetVertexDeclaration());
    // Marks the log before Term, so the comparison sees just what the release records.
    const u32* from = device->GetWritePointer();
    context.Term();
    EXPECT_EQ(shader.terms, 1);
    EXPECT_EQ(device->GetMirroredDeclaration(), nullptr);
    EXPECT_EQ(LogSince(from), (std::vector<std::string>{"SetVertexDeclaration null"}));
    EXPECT_EQ(device->GetRefCount(), references);
    EXPECT_EQ(context.GetWhiteTexture(), nullptr);
    // The destructor's second run finds nothing left.
  }
  // Checked after the inner scope ends, when the destructor has run too; the termination count
  // still stays at one.
  EXPECT_EQ(shader.destroyed, 1);
  EXPECT_EQ(shader.terms, 1);
}

TEST_F(EffectDrawDeviceTest, InitFailsWhenTheDefaultShaderDoes) {
  CShaderDouble shader;
  shader.initResult = false;
  g_double = &shader;
  SetEffectDefaultShaderFactory(MakeDouble);
  CEffectDrawContext context;
  ASSERT_TRUE(context.CreateDefaultShader(Heap()));
  EXPECT_FALSE(context.Init(device));
  context.Term();
}

TEST_F(EffectDrawDeviceTest, NoDefaultShaderWithoutAFactory) {
  CEffectDrawContext context;
  EXPECT_FALSE(context.CreateDefaultShader(Heap()));
  // A missing default shader does not make Init fail.
  EXPECT_TRUE(context.Init(device));
}

}  // namespace
}  // namespace orgl
