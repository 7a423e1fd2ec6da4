#pragma once
// A cloth whose points are skeleton joints: driven points are placed as
// blends of joints or of other points, the free ranges move by Verlet
// integration with distance, rest-direction and angle constraints, and each
// point's position and a frame from its neighbours become its joint's
// matrix. At most one sub-step a frame, in the root joint's space.
#include <cstring>

#include "engine/cloth/cloth_base_object.h"
#include "engine/cloth/cloth_collider.h"
#include "engine/cloth/scratch_stack.h"
#include "engine/cloth/verlet_cloth_object.h"

namespace orgl {

struct SkinnedClothParams {
  f32 gravityScale;
  f32 normalDrag;
  f32 tangentDrag;
  f32 damping;
  f32 rowStiffness;
  f32 columnStiffness;
  f32 diagonalStiffness;
  ClothAngleLimits limits;
  f32 collision;
  f32 rate;
  f32 settleTime;
  f32 settleStep;
  f32 turbulenceAmplitude;
  f32 turbulenceFrequency;
  u8 restPull;
  u8 reserved0;
  u8 iterations;
  u8 reserved1;
  f32 windReduction;
  u8 reserved[60];
};
static_assert(sizeof(SkinnedClothParams) == 144);

struct SkinnedClothLink {
  i32 nextRow, previousRow, previousColumn, nextColumn;  // -1: none
  f32 restRow;     // to the previous in row
  f32 restColumn;  // to the next in column
  u32 flags;       // bit 0: driven
  u32 reserved;
};
static_assert(sizeof(SkinnedClothLink) == 32);
constexpr u32 kSkinnedPointDriven = 1;

// A source with a positive weight is a joint reference; one with a weight of
// 0 or less is a point of the cloth, taken with the weight's magnitude.
struct SkinnedClothDriver {
  i32 point;
  u32 sourceCount;
  i32 sources[4];
  f32 weights[4];
  u8 reserved[8];
};
static_assert(sizeof(SkinnedClothDriver) == 48);

struct SkinnedClothExtension {
  u32 tag;
  u32 offset;  // into the extension data
  u8 reserved[8];
};
static_assert(sizeof(SkinnedClothExtension) == 16);

// The extension of per-point motion weights ("0WLB").
constexpr u32 kSkinnedMotionWeightsTag = 0x424C5730;

// Views of an "SNUN" record of the model data.
struct SkinnedClothRecordView {
  const S_MODEL_SOFT_NODE_SET* record;
  u32 RootJoint() const { return record->Word(0); }
  u32 PointCount() const { return record->Word(4); }
  u32 GroupCount() const { return record->Word(12); }
  u32 DriverCount() const { return record->Word(16); }
  u32 ExtensionCount() const { return record->Word(20); }
  u32 ExtensionBytes() const { return record->Word(24); }
  u32 RangeCount() const { return record->Word(28); }
  SkinnedClothParams Params() const {
    SkinnedClothParams p;
    std::memcpy(&p, &record->head[12], sizeof p);
    return p;
  }
  const S_FLOAT_VECTOR4* Rest() const { return static_cast<const S_FLOAT_VECTOR4*>(record->arrays[0]); }
  const SkinnedClothLink* Links() const { return static_cast<const SkinnedClothLink*>(record->arrays[1]); }
  const u32* Joints() const { return static_cast<const u32*>(record->arrays[2]); }
  const i32* Groups() const { return static_cast<const i32*>(record->arrays[3]); }
  const SkinnedClothDriver* Drivers() const { return static_cast<const SkinnedClothDriver*>(record->arrays[4]); }
  const SkinnedClothExtension* Extensions() const {
    return static_cast<const SkinnedClothExtension*>(record->arrays[5]);
  }
  const u8* ExtensionData() const { return static_cast<const u8*>(record->arrays[6]); }
  const u32* Ranges() const { return static_cast<const u32*>(record->arrays[7]); }  // pairs, inclusive
};

constexpr u32 kSkinnedClothMaxPoints = 65535;

class CSkinnedClothObject : public CClothBaseObject {
 public:
  [[nodiscard]] static CSkinnedClothObject* Create(CClothObjectSet* set, const S_MODEL_SOFT_NODE_SET* record,
                                                   CModelData* data, const IModelAttachment* pose,
                                                   CModelData* subModel, u32 extraColliders, bool doubleBuffered);
  static bool ValidateRecord(const S_MODEL_SOFT_NODE_SET& record, const CModelData* data);

  void UpdateVariantMask() override;
  void Step(f32 dt, const ClothSnapshot* snapshot);
  // After a live step: node matrix x root matrix into the binding's joint
  // matrices, for the model's own joints the current variant has.
  void WriteJoints(const S_MODEL_OBJECT& binding) const;
  // After a buffered step: the same through the snapshot, sub-model included.
  void WriteJoints(const ClothSnapshot& snapshot) const;

  u32 GetPointCount() const { return m_record.PointCount(); }
  const S_FLOAT_VECTOR4* GetCurrent() const { return m_current; }
  const S_FLOAT_VECTOR4* GetPrevious() const { return m_previous; }
  S_FLOAT_VECTOR4* MutableCurrent() { return m_current; }
  S_FLOAT_VECTOR4* MutablePrevious() { return m_previous; }
  const S_FLOAT_MATRIX44* GetNodeMatrices() const { return m_nodes; }
  const f32* GetMotionWeights() const { return m_motionWeights; }
  const S_FLOAT_MATRIX44& GetRestFrame() const { return m_frame; }
  const S_FLOAT_MATRIX44& GetRestFrameInverse() const { return m_frameInverse; }
  const SkinnedClothParams& GetParams() const { return m_params; }
  f32 GetLeftover() const { return m_leftover; }
  u32 GetSubSteps() const { return m_subSteps; }
  const S_FLOAT_VECTOR4* GetOutput(u32 i) const { return m_output[i]; }

 private:
  CSkinnedClothObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set, const S_MODEL_SOFT_NODE_SET* record,
                      CModelData* data, const IModelAttachment* pose, CModelData* subModel, bool doubleBuffered);
  void Init(bool doubleBuffered);
  void PlaceDrivenPoints(S_FLOAT_VECTOR4* positions, S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot) const;
  void Solve(S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot, f32 dt);
  void Settle(S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot, bool scaled);
  void ConstraintPass();
  void UpdateNodeMatrices();
  void CalcRangeNormals(S_FLOAT_VECTOR4* normals) const;
  bool PointsFinite() const;
  bool Driven(i32 point) const { return (m_record.Links()[point].flags & kSkinnedPointDriven) != 0; }
  template <class F>
  void WriteNodes(F&& slot) const;

  f32 m_rate = 60;
  f32 m_normalDrag = 0;
  f32 m_tangentDrag = 0;
  f32 m_collision = 0;
  f32 m_leftover = 0;
  S_FLOAT_VECTOR4* m_current = nullptr;
  S_FLOAT_VECTOR4* m_previous = nullptr;
  S_FLOAT_VECTOR4* m_second = nullptr;
  SkinnedClothRecordView m_record;
  f32 m_settleTime = 0;
  f32 m_settleStep = 0;
  f32 m_simulatedTime = 0;
  f32 m_turbulenceAmplitude = 0;
  f32 m_turbulenceFrequency = 0;
  S_FLOAT_MATRIX44 m_frame = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_frameInverse = kIdentityMatrix;
  SkinnedClothParams m_params{};
  u32 m_outputTag = 0;
  S_FLOAT_VECTOR4* m_output[2] = {nullptr, nullptr};
  const f32* m_motionWeights = nullptr;
  S_FLOAT_MATRIX44* m_nodes = nullptr;
  u32 m_subSteps = 0;
};

}  // namespace orgl
