#pragma once
// Positioned sound effects: the two listener records (listener 0 drives the
// device; the battle sound director fills both), the transform that carries
// a point near the second player of a split view onto the first player's
// frame, the choice of the nearest player with its audible range, and the
// starts of character sounds. CSeManager's positioned starts live in
// se_positioned.cpp beside these.
#include "engine/core/maths.h"
#include "sound/device.h"

class CCharacter;

constexpr u32 kSeListenerCount = 2;
extern SOrslListener g_SeListeners[kSeListenerCount];
extern orgl::S_FLOAT_MATRIX44 g_SeListenerTransform;

// Both records at their start values (position (0, 0, 0, 1), front +z, top
// +y, scale 0.01, rolloff and Doppler 1) and the transform the identity.
void ResetSeListeners();
// Copies the four vectors into record `index`; record 0 then goes to the
// device (position, velocity, front and top).
void SetListener(u32 index, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& velocity,
                 const orgl::S_FLOAT_VECTOR4& front, const orgl::S_FLOAT_VECTOR4& top);

// Where a positioned sound of `id` plays and for which listener: the nearest
// player's character (every player in a battle of several, else the
// listening one), the position carried through the listener transform when
// that is not the listening player. False when out of the id's audible range.
bool ResolveListenerPosition(u32 id, const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* out,
                             u32* listener);

// A character's sound: positioned at the character when the battle plays
// character sounds for two players and the character is another player's,
// plain otherwise. The handle through `outHandle` (0 when none).
void PlayCharacterSe(u32 id, const CCharacter* character, u32* outHandle = nullptr);
// The positioned start of a group sound (see PlayGroupSe); always 1.
u32 PlayGroupSe3d(u32 group, u32 index, u32 variant, const orgl::S_FLOAT_VECTOR4& position, f32 pitch);
