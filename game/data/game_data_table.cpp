/*
 * Defines the slot list of game-data tables and drives it through load, set-up and unload. Loading
 * brings in the files slot by slot and then the text banks; set-up checks and prepares the loaded
 * contents, commits the banks and resets progress and campaign data. Set-up relies on a load that
 * succeeded, and unloading also cleans up after a partial load.
 */
#include "game/data/game_data_table.h"

#include "engine/core/link_data.h"

#include "game/data/campaign_data.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/text_bank.h"

CBattleParamTable g_BattleParamTable;
CMapPointTable g_MapPointTable;
CDataFileTable g_SpareTableA({7481, 0}, {7482, 0});
CAiParamTable g_AiParamTable;
CDataFileTable g_SpareTableC({7503, 0});
CGeneralParamTable g_GeneralParamTable;
CDataFileTable g_SpareTableB({7491, 0}, EDataHeap::File);
CWordIndexTable g_WordIndexTable;

namespace {

// Load, set-up and unload walk this list in index order, so a slot's position decides what is
// already loaded when a failure stops the walk.
CGameDataTable* const s_tableSlots[kGameDataTableSlotCount] = {
    &g_PersonTable,          // 0
    &g_BattleParamTable,     // 1
    &g_CharaParamTable,      // 2
    &g_ScenarioTable,        // 3
    &g_WarTable,             // 4
    &g_EntryConditionTable,  // 5
    &g_GoalTable,            // 6
    &g_MapPointTable,        // 7
    &g_CharaByteTable,       // 8
    &g_GalleryTable,         // 9
    &g_HelpTopicTable,       // 10
    &g_LibraryTable,         // 11
    &g_SpareTableA,          // 12
    &g_ModelInfoTable,       // 13
    &g_ParamEntryTable,      // 14
    &g_StageCollectibleTable,  // 15
    &g_AiParamTable,         // 16
    &g_SpareTableC,          // 17
    &g_UnlockListTable,      // 18
    &g_GeneralParamTable,    // 19
    &g_PersonIndexTable,     // 20
    &g_WorldSiteTable,       // 21
    &g_ItemTable,            // 22
    &g_TipTable,             // 23
    &g_SpareTableB,          // 24
    &g_WordIndexTable,       // 25
    nullptr,
    nullptr,
};

u32 s_autoSaveBlock = 0;

}  // namespace

// ---- CDataFileTable -----------------------------------------------------------

CDataFileTable::CDataFileTable(S_DATA_FILE_SPEC file, EDataHeap heap)
    : m_specs{file, {}}, m_fileCount(1), m_heap(heap) {}

CDataFileTable::CDataFileTable(S_DATA_FILE_SPEC first, S_DATA_FILE_SPEC second)
    : m_specs{first, second}, m_fileCount(2), m_heap(EDataHeap::Main) {}

bool CDataFileTable::Load() {
  Unload();
  for (u32 n = 0; n < m_fileCount; ++n) {
    CDataFile& file = m_files[n];
    const S_DATA_FILE_SPEC& spec = m_specs[n];
    const bool loaded = m_heap == EDataHeap::File ? file.LoadToFileHeap(spec.id) : file.LoadToMainHeap(spec.id);
    // Noted before the Unload below, which resets the size that the note reports.
    if (loaded && file.GetSize() < spec.minSize) {
      orgl::NoteLinkDataDamage({spec.id, orgl::eLINK_DAMAGE_TOO_SMALL, file.GetSize(), spec.minSize});
    }
    // One bad file drops the whole table: when the second of two is missing, the first is freed
    // too.
    if (!loaded || file.GetSize() < spec.minSize) {
      Unload();
      return false;
    }
  }
  return true;
}

bool CDataFileTable::CheckContents() const {
  if (IsValid()) return true;
  orgl::NoteLinkDataDamage({m_specs[0].id, orgl::eLINK_DAMAGE_MALFORMED, 0, 0});
  return false;
}

void CDataFileTable::Unload() {
  for (CDataFile& file : m_files) file.Free();
}

u32 CParamWordTable::GetWord(u32 n) const {
  // The 64-bit product keeps a huge index from wrapping: n = 0x40000000 gives offset 4294967296,
  // past the file, where 32 bits would give 0 and return word 0.
  const u32* word = GetFile().At<u32>(u64{4} * n);
  return word ? *word : 0;
}

namespace {
constexpr u64 kIdleActionSetOffset = 3112, kIdleActionSetSize = 24;
struct SIdleActionSetBytes {
  u8 bytes[kIdleActionSetSize];
};
}  // namespace

const u8* CBattleParamTable::GetIdleActionSet(u32 set) const {
  // Set 1 starts at 3112 + 24 = 3136 and ends at 3159, so it needs a file of at least 3160 bytes.
  const auto* record = GetFile().At<SIdleActionSetBytes>(kIdleActionSetOffset + kIdleActionSetSize * set);
  return record ? record->bytes : nullptr;
}

// ---- The table list -----------------------------------------------------------

CGameDataTable* GetGameDataTableSlot(u32 slot) { return slot < kGameDataTableSlotCount ? s_tableSlots[slot] : nullptr; }

bool LoadGameDataTables() {
  for (CGameDataTable* table : s_tableSlots) {
    if (table && !table->Init()) break;
  }
  for (CGameDataTable* table : s_tableSlots) {
    // Tables loaded before the failing one stay loaded until UnloadGameDataTables or another load.
    if (table && table->IsEnabled() && !table->Load()) return false;
  }
  return LoadAllTextBanks();
}

bool SetupGameDataTables() {
  for (CGameDataTable* table : s_tableSlots) {
    // The contents are checked before Setup, so a refused table never starts building from its
    // counts.
    if (table && table->IsEnabled() && (!table->CheckContents() || !table->Setup())) return false;
  }
  if (!CommitAllTextBanks()) return false;
  // Reached only after the tables and banks succeeded; a failed set-up leaves the flag as it was.
  s_autoSaveBlock = 0;
  InitProgressData();
  ResetCampaignData();
  return true;
}

void UnloadGameDataTables() {
  FreeGenericLookFile();
  for (u32 n = 0; n < kTextBankCount; ++n) UnloadTextBankByIndex(n);
  for (CGameDataTable* table : s_tableSlots) {
    if (table) table->Unload();
  }
}

bool IsAutoSaveAllowed() { return s_autoSaveBlock == 0; }

void SetAutoSaveBlock(bool blocked) { s_autoSaveBlock = blocked ? 1 : 0; }
