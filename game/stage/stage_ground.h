#pragma once
// What the rest of the battle asks the stage about the ground: the height
// and kind of ground under a point (terrain height map, the tops of placed
// objects' part boxes, the box collision of stages 70-73, the cell map's
// ground kinds and the stage's volumes), whether a segment is blocked,
// whether a unit can walk a line, and where an attack volume touches the
// stage. No lock is taken: the stage data they read changes only in
// CStage::Update, after the frame's character updates have finished.
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
class CStage;
class CStageObject;
class CStageObjectSet;
class CStageTerrain;
class CStageVolumeGrid;
namespace orgl {
class CHeightMapCollision;
}

inline constexpr f32 kStageNoObjectHeight = -1e20f;
inline constexpr u32 kStageGroundKindVolume = 15;

// ---- Ground height -------------------------------------------------------------------------------

// The height under (x, z) of `position`: the terrain's, or the highest
// object or box top when that is above it. `groundKind` gets the ground
// kind, `onTerrain` 1 when the terrain answered; `normal` (may be null) the
// terrain's normal, or straight up on an object. Without a loaded stage or
// terrain, and for a non-finite x or z: 0.0, kind 0, not on terrain, up.
f32 GetGroundHeightImpl(const CStage* stage, const orgl::S_FLOAT_VECTOR4& position, u32* groundKind, u32* onTerrain,
                        f32 unused, orgl::S_FLOAT_VECTOR4* normal, u32 useObjects);
// The same without the kind and the flag.
f32 GetGroundHeight(const CStage* stage, const orgl::S_FLOAT_VECTOR4& position, f32 unused,
                    orgl::S_FLOAT_VECTOR4* normal, u32 useObjects, u32 unusedA = 0, u32 unusedB = 0, u32 unusedC = 0);

// The height map of the current terrain (the override's while override
// data is active); null when there is none.
// A stage terrain's height map (the engine terrain's collision), or null.
const orgl::CHeightMapCollision* StageTerrainHeightMap(const CStageTerrain* terrain);
const orgl::CHeightMapCollision* GetStageGroundHeightMap(const CStage* stage);

// The highest top of the part boxes of the set's objects in the 500-unit
// cell of (x, z) that carry collision flag 0x40 and whose (x, z) footprint,
// widened by 0.1, holds the point: flat boxes (code 4) offer their top,
// slopes (codes 0-3, turned by the object's quarter turns) the slope's
// height there. kStageNoObjectHeight when none offers.
f32 GetStageObjectTopHeight(const CStageObjectSet* set, f32 x, f32 z);

// The ground kind at (x, z): the cell map's (stage 15 reads 0 and 4 as
// 10), or 15 inside an enabled volume of positive level of the stage's
// default volume grid at the terrain height.
u32 GetStageGroundKind(const CStage* stage, f32 x, f32 z, f32 terrainHeight);
// Whether a volume of the grid listed in the cell of (x, z) holds the point
// (x, y, z): enabled, level above 0, its box 0.7 as wide in x and z.
bool IsInStageVolume(const CStageVolumeGrid* grid, f32 x, f32 y, f32 z);

// ---- Segments and lines -------------------------------------------------------------------------

// QueryStageCollision (stage.h): 0 when any coordinate of either
// point is negative or not finite, else the stage's SegmentBlocked.

// The wall query of SegmentBlocked: a sweep of `radius` (no height band, no
// character) against the gathered wall cells (first pass) and the objects
// of the query pass. The blocked bits (0x2077); contact and normal then.
u32 QueryStageWalls(orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal, const orgl::S_FLOAT_VECTOR4& end,
                    const orgl::S_FLOAT_VECTOR4& start, f32 radius);
// The terrain height at (x, z) of the stage's current terrain; 0 without one.
f32 GetStageTerrainHeightAt(const CStage* stage, f32 x, f32 z);

// Whether a unit of `radius` can walk from start to end over the ground:
// 1 for a horizontal step below 0.1, 0 when a coordinate is negative, not
// finite or beyond the stage's reach, else the stepped check.
u32 CheckStageLine(const CStage* stage, const orgl::S_FLOAT_VECTOR4& start, const orgl::S_FLOAT_VECTOR4& end,
                   f32 radius);
u32 CheckStageLineStepped(const CStage* stage, const orgl::S_FLOAT_VECTOR4& start, const orgl::S_FLOAT_VECTOR4& end,
                          f32 radius, f32 heightOffset);
// The number of equal segments a line of that length is checked in
// (1 + trunc(length x 0.0008)); 0 below 0.1.
u32 CountStageLineSegments(f32 length);
// Lines longer than this are refused: no stage reaches that far.
inline constexpr f32 kStageLineMaxLength = 2.0e6f;

// ---- Attack shapes ------------------------------------------------------------------------------

enum EAttackShapeKind : u32 {
  eATTACK_SHAPE_BOX = 0,      // half sizes in `previous`
  eATTACK_SHAPE_SEGMENT = 1,  // previous centre in `previous`
  eATTACK_SHAPE_SPHERE = 2,
  eATTACK_SHAPE_BOX_SIZES = 3,  // half sizes x, 2 y, 2 z from `sizes`
};

inline constexpr u32 kAttackShapeTouched = 0x20;
inline constexpr u32 kAttackShapeHalfCell = 0x400000;
inline constexpr u32 kAttackOwnerNoGround = 0x200;

// The attack shape record of the battle characters; the stage reads these
// fields and writes the contact, normal, flags and hit object.
struct S_ATTACK_SHAPE {
  orgl::S_FLOAT_VECTOR4 axes[3];
  orgl::S_FLOAT_VECTOR4 centre;
  orgl::S_FLOAT_VECTOR4 previous;  // previous centre (segments) or half sizes (kind 0)
  f32 radius;
  f32 sizes[3];  // kind 3; sizes[0] is also the sphere's height band
  u32 kind;
  orgl::S_FLOAT_VECTOR4 contact;
  orgl::S_FLOAT_VECTOR4 contactNormal;
  u32 resultFlags;
  CCharacter* owner;
  u32 ownerFlags;
  u32 enable;
  orgl::S_FLOAT_VECTOR4 direction;  // for the half-cell push-out
  CStageObject* hitObject;
  u32 hitPart;
};

// The result holder the movement hands on: an owner and five zeroed words.
struct SMoveResult {
  void* owner;
  u32 words[5];
};
void InitMoveResult(SMoveResult* result, void* owner);

struct SAttackShapeQuery {
  u32 enable;
  u32 second;  // bit 2 of the source's owner flag word
  SMoveResult result;
};
void InitAttackShapeQuery(SAttackShapeQuery* query, const S_ATTACK_SHAPE* source);

// The sweep an attack shape makes: start, end, radius and height band.
struct SAttackShapeSweep {
  orgl::S_FLOAT_VECTOR4 start;
  orgl::S_FLOAT_VECTOR4 end;
  f32 radius;
  f32 heightBand;
};
SAttackShapeSweep MakeAttackShapeSweep(const S_ATTACK_SHAPE& shape);
// Where the shape touches the stage: the sweep's contact, else the ground
// under the sweep's end for an owner that keeps ground contact.
void CollideAttackShape(const CStage* stage, const SAttackShapeQuery* query, S_ATTACK_SHAPE* shape);
