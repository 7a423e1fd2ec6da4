#pragma once
// The records a character embeds whose behaviour lives with their own
// components. Most hold only what the character-wide operations touch; the
// component code fills them in as it arrives (see README.md).
#include "engine/core/maths.h"
#include "engine/effect/effect_handle.h"
#include "game/battle/action_effects.h"
#include "game/battle/chara_effect.h"
#include "game/battle/chara_sound.h"
#include "game/battle/chara_status.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/chara_visual.h"
#include "platform/types.h"

class CCharacter;
class CAiCommand;
class CProjectile;

// The character model set's bits used by the character: flags word
// (kModelDisplay*), state bits (kModelDisplayWord2*) and the view blocks'
// state words (the rest).
constexpr u32 kModelDisplayLinkHidden1 = 0x10;  // cleared for a player's or a linked character
constexpr u32 kModelDisplayLinkHidden2 = 0x20;
constexpr u32 kModelHalfDisplay4 = ViewCulled(0);  // IsModelDisplayFlagSet(0)
constexpr u32 kModelHalfDisplay8 = ViewCulled(1);  // IsModelDisplayFlagSet(1)
constexpr u32 kModelDisplayWord2Bit4 = 1u << 4;
constexpr u32 kModelStateBit19 = kViewStateNoStepTime;
constexpr u32 kModelRenderBlockRelease = kViewStateRelease;

// The embedded sub-object constructed with the character.
struct SCharaSubObject {
  u32 word = 0;
};

// Movement and motion state.
struct SCharaMotionState {
  f32 movedDistance = 0.0f;  // horizontal distance moved in the last frame
};

// Commands read from the pad for a player character.
struct SCharaPlayerCommands {
  orgl::S_FLOAT_VECTOR4 stick{0.0f, 0.0f, 0.0f, 0.0f};
  u32 pressed = 0;
  u32 held = 0;
};

// Behaviour state.
struct SCharaBehaviour {
  CCharacter* killer = nullptr;
  u32 linkWord = 0;  // copied from the owner on a linked spawn
};

// The afterimage: the second visual shows copies of the body's pose taken
// every interval, fading towards the next copy, until the duration ends.
struct SCharaAfterimage {
  f32 elapsed = 0.0f;
  f32 duration = 0.0f;
  f32 accumulator = 0.0f;
  f32 interval = 0.0f;
  u32 bodyState = 0;  // the body's view state of the last copy
  f32 opacity = 0.0f;
  f32 fadeIn = 0.0f;  // share of the interval
  u8 count = 0;
  u8 preset = 0;
  orgl::S_FLOAT_VECTOR4 colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// Figure word bits.
// Moves without neighbour queries, chooses no action and fires no shot emitters.
constexpr u32 kFigureWordInert = 1u << 0;
constexpr u32 kFigureWordClone = 1u << 1;  // a trail clone

struct SCharaFigureBuff {
  u32 figureWord = 0;
  u32 buffWord = 0;
};

// Effect component (chara_effect.h).
using CCharaEffect = CCharaEffectComponent;

// Action effect set: CCharaActionEffects (action_effects.h).

// Projectile host block: the body position copied by the neighbour pass,
// then the character's projectile list.
struct SCharaProjectileHost {
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  CProjectile* first = nullptr;
  CProjectile* last = nullptr;
  CProjectile* reserveCursor = nullptr;  // the last of the four kept projectiles
  u32 listWords[3] = {};
};

// Linked-spawn fields.
struct SCharaLink {
  u32 kind = 0;
  CCharacter* owner = nullptr;
  u64 value2 = 0;
  u32 value = 0;
};

// A character whose bone a held character is posed on before any carrier
// or link owner: its bone and the held character's own bone slot.
struct SCharaPoseSource {
  CCharacter* source = nullptr;
  u16 bone = 0;
  u16 slot = 0;
};

// A copy of the record the character was spawned from.
struct CharaSpawnRecord {
  orgl::S_FLOAT_VECTOR4 logicalPosition{0.0f, 0.0f, 0.0f, 0.0f};
  u8 reserved[16] = {};
  u32 one = 1;
  u16 id = 0;
  u16 type = 0;
  u8 charaClass = 0;
  u8 pad[3] = {};
  u32 words[4] = {};
  u8 tail[4] = {0x00, 0x01, 0x00, 0xFF};  // the word 0xFF000100
};

