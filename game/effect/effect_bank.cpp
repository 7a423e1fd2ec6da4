/*
 * Loads effects from archive list files into a bank's numbered slots and tracks which registered
 * sets use them. Slots must be opened before the info table, because an empty table takes its size
 * from them. Effects then arrive either set by set, through RegisterSet and LoadSet with use
 * counts, or all at once through LoadList without counts. The loader runs these steps for a file
 * id and lends bank 0's texture and mesh to a bank that has none. The record table at the end is
 * independent of the banks.
 */
#include "game/effect/effect_bank.h"

#include <cstring>

#include "engine/core/maths.h"
#include "engine/core/resource.h"
#include "engine/core/link_data.h"
#include "engine/core/stream.h"
#include "engine/core/zlib_block_stream.h"
#include "engine/effect/effect_mesh.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "game/data/game_data_files.h"

namespace {

// Copied bytewise because list payloads may have any length, which leaves later entry heads
// unaligned.
u32 ReadU32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}
u16 ReadU16(const u8* p) {
  u16 v;
  std::memcpy(&v, p, 2);
  return v;
}

// One archive file loaded whole, freed into the heap it came from.
class CLoadedFile {
 public:
  // On any failure Data() is null and Size() 0, so callers test only the data. The heap actually
  // used is remembered, because the destructor must free into that one even when the caller passed
  // null.
  CLoadedFile(u32 id, orgl::IMemoryAllocator* allocator, bool inflate) {
    IGameDataFileSource* source = GetGameDataFileSource();
    if (!source || id == kNoEffectFile) return;
    m_allocator = allocator ? allocator : source->GetFileHeap();
    m_data = static_cast<u8*>(source->LoadLinkDataFile(id, m_allocator, &m_size, inflate));
    if (!m_data) m_size = 0;
  }
  ~CLoadedFile() {
    if (m_data && m_allocator) m_allocator->Free(m_data);
  }
  CLoadedFile(const CLoadedFile&) = delete;
  CLoadedFile& operator=(const CLoadedFile&) = delete;
  const u8* Data() const { return m_data; }
  u32 Size() const { return m_size; }

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u8* m_data = nullptr;
  u32 m_size = 0;
};

// Walks a list file's entries; every payload checked to lie inside the file.
class CListReader {
 public:
  // The entry count sits at byte 4 and the first entry at byte 8. A missing or shorter file leaves
  // HeaderOk false and Next then refuses every call.
  explicit CListReader(const CLoadedFile& file) : m_data(file.Data()), m_size(file.Size()) {
    if (m_data && m_size >= 8) {
      m_count = ReadU32(m_data + 4);
      m_ok = true;
      m_at = 8;
    }
  }
  bool HeaderOk() const { return m_ok; }
  u32 Count() const { return m_count; }
  // False at a short entry (the file ends inside it).
  [[nodiscard]] bool Next(u32* number, const u8** payload, u32* payloadSize) {
    // The subtraction cannot wrap: m_at starts at 8 in a file of at least 8 bytes and advances
    // only over entries already checked.
    if (!m_ok || m_size - m_at < kEffectListHeadSize) return false;
    const u8* head = m_data + m_at;
    const u32 size = ReadU32(head);
    // The stored size is compared with the bytes left rather than added to m_at, so a size such as
    // 0xFFFFFFFF cannot wrap past the check.
    if (size > m_size - m_at - kEffectListHeadSize) return false;
    *number = ReadU16(head + 12);
    *payload = head + kEffectListHeadSize;
    *payloadSize = size;
    m_at += kEffectListHeadSize + size;
    return true;
  }

 private:
  const u8* m_data;
  u32 m_size;
  u32 m_count = 0;
  u32 m_at = 0;
  bool m_ok = false;
};

// Bit n lies in byte n / 8: n = 10 is bit 2 of byte 1. The range test comes first because the mask
// ends at kEffectSetBits.
bool MaskBit(const u8* mask, u32 n) { return n < kEffectSetBits && (mask[n >> 3] & (1u << (n & 7))) != 0; }

}  // namespace

CEffectBank::CEffectBank(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator,
                         orgl::CEffectSystem* system)
    : m_allocator(allocator), m_fileAllocator(fileAllocator), m_system(system) {}

CEffectBank::~CEffectBank() = default;

// The slot count is the list's entry count, not its highest effect number; entries numbered at or
// above it are skipped when loading. The default form reads no file.
bool CEffectBank::OpenList(u32 listFileId, bool useDefault) {
  if (useDefault) return CreateSlots(kEffectSetBits);
  CLoadedFile file(listFileId, m_fileAllocator, true);
  CListReader reader(file);
  if (!reader.HeaderOk()) return false;
  return CreateSlots(reader.Count());
}

bool CEffectBank::CreateSlots(u32 count) {
  if (!m_allocator || count == 0 || count > (1u << 20)) return false;
  if (m_effects) m_allocator->Free(m_effects);
  // Stays 0 until both allocations succeed, so after a failure every slot index is out of range.
  m_slotCount = 0;
  // Zeroed because a null pointer marks an empty slot.
  m_effects = static_cast<orgl::CEffectObject**>(
      m_allocator->AllocAlignedZeroed(u64{sizeof(orgl::CEffectObject*)} * count, 16, nullptr));
  if (!m_effects) return false;
  if (!m_sets.Init(m_allocator, kEffectSetCount)) {
    m_allocator->Free(m_effects);
    m_effects = nullptr;
    return false;
  }
  m_slotCount = count;
  return true;
}

bool CEffectBank::LoadInfo(u32 fileId) {
  FreeInfo();
  CLoadedFile file(fileId, m_fileAllocator, true);
  // At least 16 bytes, so that the size minus the 16-byte head below cannot wrap.
  if (!file.Data() || file.Size() < 16) return false;
  const u32 count = ReadU32(file.Data());
  // The records must lie inside the file.
  if (count > (file.Size() - 16) / sizeof(EffectInfo)) return false;
  // A file without records still yields one zeroed record per slot, so use counts work for all of
  // them.
  if (count == 0) return CreateEmptyInfo();
  m_info = static_cast<EffectInfo*>(m_allocator->AllocAligned(u64{count} * sizeof(EffectInfo), 16, nullptr));
  if (!m_info) return false;
  std::memcpy(m_info, file.Data() + 16, u64{count} * sizeof(EffectInfo));
  m_infoCount = count;
  return true;
}

// Fails while no slots are open. The zeroed records carry no flags, so no effect is excluded by
// them, and every use count starts at 0.
bool CEffectBank::CreateEmptyInfo() {
  FreeInfo();
  if (m_slotCount == 0 || !m_allocator) return false;
  m_info = static_cast<EffectInfo*>(m_allocator->AllocAlignedZeroed(u64{m_slotCount} * sizeof(EffectInfo), 16, nullptr));
  if (!m_info) return false;
  m_infoCount = m_slotCount;
  return true;
}

void CEffectBank::FreeInfo() {
  if (m_info) m_allocator->Free(m_info);
  m_info = nullptr;
  m_infoCount = 0;
}

// Gives the masked bits themselves, not 0 or 1, and 0 for an effect without a slot or an info
// record.
u32 CEffectBank::GetInfoFlag(u32 n, u32 flag) const {
  if (n >= m_slotCount || n >= m_infoCount) return 0;
  return m_info[n].flags & flag;
}

u32 CEffectBank::GetUseCount(u32 n) const { return n < m_infoCount ? m_info[n].useCount : 0; }

// A flagged effect is left out unless the matching option is on; with both flags, both options are
// needed. An effect without an info record is never excluded.
bool CEffectBank::Excluded(u32 n, EffectSetOptions options) const {
  return (GetInfoFlag(n, kEffectInfoOption2) && options.option2 == 0) ||
         (GetInfoFlag(n, kEffectInfoOption1) && options.option1 == 0);
}

EffectSetEntry* CEffectBank::FindSet(u32 serial) const {
  for (EffectSetEntry* e = m_sets.First(); e; e = e->next)
    if (e->serial == serial) return e;
  return nullptr;
}

// Loads no effects: it walks the list once to note in the mask which slots the set wants, and
// LoadSet reads the same file again later. Returns the serial that LoadSet and UnloadSet take, or
// -1.
i32 CEffectBank::RegisterSet(u32 listFileId, EffectSetOptions options) {
  EffectSetEntry* entry = m_sets.Take();
  if (!entry) return -1;
  entry->listFileId = static_cast<i32>(listFileId);
  std::memset(entry->mask, 0, sizeof entry->mask);
  CLoadedFile file(listFileId, m_fileAllocator, true);
  CListReader reader(file);
  bool ok = reader.HeaderOk();
  for (u32 i = 0; ok && i < reader.Count(); ++i) {
    u32 n;
    const u8* payload;
    u32 size;
    if (!reader.Next(&n, &payload, &size)) {
      ok = false;
      break;
    }
    if (n < m_slotCount && n < kEffectSetBits && !Excluded(n, options)) entry->mask[n >> 3] |= u8(1u << (n & 7));
  }
  if (!ok) {
    // A short file leaves no half-made set behind.
    entry->listFileId = -1;
    m_sets.Return(entry);
    return -1;
  }
  // After 0x7FFFFFFF the serial restarts at 1, so the signed result stays positive and cannot be
  // confused with -1.
  if (++m_setSerial == 0x80000000u) m_setSerial = 1;
  entry->serial = m_setSerial;
  return static_cast<i32>(entry->serial);
}

// Null when the stream or the object cannot be made. A new object gets identity container matrices
// and active containers but stays hidden.
orgl::CEffectObject* CEffectBank::ReadEffect(const u8* payload, u32 size, orgl::CResource* texture,
                                             orgl::CEffectMeshContainer* mesh, orgl::IMemoryAllocator* effectAllocator) {
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(payload, 0, size)) return nullptr;
  orgl::CEffectObject* object = nullptr;
  if (m_system) {
    object = m_system->LoadEffectObject(&stream, texture, effectAllocator);
  } else {
    // Creation without a system takes no texture, so it is attached afterwards.
    object = orgl::CEffectObject::CreateFromStream(&stream, effectAllocator, nullptr);
    if (object && texture) object->SetDrawResource(texture);
  }
  if (!object) return nullptr;
  for (u32 c = 0; c < object->GetContainerCount(); ++c) {
    orgl::CEffectContainer* container = object->GetContainer(c);
    container->LocalMatrix() = orgl::kIdentityMatrix;
    container->SetActive(true);
  }
  object->SetVisible(false);  // an instance shows it
  if (mesh) object->SetMeshContainer(mesh);
  return object;
}

// An effect already in its slot is shared, not read again; only its use count rises. On a short
// entry the result is false, with the effects read before it left in place and counted.
bool CEffectBank::LoadSet(u32 serial, orgl::CResource* texture, orgl::CEffectMeshContainer* mesh,
                          orgl::IMemoryAllocator* effectAllocator) {
  EffectSetEntry* entry = FindSet(serial);
  if (!entry) return false;
  CLoadedFile file(static_cast<u32>(entry->listFileId), m_fileAllocator, true);
  CListReader reader(file);
  if (!reader.HeaderOk()) return false;
  for (u32 i = 0; i < reader.Count(); ++i) {
    u32 n;
    const u8* payload;
    u32 size;
    if (!reader.Next(&n, &payload, &size)) return false;
    if (!MaskBit(entry->mask, n) || n >= m_slotCount) continue;
    if (!m_effects[n]) m_effects[n] = ReadEffect(payload, size, texture, mesh, effectAllocator);
    // An effect the engine could not read still counts as used.
    if (n < m_infoCount) ++m_info[n].useCount;
  }
  return true;
}

// With byOrder the position in the list picks the slot: the third entry, stored as number 40, goes
// to slot 2 instead of 40. Filled slots are kept, so the first of two entries for one slot wins.
// Use counts are not touched.
bool CEffectBank::LoadList(u32 listFileId, const EffectByteMask& mask, orgl::CResource* texture,
                           orgl::CEffectMeshContainer* mesh, orgl::IMemoryAllocator* effectAllocator, bool byOrder) {
  CLoadedFile file(listFileId, m_fileAllocator, true);
  CListReader reader(file);
  if (!reader.HeaderOk()) return false;
  for (u32 i = 0; i < reader.Count(); ++i) {
    u32 stored;
    const u8* payload;
    u32 size;
    if (!reader.Next(&stored, &payload, &size)) return false;
    const u32 n = byOrder ? i : stored;
    if (!mask.Selects(n) || n >= m_slotCount || m_effects[n]) continue;
    m_effects[n] = ReadEffect(payload, size, texture, mesh, effectAllocator);
  }
  return true;
}

void CEffectBank::UnloadSet(u32 serial) {
  EffectSetEntry* entry = FindSet(serial);
  if (!entry) return;
  for (u32 n = 0; n < kEffectSetBits && n < m_slotCount; ++n) {
    if (!MaskBit(entry->mask, n) || !m_effects[n]) continue;
    // With two sets on one effect the count goes from 2 to 1 and the effect stays; the second
    // unload reaches 0 and releases it. Without an info record, or with a count of 0, it goes at
    // once.
    if (n < m_infoCount && m_info[n].useCount > 0 && --m_info[n].useCount > 0) continue;
    orgl::ReleaseResourceRef(m_effects[n]);
    m_effects[n] = nullptr;
  }
  entry->listFileId = -1;
  m_sets.Return(entry);
}

// Empties the slots and drops the info table with its use counts, but keeps the slot array, the
// registered sets, the textures and the meshes.
void CEffectBank::ReleaseEffects() {
  for (u32 n = 0; n < m_slotCount; ++n) {
    orgl::CEffectObject* object = m_effects[n];
    if (!object) continue;
    // Releasing gives up one reference only, so an object held elsewhere may live on; it must not
    // keep a link to its former parent.
    for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->SetParent(nullptr, 0);
    orgl::ReleaseResourceRef(object);
    m_effects[n] = nullptr;
  }
  FreeInfo();
}

// Effects go first, while m_slotCount still bounds their walk and before the textures and meshes
// they were given. Afterwards the bank has no slots until OpenList runs again.
void CEffectBank::Unload() {
  ReleaseEffects();
  for (auto& t : m_textures) {
    if (t) orgl::ReleaseResourceRef(t);
    t = nullptr;
  }
  for (auto& m : m_meshes) {
    if (m) orgl::ReleaseResourceRef(reinterpret_cast<orgl::CResource*>(m));
    m = nullptr;
  }
  m_sets.Release();
  if (m_effects) m_allocator->Free(m_effects);
  m_effects = nullptr;
  m_slotCount = 0;
}

constexpr u32 kEffectTextureBlockSize = 32768;

// The old texture is released before anything is read, so a failed load leaves the slot empty
// rather than unchanged.
bool CEffectBank::LoadTexture(u32 fileId, orgl::IMemoryAllocator* allocator, u32 slot) {
  if (slot >= kEffectBankTextureSlots) return false;
  ReleaseTexture(slot);
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  // Loaded without inflating, since the block stream below inflates it while the texture is read.
  // The file must outlive that stream, which reads from its memory.
  CLoadedFile file(fileId, allocator ? allocator : m_fileAllocator, false);
  if (!file.Data() || file.Size() < 4) return false;
  orgl::CByteArrayInputStream bytes;
  CZlibBlockInputStream inflater;
  if (bytes.Open(file.Data(), 4, file.Size() - 4) &&
      inflater.Create(kEffectTextureBlockSize, orgl::kLinkDataInflateWorkers, m_fileAllocator, nullptr) &&
      inflater.Open(&bytes, kEffectTextureBlockSize)) {
    orgl::CDX11TexContext* texture = device->CreateTextureFromStream(&inflater);
    // A stream that failed inside the texture leaves no half-read texture.
    if (texture && inflater.HasFailed()) {
      orgl::ReleaseResourceRef(texture);
      texture = nullptr;
    }
    m_textures[slot] = texture;
  }
  // Reached whichever of the opening steps failed, so the inflater is shut down on both paths.
  inflater.Close();
  inflater.Destroy();
  return m_textures[slot] != nullptr;
}

bool CEffectBank::LoadMesh(u32 fileId, orgl::IMemoryAllocator* allocator, u32 slot, bool inflate) {
  if (slot >= kEffectBankMeshSlots) return false;
  // Unlike LoadTexture, a filled slot counts as success and stays, whatever file id is asked for.
  if (m_meshes[slot]) return true;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  CLoadedFile file(fileId, allocator ? allocator : m_fileAllocator, inflate);
  if (!file.Data()) return false;
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(file.Data(), 0, file.Size())) return false;
  // The allocator argument serves the file only; the container is created with the bank's own
  // allocator.
  m_meshes[slot] = orgl::CreateEffectMeshContainer(device, &stream, m_allocator, nullptr);
  return m_meshes[slot] != nullptr;
}

void CEffectBank::ReleaseTexture(u32 slot) {
  if (slot >= kEffectBankTextureSlots || !m_textures[slot]) return;
  orgl::ReleaseResourceRef(m_textures[slot]);
  m_textures[slot] = nullptr;
}

void CEffectBank::ReleaseMesh(u32 slot) {
  if (slot >= kEffectBankMeshSlots || !m_meshes[slot]) return;
  orgl::ReleaseResourceRef(reinterpret_cast<orgl::CResource*>(m_meshes[slot]));
  m_meshes[slot] = nullptr;
}

// ---- loaders

bool CEffectBankLoader::LoadFiles(u32 id, bool useDefault, bool textures) {
  CEffectBank* bank = Bank();
  m_currentId = id;
  const u32 list = GetListFile(id);
  if (list != kNoEffectFile && !bank->OpenList(list, useDefault)) return false;
  // Without a graphics device (tools, headless tests) nothing is drawn: the
  // texture and mesh slots stay empty.
  if (orgl::GetGraphicsDevice()) {
    // Slots loaded before are kept.
    const bool texture = !textures || bank->GetTexture(0) || LoadTextureSlot(GetTextureFile(id), 0);
    if (!texture || !(bank->GetMesh(0) || LoadMeshSlot(GetMeshFile(id), 0, true))) {
      bank->Unload();
      return false;
    }
  }
  const u32 info = GetInfoFile(id);
  // CreateEmptyInfo needs open slots, so this step has to come after OpenList.
  const bool infoOk = info != kNoEffectFile ? bank->LoadInfo(info) : bank->CreateEmptyInfo();
  if (!infoOk) bank->FreeInfo();
  return infoOk;
}

// Prepares slots, texture, mesh and info but reads no effects and leaves m_loaded alone; effects
// can follow through RegisterSet and LoadSet.
bool CEffectBankLoader::LoadBase(u32 id, bool useDefault, bool textures) {
  return LoadFiles(id, useDefault, textures);
}

bool CEffectBankLoader::Load(u32 id, bool byOrder) {
  CEffectBank* bank = Bank();
  const u32 list = GetListFile(id);
  m_currentId = id;
  if (list == kNoEffectFile) {
    // Nothing to load for this id.
    m_loaded = 1;
    m_loadedId = id;
    return true;
  }
  if (!LoadFiles(id, false, true)) {
    bank->Unload();
    return false;
  }
  // A bank without its own texture borrows bank 0's, and the mesh below likewise, so bank 0 should
  // be filled first.
  orgl::CResource* texture = bank->GetTexture(0) ? bank->GetTexture(0) : m_banks[0]->GetTexture(0);
  orgl::CEffectMeshContainer* mesh = bank->GetMesh(0) ? bank->GetMesh(0) : m_banks[0]->GetMesh(0);
  EffectByteMask all;
  all.all = true;
  // A list that stops on a short entry still counts as loaded.
  (void)bank->LoadList(list, all, texture, mesh, bank->GetAllocator(), byOrder);
  m_loaded = 1;
  m_loadedId = id;
  return true;
}

void CEffectBankLoader::Unload() {
  Bank()->Unload();
  // m_loadedId keeps its last value; m_loaded alone tells whether it counts.
  m_loaded = 0;
}

i32 CEffectBankLoader::RegisterSet(u32 fileId, EffectSetOptions options) { return Bank()->RegisterSet(fileId, options); }

bool CEffectBankLoader::LoadSet(u32 serial, orgl::IMemoryAllocator* effectAllocator) {
  CEffectBank* bank = Bank();
  orgl::CResource* texture = bank->GetTexture(0) ? bank->GetTexture(0) : m_banks[0]->GetTexture(0);
  orgl::CEffectMeshContainer* mesh = bank->GetMesh(0) ? bank->GetMesh(0) : m_banks[0]->GetMesh(0);
  return bank->LoadSet(serial, texture, mesh, effectAllocator);
}

void CEffectBankLoader::UnloadSet(u32 serial) { Bank()->UnloadSet(serial); }

// False for a slot already filled, true when there is no file to load. A failed load unloads the
// whole bank, not just this slot.
bool CEffectBankLoader::LoadTextureSlot(u32 fileId, u32 slot) {
  CEffectBank* bank = Bank();
  if (!bank || bank->GetTexture(slot)) return false;
  if (fileId == kNoEffectFile) return true;
  if (bank->LoadTexture(fileId, nullptr, slot)) return true;
  bank->Unload();
  return false;
}

bool CEffectBankLoader::LoadMeshSlot(u32 fileId, u32 slot, bool inflate) {
  CEffectBank* bank = Bank();
  if (!bank || bank->GetMesh(slot)) return false;
  if (fileId == kNoEffectFile) return true;
  // A failure here leaves the bank as it is; LoadFiles does the unloading for its own call.
  return bank->LoadMesh(fileId, nullptr, slot, inflate);
}
void CEffectBankLoader::ReleaseEffects() { Bank()->ReleaseEffects(); }

// ---- record table

CEffectRecordTable::~CEffectRecordTable() {
  if (m_data) m_allocator->Free(m_data);
}

// A table loads once: while it holds data further loads are refused, so pointers from Get stay
// valid until the table is destroyed.
bool CEffectRecordTable::Load(u32 fileId) {
  if (!m_allocator || m_data) return false;
  CLoadedFile file(fileId, nullptr, false);
  if (!file.Data()) return false;
  return LoadBytes(file.Data(), file.Size());
}

bool CEffectRecordTable::LoadBytes(const void* data, u32 size) {
  if (!m_allocator || m_data || !data || size < kEffectRecordTableHead) return false;
  i32 count;
  std::memcpy(&count, data, 4);
  // A negative count is refused before the cast, and the product is formed in 64 bits so that a
  // large count cannot wrap below the limit.
  if (count < 0 || u64{static_cast<u32>(count)} * kEffectRecordSize > size - kEffectRecordTableHead) return false;
  m_data = static_cast<u8*>(m_allocator->AllocAligned(size, 16, nullptr));
  if (!m_data) return false;
  std::memcpy(m_data, data, size);
  m_count = count;
  constexpr f32 kDegreesToRadians = 0.017453292f;
  // Angles become radians in the table's own copy, 90 turning into about 1.571. This must happen
  // once only, which the refusal of a second load ensures.
  for (i32 i = 0; i < count; ++i) {
    EffectRecord* r = reinterpret_cast<EffectRecord*>(m_data + kEffectRecordTableHead + u64(i) * kEffectRecordSize);
    for (f32& a : r->offsetRotation) a *= kDegreesToRadians;
  }
  return true;
}

// Null for an id outside the table or before loading; otherwise a pointer into the table's memory,
// which the caller must not free.
const EffectRecord* CEffectRecordTable::Get(i32 id) const {
  if (!m_data || id < 0 || id >= m_count) return nullptr;
  return reinterpret_cast<const EffectRecord*>(m_data + kEffectRecordTableHead + u64(id) * kEffectRecordSize);
}
