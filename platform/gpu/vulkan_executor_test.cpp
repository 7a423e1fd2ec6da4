// Work run on Vulkan (lavapipe in CI) with the validation layer on: any
// validation message fails. Machines without Vulkan skip with a message.
#include "platform/gpu/vulkan_executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/gpu/dxgi.h"
#include "platform/gpu/testing.h"
#include "platform/gpu/vulkan_mapping.h"
#include "platform/sync.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/testing/gpu_test.h"
#include "tools/testing/temp_dir.h"

namespace vulkan_test {

namespace gpu = plat::gpu;

class VulkanExecutorTest : public talv::testing::GpuTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!plat::test::UseVulkanExecutor(D(), /*validation=*/true, &why)) GTEST_SKIP() << "no Vulkan executor: " << why;
  }
  void TearDown() override {
    for (const std::string& m : plat::test::TakeVulkanValidationMessages(D())) ADD_FAILURE() << "validation: " << m;
    EXPECT_EQ(plat::test::TakeGpuMessages(D()), std::vector<std::string>{});
    GpuTest::TearDown();
  }

  gpu::Ref<gpu::Buffer> UavBuffer(UINT size, UINT misc, UINT stride = 0) {
    gpu::BufferDesc d;
    d.ByteWidth = size;
    d.BindFlags = gpu::BIND_UNORDERED_ACCESS;
    d.MiscFlags = misc;
    d.StructureByteStride = stride;
    gpu::Buffer* b = nullptr;
    EXPECT_EQ(D()->CreateBuffer(&d, nullptr, &b), plat::S_OK);
    return gpu::Ref<gpu::Buffer>::Adopt(b);
  }
  gpu::Ref<gpu::UnorderedAccessView> View(gpu::Buffer* b, gpu::Format format, UINT elements, UINT flags = 0) {
    gpu::UnorderedAccessViewDesc d;
    d.Format = format;
    d.ViewDimension = gpu::UavDimension::Buffer;
    d.NumElements = elements;
    d.BufferFlags = flags;
    gpu::UnorderedAccessView* v = nullptr;
    EXPECT_EQ(D()->CreateUnorderedAccessView(b, &d, &v), plat::S_OK);
    return gpu::Ref<gpu::UnorderedAccessView>::Adopt(v);
  }
  gpu::Ref<gpu::ComputeShader> Shader(const std::vector<u8>& bytes) {
    gpu::ComputeShader* s = nullptr;
    EXPECT_EQ(D()->CreateComputeShader(bytes.data(), bytes.size(), &s), plat::S_OK);
    return gpu::Ref<gpu::ComputeShader>::Adopt(s);
  }
  gpu::Ref<gpu::Texture2D> Texture(UINT width, UINT height, gpu::Format format, UINT bind, const void* texels,
                                   UINT pitch) {
    gpu::Texture2DDesc d = talv::fixtures::TextureDesc(width, height, format, bind);
    gpu::SubresourceData init{texels, pitch, 0};
    gpu::Texture2D* t = nullptr;
    EXPECT_EQ(D()->CreateTexture2D(&d, texels ? &init : nullptr, &t), plat::S_OK);
    return gpu::Ref<gpu::Texture2D>::Adopt(t);
  }
  // The texture-read shader over a 4x4 view through `sampler`: each texel
  // (RGBA) as loaded, then as sampled at its centre.
  std::array<std::array<f32, 64>, 2> ReadTexels(gpu::ShaderResourceView* srv, gpu::SamplerState* sampler) {
    auto loaded = UavBuffer(16 * 16, 0), sampled = UavBuffer(16 * 16, 0);
    gpu::UnorderedAccessView* views[2] = {View(loaded.get(), gpu::Format::R32G32B32A32_FLOAT, 16).Detach(),
                                          View(sampled.get(), gpu::Format::R32G32B32A32_FLOAT, 16).Detach()};
    auto cs = Shader(talv::fixtures::TextureReadComputeShader());
    C()->CSSetShader(cs.get());
    C()->SetShaderResources(gpu::Stage::Compute, 0, 1, &srv);
    C()->SetSamplers(gpu::Stage::Compute, 0, 1, &sampler);
    C()->CSSetUnorderedAccessViews(0, 2, views, nullptr);
    for (auto* v : views) v->Release();
    C()->Dispatch(1, 1, 1);
    C()->ClearState();
    std::array<std::array<f32, 64>, 2> texels{};
    gpu::Buffer* buffers[2] = {loaded.get(), sampled.get()};
    for (int i = 0; i < 2; ++i) {
      const std::vector<u8> bytes = dev->ReadBack(buffers[i], 0);
      EXPECT_EQ(bytes.size(), sizeof texels[i]);
      std::memcpy(texels[i].data(), bytes.data(), std::min(bytes.size(), sizeof texels[i]));
    }
    return texels;
  }
  std::vector<u32> Words(gpu::Buffer* b) {
    std::vector<u8> bytes = dev->ReadBack(b, 0);
    std::vector<u32> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
  }
};

TEST_F(VulkanExecutorTest, StructuredTypedAndRawWritesAreExact) {
  constexpr UINT kThreads = 128;  // two groups of 64
  auto structured = UavBuffer(kThreads * 4, gpu::RESOURCE_MISC_BUFFER_STRUCTURED, 4);
  auto typed = UavBuffer(kThreads * 4, 0);
  auto raw = UavBuffer(kThreads * 4, gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
  gpu::UnorderedAccessView* views[3] = {View(structured.get(), gpu::Format::UNKNOWN, kThreads).Detach(),
                                        View(typed.get(), gpu::Format::R32_UINT, kThreads).Detach(),
                                        View(raw.get(), gpu::Format::R32_TYPELESS, kThreads, gpu::BUFFER_UAV_FLAG_RAW).Detach()};
  auto cs = Shader(talv::fixtures::UavWritesComputeShader());
  C()->CSSetShader(cs.get());
  C()->CSSetUnorderedAccessViews(0, 3, views, nullptr);
  for (auto* v : views) v->Release();
  C()->Dispatch(2, 1, 1);
  C()->ClearState();

  std::vector<u32> squares = Words(structured.get()), sums = Words(typed.get()), bytes = Words(raw.get());
  ASSERT_EQ(squares.size(), kThreads);
  ASSERT_EQ(sums.size(), kThreads);
  ASSERT_EQ(bytes.size(), kThreads);
  for (u32 i = 0; i < kThreads; ++i) {
    EXPECT_EQ(squares[i], i * i) << i;
    EXPECT_EQ(sums[i], i + 100) << i;
    EXPECT_EQ(bytes[i], i ^ 0xA5A5u) << i;
  }
}

TEST_F(VulkanExecutorTest, GroupSharedMemoryAfterABarrierIsExact) {
  auto out = UavBuffer(64 * 4, gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
  gpu::UnorderedAccessView* view = View(out.get(), gpu::Format::R32_TYPELESS, 64, gpu::BUFFER_UAV_FLAG_RAW).Detach();
  auto cs = Shader(talv::fixtures::GroupSharedComputeShader());
  C()->CSSetShader(cs.get());
  C()->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
  view->Release();
  C()->Dispatch(1, 1, 1);
  C()->ClearState();
  std::vector<u32> mirrored = Words(out.get());
  ASSERT_EQ(mirrored.size(), 64u);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(mirrored[i], 63 - i) << i;
}

TEST_F(VulkanExecutorTest, DispatchReadsATextureThroughLoadsAndASampler) {
  std::array<f32, 64> texels;  // 4x4 RGBA
  for (u32 i = 0; i < 64; ++i) texels[i] = static_cast<f32>(i) * 0.25f - 3.0f;
  auto tex = Texture(4, 4, gpu::Format::R32G32B32A32_FLOAT, gpu::BIND_SHADER_RESOURCE, texels.data(), 64);
  gpu::ShaderResourceView* srv = nullptr;
  ASSERT_EQ(D()->CreateShaderResourceView(tex.get(), nullptr, &srv), plat::S_OK);
  gpu::SamplerDesc sd;
  sd.Filter = gpu::Filter::MinMagMipPoint;
  gpu::SamplerState* sampler = nullptr;
  ASSERT_EQ(D()->CreateSamplerState(&sd, &sampler), plat::S_OK);
  const auto [loaded, sampled] = ReadTexels(srv, sampler);
  srv->Release();
  sampler->Release();
  EXPECT_EQ(loaded, texels);
  EXPECT_EQ(sampled, texels);
}

// Writes through unbound UAVs go nowhere and reads of an unbound texture give zeros.
TEST_F(VulkanExecutorTest, UnboundViewsOfADispatchReadZerosAndDropWrites) {
  auto structured = UavBuffer(64 * 4, gpu::RESOURCE_MISC_BUFFER_STRUCTURED, 4);
  gpu::UnorderedAccessView* views[3] = {View(structured.get(), gpu::Format::UNKNOWN, 64).Detach(), nullptr, nullptr};
  auto writes = Shader(talv::fixtures::UavWritesComputeShader());
  C()->CSSetShader(writes.get());
  C()->CSSetUnorderedAccessViews(0, 3, views, nullptr);
  views[0]->Release();
  C()->Dispatch(1, 1, 1);
  C()->ClearState();
  std::vector<u32> squares = Words(structured.get());
  ASSERT_EQ(squares.size(), 64u);
  for (u32 i = 0; i < 64; ++i) ASSERT_EQ(squares[i], i * i) << i;

  // The same dispatch wrote the zero stand-ins; the next reads zeros all the same.
  auto loaded = UavBuffer(16 * 16, 0), sampled = UavBuffer(16 * 16, 0);
  gpu::UnorderedAccessView* out[2] = {View(loaded.get(), gpu::Format::R32G32B32A32_FLOAT, 16).Detach(),
                                      View(sampled.get(), gpu::Format::R32G32B32A32_FLOAT, 16).Detach()};
  auto reads = Shader(talv::fixtures::TextureReadComputeShader());
  C()->CSSetShader(reads.get());
  C()->CSSetUnorderedAccessViews(0, 2, out, nullptr);
  for (auto* v : out) v->Release();
  const std::vector<u32> ones(64, 0xFFFFFFFFu);
  C()->UpdateSubresource(loaded.get(), 0, nullptr, ones.data(), 0, 0);
  C()->UpdateSubresource(sampled.get(), 0, nullptr, ones.data(), 0, 0);
  C()->Dispatch(1, 1, 1);
  C()->ClearState();
  for (gpu::Buffer* b : {loaded.get(), sampled.get()}) {
    std::vector<u32> words = Words(b);
    ASSERT_EQ(words.size(), 64u);
    for (u32 i = 0; i < 64; ++i) ASSERT_EQ(words[i], 0u) << i;
  }
}

// Formats and views a texture file or a pass may bring, read by a
// dispatch (loads and point samples of a 4x4 view) against values worked
// out here: sRGB decoding, a BC1 block, 16-bit floats, a depth texture read
// as R32_FLOAT, and a view of the second mip of an 8x8 texture.
TEST_F(VulkanExecutorTest, TextureFormatsAndViewsReadAsDirect3DReadsThem) {
  auto half = [](f32 f) {  // normal numbers and zero, exactly representable
    u32 b;
    std::memcpy(&b, &f, 4);
    if ((b & 0x7FFFFFFF) == 0) return static_cast<u16>(b >> 16);
    return static_cast<u16>((b >> 16 & 0x8000) | ((((b >> 23) & 0xFF) - 112) << 10) | (b >> 13 & 0x3FF));
  };
  auto srgb = [](f32 c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  struct Case {
    const char* name;
    gpu::Texture2DDesc desc;
    std::vector<std::vector<u8>> levels;  // initial bytes per mip (empty: none)
    gpu::ShaderResourceViewDesc view;
    bool depth = false;                   // cleared to 0.25 through a D32_FLOAT view
    std::array<f32, 64> want{};
    f32 tolerance = 0;
    bool redOnly = false;
  };
  std::vector<Case> cases;
  {
    Case c{"sRGB", talv::fixtures::TextureDesc(4, 4, gpu::Format::R8G8B8A8_UNORM_SRGB, gpu::BIND_SHADER_RESOURCE), {{}}, {}};
    for (u32 i = 0; i < 64; ++i) {
      c.levels[0].push_back(static_cast<u8>(i * 4 + 1));
      c.want[i] = i % 4 == 3 ? (i * 4 + 1) / 255.0f : srgb((i * 4 + 1) / 255.0f);
    }
    c.tolerance = 0.004f;
    cases.push_back(c);
  }
  {
    // color0 red > color1 blue: four colours; texel i takes index i % 4.
    Case c{"BC1", talv::fixtures::TextureDesc(4, 4, gpu::Format::BC1_UNORM, gpu::BIND_SHADER_RESOURCE),
           {{0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4}}, {}};
    const f32 colours[4][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}, {2 / 3.0f, 0, 1 / 3.0f, 1}, {1 / 3.0f, 0, 2 / 3.0f, 1}};
    for (u32 i = 0; i < 16; ++i)
      for (u32 k = 0; k < 4; ++k) c.want[i * 4 + k] = colours[i % 4][k];
    c.tolerance = 0.02f;
    cases.push_back(c);
  }
  {
    Case c{"16-bit float", talv::fixtures::TextureDesc(4, 4, gpu::Format::R16G16B16A16_FLOAT, gpu::BIND_SHADER_RESOURCE),
           {{}}, {}};
    for (u32 i = 0; i < 16; ++i) {
      const f32 v[4] = {static_cast<f32>(i), -0.25f * i, 0.5f, 1024.0f};
      for (u32 k = 0; k < 4; ++k) {
        const u16 h = half(v[k]);
        c.levels[0].push_back(static_cast<u8>(h)), c.levels[0].push_back(static_cast<u8>(h >> 8));
        c.want[i * 4 + k] = v[k];
      }
    }
    cases.push_back(c);
  }
  {
    Case c{"depth as R32_FLOAT",
           talv::fixtures::TextureDesc(4, 4, gpu::Format::R32_TYPELESS, gpu::BIND_SHADER_RESOURCE | gpu::BIND_DEPTH_STENCIL),
           {}, {}};
    c.view.Format = gpu::Format::R32_FLOAT;
    c.view.MipLevels = 1;
    c.depth = c.redOnly = true;
    for (u32 i = 0; i < 16; ++i) c.want[i * 4] = 0.25f;
    cases.push_back(c);
  }
  {
    Case c{"second mip", talv::fixtures::TextureDesc(8, 8, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE, 2),
           {std::vector<u8>(8 * 8 * 4, 0xFF), {}}, {}};
    for (u32 i = 0; i < 64; ++i) {
      c.levels[1].push_back(static_cast<u8>(255 - i * 3));
      c.want[i] = (255 - i * 3) / 255.0f;
    }
    c.view.Format = gpu::Format::R8G8B8A8_UNORM;
    c.view.MostDetailedMip = 1;
    c.view.MipLevels = 1;
    c.tolerance = 1e-6f;
    cases.push_back(c);
  }

  gpu::SamplerDesc sd;
  sd.Filter = gpu::Filter::MinMagMipPoint;
  gpu::Ref<gpu::SamplerState> sampler;
  ASSERT_EQ(D()->CreateSamplerState(&sd, sampler.Put()), plat::S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<gpu::SubresourceData> init;
    for (size_t m = 0; m < c.levels.size(); ++m) {
      // Rows of texels, or of 4x4 blocks.
      const UINT rows = c.desc.Format == gpu::Format::BC1_UNORM ? 1 : std::max(1u, c.desc.Height >> m);
      init.push_back({c.levels[m].data(), static_cast<UINT>(c.levels[m].size() / rows), 0});
    }
    gpu::Ref<gpu::Texture2D> tex;
    ASSERT_EQ(D()->CreateTexture2D(&c.desc, init.empty() ? nullptr : init.data(), tex.Put()), plat::S_OK);
    if (c.depth) {
      gpu::DepthStencilViewDesc dd;
      dd.Format = gpu::Format::D32_FLOAT;
      dd.ViewDimension = gpu::DsvDimension::Texture2D;
      gpu::Ref<gpu::DepthStencilView> dsv;
      ASSERT_EQ(D()->CreateDepthStencilView(tex.get(), &dd, dsv.Put()), plat::S_OK);
      C()->ClearDepthStencilView(dsv.get(), gpu::CLEAR_DEPTH, 0.25f, 0);
    }
    gpu::ShaderResourceViewDesc vd = c.view;
    if (vd.Format != gpu::Format::UNKNOWN) vd.ViewDimension = gpu::SrvDimension::Texture2D;
    gpu::Ref<gpu::ShaderResourceView> srv;
    ASSERT_EQ(D()->CreateShaderResourceView(tex.get(), vd.Format != gpu::Format::UNKNOWN ? &vd : nullptr, srv.Put()), plat::S_OK);
    const std::array<std::array<f32, 64>, 2> got = ReadTexels(srv.get(), sampler.get());
    for (int read = 0; read < 2; ++read)
      for (u32 i = 0; i < 64; ++i) {
        if (c.redOnly && i % 4) continue;
        ASSERT_NEAR(got[read][i], c.want[i], c.tolerance) << (read == 0 ? "load " : "sample ") << i;
      }
  }
}

// Direct3D samples depth through a filtering sampler; the device may not
// filter depth formats (lavapipe: none with stencil), so such reads take
// the nearest texel: the value as cleared, and no validation message.
TEST_F(VulkanExecutorTest, DepthSampledThroughAFilteringSamplerReadsAsCleared) {
  struct Case {
    gpu::Format texture, depth, view;
  } cases[] = {
      {gpu::Format::R32_TYPELESS, gpu::Format::D32_FLOAT, gpu::Format::R32_FLOAT},
      {gpu::Format::R32G8X24_TYPELESS, gpu::Format::D32_FLOAT_S8X24_UINT, gpu::Format::R32_FLOAT_X8X24_TYPELESS},
  };
  gpu::SamplerDesc sd;
  sd.Filter = gpu::Filter::MinMagMipLinear;
  gpu::Ref<gpu::SamplerState> sampler;
  ASSERT_EQ(D()->CreateSamplerState(&sd, sampler.Put()), plat::S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<u32>(c.texture));
    gpu::Texture2DDesc td =
        talv::fixtures::TextureDesc(4, 4, c.texture, gpu::BIND_SHADER_RESOURCE | gpu::BIND_DEPTH_STENCIL);
    gpu::Ref<gpu::Texture2D> tex;
    ASSERT_EQ(D()->CreateTexture2D(&td, nullptr, tex.Put()), plat::S_OK);
    gpu::DepthStencilViewDesc dd;
    dd.Format = c.depth;
    dd.ViewDimension = gpu::DsvDimension::Texture2D;
    gpu::Ref<gpu::DepthStencilView> dsv;
    ASSERT_EQ(D()->CreateDepthStencilView(tex.get(), &dd, dsv.Put()), plat::S_OK);
    C()->ClearDepthStencilView(dsv.get(), gpu::CLEAR_DEPTH, 0.25f, 0);
    gpu::ShaderResourceViewDesc vd;
    vd.Format = c.view;
    vd.ViewDimension = gpu::SrvDimension::Texture2D;
    vd.MipLevels = 1;
    gpu::Ref<gpu::ShaderResourceView> srv;
    ASSERT_EQ(D()->CreateShaderResourceView(tex.get(), &vd, srv.Put()), plat::S_OK);
    const std::array<f32, 64> sampled = ReadTexels(srv.get(), sampler.get())[1];
    for (u32 i = 0; i < 64; i += 4) ASSERT_EQ(sampled[i], 0.25f) << i;
    for (const std::string& m : plat::test::TakeVulkanValidationMessages(D())) ADD_FAILURE() << "validation: " << m;
  }
}

// A triangle through a constant-buffer matrix, with vertex colours and a
// linearly filtered texture, against the same maths on the CPU.
class VulkanDrawTest : public VulkanExecutorTest {
 protected:
  static constexpr UINT kSize = 64;
  struct Vertex {
    f32 position[4];
    f32 colour[4];
    f32 uv[2];
  };
  static constexpr Vertex kTriangle[3] = {
      {{0.0f, 0.85f, 0.0f, 1.0f}, {1.0f, 0.2f, 0.1f, 1.0f}, {0.5f, 0.0f}},    // top
      {{0.75f, -0.6f, 0.0f, 1.0f}, {0.1f, 1.0f, 0.3f, 1.0f}, {1.0f, 1.0f}},   // bottom right
      {{-0.8f, -0.7f, 0.0f, 1.0f}, {0.2f, 0.4f, 1.0f, 1.0f}, {0.0f, 1.0f}},   // bottom left
  };
  // Rows of the matrix (the vertex shader dots the position with each).
  static constexpr f32 kMatrix[16] = {0.8f, 0.1f, 0.0f, 0.05f, -0.1f, 0.9f, 0.0f, -0.02f,
                                      0.0f, 0.0f, 0.0f, 0.5f,  0.0f,  0.0f, 0.0f, 1.0f};
  static constexpr f32 kTint[4] = {1.0f, 0.9f, 0.8f, 1.0f};
  static constexpr f32 kClear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  static constexpr u8 kTexels[16] = {255, 255, 255, 255, 128, 200, 64, 255, 64, 128, 255, 255, 200, 100, 50, 255};

  void SetUp() override {
    VulkanExecutorTest::SetUp();
    if (IsSkipped()) return;
    target = Texture(kSize, kSize, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET, nullptr, 0);
    ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, rtv.Put()), plat::S_OK);
    texture = Texture(2, 2, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE, kTexels, 8);
    ASSERT_EQ(D()->CreateShaderResourceView(texture.get(), nullptr, srv.Put()), plat::S_OK);
    gpu::SamplerDesc sd;
    sd.Filter = gpu::Filter::MinMagMipLinear;
    ASSERT_EQ(D()->CreateSamplerState(&sd, sampler.Put()), plat::S_OK);
    vertices = dev->MakeBuffer(sizeof(kTriangle), gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, kTriangle);
    matrix = dev->MakeBuffer(sizeof(kMatrix), gpu::Usage::Default, gpu::BIND_CONSTANT_BUFFER, 0, kMatrix);
    tint = dev->MakeBuffer(sizeof(kTint), gpu::Usage::Default, gpu::BIND_CONSTANT_BUFFER, 0, kTint);
    const std::vector<u8> vsBytes = talv::fixtures::TexturedTriangleVertexShader();
    ASSERT_EQ(D()->CreateVertexShader(vsBytes.data(), vsBytes.size(), vs.Put()), plat::S_OK);
    const std::vector<u8> psBytes = talv::fixtures::TexturedTrianglePixelShader();
    ASSERT_EQ(D()->CreatePixelShader(psBytes.data(), psBytes.size(), ps.Put()), plat::S_OK);
    const gpu::InputElementDesc elements[] = {
        {"POSITION", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 0},
        {"COLOR", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 16},
        {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 0, 32},
    };
    ASSERT_EQ(D()->CreateInputLayout(elements, 3, vsBytes.data(), vsBytes.size(), layout.Put()), plat::S_OK);
  }
  void ReleaseObjects() override {
    target = nullptr, texture = nullptr, vertices = nullptr, matrix = nullptr, tint = nullptr;
    rtv = nullptr, srv = nullptr, sampler = nullptr, vs = nullptr, ps = nullptr, layout = nullptr;
  }

  // Binds the triangle's pipeline (with `pixel` as the pixel shader) on a context
  // (the immediate one by default) and clears the target.
  void Bind(gpu::PixelShader* pixel, gpu::DeviceContext* c = nullptr) {
    if (!c) c = C();
    c->ClearRenderTargetView(rtv.get(), kClear);
    gpu::RenderTargetView* rt = rtv.get();
    c->OMSetRenderTargets(1, &rt, nullptr);
    gpu::Viewport vp{0, 0, kSize, kSize, 0, 1};
    c->RSSetViewports(1, &vp);
    c->IASetInputLayout(layout.get());
    c->IASetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    gpu::Buffer* vb = vertices.get();
    UINT stride = sizeof(Vertex), offset = 0;
    c->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    c->VSSetShader(vs.get());
    gpu::Buffer* cb = matrix.get();
    c->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &cb);
    c->PSSetShader(pixel);
    cb = tint.get();
    c->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &cb);
    gpu::ShaderResourceView* view = srv.get();
    c->SetShaderResources(gpu::Stage::Pixel, 0, 1, &view);
    gpu::SamplerState* s = sampler.get();
    c->SetSamplers(gpu::Stage::Pixel, 0, 1, &s);
  }

  // Whether a pixel holds the clear colour (clears on the device may round the other way).
  static bool Background(const u8* p) {
    for (int c = 0; c < 4; ++c)
      if (std::abs(p[c] - std::lround(kClear[c] * 255)) > 1) return false;
    return true;
  }

  // Screen position of a vertex after the matrix and the viewport.
  // The pixels under the triangle's centre when it is drawn into the left
  // and into the right half of the target (viewports of half the width).
  struct HalfCentres {
    std::vector<u8> pixels;
    const u8* left;
    const u8* right;
  };
  HalfCentres ReadHalfCentres(gpu::Texture2D* target) {
    HalfCentres h{dev->ReadBack(target, 0), nullptr, nullptr};
    f32 cx = 0, cy = 0;
    for (const Vertex& v : kTriangle) {
      cx += Screen(v)[0] / 3;
      cy += Screen(v)[1] / 3;
    }
    h.left = &h.pixels[(static_cast<UINT>(cy) * kSize + static_cast<UINT>(cx / 2)) * 4];
    h.right = &h.pixels[(static_cast<UINT>(cy) * kSize + static_cast<UINT>(kSize / 2 + cx / 2)) * 4];
    return h;
  }
  static std::array<f32, 2> Screen(const Vertex& v) {
    f32 x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
      x += kMatrix[i] * v.position[i];
      y += kMatrix[4 + i] * v.position[i];
    }
    return {(x + 1) * 0.5f * kSize, (1 - y) * 0.5f * kSize};
  }

  // The texture filtered bilinearly with clamped edges, as the sampler does.
  static f32 Bilinear(f32 u, f32 v, int channel) {
    auto texel = [&](int x, int y) {
      x = std::clamp(x, 0, 1), y = std::clamp(y, 0, 1);
      return kTexels[(y * 2 + x) * 4 + channel] / 255.0f;
    };
    f32 tx = u * 2 - 0.5f, ty = v * 2 - 0.5f;
    int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
    f32 fx = tx - x0, fy = ty - y0;
    return (texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy) +
           (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy;
  }

  // Compares every pixel at least a pixel inside the triangle with the
  // reference and every pixel a pixel outside with the clear colour (but
  // the 2x2 top-left corner when `corner` is false). With `blended` the
  // triangle was blended over the clear colour by its alpha; with `srgb`
  // the target encodes its colour channels as sRGB; with `bgra` it keeps
  // blue first.
  void ExpectTriangle(bool corner = true, bool blended = false, f32 alpha = 1, bool srgb = false, bool bgra = false) {
    std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4);
    std::array<f32, 2> s[3] = {Screen(kTriangle[0]), Screen(kTriangle[1]), Screen(kTriangle[2])};
    auto edge = [&](int a, int b, f32 px, f32 py) {  // signed distance from the edge a-b
      f32 ex = s[b][0] - s[a][0], ey = s[b][1] - s[a][1];
      return ((px - s[a][0]) * ey - (py - s[a][1]) * ex) / std::hypot(ex, ey);
    };
    const f32 area = edge(1, 2, s[0][0], s[0][1]);
    const f32 sign = area > 0 ? 1.0f : -1.0f;  // inside is positive
    int inside = 0, outside = 0, wrong = 0;
    for (UINT y = 0; y < kSize; ++y)
      for (UINT x = 0; x < kSize; ++x) {
        if (!corner && x < 2 && y < 2) continue;
        const f32 px = x + 0.5f, py = y + 0.5f;
        const f32 d[3] = {sign * edge(1, 2, px, py), sign * edge(2, 0, px, py), sign * edge(0, 1, px, py)};
        const u8* got = &pixels[(y * kSize + x) * 4];
        f32 want[4];
        if (std::min({d[0], d[1], d[2]}) >= 1.0f) {
          ++inside;
          // Weights of the vertices (w is one: interpolation is linear on screen).
          const f32 w0 = edge(1, 2, px, py) / area;
          const f32 w1 = edge(2, 0, px, py) / edge(2, 0, s[1][0], s[1][1]);
          const f32 w2 = 1 - w0 - w1;
          const f32 w[3] = {w0, w1, w2};
          f32 u = 0, v = 0, colour[4] = {};
          for (int i = 0; i < 3; ++i) {
            u += w[i] * kTriangle[i].uv[0];
            v += w[i] * kTriangle[i].uv[1];
            for (int c = 0; c < 4; ++c) colour[c] += w[i] * kTriangle[i].colour[c];
          }
          const f32 tint[4] = {kTint[0], kTint[1], kTint[2], alpha};
          for (int c = 0; c < 4; ++c) want[c] = Bilinear(u, v, c) * colour[c] * tint[c];
          if (blended)
            for (int c = 0; c < 3; ++c) want[c] = want[c] * want[3] + kClear[c] * (1 - want[3]);
        } else if (std::min({d[0], d[1], d[2]}) <= -1.0f) {
          ++outside;
          std::copy(kClear, kClear + 4, want);
        } else {
          continue;  // on an edge
        }
        if (srgb)
          for (int c = 0; c < 3; ++c)
            want[c] = want[c] <= 0.0031308f ? want[c] * 12.92f : 1.055f * std::pow(want[c], 1 / 2.4f) - 0.055f;
        for (int c = 0; c < 4; ++c) {
          const int have = got[bgra && c != 3 ? 2 - c : c];
          if (std::abs(have - std::lround(want[c] * 255)) > 2 && ++wrong <= 8)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << have << ", want "
                          << std::lround(want[c] * 255);
        }
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inside, 600);  // the triangle covers a good part of the target
    EXPECT_GT(outside, 1100);
  }

  gpu::Ref<gpu::Texture2D> target, texture;
  gpu::Ref<gpu::Buffer> vertices, matrix, tint;
  gpu::Ref<gpu::RenderTargetView> rtv;
  gpu::Ref<gpu::ShaderResourceView> srv;
  gpu::Ref<gpu::SamplerState> sampler;
  gpu::Ref<gpu::VertexShader> vs;
  gpu::Ref<gpu::PixelShader> ps;
  gpu::Ref<gpu::InputLayout> layout;
};

TEST_F(VulkanDrawTest, TexturedTriangleMatchesTheCpuReferenceWithYUp) {
  Bind(ps.get());
  C()->Draw(3, 0);
  ExpectTriangle();
  // +y is up: the triangle is narrow just below its top vertex, wide near its bottom edge.
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  auto covered = [&](UINT y) {
    int n = 0;
    for (UINT x = 0; x < kSize; ++x) n += !Background(&pixels[(y * kSize + x) * 4]);
    return n;
  };
  const UINT top = static_cast<UINT>(Screen(kTriangle[0])[1]);
  EXPECT_EQ(covered(top - 2), 0);
  EXPECT_GT(covered(top + 4), 0);
  EXPECT_GT(covered(46), 4 * covered(top + 4));
}

// A target the pixel shader declares no output for keeps its contents, as
// the deferred passes expect of the targets of a list they do not write.
TEST_F(VulkanDrawTest, ATargetThePixelShaderDoesNotWriteKeepsItsContents) {
  auto second = Texture(kSize, kSize, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET, nullptr, 0);
  gpu::Ref<gpu::RenderTargetView> secondView;
  ASSERT_EQ(D()->CreateRenderTargetView(second.get(), nullptr, secondView.Put()), plat::S_OK);
  const f32 kept[4] = {0.0f, 0.4f, 0.8f, 1.0f};
  Bind(ps.get());
  C()->ClearRenderTargetView(secondView.get(), kept);
  gpu::RenderTargetView* both[2] = {rtv.get(), secondView.get()};
  C()->OMSetRenderTargets(2, both, nullptr);
  C()->Draw(3, 0);
  ExpectTriangle();
  const std::vector<u8> pixels = dev->ReadBack(second.get(), 0);
  ASSERT_EQ(pixels.size(), size_t{kSize} * kSize * 4);
  for (size_t i = 0; i < pixels.size(); ++i)
    ASSERT_LE(std::abs(pixels[i] - std::lround(kept[i % 4] * 255)), 1) << "byte " << i;
}

TEST_F(VulkanDrawTest, AlphaBlendsOverTheTarget) {
  gpu::BlendDesc bd;
  bd.RenderTarget[0].BlendEnable = 1;
  bd.RenderTarget[0].SrcBlend = gpu::Blend::SrcAlpha;
  bd.RenderTarget[0].DestBlend = gpu::Blend::InvSrcAlpha;
  gpu::Ref<gpu::BlendState> blend;
  ASSERT_EQ(D()->CreateBlendState(&bd, blend.Put()), plat::S_OK);
  const f32 halfTint[4] = {kTint[0], kTint[1], kTint[2], 0.5f};
  C()->UpdateSubresource(tint.get(), 0, nullptr, halfTint, 0, 0);
  Bind(ps.get());
  C()->OMSetBlendState(blend.get(), nullptr, 0xFFFFFFFF);
  C()->Draw(3, 0);
  ExpectTriangle(/*corner=*/true, /*blended=*/true, /*alpha=*/0.5f);
}

TEST_F(VulkanDrawTest, BackFacesAreCulledAsOnScreen) {
  Bind(ps.get());
  // Counter-clockwise on screen: culled by the default rasterizer state.
  const Vertex reversed[3] = {kTriangle[0], kTriangle[2], kTriangle[1]};
  C()->UpdateSubresource(vertices.get(), 0, nullptr, reversed, 0, 0);
  C()->Draw(3, 0);
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  for (UINT i = 0; i < kSize * kSize; ++i) ASSERT_TRUE(Background(&pixels[i * 4])) << i;
}

TEST_F(VulkanDrawTest, ResourcesStayOnTheDeviceUntilTheirBytesChange) {
  Bind(ps.get());
  C()->Draw(3, 0);
  // The target now has a device copy: the clear runs there, and nothing goes up again.
  C()->ClearRenderTargetView(rtv.get(), kClear);
  const u64 before = plat::test::VulkanUploadCount(D());
  C()->Draw(3, 0);
  C()->Draw(3, 0);
  EXPECT_EQ(plat::test::VulkanUploadCount(D()) - before, 0u);
  ExpectTriangle();  // reads the target back; its copy stays current
  C()->Draw(3, 0);
  EXPECT_EQ(plat::test::VulkanUploadCount(D()) - before, 0u);
  // A changed constant buffer goes up again, and the picture follows it.
  const f32 black[4] = {0, 0, 0, 1};
  C()->UpdateSubresource(tint.get(), 0, nullptr, black, 0, 0);
  C()->Draw(3, 0);
  EXPECT_EQ(plat::test::VulkanUploadCount(D()) - before, 1u);
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  std::array<f32, 2> top = Screen(kTriangle[0]);
  const u8* p = &pixels[(static_cast<UINT>(top[1] + 8) * kSize + static_cast<UINT>(top[0])) * 4];
  EXPECT_EQ(p[0] + p[1] + p[2], 0);
  EXPECT_EQ(p[3], 255);
}

// Each draw reads the data of its own call: a constant buffer changed before
// the next draw, and a target released right after its draw, must not reach
// a draw still on the GPU (once draws are no longer waited for one by one).
TEST_F(VulkanDrawTest, DrawsKeepTheDataOfTheirCallAndOutliveReleasedTargets) {
  Bind(ps.get());
  const gpu::Viewport left{0, 0, kSize / 2, kSize, 0, 1}, right{kSize / 2, 0, kSize / 2, kSize, 0, 1};
  C()->RSSetViewports(1, &left);
  C()->Draw(3, 0);
  const f32 black[4] = {0, 0, 0, 1};
  C()->UpdateSubresource(tint.get(), 0, nullptr, black, 0, 0);
  C()->RSSetViewports(1, &right);
  C()->Draw(3, 0);

  // Another target, drawn and let go at once.
  {
    gpu::Ref<gpu::Texture2D> other =
        Texture(kSize, kSize, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET, nullptr, 0);
    gpu::Ref<gpu::RenderTargetView> otherView;
    ASSERT_EQ(D()->CreateRenderTargetView(other.get(), nullptr, otherView.Put()), plat::S_OK);
    gpu::RenderTargetView* rt = otherView.get();
    C()->OMSetRenderTargets(1, &rt, nullptr);
    C()->Draw(3, 0);
    C()->OMSetRenderTargets(0, nullptr, nullptr);
  }

  const HalfCentres h = ReadHalfCentres(target.get());
  const u8* l = h.left;
  const u8* r = h.right;
  EXPECT_GT(l[0] + l[1] + l[2], 60) << "the first draw's tint";
  EXPECT_EQ(r[0] + r[1] + r[2], 0) << "the second draw's tint";
  EXPECT_EQ(r[3], 255);
}

// Draws are recorded into a batch that reaches the GPU at a flush point: a
// buffer or texture written between two draws of one batch reaches only the
// later draw, whichever way it was written.
TEST_F(VulkanDrawTest, DataWrittenBetweenDrawsOfOneBatchReachesOnlyTheLaterDraw) {
  enum class Change { MappedConstants, UpdatedVertices, UpdatedTexture };
  for (Change change : {Change::MappedConstants, Change::UpdatedVertices, Change::UpdatedTexture}) {
    SCOPED_TRACE(static_cast<int>(change));
    gpu::Ref<gpu::Buffer> dynamicTint =
        dev->MakeBuffer(sizeof(kTint), gpu::Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE, kTint);
    Bind(ps.get());
    gpu::Buffer* cb = dynamicTint.get();
    C()->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &cb);
    const gpu::Viewport left{0, 0, kSize / 2, kSize, 0, 1}, right{kSize / 2, 0, kSize / 2, kSize, 0, 1};
    C()->RSSetViewports(1, &left);
    C()->Draw(3, 0);
    const f32 black[4] = {0, 0, 0, 1};
    switch (change) {
      case Change::MappedConstants: {
        gpu::MappedSubresource m;
        ASSERT_EQ(C()->Map(dynamicTint.get(), 0, gpu::MapType::WriteDiscard, 0, &m), plat::S_OK);
        std::memcpy(m.pData, black, sizeof black);
        C()->Unmap(dynamicTint.get(), 0);
        break;
      }
      case Change::UpdatedVertices: {
        Vertex dark[3];
        std::copy(std::begin(kTriangle), std::end(kTriangle), dark);
        for (Vertex& v : dark) std::copy(black, black + 4, v.colour);
        C()->UpdateSubresource(vertices.get(), 0, nullptr, dark, 0, 0);
        break;
      }
      case Change::UpdatedTexture: {
        const u8 texels[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
        C()->UpdateSubresource(texture.get(), 0, nullptr, texels, 8, 0);
        break;
      }
    }
    C()->RSSetViewports(1, &right);
    C()->Draw(3, 0);

    const HalfCentres h = ReadHalfCentres(target.get());
    const u8* l = h.left;
    const u8* r = h.right;
    EXPECT_GT(l[0] + l[1] + l[2], 60) << "the first draw's data";
    EXPECT_EQ(r[0] + r[1] + r[2], 0) << "the second draw's data";
    EXPECT_EQ(r[3], 255);
    // Back as the fixture made them.
    C()->UpdateSubresource(vertices.get(), 0, nullptr, kTriangle, 0, 0);
    C()->UpdateSubresource(texture.get(), 0, nullptr, kTexels, 8, 0);
  }
}

// One batch against a flush after every call: targets drawn, sampled by the
// next draw, cleared and drawn again, with constants changed between, give
// the same bytes.
TEST_F(VulkanDrawTest, ABatchDrawsWhatAFlushAfterEveryCallDraws) {
  gpu::Ref<gpu::Texture2D> first =
      Texture(kSize, kSize, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE, nullptr, 0);
  gpu::Ref<gpu::RenderTargetView> firstTarget;
  gpu::Ref<gpu::ShaderResourceView> firstInput;
  ASSERT_EQ(D()->CreateRenderTargetView(first.get(), nullptr, firstTarget.Put()), plat::S_OK);
  ASSERT_EQ(D()->CreateShaderResourceView(first.get(), nullptr, firstInput.Put()), plat::S_OK);
  auto run = [&](bool flushEach) {
    auto step = [&] {
      if (flushEach) C()->Flush();
    };
    Bind(ps.get());
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 1};
    C()->ClearRenderTargetView(firstTarget.get(), grey);
    step();
    gpu::RenderTargetView* rt = firstTarget.get();
    C()->OMSetRenderTargets(1, &rt, nullptr);
    for (int i = 0; i < 3; ++i) {  // three draws into one target: one render pass
      const f32 tint[4] = {1.0f - 0.3f * i, 0.5f, 0.25f * i, 1};
      C()->UpdateSubresource(this->tint.get(), 0, nullptr, tint, 0, 0);
      const gpu::Viewport vp{static_cast<f32>(i * 8), 0, kSize - 16, kSize, 0, 1};
      C()->RSSetViewports(1, &vp);
      C()->Draw(3, 0);
      step();
    }
    // The main target samples the first.
    rt = rtv.get();
    C()->OMSetRenderTargets(1, &rt, nullptr);
    const gpu::Viewport whole{0, 0, kSize, kSize, 0, 1};
    C()->RSSetViewports(1, &whole);
    gpu::ShaderResourceView* input = firstInput.get();
    C()->SetShaderResources(gpu::Stage::Pixel, 0, 1, &input);
    C()->Draw(3, 0);
    step();
    // The first is cleared and drawn again with the fixture's texture.
    gpu::ShaderResourceView* original = srv.get();
    C()->SetShaderResources(gpu::Stage::Pixel, 0, 1, &original);
    rt = firstTarget.get();
    C()->OMSetRenderTargets(1, &rt, nullptr);
    C()->ClearRenderTargetView(firstTarget.get(), kClear);
    C()->Draw(3, 0);
    step();
    C()->OMSetRenderTargets(0, nullptr, nullptr);
    C()->UpdateSubresource(tint.get(), 0, nullptr, kTint, 0, 0);
    return std::make_pair(dev->ReadBack(target.get(), 0), dev->ReadBack(first.get(), 0));
  };
  // Both targets get their device copies first, so both runs clear on the device.
  for (gpu::RenderTargetView* rt : {rtv.get(), firstTarget.get()}) {
    Bind(ps.get());
    C()->OMSetRenderTargets(1, &rt, nullptr);
    C()->Draw(3, 0);
  }
  const auto eachFlushed = run(true);
  const auto batched = run(false);
  ASSERT_EQ(batched.first.size(), kSize * kSize * 4);
  EXPECT_TRUE(batched.first == eachFlushed.first) << "the main target";
  EXPECT_TRUE(batched.second == eachFlushed.second) << "the sampled target";
  // And the main target shows the first target's three draws, not its clear.
  EXPECT_FALSE(Background(&batched.first[(kSize / 2 * kSize + kSize / 2) * 4]));
}

// A fence signalled and an event query ended after batched draws complete
// at the flush point, with the draws' pixels there.
TEST_F(VulkanDrawTest, AFenceAndAnEventAfterBatchedDrawsCompleteWithThem) {
  gpu::Fence* raw = nullptr;
  ASSERT_EQ(D()->CreateFence(0, 0, &raw), plat::S_OK);
  gpu::Ref<gpu::Fence> fence = gpu::Ref<gpu::Fence>::Adopt(raw);
  gpu::QueryDesc qd;
  qd.Query = gpu::QueryType::Event;
  gpu::Ref<gpu::Query> event;
  ASSERT_EQ(D()->CreateQuery(&qd, event.Put()), plat::S_OK);
  Bind(ps.get());
  for (int i = 0; i < 4; ++i) C()->Draw(3, 0);
  C()->End(event.get());
  ASSERT_EQ(C()->Signal(fence.get(), 1), plat::S_OK);
  plat::HANDLE done = plat::CreateEvent(false, false);
  ASSERT_EQ(fence->SetEventOnCompletion(1, done), plat::S_OK);
  EXPECT_EQ(C()->GetData(event.get(), nullptr, 0, gpu::ASYNC_GETDATA_DONOTFLUSH), plat::S_FALSE);
  EXPECT_NE(plat::WaitForSingleObject(done, 0), plat::WAIT_OBJECT_0) << "not handed to the GPU yet";
  C()->Flush();
  EXPECT_EQ(plat::WaitForSingleObject(done, 0), plat::WAIT_OBJECT_0);
  EXPECT_EQ(C()->GetData(event.get(), nullptr, 0, gpu::ASYNC_GETDATA_DONOTFLUSH), plat::S_OK);
  plat::CloseHandle(done);
  ExpectTriangle();
}

// Everything a queued draw reads may be let go before the batch reaches
// the GPU: the draw still sees it.
TEST_F(VulkanDrawTest, InputsReleasedWhileTheirDrawIsQueuedStillReachIt) {
  Bind(ps.get());
  C()->Draw(3, 0);
  C()->ClearState();
  texture = nullptr, srv = nullptr, vertices = nullptr, matrix = nullptr, tint = nullptr, layout = nullptr;
  ExpectTriangle();
}

// A batch that fails (as on a lost device) is reported; what it would have
// drawn is lost, the targets keep their bytes, and later work runs.
TEST_F(VulkanDrawTest, AFailedBatchIsReportedAndLeavesTheCopiesConsistent) {
  Bind(ps.get());  // clears the target on the device
  (void)dev->ReadBack(target.get(), 0);  // and settles the clear into its bytes
  plat::test::FailVulkanSubmissions(D(), 1);
  C()->Draw(3, 0);
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  ASSERT_EQ(pixels.size(), kSize * kSize * 4);
  int cleared = 0;
  for (UINT i = 0; i < kSize * kSize; ++i) cleared += Background(&pixels[i * 4]);
  EXPECT_EQ(cleared, static_cast<int>(kSize * kSize)) << "nothing of the lost draw";
  std::vector<std::string> messages = plat::test::TakeGpuMessages(D());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("failed on the Vulkan device"), std::string::npos) << messages[0];
  // The next batch draws, starting from the bytes.
  Bind(ps.get());
  C()->Draw(3, 0);
  ExpectTriangle();
}

TEST_F(VulkanDrawTest, BytesWrittenAfterDeviceWorkKeepWhatTheDeviceWrote) {
  Bind(ps.get());
  C()->Draw(3, 0);
  C()->ClearRenderTargetView(rtv.get(), kClear);  // on the device copy
  C()->Draw(3, 0);
  // A 2x2 box written on the CPU side into a corner the triangle leaves alone.
  const u32 white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const gpu::Box box{0, 0, 0, 2, 2, 1};
  C()->UpdateSubresource(target.get(), 0, &box, white, 8, 0);
  ExpectTriangle(/*corner=*/false);  // the rest is as the device left it
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 2; ++x) EXPECT_EQ(pixels[(y * kSize + x) * 4], 255) << x << ", " << y;
  // The next draw starts from both.
  C()->Draw(3, 0);
  pixels = dev->ReadBack(target.get(), 0);
  EXPECT_EQ(pixels[0], 255);
  ExpectTriangle(/*corner=*/false);
}

// Copies out of what the device drew, and writes into them, run on the
// device: what is read back is the region the processor reads, not the
// drawn target, nothing goes up again, and the bytes read are what copies
// on the bytes give.
TEST_F(VulkanDrawTest, RegionCopiesOfDrawnTargetsStayOnTheDevice) {
  const UINT kAt = 4, kFrom = 8, kSide = 40, kRows = 2, kRead = 16;
  gpu::Ref<gpu::Texture2D> copy = Texture(kSize, kSize, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE, nullptr, 0);
  gpu::Texture2DDesc sd = talv::fixtures::TextureDesc(kRead, kRead, gpu::Format::R8G8B8A8_UNORM, 0, 1, 1,
                                                      gpu::Usage::Staging, gpu::CPU_ACCESS_READ);
  gpu::Ref<gpu::Texture2D> staging;
  ASSERT_EQ(D()->CreateTexture2D(&sd, nullptr, staging.Put()), plat::S_OK);
  const std::vector<u32> white(kSize * kRows, 0xFFFFFFFFu);
  std::vector<u8> read(kRead * kRead * 4);
  for (int round = 0; round < 2; ++round) {  // the second with every copy made
    SCOPED_TRACE(round);
    Bind(ps.get());
    C()->Draw(3, 0);
    const u64 uploads = plat::test::VulkanUploadCount(D()), readBack = plat::test::VulkanReadBackBytes(D());
    const gpu::Box box{kFrom, kFrom, 0, kFrom + kSide, kFrom + kSide, 1};
    C()->CopySubresourceRegion(copy.get(), 0, kAt, kAt, 0, target.get(), 0, &box);
    const gpu::Box rows{0, 0, 0, kSize, kRows, 1};
    C()->UpdateSubresource(copy.get(), 0, &rows, white.data(), kSize * 4, 0);
    const gpu::Box corner{0, 0, 0, kRead, kRead, 1};
    C()->CopySubresourceRegion(staging.get(), 0, 0, 0, 0, copy.get(), 0, &corner);
    gpu::MappedSubresource m;
    ASSERT_EQ(C()->Map(staging.get(), 0, gpu::MapType::Read, 0, &m), plat::S_OK);
    for (UINT y = 0; y < kRead; ++y)
      std::memcpy(&read[y * kRead * 4], static_cast<const u8*>(m.pData) + y * m.RowPitch, kRead * 4);
    C()->Unmap(staging.get(), 0);
    EXPECT_EQ(plat::test::VulkanReadBackBytes(D()) - readBack, kRead * kRead * 4);
    if (round == 1) {
      EXPECT_EQ(plat::test::VulkanUploadCount(D()) - uploads, 0u);
    }
  }
  const std::vector<u8> picture = dev->ReadBack(target.get(), 0);
  for (UINT y = 0; y < kRead; ++y)
    for (UINT x = 0; x < kRead; ++x) {
      u32 want = 0, got;
      if (y < kRows) want = 0xFFFFFFFFu;
      else if (x >= kAt && y >= kAt)
        std::memcpy(&want, &picture[((y - kAt + kFrom) * kSize + x - kAt + kFrom) * 4], 4);
      std::memcpy(&got, &read[(y * kRead + x) * 4], 4);
      ASSERT_EQ(got, want) << x << ", " << y;
    }
  // A depth buffer cleared on the device, copied whole into its readable texture.
  gpu::Ref<gpu::Texture2D> depth = Texture(kSize, kSize, gpu::Format::R24G8_TYPELESS, gpu::BIND_DEPTH_STENCIL, nullptr, 0);
  gpu::Ref<gpu::Texture2D> readable = Texture(kSize, kSize, gpu::Format::R24G8_TYPELESS,
                                              gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE, nullptr, 0);
  gpu::DepthStencilViewDesc dd;
  dd.Format = gpu::Format::D24_UNORM_S8_UINT;
  dd.ViewDimension = gpu::DsvDimension::Texture2D;
  gpu::Ref<gpu::DepthStencilView> dsv;
  ASSERT_EQ(D()->CreateDepthStencilView(depth.get(), &dd, dsv.Put()), plat::S_OK);
  C()->ClearDepthStencilView(dsv.get(), gpu::CLEAR_DEPTH | gpu::CLEAR_STENCIL, 0.25f, 0x5A);
  C()->CopySubresourceRegion(readable.get(), 0, 0, 0, 0, depth.get(), 0, nullptr);
  const std::vector<u8> texels = dev->ReadBack(readable.get(), 0);
  for (UINT i = 0; i < kSize * kSize; i += 37) {
    u32 v;
    std::memcpy(&v, &texels[i * 4], 4);
    ASSERT_NEAR((v & 0xFFFFFF) / 16777215.0f, 0.25f, 1e-6f) << i;
    ASSERT_EQ(v >> 24, 0x5Au) << i;
  }
}

// A clear of a typeless target through a view of another format of its
// group (a float view of a 16-bit target, sRGB views of 8-bit ones) runs on
// the device once the device holds the target: nothing is read back or
// uploaded, and the texels are the element the bytes' clear writes.
TEST_F(VulkanDrawTest, ClearsThroughViewsOfAnotherFormatStayOnTheDevice) {
  const f32 colour[4] = {0.25f, 0.5f, 0.75f, 0.6f};
  const struct {
    gpu::Format resource, view;
  } cases[] = {
      {gpu::Format::R16G16B16A16_TYPELESS, gpu::Format::R16G16B16A16_FLOAT},
      {gpu::Format::R8G8B8A8_TYPELESS, gpu::Format::R8G8B8A8_UNORM_SRGB},
      {gpu::Format::B8G8R8A8_TYPELESS, gpu::Format::B8G8R8A8_UNORM_SRGB},
      {gpu::Format::R32_TYPELESS, gpu::Format::R32_FLOAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(gpu::ToNumber(c.view));
    gpu::Ref<gpu::Texture2D> t = Texture(kSize, kSize, c.resource, gpu::BIND_RENDER_TARGET, nullptr, 0);
    gpu::RenderTargetViewDesc vd;
    vd.Format = c.view;
    vd.ViewDimension = gpu::RtvDimension::Texture2D;
    gpu::Ref<gpu::RenderTargetView> v;
    ASSERT_EQ(D()->CreateRenderTargetView(t.get(), &vd, v.Put()), plat::S_OK);
    C()->ClearRenderTargetView(v.get(), kClear);  // the device holds the target from here
    const u64 uploads = plat::test::VulkanUploadCount(D()), readBack = plat::test::VulkanReadBackBytes(D());
    C()->ClearRenderTargetView(v.get(), colour);
    EXPECT_EQ(plat::test::VulkanReadBackBytes(D()) - readBack, 0u);
    EXPECT_EQ(plat::test::VulkanUploadCount(D()) - uploads, 0u);
    u8 want[16] = {};
    ASSERT_TRUE(gpu::EncodeColor(c.view, colour, want));
    const UINT elem = gpu::ElementBits(c.view) / 8;
    const std::vector<u8> texels = dev->ReadBack(t.get(), 0);
    ASSERT_EQ(texels.size(), u64{kSize} * kSize * elem);
    for (UINT i = 0; i < kSize * kSize; i += 29) ASSERT_EQ(std::memcmp(&texels[i * elem], want, elem), 0) << i;
  }
}

// A region copy on the bytes (formats whose device copies differ) is left
// out when nothing wrote either side since the same copy; a source the
// device wrote since, though read back without a new version, is copied.
TEST_F(VulkanDrawTest, CopiesOnTheBytesFollowWhatTheDeviceWroteIntoTheSource) {
  gpu::Ref<gpu::Texture2D> depth = Texture(kSize, kSize, gpu::Format::R32_TYPELESS, gpu::BIND_DEPTH_STENCIL, nullptr, 0);
  gpu::Ref<gpu::Texture2D> copy = Texture(kSize, kSize, gpu::Format::R32_FLOAT, gpu::BIND_SHADER_RESOURCE, nullptr, 0);
  gpu::DepthStencilViewDesc dd;
  dd.Format = gpu::Format::D32_FLOAT;
  dd.ViewDimension = gpu::DsvDimension::Texture2D;
  gpu::Ref<gpu::DepthStencilView> dsv;
  ASSERT_EQ(D()->CreateDepthStencilView(depth.get(), &dd, dsv.Put()), plat::S_OK);
  for (const f32 value : {0.25f, 0.25f, 0.75f}) {  // the second copy changes nothing
    SCOPED_TRACE(value);
    C()->ClearDepthStencilView(dsv.get(), gpu::CLEAR_DEPTH, value, 0);
    C()->CopySubresourceRegion(copy.get(), 0, 0, 0, 0, depth.get(), 0, nullptr);
    const std::vector<u8> texels = dev->ReadBack(copy.get(), 0);
    ASSERT_EQ(texels.size(), u64{kSize} * kSize * 4);
    for (UINT i = 0; i < kSize * kSize; i += 31) {
      f32 v;
      std::memcpy(&v, &texels[i * 4], 4);
      ASSERT_EQ(v, value) << i;
    }
  }
}

TEST_F(VulkanDrawTest, IndexedDrawsTestAndWriteDepthInEachDepthFormat) {
  const u16 indices[3] = {0, 1, 2};
  auto ib = dev->MakeBuffer(sizeof(indices), gpu::Usage::Default, gpu::BIND_INDEX_BUFFER, 0, indices);
  for (gpu::Format format : {gpu::Format::D24_UNORM_S8_UINT, gpu::Format::D32_FLOAT, gpu::Format::D16_UNORM,
                             gpu::Format::D32_FLOAT_S8X24_UINT}) {
    SCOPED_TRACE(gpu::ToNumber(format));
    auto depth = Texture(kSize, kSize, format, gpu::BIND_DEPTH_STENCIL, nullptr, 0);
    gpu::Ref<gpu::DepthStencilView> dsv;
    ASSERT_EQ(D()->CreateDepthStencilView(depth.get(), nullptr, dsv.Put()), plat::S_OK);
    Bind(ps.get());
    C()->ClearDepthStencilView(dsv.get(), gpu::CLEAR_DEPTH | gpu::CLEAR_STENCIL, 1.0f, 0x5A);
    gpu::RenderTargetView* rt = rtv.get();
    C()->OMSetRenderTargets(1, &rt, dsv.get());
    C()->IASetIndexBuffer(ib.get(), gpu::Format::R16_UINT, 0);
    C()->DrawIndexed(3, 0, 0);
    ExpectTriangle();

    // The depth written (0.5 inside, the clear outside) came back into the bytes; stencil kept.
    auto read = [&](UINT x, UINT y, u32* stencil) {
      const gpu::Subresource& sub = plat::test::SubresourceOf(depth.get(), 0);
      const u8* e = sub.bytes.data() + u64{y} * sub.rowPitch + u64{x} * (gpu::ElementBits(format) / 8);
      u32 v = 0;
      f32 f = 0;
      switch (format) {
        case gpu::Format::D24_UNORM_S8_UINT:
          std::memcpy(&v, e, 4);
          *stencil = v >> 24;
          return (v & 0xFFFFFF) / 16777215.0f;
        case gpu::Format::D16_UNORM:
          std::memcpy(&v, e, 2);
          *stencil = 0x5A;
          return v / 65535.0f;
        default:
          std::memcpy(&f, e, 4);
          *stencil = format == gpu::Format::D32_FLOAT ? 0x5A : e[4];
          return f;
      }
    };
    std::array<f32, 2> a = Screen(kTriangle[0]), b = Screen(kTriangle[1]), c = Screen(kTriangle[2]);
    u32 stencil = 0;
    EXPECT_NEAR(read(static_cast<UINT>((a[0] + b[0] + c[0]) / 3), static_cast<UINT>((a[1] + b[1] + c[1]) / 3), &stencil),
                0.5f, 1e-4f);
    EXPECT_EQ(stencil, 0x5Au);
    EXPECT_EQ(read(1, kSize - 1, &stencil), 1.0f);
    EXPECT_EQ(stencil, 0x5Au);

    // A black triangle behind it fails the depth test everywhere.
    f32 behind[16];
    std::copy(kMatrix, kMatrix + 16, behind);
    behind[11] = 0.7f;
    const f32 black[4] = {0, 0, 0, 1};
    C()->UpdateSubresource(matrix.get(), 0, nullptr, behind, 0, 0);
    C()->UpdateSubresource(tint.get(), 0, nullptr, black, 0, 0);
    C()->DrawIndexed(3, 0, 0);
    ExpectTriangle();
    C()->UpdateSubresource(matrix.get(), 0, nullptr, kMatrix, 0, 0);
    C()->UpdateSubresource(tint.get(), 0, nullptr, kTint, 0, 0);
    C()->ClearState();
  }
}

// A clear of a target nothing drew into yet runs on the device: when it
// writes every aspect the bytes are not uploaded first, else they are (the
// aspect it leaves keeps its bytes).
TEST_F(VulkanDrawTest, AFirstClearOfATargetRunsOnTheDevice) {
  struct Case {
    gpu::Format format;
    UINT bind, flags;
    u64 uploads;
  };
  const Case cases[] = {
      {gpu::Format::D32_FLOAT, gpu::BIND_DEPTH_STENCIL, gpu::CLEAR_DEPTH, 0},
      {gpu::Format::D32_FLOAT, gpu::BIND_DEPTH_STENCIL, gpu::CLEAR_STENCIL, 0},  // no aspect: nothing changes
      {gpu::Format::D24_UNORM_S8_UINT, gpu::BIND_DEPTH_STENCIL, gpu::CLEAR_DEPTH | gpu::CLEAR_STENCIL, 0},
      {gpu::Format::D24_UNORM_S8_UINT, gpu::BIND_DEPTH_STENCIL, gpu::CLEAR_DEPTH, 1},
      {gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(gpu::ToNumber(c.format));
    SCOPED_TRACE(c.flags);
    // Bytes the clear must keep where it does not write (stencil 0x33).
    std::vector<u32> initial(kSize * kSize, 0x33000000u);
    gpu::Texture2DDesc d = talv::fixtures::TextureDesc(kSize, kSize, c.format, c.bind);
    gpu::Ref<gpu::Texture2D> t;
    gpu::SubresourceData init{initial.data(), kSize * 4, 0};
    ASSERT_EQ(D()->CreateTexture2D(&d, &init, t.Put()), plat::S_OK);
    const u64 before = plat::test::VulkanUploadCount(D());
    if (c.bind == gpu::BIND_RENDER_TARGET) {
      gpu::Ref<gpu::RenderTargetView> v;
      ASSERT_EQ(D()->CreateRenderTargetView(t.get(), nullptr, v.Put()), plat::S_OK);
      C()->ClearRenderTargetView(v.get(), kClear);
    } else {
      gpu::Ref<gpu::DepthStencilView> v;
      ASSERT_EQ(D()->CreateDepthStencilView(t.get(), nullptr, v.Put()), plat::S_OK);
      C()->ClearDepthStencilView(v.get(), c.flags, 0.25f, 0x5A);
    }
    EXPECT_EQ(plat::test::VulkanUploadCount(D()) - before, c.uploads);
    const gpu::Subresource& sub = plat::test::SubresourceOf(t.get(), 0);
    for (UINT y = 0; y < kSize; y += 7)
      for (UINT x = 0; x < kSize; x += 5) {
        u32 v;
        std::memcpy(&v, sub.bytes.data() + u64{y} * sub.rowPitch + x * 4, 4);
        f32 f;
        std::memcpy(&f, &v, 4);
        switch (c.format) {
          case gpu::Format::D32_FLOAT:
            if (c.flags & gpu::CLEAR_DEPTH) ASSERT_EQ(f, 0.25f);
            else ASSERT_EQ(v, 0x33000000u);
            break;
          case gpu::Format::D24_UNORM_S8_UINT:
            ASSERT_NEAR((v & 0xFFFFFF) / 16777215.0f, 0.25f, 1e-6f);
            ASSERT_EQ(v >> 24, c.flags & gpu::CLEAR_STENCIL ? 0x5Au : 0x33u);
            break;
          default: ASSERT_TRUE(Background(reinterpret_cast<const u8*>(&v))) << x << ", " << y;
        }
      }
  }
  // Such a clear lost with its batch: the copy is made from the bytes after
  // all (depth 0.75, which the triangle at 0.5 passes).
  std::vector<f32> far(kSize * kSize, 0.75f);
  gpu::Texture2DDesc d = talv::fixtures::TextureDesc(kSize, kSize, gpu::Format::D32_FLOAT, gpu::BIND_DEPTH_STENCIL);
  gpu::Ref<gpu::Texture2D> t;
  gpu::SubresourceData init{far.data(), kSize * 4, 0};
  ASSERT_EQ(D()->CreateTexture2D(&d, &init, t.Put()), plat::S_OK);
  gpu::Ref<gpu::DepthStencilView> v;
  ASSERT_EQ(D()->CreateDepthStencilView(t.get(), nullptr, v.Put()), plat::S_OK);
  plat::test::FailVulkanSubmissions(D(), 1);
  C()->ClearDepthStencilView(v.get(), gpu::CLEAR_DEPTH, 0.25f, 0);
  C()->Flush();
  ASSERT_EQ(plat::test::TakeGpuMessages(D()).size(), 1u);
  Bind(ps.get());
  gpu::RenderTargetView* rt = rtv.get();
  C()->OMSetRenderTargets(1, &rt, v.get());
  C()->Draw(3, 0);
  ExpectTriangle();
}

TEST_F(VulkanDrawTest, FramebuffersAreKeptForLaterDrawsAndGoWithTheirView) {
  const u64 before = plat::test::VulkanFramebufferCount(D());
  for (int i = 0; i < 3; ++i) {
    Bind(ps.get());
    C()->Draw(3, 0);
  }
  EXPECT_EQ(plat::test::VulkanFramebufferCount(D()), before + 1);
  ExpectTriangle();
  // The view goes (unbound, its draw records dropped): so does its framebuffer.
  C()->ClearState();
  (void)plat::test::TakeDrawRecords(D());
  rtv = nullptr;
  EXPECT_EQ(plat::test::VulkanFramebufferCount(D()), before);
  // A new view of the same target (perhaps at the old one's address) draws through its own.
  ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, rtv.Put()), plat::S_OK);
  Bind(ps.get());
  C()->Draw(3, 0);
  EXPECT_EQ(plat::test::VulkanFramebufferCount(D()), before + 1);
  ExpectTriangle();
}

// Draws of one material in a batch share their sets; a set names the
// copies it was written with, so a buffer moved to a fresh copy or a new
// view gets a set of its own, and a flush point starts afresh.
TEST_F(VulkanDrawTest, DrawsOfOneMaterialInABatchShareTheirDescriptorSets) {
  auto counts = [&] { return plat::test::VulkanDescriptorSetCounts(D()); };
  Bind(ps.get());
  C()->Flush();
  plat::test::VulkanSetCounts start = counts();
  for (int i = 0; i < 8; ++i) C()->Draw(3, 0);
  EXPECT_EQ(counts().written - start.written, 2u) << "a vertex and a pixel set";
  EXPECT_EQ(counts().reused - start.reused, 14u);
  ExpectTriangle();  // a flush point: the batch and its sets are done

  // Constants mapped anew while a queued draw reads them: the pixel set names
  // the fresh copy, the vertex set is the earlier one.
  gpu::Ref<gpu::Buffer> dynamicTint =
      dev->MakeBuffer(sizeof(kTint), gpu::Usage::Dynamic, gpu::BIND_CONSTANT_BUFFER, gpu::CPU_ACCESS_WRITE, kTint);
  gpu::Buffer* cb = dynamicTint.get();
  C()->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &cb);
  start = counts();
  C()->Draw(3, 0);
  C()->Draw(3, 0);
  EXPECT_EQ(counts().written - start.written, 2u);
  const f32 black[4] = {0, 0, 0, 1};
  gpu::MappedSubresource m;
  ASSERT_EQ(C()->Map(dynamicTint.get(), 0, gpu::MapType::WriteDiscard, 0, &m), plat::S_OK);
  std::memcpy(m.pData, black, sizeof black);
  C()->Unmap(dynamicTint.get(), 0);
  C()->Draw(3, 0);
  EXPECT_EQ(counts().written - start.written, 3u);
  // Another view of the same texture: a set of its own.
  gpu::Ref<gpu::ShaderResourceView> other;
  ASSERT_EQ(D()->CreateShaderResourceView(texture.get(), nullptr, other.Put()), plat::S_OK);
  gpu::ShaderResourceView* view = other.get();
  C()->SetShaderResources(gpu::Stage::Pixel, 0, 1, &view);
  C()->Draw(3, 0);
  EXPECT_EQ(counts().written - start.written, 4u);
  EXPECT_EQ(counts().reused - start.reused, 4u);
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  f32 cx = 0, cy = 0;
  for (const Vertex& v : kTriangle) {
    cx += Screen(v)[0] / 3;
    cy += Screen(v)[1] / 3;
  }
  const u8* p = &pixels[(static_cast<UINT>(cy) * kSize + static_cast<UINT>(cx)) * 4];
  EXPECT_EQ(p[0] + p[1] + p[2], 0) << "the last draw reads the fresh constants";
  // The view goes with a set naming it queued: later draws write their own.
  C()->Draw(3, 0);
  view = srv.get();
  C()->SetShaderResources(gpu::Stage::Pixel, 0, 1, &view);
  (void)plat::test::TakeDrawRecords(D());
  other = nullptr;
  start = counts();
  cb = tint.get();
  C()->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &cb);
  C()->Draw(3, 0);
  EXPECT_EQ(counts().written - start.written, 2u);
  EXPECT_EQ(counts().reused - start.reused, 0u);
  ExpectTriangle(/*corner=*/true);
}

TEST_F(VulkanDrawTest, PresentHandsTheDrawnBackBufferToTheHookEveryFrame) {
  gpu::Ref<plat::dxgi::Factory> factory;
  ASSERT_EQ(plat::dxgi::CreateFactory(factory.Put()), plat::S_OK);
  int windowObject = 0;
  plat::dxgi::SwapChainDesc d;
  d.BufferDesc.Width = d.BufferDesc.Height = kSize;
  d.BufferDesc.Format = gpu::Format::R8G8B8A8_UNORM;
  d.BufferUsage = plat::dxgi::USAGE_RENDER_TARGET_OUTPUT;
  d.OutputWindow = reinterpret_cast<plat::HWND>(&windowObject);
  gpu::Ref<plat::dxgi::SwapChain> chain;
  ASSERT_EQ(factory->CreateSwapChain(D(), &d, chain.Put()), plat::S_OK);
  ASSERT_EQ(chain->GetBuffer(0, target.Put()), plat::S_OK);
  ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, rtv.Put()), plat::S_OK);
  std::vector<u8> shown;
  plat::dxgi::SetPresentHook([&](const plat::dxgi::PresentedFrame& f) {
    shown.assign(f.pixels, f.pixels + u64{f.rowPitch} * f.height);
  });
  const std::vector<u8> bytes = talv::fixtures::RefusedInstructionPixelShader();
  gpu::Ref<gpu::PixelShader> refused;
  ASSERT_EQ(D()->CreatePixelShader(bytes.data(), bytes.size(), refused.Put()), plat::S_OK);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    // The second frame's shader does not translate: that frame shows the clear only.
    Bind(frame == 1 ? refused.get() : ps.get());
    C()->Draw(3, 0);
    shown.clear();
    ASSERT_EQ(chain->Present(0, 0), plat::S_OK);
    ASSERT_EQ(shown.size(), kSize * kSize * 4);
    EXPECT_EQ(shown, dev->ReadBack(target.get(), 0));
    int drawn = 0;
    for (UINT i = 0; i < kSize * kSize; ++i) drawn += !Background(&shown[i * 4]);
    if (frame == 1) {
      EXPECT_EQ(drawn, 0);
    } else {
      EXPECT_GT(drawn, 600);
      ExpectTriangle();
    }
  }
  EXPECT_EQ(plat::test::TakeGpuMessages(D()).size(), 1u);  // the refused shader, once
  plat::dxgi::SetPresentHook(nullptr);
  C()->ClearState();
  target = nullptr, rtv = nullptr;
}

// Pixels a resolved picture has between what one sample per pixel gives
// (`single`) and the rest: each on an edge of the single-sampled triangle.
int PartialCoveragePixels(const std::vector<u8>& single, const std::vector<u8>& resolved, UINT size,
                          bool (*background)(const u8*)) {
  int mixed = 0;
  for (UINT y = 1; y + 1 < size; ++y)
    for (UINT x = 1; x + 1 < size; ++x) {
      const u64 at = (u64{y} * size + x) * 4;
      bool differs = false;
      for (int c = 0; c < 4; ++c) differs |= std::abs(single[at + c] - resolved[at + c]) > 6;
      if (!differs) continue;
      ++mixed;
      int outside = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) outside += background(&single[((y + dy) * u64{size} + x + dx) * 4]);
      EXPECT_TRUE(outside > 0 && outside < 9) << "pixel (" << x << ", " << y << ") is not on an edge";
    }
  return mixed;
}

TEST_F(VulkanDrawTest, AFourSampleTargetResolvesItsEdgesToPartialCoverage) {
  Bind(ps.get());
  C()->Draw(3, 0);
  const std::vector<u8> single = dev->ReadBack(target.get(), 0);
  gpu::Texture2DDesc d = talv::fixtures::TextureDesc(kSize, kSize, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET);
  d.SampleDesc.Count = 4;
  gpu::Ref<gpu::Texture2D> ms;
  ASSERT_EQ(D()->CreateTexture2D(&d, nullptr, ms.Put()), plat::S_OK);
  gpu::Ref<gpu::RenderTargetView> msView;
  ASSERT_EQ(D()->CreateRenderTargetView(ms.get(), nullptr, msView.Put()), plat::S_OK);
  // With a 4-sample depth buffer: a black triangle behind the first fails the test everywhere.
  gpu::Texture2DDesc dd = talv::fixtures::TextureDesc(kSize, kSize, gpu::Format::D32_FLOAT, gpu::BIND_DEPTH_STENCIL);
  dd.SampleDesc.Count = 4;
  gpu::Ref<gpu::Texture2D> msDepth;
  ASSERT_EQ(D()->CreateTexture2D(&dd, nullptr, msDepth.Put()), plat::S_OK);
  gpu::Ref<gpu::DepthStencilView> msDepthView;
  ASSERT_EQ(D()->CreateDepthStencilView(msDepth.get(), nullptr, msDepthView.Put()), plat::S_OK);
  C()->ClearRenderTargetView(msView.get(), kClear);
  C()->ClearDepthStencilView(msDepthView.get(), gpu::CLEAR_DEPTH, 1.0f, 0);
  gpu::RenderTargetView* rt = msView.get();
  C()->OMSetRenderTargets(1, &rt, msDepthView.get());
  C()->Draw(3, 0);
  f32 behind[16];
  std::copy(kMatrix, kMatrix + 16, behind);
  behind[11] = 0.7f;
  const f32 black[4] = {0, 0, 0, 1};
  C()->UpdateSubresource(matrix.get(), 0, nullptr, behind, 0, 0);
  C()->UpdateSubresource(tint.get(), 0, nullptr, black, 0, 0);
  C()->Draw(3, 0);
  C()->UpdateSubresource(matrix.get(), 0, nullptr, kMatrix, 0, 0);
  C()->UpdateSubresource(tint.get(), 0, nullptr, kTint, 0, 0);
  C()->ResolveSubresource(target.get(), 0, ms.get(), 0, gpu::Format::R8G8B8A8_UNORM);
  ExpectTriangle();  // inside and outside as with one sample
  const std::vector<u8> resolved = dev->ReadBack(target.get(), 0);
  EXPECT_GT(PartialCoveragePixels(single, resolved, kSize, &Background), 40);
  // The multisampled texture's bytes: the resolved picture in every sample.
  const gpu::Subresource& sub = plat::test::SubresourceOf(ms.get(), 0);
  for (UINT smp = 0; smp < 4; ++smp)
    for (UINT y = 0; y < kSize; ++y)
      ASSERT_EQ(std::memcmp(sub.bytes.data() + u64{smp} * sub.depthPitch + u64{y} * sub.rowPitch,
                            &resolved[u64{y} * kSize * 4], kSize * 4),
                0)
          << "sample " << smp << " row " << y;
  // Resolves Direct3D refuses change nothing.
  C()->ResolveSubresource(ms.get(), 0, target.get(), 0, gpu::Format::R8G8B8A8_UNORM);
  C()->ResolveSubresource(target.get(), 0, ms.get(), 0, gpu::Format::R32_FLOAT);
  EXPECT_EQ(plat::test::TakeGpuMessages(D()).size(), 2u);
  C()->OMSetRenderTargets(0, nullptr, nullptr);
}

// A shader loads each sample of a 4-sample target (ld2dms): their average
// is the resolved picture, and on the triangle's edges they differ.
TEST_F(VulkanDrawTest, AComputeShaderLoadsEachSampleOfAFourSampleTarget) {
  gpu::Texture2DDesc d = talv::fixtures::TextureDesc(kSize, kSize, gpu::Format::R8G8B8A8_UNORM,
                                                     gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE);
  d.SampleDesc.Count = 4;
  gpu::Ref<gpu::Texture2D> ms;
  ASSERT_EQ(D()->CreateTexture2D(&d, nullptr, ms.Put()), plat::S_OK);
  gpu::Ref<gpu::RenderTargetView> msView;
  ASSERT_EQ(D()->CreateRenderTargetView(ms.get(), nullptr, msView.Put()), plat::S_OK);
  gpu::Ref<gpu::ShaderResourceView> msInput;
  ASSERT_EQ(D()->CreateShaderResourceView(ms.get(), nullptr, msInput.Put()), plat::S_OK);
  Bind(ps.get());
  C()->ClearRenderTargetView(msView.get(), kClear);
  gpu::RenderTargetView* rt = msView.get();
  C()->OMSetRenderTargets(1, &rt, nullptr);
  C()->Draw(3, 0);
  C()->ClearState();

  constexpr UINT kTexels = kSize * kSize;
  auto out = UavBuffer(kTexels * 4 * 16, 0);
  gpu::UnorderedAccessView* uav = View(out.get(), gpu::Format::R32G32B32A32_FLOAT, kTexels * 4).Detach();
  auto cs = Shader(talv::fixtures::MultisampleReadComputeShader(6));
  static_assert(kSize == 64);
  C()->CSSetShader(cs.get());
  gpu::ShaderResourceView* input = msInput.get();
  C()->SetShaderResources(gpu::Stage::Compute, 0, 1, &input);
  C()->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
  uav->Release();
  C()->Dispatch(kSize / 8, kSize / 8, 1);
  C()->ClearState();
  const std::vector<u8> bytes = dev->ReadBack(out.get(), 0);
  ASSERT_EQ(bytes.size(), u64{kTexels} * 4 * 16);
  std::vector<f32> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), bytes.size());

  C()->ResolveSubresource(target.get(), 0, ms.get(), 0, gpu::Format::R8G8B8A8_UNORM);
  const std::vector<u8> resolved = dev->ReadBack(target.get(), 0);
  int mixed = 0, wrong = 0;
  for (UINT i = 0; i < kTexels; ++i) {
    bool differ = false;
    for (int c = 0; c < 4; ++c) {
      f32 sum = 0;
      for (int smp = 0; smp < 4; ++smp) {
        sum += samples[(i * 4 + smp) * 4 + c];
        differ |= std::abs(samples[(i * 4 + smp) * 4 + c] - samples[i * 16 + c]) > 0.02f;
      }
      if (std::abs(sum / 4 - resolved[i * 4 + c] / 255.0f) > 1.5f / 255 && ++wrong <= 8)
        ADD_FAILURE() << "texel " << i << " channel " << c << ": samples average " << sum / 4 << ", resolved "
                      << resolved[i * 4 + c] / 255.0f;
    }
    mixed += differ;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(mixed, 40) << "texels on the edges hold samples of both sides";

  // Unbound, the multisampled input reads zeros.
  std::vector<u8> ones(u64{kTexels} * 4 * 16, 0xFF);
  gpu::Ref<gpu::Buffer> filled = dev->MakeBuffer(static_cast<UINT>(ones.size()), gpu::Usage::Default,
                                                 gpu::BIND_UNORDERED_ACCESS, 0, ones.data());
  uav = View(filled.get(), gpu::Format::R32G32B32A32_FLOAT, kTexels * 4).Detach();
  C()->CSSetShader(cs.get());
  C()->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
  uav->Release();
  C()->Dispatch(kSize / 8, kSize / 8, 1);
  C()->ClearState();
  EXPECT_EQ(dev->ReadBack(filled.get(), 0), std::vector<u8>(ones.size(), 0));

  // A program sampling a 2-D texture is given the multisampled view: its draw is skipped.
  Bind(ps.get());
  C()->SetShaderResources(gpu::Stage::Pixel, 0, 1, &input);
  C()->Draw(3, 0);
  const std::vector<std::string> messages = plat::test::TakeGpuMessages(D());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("multisampled texture read as a single-sampled one"), std::string::npos) << messages[0];
  const std::vector<u8> cleared = dev->ReadBack(target.get(), 0);
  for (UINT i = 0; i < kTexels; ++i) ASSERT_TRUE(Background(&cleared[i * 4])) << i;
  C()->ClearState();
}

TEST_F(VulkanDrawTest, AFourSampleBackBufferPresentsTheResolvedPicture) {
  Bind(ps.get());
  C()->Draw(3, 0);
  const std::vector<u8> single = dev->ReadBack(target.get(), 0);
  gpu::Ref<plat::dxgi::Factory> factory;
  ASSERT_EQ(plat::dxgi::CreateFactory(factory.Put()), plat::S_OK);
  int windowObject = 0;
  plat::dxgi::SwapChainDesc d;
  d.BufferDesc.Width = d.BufferDesc.Height = kSize;
  d.BufferDesc.Format = gpu::Format::R8G8B8A8_UNORM;
  d.SampleDesc.Count = 4;
  d.BufferUsage = plat::dxgi::USAGE_RENDER_TARGET_OUTPUT;
  d.OutputWindow = reinterpret_cast<plat::HWND>(&windowObject);
  gpu::Ref<plat::dxgi::SwapChain> chain;
  ASSERT_EQ(factory->CreateSwapChain(D(), &d, chain.Put()), plat::S_OK);
  gpu::Ref<gpu::Texture2D> backBuffer;
  ASSERT_EQ(chain->GetBuffer(0, backBuffer.Put()), plat::S_OK);
  gpu::Ref<gpu::RenderTargetView> view;
  ASSERT_EQ(D()->CreateRenderTargetView(backBuffer.get(), nullptr, view.Put()), plat::S_OK);
  std::vector<u8> shown;
  plat::dxgi::SetPresentHook([&](const plat::dxgi::PresentedFrame& f) {
    shown.assign(f.pixels, f.pixels + u64{f.rowPitch} * f.height);
  });
  C()->ClearRenderTargetView(view.get(), kClear);
  gpu::RenderTargetView* rt = view.get();
  C()->OMSetRenderTargets(1, &rt, nullptr);
  C()->Draw(3, 0);
  ASSERT_EQ(chain->Present(0, 0), plat::S_OK);
  plat::dxgi::SetPresentHook(nullptr);
  ASSERT_EQ(shown.size(), kSize * kSize * 4);
  C()->ResolveSubresource(target.get(), 0, backBuffer.get(), 0, gpu::Format::R8G8B8A8_UNORM);
  EXPECT_EQ(shown, dev->ReadBack(target.get(), 0));
  ExpectTriangle();
  EXPECT_GT(PartialCoveragePixels(single, shown, kSize, &Background), 40);
  C()->ClearState();
}

// A window that shows no pixels gets its frames without them: the drawn
// back buffer stays on the device.
TEST_F(VulkanDrawTest, FramesOfAWindowThatShowsNoPixelsAreNotReadBack) {
  gpu::Ref<plat::dxgi::Factory> factory;
  ASSERT_EQ(plat::dxgi::CreateFactory(factory.Put()), plat::S_OK);
  int windowObject = 0;
  plat::dxgi::SwapChainDesc d;
  d.BufferDesc.Width = d.BufferDesc.Height = kSize;
  d.BufferDesc.Format = gpu::Format::R8G8B8A8_UNORM;
  d.OutputWindow = reinterpret_cast<plat::HWND>(&windowObject);
  gpu::Ref<plat::dxgi::SwapChain> chain;
  ASSERT_EQ(factory->CreateSwapChain(D(), &d, chain.Put()), plat::S_OK);
  ASSERT_EQ(chain->GetBuffer(0, target.Put()), plat::S_OK);
  ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, rtv.Put()), plat::S_OK);
  std::vector<const u8*> shown;
  plat::dxgi::SetPresentHook([&](const plat::dxgi::PresentedFrame& f) { shown.push_back(f.pixels); },
                             [&](plat::dxgi::WindowHandle w) { return w != d.OutputWindow; });
  Bind(ps.get());
  C()->Draw(3, 0);
  const u64 readBack = plat::test::VulkanReadBackBytes(D());
  ASSERT_EQ(chain->Present(0, 0), plat::S_OK);
  plat::dxgi::SetPresentHook(nullptr);
  EXPECT_EQ(shown, std::vector<const u8*>{nullptr});
  EXPECT_EQ(plat::test::VulkanReadBackBytes(D()) - readBack, 0u);
  ExpectTriangle();
}

// Headless, the swap chain reads its back buffer back for the hook: after a
// resize and across switches to and from an sRGB format it keeps showing
// what was drawn.
TEST_F(VulkanDrawTest, ResizedAndSrgbSwapChainsKeepPresentingWhatWasDrawn) {
  gpu::Ref<plat::dxgi::Factory> factory;
  ASSERT_EQ(plat::dxgi::CreateFactory(factory.Put()), plat::S_OK);
  int windowObject = 0;
  plat::dxgi::SwapChainDesc d;
  d.BufferDesc.Width = 40;
  d.BufferDesc.Height = 24;
  d.BufferDesc.Format = gpu::Format::R8G8B8A8_UNORM;
  d.OutputWindow = reinterpret_cast<plat::HWND>(&windowObject);
  gpu::Ref<plat::dxgi::SwapChain> chain;
  ASSERT_EQ(factory->CreateSwapChain(D(), &d, chain.Put()), plat::S_OK);
  plat::dxgi::PresentedFrame frame{};
  std::vector<u8> shown;
  plat::dxgi::SetPresentHook([&](const plat::dxgi::PresentedFrame& f) {
    frame = f;
    shown.assign(f.pixels, f.pixels + u64{f.rowPitch} * f.height);
  });
  // Draws the triangle into the back buffer and presents it.
  auto drawAndPresent = [&] {
    ASSERT_EQ(chain->GetBuffer(0, target.Put()), plat::S_OK);
    ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, rtv.Put()), plat::S_OK);
    Bind(ps.get());
    C()->Draw(3, 0);
    shown.clear();
    ASSERT_EQ(chain->Present(1, 0), plat::S_OK);
    gpu::Texture2DDesc desc;
    target->GetDesc(&desc);
    EXPECT_EQ(frame.width, desc.Width);
    EXPECT_EQ(frame.height, desc.Height);
    EXPECT_EQ(frame.format, desc.Format);
    EXPECT_EQ(shown, dev->ReadBack(target.get(), 0));
  };
  // Lets go of the back buffer, as ResizeBuffers needs.
  auto release = [&] {
    C()->ClearState();
    (void)plat::test::TakeDrawRecords(D());
    target = nullptr, rtv = nullptr;
  };
  struct Case {
    gpu::Format format;
    bool srgb;
  };
  const Case cases[] = {{gpu::Format::R8G8B8A8_UNORM, false},
                        {gpu::Format::R8G8B8A8_UNORM_SRGB, true},
                        {gpu::Format::B8G8R8A8_UNORM_SRGB, true},
                        {gpu::Format::R8G8B8A8_UNORM, false}};
  drawAndPresent();  // the first size, only partly covered by the triangle's viewport
  int drawn = 0;
  for (size_t i = 0; i + 4 <= shown.size(); i += 4) drawn += !Background(&shown[i]);
  EXPECT_GT(drawn, 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    release();
    ASSERT_EQ(chain->ResizeBuffers(0, kSize, kSize, c.format, 0), plat::S_OK);
    drawAndPresent();
    ExpectTriangle(/*corner=*/true, /*blended=*/false, /*alpha=*/1, c.srgb, c.format == gpu::Format::B8G8R8A8_UNORM_SRGB);
  }
  std::vector<plat::dxgi::PresentRecord> log = plat::test::TakePresentLog(chain.get());
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(std::all_of(log.begin(), log.end(), [](const auto& r) { return r.shown; }));
  EXPECT_EQ(log.back().width, kSize);
  plat::dxgi::SetPresentHook(nullptr);
  release();
}

// A refused instruction, and a program whose translation would not pass
// validation (never handed to the driver).
TEST_F(VulkanDrawTest, AShaderThatDoesNotTranslateIsReportedAndItsDrawSkipped) {
  struct Case {
    std::vector<u8> bytes;
    const char* name;
    const char* reason;
  };
  const Case cases[] = {{talv::fixtures::RefusedInstructionPixelShader(), "umad_ps", "umad"},
                        {talv::fixtures::VectorFirstbitHiPixelShader(), "firstbit_ps", "firstbit_hi vector"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gpu::Ref<gpu::PixelShader> refused;
    ASSERT_EQ(D()->CreatePixelShader(c.bytes.data(), c.bytes.size(), refused.Put()), plat::S_OK);
    refused->SetDebugName(c.name);
    Bind(refused.get());
    C()->Draw(3, 0);
    C()->Draw(3, 0);
    std::vector<std::string> messages = plat::test::TakeGpuMessages(D());
    ASSERT_EQ(messages.size(), 1u);  // once, not per draw
    EXPECT_NE(messages[0].find(std::string("\"") + c.name + "\" (pixel)"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
    std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
    for (UINT i = 0; i < kSize * kSize; ++i) ASSERT_TRUE(Background(&pixels[i * 4])) << i;
  }
  // The next frame draws.
  Bind(ps.get());
  C()->Draw(3, 0);
  ExpectTriangle();
}


// Direct3D reads zeros through unbound views and constant buffers: the
// texture or the tint is zero, so the triangle is transparent black.
TEST_F(VulkanDrawTest, UnboundViewsAndConstantBuffersReadZeros) {
  for (int unbind = 0; unbind < 2; ++unbind) {
    SCOPED_TRACE(unbind == 0 ? "texture" : "constant buffer");
    Bind(ps.get());
    gpu::ShaderResourceView* noView = nullptr;
    gpu::Buffer* noBuffer = nullptr;
    if (unbind == 0) C()->SetShaderResources(gpu::Stage::Pixel, 0, 1, &noView);
    else C()->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &noBuffer);
    C()->Draw(3, 0);
    std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
    int drawn = 0;
    for (UINT i = 0; i < kSize * kSize; ++i) {
      const u8* p = &pixels[i * 4];
      if (Background(p)) continue;
      ++drawn;
      ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << i;
    }
    EXPECT_GT(drawn, 600);
  }
  Bind(ps.get());
  C()->Draw(3, 0);
  ExpectTriangle();
}

TEST_F(VulkanDrawTest, ACommandListExecutedTwiceDrawsTheSamePictureTwice) {
  gpu::Ref<gpu::DeviceContext> deferred;
  ASSERT_EQ(D()->CreateDeferredContext(0, deferred.Put()), plat::S_OK);
  Bind(ps.get(), deferred.get());
  deferred->Draw(3, 0);
  gpu::Ref<gpu::CommandList> list;
  ASSERT_EQ(deferred->FinishCommandList(0, list.Put()), plat::S_OK);
  const f32 white[4] = {1, 1, 1, 1};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    C()->ClearRenderTargetView(rtv.get(), white);
    C()->ExecuteCommandList(list.get(), 0);
    ExpectTriangle();
  }
}

// An event query is done once the draw before it has finished (its picture
// is there); GPU time stamps grow, in the ticks the disjoint query reports.
TEST_F(VulkanDrawTest, QueriesFinishAfterTheirWorkWithTheGpusTimes) {
  const u64 frequency = plat::test::VulkanTimestampFrequency(D());
  if (!frequency) GTEST_SKIP() << "the Vulkan device keeps no time stamps";
  auto query = [&](gpu::QueryType type) {
    gpu::QueryDesc d;
    d.Query = type;
    gpu::Ref<gpu::Query> q;
    EXPECT_EQ(D()->CreateQuery(&d, q.Put()), plat::S_OK);
    return q;
  };
  auto disjoint = query(gpu::QueryType::TimestampDisjoint), event = query(gpu::QueryType::Event);
  auto before = query(gpu::QueryType::Timestamp), after = query(gpu::QueryType::Timestamp);
  C()->Flush();
  const u64 submissions = plat::test::VulkanSubmissionCount(D());
  C()->Begin(disjoint.get());
  C()->End(before.get());
  Bind(ps.get());
  C()->Draw(3, 0);
  C()->End(event.get());
  C()->End(after.get());
  C()->End(disjoint.get());
  // The time stamps are commands of the draw's batch: the flush point submits it once.
  EXPECT_EQ(plat::test::VulkanSubmissionCount(D()), submissions);
  BOOL done = 0;
  ASSERT_EQ(C()->GetData(event.get(), &done, sizeof done, 0), plat::S_OK);
  EXPECT_EQ(plat::test::VulkanSubmissionCount(D()), submissions + 1);
  EXPECT_TRUE(done);
  ExpectTriangle();
  u64 t0 = 0, t1 = 0;
  ASSERT_EQ(C()->GetData(before.get(), &t0, sizeof t0, 0), plat::S_OK);
  ASSERT_EQ(C()->GetData(after.get(), &t1, sizeof t1, 0), plat::S_OK);
  EXPECT_GT(t1, t0);
  gpu::QueryDataTimestampDisjoint d{};
  ASSERT_EQ(C()->GetData(disjoint.get(), &d, sizeof d, 0), plat::S_OK);
  EXPECT_EQ(d.Frequency, frequency);
  EXPECT_FALSE(d.Disjoint);
}

// The stages between the vertex and pixel shaders: tessellation and
// geometry shaders, checked against coverage worked out here.
class VulkanStageTest : public VulkanExecutorTest {
 protected:
  static constexpr UINT kSize = 48;

  void SetUp() override {
    VulkanExecutorTest::SetUp();
    if (IsSkipped()) return;
    target = Texture(kSize, kSize, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET, nullptr, 0);
    ASSERT_EQ(D()->CreateRenderTargetView(target.get(), nullptr, rtv.Put()), plat::S_OK);
    vsBytes = talv::fixtures::PassThroughVertexShader();
    ASSERT_EQ(D()->CreateVertexShader(vsBytes.data(), vsBytes.size(), vs.Put()), plat::S_OK);
    const std::vector<u8> psBytes = talv::fixtures::ColourPixelShader();
    ASSERT_EQ(D()->CreatePixelShader(psBytes.data(), psBytes.size(), ps.Put()), plat::S_OK);
    const gpu::InputElementDesc element{"POSITION", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 0};
    ASSERT_EQ(D()->CreateInputLayout(&element, 1, vsBytes.data(), vsBytes.size(), layout.Put()), plat::S_OK);
  }
  void ReleaseObjects() override {
    target = nullptr, vertices = nullptr, rtv = nullptr, vs = nullptr, ps = nullptr, layout = nullptr;
  }

  // Clears the target to black and binds the vertex and pixel shaders with `points` (x, y) as positions.
  void Bind(std::initializer_list<std::array<f32, 2>> points, gpu::PrimitiveTopology topology) {
    std::vector<f32> data;
    for (const auto& p : points) data.insert(data.end(), {p[0], p[1], 0.5f, 1.0f});
    vertices = dev->MakeBuffer(static_cast<UINT>(data.size() * 4), gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0,
                               data.data());
    const f32 black[4] = {0, 0, 0, 0};
    C()->ClearRenderTargetView(rtv.get(), black);
    gpu::RenderTargetView* rt = rtv.get();
    C()->OMSetRenderTargets(1, &rt, nullptr);
    gpu::Viewport vp{0, 0, kSize, kSize, 0, 1};
    C()->RSSetViewports(1, &vp);
    C()->IASetInputLayout(layout.get());
    C()->IASetPrimitiveTopology(topology);
    gpu::Buffer* vb = vertices.get();
    UINT stride = 16, offset = 0;
    C()->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    C()->VSSetShader(vs.get());
    C()->PSSetShader(ps.get());
  }

  static std::array<f32, 2> Screen(std::array<f32, 2> clip) {
    return {(clip[0] + 1) * 0.5f * kSize, (1 - clip[1]) * 0.5f * kSize};
  }
  // Signed distance in pixels of a pixel centre inside a triangle given in
  // clip space (positive inside, whatever the winding).
  static f32 Inside(const std::array<f32, 2> (&clip)[3], UINT x, UINT y) {
    std::array<f32, 2> s[3] = {Screen(clip[0]), Screen(clip[1]), Screen(clip[2])};
    auto edge = [&](int a, int b) {
      f32 ex = s[b][0] - s[a][0], ey = s[b][1] - s[a][1];
      return ((x + 0.5f - s[a][0]) * ey - (y + 0.5f - s[a][1]) * ex) / std::hypot(ex, ey);
    };
    // The sign edge(0, 1) has at the opposite vertex is the inside's.
    const f32 sign = ((s[2][0] - s[0][0]) * (s[1][1] - s[0][1]) - (s[2][1] - s[0][1]) * (s[1][0] - s[0][0])) > 0 ? 1 : -1;
    return std::min({sign * edge(0, 1), sign * edge(1, 2), sign * edge(2, 0)});
  }

  std::vector<u8> vsBytes;
  gpu::Ref<gpu::Texture2D> target;
  gpu::Ref<gpu::Buffer> vertices;
  gpu::Ref<gpu::RenderTargetView> rtv;
  gpu::Ref<gpu::VertexShader> vs;
  gpu::Ref<gpu::PixelShader> ps;
  gpu::Ref<gpu::InputLayout> layout;
};

TEST(VulkanMappingTest, PatchListsOfOneToThirtyTwoPointsArePatches) {
  for (UINT n = 1; n <= 32; ++n) {
    VkPrimitiveTopology t{};
    ASSERT_TRUE(gpu::vkmap::Topology(gpu::PatchList(n), &t)) << n;
    EXPECT_EQ(t, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST);
    EXPECT_EQ(gpu::vkmap::PatchControlPoints(gpu::PatchList(n)), n);
  }
  for (gpu::PrimitiveTopology t : {gpu::PrimitiveTopology::TriangleList, gpu::PrimitiveTopology::TriangleStripAdj,
                                   gpu::PatchList(33), gpu::PrimitiveTopology::Undefined})
    EXPECT_EQ(gpu::vkmap::PatchControlPoints(t), 0u) << static_cast<u32>(t);
}

// The domain shader colours 27·u·v·w: black along the patch's edges and on
// an untessellated triangle, white at the centre vertex a factor of 5 makes.
TEST_F(VulkanStageTest, ATessellatedPatchOfFactorFiveDrawsItsInnerVertices) {
  const std::array<f32, 2> patch[3] = {{0.0f, 0.9f}, {0.9f, -0.9f}, {-0.9f, -0.9f}};  // clockwise on screen
  const std::vector<u8> hsBytes = talv::fixtures::TriangleHullShader(5.0f);
  const std::vector<u8> dsBytes = talv::fixtures::CentreWeightDomainShader();
  gpu::Ref<gpu::HullShader> hs;
  gpu::Ref<gpu::DomainShader> ds;
  ASSERT_EQ(D()->CreateHullShader(hsBytes.data(), hsBytes.size(), hs.Put()), plat::S_OK);
  ASSERT_EQ(D()->CreateDomainShader(dsBytes.data(), dsBytes.size(), ds.Put()), plat::S_OK);
  EXPECT_EQ(hs->Info().tessPartitioning, 1u);
  EXPECT_EQ(hs->Info().tessOutputPrimitive, 3u);

  // Patches without a hull shader, and a hull shader without patches, are not drawn.
  Bind({patch[0], patch[1], patch[2]}, gpu::PatchList(3));
  C()->Draw(3, 0);
  C()->HSSetShader(hs.get());
  C()->DSSetShader(ds.get());
  C()->IASetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
  C()->Draw(3, 0);
  const std::vector<std::string> refused = plat::test::TakeGpuMessages(D());
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_NE(refused[0].find("patches without tessellation"), std::string::npos) << refused[0];
  EXPECT_NE(refused[1].find("patch-list topology"), std::string::npos) << refused[1];

  C()->IASetPrimitiveTopology(gpu::PatchList(3));
  C()->Draw(3, 0);
  C()->ClearState();
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  ASSERT_EQ(pixels.size(), kSize * kSize * 4);
  auto at = [&](UINT x, UINT y) { return &pixels[(y * kSize + x) * 4]; };
  int outside = 0, inside = 0;
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      const f32 d = Inside(patch, x, y);
      const u8* p = at(x, y);
      if (d <= -1) {
        ++outside;
        ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << ", " << y;
      } else if (d >= 1) {
        ++inside;
        ASSERT_EQ(p[3], 255) << x << ", " << y;  // covered
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << ", " << y;
      }
    }
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 800);
  // The centre vertex (weights of a third each) is white; pixels near an edge stay dark.
  const std::array<f32, 2> centre = Screen({(patch[0][0] + patch[1][0] + patch[2][0]) / 3,
                                            (patch[0][1] + patch[1][1] + patch[2][1]) / 3});
  EXPECT_GE(at(static_cast<UINT>(centre[0]), static_cast<UINT>(centre[1]))[0], 220);
  EXPECT_LE(at(static_cast<UINT>(centre[0]), 44)[0], 60);
}

// One invocation emitting two strips, or two instances emitting one each.
TEST_F(VulkanStageTest, AGeometryShaderEmitsTwoTrianglesFromAPoint) {
  for (bool instanced : {false, true}) {
  SCOPED_TRACE(instanced ? "instanced" : "two strips");
  const std::vector<u8> gsBytes =
      instanced ? talv::fixtures::InstancedTriangleGeometryShader() : talv::fixtures::TwoTriangleGeometryShader();
  gpu::Ref<gpu::GeometryShader> gs;
  ASSERT_EQ(D()->CreateGeometryShader(gsBytes.data(), gsBytes.size(), gs.Put()), plat::S_OK);
  Bind({{0.0f, 0.0f}}, gpu::PrimitiveTopology::PointList);
  C()->GSSetShader(gs.get());
  C()->Draw(1, 0);
  C()->ClearState();
  const std::array<f32, 2> red[3] = {{-0.9f, -0.8f}, {-0.9f, 0.8f}, {-0.1f, -0.8f}};
  const std::array<f32, 2> green[3] = {{0.1f, -0.8f}, {0.1f, 0.8f}, {0.9f, -0.8f}};
  std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
  ASSERT_EQ(pixels.size(), kSize * kSize * 4);
  int counts[3] = {};  // red, green, background
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      const f32 r = Inside(red, x, y), g = Inside(green, x, y);
      u32 want;
      if (r >= 1) want = 0xFF0000FF, ++counts[0];
      else if (g >= 1) want = 0xFF00FF00, ++counts[1];
      else if (r <= -1 && g <= -1) want = 0, ++counts[2];
      else continue;
      u32 got;
      std::memcpy(&got, &pixels[(y * kSize + x) * 4], 4);
      if (got != want) {
        std::string row;
        for (UINT i = 0; i < kSize; ++i) { u32 g; std::memcpy(&g, &pixels[(36 * kSize + i) * 4], 4); row += g == 0 ? '.' : g == 0xFF0000FF ? 'r' : g == 0xFF00FF00 ? 'g' : '?'; }
        ADD_FAILURE() << row;
      }
      ASSERT_EQ(got, want) << x << ", " << y;
    }
  EXPECT_GT(counts[0], 150);
  EXPECT_GT(counts[1], 150);
  EXPECT_GT(counts[2], 800);
  }
}

// Stream output runs as transform feedback: the geometry shader's two
// triangles land in the target as six vertices, later draws append, and
// DrawAuto draws as many vertices as the target holds. A device without
// transform feedback reports the draw instead (see the README).
TEST_F(VulkanStageTest, StreamOutputWritesTheEmittedVerticesAndDrawAutoReadsThem) {
  const std::vector<u8> gsBytes = talv::fixtures::TwoTriangleGeometryShader();
  const gpu::SoDeclarationEntry entries[] = {{0, "SV_Position", 0, 0, 4, 0}, {0, "COLOR", 0, 0, 4, 0}};
  const UINT stride = 32;
  gpu::Ref<gpu::GeometryShader> gs;
  ASSERT_EQ(D()->CreateGeometryShaderWithStreamOutput(gsBytes.data(), gsBytes.size(), entries, 2, &stride, 1,
                                                      gpu::SO_NO_RASTERIZED_STREAM, gs.Put()),
            plat::S_OK);
  const std::vector<u8> filler(12 * stride, 0xAB);
  auto first = dev->MakeBuffer(12 * stride, gpu::Usage::Default, gpu::BIND_STREAM_OUTPUT | gpu::BIND_VERTEX_BUFFER, 0,
                               filler.data());
  auto second = dev->MakeBuffer(72 * stride, gpu::Usage::Default, gpu::BIND_STREAM_OUTPUT, 0, nullptr);
  const f32 corners[6][2] = {{-0.9f, -0.8f}, {-0.9f, 0.8f}, {-0.1f, -0.8f}, {0.1f, -0.8f}, {0.1f, 0.8f}, {0.9f, -0.8f}};
  // The vertices a point makes, as the shader adds them up.
  auto expect = [&](const std::vector<u8>& bytes, u32 vertex, const f32 (&point)[4]) {
    f32 v[8];
    std::memcpy(v, &bytes[vertex * stride], sizeof(v));
    const u32 corner = vertex % 6;
    const f32 want[8] = {point[0] + corners[corner][0], point[1] + corners[corner][1], point[2], point[3],
                         corner < 3 ? 1.0f : 0.0f, corner < 3 ? 0.0f : 1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], want[i]) << "vertex " << vertex << " component " << i;
  };

  Bind({{0.25f, 0.5f}}, gpu::PrimitiveTopology::PointList);
  C()->GSSetShader(gs.get());
  gpu::Buffer* target = first.get();
  UINT offset = 0;
  C()->SOSetTargets(1, &target, &offset);
  C()->Draw(1, 0);
  if (std::vector<std::string> m = plat::test::TakeGpuMessages(D()); !m.empty()) {
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("no transform feedback"), std::string::npos) << m[0];
    EXPECT_EQ(dev->ReadBack(first.get(), 0), filler);
    C()->ClearState();
    GTEST_SKIP() << "stream output is not available: " << m[0];
  }
  const f32 moved[4] = {-0.5f, 0.125f, 0.5f, 1.0f};
  C()->UpdateSubresource(vertices.get(), 0, nullptr, moved, 0, 0);
  C()->Draw(1, 0);  // appends
  std::vector<u8> written = dev->ReadBack(first.get(), 0);
  ASSERT_EQ(written.size(), 12u * stride);
  const f32 point[4] = {0.25f, 0.5f, 0.5f, 1.0f};
  for (u32 v = 0; v < 12; ++v) expect(written, v, v < 6 ? point : moved);

  // Twelve points from the first target make twelve pairs of triangles.
  target = second.get();
  C()->SOSetTargets(1, &target, &offset);
  gpu::Buffer* source = first.get();
  C()->IASetVertexBuffers(0, 1, &source, &stride, &offset);
  C()->DrawAuto();
  C()->ClearState();
  const std::vector<u8> again = dev->ReadBack(second.get(), 0);
  ASSERT_EQ(again.size(), 72u * stride);
  for (u32 v = 0; v < 72; ++v) {
    f32 p[4];
    std::memcpy(p, &written[(v / 6) * stride], sizeof(p));
    expect(again, v, reinterpret_cast<const f32(&)[4]>(p));
  }
}

// A second start with the same cache folder translates nothing; its
// pipelines come from the pipeline cache where the driver keeps them.
TEST(VulkanCacheTest, ASecondStartFindsItsTranslationsOnDisk) {
  talv::testing::TempDir folder;
  u64 counts[2][2] = {};
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    talv::fixtures::TestDevice dev;
    std::string why;
    if (!plat::test::UseOwnVulkanExecutor(dev.device, folder.path(), &why)) GTEST_SKIP() << "no Vulkan executor: " << why;
    gpu::BufferDesc d;
    d.ByteWidth = 64 * 4;
    d.BindFlags = gpu::BIND_UNORDERED_ACCESS;
    d.MiscFlags = gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    gpu::Ref<gpu::Buffer> out;
    ASSERT_EQ(dev.device->CreateBuffer(&d, nullptr, out.Put()), plat::S_OK);
    gpu::UnorderedAccessViewDesc vd;
    vd.Format = gpu::Format::R32_TYPELESS;
    vd.ViewDimension = gpu::UavDimension::Buffer;
    vd.NumElements = 64;
    vd.BufferFlags = gpu::BUFFER_UAV_FLAG_RAW;
    gpu::Ref<gpu::UnorderedAccessView> view;
    ASSERT_EQ(dev.device->CreateUnorderedAccessView(out.get(), &vd, view.Put()), plat::S_OK);
    const std::vector<u8> bytes = talv::fixtures::GroupSharedComputeShader();
    gpu::Ref<gpu::ComputeShader> cs;
    ASSERT_EQ(dev.device->CreateComputeShader(bytes.data(), bytes.size(), cs.Put()), plat::S_OK);
    dev.context->CSSetShader(cs.get());
    gpu::UnorderedAccessView* v = view.get();
    dev.context->CSSetUnorderedAccessViews(0, 1, &v, nullptr);
    dev.context->Dispatch(1, 1, 1);
    dev.context->ClearState();
    std::vector<u8> result = dev.ReadBack(out.get(), 0);
    ASSERT_EQ(result.size(), 64u * 4);
    for (u32 i = 0; i < 64; ++i) {
      u32 w;
      std::memcpy(&w, &result[i * 4], 4);
      ASSERT_EQ(w, 63 - i) << i;
    }
    EXPECT_EQ(plat::test::TakeGpuMessages(dev.device), std::vector<std::string>{});
    counts[start][0] = plat::test::VulkanTranslationCount(dev.device);
    counts[start][1] = plat::test::VulkanPipelineCount(dev.device);
  }
  EXPECT_EQ(counts[0][0], 1u);
  EXPECT_EQ(counts[1][0], 0u);
  EXPECT_EQ(counts[0][1], 1u);
  // Lavapipe (Mesa 22.3) keeps no pipelines in its cache: it compiles again.
  EXPECT_LE(counts[1][1], 1u);
}

// Four instances of one quad, one per quarter of the target: offsets step
// every instance, colours by the step rate (2: red, red, green, green; 0:
// red for all; 3: red, red, red, green).
TEST_F(VulkanStageTest, InstanceStepRatesOtherThanOneRepeatElements) {
  const std::vector<u8> vsBytes2 = talv::fixtures::InstanceOffsetVertexShader();
  gpu::Ref<gpu::VertexShader> instancedVs;
  ASSERT_EQ(D()->CreateVertexShader(vsBytes2.data(), vsBytes2.size(), instancedVs.Put()), plat::S_OK);
  const f32 quad[6][2] = {{-0.4f, 0.4f}, {0.4f, 0.4f}, {-0.4f, -0.4f}, {-0.4f, -0.4f}, {0.4f, 0.4f}, {0.4f, -0.4f}};
  const f32 offsets[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
  const f32 colours[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
  gpu::Ref<gpu::Buffer> buffers[3] = {
      dev->MakeBuffer(sizeof quad, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, quad),
      dev->MakeBuffer(sizeof offsets, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, offsets),
      dev->MakeBuffer(sizeof colours, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, colours)};
  const u32 kRed = 0xFF0000FF, kGreen = 0xFF00FF00;
  struct Case {
    UINT stepRate;
    u32 quarters[4];  // top-left, top-right, bottom-left, bottom-right
  };
  for (const Case& c : {Case{2, {kRed, kRed, kGreen, kGreen}}, Case{0, {kRed, kRed, kRed, kRed}},
                        Case{3, {kRed, kRed, kRed, kGreen}}}) {
    SCOPED_TRACE(c.stepRate);
    const gpu::InputElementDesc elements[3] = {
        {"POSITION", 0, gpu::Format::R32G32_FLOAT, 0, 0, gpu::InputClassification::PerVertexData, 0},
        {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 1, 0, gpu::InputClassification::PerInstanceData, 1},
        {"COLOR", 0, gpu::Format::R32G32B32A32_FLOAT, 2, 0, gpu::InputClassification::PerInstanceData, c.stepRate}};
    gpu::Ref<gpu::InputLayout> instancedLayout;
    ASSERT_EQ(D()->CreateInputLayout(elements, 3, vsBytes2.data(), vsBytes2.size(), instancedLayout.Put()), plat::S_OK);
    const f32 black[4] = {0, 0, 0, 0};
    C()->ClearRenderTargetView(rtv.get(), black);
    gpu::RenderTargetView* rt = rtv.get();
    C()->OMSetRenderTargets(1, &rt, nullptr);
    gpu::Viewport vp{0, 0, kSize, kSize, 0, 1};
    C()->RSSetViewports(1, &vp);
    C()->IASetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    C()->VSSetShader(instancedVs.get());
    C()->PSSetShader(ps.get());
    C()->IASetInputLayout(instancedLayout.get());
    gpu::Buffer* vbs[3] = {buffers[0].get(), buffers[1].get(), buffers[2].get()};
    const UINT strides[3] = {8, 8, 16}, zero[3] = {};
    C()->IASetVertexBuffers(0, 3, vbs, strides, zero);
    C()->DrawInstanced(6, 4, 0, 0);
    C()->ClearState();
    std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4);
    for (UINT q = 0; q < 4; ++q) {
      const UINT x = (q % 2) * kSize / 2 + kSize / 4, y = (q / 2) * kSize / 2 + kSize / 4;
      u32 got;
      std::memcpy(&got, &pixels[(y * kSize + x) * 4], 4);
      EXPECT_EQ(got, c.quarters[q]) << "quarter " << q;
    }
  }
}

// A 3-D texture as a render target: a draw through a view of W slice 2
// colours that slice only; a clear of some slices changes those only (on
// the bytes), a clear of every slice all of them.
// A point rasterises as the one pixel whose centre it hits: points carry no
// size of their own here, so the stage before the rasteriser writes 1 (the
// validation layer refuses a point pipeline that writes none).
TEST_F(VulkanStageTest, PointsDrawOnePixelEach) {
  auto clip = [](UINT x, UINT y) { return std::array<f32, 2>{(x + 0.5f) * 2.0f / kSize - 1.0f, 1.0f - (y + 0.5f) * 2.0f / kSize}; };
  auto expectLit = [&](std::initializer_list<std::array<UINT, 2>> lit) {
    const std::vector<u8> pixels = dev->ReadBack(target.get(), 0);
    ASSERT_EQ(pixels.size(), kSize * kSize * 4);
    for (UINT y = 0; y < kSize; ++y)
      for (UINT x = 0; x < kSize; ++x) {
        u32 got;
        std::memcpy(&got, &pixels[(y * kSize + x) * 4], 4);
        const bool point = std::any_of(lit.begin(), lit.end(), [&](const std::array<UINT, 2>& p) { return p[0] == x && p[1] == y; });
        ASSERT_EQ(got, point ? 0xFF0000FFu : 0u) << x << ", " << y;
      }
  };
  {
    SCOPED_TRACE("a vertex shader's point list");
    const std::vector<u8> flatBytes = talv::fixtures::InstanceOffsetVertexShader();
    gpu::Ref<gpu::VertexShader> flat;
    ASSERT_EQ(D()->CreateVertexShader(flatBytes.data(), flatBytes.size(), flat.Put()), plat::S_OK);
    const gpu::InputElementDesc elements[3] = {
        {"POSITION", 0, gpu::Format::R32G32_FLOAT, 0, 0, gpu::InputClassification::PerVertexData, 0},
        {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 1, 0, gpu::InputClassification::PerInstanceData, 1},
        {"COLOR", 0, gpu::Format::R32G32B32A32_FLOAT, 1, 8, gpu::InputClassification::PerInstanceData, 1}};
    gpu::Ref<gpu::InputLayout> flatLayout;
    ASSERT_EQ(D()->CreateInputLayout(elements, 3, flatBytes.data(), flatBytes.size(), flatLayout.Put()), plat::S_OK);
    const std::array<f32, 2> points[3] = {clip(5, 7), clip(20, 30), clip(47, 0)};
    const f32 instance[6] = {0, 0, 1, 0, 0, 1};
    gpu::Ref<gpu::Buffer> pointBuffer = dev->MakeBuffer(sizeof points, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, points);
    gpu::Ref<gpu::Buffer> red = dev->MakeBuffer(sizeof instance, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, instance);
    Bind({{0.0f, 0.0f}}, gpu::PrimitiveTopology::PointList);
    C()->IASetInputLayout(flatLayout.get());
    gpu::Buffer* vbs[2] = {pointBuffer.get(), red.get()};
    const UINT strides[2] = {8, 24}, zero[2] = {};
    C()->IASetVertexBuffers(0, 2, vbs, strides, zero);
    C()->VSSetShader(flat.get());
    C()->DrawInstanced(3, 1, 0, 0);
    C()->ClearState();
    expectLit({{5, 7}, {20, 30}, {47, 0}});
  }
  {
    SCOPED_TRACE("a geometry shader emitting points");
    const std::vector<u8> gsBytes = talv::fixtures::PointPairGeometryShader(10.0f * 2.0f / kSize);
    gpu::Ref<gpu::GeometryShader> gs;
    ASSERT_EQ(D()->CreateGeometryShader(gsBytes.data(), gsBytes.size(), gs.Put()), plat::S_OK);
    Bind({clip(24, 24)}, gpu::PrimitiveTopology::PointList);
    C()->GSSetShader(gs.get());
    C()->Draw(1, 0);
    C()->ClearState();
    if (std::vector<std::string> m = plat::test::TakeGpuMessages(D()); !m.empty()) {
      ASSERT_EQ(m.size(), 1u);
      EXPECT_NE(m[0].find("take the device's size"), std::string::npos) << m[0];
      GTEST_SKIP() << m[0];
    }
    expectLit({{14, 24}, {34, 24}});
  }
}

TEST_F(VulkanStageTest, ThreeDimensionalTargetsTakeDrawsAndClearsPerWSlice) {
  constexpr UINT kSide = 8, kDepth = 4;
  gpu::Texture3DDesc d;
  d.Width = d.Height = kSide;
  d.Depth = kDepth;
  d.Format = gpu::Format::R8G8B8A8_UNORM;
  d.BindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  std::vector<u32> initial(kSide * kSide * kDepth, 0xFF101010);
  const gpu::SubresourceData init{initial.data(), kSide * 4, kSide * kSide * 4};
  gpu::Ref<gpu::Texture3D> volume;
  ASSERT_EQ(D()->CreateTexture3D(&d, &init, volume.Put()), plat::S_OK);
  auto view = [&](UINT first, UINT count) {
    gpu::RenderTargetViewDesc v;
    v.Format = d.Format;
    v.ViewDimension = gpu::RtvDimension::Texture3D;
    v.FirstArraySlice = first;
    v.ArraySize = count;
    gpu::Ref<gpu::RenderTargetView> out;
    EXPECT_EQ(D()->CreateRenderTargetView(volume.get(), &v, out.Put()), plat::S_OK);
    return out;
  };
  auto slices = [&] {
    std::vector<u8> bytes = dev->ReadBack(volume.get(), 0);
    std::vector<u32> firstTexel(kDepth);
    EXPECT_EQ(bytes.size(), kSide * kSide * kDepth * 4);
    for (UINT z = 0; z < kDepth && bytes.size() == kSide * kSide * kDepth * 4; ++z) {
      u32 centre;
      std::memcpy(&centre, &bytes[(z * kSide * kSide + (kSide / 2) * kSide + kSide / 2) * 4], 4);
      firstTexel[z] = centre;
    }
    return firstTexel;
  };

  // One red triangle covering the whole view.
  const std::vector<u8> vsBytes2 = talv::fixtures::InstanceOffsetVertexShader();
  gpu::Ref<gpu::VertexShader> flat;
  ASSERT_EQ(D()->CreateVertexShader(vsBytes2.data(), vsBytes2.size(), flat.Put()), plat::S_OK);
  const gpu::InputElementDesc elements[3] = {
      {"POSITION", 0, gpu::Format::R32G32_FLOAT, 0, 0, gpu::InputClassification::PerVertexData, 0},
      {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 1, 0, gpu::InputClassification::PerInstanceData, 1},
      {"COLOR", 0, gpu::Format::R32G32B32A32_FLOAT, 1, 8, gpu::InputClassification::PerInstanceData, 1}};
  gpu::Ref<gpu::InputLayout> flatLayout;
  ASSERT_EQ(D()->CreateInputLayout(elements, 3, vsBytes2.data(), vsBytes2.size(), flatLayout.Put()), plat::S_OK);
  const f32 corners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
  const f32 instance[6] = {0, 0, 1, 0, 0, 1};
  gpu::Ref<gpu::Buffer> triangle = dev->MakeBuffer(sizeof corners, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, corners);
  gpu::Ref<gpu::Buffer> red = dev->MakeBuffer(sizeof instance, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, instance);
  gpu::Ref<gpu::RenderTargetView> slice2 = view(2, 1);
  gpu::RenderTargetView* rt = slice2.get();
  C()->OMSetRenderTargets(1, &rt, nullptr);
  gpu::Viewport vp{0, 0, kSide, kSide, 0, 1};
  C()->RSSetViewports(1, &vp);
  C()->IASetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
  C()->IASetInputLayout(flatLayout.get());
  gpu::Buffer* vbs[2] = {triangle.get(), red.get()};
  const UINT strides[2] = {8, 24}, zero[2] = {};
  C()->IASetVertexBuffers(0, 2, vbs, strides, zero);
  C()->VSSetShader(flat.get());
  C()->PSSetShader(ps.get());
  C()->DrawInstanced(3, 1, 0, 0);
  C()->ClearState();
  EXPECT_EQ(slices(), (std::vector<u32>{0xFF101010, 0xFF101010, 0xFF0000FF, 0xFF101010}));

  const f32 green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  C()->ClearRenderTargetView(view(0, 2).get(), green);
  EXPECT_EQ(slices(), (std::vector<u32>{0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF101010}));
  C()->ClearRenderTargetView(view(0, ~0u).get(), blue);
  EXPECT_EQ(slices(), (std::vector<u32>(kDepth, 0xFFFF0000)));
}

}  // namespace vulkan_test
