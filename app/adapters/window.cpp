// The application window as the main loop and the swap chain reach it.
#include "app/adapters/window.h"

#include "app/app_window.h"
#include "app/settings.h"
#include "platform/window.h"

namespace {

// The window and the display settings; the window's message pump.
class CWindowServices final : public IDisplayInfo, public IMessagePump {
 public:
  void GetDesktopSize(u32* width, u32* height) override {
    *width = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CXSCREEN));
    *height = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CYSCREEN));
  }
  u32 GetDesktopAspectClass() override { return g_AppWindow.m_desktopAspectClass; }
  bool IsFullScreen() override { return g_AppWindow.m_fullScreen != 0; }
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetResolutionDisplayHeight() override { return ::GetResolutionDisplayHeight(); }
  void PumpMessages() override { g_AppWindow.PumpMessages(); }
};

CWindowServices g_window;

}  // namespace

namespace adapters {

IDisplayInfo* WindowDisplay() { return &g_window; }
IMessagePump* WindowMessagePump() { return &g_window; }

// Frames the device shows through the window's Vulkan surface never come
// here: this shows those of a device without Vulkan.
void PresentToWindow(const plat::dxgi::PresentedFrame& frame) {
  // Back buffers keep red or blue first.
  const bool redFirst =
      frame.format == plat::gpu::Format::R8G8B8A8_UNORM || frame.format == plat::gpu::Format::R8G8B8A8_UNORM_SRGB;
  plat::PresentWindowPixels(frame.window, frame.pixels, frame.width, frame.height, frame.rowPitch,
                            redFirst ? plat::PixelOrder::Rgba : plat::PixelOrder::Bgra);
}

}  // namespace adapters
