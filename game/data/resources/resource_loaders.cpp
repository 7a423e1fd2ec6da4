/*
 * Turns resource files into cache entries for models, textures, parts, motions and rig sets. Each
 * Load maps an id to a file, reads it, builds the objects, frees the file buffer and leaves an
 * array in the entry's handle with its length in the payload. The matching Unload drops one
 * reference per filled element, frees the array and clears both, so a second Unload finds nothing
 * to do. Loaders of a single object share StoreSingle and ReleaseSingle, while model and motion
 * packs manage longer arrays themselves. A Load answers 0 when it fails, with one exception for
 * model packs noted there.
 */
#include "game/data/resources/resource_loaders.h"

#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/model_data.h"
#include "engine/scene/motion_data.h"
#include "engine/scene/scene.h"
#include "game/data/resources/resource_lookups.h"
#include "game/rig/rig_param.h"
#include "platform/sync.h"

namespace {

constexpr u32 kMagicA1G = 0x4731415F;  // "_A1G"
constexpr u32 kMagicA2G = 0x4732415F;  // "_A2G"
constexpr u32 kModelSizeOffset = 8;     // the u32 size of an inner file

// A count of 0 still allocates one element, so null means failure and an empty pack gets a real
// handle. Zeroing lets the release loops skip slots that were not filled.
template <class T>
T* AllocZeroedArray(orgl::IMemoryAllocator* allocator, u64 count) {
  if (!allocator) return nullptr;
  return static_cast<T*>(allocator->AllocAlignedZeroed(sizeof(T) * (count ? count : 1), 16, &orgl::kAllocInfoGame));
}

// Falls back to the global device when there is no scene or the scene has none.
orgl::CDX11GraphicsDevice* DeviceOf(orgl::CScene* scene) {
  return scene && scene->m_device ? scene->m_device : orgl::GetGraphicsDevice();
}

// The inner file at `offset` of `file` whose u32 at +8 gives its size in
// `unit`-byte units; false unless the size word and the whole file lie
// inside.
bool InnerFile(const S_RESOURCE_FILE& file, u32 offset, u32 unit, u64* size) {
  // The sum is taken in 64 bits so that a large offset cannot wrap. Passing this test also means
  // offset is below file.size, which the subtraction at the end relies on.
  if (u64{offset} + kModelSizeOffset + 4 > file.size) return false;
  *size = u64{orgl::LoadLe32(file.data + offset + kModelSizeOffset)} * unit;
  // In a 100-byte file with offset 40 at most 60 bytes remain: a size word of 3 in 16-byte units
  // gives 48 and passes, 4 gives 64 and fails.
  return *size <= file.size - offset;
}

// A model from the inner file at `offset`, registered with the scene; null
// when it cannot be built.
orgl::CModelData* BuildModel(const S_RESOURCE_FILE& file, u32 offset, u64 size, orgl::CScene* scene,
                             orgl::IMemoryAllocator* allocator) {
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(file.data, offset, size)) return nullptr;
  orgl::CModelData* model = orgl::CModelData::Load(&stream, DeviceOf(scene), allocator);
  // An unresolved name leaves the mesh unslotted; the model is still usable.
  if (model && scene) (void)scene->ResolveModelParameterSlots(model, false);
  return model;
}

orgl::CDX11TexContext* BuildTextureSet(const S_RESOURCE_FILE& file, u32 options) {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  orgl::CByteArrayInputStream stream;
  if (!device || !stream.Open(file.data, 0, file.size)) return nullptr;
  // Held until the function returns, so the whole set is created under the resource lock.
  plat::CriticalSectionLock hold(orgl::GetResourceLock());
  return orgl::LoadTextureSet(device, &stream, options);
}

// Releases the one-element array of a single-resource entry.
void ReleaseSingle(orgl::IMemoryAllocator* allocator, TResourceEntry<S_SINGLE_RESOURCE_PAYLOAD>* entry) {
  // The resource's reference goes first, then the array that holds the pointer.
  auto** array = static_cast<orgl::CResource**>(entry->handle);
  if (array) {
    if (array[0]) orgl::ReleaseResourceRef(array[0]);
    allocator->Free(array);
  }
  entry->payload.count = 0;
  entry->handle = nullptr;
}

// Stores one resource in a new one-element array; false (resource
// released) when the array cannot be allocated.
bool StoreSingle(orgl::IMemoryAllocator* allocator, orgl::CResource* resource,
                 TResourceEntry<S_SINGLE_RESOURCE_PAYLOAD>* out) {
  // Takes over the caller's reference in both outcomes, so a caller must not release the resource
  // after a false.
  auto** array = AllocZeroedArray<orgl::CResource*>(allocator, 1);
  if (!array) {
    orgl::ReleaseResourceRef(resource);
    return false;
  }
  array[0] = resource;
  out->payload.count = 1;
  out->handle = array;
  return true;
}

// The defaults mean that no extra content applies; ModelExtraContent returns them for ids outside
// its ranges.
struct S_EXTRA_CONTENT_KEY {
  u32 kind = kNoExtraContent;
  i32 index = -1;
};

// Models 1580-1587, 1217-1579 and the chara models 862-1216 come from extra
// content first, each range with its own kind.
S_EXTRA_CONTENT_KEY ModelExtraContent(u32 id, u32 extraKind, u32 modelKind, u32 charaKind) {
  // The first two ranges count from their start, so 1580 and 1217 both give index 0 under
  // different kinds. The chara range has its index looked up instead.
  if (id >= 1580 && id <= 1587) return {extraKind, static_cast<i32>(id - 1580)};
  if (id >= 1217 && id <= 1579) return {modelKind, static_cast<i32>(id - 1217)};
  if (id >= 862 && id <= 1216) return {charaKind, GetCharaDlcModelIndex(id)};
  return {};
}

}  // namespace

// ---- textures

void ApplyEventSceneTextureSwitch(orgl::CDX11TexContext* set) {
  if (!set) return;
  u32 bias;
  const f32 minusOne = -1.0f;
  // Copies the bit pattern of -1.0f, 0xBF800000; a cast would convert the value instead.
  std::memcpy(&bias, &minusOne, 4);
  for (i32 i = 0; i < set->GetCount(); ++i) {
    orgl::S_TEXTURE_BINDING* texture = set->GetSlot(i);
    if (!texture || texture->samplerKey == orgl::kNoSamplerKey) continue;
    const u64 key = texture->samplerKey;
    // Bits 0 to 9 survive and bits 10 to 15 are replaced, bits 16 to 31 get their lowest three
    // bits set, and the upper half becomes the float pattern. Key 0x00120C05 turns into
    // 0xBF8000000017A805. Applying the switch a second time changes nothing.
    const u64 low = (key & 0x3FF) | 0xA800;
    const u64 second = (key >> 16 & 0xFFFF) | 7;
    texture->samplerKey = low | second << 16 | u64{bias} << 32;
  }
}

// ---- model packs

u32 CModelLoader::Load(u32 id, Entry* out, orgl::CScene* scene, u32, u32) {
  const S_EXTRA_CONTENT_KEY extra = ModelExtraContent(id, kDlcKindExtraModel, kDlcKindModel, kDlcKindCharaModel);
  const u32 fileId = GetModelFileIds(id).model;
  S_RESOURCE_FILE file;
  // The id is widened to i64 so that -1 can stand for no file beside the full u32 range.
  if (!LoadResourceFile(extra.kind, extra.index, fileId == kNoFileId ? -1 : i64{fileId}, GetModelFilePath(id), &file))
    return 0;

  // Everything the pack names must lie inside it before anything is built.
  const u32 count = file.size >= 4 ? orgl::LoadLe32(file.data) : 0;
  // The pack starts with a count and that many offsets: the first leads to the aux words, the
  // others to models. A count of 3 thus needs 16 bytes and names two models. Zero is refused
  // because count - 1 would wrap.
  bool valid = count != 0 && u64{count} * 4 + 4 <= file.size;
  const u32 auxAt = valid ? orgl::LoadLe32(file.data + 4) : 0;
  const u32 auxCount = valid && u64{auxAt} + 4 <= file.size ? orgl::LoadLe32(file.data + auxAt) : 0;
  // The aux limit also bounds the memcpy into payload.aux further down.
  valid = valid && u64{auxAt} + 4 <= file.size && auxCount <= kMaxModelPackAuxWords &&
          u64{auxAt} + 4 + u64{auxCount} * 4 <= file.size;
  for (u32 i = 1; valid && i < count; ++i) {
    const u32 offset = orgl::LoadLe32(file.data + 4 + 4 * u64{i});
    u64 size;
    // Offset 0 is a valid gap: its slot stays null and later models keep their index.
    valid = offset == 0 || InnerFile(file, offset, 1, &size);
  }
  auto** models = valid ? AllocZeroedArray<orgl::CModelData*>(m_allocator, count - 1) : nullptr;
  if (!models) {
    FreeResourceFile(&file);
    return 0;
  }
  // Set together with the handle before any model is built, because Unload walks modelCount slots
  // when a build fails halfway; slots not reached are still null.
  out->payload.modelCount = count - 1;
  out->payload.auxCount = auxCount;
  if (auxCount) std::memcpy(out->payload.aux, file.data + auxAt + 4, u64{auxCount} * 4);
  out->handle = models;
  for (u32 i = 1; i < count; ++i) {
    const u32 offset = orgl::LoadLe32(file.data + 4 + 4 * u64{i});
    if (offset == 0) continue;
    u64 size = 0;
    (void)InnerFile(file, offset, 1, &size);
    // Offset i goes to slot i - 1, since offset 0 of the table belongs to the aux words.
    models[i - 1] = BuildModel(file, offset, size, scene, m_allocator);
    if (!models[i - 1]) {
      // One model that cannot be built leaves the whole entry empty.
      Unload(id, out);
      break;
    }
  }
  FreeResourceFile(&file);
  // Also reached after a failed build, when the entry has modelCount 0 and a null handle. A user
  // of the entry must therefore check the handle, not just this result.
  return 1;
}

void CModelLoader::Unload(u32, Entry* entry) {
  auto** models = static_cast<orgl::CModelData**>(entry->handle);
  if (models) {
    for (u32 i = 0; i < entry->payload.modelCount; ++i)
      if (models[i]) orgl::ReleaseResourceRef(models[i]);
    m_allocator->Free(models);
  }
  entry->payload.modelCount = 0;
  entry->handle = nullptr;
}

// ---- model textures

u32 CModelTextureLoader::Load(u32 id, Entry* out, orgl::CScene*, u32 argumentA, u32 argumentB) {
  const S_EXTRA_CONTENT_KEY extra =
      ModelExtraContent(id, kDlcKindExtraModelTexture, kDlcKindModelTexture, kDlcKindCharaTexture);
  const u32 textureId = GetModelFileIds(id).texture;
  // argumentB steps from the model's texture file to a later one: file 500 with argumentB 2 loads
  // 502. A model without a texture id stays at -1 whatever argumentB is.
  const i64 fileId = textureId == kNoFileId ? -1 : i64{textureId} + argumentB;
  S_RESOURCE_FILE file;
  if (!LoadResourceFile(extra.kind, extra.index, fileId, GetModelFilePath(id), &file)) return 0;
  orgl::CDX11TexContext* set = BuildTextureSet(file, ModelTextureOptions(argumentA));
  FreeResourceFile(&file);
  if (!set) return 0;
  // The keys are changed before the set is stored in the entry, so the entry never holds a set
  // with the old keys while the switch is on.
  if (g_ResourceServices.eventScene && g_ResourceServices.eventScene->IsTextureSwitchOn())
    ApplyEventSceneTextureSwitch(set);
  return StoreSingle(m_allocator, set, out) ? 1 : 0;
}

void CModelTextureLoader::Unload(u32, Entry* entry) { ReleaseSingle(m_allocator, entry); }

// ---- part models

u32 CPartModelLoader::Load(u32 id, Entry* out, orgl::CScene* scene, u32, u32) {
  // Ids in this range pass -1 as file id and depend on extra content alone, unlike the model
  // loaders, which pass a file id beside the extra content key.
  const bool extra = id >= 1470 && id <= 1809;
  const i32 fileId = extra ? -1 : GetPartModelFileId(id);
  S_RESOURCE_FILE file;
  if (!LoadResourceFile(extra ? kDlcKindPartModel : kNoExtraContent, extra ? GetDlcPartModelIndex(id) : -1, fileId,
                        nullptr, &file))
    return 0;
  orgl::CModelData* model = BuildModel(file, 0, file.size, scene, m_allocator);
  FreeResourceFile(&file);
  // A null model skips StoreSingle, and StoreSingle releases the model itself when it fails, so
  // nothing is left to clean up here.
  return model && StoreSingle(m_allocator, model, out) ? 1 : 0;
}

void CPartModelLoader::Unload(u32, Entry* entry) { ReleaseSingle(m_allocator, entry); }

// ---- part textures

u32 CPartTextureLoader::Load(u32 id, Entry* out, orgl::CScene*, u32 argumentA, u32) {
  u32 kind = kNoExtraContent;
  i32 index = -1;
  // The lookup gives a group as well as an index, and the group decides between the two content
  // kinds. The regular file id is still passed for these ids.
  if (id >= 7215 && id <= 8867) {
    const S_DLC_TEXTURE_INDEX at = GetDlcPartTextureIndex(id);
    kind = at.group ? kDlcKindPartTexture1 : kDlcKindPartTexture0;
    index = at.index;
  }
  S_RESOURCE_FILE file;
  if (!LoadResourceFile(kind, index, GetPartTextureFileId(id), nullptr, &file)) return 0;
  // Only the low byte of argumentA serves as options: 0x1A3 becomes 0xA3.
  orgl::CDX11TexContext* set = BuildTextureSet(file, argumentA & 0xFF);
  FreeResourceFile(&file);
  return set && StoreSingle(m_allocator, set, out) ? 1 : 0;
}

void CPartTextureLoader::Unload(u32, Entry* entry) { ReleaseSingle(m_allocator, entry); }

// ---- motion packs

namespace {

// Drops references only; the array stays with the caller, who can pass a smaller count to cover
// just the records filled so far.
void ReleaseMotions(S_MOTION_RECORD* records, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (records[i].motion) orgl::ReleaseResourceRef(records[i].motion);
}

// Motion `i` of the pack into `record`; false when its reader fails.
bool LoadMotion(const S_RESOURCE_FILE& file, u32 offset, orgl::IMemoryAllocator* allocator, S_MOTION_RECORD* record) {
  *record = {nullptr, nullptr, 1.0f, 0, kMotionFormatA1G, 0};
  // A missing motion or an unknown magic counts as success with a null motion. False is kept for a
  // recognised motion that cannot be read, which fails the whole pack.
  if (offset == 0 || u64{offset} + 4 > file.size) return true;  // no motion
  const u32 magic = orgl::LoadLe32(file.data + offset);
  if (magic != kMagicA1G && magic != kMagicA2G) return true;  // an empty slot
  u64 size;
  // The size word counts 16-byte units in one format and bytes in the other: 10 means 160 bytes
  // for _A1G and 10 for _A2G.
  if (!InnerFile(file, offset, magic == kMagicA1G ? 16 : 1, &size)) return false;
  orgl::CByteArrayInputStream stream;
  if (!stream.Open(file.data, offset, size)) return false;
  if (magic == kMagicA2G) {
    orgl::CMotionData2* motion = orgl::CMotionData2::LoadFromStream(&stream, allocator, size);
    if (!motion) return false;
    const f32 timeBase = motion->GetKeyRate();
    record->motion = motion;
    // 60 frames at a key rate of 30 give 2.0; a rate of zero or less gives 0 and avoids the
    // division.
    record->rate = timeBase > 0.0f ? static_cast<f32>(motion->GetFrameCount()) / timeBase : 0.0f;
    // Adds 72 bytes and rounds up to a multiple of 16: a span of 100 gives 187, masked to 176.
    u64 buffer = (motion->GetDataSpan() + 87) & ~u64{15};
    record->format = kMotionFormatA2G;
    // Above the limit the buffer is sized from the first section alone, and the format value tells
    // users of the record which of the two sizes it holds.
    if (buffer > kMotionSmallBufferLimit) {
      buffer = (motion->GetFirstSectionSpan() + 87) & ~u64{15};
      record->format = kMotionFormatA2GLarge;
    }
    record->bufferSize = static_cast<u16>(buffer);
    return true;
  }
  orgl::CMotionData* motion = orgl::CMotionData::LoadFromStream(&stream, allocator);
  if (!motion) return false;
  // The header: f32 rate at +16, u16 buffer size at +20.
  const u8* header = motion->GetData();
  record->motion = motion;
  // Points into the motion's own data and not into the file, whose buffer is freed at the end of
  // the load; it is valid as long as the motion is.
  record->header = header;
  std::memcpy(&record->rate, header + 16, 4);
  record->bufferSize = orgl::LoadLe16(header + 20);
  record->format = kMotionFormatA1G;
  return true;
}

// Whether motion `row` of pack `pack` is one that argument A asks for. The
// rows name the motions a unit's pack is loaded for; without them no motion
// is known to be unneeded, and every one loads (an empty pack would leave
// every action of the battle without a motion).
bool MotionWanted(u32 row, u32 pack, u32 argumentA) {
  IMotionFlagRows* rows = g_ResourceServices.motionFlags;
  // An argumentA of 0 asks for every motion. Otherwise one common bit is enough: argumentA 4
  // matches a flag byte of 6 but not one of 3.
  return !argumentA || !rows || (rows->GetMotionFlagByte(row, pack + 16) & argumentA) != 0;
}

}  // namespace

u32 CMotionPackLoader::Load(u32 id, Entry* out, orgl::CScene*, u32 argumentA, u32) {
  S_RESOURCE_FILE file;
  if (!LoadResourceFile(kNoExtraContent, -1, GetMotionPackFileId(id), nullptr, &file)) return 0;
  const u32 count = file.size >= 4 ? orgl::LoadLe32(file.data) : 0;
  const bool fits = file.size >= 4 && u64{count} * 4 + 4 <= file.size;
  // A count of 0 is accepted and gives a loaded entry without motions; a null array here means a
  // truncated table or a failed allocation.
  S_MOTION_RECORD* records = fits ? AllocZeroedArray<S_MOTION_RECORD>(m_allocator, count) : nullptr;
  if (!records) {
    FreeResourceFile(&file);
    return 0;
  }
  for (u32 i = 0; i < count; ++i) {
    if (!MotionWanted(i, id, argumentA)) {
      // An unwanted slot repeats record 0 and takes its own reference, because ReleaseMotions
      // releases once per slot. If motion 0 is itself unwanted, its zeroed record is copied and
      // these slots have no motion.
      records[i] = records[0];
      if (records[i].motion) orgl::AddResourceRef(records[i].motion);
      continue;
    }
    if (!LoadMotion(file, orgl::LoadLe32(file.data + 4 + 4 * u64{i}), m_allocator, &records[i])) {
      // Covers slots 0 to i - 1, including the shared references; slot i has no motion when
      // LoadMotion answers false.
      ReleaseMotions(records, i);
      m_allocator->Free(records);
      FreeResourceFile(&file);
      return 0;
    }
  }
  FreeResourceFile(&file);
  out->payload.motionCount = count;
  out->handle = records;
  return 1;
}

void CMotionPackLoader::Unload(u32, Entry* entry) {
  auto* records = static_cast<S_MOTION_RECORD*>(entry->handle);
  if (records) {
    const u32 count = entry->payload.motionCount;
    // Record 0 speaks for the whole array and picks the heap it returns to, so the flag is read
    // before the array is freed. An empty pack goes back to m_allocator.
    const bool shared = count && records[0].shared;
    ReleaseMotions(records, count);
    (shared ? GetResourceFileHeap() : m_allocator)->Free(records);
  }
  entry->payload.motionCount = 0;
  entry->handle = nullptr;
}

// ---- rig sets

u32 CRigSetLoader::Load(u32 id, Entry* out, orgl::CScene*, u32, u32) {
  // Tested before GetRigSetFileId, so that lookup sees only ids below kRigSetCount.
  if (id >= kRigSetCount) return 0;
  S_RESOURCE_FILE file;
  if (!LoadResourceFile(kNoExtraContent, -1, GetRigSetFileId(id), nullptr, &file)) return 0;
  CRigParamResource* set = CRigParamResource::Create(file.data, file.size, m_allocator);
  FreeResourceFile(&file);
  return set && StoreSingle(m_allocator, set, out) ? 1 : 0;
}

void CRigSetLoader::Unload(u32, Entry* entry) { ReleaseSingle(m_allocator, entry); }
