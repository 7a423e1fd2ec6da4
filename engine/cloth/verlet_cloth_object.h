#pragma once
// A grid of points linked to their neighbours, stepped by position Verlet
// integration in the root joint's space at a fixed rate of its own (at most
// one step per call). The first F points are fixed: skinned to the model.
#include <cstring>

#include "engine/cloth/cloth_base_object.h"
#include "engine/cloth/cloth_collider.h"
#include "engine/cloth/scratch_stack.h"

namespace orgl {

// The parameter block (record bytes 20-115).
struct VerletClothParams {
  f32 gravityScale;
  f32 dragA;
  f32 dragB;
  f32 damping;
  f32 stiffHorizontal;
  f32 stiffVertical;
  f32 stiffDiagonal;
  f32 swingLow, swingHigh, swingStiffness;
  f32 tiltLow, tiltHigh, tiltStiffness;
  f32 friction;
  f32 rate;
  f32 settleTime;
  f32 settleStep;
  f32 gustAmplitude;
  f32 gustFrequency;
  u8 keepDirection;
  u8 reserved0;
  u8 iterations;
  u8 reserved1;
  f32 windReduction;
  f32 reserved[3];
};
static_assert(sizeof(VerletClothParams) == 96);

struct ClothLinkRow {
  i32 left, right, up, down;  // -1: none
  f32 restRight, restDown;
};
static_assert(sizeof(ClothLinkRow) == 24);

struct VerletSkinEntry {
  f32 normal[3];
  u32 normalW;
  f32 weights[4];
  u32 weightCount;
  u8 indices[4];
  u8 reserved[8];
};
static_assert(sizeof(VerletSkinEntry) == 48);

// Limits of a column segment's two angles against its rest direction:
// first atan2(y, z), second atan2(|yz|, x) in a grid's rest frame.
struct ClothAngleLimits {
  f32 firstLow, firstHigh, firstStiffness;
  f32 secondLow, secondHigh, secondStiffness;
};

// Views of a "VNUN" record of the model data.
struct VerletClothRecordView {
  const S_MODEL_VERTEX_NODE_SET* record;
  u32 RootJoint() const { return record->Word(0); }
  u32 PointCount() const { return record->Word(4); }
  u32 FixedCount() const { return record->Word(8); }
  u32 GroupCount() const { return record->Word(12); }
  i32 SkinList() const { return static_cast<i32>(record->Word(16)); }
  VerletClothParams Params() const {
    VerletClothParams p;
    std::memcpy(&p, &record->head[5], sizeof p);
    return p;
  }
  const S_FLOAT_VECTOR4* Rest() const { return static_cast<const S_FLOAT_VECTOR4*>(record->arrays[0]); }
  const ClothLinkRow* Links() const { return static_cast<const ClothLinkRow*>(record->arrays[1]); }
  const VerletSkinEntry* Skins() const { return static_cast<const VerletSkinEntry*>(record->arrays[2]); }
  const i32* Groups() const { return static_cast<const i32*>(record->arrays[3]); }
};

// Skins one fixed point: the blend of its entry's matrices (one matrix
// unweighted) applied to the rest position and normal (fourth word kept).
void SkinClothPoint(const VerletSkinEntry& skin, const S_FLOAT_MATRIX44* matrices, const S_FLOAT_VECTOR4& rest,
                    S_FLOAT_VECTOR4* position, S_FLOAT_VECTOR4* normal);
// Counts at most 4, slots inside the list (when there is one), finite values.
bool ValidateSkinEntries(const VerletSkinEntry* skins, u32 count, const S_MODEL_JOINT_PALETTE* list);

// The most warm-up steps one settle runs (file data may give a tiny step).
constexpr u32 kClothMaxSettleSteps = 4096;

// What every grid of one record shares: whether the record is usable and
// its rest frame.
struct VerletClothLayout {
  bool valid = false;
  S_FLOAT_MATRIX44 frame = kIdentityMatrix;
  S_FLOAT_MATRIX44 frameInverse = kIdentityMatrix;
};

class CVerletClothObject : public CClothBaseObject {
 public:
  // Null when the record is malformed or memory runs out. `layout` is the
  // record's (`BuildLayout` of the same record and data); null builds it here.
  [[nodiscard]] static CVerletClothObject* Create(CClothObjectSet* set, const S_MODEL_VERTEX_NODE_SET* record,
                                                  CModelData* data, const IModelAttachment* pose,
                                                  CModelData* subModel, u32 extraColliders, bool doubleBuffered,
                                                  const VerletClothLayout* layout = nullptr);
  // True when every count, index and parameter of the record is usable.
  static bool ValidateRecord(const S_MODEL_VERTEX_NODE_SET& record, const CModelData* data);
  static VerletClothLayout BuildLayout(const S_MODEL_VERTEX_NODE_SET& record, const CModelData* data);

  void SetParameters(const VerletClothParams& params);
  void UpdateVariantMask() override;
  void Step(f32 dt, const ClothSnapshot* snapshot);
  void FlipOutput(u32 tag);

  // The array the last finished step published (display readers).
  const S_FLOAT_VECTOR4* GetPublished() const { return m_published.load(std::memory_order_acquire); }
  const S_FLOAT_VECTOR4* GetCurrent() const { return m_current; }
  const S_FLOAT_VECTOR4* GetPrevious() const { return m_previous; }
  S_FLOAT_VECTOR4* MutableCurrent() { return m_current; }
  S_FLOAT_VECTOR4* MutablePrevious() { return m_previous; }
  const S_FLOAT_VECTOR4* GetOutput(u32 i) const { return m_output[i]; }
  u32 GetOutputTag() const { return m_outputTag; }
  u32 GetPointCount() const { return m_pointCount; }
  u32 GetFixedCount() const { return m_fixedCount; }
  const VerletClothParams& GetParams() const { return m_params; }
  // The parameter block of the record the object was built from.
  VerletClothParams GetSourceParams() const { return m_record.Params(); }
  f32 GetAccumulator() const { return m_accumulator; }
  u32 GetFullSteps() const { return m_fullSteps; }
  u32 GetSubSteps() const { return m_subSteps; }
  const S_FLOAT_MATRIX44& GetClothFrame() const { return m_frame; }
  void SetRate(f32 rate) { m_rate = rate; }
  void SetSettle(f32 time, f32 step) {
    m_settleTime = time;
    m_settleStep = step;
  }

  // Point routines shared with the other grid kinds.
  static void SolveDistanceOne(S_FLOAT_VECTOR4* a, const S_FLOAT_VECTOR4& b, f32 rest, f32 k);
  static void SolveDistanceBoth(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, f32 rest, f32 k);
  static void TurnTowardsDirection(S_FLOAT_VECTOR4* a, const S_FLOAT_VECTOR4& anchor, const S_FLOAT_VECTOR4& target,
                                   f32 k);
  static f32 PullAngleIntoRange(f32 angle, f32 reference, f32 low, f32 high, f32 k);
  // The rest frame of a grid from its summed row and column directions:
  // rows (d x (l x d), d, l x d) of the unit sums; identity when degenerate.
  static void BuildGridFrame(const S_FLOAT_VECTOR4& rowSum, const S_FLOAT_VECTOR4& columnSum, S_FLOAT_MATRIX44* frame,
                             S_FLOAT_MATRIX44* inverse);
  // Pulls the segment parent -> child toward its rest direction's angles
  // within the limits, length kept.
  static void LimitSegmentAngles(S_FLOAT_VECTOR4* child, const S_FLOAT_VECTOR4& parent,
                                 const S_FLOAT_VECTOR4& restDirection, const S_FLOAT_MATRIX44& frame,
                                 const S_FLOAT_MATRIX44& frameInverse, const ClothAngleLimits& limits);

 private:
  CVerletClothObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set, const S_MODEL_VERTEX_NODE_SET* record,
                     CModelData* data, const IModelAttachment* pose, CModelData* subModel, bool doubleBuffered,
                     S_FLOAT_VECTOR4* points, const VerletClothLayout& layout);
  void Init(bool doubleBuffered, S_FLOAT_VECTOR4* points, const VerletClothLayout& layout);
  void InitDiagonals();
  void UpdateFixedPoints(S_FLOAT_VECTOR4* positions, S_FLOAT_VECTOR4* normals, const ClothSnapshot* snapshot);
  void StepFull(ScratchStack* scratch, const ClothSnapshot* snapshot, f32 dt, S_FLOAT_VECTOR4* normals);
  void Settle(ScratchStack* scratch, const ClothSnapshot* snapshot, bool scaled, f32 dt, S_FLOAT_VECTOR4* normals);
  void SolveConstraints();
  const S_MODEL_JOINT_PALETTE* SkinList() const;
  bool PointsFinite() const;

  f32 m_rate = 60;
  f32 m_normalDrag = 0;
  f32 m_tangentDrag = 0;
  f32 m_friction = 0;
  f32 m_accumulator = 0;
  S_FLOAT_VECTOR4* m_current = nullptr;
  S_FLOAT_VECTOR4* m_previous = nullptr;
  S_FLOAT_VECTOR4* m_other = nullptr;
  // Per point the rest lengths of its two diagonals (to below.right and
  // below.left), from the record's links.
  f32 (*m_diagonals)[2] = nullptr;
  VerletClothRecordView m_record;
  f32 m_settleTime = 0;
  f32 m_settleStep = 0;
  f32 m_gustTime = 0;
  f32 m_gustAmplitude = 0;
  f32 m_gustFrequency = 0;
  S_FLOAT_MATRIX44 m_frame = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_frameInverse = kIdentityMatrix;
  VerletClothParams m_params{};
  u32 m_outputTag = 0;
  S_FLOAT_VECTOR4* m_output[2] = {nullptr, nullptr};
  std::atomic<const S_FLOAT_VECTOR4*> m_published{nullptr};
  u32 m_pointCount = 0;
  u32 m_fixedCount = 0;
  u32 m_fullSteps = 0;  // full steps and integration sub-steps run, for statistics
  u32 m_subSteps = 0;
};

}  // namespace orgl
