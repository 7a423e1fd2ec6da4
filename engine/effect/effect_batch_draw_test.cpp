// Drawing a frame's batches: the passes' technique switching and stream
// bindings, the opaque filters, the blend tables and the states put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_shader_test_support.h"
#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace orgl::batch_draw_test {
namespace {

// Records every call as a marker command, so calls and bindings interleave
// in the log. Instance draws bind a mesh's stream and declaration as the
// effect shaders do.
class CMarkerShader final : public IEffectShader {
 public:
  explicit CMarkerShader(CDX11SynergisticGraphicsContext* c, CDX11VertexDeclaration* meshDeclaration,
                         CDX11VertexStream* meshStream)
      : m_c(c), m_meshDeclaration(meshDeclaration), m_meshStream(meshStream) {}

  // Keeps the camera and flags it was handed, so a test can check which ones DrawFrame chose. The
  // call is marked even when beginResult makes it refuse.
  bool Begin(CEffectDrawContext*, const S_CAMERA* camera, const S_EFFECT_LIGHT_BLOCK*, const S_EFFECT_LIGHT_SET*, u32,
             u32 flags) override {
    beginCamera = camera;
    beginFlags = flags;
    Mark("Begin");
    return beginResult;
  }
  void End(CEffectDrawContext*) override { Mark("End"); }
  void BeginTechnique(CEffectDrawContext*, u32 technique) override {
    Mark("BeginTechnique " + std::to_string(technique));
    // Drawing goes through this inherited pointer rather than a virtual call, so Draw gets the
    // shader as its first argument and has to cast it back.
    m_draw = &Draw;
  }
  void EndTechnique(CEffectDrawContext*) override { Mark("EndTechnique"); }
  // Reference counting does nothing here because the fixture's unique_ptr owns the shader.
  void AddRef() override {}
  void Release() override {}
  void OnBatchFlag() override { Mark("OnBatchFlag"); }

  bool beginResult = true;
  // Batches are copied, so a test can still read them once the draw call has returned.
  std::vector<S_EFFECT_BATCH> drawn;
  const S_CAMERA* beginCamera = nullptr;
  u32 beginFlags = 0;

 private:
  // Markers go to the same context that takes the state and stream calls; that shared log is what
  // lets a test check their order. The text "End" is logged as "BeginGpuMarker 0 End".
  void Mark(const std::string& text) { m_c->BeginGpuMarker(0, text.c_str()); }
  static void Draw(IEffectShader* shader, CEffectDrawContext*, const S_EFFECT_BATCH* b) {
    auto* s = static_cast<CMarkerShader*>(shader);
    s->drawn.push_back(*b);
    s->Mark("Draw " + std::to_string(b->technique));
    // Stands in for an instance draw: from technique 58 up, slot 0 and the declaration are left
    // pointing at the mesh, so the caller has to bind the frame's own again before the next vertex
    // batch. Technique 60 takes this path, 4 does not.
    if (b->technique >= 58) {
      s->m_c->SetVertexDeclaration(s->m_meshDeclaration);
      s->m_c->SetVertexStream(0, s->m_meshStream, 48, 0);
    }
  }

  // None of these three pointers is owned; the fixture keeps the device, declaration and stream.
  CDX11SynergisticGraphicsContext* m_c;
  CDX11VertexDeclaration* m_meshDeclaration;
  CDX11VertexStream* m_meshStream;
};

class BatchDrawTest : public test::EffectDrawFixture {
 protected:
  void SetUp() override {
    EffectDrawFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before device is used.
    if (HasFatalFailure()) return;
    const S_VERTEX_ELEMENT element = {0, 0, 3, 0, 0, 0};
    meshDeclaration = device->CreateVertexDeclaration(&element, 1);
    meshStream = device->CreateVertexStream(nullptr, 256, 0);
    ASSERT_NE(meshDeclaration, nullptr);
    ASSERT_NE(meshStream, nullptr);
    resources.push_back(meshDeclaration);
    resources.push_back(meshStream);
    shader = std::make_unique<CMarkerShader>(device, meshDeclaration, meshStream);
    // One array holds both tables back to back, the second starting kEffectBlendKinds words in.
    // DrawFrame receives just the start of the array.
    InitEffectBlendTables(tables, tables + kEffectBlendKinds);
  }

  // The log of one DrawFrame with markers shown by their text only.
  std::vector<std::string> Draw(bool opaque, bool translucent, u32 filter = kOpaqueAll) {
    // Passes a null camera, so the frame's own is used. The expectation inside the lambda is
    // non-fatal, so the log is still returned when DrawFrame fails.
    return Record([&] {
      EXPECT_TRUE(
          context->DrawFrame(&frame->frame, shader.get(), nullptr, 0, tables, nullptr, opaque, translucent, filter));
    });
  }
  // Keeps the lines that start with the marker prefix and cuts it off, so "BeginGpuMarker 0 Draw
  // 7" becomes "Draw 7" and state or stream calls drop out.
  static std::vector<std::string> Markers(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    const std::string prefix = "BeginGpuMarker 0 ";
    for (const std::string& line : log)
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
  }
  // Builds the log line expected for a binding: slot, pointer, stride, a fixed 0, then the step.
  // Vertex streams use the default step 1; the frame's stream in slot 1 is expected with stride 64
  // and step 0.
  std::string Stream(u32 slot, const void* s, u32 stride, u32 step = 1) const {
    using Log = ::talv::testing::CLogTarget;
    return "SetVertexStream " + std::to_string(slot) + " " + Log::Str(s) + " " + std::to_string(stride) + " 0 " +
           std::to_string(step);
  }
  std::string Declaration(const void* d) const {
    return "SetVertexDeclaration " + ::talv::testing::CLogTarget::Str(d);
  }

  std::unique_ptr<CMarkerShader> shader;
  CDX11VertexDeclaration* meshDeclaration = nullptr;
  CDX11VertexStream* meshStream = nullptr;
  u32 tables[2 * kEffectBlendKinds] = {};
};

TEST_F(BatchDrawTest, BlendTablesHoldTheWordsOfEachDrawKind) {
  EXPECT_EQ(std::vector<u32>(tables, tables + 7),
            (std::vector<u32>{0x554400, 0x114400, 0x111100, 0x114422, 0x111122, 0x1100, 0x1100}));
  // The second table differs from the first at kinds 0, 1 and 3, where the 44 digits become 11:
  // 0x554400 turns into 0x551100.
  EXPECT_EQ(std::vector<u32>(tables + 7, tables + 14),
            (std::vector<u32>{0x551100, 0x111100, 0x111100, 0x111122, 0x111122, 0x1100, 0x1100}));
}

TEST_F(BatchDrawTest, AnEmptyFrameRecordsOnlyBeginEndCleanUpAndRestores) {
  device->SetCullMode(kCullBack);
  device->SetDepthWrite(true);
  device->SetBlendEnable(0, false);
  const std::vector<std::string> log = Draw(true, true);
  const std::string decl = Declaration(context->GetVertexDeclaration());
  // Compares the whole log, so a cull, blend or depth call made for a frame without batches would
  // fail here. Slot 0 is bound for the frame and unbound after End.
  EXPECT_EQ(log, (std::vector<std::string>{"BeginGpuMarker 0 Begin", decl, Stream(0, stream, 32),
                                           "BeginGpuMarker 0 End", Stream(0, nullptr, 0)}));
  EXPECT_EQ(shader->beginCamera, &frame->frame.camera);
  // The tables belong to the caller, so the context must not keep pointing at them after the
  // frame.
  EXPECT_EQ(context->GetBlendTables(), nullptr);
}

TEST_F(BatchDrawTest, TranslucentPassSwitchesTechniquesAndStreams) {
  S_EFFECT_MESH_PART part{};
  // Two runs of equal techniques with a lone batch after them: 3, 3, 60, 60, 4 should open three
  // techniques, not five.
  SetFront({test::VertexBatch(3), test::VertexBatch(3), test::InstanceBatch(60, &part),
            test::InstanceBatch(60, &part), test::VertexBatch(4)});
  device->SetCullMode(kCullBack);
  device->SetDepthWrite(true);
  device->SetBlendEnable(0, false);
  const std::vector<std::string> log = Draw(false, true);
  const std::string decl = Declaration(context->GetVertexDeclaration());
  // The second Draw 60 sets the mesh declaration and stream again, but the log shows them once,
  // because setting what is already bound records nothing. Slot 0 and the frame's declaration
  // return before technique 4 begins. The three states are put back in the reverse of the order
  // they were set.
  const std::vector<std::string> expected = {
      "BeginGpuMarker 0 Begin",
      decl,
      Stream(0, stream, 32),
      "SetCullMode 1",
      "SetBlendEnable 0 1",
      "SetDepthWrite 0",
      "BeginGpuMarker 0 BeginTechnique 3",
      "BeginGpuMarker 0 Draw 3",
      "BeginGpuMarker 0 Draw 3",
      "BeginGpuMarker 0 EndTechnique",
      Stream(1, stream, 64, 0),
      "BeginGpuMarker 0 BeginTechnique 60",
      "BeginGpuMarker 0 Draw 60",
      Declaration(meshDeclaration),
      Stream(0, meshStream, 48),
      "BeginGpuMarker 0 Draw 60",
      "BeginGpuMarker 0 EndTechnique",
      Stream(0, stream, 32),
      decl,
      "BeginGpuMarker 0 BeginTechnique 4",
      "BeginGpuMarker 0 Draw 4",
      "BeginGpuMarker 0 EndTechnique",
      "BeginGpuMarker 0 End",
      Stream(0, nullptr, 0),
      "SetDepthWrite 1",
      "SetBlendEnable 0 0",
      "SetCullMode 2",
  };
  EXPECT_EQ(log, expected);
}

TEST_F(BatchDrawTest, ABatchFlagRestartsAnUnchangedTechnique) {
  S_EFFECT_BATCH flagged = test::VertexBatch(7);
  flagged.flags = 1;
  S_EFFECT_BATCH first = test::VertexBatch(7);
  first.flags = 1;  // the first batch's flag is not looked at
  // The middle batch has no flag and continues the open technique. The third has one, so
  // OnBatchFlag comes first, then the technique is ended and begun again although its number is
  // still 7.
  SetFront({first, test::VertexBatch(7), flagged});
  EXPECT_EQ(Markers(Draw(false, true)),
            (std::vector<std::string>{"Begin", "BeginTechnique 7", "Draw 7", "Draw 7", "OnBatchFlag", "EndTechnique",
                                      "BeginTechnique 7", "Draw 7", "EndTechnique", "End"}));
}

TEST_F(BatchDrawTest, LastInstanceBatchUnbindsStream1) {
  S_EFFECT_MESH_PART part{};
  SetFront({test::InstanceBatch(70, &part)});
  const std::vector<std::string> log = Draw(false, true);
  // Gives the position of a line in the log, or log.size() when the line is absent.
  const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at(Stream(1, stream, 64, 0)), at("BeginGpuMarker 0 BeginTechnique 70"));
  EXPECT_LT(at(Stream(1, nullptr, 0)), at("BeginGpuMarker 0 EndTechnique"));
  // Without this check a missing EndTechnique would sit at log.size() and the comparison above
  // would still hold.
  EXPECT_LT(at("BeginGpuMarker 0 EndTechnique"), i64(log.size()));
}

TEST_F(BatchDrawTest, OpaqueFiltersPickTheirBatchesNearestFirst) {
  // Listed as 30, 55, 86 and expected in the opposite order, so the back list is walked from its
  // end.
  SetBack({test::VertexBatch(30, 0, 4, 6), test::VertexBatch(55, 0, 4, 6), test::VertexBatch(86, 0, 4, 6)});
  struct Case {
    u32 filter;
    std::vector<std::string> markers;
  };
  // The special filter takes 86 and 55, the ordinary one only 30. In the ordinary case the two
  // skipped batches come first and an EndTechnique arrives before any BeginTechnique, so a shader
  // has to accept that call with no technique open.
  const Case cases[] = {
      {kOpaqueSpecial,
       {"Begin", "BeginTechnique 86", "Draw 86", "EndTechnique", "BeginTechnique 55", "Draw 55", "EndTechnique", "End"}},
      {kOpaqueOrdinary, {"Begin", "EndTechnique", "BeginTechnique 30", "Draw 30", "EndTechnique", "End"}},
      {kOpaqueAll,
       {"Begin", "BeginTechnique 86", "Draw 86", "EndTechnique", "BeginTechnique 55", "Draw 55", "EndTechnique",
        "BeginTechnique 30", "Draw 30", "EndTechnique", "End"}},
  };
  // Each case draws the same frame again, so DrawFrame must leave the back list as it found it.
  for (const Case& c : cases) EXPECT_EQ(Markers(Draw(true, false, c.filter)), c.markers) << "filter " << c.filter;
}

TEST_F(BatchDrawTest, OpaquePassWritesDepthWithoutBlending) {
  SetBack({test::VertexBatch(20, 0, 4, 6)});
  // The starting states are the opposite of what the pass needs, so each change reaches the log; a
  // state that already matched would record nothing.
  device->SetBlendEnable(0, true);
  device->SetDepthWrite(false);
  device->SetCullMode(kCullBack);
  const std::vector<std::string> log = Draw(true, false);
  for (const char* line : {"SetCullMode 1", "SetBlendEnable 0 0", "SetDepthWrite 1"}) EXPECT_TRUE(Has(log, line));
  // Read from the device after the frame: the values set above must be back, not the ones the pass
  // used.
  EXPECT_TRUE(device->GetBlendEnable(0));
  EXPECT_FALSE(device->GetDepthWrite());
  EXPECT_EQ(device->GetCullMode(), kCullBack);
}

TEST_F(BatchDrawTest, StatesChangedByTheShaderArePutBack) {
  device->SetAlphaTest(true);
  device->SetAlphaTestFunc(kCompareLess, 7);
  device->SetBlendFunction(0x1100);
  SetFront({test::VertexBatch(1)});
  // Changes three states in Begin that the test set beforehand, so the restore has to cover what
  // the shader does as well as what the passes do. It lives on the stack, which works because
  // AddRef and Release are empty.
  class CStateShader final : public IEffectShader {
   public:
    explicit CStateShader(CDX11SynergisticGraphicsContext* c) : m_c(c) {}
    bool Begin(CEffectDrawContext*, const S_CAMERA*, const S_EFFECT_LIGHT_BLOCK*, const S_EFFECT_LIGHT_SET*, u32,
               u32) override {
      m_c->SetAlphaTest(false);
      m_c->SetAlphaTestFunc(kCompareGreaterEqual, 0);
      m_c->SetBlendFunction(0x554400);
      return true;
    }
    void End(CEffectDrawContext*) override {}
    void BeginTechnique(CEffectDrawContext*, u32) override {}
    void EndTechnique(CEffectDrawContext*) override {}
    void AddRef() override {}
    void Release() override {}

   private:
    CDX11SynergisticGraphicsContext* m_c;
  } states(device);
  // Fatal on failure, since the state checks below mean nothing unless the frame was drawn.
  ASSERT_TRUE(context->DrawFrame(&frame->frame, &states, nullptr, 0, tables, nullptr, false, true, 0));
  EXPECT_TRUE(device->GetAlphaTest());
  EXPECT_EQ(device->GetAlphaFunc(), kCompareLess);
  EXPECT_EQ(device->GetAlphaRef(), 7u);
  EXPECT_EQ(device->GetBlendWord(0), 0x1100u);
}

TEST_F(BatchDrawTest, RefusedBeginDrawsNothingAndBeginTakesTheOptions) {
  SetFront({test::VertexBatch(1)});
  frame->frame.beginOptions = 0x30;
  frame->frame.hasBeginOptions = 1;
  shader->beginResult = false;
  S_CAMERA camera{};
  // A refused Begin still counts as success for DrawFrame, but no draw and no End may follow it.
  const std::vector<std::string> log = Record(
      [&] { EXPECT_TRUE(context->DrawFrame(&frame->frame, shader.get(), nullptr, 0, tables, &camera, true, true, 0)); });
  EXPECT_EQ(Markers(log), (std::vector<std::string>{"Begin"}));
  EXPECT_EQ(shader->beginFlags, 0x30u);
  // A camera passed by the caller takes the place of the frame's own.
  EXPECT_EQ(shader->beginCamera, &camera);
}

TEST_F(BatchDrawTest, DrawFrameNeedsAStreamAndAShader) {
  frame->frame.vertexStream = nullptr;
  EXPECT_FALSE(context->DrawFrame(&frame->frame, shader.get(), nullptr, 0, tables, nullptr, true, true, 0));
  // Put back so that the next refusal can only come from the missing shader.
  frame->frame.vertexStream = stream;
  // No shader given and no default shader behind the context.
  EXPECT_FALSE(context->DrawFrame(&frame->frame, nullptr, nullptr, 0, tables, nullptr, true, true, 0));
  // A default-constructed context that was never attached to a device; frame and shader are both
  // valid here.
  CEffectDrawContext detached;
  EXPECT_FALSE(detached.DrawFrame(&frame->frame, shader.get(), nullptr, 0, tables, nullptr, true, true, 0));
}

// ---- GPU-simulated elements ----

// Elements as the particle effect lays them out: the record (flags at 8,
// particle count at 12, the parameter block's self-relative offset at 20,
// particle and draw buffers at 448 and 456), then the parameter block
// (record size, draw mode at +4, draw state at +32, colour at +48).
struct GpuElement {
  // 512 bytes of record followed by 64 of parameter block, zeroed so that fields not written below
  // read as 0.
  std::vector<u8> bytes = std::vector<u8>(512 + 64, 0);

  GpuElement(u32 flags, u16 mode, u16 vertexKind, u16 drawFlags, const void* particles, const void* draw) {
    auto put = [&](u32 at, const void* v, size_t n) { std::memcpy(bytes.data() + at, v, n); };
    // The offset is relative to its own field: 20 + 492 = 512, where the block starts. The count
    // and record size give the 4800 checked later (100 * 48), and the colour's top byte 0x40 gives
    // the alpha reference.
    const u32 count = 100, params = 512 - 20, recordSize = 48, colour = 0x40FFFFFF;
    put(8, &flags, 4);
    put(12, &count, 4);
    put(20, &params, 4);
    // Copies the pointer value itself into the record, not what it points to; no reference is
    // taken.
    put(448, &particles, 8);
    put(456, &draw, 8);
    S_EFFECT_DRAW_ITEM state{};
    state.flags = drawFlags;
    state.drawKind = 2;
    state.vertexKind = vertexKind;
    state.textureSlot = 5;
    put(512, &recordSize, 4);
    put(516, &mode, 2);
    put(512 + 32, &state, sizeof state);
    put(512 + 48, &colour, 4);
  }
};

class CElementLoader final : public test::CTestEffectLoader {
 public:
  // Ignores the effect and serves the test's list by index; null past the end stops the walk. The
  // result points into the element's own bytes, so the elements must outlive the draw.
  S_EFFECT_ELEMENT* GetElement(CEffect*, u32 index, u32* kind) const override {
    if (index >= elements.size()) return nullptr;
    *kind = 0;
    return reinterpret_cast<S_EFFECT_ELEMENT*>(elements[index]->bytes.data());
  }
  std::vector<GpuElement*> elements;
};

TEST_F(BatchDrawTest, GPUElementsDrawFromTheirOwnBuffers) {
  CDX11Buffer* particles = device->CreateRawBuffer(nullptr, 4096, kUsageDefault, 0x88, true);
  CDX11Buffer* draw = device->CreateRawBuffer(nullptr, 4096, kUsageDefault, 0x88, false);
  ASSERT_NE(particles, nullptr);
  ASSERT_NE(draw, nullptr);
  resources.push_back(particles);
  resources.push_back(draw);
  // The pointer stored in the draw buffer gets a reference of its own, because the fixture's
  // resource list already holds one to the same stream.
  AddResourceRef(meshStream);
  draw->m_object = meshStream;  // the draw buffer's vertex-buffer view

  // Of these five only the first and last may be drawn. The second lacks flag 0x200, the third has
  // mode 1 and the fourth has no draw buffer; modes 0 and 2 pass.
  GpuElement drawn(0x200, 0, 1, kItemBatchFlag | kItemAlphaTest, particles, draw);
  GpuElement onCpu(0, 0, 1, 0, particles, draw);
  GpuElement otherMode(0x200, 1, 1, 0, particles, draw);
  GpuElement noDrawBuffer(0x200, 2, 1, 0, particles, nullptr);
  GpuElement secondMode(0x200, 2, 2, 0, particles, draw);
  CElementLoader loader;
  loader.elements = {&drawn, &onCpu, &otherMode, &noDrawBuffer, &secondMode};
  // The loader is process-wide state, so the earlier one is kept and put back at the end, before
  // the local one goes out of scope.
  const IParticleEffectLoader* previous = GetParticleEffectLoader();
  SetParticleEffectLoader(&loader);

  talv::fixtures::XfFile file;
  talv::fixtures::XfContainer container;
  talv::fixtures::XfEffect effect;
  effect.body = test::TestEffectBody(0);
  container.effects = {effect};
  file.containers = {container};
  const std::vector<u8> bytes = talv::fixtures::WriteEffectDataFile(file);
  CByteArrayInputStream in;
  in.Open(bytes.data(), 0, bytes.size());
  test::CTestHeap heap;
  CEffectObject* object = CEffectObject::CreateFromStream(&in, heap.Get(), nullptr);
  ASSERT_NE(object, nullptr);

  const S_EFFECT_TEXTURE_LIST textures = {0, nullptr};
  const std::vector<std::string> log = Record([&] {
    EXPECT_TRUE(context->DrawGPUElements(object->GetContainer(0), &textures, &frame->frame, shader.get(), nullptr, 0,
                                         tables, nullptr));
  });
  const std::string t1 = std::to_string(EffectTechniqueTable[1]), t2 = std::to_string(EffectTechniqueTable[2]);
  // Unlike DrawFrame, this path acts on the flag of the very first element: OnBatchFlag comes
  // before any technique has begun.
  EXPECT_EQ(Markers(log), (std::vector<std::string>{"Begin", "OnBatchFlag", "BeginTechnique " + t1, "Draw " + t1,
                                                    "EndTechnique", "BeginTechnique " + t2, "Draw " + t2,
                                                    "EndTechnique", "End"}));
  // Both drawn elements share one draw buffer, so its stream is bound once for the two.
  EXPECT_EQ(std::count(log.begin(), log.end(), Stream(0, meshStream, 32)), 1);
  ASSERT_EQ(shader->drawn.size(), 2u);
  const S_EFFECT_BATCH& b = shader->drawn[0];
  EXPECT_EQ(b.Primitive(), kPrimitiveGPUElement);
  EXPECT_EQ(b.DrawKind(), 2u);
  EXPECT_EQ(b.TextureSlot(), 5u);
  EXPECT_EQ(b.VertexCount(), 0u);
  // The end of the particle data in bytes: 100 particles of 48 bytes each.
  EXPECT_EQ(b.firstVertex, 4800u);
  EXPECT_EQ(b.resource, reinterpret_cast<uptr>(particles));
  EXPECT_EQ(b.userValue, reinterpret_cast<uptr>(&textures));
  // The reference is the inverse of the colour's alpha: 255 - 64 = 191.
  EXPECT_EQ(b.alphaRef, 255 - 0x40);
  // The last element has the same colour but no kItemAlphaTest, so its reference stays 0.
  EXPECT_EQ(shader->drawn[1].alphaRef, 0);

  EXPECT_FALSE(context->DrawGPUElements(nullptr, &textures, &frame->frame, shader.get(), nullptr, 0, tables, nullptr));
  object->Destroy();
  SetParticleEffectLoader(previous);
}

}  // namespace
}  // namespace orgl::batch_draw_test
