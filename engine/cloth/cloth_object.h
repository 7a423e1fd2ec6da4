#pragma once
// A cloth sheet: a grid whose first F points are skinned to the skeleton and
// whose free points move under gravity, the root joint's motion, gusty wind,
// drag, damped springs and colliders, with strands keeping rows and columns
// inextensible. Sub-stepped at its own rate in the root joint's space.
#include <cstring>
#include <vector>

#include "engine/cloth/cloth_base_object.h"
#include "engine/cloth/cloth_collider.h"
#include "engine/cloth/cloth_strand.h"
#include "engine/cloth/scratch_stack.h"

namespace orgl {

// Views of an "ONUN" type-1 record of the model data.
struct ClothSheetRecordView {
  const S_MODEL_NODE_SET* record;
  u32 RootJoint() const { return record->Word(0); }
  u32 PointCount() const { return record->Word(4); }
  u32 FixedCount() const { return record->Word(8); }
  u32 ColumnStrands() const { return record->Word(12); }
  u32 RowStrands() const { return record->Word(16); }
  u32 GroupCount() const { return record->Word(20); }
  i32 SkinList() const { return static_cast<i32>(record->Word(32)); }
  f32 F(u32 offset) const {
    f32 v;
    std::memcpy(&v, &record->head[offset / 4], sizeof v);
    return v;
  }
  f32 GravityScale() const { return F(36); }
  f32 NormalDrag() const { return F(40); }
  f32 TangentDrag() const { return F(44); }
  f32 RowBend() const { return F(48); }
  f32 ColumnBend() const { return F(52); }
  f32 Shear() const { return F(56); }
  f32 StretchLimit() const { return F(60); }
  f32 CollisionParameter() const { return F(64); }
  f32 RateFactor() const { return F(68); }
  u16 RateMultiplier() const { return static_cast<u16>(record->Word(72) & 0xFFFF); }
  bool AnchorSprings() const { return (record->Word(72) >> 24) != 0; }
  f32 SettleTime() const { return F(76); }
  f32 SettleStep() const { return F(80); }
  f32 TurbulenceAmplitude() const { return F(84); }
  f32 TurbulenceFrequency() const { return F(88); }
  f32 ClosedRelaxation() const { return F(92); }
  f32 WindReduction() const { return F(96); }
  const S_FLOAT_VECTOR4* Rest() const { return static_cast<const S_FLOAT_VECTOR4*>(record->arrays[0]); }
  const ClothPointLink* Links() const { return static_cast<const ClothPointLink*>(record->arrays[1]); }
  const ClothPointSkin* Skins() const { return static_cast<const ClothPointSkin*>(record->arrays[2]); }
  const u32* Starts() const { return static_cast<const u32*>(record->arrays[3]); }
  const i32* Groups() const { return static_cast<const i32*>(record->arrays[4]); }
};

// Springs indices are u16.
constexpr u32 kClothSheetMaxPoints = 65535;

// What every sheet of one record shares: whether the record is usable, its
// springs and its strand sizes, all read from the record (and the model
// data's lists) alone.
struct ClothSheetLayout {
  bool valid = false;
  std::vector<ClothBendSpring> bend;
  std::vector<ClothShearSpring> shear;
  std::vector<ClothAnchorSpring> anchor;
  u32 strandAreaSize = 0;
  u32 longestStrand = 0;
};

class CClothObject : public CClothBaseObject {
 public:
  // Null when the record is malformed or memory runs out. `layout` is the
  // record's (`BuildLayout` of the same record and data), kept by whoever
  // makes many sheets of it; null builds it here.
  [[nodiscard]] static CClothObject* Create(CClothObjectSet* set, const S_MODEL_NODE_SET* record, CModelData* data,
                                            const IModelAttachment* pose, CModelData* subModel, u32 extraColliders,
                                            bool doubleBuffered, const ClothSheetLayout* layout = nullptr);
  static bool ValidateRecord(const S_MODEL_NODE_SET& record, const CModelData* data);
  static ClothSheetLayout BuildLayout(const S_MODEL_NODE_SET& record, const CModelData* data);

  void UpdateVariantMask() override;
  void Step(f32 dt, const ClothSnapshot* snapshot);
  void FlipOutput(u32 tag);

  const S_FLOAT_VECTOR4* GetCurrent() const { return m_current; }
  const S_FLOAT_VECTOR4* GetPrevious() const { return m_previous; }
  const S_FLOAT_VECTOR4* GetVelocities() const { return m_velocities; }
  S_FLOAT_VECTOR4* MutableCurrent() { return m_current; }
  S_FLOAT_VECTOR4* MutableVelocities() { return m_velocities; }
  const S_FLOAT_VECTOR4* GetOutput(u32 i) const { return m_output[i]; }
  u32 GetOutputTag() const { return m_outputTag; }
  u32 GetPointCount() const { return m_record.PointCount(); }
  u32 GetFixedCount() const { return m_record.FixedCount(); }
  f32 GetRate() const { return m_rate; }
  f32 GetNormalDrag() const { return m_normalDrag; }
  f32 GetTangentDrag() const { return m_tangentDrag; }
  f32 GetLeftover() const { return m_leftover; }
  f32 GetSimulatedTime() const { return m_simulatedTime; }
  f32 GetStretchExcess() const { return m_stretchExcess; }
  u32 GetBendCount() const { return m_bendCount; }
  u32 GetShearCount() const { return m_shearCount; }
  u32 GetAnchorCount() const { return m_anchorCount; }
  const ClothBendSpring* GetBendSprings() const { return m_bend; }
  const ClothShearSpring* GetShearSprings() const { return m_shear; }
  const ClothAnchorSpring* GetAnchorSprings() const { return m_anchor; }
  u32 GetSubSteps() const { return m_subSteps; }

 private:
  struct SpringCounts {
    u32 bend = 0, shear = 0, anchor = 0;
  };
  // Builds the springs of a record into the arrays (null arrays: counts only).
  static SpringCounts BuildSprings(const ClothSheetRecordView& v, ClothBendSpring* bend, ClothShearSpring* shear,
                                   ClothAnchorSpring* anchor);

  CClothObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set, CModelData* data,
               const S_MODEL_NODE_SET* record, const IModelAttachment* pose, CModelData* subModel,
               const ClothSheetLayout& layout, bool doubleBuffered);
  const S_MODEL_JOINT_PALETTE* SkinList() const { return FindClothSkinList(m_modelData, m_record.SkinList()); }
  void SkinFixedPoints(S_FLOAT_VECTOR4* destination, S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot);
  void Settle(S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot, bool scaled, f32 dt);
  void StepSubsteps(S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot, f32 dt);
  void StepOnce(S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot, f32 dt);
  // The sub-step loop shared by both solves; `full` adds springs, wind
  // reduction and the step frame's advance.
  void RunSubsteps(S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot, ClothStepFrame* frame, u32 n, f32 h,
                   bool full);
  void CalcExternalForces(S_FLOAT_VECTOR4* acc, const S_FLOAT_VECTOR4* normals, const ClothStepFrame& frame) const;
  void AccumulateSpringForces(S_FLOAT_VECTOR4* acc, const S_FLOAT_VECTOR4* normals) const;
  void ClearMotion(const ClothSnapshot* snapshot);
  bool PointsFinite() const;

  f32 m_rate;
  f32 m_normalDrag;
  f32 m_tangentDrag;
  f32 m_collision;
  u32 m_strandAreaSize = 0;
  u32 m_longestStrand = 0;
  u32 m_bendCount;
  u32 m_shearCount;
  u32 m_anchorCount;
  ClothSheetRecordView m_record;
  ClothBendSpring* m_bend = nullptr;
  ClothShearSpring* m_shear = nullptr;
  ClothAnchorSpring* m_anchor = nullptr;
  f32 m_leftover = 0;
  S_FLOAT_VECTOR4* m_velocities = nullptr;
  S_FLOAT_VECTOR4* m_current = nullptr;
  S_FLOAT_VECTOR4* m_previous = nullptr;
  f32 m_settleTime;
  f32 m_settleStep;
  f32 m_stretchExcess;
  f32 m_closedRelaxation;
  f32 m_simulatedTime = 0;
  f32 m_turbulenceAmplitude;
  f32 m_turbulenceFrequency;
  u32 m_outputTag = 0;
  S_FLOAT_VECTOR4* m_output[2] = {nullptr, nullptr};
  u32 m_subSteps = 0;  // run in all, for tests and statistics
};

}  // namespace orgl
