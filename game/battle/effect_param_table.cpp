/*
 * Packs a file of fixed-size records into two arrays: 16-byte entries, where a header is followed
 * by the parts that differ from their defaults, and one 16-bit entry number per record. Loading
 * counts the entries first, allocates both arrays to size, then packs the records and fills the
 * caller's action map in one pass. IsPartPresent is the single rule behind the count, the present
 * mask and the packing, and look-ups rely on that mask and on parts lying in ascending order. The
 * table's own allocator holds the arrays, while the file buffer goes back to the heap it was read
 * into.
 */
#include "game/battle/effect_param_table.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/data/game_data_files.h"

namespace {

constexpr u32 kEffectFileHeaderSize = 16;
constexpr u32 kEffectEntrySize = sizeof(EffectParamEntry);
// Header entry numbers are 16-bit.
constexpr u32 kMaxEffectEntries = 65535;

// A field equals its default only when it is that number (a NaN never is).
bool AllFieldsEqual(const f32* values, u32 count, f32 expected) {
  for (u32 i = 0; i < count; ++i)
    if (!(values[i] == expected)) return false;
  return true;
}

// Copes with one array missing, as after a failed allocation. The allocator stays set, so the
// table can be loaded again.
void ClearEffectParamTable(CEffectParamTable* table) {
  if (table->allocator) {
    if (table->index) table->allocator->Free(table->index);
    if (table->entries) table->allocator->Free(table->entries);
  }
  table->index = nullptr;
  table->entries = nullptr;
  table->recordCount = 0;
  table->entryCount = 0;
}

}  // namespace

u32 GetEffectParamFileId(u32 n) {
  if (n <= 58) return 9605 + 5 * n;
  // Six sets share three files: 62 gives (62 - 59) % 3 = 0 and so 9925, the same as 59.
  if (n >= 59 && n <= 64) return 9925 + 2 * ((n - 59) % 3);
  if (n == 65) return 9918;
  if (n == 66) return 9923;
  if (n >= 99 && n <= 102) {
    static constexpr u32 kIds[] = {10042, 10044, 10035, 10040};
    return kIds[n - 99];
  }
  if (n >= 113 && n <= 119) return 10109 + 2 * (n - 113);
  if (n >= 120 && n <= 124) return 10099 + 2 * (n - 120);
  if (n == 125) return 10095;
  if (n == 126) return 10097;
  return kNoEffectParamFile;
}

CEffectParamTable* CreateEffectParamTable(orgl::IMemoryAllocator* allocator) {
  CEffectParamTable* table = orgl::NewObject<CEffectParamTable>(allocator, orgl::kAllocTagGame);
  if (table) table->allocator = allocator;
  return table;
}

void DestroyEffectParamTable(CEffectParamTable* table) {
  if (!table) return;
  // Read before the delete, because the pointer lives inside the object being freed.
  orgl::IMemoryAllocator* allocator = table->allocator;
  FreeEffectParamTable(table);
  orgl::DeleteObject(allocator, table);
}

u32 SetEffectParamTableAllocator(CEffectParamTable* table, orgl::IMemoryAllocator* allocator) {
  assert(!table->index && !table->entries);  // the arrays go back where they came from
  table->allocator = allocator;
  return 1;
}

void FreeEffectParamTable(CEffectParamTable* table) { ClearEffectParamTable(table); }

u32 GetEffectParamRecordCount(const CEffectParamTable* table) { return table->recordCount; }

bool IsPartPresent(const EffectParamRecord& r, u32 part) {
  switch (part) {
    // The header is kept even when all else is default, so a record takes between 1 and 7 entries.
    case 0: return true;
    case 1: return !AllFieldsEqual(r.scale, 3, 1.0f) || r.conditionMask != 0;
    case 2: return !AllFieldsEqual(r.rotation, 3, 0.0f) || !(r.rotation[3] == 1.0f);
    // A part is kept or dropped as a whole 16 bytes, so either the translation or the emitter
    // value beside it is enough to keep both.
    case 3: return !AllFieldsEqual(r.translation, 3, 0.0f) || !(r.emitterParam7 == -1.0f);
    case 4: return !AllFieldsEqual(r.instanceParams, 4, -1.0f);
    case 5: return !AllFieldsEqual(r.emitterParams, 4, -1.0f);
    case 6: return !AllFieldsEqual(r.emitterParams457, 3, -1.0f) || r.spare != 0 || r.fadeOutFrames != 0;
    default: return false;
  }
}

u32 CountPresentParts(const EffectParamRecord& record) {
  u32 n = 0;
  for (u32 part = 0; part < EffectParamRecord::kParts; ++part) n += IsPartPresent(record, part) ? 1 : 0;
  return n;
}

void PackPart(EffectParamEntry* destination, const EffectParamRecord& r, u32 part) {
  assert(part < EffectParamRecord::kParts);
  // The static_asserts on EffectParamRecord fix the offsets that this byte arithmetic needs.
  auto* raw = reinterpret_cast<const u8*>(&r);
  if (part == 0) {
    EffectParamHeader h;
    h.presentMask = 0;
    for (u32 k = 0; k < EffectParamRecord::kParts; ++k)
      if (IsPartPresent(r, k)) h.presentMask = static_cast<u16>(h.presentMask | (1u << k));
    h.slotKey = r.slotKey;
    h.effectId = r.effectId;
    h.jointId = r.jointId;
    h.startFrame = r.startFrame;
    h.endFrame = r.endFrame;
    h.flags = r.flags;
    std::memcpy(destination->bytes, &h, sizeof h);
  } else {
    // Parts 1-6 lie at 16 x part in the record, 16 bytes each.
    std::memcpy(destination->bytes, raw + 16 * part, kEffectEntrySize);
  }
}

u32 LoadEffectParamTable(CEffectParamTable* table, u32 fileId, u32* actionMap, u32 mapLength,
                         orgl::IMemoryAllocator* fileAllocator) {
  assert(table && table->allocator && (actionMap || mapLength == 0));
  ClearEffectParamTable(table);
  IGameDataFileSource* source = GetGameDataFileSource();
  if (!source) return 0;
  orgl::IMemoryAllocator* fileHeap = fileAllocator ? fileAllocator : source->GetFileHeap();
  u32 size = 0;
  auto* file = static_cast<u8*>(source->LoadLinkDataFile(fileId, fileHeap, &size, false));
  if (!file) return 0;
  // Usable only once the file is loaded, since it frees that buffer as well as the arrays.
  auto fail = [&]() -> u32 {
    ClearEffectParamTable(table);
    fileHeap->Free(file);
    return 0;
  };

  u32 count = 0;
  // Must come before the subtraction below, which would wrap for a size under 16 and let a short
  // file through.
  if (size < kEffectFileHeaderSize) return fail();
  std::memcpy(&count, file, sizeof count);
  // The product is taken in 64 bits; a large count times 112 would wrap in 32 and could look small
  // enough.
  if (u64{count} * sizeof(EffectParamRecord) > size - kEffectFileHeaderSize) return fail();
  auto record = [&](u32 r) {
    EffectParamRecord out;
    std::memcpy(&out, file + kEffectFileHeaderSize + u64{r} * sizeof(EffectParamRecord), sizeof out);
    return out;
  };

  u64 total = 0;
  for (u32 r = 0; r < count; ++r) total += CountPresentParts(record(r));
  // This also bounds the record count, as each record has at least one entry, so the u16 casts
  // below lose nothing.
  if (total > kMaxEffectEntries) return fail();

  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // A file without records loads successfully and leaves both arrays null.
  if (count > 0) {
    table->entries = static_cast<EffectParamEntry*>(table->allocator->Alloc(total * kEffectEntrySize, &info));
    table->index = static_cast<u16*>(table->allocator->Alloc(u64{count} * sizeof(u16), &info));
    if (!table->entries || !table->index) return fail();
  }

  // Reached only after the checks and allocations, so those failures leave the caller's map as it
  // was.
  for (u32 i = 0; i < mapLength; ++i) actionMap[i] = 0xFFFFFFFFu;
  // nextAction only grows. If the first two records have actions 2 and 5, the map gets 0 for
  // actions 0-2 and 1 for 3-5; a record with a lower or negative action changes nothing.
  u32 written = 0, nextAction = 0;
  for (u32 r = 0; r < count; ++r) {
    const EffectParamRecord rec = record(r);
    table->index[r] = static_cast<u16>(written);
    // Every action up to this record's that has no record yet starts here.
    for (; rec.actionIndex >= 0 && nextAction <= static_cast<u32>(rec.actionIndex) && nextAction < mapLength;
         ++nextAction)
      actionMap[nextAction] = r;
    for (u32 part = 0; part < EffectParamRecord::kParts; ++part) {
      if (!IsPartPresent(rec, part)) continue;
      if (written >= total) return fail();
      PackPart(&table->entries[written++], rec, part);
    }
  }
  for (; nextAction < mapLength; ++nextAction) actionMap[nextAction] = count;

  table->recordCount = static_cast<u16>(count);
  table->entryCount = written;
  fileHeap->Free(file);
  return 1;
}

const EffectParamHeader* GetEffectParamHeader(const CEffectParamTable* table, u32 r) {
  if (!table || r >= table->recordCount) return nullptr;
  return reinterpret_cast<const EffectParamHeader*>(&table->entries[table->index[r]]);
}

const EffectParamEntry* FindPackedPart(const EffectParamHeader* header, u32 part) {
  if (!header || part == 0 || part >= EffectParamRecord::kParts || !(header->presentMask & (1u << part))) return nullptr;
  // Counts the present parts between the header and this one. With mask 0x49 and part 6, (1 << 6)
  // - 2 is 0x3E, which leaves 0x08: one part before it, so it is the second entry after the
  // header.
  const u32 before = static_cast<u32>(std::popcount(static_cast<u32>(header->presentMask) & ((1u << part) - 2u)));
  // Steps from the header's own address, so the header must be the one inside the entries array,
  // not a copy.
  return reinterpret_cast<const EffectParamEntry*>(header) + 1 + before;
}

const EffectParamEntry* GetFadePart(const EffectParamHeader* header) { return FindPackedPart(header, 6); }
