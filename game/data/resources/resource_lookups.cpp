/*
 * Turns resource ids into archive file ids and extra-content indices, and reads a resource file
 * from the first source that offers it. The table-based look-ups go through s_tables, which points
 * at the built-in defaults until a caller supplies its own. The extra-content indices come from
 * the model-info and parameter tables, so without those loaded they answer -1. LoadResourceFile
 * takes the ids and indices found this way and returns a buffer in the file heap, which
 * FreeResourceFile gives back.
 */
#include "game/data/resources/resource_lookups.h"

#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/link_data.h"
#include "engine/core/stream.h"
#include "engine/core/zlib_block_stream.h"
#include "game/data/game_data_files.h"
#include "game/data/item_data.h"
#include "game/data/resources/resource_services.h"

namespace {

constexpr u32 kExtraContentBlockSize = 32768;

// Model rows and battle rows get their defaults from member initializers; the plain arrays have
// none and must be filled here. Each layout below 59 owns five consecutive files: layout 58 has
// officers 9892, troops 9893, links 9894, effect parameters 9895 and actions 9896.
S_RESOURCE_FILE_TABLES MakeDefaultTables() {
  S_RESOURCE_FILE_TABLES t;
  for (i32& row : t.partModels) row = -1;
  for (u32& pack : t.motionPacks) pack = kDefaultMotionPackFile;
  S_BATTLE_LAYOUT_FILE_TABLES& b = t.battleLayouts;
  for (u32 n = 0; n < kBattleLayoutCount; ++n) {
    const bool own = n < kFirstLayoutWithoutRule;
    b.officers[n] = own ? 9602 + 5 * n : 9602;
    b.actions[n] = own ? 9606 + 5 * n : kNoFileId;
    b.effectParams[n] = own ? 9605 + 5 * n : kNoFileId;
  }
  for (u32 n = 0; n < kBattleTroopFileRows; ++n) b.troops[n] = n < kFirstLayoutWithoutRule ? 9603 + 5 * n : 9603;
  for (u32 n = 0; n < kBattleLinkFileRows; ++n) b.links[n] = n < kFirstLayoutWithoutRule ? 9604 + 5 * n : kNoFileId;
  return t;
}

const S_RESOURCE_FILE_TABLES s_defaultTables = MakeDefaultTables();
const S_RESOURCE_FILE_TABLES* s_tables = &s_defaultTables;

// The first u16 of the model-info table's second-list record; -1 outside.
i32 ModelRecordKey(u32 record) {
  const auto* pair = g_ModelInfoTable.GetFile().Element<S_MODEL_KEY_PAIR>(CModelInfoTable::kSecondKeyOffset, record,
                                                                          CModelInfoTable::kSecondKeyCount);
  return pair ? pair->key : -1;
}

// u16 word `word` of parameter entry `n`; -1 outside the table.
i32 ParamEntryWord(u32 n, u32 word) {
  const S_PARAM_ENTRY* entry = g_ParamEntryTable.GetEntry(n);
  // Both bytes of the word have to lie inside the entry.
  if (!entry || word * 2 + 2 > sizeof(S_PARAM_ENTRY)) return -1;
  return orgl::LoadLe16(reinterpret_cast<const u8*>(entry) + word * 2);
}

}  // namespace

const S_RESOURCE_FILE_TABLES& GetDefaultResourceFileTables() { return s_defaultTables; }
// The caller keeps ownership, and the tables must stay alive until they are replaced.
void SetResourceFileTables(const S_RESOURCE_FILE_TABLES* tables) { s_tables = tables ? tables : &s_defaultTables; }

const u8* GetWorldBattleRow(u32 n) {
  const S_WORLD_BATTLE_ROWS& rows = s_tables->battleRows;
  // The index is widened before the multiplication, so the byte offset is not computed in 32 bits.
  // Row 3 starts at byte 432.
  return rows.bytes && n < rows.count ? rows.bytes + size_t{n} * kWorldBattleRowSize : nullptr;
}

S_MODEL_FILE_IDS GetModelFileIds(u32 id) { return id < kModelFileRows ? s_tables->models[id] : S_MODEL_FILE_IDS{}; }

const char* GetModelFilePath(u32) { return ""; }

// Ids 0-280 map to files 11821-12101 and 348-430 carry on at 12102-12184; 281-347 lie apart at
// 16794-16860. Ids 431-1469 take their file from the table, where -1 means none. The tests run
// upwards, so their order matters.
i32 GetPartModelFileId(u32 id) {
  if (id <= 280) return static_cast<i32>(id + 11821);
  if (id <= 347) return static_cast<i32>(id + 16513);
  if (id <= 430) return static_cast<i32>(id + 11754);
  if (id < kPartModelTableFirst + kPartModelTableRows) return s_tables->partModels[id - kPartModelTableFirst];
  return -1;
}

// Ids 0-2467 map to 12185-14652, 2468-2821 to 16862-17215, 2822-3061 to 14653-14892 and 3062-7214
// to 2098-6250. Higher ids have no archive file.
i32 GetPartTextureFileId(u32 id) {
  if (id <= 2467) return static_cast<i32>(id + 12185);
  if (id <= 2821) return static_cast<i32>(id + 14394);
  if (id <= 3061) return static_cast<i32>(id + 11831);
  if (id <= 7214) return static_cast<i32>(id - 964);
  return -1;
}

i32 GetRigSetFileId(u32 n) { return n < kRigSetCount ? static_cast<i32>(10820 + n) : -1; }

u32 GetMotionPackFileId(u32 n) { return n < kMotionPackCount ? s_tables->motionPacks[n] : kDefaultMotionPackFile; }

u32 GetBattleOfficerFileId(u32 n) { return n < kBattleLayoutCount ? s_tables->battleLayouts.officers[n] : 9602; }
u32 GetBattleTroopFileId(u32 row) { return row < kBattleTroopFileRows ? s_tables->battleLayouts.troops[row] : 9603; }
u32 GetBattleLinkFileId(u32 n) { return n < kBattleLinkFileRows ? s_tables->battleLayouts.links[n] : kNoFileId; }
u32 GetBattleActionFileId(u32 n) { return n < kBattleLayoutCount ? s_tables->battleLayouts.actions[n] : kNoFileId; }
u32 GetBattleEffectParamFileId(u32 n) {
  return n < kBattleLayoutCount ? s_tables->battleLayouts.effectParams[n] : kNoFileId;
}

// Chara models 862-1216 are numbered from the record of the first one.
i32 GetCharaDlcModelIndex(u32 id) {
  if (id < 862 || id > 1216) return -1;
  // Model 862 is record 59 and gives the base: with a base key of 1000, a model whose key is 1005
  // has index 5.
  const i32 key = ModelRecordKey(id - 803), base = ModelRecordKey(862 - 803);
  return key < 0 || base < 0 ? -1 : key - base;
}

i32 GetDlcPartModelIndex(u32 id) {
  if (id < kPartModelTableFirst) return -1;
  // Word 0 of the entry counts on from the 1039 table rows, so 1042 means index 3. A smaller word
  // gives a negative index, which LoadResourceFile takes as no extra content.
  const i32 word = ParamEntryWord(id - kPartModelTableFirst, 0);
  return word < 0 ? -1 : word - static_cast<i32>(kPartModelTableRows);
}

S_DLC_TEXTURE_INDEX GetDlcPartTextureIndex(u32 id) {
  const i32 last = ParamEntryWord(1159, 2), first = ParamEntryWord(1039, 2);
  if (last < 0 || first < 0) return {0, -1};
  // The difference of the two entries is the size of group 1, which starts at id 6975; later ids
  // fall into group 0. With a count of 200, id 7000 gives {1, 25} and id 7215 gives {0, 40}.
  // Signed 64-bit values let ids below 6975 come out negative instead of wrapping.
  const i64 count = last - first;
  const i64 at = i64{id} - 6975;
  if (at >= 0 && at < count) return {1, static_cast<i32>(at)};
  const i64 index = at - count;
  return {0, index >= 0 && index <= INT32_MAX ? static_cast<i32>(index) : -1};
}

bool IsPartTextureAvailable(u32 partTexture, u32 variant) {
  // Summed in 64 bits so that large arguments cannot wrap into the checked range. Only ids
  // 7215-8867 are looked up in extra content; others answer true at once.
  const u64 id = u64{partTexture} + variant + 3062;
  if (id < 7215 || id > 8867) return true;
  const S_DLC_TEXTURE_INDEX at = GetDlcPartTextureIndex(static_cast<u32>(id));
  IExtraContentSource* source = g_ResourceServices.extraContent;
  return at.index >= 0 && source &&
         source->HasEntry(at.group ? kDlcKindPartTexture1 : kDlcKindPartTexture0, static_cast<u32>(at.index));
}

orgl::IMemoryAllocator* GetResourceFileHeap() {
  IGameDataFileSource* source = GetGameDataFileSource();
  return source ? source->GetFileHeap() : nullptr;
}

void* LoadExtraContentFile(u32 kind, u32 index, orgl::IMemoryAllocator* allocator, u32* outSize) {
  IExtraContentSource* source = g_ResourceServices.extraContent;
  orgl::IMemoryAllocator* fileHeap = GetResourceFileHeap();
  if (!source || !allocator || !fileHeap) return nullptr;
  u64 storedSize = 0;
  u8* stored = static_cast<u8*>(source->ReadEntry(kind, index, fileHeap, &storedSize));
  if (!stored) return nullptr;
  void* out = nullptr;
  const u32 size = storedSize >= 4 ? orgl::LoadLe32(stored) : 0;
  // An entry of size 0 still gets one byte, so that success is never a null pointer.
  if (storedSize >= 4) out = allocator->AllocAligned(size ? size : 1, 16, &orgl::kAllocInfoGame);
  bool ok = false;
  if (out) {
    orgl::CByteArrayInputStream bytes;
    CZlibBlockInputStream inflater;
    u8 extra;
    // Each step runs only if the one before it succeeded. The one-byte read at the end must yield
    // nothing, which refuses a stream longer than its stated size; a shorter one already fails the
    // first read.
    ok = bytes.Open(stored, 4, storedSize - 4) &&
         inflater.Create(kExtraContentBlockSize, orgl::kLinkDataInflateWorkers, fileHeap, nullptr) &&
         inflater.Open(&bytes, kExtraContentBlockSize) && inflater.Read(out, 0, size) == size &&
         inflater.Read(&extra, 0, 1) == 0 && !inflater.HasFailed();
    // Done on failure too, and before the stored bytes are freed, because the inflater reads from
    // them.
    inflater.Close();
    inflater.Destroy();
  }
  fileHeap->Free(stored);
  if (!ok) {
    // The output belongs to the caller's allocator, the stored entry to the file heap, so each
    // goes back to its own.
    if (out) allocator->Free(out);
    return nullptr;
  }
  if (outSize) *outSize = size;
  return out;
}

// The sources are tried in order, but not evenly: extra content that fails falls through to the
// archive, while a valid archive id settles the result and the path is not tried after it.
bool LoadResourceFile(u32 kind, i32 index, i64 fileId, const char* path, S_RESOURCE_FILE* out) {
  *out = {};
  orgl::IMemoryAllocator* fileHeap = GetResourceFileHeap();
  if (!fileHeap) return false;
  if (kind != kNoExtraContent && index >= 0) {
    out->data = static_cast<u8*>(LoadExtraContentFile(kind, static_cast<u32>(index), fileHeap, &out->size));
    if (out->data) return true;
  }
  // The 64-bit id keeps the two forms of "none" apart, -1 from the signed look-ups and 0xFFFFFFFF
  // from the unsigned ones, and both are skipped here.
  if (fileId >= 0 && fileId != kNoFileId) {
    // Not null here, since the file heap above came from it.
    IGameDataFileSource* source = GetGameDataFileSource();
    const u32 id = static_cast<u32>(fileId);
    const bool inflate = source->IsLinkDataFileCompressed(id);
    out->data = static_cast<u8*>(source->LoadLinkDataFile(id, nullptr, &out->size, inflate));
    return out->data != nullptr;
  }
  if (path && path[0]) out->data = static_cast<u8*>(orgl::LoadFileByPath(path, fileHeap, &out->size, false));
  return out->data != nullptr;
}

void FreeResourceFile(S_RESOURCE_FILE* file) {
  // The heap is looked up again, so the source that loaded the file must still be set. Clearing
  // the struct afterwards makes a second call harmless.
  if (file->data) GetResourceFileHeap()->Free(file->data);
  *file = {};
}
