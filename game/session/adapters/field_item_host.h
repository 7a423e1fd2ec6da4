#pragma once
// The battle field's host (game/battle/field_items.h) as the composition
// root fills it: items and pickups go to the player forces' pick-up rules,
// the pick-up test reads pad 0, the field event manager and the online
// status; sounds go to game sound.
#include "game/battle/field_items.h"

namespace adapters {

// Pick-up reach of the story mode while the game constants block that holds
// it is not loaded: range (units) and full angle (degrees).
constexpr f32 kFieldPickupRange = 250.0f;
constexpr f32 kFieldPickupAngle = 90.0f;
// The pad button that picks up in the story mode (pad 0's pressed word).
constexpr u32 kFieldPickupButton = 0x8;  // circle

IFieldItemHost* FieldItemHost();

}  // namespace adapters
