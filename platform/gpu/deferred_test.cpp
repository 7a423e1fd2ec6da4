/*
 * Checks that work recorded on a deferred context has no visible effect until the immediate
 * context executes the finished command list, and that it then replays in recorded order. The
 * tests share one pattern: record on the fixture's deferred context, close the recording with
 * Finish, confirm that nothing has changed yet, execute, then compare resource bytes, draw records
 * or marker events. Draw records and marker events pile up between reads, so a test has to take
 * them at the right moments for its later counts to hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gpu/context.h"
#include "platform/gpu/markers.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/gpu_test.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace plat;
using namespace plat::gpu;

// Returns a copy, so a result taken before a list runs is unaffected by what the list then writes.
std::vector<u8> BytesOf(const Resource* r) {
  const ByteStore& bytes = test::SubresourceOf(r, 0).bytes;
  return {bytes.begin(), bytes.end()};
}

class GpuDeferred : public talv::testing::GpuTest {
 protected:
  // The ASSERT checks leave SetUp at the first failure, and Google Test then skips the test body,
  // so the tests can use these objects without checking them again.
  void SetUp() override {
    ASSERT_EQ(D()->CreateDeferredContext(0, deferred.Put()), S_OK);
    EXPECT_EQ(deferred->GetType(), ContextType::Deferred);
    std::vector<u8> code = talv::fixtures::MinimalShaderBytes(dxbc::ProgramType::Vertex);
    ASSERT_EQ(D()->CreateVertexShader(code.data(), code.size(), vs.Put()), S_OK);
    code = talv::fixtures::MinimalShaderBytes(dxbc::ProgramType::Pixel);
    ASSERT_EQ(D()->CreatePixelShader(code.data(), code.size(), ps.Put()), S_OK);
    // The 64 bytes must match the memset in Discard and the vector sizes in
    // EachDiscardGetsItsOwnStorage. Dynamic usage with CPU write access is what permits a
    // WriteDiscard map.
    BufferDesc d{64, Usage::Dynamic, BIND_VERTEX_BUFFER, CPU_ACCESS_WRITE, 0, 0};
    ASSERT_EQ(D()->CreateBuffer(&d, nullptr, dynamicBuffer.Put()), S_OK);
    // The tests see draws only through TakeDrawRecords, so recording has to be on before the first
    // list executes.
    test::SetDrawRecording(D(), true, true);
  }
  void ReleaseObjects() override {
    deferred = nullptr;
    vs = nullptr;
    ps = nullptr;
    dynamicBuffer = nullptr;
  }
  // Uses EXPECT because ASSERT expands to a plain return, which does not compile in a function
  // that returns a value. The argument decides whether the deferred context keeps its bound state
  // for the next list (1) or starts it cleared (0).
  Ref<CommandList> Finish(BOOL restore) {
    CommandList* list = nullptr;
    EXPECT_EQ(deferred->FinishCommandList(restore, &list), S_OK);
    return Ref<CommandList>::Adopt(list);
  }
  // Maps the dynamic buffer with discard on the deferred context and fills it.
  void Discard(u8 value) {
    MappedSubresource m;
    ASSERT_EQ(deferred->Map(dynamicBuffer.get(), 0, MapType::WriteDiscard, 0, &m), S_OK);
    std::memset(m.pData, value, 64);
    deferred->Unmap(dynamicBuffer.get(), 0);
  }

  Ref<DeviceContext> deferred;
  Ref<VertexShader> vs;
  Ref<PixelShader> ps;
  Ref<Buffer> dynamicBuffer;
};

TEST_F(GpuDeferred, ListsReplayInOrder) {
  Texture2DDesc td;
  td.Width = td.Height = 2;
  td.Format = Format::R8G8B8A8_UNORM;
  td.BindFlags = BIND_RENDER_TARGET;
  Ref<Texture2D> target, copy;
  ASSERT_EQ(D()->CreateTexture2D(&td, nullptr, target.Put()), S_OK);
  ASSERT_EQ(D()->CreateTexture2D(&td, nullptr, copy.Put()), S_OK);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, rtv.Put()), S_OK);
  const f32 red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  deferred->ClearRenderTargetView(rtv.get(), red);
  deferred->CopyResource(copy.get(), target.get());
  deferred->ClearRenderTargetView(rtv.get(), green);
  deferred->Draw(3, 0);
  deferred->Draw(6, 3);
  // Five commands are expected: two clears, one copy and two draws.
  Ref<CommandList> list = Finish(0);
  EXPECT_EQ(list->CommandCount(), 5u);

  // Nothing happens until the list runs.
  EXPECT_EQ(dev->ReadBack(target.get(), 0), std::vector<u8>(16, 0));
  EXPECT_TRUE(test::TakeDrawRecords(D()).empty());
  C()->ExecuteCommandList(list.get(), 0);
  std::vector<u8> redPixels, greenPixels;
  for (int i = 0; i < 4; ++i) {
    redPixels.insert(redPixels.end(), {255, 0, 0, 255});
    greenPixels.insert(greenPixels.end(), {0, 255, 0, 255});
  }
  // The copy was recorded between the two clears, so it must hold red while the target ends up
  // green. Swapping or merging the clears on replay would make both textures the same colour.
  EXPECT_EQ(dev->ReadBack(copy.get(), 0), redPixels);
  EXPECT_EQ(dev->ReadBack(target.get(), 0), greenPixels);
  std::vector<DrawRecord> records = test::TakeDrawRecords(D());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].vertexCount, 3u);
  EXPECT_EQ(records[1].startVertex, 3u);
  EXPECT_TRUE(records[0].fromCommandList);
}

TEST_F(GpuDeferred, StateResetRules) {
  // The list does not inherit the immediate context's state.
  C()->VSSetShader(vs.get());
  // Only the pixel shader is bound here, so a vertex shader in the draw record could only have
  // leaked in from the immediate context.
  deferred->PSSetShader(ps.get());
  deferred->Draw(3, 0);
  Ref<CommandList> first = Finish(0);
  EXPECT_EQ(deferred->GetBoundState().Of(Stage::Pixel).shader, nullptr);  // reset by Finish(FALSE)
  C()->ExecuteCommandList(first.get(), 1);
  std::vector<DrawRecord> records = test::TakeDrawRecords(D());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].state.Of(Stage::Vertex).shader, nullptr);
  EXPECT_EQ(records[0].state.Of(Stage::Pixel).shader, ps.get());
  // Restored afterwards when asked...
  EXPECT_EQ(C()->GetBoundState().Of(Stage::Vertex).shader, vs.get());
  EXPECT_EQ(C()->GetBoundState().Of(Stage::Pixel).shader, nullptr);
  // ...and cleared otherwise.
  C()->ExecuteCommandList(first.get(), 0);
  EXPECT_EQ(C()->GetBoundState().Of(Stage::Vertex).shader, nullptr);
  EXPECT_EQ(C()->GetBoundState().Of(Stage::Pixel).shader, nullptr);
  // Drops the draw from the second run of the list; otherwise the count of one expected below
  // would be two.
  test::TakeDrawRecords(D());

  // A list finished with its state kept hands that state to the next list.
  deferred->VSSetShader(vs.get());
  Ref<CommandList> keep = Finish(1);
  EXPECT_EQ(deferred->GetBoundState().Of(Stage::Vertex).shader, vs.get());
  // No shader is bound after the first Finish, so the vertex shader seen in this draw can only
  // come from the kept state. The list named keep is never executed, which shows that the next
  // list carries the inherited state itself.
  deferred->Draw(3, 0);
  Ref<CommandList> next = Finish(0);
  C()->ExecuteCommandList(next.get(), 0);
  records = test::TakeDrawRecords(D());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].state.Of(Stage::Vertex).shader, vs.get());
  EXPECT_EQ(keep->CommandCount(), 1u);
}

TEST_F(GpuDeferred, EachDiscardGetsItsOwnStorage) {
  Buffer* vbs[] = {dynamicBuffer.get()};
  // Four vertices at a stride of 16 cover all 64 bytes, so each draw record captures the whole
  // buffer, including byte 63.
  UINT stride = 16, offset = 0;
  std::vector<u8> code = talv::fixtures::MinimalShaderBytes(dxbc::ProgramType::Vertex);
  const InputElementDesc element{"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0, InputClassification::PerVertexData, 0};
  Ref<InputLayout> layout;
  ASSERT_EQ(D()->CreateInputLayout(&element, 1, code.data(), code.size(), layout.Put()), S_OK);
  deferred->IASetInputLayout(layout.get());
  deferred->IASetVertexBuffers(0, 1, vbs, &stride, &offset);
  Discard(0xA1);
  deferred->Draw(4, 0);
  Discard(0xB2);
  MappedSubresource m;
  ASSERT_EQ(deferred->Map(dynamicBuffer.get(), 0, MapType::WriteNoOverwrite, 0, &m), S_OK);
  static_cast<u8*>(m.pData)[63] = 0xC3;  // appends to the newest version
  deferred->Unmap(dynamicBuffer.get(), 0);
  deferred->Draw(4, 0);
  Ref<CommandList> list = Finish(0);
  EXPECT_EQ(BytesOf(dynamicBuffer.get()), std::vector<u8>(64, 0));

  // The second run starts with the buffer holding the bytes of the last discard, yet the first
  // draw must see 0xA1 throughout again. Replay therefore has to bring back each recorded version
  // in turn and leave the list reusable.
  for (int run = 0; run < 2; ++run) {
    C()->ExecuteCommandList(list.get(), 0);
    std::vector<DrawRecord> records = test::TakeDrawRecords(D());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].vertexRanges[0].bytes, std::vector<u8>(64, 0xA1)) << run;
    std::vector<u8> second(64, 0xB2);
    second[63] = 0xC3;
    EXPECT_EQ(records[1].vertexRanges[0].bytes, second) << run;
    EXPECT_EQ(BytesOf(dynamicBuffer.get()), second);
  }

  // Without a discard first in the list there is nothing to append to.
  EXPECT_EQ(deferred->Map(dynamicBuffer.get(), 0, MapType::WriteNoOverwrite, 0, &m), E_DEFERRED_MAP_WITHOUT_DISCARD);
  BufferDesc sd{64, Usage::Staging, 0, CPU_ACCESS_WRITE, 0, 0};
  Ref<Buffer> staging;
  ASSERT_EQ(D()->CreateBuffer(&sd, nullptr, staging.Put()), S_OK);
  EXPECT_EQ(deferred->Map(staging.get(), 0, MapType::Write, 0, &m), E_INVALIDARG);
}

// Records fill several of the list's blocks, one update bigger than a block
// among them; the next list, in the blocks the first handed back, replays
// its own records, in order, and the first's are gone with it.
TEST_F(GpuDeferred, LongListsReplayInOrderAndTheirStorageServesTheNext) {
  constexpr UINT kBytes = 96 * 1024;
  BufferDesc d{kBytes, Usage::Default, BIND_VERTEX_BUFFER, 0, 0, 0};
  Ref<Buffer> target;
  ASSERT_EQ(D()->CreateBuffer(&d, nullptr, target.Put()), S_OK);
  for (u8 pass = 1; pass <= 2; ++pass) {
    std::vector<u8> expected(kBytes, 0);
    auto update = [&](UINT at, UINT size, u8 value) {
      // This vector dies when the lambda returns, long before the list runs, so the expected bytes
      // can only appear if the context copied them while recording.
      std::vector<u8> data(size, value);
      Box box{at, 0, 0, at + size, 1, 1};
      deferred->UpdateSubresource(target.get(), 0, &box, data.data(), 0, 0);
      std::fill_n(expected.begin() + at, size, value);
    };
    // Values wrap at 256: in pass 2, i = 300 gives 600, stored as 88. Multiplying by the pass
    // makes the two lists carry different data.
    for (UINT i = 0; i < 2000; ++i) update(i * 8, 8, static_cast<u8>(i * pass));
    update(0, kBytes, static_cast<u8>(0x40 + pass));  // overwrites the small ones before it
    // Steps of 3 below 2000 give 667 updates, the last term of the command count. Each writes 4
    // bytes at a 16-byte spacing, so i = 3 in pass 1 puts 0x84 in bytes 48 to 51 and the large
    // update stays visible in between.
    for (UINT i = 0; i < 2000; i += 3) update(i * 16, 4, static_cast<u8>(0x80 + i + pass));
    Ref<CommandList> list = Finish(0);
    EXPECT_EQ(list->CommandCount(), 2000u + 1u + 667u);
    // In pass 2 the target still holds the result of pass 1, whose large update wrote 0x41 where
    // this one writes 0x42, so the contents differ until the list runs.
    EXPECT_NE(BytesOf(target.get()), expected);
    C()->ExecuteCommandList(list.get(), 0);
    EXPECT_EQ(BytesOf(target.get()), expected) << int{pass};
  }
}

// Discards bigger than a block, of two sizes, in lists recorded while the
// list before is still alive and let go once it has run: each list keeps
// its own bytes while the storage of lists gone serves the ones after.
TEST_F(GpuDeferred, BigDiscardsKeepTheirBytesWhileTheirStorageIsReused) {
  constexpr UINT kSizes[] = {64 * 1024, 40 * 1024};
  Ref<Buffer> buffers[2];
  for (UINT b = 0; b < 2; ++b) {
    BufferDesc d{kSizes[b], Usage::Dynamic, BIND_VERTEX_BUFFER, CPU_ACCESS_WRITE, 0, 0};
    ASSERT_EQ(D()->CreateBuffer(&d, nullptr, buffers[b].Put()), S_OK);
  }
  // Fills buffer b with frame + b, so the two buffers differ within a list as well as between
  // lists.
  auto record = [&](u8 frame) {
    for (UINT b = 0; b < 2; ++b) {
      MappedSubresource m;
      EXPECT_EQ(deferred->Map(buffers[b].get(), 0, MapType::WriteDiscard, 0, &m), S_OK);
      std::memset(m.pData, frame + b, kSizes[b]);
      deferred->Unmap(buffers[b].get(), 0);
    }
    return Finish(0);
  };
  // Execution stays one list behind recording, so two lists are alive whenever one runs.
  Ref<CommandList> waiting = record(0);
  for (u8 frame = 1; frame <= 8; ++frame) {
    Ref<CommandList> next = record(frame * 16);
    C()->ExecuteCommandList(waiting.get(), 0);
    // The list that just ran was recorded one step earlier: at frame 3 it is the one made by
    // record(32), so the buffers must hold 32 and 33, not the 48 and 49 already recorded in next.
    for (UINT b = 0; b < 2; ++b)
      EXPECT_EQ(BytesOf(buffers[b].get()), std::vector<u8>(kSizes[b], static_cast<u8>((frame - 1) * 16 + b)))
          << int{frame} << " " << b;
    waiting = std::move(next);
  }
}

TEST_F(GpuDeferred, ImmediateOnlyAndDeferredOnlyCalls) {
  CommandList* list = nullptr;
  EXPECT_EQ(C()->FinishCommandList(0, &list), DXGI_ERROR_INVALID_CALL);
  QueryDesc qd{QueryType::Event, 0};
  Ref<Query> q;
  ASSERT_EQ(D()->CreateQuery(&qd, q.Put()), S_OK);
  // Only records the end of the query; the immediate context reports it as ended once the list has
  // executed.
  deferred->End(q.get());
  EXPECT_EQ(deferred->GetData(q.get(), nullptr, 0, 0), DXGI_ERROR_INVALID_CALL);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, 0), DXGI_ERROR_INVALID_CALL);  // not ended yet
  Ref<CommandList> l = Finish(0);
  C()->ExecuteCommandList(l.get(), 0);
  EXPECT_EQ(C()->GetData(q.get(), nullptr, 0, 0), S_OK);

  // Annotations of a deferred context show when the list runs.
  Annotation* a = nullptr;
  ASSERT_EQ(deferred->QueryAnnotation(&a), S_OK);
  // Discards earlier events so that the two checks below see only the ones made here.
  test::TakeMarkerEvents();
  EXPECT_EQ(a->BeginEvent(u"shadow pass"), 0);
  EXPECT_EQ(a->EndEvent(), 0);
  // No event is open any more, so this call returns -1 and must add nothing to the list; two
  // events are expected after the replay.
  EXPECT_EQ(a->EndEvent(), -1);
  // The pointer is raw, so its reference is given back by hand. The recorded events must still
  // replay afterwards.
  a->Release();
  EXPECT_TRUE(test::TakeMarkerEvents().empty());
  l = Finish(0);
  C()->ExecuteCommandList(l.get(), 0);
  std::vector<test::MarkerEvent> events = test::TakeMarkerEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, u"shadow pass");
  EXPECT_TRUE(events[0].viaAnnotation);
  EXPECT_EQ(events[1].kind, test::MarkerEvent::End);
}

}  // namespace
