// Arbitrary bytes as the file of each loader (the first byte picks it, the
// second is argument A) and as an extra-content entry: the load refuses the
// file or builds what it names, and after the unload both heaps hold what
// they held before.
#include <memory>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/data/resources/resource_loaders.h"
#include "game/data/resources/resource_test_support.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/resource_packs.h"
#include "tools/fixtures/rig_data.h"
#include "tools/fixtures/texture_file.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_heap.h"

namespace {

namespace fx = talv::fixtures;

// Id 5 has a row in the file tables, while 1580 lies past their 862 rows and is served by
// extra-content entry 0.
constexpr u32 kModelFile = 3000, kTextureFile = 3001;
constexpr u32 kModelId = 5, kExtraModelId = 1580;

// eKINDS is the number of kinds and the divisor for the first input byte, so a new kind goes
// before it.
enum : u8 { eMODEL, eMODEL_TEXTURE, ePART_MODEL, ePART_TEXTURE, eMOTION_PACK, eRIG_SET, eEXTRA_MODEL, eKINDS };

// Built once and kept for the whole run: the file source, the services and the file tables are
// handed out as pointers to its members, so it must outlive every load.
struct SFuzzWorld {
  CFakeFileSource source{&talv::FuzzFileHeap()};
  ::test::CFakeExtraContent extraContent;
  ::test::CFakeMotionFlags motionFlags;
  // A copy of the defaults, so that the row of kModelId can be filled in; SetResourceFileTables
  // keeps the address, not the contents.
  S_RESOURCE_FILE_TABLES tables = GetDefaultResourceFileTables();

  SFuzzWorld() {
    (void)talv::FuzzGraphicsDevice();
    SetGameDataFileSource(&source, &talv::FuzzHeap());
    g_ResourceServices.extraContent = &extraContent;
    g_ResourceServices.motionFlags = &motionFlags;
    tables.models[kModelId] = {kModelFile, kTextureFile};
    SetResourceFileTables(&tables);
    // Column 16 belongs to motion pack 0 (pack + 16). Row r holds only bit r, so argument 2 agrees
    // with motion 1 alone among these eight rows.
    for (u32 row = 0; row < 8; ++row) motionFlags.bytes[{row, 16}] = static_cast<u8>(1u << row);
  }
};

template <class TCache>
void LoadAndUnload(u32 id, u32 argumentA) {
  // One cache per cache type, made on first use and reused by later inputs. It comes from plain
  // new, so the cache object itself is not a block of the fuzz heap.
  static TCache* cache = [] {
    auto* made = new TCache(true);
    made->GetLoaderA().SetAllocator(&talv::FuzzHeap());
    made->GetLoaderB().SetAllocator(&talv::FuzzHeap());
    return made;
  }();
  cache->Reset(nullptr);
  (void)cache->Request(id, argumentA, false, 0);
  (void)cache->Process(nullptr);
  // Runs after a refused load too: the results above are ignored because refusal is a normal
  // outcome, and only the heap counts decide.
  cache->Release(id, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SFuzzWorld world;
  if (size < 2) return 0;
  // The remainder keeps any byte in range: 9 % 7 = 2 picks ePART_MODEL.
  const u8 kind = data[0] % eKINDS;
  const u32 argumentA = data[1];
  std::vector<u8> file(data + 2, data + size);
  // Counted after the static world exists, so blocks taken by its setup are in both counts and do
  // not look like leaks.
  const u32 mainBlocks = talv::FuzzHeap().CountUsedBlocks(), fileBlocks = talv::FuzzFileHeap().CountUsedBlocks();
  switch (kind) {
    case eMODEL:
      world.source.Set(kModelFile, std::move(file));
      LoadAndUnload<CModelCache>(kModelId, 0);
      break;
    case eMODEL_TEXTURE:
      world.source.Set(kTextureFile, std::move(file));
      LoadAndUnload<CModelTextureCache>(kModelId, argumentA);
      break;
    case ePART_MODEL:
      // 11821 is the archive file of part model 0, just as 12185 and 10820 below are those of part
      // texture 0 and rig set 0.
      world.source.Set(11821, std::move(file));
      LoadAndUnload<CPartModelCache>(0, 0);
      break;
    case ePART_TEXTURE:
      world.source.Set(12185, std::move(file));
      LoadAndUnload<CPartTextureCache>(0, argumentA);
      break;
    case eMOTION_PACK:
      world.source.Set(kDefaultMotionPackFile, std::move(file));
      // The high nibble switches the motion filter on and the low nibble is its value: 0x12 gives
      // 2, while 0x02 gives 0 and loads unfiltered.
      LoadAndUnload<CMotionPackCache>(0, argumentA & 0xF0 ? argumentA & 0xF : 0);
      break;
    case eRIG_SET:
      world.source.Set(10820, std::move(file));
      LoadAndUnload<CRigSetCache>(0, 0);
      break;
    // Only eEXTRA_MODEL gets here, since kind is below eKINDS.
    default:
      world.extraContent.Set(kDlcKindExtraModel, 0, std::move(file));
      LoadAndUnload<CModelCache>(kExtraModelId, 0);
      break;
  }
  if (talv::FuzzHeap().CountUsedBlocks() != mainBlocks || talv::FuzzFileHeap().CountUsedBlocks() != fileBlocks)
    __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  fx::McFile mesh = fx::McMeshModel({});
  fx::McComputeFileInfo(mesh);
  const std::vector<u8> model = fx::WriteModelFile(mesh);
  const std::vector<u8> pack = fx::WriteModelPack({1, 2}, {model, {}});
  fx::GtFile textures;
  textures.textures = {fx::GtPlain(2, 2, 2)};
  fx::A2gFile a2g;
  fx::A2gGroup group;
  group.starts = {0, 5};
  group.keys = {{}, {}};
  a2g.tracks = {{0, {group}}};
  fx::A1gFile a1g;
  a1g.sets = {{{0, 1, {fx::A1gConstant(1.0f, 1.0f)}}}};
  const std::vector<u8> motions = fx::WriteMotionPack({fx::WriteA2g(a2g), fx::WriteA1g(a1g), {}});

  // Puts the kind and argument A in front of the file, the layout the entry point takes apart.
  auto seed = [](u8 kind, u8 a, const std::vector<u8>& bytes) {
    std::vector<u8> out = {kind, a};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  };
  return {seed(eMODEL, 0, pack),
          seed(eMODEL_TEXTURE, 0x10, fx::WriteTextureFile(textures)),
          seed(ePART_MODEL, 0, model),
          seed(ePART_TEXTURE, 1, fx::WriteTextureFile(textures)),
          seed(eMOTION_PACK, 0, motions),
          seed(eMOTION_PACK, 0x12, motions),
          seed(eRIG_SET, 0, fx::BuildRigParamBlock(64, 1)),
          seed(eEXTRA_MODEL, 0, fx::WriteExtraContentEntry(pack))};
}

int TalvFuzzRegressCost() { return 8; }
