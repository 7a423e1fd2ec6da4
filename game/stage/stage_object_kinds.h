#pragma once
// The small stage object kinds: strike trap (5), box object (8), area
// object (9), presence spot (10) and area (11), sequence object (15),
// progress object (16) and barricade (17); and the creator every kind class
// is made by. The kinds with more of their own are in stage_gates.h (2),
// stage_hit_trigger.h (3), stage_turrets.h (6, 18) and
// stage_object_markers.h (13, 14).
#include <new>

#include "game/stage/stage_effects.h"
#include "game/stage/stage_object.h"

class CRouteGrid;

inline constexpr u16 kStageTypeBit6 = 1u << 6;
inline constexpr u32 kStageStrikeTrapShot = 100;
inline constexpr u32 kStagePresenceSound = 452;
inline constexpr u32 kStagePresenceFadeFrames = 45;

// Allocate, construct with the type bits, initialise; the object is
// destroyed and freed when its initialiser fails.
template <typename T>
CStageObject* CreateStageKindObject(const StageObjectBuildContext& context, u16 typeBits,
                                    bool (*init)(T*, const StageObjectBuildContext&)) {
  if (!context.allocator) return nullptr;
  static constexpr orgl::S_ALLOCATION_INFO kInfo = orgl::AllocInfo(orgl::kAllocTagGame);
  void* memory = context.allocator->Alloc(sizeof(T), &kInfo);
  if (!memory) return nullptr;
  T* object = new (memory) T(typeBits);
  if (!init(object, context)) {
    object->~T();
    context.allocator->Free(memory);
    return nullptr;
  }
  return object;
}

class CStageStrikeTrap : public CStagePlacedObject {
 public:
  explicit CStageStrikeTrap(u16 typeBits) : CStagePlacedObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
  // Fires once on the next update, from the last struck position.
  void OnStrike(u32 part, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction) override;
  void Update(f32 step) override;

  orgl::S_FLOAT_VECTOR4 m_struck{0.0f, 0.0f, 0.0f, 1.0f};
  // The stage's rectangle slot it holds (-1 none) and whether it was counted.
  i32 m_rectSlot = -1;
  bool m_rectCounted = false;
};

class CStageBoxObject : public CStagePlacedObject {
 public:
  explicit CStageBoxObject(u16 typeBits) : CStagePlacedObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
  // 1 and 3 break every part and clear type bit 6; 0 and 2 mend them.
  void SetOpenState(u32 mode) override;

  orgl::S_FLOAT_VECTOR4 m_boxCentre{};
  orgl::S_FLOAT_VECTOR4 m_boxHalfExtent{};
  orgl::S_FLOAT_MATRIX44 m_inverseWorld{};
};

class CStageAreaObject : public CStagePlacedObject {
 public:
  explicit CStageAreaObject(u16 typeBits) : CStagePlacedObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override { (void)step; }  // never moves
  // The square's side: 5000 with a kind parameter, else 800.
  f32 Side() const { return m_class && m_class->parameter != 0 ? 5000.0f : 800.0f; }
};
[[nodiscard]] bool InitStageAreaObject(CStageAreaObject* object, const StageObjectBuildContext& context);

class CStagePresenceSpot : public CStageDestructibleObject {
 public:
  explicit CStagePresenceSpot(u16 typeBits) : CStageDestructibleObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override;
  u32 PassThrough(u32 value) { return value; }  // added slot 44

  u32 m_inside = 0;
  EffectHandle m_effect = kInvalidEffectHandle;  // never started by a stage object
  u32 m_sound = 0xFFFFFFFFu;
};

class CStagePresenceArea : public CStageDestructibleObject {
 public:
  explicit CStagePresenceArea(u16 typeBits) : CStageDestructibleObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override;
  u32 PassThrough(u32 value) { return value; }  // added slot 44
};

class CStageSequenceObject : public CStagePlacedObject {
 public:
  explicit CStageSequenceObject(u16 typeBits) : CStagePlacedObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
};

class CStageProgressObject : public CStagePlacedObject {
 public:
  explicit CStageProgressObject(u16 typeBits) : CStagePlacedObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
};

class CStageBarricade : public CStageDestructibleObject {
 public:
  explicit CStageBarricade(u16 typeBits) : CStageDestructibleObject(typeBits) {}
  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override;

  u32 m_passageOpen = 0;
};

// Opens or closes the route passage under the barricade's centre cell:
// the cell's side passages toward its neighbours and theirs back, then the
// route tables are rebuilt. Cells in the middle band (4-6 of the cell's
// sub-cells) belong to no edge and change nothing.
void SetBarricadePassage(CStageObject* object, bool opened);

// Presence of the scenario-dependent kinds: visible bits and collision
// set or cleared together.
void SetStageObjectPresent(CStageObject* object, bool present);
// The progress object's condition for kind parameter p.
[[nodiscard]] bool IsStageProgressPresent(u32 p, const CStage* stage);

CStageObject* CreateStageStrikeTrap(const StageObjectBuildContext& context);
CStageObject* CreateStageBoxObject(const StageObjectBuildContext& context);
CStageObject* CreateStageAreaObject(const StageObjectBuildContext& context);
CStageObject* CreateStagePresenceSpot(const StageObjectBuildContext& context);
CStageObject* CreateStagePresenceArea(const StageObjectBuildContext& context);
CStageObject* CreateStageSequenceObject(const StageObjectBuildContext& context);
CStageObject* CreateStageProgressObject(const StageObjectBuildContext& context);
CStageObject* CreateStageBarricade(const StageObjectBuildContext& context);
