#pragma once
// Banks of effect data: engine effect objects indexed by effect number,
// loaded in sets from the archive's list files with a use count per effect,
// the info record of every effect number, and the mesh slots the effects
// draw with. Each bank has a loader that knows its archive files. Every file
// is outside bytes: a record that does not lie inside its file ends the
// operation, never a read past it.
#include "engine/core/memory.h"
#include "game/effect/node_pool.h"
#include "platform/types.h"

namespace orgl {
class CEffectObject;
class CEffectSystem;
class CEffectMeshContainer;
class CResource;
}  // namespace orgl

inline constexpr u32 kEffectSetBits = 1400;
inline constexpr u32 kEffectSetMaskBytes = 175;
inline constexpr u32 kEffectSetCount = 128;
inline constexpr u32 kEffectBankTextureSlots = 8;
inline constexpr u32 kEffectBankMeshSlots = 8;
inline constexpr u32 kEffectListHeadSize = 20;

// Info flags.
inline constexpr u32 kEffectInfoScreen = 0x2;
inline constexpr u32 kEffectInfoFollowCamera = 0x4;
inline constexpr u32 kEffectInfoStep1 = 0x10;
inline constexpr u32 kEffectInfoList4 = 0x40;
inline constexpr u32 kEffectInfoOption1 = 0x80;
inline constexpr u32 kEffectInfoOption2 = 0x100;
inline constexpr u32 kEffectInfoList8 = 0x200;
inline constexpr u32 kEffectInfoQuality = 0x1000;

struct EffectInfo {
  u32 flags;
  u8 unread[8];
  u32 useCount;
};
static_assert(sizeof(EffectInfo) == 16);

struct EffectSetEntry {
  i32 listFileId = -1;
  u8 mask[kEffectSetMaskBytes] = {};
  u32 serial = 0;
  EffectSetEntry* next = nullptr;
  EffectSetEntry* prev = nullptr;
};

struct EffectSetOptions {
  u32 option1;
  u32 option2;
};

// A selection of effect numbers: all, or number n when n < size and byte n != 0.
struct EffectByteMask {
  const u8* bytes = nullptr;
  u32 size = 0;
  bool all = false;
  bool Selects(u32 n) const { return all || (n < size && bytes[n] != 0); }
};

class CEffectBank {
 public:
  CEffectBank(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator, orgl::CEffectSystem* system);
  virtual ~CEffectBank();
  CEffectBank(const CEffectBank&) = delete;
  CEffectBank& operator=(const CEffectBank&) = delete;

  // With `useDefault` 1,400 slots, else one per entry of the list file.
  [[nodiscard]] bool OpenList(u32 listFileId, bool useDefault);
  [[nodiscard]] bool CreateSlots(u32 count);
  [[nodiscard]] bool LoadInfo(u32 fileId);
  [[nodiscard]] bool CreateEmptyInfo();
  void FreeInfo();

  // The new set's serial, or -1.
  [[nodiscard]] i32 RegisterSet(u32 listFileId, EffectSetOptions options);
  [[nodiscard]] bool LoadSet(u32 serial, orgl::CResource* texture, orgl::CEffectMeshContainer* mesh,
                             orgl::IMemoryAllocator* effectAllocator);
  [[nodiscard]] bool LoadList(u32 listFileId, const EffectByteMask& mask, orgl::CResource* texture,
                              orgl::CEffectMeshContainer* mesh, orgl::IMemoryAllocator* effectAllocator, bool byOrder);
  void UnloadSet(u32 serial);
  void ReleaseEffects();
  void Unload();
  // A u32 the reader skips, then a block stream (blocks of 32,768 bytes)
  // holding one "GT1G" file, read by the graphics device. The slot's texture
  // is dropped first; true when a texture resulted.
  [[nodiscard]] bool LoadTexture(u32 fileId, orgl::IMemoryAllocator* allocator, u32 slot);
  // One "ME1G" file; a loaded slot is kept (true).
  [[nodiscard]] bool LoadMesh(u32 fileId, orgl::IMemoryAllocator* allocator, u32 slot, bool inflate);
  void ReleaseTexture(u32 slot);
  void ReleaseMesh(u32 slot);

  u32 GetSlotCount() const { return m_slotCount; }
  bool HasSlot(u32 n) const { return n < m_slotCount; }
  orgl::CEffectObject* GetEffect(u32 n) const { return n < m_slotCount ? m_effects[n] : nullptr; }
  // 0 for numbers past the slots or the info records.
  u32 GetInfoFlag(u32 n, u32 flag) const;
  u32 GetUseCount(u32 n) const;
  orgl::CEffectMeshContainer* GetMesh(u32 slot) const { return slot < kEffectBankMeshSlots ? m_meshes[slot] : nullptr; }
  orgl::CResource* GetTexture(u32 slot) const { return slot < kEffectBankTextureSlots ? m_textures[slot] : nullptr; }
  u32 GetSetCount() const { return m_sets.GetUsedCount(); }
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }

 private:
  struct ListFile;
  EffectSetEntry* FindSet(u32 serial) const;
  bool Excluded(u32 n, EffectSetOptions options) const;
  orgl::CEffectObject* ReadEffect(const u8* payload, u32 size, orgl::CResource* texture,
                                  orgl::CEffectMeshContainer* mesh, orgl::IMemoryAllocator* effectAllocator);

  orgl::IMemoryAllocator* m_allocator;
  orgl::IMemoryAllocator* m_fileAllocator;
  orgl::CEffectSystem* m_system;
  u32 m_slotCount = 0;
  orgl::CEffectObject** m_effects = nullptr;
  orgl::CResource* m_textures[kEffectBankTextureSlots] = {};
  orgl::CEffectMeshContainer* m_meshes[kEffectBankMeshSlots] = {};
  EffectInfo* m_info = nullptr;
  u32 m_infoCount = 0;
  NodePool<EffectSetEntry> m_sets;
  u32 m_setSerial = 0;
};

// Archive files of a loader; kNoEffectFile for none.
inline constexpr u32 kNoEffectFile = 0xFFFFFFFFu;

class CEffectBankLoader {
 public:
  explicit CEffectBankLoader(CEffectBank* const* banks) : m_banks(banks) {}
  virtual ~CEffectBankLoader() = default;

  [[nodiscard]] bool LoadBase(u32 id, bool useDefault, bool textures);
  [[nodiscard]] virtual bool Load(u32 id, bool byOrder);
  virtual void Unload();
  virtual u32 GetBankIndex() const = 0;
  virtual u32 GetListFile(u32 id) const = 0;
  virtual u32 GetInfoFile(u32 id) const = 0;
  virtual u32 GetTextureFile(u32 id) const = 0;
  virtual u32 GetMeshFile(u32 id) const = 0;

  [[nodiscard]] i32 RegisterSet(u32 fileId, EffectSetOptions options);
  [[nodiscard]] bool LoadSet(u32 serial, orgl::IMemoryAllocator* effectAllocator);
  void UnloadSet(u32 serial);
  void ReleaseEffects();
  // False when the slot is taken; true for no file. A texture that fails
  // unloads the whole bank.
  [[nodiscard]] bool LoadTextureSlot(u32 fileId, u32 slot);
  [[nodiscard]] bool LoadMeshSlot(u32 fileId, u32 slot, bool inflate);
  void ReleaseTextureSlot(u32 slot) { Bank()->ReleaseTexture(slot); }
  void ReleaseMeshSlot(u32 slot) { Bank()->ReleaseMesh(slot); }

  bool IsLoaded() const { return m_loaded != 0; }
  u32 GetLoadedId() const { return m_loadedId; }
  CEffectBank* Bank() const { return m_banks[GetBankIndex()]; }

 private:
  bool LoadFiles(u32 id, bool useDefault, bool textures);

  CEffectBank* const* m_banks;
  u32 m_loaded = 0;
  u32 m_currentId = 0;
  u32 m_loadedId = 0;
};

// Loader 0: bank 0 from the common list, info, texture and mesh files.
class CEffectBankLoader0 final : public CEffectBankLoader {
 public:
  using CEffectBankLoader::CEffectBankLoader;
  u32 GetBankIndex() const override { return 0; }
  u32 GetListFile(u32) const override { return 10127; }
  u32 GetInfoFile(u32) const override { return 10135; }
  u32 GetTextureFile(u32) const override { return 10125; }
  u32 GetMeshFile(u32) const override { return 10124; }
};
// Loader 1: the same files into bank 1 (never asked to load).
class CEffectBankLoader1 final : public CEffectBankLoader {
 public:
  using CEffectBankLoader::CEffectBankLoader;
  u32 GetBankIndex() const override { return 1; }
  u32 GetListFile(u32) const override { return 10127; }
  u32 GetInfoFile(u32) const override { return 10135; }
  u32 GetTextureFile(u32) const override { return 10125; }
  u32 GetMeshFile(u32) const override { return 10124; }
};
// Loader 2: an event scene's effects into bank 3; ids 0-27 but 10 and 19.
class CEffectBankLoader2 final : public CEffectBankLoader {
 public:
  using CEffectBankLoader::CEffectBankLoader;
  static bool HasFiles(u32 id) { return id < 28 && id != 10 && id != 19; }
  u32 GetBankIndex() const override { return 3; }
  u32 GetListFile(u32 id) const override { return HasFiles(id) ? 70 + id : kNoEffectFile; }
  u32 GetInfoFile(u32) const override { return kNoEffectFile; }
  u32 GetTextureFile(u32 id) const override { return HasFiles(id) ? 98 + id : kNoEffectFile; }
  u32 GetMeshFile(u32 id) const override { return HasFiles(id) ? 126 + id : kNoEffectFile; }
};
// Loader 3: bank 2 without files.
class CEffectBankLoader3 final : public CEffectBankLoader {
 public:
  using CEffectBankLoader::CEffectBankLoader;
  u32 GetBankIndex() const override { return 2; }
  u32 GetListFile(u32) const override { return kNoEffectFile; }
  u32 GetInfoFile(u32) const override { return kNoEffectFile; }
  u32 GetTextureFile(u32) const override { return kNoEffectFile; }
  u32 GetMeshFile(u32) const override { return kNoEffectFile; }
};

inline constexpr u32 kEffectRecordTableFile = 10136;
inline constexpr u32 kEffectRecordSize = 64;
inline constexpr u32 kEffectRecordTableHead = 16;

struct EffectRecord {
  u16 effectNumber;
  u16 unread0;
  u8 flags;  // 0x1 keep on the ground, 0x2 runs on step 1
  u8 unread1[7];
  f32 offsetPosition[3];
  f32 offsetRotation[3];  // radians once loaded
  f32 offsetScale[3];
  f32 params[3];  // effect parameters 8, 9 and 10; -1 leaves them
  u32 unread2;
};
static_assert(sizeof(EffectRecord) == kEffectRecordSize);
inline constexpr u8 kEffectRecordGround = 0x1;
inline constexpr u8 kEffectRecordStep1 = 0x2;

class CEffectRecordTable {
 public:
  CEffectRecordTable() = default;
  virtual ~CEffectRecordTable();
  CEffectRecordTable(const CEffectRecordTable&) = delete;
  CEffectRecordTable& operator=(const CEffectRecordTable&) = delete;

  void SetLinkedObject(orgl::IMemoryAllocator* allocator) { m_allocator = allocator; }
  // Fails without an allocator, when loaded already, or for a file shorter
  // than its records (or with a negative count).
  [[nodiscard]] bool Load(u32 fileId);
  // The same over bytes in memory (copied).
  [[nodiscard]] bool LoadBytes(const void* data, u32 size);
  bool HasData() const { return m_data != nullptr; }
  i32 GetCount() const { return m_count; }
  // Null for an id outside the table.
  const EffectRecord* Get(i32 id) const;

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_data = nullptr;
  i32 m_count = 0;
};
