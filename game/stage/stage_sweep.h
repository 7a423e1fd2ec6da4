#pragma once
// Sweeps over the stage: one record (`CStageSweep`) carries a mover from a
// start to a target with a radius and a height band, gathers the 500-unit
// wall cells its path touches, tests their walls (eight edges, four
// corners) and the boxes of the stage objects registered there, and keeps
// the nearest hit (stopped 0.1 in front of it) or a push-out position. The
// record lives on the caller's stack; nothing is allocated. Queries take no
// lock: the grids are published once the stage has started
// (`CStage::PublishStageGrids`) and read from the main thread and the
// character workers.
#include "engine/core/maths.h"
#include "game/stage/stage_collision_map.h"
#include "platform/types.h"

class CStage;
class CStageMap;
class CStageObject;
struct S_ATTACK_SHAPE;

// ---- Result flags.
inline constexpr u32 kSweepHit = 0x1;
inline constexpr u32 kSweepSecondPass = 0x2;
inline constexpr u32 kSweepFlaggedCell = 0x4;
inline constexpr u32 kSweepBoxHit = 0x10;
inline constexpr u32 kSweepPushedOut = 0x20;
inline constexpr u32 kSweepObjectBits = 0x70;  // box hit, push-out, 0x40
inline constexpr u32 kSweepStep = 0x100;
inline constexpr u32 kSweepOnTop = 0x1000;
inline constexpr u32 kSweepBlocked = 0x2077;
inline constexpr u32 kSweepBehindFace = 0x4000;
inline constexpr u32 kSweepStop = 0x8000;
inline constexpr u32 kSweepObjectHit = 0x10000;
inline constexpr u32 kSweepWallsObject = 0x20000;
inline constexpr u32 kSweepKind7 = 0x40000;
inline constexpr u32 kSweepHalfCell = 0x80000;
inline constexpr u32 kSweepBoxCollision = 0x100000;

// ---- Option bits.
inline constexpr u32 kSweepOptionShortMove = 1;
inline constexpr u32 kSweepOptionSolving = 2;
inline constexpr u32 kSweepOptionOwner = 4;
inline constexpr u32 kSweepOptionNoRetry = 8;
inline constexpr u32 kSweepOptionPushSide = 16;
inline constexpr u32 kSweepOptionPushZ = 32;

inline constexpr u32 kSweepMaxCells = 36;
inline constexpr f32 kSweepMinMove = 0.1f;
inline constexpr f32 kSweepMinMoveSquared = 0.010000001f;
inline constexpr f32 kSweepEpsilon = 1.1920929e-5f;

// Object kinds and the character type code the sweeps single out.
inline constexpr u8 kSweepKindStep = 7;
inline constexpr u8 kSweepKindRouteStep = 19;
inline constexpr u16 kSweepTypeCodeRouteStepper = 87;

// The character fields the stage collision reads and writes; the battle
// world fills one per character it moves.
struct SStageMover {
  orgl::S_FLOAT_VECTOR4 position{};
  orgl::S_FLOAT_VECTOR4 groundPosition{};
  orgl::S_FLOAT_VECTOR4 lastWallNormal{};
  f32 previousPosition[2] = {};  // x, z
  f32 sweepRadius = 0.0f;
  f32 sweepHeight = 0.0f;
  u8 side = 0;
  u8 unitClass = 0;
  u8 mount = 0;
  u16 actionCode = 0;
  u16 typeCode = 0;
  u32 kindFlags = 0;   // kMoverKind*
  u64 statsFlags = 0;  // kMoverStats*
  u64 flagsA = 0;      // kMoverStateA*
  u64 flagsC = 0;      // kMoverStateC*
  f32 blockedTime = 0.0f;
  orgl::S_FLOAT_VECTOR4 contactNormal{};
  u32 contactState = 0;
  u32 previousContactState = 0;
  f32 contactValue = 0.0f;
  u32 moveFlags = 0;
};

// The mover's words are the character's own kind flags, stats flags and
// state words A and C; these are the bits the sweep and the solve read
// (the battle asserts that they match its names).
inline constexpr u32 kMoverKindPlayer = 1u << 0;        // keeps to its area
inline constexpr u32 kMoverKindNoGroundStep = 1u << 3;  // the stage does not move it
inline constexpr u32 kMoverKindSpecial = 1u << 17;      // flagged block cells stop it
inline constexpr u64 kMoverStatsFigure = u64{1} << 1;
inline constexpr u64 kMoverStatsHeld = u64{1} << 29;
inline constexpr u64 kMoverStateAMoveWhileHeld = u64{1} << 16;
inline constexpr u64 kMoverStateAMovementGate = u64{1} << 29;
inline constexpr u64 kMoverStateAGone = u64{1} << 30;
inline constexpr u64 kMoverStateAMountBusy = u64{1} << 32;  // keeps to its area
inline constexpr u64 kMoverStateANoGroundStep = u64{1} << 35;  // the stage does not move it
inline constexpr u64 kMoverStateADefeated = u64{1} << 50;
inline constexpr u64 kMoverStateANoGroundStep2 = u64{1} << 57;  // the stage does not move it
inline constexpr u64 kMoverStateATakesMountHits = u64{1} << 58;  // flagged block cells do not stop it
inline constexpr u64 kMoverStateCAirborne = u64{1} << 0;
inline constexpr u64 kMoverStateCNoGroundStep = u64{1} << 34;  // the stage does not move it

// SStageSweepObject::enable: every pass needs kSweepEnableAll; the shape
// pass takes kSweepEnableShape instead.
inline constexpr u8 kSweepEnableAll = 1u << 0;
inline constexpr u8 kSweepEnableShape = 1u << 2;
// SStageSweepObject::flagByte.
inline constexpr u8 kSweepObjectOwnRadius = 1u << 3;    // the shape pass tests it with the sweep's own radius
inline constexpr u8 kSweepObjectState5PushOut = 1u << 5;  // its parts in state 5 join the push-out pass
// SStageSweepCell::flags.
inline constexpr u8 kSweepCellFlagged = 1u << 3;  // a wall hit in it raises kSweepFlaggedCell

// What the object passes read of one stage object.
struct SStageSweepObject {
  CStageObject* object = nullptr;  // identity, and the receiver of part hits
  u8 enable = 0;                   // collision enable byte (kSweepEnable*)
  u16 flags = 0;                   // collision flags F
  u32 partCount = 0;
  u32 movingMask = 0;      // bit p: part p is tested in its own frame
  u32 enableMask[2] = {};  // per shape table, bit p (mod 32) enables part p
  u8 kind = 0;
  u8 defaultSide = 0;
  u32 stateWord = 0;  // 2: always in the push-out pass
  u8 flagByte = 0;    // kSweepObject*
  i8 rotation = 0;    // quarter turns = value / 2
  // Placed (world) boxes of both shape tables, part after part.
  const StageCollisionBox* placedBoxes[2] = {};
  u32 placedBoxCount[2] = {};
};

struct SStageSweepPart {
  u8 table = 0;  // shape table; above 1 enables nothing
  u16 shapeSetId = 0xFFFF;
  u16 flags = 0;  // part flags P
  const orgl::S_FLOAT_MATRIX44* world = nullptr;
  u16 stateShapeSetId = 0xFFFF;  // the moving part's current shape set
  u8 state = 0;                  // 7: reacts to hits
  u8 side = 0;                   // 0: the object's default side
};

// The object array of the published grid.
class IStageSweepObjects {
 public:
  virtual ~IStageSweepObjects() = default;
  virtual u32 GetCount() const = 0;
  // False when the index holds no object.
  virtual bool GetObject(u32 index, SStageSweepObject* out) const = 0;
  // False for a part at or beyond the object's part count.
  virtual bool GetPart(u32 index, u32 part, SStageSweepPart* out) const = 0;
};

// The grids the sweeps read. Object cell c lists the object indices
// cellStarts[c] .. cellStarts[c + 1] (cellCount + 1 starts).
struct SStageSweepGrids {
  const CStageCollisionMap* walls = nullptr;
  const u16* const* cellStarts = nullptr;
  u32 cellCount = 0;
  u32 rowShift = 0;
  const IStageSweepObjects* objects = nullptr;
  CStage* stage = nullptr;
  const CStageMap* map = nullptr;  // passable route cells for the kind-19 step
};

// Published before any sweep runs; cleared (all null) when the stage goes.
void SetStageSweepGrids(const SStageSweepGrids& grids);
const SStageSweepGrids& GetStageSweepGrids();

struct SStageSweepCell {
  u8 walls[4];  // the cell's wall word
  u8 x, z;
  u8 flags;
};

class CStageSweep {
 public:
  using EdgeTest = u32 (CStageSweep::*)();

  void InitForShape(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, f32 height,
                    const S_ATTACK_SHAPE* shape);
  void InitForCharacter(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, f32 height,
                        SStageMover* mover);
  // The radius is the height band too.
  void Init(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, CStageObject* ignore);

  // Delta, its squared horizontal length and the short-move option from
  // the current start and target.
  void UpdateDelta();

  // ---- Cell walls.
  void GatherCells();
  static bool CharacterIgnoresCellWalls(u8 cellKind, const SStageMover* mover);
  // Byte 0 (first pass) or 2 (second pass) of the wall words.
  u32 TestCellWalls(u32 wallByte);
  void RecordHit(f32 fraction, const orgl::S_FLOAT_VECTOR4& normal);

  // Edge tests by wall bit and corner tests by corner (0x05, 0x14, 0x50,
  // 0x41); they read the current rectangles, lengths and radius.
  u32 TestEdge0();
  u32 TestEdge1();
  u32 TestEdge2();
  u32 TestEdge3();
  u32 TestEdge4();
  u32 TestEdge5();
  u32 TestEdge6();
  u32 TestEdge7();
  u32 TestCorner05();
  u32 TestCorner14();
  u32 TestCorner50();
  u32 TestCorner41();
  static const EdgeTest kEdgeTests[8];
  static const EdgeTest kCornerTests[4];
  static constexpr u8 kCornerMasks[4] = {0x05, 0x14, 0x50, 0x41};
  static const orgl::S_FLOAT_VECTOR4 kWallNormals[8];
  static const orgl::S_FLOAT_VECTOR4 kCornerNormals[4];

  // ---- Contact solve (stage_solve.cpp).
  // Resets the result, recomputes the delta and runs the contact solve
  // against walls, objects, gates and forbidden blocks.
  void Solve(u32 noRetry, u32 solveMode, u32 options);
  void SolveContacts();
  void RetryAfterPushOut();
  // The attack-shape solve; with an owner it continues in SolveShapeWithOwner.
  void SolveShape(u32 hasOwner);
  void SolveShapeWithOwner();
  // Pushes a target ending in a blocked (half) cell back out along
  // -direction; true when a cell's blocked part held the target.
  bool PushOutOfHalfCell(const orgl::S_FLOAT_VECTOR4& direction);
  // 1 with the displacement when an object pushes the mover out.
  [[nodiscard]] u32 QueryPushOut(orgl::S_FLOAT_VECTOR4* out);
  // 1 when the stage's box collision was hit.
  u32 TestBoxCollision();

  // ---- Object passes (stage_sweep_objects.cpp).
  u32 TestObjectsQuery();
  u32 TestObjectsShape();
  u32 TestObjectsWalls();
  u32 TestObjectsSteps();
  u32 TestObjectsLine();
  u32 TestObjectsPushOut();
  u32 TestObjectQuery(const SStageSweepObject& object, u32 index);
  u32 TestObjectShape(const SStageSweepObject& object, u32 index);
  u32 TestObjectWalls(const SStageSweepObject& object, u32 index);
  u32 TestObjectSteps(const SStageSweepObject& object, u32 index);
  u32 TestObjectLine(const SStageSweepObject& object, u32 index);
  u32 TestObjectPushOut(const SStageSweepObject& object, u32 index);

  // ---- Box tests; 1 when they recorded a hit.
  u32 TestBoxFull(const StageCollisionBox& box);
  u32 TestBoxFullInHeight(const StageCollisionBox& box);
  u32 TestBoxFaces(const StageCollisionBox& box);
  u32 TestBoxFacesBelow(const StageCollisionBox& box);
  u32 TestInsideBox(const StageCollisionBox& box, bool skipTarget);
  u32 TestStandOnTop(const StageCollisionBox& box);
  u32 TestStepBox(const StageCollisionBox& box, bool keepDeep);
  u32 TestStepBoxInHeight(const StageCollisionBox& box, bool keepDeep);
  u32 TestSlopeStepBox(const StageCollisionBox& box, u32 direction);
  u32 TestSlopeBox(const StageCollisionBox& box, u32 direction);
  u32 TestSlopeBoxInHeight(const StageCollisionBox& box, u32 direction);
  // The side test (0, 2, 4, 6) that blocks a slope box, or 8 when the mover
  // passes over it.
  u32 GetSlopeBlockingFace(const StageCollisionBox& box, u32 direction) const;
  // Pushes the target out of the current inner box.
  u32 PushOutOfBox();
  // Forward: the caller's start and target into the part's frame (m is the
  // inverse of its world matrix); back: the caller's vectors again, with
  // the resolved position and normal carried out by m (its world matrix).
  void TransformToPart(const orgl::S_FLOAT_MATRIX44& m, bool back);
  // The kind-19 step: moves the start to the nearest passable route cell
  // centre around the target.
  void StepToRouteCell();

  // ---- Fields, in the record's order.
  orgl::S_FLOAT_VECTOR4 m_start{};
  orgl::S_FLOAT_VECTOR4 m_target{};
  orgl::S_FLOAT_VECTOR4* m_callerStart = nullptr;
  orgl::S_FLOAT_VECTOR4* m_callerTarget = nullptr;
  f32 m_radius = 0.0f;
  f32 m_heightBand = 0.0f;
  SStageMover* m_mover = nullptr;
  const S_ATTACK_SHAPE* m_shape = nullptr;
  CStageObject* m_ignore = nullptr;
  u32 m_flags = 0;
  f32 m_topHeight = 0.0f;
  orgl::S_FLOAT_VECTOR4 m_resolved{};
  orgl::S_FLOAT_VECTOR4 m_normal{};
  CStageObject* m_firstHit = nullptr;
  u32 m_hitPart = 0;
  u32 m_solveMode = 0;
  u8 m_side = 255;
  u32 m_blockedBlock = 0;
  u32 m_forbiddenBlock = 0;
  orgl::S_FLOAT_VECTOR4 m_delta{};
  f32 m_lengthSquared = 0.0f;
  u32 m_options = 0;
  f32 m_fraction = 1.0f;
  CStageObject* m_lastHit = nullptr;
  f32 m_lengthX = 0.0f;
  f32 m_lengthZ = 0.0f;
  const StageCollisionBox* m_inner = nullptr;
  const StageCollisionBox* m_outer = nullptr;
  u32 m_cellCount = 0;
  u8 m_firstCellX = 0, m_firstCellZ = 0, m_lastCellX = 0, m_lastCellZ = 0;
  SStageSweepCell m_cells[kSweepMaxCells] = {};

 private:
  void Reset(orgl::S_FLOAT_VECTOR4* start, orgl::S_FLOAT_VECTOR4* target, f32 radius, f32 height);
  u32 SideTest(u32 bit);
  u32 SlantTest(f32 approach, f32 gap, f32 along, f32 limit, const orgl::S_FLOAT_VECTOR4& normal);
  u32 RunBoxEdges();
  u32 RunSlope(const StageCollisionBox& box, u32 direction, f32 heightWidening);
  template <typename Test>
  u32 ForEachGatheredObject(Test test);
};

// True when the point lies in the blocked part of a kind-2 wall cell.
bool IsPointInBlockedHalfCell(const orgl::S_FLOAT_VECTOR4& point);

// Leaves the convex polygon (planes n.x u + n.z v + d <= 0 inside) backwards
// along `direction`: the plane reached first moves (u, v) onto it. The
// winning plane's index, or -1 when no plane faces the direction.
i32 ExitConvexPolygon(const orgl::S_FLOAT_VECTOR4& direction, const orgl::S_FLOAT_VECTOR4* planes, u32 count, f32* u,
                      f32* v);
