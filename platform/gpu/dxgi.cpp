/*
 * Implements the DXGI side of the platform layer on a simulated display: factory, adapter, outputs
 * and swap chains. Display facts come from one global configuration, which is copied under g_lock
 * whenever it is needed, so objects already handed out follow later changes. A swap chain owns a
 * single back buffer texture; Present shows it through the device's executor or, failing that,
 * passes it to a hook, and logs the call. Present and the log reader hold the device core's lock,
 * and g_lock is taken only briefly to copy or replace settings.
 */
#include "platform/gpu/dxgi.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/gpu/context.h"
#include "platform/gpu/detail/core.h"
#include "platform/gpu/vulkan_executor.h"
#include "platform/time.h"
#include "platform/window.h"

namespace plat::dxgi {

namespace {

constexpr HRESULT DWM_E_COMPOSITIONDISABLED = static_cast<HRESULT>(0x80263001u);
// Upper bound on a swap chain's present log, so a long run that never takes the log does not grow
// without end.
constexpr size_t kLogLimit = 4096;

// Guards the globals below. It is not recursive, so callbacks are copied out and called after it
// is released.
std::mutex g_lock;
DisplayConfig g_config = DefaultDisplayConfig();
std::function<void(const PresentedFrame&)> g_hook;
std::function<bool(WindowHandle)> g_wantsPixels;
std::function<bool(WindowHandle, UINT*, UINT*)> g_sizeProvider;

// Returns a copy, so callers work on one consistent snapshot while another thread may replace the
// configuration. Must not be called with g_lock held, or the thread would lock itself out.
DisplayConfig Config() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_config;
}

// Cuts the name to the array and always terminates it. With N = 32, a name of 40 characters keeps
// its first 31 and out[31] becomes 0.
template <size_t N>
void CopyName(char16_t (&out)[N], const std::u16string& name) {
  size_t n = std::min(name.size(), N - 1);
  std::copy(name.begin(), name.begin() + static_cast<ptrdiff_t>(n), out);
  out[n] = 0;
}

// Asks the provider first and otherwise uses the desktop of the first output, or 640x480 if there
// is none. Both values are written in any fallback case, replacing whatever a declining provider
// left there.
void WindowSize(WindowHandle window, UINT* w, UINT* h) {
  std::function<bool(WindowHandle, UINT*, UINT*)> provider;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    provider = g_sizeProvider;
  }
  // Runs without g_lock, so a provider may itself call functions that take it.
  if (provider && provider(window, w, h)) return;
  DisplayConfig c = Config();
  if (c.outputs.empty()) {
    *w = 640;
    *h = 480;
  } else {
    *w = static_cast<UINT>(c.outputs[0].desktop.right - c.outputs[0].desktop.left);
    *h = static_cast<UINT>(c.outputs[0].desktop.bottom - c.outputs[0].desktop.top);
  }
}

// A zero denominator gives 0 instead of a division by zero, and FindClosestMatchingMode reads 0 as
// no wish for a particular rate.
f64 Hz(const Rational& r) { return r.Denominator ? static_cast<f64>(r.Numerator) / r.Denominator : 0.0; }

// Passes on the reference the new object was created with, so none is added here and the caller
// has to release it.
template <class T>
HRESULT Give(T* object, T** out) {
  *out = object;
  return S_OK;
}

}  // namespace

DisplayConfig DefaultDisplayConfig() {
  DisplayConfig c;
  DisplayOutput o;
  const UINT sizes[][2] = {{640, 480},  {800, 600},  {1024, 768}, {1280, 720},
                           {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080}};
  for (const auto& s : sizes) o.modes.push_back({s[0], s[1], {60, 1}});
  // The same size appears twice, at 60 and 120 Hz, so a mode search has to look at the rate as
  // well as the size.
  o.modes.push_back({1920, 1080, {120, 1}});
  c.outputs.push_back(o);
  return c;
}

void SetDisplayConfig(const DisplayConfig& config) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_config = config;
}

DisplayConfig GetDisplayConfig() { return Config(); }

// Both callbacks are replaced under one lock, so Present cannot pair a new hook with an old
// filter.
void SetPresentHook(std::function<void(const PresentedFrame&)> hook, std::function<bool(WindowHandle)> wantsPixels) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_hook = std::move(hook);
  g_wantsPixels = std::move(wantsPixels);
}

void SetWindowSizeProvider(std::function<bool(WindowHandle, UINT*, UINT*)> provider) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_sizeProvider = std::move(provider);
}

// A monitor handle is the output's index plus one, as Output::GetDesc builds it. Handle 1 is
// output 0, and a null handle is refused.
BOOL GetMonitorMode(MonitorHandle monitor, MonitorMode* out) {
  DisplayConfig c = Config();
  uptr index = reinterpret_cast<uptr>(monitor);
  if (!out || index == 0 || index > c.outputs.size()) return 0;
  const DisplayOutput& o = c.outputs[index - 1];
  out->Width = static_cast<UINT>(o.desktop.right - o.desktop.left);
  out->Height = static_cast<UINT>(o.desktop.bottom - o.desktop.top);
  out->Frequency = o.currentFrequency;
  return 1;
}

HRESULT GetCompositionTimingInfo(WindowHandle, CompositionTiming* out) {
  if (!out) return E_INVALIDARG;
  DisplayConfig c = Config();
  // A zero numerator would divide by zero below, so an unusable rate is reported as composition
  // being off.
  if (!c.compositionRate || !c.refreshRate.Numerator || !c.refreshRate.Denominator) return DWM_E_COMPOSITIONDISABLED;
  i64 frequency = 0;
  QueryPerformanceFrequency(&frequency);
  out->RefreshRate = c.refreshRate;
  out->ComposeRate = c.refreshRate;
  // Length of one refresh in performance counter ticks. At 10,000,000 ticks per second and 60/1 Hz
  // this is 166,666. Multiplying before dividing keeps fractional rates such as 60000/1001
  // accurate.
  out->RefreshPeriod = static_cast<u64>(frequency) * c.refreshRate.Denominator / c.refreshRate.Numerator;
  return S_OK;
}

// ---- factory, adapter, outputs ------------------------------------------------

HRESULT CreateFactory(Factory** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Asked only after the argument check, so an invalid call does not use up an injected failure.
  if (gpu::CreationFails()) return E_OUTOFMEMORY;
  return Give(new Factory(), out);
}

HRESULT DefaultAdapter(Adapter** out) {
  Factory* f = nullptr;
  HRESULT hr = CreateFactory(&f);
  if (FAILED(hr)) return hr;
  hr = f->EnumAdapters(0, out);
  // Drops only the local reference; the adapter was given the factory and hands it out again in
  // GetParent.
  f->Release();
  return hr;
}

HRESULT Factory::EnumAdapters(UINT index, Adapter** out) {
  if (!out) return gpu::DXGI_ERROR_INVALID_CALL;
  *out = nullptr;
  // There is a single adapter, and this code ends the usual loop that counts up until nothing is
  // found.
  if (index != 0) return gpu::DXGI_ERROR_NOT_FOUND;
  return Give(new Adapter(this), out);
}

// Unknown flag bits are refused before any state changes. A null window ends the association and
// clears the flags with it.
HRESULT Factory::MakeWindowAssociation(WindowHandle window, UINT flags) {
  if (flags & ~(MWA_NO_WINDOW_CHANGES | MWA_NO_ALT_ENTER | MWA_NO_PRINT_SCREEN)) return gpu::DXGI_ERROR_INVALID_CALL;
  associated_ = window;
  associationFlags_ = window ? flags : 0;
  return S_OK;
}

HRESULT Factory::GetWindowAssociation(WindowHandle* window) const {
  if (!window) return gpu::DXGI_ERROR_INVALID_CALL;
  *window = associated_;
  return S_OK;
}

HRESULT Adapter::EnumOutputs(UINT index, Output** out) {
  if (!out) return gpu::DXGI_ERROR_INVALID_CALL;
  *out = nullptr;
  if (index >= Config().outputs.size()) return gpu::DXGI_ERROR_NOT_FOUND;
  // Creates a new object per call, so two requests for one output give different pointers. The
  // object stores just the index and looks up the rest when asked.
  return Give(new Output(index), out);
}

HRESULT Adapter::GetDesc(AdapterDesc* desc) const {
  if (!desc) return E_INVALIDARG;
  DisplayConfig c = Config();
  *desc = AdapterDesc{};
  CopyName(desc->Description, c.adapterName);
  desc->VendorId = 0x1414;
  desc->DeviceId = 0x8C;
  desc->DedicatedVideoMemory = c.videoMemory;
  desc->SharedSystemMemory = c.videoMemory;
  return S_OK;
}

HRESULT Adapter::GetParent(Factory** out) const {
  if (!out) return E_INVALIDARG;
  gpu::Expose(factory_.get(), out);
  return S_OK;
}

HRESULT Output::GetDesc(OutputDesc* desc) const {
  if (!desc) return E_INVALIDARG;
  DisplayConfig c = Config();
  // The configuration may have lost outputs since this object was made, so the index is checked
  // again on use.
  if (index_ >= c.outputs.size()) return gpu::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
  *desc = OutputDesc{};
  CopyName(desc->DeviceName, c.outputs[index_].name);
  desc->DesktopCoordinates = c.outputs[index_].desktop;
  desc->AttachedToDesktop = 1;
  desc->Rotation = 1;
  // The plus one keeps the first output's handle from being null; GetMonitorMode subtracts it
  // again.
  desc->Monitor = reinterpret_cast<MonitorHandle>(uptr{index_} + 1);
  return S_OK;
}

// Serves the usual pair of calls: with a null array it reports the number of modes, with an array
// it fills at most *count entries. A format that cannot be displayed gives an empty list and
// success.
HRESULT Output::GetDisplayModeList(gpu::Format format, UINT, UINT* count, ModeDesc* modes) const {
  if (!count) return gpu::DXGI_ERROR_INVALID_CALL;
  DisplayConfig c = Config();
  if (index_ >= c.outputs.size()) return gpu::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
  std::vector<ModeDesc> list;
  if (gpu::CanDisplay(format) && !gpu::IsTypeless(format))
    for (ModeDesc m : c.outputs[index_].modes) {
      m.Format = format;
      list.push_back(m);
    }
  UINT n = static_cast<UINT>(list.size());
  if (!modes) {
    *count = n;
    return S_OK;
  }
  UINT copied = std::min(*count, n);
  std::copy(list.begin(), list.begin() + copied, modes);
  // Decided before *count is overwritten with the number copied. With 9 modes and room for 4, four
  // are copied, *count stays 4 and the result is DXGI_ERROR_MORE_DATA.
  HRESULT hr = *count < n ? gpu::DXGI_ERROR_MORE_DATA : S_OK;
  *count = copied;
  return hr;
}

HRESULT Output::FindClosestMatchingMode(const ModeDesc* match, ModeDesc* closest, gpu::Device* device) const {
  if (!match || !closest) return gpu::DXGI_ERROR_INVALID_CALL;
  // Width and height must be given together or left at zero together; half a size cannot be
  // matched.
  if ((match->Width == 0) != (match->Height == 0)) return gpu::DXGI_ERROR_INVALID_CALL;
  gpu::Format format = match->Format;
  if (format == gpu::Format::UNKNOWN) {
    // The device is only required to be present; the format chosen does not depend on it.
    if (!device) return gpu::DXGI_ERROR_INVALID_CALL;
    format = gpu::Format::R8G8B8A8_UNORM;
  }
  DisplayConfig c = Config();
  if (index_ >= c.outputs.size()) return gpu::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
  const DisplayOutput& o = c.outputs[index_];
  if (o.modes.empty() || !gpu::CanDisplay(format)) return gpu::DXGI_ERROR_NOT_FOUND;
  i64 w = match->Width ? match->Width : o.desktop.right - o.desktop.left;
  i64 h = match->Height ? match->Height : o.desktop.bottom - o.desktop.top;
  f64 hz = Hz(match->RefreshRate);
  // Without a requested rate the output's current one is used, unless it is 0 or 1, which are no
  // real rates; then 60 is assumed.
  if (hz == 0.0) hz = o.currentFrequency >= 2 ? o.currentFrequency : 60.0;
  // Pairs compare the size distance first and the rate only on a tie. For 1900x1000 at 60 Hz,
  // 1920x1080 scores 20 + 80 = 100 and 1600x900 scores 300 + 100 = 400; the 60 Hz entry then beats
  // the 120 Hz one.
  auto score = [&](const ModeDesc& m) {
    return std::make_pair(std::llabs(static_cast<i64>(m.Width) - w) + std::llabs(static_cast<i64>(m.Height) - h),
                          std::fabs(Hz(m.RefreshRate) - hz));
  };
  const ModeDesc* best = &o.modes[0];
  // The strict comparison keeps the earlier mode when two are equally close.
  for (const ModeDesc& m : o.modes)
    if (score(m) < score(*best)) best = &m;
  *closest = *best;
  closest->Format = format;
  return S_OK;
}

// ---- swap chain -------------------------------------------------------------

HRESULT Factory::CreateSwapChain(gpu::Device* device, const SwapChainDesc* desc, SwapChain** out) {
  if (!device || !desc || !out) return gpu::DXGI_ERROR_INVALID_CALL;
  *out = nullptr;
  // Works on a copy, because missing sizes are filled in below and the caller's description must
  // stay untouched.
  SwapChainDesc d = *desc;
  const gpu::Format f = d.BufferDesc.Format;
  bool flip = d.SwapEffect == 3 || d.SwapEffect == 4;
  // Flip effects need at least two buffers and a single sample, the others at least one buffer. An
  // unsupported sample count has zero quality levels, so even quality 0 fails the comparison.
  if (d.BufferCount < (flip ? 2u : 1u) || d.BufferCount > 16 || (d.SwapEffect > 1 && !flip) || !d.OutputWindow ||
      !gpu::CanDisplay(f) || gpu::IsTypeless(f) ||
      !(d.BufferUsage & (USAGE_RENDER_TARGET_OUTPUT | USAGE_SHADER_INPUT | USAGE_UNORDERED_ACCESS)) ||
      d.SampleDesc.Count == 0 || d.SampleDesc.Quality >= gpu::QualityLevels(f, d.SampleDesc.Count) ||
      (flip && d.SampleDesc.Count != 1))
    return gpu::DXGI_ERROR_INVALID_CALL;
  if (!d.Windowed && Config().outputs.empty()) return gpu::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
  if (gpu::CreationFails()) return E_OUTOFMEMORY;
  // If either dimension is zero, both are taken from the window.
  if (d.BufferDesc.Width == 0 || d.BufferDesc.Height == 0)
    WindowSize(d.OutputWindow, &d.BufferDesc.Width, &d.BufferDesc.Height);
  auto* sc = new SwapChain();
  sc->device_ = gpu::Ref<gpu::Device>(device);
  sc->desc_ = d;
  if (!d.Windowed) sc->target_ = gpu::Ref<Output>::Adopt(new Output(0));
  // Needs device_ and desc_ to be set first. On failure the release below destroys the half-built
  // chain together with its references.
  HRESULT hr = sc->MakeBackBuffer();
  if (FAILED(hr)) {
    sc->Release();
    return hr;
  }
  *out = sc;
  return S_OK;
}

// Makes the one texture that stands for the whole chain, whatever BufferCount says. backBuffer_ is
// replaced only on success.
HRESULT SwapChain::MakeBackBuffer() {
  gpu::Texture2DDesc t;
  t.Width = desc_.BufferDesc.Width;
  t.Height = desc_.BufferDesc.Height;
  t.Format = desc_.BufferDesc.Format;
  t.SampleDesc = desc_.SampleDesc;
  t.BindFlags = (desc_.BufferUsage & USAGE_RENDER_TARGET_OUTPUT ? gpu::BIND_RENDER_TARGET : 0) |
                (desc_.BufferUsage & USAGE_SHADER_INPUT ? gpu::BIND_SHADER_RESOURCE : 0) |
                (desc_.BufferUsage & USAGE_UNORDERED_ACCESS ? gpu::BIND_UNORDERED_ACCESS : 0);
  gpu::Texture2D* texture = nullptr;
  HRESULT hr = device_->CreateTexture2D(&t, nullptr, &texture);
  if (FAILED(hr)) return hr;
  // Adopt takes over the reference from creation. Adding another would make ResizeBuffers believe
  // that someone still holds the buffer.
  backBuffer_ = gpu::Ref<gpu::Texture2D>::Adopt(texture);
  return S_OK;
}

HRESULT SwapChain::Present(UINT syncInterval, UINT flags) {
  if (syncInterval > 4) return gpu::DXGI_ERROR_INVALID_CALL;
  assert(backBuffer_);  // a swap chain always has one
  gpu::DeviceCore* core = device_->Core();
  // Held until the end, hook included, so other threads cannot use the core meanwhile. The lock is
  // recursive, so the hook may call back into the device on this thread.
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  core->FlushPoint();
  // A test present is checked, flushed and logged, but shows nothing and leaves the frame number
  // alone.
  bool shown = !(flags & PRESENT_TEST);
  if (shown) {
    ++frame_;
    if (core->executor && desc_.OutputWindow) {
      const WindowHandle window = desc_.OutputWindow;
      // On success the hook is skipped. The chain's own address identifies the window's
      // presentation state, and the destructor passes the same address to release it. Any interval
      // from 1 to 4 just means waiting for sync here.
      const bool onScreen = core->executor->PresentToWindow(
          *core, backBuffer_.get(), this, [window](void* instance) { return plat::CreateVulkanSurface(window, instance); },
          syncInterval > 0);
      if (onScreen) {
        Log(syncInterval, flags, shown);
        return S_OK;
      }
    }
    std::function<void(const PresentedFrame&)> hook;
    std::function<bool(WindowHandle)> wantsPixels;
    {
      std::lock_guard<std::mutex> lock(g_lock);
      hook = g_hook;
      wantsPixels = g_wantsPixels;
    }
    if (hook) {
      // Without a filter pixels are assumed to be wanted. If they are not, Settle is skipped and
      // the hook gets a null pointer with the remaining frame data.
      const bool pixels = !wantsPixels || wantsPixels(desc_.OutputWindow);
      if (pixels) core->Settle(backBuffer_.get());
      const gpu::Subresource& s = gpu::ResourceAccess::Sub(backBuffer_.get(), 0);
      // The pixel pointer leads into the back buffer's own storage, so a hook that wants to keep
      // the image has to copy it during the call.
      hook({this, desc_.OutputWindow, frame_, syncInterval, desc_.BufferDesc.Width, desc_.BufferDesc.Height,
            desc_.BufferDesc.Format, s.rowPitch, pixels ? s.bytes.data() : nullptr});
    }
  }
  Log(syncInterval, flags, shown);
  return S_OK;
}

void SwapChain::Log(UINT syncInterval, UINT flags, bool shown) {
  log_.push_back({frame_, syncInterval, flags, shown, desc_.BufferDesc.Width, desc_.BufferDesc.Height, !desc_.Windowed});
  // Drops the oldest record once the limit is passed, keeping the latest 4096.
  if (log_.size() > kLogLimit) log_.pop_front();
}

SwapChain::~SwapChain() {
  // Runs before the members are destroyed, so device_ still keeps the core and its executor alive
  // for this call.
  if (device_ && device_->Core()->executor) device_->Core()->executor->ForgetWindow(this);
}

HRESULT SwapChain::GetBuffer(UINT index, gpu::Texture2D** out) {
  if (!out) return gpu::DXGI_ERROR_INVALID_CALL;
  *out = nullptr;
  // Discard chains expose only buffer 0. Sequential and flip chains accept any index below
  // BufferCount, yet each one returns the same texture.
  bool sequential = desc_.SwapEffect == SWAP_EFFECT_SEQUENTIAL || desc_.SwapEffect >= 3;
  if (index != 0 && !(sequential && index < desc_.BufferCount)) return gpu::DXGI_ERROR_INVALID_CALL;
  gpu::Expose(backBuffer_.get(), out);
  return S_OK;
}

HRESULT SwapChain::ResizeBuffers(UINT count, UINT width, UINT height, gpu::Format format, UINT) {
  if (count > 16 || (format != gpu::Format::UNKNOWN && (!gpu::CanDisplay(format) || gpu::IsTypeless(format))))
    return gpu::DXGI_ERROR_INVALID_CALL;
  // Every reference to the buffers must be gone first. Draws the GPU has
  // done hold none: their records go with the buffers they used.
  device_->Core()->DropRecordsUsing(backBuffer_.get());
  // Release returns the remaining count, so this pair reads it without changing it. Exactly 1
  // means that only the swap chain holds the buffer.
  backBuffer_->AddRef();
  if (backBuffer_->Release() > 1) return gpu::DXGI_ERROR_INVALID_CALL;
  SwapChainDesc old = desc_;
  // A count of zero and an unknown format mean keeping the present value, while a zero size is
  // asked from the window again.
  if (count) desc_.BufferCount = count;
  if (format != gpu::Format::UNKNOWN) desc_.BufferDesc.Format = format;
  if (width == 0 || height == 0) WindowSize(desc_.OutputWindow, &width, &height);
  desc_.BufferDesc.Width = width;
  desc_.BufferDesc.Height = height;
  // The old texture is kept aside until the new one exists, so a failed resize can restore both
  // buffer and description.
  gpu::Ref<gpu::Texture2D> previous = std::move(backBuffer_);
  HRESULT hr = MakeBackBuffer();
  if (FAILED(hr)) {
    desc_ = old;
    backBuffer_ = std::move(previous);
  }
  assert(backBuffer_);
  return hr;
}

// Only records the state; neither the buffers nor their size change. Naming an output while going
// windowed is a contradiction and is refused.
HRESULT SwapChain::SetFullscreenState(BOOL fullscreen, Output* target) {
  if (!fullscreen) {
    if (target) return gpu::DXGI_ERROR_INVALID_CALL;
    target_ = nullptr;
    desc_.Windowed = 1;
    return S_OK;
  }
  if (Config().outputs.empty()) return gpu::DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
  // A caller's output gets an added reference, while a newly made one already has its own and is
  // adopted.
  target_ = target ? gpu::Ref<Output>(target) : gpu::Ref<Output>::Adopt(new Output(0));
  desc_.Windowed = 0;
  return S_OK;
}

HRESULT SwapChain::GetFullscreenState(BOOL* fullscreen, Output** target) const {
  if (fullscreen) *fullscreen = desc_.Windowed ? 0 : 1;
  if (target) gpu::Expose(target_.get(), target);
  return S_OK;
}

HRESULT SwapChain::GetDesc(SwapChainDesc* desc) const {
  if (!desc) return gpu::DXGI_ERROR_INVALID_CALL;
  *desc = desc_;
  return S_OK;
}

HRESULT SwapChain::GetContainingOutput(Output** out) const {
  if (!out) return gpu::DXGI_ERROR_INVALID_CALL;
  *out = nullptr;
  // In fullscreen the answer is the chosen target. A windowed chain reports output 0, wherever its
  // window may be.
  if (target_) {
    gpu::Expose(target_.get(), out);
    return S_OK;
  }
  if (Config().outputs.empty()) return gpu::DXGI_ERROR_NOT_FOUND;
  *out = new Output(0);
  return S_OK;
}

}  // namespace plat::dxgi

namespace plat::test {

// Takes the core lock that Present holds while logging, so a record is never half written. The log
// is emptied, so each record is returned once.
std::vector<dxgi::PresentRecord> TakePresentLog(dxgi::SwapChain* swapChain) {
  gpu::DeviceCore* core = swapChain->device_->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  std::vector<dxgi::PresentRecord> out(swapChain->log_.begin(), swapChain->log_.end());
  swapChain->log_.clear();
  return out;
}

void ResetDisplayConfig() {
  std::lock_guard<std::mutex> lock(dxgi::g_lock);
  // DefaultDisplayConfig builds its result without taking g_lock, which is why it can be called
  // while the lock is held.
  dxgi::g_config = dxgi::DefaultDisplayConfig();
  dxgi::g_hook = nullptr;
  dxgi::g_sizeProvider = nullptr;
}

}  // namespace plat::test
