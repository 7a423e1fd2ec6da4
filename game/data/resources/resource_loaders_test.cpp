/*
 * Runs the resource loaders through their caches against files built in memory. A test plants
 * files in the fake source, points file-table rows at them, requests an id with LoadOne and
 * inspects the cache entry and its handle. Block counts of the two heaps double as leak checks:
 * the file heap after each Process, the main heap once entries are released or refused. The
 * malformed cases start from a valid file and change a field or two, so that a refusal can be
 * traced to that change.
 */
#include "game/data/resources/resource_loaders.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/model_data.h"
#include "engine/scene/motion_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/resources/resource_test_support.h"
#include "game/rig/rig_param.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/resource_packs.h"
#include "tools/fixtures/rig_data.h"
#include "tools/fixtures/texture_file.h"

namespace {

namespace fx = talv::fixtures;

// The vertex count lets a pack hold two models that differ.
std::vector<u8> ModelFile(u32 vertices = 4) {
  fx::McMeshSpec spec;
  spec.vertices = vertices;
  fx::McFile file = fx::McMeshModel(spec);
  fx::McComputeFileInfo(file);
  return fx::WriteModelFile(file);
}

std::vector<u8> TextureFile() {
  fx::GtFile file;
  file.textures = {fx::GtPlain(2, 2, 2), fx::GtPlain(3, 1, 1)};
  // Sets the sampler word of both textures to 0x03222000.
  for (auto& t : file.textures) t.sampler = 2u << 12 | 2u << 16 | 2u << 20 | 3u << 24;
  return fx::WriteTextureFile(file);
}

// The key count steers both length and size: 4 keys give 14 frames and a motion under the small
// buffer limit, 300 keys one above it.
std::vector<u8> A2gFile(u32 keys) {
  fx::A2gFile file;
  file.keyRate = 30.0f;
  file.frameCount = static_cast<u16>(keys + 10);
  fx::A2gGroup group;
  for (u32 k = 0; k < keys; ++k) {
    group.starts.push_back(static_cast<u16>(k));
    group.keys.push_back({});
  }
  file.tracks = {{0, {group}}};
  return fx::WriteA2g(file);
}

// One empty set is enough here: the tests look at the format, the header and the release, not at
// curves.
std::vector<u8> A1gFile() {
  fx::A1gFile file;
  file.duration = 2.5f;
  file.sets = {{}};
  return fx::WriteA1g(file);
}

// Loads through the caches with the game data's heaps; each test's file
// heap ends empty after every Process and its main heap after every release.
class ResourceLoaderTest : public talv::testing::GfxTest {
 protected:
  // Both loaders get the main heap, so its block count covers the work of whichever one serves a
  // request.
  template <class TCache>
  std::unique_ptr<TCache> MakeCache() {
    auto cache = std::make_unique<TCache>(true);
    cache->GetLoaderA().SetAllocator(&env.mainHeap);
    cache->GetLoaderB().SetAllocator(&env.mainHeap);
    return cache;
  }
  // Requests one id and processes it; the file heap is empty after.
  template <class TCache>
  u32 LoadOne(TCache& cache, u32 id, u32 a = 0, u32 b = 0) {
    // Compared with the count before the request rather than with zero, so that blocks already
    // held by others do not matter.
    const u32 blocks = env.fileHeap.CountUsedBlocks();
    cache.Reset(nullptr);
    (void)cache.Request(id, a, false, b);
    // This is the answer of Process, not proof that the entry is loaded: a pack with a bad model
    // gives 1 while IsLoaded stays false.
    const u32 result = cache.Process(nullptr);
    EXPECT_EQ(env.fileHeap.CountUsedBlocks(), blocks) << "file buffers freed";
    return result;
  }
  // Returns void because ASSERT_TRUE needs it; a failed assertion leaves this helper only, not the
  // calling test.
  void LoadTables() {
    AddMinimalGameData(env.source);
    ASSERT_TRUE(LoadGameDataTables());
  }
  // The tables are unloaded before the count, so what remains in the main heap would be something
  // a test failed to release.
  void ReleaseObjects() override {
    UnloadGameDataTables();
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << "loaded data released";
  }

  // Declared before the services, so it is built first and destroyed last.
  CGameDataTestEnvironment env;
  ::test::CResourceServicesScope services;
};

// Three files make K = 4, as offset 0 leads to the auxiliary list. The empty second file gets
// offset 0 but still counts as a model, so later models keep their index.
TEST_F(ResourceLoaderTest, ModelPackBuildsEveryModelAndKeepsTheAuxiliaryWords) {
  services.tables->models[12] = {3000, kNoFileId};
  env.source.Set(3000, fx::WriteModelPack({7, 9, 11}, {ModelFile(), {}, ModelFile(6)}));
  auto cache = MakeCache<CModelCache>();
  ASSERT_EQ(LoadOne(*cache, 12), 1u);
  const CModelCache::Entry& entry = cache->Get(12);
  ASSERT_NE(entry.handle, nullptr);
  EXPECT_EQ(entry.payload.modelCount, 3u);
  ASSERT_EQ(entry.payload.auxCount, 3u);
  EXPECT_EQ(entry.payload.aux[2], 11u);
  // The handle is an array of modelCount pointers, where models[i] comes from offset i + 1.
  auto* const* models = static_cast<orgl::CModelData* const*>(entry.handle);
  ASSERT_NE(models[0], nullptr);
  EXPECT_EQ(models[1], nullptr) << "offset 0: no model";
  ASSERT_NE(models[2], nullptr);
  EXPECT_EQ(models[0]->GetRefCount(), 1u);
  cache->Release(12, true);
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
}

// The first model is built before the second is refused, so the loader has to undo finished work.
// Process still answers 1, unlike for a malformed pack, and the entry is left without a level.
TEST_F(ResourceLoaderTest, ModelPackWithABadModelStaysEmpty) {
  std::vector<u8> bad = ModelFile();
  bad[0] = 'X';  // not "_M1G"
  services.tables->models[4] = {3001, kNoFileId};
  env.source.Set(3001, fx::WriteModelPack({1}, {ModelFile(), bad, ModelFile()}));
  auto cache = MakeCache<CModelCache>();
  EXPECT_EQ(LoadOne(*cache, 4), 1u) << "the batch goes on";
  EXPECT_FALSE(cache->IsLoaded(4));
  EXPECT_EQ(cache->Get(4).level, kNoResourceLevel);
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << "the built model and the array released";
}

// Damage to the pack's own structure makes Process answer 0, with no entry and no block left
// behind.
TEST_F(ResourceLoaderTest, MalformedModelPacksAreRefused) {
  // The one valid pack behind most cases; modelAt is where its model starts.
  const std::vector<u8> good = fx::WriteModelPack({1, 2}, {ModelFile()});
  const u32 modelAt = fx::ModelPackFileOffset(good, 0);
  auto with = [&](u64 offset, u32 value) {
    std::vector<u8> file = good;
    PutField<u32>(file, offset, value);
    return file;
  };
  // 256 words is one more than kMaxModelPackAuxWords, the size of the payload's fixed array.
  std::vector<u8> tooManyWords = fx::WriteModelPack(std::vector<u32>(256, 1), {ModelFile()});
  // Two values also probe 32-bit arithmetic: 0x40000000 offsets take 4 * 0x40000000 = 2^32 bytes,
  // which wraps to 0, and 0xFFFFFFF0 + 16 wraps to 0 as well. Bounds checks in the loader must not
  // be fooled by either.
  const std::vector<u8> cases[] = {
      with(0, 0),                                                   // K = 0
      with(0, 0x40000000),                                          // offset table past the end
      with(4, static_cast<u32>(good.size())),                       // auxiliary list past the end
      with(fx::ModelPackOffsetAt(0), 0xFFFFFFF0u),  // a model past the end
      with(modelAt + 8, static_cast<u32>(good.size())),             // a model's size past the end
      tooManyWords,                                                 // 256 auxiliary words
      {1, 0},                                                       // shorter than its count
  };
  auto cache = MakeCache<CModelCache>();
  u32 id = 0;
  for (const std::vector<u8>& file : cases) {
    // A fresh id and file for each case, so no result can come from an earlier entry.
    services.tables->models[id] = {4000 + id, kNoFileId};
    env.source.Set(4000 + id, file);
    EXPECT_EQ(LoadOne(*cache, id), 0u) << id;
    EXPECT_FALSE(cache->IsLoaded(id));
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << id;
    ++id;
  }
  EXPECT_EQ(LoadOne(*cache, 800), 0u) << "no file";
}

TEST_F(ResourceLoaderTest, ExtraContentModelsComeBeforeTheArchive) {
  // Entry 2 serves id 1582, so the index is id - 1580. Ids this high have no row in the model file
  // table, which is why 1583 finds nothing.
  services.extraContent.Set(kDlcKindExtraModel, 2, fx::WriteExtraContentEntry(fx::WriteModelPack({5}, {ModelFile()})));
  auto cache = MakeCache<CModelCache>();
  ASSERT_EQ(LoadOne(*cache, 1582), 1u);
  EXPECT_EQ(cache->Get(1582).payload.aux[0], 5u);
  EXPECT_EQ(LoadOne(*cache, 1583), 0u) << "absent extra content and no row";
  cache->DestroyAll();
}

// Id 0 maps to archive file 11821. Id 1500 is past the last archive row, 1469, so extra content is
// its only source.
TEST_F(ResourceLoaderTest, PartModelsFromTheArchiveOrTheirExtraContent) {
  LoadTables();
  env.source.Set(11821, ModelFile());
  auto cache = MakeCache<CPartModelCache>();
  ASSERT_EQ(LoadOne(*cache, 0), 1u);
  EXPECT_EQ(cache->Get(0).payload.count, 1u);

  EXPECT_EQ(LoadOne(*cache, 1500), 0u) << "no extra content: no file";
  // A request whose file is missing stays pending.
  EXPECT_EQ(cache->GetPendingCount(), 1u);

  // Writes word 0 of parameter entry 1500 - 431 = 1069. The look-up subtracts 1039 from that word,
  // so 1042 leads to extra-content entry 3.
  PutField<u16>(env.source.Get(7499), u64{1500 - 431} * sizeof(S_PARAM_ENTRY), 1039 + 3);
  // The parameter entries were read when the tables were loaded, so the changed file takes effect
  // only after a reload.
  UnloadGameDataTables();
  ASSERT_TRUE(LoadGameDataTables());
  services.extraContent.Set(kDlcKindPartModel, 3, fx::WriteExtraContentEntry(ModelFile()));
  ASSERT_EQ(LoadOne(*cache, 1500), 1u);
  cache->DestroyAll();
}

TEST_F(ResourceLoaderTest, TextureSetsAndTheirOptions) {
  // Bit 0x10 wins over bit 1, so 0x11 gives 4; 0x22 has neither and gives 0.
  EXPECT_EQ(ModelTextureOptions(0x11), 4u);
  EXPECT_EQ(ModelTextureOptions(0x01), 1u);
  EXPECT_EQ(ModelTextureOptions(0x22), 0u);

  // The row names file 5000 but only 5002 exists, so argument B = 1 looks for 5001 and fails, and
  // 2 succeeds.
  services.tables->models[30] = {kNoFileId, 5000};
  env.source.Set(5002, TextureFile());
  env.source.Set(12185, TextureFile());
  auto models = MakeCache<CModelTextureCache>();
  auto parts = MakeCache<CPartTextureCache>();
  EXPECT_EQ(LoadOne(*models, 30, 0, 1), 0u) << "file 5001 is missing";
  ASSERT_EQ(LoadOne(*models, 30, 0, 2), 1u) << "argument B offsets the file";
  ASSERT_EQ(LoadOne(*parts, 0, 0x104), 1u);
  orgl::CDX11TexContext* set = GetTextureSetOf(models->Get(30).handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetCount(), 2);
  EXPECT_NE(GetTextureSetOf(parts->Get(0).handle), nullptr);
  models->DestroyAll();
  parts->DestroyAll();
}

// Loads the same set with the switch off and then on, and compares the sampler keys slot by slot.
TEST_F(ResourceLoaderTest, EventSceneSwitchAdjustsEverySampler) {
  services.tables->models[31] = {kNoFileId, 5100};
  env.source.Set(5100, TextureFile());
  auto cache = MakeCache<CModelTextureCache>();
  ASSERT_EQ(LoadOne(*cache, 31), 1u);
  std::vector<u64> before;
  orgl::CDX11TexContext* plain = GetTextureSetOf(cache->Get(31).handle);
  for (i32 i = 0; i < plain->GetCount(); ++i) before.push_back(plain->GetSlot(i)->samplerKey);
  // Empties the cache so that the second request builds the set again, this time with the switch
  // on.
  cache->DestroyAll();

  services.textureSwitch.on = true;
  ASSERT_EQ(LoadOne(*cache, 31), 1u);
  orgl::CDX11TexContext* set = GetTextureSetOf(cache->Get(31).handle);
  ASSERT_EQ(set->GetCount(), static_cast<i32>(before.size()));
  for (i32 i = 0; i < set->GetCount(); ++i) {
    const u64 key = set->GetSlot(i)->samplerKey, old = before[static_cast<size_t>(i)];
    // For example, a low word of 0x1234 keeps 0x234 and becomes 0xAA34.
    EXPECT_EQ(key & 0xFFFF, (old & 0x3FF) | 0xA800) << i;
    EXPECT_EQ(key >> 16 & 0xFFFF, (old >> 16 & 0xFFFF) | 7) << i;
    // The upper 32 bits of the key are the float's bit pattern, hence the bit_cast.
    EXPECT_EQ(std::bit_cast<f32>(static_cast<u32>(key >> 32)), -1.0f) << i;
  }
  cache->DestroyAll();
}

// One pack with both formats, an unknown magic, an empty slot and a large motion is loaded three
// times: unfiltered, filtered by flags, and with argument A but no flag rows.
TEST_F(ResourceLoaderTest, MotionPacksByFormatAndFlags) {
  const std::vector<u8> small = A2gFile(4), large = A2gFile(300);
  std::vector<u8> other = A1gFile();
  other[1] = 'B';
  services.tables->motionPacks[5] = 9500;
  env.source.Set(9500, fx::WriteMotionPack({small, A1gFile(), other, {}, large}));
  auto cache = MakeCache<CMotionPackCache>();
  ASSERT_EQ(LoadOne(*cache, 5), 1u);
  const CMotionPackCache::Entry& entry = cache->Get(5);
  ASSERT_EQ(entry.payload.motionCount, 5u);
  const auto* records = static_cast<const S_MOTION_RECORD*>(entry.handle);
  EXPECT_EQ(records[0].format, kMotionFormatA2G);
  // The rate is the length in seconds: 4 + 10 = 14 frames at a key rate of 30.
  EXPECT_FLOAT_EQ(records[0].rate, 14.0f / 30.0f);
  EXPECT_EQ(records[0].header, nullptr);
  EXPECT_LE(records[0].bufferSize, kMotionSmallBufferLimit);
  EXPECT_EQ(records[0].bufferSize % 16, 0);
  EXPECT_EQ(records[1].format, kMotionFormatA1G);
  ASSERT_NE(records[1].header, nullptr);
  EXPECT_NE(records[1].motion, nullptr);
  EXPECT_EQ(records[2].motion, nullptr) << "another magic: empty";
  EXPECT_EQ(records[2].rate, 1.0f);
  EXPECT_EQ(records[3].motion, nullptr);
  EXPECT_EQ(records[4].format, kMotionFormatA2GLarge);
  auto* largeMotion = static_cast<const orgl::CMotionData2*>(records[4].motion);
  // Adding 87 and clearing the low four bits rounds span + 72 up to a multiple of 16: a span of
  // 100 gives 187, then 176. A large motion's buffer is sized by its first section, not by its
  // whole data.
  EXPECT_EQ(records[4].bufferSize, (largeMotion->GetFirstSectionSpan() + 87) & ~u64{15});
  EXPECT_GT(largeMotion->GetDataSpan() + 87, kMotionSmallBufferLimit);
  cache->DestroyAll();

  // With argument A, motion i loads only when its flag byte (pack + 16) agrees.
  services.motionFlags.bytes[{0, 5 + 16}] = 0x2;
  // Motion 1 gets a different bit, so argument 0x2 selects motion 0 alone.
  services.motionFlags.bytes[{1, 5 + 16}] = 0x4;
  ASSERT_EQ(LoadOne(*cache, 5, 0x2), 1u);
  records = static_cast<const S_MOTION_RECORD*>(cache->Get(5).handle);
  ASSERT_NE(records[0].motion, nullptr);
  // Slots not loaded themselves, the empty one included, point at motion 0 and hold a reference
  // each; with its own slot that makes five.
  for (u32 i = 1; i < 5; ++i) EXPECT_EQ(records[i].motion, records[0].motion) << i;
  EXPECT_EQ(records[0].motion->GetRefCount(), 5u);
  cache->DestroyAll();

  // Without the rows argument A selects nothing: every motion loads.
  g_ResourceServices.motionFlags = nullptr;
  ASSERT_EQ(LoadOne(*cache, 5, 0x2), 1u);
  records = static_cast<const S_MOTION_RECORD*>(cache->Get(5).handle);
  EXPECT_EQ(records[0].format, kMotionFormatA2G);
  EXPECT_EQ(records[1].format, kMotionFormatA1G);
  EXPECT_EQ(records[4].format, kMotionFormatA2GLarge);
  EXPECT_NE(records[4].motion, records[0].motion);
  EXPECT_EQ(records[0].motion->GetRefCount(), 1u);
  cache->DestroyAll();
}

// A motion its reader refuses fails the whole pack with 0, whereas a bad model in a model pack
// still answers 1. In the first two packs a good motion comes first, so there is something to
// release.
TEST_F(ResourceLoaderTest, MotionReaderFailureReleasesEverything) {
  std::vector<u8> broken = A2gFile(4);
  broken[5] = '9';  // an unknown version
  std::vector<u8> tooLong = A1gFile();
  PutField<u32>(tooLong, 8, 0x10000000);
  std::vector<u8> pastEnd = fx::WriteMotionPack({A2gFile(4)});
  // Byte 4 holds the first motion's offset, here set to the file size exactly.
  PutField<u32>(pastEnd, 4, static_cast<u32>(pastEnd.size()));
  std::vector<u8> countPastEnd = fx::WriteMotionPack({A2gFile(4)});
  // As with model packs, 0x40000000 offsets of 4 bytes would wrap to 0 in 32 bits.
  PutField<u32>(countPastEnd, 0, 0x40000000);
  const std::vector<u8> packs[] = {fx::WriteMotionPack({A2gFile(4), broken}), fx::WriteMotionPack({A1gFile(), tooLong}),
                                   countPastEnd};
  auto cache = MakeCache<CMotionPackCache>();
  u32 n = 0;
  for (const std::vector<u8>& pack : packs) {
    services.tables->motionPacks[n] = 9550 + n;
    env.source.Set(9550 + n, pack);
    EXPECT_EQ(LoadOne(*cache, n), 0u) << n;
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << n;
    ++n;
  }
  services.tables->motionPacks[n] = 9560;
  env.source.Set(9560, pastEnd);
  ASSERT_EQ(LoadOne(*cache, n), 1u) << "an offset at the end is an empty slot";
  EXPECT_EQ(static_cast<const S_MOTION_RECORD*>(cache->Get(n).handle)[0].motion, nullptr);
  cache->DestroyAll();
}

// The loader takes a file of whatever size as it is; FitsEvaluators tells afterwards whether the
// size is usable. The cases sit on both edges: 4368 and 5120 fit, 4367 and 5121 do not.
TEST_F(ResourceLoaderTest, RigSetsAreWholeCopiesOfTheirFile) {
  struct SCase {
    u32 set;
    u32 fileSize;
    bool fits;  // the evaluators may run on it
  };
  const SCase cases[] = {{0, 4368, true},  {5, 4400, true},  {70, 5120, true},
                         {3, 4367, false}, {4, 5121, false}, {6, 4, false}};
  // Kept by set number so that the loaded bytes can be compared with the source later.
  std::vector<u8> files[kRigSetCount];
  for (const SCase& c : cases) {
    files[c.set] = fx::BuildRigParamBlock(c.fileSize, c.set);
    env.source.Set(10820 + c.set, files[c.set]);
  }
  // File 10891 would be rig set 71: it must never be read.
  env.source.Set(10891, fx::BuildRigParamBlock(fx::kRigBlockUsedSize, 71));
  auto cache = MakeCache<CRigSetCache>();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(LoadOne(*cache, c.set), 1u);
    const auto* set = static_cast<CRigParamResource* const*>(cache->Get(c.set).handle)[0];
    ASSERT_EQ(set->GetSize(), c.fileSize);
    EXPECT_EQ(set->FitsEvaluators(), c.fits);
    EXPECT_EQ(std::memcmp(set->GetData(), files[c.set].data(), c.fileSize), 0);
    EXPECT_EQ(reinterpret_cast<uptr>(set->GetData()) % 16, 0u);
    EXPECT_EQ(set->GetRefCount(), 1u);
  }
  cache->DestroyAll();
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);

  // Drops the reads logged so far, so the next TakeReads shows only what the direct Load causes.
  static_cast<void>(env.source.TakeReads());
  // The loader is called directly because set 71 is past the cache's 71 entries, 0 to 70. File
  // 10891 exists, so the refusal has to come from the range check and not from a missing file.
  CRigSetLoader loader;
  loader.SetAllocator(&env.mainHeap);
  CRigSetLoader::Entry entry;
  EXPECT_EQ(loader.Load(71, &entry, nullptr, 0, 0), 0u);
  EXPECT_EQ(env.source.TakeReads(), std::vector<u32>{});
  // Set 9 is in range, but its file 10829 was not planted.
  EXPECT_EQ(LoadOne(*cache, 9), 0u) << "no file";
}

}  // namespace
