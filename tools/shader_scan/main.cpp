// shader_scan FOLDER: lists every shader of the game folder's shader sets,
// whether it translates for the Vulkan executor and the known gaps it uses.
// Exit status: 0 all translate, 1 some do not, 2 the scan could not run.
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tools/shader_scan/shader_scan.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shader_scan GAME_FOLDER\n");
    return 2;
  }
  plat::Config config;
  config.backend = plat::Backend::Headless;
  plat::Init(config);
  std::string error;
  std::unique_ptr<plat::gpu::ShaderTranslator> translator = plat::gpu::LoadVkd3dShaderTranslator(&error);
  int status = 2;
  talv::shader_scan::ScanReport report;
  if (!translator) {
    std::fprintf(stderr, "shader_scan: no shader translator: %s\n", error.c_str());
  } else if (!talv::shader_scan::ScanGameFolder(argv[1], *translator, &report, &error)) {
    std::fprintf(stderr, "shader_scan: %s\n", error.c_str());
  } else {
    for (const talv::shader_scan::ShaderResult& r : report.shaders)
      std::printf("%s\n", talv::shader_scan::FormatResult(r).c_str());
    std::printf("%s: %u files (%u unreadable), %u shader sets, %zu shaders, %u do not translate\n",
                translator->Version().c_str(), report.files, report.unread, report.sets, report.shaders.size(),
                report.Failures());
    status = report.Failures() ? 1 : 0;
  }
  plat::Shutdown();
  return status;
}
