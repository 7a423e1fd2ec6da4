// shader_scan FOLDER: lists every shader of the game folder's shader sets,
// whether it translates for the Vulkan executor to a valid SPIR-V module and
// the known gaps it uses.
// Exit status: 0 all translate to valid modules, 1 some do not, 2 the scan
// could not run.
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
  if (!translator) {
    std::fprintf(stderr, "shader_scan: no shader translator: %s\n", error.c_str());
  } else {
    std::string output;
    status = talv::shader_scan::RunScan(argv[1], *translator, &output);
    std::fprintf(status == 2 ? stderr : stdout, "%s%s", status == 2 ? "shader_scan: " : "", output.c_str());
  }
  plat::Shutdown();
  return status;
}
