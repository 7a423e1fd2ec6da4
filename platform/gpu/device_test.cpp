/*
 * Exercises the GPU device's creation calls and checks their results against Direct3D 11's rules.
 * Resources, views, state objects, shaders and input layouts are made from descriptions that are
 * mostly one field away from valid, and the HRESULT shows whether that field was noticed. Raw
 * out-pointers carry one reference, which the tests release by hand, since several tests also
 * check reference counts or the number of live objects. Later tests turn global switches in
 * plat::test, such as the failing creation or the feature level cap, and these must be set before
 * the call they are meant to affect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "platform/dxbc/dxbc.h"
#include "platform/gpu/context.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/gpu_test.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace plat;
using namespace plat::gpu;
using dxbc::ProgramType;

// Adds nothing to its base; it exists so that gtest reports these tests under their own suite
// name.
class GpuDevice : public talv::testing::GpuTest {
 protected:
};

// The arguments follow the field order of BufferDesc, because the return value is
// brace-initialised by position. The trailing zeros mean no CPU access, no misc flags and no
// structure stride.
BufferDesc Buf(UINT size, Usage usage, UINT bind, UINT cpu = 0, UINT misc = 0, UINT stride = 0) {
  return {size, usage, bind, cpu, misc, stride};
}

// Runs a table of descriptions through CreateBuffer. A new rule needs only a new row; the loop at
// the end checks the result code and the out-pointer together.
TEST_F(GpuDevice, BufferCreationRules) {
  // Zeros are enough, because only the presence of initial data matters here. The rows that pass
  // it ask for 64 bytes, well inside the 1024 available.
  const u8 data[1024] = {};
  const UINT VB = BIND_VERTEX_BUFFER, CB = BIND_CONSTANT_BUFFER, SRV = BIND_SHADER_RESOURCE,
             UAV = BIND_UNORDERED_ACCESS, W = CPU_ACCESS_WRITE, R = CPU_ACCESS_READ;
  // The sizes are picked so that one rule decides the outcome. 65552 is 65536 + 16, still a
  // multiple of 16, so only the upper limit can refuse it. 60 bytes hold exactly ten strides of 6,
  // so the stride itself is at fault, while 70 bytes leave 6 over after four strides of 16.
  struct Case {
    const char* what;
    BufferDesc desc;
    // Says whether initial data is passed, which decides the outcome for immutable buffers: the
    // same description fails without it and succeeds with it.
    bool data;
    HRESULT hr;
  } cases[] = {
      {"default vertex buffer", Buf(64, Usage::Default, VB), false, S_OK},
      {"empty", Buf(0, Usage::Default, VB), false, E_INVALIDARG},
      {"default with CPU access", Buf(64, Usage::Default, VB, W), false, E_INVALIDARG},
      {"immutable without data", Buf(64, Usage::Immutable, VB), false, E_INVALIDARG},
      {"immutable with data", Buf(64, Usage::Immutable, VB), true, S_OK},
      {"immutable unordered access", Buf(64, Usage::Immutable, UAV), true, E_INVALIDARG},
      {"dynamic writable", Buf(64, Usage::Dynamic, VB, W), false, S_OK},
      {"dynamic readable", Buf(64, Usage::Dynamic, VB, R | W), false, E_INVALIDARG},
      {"dynamic without CPU access", Buf(64, Usage::Dynamic, VB), false, E_INVALIDARG},
      {"dynamic stream output", Buf(64, Usage::Dynamic, BIND_STREAM_OUTPUT, W), false, E_INVALIDARG},
      {"staging readable", Buf(64, Usage::Staging, 0, R), false, S_OK},
      {"staging bound", Buf(64, Usage::Staging, VB, R), false, E_INVALIDARG},
      {"staging without CPU access", Buf(64, Usage::Staging, 0), false, E_INVALIDARG},
      {"depth-bound buffer", Buf(64, Usage::Default, BIND_DEPTH_STENCIL), false, E_INVALIDARG},
      {"constant buffer of 16", Buf(16, Usage::Dynamic, CB, W), false, S_OK},
      {"constant buffer of 20", Buf(20, Usage::Dynamic, CB, W), false, E_INVALIDARG},
      {"constant buffer of 64 KiB", Buf(65536, Usage::Default, CB), false, S_OK},
      {"constant buffer over 64 KiB", Buf(65552, Usage::Default, CB), false, E_INVALIDARG},
      {"constant and vertex buffer", Buf(64, Usage::Default, CB | VB), false, E_INVALIDARG},
      {"structured", Buf(64, Usage::Default, SRV | UAV, 0, RESOURCE_MISC_BUFFER_STRUCTURED, 16), false, S_OK},
      {"structured stride 6", Buf(60, Usage::Default, SRV, 0, RESOURCE_MISC_BUFFER_STRUCTURED, 6), false, E_INVALIDARG},
      {"structured size off stride", Buf(70, Usage::Default, SRV, 0, RESOURCE_MISC_BUFFER_STRUCTURED, 16), false,
       E_INVALIDARG},
      {"structured vertex buffer", Buf(64, Usage::Default, VB, 0, RESOURCE_MISC_BUFFER_STRUCTURED, 16), false,
       E_INVALIDARG},
      {"raw", Buf(64, Usage::Default, SRV, 0, RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS), false, S_OK},
      {"raw without views", Buf(64, Usage::Default, VB, 0, RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS), false, E_INVALIDARG},
      {"indirect arguments", Buf(64, Usage::Default, UAV, 0, RESOURCE_MISC_DRAWINDIRECT_ARGS), false, S_OK},
      {"cube buffer", Buf(64, Usage::Default, VB, 0, RESOURCE_MISC_TEXTURECUBE), false, E_INVALIDARG},
      {"beyond the size limit", Buf(static_cast<UINT>(MAX_RESOURCE_BYTES + 16), Usage::Default, VB), false,
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SubresourceData init{data};
    Buffer* b = nullptr;
    EXPECT_EQ(D()->CreateBuffer(&c.desc, c.data ? &init : nullptr, &b), c.hr) << c.what;
    // b starts as null for each row, so this also catches a refused creation that still hands out
    // an object.
    EXPECT_EQ(b != nullptr, c.hr == S_OK) << c.what;
    if (b) b->Release();
  }
}

Texture2DDesc Tex(UINT w, UINT h, Format f, UINT bind = BIND_SHADER_RESOURCE, UINT mips = 1, UINT array = 1) {
  return talv::fixtures::TextureDesc(w, h, f, bind, mips, array);
}

// Takes the description by value and returns the changed copy. The shared base description
// therefore stays as it was, and a table row can state its one difference inline.
template <class F>
Texture2DDesc With(Texture2DDesc d, F change) {
  change(d);
  return d;
}

// Table test for 2D textures, followed by a few 3D cases that need their own description type.
TEST_F(GpuDevice, TextureCreationRules) {
  const UINT SRV = BIND_SHADER_RESOURCE, RT = BIND_RENDER_TARGET, DS = BIND_DEPTH_STENCIL;
  // The valid starting point for many rows. Limits are probed one step beyond: 16385 wide, 2049
  // slices, or 8 mips where 64x64 has only 7 (64, 32, 16, 8, 4, 2, 1). The "staging bound" row
  // fails because this base keeps its shader resource binding.
  const Texture2DDesc rgba = Tex(64, 64, Format::R8G8B8A8_UNORM);
  // The "too large" row has legal dimensions but needs 16384 * 16384 * 16 bytes, which is 4 GiB,
  // so it is the total size that gets refused. For depth, reading in a shader takes the typeless
  // format; the same bind flags on D24_UNORM_S8_UINT are refused.
  struct Case {
    const char* what;
    Texture2DDesc desc;
    HRESULT hr;
  } cases[] = {
      {"plain", rgba, S_OK},
      {"no width", With(rgba, [](auto& d) { d.Width = 0; }), E_INVALIDARG},
      {"too wide", With(rgba, [](auto& d) { d.Width = 16385; }), E_INVALIDARG},
      {"too many slices", With(rgba, [](auto& d) { d.ArraySize = 2049; }), E_INVALIDARG},
      {"too many mips", With(rgba, [](auto& d) { d.MipLevels = 8; }), E_INVALIDARG},
      {"full chain", With(rgba, [](auto& d) { d.MipLevels = 0; }), S_OK},
      {"unknown format", With(rgba, [](auto& d) { d.Format = Format::UNKNOWN; }), E_INVALIDARG},
      {"block-compressed", Tex(64, 64, Format::BC1_UNORM), S_OK},
      {"block-compressed top not a multiple of 4", Tex(62, 64, Format::BC3_UNORM), E_INVALIDARG},
      {"block-compressed target", Tex(64, 64, Format::BC1_UNORM, SRV | RT), E_INVALIDARG},
      {"depth target", Tex(64, 64, Format::D24_UNORM_S8_UINT, DS), S_OK},
      {"readable depth format", Tex(64, 64, Format::D24_UNORM_S8_UINT, DS | SRV), E_INVALIDARG},
      {"typeless depth, readable", Tex(64, 64, Format::R24G8_TYPELESS, DS | SRV), S_OK},
      {"colour format as depth", Tex(64, 64, Format::R8G8B8A8_UNORM, DS), E_INVALIDARG},
      {"colour and depth target", Tex(64, 64, Format::R32_TYPELESS, RT | DS), E_INVALIDARG},
      {"cube", With(Tex(32, 32, Format::R8G8B8A8_UNORM, SRV, 1, 6), [](auto& d) { d.MiscFlags = RESOURCE_MISC_TEXTURECUBE; }), S_OK},
      {"cube of 5", With(Tex(32, 32, Format::R8G8B8A8_UNORM, SRV, 1, 5), [](auto& d) { d.MiscFlags = RESOURCE_MISC_TEXTURECUBE; }), E_INVALIDARG},
      {"cube not square", With(Tex(32, 16, Format::R8G8B8A8_UNORM, SRV, 1, 6), [](auto& d) { d.MiscFlags = RESOURCE_MISC_TEXTURECUBE; }), E_INVALIDARG},
      {"multisampled", With(Tex(64, 64, Format::R8G8B8A8_UNORM, RT), [](auto& d) { d.SampleDesc = {4, 0}; }), S_OK},
      {"multisample quality beyond the table", With(Tex(64, 64, Format::R8G8B8A8_UNORM, RT), [](auto& d) { d.SampleDesc = {4, 1}; }), E_INVALIDARG},
      {"multisampled with mips", With(Tex(64, 64, Format::R8G8B8A8_UNORM, RT, 2), [](auto& d) { d.SampleDesc = {4, 0}; }), E_INVALIDARG},
      {"three samples", With(Tex(64, 64, Format::R8G8B8A8_UNORM, RT), [](auto& d) { d.SampleDesc = {3, 0}; }), E_INVALIDARG},
      {"multisampled blocks", With(Tex(64, 64, Format::BC1_UNORM), [](auto& d) { d.SampleDesc = {2, 0}; }), E_INVALIDARG},
      {"dynamic with mips", With(Tex(64, 64, Format::R8G8B8A8_UNORM, SRV, 2), [](auto& d) { d.Usage = Usage::Dynamic; d.CPUAccessFlags = CPU_ACCESS_WRITE; }), E_INVALIDARG},
      {"dynamic", With(rgba, [](auto& d) { d.Usage = Usage::Dynamic; d.CPUAccessFlags = CPU_ACCESS_WRITE; }), S_OK},
      {"mip generation without target", With(Tex(64, 64, Format::R8G8B8A8_UNORM, SRV, 0), [](auto& d) { d.MiscFlags = RESOURCE_MISC_GENERATE_MIPS; }), E_INVALIDARG},
      {"mip generation", With(Tex(64, 64, Format::R8G8B8A8_UNORM, SRV | RT, 0), [](auto& d) { d.MiscFlags = RESOURCE_MISC_GENERATE_MIPS; }), S_OK},
      {"staging bound", With(rgba, [](auto& d) { d.Usage = Usage::Staging; d.CPUAccessFlags = CPU_ACCESS_READ; }), E_INVALIDARG},
      {"too large", Tex(16384, 16384, Format::R32G32B32A32_FLOAT), E_INVALIDARG},
  };
  for (const Case& c : cases) {
    Texture2D* t = nullptr;
    EXPECT_EQ(D()->CreateTexture2D(&c.desc, nullptr, &t), c.hr) << c.what;
    // Tests the pointer and not the expected code, so a texture made against expectation is
    // released too and cannot disturb later object counts.
    if (t) t->Release();
  }

  Texture3DDesc v;
  v.Width = v.Height = v.Depth = 16;
  v.Format = Format::R8G8B8A8_UNORM;
  v.BindFlags = SRV;
  // Zero asks for the full mip chain. The description read back must hold the resolved number: 16,
  // 8, 4, 2, 1 makes 5 levels.
  v.MipLevels = 0;
  Texture3D* t3 = nullptr;
  ASSERT_EQ(D()->CreateTexture3D(&v, nullptr, &t3), S_OK);
  Texture3DDesc back;
  t3->GetDesc(&back);
  EXPECT_EQ(back.MipLevels, 5u);
  t3->Release();
  // The format is switched to a real depth format as well, so the refusal comes from binding a 3D
  // texture as depth and not from a mismatched format.
  v.BindFlags = BIND_DEPTH_STENCIL;
  v.Format = Format::D32_FLOAT;
  EXPECT_EQ(D()->CreateTexture3D(&v, nullptr, &t3), E_INVALIDARG);
  // Puts back the accepted binding and format, leaving the depth of 2049, one above the limit of
  // 2048, as the only fault.
  v.BindFlags = SRV;
  v.Format = Format::R8G8B8A8_UNORM;
  v.Depth = 2049;
  EXPECT_EQ(D()->CreateTexture3D(&v, nullptr, &t3), E_INVALIDARG);
}

// Checks that initial data is taken in subresource order, that source pitches are honoured and
// that block-compressed rows are counted in blocks.
TEST_F(GpuDevice, ImmutableDataLandsPerSubresource) {
  // Two slices of three mips of 8x8 RGBA, rows padded in the source.
  Texture2DDesc d = Tex(8, 8, Format::R8G8B8A8_UNORM, BIND_SHADER_RESOURCE, 3, 2);
  // Immutable textures cannot be written later, so what is read back can only have come from the
  // creation call.
  d.Usage = Usage::Immutable;
  std::vector<std::vector<u8>> images;
  std::vector<SubresourceData> init;
  for (UINT slice = 0; slice < 2; ++slice)
    for (UINT mip = 0; mip < 3; ++mip) {
      // The 12 extra bytes make the pitch differ from the row size: 44, 28 and 20 bytes for widths
      // 8, 4 and 2. Code that ignored the pitch would read padding as pixels.
      UINT w = 8 >> mip, pitch = w * 4 + 12;
      std::vector<u8> img(pitch * w);
      // Images start at different values, 0, 30 and 60 for slice 0 and 100, 130 and 160 for slice
      // 1, so swapped subresources show up. Larger images run past 255 and wrap, which does no
      // harm because the expectation is cut from the same bytes.
      for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<u8>(slice * 100 + mip * 30 + i);
      images.push_back(img);
    }
  // Subresources run through the mips of one slice before the next slice, so the index is slice *
  // 3 + mip and i % 3 recovers the mip. The pointers refer into images, which must stay unchanged
  // until the last creation call below.
  for (UINT i = 0; i < 6; ++i) init.push_back({images[i].data(), (8u >> (i % 3)) * 4 + 12, 0});
  Texture2D* t = nullptr;
  ASSERT_EQ(D()->CreateTexture2D(&d, init.data(), &t), S_OK);
  for (UINT sub = 0; sub < 6; ++sub) {
    UINT w = 8 >> (sub % 3), pitch = w * 4 + 12;
    std::vector<u8> expect;
    // Keeps w * 4 bytes of each source row and drops the padding, since ReadBack returns tightly
    // packed rows. Mip 1 gives 4 rows of 16 bytes, 64 in total.
    for (UINT y = 0; y < w; ++y) expect.insert(expect.end(), images[sub].begin() + y * pitch, images[sub].begin() + y * pitch + w * 4);
    EXPECT_EQ(dev->ReadBack(t, sub), expect) << "subresource " << sub;
  }
  t->Release();

  // Block-compressed: 8x8 BC1 has two rows of two 8-byte blocks.
  Texture2DDesc bc = Tex(8, 8, Format::BC1_UNORM);
  bc.Usage = Usage::Immutable;
  std::vector<u8> blocks(32);
  // Values 1 to 32 make every byte distinct, so a misplaced block or row cannot go unnoticed.
  std::iota(blocks.begin(), blocks.end(), u8{1});
  // The pitch spans one row of blocks, 2 * 8 = 16 bytes, and not one row of pixels.
  SubresourceData one{blocks.data(), 16, 0};
  ASSERT_EQ(D()->CreateTexture2D(&bc, &one, &t), S_OK);
  EXPECT_EQ(dev->ReadBack(t, 0), blocks);
  t->Release();

  // Rows that would overlap are refused; so is a missing subresource.
  one.SysMemPitch = 8;
  // One row of two blocks needs 16 bytes, so a pitch of 8 is too small.
  EXPECT_EQ(D()->CreateTexture2D(&bc, &one, &t), E_INVALIDARG);
  // Index 4 is slice 1, mip 1. A hole in the middle of the array shows that the check goes beyond
  // the first entry.
  init[4].pSysMem = nullptr;
  EXPECT_EQ(D()->CreateTexture2D(&d, init.data(), &t), E_INVALIDARG);
}

// Checks which formats, dimensions and ranges a view may use on a given resource, for textures
// first and then for buffers.
TEST_F(GpuDevice, ViewsFollowFormatFamiliesAndRanges) {
  // Uses EXPECT_TRUE because gtest's fatal assertions need a function that returns void, and this
  // lambda returns the texture.
  auto make = [&](const Texture2DDesc& d) {
    Ref<Texture2D> t = dev->MakeTexture(d);
    EXPECT_TRUE(t);
    return t;
  };
  // Three mips and four slices, so valid mips are 0 to 2 and valid slices 0 to 3. The range checks
  // below depend on these numbers.
  Ref<Texture2D> typeless = make(Tex(16, 16, Format::R8G8B8A8_TYPELESS, BIND_SHADER_RESOURCE | BIND_RENDER_TARGET, 3, 4));
  Ref<Texture2D> typed = make(Tex(16, 16, Format::R8G8B8A8_UNORM, BIND_SHADER_RESOURCE));
  Ref<Texture2D> depth = make(Tex(16, 16, Format::R24G8_TYPELESS, BIND_SHADER_RESOURCE | BIND_DEPTH_STENCIL));
  Ref<Texture2D> plainDepth = make(Tex(16, 16, Format::D32_FLOAT, BIND_DEPTH_STENCIL));

  // Creates a view, releases it at once and returns only the result code. 0xFFFFFFFF as a count
  // stands for everything from the first mip or slice onwards, so the defaults cover the whole
  // texture.
  auto srv = [&](Texture2D* t, Format f, SrvDimension dim, UINT most = 0, UINT mips = 0xFFFFFFFF, UINT first = 0,
                 UINT size = 0xFFFFFFFF) {
    ShaderResourceViewDesc d;
    d.Format = f;
    d.ViewDimension = dim;
    d.MostDetailedMip = most;
    d.MipLevels = mips;
    d.FirstArraySlice = first;
    d.ArraySize = size;
    ShaderResourceView* v = nullptr;
    HRESULT hr = D()->CreateShaderResourceView(t, &d, &v);
    if (v) v->Release();
    return hr;
  };
  // A typeless resource accepts typed formats of its own family. The next two calls fail for a
  // different channel order and for a view format that is itself typeless.
  EXPECT_EQ(srv(typeless.get(), Format::R8G8B8A8_UNORM_SRGB, SrvDimension::Texture2DArray), S_OK);
  EXPECT_EQ(srv(typeless.get(), Format::B8G8R8A8_UNORM, SrvDimension::Texture2DArray), E_INVALIDARG);
  EXPECT_EQ(srv(typeless.get(), Format::R8G8B8A8_TYPELESS, SrvDimension::Texture2DArray), E_INVALIDARG);
  // Mips 1 and 2 with slices 2 and 3 end exactly on the last of each, the largest range that fits
  // from there.
  EXPECT_EQ(srv(typeless.get(), Format::R8G8B8A8_UNORM, SrvDimension::Texture2DArray, 1, 2, 2, 2), S_OK);
  // Two mips from mip 2 would need mip 3, and in the next call two slices from slice 3 would need
  // slice 4. Neither exists.
  EXPECT_EQ(srv(typeless.get(), Format::R8G8B8A8_UNORM, SrvDimension::Texture2DArray, 2, 2), E_INVALIDARG);
  EXPECT_EQ(srv(typeless.get(), Format::R8G8B8A8_UNORM, SrvDimension::Texture2DArray, 0, 1, 3, 2), E_INVALIDARG);
  // The texture was made without the cube flag, and in the next call its single sample does not
  // suit a multisample view.
  EXPECT_EQ(srv(typeless.get(), Format::R8G8B8A8_UNORM, SrvDimension::TextureCube), E_INVALIDARG);
  EXPECT_EQ(srv(typeless.get(), Format::R8G8B8A8_UNORM, SrvDimension::Texture2DMS), E_INVALIDARG);
  // Reinterpreting UNORM as SRGB needs a typeless resource; a typed one keeps its format even
  // within the family.
  EXPECT_EQ(srv(typed.get(), Format::R8G8B8A8_UNORM_SRGB, SrvDimension::Texture2D), E_INVALIDARG);
  // The depth part of a typeless depth texture is read through R24_UNORM_X8_TYPELESS. The
  // depth-stencil format itself belongs to depth views and is refused here.
  EXPECT_EQ(srv(depth.get(), Format::R24_UNORM_X8_TYPELESS, SrvDimension::Texture2D), S_OK);
  EXPECT_EQ(srv(depth.get(), Format::D24_UNORM_S8_UINT, SrvDimension::Texture2D), E_INVALIDARG);
  EXPECT_EQ(srv(plainDepth.get(), Format::R32_FLOAT, SrvDimension::Texture2D), E_INVALIDARG);

  ShaderResourceView* v = nullptr;
  EXPECT_EQ(D()->CreateShaderResourceView(typeless.get(), nullptr, &v), E_INVALIDARG);  // typeless needs a format
  // Without a description the view takes format and dimension from the resource, which works
  // because this texture is typed and has a single slice.
  ASSERT_EQ(D()->CreateShaderResourceView(typed.get(), nullptr, &v), S_OK);
  ShaderResourceViewDesc sd;
  v->GetDesc(&sd);
  EXPECT_EQ(sd.ViewDimension, SrvDimension::Texture2D);
  Resource* viewed = nullptr;
  v->GetResource(&viewed);
  EXPECT_EQ(viewed, typed.get());
  // GetResource hands out a reference of its own, so it needs its own release besides the view's.
  viewed->Release();
  v->Release();

  RenderTargetViewDesc rd;
  rd.Format = Format::R8G8B8A8_UNORM_SRGB;
  rd.ViewDimension = RtvDimension::Texture2DArray;
  // Mip 2 is the last one, and slices 1 to 3 reach the end of the array. Raising the mip to 3
  // further down breaks only that limit.
  rd.MipSlice = 2;
  rd.FirstArraySlice = 1;
  rd.ArraySize = 3;
  RenderTargetView* rt = nullptr;
  EXPECT_EQ(D()->CreateRenderTargetView(typeless.get(), &rd, &rt), S_OK);
  rt->Release();
  rd.MipSlice = 3;
  EXPECT_EQ(D()->CreateRenderTargetView(typeless.get(), &rd, &rt), E_INVALIDARG);
  EXPECT_EQ(D()->CreateRenderTargetView(typed.get(), nullptr, &rt), E_INVALIDARG);  // not bound as a target

  DepthStencilViewDesc dd;
  dd.Format = Format::D24_UNORM_S8_UINT;
  dd.ViewDimension = DsvDimension::Texture2D;
  DepthStencilView* ds = nullptr;
  EXPECT_EQ(D()->CreateDepthStencilView(depth.get(), &dd, &ds), S_OK);
  ds->Release();
  // The reverse of the shader case: the format that reads depth in a shader cannot be used to
  // write it.
  dd.Format = Format::R24_UNORM_X8_TYPELESS;
  EXPECT_EQ(D()->CreateDepthStencilView(depth.get(), &dd, &ds), E_INVALIDARG);
  dd.Format = Format::D32_FLOAT;
  // D32_FLOAT has no stencil part, so a read-only stencil flag is refused, while read-only depth
  // on the same view is accepted.
  dd.Flags = DSV_READ_ONLY_STENCIL;
  EXPECT_EQ(D()->CreateDepthStencilView(plainDepth.get(), &dd, &ds), E_INVALIDARG);
  dd.Flags = DSV_READ_ONLY_DEPTH;
  EXPECT_EQ(D()->CreateDepthStencilView(plainDepth.get(), &dd, &ds), S_OK);
  ds->Release();

  // Buffers: typed, structured and raw views.
  BufferDesc bd = Buf(256, Usage::Default, BIND_SHADER_RESOURCE | BIND_UNORDERED_ACCESS);
  Buffer* typedBuffer = nullptr;
  ASSERT_EQ(D()->CreateBuffer(&bd, nullptr, &typedBuffer), S_OK);
  ShaderResourceViewDesc bv;
  bv.Format = Format::R32_FLOAT;
  bv.ViewDimension = SrvDimension::Buffer;
  // 256 bytes hold 64 floats. Elements 60 to 63 just fit; a fifth would be element 64, one past
  // the end.
  bv.FirstElement = 60;
  bv.NumElements = 4;
  EXPECT_EQ(D()->CreateShaderResourceView(typedBuffer, &bv, &v), S_OK);
  v->Release();
  bv.NumElements = 5;
  EXPECT_EQ(D()->CreateShaderResourceView(typedBuffer, &bv, &v), E_INVALIDARG);
  // A plain buffer has no element format to fall back on, so a view of it needs a description.
  EXPECT_EQ(D()->CreateShaderResourceView(typedBuffer, nullptr, &v), E_INVALIDARG);
  // 64 elements of 4 bytes cover the buffer exactly, so the range is not what gets refused.
  bv = ShaderResourceViewDesc{Format::R32_TYPELESS, SrvDimension::BufferEx, 0, 64, BUFFEREX_SRV_FLAG_RAW};
  EXPECT_EQ(D()->CreateShaderResourceView(typedBuffer, &bv, &v), E_INVALIDARG);  // not made for raw views
  typedBuffer->Release();

  bd.MiscFlags = RESOURCE_MISC_BUFFER_STRUCTURED;
  bd.StructureByteStride = 32;
  Buffer* structured = nullptr;
  ASSERT_EQ(D()->CreateBuffer(&bd, nullptr, &structured), S_OK);
  ASSERT_EQ(D()->CreateShaderResourceView(structured, nullptr, &v), S_OK);
  v->GetDesc(&sd);
  // The stride supplies the element size that a plain buffer lacks, so a null description works:
  // 256 / 32 = 8 elements.
  EXPECT_EQ(sd.NumElements, 8u);
  v->Release();
  // Format is left at its default for the append view, because a structured buffer's elements are
  // defined by the stride. Naming a typed format afterwards makes the same view invalid.
  UnorderedAccessViewDesc ud;
  ud.ViewDimension = UavDimension::Buffer;
  ud.NumElements = 8;
  ud.BufferFlags = BUFFER_UAV_FLAG_APPEND;
  UnorderedAccessView* uav = nullptr;
  EXPECT_EQ(D()->CreateUnorderedAccessView(structured, &ud, &uav), S_OK);
  uav->Release();
  ud.Format = Format::R32_FLOAT;
  EXPECT_EQ(D()->CreateUnorderedAccessView(structured, &ud, &uav), E_INVALIDARG);
  structured->Release();
}

// Checks that equal descriptions share one state object, that unequal ones do not, and that
// invalid field values are refused.
TEST_F(GpuDevice, StateObjectsKeepTheirDescriptionAndAreShared) {
  SamplerDesc s;
  s.Filter = Filter::Anisotropic;
  s.MaxAnisotropy = 8;
  SamplerState *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(D()->CreateSamplerState(&s, &a), S_OK);
  ASSERT_EQ(D()->CreateSamplerState(&s, &b), S_OK);
  // The same pointer comes back with one more reference, so a and b must each be released although
  // they name one object.
  EXPECT_EQ(a, b);
  s.MipLODBias = 1.0f;
  ASSERT_EQ(D()->CreateSamplerState(&s, &c), S_OK);
  EXPECT_NE(a, c);
  SamplerDesc back;
  c->GetDesc(&back);
  EXPECT_EQ(back, s);
  // Three creations, two distinct descriptions, hence two live objects.
  EXPECT_EQ(test::LiveGpuObjects(ObjectKind::SamplerState), 2u);
  // One reference remains for b. The object may only go when the last of its users releases it.
  EXPECT_EQ(a->Release(), 1u);
  b->Release();
  c->Release();
  EXPECT_EQ(test::LiveGpuObjects(ObjectKind::SamplerState), 0u);

  // Descriptions Direct3D refuses.
  SamplerDesc bad;
  bad.MinLOD = 2.0f;
  bad.MaxLOD = 1.0f;
  EXPECT_EQ(D()->CreateSamplerState(&bad, &a), E_INVALIDARG);
  // Starts again from the defaults, so the fault of the previous case cannot cause the next
  // refusal.
  bad = SamplerDesc{};
  // Anisotropy goes up to 16, so 17 is the first value beyond the range.
  bad.MaxAnisotropy = 17;
  EXPECT_EQ(D()->CreateSamplerState(&bad, &a), E_INVALIDARG);
  bad = SamplerDesc{};
  bad.AddressU = static_cast<TextureAddressMode>(0);
  EXPECT_EQ(D()->CreateSamplerState(&bad, &a), E_INVALIDARG);

  BlendDesc blend;
  blend.RenderTarget[0].BlendEnable = 1;
  blend.RenderTarget[0].SrcBlendAlpha = Blend::SrcColor;  // colour factors are not alpha factors
  BlendState* bs = nullptr;
  EXPECT_EQ(D()->CreateBlendState(&blend, &bs), E_INVALIDARG);
  blend.RenderTarget[0].SrcBlendAlpha = Blend::SrcAlpha;
  blend.RenderTarget[3].SrcBlend = static_cast<Blend>(0);  // unused target: not checked
  ASSERT_EQ(D()->CreateBlendState(&blend, &bs), S_OK);
  bs->Release();

  DepthStencilDesc ds;
  ds.DepthFunc = static_cast<ComparisonFunc>(0);
  DepthStencilState* dss = nullptr;
  EXPECT_EQ(D()->CreateDepthStencilState(&ds, &dss), E_INVALIDARG);
  // With the depth test switched off the comparison function is not used, so the invalid value
  // left in ds no longer matters.
  ds.DepthEnable = 0;
  EXPECT_EQ(D()->CreateDepthStencilState(&ds, &dss), S_OK);
  dss->Release();

  RasterizerDesc rd;
  // Direct3D numbers its fill modes 2 and 3, so 1 names none of them.
  rd.FillMode = static_cast<FillMode>(1);
  RasterizerState* rs = nullptr;
  EXPECT_EQ(D()->CreateRasterizerState(&rd, &rs), E_INVALIDARG);
  EXPECT_EQ(D()->CreateRasterizerState(nullptr, &rs), E_INVALIDARG);
}

// Offers a container of each stage to all six creation calls, giving 36 combinations of which only
// the six matching ones may succeed.
TEST_F(GpuDevice, ShadersComeFromContainersOfTheirStage) {
  for (ProgramType t : {ProgramType::Vertex, ProgramType::Hull, ProgramType::Domain, ProgramType::Geometry,
                        ProgramType::Pixel, ProgramType::Compute}) {
    std::vector<u8> code = talv::fixtures::MinimalShaderBytes(t);
    // The pointers are fresh in each round, so the loop at the end releases only what this round
    // created.
    VertexShader* vs = nullptr;
    HullShader* hs = nullptr;
    DomainShader* ds = nullptr;
    GeometryShader* gs = nullptr;
    PixelShader* ps = nullptr;
    ComputeShader* cs = nullptr;
    // Compares two truth values: creation has to succeed exactly when the container's stage fits
    // the call. Which error a mismatch gives is left open.
    EXPECT_EQ(D()->CreateVertexShader(code.data(), code.size(), &vs) == S_OK, t == ProgramType::Vertex);
    EXPECT_EQ(D()->CreateHullShader(code.data(), code.size(), &hs) == S_OK, t == ProgramType::Hull);
    EXPECT_EQ(D()->CreateDomainShader(code.data(), code.size(), &ds) == S_OK, t == ProgramType::Domain);
    EXPECT_EQ(D()->CreateGeometryShader(code.data(), code.size(), &gs) == S_OK, t == ProgramType::Geometry);
    EXPECT_EQ(D()->CreatePixelShader(code.data(), code.size(), &ps) == S_OK, t == ProgramType::Pixel);
    EXPECT_EQ(D()->CreateComputeShader(code.data(), code.size(), &cs) == S_OK, t == ProgramType::Compute);
    if (hs) {
      EXPECT_EQ(hs->Info().inputControlPoints, 3u);
    }
    for (Object* o : std::initializer_list<Object*>{vs, hs, ds, gs, ps, cs})
      if (o) o->Release();
  }
  std::vector<u8> code = talv::fixtures::MinimalShaderBytes(ProgramType::Pixel);
  PixelShader* ps = nullptr;
  ASSERT_EQ(D()->CreatePixelShader(code.data(), code.size(), &ps), S_OK);
  // The shader keeps the container byte for byte, not just the program inside it.
  EXPECT_EQ(ps->Bytecode(), code);
  EXPECT_EQ(ps->GetStage(), Stage::Pixel);
  ps->Release();
  code[40] ^= 1;  // checksum no longer matches
  EXPECT_EQ(D()->CreatePixelShader(code.data(), code.size(), &ps), E_INVALIDARG);
  EXPECT_EQ(D()->CreatePixelShader(nullptr, 0, &ps), E_INVALIDARG);
  // A container without a program cannot make a shader.
  code = dxbc::WriteShader(talv::fixtures::MinimalShader(ProgramType::Pixel), {.withProgram = false});
  EXPECT_EQ(D()->CreatePixelShader(code.data(), code.size(), &ps), E_INVALIDARG);
}

// Declarations must name outputs that the shader writes, and the strides must have room for the
// components placed in their slots.
TEST_F(GpuDevice, StreamOutputIsCheckedAgainstTheOutputSignature) {
  dxbc::ShaderInfo info = talv::fixtures::MinimalShader(ProgramType::Geometry);
  info.outputs.push_back(talv::fixtures::Semantic("TEXCOORD", 0, 1));
  std::vector<u8> code = dxbc::WriteShader(info);
  // The fields are stream, semantic name, semantic index, first component, component count and
  // slot. The entry without a name is a gap of two components. Slot 0 thus takes 4 + 2 floats, or
  // 24 bytes, and slot 1 takes 2 floats, or 8 bytes.
  SoDeclarationEntry entries[] = {{0, "SV_POSITION", 0, 0, 4, 0}, {0, nullptr, 0, 0, 2, 0}, {0, "TEXCOORD", 0, 0, 2, 1}};
  UINT strides[] = {24, 8};
  GeometryShader* gs = nullptr;
  ASSERT_EQ(D()->CreateGeometryShaderWithStreamOutput(code.data(), code.size(), entries, 3, strides, 2, 0, &gs), S_OK);
  EXPECT_TRUE(gs->HasStreamOutput());
  ASSERT_EQ(gs->StreamOutEntries().size(), 3u);
  // The gap stays in the stored list as an entry of its own; dropping it would shift whatever
  // follows it in the slot.
  EXPECT_EQ(gs->StreamOutEntries()[1].semanticName, "");
  EXPECT_EQ(gs->StreamOutEntries()[2].outputSlot, 1);
  gs->Release();
  UINT narrow[] = {16, 8};  // slot 0 needs 24 bytes
  EXPECT_EQ(D()->CreateGeometryShaderWithStreamOutput(code.data(), code.size(), entries, 3, narrow, 2, 0, &gs),
            E_INVALIDARG);
  // The shader writes no NORMAL, so the entry has nothing to capture.
  SoDeclarationEntry unknown[] = {{0, "NORMAL", 0, 0, 3, 0}};
  EXPECT_EQ(D()->CreateGeometryShaderWithStreamOutput(code.data(), code.size(), unknown, 1, nullptr, 0, 0, &gs),
            E_INVALIDARG);
  // Reuses the accepted declaration with rasterized stream 4. Streams are numbered 0 to 3, so this
  // is one too far.
  EXPECT_EQ(D()->CreateGeometryShaderWithStreamOutput(code.data(), code.size(), entries, 3, strides, 2, 4, &gs),
            E_INVALIDARG);
}

// Checks the layout against the vertex shader's input signature and the computed offsets against
// hand-worked values.
TEST_F(GpuDevice, InputLayoutsMustFeedTheVertexShader) {
  std::vector<u8> code = dxbc::WriteShader(talv::fixtures::FogVertexShader());
  const UINT A = APPEND_ALIGNED_ELEMENT;
  // The base list that later cases spoil. The lower-case "color" is deliberate: semantic names
  // match without regard to case.
  std::vector<InputElementDesc> full = {
      {"POSITION", 0, Format::R32G32B32A32_FLOAT, 0, 0, InputClassification::PerVertexData, 0},
      {"color", 0, Format::R8G8B8A8_UNORM, 0, A, InputClassification::PerVertexData, 0},
      {"COLOR", 1, Format::R32G32B32_FLOAT, 0, A, InputClassification::PerVertexData, 0},
      {"TEXCOORD", 0, Format::R32G32_FLOAT, 1, A, InputClassification::PerInstanceData, 1},
      {"NORMAL", 0, Format::R32G32B32_FLOAT, 1, A, InputClassification::PerInstanceData, 1},  // unread: fine
  };
  InputLayout* layout = nullptr;
  ASSERT_EQ(D()->CreateInputLayout(full.data(), 5, code.data(), code.size(), &layout), S_OK);
  // Appending is tracked per slot. In slot 0 the elements start at 0, 16 and 16 + 4 = 20; slot 1
  // starts again at 0 and continues at 8.
  const UINT offsets[] = {0, 16, 20, 0, 8};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(layout->Elements()[i].byteOffset, offsets[i]) << i;
  layout->Release();

  struct Case {
    const char* what;
    // Makes one edit to a copy of the full list. Index 3 is the TEXCOORD the shader reads, so
    // erasing it leaves an input unfed, and renaming index 4 to TEXCOORD duplicates index 3. Input
    // slots end at 31.
    std::function<void(std::vector<InputElementDesc>&)> spoil;
  } cases[] = {
      {"an input without element", [](auto& e) { e.erase(e.begin() + 3); }},
      {"twice the same semantic", [](auto& e) { e[4].SemanticName = "TEXCOORD"; }},
      {"not a vertex format", [](auto& e) { e[0].Format = Format::BC1_UNORM; }},
      {"typeless format", [](auto& e) { e[0].Format = Format::R32G32B32A32_TYPELESS; }},
      {"per-vertex data with a step rate", [](auto& e) { e[0].InstanceDataStepRate = 1; }},
      {"slot 32", [](auto& e) { e[4].InputSlot = 32; }},
      {"no name", [](auto& e) { e[4].SemanticName = nullptr; }},
  };
  for (const Case& c : cases) {
    std::vector<InputElementDesc> e = full;
    c.spoil(e);
    // Passes e.size() and not 5, because the erasing case leaves four elements.
    EXPECT_EQ(D()->CreateInputLayout(e.data(), static_cast<UINT>(e.size()), code.data(), code.size(), &layout),
              E_INVALIDARG)
        << c.what;
  }
  // The element list is the valid one; the container cut short by a byte is what must be refused.
  EXPECT_EQ(D()->CreateInputLayout(full.data(), 5, code.data(), code.size() - 1, &layout), E_INVALIDARG);
}

// Checks the switch that makes a chosen creation fail, which lets other code be tested for running
// out of memory.
TEST_F(GpuDevice, TheNthCreationFails) {
  BufferDesc d = Buf(16, Usage::Default, BIND_VERTEX_BUFFER);
  Buffer* b = nullptr;
  // Counts from here: the first creation succeeds, the second fails and the third succeeds again,
  // so the switch fires once and needs no resetting.
  test::FailGpuCreation(2);
  ASSERT_EQ(D()->CreateBuffer(&d, nullptr, &b), S_OK);
  b->Release();
  u64 before = test::GpuCreationCount();
  EXPECT_EQ(D()->CreateBuffer(&d, nullptr, &b), E_OUTOFMEMORY);
  EXPECT_EQ(b, nullptr);
  // The failed attempt is counted as well, so positions counted in a run without failures still
  // match when one is injected.
  EXPECT_EQ(test::GpuCreationCount(), before + 1);
  ASSERT_EQ(D()->CreateBuffer(&d, nullptr, &b), S_OK);
  b->Release();
  // Refused descriptions fail before they count.
  d.ByteWidth = 0;
  before = test::GpuCreationCount();
  EXPECT_EQ(D()->CreateBuffer(&d, nullptr, &b), E_INVALIDARG);
  EXPECT_EQ(test::GpuCreationCount(), before);
}

// Covers device creation, shared reference counting, thread protection, the way to the adapter and
// factory, and multisample support.
TEST_F(GpuDevice, DeviceCreationAndProperties) {
  Device* d = nullptr;
  DeviceContext* c = nullptr;
  FeatureLevel level{};
  // Passes an SDK version other than SDK_VERSION. The next call uses the right version but names
  // an unknown driver type without an adapter to go with it.
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, nullptr, 0, 6, &d, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Unknown, 0, nullptr, 0, SDK_VERSION, &d, nullptr, nullptr), E_INVALIDARG);
  // A genuine level that cannot be provided is reported as unsupported, while the made-up value
  // below is an invalid argument.
  const FeatureLevel only111[] = {FeatureLevel::Level_11_1};
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, only111, 1, SDK_VERSION, &d, nullptr, nullptr),
            DXGI_ERROR_UNSUPPORTED);
  const FeatureLevel bogus[] = {static_cast<FeatureLevel>(0x1234)};
  EXPECT_EQ(CreateDevice(nullptr, DriverType::Hardware, 0, bogus, 1, SDK_VERSION, &d, nullptr, nullptr), E_INVALIDARG);

  // Must come before CreateDevice, which then settles on the capped level although no list of
  // levels is passed.
  test::SetMaxFeatureLevel(FeatureLevel::Level_10_0);
  ASSERT_EQ(CreateDevice(nullptr, DriverType::Hardware, CREATE_DEVICE_SINGLETHREADED, nullptr, 0, SDK_VERSION, &d,
                         &level, &c),
            S_OK);
  EXPECT_EQ(level, FeatureLevel::Level_10_0);
  EXPECT_EQ(d->GetFeatureLevel(), level);
  BufferDesc uav = Buf(64, Usage::Default, BIND_UNORDERED_ACCESS);
  Buffer* b = nullptr;
  // Unordered access buffers are accepted on the fixture's device but not at this lower level, so
  // the rules depend on the feature level.
  EXPECT_EQ(d->CreateBuffer(&uav, nullptr, &b), E_INVALIDARG);
  // A single-threaded device has no deferred contexts and no protection.
  DeviceContext* deferred = nullptr;
  EXPECT_EQ(d->CreateDeferredContext(0, &deferred), DXGI_ERROR_INVALID_CALL);
  // The return value is the previous setting. It is 0 here, and the getter shows that the request
  // had no effect on a single-threaded device.
  EXPECT_EQ(d->SetMultithreadProtected(1), 0);
  EXPECT_EQ(d->GetMultithreadProtected(), 0);
  // The immediate context is counted with its device.
  EXPECT_EQ(c->GetType(), ContextType::Immediate);
  d->SetDebugName("main device");
  EXPECT_EQ(d->GetDebugName(), "main device");
  // Creation handed out two references, d and c, on one shared count. AddRef makes 3, releasing
  // that gives 2, releasing the context 1 and releasing the device 0.
  EXPECT_EQ(d->AddRef(), 3u);
  EXPECT_EQ(d->Release(), 2u);
  EXPECT_EQ(c->Release(), 1u);
  EXPECT_EQ(d->Release(), 0u);
  EXPECT_EQ(test::LiveGpuObjects(ObjectKind::Device), 1u);  // the fixture's

  // On the fixture's device the switch works: the first call returns the old 0, the second the 1
  // just set.
  EXPECT_EQ(D()->SetMultithreadProtected(1), 0);
  EXPECT_EQ(D()->SetMultithreadProtected(1), 1);
  EXPECT_EQ(D()->GetMultithreadProtected(), 1);
  dxgi::Adapter* adapter = nullptr;
  ASSERT_EQ(D()->GetAdapter(&adapter), S_OK);
  dxgi::Factory* factory = nullptr;
  ASSERT_EQ(adapter->GetParent(&factory), S_OK);
  factory->Release();
  adapter->Release();

  UINT levels = 0;
  // Gives four-sample textures eight quality levels, numbered 0 to 7, which the last creation in
  // this test relies on.
  test::SetMultisampleQualityLevels(4, 8);
  ASSERT_EQ(D()->CheckMultisampleQualityLevels(Format::R8G8B8A8_UNORM, 4, &levels), S_OK);
  EXPECT_EQ(levels, 8u);
  D()->CheckMultisampleQualityLevels(Format::R24G8_TYPELESS, 2, &levels);
  EXPECT_EQ(levels, 1u);
  D()->CheckMultisampleQualityLevels(Format::BC1_UNORM, 4, &levels);
  EXPECT_EQ(levels, 0u);
  // Three samples is a count without support and gives zero levels with no error checked, whereas
  // a count of zero is an invalid argument.
  D()->CheckMultisampleQualityLevels(Format::R8G8B8A8_UNORM, 3, &levels);
  EXPECT_EQ(levels, 0u);
  EXPECT_EQ(D()->CheckMultisampleQualityLevels(Format::R8G8B8A8_UNORM, 0, &levels), E_INVALIDARG);
  Texture2DDesc ms = Tex(8, 8, Format::R8G8B8A8_UNORM, BIND_RENDER_TARGET);
  // Quality 7 is the last of the eight levels set above. With the default table even quality 1 is
  // refused, as the texture rules show.
  ms.SampleDesc = {4, 7};
  Texture2D* t = nullptr;
  ASSERT_EQ(D()->CreateTexture2D(&ms, nullptr, &t), S_OK);
  t->Release();
}

}  // namespace
