#pragma once
// Sprite records and resource groups. A sprite sheet is a data file (its
// archive file id is the sheet id) of one or more textures; where each
// sprite lies is in the static rectangle rows (sprite_rects.h). A resource
// group loads a list of sheet files, turns each into a texture set and makes
// one sprite record per sprite: sprite n of a sheet is record (the sheet's
// base index in the group + n). A resource group set keeps a few one-file
// groups as an LRU cache loaded on demand in the background.
#include <atomic>

#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_rects.h"

namespace orgl {
class CDX11TexContext;
class IMemoryAllocator;
}  // namespace orgl

struct BackReadJob;

// Sheet id of run-time textures and of files of loose textures.
constexpr u32 kRuntimeTextureSheetId = 49999;
constexpr u32 kLooseTexturesSheetId = 0xFFFFFFFF;

struct SUiSpriteRecord {
  u32 sheetId;       // kNoSheetId: a loose texture
  i32 textureIndex;  // in the sheet's texture set
  u32 spriteIndex;   // row of the sheet's table; kNoSpriteIndex: none
  orgl::CDX11TexContext* textureSet;  // null for run-time textures
  const UiTexture* texture;           // null when the index is outside the set
  f32 width;                          // texels
  f32 height;
};

// The record's row: the default row for a record without a sheet or row.
const SUiSpriteRect& GetSpriteRect(const SUiSpriteRecord& record);

class CSpriteRecordArray {
 public:
  CSpriteRecordArray() = default;
  CSpriteRecordArray(const CSpriteRecordArray&) = delete;
  CSpriteRecordArray& operator=(const CSpriteRecordArray&) = delete;

  // `capacity` cleared records (tag 45); false when they cannot be had.
  [[nodiscard]] bool Create(u32 capacity, orgl::IMemoryAllocator* allocator);
  // n records of the sheet made from the set; the new count, or 0 (nothing
  // appended) beyond the capacity. Sheet kLooseTexturesSheetId: record k is
  // texture k of the set at its own size (records beyond the set's textures
  // get none).
  u32 Append(u32 sheetId, u32 n, orgl::CDX11TexContext* set);
  static void SetRecord(SUiSpriteRecord* record, u32 sheetId, orgl::CDX11TexContext* set, i32 textureIndex,
                        u32 spriteIndex);
  // A run-time texture: sheet 49999, the whole texture at its own size.
  static void SetTextureRecord(SUiSpriteRecord* record, const UiTexture* texture);
  static void ClearRecord(SUiSpriteRecord* record);
  void Release(orgl::IMemoryAllocator* allocator);

  const SUiSpriteRecord* Get(u32 index) const { return index < m_count ? &m_records[index] : nullptr; }
  u32 GetCount() const { return m_count; }
  u32 GetCapacity() const { return m_capacity; }

 private:
  SUiSpriteRecord* m_records = nullptr;
  u32 m_capacity = 0;
  u32 m_count = 0;
};

// One file of a group's load list: an archive file (its id is the sheet id)
// or data the caller hands over (freed to the file heap like the rest).
struct S_UI_GROUP_FILE {
  u32 fileId = 0;
  void* data = nullptr;  // caller-supplied only
  u32 size = 0;          // caller-supplied only
  u32 sheetId = 0;       // caller-supplied only
  u32 spriteCount = 0;
  u32 compressed = 0;  // a 4-byte prefix, then a zlib block stream
  u32 callerSupplied = 0;
};

class CUiResourceGroup {
 public:
  CUiResourceGroup() = default;
  virtual ~CUiResourceGroup() { Unload(); }
  CUiResourceGroup(const CUiResourceGroup&) = delete;
  CUiResourceGroup& operator=(const CUiResourceGroup&) = delete;

  // Reads the files into memory (file heap); no texture exists yet. The
  // records come from `allocator` (null: the main heap). False, with the
  // group empty, when an allocation or a read fails, and for a group that
  // is not empty (its arrays are sized by its first load).
  [[nodiscard]] bool Load(const S_UI_GROUP_FILE* files, u32 n, orgl::IMemoryAllocator* allocator);
  // One compressed archive file of `spriteCount` sprites.
  [[nodiscard]] bool LoadOne(u32 fileId, u32 spriteCount);
  // Makes the texture sets and records and frees the file data. True at
  // once with nothing loaded. False when a texture set cannot be made: then
  // nothing of the group stays but its rows (the owner unloads it).
  [[nodiscard]] bool Poll(u32 flag = 0);
  // Records, texture sets, rows and any file data: empty again.
  void Unload();

  // Base record of the sheet; 0 (the first record) when not in the group.
  u32 GetBaseIndex(u32 sheetId) const;
  bool HasSheet(u32 sheetId) const;
  // The record at the sheet's base for sheets 16196-16325, else sheet 16196's.
  const SUiSpriteRecord* GetSpriteClamped(u32 sheetId) const;
  // Record `index`, null outside the records.
  const SUiSpriteRecord* GetRecord(u32 index) const { return m_records.Get(index); }
  // Sprite n of a sheet.
  const SUiSpriteRecord* GetSprite(u32 sheetId, u32 n) const { return GetRecord(GetBaseIndex(sheetId) + n); }
  u32 GetRecordCount() const { return m_records.GetCount(); }
  u32 GetFileCount() const { return m_fileCount; }
  orgl::CDX11TexContext* GetTextureSet(u32 file) const {
    return m_textureSets && file < m_fileCount ? m_textureSets[file] : nullptr;
  }
  // Loaded and polled: the textures exist.
  bool IsReady() const { return m_textureSets && !m_slots && m_fileCount != 0; }
  bool IsEmpty() const { return !m_rows; }

 private:
  struct S_ROW {
    u32 sheetId;
    u32 base;
  };
  struct S_SLOT {
    void* data;
    u32 size;
    u32 sheetId;
    u32 spriteCount;
    u32 compressed;
    u32 callerSupplied;
  };
  void FreeSlots();
  void ReleaseTextures();

  CSpriteRecordArray m_records;
  orgl::IMemoryAllocator* m_recordAllocator = nullptr;
  orgl::IMemoryAllocator* m_fileAllocator = nullptr;
  orgl::CDX11TexContext** m_textureSets = nullptr;
  u32 m_fileCount = 0;
  S_ROW* m_rows = nullptr;
  S_SLOT* m_slots = nullptr;
};

// An LRU cache of one-file groups, each loaded on request (at once or as a
// job of the background read manager; one load at a time).
class CUiResourceGroupSet {
 public:
  static constexpr u32 kFreeId = 0xFFFFFFFF;
  static constexpr u32 kLoadPriority = 96;

  CUiResourceGroupSet() = default;
  ~CUiResourceGroupSet() { Release(); }
  CUiResourceGroupSet(const CUiResourceGroupSet&) = delete;
  CUiResourceGroupSet& operator=(const CUiResourceGroupSet&) = delete;

  // n free slots from `allocator` (null: the main heap); false when they
  // cannot be had.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, u32 n);
  bool IsInitialized() const { return m_slots != nullptr; }
  // A slot holds the id (loaded or being loaded).
  bool HasId(u32 id) const;
  // A slot holds the id and it is not the one being loaded.
  bool IsReady(u32 id) const;
  // The id's group with its textures, counted as a use; null otherwise.
  CUiResourceGroup* Find(u32 id);
  // A slot of this set is loading, or a set load job is with the manager.
  bool IsBusy() const;
  bool Request(u32 id, bool background) { return RequestFile(id, id, background); }
  // True when the id is held or its load was started (and, without
  // background, done); false while another load runs, without slots, or
  // when the background manager takes no job.
  bool RequestFile(u32 id, u32 fileId, bool background);
  // Lets a running or queued load finish, then unloads and frees every slot.
  void UnloadAll();
  // The same without the background manager; a slot being loaded stays.
  void UnloadSlots();
  // UnloadAll, then the slots go.
  void Release();

  u32 GetSlotCount() const { return m_slotCount; }
  u32 GetUseCounter() const { return m_useCounter; }
  // Slot i's id and last use (tests).
  u32 GetSlotId(u32 i) const { return i < m_slotCount ? m_slots[i].id : kFreeId; }
  u32 GetSlotLastUse(u32 i) const { return i < m_slotCount ? m_slots[i].lastUse : 0; }
  // The use counter (tests of its overflow).
  void SetUseCounter(u32 counter) { m_useCounter = counter; }

 private:
  struct S_SLOT {
    u32 id = kFreeId;
    u32 fileId = 0;
    u32 lastUse = 0;
    bool failed = false;  // written by the load job, read after its end
    CUiResourceGroup group;
  };
  static void LoadJob(u64 argument);
  static void LoadDone(BackReadJob* job);
  // Loads the slot's one file; false (the group unloaded) on failure.
  [[nodiscard]] static bool LoadSlot(S_SLOT* slot);
  void FreeSlot(S_SLOT* slot);
  // Past the counter's maximum: last uses become ranks 1..n, LRU order kept.
  void RenumberUses();
  u32 NextUse();

  S_SLOT* m_slots = nullptr;
  // The slot being loaded: written on the main thread, read by the job.
  std::atomic<S_SLOT*> m_loading{nullptr};
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_slotCount = 0;
  u32 m_useCounter = 1;
};

// The UI system's six groups: 0 boot (sheet 7406), 1 common (17217, 7405,
// 17226), 2 HUD (17218-17222, 16747, 18379), 3 sheet 16747, 4 the scenes'
// own files (the mini-game pictures 8982-), 5 sheet 17225.
constexpr u32 kUiGroupCount = 6;
extern CUiResourceGroup g_UiResourceGroups[kUiGroupCount];
constexpr u32 kUiHudGroup = 2;
constexpr u32 kUiSceneGroup = 4;
inline CUiResourceGroup& SceneSpriteGroup() { return g_UiResourceGroups[kUiSceneGroup]; }
// Unloads the six in order.
void UnloadUiResourceGroups();
