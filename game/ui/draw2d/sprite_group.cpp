/*
 * Loads sprite sheet files in two steps and hands out one record per sprite. Load reads the files
 * into memory and reserves arrays sized for their sprites; Poll then makes the texture sets,
 * appends the records and frees the file data. Records point at textures without owning them, so
 * Unload drops them before the sets. A group set keeps one-file groups in slots, evicts by a use
 * counter, and publishes the slot being loaded through an atomic pointer that the background job
 * and its completion callback read. While that pointer is set, Find and UnloadSlots skip the slot.
 */
#include "game/ui/draw2d/sprite_group.h"

#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/back_read.h"
#include "engine/core/link_data.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/core/zlib_block_stream.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "game/data/game_data_files.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kSheetBlockSize = 32768;
constexpr u32 kCompressedPrefix = 4;
// Sheets 16196-16325 hold one sprite each.
constexpr u32 kClampFirst = 16196, kClampLast = 16325;

template <class T>
T* AllocArray(orgl::IMemoryAllocator* heap, u32 n) {
  // No constructor runs, so T must be valid as all zero bytes; Load relies on it to clean up a
  // half-filled slot array. Zero elements still allocate one, so null means no memory even for a
  // group without sprites. The product is taken in 64 bits so a large count cannot wrap.
  return static_cast<T*>(heap->AllocAlignedZeroed(u64{sizeof(T)} * (n ? n : 1), 8, &orgl::kAllocInfoGame));
}

orgl::IMemoryAllocator* FileHeap() {
  IGameDataFileSource* source = GetGameDataFileSource();
  return source ? source->GetFileHeap() : nullptr;
}

// A texture set from a sheet file: plain, or a 4-byte prefix and a zlib
// block stream. Null when it cannot be made; `why` then says what was wrong
// with the file's bytes (none: no device or no memory).
orgl::CDX11TexContext* MakeTextureSet(const void* data, u32 size, bool compressed, orgl::IMemoryAllocator* fileHeap,
                                      orgl::E_LINK_DATA_DAMAGE* why) {
  *why = orgl::eLINK_DAMAGE_NONE;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  orgl::CByteArrayInputStream bytes;
  if (!device || !bytes.Open(data, 0, size)) return nullptr;
  orgl::CDX11TexContext* set = nullptr;
  if (!compressed) {
    set = device->CreateTextureFromStream(&bytes);
    if (!set) *why = orgl::eLINK_DAMAGE_MALFORMED;
    return set;
  }
  if (size < kCompressedPrefix || bytes.Skip(kCompressedPrefix) != kCompressedPrefix) {
    *why = orgl::eLINK_DAMAGE_ENDS_EARLY;
    return nullptr;
  }
  CZlibBlockInputStream inflater;
  if (!inflater.Create(kSheetBlockSize, orgl::kLinkDataInflateWorkers, fileHeap, nullptr)) return nullptr;
  if (inflater.Open(&bytes, kSheetBlockSize)) {
    set = device->CreateTextureFromStream(&inflater);
    // A null set alone does not say what went wrong, so the inflater is asked: a block it could
    // not expand is a bad block, while bytes that expanded but made no texture set are malformed.
    if (!set) *why = inflater.HasFailed() ? orgl::eLINK_DAMAGE_BAD_BLOCK : orgl::eLINK_DAMAGE_MALFORMED;
  } else {
    *why = orgl::eLINK_DAMAGE_ENDS_EARLY;
  }
  inflater.Close();
  inflater.Destroy();
  return set;
}

}  // namespace

const SUiSpriteRect& GetSpriteRect(const SUiSpriteRecord& record) {
  if (record.sheetId == kNoSheetId || record.spriteIndex == kNoSpriteIndex) return kDefaultSpriteRect;
  return GetSpriteRectRow(record.sheetId, record.spriteIndex);
}

// ---- CSpriteRecordArray ---------------------------------------------------------------

bool CSpriteRecordArray::Create(u32 capacity, orgl::IMemoryAllocator* allocator) {
  assert(!m_records);
  if (!allocator) return false;
  m_records = AllocArray<SUiSpriteRecord>(allocator, capacity);
  if (!m_records) return false;
  m_capacity = capacity;
  m_count = 0;
  return true;
}

void CSpriteRecordArray::SetRecord(SUiSpriteRecord* record, u32 sheetId, orgl::CDX11TexContext* set,
                                   i32 textureIndex, u32 spriteIndex) {
  record->sheetId = sheetId;
  record->textureIndex = textureIndex;
  record->spriteIndex = spriteIndex;
  record->textureSet = set;
  record->texture = set ? set->GetSlot(textureIndex) : nullptr;
  // The row is found from the sheet and sprite ids stored above, so those come first. Width and
  // height are the sprite's part of the texture: sprite 0 of sheet 17217 is 192 by 192 in a 1024
  // by 1024 texture.
  const SUiSpriteRect& row = GetSpriteRect(*record);
  record->width = row.w;
  record->height = row.h;
}

void CSpriteRecordArray::SetTextureRecord(SUiSpriteRecord* record, const UiTexture* texture) {
  record->sheetId = kRuntimeTextureSheetId;
  record->textureIndex = 0;
  record->spriteIndex = 0;
  record->textureSet = nullptr;
  record->texture = texture;
  record->width = texture ? texture->width : 0;
  record->height = texture ? texture->height : 0;
}

void CSpriteRecordArray::ClearRecord(SUiSpriteRecord* record) {
  record->textureSet = nullptr;
  record->texture = nullptr;
  record->width = 0;
  record->height = 0;
}

u32 CSpriteRecordArray::Append(u32 sheetId, u32 n, orgl::CDX11TexContext* set) {
  // Adding in 64 bits keeps a huge n from wrapping past the check. The batch goes in whole or not
  // at all: with capacity 20 and 16 held, 5 more are refused and 4 more give 20.
  if (u64{m_count} + n > m_capacity) return 0;
  for (u32 k = 0; k < n; ++k) {
    SUiSpriteRecord* record = &m_records[m_count + k];
    if (sheetId != kLooseTexturesSheetId) {
      const SUiSpriteRect& row = GetSpriteRectRow(sheetId, k);
      SetRecord(record, sheetId, set, row.textureIndex, k);
      continue;
    }
    const UiTexture* texture = set ? set->GetSlot(static_cast<i32>(k)) : nullptr;
    // Without a sheet id the record gets the default row from GetSpriteRect, which covers the
    // whole texture, while its size comes from the texture itself.
    record->sheetId = kNoSheetId;
    record->textureIndex = static_cast<i32>(k);
    record->spriteIndex = kNoSpriteIndex;
    record->textureSet = set;
    record->texture = texture;
    record->width = texture ? texture->width : 0;
    record->height = texture ? texture->height : 0;
  }
  m_count += n;
  return m_count;
}

void CSpriteRecordArray::Release(orgl::IMemoryAllocator* allocator) {
  if (m_records) {
    for (u32 i = 0; i < m_capacity; ++i) ClearRecord(&m_records[i]);
    allocator->Free(m_records);
  }
  m_records = nullptr;
  m_capacity = m_count = 0;
}

// ---- CUiResourceGroup -------------------------------------------------------------------

bool CUiResourceGroup::Load(const S_UI_GROUP_FILE* files, u32 n, orgl::IMemoryAllocator* allocator) {
  if (!IsEmpty() || m_slots || n == 0) return false;
  IGameDataFileSource* source = GetGameDataFileSource();
  m_recordAllocator = allocator ? allocator : g_UiServices.mainHeap;
  m_fileAllocator = FileHeap();
  if (!source || !m_recordAllocator || !m_fileAllocator) return false;
  u64 capacity = 0;
  for (u32 i = 0; i < n; ++i) capacity += files[i].spriteCount;
  if (capacity > 0xFFFFFFFFu) return false;
  m_textureSets = AllocArray<orgl::CDX11TexContext*>(m_recordAllocator, n);
  m_slots = AllocArray<S_SLOT>(m_recordAllocator, n);
  m_rows = AllocArray<S_ROW>(m_recordAllocator, n);
  if (!m_textureSets || !m_slots || !m_rows || !m_records.Create(static_cast<u32>(capacity), m_recordAllocator)) {
    Unload();
    return false;
  }
  // From here Unload walks all n entries. Slots not yet read are still zero from the allocation,
  // so a failed read frees the earlier files' data and skips the rest.
  m_fileCount = n;
  u32 base = 0;
  for (u32 i = 0; i < n; ++i) {
    const S_UI_GROUP_FILE& f = files[i];
    S_SLOT& slot = m_slots[i];
    if (f.callerSupplied) {
      slot.data = f.data;
      slot.size = f.size;
      slot.sheetId = f.sheetId;
      slot.callerSupplied = 1;
    } else {
      slot.data = source->LoadLinkDataFile(f.fileId, m_fileAllocator, &slot.size, false);
      slot.sheetId = f.fileId;
    }
    if (!slot.data) {
      Unload();
      return false;
    }
    slot.spriteCount = f.spriteCount;
    slot.compressed = f.compressed;
    // Bases are running totals of the sprite counts: files of 16 and 231 sprites get bases 0 and
    // 16. This holds because Poll appends the same counts in the same file order.
    m_rows[i] = S_ROW{slot.sheetId, base};
    base += f.spriteCount;
  }
  return true;
}

bool CUiResourceGroup::LoadOne(u32 fileId, u32 spriteCount) {
  S_UI_GROUP_FILE file;
  file.fileId = fileId;
  file.spriteCount = spriteCount;
  file.compressed = 1;
  return Load(&file, 1, nullptr);
}

bool CUiResourceGroup::Poll(u32) {
  if (!m_slots) return true;
  for (u32 i = 0; i < m_fileCount; ++i) {
    const S_SLOT& slot = m_slots[i];
    orgl::E_LINK_DATA_DAMAGE why = orgl::eLINK_DAMAGE_NONE;
    orgl::CDX11TexContext* set = MakeTextureSet(slot.data, slot.size, slot.compressed != 0, m_fileAllocator, &why);
    if (!set) {
      // The note reads the slot, so it must come before FreeSlots. Caller-supplied data is not
      // noted, as its sheet id need not name an archive file; nor is a missing device or lack of
      // memory, which leaves `why` at none.
      if (why != orgl::eLINK_DAMAGE_NONE && !slot.callerSupplied) orgl::NoteLinkDataDamage({slot.sheetId, why, 0, 0});
      // Nothing half-made stays: no texture and no record pointing at one.
      FreeSlots();
      // FreeSlots needed the full count to reach the data of all files. Texture sets exist for
      // files 0 to i - 1, so the count is cut to i only now.
      m_fileCount = i;
      ReleaseTextures();
      m_records.Release(m_recordAllocator);
      m_recordAllocator->Free(m_rows);
      m_rows = nullptr;
      m_fileCount = 0;
      return false;
    }
    m_records.Append(slot.sheetId, slot.spriteCount, set);
    m_textureSets[i] = set;
  }
  FreeSlots();
  return true;
}

void CUiResourceGroup::FreeSlots() {
  if (!m_slots) return;
  for (u32 i = 0; i < m_fileCount; ++i)
    if (m_slots[i].data) m_fileAllocator->Free(m_slots[i].data);
  m_recordAllocator->Free(m_slots);
  m_slots = nullptr;
}

void CUiResourceGroup::ReleaseTextures() {
  if (!m_textureSets) return;
  for (u32 i = 0; i < m_fileCount; ++i)
    if (m_textureSets[i]) orgl::ReleaseResourceRef(m_textureSets[i]);
  m_recordAllocator->Free(m_textureSets);
  m_textureSets = nullptr;
}

void CUiResourceGroup::Unload() {
  // The allocator is null until the first Load, and then there is nothing to free. Calling this
  // again is allowed, since the steps below skip null arrays. The file count is cleared last
  // because FreeSlots and ReleaseTextures loop up to it.
  if (!m_recordAllocator) return;
  m_records.Release(m_recordAllocator);
  FreeSlots();
  ReleaseTextures();
  if (m_rows) m_recordAllocator->Free(m_rows);
  m_rows = nullptr;
  m_fileCount = 0;
}

// A sheet listed twice answers with its first base. Since 0 is also the first sheet's base,
// HasSheet is needed to tell an absent sheet apart.
u32 CUiResourceGroup::GetBaseIndex(u32 sheetId) const {
  if (!m_rows) return 0;
  for (u32 i = 0; i < m_fileCount; ++i)
    if (m_rows[i].sheetId == sheetId) return m_rows[i].base;
  return 0;
}

bool CUiResourceGroup::HasSheet(u32 sheetId) const {
  if (!m_rows) return false;
  for (u32 i = 0; i < m_fileCount; ++i)
    if (m_rows[i].sheetId == sheetId) return true;
  return false;
}

const SUiSpriteRecord* CUiResourceGroup::GetSpriteClamped(u32 sheetId) const {
  const u32 sheet = sheetId >= kClampFirst && sheetId <= kClampLast ? sheetId : kClampFirst;
  return GetRecord(GetBaseIndex(sheet));
}

// ---- CUiResourceGroupSet ------------------------------------------------------------------

bool CUiResourceGroupSet::Init(orgl::IMemoryAllocator* allocator, u32 n) {
  // Release frees the old slots through the old allocator, so it must run before m_allocator
  // changes.
  Release();
  m_allocator = allocator ? allocator : g_UiServices.mainHeap;
  if (!m_allocator || n == 0) return false;
  m_slots = static_cast<S_SLOT*>(m_allocator->AllocAligned(u64{sizeof(S_SLOT)} * n, 8, &orgl::kAllocInfoGame));
  if (!m_slots) return false;
  for (u32 i = 0; i < n; ++i) new (&m_slots[i]) S_SLOT();
  m_slotCount = n;
  m_useCounter = 1;
  return true;
}

bool CUiResourceGroupSet::HasId(u32 id) const {
  for (u32 i = 0; i < m_slotCount; ++i)
    if (m_slots[i].id == id) return true;
  return false;
}

bool CUiResourceGroupSet::IsReady(u32 id) const {
  const S_SLOT* loading = m_loading.load(std::memory_order_acquire);
  if (loading && loading->id == id) return false;
  return HasId(id);
}

void CUiResourceGroupSet::RenumberUses() {
  // Ranks by last use, ties by slot order: the LRU order stays. Runs once
  // in four billion uses.
  std::vector<u32> ranks(m_slotCount, 1);
  for (u32 i = 0; i < m_slotCount; ++i)
    for (u32 j = 0; j < m_slotCount; ++j)
      ranks[i] += m_slots[j].lastUse < m_slots[i].lastUse || (m_slots[j].lastUse == m_slots[i].lastUse && j < i);
  for (u32 i = 0; i < m_slotCount; ++i) m_slots[i].lastUse = ranks[i];
  m_useCounter = m_slotCount;
}

u32 CUiResourceGroupSet::NextUse() {
  // Wrapping to 0 would make the newest use look like the oldest. With four slots, renumbering
  // leaves ranks 1 to 4 and this call returns 5.
  if (m_useCounter == 0xFFFFFFFFu) RenumberUses();
  return ++m_useCounter;
}

CUiResourceGroup* CUiResourceGroupSet::Find(u32 id) {
  const S_SLOT* loading = m_loading.load(std::memory_order_acquire);
  for (u32 i = 0; i < m_slotCount; ++i) {
    S_SLOT& slot = m_slots[i];
    // The loading slot is ruled out before IsReady reads its group, because the job may be writing
    // to it.
    if (slot.id != id || &slot == loading || !slot.group.IsReady()) continue;
    // The most recently used slot already equals the counter, so finding the same picture again
    // and again does not use up numbers.
    if (slot.lastUse < m_useCounter) slot.lastUse = NextUse();
    return &slot.group;
  }
  return nullptr;
}

bool CUiResourceGroupSet::IsBusy() const {
  if (m_loading.load(std::memory_order_acquire)) return true;
  return g_pBackReadMgr && g_pBackReadMgr->IsQueued(&LoadJob);
}

void CUiResourceGroupSet::FreeSlot(S_SLOT* slot) {
  slot->group.Unload();
  slot->id = kFreeId;
  slot->failed = false;
}

bool CUiResourceGroupSet::LoadSlot(S_SLOT* slot) {
  if (slot->group.LoadOne(slot->fileId, 1) && slot->group.Poll(0)) return true;
  slot->group.Unload();
  return false;
}

bool CUiResourceGroupSet::RequestFile(u32 id, u32 fileId, bool background) {
  if (HasId(id)) return true;
  if (m_loading.load(std::memory_order_acquire) || !m_slots) return false;
  if (background && !g_pBackReadMgr) return false;
  // A free slot wins; otherwise the smallest lastUse goes, the earlier slot on a tie. No load of
  // this set is running at this point, so the victim is not in use by the job.
  S_SLOT* victim = nullptr;
  for (u32 i = 0; i < m_slotCount && !victim; ++i)
    if (m_slots[i].id == kFreeId) victim = &m_slots[i];
  if (!victim) {
    victim = &m_slots[0];
    for (u32 i = 1; i < m_slotCount; ++i)
      if (m_slots[i].lastUse < victim->lastUse) victim = &m_slots[i];
  }
  if (victim->id != kFreeId) FreeSlot(victim);
  victim->id = id;
  victim->fileId = fileId;
  const u32 use = NextUse();
  if (victim->lastUse < use) victim->lastUse = use;

  if (!background) {
    if (!LoadSlot(victim)) FreeSlot(victim);
    // A failed load also returns true and leaves the slot free, so callers learn the result from
    // Find or IsReady.
    return true;
  }
  // Stored before AddJob because the job takes its slot from this pointer and may start at once.
  // The release store makes the id and file id written above visible to the job's acquire load.
  m_loading.store(victim, std::memory_order_release);
  // The manager takes one set load job at a time (the function is shared).
  if (!g_pBackReadMgr->AddJob(&LoadJob, &LoadDone, kLoadPriority, reinterpret_cast<u64>(this))) {
    m_loading.store(nullptr, std::memory_order_release);
    FreeSlot(victim);
    return false;
  }
  return true;
}

void CUiResourceGroupSet::LoadJob(u64 argument) {
  CUiResourceGroupSet* set = reinterpret_cast<CUiResourceGroupSet*>(argument);
  S_SLOT* slot = set->m_loading.load(std::memory_order_acquire);
  if (slot) slot->failed = !LoadSlot(slot);
}

void CUiResourceGroupSet::LoadDone(BackReadJob* job) {
  if (job->state != eBACK_READ_DONE && job->state != eBACK_READ_CANCELLED) return;
  CUiResourceGroupSet* set = reinterpret_cast<CUiResourceGroupSet*>(job->argument);
  S_SLOT* slot = set->m_loading.load(std::memory_order_acquire);
  // A cancelled job may not have run: its slot holds no textures.
  if (slot && (slot->failed || !slot->group.IsReady())) set->FreeSlot(slot);
  // Cleared after the slot is freed: Find and RequestFile go by this pointer, so clearing it
  // earlier would let them at a slot still being unloaded.
  set->m_loading.store(nullptr, std::memory_order_release);
  CBackReadMgr::ReleaseWhenDone(job);
}

void CUiResourceGroupSet::UnloadSlots() {
  const S_SLOT* loading = m_loading.load(std::memory_order_acquire);
  for (u32 i = 0; i < m_slotCount; ++i)
    if (&m_slots[i] != loading && m_slots[i].id != kFreeId) FreeSlot(&m_slots[i]);
}

void CUiResourceGroupSet::UnloadAll() {
  // UnloadSlots skips a slot that is loading, so the load has to end first; LoadDone then clears
  // m_loading.
  if (g_pBackReadMgr && (m_loading.load(std::memory_order_acquire) || g_pBackReadMgr->IsQueued(&LoadJob)))
    g_pBackReadMgr->Flush();
  UnloadSlots();
}

void CUiResourceGroupSet::Release() {
  if (!m_slots) return;
  UnloadAll();
  for (u32 i = 0; i < m_slotCount; ++i) m_slots[i].~S_SLOT();
  m_allocator->Free(m_slots);
  m_slots = nullptr;
  m_slotCount = 0;
}

// ---- the UI system's groups ----------------------------------------------------------------

CUiResourceGroup g_UiResourceGroups[kUiGroupCount];

void UnloadUiResourceGroups() {
  for (CUiResourceGroup& group : g_UiResourceGroups) group.Unload();
}
