#pragma once
// A chain of rigid segments hanging from the root joint (hair, tails), its
// tip optionally held by an end joint. Segments bend and twist against
// springs with implicit damping, feel the root's motion, drag and gusts,
// keep their lengths through a tridiagonal solve and collide with the
// model's colliders and up to four spheres around the chain's base. Each
// segment's matrix drives one joint.
#include <cstring>

#include "engine/cloth/cloth_base_object.h"
#include "engine/cloth/cloth_collider.h"
#include "engine/cloth/scratch_stack.h"

namespace orgl {

// A node entry of a ponytail record (32 bytes).
struct PonytailNodeEntry {
  u32 joint;
  u32 reserved0[3];
  f32 restLength;
  f32 r1;  // cross-section radius along Y
  f32 r2;  // along Z
  u32 reserved1;
};
static_assert(sizeof(PonytailNodeEntry) == 32);

constexpr u32 kPonytailNoEndJoint = 0xFFFFFFFFu;

// Views of an "ONUN" type-2 record of the model data.
struct PonytailRecordView {
  const S_MODEL_NODE_LINKS* record;
  f32 F(u32 offset) const {
    f32 v;
    std::memcpy(&v, &record->head[offset / 4], sizeof v);
    return v;
  }
  u8 Byte(u32 offset) const { return static_cast<u8>(record->Word(offset & ~3u) >> (8 * (offset & 3))); }
  u32 RootJoint() const { return record->Word(0); }
  u32 EndJoint() const { return record->Word(4); }
  u32 NodeCount() const { return record->Word(8); }
  u32 GroupCount() const { return record->Word(12); }
  f32 GravityScale() const { return F(16); }
  f32 AirDrag() const { return F(20); }
  f32 SphereScale() const { return F(24); }
  f32 Twist() const { return F(28); }
  f32 BendY() const { return F(32); }
  f32 BendZ() const { return F(36); }
  f32 MaxStretch() const { return F(40); }
  f32 Friction() const { return F(44); }
  f32 Rate() const { return F(48); }
  u8 RateMultiplier() const { return Byte(52); }
  bool KeepRestShape() const { return Byte(53) != 0; }
  u8 SphereBits() const { return Byte(55); }
  f32 SettleTime() const { return F(56); }
  f32 SettleStep() const { return F(60); }
  f32 GustAmplitude() const { return F(64); }
  f32 GustFrequency() const { return F(68); }
  f32 WindFade() const { return F(72); }
  const PonytailNodeEntry* Nodes() const { return static_cast<const PonytailNodeEntry*>(record->arrays[0]); }
  const i32* Groups() const { return static_cast<const i32*>(record->arrays[1]); }
};

struct PonytailNode {
  S_FLOAT_MATRIX44 matrix;  // rows X (base to tip), Y, Z, base
  S_FLOAT_MATRIX44 inverse;
  S_FLOAT_VECTOR4 tipVelocity;
  f32 restLength, r1, r2, length;
  f32 kt, ky, kz, one0;
  f32 ct, cy, cz, one1;
  f32 dt, dy, dz;
  f32 twistDrag;
  f32 twistRate;
  f32 invMass, invInertia;
  u32 joint;
};

struct PonytailBaseSphere {
  S_FLOAT_VECTOR4 centre;
  u32 node;
  f32 k, c, radius;
};

// Sub-steps one frame runs at the most (a file's rate may ask for millions).
constexpr u32 kPonytailMaxSubsteps = 64;
constexpr u32 kPonytailMaxNodes = 4096;

class CPonytailObject : public CClothBaseObject {
 public:
  // Null when the record is malformed, a node joint is missing from variant
  // 0's map, or memory runs out.
  [[nodiscard]] static CPonytailObject* Create(CClothObjectSet* set, const S_MODEL_NODE_LINKS* record,
                                               CModelData* data, const IModelAttachment* pose, CModelData* subModel,
                                               u32 extraColliders, bool doubleBuffered);
  static bool ValidateRecord(const S_MODEL_NODE_LINKS& record, const CModelData* data);

  void UpdateVariantMask() override;
  void Step(f32 dt, const ClothSnapshot* snapshot);
  // Node matrix x root matrix into each node's joint: live through the
  // binding's current variant, or through a worker's snapshot.
  void WriteJoints(const S_MODEL_OBJECT& binding) const;
  void WriteJoints(const ClothSnapshot& snapshot) const;

  u32 GetNodeCount() const { return m_nodeCount; }
  const PonytailNode* GetNodes() const { return m_nodes; }
  PonytailNode* MutableNodes() { return m_nodes; }
  u32 GetSphereCount() const { return m_sphereCount; }
  const PonytailBaseSphere* GetSpheres() const { return m_spheres; }
  const S_FLOAT_MATRIX44* GetEndAttachment() const { return m_endAttachment; }
  f32 GetRate() const { return m_rate; }
  f32 GetAccumulator() const { return m_accumulator; }
  u32 GetSubSteps() const { return m_subSteps; }
  u32 GetRecoverySteps() const { return m_recoverySteps; }
  u32 GetEndUpdates() const { return m_endUpdates; }
  // The chain's tip: last base + current length x last X.
  S_FLOAT_VECTOR4 TipPoint() const;

 private:
  struct Work {
    S_FLOAT_VECTOR4 force;
    f32 torque;
    f32 reserved[3];
  };

  CPonytailObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set, const S_MODEL_NODE_LINKS* record,
                  CModelData* data, const IModelAttachment* pose, CModelData* subModel, bool doubleBuffered,
                  u8* arrays);
  bool HasEnd() const { return m_endAttachment != nullptr; }
  bool EndIsRoot() const { return m_record.EndJoint() == m_record.RootJoint(); }
  void InitNodes();
  void RebuildNodesFromRest();
  void AimNode(PonytailNode* node, const S_FLOAT_VECTOR4& point) const;
  static void TwistNode(PonytailNode* node, f32 angle);
  static void RecomputeInverse(PonytailNode* node);
  void AdvanceNode(PonytailNode* node, S_FLOAT_VECTOR4* next, f32 h) const;
  bool ReadEndFrame(const ClothSnapshot* snapshot, S_FLOAT_MATRIX44* frame) const;
  void UpdateEndAttachment(f32 dt, const ClothSnapshot* snapshot);
  void Settle(const ClothSnapshot* snapshot, bool scaled);
  void Simulate(f32 dt, const ClothSnapshot* snapshot);
  void AccumulateForces(Work* work, const ClothStepFrame& frame) const;
  void ApplyBaseSpheres(Work* work) const;
  void SpringResponse(const PonytailNode& node, const S_FLOAT_MATRIX44& r, const S_FLOAT_VECTOR4& v, f32 extra,
                      f32 h, f32* torque, S_FLOAT_VECTOR4* bend) const;
  void ApplyBendTwistSprings(Work* work, f32 h) const;
  void ApplyEndSpring(Work* work, const S_FLOAT_MATRIX44& endFrame, f32 h) const;
  void IntegrateVelocities(const Work* work, f32 h);
  void SolveLengthConstraints(f32 h, bool held, S_FLOAT_VECTOR4* rows);
  void ProjectSegmentVelocities(bool held, S_FLOAT_VECTOR4* rows);
  void RecoverStretch(f32 h, const S_FLOAT_VECTOR4& tip);
  void CollideMovingNodes(f32 h, S_FLOAT_VECTOR4* tip, u32 count, ColliderWorkRecord* work, ClothContact* contacts,
                          S_FLOAT_VECTOR4* from, S_FLOAT_VECTOR4* to);
  void CollideRestNodes(u32 count, ColliderWorkRecord* work);
  void OrthonormalizeNodes();
  bool NodesFinite() const;
  template <class F>
  void WriteNodes(F&& slot) const;

  f32 m_rate;
  f32 m_accumulator = 0;
  f32 m_settleTime;
  f32 m_settleStep;
  f32 m_airDrag;
  f32 m_friction;
  u32 m_sphereCount = 0;
  PonytailRecordView m_record;
  u32 m_nodeCount;
  PonytailNode* m_nodes = nullptr;
  PonytailBaseSphere* m_spheres = nullptr;
  S_FLOAT_MATRIX44* m_relations = nullptr;
  S_FLOAT_MATRIX44* m_endAttachment = nullptr;
  f32 m_maxStretch;
  S_FLOAT_MATRIX44 m_rest0Inverse = kIdentityMatrix;
  f32 m_gustTime = 0;
  f32 m_gustAmplitude;
  f32 m_gustFrequency;
  u32 m_subSteps = 0;  // for tests and statistics
  u32 m_recoverySteps = 0;
  u32 m_endUpdates = 0;
};

}  // namespace orgl
