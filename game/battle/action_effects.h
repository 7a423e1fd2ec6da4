#pragma once
// Effects tied to frames of a player character's action: each record of the
// character's effect parameter table starts its effect when the action
// reaches the start frame, ends it at the end frame or when the action
// changes, and lets ending effects fade. Also the weapon-type effect ids the
// effect and sound components share.
#include "engine/effect/effect_handle.h"
#include "game/battle/effect_param_table.h"
#include "platform/types.h"

class CCharacter;
struct ActionRecord;
struct CCharaEffectState;
struct CharaEffectInputs;

// What the set reads of an effect parameter table: the index array (the
// first packed entry of each record) and the packed 16-byte entries.
struct ActionEffectTable {
  const u16* index = nullptr;
  u32 recordCount = 0;
  const EffectParamHeader* entries = nullptr;
  u32 entryCount = 0;
};

// The view of a loaded data-set table.
inline ActionEffectTable ActionEffectTableOf(const CEffectParamTable& table) {
  return {table.index, table.recordCount, reinterpret_cast<const EffectParamHeader*>(table.entries),
          table.entryCount};
}

// Part p of a record (1-6), null when absent or past the table's entries.
const u8* GetEffectParamPart(const ActionEffectTable& table, const EffectParamHeader* header, u32 part);

// Record flags.
constexpr u32 kActionEffectBodyRadius = 0x100;
constexpr u32 kActionEffectReleaseOnChange = 0x400;
constexpr u32 kActionEffectAllowedC22 = 0x800;
constexpr u32 kActionEffectFollow = 0x8000;

constexpr u32 kActionEffectSlots = 24;
constexpr u32 kActionEffectFadingSlots = 20;

struct ActionEffectSlot {
  u16 actionId = 65535;  // 65535 free
  u16 key = 65535;       // 65535 free
  EffectHandle main = kInvalidEffectHandle;
  EffectHandle second = kInvalidEffectHandle;
  const EffectParamHeader* record = nullptr;
  const ActionEffectTable* table = nullptr;  // the table the record lies in
};

class CCharaActionEffects {
 public:
  CCharaActionEffects();
  ~CCharaActionEffects();
  CCharaActionEffects(const CCharaActionEffects&) = delete;
  CCharaActionEffects& operator=(const CCharaActionEffects&) = delete;

  // Character table null, no current action, every slot free.
  void ClearSlots();
  // Every live slot effect detached and released, every live fading effect
  // detached; all handles invalid, slots free.
  void StopAll();
  // The set-up: clears the slots, then binds both tables.
  void Bind(const ActionEffectTable* characterTable, const ActionEffectTable* sharedTable);

  void Update(CCharacter* character, CCharaEffectState* state, f32 step, const CharaEffectInputs& inputs);
  // Returns the handle started, or the invalid one.
  EffectHandle Start(CCharacter* character, const ActionRecord& action, CCharaEffectState* state,
                     const ActionEffectTable& table, const EffectParamHeader* header, f32 time,
                     const CharaEffectInputs& inputs);
  void End(CCharacter* character, CCharaEffectState* state);
  void AddFading(EffectHandle handle);
  // The table of an action id (the shared one from 1000) and the header of
  // its record `record`; null without a table or past its records or entries.
  const ActionEffectTable* TableOf(u32 actionId) const { return actionId < 1000 ? characterTable : sharedTable; }
  const EffectParamHeader* RecordHeader(u32 actionId, u32 record) const;

  const ActionEffectTable* characterTable = nullptr;
  const ActionEffectTable* sharedTable = nullptr;  // actions 1000 and above
  i16 currentAction = -1;
  ActionEffectSlot slots[kActionEffectSlots];
  EffectHandle fading[kActionEffectFadingSlots];
};

// Rewrites the id for the character's weapon and element; returns the second
// id or -1. An id of -1 starts nothing.
i32 RemapActionEffectId(i32* id, const CCharacter& character, const CharaEffectInputs& inputs);
// Ids 500-508 follow the weapon type's base; 65535 where the type has none.
u32 RemapWeaponEffectId(u32 id, u32 weaponType);
u32 GetWeaponEffectId(u32 weaponType, u32 variant);
