/*
 * Finds the shader sets in a game folder's archives and reports for each shader whether it
 * translates to a valid SPIR-V module. RunScan starts ScanGameFolder, which builds the engine's
 * system object and archive manager, loads the archive files one by one and passes their bytes to
 * ScanShaderSet. That appends a result for each shader to the report, which RunScan then turns
 * into lines and an exit status. The archive manager is a global built on the system's heap, so it
 * is created after the system and destroyed before it, and one scan must end before another
 * begins.
 */
#include "tools/shader_scan/shader_scan.h"

#include <memory>

#include "engine/core/link_data.h"
#include "engine/core/link_data_format.h"
#include "engine/core/resource.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/shader/shader_file.h"
#include "platform/file.h"
#include "tools/shader_scan/spirv_validation.h"

namespace talv::shader_scan {

namespace {

namespace gpu = plat::gpu;

// Indexed by the stage number of a shader-set file, so the order must follow that of the eSFS
// values.
constexpr gpu::Stage kFileStages[orgl::eSFS_COUNT] = {gpu::Stage::Vertex, gpu::Stage::Pixel,    gpu::Stage::Hull,
                                                      gpu::Stage::Domain, gpu::Stage::Geometry, gpu::Stage::Compute};
// The heap the scan's system object, archive manager and loaded files use.
constexpr u64 kScanHeapBytes = u64{256} << 20;

const char* FailureText(orgl::E_LINK_DATA_FAILURE kind) {
  switch (kind) {
    case orgl::eLINK_DATA_NO_FILE_SYSTEM: return "no file system";
    case orgl::eLINK_DATA_NO_MOUNT: return "the folder cannot be mounted";
    case orgl::eLINK_DATA_NO_RESOURCES: return "out of resources";
    case orgl::eLINK_DATA_NOT_OPENED: return "an archive is missing or cannot be opened";
    case orgl::eLINK_DATA_NOT_READ: return "an archive header is short";
    case orgl::eLINK_DATA_BAD_HEADER: return "an archive header has another magic or block size";
    default: return "unknown failure";
  }
}

// Releases a loaded shader set at the end of a scope.
struct ReleaseFile {
  void operator()(orgl::CShaderFile* file) const { orgl::ReleaseOwnedResource(file); }
};

}  // namespace

u32 ScanReport::Untranslated() const {
  u32 n = 0;
  for (const ShaderResult& s : shaders) n += !s.translated;
  return n;
}

// Only translated shaders count here, so Failures can add this to Untranslated without counting a
// shader twice.
u32 ScanReport::Invalid() const {
  u32 n = 0;
  for (const ShaderResult& s : shaders) n += s.translated && !s.invalidSpirv.empty();
  return n;
}

bool ScanShaderSet(std::span<const u8> file, const std::string& label, gpu::ShaderTranslator& translator,
                   bool validate, std::vector<ShaderResult>* out) {
  orgl::CByteArrayInputStream stream;
  // An empty span may have a null pointer, so the stream gets a valid address with a length of
  // zero.
  stream.Open(file.empty() ? reinterpret_cast<const u8*>("") : file.data(), 0, file.size());
  // A null result is how the scan tells other archive files from shader sets. The deleter releases
  // the set on leaving the function.
  std::unique_ptr<orgl::CShaderFile, ReleaseFile> set(orgl::CShaderFile::Load(&stream, nullptr, nullptr));
  if (!set) return false;
  // The name can be null, and a null pointer must not be added to a std::string.
  const std::string name = label + " \"" + (set->GetName() ? set->GetName() : "") + "\"";
  for (u32 stage = 0; stage < orgl::eSFS_COUNT; ++stage) {
    const u32 count = set->GetShaderCount(stage);
    for (u32 i = 0; i < count; ++i) {
      u32 size = 0;
      const u8* code = set->GetBytecode(stage, i, &size);
      if (!code) break;  // the loader checked every record: past the stage's records
      ShaderResult r;
      r.set = name;
      r.stage = kFileStages[stage];
      r.index = i;
      gpu::TranslateInput in;
      in.container = {code, size};
      in.stage = r.stage;
      // Domain shaders are translated with a common tessellator set-up: the
      // scan looks at each shader alone.
      if (r.stage == gpu::Stage::Domain) {
        in.tessellatorOutput = gpu::TessellatorOutput::TriangleCw;
        in.partitioning = gpu::TessellatorPartitioning::Integer;
      }
      gpu::TranslatedShader translated;
      r.translated = translator.Translate(in, &translated, &r.reason);
      // A translated shader keeps no reason, even if the translator left a message.
      if (r.translated) r.reason.clear();
      // An empty invalidSpirv means a valid module to Invalid and FormatResult, so a rejection
      // without a message still needs some text.
      if (r.translated && validate && !ValidateSpirv(translated.spirv, &r.invalidSpirv) && r.invalidSpirv.empty())
        r.invalidSpirv = "rejected";
      // The translator's own program check lists them: the program is walked once.
      r.gaps = std::move(translated.program.silentGaps);
      out->push_back(std::move(r));
    }
  }
  return true;
}

bool ScanGameFolder(const std::string& hostRoot, gpu::ShaderTranslator& translator, ScanReport* report,
                    std::string* error) {
  // The engine's system object (heap, file system) and archive manager.
  report->validated = SpirvValidationAvailable();
  // Everything the engine allocates during the scan lies in this block. It is freed when the
  // function returns, after the system has been released.
  std::unique_ptr<u8[]> block(new u8[kScanHeapBytes]);
  const orgl::S_SYSTEM_CONFIG config{{2, 64, 4, 1}, nullptr};  // the hard-disk device
  orgl::CDX11System* system = orgl::CDX11System::Create(block.get(), kScanHeapBytes, &config);
  if (!system) {
    *error = "no system object";
    return false;
  }
  const std::string root = plat::HostPathToWindows(hostRoot);
  // The setup only points into root, which therefore has to outlive the call that reads it.
  const orgl::S_LINK_DATA_SETUP setup{nullptr, root.c_str()};
  orgl::S_LINK_DATA_FAILURE failure;
  bool ok = orgl::CreateLinkDataManager(system->GetAllocator(), &setup, &failure);
  if (!ok) {
    *error = "the archives of " + hostRoot + " do not open: " + FailureText(failure.kind) + " (archive " +
             std::to_string(failure.archive) + ")";
  } else {
    // Ids without an entry, or with nothing stored, are passed over and appear in no count.
    for (u32 id = 0; id < orgl::kLinkDataWrapId; ++id) {
      orgl::S_LINK_DATA_ENTRY entry{};
      if (!orgl::g_pLinkDataManager->GetEntry(id, &entry) || entry.storedSize == 0) continue;
      u32 size = 0;
      void* bytes = orgl::g_pLinkDataManager->LoadById(id, nullptr, system->GetAllocator(), 0, 0, true,
                                                       entry.unpackedSize != 0, &size, nullptr);
      if (!bytes) {
        // A file that does not load neither stops the scan nor changes the exit status, which
        // looks at shaders only. It shows up in the summary as unreadable.
        ++report->unread;
        continue;
      }
      ++report->files;
      // Bytes that are not a shader set leave the results untouched, since ScanShaderSet returns
      // false before it appends anything.
      if (ScanShaderSet({static_cast<const u8*>(bytes), size}, "file " + std::to_string(id), translator,
                        report->validated, &report->shaders))
        ++report->sets;
      // Freeing each file before the next keeps the need for heap down to one loaded file beside
      // the engine's own objects.
      system->GetAllocator()->Free(bytes);
    }
  }
  // Both steps also run when the archives did not open, so the system is released on that road
  // too.
  orgl::DestroyLinkDataManager();
  orgl::ReleaseResourceRef(system);
  return ok;
}

std::string FormatResult(const ShaderResult& r) {
  std::string line = r.set + " " + gpu::StageName(r.stage) + " " + std::to_string(r.index) + ": ";
  // A failed translation comes first, since such a shader has no module to judge. The gaps follow
  // whatever the outcome, as in "ok uses: umul".
  line += !r.translated                ? "FAILS (" + r.reason + ")"
          : !r.invalidSpirv.empty() ? "INVALID SPIR-V (" + r.invalidSpirv + ")"
                                    : std::string("ok");
  for (size_t i = 0; i < r.gaps.size(); ++i) line += (i ? ", " : " uses: ") + r.gaps[i];
  return line;
}

int RunScan(const std::string& hostRoot, gpu::ShaderTranslator& translator, std::string* output) {
  ScanReport report;
  std::string error;
  if (!ScanGameFolder(hostRoot, translator, &report, &error)) {
    *output = error + "\n";
    return 2;
  }
  output->clear();
  for (const ShaderResult& r : report.shaders) *output += FormatResult(r) + "\n";
  *output += translator.Version() + ": " + std::to_string(report.files) + " files (" + std::to_string(report.unread) +
             " unreadable), " + std::to_string(report.sets) + " shader sets, " + std::to_string(report.shaders.size()) +
             " shaders, " + std::to_string(report.Untranslated()) + " do not translate, " +
             (report.validated ? std::to_string(report.Invalid()) + " give invalid SPIR-V"
                               : std::string("SPIR-V not validated (built without the SPIR-V tools)")) +
             "\n";
  // Known gaps and unreadable files do not count as failures. A folder whose archives open but
  // hold no shader set gives 0.
  return report.Failures() ? 1 : 0;
}

}  // namespace talv::shader_scan
