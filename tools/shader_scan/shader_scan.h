#pragma once
// The shader scan: every shader of every shader set in a game folder's
// archives, read with the engine's shader-set reader and put through the
// translator the Vulkan executor uses, its SPIR-V validated as the executor's
// Vulkan target needs it. Each shader is reported as translating or not
// (with the reason), its module as valid or not (with the validator's
// message), with what it uses that the translator takes but gets wrong.
#include <span>
#include <string>
#include <vector>

#include "platform/gpu/shader_translator.h"

namespace talv::shader_scan {

struct ShaderResult {
  std::string set;  // where the set came from and its name
  plat::gpu::Stage stage = plat::gpu::Stage::Vertex;
  u32 index = 0;  // record of the stage in the set
  bool translated = false;
  std::string reason;             // why it does not translate
  std::string invalidSpirv;       // the validator's message when the module is invalid
  std::vector<std::string> gaps;  // what it uses that translates wrong
};

struct ScanReport {
  u32 files = 0;   // archive files read
  u32 sets = 0;    // of them shader sets
  u32 unread = 0;  // files that did not load (damaged, or beyond the scan's heap)
  bool validated = false;  // the translated modules went through the validator
  std::vector<ShaderResult> shaders;
  u32 Untranslated() const;
  u32 Invalid() const;  // translated to an invalid module
  u32 Failures() const { return Untranslated() + Invalid(); }
};

// The shaders of one shader-set file (`label` names it in the results),
// each translated and, when `validate`, its module validated; false when the
// bytes are not a shader set the engine loads.
[[nodiscard]] bool ScanShaderSet(std::span<const u8> file, const std::string& label,
                                 plat::gpu::ShaderTranslator& translator, bool validate,
                                 std::vector<ShaderResult>* out);

// Every archive file of the game folder at `hostRoot` (a host path) that is
// a shader set, validated when the validator is built in; false with the
// reason when the archives cannot be opened.
[[nodiscard]] bool ScanGameFolder(const std::string& hostRoot, plat::gpu::ShaderTranslator& translator,
                                  ScanReport* report, std::string* error);

// One line a shader: "<set> <stage> <index>: ok", ": FAILS (reason)" or
// ": INVALID SPIR-V (message)", followed by " uses: gap, gap" when it uses
// known gaps.
std::string FormatResult(const ShaderResult& result);

// The whole tool: a line a shader and the summary in *output; the exit
// status: 0 every shader translates to a valid module, 1 some do not, 2 the
// scan could not run (the reason in *output).
[[nodiscard]] int RunScan(const std::string& hostRoot, plat::gpu::ShaderTranslator& translator, std::string* output);

}  // namespace talv::shader_scan
