#pragma once
// The world's side of the attack volume step: the spatial index entry of a
// character, the job per volume owner and the registration of the
// characters a volume touched.
#include "game/battle/attack_volume.h"
#include "game/battle/character_spatial_index.h"

class CCharacter;
class CDeferredCommandWorker;
class CProjectile;

// What the spatial index keeps of a character: its body centre, size,
// force and the last attack instance that hit it.
[[nodiscard]] SSpatialCharacterView MakeSpatialCharacterView(const CCharacter& c);
// Whether the ordered update indexes the character: not a linked one, and
// not one held still without input.
[[nodiscard]] bool IsSpatiallyIndexed(const CCharacter& c);
// The owner's volume job on the worker, or at once without one.
void PostAttackVolumeJob(CDeferredCommandWorker* worker, CCharacter* owner, const SAttackVolumeJob& job);
// Hands every character the volume touched this frame to RegisterHit; an
// accepted hit ends a shot that does not pass through. The count is 0
// afterwards.
void RegisterVolumeHits(CCharacter* owner, CProjectile* volume);
