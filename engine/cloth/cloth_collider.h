#pragma once
// Collision of cloth points with the colliders bound to an object: per-step
// work records that move each collider smoothly over the sub-steps, the
// moving pass (point motion against collider motion, with friction) and the
// rest pass that pushes points out when a cloth settles.
#include "engine/cloth/cloth_base_object.h"
#include "engine/cloth/cloth_object_set.h"
#include "engine/cloth/scratch_stack.h"

namespace orgl {

struct ColliderWorkRecord {
  u32 stepsLeft;
  u32 half;  // the current half
  u32 kind;
  f32 rate;  // sub-steps per second; -1 inactive
  S_FLOAT_MATRIX44 matrix[2];
  S_FLOAT_MATRIX44 inverse[2];
  S_FLOAT_MATRIX44 normal;  // transposed 3x3 of the current inverse
  S_FLOAT_MATRIX44 target;
  S_FLOAT_MATRIX44 targetInverse;  // every sub-step past the last lands on the target
  S_FLOAT_MATRIX44 rotationStep;
  S_FLOAT_VECTOR4 translationStep;
  bool Active() const { return rate >= 0; }
};

// One point's contact during the moving pass; position.w is the weight word
// (0: no contact yet), normal.w the contact time within the sub-step.
struct ClothContact {
  S_FLOAT_VECTOR4 position;
  S_FLOAT_VECTOR4 normal;
  S_FLOAT_VECTOR4 response;
};

// Prepares one record per binding for n sub-steps over `span` seconds.
void PrepareColliders(CClothBaseObject* object, u32 count, ColliderWorkRecord* work, f32 span, u32 n,
                      const ClothSnapshot* snapshot);
void PrepareColliderMotion(ClothColliderBinding* binding, u32 n, f32 invN, f32 rate,
                           const S_FLOAT_MATRIX44& rootInverse, const S_FLOAT_MATRIX44& w, ColliderWorkRecord* work,
                           u32 kind);
// One sub-step on; past its sub-steps the record holds the target.
void AdvanceCollider(ColliderWorkRecord* work);
// The rotation of 1/n of D's rotation.
void RotationStepFromMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44& d, u32 n);

void CollideMovingPoints(u32 first, u32 end, S_FLOAT_VECTOR4* previous, S_FLOAT_VECTOR4* current, u32 count,
                         ColliderWorkRecord* work, f32 retention, ClothContact* contacts);
void CollideRestPoints(u32 first, u32 end, S_FLOAT_VECTOR4* positions, const S_FLOAT_VECTOR4* directions, u32 count,
                       ColliderWorkRecord* work);

bool SphereMovingTest(ClothContact* contact, const S_FLOAT_VECTOR4& previous, const S_FLOAT_VECTOR4& current,
                      f32 retention, const ColliderWorkRecord& work);
bool CylinderMovingTest(ClothContact* contact, const S_FLOAT_VECTOR4& previous, const S_FLOAT_VECTOR4& current,
                        f32 retention, const ColliderWorkRecord& work);
bool PlaneMovingTest(ClothContact* contact, const S_FLOAT_VECTOR4& previous, const S_FLOAT_VECTOR4& current,
                     f32 retention, const ColliderWorkRecord& work);
bool InnerSphereMovingTest(ClothContact* contact, const S_FLOAT_VECTOR4& previous, const S_FLOAT_VECTOR4& current,
                           f32 retention, const ColliderWorkRecord& work);

void SpherePushOut(S_FLOAT_VECTOR4* position, const S_FLOAT_VECTOR4& direction, const ColliderWorkRecord& work);
void CylinderPushOut(S_FLOAT_VECTOR4* position, const S_FLOAT_VECTOR4& direction, const ColliderWorkRecord& work);
void PlanePushOut(S_FLOAT_VECTOR4* position, const S_FLOAT_VECTOR4& direction, const ColliderWorkRecord& work);
void InnerSpherePushIn(S_FLOAT_VECTOR4* position, const S_FLOAT_VECTOR4& direction, const ColliderWorkRecord& work);

template <class F>
void CClothBaseObject::WithRestColliders(const ClothSnapshot* snapshot, F&& f) {
  if (!m_collisionsOn) return;
  Guard guard(this);
  if (!HasActiveColliders()) return;
  ScratchArray<ColliderWorkRecord> work(m_set->GetScratchStack(), m_colliderCount);
  if (!work) return;
  PrepareColliders(this, m_colliderCount, work.get(), 1, 1, snapshot);
  f(m_colliderCount, work.get());
}

}  // namespace orgl
