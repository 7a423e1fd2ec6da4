#pragma once
// The unit header of the camp pages that show one player slot's chara: the
// chara's portrait and name in the common dialog, and (in a game of two
// player slots) the buttons 0x80 and 0x40 that switch between the slots.
// The mount, skill slots and weapon change pages block switching while bit 4
// or 8 of the battle flag word is set, the moves chart only on bit 8. Main
// thread only.
#include "game/ui/parts/menu_dialog.h"

namespace unit_header {
constexpr f32 kOrigin[2] = {252, 246};
constexpr f32 kPortrait[4] = {204, 222, 324, 330};
constexpr u64 kPageSwitchBlock = 0x4 | 0x8;
constexpr u64 kChartSwitchBlock = 0x8;
constexpr u32 kNoChara = 70;
}  // namespace unit_header

// The player slots taking part: PlayerCharacterCount, or 1 in game modes 1
// and 2 when the current war is played with one visible slot (its record's
// byte 108 bit 3).
u32 UnitSlotsInWar();
// The player slot a page shows for `slot`: the slot itself, or for -1 the
// default slot of the pad (the second player's for a non-zero pad).
u32 ResolveUnitSlot(u32 pad, i32 slot);
// The chara of a player slot: word 0 of its record, else the slot's chara.
u32 UnitSlotChara(u32 slot);

// Lays the header out at `origin` (the layout table is relative to it),
// switching among the player slots for `pad` unless a bit of `switchBlock`
// is set in the battle flag word, the current index on `slot`; label and
// portrait of the slot's chara; it slides in from the left and opens.
void SetupUnitHeader(CMenuDialog& dialog, const f32 origin[2], const f32 portrait[4], i32 pad, u32 slot,
                     u64 switchBlock);
// The label and portrait of `chara` shown for player slot `slot`.
void SetUnitHeaderChara(CMenuDialog& dialog, const f32 portrait[4], u32 chara, u32 slot);
// The portrait alone (pages refresh it every frame).
void SetUnitHeaderPortrait(CMenuDialog& dialog, const f32 portrait[4], u32 chara, u32 slot);
