/*
 * Checks the DXGI layer and the marker library through their public calls, against the CPU device
 * that the base fixture supplies as dev. The usual path runs from the factory to an adapter and
 * its output, or from the factory to a swap chain whose back buffer is drawn to, presented and
 * resized. Display configuration, present hook and marker switches are set through free functions,
 * not on the objects under test. Tests therefore assert the default behaviour first and change the
 * settings afterwards, so the order of statements inside a test matters.
 */
#include <gtest/gtest.h>

#include "platform/gpu/context.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/markers.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/gpu_test.h"

namespace {

using namespace plat;
using namespace plat::gpu;
using namespace plat::dxgi;

// Holds one factory per test, and a window handle that is just the address of a member: non-null
// and distinct, with no real window behind it.
class GpuDxgi : public talv::testing::GpuTest {
 protected:
  void SetUp() override { ASSERT_EQ(CreateFactory(factory.Put()), S_OK); }
  void ReleaseObjects() override { factory = nullptr; }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so
  // compile only in void functions.
  Ref<Output> FirstOutput() {
    Ref<Adapter> adapter;
    EXPECT_EQ(factory->EnumAdapters(0, adapter.Put()), S_OK);
    Ref<Output> output;
    EXPECT_EQ(adapter->EnumOutputs(0, output.Put()), S_OK);
    return output;
  }
  // Fields not set here keep the defaults of SwapChainDesc: one buffer, windowed, discard. Tests
  // change single fields on top of this valid description.
  SwapChainDesc ChainDesc(UINT w, UINT h) {
    SwapChainDesc d;
    d.BufferDesc.Width = w;
    d.BufferDesc.Height = h;
    d.BufferDesc.Format = Format::B8G8R8A8_UNORM;
    d.BufferUsage = USAGE_RENDER_TARGET_OUTPUT | USAGE_SHADER_INPUT;
    d.OutputWindow = window;
    return d;
  }

  int windowObject = 0;
  HWND window = reinterpret_cast<HWND>(&windowObject);
  Ref<Factory> factory;
};

TEST_F(GpuDxgi, AdaptersOutputsAndModes) {
  Ref<Adapter> adapter;
  ASSERT_EQ(factory->EnumAdapters(0, adapter.Put()), S_OK);
  Ref<Adapter> none;
  EXPECT_EQ(factory->EnumAdapters(1, none.Put()), DXGI_ERROR_NOT_FOUND);
  AdapterDesc ad;
  ASSERT_EQ(adapter->GetDesc(&ad), S_OK);
  EXPECT_EQ(std::u16string(ad.Description), u"Talvaren software device");

  Ref<Output> output = FirstOutput();
  OutputDesc od;
  ASSERT_EQ(output->GetDesc(&od), S_OK);
  EXPECT_EQ(std::u16string(od.DeviceName), u"\\\\.\\DISPLAY1");
  EXPECT_EQ(od.DesktopCoordinates.right, 1920);

  // The count first, then the list; a short list says so.
  UINT count = 0;
  ASSERT_EQ(output->GetDisplayModeList(Format::R8G8B8A8_UNORM, 0, &count, nullptr), S_OK);
  // Nine is the number of modes in the default configuration; changing DefaultDisplayConfig means
  // changing this count.
  ASSERT_EQ(count, 9u);
  std::vector<ModeDesc> modes(count);
  ASSERT_EQ(output->GetDisplayModeList(Format::R8G8B8A8_UNORM, 0, &count, modes.data()), S_OK);
  EXPECT_EQ(modes[0].Width, 640u);
  EXPECT_EQ(modes[0].Format, Format::R8G8B8A8_UNORM);
  // The vector still has room for nine entries, so the count of 2 alone must cause the error.
  UINT few = 2;
  EXPECT_EQ(output->GetDisplayModeList(Format::R8G8B8A8_UNORM, 0, &few, modes.data()), DXGI_ERROR_MORE_DATA);
  EXPECT_EQ(few, 2u);
  // R32_FLOAT has no DISPLAY capability in the format table. That is a successful answer with no
  // modes, not an error.
  EXPECT_EQ(output->GetDisplayModeList(Format::R32_FLOAT, 0, &count, nullptr), S_OK);
  EXPECT_EQ(count, 0u);

  // Closest match: resolution first, then the refresh rate.
  ModeDesc want{1900, 1000, {100, 1}, Format::R8G8B8A8_UNORM};
  ModeDesc got;
  // 1900x1000 is nearest to 1920x1080, which exists at 60 and 120 Hz. The wanted 100 Hz is 20 away
  // from 120 and 40 away from 60, so 120 wins.
  ASSERT_EQ(output->FindClosestMatchingMode(&want, &got, nullptr), S_OK);
  EXPECT_EQ(got.Width, 1920u);
  EXPECT_EQ(got.RefreshRate, (Rational{120, 1}));
  // An unknown format is refused without a device and accepted with one. The 0/0 rate is
  // unspecified and comes back as 60/1.
  want = {1280, 720, {0, 0}, Format::UNKNOWN};
  EXPECT_EQ(output->FindClosestMatchingMode(&want, &got, nullptr), DXGI_ERROR_INVALID_CALL);
  ASSERT_EQ(output->FindClosestMatchingMode(&want, &got, dev->device), S_OK);
  EXPECT_EQ(got.Height, 720u);
  EXPECT_EQ(got.RefreshRate, (Rational{60, 1}));
  // A width without a height is refused, even though format and rate are given.
  want = {1280, 0, {60, 1}, Format::R8G8B8A8_UNORM};
  EXPECT_EQ(output->FindClosestMatchingMode(&want, &got, nullptr), DXGI_ERROR_INVALID_CALL);

  // Without outputs.
  DisplayConfig c = DefaultDisplayConfig();
  c.outputs.clear();
  // The adapter was obtained before this change, so the lookup below shows that outputs are read
  // from the current configuration, not from a copy made at creation.
  SetDisplayConfig(c);
  Ref<Output> missing;
  EXPECT_EQ(adapter->EnumOutputs(0, missing.Put()), DXGI_ERROR_NOT_FOUND);
}

TEST_F(GpuDxgi, MonitorModeAndCompositionRateFollowTheConfiguration) {
  Ref<Output> output = FirstOutput();
  OutputDesc od;
  output->GetDesc(&od);
  MonitorMode mode;
  // The result is a BOOL, so 1 means success here, unlike the HRESULT calls around it where S_OK
  // is 0.
  ASSERT_EQ(GetMonitorMode(od.Monitor, &mode), 1);
  EXPECT_EQ(mode.Width, 1920u);
  EXPECT_EQ(mode.Frequency, 60u);
  EXPECT_EQ(GetMonitorMode(nullptr, &mode), 0);
  CompositionTiming timing;
  ASSERT_EQ(GetCompositionTimingInfo(window, &timing), S_OK);
  EXPECT_EQ(timing.RefreshRate, (Rational{60, 1}));

  DisplayConfig c = DefaultDisplayConfig();
  c.compositionRate = false;
  c.outputs[0].currentFrequency = 1;  // "default": callers treat it as unknown
  c.outputs[0].desktop = {0, 0, 1280, 720};
  SetDisplayConfig(c);
  EXPECT_TRUE(FAILED(GetCompositionTimingInfo(window, &timing)));
  // The monitor handle dates from before the new configuration and still resolves. The height of
  // 720 comes from the new desktop rectangle.
  ASSERT_EQ(GetMonitorMode(od.Monitor, &mode), 1);
  EXPECT_EQ(mode.Frequency, 1u);
  EXPECT_EQ(mode.Height, 720u);
}

TEST_F(GpuDxgi, SwapChainResizeAndPresent) {
  Ref<SwapChain> chain;
  SwapChainDesc d = ChainDesc(64, 32);
  ASSERT_EQ(factory->CreateSwapChain(dev->device, &d, chain.Put()), S_OK);
  ASSERT_EQ(factory->MakeWindowAssociation(window, MWA_NO_ALT_ENTER), S_OK);
  EXPECT_EQ(factory->WindowAssociationFlags(), MWA_NO_ALT_ENTER);

  Ref<Texture2D> back;
  ASSERT_EQ(chain->GetBuffer(0, back.Put()), S_OK);
  Texture2DDesc td;
  back->GetDesc(&td);
  EXPECT_EQ(td.Width, 64u);
  // The chain's usage flags arrive as the matching bind flags on the back buffer texture.
  EXPECT_EQ(td.BindFlags, BIND_RENDER_TARGET | BIND_SHADER_RESOURCE);
  Ref<Texture2D> other;
  EXPECT_EQ(chain->GetBuffer(1, other.Put()), DXGI_ERROR_INVALID_CALL);
  Ref<RenderTargetView> rtv;
  ASSERT_EQ(dev->device->CreateRenderTargetView(back.get(), nullptr, rtv.Put()), S_OK);
  const f32 blue[4] = {0, 0, 1, 1};
  dev->context->ClearRenderTargetView(rtv.get(), blue);
  RenderTargetView* targets[] = {rtv.get()};
  dev->context->OMSetRenderTargets(1, targets, nullptr);
  dev->context->Draw(3, 0);  // its record holds the target until the resize

  std::vector<PresentedFrame> frames;
  std::vector<u8> firstPixel;
  // The stored frame keeps only the pixel pointer, so the bytes needed later are copied out while
  // the hook runs.
  SetPresentHook([&](const PresentedFrame& f) {
    frames.push_back(f);
    firstPixel.assign(f.pixels, f.pixels + 4);
  });
  ASSERT_EQ(chain->Present(1, 0), S_OK);
  ASSERT_EQ(chain->Present(0, PRESENT_TEST), S_OK);
  // An interval of 5 is refused, and the checks below show that such a call reaches neither the
  // hook nor the log.
  EXPECT_EQ(chain->Present(5, 0), DXGI_ERROR_INVALID_CALL);
  // Three calls give one frame: the test present is logged but not handed to the hook.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].width, 64u);
  EXPECT_EQ(frames[0].format, Format::B8G8R8A8_UNORM);
  EXPECT_EQ(frames[0].window, window);
  EXPECT_EQ(firstPixel, (std::vector<u8>{255, 0, 0, 255}));  // blue in BGRA order
  std::vector<PresentRecord> log = test::TakePresentLog(chain.get());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].shown);
  EXPECT_EQ(log[0].syncInterval, 1u);
  EXPECT_EQ(log[0].frame, 1u);
  EXPECT_FALSE(log[1].shown);
  EXPECT_EQ(log[1].flags, PRESENT_TEST);

  // Resizing needs every reference to the buffer gone: ours, the view's and the binding's.
  EXPECT_EQ(chain->ResizeBuffers(2, 128, 96, Format::UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
  // Dropping these two is not enough, because OMSetRenderTargets left the view bound in the
  // context. ClearState releases that last hold.
  back = nullptr;
  rtv = nullptr;
  EXPECT_EQ(chain->ResizeBuffers(2, 128, 96, Format::UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
  dev->context->ClearState();
  ASSERT_EQ(chain->ResizeBuffers(2, 128, 96, Format::UNKNOWN, 0), S_OK);
  // The earlier Draw's record held the target too; a successful resize leaves no such records
  // behind.
  EXPECT_TRUE(test::TakeDrawRecords(dev->device).empty());
  SwapChainDesc now;
  chain->GetDesc(&now);
  EXPECT_EQ(now.BufferCount, 2u);
  EXPECT_EQ(now.BufferDesc.Width, 128u);
  // Passing UNKNOWN to the resize kept the format the chain already had.
  EXPECT_EQ(now.BufferDesc.Format, Format::B8G8R8A8_UNORM);
  // Zero sizes take the window's.
  SetWindowSizeProvider([&](WindowHandle w, UINT* width, UINT* height) {
    // Returning false tells the caller that this provider has no size for the window.
    if (w != window) return false;
    *width = 320;
    *height = 200;
    return true;
  });
  ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, Format::R8G8B8A8_UNORM_SRGB, 0), S_OK);
  ASSERT_EQ(chain->GetBuffer(0, back.Put()), S_OK);
  back->GetDesc(&td);
  EXPECT_EQ(td.Width, 320u);
  EXPECT_EQ(td.Format, Format::R8G8B8A8_UNORM_SRGB);
  chain->Present(1, 0);
  // Entry 0 is the new present because the earlier TakePresentLog call emptied the log.
  EXPECT_EQ(test::TakePresentLog(chain.get())[0].width, 320u);
  // The hook captures locals of this test by reference, so it must be gone before they are.
  SetPresentHook(nullptr);
}

TEST_F(GpuDxgi, FullScreenStateAndTheMissingOutput) {
  Ref<SwapChain> chain;
  SwapChainDesc d = ChainDesc(16, 16);
  ASSERT_EQ(factory->CreateSwapChain(dev->device, &d, chain.Put()), S_OK);
  Ref<Output> output = FirstOutput();
  ASSERT_EQ(chain->SetFullscreenState(1, output.get()), S_OK);
  BOOL full = 0;
  Ref<Output> target;
  ASSERT_EQ(chain->GetFullscreenState(&full, target.Put()), S_OK);
  EXPECT_EQ(full, 1);
  EXPECT_EQ(target, output);
  // A target output only goes with full screen; leaving it takes a null target.
  EXPECT_EQ(chain->SetFullscreenState(0, output.get()), DXGI_ERROR_INVALID_CALL);
  ASSERT_EQ(chain->SetFullscreenState(0, nullptr), S_OK);
  // The target pointer is optional when only the state is wanted.
  chain->GetFullscreenState(&full, nullptr);
  EXPECT_EQ(full, 0);

  DisplayConfig c = DefaultDisplayConfig();
  c.outputs.clear();
  SetDisplayConfig(c);
  EXPECT_EQ(chain->SetFullscreenState(1, nullptr), DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  Ref<Output> containing;
  EXPECT_EQ(chain->GetContainingOutput(containing.Put()), DXGI_ERROR_NOT_FOUND);
  // Creating a chain directly in full screen needs an output just as switching to it does.
  d.Windowed = 0;
  Ref<SwapChain> second;
  EXPECT_EQ(factory->CreateSwapChain(dev->device, &d, second.Put()), DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);

  // Descriptions DXGI refuses, and an injected failure.
  d = ChainDesc(16, 16);
  // ChainDesc makes the description windowed again, so the missing outputs can't be the cause of
  // the refusals below. Each case spoils one field only.
  d.BufferCount = 0;
  EXPECT_EQ(factory->CreateSwapChain(dev->device, &d, second.Put()), DXGI_ERROR_INVALID_CALL);
  d = ChainDesc(16, 16);
  d.BufferDesc.Format = Format::BC1_UNORM;
  EXPECT_EQ(factory->CreateSwapChain(dev->device, &d, second.Put()), DXGI_ERROR_INVALID_CALL);
  d = ChainDesc(16, 16);
  d.OutputWindow = nullptr;
  EXPECT_EQ(factory->CreateSwapChain(dev->device, &d, second.Put()), DXGI_ERROR_INVALID_CALL);
  d = ChainDesc(16, 16);
  // The argument picks which creation fails: 1 the first, 2 the one after it. Both must surface as
  // E_OUTOFMEMORY.
  test::FailGpuCreation(1);
  EXPECT_EQ(factory->CreateSwapChain(dev->device, &d, second.Put()), E_OUTOFMEMORY);
  test::FailGpuCreation(2);  // the back buffer
  EXPECT_EQ(factory->CreateSwapChain(dev->device, &d, second.Put()), E_OUTOFMEMORY);
  // None of the failed calls above may have left a chain behind.
  EXPECT_EQ(second, nullptr);
}

TEST_F(GpuDxgi, MarkerLibraryLoadsAndCanFail) {
  EXPECT_EQ(LoadMarkerLibrary("d3d8.dll"), nullptr);
  // The name matches whatever its case, and only a successful load is counted.
  MarkerLibrary* lib = LoadMarkerLibrary("D3D9.DLL");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(test::MarkerLibraryLoads(), 1);
  auto begin = reinterpret_cast<PerfBeginEventFn>(GetMarkerProc(lib, "D3DPERF_BeginEvent"));
  auto end = reinterpret_cast<PerfEndEventFn>(GetMarkerProc(lib, "D3DPERF_EndEvent"));
  ASSERT_NE(begin, nullptr);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(GetMarkerProc(lib, "D3DPERF_SetMarker"), nullptr);
  // Begin returns the nesting level before it opens its event, end the level after closing one: 0,
  // 1, then 1, 0. An end with nothing open returns -1.
  EXPECT_EQ(begin(0xFF00FF00, u"frame"), 0);
  EXPECT_EQ(begin(0xFF0000FF, u"shadows"), 1);
  EXPECT_EQ(end(), 1);
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(end(), -1);
  std::vector<test::MarkerEvent> events = test::TakeMarkerEvents();
  // Two begins and two ends; the unbalanced third end leaves no event.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].name, u"shadows");
  EXPECT_EQ(events[1].colour, 0xFF0000FFu);
  EXPECT_FALSE(events[1].viaAnnotation);
  FreeMarkerLibrary(lib);

  test::SetMarkerFunctionsAvailable(false);
  // The library can load while its functions are missing, so callers need to check both results.
  lib = LoadMarkerLibrary("d3d9.dll");
  EXPECT_EQ(GetMarkerProc(lib, "D3DPERF_BeginEvent"), nullptr);
  test::SetMarkerLibraryAvailable(false);
  EXPECT_EQ(LoadMarkerLibrary("d3d9.dll"), nullptr);
  // The load refused just above is not counted: the two are D3D9.DLL and the first d3d9.dll.
  EXPECT_EQ(test::MarkerLibraryLoads(), 2);

  // The annotation interface is there or not, by configuration.
  Annotation* a = nullptr;
  ASSERT_EQ(dev->context->QueryAnnotation(&a), S_OK);
  EXPECT_EQ(a->BeginEvent(u"pass"), 0);
  a->SetMarker(u"here");
  EXPECT_EQ(a->EndEvent(), 0);
  a->Release();
  // The begin, the marker and the end make one event each.
  EXPECT_EQ(test::TakeMarkerEvents().size(), 3u);
  test::SetAnnotationInterfaceAvailable(false);
  EXPECT_EQ(dev->context->QueryAnnotation(&a), E_NOINTERFACE);
  // The variable still held the released pointer, so null here shows that the failing query clears
  // it.
  EXPECT_EQ(a, nullptr);
}

}  // namespace
