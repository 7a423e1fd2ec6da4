#pragma once
// The static game-data tables: one global object per data file, listed in a
// fixed list of 28 slots, loaded once during boot, set up once, read in place
// for the whole run and unloaded at termination. The text banks load and
// commit as the last step of the same load and set-up.
#include "game/data/game_data_files.h"
#include "platform/types.h"

class CGameDataTable {
 public:
  virtual ~CGameDataTable() = default;
  [[nodiscard]] virtual bool Init() { return true; }
  // Whether every file of the table loaded.
  [[nodiscard]] virtual bool Load() = 0;
  // Whether what the loaded files hold is usable; asked once their bytes
  // are in (a boot load's reads finish after Load, with the batch).
  [[nodiscard]] virtual bool CheckContents() const { return true; }
  // The default marks the table ready; nothing reads the ready word.
  virtual bool Setup() {
    m_ready = 1;
    return true;
  }
  // Frees each loaded file into the heap it came from; safe when not loaded.
  virtual void Unload() = 0;
  virtual u32 IsReady() const { return m_ready; }
  virtual bool IsEnabled() const { return true; }

 protected:
  u32 m_ready = 0;
};

enum class EDataHeap : u8 { Main, File };

struct S_DATA_FILE_SPEC {
  u32 id;
  u32 minSize;  // bytes the table's fixed layout needs; smaller files are refused
};

// A table over one or two data files loaded whole.
class CDataFileTable : public CGameDataTable {
 public:
  static constexpr u32 kMaxFiles = 2;

  explicit CDataFileTable(S_DATA_FILE_SPEC file, EDataHeap heap = EDataHeap::Main);
  CDataFileTable(S_DATA_FILE_SPEC first, S_DATA_FILE_SPEC second);

  // Loads every file afresh. False at the first file that is missing, empty
  // or smaller than its minimum (noted as damage); the table is then left
  // unloaded.
  [[nodiscard]] bool Load() override;
  // IsValid; a refusal is noted as damage of the first file.
  [[nodiscard]] bool CheckContents() const override;
  // Tables without a set-up of their own do nothing and stay not ready.
  bool Setup() override { return true; }
  void Unload() override;

  bool IsLoaded() const { return m_files[0].IsLoaded(); }
  u32 GetFileCount() const { return m_fileCount; }
  u32 GetFileId(u32 n = 0) const { return n < m_fileCount ? m_specs[n].id : 0xFFFFFFFFu; }
  u32 GetMinSize(u32 n = 0) const { return n < m_fileCount ? m_specs[n].minSize : 0; }
  const CDataFile& GetFile(u32 n = 0) const { return m_files[n < m_fileCount ? n : 0]; }

 protected:
  // Checks of counts read from the loaded files, beyond the minimum sizes.
  virtual bool IsValid() const { return true; }
  u8* GetMutableData() { return m_files[0].GetData(); }

 private:
  S_DATA_FILE_SPEC m_specs[kMaxFiles];
  u32 m_fileCount;
  EDataHeap m_heap;
  CDataFile m_files[kMaxFiles];
};

// u32 parameter words read by index by battle, HUD and menu code.
class CParamWordTable : public CDataFileTable {
 public:
  using CDataFileTable::CDataFileTable;
  // Word n; 0 when the file does not reach it.
  u32 GetWord(u32 n) const;
};

class CBattleParamTable final : public CParamWordTable {
 public:
  CBattleParamTable() : CParamWordTable({7478, 0}) {}
  // The 24 bytes of idle-action set `set` (four 6-byte entries after the
  // parameter words); null when the file does not hold it whole.
  [[nodiscard]] const u8* GetIdleActionSet(u32 set) const;
};

class CGeneralParamTable final : public CParamWordTable {
 public:
  // Words 9-12 and 14 are the site production thresholds.
  CGeneralParamTable() : CParamWordTable({7486, 15 * 4}) {}
};

// The war map's places: 8-byte records read by the war map, cameras, 2-D
// scripts and menus. The page class says which battle-entry list a place
// belongs to (below 5 the goals and unlock entries, 5 and 6 the wars) and
// is the kind of its map icon; the display group orders the goal list.
struct S_MAP_POINT_RECORD {
  i16 x, y, z;
  u8 pageClass;
  u8 displayGroup;
};
static_assert(sizeof(S_MAP_POINT_RECORD) == 8);

class CMapPointTable final : public CDataFileTable {
 public:
  CMapPointTable() : CDataFileTable({7493, 0}) {}
  u32 GetRecordCount() const { return GetFile().GetSize() / sizeof(S_MAP_POINT_RECORD); }
  const S_MAP_POINT_RECORD* GetRecord(u32 n) const {
    return GetFile().Element<S_MAP_POINT_RECORD>(0, n, GetRecordCount());
  }
};

// The two files read by the NPC AI.
class CAiParamTable final : public CDataFileTable {
 public:
  CAiParamTable() : CDataFileTable({7501, 0}, {7502, 0}) {}
};

// Three columns of u16 word indices read by the text engine.
class CWordIndexTable final : public CDataFileTable {
 public:
  CWordIndexTable() : CDataFileTable({17546, 0}, EDataHeap::File) {}
};

extern CBattleParamTable g_BattleParamTable;
extern CMapPointTable g_MapPointTable;
extern CDataFileTable g_SpareTableA;  // loaded, never read
extern CAiParamTable g_AiParamTable;
extern CDataFileTable g_SpareTableC;  // loaded, never read
extern CGeneralParamTable g_GeneralParamTable;
extern CDataFileTable g_SpareTableB;  // loaded, never read
extern CWordIndexTable g_WordIndexTable;

constexpr u32 kGameDataTableSlotCount = 28;  // slots 26 and 27 are empty

// The table in `slot`; null for the empty slots and beyond the list.
CGameDataTable* GetGameDataTableSlot(u32 slot);

// Boot load (loader thread): Init and Load of every table in slot order, then
// the resident text banks. False at the first failure; nothing later loads.
[[nodiscard]] bool LoadGameDataTables();
// Boot set-up (main thread): every table's CheckContents and Setup, then the
// resident banks' commit; clears the auto-save block flag, the system data and the chara
// notice record and resets the campaign. False at the first failure.
bool SetupGameDataTables();
// Termination: the generic look file, every text bank, then every table.
void UnloadGameDataTables();

// True while the auto-save block flag is clear. The title screen sets the
// flag when a new game begins and clears it when a game is continued or
// loaded; flow states ask before pushing the save screen in its automatic modes.
bool IsAutoSaveAllowed();
void SetAutoSaveBlock(bool blocked);
// The game-data lock of the flow states: ready while no block is set.
inline bool IsGameDataReady() { return IsAutoSaveAllowed(); }
