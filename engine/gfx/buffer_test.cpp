/*
 * Exercises stream and buffer creation, locking and write-back on the test GPU, whose resource
 * bytes and live object counts can be inspected. A typical test creates an object, locks it,
 * compares the returned pointer or the number of live buffers to tell direct mapping from staging,
 * writes, unlocks and reads the bytes back. The fixture keeps the objects in members and drops
 * them in ReleaseObjects, so a failed assertion does not leave them behind. The last test makes
 * creations fail one by one and looks for leaks.
 */
#include "engine/gfx/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/shader.h"

namespace {

using namespace orgl;
using plat::gpu::Format;
using plat::gpu::ObjectKind;
using talv::testing::Drop;

// With the default start a byte's value equals its offset, so a wrong offset shows up in the
// comparison.
std::vector<u8> Sequence(u32 n, u8 from = 0) {
  std::vector<u8> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

class BufferTest : public talv::testing::GfxTest {
 protected:
  // Members are the right place for an object that must outlive an early return from an assertion;
  // tests reuse them after a Drop.
  void ReleaseObjects() override {
    Drop(vertices);
    Drop(indices);
    Drop(buffer);
  }
  static u32 LiveBuffers() { return plat::test::LiveGpuObjects(ObjectKind::Buffer); }

  CDX11VertexStream* vertices = nullptr;
  CDX11IndexStream* indices = nullptr;
  CDX11Buffer* buffer = nullptr;
};

TEST_F(BufferTest, IndexFormatCodes) {
  // Codes 0 and 3 lie on either side of the two valid index formats.
  EXPECT_EQ(device->CreateIndexStream(nullptr, 64, 0, 0), nullptr);
  EXPECT_EQ(device->CreateIndexStream(nullptr, 64, 3, 0), nullptr);
  EXPECT_EQ(device->CreateIndexStream(nullptr, 64, 1, 2), nullptr);  // usage above 1
  indices = device->CreateIndexStream(nullptr, 64, 1, 0);
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices->m_format, Format::R16_UINT);
  // 64 bytes hold 32 indices of 2 bytes; the 32-bit stream below holds 16.
  EXPECT_EQ(indices->m_indexCount, 32u);
  EXPECT_EQ(indices->IndexBytes(), 2u);
  Drop(indices);
  indices = device->CreateIndexStream(nullptr, 64, 2, 1);
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices->m_format, Format::R32_UINT);
  EXPECT_EQ(indices->m_indexCount, 16u);
  EXPECT_EQ(indices->m_buffer->GetUsage(), plat::gpu::Usage::Dynamic);
  EXPECT_EQ(device->CreateVertexStream(nullptr, 64, 2), nullptr);
}

TEST_F(BufferTest, DynamicDiscardMapsTheBufferItself) {
  vertices = device->CreateVertexStream(nullptr, 64, 1);
  ASSERT_NE(vertices, nullptr);
  // Counted after the stream exists, so a staging copy appears as one more buffer.
  const u32 live = LiveBuffers();
  u8* p = static_cast<u8*>(vertices->Lock(kLockDiscard));
  ASSERT_NE(p, nullptr);
  // Equal addresses prove that the caller writes into the buffer's own storage.
  EXPECT_EQ(p, plat::test::SubresourceOf(vertices->GetBuffer(), 0).bytes.data());
  EXPECT_EQ(LiveBuffers(), live);
  std::memcpy(p, Sequence(64).data(), 64);
  ASSERT_TRUE(vertices->Unlock());
  EXPECT_EQ(Bytes(vertices->GetBuffer(), 0), Sequence(64));
  // The same lock in mode 1 goes through a staging copy.
  p = static_cast<u8*>(vertices->Lock(kLockWrite));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(LiveBuffers(), live + 1);
  // The value written under the previous lock shows that the staging copy was filled before it was
  // handed out.
  EXPECT_EQ(p[10], 10);
  p[10] = 99;
  ASSERT_TRUE(vertices->Unlock());
  EXPECT_EQ(LiveBuffers(), live);
  EXPECT_EQ(Bytes(vertices->GetBuffer(), 0)[10], 99);
}

TEST_F(BufferTest, StaticStreamsRoundTripInEveryMode) {
  // Values run from 100 to 163, so neither the 0 nor the 7 written later can be mistaken for
  // initial data.
  const std::vector<u8> initial = Sequence(64, 100);
  vertices = device->CreateVertexStream(initial.data(), 64, 0);
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(vertices->m_step, 1u);
  EXPECT_EQ(vertices->GetSize(), 64u);
  std::vector<u8> expected = initial;

  u8* p = static_cast<u8*>(vertices->Lock(kLockRead));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<u8>(p, p + 64), initial);
  // Changes the staging copy under a read lock; unlocking must throw this away, so the expected
  // bytes stay the same.
  p[0] = 0;
  ASSERT_TRUE(vertices->Unlock());
  EXPECT_EQ(Bytes(vertices->GetBuffer(), 0), expected);

  p = static_cast<u8*>(vertices->Lock(kLockReadWrite));
  ASSERT_NE(p, nullptr);
  // Builds on the value read, so the result is right only if the mode copies both in and back.
  p[1] = static_cast<u8>(p[1] + 1);
  ASSERT_TRUE(vertices->Unlock());
  expected[1] = static_cast<u8>(expected[1] + 1);
  EXPECT_EQ(Bytes(vertices->GetBuffer(), 0), expected);

  p = static_cast<u8*>(vertices->Lock(kLockDiscard));
  ASSERT_NE(p, nullptr);
  // The stream itself holds 100 here, so a copy in would be noticed.
  EXPECT_EQ(p[0], 0);  // nothing copied in
  std::memset(p, 7, 64);
  ASSERT_TRUE(vertices->Unlock());
  EXPECT_EQ(Bytes(vertices->GetBuffer(), 0), std::vector<u8>(64, 7));
}

TEST_F(BufferTest, PartialRangesCopyBackOnlyTheirRange) {
  const std::vector<u8> initial = Sequence(64);
  indices = device->CreateIndexStream(initial.data(), 64, 1, 1);
  ASSERT_NE(indices, nullptr);
  // A partial discard of a dynamic stream is staged: the range alone is
  // copied in and back, in a staging copy of the range's size.
  u8* p = static_cast<u8*>(indices->Lock(16, 8, kLockDiscard));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(plat::test::SubresourceOf(indices->m_lock.staging.get(), 0).bytes.size(), 8u);
  // The pointer starts at the range: p[0] is byte 16 of the stream and p[7] is byte 23.
  EXPECT_EQ(p[0], 16);
  EXPECT_EQ(p[7], 23);
  std::memset(p, 0xEE, 8);
  ASSERT_TRUE(indices->Unlock());
  std::vector<u8> expected = initial;
  std::fill(expected.begin() + 16, expected.begin() + 24, 0xEE);
  EXPECT_EQ(Bytes(indices->m_buffer.get(), 0), expected);

  p = static_cast<u8*>(indices->Lock(60, 0, kLockWrite));  // size 0: to the end
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 60);
  // From offset 60 to the end of 64 bytes leaves 4, so p[3] below is byte 63.
  EXPECT_EQ(indices->m_lock.size, 4u);
  p[3] = 1;
  ASSERT_TRUE(indices->Unlock());
  expected[63] = 1;
  EXPECT_EQ(Bytes(indices->m_buffer.get(), 0), expected);
}

TEST_F(BufferTest, LocksThatAreRefused) {
  vertices = device->CreateVertexStream(nullptr, 64, 0);
  ASSERT_NE(vertices, nullptr);
  EXPECT_FALSE(vertices->Unlock());
  // The range would end at 68, beyond the 64 bytes.
  EXPECT_EQ(vertices->Lock(60, 8, kLockWrite), nullptr);
  // An offset equal to the size leaves nothing to lock, even with size 0.
  EXPECT_EQ(vertices->Lock(64, 0, kLockWrite), nullptr);
  EXPECT_EQ(vertices->Lock(0, 0xFFFFFFF0, kLockWrite), nullptr);
  EXPECT_EQ(vertices->Lock(5), nullptr);  // no mode 5
  ASSERT_NE(vertices->Lock(kLockWrite), nullptr);
  // One object holds one lock at a time, whatever the modes; the refusal must not disturb the open
  // lock, which still unlocks.
  EXPECT_EQ(vertices->Lock(kLockRead), nullptr);
  ASSERT_TRUE(vertices->Unlock());
  EXPECT_FALSE(vertices->Unlock());

  const std::vector<u8> data = Sequence(16);
  buffer = device->CreateBuffer(data.data(), 16, 23, kUsageImmutable, plat::gpu::BIND_SHADER_RESOURCE, false);
  ASSERT_NE(buffer, nullptr);
  void* p = nullptr;
  EXPECT_EQ(buffer->Lock(&p, kLockWrite), 0u);  // a write could never reach it
  // A failed lock stores null through the out pointer besides returning 0.
  EXPECT_EQ(p, nullptr);
  // Reading an immutable buffer is possible because the bytes are copied to a staging buffer.
  EXPECT_EQ(buffer->Lock(&p, kLockRead), 16u);
  EXPECT_EQ(static_cast<u8*>(p)[3], 3);
  EXPECT_TRUE(buffer->Unlock());
}

TEST_F(BufferTest, BuffersWithTypedViews) {
  // The bind flags 0x88 combine shader resource (0x8) and unordered access (0x80), so both views
  // exist. Four-byte elements make 64 / 4 = 16 of them.
  buffer = device->CreateBuffer(nullptr, 64, 24, kUsageDefault, 0x88, false);
  ASSERT_NE(buffer, nullptr);
  plat::gpu::ShaderResourceViewDesc sd;
  buffer->m_view->GetDesc(&sd);
  EXPECT_EQ(sd.Format, Format::R32_UINT);
  EXPECT_EQ(sd.NumElements, 16u);
  plat::gpu::UnorderedAccessViewDesc ud;
  buffer->m_uav->GetDesc(&ud);
  EXPECT_EQ(ud.NumElements, 16u);
  EXPECT_EQ(buffer->GetSize(), 64u);
  Drop(buffer);
  buffer = device->CreateBuffer(nullptr, 64, 36, kUsageDefault, 0x88, false);  // one byte an element
  ASSERT_NE(buffer, nullptr);
  buffer->m_view->GetDesc(&sd);
  EXPECT_EQ(sd.NumElements, 64u);
  Drop(buffer);
  EXPECT_EQ(device->CreateBuffer(nullptr, 64, 39, kUsageDefault, 8, false), nullptr);  // unknown code
  EXPECT_EQ(device->CreateBuffer(nullptr, 64, 0, 4, 8, false), nullptr);               // unknown usage

  // Flag 0x1 is the vertex buffer binding; the final true asks for a vertex stream over the same
  // memory.
  buffer = device->CreateBuffer(nullptr, 64, 0, kUsageDefault, 0x1 | 0x8, true);
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(buffer->m_buffer->GetBindFlags() & plat::gpu::BIND_VERTEX_BUFFER);
  ASSERT_NE(buffer->m_object, nullptr);
  auto* stream = static_cast<CDX11VertexStream*>(buffer->m_object);
  EXPECT_EQ(stream->GetBuffer(), buffer->m_buffer.get());
  // The buffer object holds the only reference and gives it up in its destructor.
  EXPECT_EQ(stream->GetRefCount(), 1u);
}

TEST_F(BufferTest, BufferKindsAndTheirLocks) {
  buffer = device->CreateBuffer(nullptr, 32, 23, kUsageStaging, 0, false);
  ASSERT_NE(buffer, nullptr);
  const u32 live = LiveBuffers();
  void* p = nullptr;
  // This kind is mapped directly for a plain write too, where a dynamic buffer would need a
  // discard.
  ASSERT_EQ(buffer->Lock(&p, kLockWrite), 32u);
  EXPECT_EQ(p, plat::test::SubresourceOf(buffer->m_buffer.get(), 0).bytes.data());  // mapped as a whole
  EXPECT_EQ(LiveBuffers(), live);
  static_cast<u8*>(p)[31] = 3;
  ASSERT_TRUE(buffer->Unlock());
  ASSERT_EQ(buffer->Lock(8, 8, kLockReadWrite, &p), 8u);  // a part is staged
  EXPECT_EQ(LiveBuffers(), live + 1);
  // Byte 0 of the range is byte 8 of the buffer.
  static_cast<u8*>(p)[0] = 4;
  ASSERT_TRUE(buffer->Unlock());
  const std::vector<u8> bytes = Bytes(buffer->m_buffer.get(), 0);
  // The byte from the first lock survives the partial one, whose copy back covers bytes 8 to 15
  // only.
  EXPECT_EQ(bytes[31], 3);
  EXPECT_EQ(bytes[8], 4);
  Drop(buffer);

  buffer = device->CreateBuffer(nullptr, 32, 23, kUsageDynamic, 8, false);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->Lock(&p, kLockDiscard), 32u);
  EXPECT_EQ(p, plat::test::SubresourceOf(buffer->m_buffer.get(), 0).bytes.data());
  ASSERT_TRUE(buffer->Unlock());
}

TEST_F(BufferTest, RawAndStructuredBuffers) {
  buffer = device->CreateRawBuffer(nullptr, 64, kUsageDefault, 0x88, true);
  ASSERT_NE(buffer, nullptr);
  plat::gpu::ShaderResourceViewDesc sd;
  buffer->m_view->GetDesc(&sd);
  EXPECT_EQ(sd.Format, Format::R32_TYPELESS);
  EXPECT_EQ(sd.BufferFlags, plat::gpu::BUFFEREX_SRV_FLAG_RAW);
  // Raw views count 4-byte words: 64 / 4 = 16.
  EXPECT_EQ(sd.NumElements, 16u);
  plat::gpu::BufferDesc bd;
  buffer->m_buffer->GetDesc(&bd);
  // The final true of CreateRawBuffer lets the buffer supply indirect draw arguments.
  EXPECT_TRUE(bd.MiscFlags & plat::gpu::RESOURCE_MISC_DRAWINDIRECT_ARGS);
  Drop(buffer);
  buffer = device->CreateStructuredBuffer(nullptr, 96, 12, kUsageDefault, 0x88);
  ASSERT_NE(buffer, nullptr);
  buffer->m_view->GetDesc(&sd);
  // 96 bytes at 12 per structure give 8 elements; a structure size of 0, tried below, is refused.
  EXPECT_EQ(sd.NumElements, 8u);
  Drop(buffer);
  EXPECT_EQ(device->CreateStructuredBuffer(nullptr, 96, 0, kUsageDefault, 8), nullptr);
}

TEST_F(BufferTest, ConstantBuffersRoundToSixteenAndCountTheirLocks) {
  CDX11ConstantBuffer* cb = device->CreateConstantBuffer(20);
  ASSERT_NE(cb, nullptr);
  // Constant buffer sizes must be multiples of 16 bytes, so 20 becomes 32, and the lock reports
  // the rounded size.
  EXPECT_EQ(cb->m_buffer->ByteWidth(), 32u);
  EXPECT_EQ(cb->m_lockState, CDX11ConstantBuffer::kUnlocked);
  u32 size = 0;
  u8* data = static_cast<u8*>(cb->Lock(kLockDiscard, &size));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(cb->m_modificationCount, 1u);
  EXPECT_EQ(cb->m_lockState, kLockDiscard);
  // Refused while locked, and the modification count must not move: it counts successful locks
  // only.
  EXPECT_EQ(cb->Lock(kLockWrite, &size), nullptr);
  EXPECT_EQ(cb->m_modificationCount, 1u);
  EXPECT_TRUE(cb->Unlock());
  EXPECT_FALSE(cb->Unlock());
  // The size pointer is optional.
  ASSERT_NE(cb->Lock(kLockWrite, nullptr), nullptr);
  EXPECT_EQ(cb->m_modificationCount, 2u);
  cb->Unlock();
  Drop(cb);
  EXPECT_EQ(device->CreateConstantBuffer(0), nullptr);
  // One byte above 65536, which is the limit of 4096 constants of 16 bytes.
  EXPECT_EQ(device->CreateConstantBuffer(65537), nullptr);
}

TEST_F(BufferTest, IndexRanges) {
  const u16 small[] = {5, 9, 7, 6};
  indices = device->CreateIndexStream(small, sizeof small, kIndex16, 0);
  ASSERT_TRUE(indices->CalcIndexRange(77));
  EXPECT_EQ(indices->m_rangeTag, 77u);
  EXPECT_EQ(indices->m_lowestIndex, 5u);
  // The span counts both ends: 9 - 5 + 1.
  EXPECT_EQ(indices->m_indexSpan, 5u);
  Drop(indices);
  // Two values exceed 65535, so reading only 16 bits would give a different range: 70000 - 3 + 1 =
  // 69998.
  const u32 large[] = {70000, 3, 65536};
  indices = device->CreateIndexStream(large, sizeof large, kIndex32, 1);
  ASSERT_TRUE(indices->CalcIndexRange(1));
  EXPECT_EQ(indices->m_lowestIndex, 3u);
  EXPECT_EQ(indices->m_indexSpan, 69998u);
  Drop(indices);
  const u8 odd = 0;
  // One byte holds no 16-bit index, but the stream can still be locked, so the call succeeds with
  // the empty range.
  indices = device->CreateIndexStream(&odd, 1, kIndex16, 0);  // no whole index
  ASSERT_TRUE(indices->CalcIndexRange(2));
  EXPECT_EQ(indices->m_lowestIndex, 0xFFFFFFFFu);
  EXPECT_EQ(indices->m_indexSpan, 0u);
}

TEST_F(BufferTest, TwoDStreamSets) {
  // Runs the same steps over the directly mapped and the staged variant, which must behave alike.
  for (bool dynamic : {true, false}) {
    CDX112DStreamset* set = device->Create2DStreamset(3, 4, dynamic);
    ASSERT_NE(set, nullptr);
    // Four vertices of 24 bytes.
    EXPECT_EQ(set->m_stream->GetSize(), 96u);
    ASSERT_TRUE(set->Lock(0));
    EXPECT_FALSE(set->Lock(0));
    EXPECT_TRUE(set->AddVertex(1, 2, 0.5f, 0.25f, 0xFF00FF00, 0.75f));
    EXPECT_TRUE(set->AddVertex(3, 4, 0, 1, 0x11223344, 0));
    ASSERT_TRUE(set->Unlock());
    EXPECT_FALSE(set->AddVertex(0, 0, 0, 0, 0, 0));  // closed
    // Reopens behind the first two vertices. A dynamic set must not discard here, and a static one
    // must copy back only vertices 2 and 3.
    ASSERT_TRUE(set->Lock(2));
    EXPECT_TRUE(set->AddVertex(5, 6, 0, 0, 0, 0));
    EXPECT_TRUE(set->AddVertex(7, 8, 0, 0, 0, 0));
    EXPECT_FALSE(set->AddVertex(9, 9, 0, 0, 0, 0));  // full
    ASSERT_TRUE(set->Unlock());
    std::vector<u8> bytes = Bytes(set->m_stream->GetBuffer(), 0);
    S_2D_VERTEX v[4];
    std::memcpy(v, bytes.data(), sizeof v);
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].z, 0.75f);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u);
    EXPECT_EQ(v[0].v, 0.25f);
    EXPECT_EQ(v[1].colour, 0x11223344u);  // kept by the second range
    EXPECT_EQ(v[3].y, 8.0f);
    EXPECT_EQ(set->m_count, 4u);
    // A start of 5 lies beyond the capacity of 4; 4 itself would be accepted.
    EXPECT_FALSE(set->Lock(5));
    Drop(set);
  }
}

TEST_F(BufferTest, FailedCreationsLeaveNothingBehind) {
  const u32 live = plat::test::LiveGpuObjects();
  const u64 used = Heap()->GetUsedSize();
  // Runs the creation once undisturbed to learn how many GPU objects it makes, then repeats it
  // with the first, second and each further creation failing. A new creation step is thus covered
  // without changing the test.
  auto attempts = [&](auto make) {
    const u64 start = plat::test::GpuCreationCount();
    auto* made = make();
    ASSERT_NE(made, nullptr);
    Drop(made);
    const u64 creations = plat::test::GpuCreationCount() - start;
    for (u64 k = 1; k <= creations; ++k) {
      plat::test::FailGpuCreation(k);
      made = make();
      // Switched off before the checks, so the failure cannot hit a later creation.
      plat::test::FailGpuCreation(0);
      EXPECT_EQ(made, nullptr) << k;
      Drop(made);
      // Objects made before the failing one must have been released, and the heap must be back at
      // its starting size.
      EXPECT_EQ(plat::test::LiveGpuObjects(), live) << k;
      EXPECT_EQ(Heap()->GetUsedSize(), used) << k;
    }
  };
  // Flags 0x89 ask for a vertex binding and both views, so there are failures to try after the
  // buffer itself exists.
  attempts([&] { return device->CreateBuffer(nullptr, 64, 0, kUsageDefault, 0x89, false); });
  attempts([&] { return device->CreateConstantBuffer(64); });
  attempts([&] { return device->Create2DStreamset(3, 16, true); });
}

}  // namespace
