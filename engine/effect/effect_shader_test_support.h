#pragma once
// Support of the effect-shader and batch-drawing tests: a device recording
// into one display list with the shared state manager, an effect draw
// context on it, a frame with a vertex stream and hand-written batches, and
// shader sets of the 98 effect techniques.
#include <memory>
#include <string>
#include <vector>

#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_draw_test_support.h"
#include "engine/effect/effect_shader.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_test_fixture.h"

namespace orgl::test {

// One pass a technique; the version word decides whether the effect
// shader accepts the set.
inline ::talv::fixtures::ShaderFileSpec EffectShaderSpec(u32 techniques = kEffectTechniqueCount,
                                                         const char (&version)[5] = "5300") {
  ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
  spec.formatTag = FourCC(version);
  spec.passCount = techniques;
  spec.passes.assign(techniques, spec.passes[0]);
  return spec;
}

inline S_EFFECT_BATCH VertexBatch(u16 technique, u32 first = 0, u32 count = 4, u32 drawKind = 0, u32 subMode = 0,
                                  u32 textureSlot = 0) {
  S_EFFECT_BATCH b{};
  b.word = 4 | (drawKind & 7) << 3 | (subMode & 3) << 6 | (textureSlot & 0xFFF) << 8 | (count & 0xFFF) << 20;
  b.firstVertex = first;
  b.technique = technique;
  return b;
}

inline S_EFFECT_BATCH InstanceBatch(u16 technique, const S_EFFECT_MESH_PART* part, u32 cull = 0, bool depthWrite = false,
                                    u32 first = 0, u32 drawKind = 0) {
  S_EFFECT_BATCH b{};
  const u64 word = u64{drawKind & 7} | u64{depthWrite} << 3 | u64{cull & 3} << 4 | u64{first} << 18;
  b.word = static_cast<u32>(word);
  b.firstVertex = static_cast<u32>(word >> 32);
  b.resource = reinterpret_cast<uptr>(part);
  b.technique = technique;
  return b;
}

class EffectDrawFixture : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    if (HasFatalFailure()) return;
    context = std::make_unique<CEffectDrawContext>();
    ASSERT_TRUE(context->Init(device));
    frame = std::make_unique<CTestFrame>(64, 16);
    stream = device->CreateVertexStream(nullptr, 64 * sizeof(S_EFFECT_VERTEX), 0);
    ASSERT_NE(stream, nullptr);
    resources.push_back(stream);
    frame->frame.vertexStream = stream;
    frame->frame.camera.nearZ = 1.0f;
    frame->frame.camera.farZ = 100.0f;
  }
  void ReleaseMore() override { context.reset(); }

  // Front batches in drawing order.
  void SetFront(const std::vector<S_EFFECT_BATCH>& batches) {
    for (size_t i = 0; i < batches.size(); ++i) frame->frame.batches[i] = batches[i];
    frame->frame.frontCount = u32(batches.size());
  }
  // Back batches in the order they were taken (drawn in reverse).
  void SetBack(const std::vector<S_EFFECT_BATCH>& taken) {
    S_EFFECT_FRAME& f = frame->frame;
    f.backCount = f.specialCount = 0;
    for (const S_EFFECT_BATCH& b : taken) {
      f.batches[f.batchCapacity - ++f.backCount] = b;
      if (IsSpecialTechnique(b.technique)) ++f.specialCount;
    }
  }
  CDX11Texture* Texture(u32 w = 4, u32 h = 4) {
    CDX11Texture* t = device->CreateTexture(w, h, 1, 0, 0, 0);
    resources.push_back(t);
    return t;
  }
  static std::string Sampler(u32 slot, const CDX11Texture* t) {
    using Log = ::talv::testing::CLogTarget;
    return "SetTextureSampler 4 " + std::to_string(slot) + " " + Log::Str(t->m_binding.samplerKey) + " " +
           Log::Str(t->m_binding.SelectedView());
  }

  std::unique_ptr<CEffectDrawContext> context;
  std::unique_ptr<CTestFrame> frame;
  CDX11VertexStream* stream = nullptr;
};

}  // namespace orgl::test
