/*
 * Reads action parameter tables out of loaded files and resolves an action id to its ActionParam.
 * Ids below 1000 come from the character's own tables, higher ones from the resource set in slot
 * 0, which a lookup creates when it is absent. The slots and the heaps they came from are shared
 * by the whole file, and pointers into a slot end with its re-creation or release.
 */
#include "game/battle/character_action.h"

#include <cstring>

#include "engine/core/memory.h"
#include "game/data/game_data_files.h"

namespace {

constexpr u64 kActionParamFileHeader = 16;

CCharacterResourceSet* g_CharacterResourceTables[kCharacterResourceTableCount] = {};
orgl::IMemoryAllocator* g_CharacterResourceHeaps[kCharacterResourceTableCount] = {};

}  // namespace

std::optional<SActionParamTable> ReadActionParamFile(std::span<const u8> file) {
  if (file.size() < kActionParamFileHeader) return std::nullopt;
  if (reinterpret_cast<uintptr_t>(file.data()) % alignof(ActionParam) != 0) return std::nullopt;
  u32 count = 0;
  std::memcpy(&count, file.data(), sizeof(count));
  // Dividing the space left, rather than multiplying count, keeps a huge count from overflowing;
  // the size test above keeps the subtraction from wrapping.
  if (u64{count} > (file.size() - kActionParamFileHeader) / sizeof(ActionParam)) return std::nullopt;
  // The table points into the file's bytes, so they must outlive it.
  return SActionParamTable{reinterpret_cast<const ActionParam*>(file.data() + kActionParamFileHeader), count};
}

CCharacterResourceSet* CreateCharacterResourceTable(i32 n) {
  if (n < 0 || n >= kCharacterResourceTableCount) return nullptr;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (g_CharacterResourceTables[n]) {
    // Freed through the heap recorded at creation, whatever GetGameDataMainHeap returns now.
    orgl::DeleteObject(g_CharacterResourceHeaps[n], g_CharacterResourceTables[n]);
  }
  g_CharacterResourceTables[n] = heap ? orgl::NewObject<CCharacterResourceSet>(heap, orgl::kAllocTagGame) : nullptr;
  g_CharacterResourceHeaps[n] = g_CharacterResourceTables[n] ? heap : nullptr;
  return g_CharacterResourceTables[n];
}

CCharacterResourceSet* GetCharacterResourceTable(i32 n) {
  return n >= 0 && n < kCharacterResourceTableCount ? g_CharacterResourceTables[n] : nullptr;
}

void ReleaseCharacterResourceTables() {
  for (i32 n = 0; n < kCharacterResourceTableCount; ++n) {
    orgl::DeleteObject(g_CharacterResourceHeaps[n], g_CharacterResourceTables[n]);
    g_CharacterResourceTables[n] = nullptr;
    g_CharacterResourceHeaps[n] = nullptr;
  }
}

namespace {

const CCharacterResourceSet* CommonTables() {
  const CCharacterResourceSet* set = GetCharacterResourceTable(0);
  return set ? set : CreateCharacterResourceTable(0);
}

}  // namespace

// Every range is bound by its table's count: ids 1430-1599 and 1600-1999
// would otherwise read past common tables A and B.
const ActionParam* CCharaAction::GetActionParam(u32 id) const {
  if (id < 900) return ((tableSelect & kActionSelectAlternateOwn) ? alternateOwnTable : ownTable).At(id);
  // Each block restarts at zero: id 950 is index 50 here.
  if (id < 1000) return secondTable.At(id - 900);
  const CCharacterResourceSet* common = CommonTables();
  if (!common) return nullptr;
  if (id < 1600) return common->commonA.At(id - 1000);
  if (id < 2000) return ((tableSelect & kActionSelectCommonB2) ? common->commonB2 : common->commonB).At(id - 1600);
  return common->extra.At(id - 2000);
}

bool CCharaAction::HasActionParam(u32 id) const {
  // Reported absent even where commonA is long enough for GetActionParam to find an entry.
  if (id >= 1430 && id < 1600) return false;
  return GetActionParam(id) != nullptr;
}
