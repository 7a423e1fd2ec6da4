#pragma once
// Validation of translated SPIR-V modules as `spirv-val --target-env
// vulkan1.1` does (the executor's Vulkan version), through the SPIR-V
// tools' static library linked into the scan only.
#include <span>
#include <string>

#include "platform/types.h"

namespace talv::shader_scan {

// False when the tool was built without the SPIR-V tools library: modules
// are then not validated.
bool SpirvValidationAvailable();

// True when the module is valid for the executor's target; false with the
// validator's message (one line) in *message otherwise. Thread-safe.
[[nodiscard]] bool ValidateSpirv(std::span<const u32> words, std::string* message);

}  // namespace talv::shader_scan
