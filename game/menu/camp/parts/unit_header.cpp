/*
 * Finds the chara of a player slot and shows its name and portrait in a dialog used as page
 * header. SetupUnitHeader sets the layout, the slot switching and the chara before it opens the
 * dialog; the two smaller setters change an existing header. Nothing is cached here: slots, flags
 * and charas are read again on each call.
 */
#include "game/menu/camp/parts/unit_header.h"

#include <cstring>

#include "game/data/campaign_data.h"
#include "game/data/names.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/ui_services.h"

namespace uh = unit_header;

u32 UnitSlotsInWar() {
  constexpr u16 kWarOnePlayer = 0x8;
  const u32 count = menu::PlayerSlotCount();
  const u32 mode = menu::GameModeWord();
  if (count <= 1 || (mode != 1 && mode != 2)) return count;
  const i32 war = menu::CurrentWarIndex();
  // Without a current war or its record the full count stands; the flag turns two slots into 1.
  const S_WAR_RECORD* record = war >= 0 ? g_WarTable.GetRecord(static_cast<u32>(war)) : nullptr;
  return record && (record->flags & kWarOnePlayer) ? 1 : count;
}

u32 ResolveUnitSlot(u32 pad, i32 slot) {
  if (slot >= 0) return static_cast<u32>(slot);
  const u32 resolved = menu::PlayerSlotOfPad(pad != 0 ? 1 : 0);
  // A pad that has no slot falls back to slot 0.
  return resolved == ~0u ? 0 : resolved;
}

u32 UnitSlotChara(u32 slot) {
  if (const CPlayerCharaRecord* record = menu::PlayerCharaRecord(slot)) {
    u32 chara;
    // Copied bytewise, so the growth data needs no particular alignment.
    std::memcpy(&chara, record->growth, sizeof chara);
    return chara;
  }
  return menu::PlayerSlotChara(slot);
}

void SetUnitHeaderPortrait(CMenuDialog& dialog, const f32 portrait[4], u32 chara, u32 slot) {
  dialog.SetIcon(UiCharacterPortrait(chara, slot), portrait);
}

void SetUnitHeaderChara(CMenuDialog& dialog, const f32 portrait[4], u32 chara, u32 slot) {
  char name[CMenuDialog::kLabelBytes] = {};
  GetPersonName(chara, name, sizeof name, true, 0);
  dialog.SetLabel(name);
  SetUnitHeaderPortrait(dialog, portrait, chara, slot);
}

void SetupUnitHeader(CMenuDialog& dialog, const f32 origin[2], const f32 portrait[4], i32 pad, u32 slot,
                     u64 switchBlock) {
  const f32 x = origin[0], y = origin[1];
  dialog.SetLayout(x + 78, y + 12, x + 108, y + 18, x + 186, y + 18, 216, 36, x + 408, y + 18, x + 474, y + 12);
  dialog.SetRect(x, y, 588, 72);
  dialog.labelSize = CMenuDialog::kLabelSize;
  const u32 count = UnitSlotsInWar();
  const bool enabled = (menu::BattleFlagWord() & switchBlock) == 0;
  dialog.SetHighlight(pad, count, enabled ? 1 : 0);
  // A slot outside the count puts the index on 0, while name and portrait still follow `slot`.
  dialog.index = slot < count ? slot : 0;
  SetUnitHeaderChara(dialog, portrait, UnitSlotChara(slot), slot);
  dialog.slideKind = CMenuObject::kSlideLeft;
  dialog.Open();
}
