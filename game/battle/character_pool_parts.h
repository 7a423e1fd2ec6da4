#pragma once
// The records a character carries for the unit pool and its attack
// objects: the spawn description it was made from and the shot state the
// projectile code reads and writes on it.
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
class CProjectile;
struct SAttackWindowHeader;

// Attachment variants of a model descriptor.
constexpr u16 kAttachmentNone = 65535;
constexpr u16 kAttachmentForceDefault = 65534;  // take the force slot's default
constexpr u16 kAttachmentSpecial = 65533;

// Spawn kinds of a model descriptor.
constexpr u8 kSpawnKindMount = 4;
constexpr u8 kSpawnKindStage = 5;

// The part of a character's model descriptor the pool and the shots read.
struct CCharaLookRecord;

struct SCharaModelDescriptor {
  u32 param = 0;  // the first word; passed to every model creation
  u16 modelClass = 0;
  u16 attachmentVariant = kAttachmentNone;
  u8 spawnKind = 0;  // 0-3 ordinary, 4 mount, 5 stage-placed
  u8 byte9 = 0;
  u8 actionByte = 0;  // byte 10: offset of a summoned figure's entry action
  u8 byte11 = 0;
  // Read by the character's set-up.
  u16 modelId = 0;
  u8 bodyClass = 2;  // 0-11
  u8 group = 0;      // the person of a model-info creation
  i8 colour = 0;
  u8 customIndex = 0;
  // A player-made character's look (creation kind 3); null: none given.
  const CCharaLookRecord* customRecord = nullptr;
};

// What a caller fills to spawn a character; the character keeps a copy.
struct SCharacterSpawnParams {
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 facing{0.0f, 0.0f, 1.0f, 0.0f};
  SCharaModelDescriptor model;
  u8 isPlayerSlot = 0;
  u8 playerSetupByte = 0;  // passed to the world's player registration
  i8 forceSlot = -1;       // 0-3 selects a default attachment; negative none
  // Read by the character's set-up.
  u16 scaleMode = 0;  // 0 type default, 1 random, 2 large, 4 given
  u8 spawnKindByte = 0;  // 87 on the figures of the timed statuses
  u8 tallFlag = 0;
  u8 bindFlag = 0;
  u8 ridingFlag = 0;
};

// The record the timed statuses spawn their figures from: the owner's
// ground position, facing and model descriptor, bound, no force slot.
inline constexpr u8 kFigureSpawnKindByte = 87;

// The character's fields its attack objects read and write.
// `SCharaShotState::attackFlags`: the attack's volumes start again; its
// volumes take the ranged-source bit.
inline constexpr u32 kShotRestartVolumes = 1u << 0;
inline constexpr u32 kShotRanged = 1u << 1;

struct SCharaShotState {
  u32 attackFlags = 0;     // kShotRestartVolumes, kShotRanged
  f32 attackBonus = 0.0f;  // copied into its projectiles as their size bonus
  f32 motionFrame = 0.0f;  // current frame of the playing motion
  f32 attackTime = 0.0f;
  const SAttackWindowHeader* attackWindow = nullptr;  // the current action record's head, or null
  u16 motionModeId = 0;
  u16 attackTag = 65535;
  CCharacter* modeLinkedObject = nullptr;  // linked while the motion mode is 7 or 8
  CCharacter* aimTarget = nullptr;
  orgl::S_FLOAT_VECTOR4 aimPoint{0.0f, 0.0f, 0.0f, 1.0f};
  CCharacter* rider = nullptr;
  CCharacter* mount = nullptr;
  CCharacter* actionTableOwner = nullptr;  // whose action tables it borrows (state word A bit 36)
  CProjectile* shotSlot = nullptr;      // kept while a shot with bit 53 lives
  CProjectile* lastShot = nullptr;      // the last guard-restoring shot
  CProjectile* lastDeflected = nullptr;  // the projectile it deflected last
  i16 guardPoints = 0;
  i16 guardRestoreAmount = 0;
  f32 guardRestoreTimer = 0.0f;
  u32 releaseRequest = 0;
  u16 characterType = 0;  // decides the extra attachment objects of classes 105 and 106
  u8 presentationKind = 0;
  f32 presentationValueA = 0.0f;
  f32 presentationValueB = 0.0f;
};
