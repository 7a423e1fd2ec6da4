// The device's swap chain and frame resources: Reset, the refresh rate,
// Present, the sRGB switch of the back buffer, and the GPU frame timing
// that keeps the CPU at most (frame sets - 1) frames ahead of the GPU.
#include <cstdio>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "platform/sync.h"

namespace orgl {

using namespace plat::gpu;
namespace dxgi = plat::dxgi;

// The new output gains its reference before the old one loses its own, so passing the same output
// twice cannot drop its count to zero in between. The block is then copied whole, and the device
// holds one reference on the output it names.
void CDX11GraphicsDevice::SetWindowBlock(const S_WINDOW_BLOCK& window) {
  if (window.fullScreenOutput) window.fullScreenOutput->AddRef();
  if (m_window.fullScreenOutput) m_window.fullScreenOutput->Release();
  m_window = window;
}

// The end call is ignored, because EndGpuFrameTiming closes the bracket itself once the whole
// frame has been executed.
void CDX11GraphicsDevice::TimingHook(void* device, bool begin) {
  if (begin) static_cast<CDX11GraphicsDevice*>(device)->BeginGpuFrameTiming();
}

// Undoes what Reset builds for a frame but keeps the device and swap chain, so the next Reset can
// resize. It also serves as the cleanup of a half-finished Reset, which is why it copes with
// members that were not yet created.
void CDX11GraphicsDevice::ReleaseFrameResources() {
  m_ready = false;
  // Stops the dispatcher and releases the executing context.
  ReleaseResources();
  ReleaseBuiltInResources();
  m_timing.Reset();
  m_timingSet = 0;
  m_gpuFence.Reset();
  m_gpuFenceValue = 0;
  if (m_gpuFenceEvent) plat::CloseHandle(m_gpuFenceEvent);
  m_gpuFenceEvent = nullptr;
  m_timingBegun.store(false, std::memory_order_relaxed);
  // Drops the device's hold on the back buffer. ResizeBuffers fails while references to the old
  // buffers remain, so this has to happen before Reset reaches it.
  SetFrameSurfaces(nullptr, nullptr);
  if (m_depthTexture) ReleaseResourceRef(m_depthTexture);
  m_depthTexture = nullptr;
}

// ---- Reset ----------------------------------------------------------------------------------

bool CDX11GraphicsDevice::Reset(const S_PRESENTATION_DESC& present, const S_WINDOW_BLOCK* window) {
  // Everything of the old frame goes first, so a Reset that fails at a later step leaves m_ready
  // false and Present does nothing. A null window keeps the block from the earlier call.
  ReleaseFrameResources();
  if (window) SetWindowBlock(*window);
  // The dispatcher would drive the immediate context beside this thread.
  if (m_window.settings.immediateExecution && !m_desc.multithreaded) return false;
  if (present.width == 0 || present.height == 0 || SampleCountOf(present.multisample) == 0) return false;
  S_FORMAT_SET backFormats;
  LookupFormatCode(1, &backFormats);
  // Creation and resize derive the buffer format the same way: with srgb 0, format code 1 gives
  // its plain view, otherwise its sRGB view.
  const Format backFormat = present.srgb ? backFormats.srgbView : backFormats.view;
  const u32 buffers = std::max(present.bufferCount, 1u);
  if (!m_swapChain) {
    // Remembers whether this call made the Direct3D device. If the swap chain then fails, a device
    // made here is dropped again, while one that existed before is kept.
    const bool created = !m_device;
    if (!CreateDirect3DDevice()) return false;
    if (!CreateSwapChain(present)) {
      if (created) {
        m_immediate.Reset();
        m_device.Reset();
      }
      return false;
    }
    m_windowed = m_window.windowed != 0;
  } else {
    if (plat::FAILED(m_swapChain->ResizeBuffers(buffers, present.width, present.height, backFormat, 0))) return false;
    const bool windowed = m_window.windowed != 0;
    // Switches only when the wanted mode differs from the current one. A failed switch does not
    // fail the Reset; m_windowed keeps the old mode, so the next Reset tries again.
    if (windowed != m_windowed && plat::SUCCEEDED(m_swapChain->SetFullscreenState(
                                      windowed ? 0 : 1, windowed ? nullptr : m_window.fullScreenOutput)))
      m_windowed = windowed;
  }
  // The steps run left to right and stop at the first failure. Whatever was already made is then
  // released, so no partial set of frame resources survives.
  if (!CreateFrameSurfaces(present) || !CreateTimingQueries() || !CreateBuiltInResources() ||
      !CreateResources(m_window.settings, this, m_window.frameSets)) {
    ReleaseFrameResources();
    return false;
  }
  // The reported values change only after every creation has succeeded. m_ready comes last, as it
  // opens the way for Present.
  m_width = present.width;
  m_height = present.height;
  m_bufferCount = buffers;
  m_depthFormat = present.depthFormat;
  m_syncInterval = present.syncInterval;
  m_srgb = present.srgb != 0;
  m_ready = true;
  return true;
}

// Walks from the device to its adapter and on to that adapter's factory, since a swap chain must
// come from the factory that belongs to its device. An adapter without a first output makes this
// fail, and Reset with it.
bool CDX11GraphicsDevice::CreateSwapChain(const S_PRESENTATION_DESC& present) {
  Ref<dxgi::Adapter> adapter;
  Ref<dxgi::Factory> factory;
  Ref<dxgi::Output> output;
  if (plat::FAILED(m_device->GetAdapter(adapter.Put())) || plat::FAILED(adapter->GetParent(factory.Put())) ||
      plat::FAILED(adapter->EnumOutputs(0, output.Put())))
    return false;
  // The refresh rate: the compositor's, else the closest mode to the
  // monitor's current one, else 60 Hz.
  dxgi::Rational rate;
  dxgi::CompositionTiming timing;
  if (plat::SUCCEEDED(dxgi::GetCompositionTimingInfo(m_window.presentationWindow, &timing))) {
    rate = timing.RefreshRate;
  } else {
    dxgi::OutputDesc outputDesc;
    dxgi::MonitorMode monitor;
    dxgi::ModeDesc match, closest;
    if (plat::SUCCEEDED(output->GetDesc(&outputDesc)) && dxgi::GetMonitorMode(outputDesc.Monitor, &monitor)) {
      match.Width = monitor.Width;
      match.Height = monitor.Height;
      // Windows reports a frequency of 0 or 1 for the hardware's default rate, which is no real
      // number of hertz. The request then carries no rate: 120 becomes 120/1, while 1 leaves it
      // unset.
      if (monitor.Frequency >= 2) match.RefreshRate = {monitor.Frequency, 1};
      match.Format = Format::R8G8B8A8_UNORM;
      if (plat::SUCCEEDED(output->FindClosestMatchingMode(&match, &closest, m_device.get())))
        rate = closest.RefreshRate;
    }
  }
  // Also keeps the division for m_refreshRate below away from a zero denominator.
  if (rate.Numerator == 0 || rate.Denominator == 0) rate = {60, 1};
  S_FORMAT_SET backFormats;
  LookupFormatCode(1, &backFormats);
  const Format format = present.srgb ? backFormats.srgbView : backFormats.view;
  plat::UINT count = 0;
  // The first call asks only for the number of modes, and the second fills an array of that size.
  // A count of zero is accepted: nothing is allocated and the scaling stays unspecified.
  if (plat::FAILED(output->GetDisplayModeList(format, 0, &count, nullptr))) return false;
  CHeapArray<dxgi::ModeDesc> modes;
  if (count &&
      (!modes.Init(m_allocator, count) || plat::FAILED(output->GetDisplayModeList(format, 0, &count, &modes[0]))))
    return false;
  dxgi::SwapChainDesc desc;
  desc.BufferDesc = {present.width,
                     present.height,
                     rate,
                     format,
                     dxgi::SCANLINE_ORDER_UNSPECIFIED,
                     count ? modes[0].Scaling : dxgi::SCALING_UNSPECIFIED};
  desc.SampleDesc = {SampleCountOf(present.multisample), GetMultisampleQuality(present.multisample)};
  desc.BufferUsage = dxgi::USAGE_RENDER_TARGET_OUTPUT | dxgi::USAGE_SHADER_INPUT;
  desc.BufferCount = std::max(present.bufferCount, 1u);
  desc.OutputWindow = m_window.presentationWindow;
  desc.Windowed = m_window.windowed;
  desc.SwapEffect = dxgi::SWAP_EFFECT_DISCARD;
  desc.Flags = 0;
  if (plat::FAILED(factory->CreateSwapChain(m_device.get(), &desc, m_swapChain.Put()))) return false;
  // Stops DXGI from switching to full screen on Alt+Enter by itself, which would change the mode
  // without updating m_windowed.
  factory->MakeWindowAssociation(m_window.presentationWindow, dxgi::MWA_NO_ALT_ENTER);
  m_refreshRate = static_cast<f32>(rate.Numerator) / static_cast<f32>(rate.Denominator);
  return true;
}

// Both surfaces arrive with a reference owned by this function. SetFrameSurfaces gives the device
// its own hold, so the local references are dropped on success and failure alike.
bool CDX11GraphicsDevice::CreateFrameSurfaces(const S_PRESENTATION_DESC& present) {
  Ref<Texture2D> buffer;
  if (plat::FAILED(m_swapChain->GetBuffer(0, buffer.Put()))) return false;
  CDX11Surface* backBuffer =
      CreateBackBufferSurface(present.width, present.height, 1, present.multisample, present.srgb != 0, buffer.get());
  if (!backBuffer) return false;
  CDX11Surface* depth = nullptr;
  if (present.depthAsTexture) {
    m_depthTexture = CreateTargetTexture(present.width, present.height, 1, present.depthFormat, present.multisample, 0,
                                         false, 1, false);
    depth = m_depthTexture ? m_depthTexture->GetSurface(0) : nullptr;
    // GetSurface only lends the texture's surface. The extra reference lets the release at the end
    // treat both kinds of depth surface the same, while m_depthTexture keeps the texture itself
    // alive.
    if (depth) AddResourceRef(depth);
  } else {
    depth = CreateDepthSurface(present.width, present.height, present.depthFormat, present.multisample,
                               GetMultisampleQuality(present.multisample));
  }
  if (depth) SetFrameSurfaces(backBuffer, depth);
  ReleaseResourceRef(backBuffer);
  if (depth) ReleaseResourceRef(depth);
  return depth != nullptr;
}

// Makes one begin, end and disjoint query per frame set, plus the fence and event for the
// throttle. The number of sets must be 1 to 256.
bool CDX11GraphicsDevice::CreateTimingQueries() {
  const u32 sets = m_window.frameSets;
  if (sets == 0 || sets > 256 || !m_timing.Init(m_allocator, sets)) return false;
  // The fence starts at 0 like m_gpuFenceValue, so the first signal is 1 and 0 is free to mean
  // that nothing was signalled.
  if (plat::FAILED(m_device->CreateFence(0, 0, m_gpuFence.Put()))) return false;
  m_gpuFenceEvent = plat::CreateEvent(false, false);
  if (!m_gpuFenceEvent) return false;
  static const char* const kNames[3] = {"Begin", "End", "Disjoint"};
  for (u32 set = 0; set < sets; ++set) {
    S_FRAME_TIMING& t = m_timing[set];
    // The order matches kNames, and index 2 must stay the disjoint query because the type is
    // chosen by that index.
    Ref<Query>* queries[3] = {&t.begin, &t.end, &t.disjoint};
    for (u32 i = 0; i < 3; ++i) {
      QueryDesc desc;
      desc.Query = i == 2 ? QueryType::TimestampDisjoint : QueryType::Timestamp;
      if (plat::FAILED(m_device->CreateQuery(&desc, queries[i]->Put()))) return false;
      char name[32];
      // The longest name, "Query[255].Disjoint", takes 20 bytes with its terminator and fits.
      std::snprintf(name, sizeof name, "Query[%u].%s", set, kNames[i]);
      (*queries[i])->SetDebugName(name);
    }
  }
  return true;
}

// ---- Present ---------------------------------------------------------------------------------

void CDX11GraphicsDevice::Present(const u8* testOnly) {
  // Nothing is shown until a Reset has succeeded.
  if (!m_ready) return;
  // A given pointer decides by its value, even when it points to 0; null falls back to the device
  // description.
  const bool test = testOnly ? *testOnly != 0 : m_desc.testPresent != 0;
  // The open list is closed first, then all recorded lists run, and only then is the recording
  // reset. Presenting earlier would show a back buffer without this frame's work.
  Submit(true);
  ExecuteLists(GetExecutionCount(), true);
  ResetList();
  plat::CriticalSectionLock lock(m_lock->Get());
  m_immediate->Flush();
  m_swapChain->Present(test ? 0 : m_syncInterval, test ? dxgi::PRESENT_TEST : 0);
}

bool CDX11GraphicsDevice::SetFullscreenState(bool fullscreen) {
  if (!m_swapChain || plat::FAILED(m_swapChain->SetFullscreenState(fullscreen ? 1 : 0,
                                                                   fullscreen ? m_window.fullScreenOutput : nullptr)))
    return false;
  // Both copies of the mode change together, so a later Reset without a new window block finds no
  // difference and does not switch back.
  m_windowed = !fullscreen;
  m_window.windowed = fullscreen ? 0 : 1;
  return true;
}

void CDX11GraphicsDevice::SetSyncInterval(i32 interval) {
  m_syncInterval = interval < 0 ? 0 : static_cast<u32>(interval);
}

// Without a back buffer only the flag changes. If the switch of the view fails, m_srgb keeps its
// old value and still agrees with the surface.
bool CDX11GraphicsDevice::SetBackBufferSrgb(bool on) {
  if (m_backBuffer && (m_backBuffer->m_srgb != 0) != on) {
    // Nothing recorded so far may still target the old view.
    WaitFence(IssueFence());
    if (!SwitchSurfaceSrgb(m_backBuffer, on)) return false;
  }
  m_srgb = on;
  return true;
}

bool CDX11GraphicsDevice::SwitchSurfaceSrgb(CDX11Surface* surface, bool on) {
  if (!surface || !surface->m_resource) return false;
  View* view = CreateTargetView(surface->m_resource.get(), surface->m_format, on, 0, -1);
  // A depth format may yield another kind of view. It is released here because nothing has adopted
  // it, and the surface keeps its old view and flag.
  if (!view || view->Kind() != ObjectKind::RenderTargetView) {
    if (view) view->Release();
    return false;
  }
  surface->m_targetView = Ref<RenderTargetView>::Adopt(static_cast<RenderTargetView*>(view));
  surface->m_srgb = on;
  return true;
}

// ---- GPU frame timing -------------------------------------------------------------------------

void CDX11GraphicsDevice::BeginGpuFrameTiming() {
  // The exchange lets just the first caller of a frame open the bracket; later calls return until
  // EndGpuFrameTiming clears the flag.
  if (m_timing.Size() == 0 || m_timingBegun.exchange(true, std::memory_order_acq_rel)) return;
  S_FRAME_TIMING& t = m_timing[m_timingSet];
  // The disjoint query has to enclose both timestamps, so it begins first and ends last. A
  // timestamp query has no Begin; its End records the time.
  m_immediate->Begin(t.disjoint.get());
  m_immediate->End(t.begin.get());
}

void CDX11GraphicsDevice::EndGpuFrameTiming() {
  if (m_timing.Size() == 0) return;
  // A frame without executed work is bracketed all the same.
  BeginGpuFrameTiming();
  S_FRAME_TIMING& done = m_timing[m_timingSet];
  m_immediate->End(done.end.get());
  m_immediate->End(done.disjoint.get());
  done.fence = SignalGpu();
  m_timingBegun.store(false, std::memory_order_release);
  // With 3 sets, frames 0 to 5 use sets 0, 1, 2, 0, 1, 2. After frame 5 the next set is 0, last
  // used by frame 3, so the CPU waits for frame 3 while 4 and 5 may still be running.
  m_timingSet = (m_timingSet + 1) % m_timing.Size();
  // This set was last used frame-sets frames ago: the throttle.
  const S_FRAME_TIMING& next = m_timing[m_timingSet];
  if (next.fence != 0) WaitForGpu(next.fence);
  AdvanceFrameSet();
}

// Returns the signalled value, or 0 without a fence or on failure. The counter advances only after
// a successful signal, so a failed one leaves no value that would be waited for in vain.
u64 CDX11GraphicsDevice::SignalGpu() {
  if (!m_gpuFence) return 0;
  plat::CriticalSectionLock lock(m_lock->Get());
  if (plat::FAILED(m_immediate->Signal(m_gpuFence.get(), m_gpuFenceValue + 1))) return 0;
  return ++m_gpuFenceValue;
}

void CDX11GraphicsDevice::WaitForGpu(u64 value) {
  if (value == 0 || m_gpuFence->GetCompletedValue() >= value) return;
  {
    // The signal may still wait for a flush point to reach the GPU.
    plat::CriticalSectionLock lock(m_lock->Get());
    m_immediate->Flush();
  }
  // If the GPU reaches the value between the check above and this call, the event is set at once,
  // so the wait still ends.
  if (plat::FAILED(m_gpuFence->SetEventOnCompletion(value, m_gpuFenceEvent))) return;
  plat::WaitForSingleObject(m_gpuFenceEvent, plat::INFINITE);
}

}  // namespace orgl
