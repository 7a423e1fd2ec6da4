#pragma once
// Markers (kind 13) and approach objects (kind 14): placed objects that
// mainly give other systems a point on the stage. Only what the object
// set's searches read is here; the kinds' HUD and AI users come later.
#include "game/stage/stage_object.h"

inline constexpr u32 kStageMarkerKind = 13;
inline constexpr u32 kStageApproachKind = 14;
inline constexpr u16 kStageNoMarker = 65535;

class CStageMarker : public CStagePlacedObject {
 public:
  static constexpr u8 kPointClass = 1;
  explicit CStageMarker(u16 typeBits) : CStagePlacedObject(typeBits) { m_pointClass = kPointClass; }

  void InitTransform(const StageObjectTransform& transform) override;
  void Update(f32 step) override { (void)step; }  // never runs a placement motion

  // Facing, then the point: (75, 0, -25) in object space for height class
  // 0, else the first anchor, else the object's position.
  void ComputeMarkerPoint();
  void SetMarker(u16 id, u16 heightClass, f32 radius);
  // False while invisible or without an id; y raised by the height class.
  [[nodiscard]] bool GetMarkerPosition(orgl::S_FLOAT_VECTOR4* out) const;
  bool IsPointInMarkerRadius(const orgl::S_FLOAT_VECTOR4& point) const;
  f32 DistanceXZ(f32 x, f32 z) const;
  // 0, 4 show; 1, 5 hide; 2, 3 set and clear collision.
  void ApplyDisplayCode(u32 code);

  orgl::S_FLOAT_VECTOR4 m_markerPoint{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_facing{0.0f, 0.0f, 1.0f, 0.0f};
  u16 m_markerId = kStageNoMarker;
  u16 m_heightClass = 65535;
  f32 m_radius = 0.0f;
};

class CStageApproachObject : public CStagePlacedObject {
 public:
  static constexpr u8 kPointClass = 2;
  explicit CStageApproachObject(u16 typeBits) : CStagePlacedObject(typeBits) { m_pointClass = kPointClass; }

  // Present by the kind parameter: 1 while scenario flag 0x20 is set, 2
  // while 0x40 is, any other always.
  void InitTransform(const StageObjectTransform& transform) override;

  // Mode 0, 4: on the anchors; 1: 10 ahead; 2: 15 ahead; 3: 15 behind
  // (the facing stays reversed until the next call).
  void ComputeApproachPoints(u32 mode);
  // The nearer of the points (point 1 only with two anchors) in x, z;
  // remembers which one in m_chosenPoint.
  f32 NearestPointDistance(f32 x, f32 z);

  orgl::S_FLOAT_VECTOR4 m_points[2] = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  orgl::S_FLOAT_VECTOR4 m_facing{0.0f, 0.0f, 1.0f, 0.0f};
  u32 m_chosenPoint = 0;
};

// The object as a marker / approach object, null when it is not one (a
// kind table handed to the set may make other classes for these kinds).
inline CStageMarker* AsStageMarker(CStageObject* object) {
  return object && object->m_pointClass == CStageMarker::kPointClass && object->ClassKind() == kStageMarkerKind
             ? static_cast<CStageMarker*>(object)
             : nullptr;
}
inline CStageApproachObject* AsStageApproachObject(CStageObject* object) {
  return object && object->m_pointClass == CStageApproachObject::kPointClass &&
                 object->ClassKind() == kStageApproachKind
             ? static_cast<CStageApproachObject*>(object)
             : nullptr;
}
