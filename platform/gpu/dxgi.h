#pragma once
// DXGI on the CPU device: factory, adapter, outputs with their display modes,
// the swap chain of the game window, and the display services beside it
// (the monitor's current mode and the desktop composition rate). What the
// display offers is configuration: the desktop backend fills it in, tests
// set their own (including no output and no composition rate).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/window_handle.h"

namespace plat::dxgi {
class SwapChain;
struct PresentRecord;
}
namespace plat::test {
std::vector<dxgi::PresentRecord> TakePresentLog(dxgi::SwapChain* swapChain);
}

namespace plat::dxgi {

using WindowHandle = HWND;    // the window the swap chain presents to
using MonitorHandle = void*;  // an output's monitor

struct Rational {
  UINT Numerator = 0;
  UINT Denominator = 0;
  bool operator==(const Rational&) const = default;
};

constexpr UINT SCANLINE_ORDER_UNSPECIFIED = 0;
constexpr UINT SCALING_UNSPECIFIED = 0;
constexpr UINT SCALING_CENTERED = 1;
constexpr UINT SCALING_STRETCHED = 2;

struct ModeDesc {
  UINT Width = 0;
  UINT Height = 0;
  Rational RefreshRate;
  gpu::Format Format = gpu::Format::UNKNOWN;
  UINT ScanlineOrdering = SCANLINE_ORDER_UNSPECIFIED;
  UINT Scaling = SCALING_UNSPECIFIED;
  bool operator==(const ModeDesc&) const = default;
};

constexpr UINT USAGE_SHADER_INPUT = 0x10;
constexpr UINT USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr UINT USAGE_BACK_BUFFER = 0x40;
constexpr UINT USAGE_UNORDERED_ACCESS = 0x400;
constexpr UINT SWAP_EFFECT_DISCARD = 0;
constexpr UINT SWAP_EFFECT_SEQUENTIAL = 1;
constexpr UINT SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2;
constexpr UINT PRESENT_TEST = 0x1;
constexpr UINT PRESENT_DO_NOT_SEQUENCE = 0x2;
constexpr UINT MWA_NO_WINDOW_CHANGES = 0x1;
constexpr UINT MWA_NO_ALT_ENTER = 0x2;
constexpr UINT MWA_NO_PRINT_SCREEN = 0x4;
constexpr UINT ENUM_MODES_INTERLACED = 0x1;
constexpr UINT ENUM_MODES_SCALING = 0x2;

struct SwapChainDesc {
  ModeDesc BufferDesc;
  gpu::SampleDesc SampleDesc;
  UINT BufferUsage = USAGE_RENDER_TARGET_OUTPUT;
  UINT BufferCount = 1;
  WindowHandle OutputWindow = nullptr;
  BOOL Windowed = 1;
  UINT SwapEffect = SWAP_EFFECT_DISCARD;
  UINT Flags = 0;
};

struct AdapterDesc {
  char16_t Description[128];
  UINT VendorId, DeviceId, SubSysId, Revision;
  u64 DedicatedVideoMemory, DedicatedSystemMemory, SharedSystemMemory;
};

struct RectL {
  i32 left = 0, top = 0, right = 0, bottom = 0;
};

struct OutputDesc {
  char16_t DeviceName[32];
  RectL DesktopCoordinates;
  BOOL AttachedToDesktop;
  UINT Rotation;
  MonitorHandle Monitor;
};

class Adapter;
class Output;
class SwapChain;

// One entry of a swap chain's present log.
struct PresentRecord {
  u64 frame;
  UINT syncInterval;
  UINT flags;
  bool shown;  // not a test present
  UINT width, height;
  bool fullscreen;
};

class Factory : public gpu::Object {
 public:
  HRESULT EnumAdapters(UINT index, Adapter** out);
  // Which window events DXGI watches (MWA_* flags); Alt+Enter among them.
  HRESULT MakeWindowAssociation(WindowHandle window, UINT flags);
  HRESULT GetWindowAssociation(WindowHandle* window) const;
  UINT WindowAssociationFlags() const { return associationFlags_; }
  HRESULT CreateSwapChain(gpu::Device* device, const SwapChainDesc* desc, SwapChain** out);

 private:
  friend HRESULT CreateFactory(Factory**);
  Factory() : gpu::Object(gpu::ObjectKind::Factory) {}
  WindowHandle associated_ = nullptr;
  UINT associationFlags_ = 0;
};

class Adapter : public gpu::Object {
 public:
  HRESULT EnumOutputs(UINT index, Output** out);
  HRESULT GetDesc(AdapterDesc* desc) const;
  HRESULT GetParent(Factory** out) const;

 private:
  friend class Factory;
  explicit Adapter(Factory* factory) : gpu::Object(gpu::ObjectKind::Adapter), factory_(factory) {}
  gpu::Ref<Factory> factory_;
};

class Output : public gpu::Object {
 public:
  HRESULT GetDesc(OutputDesc* desc) const;
  // Modes in a display format (count first with a null list; DXGI_ERROR_MORE_DATA
  // when the list is too short, with the count filled in).
  HRESULT GetDisplayModeList(gpu::Format format, UINT flags, UINT* count, ModeDesc* modes) const;
  // The closest mode: resolution first, then refresh rate; unspecified
  // fields take the desktop's. A null device needs a format.
  HRESULT FindClosestMatchingMode(const ModeDesc* match, ModeDesc* closest, gpu::Device* device) const;
  UINT Index() const { return index_; }

 private:
  friend class Adapter;
  friend class Factory;
  friend class SwapChain;
  explicit Output(UINT index) : gpu::Object(gpu::ObjectKind::Output), index_(index) {}
  UINT index_;
};

class SwapChain : public gpu::Object {
 public:
  // Flushes the device, logs the present and shows the back buffer (not
  // for PRESENT_TEST): through the window's Vulkan surface when the device
  // runs on Vulkan and the window has one, else by handing its bytes to the
  // present hook.
  HRESULT Present(UINT syncInterval, UINT flags);
  // Only buffer 0 of a discard swap chain; with a reference.
  HRESULT GetBuffer(UINT index, gpu::Texture2D** out);
  // Fails while anything still holds the back buffer (views, bindings).
  [[nodiscard]] HRESULT ResizeBuffers(UINT count, UINT width, UINT height, gpu::Format format, UINT flags);
  HRESULT SetFullscreenState(BOOL fullscreen, Output* target);
  HRESULT GetFullscreenState(BOOL* fullscreen, Output** target) const;
  HRESULT GetDesc(SwapChainDesc* desc) const;
  HRESULT GetContainingOutput(Output** out) const;

 private:
  friend class Factory;
  friend std::vector<PresentRecord> test::TakePresentLog(SwapChain*);
  SwapChain() : gpu::Object(gpu::ObjectKind::SwapChain) {}
  ~SwapChain() override;  // the window's Vulkan swap chain goes with it
  [[nodiscard]] HRESULT MakeBackBuffer();
  void Log(UINT syncInterval, UINT flags, bool shown);

  gpu::Ref<gpu::Device> device_;
  gpu::Ref<gpu::Texture2D> backBuffer_;
  gpu::Ref<Output> target_;
  SwapChainDesc desc_;
  u64 frame_ = 0;
  std::deque<PresentRecord> log_;
};

HRESULT CreateFactory(Factory** out);
// The first adapter of a new factory (for devices made without one).
HRESULT DefaultAdapter(Adapter** out);

// ---- the display as configured ----------------------------------------------

struct DisplayOutput {
  std::u16string name = u"\\\\.\\DISPLAY1";
  RectL desktop{0, 0, 1920, 1080};
  std::vector<ModeDesc> modes;  // listed for every display format, format left unknown
  UINT currentFrequency = 60;   // the monitor mode's frequency in Hz (below 2: default)
};

struct DisplayConfig {
  std::u16string adapterName = u"Talvaren software device";
  u64 videoMemory = u64{2} << 30;
  std::vector<DisplayOutput> outputs;
  bool compositionRate = true;  // the desktop compositor reports a rate
  Rational refreshRate{60, 1};
};

// One output at 1920x1080 offering the common modes at 60 Hz (and 1920x1080
// also at 120 Hz), with a 60 Hz composition rate.
DisplayConfig DefaultDisplayConfig();
void SetDisplayConfig(const DisplayConfig& config);
DisplayConfig GetDisplayConfig();

// The current display settings of an output's monitor.
struct MonitorMode {
  UINT Width = 0;
  UINT Height = 0;
  UINT Frequency = 0;
};
[[nodiscard]] BOOL GetMonitorMode(MonitorHandle monitor, MonitorMode* out);

// The desktop compositor's timing; fails when it reports no rate.
struct CompositionTiming {
  Rational RefreshRate;
  Rational ComposeRate;
  u64 RefreshPeriod = 0;  // in performance-counter ticks
};
HRESULT GetCompositionTimingInfo(WindowHandle window, CompositionTiming* out);

// What a present hands over.
struct PresentedFrame {
  const SwapChain* swapChain;
  WindowHandle window;
  u64 frame;
  UINT syncInterval;
  UINT width, height;
  gpu::Format format;
  UINT rowPitch;
  const u8* pixels;  // sample 0 of buffer 0; null for a window that shows none
};
// `wantsPixels` (empty: every window's) says whether a window shows the
// pixels of its frames; the others' reach the hook without them, and a
// device's back buffer is not read back for them.
void SetPresentHook(std::function<void(const PresentedFrame&)> hook,
                    std::function<bool(WindowHandle)> wantsPixels = {});
// Client size of a window, for sizes of 0 (default: the first output's size).
void SetWindowSizeProvider(std::function<bool(WindowHandle, UINT*, UINT*)> provider);

}  // namespace plat::dxgi

namespace plat::test {

std::vector<dxgi::PresentRecord> TakePresentLog(dxgi::SwapChain* swapChain);
// Back to the default display, no hook and no size provider.
void ResetDisplayConfig();

}  // namespace plat::test
