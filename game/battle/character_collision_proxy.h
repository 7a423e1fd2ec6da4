#pragma once
// A character's sphere in the collision world, so that other systems'
// collision queries find it.
#include "platform/types.h"

class CCharacter;

struct SCharaCollisionProxy {
  static constexpr u16 kNone = 65535;

  f32 radius = 0.0f;  // body radius word x model scale
  f32 height = 0.0f;  // radius + 130
  u16 handle = kNone;  // slot of the collision body table
  u16 radiusWord = 0;  // the body parameter record's radius, set up with the character
  u32 characterNumber = 0;  // the number the character was set up with; its low 16 bits name the body
};

// Clears the proxy fields (character set-up and release); a body the
// character still holds leaves the collision world.
void ResetCollisionProxy(CCharacter* character);
// Once a frame for each character with a model set: a hidden active
// character loses its proxy, every other one gets it created or moved.
void UpdateCollisionProxy(CCharacter* character);
void SyncCollisionProxy(CCharacter* character);
