#include "tools/shader_scan/spirv_validation.h"

#if TALV_HAVE_SPIRV_TOOLS
#include <spirv-tools/libspirv.h>
#endif

namespace talv::shader_scan {

#if TALV_HAVE_SPIRV_TOOLS

namespace {

// The validator's message on one line: its text, then the instruction it
// shows, separated by "; ".
std::string OneLine(const char* text) {
  std::string out;
  std::string line;
  const auto flush = [&] {
    size_t a = line.find_first_not_of(" \t\r");
    size_t b = line.find_last_not_of(" \t\r");
    if (a != std::string::npos) out += (out.empty() ? "" : "; ") + line.substr(a, b - a + 1);
    line.clear();
  };
  for (const char* c = text; *c; ++c) {
    if (*c == '\n') flush();
    else line += *c;
  }
  flush();
  return out;
}

}  // namespace

bool SpirvValidationAvailable() { return true; }

bool ValidateSpirv(std::span<const u32> words, std::string* message) {
  // The executor creates a Vulkan 1.1 instance.
  spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_1);
  spv_validator_options options = spvValidatorOptionsCreate();
  spv_const_binary_t binary{words.data(), words.size()};
  spv_diagnostic diagnostic = nullptr;
  const spv_result_t result = spvValidateWithOptions(context, options, &binary, &diagnostic);
  if (result != SPV_SUCCESS) {
    std::string text = diagnostic && diagnostic->error ? OneLine(diagnostic->error) : "";
    if (text.empty()) text = "rejected (" + std::to_string(static_cast<int>(result)) + ")";
    *message = std::move(text);
  }
  spvDiagnosticDestroy(diagnostic);
  spvValidatorOptionsDestroy(options);
  spvContextDestroy(context);
  return result == SPV_SUCCESS;
}

#else

bool SpirvValidationAvailable() { return false; }

// The scan asks SpirvValidationAvailable first and does not call this.
bool ValidateSpirv(std::span<const u32>, std::string*) { return true; }

#endif

}  // namespace talv::shader_scan
