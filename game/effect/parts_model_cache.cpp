/*
 * Turns requests for part-built models into one joined model and one texture set, held in a fixed
 * array of entries on a single global cache object. AddRequest only resolves table rows into part
 * numbers; ProcessRequests then loads an entry's files, runs them through the combiner and frees
 * the files again, so an entry ends up with both results or neither. Game mode 0 turns away new
 * requests and reads, while removal keeps working. The small classes at the end forward the
 * resource manager's calls to the global object and cope with its absence.
 */
#include "game/effect/parts_model_cache.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/model_combiner.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"
#include "game/data/item_data.h"
#include "game/data/resources/resource_lookups.h"

namespace {

CPartsModelCache* g_pPartsModelCache = nullptr;

constexpr u32 kCombinerPaletteLimit = 32;
constexpr u8 kCombinerAtlas = 1;

// The sharper sampling of event-scene textures: the low 10 bits of the
// sampler word stay, the filters become anisotropic, the anisotropy code 7.
u64 EventSamplerKey(u64 key) {
  // Only the low 32 bits are taken apart here: `word` is bits 0 to 15 and `next` bits 16 to 31. A
  // key whose low half is 0x00010005 gives word 0x0005 and next 0x0001, and the result is 0x0005 |
  // 0xA800 | 0x0007 << 16 = 0x0007A805. The old upper half is dropped, as the bias takes its
  // place.
  const u32 word = static_cast<u32>(key) & 0xFFFFu, next = static_cast<u32>(key >> 16) & 0xFFFFu;
  const u32 low = (word & 0x3FFu) | CPartsModelCache::kEventSamplerBits | (next | 7u) << 16;
  f32 bias = CPartsModelCache::kEventLodBias;
  u32 biasBits = 0;
  std::memcpy(&biasBits, &bias, sizeof bias);
  return u64{biasBits} << 32 | low;
}

}  // namespace

SPartsModelCacheSeams g_PartsModelCacheSeams;

// A second call hands back the existing cache and ignores its arguments, so the first call fixes
// the heaps. The main allocator is settled before the file allocator because it is also the
// fallback for the latter when no file source is set.
CPartsModelCache* CPartsModelCache::Create(orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator* fileAllocator) {
  if (g_pPartsModelCache) return g_pPartsModelCache;
  if (!allocator) allocator = GetGameDataMainHeap();
  if (!allocator) allocator = orgl::g_pSystem ? orgl::g_pSystem->GetAllocator() : nullptr;
  if (!fileAllocator) {
    IGameDataFileSource* source = GetGameDataFileSource();
    fileAllocator = source ? source->GetFileHeap() : allocator;
  }
  if (!allocator) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagScene);
  void* memory = allocator->AllocAligned(sizeof(CPartsModelCache), alignof(CPartsModelCache), &info);
  if (!memory) return nullptr;
  auto* cache = new (memory) CPartsModelCache();
  cache->m_allocator = allocator;
  cache->m_fileAllocator = fileAllocator;
  for (SEntry& e : cache->m_entries) ResetEntry(&e, fileAllocator);
  g_pPartsModelCache = cache;
  return cache;
}

// The destructor releases no entry, so files, models and texture sets still held here would be
// lost; Clear has to come first. The allocator is read out beforehand because its pointer lives in
// the memory being freed.
void CPartsModelCache::Destroy() {
  CPartsModelCache* cache = g_pPartsModelCache;
  if (!cache) return;
  assert(cache->m_requests == 0 && "destroyed before Clear");
  orgl::IMemoryAllocator* allocator = cache->m_allocator;
  cache->~CPartsModelCache();
  allocator->Free(cache);
  g_pPartsModelCache = nullptr;
}

CPartsModelCache* CPartsModelCache::Get() { return g_pPartsModelCache; }

bool CPartsModelCache::KeyedCallsAllowed() { return GetGameMode() != 0; }

const CPartsModelCache::SEntry* CPartsModelCache::Find(const SPartsModelKey& key) const {
  if (key.IsFree()) return nullptr;
  for (const SEntry& e : m_entries)
    if (e.key == key) return &e;
  return nullptr;
}

bool CPartsModelCache::AddRequest(u32 type, u32 id, i32 variant, u8 subKind) {
  if (!KeyedCallsAllowed() || !g_ModelInfoTable.TestFlags(id, kFromPartsFlag)) return false;
  const SPartsModelKey key{type, id, variant, subKind};
  // Looked up before a free entry is sought, so a repeated key succeeds even with all 64 entries
  // taken. It is not counted twice: one RemoveRequest drops it however often it was added.
  if (Find(key)) return true;
  if (key.IsFree()) return false;
  SEntry* entry = nullptr;
  for (SEntry& e : m_entries)
    if (e.key.IsFree()) {
      entry = &e;
      break;
    }
  if (!entry || m_requests >= kEntries) return false;
  // A row or part record outside the table refuses the request.
  const S_MODEL_ENTRY* row = g_ModelInfoTable.GetEntry(id + subKind + kModelEntryBase);
  if (!row) return false;
  const bool alternative = g_ModelInfoTable.TestFlags(id, kAltPartsFlag);
  // Parts are gathered in a local array and copied to the entry only when the whole row is good,
  // so a refusal halfway leaves the entry and the count as they were. Empty slots are skipped
  // without a gap: parts in slots 0 and 2 become parts 0 and 1.
  SPart parts[kPartSlots];
  u32 count = 0;
  for (u16 p : row->parts) {
    if (p == S_MODEL_ENTRY::kNoPart) continue;
    const S_MODEL_PART_RECORD* record = g_ModelInfoTable.GetPartRecord(p);
    if (!record) return false;
    assert(count < S_MODEL_ENTRY::kPartSlots);
    SPart& part = parts[count++];
    // Part 3 becomes model part 21, or 20 with the alternative flag. With texture base 100 and
    // variant 2 the texture part is 100 + 16 + 2 = 118; a record without variants ignores the
    // requested variant and gives 116.
    part.modelPart = static_cast<i32>(p) + (alternative ? 17 : 18);
    part.texturePart = static_cast<i32>(record->textureBase) + 16 + (record->variants != 0 ? variant : 0);
  }
  ResetEntry(entry, m_fileAllocator);
  entry->key = key;
  for (u32 i = 0; i < count; ++i) entry->parts[i] = parts[i];
  entry->partCount = static_cast<u8>(count);
  ++m_requests;
  return true;
}

// An entry that fails keeps its key and part numbers, so the next call tries it again from the
// file load. Entries after it are not reached in this call, while those finished before it stay
// ready. The part files are freed on both outcomes, since Combine is done with them when it
// returns.
bool CPartsModelCache::ProcessRequests() {
  for (SEntry& e : m_entries) {
    if (e.key.IsFree() || (e.model && e.textures)) continue;
    const bool ok = LoadParts(&e) && Combine(&e);
    FreeFiles(&e);
    if (!ok) return false;
  }
  return true;
}

// Needs an entry whose file pointers are null, as they are overwritten without being freed. An
// entry without parts counts as a failure.
bool CPartsModelCache::LoadParts(SEntry* entry) {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source || entry->partCount == 0) return false;
  for (u32 i = 0; i < entry->partCount; ++i) {
    SPart& part = entry->parts[i];
    const i32 modelFile = part.modelPart >= 0 ? GetPartModelFileId(static_cast<u32>(part.modelPart)) : -1;
    const i32 textureFile = part.texturePart >= 0 ? GetPartTextureFileId(static_cast<u32>(part.texturePart)) : -1;
    if (modelFile < 0 || textureFile < 0) {
      FreeFiles(entry);
      ReleaseResults(entry);
      return false;
    }
    const u32 m = static_cast<u32>(modelFile), t = static_cast<u32>(textureFile);
    part.model = source->LoadLinkDataFile(m, entry->fileAllocator, &part.modelSize, source->IsLinkDataFileCompressed(m));
    part.texture =
        source->LoadLinkDataFile(t, entry->fileAllocator, &part.textureSize, source->IsLinkDataFileCompressed(t));
    if (!part.model || !part.texture) {
      FreeFiles(entry);
      ReleaseResults(entry);
      return false;
    }
  }
  return true;
}

bool CPartsModelCache::Combine(SEntry* entry) {
  const void* modelData[kPartSlots] = {};
  const void* textureData[kPartSlots] = {};
  u32 modelSizes[kPartSlots] = {}, textureSizes[kPartSlots] = {};
  for (u32 i = 0; i < entry->partCount; ++i) {
    modelData[i] = entry->parts[i].model;
    modelSizes[i] = entry->parts[i].modelSize;
    textureData[i] = entry->parts[i].texture;
    textureSizes[i] = entry->parts[i].textureSize;
  }
  orgl::S_MODEL_COMBINER_DESC desc;
  desc.modelFileData = modelData;
  desc.modelFileSizes = modelSizes;
  desc.textureFileData = textureData;
  desc.textureFileSizes = textureSizes;
  desc.partCount = entry->partCount;
  desc.paletteLimit = kCombinerPaletteLimit;
  desc.atlasFlag = kCombinerAtlas;
  orgl::CModelCombiner* combiner = orgl::CModelCombiner::Create(&desc, entry->fileAllocator);
  if (!combiner) return false;

  orgl::IMemoryAllocator* heap = entry->fileAllocator;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagScene);
  const u32 modelSize = combiner->GetModelFileSize(), textureSize = combiner->GetTextureFileSize();
  void* modelBytes = modelSize ? heap->AllocAligned(modelSize, 16, &info) : nullptr;
  void* textureBytes = textureSize ? heap->AllocAligned(textureSize, 16, &info) : nullptr;
  // Each exit from here on goes through finish, success included, so the model and the textures
  // must not rely on the two buffers after loading. Null buffers, from a zero size or a failed
  // allocation, are skipped.
  auto finish = [&](bool result) {
    if (modelBytes) heap->Free(modelBytes);
    if (textureBytes) heap->Free(textureBytes);
    orgl::ReleaseResourceRef(combiner);
    return result;
  };
  orgl::CByteArrayOutputStream modelOut, textureOut;
  if (!modelBytes || !textureBytes || !modelOut.Open(modelBytes, 0, modelSize) ||
      !textureOut.Open(textureBytes, 0, textureSize) || !combiner->Write(&modelOut, &textureOut))
    return finish(false);

  orgl::CDX11GraphicsDevice* device =
      g_PartsModelCacheSeams.device ? g_PartsModelCacheSeams.device() : orgl::g_pGraphicsDevice;
  orgl::CByteArrayInputStream modelIn;
  // The stream ends at the written length, so spare bytes at the end of the buffer are not read as
  // model data.
  if (!modelIn.Open(modelBytes, 0, modelOut.GetPosition())) return finish(false);
  orgl::CModelData* model = orgl::CModelData::Load(&modelIn, device, m_allocator);
  if (!model) return finish(false);
  if (orgl::S_MODEL_MESH_GROUPS* groups = model->GetMutableMeshGroups())
    for (u32 g = 0; g < groups->count; ++g) {
      orgl::S_MODEL_MESH_GROUP* group = groups->groups[g];
      for (u32 m = 0; group && m < group->MeshCount(); ++m)
        if (orgl::S_MODEL_MESH* mesh = group->Meshes()[m]) mesh->flags |= 1;
    }

  orgl::CByteArrayInputStream textureIn;
  orgl::CDX11TexContext* textures = nullptr;
  if (device && textureIn.Open(textureBytes, 0, textureOut.GetPosition()))
    textures = device->CreateTextureFromStream(&textureIn);
  if (!textures) {
    orgl::ReleaseResourceRef(model);
    return finish(false);
  }
  // The scene state is read once, at assembly: an entry made before an event scene starts keeps
  // its plain samplers. Slots without a sampler key are left alone, as rewriting the marker would
  // turn it into a real key.
  if (g_PartsModelCacheSeams.eventSceneActive && g_PartsModelCacheSeams.eventSceneActive())
    for (i32 i = 0; i < textures->GetCount(); ++i)
      if (orgl::S_TEXTURE_BINDING* t = textures->GetSlot(i); t && t->samplerKey != orgl::kNoSamplerKey)
        t->samplerKey = EventSamplerKey(t->samplerKey);
  // Runs after the sharpening so that the filter setting can still cap the anisotropy code raised
  // to 7 above.
  orgl::ApplyTexFilterSetting(textures);
  ReleaseResults(entry);
  entry->model = model;
  entry->textures = textures;
  return finish(true);
}

bool CPartsModelCache::IsReady(const SPartsModelKey& key) const {
  if (!KeyedCallsAllowed() || !g_ModelInfoTable.TestFlags(key.id, kFromPartsFlag)) return false;
  const SEntry* e = Find(key);
  return e && e->model && e->textures;
}

orgl::CDX11TexContext* CPartsModelCache::GetTextures(const SPartsModelKey& key) const {
  if (!KeyedCallsAllowed() || !g_ModelInfoTable.TestFlags(key.id, kFromPartsFlag)) return nullptr;
  const SEntry* e = Find(key);
  return e ? e->textures : nullptr;
}

// The slots are resolved on each call, which changes the shared model despite the const. No
// reference is added here, so the pointer must not be used after RemoveRequest or Clear unless the
// caller holds a reference of its own.
orgl::CModelData* CPartsModelCache::GetModel(const SPartsModelKey& key) const {
  if (!KeyedCallsAllowed() || !g_ModelInfoTable.TestFlags(key.id, kFromPartsFlag)) return nullptr;
  const SEntry* e = Find(key);
  if (!e || !e->model) return nullptr;
  orgl::CScene* scene = g_PartsModelCacheSeams.rootScene ? g_PartsModelCacheSeams.rootScene() : GetResourceScene();
  // Unresolved meshes keep slot -1 and are skipped by the drawing paths.
  if (scene) (void)scene->ResolveModelParameterSlots(e->model, false);
  return e->model;
}

void CPartsModelCache::RemoveRequest(const SPartsModelKey& key) {
  // Not refused without a battle mode: a request made in a battle is still
  // released after it.
  SEntry* e = const_cast<SEntry*>(Find(key));
  if (!e) return;
  FreeFiles(e);
  ReleaseResults(e);
  // Last, because the reset overwrites the pointers that the two calls above free. It also
  // restores the free key, which makes the entry available to AddRequest again.
  ResetEntry(e, m_fileAllocator);
  assert(m_requests > 0);
  --m_requests;
}

void CPartsModelCache::Clear() {
  for (SEntry& e : m_entries) {
    FreeFiles(&e);
    ReleaseResults(&e);
    ResetEntry(&e, m_fileAllocator);
  }
  m_requests = 0;
}

void CPartsModelCache::FreeFiles(SEntry* entry) {
  for (SPart& part : entry->parts) {
    if (part.model) entry->fileAllocator->Free(part.model);
    if (part.texture) entry->fileAllocator->Free(part.texture);
    part.model = part.texture = nullptr;
    part.modelSize = part.textureSize = 0;
  }
}

void CPartsModelCache::ReleaseResults(SEntry* entry) {
  if (entry->model) orgl::ReleaseResourceRef(entry->model);
  if (entry->textures) orgl::ReleaseResourceRef(entry->textures);
  entry->model = nullptr;
  entry->textures = nullptr;
}

void CPartsModelCache::ResetEntry(SEntry* entry, orgl::IMemoryAllocator* fileAllocator) {
  *entry = SEntry{};
  entry->fileAllocator = fileAllocator;
}

bool CPartsModelRequests::AddRequest(u32 type, u32 id, i32 variant, u8 subKind) {
  CPartsModelCache* cache = CPartsModelCache::Get();
  return cache && cache->AddRequest(type, id, variant, subKind);
}

void CPartsModelCacheLoads::Create() { (void)CPartsModelCache::Create(nullptr, nullptr); }

bool CPartsModelCacheLoads::ProcessPending() {
  CPartsModelCache* cache = CPartsModelCache::Get();
  return !cache || cache->ProcessRequests();
}

void CPartsModelCacheLoads::Stop() {
  if (CPartsModelCache* cache = CPartsModelCache::Get()) cache->Clear();
  CPartsModelCache::Destroy();
}
