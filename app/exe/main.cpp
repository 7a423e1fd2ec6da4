// Process entry: chooses the platform backend and runs the game.
#include <cstdio>

#include "app/memory_blocks.h"
#include "engine/core/system.h"
#include "platform/platform.h"

namespace {

// The engine start as far as it is built: blocks, system object, heaps.
int Run() {
  if (!ReserveMemory()) {
    std::fprintf(stderr, "talvaren: could not reserve the game's memory blocks\n");
    return 1;
  }
  orgl::S_SYSTEM_CONFIG config{{0, 64, 1, 1}, nullptr};
  orgl::CDX11System* system = orgl::CDX11System::Create(g_pDeviceBlock, kDeviceBlockSize, &config);
  if (!system) {
    std::fprintf(stderr, "talvaren: could not create the engine system object\n");
    return 1;
  }
  SetupHeaps();
  std::printf("talvaren: heaps ready (main %llu MB, file %llu MB, sound %llu MB)\n",
              static_cast<unsigned long long>(g_MainHeap.GetTotalSize() >> 20),
              static_cast<unsigned long long>(g_FileHeap.GetTotalSize() >> 20),
              static_cast<unsigned long long>(g_SoundHeap.GetTotalSize() >> 20));
  orgl::ReleaseResourceRef(system);
  return 0;
}

}  // namespace

int main() {
  plat::Config config;
  config.backend = plat::Backend::Auto;
  plat::Init(config);
  int rc = Run();
  ReleaseMemory();
  plat::Shutdown();
  return rc;
}
