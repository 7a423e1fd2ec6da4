/*
 * Loads lighting environments from archive files into one allocated block of float records and a
 * row of counted texture references. Both preset loaders read the file into temporary memory,
 * build a new block and only then swap it in, so a failed load keeps the old one. A texture load
 * differs: once the file has been read, the old texture goes even if the new one cannot be made.
 * CreateEnvironmentSet sets the allocator that the preset loaders and the final free depend on.
 */
#include "game/render/environment_set.h"

#include <cassert>
#include <cstring>
#include <new>

#include "engine/core/resource.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture_set.h"
#include "game/data/game_data_files.h"

// Indexed by time slot; the first two numbers are key times 0 to 7 in the file. Row 0, {7, 2, 1},
// takes key time 7 with the light ranges of key time 2. Where the flag is 0 the second number is
// not used.
const SKeyTimeExpansion kKeyTimeExpansionTable[kEnvironmentTimeSlots] = {
    {7, 2, 1}, {7, 3, 1}, {7, 4, 1}, {5, 5, 0}, {6, 6, 0}, {0, 0, 0}, {1, 1, 0}, {2, 2, 0},
    {3, 3, 0}, {4, 4, 0}, {5, 5, 0}, {6, 6, 0}, {7, 0, 1}, {7, 7, 0}, {7, 2, 1},
};

namespace {

// Value ranges a night slot takes from its day key time: light direction,
// light group, second direction.
struct SValueRange {
  u32 first;
  u32 last;
};
// Both ends are inclusive float indices: 3, 15 and 3 floats, so 21 of a record's 597 come from the
// alternate.
constexpr SValueRange kAlternateRanges[] = {{4, 6}, {60, 74}, {79, 81}};

constexpr u32 kBlockBytes = kEnvironmentBlockRecords * kEnvironmentRecordBytes;  // 143,280

// The preset file whole; null when it is missing or shorter than its 32
// records (no length is stored, so a short file is never read past).
const u8* ReadPresetFile(u32 fileId, orgl::IMemoryAllocator* allocator, orgl::IMemoryAllocator** heldBy) {
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return nullptr;
  u32 size = 0;
  void* bytes = source->LoadLinkDataFile(fileId, allocator, &size, source->IsLinkDataFileCompressed(fileId));
  *heldBy = allocator ? allocator : source->GetFileHeap();
  if (bytes && size < kEnvironmentFileSize) {
    (*heldBy)->Free(bytes);
    return nullptr;
  }
  return static_cast<const u8*>(bytes);
}

f32* AllocBlock(orgl::IMemoryAllocator* allocator, u64 bytes) {
  return static_cast<f32*>(allocator->AllocAligned(bytes, 4, &orgl::kAllocInfoGame));
}

// Record 30 starts at byte 16 + 30 * 2388 = 71,656.
const u8* FileRecord(const u8* file, u32 record) {
  return file + kEnvironmentFileHeader + u64{record} * kEnvironmentRecordBytes;
}

}  // namespace

const f32* CEnvironmentSet::GetPresetRecord(u32 index) const {
  if (!presets) return nullptr;
  if (index >= presetCount) index = 0;
  return presets + u64{index} * kEnvironmentRecordFloats;
}

// Takes ownership of block, which must come from the set's allocator because that later frees it.
// Null with 0 records empties the set.
void CEnvironmentSet::SetPresetBlock(f32* block, u32 records) {
  if (presets) allocator->Free(presets);
  presets = block;
  presetCount = records;
}

bool CEnvironmentSet::LoadPresets(u32 fileId) {
  assert(allocator);
  orgl::IMemoryAllocator* heap = nullptr;
  // The null allocator puts the file in the source's own heap, so the set's allocator needs room
  // for the block alone. LoadPresetsDirect passes its allocator and holds file and block there
  // together.
  const u8* file = ReadPresetFile(fileId, nullptr, &heap);
  if (!file) return false;
  f32* block = AllocBlock(allocator, kBlockBytes);
  if (block) {
    for (u32 slot = 0; slot < kEnvironmentTimeSlots; ++slot) {
      const SKeyTimeExpansion& row = kKeyTimeExpansionTable[slot];
      for (u32 variant = 0; variant < kEnvironmentVariants; ++variant) {
        f32* out = block + u64{slot * kEnvironmentVariants + variant} * kEnvironmentRecordFloats;
        // File records are grouped by key time, four variants each. Slot 0 variant 2 copies record
        // 7 * 4 + 2 = 30, then overlays the ranges from record 2 * 4 + 2 = 10.
        std::memcpy(out, FileRecord(file, row.source * kEnvironmentVariants + variant), kEnvironmentRecordBytes);
        if (!row.takeAlternate) continue;
        const u8* alternate = FileRecord(file, row.alternate * kEnvironmentVariants + variant);
        for (const SValueRange& range : kAlternateRanges)
          std::memcpy(out + range.first, alternate + range.first * 4, (range.last - range.first + 1) * 4);
      }
    }
    SetPresetBlock(block, kEnvironmentBlockRecords);
  }
  heap->Free(const_cast<u8*>(file));
  return block != nullptr;
}

bool CEnvironmentSet::LoadPresetsDirect(u32 fileId) {
  assert(allocator);
  orgl::IMemoryAllocator* heap = nullptr;
  const u8* file = ReadPresetFile(fileId, allocator, &heap);
  if (!file) return false;
  f32* block = AllocBlock(allocator, u64{kEnvironmentFileRecords} * kEnvironmentRecordBytes);
  if (block) {
    std::memcpy(block, file + kEnvironmentFileHeader, u64{kEnvironmentFileRecords} * kEnvironmentRecordBytes);
    SetPresetBlock(block, kEnvironmentFileRecords);
  }
  heap->Free(const_cast<u8*>(file));
  return block != nullptr;
}

bool CEnvironmentSet::LoadTextureSlot(u32 slot, u32 fileId) {
  assert(slot < kEnvironmentTextureSlots);
  IGameDataFileSource* source = GetGameDataFileSource();
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  u32 size = 0;
  void* bytes = source ? source->LoadLinkDataFile(fileId, nullptr, &size, source->IsLinkDataFileCompressed(fileId))
                       : nullptr;
  if (!bytes) return textures[slot] != nullptr;
  orgl::CDX11TexContext* loaded = device ? orgl::LoadTextureSetFromMemory(device, bytes, size, 0) : nullptr;
  source->GetFileHeap()->Free(bytes);
  // The held texture goes either way: the slot now stands for this file.
  if (textures[slot]) orgl::ReleaseResourceRef(textures[slot]);
  // Null when there is no device or the bytes do not decode, which leaves the slot empty.
  textures[slot] = loaded;
  return loaded != nullptr;
}

void CEnvironmentSet::ShareTextures(const CEnvironmentSet& other) {
  for (u32 slot = 0; slot < kEnvironmentTextureSlots; ++slot) {
    if (textures[slot] || !other.textures[slot]) continue;
    textures[slot] = other.textures[slot];
    // Each set releases its own slots later, so a shared texture needs one reference per set.
    orgl::AddResourceRef(textures[slot]);
  }
}

void CEnvironmentSet::ReleaseTextures() {
  // The test comes before the decrement, so the body sees 5 down to 0 and the unsigned wrap after
  // 0 is never used as an index.
  for (u32 slot = kEnvironmentTextureSlots; slot-- > 0;) {
    if (textures[slot]) orgl::ReleaseResourceRef(textures[slot]);
    textures[slot] = nullptr;
  }
}

void CEnvironmentSet::Unload() {
  ReleaseTextures();
  SetPresetBlock(nullptr, 0);
}

CEnvironmentSet* CreateEnvironmentSet(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  void* memory = allocator->AllocAligned(sizeof(CEnvironmentSet), alignof(CEnvironmentSet), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  CEnvironmentSet* set = new (memory) CEnvironmentSet;
  set->allocator = allocator;
  return set;
}

void DestroyEnvironmentSet(CEnvironmentSet* set) {
  if (!set) return;
  set->Unload();
  // Read out before the destructor ends the set's lifetime. Unload has to run earlier, as the
  // destructor releases neither textures nor block.
  orgl::IMemoryAllocator* allocator = set->allocator;
  set->~CEnvironmentSet();
  allocator->Free(set);
}
