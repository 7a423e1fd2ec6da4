/*
 * Checks what context calls do to resource bytes, to the bound state and to the records of draws.
 * Tests make resources through the fixture, issue calls and compare a tightly packed read-back
 * with bytes worked out by hand. Calls without a return value report a refusal as a message;
 * TakeGpuMessages hands the messages over and empties the list, so each count covers only what was
 * reported since the previous take. GpuDraws adds a complete vertex pipeline on top of GpuContext
 * and reads draw records instead of bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>

#include "platform/gpu/context.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/gpu_test.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace plat;
using namespace plat::gpu;

class GpuContext : public talv::testing::GpuTest {
 protected:

  // A failed creation is reported and the empty Ref still returned, since a fatal ASSERT can't be
  // used in a function that returns a value.
  Ref<Buffer> MakeBuffer(UINT size, Usage usage, UINT bind, UINT cpu = 0, const void* data = nullptr, UINT misc = 0) {
    Ref<Buffer> b = dev->MakeBuffer(size, usage, bind, cpu, data, misc);
    EXPECT_TRUE(b);
    return b;
  }
  Ref<Texture2D> MakeTexture(UINT w, UINT h, Format f, UINT bind, Usage usage = Usage::Default, UINT cpu = 0,
                             UINT mips = 1, UINT array = 1, UINT samples = 1) {
    // The parameter order differs from TextureDesc, which takes mips and array before usage and
    // CPU access.
    Ref<Texture2D> t = dev->MakeTexture(talv::fixtures::TextureDesc(w, h, f, bind, mips, array, usage, cpu, samples));
    EXPECT_TRUE(t);
    return t;
  }
  // Fills a subresource with bytes b(i) = seed + i, through UpdateSubresource.
  std::vector<u8> Fill(Resource* r, UINT sub, u8 seed) {
    // The size comes from the subresource itself, so the same helper serves any mip. Values wrap
    // at 256: an 8x8 RGBA level has 32 * 8 = 256 bytes, so each value appears once. The result is
    // tightly packed and can be compared with ReadBack directly.
    const Subresource& s = test::SubresourceOf(r, sub);
    std::vector<u8> bytes(u64{s.rowBytes} * s.rows * s.depth);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(seed + i);
    C()->UpdateSubresource(r, sub, nullptr, bytes.data(), s.rowBytes, s.rowBytes * s.rows);
    return bytes;
  }

};

// Tries every map type on each kind of resource, then the refusals that depend on the subresource,
// the flags and a busy GPU.
TEST_F(GpuContext, MapRules) {
  const UINT R = CPU_ACCESS_READ, W = CPU_ACCESS_WRITE;
  Ref<Buffer> dynamicBuffer = MakeBuffer(64, Usage::Dynamic, BIND_VERTEX_BUFFER, W);
  Ref<Texture2D> dynamicTexture = MakeTexture(4, 4, Format::R8G8B8A8_UNORM, BIND_SHADER_RESOURCE, Usage::Dynamic, W);
  Ref<Buffer> stagingRead = MakeBuffer(64, Usage::Staging, 0, R);
  Ref<Buffer> stagingWrite = MakeBuffer(64, Usage::Staging, 0, W);
  Ref<Buffer> stagingBoth = MakeBuffer(64, Usage::Staging, 0, R | W);
  Ref<Buffer> plain = MakeBuffer(64, Usage::Default, BIND_VERTEX_BUFFER);
  // The order matters: allowed[t] in the table below answers for types[t].
  const MapType types[] = {MapType::Read, MapType::Write, MapType::ReadWrite, MapType::WriteDiscard,
                           MapType::WriteNoOverwrite};
  // The dynamic texture differs from the dynamic buffer only in the last column, as no-overwrite
  // is for buffers. Staging resources need CPU access for each direction they are mapped in, so
  // read-write needs both flags.
  struct Case {
    const char* what;
    Resource* r;
    bool allowed[5];
  } cases[] = {
      {"dynamic buffer", dynamicBuffer.get(), {false, false, false, true, true}},
      {"dynamic texture", dynamicTexture.get(), {false, false, false, true, false}},
      {"staging read", stagingRead.get(), {true, false, false, false, false}},
      {"staging write", stagingWrite.get(), {false, true, false, false, false}},
      {"staging read-write", stagingBoth.get(), {true, true, true, false, false}},
      {"default", plain.get(), {false, false, false, false, false}},
  };
  for (const Case& c : cases)
    for (int t = 0; t < 5; ++t) {
      MappedSubresource m;
      HRESULT hr = C()->Map(c.r, 0, types[t], 0, &m);
      EXPECT_EQ(hr, c.allowed[t] ? S_OK : E_INVALIDARG) << c.what << " type " << t;
      if (hr == S_OK) {
        EXPECT_NE(m.pData, nullptr);
        // A subresource can be mapped once at a time. The Unmap after this check lets the next
        // type start from an unmapped resource.
        EXPECT_EQ(C()->Map(c.r, 0, types[t], 0, &m), E_INVALIDARG) << "mapped twice";
        C()->Unmap(c.r, 0);
      }
    }
  MappedSubresource m;
  // A buffer has subresource 0 only, so index 1 is refused; the next call is refused for its flag
  // value.
  EXPECT_EQ(C()->Map(stagingRead.get(), 1, MapType::Read, 0, &m), E_INVALIDARG);
  EXPECT_EQ(C()->Map(stagingRead.get(), 0, MapType::Read, 0x1, &m), E_INVALIDARG);
  C()->Unmap(stagingRead.get(), 0);
  // The count of one also shows that the refused Map calls above reported through their HRESULT
  // alone and left no message.
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 1u);  // unmapping what is not mapped

  // A staging read that must not wait while the GPU is busy.
  test::HoldGpu(D(), true);
  // The refused call must leave the buffer unmapped, or the same call after the GPU is let go
  // would fail as a second map.
  EXPECT_EQ(C()->Map(stagingRead.get(), 0, MapType::Read, MAP_FLAG_DO_NOT_WAIT, &m), DXGI_ERROR_WAS_STILL_DRAWING);
  test::HoldGpu(D(), false);
  EXPECT_EQ(C()->Map(stagingRead.get(), 0, MapType::Read, MAP_FLAG_DO_NOT_WAIT, &m), S_OK);
  C()->Unmap(stagingRead.get(), 0);
}

// Mapped texture rows are wider than their data, so callers have to step by RowPitch. Buffers have
// no padding, and both their pitches are the byte size.
TEST_F(GpuContext, MappedPitchesArePadded) {
  const UINT RW = CPU_ACCESS_READ | CPU_ACCESS_WRITE;
  MappedSubresource m;
  Ref<Buffer> b = MakeBuffer(100, Usage::Staging, 0, RW);
  ASSERT_EQ(C()->Map(b.get(), 0, MapType::Read, 0, &m), S_OK);
  EXPECT_EQ(m.RowPitch, 100u);
  EXPECT_EQ(m.DepthPitch, 100u);
  C()->Unmap(b.get(), 0);

  Ref<Texture2D> rgba = MakeTexture(5, 3, Format::R8G8B8A8_UNORM, 0, Usage::Staging, RW, 2);
  ASSERT_EQ(C()->Map(rgba.get(), 0, MapType::Write, 0, &m), S_OK);
  // Five pixels of 4 bytes make 20, padded to 256; three such rows make the depth pitch of 768.
  EXPECT_EQ(m.RowPitch, 256u);
  EXPECT_EQ(m.DepthPitch, 768u);
  // Write through the pitch; what lands is read back tightly.
  for (UINT y = 0; y < 3; ++y)
    for (UINT x = 0; x < 20; ++x) static_cast<u8*>(m.pData)[y * m.RowPitch + x] = static_cast<u8>(y * 20 + x);
  C()->Unmap(rgba.get(), 0);
  // Three rows of 20 bytes hold y * 20 + x, which is 0 to 59 without gaps. Padding that leaked
  // into the texture would break the run.
  std::vector<u8> expect(60);
  std::iota(expect.begin(), expect.end(), u8{0});
  EXPECT_EQ(dev->ReadBack(rgba.get(), 0), expect);
  ASSERT_EQ(C()->Map(rgba.get(), 1, MapType::Read, 0, &m), S_OK);  // mip 1 is 2x1
  EXPECT_EQ(m.RowPitch, 256u);
  EXPECT_EQ(m.DepthPitch, 256u);
  C()->Unmap(rgba.get(), 1);

  // Two blocks of 8 bytes make a row of 16 bytes, again padded to 256.
  Ref<Texture2D> bc = MakeTexture(8, 8, Format::BC1_UNORM, 0, Usage::Staging, RW);
  ASSERT_EQ(C()->Map(bc.get(), 0, MapType::Read, 0, &m), S_OK);
  EXPECT_EQ(m.RowPitch, 256u);
  EXPECT_EQ(m.DepthPitch, 512u);  // two rows of blocks
  C()->Unmap(bc.get(), 0);

  Texture3DDesc v;
  v.Width = v.Height = 4;
  v.Depth = 3;
  v.Format = Format::R8G8B8A8_UNORM;
  v.Usage = Usage::Staging;
  v.CPUAccessFlags = RW;
  Texture3D* t3 = nullptr;
  ASSERT_EQ(D()->CreateTexture3D(&v, nullptr, &t3), S_OK);
  ASSERT_EQ(C()->Map(t3, 0, MapType::ReadWrite, 0, &m), S_OK);
  EXPECT_EQ(m.RowPitch, 256u);
  // The depth pitch is one slice, 4 rows of 256 bytes, and not the whole volume of three slices.
  EXPECT_EQ(m.DepthPitch, 1024u);
  C()->Unmap(t3, 0);
  t3->Release();
}

// Covers whole-resource copies, regions, refused copies and buffer ranges. The source levels
// filled at the start serve as the expected data for the later steps, so the source must stay
// unchanged.
TEST_F(GpuContext, CopiesAreByteExact) {
  const UINT SRV = BIND_SHADER_RESOURCE;
  Ref<Texture2D> src = MakeTexture(8, 8, Format::R8G8B8A8_UNORM, SRV, Usage::Default, 0, 4);
  // The formats differ but belong to one family, so the copy is allowed and moves the bytes
  // without any colour conversion.
  Ref<Texture2D> dst = MakeTexture(8, 8, Format::R8G8B8A8_UNORM_SRGB, SRV, Usage::Default, 0, 4);
  std::vector<std::vector<u8>> levels;
  // The levels are seeded 0, 50, 100 and 150, so a copy that mixed up mips would show.
  for (UINT mip = 0; mip < 4; ++mip) levels.push_back(Fill(src.get(), mip, static_cast<u8>(mip * 50)));
  C()->CopyResource(dst.get(), src.get());
  for (UINT mip = 0; mip < 4; ++mip) EXPECT_EQ(dev->ReadBack(dst.get(), mip), levels[mip]) << mip;

  // A region: 2x2 pixels from (1,1) land at (2,0), nothing else changes.
  Ref<Texture2D> region = MakeTexture(8, 8, Format::R8G8B8A8_UNORM, SRV);
  std::vector<u8> before = Fill(region.get(), 0, 200);
  Box box{1, 1, 0, 3, 3, 1};
  C()->CopySubresourceRegion(region.get(), 0, 2, 0, 0, src.get(), 0, &box);
  std::vector<u8> expect = before;
  // Rows are 8 * 4 = 32 bytes. The source starts at x = 1, byte 4 of rows 1 and 2; the target
  // starts at x = 2, byte 8 of rows 0 and 1; two pixels are 8 bytes.
  for (UINT y = 0; y < 2; ++y) std::memcpy(&expect[y * 32 + 8], &levels[0][(1 + y) * 32 + 4], 8);
  EXPECT_EQ(dev->ReadBack(region.get(), 0), expect);

  // Mismatches are dropped, as a debug layer would report.
  test::TakeGpuMessages(D());
  // The first three copies fail for another format family, another size and a source that is its
  // own destination.
  Ref<Texture2D> bgra = MakeTexture(8, 8, Format::B8G8R8A8_UNORM, SRV, Usage::Default, 0, 4);
  Ref<Texture2D> small = MakeTexture(4, 4, Format::R8G8B8A8_UNORM, SRV, Usage::Default, 0, 3);
  C()->CopyResource(bgra.get(), src.get());
  C()->CopyResource(small.get(), src.get());
  C()->CopyResource(src.get(), src.get());
  // The source is 8 pixels wide, so an edge at 9 lies outside. The copy is dropped whole and not
  // clipped.
  Box outside{6, 6, 0, 9, 9, 1};
  C()->CopySubresourceRegion(region.get(), 0, 0, 0, 0, src.get(), 0, &outside);
  // Two pixels placed at 7 would end at 9, past the edge. The call after it names the same
  // subresource on both sides.
  C()->CopySubresourceRegion(region.get(), 0, 7, 7, 0, src.get(), 0, &box);
  C()->CopySubresourceRegion(region.get(), 0, 0, 0, 0, region.get(), 0, &box);
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 6u);
  EXPECT_EQ(dev->ReadBack(region.get(), 0), expect);

  // Buffers copy byte ranges.
  std::vector<u8> data(32);
  std::iota(data.begin(), data.end(), u8{1});
  Ref<Buffer> a = MakeBuffer(32, Usage::Default, BIND_VERTEX_BUFFER, 0, data.data());
  Ref<Buffer> b = MakeBuffer(32, Usage::Default, BIND_VERTEX_BUFFER);
  // For buffers left and right are byte offsets: bytes 8 to 23 of the source, holding 9 to 24,
  // land at 4 to 19. The rest of the new buffer reads as zero.
  Box bytes{8, 0, 0, 24, 1, 1};
  C()->CopySubresourceRegion(b.get(), 0, 4, 0, 0, a.get(), 0, &bytes);
  std::vector<u8> got = dev->ReadBack(b.get(), 0), want(32, 0);
  std::copy(data.begin() + 8, data.begin() + 24, want.begin() + 4);
  EXPECT_EQ(got, want);
}

// Boxes on compressed textures are given in pixels but move whole blocks, so their edges must lie
// on multiples of 4 or on the edge of the level. Zero mips asks for the full chain, which is why
// level 3 exists further down.
TEST_F(GpuContext, BlockCompressedBoxes) {
  // 16x16 BC1: 4x4 blocks of 8 bytes, block (bx, by) filled with 16 * by + bx.
  Ref<Texture2D> src = MakeTexture(16, 16, Format::BC1_UNORM, BIND_SHADER_RESOURCE, Usage::Default, 0, 0);
  std::vector<u8> blocks(128);
  // Block 6, for example, is row 1, column 2 and is filled with 16 * 1 + 2 = 18.
  for (UINT i = 0; i < 16; ++i) std::memset(&blocks[i * 8], static_cast<int>(16 * (i / 4) + i % 4), 8);
  C()->UpdateSubresource(src.get(), 0, nullptr, blocks.data(), 32, 128);
  Ref<Texture2D> dst = MakeTexture(16, 16, Format::BC1_UNORM, BIND_SHADER_RESOURCE, Usage::Default, 0, 0);
  Box box{4, 4, 0, 12, 8, 1};  // blocks (1..2, 1)
  // The target (0, 8) is block column 0 of block row 2, so the two blocks land at bytes 2 * 32 and
  // 2 * 32 + 8.
  C()->CopySubresourceRegion(dst.get(), 0, 0, 8, 0, src.get(), 0, &box);
  std::vector<u8> got = dev->ReadBack(dst.get(), 0), want(128, 0);
  std::memset(&want[2 * 32 + 0], 16 + 1, 8);
  std::memset(&want[2 * 32 + 8], 16 + 2, 8);
  EXPECT_EQ(got, want);

  test::TakeGpuMessages(D());
  // The left edge at 2 cuts through a block. The second call has a good box but a destination x of
  // 2, which is refused for the same reason.
  Box unaligned{2, 0, 0, 8, 4, 1};
  C()->CopySubresourceRegion(dst.get(), 0, 0, 0, 0, src.get(), 0, &unaligned);
  C()->CopySubresourceRegion(dst.get(), 0, 2, 0, 0, src.get(), 0, &box);
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 2u);
  EXPECT_EQ(dev->ReadBack(dst.get(), 0), want);

  // A 2x2 level is one block; a box to its edge copies it whole.
  std::vector<u8> tiny(8, 0x77);
  C()->UpdateSubresource(src.get(), 3, nullptr, tiny.data(), 8, 8);
  // The right and bottom edges at 2 are no multiples of 4; they pass only because the level ends
  // there.
  Box level{0, 0, 0, 2, 2, 1};
  C()->CopySubresourceRegion(dst.get(), 3, 0, 0, 0, src.get(), 3, &level);
  EXPECT_EQ(dev->ReadBack(dst.get(), 3), tiny);
  EXPECT_TRUE(test::TakeGpuMessages(D()).empty());
}

// Goes through colour formats, multisampling and depth-stencil formats. Each step reads the stored
// bytes to see that the clear wrote the encoded value over the whole view and nothing outside it.
TEST_F(GpuContext, ClearsFillMemory) {
  const UINT RT = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  Ref<Texture2D> rgba = MakeTexture(4, 2, Format::R8G8B8A8_TYPELESS, RT, Usage::Default, 0, 2, 3);
  // The texture is typeless, so the encoding of the clear colour comes from the view's format. The
  // view covers mip 0 of slices 1 and 2.
  RenderTargetViewDesc rd;
  rd.Format = Format::R8G8B8A8_UNORM;
  rd.ViewDimension = RtvDimension::Texture2DArray;
  rd.FirstArraySlice = 1;
  rd.ArraySize = 2;
  RenderTargetView* view = nullptr;
  ASSERT_EQ(D()->CreateRenderTargetView(rgba.get(), &rd, &view), S_OK);
  const f32 colour[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  C()->ClearRenderTargetView(view, colour);
  view->Release();
  std::vector<u8> red;
  // The view's mip is 4x2, so 8 pixels. The 0.5 channel becomes 127.5 and is rounded up to 128.
  for (int i = 0; i < 8; ++i) red.insert(red.end(), {255, 0, 128, 255});
  EXPECT_EQ(dev->ReadBack(rgba.get(), CalcSubresource(0, 1, 2)), red);
  EXPECT_EQ(dev->ReadBack(rgba.get(), CalcSubresource(0, 2, 2)), red);
  EXPECT_EQ(dev->ReadBack(rgba.get(), CalcSubresource(0, 0, 2)), std::vector<u8>(32, 0));  // outside the view
  EXPECT_EQ(dev->ReadBack(rgba.get(), CalcSubresource(1, 1, 2)), std::vector<u8>(8, 0));   // other mip

  // Float formats.
  Ref<Texture2D> wide = MakeTexture(2, 2, Format::R32G32B32A32_FLOAT, RT);
  ASSERT_EQ(D()->CreateRenderTargetView(wide.get(), nullptr, &view), S_OK);
  const f32 values[4] = {0.25f, -1.0f, 3.5f, 1.0f};
  C()->ClearRenderTargetView(view, values);
  view->Release();
  std::vector<u8> got = dev->ReadBack(wide.get(), 0);
  ASSERT_EQ(got.size(), 64u);
  // The values are stored as given, without clamping: -1.0 and 3.5 lie outside the range of a
  // UNORM format.
  for (int px = 0; px < 4; ++px) EXPECT_EQ(std::memcmp(&got[px * 16], values, 16), 0);
  Ref<Texture2D> half = MakeTexture(2, 1, Format::R16G16B16A16_FLOAT, RT);
  ASSERT_EQ(D()->CreateRenderTargetView(half.get(), nullptr, &view), S_OK);
  C()->ClearRenderTargetView(view, values);
  view->Release();
  got = dev->ReadBack(half.get(), 0);
  u16 h[4];
  std::memcpy(h, got.data(), 8);
  // Both values have an exact half-float form, so they can be compared without a tolerance.
  EXPECT_EQ(HalfToFloat(h[0]), 0.25f);
  EXPECT_EQ(HalfToFloat(h[2]), 3.5f);

  // Multisampled targets clear every sample.
  Ref<Texture2D> ms = MakeTexture(2, 2, Format::R8G8B8A8_UNORM, BIND_RENDER_TARGET, Usage::Default, 0, 1, 1, 4);
  ASSERT_EQ(D()->CreateRenderTargetView(ms.get(), nullptr, &view), S_OK);
  C()->ClearRenderTargetView(view, colour);
  view->Release();
  // Read straight from the resource's storage, where 2 * 2 pixels of 4 bytes with 4 samples each
  // take 64 bytes.
  const ByteStore& samples = test::SubresourceOf(ms.get(), 0).bytes;
  ASSERT_EQ(samples.size(), 64u);
  for (size_t i = 0; i < samples.size(); i += 4) EXPECT_EQ(samples[i], 255);

  // Depth: each part alone.
  Ref<Texture2D> depth = MakeTexture(2, 2, Format::R24G8_TYPELESS, BIND_DEPTH_STENCIL | BIND_SHADER_RESOURCE);
  DepthStencilViewDesc dd;
  dd.Format = Format::D24_UNORM_S8_UINT;
  dd.ViewDimension = DsvDimension::Texture2D;
  DepthStencilView* dsv = nullptr;
  ASSERT_EQ(D()->CreateDepthStencilView(depth.get(), &dd, &dsv), S_OK);
  // Each call also passes a value for the part it does not name, here depth 0.0 and below stencil
  // 0. Those must be ignored, or the bytes checked below would differ.
  C()->ClearDepthStencilView(dsv, CLEAR_STENCIL, 0.0f, 0x5A);
  C()->ClearDepthStencilView(dsv, CLEAR_DEPTH, 1.0f, 0);
  C()->ClearDepthStencilView(dsv, 0, 0.5f, 1);  // nothing named: dropped
  dsv->Release();
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 1u);
  // Depth fills the low 24 bits and stencil the top byte, so in memory the stencil is the last of
  // the four bytes.
  got = dev->ReadBack(depth.get(), 0);
  for (int px = 0; px < 4; ++px) EXPECT_EQ(std::vector<u8>(got.begin() + px * 4, got.begin() + px * 4 + 4),
                                           (std::vector<u8>{0xFF, 0xFF, 0xFF, 0x5A}));
  // Both parts at once set every element whole, whatever it held.
  ASSERT_EQ(D()->CreateDepthStencilView(depth.get(), &dd, &dsv), S_OK);
  C()->ClearDepthStencilView(dsv, CLEAR_DEPTH | CLEAR_STENCIL, 0.0f, 0x11);
  dsv->Release();
  got = dev->ReadBack(depth.get(), 0);
  for (int px = 0; px < 4; ++px) EXPECT_EQ(std::vector<u8>(got.begin() + px * 4, got.begin() + px * 4 + 4),
                                           (std::vector<u8>{0, 0, 0, 0x11}));
  Ref<Texture2D> d32 = MakeTexture(3, 1, Format::D32_FLOAT, BIND_DEPTH_STENCIL);
  ASSERT_EQ(D()->CreateDepthStencilView(d32.get(), nullptr, &dsv), S_OK);
  // This format has no stencil, yet naming both parts still clears the depth.
  C()->ClearDepthStencilView(dsv, CLEAR_DEPTH | CLEAR_STENCIL, 0.75f, 3);
  dsv->Release();
  for (int px = 0; px < 3; ++px) {
    f32 d = 0;
    std::memcpy(&d, test::SubresourceOf(d32.get(), 0).bytes.data() + 4 * px, 4);
    EXPECT_EQ(d, 0.75f) << px;
  }
}

// A clear of one aspect keeps the other's bits in every element, whatever
// the element's size and however many there are (3 elements: the bytes end
// inside a word).
TEST_F(GpuContext, ADepthOrStencilClearKeepsTheOtherAspect) {
  // The elements are 2, 4, 4 and 8 bytes, so three of them take 6, 12, 12 and 24 bytes.
  for (Format f : {Format::D16_UNORM, Format::D24_UNORM_S8_UINT, Format::D32_FLOAT, Format::D32_FLOAT_S8X24_UINT}) {
    SCOPED_TRACE(static_cast<int>(f));
    Ref<Texture2D> depth = MakeTexture(3, 1, f, BIND_DEPTH_STENCIL);
    Ref<DepthStencilView> dsv;
    ASSERT_EQ(D()->CreateDepthStencilView(depth.get(), nullptr, dsv.Put()), S_OK);
    // Builds one expected element with the encoder and compares all three pixels with it. Eight
    // bytes hold the largest element, that of D32_FLOAT_S8X24_UINT.
    const auto expectEvery = [&](f32 d, u8 stencil) {
      const UINT elem = ElementBits(f) / 8;
      u8 want[8] = {};
      ASSERT_TRUE(EncodeDepthStencil(f, true, d, true, stencil, want));
      const std::vector<u8> got = dev->ReadBack(depth.get(), 0);
      ASSERT_EQ(got.size(), 3u * elem);
      for (UINT px = 0; px < 3; ++px) EXPECT_EQ(std::memcmp(got.data() + px * elem, want, elem), 0) << px;
    };
    C()->ClearDepthStencilView(dsv.get(), CLEAR_DEPTH | CLEAR_STENCIL, 0.5f, 0xA5);
    expectEvery(0.5f, 0xA5);
    // Depth 0.0 is passed but not named, so the 0.5 from the first clear must survive.
    C()->ClearDepthStencilView(dsv.get(), CLEAR_STENCIL, 0.0f, 0x3C);
    expectEvery(0.5f, 0x3C);
    C()->ClearDepthStencilView(dsv.get(), CLEAR_DEPTH, 0.25f, 0);
    expectEvery(0.25f, 0x3C);
    // Bytes copied in since: the clear keeps what they hold of the other aspect.
    Ref<Texture2D> other = MakeTexture(3, 1, f, BIND_DEPTH_STENCIL);
    Ref<DepthStencilView> otherView;
    ASSERT_EQ(D()->CreateDepthStencilView(other.get(), nullptr, otherView.Put()), S_OK);
    C()->ClearDepthStencilView(otherView.get(), CLEAR_DEPTH | CLEAR_STENCIL, 0.5f, 0x77);
    // The copy brings in stencil 0x77 while the last clear through this view left 0x3C. The next
    // depth clear has to keep what the bytes hold now and not what was cleared before.
    C()->CopyResource(depth.get(), other.get());
    C()->ClearDepthStencilView(dsv.get(), CLEAR_DEPTH, 0.75f, 0);
    expectEvery(0.75f, 0x77);
    // This includes the stencil-only clear of the two formats without stencil, which changes
    // nothing and is not reported.
    EXPECT_TRUE(test::TakeGpuMessages(D()).empty());
  }
}

// A clear repeated over bytes nothing wrote since is skipped; any write
// between (an update, a copy, a write map, another clear over the same
// subresources) makes the next clear write again.
TEST_F(GpuContext, ARepeatedClearStillClearsWhateverWroteTheBytesBetween) {
  const UINT RT = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  Ref<Texture2D> target = MakeTexture(2, 2, Format::R8G8B8A8_UNORM, RT);
  Ref<Texture2D> other = MakeTexture(2, 2, Format::R8G8B8A8_UNORM, RT);
  Ref<Texture2D> staging = MakeTexture(2, 2, Format::R8G8B8A8_UNORM, 0, Usage::Staging, CPU_ACCESS_WRITE);
  Ref<RenderTargetView> view, otherView;
  ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, view.Put()), S_OK);
  ASSERT_EQ(D()->CreateRenderTargetView(other.get(), nullptr, otherView.Put()), S_OK);
  const f32 red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  std::vector<u8> redBytes, blueBytes;
  for (int i = 0; i < 4; ++i) {
    redBytes.insert(redBytes.end(), {255, 0, 0, 255});
    blueBytes.insert(blueBytes.end(), {0, 0, 255, 255});
  }
  // Each entry changes the target in another way. The round below runs them one by one between two
  // red clears.
  const std::function<void()> writes[] = {
      [&] { (void)Fill(target.get(), 0, 7); },
      [&] { C()->CopyResource(target.get(), other.get()); },
      [&] {
        // Only pixel (1,1) is written, so a write to part of the subresource must count as well.
        const Box corner{0, 0, 0, 1, 1, 1};
        C()->CopySubresourceRegion(target.get(), 0, 1, 1, 0, other.get(), 0, &corner);
      },
      [&] {
        MappedSubresource m;
        ASSERT_EQ(C()->Map(staging.get(), 0, MapType::Write, 0, &m), S_OK);
        // Changing the first pixel is enough. The target is not mappable itself, so the mapped
        // bytes reach it through a copy.
        std::memset(m.pData, 9, 4);
        C()->Unmap(staging.get(), 0);
        C()->CopyResource(target.get(), staging.get());
      },
      [&] { C()->ClearRenderTargetView(view.get(), blue); },
  };
  // The other texture is made blue so that copying from it is sure to disturb a red target.
  C()->ClearRenderTargetView(otherView.get(), blue);
  for (size_t k = 0; k < std::size(writes); ++k) {
    C()->ClearRenderTargetView(view.get(), red);
    // Repeats the clear with nothing written between; whether it is skipped or not, the bytes must
    // be the same.
    C()->ClearRenderTargetView(view.get(), red);
    EXPECT_EQ(dev->ReadBack(target.get(), 0), redBytes) << k;
    writes[k]();
    // Proves that the write really changed the target. Without this the next red check could pass
    // although the clear was wrongly skipped.
    EXPECT_NE(dev->ReadBack(target.get(), 0), redBytes) << k;
    C()->ClearRenderTargetView(view.get(), red);
    EXPECT_EQ(dev->ReadBack(target.get(), 0), redBytes) << k;
  }
  C()->ClearRenderTargetView(view.get(), blue);
  EXPECT_EQ(dev->ReadBack(target.get(), 0), blueBytes);

  // Depth: the same values with other parts named are another clear.
  Ref<Texture2D> depth = MakeTexture(2, 2, Format::R24G8_TYPELESS, BIND_DEPTH_STENCIL);
  DepthStencilViewDesc dd;
  dd.Format = Format::D24_UNORM_S8_UINT;
  dd.ViewDimension = DsvDimension::Texture2D;
  Ref<DepthStencilView> dsv;
  ASSERT_EQ(D()->CreateDepthStencilView(depth.get(), &dd, dsv.Put()), S_OK);
  // The third call passes the same values as the first and last but names depth alone, so the
  // stencil stays 5 after it. If clears were compared by value only, the last one would be skipped
  // and leave 5 where 3 is expected.
  C()->ClearDepthStencilView(dsv.get(), CLEAR_DEPTH | CLEAR_STENCIL, 1.0f, 3);
  C()->ClearDepthStencilView(dsv.get(), CLEAR_STENCIL, 0.0f, 5);
  C()->ClearDepthStencilView(dsv.get(), CLEAR_DEPTH, 1.0f, 3);
  C()->ClearDepthStencilView(dsv.get(), CLEAR_DEPTH | CLEAR_STENCIL, 1.0f, 3);
  const std::vector<u8> got = dev->ReadBack(depth.get(), 0);
  for (int px = 0; px < 4; ++px)
    EXPECT_EQ(std::vector<u8>(got.begin() + px * 4, got.begin() + px * 4 + 4), (std::vector<u8>{0xFF, 0xFF, 0xFF, 3}));
  EXPECT_TRUE(test::TakeGpuMessages(D()).empty());
}

// Repeats one region copy while the destination, the source or the choice of source changes
// between. Each expected result is worked out from the current bytes just before the copy, so a
// copy skipped by mistake leaves stale pixels.
TEST_F(GpuContext, ARepeatedCopyStillCopiesWhateverWroteEitherSideBetween) {
  const UINT RT = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  Ref<Texture2D> src = MakeTexture(4, 4, Format::R8G8B8A8_UNORM, RT);
  Ref<Texture2D> dst = MakeTexture(4, 4, Format::R8G8B8A8_UNORM, RT);
  Ref<Texture2D> staging = MakeTexture(4, 4, Format::R8G8B8A8_UNORM, 0, Usage::Staging, CPU_ACCESS_WRITE);
  Ref<RenderTargetView> srcView, dstView;
  ASSERT_EQ(D()->CreateRenderTargetView(src.get(), nullptr, srcView.Put()), S_OK);
  ASSERT_EQ(D()->CreateRenderTargetView(dst.get(), nullptr, dstView.Put()), S_OK);
  const f32 blue[4] = {0, 0, 1, 1};
  const Box box{0, 1, 0, 3, 4, 1};  // 3x3 pixels from (0,1), to (1,0)
  // What the destination holds after the copy: the region from the source.
  auto copied = [&](Resource* from) {
    // The destination must be read before the copy, since the pixels outside the region have to
    // keep their old values.
    std::vector<u8> want = dev->ReadBack(dst.get(), 0);
    const std::vector<u8> in = dev->ReadBack(from, 0);
    // Rows are 16 bytes. Source rows 1 to 3 supply 12 bytes each, which land one pixel in, at byte
    // 4 of rows 0 to 2.
    for (UINT y = 0; y < 3; ++y) std::memcpy(&want[y * 16 + 4], &in[(1 + y) * 16], 12);
    C()->CopySubresourceRegion(dst.get(), 0, 1, 0, 0, from, 0, &box);
    return want;
  };
  // The lambdas below capture this by reference and the last two replace it, so the order of the
  // entries decides which texture later rounds copy from.
  Resource* source = src.get();
  const std::function<void()> writes[] = {
      [&] { (void)Fill(dst.get(), 0, 90); },
      [&] { (void)Fill(src.get(), 0, 40); },
      [&] { C()->ClearRenderTargetView(dstView.get(), blue); },
      [&] { C()->ClearRenderTargetView(srcView.get(), blue); },
      [&] { C()->CopyResource(dst.get(), staging.get()); },
      [&] {
        MappedSubresource m;
        ASSERT_EQ(C()->Map(staging.get(), 0, MapType::Write, 0, &m), S_OK);
        std::memset(m.pData, 9, 64);
        C()->Unmap(staging.get(), 0);
        source = staging.get();
      },
      [&] {
        // A new source, perhaps where the old one lay.
        src = nullptr;
        src = MakeTexture(4, 4, Format::R8G8B8A8_UNORM, RT);
        (void)Fill(src.get(), 0, 150);
        source = src.get();
      },
  };
  (void)Fill(src.get(), 0, 1);
  for (size_t k = 0; k < std::size(writes); ++k) {
    // The first copy sets up the round, the second repeats it with nothing changed, and the third
    // follows the write.
    std::vector<u8> want = copied(source);
    EXPECT_EQ(dev->ReadBack(dst.get(), 0), want) << k;
    want = copied(source);
    EXPECT_EQ(dev->ReadBack(dst.get(), 0), want) << k;
    writes[k]();
    want = copied(source);
    EXPECT_EQ(dev->ReadBack(dst.get(), 0), want) << k;
  }
  EXPECT_TRUE(test::TakeGpuMessages(D()).empty());
}

// Sets up a pipeline with two vertex streams, an index buffer and a constant buffer, and turns on
// draw recording with data capture. Tests then only issue draws and read the records. The buffer
// contents are chosen so that the ranges can be worked out by hand.
class GpuDraws : public GpuContext {
 protected:
  void SetUp() override {
    vsCode = dxbc::WriteShader(talv::fixtures::FogVertexShader());
    ASSERT_EQ(D()->CreateVertexShader(vsCode.data(), vsCode.size(), vs.Put()), S_OK);
    // Slot 0 holds 16 + 4 + 8 = 28 bytes per vertex. Slot 1 holds 12 bytes per element and moves
    // on once every two instances.
    const InputElementDesc elements[] = {
        {"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0, InputClassification::PerVertexData, 0},
        {"COLOR", 0, Format::R8G8B8A8_UNORM, 0, 16, InputClassification::PerVertexData, 0},
        {"COLOR", 1, Format::R32G32B32_FLOAT, 1, 0, InputClassification::PerInstanceData, 2},
        {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, 20, InputClassification::PerVertexData, 0},
    };
    ASSERT_EQ(D()->CreateInputLayout(elements, 4, vsCode.data(), vsCode.size(), layout.Put()), S_OK);
    // There is room for 40 vertices and 8 instance elements. Each vertex byte is its own offset
    // modulo 256, so a captured byte tells where a range began.
    std::vector<u8> verts(28 * 40), inst(12 * 8);
    std::iota(verts.begin(), verts.end(), u8{0});
    std::iota(inst.begin(), inst.end(), u8{100});
    vb = MakeBuffer(static_cast<UINT>(verts.size()), Usage::Default, BIND_VERTEX_BUFFER, 0, verts.data());
    ib1 = MakeBuffer(static_cast<UINT>(inst.size()), Usage::Default, BIND_VERTEX_BUFFER, 0, inst.data());
    // With 16-bit indices 0xFFFF cuts a strip and is not a vertex number, so the real indices run
    // from 2 to 9.
    const u16 indices[] = {5, 2, 9, 0xFFFF, 2, 7};
    ib = MakeBuffer(sizeof indices, Usage::Immutable, BIND_INDEX_BUFFER, 0, indices);
    cb = MakeBuffer(80, Usage::Dynamic, BIND_CONSTANT_BUFFER, CPU_ACCESS_WRITE);
    Buffer* vbs[] = {vb.get(), ib1.get()};
    // The instance stream starts one element in, so the recorded offsets must include the
    // binding's own offset.
    UINT strides[] = {28, 12}, offsets[] = {0, 12};
    C()->IASetInputLayout(layout.get());
    C()->IASetVertexBuffers(0, 2, vbs, strides, offsets);
    C()->IASetIndexBuffer(ib.get(), Format::R16_UINT, 0);
    C()->IASetPrimitiveTopology(PrimitiveTopology::TriangleStrip);
    C()->VSSetShader(vs.get());
    Buffer* cbs[] = {cb.get()};
    C()->SetConstantBuffers(Stage::Vertex, 0, 1, cbs);
    test::SetDrawRecording(D(), true, true);
  }
  // Lets go of the device objects the fixture holds; the shader bytes are plain memory and can
  // stay.
  void ReleaseObjects() override {
    vs = nullptr;
    layout = nullptr;
    vb = ib1 = ib = cb = nullptr;
  }
  std::vector<u8> vsCode;
  Ref<VertexShader> vs;
  Ref<InputLayout> layout;
  Ref<Buffer> vb, ib1, ib, cb;
};

// Traces an indexed instanced draw through its record, then covers clamping and indirect
// arguments.
TEST_F(GpuDraws, RecordsThePipelineAndTheRangesRead) {
  MappedSubresource m;
  ASSERT_EQ(C()->Map(cb.get(), 0, MapType::WriteDiscard, 0, &m), S_OK);
  std::memset(m.pData, 0x3C, 80);
  C()->Unmap(cb.get(), 0);
  // Six indices, three instances, base vertex 10 and start instance 1; the expected ranges below
  // follow from these.
  C()->DrawIndexedInstanced(6, 3, 0, 10, 1);
  std::vector<DrawRecord> records = test::TakeDrawRecords(D());
  ASSERT_EQ(records.size(), 1u);
  const DrawRecord& r = records[0];
  EXPECT_EQ(r.kind, DrawKind::DrawIndexedInstanced);
  EXPECT_EQ(r.minIndex, 2u);  // the strip cut is no index
  EXPECT_EQ(r.maxIndex, 9u);
  // Six indices of 2 bytes: the cut is skipped for the minimum and maximum but still belongs to
  // the range read.
  EXPECT_EQ(r.indexRange.size, 12u);
  ASSERT_EQ(r.vertexRanges.size(), 2u);
  EXPECT_EQ(r.vertexRanges[0].slot, 0u);
  EXPECT_EQ(r.vertexRanges[0].offset, 12u * 28);  // base 10 + index 2
  // Vertices 12 to 19 are read, from 10 + 2 to 10 + 9, which makes 8. The first byte is 336 modulo
  // 256, or 80.
  EXPECT_EQ(r.vertexRanges[0].size, 8u * 28);
  EXPECT_EQ(r.vertexRanges[0].bytes[0], static_cast<u8>(12 * 28));
  EXPECT_EQ(r.vertexRanges[1].slot, 1u);
  // The start instance is added as whole elements and is not divided by the step: 12 + 1 * 12.
  // Three instances then touch two elements.
  EXPECT_EQ(r.vertexRanges[1].offset, 12u + 12);  // offset 12, start instance 1
  EXPECT_EQ(r.vertexRanges[1].size, 24u);         // 3 instances at a step of 2
  ASSERT_EQ(r.constants.size(), 1u);
  EXPECT_EQ(r.constants[0].stage, Stage::Vertex);
  EXPECT_EQ(r.constants[0].bytes, std::vector<u8>(80, 0x3C));
  EXPECT_EQ(r.state.Of(Stage::Vertex).shader, vs.get());
  EXPECT_EQ(r.state.topology, PrimitiveTopology::TriangleStrip);
  EXPECT_FALSE(r.fromCommandList);

  // Ranges are clamped to the buffers.
  C()->Draw(50, 30);
  records = test::TakeDrawRecords(D());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].vertexRanges[0].offset, 30u * 28);
  EXPECT_EQ(records[0].vertexRanges[0].size, 10u * 28);

  // Indirect arguments are read at the draw; the compute stage alone runs for dispatches.
  const UINT args[] = {4, 2, 1, 0, 7, 8, 9};
  Ref<Buffer> argBuffer = MakeBuffer(sizeof args, Usage::Default, BIND_UNORDERED_ACCESS, 0, args,
                                     RESOURCE_MISC_DRAWINDIRECT_ARGS);
  C()->DrawInstancedIndirect(argBuffer.get(), 0);
  C()->DispatchIndirect(argBuffer.get(), 16);
  C()->DispatchIndirect(argBuffer.get(), 20);  // runs past the end: dropped
  C()->DrawInstancedIndirect(vb.get(), 0);      // not made for arguments: dropped
  records = test::TakeDrawRecords(D());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].vertexCount, 4u);
  EXPECT_EQ(records[0].instanceCount, 2u);
  EXPECT_EQ(records[0].startVertex, 1u);
  EXPECT_EQ(records[1].kind, DrawKind::DispatchIndirect);
  EXPECT_EQ(records[1].groups[0], 7u);
  EXPECT_EQ(records[1].groups[2], 9u);
  // The vertex stage still has its constant buffer bound, but that stage does not run in a
  // dispatch.
  EXPECT_TRUE(records[1].constants.empty());
  EXPECT_LT(records[0].sequence, records[1].sequence);
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 2u);
}

TEST_F(GpuDraws, RecordsCanBeLimitedOrOff) {
  // Recording stays on without data copies and keeps at most three records. Of the draws starting
  // at 0 to 4, those at 2, 3 and 4 are left.
  test::SetDrawRecording(D(), true, false, 3);
  for (UINT i = 0; i < 5; ++i) C()->Draw(3, i);
  std::vector<DrawRecord> records = test::TakeDrawRecords(D());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].startVertex, 2u);  // the oldest were pushed out
  EXPECT_TRUE(records[0].vertexRanges[0].bytes.empty());
  // Without captured bytes the range itself is still worked out and recorded.
  EXPECT_EQ(records[0].vertexRanges[0].size, 3u * 28);
  test::SetDrawRecording(D(), false, false);
  C()->Draw(3, 0);
  EXPECT_TRUE(test::TakeDrawRecords(D()).empty());
}

// Headless, a multisampled texture's samples are equal (clears and copies
// write every one): a resolve gives their picture, also from a command list.
TEST_F(GpuContext, ResolveSubresourceGivesTheSamplesPicture) {
  Ref<Texture2D> ms = MakeTexture(8, 4, Format::R8G8B8A8_UNORM, BIND_RENDER_TARGET, Usage::Default, 0, 1, 1, 4);
  Ref<Texture2D> one = MakeTexture(8, 4, Format::R8G8B8A8_UNORM, BIND_SHADER_RESOURCE);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(D()->CreateRenderTargetView(ms.get(), nullptr, rtv.Put()), S_OK);
  const f32 colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  C()->ClearRenderTargetView(rtv.get(), colour);
  Ref<DeviceContext> deferred;
  ASSERT_EQ(D()->CreateDeferredContext(0, deferred.Put()), S_OK);
  // Recorded on a deferred context, so the target must stay zero until the immediate context
  // executes the list.
  deferred->ResolveSubresource(one.get(), 0, ms.get(), 0, Format::R8G8B8A8_UNORM);
  Ref<CommandList> list;
  ASSERT_EQ(deferred->FinishCommandList(0, list.Put()), S_OK);
  EXPECT_EQ(dev->ReadBack(one.get(), 0), std::vector<u8>(8 * 4 * 4, 0)) << "recorded, not run";
  C()->ExecuteCommandList(list.get(), 0);
  const std::vector<u8> pixels = dev->ReadBack(one.get(), 0);
  ASSERT_EQ(pixels.size(), 8u * 4 * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // All samples hold the clear colour, so their average is that colour: 255, 128, 0, 255.
    ASSERT_EQ(pixels[i], 255);
    ASSERT_EQ(pixels[i + 1], 128);
    ASSERT_EQ(pixels[i + 2], 0);
    ASSERT_EQ(pixels[i + 3], 255);
  }
  // Refused, changing nothing: single-sampled source, multisampled destination, another size, a typeless format.
  Ref<Texture2D> small = MakeTexture(4, 4, Format::R8G8B8A8_UNORM, BIND_SHADER_RESOURCE);
  C()->ResolveSubresource(one.get(), 0, one.get(), 0, Format::R8G8B8A8_UNORM);
  C()->ResolveSubresource(ms.get(), 0, ms.get(), 0, Format::R8G8B8A8_UNORM);
  C()->ResolveSubresource(small.get(), 0, ms.get(), 0, Format::R8G8B8A8_UNORM);
  C()->ResolveSubresource(one.get(), 0, ms.get(), 0, Format::R8G8B8A8_TYPELESS);
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 4u);
  // Compared with the earlier picture, as the refused calls must leave the resolved texture as it
  // was.
  EXPECT_EQ(dev->ReadBack(one.get(), 0), pixels);
}

// A subresource can't be bound for reading and writing at once. Views of two mips of one texture
// show that the check goes by subresource and not by resource.
TEST_F(GpuContext, BindingsFollowTheHazardRules) {
  const UINT both = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  Ref<Texture2D> t = MakeTexture(8, 8, Format::R8G8B8A8_UNORM, both, Usage::Default, 0, 2);
  ShaderResourceViewDesc sd;
  sd.Format = Format::R8G8B8A8_UNORM;
  sd.ViewDimension = SrvDimension::Texture2D;
  sd.MipLevels = 1;
  ShaderResourceView *mip0 = nullptr, *mip1 = nullptr;
  ASSERT_EQ(D()->CreateShaderResourceView(t.get(), &sd, &mip0), S_OK);
  sd.MostDetailedMip = 1;
  ASSERT_EQ(D()->CreateShaderResourceView(t.get(), &sd, &mip1), S_OK);
  RenderTargetViewDesc rd;
  rd.Format = Format::R8G8B8A8_UNORM;
  rd.ViewDimension = RtvDimension::Texture2D;
  RenderTargetView* target0 = nullptr;
  ASSERT_EQ(D()->CreateRenderTargetView(t.get(), &rd, &target0), S_OK);

  ShaderResourceView* views[] = {mip0, mip1};
  // The two views go to slots 3 and 4, and binding the target afterwards removes only the one in
  // slot 3.
  C()->SetShaderResources(Stage::Pixel, 3, 2, views);
  C()->OMSetRenderTargets(1, &target0, nullptr);
  // Writing mip 0 unbinds its reader; mip 1 may still be read.
  const PipelineState& s = C()->GetBoundState();
  EXPECT_EQ(s.Of(Stage::Pixel).resources[3], nullptr);
  EXPECT_EQ(s.Of(Stage::Pixel).resources[4], mip1);
  EXPECT_EQ(s.renderTargets[0], target0);
  // In this order the writer is already bound, so the write stays and the new reader becomes null.
  // Each of the two conflicts leaves one message.
  C()->SetShaderResources(Stage::Vertex, 0, 1, &mip0);
  EXPECT_EQ(s.Of(Stage::Vertex).resources[0], nullptr);
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 2u);

  // Out of range calls change nothing.
  C()->SetShaderResources(Stage::Pixel, 127, 2, views);
  C()->OMSetRenderTargets(9, nullptr, nullptr);
  EXPECT_EQ(s.renderTargets[0], target0);
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 2u);

  C()->ClearState();
  EXPECT_EQ(s.renderTargets[0], nullptr);
  EXPECT_EQ(s.Of(Stage::Pixel).resources[4], nullptr);
  // These came back as plain pointers, so the test gives up its own references by hand.
  mip0->Release();
  mip1->Release();
  target0->Release();
}

// Shows one accepted update of a single block, then three that are refused and leave a message
// each.
TEST_F(GpuContext, UpdateSubresourceRules) {
  Ref<Texture2D> t = MakeTexture(8, 8, Format::BC3_UNORM, BIND_SHADER_RESOURCE);
  std::vector<u8> block(16, 0xAB);
  Box box{4, 4, 0, 8, 8, 1};
  C()->UpdateSubresource(t.get(), 0, &box, block.data(), 16, 16);
  std::vector<u8> want(64, 0);
  // The 8x8 BC3 level has 2x2 blocks of 16 bytes. The box from (4,4) to (8,8) is the last block,
  // at byte 48.
  std::copy(block.begin(), block.end(), want.begin() + 48);
  EXPECT_EQ(dev->ReadBack(t.get(), 0), want);

  Ref<Buffer> cb = MakeBuffer(32, Usage::Default, BIND_CONSTANT_BUFFER);
  // The box is within the buffer, but a constant buffer can't be updated in part. The read-back at
  // the end shows that no byte was written.
  Box part{0, 0, 0, 16, 1, 1};
  C()->UpdateSubresource(cb.get(), 0, &part, block.data(), 0, 0);
  Ref<Buffer> dyn = MakeBuffer(32, Usage::Dynamic, BIND_VERTEX_BUFFER, CPU_ACCESS_WRITE);
  // Dynamic resources are written through Map, so this update is refused even without a box.
  C()->UpdateSubresource(dyn.get(), 0, nullptr, block.data(), 0, 0);
  // Both the left edge at 2 and the right edge at 6 cut through blocks.
  Box unaligned{2, 0, 0, 6, 4, 1};
  C()->UpdateSubresource(t.get(), 0, &unaligned, block.data(), 16, 16);
  EXPECT_EQ(test::TakeGpuMessages(D()).size(), 3u);
  EXPECT_EQ(dev->ReadBack(cb.get(), 0), std::vector<u8>(32, 0));
}

}  // namespace
