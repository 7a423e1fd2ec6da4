#pragma once
// Pieces of the attack volume step: the active window of an attack, the
// joint a volume follows, and the turn of a homing direction.
#include <cstddef>
#include <span>

#include "engine/core/maths.h"
#include "game/battle/battle_services.h"
#include "platform/types.h"

class CCharacter;
class CCharacterQuadTree;
class CProjectile;

// The head of an action record and of a shot record: the window of its
// attack and its hit-timing head.
struct SAttackWindowHeader {
  u64 flags;  // bit 10: may hit its own group; bit 31: no stage sweep while inactive
  u16 value;         // the hit value (a shot's owner life gain)
  u16 reactionType;  // of its hits
  u32 reserved12;
  f32 activeFrom;   // seconds
  f32 activeUntil;  // seconds
};
static_assert(sizeof(SAttackWindowHeader) == 24 && offsetof(SAttackWindowHeader, activeFrom) == 16);

// Whether time (seconds into the attack, or the volume's age) lies in the
// window, with a frame's grace at its end. A window whose start or end is
// not finite never opens.
[[nodiscard]] bool IsAttackWindowActive(const SAttackWindowHeader& window, f32 time);

// The joint matrix an own volume follows: ids 0-63 in array 0, then 64 per
// array; null for an id past array 2 or past its array's count.
const orgl::S_FLOAT_MATRIX44* ResolveAttackJoint(u32 id, const orgl::S_FLOAT_MATRIX44* const arrays[3],
                                                const u16 counts[3]);

// v turned about the unit axis k by the angle of the given sine and
// cosine; w kept.
void RotateVectorAboutAxis(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& v,
                           const orgl::S_FLOAT_VECTOR4& axis, f32 sine, f32 cosine);
// Turns the unit direction from toward to: to itself when within the
// angle of cosineLimit, else by exactly that angle (never less than the
// angle of cosine 0.9988079).
void TurnDirectionToward(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& from,
                         const orgl::S_FLOAT_VECTOR4& to, f32 cosineLimit);

// ---- the attack volume step

// One record of the game's hit shape table (16 bytes).
struct SHitShapeRecord {
  u8 flags;  // bits 0-2: the size bonus goes to size a, b, c
  u8 type;   // 0 and 3 box, 1 sphere, 2 capsule
  i16 offset[3];
  i16 size[3];  // a negative a mirrors the volume
  u16 shapeId;
};
static_assert(sizeof(SHitShapeRecord) == 16);

// The hit shape table as it lies in its data file: a 16-byte header whose
// first word is the record count, then the records.
struct SHitShapeTable {
  const u8* records = nullptr;
  u32 count = 0;
};
// False (table left empty) when the bytes do not hold the header and every
// record it counts.
[[nodiscard]] bool ReadHitShapeTable(std::span<const u8> bytes, SHitShapeTable* out);
// Record `index` copied out (the file may leave it unaligned); false past
// the table.
[[nodiscard]] bool GetHitShape(const SHitShapeTable& table, u32 index, SHitShapeRecord* out);
// The table the world's attack volume jobs read (g_BattleWorldServices.tables);
// empty while the entry or its answer is.
const SHitShapeTable& GetBattleHitShapes();

// The joints a character's own volumes follow and the shapes they take,
// filled by the character's model set-up and its current attack.
struct SCharaAttackVolumes {
  const orgl::S_FLOAT_MATRIX44* jointArrays[3] = {};
  u16 jointCounts[3] = {};
  const orgl::S_FLOAT_VECTOR4* homingTarget = nullptr;  // homing shots steer to it
  // The joint each own kind follows: the attack snapshot's weapon-bone
  // places (65535: none, the kind stays inactive).
  u16 joints[4] = {65535, 65535, 65535, 65535};
  // The hit shape record of each own kind. No record places it: every kind
  // takes record 0 of the hit shape table.
  u16 shapeIndex[4] = {};
};

// Volume shape types (CProjectile::volumeShapeType).
constexpr u32 kVolumeShapeNone = 0;
constexpr u32 kVolumeShapeSphere = 1;
constexpr u32 kVolumeShapeCapsule = 2;
constexpr u32 kVolumeShapeBox = 3;

// The box of an own volume in its transform's space.
struct SAttackVolumeBox {
  orgl::S_FLOAT_MATRIX44 previousTransform = orgl::kIdentityMatrix;
  orgl::S_FLOAT_VECTOR4 minCorner{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 maxCorner{0.0f, 0.0f, 0.0f, 1.0f};
};

// What one step of a volume works with and leaves for the target search.
struct SAttackVolumeSearch {
  const CCharacter* owner = nullptr;
  const SAttackWindowHeader* attackWindow = nullptr;  // the owner's current action record's head
  SHitShapeTable shapes;
  u32 frameSerial = 0;
  f32 rect[4] = {};  // min x, min z, max x, max z
  const SAttackWindowHeader* window = nullptr;  // governs the group filter and the active window
};

// Whether a volume's shape reaches a vertical body of 0.8 x radius around
// `point`, reaching height / 2 above and below it. A capsule runs from the
// volume's position back along its forward row by its length.
[[nodiscard]] bool TestAttackVolumeOverlap(const orgl::S_FLOAT_VECTOR4& point, f32 radius, f32 height,
                                           const CProjectile& volume);

// The job of one owner: its volumes stepped, the characters the active
// ones touch collected in their hit lists. Runs on a worker; touches only
// the owner's volumes.
struct SAttackVolumeJob {
  CCharacterQuadTree* grid = nullptr;  // the half the workers read (only read)
  f32 stepA = 0.0f;
  f32 stepB = 0.0f;
  u32 frameSerial = 0;
};
void UpdateAttackVolumes(const SAttackVolumeJob& job, CCharacter* owner, const SHitShapeTable& shapes);

// The stage sweep of one volume (g_BattleWorldServices.stage as the
// composition root fills it): its shape of this frame swept against the
// running battle's stage; a contact sets projectile flag bit 5 and keeps
// the contact point and normal in the volume. Safe on the volume jobs'
// workers: it reads only the stage's published grids.
// An active volume that meets a stage object part hands the hit to the
// part's damage rules in its owner's name (once per attack: the owner's
// state word B bit 36, cleared when an action starts).
void SweepAttackVolumeAgainstStage(CProjectile* volume, bool active = false);
// The owner as the stage objects' damage rules read it.
struct StageAttacker;
void FillStageAttacker(CCharacter* owner, bool active, StageAttacker* out);

// Hit lists: the inline list holds 32, a bound external list 158.
constexpr u32 kExternalHitListSize = 158;
