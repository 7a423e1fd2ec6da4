// Every command as its recorder writes it and the decoder reads it back, the
// decoder's checks of malformed lists, and the recorders' use of the mirror.
#include <cstring>
#include <functional>
#include <thread>

#include "engine/gfx/buffer.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"

namespace {

using namespace orgl;
using talv::testing::CLogTarget;
using talv::testing::DecodeLog;
using talv::testing::Drop;

// Builds a distinct, non-null pointer from a small number, for example 13 becomes 0xD000. No
// object lies there, so it may only be used where the recorder stores the address and the list is
// dropped before it is executed.
template <class T>
T* Fake(uptr n) {
  return reinterpret_cast<T*>(n * 0x1000);
}
// Gives the text the log target prints for the pointer that Fake makes from the same number, in
// decimal: P(13) is "p53248". The two must keep the same factor.
std::string P(uptr n) { return "p" + std::to_string(n * 0x1000); }

// Serves as an operand: its address is recorded and compared as text, and the log target prints
// the call.
void NoCall(const S_COMMAND_CALL*, void*) {}

// Nothing recorded here reaches the dispatcher: the lists are never
// submitted (no automatic submit) and the buffer is reset afterwards.
class CommandStreamTest : public talv::testing::StreamTest {
 protected:
  // The count is far above what a test here records, so recording alone never hands a list over.
  // Without it a list with Fake pointers could be executed in the middle of a test.
  S_CONTEXT_SETTINGS Settings() override {
    S_CONTEXT_SETTINGS s;
    s.autoSubmitCount = 100000;
    return s;
  }
  // A fatal assertion in the base SetUp only returns from that function, so the failure has to be
  // asked for before the device is used here.
  void SetUp() override {
    StreamTest::SetUp();
    if (HasFatalFailure()) return;
    texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
    // Twenty bytes are asked for, but the buffer works in whole 16-byte registers. The tests
    // therefore fill and expect 32 bytes, which is 8 words.
    constants = device->CreateConstantBuffer(20);
    ASSERT_TRUE(texture && constants);
  }
  // The list goes first, because commands still in it may name the texture and the constant
  // buffer. Dropping the objects before it would leave recorded pointers to released objects.
  void ReleaseStreamObjects() override {
    device->ResetList();
    Drop(texture);
    Drop(constants);
  }

  CDX11Surface* Back() const { return device->GetBackBufferSurface(); }
  CDX11Surface* Depth() const { return device->GetDepthSurface(); }

  CDX11Texture* texture = nullptr;
  CDX11ConstantBuffer* constants = nullptr;
};

// One expected command: its opcode, its full length in words with the header counted, the recorder
// call that writes it, and the lines the decoder logs for it. The lines are empty for commands
// that reach no target operation, such as the nop and the fence.
struct S_ROW {
  u32 opcode;
  u32 length;
  std::function<void(CDX11GraphicsDevice*)> record;
  std::vector<std::string> lines;
};

// The rows run in order on one device, so earlier rows set up later ones. The viewport row
// supplies the rectangles of the first push, pushes and pops balance, the second constant buffer
// bind depends on the first, and the 2-D draws lie between Begin2D and End2D. Moving a row can
// change the length or text of another.
TEST_F(CommandStreamTest, EveryCommandDecodesToItsOperationAndEndsAtItsLength) {
  CDX11Surface* back = Back();
  CDX11Surface* depth = Depth();
  const std::string backName = CLogTarget::Str(static_cast<const void*>(back));
  const std::string depthName = CLogTarget::Str(static_cast<const void*>(depth));
  // The log prints the view the binding selects, not the texture, so the expected text is taken
  // from the binding itself.
  const std::string viewName = CLogTarget::Str(static_cast<const void*>(texture->m_binding.SelectedView()));
  const std::string cbName = CLogTarget::Str(static_cast<const void*>(constants));
  u32* cbData = nullptr;
  {
    u32 size = 0;
    // Writing through Lock and Unlock is what makes the buffer count as changed, so that its first
    // bind carries the data. The pointer is read again for cbBytes after Unlock, so the test
    // relies on the storage staying where it is.
    cbData = static_cast<u32*>(constants->Lock(kLockWrite, &size));
    ASSERT_NE(cbData, nullptr);
    for (u32 i = 0; i < 8; ++i) cbData[i] = i + 1;
    constants->Unlock();
  }
  const f32 plane[4] = {1, 2, 3, 4};
  // Three vertices of 6 bytes make 18 bytes, which round up to 5 words. With two words in front
  // the inline draw is 7 words long, while the log shows the 18 bytes without the padding.
  const u8 vertices[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const u32 twelve[3] = {0x01020304, 5, 6};
  const u8 fifteen[15] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5};
  const f32 rect[4] = {1, 2, 3, 4}, tex4[4] = {0, 0.5f, 1, 0.25f};
  const f32 quad[8] = {1, 2, 3, 4, 5, 6, 7, 8}, tex8[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  const f32 tri[6] = {1, 2, 3, 4, 5, 6}, tex6[6] = {0, 0, 1, 0, 0, 1};
  const u32 colours[4] = {10, 20, 30, 40};
  const std::string cbBytes = CLogTarget::Bytes(cbData, 32);
  const std::string quadText = "1 2 3 4 5 6 7 8 0 0 1 0 0 1 1 1 ";
  const std::string triText = "1 2 3 4 5 6 0 0 1 0 0 1 ";
  const std::string fnName = CLogTarget::Str(reinterpret_cast<const void*>(&NoCall));

  // Lengths follow from the operands. A pointer takes two words, so a shader bind is 1 + 2 = 3. A
  // push takes 6 words without a colour surface, 2 more with one, and 8 more when it carries two
  // rectangles: 6, 8 and 16 in the rows below. Logged numbers are decimal, so 0x37 appears as 55
  // and 0x554400 as 5587968. A blend function given without a target is logged with target 255.
  const std::vector<S_ROW> rows = {
      {0, 3, [](auto* d) { d->BeginFrame(0x37, 0xFF000000u, 1.0f, 0); },
       {"PrepareFrame", "BeginFrame 55 4278190080 1 0"}},
      {5, 7, [](auto* d) { d->SetViewport({10, 20, 1, 2, 0.25f, 0.75f}); }, {"SetViewports 1 1,2,10,20,0.25,0.75"}},
      // The frame's surface remembers the viewport it had.
      {2, 16, [&](auto* d) { d->PushRenderTargets(&back, nullptr, 1, false, 0, 0, 1.0f, 0); },
       {"PushRenderTargets null 1 " + backName + " 1,2,10,20 1,2,10,20 0 0 1 0"}},
      {3, 2, [](auto* d) { d->EndRenderTarget(0); }, {"PopRenderTargets 0"}},
      {2, 8, [&](auto* d) { d->BeginRenderTargetWithDepth(&back, depth, 1, true, 0x11, 0x80402010u, 0.5f, 7); },
       {"PushRenderTargets " + depthName + " 1 " + backName + " whole whole 17 2151686160 0.5 7"}},
      {3, 2, [](auto* d) { d->EndRenderTarget(kPopCopyDepth); }, {"PopRenderTargets 1073741824"}},
      {2, 6, [&](auto* d) { d->BeginDepthTarget(depth, true, 0x10, 0.0f, 3); },
       {"PushRenderTargets " + depthName + " 0 whole whole 16 0 0 3"}},
      {3, 2, [](auto* d) { d->EndRenderTarget(0); }, {"PopRenderTargets 0"}},
      {4, 3, [](auto* d) { d->Clear(0x31, 0x11223344u, 0.25f, 9); }, {"Clear 49 287454020 0.25 9"}},
      {6, 1, [](auto* d) { d->SetDepthWrite(false); }, {"SetDepthWrite 0"}},
      {7, 1, [](auto* d) { d->SetColorWriteMask(2, true, false); }, {"SetColorWriteMask 2 1 1 1 0"}},
      {8, 1, [](auto* d) { d->SetMultisample(true); }, {"SetMultisample 1"}},
      {9, 1, [](auto* d) { d->SetAntialiasedLines(true); }, {"SetAntialiasedLines 1"}},
      {10, 2, [](auto* d) { d->SetBlendFunction(3, 0x554400); }, {"SetBlendFunction 3 5587968"}},
      {10, 2, [](auto* d) { d->SetBlendFunction(0x1100u | 0x2); }, {"SetBlendFunction 255 4354"}},
      {11, 1, [](auto* d) { d->SetBlendEnable(5, true); }, {"SetBlendEnable 5 1"}},
      {12, 1, [](auto* d) { d->SetFillMode(2); }, {"SetFillMode 2"}},
      {13, 3, [](auto* d) { d->SetVertexShader(Fake<CDX11HLVertexShader>(13)); }, {"SetVertexShader " + P(13)}},
      {14, 3, [](auto* d) { d->SetPixelShader(Fake<CDX11HLPixelShader>(14)); }, {"SetPixelShader " + P(14)}},
      {15, 3, [](auto* d) { d->SetGeometryShader(Fake<CDX11HLGeometryShader>(15)); }, {"SetGeometryShader " + P(15)}},
      {16, 3, [](auto* d) { d->SetHullShader(Fake<CDX11HLHullShader>(16)); }, {"SetHullShader " + P(16)}},
      {17, 3, [](auto* d) { d->SetDomainShader(Fake<CDX11HLDomainShader>(17)); }, {"SetDomainShader " + P(17)}},
      {18, 3, [](auto* d) { d->SetComputeShader(Fake<CDX11HLComputeShader>(18)); }, {"SetComputeShader " + P(18)}},
      {19, 1, [](auto* d) { d->SetScissorEnable(true); }, {"SetScissorEnable 1"}},
      {20, 5, [](auto* d) { d->SetScissorRect({3, 4, 5, 6}); }, {"SetScissorRects 1 3,4,5,6"}},
      {21, 1, [](auto* d) { d->SetDepthTest(false); }, {"SetDepthTest 0"}},
      {22, 1, [](auto* d) { d->SetDepthFunc(6); }, {"SetDepthFunc 6"}},
      {23, 1, [](auto* d) { d->SetAlphaTest(true); }, {"SetAlphaTest 1"}},
      {24, 1, [](auto* d) { d->SetAlphaTestFunc(5, 77); }, {"SetAlphaFunc 5 77"}},
      {25, 1, [](auto* d) { d->SetStencilEnable(true); }, {"SetStencilEnable 1"}},
      {26, 2, [](auto* d) { d->SetStencilFunc(3, 0x12, 0x34); }, {"SetStencilFunc 3 18 52"}},
      {27, 2, [](auto* d) { d->SetStencilOps(1, 2, 3); }, {"SetStencilOps 1 2 3"}},
      {28, 1, [](auto* d) { d->SetStencilWriteMask(0x5A); }, {"SetStencilWriteMask 90"}},
      {29, 1, [](auto* d) { d->SetCullMode(3); }, {"SetCullMode 3"}},
      {30, 5, [&](auto* d) { d->SetTextureSampler(4, 15, &texture->m_binding); },
       {"SetTextureSampler 4 15 " + std::to_string(texture->m_binding.samplerKey) + " " + viewName}},
      {31, 3, [](auto* d) { d->SetPixelUav(7, Fake<plat::gpu::UnorderedAccessView>(31)); }, {"SetPixelUav 7 " + P(31)}},
      {32, 3, [](auto* d) { d->SetComputeUav(6, Fake<plat::gpu::UnorderedAccessView>(32)); },
       {"SetComputeUav 6 " + P(32)}},
      {33, 3, [](auto* d) { d->SetShaderResource(5, 127, Fake<CDX11Buffer>(33)); },
       {"SetShaderResource 5 127 " + P(33)}},
      {34, 1, [](auto* d) { d->SetDepthBiasEnable(true); }, {"SetDepthBiasEnable 1"}},
      {35, 3, [](auto* d) { d->SetDepthBias(1.5f, -2.0f); }, {"SetDepthBias 1.5 -2"}},
      {36, 2, [](auto* d) { d->SetClipPlaneMask(0xF0); }, {"SetClipPlaneMask 240"}},
      {37, 5, [&](auto* d) { d->SetClipPlane(7, plane); }, {"SetClipPlane 7 1 2 3 4"}},
      {38, 1, [](auto* d) { d->SetPointSprite(3); }, {"SetPointSprite 3"}},
      {39, 2, [](auto* d) { d->SetPointSize(2.5f); }, {"SetPointSize 2.5"}},
      {40, 4, [](auto* d) { d->SetVertexStream(31, Fake<CDX11VertexStream>(40), 200, 12, 0); },
       {"SetVertexStream 31 " + P(40) + " 200 12 0"}},
      {41, 3, [](auto* d) { d->SetIndexStream(Fake<CDX11IndexStream>(41)); }, {"SetIndexStream " + P(41)}},
      {42, 3, [](auto* d) { d->SetVertexDeclaration(Fake<CDX11VertexDeclaration>(42)); },
       {"SetVertexDeclaration " + P(42)}},
      {43, 4, [](auto* d) { d->SetStreamOutTarget(3, Fake<plat::gpu::Buffer>(43), 64); },
       {"SetStreamOutTarget 3 " + P(43) + " 64"}},
      // The data goes along once after each change: 3 + 32 / 4 words, then 3.
      {44, 11, [&](auto* d) { d->SetConstantBuffer(5, 13, constants); },
       {"SetConstantBuffer 5 13 " + cbName + " data " + cbBytes}},
      {44, 3, [&](auto* d) { d->SetConstantBuffer(5, 13, constants); }, {"SetConstantBuffer 5 13 " + cbName}},
      {45, 3, [](auto* d) { d->Draw(5, 1, 2); }, {"Draw 5 1 2"}},
      {46, 3, [](auto* d) { d->DrawIndexed(3, 4, 5); }, {"DrawIndexed 3 4 5"}},
      {47, 2, [](auto* d) { d->DrawAllIndexedInstanced(8, 9); }, {"DrawAllIndexedInstanced 8 9"}},
      {48, 4, [](auto* d) { d->DrawIndexedInstanced(1, 2, 3, 4); }, {"DrawIndexedInstanced 1 2 3 4"}},
      {49, 5, [](auto* d) { d->DrawInstanced(4, 5, 6, 7, 8); }, {"DrawInstanced 4 5 6 7 8"}},
      {50, 4, [](auto* d) { d->DrawInstancedIndirect(0, Fake<CDX11Buffer>(50), 16); },
       {"DrawInstancedIndirect 0 " + P(50) + " 16"}},
      {51, 1, [](auto* d) { d->DrawAuto(1); }, {"DrawAuto 1"}},
      {52, 7, [&](auto* d) { d->DrawInlineVertices(4, 3, vertices, 6); },
       {"DrawInlineVertices 4 3 6 " + CLogTarget::Bytes(vertices, 18)}},
      {52, 2, [&](auto* d) { d->DrawInlineVertices(4, 0, vertices, 6); }, {"DrawInlineVertices 4 0 6 "}},
      {53, 1, [](auto* d) { d->SetPassFlag(true); }, {"SetPassFlag 1"}},
      {54, 1, [](auto* d) { d->SetPassFlag(false); }, {"SetPassFlag 0"}},
      {55, 4, [](auto* d) { d->Dispatch(1, 2, 3); }, {"Dispatch 1 2 3"}},
  };
  // The rows are joined in recording order: this table, then the rows generated for the stages,
  // then the rest.
  std::vector<S_ROW> all = rows;
  // 56-61 and 62-67: one per stage, in the commands' stage order.
  const u32 stages[6] = {kStageVertex, kStagePixel, kStageGeometry, kStageHull, kStageDomain, kStageCompute};
  for (u32 i = 0; i < 6; ++i) {
    // The stage is captured by value because the lambda runs after this loop has ended. The data
    // arrays are captured by reference, which works since they live until the end of the test.
    const u32 stage = stages[i];
    // The length is the header, one word holding 0x30000020, and three data words for 12 bytes: 5.
    // The word is logged in decimal as 805306400.
    all.push_back({56 + i, 5, [&, stage](auto* d) { d->SetShaderConstants(stage, 0x30000020, twelve, 12); },
                   {"SetShaderConstants " + std::to_string(stage) + " 805306400 " + CLogTarget::Bytes(twelve, 12)}});
  }
  for (u32 i = 0; i < 6; ++i) {
    // Captured by value for the same reason as above. The length of 7 is the header, the word
    // 0x10000000, one word packing 2, 3 and 5, and four data words. The log shows 3 * 5 = 15
    // bytes, without the padding byte.
    const u32 stage = stages[i];
    // Fifteen bytes round up to four words on both sides.
    all.push_back({62 + i, 7, [&, stage](auto* d) { d->SetShaderConstantArray(stage, 0x10000000, 2, 3, 5, fifteen); },
                   {"SetShaderConstantArray " + std::to_string(stage) + " 268435456 2 3 5 " +
                    CLogTarget::Bytes(fifteen, 15)}});
  }
  // The 2-D draws need the Begin2D row before them and End2D after them. Marker text is stored
  // with its NUL in whole words: "abc" fills one word, so the command has 3, while "abcd" needs a
  // fifth byte and so a second word, which makes 4. A nop is its header plus the words it skips,
  // so RecordNop(3) is 4 long.
  const std::vector<S_ROW> rest = {
      {68, 1, [](auto* d) { d->Begin2D(); }, {"Begin2D"}},
      {70, 3, [](auto* d) { d->Set2DPixelShader(5, Fake<CDX11HLPixelShader>(70)); }, {"Set2DPixelShader 5 " + P(70)}},
      {71, 3, [](auto* d) { d->Set2DVertexShader(Fake<CDX11HLVertexShader>(71)); }, {"Set2DVertexShader " + P(71)}},
      {72, 5, [](auto* d) { d->Draw2DStreamset(Fake<CDX112DStreamset>(72), 4, 5); },
       {"Draw2DStreamset " + P(72) + " 4 5"}},
      {73, 11, [&](auto* d) { d->DrawRect2D(rect, tex4, 7, 0.5f); }, {"DrawRect2D 1 2 3 4 0 0.5 1 0.25 7 0.5"}},
      {74, 19, [&](auto* d) { d->DrawQuad2D(quad, tex8, 8, 0.25f); }, {"DrawQuad2D " + quadText + "8 0.25"}},
      {75, 22, [&](auto* d) { d->DrawColoredQuad2D(quad, tex8, colours, 0.75f); },
       {"DrawColoredQuad2D " + quadText + "10 20 30 40 0.75"}},
      {76, 15, [&](auto* d) { d->DrawTriangle2D(tri, tex6, 9, 1.0f); }, {"DrawTriangle2D " + triText + "9 1"}},
      {77, 17, [&](auto* d) { d->DrawColoredTriangle2D(tri, tex6, colours, 0.0f); },
       {"DrawColoredTriangle2D " + triText + "10 20 30 0"}},
      {78, 7, [](auto* d) { d->DrawLine2D(1, 2, 3, 4, 5, 0.5f); }, {"DrawLine2D 1 2 3 4 5 0.5"}},
      {69, 1, [](auto* d) { d->End2D(); }, {"End2D"}},
      // Null rectangles are the whole source target and destination.
      {79, 11, [&](auto* d) { d->CopyTargetRect(0, nullptr, back, nullptr); },
       {"CopyTargetRect 0 0 0 64 32 " + backName + " 0 0 64 32"}},
      {80, 5, [](auto* d) { d->CopyResource(Fake<plat::gpu::Resource>(80), Fake<plat::gpu::Resource>(81)); },
       {"CopyResource " + P(80) + " " + P(81)}},
      {81, 1, [](auto* d) { d->EnableGpuMarkers(true); }, {"EnableGpuMarkers 1"}},
      {82, 3, [](auto* d) { d->BeginGpuMarker(0xFF00FF00u, "abc"); }, {"BeginGpuMarker 4278255360 abc"}},
      {82, 4, [](auto* d) { d->BeginGpuMarker(1, "abcd"); }, {"BeginGpuMarker 1 abcd"}},
      {83, 1, [](auto* d) { d->EndGpuMarker(); }, {"EndGpuMarker"}},
      {84, 2, [](auto* d) { d->IssueFence(); }, {}},
      {85, 1, [](auto* d) { d->RebindAllState(); }, {"RebindAllState"}},
      {86, 5, [](auto* d) { d->CallFunction(&NoCall, Fake<void>(86)); }, {"CallFunction " + fnName + " " + P(86)}},
      {87, 1, [](auto* d) { d->RecordNop(0); }, {}},
      {87, 4, [](auto* d) { d->RecordNop(3); }, {}},
      {88, 1, [](auto* d) { d->SetAlphaToCoverage(true); }, {"SetAlphaToCoverage 1"}},
      {89, 1, [](auto* d) { d->BeginSamplerBatch(4); }, {"BeginSamplerBatch 4"}},
      {90, 1, [](auto* d) { d->EndSamplerBatch(4); }, {"EndSamplerBatch 4"}},
      {91, 2, [](auto* d) { d->SetSamplerAddress(2, 1, 2, 3); }, {"SetSamplerAddress 2 1 2 3"}},
      {92, 2, [](auto* d) { d->SetSamplerFilter(3, 2, 1, 0); }, {"SetSamplerFilter 3 2 1 0"}},
      {93, 2, [](auto* d) { d->SetSamplerLodBias(1, -0.5f); }, {"SetSamplerLodBias 1 -0.5"}},
      {94, 2, [](auto* d) { d->SetSamplerMinLod(0, 9); }, {"SetSamplerMinLod 0 9"}},
      {95, 2, [](auto* d) { d->SetSamplerAnisotropy(5, 7); }, {"SetSamplerAnisotropy 5 7"}},
      {96, 3, [](auto* d) { d->EndQuery(Fake<plat::gpu::Query>(96)); }, {"EndQuery " + P(96)}},
      {97, 3,
       [](auto* d) {
         // This command is put together by hand: three words are reserved, one for the header and
         // two for the pointer. It decodes to the same EndQuery operation as command 96.
         u32* at = d->BeginCommand(3);
         at[0] = kCmdEndQuery2;
         PutPointer(at + 1, Fake<plat::gpu::Query>(97));
       },
       {"EndQuery " + P(97)}},
  };
  all.insert(all.end(), rest.begin(), rest.end());

  // Taken before the first row, so that the complete list can be decoded once more after the loop.
  const u32* listStart = device->GetWritePointer();
  std::vector<std::string> everything;
  // Indexed by opcode, so the opcode of a row must be below kCommandCount.
  bool seen[kCommandCount] = {};
  for (const S_ROW& row : all) {
    const u32* from = device->GetWritePointer();
    row.record(device);
    // The difference between the two write pointers is the command's length. This holds because no
    // submit or reset comes between the rows.
    const std::vector<u32> words = WordsSince(from);
    // This has to be a fatal check, since the next line reads the first word and a recorder that
    // wrote nothing would leave the vector empty.
    ASSERT_EQ(words.size(), row.length) << "command " << row.opcode;
    EXPECT_EQ(OpcodeOf(words[0]), row.opcode);
    // Tells whether decoding ended exactly on the last word. The log alone would not show a
    // command whose decoded length differs from its recorded length.
    bool exact = false;
    EXPECT_EQ(DecodeLog(words, &exact), row.lines) << "command " << row.opcode;
    EXPECT_TRUE(exact) << "command " << row.opcode;
    everything.insert(everything.end(), row.lines.begin(), row.lines.end());
    seen[row.opcode] = true;
  }
  seen[kCmdEndFrame] = true;  // recorded with its submit below
  // A command added to the table without a row fails here, so the test keeps covering the whole
  // opcode range.
  for (u32 op = 0; op < kCommandCount; ++op) EXPECT_TRUE(seen[op]) << "command " << op << " has no row";
  // The whole list decodes in one pass to the same operations.
  bool exact = false;
  // Decoding in one pass shows that each command's length leads to the header of the next, which
  // the checks on single commands cannot show.
  EXPECT_EQ(DecodeLog(WordsSince(listStart), &exact), everything);
  EXPECT_TRUE(exact);
  // The fence word was written pending (the decoder works on a copy).
  EXPECT_EQ(device->GetWriteCount(), 0u);
}

// The frame is really executed here, so nothing with a Fake pointer may be recorded in this test.
TEST_F(CommandStreamTest, EndFrameHandsTheListOverWithCompletion) {
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  // The pointer stays usable after the hand-over because the next list is written right behind the
  // old one. That is why the log below runs across both.
  const u32* from = device->GetWritePointer();
  device->EndFrame(1);
  EXPECT_EQ(device->GetWriteCount(), 1u);
  EXPECT_EQ(device->GetExecutionCount(), 1u);
  // Command 1, and command 85 opening the next command list.
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{"EndFrame 1", "RebindAllState"}));
  // A list holding only that command 85 is not handed over.
  device->Submit(true);
  device->Submit(false);
  EXPECT_EQ(device->GetWriteCount(), 1u);
  device->Present();
}

// On a fresh device five states differ from the reset values and are recorded. They are then in
// the mirror, so the second reset finds nothing to write.
TEST_F(CommandStreamTest, ResetRenderStatesRecordsOnlyWhatDiffers) {
  const u32* from = device->GetWritePointer();
  device->ResetRenderStates();
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{"SetBlendEnable 0 1", "SetBlendFunction 255 5587968",
                                                      "SetAlphaFunc 4 100", "SetDepthFunc 3", "SetCullMode 1"}));
  from = device->GetWritePointer();
  device->ResetRenderStates();
  // Comparing write pointers is stricter than expecting an empty log, because a nop or a fence
  // would also decode to no lines.
  EXPECT_EQ(device->GetWritePointer(), from);
}

// Twenty calls or so leave six lines: a recorder writes nothing for a value the mirror already
// holds or for one it does not accept. The expected log depends on the order of the calls, since
// each one is compared with what the earlier ones left behind.
TEST_F(CommandStreamTest, StateRecordersCompareWithTheMirror) {
  const u32* from = device->GetWritePointer();
  device->SetDepthFunc(2);
  device->SetDepthFunc(2);
  device->SetDepthFunc(9);  // no such compare code: nothing
  device->SetCullMode(0);
  device->SetStencilOps(6, 0, 0);
  device->SetBlendFunction(0x00F000);  // a blend factor without a Direct3D value
  // Cut to bytes, 0x100 becomes 0 and 0x1FF becomes 255, so the call asks for what is already set
  // and adds no line.
  device->SetStencilFunc(7, 0x100, 0x1FF);  // reference and mask are bytes: as the defaults
  device->SetStencilFunc(2, 1, 255);
  device->SetStencilFunc(2, 1, 255);
  device->SetAlphaTestFunc(4, 100);
  // 0x164 cut to a byte is 0x64, which is 100, so this equals the call before it.
  device->SetAlphaTestFunc(4, 0x164);
  device->SetBlendFunction(2, 0x554400);
  device->SetBlendFunction(0x554400);  // target 2 holds it already; the others do not
  device->SetBlendFunction(0x554400);
  // A state command passed as a finished header goes through the same mirror as the recorders.
  // This one and the SetBlendEnable after it give a single line, and the alpha command below gives
  // none because function 4 with reference 100 is already set.
  device->RecordStateCommand(CommandHeader(kCmdBlendEnable, 0, 1));
  device->SetBlendEnable(0, true);
  device->RecordStateCommand(CommandHeader(kCmdAlphaFunc, 4, 100));
  EXPECT_EQ(LogSince(from),
            (std::vector<std::string>{"SetDepthFunc 2", "SetStencilFunc 2 1 255", "SetAlphaFunc 4 100",
                                      "SetBlendFunction 2 5587968", "SetBlendFunction 255 5587968",
                                      "SetBlendEnable 0 1"}));
  // The refused value 9 must not have reached the mirror either, or the getter would differ from
  // what was recorded.
  EXPECT_EQ(device->GetDepthFunc(), 2u);
  EXPECT_EQ(device->GetAlphaRef(), 100u);
}

// The frame is ended and presented in this test, so the list is executed. It therefore binds real
// textures and no Fake pointers.
TEST_F(CommandStreamTest, TextureBindsFollowTheMirrorAndTargetSetsUnbindTheirSurfaces) {
  CDX11Surface* back = Back();
  CDX11Texture* target = device->CreateTexture(64, 32, 1, 1, 0, 0);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  const u32* from = device->GetWritePointer();
  // The first bind is recorded and the identical second one is not, so the pair accounts for one
  // of the five lines counted below.
  device->SetTextureSampler(kStagePixel, 0, &texture->m_binding);
  device->SetTextureSampler(kStagePixel, 0, &texture->m_binding);
  // The same texture as another format code, then as itself again.
  device->SetTextureSamplerAsFormat(kStagePixel, 0, &texture->m_binding, 9);
  ASSERT_TRUE(texture->m_binding.overrideView);
  device->SetTextureSampler(kStagePixel, 0, &texture->m_binding);
  // Stage changes reach the mirrored keys.
  device->SetSamplerMinLod(kStagePixel, 3);
  // Setting the stage's minimum LOD rewrites the four-bit field in the key mirrored for slot 0.
  // The key then no longer equals the texture's own, so the next bind of the same texture is
  // recorded again.
  const u64 changed = device->GetMirroredSamplerKey(kStagePixel, 0);
  EXPECT_EQ((changed >> kSamplerMinLodShift) & 15, 3u);
  device->SetTextureSampler(kStagePixel, 0, &texture->m_binding);
  const std::vector<std::string> log = LogSince(from);
  ASSERT_EQ(log.size(), 5u);
  // The prefix of 20 characters covers the name and the pixel stage, which is 4. The rest holds
  // the key and view, which the comparisons below check against each other.
  EXPECT_EQ(log[1].substr(0, 20), "SetTextureSampler 4 ");
  EXPECT_NE(log[1], log[2]);
  EXPECT_EQ(log[0], log[2]);
  EXPECT_EQ(log[3], "SetSamplerMinLod 4 3");
  EXPECT_EQ(log[4], log[0]);  // back to the texture's own key

  // A target set of the texture's surface unbinds the texture bound from it.
  device->SetTextureSampler(kStagePixel, 3, &target->m_binding);
  // Starts after the bind to slot 3, so the log holds just the push and the unbind it causes.
  from = device->GetWritePointer();
  CDX11Surface* surface = target->GetSurface(0);
  ASSERT_TRUE(device->BeginRenderTarget(&surface, 1, true, 0, 0));
  std::vector<std::string> pushed = LogSince(from);
  ASSERT_EQ(pushed.size(), 2u);
  // The unbind follows the push as a separate command. It carries a key with all 64 bits set and a
  // null view. Direct3D 11 does not let a resource be a render target and a shader input at the
  // same time.
  EXPECT_EQ(pushed[1], "SetTextureSampler 4 3 18446744073709551615 null");
  // A null entry takes the current set's surface at that index.
  from = device->GetWritePointer();
  CDX11Surface* none[1] = {nullptr};
  ASSERT_TRUE(device->BeginRenderTarget(none, 1, true, 0, 0));
  EXPECT_EQ(device->GetRenderTargetSurface(0), surface);
  // Two target sets were pushed on top of the frame's own, so two pops are needed before the back
  // buffer is current again.
  device->EndRenderTarget(0);
  device->EndRenderTarget(0);
  // The back buffer is current again; binding it and popping back to it
  // unbinds it.
  EXPECT_EQ(device->GetRenderTargetSurface(0), back);
  device->EndFrame(0);
  device->Present();
  // Dropped once the frame has been ended and presented, because the recorded commands name its
  // surface and view.
  Drop(target);
}

// The mirror is checked through the getters and nothing is executed: the list holds Fake shaders
// and is reset at the end.
TEST_F(CommandStreamTest, TwoDModeSavesAndRestoresTheMirror) {
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  device->SetCullMode(kCullFront);
  device->SetVertexShader(Fake<CDX11HLVertexShader>(1));
  ASSERT_TRUE(device->Begin2D());
  EXPECT_TRUE(device->In2DMode());
  EXPECT_FALSE(device->GetDepthTest());
  EXPECT_EQ(device->GetCullMode(), kCullNone);
  EXPECT_EQ(device->GetMirroredShader(kStageVertex), device->Get2DVertexShader());
  EXPECT_EQ(device->GetMirroredShader(kStagePixel), device->Get2DPixelShader(4));
  // Choosing a variant while in 2-D mode takes effect at once, so the mirrored pixel shader moves
  // from variant 4 to variant 0.
  device->Set2DPixelShader(0, nullptr);
  EXPECT_EQ(device->GetMirroredShader(kStagePixel), device->Get2DPixelShader(0));
  const u32* from = device->GetWritePointer();
  EXPECT_TRUE(device->Begin2D());  // already in 2-D mode: nothing
  EXPECT_EQ(device->GetWritePointer(), from);
  device->End2D();
  EXPECT_TRUE(device->GetDepthTest());
  EXPECT_EQ(device->GetCullMode(), kCullFront);
  // Depth test and cull mode come back after 2-D mode, but the shader set before it does not. The
  // mirror holds null, so a later bind of that same shader is recorded and not skipped as a
  // repeat.
  EXPECT_EQ(device->GetMirroredShader(kStageVertex), nullptr);
  // A clear of part of the target paints with 2-D shaders on the executing
  // side: the mirror forgets its shaders.
  device->SetVertexShader(Fake<CDX11HLVertexShader>(2));
  // With the frame's own viewport the clear covers the full target, and the mirrored shader stays.
  device->Clear(0x10, 0, 1.0f, 0);
  EXPECT_NE(device->GetMirroredShader(kStageVertex), nullptr);
  // The viewport gives width and height first: 32 by 32 at the origin is the left half of the 64
  // by 32 target, which makes the next clear a partial one.
  device->SetViewport({32, 32, 0, 0, 0.0f, 1.0f});
  device->Clear(0x10, 0, 1.0f, 0);
  EXPECT_EQ(device->GetMirroredShader(kStageVertex), nullptr);
  // The frame is left open and its list thrown away, so that the Fake shaders are not executed.
  device->ResetList();
}

// The three calls are made before and after the reset. The depth function stays in the mirror and
// is not recorded again, while the two shaders are.
TEST_F(CommandStreamTest, AfterAResetTheMirrorMatchesTheNewExecutingContext) {
  device->SetDepthFunc(kCompareGreater);
  device->Set2DVertexShader(Fake<CDX11HLVertexShader>(1));
  device->SetVertexShader(Fake<CDX11HLVertexShader>(2));
  device->ResetList();  // nothing of it executed
  ASSERT_TRUE(device->Reset(Presentation(), nullptr));
  // Render state is replayed onto the new context; bindings start afresh.
  EXPECT_EQ((device->GetExecutingContext()->GetDepthStencilKey() >> kDepthFuncShift) & 7, kCompareGreater);
  const u32* from = device->GetWritePointer();
  device->SetDepthFunc(kCompareGreater);
  device->Set2DVertexShader(Fake<CDX11HLVertexShader>(1));
  device->SetVertexShader(Fake<CDX11HLVertexShader>(2));
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{"Set2DVertexShader " + P(1), "SetVertexShader " + P(2)}));
}

// The frame is opened, ended and presented before the Fake bindings are made, because its end
// submits the list. What is recorded afterwards is never submitted.
TEST_F(CommandStreamTest, UnbindAllRecordsWhatTheMirrorHoldsAndOnlyOutsideTargetSets) {
  ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
  // Within a frame a target set is current, so the call returns false.
  EXPECT_FALSE(device->UnbindAll());
  device->EndFrame(0);
  device->Present();
  device->SetPixelShader(Fake<CDX11HLPixelShader>(1));
  device->SetTextureSampler(kStagePixel, 2, &texture->m_binding);
  device->SetVertexStream(3, Fake<CDX11VertexStream>(2), 12, 0);
  device->Set2DVertexShader(Fake<CDX11HLVertexShader>(3));
  const u32* from = device->GetWritePointer();
  EXPECT_TRUE(device->UnbindAll());
  // The 2-D pixel shader line appears although the test sets none itself. Slots that hold nothing,
  // such as the other stages, give no line.
  EXPECT_EQ(LogSince(from), (std::vector<std::string>{"Set2DVertexShader null", "Set2DPixelShader 0 null",
                                                      "SetPixelShader null",
                                                      "SetTextureSampler 4 2 18446744073709551615 null",
                                                      "SetVertexStream 3 null 0 0 1"}));
  from = device->GetWritePointer();
  EXPECT_TRUE(device->UnbindAll());
  // The first call emptied the mirror too, so the second succeeds without writing a word.
  EXPECT_EQ(device->GetWritePointer(), from);
}

TEST_F(CommandStreamTest, MarkerTextIsBounded) {
  const std::string text(2000, 'x');
  const u32* from = device->GetWritePointer();
  device->BeginGpuMarker(0, text.c_str());
  const std::vector<u32> words = WordsSince(from);
  // The header and the colour come before the text, which is cut to kMaxMarkerWords words.
  ASSERT_EQ(words.size(), 2u + kMaxMarkerWords);
  // One byte of the last word stays reserved for the NUL, hence the 1 taken off.
  const std::string kept = text.substr(0, kMaxMarkerWords * 4 - 1);
  EXPECT_EQ(DecodeLog(words), (std::vector<std::string>{"BeginGpuMarker 0 " + kept}));
  // Text that fills its words without a NUL ends at its words.
  const std::vector<u32> unterminated = {CommandHeader(kCmdBeginGpuMarker, 1), 5, 0x64636261};
  EXPECT_EQ(DecodeLog(unterminated), (std::vector<std::string>{"BeginGpuMarker 5 abcd"}));
  // Longer text than a marker holds is skipped whole.
  std::vector<u32> longer(2 + kMaxMarkerWords + 1, 0x78787878);
  longer[0] = CommandHeader(kCmdBeginGpuMarker, kMaxMarkerWords + 1);
  bool exact = false;
  // No line is logged, yet decoding ends exactly at the end, because the length in the header
  // still tells where the next command would begin.
  EXPECT_TRUE(DecodeLog(longer, &exact).empty());
  EXPECT_TRUE(exact);
}

#ifndef NDEBUG
TEST_F(CommandStreamTest, ASecondThreadThatRecordsStopsADebugBuild) {
  // In this style the death test runs in a freshly started process. That suits a statement that
  // starts a thread, where a plain fork would copy just the calling thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Recording once ties the context to this thread, which the thread in the death test then
  // violates.
  device->RecordNop(0);  // this thread records
  EXPECT_DEATH(std::thread([&] { device->RecordNop(0); }).join(), "one recording thread");
  // Handed over once the recording thread stopped, the context records on the new one.
  std::thread([&] {
    // Must be called on the thread that takes over, before it records and while the old one is not
    // recording. The join below keeps the two from overlapping.
    device->BindRecordingThread();
    device->RecordNop(0);
  }).join();
  // The other thread now holds the context, so this one has to take it back before it records
  // again.
  device->BindRecordingThread();
  device->RecordNop(0);
}
#endif

TEST_F(CommandStreamTest, CommandsLargerThanTheReserveAreRefused) {
  // The wrap threshold is used here as the largest size one command may have.
  const u32 reserveBytes = device->GetSettings().wrapThreshold;
  std::vector<u8> vertices(reserveBytes, 1);
  const u32* from = device->GetWritePointer();
  // A quarter of the reserve in vertices of 4 bytes fills the reserve with data alone. The two
  // words in front make the command too large, so nothing is written.
  device->DrawInlineVertices(3, reserveBytes / 4, vertices.data(), 4);
  EXPECT_EQ(device->GetWritePointer(), from);
  device->DrawInlineVertices(3, reserveBytes / 8, vertices.data(), 4);
  // An eighth of the reserve in 4-byte vertices is one data word per vertex, plus the two words in
  // front. At about half the reserve the command is accepted.
  EXPECT_EQ(device->GetWritePointer() - from, 2 + reserveBytes / 8);
  // Strides and kinds wider than their byte fields.
  from = device->GetWritePointer();
  // A stride of 256 would be 0 in a byte field. Both recorders refuse it and write nothing, rather
  // than store a cut value.
  device->DrawInlineVertices(3, 1, vertices.data(), 256);
  device->SetVertexStream(0, Fake<CDX11VertexStream>(1), 256, 0);
  EXPECT_EQ(device->GetWritePointer(), from);
}

// ---- the decoder's checks -------------------------------------------------------------

TEST(CommandDecoder, MalformedListsStopAndBadOperandsAreSkipped) {
  // One word list with the lines it should log. The last field tells whether decoding should reach
  // the exact end.
  struct S_CASE {
    const char* what;
    std::vector<u32> words;
    std::vector<std::string> lines;
    bool exact;
  };
  // The cases fall into two kinds. An unknown opcode or a length past the end leaves no way to
  // find the next command, so decoding stops and exact is false; lines logged before that point
  // remain. An operand out of range leaves the length known, so the command is skipped and
  // decoding goes on. For example, four constant words announced with two present stops, while
  // sampler stage 6 is skipped and the marker after it is still logged.
  const std::vector<S_CASE> cases = {
      {"unknown opcode stops", {kCmdEndGpuMarker, 98, kCmdEndGpuMarker}, {"EndGpuMarker"}, false},
      {"opcode beyond the table", {0xFFFF}, {}, false},
      {"truncated fixed command", {kCmdDraw, 1}, {}, false},
      {"constants past the end", {CommandHeader(kCmdShaderConstants, 4), 0, 1, 2}, {}, false},
      {"nop past the end", {CommandHeader(kCmdNop, 2), 0}, {}, false},
      {"viewport count past the end", {CommandHeader(kCmdSetViewports, 1), 0, 0, 1, 1}, {}, false},
      {"targets past the end", {kCmdPushRenderTargets, 2, 0, 0, 0, 0, 0, 0}, {}, false},
      {"data without its buffer", {kCmdConstantBuffer | kConstantDataFollows, 0, 0}, {}, false},
      {"inline vertices past the end", {CommandHeader(kCmdDrawInlineVertices, 3, 4), 5, 0, 0}, {}, false},
      {"sampler stage 6 skipped", {CommandHeader(kCmdTextureSampler, 6, 0), 0, 0, 0, 0, kCmdEndGpuMarker},
       {"EndGpuMarker"}, true},
      {"sampler slot 16 skipped", {CommandHeader(kCmdTextureSampler, 0, 16), 0, 0, 0, 0}, {}, true},
      {"17 viewports skipped", std::vector<u32>(1 + 17 * 6, 0), {}, true},
      {"constant slot 14 skipped", {CommandHeader(kCmdShaderConstants, 1), 0xE0000000u, 5}, {}, true},
      {"constant array slot 15 skipped",
       {CommandHeader(kCmdShaderConstantArray, 4), 0xF0000000u, 1 << 16, 7},
       {},
       true},
      {"blend target 8 skipped", {kCmdBlendFunction | 8 << 16, 0x1100}, {}, true},
      {"clip plane 8 skipped", {kCmdClipPlane | 8 << 16, 0, 0, 0, 0}, {}, true},
      {"stream-out target 4 skipped", {kCmdStreamOutTarget | 4 << 16, 0, 0, 0}, {}, true},
      {"constant buffer stage 6 skipped", {kCmdConstantBuffer | 6 << 24, 0, 0}, {}, true},
      {"2-D variant 7 skipped", {kCmd2DPixelShader | 7 << 16, 0, 0}, {}, true},
      {"copy from target 8 skipped",
       std::vector<u32>{kCmdCopyTargetRect | 8 << 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {},
       true},
      {"sampler batch of stage 6 skipped", {kCmdBeginSamplerBatch | 6 << 16, kCmdSamplerFilter | 6 << 16, 0}, {}, true},
      {"a null function is not called", {kCmdCallFunction, 0, 0, 0, 0}, {}, true},
      {"a fence", {kCmdFence, kFencePending}, {}, true},
      {"an empty list", {}, {}, true},
  };
  for (const S_CASE& c : cases) {
    std::vector<u32> words = c.words;
    // The list is built as 1 + 17 * 6 = 103 zero words, because that constructor gives every word
    // the same value. Its header is therefore put in here.
    if (std::string(c.what) == "17 viewports skipped") words[0] = CommandHeader(kCmdSetViewports, 17);
    // Starts as true, so a case that should stop passes only if the decoder has cleared it.
    bool exact = true;
    EXPECT_EQ(DecodeLog(words, &exact), c.lines) << c.what;
    EXPECT_EQ(exact, c.exact) << c.what;
  }
  // The fence word is written where the command lies.
  u32 fence[2] = {kCmdFence, kFencePending};
  CLogTarget log;
  // Decodes the array directly, since DecodeLog works on a copy and the changed fence word could
  // not be seen here.
  EXPECT_TRUE(TCommandDecoder<CLogTarget>::Decode(log, fence, fence + 2));
  EXPECT_EQ(fence[1], kFencePassed);
}

}  // namespace
