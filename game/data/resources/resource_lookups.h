#pragma once
// The look-ups shared by the loaders and the requests: archive file ids by
// resource id, the extra-content indices, texture options, and the reading
// of resource files from extra content, the archives or a path.
#include "engine/core/memory.h"
#include "platform/types.h"

constexpr u32 kNoFileId = 0xFFFFFFFFu;
constexpr u32 kModelFileRows = 862;
constexpr u32 kPartModelTableFirst = 431;
constexpr u32 kPartModelTableRows = 1039;
constexpr u32 kMotionPackCount = 122;
constexpr u32 kDefaultMotionPackFile = 9486;
constexpr u32 kRigSetCount = 71;

struct S_MODEL_FILE_IDS {
  u32 model = kNoFileId;
  u32 texture = kNoFileId;
};

// Battle layout files by layout id (kNoFileId: none).
constexpr u32 kBattleLayoutCount = 129, kBattleTroopFileRows = 134, kBattleLinkFileRows = 113;
constexpr u32 kFirstLayoutWithoutRule = 59;
struct S_BATTLE_LAYOUT_FILE_TABLES {
  u32 officers[kBattleLayoutCount];
  u32 troops[kBattleTroopFileRows];
  u32 links[kBattleLinkFileRows];
  u32 actions[kBattleLayoutCount];
  u32 effectParams[kBattleLayoutCount];
};

// The world tables' battle rows (one per battle or type id): +16 flag
// bit 0 (extra troop files), +20 the u16 motion pack, +104 four u16 extra
// troop files.
constexpr u32 kWorldBattleRowSize = 144;
struct S_WORLD_BATTLE_ROWS {
  const u8* bytes = nullptr;  // `count` rows of kWorldBattleRowSize
  u32 count = 0;
};

// The built-in tables: model rows 0-861, part models 431-1469 (-1 none), the
// archive file of each motion pack, and the world tables' battle rows.
struct S_RESOURCE_FILE_TABLES {
  S_MODEL_FILE_IDS models[kModelFileRows];
  i32 partModels[kPartModelTableRows];
  u32 motionPacks[kMotionPackCount];
  S_BATTLE_LAYOUT_FILE_TABLES battleLayouts;
  S_WORLD_BATTLE_ROWS battleRows;
};
// Every model row {none, none}, every part-model row -1, every pack 9486;
// battle layouts 0-58 from 9602 + 5n, the others with no files of their own
// (officers 9602, troops 9603, no links, actions or effect parameters); no
// battle rows (their source is not known to the program).
const S_RESOURCE_FILE_TABLES& GetDefaultResourceFileTables();
// Kept by pointer; null puts the default back.
void SetResourceFileTables(const S_RESOURCE_FILE_TABLES* tables);

S_MODEL_FILE_IDS GetModelFileIds(u32 id);
// The fallback path of a model without a row: empty for every id.
const char* GetModelFilePath(u32 id);
i32 GetPartModelFileId(u32 id);
i32 GetPartTextureFileId(u32 id);
// 10820 + n for n 0-70; -1 for others.
i32 GetRigSetFileId(u32 n);
u32 GetMotionPackFileId(u32 n);
// Battle row n (kWorldBattleRowSize bytes); null past the rows.
const u8* GetWorldBattleRow(u32 n);
// Battle layout n's files; kNoFileId past a table (officers 9602 and troops
// 9603 there).
u32 GetBattleOfficerFileId(u32 n);
u32 GetBattleTroopFileId(u32 row);
u32 GetBattleLinkFileId(u32 n);
u32 GetBattleActionFileId(u32 n);
u32 GetBattleEffectParamFileId(u32 n);

// Extra content: the index of a chara model 862-1216 (-1 for other ids or
// without the model-info table), of a part model (-1 without its parameter
// entry), and the group and index of a part texture.
i32 GetCharaDlcModelIndex(u32 id);
i32 GetDlcPartModelIndex(u32 id);
struct S_DLC_TEXTURE_INDEX {
  u32 group;  // 1: kind 15, 0: kind 14
  i32 index;  // -1 without the parameter entries
};
S_DLC_TEXTURE_INDEX GetDlcPartTextureIndex(u32 id);
bool IsPartTextureAvailable(u32 partTexture, u32 variant);
constexpr u32 MakeTextureOptions(u32 a, u32 b, u32 c) { return (a != 0 ? 1u : 0u) | (b != 0 ? 256u : 0u) | c << 16; }

// Extra-content kinds the loaders read.
constexpr u32 kDlcKindCharaModel = 8, kDlcKindCharaTexture = 9, kDlcKindModel = 10, kDlcKindModelTexture = 11,
              kDlcKindPartModel = 13, kDlcKindPartTexture0 = 14, kDlcKindPartTexture1 = 15, kDlcKindExtraModel = 20,
              kDlcKindExtraModelTexture = 21;

// Extra-content entry (kind, index) unpacked into a new 16-byte-aligned
// block of `allocator`: its first u32 is the unpacked size, the rest a block
// stream. Null (nothing left allocated) when the entry is absent, short,
// or does not inflate to exactly that size.
[[nodiscard]] void* LoadExtraContentFile(u32 kind, u32 index, orgl::IMemoryAllocator* allocator, u32* outSize);

// A resource file in the file heap.
struct S_RESOURCE_FILE {
  u8* data = nullptr;
  u32 size = 0;
};
constexpr u32 kNoExtraContent = 0xFFFFFFFFu;
// Extra content (kind, index) when `kind` is not kNoExtraContent, `index`
// is not negative and the entry is there; else archive file `fileId` unless
// it is none or negative; else the path (none when null or empty). False
// when nothing was read.
[[nodiscard]] bool LoadResourceFile(u32 kind, i32 index, i64 fileId, const char* path, S_RESOURCE_FILE* out);
void FreeResourceFile(S_RESOURCE_FILE* file);
orgl::IMemoryAllocator* GetResourceFileHeap();
