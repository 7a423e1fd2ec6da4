#pragma once
// Maps the keyboard onto the players' pad records by three tables of 24 key
// codes. Per player: shared (0: table 1 plus, for both the d-pad and the
// confirm/cancel keys, fixed keys of table 0), own table (1) or off (2).
#include "app/keyboard.h"
#include "app/pad_input.h"
#include "engine/core/memory.h"

enum : u32 { kMappingShared = 0, kMappingOwnTable = 1, kMappingOff = 2 };

constexpr u32 kKeyTableRows = 24;

// A row of the button-mapping table: the game bit, and whether the row
// moves a stick (rows 0-3 the left stick, rows 12-15 the right).
struct SKeyMapRow {
  u32 bit;
  u32 stick;
};
extern const SKeyMapRow kKeyMapRows[kKeyTableRows];
extern const u32 kDefaultKeyTables[3][kKeyTableRows];
// The key table the key assignment screen offers: key slot n holds one key
// code; slot 136 (no key) holds none. Slots 1-88 are the scan codes 1-88,
// then the other codes the keyboard reports, the codes it ignores last.
constexpr u32 kKeySlots = 136;
extern const u8 kKeySlotCodes[kKeySlots];
// The key code of a slot; 0 (no key) from slot 136 on.
inline u32 GetKeySlotCode(u32 slot) { return slot < kKeySlots ? kKeySlotCodes[slot] : 0; }
// Rows of table 0 that shared mode adds: arrows as the d-pad, confirm and cancel.
extern const u32 kSharedExtraRows[6];

class CInputMapper {
 public:
  explicit CInputMapper(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}

  [[nodiscard]] bool Init(plat::IDirectInput8* directInput, plat::HWND window);
  // Frees the keyboard and the key tables to the allocator.
  void Term();
  // Keyboard update, then the mapping of each player; `frameMode` 1 or 2.
  void Update(f32 frameMode);
  // Both players off; each flagged player gets shared mode when `shared`, else its own table.
  void SetPlayerMapping(u32 player1, u32 player2, u32 shared);
  void ClearKeyboard();
  // Table 1 from the 24 key bytes of the system data.
  void LoadKeyTable(const u8 keys[kKeyTableRows]);
  void MapKeyboardToPad(u32 player, const u32* table, bool shared);

  CKeyboard* GetKeyboard() const { return m_keyboard; }
  u32 GetMode(u32 player) const { return player < 2 ? m_modes[player] : kMappingOff; }
  const u32* GetKeyTable(u32 table) const { return m_keyTables ? m_keyTables + table * kKeyTableRows : nullptr; }
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }

 private:
  orgl::IMemoryAllocator* m_allocator;
  CKeyboard* m_keyboard = nullptr;
  u32* m_keyTables = nullptr;  // 3 x 24, on the allocator
  u32 m_modes[2] = {kMappingShared, kMappingOff};
};

extern CInputMapper* g_pInputMapper;

// Once; on the allocator. False (and no mapper) when the keyboard cannot be set up.
[[nodiscard]] bool CreateInputMapper(orgl::IMemoryAllocator* allocator, plat::IDirectInput8* directInput, plat::HWND window);
void DestroyInputMapper();
// The low byte of a default key code (before the confirm swap).
u8 GetDefaultKey(u32 table, u32 row);
// The window lost activation: no key and no pad button stays down.
void ClearInputForDeactivation();
