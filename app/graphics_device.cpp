/*
 * Puts the engine's graphics device behind three small interfaces, all implemented by one static
 * object. Start-up hands in a game-side description, which is translated field by field into the
 * engine's own structures before the device is created; GetDescription translates back the other
 * way. From then on calls are mostly forwarded to that one device pointer, with casts from the
 * opaque handles the callers hold. The pointer is null before creation and after Release, and just
 * some of the methods test for it, so the others may be called only while a device exists.
 */
#include "app/graphics_device.h"

#include <algorithm>

#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "sound/engine_sound.h"

namespace {

using orgl::CDX11GraphicsDevice;

// The first ten words map one to one onto fields; the last packs four bytes, lowest first. For
// example words[10] = 0x00010100 gives unused0 = 0, immediateExecution = 1, noAnnotation = 1 and
// unused1 = 0.
orgl::S_CONTEXT_SETTINGS SettingsOf(const u32 (&words)[11]) {
  orgl::S_CONTEXT_SETTINGS s;
  s.vertexCapacity2D = words[0];
  s.unusedCount = words[1];
  s.commandBufferBytes = words[2];
  s.wrapThreshold = words[3];
  s.autoSubmitCount = words[4];
  s.ringEntries = words[5];
  s.dispatcherPriority = words[6];
  s.dispatcherStackBytes = words[7];
  s.fencesPerSet = words[8];
  s.executionEntries = words[9];
  s.unused0 = static_cast<u8>(words[10]);
  s.immediateExecution = static_cast<u8>(words[10] >> 8);
  s.noAnnotation = static_cast<u8>(words[10] >> 16);
  s.unused1 = static_cast<u8>(words[10] >> 24);
  return s;
}

// Exact inverse of SettingsOf, so the order here and the byte positions in the last word must
// change together with it. Each byte is widened to u32 before its shift, which keeps the shift by
// 24 in unsigned arithmetic.
void WordsOf(const orgl::S_CONTEXT_SETTINGS& s, u32 (&words)[11]) {
  const u32 w[11] = {
      s.vertexCapacity2D,
      s.unusedCount,
      s.commandBufferBytes,
      s.wrapThreshold,
      s.autoSubmitCount,
      s.ringEntries,
      s.dispatcherPriority,
      s.dispatcherStackBytes,
      s.fencesPerSet,
      s.executionEntries,
      u32{s.unused0} | u32{s.immediateExecution} << 8 | u32{s.noAnnotation} << 16 | u32{s.unused1} << 24};
  std::copy(std::begin(w), std::end(w), std::begin(words));
}

// The full-screen output must really be a plat::dxgi::Output, as the cast is not checked at run
// time.
orgl::S_WINDOW_BLOCK WindowOf(const S_WINDOW_BLOCK& w) {
  orgl::S_WINDOW_BLOCK out;
  out.presentationWindow = w.presentationWindow;
  out.frameSets = w.frameSets;
  out.settings = SettingsOf(w.contextSettings);
  out.windowed = w.windowed;
  out.fullScreenOutput = static_cast<plat::dxgi::Output*>(w.fullScreenOutput);
  return out;
}

class CGraphicsDeviceServices final : public IDisplayDevice, public IFrameRecorder, public IEngineFrame {
 public:
  // A null description still creates a device, from the engine description's default values. On
  // failure m_device stays null, so a later attempt can start afresh.
  bool Start(const S_GRAPHICS_DEVICE_DESC* description) {
    orgl::S_GRAPHICS_DEVICE_DESC desc;
    if (description) {
      const S_GRAPHICS_DEVICE_DESC& d = *description;
      desc.creationFlags = d.creationFlags;
      std::copy(std::begin(d.capacities), std::end(d.capacities), std::begin(desc.capacities));
      desc.sharedDevice = static_cast<CDX11GraphicsDevice*>(d.sharedDevice);
      desc.loadAllocator = d.loadAllocator;
      desc.textureViewFlags = d.textureViewFlags;
      desc.hookedWindow = d.hookedWindow;
      desc.flags = d.flags;
      desc.multithreaded = d.multithreaded;
      // A null list counts as empty whatever its count says, and the limit of 8 is the size of
      // m_levels: with 10 levels given, the first 8 are kept and the last two dropped.
      m_levelCount = std::min<u32>(d.featureLevels ? d.featureLevelCount : 0, 8);
      for (u32 i = 0; i < m_levelCount; ++i) m_levels[i] = static_cast<plat::gpu::FeatureLevel>(d.featureLevels[i]);
      // Points at the member array rather than at a local, so the list remains valid after Start
      // returns. An empty list is passed as null.
      desc.featureLevels = m_levelCount ? m_levels : nullptr;
      desc.featureLevelCount = m_levelCount;
      desc.window = WindowOf(d.window);
      desc.testPresent = d.testPresent;
    }
    m_device = CDX11GraphicsDevice::Create(&desc, nullptr);
    return m_device != nullptr;
  }
  CDX11GraphicsDevice* Device() const { return m_device; }

  // ---- IDisplayDevice
  void GetDescription(S_GRAPHICS_DEVICE_DESC* out) override {
    const orgl::S_GRAPHICS_DEVICE_DESC& d = m_device->GetDesc();
    // The window part comes from the device's window block and not from the description's own
    // window member. The feature levels are not reported back.
    const orgl::S_WINDOW_BLOCK& w = m_device->GetWindowBlock();
    *out = S_GRAPHICS_DEVICE_DESC{};
    out->creationFlags = d.creationFlags;
    std::copy(std::begin(d.capacities), std::end(d.capacities), std::begin(out->capacities));
    out->sharedDevice = d.sharedDevice;
    out->loadAllocator = d.loadAllocator;
    out->textureViewFlags = d.textureViewFlags;
    out->hookedWindow = d.hookedWindow;
    out->flags = d.flags;
    out->multithreaded = d.multithreaded;
    out->window.presentationWindow = w.presentationWindow;
    out->window.frameSets = w.frameSets;
    WordsOf(w.settings, out->window.contextSettings);
    out->window.windowed = w.windowed;
    out->window.fullScreenOutput = w.fullScreenOutput;
    out->testPresent = d.testPresent;
  }
  bool Reset(const S_PRESENT_DESC& p, const S_WINDOW_BLOCK* window) override {
    orgl::S_PRESENTATION_DESC present;
    present.width = p.width;
    present.height = p.height;
    present.bufferCount = p.bufferCount;
    present.unused3 = p.unused3;
    present.depthFormat = p.depthFormat;
    present.syncInterval = p.syncInterval;
    present.unused6 = p.attempt;
    present.multisample = p.multisample;
    present.unused8 = p.width2;
    present.unused9 = p.height2;
    present.depthAsTexture = p.depthAsTexture;
    present.srgb = p.srgb;
    // A null window is passed on as null, not as an empty block, so the engine can tell the two
    // apart.
    if (!window) return m_device->Reset(present, nullptr);
    // This block lives on the stack, so its address is good only for the duration of the call
    // below.
    const orgl::S_WINDOW_BLOCK block = WindowOf(*window);
    return m_device->Reset(present, &block);
  }
  bool GetSwapChainDesc(S_SWAP_CHAIN_DESC* out) override {
    plat::dxgi::SwapChainDesc d;
    // Without a swap chain, or when its query fails, the answer is false and the output is left
    // untouched.
    if (!m_device->GetSwapChain() || plat::FAILED(m_device->GetSwapChain()->GetDesc(&d))) return false;
    *out = {d.BufferDesc.Width,
            d.BufferDesc.Height,
            d.BufferDesc.RefreshRate.Numerator,
            d.BufferDesc.RefreshRate.Denominator,
            static_cast<u32>(d.BufferDesc.Format),
            d.SampleDesc.Count,
            d.SampleDesc.Quality,
            d.BufferCount,
            d.OutputWindow,
            static_cast<u32>(d.Windowed)};
    return true;
  }
  bool SetFullscreenState(bool fullscreen) override { return m_device->SetFullscreenState(fullscreen); }
  f64 GetRefreshRate() override { return m_device->GetRefreshRate(); }
  // The limit keeps the conversion to a signed value from going negative: 0xFFFFFFFF becomes
  // 2147483647 instead of -1.
  void SetPresentInterval(u32 interval) override { m_device->SetSyncInterval(static_cast<i32>(std::min<u32>(interval, 0x7FFFFFFF))); }
  void ResetRenderStates() override { m_device->ResetRenderStates(); }
  void RecordBlackFrame(u32 x, u32 y, u32 width, u32 height) override {
    CDX11GraphicsDevice* d = m_device;
    // Textures, vertex streams, declaration and indices are unbound before the frame begins, so
    // they stay unbound even when BeginFrame fails and the method returns early without an
    // EndFrame.
    for (u32 slot = 0; slot < orgl::CDX11GraphicsContext::kSamplerSlots; ++slot)
      d->SetTextureSampler(orgl::kStagePixel, slot, nullptr);
    for (u32 slot = 0; slot < orgl::CDX11GraphicsContext::kVertexStreamSlots; ++slot)
      d->SetVertexStream(slot, nullptr, 0, 0);
    d->SetVertexDeclaration(nullptr);
    d->SetIndexStream(nullptr);
    if (!d->BeginFrame(63, 0xFF000000u, 1.0f, 0)) return;
    d->Clear(63, 0xFF000000u, 1.0f, 0);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetScissorRect({static_cast<i32>(x), static_cast<i32>(y), static_cast<i32>(width), static_cast<i32>(height)});
    d->EndFrame(0);
  }
  void Flush() override {
    // The inner call runs first and yields the fence that is then waited for. The null test
    // matters because FlushGraphics also ends here and may be called after Release.
    if (m_device) m_device->WaitForFence(m_device->IssueTimeStampQuery());
  }
  void UnbindAll() override {
    if (m_device) m_device->UnbindAll();
  }
  orgl::CResource* CreatePixelShader(const void* bytecode, u64 size) override {
    // A size beyond 32 bits is refused with null, since the cast would shorten it silently:
    // 0x100000001 would become 1.
    return size <= 0xFFFFFFFFu ? m_device->CreatePixelShader(bytecode, static_cast<u32>(size)) : nullptr;
  }
  bool Is2DPixelShaderRecorded(u32 variant, const orgl::CResource* shader) override {
    // Both the variant and the shader must match. The cast to the base class makes both sides the
    // same pointer type.
    return m_device->Get2DVariant() == variant &&
           static_cast<const orgl::CResource*>(m_device->Get2DCustomShader()) == shader;
  }
  void Record2DPixelShader(u32 variant, orgl::CResource* shader) override {
    // The resource must be a pixel shader, such as one from CreatePixelShader; the downcast does
    // not verify it.
    m_device->Set2DPixelShader(variant, static_cast<orgl::CDX11HLPixelShader*>(shader));
  }
  void Present() override { m_device->Present(); }
  void Release() override {
    // Clearing the pointer makes a second Release harmless and lets CreateGraphicsDeviceServices
    // create a device again.
    if (m_device) orgl::ReleaseResourceRef(m_device);
    m_device = nullptr;
  }

  // ---- IFrameRecorder: the loop records only between a BeginFrame that
  // succeeded and its EndFrame, so only BeginFrame asks for the device.
  bool BeginFrame(u32 clearMask, u32 clearColour, f32 depth, u32 stencil) override {
    return m_device && m_device->BeginFrame(clearMask, clearColour, depth, stencil);
  }
  void EndFrame(u32 flags) override { m_device->EndFrame(flags); }
  bool Begin2D() override { return m_device->Begin2D(); }
  void End2D() override { m_device->End2D(); }
  void ReadRenderStates(S_SAVED_RENDER_STATES* out) override {
    // The values below are filled in by position, so their order must follow the members of
    // S_SAVED_RENDER_STATES. Blending is read for index 0 alone.
    const CDX11GraphicsDevice* d = m_device;
    *out = {d->GetDepthWrite(), d->GetDepthTest(), d->GetDepthFunc(), d->GetBlendEnable(0),
            d->GetAlphaTest(),  d->GetAlphaRef(),  d->GetAlphaFunc(), d->GetScissorEnable()};
  }
  void RecordStateCommand(u32 header) override { m_device->RecordStateCommand(header); }
  bool BeginRenderTargetWithDepth(FlowRenderTarget target, u32 clearMask, u32 clearColour, f32 depth,
                                  u32 stencil) override {
    // A null target, or one without a first surface, answers false before anything is begun on the
    // device.
    orgl::CDX11Surface* surface = target ? static_cast<orgl::CDX11Texture*>(target)->GetSurface(0) : nullptr;
    return surface &&
           m_device->BeginRenderTargetWithDepth(&surface, nullptr, 1, true, clearMask, clearColour, depth, stencil);
  }
  void EndRenderTarget() override { m_device->EndRenderTarget(0); }
  void SetTargetTexture(u32 stage, u32 slot, FlowRenderTarget target) override {
    // The binding passed is a member inside the texture, not a copy; a null target clears the
    // slot.
    m_device->SetTextureSampler(stage, slot, target ? &static_cast<orgl::CDX11Texture*>(target)->m_binding : nullptr);
  }
  void SetPictureTexture(u32 stage, u32 slot, const orgl::S_TEXTURE_BINDING* binding) override {
    m_device->SetTextureSampler(stage, slot, binding);
  }
  void Set2DVertexShaderOverride(void* shader) override {
    m_device->Set2DVertexShader(static_cast<orgl::CDX11HLVertexShader*>(shader));
  }
  void Set2DPixelShader(u32 variant) override { m_device->Set2DPixelShader(variant, nullptr); }
  void DrawRect2D(f32 left, f32 top, f32 right, f32 bottom, f32 u0, f32 v0, f32 u1, f32 v1, u32 colour,
                  f32 depth) override {
    const f32 rect[4] = {left, top, right, bottom}, texture[4] = {u0, v0, u1, v1};
    m_device->DrawRect2D(rect, texture, colour, depth);
  }

  // ---- IEngineFrame
  void EndEngineFrame() override {
    // Without a graphics device the sound update is skipped too, although EndFrameAndPresent
    // itself could run it alone.
    if (m_device) EndFrameAndPresent(m_device, orgl::GetSoundDevice(0), nullptr);
  }
  void FlushGraphics() override { Flush(); }

 private:
  CDX11GraphicsDevice* m_device = nullptr;
  // The length must match the limit applied in Start.
  plat::gpu::FeatureLevel m_levels[8] = {};
  u32 m_levelCount = 0;
};

// Being static, its address stays valid for the whole run, so interface pointers fetched before
// creation or kept after Release can still be called where the method tests for a device.
CGraphicsDeviceServices g_graphicsServices;

}  // namespace

IDisplayDevice* CreateGraphicsDeviceServices(const S_GRAPHICS_DEVICE_DESC* description) {
  // A second call while a device exists gets null, not the existing services, so null does not
  // always mean that creation failed.
  if (g_graphicsServices.Device()) return nullptr;  // one device for the process
  return g_graphicsServices.Start(description) ? &g_graphicsServices : nullptr;
}

orgl::CDX11GraphicsDevice* GetEngineGraphicsDevice() { return g_graphicsServices.Device(); }

void EndFrameAndPresent(orgl::CDX11GraphicsDevice* graphics, orgl::CSoundDevice* sound, const u8* present) {
  if (sound) OrslDeviceUpdate(sound->GetLibraryDevice(), kOrslUpdateAll);
  if (graphics) graphics->Present(present);
}

IFrameRecorder* GetGraphicsFrameRecorder() { return &g_graphicsServices; }

IEngineFrame* GetGraphicsEngineFrame() { return &g_graphicsServices; }
