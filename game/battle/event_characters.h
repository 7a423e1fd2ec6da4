#pragma once
// The battle world's services to event scenes and the stage: up to four
// event characters placed from the stage's event placements, shots fired in
// the name of the world character, hiding and showing everything around an
// event scene, and the per-frame event visibility of non-player characters.
// Their state is the world's SBattleSetPieces (set_pieces.h).
#include "engine/core/maths.h"
#include "platform/types.h"

class CBattleWorld;
class CProjectile;

constexpr u16 kEventCharacterModel = 838;
constexpr u16 kEventCharacterType = 98;
constexpr u16 kEventCharacterAction = 300;
// The flags a world shot's projectile gets besides the launch's own:
// bits 6 and 12.
constexpr u32 kProjectileWorldShotFlags = (1u << 6) | (1u << 12);

// Requests the event characters' model, type resources and motions; the
// spawn becomes pending.
void RequestEventCharacters(CBattleWorld& world, bool variant);
// From PreUpdate while pending: spawns one character at each usable stage
// placement (at most four) while none exists; a failed spawn is tried again
// next frame.
void SpawnEventCharacters(CBattleWorld& world);
// Every event character requests action 300 (start) or 0.
void SetEventCharactersAction(CBattleWorld& world, bool start);
// A shot of the stage, fired by the world character from `position` along
// `direction`; null before the character pass of the frame has run, for an
// unknown shot and when the pool is empty.
CProjectile* FireWorldShot(CBattleWorld& world, u8 forceIndex, u32 shotId, const orgl::S_FLOAT_VECTOR4& position,
                           const orgl::S_FLOAT_VECTOR4& direction);
// The launch frame of a world shot: row 0 the direction, rows 1 and 2 an
// orthonormal completion, row 3 the position.
void MakeWorldShotFrame(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4& position,
                        const orgl::S_FLOAT_VECTOR4& direction);
void HideAllForEvent(CBattleWorld& world);
void ShowAllAfterEvent(CBattleWorld& world);
// The last step of the frame context: world flag bit 10 follows the event
// bits, and non-player characters are hidden while an event runs.
void UpdateEventVisibility(CBattleWorld& world);
