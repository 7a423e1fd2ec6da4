#pragma once
// Stage objects: every model placed on a battle stage apart from the
// terrain. `CStageObject` is the common base with the slot interface the
// rest of the battle calls; `CStagePlacedObject` (class A) caches its cell
// rectangle and height range and plays the placement motion;
// `CStageDestructibleObject` (class B) adds the tables and hit points of
// breakable objects. The object set (stage_object_set.h) creates them
// through the kind table and keeps their object and part records.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/stage/stage_collision_map.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_object_tables.h"
#include "game/stage/stage_placements.h"
#include "platform/types.h"

class CStage;
class CStageObjectSet;
class CStageDebrisPool;
struct StageEffectRequest;
struct StageAttacker;

// ---- Type bits.
inline constexpr u16 kStageTypeStatic = 1u << 0;  // in the static grids; rect and heights cached
inline constexpr u16 kStageTypeList0 = 1u << 1;   // updated every frame, searched
inline constexpr u16 kStageTypeDestructible = 1u << 3;
inline constexpr u16 kStageTypeList1 = 1u << 4;
inline constexpr u16 kStageTypeList3 = 1u << 7;

// ---- State flags of the object record.
inline constexpr u32 kStageStateCollision = 1u << 0;
inline constexpr u32 kStageStateUpdate = 1u << 1;
inline constexpr u32 kStageStateOpen = 1u << 3;
inline constexpr u32 kStageStateVisible = 0xF0u;

// CStageObject::m_flagWord.
inline constexpr u32 kStageObjectDebrisOut = 1u << 2;  // a part scattered debris; cleared when restored

inline constexpr u32 kStageKindCount = 19;
inline constexpr u16 kStageNoGroup = 0xFFFF;
inline constexpr u32 kStageFineCellSize = 500;

// Per object, kept by the set.
struct alignas(16) StageObjectRecord {
  u8 distanceClass;  // 255: not drawn
  u16 modelIndex;
  u16 typeBits;
  u16 collisionFlags;
  u32 firstPart;
  u32 partCount;
  u32 stateFlags;
  u16 hitPoints;
  u8 farFlag;
  u8 drawBits;
  u8 flagsB7;
  u8 fadeLevel;  // tenths; 10 opaque
  f32 nearDistance[2];
  u8 flagsB2;
  u8 typeByte5;
  u8 flagsB4;
  u8 mainThread;  // a part has a hit-table entry
  orgl::S_FLOAT_VECTOR4 centre;      // local bounds
  orgl::S_FLOAT_VECTOR4 halfExtent;  // local bounds
  orgl::S_FLOAT_MATRIX44 world;
  u32 one;
  f32 farDistance;
};

// Per part of each object, consecutive for one object.
struct alignas(16) StagePartRecord {
  u32 objectIndex;
  u8 byte4;
  u8 broken;
  u16 resource;
  u16 hitPoints;
  u8 byte17;
  u8 hitTable;  // 255: none
  u16 flags;
  u8 collisionMask;
  f32 one;
  u8 hidden;
  u16 hitSound;  // 65535: none
  StageEffectRequest* effect;  // the part's effect request entry (its slot)
  u64 effectExtra;
  f32 value[2];
  u16 resource2;
  u16 slot;  // 65535: no model slot
  u8 distanceFlag;
  orgl::S_FLOAT_MATRIX44 world;
  u8 effectFlag;
  u8 fadeLevel;
  u8 flagsB2;
  u8 zero;
  u8 typeByte5;
  u8 flagsB4;
};

// ---- Part flags (StagePartRecord::flags). The low byte is the mask
// entries' (sign-widened into bits 8-15); the rest is derived from it.
inline constexpr u16 kStagePartMaskBit0 = 1u << 0;
inline constexpr u16 kStagePartStandOn = 1u << 6;       // its boxes offer a height to stand on
inline constexpr u16 kStagePartMaskBit7 = 1u << 7;
inline constexpr u16 kStagePartUnknownBit8 = 1u << 8;   // from kStagePartStandOn
inline constexpr u16 kStagePartUnknownBit10 = 1u << 10; // from mask bits 4 and 5 together
inline constexpr u16 kStagePartBreaksAtFirstStrike = 1u << 11;
inline constexpr u16 kStagePartUnknownBit12 = 1u << 12; // stand-on without mask bit 0
inline constexpr u16 kStagePartUnknownBit13 = 1u << 13; // mask bits 0 and 7
inline constexpr u16 kStagePartDestructible = 1u << 14;

// Part flags from the mask entries (part's and type's) for a part of a
// destructible or plain object.
u16 ComputeStagePartFlags(const StageMaskEntry& partMask, const StageMaskEntry& typeMask, bool destructible,
                          u8 typeBreakMode, u16 typeHitPoints, u8 partBreakMode, u16 partHitPoints);
u8 ComputeStageCollisionMask(const StageMaskEntry& partMask, const StageMaskEntry& typeMask);

// What a creator and an initialiser are given.
struct StageObjectBuildContext {
  orgl::IMemoryAllocator* allocator = nullptr;
  const CStageObjectTables* tables = nullptr;
  const CStageObjectData* data = nullptr;
  CStage* stage = nullptr;
  const StageObjectTransform* transform = nullptr;
  CStageObjectSet* set = nullptr;
  CStageDebrisPool* debrisPool = nullptr;  // the stage's debris pool, when it exists
  const StageObjectType* type = nullptr;
  u32 buildIndex = 0;
  u32 kindParameter = 0;
  u16 gridWidth = 0;   // fine cells
  u16 gridHeight = 0;
};

// What an interaction asks: a position, its facing, the view angle, the
// radius squared and the height window.
struct StageInteractionQuery {
  const orgl::S_FLOAT_VECTOR4* position;
  const orgl::S_FLOAT_VECTOR4* facing;
  f32 viewAngle;
  f32 radiusSquared;
  f32 high;
  f32 low;
};

class CStageObject {
 public:
  explicit CStageObject(u16 typeBits);
  CStageObject(const CStageObject&) = delete;
  CStageObject& operator=(const CStageObject&) = delete;

  // Slots, in order.
  virtual ~CStageObject() = default;                                             // 0
  virtual bool HasInteraction() const { return m_interactionKind != 0; }        // 1
  virtual void SetWorldMatrix(const orgl::S_FLOAT_MATRIX44& matrix);            // 2
  virtual void GetCellRect(i32 out[4]) const;                                   // 3
  virtual void GetHeightRange(f32 out[2]) const;                                // 4
  virtual u32 Reserved5() { return 0; }                                         // 5
  virtual u32 Reserved6() { return 0; }                                         // 6
  virtual void SetTransform(const StageObjectTransform& transform);             // 7
  virtual void InitTransform(const StageObjectTransform& transform);            // 8
  virtual u32 ResetState();                                                     // 9
  virtual void Update(f32 step) { (void)step; }                                 // 10
  // Bytes SaveState writes (3 x parts + 10).
  virtual u32 GetStateSize() const;                                             // 11
  virtual u8* SaveState(u8* out) const;                                         // 12
  virtual const u8* LoadState(const u8* in);                                    // 13
  virtual void Hook14() {}                                                      // 14
  virtual void Hook15() {}                                                      // 15
  virtual void OnObjectsBuilt(u32 buildIndex) { (void)buildIndex; }             // 16
  virtual void Hook17() {}                                                      // 17
  virtual void OnHit(u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
                     const orgl::S_FLOAT_VECTOR4& direction) {                  // 18
    (void)part, (void)attacker, (void)position, (void)direction;
  }
  virtual void OnStrike(u32 part, const orgl::S_FLOAT_VECTOR4& position,
                        const orgl::S_FLOAT_VECTOR4& direction) {               // 19
    (void)part, (void)position, (void)direction;
  }
  virtual void Hook20() {}                                                      // 20
  virtual u32 Reserved21() { return 0; }                                        // 21
  virtual void TestAnchorApproach(const StageInteractionQuery& query, u32 anchor, f32* distanceSquared,
                                  u32* hit) const;                              // 22
  virtual bool GetAnchorMatrix(const orgl::S_FLOAT_VECTOR4& position, u32 anchor, orgl::S_FLOAT_MATRIX44* out,
                               orgl::S_FLOAT_VECTOR4* direction, bool chooseSide) const;  // 23
  virtual bool IsWithinRadius(const StageInteractionQuery& query, f32* distanceSquared, u32* hit,
                              u32 mode) const;                                  // 24
  virtual u8 GetInteractionKind() const { return m_interactionKind; }           // 25
  virtual u32 Reserved26() { return 0; }                                        // 26
  virtual u32 Reserved27() { return 0; }                                        // 27
  virtual u32 Reserved28() { return 0; }                                        // 28
  virtual u32 Reserved29() { return 0; }                                        // 29
  virtual void EqualisePartValue(u32 index);                                    // 30
  virtual u32 Reserved31() { return 3; }                                        // 31
  virtual u32 SetWorldMatrixByAnchor(u32 anchor, const orgl::S_FLOAT_MATRIX44& matrix);  // 32
  virtual u32 Reserved33() { return 3; }                                        // 33
  virtual u32 Reserved34() { return 0; }                                        // 34
  virtual const orgl::S_FLOAT_VECTOR4* GetPosition() const;                     // 35
  virtual u32 Reserved36() { return 0; }                                        // 36
  virtual void ApplyCommand(u32 code);                                          // 37
  virtual u32 GetOpenCode() const;                                              // 38
  virtual void SetOpenState(u32 mode);                                          // 39
  virtual u32 GetOpenState() const;                                             // 40
  // Point index 0-7 picks a side or corner of the part's box (8: its
  // position); a direction given replaces the point's.
  virtual void OnEventCommand(u32 mode, u32 pointIndex, bool allParts,
                              const orgl::S_FLOAT_VECTOR4* direction) {        // 41
    (void)mode, (void)pointIndex, (void)allParts, (void)direction;
  }
  virtual void Hook42() {}                                                      // 42
  // Animated kinds start animation `animation`; the base does nothing.
  virtual void Notify(u32 animation, u32 b, u32 c, u32 d) { (void)animation, (void)b, (void)c, (void)d; }

  // ---- Records this object owns in its set.
  StageObjectRecord* Record() const;
  StagePartRecord* Parts() const;  // null without parts
  u32 PartCount() const;
  u32 ClassKind() const { return m_class ? m_class->kind : 0; }
  // The part's break mode: its own, or the type's default when 0.
  u8 GetBreakMode(u32 part) const;

  // ---- Part collision (stage_object_damage.cpp). Masks are 32 bits: part
  // p uses bit p mod 32.
  // Sets up both looks' part masks (and, when allocate is set, takes their
  // buffers from the collision map's box pool); the box count of both.
  u32 SetupCollision(bool allocate);
  // Both looks' boxes from the parts' world matrices, then the yaw mask.
  void UpdatePartCollision();
  void UpdateYawMask();
  u32 GetLookMask(u32 look) const { return look < 2 ? m_boxMasks[look] : 0; }
  // The part's boxes in its current look's buffer; null (count 0) when none.
  const StageCollisionBox* GetPartBoxes(u32 part, u32* count) const;
  // The part's resource's source boxes in its current look.
  const StageCollisionBox* GetPartShapes(u32 part, u32* count) const;
  // GetPartBoxes with the shape code of each box (4 flat, 0-3 a slope).
  const StageCollisionBox* GetPartBoxesAndCodes(u32 part, u32* count, const u8** codes) const;
  void SetPartCollision(u32 part, bool enable);
  // The looping sound of the parts' hit-table entries.
  void UpdatePartLoopSound();
  // A look's boxes, part mask and part count, and whether any shape is not
  // a box; nothing changed.
  u32 CountCollision(u32 look, u32* mask, u32* parts, bool* otherShapes) const;

  // ---- Fields (read by the set, the searches and the kinds).
  f32 m_baseHeight = 0.0f;
  const StageModelRecord* m_model = nullptr;
  const StagePartDef* m_partDefs = nullptr;
  const StageObjectType* m_type = nullptr;
  const StageObjectClass* m_class = nullptr;
  const StageDistanceClass* m_distanceClass = nullptr;
  u16 m_typeBits;
  u8 m_direction[2] = {8, 0};  // octant - 2, octant
  CStageObjectSet* m_set = nullptr;
  u32 m_recordIndex = 0;
  u32 m_yawMask = 0;
  u64 m_kindWords[2] = {};
  StageCollisionBox* m_boxes[2] = {};
  u32 m_boxMasks[2] = {};
  u32 m_boxCounts[2] = {};  // boxes taken for each buffer
  const StageAnchor* m_anchors = nullptr;
  u32 m_anchorCount = 0;  // bounded to the anchors the table holds
  u8 m_interactionKind = 0;
  u8 m_cellFlag = 0;
  u32 m_flagWord = 0;  // kStageObjectDebrisOut
  u8 m_stateBytes[3] = {};  // [1]: the side the shots are fired for
  u8 m_side = 2;            // 2: none
  u8 m_excluded = 0;
  u16 m_listIndex = 0;
  u32 m_loopSound = 0xFFFFFFFFu;
  u8 m_pointClass = 0;  // set by the marker (1) and approach object (2) constructors
  // The event group the object belongs to (kStageNoGroup: none); the
  // timelines and the stage's group operations select by it.
  u16 m_groupId = kStageNoGroup;

  // Local bounds of the parts' boxes and the model box; a part without a
  // resource reuses the last box (cache) or the empty box (transform).
  void ComputeLocalBounds(bool reuseLastBox, orgl::S_FLOAT_VECTOR4* centre, orgl::S_FLOAT_VECTOR4* halfExtent) const;

 protected:
  // Local x world into every part (all, or only unbroken ones).
  void UpdatePartMatrices(bool skipBroken);

  // The shape table entry of the part's resource in the look (null when the
  // resource has no shapes there) and the offset of its boxes in the look's
  // buffer.
  const StageShapeTableEntry* PartShapes(u32 look, u32 part, u32* offset) const;
};

class CStagePlacedObject : public CStageObject {
 public:
  explicit CStagePlacedObject(u16 typeBits) : CStageObject(static_cast<u16>(typeBits | kStageTypeStatic)) {}

  void GetCellRect(i32 out[4]) const override;
  void GetHeightRange(f32 out[2]) const override;
  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override { (void)step, UpdateAnimation(); }
  virtual void UpdateAnimation();  // 43

  i32 m_cellRect[4] = {};  // x0, z0, x1, z1 (x1, z1 exclusive)
  f32 m_heightRange[2] = {};
  StageObjectTransform m_baseTransform{};
};

class CStageDestructibleObject : public CStagePlacedObject {
 public:
  explicit CStageDestructibleObject(u16 typeBits)
      : CStagePlacedObject(static_cast<u16>(typeBits | kStageTypeStatic | kStageTypeDestructible)) {}

  void OnHit(u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
             const orgl::S_FLOAT_VECTOR4& direction) override;
  void OnStrike(u32 part, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction) override;
  void OnEventCommand(u32 mode, u32 pointIndex, bool allParts, const orgl::S_FLOAT_VECTOR4* direction) override;

  const CStageObjectTables* m_tables = nullptr;
  const CStageObjectData* m_data = nullptr;
  CStageDebrisPool* m_debrisPool = nullptr;
  u16 m_tableHitPoints = 0;
};

[[nodiscard]] bool InitStageObject(CStageObject* object, const StageObjectBuildContext& context);
[[nodiscard]] bool BindStageObjectRecords(CStageObject* object, CStageObjectSet* set, const CStageObjectTables* tables,
                                          const StageObjectType* type, const StageModelRecord* model,
                                          const StagePartDef* firstPart, const StageAnchor* firstAnchor,
                                          u32 anchorsLeft);
[[nodiscard]] bool InitPlacedObject(CStagePlacedObject* object, const StageObjectBuildContext& context);
[[nodiscard]] bool InitDestructibleObject(CStageDestructibleObject* object, const StageObjectBuildContext& context);

// ---- Kind table.
using StageObjectCreator = CStageObject* (*)(const StageObjectBuildContext& context);
struct StageObjectKind {
  StageObjectCreator create;
  u32 objectSize;  // of the full kind
  u16 typeBits;    // passed to the constructor of the class it starts as
};
const StageObjectKind& GetStageObjectKind(u32 kind);

// Destroys an object a creator made (slot 0) and frees it.
void DestroyStageObject(CStageObject* object, orgl::IMemoryAllocator* allocator);

// The canonical angles of a placement quaternion: a half turn about y comes
// out (0, 3.14159, 0), never (pi, 0, pi).
void StageQuaternionToAngles(const f32 quaternion[4], bool canonical, f32 angles[3]);
